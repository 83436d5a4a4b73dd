// The levels of the road-surface construction lines against levels worked out by hand: linear profiles
// between control points, the roundel's planar crossfall, vertical curves (circle and tangent in the
// station-level plane), crossfall off a reference line; each figure laid at several bearings and far
// from the origin. Then whole roundabouts built through the module with elevations on.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/PolylineTestHelpers.h"

#include "dwg/DWG_pline.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_RoadSurface.h"
#include "jtn/JTN_SurfaceElevations.h"
#include "jtn/JTN_Warnings.h"
#include "db/DB_HostInterface.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_PolylineWalks.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// A figure drawn in a local frame (station along x, offset along y) and laid at a bearing and origin.
struct Placement {
  double bearing;
  sPoint origin;
};
const Placement kPlacements[] = {
    {0.0, {0.0, 0.0, 0.0}},           {GEN_HALF_PI, {0.0, 0.0, 0.0}},  // due north
    {GEN_PI, {1e6, -1e6, 0.0}},       // due west, far off
    {-2.3, {-3e5, 7e5, 0.0}},         {0.7, {2e6, 2e6, 0.0}},
};

sPoint Place(const Placement &at, double s, double offset, double z = 0.0) {
  const double c = std::cos(at.bearing), n = std::sin(at.bearing);
  return sPoint{at.origin.x + s * c - offset * n, at.origin.y + s * n + offset * c, z};
}

// A straight line of vertices at the given stations.
void StraightLine(sPLine *line, const Placement &at, const std::vector<double> &stations, double z = 0.0) {
  for (double s : stations) {
    const sPoint p = Place(at, s, 0.0, z);
    line->Add(&p, 0.0, 0, 0, nullptr);
  }
}

std::vector<double> Every(double step, double to) {
  std::vector<double> out;
  for (double s = 0.0; s <= to + 1e-9; s += step) out.push_back(s);
  return out;
}

TEST(SurfaceProfile, LinearBetweenControlPointsAtEveryPlacement) {
  for (const Placement &at : kPlacements) {
    for (double lineZ : {0.0, 0.5}) {
      OwnedPLine line, out;
      // Control points 100 m apart at 10.0 and 12.0, the line going on 20 m beyond the second.
      StraightLine(&line.line, at, {0, 12.5, 25, 50, 80, 100, 110, 120}, lineZ);
      RoadSurfaceStationMap map;
      ASSERT_TRUE(BuildRoadSurfaceStationMap(&map, &line.line));
      sPLineVertex *cursor = nullptr;
      ASSERT_TRUE(InterpolateSurfaceProfile(&map, Place(at, 0, 0, 10.0), Place(at, 100, 0, 12.0), &cursor, &out.line));
      const std::vector<double> expected{10.0, 10.25, 10.5, 11.0, 11.6, 12.0};
      const std::vector<sPoint> got = PolylinePoints(out.line);
      ASSERT_EQ(got.size(), expected.size()) << at.bearing;
      for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k].z, expected[k] + lineZ, 1e-9) << at.bearing << " " << k;
      // The cursor rests on the last vertex taken: the second control point's.
      EXPECT_EQ(cursor, line.At(5));
      FreeRoadSurfaceStationMap(&map);
    }
  }
}

TEST(SurfaceProfile, OneStationBothEndsAndWalkingOnFromTheCursor) {
  const Placement at = kPlacements[3];
  OwnedPLine line, out;
  StraightLine(&line.line, at, {0, 10, 20, 30, 40});
  RoadSurfaceStationMap map;
  ASSERT_TRUE(BuildRoadSurfaceStationMap(&map, &line.line));
  // Both control points at station 20: the level of the first, no grade (and no division by zero).
  sPLineVertex *cursor = nullptr;
  ASSERT_TRUE(InterpolateSurfaceProfile(&map, Place(at, 20, 0, 5.0), Place(at, 20, 0, 9.0), &cursor, &out.line));
  for (const sPoint &p : PolylinePoints(out.line)) EXPECT_NEAR(p.z, 5.0, 1e-12);
  EXPECT_EQ(cursor, line.At(2));
  // The next part walks on from the cursor: its first point repeats the last one and is not appended.
  ASSERT_TRUE(InterpolateSurfaceProfile(&map, Place(at, 20, 0, 5.0), Place(at, 40, 0, 7.0), &cursor, &out.line));
  const std::vector<sPoint> got = PolylinePoints(out.line);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_NEAR(got[3].z, 6.0, 1e-9);
  EXPECT_NEAR(got[4].z, 7.0, 1e-9);
  FreeRoadSurfaceStationMap(&map);
  // An empty line gives no map.
  sPLine empty;
  EXPECT_FALSE(BuildRoadSurfaceStationMap(&map, &empty));
  EXPECT_FALSE(InterpolateSurfaceProfile(&map, Place(at, 0, 0), Place(at, 1, 0), &cursor, &out.line));
}

