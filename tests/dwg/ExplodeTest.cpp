// Explode of drawing-model entities, the primitive converter of external kinds and the used-marking
// that goes through it.
#include "FakeExternalKind.h"
#include "DrawingModelFixture.h"
#include "clay/CLAY_SETTINGS.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_UNDO.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// Tests put entities into block_ or straight into the model, explode them with the model as the
// target and read the results from the model's entity list. A test that loops has to drop the
// pieces and the source before its next round, because Pieces() counts on the source being the
// first entity.
class ExplodeTest : public DrawingModelTest {
 protected:
  void SetUp() override {
    DrawingModelTest::SetUp();
    d_ = Drawing();
    block_ = Block(d_, u"B");
  }
  // Inserts block_ into the model at the point with the scales and rotation.
  DwgEntityBlockInsert *Insert(sPoint at, double sx, double sy, double rotation = 0) {
    DwgEntityBlockInsert *insert = NewDwgBlockInsert(Model(d_));
    insert->Block = block_;
    insert->InsertPoint = at;
    insert->ScaleX = sx;
    insert->ScaleY = sy;
    insert->RotationAngleXY = rotation;
    return insert;
  }
  // The model's entities after the first (the exploded source).
  std::vector<DwgEntity *> Pieces() {
    std::vector<DwgEntity *> pieces;
    for (auto *e = static_cast<DwgEntity *>(WorldViewPtr(d_)->Entities.Head); e; e = NextRecord(e)) pieces.push_back(e);
    // Right only while the source is still in the model, that is after an explode with 0 as the
    // last argument. If the source was removed, this would discard a real piece.
    if (!pieces.empty()) pieces.erase(pieces.begin());
    return pieces;
  }
  template <typename T>
  static T *As(DwgEntity *e, int16_t id) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_EQ(RecordHeader(e)->StructID, id);
    return reinterpret_cast<T *>(e);
  }
  DwgEntityDrawing *d_ = nullptr;
  DwgEntityBlock *block_ = nullptr;
};

TEST_F(ExplodeTest, ACircleStaysACircleUnderEqualScalesAndBecomesAFullEllipseOtherwise) {
  DwgEntityCircle *circle = NewDwgCircle(&block_->Entity);
  circle->Radius = 1;
  // `majorEnd` is an absolute point, not an offset from the centre: with the insert at (5, 5) and
  // a scale of 2 in x, the unit circle's major axis ends at (7, 5).
  struct Case {
    double sx, sy;
    int16_t kind;
    sPoint majorEnd;
    double ratioOrRadius;
  };
  const Case cases[] = {
      {2, 2, STRUCTID_DwgEntityCircle, {}, 2},
      {2, 1, STRUCTID_DwgEntityEllipse, {7, 5, 0}, 0.5},
      // The longer axis is the major one: the ratio never exceeds 1.
      {1, 2, STRUCTID_DwgEntityEllipse, {5, 7, 0}, 0.5},
  };
  for (const Case &c : cases) {
    // Packs both scales into one number for the failure message: 2 and 1 read as 21.
    SCOPED_TRACE(c.sx * 10 + c.sy);
    DwgEntityBlockInsert *insert = Insert({5, 5, 0}, c.sx, c.sy);
    ExplodeDwgEntityIntoDrawing(Model(d_), &insert->Entity, 0);
    // New pieces are appended to the model, so the single result is at the tail.
    DwgEntity *made = static_cast<DwgEntity *>(WorldViewPtr(d_)->Entities.Tail);
    ASSERT_EQ(RecordHeader(made)->StructID, c.kind);
    if (c.kind == STRUCTID_DwgEntityCircle) {
      EXPECT_NEAR(reinterpret_cast<DwgEntityCircle *>(made)->Radius, c.ratioOrRadius, 1e-12);
    } else {
      auto *e = reinterpret_cast<DwgEntityEllipse *>(made);
      EXPECT_NEAR(e->Center.x, 5, 1e-12);
      EXPECT_NEAR(e->MajorAxisEndPt.x, c.majorEnd.x, 1e-12);
      EXPECT_NEAR(e->MajorAxisEndPt.y, c.majorEnd.y, 1e-12);
      EXPECT_NEAR(e->MinorToMajorAxisRatio, c.ratioOrRadius, 1e-12);
      // Equal start and end angles stand for the whole ellipse, not for an empty arc.
      EXPECT_EQ(e->StartAngle, e->EndAngle);  // full
    }
    // The circle in the block stays and serves the next case; only the insert and its result are
    // dropped.
    DropDwgEntity(made);
    DropDwgEntity(&insert->Entity);
  }
}

