// The road-surface construction lines of roundabouts built and recalculated through the module: every
// line of a four-arm layout turned, moved far from the origin, drawn at other drawing-unit factors and
// mirrored for left-hand traffic equals the plain layout's line moved the same way; the plain lines
// against plane geometry (the join arcs on their circles, in the circulation sense, the control points
// in station order with their kinds); the mode choice, the refusals, a single arm, an arm without exit,
// the join of entry and exit lines and the station sort.
#include "tests/jtn/ControlledEntityHost.h"
#include "tests/jtn/IslandGeometry.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "dwg/DWG_pline.h"
#include "jtn/JTN_ArmKerbs.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_RoadSurface.h"
#include "jtn/JTN_SurfaceElevations.h"
#include "dwg/DWG_PolylineVariableOffsets.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace island_reference;

namespace {

struct Layout {
  double factor;
  LayoutTransform transform;
  // False where the lines made here are not the plain ones moved vertex for vertex: their arcs about the
  // centre and the islands' kerbs, cut into chords by the rounded-down count of steps, can take one chord
  // more or fewer once turned, scaled or moved off the origin. They are then held to that layout's own
  // arm lines (which do follow the layout: TheArmLinesMoveWithTheLayout).
  bool armLinesExact = true;
};
const Layout kLayouts[] = {
    {1.0, {0.0, {0.0, 0.0, 0.0}, false}},
    {1.0, {2.3, {1e9, -1e9, 0.0}, false}, false},
    {0.001, {-1.1, {-1e6, 1e6, 0.0}, false}, false},
    {0.3048, {GEN_PI, {3e8, 3e8, 0.0}, false}, false},
    {1.0, {0.7, {-2e5, 4e5, 0.0}, true}, false},
    {0.3048, {-2.0, {1e9, 1e9, 0.0}, true}, false},
};

std::vector<const sPLine *> RecordLines(const JunctionArmSurfaceConstruction &s) {
  std::vector<const sPLine *> lines{&s.ArmConstructionAlignment, &s.ArmConstructionOuterETWLine,
                                    &s.ArmConstructionOuterKerbLine, &s.ArmConstructionInnerLine,
                                    &s.ArmConstructionAlignmentElevation};
  for (const sPLine &l : s.ArmConstructionSplitterIslandKerbLine) lines.push_back(&l);
  for (const sPLine &l : s.ArmConstructionSplitterIslandCrownLine) lines.push_back(&l);
  return lines;
}

std::vector<const sPLineVertex *> Vertices(const sPLine &line) {
  std::vector<const sPLineVertex *> out;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->NextVertex()) out.push_back(v);
  return out;
}

double Wrap(double a) {
  while (a > GEN_PI) a -= GEN_TWO_PI;
  while (a <= -GEN_PI) a += GEN_TWO_PI;
  return a;
}

// Length along a tessellated line to the foot of the point on its nearest piece.
double AlongPoints(const std::vector<sPoint> &pts, const sPoint &p) {
  double along = 0.0, best = 1e300, at = 0.0;
  for (size_t k = 1; k < pts.size(); ++k) {
    const double piece = Dist(pts[k - 1], pts[k]);
    if (const double d = DistToSegment(p, pts[k - 1], pts[k]); d < best) {
      best = d;
      const double t = piece > 0.0 ? ((p.x - pts[k - 1].x) * (pts[k].x - pts[k - 1].x) +
                                      (p.y - pts[k - 1].y) * (pts[k].y - pts[k - 1].y)) / (piece * piece)
                                   : 0.0;
      at = along + std::clamp(t, 0.0, 1.0) * piece;
    }
    along += piece;
  }
  return at;
}

}  // namespace

// The levels of a roundabout built for a test: when on, centre 100 m, a 2 % planar crossfall falling
// towards `fall`, no radial crossfalls (a roundel point's level is then 100 - 0.02 r cos(a - fall)), and
// the arms' start levels 103, 104, ... in the order they were added.
struct Levels {
  bool on = false;
  double fall = 0.0;
  uint32_t crownFlags = 0;
};

class RoadSurfaceTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    standard_ = NewRoundaboutStandard(Pool());
    ASSERT_NE(standard_, nullptr);
  }

  Junction *Build(const Layout &layout, std::vector<double> bearings = {0.3, 1.9, GEN_PI, 4.6},
                  std::vector<uint32_t> flags = {}, const Levels &levels = {}) {
    plan_ = RoundaboutPlan{};
    plan_.bearings = bearings;
    plan_.factor = layout.factor;
    plan_.islandDiameter = 30.0;
    plan_.laneWidths = {5.0, 5.0};
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan_, layout.transform, flags);
    EXPECT_NE(j, nullptr);
    if (!j) return nullptr;
    PrepareRoundaboutCalculation(j);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
      a->Flags |= ARM_SplitterIsland;
      a->EntryIslandRadius = U(30.0);
      a->ExitIslandRadius = U(40.0);
      a->EntryLineRadius = U(20.0);
      a->ExitLineRadius = U(30.0);
      a->EntryExitRadius = U(15.0);
      const double d = static_cast<JunctionRoundabout *>(j)->InscribedCircleRadius() + U(plan_.blendDistance);
      const sPoint blend{j->Location.x + d * std::cos(a->RotationAngle), j->Location.y + d * std::sin(a->RotationAngle),
                         0.0};
      AdjustJunctionArmBlendPoint(j, a, &blend);
    }
    EXPECT_EQ(SetJunctionStandard(j, standard_), 1);
    if (levels.on) {
      auto *r = static_cast<JunctionRoundabout *>(j);
      JunctionSurfaceConstruction &c = r->SurfaceConstruction;
      c.Flags = SURFACE_ElevationsUsed | SURFACE_CentreFixed | SURFACE_OverallCrossfall | SURFACE_DirectionFixed;
      c.ElevationAtCenter = 100.0;
      c.Crossfall = 0.02;
      c.CrossfallDirection = levels.fall;
      c.ApronCrossfall = c.ApronToCrownCrossfall = c.InterCrownCrossfall = c.CrownToICDCrossfall = 0.0;
      r->CrownLines.Flags = levels.crownFlags;
      int32_t k = 0;
      for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a), ++k) {
        a->Elevations.ElevationAtStart = 103.0 + k;
        a->Elevations.CrownToEntrySideCrossfall = a->Elevations.CrownToExitSideCrossfall = 0.0;
      }
    }
    EXPECT_EQ(RecalculateJunction(j, 0), 1);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a))
      EXPECT_FALSE(a->Flags & ARM_CalculationFailed) << a->ArmIndex;
    return j;
  }
  double U(double metres) const { return metres * 1e6 * (plan_.factor == 0.0 ? 1.0 : plan_.factor); }
  static double RoundelByHand(const Junction *j, const sPoint &p) {
    const auto *r = static_cast<const JunctionRoundabout *>(j);
    const double dx = p.x - r->Location.x, dy = p.y - r->Location.y;
    return 100.0 - 0.02 * std::hypot(dx, dy) * std::cos(std::atan2(dy, dx) - r->SurfaceConstruction.CrossfallDirection);
  }

  static const JunctionArmSurfaceConstruction *RecordOf(Junction *j, int32_t armIndex) {
    for (const JunctionArmSurfaceConstruction &s : static_cast<JunctionRoundabout *>(j)->SurfaceConstruction.Arms)
      if (s.Arm && s.Arm->ArmIndex == armIndex) return &s;
    return nullptr;
  }

  RoundaboutPlan plan_;
  JunctionStandard *standard_ = nullptr;
};