TEST(SurfaceProfile, StationsAlongArcsAndHalves) {
  // A half circle of radius 10 (bulge 1) then a straight 5: stations 0, 10 pi, 10 pi + 5.
  OwnedPLine line;
  line.line.Add(0, 0, 0, 1.0, 0, nullptr);
  line.line.Add(20, 0, 0, 0.0, 0, nullptr);
  line.line.Add(20, -5, 0, 0.0, 0, nullptr);
  RoadSurfaceStationMap map;
  ASSERT_TRUE(BuildRoadSurfaceStationMap(&map, &line.line));
  double s = 0.0;
  ASSERT_TRUE(GetStationOfVertex(&map, line.At(2), &s));
  EXPECT_NEAR(s, 10.0 * GEN_PI + 5.0, 1e-9);
  ASSERT_TRUE(GetSegmentLengthByStations(&map, line.At(0), &s));
  EXPECT_NEAR(s, 10.0 * GEN_PI, 1e-9);
  EXPECT_FALSE(GetSegmentLengthByStations(&map, line.At(2), &s));
  // The foot a quarter round the arc (the arc bulges to -y: anticlockwise from (0,0) to (20,0)).
  ASSERT_TRUE(GetStationOfProjection(&map, sPoint{10, -12, 0}, &s));
  EXPECT_NEAR(s, 5.0 * GEN_PI, 1e-6);
  // A point off the last vertex by a thousandth of a micrometre (on it, to the length rule of a 36 m line)
  // takes its station by the end shortcut.
  double first = 0.0, second = 0.0;
  ASSERT_TRUE(GetStationOfNearestVertex(&map, sPoint{20 + 1e-9, -5, 0}, nullptr, &s, true));
  EXPECT_NEAR(s, 10.0 * GEN_PI + 5.0, 1e-9);
  ASSERT_TRUE(GetStationsOfHalves(&map, sPoint{1, 0, 0}, &first, &second));
  EXPECT_EQ(first, 0.0);
  EXPECT_NEAR(second, 10.0 * GEN_PI, 1e-9);
  OwnedPLine other;
  other.line.Add(0, 0, 0, 0.0, 0, nullptr);
  EXPECT_FALSE(GetStationOfVertex(&map, other.At(0), &s));
  FreeRoadSurfaceStationMap(&map);
}

TEST(SurfaceProfile, APointWithinTheCoincidenceDistanceIsNotAppended) {
  for (const Placement &at : kPlacements) {
    OwnedPLine out;
    // A figure of 100 m: points agree within 1e-7 m (and the rounding of coordinates 2e6 m out, 2e-8 m).
    ASSERT_NE(AppendSurfacePoint(&out.line, Place(at, 0, 0, 1.0), 100.0), nullptr);
    // Plan distances well under and well over that; a level change alone is no new point.
    EXPECT_EQ(AppendSurfacePoint(&out.line, Place(at, 0.5e-7, 0, 5.0), 100.0), nullptr) << at.bearing;
    EXPECT_EQ(AppendSurfacePoint(&out.line, Place(at, 0, 0, 7.0), 100.0), nullptr);
    EXPECT_NE(AppendSurfacePoint(&out.line, Place(at, 1e-6, 0, 5.0), 100.0), nullptr) << at.bearing;
    EXPECT_EQ(out.line.GetFirstVertex()->Point.z, 1.0);
  }
}

// Whether a point repeats the last one, and whether a point is at a line's end, are judged alike in
// every drawing unit, turned and far out: a square loop of 10 m sides that ends where it starts (as a
// single arm's line comes back), points set off its start by distances given in metres. A point at the
// end takes the end's station (40 m); one off it, the first nearest vertex's (the start's, 0).
TEST(SurfaceProfile, RepeatsAndTheLineEndAlikeInEveryUnitAndPlace) {
  const Placement places[] = {{0.0, {0.0, 0.0, 0.0}}, {GEN_HALF_PI, {1e7, -1e7, 0.0}}, {0.7, {1e7, 1e7, 0.0}},
                              {-2.3, {-1e7, 3e6, 0.0}}};
  const double units[] = {1.0, 1000.0, 1.0 / 0.3048, 1e6};  // drawing units per metre: m, mm, ft, um
  struct Case {
    double off;      // metres, across the first side
    bool repeats;    // not appended after the start; and at the end
  };
  const Case cases[] = {{0.0, true}, {1e-9, true}, {1e-5, false}, {1e-3, false}};
  for (double u : units) {
    for (const Placement &metres : places) {
      const Placement at{metres.bearing, {metres.origin.x * u, metres.origin.y * u, 0.0}};
      OwnedPLine loop;
      for (const auto &[s, o] : std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}) {
        const sPoint p = Place(at, s * u, o * u);
        loop.line.Add(&p, 0.0, 0, 0, nullptr);
      }
      RoadSurfaceStationMap map;
      ASSERT_TRUE(BuildRoadSurfaceStationMap(&map, &loop.line));
      for (const Case &k : cases) {
        const sPoint point = Place(at, 0, -k.off * u, 3.0);
        OwnedPLine out;
        ASSERT_NE(AppendSurfacePoint(&out.line, Place(at, 0, 0), 40.0 * u), nullptr);
        EXPECT_EQ(AppendSurfacePoint(&out.line, point, 40.0 * u) == nullptr, k.repeats)
            << k.off << " m off, unit " << u << " bearing " << at.bearing;
        double station = -1.0;
        sPLineVertex *vertex = nullptr;
        ASSERT_TRUE(GetStationOfNearestVertex(&map, point, nullptr, &station, true, &vertex));
        EXPECT_EQ(vertex, k.repeats ? loop.At(4) : loop.At(0)) << k.off << " m off, unit " << u << " bearing " << at.bearing;
        EXPECT_NEAR(station, k.repeats ? 40.0 * u : 0.0, 1e-9 * 40.0 * u) << k.off << " m off, unit " << u;
      }
      FreeRoadSurfaceStationMap(&map);
    }
  }
}

