// The model-exchange imports end to end: the engine and the delivered console-host module loaded by the
// host stand-in playing the civil edition's console core, a civil drawing with four road alignments and
// a ground surface (examples/kmx/crossroads.civil), and a junction standard open under the design
// program's standard identity. The roundabout goes in through the module's exports as the caller
// stand-in reads it (examples/kmx/roundabout.kmx); the parking row, which no export reaches, through this
// test's own copy of the import working on the engine's block.
#include "HOST/KMX/KMX_Import.h"
#include "clay/CLAY_SETTINGS.h"
#include "inc/GlobalVariables.h"
#include "inc/KPN_InterOp.h"
#include "inc/LIB_JTN.h"
#include "inc/ParkingRecords.h"
#include "inc/StructIDs.h"
#include "platform/geodrin/GdModel.h"
#include "platform/host/KmxFixture.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace {

typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);
constexpr const char16_t *kStandardGuid = u"{5C0F1E2A-7B3D-4E8F-9A61-2D4C8B7E0F13}";

std::u16string Example(const char *name) { return Utf8ToUtf16(std::string(OSTR_SOURCE_DIR) + "/examples/kmx/" + name); }
std::u16string TextOf(const sChar *text) { return text ? reinterpret_cast<const char16_t *>(text + 1) : u""; }

class ModelExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    vdSetHostExecutableName(u"/opt/Vendrak/vdcoreconsole.exe");
    vdSetCivilEdition(true);
    vdSetCommandLineEcho(false);
    vdClearCommandLineRecord();
    PlatformClearMessageBoxes();
    gdRegisterClasses();
    VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
    ASSERT_NE(engine, nullptr);
    auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer"));
    ASSERT_EQ(handshake(64, 1802, -70792, &block_), 1);
    module_ = vdrxLoadModule(u"ostc220_VCX.vcx");
    ASSERT_NE(module_, nullptr);
    handle_ = reinterpret_cast<KpnInterOpHandleRoundaboutFn>(GetProcAddress(module_->handle, "kpnInterOp_handleRoundabout"));
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(vdDocNew(), Vd_eOk);
    std::u16string error;
    ASSERT_EQ(gdLoadDataFile(vdDocDatabase(), Example("crossroads.civil").c_str(), &error), Vd_eOk) << Utf16ToUtf8(error);
    settings_ = reinterpret_cast<DrawingSettings *(*)()>(GVSlot(block_, 3560))();
    ASSERT_NE(settings_, nullptr);
    MakeJunctionStandard(kStandardGuid);
    ASSERT_TRUE(ReadKmxRoundaboutFixture(Example("roundabout.kmx"), &data_, &error)) << Utf16ToUtf8(error);
    vdClearCommandLineRecord();
  }
  void TearDown() override {
    gGlobals = nullptr;
    if (vdDocDatabase()) vdDocClose();
    vdrxUnloadModules();
    gdUnregisterClasses();
    vdSetCivilEdition(false);
    vdSetHostExecutableName(u"vendrak.exe");
    vdSetCommandLineEcho(true);
    PlatformSetModuleSearchFolder("");
  }
  // The installation's standards file played: an open file holding a default roundabout standard whose
  // circulatory lanes are laneWidth wide (micrometres; 0 gives them none) and whose kerb radii are those of a
  // compact roundabout (entry 20 m, exit 30 m, between arms 15 m), as vdcoreconsole's JUNCTIONSTANDARD
  // gives them; compact false keeps the default standard's radii.
  JunctionStandard *MakeJunctionStandard(const char16_t *guid, int32_t laneWidth = 5000000, bool compact = true) {
    auto newFile = reinterpret_cast<void *(*)(void *, const char16_t *)>(GVSlot(block_, 11240));
    auto newGroup = reinterpret_cast<void *(*)(void *, void *, const char16_t *)>(GVSlot(block_, 11248));
    auto newStandard = reinterpret_cast<JunctionStandard *(*)(void *, int32_t, void *, void *, const void *)>(
        GVSlot(block_, 11256));
    auto copyText = reinterpret_cast<int32_t (*)(const char *, int32_t, sChar **, const char16_t *)>(GVSlot(block_, 6312));
    void *file = newFile(nullptr, u"Test Standards");
    void *group = newGroup(file, nullptr, u"Roundabouts");
    JunctionStandard *standard = newStandard(file, STRUCTID_JunctionStandard_Roundabout, group, nullptr, nullptr);
    EXPECT_NE(standard, nullptr);
    if (!standard) return nullptr;
    EXPECT_EQ(copyText(__FILE__, __LINE__, &standard->Head.GUID, guid), 1);
    if (laneWidth) standard->Roundabout.Island.CirculatoryLaneWidth[0] = {DSV_Default, 0, 0, laneWidth};
    if (compact) {
      RoundaboutArmDesign &arm = standard->Roundabout.Arm;
      arm.EntryLineRadius = {DSV_Default, 0, 0, 20000000};
      arm.ExitLineRadius = {DSV_Default, 0, 0, 30000000};
      arm.EntryIslandRadius = {DSV_Default, 0, 0, 30000000};
      arm.ExitIslandRadius = {DSV_Default, 0, 0, 40000000};
      arm.EntryExitRadius = {DSV_Default, 0, 0, 15000000};
    }
    return standard;
  }
  std::vector<MelbrinCadEntity *> Live(int16_t structId) {
    std::vector<MelbrinCadEntity *> found;
    auto erased = reinterpret_cast<int32_t (*)(void *, int32_t)>(GVSlot(block_, 3944));
    for (void *e = settings_->EntityList.Head; e; e = static_cast<StructHeader *>(e)->Next) {
      auto *entity = static_cast<MelbrinCadEntity *>(e);
      if (entity->Header.StructID == structId && erased(entity, 0) != 1) found.push_back(entity);
    }
    return found;
  }
  JunctionRoundabout *OnlyRoundabout() {
    const std::vector<MelbrinCadEntity *> all = Live(STRUCTID_JunctionRoundabout);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : static_cast<JunctionRoundabout *>(all.front());
  }
  static JunctionArm *Arm(Junction *junction, const std::u16string &guid) {
    for (void *a = junction->JunctionArms.Head; a; a = static_cast<StructHeader *>(a)->Next)
      if (TextOf(static_cast<JunctionArm *>(a)->GUID) == guid) return static_cast<JunctionArm *>(a);
    return nullptr;
  }
  static int32_t ArmCount(Junction *junction) {
    int32_t n = 0;
    for (void *a = junction->JunctionArms.Head; a; a = static_cast<StructHeader *>(a)->Next) ++n;
    return n;
  }
  bool Import(KPNRoundaboutData data) { return handle_(vdDocDatabase(), &data); }

  GlobalVariables *block_ = nullptr;
  VdRxModule *module_ = nullptr;
  KpnInterOpHandleRoundaboutFn handle_ = nullptr;
  DrawingSettings *settings_ = nullptr;
  KPNRoundaboutData data_;
};