TEST_F(ExplodeTest, MirroringInsertsKeepArcsAndBulgesOnTheirSide) {
  DwgEntityArc *arc = NewDwgArc(&block_->Entity);
  arc->Radius = 1;
  arc->EndAngle = kPi / 2;
  DwgEntityPLine *p = NewDwgPLine(&block_->Entity);
  p->PLine.Add(0.0, 0.0, 0.0, 0.5, 0, nullptr);
  p->PLine.Add(1.0, 0.0, 0.0, 0.0, 0, nullptr);
  struct Case {
    double sx, sy, start, end, bulge;
  };
  // The arc runs from 0 to pi/2. Mirroring x turns an angle t into pi - t, so the ends become pi
  // and pi/2 and have to swap for the arc to stay anticlockwise; mirroring y gives -t, with the
  // same swap. Each mirror also flips the bulge's sign.
  const Case cases[] = {
      {-1, 1, kPi / 2, kPi, -0.5},
      {1, -1, -kPi / 2, 0, -0.5},
      {-1, -1, -kPi, -kPi / 2, 0.5},  // two mirrors: a half turn
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sx * 10 + c.sy);
    DwgEntityBlockInsert *insert = Insert({0, 0, 0}, c.sx, c.sy);
    ExplodeDwgEntityIntoDrawing(Model(d_), &insert->Entity, 0);
    // The pieces come in the order of the block's entities: the arc, then the polyline.
    std::vector<DwgEntity *> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 2u);
    auto *a = As<DwgEntityArc>(pieces[0], STRUCTID_DwgEntityArc);
    EXPECT_NEAR(a->Radius, 1, 1e-12);
    // Angles are compared modulo a full turn, so -pi and pi count as the same direction.
    EXPECT_NEAR(std::remainder(a->StartAngle - c.start, 2 * kPi), 0, 1e-12);
    EXPECT_NEAR(std::remainder(a->EndAngle - c.end, 2 * kPi), 0, 1e-12);
    auto *copy = As<DwgEntityPLine>(pieces[1], STRUCTID_DwgEntityPLine);
    ASSERT_NE(copy->PLine.GetLastVertex(), nullptr);
    EXPECT_EQ(copy->PLine.GetFirstVertex()->Bulge, c.bulge);
    EXPECT_NEAR(copy->PLine.GetLastVertex()->Point.x, c.sx, 1e-12);
    EXPECT_NEAR(copy->PLine.GetLastVertex()->Point.y, 0, 1e-12);
    for (DwgEntity *e : pieces) DropDwgEntity(e);
    DropDwgEntity(&insert->Entity);
  }
}

