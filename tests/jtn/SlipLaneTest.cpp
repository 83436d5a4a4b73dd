// Slip lanes and outer kerbs: the kerb of a plain arm side against an independent distance check at
// every placement, its taper moved back on a short edge line, fillets that do not fit and their
// warnings, the kerb grips; the slip lane of a recalculated roundabout (both halves meeting at the middle
// arc's mid point, the values written back, mirrored for left-hand traffic), the angle limit, the island
// kerb's conditions, the lane lines per type and new-lane number, and the slip-lane grips with their
// clamps, the road-edge warning and the flare grips. Roundabouts are built through the module's
// creation functions at several rotations, far from the origin, mirrored and at several drawing-unit
// factors.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "db/DB_HostInterface.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_SlipLanes.h"
#include "jtn/JTN_Warnings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// The move is in the drawing's units; a foot drawing's coordinates are 1 / 0.3048 of the metre ones.
struct Placement {
  double rotation, factor;
  sPoint move;
  bool mirror;
  const char *name = "";
};
const Placement kPlacements[] = {{0.0, 1e-6, {0.0, 0.0, 0.0}, false, "metres"},
                                 {2.3, 1.0, {1e9, -1e9, 0.0}, false, "micrometres, turned and moved 1.4 km"},
                                 {-1.1, 0.001, {-1e6, 1e6, 0.0}, true, "millimetres, mirrored and moved 1.4 km"},
                                 {GEN_PI, 1e-6 / 0.3048, {1e6, 1e6, 0.0}, false, "feet, half a turn and moved 431 km"}};

// Plan distance from a point to a polyline's chords (arcs taken by their chords), computed here.
double DistanceToLine(const sPLine &line, const sPoint &p) {
  double best = 1e300;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
    if (!v->Next) {
      best = std::min(best, std::hypot(p.x - v->Point.x, p.y - v->Point.y));
      break;
    }
    const double ax = v->Point.x, ay = v->Point.y, bx = v->Next->Point.x, by = v->Next->Point.y;
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0.0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p.x - (ax + t * dx), p.y - (ay + t * dy)));
  }
  return best;
}

int32_t CountWarnings(Junction *j, int16_t test) {
  int32_t n = 0;
  for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w;
       w = static_cast<WarningSymbol *>(w->Header.Next))
    n += w->TestID == test ? 1 : 0;
  return n;
}

const WarningSymbol *FindWarning(Junction *j, int16_t test) {
  for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w;
       w = static_cast<WarningSymbol *>(w->Header.Next))
    if (w->TestID == test) return w;
  return nullptr;
}

std::u16string WarningText(int16_t test) {
  int32_t count = 0;
  const WarningSymbolTestIDMap *map = GetJunctionWarningSymbolTestIDMap(&count);
  for (int32_t i = 0; i < count; ++i)
    if (map[i].TestID == test && map[i].NameText) return map[i].NameText;
  return u"";
}

}  // namespace

class SlipLaneTest : public StandardsTest {
 protected:
  // A four-arm roundabout (arms due east, north, west and south before the transform) with a one-lane
  // slip lane with an island on the east arm, through the module and recalculated.
  Junction *Build(const Placement &p, bool slipLane = true, bool arcOnly = true,
                  const std::vector<double> &bearings = {0.0, GEN_HALF_PI, GEN_PI, 1.5 * GEN_PI}) {
    metre_ = 1e6 * p.factor;
    Junction *j = BuildSlipLaneTestRoundabout(Key(1), p.factor, LayoutTransform{p.rotation, p.move, p.mirror}, bearings);
    if (j && slipLane) AddSlipLane(First(j), arcOnly);
    return j;
  }
  double M(double metres) const { return metres * metre_; }
  static JunctionArm *First(Junction *j) { return static_cast<JunctionArm *>(j->JunctionArms.Head); }
  static JunctionArm *Next(JunctionArm *a) { return static_cast<JunctionArm *>(a->Header.Next); }
  static JunctionRoundabout *R(Junction *j) { return static_cast<JunctionRoundabout *>(j); }

  void AddSlipLane(JunctionArm *arm, bool arcOnly) { SetTestSlipLane(arm, metre_, arcOnly); }

  double metre_ = 1.0;
};

// ---- Outer kerbs -----------------------------------------------------------------------------------------

// Straight arms from the fixture: every side's kerb built alone from its straight edge line.
class OuterKerbTest : public JunctionTest {
 protected:
  JunctionRoundabout *Plain(double factor = 1.0, uint16_t side = kDriveRightHand) {
    RoundaboutPlan plan;
    plan.bearings = {0.0, GEN_HALF_PI, GEN_PI, 1.5 * GEN_PI};
    plan.calculatedLines = true;
    plan.factor = factor;
    plan.driveSide = side;
    JunctionRoundabout *r = NewRoundabout(plan);
    m_ = 1e6 * factor;
    for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = static_cast<JunctionArm *>(a->Header.Next)) {
      a->EntryCurbOffset = a->ExitCurbOffset = 2.0 * m_;
      a->EntryCurbTaperOffset = a->ExitCurbTaperOffset = 30.0 * m_;
      a->EntryCurbTaperLengthRatio = a->ExitCurbTaperLengthRatio = 10.0;
      a->EntryCurbTaperOuterRadius = a->ExitCurbTaperOuterRadius = 50.0 * m_;
      a->EntryCurbTaperInnerRadius = a->ExitCurbTaperInnerRadius = 50.0 * m_;
    }
    return r;
  }
  static JunctionArm *Arm(JunctionRoundabout *r, int32_t slot) { return r->ArmTable[slot].Arm; }
  static double LineLength(const sPLine &l) {
    double length = 0.0;
    for (const sPLineVertex *v = l.GetFirstVertex(); v && v->Next; v = v->Next)
      length += std::hypot(v->Next->Point.x - v->Point.x, v->Next->Point.y - v->Point.y);
    return length;
  }
  double m_ = 1.0;
};

TEST_F(OuterKerbTest, AKerbRunsAtTheCurbOffsetFarOutAndAtTheRoundaboutsNearIt) {
  for (double factor : {1.0, 1e-6, 0.3048}) {
    for (uint16_t drive : {kDriveRightHand, kDriveLeftHand}) {
      JunctionRoundabout *r = Plain(factor, drive);
      for (int32_t slot = 0; slot < 4; ++slot) {
        for (bool entry : {true, false}) {
          SCOPED_TRACE(testing::Message() << "factor " << factor << " drive " << drive << " slot " << slot << " entry " << entry);
          JunctionArm *a = Arm(r, slot);
          ASSERT_TRUE(BuildArmOuterCurb(r, a, entry));
          const JunctionArmCalculatedSide &side = entry ? a->CalculatedEntry : a->CalculatedExit;
          const sPLine &kerb = side.OuterCurbLine;
          ASSERT_TRUE(kerb.IsALine());
          const sPoint first = kerb.GetFirstVertex()->Point, last = kerb.GetLastVertex()->Point;
          EXPECT_NEAR(DistanceToLine(side.OuterDefinitionLine, first), 2.0 * m_, 1e-6 * m_);
          EXPECT_NEAR(DistanceToLine(side.OuterDefinitionLine, last), r->CurbOffset, 1e-6 * m_);
          // On the kerb side: further from the inner line than the edge line is.
          EXPECT_GT(DistanceToLine(side.InnerDefinitionLine, first), DistanceToLine(side.InnerDefinitionLine,
                                                                                    side.OuterDefinitionLine.GetFirstVertex()->Point));
          // The taper: 2 m at its start (30 m along), the roundabout's offset 20 m further on.
          const sPoint e0 = side.OuterDefinitionLine.GetFirstVertex()->Point, e1 = side.OuterDefinitionLine.GetLastVertex()->Point;
          const double L = std::hypot(e1.x - e0.x, e1.y - e0.y);
          auto along = [&](double d) { return sPoint{e0.x + (e1.x - e0.x) * d / L, e0.y + (e1.y - e0.y) * d / L, 0.0}; };
          EXPECT_NEAR(DistanceToLine(kerb, along(10.0 * m_)), 2.0 * m_, 1e-6 * m_);
          EXPECT_NEAR(DistanceToLine(kerb, along(70.0 * m_)), r->CurbOffset, 1e-6 * m_);
        }
      }
      EXPECT_EQ(CountWarnings(r, 225) + CountWarnings(r, 226) + CountWarnings(r, 235) + CountWarnings(r, 236), 0);
      DropRoundabout(r);
    }
  }
}