TEST_F(ModelExchangeTest, FirstImportMakesTheRoundaboutOnTheAlignmentsAndKeepsTheSettings) {
  ScalingUnitDetails *const lengthUnit = settings_->DrawingUnits, *const speedUnit = settings_->ReportingSpeedUnits;
  const double lengthFactor = settings_->DrawingUnitsPerMasterUnit;
  const int32_t drivingSide = settings_->DrivingConvention;
  KPNRoundaboutData data = data_;
  std::reverse(data.arms.begin(), data.arms.end());  // descending keys: the call sorts them
  ASSERT_TRUE(handle_(vdDocDatabase(), &data)) << Utf16ToUtf8(vdCommandLineRecord());
  std::u16string order;
  for (const auto &arm : data.arms) order += arm.Identity + u" ";
  EXPECT_EQ(order, u"KMX-ARM-N KMX-ARM-E KMX-ARM-S KMX-ARM-W ");

  JunctionRoundabout *r = OnlyRoundabout();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->HostData.ID, 2) << "the numbering walk meets the new junction itself";
  EXPECT_EQ(TextOf(r->HostData.ExtraText), u"KMX-RBT-0001");
  EXPECT_EQ(TextOf(r->HostData.Title), u"Crossroads Roundabout");
  EXPECT_EQ(r->Location.x, 200.0);
  EXPECT_EQ(r->Location.y, 200.0);
  EXPECT_EQ(r->CirculatoryLanes, 2) << "0 lanes: the standard's one, raised to the widest entry (North's two)";
  EXPECT_EQ(r->CentreIslandDiameter, 20.0);
  EXPECT_EQ(r->ApronWidth, 2.0);
  EXPECT_EQ(r->CurbOffset, 0.5);
  EXPECT_EQ(r->SurfaceConstruction.ElevationAtCenter, 52.0);
  EXPECT_NEAR(std::remainder(r->SurfaceConstruction.CrossfallDirection, 2 * std::numbers::pi), 0.0, 1e-12) << "bearing 90: east";
  EXPECT_EQ(r->SurfaceConstruction.Crossfall, 0.025);
  EXPECT_EQ(r->SurfaceConstruction.Flags & 15u, 15u);
  EXPECT_EQ(r->CrownLines.Flags & 3u, 3u);
  EXPECT_TRUE(r->HostData.EGSurfaceCADObjectID.Valid);
  ASSERT_NE(r->Standard, nullptr);
  EXPECT_EQ(TextOf(r->Standard->Head.GUID), kStandardGuid);

  ASSERT_EQ(ArmCount(r), 4);
  struct Expect {
    const char16_t *guid;
    int32_t index;
    bool profile;
    int32_t entryLanes;
    const char16_t *name;  // numbered in the order the arms are made
  };
  // Records are taken from the last to the first, so West is made first.
  for (const Expect &e : {Expect{u"KMX-ARM-W", 1, false, 1, u"Arm 1 - West Road"},
                          Expect{u"KMX-ARM-S", 2, false, 1, u"Arm 2 - South Road"},
                          Expect{u"KMX-ARM-E", 3, false, 1, u"Arm 3 - East Road"},
                          Expect{u"KMX-ARM-N", 4, true, 2, u"Arm 4 - North Road"}}) {
    JunctionArm *arm = Arm(r, e.guid);
    ASSERT_NE(arm, nullptr) << Utf16ToUtf8(e.guid);
    EXPECT_EQ(arm->ArmIndex, e.index) << Utf16ToUtf8(e.guid);
    EXPECT_EQ(arm->ProfileCADObjectID.Valid != 0, e.profile) << Utf16ToUtf8(e.guid);
    EXPECT_EQ(arm->Elevations.Flags & 1u, e.profile ? 0u : 1u) << Utf16ToUtf8(e.guid);
    EXPECT_EQ(arm->EntryLanes, e.entryLanes);
    EXPECT_EQ(TextOf(arm->Name), e.name);
    EXPECT_EQ(arm->RoadApproachLaneWidth, 3.65);
    EXPECT_EQ(arm->Elevations.VerticalTransitionRadius, 1000.0);
  }
  EXPECT_EQ(r->BaseArmIndex, 1);
  EXPECT_EQ(settings_->DrawingUnits, lengthUnit);
  EXPECT_EQ(settings_->ReportingSpeedUnits, speedUnit);
  EXPECT_EQ(settings_->DrawingUnitsPerMasterUnit, lengthFactor);
  EXPECT_EQ(settings_->DrivingConvention, drivingSide);
}

// A record's crossfall below zero falls the other way: the same fall towards the opposite bearing.
TEST_F(ModelExchangeTest, ANegativeCrossfallFallsTheOtherWay) {
  KPNRoundaboutData data = data_;
  data.details.Crossfall = -0.04;
  ASSERT_TRUE(Import(data)) << Utf16ToUtf8(vdCommandLineRecord());
  JunctionRoundabout *r = OnlyRoundabout();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->SurfaceConstruction.Crossfall, 0.04);
  // The record's bearing 90 (east, 0 rad) turned half round: west.
  EXPECT_NEAR(std::fabs(std::remainder(r->SurfaceConstruction.CrossfallDirection, 2 * std::numbers::pi)),
              std::numbers::pi, 1e-12);
}

TEST_F(ModelExchangeTest, ASecondImportUpdatesTheSameJunctionArmByArm) {
  ASSERT_TRUE(Import(data_));
  JunctionRoundabout *first = OnlyRoundabout();
  ASSERT_NE(first, nullptr);

  KPNRoundaboutData second = data_;
  second.details.Name = u"Renamed";
  second.arms[1].Identity = u"KMX-ARM-E2";  // East's record now describes a new arm
  second.arms[0].EntryLanes = 1;
  ASSERT_TRUE(Import(second));
  JunctionRoundabout *r = OnlyRoundabout();
  ASSERT_EQ(r, first) << "the same junction";
  EXPECT_EQ(TextOf(r->HostData.Title), u"Renamed");
  EXPECT_EQ(Arm(r, u"KMX-ARM-E"), nullptr) << "an arm no record describes goes";
  ASSERT_NE(Arm(r, u"KMX-ARM-E2"), nullptr);
  EXPECT_EQ(Arm(r, u"KMX-ARM-E2")->ArmIndex, 5) << "the highest kept index + 1";
  EXPECT_EQ(Arm(r, u"KMX-ARM-N")->EntryLanes, 1);
  EXPECT_EQ(ArmCount(r), 4);

  // An alignment name that finds nothing deletes the junction of the earlier import.
  KPNRoundaboutData lost = data_;
  lost.arms[2].AlignmentName = u"No Such Road";
  EXPECT_FALSE(Import(lost));
  EXPECT_TRUE(Live(STRUCTID_JunctionRoundabout).empty());
}

TEST_F(ModelExchangeTest, AnUnknownStandardMakesNothing) {
  KPNRoundaboutData data = data_;
  data.details.StandardIdentity = u"{00000000-0000-0000-0000-000000000000}";
  EXPECT_FALSE(Import(data));
  EXPECT_TRUE(Live(STRUCTID_JunctionRoundabout).empty());
}

