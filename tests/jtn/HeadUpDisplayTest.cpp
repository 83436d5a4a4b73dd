// The head-up display table against references written here: cells and their texts, the layout of strips
// and lines at several angles and far from the origin, the move, rotate and zoom grips with their limits,
// the owner's transform, and drawing through a recording context (cell fills and arrow marks, texts,
// frame and leader, the order of the two passes).
#include "tests/jtn/DrawRecorder.h"

#include "AGENCODE/AGEN_HeadUpDisplay.h"
#include "clay/CLAY_MEMORY.h"
#include "general/GEN_MATRIX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

double Deg(double d) { return d * GEN_PI / 180.0; }
double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }
sPoint Polar(const sPoint &o, double d, double a) { return sPoint{o.x + d * std::cos(a), o.y + d * std::sin(a), o.z}; }

class HeadUpDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Free(); }
  // A new table: the old one's texts freed, everything zero, 100 %.
  void Reset() {
    Free();
    table_ = std::make_unique<cHeadUpDisplay>();
    std::memset(static_cast<void *>(table_.get()), 0, sizeof(cHeadUpDisplay));
    table_->InitialiseTable();
    table_->ZoomLevel = 100.0;
  }
  void Free() {
    if (table_)
      for (cHeadUpDisplayCell &cell : table_->Cells) DropsChar(&cell.Text);
  }
  cHeadUpDisplay &T() { return *table_; }
  // Anchors at a and b as a layout leaves them.
  void Anchor(const sPoint &a, const sPoint &b) {
    T().Anchors[0].Point = a;
    T().Anchors[1].Point = b;
    T().Anchors[0].Active = T().Anchors[1].Active = 1;
  }

  std::unique_ptr<cHeadUpDisplay> table_;
};

}  // namespace

TEST_F(HeadUpDisplayTest, CellsTakeTheirTextsClampedToTheTable) {
  int32_t column = 0;
  T().AddCellText(0, &column, 0x112233, 0, u"E");
  T().AddCellText(0, &column, 0x112233, 0, u"PHI");
  EXPECT_EQ(column, 2);
  EXPECT_EQ(std::u16string(sCharPtr(T().Cells[1].Text)), u"PHI");
  EXPECT_EQ(T().Cells[1].Flags & (HUDCELL_Used | HUDCELL_Upright | HUDCELL_OwnStyle), HUDCELL_Used | HUDCELL_Upright);
  EXPECT_EQ(T().Cells[1].Scale, 1.0);
  cHeadUpDisplayCell *cell = T().SetCell(40, 99, u"12.5", u" m", 0x445566, false);
  EXPECT_EQ(cell, &T().Cells[9 * 35 + 34]) << "clamped to the last row and column";
  EXPECT_EQ(std::u16string(sCharPtr(cell->Text)), u"12.5 m");
  EXPECT_EQ(T().GetCellTextLength(9, 34), 6);
  EXPECT_EQ(T().GetLongestRowText(0), 3);
  cell->SetTextStyle(true, 0.5, 0xFF);
  T().SetCell(9, 34, u"7", nullptr, 0, true);
  EXPECT_EQ(std::u16string(sCharPtr(cell->Text)), u"7") << "replaced, the old text freed";
  EXPECT_FALSE(cell->Flags & HUDCELL_OwnStyle);
  T().SetRowLeaderType(3, 1);
  T().SetRowLeaderType(12, 3);
  EXPECT_EQ(T().GetRowLeaderType(3), 1);
  EXPECT_EQ(T().GetRowLeaderType(12), 0);
  EXPECT_EQ(T().AddCellText(0, nullptr, 0, 0, u"x"), nullptr);
  // Host kinds: the first drawing pass and the inner frames.
  struct Case {
    int32_t kind, pass;
    bool inner;
  } cases[] = {{0, 0, false}, {1, 1, false}, {2, 0, true}, {5, 1, true}, {6, 1, false}, {7, 1, true}};
  for (const Case &c : cases) {
    T().SetHostType(c.kind);
    EXPECT_EQ(T().FirstDrawingPass, c.pass) << c.kind;
    EXPECT_EQ((T().HudFlags & HUD_InnerFrames) != 0, c.inner) << c.kind;
  }
  T().SetColour(5);
  EXPECT_TRUE(T().HudFlags & HUD_OwnColour);
  T().SetColour(-1);
  EXPECT_FALSE(T().HudFlags & HUD_OwnColour);
  EXPECT_FALSE(T().SetLocation(nullptr));
}

