// Built-in defaults: block fields, the template drawing settings, its model settings and path
// graphics, the default main report, the preview report with its pointers and the source of missing
// sub-reports, for both measurement systems.
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_DEFAULTS.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MODULES.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "general/GEN_COLOUR.h"
#include "platform/win/WinString.h"
#include "tests/clay/BlockFixture.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

using Item = std::pair<int32_t, int32_t>;  // kind, and shape-group type or service code

// The fixture adds to BlockTest what SetDefaultSettings builds on: a data folder, host values, the
// units list and the standard line types. A test runs SetDefaultSettings and then reads the
// results straight out of the block. The helpers flatten a report's linked list into pairs, so
// that one assertion checks both the content and the order of its sub-reports.
class DefaultsTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    // The scripts folder expected in the first test is this path with /Scripts appended.
    WStrCpy(block()->ProductDataFolder, 512, u"/data/Korvenet/Pelorin 2018");
    block()->HostMajorVersion = 22;
    block()->HostCapabilityBits = 1;
    // Both lists must exist before SetDefaultSettings runs, because the defaults hold pointers to
    // unit and line type records rather than values.
    ASSERT_EQ(CreateUnitsList(), 1);
    ASSERT_EQ(CreateDefaultLineTypes(), 1);
  }
  void TearDown() override {
    // Goes backwards through the set-up. The base class comes last, since the calls before it
    // still work on the block.
    ShutDownReports();
    ReleaseLineTypes(&block()->TemplateDrawingSettings);
    ReleaseUnitsList();
    BlockTest::TearDown();
  }
  DrawingSettings *Template() { return &block()->TemplateDrawingSettings; }
  static std::vector<Item> Items(const MainReport *r) {
    std::vector<Item> items;
    for (auto *s = static_cast<const SubReport_Header *>(r->SubReports.Head); s; s = NextRecord(s)) {
      const int32_t kind = SubReportKind(s);
      // Records of kind 514 are told apart by their service code, which lies beyond the common
      // header, hence the cast. For example, the first service gives {514, 10101}, while a shape
      // group gives {506, -2}.
      items.emplace_back(kind, kind == 514 ? reinterpret_cast<const SubReport_ServiceReport *>(s)->ObjectAttribTypeID
                                           : s->ShapeGroupTypeID);
    }
    return items;
  }
  // Returns the first match in list order, or null. The comparison uses the shape-group type even
  // for kind 514, so services cannot be looked up here by their code. The default type 0 suits
  // kinds such as 508 or 516, which the expected lists hold once with type 0.
  static const SubReport_Header *Find(const MainReport *r, int32_t kind, int32_t type = 0) {
    for (auto *s = static_cast<const SubReport_Header *>(r->SubReports.Head); s; s = NextRecord(s))
      if (SubReportKind(s) == kind && s->ShapeGroupTypeID == type) return s;
    return nullptr;
  }
  // The services that open both the main and the preview report, in list order: 4 + 9 + 1 + 12 + 1
  // = 27 items.
  static std::vector<Item> ServiceItems() {
    std::vector<Item> items;
    for (int32_t code : {10101, 10102, 10103, 10104}) items.emplace_back(514, code);
    for (int32_t code = 10301; code <= 10309; ++code) items.emplace_back(514, code);
    items.emplace_back(514, 10350);
    for (int32_t code = 10401; code <= 10412; ++code) items.emplace_back(514, code);
    items.emplace_back(514, 10450);
    return items;
  }
};

