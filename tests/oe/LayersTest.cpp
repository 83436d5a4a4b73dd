// Layers, line types and line weights of paths: layer names by the layering convention (expected names
// written out by hand), the loaded lists of a drawing's settings, line-type lookup with loading and its
// fallback, and layers and line types bound to a path entity as required objects.
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_Layers.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "inc/StructIDs.h"
#include "platform/win/WinString.h"
#include "tests/oe/OeFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The user-interface module's answer to the two line-weight texts.
int32_t TestGetString(int32_t textID, char16_t *buffer, int32_t bufferBytes, const char16_t *, const char16_t *,
                      const char16_t *, const char16_t *) {
  // Other ids give "?", so a request for an unexpected text shows up as a wrong row name. The size
  // arrives in bytes while WStrCpy counts 16-bit units, hence the halving.
  const char16_t *text = textID == 447 ? u"ByLayer" : textID == 20293 ? u"Default" : u"?";
  WStrCpy(buffer, size_t(bufferBytes) / 2, text);
  return 1;
}

// Gives each test a fresh drawing with one path numbered 7, its vehicle "bus 12m" and report 1
// holding a single outline. These values are what the expected names are spelled from, so changing
// one here changes names such as "Bus12M-07R01BodiesFwd" throughout the tests.
class LayersTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    RegisterCustomEntityClasses();
    settings_ = AllocateDrawingSettings(database_.get(), 0);
    ASSERT_NE(settings_, nullptr);
    WStrCpy(settings_->MelbrinPathBaseLayerName, kDrawingSettingsLayerNameChars, u"$-#");
    path_ = static_cast<PathHeader *>(ALLOCATE_RECORD(STRUCTID_PathHeader, int32_t(sizeof(PathHeader))));
    vehicle_ = std::make_unique<SpineVehicle>();
    WStrCpy(vehicle_->VehicleName, kSpineTextUnits, u"bus 12m");
    vehicle_->VehicleOMID = -1;
    // The path holds only a raw pointer; vehicle_ keeps ownership.
    path_->SpineVehicle = vehicle_.get();
    path_->HostData.ID = 7;
    path_->HostData.Settings = settings_;
    path_->HostData.LayeringConvention = 1;
    report_.Header.StructID = STRUCTID_MainReport;
    report_.ReportNumber = 1;
    outline_ = std::make_unique<SubReport_OutlineWithLoci>();
    outline_->Head.Header.StructID = STRUCTID_SubReport_OutlineWithLoci;
    // The tests that name an element through Name() pass no report, so "R01" can only be found by
    // climbing from the attribute to its outline and from there to report_. Both Owner links must
    // therefore be set.
    outline_->Head.Header.Owner = &report_;
    outline_->Head.ShapeGroupTypeID = -2;
    attribute_ = &outline_->Head.DiscreteOutlineAttributes.Attribute[0];
    attribute_->Owner = &outline_->Head;
    attribute_->Direction = 0;
  }
  void TearDown() override {
    // The name text is allocated separately by CopyTosChar and has to be dropped while outline_,
    // which holds the attribute, still exists. Settings and classes then go before the base
    // fixture takes the drawing down, the reverse of SetUp.
    DropsChar(&attribute_->LayerName);
    RELEASE_RECORD(path_);
    UnregisterCustomEntityClasses();
    ReleaseDrawingSettings(&settings_);
    DrawingTest::TearDown();
  }
  // Leaves out both report arguments, so the name has to come from the path, the settings and the
  // attribute's owners. With null settings the ones stored in the path's HostData are used.
  std::u16string Name(DrawingSettings *settings, PathHeader *path, EntityAttribDetails *attributes,
                      ostrPathData *entity = nullptr) {
    char16_t name[kLayerNameChars];
    LocalGetLayerName(settings, entity, path, nullptr, nullptr, attributes, name);
    return name;
  }
  // A path entity in model space on layer "0", open for write.
  ostrPathData *AddPathEntity() {
    // Once inserted, the entity is finished with close() by the caller, not deleted.
    auto *entity = new ostrPathData();
    entity->setDatabaseDefaults(database_.get());
    VdDbObjectId id;
    EXPECT_TRUE(InsertObjectIntoDrawing(entity, &id));
    return entity;
  }
  // A lookup by exact result code: whatever is not Vd_eOk counts as absent, and the found id is of
  // no interest.
  bool HasLayer(const char16_t *name) {
    VdDbObjectId id;
    return vdbFindRecord(database_->layerTableId(), name, &id) == Vd_eOk;
  }

  DrawingSettings *settings_ = nullptr;
  PathHeader *path_ = nullptr;
  std::unique_ptr<SpineVehicle> vehicle_;
  MainReport report_{};
  std::unique_ptr<SubReport_OutlineWithLoci> outline_;
  EntityAttribDetails *attribute_ = nullptr;
};

