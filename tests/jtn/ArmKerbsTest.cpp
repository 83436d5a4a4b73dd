// Roundabout entry and exit kerbs, the kerbs carried round the circle, crossovers, lane dividers, yield
// lines and the spline join. The geometry is checked against circle identities and radial references
// written here, for random arms at every orientation, far from the origin, at three drawing-unit factors
// and mirrored with left-hand traffic (the left-hand result must be the mirrored right-hand one).
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_pline.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_ArmKerbs.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_SplineJoin.h"

#include <random>
#include <vector>

namespace {

// Arm radii of the fixture, metres.
struct ArmRadii {
  double entryIsland = 30.0, exitIsland = 40.0, entryLine = 20.0, exitLine = 30.0, entryExit = 15.0;
};

struct Placement {
  double factor;
  double rotation;
  sPoint move;
};
const Placement kPlacements[] = {
    {1.0, 0.0, {0.0, 0.0, 0.0}},
    {1.0, 2.3, {1e9, -1e9, 0.0}},
    {0.001, -1.1, {-1e9, 1e9, 0.0}},
    {0.3048, GEN_PI, {1e9, 1e9, 0.0}},
    {1.0, -GEN_HALF_PI, {-1e9, 0.0, 0.0}},
};

double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

int32_t CountWarnings(Junction *j, int16_t test) {
  int32_t n = 0;
  for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
    if (w->TestID == test) ++n;
  return n;
}

}  // namespace

class ArmKerbsTest : public JunctionTest {
 protected:

  // The plan placed as asked (mirror: driving side 2 and the layout mirrored), arms prepared, intersected
  // and sorted; the kerb stage not yet run.
  // The caller's plan takes the placement's factor, so that its Units match the layout.
  JunctionRoundabout *Place(RoundaboutPlan &caller, const Placement &p, bool mirror, const ArmRadii &radii = ArmRadii(),
                            int32_t lanes = 1) {
    caller.factor = p.factor;
    RoundaboutPlan plan = caller;
    const LayoutTransform t{p.rotation, p.move, mirror};
    plan.centre = t.Apply(sPoint{0.0, 0.0, 0.0});
    for (double &b : plan.bearings) b = t.Bearing(b);
    plan.driveSide = mirror ? kDriveLeftHand : kDriveRightHand;
    JunctionRoundabout *r = NewRoundabout(plan);
    PrepareRoundaboutCalculation(r);
    for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) {
      a->Flags |= ARM_BlendPointPlaced;
      a->EntryIslandRadius = Units(plan, radii.entryIsland);
      a->ExitIslandRadius = Units(plan, radii.exitIsland);
      a->EntryLineRadius = Units(plan, radii.entryLine);
      a->ExitLineRadius = Units(plan, radii.exitLine);
      a->EntryExitRadius = Units(plan, radii.entryExit);
      a->EntryLanes = a->ExitLanes = lanes;
      PrepareArmForCalculation(r, a);
    }
    const uint32_t n = uint32_t(plan.bearings.size());
    IntersectJunctionArms(r, n);
    SortJunctionArms(r, n);
    return r;
  }
  static uint32_t Count(JunctionRoundabout *r) {
    uint32_t n = 0;
    while (n < uint32_t(kJunctionArmSlots) && r->ArmTable[n].Arm) ++n;
    return n;
  }
  static JunctionArm *ByIndex(JunctionRoundabout *r, int32_t index) {
    for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a))
      if (a->ArmIndex == index) return a;
    return nullptr;
  }
  void TearDown() override {
    JunctionTest::TearDown();
  }
};

// ---- The island construction and the definition lines ---------------------------------------------------

TEST_F(ArmKerbsTest, EverySideMeetsItsCirclesAtEveryOrientationAndScale) {
  std::mt19937 random(99);
  std::uniform_real_distribution<double> jitter(-0.15, 0.15), turn(0.0, GEN_TWO_PI);
  for (int32_t arms = 3; arms <= 8; ++arms) {
    RoundaboutPlan plan;
    plan.islandDiameter = 30.0;
    plan.laneWidths = {5.0, 4.5};
    const double start = turn(random);
    for (int32_t i = 0; i < arms; ++i) plan.bearings.push_back(start + GEN_TWO_PI * i / arms + jitter(random) / arms);
    for (const Placement &p : kPlacements) {
      for (const bool mirror : {false, true}) {
        JunctionRoundabout *r = Place(plan, p, mirror);
        const uint32_t n = Count(r);
        ASSERT_EQ(n, uint32_t(arms));
        ASSERT_EQ(CalculateArmEntriesAndExits(r, n), 1);
        const sPoint C = r->Location;
        // References from the plan: R and the lane-edge radius of one entry lane joining the outer lane.
        const double R = Units(plan, 15.0 + 2.0 + 0.5 + 5.0 + 4.5), rEdge = Units(plan, 15.0 + 2.0 + 0.5 + 5.0);
        const double step = Units(plan, 0.3), tol = 1e-9 * R;
        ASSERT_NEAR(r->InscribedCircleRadius(), R, tol);
        for (uint32_t i = 0; i < n; ++i) {
          JunctionArm *arm = r->ArmTable[i].Arm;
          ASSERT_FALSE(arm->Flags & ARM_CalculationFailed) << arm->FailureTextID;
          EXPECT_EQ(arm->CalculationFlags & 0x3Cu, 0x3Cu);
          // The inbound direction of the radial arm and the side each traffic keeps to.
          const double inbound = arm->RotationAngle + GEN_PI;
          const double drive = mirror ? -1.0 : 1.0;
          for (const bool exit : {false, true}) {
            const JunctionArmIntersect &x = exit ? arm->ExitIntersect : arm->EntryIntersect;
            const JunctionArmCalculatedSide &lines = exit ? arm->CalculatedExit : arm->CalculatedEntry;
            const double w = exit ? arm->ExitIslandRadius : arm->EntryIslandRadius;
            const double rho = exit ? arm->ExitLineRadius : arm->EntryLineRadius;
            const double s = exit ? -drive : drive;
            SCOPED_TRACE(testing::Message() << arms << " arms, factor " << p.factor << " rotation " << p.rotation
                                            << (mirror ? " mirrored" : "") << " arm " << i << (exit ? " exit" : " entry"));
            EXPECT_NEAR(Dist(x.IslandIntersect, C), R, tol);
            EXPECT_NEAR(Dist(x.IslandIntersect, x.IslandCentre), w, tol);
            // The island circle touches the lane edge.
            EXPECT_NEAR(Dist(x.IslandCentre, C), rEdge + w, tol);
            // The island centre lies w + g off the alignment on the side s (right of inbound for s = +1).
            const sPoint far{arm->IntersectPoint.x - std::cos(inbound), arm->IntersectPoint.y - std::sin(inbound), 0};
            const double side = ((x.IslandCentre.x - far.x) * std::sin(inbound) - (x.IslandCentre.y - far.y) * std::cos(inbound));
            EXPECT_NEAR(side, s * (w + arm->RoadCentreGapWidth / 2.0), 1e-6 * R);
            EXPECT_NEAR(Dist(x.LineCentre, C), R + rho, tol);
            const sPoint li{C.x + R * (x.LineCentre.x - C.x) / (R + rho), C.y + R * (x.LineCentre.y - C.y) / (R + rho), 0};
            EXPECT_NEAR(Dist(x.LineIntersect, li), 0.0, tol);
            const sPLineVertex *last = lines.OuterDefinitionLine.GetLastVertex();
            ASSERT_NE(last, nullptr);
            EXPECT_NEAR(Dist(last->Point, x.LineIntersect), 0.0, tol);
            // The kerb arc from the tangent point: every vertex at the line radius within the chord tolerance.
            bool onArc = false;
            for (const sPLineVertex *v = lines.OuterDefinitionLine.GetFirstVertex(); v; v = v->Next) {
              if (!onArc && Dist(v->Point, x.OuterArcPoints[0]) < tol) onArc = true;
              if (onArc) {
                EXPECT_NEAR(Dist(v->Point, x.LineCentre), rho, step);
              }
            }
            EXPECT_TRUE(onArc);
            EXPECT_NEAR(Dist(lines.InnerDefinitionLine.GetLastVertex()->Point, x.IslandIntersect), 0.0, tol);
            EXPECT_NEAR(Dist(lines.ShortInnerLine.GetLastVertex()->Point, x.IslandIntersect), 0.0, tol);
            EXPECT_NEAR(Dist(lines.ShortInnerLine.GetFirstVertex()->Point, x.PointF1), 0.0, tol);
            // The mouth: PointB on the outer line, about the side width from the island intersect.
            EXPECT_NEAR(Dist(x.PointB, x.IslandIntersect), (exit ? arm->ExitLaneWidth : arm->EntryLaneWidth), Units(plan, 0.5));
          }
        }
        DropRoundabout(r);
      }
    }
  }
}

