// The parking module's frame (handshake, slots, details, shutdown) and the parking-row kind of the
// drawing model: its record, the refusals of every handler, copies, base point, listing, and a laid-out
// row written as DXF (read back by python3-ezdxf) and exploded into plain entities.
#include "ParkingFixture.h"

#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_MAIN.h"
#include "inc/StructIDs.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_DWGCODE.h"
#include "prk/PRK_MAIN.h"
#include "rpt/RPT_MAIN.h"
#include "tests/common/RecordedHostText.h"
#include "tests/vendrak/DxfCheck.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// Every slot of the group is filled.
const std::set<uint32_t> kEmptySlots = {};

// Runs the parking module on the test's own block and reaches the parking-row kind through the
// handlers it registers there. A test first calls InitialisePRKModule, then lays out rows and
// wraps them in entities; a wrapped row goes with its drawing, a bare one the test drops itself.
class RowKindTest : public ParkingTest {
 protected:
  void TearDown() override {
    // The accepted handshake puts the kind's record on this list. The list is emptied right after
    // its memory is released, so that no later step follows the freed head.
    ReleaseListMemory(block()->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    block()->ExternalEntityFunctions = LinkedList{};
    // The base still drops standards files through the parking module, so the module is told to
    // forget the block only afterwards.
    ParkingTest::TearDown();
    InitialisePRKModule(0, 0, 0, nullptr);  // the module forgets the test's block
  }
  // A straight two-sided row of length metres along +x from origin, laid out to the pool's standard.
  ParkingRowDetails *LaidOutRow(double length, sPoint origin = {0, 0, 0}) {
    // The standard is made on first use and shared by the later rows of the same test.
    ParkingRowDetails *row = NewRow(standard_ ? standard_ : (standard_ = PoolStandard()));
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    row->HostData.LayeringConvention = 1;
    for (double x : {0.0, length}) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Point = sPoint{origin.x + x, origin.y, 0};
      v->IslandDataFlags = 0;
    }
    // The bays come from this call, so it follows the vertices and the unit factor.
    EXPECT_EQ(RecalcParkingRow(row), 1);
    return row;
  }
  // row as an entity of kind 901 in the drawing's world view.
  static DwgExternalEntity *AsEntity(DwgEntityDrawing *drawing, ParkingRowDetails *row) {
    DwgExternalEntity *entity =
        NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, STRUCTID_DwgEntityOstraneParkingRow);
    entity->MelbrinCadEntity = row;
    // The link runs both ways, from entity to row and back. A null row gives an empty entity, used
    // as the target or source of a copy.
    if (row) row->HostData.WrappingEntity = entity;
    return entity;
  }
  ParkingLayoutStandard *standard_ = nullptr;
};

