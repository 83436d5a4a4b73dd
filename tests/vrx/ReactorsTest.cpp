// The host reactors through the host stand-in: scripts of the host programs' built-in commands raise the
// editor notifications (commands, undo and redo, open, save, close, quit) and the object notifications
// (surfaces modified and undone); the engine services the reactors call are test services in their slots
// that record each call; the object kinds are test kinds whose handlers record every notification.
#include "HOST/COMMON/HOST_Reactors.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SCVERTEX.h"
#include "inc/LIB_JTN.h"
#include "inc/ParkingRecords.h"
#include "inc/WaypointAttribute.h"
#include "platform/host/HostProgram.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdScript.h"
#include "tests/vrx/VrxFixture.h"

#include <algorithm>
#include <set>

namespace {

// Shared log of the test services and test kinds. Tests compare the whole vector, so a missing,
// extra or reordered call fails them, and a test with several stages must clear it between stages.
std::vector<std::u16string> gCalls;
// Engine records that TestIsErased reports as erased, matched by address. This is separate from
// erasing a host entity in the drawing, which a test does through the entity itself.
std::set<const void *> gErased;
int32_t gTestResult = 1;       // what the junction's test calls answer
int32_t gGroundResult = 1;     // what the ground elevation answers, and the elevation it gives
double gGroundZ = 0.0;

void Log(const std::u16string &call) { gCalls.push_back(call); }
// "%g" drops trailing zeros and keeps six significant digits, so 10.0 logs as "10" and 0.5 as
// "0.5". Integers pass through double as well; one of seven digits or more would be rounded in the
// log.
std::u16string Num(double v) { return WFormatString(u"%g", v); }
// The cast holds only for records that begin with the MelbrinCadEntity layout, which is why
// MakeEntity builds junctions, paths and parking rows alike.
int32_t IdOf(const void *record) { return static_cast<const MelbrinCadEntity *>(record)->HostData.ID; }

// ---- test services in the engine's and the host's slots ----
int32_t TestRelease(void *record, const char *, int32_t) {
  std::free(record);
  return 1;
}
MelbrinCadEntity *TestIsValid(const void *record) {
  // A null record reads as kind 0 and is refused, as is a zero-filled record whose StructID was
  // not set. The clearance test depends on that when it passes a PathSection in place of an engine
  // object.
  const int16_t id = record ? static_cast<const StructHeader *>(record)->StructID : 0;
  return id == 203 || id == 1100 || id == 1500 || id == 1506 ? static_cast<MelbrinCadEntity *>(const_cast<void *>(record))
                                                             : nullptr;
}
int32_t TestIsErased(void *record, int32_t) { return gErased.count(record) ? 1 : 0; }
int32_t TestWayPoint(const char16_t *name, const char16_t *, const WaypointAttribute *attributes, int32_t count) {
  std::u16string line = u"waypoint " + std::u16string(name);
  // Attributes are logged in the order given and read through the integer member of the value, so
  // this log suits counts and not attributes of another type.
  for (int32_t i = 0; i < count; ++i)
    line += u" " + std::u16string(attributes[i].Name) + u"=" + Num(attributes[i].Value.Integer);
  Log(line);
  return 1;
}
int32_t TestMaintain(void *object, int32_t mode) {
  Log(u"maintain " + Num(IdOf(object)) + u" " + Num(mode));
  return 1;
}
int32_t TestUpdateControl(void *object, int32_t kind, sMatrix *matrix) {
  // The address is compared, not the contents: "stored" means the caller passed the object's own
  // DeferredTransform, while a copy with equal values would log as "other".
  const bool stored = matrix == &static_cast<MelbrinCadEntity *>(object)->HostData.DeferredTransform;
  Log(u"control " + Num(IdOf(object)) + u" " + Num(kind) + (matrix ? (stored ? u" stored" : u" other") : u" none"));
  return 1;
}
int32_t TestDropVertices(sPLine *polyline) {
  for (void *v = polyline->Vertices.Head; v;) {
    // The link is read before the vertex is freed, because afterwards it can no longer be
    // followed.
    void *next = static_cast<sPLineVertex *>(v)->Next;
    std::free(v);
    v = next;
  }
  // Clearing both ends leaves a valid empty list, so dropping the vertices a second time does
  // nothing and TestNewVertex can start the list again.
  polyline->Vertices.Head = polyline->Vertices.Tail = nullptr;
  return 1;
}
sPLineVertex *TestNewVertex(sPLine *polyline, const char *, int32_t) {
  // The zeroed allocation leaves Next null, which ends the list. The new vertex goes behind the
  // tail, and it becomes the head as well when the list was empty.
  auto *v = static_cast<sPLineVertex *>(std::calloc(1, sizeof(sPLineVertex)));
  v->Prev = static_cast<sPLineVertex *>(polyline->Vertices.Tail);
  if (v->Prev) v->Prev->Next = v;
  else polyline->Vertices.Head = v;
  polyline->Vertices.Tail = v;
  return v;
}
int32_t VertexCount(const sPLine *polyline) {
  int32_t n = 0;
  for (auto *v = static_cast<const sPLineVertex *>(polyline->Vertices.Head); v; v = v->Next) ++n;
  return n;
}
int32_t TestSign(Junction *, int32_t arm, int32_t kind, sPoint *at, double rotation, int32_t, int32_t test) {
  Log(u"sign " + Num(arm) + u" " + Num(kind) + u" " + Num(at->x) + u"," + Num(at->y) + u" " + Num(rotation) + u" test " +
      Num(test));
  // gTestResult answers the trial call alone; the applying call succeeds regardless. Setting it to
  // -1 therefore shows whether the caller stops after a refused trial. The arrow and alignment
  // services answer the same way.
  return test ? gTestResult : 1;
}
int32_t TestArrow(Junction *, int32_t arm, int32_t index, sPoint *at, int32_t, int32_t test) {
  Log(u"arrow " + Num(arm) + u" " + Num(index) + u" " + Num(at->x) + u"," + Num(at->y) + u" test " + Num(test));
  return test ? gTestResult : 1;
}
int32_t TestAlignment(Junction *, int32_t arm, const sPLine *polyline, uint8_t, uint8_t test, uint32_t) {
  // Logs the number of vertices, not their coordinates. For a road drawn as a single line the
  // expected count is 2, its two ends.
  Log(u"alignment " + Num(arm) + u" points " + Num(VertexCount(polyline)) + u" test " + Num(test));
  return test ? gTestResult : 1;
}
int32_t TestRecalculateJunction(Junction *junction, int32_t) {
  Log(u"recalculate junction " + Num(junction->HostData.ID));
  return 1;
}
int32_t TestFollow(PathHeader *path, int32_t, int32_t fromEnd, FollowPts *first, FollowPts *last, double bound) {
  int32_t n = 0;
  // Counts from first to last with both included. If last is not met on the way, the walk runs on
  // to the end of the list.
  for (FollowPts *p = first; p; p = p == last ? nullptr : NextRecord(p)) ++n;
  Log(u"follow " + Num(path->HostData.ID) + u" from end " + Num(fromEnd) + u" points " + Num(n) + u" bound " + Num(bound));
  return 1;
}
int32_t TestRecalculatePath(PathHeader *path, PathSection *, int32_t, int32_t, int32_t, int32_t) {
  Log(u"recalculate path " + Num(path->HostData.ID));
  return 1;
}
int32_t TestGround(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *at, double *height, double offset,
                   bool) {
  Log(u"ground " + Num(at->x) + u"," + Num(at->y));
  *height = gGroundResult == 1 ? gGroundZ : offset;
  // With a result other than 1 the height still receives the offset argument, so a caller that
  // ignores the result would move its object to that value.
  return gGroundResult;
}

// ---- test kinds: 203 with a saved-under-another-name notice, 1500 without ----
template <int K>
int32_t KindNotice(void *record, int32_t action) {
  // The log names the record's ID and the action, not the kind number K, unlike the notices below
  // that concern a whole drawing.
  Log(u"notice " + Num(IdOf(record)) + u" " + Num(action));
  return 1;
}
// These handlers receive no kind number, so each kind gets its own instance of the template, and K
// tells in the log which one was called.
template <int K>
int32_t KindQuit(int32_t stage) {
  Log(u"quit " + Num(K) + u" " + Num(stage));
  return 1;
}
template <int K>
int32_t KindOpened(void *, const char16_t *file) {
  Log(u"opened " + Num(K) + u" " + std::u16string(file));
  return 1;
}
template <int K>
int32_t KindClosing(void *, const char16_t *file) {
  Log(u"closing " + Num(K) + u" " + std::u16string(file));
  return 1;
}
template <int K>
int32_t KindSaved(void *, const char16_t *file) {
  Log(u"saved " + Num(K) + u" " + std::u16string(file));
  return 1;
}
template <int K>
int32_t KindSavedAs(void *, const char16_t *file) {
  Log(u"saved as " + Num(K) + u" " + std::u16string(file));
  return 1;
}

std::vector<std::u16string> Lines(std::initializer_list<std::u16string> lines) { return lines; }

}  // namespace