// A taper without length (no curb offset of the arm's own, or no ratio) is a step at its start: from a
// taper starting at the edge line's start the kerb runs at the roundabout's kerb offset all along, as an
// arm whose standard gives it no curb offset has it.
TEST_F(OuterKerbTest, ATaperWithoutLengthStepsToTheRoundaboutsOffsetWhereItStarts) {
  struct Case {
    double co, ratio;
  } cases[] = {{0.0, 0.0}, {0.0, 10.0}, {2.0, 0.0}};
  for (double factor : {1.0, 1e-6, 0.3048}) {
    for (uint16_t drive : {kDriveRightHand, kDriveLeftHand}) {
      for (const Case &c : cases) {
        JunctionRoundabout *r = Plain(factor, drive);
        for (int32_t slot = 0; slot < 4; ++slot) {
          for (bool entry : {true, false}) {
            SCOPED_TRACE(testing::Message() << "factor " << factor << " drive " << drive << " co " << c.co << " ratio "
                                            << c.ratio << " slot " << slot << " entry " << entry);
            JunctionArm *a = Arm(r, slot);
            (entry ? a->EntryCurbOffset : a->ExitCurbOffset) = c.co * m_;
            (entry ? a->EntryCurbTaperOffset : a->ExitCurbTaperOffset) = 0.0;
            (entry ? a->EntryCurbTaperLengthRatio : a->ExitCurbTaperLengthRatio) = c.ratio;
            ASSERT_TRUE(BuildArmOuterCurb(r, a, entry));
            const JunctionArmCalculatedSide &side = entry ? a->CalculatedEntry : a->CalculatedExit;
            const sPoint e0 = side.OuterDefinitionLine.GetFirstVertex()->Point;
            const sPoint e1 = side.OuterDefinitionLine.GetLastVertex()->Point;
            const double L = std::hypot(e1.x - e0.x, e1.y - e0.y);
            for (double d : {10.0, 40.0, 70.0}) {
              const sPoint p{e0.x + (e1.x - e0.x) * d * m_ / L, e0.y + (e1.y - e0.y) * d * m_ / L, 0.0};
              EXPECT_NEAR(DistanceToLine(side.OuterCurbLine, p), r->CurbOffset, 1e-6 * m_) << d << " m along";
            }
          }
        }
        DropRoundabout(r);
      }
    }
  }
}

TEST_F(OuterKerbTest, ATaperBeyondTheEdgeLineIsMovedBackOrShortened) {
  struct Case {
    double taperOffset, ratio;
    bool fitsWhenMoved;
  } cases[] = {{500.0, 10.0, true}, {500.0, 100.0, false}};
  for (const Case &c : cases) {
    JunctionRoundabout *r = Plain();
    JunctionArm *a = Arm(r, 1);
    a->EntryCurbTaperOffset = c.taperOffset * m_;
    a->EntryCurbTaperLengthRatio = c.ratio;
    const double Ln = LineLength(a->CalculatedEntry.OuterDefinitionLine), co = a->EntryCurbOffset;
    ASSERT_TRUE(BuildArmOuterCurb(r, a, true)) << c.ratio;
    if (c.fitsWhenMoved) {
      EXPECT_NEAR(a->EntryCurbTaperOffset, Ln - co * c.ratio, 1e-6);
      EXPECT_DOUBLE_EQ(a->EntryCurbTaperLengthRatio, c.ratio);
    } else {
      EXPECT_EQ(a->EntryCurbTaperOffset, 0.0);
      EXPECT_NEAR(a->EntryCurbTaperLengthRatio * co, Ln - 0.25 * m_, 1e-6);
    }
    EXPECT_TRUE(a->CalculatedEntry.OuterCurbLine.IsALine());
    DropRoundabout(r);
  }
}

TEST_F(OuterKerbTest, FilletsThatDoNotFitAreReportedAndLeftOut) {
  JunctionRoundabout *r = Plain();
  JunctionArm *a = Arm(r, 2);
  a->EntryCurbTaperOuterRadius = a->EntryCurbTaperInnerRadius = 5000.0 * m_;
  a->ExitCurbTaperOuterRadius = a->ExitCurbTaperInnerRadius = 5000.0 * m_;
  EXPECT_TRUE(BuildArmOuterCurb(r, a, true));
  EXPECT_TRUE(BuildArmOuterCurb(r, a, false));
  const struct {
    int16_t test;
    const char16_t *text;
  } expected[] = {{225, u"Entry Curb Outer Radius Is Not Solvable"},
                  {226, u"Entry Curb Inner Radius Is Not Solvable"},
                  {235, u"Exit Curb Taper Outer Radius Is Not Solvable"},
                  {236, u"Exit Curb Taper Inner Radius Is Not Solvable"}};
  for (const auto &e : expected) {
    EXPECT_EQ(CountWarnings(r, e.test), 1) << e.test;
    EXPECT_EQ(WarningText(e.test), e.text);
    if (const WarningSymbol *w = FindWarning(r, e.test)) {
      EXPECT_EQ(w->Location.x, w->Associate.x);
      EXPECT_EQ(w->Location.y, w->Associate.y);
      // At the offset corner: the kerb's offset from the edge line.
      const sPLine &edge = e.test < 230 ? a->CalculatedEntry.OuterDefinitionLine : a->CalculatedExit.OuterDefinitionLine;
      const double d = DistanceToLine(edge, w->Location);
      EXPECT_TRUE(std::fabs(d - 2.0 * m_) < 1e-6 * m_ || std::fabs(d - r->CurbOffset) < 1e-6 * m_) << d;
    }
  }
  // Built without the fillets: the plain taper.
  EXPECT_NEAR(DistanceToLine(a->CalculatedEntry.OuterDefinitionLine, a->CalculatedEntry.OuterCurbLine.GetFirstVertex()->Point),
              2.0 * m_, 1e-6 * m_);
  DropRoundabout(r);
}

TEST_F(OuterKerbTest, ASideWithoutItsEntryOrExitHasNoKerb) {
  JunctionRoundabout *r = Plain();
  JunctionArm *a = Arm(r, 0);
  ASSERT_TRUE(BuildArmOuterCurb(r, a, true));
  ASSERT_TRUE(BuildArmOuterCurb(r, a, false));
  a->Flags |= ARM_NoEntry;
  EXPECT_FALSE(BuildArmOuterCurb(r, a, true));
  EXPECT_FALSE(a->CalculatedEntry.OuterCurbLine.GetFirstVertex());
  a->Flags = (a->Flags & ~uint32_t(ARM_NoEntry)) | ARM_NoExit;
  EXPECT_FALSE(BuildArmOuterCurb(r, a, false));
  EXPECT_FALSE(a->CalculatedExit.OuterCurbLine.GetFirstVertex());
  DropRoundabout(r);
}