TEST_F(RowKindTest, HandshakeRefusalsFillNoSlotAndAcceptanceFillsTheTable) {
  // Each refused call has one wrong number: first the version, then the size of the global block.
  EXPECT_EQ(InitialisePRKModule(64, 1803, -70792, block()), -1);
  EXPECT_EQ(InitialisePRKModule(64, 1802, -70791, block()), -1);
  ASSERT_EQ(RecordedHostText::Lines().size(), 2u);
  EXPECT_EQ(RecordedHostText::Lines()[0], u"Load Aborted:-PRK.DLL is out of date.");
  EXPECT_EQ(RecordedHostText::Lines()[1], u"Load Aborted:- Global data block size mismatch in PRK");
  // The module's slots lie 8 bytes apart from the first. A refusal must come before any is
  // written, or the host would call into a module it had turned away.
  for (int32_t n = 0; n < kPRKSlotCount; ++n) EXPECT_EQ(GVSlot(block(), kPRKFirstSlot + 8u * n), nullptr) << n;
  EXPECT_EQ(FindExternalFuncFromID(901), nullptr);

  // Start-up runs every initialisation twice: the slots are the same, the kind one record.
  ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
  ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
  for (int32_t n = 0; n < kPRKSlotCount; ++n) {
    const uint32_t offset = kPRKFirstSlot + 8u * n;
    // Compares two truths, so a slot wrongly empty and a slot wrongly filled both fail.
    EXPECT_EQ(GVSlot(block(), offset) == nullptr, kEmptySlots.count(offset) == 1) << offset;
  }
  // The loop above only tells filled from empty; these offsets are checked by address, since two
  // swapped slots would pass it.
  EXPECT_EQ(GVSlot(block(), 10152), reinterpret_cast<void *>(&DrawParkingRow));
  EXPECT_EQ(GVSlot(block(), 10400), reinterpret_cast<void *>(&RecalcParkingRow));
  EXPECT_EQ(GVSlot(block(), 10680), reinterpret_cast<void *>(&FindParkingStandardFromSource));
  EXPECT_EQ(GVSlot(block(), 10104), reinterpret_cast<void *>(&ShutDownParking));
  EXPECT_EQ(CountLListElements(&block()->ExternalEntityFunctions), 1);
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(901);
  ASSERT_NE(kind, nullptr);
  // The kind answers to the entity's id, 901, and to the row record's, 1100, with the same record.
  EXPECT_EQ(FindExternalFuncFromID(1100), kind);
  EXPECT_EQ(kind->TypeNameTextID, 10424u);
  EXPECT_EQ(kind->BuildLayerName, nullptr);
  EXPECT_NE(kind->UpdateInfoDialogs, nullptr);
  EXPECT_EQ(kind->GripEditStopped(0), 1);
}

TEST_F(RowKindTest, TheHeaderIsRaisedToThisBuildAndAMismatchIsFlagged) {
  struct Case {
    // The first group of numbers goes into the block's header, the want group is what the
    // handshake must leave there. In the first case 18.1.900 becomes 18.2.800: once the minor
    // version is raised, the higher build number of the older one does not survive.
    const char *name;
    int32_t major, minor, build, release, date;
    int32_t wantMinor, wantBuild, wantRelease, wantDate, mismatch;
  };
  // The shared reconciliation has its own table (the core layer's tests); these are the raises the
  // parking module is known by.
  const Case cases[] = {
      {"lower minor", 18, 1, 900, 0, 20171204, 2, 800, 0, 20171204, 1},
      {"higher build kept", 18, 2, 801, 0, 20171204, 2, 801, 0, 20171204, 1},
      {"negative release level", 18, 2, 800, -3, 20171204, 2, 800, 0, 20171204, 1},
      {"later date kept", 18, 2, 800, 0, 20190301, 2, 800, 0, 20190301, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GlobalVariables *gv = block();
    gv->MajorVersion = c.major, gv->MinorVersion = c.minor, gv->BuildNumber = c.build;
    // The block is the same for each case, so the flag is cleared to show what this call alone
    // sets.
    gv->ReleaseLevel = c.release, gv->BuildDate = c.date, gv->VersionMismatch = 0;
    // A differing header does not refuse the module; it is accepted and the difference only
    // flagged.
    ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, gv), 1);
    EXPECT_EQ(gv->MajorVersion, 18);
    EXPECT_EQ(gv->MinorVersion, c.wantMinor);
    EXPECT_EQ(gv->BuildNumber, c.wantBuild);
    EXPECT_EQ(gv->ReleaseLevel, c.wantRelease);
    EXPECT_EQ(gv->BuildDate, c.wantDate);
    EXPECT_EQ(gv->VersionMismatch, c.mismatch);
  }
}