TEST(SurfaceProfile, TheSharpestTurnAndTheNineDegreeLimit) {
  for (const Placement &at : kPlacements) {
    // Turns of 5, 30 and 10 degrees to the left at stations 10, 20 and 30.
    OwnedPLine line;
    double heading = 0.0;
    sPoint p = Place(at, 0, 0);
    line.line.Add(&p, 0.0, 0, 0, nullptr);
    for (double turn : {5.0, 30.0, 10.0, 0.0}) {
      p = sPoint{p.x + 10 * std::cos(at.bearing + heading), p.y + 10 * std::sin(at.bearing + heading), 0};
      line.line.Add(&p, 0.0, 0, 0, nullptr);
      heading += turn * GEN_PI / 180.0;
    }
    RoadSurfaceStationMap map;
    ASSERT_TRUE(BuildRoadSurfaceStationMap(&map, &line.line));
    sPLineVertex *v = nullptr;
    double cosine = 0.0;
    ASSERT_TRUE(FindSharpestTurnVertex(&map, line.At(0), line.At(4), &v, &cosine));
    EXPECT_EQ(v, line.At(2));
    EXPECT_NEAR(cosine, std::cos(30.0 * GEN_PI / 180.0), 1e-9);
    // Only the 5-degree turn in range: found, but above the 9-degree cosine that would move C2 or C5;
    // the 10-degree turn falls below it.
    ASSERT_TRUE(FindSharpestTurnVertex(&map, line.At(0), line.At(1), &v, &cosine));
    EXPECT_GT(cosine, 0.9876883406);
    ASSERT_TRUE(FindSharpestTurnVertex(&map, line.At(3), line.At(4), &v, &cosine));
    EXPECT_LT(cosine, 0.9876883406);
    EXPECT_EQ(v, line.At(3));
    // A straight run has no turn.
    EXPECT_FALSE(FindSharpestTurnVertex(&map, line.At(4), line.At(4), &v, &cosine));
    FreeRoadSurfaceStationMap(&map);
  }
}

// The vertical curve by hand in the station-level plane: a crest leaving level from (0, 0) on a circle
// of radius R (centre (0, -R)), then straight and tangent on to K = (L, zK).
double CrestLevel(double R, double L, double zK, double s) {
  const double ox = 0.0, oy = -R;
  const double dx = L - ox, dy = zK - oy, d = std::hypot(dx, dy);
  // Tangent point: from the centre, at angle atan2(dy, dx) + acos(R / d) (the one on the near side).
  const double base = std::atan2(dy, dx), spread = std::acos(R / d);
  const double t = base + spread;
  const double tx = ox + R * std::cos(t), ty = oy + R * std::sin(t);
  if (s <= tx) return oy + std::sqrt(R * R - s * s);
  return ty + (s - tx) * (zK - ty) / (L - tx);
}

TEST(SurfaceProfile, VerticalCurvesAgainstTheCircleWorkedByHand) {
  for (const Placement &at : kPlacements) {
    for (bool forward : {true, false}) {
      OwnedPLine out;
      const std::vector<double> stations = Every(10.0, 100.0);
      // Forward: the end is the first vertex at station 0; backward the line runs the other way, so
      // that the end (its last vertex) is again the figure's station 0.
      for (size_t k = 0; k < stations.size(); ++k) {
        const double s = forward ? stations[k] : 100.0 - stations[k];
        const sPoint p = Place(at, s, 0, s == 100.0 ? -10.0 : -99.0);
        out.line.Add(&p, 0.0, 0, 0, nullptr);
      }
      sPLineVertex *cursor = forward ? out.At(10) : out.At(0);
      ASSERT_TRUE(FitSurfaceVerticalCurve(&out.line, 0.0, cursor, forward, 0.0, 200.0)) << at.bearing;
      for (const sPLineVertex *v = out.line.GetFirstVertex(); v; v = v->Next) {
        const double s = std::hypot(v->Point.x - Place(at, 0, 0).x, v->Point.y - Place(at, 0, 0).y);
        EXPECT_NEAR(v->Point.z, CrestLevel(200.0, 100.0, -10.0, s), 1e-6) << at.bearing << " s " << s;
      }
    }
  }
}