TEST_F(OuterKerbTest, KerbGripsClampTheirValues) {
  JunctionRoundabout *r = Plain();
  JunctionArm *a = Arm(r, 0);  // due east: the entry edge line runs west, 4 m off the alignment
  ASSERT_TRUE(BuildArmOuterCurb(r, a, true));
  const sPoint F = a->CalculatedEntry.OuterDefinitionLine.GetFirstVertex()->Point;
  const double out = F.y > 0.0 ? 1.0 : -1.0;  // away from the alignment
  DwgEntityGrip grip{};
  grip.GripIndex = 0;
  ASSERT_TRUE(GetOuterCurbOffsetGripPoint(r, a, true, &grip.Point));
  EXPECT_NEAR(grip.Point.y, F.y + out * 2.0 * m_, 1e-9 * m_);
  EXPECT_NEAR(grip.Point.x, F.x + 0.25 * m_, 1e-9 * m_);
  // 900 towards the blend point's side: nothing changes, back to the line start.
  grip.GripType = kGripOuterCurbOffset;
  sPoint position{F.x, F.y - out * 3.0 * m_, 0.0};
  EXPECT_EQ(ProcessOuterCurbGrip(r, &grip, &position), 1);
  EXPECT_EQ(a->EntryCurbOffset, 2.0 * m_);
  EXPECT_EQ(position.x, F.x);
  EXPECT_EQ(position.y, F.y);
  // 900 dragged 25 m out: 10 m, the grip at the 10 m point.
  position = sPoint{F.x + 3.0 * m_, F.y + out * 25.0 * m_, 0.0};
  EXPECT_EQ(ProcessOuterCurbGrip(r, &grip, &position), 1);
  EXPECT_EQ(a->EntryCurbOffset, 10.0 * m_);
  EXPECT_NEAR(position.x, F.x, 1e-9 * m_);
  EXPECT_NEAR(position.y, F.y + out * 10.0 * m_, 1e-9 * m_);
  position = sPoint{F.x, F.y + out * 4.0 * m_, 0.0};
  EXPECT_EQ(ProcessOuterCurbGrip(r, &grip, &position), 1);
  EXPECT_NEAR(a->EntryCurbOffset, 4.0 * m_, 1e-9 * m_);
  // 902 before the taper start (30 m along): 50 cm, the grip at the taper start.
  grip.GripType = kGripOuterCurbTaperLength;
  position = sPoint{F.x - 10.0 * m_, F.y, 0.0};
  EXPECT_EQ(ProcessOuterCurbGrip(r, &grip, &position), 1);
  EXPECT_NEAR(a->EntryCurbTaperLengthRatio * a->EntryCurbOffset, 0.5 * m_, 1e-9 * m_);
  EXPECT_NEAR(position.x, F.x - 30.0 * m_, 1e-9 * m_);
  // 901: the taper start follows the foot on the edge line; the grip stays co off it.
  grip.GripType = kGripOuterCurbTaperOffset;
  position = sPoint{F.x - 42.0 * m_, F.y + out * 7.0 * m_, 0.0};
  EXPECT_EQ(ProcessOuterCurbGrip(r, &grip, &position), 1);
  EXPECT_NEAR(a->EntryCurbTaperOffset, 42.0 * m_, 1e-9 * m_);
  EXPECT_NEAR(position.y, F.y + out * 4.0 * m_, 1e-9 * m_);
  // Other ids and missing arguments.
  grip.GripType = 903;
  EXPECT_EQ(ProcessOuterCurbGrip(r, &grip, &position), -1);
  grip.GripType = 899;
  EXPECT_EQ(ProcessOuterCurbGrip(r, &grip, &position), -1);
  grip.GripType = kGripOuterCurbOffset;
  EXPECT_EQ(ProcessOuterCurbGrip(r, &grip, nullptr), -1);
  EXPECT_EQ(ProcessOuterCurbGrip(r, nullptr, &position), -1);
  DropRoundabout(r);
}

// ---- Slip lanes --------------------------------------------------------------------------------------

// One placement per case: each recalculates the whole roundabout.
class SlipLanePlacementTest : public SlipLaneTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(SlipLanePlacementTest, BothHalvesMeetAtTheMiddleArc) {
  const Placement &p = GetParam();
  SCOPED_TRACE(p.name);
  Junction *j = Build(p);
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  JunctionArm *e = First(j), *x = e->GetNextExitArm(R(j));
  ASSERT_NE(x, nullptr);
  const JunctionArmCalculatedSide &in = e->CalculatedEntry, &out = x->CalculatedExit;
  ASSERT_TRUE(in.SlipLaneInnerDefinitionLine.IsALine());
  ASSERT_TRUE(out.SlipLaneInnerDefinitionLine.IsALine());
  const sPoint a = in.SlipLaneInnerDefinitionLine.GetLastVertex()->Point;
  const sPoint b = out.SlipLaneInnerDefinitionLine.GetLastVertex()->Point;
  EXPECT_NEAR(a.x, b.x, M(0.001));
  EXPECT_NEAR(a.y, b.y, M(0.001));
  EXPECT_EQ(CheckSlipLaneInnerLinesMeet(j, e, x), 1);
  // The single arc: both ends on the circle written back, AC its point nearest the apex.
  const double r = e->ArmSlipLane.Curve.MiddleRadius;
  const sPoint C = in.SLMiddleArcCentre;
  EXPECT_GT(r, M(1.0));
  EXPECT_NEAR(std::hypot(a.x - C.x, a.y - C.y), r, M(0.001));
  EXPECT_NEAR(std::hypot(in.SLPointAC.x - C.x, in.SLPointAC.y - C.y), r, M(0.001));
  const sPoint P = in.SLPointA, AC = in.SLPointAC;
  EXPECT_NEAR((P.x - C.x) * (AC.y - C.y) - (P.y - C.y) * (AC.x - C.x), 0.0, M(0.001) * r);
  EXPECT_NEAR(e->ArmSlipLane.Curve.MaxIslandWidth,
              std::hypot(AC.x - P.x, AC.y - P.y) - j->CurbOffset - e->ArmSlipLane.Curve.InnerCurbOffset, M(0.001));
  // Everything else of both halves, and the kerbs of all eight sides.
  for (const JunctionArmCalculatedSide *side : {&in, &out}) {
    EXPECT_TRUE(side->SlipLaneOuterDefinitionLine.IsALine());
    EXPECT_TRUE(side->SlipLaneIslandCurbLine.IsALine());
    EXPECT_TRUE(side->SlipLaneLane[0].LaneMarkingLine.IsALine());
    // The outer line lies the lane width beyond the inner line at the curve's start.
    EXPECT_NEAR(DistanceToLine(side->SlipLaneOuterDefinitionLine, side->SLPointTE), M(4.0), M(0.01));
  }
  for (auto *arm = First(j); arm; arm = Next(arm)) {
    EXPECT_TRUE(arm->CalculatedEntry.OuterCurbLine.IsALine()) << arm->ArmIndex;
    EXPECT_TRUE(arm->CalculatedExit.OuterCurbLine.IsALine()) << arm->ArmIndex;
  }
  // The slip lane's kerb lies its outer curb offset beyond the slip lane's outer line.
  const sPLine &kerb = e->CalculatedEntry.OuterCurbLine;
  EXPECT_NEAR(DistanceToLine(in.SlipLaneOuterDefinitionLine, kerb.GetLastVertex()->Point), M(0.5), M(0.01));
  EXPECT_EQ(CountWarnings(j, 265) + CountWarnings(j, 266) + CountWarnings(j, 267) + CountWarnings(j, 268), 0);
  DropJunction(&j);
}