TEST_F(ArmKerbsTest, LeftHandTrafficMirrorsTheRightHandKerbs) {
  RoundaboutPlan plan;
  plan.bearings = {0.3, 1.9, 3.3, 4.6};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *right = Place(plan, p, false);
    JunctionRoundabout *left = Place(plan, p, true);
    ASSERT_EQ(CalculateArmEntriesAndExits(right, 4), 1);
    ASSERT_EQ(CalculateArmEntriesAndExits(left, 4), 1);
    CalculateArmCrossovers(right, 4);
    CalculateArmCrossovers(left, 4);
    // Mirror of a right-hand point: back to the plan's frame, y negated, into the left-hand layout.
    const LayoutTransform tr{p.rotation, p.move, false}, tl{p.rotation, p.move, true};
    auto mirrored = [&](const sPoint &q) {
      const double dx = q.x - p.move.x, dy = q.y - p.move.y;
      const sPoint local{dx * std::cos(-p.rotation) - dy * std::sin(-p.rotation),
                         dx * std::sin(-p.rotation) + dy * std::cos(-p.rotation), 0.0};
      return tl.Apply(local);
    };
    (void)tr;
    // The island vertex is the last alignment vertex inside a circle: far from the origin a rounding of
    // the test can move it by one vertex, whose step is the kerb band, so the sides agree within it.
    const double tol = GetArmCurbWidth(right, right->ArmTable[0].Arm);
    for (int32_t index = 1; index <= 4; ++index) {
      JunctionArm *a = ByIndex(right, index), *b = ByIndex(left, index);
      ASSERT_TRUE(a && b);
      for (const bool exit : {false, true}) {
        const JunctionArmIntersect &xa = exit ? a->ExitIntersect : a->EntryIntersect;
        const JunctionArmIntersect &xb = exit ? b->ExitIntersect : b->EntryIntersect;
        int32_t f = 0;
        for (auto field : {&JunctionArmIntersect::IslandIntersect, &JunctionArmIntersect::IslandCentre,
                           &JunctionArmIntersect::LineCentre, &JunctionArmIntersect::LineIntersect,
                           &JunctionArmIntersect::PointB, &JunctionArmIntersect::PointF1})
          EXPECT_NEAR(Dist(mirrored(xa.*field), xb.*field), 0.0, tol) << p.factor << " arm " << index << " " << exit << " field " << f++;
        const sPLine &la = (exit ? a->CalculatedExit : a->CalculatedEntry).OuterDefinitionLine;
        const sPLine &lb = (exit ? b->CalculatedExit : b->CalculatedEntry).OuterDefinitionLine;
        for (const sPLineVertex *u = la.GetFirstVertex(); u; u = u->Next) {
          const sPoint m = mirrored(u->Point);
          EXPECT_LT(DistancePointToPolyline(&lb, &m), tol);
        }
      }
    }
    DropRoundabout(right);
    DropRoundabout(left);
  }
}

TEST_F(ArmKerbsTest, WithoutACentreGapTheInnerLineStartsAsTheAlignment) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.0, 4.0};
  plan.centreGap = 0.0;
  JunctionRoundabout *r = Place(plan, kPlacements[1], false);
  ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
  for (uint32_t i = 0; i < 3; ++i) {
    JunctionArm *arm = r->ArmTable[i].Arm;
    const sPLineVertex *a = arm->AdjustedAlignment.GetFirstVertex(), *b = arm->CalculatedEntry.InnerDefinitionLine.GetFirstVertex();
    for (int32_t k = 0; k < 3; ++k, a = a->Next, b = b->Next) {
      ASSERT_TRUE(a && b);
      EXPECT_EQ(a->Point.x, b->Point.x);
      EXPECT_EQ(a->Point.y, b->Point.y);
    }
  }
}