TEST(SurfaceProfile, AVerticalCurveTooLargeForTheGapTakesTheCircleThroughTheCursor) {
  // Radius 1e6 cannot turn from level to reach (100, -10): the circle touching level at 0 through it has
  // 100^2 + (R - 10)^2 = R^2, R = 505.
  for (const Placement &at : kPlacements) {
    OwnedPLine out;
    for (double s : Every(10.0, 100.0)) {
      const sPoint p = Place(at, s, 0, s == 100.0 ? -10.0 : 0.0);
      out.line.Add(&p, 0.0, 0, 0, nullptr);
    }
    ASSERT_TRUE(FitSurfaceVerticalCurve(&out.line, 0.0, out.At(10), true, 0.0, 1e6));
    for (int k = 1; k < 10; ++k) {
      const double s = 10.0 * k;
      EXPECT_NEAR(out.At(k)->Point.z, -505.0 + std::sqrt(505.0 * 505.0 - s * s), 1e-5) << at.bearing << " " << k;
    }
    EXPECT_FALSE(FitSurfaceVerticalCurve(&out.line, 0.0, out.At(10), true, 0.0, -1.0));
    EXPECT_FALSE(FitSurfaceVerticalCurve(&out.line, 0.0, out.At(0), true, 0.0, 100.0));
  }
}

TEST(SurfaceProfile, CrossfallOffAReferenceLine) {
  for (const Placement &at : kPlacements) {
    // Reference along the figure's x at stations 0..40, levels 0, 1, 2, 3, 4; the vertex line 3 to the
    // right of it (right-hand traffic: the reference lies to the left of travel).
    OwnedPLine reference, line;
    for (int k = 0; k <= 4; ++k) {
      const sPoint p = Place(at, 10.0 * k, 0, double(k));
      reference.line.Add(&p, 0.0, 0, 0, nullptr);
    }
    for (double s : {2.0, 13.0, 38.0, 55.0}) {
      const sPoint p = Place(at, s, -3.0);
      line.line.Add(&p, 0.0, 0, 0, nullptr);
    }
    const sPLineVertex *middle = reference.At(2), *at0 = nullptr;
    // Level of the reference vertex nearer the crossing, less 3 x 2 %.
    const double expected[] = {0.0 - 0.06, 1.0 - 0.06, 4.0 - 0.06, 4.0 - 0.06};
    for (int k = 0; k < 4; ++k) {
      sPoint p{};
      ASSERT_TRUE(CrossfallElevationAtVertex(&reference.line, 0.02, line.At(k), k < 2, middle, 1.0, 1.0, &at0, &p))
          << at.bearing << " " << k;
      EXPECT_NEAR(p.z, expected[k], 1e-9) << at.bearing << " " << k;
      EXPECT_NEAR(p.x, line.At(k)->Point.x, 1e-9);
    }
    // For left-hand traffic the normal turns the other way: a single crossing behind it does not count,
    // and the first segment carried on meets the normal line instead: the same point, but the level of
    // that segment's vertex nearer to it (station 10).
    sPoint p{};
    const sPLineVertex *none = nullptr;
    ASSERT_TRUE(CrossfallElevationAtVertex(&reference.line, 0.02, line.At(1), true, middle, -1.0, 1.0, &none, &p));
    EXPECT_NEAR(p.z, 1.0 - 0.06, 1e-9);
    EXPECT_EQ(none, reference.At(0));
  }
}

// ---- Roundel levels ---------------------------------------------------------------------------------------

class SurfaceRoundelTest : public JunctionTest {
 protected:
  // A roundabout with its centre at 100 m, a 2 % planar crossfall falling towards the direction `fall`
  // and no radial crossfalls, so that a point's level is 100 - 0.02 r cos(a - fall) by hand.
  JunctionRoundabout *Planar(const sPoint &centre, double fall, double factor = 1e-6) {
    RoundaboutPlan plan;
    plan.factor = factor;
    plan.centre = centre;
    JunctionRoundabout *r = NewRoundabout(plan);
    r->SurfaceConstruction.Flags = SURFACE_ElevationsUsed | SURFACE_OverallCrossfall;
    r->SurfaceConstruction.ElevationAtCenter = 100.0;
    r->SurfaceConstruction.Crossfall = 0.02;
    r->SurfaceConstruction.CrossfallDirection = fall;
    return r;
  }
  static double ByHand(const JunctionRoundabout *r, const sPoint &p) {
    const double dx = p.x - r->Location.x, dy = p.y - r->Location.y;
    return 100.0 - 0.02 * std::hypot(dx, dy) * std::cos(std::atan2(dy, dx) - r->SurfaceConstruction.CrossfallDirection);
  }
};

TEST_F(SurfaceRoundelTest, RoundelLevelsTakeFourVerticesBeforeTheStopNearTheTarget) {
  for (const Placement &at : kPlacements) {
    JunctionRoundabout *r = Planar(at.origin, at.bearing + 0.4);
    const double m = MelbrinCadEntity::_1m(r);
    OwnedPLine line, out;
    // Vertices 5 cm apart round a circle of 20 m: all within 0.2 m of the first.
    for (int k = 0; k < 8; ++k) {
      const double a = at.bearing + k * 0.05 / 20.0;
      const sPoint p{r->Location.x + 20 * m * std::cos(a), r->Location.y + 20 * m * std::sin(a), 0};
      line.line.Add(&p, 0.0, 0, 0, nullptr);
    }
    sPLineVertex *cursor = line.At(0);
    ASSERT_TRUE(AppendRoundelElevations(r, 0, line.At(0)->Point, nullptr, &cursor, &out.line));
    const std::vector<sPoint> got = PolylinePoints(out.line);
    ASSERT_EQ(got.size(), 4u) << at.bearing;
    EXPECT_EQ(cursor, line.At(3));
    for (const sPoint &p : got) EXPECT_NEAR(p.z, ByHand(r, p), 1e-9);
    // The end vertex stops the walk first.
    OwnedPLine short_;
    cursor = line.At(0);
    ASSERT_TRUE(AppendRoundelElevations(r, 0, line.At(7)->Point, line.At(1), &cursor, &short_.line));
    EXPECT_EQ(short_.line.Vertexes(), 2);
  }
}


