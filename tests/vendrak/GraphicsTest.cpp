// Recorded drawing of the host stand-in: what an entity draws arrives with its traits, stops, regen
// types and the view's pixel size; the host kinds draw and explode themselves; block references draw
// their block through their transform.
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdGi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Draws a polyline, a polygon, a circle and a text, stopping when told; answers its world draw false
// for display (so the viewport draw runs, asking for the pixel size), true for explode and proxy.
class VdGiTestEntity : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdGiTestEntity);

 public:
  std::vector<int32_t> regenTypes;
  // Holds what each primitive call returned, in call order; true means the entity was told to
  // stop.
  std::vector<bool> answers;
  VdGePoint2d pixels;

  bool subWorldDraw(VdGiWorldDraw *wd) override {
    regenTypes.push_back(wd->regenType());
    if (wd->regenType() != kVdGiForExplode && wd->regenType() != kVdGiSaveWorldDrawForProxy) return false;
    Draw(wd);
    return true;
  }
  void subViewportDraw(VdGiViewportDraw *vd) override {
    vd->viewport().getNumPixelsInUnitSquare(VdGePoint3d(), pixels);
    // The viewport draw is passed on as a world draw, so both routes share one drawing routine and
    // differ in the recording by the viewport flag.
    Draw(vd);
  }

 private:
  // Traits apply to the primitives drawn after they are set. The order of setters and calls here
  // therefore decides what the test sees: the polyline is recorded with colour 3 and no fill, the
  // polygon with the true colour and a fill.
  void Draw(VdGiWorldDraw *wd) {
    wd->subEntityTraits().setColor(3);
    wd->subEntityTraits().setLineWeight(50);
    const VdGePoint3d line[2] = {{0, 0, 0}, {10, 0, 0}};
    const VdGePoint3d area[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    answers.push_back(wd->geometry().polyline(2, line));
    // Returning at the first true keeps the length of answers equal to the number of primitives
    // asked for, which the stop test compares.
    if (answers.back()) return;
    wd->subEntityTraits().setFillType(kVdGiFillAlways);
    wd->subEntityTraits().setTrueColor(VdCmColor::fromTrueColor(0x123456));
    answers.push_back(wd->geometry().polygon(3, area));
    if (answers.back()) return;
    answers.push_back(wd->geometry().circle({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}));
    if (answers.back()) return;
    answers.push_back(wd->geometry().text({1, 2, 0}, {0, 0, 1}, {1, 0, 0}, 2.5, 0.8, 0.0, u"A<&>"));
  }
};
VD_DEFINE_MEMBERS(VdGiTestEntity, VdDbEntity, u"VDGITESTENTITY")