TEST_F(ArmKerbsTest, IslandRadiusIsRaisedAndJoinsTheLaneEdgeOfTheLanesItServes) {
  // Two circulatory lanes: one entry lane joins the outer lane's inner edge, two join the central island's.
  struct Case {
    int32_t lanes;
    double edge;  // metres from the centre
  } cases[] = {{1, 10.0 + 2.0 + 0.5 + 5.0}, {2, 10.0 + 2.0 + 0.5}};
  for (const Case &c : cases) {
    RoundaboutPlan plan;
    plan.laneWidths = {5.0, 5.0};
    plan.bearings = {0.5, 2.6, 4.4};
    JunctionRoundabout *r = Place(plan, kPlacements[2], false, ArmRadii(), c.lanes);
    ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
    for (uint32_t i = 0; i < 3; ++i) {
      JunctionArm *arm = r->ArmTable[i].Arm;
      EXPECT_NEAR(Dist(arm->EntryIntersect.IslandCentre, r->Location), Units(plan, c.edge) + arm->EntryIslandRadius,
                  1e-9 * Units(plan, 30.0)) << c.lanes;
    }
    DropRoundabout(r);
  }
  // An island radius below lanes x lane width is raised to it and stays raised on the next pass.
  RoundaboutPlan plan;
  plan.bearings = {0.5, 2.6, 4.4};
  ArmRadii radii;
  radii.entryIsland = 0.001;
  JunctionRoundabout *r = Place(plan, kPlacements[2], false, radii, 2);
  for (int32_t pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
    for (uint32_t i = 0; i < 3; ++i) {
      JunctionArm *arm = r->ArmTable[i].Arm;
      EXPECT_DOUBLE_EQ(arm->EntryIslandRadius, 2.0 * arm->EntryLaneWidth);
      arm->CalculationFlags &= ~0x3Cu;
    }
  }
  DropRoundabout(r);
}

TEST_F(ArmKerbsTest, AnAdditionalLaneIsBuiltWhenItFitsAndDroppedWithAWarningWhenNot) {
  // Two lanes' width of entry (or exit) joining the outer lane of this ring ends its nearside edge 2 m
  // outside the inscribed circle, turning away: no kerb circle of the radius touches both that edge and
  // the circle, and the side says so with its tangential-point warning; three lanes' width does not fit
  // the ring, so the additional lane is left out and each arm says so once.
  struct Case {
    int32_t lanes;
    bool fits;
    int32_t entryWarnings, exitWarnings;
  } cases[] = {{1, true, 3, 0}, {2, false, 3, 3}};
  for (const Case &c : cases) {
    RoundaboutPlan plan;  // R 17.5 m, ring 7.5 m wide
    plan.bearings = {0.0, 2.1, 4.2};
    JunctionRoundabout *r = Place(plan, kPlacements[1], false, ArmRadii(), c.lanes);
    for (uint32_t i = 0; i < 3; ++i) {
      r->ArmTable[i].Arm->EntryAdditionalLaneLength = Units(plan, 25.0);
      r->ArmTable[i].Arm->EntryTaperLaneLength = Units(plan, 10.0);
    }
    ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
    for (uint32_t i = 0; i < 3; ++i) {
      JunctionArm *arm = r->ArmTable[i].Arm;
      const JunctionArmIntersect &x = arm->EntryIntersect;
      EXPECT_EQ(x.AdditionalLanes, c.fits ? 1 : 0);
      EXPECT_EQ(x.TaperLaneGrip.Active, c.fits ? 1 : 0);
      if (!c.fits) continue;
      EXPECT_EQ(x.AdditionalLaneGrip.Active, 1);
      const sPLine &outer = arm->CalculatedEntry.OuterDefinitionLine;
      // Both lane points lie on the outer line: the taper runs from the approach edge to the full width.
      EXPECT_LT(DistancePointToPolyline(&outer, &x.AdditionalLanePoint), 1e-6 * Units(plan, 1.0));
      EXPECT_LT(DistancePointToPolyline(&outer, &x.TaperLanePoint), 1e-6 * Units(plan, 1.0));
      const double inbound = arm->RotationAngle + GEN_PI;
      auto offset = [&](const sPoint &q) {  // right of inbound, from the alignment
        return (q.x - arm->IntersectPoint.x) * std::sin(inbound) - (q.y - arm->IntersectPoint.y) * std::cos(inbound);
      };
      const double g = arm->RoadCentreGapWidth / 2.0;
      EXPECT_NEAR(offset(x.TaperLanePoint), g + arm->RoadApproachLaneWidth, Units(plan, 0.01));
      EXPECT_NEAR(offset(x.AdditionalLanePoint), g + 2.0 * arm->EntryLaneWidth, Units(plan, 0.2));
      // The taper is smooth: no turn between neighbouring segments above 10 degrees.
      for (const sPLineVertex *v = outer.GetFirstVertex(); v && v->Next && v->Next->Next; v = v->Next) {
        if (Dist(v->Point, x.TaperLanePoint) > Units(plan, 12.0)) continue;
        const double a1 = std::atan2(v->Next->Point.y - v->Point.y, v->Next->Point.x - v->Point.x);
        const double a2 = std::atan2(v->Next->Next->Point.y - v->Next->Point.y, v->Next->Next->Point.x - v->Next->Point.x);
        EXPECT_LT(std::fabs(std::remainder(a2 - a1, GEN_TWO_PI)), 0.18);
      }
    }
    int32_t entryWarnings = 0, exitWarnings = 0, noRoom = 0, others = 0;
    for (auto *w = static_cast<WarningSymbol *>(r->HostData.WarningSymbols.Head); w; w = NextRecord(w))
      ++(w->TestID == kWarningEntryTangentialPoint        ? entryWarnings
         : w->TestID == kWarningExitTangentialPoint       ? exitWarnings
         : w->TestID == kWarningEntryAdditionalLaneNoRoom ? noRoom
                                                          : others);
    EXPECT_EQ(entryWarnings, c.entryWarnings);
    EXPECT_EQ(exitWarnings, c.exitWarnings);
    EXPECT_EQ(noRoom, c.fits ? 0 : 3);
    EXPECT_EQ(others, 0);
    DropRoundabout(r);
  }
}

// A side of three lanes asks for an additional lane on the marking-test roundabout, whose ring between the
// central island and the inscribed circle is 12.5 m wide: four 3 m lanes fit and the lane is built; four
// 3.5 m lanes do not, and the side is built with its three lanes and one warning of the arm and side, at
// the side's island intersect. At every layout (turned, far out, mirrored, in feet), entries and exits
// taking turns.
class ArmKerbsModuleTest : public StandardsTest {};

