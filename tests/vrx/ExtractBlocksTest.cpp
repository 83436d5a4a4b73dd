// The full host's drawing-data extraction, block files, purge, block names, external references,
// extents, the reporting-style refresh and the block-reference transforms, against the host stand-in.
// Extraction and purge run with the engine module loaded (its memory, drawing model and classes); the
// transforms are checked against matrices composed here, the block files by what the drawing holds
// afterwards and by ezdxf reading the DXF written from it.
#include "HOST/COMMON/HOST_BlockTransforms.h"
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_Extract.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_HostInterface.h"
#include "db/DB_RECORDS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "inc/ExtractedData.h"
#include "inc/StructIDs.h"
#include "inc/UserInterfaceServices.h"
#include "platform/vendrak/VdDbCurveEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/vendrak/DxfCheck.h"
#include "tests/vrx/VrxFixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- block-reference transforms -----------------------------------------------------------------------

using M3 = std::array<std::array<double, 3>, 3>;
// Plain row by column product; r starts at zero because the loop adds into it. With column vectors
// the rightmost factor acts first, so Mul(Rz, Mul(Rx, Ry)) turns about Y, then X, then Z.
M3 Mul(const M3 &a, const M3 &b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}
// The three turns are right-handed and take radians: Rz of a quarter turn carries (1, 0, 0) to (0,
// 1, 0). They are written out here so that the expected values do not come from the code under
// test.
M3 Rx(double t) { return {{{1, 0, 0}, {0, std::cos(t), -std::sin(t)}, {0, std::sin(t), std::cos(t)}}}; }
M3 Ry(double t) { return {{{std::cos(t), 0, std::sin(t)}, {0, 1, 0}, {-std::sin(t), 0, std::cos(t)}}}; }
M3 Rz(double t) { return {{{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}}}; }

// The rotation part gets a tolerance because its products may be rounded in a different order. The
// translation is compared exactly: it has to arrive as the very numbers passed in, even at
// coordinates in the millions.
void ExpectMatrix(const VdGeMatrix3d &got, const M3 &rotation, const VdGePoint3d &t, const std::string &what) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got.entry[i][j], rotation[i][j], 1e-12) << what << " " << i << j;
  EXPECT_EQ(got.entry[0][3], t.x) << what;
  EXPECT_EQ(got.entry[1][3], t.y) << what;
  EXPECT_EQ(got.entry[2][3], t.z) << what;
  EXPECT_EQ(got.entry[3][0], 0.0);
  EXPECT_EQ(got.entry[3][3], 1.0);
}

// The two functions differ in which of the X and Y turns comes first; the Z turn is last in both.
// Quarter and half turns are in the table because sines and cosines there are near 0 or 1, where a
// wrong sign or a swapped entry stands out.
TEST(BlockTransformTest, BothOrdersEqualTheProductsComposedIndependentlyAtAnglesOfEverySign) {
  const double angles[][3] = {
      {0.3, -0.5, 2.1}, {-1.2, 0.7, -3.0}, {kPi / 2, -kPi / 2, kPi}, {2.5, 2.5, -0.1}, {0, 0, 0}};
  const VdGePoint3d at(1.0e6, -2.5e6, 12.5);
  for (const auto &a : angles) {
    VdGeMatrix3d xyz, XYZ;
    XRotationYRotationZRotationAndTranslationTransform(xyz, a[0], a[1], a[2], at);
    XRotationYRotationZRotationAndTranslationTransformXYZ(XYZ, a[0], a[1], a[2], at);
    const std::string what = std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]);
    ExpectMatrix(xyz, Mul(Rz(a[2]), Mul(Rx(a[0]), Ry(a[1]))), at, "Rz Rx Ry " + what);
    ExpectMatrix(XYZ, Mul(Rz(a[2]), Mul(Ry(a[1]), Rx(a[0]))), at, "Rz Ry Rx " + what);
  }
  VdGeMatrix3d xyz, XYZ;
  XRotationYRotationZRotationAndTranslationTransform(xyz, 0.3, -0.5, 2.1, VdGePoint3d());
  XRotationYRotationZRotationAndTranslationTransformXYZ(XYZ, 0.3, -0.5, 2.1, VdGePoint3d());
  // The orders differ by terms such as sin 0.3 times sin 0.5, about 0.14. After the turn of 2.1
  // about Z, roughly 0.12 of that is left in one entry, hence the limit of 0.1. With the X or Y
  // angle at zero the two matrices would be equal and this would show nothing.
  double largest = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) largest = std::max(largest, std::fabs(xyz.entry[i][j] - XYZ.entry[i][j]));
  EXPECT_GT(largest, 0.1) << "the two orders differ";

  VdGeMatrix3d m = xyz;
  AddTranslationToTransform(m, VdGePoint3d(7, 8, 9));
  ExpectMatrix(m, Mul(Rz(2.1), Mul(Rx(0.3), Ry(-0.5))), VdGePoint3d(7, 8, 9), "translation set, rest kept");
}

TEST(BlockTransformTest, PlacedReferencesMapBlockPointsAsTheMatrixAndKeepTheirScale) {
  VdDbBlockReference reference;  // not in a database: open for write as made
  ASSERT_EQ(reference.setScaleFactors(VdGeVector3d(2, 3, 4)), Vd_eOk);
  ASSERT_EQ(reference.setPosition(VdGePoint3d(50, 60, 70)), Vd_eOk);
  ASSERT_EQ(reference.setRotation(1.0), Vd_eOk);
  // A turn of zero still replaces the whole placement: the position and rotation set just above
  // are wiped, while the scale factors stay. The three factors differ so that a mixed-up axis
  // would be seen.
  ApplyBlockTransformXRotation(&reference, 0.0);
  EXPECT_EQ(reference.position(), VdGePoint3d(0, 0, 0));
  EXPECT_EQ(reference.rotation(), 0.0);
  EXPECT_EQ(reference.scaleFactors(), VdGeVector3d(2, 3, 4));

  const VdGePoint3d block(1.5, -2.0, 0.75), at(-3.0e5, 4.0e5, -20);
  const double angles[][3] = {{0.3, -0.5, 2.1}, {-2.0, 1.1, -0.4}, {0, 0, 1.0}, {kPi, 0.2, -kPi / 3}};
  // The same reference goes through all twelve placements, four angle rows by three variants. Each
  // call must therefore replace the previous placement; a scale multiplied in again, or a leftover
  // translation, would show from the second round on.
  for (const auto &a : angles)
    for (int variant = 0; variant < 3; ++variant) {
      M3 r;
      VdGePoint3d t = at;
      if (variant == 0) {
        ApplyBlockTransformXRotationYRotationZRotationAndTranslation(&reference, a[0], a[1], a[2], at);
        r = Mul(Rz(a[2]), Mul(Rx(a[0]), Ry(a[1])));
      } else if (variant == 1) {
        ApplyBlockTransformXRotationYRotationZRotationAndTranslationXYZ(&reference, a[0], a[1], a[2], at);
        r = Mul(Rz(a[2]), Mul(Ry(a[1]), Rx(a[0])));
      } else {
        ApplyBlockTransformXRotation(&reference, a[0]);
        r = Rx(a[0]);
        t = VdGePoint3d();
      }
      EXPECT_EQ(reference.scaleFactors(), VdGeVector3d(2, 3, 4));
      // Scale acts on the block's own axes before the turn, so the point (1.5, -2, 0.75) becomes
      // (3, -6, 3) and is then rotated and moved. Scaling after the rotation would give another
      // point, because the factors are unequal.
      const double scaled[3] = {block.x * 2, block.y * 3, block.z * 4};
      const VdGePoint3d got = reference.blockTransform().apply(block);
      const double want[3] = {t.x + r[0][0] * scaled[0] + r[0][1] * scaled[1] + r[0][2] * scaled[2],
                              t.y + r[1][0] * scaled[0] + r[1][1] * scaled[1] + r[1][2] * scaled[2],
                              t.z + r[2][0] * scaled[0] + r[2][1] * scaled[1] + r[2][2] * scaled[2]};
      // The tolerance is wider than for the bare matrices because the results lie near 4e5, where
      // a double resolves less finely.
      EXPECT_NEAR(got.x, want[0], 1e-7) << variant;
      EXPECT_NEAR(got.y, want[1], 1e-7) << variant;
      EXPECT_NEAR(got.z, want[2], 1e-7) << variant;
    }
}

