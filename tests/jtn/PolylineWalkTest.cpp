/*
** Tests of the junction polyline toolbox, walking, measuring and plane tests, against plain formulas
** written here: atan2 angles, tangent geometry, barycentric triangles, polar sectors and brute-force
** segment crossings, at every orientation and far from the origin.
*/
#include "inc/LIB_JTN.h"
#include "tests/jtn/PolylineTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;


}  // namespace

TEST(JunctionPolylineWalk, SignedAngleAndTangentPointsAgainstFormulas) {
  std::mt19937_64 rng(185);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t i = 0; i < 500; ++i) {
    const double far = i % 2 ? 1e7 : 0.0, scale = std::pow(10.0, 3.0 * u(rng) + 2.0);
    const sPoint c{far + u(rng), -far, 0}, p{c.x + scale * u(rng), c.y + scale * u(rng), 0},
        q{c.x + scale * u(rng), c.y + scale * u(rng), 0};
    double expected = std::atan2(q.y - c.y, q.x - c.x) - std::atan2(p.y - c.y, p.x - c.x);
    while (expected >= kPi) expected -= 2 * kPi;
    while (expected < -kPi) expected += 2 * kPi;
    const double got = SignedAngleAroundCentre(&p, &q, &c);
    if (std::fabs(std::fabs(expected) - kPi) > 1e-9) {
      EXPECT_NEAR(got, expected, 1e-12);
    }
    const double r = scale * (0.1 + 0.8 * std::fabs(u(rng))) * 0.5;
    sPoint t1{}, t2{};
    const double d = std::hypot(p.x - c.x, p.y - c.y);
    if (d < r) {
      sPoint keep{-1, -1, -1};
      t1 = t2 = keep;
      EXPECT_EQ(CircleTangentPoints(&c, r, &p, &t1, &t2), 0.0);
      EXPECT_EQ(t1.x, -1.0);
      continue;
    }
    EXPECT_NEAR(CircleTangentPoints(&c, r, &p, &t1, &t2), p.y - c.y, 1e-9 * scale);
    for (const sPoint &t : {t1, t2}) {
      EXPECT_NEAR(std::hypot(t.x - c.x, t.y - c.y), r, 1e-9 * (r + far * 1e-6));
      EXPECT_NEAR((t.x - c.x) * (p.x - t.x) + (t.y - c.y) * (p.y - t.y), 0.0, 1e-9 * scale * scale + far * 1e-6 * scale);
    }
  }
  // Due west, a half turn: -pi, the boundary brought into range.
  const sPoint c{0, 0, 0}, e{1, 0, 0}, w{-1, 0, 0};
  EXPECT_NEAR(std::fabs(SignedAngleAroundCentre(&e, &w, &c)), kPi, 1e-15);
  sPoint t1{}, t2{};
  EXPECT_EQ(CircleTangentPoints(&c, 0.0, &e, &t1, &t2), 0.0);
  CircleTangentPoints(&c, 1.0, &e, &t1, &t2);  // on the circle: both at the point
  EXPECT_NEAR(t1.x, 1.0, 1e-15);
  EXPECT_NEAR(t2.y, 0.0, 1e-15);
}

TEST(JunctionPolylineWalk, LengthsVerticesAndSteps) {
  OwnedPLine p{{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 4.05, 0}, {3, 10, 0}};
  EXPECT_DOUBLE_EQ(PolylineLengthToVertex(p.At(0), p.At(2)), 7.0);
  EXPECT_NEAR(PolylineLengthToVertex(p.At(0), nullptr), 13.0, 1e-12);
  EXPECT_EQ(DistancePointToPolyline(nullptr, nullptr), 0.0);
  const sPoint off{5, 2, 0};
  EXPECT_DOUBLE_EQ(DistancePointToPolyline(&p.line, &off), 2.0);
  struct Case { int32_t from; double d; bool forward; int32_t expected; };
  for (const Case &k : {Case{0, 0.0, true, 0}, Case{0, -1.0, true, 0}, Case{0, 3.0, true, 1}, Case{0, 3.5, true, 2},
                        Case{0, 100.0, true, 4}, Case{4, 6.0, false, 2}, Case{4, 100.0, false, 0}})
    EXPECT_EQ(PolylineVertexAtLength(p.At(k.from), k.d, k.forward), p.At(k.expected)) << k.from << " " << k.d;
  const sPoint centre{3, 4.5, 0};
  EXPECT_EQ(FirstPolylineVertexInCircle(&p.line, &centre, 0.5), p.At(2));
  EXPECT_EQ(FirstPolylineVertexInCircle(&p.line, &centre, 0.1), nullptr);
  EXPECT_DOUBLE_EQ(PolylineEndOutwardAngle(&p.line, true), kPi);
  EXPECT_DOUBLE_EQ(PolylineEndOutwardAngle(&p.line, false), kPi / 2);
  // Stepping towards (3, 9): vertex 3 is within 0.01 squared of vertex 2 and passed over uncompared.
  sPLineVertex *v = p.At(1);
  const sPoint target{3, 9, 0};
  EXPECT_TRUE(StepToNearestPolylineVertex(&v, &target, true));
  EXPECT_EQ(v, p.At(4));
  EXPECT_FALSE(StepToNearestPolylineVertex(&v, &target, true));
  const sPoint start{0, 0, 0};
  v = p.At(2);
  EXPECT_TRUE(StepToNearestPolylineVertex(&v, &start, false));
  EXPECT_EQ(v, p.At(0));
}