TEST_F(ArmKerbsModuleTest, AnAdditionalLaneThatDoesNotFitTheRingIsWarnedOnItsArm) {
  struct Case {
    bool exit;
    double laneWidth;  // metres
    bool fits;
  } cases[] = {{false, 3.0, true}, {false, 3.5, false}, {true, 3.0, true}, {true, 3.5, false}};
  for (size_t i = 0; i < std::size(kScaledLayouts); ++i) {
    const ScaledLayout &layout = kScaledLayouts[i];
    for (const Case &c : cases) {
      if (c.exit != (i % 2 == 1)) continue;
      SCOPED_TRACE(testing::Message() << layout.factor << (c.exit ? " exit " : " entry ") << c.laneWidth);
      RoundaboutPlan plan;
      const double metre = 1e6 * layout.factor;
      Junction *j = BuildThreeArmMarkingRoundabout(Key(1), layout, &plan, nullptr, [&](JunctionArm *a) {
        if (a->ArmIndex != 2) return;
        a->EntryLaneWidth = a->ExitLaneWidth = a->RoadApproachLaneWidth = a->RoadExitLaneWidth = c.laneWidth * metre;
        if (c.exit) {
          a->ExitLanes = a->RoadExitLanes = 3;
          a->ExitAdditionalLaneLength = 25.0 * metre;
          a->ExitTaperLaneLength = 10.0 * metre;
        } else {
          a->EntryLanes = a->RoadApproachLanes = 3;
          a->EntryAdditionalLaneLength = 25.0 * metre;
          a->EntryTaperLaneLength = 10.0 * metre;
        }
      });
      ASSERT_NE(j, nullptr);
      auto *r = static_cast<JunctionRoundabout *>(j);
      ASSERT_NEAR(r->InscribedCircleRadius() - r->CentreIslandDiameter / 2.0, 12.5 * metre, 1e-9 * metre);
      JunctionArm *arm = FindJunctionArmByIndex(j, 2, false);
      ASSERT_NE(arm, nullptr);
      const JunctionArmIntersect &side = c.exit ? arm->ExitIntersect : arm->EntryIntersect;
      EXPECT_EQ(side.AdditionalLanes, c.fits ? 1 : 0);
      const int16_t test = c.exit ? kWarningExitAdditionalLaneNoRoom : kWarningEntryAdditionalLaneNoRoom;
      int32_t warned = 0;
      for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w)) {
        if (w->TestID != kWarningEntryAdditionalLaneNoRoom && w->TestID != kWarningExitAdditionalLaneNoRoom) continue;
        ++warned;
        EXPECT_EQ(w->TestID, test);
        EXPECT_EQ(w->CustomID1, 2);
        EXPECT_LT(Dist(w->Location, side.IslandIntersect), 1e-6 * metre);
      }
      EXPECT_EQ(warned, c.fits ? 0 : 1);
    }
  }
}

TEST_F(ArmKerbsTest, ASwitchedOffEntryLeavesItsLinesEmptyAndTheExitBuilt) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.1, 4.2};
  JunctionRoundabout *r = Place(plan, kPlacements[3], true);
  JunctionArm *arm = r->ArmTable[1].Arm;
  arm->Flags |= ARM_NoEntry;
  arm->CalculatedEntry.YieldLine.Add(1.0, 2.0, 0.0, 0.0, 0, nullptr);
  ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
  CalculateArmCrossovers(r, 3);
  CalculateYieldLines(r, 3);
  const JunctionArmCalculatedSide &e = arm->CalculatedEntry;
  for (const sPLine *l : {&e.InnerDefinitionLine, &e.ShortInnerLine, &e.ExtendedInnerLine, &e.CentreLine, &e.YieldLine})
    EXPECT_EQ(l->GetFirstVertex(), nullptr);
  for (const JunctionArmLane &lane : e.Lane) EXPECT_EQ(lane.LaneMarkingLine.GetFirstVertex(), nullptr);
  EXPECT_NE(arm->CalculatedExit.OuterDefinitionLine.GetFirstVertex(), nullptr);
  EXPECT_NE(arm->CalculatedExit.InnerDefinitionLine.GetFirstVertex(), nullptr);
  EXPECT_NE(arm->CalculatedExit.YieldLine.GetFirstVertex(), nullptr);
  DropRoundabout(r);
}

TEST_F(ArmKerbsTest, AnIslandCircleThatMissesTheCircleFailsTheStageWithItsText) {
  // A 20 m centre reserve: a small island circle of that side cannot reach the inscribed circle, a
  // 60 m one can.
  struct Case {
    double entryIsland, exitIsland;
    int32_t result, text;
    bool entryBuilt;
  } cases[] = {{0.001, 60.0, -104, 11227, false}, {60.0, 0.001, -106, 11229, true}};
  for (const Case &c : cases) {
    RoundaboutPlan plan;
    plan.bearings = {0.0, 2.1, 4.2};
    plan.centreGap = 20.0;
    ArmRadii radii;
    radii.entryIsland = c.entryIsland;
    radii.exitIsland = c.exitIsland;
    JunctionRoundabout *r = Place(plan, kPlacements[1], false, radii);
    EXPECT_EQ(CalculateArmEntriesAndExits(r, 3), c.result);
    JunctionArm *arm = r->ArmTable[0].Arm;
    EXPECT_TRUE(arm->Flags & ARM_CalculationFailed);
    EXPECT_EQ(arm->FailureTextID, c.text);
    EXPECT_EQ(arm->CalculatedEntry.OuterDefinitionLine.GetFirstVertex() != nullptr, c.entryBuilt);
    // Later arms are not processed.
    EXPECT_EQ(r->ArmTable[1].Arm->CalculationFlags & 0x3Cu, 0u);
    DropRoundabout(r);
  }
}

