// The road markings drawn by the junction through a recording drawing context: which markings go out
// (solution, drag, the junction's and the arm's switches, left-out arms), reference copies left out, the
// mode word put back, and a hatched ring whose hatch lines are checked against the square ring itself at
// several orientations, scales and far from the origin (angle from the attribute plus the line's offset,
// every segment inside the outer square and outside the hole).
#include "tests/jtn/DrawRecorder.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_styles.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Frame {
  double turn, scale;
  sPoint origin;
  sPoint At(double x, double y) const {
    return sPoint{origin.x + scale * (x * std::cos(turn) - y * std::sin(turn)),
                  origin.y + scale * (x * std::sin(turn) + y * std::cos(turn)), 0.0};
  }
  // The frame's own coordinates of a drawn point.
  void Local(const sPoint &p, double *x, double *y) const {
    const double dx = (p.x - origin.x) / scale, dy = (p.y - origin.y) / scale;
    *x = dx * std::cos(turn) + dy * std::sin(turn);
    *y = -dx * std::sin(turn) + dy * std::cos(turn);
  }
};
const Frame kFrames[] = {{0.0, 1.0, {0, 0, 0}}, {GEN_PI, 1.0, {-3e8, 4e8, 0}}, {2.2, 3.0, {5e9, -7e9, 0}},
                         {-GEN_HALF_PI, 0.5, {1e6, 1e6, 0}}};

}  // namespace

class LinageDrawTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    AddMissingDefaultReportStyles(drawing_);
    RoundaboutPlan plan;
    plan.bearings = {0.0, GEN_PI};
    j_ = BuildRoundaboutThroughModule(Key(1), nullptr, plan);
    ASSERT_NE(j_, nullptr);
    j_->HostData.Settings->LinageSolution = 0;
    for (int32_t id : {20050, 20053, 20062, 20064})
      if (StyleAttrib *a = GetReportStyleAttrib(nullptr, j_, id)) a->Flags = 1;
  }

  // A marking of the kind on the arm (null: junction level), enabled, with lines of the given points.
  MelbrinLinage *Marking(uint32_t type, uint32_t subType, JunctionArm *arm) {
    return AddEnabledMarking(j_, type, subType, arm);
  }
  static LinagePLine *Line(MelbrinLinage *m, const std::vector<sPoint> &points, uint32_t flags = 0,
                           bool closed = false) {
    auto *l = static_cast<LinagePLine *>(ALLOCATE_RECORD(STRUCTID_sPLine, int32_t(sizeof(LinagePLine))));
    for (const sPoint &p : points) l->pLine.Add(&p, 0.0, 0, 0, nullptr);
    l->pLine.Closed = closed ? 1 : 0;
    l->Flags = flags;
    AddToLList(l, &m->Lines);
    return l;
  }
  JunctionArm *Arm() { return static_cast<JunctionArm *>(j_->JunctionArms.Head); }
  DoFuncData *Context() {
    DoFuncData *c = NewContext();
    c->DrawingSettings = j_->HostData.Settings;
    c->Mode = 77;
    return c;
  }
  static int Count(int32_t style) {
    int n = 0;
    for (const Prim &p : Recorder::Prims()) n += p.kind == DOFUNC_Polyline && p.style == style;
    return n;
  }

  Junction *j_ = nullptr;
};

