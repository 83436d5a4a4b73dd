// Reporting styles: the built-in styles and their default attributes, renumbering of stored styles,
// the attribute definitions and group names, copies and release.
#include "DrawingSettingsFixture.h"

#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "general/GEN_COLOUR.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Gives each test one drawing with an empty style list and helpers to add, find and read styles in
// it. Most tests first call AddMissingDefaultReportStyles, which fills the list with the built-in
// styles, then damage or extend that list and look at how the style functions respond.
class StylesTest : public DrawingSettingsBlockTest {
 protected:
  void SetUp() override {
    DrawingSettingsBlockTest::SetUp();
    settings_ = AllocateDrawingSettings(Key(1), 0);
    ASSERT_NE(settings_, nullptr);
    // 1000 and 1 are the line weights of the default rows checked below. The attributes point at
    // entries of this list, so both exist before the styles are made.
    AddWeight(&settings_->LineWeights, 1000);
    AddWeight(&settings_->LineWeights, 1);
  }
  LinkedList *Styles() { return &settings_->ReportingStyles; }
  // Appends a bare style without attributes, as a stored drawing might hold it. The list owns the
  // record from then on; the pointer returned stays valid while the style is in the list.
  ReportingStyle *AddStyle(int32_t type, int32_t id, uint16_t flags, const char16_t *name = u"Mine") {
    auto *s = static_cast<ReportingStyle *>(ALLOCATE_RECORD(STRUCTID_ReportingStyle, int32_t(sizeof(ReportingStyle))));
    s->TypeID = type;
    s->ID = id;
    s->Flags = flags;
    CopyTosChar(SCHAR_TAG, &s->Name, name);
    AddToLList(s, Styles());
    return s;
  }
  // Compares the type as well as the id, because stand styles (1420) and junction styles (1500)
  // can carry the same number. Returns the first match or null.
  ReportingStyle *Style(int32_t type, int32_t id) {
    for (auto *s = static_cast<ReportingStyle *>(Styles()->Head); s; s = NextRecord(s))
      if (s->TypeID == type && s->ID == id) return s;
    return nullptr;
  }
  // The named-layer attributes of a style share one negative id and differ by layer name, so the
  // id alone finds just the first of them. Pass the layer to pick one.
  static StyleAttrib *Attrib(const ReportingStyle *style, int32_t id, const char16_t *layer = nullptr) {
    for (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head); a; a = NextRecord(a))
      if (a->ID == id && (!layer || std::u16string(sCharPtr(a->LayerName)) == layer)) return a;
    return nullptr;
  }
  static std::u16string Text(const sChar *s) { return sCharPtr(s); }
  DrawingSettings *settings_ = nullptr;
};

