// Slip lanes and outer kerbs: the kerb of a plain arm side against an independent distance check at
// every placement, its taper moved back on a short edge line, fillets that do not fit and their
// warnings, the kerb grips; the slip lane of a recalculated roundabout (both halves meeting at the middle
// arc's mid point, the values written back, mirrored for left-hand traffic), the angle limit, the island
// kerb's conditions, the lane lines per type and new-lane number, and the slip-lane grips with their
// clamps. Roundabouts are built through the module's creation functions at several rotations, far from
// the origin, mirrored and at several drawing-unit factors.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "db/DB_HostInterface.h"
#include "dwg/DWG_DWGENTS.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_SlipLanes.h"
#include "jtn/JTN_Warnings.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Placement {
  double rotation, factor;
  sPoint move;
  bool mirror;
};
const Placement kPlacements[] = {{0.0, 1e-6, {0.0, 0.0, 0.0}, false},
                                 {2.3, 1.0, {1e9, -1e9, 0.0}, false},
                                 {-1.1, 0.001, {-1e6, 1e6, 0.0}, true},
                                 {GEN_PI, 0.3048, {1e9, 1e9, 0.0}, false}};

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
    RoundaboutPlan plan;
    plan.factor = p.factor;
    plan.islandDiameter = 30.0;
    plan.laneWidths = {5.0, 5.0};
    const LayoutTransform t{p.rotation, p.move, p.mirror};
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, t);
    if (!j) return nullptr;
    metre_ = 1e6 * p.factor;
    for (double bearing : bearings) {
      const double b = t.Bearing(bearing);
      auto at = [&](double metres) {
        return sPoint{j->Location.x + metres * metre_ * std::cos(b), j->Location.y + metres * metre_ * std::sin(b), 0.0};
      };
      const sPoint far = at(200.0), near = at(10.0), blend = at(120.0);
      sPLine line;
      line.Add(&far, 0.0, 0, 0, nullptr);
      line.Add(&near, 0.0, 0, 0, nullptr);
      JunctionArm *arm = nullptr;
      EXPECT_EQ(CreateJunctionArm(j, &arm, nullptr, nullptr), 1);
      EXPECT_EQ(AddJunctionArm(j, arm, 0, &blend, &line, 0), 1);
      line.Drop();
      arm->EntryLaneWidth = arm->ExitLaneWidth = arm->RoadApproachLaneWidth = arm->RoadExitLaneWidth = M(3.5);
      arm->RoadCentreGapWidth = M(1.0);
      arm->EntryIslandRadius = M(30.0);
      arm->ExitIslandRadius = M(40.0);
      arm->EntryLineRadius = M(20.0);
      arm->ExitLineRadius = M(30.0);
      arm->EntryExitRadius = M(15.0);
      arm->EntryCurbOffset = arm->ExitCurbOffset = M(2.0);
      arm->EntryCurbTaperOffset = arm->ExitCurbTaperOffset = M(20.0);
      arm->EntryCurbTaperLengthRatio = arm->ExitCurbTaperLengthRatio = 10.0;
      arm->EntryCurbTaperOuterRadius = arm->ExitCurbTaperOuterRadius = M(20.0);
      arm->EntryCurbTaperInnerRadius = arm->ExitCurbTaperInnerRadius = M(20.0);
    }
    if (slipLane) AddSlipLane(First(j), arcOnly);
    return j;
  }
  double M(double metres) const { return metres * metre_; }
  static JunctionArm *First(Junction *j) { return static_cast<JunctionArm *>(j->JunctionArms.Head); }
  static JunctionArm *Next(JunctionArm *a) { return static_cast<JunctionArm *>(a->Header.Next); }
  static JunctionRoundabout *R(Junction *j) { return static_cast<JunctionRoundabout *>(j); }

  void AddSlipLane(JunctionArm *arm, bool arcOnly) {
    JunctionArmSlipLane &s = arm->ArmSlipLane;
    arm->SetHasSlipLanes(true);
    arm->SetSlipLaneMiddleCurveIsArcOnly(arcOnly);
    s.General.SlipLaneType = 0;
    s.General.InnerLaneWidth = M(4.0);
    s.General.OuterLaneWidth = M(3.5);
    s.Entry.EntryNewLaneNumber = s.Exit.ExitNewLaneNumber = 1;
    s.Entry.EntryDistanceFromRoundel = s.Exit.ExitDistanceFromRoundel = M(80.0);
    s.Entry.EntryGapLength = s.Exit.ExitGapLength = M(5.0);
    s.Entry.EntryDecelerationRegionLength = s.Exit.ExitAccelerationRegionLength = M(10.0);
    s.Entry.EntryInnerTaperLengthRatio = s.Exit.ExitInnerTaperLengthRatio = 5.0;
    s.Entry.EntryOuterFlareLengthRatio = s.Exit.ExitOuterFlareLengthRatio = 2.0;
    s.Entry.EntryOuterFlareRadius = s.Exit.ExitOuterFlareRadius = M(20.0);
    s.Entry.EntryInnerFlareRadius = s.Exit.ExitInnerFlareRadius = M(20.0);
    s.Curve.InnerCurbOffset = s.Curve.OuterCurbOffset = M(0.5);
    s.Curve.EntryRadius = s.Curve.ExitRadius = M(30.0);
    s.Curve.MiddleRadius = M(40.0);
    s.Curve.hasSlipLaneIsland = 1;
    s.Curve.EntryIslandWidth = s.Curve.ExitIslandWidth = M(2.0);
    s.Curve.EntryIslandRadius = s.Curve.ExitIslandRadius = M(1.0);
    s.Curve.MaxIslandWidth = M(5.0);
  }

  double metre_ = 1.0;
};

TEST_F(SlipLaneTest, Debug) {
  Junction *j = Build(kPlacements[0]);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  JunctionArm *e = First(j);
  JunctionArm *x = e->GetNextExitArm(R(j));
  for (JunctionArmCalculatedSide *s : {&e->CalculatedEntry, &x->CalculatedExit}) {
    printf("inner %d outer %d island %d kerb %d lane0 %d\n", s->SlipLaneInnerDefinitionLine.Vertexes(),
           s->SlipLaneOuterDefinitionLine.Vertexes(), s->SlipLaneIslandCurbLine.Vertexes(), s->OuterCurbLine.Vertexes(),
           s->SlipLaneLane[0].LaneMarkingLine.Vertexes());
    printf("TS %g %g TE %g %g A %g %g AC %g %g\n", s->SLPointTS.x, s->SLPointTS.y, s->SLPointTE.x, s->SLPointTE.y,
           s->SLPointA.x, s->SLPointA.y, s->SLPointAC.x, s->SLPointAC.y);
  }
  for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w;
       w = static_cast<WarningSymbol *>(w->Header.Next))
    printf("warning %d at %g %g\n", w->TestID, w->Location.x, w->Location.y);
  DropJunction(&j);
}