// Fixture that fills the block's service slots with the recording functions above, registers two
// object kinds, opens an empty drawing with settings and then attaches the reactors. Records are
// zeroed C allocations linked into the block's lists, and TearDown walks those lists to free them,
// so a record that a test links elsewhere must be freed by that test or put in texts_.
class ReactorsTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    // The log, the erased set and the canned answers are globals that outlive a test, so they are
    // put back here before anything can be recorded.
    gCalls.clear();
    gErased.clear();
    gTestResult = gGroundResult = 1;
    gGroundZ = 0.0;
    vdResetHostSession();
    RegisterBuiltInCommands();
    // Pairs of slot offset and service. The cast to void* removes the type check, so a service
    // whose parameters differ from what the slot's callers pass would still compile and then fail
    // at run time.
    const std::pair<uint32_t, void *> slots[] = {
        {40, reinterpret_cast<void *>(&VrxTestAllocate)},
        {48, reinterpret_cast<void *>(&TestRelease)},
        {56, reinterpret_cast<void *>(&VrxTestReleaseList)},
        {9024, reinterpret_cast<void *>(&TestIsValid)},
        {3944, reinterpret_cast<void *>(&TestIsErased)},
        {4584, reinterpret_cast<void *>(&TestWayPoint)},
        {4416, reinterpret_cast<void *>(&TestMaintain)},
        {9088, reinterpret_cast<void *>(&TestUpdateControl)},
        {5512, reinterpret_cast<void *>(&TestDropVertices)},
        {4992, reinterpret_cast<void *>(&TestNewVertex)},
        {11544, reinterpret_cast<void *>(&TestSign)},
        {11552, reinterpret_cast<void *>(&TestArrow)},
        {11168, reinterpret_cast<void *>(&TestAlignment)},
        {11016, reinterpret_cast<void *>(&TestRecalculateJunction)},
        {7832, reinterpret_cast<void *>(&TestFollow)},
        {7392, reinterpret_cast<void *>(&TestRecalculatePath)},
        {4648, reinterpret_cast<void *>(&TestGround)},
    };
    for (const auto &[offset, service] : slots) GVSlot(block(), offset) = service;
    // The kinds are registered with 203 before 1500, and the expected logs list their notices in
    // that order.
    AddKind<203>(true);
    AddKind<1500>(false);
    vdDocNew();
    // An empty file name leaves HostDrawingPath null; tests that save or open set it themselves.
    // The settings exist before the reactors are attached, so the reactors find them.
    settings_ = MakeSettings(vdDocDatabase(), u"");
    AddDocReactor();
  }
  void TearDown() override {
    // The reactors go first, so closing the drawing no longer notifies kinds and settings whose
    // memory is about to be freed.
    RemoveDocReactor();
    vdDocClose();
    for (void *s = block()->DrawingSettingsList.Head; s;) {
      auto *settings = static_cast<DrawingSettings *>(s);
      // Here and in the loops below the next link is taken before the record is freed.
      s = RecordHeader(s)->Next;
      for (void *e = settings->EntityList.Head; e;) {
        auto *entity = static_cast<MelbrinCadEntity *>(e);
        e = RecordHeader(e)->Next;
        for (void *c = entity->HostData.ControlEntities.Head; c;) {
          void *next = RecordHeader(c)->Next;
          std::free(c);
          c = next;
        }
        std::free(entity);
      }
      for (void *edge = settings->CachedSurfaceEdges.Head; edge;) {
        void *next = RecordHeader(edge)->Next;
        // An edge holds its polyline by value but the vertices are separate allocations, so they
        // are dropped before the edge itself.
        TestDropVertices(&static_cast<CachedSurfaceEdge *>(edge)->Edge);
        std::free(edge);
        edge = next;
      }
      std::free(settings->HostDrawingPath);
      std::free(settings);
    }
    for (void *k = block()->ExternalEntityFunctions.Head; k;) {
      void *next = RecordHeader(k)->Next;
      std::free(k);
      k = next;
    }
    // Names, library files and standards are freed after the entities that point to them, and
    // before the base class ends the block.
    for (void *text : texts_) std::free(text);
    VrxBlockTest::TearDown();
  }

  template <int K>
  void AddKind(bool savedAs) {
    auto *kind = static_cast<DwgExternalEntityFunctions *>(std::calloc(1, sizeof(DwgExternalEntityFunctions)));
    kind->DataStructID = K;
    kind->NotifyChange = &KindNotice<K>;
    kind->BeginQuit = &KindQuit<K>;
    kind->DrawingOpened = &KindOpened<K>;
    kind->DrawingToBeDestroyed = &KindClosing<K>;
    kind->DrawingSaved = &KindSaved<K>;
    // Without the flag the pointer stays null from the zeroed allocation. The save test uses that
    // to show that such a kind hears DrawingSaved instead.
    if (savedAs) kind->DrawingSavedAs = &KindSavedAs<K>;
    AddToLList(kind, &block()->ExternalEntityFunctions);
  }

  sChar *Text(const std::u16string &text) {
    // The characters follow directly after the StructHeader. For "Cars" that is the header plus 10
    // bytes: 8 are copied below and the last 2 stay zero as the terminator.
    auto *s = static_cast<sChar *>(std::calloc(1, sizeof(StructHeader) + 2 * (text.size() + 1)));
    std::memcpy(reinterpret_cast<char *>(s) + sizeof(StructHeader), text.c_str(), 2 * text.size());
    return s;
  }

  DrawingSettings *MakeSettings(VdDbDatabase *database, const std::u16string &file) {
    auto *s = static_cast<DrawingSettings *>(std::calloc(1, sizeof(DrawingSettings)));
    s->Header.StructID = 500;
    s->DwgDatabase = database;
    // The settings own this text and TearDown frees it with them, so it must not be put in texts_
    // too.
    if (!file.empty()) s->HostDrawingPath = Text(file);
    AddToLList(s, &block()->DrawingSettingsList);
    return s;
  }

  template <typename T = MelbrinCadEntity>
  T *MakeEntity(int16_t structID, int32_t id, DrawingSettings *settings = nullptr) {
    // Without explicit settings the entity belongs to the fixture's drawing. It is linked into
    // that drawing's EntityList, which also decides that TearDown frees it.
    if (!settings) settings = settings_;
    // Room for the largest kind, whatever the record is read as.
    auto *e = static_cast<T *>(
        std::calloc(1, std::max({sizeof(T), sizeof(Junction), sizeof(PathHeader), sizeof(ParkingRowDetails)})));
    e->Header.StructID = structID;
    e->HostData.ID = id;
    e->HostData.Settings = settings;
    AddToLList(e, &settings->EntityList);
    return e;
  }

  ControlEntity *AddControl(MelbrinCadEntity *owner, uint16_t kind, uint16_t flags, int32_t arm,
                            const VdDbObjectId &object) {
    auto *c = static_cast<ControlEntity *>(std::calloc(1, sizeof(ControlEntity)));
    c->ObjectType = kind;
    c->Flags = flags;
    // Data carries the arm number the services log. ObjectIndex stays 0 unless the test sets it on
    // the returned record.
    c->Data = arm;
    SetCADObjectIdfromObjectId(&c->CADObjectID, object);
    AddToLList(c, &owner->HostData.ControlEntities);
    return c;
  }

  // A host entity appended to the model space of the current drawing.
  VdDbObjectId Add(VdDbEntity *entity) {
    VdDbBlockTableRecord *space = nullptr;
    EXPECT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    // The drawing takes over the entity on append. It is closed before returning so that tests can
    // open it again through its id, which they should use in place of the pointer.
    entity->setDatabaseDefaults(vdDocDatabase());
    VdDbObjectId id;
    EXPECT_EQ(space->appendVdDbEntity(id, entity), Vd_eOk);
    entity->close();
    space->close();
    return id;
  }
  VdDbObjectId AddLine(double x0, double y0, double x1, double y1) {
    return Add(new VdDbLine(VdGePoint3d(x0, y0, 0.0), VdGePoint3d(x1, y1, 0.0)));
  }

  int32_t Run(const std::vector<std::u16string> &lines) { return vdScriptRun(lines); }

  std::u16string Path(const char *name) { return Utf8ToUtf16((folder_ / name).string()); }

  DrawingSettings *settings_ = nullptr;
  // Raw allocations that no engine list reaches; TearDown passes each to free, so nothing made
  // with new belongs here.
  std::vector<void *> texts_;
};