INSTANTIATE_TEST_SUITE_P(Placements, SlipLanePlacementTest, ::testing::ValuesIn(kPlacements));

// The same roundabout in every unit, unturned at the origin: each slip-lane line has as many vertices, its
// arcs chorded by their own size and not by the drawing's unit. The flare's fillets once kept the vertex
// at a tangent point beside the arc's own end in some units and not in others, up to four vertices more.
TEST_F(SlipLaneTest, EveryLineHasAsManyVerticesInEveryUnit) {
  auto counts = [this](double factor) {
    Junction *j = Build({0.0, factor, {0.0, 0.0, 0.0}, false});
    std::vector<size_t> n;
    if (!j || RecalculateJunction(j, 0) != 1) return n;
    JunctionArm *e = First(j), *x = e->GetNextExitArm(R(j));
    if (!x) return n;
    for (const sPLine *line : {&e->CalculatedEntry.SlipLaneInnerDefinitionLine, &e->CalculatedEntry.SlipLaneOuterDefinitionLine,
                               &e->CalculatedEntry.SlipLaneIslandCurbLine, &e->CalculatedEntry.OuterCurbLine,
                               &x->CalculatedExit.SlipLaneInnerDefinitionLine, &x->CalculatedExit.SlipLaneOuterDefinitionLine,
                               &x->CalculatedExit.SlipLaneIslandCurbLine, &x->CalculatedExit.OuterCurbLine}) {
      size_t k = 0;
      for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) ++k;
      n.push_back(k);
    }
    DropJunction(&j);
    return n;
  };
  const std::vector<size_t> reference = counts(1.0);  // micrometres
  ASSERT_EQ(reference.size(), 8u);
  const struct {
    const char *name;
    double factor;
  } units[] = {{"metres", 1e-6}, {"millimetres", 1e-3}, {"feet", 1e-6 / 0.3048}, {"centimetres", 1e-4}};
  for (const auto &unit : units) {
    SCOPED_TRACE(unit.name);
    EXPECT_EQ(counts(unit.factor), reference);
  }
}

TEST_F(SlipLaneTest, LeftHandTrafficMirrorsEveryLine) {
  Junction *right = Build({0.0, 1e-6, {0.0, 0.0, 0.0}, false});
  Junction *left = Build({0.0, 1e-6, {0.0, 0.0, 0.0}, true});
  ASSERT_EQ(RecalculateJunction(right, 0), 1);
  ASSERT_EQ(RecalculateJunction(left, 0), 1);
  JunctionArm *re = First(right), *le = First(left);
  JunctionArm *rx = re->GetNextExitArm(R(right)), *lx = le->GetNextExitArm(R(left));
  ASSERT_TRUE(rx && lx);
  auto lines = [](JunctionArm *e, JunctionArm *x) {
    return std::vector<const sPLine *>{&e->CalculatedEntry.SlipLaneInnerDefinitionLine, &e->CalculatedEntry.SlipLaneOuterDefinitionLine,
                                       &e->CalculatedEntry.SlipLaneIslandCurbLine,      &e->CalculatedEntry.OuterCurbLine,
                                       &x->CalculatedExit.SlipLaneInnerDefinitionLine,  &x->CalculatedExit.SlipLaneOuterDefinitionLine,
                                       &x->CalculatedExit.SlipLaneIslandCurbLine,       &x->CalculatedExit.OuterCurbLine};
  };
  const std::vector<const sPLine *> a = lines(re, rx), b = lines(le, lx);
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_TRUE(a[i]->IsALine()) << i;
    ASSERT_TRUE(b[i]->IsALine()) << i;
    double worst = 0.0;
    for (const sPLineVertex *v = b[i]->GetFirstVertex(); v; v = v->Next)
      worst = std::max(worst, DistanceToLine(*a[i], sPoint{v->Point.x, -v->Point.y, 0.0}));
    for (const sPLineVertex *v = a[i]->GetFirstVertex(); v; v = v->Next)
      worst = std::max(worst, DistanceToLine(*b[i], sPoint{v->Point.x, -v->Point.y, 0.0}));
    EXPECT_LT(worst, 0.01) << "line " << i;
  }
  DropJunction(&right);
  DropJunction(&left);
}

TEST_F(SlipLaneTest, ArmsTooFarApartHaveNoSlipLane) {
  const double degree = GEN_PI / 180.0;
  struct Case {
    double angle;
    bool builds;
  } cases[] = {{160.01, false}, {165.0, false}, {159.0, true}, {120.0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.angle);
    Junction *j = Build(kPlacements[0], true, true, {0.0, c.angle * degree, (c.angle + 100.0) * degree});
    ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
    JunctionArm *e = First(j);
    ASSERT_EQ(e->GetNextExitArm(R(j)), Next(e));
    const JunctionArmCalculatedSide &in = e->CalculatedEntry;
    EXPECT_EQ(IsSlipLaneArmAngleValid(j, e, Next(e)), c.builds);
    EXPECT_EQ(in.SlipLaneInnerDefinitionLine.IsALine(), c.builds);
    EXPECT_EQ(Next(e)->CalculatedExit.SlipLaneInnerDefinitionLine.IsALine(), c.builds);
    EXPECT_EQ(CountWarnings(j, 265) > 0, !c.builds);
    EXPECT_EQ(CountWarnings(j, 266) > 0, !c.builds);
    if (!c.builds) {
      EXPECT_EQ(WarningText(265), u"Slip lane entry inner curve is not solvable.");
      EXPECT_EQ(WarningText(266), u"Slip lane exit inner curve is not solvable.");
      for (const sPoint *p : {&in.SLPointA, &in.SLPointAC, &in.SLPointTS, &in.SLPointTE, &in.SLPointMerge,
                              &in.SLJoinArcCentre, &in.SLMiddleArcCentre})
        EXPECT_TRUE(p->x == 0.0 && p->y == 0.0);
      EXPECT_FALSE(in.SlipLaneOuterDefinitionLine.GetFirstVertex());
      EXPECT_FALSE(in.SlipLaneIslandCurbLine.GetFirstVertex());
      EXPECT_FALSE(in.OuterCurbLine.GetFirstVertex());
    }
    DropJunction(&j);
  }
}