TEST_F(HeadUpDisplayTest, LayoutPutsStripsSideBySideAlongTheTablesDirection) {
  const double line = 2.0, minimum = 7.0, character = 1.0;
  for (double angle : {0.0, Deg(30), Deg(200), Deg(-90)}) {
    for (const sPoint origin : {sPoint{0, 0, 0}, sPoint{-4e8, 7e8, 0}}) {
      Reset();
      int32_t c0 = 0, c1 = 0;
      T().AddCellText(0, &c0, 0, 0, u"AB");           // short: the minimum width
      T().AddCellText(0, &c0, 0, 0, u"C");
      T().AddCellText(1, &c1, 0, 0, u"ABCDEFGH");      // 8 + 2 characters at 150 %: 15
      T().AddCellText(1, &c1, 0, 0, u"1");
      T().AddCellText(1, &c1, 0, 0, u"2");
      T().SetRotation(angle, false);
      ASSERT_TRUE(T().CalculateLayout(&origin, line, minimum, 150.0, character, false));
      const double w0 = minimum, w1 = 10 * character * 1.5;
      EXPECT_NEAR(T().Cells[0].Width, w0, 1e-9);
      EXPECT_NEAR(T().Cells[35].Width, w1, 1e-9);
      // Strip 1's centre line lies half of each width further along; lines go one line height across.
      const sPoint c00 = origin, c12 = Polar(Polar(origin, (w0 + w1) / 2, angle), 2 * line, angle - GEN_HALF_PI);
      EXPECT_NEAR(Dist(T().Cells[0].Box.ref, c00), 0.0, 1e-6);
      EXPECT_NEAR(Dist(T().Cells[35 + 2].Box.ref, c12), 0.0, 1e-6);
      EXPECT_NEAR(Dist(T().Cells[35 + 2].Box.c1, Polar(Polar(c12, w1 / 2, angle), line / 2, angle - GEN_HALF_PI)), 0.0,
                  1e-6) << "front-right corner";
      EXPECT_EQ(T().HighestRow, 1);
      EXPECT_EQ(T().HighestColumn, 2);
      // The box holds every cell corner; its diagonal spans both strips and three lines.
      sRect box{};
      ASSERT_TRUE(T().GetFrame(&box));
      EXPECT_NEAR(Dist(box.c1, box.c4), std::hypot(w0 + w1, 3 * line), 1e-6);
      EXPECT_NEAR(Dist(box.ref, Polar(Polar(origin, -w0 / 2, angle), line / 2, angle + GEN_HALF_PI)), 0.0, 1e-6);
      EXPECT_EQ(T().Anchors[0].Active, 1);
      EXPECT_NEAR(T().RotateGripPoint.Angle, angle, 1e-12);
      // Markers of the two strips: z 1.0.
      EXPECT_EQ(T().RowMarkerPoints[0].z, 1.0);
      EXPECT_EQ(T().RowMarkerPoints[1].z, 1.0);
      EXPECT_EQ(T().RowMarkerPoints[2].z, 0.0);
    }
  }
  // A cell spanning both strips takes their summed width, centred over them.
  Reset();
  int32_t c0 = 0, c1 = 0;
  T().AddCellText(0, &c0, 0, 0, u"A");
  T().AddCellText(1, &c1, 0, 0, u"B");
  T().Cells[0].Span = 2;
  const sPoint o{0, 0, 0};
  T().CalculateLayout(&o, 1.0, 4.0, 100.0, 1.0, false);
  EXPECT_NEAR(T().Cells[0].Width, 8.0, 1e-12);
  EXPECT_NEAR(T().Cells[0].Box.ref.x, 2.0, 1e-12);
  // The shift moves the origin 1.05 table lengths along the direction.
  T().CalculateLayout(&o, 1.0, 4.0, 100.0, 1.0, true);
  EXPECT_NEAR(T().Cells[35].Box.ref.x, 8.4 + 4.0, 1e-12);
}