TEST(BlockTransformTest, AReferenceTurnedInSpaceKeepsItsPlacementThroughTheBinaryDrawingFile) {
  VdDbDatabase database;
  VdDbObjectId blockId, referenceId;
  {
    // The block record must be in the table before the reference is made, since the reference is
    // built from blockId. Table and record are closed before the model space is opened for write.
    VdDbBlockTable *table = nullptr;
    ASSERT_EQ(vdbOpenObject(table, database.blockTableId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *block = new VdDbBlockTableRecord();
    ASSERT_EQ(block->setName(u"Body"), Vd_eOk);
    ASSERT_EQ(table->add(blockId, block), Vd_eOk);
    block->close();
    table->close();
    VdDbBlockTableRecord *space = nullptr;
    ASSERT_EQ(vdbOpenObject(space, database.modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *reference = new VdDbBlockReference(VdGePoint3d(), blockId);
    reference->setDatabaseDefaults(&database);
    ASSERT_EQ(space->appendVdDbEntity(referenceId, reference), Vd_eOk);
    // The scale goes in first, because the transform keeps whatever scale the reference has at
    // that moment.
    reference->setScaleFactors(VdGeVector3d(2, 2, 0.5));
    ApplyBlockTransformXRotationYRotationZRotationAndTranslation(reference, 0.4, -1.1, 0.9, VdGePoint3d(10, 20, 30));
    reference->close();
    space->close();
  }
  std::vector<uint8_t> bytes;
  ASSERT_EQ(database.writeDwgBytes(&bytes), Vd_eOk);
  VdDbDatabase read(false);
  ASSERT_EQ(read.readDwgBytes(bytes.data(), bytes.size()), Vd_eOk);
  VdDbObjectId readId;
  // An object id belongs to its own database, so the copy is found through the handle, which the
  // file keeps.
  ASSERT_EQ(read.getVdDbObjectId(readId, referenceId.handle), Vd_eOk);
  VdDbBlockReference *before = nullptr, *after = nullptr;
  ASSERT_EQ(vdbOpenObject(before, referenceId, VdOpenMode::kForRead), Vd_eOk);
  ASSERT_EQ(vdbOpenObject(after, readId, VdOpenMode::kForRead), Vd_eOk);
  // Exact equality is meant: the binary form has to give back the same doubles, so a placement
  // rebuilt from rounded angles would fail here.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(after->blockTransform().entry[i][j], before->blockTransform().entry[i][j]) << i << j;
  before->close();
  after->close();
}

// ---- the engine loaded ----------------------------------------------------------------------------------

typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);

// The engine calls the services below through bare function pointers with no context argument, so
// what they hear and what they answer has to be in a global. SetUp replaces it with a fresh one
// for each test.
struct Heard {
  std::vector<std::u16string> calls;
  std::vector<std::pair<int32_t, int32_t>> purgeAnswers;  // result, explode
};
Heard gHeard;

int32_t TestCADMsg(int32_t textID, const char16_t *, const char16_t *) {
  gHeard.calls.push_back(u"Text " + WFormatString(u"%d", textID));
  return 1;
}
int32_t TestMsgBox(HWND, int32_t textID, int32_t, UINT style, const char16_t *, const char16_t *) {
  gHeard.calls.push_back(u"Box " + WFormatString(u"%d %u", textID, unsigned(style)));
  return 1;
}
// Answers are taken from the front of the queue, one for each showing of the dialog. With an empty
// queue the result is 1, which lets the purge go on, and the explode choice is 0.
int32_t TestAskToPurge(int32_t *explode) {
  std::pair<int32_t, int32_t> answer{1, 0};
  if (!gHeard.purgeAnswers.empty()) {
    answer = gHeard.purgeAnswers.front();
    gHeard.purgeAnswers.erase(gHeard.purgeAnswers.begin());
  }
  *explode = answer.second;
  return answer.first;
}

// The engine module loaded once for the suite; each test gets a working drawing of its own and the
// purge dialog and texts answered by the test services above.
class EngineExtractTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder has to be set before the load, which finds the module by its bare name. The
    // handshake then hands over the address of the engine's global block, and the tests below
    // reach the engine's functions through that block.
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
    ASSERT_NE(engine, nullptr);
    auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer"));
    ASSERT_NE(handshake, nullptr);
    ASSERT_EQ(handshake(64, 1802, -70792, &engineBlock), 1);
  }
  static void TearDownTestSuite() {
    // The block came from the module, so gGlobals is cleared before the unload and engineBlock is
    // not kept after it; a later use would read freed memory.
    gGlobals = nullptr;
    vdrxUnloadModules();
    PlatformSetModuleSearchFolder("");
    engineBlock = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(engineBlock, nullptr);
    // The module stays loaded for the whole suite, so its global block carries values from test to
    // test. The service slots, the run mode and the purged mark are therefore set again here, or a
    // purge in one test would be seen by the next.
    gGlobals = engineBlock;
    GVInt32(gGlobals, GONE_UI) = 0;
    GVSlot(gGlobals, SLOT_DisplayCADMsg) = reinterpret_cast<void *>(&TestCADMsg);
    GVSlot(gGlobals, SLOT_DisplayMsgBox) = reinterpret_cast<void *>(&TestMsgBox);
    GVSlot(gGlobals, UISLOT_AskToPurgeDrawing) = reinterpret_cast<void *>(&TestAskToPurge);
    gGlobals->RunMode = 0;
    reinterpret_cast<uint8_t *>(gGlobals)[kPurgedByteOffset] = 0;
    gHeard = Heard();
    database_ = std::make_unique<VdDbDatabase>();
    vdbSetWorkingDatabase(database_.get());
    // The process id and the test name keep runs side by side out of each other's folder. A folder
    // left behind by a broken run with the same name is removed first.
    folder_ = fs::temp_directory_path() / ("vrx_extract_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The working database is unset before the object is destroyed, so that no global pointer to
    // it is left.
    vdbSetWorkingDatabase(nullptr);
    database_.reset();
    gGlobals = engineBlock;
    fs::remove_all(folder_);
  }

  // Appends entity to the model space of database (the working one by default), closed; its id.
  VdDbObjectId Add(VdDbEntity *entity, VdDbDatabase *database = nullptr) {
    database = database ? database : database_.get();
    VdDbBlockTableRecord *space = nullptr;
    EXPECT_EQ(vdbOpenObject(space, database->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    VdDbObjectId id;
    entity->setDatabaseDefaults(database);
    EXPECT_EQ(space->appendVdDbEntity(id, entity), Vd_eOk);
    entity->close();
    space->close();
    return id;
  }
  // The engine's own drop of a record, as the engine frees what the extraction hands it.
  static void Drop(void *record) {
    // The record's memory comes from the engine's allocator, so it goes back through the engine's
    // function and must not be freed with delete or free.
    reinterpret_cast<int32_t (*)(DwgEntity *)>(GVSlot(gGlobals, SLOT_DropDwgEntity))(static_cast<DwgEntity *>(record));
  }
  // The loop ends because the engine's drop takes the record out of its list, which moves Head to
  // the next one. That needs the very list the records were added to, not a copy of it.
  static void DropAll(LinkedList &list) {
    while (list.Head) Drop(list.Head);
    list = LinkedList{};
  }
  // The characters lie directly behind the record's header and end with a zero. A null pointer
  // also gives an empty string, so a test that must tell no text from an empty one compares the
  // pointer itself.
  static std::u16string TextOf(const sChar *text) {
    return text ? reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(text) + sizeof(StructHeader)) : u"";
  }
  static std::vector<sPoint> Vertices(const DwgEntityPLine *record) {
    std::vector<sPoint> out;
    for (const sPLineVertex *v = record->PLine.GetFirstVertex(); v; v = v->NextVertex()) out.push_back(v->Point);
    return out;
  }
  // The records keep the address of the list they are in: the caller's list is filled in place.
  // One entity of the drawing extracted on its own.
  void ExtractOne(const VdDbObjectId &id, double splineScale, LinkedList *list, int32_t *skipped) {
    VdDbEntity *entity = nullptr;
    ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForRead), Vd_eOk);
    EXPECT_EQ(ExtractDataFromEntity(entity, skipped, &list->Head, &list->Tail, splineScale), 1);
    entity->close();
  }
  void ExtractModelSpace(LinkedList *list, int32_t *skipped = nullptr) {
    VdDbBlockTableRecord *space = nullptr;
    EXPECT_EQ(vdbOpenObject(space, database_->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
    // The scale 0.0 asks for the default sampling step. The null first count that some tests pass
    // means that the number of skipped entities is not wanted.
    EXPECT_EQ(ExtractDataFromBlockRecord(space, skipped, &list->Head, &list->Tail, 0.0), 1);
    space->close();
  }

  static inline GlobalVariables *engineBlock = nullptr;
  std::unique_ptr<VdDbDatabase> database_;
  fs::path folder_;
};

VdDbText *NewText(const std::u16string &text) {
  auto *t = new VdDbText();
  t->setTextString(text.c_str());
  t->setPosition(VdGePoint3d(1e6, 2e6, 3));
  t->setHeight(2.5);
  t->setRotation(0.5);
  return t;
}

TEST_F(EngineExtractTest, TextsAreCutAbove250CharactersAndAnEmptyTextStaysARecordWithoutText) {
  const std::u16string long260(260, u'x'), whole250(250, u'y');
  Add(NewText(long260));
  Add(NewText(whole250));
  Add(NewText(u""));
  LinkedList list{};
  ExtractModelSpace(&list);
  ASSERT_EQ(CountLListElements(&list), 3);
  auto *t = static_cast<DwgEntityText *>(list.Head);
  EXPECT_EQ(t->Entity.Header.StructID, STRUCTID_DwgEntityText);
  // The cut keeps one character less than the limit: 260 characters come back as the first 249,
  // while exactly 250 come back whole.
  EXPECT_EQ(TextOf(t->Text), long260.substr(0, 249));
  EXPECT_EQ(t->InsertPoint.x, 1e6);
  EXPECT_EQ(t->Height, 2.5);
  EXPECT_EQ(t->Angle, 0.5);
  t = NextRecord(t);
  EXPECT_EQ(TextOf(t->Text), whole250);
  t = NextRecord(t);
  // The record is made but left unfilled: its height and insert point are zero, although NewText
  // set 2.5 and 1e6. Code that reads text records must expect a null Text.
  EXPECT_EQ(t->Text, nullptr);
  EXPECT_EQ(t->Height, 0.0);
  EXPECT_EQ(t->InsertPoint.x, 0.0);
  DropAll(list);
}

TEST_F(EngineExtractTest, GeometryBecomesPolylinesCirclesAndArcsAndOtherKindsAreCounted) {
  // A bulge is the tangent of a quarter of the arc's angle, so -1 is a half circle turning
  // clockwise. The elevation 4 belongs to the polyline as a whole and has to reappear as the z of
  // its vertices.
  auto *square = new VdDbPolyline();
  square->setVertices({{10, 10, 0.5}, {20, 10, 0}, {20, 20, -1}, {10, 20, 0}});
  square->setClosed(true);
  square->setElevation(4);
  Add(square);
  auto *point = new VdDbPoint();
  point->setPosition(VdGePoint3d(-7, 8, 9));
  Add(point);
  auto *line = new VdDbLine();
  line->setStartPoint(VdGePoint3d(0, 0, 0));
  line->setEndPoint(VdGePoint3d(-1e6, 0, 0));
  Add(line);
  auto *circle = new VdDbCircle();
  circle->setCenter(VdGePoint3d(3, 4, 0));
  circle->setRadius(5);
  Add(circle);
  auto *arc = new VdDbArc();
  arc->set(VdGePoint3d(1, 2, 0), 3, kPi / 2, kPi);
  Add(arc);
  auto *polyline3d = new VdDb3dPolyline();
  Add(polyline3d);
  {
    // Add has closed the polyline, so it is opened again for write to receive its vertices. It is
    // the entity added last, hence the last id of the model space.
    VdDbDatabase *db = database_.get();
    VdDbBlockTableRecord *space = nullptr;
    ASSERT_EQ(vdbOpenObject(space, db->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
    VdDbObjectId last = space->entities().back();
    space->close();
    ASSERT_EQ(vdbOpenObject(polyline3d, last, VdOpenMode::kForWrite), Vd_eOk);
    polyline3d->appendVertex(VdGePoint3d(0, 0, 1));
    polyline3d->appendVertex(VdGePoint3d(5, 0, 2));
    polyline3d->appendVertex(VdGePoint3d(5, 5, 3));
    polyline3d->setClosed(true);
    polyline3d->close();
  }
  // Eight entities go in and six records come out. The block reference and the hatch both give no
  // record, but only the hatch raises the count, so that count is not simply the difference of the
  // two numbers.
  Add(new VdDbBlockReference(VdGePoint3d(), database_->modelSpaceId()));
  Add(new VdDbHatch());

  int32_t skipped = 0;
  LinkedList list{};
  ExtractModelSpace(&list, &skipped);
  EXPECT_EQ(skipped, 1) << "the hatch; the block reference gives nothing and is not counted";
  ASSERT_EQ(CountLListElements(&list), 6);
  // Records come in the order in which the entities were added, and the casts below rely on it.
  // The StructID checks come before fields of a circle or an arc are read, since a wrong cast
  // would read other memory.
  auto *record = static_cast<DwgEntity *>(list.Head);
  auto *pl = reinterpret_cast<DwgEntityPLine *>(record);
  ASSERT_EQ(record->Header.StructID, STRUCTID_DwgEntityPLine);
  EXPECT_NE(pl->PLine.Closed, 0);
  std::vector<sPoint> v = Vertices(pl);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[2].x, 20.0);
  EXPECT_EQ(v[2].z, 4.0);
  EXPECT_EQ(pl->PLine.GetFirstVertex()->Bulge, 0.5);
  EXPECT_EQ(pl->PLine.GetFirstVertex()->NextVertex()->NextVertex()->Bulge, -1.0);

  // A point has no record type of its own here: it becomes a polyline of one vertex, and the line
  // after it an open one of two.
  pl = NextRecord(pl);  // the point
  v = Vertices(pl);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].x, -7.0);
  EXPECT_EQ(v[0].z, 9.0);
  pl = NextRecord(pl);  // the line
  v = Vertices(pl);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].x, -1e6);
  EXPECT_EQ(pl->PLine.Closed, 0);
  auto *c = reinterpret_cast<DwgEntityCircle *>(NextRecord(pl));
  ASSERT_EQ(c->Entity.Header.StructID, STRUCTID_DwgEntityCircle);
  EXPECT_EQ(c->Radius, 5.0);
  EXPECT_EQ(c->Center.y, 4.0);
  auto *a = reinterpret_cast<DwgEntityArc *>(NextRecord(c));
  ASSERT_EQ(a->Entity.Header.StructID, STRUCTID_DwgEntityArc);
  EXPECT_EQ(a->StartAngle, kPi / 2);
  EXPECT_EQ(a->EndAngle, kPi);
  pl = reinterpret_cast<DwgEntityPLine *>(NextRecord(a));
  v = Vertices(pl);
  ASSERT_EQ(v.size(), 3u);
  // Unlike the flat polyline, this one takes z from the vertex itself: 1, 2 and 3 in turn.
  EXPECT_EQ(v[2].z, 3.0);
  EXPECT_NE(pl->PLine.Closed, 0);
  DropAll(list);
}