// ---- Slip lanes ------------------------------------------------------------------------------------------

// A roundabout of planar levels (11 m at the centre, 2 % falling towards `fall`) with two arms and a
// slip lane from the first to the second drawn in a frame whose origin is the centre: the offside line
// runs along offset -60 m from station -100 to 100, the entry arm's half ending at station 0 (the
// join), the exit arm's half drawn from station 100 back to it.
class SlipLaneElevationTest : public SurfaceRoundelTest {
 protected:
  JunctionRoundabout *r = nullptr;
  JunctionArm *a = nullptr, *b = nullptr;
  double z0 = 0.0;  // the roundel's level where the radial line through the join meets the inscribed circle

  // The slip-lane lines the fixture's cleanup does not know of.
  void Release() {
    if (!r) return;
    DropWarningSymbolList(&r->HostData.WarningSymbols);
    for (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head); arm; arm = NextRecord(arm))
      for (JunctionArmCalculatedSide *side : {&arm->CalculatedEntry, &arm->CalculatedExit})
        for (sPLine *l : {&side->SlipLaneInnerDefinitionLine, &side->SlipLaneOuterDefinitionLine})
          DropsPLineVertexList(l);
    r = nullptr;
  }
  void Lay(const Placement &at) {
    Release();
    RoundaboutPlan plan;
    plan.factor = 1e-6;
    plan.centre = at.origin;
    plan.bearings = {at.bearing - 1.0, at.bearing + 1.0};
    r = NewRoundabout(plan);
    r->SurfaceConstruction.Flags = SURFACE_ElevationsUsed | SURFACE_OverallCrossfall;
    r->SurfaceConstruction.ElevationAtCenter = 11.0;
    r->SurfaceConstruction.Crossfall = 0.02;
    r->SurfaceConstruction.CrossfallDirection = at.bearing + 0.4;
    a = static_cast<JunctionArm *>(r->JunctionArms.Head);
    b = NextRecord(a);
    a->SetHasSlipLanes(true);
    a->ArmSlipLane.General.InnerLaneWidth = 4.0;
    for (double s = -100.0; s <= 0.0; s += 20.0) AddAt(&a->CalculatedEntry.SlipLaneInnerDefinitionLine, at, s);
    for (double s = 100.0; s >= 0.0; s -= 20.0) AddAt(&b->CalculatedExit.SlipLaneInnerDefinitionLine, at, s);
    a->CalculatedEntry.SLPointMerge = Place(at, -60.0, -60.0);
    b->CalculatedExit.SLPointMerge = Place(at, 60.0, -60.0);
    a->CalculatedEntry.SLPointAC = Place(at, -70.0, -62.0);
    a->CalculatedEntry.SLPointTE = Place(at, -50.0, -62.0);
    b->CalculatedExit.SLPointTE = Place(at, 50.0, -62.0);
    const double radius = r->InscribedCircleRadius();
    // Straight down the frame's -offset axis from the centre.
    const double down = at.bearing - GEN_HALF_PI;
    z0 = 11.0 - 0.02 * radius * std::cos(down - (at.bearing + 0.4));
  }
  static void AddAt(sPLine *line, const Placement &at, double s, double z = 0.0) {
    const sPoint p = Place(at, s, -60.0, z);
    line->Add(&p, 0.0, 0, 0, nullptr);
  }
  // R1: the arms' edge along the same line, rising 1 % from 10 m at station -100.
  static void EdgeReference(sPLine *line, const Placement &at) {
    for (double s = -100.0; s <= 100.0; s += 20.0) AddAt(line, at, s, 10.0 + 0.01 * (s + 100.0));
  }
  std::vector<const WarningSymbol *> Warnings() const {
    std::vector<const WarningSymbol *> out;
    for (auto *w = static_cast<const WarningSymbol *>(r->HostData.WarningSymbols.Head); w; w = NextRecord(w))
      out.push_back(w);
    return out;
  }
  void TearDown() override {
    Release();
    SurfaceRoundelTest::TearDown();
  }
  // The level of the output at a frame station (its vertex there).
  static double LevelAt(const sPLine &line, const Placement &at, double s) {
    const sPoint p = Place(at, s, -60.0);
    for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next)
      if (std::hypot(v->Point.x - p.x, v->Point.y - p.y) < 1e-6) return v->Point.z;
    ADD_FAILURE() << "no vertex at station " << s;
    return NAN;
  }
};