TEST_F(RoadSurfaceTest, ThePlainLayoutsLinesFollowTheArmsAndTheCirculation) {
  Junction *j = Build(kLayouts[0]);
  ASSERT_NE(j, nullptr);
  auto *r = static_cast<JunctionRoundabout *>(j);
  EXPECT_TRUE(r->CalculationState & kCalcSurfaceCurrent);
  const sPoint c = r->Location;
  const double tol = U(0.3);
  int records = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    const JunctionArmSurfaceConstruction &s = r->SurfaceConstruction.Arms[i];
    JunctionArm *a = r->ArmTable[i].Arm, *b = r->ArmTable[(i + 1) % 4].Arm;
    ASSERT_EQ(s.Arm, a) << i;
    ++records;
    // The alignment runs from A's far end round the circle anticlockwise to B's far end.
    const auto al = Vertices(s.ArmConstructionAlignment);
    ASSERT_GE(al.size(), 4u);
    EXPECT_LT(Dist(al.front()->Point, a->AdjustedAlignment.GetFirstVertex()->Point), 1e-6) << i;
    EXPECT_LT(Dist(al.back()->Point, b->AdjustedAlignment.GetFirstVertex()->Point), 1e-6) << i;
    const double ra = Dist(a->IntersectPoint, c);
    const double from = std::atan2(a->IntersectPoint.y - c.y, a->IntersectPoint.x - c.x);
    const double sweep = std::fmod(std::atan2(b->IntersectPoint.y - c.y, b->IntersectPoint.x - c.x) - from + 2 * GEN_TWO_PI,
                                   GEN_TWO_PI);
    int onArc = 0;
    for (const sPLineVertex *v : al) {
      if (std::fabs(Dist(v->Point, c) - ra) > U(0.001)) continue;
      const double t = std::fmod(std::atan2(v->Point.y - c.y, v->Point.x - c.x) - from + 2 * GEN_TWO_PI, GEN_TWO_PI);
      EXPECT_LE(t, sweep + 1e-9) << i;
      ++onArc;
    }
    EXPECT_GE(onArc, 3) << i;
    for (size_t k = 1; k < al.size(); ++k) EXPECT_LE(Dist(al[k - 1]->Point, al[k]->Point), U(60.0)) << i;
    // Control points: stations ascending in the bulge slot, ends at the far ends, the unsorted kinds after.
    const auto cp = Vertices(s.ArmConstructionAlignmentElevation);
    ASSERT_GE(cp.size(), 8u) << i;
    std::vector<int> kinds;
    for (const sPLineVertex *v : cp) kinds.push_back(v->Tag1);
    EXPECT_EQ(kinds.front(), 1);
    EXPECT_EQ(kinds[5], 101);
    EXPECT_EQ(std::vector<int>(kinds.begin() + 6, kinds.begin() + 8), (std::vector<int>{-52, -152}));
    for (size_t k = 8; k < kinds.size(); ++k) EXPECT_TRUE(kinds[k] == -53 || kinds[k] == -54) << kinds[k];
    EXPECT_EQ(uint16_t(cp[6]->Tag1), 65484u);
    EXPECT_EQ(uint16_t(cp[7]->Tag1), 65384u);
    EXPECT_EQ(cp[0]->Tag2, int16_t(i));
    EXPECT_EQ(cp[5]->Tag2, int16_t((i + 1) % 4));
    for (size_t k = 1; k < 6; ++k) EXPECT_LE(cp[k - 1]->Bulge, cp[k]->Bulge) << i << " " << k;
    EXPECT_NEAR(cp[5]->Bulge, PolylineLengthToVertex(al.front(), nullptr), U(0.001));
    // The inner edge: A's entry inner line, the arc to B's exit inner line, the latter reversed.
    const auto in = Vertices(s.ArmConstructionInnerLine);
    const sPLine &ei = a->CalculatedEntry.InnerDefinitionLine, &xi = b->CalculatedExit.InnerDefinitionLine;
    ASSERT_FALSE(in.empty());
    EXPECT_LT(Dist(in.front()->Point, ei.GetFirstVertex()->Point), 1e-6);
    EXPECT_LT(Dist(in.back()->Point, xi.GetFirstVertex()->Point), 1e-6);
    const double ri = Dist(ei.GetLastVertex()->Point, c);
    for (size_t k = 1; k < in.size(); ++k) {
      const sPoint &p = in[k - 1]->Point, &q = in[k]->Point;
      if (std::fabs(Dist(p, c) - ri) < U(0.001) && std::fabs(Dist(q, c) - ri) < U(0.001) && in[k - 1]->Bulge == 0.0)
        EXPECT_GE(Wrap(std::atan2(q.y - c.y, q.x - c.x) - std::atan2(p.y - c.y, p.x - c.x)), 0.0) << i;
    }
    // Outer edge and kerb: the entry line then the next exit's line reversed, all points on one of them.
    for (auto [line, e, x] : {std::tuple{&s.ArmConstructionOuterETWLine, &a->CalculatedEntry.OuterDefinitionLine,
                                         &b->CalculatedExit.OuterDefinitionLine},
                              std::tuple{&s.ArmConstructionOuterKerbLine, &a->CalculatedEntry.OuterCurbLine,
                                         &b->CalculatedExit.OuterCurbLine}}) {
      const auto v = Vertices(*line);
      ASSERT_GE(v.size(), 4u) << i;
      EXPECT_LT(Dist(v.front()->Point, e->GetFirstVertex()->Point), 1e-6);
      EXPECT_LT(Dist(v.back()->Point, x->GetFirstVertex()->Point), 1e-6);
      const auto pe = Tessellate(*e), px = Tessellate(*x);
      for (const sPLineVertex *p : v)
        EXPECT_LT(std::min(DistToPoints(pe, p->Point), DistToPoints(px, p->Point)), tol) << i;
    }
    // The splitter island kerbs as the island has them, the crown between them.
    uint32_t kerbs = 0;
    for (const sPLine *k : {&a->SplitterIsland.KerbLine0, &a->SplitterIsland.KerbLine1}) kerbs += k->GetFirstVertex() != nullptr;
    EXPECT_EQ(s.SplitterIslandKerbLineCount, kerbs) << i;
    EXPECT_GT(kerbs, 0u) << i;
  }
  EXPECT_EQ(records, 4);
  DropJunction(&j);
}

TEST_F(RoadSurfaceTest, EveryLineIsThePlainLayoutsLineMovedWithTheLayout) {
  Junction *plain = Build(kLayouts[0]);
  ASSERT_NE(plain, nullptr);
  for (const Layout &layout : kLayouts) {
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    const double f = layout.factor, tol = 1e-5 * 1e6 * f;  // 10 micrometres
    for (int32_t arm = 1; arm <= 4; ++arm) {
      const JunctionArmSurfaceConstruction *p = RecordOf(plain, arm), *q = RecordOf(j, arm);
      ASSERT_TRUE(p && q) << arm;
      const auto pl = RecordLines(*p), ql = RecordLines(*q);
      for (size_t k = 0; k < pl.size(); ++k) {
        const auto pv = Vertices(*pl[k]), qv = Vertices(*ql[k]);
        if (k == 1 || k == 2) {
          // The outer edge and kerb against the lines of their own layout: the entry line, then the next
          // exit's line reversed, vertex for vertex.
          JunctionArm *a = q->Arm, *b = a->GetNextExitArm(static_cast<JunctionRoundabout *>(j));
          const sPLine &e = k == 1 ? a->CalculatedEntry.OuterDefinitionLine : a->CalculatedEntry.OuterCurbLine;
          const sPLine &x = k == 1 ? b->CalculatedExit.OuterDefinitionLine : b->CalculatedExit.OuterCurbLine;
          auto want = Vertices(e);
          auto back = Vertices(x);
          want.insert(want.end(), back.rbegin(), back.rend());
          ASSERT_EQ(qv.size(), want.size()) << "arm " << arm << " line " << k;
          for (size_t m = 0; m < qv.size(); ++m) EXPECT_EQ(Dist(qv[m]->Point, want[m]->Point), 0.0) << m;
        }
        if (k == 3) {
          // The inner edge against its own layout: the entry line without its end, the arc
          // about C (radius between those of its ends), the next exit's line reversed.
          JunctionRoundabout *jr = static_cast<JunctionRoundabout *>(j);
          JunctionArm *a = q->Arm, *b = a->GetNextExitArm(jr);
          const auto e = Vertices(a->CalculatedEntry.InnerDefinitionLine), x = Vertices(b->CalculatedExit.InnerDefinitionLine);
          ASSERT_GT(qv.size(), e.size() + x.size() - 1);
          for (size_t m = 0; m + 1 < e.size(); ++m) EXPECT_EQ(Dist(qv[m]->Point, e[m]->Point), 0.0) << m;
          for (size_t m = 0; m < x.size(); ++m) EXPECT_EQ(Dist(qv[qv.size() - 1 - m]->Point, x[m]->Point), 0.0) << m;
          const double r1 = Dist(e.back()->Point, jr->Location), r2 = Dist(x.back()->Point, jr->Location);
          for (size_t m = e.size() - 1; m + x.size() < qv.size(); ++m) {
            const double d = Dist(qv[m]->Point, jr->Location);
            EXPECT_TRUE(d > std::min(r1, r2) - tol && d < std::max(r1, r2) + tol) << m;
          }
        }
        // The outer kerb stage tessellates the arms' kerb lines afresh at each scale and position (their
        // vertex counts differ), so the outer kerb is held to its own layout's lines only.
        if (k == 4 && !layout.armLinesExact) {
          ASSERT_EQ(pv.size(), qv.size());
          for (size_t m = 0; m < pv.size(); ++m) EXPECT_EQ(pv[m]->Tag1, qv[m]->Tag1) << m;
        }
        if ((!layout.armLinesExact && k != 0) || k == 2) continue;
        ASSERT_EQ(pv.size(), qv.size()) << "arm " << arm << " line " << k << " factor " << f;
        for (size_t m = 0; m < pv.size(); ++m) {
          const sPoint scaled{pv[m]->Point.x * f, pv[m]->Point.y * f, 0.0};
          const sPoint want = layout.transform.Apply(scaled);
          EXPECT_LT(Dist(want, qv[m]->Point), tol) << "arm " << arm << " line " << k << " vertex " << m << " of " << qv.size() << " factor " << f << " turn " << layout.transform.Rotation;
          if (k == 4) {
            EXPECT_EQ(pv[m]->Tag1, qv[m]->Tag1);
            if (pv[m]->Tag1 >= 0) EXPECT_NEAR(pv[m]->Bulge * f, qv[m]->Bulge, tol);
          } else {
            EXPECT_NEAR(layout.transform.Mirror ? -pv[m]->Bulge : pv[m]->Bulge, qv[m]->Bulge, 1e-9);
          }
        }
      }
    }
    DropJunction(&j);
  }
  DropJunction(&plain);
}

TEST_F(RoadSurfaceTest, TheModeFollowsTheCrownLineOptions) {
  struct Case {
    uint32_t flags;
    SurfaceLineMode mode;
  } cases[] = {{0x0, SURFACE_CrownCircles}, {0x1, SURFACE_CrownCircles}, {0x8, SURFACE_CrownCircles},
               {0x108, SURFACE_CrownCircles}, {0x100, SURFACE_CrownCircles}, {0x9, SURFACE_IslandToIsland},
               {0x109, SURFACE_IslandToIsland}, {0x101, SURFACE_Stockdale}, {0x105, SURFACE_Stockdale}};
  JunctionRoundabout r{};
  for (const Case &c : cases) {
    r.CrownLines.Flags = c.flags;
    EXPECT_EQ(GetSurfaceLineMode(&r), c.mode) << c.flags;
  }
}