TEST_F(SlipLaneTest, TheIslandKerbNeedsAnIslandAndFitsItsNose) {
  Junction *j = Build(kPlacements[0]);
  ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
  JunctionArm *e = First(j);
  JunctionArmSlipLaneCurve &curve = e->ArmSlipLane.Curve;
  JunctionArmCalculatedSide &in = e->CalculatedEntry;
  // Two nose fillets: the nose point midway across the island's end.
  ASSERT_TRUE(in.SlipLaneIslandCurbLine.IsALine());
  // A 2 m island with 1 m radii: the two fillets meet at the nose point, a vertex of the line.
  EXPECT_LT(DistanceToLine(in.SlipLaneIslandCurbLine, in.SLIslandNosePoint), M(0.01));
  struct Case {
    uint8_t island;
    double maxWidth, width, radius;
    bool result, line, warns;
  } cases[] = {{0, M(5.0), M(2.0), M(1.0), true, false, false},  // no island: nothing, and that is success
               {1, 0.0, M(2.0), M(1.0), false, false, false},    // an island with no room
               {1, M(5.0), M(2.0), M(1.5), true, true, false},   // narrower than the nose: one arc
               {1, M(5.0), M(2.0), M(30.0), true, true, true}};  // no arc fits: warned, built without it
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.island) << " " << c.maxWidth << " " << c.radius);
    curve.hasSlipLaneIsland = c.island;
    curve.MaxIslandWidth = c.maxWidth;
    curve.EntryIslandWidth = c.width;
    curve.EntryIslandRadius = c.radius;
    in.SLIslandNosePoint = sPoint{};
    const int32_t before = CountWarnings(j, 273);
    EXPECT_EQ(BuildSlipLaneIslandCurbLine(j, e, true), c.result);
    EXPECT_EQ(in.SlipLaneIslandCurbLine.IsALine(), c.line);
    EXPECT_EQ(CountWarnings(j, 273) > before, c.warns);
    if (c.line && !c.warns) {
      EXPECT_FALSE(in.SLIslandNosePoint.x == 0.0 && in.SLIslandNosePoint.y == 0.0);
      // The nose point is the mid point of the line's one bulged segment (from its chord and bulge).
      double nearest = 1e300;
      for (const sPLineVertex *v = in.SlipLaneIslandCurbLine.GetFirstVertex(); v && v->Next; v = v->Next) {
        if (v->Bulge == 0.0) continue;
        const double dx = v->Next->Point.x - v->Point.x, dy = v->Next->Point.y - v->Point.y;
        const sPoint mid{(v->Point.x + v->Next->Point.x) / 2.0 + dy * v->Bulge / 2.0,
                         (v->Point.y + v->Next->Point.y) / 2.0 - dx * v->Bulge / 2.0, 0.0};
        nearest = std::min(nearest, std::hypot(mid.x - in.SLIslandNosePoint.x, mid.y - in.SLIslandNosePoint.y));
      }
      EXPECT_LT(nearest, M(0.001));
    }
  }
  EXPECT_EQ(WarningText(273), u"Slip lane entry island radius is too big");
  DropJunction(&j);
}

TEST_F(SlipLaneTest, LaneLinesFollowTheTypeAndNewLaneNumber) {
  Junction *j = Build(kPlacements[0]);
  ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
  JunctionArm *e = First(j);
  JunctionArmCalculatedSide &in = e->CalculatedEntry;
  struct Case {
    int32_t type, lane;
    bool line0, line1, result;
  } cases[] = {{0, 0, true, false, true},  {0, 1, true, false, true}, {0, 3, false, false, false},
               {1, 0, true, true, true},   {1, 1, true, true, true},  {1, 2, true, true, true},
               {1, 5, true, true, true},   {2, 0, false, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " lane " << c.lane);
    e->ArmSlipLane.General.SlipLaneType = c.type;
    e->ArmSlipLane.Entry.EntryNewLaneNumber = c.lane;
    EXPECT_EQ(BuildSlipLaneLaneLines(j, e, true), c.result);
    EXPECT_EQ(in.SlipLaneLane[0].LaneMarkingLine.IsALine(), c.line0);
    EXPECT_EQ(in.SlipLaneLane[1].LaneMarkingLine.IsALine(), c.line1);
    if (c.line0) {
      // Every line 0 ends at the merge point, on the slip lane's inner line.
      const sPoint end = in.SlipLaneLane[0].LaneMarkingLine.GetLastVertex()->Point;
      EXPECT_NEAR(end.x, in.SLPointMerge.x, M(0.001));
      EXPECT_NEAR(end.y, in.SLPointMerge.y, M(0.001));
    }
  }
  DropJunction(&j);
}

TEST_F(SlipLaneTest, GripsSitWhereTheTableSaysAndClampTheirValues) {
  Junction *j = Build(kPlacements[0]);
  ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
  JunctionArm *e = First(j);
  JunctionArmCalculatedSide &in = e->CalculatedEntry;
  JunctionArmSlipLane &sl = e->ArmSlipLane;
  const int32_t slot = e->JunctionArmOrderActualIndex(R(j));
  const sPoint AC = in.SLPointAC;
  const double ul = std::hypot(AC.x - j->Location.x, AC.y - j->Location.y);
  const sPoint u{(AC.x - j->Location.x) / ul, (AC.y - j->Location.y) / ul, 0.0};
  sPoint p{};
  // One lane: 960 at the full width, no 961; two lanes: 960 between them, 961 at the outer edge.
  ASSERT_TRUE(GetSlipLaneGripPoint(j, e, true, 960, &p));
  EXPECT_NEAR(p.x, AC.x + u.x * M(4.0), M(1e-6));
  EXPECT_NEAR(p.y, AC.y + u.y * M(4.0), M(1e-6));
  EXPECT_FALSE(GetSlipLaneGripPoint(j, e, true, 961, &p));
  sl.General.SlipLaneType = 1;
  ASSERT_TRUE(GetSlipLaneGripPoint(j, e, true, 960, &p));
  EXPECT_NEAR(p.x, AC.x + u.x * M(4.0), M(1e-6));
  ASSERT_TRUE(GetSlipLaneGripPoint(j, e, true, 961, &p));
  EXPECT_NEAR(p.x, AC.x + u.x * M(7.5), M(1e-6));
  EXPECT_NEAR(p.y, AC.y + u.y * M(7.5), M(1e-6));
  sl.General.SlipLaneType = 0;
  for (uint32_t id : {950u, 951u, 952u, 953u, 954u, 956u, 958u, 959u}) EXPECT_TRUE(GetSlipLaneGripPoint(j, e, true, id, &p)) << id;
  EXPECT_FALSE(GetSlipLaneGripPoint(j, e, true, 955, &p));
  EXPECT_FALSE(GetSlipLaneGripPoint(j, e, true, 957, &p));  // arc-only middle curve
  // Ids outside the range.
  sPoint drag = in.SLPointMerge;
  for (uint32_t id : {949u, 962u}) EXPECT_EQ(ProcessSlipLaneGripAtSlot(j, id, slot, &in.SLPointMerge, &drag), -1) << id;
  // 951 dragged out beyond the slip lane's start: gap 0, the grip at the start.
  sPoint S{};
  ASSERT_TRUE(GetSlipLaneStartPoint(j, e, true, &in.OuterDefinitionLine, &S, nullptr));
  drag = sPoint{2.0 * S.x - in.SLPointMerge.x, 2.0 * S.y - in.SLPointMerge.y, 0.0};
  EXPECT_EQ(ProcessSlipLaneGripAtSlot(j, 951, slot, &in.SLPointMerge, &drag), 1);
  EXPECT_EQ(sl.Entry.EntryGapLength, 0.0);
  EXPECT_EQ(drag.x, S.x);
  EXPECT_EQ(drag.y, S.y);
  // 950 dragged back beyond the merge point: ratio 0, the grip at the merge point.
  const sPoint Mg = in.SLPointMerge, TE = in.SLPointTE;
  drag = sPoint{Mg.x + (Mg.x - TE.x) * 0.1, Mg.y + (Mg.y - TE.y) * 0.1, 0.0};
  EXPECT_EQ(ProcessSlipLaneGripAtSlot(j, 950, slot, &in.SLPointTS, &drag), 1);
  EXPECT_EQ(sl.Entry.EntryInnerTaperLengthRatio, 0.0);
  EXPECT_EQ(drag.x, Mg.x);
  EXPECT_EQ(drag.y, Mg.y);
  // 950 forwards: length over the base K + ICO + island width (3 m).
  drag = sPoint{Mg.x + (TE.x - Mg.x) * 0.5, Mg.y + (TE.y - Mg.y) * 0.5, 0.0};
  EXPECT_EQ(ProcessSlipLaneGripAtSlot(j, 950, slot, &in.SLPointTS, &drag), 1);
  EXPECT_NEAR(sl.Entry.EntryInnerTaperLengthRatio, std::hypot(drag.x - Mg.x, drag.y - Mg.y) / M(3.0), 1e-9);
  // A zero base leaves the ratio.
  const double ratio = sl.Entry.EntryInnerTaperLengthRatio;
  sl.Curve.InnerCurbOffset = -j->CurbOffset;
  sl.Curve.hasSlipLaneIsland = 0;
  drag = TE;
  EXPECT_EQ(ProcessSlipLaneGripAtSlot(j, 950, slot, &in.SLPointTS, &drag), 1);
  EXPECT_EQ(sl.Entry.EntryInnerTaperLengthRatio, ratio);
  sl.Curve.InnerCurbOffset = M(0.5);
  sl.Curve.hasSlipLaneIsland = 1;
  // 958 dragged 30 m off: exactly 10 m, the grip 10 m from the kerb point (9.5 m from where it was).
  sPoint base{};
  ASSERT_TRUE(GetSlipLaneInsideCurbOffsetGripPoint(j, e, true, &base));
  const sPoint towardCentre{j->Location.x - base.x, j->Location.y - base.y, 0.0};
  const double tl = std::hypot(towardCentre.x, towardCentre.y);
  drag = sPoint{base.x - towardCentre.x / tl * M(30.0), base.y - towardCentre.y / tl * M(30.0), 0.0};
  EXPECT_EQ(ProcessSlipLaneGripAtSlot(j, 958, slot, &base, &drag), 1);
  EXPECT_EQ(sl.Curve.InnerCurbOffset, M(10.0));
  EXPECT_NEAR(std::hypot(drag.x - base.x, drag.y - base.y), M(9.5), M(1e-6));
  // 960 dragged inside the lane's inner edge: width 0, the grip at AC.
  base = sPoint{AC.x + u.x * M(4.0), AC.y + u.y * M(4.0), 0.0};
  drag = sPoint{AC.x - u.x * M(2.0), AC.y - u.y * M(2.0), 0.0};
  EXPECT_EQ(ProcessSlipLaneGripAtSlot(j, 960, slot, &base, &drag), 1);
  EXPECT_EQ(sl.General.InnerLaneWidth, 0.0);
  EXPECT_NEAR(drag.x, AC.x, M(1e-6));
  EXPECT_NEAR(drag.y, AC.y, M(1e-6));
  DropJunction(&j);
}

