// The civil model of a roundabout kept in step, against the civil stand-in with the engine module loaded
// by the host stand-in in this process: alignments and their profiles, the corridor's baselines, targets,
// rebuilds and top surface, assemblies loaded from their block files (written here in the stored form),
// and the handling of the civil model's errors. A small pass of the test (stale marks, the controls, the
// finishing step, the sweep of what no control confirmed) drives the handlers as the maintaining pass does.
#include "HOST/CIVIL/net/CIVIL_Maintain.h"
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HOST_MaintainControlled.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_HostServices.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "dwg/DWG_pline.h"
#include "inc/CADAlignmentControl.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "inc/VendrakMaintainedEntityData.h"
#include "platform/geodrin/GdModel.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/fixtures/civil/AssemblyFixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = std::numbers::pi;
// The handshake is fetched by name as an untyped address, so the compiler cannot check this
// signature against the module; the last argument receives the address of the shared block.
typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);

// What the module asked of the event log and the message boxes.
std::vector<std::u16string> gEventLines;
// Each entry pairs the text number with the two inserts joined by a bar, so a message with one
// insert reads "B|".
std::vector<std::pair<int32_t, std::u16string>> gMessages;
// Keeps a line as "file:line first second", with a null text taken as empty. It is called through
// slot 6584, so its parameter list has to match what callers of that slot pass, although the last
// two are ignored.
int32_t RecordEventLog(const char *file, int32_t line, const char16_t *a, const char16_t *b, const char16_t *, const char16_t *) {
  gEventLines.push_back(Utf8ToUtf16(file ? file : "") + u":" + Utf8ToUtf16(std::to_string(line)) + u" " +
                        (a ? a : u"") + u" " + (b ? b : u""));
  return 1;
}
// Answers 1 at once instead of showing a box, so a pass that reports something runs on and the
// test can read what was reported.
int32_t RecordMessageBox(void *, int32_t textID, int32_t, uint32_t, const char16_t *a1, const char16_t *a2) {
  gMessages.push_back({textID, std::u16string(a1 ? a1 : u"") + u"|" + (a2 ? a2 : u"")});
  return 1;
}
// Gives a predictable text for each number. The design profile's text has to be "Design", because
// the profile test expects the alignment's name followed by that word.
int32_t TextForTests(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *, const char16_t *,
                     const char16_t *) {
  const std::u16string text = id == kTextDesignProfile ? u"Design" : u"Text " + Utf8ToUtf16(std::to_string(id));
  // The size comes in bytes while the copy counts 16-bit characters, hence the halving.
  WStrCpy(buffer, size_t(bytes) / 2, text.c_str());
  return 1;
}

// The engine's walk played by the test: the scripted controls to slot 4424 in both passes, then the
// finishing step (kind 2).
std::vector<CADAlignmentControl *> gScript;
// The one record that TheJunction accepts; it is set only while the scripted walk test runs and
// cleared there, since the roundabout it points to dies with the fixture.
void *gJunction = nullptr;
// Calls slot 4424 as it stands at the time of the call, once for each scripted control in order
// and then once with the finishing control. The finish has to come last, because it closes the
// work on the corridor that the earlier controls built up.
int32_t ScriptedWalk(void *entity, int32_t control, void *data) {
  auto sub = reinterpret_cast<int32_t (*)(void *, int32_t, VendrakMaintainedEntityData *, CADAlignmentControl *)>(
      GVSlot(gGlobals, 4424));
  auto *pass = static_cast<VendrakMaintainedEntityData *>(data);
  for (CADAlignmentControl *c : gScript) sub(entity, control, pass, c);
  CADAlignmentControl finish{};
  finish.Kind = CADCONTROL_End;
  sub(entity, control, pass, &finish);
  return 1;
}
// Compares addresses only: the test's own roundabout comes back as an entity, and any other
// pointer, null included, gives null.
MelbrinCadEntity *TheJunction(const void *record) {
  return record && record == gJunction ? static_cast<MelbrinCadEntity *>(const_cast<void *>(record)) : nullptr;
}

