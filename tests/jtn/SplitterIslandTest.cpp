// Splitter islands: the fault table of the validation, the fillet centres against the lines they are
// measured from, the closed outline, the roundabout end and side constructions and the nose, for arms at
// every orientation (due west included), far from the origin, at three drawing-unit factors and mirrored
// with left-hand traffic. Distances, areas and crossings are measured with the plane references of
// tests/jtn/IslandGeometry.h, not with the module's helpers.
#include "tests/jtn/IslandGeometry.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/PolylineTestHelpers.h"

#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Islands.h"

#include <functional>
#include <vector>

using namespace island_reference;

namespace {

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
};

// Island parameters in metres (the fixture turns them into database units).
struct IslandPlan {
  uint32_t flags = kIslandEntryFollows | kIslandExitFollows | 0x60;  // as on a new arm
  double length = 0.0;
  double entryRadius = 0.0, exitRadius = 0.0, endRadius = 0.0;
  double A[4] = {0.5, 0.5, 0.5, 0.5}, B[4] = {0.5, 0.5, 0.5, 0.5}, R[4] = {0.2, 0.2, 0.0, 0.0};
};

// The mouth line's circle: through the entry line intersect, the entry island intersect and the exit line
// intersect.
bool CircleThrough(const sPoint &a, const sPoint &b, const sPoint &c, sPoint *centre, double *radius) {
  const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  if (d == 0.0) return false;
  // Relative to a, so that far coordinates keep their precision.
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double e = 2.0 * (bx * cy - by * cx);
  const double ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / e;
  const double uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / e;
  *centre = sPoint{a.x + ux, a.y + uy, 0.0};
  *radius = std::hypot(ux, uy);
  return true;
}

// Distance of p from the infinite line through a and b.
double DistToLine(const sPoint &p, const sPoint &a, const sPoint &b) {
  return std::fabs(Cross(a, b, p)) / Dist(a, b);
}

}  // namespace

class SplitterIslandTest : public JunctionTest {
 protected:
  // The plan placed as asked, every arm with an island of the given plan, entries and exits built.
  JunctionRoundabout *Place(RoundaboutPlan &caller, const Placement &p, bool mirror, const IslandPlan &island) {
    caller.factor = p.factor;
    RoundaboutPlan plan = caller;
    const LayoutTransform t{p.rotation, p.move, mirror};
    plan.centre = t.Apply(sPoint{0.0, 0.0, 0.0});
    for (double &b : plan.bearings) b = t.Bearing(b);
    plan.driveSide = mirror ? kDriveLeftHand : kDriveRightHand;
    JunctionRoundabout *r = NewRoundabout(plan);
    PrepareRoundaboutCalculation(r);
    for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) {
      a->Flags |= ARM_BlendPointPlaced | ARM_SplitterIsland;
      a->EntryIslandRadius = Units(plan, 30.0);
      a->ExitIslandRadius = Units(plan, 40.0);
      a->EntryLineRadius = Units(plan, 20.0);
      a->ExitLineRadius = Units(plan, 30.0);
      a->EntryExitRadius = Units(plan, 15.0);
      SetIsland(plan, a, island);
      PrepareArmForCalculation(r, a);
    }
    const uint32_t n = uint32_t(plan.bearings.size());
    IntersectJunctionArms(r, n);
    SortJunctionArms(r, n);
    EXPECT_EQ(CalculateArmEntriesAndExits(r, n), 1);
    return r;
  }
  static void SetIsland(const RoundaboutPlan &plan, JunctionArm *arm, const IslandPlan &p) {
    JunctionIsland &island = arm->SplitterIsland;
    island.Flags = p.flags;
    island.IslandLength = Units(plan, p.length);
    island.EntryArc.Radius = Units(plan, p.entryRadius);
    island.ExitArc.Radius = Units(plan, p.exitRadius);
    island.ICDArc.Radius = Units(plan, p.endRadius);
    for (int32_t k = 0; k < 4; ++k) {
      island.ArcGroups[k].OffsetA = Units(plan, p.A[k]);
      island.ArcGroups[k].OffsetB = Units(plan, p.B[k]);
      island.ArcGroups[k].FilletRadius = Units(plan, p.R[k]);
    }
  }
  static JunctionArm *ArmAt(JunctionRoundabout *r, int32_t slot) { return r->ArmTable[slot].Arm; }
  static uint32_t Count(JunctionRoundabout *r) {
    uint32_t n = 0;
    while (n < uint32_t(kJunctionArmSlots) && r->ArmTable[n].Arm) ++n;
    return n;
  }
  // The island and crossing lines the fixture does not know about.
  static void DropIslandLines(JunctionRoundabout *r) {
    for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) {
      JunctionIsland &island = a->SplitterIsland;
      for (JunctionIslandArc *arc : {&island.EntryArc, &island.ExitArc, &island.ICDArc}) DropsPLineVertexList(&arc->KerbLine);
      for (sPLine &l : island.ConstructionLines) DropsPLineVertexList(&l);
      for (sPLine *l : {&island.KerbLine0, &island.KerbLine1, &island.Crossing.InnerLine, &island.Crossing.OuterLine})
        DropsPLineVertexList(l);
      for (JunctionArmCrossing *c : {&a->EntryCrossing, &a->ExitCrossing}) {
        DropsPLineVertexList(&c->InnerLine);
        DropsPLineVertexList(&c->OuterLine);
      }
    }
  }
  void Drop(JunctionRoundabout *r) {
    DropIslandLines(r);
    DropRoundabout(r);
  }
};

// ---- Validation ------------------------------------------------------------------------------------------

TEST_F(SplitterIslandTest, ValidationNamesTheFirstConflictingParameters) {
  RoundaboutPlan plan;
  plan.centreGap = 0.5;
  plan.bearings = {0.0, GEN_HALF_PI, GEN_PI, 3.0 * GEN_HALF_PI};
  JunctionRoundabout *r = Place(plan, kPlacements[0], false, IslandPlan());
  JunctionArm *west = nullptr;
  for (uint32_t i = 0; i < Count(r); ++i)
    if (std::fabs(std::cos(ArmAt(r, i)->RotationAngle) + 1.0) < 1e-9) west = ArmAt(r, i);
  ASSERT_NE(west, nullptr);
  ASSERT_TRUE(CalculateSplitterIsland(r, west)) << west->SplitterIsland.Flags3;
  EXPECT_EQ(west->SplitterIsland.Flags3, 0u);
  JunctionIsland &island = west->SplitterIsland;
  JunctionIslandArcGroup *g = island.ArcGroups;
  const JunctionIsland saved = island;  // parameters and centres only are restored below
  const double m = Units(plan, 1.0), R = r->InscribedCircleRadius();
  const sPoint entryIC = west->EntryIntersect.IslandCentre, exitIC = west->ExitIntersect.IslandCentre;
  // A point of the arm's radial at a distance from the centre (inside the island near the mouth).
  auto radial = [&](double d) { return Along(r->Location, d, west->RotationAngle); };
  struct Row {
    const char *what;
    std::function<void()> change;
    bool second;
    uint32_t faults;
  } rows[] = {
      {"A2 < 0", [&] { g[2].OffsetA = -0.1 * m; }, true, 16},
      {"B2 < 0 with A2 < 0: A2 first", [&] { g[2].OffsetB = g[2].OffsetA = -0.1 * m; }, true, 16},
      {"B2 < 0", [&] { g[2].OffsetB = -0.1 * m; }, true, 32},
      {"A0 < 0", [&] { g[0].OffsetA = -0.1 * m; }, true, 1},
      {"B1 < 0", [&] { g[1].OffsetB = -0.1 * m; }, true, 8},
      {"B0 < -R0", [&] { g[0].OffsetB = -g[0].FilletRadius - 0.1 * m; }, true, 2},
      {"A1 < -R1", [&] { g[1].OffsetA = -g[1].FilletRadius - 0.1 * m; }, true, 4},
      {"entry corner on the entry carriageway", [&] { g[0].Centre = entryIC; }, true, 65},
      {"exit corner on the exit carriageway", [&] { g[1].Centre = exitIC; }, true, 136},
      {"nose on the entry carriageway", [&] { g[2].Centre = entryIC; }, true, 288},
      {"nose on the exit carriageway", [&] { g[2].Centre = exitIC; }, true, 272},
      {"second nose on the entry carriageway", [&] { g[3].Centre = entryIC; }, true, 288},
      {"second nose on the exit carriageway", [&] { g[3].Centre = exitIC; }, true, 272},
      {"second nose not checked", [&] { g[3].Centre = exitIC; }, false, 0},
      {"nose inside the inscribed circle", [&] { g[2].Centre = radial(R - 0.1 * m); }, true, 48},
      {"nose within B0", [&] { g[2].Centre = radial(R + 0.4 * m); }, true, 50},
      {"nose within A1", [&] { g[1].OffsetA = 1.0 * m; g[2].Centre = radial(R + 0.75 * m); }, true, 52},
      {"nose within B0 + R0", [&] { g[2].Centre = radial(R + 0.6 * m); }, true, 112},
      {"nose within A1 + R1", [&] { g[1].FilletRadius = 0.4 * m; g[2].Centre = radial(R + 0.8 * m); }, true, 176},
      {"nose within B0 + 2 R0", [&] { g[2].Centre = radial(R + 0.8 * m); }, true, 112},
      {"nose within A1 + 2 R1", [&] { g[1].FilletRadius = 0.3 * m; g[0].FilletRadius = 0.1 * m; g[2].Centre = radial(R + 1.0 * m); }, true, 176},
      {"no room for the nose", [&] { g[2].OffsetB = 100.0 * m; }, true, 304},
      {"exit corner too near the entry side", [&] { g[0].OffsetA = 60.0 * m; }, true, 136},
      {"entry corner too near the exit side", [&] { g[1].OffsetB = 60.0 * m; }, true, 136},
      {"corner room with the larger entry corner", [&] { g[0].OffsetA = 60.0 * m; g[0].OffsetB = 1.0 * m; }, true, 65},
      {"valid", [] {}, true, 0},
  };
  for (const Row &row : rows) {
    for (int32_t k = 0; k < 4; ++k) {
      const JunctionIslandArcGroup &s = saved.ArcGroups[k];
      g[k].OffsetA = s.OffsetA;
      g[k].OffsetB = s.OffsetB;
      g[k].FilletRadius = s.FilletRadius;
      g[k].Centre = s.Centre;
    }
    row.change();
    EXPECT_EQ(ValidateSplitterIsland(r, west, row.second), row.faults == 0) << row.what;
    EXPECT_EQ(island.Flags3, row.faults) << row.what;
  }
  Drop(r);
}

// ---- The island at every orientation ----------------------------------------------------------------------