TEST_F(StylesTest, DrawingWithoutStylesReceivesTheSixBuiltInStyles) {
  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  // The rows are in list order, and the loop walks both together. Flags 13 | 64 and 12 | 64 differ
  // in bit 0, which marks styles 1 and 3, the two that serve as defaults of their type.
  struct Expected {
    int32_t type, id;
    uint16_t flags;
    const char16_t *name, *prefix;
    int32_t attributes;
  } expected[] = {
      {1420, 1, 13 | 64, u"Style 1 (for dark backgrounds)", u"STAND#", 46},
      {1420, 2, 12 | 64, u"Style 2 (for light backgrounds)", u"STAND#", 46},
      {1500, 3, 13 | 64, u"Light Colors for Dark Backgrounds", u"JTN#", 104},
      {1500, 4, 12 | 64, u"Dark Colors for Light Backgrounds", u"JTN#", 103},
      {1500, 5, 12 | 64, u"Monochrome for Dark Backgrounds", u"JTN#", 103},
      {1500, 6, 12 | 64, u"Monochrome for Light Backgrounds", u"JTN#", 103},
  };
  ASSERT_EQ(CountLListElements(Styles()), 6);
  auto *s = static_cast<ReportingStyle *>(Styles()->Head);
  for (const Expected &e : expected) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->TypeID, e.type);
    EXPECT_EQ(s->ID, e.id);
    EXPECT_EQ(s->Flags, e.flags) << e.id;
    EXPECT_EQ(Text(s->Name), e.name);
    EXPECT_EQ(Text(s->LayerNamePrefix), e.prefix);
    EXPECT_EQ(CountLListElements(&s->Attributes), e.attributes) << e.id;
    // Ties the two kinds apart in both directions: a negative id means a named layer with group 0,
    // and an attribute of a drawn part must have a group.
    for (auto *a = static_cast<StyleAttrib *>(s->Attributes.Head); a; a = NextRecord(a))
      EXPECT_EQ(a->Group == 0, a->ID < 0) << "style " << e.id << " attribute " << a->ID;
    s = NextRecord(s);
  }
  // 47 attributes are defined for type 1420 and this one has no row, which leaves the 46 counted
  // above.
  EXPECT_EQ(Attrib(Style(1420, 1), 10630), nullptr) << "10630 has no default row";
  EXPECT_EQ(Attrib(Style(1500, 3), 20004), nullptr);
  EXPECT_EQ(Attrib(Style(1500, 6), 20076), nullptr);
  // Style 3 has a row for this layer and style 4 has not, in line with the 104 and 103 attributes
  // counted above.
  EXPECT_NE(Attrib(Style(1500, 3), -3, u"+LINAGE"), nullptr);
  EXPECT_EQ(Attrib(Style(1500, 4), -4, u"+LINAGE"), nullptr);

  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  // The function runs on drawings that are already complete, so it must find what is there and not
  // append duplicates.
  EXPECT_EQ(CountLListElements(Styles()), 6) << "a second pass adds nothing";
  EXPECT_EQ(CountLListElements(&Style(1500, 3)->Attributes), 104);
  EXPECT_TRUE(RecordedHostText::Lines().empty());
}

TEST_F(StylesTest, TheGivenDefaultRowsReadBack) {
  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  // One expected attribute per line. A null layer means that the lookup goes by id alone and that
  // the layer name must be empty.
  struct Row {
    int32_t style, attribute;
    uint16_t flags;
    const char16_t *layer;
    int32_t colourCode, lineType, scale, weight, font, fontScale, hatchAngle, hatchSpacing;
    uint16_t attribFlags;
  } rows[] = {
      {1, 10000, 1, nullptr, 1, 1, 1000, 1000, 1, 1000, 45000, 500000, 0},
      {2, 10100, 1, nullptr, 17, 3, 1000, 1000, 1, 1000, 45000, 500000, 0},
      {3, 20001, 4, nullptr, 5, 3, 1000, 1000, 1, 1000, 45000, 500000, 0},
      {3, 21003, 261, nullptr, 6, 3, 1000, 1000, 1, 1000, 45000, 500000, 0},
      {3, 100, 57376, u"+ASSEMBLIES", -2, -2, 1000, 1, 0, 0, 0, 0, 162},
      {3, 131, 57376, u"+ADJUSTEDPROFILES", 4, -2, 1000, 1, 0, 0, 0, 0, 160},
      {3, -3, 1, u"+KERBS", 17, 3, 1000, 1000, 0, 0, 0, 0, 0},
      {3, -3, 17, u"CONSTRUCTION", 17, 3, 1000, 1000, 0, 0, 0, 0, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "style " << r.style << " attribute " << r.attribute);
    // Styles 1 and 2 are stand styles and the rest are junction styles.
    const ReportingStyle *style = Style(r.style <= 2 ? 1420 : 1500, r.style);
    ASSERT_NE(style, nullptr);
    const StyleAttrib *a = Attrib(style, r.attribute, r.layer);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Flags, r.flags);
    EXPECT_EQ(Text(a->LayerName), r.layer ? r.layer : u"");
    // A positive code is turned into a colour by GetRGBColour; a negative one is stored as it is,
    // so -2 becomes 0xFFFFFFFE in the unsigned field.
    EXPECT_EQ(a->RGB, uint32_t(r.colourCode > 0 ? GetRGBColour(r.colourCode) : r.colourCode));
    // Line type -2 is no standard line type: the drawing's CONTINUOUS stands in for it.
    ASSERT_NE(a->LineType, nullptr);
    EXPECT_EQ(a->LineType->StandardNumber, r.lineType > 0 ? r.lineType : 1);
    // The line type must belong to this drawing's own list, since the attribute holds a pointer
    // into it.
    EXPECT_EQ(a->LineType->Header.OwnerList, &settings_->LineTypes);
    EXPECT_EQ(a->LineTypeScale, r.scale);
    EXPECT_EQ(a->LineWeight, r.weight);
    ASSERT_NE(a->LineWeightEntry, nullptr);
    // The weight is held twice, as a number and as a pointer to the entry of the same weight that
    // SetUp added.
    EXPECT_EQ(a->LineWeightEntry->Weight, uint32_t(r.weight));
    EXPECT_EQ(a->FontID, r.font);
    EXPECT_EQ(a->FontScale, r.fontScale);
    EXPECT_EQ(a->HatchAngle, r.hatchAngle);
    EXPECT_EQ(a->HatchSpacing, r.hatchSpacing);
    EXPECT_EQ(a->AttribFlags, r.attribFlags);
    EXPECT_EQ(a->Group, r.attribute < 0 ? 0 : GetReportStyleAttribGroup(r.attribute));
  }
}