TEST_F(RowKindTest, DetailsSkipNullOutputs) {
  ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
  // source starts as "x", so the empty string expected below proves that it was written.
  char16_t name[8], source[8] = u"x", date[16], time[16], path[512];
  // Filled with -9, which is none of the expected values, so an output left unwritten shows up.
  int32_t v[7] = {-9, -9, -9, -9, -9, -9, -9};
  EXPECT_EQ(GetPRKDetails(name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], source, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"PRK");
  EXPECT_EQ(std::vector<int32_t>(v, v + 6), (std::vector<int32_t>{18, 2, 800, 0, 64, 0}));
  EXPECT_EQ(std::u16string(source), u"");
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:52:19");
  EXPECT_EQ(GetPRKDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            1);
  EXPECT_EQ(PRKSystemSize(), 64);
  EXPECT_EQ(PRKSystemDebug(), 0);
}

TEST_F(RowKindTest, ShutDownDropsTheOpenFilesAndEveryStubAnswersAbsent) {
  ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
  // With no drawing given, the new file goes on the block's list of open files instead of into a
  // drawing's pool.
  ASSERT_NE(NewParkingLayoutStandardFile(nullptr, u"one"), nullptr);
  ASSERT_NE(NewParkingLayoutStandardFile(nullptr, u"two"), nullptr);
  ASSERT_EQ(CountLListElements(&block()->ParkingStandardFiles), 2);
  EXPECT_EQ(ShutDownParking(), 1);
  EXPECT_EQ(block()->ParkingStandardFiles.Head, nullptr);
  EXPECT_EQ(block()->PRKGone, 1);
  // The slots were filled by the handshake; LiveSlot answers null for each because the gone flag
  // is now set.
  for (int32_t n = 0; n < kPRKSlotCount; ++n) EXPECT_EQ(LiveSlot(kPRKFirstSlot + 8u * n, GONE_PRK), nullptr) << n;
  // With no open file the shutdown only sets the flag; the drawing's pool is not an open file.
  block()->PRKGone = 0;
  EXPECT_EQ(ShutDownParking(), 1);
  EXPECT_EQ(block()->PRKGone, 1);
  EXPECT_NE(Pool(), nullptr);
}

TEST_F(RowKindTest, EveryHandlerRefusesOtherKinds) {
  ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(901);
  ASSERT_NE(kind, nullptr);
  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  ParkingRowDetails *row = LaidOutRow(20.0);
  DwgExternalEntity *good = AsEntity(drawing, row);
  // A real entity of another kind, so a handler has to look at the kind and not just for null.
  DwgExternalEntity *path = NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, STRUCTID_DwgEntityOstranePath);
  MelbrinCadEntity stand{};
  stand.Header.StructID = 1420;
  DwgEntityGrip grip{};
  sPoint point{};
  double box[4] = {};
  // These handlers take entities; those in the second loop take the row record itself, so their
  // wrong input is a record with another id.
  for (DwgExternalEntity *entity : {path, static_cast<DwgExternalEntity *>(nullptr)}) {
    SCOPED_TRACE(entity ? "path entity" : "null");
    EXPECT_EQ(kind->Drop(entity), -1);
    // Copying is tried with the wrong entity as target and then as source, as either side alone
    // must be enough for a refusal.
    EXPECT_EQ(kind->Clone(entity, good, 0), -1);
    EXPECT_EQ(kind->Clone(good, entity, 0), -1);
    EXPECT_EQ(kind->DrawWithCallback(nullptr, nullptr, entity, DwgEntityExtentsCallback), -1);
    EXPECT_EQ(kind->DrawExtents(entity, &box[0], &box[1], &box[2], &box[3], DwgEntityExtentsCallback), -1);
    EXPECT_EQ(kind->DrawWithContext(entity, nullptr, DwgEntityExtentsCallback), -1);
    EXPECT_EQ(kind->DrawWithParent(entity, DwgEntityExtentsCallback), -1);
    EXPECT_EQ(kind->Explode(entity, 0, nullptr, DwgEntityExtentsCallback), -1);
  }
  EXPECT_EQ(good->MelbrinCadEntity, row) << "a refused copy leaves the target's row";
  for (void *record : {static_cast<void *>(&stand), static_cast<void *>(nullptr)}) {
    SCOPED_TRACE(record ? "stand record" : "null");
    EXPECT_EQ(kind->List(record), -1);
    EXPECT_EQ(kind->GetBasePoint(record, &point), -1);
    EXPECT_EQ(kind->Transform(record, nullptr), -1);
    EXPECT_EQ(kind->DefineGrips(record, 1.0, nullptr), -1);
    EXPECT_EQ(kind->MoveGrip(record, &grip, &point, nullptr), -1);
    EXPECT_EQ(kind->UpdateInfoDialogs(record), -1);
  }
  // A row without a matrix is refused; its grips go to the row's own list.
  EXPECT_EQ(kind->Transform(row, nullptr), -1);
  EXPECT_EQ(kind->DefineGrips(row, 1.0, nullptr), 1);
  // Takes the wrapped row with it, so the row is not dropped separately.
  DropDwgDrawing(&drawing);
}