TEST_F(SplitterIslandTest, CentresOutlineAndTangentsHoldAtEveryOrientationAndScale) {
  for (const bool straight : {false, true}) {
    IslandPlan island;
    if (straight) island.flags = 0x60;
    for (const Placement &p : kPlacements) {
      for (const bool mirror : {false, true}) {
        RoundaboutPlan plan;
    plan.centreGap = 0.5;
        plan.bearings = {0.0, GEN_HALF_PI, GEN_PI, 3.0 * GEN_HALF_PI + 0.2};
        JunctionRoundabout *r = Place(plan, p, mirror, island);
        const double m = Units(plan, 1.0), tol = 1e-6 * m, s = mirror ? -1.0 : 1.0;
        for (uint32_t i = 0; i < Count(r); ++i) {
          JunctionArm *arm = ArmAt(r, i);
          SCOPED_TRACE(testing::Message() << (straight ? "straight" : "follow") << " factor " << p.factor << " rotation "
                                          << p.rotation << (mirror ? " mirrored" : "") << " arm " << i);
          ASSERT_TRUE(CalculateSplitterIsland(r, arm)) << std::hex << arm->SplitterIsland.Flags << std::dec << " faults "
                                                       << arm->SplitterIsland.Flags3;
          const JunctionIsland &is = arm->SplitterIsland;
          const JunctionIslandArcGroup *g = is.ArcGroups;
          EXPECT_EQ(is.Flags & (kIslandTooNarrow | kIslandInvalid), 0u);
          EXPECT_EQ(is.Flags & kIslandAutomaticNose, kIslandAutomaticNose);
          EXPECT_TRUE(is.Flags2 & kIslandNosePlaced);
          // The corner centres at their offsets from the extended inner lines and the mouth arc.
          const std::vector<sPoint> entryLine = Tessellate(arm->CalculatedEntry.ExtendedInnerLine);
          const std::vector<sPoint> exitLine = Tessellate(arm->CalculatedExit.ExtendedInnerLine);
          sPoint mc{};
          double mr = 0.0;
          ASSERT_TRUE(CircleThrough(arm->EntryIntersect.LineIntersect, arm->EntryIntersect.IslandIntersect,
                                    arm->ExitIntersect.LineIntersect, &mc, &mr));
          EXPECT_NEAR(DistToPoints(entryLine, g[0].Centre), g[0].OffsetA + g[0].FilletRadius, 1e-3 * m);
          // The one-segment mouth arc is offset as its chord is: moved square to the chord, bulge kept.
          const sPoint &li = arm->EntryIntersect.LineIntersect, &lx = arm->ExitIntersect.LineIntersect;
          const double chord = Dist(li, lx), nx = -(lx.y - li.y) / chord, ny = (lx.x - li.x) / chord;
          const auto moved = [&](double d) { return sPoint{mc.x + s * d * nx, mc.y + s * d * ny, 0.0}; };
          EXPECT_NEAR(Dist(g[0].Centre, moved(g[0].OffsetB + g[0].FilletRadius)), mr, tol);
          EXPECT_NEAR(Dist(g[1].Centre, moved(g[1].OffsetA + g[1].FilletRadius)), mr, tol);
          EXPECT_NEAR(DistToPoints(exitLine, g[1].Centre), g[1].OffsetB + g[1].FilletRadius, 1e-3 * m);
          // The automatic nose keeps its offsets from both lines.
          if (!(is.Flags & kIslandOpenNose)) {
            EXPECT_NEAR(DistToPoints(exitLine, g[2].Centre), g[2].OffsetA + g[2].FilletRadius, 1e-3 * m);
            EXPECT_NEAR(DistToPoints(entryLine, g[2].Centre), g[2].OffsetB + g[2].FilletRadius, 1e-3 * m);
          }
          // The roundabout end (equal radii): offset exactly R0 and R1 from the centres, tangent at both ends.
          const sPoint &T0 = g[0].TangentPointB, &T1 = g[1].TangentPointA;
          EXPECT_NEAR(Dist(T0, g[0].Centre), g[0].FilletRadius, tol);
          EXPECT_NEAR(Dist(T1, g[1].Centre), g[1].FilletRadius, tol);
          EXPECT_NEAR(DistToLine(g[0].Centre, T0, T1), g[0].FilletRadius, tol);
          EXPECT_NEAR(DistToLine(g[1].Centre, T0, T1), g[1].FilletRadius, tol);
          // The end lies on the roundabout's side of the corner centres.
          EXPECT_LT(Dist(T0, r->Location), Dist(g[0].Centre, r->Location));
          // The side kerbs touch their corner circles.
          EXPECT_NEAR(Dist(g[0].TangentPointA, g[0].Centre), g[0].FilletRadius, 1e-3 * m);
          EXPECT_NEAR(Dist(g[1].TangentPointB, g[1].Centre), g[1].FilletRadius, 1e-3 * m);
          // The outline: entry side, end, exit side; closed, simple, turning with the traffic.
          const std::vector<sPoint> ring = Tessellate(is.KerbLine0);
          ASSERT_GT(ring.size(), 4u);
          EXPECT_NEAR(Dist(ring.front(), ring.back()), 0.0, 1e-3 * m);
          EXPECT_FALSE(RingCrossesItself(std::vector<sPoint>(ring.begin(), ring.end() - 1)));
          EXPECT_GT(s * Area(ring), 0.0);
          EXPECT_NEAR(Dist(is.KerbLine0.GetFirstVertex()->Point, is.EntryArc.KerbLine.GetFirstVertex()->Point), 0.0, tol);
          EXPECT_LT(DistToPoints(ring, T0), 1e-3 * m);
          EXPECT_LT(DistToPoints(ring, T1), 1e-3 * m);
          // Following the lines, every outline point keeps off both inner lines (the straight construction
          // is a chord and may cut a curving line).
          for (const sPoint &q : straight ? std::vector<sPoint>() : ring) {
            EXPECT_GT(DistToPoints(entryLine, q) + 1e-3 * m, std::min(g[0].OffsetA, g[2].OffsetB));
            EXPECT_GT(DistToPoints(exitLine, q) + 1e-3 * m, std::min(g[1].OffsetB, g[2].OffsetA));
          }
          // The centre line runs from the nose to the roundabout end.
          const sPLine &centre = is.ConstructionLines[ISLAND_CentreLine];
          ASSERT_TRUE(centre.GetFirstVertex());
          EXPECT_LT(DistToPoints(Tessellate(is.ICDArc.KerbLine), centre.GetLastVertex()->Point), 1e-3 * m);
          // The fillets point into the arm's own work lines.
          EXPECT_EQ(g[0].LineA, &is.ConstructionLines[ISLAND_EntryWorkLine]);
          EXPECT_EQ(g[1].LineB, &is.ConstructionLines[ISLAND_ExitWorkLine]);
          EXPECT_EQ(g[2].LineA, &is.ConstructionLines[ISLAND_ExitWorkLine]);
        }
        Drop(r);
      }
    }
  }
}

TEST_F(SplitterIslandTest, LeftHandTrafficGivesTheMirroredOutline) {
  for (const bool straight : {false, true}) {
    IslandPlan island;
    if (straight) island.flags = 0x60;
    island.R[0] = 0.4;
    island.R[1] = 0.25;
    RoundaboutPlan plan;
    plan.centreGap = 0.5;
    plan.bearings = {0.4, 2.0, 4.7};
    JunctionRoundabout *right = Place(plan, kPlacements[0], false, island);
    JunctionRoundabout *left = Place(plan, kPlacements[0], true, island);
    const double tol = Units(plan, 1e-6);
    for (uint32_t i = 0; i < Count(right); ++i) {
      JunctionArm *a = ArmAt(right, i);
      JunctionArm *b = nullptr;
      for (uint32_t k = 0; k < Count(left); ++k)
        if (std::fabs(std::remainder(ArmAt(left, k)->RotationAngle + a->RotationAngle, GEN_TWO_PI)) < 1e-9) b = ArmAt(left, k);
      ASSERT_NE(b, nullptr);
      ASSERT_TRUE(CalculateSplitterIsland(right, a));
      ASSERT_TRUE(CalculateSplitterIsland(left, b));
      // The same outline point for point (the step of the kerb points may round one more or less).
      std::vector<sPoint> p = Tessellate(a->SplitterIsland.KerbLine0), q = Tessellate(b->SplitterIsland.KerbLine0);
      for (sPoint &v : q) v.y = -v.y;
      for (const sPoint &v : p) EXPECT_LT(DistToPoints(q, v), tol) << i;
      for (const sPoint &v : q) EXPECT_LT(DistToPoints(p, v), tol) << i;
      EXPECT_NEAR(Area(p), -Area(Tessellate(b->SplitterIsland.KerbLine0)), 1e-9 * std::fabs(Area(p))) << i;
    }
    Drop(right);
    Drop(left);
  }
}

// ---- Side and end constructions -----------------------------------------------------------------------------