TEST_F(ArmKerbsTest, AKerbCurveTouchingOnlyAtTheLinesEndFailsButKeepsTheLine) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.1, 4.2};
  JunctionRoundabout *r = Place(plan, kPlacements[1], false);
  ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
  JunctionArm *arm = r->ArmTable[0].Arm;
  JunctionArmIntersect &x = arm->EntryIntersect;
  // An offside edge that stops 30 m outside the circle: the kerb centre cannot lie beside it, and the
  // nearest vertex of the nearside edge to it is the edge's end.
  const double R = r->InscribedCircleRadius(), b = arm->RotationAngle, side = b + GEN_HALF_PI;
  sPLine inner;
  for (const double d : {R + Units(plan, 90.0), R + Units(plan, 30.0)})
    inner.Add(r->Location.x + d * std::cos(b) + Units(plan, 0.5) * std::cos(side),
              r->Location.y + d * std::sin(b) + Units(plan, 0.5) * std::sin(side), 0.0, 0.0, 0, nullptr);
  x.IslandVertex = x.H1Vertex = nullptr;
  sPLine outer;
  EXPECT_FALSE(BuildArmOuterDefinitionLine(r, arm, &x, &outer, &inner, arm->EntryLaneWidth, arm->RoadApproachLaneWidth,
                                           arm->EntryLineRadius, 0.0, arm->EntryLaneWidth, 0.0, 0.0, 1.0));
  EXPECT_EQ(x.OuterLineFailed, 1);
  ASSERT_NE(outer.GetLastVertex(), nullptr);
  EXPECT_NEAR(Dist(outer.GetLastVertex()->Point, x.LineIntersect), 0.0, 1e-9 * R);
  EXPECT_NEAR(Dist(x.LineCentre, r->Location), R + arm->EntryLineRadius, 1e-9 * R);
  inner.Drop();
  outer.Drop();
  DropRoundabout(r);
}

// ---- Joins round the circle and crossovers ---------------------------------------------------------------

// Two kerb ends about a point, a given length apart round a 40 m circle: ends that coincide but for
// rounding are left as they are, ends within a centimetre are joined by the entry's kerb stepping
// straight to the exit's end, and ends further apart each get an arc to their common middle point. The
// same in every drawing: the centimetre and the coincidence were fixed numbers of drawing units, so that
// 5 mm apart was a step in metres and two arcs in millimetres, feet and micrometres.
TEST_F(ArmKerbsTest, KerbEndsAreJoinedAlikeInEveryDrawing) {
  const Placement drawings[] = {
      {1e-6, 0.0, {0.0, 0.0, 0.0}},                    // metres
      {1e-6, 0.7, {1e7, -1e7, 0.0}},                   // metres, 10,000 km out
      {1e-3, -1.1, {-1e9, 1e9, 0.0}},                  // millimetres, 1,000 km out
      {1.0 / 304800.0, GEN_PI, {3e7, 3e7, 0.0}},       // feet, 9,000 km out
      {1.0, 0.0, {0.0, 0.0, 0.0}},                     // micrometres
  };
  const struct {
    const char *name;
    double apart;  // metres round the circle
    int32_t entryVertices, exitVertices;  // -1: more than the two it had (an arc)
  } cases[] = {{"coinciding", 4e-9, 2, 2}, {"5 mm apart", 0.005, 3, 2}, {"2 cm apart", 0.02, -1, -1}};
  for (const Placement &p : drawings)
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", factor " << p.factor << ", moved " << p.move.x);
      RoundaboutPlan plan;
      plan.bearings = {0.0, 2.1, 4.2};
      JunctionRoundabout *r = Place(plan, p, false);
      JunctionArm *a = r->ArmTable[0].Arm, *b = r->ArmTable[1].Arm;
      // Right-hand traffic: the exit's end clockwise of the entry's, the arcs turning clockwise to the middle.
      const double radius = Units(plan, 40.0), from = p.rotation + 0.3, to = from - Units(plan, c.apart) / radius;
      const sPoint &X = r->Location;
      const sPoint P = Along(X, radius, from), Q = Along(X, radius, to);
      sPLine &entry = a->CalculatedEntry.OuterDefinitionLine, &exit = b->CalculatedExit.OuterDefinitionLine;
      DropsPLineVertexList(&entry);
      DropsPLineVertexList(&exit);
      for (const sPoint &v : {Along(X, radius + Units(plan, 10.0), from), P}) entry.Add(&v, 0.0, 0, 0, nullptr);
      for (const sPoint &v : {Along(X, radius + Units(plan, 10.0), to), Q}) exit.Add(&v, 0.0, 0, 0, nullptr);
      ASSERT_TRUE(JoinKerbEndsWithArc(r, a, b, &P, &Q, &X, 0.0));
      int32_t entryCount = 0, exitCount = 0;
      for (const sPLineVertex *v = entry.GetFirstVertex(); v; v = v->Next) ++entryCount;
      for (const sPLineVertex *v = exit.GetFirstVertex(); v; v = v->Next) ++exitCount;
      const sPoint &entryEnd = entry.GetLastVertex()->Point, &exitEnd = exit.GetLastVertex()->Point;
      if (c.entryVertices > 0) {
        EXPECT_EQ(entryCount, c.entryVertices);
        EXPECT_EQ(exitCount, c.exitVertices);
        EXPECT_EQ(Dist(entryEnd, c.entryVertices == 2 ? P : Q), 0.0);
        EXPECT_EQ(Dist(exitEnd, Q), 0.0);
      } else {
        // Both arcs end at the middle point of the two ends round the circle.
        EXPECT_GT(entryCount, 2);
        EXPECT_GT(exitCount, 2);
        const sPoint M = Along(X, radius, (from + to) / 2.0);
        EXPECT_LE(Dist(entryEnd, M), 1e-6 * Units(plan, 1.0));
        EXPECT_LE(Dist(exitEnd, M), 1e-6 * Units(plan, 1.0));
      }
      DropRoundabout(r);
    }
}