namespace {

constexpr double kPi = 3.14159265358979323846;

class GraphicsTest : public ::testing::Test {
 protected:
  // The host variables are shared by the whole process, and a test here sets VIEWSIZE and
  // SCREENSIZE, so they are reset before each test.
  void SetUp() override { vdResetHostVariables(); }
  // Appends entity to model space and closes it.
  VdDbObjectId Add(VdDbEntity *entity, const VdDbObjectId &blockId = VdDbObjectId::kNull) {
    // A null block id stands for model space. The entity comes back from the append still open, so
    // both it and the block are closed here; the block could not be opened for write again
    // otherwise.
    VdDbBlockTableRecord *block = nullptr;
    EXPECT_EQ(vdbOpenObject(block, blockId.isNull() ? db.modelSpaceId() : blockId, VdOpenMode::kForWrite), Vd_eOk);
    VdDbObjectId id;
    EXPECT_EQ(block->appendVdDbEntity(id, entity), Vd_eOk);
    entity->close();
    block->close();
    return id;
  }
  VdGiRecording Regen() {
    VdGiRecording r;
    // The recording is new on each call, so its primitives come from this regeneration alone.
    EXPECT_EQ(vdgiRegenerate(db.modelSpaceId(), &r), Vd_eOk);
    return r;
  }
  VdDbDatabase db;
};

void ExpectNear(const VdGePoint3d &p, double x, double y, double z = 0.0) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

TEST_F(GraphicsTest, RecordsTheEntitysPrimitivesWithTraitsAndStopsWhereTold) {
  // The raw pointer is kept after the append because the test reads the entity's own logs through
  // it while the database holds the object.
  auto *entity = new VdGiTestEntity();
  entity->setDatabaseDefaults(&db);
  const VdDbObjectId id = Add(entity);
  vdSetHostVariable(u"VIEWSIZE", VdHostVariable{VdHostVariableType::kReal, 100.0, 0, {}, {}});
  vdSetHostVariable(u"SCREENSIZE", VdHostVariable{VdHostVariableType::kPoint2d, 0, 0, {1000, 800, 0}, {}});

  VdGiRecording all = Regen();
  ASSERT_EQ(all.primitives.size(), 4u);
  // A single entry shows that the world draw was asked once; its false answer then led to the
  // viewport draw, which is why the primitives below carry the viewport flag.
  EXPECT_EQ(entity->regenTypes, std::vector<int32_t>{kVdGiStandardDisplay});
  EXPECT_EQ(entity->pixels.x, 8.0) << "800 pixels over a view 100 high";
  EXPECT_EQ(entity->pixels.y, 8.0);
  const VdGiPrimitive &line = all.primitives[0], &area = all.primitives[1], &text = all.primitives[3];
  EXPECT_EQ(line.kind, VdGiPrimitiveKind::kPolyline);
  EXPECT_TRUE(line.viewport);
  EXPECT_EQ(line.entity, id);
  EXPECT_EQ(line.entityClass, u"VdGiTestEntity");
  EXPECT_EQ(line.traits.color, VdCmColor::fromIndex(3));
  EXPECT_EQ(line.traits.layer, db.clayer());
  EXPECT_EQ(line.traits.lineWeight, 50);
  // The fill is switched on after the polyline is drawn, so the line still has the starting value.
  EXPECT_EQ(line.traits.fillType, kVdGiFillNever);
  EXPECT_EQ(area.kind, VdGiPrimitiveKind::kPolygon);
  EXPECT_EQ(area.traits.fillType, kVdGiFillAlways);
  EXPECT_EQ(area.traits.color, VdCmColor::fromTrueColor(0x123456));
  EXPECT_EQ(all.primitives[2].kind, VdGiPrimitiveKind::kCircle);
  EXPECT_EQ(text.kind, VdGiPrimitiveKind::kText);
  EXPECT_EQ(text.text, u"A<&>");
  EXPECT_EQ(text.height, 2.5);
  EXPECT_EQ(text.widthFactor, 0.8);

  // "Stop" answered to the second call reaches the entity, which draws nothing more.
  entity->answers.clear();
  VdGiRecording stopped;
  // The answers are used up one per primitive call: the polyline gets false and the polygon true,
  // so the circle and the text are not asked for.
  stopped.stopAnswers = {false, true};
  ASSERT_EQ(vdgiRegenerate(db.modelSpaceId(), &stopped), Vd_eOk);
  EXPECT_EQ(entity->answers, (std::vector<bool>{false, true}));
  ASSERT_EQ(stopped.primitives.size(), 2u);
  // The primitive that was answered with stop is still recorded; the answer affects what follows
  // it.
  EXPECT_TRUE(stopped.primitives[1].answeredStop);

  // Explode and proxy regenerations reach the world draw, which then draws by itself.
  for (VdGiRegenType type : {kVdGiForExplode, kVdGiSaveWorldDrawForProxy}) {
    // The logs add up over regenerations, so this one is cleared to hold the current type alone.
    entity->regenTypes.clear();
    VdGiRecording r;
    r.regenType = type;
    ASSERT_EQ(vdgiRegenerate(db.modelSpaceId(), &r), Vd_eOk);
    EXPECT_EQ(entity->regenTypes, std::vector<int32_t>{type});
    ASSERT_EQ(r.primitives.size(), 4u);
    // The world draw answered true here, so no viewport draw followed; four primitives instead of
    // eight confirm it.
    EXPECT_FALSE(r.primitives[0].viewport);
  }
}

TEST_F(GraphicsTest, HostKindsDrawThemselves) {
  // A quarter circle of radius 2 about (5, 5) runs from (7, 5) to (5, 7), with its middle at 5
  // plus the square root of 2 on both axes. The recorded arc holds start, middle and end in that
  // order.
  auto *arc = new VdDbArc({5, 5, 0}, 2.0, 0.0, kPi / 2);
  auto *poly = new VdDbPolyline();
  // A straight segment, a semicircle bulged anticlockwise, then another straight one.
  poly->setVertices({{0, 0, 0, 0, 0}, {2, 0, 1, 0, 0}, {4, 0, 0, 0, 0}, {4, 3, 0, 0, 0}});
  auto *hatch = new VdDbHatch();
  hatch->appendLoop(VdHatchLoop{{{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}}});
  auto *text = new VdDbText();
  text->setTextString(u"T");
  text->setRotation(kPi / 2);
  // The primitives are recorded in the order the entities are added, and the indices below depend
  // on this list.
  for (VdDbEntity *e : std::initializer_list<VdDbEntity *>{arc, poly, hatch, text, new VdDbPoint({7, 8, 9})}) {
    e->setDatabaseDefaults(&db);
    Add(e);
  }
  const VdGiRecording r = Regen();
  // The arc, the hatch, the text and the point give one primitive each and the polyline gives
  // three, since it is split where the bulged segment begins and ends: 1 + 3 + 1 + 1 + 1 = 7.
  ASSERT_EQ(r.primitives.size(), 7u);
  const auto &p = r.primitives;
  EXPECT_EQ(p[0].kind, VdGiPrimitiveKind::kArc);
  ExpectNear(p[0].points[0], 7, 5);
  ExpectNear(p[0].points[1], 5 + std::sqrt(2.0), 5 + std::sqrt(2.0));
  ExpectNear(p[0].points[2], 5, 7);
  ASSERT_EQ(p[1].kind, VdGiPrimitiveKind::kPolyline);
  ASSERT_EQ(p[1].points.size(), 2u);
  EXPECT_EQ(p[2].kind, VdGiPrimitiveKind::kArc);
  ExpectNear(p[2].points[1], 3, -1);  // an anticlockwise semicircle from (2, 0) to (4, 0) passes below
  ASSERT_EQ(p[3].points.size(), 2u);
  ExpectNear(p[3].points[1], 4, 3);
  EXPECT_EQ(p[4].kind, VdGiPrimitiveKind::kPolygon);
  EXPECT_EQ(p[4].traits.fillType, kVdGiFillAlways) << "a solid hatch fills";
  EXPECT_EQ(p[5].kind, VdGiPrimitiveKind::kText);
  // The direction is a vector, so it is added to the origin to compare it as a point. A quarter
  // turn takes the text's direction from +x to +y.
  ExpectNear(VdGePoint3d() + p[5].direction, 0, 1);
  EXPECT_EQ(p[6].points.size(), 1u);
}

TEST_F(GraphicsTest, BlockReferenceDrawsItsBlockTransformedAndByBlockTakesTheReference) {
  VdDbBlockTable *table = nullptr;
  ASSERT_EQ(vdbOpenObject(table, db.blockTableId(), VdOpenMode::kForWrite), Vd_eOk);
  auto *block = new VdDbBlockTableRecord();
  ASSERT_EQ(block->setName(u"B"), Vd_eOk);
  VdDbObjectId blockId;
  ASSERT_EQ(table->add(blockId, block), Vd_eOk);
  // Both the block and its table are closed before Add, which opens the block for write itself and
  // would be refused while it is still open.
  block->close();
  table->close();
  auto *inner = new VdDbLine({1, 0, 0}, {2, 0, 0});
  inner->setDatabaseDefaults(&db);
  inner->setColorIndex(kVdColorByBlock);
  Add(inner, blockId);
  auto *ref = new VdDbBlockReference({100, 50, 0}, blockId);
  ref->setDatabaseDefaults(&db);
  ref->setRotation(kPi / 2);
  ref->setScaleFactors({2, 2, 2});
  ref->setColorIndex(5);
  const VdDbObjectId refId = Add(ref);

  const VdGiRecording r = Regen();
  ASSERT_EQ(r.primitives.size(), 1u);
  // The point (1, 0) is scaled by 2 to (2, 0), turned a quarter to (0, 2) and moved by (100, 50)
  // to (100, 52). In the same way (2, 0) ends at (100, 54). Another order of the three steps would
  // give other points.
  ExpectNear(r.primitives[0].points[0], 100, 52);
  ExpectNear(r.primitives[0].points[1], 100, 54);
  // The inner line is coloured by block, so it takes colour 5 from the reference that draws it.
  EXPECT_EQ(r.primitives[0].traits.color, VdCmColor::fromIndex(5));

  VdDbBlockReference *open = nullptr;
  ASSERT_EQ(vdbOpenObject(open, refId, VdOpenMode::kForRead), Vd_eOk);
  std::vector<VdDbEntity *> parts;
  // Exploding hands the caller new entities, already transformed, so the test deletes the part
  // itself at the end.
  EXPECT_EQ(open->explode(&parts), Vd_eOk);
  open->close();
  ASSERT_EQ(parts.size(), 1u);
  auto *line = VdDbLine::cast(parts[0]);
  ASSERT_NE(line, nullptr);
  ExpectNear(line->startPoint(), 100, 52);
  ExpectNear(line->endPoint(), 100, 54);
  delete parts[0];
}

TEST_F(GraphicsTest, PolylineExplodesIntoLinesAndArcs) {
  VdDbPolyline poly;
  poly.setVertices({{0, 0, 0, 0, 0}, {2, 0, -1, 0, 0}, {4, 0, 0, 0, 0}});
  // Closing adds a segment from the last vertex back to the first, so three vertices give three
  // parts.
  poly.setClosed(true);
  std::vector<VdDbEntity *> parts;
  ASSERT_EQ(poly.explode(&parts), Vd_eOk);
  ASSERT_EQ(parts.size(), 3u);
  // The parts belong to the caller, so they are put into owners before the next assertion can
  // leave the test.
  std::unique_ptr<VdDbEntity> a(parts[0]), b(parts[1]), c(parts[2]);
  ASSERT_NE(VdDbLine::cast(parts[0]), nullptr);
  auto *arc = VdDbArc::cast(parts[1]);
  ASSERT_NE(arc, nullptr);
  // Clockwise from (2, 0) to (4, 0): the arc runs anticlockwise from 0 to pi about (3, 0).
  ExpectNear(arc->center(), 3, 0);
  EXPECT_NEAR(arc->radius(), 1.0, 1e-12);
  // Seen from the centre, the segment starts at angle pi and goes clockwise over the top to 0. An
  // arc runs anticlockwise, so its ends are swapped to 0 and pi.
  EXPECT_NEAR(arc->startAngle(), 0.0, 1e-12);
  EXPECT_NEAR(arc->endAngle(), kPi, 1e-12);
  auto *closing = VdDbLine::cast(parts[2]);
  ASSERT_NE(closing, nullptr);
  ExpectNear(closing->endPoint(), 0, 0);
}

TEST_F(GraphicsTest, ImmediateDrawIsARecordedRegenerationOfTheEntity) {
  auto *line = new VdDbLine({0, 0, 0}, {1, 1, 0});
  line->setDatabaseDefaults(&db);
  const VdDbObjectId id = Add(line);
  // The immediate draws gather in one recording outside the fixture, so anything already in it is
  // dropped before counting.
  vdgiImmediateDraws().primitives.clear();
  VdDbEntity *open = nullptr;
  ASSERT_EQ(vdbOpenObject(open, id, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(open->draw(), Vd_eOk);
  open->close();
  ASSERT_EQ(vdgiImmediateDraws().primitives.size(), 1u);
  EXPECT_EQ(vdgiImmediateDraws().primitives[0].entity, id);
}

}  // namespace