TEST_F(SplitterIslandTest, EndAndSideConstructionsTouchTheirCircles) {
  struct Case {
    const char *what;
    uint32_t flags;
    double R0, R1, entryRadius, endRadius;
  } cases[] = {
      {"straight end, larger entry corner", 0x60, 0.6, 0.2, 0.0, 0.0},
      {"straight end, larger exit corner", 0x60, 0.2, 0.6, 0.0, 0.0},
      {"end arc", 0x60 | kIslandEndFollows, 0.3, 0.5, 0.0, 30.0},
      {"entry side arc", 0x60 | kIslandEntryFollows, 0.3, 0.3, 60.0, 0.0},
  };
  for (const Case &c : cases) {
    for (const Placement &p : kPlacements) {
      for (const bool mirror : {false, true}) {
        IslandPlan island;
        island.flags = c.flags;
        island.R[0] = c.R0;
        island.R[1] = c.R1;
        island.entryRadius = c.entryRadius;
        island.endRadius = c.endRadius;
        RoundaboutPlan plan;
    plan.centreGap = 0.5;
        plan.bearings = {0.0, GEN_PI};
        JunctionRoundabout *r = Place(plan, p, mirror, island);
        const double m = Units(plan, 1.0), tol = 1e-6 * m;
        for (uint32_t i = 0; i < Count(r); ++i) {
          JunctionArm *arm = ArmAt(r, i);
          SCOPED_TRACE(testing::Message() << c.what << " factor " << p.factor << " rotation " << p.rotation
                                          << (mirror ? " mirrored" : "") << " arm " << i);
          ASSERT_TRUE(CalculateSplitterIsland(r, arm)) << arm->SplitterIsland.Flags3;
          const JunctionIsland &is = arm->SplitterIsland;
          const JunctionIslandArcGroup *g = is.ArcGroups;
          const sPoint &T0 = g[0].TangentPointB, &T1 = g[1].TangentPointA;
          EXPECT_NEAR(Dist(T0, g[0].Centre), g[0].FilletRadius, tol);
          EXPECT_NEAR(Dist(T1, g[1].Centre), g[1].FilletRadius, tol);
          if (c.endRadius == 0.0) {
            // The two-step tangent: tangent to the smaller circle at its point; the larger circle's point
            // on its radius.
            const bool entryLarger = c.R0 > c.R1;
            EXPECT_NEAR(DistToLine(entryLarger ? g[1].Centre : g[0].Centre, T0, T1), entryLarger ? g[1].FilletRadius : g[0].FilletRadius, tol);
          } else {
            // The end arc: its centre M lies on both radii through the tangent points, the arc's radius away.
            const double rho = is.ICDArc.Radius;
            const sPoint M{g[0].Centre.x + (T0.x - g[0].Centre.x) * (rho + g[0].FilletRadius) / g[0].FilletRadius,
                           g[0].Centre.y + (T0.y - g[0].Centre.y) * (rho + g[0].FilletRadius) / g[0].FilletRadius, 0.0};
            EXPECT_NEAR(Dist(M, g[1].Centre), rho + g[1].FilletRadius, 1e-4 * m);
            // Up to T1, where the exit corner's fillet follows.
            for (const sPLineVertex *v = is.ICDArc.KerbLine.GetFirstVertex(); v && Dist(v->Point, T1) > tol; v = v->Next) {
              EXPECT_NEAR(Dist(v->Point, M), rho, 1e-4 * m);
            }
          }
          if (c.entryRadius > 0.0) {
            const double rho = is.EntryArc.Radius;
            const sPoint &Tn = g[2].TangentPointB, &Tc = g[0].TangentPointA;
            EXPECT_NEAR(Dist(Tn, g[2].Centre), g[2].FilletRadius, tol);
            EXPECT_NEAR(Dist(Tc, g[0].Centre), g[0].FilletRadius, tol);
            const sPoint M{g[0].Centre.x + (Tc.x - g[0].Centre.x) * (rho + g[0].FilletRadius) / g[0].FilletRadius,
                           g[0].Centre.y + (Tc.y - g[0].Centre.y) * (rho + g[0].FilletRadius) / g[0].FilletRadius, 0.0};
            EXPECT_NEAR(Dist(M, g[2].Centre), rho + g[2].FilletRadius, 1e-4 * m);
            // The arc bends away from the island: its centre lies on the entry carriageway.
            EXPECT_GT(Dist(M, arm->EntryIntersect.IslandCentre), 0.0);
          }
          const std::vector<sPoint> ring = Tessellate(is.KerbLine0);
          EXPECT_NEAR(Dist(ring.front(), ring.back()), 0.0, 1e-3 * m);
          EXPECT_FALSE(RingCrossesItself(std::vector<sPoint>(ring.begin(), ring.end() - 1)));
        }
        Drop(r);
      }
    }
  }
}

TEST_F(SplitterIslandTest, ASideArcTooSmallForTheGapIsTheStraightSide) {
  RoundaboutPlan plan;
    plan.centreGap = 0.5;
  plan.bearings = {0.7, 3.9};
  IslandPlan straight;
  straight.flags = 0x60;
  IslandPlan small = straight;
  small.flags |= kIslandEntryFollows | kIslandExitFollows | kIslandEndFollows;
  small.entryRadius = small.exitRadius = small.endRadius = 0.001;
  JunctionRoundabout *a = Place(plan, kPlacements[1], false, straight);
  JunctionRoundabout *b = Place(plan, kPlacements[1], false, small);
  for (uint32_t i = 0; i < Count(a); ++i) {
    ASSERT_TRUE(CalculateSplitterIsland(a, ArmAt(a, i)));
    ASSERT_TRUE(CalculateSplitterIsland(b, ArmAt(b, i)));
    EXPECT_EQ(sPLineCRC(&ArmAt(a, i)->SplitterIsland.KerbLine0), sPLineCRC(&ArmAt(b, i)->SplitterIsland.KerbLine0));
  }
  Drop(a);
  Drop(b);
}

// ---- Failures and the nose -------------------------------------------------------------------------------

TEST_F(SplitterIslandTest, FailuresLeaveTheirBitsAndOnlyTheLinesTheyShow) {
  RoundaboutPlan plan;
    plan.centreGap = 0.5;
  plan.bearings = {0.0, GEN_PI};
  IslandPlan narrow;
  narrow.A[0] = 60.0;
  IslandPlan invalid;
  invalid.A[2] = -0.5;
  {
    JunctionRoundabout *r = Place(plan, kPlacements[2], false, narrow);
    JunctionArm *arm = ArmAt(r, 0);
    EXPECT_FALSE(CalculateSplitterIsland(r, arm));
    const JunctionIsland &is = arm->SplitterIsland;
    EXPECT_TRUE(is.Flags & kIslandTooNarrow);
    for (const sPLine *l : {&is.KerbLine0, &is.KerbLine1, &is.EntryArc.KerbLine, &is.ExitArc.KerbLine, &is.ICDArc.KerbLine,
                            &is.ConstructionLines[0], &is.ConstructionLines[1], &is.ConstructionLines[2], &is.ConstructionLines[3]})
      EXPECT_EQ(l->GetFirstVertex(), nullptr);
    Drop(r);
  }
  {
    JunctionRoundabout *r = Place(plan, kPlacements[2], false, invalid);
    JunctionArm *arm = ArmAt(r, 0);
    EXPECT_FALSE(CalculateSplitterIsland(r, arm));
    const JunctionIsland &is = arm->SplitterIsland;
    EXPECT_TRUE(is.Flags & kIslandInvalid);
    EXPECT_EQ(is.Flags3, uint32_t(ISLANDFAULT_A2));
    EXPECT_EQ(is.KerbLine0.GetFirstVertex(), nullptr);
    // The centre polygon: entry corner, nose, exit corner, back to the entry corner (single nose).
    std::vector<sPoint> k;
    for (const sPLineVertex *v = is.KerbLine1.GetFirstVertex(); v; v = v->Next) k.push_back(v->Point);
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(Dist(k[0], is.ArcGroups[0].Centre), 0.0);
    EXPECT_EQ(Dist(k[1], is.ArcGroups[2].Centre), 0.0);
    EXPECT_EQ(Dist(k[2], is.ArcGroups[1].Centre), 0.0);
    EXPECT_EQ(Dist(k[3], is.ArcGroups[0].Centre), 0.0);
    // A recalculation with the fault mended clears the bits and builds the outline.
    arm->SplitterIsland.ArcGroups[2].OffsetA = Units(plan, 0.5);
    EXPECT_TRUE(CalculateSplitterIsland(r, arm));
    EXPECT_EQ(is.Flags & (kIslandInvalid | kIslandTooNarrow), 0u);
    EXPECT_EQ(is.KerbLine1.GetFirstVertex(), nullptr);
    EXPECT_NE(is.KerbLine0.GetFirstVertex(), nullptr);
    // Without an exit nothing is built and the bits stay.
    arm->Flags |= ARM_NoExit;
    arm->SplitterIsland.Flags |= kIslandInvalid;
    EXPECT_TRUE(CalculateSplitterIsland(r, arm));
    EXPECT_TRUE(is.Flags & kIslandInvalid);
    EXPECT_EQ(is.KerbLine0.GetFirstVertex(), nullptr);
    Drop(r);
  }
}

TEST_F(SplitterIslandTest, TheNoseFollowsTheIslandLength) {
  // Far out the inner lines run the centre gap apart: the measured width is that gap.
  struct Case {
    const char *what;
    double gap, length, R2, B2, A3;
    bool single;
    double A2, storedB2;
  } cases[] = {
      {"beyond the blend point: automatic", 0.5, 45.0, 0.2, 0.5, 0.5, true, 0.5, 0.5},
      {"too narrow: A2 takes the shortage", 1.0, 30.0, 0.2, 0.5, 0.5, true, 0.1, 0.5},
      {"too narrow: B2 takes the rest", 1.0, 30.0, 0.2, 0.9, 0.5, true, 0.0, 0.6},
      {"too narrow: neither below 0", 1.0, 30.0, 0.6, 0.5, 0.5, true, 0.0, 0.0},
      {"wide enough: two centres", 4.0, 30.0, 0.3, 0.5, 0.5, false, 0.5, 0.5},
  };
  for (const Case &c : cases) {
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (mirror ? " mirrored" : ""));
      RoundaboutPlan plan;
    plan.centreGap = 0.5;
      plan.bearings = {GEN_PI, 0.0};
      plan.centreGap = c.gap;
      IslandPlan island;
      island.length = c.length;
      island.R[2] = c.R2;
      island.B[2] = c.B2;
      island.A[3] = c.A3;
      JunctionRoundabout *r = Place(plan, kPlacements[3], mirror, island);
      JunctionArm *arm = ArmAt(r, 0);
      CalculateSplitterIsland(r, arm);
      const JunctionIsland &is = arm->SplitterIsland;
      const JunctionIslandArcGroup *g = is.ArcGroups;
      const double m = Units(plan, 1.0);
      EXPECT_EQ((is.Flags & kIslandAutomaticNose) != 0, c.single);
      EXPECT_NEAR(g[2].OffsetA, c.A2 * m, 1e-6 * m);
      EXPECT_NEAR(g[2].OffsetB, c.storedB2 * m, 1e-6 * m);
      if (c.length > 0.0 && c.length < 40.0) {
        EXPECT_EQ(g[3].FilletRadius, g[2].FilletRadius);
      }
      if (!c.single) {
        ASSERT_FALSE(is.Flags & (kIslandInvalid | kIslandTooNarrow)) << is.Flags3;
        // Both nose centres on the cross line at the island length, each at its offset from its line.
        EXPECT_NEAR(DistToPoints(Tessellate(arm->CalculatedEntry.ExtendedInnerLine), g[2].Centre), (c.B2 + c.R2) * m, 1e-3 * m);
        EXPECT_NEAR(DistToPoints(Tessellate(arm->CalculatedExit.ExtendedInnerLine), g[3].Centre), (c.A3 + c.R2) * m, 1e-3 * m);
        const double along = Dist(arm->IntersectPoint, g[2].Centre), square = DistToLine(g[2].Centre, arm->IntersectPoint, arm->BlendPoint);
        EXPECT_NEAR(std::sqrt(along * along - square * square), (c.length - c.R2) * m, 1e-3 * m);
        // The nose end: arc, straight across, arc; the outline closed and simple.
        EXPECT_NEAR(Dist(g[2].TangentPointA, g[2].Centre), c.R2 * m, 1e-6 * m);
        EXPECT_NEAR(Dist(g[3].TangentPointB, g[3].Centre), c.R2 * m, 1e-6 * m);
        const std::vector<sPoint> ring = Tessellate(is.KerbLine0);
        EXPECT_NEAR(Dist(ring.front(), ring.back()), 0.0, 1e-3 * m);
        EXPECT_FALSE(RingCrossesItself(std::vector<sPoint>(ring.begin(), ring.end() - 1)));
        EXPECT_GT((mirror ? -1.0 : 1.0) * Area(ring), 0.0);
      }
      Drop(r);
    }
  }
}