// The roundabout's grips carry the slip lane's and the outer kerbs' grips where their geometry puts them,
// and the roundabout's grip processor hands them to their handlers.
TEST_F(SlipLaneTest, TheRoundaboutsGripsCarryTheSlipLaneAndKerbGrips) {
  Junction *j = Build(kPlacements[0]);
  ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
  JunctionArm *e = First(j);
  const uint32_t slot = uint32_t(e->JunctionArmOrderActualIndex(R(j)));
  DwgEntityGripList list{};
  ASSERT_EQ(DefineJunctionGrips(j, &list), 1);
  std::map<uint32_t, std::vector<sPoint>> ofTheArm;
  for (auto *g = static_cast<DwgEntityGrip *>(list.Grips.Head); g; g = static_cast<DwgEntityGrip *>(g->Header.Next))
    if (g->GripIndex == slot) ofTheArm[g->GripType].push_back(g->Point);
  sPoint p{};
  for (uint32_t id = 950; id <= 961; ++id) {
    const bool placed = GetSlipLaneGripPoint(j, e, true, id, &p);
    ASSERT_EQ(ofTheArm.count(id), placed ? 1u : 0u) << id;
    if (placed) EXPECT_TRUE(ofTheArm[id].front().x == p.x && ofTheArm[id].front().y == p.y) << id;
  }
  EXPECT_EQ(ofTheArm.count(958), 1u);
  ASSERT_TRUE(GetOuterCurbOffsetGripPoint(j, e, false, &p));
  ASSERT_EQ(ofTheArm.count(900), 1u);
  // The inside kerb offset grip dragged 30 m off through the roundabout's processor: 10 m, as its own
  // handler gives.
  DwgEntityGrip *grip = nullptr;
  for (auto *g = static_cast<DwgEntityGrip *>(list.Grips.Head); g; g = static_cast<DwgEntityGrip *>(g->Header.Next))
    if (g->GripIndex == slot && g->GripType == 958) grip = g;
  ASSERT_NE(grip, nullptr);
  const sPoint towardCentre{j->Location.x - grip->Point.x, j->Location.y - grip->Point.y, 0.0};
  const double tl = std::hypot(towardCentre.x, towardCentre.y);
  const sPoint drag{grip->Point.x - towardCentre.x / tl * M(30.0), grip->Point.y - towardCentre.y / tl * M(30.0), 0.0};
  EXPECT_EQ(ProcessJunctionGrip(j, grip, &drag), 1);
  EXPECT_EQ(e->ArmSlipLane.Curve.InnerCurbOffset, M(10.0));
  ReleaseDwgEntityGripList(&list);
  DropJunction(&j);
}

TEST_F(SlipLaneTest, ACompoundMiddleCurveEndsAtTheApexOffset) {
  for (const Placement &p : {kPlacements[0], kPlacements[2]}) {
    SCOPED_TRACE(testing::Message() << "rotation " << p.rotation << " mirror " << p.mirror);
    Junction *j = Build(p, true, false);
    ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
    JunctionArm *e = First(j), *x = e->GetNextExitArm(R(j));
    for (const JunctionArmCalculatedSide *side : {&e->CalculatedEntry, &x->CalculatedExit}) {
      ASSERT_TRUE(side->SlipLaneInnerDefinitionLine.IsALine());
      const sPoint end = side->SlipLaneInnerDefinitionLine.GetLastVertex()->Point, Q = side->SLPointAC;
      EXPECT_NEAR(end.x, Q.x, M(0.001));
      EXPECT_NEAR(end.y, Q.y, M(0.001));
      // The join arc's centre lies the join radius from the curve's start, the middle arc's the middle
      // radius from Q; Q lies on the bisector beyond the apex by ICO + K + max island width.
      const sPoint E = side->SLJoinArcCentre, Mc = side->SLMiddleArcCentre, T1 = side->SLPointTE, P = side->SLPointA;
      EXPECT_NEAR(std::hypot(E.x - T1.x, E.y - T1.y), M(30.0), M(0.001));
      EXPECT_NEAR(std::hypot(Mc.x - Q.x, Mc.y - Q.y), M(40.0), M(0.001));
      EXPECT_NEAR(std::hypot(Q.x - P.x, Q.y - P.y), M(6.0), M(0.001));
      EXPECT_NEAR(std::hypot(Q.x - j->Location.x, Q.y - j->Location.y),
                  std::hypot(P.x - j->Location.x, P.y - j->Location.y) + M(6.0), M(0.001));
    }
    EXPECT_EQ(e->ArmSlipLane.Curve.MiddleRadius, M(40.0));  // not written back
    DropJunction(&j);
  }
}