// Gives each test a loaded engine module, a new drawing with a civil document, the civil host
// services and a roundabout tied to a line in model space. Tests then add controls, choose flags
// and run Pass one or more times, looking at the civil objects and the records between passes.
class CivilMaintainTest : public ::testing::Test {
 protected:
  // The order matters: the module must be loaded before its handshake gives the block, the block
  // must exist before services are stored in it, and the drawing must be open before the civil
  // document, layer and line are made in it.
  void SetUp() override {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    vdSetCommandLineEcho(false);
    PlatformClearMessageBoxes();
    gEventLines.clear();
    gMessages.clear();
    gdRegisterClasses();
    gdClearCallRecord();
    gdClearFailures();
    // The process number and test name keep the folder apart from those of other tests, including
    // ones running at the same time in another process.
    folder_ = fs::temp_directory_path() / ("civilkeep_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
    ASSERT_NE(engine, nullptr);
    auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer"));
    ASSERT_NE(handshake, nullptr);
    // The block pointer is null until this call fills it. TearDown relies on that to tell whether
    // there are services to take back.
    ASSERT_EQ(handshake(64, 1802, -70792, &block_), 1);
    ASSERT_EQ(vdDocNew(), Vd_eOk);
    gGlobals = block_;
    StartHost(true);
    // The recorders go in after StartHost, because registering the host services rewrites slots; a
    // test that calls StartHost again has to put back the recorder it needs.
    GVSlot(block_, 6584) = reinterpret_cast<void *>(&RecordEventLog);
    GVSlot(block_, 32) = reinterpret_cast<void *>(&RecordMessageBox);
    GVSlot(block_, 16) = reinterpret_cast<void *>(&TextForTests);
    const fs::path library = folder_ / "lib";
    WStrCpy(block_->ProductLibraryFolder, 512, Utf8ToUtf16(library.string()).c_str());
    PlatformSetKnownFolder(KnownFolder::Temp, folder_.string());
    // The corridor tests load their assemblies from these files, so a short count stops the test
    // here and not later at a puzzling absent baseline.
    ASSERT_EQ(assemblyfixtures::WriteAssemblyBlockFiles(library), 12);
    database_ = vdDocDatabase();
    document_ = GdDocument::ensure(database_);
    {
      // The label sets a civil drawing comes with (found for "_No Labels" without the underscore).
      CivilOpen<GdDocument> document(document_);
      document->addStyle(kGdAlignmentLabelSet, u"Standard");
      document->addStyle(kGdAlignmentLabelSet, u"No Labels");
      document->addStyle(kGdProfileLabelSet, u"No Labels");
    }
    // The junction's host object: a line on its own layer.
    {
      // The layer is made first, since the line below is put on it by the id that add fills in.
      VdDbLayerTable *layers = nullptr;
      ASSERT_EQ(vdbOpenObject(layers, database_->layerTableId(), VdOpenMode::kForWrite), Vd_eOk);
      // Once added, the new record is closed and not deleted: the table keeps it. The same goes
      // for the line appended to model space.
      auto *layer = new VdDbLayerTableRecord();
      layer->setName(u"JUNCTION");
      ASSERT_EQ(layers->add(junctionLayer_, layer), Vd_eOk);
      layer->close();
      layers->close();
      VdDbBlockTableRecord *space = nullptr;
      ASSERT_EQ(vdbOpenObject(space, database_->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
      auto *line = new VdDbLine();
      line->setDatabaseDefaults(database_);
      line->setLayer(junctionLayer_);
      ASSERT_EQ(space->appendVdDbEntity(ownerId_, line), Vd_eOk);
      line->close();
      space->close();
    }
    roundabout_ = std::make_unique<JunctionRoundabout>();
    Junction *j = roundabout_.get();
    j->Header.StructID = STRUCTID_JunctionRoundabout;
    j->HostData.DBUnitToDwgDistanceFactor = 1e-6;  // a metre drawing
    j->HostData.DrivingConvention = 2;
    // The title turns up in many expectations: it names the corridor and the alignments' folder,
    // and its three characters "R1 " are taken off the baselines' names. The copy is allocated, so
    // TearDown releases it.
    CopyTosChar(__FILE__, __LINE__, &j->HostData.Title, u"R1");
    j->Location = sPoint{100, 200, 0};
    SetCADObjectIdfromObjectId(&j->HostData.HostEntityID, ownerId_);
  }
  // Runs even when SetUp stopped at a failed assertion, hence the tests on the roundabout, block
  // and document. The roundabout's records, title and vertices are released first, while the
  // global block and the engine module are still there; then the services are given back, the
  // drawing closed and the modules unloaded.
  void TearDown() override {
    if (roundabout_) {
      Junction *j = roundabout_.get();
      // Takes the head afresh each time and unlinks it before releasing it, so the loop never
      // steps through a freed record.
      while (auto *c = static_cast<ControlEntity *>(j->HostData.ControlEntities.Head)) {
        RemoveFromList(c);
        RELEASE_RECORD(c);
      }
      if (j->HostData.Title) ReleaseMemory(j->HostData.Title, __FILE__, __LINE__);
    }
    // The vertices are dropped explicitly while their owners still exist; clearing the list first
    // would lose the way to them.
    for (auto &c : controls_) DropsPLineVertexList(&c->line);
    controls_.clear();
    if (block_) {
      RestoreHostExportedFunctions();
      block_->HostCapabilityBits = 0;
    }
    if (vdDocDatabase()) vdDocClose();
    vdResetHostVariables();
    gGlobals = nullptr;
    vdrxUnloadModules();
    gdUnregisterClasses();
    vdSetCivilEdition(false);
    gdClearFailures();
    PlatformSetKnownFolder(KnownFolder::Temp, "");
    PlatformSetModuleSearchFolder("");
    vdSetCommandLineEcho(true);
    fs::remove_all(folder_);
  }
  // Takes back what an earlier start stored before registering again, so a test may switch edition
  // halfway. The edition has to be set before registering, because that is when the civil-only
  // services are stored or left out.
  void StartHost(bool civil) {
    RestoreHostExportedFunctions();
    block_->HostCapabilityBits = 0;
    vdSetCivilEdition(civil);
    RegisterHostExportedFunctions();
  }

  // Keeps a control together with the polyline and the name it points to, so that all three live
  // equally long.
  struct Control {
    CADAlignmentControl control{};
    sPLine line;
    std::u16string name;
  };
  // A kind-20 control of the arm (0: the junction) through the plan points (x, y, z, bulge).
  CADAlignmentControl *AddControl(int32_t code, int32_t arm, const std::vector<std::array<double, 4>> &points,
                                  const std::u16string &name = u"") {
    // Each entry sits in its own allocation, so the pointers set below, and the one returned, stay
    // valid when the list grows. Without a given name, code 2004 on arm 1 is called "R1 2004 1", a
    // name some tests use to place an assembly beforehand.
    auto c = std::make_unique<Control>();
    c->name = name.empty() ? u"R1 " + Utf8ToUtf16(std::to_string(code)) + u" " + Utf8ToUtf16(std::to_string(arm)) : name;
    for (const auto &p : points) AppendVertex(&c->line, p[0], p[1], p[2], p[3]);
    c->control.Kind = CADCONTROL_Alignment;
    c->control.Name = c->name.c_str();
    c->control.Polyline = &c->line;
    c->control.UniqueID = code;
    c->control.UserData = arm;
    controls_.push_back(std::move(c));
    return &controls_.back()->control;
  }
  // A straight control from (x, y) along the angle, length metres, with its z rising 0.1 per metre.
  CADAlignmentControl *AddStraight(int32_t code, int32_t arm, double x, double y, double angle, double length) {
    // A length of 40 gives levels from 1.0 to 5.0, so a straight control is level in plan terms
    // only and has a slope to sample.
    return AddControl(code, arm,
                      {{x, y, 1.0, 0.0}, {x + length * std::cos(angle), y + length * std::sin(angle), 1.0 + 0.1 * length, 0.0}});
  }
  // The pass of the maintaining module as far as the civil model takes part: stale marks, the kind-20
  // handlers for every control, the finishing step, then the sweep of the records no one confirmed.
  VendrakMaintainedEntityData Pass(const std::vector<CADAlignmentControl *> &controls) {
    // One maintaining round, cut down to the civil model. It expects the alignment and corridor
    // handlers to answer 1, so a test that lets an inner error happen also checks that the handler
    // absorbed it. The returned data lets tests read the steps counted.
    Junction *j = roundabout_.get();
    // Every record starts as stale and a handler clears the mark on what it confirms. Whatever is
    // still marked after the last control belongs to nothing in this pass and is erased at the
    // end, so leaving a control out of the list amounts to deleting it.
    for (auto *c = static_cast<ControlEntity *>(j->HostData.ControlEntities.Head); c; c = NextRecord(c)) c->Stale = 1;
    VendrakMaintainedEntityData pass{};
    VdDbObject *owner = nullptr;
    EXPECT_EQ(vdbOpenObject(owner, ownerId_, VdOpenMode::kForRead), Vd_eOk);
    const double mm = MelbrinCadEntity::_1mm(j);
    for (CADAlignmentControl *control : controls) {
      VdDbObjectId id;
      // On a first pass nothing is recorded yet, so the record may be null and the id stays null;
      // the handler gets both and decides between making and updating.
      ControlEntity *record = FindControlEntity(j, control->UserData, control->UniqueID, 0, 0, &id);
      EXPECT_EQ(HandleMaintainedAlignment(control, &pass, mm, j, (CivilSurfaceFlags(j) & CIVIL_AlignmentsLocked) ? 1 : 0,
                                          record, database_, owner, &id),
                1);
      // Comes after the alignment handler for the same control, because a baseline is tied to the
      // alignment that handler records.
      EXPECT_EQ(HandleMaintainedCorridor(control, &pass, mm, j, database_, owner), 1);
    }
    owner->close();
    // These two run once after the whole list: first baselines left without use are dropped, then
    // the corridor is rebuilt, so many changes in a pass cost one rebuild and the rebuild sees the
    // final set of baselines.
    DropOwnedCorridorEmptyBaselines(j);
    EXPECT_EQ(RebuildOwnedCorridorIfUpdateDisabledAutoRebuild(j), 1);
    for (auto *c = static_cast<ControlEntity *>(j->HostData.ControlEntities.Head); c;) {
      // The next record is read before erasing, since the current one may be gone afterwards.
      auto *next = NextRecord(c);
      if (c->Stale) EraseCivilRecord(j, c);
      c = next;
    }
    return pass;
  }
  // Gives pointers in the order of adding, not copies. One test counts on that order to pick a
  // control by its index.
  std::vector<CADAlignmentControl *> All() {
    std::vector<CADAlignmentControl *> out;
    for (auto &c : controls_) out.push_back(&c->control);
    return out;
  }
  // Makes a flat ground at level 5, a square of 2 km in two triangles that covers the controls of
  // the corridor tests, and ties it to the junction as its ground surface so that ground profiles
  // have something to follow.
  VdDbObjectId AddGround() {
    VdDbObjectId id;
    {
      CivilOpen<GdDocument> document(document_);
      id = document->addSurface(u"EG");
    }
    CivilOpen<GdSurface>(id, VdOpenMode::kForWrite)
        ->setMeshFromText("v -1000 -1000 5\nv 1000 -1000 5\nv 1000 1000 5\nv -1000 1000 5\nf 1 2 3\nf 1 3 4\n");
    SetCADObjectIdfromObjectId(&roundabout_->HostData.EGSurfaceCADObjectID, id);
    return id;
  }
  // Replaces the whole word, so each test lists all the bits it wants; to add one bit, a test
  // first reads the current flags.
  void SetFlags(uint32_t flags) { roundabout_->SurfaceConstruction.Flags = flags; }
  // Takes the listing method as a member pointer, so one helper counts alignments and corridors
  // alike, and holds the document open only for the call.
  std::vector<VdDbObjectId> Ids(std::vector<VdDbObjectId> (GdDocument::*list)() const) {
    CivilOpen<GdDocument> document(document_);
    return (document.get()->*list)();
  }
  // Gives a null id when nothing is recorded under the key, which tests use to show that an object
  // was not made or has been let go.
  VdDbObjectId Recorded(int32_t userData, int32_t code, int32_t sub) {
    VdDbObjectId id;
    FindCivilRecord(roundabout_.get(), userData, code, sub, &id);
    return id;
  }
  // Counts since the record was last cleared. A test that wants the calls of one pass has to clear
  // it just before that pass.
  size_t Calls(const std::u16string &operation) {
    size_t n = 0;
    for (const GdCall &c : gdCallRecord()) n += c.operation == operation ? 1 : 0;
    return n;
  }
  // The corridor belongs to the junction as a whole, so it is recorded under user data 0 and not
  // under an arm.
  VdDbObjectId Corridor() { return Recorded(0, kCivilKeyCorridor, 0); }

  GlobalVariables *block_ = nullptr;
  fs::path folder_;
  VdDbDatabase *database_ = nullptr;
  VdDbObjectId document_, ownerId_, junctionLayer_;
  std::unique_ptr<JunctionRoundabout> roundabout_;
  // Owns the controls that the tests and the walk's script only point to, so they stay valid until
  // TearDown.
  std::vector<std::unique_ptr<Control>> controls_;
};

// ---- tables ------------------------------------------------------------------------------------------------------

TEST(CivilTablesTest, CodesOptionsColumnsAndNames) {
  // Most codes sit on either side of a change of rule, such as 1003 and 1004, 2003 and 2004, 2017
  // and 2018, or 2053 and 2054, so a range that is off by one fails here.
  const struct {
    int32_t code;
    CivilProfileSource source;
  } codes[] = {{1000, CIVIL_RoundelElevation}, {1003, CIVIL_RoundelElevation}, {1004, CIVIL_NoProfiles},
               {1011, CIVIL_RoundelElevation}, {2000, CIVIL_ControlPolyline},  {2003, CIVIL_NoProfiles},
               {2004, CIVIL_RoundelElevation}, {2009, CIVIL_RoundelElevation}, {2011, CIVIL_ControlPolyline},
               {2017, CIVIL_ControlPolyline},  {2018, CIVIL_NoProfiles},       {2040, CIVIL_ControlPolyline},
               {2053, CIVIL_ControlPolyline},  {2054, CIVIL_NoProfiles},       {3000, CIVIL_NoProfiles}};
  for (const auto &c : codes) EXPECT_EQ(CivilProfileSourceOf(c.code), c.source) << c.code;

  // Construction-line options by the crown-line flags: enabled, secondary, island to island, primary,
  // Stockdale.
  const struct {
    // The rows show how bits combine. Flags 5 (1 + 4) give the secondary line, but 13 (1 + 4 + 8)
    // gives island to island, which shuts off both the secondary and the primary. Likewise 257
    // (256 + 1) gives Stockdale, and adding 8 to make 265 takes it away again. Primary is on even
    // at 0.
    uint32_t flags;
    bool expected[5];
  } lines[] = {{0, {false, false, false, true, false}},  {1, {true, false, false, true, false}},
               {5, {true, true, false, true, false}},    {13, {true, false, true, false, false}},
               {257, {true, false, false, true, true}},  {265, {true, false, true, false, false}}};
  for (const auto &l : lines) {
    const bool got[5] = {SurfaceLinesIsEnabled(l.flags), SurfaceLinesSecondaryEnabled(l.flags),
                         SurfaceLinesIslandToIsland(l.flags), SurfaceLinesPrimaryEnabled(l.flags),
                         SurfaceLinesStockdaleEnabled(l.flags)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], l.expected[i]) << l.flags << " option " << i;
  }

  // The insertion-settings columns; the roundel's curve frequency is capped by length / 32.
  const CivilInsertionSettings metric = CivilInsertionSettingsFor(false, 50, false, 1000);
  EXPECT_EQ(metric.alongTangents, 5);
  EXPECT_EQ(metric.alongCurves, 2);
  EXPECT_TRUE(metric.adjacentToOffsetTargetStartEnd);
  EXPECT_EQ(CivilInsertionSettingsFor(false, 60, false, 1000).alongTangents, 6);
  EXPECT_FALSE(CivilInsertionSettingsFor(false, 60, false, 1000).atOffsetTargetGeometryPoints);
  // The same assembly kinds get other spacings in imperial units: 15 along tangents here, against
  // 5 for the metric lane above.
  EXPECT_EQ(CivilInsertionSettingsFor(true, 40, false, 1000).alongTangents, 15);
  EXPECT_EQ(CivilInsertionSettingsFor(true, 60, false, 1000).midOrdinateCurves, 0.6);
  // The smaller of length / 32 and the column's own value wins: 32 gives 1, while 640 would give
  // 20 and is held at 2 in metric and 6 in imperial. In the last case 96 / 32 = 3 stays below the
  // 6.
  EXPECT_DOUBLE_EQ(CivilInsertionSettingsFor(false, 40, true, 32).alongCurves, 1.0);
  EXPECT_DOUBLE_EQ(CivilInsertionSettingsFor(false, 40, true, 640).alongCurves, 2.0);
  EXPECT_DOUBLE_EQ(CivilInsertionSettingsFor(true, 40, true, 640).alongCurves, 6.0);
  EXPECT_DOUBLE_EQ(CivilInsertionSettingsFor(true, 40, true, 96).alongCurves, 3.0);
  EXPECT_EQ(CivilCurveOption(1), 0);
  // Only 1 and 2 have an option of their own; 0 and an unknown 7 both fall to the last one.
  EXPECT_EQ(CivilCurveOption(2), 1);
  EXPECT_EQ(CivilCurveOption(0), 2);
  EXPECT_EQ(CivilCurveOption(7), 2);

  // The name is the base, the side and the units. Side 2 gives RHD, while 1 and also the unset 0
  // give LHD.
  EXPECT_EQ(CivilAssemblyBlockName(u"Pelorin Lane", 2, false), u"Pelorin Lane-RHD-Metric");
  EXPECT_EQ(CivilAssemblyBlockName(u"Pelorin Cut Fill", 1, true), u"Pelorin Cut Fill-LHD-Imperial");
  EXPECT_EQ(CivilAssemblyBlockName(u"Pelorin Roundel", 0, false), u"Pelorin Roundel-LHD-Metric");
  EXPECT_EQ(CivilAssemblyFolder(), u"assemblies/Geodrin2018");
  EXPECT_EQ(std::u16string(CivilAssemblyBlockBaseName(40)), u"Pelorin Roundel");
  EXPECT_EQ(std::u16string(CivilAssemblyBlockBaseName(60)), u"Pelorin Cut Fill");
}

// ---- alignments and profiles ------------------------------------------------------------------------------------

TEST_F(CivilMaintainTest, AlignmentsForEveryCodeAndProfilesOnlyForTheCodesThatHaveThem) {
  // The ground has to be there before the first pass, because the profiles counted below are
  // sampled from it.
  AddGround();
  SetFlags(CIVIL_ObjectsMade | CIVIL_ProfilesAndCorridor);
  AddStraight(2001, 1, 0, 0, 0.3, 40);
  AddStraight(2004, 1, 0, 10, 1.2, 20);
  AddStraight(2003, 1, 0, 20, -0.4, 30);
  const VendrakMaintainedEntityData pass = Pass(All());
  EXPECT_GT(pass.StepsDone, 0);
  ASSERT_EQ(Ids(&GdDocument::alignments).size(), 3u);
  for (const auto &[code, profiled] : {std::pair{2001, true}, {2004, true}, {2003, false}}) {
    SCOPED_TRACE(code);
    const VdDbObjectId alignment = Recorded(1, code, 0);
    ASSERT_FALSE(alignment.isNull());
    CivilOpen<GdAlignment> a(alignment);
    EXPECT_EQ(a->folder(), u"R1") << "the junction's folder";
    const std::vector<VdDbObjectId> profiles = a->profiles();
    // Code 2003 gets an alignment but no profile, and the other two get exactly one, the ground
    // profile, which is recorded under its own key beside the alignment.
    ASSERT_EQ(profiles.size(), profiled ? 1u : 0u);
    if (!profiled) continue;
    CivilOpen<GdProfile> p(profiles[0]);
    EXPECT_EQ(p->name(), a->name() + u" EG");
    EXPECT_EQ(p->profileType(), 0);
    EXPECT_EQ(Recorded(1, code, kCivilKeyGroundProfile), profiles[0]);
  }
  EXPECT_TRUE(Ids(&GdDocument::corridors).empty()) << "no corridor without its bit";

  // With design profiles asked for: one more profile, by layout, on the codes with profiles.
  SetFlags(CIVIL_ObjectsMade | CIVIL_ProfilesAndCorridor | CIVIL_DesignProfiles);
  // Runs over the same controls, so the alignments and ground profiles from the first pass must be
  // found again; only the design profiles are new.
  Pass(All());
  for (const auto &[code, profiled] : {std::pair{2001, true}, {2004, true}, {2003, false}}) {
    SCOPED_TRACE(code);
    CivilOpen<GdAlignment> a(Recorded(1, code, 0));
    const std::vector<VdDbObjectId> profiles = a->profiles();
    ASSERT_EQ(profiles.size(), profiled ? 2u : 0u);
    if (!profiled) continue;
    // The ground profile was made first and stays at index 0, so the design profile is the second.
    // Their types tell them apart as well: 0 for the sampled one and 1 for the one laid out.
    CivilOpen<GdProfile> p(profiles[1]);
    EXPECT_EQ(p->name(), a->name() + u" Design");
    EXPECT_EQ(p->profileType(), 1);
    EXPECT_GE(p->tangents().size(), 1u);
  }
  EXPECT_EQ(Ids(&GdDocument::alignments).size(), 3u) << "kept, not made again";
}

TEST_F(CivilMaintainTest, NothingWithoutTheCivilHost) {
  // Starting the host again takes the civil services away and rewrites slots, which is why the
  // event recorder is stored once more on the next line.
  StartHost(false);
  GVSlot(block_, 6584) = reinterpret_cast<void *>(&RecordEventLog);
  SetFlags(CIVIL_ObjectsMade | CIVIL_ProfilesAndCorridor | CIVIL_CorridorBuilt);
  AddStraight(2001, 1, 0, 0, 0, 40);
  // Pass itself expects each handler to answer 1, so this also shows that without the civil host
  // they succeed while making no alignment and keeping no record.
  Pass(All());
  EXPECT_TRUE(Ids(&GdDocument::alignments).empty());
  EXPECT_EQ(roundabout_->HostData.ControlEntities.Head, nullptr);
}

TEST_F(CivilMaintainTest, LevelPointsOfTheRoundelAndOfControlPolylineArcs) {
  SetFlags(CIVIL_ObjectsMade);
  CADAlignmentControl *roundel = AddStraight(2004, 0, 0, 0, 0, 10);
  Pass(All());
  const VdDbObjectId alignment = Recorded(0, 2004, 0);
  ASSERT_FALSE(alignment.isNull());
  // Without a cross-fall the straight control needs only its two end points; the next step shows
  // that setting the value changes nothing until its flag is set too.
  EXPECT_EQ(DesignProfileLevelPoints(roundel, roundabout_.get(), alignment).size(), 2u) << "no cross-fall";
  roundabout_->SurfaceConstruction.Crossfall = 0.02;
  EXPECT_EQ(DesignProfileLevelPoints(roundel, roundabout_.get(), alignment).size(), 2u) << "without its bit";
  SetFlags(CIVIL_ObjectsMade | CIVIL_CrossfallTerm);
  const std::vector<GdStationElevation> sampled = DesignProfileLevelPoints(roundel, roundabout_.get(), alignment);
  // Once the cross-fall counts, the 10 m line is sampled at 0.5 m: twenty intervals and so 21
  // points, the first at station 0 and the last at 10.
  ASSERT_EQ(sampled.size(), 21u);
  for (size_t i = 0; i < sampled.size(); ++i) EXPECT_NEAR(sampled[i].station, 0.5 * double(i), 1e-9) << i;

  // A control polyline whose levels rise on a circle of chord c in (station, level): the arc is divided
  // into 2, 3 or 4 parts by its length, none at 1.5 m; the inner points lie on the circle.
  const struct {
    // The number of inner points is the number of parts less one: 12 m gives 4 parts and 3 points,
    // 6 m gives 3 and 2, 3 m gives 2 and 1.
    double arc;
    size_t inner;
  } arcs[] = {{12.0, 3}, {6.0, 2}, {3.0, 1}, {1.5, 0}};
  // The alignment along y = 50 from x 0 to 40; the levels come from each crest polyline.
  CADAlignmentControl *line = AddControl(2001, 3, {{0, 50, 0, 0}, {40, 50, 0, 0}}, u"Level line");
  // This list holds just the one line, so the roundel's alignment from above is unconfirmed and
  // swept; nothing below uses it.
  Pass({line});
  const VdDbObjectId onLine = Recorded(3, 2001, 0);
  ASSERT_FALSE(onLine.isNull());
  for (const auto &a : arcs) {
    SCOPED_TRACE(a.arc);
    // The sweep is arc length over radius, so 12 m on a radius of 30 is 0.4 radians and only the
    // sweep changes from row to row.
    const double radius = 30.0, sweep = a.arc / radius;
    const int n = 40;
    // Stations along x from 5; levels on a crest of the radius.
    const double s0 = radius * std::sin(-sweep / 2), z0 = radius * std::cos(sweep / 2);
    // The copy keeps the name, code and arm, so it still belongs to the recorded alignment; only
    // its polyline is exchanged for one with other levels.
    CADAlignmentControl crest = *line;
    sPLine levels;
    for (int k = 0; k <= n; ++k) {
      const double t = -sweep / 2 + sweep * k / n;
      // The offsets put the first vertex at station 5 and level 10, as sine and cosine cancel
      // against s0 and z0 there. The alignment starts at x = 0 and runs along x, so x is the
      // station.
      AppendVertex(&levels, radius * std::sin(t) - s0 + 5.0, 50.0, radius * std::cos(t) - z0 + 10.0, 0.0);
    }
    crest.Polyline = &levels;
    const std::vector<GdStationElevation> got = DesignProfileLevelPoints(&crest, roundabout_.get(), onLine);
    // The vertex list is released as soon as the points are taken, ahead of the assertion and the
    // continue that could leave this round early.
    DropsPLineVertexList(&levels);
    // For the 1.5 m arc the test asks only that both ends are there, not for a fixed count.
    if (a.inner == 0) {
      EXPECT_GE(got.size(), 2u);
      continue;
    }
    ASSERT_EQ(got.size(), 2u + a.inner);
    const double cs = 5.0 - s0, cz = 10.0 - z0;  // the circle's centre in (station, level)
    for (const GdStationElevation &p : got) EXPECT_NEAR(std::hypot(p.station - cs, p.elevation - cz), radius, 0.05);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_GT(got[i].station, got[i - 1].station);
  }
}

TEST_F(CivilMaintainTest, StraightPolylinesAreSimplifiedArcsAreKept) {
  SetFlags(CIVIL_ObjectsMade);
  // 50 vertices on a 10 m straight line, due west far from the origin.
  std::vector<std::array<double, 4>> straight;
  // The vertices are about 0.2 m apart, and the coordinates run to millions, so joining them into
  // one line has to tolerate the rounding that such large numbers bring.
  for (int k = 0; k < 50; ++k) straight.push_back({1e6 - 10.0 * k / 49, -2e6, 0, 0});
  AddControl(2001, 1, straight, u"Straight");
  // Two lines and a quarter circle of radius 10 between them (anticlockwise).
  const double b = std::tan(kPi / 8);
  // A bulge is the tangent of a quarter of the arc's angle: for 90 degrees that is tan 22.5, about
  // 0.414, and a positive value turns anticlockwise. From (10, 0) to (20, 10) this gives radius 10
  // about (10, 10), tangent to both straight pieces.
  AddControl(2002, 1, {{0, 0, 0, 0}, {10, 0, 0, b}, {20, 10, 0, 0}, {20, 20, 0, 0}}, u"Bent");
  Pass(All());
  {
    CivilOpen<GdAlignment> a(Recorded(1, 2001, 0));
    ASSERT_EQ(a->elements().size(), 1u);
    EXPECT_FALSE(a->elements()[0].curve);
    EXPECT_NEAR(a->length(), 10.0, 1e-6);
  }
  CivilOpen<GdAlignment> a(Recorded(1, 2002, 0));
  ASSERT_EQ(a->elements().size(), 3u);
  EXPECT_FALSE(a->elements()[0].curve);
  EXPECT_TRUE(a->elements()[1].curve);
  EXPECT_FALSE(a->elements()[2].curve);
  EXPECT_NEAR(a->elements()[1].radius, 10.0, 1e-6) << "anticlockwise, tangent to the first line";
  EXPECT_NEAR(a->elements()[1].centre.x, 10.0, 1e-6);
  EXPECT_NEAR(a->elements()[1].centre.y, 10.0, 1e-6);
  // Two straight pieces of 10 and a quarter circle of 5 pi make about 35.71.
  EXPECT_NEAR(a->length(), 20.0 + 5.0 * kPi, 1e-6);
}

TEST_F(CivilMaintainTest, UnchangedPassesWriteNothingEditsAreRewrittenUnlessLocked) {
  SetFlags(CIVIL_ObjectsMade);
  AddStraight(2001, 1, 0, 0, 0.5, 30);
  Pass(All());
  const VdDbObjectId alignment = Recorded(1, 2001, 0);
  ASSERT_FALSE(alignment.isNull());
  // The calls of the first pass, which did make and fill the alignment, are forgotten here, so the
  // zeros below speak for the second pass alone.
  gdClearCallRecord();
  Pass(All());
  EXPECT_EQ(Calls(u"Alignment.ClearEntities"), 0u) << "nothing changed, nothing written";
  EXPECT_EQ(Calls(u"Document.AddAlignment"), 0u);
  EXPECT_EQ(Recorded(1, 2001, 0), alignment);

  // Plays a user's edit: the 30 m alignment becomes a line to (5, 5), whose length, the root of 50
  // or about 7.07, cannot be mistaken for the original. The alignment is closed when the lambda
  // returns, so a pass can open it for writing.
  auto edit = [&] {
    CivilOpen<GdAlignment> a(alignment, VdOpenMode::kForWrite);
    a->clearEntities();
    a->addFixedLine({0, 0, 0}, {5, 5, 0});
  };
  // Opens the alignment anew for every reading, so it measures what is stored now.
  auto length = [&] { return CivilOpen<GdAlignment>(alignment)->length(); };
  edit();
  Pass(All());
  EXPECT_NEAR(length(), 30.0, 1e-6) << "the user's edit is rewritten";

  edit();
  // With the lock the handler leaves the geometry alone but still has to confirm the record;
  // otherwise the sweep in the same pass would erase the user's alignment.
  SetFlags(CIVIL_ObjectsMade | CIVIL_AlignmentsLocked);
  Pass(All());
  EXPECT_NEAR(length(), std::sqrt(50.0), 1e-6) << "locked alignments keep the edit";
  EXPECT_EQ(Recorded(1, 2001, 0), alignment) << "and stay recorded";

  // The lock flag is taken off without a pass in between, so the edit is still in place when the
  // layer is locked, and the layer alone has to protect it.
  SetFlags(CIVIL_ObjectsMade);
  {
    CivilOpen<GdAlignment> a(alignment);
    VdDbLayerTableRecord *layer = nullptr;
    ASSERT_EQ(vdbOpenObject(layer, a->layerId(), VdOpenMode::kForWrite), Vd_eOk);
    layer->setIsLocked(true);
    layer->close();
  }
  Pass(All());
  EXPECT_NEAR(length(), std::sqrt(50.0), 1e-6) << "a locked layer keeps it too";
  EXPECT_EQ(Recorded(1, 2001, 0), alignment);
}

TEST_F(CivilMaintainTest, TakenNamesGetTheNextNumberUpToSixteen) {
  SetFlags(CIVIL_ObjectsMade);
  // Adds alignments straight to the document with no junction record, so the handlers meet names
  // that belong to someone else.
  auto add = [&](const std::u16string &name) {
    CivilOpen<GdDocument>(document_)->addAlignment(name, {}, {}, {});
  };
  // "a (1)" differs from "A (1)" only in letter case and still counts as taken; together with "A"
  // and "A (2)" it leaves "A (3)" as the first free name.
  for (const char16_t *name : {u"A", u"a (1)", u"A (2)"}) add(name);
  AddControl(2001, 1, {{0, 0, 0, 0}, {10, 0, 0, 0}}, u"A");
  Pass(All());
  {
    CivilOpen<GdAlignment> a(Recorded(1, 2001, 0));
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->name(), u"A (3)");
  }
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].first, kTextAlignmentRenamed);
  EXPECT_EQ(gMessages[0].second, u"A|A (3)");

  // The message about A is cleared, then B is taken as it stands and with the numbers 1 to 16,
  // which exhausts the search. They are added out of order, so the answer cannot depend on the
  // order in the document.
  gMessages.clear();
  for (int n = 4; n <= 16; ++n) add(u"B (" + Utf8ToUtf16(std::to_string(n)) + u")");
  for (int n = 1; n <= 3; ++n) add(u"B (" + Utf8ToUtf16(std::to_string(n)) + u")");
  add(u"B");
  AddControl(2002, 1, {{0, 0, 0, 0}, {10, 0, 0, 0}}, u"B");
  // Counted before the pass, so an equal count afterwards shows that no alignment was made for B
  // and that A's was kept.
  const size_t before = Ids(&GdDocument::alignments).size();
  Pass(All());
  EXPECT_TRUE(Recorded(1, 2002, 0).isNull());
  EXPECT_EQ(Ids(&GdDocument::alignments).size(), before);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].first, kTextAlignmentNameTaken);
  EXPECT_EQ(gMessages[0].second, u"B|");
}