// The circulatory lanes take their width from the standard, whose width puts the inscribed circle round the
// island, apron and lane, where the four entries meet it; a standard that gives the lanes no width makes no
// roundabout (its carriageway would have none, and no entry could reach it).
TEST_F(ModelExchangeTest, TheCirculatoryLanesTakeTheStandardsWidthAndAStandardWithoutOneMakesNothing) {
  struct Case {
    const char16_t *guid;
    int32_t laneWidth;  // micrometres
  };
  int32_t made = 0;
  for (const Case &c : {Case{u"{6A1D3C5E-0F2B-4C7D-8E9A-1B3C5D7E9F01}", 7300000},
                        Case{u"{6A1D3C5E-0F2B-4C7D-8E9A-1B3C5D7E9F02}", 0}}) {
    MakeJunctionStandard(c.guid, c.laneWidth);
    KPNRoundaboutData data = data_;
    data.details.StandardIdentity = c.guid;
    data.details.Identity = c.guid;
    vdClearCommandLineRecord();
    EXPECT_EQ(Import(data), c.laneWidth > 0) << Utf16ToUtf8(c.guid);
    const std::vector<MelbrinCadEntity *> all = Live(STRUCTID_JunctionRoundabout);
    if (c.laneWidth == 0) {
      EXPECT_EQ(all.size(), size_t(made)) << "nothing made";
      EXPECT_NE(vdCommandLineRecord().find(u"gives the circulatory lanes no width"), std::u16string::npos)
          << Utf16ToUtf8(vdCommandLineRecord());
      continue;
    }
    ASSERT_EQ(all.size(), size_t(++made));
    auto *r = static_cast<JunctionRoundabout *>(all.back());
    const double width = c.laneWidth / 1e6;
    EXPECT_EQ(r->CirculatoryLaneWidths[0], width);
    // Island diameter 20 m, apron 2 m, no inside offset: the inscribed circle 10 + 2 + two lanes (as many
    // as the North entry has, the second as wide as the first), as the calculation's inner bound (1.5 x the
    // radius out to the kerb) tells.
    EXPECT_NEAR(r->InnerRadius / 1.5 - r->CurbOffset, 10.0 + 2.0 + 2 * width, 1e-9);
    int32_t refused = 0;
    for (auto *w = static_cast<WarningSymbol *>(r->HostData.WarningSymbols.Head); w;
         w = static_cast<WarningSymbol *>(w->Header.Next))
      refused += w->TestID == 11954;
    EXPECT_EQ(refused, 0) << "every entry meets the inscribed circle";
  }
  // A junction of an earlier import keeps the widths it has when its standard no longer gives one.
  JunctionRoundabout *first = OnlyRoundabout();
  ASSERT_NE(first, nullptr);
  first->Standard->Roundabout.Island.CirculatoryLaneWidth[0] = DesignStandardsValue{};
  KPNRoundaboutData again = data_;
  again.details.StandardIdentity = again.details.Identity = u"{6A1D3C5E-0F2B-4C7D-8E9A-1B3C5D7E9F01}";
  EXPECT_TRUE(Import(again));
  EXPECT_EQ(first->CirculatoryLaneWidths[0], 7.3);
}

TEST_F(ModelExchangeTest, RecordsAgainstTheOrderOfTravelSwitchTheDrivingConvention) {
  // Three arms in one order round the junction and in the other: exactly one of the two junctions has
  // its driving convention switched.
  KPNRoundaboutData one = data_, other = data_;
  one.arms.resize(3);  // North, East, South
  other.arms = {data_.arms[0], data_.arms[2], data_.arms[1]};
  other.arms[1].SortKey = 20;
  other.arms[2].SortKey = 30;
  other.details.Identity = u"KMX-RBT-0002";
  ASSERT_TRUE(Import(one));
  ASSERT_TRUE(Import(other));
  const std::vector<MelbrinCadEntity *> all = Live(STRUCTID_JunctionRoundabout);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0]->HostData.DrivingConvention, all[1]->HostData.DrivingConvention);
}

TEST_F(ModelExchangeTest, ParkingRowIsCreatedUpdatedAndDeletedByItsIdentity) {
  gGlobals = block_;  // this test's copy of the import works on the engine's block
  auto newStandard = reinterpret_cast<ParkingLayoutStandard *(*)(void *, void *, void *, void *)>(GVSlot(block_, 10192));
  ParkingLayoutStandard *standard = newStandard(settings_->ParkingStandardPool, nullptr, settings_, nullptr);
  ASSERT_NE(standard, nullptr);
  ASSERT_NE(standard->DefaultBayType, nullptr);
  const std::u16string guid = TextOf(standard->GUID);
  auto *knownType = static_cast<ParkingLayoutStandardBayType *>(standard->BayTypes.Tail);

  KMXParkingRowDetails details;
  details.Identity = u"KMX-ROW-1";
  details.Name = u"Row A";
  details.StandardIdentity = guid;
  details.BayType = 987654;  // not in the standard
  const KMXParkingRowVertexDetails path[3] = {{0, 0, 0}, {30, 0, 0}, {60, 0, 0.2}};
  const KMXParkingRowBayOverrides ranges[2] = {{1, 2, 3, 0, knownType->ID, 2.5}, {2, 1, 1, -1, 987654, 0.0}};
  ASSERT_TRUE(HandleKMXparkingRowImport(settings_, &details, path, 3, ranges, 2)) << Utf16ToUtf8(vdCommandLineRecord());
  std::vector<MelbrinCadEntity *> rows = Live(STRUCTID_ParkingRowDetails);
  ASSERT_EQ(rows.size(), 1u);
  auto *row = reinterpret_cast<ParkingRowDetails *>(rows[0]);
  EXPECT_NE(vdCommandLineRecord().find(u"parking row created"), std::u16string::npos) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_NE(vdCommandLineRecord().find(u"Standard name: "), std::u16string::npos);
  EXPECT_NE(vdCommandLineRecord().find(u"Parking Row updated"), std::u16string::npos);
  EXPECT_EQ(TextOf(row->HostData.Title), u"Row A");
  for (const ParkingRowSideDetails &side : row->Sides) {
    EXPECT_EQ(side.BayTypeID, 987654);
    EXPECT_EQ(side.BayType, standard->DefaultBayType) << "an unknown bay type gives the default";
  }
  auto *range = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->Width, 2500000);
  EXPECT_EQ(range->BayType, knownType);
  auto *second = static_cast<ParkingSpecialBayDetails *>(range->Header.Next);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Width, 0) << "0 keeps the bay type's width";
  EXPECT_EQ(second->Side, -1);

  // A second import leaves only its own vertices and ranges.
  const KMXParkingRowVertexDetails shorter[2] = {{0, 10, 0}, {40, 10, 0}};
  ASSERT_TRUE(HandleKMXparkingRowImport(settings_, &details, shorter, 2, ranges, 1));
  ASSERT_EQ(Live(STRUCTID_ParkingRowDetails).size(), 1u);
  int32_t vertices = 0, specials = 0;
  for (void *v = row->Vertices.Head; v; v = static_cast<StructHeader *>(v)->Next) ++vertices;
  for (void *s = row->SpecialBays.Head; s; s = static_cast<StructHeader *>(s)->Next) ++specials;
  EXPECT_EQ(vertices, 2);
  EXPECT_EQ(specials, 1);
  EXPECT_EQ(static_cast<ParkingVertexDetails *>(row->Vertices.Head)->Point.y, 10.0);

  // Refusals and the deletion by one vertex.
  vdClearCommandLineRecord();
  KMXParkingRowDetails fresh = details;
  fresh.Identity = u"KMX-ROW-2";
  EXPECT_FALSE(HandleKMXparkingRowImport(settings_, &fresh, shorter, 1, nullptr, 0));
  fresh.StandardIdentity = u"{no such standard}";
  EXPECT_FALSE(HandleKMXparkingRowImport(settings_, &fresh, shorter, 2, nullptr, -4));
  EXPECT_TRUE(HandleKMXparkingRowImport(settings_, &details, shorter, 1, nullptr, 0));
  EXPECT_EQ(vdCommandLineRecord(), u"\nERROR parking row skiped as too ver vertexes\n"
                                   u"\nERROR parking standard was not found\n"
                                   u"\nParking Row deleted due to no vertexes\n");
  EXPECT_TRUE(Live(STRUCTID_ParkingRowDetails).empty());
}

