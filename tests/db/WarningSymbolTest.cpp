// Warning symbols: values and their texts, finding, descriptions from the maps (hostile names
// included), the recorded glyphs and labels, grips and placement.
#include "StandardObjectFixture.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_COLOUR.h"
#include "tests/common/RecordedPrimitives.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs warning symbols through their whole use: adding with values, finding, describing from map
// tables, drawing, and placing with grips. The fixture keeps the symbols in the host data of one
// object, whose drawing scale fixes the symbol size s = 5 and r = 2.5 behind the expected
// coordinates. Drawing goes to a callback that records primitives, which the drawing test then
// checks by index. Descriptions and display locations are filled by separate calls after a symbol
// is added, so a test either makes those calls first or sets the fields itself.
class WarningSymbolTest : public StandardObjectTest {
 protected:
  void SetUp() override {
    StandardObjectTest::SetUp();
    object_ = NewObject(STRUCTID_PathHeader, 1);
    ASSERT_EQ(SetHostDataDrawingScaleData(object_, 0, 1, settings_, 0.0), 1);  // metres: s = 5, r = 2.5
    // The recorded primitives live outside the fixture, so leftovers from another test would shift
    // the indexes checked below.
    RecordedPrimitives().clear();
  }
  LinkedList &symbols() { return object_->HostData.WarningSymbols; }
  // Adds a symbol without values or associate point, with both custom IDs 0. A failed add is
  // reported but does not stop the test, and the caller then gets null.
  WarningSymbol *Add(int16_t type, int16_t testID, sPoint at, const char16_t *name = nullptr) {
    WarningSymbol *symbol = nullptr;
    EXPECT_EQ(AddWarningSymbol(&symbols(), type, testID, 0, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &at, nullptr, &object_->HostData, &symbol),
              1);
    return symbol;
  }
  MelbrinCadEntity *object_ = nullptr;
};

// Compares x and y; z is not checked.
void ExpectNear(const sPoint &p, double x, double y, const char *what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

}  // namespace