TEST_F(SplitterIslandTest, MouthLinesAndWidthsAgainstTheirConstruction) {
  RoundaboutPlan plan;
    plan.centreGap = 0.5;
  plan.bearings = {GEN_PI, 0.5};
  JunctionRoundabout *r = Place(plan, kPlacements[1], false, IslandPlan());
  JunctionArm *arm = ArmAt(r, 0);
  const double m = Units(plan, 1.0);
  for (int32_t mode : {1, 2}) {
    OwnedPLine line;
    BuildArmEntryToExitLine(r, arm, &line.line, mode);
    const std::vector<sPoint> pts = Tessellate(line.line, 20000);
    const sPoint through = mode == 1 ? arm->IntersectPoint : arm->EntryIntersect.IslandIntersect;
    EXPECT_LT(DistToPoints(pts, through), 1e-3 * m) << mode;
  }
  {
    OwnedPLine line;
    BuildArmEntryToExitLine(r, arm, &line.line, 0);
    for (const sPLineVertex *v = line.line.GetFirstVertex(); v; v = v->Next)
      EXPECT_NEAR(Dist(v->Point, r->Location), Dist(arm->EntryIntersect.LineIntersect, r->Location), 1e-6 * m);
    OwnedPLine none;
    BuildArmEntryToExitLine(r, arm, &none.line, 3);
    EXPECT_EQ(none.line.GetFirstVertex(), nullptr);
  }
  // Far out the inner lines run the centre gap apart.
  sPoint e{}, x{}, q{};
  EXPECT_NEAR(MeasureArmWidthAtDistance(r, arm, 35.0 * m, &e, &x, &q, nullptr), plan.centreGap * m, 1e-6 * m);
  EXPECT_NEAR(Dist(q, arm->IntersectPoint), 35.0 * m, 1e-6 * m);
  EXPECT_EQ(MeasureArmWidthAtDistance(r, arm, 500.0 * m, &e, &x, &q, nullptr), 0.0);
  Drop(r);
}

// ---- Pedestrian crossings ----------------------------------------------------------------------------------

namespace {

// Walking back from the last point: the distance to the first segment that passes within tol of p; -1 if none.
double StationFromEnd(const std::vector<sPoint> &pts, const sPoint &p, double tol, double *direction = nullptr) {
  double walked = 0.0;
  for (size_t i = pts.size(); i-- > 1;) {
    if (DistToSegment(p, pts[i], pts[i - 1]) <= tol) {
      if (direction) *direction = std::atan2(pts[i - 1].y - pts[i].y, pts[i - 1].x - pts[i].x);
      return walked + Dist(pts[i], p);
    }
    walked += Dist(pts[i], pts[i - 1]);
  }
  return -1.0;
}
double Length(const std::vector<sPoint> &pts) {
  double l = 0.0;
  for (size_t i = 1; i < pts.size(); ++i) l += Dist(pts[i - 1], pts[i]);
  return l;
}
double LineDirection(const sPLine &line) { return std::atan2(line.GetLastVertex()->Point.y - line.GetFirstVertex()->Point.y, line.GetLastVertex()->Point.x - line.GetFirstVertex()->Point.x); }
double AngleGap(double a, double b) { return std::fabs(std::remainder(a - b, GEN_TWO_PI)); }

int32_t CountWarnings(Junction *j, int16_t test) {
  int32_t n = 0;
  for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
    if (w->TestID == test) ++n;
  return n;
}
const WarningSymbol *FindWarning(Junction *j, int16_t test) {
  for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
    if (w->TestID == test) return w;
  return nullptr;
}

struct CrossingPlan {
  int32_t type = 1;
  int32_t flags = 0;
  double offset = 3.0, width = 2.0, angle = 0.0;
};

void SetCrossing(const RoundaboutPlan &plan, JunctionArmCrossing *c, const CrossingPlan &p) {
  const double m = 1e6 * (plan.factor == 0.0 ? 1.0 : plan.factor);
  c->Type = p.type;
  c->Flags = p.flags;
  c->Offset = p.offset * m;
  c->Width = p.width * m;
  c->Angle = p.angle;
}

}  // namespace

TEST_F(SplitterIslandTest, CrossingLinesAndGripsAtEveryOrientationAndScale) {
  for (const Placement &p : kPlacements) {
    for (const bool mirror : {false, true}) {
      RoundaboutPlan plan;
      plan.centreGap = 0.5;
      plan.bearings = {0.0, GEN_HALF_PI, GEN_PI, 3.0 * GEN_HALF_PI + 0.2};
      JunctionRoundabout *r = Place(plan, p, mirror, IslandPlan());
      const double m = Units(plan, 1.0), tol = 1e-6 * m, drive = mirror ? -1.0 : 1.0;
      for (uint32_t i = 0; i < Count(r); ++i) {
        JunctionArm *arm = ArmAt(r, i);
        SCOPED_TRACE(testing::Message() << "factor " << p.factor << " rotation " << p.rotation << (mirror ? " mirrored" : "") << " arm " << i);
        arm->Flags |= ARM_PedestrianCrossing;
        SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, 5.0, 3.0, 0.2});
        SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{1, 0, 4.0, 2.5, -0.1});
        ASSERT_TRUE(CalculateSplitterIsland(r, arm));
        ASSERT_TRUE(CalculateArmCrossings(r, arm));
        for (const bool exit : {false, true}) {
          const JunctionArmCrossing &c = exit ? arm->ExitCrossing : arm->EntryCrossing;
          const JunctionArmCalculatedSide &side = exit ? arm->CalculatedExit : arm->CalculatedEntry;
          const double s = exit ? -drive : drive;
          ASSERT_EQ(c.InnerLine.Vertexes(), 2) << exit;
          ASSERT_EQ(c.OuterLine.Vertexes(), 2) << exit;
          const std::vector<sPoint> inner = Tessellate(side.InnerDefinitionLine), outer = Tessellate(side.OuterDefinitionLine);
          const sPoint P0 = c.InnerLine.GetFirstVertex()->Point, P1 = c.InnerLine.GetLastVertex()->Point;
          double away = 0.0;
          EXPECT_NEAR(StationFromEnd(inner, P0, tol, &away), c.Offset, 1e-6 * m) << exit;
          EXPECT_LT(DistToPoints(outer, P1), tol) << exit;
          // Skewed by Angle from the square to the inner line, against the driving side.
          EXPECT_LT(AngleGap(LineDirection(c.InnerLine), away + s * GEN_HALF_PI - s * c.Angle), 1e-9) << exit;
          // The outer edge: parallel, Width further from the roundabout, from the inner to the outer line.
          const sPoint Q0 = c.OuterLine.GetFirstVertex()->Point, Q1 = c.OuterLine.GetLastVertex()->Point;
          EXPECT_NEAR(DistToLine(Q0, P0, P1), c.Width, 1e-6 * m) << exit;
          EXPECT_NEAR(DistToLine(Q1, P0, P1), c.Width, 1e-6 * m) << exit;
          EXPECT_LT(DistToPoints(inner, Q0), tol) << exit;
          EXPECT_LT(DistToPoints(outer, Q1), tol) << exit;
          EXPECT_GT(Dist(Q0, arm->IntersectPoint), Dist(P0, arm->IntersectPoint)) << exit;
          // Grips: the inner line's middle, its square foot on the outer line, its last point.
          EXPECT_NEAR(Dist(c.InnerGripPoint, sPoint{(P0.x + P1.x) / 2.0, (P0.y + P1.y) / 2.0, 0.0}), 0.0, tol) << exit;
          EXPECT_NEAR(DistToLine(c.OuterGripPoint, Q0, Q1), 0.0, tol) << exit;
          EXPECT_NEAR(DistToLine(c.OuterGripPoint, c.InnerGripPoint, Along(c.InnerGripPoint, 1.0, LineDirection(c.InnerLine) + GEN_HALF_PI)), 0.0, tol) << exit;
          EXPECT_EQ(Dist(c.AngleGripPoint, P1), 0.0) << exit;
        }
        EXPECT_EQ(CountWarnings(r, 310) + CountWarnings(r, 311), 0);
      }
      Drop(r);
    }
  }
}