TEST_F(ArmKerbsTest, ASingleArmsKerbsRunRoundTheCircle) {
  for (const Placement &p : kPlacements) {
    for (const bool mirror : {false, true}) {
      for (const bool withExit : {true, false}) {
        RoundaboutPlan plan;
        plan.bearings = {0.7};
        JunctionRoundabout *r = Place(plan, p, mirror);
        JunctionArm *arm = r->ArmTable[0].Arm;
        if (!withExit) arm->Flags |= ARM_NoExit;
        ASSERT_EQ(CalculateArmEntriesAndExits(r, 1), 1);
        CalculateArmCrossovers(r, 1);
        const double R = r->InscribedCircleRadius(), tol = 1e-9 * R;
        const sPoint opposite{r->Location.x - R * std::cos(arm->RotationAngle), r->Location.y - R * std::sin(arm->RotationAngle), 0};
        const sPoint target = withExit ? opposite : arm->EntryIntersect.IslandIntersect;
        const sPLine &entry = arm->CalculatedEntry.OuterDefinitionLine;
        EXPECT_NEAR(Dist(entry.GetLastVertex()->Point, target), 0.0, tol);
        if (withExit) {
          EXPECT_NEAR(Dist(arm->CalculatedExit.OuterDefinitionLine.GetLastVertex()->Point, opposite), 0.0, tol);
        }
        // The entry kerb runs with the circulation: anticlockwise for right-hand traffic.
        double swept = 0.0;
        const sPLineVertex *from = entry.GetFirstVertex();
        while (from && Dist(from->Point, arm->EntryIntersect.LineIntersect) > tol) from = from->Next;
        ASSERT_NE(from, nullptr);
        for (const sPLineVertex *v = from; v->Next; v = v->Next)
          swept += std::remainder(std::atan2(v->Next->Point.y - r->Location.y, v->Next->Point.x - r->Location.x) -
                                      std::atan2(v->Point.y - r->Location.y, v->Point.x - r->Location.x),
                                  GEN_TWO_PI);
        EXPECT_GT(swept * (mirror ? -1.0 : 1.0), withExit ? 1.0 : 4.0) << p.factor;
        EXPECT_NE(arm->CalculatedEntry.YieldLine.GetFirstVertex(), nullptr);
        DropRoundabout(r);
      }
    }
  }
}

TEST_F(ArmKerbsTest, NeighbouringKerbsMeetOrCrossOver) {
  // Arms far apart: the kerbs meet on the circle half way; two arms 40 degrees apart with wide kerb
  // curves overlap and get a crossover of at least a tenth of the smaller kerb radius.
  for (const Placement &p : kPlacements) {
    for (const bool mirror : {false, true}) {
      RoundaboutPlan plan;
      plan.bearings = {0.0, 0.7, 3.5};
      ArmRadii radii;
      radii.entryLine = 40.0;
      radii.exitLine = 40.0;
      radii.entryExit = 0.001;
      JunctionRoundabout *r = Place(plan, p, mirror, radii);
      ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
      CalculateArmCrossovers(r, 3);
      int32_t crossovers = 0;
      const double R = r->InscribedCircleRadius();
      for (uint32_t i = 0; i < 3; ++i) {
        JunctionArm *a = r->ArmTable[i].Arm, *b = r->ArmTable[(i + 1) % 3].Arm;
        const sPLine &la = a->CalculatedEntry.OuterDefinitionLine, &lb = b->CalculatedExit.OuterDefinitionLine;
        if (!a->CrossoverFound) {
          // Joined on the circle, both ending at the same point.
          EXPECT_NEAR(Dist(la.GetLastVertex()->Point, lb.GetLastVertex()->Point), 0.0, 1e-9 * R);
          EXPECT_NEAR(Dist(la.GetLastVertex()->Point, r->Location), R, 1e-9 * R);
          continue;
        }
        ++crossovers;
        EXPECT_TRUE(a->CalculationFlags & kArmCalcCrossoverArc);
        EXPECT_EQ(a->CrossoverArcBuilt, 1);
        const double rx = Dist(a->EntryExitArcCentre, a->EntryIntersect.OuterArcPoints[1]);
        EXPECT_NEAR(rx, a->EntryLineRadius / 10.0, Units(plan, 0.05));
        EXPECT_NEAR(Dist(a->EntryExitArcCentre, a->EntryIntersect.FurtherPoint), rx, Units(plan, 0.05));
        EXPECT_NEAR(Dist(b->ExitIntersect.OuterArcPoints[1], a->EntryIntersect.FurtherPoint), 0.0, 1e-9 * R);
        EXPECT_NEAR(Dist(la.GetLastVertex()->Point, lb.GetLastVertex()->Point), 0.0, Units(plan, 0.01));
      }
      EXPECT_GE(crossovers, 1) << p.factor << mirror;
      DropRoundabout(r);
    }
  }
}

// ---- Dividers, centre lines and yield lines --------------------------------------------------------------

TEST_F(ArmKerbsTest, DividersEndOnTheYieldLineAtTheEntryAndOnTheMouthAtTheExit) {
  RoundaboutPlan plan;
  plan.laneWidths = {5.0, 5.0};
  plan.bearings = {0.0, 2.1, 4.2};
  JunctionRoundabout *r = Place(plan, kPlacements[1], false, ArmRadii(), 2);
  for (uint32_t i = 0; i < 3; ++i) {
    JunctionArm *a = r->ArmTable[i].Arm;
    a->RoadApproachLanes = a->RoadExitLanes = 2;
  }
  ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
  CalculateArmCrossovers(r, 3);
  CalculateYieldLines(r, 3);
  const double tol = Units(plan, 0.001);
  for (uint32_t i = 0; i < 3; ++i) {
    JunctionArm *a = r->ArmTable[i].Arm;
    const sPLine &entryDivider = a->CalculatedEntry.Lane[0].LaneMarkingLine;
    ASSERT_NE(entryDivider.GetLastVertex(), nullptr);
    EXPECT_EQ(a->CalculatedEntry.Lane[1].LaneMarkingLine.GetFirstVertex(), nullptr);
    EXPECT_LT(DistancePointToPolyline(&a->CalculatedEntry.YieldLine, &entryDivider.GetLastVertex()->Point), tol);
    const sPLine &exitDivider = a->CalculatedExit.Lane[0].LaneMarkingLine;
    ASSERT_NE(exitDivider.GetLastVertex(), nullptr);
    sPLine mouth;
    mouth.Add(&a->ExitIntersect.IslandIntersect, 0.0, 0, 0, nullptr);
    mouth.Add(&a->ExitIntersect.PointB, 0.0, 0, 0, nullptr);
    EXPECT_LT(DistancePointToPolyline(&mouth, &exitDivider.GetLastVertex()->Point), tol);
    mouth.Drop();
    // The divider lies a lane width from the nearside edge up the approach (2 road lanes of 3.5 m).
    const sPoint &start = entryDivider.GetFirstVertex()->Point;
    EXPECT_NEAR(DistancePointToPolyline(&a->CalculatedEntry.OuterDefinitionLine, &start), a->RoadApproachLaneWidth,
                Units(plan, 0.05));
    EXPECT_NE(a->CalculatedEntry.CentreLine.GetFirstVertex(), nullptr);
  }
  EXPECT_EQ(CountWarnings(r, kWarningLaneWidthPinched), 0);
  DropRoundabout(r);
}