TEST_F(StylesTest, StoredStylesAreRenumberedAndCompleted) {
  // The stored id and flags on the left become those on the right. For user style 1005, 0x004D is
  // 64 + 8 + 4 + 1; taking away bits 6 and 3 leaves 4 + 1, which is 0x0005.
  struct Case {
    int32_t type, id;
    uint16_t flags;
    int32_t expectedID;
    uint16_t expectedFlags;
    int32_t expectedAttributes;
  } cases[] = {
      {1420, 3, 0x0020, 1, 0x0040, 46},           // a stand style of id 3 is the stand style 1
      {1500, 2, 0x0001, 4, 0x0041, 103},          // a junction style of id 2 is the junction style 4
      {1500, 7, 0x0000, 1007, 0x0000, 104},       // a user style takes the defaults of style 3
      {1500, 1005, 0x004D, 1005, 0x0005, 104},    // user ids stay and lose bits 3 and 6
      {1420, 1008, 0x0000, 1008, 0x0000, 46},     // a stand user style takes the defaults of style 1
  };
  // Keeps the pointers in the order of the cases, since the ids are about to change and could no
  // longer be used to find the styles.
  std::vector<ReportingStyle *> stored;
  for (const Case &c : cases) stored.push_back(AddStyle(c.type, c.id, c.flags));
  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    EXPECT_EQ(stored[i]->ID, c.expectedID) << i;
    EXPECT_EQ(stored[i]->Flags, c.expectedFlags) << i;
    EXPECT_EQ(CountLListElements(&stored[i]->Attributes), c.expectedAttributes) << i;
  }
  // Two of the five stored styles turn into built-in styles 1 and 4, so four are left to add. The
  // three user styles do not count towards the six.
  EXPECT_EQ(CountLListElements(Styles()), 5 + 4) << "the built-in styles 2, 3, 5 and 6 are added";
  // The stored record itself is renumbered, not replaced by a new one, so pointers to it stay
  // good.
  EXPECT_EQ(Style(1420, 1), stored[0]);
  EXPECT_EQ(Style(1500, 4), stored[1]);
}