TEST_F(RoadSurfaceTest, IslandPointsAndMarkersFollowTheOptions) {
  Junction *j = Build(kLayouts[1]);
  ASSERT_NE(j, nullptr);
  auto *r = static_cast<JunctionRoundabout *>(j);
  // Island to island without the lines switched on: the arc join still, with control points 6 and 106.
  r->CrownLines.Flags = 0x8 | 0x4;
  ASSERT_EQ(BuildSurfaceConstructionLines(j, 0), 1);
  int islands = 0;
  for (const sPLineVertex *v : Vertices(r->SurfaceConstruction.Arms[0].ArmConstructionAlignmentElevation))
    islands += v->Tag1 == 6 || v->Tag1 == 106;
  EXPECT_EQ(islands, 2);
  EXPECT_FALSE(r->CrownLines.Primary.Grip.Active);
  // Crown circles on with the secondary: both markers at their radii towards the last pair's entry.
  r->CrownLines.Flags = 0x5;
  r->CrownLines.Primary.Fraction = 0.75;
  r->CrownLines.Secondary.Fraction = 0.25;
  ASSERT_EQ(BuildSurfaceConstructionLines(j, 0), 1);
  const double r0 = r->CentreIslandDiameter / 2 + r->ApronWidth, w = r->InscribedCircleRadius() - r0;
  EXPECT_TRUE(r->CrownLines.Primary.Grip.Active && r->CrownLines.Secondary.Grip.Active);
  EXPECT_NEAR(Dist(r->CrownLines.Primary.Grip.Point, r->Location), r0 + 0.75 * w, 1e-3);
  EXPECT_NEAR(Dist(r->CrownLines.Secondary.Grip.Point, r->Location), r0 + 0.25 * w, 1e-3);
  // Bits 2 and 3 together: no secondary marker.
  r->CrownLines.Flags = 0xD;
  ASSERT_EQ(BuildSurfaceConstructionLines(j, 0), 1);
  EXPECT_FALSE(r->CrownLines.Secondary.Grip.Active);
  EXPECT_FALSE(r->CrownLines.Primary.Grip.Active);
  // Island to island on: the chords run straight between the island intersects where they clear the apron.
  int chords = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    JunctionArm *a = r->ArmTable[i].Arm, *b = r->ArmTable[(i + 1) % 4].Arm;
    const bool clear = DistToSegment(r->Location, a->EntryIntersect.IslandIntersect, b->ExitIntersect.IslandIntersect) >
                       r0 + U(0.1);
    EXPECT_EQ(IsIslandChordClear(j, a, b), clear) << i;
    if (!clear) continue;
    ++chords;
    bool found = false;
    const auto al = Vertices(r->SurfaceConstruction.Arms[i].ArmConstructionAlignment);
    for (size_t k = 1; k < al.size(); ++k)
      found |= Dist(al[k - 1]->Point, a->EntryIntersect.IslandIntersect) < U(0.006) &&
               Dist(al[k]->Point, b->ExitIntersect.IslandIntersect) < U(0.006);
    EXPECT_TRUE(found) << i;
  }
  EXPECT_GT(chords, 0);
  DropJunction(&j);
}

TEST_F(RoadSurfaceTest, RefusalsOneArmAndAnArmWithoutExit) {
  EXPECT_EQ(BuildSurfaceConstructionLines(nullptr, 0), -1);
  Junction *j = Build(kLayouts[2], {0.4});
  ASSERT_NE(j, nullptr);
  auto *r = static_cast<JunctionRoundabout *>(j);
  const JunctionArmSurfaceConstruction &s = r->SurfaceConstruction.Arms[0];
  ASSERT_NE(s.Arm, nullptr);
  // One arm: the pair is the arm with itself and the join goes once round.
  double turned = 0.0;
  const auto al = Vertices(s.ArmConstructionAlignment);
  const sPoint c = r->Location;
  const double ra = Dist(s.Arm->IntersectPoint, c);
  for (size_t k = 1; k < al.size(); ++k)
    if (std::fabs(Dist(al[k - 1]->Point, c) - ra) < U(0.001) && std::fabs(Dist(al[k]->Point, c) - ra) < U(0.001))
      turned += Wrap(std::atan2(al[k]->Point.y - c.y, al[k]->Point.x - c.x) -
                     std::atan2(al[k - 1]->Point.y - c.y, al[k - 1]->Point.x - c.x));
  EXPECT_NEAR(turned, GEN_TWO_PI, 1e-6);
  // Not a roundabout or arms whose intersects fail the check: -1 and no lines.
  r->Type = JUNCTION_Intersection;
  EXPECT_EQ(BuildSurfaceConstructionLines(j, 0), -1);
  r->Type = JUNCTION_Roundabout;
  DropJunction(&j);

  // An arm that takes no exit: the pair that would end at it stays empty.
  j = Build(kLayouts[3]);
  ASSERT_NE(j, nullptr);
  r = static_cast<JunctionRoundabout *>(j);
  r->ArmTable[2].Arm->Flags |= ARM_NoExit;
  ASSERT_EQ(BuildSurfaceConstructionLines(j, 0), 1);
  int filled = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    const JunctionArmSurfaceConstruction &rec = r->SurfaceConstruction.Arms[i];
    JunctionArm *next = r->ArmTable[(i + 1) % 4].Arm;
    const bool want = !(next->Flags & ARM_NoExit);
    EXPECT_EQ(rec.Arm != nullptr, want) << i;
    EXPECT_EQ(rec.ArmConstructionAlignment.GetFirstVertex() != nullptr, want) << i;
    filled += want;
  }
  EXPECT_EQ(filled, 3);
  DropJunction(&j);
}

TEST(RoadSurfaceLines, JoinAndStationSort) {
  sPLine a, b, out;
  a.Add(0, 0, 0, 0, 0, nullptr);
  a.Add(10, 0, 0, 0.5, 0, nullptr);
  a.Add(20, 0, 0, 0, 0, nullptr);
  b.Add(0, 5, 0, 0, 0, nullptr);
  out.Add(1, 1, 1, 0, 0, nullptr);
  EXPECT_EQ(JoinEntryAndExitLines(&out, &a, &b), -1);  // b has one vertex
  EXPECT_EQ(out.Vertexes(), 0);
  EXPECT_EQ(JoinEntryAndExitLines(nullptr, &a, &a), -1);
  b.Add(20, 5, 0, 0, 0, nullptr);
  ASSERT_EQ(JoinEntryAndExitLines(&out, &a, &b), 1);
  const auto v = Vertices(out);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_DOUBLE_EQ(v[3]->Point.x, 20.0);
  EXPECT_DOUBLE_EQ(v[4]->Point.x, 0.0);

  // Stations along a straight reference; equal stations by kind, the negative kind first at -1.
  sPLine ref, pts;
  ref.Add(0, 0, 0, 0, 0, nullptr);
  ref.Add(100, 0, 0, 0, 0, nullptr);
  struct P {
    double x;
    int16_t kind;
  } in[] = {{70, 105}, {20, 5}, {20, 4}, {0, 1}, {70.0000001, 104}, {40, -52}, {100, 101}};
  for (const P &p : in) pts.Add(p.x, 3.0, 0.0, 0.0, p.kind, 7, nullptr);
  SortElevationPointsByStation(&pts, &ref);
  std::vector<int> kinds;
  std::vector<double> stations;
  for (const sPLineVertex *p : Vertices(pts)) kinds.push_back(p->Tag1), stations.push_back(p->Bulge);
  EXPECT_EQ(kinds, (std::vector<int>{-52, 1, 4, 5, 105, 104, 101}));
  EXPECT_EQ(stations.front(), -1.0);
  EXPECT_DOUBLE_EQ(stations[2], 20.0);
  for (const sPLineVertex *p : Vertices(pts)) EXPECT_EQ(p->Tag2, 7);
  a.Drop(), b.Drop(), out.Drop(), ref.Drop(), pts.Drop();
}

TEST(RoadSurfaceLines, StockdaleOffsetsGrowWithThePowerOneAndAHalfOfTheWalk) {
  // A line of uneven straight steps with one quarter arc: the lengths summed here independently.
  sPLine line;
  const double xs[] = {0, 3, 4, 9, 15, 16, 22, 30, 31, 37, 40};
  for (double x : xs) line.Add(x, 0.5 * x, 0.0, 0.0, 0, nullptr);
  line.GetFirstVertex()->NextVertex()->NextVertex()->Bulge = std::tan(GEN_PI / 8.0);
  std::vector<sPLineVertex *> v;
  for (sPLineVertex *p = line.GetFirstVertex(); p; p = p->NextVertex()) v.push_back(p);
  auto length = [&](size_t k) {
    const double chord = Dist(v[k]->Point, v[k + 1]->Point);
    return v[k]->Bulge == 0.0 ? chord : chord * (GEN_PI / 4.0) / std::sin(GEN_PI / 4.0);
  };
  for (const auto [from, to, oa, ob] : {std::tuple{size_t(1), size_t(10), 0.0, 2.5}, std::tuple{size_t(0), size_t(9), 1.0, -3.0}}) {
    double total = 0.0;
    for (size_t k = from; k < to; ++k) total += length(k);
    sPlineVariableOffsetPoint table[100] = {};
    table[0] = {v[0], 0.0, 0.0, 0};
    int32_t count = 1;
    EXPECT_EQ(BuildStockdaleOffsetTable(table, 100, &count, v[from], oa, v[to], ob), count);
    // The first vertex is a already there when from is 0: kept once.
    std::vector<std::pair<sPLineVertex *, double>> want{{v[0], 0.0}};
    if (from != 0) want.emplace_back(v[from], oa);
    double s = 0.0;
    for (size_t k = from, reached = 0; k + 1 < to; ++k) {
      s += length(k);
      if (++reached % 3 == 0) want.emplace_back(v[k + 1], std::pow(s / total, 1.5) * (ob - oa));
    }
    want.emplace_back(v[to], ob);
    ASSERT_EQ(size_t(count), want.size()) << from;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(table[k].Vertex, want[k].first) << k;
      EXPECT_NEAR(table[k].Offset, want[k].second, 1e-12) << k;
    }
  }
  // A full table takes no more, and the end is added only while two places are free.
  sPlineVariableOffsetPoint small[4] = {};
  int32_t count = 0;
  EXPECT_EQ(BuildStockdaleOffsetTable(small, 3, &count, v[0], 0.0, v[10], 1.0), 3);
  EXPECT_EQ(small[2].Vertex, v[6]);
  EXPECT_EQ(small[3].Vertex, nullptr);
  count = 0;
  EXPECT_EQ(BuildStockdaleOffsetTable(small, 4, &count, v[0], 0.0, v[10], 1.0), 4);
  EXPECT_EQ(small[3].Vertex, v[9]) << "no place for the end";
  line.Drop();
}

