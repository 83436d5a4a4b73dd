// The full host's interactive object commands, general drag tool, jig prompts and script drive against the
// host stand-in's drag loop: keywords and prompts, the jig's statuses, the object commands on a test kind
// (a handler record with grips, move, rotate and recalculation), the roundabout and stand chains with test
// services in the junction and stand slots, and the script drive with test script services.
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_Interactive.h"
#include "HOST/VRX/VRX_Jigs.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_pline.h"
#include "inc/AirportStand.h"
#include "inc/InteractiveCommandData.h"
#include "inc/LIB_JTN.h"
#include "inc/ObjectEnablerExports.h"
#include "inc/StructIDs.h"
#include "inc/UserInterfaceServices.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdJig.h"
#include "platform/win/WinString.h"
#include "tests/vrx/VrxFixture.h"

#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Tags the TestRecord layout. TestMove changes Base only in records with this id, and
// TestJigCloneData copies Base and Heading only for it, so a junction or stand record is never
// written through the TestRecord fields.
constexpr int16_t kTestKindID = 9001;  // the struct id of the test kind's record
// TestEntityType answers this number for any record and TestFindKind finds gTestKind under it. The
// two must agree, or the grip handlers below are not reached.
constexpr uint32_t kTestEntityType = 904;

// The test kind: a base point and a heading, moved and turned by the drawing-model test services.
struct TestRecord : MelbrinCadEntity {
  // Records are allocated with calloc and duplicated with memcpy, so the fields must stay plain
  // data. A member with a constructor or its own heap memory would break both.
  sPoint Base;
  double Heading;
};

// ---- what the test services heard ------------------------------------------------------------------------

struct Heard {
  // Calls in the order they were heard, with their arguments formatted into the text. Some tests
  // compare the whole list, so an extra entry in any service changes their result.
  std::vector<std::u16string> calls;
  // exists is the answer TestExists gives; 1 lets the commands go on, and 0 makes them stop with a
  // message.
  int32_t saves = 0, undoSaves = 0, exists = 1;
  int32_t engineStepFailsAt = 0;  // the junction step sub-command that fails (0 none)
  int32_t dialogAnswer = 1;
  // The Hidden byte as the latest undo save saw it; an earlier save's value is overwritten.
  uint8_t hiddenAtUndoSave = 0;
  std::vector<uint8_t> hiddenInSamples;
  // Arms accepted by TestAddArm belong to the test from then on. They must be freed before gHeard
  // is replaced by a fresh value, because the assignment drops the pointers.
  std::vector<JunctionArm *> arms;
  std::vector<std::vector<sPoint>> armVertices;
  // Answers of TestNextScript in turn, wrapping after four. 3 also hands out a state and an edit
  // code; 1 is returned with nothing set.
  int32_t nextScriptResults[4] = {3, 1, 1, 1};
  int32_t nextScriptCalls = 0;
  std::vector<std::pair<int32_t, PathHeader *>> edits;
  // Handed to the script drive by TestMaintainScript. At 0 the dialog closes with no command to
  // run.
  int32_t maintainCommand = 0;
  std::vector<std::pair<uint8_t, uint8_t>> bytesInGripMoves;  // edited and preview bytes during MoveGrip
};
Heard gHeard;
// The services are plain functions with no access to the fixture, so its settings pointer is
// mirrored here for them.
DrawingSettings *gSettings = nullptr;
std::vector<MelbrinCadEntity *> gCopies;  // records made by the copy service, freed by the fixture

bool HeardCall(const std::u16string &call) { return VrxHasCall(gHeard.calls, call); }
size_t CountCalls(const std::u16string &prefix) { return VrxCountCalls(gHeard.calls, prefix); }

// ---- host entities carrying the records ----------------------------------------------------------------------

VdRxClass *gProgramClass = nullptr;

// Gives the number of bytes the drag copy allocates and copies. A larger record type used with
// NewObject needs its own case, or its clone would be cut to the size of a TestRecord. The default
// also suits a TestRecord whose struct id a test has changed to another kind.
size_t RecordSize(const MelbrinCadEntity *record) {
  switch (record->Header.StructID) {
    case STRUCTID_JunctionRoundabout: return sizeof(JunctionRoundabout);
    case STRUCTID_AirportStand: return sizeof(AirportStand);
    default: return sizeof(TestRecord);
  }
}

// Host entity that carries a record by raw pointer. An entity in the drawing leaves owns false,
// and its record is freed by the fixture; a clone owns its private copy and frees it in the
// destructor. Confusing the two gives a double free or a leak.
class TestProgramEntity : public VdDbEntity {
 public:
  ~TestProgramEntity() override {
    if (owns) std::free(record);
  }
  MelbrinCadEntity *record = nullptr;
  bool owns = false;
  VdRxClass *isA() const override { return gProgramClass; }
  // The drag copy: an entity of its own with a copy of the record (no grips of its own).
  VdRxObject *clone() const override {
    auto *copy = new TestProgramEntity();
    const size_t size = RecordSize(record);
    copy->record = static_cast<MelbrinCadEntity *>(std::malloc(size));
    std::memcpy(static_cast<void *>(copy->record), record, size);
    // The memcpy also copied the grip list's node pointers. Without this reset the copy and the
    // original would share the nodes, and releasing one list would leave the other pointing at
    // freed memory.
    copy->record->HostData.Grips = DwgEntityGripList{};
    copy->record->HostData.ActiveGrip = nullptr;
    copy->owns = true;
    return copy;
  }
};

// The class check comes before the cast, so an ordinary host entity such as a road polyline gives
// null instead of being read as a TestProgramEntity.
MelbrinCadEntity *TestEngineRecord(const VdDbObject *object) {
  return object && object->isA() == gProgramClass ? static_cast<const TestProgramEntity *>(object)->record : nullptr;
}
// The drag copy's record refreshed from the entity's: the kind's values and the not-drawn byte.
int32_t TestJigCloneData(const VdDbObject *source, VdDbObject *target) {
  // Both sides must be program entities, else -1 and nothing is copied. The grips are left alone,
  // so the drag copy keeps the empty list that clone gave it.
  MelbrinCadEntity *from = TestEngineRecord(source), *to = TestEngineRecord(target);
  if (!from || !to) return -1;
  to->HostData.Hidden = from->HostData.Hidden;
  // Only the source's struct id is tested; the target is taken to be its clone and so of the same
  // layout. For junctions and stands just the Hidden byte is refreshed.
  if (from->Header.StructID == kTestKindID) {
    static_cast<TestRecord *>(to)->Base = static_cast<TestRecord *>(from)->Base;
    static_cast<TestRecord *>(to)->Heading = static_cast<TestRecord *>(from)->Heading;
  }
  return 1;
}
void *TestExportLookup(const char *name) {
  if (std::strcmp(name, kExportEntityEngineRecord) == 0) return reinterpret_cast<void *>(&TestEngineRecord);
  if (std::strcmp(name, kExportEntityJigCloneData) == 0) return reinterpret_cast<void *>(&TestJigCloneData);
  return nullptr;
}

// Appends the entity to the current drawing's model space and closes it.
VdDbObjectId AppendToModelSpace(VdDbEntity *entity) {
  // Returns the id because the entity is closed on the way out: from here the drawing holds it and
  // callers must reopen it by id. The pointer passed in should not be used again.
  entity->setDatabaseDefaults(vdDocDatabase());
  VdDbObjectId id;
  VdDbBlockTableRecord *space = nullptr;
  EXPECT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(space->appendVdDbEntity(id, entity), Vd_eOk);
  space->close();
  entity->close();
  return id;
}

// Ties record and entity both ways: the entity points at the record, and the record stores the
// entity's id in HostEntityID, which TestDelete needs to find what to erase. owns stays false, so
// the caller must keep the record alive while the drawing is open and free it afterwards.
VdDbObjectId AddProgramEntity(MelbrinCadEntity *record) {
  auto *entity = new TestProgramEntity();
  entity->record = record;
  const VdDbObjectId id = AppendToModelSpace(entity);
  SetCADObjectIdfromObjectId(&record->HostData.HostEntityID, id);
  return id;
}

// ---- the test kind's handlers and the drawing-model services --------------------------------------------------