TEST_F(ReactorsTest, TheCounterStartsAtOneAndEveryCommandStartAndEndSetsBitOneAndAddsTwo) {
  EXPECT_EQ(block()->UpdatePassNumber, 1);
  ASSERT_EQ(Run(Lines({u"LINE", u"0,0", u"1,1"})), 0);
  // Start and end of the command each set the lowest bit and add two: 1 becomes 3 at the start and
  // 5 at the end.
  EXPECT_EQ(block()->UpdatePassNumber, 5);
  block()->UpdatePassNumber = 0xFFFE;  // bit 1 set: 0xFFFF, then 2 more wraps to 1
  ASSERT_EQ(Run(Lines({u"LINE", u"0,0", u"1,1"})), 0);
  // The start wraps the 16-bit value to 1 and the end makes it 3. The result of each step is odd,
  // so the wrap skips 0.
  EXPECT_EQ(block()->UpdatePassNumber, 3);
}

// Both switches are tried separately, with queued updates waiting that a normal LINE would run at
// its end. The counter is set to 0 so that a single command notification would show.
TEST_F(ReactorsTest, UnderThePlotSwitchOrTheConsoleCoreNoReactorIsAddedAndNothingReacts) {
  for (const bool plot : {true, false}) {
    SCOPED_TRACE(plot ? "plot switch" : "console core");
    // SetUp attached the reactors before the switch was set, so they have to be removed and added
    // again for it to count. On the second pass nothing is attached, and removal must cope with
    // that.
    RemoveDocReactor();
    block()->HostStartedWithPL = plot ? 1 : 0;
    block()->IsConsoleHost = plot ? 0 : 1;
    block()->UpdatePassNumber = 0;
    settings_->ControlledUpdatesPending = 1;
    MakeEntity(203, 1)->HostData.UpdatePending = 1;
    AddDocReactor();
    EXPECT_EQ(pReactor, nullptr);
    EXPECT_TRUE(vdrxSysRegistryEditor(u"VdEditor")->reactors().empty());
    ASSERT_EQ(Run(Lines({u"LINE", u"0,0", u"1,1", u"QUIT"})), 0);
    EXPECT_EQ(block()->UpdatePassNumber, 0);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(vdDocLockRecord().empty());
  }
}