TEST_F(SplitterIslandTest, ExitCrossingsCopyContinueOrReverseTheEntry) {
  for (const bool mirror : {false, true}) {
    RoundaboutPlan plan;
    plan.centreGap = 0.5;
    plan.bearings = {GEN_PI, 0.3};
    JunctionRoundabout *r = Place(plan, kPlacements[1], mirror, IslandPlan());
    JunctionArm *arm = ArmAt(r, 0);
    arm->Flags |= ARM_PedestrianCrossing;
    const double m = Units(plan, 1.0), tol = 1e-6 * m, drive = mirror ? -1.0 : 1.0;
    ASSERT_TRUE(CalculateSplitterIsland(r, arm));
    const std::vector<sPoint> entryInner = Tessellate(arm->CalculatedEntry.InnerDefinitionLine);
    const std::vector<sPoint> exitInner = Tessellate(arm->CalculatedExit.InnerDefinitionLine);
    // The two inner lines differ in length: the copied exit must still lie level with the entry.
    ASSERT_GT(std::fabs(Length(entryInner) - Length(exitInner)), 0.01 * m);
    {
      SCOPED_TRACE(mirror ? "copied, mirrored" : "copied");
      SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{3, 0, 5.0, 3.0, 0.0});
      SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{kCrossingCopied, 0x0, 40.0, 9.0, 0.3});
      arm->ExitCrossing.LineType = 7;
      ASSERT_TRUE(CalculateArmCrossings(r, arm));
      const sPoint e = arm->EntryCrossing.InnerLine.GetFirstVertex()->Point, x = arm->ExitCrossing.InnerLine.GetFirstVertex()->Point;
      EXPECT_NEAR(Length(entryInner) - StationFromEnd(entryInner, e, tol), Length(exitInner) - StationFromEnd(exitInner, x, tol), 1e-6 * m);
      EXPECT_NEAR(DistToLine(arm->ExitCrossing.OuterLine.GetFirstVertex()->Point, x, arm->ExitCrossing.InnerLine.GetLastVertex()->Point), 3.0 * m, 1e-6 * m);
      const JunctionArmCrossing &c = arm->ExitCrossing;
      EXPECT_EQ(c.Type, kCrossingCopied);
      EXPECT_EQ(c.Offset, 40.0 * m);
      EXPECT_EQ(c.Width, 9.0 * m);
      EXPECT_EQ(c.Angle, 0.3);
      EXPECT_EQ(c.LineType, 7);
    }
    {
      SCOPED_TRACE(mirror ? "reversed, mirrored" : "reversed");
      SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, 5.0, 3.0, 0.25});
      SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{1, kCrossingReverseEntry, 6.0, 2.0, 0.4});
      ASSERT_TRUE(CalculateArmCrossings(r, arm));
      const double entryDirection = LineDirection(arm->EntryCrossing.InnerLine) + drive * 0.25;
      EXPECT_LT(AngleGap(LineDirection(arm->ExitCrossing.InnerLine), entryDirection + GEN_PI), 1e-9);
      EXPECT_EQ(arm->ExitCrossing.Angle, 0.0);
    }
    {
      SCOPED_TRACE(mirror ? "continued, mirrored" : "continued");
      SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, 5.0, 3.0, 0.15});
      SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{kCrossingContinued, 0, 1.0, 1.0, 0.0});
      ASSERT_TRUE(CalculateArmCrossings(r, arm));
      const JunctionArmCrossing &e = arm->EntryCrossing, &x = arm->ExitCrossing;
      ASSERT_EQ(x.InnerLine.Vertexes(), 2);
      ASSERT_EQ(x.OuterLine.Vertexes(), 2);
      for (const sPLineVertex *v = x.InnerLine.GetFirstVertex(); v; v = v->Next)
        EXPECT_LT(DistToLine(v->Point, e.InnerLine.GetFirstVertex()->Point, e.InnerLine.GetLastVertex()->Point), tol);
      for (const sPLineVertex *v = x.OuterLine.GetFirstVertex(); v; v = v->Next)
        EXPECT_LT(DistToLine(v->Point, e.OuterLine.GetFirstVertex()->Point, e.OuterLine.GetLastVertex()->Point), tol);
      EXPECT_LT(DistToPoints(exitInner, x.InnerLine.GetFirstVertex()->Point), tol);
      EXPECT_LT(DistToPoints(Tessellate(arm->CalculatedExit.OuterDefinitionLine), x.InnerLine.GetLastVertex()->Point), tol);
    }
    {
      SCOPED_TRACE(mirror ? "beyond the inner line, mirrored" : "beyond the inner line");
      // An inner line cut short to its last 4 m: the crossing 6 m out is placed along the alignment.
      sPLine &inner = arm->CalculatedEntry.InnerDefinitionLine;
      const sPoint end = inner.GetLastVertex()->Point;
      const sPoint start = Along(end, 4.0 * m, std::atan2(inner.GetLastVertex()->Prev->Point.y - end.y, inner.GetLastVertex()->Prev->Point.x - end.x));
      DropsPLineVertexList(&inner);
      inner.Add(&start, 0.0, 0, 0, nullptr);
      inner.Add(&end, 0.0, 0, 0, nullptr);
      const double offset = 6.0;
      SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, offset, 2.0, 0.0});
      SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{0, 0, 0.0, 0.0, 0.0});
      ASSERT_TRUE(CalculateArmCrossings(r, arm));
      ASSERT_EQ(arm->EntryCrossing.InnerLine.Vertexes(), 2);
      const sPoint P0 = arm->EntryCrossing.InnerLine.GetFirstVertex()->Point;
      const std::vector<sPoint> alignment = Tessellate(arm->AdjustedAlignment);
      EXPECT_NEAR(StationFromEnd(alignment, P0, tol), offset * m, 1e-6 * m);
    }
    Drop(r);
  }
}

TEST_F(SplitterIslandTest, UnbuildableCrossingsAreReportedAtTheArm) {
  struct Case {
    const char *what;
    CrossingPlan entry, exit;
    int32_t entryWarnings, exitWarnings;
  } cases[] = {
      {"zero entry width", {1, 0, 3.0, 0.0, 0.0}, {1, 0, 3.0, 2.0, 0.0}, 1, 0},
      {"negative exit offset", {1, 0, 3.0, 2.0, 0.0}, {1, 0, -1.0, 2.0, 0.0}, 0, 1},
      {"both built", {1, 0, 3.0, 2.0, 0.0}, {1, 0, 3.0, 2.0, 0.0}, 0, 0},
      {"neither asked for", {0, 0, 3.0, 0.0, 0.0}, {0, 0, 3.0, 0.0, 0.0}, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RoundaboutPlan plan;
    plan.centreGap = 0.5;
    plan.bearings = {GEN_PI, 0.3};
    JunctionRoundabout *r = Place(plan, kPlacements[2], false, IslandPlan());
    JunctionArm *arm = ArmAt(r, 0);
    arm->Flags |= ARM_PedestrianCrossing;
    ASSERT_TRUE(CalculateSplitterIsland(r, arm));
    SetCrossing(plan, &arm->EntryCrossing, c.entry);
    SetCrossing(plan, &arm->ExitCrossing, c.exit);
    ASSERT_TRUE(CalculateArmCrossings(r, arm));
    EXPECT_EQ(arm->EntryCrossing.InnerLine.GetFirstVertex() == nullptr, c.entry.type != 0 && c.entryWarnings == 1 ? true : c.entry.type == 0);
    EXPECT_EQ(arm->EntryCrossing.OuterLine.GetFirstVertex() == nullptr, c.entry.type == 0 || c.entryWarnings == 1);
    EXPECT_EQ(CountWarnings(r, 310), c.entryWarnings);
    EXPECT_EQ(CountWarnings(r, 311), c.exitWarnings);
    for (int16_t test : {int16_t(310), int16_t(311)})
      if (const WarningSymbol *w = FindWarning(r, test)) {
        EXPECT_EQ(Dist(w->Location, arm->IntersectPoint), 0.0);
        EXPECT_EQ(w->CustomID1, arm->ArmIndex);
      }
    Drop(r);
  }
}

// ---- The refuge --------------------------------------------------------------------------------------------

namespace {

bool MeetLines(const sPoint &a, const sPoint &b, const sPoint &c, const sPoint &d, sPoint *out) {
  const double den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
  if (den == 0.0) return false;
  const double t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
  *out = sPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0};
  return true;
}
// The line a-b moved by d to the right of its direction.
void RightOf(const sPoint &a, const sPoint &b, double d, sPoint *a2, sPoint *b2) {
  const double l = Dist(a, b), nx = (b.y - a.y) / l, ny = -(b.x - a.x) / l;
  *a2 = sPoint{a.x + d * nx, a.y + d * ny, 0.0};
  *b2 = sPoint{b.x + d * nx, b.y + d * ny, 0.0};
}
bool HasPoint(const std::vector<sPoint> &pts, const sPoint &p, double tol) {
  for (const sPoint &q : pts)
    if (Dist(p, q) <= tol) return true;
  return false;
}

}  // namespace

TEST_F(SplitterIslandTest, AStraightRefugeCutsTheIslandIntoTwoKerbedPieces) {
  for (const double corner : {0.0, 0.35}) {
    for (const Placement &p : kPlacements) {
      for (const bool mirror : {false, true}) {
        SCOPED_TRACE(testing::Message() << "corner " << corner << " factor " << p.factor << " rotation " << p.rotation
                                        << (mirror ? " mirrored" : ""));
        RoundaboutPlan plan;
        plan.centreGap = 0.5;
        plan.bearings = {GEN_PI, 0.0, GEN_HALF_PI + 0.3};
        IslandPlan straight;
        straight.flags = 0x60;  // straight sides: the strip between the kerbs is a quadrilateral
        JunctionRoundabout *r = Place(plan, p, mirror, straight);
        const double m = Units(plan, 1.0), tol = 1e-6 * m, s = mirror ? -1.0 : 1.0;
        for (uint32_t i = 0; i < Count(r); ++i) {
          JunctionArm *arm = ArmAt(r, i);
          SCOPED_TRACE(i);
          arm->Flags |= ARM_PedestrianCrossing;
          SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, 3.0, 2.0, 0.0});
          SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{1, 0, 3.0, 2.0, 0.0});
          JunctionArmIslandCrossing &refuge = arm->SplitterIsland.Crossing;
          refuge.Type = 1;
          refuge.KerbOffset = 0.3 * m;
          refuge.EntryCornerRadius = corner * m;
          ASSERT_TRUE(CalculateSplitterIsland(r, arm));
          const JunctionIsland &is = arm->SplitterIsland;
          const JunctionIslandArcGroup *g = is.ArcGroups;
          const double whole = std::fabs(Area(Tessellate(is.KerbLine0)));
          ASSERT_TRUE(CalculateArmCrossings(r, arm));
          ASSERT_EQ(refuge.Flags & 0x7F2u, 0u) << std::hex << refuge.Flags;
          ASSERT_TRUE(is.KerbLine1.GetFirstVertex());
          EXPECT_TRUE(is.KerbLine0.Closed);
          // The walk lines run from the entry crossing's start through the island crossing points.
          ASSERT_EQ(refuge.InnerLine.Vertexes(), 4);
          EXPECT_EQ(Dist(refuge.InnerLine.GetFirstVertex()->Point, arm->EntryCrossing.InnerLine.GetFirstVertex()->Point), 0.0);
          EXPECT_EQ(Dist(refuge.InnerLine.GetLastVertex()->Point, arm->ExitCrossing.InnerLine.GetFirstVertex()->Point), 0.0);
          // The kerb ends, worked out here: each walk line across the island moved KerbOffset away from the
          // strip, met with the straight side kerbs.
          const sPoint entryA = g[ISLAND_Nose].TangentPointB, entryB = g[ISLAND_EntryCorner].TangentPointA;
          const sPoint exitA = g[ISLAND_ExitCorner].TangentPointB, exitB = g[ISLAND_Nose].TangentPointA;
          sPoint k1a{}, k1b{}, k2a{}, k2b{}, E1{}, X1{}, E2{}, X2{};
          RightOf(refuge.IntersectPoint[0], refuge.IntersectPoint[2], s * 0.3 * m, &k1a, &k1b);
          RightOf(refuge.IntersectPoint[1], refuge.IntersectPoint[3], -s * 0.3 * m, &k2a, &k2b);
          ASSERT_TRUE(MeetLines(k1a, k1b, entryA, entryB, &E1) && MeetLines(k1a, k1b, exitA, exitB, &X1));
          ASSERT_TRUE(MeetLines(k2a, k2b, entryA, entryB, &E2) && MeetLines(k2a, k2b, exitA, exitB, &X2));
          const std::vector<sPoint> near = Tessellate(is.KerbLine0), nose = Tessellate(is.KerbLine1);
          std::vector<sPoint> noseRing(nose.begin(), nose.end() - (Dist(nose.front(), nose.back()) < tol ? 1 : 0));
          EXPECT_FALSE(RingCrossesItself(near));
          EXPECT_FALSE(RingCrossesItself(noseRing));
          EXPECT_LT(Dist(r->Location, near[0]), Dist(r->Location, nose[0]));
          if (corner == 0.0) {
            // Sharp corners at the kerb ends; the two pieces and the strip make up the island.
            for (const sPoint &q : {E1, X1}) EXPECT_TRUE(HasPoint(near, q, 1e-5 * m));
            for (const sPoint &q : {E2, X2}) EXPECT_TRUE(HasPoint(nose, q, 1e-5 * m));
            const double strip = std::fabs(Area({E1, X1, X2, E2}));
            EXPECT_NEAR(std::fabs(Area(near)) + std::fabs(Area(noseRing)), whole - strip, 1e-6 * whole);
          } else {
            // Every corner arc touches the kerb line and the side it joins.
            int32_t arcs = 0;
            for (const sPLine *piece : {&is.KerbLine0, &is.KerbLine1}) {
              for (const sPLineVertex *v = piece->GetFirstVertex(); v && v->Next; v = v->Next) {
                if (v->Bulge == 0.0) continue;
                sPoint c{};
                double radius = 0.0;
                ASSERT_EQ(CalcArcCentre(v, v->Next, &c, &radius), 1);
                if (std::fabs(radius - corner * m) > 1e-6 * m) continue;  // a fillet of the island itself
                ++arcs;
                const bool first = piece == &is.KerbLine0;
                const double toKerb = first ? DistToLine(c, k1a, k1b) : DistToLine(c, k2a, k2b);
                // Within 10 micrometres: a kilometre unit a million kilometres out keeps no more.
                EXPECT_NEAR(toKerb, corner * m, 1e-5 * m);
                EXPECT_NEAR(std::min(DistToLine(c, entryA, entryB), DistToLine(c, exitA, exitB)), corner * m, 1e-5 * m);
              }
            }
            EXPECT_EQ(arcs, 4);
          }
          EXPECT_EQ(CountWarnings(r, 202), 0);
        }
        Drop(r);
      }
    }
  }
}