// The blank the multi-line text breaks at: the nearest to the target, looking ahead before behind.
size_t NearestBlank(const std::u16string &text, size_t target) {
  // The search widens by one place at a time on both sides. In "a b c" with target 2, the blanks
  // at 1 and 3 are equally near and the one ahead, 3, is taken. The test d <= target keeps the
  // unsigned difference from wrapping round, and a text without blanks gives npos.
  for (size_t d = 0; d < text.size(); ++d) {
    if (target + d < text.size() && text[target + d] == u' ') return target + d;
    if (d <= target && text[target - d] == u' ') return target - d;
  }
  return std::u16string::npos;
}

TEST_F(EngineExtractTest, AMultiLineTextThreeLinesHighBreaksAtTheBlanksNearestAThirdAndTwoThirds) {
  std::u16string contents;
  // Words of three to seven letters put the blanks at uneven distances, so that the nearest one is
  // not simply the target. The last blank is removed, as it would be a place to break with nothing
  // after it.
  for (int word = 0; contents.size() < 90; ++word)
    contents += std::u16string(size_t(3 + word % 5), u'a' + word % 26) + u" ";
  contents.pop_back();
  const size_t length = contents.size(), third = length / 3;
  std::u16string expected = contents;
  // Both places are found in the unchanged text. The later one is replaced first, because a break
  // is one character longer than the blank and would shift what follows it.
  const size_t second = NearestBlank(contents, 2 * third), first = NearestBlank(contents, third);
  ASSERT_LT(first, second);
  expected.replace(second, 1, u"\r\n");
  expected.replace(first, 1, u"\r\n");
  // Lines are taken as 1.4 text heights apart, so 4.2 gives exactly three and 2.7 about 1.9, which
  // counts as one. The odd heights are there because 4.2 / 1.4 sits on the boundary, where
  // rounding could turn three lines into two.
  for (double height : {0.35, 1.0, 2.5, 62.9, 123.3, 1e4}) {
    EXPECT_EQ(MultiLineTextForDrawingModel(contents, 4.2 * height, height), expected) << height;
    EXPECT_EQ(MultiLineTextForDrawingModel(contents, 2.7 * height, height), contents) << "one line " << height;
  }
  // One line: cut as a single-line text; a tiny text height asks for no more breaks than characters.
  EXPECT_EQ(MultiLineTextForDrawingModel(std::u16string(260, u'z'), 1.0, 1.0), std::u16string(249, u'z'));
  const std::u16string blanks(40, u' ');
  // The box height divided by so small a text height asks for several hundred billion lines. The
  // number of breaks has to stay within the 40 characters, or the loop would hardly end.
  std::u16string broken = MultiLineTextForDrawingModel(blanks, 1.0, 1e-12);
  EXPECT_LE(std::count(broken.begin(), broken.end(), u'\n'), 40);
  // A height of zero gives no usable number of lines, so the text comes back unchanged.
  EXPECT_EQ(MultiLineTextForDrawingModel(u"ab", 1.0, 0.0), u"ab");
}