void AppendGrip(DwgEntityGripList *list, void *source, double x, double y) {
  // Adds at the tail, so Head is the first grip defined and Tail the newest. Tests select their
  // active grip through these two ends.
  auto *grip = static_cast<DwgEntityGrip *>(std::calloc(1, sizeof(DwgEntityGrip)));
  grip->SourceObject = source;
  grip->Point = sPoint{x, y, 0.0};
  grip->Header.Prev = list->Grips.Tail;
  if (list->Grips.Tail) static_cast<DwgEntityGrip *>(list->Grips.Tail)->Header.Next = grip;
  else list->Grips.Head = grip;
  list->Grips.Tail = grip;
}
int32_t TestReleaseGrips(DwgEntityGripList *list) {
  // The next pointer is read before the node is freed. The list is then emptied, so a second
  // release does nothing; a null list is accepted. ActiveGrip lives outside the list and is not
  // cleared here.
  for (void *grip = list ? list->Grips.Head : nullptr; grip;) {
    void *next = static_cast<DwgEntityGrip *>(grip)->Header.Next;
    std::free(grip);
    grip = next;
  }
  if (list) list->Grips = LinkedList{};
  return 1;
}
// Picks the nearest grip whatever its distance, as the tolerance argument is ignored. With grips
// at x = 0 and x = 10, a pick at 9,0 is 9 from the first and 1 from the second, so the second
// wins. On a tie the earlier grip stays, and an empty list gives null.
DwgEntityGrip *TestSelectGrip(DwgEntityGripList *list, const sPoint *pick, double) {
  DwgEntityGrip *best = nullptr;
  double bestDistance = 0.0;
  for (auto *grip = static_cast<DwgEntityGrip *>(list->Grips.Head); grip;
       grip = static_cast<DwgEntityGrip *>(grip->Header.Next)) {
    const double d = std::hypot(grip->Point.x - pick->x, grip->Point.y - pick->y);
    if (!best || d < bestDistance) best = grip, bestDistance = d;
  }
  return best;
}
// The two grips stand at fixed places and do not follow Base. After a move to 5,5 the next
// definition still puts them at 0,0 and 10,0, which keeps later picks in the tests predictable.
int32_t TestDefineGrips(void *record, double, DwgEntityGripList *grips) {
  gHeard.calls.push_back(u"DefineGrips");
  AppendGrip(grips, record, 0.0, 0.0);
  AppendGrip(grips, record, 10.0, 0.0);
  return 1;
}
int32_t TestMoveGrip(void *record, DwgEntityGrip *grip, sPoint *point, uint16_t *) {
  gHeard.calls.push_back(WFormatString(u"MoveGrip %g,%g to %g,%g", grip->Point.x, grip->Point.y, point->x, point->y));
  auto *r = static_cast<TestRecord *>(record);
  // Taken during the call, because the two bytes may be set just for the move and put back
  // afterwards; reading them after the command would miss that.
  gHeard.bytesInGripMoves.emplace_back(r->HostData.EditedInDrag, r->HostData.Preview);
  // Sets Base to the target itself, not by the grip's offset, so a test can read the final cursor
  // position straight from the record.
  r->Base = *point;
  return 1;
}
// Serves as GripEditFinished; the flag goes into the call text so the expected lists can tell the
// calls with 0 from those with 1.
int32_t TestRecalculate(void *, uint8_t flag) {
  gHeard.calls.push_back(WFormatString(u"Recalculate %d", int32_t(flag)));
  return 1;
}
int32_t TestGripSelectionEnd(int32_t) {
  gHeard.calls.push_back(u"GripSelectionEnd");
  return 1;
}
// Value-initialised first, so each handler not set here stays null. The lambda lets the table be
// filled once, before the tests start.
DwgExternalEntityFunctions gTestKind = [] {
  DwgExternalEntityFunctions kind{};
  kind.EntityType = kTestEntityType;
  kind.DefineGrips = &TestDefineGrips;
  kind.MoveGrip = &TestMoveGrip;
  kind.GripEditFinished = &TestRecalculate;
  kind.GripEditStopped = &TestGripSelectionEnd;
  return kind;
}();
DwgExternalEntityFunctions *TestFindKind(int32_t id) { return id == int32_t(kTestEntityType) ? &gTestKind : nullptr; }
int32_t TestEntityType(const void *) { return int32_t(kTestEntityType); }

int32_t TestMove(void *record, sPoint *from, sPoint *to) {
  auto *r = static_cast<TestRecord *>(record);
  // The junction and stand records reach this service too. They have no Base at this place, so
  // they are reported as moved but left untouched.
  if (r->Header.StructID != kTestKindID) return 1;
  // Two modes. With a from point Base is shifted by the difference: from 2,3 to 7,-1 adds 5 to x
  // and takes 4 from y. Without one, Base is placed at the target. The shift mode also sets z to
  // 0.
  if (from) r->Base = sPoint{r->Base.x + to->x - from->x, r->Base.y + to->y - from->y, 0.0};
  else r->Base = *to;
  return 1;
}
// Turns Base counterclockwise about the centre by an angle in radians and adds the same angle to
// Heading, without reducing it. An offset of (6, -4) becomes (-6, 4) after a half turn and (-4,
// -6) after a further quarter.
int32_t TestRotate(void *record, sPoint *centre, double angle) {
  auto *r = static_cast<TestRecord *>(record);
  const double dx = r->Base.x - centre->x, dy = r->Base.y - centre->y;
  r->Base = sPoint{centre->x + dx * std::cos(angle) - dy * std::sin(angle),
                   centre->y + dx * std::sin(angle) + dy * std::cos(angle), 0.0};
  r->Heading += angle;
  return 1;
}

// ---- host and user-interface services ---------------------------------------------------------------------------

int32_t TestCADMsg(int32_t id, const char16_t *, const char16_t *) {
  gHeard.calls.push_back(WFormatString(u"CADMsg %d", id));
  return 1;
}
DrawingSettings *TestCurrentSettings() { return gSettings; }
int32_t TestExists(DrawingSettings *, int32_t) { return gHeard.exists; }
int32_t TestSave(void *) {
  ++gHeard.saves;
  return 1;
}
int32_t TestUndoSave(void *object) {
  ++gHeard.undoSaves;
  gHeard.hiddenAtUndoSave = static_cast<MelbrinCadEntity *>(object)->HostData.Hidden;
  return 1;
}
int32_t TestOpenForEdit(void *) { return 1; }
// Makes a new record with the source's Base only, so Heading starts at 0. It is appended to model
// space at once, which makes it the newest program entity there, and gCopies keeps it for TearDown
// to free.
int32_t TestCopy(void **copy, void *object, int32_t) {
  const auto *source = static_cast<const TestRecord *>(object);
  auto *made = static_cast<TestRecord *>(std::calloc(1, sizeof(TestRecord)));
  made->Header.StructID = kTestKindID;
  made->Base = source->Base;
  AddProgramEntity(made);
  gCopies.push_back(made);
  gHeard.calls.push_back(u"Copy");
  *copy = made;
  return 1;
}
// Erases the record's entity; the record goes with it (the test keeps no pointer to an erased copy's record).
int32_t TestDelete(MelbrinCadEntity **entity) {
  // Finds the entity through the id stored in the record and erases it. Delete is logged even if
  // the entity can't be opened, so a test that needs proof of the erasure must also ask IsErased.
  // The caller's pointer is set to null.
  VdDbObjectId id;
  VdDbEntity *object = nullptr;
  if (GetCADObjectId(&(*entity)->HostData.HostEntityID, &id) == 1 &&
      vdbOpenObject(object, id, VdOpenMode::kForWrite) == Vd_eOk) {
    object->erase();
    object->close();
  }
  gHeard.calls.push_back(u"Delete");
  *entity = nullptr;
  return 1;
}