TEST(RoadSurfaceLines, TheApproachPointStaysClearOfTheAlignmentsEnd) {
  for (const double scale : {1.0, 1e-3, 304.8}) {
    JunctionArm arm{};
    arm.AdjustedAlignment.Add(5e8 * scale, -3e8 * scale, 0.0, 0.0, 0, nullptr);
    arm.AdjustedAlignment.Add((5e8 + 100.0) * scale, -3e8 * scale, 0.0, 0.0, 0, nullptr);
    sPLine inner;
    sPLineVertex *h1 = inner.Add((5e8 + 80.0) * scale, (-3e8 + 2.0) * scale, 0.0, 0.0, 0, nullptr);
    JunctionArmIntersect x{};
    x.H1Vertex = h1;
    x.IslandIntersect = sPoint{0.0, 0.0, 0.0};
    x.PointB = sPoint{6.0 * scale, 8.0 * scale, 0.0};  // d = 10
    const double L = 100.0 * scale, s = 80.0 * scale;
    for (const double f : {0.0, 0.5, 1.0})
      for (const double offset : {-40.0, -16.0, -15.0, -5.0, 0.0, 30.0}) {
        const double got = ClampStockdaleStationOffset(&arm, &x, f, offset * scale);
        // Where the approach point lies: s - offset along the alignment, at least d x f from its end.
        EXPECT_GE(L - (s - got), 10.0 * scale * f - 1e-6 * scale) << f << " " << offset;
        if (L - (s - offset * scale) >= 10.0 * scale * f) EXPECT_EQ(got, offset * scale);
        else EXPECT_NEAR(L - (s - got), 10.0 * scale * f, 1e-6 * scale);
      }
    EXPECT_EQ(ClampStockdaleStationOffset(&arm, nullptr, 1.0, -70.0), -70.0);
    x.H1Vertex = nullptr;
    EXPECT_EQ(ClampStockdaleStationOffset(&arm, &x, 1.0, -70.0), -70.0);
    arm.AdjustedAlignment.Drop();
    inner.Drop();
  }
}

// The give-way line of an entry is rebuilt against the pair's outer edge of travelled way when its stored
// angle disagrees with its direction. The angle has to be the one the rebuild aims with (at the island
// intersect I, between the centre and the line's end Y): kept at Y, which lies on the kerb outside the
// circle through I, it sent the rebuilt line on round the circulatory edge across the next arm's mouth,
// and every later full pass did the same.
TEST_F(RoadSurfaceTest, GiveWayLinesStayInTheirEntryMouthPassAfterPass) {
  for (const Layout &layout : {kLayouts[0], kLayouts[1], kLayouts[4]}) {
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const sPoint c = r->Location;
    const double mm = U(0.001);
    auto angle = [&](const sPoint &p) { return std::atan2(p.y - c.y, p.x - c.x); };
    std::vector<std::vector<sPoint>> first;
    std::vector<double> angles;
    for (uint32_t i = 0; i < 4; ++i) {
      JunctionArm *a = r->ArmTable[i].Arm;
      const JunctionArmIntersect &x = a->EntryIntersect;
      const sPLine &yield = a->CalculatedEntry.YieldLine;
      const auto v = Vertices(yield);
      ASSERT_GE(v.size(), 2u) << i;
      EXPECT_LT(Dist(v.front()->Point, x.IslandIntersect), mm) << i;
      // Between the kerbs: no vertex turns about C back past I or on past K, where the entry's kerb (its
      // outer line) reaches the inscribed circle and runs round it towards the next exit.
      const auto kerb = Tessellate(a->CalculatedEntry.OuterDefinitionLine, 200);
      sPoint k = kerb.back();
      for (const sPoint &p : kerb)
        if (Dist(p, c) <= r->InscribedCircleRadius() + mm) {
          k = p;
          break;
        }
      const double toK = Wrap(angle(k) - angle(x.IslandIntersect));
      ASSERT_GT(std::fabs(toK), 0.01) << i;
      for (const sPLineVertex *p : v) {
        const double t = Wrap(angle(p->Point) - angle(x.IslandIntersect)) / toK;
        EXPECT_TRUE(t > -1e-6 && t < 1.0 + 1e-9) << "arm " << i << " turned " << t << " of the way to the circle";
      }
      // It ends on the entry's outer line, and its stored angle is the one at I that finds that end again,
      // also against the outer edge of travelled way.
      const sPoint &y = v.back()->Point;
      EXPECT_LT(DistToPoints(Tessellate(a->CalculatedEntry.OuterDefinitionLine, 200), y), U(0.05)) << i;
      const double atI = std::fabs(Wrap(angle(x.IslandIntersect) + GEN_PI -
                                        std::atan2(y.y - x.IslandIntersect.y, y.x - x.IslandIntersect.x)));
      EXPECT_NEAR(a->CalculatedEntry.YieldLineAngle, atI, 1e-9) << i;
      sPoint found{};
      const sPLine &edge = r->SurfaceConstruction.Arms[i].ArmConstructionOuterETWLine;
      ASSERT_TRUE(edge.GetFirstVertex()) << i;
      ASSERT_TRUE(FindYieldLinePoint(j, &x.IslandIntersect, &a->CalculatedEntry, &found, &edge)) << i;
      EXPECT_LT(Dist(found, y), mm) << i;
      EXPECT_FALSE(ArmSurfaceConstructionNeedsUpdate(j, a, int32_t(i))) << i;
      std::vector<sPoint> points;
      for (const sPLineVertex *p : v) points.push_back(p->Point);
      first.push_back(points);
      angles.push_back(a->CalculatedEntry.YieldLineAngle);
    }
    // A second full pass starts from the stored angles and gives the same lines.
    r->CalculationState = 0;
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    for (uint32_t i = 0; i < 4; ++i) {
      JunctionArm *a = r->ArmTable[i].Arm;
      const auto v = Vertices(a->CalculatedEntry.YieldLine);
      ASSERT_EQ(v.size(), first[i].size()) << i;
      for (size_t k = 0; k < v.size(); ++k) EXPECT_LT(Dist(v[k]->Point, first[i][k]), mm) << i << " " << k;
      EXPECT_NEAR(a->CalculatedEntry.YieldLineAngle, angles[i], 1e-9) << i;
    }
    DropJunction(&j);
  }
}