// The object enabler marks the objects whose state undo restores; here a reactor on the line that undo
// puts back marks the path, as the enabler would.
class MarkOnUndo : public VdDbObjectReactor {
 public:
  explicit MarkOnUndo(std::vector<MelbrinCadEntity *> marked) : marked_(std::move(marked)) {}
  void modifyUndone(const VdDbObject *) override {
    for (MelbrinCadEntity *e : marked_) e->HostData.UndoNoticePending = 1;
  }

 private:
  std::vector<MelbrinCadEntity *> marked_;
};

TEST_F(ReactorsTest, UndoAndRedoDeliverTheOwedUndoNoticesAndRunNoControlledUpdate) {
  auto *path = MakeEntity(203, 7);
  auto *gone = MakeEntity(1500, 8);
  gErased.insert(gone);
  ASSERT_EQ(Run(Lines({u"LINE", u"0,0", u"5,0"})), 0);
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  const VdDbObjectId lineId = space->entities().back();
  // The line was appended last, so its id is at the back of the model space list.
  space->close();
  MarkOnUndo mark({path, gone});
  VdDbObject *object = nullptr;
  ASSERT_EQ(vdbOpenObject(object, lineId, VdOpenMode::kForWrite), Vd_eOk);
  ASSERT_EQ(object->addReactor(&mark), Vd_eOk);
  object->close();

  // Undo and redo alternate, so the line ends up in the drawing again after the fourth command.
  // The mixed spelling covers both the short and long undo names and both letter cases.
  for (const char16_t *command : {u"U", u"REDO", u"undo", u"redo"}) {
    SCOPED_TRACE(Utf16ToUtf8(command));
    gCalls.clear();
    settings_->ControlledUpdatesPending = 1;
    for (MelbrinCadEntity *e : {path, gone}) {
      e->HostData.UpdatePending = 1;
      e->HostData.DefersUpdates = 1;
      e->HostData.UpdatePassNumber = 9;
      e->HostData.DeferredUpdateValue = 4;
      e->HostData.UndoNoticePending = 1;  // owed from before: cleared when the undo starts
    }
    ASSERT_EQ(Run(Lines({command})), 0);
    // Both objects are marked again while the undo runs, but the single notice is for ID 7 with
    // action 2. The erased object loses its mark without being told.
    EXPECT_EQ(gCalls, std::vector<std::u16string>{u"notice 7 2"}) << "no update, no notice to an erased object";
    for (MelbrinCadEntity *e : {path, gone}) {
      EXPECT_EQ(e->HostData.UpdatePending, 0);
      EXPECT_EQ(e->HostData.DefersUpdates, 0);
      EXPECT_EQ(e->HostData.UpdatePassNumber, 0);
      EXPECT_EQ(e->HostData.UndoNoticePending, 0);
    }
    EXPECT_EQ(settings_->ControlledUpdatesPending, 0);
    EXPECT_EQ(settings_->UndoRunning, 0);
  }
  VdDbObject *check = nullptr;
  EXPECT_EQ(vdbOpenObject(check, lineId, VdOpenMode::kForRead), Vd_eOk) << "undone, redone, undone, redone";
  if (check) check->close();
}

TEST_F(ReactorsTest, ControlUpdatesQueuedDuringACommandRunAtItsEndInsideOneWriteLockWhateverItsOutcome) {
  struct Case {
    const char *name;
    std::vector<std::u16string> script;
  };
  // CIRCLE with no input is cancelled and one with radius -1 fails, so the three cases cover the
  // ways a command can end. The result of Run differs between them and is not checked.
  const Case cases[] = {
      {"ended", {u"LINE", u"0,0", u"1,1"}},
      {"cancelled", {u"CIRCLE"}},
      {"failed", {u"CIRCLE", u"0,0", u"-1"}},
  };
  auto *moved = MakeEntity(203, 1);
  auto *marked = MakeEntity(1500, 2);
  auto *quiet = MakeEntity(203, 3);
  auto *erased = MakeEntity(203, 4);
  gErased.insert(erased);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    // Empties the lock record, so that the exact comparison below sees this case's locks alone.
    vdResetHostSession();
    settings_->ControlledUpdatesPending = 1;
    moved->HostData.UpdatePending = 1;
    moved->HostData.DefersUpdates = 1;
    // This value comes back as the kind argument of the control update, the 5 in "control 1 5
    // stored".
    moved->HostData.DeferredUpdateValue = 5;
    moved->HostData.HasDeferredTransform = 1;
    marked->HostData.UpdatePending = 1;
    erased->HostData.UpdatePending = 1;
    Run(c.script);
    // The deferred update of object 1 runs first, with its stored transform, and the maintenance
    // of that object follows. Object 2 was marked but deferred nothing, so it gets maintenance
    // alone; the unmarked and the erased object get no call.
    EXPECT_EQ(gCalls, (std::vector<std::u16string>{u"control 1 5 stored", u"maintain 1 1", u"maintain 2 1"}));
    // A single lock and unlock surround both objects; locking per object would leave four entries.
    EXPECT_EQ(vdDocLockRecord(), (std::vector<int32_t>{kVdDocWrite, kVdDocNotLocked}));
    EXPECT_EQ(vdDocLockDepth(), 0);
    EXPECT_GE(vdTransactionManager()->flushCount(), 1);
    EXPECT_EQ(moved->HostData.DeferredUpdateValue, 0);
    EXPECT_EQ(moved->HostData.HasDeferredTransform, 0);
    EXPECT_EQ(moved->HostData.DefersUpdates, 0);
    for (MelbrinCadEntity *e : {moved, marked}) EXPECT_EQ(e->HostData.UpdatePending, 0);
    EXPECT_EQ(erased->HostData.UpdatePending, 1) << "an erased object is left as it is";
    EXPECT_EQ(quiet->HostData.UpdatePending, 0);
    EXPECT_EQ(settings_->ControlledUpdatesPending, 0);
  }
  gCalls.clear();
  ASSERT_EQ(Run(Lines({u"LINE", u"0,0", u"1,1"})), 0);
  EXPECT_TRUE(gCalls.empty()) << "nothing queued, nothing run";
}