TEST_F(EngineExtractTest, CurvesAreSampledEveryFifteenTimesTheScaleAtMost500TimesBetweenTheirEnds) {
  EXPECT_EQ(SplineSamplingStep(0.0), 15.0);
  EXPECT_EQ(SplineSamplingStep(2.0), 30.0);
  // A straight curve due west far from the origin, its points looked up by distance.
  const VdGePoint3d start(5e5, -2e5, 1), end(5e5 - 1e6, -2e5, 1);
  auto along = [&](double d, VdGePoint3d *p) {
    *p = VdGePoint3d(start.x - d, start.y, start.z);
    return true;
  };
  struct Case {
    double endDistance, step;
    int32_t failAfter;  // the lookup fails beyond this many points (0: never)
    int32_t vertices;
  };
  // The samples lie between the two ends. At step 15 a length of 100 has six, 15 to 90, which
  // makes 8 vertices. A length of 90 has five, because the one at 90 would repeat the end. The
  // long curve stops at 500 samples, giving 502. When the fourth lookup fails, three samples and
  // both ends remain, 5.
  const Case cases[] = {{1e6, 15, 0, 502}, {100, 15, 0, 8}, {90, 15, 0, 7}, {10, 15, 0, 2}, {1e6, 15, 3, 5}};
  for (const Case &c : cases) {
    sPLine polyline;
    int32_t looked = 0;
    const int32_t added =
        AppendSampledCurve(&polyline, start, end, 0.0, c.endDistance, c.step, [&](double d, VdGePoint3d *p) {
          // With failAfter 0 the first test is false, so nothing is counted and the lookup always
          // succeeds. With 3, the fourth call is the first to fail.
          if (c.failAfter && ++looked > c.failAfter) return false;
          return along(d, p);
        });
    EXPECT_EQ(added, c.vertices) << c.endDistance;
    EXPECT_EQ(CountLListElements(&polyline.Vertices), c.vertices);
    EXPECT_EQ(polyline.GetFirstVertex()->Point.x, start.x);
    // The true end point closes the polyline in every row, also when the cap or a failed lookup
    // stopped the sampling long before it.
    EXPECT_EQ(polyline.GetLastVertex()->Point.x, end.x);
    if (c.vertices > 2) {
      EXPECT_EQ(polyline.GetFirstVertex()->NextVertex()->Point.x, start.x - c.step);
    }
    reinterpret_cast<int32_t (*)(sPLine *)>(GVSlot(gGlobals, 5512))(&polyline);
  }
}

// The point at distance d along the straight pieces through points, worked out here on its own.
VdGePoint3d PointAlong(const std::vector<VdGePoint3d> &points, double d) {
  // Walks the pieces and takes each length off d until the rest falls inside one. On the 63 long
  // line, d = 45 leaves 5 after the first piece of 40, giving (x - 40, y - 5, 7). The last piece
  // takes whatever is left, so a small rounding excess still gives a point. The pieces must not
  // have length zero, because d is divided by it.
  for (size_t i = 1; i < points.size(); ++i) {
    const VdGePoint3d &a = points[i - 1], &b = points[i];
    const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    if (d <= length || i + 1 == points.size()) {
      const double t = d / length;
      return VdGePoint3d(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
    }
    d -= length;
  }
  return points.front();
}

TEST_F(EngineExtractTest, SplinesAreSampledAlongTheirLengthAndOnlyAClosedPeriodicOutOfPlaneOneIsLeftOut) {
  // Degree-1 splines run straight between their control points, so their samples are known here.
  const double x = 4e5, y = -3e5;
  const std::vector<VdGePoint3d> westThenSouth{{x, y, 7}, {x - 40, y, 7}, {x - 40, y - 23, 7}};  // 63 long
  const std::vector<VdGePoint3d> closedFlat{{x, y, 2}, {x - 30, y, 2}, {x - 30, y + 20, 2}, {x, y, 2}};
  const std::vector<VdGePoint3d> closedOutOfPlane{
      {x, y, 0}, {x - 10, y, 0}, {x - 10, y + 10, 5}, {x, y + 10, 0}, {x, y, 0}};
  const std::vector<VdGePoint3d> openOutOfPlane{{x, y, 0}, {x - 10, y, 0}, {x - 10, y + 10, 5}, {x, y + 10, 0}};
  struct Case {
    const std::vector<VdGePoint3d> *points;
    bool periodic;
    double scale;
    bool taken;
  };
  // A spline is left out only if three things hold together: closed, periodic and out of plane.
  // The three rows before the last each lack one of them: closedFlat lies in a plane,
  // closedOutOfPlane is not periodic there, and openOutOfPlane does not return to its start.
  const Case cases[] = {{&westThenSouth, false, 0.0, true},     {&westThenSouth, false, 2.0, true},
                        {&westThenSouth, false, 0.13, true},    {&closedFlat, true, 1.0, true},
                        {&closedOutOfPlane, false, 0.5, true},  {&openOutOfPlane, true, 0.5, true},
                        {&closedOutOfPlane, true, 0.5, false}};
  for (const Case &c : cases) {
    const std::vector<VdGePoint3d> &points = *c.points;
    auto *spline = new VdDbSpline(1, points);
    spline->setPeriodic(c.periodic);
    const VdDbObjectId id = Add(spline);
    double length = 0.0;
    for (size_t i = 1; i < points.size(); ++i)
      length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y, points[i].z - points[i - 1].z);
    const double step = c.scale == 0.0 ? 15.0 : 15.0 * c.scale;
    // Built from the rule and not from the code under test. For the 63 long line the step 15 gives
    // samples at 15, 30, 45 and 60, six points with the ends; scale 0.13 makes the step 1.95 and
    // gives 32 samples, 34 points. The cap of 500 is not reached by these lengths.
    std::vector<VdGePoint3d> expected{points.front()};
    for (int32_t k = 1; k * step < length; ++k) expected.push_back(PointAlong(points, k * step));
    expected.push_back(points.back());

    int32_t skipped = 0;
    LinkedList list{};
    // The splines of earlier rows stay in the drawing, so the entity is extracted on its own; the
    // whole model space would bring their records too.
    ExtractOne(id, c.scale, &list, &skipped);
    EXPECT_EQ(skipped, 0) << "a spline is never counted as skipped";
    if (!c.taken) {
      EXPECT_EQ(list.Head, nullptr) << "closed, periodic and out of plane";
      continue;
    }
    ASSERT_EQ(CountLListElements(&list), 1);
    auto *record = static_cast<DwgEntityPLine *>(list.Head);
    ASSERT_EQ(record->Entity.Header.StructID, STRUCTID_DwgEntityPLine);
    // Even a closed spline gives an open polyline: its last vertex repeats the first, so a closing
    // flag would add a piece of no length.
    EXPECT_EQ(record->PLine.Closed, 0);
    const std::vector<sPoint> got = Vertices(record);
    ASSERT_EQ(got.size(), expected.size()) << "scale " << c.scale << ", length " << length;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, expected[i].x, 1e-6) << i;
      EXPECT_NEAR(got[i].y, expected[i].y, 1e-6) << i;
      EXPECT_NEAR(got[i].z, expected[i].z, 1e-6) << i;
    }
    for (const sPLineVertex *v = record->PLine.GetFirstVertex(); v; v = v->NextVertex()) EXPECT_EQ(v->Bulge, 0.0);
    DropAll(list);
  }
}

TEST_F(EngineExtractTest, OldStylePolylinesKeepTheirShapeVerticesAndMultiLineTextsTheirLines) {
  const double x = -7e5, y = 6e5;
  // The five vertices mix the kinds. Points of the spline frame only steer the curve and are
  // dropped, so the second and fifth go, and the record keeps the first, third and fourth with
  // their own bulges.
  auto *shaped = new VdDb2dPolyline();
  const Vd2dPolylineVertex given[] = {{x, y, 0.25, Vd2dVertexType::k2dVertex},
                                      {x - 5, y + 1, 0.0, Vd2dVertexType::k2dSplineCtlVertex},
                                      {x - 10, y, -0.5, Vd2dVertexType::k2dSplineFitVertex},
                                      {x - 10, y - 8, 1.0, Vd2dVertexType::k2dCurveFitVertex},
                                      {x - 2, y - 9, 0.0, Vd2dVertexType::k2dSplineCtlVertex}};
  for (const Vd2dPolylineVertex &v : given) shaped->appendVertex(v);
  shaped->setClosed(true);
  shaped->setElevation(12.5);
  Add(shaped);
  // Only spline-frame points: no vertex is taken, so the record is not closed.
  auto *frameOnly = new VdDb2dPolyline();
  frameOnly->appendVertex({x, y, 0.0, Vd2dVertexType::k2dSplineCtlVertex});
  frameOnly->setClosed(true);
  Add(frameOnly);

  // The \\P codes mark paragraphs in the host's multi-line text. They stay in the extracted text
  // as ordinary characters; the breaks of the record come from the height of the text and its
  // blanks.
  const std::u16string threeLines = u"north arm entry\\Pgive way to the circulating\\Ptraffic from the right";
  auto *mtext = new VdDbMText();
  mtext->setContents(threeLines.c_str());
  mtext->setTextHeight(2.0);
  mtext->setRotation(-0.75);
  mtext->setLocation(VdGePoint3d(x, y, 3));
  Add(mtext);
  const std::u16string long260(260, u'm');
  auto *oneLine = new VdDbMText();
  oneLine->setContents(long260.c_str());
  oneLine->setTextHeight(1.5);
  Add(oneLine);
  // Without contents a multi-line text gives no record and is counted as skipped, whereas an empty
  // single-line text still gives a record.
  Add(new VdDbMText());  // no contents

  int32_t skipped = 0;
  LinkedList list{};
  ExtractModelSpace(&list, &skipped);
  EXPECT_EQ(skipped, 1) << "the multi-line text without contents";
  ASSERT_EQ(CountLListElements(&list), 4);

  auto *pl = static_cast<DwgEntityPLine *>(list.Head);
  ASSERT_EQ(pl->Entity.Header.StructID, STRUCTID_DwgEntityPLine);
  EXPECT_NE(pl->PLine.Closed, 0);
  std::vector<const Vd2dPolylineVertex *> kept{&given[0], &given[2], &given[3]};
  const sPLineVertex *v = pl->PLine.GetFirstVertex();
  for (const Vd2dPolylineVertex *want : kept) {
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Point.x, want->x);
    EXPECT_EQ(v->Point.y, want->y);
    EXPECT_EQ(v->Point.z, 12.5);
    EXPECT_EQ(v->Bulge, want->bulge);
    v = v->NextVertex();
  }
  EXPECT_EQ(v, nullptr);
  pl = NextRecord(pl);
  EXPECT_EQ(pl->PLine.GetFirstVertex(), nullptr);
  EXPECT_EQ(pl->PLine.Closed, 0);

  // Three lines are 2 x (1 + 2 x 5/3) high: 3.1 line spacings of 1.4, so three lines; the breaks go at
  // the blanks nearest 2/3 and then 1/3 of the length.
  std::u16string expected = threeLines;
  // The text has 68 characters, so a third is 22. Near 44 the blank at 53 is nine ahead and the
  // one at 32 twelve behind, so 53 is taken; near 22 the blank at 21 wins over the one at 25.
  const size_t third = threeLines.size() / 3;
  expected.replace(NearestBlank(threeLines, 2 * third), 1, u"\r\n");
  expected.replace(NearestBlank(threeLines, third), 1, u"\r\n");
  auto *t = reinterpret_cast<DwgEntityText *>(NextRecord(pl));
  ASSERT_EQ(t->Entity.Header.StructID, STRUCTID_DwgEntityText);
  EXPECT_EQ(TextOf(t->Text), expected);
  EXPECT_EQ(t->InsertPoint.x, x);
  EXPECT_EQ(t->InsertPoint.y, y);
  EXPECT_EQ(t->InsertPoint.z, 3.0);
  EXPECT_EQ(t->Height, 2.0);
  EXPECT_EQ(t->Angle, -0.75);
  t = NextRecord(t);
  EXPECT_EQ(TextOf(t->Text), long260.substr(0, 249));
  EXPECT_EQ(t->Height, 1.5);
  DropAll(list);
}