// Junction steps: the step that gGeard.engineStepFailsAt names fails; each call is heard with its flag.
int32_t TestJunctionStep(Junction *junction, int32_t command, sPoint *, int32_t first) {
  // The command number and the first flag are both in the text, so a test can count one step's
  // calls with first set and leave out its drag samples.
  gHeard.calls.push_back(WFormatString(u"Junction %d %d", command, first));
  // Calls with first at 0 are the drag samples; their Hidden byte shows whether the junction was
  // being drawn by then.
  if (!first) gHeard.hiddenInSamples.push_back(junction->HostData.Hidden);
  // 0 reports failure. With engineStepFailsAt at its default 0 no real command number matches, so
  // each step succeeds.
  return command == gHeard.engineStepFailsAt ? 0 : 1;
}
int32_t TestRecalculateJunction(Junction *, int32_t) { return 1; }
// The arm is zeroed and numbered one above the count of arms already accepted. An arm that is
// created and then refused is not counted, so its number is given out again.
int32_t TestCreateArm(Junction *, JunctionArm **out, const CADObjectIdentifier *alignment, const char16_t *) {
  *out = static_cast<JunctionArm *>(std::calloc(1, sizeof(JunctionArm)));
  (*out)->ArmIndex = int32_t(gHeard.arms.size()) + 1;
  // The two texts differ so that a test can show no alignment id was passed for a road that is a
  // plain polyline. CountCalls matches by prefix, so counting "CreateArm" would include both.
  gHeard.calls.push_back(alignment ? u"CreateArm aligned" : u"CreateArm");
  return 1;
}
int32_t TestAddArmDialog(HWND, Junction *, JunctionArm *) { return gHeard.dialogAnswer; }
int32_t TestAddArm(Junction *, JunctionArm *arm, uint8_t, const sPoint *, const sPLine *polyline, int32_t) {
  // The points are copied out because the polyline belongs to the caller, who may drop its
  // vertices after this call. The arm pointer is kept as it is, and the test must free it.
  std::vector<sPoint> vertices;
  for (const sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->Next) vertices.push_back(v->Point);
  gHeard.armVertices.push_back(vertices);
  gHeard.arms.push_back(arm);
  return 1;
}
// Frees an arm that was never accepted. One already in gHeard.arms must not come here, or TearDown
// would free it again.
int32_t TestDeleteArm(JunctionArm **arm) {
  std::free(*arm);
  *arm = nullptr;
  gHeard.calls.push_back(u"DeleteArm");
  return 1;
}
// Returns a zeroed vertex linked in at the tail, for the caller to fill in. An empty polyline gets
// it as both head and tail.
sPLineVertex *TestNewVertex(sPLine *polyline, const char *, int32_t) {
  auto *vertex = static_cast<sPLineVertex *>(std::calloc(1, sizeof(sPLineVertex)));
  vertex->Prev = polyline->GetLastVertex();
  if (vertex->Prev) vertex->Prev->Next = vertex;
  else polyline->Vertices.Head = vertex;
  polyline->Vertices.Tail = vertex;
  return vertex;
}
int32_t TestDropVertices(sPLine *polyline) {
  for (sPLineVertex *v = polyline->GetFirstVertex(); v;) {
    sPLineVertex *next = v->Next;
    std::free(v);
    v = next;
  }
  polyline->Vertices = LinkedList{};
  return 1;
}
// Logs just the kind and the value. The road test expects the values 1 and 2, the same numbers
// TestCreateArm gives its first two arms.
int32_t TestReactor(void *, const CADObjectIdentifier *, int32_t kind, int32_t, int32_t value, const char16_t *,
                    const char16_t *) {
  gHeard.calls.push_back(WFormatString(u"Reactor %d %d", kind, value));
  return 1;
}
int32_t TestVisibility(DrawingSettings *, Junction *, int32_t command) {
  gHeard.calls.push_back(WFormatString(u"Visibility %d", command));
  return 1;
}
int32_t TestEditJunction(HWND, int32_t, int32_t, int32_t, const sPoint *) {
  gHeard.calls.push_back(u"EditJunction");
  return gHeard.dialogAnswer;
}
int32_t TestStandStep(InteractiveCommandData *data, AirportStand *, int32_t command, sPoint *, int32_t prepare) {
  // The step must receive the shared command data, not a copy, since the command keeps its state
  // there between calls.
  EXPECT_EQ(data, GetInteractiveCommandDataPtr());
  gHeard.calls.push_back(WFormatString(u"Stand %d %d", command, prepare));
  return 1;
}

// Script services.
int32_t TestLoadScript(HWND, const char16_t *file, DrawingSettings *) {
  // Loading always fails here, which lets the script test see the failure message without a script
  // file.
  gHeard.calls.push_back(WFormatString(u"LoadScript %ls", file));
  return -1;
}
int32_t TestMaintainScript(HWND, DrawingSettings *, int32_t *command) {
  gHeard.calls.push_back(u"MaintainScript");
  *command = gHeard.maintainCommand;
  return 1;
}
int32_t TestStartScript(DrawingSettings *) { return 1; }
int32_t TestNextScript(DrawingSettings *, PathHeader **, ObjectMapEntry *, int32_t *state, int32_t *code) {
  // The count goes up after the read, so the first call takes entry 0. By default that is 3, which
  // hands out an edit line, and the second call gets 1.
  const int32_t result = gHeard.nextScriptResults[gHeard.nextScriptCalls++ % 4];
  if (result == 3) {
    *state = 14;
    *code = 2040;
  }
  return result;
}
int32_t TestEditPath(int32_t subCommand, PathHeader *path) {
  // The sub-command is stored beside the path pointer, so a test can see that the code from
  // TestNextScript and the caller's path arrived together. The path is only compared, never read.
  gHeard.edits.emplace_back(subCommand, path);
  return 1;
}