TEST_F(SlipLaneElevationTest, OffsideLevelsBetweenArmsAtDifferentLevelsWorkedByHand) {
  for (const Placement &at : kPlacements) {
    Lay(at);
    JunctionArmSlipLaneElevations &e = a->ArmSlipLane.Elevations;
    e.MiddleElevationAdjustment = 0.5;
    e.EntryElevationAdjustmentOffset = 30.0;
    e.EntryElevationAdjustment = 0.3;
    OwnedPLine reference, out;
    EdgeReference(&reference.line, at);
    ASSERT_EQ(BuildSlipLaneOffsideElevations(r, a, b, &reference.line, &out.line), 1) << at.bearing;
    // Outside the merges (stations -60 and 60) the edge's levels: 10.0 .. 10.4 and 11.6 .. 12.0.
    const double mergeIn = 10.4, mergeOut = 11.6, middle = z0 + 0.5, pvi = z0 + 0.3;
    const struct {
      double s, z;
    } expected[] = {
        {-100, 10.0}, {-80, 10.2}, {-60, mergeIn},
        {-40, mergeIn + (pvi - mergeIn) * 20.0 / 30.0}, {-30, pvi},
        {-20, pvi + (middle - pvi) * 10.0 / 30.0}, {0, middle},
        {20, middle + (mergeOut - middle) * 20.0 / 60.0}, {40, middle + (mergeOut - middle) * 40.0 / 60.0},
        {60, mergeOut}, {80, 11.8}, {100, 12.0},
    };
    for (const auto &x : expected) EXPECT_NEAR(LevelAt(out.line, at, x.s), x.z, 1e-6) << at.bearing << " " << x.s;
    EXPECT_TRUE(Warnings().empty());
    // An exit adjustment beyond the exit merge cannot be placed: 280 at the exit arm's TE point, and the
    // middle grades run on to the merge as before.
    e.ExitElevationAdjustmentOffset = 80.0;
    e.ExitElevationAdjustment = 0.1;
    ASSERT_EQ(BuildSlipLaneOffsideElevations(r, a, b, &reference.line, &out.line), 1);
    EXPECT_NEAR(LevelAt(out.line, at, 40), middle + (mergeOut - middle) * 40.0 / 60.0, 1e-6);
    const auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->TestID, 280);
    EXPECT_EQ(warnings[0]->CustomID1, b->ArmIndex);
    EXPECT_EQ(warnings[0]->Type, 0);
    EXPECT_NEAR(warnings[0]->Location.x, b->CalculatedExit.SLPointTE.x, 1e-6);
    DropWarningSymbolList(&r->HostData.WarningSymbols);
  }
}

TEST_F(SlipLaneElevationTest, OffsideLinesWhoseEndsLieACentimetreApartGiveNothingAndNoWarning) {
  for (const Placement &at : kPlacements) {
    for (const double gap : {0.0099, 0.0101, 0.5}) {
      Lay(at);
      // The exit half's join end moved away across the line.
      sPLineVertex *end = b->CalculatedExit.SlipLaneInnerDefinitionLine.GetLastVertex();
      end->Point = Place(at, 0.0, -60.0 - gap);
      OwnedPLine reference, out;
      EdgeReference(&reference.line, at);
      const int32_t got = BuildSlipLaneOffsideElevations(r, a, b, &reference.line, &out.line);
      EXPECT_EQ(got, gap < 0.01 ? 1 : 0) << at.bearing << " " << gap;
      if (gap >= 0.01) EXPECT_EQ(out.line.Vertexes(), 0);
      EXPECT_TRUE(Warnings().empty()) << at.bearing << " " << gap;
    }
  }
}