// ---- the corridor ------------------------------------------------------------------------------------------------

// A roundabout of arm 1 with a 4 m apron and every construction line the plan names for it.
class CivilCorridorTest : public CivilMaintainTest {
 protected:
  // Adds the ground, the flags for the corridor with its top surface, and eight controls on arm 1.
  // It runs no pass, so a test can still change the drawing, the flags or the controls first.
  void SetUp() override {
    CivilMaintainTest::SetUp();
    // A failed assertion in the base SetUp only returns from that function, so it is checked here;
    // going on could use a block or document that was never set.
    if (HasFatalFailure()) return;
    ground_ = AddGround();
    roundabout_->ApronWidth = 4.0;
    // A diameter of 20 agrees with the radius 10 used for code 2008, and adding the 4 m apron
    // gives the 14 used for code 2007.
    roundabout_->CentreIslandDiameter = 20.0;
    SetFlags(CIVIL_ObjectsMade | CIVIL_ProfilesAndCorridor | CIVIL_CorridorBuilt | CIVIL_TopSurface);
    const double cx = 100, cy = 200;
    auto arc = [&](int32_t code, double r) {  // a quarter of the circle of radius r about the centre
      // The arc runs from due east to due north of the centre; tan(pi / 8) is the bulge of a
      // quarter circle.
      return AddControl(code, 1, {{cx + r, cy, 0, std::tan(kPi / 8)}, {cx, cy + r, 0, 0}});
    };
    arc(2004, 16);
    arc(2007, 14);
    arc(2008, 10);
    AddStraight(2001, 1, cx + 30, cy, 0, 40);
    AddStraight(2002, 1, cx + 25, cy + 10, 0.2, 40);
    AddStraight(2015, 1, cx + 25, cy - 8, 0, 40);
    AddStraight(2016, 1, cx + 22, cy + 15, 0.4, 40);
    AddStraight(2017, 1, cx + 25, cy + 8, 0, 40);
  }
  std::vector<std::u16string> BaselineAlignmentNames() {
    std::vector<std::u16string> names;
    CivilOpen<GdCorridor> corridor(Corridor());
    for (const GdBaseline &b : corridor->baselines()) names.push_back(CivilOpen<GdAlignment>(b.alignment)->name());
    return names;
  }
  // Finds the baseline by the alignment recorded for the code on arm 1, or gives null. The pointer
  // leads into the corridor's own list, so the caller has to keep the corridor open while using
  // it.
  const GdBaseline *BaselineOn(const GdCorridor *corridor, int32_t code) {
    const VdDbObjectId alignment = Recorded(1, code, 0);
    for (const GdBaseline &b : corridor->baselines())
      if (b.alignment == alignment) return &b;
    return nullptr;
  }
  VdDbObjectId ground_;
};