TEST(JunctionPolylineWalk, CrossingsWithLinesRadialsAndBearings) {
  for (double far : {0.0, 1e7}) {
    OwnedPLine p{{far, 0, 0}, {far + 10, 0, 0}, {far + 10, 10, 0}};
    const sPoint a{far + 4, -5, 0}, b{far + 4, 5, 0};
    sPoint out{};
    EXPECT_EQ(FindPolylineSegmentCrossingLine(&p.line, &a, &b, &out, true, true), p.At(0));
    EXPECT_NEAR(out.x, far + 4, 1e-6);
    const sPoint c{far + 20, 3, 0}, d{far + 30, 3, 0};
    EXPECT_EQ(FindPolylineSegmentCrossingLine(&p.line, &c, &d, &out, true, true), nullptr);
    EXPECT_EQ(FindPolylineSegmentCrossingLine(&p.line, &c, &d, &out, false, false), p.At(2));
    EXPECT_NEAR(out.y, 3.0, 1e-6);
    // The bearing through (4, 5) due south meets the first segment at (4, 0); the reference is 3 away.
    const sPoint origin{far + 4, 5, 0}, reference{far + 4, 3, 0};
    EXPECT_NEAR(ProjectAlongBearingOntoPolyline(&p.line, &reference, -kPi / 2, &origin, &out), 3.0, 1e-6);
    EXPECT_NEAR(out.x, far + 4, 1e-6);
    // No crossing: the nearer end vertex, then the nearest point of the polyline to it.
    const sPoint away{far - 50, 50, 0};
    EXPECT_NEAR(ProjectAlongBearingOntoPolyline(&p.line, &away, 0.0, &away, &out), std::hypot(50.0, 50.0), 1e-6);
    EXPECT_EQ(out.x, far);
    // Radial through (15, 15) about (0, 0): the last vertex is nearest in angle.
    const sPoint centre{far, 0, 0}, ray{far + 15, 15, 0};
    ASSERT_TRUE(PolylinePointOnRadial(&p.line, &ray, &centre, &out, false, false));
    EXPECT_EQ(out.y, 10.0);
    ASSERT_TRUE(PolylinePointOnRadial(&p.line, &ray, &centre, &out, true, true));  // the line 10,10 -> 10,0
    EXPECT_NEAR(out.x, far + 10, 1e-6);
    EXPECT_NEAR(out.y, 10.0, 1e-6);
  }
}