TEST_F(WarningSymbolTest, ValuesDecideTheValueTypeAndTheirTexts) {
  const double d25 = 2.5, d3 = 3.0;
  const int32_t i7 = 7, i5 = 5, lowest = INT32_MIN, highest = INT32_MAX;
  // The display text is actual minus test value: 2.5 - 3 gives -0.5 m and 7 - 5 gives 2. The third
  // row takes the lowest minus the highest 32-bit value, -4294967295, which does not fit in 32
  // bits, so the difference has to be formed in a wider type.
  const struct {
    const double *actual;
    const int32_t *actualLong;
    const double *test;
    const int32_t *testLong;
    int16_t valueType;
    const char16_t *display, *actualText, *standardText;
  } cases[] = {
      {&d25, nullptr, &d3, nullptr, 2, u"-0.5 m", u"2.5 m", u"3 m"},
      {nullptr, &i7, nullptr, &i5, 1, u"2", u"7", u"5"},
      {nullptr, &lowest, nullptr, &highest, 1, u"-4294967295", u"-2147483648", u"2147483647"},
      {nullptr, nullptr, nullptr, nullptr, 0, u"", u"", u""},
  };
  const sPoint at{1.0, 2.0, 0.0}, associate{3.0, 4.0, 0.0};
  for (const auto &c : cases) {
    WarningSymbol *s = nullptr;
    ASSERT_EQ(AddWarningSymbol(&symbols(), 30, 1, 2, 3, u"Arm", u"Lane", nullptr, c.actual, c.actualLong, c.test,
                               c.testLong, &at, &associate, &object_->HostData, &s),
              1);
    EXPECT_EQ(s->ValueType, c.valueType) << c.valueType;
    EXPECT_EQ(Text(s->DisplayText), c.display);
    EXPECT_EQ(Text(s->ActualValueText), c.actualText);
    EXPECT_EQ(Text(s->StandardValueText), c.standardText);
    // A whole-number value is also kept as a double in ActualValue, which represents the 32-bit
    // extremes exactly.
    if (c.actualLong) {
      EXPECT_EQ(s->ActualValue, double(*c.actualLong));
    }
    EXPECT_EQ(s->AssociateValid, 1);
    EXPECT_EQ(Text(s->EntitySubName1), u"Lane");
    EXPECT_EQ(s->CustomID2, 3);
  }
  // The list and the location are both required: leaving out either one gives -1, while the other
  // pointers may be null.
  EXPECT_EQ(AddWarningSymbol(nullptr, 0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &at,
                             nullptr, nullptr, nullptr),
            -1);
  EXPECT_EQ(AddWarningSymbol(&symbols(), 0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
            -1);
}

TEST_F(WarningSymbolTest, FindingStartsAtTheSymbolPassedBack) {
  WarningSymbol *first = Add(0, 1, {});
  Add(0, 2, {});
  WarningSymbol *third = Add(0, 1, {});
  WarningSymbol *found = nullptr;
  ASSERT_EQ(FindWarningSymbol(&symbols(), 1, 0, 0, &found), 1);
  EXPECT_EQ(found, first);
  ASSERT_EQ(FindWarningSymbol(&symbols(), 1, 0, 0, &found), 1);
  EXPECT_EQ(found, first) << "the symbol passed back is tested first";
  // To go on to the next match the caller must step past the last one first. From the second
  // symbol, whose test ID is 2, the search moves on to the third.
  found = NextRecord(first);
  ASSERT_EQ(FindWarningSymbol(&symbols(), 1, 0, 0, &found), 1);
  EXPECT_EQ(found, third);
  LinkedList other{};
  WarningSymbol *elsewhere = nullptr;
  const sPoint at{};
  AddWarningSymbol(&other, 0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &at, nullptr,
                   nullptr, &elsewhere);
  ASSERT_EQ(FindWarningSymbol(&symbols(), 1, 0, 0, &elsewhere), 1);
  EXPECT_EQ(elsewhere, first) << "a symbol of another list starts the search at the head";
  // A failed search leaves the caller's pointer as it was, so the return value has to be checked
  // and not the pointer.
  EXPECT_EQ(FindWarningSymbol(&symbols(), 1, 9, 0, &found), -1);
  EXPECT_EQ(found, third);
  // This list is local and not part of the object's host data, so the test drops it itself.
  DropWarningSymbolList(&other);
}

TEST_F(WarningSymbolTest, DescriptionsComeFromTheMaps) {
  // A row with ID -1 ends the table. The text after the ##EN0 mark supplies the word radius, while
  // the wording around it comes from the type's own text, since no type map is passed.
  const WarningSymbolTestIDMap tests[] = {{5, 0, 0, 0, 0, u"##EN0 radius", nullptr, nullptr},
                                          {-1, 0, 0, 0, 0, nullptr, nullptr, nullptr}};
  const double actual = 2.5, test = 3.0;
  const sPoint at{};
  WarningSymbol *s = nullptr;
  AddWarningSymbol(&symbols(), 30, 5, 0, 0, u"Arm 2", nullptr, nullptr, &actual, nullptr, &test, nullptr, &at, nullptr,
                   &object_->HostData, &s);
  // Test ID 6 has no row in the table, so both texts become a single blank instead of staying
  // empty.
  WarningSymbol *unmapped = Add(30, 6, at);
  ASSERT_EQ(UpdateWarningSymbolsDescriptions(object_, &symbols(), nullptr, tests), 1);
  EXPECT_EQ(Text(s->ShortText), u"Arm 2 radius too small");
  EXPECT_EQ(Text(s->Description),
            u"The current value for Arm 2 radius(2.5 m) is less than\nthe minimum value specified in the standard (3 m)");
  EXPECT_EQ(Text(unmapped->ShortText), u" ") << "a symbol without its rows keeps a tooltip";
  EXPECT_EQ(Text(unmapped->Description), u" ");
}

TEST_F(WarningSymbolTest, NamesAndFormatsFromDataNeverReadAWrongArgument) {
  // The format asks for more than there is to give. %4 takes both names joined by a dash, %1 and
  // %2 the two values, and the plain %s marks take in turn the name, the actual value, the row's
  // own text and then nothing. The unsupported %d stays as written and %% becomes one percent
  // sign.
  const WarningSymbolTypeMap types[] = {
      {40, 0, 0, 0, u"Check %s", u"For %4: %s was %1, limit %2, sub %s%s, extra %s %d%%"},
      {-1, 0, 0, 0, nullptr, nullptr}};
  // In the row's own text %d takes the first custom ID, 3, while its %s stays literal, giving "Arm
  // %s 3".
  const WarningSymbolTestIDMap tests[] = {{8, 0, 0, 0, 0, u"##EN0 width", u"Arm %s %d", nullptr},
                                          {-1, 0, 0, 0, 0, nullptr, nullptr, nullptr}};
  const int32_t actual = 7, test = 5;
  const sPoint at{};
  WarningSymbol *s = nullptr;
  // The names contain format marks themselves; they must come out unchanged and not be expanded a
  // second time.
  AddWarningSymbol(&symbols(), 40, 8, 3, 0, u"%s%n", u"50%", nullptr, nullptr, &actual, nullptr, &test, &at, nullptr,
                   &object_->HostData, &s);
  ASSERT_EQ(UpdateWarningSymbolsDescriptions(object_, &symbols(), types, tests), 1);
  EXPECT_EQ(Text(s->ShortText), u"Check %s%n width");
  // The line break after "sub" replaces the blank at index 50, the 51st character.
  EXPECT_EQ(Text(s->Description), u"For %s%n - 50%: %s%n width was (7), limit (5), sub\n(7)Arm %s 3, extra  %d%");
}

TEST_F(WarningSymbolTest, LongDescriptionsBreakAtTheFirstBlankFromThe51stCharacter) {
  std::u16string text(120, u'x'), expected;
  // Index 50 is the first blank that may break. The next line starts at 51, so the blank at 70 is
  // only 19 characters in and stays, while the one at 101 is 50 in and breaks. The blank at 9
  // comes too early.
  for (size_t blank : {9u, 50u, 70u, 101u}) text[blank] = u' ';
  expected = text;
  expected[50] = expected[101] = u'\n';
  // Fifty characters are still within one line and must come out unchanged.
  const std::u16string shortText(50, u'y');
  const WarningSymbolTypeMap types[] = {{41, 0, 0, 0, u"T", text.c_str()},
                                        {42, 0, 0, 0, u"T", shortText.c_str()},
                                        {-1, 0, 0, 0, nullptr, nullptr}};
  const WarningSymbolTestIDMap tests[] = {{1, 0, 0, 0, 0, u"n", nullptr, nullptr}, {-1, 0, 0, 0, 0, nullptr, nullptr, nullptr}};
  WarningSymbol *longOne = Add(41, 1, {}), *shortOne = Add(42, 1, {});
  UpdateWarningSymbolsDescriptions(object_, &symbols(), types, tests);
  EXPECT_EQ(Text(longOne->Description), expected);
  EXPECT_EQ(Text(shortOne->Description), shortText);
}

TEST_F(WarningSymbolTest, GlyphsAndLabelsAreDrawnAroundTheDisplayLocation) {
  const double x = 1000.5, y = -2000.25;  // s = 5
  WarningSymbol *triangle = Add(0, 1, {});
  WarningSymbol *outline = Add(10, 1, {});
  const double actual = 2.5, test = 3.0;
  WarningSymbol *tooSmall = nullptr;
  const sPoint at{};
  AddWarningSymbol(&symbols(), 30, 1, 0, 0, nullptr, nullptr, nullptr, &actual, nullptr, &test, nullptr, &at, nullptr,
                   &object_->HostData, &tooSmall);
  Add(2, 1, {});
  // Placement is not run here, so the display locations are set by hand; the uneven coordinates
  // show that the glyphs follow the location.
  for (WarningSymbol *s : {triangle, outline, tooSmall}) s->DisplayLocation = {x, y, 0.0};
  const WarningSymbolTestIDMap tests[] = {{1, 0, 0, 0, 0, u"Kerb", nullptr, nullptr}, {-1, 0, 0, 0, 0, nullptr, nullptr, nullptr}};
  StyleAttrib glyphStyle{}, labelStyle{};
  glyphStyle.RGB = 0x0000FF;
  labelStyle.RGB = 0x00FF00;
  EntityAttribDetails attributes{};
  attributes.Colour = 0x123456;
  DoFuncData context{};
  context.Callback = &RecordPrimitive;
  context.Attributes = &attributes;

  ASSERT_EQ(DrawWarningSymbols(object_, &context, &symbols(), nullptr, tests, &glyphStyle, nullptr, &labelStyle), 1);
  EXPECT_EQ(context.Attributes, &attributes);
  EXPECT_EQ(attributes.Colour, 0x123456) << "the attributes are restored";
  // Type 0: triangle, exclamation mark, label; type 10: outline, mark, label; type 30: triangle, "<",
  // value text, label; type 2 nothing.
  const std::vector<RecordedPrimitive> &p = RecordedPrimitives();
  // The indexes follow list order: 0 to 2 for the triangle symbol, 3 to 5 for the outline and 6 to
  // 9 for the value symbol.
  ASSERT_EQ(p.size(), 10u);
  EXPECT_TRUE(p[0].closed);
  ASSERT_EQ(p[0].points.size(), 3u);
  ExpectNear(p[0].points[0], x, y + 2.5, "triangle top");
  ExpectNear(p[0].points[1], x + 2.5, y - 2.5, "triangle right");
  ExpectNear(p[0].points[2], x - 2.5, y - 2.5, "triangle left");
  EXPECT_EQ(p[0].colour, 0x0000FF);
  EXPECT_TRUE(p[1].filled && p[1].closed);
  // Dot and bar form one filled outline, the bar starting at index 21. The top of the dot lies at
  // y - 1.4583 + 0.4167 = y - 1.0417, and the bar ends as far above y, with s/12 = 0.4167 to each
  // side.
  ASSERT_EQ(p[1].points.size(), 42u);
  ExpectNear(p[1].points[0], x, y - (1.25 + 5.0 / 24.0) + 5.0 / 12.0, "top of the dot");
  ExpectNear(p[1].points[21], x - 5.0 / 12.0, y + 1.25 - 5.0 / 24.0, "left end of the bar");
  ExpectNear(p[1].points[41], x + 5.0 / 12.0, y + 1.25 - 5.0 / 24.0, "right end of the bar");
  EXPECT_EQ(p[2].kind, DOFUNC_Text);
  EXPECT_EQ(p[2].text, u"Kerb");
  EXPECT_EQ(p[2].colour, 0x00FF00);
  ExpectNear(p[2].position, x + 5.0 / 3.5, y, "label");
  // "Kerb" has 4 characters, so the second point lies 4 * 0.375 = 1.5 to the right. The recorded
  // width is figured separately, as a third of the height per character: 4 * 1.25 / 3 = 1.667.
  ExpectNear(p[2].corner, x + 5.0 / 3.5 + 4 * 0.375, y + 1.5, "label second point");
  EXPECT_DOUBLE_EQ(p[2].height, 1.25);
  EXPECT_DOUBLE_EQ(p[2].width, 4 * 1.25 / 3.0);

  // Offsets from the display location, clockwise from the upper right: s/3 = 1.667 to each side
  // and r = 2.5 up and down, with the single point at the bottom.
  const double outlinePoints[][2] = {{5.0 / 3.0, 2.5}, {5.0 / 3.0, 0.0}, {0.0, -2.5}, {-5.0 / 3.0, 0.0}, {-5.0 / 3.0, 2.5}};
  ASSERT_EQ(p[3].points.size(), 5u);
  EXPECT_TRUE(p[3].closed);
  for (size_t i = 0; i < 5; ++i) ExpectNear(p[3].points[i], x + outlinePoints[i][0], y + outlinePoints[i][1], "outline");
  ExpectNear(p[4].points[0], x, y + 0.625 - (1.25 + 5.0 / 24.0) + 5.0 / 12.0, "the mark sits s/8 higher");

  // The sign is an open line of three points with its tip in the middle. The upper arm is s/4 =
  // 1.25 long at 0.6 radians, so it ends near x + 0.407, y + 1.206.
  ASSERT_EQ(p[7].points.size(), 3u);
  EXPECT_FALSE(p[7].closed);
  ExpectNear(p[7].points[1], x - 0.625, y + 0.5, "\"<\" tip");
  ExpectNear(p[7].points[0], x - 0.625 + 1.25 * std::cos(0.6), y + 0.5 + 1.25 * std::sin(0.6), "upper arm");
  EXPECT_EQ(p[8].text, u"-0.5 m");
  EXPECT_EQ(p[8].colour, GetRGBColour(9)) << "grey without a text colour";
  EXPECT_DOUBLE_EQ(p[8].height, 1.2);
  // Six characters at a third of the height 1.2 make 2.4. Half the width and half the height are
  // then taken off to reach the text position, x - 1.2 and y - 2.225.
  EXPECT_DOUBLE_EQ(p[8].width, 2.4);
  ExpectNear(p[8].position, x - 1.2, y - 1.625 - 0.6, "value text centred in its box");
  EXPECT_EQ(p[9].kind, DOFUNC_Text);
}

TEST_F(WarningSymbolTest, GripsAndPlacesSkipType2) {
  WarningSymbol *first = Add(0, 1, {10.0, 10.0, 0.0});
  WarningSymbol *hidden = Add(2, 1, {10.0, 10.0, 0.0});
  WarningSymbol *second = Add(30, 1, {10.0, 10.0, 0.0});
  // At 1e20 neighbouring doubles are 16384 apart, so adding a step of under 2 changes nothing. A
  // search that waited for a free place would not end.
  WarningSymbol *far1 = Add(0, 1, {1e20, 1e20, 0.0});
  WarningSymbol *far2 = Add(0, 1, {1e20, 1e20, 0.0});
  // One symbol gets a description and the other just a short text, to show that the grip tooltip
  // falls back to the short text.
  CopyTosChar(SCHAR_TAG, &first->Description, u"first");
  CopyTosChar(SCHAR_TAG, &second->ShortText, u"second");
  second->GripColour = 0x0000FF;

  ASSERT_EQ(FixupWarningSymbolPosition(object_, &symbols(), nullptr), 1);
  // The move is 1.01 r = 2.525 along the diagonal, about 1.785 on each axis, which is just enough
  // to clear a symbol at the same place. The second symbol moves once, so the hidden one between
  // them takes up no place.
  const double step = 1.01 * 2.5 / std::sqrt(2.0);
  ExpectNear(first->DisplayLocation, 10.0, 10.0, "first stays");
  ExpectNear(second->DisplayLocation, 10.0 + step, 10.0 - step, "second moves down and right");
  ExpectNear(second->GripLocation, 10.0 + step, 10.0 - step, "its grip too");
  ExpectNear(hidden->DisplayLocation, 0.0, 0.0, "type 2 is not placed");
  EXPECT_EQ(far2->DisplayLocation.x, far1->DisplayLocation.x) << "a step lost in rounding ends the search";

  DwgEntityGripList grips{};
  ASSERT_EQ(DrawWarningSymbolGrips(&grips, nullptr, &symbols(), 5), 1);
  // Five symbols less the hidden one give four grips. GripIndex still counts the hidden symbol:
  // the second grip belongs to list position 2, counted from 0, so it can lead back to its symbol.
  ASSERT_EQ(CountLListElements(&grips.Grips), 4);
  auto *g0 = static_cast<DwgEntityGrip *>(grips.Grips.Head);
  auto *g1 = NextRecord(g0);
  EXPECT_EQ(g0->GripType, 5u);
  EXPECT_EQ(Text(g0->Tooltip), u"first");
  EXPECT_EQ(g0->GlyphKind, -1);
  EXPECT_EQ(g1->GripIndex, 2u) << "the hidden symbol has no grip";
  EXPECT_EQ(Text(g1->Tooltip), u"second");
  EXPECT_EQ(g1->Colour, 0x0000FF);

  // A grip takes a place of r/10: a symbol on it moves once.
  first->Location = g0->Point = {50.0, 50.0, 0.0};
  // Locations are worked out afresh from Location, so the first symbol leaves its earlier place
  // and starts at 50, 50, where the grip pushes it one step away.
  ASSERT_EQ(FixupWarningSymbolPosition(object_, &symbols(), &grips), 1);
  ExpectNear(first->DisplayLocation, 50.0 + step, 50.0 - step, "clear of the grip");
  ReleaseDwgEntityGripList(&grips);
  EXPECT_EQ(FixupWarningSymbolPosition(object_, nullptr, nullptr), -1);
  EXPECT_EQ(WarningSymbolSize(object_), 5.0);
  // Without an object there is no drawing scale to use, and the size falls back to 1.
  EXPECT_EQ(WarningSymbolSize(nullptr), 1.0);
}