TEST_F(CivilCorridorTest, OneCorridorWithThePlansBaselinesTargetsAndTopSurface) {
  // Leaves out the calls made while the fixture was set up, so the single rebuild expected below
  // is that of this pass.
  gdClearCallRecord();
  Pass(All());
  ASSERT_EQ(Ids(&GdDocument::corridors).size(), 1u);
  const VdDbObjectId corridorId = Corridor();
  ASSERT_FALSE(corridorId.isNull());
  {
    CivilOpen<GdCorridor> corridor(corridorId);
    EXPECT_EQ(corridor->name(), u"R1");
    EXPECT_EQ(corridor->regionLockMode(), 2);
    EXPECT_TRUE(corridor->isAutomaticRebuild()) << "switched back on by the finishing step";
    EXPECT_FALSE(corridor->isOutOfDate());
    EXPECT_EQ(Calls(u"Corridor.Rebuild"), 1u) << "rebuilt once, at the end";
    // The plan's baselines: the roundel on 2004 (assembly 40) and lanes on 2007, 2015, 2016 and 2017.
    const struct {
      int32_t code, assembly;
    } expected[] = {{2004, 40}, {2007, 50}, {2015, 50}, {2016, 50}, {2017, 50}};
    // The equal count together with a match for each code means that there are no baselines beyond
    // these five.
    EXPECT_EQ(corridor->baselines().size(), std::size(expected));
    for (const auto &e : expected) {
      SCOPED_TRACE(e.code);
      const GdBaseline *b = BaselineOn(corridor.get(), e.code);
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->regions.size(), 1u);
      EXPECT_EQ(b->regions[0].assembly, Recorded(1, e.code, e.assembly));
      EXPECT_EQ(b->profile, Recorded(1, e.code, kCivilKeyGroundProfile)) << "design profiles are off";
      EXPECT_EQ(b->name, CivilOpen<GdAlignment>(b->alignment)->name().substr(3)) << "the junction name taken off";
      const GdAppliedSettings &s = b->regions[0].settings;
      EXPECT_EQ(s.alongTangents, 5);
      EXPECT_EQ(s.alongTargetCurves, 2);
      EXPECT_EQ(s.alongSpirals, 20);
      EXPECT_EQ(s.alongProfileCurves, 20);
      EXPECT_EQ(s.midOrdinateCurves, 0.2);
      EXPECT_EQ(s.midOrdinateTargetCurves, 0.2);
      EXPECT_TRUE(s.adjacentToOffsetTargetStartEnd && s.atHorizontalGeometryPoints && s.atProfileHighLowPoints &&
                  s.atOffsetTargetGeometryPoints);
      EXPECT_FALSE(s.atSuperelevationCriticalPoints || s.atProfileGeometryPoints);
      EXPECT_EQ(s.alongCurvesOption, 0);
      EXPECT_EQ(s.targetCurveOption, 0);
      const double length = CivilOpen<GdAlignment>(b->alignment)->length();
      // Only the roundel is capped here: its quarter circle of radius 16 is about 25.13 long, and
      // divided by 32 that gives some 0.79, well under the 2.0 used for the lanes.
      EXPECT_DOUBLE_EQ(s.alongCurves, e.assembly == 40 ? std::min(2.0, length / 32) : 2.0);
    }
    // Targets: the roundel's offside width and level go to the apron edge, its nearside ones to the
    // inter-arm alignment; the entry edge's offside ones to the arm's centre alignment (traffic on the
    // left: "right" is the offside's second name).
    auto targetObjects = [&](int32_t code, const char16_t *subassembly, int32_t type) {
      // Picks the first target with this subassembly name and kind and returns its objects, or an
      // empty list, so an absent target shows up as a failed comparison and not as a crash.
      const GdBaseline *b = BaselineOn(corridor.get(), code);
      for (const GdTarget &t : b->regions[0].targets)
        if (t.subassemblyName == subassembly && t.type == type) return t.objects;
      return std::vector<VdDbObjectId>{};
    };
    EXPECT_EQ(targetObjects(2004, u"Offside Lane Left", kGdTargetOffset), std::vector{Recorded(1, 2007, 0)});
    EXPECT_EQ(targetObjects(2004, u"Offside Lane Left", kGdTargetElevation),
              std::vector{Recorded(1, 2007, kCivilKeyGroundProfile)});
    EXPECT_EQ(targetObjects(2004, u"Nearside Lane Right", kGdTargetOffset), std::vector{Recorded(1, 2002, 0)});
    EXPECT_EQ(targetObjects(2015, u"Offside Lane Left", kGdTargetOffset), std::vector{Recorded(1, 2001, 0)});
    EXPECT_EQ(targetObjects(2017, u"Nearside Lane Right", kGdTargetOffset), std::vector{Recorded(1, 2001, 0)})
        << "the exit edge is an outside baseline: nearside";
    EXPECT_EQ(targetObjects(2007, u"Offside Lane Left", kGdTargetOffset), std::vector{Recorded(1, 2008, 0)});
    // The top surface, once.
    ASSERT_EQ(corridor->corridorSurfaces().size(), 1u);
    const GdCorridorSurface &top = corridor->corridorSurfaces()[0];
    EXPECT_EQ(top.name, u"R1 Top");
    EXPECT_EQ(top.linkCodes, std::vector<std::u16string>{u"Top"});
    EXPECT_EQ(top.boundaryName, u"R1 Edge");
    EXPECT_TRUE(top.buildEnabled);
    EXPECT_EQ(CivilIdOf(&roundabout_->HostData.SurfaceCADObjectID), top.surface);
    EXPECT_EQ(roundabout_->HostData.SurfaceFlags & 1, 1);
    EXPECT_EQ(Recorded(0, kCivilKeyTopSurface, 0), top.surface);
  }

  // A second pass with nothing changed writes nothing and rebuilds nothing.
  gdClearCallRecord();
  // Each handler has to compare before it writes. A needless write of targets or stations would
  // put the corridor out of date and cost the user a rebuild on every pass.
  Pass(All());
  for (const char16_t *operation : {u"Corridor.Rebuild", u"Corridor.AddBaseline", u"Corridor.SetTargets",
                                    u"Corridor.SetRegionStations", u"Corridor.AddCorridorSurface",
                                    u"Alignment.ClearEntities", u"Corridor.SetAutomaticRebuild"})
    EXPECT_EQ(Calls(operation), 0u) << Utf16ToUtf8(operation);
  CivilOpen<GdCorridor> corridor(corridorId);
  EXPECT_EQ(corridor->corridorSurfaces().size(), 1u);
  EXPECT_EQ(corridor->baselines().size(), 5u);
}

