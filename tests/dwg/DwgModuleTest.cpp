// The drawing-model module frame (handshake, slots, display settings, details, shutdown) and the
// registry of external kinds with the operations that move, rotate and locate a record through its
// kind; the kinds are fakes with recording handlers.
#include "DrawingModelFixture.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_PolylineVariableOffsets.h"
#include "dwg/DWG_UNDO.h"
#include "dwg/DWG_UnitTests.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_MATRIX.h"

#include <numbers>

namespace {

// The base fixture has already started the module: the slot and settings tests read block()
// without a handshake of their own. A test that shuts the module down must run the handshake again
// before it looks at slots or settings.
class DwgModuleTest : public DrawingModelTest {
 protected:
  // Forgets every slot and text line without touching the rest of the block (its units list stays).
  void ClearSlotsAndText() {
    // The loop variable is a reference to the pointer in the block, so the assignment empties the
    // block's own entry; a copy would leave the old functions in place.
    for (void *&slot : block()->DWGSlots) slot = nullptr;
    RecordedHostText::Lines().clear();
  }
};

TEST_F(DwgModuleTest, HandshakeFillsOrRefusesTheSlotGroup) {
  struct Case {
    int32_t systemSize, interfaceVersion, blockCheck, expected;
    const char16_t *text;
  };
  // Each refused row differs from the accepted first one in a single number, so that number alone
  // is enough to refuse. A wrong system size and a wrong interface version give the same text; the
  // block check has its own.
  const Case cases[] = {
      {64, 1802, -70792, 1, nullptr},
      {64, 1803, -70792, -1, u"Load Aborted:- RPT.DLL is out of date."},
      {65, 1802, -70792, -1, u"Load Aborted:- RPT.DLL is out of date."},
      {64, 1802, -70791, -1, u"Load Aborted:- Global data block size mismatch in RPT"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.systemSize << "/" << c.interfaceVersion << "/" << c.blockCheck);
    // Every row starts from a module that is shut down and a block without slots or text.
    // Otherwise the refused rows would be judged by the functions and the settings record that the
    // accepted first row left behind.
    ShutDownDWG();
    ClearSlotsAndText();
    EXPECT_EQ(InitialiseDWGModule(c.systemSize, c.interfaceVersion, c.blockCheck, block()), c.expected);
    if (c.expected != 1) {
      for (void *slot : block()->DWGSlots) EXPECT_EQ(slot, nullptr);
    }
    if (c.text) {
      ASSERT_EQ(RecordedHostText::Lines().size(), 1u);
      EXPECT_EQ(RecordedHostText::Lines()[0], c.text);
      EXPECT_EQ(DWGGlobals(), nullptr);
      EXPECT_EQ(block()->DwgScreenSettings, nullptr);
    } else {
      EXPECT_TRUE(RecordedHostText::Lines().empty());
      EXPECT_EQ(DWGGlobals(), block());
      EXPECT_NE(block()->DwgScreenSettings, nullptr);
    }
  }
}

TEST_F(DwgModuleTest, SlotsHoldTheBuiltOperationsAndLeaveTheRestEmpty) {
  GlobalVariables *gv = block();
  struct Case {
    uint32_t offset;
    void *function;
  };
  // Functions of different signatures are cast to void * to fit one table. It is a sample of the
  // group, and the nullptr row proves that an offset nobody fills stays empty.
  const Case cases[] = {
      {4784, reinterpret_cast<void *>(&DWGSystemSize)},
      {SLOT_NewDwgDrawing, reinterpret_cast<void *>(&NewDwgDrawing)},
      {SLOT_NewsPLineVertex, reinterpret_cast<void *>(&NewsPLineVertex)},
      {SLOT_CreateVariableOffsetsPline, reinterpret_cast<void *>(&CreateVariableOffsetsPline)},
      {5360, reinterpret_cast<void *>(&FindExternalFuncFromID)},
      {5400, reinterpret_cast<void *>(&ShutDownDWG)},
      {5432, reinterpret_cast<void *>(&ReversesPLine)},
      {5856, reinterpret_cast<void *>(&sPLineCRC)},
      {5960, reinterpret_cast<void *>(&GetColourAndLineType)},
      {5736, nullptr},                                  // never filled
      {SLOT_UndoLastCommand, reinterpret_cast<void *>(&UndoLastCommand)},
      {SLOT_ApplyTranslations, reinterpret_cast<void *>(&ApplyTranslations)},
      {SLOT_WriteDXF, reinterpret_cast<void *>(&WriteDXF)},
      {5912, reinterpret_cast<void *>(&RunDWGUnitTests)},
  };
  for (const Case &c : cases) EXPECT_EQ(GVSlot(gv, c.offset), c.function) << c.offset;
  auto size = reinterpret_cast<int32_t (*)()>(GVSlot(gv, SLOT_DWGSystemSize));
  EXPECT_EQ(size(), 64);
}

// The steps build on each other and cannot be reordered: element 21 goes from its default 3 to 7,
// keeps the 7 through a second handshake, and returns to 3 when the defaults are set with a null
// argument.
TEST_F(DwgModuleTest, DisplaySettingsHoldTheirDefaultsAndAreMadeOnce) {
  const uint32_t expected[26] = {0,        0xFFFFFF, 0x00FFFF, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF,
                                 0x646464, 0xFFFF00, 0xC8C8C8, 0x00FF00, 0x0000FF, 0x646464, 1,
                                 1,        10,       7,        30,       7,        7,        10,
                                 3,        100,      1,        1,        1};
  auto *settings = static_cast<DwgScreenSettings *>(block()->DwgScreenSettings);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(RecordHeader(settings)->StructID, 799);
  EXPECT_EQ(std::string(RecordHeader(settings)->SourceFile), "dwg/DWG_MAIN");
  for (int i = 0; i < 26; ++i) EXPECT_EQ(settings->Settings[i], expected[i]) << "#" << i + 1;
  EXPECT_EQ(CurrentDwgScreenSettings(), settings);

  // A second run stores the slots again and keeps the record, changes and all.
  settings->Settings[21] = 7;
  // The slots are emptied first so that the non-null slot checked below can have come only from
  // the second handshake.
  ClearSlotsAndText();
  ASSERT_EQ(InitialiseDWGModule(64, 1802, -70792, block()), 1);
  EXPECT_EQ(block()->DwgScreenSettings, settings);
  EXPECT_EQ(settings->Settings[21], 7u);
  EXPECT_NE(GVSlot(block(), SLOT_FindExternalFuncFromID), nullptr);

  // Defaults into a given record, or into the module's own.
  DwgScreenSettings other{};
  EXPECT_EQ(SetDefaultDWGSettings(&other), 1);
  EXPECT_EQ(other.Settings[12], 0x646464u);
  EXPECT_EQ(SetDefaultDWGSettings(nullptr), 1);
  EXPECT_EQ(settings->Settings[21], 3u);

  // Shutdown frees the record and clears its own slot; the defaults then have no record to fill.
  EXPECT_EQ(ShutDownDWG(), 1);
  // From here settings points at freed memory, so the remaining checks go through the block's
  // pointer and do not read the old record.
  EXPECT_EQ(block()->DwgScreenSettings, nullptr);
  EXPECT_EQ(GVSlot(block(), 5400), nullptr);
  EXPECT_EQ(SetDefaultDWGSettings(nullptr), 1);
  EXPECT_EQ(block()->DwgScreenSettings, nullptr);
  EXPECT_EQ(ShutDownDWG(), 1);
}

TEST_F(DwgModuleTest, DetailsNameTheModuleAndItsBuild) {
  char16_t name[8], revision[8], date[16], time[16], path[512];
  int32_t major = 0, minor = 0, build = 0, release = -1, size = 0, reserved = -1;
  // The path buffer starts with a letter, and release and reserved start at -1, so that the empty
  // path and the two zeros expected below must have been written by the call.
  path[0] = u'x';
  ASSERT_EQ(GetDWGDetails(name, &major, &minor, &build, &release, &size, &reserved, revision, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"DWG");
  EXPECT_EQ(major, 18);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(build, 800);
  EXPECT_EQ(release, 0);
  EXPECT_EQ(size, 64);
  EXPECT_EQ(reserved, 0);
  EXPECT_EQ(std::u16string(revision), u"");
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:51:34");
  EXPECT_EQ(std::u16string(path), u"") << "no module instance in the header";
  EXPECT_EQ(GetDWGDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            1);
}

// ---- Fake external kinds -----------------------------------------------------------------------------

struct FakeRecord {
  StructHeader Header;
  sPoint Base;
};

struct KindCalls {
  int transforms = 0, drops = 0, clones = 0;
  int32_t cloneFlag = -99;
};
// The handlers are plain function pointers without a context argument, so they report to the test
// through a global. It outlives each test, which is why SetUp resets it.
KindCalls gCalls;

int32_t FakeTransform(void *record, sMatrix *matrix) {
  ++gCalls.transforms;
  MatrixTransformPt(matrix, &static_cast<FakeRecord *>(record)->Base);
  return 1;
}
int32_t PathBasePoint(void *record, sPoint *point) {
  if (RecordHeader(record)->StructID != 203) return -1;
  *point = static_cast<FakeRecord *>(record)->Base;
  return 1;
}
int32_t JunctionBasePoint(void *record, sPoint *point) {
  // One handler serves two record ids, 1500 and 1506, though the kind is registered under 1500
  // alone. A refused record leaves *point as it was.
  int16_t id = RecordHeader(record)->StructID;
  if (id != 1500 && id != 1506) return -1;
  *point = static_cast<FakeRecord *>(record)->Base;
  return 1;
}
int32_t FakeInfoDialogs(void *record) { return RecordHeader(record)->StructID == 203 ? 5 : -1; }
int32_t FakeDrop(DwgExternalEntity *entity) {
  ++gCalls.drops;
  // The entity owns the engine record, so the kind's Drop frees it. The pointer is cleared to keep
  // anything later from freeing the record again.
  ReleaseMemory(entity->MelbrinCadEntity, __FILE__, __LINE__);
  entity->MelbrinCadEntity = nullptr;
  return 1;
}
int32_t FakeClone(DwgExternalEntity *target, DwgExternalEntity *source, int32_t flag) {
  ++gCalls.clones;
  gCalls.cloneFlag = flag;
  // The copy gets a record of its own. If both entities pointed at one record, dropping the copy
  // and then the drawing would free it twice.
  auto *copy = static_cast<FakeRecord *>(ALLOCATE_RECORD(203, int32_t(sizeof(FakeRecord))));
  copy->Base = static_cast<FakeRecord *>(source->MelbrinCadEntity)->Base;
  target->MelbrinCadEntity = copy;
  return 1;
}

class ExternalKindTest : public DwgModuleTest {
 protected:
  void SetUp() override {
    DwgModuleTest::SetUp();
    gCalls = KindCalls{};
    // Value initialisation leaves the handlers not named here null. The junction kind below has a
    // base-point handler and no Transform, which the refusal checks rely on. Both structures are
    // locals, so the registry has to keep records of its own.
    DwgExternalEntityFunctions path{};
    path.EntityType = 900;
    path.DataStructID = 203;
    path.TypeNameTextID = 10529;
    path.GetBasePoint = PathBasePoint;
    path.Transform = FakeTransform;
    path.Drop = FakeDrop;
    path.Clone = FakeClone;
    path.UpdateInfoDialogs = FakeInfoDialogs;
    ASSERT_EQ(RegisterDwgExternalEntityFunctions(&path, __FILE__, __LINE__), 1);
    DwgExternalEntityFunctions junction{};
    junction.EntityType = 904;
    junction.DataStructID = 1500;
    junction.GetBasePoint = JunctionBasePoint;
    ASSERT_EQ(RegisterDwgExternalEntityFunctions(&junction, __FILE__, __LINE__), 1);
  }
  void TearDown() override {
    for (FakeRecord *r : records_) ReleaseMemory(r, __FILE__, __LINE__);
    DwgModuleTest::TearDown();
  }
  FakeRecord *Record(int16_t id, sPoint base) {
    // The fixture keeps ownership and releases the record in TearDown. A record meant for an
    // entity must be allocated by hand instead, because FakeDrop releases it too.
    auto *r = static_cast<FakeRecord *>(ALLOCATE_RECORD(id, int32_t(sizeof(FakeRecord))));
    r->Base = base;
    records_.push_back(r);
    return r;
  }
  std::vector<FakeRecord *> records_;
};

TEST_F(ExternalKindTest, LookupsFindTheFirstRecordByEitherId) {
  auto *path = static_cast<DwgExternalEntityFunctions *>(block()->ExternalEntityFunctions.Head);
  auto *junction = NextRecord(path);
  EXPECT_EQ(RecordHeader(path)->StructID, 999);
  EXPECT_EQ(path->TypeNameTextID, 10529u);
  EXPECT_EQ(path->Clone, &FakeClone);
  struct Case {
    int32_t id;
    DwgExternalEntityFunctions *expected;
  };
  // Either id leads to the same kind: 900 and 203 to the path, 904 and 1500 to the junction. 1506
  // finds nothing here, although the junction's base-point handler accepts it.
  for (const Case &c : {Case{900, path}, Case{203, path}, Case{904, junction}, Case{1500, junction},
                        Case{1506, nullptr}, Case{901, nullptr}, Case{0, nullptr}})
    EXPECT_EQ(FindExternalFuncFromID(c.id), c.expected) << c.id;
  EXPECT_EQ(FindExternalFuncFromEntity(Record(203, {})), path);
  EXPECT_EQ(FindExternalFuncFromEntity(nullptr), nullptr);
  // A later kind with the same id is never found.
  DwgExternalEntityFunctions again{};
  again.EntityType = 900;
  ASSERT_EQ(RegisterDwgExternalEntityFunctions(&again, __FILE__, __LINE__), 1);
  EXPECT_EQ(FindExternalFuncFromID(900), path);
  EXPECT_EQ(RegisterDwgExternalEntityFunctions(nullptr, __FILE__, __LINE__), -1);
}

TEST_F(ExternalKindTest, MovesGoThroughTheKindsTransform) {
  const sPoint base{1000.5, -250.25, 3.0};
  struct Case {
    const char *what;
    bool hasFrom, hasTo;
    sPoint from, to;
    int32_t expected;
    sPoint moved;
  };
  // Without a from point the record's own base point is used: going to (1001.5, -248.25, 3) moves
  // it by (1, 2, 0). With both points their difference counts: (2, 9, 5) minus (5, 5, 5) is (-3,
  // 4, 0), which gives (997.5, -246.25, 3).
  const Case cases[] = {
      {"null to", true, false, {0, 0, 0}, {0, 0, 0}, -1, base},
      {"from base point", false, true, {}, {base.x + 1, base.y + 2, base.z}, 1, {base.x + 1, base.y + 2, base.z}},
      {"both points", true, true, {5, 5, 5}, {2, 9, 5}, 1, {base.x - 3, base.y + 4, base.z}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    gCalls = KindCalls{};
    FakeRecord *r = Record(203, base);
    sPoint from = c.from, to = c.to;
    EXPECT_EQ(MoveMelbrinCadEntityViaPoints(r, c.hasFrom ? &from : nullptr, c.hasTo ? &to : nullptr), c.expected);
    EXPECT_EQ(gCalls.transforms, c.expected == 1 ? 1 : 0);
    EXPECT_DOUBLE_EQ(r->Base.x, c.moved.x);
    EXPECT_DOUBLE_EQ(r->Base.y, c.moved.y);
    EXPECT_DOUBLE_EQ(r->Base.z, c.moved.z);
  }
  // Rotation about a centre, anticlockwise.
  FakeRecord *r = Record(203, {2, 0, 0});
  sPoint centre{1, 0, 0};
  // (2, 0) lies one unit right of the centre (1, 0); a quarter turn puts it one unit above, at (1,
  // 1). The checks allow a tolerance because the cosine of the rounded pi / 2 is not exactly 0.
  EXPECT_EQ(RotateMelbrinCadEntity(r, &centre, std::numbers::pi / 2), 1);
  EXPECT_NEAR(r->Base.x, 1.0, 1e-12);
  EXPECT_NEAR(r->Base.y, 1.0, 1e-12);
  // Kinds without Transform or not registered, and null arguments, refuse.
  sPoint offset{1, 1, 0};
  FakeRecord *junction = Record(1500, base);
  FakeRecord *stranger = Record(1100, base);
  EXPECT_EQ(MoveMelbrinCadEntity(junction, &offset), -1);
  EXPECT_EQ(MoveMelbrinCadEntity(stranger, &offset), -1);
  EXPECT_EQ(MoveMelbrinCadEntityViaPoints(stranger, nullptr, &offset), -1);
  EXPECT_EQ(MoveMelbrinCadEntity(r, nullptr), -1);
  EXPECT_EQ(RotateMelbrinCadEntity(r, nullptr, 1.0), -1);
  EXPECT_EQ(junction->Base.x, base.x);
}

TEST_F(ExternalKindTest, BasePointsOfRecordsIncludingTheJunctionVariant) {
  struct Case {
    int16_t id;
    int32_t expected;
  };
  // 1506 is answered although a lookup by that id finds no kind, so the base point is reached by
  // more than the id lookup. 900 is the reverse: the lookup knows it as an entity type, but the
  // path handler refuses a record with that StructID.
  for (const Case &c : {Case{203, 1}, Case{1500, 1}, Case{1506, 1}, Case{900, -1}, Case{1420, -1}}) {
    FakeRecord *r = Record(c.id, {7, 8, 9});
    sPoint p{-1, -1, -1};
    EXPECT_EQ(GetMelbrinCadEntityBasePoint(r, &p), c.expected) << c.id;
    if (c.expected == 1) {
      EXPECT_EQ(p.y, 8.0) << c.id;
    }
  }
  sPoint p{};
  EXPECT_EQ(GetMelbrinCadEntityBasePoint(nullptr, &p), -1);
  EXPECT_EQ(GetMelbrinCadEntityBasePoint(Record(203, {}), nullptr), -1);
}

TEST_F(ExternalKindTest, ExternalEntitiesCopyAndDropThroughTheirKind) {
  DwgEntityDrawing *d = Drawing();
  DwgExternalEntity *entity = NewDwgExternalEntity(Model(d), 900);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(RecordHeader(entity)->StructID, 900);
  EXPECT_EQ(entity->Attribs.Layer, d->Current.Layer);
  // Allocated directly and not through Record(), since the entity takes it over and its drop frees
  // it.
  auto *record = static_cast<FakeRecord *>(ALLOCATE_RECORD(203, int32_t(sizeof(FakeRecord))));
  record->Base = {4, 5, 6};
  entity->MelbrinCadEntity = record;

  // The entity itself has StructID 900, for which the handler would return -1; 5 shows that it was
  // given the record inside. A view belongs to no external kind and gives 1.
  EXPECT_EQ(DwgEntityUpdateInfoDialogs(&entity->Entity), 5) << "the kind's handler with the engine record";
  EXPECT_EQ(DwgEntityUpdateInfoDialogs(Model(d)), 1);
  auto *copy = reinterpret_cast<DwgExternalEntity *>(CloneDrawingEntity(d, Model(d), &entity->Entity, 1234));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(gCalls.clones, 1);
  EXPECT_EQ(gCalls.cloneFlag, 1234);
  EXPECT_EQ(static_cast<FakeRecord *>(copy->MelbrinCadEntity)->Base.y, 5.0);
  // The copy goes on its own first. The drawing's drop then brings the count to 2 and not 3, so
  // the dropped copy is no longer reached from the drawing.
  EXPECT_EQ(DropDwgEntity(&copy->Entity), 1);
  EXPECT_EQ(gCalls.drops, 1);
  // The drawing's drop drops the original through its kind too.
  DropDwgDrawing(&drawings_.back());
  EXPECT_EQ(gCalls.drops, 2);
}

}  // namespace