TEST_F(StylesTest, AMissingAttributeIsAddedToAnExistingStyle) {
  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  ReportingStyle *style = Style(1500, 5);
  StyleAttrib *kerbs = Attrib(style, -5, u"+KERBS");
  StyleAttrib *curb = Attrib(style, 20007);
  ASSERT_NE(kerbs, nullptr);
  ASSERT_NE(curb, nullptr);
  // The layer name is an allocation of its own and is dropped before the record that points to it.
  // The record leaves its list before it is released, or the list would keep a link to freed
  // memory.
  DropsChar(&kerbs->LayerName);
  RemoveFromList(kerbs);
  RELEASE_RECORD(kerbs);
  RemoveFromList(curb);
  DropsChar(&curb->LayerName);
  RELEASE_RECORD(curb);
  // A second kind of damage: the attribute stays but has lost its group, so the repair has to look
  // inside existing attributes as well.
  Attrib(style, 20008)->Group = 0;
  // 103 attributes less the two removed.
  ASSERT_EQ(CountLListElements(&style->Attributes), 101);

  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  EXPECT_EQ(CountLListElements(&style->Attributes), 103);
  EXPECT_NE(Attrib(style, -5, u"+KERBS"), nullptr);
  EXPECT_EQ(Attrib(style, 20007)->Group, 1);
  EXPECT_EQ(Attrib(style, 20008)->Group, 1) << "a missing group is filled in";
}

TEST_F(StylesTest, DrawnPartWithAMissingStyleFallsBackToTheDefaultStyle) {
  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  struct Case {
    int32_t type, heldID;
    int32_t expectedID;
  } cases[] = {
      {1500, 4, 4},     // found by its id
      {1500, 99, 3},    // missing: the junction default style
      {1420, 1007, 1},  // missing: the stand default style
  };
  for (const Case &c : cases) {
    // Works on a copy because the function writes the id of the style it found back through the
    // pointer.
    int32_t id = c.heldID;
    ReportingStyle *style = FindDrawnPartStyle(settings_, c.type, &id);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->ID, c.expectedID);
    EXPECT_EQ(id, c.expectedID) << "the style found is written back";
  }
  int32_t id = 99;
  StyleAttrib *a = FindDrawnPartAttrib(FindDrawnPartStyle(settings_, 1500, &id), 20001);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, Attrib(Style(1500, 3), 20001));
  // 10000 is an attribute of the stand styles, so a junction style has none and the result is
  // null.
  EXPECT_EQ(FindDrawnPartAttrib(Style(1500, 3), 10000), nullptr);

  // The last default style of the type wins; without one, the first style of the type.
  ReportingStyle *user = AddStyle(1500, 1007, STYLEFLAG_Default);
  id = 99;
  EXPECT_EQ(FindDrawnPartStyle(settings_, 1500, &id), user);
  user->Flags = 0;
  // Now no junction style is a default. Style 3 is found again, this time because it comes first
  // among the styles of its type.
  Style(1500, 3)->Flags &= uint16_t(~STYLEFLAG_Default);
  id = 99;
  EXPECT_EQ(FindDrawnPartStyle(settings_, 1500, &id), Style(1500, 3));
  id = 5;
  EXPECT_EQ(FindDrawnPartStyle(settings_, 1600, &id), nullptr);
  // When no style of the type exists, the caller's id is left alone.
  EXPECT_EQ(id, 5);
  EXPECT_EQ(FindDrawnPartStyle(nullptr, 1500, &id), nullptr);
}