TEST_F(ReactorsTest, AMarkedRoundaboutIsRedrawnAtTheNextCommandStartInsideAWriteLock) {
  const VdDbObjectId hostId = AddLine(0, 0, 1, 0);
  auto *marked = MakeEntity<Junction>(1500, 1);
  // Bit 0x100000 is the redraw mark and 0x4 an unrelated flag. Clearing the mark must leave the
  // other: 0x100004 becomes 0x4.
  marked->Flags = 0x100000 | 0x4;
  SetCADObjectIdfromObjectId(&marked->HostData.HostEntityID, hostId);
  auto *erased = MakeEntity<Junction>(1500, 2);
  erased->Flags = 0x100000;
  gErased.insert(erased);
  ASSERT_EQ(Run(Lines({u"LINE", u"0,0", u"1,1"})), 0);
  EXPECT_EQ(marked->Flags, 0x4u);
  EXPECT_EQ(erased->Flags, 0x100000u);
  VdDbEntity *host = nullptr;
  ASSERT_EQ(vdbOpenObject(host, hostId, VdOpenMode::kForRead), Vd_eOk);
  // One redraw for the whole command: the mark is cleared when it is served, so the end of the
  // command does not repeat it.
  EXPECT_EQ(host->graphicsModifiedCount(), 1);
  host->close();
  EXPECT_EQ(vdDocLockRecord(), (std::vector<int32_t>{kVdDocWrite, kVdDocNotLocked}));
  EXPECT_EQ(vdDocLockDepth(), 0);
}

TEST_F(ReactorsTest, ADrawingWithNewerDataOrAttachedAsAReferenceGetsNoNotificationAndNoUpdate) {
  for (const bool newer : {true, false}) {
    SCOPED_TRACE(newer ? "newer data" : "external reference");
    gCalls.clear();
    vdResetHostSession();
    settings_->NewerDataReported = newer ? 1 : 0;
    settings_->IsExternalReference = newer ? 0 : 1;
    settings_->ControlledUpdatesPending = 1;
    // The second pass reuses the text from the first, since overwriting the pointer would lose an
    // allocation that the settings own.
    settings_->HostDrawingPath = settings_->HostDrawingPath ? settings_->HostDrawingPath : Text(Path("a.vdwg"));
    auto *path = MakeEntity(203, 1);
    path->HostData.UpdatePending = 1;
    path->HostData.UndoNoticePending = 1;
    // One script covers a command's end with queued updates, an undo with an owed notice, and a
    // save under the drawing's own name.
    ASSERT_EQ(Run(Lines({u"LINE", u"0,0", u"1,1", u"U", u"SAVEAS", Path("a.vdwg")})), 0);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(vdDocLockRecord().empty());
    // The queued work is left waiting rather than discarded, so the flags are reset by hand below.
    EXPECT_EQ(settings_->ControlledUpdatesPending, 1);
    settings_->ControlledUpdatesPending = 0;
    path->HostData.UpdatePending = 0;
  }
}

// Makes the settings of a drawing being opened, as the object enabler does while the drawing is read:
// added to the editor before the reactors, so that they find them.
class SettingsMaker : public VdEditorReactor {
 public:
  explicit SettingsMaker(std::function<void(VdDbDatabase *, const char16_t *)> make) : make_(std::move(make)) {}
  void endDwgOpen(const char16_t *file, VdDbDatabase *database) override { make_(database, file); }

 private:
  std::function<void(VdDbDatabase *, const char16_t *)> make_;
};

TEST_F(ReactorsTest, OpenSaveCloseAndQuitReachEveryKindOnceWithTheirWayPoints) {
  // Editor reactors are heard in the order they were added. The fixture's are removed and added
  // again after the maker, so that the new drawing's settings exist when they hear of the open.
  RemoveDocReactor();
  SettingsMaker maker([this](VdDbDatabase *database, const char16_t *file) {
    for (void *s = block()->DrawingSettingsList.Head; s; s = RecordHeader(s)->Next)
      if (static_cast<DrawingSettings *>(s)->DwgDatabase == database) return;
    // The old settings stay in the list with their own entities, so their pointer to the closed
    // database is cleared to keep them from matching a drawing.
    settings_->DwgDatabase = nullptr;  // the drawing it held is gone
    DrawingSettings *opened = MakeSettings(database, file);
    MakeEntity(203, 11, opened);
    MakeEntity(1500, 12, opened);
    MakeEntity(203, 13, opened);
    // The erased 1500 must not be counted: the open way point expects Path=2 and Roundabout=1.
    gErased.insert(MakeEntity(1500, 14, opened));
  });
  ASSERT_EQ(vdrxSysRegistryEditor(u"VdEditor")->addReactor(&maker), Vd_eOk);
  AddDocReactor();

  // The first drawing: two paths of one library, a parking row of another standard first.
  auto *libraryFile = static_cast<LibraryFileDetails *>(std::calloc(1, sizeof(LibraryFileDetails)));
  libraryFile->General.Name = Text(u"Cars");
  auto *bays = static_cast<ParkingLayoutStandard *>(std::calloc(1, sizeof(ParkingLayoutStandard)));
  bays->Name = Text(u"Bays");
  // TearDown frees these one by one from this list, so the order of names and owners does not
  // matter.
  texts_ = {libraryFile->General.Name, libraryFile, bays->Name, bays};
  // The parking row precedes the paths in the entity list, yet the close way point expects Cars=2
  // before Bays=1. The order of the list is therefore not the order of the attributes.
  MakeEntity<ParkingRowDetails>(1100, 1)->Standard = bays;
  MakeEntity<PathHeader>(203, 2)->VehicleData = libraryFile;
  MakeEntity<PathHeader>(203, 3)->VehicleData = libraryFile;
  const std::u16string first = Path("first.vdwg"), other = Path("other.vdwg");
  settings_->HostDrawingPath = Text(first);

  ASSERT_EQ(Run(Lines({u"SAVEAS", first})), 0);
  EXPECT_EQ(gCalls, (std::vector<std::u16string>{u"saved 203 " + first, u"saved 1500 " + first}));
  gCalls.clear();
  // The settings still hold the first path, so this name differs and the save counts as one under
  // another name. The save before it used the same path and gave plain saved notices.
  ASSERT_EQ(Run(Lines({u"SAVEAS", other})), 0);
  EXPECT_EQ(gCalls, (std::vector<std::u16string>{u"saved as 203 " + other, u"saved 1500 " + other}))
      << "a kind without the saved-under-another-name notice hears the saved one";
  gCalls.clear();

  ASSERT_EQ(Run(Lines({u"OPEN", first})), 0);
  // The closing notices carry the path held in the settings, although the drawing was last saved
  // under the other name. They come before the close way point, while the open way point comes
  // before the opened notices.
  EXPECT_EQ(gCalls, (std::vector<std::u16string>{u"closing 203 " + first, u"closing 1500 " + first,
                                                  u"waypoint KPN.DRAWINGCLOSE Cars=2 Bays=1",
                                                  u"waypoint KPN.DRAWINGOPEN Path=2 Roundabout=1",
                                                  u"opened 203 " + first, u"opened 1500 " + first}))
      << "each once, though the host tells of the open twice";
  gCalls.clear();
  ASSERT_EQ(Run(Lines({u"QUIT"})), 0);
  // Quitting has two stages, and stage 0 reaches both kinds before stage 1 begins.
  EXPECT_EQ(gCalls, (std::vector<std::u16string>{u"quit 203 0", u"quit 1500 0", u"quit 203 1", u"quit 1500 1"}));
  RemoveDocReactor();
  // The maker lives on this test's stack, so the editor must let go of it before the function
  // returns.
  vdrxSysRegistryEditor(u"VdEditor")->removeReactor(&maker);
}