// The crown-line mode on the four-arm layout, plain, turned far off the origin, at another drawing unit
// and mirrored: each pair's crown line leaves the entry's offside edge at its far end, swings out to the
// primary crown circle and back into the next arm's exit edge, crossing the inscribed circle once on
// each side; the alignment follows it between the crossings; the station markers sit where the stored
// values put them.
TEST_F(RoadSurfaceTest, CrownLinesSwingFromArmToArmRoundTheCrownCircle) {
  for (const Layout &layout : {kLayouts[0], kLayouts[1], kLayouts[2], kLayouts[4]}) {
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    r->CrownLines.Flags = 0x101;
    r->CrownLines.Primary.Fraction = 2.0 / 3.0;
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
      a->OffsetGrips[0].Offset = a->OffsetGrips[1].Offset = U(4.0);
      a->FractionGrips[0].Fraction = 0.5;
      a->FractionGrips[1].Fraction = 0.25;
    }
    ASSERT_EQ(BuildSurfaceConstructionLines(j, 0), 1);
    const sPoint c = r->Location;
    const double mm = U(0.001), R = r->InscribedCircleRadius();
    const double r0 = r->CentreIslandDiameter / 2 + r->ApronWidth, rp = r0 + (R - r0) * 2.0 / 3.0;
    for (uint32_t i = 0; i < 4; ++i) {
      const JunctionArmSurfaceConstruction &s = r->SurfaceConstruction.Arms[i];
      JunctionArm *a = r->ArmTable[i].Arm, *b = r->ArmTable[(i + 1) % 4].Arm;
      const sPLine &le = a->CalculatedEntry.ExtendedInnerLine, &lx = b->CalculatedExit.ExtendedInnerLine;
      const auto entry = Vertices(s.ArmConstructionEntryStockdaleCrownLine);
      const auto exit = Vertices(s.ArmConstructionExitStockdaleCrownLine);
      const auto crown = Vertices(s.ArmConstructionStockdaleCrownLine);
      ASSERT_GE(entry.size(), 3u) << i;
      ASSERT_GE(exit.size(), 3u) << i;
      ASSERT_GE(crown.size(), entry.size() + exit.size()) << i;
      // From the far end of the entry's edge to the far end of the next exit's edge.
      EXPECT_LT(Dist(crown.front()->Point, le.GetFirstVertex()->Point), mm) << i;
      EXPECT_LT(Dist(crown.back()->Point, lx.GetFirstVertex()->Point), mm) << i;
      double nearest = 1e300;
      for (size_t k = 0; k < crown.size(); ++k) {
        nearest = std::min(nearest, Dist(crown[k]->Point, c));
        if (k) EXPECT_GT(Dist(crown[k - 1]->Point, crown[k]->Point), 0.0) << i << " " << k;
      }
      // Swung out to the crown circle, kept 50 mm outside it.
      EXPECT_GE(nearest, rp + U(0.05) - U(1e-6)) << i;
      EXPECT_LT(nearest, rp + U(0.35)) << i;
      // The stations: the mouth points a fraction of the way from the island intersect to PointB, the
      // approach and depart points on the edges 4 m back from H1.
      for (auto [x, g, f] : {std::tuple{&a->EntryIntersect, &a->FractionGrips[0], 0.5},
                             std::tuple{&b->ExitIntersect, &b->FractionGrips[1], 0.25}}) {
        const sPoint want{x->IslandIntersect.x + f * (x->PointB.x - x->IslandIntersect.x),
                          x->IslandIntersect.y + f * (x->PointB.y - x->IslandIntersect.y), 0.0};
        EXPECT_TRUE(g->Grip.Active) << i;
        EXPECT_LT(Dist(g->Grip.Point, want), mm) << i;
      }
      for (auto [edge, x, g] : {std::tuple{&le, &a->EntryIntersect, &a->OffsetGrips[0]},
                                std::tuple{&lx, &b->ExitIntersect, &b->OffsetGrips[1]}}) {
        EXPECT_TRUE(g->Grip.Active) << i;
        EXPECT_DOUBLE_EQ(g->Offset, U(4.0)) << i;
        const auto pts = Tessellate(*edge, 64);
        double off = 1e300;
        for (size_t k = 1; k < pts.size(); ++k) off = std::min(off, DistToSegment(g->Grip.Point, pts[k - 1], pts[k]));
        EXPECT_LT(off, mm) << i;
        const double atMarker = AlongPoints(pts, g->Grip.Point), atH1 = AlongPoints(pts, x->H1Vertex->Point);
        EXPECT_NEAR(atH1 - atMarker, U(4.0), U(0.02)) << i;
      }
      // Up to the approach point the crown line is the edge itself.
      const auto edgePoints = Tessellate(le, 64);
      const double approach = AlongPoints(edgePoints, a->OffsetGrips[0].Grip.Point);
      for (const sPLineVertex *v : entry)
        if (AlongPoints(edgePoints, v->Point) < approach) EXPECT_LT(DistToPoints(edgePoints, v->Point), U(0.001)) << i;
      // Each side crosses the inscribed circle once, at its crossing vertex.
      for (auto [line, x] : {std::pair{&s.ArmConstructionEntryStockdaleCrownLine, &a->EntryIntersect},
                             std::pair{&s.ArmConstructionExitStockdaleCrownLine, &b->ExitIntersect}}) {
        ASSERT_NE(x->CrownCrossingVertex, nullptr) << i;
        EXPECT_TRUE(line->VertexBelongs(x->CrownCrossingVertex)) << i;
        EXPECT_NEAR(Dist(x->CrownCrossingPoint, c), R, mm) << i;
        EXPECT_LT(Dist(x->CrownCrossingVertex->Point, x->CrownCrossingPoint), mm) << i;
        int inside = 0, changes = 0;
        for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->NextVertex()) {
          const int now = Dist(v->Point, c) < R - mm ? 1 : Dist(v->Point, c) > R + mm ? -1 : 0;
          if (now && inside && now != inside) ++changes;
          if (now) inside = now;
        }
        EXPECT_EQ(changes, 1) << i;
      }
      // The alignment: A's far end, round to the entry crossing, along the crown line, round from the exit
      // crossing to B's far end; its control points on it in station order.
      const auto al = Vertices(s.ArmConstructionAlignment);
      EXPECT_LT(Dist(al.front()->Point, a->AdjustedAlignment.GetFirstVertex()->Point), mm) << i;
      EXPECT_LT(Dist(al.back()->Point, b->AdjustedAlignment.GetFirstVertex()->Point), mm) << i;
      for (size_t k = 1; k < al.size(); ++k) EXPECT_GT(Dist(al[k - 1]->Point, al[k]->Point), 0.0) << i << " " << k;
      const auto alPoints = Tessellate(s.ArmConstructionAlignment, 8);
      std::vector<int> kinds;
      double station = -1.0;
      for (const sPLineVertex *v : Vertices(s.ArmConstructionAlignmentElevation)) {
        if (v->Tag1 < 0) continue;
        kinds.push_back(v->Tag1);
        EXPECT_GE(v->Bulge, station) << i << " kind " << v->Tag1;
        station = v->Bulge;
        // The alignment runs on the crown line's points kept 25 mm to its side.
        const int kind = v->Tag1 % 100;
        if (kind != 3 && kind != 4)
          EXPECT_LT(DistToPoints(alPoints, v->Point), kind >= 7 ? U(0.026) : mm) << i << " kind " << v->Tag1;
      }
      // Clear of the crown line but at the corners where it turns onto it and off it again.
      const auto crownPoints = Tessellate(s.ArmConstructionStockdaleCrownLine, 8);
      int close = 0;
      for (const sPLineVertex *v : al) {
        double d = 1e300;
        for (size_t k = 1; k < crownPoints.size(); ++k) d = std::min(d, DistToSegment(v->Point, crownPoints[k - 1], crownPoints[k]));
        close += d < U(0.025) - U(1e-5);
      }
      EXPECT_LE(close, 3) << i << " of " << al.size();
      std::sort(kinds.begin(), kinds.end());
      EXPECT_EQ(kinds, (std::vector<int>{1, 3, 4, 5, 7, 8, 101, 103, 104, 105, 107, 108})) << i;
      // The inter-arm piece for the host: the construction line round the inscribed circle, 25 mm in,
      // without its last vertex when asked.
      sPLine piece, whole;
      ASSERT_TRUE(BuildInterArmAlignment(j, a, U(0.3), U(0.025), &piece, false));
      ASSERT_TRUE(BuildArmSurfaceConstructionLine(j, a, -U(0.025), &whole, false));
      EXPECT_EQ(Vertices(piece).size(), Vertices(whole).size()) << i;
      DropsPLineVertexList(&piece);
      ASSERT_TRUE(BuildInterArmAlignment(j, a, U(0.3), U(0.025), &piece, true));
      EXPECT_EQ(Vertices(piece).size() + 1, Vertices(whole).size()) << i;
      whole.Drop();
      piece.Drop();
    }
    DropJunction(&j);
  }
  // A single arm: its crown line leaves its entry, goes round the crown circle and comes back into its
  // exit; the inter-arm piece runs once round from its intersect point back to it.
  Junction *j = Build(kLayouts[0], {0.4});
  ASSERT_NE(j, nullptr);
  auto *r = static_cast<JunctionRoundabout *>(j);
  r->CrownLines.Flags = 0x101;
  r->CrownLines.Primary.Fraction = 0.5;
  JunctionArm *a = r->ArmTable[0].Arm;
  a->OffsetGrips[0].Offset = a->OffsetGrips[1].Offset = U(4.0);
  a->FractionGrips[0].Fraction = a->FractionGrips[1].Fraction = 0.5;
  ASSERT_EQ(BuildSurfaceConstructionLines(j, 0), 1);
  const JunctionArmSurfaceConstruction &s = r->SurfaceConstruction.Arms[0];
  const auto crown = Vertices(s.ArmConstructionStockdaleCrownLine);
  ASSERT_GT(crown.size(), 10u);
  EXPECT_LT(Dist(crown.front()->Point, a->CalculatedEntry.ExtendedInnerLine.GetFirstVertex()->Point), U(0.001));
  EXPECT_LT(Dist(crown.back()->Point, a->CalculatedExit.ExtendedInnerLine.GetFirstVertex()->Point), U(0.001));
  const sPoint c = r->Location;
  double turned = 0.0;
  for (size_t k = 1; k < crown.size(); ++k)
    turned += Wrap(std::atan2(crown[k]->Point.y - c.y, crown[k]->Point.x - c.x) -
                   std::atan2(crown[k - 1]->Point.y - c.y, crown[k - 1]->Point.x - c.x));
  EXPECT_GT(turned, GEN_PI) << "round the island with the traffic";
  // The construction line goes round with the traffic from the arm's entry back to its exit.
  sPLine piece;
  ASSERT_TRUE(BuildArmSurfaceConstructionLine(j, a, 0.0, &piece, false));
  const auto pv = Vertices(piece);
  ASSERT_GT(pv.size(), 10u);
  double round = 0.0;
  for (size_t k = 2; k + 2 < pv.size(); ++k)
    round += Wrap(std::atan2(pv[k]->Point.y - c.y, pv[k]->Point.x - c.x) -
                  std::atan2(pv[k - 1]->Point.y - c.y, pv[k - 1]->Point.x - c.x));
  EXPECT_GT(round, GEN_PI);
  piece.Drop();
  DropJunction(&j);
}

// The arc join moved off the circle (the host's inter-arm line): from A's intersect point to its island
// intersect, round from 1 degree past it to 1 degree short of the next exit's island intersect with every
// point moved out by the offset, then that island intersect and the next arm's intersect point. And the
// least radius the island-to-island chords leave, against plane geometry.
TEST_F(RoadSurfaceTest, TheOffsetArcJoinAndTheLeastChordRadius) {
  for (const Layout &layout : {kLayouts[0], kLayouts[1], kLayouts[4]}) {
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const sPoint c = r->Location;
    const double mm = U(0.001), tol = U(0.3), s = layout.transform.Mirror ? -1.0 : 1.0;
    auto angle = [&](const sPoint &p) { return std::atan2(p.y - c.y, p.x - c.x); };
    for (uint32_t i = 0; i < 4; ++i) {
      JunctionArm *a = r->ArmTable[i].Arm, *b = r->ArmTable[(i + 1) % 4].Arm;
      const sPoint &ia = a->EntryIntersect.IslandIntersect, &ib = b->ExitIntersect.IslandIntersect;
      for (const double o : {-U(0.025), U(1.5)}) {
        sPLine out;
        ASSERT_TRUE(AddRoundelArcJoin(j, a, tol, o, &out, false));
        const auto v = Vertices(out);
        ASSERT_GE(v.size(), 6u) << i;
        EXPECT_LT(Dist(v.front()->Point, a->IntersectPoint), mm) << i;
        EXPECT_LT(Dist(v.back()->Point, b->IntersectPoint), mm) << i;
        size_t first = v.size(), last = v.size();
        for (size_t k = 0; k < v.size(); ++k) {
          if (first == v.size() && Dist(v[k]->Point, ia) < mm) first = k;
          if (Dist(v[k]->Point, ib) < mm) last = k;
        }
        ASSERT_LT(first + 2, last) << i;
        const double ra = Dist(ia, c), rb = Dist(ib, c);
        EXPECT_NEAR(Wrap(angle(v[first + 1]->Point) - angle(ia)), s * GEN_PI / 180.0, 1e-9) << i;
        EXPECT_NEAR(Wrap(angle(ib) - angle(v[last - 1]->Point)), s * GEN_PI / 180.0, 1e-9) << i;
        for (size_t k = first + 1; k < last; ++k) {
          const double d = Dist(v[k]->Point, c);
          EXPECT_TRUE(d > std::min(ra, rb) + o - mm && d < std::max(ra, rb) + o + mm) << i << " " << k;
          if (k > first + 1)
            EXPECT_GT(s * Wrap(angle(v[k]->Point) - angle(v[k - 1]->Point)), 0.0) << "with the traffic " << i;
        }
        sPLine shorter;
        ASSERT_TRUE(AddRoundelArcJoin(j, a, tol, o, &shorter, true));
        EXPECT_EQ(shorter.Vertexes() + 1, out.Vertexes());
        out.Drop(), shorter.Drop();
      }
    }
    // The least radius: the inscribed circle's unless island to island is on, then the nearest chord
    // that clears the apron.
    const double R = r->InscribedCircleRadius(), r0 = r->CentreIslandDiameter / 2 + r->ApronWidth;
    r->CrownLines.Flags = 0x8;
    EXPECT_EQ(GetIslandToIslandMinRadius(j), R);
    r->CrownLines.Flags = 0x9;
    double least = R;
    int clear = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      const double d = DistToSegment(c, r->ArmTable[i].Arm->EntryIntersect.IslandIntersect,
                                     r->ArmTable[(i + 1) % 4].Arm->ExitIntersect.IslandIntersect);
      if (d > r0 + U(0.1)) least = std::min(least, d), ++clear;
    }
    EXPECT_GT(clear, 0);
    EXPECT_NEAR(GetIslandToIslandMinRadius(j), least, mm);
    EXPECT_LT(GetIslandToIslandMinRadius(j), R);
    DropJunction(&j);
  }
  EXPECT_EQ(GetIslandToIslandMinRadius(nullptr), 0.0);
}