TEST_F(SplitterIslandTest, CornersWithoutRoomAreMadeSharpAndReportedOncePerArm) {
  RoundaboutPlan plan;
  plan.centreGap = 0.5;
  plan.bearings = {GEN_PI, 0.0};
  IslandPlan straight;
  straight.flags = 0x60;
  JunctionRoundabout *r = Place(plan, kPlacements[1], true, straight);
  const double m = Units(plan, 1.0);
  JunctionArm *arm = ArmAt(r, 0);
  arm->Flags |= ARM_PedestrianCrossing;
  SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, 3.0, 2.0, 0.0});
  SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{1, 0, 3.0, 2.0, 0.0});
  JunctionArmIslandCrossing &refuge = arm->SplitterIsland.Crossing;
  refuge.Type = 1;
  refuge.KerbOffset = 0.3 * m;
  refuge.EntryCornerRadius = 3.0 * m;  // more than the kerb across the island can take at both ends
  for (int32_t pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(CalculateSplitterIsland(r, arm));
    ASSERT_TRUE(CalculateArmCrossings(r, arm));
    EXPECT_EQ(refuge.Flags & 0x7F2u, 0u);
    EXPECT_EQ(CountWarnings(r, 202), 1) << pass;
    ASSERT_TRUE(arm->SplitterIsland.KerbLine1.GetFirstVertex());
    const WarningSymbol *w = FindWarning(r, 202);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Dist(w->Location, refuge.IntersectPoint[0]), 0.0);
  }
  // The stored radius stays what the user gave.
  EXPECT_EQ(refuge.EntryCornerRadius, 3.0 * m);
  Drop(r);
}

TEST_F(SplitterIslandTest, SkewedCrossingsMeetInTheIsland) {
  for (const Placement &p : kPlacements) {
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(testing::Message() << "factor " << p.factor << " rotation " << p.rotation << (mirror ? " mirrored" : ""));
      RoundaboutPlan plan;
      plan.centreGap = 0.5;
      plan.bearings = {GEN_PI, 0.0};
      IslandPlan straight;
      straight.flags = 0x60;
      JunctionRoundabout *r = Place(plan, p, mirror, straight);
      const double m = Units(plan, 1.0), tol = 1e-6 * m;
      JunctionArm *arm = ArmAt(r, 0);
      arm->Flags |= ARM_PedestrianCrossing;
      SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, 4.5, 2.0, 0.15});
      SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{1, 0, 4.5, 2.0, 0.15});
      JunctionArmIslandCrossing &refuge = arm->SplitterIsland.Crossing;
      refuge.Type = 2;
      refuge.KerbOffset = 0.3 * m;
      ASSERT_TRUE(CalculateSplitterIsland(r, arm));
      ASSERT_TRUE(CalculateArmCrossings(r, arm));
      // The walk lines meet where the two crossing edges do, inside the island.
      const JunctionArmCrossing &e = arm->EntryCrossing, &x = arm->ExitCrossing;
      sPoint X{}, Y{};
      ASSERT_TRUE(MeetLines(e.InnerLine.GetFirstVertex()->Point, e.InnerLine.GetLastVertex()->Point,
                            x.InnerLine.GetFirstVertex()->Point, x.InnerLine.GetLastVertex()->Point, &X));
      ASSERT_TRUE(MeetLines(e.OuterLine.GetFirstVertex()->Point, e.OuterLine.GetLastVertex()->Point,
                            x.OuterLine.GetFirstVertex()->Point, x.OuterLine.GetLastVertex()->Point, &Y));
      ASSERT_EQ(refuge.Flags & 0x7F2u, 0u) << std::hex << refuge.Flags;
      ASSERT_EQ(refuge.InnerLine.Vertexes(), 3);
      ASSERT_EQ(refuge.OuterLine.Vertexes(), 3);
      EXPECT_LT(Dist(refuge.InnerLine.GetFirstVertex()->Next->Point, X), tol);
      EXPECT_LT(Dist(refuge.OuterLine.GetFirstVertex()->Next->Point, Y), tol);
      // Both pieces closed and simple; together smaller than the island by the walk strip.
      const JunctionIsland &is = arm->SplitterIsland;
      ASSERT_TRUE(is.KerbLine1.GetFirstVertex());
      const std::vector<sPoint> near = Tessellate(is.KerbLine0), nose = Tessellate(is.KerbLine1);
      EXPECT_FALSE(RingCrossesItself(near));
      EXPECT_FALSE(RingCrossesItself(std::vector<sPoint>(nose.begin(), nose.end() - 1)));
      // The meeting point of the first kerb lies KerbOffset from the inner walk line's bend side.
      bool bendFound = false;
      for (const sPoint &q : near)
        if (std::fabs(DistToPoints({refuge.InnerLine.GetFirstVertex()->Point, X, refuge.InnerLine.GetLastVertex()->Point}, q) - 0.3 * m) < 1e-6 * m)
          bendFound = true;
      EXPECT_TRUE(bendFound);
      Drop(r);
    }
  }
}

namespace {

// A point on the polyline: its segment and the fraction along it.
struct OnPoints {
  size_t segment;
  double t;
  sPoint point;
};

// Where the infinite line a-b crosses the polyline: of its crossings the one nearest `near`.
bool LineMeetsPoints(const sPoint &a, const sPoint &b, const std::vector<sPoint> &pts, const sPoint &near, OnPoints *out) {
  bool found = false;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const sPoint &c = pts[i], &d = pts[i + 1];
    const double den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
    if (den == 0.0) continue;
    const double u = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
    if (u < -1e-12 || u > 1.0 + 1e-12) continue;
    const OnPoints hit{i, u, sPoint{c.x + u * (d.x - c.x), c.y + u * (d.y - c.y), 0.0}};
    if (!found || Dist(hit.point, near) < Dist(out->point, near)) *out = hit;
    found = true;
  }
  return found;
}

// The first point along the polyline at distance r from c.
bool CircleMeetsPoints(const std::vector<sPoint> &pts, const sPoint &c, double r, sPoint *out) {
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const sPoint &a = pts[i], &b = pts[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, fx = a.x - c.x, fy = a.y - c.y;
    const double A = dx * dx + dy * dy, B = 2.0 * (fx * dx + fy * dy), C = fx * fx + fy * fy - r * r;
    const double disc = B * B - 4.0 * A * C;
    if (A == 0.0 || disc < 0.0) continue;
    for (const double t : {(-B - std::sqrt(disc)) / (2.0 * A), (-B + std::sqrt(disc)) / (2.0 * A)}) {
      if (t >= 0.0 && t <= 1.0) {
        *out = sPoint{a.x + t * dx, a.y + t * dy, 0.0};
        return true;
      }
    }
  }
  return false;
}

// The polyline's vertices strictly between two of its points, in the order from `from` to `to`.
std::vector<sPoint> Between(const std::vector<sPoint> &pts, const OnPoints &from, const OnPoints &to) {
  std::vector<sPoint> out;
  if (from.segment < to.segment || (from.segment == to.segment && from.t <= to.t)) {
    for (size_t i = from.segment + 1; i <= to.segment; ++i) out.push_back(pts[i]);
  } else {
    for (size_t i = from.segment; i > to.segment; --i) out.push_back(pts[i]);
  }
  return out;
}

// The open polyline moved d to the right of its direction with mitred corners.
std::vector<sPoint> MitredRightOf(const std::vector<sPoint> &p, double d) {
  std::vector<std::pair<sPoint, sPoint>> moved;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    sPoint a{}, b{};
    RightOf(p[i], p[i + 1], d, &a, &b);
    moved.emplace_back(a, b);
  }
  std::vector<sPoint> out{moved.front().first};
  for (size_t i = 0; i + 1 < moved.size(); ++i) {
    sPoint q{};
    if (MeetLines(moved[i].first, moved[i].second, moved[i + 1].first, moved[i + 1].second, &q)) out.push_back(q);
  }
  out.push_back(moved.back().second);
  return out;
}

std::vector<sPoint> Points(const sPLine &line) {
  std::vector<sPoint> out;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) out.push_back(v->Point);
  return out;
}

std::vector<sPoint> OpenRing(const sPLine &line, double tol) {
  std::vector<sPoint> ring = Tessellate(line);
  if (ring.size() > 1 && Dist(ring.front(), ring.back()) < tol) ring.pop_back();
  return ring;
}

}  // namespace