TEST_F(DefaultsTest, BlockFieldsTemplateAndModelSettings) {
  ASSERT_EQ(SetDefaultSettings(1), 1);
  GlobalVariables *gv = block();
  // Fields read through GVInt32 are addressed by byte offset from the start of the block, so these
  // checks pin the position as well as the value.
  EXPECT_EQ(GVInt32(gv, 35080), 1);
  EXPECT_EQ(GVInt32(gv, 36780), 5);
  EXPECT_EQ(GVInt32(gv, 36784), 6);
  double ninety = 0;
  // Copying the bytes reads a double at a raw offset without forming a double pointer into
  // unrelated storage.
  std::memcpy(&ninety, reinterpret_cast<char *>(gv) + 37904, sizeof ninety);
  EXPECT_EQ(ninety, 90.0);
  EXPECT_EQ(GVInt32(gv, 37960), 10000000);
  EXPECT_EQ(GVInt32(gv, 37964), -1);
  EXPECT_EQ(std::u16string(gv->ScriptsFolder), u"/data/Korvenet/Pelorin 2018/Scripts");
  EXPECT_EQ(gv->StoredSettings.AutoLoadDataTypeFlags[9], 63) << "the INI-backed defaults are written too";

  DrawingSettings *t = Template();
  EXPECT_EQ(std::u16string(t->MelbrinPathBaseLayerName), u"OST#");
  EXPECT_EQ(std::u16string(t->AnimationLayerName), u"0");
  EXPECT_EQ(t->VehicleLabelHeight, 1000000);
  EXPECT_EQ(t->PathLabelHeight, 500000);
  EXPECT_EQ(t->SurfaceConstructionFlags, 4297985);
  EXPECT_EQ(t->LayeringConvention, 3);
  EXPECT_EQ(t->AutoCheckScale, 1);
  EXPECT_EQ(t->DrivingConvention, 1);
  EXPECT_EQ(t->UseHostDrawingSettings, 1);
  EXPECT_EQ(t->UnitsPerDrawingUnit, 1.0);
  EXPECT_EQ(t->AnimationViewAngle, 30);
  EXPECT_EQ(t->AnimationImageStyle, 6);
  EXPECT_EQ(t->AnimationRateOfDeceleration, 1750000);
  EXPECT_EQ(t->Animation3DBlocks, 0);

  const PathModel &m = t->DefaultModelSettings;
  EXPECT_EQ(m.LimitSteeringAngle, 30000);
  EXPECT_EQ(m.LimitSteeringRadius, 10000000);
  EXPECT_EQ(m.LimitSteeringRadiusBasis, -1);
  EXPECT_EQ(m.LimitSteeringLockRatePercent, 8000);
  EXPECT_EQ(m.LimitArticPercent, -8000);
  EXPECT_EQ(m.StorageInterval, 250000);
  EXPECT_EQ(m.MaxDriveToError, 100);
  EXPECT_EQ(m.MaxPathSectionLength, 250000000);
  EXPECT_EQ(m.MaxOverturnAngle, 45000);
  EXPECT_EQ(m.DynamicsReference, -6);
  EXPECT_EQ(m.DynamicsContext, -91);
  EXPECT_EQ(m.DynamicsFlags, 47u);
  EXPECT_EQ(m.PathUnitOffsetType[0], 11);
  EXPECT_EQ(m.PathUnitOffsetType[1], 20);
  EXPECT_EQ(m.PathUnitNumber[1], -1);
  EXPECT_EQ(m.SteeringAndPathUnitOffset[0].SpeedInUnits, 5.0);
  // The second entry has half the speed of the first, 2.5 against 5.0, so filling both entries
  // with the same values would fail here.
  EXPECT_EQ(m.SteeringAndPathUnitOffset[1].SpeedInUnits, 2.5);
  EXPECT_EQ(m.SteeringAndPathUnitOffset[1].LtoLDistanceInUnits, 2.5);
  EXPECT_EQ(m.SteeringAndPathUnitOffset[1].SelectedMode, 1);

  const PathGraphicDetails &g = t->DefaultPathGraphicSettings;
  EXPECT_EQ(g.Header.StructID, STRUCTID_PathGraphicDetails);
  EXPECT_EQ(g.Flags, 1u);
  EXPECT_EQ(g.PathAttributes.ReportFlags, 257u);
  // Colours are compared through GetRGBColour, so the test fixes the colour index and not the RGB
  // value behind it.
  EXPECT_EQ(g.PathAttributes.Attribute[1].Colour, GetRGBColour(20));
  EXPECT_EQ(g.PathMaximumAttributes.ReportFlags, 1793u);
  // The attribute points to a line type record, and StandardNumber tells which of the standard
  // ones it is. This only works because SetUp created them first.
  EXPECT_EQ(g.TowLineAttributes.Attribute[0].LineType->StandardNumber, 2);
  EXPECT_EQ(g.NoseAttributes.Attribute[0].LineType->StandardNumber, 1);
  EXPECT_EQ(g.NoseAttributes.Attribute[0].AttribTypeID, 105);
  EXPECT_EQ(g.NoseAttributes.Attribute[0].LineTypeScale, 1000);
}