TEST_F(RowKindTest, MovingAnotherRowsGripKeepsItOutOfTheCountForTheMoveOnly) {
  ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
  ParkingRowDetails *row = LaidOutRow(20.0), *other = LaidOutRow(20.0, {0, 30, 0});
  DwgEntityGrip grip{};
  // The grip belongs to the other row, while the handler is called for the first one.
  grip.SourceObject = other;
  sPoint point{};
  // Both starting values are tried: a handler that simply cleared the flag after the move would
  // pass with 0 and fail with 1.
  for (int32_t before : {0, 1}) {
    other->Superseded = before;
    EXPECT_EQ(FindExternalFuncFromID(1100)->MoveGrip(row, &grip, &point, nullptr), 1);
    EXPECT_EQ(other->Superseded, before);
  }
  DropParkingRow(&row);
  DropParkingRow(&other);
}

TEST_F(RowKindTest, CopiesArePlainForZeroAnd1234AndTemporaryEditCopiesOtherwise) {
  ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(901);
  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  ParkingRowDetails *row = LaidOutRow(30.0, {1e6, -2e6, 0});
  row->HostData.ID = 7;
  DwgExternalEntity *source = AsEntity(drawing, row);
  // The imported data and the row's ID are marker values that show what each kind of copy carries
  // over.
  source->Attribs.ImportedData = 3;
  // The temporary edit copy comes last, as it leaves a link on the source row that the plain
  // copies expect to be null.
  for (int32_t flag : {0, 1234, 2}) {
    SCOPED_TRACE(flag);
    DwgExternalEntity *target = AsEntity(drawing, nullptr);
    ASSERT_EQ(kind->Clone(target, source, flag), 1);
    auto *copy = AsParkingRow(target->MelbrinCadEntity);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, row);
    EXPECT_EQ(copy->HostData.WrappingEntity, target);
    // The entity's attributes follow the flag separately from the row: 1234 makes a plain row copy
    // as 0 does, yet brings the imported data along.
    EXPECT_EQ(target->Attribs.ImportedData, flag ? 3 : 0);
    EXPECT_EQ(copy->HostData.ID, 7);
    // The standard is shared by pointer, not duplicated with the row.
    EXPECT_EQ(copy->Standard, row->Standard);
    ASSERT_EQ(CountLListElements(&copy->Bays), CountLListElements(&row->Bays));
    // Without this, two empty bay lists would pass the loop below with nothing compared.
    ASSERT_GT(CountLListElements(&copy->Bays), 0);
    // Both lists are walked in step and only a is tested for the end, which the equal counts above
    // allow.
    for (auto *a = static_cast<ParkingBayDetails *>(row->Bays.Head), *b = static_cast<ParkingBayDetails *>(copy->Bays.Head);
         a; a = NextRecord(a), b = NextRecord(b)) {
      EXPECT_EQ(a->Number, b->Number);
      // Compared exactly, even this far from the origin: the copy's bay points must match the
      // source to the last bit.
      EXPECT_EQ(a->Ends[1].Point.x, b->Ends[1].Point.x);
      EXPECT_EQ(a->Ends[1].Point.y, b->Ends[1].Point.y);
    }
    const bool temporary = flag == 2;
    EXPECT_EQ(copy->HostData.NoNumber, temporary ? 1 : 0);
    EXPECT_EQ(copy->HostData.EditedInDrag, temporary ? 1 : 0);
    // A temporary copy and its source point at each other; a plain copy leaves both links null.
    EXPECT_EQ(copy->CopySource, temporary ? row : nullptr);
    EXPECT_EQ(row->CurrentEditCopy, temporary ? copy : nullptr);
    // No copy counts as resident in the drawing, whether plain or temporary.
    EXPECT_EQ(IsDrawingResidentParkingRow(copy), 0);
  }
  // A source entity without a row gives the target a fresh, empty row.
  DwgExternalEntity *empty = AsEntity(drawing, nullptr), *target = AsEntity(drawing, nullptr);
  ASSERT_EQ(kind->Clone(target, empty, 0), 1);
  auto *fresh = AsParkingRow(target->MelbrinCadEntity);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Vertices.Head, nullptr);
  DropDwgDrawing(&drawing);
}