// The staggered refuge: the walk turns along the island between the two crossings. Its middle points lie
// in the island level with each crossing (circles about the centre through the crossing points), the walk
// strip is RefugeWidth wide square to them, each crossing point moves twice the inscribed radius out
// across its carriageway, and the two kerbs cut the island into two simple pieces that, with the strip,
// make up the island.
TEST_F(SplitterIslandTest, AStaggeredRefugeWalksAlongTheIslandBetweenTheCrossings) {
  struct Stagger {
    double entryOffset, exitOffset;
  };
  for (const Stagger st : {Stagger{2.0, 7.0}, Stagger{7.0, 2.0}}) {
    for (const bool rounded : {false, true}) {
      for (const Placement &p : kPlacements) {
        for (const bool mirror : {false, true}) {
          SCOPED_TRACE(testing::Message() << "entry " << st.entryOffset << (rounded ? " rounded" : "") << " factor "
                                          << p.factor << " rotation " << p.rotation << (mirror ? " mirrored" : ""));
          RoundaboutPlan plan;
          plan.centreGap = 6.0;
          plan.bearings = {GEN_PI, 0.0, GEN_HALF_PI + 0.3};
          IslandPlan straight;
          straight.flags = 0x60;
          JunctionRoundabout *r = Place(plan, p, mirror, straight);
          const double m = Units(plan, 1.0), tol = 1e-6 * m, s = mirror ? -1.0 : 1.0;
          for (uint32_t i = 0; i < Count(r); ++i) {
            JunctionArm *arm = ArmAt(r, i);
            SCOPED_TRACE(i);
            arm->Flags |= ARM_PedestrianCrossing;
            SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, st.entryOffset, 2.0, 0.0});
            SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{1, 0, st.exitOffset, 2.0, 0.0});
            JunctionArmIslandCrossing &refuge = arm->SplitterIsland.Crossing;
            refuge.Type = 3;
            refuge.RefugeWidth = 1.5 * m;
            refuge.KerbOffset = 0.3 * m;
            refuge.EntryCornerRadius = rounded ? 0.15 * m : 0.0;
            refuge.InternalCornerRadius = rounded ? 0.3 * m : 0.0;
            refuge.ExternalCornerRadius = rounded ? 0.25 * m : 0.0;
            ASSERT_TRUE(CalculateSplitterIsland(r, arm));
            const JunctionIsland &is = arm->SplitterIsland;
            const double whole = std::fabs(Area(Tessellate(is.KerbLine0)));
            ASSERT_TRUE(CalculateArmCrossings(r, arm));
            ASSERT_EQ(refuge.Flags & 0x7F6u, 0x4u) << std::hex << refuge.Flags;
            // The crossing points before the move, on the side kerbs.
            const std::vector<sPoint> entrySide = Tessellate(is.EntryArc.KerbLine), exitSide = Tessellate(is.ExitArc.KerbLine);
            const JunctionArmCrossing &e = arm->EntryCrossing, &x = arm->ExitCrossing;
            const sPLine *crossing[4] = {&e.InnerLine, &e.OuterLine, &x.InnerLine, &x.OuterLine};
            sPoint ip[4], across[4];
            for (int32_t k = 0; k < 4; ++k) {
              OnPoints hit{};
              const sPoint a = crossing[k]->GetFirstVertex()->Point;
              ASSERT_TRUE(LineMeetsPoints(a, crossing[k]->GetLastVertex()->Point, k < 2 ? entrySide : exitSide, a, &hit));
              ip[k] = hit.point;
              ASSERT_TRUE(CircleMeetsPoints(k < 2 ? exitSide : entrySide, r->Location, Dist(ip[k], r->Location), &across[k]));
            }
            const sPoint M1{(ip[0].x + ip[1].x + across[0].x + across[1].x) / 4.0, (ip[0].y + ip[1].y + across[0].y + across[1].y) / 4.0, 0.0};
            const sPoint M2{(ip[2].x + ip[3].x + across[2].x + across[3].x) / 4.0, (ip[2].y + ip[3].y + across[2].y + across[3].y) / 4.0, 0.0};
            const double square = std::atan2(M2.y - M1.y, M2.x - M1.x) + s * GEN_HALF_PI;
            const sPoint RP[4] = {Along(M1, 0.75 * m, square), Along(M1, -0.75 * m, square), Along(M2, 0.75 * m, square), Along(M2, -0.75 * m, square)};
            for (int32_t k = 0; k < 4; ++k) EXPECT_LT(Dist(refuge.RefugePoint[k], RP[k]), tol) << k;
            // The crossing points moved 2R square to the walk, out across their own carriageway.
            const double R = r->InscribedCircleRadius();
            for (int32_t k = 0; k < 4; ++k) {
              const sPoint &q = refuge.IntersectPoint[k];
              EXPECT_NEAR(Dist(q, ip[k]), 2.0 * R, tol) << k;
              EXPECT_NEAR(DistToLine(q, ip[k], Along(ip[k], 2.0 * R, square)), 0.0, tol) << k;
              EXPECT_GT(DistToLine(q, M1, M2), DistToLine(ip[k], M1, M2)) << k;
            }
            // The walk lines: crossing start, moved crossing point, two refuge points, moved point, start.
            const std::vector<sPoint> inner = Points(refuge.InnerLine), outer = Points(refuge.OuterLine);
            ASSERT_EQ(inner.size(), 6u);
            ASSERT_EQ(outer.size(), 6u);
            EXPECT_EQ(Dist(inner[0], e.InnerLine.GetFirstVertex()->Point), 0.0);
            EXPECT_EQ(Dist(inner[5], x.InnerLine.GetFirstVertex()->Point), 0.0);
            EXPECT_EQ(Dist(outer[0], e.OuterLine.GetFirstVertex()->Point), 0.0);
            EXPECT_EQ(Dist(outer[5], x.OuterLine.GetFirstVertex()->Point), 0.0);
            EXPECT_EQ(Dist(inner[1], refuge.IntersectPoint[0]), 0.0);
            EXPECT_EQ(Dist(inner[4], refuge.IntersectPoint[2]), 0.0);
            EXPECT_EQ(Dist(outer[1], refuge.IntersectPoint[1]), 0.0);
            EXPECT_EQ(Dist(outer[4], refuge.IntersectPoint[3]), 0.0);
            // The inner walk turns on the strip edge away from the nearer crossing's side.
            const bool entryNearer = st.entryOffset < st.exitOffset;
            const sPoint &awaySide = entryNearer ? ip[2] : ip[0];
            EXPECT_LT(DistToLine(inner[2], awaySide, Along(awaySide, 2.0 * R, std::atan2(M2.y - M1.y, M2.x - M1.x))),
                      DistToLine(outer[2], awaySide, Along(awaySide, 2.0 * R, std::atan2(M2.y - M1.y, M2.x - M1.x))));
            for (const sPoint &q : {inner[2], inner[3], outer[2], outer[3]})
              EXPECT_TRUE(HasPoint({RP[0], RP[1], RP[2], RP[3]}, q, tol));
            // The two pieces: closed, simple, the piece at the roundabout end first.
            ASSERT_TRUE(is.KerbLine1.GetFirstVertex());
            EXPECT_TRUE(is.KerbLine0.Closed);
            const std::vector<sPoint> near = OpenRing(is.KerbLine0, tol), nose = OpenRing(is.KerbLine1, tol);
            EXPECT_FALSE(RingCrossesItself(near));
            EXPECT_FALSE(RingCrossesItself(nose));
            EXPECT_LT(Dist(r->Location, near[0]), Dist(r->Location, nose[0]));
            // The kerbs worked out here: the walk inside the island moved KerbOffset away from the strip,
            // mitred, its end segments met with the straight sides.
            const std::vector<sPoint> k1 = MitredRightOf({inner.begin() + 1, inner.end() - 1}, s * 0.3 * m);
            const std::vector<sPoint> k2 = MitredRightOf({outer.begin() + 1, outer.end() - 1}, -s * 0.3 * m);
            OnPoints E1{}, X1{}, E2{}, X2{};
            ASSERT_TRUE(LineMeetsPoints(k1[0], k1[1], entrySide, k1[1], &E1) && LineMeetsPoints(k1[2], k1[3], exitSide, k1[2], &X1));
            ASSERT_TRUE(LineMeetsPoints(k2[0], k2[1], entrySide, k2[1], &E2) && LineMeetsPoints(k2[2], k2[3], exitSide, k2[2], &X2));
            if (!rounded) {
              for (const sPoint &q : {E1.point, k1[1], k1[2], X1.point}) EXPECT_TRUE(HasPoint(near, q, 1e-5 * m));
              for (const sPoint &q : {E2.point, k2[1], k2[2], X2.point}) EXPECT_TRUE(HasPoint(nose, q, 1e-5 * m));
              // The strip: the first kerb, the exit side up to the second kerb, that kerb back, the entry side.
              std::vector<sPoint> strip = {E1.point, k1[1], k1[2], X1.point};
              for (const sPoint &q : Between(exitSide, X1, X2)) strip.push_back(q);
              for (const sPoint &q : {X2.point, k2[2], k2[1], E2.point}) strip.push_back(q);
              for (const sPoint &q : Between(entrySide, E2, E1)) strip.push_back(q);
              EXPECT_FALSE(RingCrossesItself(strip));
              EXPECT_NEAR(std::fabs(Area(near)) + std::fabs(Area(nose)) + std::fabs(Area(strip)), whole, 1e-6 * whole);
            } else {
              // Every refuge arc touches the two kerb or side lines it joins.
              const std::vector<std::pair<sPoint, sPoint>> lines = {
                  {k1[0], k1[1]}, {k1[1], k1[2]}, {k1[2], k1[3]}, {k2[0], k2[1]}, {k2[1], k2[2]},
                  {k2[2], k2[3]}};
              int32_t arcs = 0;
              for (const sPLine *piece : {&is.KerbLine0, &is.KerbLine1}) {
                for (const sPLineVertex *v = piece->GetFirstVertex(); v && v->Next; v = v->Next) {
                  if (v->Bulge == 0.0) continue;
                  sPoint c{};
                  double radius = 0.0;
                  ASSERT_EQ(CalcArcCentre(v, v->Next, &c, &radius), 1);
                  bool refugeArc = false;
                  for (const double want : {0.15, 0.3, 0.25}) refugeArc |= std::fabs(radius - want * m) < 1e-6 * m;
                  if (!refugeArc) continue;  // a fillet of the island itself
                  ++arcs;
                  int32_t touching = 0;
                  for (const auto &l : lines)
                    if (std::fabs(DistToLine(c, l.first, l.second) - radius) < 1e-5 * m) ++touching;
                  for (const std::vector<sPoint> *side : {&entrySide, &exitSide})
                    if (std::fabs(DistToPoints(*side, c) - radius) < 1e-5 * m) ++touching;
                  EXPECT_GE(touching, 2) << radius / m;
                }
              }
              EXPECT_EQ(arcs, 8);
            }
          }
          Drop(r);
        }
      }
    }
  }
}