TEST_F(ReactorsTest, WhileAnExportCommandRunsOpenCloseAndSaveNotifyNothing) {
  const std::u16string file = Path("export.vdwg");
  settings_->HostDrawingPath = Text(file);
  // The command saves and then opens a drawing from within itself, which would normally notify
  // both kinds. The file name is captured by value because the command table keeps the lambda.
  vdedRegCmds()->addCommand(u"TESTS", u"TESTEXPORTDRAWING", u"TESTEXPORTDRAWING", kVdCmdModal, [file] {
    if (vdDocSaveAs(file.c_str()) != Vd_eOk) return Vd_eFileAccess;
    return vdDocOpen(file.c_str());
  });
  ASSERT_EQ(Run(Lines({u"TESTEXPORTDRAWING"})), 0);
  vdedRegCmds()->removeGroup(u"TESTS");
  settings_->DwgDatabase = nullptr;  // its drawing was closed
  EXPECT_TRUE(gCalls.empty());
  // Both export marks must be back at 0 once the command has ended, or later saves and opens would
  // stay silent too.
  EXPECT_EQ(pReactor->exportStarted, 0);
  EXPECT_EQ(pReactor->exportRunning, 0);
}

TEST_F(ReactorsTest, SurfaceEdgesOfGoneOrUnusedSurfacesAreDroppedAndTheOthersWatchedOnce) {
  const VdDbObjectId used = AddLine(0, 0, 1, 0), unused = AddLine(0, 1, 1, 1), erased = AddLine(0, 2, 1, 2);
  auto edge = [&](const VdDbObjectId &surface) {
    auto *e = static_cast<CachedSurfaceEdge *>(std::calloc(1, sizeof(CachedSurfaceEdge)));
    e->Header.StructID = 371;
    SetCADObjectIdfromObjectId(&e->SurfaceID, surface);
    TestNewVertex(&e->Edge, nullptr, 0);
    AddToLList(e, &settings_->CachedSurfaceEdges);
    return e;
  };
  // Three edges: the surface of the first is used by a standing junction, that of the second by an
  // erased junction alone, and that of the third is itself erased. The first must survive.
  CachedSurfaceEdge *kept = edge(used);
  edge(unused);
  edge(erased);
  auto *standing = MakeEntity(1500, 1);
  SetCADObjectIdfromObjectId(&standing->HostData.EGSurfaceCADObjectID, used);
  auto *gone = MakeEntity(1500, 2);
  SetCADObjectIdfromObjectId(&gone->HostData.SurfaceCADObjectID, unused);
  gErased.insert(gone);
  VdDbObject *object = nullptr;
  ASSERT_EQ(vdbOpenObject(object, erased, VdOpenMode::kForWrite), Vd_eOk);
  object->erase();
  object->close();

  // Two commands run so that the second would show a repeated attachment, as another reactor on
  // the surface or another pair in the lock record.
  ASSERT_EQ(Run(Lines({u"LINE", u"0,0", u"1,1", u"LINE", u"0,0", u"2,2"})), 0);
  EXPECT_EQ(settings_->CachedSurfaceEdges.Head, kept);
  EXPECT_EQ(settings_->CachedSurfaceEdges.Tail, kept);
  EXPECT_EQ(kept->ReactorAttached, 1);
  ASSERT_EQ(vdbOpenObject(object, used, VdOpenMode::kForWrite), Vd_eOk);
  // Comparing the whole list proves that the surface reactor is attached, and attached once.
  EXPECT_EQ(object->transientReactors(), std::vector<VdDbObjectReactor *>{pSurfaceReactor});
  static_cast<VdDbEntity *>(object)->setColorIndex(3);
  object->close();
  EXPECT_EQ(kept->Modified, 1) << "a modified surface marks its edge";
  EXPECT_EQ(vdDocLockDepth(), 0);
  EXPECT_EQ(vdDocLockRecord(), (std::vector<int32_t>{kVdDocWrite, kVdDocNotLocked})) << "one attachment pass";

  // A command that changes the surface, undone: the undo marks the edge again.
  vdedRegCmds()->addCommand(u"TESTS", u"TESTRECOLOUR", u"TESTRECOLOUR", kVdCmdModal, [used] {
    VdDbEntity *surface = nullptr;
    if (vdbOpenObject(surface, used, VdOpenMode::kForWrite) != Vd_eOk) return Vd_eNotApplicable;
    surface->setColorIndex(5);
    surface->close();
    return Vd_eOk;
  });
  ASSERT_EQ(Run(Lines({u"TESTRECOLOUR"})), 0);
  vdedRegCmds()->removeGroup(u"TESTS");
  // The recolouring has already marked the edge, so the mark is cleared to let the undo alone set
  // it.
  kept->Modified = 0;
  ASSERT_EQ(Run(Lines({u"U"})), 0);
  EXPECT_EQ(kept->Modified, 1);
}