TEST_F(ExplodeTest, ATopLevelPolylineSplitsIntoLinesAndArcs) {
  struct Case {
    double lastBulge;
    std::vector<int16_t> kinds;
  };
  const Case cases[] = {
      {0.0, {STRUCTID_DwgEntityLine, STRUCTID_DwgEntityLine, STRUCTID_DwgEntityLine}},
      {1.0, {STRUCTID_DwgEntityLine, STRUCTID_DwgEntityLine, STRUCTID_DwgEntityArc}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lastBulge);
    DwgEntityPLine *p = NewDwgPLine(Model(d_));
    // Closing adds a segment from the last vertex back to the first, so three vertices give three
    // pieces, and the bulge of the last vertex shapes that closing segment.
    p->PLine.Closed = 1;
    p->PLine.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
    p->PLine.Add(4.0, 0.0, 0.0, 0.0, 0, nullptr);
    p->PLine.Add(4.0, 4.0, 0.0, c.lastBulge, 0, nullptr);
    p->Attribs.RGB = 0x00FF00;
    ExplodeDwgEntityIntoDrawing(Model(d_), &p->Entity, 0);
    std::vector<DwgEntity *> pieces = Pieces();
    ASSERT_EQ(pieces.size(), c.kinds.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(RecordHeader(pieces[i])->StructID, c.kinds[i]) << i;
      // The pieces take the colour of the polyline they came from.
      EXPECT_EQ(DwgEntityAttribsOf(pieces[i])->RGB, 0x00FF00u);
    }
    if (c.lastBulge != 0.0) {
      // The semicircle from (4, 4) back to (0, 0), anticlockwise, on the right of that chord.
      auto *arc = As<DwgEntityArc>(pieces[2], STRUCTID_DwgEntityArc);
      EXPECT_NEAR(arc->Center.x, 2, 1e-12);
      EXPECT_NEAR(arc->Center.y, 2, 1e-12);
      // The chord from (4, 4) to (0, 0) is the diameter: its middle is the centre, (2, 2), and
      // half its length is the square root of 8.
      EXPECT_NEAR(arc->Radius, std::sqrt(8.0), 1e-12);
      EXPECT_NEAR(arc->StartAngle, kPi / 4, 1e-12);
      // Compared directly, without removing full turns: the end angle has to come out as -3 pi / 4
      // and not as the equivalent 5 pi / 4.
      EXPECT_NEAR(arc->EndAngle, -3 * kPi / 4, 1e-12);
    }
    for (DwgEntity *e : pieces) DropDwgEntity(e);
    DropDwgEntity(&p->Entity);
  }
}

TEST_F(ExplodeTest, RemovingTheSourceIsOneCommandThatUndoesWhole) {
  DwgEntityPLine *p = NewDwgPLine(Model(d_));
  for (double x : {0.0, 1.0, 2.0, 3.0}) p->PLine.Add(x, x * x, 0.0, 0.0, 0, nullptr);
  // The 1 as last argument asks for the source to be removed once its pieces are made.
  EXPECT_EQ(ExplodeDwgEntityIntoDrawing(Model(d_), &p->Entity, 1), 1);
  EXPECT_EQ(WorldViewPtr(d_)->Entities.Head != &p->Entity, true);
  // The removed entity is not freed but moves itself to the end of the undo list, behind the
  // records of its pieces.
  EXPECT_EQ(d_->UndoList.Tail, &p->Entity);
  // The low two bits of the tag hold the kind of change: 3 for a removed entity, 1 for an added
  // one.
  EXPECT_EQ(p->Entity.UndoTag & 3, 3);
  // Four points make three lines; three additions and one removal are undone together as one
  // command.
  EXPECT_EQ(UndoLastCommand(d_), 4);
  EXPECT_EQ(WorldViewPtr(d_)->Entities.Head, &p->Entity);
  // Head and tail are both the polyline, so the lines are gone and the source is back.
  EXPECT_EQ(WorldViewPtr(d_)->Entities.Tail, &p->Entity);
}

TEST_F(ExplodeTest, TextsKeepTheirHeightAndTurnWithTheInsert) {
  DwgEntityText *text = NewDwgText(&block_->Entity);
  text->Height = 1;
  text->InsertPoint = {1, 0, 0};
  DwgEntityBlockInsert *insert = Insert({10, 10, 0}, 3, 3, kPi / 2);
  ExplodeDwgEntityIntoDrawing(Model(d_), &insert->Entity, 0);
  auto *copy = As<DwgEntityText>(static_cast<DwgEntity *>(WorldViewPtr(d_)->Entities.Tail), STRUCTID_DwgEntityText);
  // (1, 0) scaled by 3 is (3, 0), turned a quarter is (0, 3) and moved by the insert is (10, 13).
  // The height is scaled by the same 3.
  EXPECT_NEAR(copy->InsertPoint.x, 10, 1e-12);
  EXPECT_NEAR(copy->InsertPoint.y, 13, 1e-12);
  EXPECT_NEAR(copy->Height, 3, 1e-12);
  EXPECT_NEAR(copy->Angle, kPi / 2, 1e-12);
}

