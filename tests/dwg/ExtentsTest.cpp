// Plan extents of blocks, views, polylines and external entities.
#include "FakeExternalKind.h"
#include "DrawingModelFixture.h"
#include "dwg/DWG_DWGENTS.h"

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

using Box = std::array<double, 4>;
constexpr double kPi = std::numbers::pi;

class ExtentsTest : public DrawingModelTest {
 protected:
  Box Extents(DwgEntityBlock *block) {
    Box b{-7, -7, -7, -7};
    EXPECT_EQ(CalcBlockExtents(block, &b[0], &b[1], &b[2], &b[3]), 1);
    return b;
  }
  static void ExpectBox(const Box &got, const Box &want) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * std::fmax(1.0, std::fabs(want[i]))) << i;
  }
  static DwgEntityArc *Arc(DwgEntity *parent, sPoint c, double r, double a, double b) {
    DwgEntityArc *arc = NewDwgArc(parent);
    arc->Center = c;
    arc->Radius = r;
    arc->StartAngle = a;
    arc->EndAngle = b;
    return arc;
  }
  static DwgEntityCircle *Circle(DwgEntity *parent, sPoint c, double r) {
    DwgEntityCircle *circle = NewDwgCircle(parent);
    circle->Center = c;
    circle->Radius = r;
    return circle;
  }
};

TEST_F(ExtentsTest, EachKindWidensTheBoxByItsOwnGeometry) {
  struct Case {
    const char *figure;
    std::function<void(DwgEntityDrawing *, DwgEntity *)> build;
    Box expected;
  };
  const Case cases[] = {
      {"circle of radius 2 at (10, 5)", [](DwgEntityDrawing *, DwgEntity *b) { Circle(b, {10, 5, 0}, 2); },
       {8, 3, 12, 7}},
      {"quarter arc from 0 to pi/2", [](DwgEntityDrawing *, DwgEntity *b) { Arc(b, {0, 0, 0}, 1, 0, kPi / 2); },
       {0, 0, 1, 1}},
      {"three-quarter arc from pi/2 to 0", [](DwgEntityDrawing *, DwgEntity *b) { Arc(b, {0, 0, 0}, 1, kPi / 2, 0); },
       {-1, -1, 1, 1}},
      {"arc far from the origin due west",
       [](DwgEntityDrawing *, DwgEntity *b) { Arc(b, {-1e6, 2e6, 0}, 10, 3 * kPi / 4, -3 * kPi / 4); },
       {-1e6 - 10, 2e6 - 10 * std::sqrt(0.5), -1e6 - 10 * std::sqrt(0.5), 2e6 + 10 * std::sqrt(0.5)}},
      {"closed polyline whose last bulge arcs back to the first vertex",
       [](DwgEntityDrawing *, DwgEntity *b) {
         DwgEntityPLine *p = NewDwgPLine(b);
         p->PLine.Closed = 1;
         p->PLine.Add(2.0, 0.0, 0.0, 0.0, 0, nullptr);
         p->PLine.Add(2.0, 2.0, 0.0, 0.0, 0, nullptr);
         p->PLine.Add(0.0, 2.0, 0.0, 1.0, 0, nullptr);  // a semicircle on the chord to (2, 0)
       },
       {1.0 - std::sqrt(2.0), 1.0 - std::sqrt(2.0), 2.0, 2.0}},
      {"full ellipse stored as 0 and 2 pi, sampled every 4 degrees",
       [](DwgEntityDrawing *, DwgEntity *b) {
         DwgEntityEllipse *e = NewDwgEllipse(b);
         e->MajorAxisEndPt = {4, 0, 0};
         e->MinorToMajorAxisRatio = 0.5;
         e->EndAngle = 2 * kPi;
       },
       {-4, -2 * std::sin(88 * kPi / 180), 4, 2 * std::sin(88 * kPi / 180)}},
      {"circle on a frozen layer beside a point",
       [](DwgEntityDrawing *d, DwgEntity *b) {
         DwgLayer *frozen = Layer(d, u"F");
         frozen->Flags |= DWGLAYER_Frozen;
         Circle(b, {50, 50, 0}, 5)->Attribs.Layer = frozen;
         NewDwgPoint(b)->Center = {1, 2, 0};
       },
       {1, 2, 1, 2}},
      {"the fake kind's primitives at (100, 100)",
       [](DwgEntityDrawing *, DwgEntity *b) { FakeKind::Make(b, {100, 100, 0}); }, {100, 97, 121, 102}},
  };
  FakeKind::Register();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.figure);
    DwgEntityDrawing *d = Drawing();
    DwgEntityBlock *block = Block(d, u"B");
    c.build(d, &block->Entity);
    ExpectBox(Extents(block), c.expected);
  }
}