// A meeting refuge whose crossing edges do not meet beyond their starts is built, and cut, as a straight
// refuge: the same walk lines and the same two pieces as a straight refuge over the same crossings.
TEST_F(SplitterIslandTest, AMeetingRefugeThatFallsBackIsCutAsAStraightOne) {
  for (const bool mirror : {false, true}) {
    RoundaboutPlan plan;
    plan.centreGap = 0.5;
    plan.bearings = {GEN_PI, 0.0};
    IslandPlan straight;
    straight.flags = 0x60;
    std::vector<sPoint> pieces[2][2], walks[2];
    for (const int32_t type : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "type " << type << (mirror ? " mirrored" : ""));
      JunctionRoundabout *r = Place(plan, kPlacements[1], mirror, straight);
      const double m = Units(plan, 1.0);
      JunctionArm *arm = ArmAt(r, 0);
      arm->Flags |= ARM_PedestrianCrossing;
      // Skewed away from each other: the crossing edges meet out beyond the carriageways, not in the island.
      SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, 4.5, 2.0, -0.3});
      SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{1, 0, 4.5, 2.0, -0.3});
      JunctionArmIslandCrossing &refuge = arm->SplitterIsland.Crossing;
      refuge.Type = type;
      refuge.KerbOffset = 0.3 * m;
      refuge.EntryCornerRadius = 0.35 * m;
      ASSERT_TRUE(CalculateSplitterIsland(r, arm));
      ASSERT_TRUE(CalculateArmCrossings(r, arm));
      EXPECT_EQ(refuge.Type, uint32_t(type));  // the user's choice is kept
      EXPECT_EQ(refuge.Flags & 0x7F6u, 0u) << std::hex << refuge.Flags;
      walks[type - 1] = Points(refuge.InnerLine);
      pieces[type - 1][0] = Points(arm->SplitterIsland.KerbLine0);
      pieces[type - 1][1] = Points(arm->SplitterIsland.KerbLine1);
      ASSERT_FALSE(pieces[type - 1][1].empty());
      Drop(r);
    }
    EXPECT_EQ(walks[0].size(), 4u);
    ASSERT_EQ(walks[1].size(), walks[0].size());
    for (int32_t k = 0; k < 2; ++k) {
      ASSERT_EQ(pieces[1][k].size(), pieces[0][k].size()) << k;
      for (size_t j = 0; j < pieces[0][k].size(); ++j) EXPECT_EQ(Dist(pieces[1][k][j], pieces[0][k][j]), 0.0) << k << " " << j;
    }
  }
}

// Bends of a staggered walk too large for the walk along the island: both bends of both kerbs are left
// sharp and the shortage is reported once per arm, however often the arm is calculated.
TEST_F(SplitterIslandTest, StaggeredBendsWithoutRoomAreMadeSharpAndReportedOnce) {
  for (const bool mirror : {false, true}) {
    SCOPED_TRACE(mirror);
    RoundaboutPlan plan;
    plan.centreGap = 6.0;
    plan.bearings = {GEN_PI, 0.0};
    IslandPlan straight;
    straight.flags = 0x60;
    JunctionRoundabout *r = Place(plan, kPlacements[3], mirror, straight);
    const double m = Units(plan, 1.0);
    JunctionArm *arm = ArmAt(r, 0);
    arm->Flags |= ARM_PedestrianCrossing;
    SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, 2.0, 2.0, 0.0});
    SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{1, 0, 5.0, 2.0, 0.0});
    JunctionArmIslandCrossing &refuge = arm->SplitterIsland.Crossing;
    refuge.Type = 3;
    refuge.RefugeWidth = 1.5 * m;
    refuge.KerbOffset = 0.3 * m;
    refuge.InternalCornerRadius = 2.5 * m;
    refuge.ExternalCornerRadius = 2.5 * m;
    for (int32_t pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(CalculateSplitterIsland(r, arm));
      ASSERT_TRUE(CalculateArmCrossings(r, arm));
      ASSERT_EQ(refuge.Flags & 0x7F6u, 0x4u) << std::hex << refuge.Flags;
      EXPECT_EQ(CountWarnings(r, 207), 1) << pass;
      const JunctionIsland &is = arm->SplitterIsland;
      ASSERT_TRUE(is.KerbLine1.GetFirstVertex());
      for (const sPLine *piece : {&is.KerbLine0, &is.KerbLine1}) {
        for (const sPLineVertex *v = piece->GetFirstVertex(); v && v->Next; v = v->Next) {
          if (v->Bulge == 0.0) continue;
          sPoint c{};
          double radius = 0.0;
          ASSERT_EQ(CalcArcCentre(v, v->Next, &c, &radius), 1);
          EXPECT_GT(std::fabs(radius - 2.5 * m), 1e-6 * m);
        }
      }
    }
    // The stored radii stay what the user gave.
    EXPECT_EQ(refuge.InternalCornerRadius, 2.5 * m);
    EXPECT_EQ(refuge.ExternalCornerRadius, 2.5 * m);
    Drop(r);
  }
}

// A refuge that is not built keeps no point of an earlier one: a recalculation that leaves the refuge
// unbuilt clears its refuge points and every island crossing point it does not find again (where the
// refuge is worked out, such a point is also marked missed, so that nothing is drawn out to it); the
// points it does find are the crossing lines' points on the island's sides. Where no refuge is worked out
// it keeps no line and no bit of the earlier one either (no "staggered refuge built" for the check to
// report). Each case first builds a staggered refuge (all eight points set, the crossing points moved off
// the island), then changes one setting and recalculates the island and the crossings as the
// recalculation does.
TEST_F(SplitterIslandTest, ARefugeNotBuiltKeepsNoPointOfAnEarlierOne) {
  struct Case {
    const char *what;
    std::function<void(const RoundaboutPlan &, JunctionArm *)> change;
    int32_t missed;  // the crossing-point bits (0x10 << k) of the record; -1: no refuge is worked out
  } cases[] = {
      {"a staggered refuge of no width", [](const RoundaboutPlan &, JunctionArm *a) { a->SplitterIsland.Crossing.RefugeWidth = 0.0; }, 0},
      {"the entry crossing out beyond the island",
       [](const RoundaboutPlan &plan, JunctionArm *a) { SetCrossing(plan, &a->EntryCrossing, CrossingPlan{1, 0, 25.0, 2.0, 0.0}); }, 0x30},
      {"an exit crossing that cannot be built",
       [](const RoundaboutPlan &plan, JunctionArm *a) { SetCrossing(plan, &a->ExitCrossing, CrossingPlan{1, 0, 7.0, 0.0, 0.0}); }, -1},
      {"no refuge", [](const RoundaboutPlan &, JunctionArm *a) { a->SplitterIsland.Crossing.Type = 0; }, -1},
  };
  const sPoint none{0.0, 0.0, 0.0};
  for (const Case &c : cases) {
    for (const Placement &p : kPlacements) {
      for (const bool mirror : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.what << ", factor " << p.factor << " rotation " << p.rotation
                                        << (mirror ? " mirrored" : ""));
        RoundaboutPlan plan;
        plan.centreGap = 6.0;
        plan.bearings = {GEN_PI, 0.0, GEN_HALF_PI + 0.3};
        IslandPlan straight;
        straight.flags = 0x60;
        straight.length = 12.0;  // the nose 12 m out
        JunctionRoundabout *r = Place(plan, p, mirror, straight);
        const double m = Units(plan, 1.0), tol = 1e-6 * m;
        JunctionArm *arm = ArmAt(r, 1);
        arm->Flags |= ARM_PedestrianCrossing;
        SetCrossing(plan, &arm->EntryCrossing, CrossingPlan{1, 0, 2.0, 2.0, 0.0});
        SetCrossing(plan, &arm->ExitCrossing, CrossingPlan{1, 0, 7.0, 2.0, 0.0});
        JunctionArmIslandCrossing &refuge = arm->SplitterIsland.Crossing;
        refuge.Type = 3;
        refuge.RefugeWidth = 1.5 * m;
        refuge.KerbOffset = 0.3 * m;
        ASSERT_TRUE(CalculateSplitterIsland(r, arm));
        ASSERT_TRUE(CalculateArmCrossings(r, arm));
        ASSERT_EQ(refuge.Flags & 0x7F6u, 0x4u) << std::hex << refuge.Flags;
        for (const sPoint &q : refuge.RefugePoint) ASSERT_GT(Dist(q, none), m);

        c.change(plan, arm);
        ASSERT_TRUE(CalculateSplitterIsland(r, arm));
        ASSERT_TRUE(CalculateArmCrossings(r, arm));
        const JunctionIsland &is = arm->SplitterIsland;
        if (c.missed >= 0) {
          EXPECT_NE(refuge.Flags & kRefugeFailed, 0u);
          EXPECT_EQ(refuge.Flags & kRefugeStaggered, 0u);
          EXPECT_EQ(refuge.Flags & 0xF0u, uint32_t(c.missed)) << std::hex << refuge.Flags;
        } else {
          EXPECT_EQ(refuge.Flags & 0x7F6u, 0u) << std::hex << refuge.Flags;
          EXPECT_EQ(refuge.InnerLine.GetFirstVertex(), nullptr);
          EXPECT_EQ(refuge.OuterLine.GetFirstVertex(), nullptr);
        }
        for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(Dist(refuge.RefugePoint[k], none), 0.0) << "refuge point " << k;
        const JunctionArmCrossing &e = arm->EntryCrossing, &x = arm->ExitCrossing;
        const sPLine *crossing[4] = {&e.InnerLine, &e.OuterLine, &x.InnerLine, &x.OuterLine};
        const std::vector<sPoint> entrySide = Tessellate(is.EntryArc.KerbLine), exitSide = Tessellate(is.ExitArc.KerbLine);
        for (int32_t k = 0; k < 4; ++k) {
          const sPoint &q = refuge.IntersectPoint[k];
          if (c.missed < 0 || (c.missed & (0x10 << k))) {
            EXPECT_EQ(Dist(q, none), 0.0) << "crossing point " << k;
            continue;
          }
          // Found again: where the crossing line meets its side of the island, not moved off it.
          OnPoints hit{};
          const sPoint a = crossing[k]->GetFirstVertex()->Point;
          ASSERT_TRUE(LineMeetsPoints(a, crossing[k]->GetLastVertex()->Point, k < 2 ? entrySide : exitSide, a, &hit));
          EXPECT_LT(Dist(q, hit.point), tol) << "crossing point " << k;
        }
        Drop(r);
      }
    }
  }
}