TEST(JunctionPolylineWalk, VertexPerpendicularAndHalfTurn) {
  OwnedPLine p{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  double half = 1.0;
  EXPECT_NEAR(VertexPerpendicularDirection(p.At(0), p.At(1), p.At(2), &half), 3 * kPi / 4, 1e-12);
  EXPECT_NEAR(half, -kPi / 4, 1e-12);
  EXPECT_NEAR(VertexPerpendicularDirection(nullptr, p.At(0), p.At(1), &half), kPi / 2, 1e-12);
  EXPECT_EQ(half, 0.0);
}

TEST(JunctionPolylineTests, SegmentCircleCrossingCases) {
  const sPoint c{1e7, 1e7, 0};
  sPoint out{};
  const sPoint inside{1e7 + 2, 1e7, 0}, on{1e7 + 5, 1e7, 0}, outside{1e7 + 9, 1e7, 0};
  ASSERT_TRUE(SegmentCircleCrossing(&c, 5.0, &inside, &on, &out));  // inside by 3, on: p2
  EXPECT_EQ(out.x, on.x);
  ASSERT_TRUE(SegmentCircleCrossing(&c, 5.0, &outside, &inside, &out));  // 4 out, 3 in: 3/7 of the way back
  EXPECT_NEAR(out.x, inside.x + 7.0 * 3.0 / 7.0, 1e-6);
  EXPECT_EQ(out.z, 0.0);
  EXPECT_FALSE(SegmentCircleCrossing(&c, 5.0, &inside, &inside, &out));
  EXPECT_FALSE(SegmentCircleCrossing(&c, 5.0, &inside, &outside, &out));
}

// Whether an end lies on the circle is judged alike in every drawing unit, turned and far out: a circle of
// 20 m, ends set along radials at distances given in metres (the crossing of a radial segment lies on that
// radial at 20 m).
TEST(JunctionPolylineTests, SegmentCircleCrossingAlikeInEveryUnitAndPlace) {
  struct Place {
    double bearing, x, y;  // the radial's bearing; the centre in metres
  };
  const Place places[] = {{0.0, 0.0, 0.0}, {kPi / 2, 1e7, -1e7}, {0.7, 1e7, 1e7}, {-2.3, -1e7, 3e6}};
  const double units[] = {1.0, 1000.0, 1.0 / 0.3048, 1e6};  // drawing units per metre: m, mm, ft, um
  struct Case {
    const char *what;
    double from, to;  // the ends' distances from the centre, metres
    int32_t expected;  // 0 none, 1 the first end, 2 the second end, 3 the radial's point at 20 m
  };
  const double R = 20.0;
  const Case cases[] = {
      {"from on the circle inwards", R, R / 2, 1},
      {"inwards onto the circle", R / 2, R, 2},
      {"from outside to inside", R + 4, R - 3, 3},
      {"wholly inside, half a millimetre in", R - 5e-4, R / 2, 0},
      {"wholly outside, half a millimetre out", R + 5e-4, R + 3, 0},
      {"from inside outwards", R / 2, R + 3, 0},
  };
  for (double u : units) {
    for (const Place &at : places) {
      const sPoint c{at.x * u, at.y * u, 0};
      const double cx = std::cos(at.bearing), cy = std::sin(at.bearing);
      auto radial = [&](double d) { return sPoint{c.x + d * u * cx, c.y + d * u * cy, 0}; };
      const double tolerance = 1e-9 * R * u + 1e-14 * 1.5e7 * u;
      for (const Case &k : cases) {
        const sPoint p1 = radial(k.from), p2 = radial(k.to), onCircle = radial(R);
        sPoint out{-1, -1, -1};
        const bool found = SegmentCircleCrossing(&c, R * u, &p1, &p2, &out);
        EXPECT_EQ(found, k.expected != 0) << k.what << " unit " << u << " bearing " << at.bearing;
        if (!found || k.expected == 0) continue;
        const sPoint want = k.expected == 1 ? p1 : k.expected == 2 ? p2 : onCircle;
        // An end on the circle to the rounding may also be met as a crossing next to it.
        EXPECT_NEAR(out.x, want.x, tolerance) << k.what << " unit " << u;
        EXPECT_NEAR(out.y, want.y, tolerance) << k.what << " unit " << u;
      }
    }
  }
}

TEST(JunctionPolylineTests, TriangleAndSectorAgainstReferences) {
  std::mt19937_64 rng(285);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t i = 0; i < 2000; ++i) {
    const double far = i % 2 ? 1e6 : 0.0;
    const sPoint a{far + u(rng), u(rng), 0}, b{far + u(rng), u(rng), 0}, c{far + u(rng), u(rng), 0},
        p{far + u(rng), u(rng), 0};
    // Barycentric: strictly inside when all three weights are positive.
    const double det = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    const double l1 = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / det;
    const double l2 = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / det;
    const double l3 = 1 - l1 - l2;
    const double margin = std::min({std::fabs(l1), std::fabs(l2), std::fabs(l3)});
    if (margin > 1e-6) {
      EXPECT_EQ(PointInTriangle(&p, &a, &b, &c), l1 > 0 && l2 > 0 && l3 > 0) << i;
    }
    // Polar sector: anticlockwise from the first radial to the second, within the first radius.
    const sPoint centre{far, 0, 0};
    const double a1 = kPi * u(rng), a2 = kPi * u(rng), r = 0.3 + std::fabs(u(rng));
    const sPoint first{far + r * std::cos(a1), r * std::sin(a1), 0}, second{far + 0.5 * std::cos(a2), 0.5 * std::sin(a2), 0};
    const double pa = std::atan2(p.y, p.x - far), pr = std::hypot(p.x - far, p.y);
    const double sweep = std::fmod(a2 - a1 + 4 * kPi, 2 * kPi), at = std::fmod(pa - a1 + 4 * kPi, 2 * kPi);
    if (std::fabs(pr - r) > 1e-6 && std::fabs(at) > 1e-6 && std::fabs(at - sweep) > 1e-6 && std::fabs(2 * kPi - at) > 1e-6) {
      EXPECT_EQ(PointInCircularSector(&p, &first, &second, &centre), pr <= r && at <= sweep) << i;
    }
  }
  const sPoint a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, edge{0.5, 0, 0};
  EXPECT_FALSE(PointInTriangle(&edge, &a, &b, &c));
  EXPECT_FALSE(PointInTriangle(&edge, &a, &b, &edge));
}