TEST_F(ArmKerbsTest, LanesSharingTheMouthAreSpacedByItsWidth) {
  // A mouth of about 7 m with two lanes: with Flags 0x8000 the dividers are those of lanes of half the
  // mouth whatever the lane width says.
  RoundaboutPlan plan;
  plan.laneWidths = {5.0, 5.0};
  plan.bearings = {0.0, 2.1, 4.2};
  JunctionRoundabout *r = Place(plan, kPlacements[3], true, ArmRadii(), 2);
  for (uint32_t i = 0; i < 3; ++i) r->ArmTable[i].Arm->RoadApproachLanes = 2;
  ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
  CalculateArmCrossovers(r, 3);
  JunctionArm *arm = r->ArmTable[1].Arm;
  // The mouth as built (about 7 m), and the dividers of lanes of half its width.
  const double mouth = Dist(arm->EntryIntersect.IslandIntersect, arm->EntryIntersect.PointB);
  EXPECT_NEAR(mouth, Units(plan, 7.0), Units(plan, 1.5));
  arm->EntryLaneWidth = mouth / 2.0;
  ASSERT_TRUE(BuildArmEntryLaneLines(r, arm, nullptr));
  std::vector<sPoint> plain;
  for (const sPLineVertex *v = arm->CalculatedEntry.Lane[0].LaneMarkingLine.GetFirstVertex(); v; v = v->Next)
    plain.push_back(v->Point);
  ASSERT_GT(plain.size(), 2u);
  arm->EntryLaneWidth = Units(plan, 5.0);
  arm->Flags |= kArmEntryLanesShareMouth;
  ASSERT_TRUE(BuildArmEntryLaneLines(r, arm, nullptr));
  std::vector<sPoint> shared;
  for (const sPLineVertex *v = arm->CalculatedEntry.Lane[0].LaneMarkingLine.GetFirstVertex(); v; v = v->Next)
    shared.push_back(v->Point);
  ASSERT_EQ(shared.size(), plain.size());
  for (size_t k = 0; k < plain.size(); ++k) EXPECT_NEAR(Dist(shared[k], plain[k]), 0.0, 1e-6 * mouth) << k;
  DropRoundabout(r);
}

TEST_F(ArmKerbsTest, AnEntryNarrowerThanItsLanesIsReportedPinchedOncePerDivider) {
  RoundaboutPlan plan;
  plan.laneWidths = {5.0, 5.0, 5.0};
  plan.bearings = {0.0, 2.1, 4.2};
  JunctionRoundabout *r = Place(plan, kPlacements[1], false, ArmRadii(), 3);
  for (uint32_t i = 0; i < 3; ++i) r->ArmTable[i].Arm->RoadApproachLanes = 3;
  ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
  CalculateArmCrossovers(r, 3);
  JunctionArm *arm = r->ArmTable[0].Arm;
  // A reference edge only 5 m from the offside edge: three 3.5 m lanes have no room anywhere.
  const double inbound = arm->RotationAngle + GEN_PI, across = inbound - GEN_HALF_PI;
  const double g = arm->RoadCentreGapWidth / 2.0;
  sPLine reference;
  for (const sPLineVertex *v = arm->AdjustedAlignment.GetFirstVertex(); v; v = v->Next)
    reference.Add(v->Point.x + (g + Units(plan, 5.0)) * std::cos(across), v->Point.y + (g + Units(plan, 5.0)) * std::sin(across),
                  0.0, 0.0, 0, nullptr);
  const int32_t before = CountWarnings(r, kWarningLaneWidthPinched);
  ASSERT_TRUE(BuildArmEntryLaneLines(r, arm, &reference));
  EXPECT_EQ(CountWarnings(r, kWarningLaneWidthPinched) - before, 2);
  // Drawn pinched: the first divider still runs down the entry to the yield line.
  const sPLine &divider = arm->CalculatedEntry.Lane[0].LaneMarkingLine;
  EXPECT_NE(divider.GetLastVertex(), nullptr);
  if (divider.GetLastVertex()) {
    EXPECT_LT(DistancePointToPolyline(&arm->CalculatedEntry.YieldLine, &divider.GetLastVertex()->Point), Units(plan, 0.001));
  }
  reference.Drop();
  DropRoundabout(r);
}

TEST_F(ArmKerbsTest, ExitLanesSharingTheMouthWithOneLaneBuildNoDivider) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.1, 4.2};
  JunctionRoundabout *r = Place(plan, kPlacements[2], true);
  for (uint32_t i = 0; i < 3; ++i) r->ArmTable[i].Arm->Flags |= kArmExitLanesShareMouth;
  ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
  CalculateArmCrossovers(r, 3);
  CalculateYieldLines(r, 3);
  for (uint32_t i = 0; i < 3; ++i)
    for (const JunctionArmLane &lane : r->ArmTable[i].Arm->CalculatedExit.Lane)
      EXPECT_EQ(lane.LaneMarkingLine.GetFirstVertex(), nullptr);
  DropRoundabout(r);
}

TEST_F(ArmKerbsTest, LaneCountsBeyondTheLaneRecordsAreClamped) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.1, 4.2};
  JunctionRoundabout *r = Place(plan, kPlacements[0], false);
  ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
  JunctionArm *arm = r->ArmTable[0].Arm;
  // 40 lanes of 0.1 m measured from the offside edge: every divider has room; 16 records hold 16.
  const int32_t n = BuildArmLaneMarkingLines(r, arm, false, &arm->CalculatedEntry, &arm->EntryIntersect, Units(plan, 0.1),
                                             40, 2, Units(plan, 0.1), 40, 0.0, 1.0, nullptr);
  EXPECT_EQ(n, kJunctionArmLanes);
  DropRoundabout(r);
}