// The arms' own lines under the layout moves: where the island curve leaves the offside edge, the last
// edge vertex before it lies exactly one kerb band from it when the edge's vertices are a band apart, so
// keeping or dropping it must not hang on the rounding of the coordinates (it moved the island arc by
// 6 mm and the entry kerb by 30 mm once the layout was turned and moved 1e9 units off the origin).
TEST_F(RoadSurfaceTest, TheArmLinesMoveWithTheLayout) {
  Junction *plain = Build(kLayouts[0]);
  ASSERT_NE(plain, nullptr);
  for (const Layout &layout : {kLayouts[1], kLayouts[2], kLayouts[3], kLayouts[4], kLayouts[5]}) {
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    const double f = layout.factor, tol = 1e-5 * 1e6 * f;  // 10 micrometres
    auto moved = [&](const sPoint &p) { return layout.transform.Apply(sPoint{p.x * f, p.y * f, 0.0}); };
    for (int32_t k = 0; k < 4; ++k) {
      JunctionArm *p = plain->ArmTable[k].Arm, *q = j->ArmTable[k].Arm;
      for (const bool exit : {false, true}) {
        const JunctionArmIntersect &x = exit ? p->ExitIntersect : p->EntryIntersect;
        const JunctionArmIntersect &y = exit ? q->ExitIntersect : q->EntryIntersect;
        EXPECT_LT(Dist(moved(x.PointB), y.PointB), tol) << k << exit;
        EXPECT_LT(Dist(moved(x.LineCentre), y.LineCentre), tol) << k << exit;
        EXPECT_LT(Dist(moved(x.LineIntersect), y.LineIntersect), tol) << k << exit;
        const JunctionArmCalculatedSide &a = exit ? p->CalculatedExit : p->CalculatedEntry;
        const JunctionArmCalculatedSide &b = exit ? q->CalculatedExit : q->CalculatedEntry;
        for (auto [from, to] : {std::pair{&a.InnerDefinitionLine, &b.InnerDefinitionLine},
                                std::pair{&a.ExtendedInnerLine, &b.ExtendedInnerLine},
                                std::pair{&a.OuterDefinitionLine, &b.OuterDefinitionLine}}) {
          const auto av = Vertices(*from), bv = Vertices(*to);
          ASSERT_EQ(av.size(), bv.size()) << k << exit;
          for (size_t m = 0; m < av.size(); ++m)
            EXPECT_LT(Dist(moved(av[m]->Point), bv[m]->Point), tol) << "arm " << k << " exit " << exit << " vertex " << m;
        }
      }
    }
    DropJunction(&j);
  }
  DropJunction(&plain);
}

// ---- Levels ------------------------------------------------------------------------------------------

namespace {

size_t NearestIndex(const std::vector<const sPLineVertex *> &vs, const sPoint &p) {
  size_t best = 0;
  for (size_t k = 1; k < vs.size(); ++k)
    if (Dist(vs[k]->Point, p) < Dist(vs[best]->Point, p)) best = k;
  return best;
}

// Plan length along the vertices from..to (chords; arcs by their bulge).
double Along(const std::vector<const sPLineVertex *> &vs, size_t from, size_t to) {
  double s = 0.0;
  for (size_t k = from; k < to; ++k) {
    const double chord = Dist(vs[k]->Point, vs[k + 1]->Point), b = vs[k]->Bulge;
    if (b == 0.0) {
      s += chord;
    } else {
      const double theta = 4.0 * std::atan(std::fabs(b));
      s += theta * chord / (2.0 * std::sin(theta / 2.0));
    }
  }
  return s;
}

}  // namespace

TEST_F(RoadSurfaceTest, TheElevatedAlignmentRisesLinearlyToTheRoundelAndFollowsItRound) {
  for (size_t l : {size_t(0), size_t(1), size_t(4), size_t(5)}) {
    Junction *j = Build(kLayouts[l], {0.3, 1.9, GEN_PI, 4.6}, {}, Levels{true, kLayouts[l].transform.Rotation + 0.5});
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    int pairs = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      const JunctionArmSurfaceConstruction &rec = r->SurfaceConstruction.Arms[i];
      if (!rec.Arm) continue;
      ++pairs;
      JunctionArm *a = rec.Arm, *b = a->GetNextExitArm(r);
      ASSERT_NE(b, nullptr);
      const auto vs = Vertices(rec.ArmConstructionElevatedAlignment);
      ASSERT_GT(vs.size(), 4u) << l << " slot " << i;
      const size_t ia = NearestIndex(vs, a->IntersectPoint);
      size_t ib = ia;
      for (size_t k = ia + 1; k < vs.size(); ++k)
        if (Dist(vs[k]->Point, b->IntersectPoint) < Dist(vs[ib]->Point, b->IntersectPoint)) ib = k;
      ASSERT_LT(ia, ib);
      // From the arm's start level to the roundel's level at its intersect point, linear by station.
      const double z1 = a->Elevations.ElevationAtStart, z5 = RoundelByHand(j, vs[ia]->Point);
      EXPECT_NEAR(vs[0]->Point.z, z1, 1e-9) << l;
      const double entry = Along(vs, 0, ia);
      for (size_t k = 0; k <= ia; ++k)
        EXPECT_NEAR(vs[k]->Point.z, z1 + (z5 - z1) * Along(vs, 0, k) / entry, 1e-6) << l << " slot " << i << " " << k;
      // Round the circle every vertex has the roundel's level at its point.
      for (size_t k = ia; k <= ib; ++k)
        EXPECT_NEAR(vs[k]->Point.z, RoundelByHand(j, vs[k]->Point), 1e-6) << l << " slot " << i << " " << k;
      // And out along the next arm to its start level.
      const double z105 = RoundelByHand(j, vs[ib]->Point), z101 = b->Elevations.ElevationAtStart;
      const double exit = Along(vs, ib, vs.size() - 1);
      for (size_t k = ib; k < vs.size(); ++k)
        EXPECT_NEAR(vs[k]->Point.z, z105 + (z101 - z105) * Along(vs, ib, k) / exit, 1e-6) << l << " " << k;
      // The entry alignment ends where the entry part does; the edges have levels too.
      EXPECT_EQ(rec.ArmConstructionEntryElevatedAlignment.Vertexes(), int32_t(ia + 1)) << l;
      EXPECT_GT(rec.ArmConstructionElevatedOuterKerb.Vertexes(), 4) << l;
      // The outer edge, with no crossfall from the alignment: its ends at the arms' start levels, its
      // stretch along the inscribed circle on the roundel.
      const auto edge = Vertices(rec.ArmConstructionElevatedOuterETW);
      ASSERT_GT(edge.size(), 4u) << l;
      EXPECT_NEAR(edge.front()->Point.z, z1, 1e-9) << l << " slot " << i;
      EXPECT_NEAR(edge.back()->Point.z, z101, 1e-9) << l << " slot " << i;
      int onCircle = 0;
      for (const sPLineVertex *v : edge)
        if (std::fabs(Dist(v->Point, r->Location) - r->InscribedCircleRadius()) < U(0.001)) {
          ++onCircle;
          EXPECT_NEAR(v->Point.z, RoundelByHand(j, v->Point), 1e-6) << l << " slot " << i;
        }
      EXPECT_GT(onCircle, 2) << l << " slot " << i;
    }
    EXPECT_EQ(pairs, 4);
    DropJunction(&j);
  }
}

TEST_F(RoadSurfaceTest, CrownLinesGetTheirLevelsFromTheAlignmentAndTheRoundel) {
  for (size_t l : {size_t(0), size_t(2), size_t(4)}) {
    Junction *j = Build(kLayouts[l], {0.3, 1.9, GEN_PI, 4.6}, {},
                        Levels{true, kLayouts[l].transform.Rotation - 1.0, kSurfaceLinesEnabled | kSurfaceStockdale});
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    ASSERT_EQ(GetSurfaceLineMode(r), SURFACE_Stockdale);
    for (uint32_t i = 0; i < 4; ++i) {
      const JunctionArmSurfaceConstruction &rec = r->SurfaceConstruction.Arms[i];
      if (!rec.Arm) continue;
      const auto crown = Vertices(rec.ArmConstructionElevatedCrownline);
      ASSERT_GT(crown.size(), 4u) << l << " slot " << i;
      // Starts and ends on the levels of the alignment's ends (the arms' start levels).
      JunctionArm *a = rec.Arm, *b = a->GetNextExitArm(r);
      EXPECT_NEAR(crown.front()->Point.z, a->Elevations.ElevationAtStart, 0.05) << l;
      EXPECT_NEAR(crown.back()->Point.z, b->Elevations.ElevationAtStart, 0.05) << l;
      // Inside the inscribed circle the crown line lies on the roundel.
      int inside = 0;
      for (const sPLineVertex *v : crown)
        if (Dist(v->Point, r->Location) < r->InscribedCircleRadius() - U(1.0)) {
          ++inside;
          EXPECT_NEAR(v->Point.z, RoundelByHand(j, v->Point), 1e-6) << l << " slot " << i;
        }
      EXPECT_GT(inside, 2) << l;
    }
    DropJunction(&j);
  }
}