// ---- object changes ----

class ObjectChangeTest : public ReactorsTest {
 protected:
  // The host entity of an engine object, open for notify as during its notification; closed at the end.
  VdDbEntity *NotifiedHost() {
    // Each call adds a new line, so its redraw count starts at zero. The entity is returned open,
    // and the test has to hand it to EndNotify.
    host_ = AddLine(100, 100, 101, 100);
    VdDbObject *object = nullptr;
    EXPECT_EQ(vdbOpenObject(object, host_, VdOpenMode::kForNotify), Vd_eOk);
    return static_cast<VdDbEntity *>(object);
  }
  VdDbObject *Changed(const VdDbObjectId &id) {
    VdDbObject *object = nullptr;
    EXPECT_EQ(vdbOpenObject(object, id, VdOpenMode::kForRead), Vd_eOk);
    // The object is closed before it is returned; the tests pass the pointer straight to the
    // reactor as the object that changed.
    object->close();
    return object;
  }
  VdDbObjectId AddBlockReference(double x, double y, double z, double rotation) {
    auto *reference = new VdDbBlockReference(VdGePoint3d(x, y, z), vdDocDatabase()->modelSpaceId());
    reference->setRotation(rotation);
    return Add(reference);
  }
  double Elevation(const VdDbObjectId &id) {
    VdDbBlockReference *reference = nullptr;
    EXPECT_EQ(vdbOpenObject(reference, id, VdOpenMode::kForRead), Vd_eOk);
    const double z = reference->position().z;
    reference->close();
    return z;
  }
  void EndNotify(VdDbEntity *host) {
    // The reactor may raise the entity to write access for a redraw, and must have lowered it
    // again by the time it returns.
    EXPECT_FALSE(host->isWriteEnabled()) << "back to notify";
    host->close();
  }
  VdDbObjectId host_;
};

TEST_F(ObjectChangeTest, OnlyAVerticalClearancePathReactsToItsLineAndNotWhileUndoRunsOrWithoutTheFullHost) {
  auto *path = MakeEntity<PathHeader>(203, 5);
  auto *section = static_cast<PathSection *>(std::calloc(1, sizeof(PathSection)));
  // The path's section list does not own the section for TearDown's purposes, so the test frees
  // both the section and its vertices at the end.
  AddToLList(section, &path->Sections);
  TestNewVertex(&section->ControllingPLine, nullptr, 0);
  section->RequestedDriveFlags = 64;
  const VdDbObjectId road = AddLine(0, 0, 30, 0);
  VdDbEntity *host = NotifiedHost();
  // A value other than 0 or 1, so that the 0 checked below proves the reactor wrote it.
  int32_t self = 7;

  EXPECT_EQ(_impVendrakObjectChangeReactor(host, path, Changed(road), &self), 1) << "not a clearance path";
  EXPECT_EQ(self, 0);
  EXPECT_TRUE(gCalls.empty());
  // From here the path qualifies, so the results below depend on the changed object, the undo
  // state and the run mode.
  path->VerticalClearance = 1;
  // A plain line gives no points in profile (only the civil edition's profiles will): the path keeps its
  // line and is not recalculated.
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, path, Changed(road), &self), -1);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_NE(section->ControllingPLine.Vertices.Head, nullptr) << "the old vertices kept";
  EXPECT_EQ(host->graphicsModifiedCount(), 0);

  settings_->UndoRunning = 1;
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, path, Changed(road), &self), 1) << "undo restores it itself";
  settings_->UndoRunning = 0;
  block()->RunMode = 1;
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, path, Changed(road), &self), -1) << "object enabler only";
  block()->RunMode = 0;
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, path, nullptr, &self), -1);
  // The section's StructID is still 0, so the validity service refuses it before it could be read
  // as a path.
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, section, Changed(road), &self), -1) << "no engine object";
  TestDropVertices(&section->ControllingPLine);
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, path, Changed(road), &self), -1) << "no controlling line";
  EXPECT_TRUE(gCalls.empty());
  EndNotify(host);
  // The vertices are already gone at this point; the call is harmless on an empty list.
  TestDropVertices(&section->ControllingPLine);
  std::free(section);
}

