// Transforms of drawing-model entities, block copy and drawing merge.
#include "FakeExternalKind.h"
#include "DrawingModelFixture.h"
#include "dwg/DWG_UNDO.h"
#include "dwg/DWG_merge.h"
#include "general/GEN_MATRIX.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

class MergeTest : public DrawingModelTest {
 protected:
  // Counts the undo records whose low two bits are 1, the mark of something created. The higher
  // bits of the tag are masked off, and an empty undo list gives 0.
  static int32_t AddedCount(DwgEntityDrawing *d) {
    int32_t added = 0;
    for (auto *r = static_cast<DwgEntity *>(d->UndoList.Head); r; r = NextRecord(r)) added += (r->UndoTag & 3) == 1;
    return added;
  }
  static DwgEntityLine *Line(DwgEntity *parent) { return NewDwgLine(parent); }
};

TEST_F(MergeTest, ABlockCopyTakesTheNextFreeNumber) {
  struct Case {
    std::vector<const char16_t *> existing;
    const char16_t *expected;
  };
  // The new number is one more than the highest already used, so DOOR and DOOR2 give DOOR3
  // although DOOR1 is free. Names match without regard to case, and a space before the number is
  // accepted, but DOORWAY and DOOR-9 carry no usable number. The saturated value is 2147483647,
  // and adding 1 gives 2147483648, so the sum must not be done in 32 signed bits.
  const Case cases[] = {
      {{}, u"DOOR"},
      {{u"DOOR"}, u"DOOR1"},
      {{u"DOOR", u"DOOR2"}, u"DOOR3"},
      {{u"door", u"DOORWAY"}, u"DOOR1"},
      {{u"DOOR", u"Door 7", u"DOOR-9"}, u"DOOR8"},
      {{u"DOOR", u"DOOR99999999999"}, u"DOOR2147483648"},  // read with saturation
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.expected, c.expected + std::char_traits<char16_t>::length(c.expected)));
    // Both drawings are made anew for each case, so block names from one case cannot raise the
    // number expected in the next.
    DwgEntityDrawing *source = Drawing();
    DwgEntityBlock *door = Block(source, u"DOOR");
    NewDwgLine(&door->Entity)->EndPt = {1, 2, 0};
    NewDwgCircle(&door->Entity)->Radius = 3;
    DwgEntityDrawing *target = Drawing();
    for (const char16_t *name : c.existing) Block(target, name);
    DwgEntityBlock *copy = CloneDwgBlockIntoDwgDrawing(target, door);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Name(copy->BlockName), c.expected);
    EXPECT_EQ(target->Blocks.Tail, &copy->Entity);
    ASSERT_NE(copy->Entities.Head, nullptr);
    // The line was added to the block before the circle, so it must be at the head of the copy;
    // the cast is valid only while that order is kept.
    EXPECT_EQ(reinterpret_cast<DwgEntityLine *>(copy->Entities.Head)->EndPt.y, 2);
    // The block, its line and its circle make 3. The blocks set up as existing names do not count,
    // as the total is the same for every case.
    EXPECT_EQ(AddedCount(target), 3);
  }
  EXPECT_EQ(CloneDwgBlockIntoDwgDrawing(nullptr, nullptr), nullptr);
}