// In the template "$" stands for the vehicle name and "#" for the path number in two digits; a
// doubled sign yields the sign itself, so "A##B$$" gives "A#B$". The vehicle name loses blanks and
// bracketed parts and gets capitals: "bus 12m" becomes "Bus12M". The lorry name reaches its 20
// characters at "articulated lorry 16" (11 + 1 + 5 + 1 + 2). Without a path there is nothing to
// fill in, and the template comes back as it stands.
TEST_F(LayersTest, BaseNameTemplateExpandsObjectNumberAndReworkedVehicleName) {
  struct Case {
    const char16_t *layerTemplate, *vehicle;
    bool withRecord;
    const char16_t *expected;
  } cases[] = {
      {u"$-#", u"bus 12m", true, u"Bus12M-07"},
      // 20 characters run out inside "16.5m": the unfinished word goes.
      {u"$-#", u"articulated lorry 16.5m", true, u"ArticulatedLorry-07"},
      {u"$", u"semi (long)", true, u"Semi"},
      {u"$", u"fire-engine x", true, u"FIRE-ENGINEX"},
      {u"A##B$$", u"bus", true, u"A#B$"},
      {u"#$", u"bus", false, u"#$"},
  };
  for (const Case &c : cases) {
    // Template and vehicle are read through settings_ and path_ at call time, so both are
    // rewritten before each case.
    WStrCpy(settings_->MelbrinPathBaseLayerName, kDrawingSettingsLayerNameChars, c.layerTemplate);
    WStrCpy(vehicle_->VehicleName, kSpineTextUnits, c.vehicle);
    EXPECT_EQ(GetUserDefinedPathLayerNamePrefix(settings_, c.withRecord ? path_ : nullptr), c.expected)
        << Utf16ToUtf8(c.layerTemplate) << " / " << Utf16ToUtf8(c.vehicle);
  }
}