TEST_F(StylesTest, EntityWithAMissingStyleIdGetsTheDefaultStylesAttribute) {
  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  // The kind of entity selects the style type: a stand looks among the 1420 styles and the
  // junctions among the 1500 ones. Ids 77 and 0 match no style and end at the defaults 3 and 1; 6
  // and 2 are found as they are.
  struct Case {
    int16_t structID;
    int32_t heldID, attribute;
    int32_t expectedStyle;
  } cases[] = {
      {STRUCTID_JunctionRoundabout, 77, 20001, 3},
      {STRUCTID_JunctionIntersection, 6, 20001, 6},
      {STRUCTID_AirportStand, 2, 10100, 2},
      {STRUCTID_AirportStand, 0, 10100, 1},
  };
  for (const Case &c : cases) {
    MelbrinCadEntity *e = AddEntity(settings_, c.structID, 1);
    e->HostData.ReportingStyleID = c.heldID;
    // No settings are passed, so the drawing has to be found through the entity.
    StyleAttrib *a = GetReportStyleAttrib(nullptr, e, c.attribute);
    ReportingStyle *expected = Style(c.structID == STRUCTID_AirportStand ? 1420 : 1500, c.expectedStyle);
    EXPECT_EQ(a, Attrib(expected, c.attribute)) << c.heldID;
    // The lookup also repairs the entity: both the id and the pointer now name the style that was
    // used, not the one that was missing.
    EXPECT_EQ(e->HostData.ReportingStyleID, c.expectedStyle);
    EXPECT_EQ(e->HostData.ReportingStylePtr, expected);
  }
  MelbrinCadEntity *path = AddEntity(settings_, STRUCTID_PathHeader, 1);
  EXPECT_EQ(GetReportStyleAttrib(settings_, path, 20001), nullptr) << "paths have no reporting styles";
  EXPECT_EQ(GetReportStyleAttrib(settings_, nullptr, 20001), nullptr);

  MelbrinCadEntity *junction = AddEntity(settings_, STRUCTID_JunctionRoundabout, 2);
  junction->HostData.ReportingStyleID = 4;
  StyleLayerProperties out{};
  ASSERT_EQ(GetStyleLayerProperties(junction, 20007, &out, nullptr), 1);
  EXPECT_EQ(std::u16string(out.LayerName), u"+KERBS");
  EXPECT_EQ(out.Colour, GetRGBColour(17));
  // Attribute 20001 has no layer name. The call fails, and it overwrites the colour left by the
  // successful call before it, so old values cannot be taken for a result.
  EXPECT_EQ(GetStyleLayerProperties(junction, 20001, &out, nullptr), -1);
  EXPECT_EQ(out.Colour, -1);
  EXPECT_EQ(GetStyleLayerProperties(nullptr, 20007, &out, settings_), -1);
  EXPECT_EQ(GetStyleLayerProperties(junction, 20007, nullptr, settings_), -1);
}

TEST_F(StylesTest, LayerPropertiesComeFromTheNamedLayerAttribute) {
  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  ReportingStyle *style = Style(1500, 3);
  StyleLayerProperties out{};
  // Takes two steps: attribute 20007 names the layer "+KERBS", and the attribute with id -3 and
  // that name supplies the colour, line type and weight.
  ASSERT_EQ(StyleLayerPropertiesOf(settings_, style, 20007, &out), 1);
  EXPECT_EQ(std::u16string(out.LayerName), u"+KERBS");
  EXPECT_EQ(out.PropertyFlags, uint32_t(STYLELAYER_Drawn));
  EXPECT_EQ(out.Colour, GetRGBColour(17)) << "the named layer's colour, not the part's";
  ASSERT_NE(out.LineType, nullptr);
  EXPECT_EQ(out.LineType->StandardNumber, 3);
  EXPECT_EQ(out.LineTypeScale, 1000);
  ASSERT_NE(out.LineWeight, nullptr);
  EXPECT_EQ(out.LineWeight->Weight, 1000u);

  // A part without a layer name has no layer properties; the output is cleared.
  EXPECT_EQ(StyleLayerPropertiesOf(settings_, style, 20001, &out), -1);
  EXPECT_EQ(out.LayerName[0], 0);
  EXPECT_EQ(out.Colour, -1);
  // A cleared result keeps the scale at 1000, the same value the default rows use, not 0.
  EXPECT_EQ(out.LineTypeScale, 1000);
  EXPECT_EQ(out.LineType, nullptr);
  EXPECT_EQ(StyleLayerPropertiesOf(settings_, style, 12345, &out), -1);
  EXPECT_EQ(StyleLayerPropertiesOf(settings_, style, 20007, nullptr), -1);
}