// Fixture that opens a fresh drawing, puts the test services into the slot block and owns the
// records made by NewObject. Tests queue prompt answers, start a command with Run and then look at
// gHeard, the records and the drawing.
class InteractiveTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    vdDocNew();
    vdClearPromptRecord();
    // Each test starts with an empty log and default answers; otherwise calls from the test before
    // would show up in exact comparisons.
    gHeard = Heard{};
    settings_ = static_cast<DrawingSettings *>(std::calloc(1, sizeof(DrawingSettings)));
    gSettings = settings_;
    // Each pair names a slot offset and the function stored there. The cast removes the signature,
    // so the compiler can't check it: a service whose parameters differ from those its caller
    // passes would fail only at run time.
    const std::pair<uint32_t, void *> slots[] = {
        {SLOT_GetString, reinterpret_cast<void *>(&VrxTestGetString)},
        {SLOT_DisplayCADMsg, reinterpret_cast<void *>(&TestCADMsg)},
        {3560, reinterpret_cast<void *>(&TestCurrentSettings)},
        {40, reinterpret_cast<void *>(&VrxTestAllocate)},
        {56, reinterpret_cast<void *>(&VrxTestReleaseList)},
        {9112, reinterpret_cast<void *>(&TestExists)},
        {4120, reinterpret_cast<void *>(&TestSave)},
        {4240, reinterpret_cast<void *>(&TestUndoSave)},
        {4176, reinterpret_cast<void *>(&TestOpenForEdit)},
        {4184, reinterpret_cast<void *>(&TestDelete)},
        {4200, reinterpret_cast<void *>(&TestCopy)},
        {5360, reinterpret_cast<void *>(&TestFindKind)},
        {9160, reinterpret_cast<void *>(&TestEntityType)},
        {5160, reinterpret_cast<void *>(&TestReleaseGrips)},
        {5168, reinterpret_cast<void *>(&TestSelectGrip)},
        {5568, reinterpret_cast<void *>(&TestRotate)},
        {5584, reinterpret_cast<void *>(&TestMove)},
        {4992, reinterpret_cast<void *>(&TestNewVertex)},
        {5512, reinterpret_cast<void *>(&TestDropVertices)},
        {11016, reinterpret_cast<void *>(&TestRecalculateJunction)},
        {11040, reinterpret_cast<void *>(&TestAddArm)},
        {11056, reinterpret_cast<void *>(&TestCreateArm)},
        {11064, reinterpret_cast<void *>(&TestDeleteArm)},
        {11096, reinterpret_cast<void *>(&TestJunctionStep)},
        {11112, reinterpret_cast<void *>(&TestAddArmDialog)},
        {11320, reinterpret_cast<void *>(&TestVisibility)},
        {4432, reinterpret_cast<void *>(&TestReactor)},
        {9848, reinterpret_cast<void *>(&TestEditJunction)},
        {10912, reinterpret_cast<void *>(&TestStandStep)},
        {UISLOT_LoadScript, reinterpret_cast<void *>(&TestLoadScript)},
        {UISLOT_MaintainScript, reinterpret_cast<void *>(&TestMaintainScript)},
        {7464, reinterpret_cast<void *>(&TestStartScript)},
        {7472, reinterpret_cast<void *>(&TestNextScript)},
        {3728, reinterpret_cast<void *>(&TestEditPath)},
    };
    for (const auto &[offset, service] : slots) GVSlot(block(), offset) = service;
    gProgramClass = programClass_.Acquire();
    SetEngineExportLookup(&TestExportLookup);
  }
  void TearDown() override {
    SetEngineExportLookup(nullptr);
    // Answers a test did not use up would otherwise be taken by the first prompt of the next test.
    vdPromptAnswers().clear();
    // The drawing goes first. Its entities hold raw pointers to the records and name the program
    // class in isA, so neither the class nor the records may be released while they still exist.
    vdDocClose();
    programClass_.Release();
    gProgramClass = nullptr;
    for (MelbrinCadEntity *record : records_) {
      TestReleaseGrips(&record->HostData.Grips);
      std::free(record);
    }
    // Arms still in the log are freed here. A test that resets gHeard after adding arms has to
    // free them itself.
    for (JunctionArm *arm : gHeard.arms) std::free(arm);
    for (MelbrinCadEntity *copy : gCopies) std::free(copy);
    gCopies.clear();
    std::free(settings_);
    gSettings = nullptr;
    VrxBlockTest::TearDown();
  }

  // A record of the kind in model space (freed by the fixture).
  template <typename T>
  T *NewObject(int16_t structID) {
    // T must begin with the MelbrinCadEntity part, as the record is reached through that type.
    // Zeroed memory gives it no grips, Hidden at 0 and no active grip.
    auto *record = static_cast<T *>(std::calloc(1, sizeof(T)));
    auto *head = reinterpret_cast<MelbrinCadEntity *>(record);
    head->Header.StructID = structID;
    head->HostData.Settings = settings_;
    records_.push_back(head);
    // Runs in step with records_: ids_[i] is the entity of records_[i]. Copies made by TestCopy go
    // to gCopies instead and do not shift the indexes.
    ids_.push_back(AddProgramEntity(head));
    return record;
  }
  TestRecord *NewTestObject(double x, double y) {
    TestRecord *record = NewObject<TestRecord>(kTestKindID);
    record->Base = sPoint{x, y, 0.0};
    return record;
  }
  bool IsErased(const VdDbObjectId &id) {
    VdDbObject *object = nullptr;
    // The last argument lets erased objects be opened as well, so that isErased can be asked. An
    // id that can't be opened even so counts as erased.
    if (vdbOpenObject(object, id, VdOpenMode::kForRead, true) != Vd_eOk) return true;
    const bool erased = object->isErased();
    object->close();
    return erased;
  }
  VdDbObjectId AddRoad(std::vector<VdPolylineVertex> vertices) {
    auto *road = new VdDbPolyline();
    road->setVertices(vertices);
    return AppendToModelSpace(road);
  }
  static std::u16string Pick(const VdDbObjectId &id) {
    // An entity is picked by answering the prompt with # and its handle in hexadecimal; handle 42
    // becomes "#2A".
    return WFormatString(u"#%llX", static_cast<unsigned long long>(id.handle));
  }
  static void Answer(std::initializer_list<std::u16string> lines) {
    // Adds to the queue without clearing it, and prompts take the answers in order. "~x,y" is a
    // cursor sample during a drag, "x,y" a pick, "<30" a typed angle in degrees, an empty line is
    // Enter and "*CANCEL*" cancels.
    for (const std::u16string &line : lines) vdPromptAnswers().push_back(line);
  }
  int32_t Run(void *object, int32_t command) { return _impStartInteractiveCommandInHost(settings_, object, command); }

  DrawingSettings *settings_ = nullptr;
  std::vector<MelbrinCadEntity *> records_;
  std::vector<VdDbObjectId> ids_;
  VrxProgramClass programClass_;
};

// ---- jig prompts -------------------------------------------------------------------------------------------------

TEST(JigPrompts, KeywordsComeFromTheFirstWordWithALatinCapital) {
  // A word that starts with a capital is the keyword, so "zoom In" gives "In". With no capital at
  // all the first word is used and repeated after &. Accented Latin capitals count, Greek ones do
  // not, and the multiplication sign U+00D7 does not either, though it sits among the accented
  // capitals.
  const struct {
    const char16_t *option, *keyword;
  } cases[] = {{u"Exit", u"Exit"},          {u"exit", u"exit&exit"},         {u"zoom In", u"In"},
               {u"e(X)it", u"X&e(X)it"},    {u"Drive Click", u"Drive"},      {u"\u00C9mile x", u"\u00C9mile"},
               {u"\u0391\u0392", u"\u0391\u0392&\u0391\u0392"},             {u"a \u00D7b", u"a&a"}};
  for (const auto &c : cases) {
    // The old text shows that the buffer is overwritten in each case. A null option must instead
    // leave it as it was and return the same pointer.
    char16_t keyword[kJigKeywordChars] = u"old";
    EXPECT_EQ(std::u16string(MakeKeyWordFromOption(c.option, keyword)), c.keyword) << Utf16ToUtf8(c.option);
  }
  char16_t untouched[kJigKeywordChars] = u"old";
  EXPECT_EQ(MakeKeyWordFromOption(nullptr, untouched), untouched);
  EXPECT_EQ(std::u16string(untouched), u"old");
  // A keyword is cut at 99 characters.
  const std::u16string longWord(300, u'A');
  char16_t keyword[kJigKeywordChars];
  EXPECT_EQ(std::u16string(MakeKeyWordFromOption(longWord.c_str(), keyword)).size(), 99u);
}

TEST_F(InteractiveTest, OptionsNotOfferedTakeNoNumberAndNoSeparator) {
  GVSlot(block(), SLOT_GetString) = reinterpret_cast<void *>(+[](int32_t id, char16_t *buffer, int32_t bytes, const char16_t *,
                                                                 const char16_t *, const char16_t *, const char16_t *) {
    const char16_t *texts[] = {u"T", u"Alpha", u"Beta", u"Gamma"};
    // The service is given the buffer size in bytes, while the copy takes characters of two bytes
    // each, hence the halving.
    WStrCpy(buffer, size_t(bytes / 2), texts[id]);
    return int32_t(1);
  });
  int32_t counter = 0;
  // The stale text proves that StartJigPrompt clears the keyword list before any option is added.
  std::u16string keywords = u"stale", prompt;
  EXPECT_EQ(StartJigPrompt(0, &counter, &keywords, &prompt), 1);
  EXPECT_EQ(counter, 1);
  EXPECT_TRUE(keywords.empty());
  prompt += u"[";
  // The counter starts at 1, goes to 2 with Alpha, stays there for Beta, which is not offered, and
  // reaches 3 with Gamma. The twelve options added at the end bring it to 15.
  EXPECT_EQ(AddJigOption(1, 1, 0, &counter, &keywords, &prompt), 1);
  EXPECT_EQ(AddJigOption(2, 0, 0, &counter, &keywords, &prompt), -1);
  EXPECT_EQ(AddJigOption(3, 1, 1, &counter, &keywords, &prompt), 2);
  prompt += u"]:";
  EXPECT_EQ(prompt, u"T[Alpha/<Gamma>]:");
  EXPECT_EQ(keywords, u"Alpha Gamma");
  EXPECT_EQ(JigDefaultOptionNumber(), 1);
  // Twelve long options no longer overflow: the prompt and the list simply grow.
  for (int i = 0; i < 12; ++i) AddJigOption(1, 1, 0, &counter, &keywords, &prompt);
  EXPECT_EQ(counter, 15);
}

// ---- the general jig --------------------------------------------------------------------------------------------

struct Applied {
  // One call of the jig's callback. The point is held by value, because the jig's own point
  // changes with the next sample.
  MelbrinCadEntity *record;
  int32_t pointFlag;
  sPoint point;
  int32_t angleFlag;
  double angle;
};
std::vector<Applied> gApplied;
// Logs the update and leaves the record unchanged, so the jig's behaviour is seen apart from any
// real move. It reads the point without a check, so the jig must pass one.
int32_t RecordApplied(void *, MelbrinCadEntity *record, int32_t pointFlag, sPoint *point, int32_t angleFlag,
                      double angle) {
  gApplied.push_back({record, pointFlag, *point, angleFlag, angle});
  return 1;
}