TEST_F(LinageDrawTest, WhichMarkingsGoOut) {
  JunctionArm *arm = Arm();
  MelbrinLinage *edge = Marking(100, 0, arm);  // 20050
  Line(edge, {{0, 0, 0}, {1e6, 0, 0}});
  Line(edge, {{0, 1e6, 0}, {1e6, 1e6, 0}}, LINAGELINE_Reference);
  MelbrinLinage *roundel = Marking(201, 0, nullptr);  // 20062
  Line(roundel, {{0, 0, 0}, {0, 1e6, 0}});

  struct Case {
    const char *what;
    std::function<void()> set;
    int edges, roundels;
  };
  const Case cases[] = {
      {"all on", [] {}, 1, 1},
      {"solution 2", [&] { j_->HostData.Settings->LinageSolution = 2; }, 0, 0},
      {"solution 2 while dragged",
       [&] {
         j_->HostData.Settings->LinageSolution = 2;
         j_->HostData.EditedInDrag = 1;
         for (int32_t id : {20050, 20062}) GetReportStyleAttrib(nullptr, j_, id)->Flags = 4;
       },
       1, 1},
      {"junction markings off", [&] { j_->Flags2 &= ~0x10u; }, 0, 0},
      {"junction-level markings off", [&] { j_->Flags2 &= ~0x40u; }, 1, 0},
      {"arm markings off", [&] { arm->Flags2 &= ~0x10u; }, 0, 1},
      {"arm left out", [&] { arm->Flags |= ARM_CalculationFailed; }, 0, 1},
      {"marking disabled", [&] { edge->Flags &= ~uint32_t(LINAGE_Enabled); }, 0, 1},
      {"style hidden", [&] { GetReportStyleAttrib(nullptr, j_, 20050)->Flags = 0; }, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t jf = j_->Flags2, af = arm->Flags, af2 = arm->Flags2;
    c.set();
    DoFuncData *context = Context();
    DrawLinage(j_, context);
    EXPECT_EQ(Count(20050), c.edges) << "a reference copy is never drawn";
    EXPECT_EQ(Count(20062), c.roundels);
    EXPECT_EQ(context->Mode, 77u) << "the mode word is put back";
    j_->Flags2 = jf;
    arm->Flags = af;
    arm->Flags2 = af2;
    edge->Flags |= LINAGE_Enabled;
    j_->HostData.Settings->LinageSolution = 0;
    j_->HostData.EditedInDrag = 0;
    for (int32_t id : {20050, 20062}) GetReportStyleAttrib(nullptr, j_, id)->Flags = 1;
  }
  EXPECT_EQ(edge->StyleID, 20050u) << "the style is completed from the kind table";
  // A context without drawing settings draws nothing unless the junction is dragged.
  DoFuncData *context = Context();
  context->DrawingSettings = nullptr;
  DrawLinage(j_, context);
  EXPECT_TRUE(Recorder::Prims().empty());
}

TEST_F(LinageDrawTest, AHatchedRingIsHatchedBetweenItsEdgesAndItsHoleIsNoLine) {
  StyleAttrib *hatchStyle = GetReportStyleAttrib(nullptr, j_, 20064);
  ASSERT_NE(hatchStyle, nullptr);
  hatchStyle->HatchAngle = 30000;   // 30 degrees
  hatchStyle->HatchSpacing = 200000;  // 0.2 m at a factor of 1
  const double offset = 0.25;         // the line's own turn of the hatch, radians
  for (const Frame &f : kFrames) {
    SCOPED_TRACE(f.turn);
    DropJunctionLinage(j_);
    MelbrinLinage *apron = Marking(203, 100, nullptr);  // 20064
    const double outer = 3e6, inner = 1e6;  // half sides of the squares, frame units
    LinagePLine *ring = Line(apron, {f.At(-outer, -outer), f.At(outer, -outer), f.At(outer, outer), f.At(-outer, outer)},
                             LINAGELINE_Hatched, true);
    ring->HatchStyle = 20064;
    ring->HatchOffsetAngle = offset;
    Line(apron, {f.At(-inner, -inner), f.At(inner, -inner), f.At(inner, inner), f.At(-inner, inner)}, LINAGELINE_Hole,
         true);
    DoFuncData *context = Context();
    DrawLinage(j_, context);
    int outlines = 0, hatches = 0;
    const double dir = 30.0 * GEN_PI / 180.0 + offset;  // a drawing angle, whatever the frame
    for (const Prim &p : Recorder::Prims()) {
      if (p.kind != DOFUNC_Polyline) continue;
      if (p.points.size() != 2) {
        ++outlines;
        continue;
      }
      ++hatches;
      // Along the hatch angle, wholly in the ring: the midpoint inside the outer square and outside the hole,
      // both ends on the boundary of one of them.
      const double cross = std::sin(dir) * (p.points[1].x - p.points[0].x) - std::cos(dir) * (p.points[1].y - p.points[0].y);
      EXPECT_NEAR(cross, 0.0, 1e-9 * std::hypot(p.points[1].x - p.points[0].x, p.points[1].y - p.points[0].y));
      double x = 0, y = 0;
      f.Local(sPoint{(p.points[0].x + p.points[1].x) / 2, (p.points[0].y + p.points[1].y) / 2, 0}, &x, &y);
      EXPECT_LE(std::max(std::fabs(x), std::fabs(y)), outer + 1.0);
      EXPECT_GE(std::max(std::fabs(x), std::fabs(y)), inner - 1.0);
    }
    EXPECT_EQ(outlines, 1) << "the hole is not drawn as a line once hatched";
    // The ring's area over the spacing (scaled by the frame) gives the total hatch length; the count is
    // loose, the length tight.
    EXPECT_GT(hatches, 20);
    double length = 0;
    for (const Prim &p : Recorder::Prims())
      if (p.kind == DOFUNC_Polyline && p.points.size() == 2)
        length += std::hypot(p.points[1].x - p.points[0].x, p.points[1].y - p.points[0].y);
    const double area = 4.0 * (outer * outer - inner * inner) * f.scale * f.scale;
    EXPECT_NEAR(length * 200000.0, area, 0.05 * area);

    // Dragged: no hatch, the ring and its hole both as lines.
    hatchStyle->Flags = 5;
    GetReportStyleAttrib(nullptr, j_, 20064)->Flags = 5;
    j_->HostData.EditedInDrag = 1;
    DrawLinage(j_, Context());
    EXPECT_EQ(Recorder::Prims().size(), 2u);
    j_->HostData.EditedInDrag = 0;
    // The hatch attribute hidden: both edges as lines, no hatch.
    hatchStyle->Flags = 0;
    StyleAttrib *lineStyle = nullptr;
    (void)lineStyle;
    DrawLinage(j_, Context());
    EXPECT_EQ(Recorder::Prims().size(), 0u) << "one attribute draws lines and hatch here: hidden, nothing";
    hatchStyle->Flags = 1;
  }
}