TEST_F(ExplodeTest, TranslationsApplyTheInnermostInsertFirst) {
  auto stack = std::make_unique<DwgTranslationStack>();
  stack->Count = 2;
  // Entry 0 is the outer insert and entry 1 the one nested in it, so the stack is applied from its
  // end to its start. In the other order the point would end at (5, 14).
  stack->Entries[0] = {{0, 0, 0}, {10, 0, 0}, 2, 2, 1, kPi / 2};
  stack->Entries[1] = {{1, 1, 0}, {0, 5, 0}, 1, 3, 1, 0};
  sPoint p{2, 2, 0};
  EXPECT_EQ(ApplyTranslations(stack.get(), &p), 1);
  // Inner: (2, 2) - (1, 1) = (1, 1), scaled (1, 3), moved to (1, 8). Outer: (2, 16) turned a quarter
  // to (-16, 2), moved to (-6, 2).
  EXPECT_NEAR(p.x, -6, 1e-12);
  EXPECT_NEAR(p.y, 2, 1e-12);
  // A null path is accepted as nothing to do, while a record that is no path is refused with a
  // negative result.
  EXPECT_EQ(ExpandDwgPathIntoDwgDrawing(nullptr, 0, 0, Model(d_)), 1);
  EXPECT_EQ(ExpandDwgPathIntoDwgDrawing(reinterpret_cast<PathHeader *>(&p), 0, 0, Model(d_)), -11);
}

TEST_F(ExplodeTest, AnExternalEntityBecomesThePrimitivesItsKindDraws) {
  // The kind has to be registered before its entity is exploded, since the pieces come from what
  // the kind itself draws.
  FakeKind::Register();
  DwgExternalEntity *path = FakeKind::Make(Model(d_), {0, 0, 0});
  EXPECT_EQ(ExplodeDwgEntityIntoDrawing(Model(d_), &path->Entity, 0), 1);
  std::vector<DwgEntity *> pieces = Pieces();
  ASSERT_EQ(pieces.size(), 5u);
  const int16_t kinds[] = {STRUCTID_DwgEntityArc, STRUCTID_DwgEntityPLine, STRUCTID_DwgEntityCircle,
                           STRUCTID_DwgEntityText, STRUCTID_DwgEntityPLine};
  DwgLayer *layer = FindDwgLayer(d_, u"FAKE-LAYER");
  ASSERT_NE(layer, nullptr);  // made on demand
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RecordHeader(pieces[i])->StructID, kinds[i]);
    const DwgEntityAttribs *a = DwgEntityAttribsOf(pieces[i]);
    EXPECT_EQ(a->Layer, layer);
    EXPECT_EQ(a->LineType, FindDwgLineType(d_, u"DASHED"));
    // The colour is filled in although the mode says it comes from the layer, so both have to be
    // checked.
    EXPECT_EQ(a->RGB, 0x0000FFu);
    EXPECT_EQ(a->ColourMode, DWGMODE_ByLayer);
    EXPECT_EQ(a->LineTypeMode, DWGMODE_ByLayer);
    EXPECT_FLOAT_EQ(a->LineTypeScale, 2.0f);
  }
  // The arc segment: corner 1, 66 points along the half turn, corner 1 again.
  auto *segment = As<DwgEntityPLine>(pieces[1], STRUCTID_DwgEntityPLine);
  int32_t vertices = 0;
  for (sPLineVertex *v = segment->PLine.GetFirstVertex(); v; v = v->NextVertex()) ++vertices;
  // 1 + 66 + 1 = 68. The closing side is expressed by the Closed flag, checked next, and not by a
  // repeated vertex.
  EXPECT_EQ(vertices, 68);
  EXPECT_TRUE(segment->PLine.Closed);
  EXPECT_NEAR(segment->PLine.GetFirstVertex()->NextVertex()->Point.x, 21, 1e-12);
  auto *text = As<DwgEntityText>(pieces[3], STRUCTID_DwgEntityText);
  EXPECT_NEAR(text->WidthFactor, 10.0 / (5 * 2 * 0.9), 1e-12);
  EXPECT_EQ(Name(text->Text), u"HELLO");
  // Every piece was recorded as added.
  int32_t added = 0;
  for (auto *r = static_cast<DwgEntity *>(d_->UndoList.Head); r; r = NextRecord(r)) added += (r->UndoTag & 3) == 1;
  // Five records for five pieces: the source was kept, and making it through FakeKind left no
  // record of an addition.
  EXPECT_EQ(added, 5);
}