TEST_F(InteractiveTest, TheGeneralJigAnswersEachDragStatus) {
  TestRecord *record = NewTestObject(0, 0);
  VdDbEntity *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, ids_[0], VdOpenMode::kForRead), Vd_eOk);
  // The angle base and ortho mode get values a new test can recognise; after each drag both must
  // be as they were set here.
  vdDocDatabase()->setAngbase(kPi / 2.0);
  vdDocDatabase()->setOrthomode(true);
  // Enter gives result 1 with picked 0, and a pick gives 1 with 1. A cancel gives 0 and a word
  // gives no pick; both leave picked at its old value. A known word succeeds only when the caller
  // takes the keyword number. Kind 3 adds the angle base: cursor direction pi plus pi/2 is 3pi/2,
  // reduced to -pi/2, while kind 2 keeps a typed 30 degrees as pi/6.
  const struct {
    std::vector<std::u16string> answers;
    int32_t kind;
    bool withKeywordOut;
    int32_t result, picked, keyword, onEntity;  // onEntity: callbacks applied to the entity itself
    double angle;
  } cases[] = {
      {{u""}, 1, false, 1, 0, 0, 0, 0.0},
      {{u"~1,1", u"~2,2", u"3,3"}, 1, false, 1, 1, 0, 1, 0.0},
      {{u"~1,1", u"*CANCEL*"}, 1, false, 0, -7, 0, 0, 0.0},
      {{u"beta"}, 1, true, 1, -7, 2, 0, 0.0},
      {{u"beta"}, 1, false, -1, -7, 0, 0, 0.0},
      {{u"what"}, 1, false, -1, -7, 0, 0, 0.0},
      {{u"<30"}, 2, false, 1, 1, 0, 1, kPi / 6.0},
      {{u"<30"}, 3, false, 1, 1, 0, 1, kPi / 2.0 + kPi / 6.0},
      {{u"~0,-1", u"-1,0"}, 3, false, 1, 1, 0, 1, -kPi / 2.0},  // pi/2 + pi: reduced
  };
  for (const auto &c : cases) {
    gApplied.clear();
    vdPromptAnswers().assign(c.answers.begin(), c.answers.end());
    // -7 is a value the jig would not return here, so finding it afterwards means the output was
    // not written.
    int32_t picked = -7, keyword = -7;
    sPoint point{};
    const int32_t result = StartOstrMelbrinGeneralJig(nullptr, &RecordApplied, entity, c.kind, u"Drag\n", u"Alpha Beta",
                                                      c.withKeywordOut ? &keyword : nullptr, nullptr, &picked, &point);
    const std::string name = Utf16ToUtf8(c.answers.back());
    EXPECT_EQ(result, c.result) << name;
    EXPECT_EQ(picked, c.picked) << name;
    if (c.withKeywordOut) {
      EXPECT_EQ(keyword, c.keyword) << name;
    }
    int32_t onEntity = 0;
    // The drag samples are applied to the clone's record, which has another address. Matching the
    // entity's own record therefore counts only the final update, which must not happen on Enter,
    // cancel or a word.
    for (const Applied &a : gApplied) onEntity += a.record == record ? 1 : 0;
    EXPECT_EQ(onEntity, c.onEntity) << name;
    if (c.onEntity) {
      EXPECT_NEAR(gApplied.back().angle, c.angle, 1e-12) << name;
    }
    // The prompt's trailing newline is removed and one is put in front.
    EXPECT_EQ(vdPromptRecord().back(), u"\nDrag");
    EXPECT_DOUBLE_EQ(vdDocDatabase()->angbase(), kPi / 2.0);
    EXPECT_TRUE(vdDocDatabase()->orthomode());
  }
  // Samples go to the drag copy, one update each; the pick at the last sample is not sampled again.
  gApplied.clear();
  Answer({u"~1,1", u"~5,-2", u"5,-2"});
  int32_t picked = 0;
  sPoint point{};
  EXPECT_EQ(StartOstrMelbrinGeneralJig(nullptr, &RecordApplied, entity, 1, u"Drag", nullptr, nullptr, nullptr, &picked,
                                       &point),
            1);
  // Two samples on the drag copy and the final pick on the entity itself make three.
  ASSERT_EQ(gApplied.size(), 3u);
  EXPECT_NE(gApplied[0].record, record);
  EXPECT_EQ(gApplied[2].record, record);
  EXPECT_EQ(gApplied[2].point.x, 5.0);
  EXPECT_EQ(point.y, -2.0);
  entity->close();
}

TEST_F(InteractiveTest, AGripsOnlyRecordWhoseNearestGripIsSelectedGivesNoUpdate) {
  TestRecord *record = NewTestObject(0, 0);
  TestDefineGrips(record, 0.0, &record->HostData.Grips);
  record->HostData.GripsOnly = 1;
  // The grip at 0,0 is the active one. The samples at 0.5,0 and 1,0.5 are nearest to it and give
  // no update; 9,0 is 1 away from the other grip at 10,0 and gives one. The closing Enter ends the
  // drag with nothing picked.
  record->HostData.ActiveGrip = static_cast<DwgEntityGrip *>(record->HostData.Grips.Grips.Head);
  VdDbEntity *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, ids_[0], VdOpenMode::kForRead), Vd_eOk);
  gApplied.clear();
  Answer({u"~0.5,0", u"~1,0.5", u"~9,0", u""});
  int32_t picked = -1;
  EXPECT_EQ(StartOstrMelbrinGeneralJig(nullptr, &RecordApplied, entity, 1, u"Grip", nullptr, nullptr, nullptr, &picked,
                                       nullptr),
            1);
  EXPECT_EQ(picked, 0);
  EXPECT_EQ(gApplied.size(), 1u);  // only the sample nearest the other grip
  entity->close();
}

// ---- object commands on the test kind ----------------------------------------------------------------------------

TEST_F(InteractiveTest, CopyThenCancelLeavesTheOriginalAndAPickPlacesTheCopy) {
  TestRecord *original = NewTestObject(3, 4);
  Answer({u"~7,7", u"*CANCEL*"});
  EXPECT_EQ(Run(original, 4010), 0);
  EXPECT_TRUE(HeardCall(u"Delete"));
  EXPECT_EQ(original->Base.x, 3.0);
  EXPECT_FALSE(IsErased(ids_[0]));
  // A cancelled command must also drop its object from the shared data, because the copy it
  // pointed to has been deleted.
  EXPECT_EQ(GetInteractiveCommandDataPtr()->Entity, nullptr);

  gHeard.calls.clear();
  Answer({u"10,0"});
  EXPECT_EQ(Run(original, 4010), 1);
  EXPECT_FALSE(HeardCall(u"Delete"));
  // The copy is the newest program entity of the drawing: its record's base point is the pick.
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  MelbrinCadEntity *copy = nullptr;
  for (const VdDbObjectId &id : space->entities()) {
    VdDbObject *object = nullptr;
    if (vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    // Later entities overwrite earlier finds, so the last one in model space wins. The original is
    // left out by comparing record addresses.
    if (MelbrinCadEntity *r = TestEngineRecord(object); r && r != original) copy = r;
    object->close();
  }
  space->close();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<TestRecord *>(copy)->Base.x, 10.0);
  EXPECT_EQ(static_cast<TestRecord *>(copy)->Base.y, 0.0);
  EXPECT_EQ(original->Base.x, 3.0);
}