TEST_F(SlipLaneElevationTest, TransitionsLongerThanTheLineGiveTheirWarnings) {
  for (const Placement &at : kPlacements) {
    Lay(at);
    OwnedPLine line;
    for (double s = 0.0; s <= 50.0; s += 10.0) AddAt(&line.line, at, s);
    CalcsPLineStations(&line.line);
    // P1 at station 0, P3 at 40: the two distances must add up to less than 40.
    const struct {
      bool entry;
      double transition, curve;
      bool ok;
    } cases[] = {
        {true, 25.0, 20.0, false}, {true, 20.0, 20.001, false}, {true, 20.0, 19.999, true},
        {false, 30.0, 15.0, false}, {false, 10.0, 5.0, true},
    };
    for (const auto &c : cases) {
      DropWarningSymbolList(&r->HostData.WarningSymbols);
      // Either argument order.
      for (const bool swapped : {false, true}) {
        const sPLineVertex *p1 = line.At(0), *p3 = line.At(4);
        if (swapped) std::swap(p1, p3);
        EXPECT_EQ(CheckSlipLaneTransitionLength(r, c.entry ? a : b, c.entry, &line.line, p1, p3, c.transition,
                                                c.curve, false),
                  c.ok);
      }
      EXPECT_TRUE(Warnings().empty());
      EXPECT_EQ(CheckSlipLaneTransitionLength(r, c.entry ? a : b, c.entry, &line.line, line.At(0), line.At(4),
                                              c.transition, c.curve, true),
                c.ok);
      const auto warnings = Warnings();
      if (c.ok) {
        EXPECT_TRUE(warnings.empty());
        continue;
      }
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0]->TestID, c.entry ? 282 : 283);
      EXPECT_EQ(warnings[0]->CustomID1, (c.entry ? a : b)->ArmIndex);
      EXPECT_NEAR(warnings[0]->Location.x, line.At(4)->Point.x, 1e-6);
      EXPECT_NEAR(warnings[0]->Location.y, line.At(4)->Point.y, 1e-6);
    }
    // The texts the warning list shows.
    int32_t rows = 0;
    const WarningSymbolTestIDMap *map = GetJunctionWarningSymbolTestIDMap(&rows);
    std::map<int32_t, std::u16string> texts;
    for (int32_t k = 0; k < rows; ++k)
      if (map[k].TestID >= 278 && map[k].TestID <= 284) texts[map[k].TestID] = map[k].NameText;
    EXPECT_EQ(texts[282], u"The slip lane entry offside crossfall transition distances are excessive or incompatible.");
    EXPECT_EQ(texts[283], u"The slip lane exit offside crossfall transition distances are excessive or incompatible.");
    EXPECT_EQ(texts.size(), 7u);
    // A new elevation step removes these warnings of every arm and keeps the others.
    const sPoint p{1.0, 2.0, 0.0};
    AddWarningSymbol(&r->HostData.WarningSymbols, 0, 265, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, &p, &p, nullptr, nullptr);
    RaiseSlipLaneExitPVIWarning(r, b, p);
    RaiseSlipLaneOffsideWarning(r, a, p);
    ClearSlipLaneElevationWarnings(r);
    const auto kept = Warnings();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->TestID, 265);
    DropWarningSymbolList(&r->HostData.WarningSymbols);
  }
}


TEST_F(SlipLaneElevationTest, OffsideFailuresRaiseTheirWarningsAtTheirPoints) {
  for (const Placement &at : kPlacements) {
    // An entry adjustment reaching back past the entry merge: 279 at A's TE point, the line still made.
    Lay(at);
    a->ArmSlipLane.Elevations.EntryElevationAdjustmentOffset = 80.0;
    OwnedPLine reference, out;
    EdgeReference(&reference.line, at);
    ASSERT_EQ(BuildSlipLaneOffsideElevations(r, a, b, &reference.line, &out.line), 1);
    EXPECT_NEAR(LevelAt(out.line, at, -40), 10.4 + (z0 - 10.4) * 20.0 / 60.0, 1e-6);
    auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->TestID, 279);
    EXPECT_EQ(warnings[0]->CustomID1, a->ArmIndex);
    EXPECT_NEAR(warnings[0]->Location.y, a->CalculatedEntry.SLPointTE.y, 1e-6);
    // The entry merge beyond the join: no line and 278 at A's AC point.
    Lay(at);
    a->CalculatedEntry.SLPointMerge = Place(at, 40.0, -60.0);
    ASSERT_EQ(BuildSlipLaneOffsideElevations(r, a, b, &reference.line, &out.line), 0);
    EXPECT_EQ(out.line.Vertexes(), 0);
    warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->TestID, 278);
    EXPECT_EQ(warnings[0]->CustomID1, a->ArmIndex);
    EXPECT_NEAR(warnings[0]->Location.x, a->CalculatedEntry.SLPointAC.x, 1e-6);
  }
}

// The nearside line across the slip lane, 4 m outside the offside line (offset -64), and the crown 10 m
// inside it (offset -50): the offside and the crown both rise 1 % from 10 m at station -100, so a
// vertex's level is that rise less its distance to the reference times the crossfall, which changes
// linearly over each transition.
class SlipLaneNearsideTest : public SlipLaneElevationTest {
 protected:
  OwnedPLine offside, crown, out;