TEST_F(HeadUpDisplayTest, RotateGripStepsByFortyFiveDegreesOrTurnsFreely) {
  const sPoint anchor{3e8, -2e8, 0};
  struct Case {
    double bearing;
    bool stepped;
    double rotation;
  } cases[] = {{30, true, 45}, {20, true, 0}, {-100, true, -90}, {170, true, 180}, {30, false, -60}, {200, false, 110}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bearing);
    Reset();
    Anchor(anchor, anchor);
    T().Rotation = Deg(10);
    T().Location = Polar(anchor, 50.0, Deg(10 + 25));
    const sPoint dragged = Polar(anchor, 7.0, Deg(c.bearing));
    ASSERT_TRUE(T().RotateGrip(&dragged, c.stepped));
    EXPECT_NEAR(std::fabs(modAngle(T().Rotation - Deg(c.rotation))), 0.0, 1e-7);
    // The location keeps its distance and its bearing relative to the table.
    EXPECT_NEAR(Dist(T().Location, anchor), 50.0, 1e-6);
    EXPECT_NEAR(modAngle(std::atan2(T().Location.y - anchor.y, T().Location.x - anchor.x) - T().Rotation - Deg(25)), 0.0,
                1e-7);
    EXPECT_TRUE(T().HudFlags & HUD_MovedByGrip);
  }
  EXPECT_FALSE(T().RotateGrip(nullptr, true));
}

TEST_F(HeadUpDisplayTest, ZoomGripScalesWithinItsLimits) {
  const sPoint anchor{-1e9, 5e8, 0}, second = Polar(anchor, 10.0, Deg(40));
  struct Case {
    double zoom, ratio;
    bool accepted;
    double result;
  } cases[] = {{400, 2.0, true, 500}, {500, 1.5, false, 500}, {20, 0.25, true, 10},
               {10, 0.5, false, 10},  {100, 0.5, true, 50},   {500, 0.5, true, 250}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.zoom);
    Reset();
    Anchor(anchor, second);
    T().ZoomLevel = c.zoom;
    T().Location = Polar(anchor, 20.0, Deg(-70));
    const sPoint dragged = Polar(anchor, 10.0 * c.ratio, Deg(123));
    EXPECT_EQ(T().ZoomGrip(&dragged), c.accepted);
    EXPECT_NEAR(T().ZoomLevel, c.result, 1e-6 * c.result);
    // The location moves along its bearing by the ratio taken (capped at 500 %).
    const double ratio = c.zoom * c.ratio > 500 ? 500 / c.zoom : c.ratio;
    EXPECT_NEAR(Dist(T().Location, anchor), c.accepted ? 20.0 * ratio : 20.0, 1e-6);
    EXPECT_EQ((T().HudFlags & HUD_MovedByGrip) != 0, c.accepted);
  }
  // Two anchors at one point give no ratio: refused.
  Reset();
  Anchor(anchor, anchor);
  const sPoint p = Polar(anchor, 5.0, 0.0);
  EXPECT_FALSE(T().ZoomGrip(&p));
  EXPECT_EQ(T().ZoomLevel, 100.0);
}

TEST_F(HeadUpDisplayTest, AGripPlacedTableStaysWhenItsOwnerMoves) {
  const sPoint anchor{10, 10, 0};
  for (bool absolute : {false, true}) {
    Reset();
    T().SetRotation(0.0, absolute);
    Anchor(anchor, sPoint{20, 5, 0});
    T().Location = sPoint{12, 14, 0};
    T().Leader.Anchor = sPoint{0, 0, 0};
    sMatrix m;
    MatrixInit(&m);
    MatrixXYRotateAboutRad(&m, GEN_HALF_PI, 0, 0, 0);
    MatrixTranslate(&m, 100, 0, 0);
    const sPoint expectedLocation = [&] {
      sPoint q = T().Location;
      MatrixTransformPt(&m, &q);
      return q;
    }();
    T().Transform(&m);
    EXPECT_NEAR(Dist(T().Location, expectedLocation), 0.0, 1e-9);
    sPoint expectedAnchor = anchor;
    if (absolute)
      MatrixTransformPt(&m, &expectedAnchor);
    else
      expectedAnchor = sPoint{anchor.x + expectedLocation.x - 12, anchor.y + expectedLocation.y - 14, 0};
    EXPECT_NEAR(Dist(T().Anchors[0].Point, expectedAnchor), 0.0, 1e-9) << absolute;
    // Moved by its grip: the next transform leaves it alone.
    const sPoint to{50, 60, 0};
    ASSERT_TRUE(T().MoveLocationGrip(&to));
    EXPECT_EQ(T().HudFlags & 0xC00u, 0xC00u);
    const sPoint placed = T().Location;
    EXPECT_NEAR(Dist(placed, sPoint{to.x + expectedLocation.x - expectedAnchor.x, to.y + expectedLocation.y - expectedAnchor.y, 0}),
                0.0, 1e-9) << "the offset from the anchor is kept";
    T().Transform(&m);
    EXPECT_EQ(T().Location.x, placed.x);
    EXPECT_EQ(T().Location.y, placed.y);
    MatrixFinish(&m);
  }
}