TEST_F(ExtentsTest, InsertsPlaceTheBlockBoxAndEmptyOrZeroScaledOnesGiveZero) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityBlock *inner = Block(d, u"INNER");
  Circle(&inner->Entity, {10, 5, 0}, 2);
  DwgEntityBlock *outer = Block(d, u"OUTER");
  DwgEntityBlockInsert *insert = NewDwgBlockInsert(&outer->Entity);
  insert->Block = inner;
  insert->InsertPoint = {100, 0, 0};
  insert->ScaleX = insert->ScaleY = insert->ScaleZ = 2;
  ExpectBox(Extents(outer), {116, 6, 124, 14});

  insert->RotationAngleXY = kPi / 2;  // the block's box turned: x from -14 to -6, y from 16 to 24
  ExpectBox(Extents(outer), {86, 16, 94, 24});

  insert->ScaleZ = 0;
  double box[4] = {-7, -7, -7, -7};
  EXPECT_EQ(CalcDwgEntityListExtents(&insert->Entity, kDwgExtentsDepth, &box[0], &box[1], &box[2], &box[3]), 0);
  ExpectBox({box[0], box[1], box[2], box[3]}, {0, 0, 0, 0});

  Box view{-7, -7, -7, -7};
  EXPECT_EQ(CalcViewExtents(WorldViewPtr(d), &view[0], &view[1], &view[2], &view[3]), 1);
  ExpectBox(view, {0, 0, 0, 0});
  Box untouched{-7, -7, -7, -7};
  EXPECT_EQ(CalcViewExtents(nullptr, &untouched[0], &untouched[1], &untouched[2], &untouched[3]), 1);
  ExpectBox(untouched, {-7, -7, -7, -7});
}

TEST_F(ExtentsTest, ABlockThatInsertsItselfStopsAtTheDepthLimit) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityBlock *block = Block(d, u"LOOP");
  Circle(&block->Entity, {0, 0, 0}, 1);
  DwgEntityBlockInsert *self = NewDwgBlockInsert(&block->Entity);
  self->Block = block;
  self->InsertPoint = {1, 0, 0};
  // 64 levels: the circle at x = 0 .. 63 each widened by its radius.
  ExpectBox(Extents(block), {-1, -1, 64, 1});
}

// Texts are measured only through the host's text service: a stand-in gives a box 1 high and 0.8 per
// character, in units of the height.
void MeasureText(void *, const char16_t *text, double *minX, double *minY, double *maxX, double *maxY) {
  *minX = 0;
  *minY = 0;
  *maxX = 0.8 * double(WStrLen(text));
  *maxY = 1;
}

TEST_F(ExtentsTest, TextsNeedMeasuredFontsAndExpandTheirControlCodes) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityBlock *holder = Block(d, u"T");
  DwgEntityText *text = NewDwgText(&holder->Entity);
  CopyTosChar(SCHAR_TAG, &text->Text, u"%%c10");  // three characters once expanded
  text->InsertPoint = {5, 5, 0};
  text->Height = 2;
  text->Angle = kPi / 2;
  ExpectBox(Extents(holder), {0, 0, 0, 0});  // no metrics, no host

  GVSlot(block(), SLOT_CalcTextLocalExtents) = reinterpret_cast<void *>(&MeasureText);
  ExpectBox(Extents(holder), {0, 0, 0, 0});  // a host, but the font was never measured
  text->Font->MetricsValid = 1;
  ExpectBox(Extents(holder), {3, 5, 5, 9.8});
}

TEST_F(ExtentsTest, ThePolylineKeepsItsOwnExtents) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityPLine *p = NewDwgPLine(Model(d));
  p->PLine.Add(0.0, 0.0, 0.0, -1.0, 0, nullptr);  // clockwise semicircle above the chord to (2, 0)
  p->PLine.Add(2.0, 0.0, 0.0, 0.0, 0, nullptr);
  EXPECT_EQ(CalcDwgPLineExtents(p), 1);
  ExpectBox({p->MinX, p->MinY, p->MaxX, p->MaxY}, {0, 0, 2, 1});
}

}  // namespace