TEST_F(StylesTest, MissingNamedLayerAttributeIsMadeFromItsDefaultRow) {
  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  ReportingStyle *style = Style(1500, 4);
  // The id of a named-layer attribute is the style's id with a minus sign, so style 4 has its kerb
  // layer under -4.
  StyleAttrib *kerbs = Attrib(style, -4, u"+KERBS");
  DropsChar(&kerbs->LayerName);
  RemoveFromList(kerbs);
  RELEASE_RECORD(kerbs);

  StyleLayerProperties out{};
  // Asking for the properties can change the style: the missing layer attribute is rebuilt from
  // its default row and added to the list, which brings the count back to 103.
  ASSERT_EQ(StyleLayerPropertiesOf(settings_, style, 20008, &out), 1);
  StyleAttrib *made = Attrib(style, -4, u"+KERBS");
  ASSERT_NE(made, nullptr);
  // Differs from the attributes made with the style, where a negative id goes with group 0.
  EXPECT_EQ(made->Group, 1) << "the group of the part asked for";
  EXPECT_EQ(CountLListElements(&style->Attributes), 103);
  EXPECT_EQ(out.Colour, GetRGBColour(17));

  // A user style has no default rows: the part's own attribute supplies the properties.
  ReportingStyle *user = CopyReportStyle(style, nullptr);
  AddToLList(user, Styles());
  user->ID = 1004;
  StyleAttrib *own = Attrib(user, -4, u"+KERBS");
  DropsChar(&own->LayerName);
  RemoveFromList(own);
  RELEASE_RECORD(own);
  StyleAttrib *curb = Attrib(user, 20008);
  // 0x0216 is 512 + 16 + 4 + 2, so bits 9, 4, 2 and 1 are set. Each of them appears as one of the
  // FromFlag properties expected below.
  curb->Flags = 0x0216;
  curb->AttribFlags = 0x3 | 0xC | 0x30 | 64;
  ASSERT_EQ(StyleLayerPropertiesOf(settings_, user, 20008, &out), 1);
  // 103 less the one removed: for a user style nothing is rebuilt.
  EXPECT_EQ(CountLListElements(&user->Attributes), 102);
  EXPECT_EQ(out.PropertyFlags, uint32_t(STYLELAYER_Drawn | STYLELAYER_FromFlag9 | STYLELAYER_FromFlag1 |
                                        STYLELAYER_FromFlag2 | STYLELAYER_FromFlag4));
  EXPECT_EQ(out.Colour, -1);
  EXPECT_EQ(out.LineType, nullptr);
  EXPECT_EQ(out.LineWeight, nullptr);
  EXPECT_EQ(out.LineTypeScale, 1000);
}

TEST(StyleDefinitionsTest, DefinitionColumnsByAttributeId) {
  // Unknown ids and the negative named-layer ids share one answer: group 0, text 10925, no layer
  // and an empty mask. A known id can still have text 0, as 20001 does.
  struct Case {
    int32_t id, group, textID, createLayer, mask;
  } cases[] = {
      {10000, 1, 10903, 1, 0}, {10404, 3, 10924, 1, 0}, {10762, 6, 10207, 1, 0}, {10900, 7, 10923, 1, 0},
      {20001, 1, 0, 1, 0},     {9005, 3, 0, 1, 0},      {100, 9, 0, 1, 1},      {201, 9, 0, 1, 1},
      {12345, 0, 10925, 0, 0}, {-3, 0, 10925, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GetReportStyleAttribGroup(c.id), c.group) << c.id;
    EXPECT_EQ(GetReportStyleAttribCoreResourceID(c.id), c.textID) << c.id;
    EXPECT_EQ(GetReportStyleAttribCreateLayerFlag(c.id), c.createLayer) << c.id;
    EXPECT_EQ(GetReportStyleAttribCivilFlag(c.id, nullptr), c.mask) << c.id;
  }
}