TEST_F(SlipLaneTest, AFlaringSideWithEqualOffsetsFollowsTheSlipLane) {
  Junction *j = Build(kPlacements[0]);
  JunctionArm *e = First(j);
  e->ArmSlipLane.Entry.EntryAdjustCurbOffsetWithFlare = 1;
  e->EntryCurbOffset = M(0.5);
  ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
  const JunctionArmCalculatedSide &in = e->CalculatedEntry;
  EXPECT_FALSE(BuildArmOuterCurb(j, e, true));
  ASSERT_TRUE(in.OuterCurbLine.IsALine());
  int32_t off = 0, all = 0;
  for (const sPLineVertex *v = in.OuterCurbLine.GetFirstVertex(); v; v = v->Next, ++all)
    off += std::fabs(DistanceToLine(in.SlipLaneOuterDefinitionLine, v->Point) - M(0.5)) > M(0.01) ? 1 : 0;
  EXPECT_EQ(off, 0) << all;
  // A flaring side has no taper grips.
  DwgEntityGrip grip{};
  grip.GripIndex = uint32_t(e->JunctionArmOrderActualIndex(R(j)));
  grip.Point = in.SLPointTS;
  sPoint position = in.SLPointTE;
  for (uint32_t id : {kGripOuterCurbTaperOffset, kGripOuterCurbTaperLength}) {
    grip.GripType = id;
    EXPECT_EQ(ProcessOuterCurbGrip(j, &grip, &position), -1) << id;
  }
  sPoint p{};
  EXPECT_FALSE(GetOuterCurbTaperOffsetGripPoint(j, e, true, &p));
  EXPECT_FALSE(GetOuterCurbTaperLengthGripPoint(j, e, true, &p));
  // Wider and narrower main-road kerbs are joined to the slip lane's kerb.
  for (double co : {0.0, 3.0}) {
    e->EntryCurbOffset = M(co);
    BuildArmOuterCurb(j, e, true);
    EXPECT_TRUE(in.OuterCurbLine.IsALine()) << co;
  }
  DropJunction(&j);
}

TEST_F(SlipLaneTest, AZeroTaperRatioStillTapersAndTwoLanesWidenTheSlipLane) {
  {
    Junction *j = Build(kPlacements[2]);
    JunctionArm *e = First(j);
    e->ArmSlipLane.Entry.EntryInnerTaperLengthRatio = 0.0;
    ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
    // The inner line alone (the 3 mm step leaves no room for the lane edge's own start: warning 267).
    ASSERT_TRUE(BuildSlipLaneInnerDefinitionLine(j, e, true));
    const JunctionArmCalculatedSide &in = e->CalculatedEntry;
    ASSERT_TRUE(in.SlipLaneInnerDefinitionLine.IsALine());
    // The taper still runs 0.001 x w (w = ICO + K + island width = 3 m) along the edge line.
    const double w = M(3.0);
    EXPECT_NEAR(DistanceToLine(in.OuterDefinitionLine, in.SLPointTS), w, M(0.001));
    const double d = std::hypot(in.SLPointTS.x - in.SLPointMerge.x, in.SLPointTS.y - in.SLPointMerge.y);
    EXPECT_NEAR(std::sqrt(std::max(0.0, d * d - w * w)), 0.001 * w, M(0.001));
    DropJunction(&j);
  }
  {
    Junction *j = Build(kPlacements[2]);
    JunctionArm *e = First(j);
    e->ArmSlipLane.General.SlipLaneType = 1;
    ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
    const JunctionArmCalculatedSide &in = e->CalculatedEntry;
    ASSERT_TRUE(in.SlipLaneOuterDefinitionLine.IsALine());
    // Two lanes: the outer line lies inner + outer lane width beyond the inner line.
    EXPECT_NEAR(DistanceToLine(in.SlipLaneOuterDefinitionLine, in.SLPointTE), M(7.5), M(0.01));
    DropJunction(&j);
  }
}

TEST_F(SlipLaneTest, AnArcCuttingIntoTheRoundaboutIsWarnedAtTheApex) {
  Junction *j = Build(kPlacements[3]);
  JunctionArm *e = First(j);
  // Curve starts 37.5 m from the centre: the single arc between them passes inside the apex.
  e->ArmSlipLane.Entry.EntryDistanceFromRoundel = e->ArmSlipLane.Exit.ExitDistanceFromRoundel = M(40.0);
  ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
  const JunctionArmCalculatedSide &in = e->CalculatedEntry;
  ASSERT_TRUE(in.SlipLaneInnerDefinitionLine.IsALine());
  for (int16_t test : {int16_t(275), int16_t(276)}) {
    const WarningSymbol *w = FindWarning(j, test);
    ASSERT_NE(w, nullptr) << test;
    EXPECT_NEAR(w->Location.x, in.SLPointA.x, M(0.001));
    EXPECT_NEAR(w->Location.y, in.SLPointA.y, M(0.001));
    EXPECT_EQ(w->Associate.x, w->Location.x);
  }
  EXPECT_EQ(WarningText(275), u"Slip lane entry inner curve crosses road edge of travel way.");
  EXPECT_EQ(WarningText(276), u"Slip lane exit inner curve crosses road edge of travel way.");
  // Never a negative island width: the arc's point nearest the apex lies nearer the centre.
  EXPECT_GE(e->ArmSlipLane.Curve.MaxIslandWidth, 0.0);
  DropJunction(&j);
}

TEST_F(SlipLaneTest, FlareGripsMoveTheSlipLanesStartAndFlare) {
  Junction *j = Build(kPlacements[0]);
  ASSERT_EQ(RecalculateJunction(j, JCALC_SkipExceptionList), 1);
  JunctionArm *e = First(j);
  JunctionArmCalculatedSide &in = e->CalculatedEntry;
  JunctionArmSlipLane &sl = e->ArmSlipLane;
  const int32_t slot = e->JunctionArmOrderActualIndex(R(j));
  double alignment = 0.0;
  for (const sPLineVertex *v = e->AdjustedAlignment.GetFirstVertex(); v && v->Next; v = v->Next)
    alignment += std::hypot(v->Next->Point.x - v->Point.x, v->Next->Point.y - v->Point.y);
  // 952: the foot on the alignment 20 m from its start sets the distance from the roundel.
  const sPoint a0 = e->AdjustedAlignment.GetFirstVertex()->Point, a1 = e->AdjustedAlignment.GetFirstVertex()->Next->Point;
  const double al = std::hypot(a1.x - a0.x, a1.y - a0.y);
  const sPoint t{(a1.x - a0.x) / al, (a1.y - a0.y) / al, 0.0};
  sPoint base{}, drag{a0.x + t.x * M(20.0) - t.y * M(6.0), a0.y + t.y * M(20.0) + t.x * M(6.0), 0.0};
  ASSERT_TRUE(GetSlipLaneGripPoint(j, e, true, 952, &base));
  const sPoint kept = drag;
  EXPECT_EQ(ProcessSlipLaneGripAtSlot(j, 952, slot, &base, &drag), 1);
  EXPECT_NEAR(sl.Entry.EntryDistanceFromRoundel, alignment - M(20.0), M(0.001));
  EXPECT_EQ(drag.x, kept.x);
  // 953: the flare 6 m from the slip lane's start, as a ratio of K + W + ICO + island width (7 m).
  // The slip lane's start walked s0 along the outer definition line from its first vertex.
  double s0 = alignment - sl.Entry.EntryDistanceFromRoundel, walked = 0.0;
  sPoint S{};
  for (const sPLineVertex *v = in.OuterDefinitionLine.GetFirstVertex(); v && v->Next; v = v->Next) {
    const double l = std::hypot(v->Next->Point.x - v->Point.x, v->Next->Point.y - v->Point.y);
    if (walked + l >= s0) {
      const double f = (s0 - walked) / l;
      S = sPoint{v->Point.x + (v->Next->Point.x - v->Point.x) * f, v->Point.y + (v->Next->Point.y - v->Point.y) * f, 0.0};
      break;
    }
    walked += l;
  }
  const sPoint d0 = in.OuterDefinitionLine.GetFirstVertex()->Point;
  const double sm = std::hypot(S.x - d0.x, S.y - d0.y);  // onwards along the (straight) line
  drag = sPoint{S.x + (S.x - d0.x) / sm * M(6.0), S.y + (S.y - d0.y) / sm * M(6.0), 0.0};
  ASSERT_TRUE(GetSlipLaneGripPoint(j, e, true, 953, &base));
  EXPECT_EQ(ProcessSlipLaneGripAtSlot(j, 953, slot, &base, &drag), 1);
  EXPECT_NEAR(sl.Entry.EntryOuterFlareLengthRatio, 6.0 / 7.0, 1e-6);
  DropJunction(&j);
}