TEST_F(InteractiveTest, MoveByTwoPicksAndRotateByCursorOrTypedAngle) {
  TestRecord *record = NewTestObject(1.0e6 + 1.0, -2.0e6);
  // The first pick is the point moved from and the last the point moved to, a shift of (5, -4).
  // The sample at 5,5 between them must leave no trace in the record.
  Answer({u"2,3", u"~5,5", u"7,-1"});
  EXPECT_EQ(Run(record, 4050), 1);
  EXPECT_DOUBLE_EQ(record->Base.x, 1.0e6 + 6.0);
  EXPECT_DOUBLE_EQ(record->Base.y, -2.0e6 - 4.0);
  EXPECT_GE(gHeard.undoSaves, 1);

  // About a base far from the origin, the cursor due west: a half turn; then "<90" typed: a quarter more.
  const struct {
    std::vector<std::u16string> answers;
    double turn;
  } rotations[] = {{{u"1000000,-2000000", u"~999990,-2000000", u"999990,-2000000"}, kPi},
                   {{u"1000000,-2000000", u"<90"}, kPi / 2.0}};
  // Both turns act on the same record, so the expected heading adds up: pi after the first and
  // 3pi/2 after the second.
  double heading = 0.0;
  for (const auto &r : rotations) {
    vdPromptAnswers().assign(r.answers.begin(), r.answers.end());
    EXPECT_EQ(Run(record, 4080), 1);
    heading += r.turn;
    EXPECT_NEAR(record->Heading, heading, 1e-12);
  }
  // The base point (1e6 + 6, -2e6 - 4) turned three quarters about (1e6, -2e6): (1e6 - 4, -2e6 - 6).
  EXPECT_NEAR(record->Base.x, 1.0e6 - 4.0, 1e-6);
  EXPECT_NEAR(record->Base.y, -2.0e6 - 6.0, 1e-6);
}

TEST_F(InteractiveTest, GripEditAlternatesSelectAndMoveUntilASelectionIsCancelled) {
  TestRecord *record = NewTestObject(0, 0);
  // The pick at 0.1,0 selects the grip at 0,0, and 5,5 places it. 9,0 selects the other grip; the
  // first cancel ends only that move and returns to selecting, and the second cancel ends the
  // command with 0.
  Answer({u"0.1,0", u"~4,4", u"5,5", u"9,0", u"*CANCEL*", u"*CANCEL*"});
  EXPECT_EQ(Run(record, 4040), 0);
  EXPECT_EQ(record->Base.x, 5.0);
  // DefineGrips appears three times, once for each round of selecting. The sample at 4,4 does not
  // appear as a MoveGrip; only the pick does.
  const std::vector<std::u16string> expected = {
      u"DefineGrips",   u"Recalculate 0", u"MoveGrip 0,0 to 5,5", u"Recalculate 0", u"Recalculate 0",
      u"DefineGrips",   u"Recalculate 0", u"Recalculate 1",       u"Recalculate 1", u"DefineGrips",
      u"Recalculate 1", u"GripSelectionEnd"};
  EXPECT_EQ(gHeard.calls, expected);
  // Ending the command must leave the record with no grips and no active grip, or a later drag
  // would still treat it as a grip edit.
  EXPECT_EQ(record->HostData.GripsOnly, 0);
  EXPECT_EQ(record->HostData.ActiveGrip, nullptr);
  EXPECT_EQ(record->HostData.Grips.Grips.Head, nullptr);
}

TEST_F(InteractiveTest, AGripOfAnotherObjectOfTheKindIsMovedAsInADrag) {
  TestRecord *record = NewTestObject(0, 0);
  TestRecord *other = NewTestObject(20, 0);
  TestRecord *path = NewTestObject(40, 0);
  path->Header.StructID = STRUCTID_PathHeader;  // an object of another kind
  record->HostData.Preview = 0;
  record->HostData.EditedInDrag = 0;
  InteractiveCommandData *data = GetInteractiveCommandDataPtr();
  data->Command = 4042;
  sPoint cursor{1.0, 2.0, 0.0};
  for (TestRecord *owner : {other, record, path}) {
    TestDefineGrips(owner, 0.0, &record->HostData.Grips);
    // The grips of the three owners pile up in one list on the record, so the tail is the grip
    // just defined for the current owner.
    record->HostData.ActiveGrip = static_cast<DwgEntityGrip *>(record->HostData.Grips.Grips.Tail);
    EXPECT_EQ(UpdateObjectBeingEdited(data, record, 0, &cursor, 0, 0.0), 1);
  }
  // Only the grip of the other test object sets the two bytes during its move. The record's own
  // grip, and one owned by an object with another struct id, are moved with both at 0.
  const std::vector<std::pair<uint8_t, uint8_t>> expected = {{1, 1}, {0, 0}, {0, 0}};
  EXPECT_EQ(gHeard.bytesInGripMoves, expected);
  // The bytes are unsigned, so a sum of 0 means that both were put back after the move.
  EXPECT_EQ(record->HostData.EditedInDrag + record->HostData.Preview, 0);
  EXPECT_EQ(UpdateObjectBeingEdited(data, nullptr, 0, &cursor, 0, 0.0), -1);
  record->HostData.ActiveGrip = nullptr;
}

TEST_F(InteractiveTest, WithoutAnObjectOfTheKindTheKindsMessageAndNothingElse) {
  gHeard.exists = 0;
  // The message depends on the command, and it must be the only call heard: no pick prompt is
  // answered here, and nothing is copied or saved.
  const struct {
    int32_t command, message;
  } cases[] = {{5012, 469}, {6008, 40361}, {7007, 40366}, {4010, 40360}};
  for (const auto &c : cases) {
    gHeard.calls.clear();
    EXPECT_EQ(Run(nullptr, c.command), 0);
    EXPECT_EQ(gHeard.calls, std::vector<std::u16string>{WFormatString(u"CADMsg %d", c.message)});
  }
}

TEST_F(InteractiveTest, APickedObjectRunsTheCommandAndAStandLinePickEndsWithMinusOne) {
  TestRecord *record = NewTestObject(0, 0);
  // With no object passed in, the first answer picks it and the next two are the move's points.
  // The shift from 2,2 to 4,2 takes Base.x from 0 to 2.
  Answer({Pick(ids_[0]), u"2,2", u"4,2"});
  EXPECT_EQ(Run(nullptr, 4050), 1);
  EXPECT_EQ(record->Base.x, 2.0);
  EXPECT_EQ(vdPromptRecord()[0], u"\n<text 40356>");

  auto *stand = NewObject<AirportStand>(STRUCTID_AirportStand);
  const VdDbObjectId road = AddRoad({{0, 0}, {10, 0}});
  gHeard.calls.clear();
  Answer({Pick(road)});
  EXPECT_EQ(Run(stand, 6007), -1);
  EXPECT_TRUE(HeardCall(u"Stand 6007 1"));
  // The points collected from the picked road must be released once the command ends, so the
  // shared data does not carry them into the next one.
  EXPECT_EQ(GetInteractiveCommandDataPtr()->FollowPoints.Head, nullptr);
}

// ---- roundabout chains ---------------------------------------------------------------------------------------------

TEST_F(InteractiveTest, ANewRoundaboutIsNotDrawnUntilItsFirstSampleAndGoesOnCancel) {
  auto *junction = NewObject<JunctionRoundabout>(STRUCTID_JunctionRoundabout);
  Answer({u"~5,5", u"*CANCEL*"});
  EXPECT_EQ(Run(junction, 5004), 0);
  // Hidden is 1 when the undo state is saved and 0 by the first sample, so the junction is not
  // shown before the cursor gives it a place.
  EXPECT_EQ(gHeard.hiddenAtUndoSave, 1);
  EXPECT_EQ(gHeard.hiddenInSamples, std::vector<uint8_t>{0});
  EXPECT_TRUE(HeardCall(u"Delete"));
  EXPECT_TRUE(IsErased(ids_[0]));
}

TEST_F(InteractiveTest, RoadPicksAddArmsWithTheirReactorsUntilCancelled) {
  auto *junction = NewObject<JunctionRoundabout>(STRUCTID_JunctionRoundabout);
  junction->HostData.DBUnitToDwgDistanceFactor = 0.01;  // a thousandth of the junction's millimetre: 0.01
  // The second vertex is about 0.0064 from the first, under the 0.01 tolerance, and is dropped.
  // The last is 0.02 from its neighbour and is kept, so three of the four reach the arm.
  const VdDbObjectId road = AddRoad({{0, 0}, {0.005, -0.004}, {10, 0}, {10.02, 0}});
  for (int32_t command : {5010, 5005}) {
    gHeard = Heard{};
    Answer({Pick(road), Pick(road), u"*CANCEL*"});
    EXPECT_EQ(Run(junction, command), 0) << command;
    ASSERT_EQ(gHeard.armVertices.size(), 2u);
    for (const std::vector<sPoint> &vertices : gHeard.armVertices) {
      ASSERT_EQ(vertices.size(), 3u);
      EXPECT_EQ(vertices[1].x, 10.0);
      EXPECT_EQ(vertices[2].x, 10.02);
    }
    EXPECT_TRUE(HeardCall(u"Reactor 3000 1"));
    EXPECT_TRUE(HeardCall(u"Reactor 3000 2"));
    EXPECT_EQ(CountCalls(u"CreateArm aligned"), 0u);
    EXPECT_GE(gHeard.saves, 1);
    // Freed before the loop starts again, because the next pass replaces gHeard and would lose the
    // pointers.
    for (JunctionArm *arm : gHeard.arms) std::free(arm);
    gHeard.arms.clear();
  }
  // A refused dialog adds nothing and frees the arm; the picks go on.
  gHeard = Heard{};
  gHeard.dialogAnswer = 0;
  // The empty answer ends the picking after the refused arm.
  Answer({Pick(road), u""});
  EXPECT_EQ(Run(junction, 5010), 0);
  EXPECT_TRUE(gHeard.arms.empty());
  EXPECT_TRUE(HeardCall(u"DeleteArm"));
}