TEST_F(ExplodeTest, AnExternalEntityInsideABlockFollowsTheInsertThroughItsKind) {
  FakeKind::Register();
  FakeKind::Make(&block_->Entity, {1, 0, 0});
  DwgEntityBlockInsert *insert = Insert({100, 0, 0}, 1, 1, kPi / 2);
  ExplodeDwgEntityIntoDrawing(Model(d_), &insert->Entity, 0);
  std::vector<DwgEntity *> pieces = Pieces();
  ASSERT_EQ(pieces.size(), 1u);
  // Unlike at the top level, the nested entity is not broken into primitives: it arrives in the
  // model as an entity of its own kind, moved by the insert.
  ASSERT_EQ(RecordHeader(pieces[0])->StructID, FakeKind::kEntityType);
  const sPoint moved = FakeKind::RecordOf(pieces[0])->Offset;
  // The offset (1, 0) turned a quarter is (0, 1), and the insert moves it to (100, 1).
  EXPECT_NEAR(moved.x, 100, 1e-12);
  EXPECT_NEAR(moved.y, 1, 1e-12);
  // The block's own entity keeps its offset, so the transformation was applied to a copy.
  EXPECT_EQ(FakeKind::RecordOf(&reinterpret_cast<DwgExternalEntity *>(block_->Entities.Head)->Entity)->Offset.x, 1);
}

TEST_F(ExplodeTest, ConstructionGeometryIsConvertedOnlyWhenPlotted) {
  // The context holds a plain pointer to the settings. Declared first, they are destroyed last and
  // outlive it.
  auto settings = std::make_unique<DrawingSettings>();
  auto context = std::make_unique<DoFuncData>();
  context->DrawingSettings = settings.get();
  context->SecondCallbackData = Model(d_);
  context->ConstructionGeometry = 1;
  for (int32_t plotted : {0, 1}) {
    settings->PlotConstructionLines = plotted;
    // Set again in each round, because the converter resets the kind to none, even when it makes
    // no entity.
    context->Kind = DOFUNC_Circle;
    context->CircleRadius = 3;
    DwgEntity *made = ExplodeExternalPrimitive(context.get(), 0, 0);
    EXPECT_EQ(made != nullptr, plotted == 1);
    EXPECT_EQ(context->Kind, DOFUNC_None);
  }
  // The construction flag is still set, but plotting was left on by the last round, so the null
  // result comes from the empty text and not from the construction rule.
  context->Kind = DOFUNC_Text;
  context->Text = u"";
  EXPECT_EQ(ExplodeExternalPrimitive(context.get(), 1, 1), nullptr);
  context->Kind = DOFUNC_StretchLine;
  EXPECT_EQ(ExplodeExternalPrimitive(context.get(), 1, 1), nullptr);
}

TEST_F(ExplodeTest, UsedMarkingReachesWhatTheKindDrawsWith) {
  FakeKind::Register();
  DwgLayer *fake = Layer(d_, u"FAKE-LAYER");
  // DOT is reached only through the layer, while DASHED is used by the drawn primitives
  // themselves. With two different line types the test shows that both ways are followed.
  fake->LineType = FindDwgLineType(d_, u"DOT");
  Layer(d_, u"IDLE");
  FakeKind::Make(Model(d_), {0, 0, 0});
  EXPECT_EQ(IdentifyUsedDwgEntities(d_, 0), 1);
  EXPECT_EQ(fake->Entity.UsedFlag, 1);
  EXPECT_EQ(FindDwgLineType(d_, u"DASHED")->Entity.UsedFlag, 1);
  EXPECT_EQ(FindDwgLineType(d_, u"DOT")->Entity.UsedFlag, 1);
  // DASHDOT and IDLE are present but drawn with by nothing; they show that marking does not simply
  // flag everything.
  EXPECT_EQ(FindDwgLineType(d_, u"DASHDOT")->Entity.UsedFlag, 0);
  EXPECT_EQ(FindDwgLayer(d_, u"IDLE")->Entity.UsedFlag, 0);
  // The temporary entities are gone again, and nothing was recorded.
  EXPECT_EQ(WorldViewPtr(d_)->Entities.Head, WorldViewPtr(d_)->Entities.Tail);
  EXPECT_EQ(d_->UndoList.Head, nullptr);
}

}  // namespace