TEST_F(DefaultsTest, UnitsFollowTheMeasurementSystem) {
  // Both systems run in the same block, so the second pass also proves that the metric units of
  // the first are replaced by imperial ones.
  for (int32_t system : {1, 2}) {
    ASSERT_EQ(SetDefaultSettings(system), 1);
    DrawingSettings *t = Template();
    const uint32_t bit = system == 2 ? MEASURE_Imperial : MEASURE_Metric;
    for (ScalingUnitDetails *u : {t->DrawingUnits, t->LibraryUnits, t->ReportingUnits, t->LibraryAngularUnits,
                                  t->ReportingAngularUnits, t->LibrarySpeedUnits, t->ReportingSpeedUnits,
                                  t->LibraryTimeUnits, t->ReportingTimeUnits, t->LibraryFifthUnits,
                                  t->ReportingFifthUnits, t->DefaultModelSettings.SteeringAndPathUnitOffset[0].SpeedUnits,
                                  t->DefaultModelSettings.SteeringAndPathUnitOffset[1].LtoLUnits}) {
      // Stops the test before the next line would read through a null unit.
      ASSERT_NE(u, nullptr);
      // SystemMask is a bit mask, so the check asks for the wanted bit and not for equality; a
      // unit that serves both systems passes in both rounds.
      EXPECT_NE(u->SystemMask & bit, 0u) << "system " << system << " unit " << u->UnitID;
    }
    // Compares pointers: the setting must be the very record that the lookup returns, not an equal
    // copy.
    EXPECT_EQ(t->DrawingUnits, FindDefaultUnit(UNITTYPE_Length, bit));
    EXPECT_EQ(t->ReportingFifthUnits, FindDefaultUnit(UNITTYPE_Percent, bit));
  }
}