TEST_F(ArmKerbsTest, YieldLinesCrossTheMouthWithinTheirAngle) {
  for (const bool straight : {false, true}) {
    RoundaboutPlan plan;
    plan.bearings = {0.0, 2.1, 4.2};
    JunctionRoundabout *r = Place(plan, kPlacements[1], false);
    if (straight)
      for (uint32_t i = 0; i < 3; ++i) r->ArmTable[i].Arm->Flags |= kArmStraightYieldLine;
    ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
    CalculateArmCrossovers(r, 3);
    CalculateYieldLines(r, 3);
    const double R = r->InscribedCircleRadius();
    for (uint32_t i = 0; i < 3; ++i) {
      JunctionArm *a = r->ArmTable[i].Arm;
      for (const JunctionArmCalculatedSide *side : {&a->CalculatedEntry, &a->CalculatedExit}) {
        const sPLine &y = side->YieldLine;
        ASSERT_NE(y.GetFirstVertex(), nullptr);
        EXPECT_EQ(y.Vertexes() == 2, straight);
        EXPECT_NEAR(Dist(y.GetFirstVertex()->Point, r->Location), R, 1e-9 * R);
        EXPECT_GT(side->YieldLineAngle, 0.0);
        EXPECT_LE(side->YieldLineAngle, 3.0 * GEN_PI / 4.0);
      }
      // The entry yield line starts at the island intersect and ends on the nearside kerb.
      const sPLine &y = a->CalculatedEntry.YieldLine;
      EXPECT_NEAR(Dist(y.GetFirstVertex()->Point, a->EntryIntersect.IslandIntersect), 0.0, 1e-9 * R);
      EXPECT_LT(DistancePointToPolyline(&a->CalculatedEntry.OuterDefinitionLine, &y.GetLastVertex()->Point),
                Units(plan, 0.01));
    }
    DropRoundabout(r);
  }
}

TEST_F(ArmKerbsTest, TheKerbPointSearchGivesUpBeyondTwoAndAHalfMetres) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.1, 4.2};
  JunctionRoundabout *r = Place(plan, kPlacements[1], false);
  ASSERT_EQ(CalculateArmEntriesAndExits(r, 3), 1);
  JunctionArm *a = r->ArmTable[0].Arm;
  JunctionArmIntersect &x = a->EntryIntersect;
  const double R = r->InscribedCircleRadius(), rho = Units(plan, 20.0);
  const sPoint C = r->Location;
  // A kerb circle of 20 m about a point d from C holds C; the circle R + g reaches it when
  // R + g >= rho - d, so g must grow to rho - d - R: 2.35 m is found at 2.4 m, 2.45 m is beyond the last try.
  struct Case {
    double need;
    bool found;
  } cases[] = {{0.5, true}, {2.35, true}, {2.45, false}};
  for (const Case &c : cases) {
    const double d = rho - R - Units(plan, c.need);
    x.LineCentre = sPoint{C.x + d * std::cos(a->RotationAngle), C.y + d * std::sin(a->RotationAngle), 0.0};
    EXPECT_EQ(FindYieldLineKerbPoint(r, a, rho, 1.0, &x, &a->CalculatedEntry), c.found) << c.need;
  }
  DropRoundabout(r);
}

TEST_F(ArmKerbsTest, RepeatedRecalculationsKeepOneConflictPathPerCentreLine) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.1, 4.2};
  JunctionRoundabout *r = Place(plan, kPlacements[1], false);
  for (int32_t pass = 0; pass < 1000; ++pass) {
    r->CalculationState &= ~kCalcGeometryCurrent;
    for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) a->CalculationFlags = 0;
    // Without the capacity-model stage, whose conflict circles join the same list, and without fitting
    // the fastest paths a thousand times.
    ASSERT_EQ(RecalculateRoundabout(r, JCALC_SkipSurfaceLines | JCALC_AllowSkipSurfaceLines | JCALC_SkipRadiusAndDisplay |
                                           JCALC_SkipArcady | JCALC_DropFastestLines),
              1);
    int32_t records = 0, centreLines = 0;
    for (auto *c = static_cast<DwgEntityPLine *>(r->VehicleConflictPathList.Head); c; c = NextRecord(c)) ++records;
    for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a))
      centreLines += (a->CalculatedEntry.CentreLine.GetFirstVertex() ? 1 : 0) + (a->CalculatedExit.CentreLine.GetFirstVertex() ? 1 : 0);
    ASSERT_EQ(records, centreLines) << pass;
    ASSERT_EQ(centreLines, 6);
  }
  DropRoundabout(r);
}

// ---- Spline join ------------------------------------------------------------------------------------------

TEST_F(ArmKerbsTest, SplineJoinAppendsOnePointPerStepAndShowsItsHandles) {
  const sPoint p0{1e9, -1e9, 0.0};
  const double step = 300.0;
  struct Case {
    double distance;
    int32_t result, vertices;
  } cases[] = {{step, -1, 1}, {10.0 * step, 1, 11}, {10.5 * step, 1, 11}, {0.5 * step, -1, 1}};
  for (const Case &c : cases) {
    const double angle = 0.7;
    const sPoint p1{p0.x + c.distance * std::cos(angle), p0.y + c.distance * std::sin(angle), 0.0};
    sPLine line, m1, m2;
    line.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
    EXPECT_EQ(BuildSplineJoinPolyline(&line, 1.0, step, &p0, angle + 0.4, &p1, angle - 0.4, nullptr, &m1, &m2), c.result);
    EXPECT_EQ(line.Vertexes(), c.vertices) << c.distance;
    if (c.result == 1) {
      EXPECT_NEAR(Dist(line.GetFirstVertex()->Next->Point, p0), 0.0, 1e-6);
      EXPECT_NEAR(Dist(line.GetLastVertex()->Point, p1), 0.0, 1e-6);
      // No tension given: the handles reach 0.35 of the distance along the end directions.
      ASSERT_EQ(m1.Vertexes(), 2);
      ASSERT_EQ(m2.Vertexes(), 2);
      const sPoint h1{p0.x + 0.35 * c.distance * std::cos(angle + 0.4), p0.y + 0.35 * c.distance * std::sin(angle + 0.4), 0};
      const sPoint h2{p1.x - 0.35 * c.distance * std::cos(angle - 0.4), p1.y - 0.35 * c.distance * std::sin(angle - 0.4), 0};
      EXPECT_NEAR(Dist(m1.GetFirstVertex()->Point, p0), 0.0, 1e-6);
      EXPECT_NEAR(Dist(m1.GetLastVertex()->Point, h1), 0.0, 1e-6);
      EXPECT_NEAR(Dist(m2.GetFirstVertex()->Point, p1), 0.0, 1e-6);
      EXPECT_NEAR(Dist(m2.GetLastVertex()->Point, h2), 0.0, 1e-6);
    }
    line.Drop();
    m1.Drop();
    m2.Drop();
  }
  EXPECT_EQ(BuildSplineJoinPolyline(nullptr, 1.0, step, &p0, 0.0, &p0, 0.0, nullptr, nullptr, nullptr), -1);
}