TEST_F(HeadUpDisplayTest, CellsDrawTheirBarsArrowMarksAndTexts) {
  const sPoint origin{7e8, -3e8, 0};
  const double w = 10.0, h = 2.0;
  struct Case {
    double scale, angle;
    bool upright, ticks;
    double barStart, barEnd;  // along the direction from the cell's back end, in cell widths
    int arrows;
  } cases[] = {{0.5, 0.0, false, false, 0.5, 1.0, 0}, {0.5, Deg(30), true, false, 0.0, 0.5, 0},
               {0.5, Deg(150), true, false, 0.5, 1.0, 0}, {2.7, Deg(-20), false, true, 0.0, 1.0, 2},
               {6.5, Deg(60), false, true, 0.0, 1.0, 4},   {6.5, Deg(60), false, false, 0.0, 1.0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scale);
    SCOPED_TRACE(c.angle);
    Reset();
    T().SetCell(0, 0, u"ABCD", nullptr, 0x00FF00, c.upright)->SetTextStyle(true, c.scale, 0x0000FF);
    T().SetRotation(c.angle, false);
    T().CalculateLayout(&origin, h, w, 100.0, 0.1, false);
    if (c.ticks) T().DisplayFlags |= HUDDISPLAY_ScaleTicks;
    T().SetHostType(1);
    DoFuncData *context = NewContext();
    EntityAttribDetails record{};
    record.Colour = 0x123456;
    context->Attributes = &record;
    ASSERT_TRUE(T().Draw(context));
    EXPECT_EQ(record.Colour, 0x123456) << "the caller's record is left alone";
    EXPECT_EQ(context->Attributes, &record);
    const std::vector<Prim> polylines = OfKind(DOFUNC_Polyline);
    ASSERT_EQ(int(polylines.size()), 2 + c.arrows) << "bar, arrow marks, frame";
    const Prim &bar = polylines[0];
    EXPECT_TRUE(bar.filled && bar.closed);
    EXPECT_EQ(bar.colour, 0x0000FF);
    // The bar's extent along the direction, from the back end of the cell.
    const sPoint back = Polar(origin, -w / 2, c.angle);
    double lo = INFINITY, hi = -INFINITY;
    for (const sPoint &q : bar.points) {
      const double u = ((q.x - back.x) * std::cos(c.angle) + (q.y - back.y) * std::sin(c.angle)) / w;
      lo = std::min(lo, u), hi = std::max(hi, u);
    }
    const double trim = 0.01 * h / w;  // the bar is 0.02 h shorter than its share of the cell
    EXPECT_NEAR(lo, c.barStart + trim, 1e-7);
    EXPECT_NEAR(hi, c.barEnd - trim, 1e-7);
    for (int i = 0; i < c.arrows; ++i) {
      const Prim &arrow = polylines[1 + i];
      EXPECT_TRUE(arrow.filled);
      ASSERT_EQ(arrow.points.size(), 3u);
      // The apex lies h beyond the base, each mark 2/3 h further out beyond the front end.
      const double u = ((arrow.points[1].x - back.x) * std::cos(c.angle) + (arrow.points[1].y - back.y) * std::sin(c.angle));
      EXPECT_NEAR(u, w - 0.01 * h + i * 2.0 / 3.0 * h + h, 1e-6) << i;
    }
    const Prim &frame = polylines.back();
    EXPECT_FALSE(frame.filled);
    EXPECT_EQ(frame.colour, 0x123456) << "the colour the draw began with";
    const std::vector<Prim> texts = OfKind(DOFUNC_Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"ABCD");
    EXPECT_EQ(texts[0].colour, 0x00FF00);
    EXPECT_NEAR(texts[0].radius, 0.65 * h, 1e-12);
    // The text starts inside its cell and runs along its reading direction without leaving it, upright
    // cells reading left to right whatever the table's angle.
    const double run = 0.65 * h / 3.0 * 4.0, r = texts[0].rotation;
    for (double along : {0.0, run}) {
      const double dx = texts[0].points[0].x + along * std::cos(r) - origin.x;
      const double dy = texts[0].points[0].y + along * std::sin(r) - origin.y;
      EXPECT_LE(std::fabs(dx * std::cos(c.angle) + dy * std::sin(c.angle)), w / 2 + 1e-5) << along;
      EXPECT_LE(std::fabs(-dx * std::sin(c.angle) + dy * std::cos(c.angle)), h / 2 + 1e-5) << along;
    }
    if (c.upright) EXPECT_LE(std::fabs(std::remainder(r, 2.0 * GEN_PI)), GEN_HALF_PI + 1e-12);
    EXPECT_GT(Recorder::Prims().size(), 0u);
    // Host kind 1: fills first, then the text.
    EXPECT_EQ(Recorder::Prims().back().kind, DOFUNC_Text);
  }
}