// ---- Slip-lane levels through the whole recalculation -----------------------------------------------------

namespace {

// The level of a line at the foot of p on its nearest straight piece (the level linear along the piece),
// and the plan distance to that foot.
double LevelAtFoot(const sPLine &line, const sPoint &p, double *distance) {
  double best = 1e300, z = 0.0;
  for (const sPLineVertex *v = line.GetFirstVertex(); v && v->Next; v = v->Next) {
    const sPoint &a = v->Point, &b = v->Next->Point;
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double d = std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
    if (d < best) best = d, z = a.z + t * (b.z - a.z);
  }
  *distance = best;
  return z;
}

const sPLineVertex *NearestVertexTo(const sPLine &line, const sPoint &p) {
  const sPLineVertex *best = nullptr;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next)
    if (!best || std::hypot(v->Point.x - p.x, v->Point.y - p.y) < std::hypot(best->Point.x - p.x, best->Point.y - p.y))
      best = v;
  return best;
}

}  // namespace

// A slip lane with levels through the whole recalculation (road-surface lines and their levels): its
// offside line takes the roundel's level where the ray from the centre through its middle meets the
// inscribed circle, raised by the middle adjustment; the nearside line and the outer kerb fall from it by
// the middle curve's crossfall there; no slip-lane level warning is raised. Levels are database units,
// like the lengths; the roundel is planar, 2 % falling towards a bearing, so its level is known here.
TEST_F(SlipLaneTest, SlipLaneLevelsRunThroughTheWholeRoadSurfaceBuild) {
  // Turned far from the origin, and mirrored for left-hand traffic at another drawing factor: the whole
  // build is slow under the sanitizers.
  for (const Placement &p : {kPlacements[1], kPlacements[2]}) {
    SCOPED_TRACE(p.name);
    Junction *j = Build(p);
    ASSERT_NE(j, nullptr);
    JunctionRoundabout *r = R(j);
    JunctionSurfaceConstruction &surface = r->SurfaceConstruction;
    const double fall = p.rotation + 0.5;
    surface.Flags = SURFACE_ElevationsUsed | SURFACE_CentreFixed | SURFACE_OverallCrossfall | SURFACE_DirectionFixed;
    surface.ElevationAtCenter = M(100.0);
    surface.Crossfall = 0.02;
    surface.CrossfallDirection = fall;
    surface.ApronCrossfall = surface.ApronToCrownCrossfall = surface.InterCrownCrossfall = surface.CrownToICDCrossfall = 0.0;
    int32_t k = 0;
    for (JunctionArm *arm = First(j); arm; arm = Next(arm), ++k) {
      arm->Elevations.ElevationAtStart = M(103.0 + k);
      arm->Elevations.CrownToEntrySideCrossfall = arm->Elevations.CrownToExitSideCrossfall = 0.0;
    }
    JunctionArm *a = First(j);
    JunctionArmSlipLaneElevations &e = a->ArmSlipLane.Elevations;
    e = JunctionArmSlipLaneElevations{};
    e.MiddleElevationAdjustment = M(0.25);
    e.EntryTranstionDistance = e.ExitTranstionDistance = M(5.0);
    e.EntryCurveTranstionDistance = e.ExitCurveTranstionDistance = M(5.0);
    e.EntryRegionCrossfall = e.ExitRegionCrossfall = 0.02;
    e.EntryCurveCrossfall = e.ExitCurveCrossfall = 0.03;
    e.MiddleCurveCrossfall = 0.04;
    ASSERT_EQ(RecalculateJunction(j, 0), 1);

    for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
      EXPECT_TRUE(w->TestID < 278 || w->TestID > 284) << "warning " << w->TestID;
    const JunctionArmSurfaceConstruction *rec = a->ArmSurfaceConstruction(r);
    ASSERT_NE(rec, nullptr);
    const sPLine &offside = rec->ArmConstructionSlipLaneInnerLine;
    ASSERT_GT(offside.Vertexes(), 4);

    // The offside line's middle.
    const sPLineVertex *jEnd = a->CalculatedEntry.SlipLaneInnerDefinitionLine.GetLastVertex();
    ASSERT_NE(jEnd, nullptr);
    const sPoint &join = jEnd->Point, &c = j->Location;
    const double rj = std::hypot(join.x - c.x, join.y - c.y), R0 = r->InscribedCircleRadius();
    const double bearing = std::atan2(join.y - c.y, join.x - c.x);
    const double roundel = M(100.0) - 0.02 * R0 * std::cos(bearing - fall);
    const sPLineVertex *middle = NearestVertexTo(offside, join);
    ASSERT_LT(std::hypot(middle->Point.x - join.x, middle->Point.y - join.y), M(0.01));
    EXPECT_GT(rj, R0);
    EXPECT_NEAR(middle->Point.z, roundel + e.MiddleElevationAdjustment, M(1e-6));

    // The nearside line and the outer kerb across from the middle.
    const struct {
      const sPLine *line, *source;
    } sides[] = {{&rec->ArmConstructionSlipLaneOuterLine, &a->CalculatedEntry.SlipLaneOuterDefinitionLine},
                 {&rec->ArmConstructionElevatedOuterKerb, &a->CalculatedEntry.OuterCurbLine}};
    for (const auto &side : sides) {
      ASSERT_GT(side.line->Vertexes(), 4);
      const sPLineVertex *end = side.source->GetLastVertex();
      ASSERT_NE(end, nullptr);
      const sPLineVertex *across = NearestVertexTo(*side.line, end->Point);
      ASSERT_LT(std::hypot(across->Point.x - end->Point.x, across->Point.y - end->Point.y), M(0.01));
      double distance = 0.0;
      const double zFoot = LevelAtFoot(offside, across->Point, &distance);
      EXPECT_GT(distance, M(1.0));
      EXPECT_NEAR(across->Point.z, zFoot - distance * e.MiddleCurveCrossfall, M(1e-6));
    }
    DropJunction(&j);
  }
}