TEST_F(CivilCorridorTest, CrownLinesAndSlipLanesTakeTheCrownAndTheTravelledWayEdges) {
  // Crown lines with a secondary crown, and arm 1 with slip lanes (the arm before it is itself: prior slip).
  roundabout_->CrownLines.Flags = 1 | 4;
  // The test owns this arm, while the junction's list and table merely point to it. Index 0 in the
  // table is the arm that the controls call 1, as user data 0 means the junction itself.
  auto arm = std::make_unique<JunctionArm>();
  arm->ArmIndex = 0;
  arm->Flags = ARM_SlipLanes;
  roundabout_->JunctionArms.Head = roundabout_->JunctionArms.Tail = arm.get();
  roundabout_->ArmTable[0].Arm = arm.get();
  const double cx = 100, cy = 200;
  for (const auto &[code, r] : {std::pair{2005, 17.0}, {2006, 15.5}})
    AddControl(code, 1, {{cx + r, cy, 0, std::tan(kPi / 8)}, {cx, cy + r, 0, 0}});
  AddStraight(2012, 1, cx + 25, cy - 7, 0, 40);
  AddStraight(2013, 1, cx + 22, cy + 14, 0.4, 40);
  AddStraight(2014, 1, cx + 25, cy + 7, 0, 40);
  AddStraight(2020, 1, cx + 28, cy - 12, -0.2, 40);
  AddStraight(2030, 1, cx + 28, cy - 10, -0.2, 40);
  // As the engine issues them: no roundel line beside the crowns, no kerb pieces beside the travelled way's.
  std::vector<CADAlignmentControl *> issued;
  // Leaves out 2004 and the range 2015 to 2017, which the fixture always adds, so the pass sees
  // the set that goes with crown lines and slip lanes.
  for (CADAlignmentControl *c : All())
    if (c->UniqueID != 2004 && (c->UniqueID < 2015 || c->UniqueID > 2017)) issued.push_back(c);
  Pass(issued);
  {
    CivilOpen<GdCorridor> corridor(Corridor());
    ASSERT_TRUE(corridor.ok());
    // The roundel on the crown (2005), lanes on the apron edge, the secondary crown, the travelled way's
    // edges and the slip lane's inner edge; none on the roundel line or the kerbs.
    const struct {
      int32_t code, assembly;
    } expected[] = {{2005, 40}, {2006, 50}, {2007, 50}, {2012, 50}, {2013, 50}, {2014, 50}, {2030, 50}};
    // The count also shows that 2020, though it has an alignment, becomes no baseline of its own;
    // it serves as the target of 2030.
    EXPECT_EQ(corridor->baselines().size(), std::size(expected));
    for (const auto &e : expected) {
      SCOPED_TRACE(e.code);
      const GdBaseline *b = BaselineOn(corridor.get(), e.code);
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->regions.size(), 1u);
      EXPECT_EQ(b->regions[0].assembly, Recorded(1, e.code, e.assembly));
    }
    // These codes were not issued in this pass, so no baseline may stand on them.
    for (int32_t code : {2004, 2015, 2016, 2017}) EXPECT_EQ(BaselineOn(corridor.get(), code), nullptr) << code;
    auto widthTarget = [&](int32_t code, const char16_t *subassembly) {
      for (const GdTarget &t : BaselineOn(corridor.get(), code)->regions[0].targets)
        if (t.subassemblyName == subassembly && t.type == kGdTargetOffset) return t.objects;
      return std::vector<VdDbObjectId>{};
    };
    // The roundel's outer target is the secondary crown; the secondary crown's is the apron edge; the slip
    // lane's inner edge is an outside baseline on the slip lane's kerb.
    EXPECT_EQ(widthTarget(2005, u"Offside Lane Left"), std::vector{Recorded(1, 2006, 0)});
    EXPECT_EQ(widthTarget(2006, u"Offside Lane Left"), std::vector{Recorded(1, 2007, 0)});
    EXPECT_EQ(widthTarget(2030, u"Nearside Lane Right"), std::vector{Recorded(1, 2020, 0)});
  }
  // The arm is destroyed when the test ends while the roundabout lives on until TearDown, so both
  // pointers to it are taken out first.
  roundabout_->JunctionArms.Head = roundabout_->JunctionArms.Tail = nullptr;
  roundabout_->ArmTable[0].Arm = nullptr;
}