TEST_F(HeadUpDisplayTest, PassesFollowTheHostKindAndPlainCellsNeedTheTablesColour) {
  const sPoint origin{0, 0, 0};
  T().SetCell(0, 0, u"V", nullptr, 0, true);
  T().CalculateLayout(&origin, 1.0, 4.0, 100.0, 0.5, false);
  // A plain cell in a table without its own colour: its text only.
  DoFuncData *context = NewContext();
  T().Draw(context);
  ASSERT_EQ(Recorder::Prims().size(), 1u);
  EXPECT_EQ(Recorder::Prims()[0].kind, DOFUNC_Text);
  // With the frame and a marker: kind 1 draws the cells first, kind 0 last.
  T().SetFrame(true, 0);
  T().SetVisible(true, 0);
  T().SetRowLeaderType(0, 3);
  T().SetColour(3);
  for (int32_t kind : {1, 0}) {
    T().SetHostType(kind);
    context = NewContext();
    T().Draw(context);
    ASSERT_EQ(Recorder::Prims().size(), 5u) << "text, cell frame, two marker bars, table frame";
    if (kind == 1) {
      EXPECT_EQ(Recorder::Prims()[1].kind, DOFUNC_Text) << "cell frame, then text";
      EXPECT_TRUE(Recorder::Prims().back().closed && !Recorder::Prims().back().filled) << "the table frame last";
    } else {
      EXPECT_TRUE(Recorder::Prims()[0].filled) << "the marker first";
      EXPECT_EQ(Recorder::Prims()[3].kind, DOFUNC_Text) << "text before the cell's frame";
    }
  }
}

TEST_F(HeadUpDisplayTest, TheLeaderIsDrawnOnlyFromOutsideTheTable) {
  const sPoint origin{5e8, 5e8, 0};
  T().SetCell(0, 0, u"ABCDEFGH", nullptr, 0, true);
  T().SetRotation(Deg(35), false);
  T().CalculateLayout(&origin, 2.0, 4.0, 100.0, 1.0, false);
  sRect box{};
  ASSERT_TRUE(T().GetFrame(&box));
  const double diagonal = Dist(box.c1, box.c4);
  struct Case {
    sPoint anchor;
    double size;
    bool drawn;
  } cases[] = {{origin, -1.0, false},
               {Polar(origin, 3.0 * diagonal, Deg(100)), -1.0, true},
               {Polar(origin, 0.9 * diagonal, Deg(35)), 1.0, false},
               {Polar(origin, 0.9 * diagonal, Deg(35)), 0.1, true}};
  for (const Case &c : cases) {
    T().Leader.SizeFactor = -1.0;
    T().SetLeaderLine(true, &c.anchor, c.size, 0);
    DoFuncData *context = NewContext();
    T().Draw(context);
    int leaders = 0;
    for (const Prim &p : OfKind(DOFUNC_Polyline))
      if (p.points.size() == 2 && Dist(p.points[1], c.anchor) < 1e-6) ++leaders;
    EXPECT_EQ(leaders, c.drawn ? 1 : 0) << c.size;
  }
}