// A point a micrometre either side of a radial, halfway out, is in the sector on its inner side only,
// in metres, millimetres, feet and micrometres, turned and moved 10,000 km: the radials' sides are
// judged by the length rule of the sector's radius, not of a fixed number of drawing units.
TEST(JunctionPolylineTests, SectorSidesAMicrometreOffARadialInEveryUnit) {
  struct Placement {
    const char *name;
    double unit, angle, moveX, moveY;  // drawing units per metre, a turn, a move in metres after it
  } const placements[] = {
      {"m", 1.0, 0.0, 0.0, 0.0},           {"mm", 1000.0, 0.0, 0.0, 0.0},
      {"ft", 1.0 / 0.3048, 0.0, 0.0, 0.0}, {"um", 1e6, 0.0, 0.0, 0.0},
      {"m turned", 1.0, 2.1, 0.0, 0.0},    {"m 10,000 km west", 1.0, 0.3, -1e7, 2e6},
      {"mm 10,000 km north-east", 1000.0, -2.9, 7.07e6, 7.07e6},
      {"um 10,000 km east", 1e6, 4.0, 1e7, -1e3},
  };
  // The sector about (2, 1): radius 10 m from bearing 0.4 anticlockwise to bearing 1.9.
  const double first = 0.4, second = 1.9;
  struct {
    double bearing, across;  // of the point 5 m out: its radial, and metres to the radial's left
    bool inside;
  } const cases[] = {
      {first, 1e-6, true}, {first, -1e-6, false}, {first, 0.0, true},
      {second, -1e-6, true}, {second, 1e-6, false}, {second, 0.0, true},
  };
  for (const auto &at : placements) {
    const auto place = [&at](double x, double y) {
      const double c = std::cos(at.angle), s = std::sin(at.angle);
      return sPoint{at.unit * (at.moveX + c * x - s * y), at.unit * (at.moveY + s * x + c * y), 0.0};
    };
    const sPoint centre = place(2, 1), f = place(2 + 10 * std::cos(first), 1 + 10 * std::sin(first)),
                 s = place(2 + 6 * std::cos(second), 1 + 6 * std::sin(second));
    for (const auto &c : cases) {
      const double along = 5.0, cb = std::cos(c.bearing), sb = std::sin(c.bearing);
      const sPoint p = place(2 + along * cb - c.across * sb, 1 + along * sb + c.across * cb);
      EXPECT_EQ(PointInCircularSector(&p, &f, &s, &centre), c.inside)
          << at.name << ": bearing " << c.bearing << ", " << c.across << " m across";
    }
  }
}

TEST(JunctionPolylineTests, FirstPolylinesIntersectionAgainstBruteForce) {
  std::mt19937_64 rng(385);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t trial = 0; trial < 200; ++trial) {
    const double far = trial % 2 ? 1e6 : 0.0;
    OwnedPLine A, B;
    for (int32_t i = 0; i < 6; ++i) A.line.Add(far + 10 * u(rng), 10 * u(rng), 0.0, 0.0, 0, nullptr);
    for (int32_t i = 0; i < 5; ++i) B.line.Add(far + 10 * u(rng), 10 * u(rng), 0.0, 0.0, 0, nullptr);
    for (int32_t order = 0; order < 4; ++order) {
      const bool fa = order & 1, fb = order & 2;
      // Brute force: walking order of the segments, strict proper crossing by orientation signs.
      auto walk = [](const sPLine &l, bool forward) {
        std::vector<const sPLineVertex *> v;
        for (const sPLineVertex *x = forward ? l.GetFirstVertex() : l.GetLastVertex(); x; x = forward ? x->Next : x->Prev) v.push_back(x);
        return v;
      };
      auto cross = [](const sPoint &o, const sPoint &a, const sPoint &b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
      };
      const auto va = walk(A.line, fa), vb = walk(B.line, fb);
      const sPLineVertex *expectA = nullptr, *expectB = nullptr;
      for (size_t i = 0; i + 1 < va.size() && !expectA; ++i)
        for (size_t j = 0; j + 1 < vb.size(); ++j) {
          const sPoint &p1 = va[i]->Point, &p2 = va[i + 1]->Point, &q1 = vb[j]->Point, &q2 = vb[j + 1]->Point;
          if (cross(p1, p2, q1) * cross(p1, p2, q2) < 0 && cross(q1, q2, p1) * cross(q1, q2, p2) < 0) {
            expectA = va[i];
            expectB = vb[j];
            break;
          }
        }
      sPLineVertex *gotB = nullptr;
      sPoint point{};
      EXPECT_EQ(FirstPolylinesIntersection(&A.line, &B.line, &point, fa, fb, &gotB), expectA) << trial << " " << order;
      EXPECT_EQ(gotB, expectB);
    }
  }
}