TEST_F(MergeTest, AMergeKeepsTheTargetsNamesakesAndResolvesLaterBlocks) {
  DwgEntityDrawing *source = Drawing();
  DwgLayer *roads = Layer(source, u"ROADS");
  roads->LineType = FindDwgLineType(source, u"DASHED");
  DwgEntityBlock *a = Block(source, u"A");
  // A is in the table before B yet holds an insert of B, so when A is copied its target may not
  // exist yet. The merge has to settle such references once B has been copied.
  DwgEntityBlock *b = Block(source, u"B");
  NewDwgCircle(&b->Entity)->Radius = 4;
  DwgEntityBlockInsert *aUsesB = NewDwgBlockInsert(&a->Entity);
  aUsesB->Block = b;
  CopyTosChar(SCHAR_TAG, &aUsesB->BlockName, u"B");
  DwgEntityLine *onZero = Line(Model(source));
  DwgEntityLine *onRoads = Line(Model(source));
  onRoads->Attribs.Layer = roads;
  DwgEntityBlockInsert *placed = NewDwgBlockInsert(Model(source));
  // Only the pointer is set here, not BlockName, so the merged insert has to find its block
  // through the pointer.
  placed->Block = a;

  DwgEntityDrawing *target = Drawing();
  RecordedHostText::Lines().clear();
  // The 1 merges everything without regard to used marks, and the 5 is the import number expected
  // on the new layer and on the merged entities.
  EXPECT_EQ(MergeDwgDrawingIntoDwgDrawing(target, source, 1, 5), 1);

  const std::vector<std::u16string> reported = RecordedHostText::Lines();
  EXPECT_EQ(std::count(reported.begin(), reported.end(), u"Duplicate Layer 0 Ignored"), 1);
  EXPECT_EQ(std::count(reported.begin(), reported.end(), u"Duplicate Line Type DASHED Ignored"), 1);
  EXPECT_EQ(std::count(reported.begin(), reported.end(), u"Duplicate Font Arial Ignored"), 1);

  DwgLayer *targetRoads = FindDwgLayer(target, u"ROADS");
  ASSERT_NE(targetRoads, nullptr);
  EXPECT_EQ(targetRoads->Table.ImportedData, 5);
  // The layer must point to the target's own DASHED. A pointer copied as it stands would lead into
  // the source drawing.
  EXPECT_EQ(targetRoads->LineType, FindDwgLineType(target, u"DASHED"));
  DwgEntityBlock *targetA = FindDwgBlock(target, u"A");
  DwgEntityBlock *targetB = FindDwgBlock(target, u"B");
  ASSERT_NE(targetA, nullptr);
  ASSERT_NE(targetB, nullptr);
  auto *copiedInsert = reinterpret_cast<DwgEntityBlockInsert *>(targetA->Entities.Head);
  EXPECT_EQ(copiedInsert->Block, targetB);  // B came after A in the source's table
  EXPECT_EQ(copiedInsert->LoadedBlockID, 0);
  EXPECT_EQ(targetA->Table.LoadedID, 0);

  std::vector<DwgEntity *> merged;
  for (auto *e = static_cast<DwgEntity *>(WorldViewPtr(target)->Entities.Head); e; e = NextRecord(e)) merged.push_back(e);
  ASSERT_EQ(merged.size(), 3u);
  // Layer 0 exists in both drawings. The source's copy is reported as a duplicate, and its
  // entities move over to the target's layer.
  EXPECT_EQ(DwgEntityAttribsOf(merged[0])->Layer, FindDwgLayer(target, u"0"));
  EXPECT_EQ(DwgEntityAttribsOf(merged[1])->Layer, targetRoads);
  EXPECT_EQ(reinterpret_cast<DwgEntityBlockInsert *>(merged[2])->Block, targetA);
  for (DwgEntity *e : merged) EXPECT_EQ(DwgEntityAttribsOf(e)->ImportedData, 5);
  // The merge works on copies, so the source's line still refers to the source's own layer.
  EXPECT_EQ(onZero->Attribs.Layer, FindDwgLayer(source, u"0"));

  // Created: ROADS, A with its insert, B with its circle, and the three entities.
  EXPECT_EQ(AddedCount(target), 8);
  // Counterpart must be null again on the source's layers, so that no link from this merge is left
  // for a later one to follow.
  for (auto *l = static_cast<DwgLayer *>(source->Layers.Head); l; l = NextRecord(l))
    EXPECT_EQ(l->Table.Counterpart, nullptr);
  // One undo takes the whole merge back.
  UndoLastCommand(target);
  EXPECT_EQ(FindDwgLayer(target, u"ROADS"), nullptr);
  EXPECT_EQ(WorldViewPtr(target)->Entities.Head, nullptr);
}