TEST_F(CivilCorridorTest, WithoutItsPrimaryNameATargetIsChosenByTheDrivingSide) {
  // The roundel's assembly is the user's, its two width targets named only by side: the offside one is
  // "right" when the driving side is 2, else "left"; the nearside one the other.
  for (const int32_t convention : {2, 1}) {
    SCOPED_TRACE(convention);
    roundabout_->HostData.DrivingConvention = convention;
    VdDbObjectId assembly;
    {
      CivilOpen<GdDocument> document(document_);
      // The name is the one the 2004 control on arm 1 has by default, so the handler takes this
      // assembly over by name and loads none from the block files.
      assembly = document->addAssembly(u"R1 2004 1", {0, 0, 0}, {1, 1, 0});
    }
    {
      CivilOpen<GdAssembly> a(assembly, VdOpenMode::kForWrite);
      // Neither subassembly carries "Offside" or "Nearside" in its name, and there are two width
      // targets, so only the driving side can decide between them.
      a->addSubassembly({u"Left Edge", u"0", false, {{kGdTargetOffset, u"Width"}}});
      a->addSubassembly({u"Right Edge", u"0", false, {{kGdTargetOffset, u"Width"}}});
    }
    // In the second round the flag set at the end of the first is acted on here: the recorded
    // corridor and assemblies go, while the assembly just added is not recorded yet, so it stays
    // and is found by name.
    Pass(All());
    ASSERT_EQ(Recorded(1, 2004, kCivilAssemblyRoundel), assembly);
    {
      CivilOpen<GdCorridor> corridor(Corridor());
      const GdBaseline *b = BaselineOn(corridor.get(), 2004);
      ASSERT_NE(b, nullptr);
      std::map<std::u16string, std::vector<VdDbObjectId>> byName;
      for (const GdTarget &t : b->regions[0].targets) byName[t.subassemblyName] = t.objects;
      const VdDbObjectId apron = Recorded(1, 2007, 0), inter = Recorded(1, 2002, 0);
      // With convention 2 the right edge is the offside one and goes to the apron; with convention
      // 1 the two objects change places.
      EXPECT_EQ(byName[u"Right Edge"], std::vector{convention == 2 ? apron : inter});
      EXPECT_EQ(byName[u"Left Edge"], std::vector{convention == 2 ? inter : apron});
    }
    // The next round starts from scratch: corridor and assemblies erased and made again.
    SetFlags(CivilSurfaceFlags(roundabout_.get()) | CIVIL_RebuildFromScratch);
  }
}