namespace {

// Where the straight segments from..to of the vertices meet the circle: the last meeting (or the first),
// with the level interpolated along its segment and the segment's direction (along the vertices); else
// where the inner end's segment, followed on for 4 m, meets it, with the end's level and the direction
// into the circle. False when none does.
bool MeetByHand(const std::vector<const sPLineVertex *> &vs, size_t from, size_t to, const sPoint &c, double R,
                double reachMetre, bool last, sPoint *at, sPoint *direction) {
  bool found = false;
  for (size_t k = from; k < to; ++k) {
    const sPoint &p = vs[k]->Point, &q = vs[k + 1]->Point;
    const double dx = q.x - p.x, dy = q.y - p.y, fx = p.x - c.x, fy = p.y - c.y;
    const double A = dx * dx + dy * dy, B = 2.0 * (fx * dx + fy * dy), C = fx * fx + fy * fy - R * R;
    const double disc = B * B - 4.0 * A * C;
    if (!(A > 0.0) || disc < 0.0) continue;
    for (double t : {(-B - std::sqrt(disc)) / (2.0 * A), (-B + std::sqrt(disc)) / (2.0 * A)}) {
      if (t < -1e-12 || t > 1.0 + 1e-12) continue;
      const double len = std::sqrt(A);
      *at = sPoint{p.x + t * dx, p.y + t * dy, p.z + t * (q.z - p.z)};
      *direction = sPoint{dx / len, dy / len, 0.0};
      found = true;
      if (!last) return true;
    }
  }
  if (found) return true;
  // A stretch that stops short of the circle is followed on from its inner end for 4 m.
  const size_t end = last ? to : from, before = last ? to - 1 : from + 1;
  const sPoint &e = vs[end]->Point, &b = vs[before]->Point;
  const double len = Dist(e, b);
  const sPoint u{(e.x - b.x) / len, (e.y - b.y) / len, 0.0};
  const double fx = e.x - c.x, fy = e.y - c.y, B = fx * u.x + fy * u.y, C = fx * fx + fy * fy - R * R;
  const double disc = B * B - C;
  if (disc < 0.0) return false;
  for (double t : {-B - std::sqrt(disc), -B + std::sqrt(disc)}) {
    if (t < 0.0 || t > 4.0 * reachMetre) continue;
    *at = sPoint{e.x + t * u.x, e.y + t * u.y, e.z};
    *direction = last ? u : sPoint{-u.x, -u.y, 0.0};
    return true;
  }
  return false;
}

}  // namespace

// The construction line between an arm and the next exit arm, against plane geometry of its own: it meets
// the circle where the pair's elevated alignment does on each side, keeping the line's levels there, goes
// round with the traffic in 25 cm steps |offset| inside the circle on the roundel's levels, and its ends,
// 5 cm back along the line, stand offset to the drive side. Turned, moved off the origin and mirrored.
TEST_F(RoadSurfaceTest, TheConstructionLineRunsRoundTheInscribedCircleBetweenTheArms) {
  for (size_t l : {size_t(0), size_t(2), size_t(4)}) {
    SCOPED_TRACE(l);
    Junction *j = Build(kLayouts[l], {0.3, 1.9, GEN_PI, 4.6}, {},
                        Levels{true, kLayouts[l].transform.Rotation - 1.0, kSurfaceLinesEnabled | kSurfaceStockdale});
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const sPoint c = r->Location;
    const double R = r->InscribedCircleRadius(), step = U(0.25), tiny = U(1e-6);
    const double side = r->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
    for (double d : {0.0, -U(0.025), U(0.4)}) {
      for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "offset " << d << " slot " << i);
        const JunctionArmSurfaceConstruction &rec = r->SurfaceConstruction.Arms[i];
        JunctionArm *a = rec.Arm, *b = a->GetNextExitArm(r);
        const auto L = Vertices(rec.ArmConstructionElevatedAlignment);
        ASSERT_GT(L.size(), 4u);
        const size_t ia = NearestIndex(L, a->IntersectPoint);
        size_t ib = ia + 1;
        for (size_t k = ia + 1; k < L.size(); ++k)
          if (Dist(L[k]->Point, b->IntersectPoint) < Dist(L[ib]->Point, b->IntersectPoint)) ib = k;
        sPoint p1{}, u1{}, p2{}, u2{};
        ASSERT_TRUE(MeetByHand(L, 0, ia, c, R, U(1.0), true, &p1, &u1));
        ASSERT_TRUE(MeetByHand(L, ib, L.size() - 1, c, R, U(1.0), false, &p2, &u2));

        sPLine line;
        ASSERT_TRUE(BuildArmSurfaceConstructionLine(j, a, d, &line, false));
        const auto pv = Vertices(line);
        const size_t n = pv.size();
        ASSERT_GT(n, 6u);
        // The ends keep the line's levels where it meets the circle.
        for (size_t k : {size_t(0), size_t(1)}) EXPECT_NEAR(pv[k]->Point.z, p1.z, tiny) << k;
        for (size_t k : {n - 2, n - 1}) EXPECT_NEAR(pv[k]->Point.z, p2.z, tiny) << k;
        // The end pieces: 5 cm back along the line from the meeting points, then offset to the drive side
        // (right of the direction of travel for right-hand traffic).
        const struct {
          const sPoint &meet, &travel;
          double back;
          const sPoint &end;
        } ends[] = {{p1, u1, -1.0, pv[0]->Point}, {p2, u2, 1.0, pv[n - 1]->Point}};
        for (const auto &e : ends) {
          const sPoint along{e.meet.x + e.back * U(0.05) * e.travel.x, e.meet.y + e.back * U(0.05) * e.travel.y, 0.0};
          const double right = (e.end.x - along.x) * e.travel.y - (e.end.y - along.y) * e.travel.x;
          const double ahead = (e.end.x - along.x) * e.travel.x + (e.end.y - along.y) * e.travel.y;
          EXPECT_NEAR(right, d * side, U(1e-6));
          EXPECT_NEAR(ahead, 0.0, U(1e-6));
        }
        if (d == 0.0) {
          EXPECT_LT(Dist(pv[1]->Point, p1), tiny);
          EXPECT_LT(Dist(pv[n - 2]->Point, p2), tiny);
        }
        // Round the circle with the traffic, |offset| inside it, in 25 cm steps from the first meeting point,
        // on the roundel's levels.
        double previous = std::atan2(p1.y - c.y, p1.x - c.x);
        for (size_t k = 2; k + 2 < n; ++k) {
          const sPoint &q = pv[k]->Point;
          EXPECT_NEAR(Dist(q, c), R - std::fabs(d), tiny) << k;
          const double turn = side * Wrap(std::atan2(q.y - c.y, q.x - c.x) - previous);
          EXPECT_NEAR(turn, step / R, 1e-9) << k;
          previous += side * turn;
          EXPECT_NEAR(q.z, RoundelByHand(j, q), tiny) << k;
        }
        const double rest = side * Wrap(std::atan2(p2.y - c.y, p2.x - c.x) - previous);
        EXPECT_GT(rest, -1e-9);
        EXPECT_LE(rest, step / R + 1e-9);
        // Kept: appended, the meeting of the two not repeated.
        const int32_t before = line.Vertexes();
        ASSERT_TRUE(BuildArmSurfaceConstructionLine(j, a, d, &line, true));
        EXPECT_EQ(line.Vertexes(), 2 * before);
        line.Drop();
      }
    }
    // Refused, the output untouched: no roundabout, arm or output; an arm whose pair was not built.
    sPLine untouched;
    const sPoint p{1.0, 2.0, 3.0};
    untouched.Add(&p, 0.0, 0, 0, nullptr);
    JunctionArm *a = r->ArmTable[0].Arm;
    EXPECT_FALSE(BuildArmSurfaceConstructionLine(nullptr, a, 0.0, &untouched, false));
    EXPECT_FALSE(BuildArmSurfaceConstructionLine(j, nullptr, 0.0, &untouched, false));
    EXPECT_FALSE(BuildArmSurfaceConstructionLine(j, a, 0.0, nullptr, false));
    DropsPLineVertexList(&r->SurfaceConstruction.Arms[0].ArmConstructionElevatedAlignment);
    DropsPLineVertexList(&r->SurfaceConstruction.Arms[0].ArmConstructionAlignment);
    EXPECT_FALSE(BuildArmSurfaceConstructionLine(j, a, 0.0, &untouched, false));
    EXPECT_EQ(untouched.Vertexes(), 1);
    untouched.Drop();
    DropJunction(&j);
  }
}

// ---- Controlled entities ---------------------------------------------------------------------------

namespace {
int32_t &ErasedAnswer() {
  static int32_t answer = 0;
  return answer;
}
int32_t ReportErased(void *, int32_t) { return ErasedAnswer(); }
}  // namespace

class SurfaceEntitiesTest : public RoadSurfaceTest {
 protected:
  void SetUp() override {
    RoadSurfaceTest::SetUp();
    InstallControlledEntityStandIns(block());
  }
  static std::vector<int32_t> Keys(int32_t armNumber) {
    std::vector<int32_t> keys;
    for (const RecordedControl &c : ControlledEntityHost::Get().requests)
      if (c.record.UserData == armNumber && c.record.Kind >= 10) keys.push_back(c.record.UniqueID);
    return keys;
  }
};