TEST_F(EngineExtractTest, ADrawingFileIsReadAsideWhateverItsExtensionWithItsLayersAndEntities) {
  VdDbDatabase file;
  auto *line = new VdDbLine();
  line->setEndPoint(VdGePoint3d(10, 0, 0));
  Add(line, &file);
  auto *circle = new VdDbCircle();
  circle->setRadius(2);
  Add(circle, &file);
  Add(NewText(u"a label"), &file);
  Add(new VdDbHatch(), &file);
  // The extensions are swapped on purpose: the binary form is saved as .dxf and the DXF text as
  // .dwg. Both must read, so the form has to be told from the contents and not from the name.
  const fs::path binary = folder_ / "plan.dxf", dxf = folder_ / "plan.dwg", junk = folder_ / "junk.dwg";
  ASSERT_EQ(file.saveAs(Utf8ToUtf16(binary.string()).c_str()), Vd_eOk);
  ASSERT_EQ(file.dxfOut(Utf8ToUtf16(dxf.string()).c_str()), Vd_eOk);
  std::ofstream(junk) << "neither form";

  for (const fs::path &path : {binary, dxf}) {
    DwgEntityDrawing *drawing = _impReadDrawingFile(Utf8ToUtf16(path.string()).c_str(), 0.0);
    ASSERT_NE(drawing, nullptr) << path;
    DwgEntityView *world =
        reinterpret_cast<DwgEntityView *(*)(DwgEntityDrawing *)>(GVSlot(gGlobals, SLOT_WorldViewPtr))(drawing);
    int32_t count = 0;
    for (auto *e = static_cast<DwgEntity *>(world->Entities.Head); e; e = NextRecord(e), ++count) {
      // The attributes lie directly behind the common part of the record, whatever its kind, which
      // is why one cast serves for the line, the circle and the text.
      auto *attribs = reinterpret_cast<DwgEntityAttribs *>(reinterpret_cast<char *>(e) + sizeof(DwgEntity));
      ASSERT_NE(attribs->Layer, nullptr);
      EXPECT_EQ(TextOf(attribs->Layer->LayerName), u"0");
      EXPECT_EQ(e->Drawing, drawing);
    }
    EXPECT_EQ(count, 3) << "line, circle and text; the hatch is skipped";
    // Three entities share layer 0, and the drawing must hold a single record for it.
    EXPECT_EQ(CountLListElements(&drawing->Layers), 1) << "layer 0 once";
    reinterpret_cast<int32_t (*)(DwgEntityDrawing **)>(GVSlot(gGlobals, SLOT_DropDwgDrawing))(&drawing);
  }
  EXPECT_EQ(_impReadDrawingFile(Utf8ToUtf16(junk.string()).c_str(), 0.0), nullptr);
  EXPECT_EQ(_impReadDrawingFile(Utf8ToUtf16((folder_ / "missing.dwg").string()).c_str(), 0.0), nullptr);
  EXPECT_EQ(vdbWorkingDatabase(), database_.get()) << "the file never becomes the working drawing";

  void *handle = _impOpenDrawingFileForDataExtraction(Utf8ToUtf16(binary.string()).c_str());
  ASSERT_NE(handle, nullptr);
  LinkedList list{};
  int32_t skipped = 0;
  // A block name that the file does not have is no error here: the result is 1 and the list stays
  // empty. The same case in a drawing already open gives -1 from _impExtractDataFromBlock. A null
  // name means the model space.
  EXPECT_EQ(_impExtractDataFromDrawingFile(handle, u"Missing", &skipped, &list.Head, &list.Tail, 0.0), 1);
  EXPECT_EQ(list.Head, nullptr);
  EXPECT_EQ(_impExtractDataFromDrawingFile(handle, nullptr, &skipped, &list.Head, &list.Tail, 0.0), 1);
  EXPECT_EQ(CountLListElements(&list), 3);
  EXPECT_EQ(skipped, 1);
  DropAll(list);
  LinkedList layers{};
  EXPECT_EQ(_impExtractLayersFromDrawingFile(handle, &layers.Head, &layers.Tail), 1);
  ASSERT_EQ(CountLListElements(&layers), 1);
  EXPECT_EQ(TextOf(static_cast<DwgLayer *>(layers.Head)->LayerName), u"0");
  auto *layer = static_cast<DwgLayer *>(layers.Head);
  // These layers belong to no drawing record that could be dropped as a whole, so they are
  // released by hand. The name goes first, because its address is stored in the layer.
  reinterpret_cast<int32_t (*)(void *, const char *, int32_t)>(GVSlot(gGlobals, SLOT_ReleaseMemory))(
      layer->LayerName, __FILE__, __LINE__);
  reinterpret_cast<int32_t (*)(void *, const char *, int32_t)>(GVSlot(gGlobals, SLOT_ReleaseMemory))(layer, __FILE__,
                                                                                                     __LINE__);
  EXPECT_EQ(_impCloseDrawingFileAfterDataExtraction(handle), 1);
  // Closing a null handle counts as success, so a caller may close without checking whether the
  // opening worked.
  EXPECT_EQ(_impCloseDrawingFileAfterDataExtraction(nullptr), 1);
  EXPECT_EQ(_impOpenDrawingFileForDataExtraction(Utf8ToUtf16(junk.string()).c_str()), nullptr);
}

TEST_F(EngineExtractTest, BlocksAreExtractedByNameAndListedAndTheListIsReleasedWhole) {
  Add(NewText(u"in model space"));
  LinkedList list{};
  EXPECT_EQ(_impExtractDataFromBlock(nullptr, u"Nowhere", &list.Head, &list.Tail, 0.0), -1);
  EXPECT_EQ(list.Head, nullptr);
  // The null drawing stands for the working drawing in this call and in the one for the block
  // names.
  EXPECT_EQ(_impExtractDataFromDrawing(nullptr, &list.Head, &list.Tail, 0.0), 1);
  EXPECT_EQ(CountLListElements(&list), 1);
  DropAll(list);

  LinkedList names{};
  EXPECT_EQ(_impGetBlockNamesFromDrawing(nullptr, &names), 1);
  std::vector<std::u16string> got;
  for (auto *d = static_cast<ExtractedData *>(names.Head); d; d = NextRecord(d)) got.push_back(TextOf(d->Name));
  // A new drawing already has its two layout blocks, and they are listed with their leading
  // asterisk like other names.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"*Model_Space", u"*Paper_Space"}));
  // A nested list and a further record go with their owner.
  auto *first = static_cast<ExtractedData *>(names.Head);
  auto allocate =
      reinterpret_cast<void *(*)(int16_t, int32_t, const char *, int32_t)>(GVSlot(gGlobals, SLOT_AllocateMemory));
  // Both additions come from the engine's allocator because the release hands them back to the
  // engine. They hang on the first record alone, so the release has to follow Nested and Further
  // as well as the outer list.
  AddToLList(allocate(STRUCTID_ExtractedData, int32_t(sizeof(ExtractedData)), __FILE__, __LINE__), &first->Nested);
  first->Further = allocate(STRUCTID_ExtractedData, int32_t(sizeof(ExtractedData)), __FILE__, __LINE__);
  EXPECT_EQ(_impReleaseExtractedData(&names.Head, &names.Tail), 1);
  EXPECT_EQ(names.Head, nullptr);
  EXPECT_EQ(names.Tail, nullptr);
}