TEST(StyleDefinitionsTest, TablesHoldTheirRowCounts) {
  int32_t count1420 = 0, count1500 = 0;
  // Counts whatever is not 1420 as 1500, so a row of a third type would show up as a wrong second
  // count.
  for (const ReportStyleAttribDefinition &d : kReportStyleAttribDefinitions) (d.TypeID == 1420 ? count1420 : count1500)++;
  EXPECT_EQ(count1420, 47);
  EXPECT_EQ(count1500, 87);
  int32_t rows = 0;
  while (kDefaultStyleAttribRows[rows].StyleID != 0) ++rows;
  // Equals the attributes of the six built-in styles together: 2 x 46 + 104 + 3 x 103 = 505. A row
  // added or removed here also changes the counts expected of the styles.
  EXPECT_EQ(rows, 505);
}

TEST_F(StylesTest, HostFlagIsTheMaskBitOfTheHostKind) {
  // Starts at a value the function does not give, so the checks show that it was written.
  int32_t flag = -1;
  block()->HostKind = 1;
  EXPECT_EQ(GetReportStyleAttribCivilFlag(110, &flag), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(GetReportStyleAttribCivilFlag(20003, &flag), 0);
  EXPECT_EQ(flag, 0);
  // Attribute 110 has mask 1. Host kind 1 matches that bit and kind 2 does not, so the flag drops
  // to 0 while the returned mask stays 1.
  block()->HostKind = 2;
  EXPECT_EQ(GetReportStyleAttribCivilFlag(110, &flag), 1);
  EXPECT_EQ(flag, 0);
}

TEST(StyleGroupNameTest, NamesByGroupAndType) {
  char16_t name[64];
  EXPECT_EQ(GetReportStyleAttribGroupName(9, 1500, name, 64), 1);
  EXPECT_EQ(std::u16string(name), u"Geodrin");
  EXPECT_EQ(GetReportStyleAttribGroupName(6, 1420, name, 64), 1);
  EXPECT_EQ(std::u16string(name), u"Servicing vehicles");
  // A group is valid per type: 8 exists for junctions, as the call with size 5 shows, but not for
  // stands.
  EXPECT_EQ(GetReportStyleAttribGroupName(8, 1420, name, 64), -1);
  EXPECT_EQ(GetReportStyleAttribGroupName(1, 1501, name, 64), -1);
  // Room for five characters holds four and the terminator, so the name is cut to "Road" and the
  // call still succeeds.
  EXPECT_EQ(GetReportStyleAttribGroupName(8, 1500, name, 5), 1);
  EXPECT_EQ(std::u16string(name), u"Road");
  // Without a buffer the call just tells whether the group exists.
  EXPECT_EQ(GetReportStyleAttribGroupName(1, 1420, nullptr, 0), 1);

  // The cache is shared: callers on several threads all read the same names.
  std::vector<std::thread> threads;
  // Sized before the threads start. Each thread writes its own element, so the vector needs no
  // lock, and the results are read after the joins.
  std::vector<std::u16string> seen(8);
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] {
      char16_t buffer[64];
      // With size 0 the name still arrives whole, so the caller's buffer must be large enough: 29
      // characters and a terminator fit in 64.
      GetReportStyleAttribGroupName(5, 1420, buffer, 0);
      seen[i] = buffer;
    });
  for (std::thread &t : threads) t.join();
  for (const std::u16string &s : seen) EXPECT_EQ(s, u"Docked Aircraft Service Point");
}