TEST_F(SurfaceEntitiesTest, BeginTheArmsInTableOrderWithTheirNamesThenEnd) {
  Junction *j = Build(kLayouts[1], {0.3, 1.9, GEN_PI, 4.6}, {}, Levels{true, 0.4});
  ASSERT_NE(j, nullptr);
  CopyTosChar(__FILE__, __LINE__, &j->HostData.Title, u"Jn 7");
  int context = 0;
  ASSERT_EQ(MaintainSurfaceConstructionEntities(j, 3, &context), 1);
  const auto &requests = ControlledEntityHost::Get().requests;
  ASSERT_GT(requests.size(), 2u);
  EXPECT_EQ(requests.front().record.Kind, CADCONTROL_Begin);
  EXPECT_EQ(requests.back().record.Kind, CADCONTROL_End);
  for (const RecordedControl &c : requests) {
    EXPECT_EQ(c.mode, 3);
    EXPECT_EQ(c.context, &context);
  }
  // Crown circles off: the mid line, apron and island arcs; no slip lanes: the outer curb pieces; one
  // splitter kerb line pair each.
  auto *r = static_cast<JunctionRoundabout *>(j);
  for (int32_t slot = 0; slot < 4; ++slot) {
    JunctionArm *a = r->ArmTable[slot].Arm;
    const std::vector<int32_t> keys = Keys(a->ArmIndex + 1);
    std::vector<int32_t> expected{2001, 2002, 2004, 2007, 2008, 2015, 2016, 2017};
    const uint32_t kerbs = r->SurfaceConstruction.Arms[slot].SplitterIslandKerbLineCount;
    if (kerbs == 1) expected.insert(expected.end(), {2060, 2065});
    if (kerbs > 1) expected.insert(expected.end(), {2061, 2062, 2066, 2067});
    EXPECT_EQ(keys, expected) << slot;
    for (const RecordedControl &c : requests)
      if (c.record.UserData == a->ArmIndex + 1 && c.record.UniqueID == 2001) {
        EXPECT_EQ(c.name, u"Jn 7 " + std::u16string(sCharPtr(a->Name)) + u" Center Alignment");
        EXPECT_EQ(c.record.Kind, CADCONTROL_Alignment);
      }
  }
  // Every vertex of the inter-arm joins sits on the roundel's level (2 % planar crossfall).
  int joins = 0;
  for (const RecordedControl &c : requests)
    if (c.record.UniqueID == 2002) {
      ++joins;
      ASSERT_FALSE(c.points.empty());
      for (const sPoint &p : c.points) {
        EXPECT_NEAR(p.z, CalcElevationOnRoundelPoint(j, &p, 0), 1e-9);
        EXPECT_NEAR(p.z, RoundelByHand(j, p), 1e-6);
      }
    }
  EXPECT_EQ(joins, 4);
  DropJunction(&j);
}

TEST_F(SurfaceEntitiesTest, ARefusedRequestStopsWithoutAnEnd) {
  Junction *j = Build(kLayouts[0]);
  ASSERT_NE(j, nullptr);
  auto *r = static_cast<JunctionRoundabout *>(j);
  const int32_t second = r->ArmTable[1].Arm->ArmIndex + 1;
  ControlledEntityHost::Get().refuse = [second](const CADAlignmentControl &c) {
    return c.UniqueID == 2004 && c.UserData == second;
  };
  EXPECT_EQ(MaintainSurfaceConstructionEntities(j, 0, nullptr), 0);
  const auto &requests = ControlledEntityHost::Get().requests;
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().record.UniqueID, 2004);
  EXPECT_FALSE(requests.back().accepted);
  for (const RecordedControl &c : requests) EXPECT_NE(c.record.Kind, CADCONTROL_End);
  EXPECT_TRUE(Keys(r->ArmTable[2].Arm->ArmIndex + 1).empty());
  // A refused begin sends nothing more.
  ControlledEntityHost::Get() = ControlledEntityHost();
  ControlledEntityHost::Get().refuse = [](const CADAlignmentControl &c) { return c.Kind == CADCONTROL_Begin; };
  EXPECT_EQ(MaintainSurfaceConstructionEntities(j, 0, nullptr), 0);
  EXPECT_EQ(ControlledEntityHost::Get().requests.size(), 1u);
  // An intersection, a missing junction; an erased junction is nothing to do.
  EXPECT_EQ(MaintainSurfaceConstructionEntities(nullptr, 0, nullptr), -1);
  ControlledEntityHost::Get() = ControlledEntityHost();
  ErasedAnswer() = 1;
  GVSlot(block(), SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&ReportErased);
  EXPECT_EQ(MaintainSurfaceConstructionEntities(j, 0, nullptr), 1);
  EXPECT_TRUE(ControlledEntityHost::Get().requests.empty());
  GVSlot(block(), SLOT_IsMelbrinCadEntityErased) = nullptr;
  ErasedAnswer() = 0;
  Junction *crossroads = nullptr;
  ASSERT_EQ(CreateJunction(0, nullptr, &crossroads, JUNCTION_Intersection, nullptr), 1);
  EXPECT_EQ(MaintainSurfaceConstructionEntities(crossroads, 0, nullptr), -1);
  DropJunction(&crossroads);
  DropJunction(&j);
}

TEST_F(SurfaceEntitiesTest, TheIslandAndApronCirclesFollowTheirSizes) {
  struct Case {
    double island, apron;  // metres
    std::vector<int32_t> circles;
  };
  const Case cases[] = {{30.0, 2.0, {2007, 2008}}, {0.01, 2.0, {2007, 2009}}, {30.0, 0.001, {2008}},
                        {0.005, 0.0, {2009}}};
  for (const Case &c : cases) {
    Junction *j = Build(kLayouts[2]);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    r->CentreIslandDiameter = 2.0 * U(c.island);
    r->ApronWidth = U(c.apron);
    ControlledEntityHost::Get() = ControlledEntityHost();
    ASSERT_EQ(MaintainSurfaceConstructionEntities(j, 0, nullptr), 1);
    std::vector<int32_t> circles;
    for (int32_t key : Keys(r->ArmTable[0].Arm->ArmIndex + 1))
      if (key >= 2007 && key <= 2009) circles.push_back(key);
    EXPECT_EQ(circles, c.circles) << c.island << " " << c.apron;
    DropJunction(&j);
  }
}

TEST_F(SurfaceEntitiesTest, ArcsBetweenArmsAndTheWholeCircle) {
  for (size_t l : {size_t(0), size_t(1), size_t(4)}) {
    Junction *j = Build(kLayouts[l]);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const bool right = !kLayouts[l].transform.Mirror;
    JunctionArm *a = r->ArmTable[0].Arm, *b = a->GetNextExitArm(r);
    const sPoint &c = r->Location;
    const double radius = U(12.0);
    sPLine arc;
    ASSERT_EQ(BuildRoundelInterArmArc(r, a, radius, &arc), 1);
    const auto vs = Vertices(arc);
    ASSERT_EQ(vs.size(), 2u);
    // The sweep with the circulation from a's direction to b's.
    const double a1 = std::atan2(a->IntersectPoint.y - c.y, a->IntersectPoint.x - c.x);
    const double a2 = std::atan2(b->IntersectPoint.y - c.y, b->IntersectPoint.x - c.x);
    double sweep = right ? a2 - a1 : a1 - a2;
    while (sweep <= 0.0) sweep += GEN_TWO_PI;
    EXPECT_NEAR(vs[0]->Bulge, (right ? 1.0 : -1.0) * std::tan(sweep / 4.0), 1e-9) << l;
    EXPECT_NEAR(Dist(vs[0]->Point, c), radius, 1e-6 * radius);
    EXPECT_NEAR(Dist(vs[1]->Point, c), radius, 1e-6 * radius);
    arc.Drop();
    // Both arms' intersect points within 1 cm (in their directions): two half circles round.
    const sPoint kept = b->IntersectPoint;
    const double d = Dist(a->IntersectPoint, c);
    b->IntersectPoint = sPoint{c.x + (a->IntersectPoint.x - c.x) + U(0.002) * (a->IntersectPoint.y - c.y) / d,
                               c.y + (a->IntersectPoint.y - c.y) - U(0.002) * (a->IntersectPoint.x - c.x) / d, 0.0};
    ASSERT_EQ(BuildRoundelInterArmArc(r, a, radius, &arc), 1);
    const auto whole = Vertices(arc);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0]->Bulge, right ? 1.0 : -1.0);
    EXPECT_EQ(whole[1]->Bulge, right ? 1.0 : -1.0);
    EXPECT_NEAR(whole[1]->Point.x, 2.0 * c.x - whole[0]->Point.x, 1e-6 * radius);
    EXPECT_NEAR(whole[1]->Point.y, 2.0 * c.y - whole[0]->Point.y, 1e-6 * radius);
    arc.Drop();
    b->IntersectPoint = kept;
    DropJunction(&j);
  }
}

TEST_F(SurfaceEntitiesTest, AFlatLineGoesSimplifiedALineWithLevelsAsItIs) {
  Junction *j = Build(kLayouts[0]);
  ASSERT_NE(j, nullptr);
  JunctionArm *a = static_cast<JunctionRoundabout *>(j)->ArmTable[0].Arm;
  sPLine flat, raised;
  for (int k = 0; k <= 20; ++k) {
    flat.Add(U(k), U(5.0), 0.0, 0.0, 0, nullptr);
    raised.Add(U(k), U(5.0), k == 7 ? 0.25 : 0.0, 0.0, 0, nullptr);
  }
  const SurfaceEntityEntry entries[] = {{true, 2001, &flat, u"%1 %2 Center Alignment", CADCONTROL_Alignment, true},
                                        {true, 2002, &raised, u"%1 %2 Inter Arm Alignment", CADCONTROL_Alignment, true},
                                        {false, 2004, &flat, u"x", CADCONTROL_Alignment, true},
                                        {true, 0, &flat, u"x", CADCONTROL_Alignment, true},
                                        {true, 2005, nullptr, u"x", CADCONTROL_Alignment, true}};
  EXPECT_TRUE(MaintainArmSurfaceEntities(j, a, entries, 5, 0, nullptr));
  const auto &requests = ControlledEntityHost::Get().requests;
  ASSERT_EQ(requests.size(), 2u);
  // 21 points in line over 20 m: thinned to the ends and one between, no straight run spanning more
  // than 15 m.
  EXPECT_EQ(requests[0].points.size(), 3u);
  EXPECT_EQ(requests[1].points.size(), 21u);
  EXPECT_EQ(requests[1].points[7].z, 0.25);
  EXPECT_EQ(flat.Vertexes(), 21);  // the caller's line is not touched
  flat.Drop();
  raised.Drop();
  DropJunction(&j);
}