// ---- purge ----

struct PurgeDrawing {
  VdDbObjectId path, settings, dictionary;
};

class PurgeTest : public EngineExtractTest {
 protected:
  PurgeDrawing MakeDrawing() {
    PurgeDrawing made;
    // The two classes are found by name at run time, so the engine module that registers them must
    // be loaded. The settings sit in a dictionary of their own under the drawing's named objects,
    // and the purge has to remove both levels.
    VdRxClass *pathClass = vdrxClassByName(u"ostrPathData");
    VdRxClass *settingsClass = vdrxClassByName(u"ostrSettingsData");
    EXPECT_NE(pathClass, nullptr);
    EXPECT_NE(settingsClass, nullptr);
    made.path = Add(VdDbEntity::cast(pathClass->create()));
    VdDbDictionary *named = nullptr;
    EXPECT_EQ(vdbOpenObject(named, database_->namedObjectsDictionaryId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *dictionary = new VdDbDictionary();
    EXPECT_EQ(named->setAt(u"MLB_PELORIN_DATA", dictionary, made.dictionary), Vd_eOk);
    named->close();
    VdDbObject *settings = VdDbObject::cast(settingsClass->create());
    EXPECT_EQ(dictionary->setAt(u"DrawingSettings", settings, made.settings), Vd_eOk);
    settings->close();
    dictionary->close();
    // Five of the six names are the system's. ACAD is set among them, not at the end, so that
    // removing names while walking the list must neither skip one nor take this one along.
    for (const char16_t *name : {u"PELORINJUNCTION", u"ACAD", u"PELORINAIRPORTSTAND", u"PELORINPARKINGROW",
                                 u"PELORINPATH", u"PELORINSETTINGS"})
      database_->registeredApplications().push_back(name);
    return made;
  }
  bool Erased(const VdDbObjectId &id) {
    VdDbObject *object = nullptr;
    // The last argument lets an erased object be opened; without it, erased and unknown would look
    // alike. An object that cannot be opened is reported as not erased, so one held open for write
    // has to be closed before it is asked about.
    if (vdbOpenObject(object, id, VdOpenMode::kForRead, true) != Vd_eOk) return false;
    const bool erased = object->isErased();
    object->close();
    return erased;
  }
  bool HasSettingsDictionary() {
    VdDbDictionary *named = nullptr;
    EXPECT_EQ(vdbOpenObject(named, database_->namedObjectsDictionaryId(), VdOpenMode::kForRead), Vd_eOk);
    const bool has = named->has(u"MLB_PELORIN_DATA");
    named->close();
    return has;
  }
  // A proxy stands in the drawing for an entity whose own class is not available. The name of the
  // original class is what is left to tell the system's entities from others.
  VdDbObjectId AddProxy(const char16_t *className) {
    auto *proxy = new VdDbProxyEntity();
    proxy->setOriginalClass(VdProxyClassInfo{className, className, u"", 0});
    return Add(proxy);
  }
  uint8_t PurgedByte() { return reinterpret_cast<uint8_t *>(gGlobals)[kPurgedByteOffset]; }
};

TEST_F(PurgeTest, APathAndTheSettingsGoWithTheirDictionaryAndApplicationNames) {
  const PurgeDrawing made = MakeDrawing();
  EXPECT_EQ(_impOstranePurge(), 1);
  EXPECT_TRUE(Erased(made.path));
  EXPECT_TRUE(Erased(made.settings));
  EXPECT_TRUE(Erased(made.dictionary));
  EXPECT_FALSE(HasSettingsDictionary());
  EXPECT_EQ(database_->registeredApplications(), std::vector<std::u16string>{u"ACAD"});
  EXPECT_EQ(gHeard.calls, (std::vector<std::u16string>{u"Text 636", u"Text 1064", u"Box 41745 48"}));
  EXPECT_EQ(PurgedByte(), 1);
}

TEST_F(PurgeTest, AnObjectHeldOpenElsewhereFailsThePurgeAndKeepsTheDictionariesAndNames) {
  const PurgeDrawing made = MakeDrawing();
  // Holding the path open for write makes the purge's own opening of it fail.
  VdDbEntity *held = nullptr;
  ASSERT_EQ(vdbOpenObject(held, made.path, VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(_impOstranePurge(), -1);
  held->close();
  EXPECT_FALSE(Erased(made.path));
  // The settings were held by nobody and still survive. One blocked object must therefore keep the
  // whole purge from taking effect, so that the drawing is not left half cleaned.
  EXPECT_FALSE(Erased(made.settings));
  EXPECT_TRUE(HasSettingsDictionary());
  EXPECT_EQ(database_->registeredApplications().size(), 6u);
  EXPECT_EQ(gHeard.calls, (std::vector<std::u16string>{u"Text 426", u"Text 429"}));
  EXPECT_EQ(PurgedByte(), 0);
}

TEST_F(PurgeTest, ADialogAnswerOtherThanOneIsReturnedAndChangesNothing) {
  const PurgeDrawing made = MakeDrawing();
  // The result 2 must come back unchanged, and the explode choice that comes with it must have no
  // effect.
  gHeard.purgeAnswers = {{2, 1}};
  EXPECT_EQ(_impOstranePurge(), 2);
  EXPECT_FALSE(Erased(made.path));
  EXPECT_TRUE(HasSettingsDictionary());
  EXPECT_TRUE(gHeard.calls.empty());
}

TEST_F(PurgeTest, ProxiesOfTheSystemsKindsAreErasedUnderEveryRunModeAndOthersKept) {
  // The drawing is shared by both rounds, so the second also meets the foreign proxy kept by the
  // first. Here the dialog answers with explode set, unlike the default of the other purge tests.
  for (int32_t runMode : {0, 2}) {
    gGlobals->RunMode = runMode;
    gHeard.purgeAnswers = {{1, 1}};
    const VdDbObjectId path = AddProxy(u"PelorinPath"), general = AddProxy(u"OstraneGeneralEntity"),
                       junction = AddProxy(u"PelorinJunction"), stand = AddProxy(u"PELORINAIRCRAFTSTAND"),
                       row = AddProxy(u"OSTRANEPARKINGDATA"), other = AddProxy(u"SomeoneElsesEntity");
    EXPECT_EQ(_impOstranePurge(), 1) << runMode;
    for (const VdDbObjectId &id : {path, general, junction, stand, row}) EXPECT_TRUE(Erased(id)) << runMode;
    EXPECT_FALSE(Erased(other)) << runMode;
  }
}

// ---- block files (no engine needed) -----------------------------------------------------------------------

class BlockFilesTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    vdbSetWorkingDatabase(&database_);
    // The temporary folder is moved inside the test's own folder, so that a test can check that it
    // is empty afterwards and see a file left behind.
    PlatformSetKnownFolder(KnownFolder::Temp, (folder_ / "temp").string());
    fs::create_directories(folder_ / "temp");
    // The two library folders are set but not created; a test makes the one it needs by writing a
    // file there.
    WStrCpy(block()->ProductLibraryFolder, 512, Utf8ToUtf16((folder_ / "lib1").string()).c_str());
    WStrCpy(block()->SharedLibraryFolder, 512, Utf8ToUtf16((folder_ / "lib2").string()).c_str());
  }
  void TearDown() override {
    vdbSetWorkingDatabase(nullptr);
    PlatformSetKnownFolder(KnownFolder::Temp, "");
    VrxBlockTest::TearDown();
  }
  // A drawing file holding one entity: a circle of the radius (the stand-in's binary form) or, with dxf,
  // the same as DXF.
  void WriteBlockFile(const fs::path &path, double radius, bool dxf = false) {
    fs::create_directories(path.parent_path());
    VdDbDatabase file;
    VdDbBlockTableRecord *space = nullptr;
    ASSERT_EQ(vdbOpenObject(space, file.modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *circle = new VdDbCircle();
    circle->setDatabaseDefaults(&file);
    circle->setRadius(radius);
    VdDbObjectId id;
    ASSERT_EQ(space->appendVdDbEntity(id, circle), Vd_eOk);
    circle->close();
    space->close();
    const std::u16string name = Utf8ToUtf16(path.string());
    ASSERT_EQ(dxf ? file.dxfOut(name.c_str()) : file.saveAs(name.c_str()), Vd_eOk);
  }
  // The radius of the circle the named block of the working drawing holds; -1 when there is none.
  double BlockCircleRadius(const char16_t *name) {
    VdDbObjectId id;
    if (vdbFindRecord(database_.blockTableId(), name, &id) != Vd_eOk) return -1;
    VdDbBlockTableRecord *block = nullptr;
    if (vdbOpenObject(block, id, VdOpenMode::kForRead) != Vd_eOk) return -1;
    const std::vector<VdDbObjectId> ids = block->entities();
    block->close();
    // Exactly one entity is demanded, so a file inserted twice into the same block also gives -1
    // and not a radius that looks right.
    if (ids.size() != 1) return -1;
    VdDbCircle *circle = nullptr;
    if (vdbOpenObject(circle, ids[0], VdOpenMode::kForRead) != Vd_eOk) return -1;
    const double radius = circle->radius();
    circle->close();
    return radius;
  }
  std::u16string U(const fs::path &path) { return Utf8ToUtf16(path.string()); }

  VdDbDatabase database_;
};

TEST_F(BlockFilesTest, AnAlternativeNameFoundUnderTheSecondLibraryIsInsertedAndReadBackByEzdxf) {
  WriteBlockFile(folder_ / "lib2" / "Sign.dwg", 3.5, true);
  CADObjectIdentifier identifier{};
  int32_t found = 0;
  // No file exists for RoadSign, so the alternative is tried. Sign (A) is looked up and inserted
  // as Sign, without the part in brackets. The file lies directly in the second library, so the
  // subfolder signs, which does not exist, must not end the search.
  EXPECT_EQ(ValidateBlockCADID(&database_, u"", u"signs", u"", u"RoadSign", u"Sign (A)", u".3db", &identifier, &found),
            1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(BlockCircleRadius(u"Sign"), 3.5);
  VdDbObjectId id;
  ASSERT_EQ(GetCADObjectId(&identifier, &id), 1);
  EXPECT_EQ(vdbRecordName(id), u"Sign");
  // Valid already: kept as it is, nothing looked for.
  found = 0;
  EXPECT_EQ(ValidateBlockCADID(&database_, u"", u"", u"", u"Elsewhere", u"", u"", &identifier, &found), 1);
  EXPECT_EQ(found, 0);
  // Found nowhere: the identifier is cleared.
  CADObjectIdentifier none{};
  EXPECT_EQ(ValidateBlockCADID(&database_, u"", u"", u"", u"Nowhere", u"Nothing (B)", u".3db", &none, &found), 0);
  EXPECT_NE(GetCADObjectId(&none, &id), 1);

  // Placed in model space and written as DXF, the independent reader finds the block and its reference.
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, database_.modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  // The failed call before may have changed id, so it is read again from the identifier that is
  // still valid.
  GetCADObjectId(&identifier, &id);
  auto *reference = new VdDbBlockReference(VdGePoint3d(100, 200, 0), id);
  reference->setDatabaseDefaults(&database_);
  VdDbObjectId referenceId;
  ASSERT_EQ(space->appendVdDbEntity(referenceId, reference), Vd_eOk);
  reference->close();
  space->close();
  const std::string python = PythonWithEzdxf();
  // The skip comes last, so the checks on the insertion have run even where the reader is not
  // installed.
  if (python.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
  std::string dxf;
  ASSERT_EQ(database_.writeDxfText(&dxf), Vd_eOk);
  const DxfCheckResult check =
      CheckDxf(python, folder_, dxf,
               "audit\nblock Sign CIRCLE 1\n"
               "count INSERT 1\nvalue INSERT 0 dxf.name Sign\nvalue INSERT 0 dxf.insert 100 200 0\n");
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(BlockFilesTest, FoldersAreProbedInOrderAndTheDrawingFormIsPreferred) {
  auto *library = static_cast<LibraryFileDetails *>(std::calloc(1, sizeof(LibraryFileDetails)));
  // A library file's path as the engine keeps it: an sChar record, the text after its header.
  const std::u16string libraryPath = U(folder_ / "open" / "vehicles.vlb");
  // Room for the header, two bytes for each character and one more character for the end; calloc
  // has already made that last one zero.
  auto *path = static_cast<sChar *>(std::calloc(1, sizeof(StructHeader) + 2 * (libraryPath.size() + 1)));
  std::copy(libraryPath.begin(), libraryPath.end(),
            reinterpret_cast<char16_t *>(reinterpret_cast<char *>(path) + sizeof(StructHeader)));
  library->FilePath = path;
  AddToLList(library, &block()->LibraryFiles);
  // The order is what matters, as it decides which of several files with the same name is found
  // first. The folder passed in leads, the libraries follow, and the folder of the open library
  // file comes last, taken from its path without the file name.
  const std::vector<std::u16string> folders = BlockFileFolders(U(folder_ / "first").c_str(), u"sub");
  const std::vector<std::u16string> expected = {
      U(folder_ / "first"), U(folder_ / "lib1" / "sub"), U(folder_ / "lib1"), U(folder_ / "lib1" / "sub"),
      U(folder_ / "lib2"),  U(folder_ / "lib2" / "sub"), U(folder_ / "open"), U(folder_ / "open" / "sub")};
  EXPECT_EQ(folders, expected);
  EXPECT_EQ(BlockFileFolders(u"", u"").size(), 3u) << "library 1, library 2, the open library's folder";
  // The record is taken out of the block's list before it is freed, since the insertions below
  // walk that list again.
  RemoveFromList(library);
  std::free(path);
  std::free(library);

  // Both forms present: the drawing form wins; the stored form alone goes through a temporary file.
  WriteBlockFile(folder_ / "lib1" / "K.dwg", 1.0);
  WriteBlockFile(folder_ / "plain.dwg", 2.0);
  ASSERT_EQ(BlockScrambleCopy(U(folder_ / "lib1" / "K.3db").c_str(), U(folder_ / "plain.dwg").c_str()), 1);
  CADObjectIdentifier identifier{};
  EXPECT_EQ(ValidateBlockCADID(&database_, u"", u"", u"", u"K", u"", u".3db", &identifier, nullptr), 1);
  EXPECT_EQ(BlockCircleRadius(u"K"), 1.0);
  fs::create_directories(folder_ / "lib2");
  // The stored form is moved away from K.dwg and renamed, so that J has no drawing form beside it.
  // The radius 2.0 then shows that the file was turned back correctly.
  fs::rename(folder_ / "lib1" / "K.3db", folder_ / "lib2" / "J.3db");
  VdDbObjectId id;
  EXPECT_TRUE(InsertFileBlock(&database_, u"", u"", true, u"J", u".3db", &id));
  EXPECT_EQ(vdbRecordName(id), u"J");
  EXPECT_EQ(BlockCircleRadius(u"J"), 2.0);
  EXPECT_TRUE(fs::is_empty(folder_ / "temp")) << "the temporary drawing is gone";
  // A stored form that is no drawing once turned back: not inserted, and its temporary file gone too.
  std::ofstream(folder_ / "lib2" / "Bad.3db") << "not a drawing in any form";
  EXPECT_FALSE(InsertFileBlock(&database_, u"", u"", true, u"Bad", u".3db", &id));
  // The id still held block J from the call before, so a null here shows that a failed insertion
  // clears its output.
  EXPECT_TRUE(id.isNull());
  EXPECT_TRUE(fs::is_empty(folder_ / "temp"));
}

TEST_F(BlockFilesTest, NamesThatWouldLeaveTheFolderOpenNothing) {
  // A real K.dwg lies one level above the library, where ..\\K and ../K point. The result 0
  // therefore comes from refusing the name and not from finding no file.
  WriteBlockFile(folder_ / "K.dwg", 1.0);
  WriteBlockFile(folder_ / "lib1" / "K.dwg", 1.0);
  const std::u16string lib1 = U(folder_ / "lib1");
  for (const char16_t *name : {u"..\\K", u"../K", u"..", u"sub/K", u"C:K", u""}) {
    VdDbObjectId id;
    EXPECT_EQ(InsertFileBlockFromDir(&database_, false, lib1.c_str(), name, u"", &id), 0) << Utf16ToUtf8(name);
    EXPECT_TRUE(id.isNull());
  }
  VdDbObjectId id;
  // The same folder with a plain name works, so the refusals above are due to the names alone.
  EXPECT_EQ(InsertFileBlockFromDir(&database_, false, lib1.c_str(), u"K", u"", &id), 1);
  EXPECT_FALSE(id.isNull());
}

TEST_F(BlockFilesTest, TheScrambleIsItsOwnInverseAndFailsCleanly) {
  // Three full blocks of 4096 bytes and a rest of 77 make the copy go through a last, shorter
  // block as well. The fixed seed gives the same bytes on each run.
  std::vector<char> bytes(3 * 4096 + 77);
  std::mt19937 random(129);
  for (char &b : bytes) b = char(random());
  const fs::path source = folder_ / "source.bin", once = folder_ / "once.bin", twice = folder_ / "twice.bin";
  std::ofstream(source, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_EQ(BlockScrambleCopy(U(once).c_str(), U(source).c_str()), 1);
  ASSERT_EQ(BlockScrambleCopy(U(twice).c_str(), U(once).c_str()), 1);
  auto read = [](const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(twice), bytes);
  const std::vector<char> scrambled = read(once);
  ASSERT_EQ(scrambled.size(), bytes.size());
  // The byte combined by exclusive or depends on the position alone: 90 at place 0, 121 at place
  // 1, 59 at place 4095. Applying it twice therefore restores the file. Places around 4096 are
  // checked because a copy working in blocks could go wrong at the seam.
  for (size_t at : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(2 * 4096 + 10)})
    EXPECT_EQ(uint8_t(scrambled[at]), uint8_t(uint8_t(bytes[at]) ^ uint8_t((0x5A + 31 * (at % 4096)) % 256))) << at;
  EXPECT_EQ(BlockScrambleCopy(U(folder_ / "out.bin").c_str(), U(folder_ / "missing.bin").c_str()), -1);
  EXPECT_EQ(BlockScrambleCopy(U(folder_ / "no" / "such" / "out.bin").c_str(), U(source).c_str()), -1);
}

TEST_F(BlockFilesTest, AnonymousBlocksAreNumberedAndReadBackByEzdxf) {
  std::u16string name;
  // The name *U asks for an anonymous block. The number is given on insertion, so the same name
  // used twice makes *U1 and *U2 and not one block replaced by the other.
  EXPECT_EQ(GetTempBlockName(nullptr, &name), 1);
  EXPECT_EQ(name, u"*U");
  WriteBlockFile(folder_ / "a.dwg", 1.25);
  VdDbObjectId first, second;
  ASSERT_EQ(AddBlockToDrawing(&database_, &first, name.c_str(), U(folder_ / "a.dwg").c_str()), 1);
  ASSERT_EQ(AddBlockToDrawing(&database_, &second, name.c_str(), U(folder_ / "a.dwg").c_str()), 1);
  EXPECT_EQ(vdbRecordName(first), u"*U1");
  EXPECT_EQ(vdbRecordName(second), u"*U2");
  // The id is reused after its name has been checked; it held *U1, and the failure has to set it
  // to null.
  EXPECT_EQ(AddBlockToDrawing(&database_, &first, u"X", U(folder_ / "missing.dwg").c_str()), -1);
  EXPECT_TRUE(first.isNull());
  const std::string python = PythonWithEzdxf();
  if (python.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
  std::string dxf;
  ASSERT_EQ(database_.writeDxfText(&dxf), Vd_eOk);
  const DxfCheckResult check = CheckDxf(python, folder_, dxf, "audit\nblock *U1 CIRCLE 1\nblock *U2 CIRCLE 1\n");
  EXPECT_EQ(check.status, 0) << check.output;
}

// ---- external references, extents and the style refresh ------------------------------------------------

TEST_F(BlockFilesTest, AnOverlayOfTheSettingsDrawingMarksThemAsAnExternalReference) {
  VdDbDatabase attached;
  // The settings are a plain record that starts as zeros, hence calloc, and unique_ptr is given
  // free to match it.
  auto settings = std::unique_ptr<DrawingSettings, void (*)(void *)>(
      static_cast<DrawingSettings *>(std::calloc(1, sizeof(DrawingSettings))), &std::free);
  settings->DwgDatabase = &attached;
  // The flag starts as 1, so that the 0 expected below can only come from the call having cleared
  // it.
  settings->IsExternalReference = 1;
  EXPECT_EQ(_impIsXRefDrawing(settings.get()), 1);
  EXPECT_EQ(settings->IsExternalReference, 0) << "no reference to it yet";

  VdDbBlockTable *table = nullptr;
  ASSERT_EQ(vdbOpenObject(table, database_.blockTableId(), VdOpenMode::kForWrite), Vd_eOk);
  // Two references are entered, and the one for the other database comes first. The name Site plan
  // is then found by comparing databases, not by taking the first external reference.
  for (auto [name, database] :
       {std::pair<const char16_t *, VdDbDatabase *>{u"Other", &database_}, {u"Site plan", &attached}}) {
    auto *block = new VdDbBlockTableRecord();
    block->setName(name);
    block->setExternalReference(true, database);
    VdDbObjectId id;
    ASSERT_EQ(table->add(id, block), Vd_eOk);
    block->close();
  }
  table->close();
  EXPECT_EQ(_impIsXRefDrawing(settings.get()), 1);
  EXPECT_EQ(settings->IsExternalReference, 1);
  EXPECT_EQ(std::u16string(settings->ExternalReferenceName), u"Site plan");

  // The block Other refers to this same database, yet the result must be 0: the drawing being
  // worked on is not an external reference to itself.
  settings->DwgDatabase = &database_;  // the current drawing's own settings
  EXPECT_EQ(_impIsXRefDrawing(settings.get()), 1);
  EXPECT_EQ(settings->IsExternalReference, 0);
}

TEST_F(BlockFilesTest, ExtentsAreThoseOfWhatTheModelSpaceDraws) {
  sPoint lower{}, upper{};
  EXPECT_EQ(_impGetDrawingExtents(nullptr, &lower, &upper), 1);
  // With nothing drawn, lower lies above upper. That is the starting state in which a first point
  // would set both, and a caller can recognise an empty drawing by it.
  EXPECT_EQ(lower.x, 1e20) << "an empty drawing";
  EXPECT_EQ(upper.x, -1e20);
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, database_.modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  auto *circle = new VdDbCircle();
  circle->setDatabaseDefaults(&database_);
  circle->setCenter(VdGePoint3d(-1e6, 5e5, 0));
  circle->setRadius(10);
  auto *line = new VdDbLine();
  line->setDatabaseDefaults(&database_);
  line->setStartPoint(VdGePoint3d(-1e6, 5e5, -2));
  line->setEndPoint(VdGePoint3d(-1e6 + 40, 5e5 + 25, 7));
  VdDbObjectId id;
  ASSERT_EQ(space->appendVdDbEntity(id, circle), Vd_eOk);
  ASSERT_EQ(space->appendVdDbEntity(id, line), Vd_eOk);
  circle->close();
  line->close();
  space->close();
  EXPECT_EQ(_impGetDrawingExtents(nullptr, &lower, &upper), 1);
  // Each shape supplies some of the limits: the circle reaches 10 further left and down than the
  // line's start, and the line goes 40 right and 25 up, beyond the circle. The heights -2 and 7
  // come from the line alone.
  EXPECT_NEAR(lower.x, -1e6 - 10, 1e-6);
  EXPECT_NEAR(lower.y, 5e5 - 10, 1e-6);
  EXPECT_NEAR(upper.x, -1e6 + 40, 1e-6);
  EXPECT_NEAR(upper.y, 5e5 + 25, 1e-6);
  EXPECT_EQ(lower.z, -2.0);
  EXPECT_EQ(upper.z, 7.0);
  vdbSetWorkingDatabase(nullptr);
  EXPECT_EQ(_impGetDrawingExtents(nullptr, &lower, &upper), -1);
}

std::vector<void *> gEdited;
// Notes the object and reports success. This is how the test learns which objects the refresh
// touched; the two services below just let it carry on.
int32_t TestOpenForEdit(void *object) {
  gEdited.push_back(object);
  return 1;
}
int32_t TestValidateLayers(void *) { return 1; }
int32_t TestWriteBack(void *) { return 1; }

TEST_F(BlockFilesTest, TheStyleRefreshRewritesOnlyTheObjectsOfThatKindAndStyle) {
  GVSlot(block(), 4176) = reinterpret_cast<void *>(&TestOpenForEdit);
  GVSlot(block(), 4304) = reinterpret_cast<void *>(&TestValidateLayers);
  GVSlot(block(), 4240) = reinterpret_cast<void *>(&TestWriteBack);
  gEdited.clear();
  auto settings = std::unique_ptr<DrawingSettings, void (*)(void *)>(
      static_cast<DrawingSettings *>(std::calloc(1, sizeof(DrawingSettings))), &std::free);
  // Objects of (kind, style, host entity in the drawing): only the first matches all three.
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, database_.modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  const struct {
    int16_t kind;
    int32_t style;
    bool erased;
  } rows[] = {{1420, 7, false}, {1500, 7, false}, {1420, 8, false}, {1420, 7, true}};
  std::vector<MelbrinCadEntity *> objects;
  for (const auto &row : rows) {
    auto *line = new VdDbLine();
    line->setDatabaseDefaults(&database_);
    VdDbObjectId id;
    ASSERT_EQ(space->appendVdDbEntity(id, line), Vd_eOk);
    if (row.erased) line->erase();
    line->close();
    auto *object = static_cast<MelbrinCadEntity *>(std::calloc(1, sizeof(MelbrinCadEntity)));
    object->Header.StructID = row.kind;
    object->HostData.ReportingStyleID = row.style;
    // The link from the engine's object to the host entity is this identifier, set also for the
    // erased line, so the refresh has to look at the entity's state and not just at whether an
    // identifier is there.
    SetCADObjectIdfromObjectId(&object->HostData.HostEntityID, id);
    AddToLList(object, &settings->EntityList);
    objects.push_back(object);
  }
  space->close();
  ReportingStyle style{};
  style.TypeID = 1420;
  style.ID = 7;
  EXPECT_EQ(_impUpdateObjectsUsingStyleInDrawing(settings.get(), &style), 1);
  EXPECT_EQ(gEdited, std::vector<void *>{objects[0]});
  for (MelbrinCadEntity *object : objects) {
    // The objects were allocated one by one and are not freed with the settings. They leave the
    // list before they are freed, so that it does not keep addresses of freed memory.
    RemoveFromList(object);
    std::free(object);
  }
}

}  // namespace