TEST_F(RowKindTest, BasePointIsTheFirstVertexOrTheOriginAndListingWritesNothing) {
  ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(1100);
  ParkingRowDetails *bare = NewRow(PoolStandard());
  // Starts away from zero, so the origin expected for a row without vertices must have been
  // written.
  sPoint point{5, 6, 7};
  EXPECT_EQ(kind->GetBasePoint(bare, &point), 1);
  EXPECT_EQ(point.x, 0.0);
  EXPECT_EQ(point.y, 0.0);
  EXPECT_EQ(point.z, 0.0);
  ParkingRowDetails *row = LaidOutRow(20.0, {-3e5, 4e5, 0});
  EXPECT_EQ(kind->GetBasePoint(row, &point), 1);
  EXPECT_EQ(point.x, -3e5);
  EXPECT_EQ(point.y, 4e5);
  // Cleared so that only what listing writes would be seen.
  RecordedHostText::Lines().clear();
  EXPECT_EQ(kind->List(row), 1);
  EXPECT_TRUE(RecordedHostText::Lines().empty());
  EXPECT_EQ(kind->UpdateInfoDialogs(row), 1);
  ASSERT_FALSE(ParkingHostFakes::Get().reportUpdates.empty());
  // Only the last report is looked at, since other steps may have asked for one before.
  EXPECT_EQ(ParkingHostFakes::Get().reportUpdates.back(), row->HostData.Settings);
  DropParkingRow(&bare);
  DropParkingRow(&row);
}

// The layers a laid-out row of layering convention 1 draws on, written out here from the element list.
const std::set<std::u16string> kRowLayers = {u"Bays", u"BayNumbers", u"BayKerbNumbers", u"BayWheelStops",
                                             u"BaySafetyPosts", u"BayPrivacyPosts", u"BaySymbols",
                                             u"RowDefinitionLines", u"RowAisleWidthLines", u"RowFlowDirection"};