TEST_F(CivilCorridorTest, ACorridorThatAlreadyHasATopSurfaceGetsNoSecond) {
  // The top surface's bit is left out so that the corridor is built bare, and the user's own
  // surface can be added before the module would make one.
  SetFlags(CIVIL_ObjectsMade | CIVIL_ProfilesAndCorridor | CIVIL_CorridorBuilt);
  Pass(All());
  ASSERT_FALSE(Corridor().isNull());
  {
    CivilOpen<GdCorridor> corridor(Corridor(), VdOpenMode::kForWrite);
    EXPECT_TRUE(corridor->corridorSurfaces().empty()) << "no top surface without its bit";
    // The link code is written "tOP" and comes second in the list, so recognising the surface must
    // ignore letter case and look past the first code.
    corridor->addCorridorSurface(u"Finished", {u"Datum", u"tOP"}, u"", true);
  }
  SetFlags(CIVIL_ObjectsMade | CIVIL_ProfilesAndCorridor | CIVIL_CorridorBuilt | CIVIL_TopSurface);
  Pass(All());
  // The repeated pass checks that a surface taken over once is still recognised later and not
  // added to.
  Pass(All());
  CivilOpen<GdCorridor> corridor(Corridor());
  ASSERT_EQ(corridor->corridorSurfaces().size(), 1u);
  EXPECT_EQ(corridor->corridorSurfaces()[0].name, u"Finished");
  EXPECT_EQ(Recorded(0, kCivilKeyTopSurface, 0), corridor->corridorSurfaces()[0].surface);
}

TEST_F(CivilCorridorTest, AssembliesComeFromTheirBlockFilesBesideTheDrawing) {
  Pass(All());
  const VdDbObjectId lane = Recorded(1, 2015, kCivilAssemblyLane);
  ASSERT_FALSE(lane.isNull());
  CivilOpen<GdAssembly> a(lane);
  // The assembly bears the name of its alignment, which is also how an assembly already in the
  // drawing is recognised.
  EXPECT_EQ(a->name(), CivilOpen<GdAlignment>(Recorded(1, 2015, 0))->name());
  VdGePoint3d lo, hi;
  a->extents(&lo, &hi);
  // The centre's x is 100, so the assembly should lie around 1100; the 2 leaves room for the part
  // of it that reaches to the left of its base point.
  EXPECT_GE(lo.x, 100 + 1000 - 2 - 1e-9) << "at least 1 km east of the centre";
  EXPECT_EQ(a->layer(), u"JUNCTION");
  ASSERT_EQ(a->subassemblies().size(), 3u);
  for (const GdSubassembly &s : a->subassemblies()) {
    EXPECT_EQ(s.layer, u"JUNCTION");
    EXPECT_TRUE(s.graphicallyModified);
  }
  // Convention 2 loads the right-hand block, outside baselines the other; the event viewer is off.
  VdDbObjectId block;
  // Both sides are loaded in one pass: entry-side lanes take the block of the driving side, and
  // baselines on the outside take the opposite one.
  EXPECT_EQ(vdbFindRecord(database_->blockTableId(), u"Pelorin Lane-RHD-Metric", &block), Vd_eOk);
  EXPECT_EQ(vdbFindRecord(database_->blockTableId(), u"Pelorin Lane-LHD-Metric", &block), Vd_eOk);
  EXPECT_EQ(vdbFindRecord(database_->blockTableId(), u"Pelorin Roundel-RHD-Metric", &block), Vd_eOk);
  EXPECT_FALSE(CivilOpen<GdDocument>(document_)->eventViewerDisplay());
  // The assemblies do not overlap: each is placed above the ones before.
  std::vector<std::pair<VdGePoint3d, VdGePoint3d>> boxes;
  for (int32_t code : {2004, 2007, 2015, 2016, 2017}) {
    CivilOpen<GdAssembly> placed(Recorded(1, code, code == 2004 ? 40 : 50));
    VdGePoint3d l, h;
    placed->extents(&l, &h);
    // It is enough that two boxes are apart in y, whichever is higher. The small tolerance lets
    // edges touch, and each box is compared with all those placed before it.
    for (const auto &[ol, oh] : boxes) EXPECT_TRUE(l.y >= oh.y - 1e-9 || h.y <= ol.y + 1e-9) << code;
    boxes.push_back({l, h});
  }
}

TEST_F(CivilCorridorTest, FeetDrawingsTakeTheImperialAssemblies) {
  // The units have to be set before the first pass, since they decide which block files are loaded
  // and which spacing column is used.
  CivilOpen<GdDocument>(document_, VdOpenMode::kForWrite)->setDrawingUnits(kCivilDrawingUnitsFeet);
  Pass(All());
  VdDbObjectId block;
  EXPECT_EQ(vdbFindRecord(database_->blockTableId(), u"Pelorin Lane-RHD-Imperial", &block), Vd_eOk);
  EXPECT_NE(vdbFindRecord(database_->blockTableId(), u"Pelorin Lane-RHD-Metric", &block), Vd_eOk);
  CivilOpen<GdCorridor> corridor(Corridor());
  const GdBaseline *b = BaselineOn(corridor.get(), 2015);
  ASSERT_NE(b, nullptr);
  // The imperial column has 15 along tangents where a metric drawing has 5, so units reach the
  // settings as well as the block names.
  EXPECT_EQ(b->regions[0].settings.alongTangents, 15);
}