TEST_F(MergeTest, OnlyWhatIsMarkedUsedIsMerged) {
  DwgEntityDrawing *source = Drawing();
  Layer(source, u"SPARE");
  Line(Model(source));
  DwgEntityDrawing *target = Drawing();
  // With the marks cleared and 0 passed for the third argument, the merge still returns 1 but
  // copies nothing and leaves no undo record.
  ClearUsedDwgEntityFlags(source, 0);
  EXPECT_EQ(MergeDwgDrawingIntoDwgDrawing(target, source, 0, 1), 1);
  EXPECT_EQ(WorldViewPtr(target)->Entities.Head, nullptr);
  EXPECT_EQ(FindDwgLayer(target, u"SPARE"), nullptr);
  EXPECT_EQ(target->UndoList.Head, nullptr);

  IdentifyUsedDwgEntities(source, 0);  // the line and layer "0", not SPARE
  EXPECT_EQ(MergeDwgDrawingIntoDwgDrawing(target, source, 0, 1), 1);
  EXPECT_NE(WorldViewPtr(target)->Entities.Head, nullptr);
  EXPECT_EQ(FindDwgLayer(target, u"SPARE"), nullptr);

  // A drawing cannot be merged into itself. This and a null drawing return -1, which tells them
  // apart from a merge that found nothing to copy.
  EXPECT_EQ(MergeDwgDrawingIntoDwgDrawing(target, target, 1, 1), -1);
  EXPECT_EQ(MergeDwgDrawingIntoDwgDrawing(nullptr, source, 1, 1), -1);
}

TEST_F(MergeTest, MovesAndRotationsCarryEveryKind) {
  FakeKind::Register();
  DwgEntityDrawing *d = Drawing();
  DwgEntity *model = Model(d);
  DwgEntityText *text = NewDwgText(model);
  text->InsertPoint = {3, 4, 0};
  text->JustificationPoint = {5, 4, 0};
  text->Angle = 0.3;
  DwgEntityArc *arc = NewDwgArc(model);
  arc->Center = {10, 0, 0};
  arc->Radius = 2;
  arc->EndAngle = kPi / 2;
  DwgEntityPLine *p = NewDwgPLine(model);
  p->PLine.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
  p->PLine.Add(1.0, 1.0, 0.0, 0.0, 0, nullptr);
  DwgEntityBlockInsert *insert = NewDwgBlockInsert(model);
  DwgExternalEntity *path = FakeKind::Make(model, {1, 1, 0});

  sPoint offset{100, -50, 0};
  // One loop moves all the kinds, the external one included, so each must handle the same offset
  // in its own way.
  for (DwgEntity *e = static_cast<DwgEntity *>(WorldViewPtr(d)->Entities.Head); e; e = NextRecord(e))
    EXPECT_EQ(MoveDwgEntity(e, &offset), 1);
  EXPECT_DOUBLE_EQ(text->InsertPoint.x, 103);
  EXPECT_DOUBLE_EQ(text->JustificationPoint.y, -46);
  EXPECT_NEAR(text->Angle, 0.3, 1e-12);
  EXPECT_NEAR(arc->Center.x, 110, 1e-9);
  EXPECT_NEAR(arc->StartAngle, 0, 1e-12);
  EXPECT_DOUBLE_EQ(p->MaxX, 101);  // extents follow the vertices
  EXPECT_DOUBLE_EQ(insert->InsertPoint.y, -50);
  EXPECT_DOUBLE_EQ(FakeKind::RecordOf(&path->Entity)->Offset.x, 101);

  // The pivot is copied because the rotation writes to InsertPoint, which would otherwise be its
  // own pivot. The justification point lies 2 to the right of it at (105, -46), so a quarter turn
  // anticlockwise takes it to (103, -44).
  sPoint about = text->InsertPoint;
  EXPECT_EQ(RotateDwgEntity(&text->Entity, &about, kPi / 2), 1);
  EXPECT_NEAR(text->Angle, 0.3 + kPi / 2, 1e-12);
  EXPECT_NEAR(text->InsertPoint.x, 103, 1e-9);
  EXPECT_NEAR(text->JustificationPoint.x, 103, 1e-9);
  EXPECT_NEAR(text->JustificationPoint.y, -44, 1e-9);
  sPoint centre = arc->Center;
  RotateDwgEntity(&arc->Entity, &centre, kPi);
  // A start of pi and one of -pi are the same direction, and rounding may give either, so the
  // difference is taken modulo a full turn. The end, pi / 2 + pi, is expected in its reduced form,
  // -pi / 2.
  EXPECT_NEAR(std::remainder(arc->StartAngle - kPi, 2 * kPi), 0, 1e-9);
  EXPECT_NEAR(arc->EndAngle, -kPi / 2, 1e-9);
  EXPECT_NEAR(arc->Radius, 2, 1e-9);
  EXPECT_EQ(MoveDwgEntity(nullptr, &offset), 1);
}