// The convention decides how much of the same element is spelled out: 1 gives base name, report,
// element and direction, 4 stops after the report, 3 after the base name. Convention 2 ignores the
// template and uses a fixed pattern, with "BF" where convention 1 has "BodiesFwd". Unknown numbers
// give an empty name.
TEST_F(LayersTest, ElementNamesFollowTheLayeringConvention) {
  char16_t name[kLayerNameChars];
  struct Case {
    int16_t convention;
    bool withRecord;
    const char16_t *expected;
  } cases[] = {
      {1, true, u"Bus12M-07R01BodiesFwd"}, {2, true, u"V070PX$xxGBOST07R01BF"}, {4, true, u"Bus12M-07R01"},
      {3, true, u"Bus12M-07"},             {5, true, u""},                     {-1, true, u""},
  };
  for (const Case &c : cases) {
    // The field is unsigned, so -1 is stored as 65535 and must be treated like any other unknown
    // convention. The settings stay the same through the loop: the path's own convention is the
    // one that counts.
    path_->HostData.LayeringConvention = uint16_t(c.convention);
    LocalGetLayerName(nullptr, nullptr, path_, &report_, nullptr, attribute_, name);
    EXPECT_EQ(std::u16string(name), c.expected) << c.convention;
  }
  // With no path the convention of the settings applies, and "xx" fills the place where the path
  // number 07 stood.
  settings_->LayeringConvention = 2;
  EXPECT_EQ(Name(settings_, nullptr, nullptr), u"V070PX$xxGBOSTxx");

  // Reverse; a steering graph has no direction word; an unknown outline type has no element word.
  path_->HostData.LayeringConvention = 1;
  attribute_->Direction = 1;
  EXPECT_EQ(Name(nullptr, path_, attribute_), u"Bus12M-07R01BodiesRev");
  // The element word simply drops out, leaving "R01" directly followed by "Rev".
  outline_->Head.ShapeGroupTypeID = -3;
  EXPECT_EQ(Name(nullptr, path_, attribute_), u"Bus12M-07R01Rev");
  // Only the structure id changes, and Direction is still 1; the missing "Rev" thus comes from the
  // kind of sub-report alone.
  outline_->Head.Header.StructID = STRUCTID_SubReport_SteeringGraph;
  EXPECT_EQ(Name(nullptr, path_, attribute_), u"Bus12M-07R01Graph");
}

// A name stored on the attribute replaces the one built by the convention, but the reference
// prefix and the length limit still apply to it.
TEST_F(LayersTest, OwnNamesReferencePrefixAndLengthLimit) {
  CopyTosChar(SCHAR_TAG, &attribute_->LayerName, u"MyLayer");
  EXPECT_EQ(Name(nullptr, path_, attribute_), u"MyLayer");

  // The settings are reached through the path here, since Name() gets none. The reference name is
  // joined with a bar in front of the layer name.
  settings_->IsExternalReference = 1;
  WStrCpy(settings_->ExternalReferenceName, kDrawingSettingsLayerNameChars + 1, u"Ref");
  EXPECT_EQ(Name(nullptr, path_, attribute_), u"Ref|MyLayer");
  // Has to be cleared again, or "Ref|" would take up four characters of the long name below.
  settings_->IsExternalReference = 0;

  // 258 letters and a character outside the basic plane: the pair would pass 259, so it goes whole.
  std::u16string longName(258, u'a');
  longName += u"\U0001F600";
  CopyTosChar(SCHAR_TAG, &attribute_->LayerName, longName.c_str());
  EXPECT_EQ(Name(nullptr, path_, attribute_), std::u16string(258, u'a'));

  // Forbidden characters are removed, not replaced. When none are left, "0" is returned, so the
  // result is still a usable layer name.
  EXPECT_EQ(CleanLayerName(u"`,:;=?*<>/\\|'\""), u"0");
  EXPECT_EQ(CleanLayerName(u"a:b|c"), u"abc");
}

TEST_F(LayersTest, LineWeightRowsAreAppendedOnce) {
  // The texts for "Default" and "ByLayer" are fetched through this slot, so it has to be filled
  // before the list is loaded.
  const SlotEntry ui[] = {{SLOT_GetString, FunctionAddress(TestGetString)}};
  StoreSlots(gGlobals, ui);
  // Starts from an empty list, whatever the new settings already held.
  ReleaseLineWeights(settings_);
  EXPECT_EQ(_impGetLoadedLineWeights(settings_), 1);
  std::vector<LineWeightDetails *> rows;
  for (auto *e = static_cast<LineWeightDetails *>(settings_->LineWeights.Head); e; e = NextRecord(e)) rows.push_back(e);
  // One row for "Default", 24 fixed widths and one for "ByLayer".
  ASSERT_EQ(rows.size(), 26u);
  struct Row {
    size_t index;
    const char16_t *name;
    int32_t host;
  } expected[] = {{0, u"Default", -3}, {1, u"0.00mm", 0}, {9, u"0.30mm", 30}, {24, u"2.11mm", 211}, {25, u"ByLayer", -1}};
  // Weight and LineWeightID both equal the row's position. The host value is the width in
  // hundredths of a millimetre, 0.30mm giving 30, with negative values for the two rows that name
  // no width.
  for (const Row &r : expected) {
    EXPECT_EQ(rows[r.index]->Weight, r.index);
    EXPECT_EQ(std::u16string(rows[r.index]->Name), r.name);
    EXPECT_EQ(rows[r.index]->LineWeightID, int32_t(r.index));
    EXPECT_EQ(rows[r.index]->HostLineWeight, r.host);
  }
  EXPECT_EQ(_impGetLoadedLineWeights(settings_), 1);
  EXPECT_EQ(CountLListElements(&settings_->LineWeights), 26);
  // The same first record shows that the second call left the list alone instead of building an
  // equal one.
  EXPECT_EQ(settings_->LineWeights.Head, rows[0]);
}