TEST_F(ObjectChangeTest, SignsAndArrowsMovedByTheUserAreTestedThenApplied) {
  struct Case {
    const char *name;
    uint16_t kind;
    int32_t testResult;
    std::vector<std::u16string> calls;
    int32_t applied;
  };
  // The sign service receives arm 3 unchanged, while the arrow service receives 3 - 1 = 2 together
  // with index 6. An accepted trial is followed by the same call with test 0; a refused one is
  // not.
  const Case cases[] = {
      {"sign", 4012, 1, {u"sign 3 4012 10,20 0.5 test 1", u"sign 3 4012 10,20 0.5 test 0"}, 1},
      {"arrow, arm less 1", 5000, 1, {u"arrow 2 6 10,20 test 1", u"arrow 2 6 10,20 test 0"}, 1},
      {"refused", 4012, -1, {u"sign 3 4012 10,20 0.5 test 1"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    gTestResult = c.testResult;
    auto *junction = MakeEntity<Junction>(1500, 1);
    const VdDbObjectId sign = AddBlockReference(10, 20, 0, 0.5);
    AddControl(junction, c.kind, CONTROL_ControlledBy | 4, 3, sign)->ObjectIndex = 6;
    // An accepted case leaves this flag set, which would hide a wrong result in the refused case
    // after it.
    settings_->ControlledUpdatesPending = 0;
    VdDbEntity *host = NotifiedHost();
    int32_t self = 0;
    // The result is 1 for a refused move as well; whether the move was applied shows in the calls,
    // the redraw count and the pending flags.
    EXPECT_EQ(_impVendrakObjectChangeReactor(host, junction, Changed(sign), &self), 1);
    EXPECT_EQ(self, 0);
    EXPECT_EQ(gCalls, c.calls);
    EXPECT_EQ(host->graphicsModifiedCount(), c.applied);
    EXPECT_EQ(junction->HostData.UpdatePending, c.applied);
    EXPECT_EQ(settings_->ControlledUpdatesPending, c.applied);
    EndNotify(host);
  }
}

TEST_F(ObjectChangeTest, TheSurfaceMovesSignBlocksOnlyWhereItGivesAnElevationAndTheirNextNoticeIsTheSystems) {
  auto *junction = MakeEntity<Junction>(1500, 1);
  junction->HostData.DBUnitToDwgDistanceFactor = 0.001;  // 1 mm is 1 unit
  const VdDbObjectId surface = AddLine(-50, -50, 50, 50);
  SetCADObjectIdfromObjectId(&junction->HostData.SurfaceCADObjectID, surface);
  // The ground will be at 10. The first block at 4.5 is 5.5 units off and is moved; the second at
  // 9.5 is 0.5 off, inside the tolerance of 1 unit, and stays.
  const VdDbObjectId onGround = AddBlockReference(1, 2, 4.5, 0), close = AddBlockReference(3, 4, 9.5, 0);
  const uint16_t placed = CONTROL_ControlledBy | 8 | CONTROL_ElevationDatum;
  ControlEntity *a = AddControl(junction, 4001, placed, 1, onGround);
  // The elevation is asked for at this datum point, which is stored apart from the block's own
  // position.
  a->ElevationDatumPoint = sPoint{1, 2, 0};
  ControlEntity *b = AddControl(junction, 4002, placed, 1, close);
  b->ElevationDatumPoint = sPoint{3, 4, 0};
  gGroundZ = 10.0;
  VdDbEntity *host = NotifiedHost();
  int32_t self = 0;
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, junction, Changed(surface), &self), -1);
  EXPECT_EQ(Elevation(onGround), 10.0);
  // The move will raise a notice of its own for the block. This mark lets the reactor recognise
  // that notice, and it is used up by the first one.
  EXPECT_EQ(a->MovedBySystem, 1);
  EXPECT_EQ(Elevation(close), 9.5) << "within 1 mm of the ground";
  EXPECT_EQ(b->MovedBySystem, 0);

  gCalls.clear();
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, junction, Changed(onGround), &self), -1);
  EXPECT_EQ(self, 1) << "the system's own move";
  EXPECT_EQ(a->MovedBySystem, 0);
  EXPECT_TRUE(gCalls.empty()) << "not tested as the user's move";

  // The service now reports failure but still writes a height, so this checks that the reactor
  // goes by the result and not by the value left behind.
  gGroundResult = -1;  // off the surface the call leaves its default behind
  gGroundZ = 10.0;
  a->ElevationDatumPoint = sPoint{1000, 2000, 0};
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, junction, Changed(surface), &self), -1);
  EXPECT_EQ(Elevation(onGround), 10.0) << "keeps its elevation";
  EXPECT_EQ(Elevation(close), 9.5);
  EXPECT_EQ(a->MovedBySystem, 0);
  EndNotify(host);
}

TEST_F(ObjectChangeTest, ARoadThatControlsTwoArmsUpdatesBothFromOneChange) {
  auto *junction = MakeEntity<Junction>(1500, 4);
  const VdDbObjectId road = AddLine(0, 0, 40, 0), otherRoad = AddLine(0, 5, 40, 5);
  // Four links: another road on arm 1, the changed road on arm 2, a link to it on arm 9 with
  // neither bit 4 nor bit 8, and the changed road again on arm 5. Arms 2 and 5 are the ones to
  // update.
  AddControl(junction, 3000, CONTROL_ControlledBy | 8, 1, otherRoad);
  AddControl(junction, 3000, CONTROL_ControlledBy | 4, 2, road);
  AddControl(junction, 3000, CONTROL_ControlledBy, 9, road);  // not a host-object link
  AddControl(junction, 3000, CONTROL_ControlledBy | 8, 5, road);
  VdDbEntity *host = NotifiedHost();
  int32_t self = 0;
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, junction, Changed(road), &self), 1);
  // One trial, on arm 2, comes before both arms are applied, and the junction is recalculated once
  // after the last arm rather than once per arm.
  EXPECT_EQ(gCalls, (std::vector<std::u16string>{u"alignment 2 points 2 test 1", u"alignment 2 points 2 test 0",
                                                  u"alignment 5 points 2 test 0", u"recalculate junction 4"}));
  EXPECT_EQ(junction->HostData.DefersUpdates, 1);
  EXPECT_EQ(junction->HostData.UpdatePending, 1);
  EXPECT_EQ(settings_->ControlledUpdatesPending, 1);
  EXPECT_EQ(host->graphicsModifiedCount(), 1);

  gCalls.clear();
  gTestResult = -1;
  // The accepted change left this at 1, so it is cleared to show that a refused one does not set
  // it.
  junction->HostData.DefersUpdates = 0;
  EXPECT_EQ(_impVendrakObjectChangeReactor(host, junction, Changed(road), &self), 1) << "a refused road";
  // The refusal on arm 2 ends the whole change: arm 5 is not updated either and nothing is
  // recalculated.
  EXPECT_EQ(gCalls, std::vector<std::u16string>{u"alignment 2 points 2 test 1"});
  EXPECT_EQ(junction->HostData.DefersUpdates, 0);
  EndNotify(host);
}

TEST_F(ReactorsTest, LocksMakeTheDocumentCurrentWithTheHostModesAndUnlockFlushes) {
  EXPECT_EQ(_impLockDrawingSettingsDocument(settings_, 1), 1);
  EXPECT_EQ(_impLockDrawingSettingsDocument(settings_, 0), 1);
  EXPECT_EQ(_impUnlockDrawingSettingsDocument(settings_), 1);
  EXPECT_EQ(_impUnlockDrawingSettingsDocument(settings_), 1);
  // Argument 1 locks with mode 4 and argument 0 with mode 32; the two unlocks each record 0. The
  // locks nest, so both are taken before the first is released.
  EXPECT_EQ(vdDocLockRecord(), (std::vector<int32_t>{4, 32, 0, 0}));
  EXPECT_EQ(vdTransactionManager()->flushCount(), 2);
  EXPECT_EQ(vdDisplayUpdateCount(), 2);
  // Zero-initialised settings have no database and so belong to no document. Locking them, or null
  // settings, reports success without adding to the four recorded entries.
  DrawingSettings other{};
  EXPECT_EQ(_impLockDrawingSettingsDocument(&other, 1), 1) << "a drawing that is no document";
  EXPECT_EQ(_impLockDrawingSettingsDocument(nullptr, 1), 1);
  EXPECT_EQ(vdDocLockRecord().size(), 4u);
}