// The point of an ellipse (or, at ratio 1, an arc) at parameter t, from its stored values alone.
sPoint EllipsePoint(const sPoint &centre, const sPoint &majorEnd, double ratio, double t) {
  const double ax = majorEnd.x - centre.x, ay = majorEnd.y - centre.y;
  // The minor axis is a quarter turn anticlockwise from the major one.
  const double bx = -ay * ratio, by = ax * ratio;
  return {centre.x + ax * std::cos(t) + bx * std::sin(t), centre.y + ay * std::cos(t) + by * std::sin(t), 0};
}

// Whether p lies on the curve between the parameters start and end taken anticlockwise, and how far off.
double OffCurve(const sPoint &centre, const sPoint &majorEnd, double ratio, double start, double end,
                const sPoint &p) {
  const double ax = majorEnd.x - centre.x, ay = majorEnd.y - centre.y, a = std::hypot(ax, ay);
  // u and v are the point's coordinates along the major and minor axes. On the curve u = a cos t
  // and v = a ratio sin t, so dividing v by the ratio lets atan2 return the parameter t, which
  // differs from the plain angle unless the ratio is 1.
  const double u = ((p.x - centre.x) * ax + (p.y - centre.y) * ay) / a;
  const double v = (-(p.x - centre.x) * ay + (p.y - centre.y) * ax) / a;
  const double t = std::atan2(v / ratio, u);
  const sPoint on = EllipsePoint(centre, majorEnd, ratio, t);
  const double off = std::hypot(on.x - p.x, on.y - p.y);
  // fmod keeps the sign of its first argument, so a turn is added and the remainder taken again to
  // reach 0 up to 2 pi. From 2.0 to 0.5 the difference of -1.5 becomes a sweep of about 4.783.
  const double sweep = std::fmod(std::fmod(end - start, 2 * kPi) + 2 * kPi, 2 * kPi);
  const double along = std::fmod(std::fmod(t - start, 2 * kPi) + 2 * kPi, 2 * kPi);
  // A point at the start may come out a rounding error before it, with along just under 2 pi, so
  // that side has a tolerance too. The 1e9 makes a point outside the sweep fail whatever limit the
  // caller uses.
  const double outside = along <= sweep + 1e-9 || along >= 2 * kPi - 1e-9 ? 0.0 : 1e9;
  return off + outside;
}