TEST_F(DefaultsTest, DefaultMainReportPreviewAndMissingSource) {
  ASSERT_EQ(SetDefaultSettings(1), 1);
  const MainReport *main = &Template()->DefaultMainReportSettings;
  EXPECT_EQ(std::u16string(sCharPtr(main->Title)), u"(Unnamed)");
  EXPECT_EQ(main->Flags, 1u);
  std::vector<Item> expected = ServiceItems();
  for (Item i : std::vector<Item>{{506, -2},  {506, -11}, {506, -4}, {508, 0},   {509, 0},   {515, 0},  {506, -5},
                                  {506, -6},  {506, -7},  {507, -8}, {507, -9},  {507, -12}, {506, -21}, {506, -22},
                                  {506, -23}, {516, 0},   {510, 0},  {511, 0},   {513, 0}})
    expected.push_back(i);
  // Order counts here as well as content. The 27 services and the 19 items above make the 46
  // sub-reports that the end of this test counts.
  EXPECT_EQ(Items(main), expected);

  const SubReport_Header *service = static_cast<const SubReport_Header *>(main->SubReports.Head);
  // The services are present but switched off in the main report; the preview further down expects
  // the same ones with Flags 1.
  EXPECT_EQ(service->Flags, 0u);
  EXPECT_EQ(service->DiscreteOutlineFlags, 256u);
  EXPECT_EQ(reinterpret_cast<const SubReport_ServiceReport *>(service)->MaxCircleRadius, 15000000);
  const SubReport_Header *body = Find(main, 506, -2);
  EXPECT_EQ(body->DiscreteOutlineFlags, 1794u);
  EXPECT_EQ(body->SpacedOutlineFlags, 66u);
  EXPECT_EQ(body->SpacedOutlineNominalDistance, 1500);
  EXPECT_EQ(body->DiscreteOutlineAttributes.Attribute[1].Colour, GetRGBColour(19));
  EXPECT_EQ(SubReportEnvelopeDetails(body)->EnvelopeOffset2, 600000);
  EXPECT_EQ(SubReportEnvelopeDetails(body)->EnvelopeHatchAngle, 45000);
  EXPECT_EQ(SubReportEnvelopeDetails(body)->LociAttributes.Attribute[1].Colour, GetRGBColour(25));
  const SubReport_Header *chassis = Find(main, 508);
  // The sign is the point: the body envelope above is hatched at 45000, and this offset hatch
  // slants the other way.
  EXPECT_EQ(SubReportEnvelopeDetails(chassis)->EnvelopeOffset1HatchAngle, -45000);
  EXPECT_EQ(SubReportEnvelopeDetails(chassis)->EnvelopeOffset1Attributes.Attribute[0].Colour, GetRGBColour(10));
  EXPECT_EQ(SubReportEnvelopeDetails(Find(main, 506, -6))->EnvelopeAttributes.Attribute[1].Colour, GetRGBColour(6));
  auto *sight = reinterpret_cast<const SubReport_SightLines *>(Find(main, 516));
  EXPECT_EQ(sight->StopRate, 1875000);
  EXPECT_EQ(sight->Head.SpacedOutlineNominalDistance, 2500000);
  auto *profile = reinterpret_cast<const SubReport_Profile *>(Find(main, 511));
  EXPECT_EQ(profile->BasePoint.y, -5.0);
  EXPECT_EQ(profile->DisplayFlags, 9);
  auto *graph = reinterpret_cast<const SubReport_SteeringGraph *>(Find(main, 513));
  EXPECT_EQ(graph->GraphDataFlags, 2047999u);
  EXPECT_EQ(graph->ScaleX, 0.5);
  EXPECT_EQ(graph->GridAttribs.Colour, GetRGBColour(26));
  EXPECT_EQ(graph->LinkedSteeringAttribs.Colour, GetRGBColour(5));

  // The preview: the same services enabled, the origin added, its own order and differences.
  const MainReport *preview = &block()->PreviewReport;
  EXPECT_EQ(std::u16string(sCharPtr(preview->Title)), u"(Unnamed)");
  std::vector<Item> previewItems = ServiceItems();
  for (Item i : std::vector<Item>{{506, -2}, {506, -11}, {506, -4}, {508, 0},   {509, 0},   {512, 0},  {511, 0},
                                  {513, 0},  {515, 0},   {506, -5}, {506, -7},  {506, -6},  {506, -21}, {506, -22},
                                  {506, -23}, {507, -8}, {507, -9}, {507, -12}, {516, 0},   {510, 0}})
    previewItems.push_back(i);
  EXPECT_EQ(Items(preview), previewItems);
  for (auto *s = static_cast<const SubReport_Header *>(preview->SubReports.Head); s; s = NextRecord(s)) {
    // Of all the preview's sub-reports, only the shape groups -21, -22 and -23 are off. A type of
    // -12 is greater than -21 and so expects 1, as do the types that are 0.
    EXPECT_EQ(s->Flags, s->ShapeGroupTypeID <= -21 ? 0u : 1u);
    EXPECT_EQ(s->SpacedOutlineFlags, 0u);
  }
  EXPECT_EQ(Find(preview, 506, -4)->DiscreteOutlineFlags, 1794u);
  EXPECT_EQ(Find(preview, 510)->DiscreteOutlineFlags, 768u);
  EXPECT_EQ(Find(preview, 512)->SpacedOutlineAttributes.ReportFlags, 1u);
  auto *previewGraph = reinterpret_cast<const SubReport_SteeringGraph *>(Find(preview, 513));
  EXPECT_EQ(previewGraph->ScaleX, 0.1);
  // In hexadecimal this is 0x33FFF against 0x1F3FFF in the main report: the preview's graph lacks
  // bits 18 to 20, and 2047999 - 1835008 = 212991.
  EXPECT_EQ(previewGraph->GraphDataFlags, 212991u);
  EXPECT_EQ(previewGraph->SecondarySteeringAttribs.Colour, 0);
  EXPECT_EQ(reinterpret_cast<const SubReport_Profile *>(Find(preview, 511))->DisplayFlags, 0);

  // The pointer array has its own fixed order, different from the list's. It covers 19 of the 20
  // preview items that are not services; kind 516 has no entry.
  const Item pointed[19] = {{506, -2},  {506, -11}, {508, 0},   {509, 0},   {506, -5},  {506, -6}, {506, -7},
                            {507, -8},  {507, -9},  {507, -12}, {506, -21}, {506, -22}, {506, -23}, {510, 0},
                            {511, 0},   {512, 0},   {506, -4},  {513, 0},   {515, 0}};
  for (int32_t i = 0; i < 19; ++i) {
    const SubReport_Header *p = block()->PreviewSubReports[i];
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(Item(SubReportKind(p), p->ShapeGroupTypeID), pointed[i]) << "block offset " << 70104 + 8 * i;
    // Kind and type alone would also match a record of the main report or of the
    // missing-sub-report source. The owner proves that the pointer leads into the preview.
    EXPECT_EQ(RecordHeader(p)->Owner, preview);
  }

  // The missing-sub-report source: a copy of each default sub-report, in list order.
  const MainReport *source = &block()->MissingSubReportSource;
  EXPECT_EQ(Items(source), expected);
  // Equal items could also come from two reports sharing one list; different heads show that the
  // source has records of its own.
  EXPECT_NE(source->SubReports.Head, main->SubReports.Head);
  EXPECT_EQ(Find(source, 506, -2)->DiscreteOutlineFlags, 1794u);

  // Appending to the existing lists instead of replacing them would give 92, 94 and 92. The
  // preview has one more than the others because of kind 512.
  ASSERT_EQ(SetDefaultSettings(1), 1);
  EXPECT_EQ(CountLListElements(&main->SubReports), 46) << "a second run replaces the reports";
  EXPECT_EQ(CountLListElements(&preview->SubReports), 47);
  EXPECT_EQ(CountLListElements(&source->SubReports), 46);
}