// Explodes a kind-901 entity of row into a new drawing: the entities made on each layer; a made entity
// that is not plain, or has no layer, fails the test.
std::map<std::u16string, int32_t> ExplodedLayers(ParkingRowDetails *row) {
  std::map<std::u16string, int32_t> layers;
  // The row is exploded from one drawing into another, so the target's list holds nothing but the
  // entities made from it.
  DwgEntityDrawing *drawing = NewDwgDrawing(1), *target = NewDwgDrawing(1);
  DwgExternalEntity *entity = NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, STRUCTID_DwgEntityOstraneParkingRow);
  entity->MelbrinCadEntity = row;
  DwgEntity *parent = &WorldViewPtr(target)->Entity;
  EXPECT_EQ(ExplodeDwgEntityIntoDrawing(parent, &entity->Entity, 0), 1);
  for (auto *e = static_cast<DwgEntity *>(DwgEntityList(parent)->Head); e; e = NextRecord(e)) {
    EXPECT_FALSE(IsDwgExternalEntity(e));
    const DwgEntityAttribs *a = DwgEntityAttribsOf(e);
    if (!a || !a->Layer) {
      ADD_FAILURE() << "an exploded entity without a layer";
      // The failure is recorded and the count goes on, so one bad entity does not hide the others.
      continue;
    }
    ++layers[sCharPtr(a->Layer->LayerName)];
  }
  // Must come before the drawings are dropped, or the source drawing would free the row that the
  // caller goes on using.
  entity->MelbrinCadEntity = nullptr;  // the row stays the test's
  DropDwgDrawing(&target);
  DropDwgDrawing(&drawing);
  return layers;
}

TEST_F(RowKindTest, ALaidOutRowExplodesIntoPlainEntitiesOnItsLayers) {
  ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
  ParkingRowDetails *row = LaidOutRow(48.0, {2e5, 2e5, 0});
  // Set before exploding, because the row definition lines are expected among the layers below.
  row->HostData.Settings->PlotConstructionLines = 1;
  const std::map<std::u16string, int32_t> layers = ExplodedLayers(row);
  // Stops the test here if the layer is absent, as the at() below would throw.
  ASSERT_TRUE(layers.count(u"Bays"));
  // Every bay has at least its two side lines.
  EXPECT_GE(layers.at(u"Bays"), 2 * CountLListElements(&row->Bays));
  EXPECT_TRUE(layers.count(u"RowDefinitionLines"));
  // Works one way only: a layer outside the list fails, but a listed layer may stay unused by this
  // row.
  for (const auto &[layer, count] : layers) EXPECT_TRUE(kRowLayers.count(layer)) << Utf16ToUtf8(layer);
  DropParkingRow(&row);
}

TEST_F(RowKindTest, ARowOfKind901WritesDxfThatTheIndependentReaderAccepts) {
  const std::string python = PythonWithEzdxf();
  if (python.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
  ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
  ParkingRowDetails *row = LaidOutRow(48.0, {-5e5, 1e6, 0});
  row->HostData.Settings->PlotConstructionLines = 1;
  // Counted while the test still holds the row. The counts later serve twice, for the layers to
  // create and for what the reader must find.
  const std::map<std::u16string, int32_t> layers = ExplodedLayers(row);
  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  // The drawing takes the row over here, so dropping the drawing below frees both.
  AsEntity(drawing, row);
  // The writer finds the layers its primitives name; it makes none (the host or the caller does).
  for (const auto &[layer, count] : layers)
    CopyTosChar(SCHAR_TAG, &NewDwgLayer(drawing)->LayerName, layer.c_str());
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("prk-dxf-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "row.dxf";
  drawing->DXFFormat = 2;
  ASSERT_EQ(WriteDXF(drawing, file.u16string().c_str()), 1);
  DropDwgDrawing(&drawing);
  // Read as binary, so the checker gets the bytes just as the writer left them, line ends
  // included.
  std::ifstream in(file, std::ios::binary);
  const std::string dxf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file holds what exploding the row makes, layer by layer.
  std::ostringstream expected;
  expected << "audit\n";
  for (const auto &[layer, count] : layers)
    expected << "layer " << Utf16ToUtf8(layer) << "\ncount *[layer==\"" << Utf16ToUtf8(layer) << "\"] " << count << "\n";
  // The expected text is a list of checks: an audit, then for each layer its presence and its
  // exact number of entities. Twelve entities on Bays would give "layer Bays" and a count line
  // ending in 12.
  const DxfCheckResult check = CheckDxf(python, folder, dxf, expected.str());
  EXPECT_EQ(check.status, 0) << check.output;
  std::filesystem::remove_all(folder);
}

}  // namespace