TEST_F(LayersTest, LoadedLayersAndLineTypesComeInTableOrder) {
  // Added against the alphabet, so that a sorted result would differ from table order.
  for (const char16_t *name : {u"Zeta", u"Alpha"}) {
    VdDbObjectId id;
    VdDbLayerTable *table = nullptr;
    ASSERT_EQ(vdbOpenObject(table, database_->layerTableId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *layer = new VdDbLayerTableRecord();
    layer->setName(name);
    ASSERT_EQ(table->add(id, layer), Vd_eOk);
    layer->close();
    table->close();
  }
  for (int pass = 0; pass < 2; ++pass) {  // a second load rebuilds the list
    EXPECT_EQ(_impGetLoadedLayers(settings_), 1);
    std::vector<std::u16string> names;
    for (auto *e = static_cast<LayerDetails *>(settings_->Layers.Head); e; e = NextRecord(e)) names.push_back(e->Name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"0", u"Zeta", u"Alpha"}));
  }

  ReleaseLineTypes(settings_);
  _impGetLoadedLineTypes(settings_);
  // Called twice on purpose: the three line types must still be listed once each.
  _impGetLoadedLineTypes(settings_);
  std::vector<std::u16string> lineTypes;
  for (auto *e = static_cast<LineTypeDetails *>(settings_->LineTypes.Head); e; e = NextRecord(e)) {
    lineTypes.push_back(e->Name);
    EXPECT_EQ(e->ExternalReference, 0);
  }
  EXPECT_EQ(lineTypes, (std::vector<std::u16string>{u"BYBLOCK", u"BYLAYER", u"CONTINUOUS"}));
}

// The last argument of SetLineTypeID permits loading a missing line type. A fallback also returns
// 1, so callers learn which line type they got only from the id.
TEST_F(LayersTest, LineTypesAreLoadedOrFallBackOnContinuous) {
  LineTypeDetails dashed{};
  WStrCpy(dashed.Name, kLineTypeNameChars, u"DASHED");
  VdDbObjectId id, found;
  EXPECT_EQ(SetLineTypeID(path_, &dashed, &id, 0), 1);  // not loaded: continuous
  ASSERT_EQ(vdbFindRecord(database_->linetypeTableId(), u"CONTINUOUS", &found), Vd_eOk);
  EXPECT_EQ(id, found);
  EXPECT_EQ(SetLineTypeID(path_, &dashed, &id, 1), 1);
  ASSERT_EQ(vdbFindRecord(database_->linetypeTableId(), u"DASHED", &found), Vd_eOk);
  EXPECT_EQ(id, found);

  LineTypeDetails unknown{};
  WStrCpy(unknown.Name, kLineTypeNameChars, u"NOSUCHTYPE");
  // Looked up again because found now holds the id of DASHED.
  ASSERT_EQ(vdbFindRecord(database_->linetypeTableId(), u"CONTINUOUS", &found), Vd_eOk);
  EXPECT_EQ(SetLineTypeID(path_, &unknown, &id, 1), 1);
  EXPECT_EQ(id, found);

  VdDbLinetypeTableRecord *continuous = nullptr;
  ASSERT_EQ(vdbOpenObject(continuous, found, VdOpenMode::kForWrite), Vd_eOk);
  // Takes away the fallback itself; only then does the call fail.
  continuous->erase();
  continuous->close();
  EXPECT_EQ(SetLineTypeID(path_, &unknown, &id, 1), -1);
  // The id held CONTINUOUS before the call, so a failure clears it rather than leaving the old
  // value.
  EXPECT_TRUE(id.isNull());
}