TEST_F(CivilCorridorTest, RebuildFromScratchAndBaselinesWhoseAlignmentWasErased) {
  Pass(All());
  const VdDbObjectId first = Corridor();
  const VdDbObjectId firstAssembly = Recorded(1, 2015, kCivilAssemblyLane);
  // A sign plate's record shares the sub-part 50 with the lane assemblies: the rebuild leaves it.
  ControlEntity *plate = nullptr;
  // The record has the same arm and sub-part as a lane assembly but another code, and it points to
  // the junction's own line. A rebuild that looked at the sub-part alone would erase that line.
  ASSERT_EQ(UpdateNamedControlEntity(roundabout_.get(), 1, 4001, 50, 10, &plate, ownerId_, 0), 1);
  SetFlags(CivilSurfaceFlags(roundabout_.get()) | CIVIL_RebuildFromScratch);
  {
    VdDbObject *owner = nullptr;
    ASSERT_EQ(vdbOpenObject(owner, ownerId_, VdOpenMode::kForRead), Vd_eOk);
    // Calls the corridor handler alone, with no pass data, so the erasing can be watched without
    // the stale marks and the sweep of a whole pass.
    HandleMaintainedCorridor(All()[0], nullptr, 0.001, roundabout_.get(), database_, owner);
    owner->close();
  }
  VdDbObjectId plateObject;
  EXPECT_EQ(FindControlEntity(roundabout_.get(), 1, 4001, 50, 10, &plateObject), plate);
  EXPECT_EQ(plateObject, ownerId_) << "the plate's object is not erased";
  // Taken out by hand before the next pass, since none of the civil handlers would confirm it and
  // the sweep would treat it as an abandoned civil record.
  RemoveFromList(plate);
  RELEASE_RECORD(plate);
  Pass(All());
  // The handler clears the bit once it has acted; left set, it would throw the corridor away and
  // build it again on every pass.
  EXPECT_EQ(CivilSurfaceFlags(roundabout_.get()) & CIVIL_RebuildFromScratch, 0u) << "one-shot";
  const VdDbObjectId second = Corridor();
  ASSERT_FALSE(second.isNull());
  EXPECT_NE(second, first);
  // An erased object cannot be opened by its old id, which is how the test tells an erased
  // corridor from one that is merely no longer recorded.
  EXPECT_FALSE(CivilOpen<GdCorridor>(first).ok()) << "the old corridor is erased";
  EXPECT_FALSE(CivilOpen<GdAssembly>(firstAssembly).ok());
  EXPECT_EQ(Ids(&GdDocument::corridors).size(), 1u);
  EXPECT_EQ(CivilOpen<GdCorridor>(second)->baselines().size(), 5u);

  // The user erases the alignment of 2016 and its control is gone: its baseline leaves the corridor.
  const VdDbObjectId alignment = Recorded(1, 2016, 0);
  {
    CivilOpen<GdAlignment> a(alignment, VdOpenMode::kForWrite);
    ASSERT_EQ(a->erase(), Vd_eOk);
  }
  std::vector<CADAlignmentControl *> without;
  // The control has to go along with the alignment, because a control still in the list would have
  // its alignment made again.
  for (CADAlignmentControl *c : All())
    if (c->UniqueID != 2016) without.push_back(c);
  Pass(without);
  CivilOpen<GdCorridor> corridor(second);
  EXPECT_EQ(corridor->baselines().size(), 4u);
  EXPECT_EQ(BaselineOn(corridor.get(), 2016), nullptr);
}

TEST_F(CivilCorridorTest, ASingleWidthTargetIsTakenWhateverItsName) {
  // The lane assembly of 2015 is already in the drawing with one width target named neither way.
  const std::u16string name = u"R1 2015 1";
  VdDbObjectId assembly;
  {
    CivilOpen<GdDocument> document(document_);
    assembly = document->addAssembly(name, {0, 0, 0}, {1, 1, 0});
  }
  // "Kerb" and "Edge" say nothing of a side, but with a single width target there is nothing to
  // choose between, so it gets the arm's centre alignment as a named offside target would.
  CivilOpen<GdAssembly>(assembly, VdOpenMode::kForWrite)
      ->addSubassembly({u"Kerb", u"0", false, {{kGdTargetOffset, u"Edge"}}});
  Pass(All());
  EXPECT_EQ(Recorded(1, 2015, kCivilAssemblyLane), assembly) << "found by name, not loaded";
  CivilOpen<GdCorridor> corridor(Corridor());
  const GdBaseline *b = BaselineOn(corridor.get(), 2015);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->regions[0].targets.size(), 1u);
  EXPECT_EQ(b->regions[0].targets[0].objects, std::vector{Recorded(1, 2001, 0)});
}

TEST_F(CivilCorridorTest, AnErrorOfTheCivilModelAbortsOneHandlerAndKeepsItsObjects) {
  Pass(All());
  const VdDbObjectId alignment = Recorded(1, 2001, 0);
  // The user edits 2001; rewriting it fails once in the civil model.
  {
    CivilOpen<GdAlignment> a(alignment, VdOpenMode::kForWrite);
    // Leaves the alignment about 7.07 long, different from what the control asks, so the next pass
    // is bound to try a rewrite and run into the planned failure.
    a->clearEntities();
    a->addFixedLine({0, 0, 0}, {5, 5, 0});
  }
  gEventLines.clear();
  gdFailNextCall(u"Alignment.ClearEntities");
  // The fixture adds three arcs before 2001, which puts it at index 3; the assertion below stops
  // the test if that order changes.
  std::vector<CADAlignmentControl *> first = {All()[3]};
  ASSERT_EQ(first[0]->UniqueID, 2001);
  // The other controls are left out, so their records are unconfirmed in this pass. That makes the
  // check below sharper: 2001 survives because its failed handler still confirmed it, not because
  // nothing was swept.
  const int32_t steps = Pass(first).StepsDone;
  EXPECT_GT(steps, 0) << "the handler still counts its step";
  ASSERT_FALSE(gEventLines.empty());
  EXPECT_NE(gEventLines[0].find(u"CIVIL_MaintainAlignments.cpp"), std::u16string::npos);
  EXPECT_NE(gEventLines[0].find(u".Net Exception called"), std::u16string::npos);
  EXPECT_EQ(Recorded(1, 2001, 0), alignment) << "not swept after a passing error";
  EXPECT_TRUE(CivilOpen<GdAlignment>(alignment).ok());
  // The failure hit the clearing of the old geometry, so the user's line is still whole and not
  // half replaced.
  EXPECT_NEAR(CivilOpen<GdAlignment>(alignment)->length(), std::sqrt(50.0), 1e-9) << "the aborted write left nothing";
  // The next pass completes.
  Pass(All());
  // The failure was planned for one call, so the rewrite now succeeds and the length is again the
  // 40 of the control.
  EXPECT_NEAR(CivilOpen<GdAlignment>(alignment)->length(), 40.0, 1e-6);
}

TEST_F(CivilCorridorTest, TheMaintainingPassWithAScriptedWalkMakesAndThenKeepsTheModel) {
  // The script and the junction have to be in place before maintain is called, because the walk
  // and the lookup stored in the slots below read them.
  gScript = All();
  gJunction = roundabout_.get();
  GVSlot(block_, 11296) = reinterpret_cast<void *>(&ScriptedWalk);
  GVSlot(block_, 9024) = reinterpret_cast<void *>(&TheJunction);
  roundabout_->HostData.Settings = CurrentDrawingSettingsPtr();
  // The host's own maintaining service is taken from its slot, so the stale marks, the finishing
  // step and the sweep here are the module's and not those of the Pass helper.
  auto maintain = reinterpret_cast<int32_t (*)(void *, int32_t)>(GVSlot(block_, 4416));
  ASSERT_NE(maintain, nullptr);
  gdClearCallRecord();
  ASSERT_EQ(maintain(roundabout_.get(), 1), 1);
  ASSERT_FALSE(Corridor().isNull());
  {
    CivilOpen<GdCorridor> corridor(Corridor());
    EXPECT_EQ(corridor->baselines().size(), 5u);
    EXPECT_TRUE(corridor->isAutomaticRebuild());
    EXPECT_EQ(corridor->corridorSurfaces().size(), 1u);
  }
  EXPECT_EQ(Calls(u"Corridor.Rebuild"), 1u);
  // One alignment for each of the fixture's controls: three arcs and five straight lines.
  EXPECT_EQ(Ids(&GdDocument::alignments).size(), 8u);
  const size_t records = [&] {
    size_t n = 0;
    // Follows the links in the record headers, so records of every kind are counted, not only
    // alignments.
    for (void *r = roundabout_->HostData.ControlEntities.Head; r; r = RecordHeader(r)->Next) ++n;
    return n;
  }();
  gdClearCallRecord();
  // Uses the same script again; equal record counts and no writing calls show that the module
  // recognises its own work.
  ASSERT_EQ(maintain(roundabout_.get(), 1), 1);
  for (const char16_t *operation : {u"Corridor.Rebuild", u"Corridor.AddBaseline", u"Document.AddAlignment",
                                    u"Alignment.ClearEntities", u"Corridor.SetTargets"})
    EXPECT_EQ(Calls(operation), 0u) << Utf16ToUtf8(operation);
  size_t after = 0;
  for (void *r = roundabout_->HostData.ControlEntities.Head; r; r = RecordHeader(r)->Next) ++after;
  EXPECT_EQ(after, records) << "every record confirmed, none swept";
  // The settings pointer is borrowed, and the script and junction lead into the fixture's memory,
  // so they are let go before the fixture is destroyed and another test starts.
  roundabout_->HostData.Settings = nullptr;
  gJunction = nullptr;
  gScript.clear();
}

}  // namespace