  void LayNearside(const Placement &at) {
    Lay(at);
    auto add = [&](sPLine *line, double s, double offset, double z) {
      const sPoint p = Place(at, s, offset, z);
      line->Add(&p, 0.0, 0, 0, nullptr);
    };
    DropsPLineVertexList(&offside.line);
    DropsPLineVertexList(&crown.line);
    for (double s = -100.0; s <= 100.0; s += 20.0) {
      add(&offside.line, s, -60.0, Rise(s));
      add(&crown.line, s, -50.0, Rise(s));
    }
    for (double s = -100.0; s <= 0.0; s += 10.0) add(&a->CalculatedEntry.SlipLaneOuterDefinitionLine, s, -64.0, 0.0);
    for (double s = 100.0; s >= 0.0; s -= 10.0) add(&b->CalculatedExit.SlipLaneOuterDefinitionLine, s, -64.0, 0.0);
    a->CalculatedEntry.SLPointTE = Place(at, -20.0, -62.0);
    b->CalculatedExit.SLPointTE = Place(at, 20.0, -62.0);
    a->Elevations.CrownToEntrySideCrossfall = 0.025;
    b->Elevations.CrownToExitSideCrossfall = 0.015;
    JunctionArmSlipLaneElevations &e = a->ArmSlipLane.Elevations;
    e.EntryTranstionDistance = 10.0, e.EntryCurveTranstionDistance = 10.0;
    e.ExitTranstionDistance = 10.0, e.ExitCurveTranstionDistance = 10.0;
    e.EntryRegionCrossfall = 0.03, e.EntryCurveCrossfall = 0.04, e.MiddleCurveCrossfall = 0.05;
    e.ExitCurveCrossfall = 0.035, e.ExitRegionCrossfall = 0.02;
  }
  static double Rise(double s) { return 10.0 + 0.01 * (s + 100.0); }
  // The level worked by hand at a station of the frame.
  static double Expected(double s) {
    auto across = [s](double c) { return Rise(s) - 4.0 * c; };
    auto ramp = [s](double s0, double s1, double c0, double c1) { return c0 + (c1 - c0) * (s - s0) / (s1 - s0); };
    if (s < -60.0) return Rise(s) - 14.0 * 0.025;
    if (s <= -50.0) return across(ramp(-60, -50, 0.025, 0.03));
    if (s <= -30.0) return across(0.03);
    if (s <= -20.0) return across(ramp(-30, -20, 0.03, 0.04));
    if (s <= 0.0) return across(ramp(-20, 0, 0.04, 0.05));
    if (s <= 20.0) return across(ramp(0, 20, 0.05, 0.035));
    if (s <= 30.0) return across(ramp(20, 30, 0.035, 0.02));
    if (s <= 50.0) return across(0.02);
    if (s <= 60.0) return across(ramp(50, 60, 0.02, 0.015));
    return Rise(s) - 14.0 * 0.015;
  }
  static double LevelAtOffset(const sPLine &line, const Placement &at, double s) {
    const sPoint p = Place(at, s, -64.0);
    for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next)
      if (std::hypot(v->Point.x - p.x, v->Point.y - p.y) < 1e-6) return v->Point.z;
    ADD_FAILURE() << "no vertex at station " << s;
    return NAN;
  }
  std::vector<int16_t> Tests() const {
    std::vector<int16_t> out;
    for (const WarningSymbol *w : Warnings()) out.push_back(w->TestID);
    return out;
  }
};

TEST_F(SlipLaneNearsideTest, NearsideLevelsAcrossEveryTransitionWorkedByHand) {
  for (const Placement &at : kPlacements) {
    LayNearside(at);
    ASSERT_EQ(BuildSlipLaneNearsideElevations(r, a, b, &crown.line, &offside.line, &out.line), 1) << at.bearing;
    for (double s = -100.0; s <= 100.0; s += 10.0)
      EXPECT_NEAR(LevelAtOffset(out.line, at, s), Expected(s), 1e-6) << at.bearing << " " << s;
    EXPECT_TRUE(Warnings().empty());
    // Without the surface's crossfalls every crossfall is 0: the levels of the references.
    r->SurfaceConstruction.Flags &= ~uint32_t(SURFACE_ElevationsUsed);
    ASSERT_EQ(BuildSlipLaneNearsideElevations(r, a, b, &crown.line, &offside.line, &out.line), 1);
    for (double s = -100.0; s <= 100.0; s += 10.0) EXPECT_NEAR(LevelAtOffset(out.line, at, s), Rise(s), 1e-6);
  }
}

TEST_F(SlipLaneNearsideTest, TransitionsLongerThanTheLineDropItWithTheirWarnings) {
  for (const Placement &at : kPlacements) {
    // P1 (the merge) and P3 (across from the TE point) lie 40 m apart on either side.
    const struct {
      bool entry;
      double transition, curve;
      std::vector<int16_t> nearside;
    } cases[] = {
        {true, 30.0, 15.0, {282, 281}},
        {false, 30.0, 15.0, {283, 281}},
        {true, 20.0, 20.001, {282, 281}},
    };
    for (const auto &c : cases) {
      LayNearside(at);
      JunctionArmSlipLaneElevations &e = a->ArmSlipLane.Elevations;
      (c.entry ? e.EntryTranstionDistance : e.ExitTranstionDistance) = c.transition;
      (c.entry ? e.EntryCurveTranstionDistance : e.ExitCurveTranstionDistance) = c.curve;
      EXPECT_EQ(BuildSlipLaneNearsideElevations(r, a, b, &crown.line, &offside.line, &out.line), 0);
      EXPECT_EQ(out.line.Vertexes(), 0);
      EXPECT_EQ(Tests(), c.nearside) << at.bearing;
      // The outer kerb raises only its own.
      DropWarningSymbolList(&r->HostData.WarningSymbols);
      for (double s = -100.0; s <= 0.0; s += 10.0) {
        const sPoint p = Place(at, s, -64.0);
        a->CalculatedEntry.OuterCurbLine.Add(&p, 0.0, 0, 0, nullptr);
      }
      for (double s = 100.0; s >= 0.0; s -= 10.0) {
        const sPoint p = Place(at, s, -64.0);
        b->CalculatedExit.OuterCurbLine.Add(&p, 0.0, 0, 0, nullptr);
      }
      EXPECT_EQ(BuildSlipLaneOuterCurbElevations(r, a, b, &crown.line, &offside.line, &out.line), 0);
      EXPECT_EQ(Tests(), std::vector<int16_t>{284});
    }
  }
}

}  // namespace