TEST_F(MergeTest, MirroredArcsAndOpenEllipsesKeepTheirPoints) {
  struct Case {
    const char *name;
    double turn, sx, sy;
  };
  // The scale factors are all 1 or -1, so the radius and the axis ratio must survive. One negative
  // factor mirrors and reverses the direction of travel; two, as in the half turn, do not.
  const Case cases[] = {{"turn", 0.9, 1, 1},          {"mirror in x", 0, -1, 1}, {"mirror in y", 0, 1, -1},
                        {"mirror and turn", 2.5, 1, -1}, {"half turn", kPi, -1, -1}};
  DwgEntityDrawing *d = Drawing();
  DwgEntity *model = Model(d);
  for (const Case &c : cases)
    for (double far : {0.0, 2e5})
      for (auto [start, end] : {std::pair{0.3, 1.9}, {-2.8, 2.6}, {2.0, 0.5}}) {
        SCOPED_TRACE(::testing::Message() << c.name << " far " << far << " from " << start << " to " << end);
        DwgEntityArc *arc = NewDwgArc(model);
        arc->Center = {far + 4, far - 9, 0};
        arc->Radius = 6;
        arc->StartAngle = start;
        arc->EndAngle = end;
        DwgEntityEllipse *ellipse = NewDwgEllipse(model);
        ellipse->Center = {far - 2, far + 5, 0};
        // The major axis end is an absolute point, not an offset: it lies (8, 3) from the centre,
        // so the axis is tilted before any transform.
        ellipse->MajorAxisEndPt = {far + 6, far + 8, 0};
        ellipse->MinorToMajorAxisRatio = 0.4;
        ellipse->StartAngle = start;
        ellipse->EndAngle = end;
        // An arc is treated as an ellipse of ratio 1 whose major axis points along +x, which makes
        // the parameter t equal to the arc's angle.
        const sPoint arcEnd{arc->Center.x + arc->Radius, arc->Center.y, 0};
        sMatrix m;
        MatrixInit(&m);
        MatrixXYRotateAboutRad(&m, c.turn, far + 1, far + 2, 0);
        MatrixTranslate(&m, far, far, 0);
        MatrixScale(&m, c.sx, c.sy, 1);
        MatrixTranslate(&m, -far, -far, 0);
        std::vector<sPoint> onArc, onEllipse;
        const double sweep = std::fmod(std::fmod(end - start, 2 * kPi) + 2 * kPi, 2 * kPi);
        // Nine points from start to end, both included, are transformed by the matrix alone. This
        // has to come before TransformDwgEntity, which overwrites the values they are computed
        // from.
        for (int k = 0; k <= 8; ++k) {
          sPoint p = EllipsePoint(arc->Center, arcEnd, 1.0, start + sweep * k / 8);
          MatrixTransformPt(&m, &p);
          onArc.push_back(p);
          p = EllipsePoint(ellipse->Center, ellipse->MajorAxisEndPt, 0.4, start + sweep * k / 8);
          MatrixTransformPt(&m, &p);
          onEllipse.push_back(p);
        }
        EXPECT_EQ(TransformDwgEntity(&arc->Entity, &m), 1);
        EXPECT_EQ(TransformDwgEntity(&ellipse->Entity, &m), 1);
        MatrixFinish(&m);
        // Arc angles are still measured from +x after the transform, so the reference point is
        // rebuilt from the new centre and radius. A mirror in x turns an angle t into pi - t, so
        // an arc from 0.3 to 1.9 must become one from about 1.242 to 2.842, with start and end
        // exchanged.
        const sPoint newArcEnd{arc->Center.x + arc->Radius, arc->Center.y, 0};
        for (const sPoint &p : onArc)
          EXPECT_LT(OffCurve(arc->Center, newArcEnd, 1.0, arc->StartAngle, arc->EndAngle, p), 1e-7) << "arc";
        for (const sPoint &p : onEllipse)
          EXPECT_LT(OffCurve(ellipse->Center, ellipse->MajorAxisEndPt, 0.4, ellipse->StartAngle, ellipse->EndAngle, p),
                    1e-7)
              << "ellipse";
      }
}

}  // namespace