TEST_F(DefaultsTest, NewDrawingSettingsCopyTheTemplatesReportsAndGraphics) {
  ASSERT_EQ(SetDefaultSettings(1), 1);
  DrawingSettings *t = Template();
  // Puts a report in the template's list beside its default report, so that the copy of both can
  // be checked on the new drawing.
  MainReport *mine = AddMainReport(0, t, nullptr, &t->MainReports.Head, &t->MainReports.Tail, nullptr);
  ASSERT_NE(mine, nullptr);
  CopyTosChar(SCHAR_TAG, &mine->Title, u"Mine");

  // The key is just a distinct non-null address; the test places no object there.
  DrawingSettings *d = AllocateDrawingSettings(reinterpret_cast<void *>(0x1000), 0);
  ASSERT_NE(d, nullptr);
  const MainReport &def = d->DefaultMainReportSettings;
  EXPECT_EQ(std::u16string(sCharPtr(def.Title)), u"(Unnamed)");
  EXPECT_EQ(CountLListElements(&def.SubReports), 46);
  EXPECT_NE(def.SubReports.Head, t->DefaultMainReportSettings.SubReports.Head);
  // The owner must be the report inside the new record. A plain copy of the header would leave it
  // pointing at the template's.
  EXPECT_EQ(RecordHeader(def.SubReports.Head)->Owner, &def);
  const ReportAttribDetails &tow = d->DefaultPathGraphicSettings.TowLineAttributes;
  EXPECT_EQ(tow.ReportFlags, 769u);
  ASSERT_NE(tow.Attribute[0].LineType, nullptr);
  EXPECT_EQ(tow.Attribute[0].LineType->StandardNumber, 2);
  EXPECT_EQ(RecordHeader(tow.Attribute[0].LineType)->OwnerList, &d->LineTypes) << "matched into its own line types";
  EXPECT_EQ(tow.Attribute[0].Owner, &d->DefaultPathGraphicSettings);
  // Exactly one record must be there before the head is read through on the following lines.
  ASSERT_EQ(CountLListElements(&d->MainReports), 1);
  const auto *copy = static_cast<const MainReport *>(d->MainReports.Head);
  EXPECT_EQ(std::u16string(sCharPtr(copy->Title)), u"Mine");
  EXPECT_EQ(copy->ReportNumber, 1);
  EXPECT_EQ(CountLListElements(&copy->SubReports), 46);
  EXPECT_EQ(ReleaseDrawingSettings(&d), 1);  // the leak checker sees what the release forgets
}

}  // namespace