// The example record builds the roundabout it describes: island 20 m, apron 2 m, no circulatory lanes given
// (one lane, 5 m wide from the standard), kerb offset 0.5 m. The kerbs give an inscribed diameter of
// 2 x (10 + 2 + 5 + 0.5) = 35 m, the crown circle lies inside the carriageway (2/3 of it out from the
// apron's edge, as the standard places none), and no entry yield line stops short of its kerb. A standard
// whose kerb radii (60 m) cannot turn the entries into so small a circle makes the import fail, said, with
// the junction kept for the user to mend; a standard that gives a lane count supplies the lanes the record
// leaves out.
TEST_F(ModelExchangeTest, TheExampleRecordBuildsTheRoundaboutItDescribes) {
  const auto shortEntries = [](const Junction *junction) {
    int32_t n = 0;
    for (auto *w = static_cast<WarningSymbol *>(junction->HostData.WarningSymbols.Head); w;
         w = static_cast<WarningSymbol *>(w->Header.Next))
      n += w->TestID == 371;
    return n;
  };
  ASSERT_TRUE(Import(data_)) << Utf16ToUtf8(vdCommandLineRecord());
  JunctionRoundabout *r = OnlyRoundabout();
  ASSERT_NE(r, nullptr);
  // Two 5 m circulatory lanes: the standard gives one, and the North entry has two.
  const double island = 10.0, apron = 2.0, lane = 2 * 5.0, kerb = 0.5;
  EXPECT_EQ(r->CirculatoryLanes, 2);
  ASSERT_EQ(ArmCount(r), 4);
  // The inscribed circle as the kerbs give it: the nearest approach of each arm's entry and exit kerb lines
  // to the centre (200, 200), measured on their straight pieces here.
  const auto nearest = [](const sPLine &line) {
    double best = HUGE_VAL;
    for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
      const sPoint a = v->Point, b = v->Next ? v->Next->Point : v->Point;
      const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
      const double t = l2 > 0.0 ? std::clamp(((200.0 - a.x) * dx + (200.0 - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
      best = std::min(best, std::hypot(a.x + t * dx - 200.0, a.y + t * dy - 200.0));
    }
    return best;
  };
  for (void *a = r->JunctionArms.Head; a; a = static_cast<StructHeader *>(a)->Next) {
    auto *arm = static_cast<JunctionArm *>(a);
    for (const sPLine *kerbLine : {&arm->CalculatedEntry.OuterCurbLine, &arm->CalculatedExit.OuterCurbLine})
      EXPECT_NEAR(2.0 * nearest(*kerbLine), 2.0 * (island + apron + lane + kerb), 0.05) << Utf16ToUtf8(TextOf(arm->GUID));
  }
  const auto &crown = r->CrownLines.Primary.Grip;
  ASSERT_TRUE(crown.Active);
  EXPECT_NEAR(std::hypot(crown.Point.x - 200.0, crown.Point.y - 200.0), island + apron + lane * 2.0 / 3.0, 1e-9)
      << "the crown circle inside the carriageway, between the apron (12 m) and the kerb line (22 m)";
  EXPECT_EQ(shortEntries(r), 0);
  // The North entry's two lanes each meet a circulatory lane (the check's "Entry Lane Tangential Point").
  for (auto *w = static_cast<WarningSymbol *>(r->HostData.WarningSymbols.Head); w;
       w = static_cast<WarningSymbol *>(w->Header.Next))
    EXPECT_NE(w->TestID, 23) << "an entry lane without a circulatory lane to meet";
  EXPECT_EQ(vdCommandLineRecord().find(u"ERROR"), std::u16string::npos) << Utf16ToUtf8(vdCommandLineRecord());
  // The record's blend points, 80 m out along each road, lie beyond four times the kerb circle's radius
  // (the nearest the junction lets an arm blend): each arm blends where the record says, and nothing is moved.
  EXPECT_EQ(vdCommandLineRecord().find(u"blend point has been moved"), std::u16string::npos)
      << Utf16ToUtf8(vdCommandLineRecord());
  for (const auto &[guid, x, y] : {std::tuple{u"KMX-ARM-N", 200.0, 280.0}, std::tuple{u"KMX-ARM-E", 280.0, 200.0},
                                   std::tuple{u"KMX-ARM-S", 200.0, 120.0}, std::tuple{u"KMX-ARM-W", 120.0, 200.0}}) {
    JunctionArm *arm = Arm(r, guid);
    ASSERT_NE(arm, nullptr) << Utf16ToUtf8(guid);
    EXPECT_NEAR(arm->BlendPoint.x, x, 1e-6) << Utf16ToUtf8(guid);
    EXPECT_NEAR(arm->BlendPoint.y, y, 1e-6) << Utf16ToUtf8(guid);
  }

}

// An island too small for the standard's kerb radii (none, or half a metre): the entries do not reach the
// circle, the import answers false, and the roundabout stays in the drawing for the user to mend, which the
// refusal says.
TEST_F(ModelExchangeTest, ARoundaboutNotFormedIsSaidToBeLeftInTheDrawing) {
  const std::pair<double, const char16_t *> islands[] = {{0.0, u"CentreIslandDiameter 0;"},
                                                         {0.5, u"CentreIslandDiameter 0.5;"}};
  size_t kept = 0;
  for (const auto &[island, field] : islands) {
    KPNRoundaboutData data = data_;
    data.details.CentreIslandDiameter = island;
    data.details.Identity = u"RBT-SMALL-" + Utf8ToUtf16(std::to_string(island));
    vdClearCommandLineRecord();
    EXPECT_FALSE(Import(data)) << island;
    EXPECT_EQ(Live(STRUCTID_JunctionRoundabout).size(), ++kept) << island << ": kept for the user to mend";
    const std::u16string said = vdCommandLineRecord();
    const size_t at = said.find(u"ERROR roundabout \"Crossroads Roundabout\" not formed");
    ASSERT_NE(at, std::u16string::npos) << Utf16ToUtf8(said);
    const std::u16string line = said.substr(at, said.find(u'\n', at) - at);
    EXPECT_NE(line.find(field), std::u16string::npos) << Utf16ToUtf8(line);
    EXPECT_TRUE(line.ends_with(u"; the roundabout is left in the drawing for mending")) << Utf16ToUtf8(line);
    EXPECT_EQ(said.find(u"ERROR", at + 1), std::u16string::npos) << Utf16ToUtf8(said);
  }
}

TEST_F(ModelExchangeTest, KerbRadiiTooLargeForTheCircleFailTheImportAndAStandardsLaneCountFillsTheRecord) {
  const auto shortEntries = [](const Junction *junction) {
    int32_t n = 0;
    for (auto *w = static_cast<WarningSymbol *>(junction->HostData.WarningSymbols.Head); w;
         w = static_cast<WarningSymbol *>(w->Header.Next))
      n += w->TestID == 371;
    return n;
  };
  // The default standard's 60 m kerb radii: the entries stop short of the circle, and the import says so.
  const char16_t *wide = u"{6A1D3C5E-0F2B-4C7D-8E9A-1B3C5D7E9F03}";
  MakeJunctionStandard(wide, 5000000, false);
  KPNRoundaboutData unformed = data_;
  unformed.details.Identity = unformed.details.StandardIdentity = wide;
  vdClearCommandLineRecord();
  EXPECT_FALSE(Import(unformed));
  const std::vector<MelbrinCadEntity *> all = Live(STRUCTID_JunctionRoundabout);
  ASSERT_EQ(all.size(), 1u) << "kept for the user to mend";
  const int32_t unformedEntries = shortEntries(static_cast<Junction *>(all.back()));
  EXPECT_GT(unformedEntries, 0);
  EXPECT_NE(vdCommandLineRecord().find(u"ERROR roundabout \"Crossroads Roundabout\" not formed: the entry kerbs of " +
                                       Utf8ToUtf16(std::to_string(unformedEntries)) +
                                       u" arms do not reach its inscribed circle (the standard's kerb radii are too "
                                       u"large for it)"),
            std::u16string::npos)
      << Utf16ToUtf8(vdCommandLineRecord());

  // A standard with three circulatory lanes: the record's 0 lanes take them (more than the widest entry's two).
  const char16_t *threeLanes = u"{6A1D3C5E-0F2B-4C7D-8E9A-1B3C5D7E9F04}";
  MakeJunctionStandard(threeLanes)->Roundabout.Island.CirculatoryLanes = {DSV_Default, 0, 0, 3};
  KPNRoundaboutData three = data_;
  three.details.Identity = three.details.StandardIdentity = threeLanes;
  Import(three);
  EXPECT_EQ(static_cast<JunctionRoundabout *>(Live(STRUCTID_JunctionRoundabout).back())->CirculatoryLanes, 3);
}

// The inscribed circle the drawing labels (each arm's diameter as the capacity model measures it on the
// kerbs) is the circle the record describes: island as given, the apron given, two 5 m lanes (the
// standard's width, as many as the North entry has), kerb offset 0.5 m. Whole and half metres of apron, none at all, and an update of the same
// roundabout to a larger island (the kerbs of the first import must not be measured for the second); the
// cases run in two tests so that neither holds the machine for long.
struct LabelledCircleCase {
  double island, apron;
  const char16_t *identity;  // a second case of an identity updates the first's roundabout
  int32_t lanes = 0;         // the record's CirculatoryLanes: 0 takes the North entry's two
  double kerb = 0.5;
};

class LabelledCircleTest : public ModelExchangeTest {
 protected:
  void ExpectTheCircleOfTheRecord(std::initializer_list<LabelledCircleCase> cases, sPoint centre = {200.0, 200.0, 0.0}) {
    const auto nearestOnStraightPieces = [](const sPLine &line, const sPoint &c) {
      double best = HUGE_VAL;
      for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
        const sPoint a = v->Point, b = v->Next ? v->Next->Point : v->Point;
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        const double t = l2 > 0.0 ? std::clamp(((c.x - a.x) * dx + (c.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(a.x + t * dx - c.x, a.y + t * dy - c.y));
      }
      return best;
    };
    for (const LabelledCircleCase &c : cases) {
      // 5 m lanes, as many as the record gives, else as many as the North entry has (two).
      const double lane = (c.lanes ? c.lanes : 2) * 5.0, kerb = c.kerb;
      const std::string label = Utf16ToUtf8(c.identity) + " island " + std::to_string(c.island) + " apron " +
                                std::to_string(c.apron) + " lanes " + std::to_string(c.lanes) + " kerb " +
                                std::to_string(c.kerb);
      KPNRoundaboutData data = data_;
      data.details.Identity = c.identity;
      data.details.CentreIslandDiameter = c.island;
      data.details.ApronWidth = c.apron;
      data.details.CirculatoryLanes = c.lanes;
      data.details.KerbOffset = c.kerb;
      vdClearCommandLineRecord();
      ASSERT_TRUE(Import(data)) << label << Utf16ToUtf8(vdCommandLineRecord());
      EXPECT_EQ(vdCommandLineRecord().find(u"ERROR"), std::u16string::npos) << label << Utf16ToUtf8(vdCommandLineRecord());
      JunctionRoundabout *r = nullptr;
      for (MelbrinCadEntity *e : Live(STRUCTID_JunctionRoundabout))
        if (TextOf(e->HostData.ExtraText) == c.identity) r = static_cast<JunctionRoundabout *>(e);
      ASSERT_NE(r, nullptr) << label;
      const double inscribed = c.island / 2.0 + c.apron + lane + kerb;
      ASSERT_EQ(ArmCount(r), 4) << label;
      for (void *a = r->JunctionArms.Head; a; a = static_cast<StructHeader *>(a)->Next) {
        auto *arm = static_cast<JunctionArm *>(a);
        const std::string where = label + " " + Utf16ToUtf8(TextOf(arm->GUID));
        // Measured by the calculation (else the label measures the kerbs below when it is drawn): the label
        // reads the record's half inscribed diameter to the millimetre it shows.
        if (arm->CalculationFlags & (1u << 20)) {
          EXPECT_NEAR(arm->EntryIntersect.InscribedDiameter / 2.0, inscribed, 1e-6) << where;
          EXPECT_NEAR(std::hypot(arm->EntryIntersect.InscribedDiameterPoint.x - centre.x,
                                 arm->EntryIntersect.InscribedDiameterPoint.y - centre.y),
                      inscribed, 1e-6)
              << where << ": where the label's leader ends";
        }
        // The kerbs run along the kerb circle, never into it: their points lie on or outside it (to a tenth
        // of a millimetre), and their chords come inside it by no more than a chord of 0.5 m rises (1.4 mm on
        // a circle of 22.5 m). The arm's kerbs reach it; one of them may end short of it, in the corner where
        // an entry wider than the circulatory carriageway meets the next exit.
        double reach = HUGE_VAL;
        for (const sPLine *k : {&arm->CalculatedEntry.OuterCurbLine, &arm->CalculatedExit.OuterCurbLine}) {
          const double nearest = nearestOnStraightPieces(*k, centre);
          reach = std::min(reach, nearest);
          EXPECT_GE(nearest, inscribed - 0.5 * 0.5 / (8.0 * inscribed)) << where << ": the kerb keeps out of the circle";
          for (const sPLineVertex *v = k->GetFirstVertex(); v; v = v->Next)
            EXPECT_GE(std::hypot(v->Point.x - centre.x, v->Point.y - centre.y), inscribed - 1e-4)
                << where << ": a kerb point inside the circle";
        }
        EXPECT_LE(reach, inscribed + 1e-6) << where << ": the kerbs reach the circle";
      }
      const auto &crown = r->CrownLines.Primary.Grip;
      ASSERT_TRUE(crown.Active) << label;
      const double crownRadius = std::hypot(crown.Point.x - centre.x, crown.Point.y - centre.y);
      EXPECT_GT(crownRadius, c.island / 2.0 + c.apron + 0.1) << label << ": the crown inside the carriageway";
      EXPECT_LT(crownRadius, inscribed - kerb - 0.1) << label;
      for (auto *w = static_cast<WarningSymbol *>(r->HostData.WarningSymbols.Head); w;
           w = static_cast<WarningSymbol *>(w->Header.Next))
        EXPECT_NE(w->TestID, 371) << label << ": an entry yield line short of its kerb";
    }
  }
};

TEST_F(LabelledCircleTest, WithoutAnApronAndWithHalfAMetre) {
  ExpectTheCircleOfTheRecord({{20.0, 0.0, u"RBT-A0"}, {20.0, 0.5, u"RBT-A05"}});
}

// The same crossroads 10,000 km from the origin and mirrored (the roads run the other way round, so the
// import turns the driving side): the civil drawing, its ground and the record moved and mirrored alike.
TEST_F(LabelledCircleTest, TenThousandKilometresOutAndMirrored) {
  const double far = 1.0e7;
  const auto x = [far](double v) { return far - v; };
  const auto y = [far](double v) { return far + v; };
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kmx_far_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  {
    std::ofstream mesh(folder / "ground.mesh");
    mesh.precision(17);
    mesh << "v " << x(0) << " " << y(0) << " 50\nv " << x(400) << " " << y(0) << " 50\nv " << x(400) << " " << y(400)
         << " 54\nv " << x(0) << " " << y(400) << " 54\nf 1 2 3\nf 1 3 4\n";
    std::ofstream civil(folder / "crossroads.civil");
    civil.precision(17);
    civil << "settings 2 185 0\nsurface \"Existing Ground\" ground.mesh\nsite \"Crossroads\"\n";
    for (const auto &[name, x1, y1] : {std::tuple{"North Road", 200.0, 350.0}, std::tuple{"East Road", 350.0, 200.0},
                                       std::tuple{"South Road", 200.0, 50.0}, std::tuple{"West Road", 50.0, 200.0}})
      civil << "alignment \"" << name << "\" \"Crossroads\"\nline " << x(x1) << " " << y(y1) << " " << x(200) << " "
            << y(200) << "\n";
  }
  vdDocClose();
  ASSERT_EQ(vdDocNew(), Vd_eOk);
  std::u16string error;
  ASSERT_EQ(gdLoadDataFile(vdDocDatabase(), Utf8ToUtf16((folder / "crossroads.civil").string()).c_str(), &error), Vd_eOk)
      << Utf16ToUtf8(error);
  settings_ = reinterpret_cast<DrawingSettings *(*)()>(GVSlot(block_, 3560))();
  ASSERT_NE(settings_, nullptr);
  MakeJunctionStandard(kStandardGuid);
  // The record's centre is given less its origin, as the design program may: the junction stands at
  // centre - origin, which is the crossing.
  data_.details.Centre[0] = x(200) + 1000.0;
  data_.details.Centre[1] = y(200) + 1000.0;
  for (auto &arm : data_.arms) {
    arm.BlendPoint[0] = x(arm.BlendPoint[0]);
    arm.BlendPoint[1] = y(arm.BlendPoint[1]);
  }
  ExpectTheCircleOfTheRecord({{20.0, 0.0, u"RBT-FAR-A0"}, {20.0, 2.0, u"RBT-FAR-A2"}}, {x(200), y(200), 0.0});
  std::filesystem::remove_all(folder);
}

TEST_F(LabelledCircleTest, WithWholeMetresOfApronAndAnUpdateToALargerIsland) {
  ExpectTheCircleOfTheRecord({{20.0, 1.0, u"RBT-A1"}, {20.0, 2.0, u"RBT-A2"}, {30.0, 2.0, u"RBT-A2"}});
}

// One circulatory lane under the North entry's two: the entry (7 m) is wider than the carriageway it joins
// (5 m), its kerb curve cannot be fitted and it meets the next exit in a corner just outside the inscribed
// circle. Its kerb, square to an edge that meets the circle at an angle, fell short of the kerb circle
// (19 mm with an island of 18 m, 7 mm with 16 m, apron 3 m and kerb offset 0.25 m, 0.8 mm with 25 m, apron
// 1.5 m and kerb offset 1 m), and the drawing labelled that arm's inscribed circle short by as much.
TEST_F(LabelledCircleTest, OneLaneUnderATwoLaneEntry) {
  ExpectTheCircleOfTheRecord({{18.0, 2.0, u"RBT-1L-18", 1, 0.5},
                              {16.0, 3.0, u"RBT-1L-16", 1, 0.25},
                              {25.0, 1.5, u"RBT-1L-25", 1, 1.0},
                              {40.0, 0.0, u"RBT-1L-40", 1, 0.75}});
}

// Islands whose circle puts the record's blend points (80 m out) nearer than the engine first blends an arm
// (four times the kerb circle's radius): the engine moves its first blend point out, the import sets the
// record's, and the command line says nothing of a pick no one made.
TEST_F(ModelExchangeTest, BlendPointsInsideTheEnginesFirstBlendSayNothingOfAPick) {
  for (const double island : {30.0, 40.0}) {
    KPNRoundaboutData data = data_;
    data.details.CentreIslandDiameter = island;
    data.details.Identity = u"RBT-ISLAND-" + Utf8ToUtf16(std::to_string(int(island)));
    vdClearCommandLineRecord();
    EXPECT_TRUE(Import(data)) << island << Utf16ToUtf8(vdCommandLineRecord());
    EXPECT_EQ(vdCommandLineRecord().find(u"picked"), std::u16string::npos) << island << Utf16ToUtf8(vdCommandLineRecord());
    EXPECT_EQ(vdCommandLineRecord().find(u"ERROR"), std::u16string::npos) << island << Utf16ToUtf8(vdCommandLineRecord());
    JunctionRoundabout *r = static_cast<JunctionRoundabout *>(Live(STRUCTID_JunctionRoundabout).back());
    ASSERT_EQ(ArmCount(r), 4) << island;
    for (const auto &[guid, x, y] : {std::tuple{u"KMX-ARM-N", 200.0, 280.0}, std::tuple{u"KMX-ARM-E", 280.0, 200.0},
                                     std::tuple{u"KMX-ARM-S", 200.0, 120.0}, std::tuple{u"KMX-ARM-W", 120.0, 200.0}}) {
      JunctionArm *arm = Arm(r, guid);
      ASSERT_NE(arm, nullptr) << Utf16ToUtf8(guid);
      EXPECT_NEAR(arm->BlendPoint.x, x, 1e-6) << island << Utf16ToUtf8(guid);
      EXPECT_NEAR(arm->BlendPoint.y, y, 1e-6) << island << Utf16ToUtf8(guid);
    }
  }
}

// Values a roundabout cannot have are refused before anything is made, the field and its value said.
TEST_F(ModelExchangeTest, OutOfRangeRecordValuesAreRefusedNamingTheFieldAndValue) {
  struct Case {
    void (*edit)(KPNRoundaboutData &);
    const char16_t *line;
  };
  // The arms blend 80 m from the centre: the island, apron, kerb offset and lane widths must stay inside.
  const Case cases[] = {
      {[](KPNRoundaboutData &d) { d.details.CentreIslandDiameter = -20.0; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: CentreIslandDiameter -20 is out of range (0 to 160)"},
      {[](KPNRoundaboutData &d) { d.details.CentreIslandDiameter = 1e9; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: CentreIslandDiameter 1e+09 is out of range (0 to 160)"},
      {[](KPNRoundaboutData &d) { d.details.CentreIslandDiameter = 156.0; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: the island (CentreIslandDiameter 156), ApronWidth 2 and "
       u"KerbOffset 0.5 reach past the nearest arm's blend point, 80 from the centre"},
      {[](KPNRoundaboutData &d) { d.details.ApronWidth = -0.5; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: ApronWidth -0.5 is out of range (0 to 80)"},
      {[](KPNRoundaboutData &d) { d.details.KerbOffset = -1.0; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: KerbOffset -1 is out of range (0 to 80)"},
      // The kerb circle holds four circulatory lanes: more, asked for or raised to an entry's lanes, would be
      // built with kerbs off the circle.
      {[](KPNRoundaboutData &d) { d.details.CirculatoryLanes = 17; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: CirculatoryLanes 17 is out of range (0 to 4): a "
       u"roundabout's kerb circle holds at most 4 circulatory lanes"},
      {[](KPNRoundaboutData &d) { d.details.CirculatoryLanes = 5; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: CirculatoryLanes 5 is out of range (0 to 4): a "
       u"roundabout's kerb circle holds at most 4 circulatory lanes"},
      {[](KPNRoundaboutData &d) { d.arms[3].EntryLanes = 9; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: CirculatoryLanes 0 takes the 9 circulatory lanes that "
       u"EntryLanes 9 of arm \"KMX-ARM-W\" asks for, more than the 4 a roundabout's kerb circle holds"},
      {[](KPNRoundaboutData &d) { d.details.CirculatoryLanes = -1; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: CirculatoryLanes -1 is out of range (0 to 4)"},
      {[](KPNRoundaboutData &d) { d.arms.clear(); },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: its record holds no arm: a roundabout needs at least one "
       u"arm record"},
      {[](KPNRoundaboutData &d) { d.details.Crossfall = 2.5; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: Crossfall 2.5 is out of range (-1 to 1)"},
      {[](KPNRoundaboutData &d) { d.arms[2].EntryLanes = -1; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: arm \"KMX-ARM-S\": EntryLanes -1 is out of range (1 to 16)"},
      {[](KPNRoundaboutData &d) { d.arms[0].EntryLanes = 0; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: arm \"KMX-ARM-N\": EntryLanes 0 is out of range (1 to 16)"},
      {[](KPNRoundaboutData &d) { d.arms[1].ExitLanes = 0; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: arm \"KMX-ARM-E\": ExitLanes 0 is out of range (1 to 16)"},
      {[](KPNRoundaboutData &d) { d.arms[0].ApproachLaneWidth = -3.65; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: arm \"KMX-ARM-N\": ApproachLaneWidth -3.65 is out of range "
       u"(above 0, at most 80)"},
      {[](KPNRoundaboutData &d) { d.arms[0].ApproachLaneWidth = 0.0; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: arm \"KMX-ARM-N\": ApproachLaneWidth 0 is out of range "
       u"(above 0, at most 80)"},
      {[](KPNRoundaboutData &d) { d.arms[3].ExitLaneWidth = 0.0; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: arm \"KMX-ARM-W\": ExitLaneWidth 0 is out of range "
       u"(above 0, at most 80)"},
      {[](KPNRoundaboutData &d) { d.arms[3].VerticalTransitionRadius = -1000.0; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: arm \"KMX-ARM-W\": VerticalTransitionRadius -1000 is out of "
       u"range (at least 0)"},
  };
  for (const Case &c : cases) {
    KPNRoundaboutData data = data_;
    c.edit(data);
    vdClearCommandLineRecord();
    EXPECT_FALSE(Import(data)) << Utf16ToUtf8(c.line);
    EXPECT_EQ(vdCommandLineRecord(), u"\n" + std::u16string(c.line) + u"\n");
    EXPECT_TRUE(Live(STRUCTID_JunctionRoundabout).empty()) << Utf16ToUtf8(c.line);
  }
}

// A centre typed far from its arms' blend points (a centre not less its origin, a digit too many) is
// refused before anything is built, the fields and values said: the arms would be roads of that length to a
// roundabout that is not there. The rule is the record's own radius (half the island 10, apron 2, kerb
// offset 0.5, two lanes of 3.65: 19.8) times 50, in any unit: the same record in millimetres is refused alike.
TEST_F(ModelExchangeTest, ACentreFarFromItsArmsIsRefusedBeforeBuilding) {
  struct Case {
    void (*edit)(KPNRoundaboutData &);
    const char16_t *line;
  };
  const std::u16string radius = u"the roundabout's radius of 19.8 (half the island, the apron, the kerb offset and 2 "
                                u"lanes 3.65 wide)";
  const Case cases[] = {
      // (99000, 200) less the origin: 98720 from East's blend point (280, 200).
      {[](KPNRoundaboutData &d) { d.details.Centre[0] = 1e5; },
       u"CentreX 100000 and CentreY 1200 (less OriginX 1000 and OriginY 1000) put the centre 98720 from the nearest "
       u"arm's blend point, more than 50 times "},
      {[](KPNRoundaboutData &d) { d.details.Centre[0] = 1e15; },
       u"CentreX 1e+15 and CentreY 1200 (less OriginX 1000 and OriginY 1000) put the centre 1e+15 from the nearest "
       u"arm's blend point, more than 50 times "},
      // Below and left of the roads: 1001120 from South's (200, 120).
      {[](KPNRoundaboutData &d) { d.details.Centre[1] = -1e6; },
       u"CentreX 1200 and CentreY -1e+06 (less OriginX 1000 and OriginY 1000) put the centre 1.00112e+06 from the "
       u"nearest arm's blend point, more than 50 times "},
      // Just beyond 50 times 19.8 (990): 1000 below South's blend point (200, 120).
      {[](KPNRoundaboutData &d) { d.details.Centre[1] = 1000.0 + 120.0 - 1000.0; },
       u"CentreX 1200 and CentreY 120 (less OriginX 1000 and OriginY 1000) put the centre 1000 from the nearest arm's "
       u"blend point, more than 50 times "},
      // The centre in the design program's coordinates, its origin (1000, 1000) left out: (1200, 1200) lies
      // hypot(1000, 920) from North's and East's blend points.
      {[](KPNRoundaboutData &d) { d.details.Origin[0] = d.details.Origin[1] = 0.0; },
       u"CentreX 1200 and CentreY 1200 (less OriginX 0 and OriginY 0) put the centre 1358.82 from the nearest arm's "
       u"blend point, more than 50 times "},
  };
  for (const Case &c : cases) {
    KPNRoundaboutData data = data_;
    c.edit(data);
    vdClearCommandLineRecord();
    EXPECT_FALSE(Import(data)) << Utf16ToUtf8(c.line);
    EXPECT_EQ(vdCommandLineRecord(),
              u"\nERROR roundabout \"Crossroads Roundabout\" skipped: " + std::u16string(c.line) + radius + u"\n");
    EXPECT_TRUE(Live(STRUCTID_JunctionRoundabout).empty()) << Utf16ToUtf8(c.line);
  }
  // The same in millimetres: every length a thousand times over, the centre 98.72 km out.
  KPNRoundaboutData mm = data_;
  for (double *v : {&mm.details.Centre[0], &mm.details.Centre[1], &mm.details.Origin[0], &mm.details.Origin[1],
                    &mm.details.CentreIslandDiameter, &mm.details.ApronWidth, &mm.details.KerbOffset})
    *v *= 1000.0;
  mm.details.Centre[0] = 1e8;
  for (auto &arm : mm.arms)
    for (double *v : {&arm.BlendPoint[0], &arm.BlendPoint[1], &arm.ApproachLaneWidth, &arm.ExitLaneWidth}) *v *= 1000.0;
  vdClearCommandLineRecord();
  EXPECT_FALSE(Import(mm));
  EXPECT_EQ(vdCommandLineRecord(),
            u"\nERROR roundabout \"Crossroads Roundabout\" skipped: CentreX 1e+08 and CentreY 1.2e+06 (less OriginX "
            u"1e+06 and OriginY 1e+06) put the centre 9.872e+07 from the nearest arm's blend point, more than 50 times "
            u"the roundabout's radius of 19800 (half the island, the apron, the kerb offset and 2 lanes 3650 wide)\n");
}

// A record whose kerbs cannot be made between its kerb circle and its arms' blend points says the engine's
// reason and what the circle is made of, by the record's fields, so that the sizes to reduce can be seen: an
// apron that fills the room, a kerb offset that does. The standard's lanes are 5 wide.
TEST_F(ModelExchangeTest, KerbsThatCannotBeMadeNameTheSizesOfTheirCircle) {
  struct Case {
    void (*edit)(KPNRoundaboutData &);
    const char16_t *line;
  };
  const Case cases[] = {
      {[](KPNRoundaboutData &d) { d.details.ApronWidth = 50.0; },
       u"(Roundabout Arm alignment start point too close to roundel location): its kerb circle of radius 70.5 (half of "
       u"CentreIslandDiameter 20; ApronWidth 50; EntryLanes 2 of arm \"KMX-ARM-N\": 2 circulatory lanes, 10 across; "
       u"KerbOffset 0.5) leaves 9.5 up to the nearest arm's blend point, 80 from the centre"},
      {[](KPNRoundaboutData &d) { d.details.KerbOffset = 40.0; },
       u"(Roundabout Arm alignment start point too close to roundel location): its kerb circle of radius 62 (half of "
       u"CentreIslandDiameter 20; ApronWidth 2; EntryLanes 2 of arm \"KMX-ARM-N\": 2 circulatory lanes, 10 across; "
       u"KerbOffset 40) leaves 18 up to the nearest arm's blend point, 80 from the centre"},
  };
  for (const Case &c : cases) {
    KPNRoundaboutData data = data_;
    c.edit(data);
    vdClearCommandLineRecord();
    EXPECT_FALSE(Import(data)) << Utf16ToUtf8(c.line);
    EXPECT_NE(vdCommandLineRecord().find(u"\nERROR roundabout \"Crossroads Roundabout\" not formed: the kerbs of arm "
                                         u"\"Arm 1 - West Road\" could not be made " +
                                         std::u16string(c.line) +
                                         u": reduce these sizes or move the blend points out; the roundabout is "
                                         u"left in the drawing for mending\n"),
              std::u16string::npos)
        << Utf16ToUtf8(vdCommandLineRecord());
  }
}

// Every import that fails says why, in one ERROR line.
TEST_F(ModelExchangeTest, EveryFailedImportSaysWhy) {
  struct Case {
    void (*edit)(KPNRoundaboutData &);
    const char16_t *line;
  };
  const Case cases[] = {
      {[](KPNRoundaboutData &d) { d.details.StandardIdentity = u"{00000000-0000-0000-0000-000000000000}"; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: no junction standard has the identity "
       u"\"{00000000-0000-0000-0000-000000000000}\""},
      {[](KPNRoundaboutData &d) {
         d = KPNRoundaboutData();
         d.details.Name = u"x";
       },
       u"ERROR roundabout \"x\" skipped: its record holds no arm: a roundabout needs at least one arm record"},
      {[](KPNRoundaboutData &d) { d.details.StandardIdentity = u""; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: no junction standard has the identity \"\""},
      {[](KPNRoundaboutData &d) { d.arms[1].AlignmentName = u"No Such Road"; },
       u"ERROR roundabout \"Crossroads Roundabout\" skipped: the drawing has no alignment named \"No Such Road\" for "
       u"arm \"KMX-ARM-E\""},
  };
  for (const Case &c : cases) {
    KPNRoundaboutData data = data_;
    c.edit(data);
    vdClearCommandLineRecord();
    EXPECT_FALSE(Import(data)) << Utf16ToUtf8(c.line);
    EXPECT_EQ(vdCommandLineRecord(), u"\n" + std::u16string(c.line) + u"\n");
  }
  // The alignment lost after an import: the roundabout of that import goes, and that is said too.
  ASSERT_TRUE(Import(data_));
  KPNRoundaboutData lost = data_;
  lost.arms[2].AlignmentName = u"No Such Road";
  vdClearCommandLineRecord();
  EXPECT_FALSE(Import(lost));
  EXPECT_EQ(vdCommandLineRecord(), u"\nERROR roundabout \"Crossroads Roundabout\" skipped: the drawing has no alignment "
                                   u"named \"No Such Road\" for arm \"KMX-ARM-S\"; the roundabout of its earlier import "
                                   u"is deleted\n");
  EXPECT_TRUE(Live(STRUCTID_JunctionRoundabout).empty());
}

}  // namespace