struct ThreadRun {
  InteractiveTest *test;
  void *junction;
  // A value the command does not return, so a thread that never ran it would be noticed.
  int32_t result = -99;
};

TEST_F(InteractiveTest, TwoThousandRoadPicksFinishOnASmallStack) {
  auto *junction = NewObject<JunctionRoundabout>(STRUCTID_JunctionRoundabout);
  const VdDbObjectId road = AddRoad({{0, 0}, {10, 0}});
  // On a 256 KiB stack 2000 picks leave about 131 bytes for each. A command that called itself
  // again for every pick would run out, so the chain of picks has to be a loop.
  for (int i = 0; i < 2000; ++i) vdPromptAnswers().push_back(Pick(road));
  vdPromptAnswers().push_back(u"*CANCEL*");
  ThreadRun run{this, junction};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void *argument) -> void * {
                  // pthread takes a plain function pointer, so the lambda can't capture anything;
                  // its input comes through the argument, and the settings through the global.
                  auto *r = static_cast<ThreadRun *>(argument);
                  r->result = _impStartInteractiveCommandInHost(gSettings, r->junction, 5010);
                  return nullptr;
                },
                &run),
            0);
  // run and the attributes live on this thread's stack, so the join must come before the result is
  // read or the test returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(gHeard.arms.size(), 2000u);
}

TEST_F(InteractiveTest, AFailedStepShowsItsMessageAndTheObjectIsStillWrittenBack) {
  auto *junction = NewObject<JunctionRoundabout>(STRUCTID_JunctionRoundabout);
  // Command 5013 runs step 5012 before its own, and each has its own message: 5342 when the first
  // fails, 5350 when the second does. In each case the result is 0 and the object is still saved
  // exactly once.
  const struct {
    int32_t command, failing, message;
  } cases[] = {{5013, 5012, 5342}, {5013, 5013, 5350}, {5015, 5015, 5346}, {5036, 5036, 5760}};
  for (const auto &c : cases) {
    gHeard = Heard{};
    gHeard.engineStepFailsAt = c.failing;
    EXPECT_EQ(Run(junction, c.command), 0);
    EXPECT_TRUE(HeardCall(WFormatString(u"CADMsg %d", c.message))) << c.command;
    EXPECT_EQ(gHeard.saves, 1) << c.command;
  }
  // The edit dialog: the junction is not written back.
  gHeard = Heard{};
  EXPECT_EQ(Run(junction, 5006), 1);
  EXPECT_TRUE(HeardCall(u"EditJunction"));
  EXPECT_EQ(gHeard.saves, 0);
}

TEST_F(InteractiveTest, RepeatedMarkingStepsRestartUntilCancelAndSetTheSkipByte) {
  auto *junction = NewObject<JunctionRoundabout>(STRUCTID_JunctionRoundabout);
  Answer({u"1,1", u"2,2", u"*CANCEL*"});
  EXPECT_EQ(Run(junction, 5023), 0);
  // 5023 has no immediate step; each pick restarts 5022 with its steps 5012 and 5022.
  EXPECT_EQ(CountCalls(u"Junction 5012 1"), 2u);
  EXPECT_EQ(CountCalls(u"Junction 5022 1"), 2u);
  EXPECT_EQ(junction->HostData.SkipControlMaintenance, 1);

  // The byte is reset by hand so that the next run can show that a cancel before any pick leaves
  // it at 0.
  junction->HostData.SkipControlMaintenance = 0;
  Answer({u"*CANCEL*"});
  EXPECT_EQ(Run(junction, 5012), 0);
  EXPECT_EQ(junction->HostData.SkipControlMaintenance, 0);

  EXPECT_EQ(Run(junction, 5033), 1);
  EXPECT_TRUE(HeardCall(u"Visibility 5033"));
  EXPECT_EQ(junction->HostData.SkipControlMaintenance, 1);
}

// ---- template insert --------------------------------------------------------------------------------------------

int32_t TestBlockExtents(DwgEntityBlock *, double *minX, double *minY, double *maxX, double *maxY) {
  *minX = -1.0, *minY = -2.0, *maxX = 4.0, *maxY = 3.0;
  return 1;
}
// Index 1 is pure red (0x0000FF); every other colour is nearest to index 7.
int32_t TestPenFromRGB(int32_t colour) { return colour == 0x0000FF ? 1 : 7; }
// Together with TestPenFromRGB this tells exact palette colours from others. Red goes to index 1
// and back to red, so the index can stand for it. 0x123456 goes to 7 and comes back as white, so
// it has to be kept as a true colour.
int32_t TestRGBFromPen(uint8_t index) { return index == 1 ? 0x0000FF : 0xFFFFFF; }

// A template block of the engine's drawing model, as plain records.
class TemplateBlock {
 public:
  explicit TemplateBlock(const char16_t *name) {
    block_.BlockName = Text(name);
    block_.OriginPoint = sPoint{0.5, 0.0, 0.0};
    // Eight entities go in and four should come out: the circle, the line, the polyline with
    // vertices and the text "Bus". The ellipse and the nested insert are there to be left out, as
    // are the polyline without vertices and the empty text.
    Add<DwgEntityCircle>(STRUCTID_DwgEntityCircle, 0x0000FF)->Radius = 2.0;
    auto *line = Add<DwgEntityLine>(STRUCTID_DwgEntityLine, 0x123456);
    line->EndPt = sPoint{3.0, 1.0, 0.0};
    Add<DwgEntityCircle>(STRUCTID_DwgEntityEllipse, 0);
    Add<DwgEntityCircle>(STRUCTID_DwgEntityBlockInsert, 0);
    auto *polyline = Add<DwgEntityPLine>(STRUCTID_DwgEntityPLine, 0);
    for (double x : {0.0, 1.0, 2.0}) {
      auto *v = static_cast<sPLineVertex *>(Keep(std::calloc(1, sizeof(sPLineVertex))));
      v->Point = sPoint{x, x * x, 0.0};
      v->Prev = polyline->PLine.GetLastVertex();
      if (v->Prev) v->Prev->Next = v;
      else polyline->PLine.Vertices.Head = v;
      polyline->PLine.Vertices.Tail = v;
    }
    Add<DwgEntityPLine>(STRUCTID_DwgEntityPLine, 0);  // no vertices: left out
    Add<DwgEntityText>(STRUCTID_DwgEntityText, 0)->Text = Text(u"");
    Add<DwgEntityText>(STRUCTID_DwgEntityText, 0)->Text = Text(u"Bus");
  }
  ~TemplateBlock() {
    // Frees entities, vertices and texts alike, since each was allocated through Keep. The block
    // must therefore outlive any insert that reads it.
    for (void *p : kept_) std::free(p);
  }
  DwgEntityBlock *block() { return &block_; }