TEST_F(StylesTest, CopiesOwnTheirTextsAndAttributes) {
  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  ReportingStyle *source = Style(1500, 3);
  CopyTosChar(SCHAR_TAG, &source->Notes, u"notes");
  ReportingStyle *copy = CopyReportStyle(source, nullptr);
  ASSERT_NE(copy, nullptr);
  // A new copy belongs to no list. The caller has to add it to one or release it with
  // DropReportStyle.
  EXPECT_EQ(copy->Header.OwnerList, nullptr);
  EXPECT_EQ(copy->ID, 3);
  EXPECT_EQ(copy->Flags, source->Flags);
  // Different pointers with equal text: each style has its own allocation, so either can be
  // dropped without harm to the other.
  EXPECT_NE(copy->Name, source->Name);
  EXPECT_EQ(Text(copy->Name), Text(source->Name));
  EXPECT_EQ(Text(copy->Notes), u"notes");
  EXPECT_EQ(CountLListElements(&copy->Attributes), 104);
  StyleAttrib *kerbs = Attrib(copy, -3, u"+KERBS");
  ASSERT_NE(kerbs, nullptr);
  EXPECT_NE(kerbs->LayerName, Attrib(source, -3, u"+KERBS")->LayerName);
  // The owner must be the copy, not the source whose attributes were read.
  EXPECT_EQ(RecordHeader(kerbs)->Owner, copy);

  // Copying into a style that has texts and attributes of its own replaces them.
  ReportingStyle *other = Style(1420, 2);
  // Turns a stand style with 46 attributes into the junction style with 104, in the same record
  // and at the same place in the list.
  EXPECT_EQ(CopyReportStyle(copy, other), other);
  EXPECT_EQ(other->ID, 3);
  EXPECT_EQ(CountLListElements(&other->Attributes), 104);
  EXPECT_EQ(other->Header.OwnerList, Styles()) << "the copy keeps the destination's list links";
  // Dropped here while the other copy lives on in the list, which works because the two share no
  // texts or attributes.
  EXPECT_EQ(DropReportStyle(copy), 1);

  LinkedList list{};
  EXPECT_EQ(CopyReportStylesList(&list, Styles()), 1);
  EXPECT_EQ(CountLListElements(&list), 6);
  // Styles 1 and 3 to 6 and the overwritten one, now also 3, leave 6 as the highest id.
  EXPECT_EQ(GetMaxStyleID(&list), 6);
  EXPECT_EQ(DropReportStylesList(&list), 1);
  EXPECT_EQ(list.Head, nullptr);
  EXPECT_EQ(list.Tail, nullptr);
  EXPECT_EQ(CopyReportStyle(nullptr, nullptr), nullptr);
}

TEST_F(StylesTest, MaxStyleIdIsAtLeastOne) {
  // An empty list and a null list both give 1, so a caller gets a usable number without checking
  // first.
  EXPECT_EQ(GetMaxStyleID(Styles()), 1);
  EXPECT_EQ(GetMaxStyleID(nullptr), 1);
  AddStyle(1500, 3, 0);
  AddStyle(1500, 1007, 0);
  AddStyle(1420, 2, 0);
  // Looks across both types and does not depend on the order: the highest id is in the middle of
  // the list.
  EXPECT_EQ(GetMaxStyleID(Styles()), 1007);
}

TEST(ValidateReportingStyleTest, BuiltInOrUser) {
  // Bit 6 keeps a low id as built-in: 5 with 0x0040 stays 5, while 5 without it becomes 1005. Id 7
  // is beyond the six built-in styles, so it becomes 1007 in spite of the bit. User styles lose
  // bits 6 and 3, so 0x0049 ends as 0x0001, and an id that is already above 1000 is not raised
  // again.
  struct Case {
    int32_t id;
    uint16_t flags;
    int32_t expectedID;
    uint16_t expectedFlags;
  } cases[] = {
      {7, 0x0048, 1007, 0x0000}, {5, 0x0040, 5, 0x0040}, {5, 0x0001, 1005, 0x0001},
      {1005, 0x0049, 1005, 0x0049 & ~0x0048}, {3, 0x0000, 1003, 0x0000},
  };
  for (const Case &c : cases) {
    ReportingStyle style{};
    style.ID = c.id;
    style.Flags = c.flags;
    EXPECT_EQ(ValidateReportingStyle(&style), 1);
    EXPECT_EQ(style.ID, c.expectedID) << c.id;
    EXPECT_EQ(style.Flags, c.expectedFlags) << c.id;
  }
  EXPECT_EQ(ValidateReportingStyle(nullptr), -1);
}

}  // namespace