TEST_F(LayersTest, PathLayersAreCreatedAndBoundAsRequiredObjects) {
  ostrPathData *entity = AddPathEntity();
  // Nothing enabled: the path line is switched on and its layer made.
  EXPECT_EQ(PathObjCreateReportLayers(path_, entity, 1), 1);
  EXPECT_TRUE(path_->Graphics.Flags & 1);
  EXPECT_TRUE(HasLayer(u"Bus12M-07"));
  // The attributes of the path line itself, which belong to no report; its layer is therefore the
  // bare base name.
  EntityAttribDetails *line = &path_->Graphics.PathAttributes.Attribute[0];
  VdDbObjectId layer, lineType, expected;
  EXPECT_EQ(GetPathLayerID(path_, entity, line, &layer), 1);
  ASSERT_EQ(vdbFindRecord(database_->layerTableId(), u"Bus12M-07", &expected), Vd_eOk);
  EXPECT_EQ(layer, expected);
  EXPECT_EQ(GetPathLineTypeID(path_, entity, line, &lineType), 1);
  ASSERT_EQ(vdbFindRecord(database_->linetypeTableId(), u"CONTINUOUS", &expected), Vd_eOk);
  EXPECT_EQ(lineType, expected);

  // An enabled report: its forward and reverse outline layers; a missing one without the create flag is
  // marked -1 and not made.
  report_.Flags = 1;
  outline_->Head.Flags = 1;
  // Type 0 has no element word, hence "R01Fwd" and not "R01BodiesFwd" below.
  outline_->Head.ShapeGroupTypeID = 0;
  outline_->Head.DiscreteOutlineAttributes.ReportFlags = 1;
  outline_->Head.DiscreteOutlineAttributes.Attribute[1].Owner = &outline_->Head;
  outline_->Head.DiscreteOutlineAttributes.Attribute[1].Direction = 1;
  // Layers are created by walking from the path down through these lists; the Owner links used for
  // naming are not enough here.
  AddToLList(&report_, &path_->MainReports);
  AddToLList(&outline_->Head, &report_.SubReports);
  EXPECT_EQ(CreateOrUpdateLayer(path_, entity, 0, attribute_), 1);
  EXPECT_EQ(attribute_->LayerNumber, -1);
  // Removes the -1 mark, so the positive number checked below can only come from the creating
  // call.
  attribute_->LayerNumber = 0;
  EXPECT_EQ(PathObjCreateReportLayers(path_, entity, 1), 1);
  EXPECT_TRUE(HasLayer(u"Bus12M-07R01Fwd"));
  EXPECT_TRUE(HasLayer(u"Bus12M-07R01Rev"));
  EXPECT_GT(attribute_->LayerNumber, 0);
  EXPECT_EQ(GetPathLayerID(path_, entity, attribute_, &layer), 1);
  EXPECT_EQ(vdbRecordName(layer), u"Bus12M-07R01Fwd");
  EXPECT_EQ(PathObjCreateReportLayers(path_, nullptr, 1), -1);

  // Both records belong to the fixture, so they leave the lists before TearDown releases the path.
  RemoveFromList(&outline_->Head);
  RemoveFromList(&report_);
  entity->close();
}

}  // namespace