 private:
  void *Keep(void *p) {
    kept_.push_back(p);
    return p;
  }
  sChar *Text(const char16_t *text) {
    // The characters follow directly after a StructHeader, in one allocation. One extra character
    // leaves room for the terminating zero.
    const size_t chars = WStrLen(text) + 1;
    auto *record = static_cast<char *>(Keep(std::calloc(1, sizeof(StructHeader) + chars * sizeof(char16_t))));
    std::memcpy(record + sizeof(StructHeader), text, chars * sizeof(char16_t));
    return reinterpret_cast<sChar *>(record);
  }
  template <typename T>
  T *Add(int16_t structID, uint32_t rgb) {
    auto *entity = static_cast<T *>(Keep(std::calloc(1, sizeof(T))));
    // The struct id decides how the record is read, not T, so a circle record can stand in for an
    // ellipse or an insert. T must have an Entity header and an Attribs part.
    entity->Entity.Header.StructID = structID;
    entity->Attribs.RGB = rgb;
    auto *head = &entity->Entity.Header;
    head->Prev = block_.Entities.Tail;
    if (block_.Entities.Tail) static_cast<StructHeader *>(block_.Entities.Tail)->Next = head;
    else block_.Entities.Head = head;
    block_.Entities.Tail = head;
    return entity;
  }
  DwgEntityBlock block_{};
  std::vector<void *> kept_;
};

TEST(TemplateOutlineTest, TheExtentsRectangleWithTwoLinesToTheBasePoint) {
  const std::vector<VdPolylineVertex> outline = TemplateOutline(-1.0, -2.0, 4.0, 3.0, sPoint{0.5, 0.0, 0.0});
  // The first five points close the rectangle at -1,-2. The path then runs to the base point 0.5,0
  // and on to the corner 4,-2, which draws the two lines as part of one polyline.
  const double expected[7][2] = {{-1, -2}, {-1, 3}, {4, 3}, {4, -2}, {-1, -2}, {0.5, 0}, {4, -2}};
  ASSERT_EQ(outline.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(outline[i].x, expected[i][0]) << i;
    EXPECT_EQ(outline[i].y, expected[i][1]) << i;
  }
}

TEST_F(InteractiveTest, ATemplateIsInsertedUnderAFreeNameWithItsDrawableEntities) {
  // Only this test needs the extents and colour services, so they are added here and not in the
  // fixture's table.
  GVSlot(block(), 5256) = reinterpret_cast<void *>(&TestBlockExtents);
  GVSlot(block(), 5408) = reinterpret_cast<void *>(&TestPenFromRGB);
  GVSlot(block(), 5208) = reinterpret_cast<void *>(&TestRGBFromPen);
  TemplateBlock bus(u"Bus");
  VdDbDatabase *database = vdDocDatabase();
  const auto blockNamed = [&](const char16_t *name) {
    VdDbBlockTable *table = nullptr;
    VdDbObjectId id;
    EXPECT_EQ(vdbOpenObject(table, database->blockTableId(), VdOpenMode::kForRead), Vd_eOk);
    // If the name is not in the table the id stays null, and the callers test for that.
    table->getAt(name, id);
    table->close();
    return id;
  };
  // The same template is inserted three times; since the plain name is taken after the first, the
  // later blocks get the suffixes 1 and 2.
  for (const char16_t *name : {u"Bus", u"Bus1", u"Bus2"}) {
    Answer({u"~9,9", u"5,6"});
    EXPECT_EQ(_impInsertTemplateDwgBlockIntoDrawing(bus.block(), nullptr), 1);
    EXPECT_FALSE(blockNamed(name).isNull()) << Utf16ToUtf8(name);
  }
  EXPECT_EQ(vdPromptRecord().back(), u"<text 600>");

  VdDbBlockTableRecord *record = nullptr;
  ASSERT_EQ(vdbOpenObject(record, blockNamed(u"Bus"), VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(record->origin(), VdGePoint3d(0.5, 0.0, 0.0));
  // The ids are copied out so that the block record can be closed before its entities are opened.
  const std::vector<VdDbObjectId> entities = record->entities();
  record->close();
  ASSERT_EQ(entities.size(), 4u);  // circle, line, polyline, text
  const struct {
    bool trueColour;
    int16_t index;
    uint32_t rgb;
  } colours[] = {{false, 1, 0}, {true, 0, 0x123456}};
  for (size_t i = 0; i < 2; ++i) {
    VdDbEntity *entity = nullptr;
    ASSERT_EQ(vdbOpenObject(entity, entities[i], VdOpenMode::kForRead), Vd_eOk);
    EXPECT_EQ(entity->color().isTrueColor, colours[i].trueColour) << i;
    if (colours[i].trueColour) {
      EXPECT_EQ(entity->color().rgb, colours[i].rgb);
    } else {
      EXPECT_EQ(entity->color().index, colours[i].index);
    }
    entity->close();
  }
  VdDbPolyline *polyline = nullptr;
  ASSERT_EQ(vdbOpenObject(polyline, entities[2], VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(polyline->vertices().size(), 3u);
  polyline->close();

  // The reference: at the pick, with its hyperlink.
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, database->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  // References are appended in order, so the front one comes from the first insert and lies at
  // 5,6.
  const VdDbObjectId referenceId = space->entities().front();
  space->close();
  VdDbBlockReference *reference = nullptr;
  ASSERT_EQ(vdbOpenObject(reference, referenceId, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(reference->position(), VdGePoint3d(5.0, 6.0, 0.0));
  EXPECT_EQ(reference->hyperlinks(), std::vector<std::u16string>{u"PathTemplate"});
  reference->close();

  // A cancelled drag inserts nothing; with every name to "Taken999" in use none is made.
  Answer({u"*CANCEL*"});
  EXPECT_EQ(_impInsertTemplateDwgBlockIntoDrawing(bus.block(), nullptr), 0);
  // The cancelled drag must not leave behind a block definition under the next free name.
  EXPECT_TRUE(blockNamed(u"Bus3").isNull());
  VdDbBlockTable *table = nullptr;
  ASSERT_EQ(vdbOpenObject(table, database->blockTableId(), VdOpenMode::kForWrite), Vd_eOk);
  // Fills the plain name and the suffixes 1 to 999, a thousand names in all, so the search for a
  // free one finds none and the insert answers -1.
  for (int32_t n = 0; n <= 999; ++n) {
    auto *taken = new VdDbBlockTableRecord();
    taken->setName(n ? WFormatString(u"Taken%d", n).c_str() : u"Taken");
    VdDbObjectId id;
    ASSERT_EQ(table->add(id, taken), Vd_eOk);
    taken->close();
  }
  table->close();
  TemplateBlock taken(u"Taken");
  Answer({u"1,1"});
  EXPECT_EQ(_impInsertTemplateDwgBlockIntoDrawing(taken.block(), nullptr), -1);
}

// ---- script drive --------------------------------------------------------------------------------------------------

TEST_F(InteractiveTest, ScriptDriveAsksLoadsOrOpensTheDialogAndEditLinesGoToThePathEdit) {
  PathHeader *path = nullptr;
  // The blanks around the name must be trimmed, as LoadScript is expected to hear it without them.
  Answer({u"  missing.scr  "});
  EXPECT_EQ(ScriptDrive(1, &path), -1);
  EXPECT_TRUE(HeardCall(u"LoadScript missing.scr"));
  EXPECT_TRUE(HeardCall(u"CADMsg 400"));
  EXPECT_EQ(vdPromptRecord().back(), u"\n<text 405>");

  gHeard.calls.clear();
  Answer({u"?"});
  EXPECT_EQ(ScriptDrive(1, &path), 1);  // the dialog answers 1 without the run command
  EXPECT_EQ(gHeard.calls, std::vector<std::u16string>{u"MaintainScript"});
  EXPECT_EQ(gHeard.nextScriptCalls, 0);

  ScriptCommandDetails line{};
  settings_->ScriptNextCommand = &line;
  gHeard.maintainCommand = 1355;
  // Only the address matters: it is handed through to TestEditPath and compared, never read as a
  // path.
  auto *edited = reinterpret_cast<PathHeader *>(&line);
  path = edited;
  EXPECT_EQ(ScriptDrive(0, &path), 1);
  // The first answer, 3, hands out edit code 2040, which goes to the path edit. The second, 1,
  // ends the run, so there are two calls and one edit.
  EXPECT_EQ(gHeard.nextScriptCalls, 2);
  ASSERT_EQ(gHeard.edits.size(), 1u);
  EXPECT_EQ(gHeard.edits[0].first, 2040);
  EXPECT_EQ(gHeard.edits[0].second, edited);
  // line is a local of this test, so the settings must not keep its address once the test returns.
  settings_->ScriptNextCommand = nullptr;
}

}  // namespace
