// Entity listing on the host text channel, display names and text control codes.
#include "FakeExternalKind.h"
#include "DrawingModelFixture.h"

#include <numbers>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

class ListingTest : public DrawingModelTest {
 protected:
  // Clearing the recorder first leaves only this entity's lines in the returned copy, which later
  // calls do not change.
  static Lines Listed(DwgEntity *entity) {
    RecordedHostText::Lines().clear();
    EXPECT_EQ(ListDwgEntity(entity), 1);
    return RecordedHostText::Lines();
  }
};

TEST_F(ListingTest, EachKindListsItsLinesInOrder) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityCircle *circle = NewDwgCircle(Model(d));
  circle->Center = {10, 5, 0};
  circle->Radius = 2;
  // The lowest byte is red: 0x0000FF lists as 255,0,0, and 0x00FF80 below gives 0x80 = 128 red,
  // 0xFF = 255 green and no blue.
  circle->Attribs.RGB = 0x0000FF;
  EXPECT_EQ(Listed(&circle->Entity), (Lines{u"Entity : Circle", u"Layer : 0", u"LineType : CONTINUOUS",
                                            u"LineType Scale : 1.000000", u"Colour (RGB) : 255,0,0",
                                            u"Centre Point : 10.000000,5.000000,0.000000", u"Radius : 2.000000", u""}));

  DwgEntityBlockInsert *insert = NewDwgBlockInsert(Model(d));
  CopyTosChar(SCHAR_TAG, &insert->BlockName, u"DOOR");
  insert->RotationAngleXY = std::numbers::pi / 2;
  insert->Attribs.RGB = 0x00FF80;
  // The insert's own lines start at index 5, after the five that the circle also has. The size is
  // asserted first because a short listing would be indexed past its end.
  const Lines insertLines = Listed(&insert->Entity);
  ASSERT_EQ(insertLines.size(), 12u);
  EXPECT_EQ(insertLines[4], u"Colour (RGB) : 128,255,0");
  EXPECT_EQ(insertLines[5], u"Block : DOOR");
  EXPECT_EQ(insertLines[9], u"Scale Z : 1.000000");
  EXPECT_EQ(insertLines[10], u"Angle XY : 90.000000deg");

  DwgEntityPLine *p = NewDwgPLine(Model(d));
  p->PLine.Closed = 1;
  p->PLine.Add(1.0, 2.0, 0.0, 0.5, 0, nullptr);
  const Lines polylineLines = Listed(&p->Entity);
  ASSERT_EQ(polylineLines.size(), 8u);
  EXPECT_EQ(polylineLines[5], u"Pline Closed : Yes");
  EXPECT_EQ(polylineLines[6], u"Vertex Point : 1.000000,2.000000,0.000000 (Bulge 0.500000)");

  DwgEntityArc *arc = NewDwgArc(Model(d));
  arc->Radius = 1;
  arc->StartAngle = 0;
  arc->EndAngle = std::numbers::pi;
  const Lines arcLines = Listed(&arc->Entity);
  ASSERT_EQ(arcLines.size(), 13u);
  EXPECT_EQ(arcLines[7], u"Start Angle : 0.000000deg");
  EXPECT_EQ(arcLines[8], u"End Angle : 180.000000deg");
  // Half way from 0 to pi is pi / 2, which on radius 1 about the origin gives (0, 1).
  EXPECT_EQ(arcLines[10], u"Mid Point : 0.000000,1.000000,0.000000");

  // A long text is cut at 99 characters, and its words are only ever a value.
  DwgEntityText *text = NewDwgText(Model(d));
  CopyTosChar(SCHAR_TAG, &text->Text, (u"%1 %s %%" + std::u16string(200, u'x')).c_str());
  const Lines textLines = Listed(&text->Entity);
  ASSERT_EQ(textLines.size(), 7u);
  // "Text : " takes 7 of the 99 characters and "%1 %s %%" takes 8, which leaves room for 84 of the
  // 200 x's.
  EXPECT_EQ(textLines[5].size(), 99u);
  EXPECT_EQ(textLines[5].substr(0, 15), u"Text : %1 %s %%");

  EXPECT_EQ(Listed(&WorldViewPtr(d)->Entity), (Lines{u"Entity : View", u""}));
  RecordedHostText::Lines().clear();
  EXPECT_EQ(ListDwgEntity(nullptr), 1);
  EXPECT_TRUE(RecordedHostText::Lines().empty());
}

TEST_F(ListingTest, ExternalKindsAreNamedOnceRegisteredAndListTheirOwnLines) {
  char16_t name[kDwgEntityNameChars];
  EXPECT_EQ(std::u16string(DwgEntityNameFromStructID(999, name)), u"Unknown {999}");
  // Kind 900 must still be unregistered here. The calls share one buffer, so each result is copied
  // into a string before the next call.
  EXPECT_EQ(std::u16string(DwgEntityNameFromStructID(900, name)), u"Unknown {900}");
  EXPECT_EQ(std::u16string(DwgEntityNameFromStructID(837, name)), u"Ellipse");
  FakeKind::Register();
  EXPECT_EQ(std::u16string(DwgEntityNameFromStructID(900, name)), u"Pelorin Path");

  DwgEntityDrawing *d = Drawing();
  DwgExternalEntity *path = FakeKind::Make(Model(d), {});
  const Lines lines = Listed(&path->Entity);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], u"Entity : Pelorin Path");
  EXPECT_EQ(lines[1], u"Layer : 0");
  EXPECT_EQ(lines[5], u"fake kind lines");
  EXPECT_EQ(lines[6], u"");
}

TEST_F(ListingTest, ControlCodesExpand) {
  struct Case {
    std::u16string text, expected;
  };
  // Codes are case sensitive: %%c gives the diameter sign, while %%C only loses its percent signs.
  // Three digits are a character number, so %%065 is A; a lone digit is dropped. The underline and
  // overline switches vanish, and a number or character that is too large, such as 999 or U+0100,
  // becomes U+007F.
  const Case cases[] = {
      {u"%%c100", u"\u00D8100"},
      {u"%%d", u"\u00B0"},
      {u"%%p0.5", u"\u00B10.5"},
      {u"%%065BC", u"ABC"},
      {u"%%0", u""},
      {u"%%C", u"C"},
      {u"%%uUNDER%%o", u"UNDER"},
      {u"%%%", u"%"},
      {u"50%", u"50%"},
      {u"%x", u"%x"},
      {u"50%%", u"50"},
      {u"%%999", u"\u007F"},
      {u"a\u0100b", u"a\u007Fb"},
      {u"", u""},
  };
  for (const Case &c : cases) {
    char16_t result[kDwgExpandedTextChars];
    EXPECT_EQ(std::u16string(ExpandDwgTextControlCodes(c.text.c_str(), result)), c.expected)
        << std::string(c.text.begin(), c.text.end());
  }
  char16_t result[kDwgExpandedTextChars];
  const std::u16string huge(10000, u'x');
  // The expansion stops at 4095 characters, so the rest of a longer text is dropped without an
  // error.
  EXPECT_EQ(std::u16string(ExpandDwgTextControlCodes(huge.c_str(), result)).size(), 4095u);
}

}  // namespace
