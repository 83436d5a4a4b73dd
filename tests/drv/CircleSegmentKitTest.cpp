// The path engine's circle-and-segment kit, checked against figures whose answers are written as the
// exact values they are, and against a construction of the test's own on random segments.
#include "drv/DRV_TransitionCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

// The z defaults to 0, so most figures here are flat; rows that pass a z test how the kit treats
// height.
sPoint P(double x, double y, double z = 0.0) { return sPoint{x, y, z}; }
sPoint Shift(const sPoint &p, const sPoint &by) { return sPoint{p.x + by.x, p.y + by.y, p.z + by.z}; }
// Angles are radians, anticlockwise from +x. The result keeps the centre's z.
sPoint OnCircle(const sPoint &c, double r, double a) { return sPoint{c.x + r * std::cos(a), c.y + r * std::sin(a), c.z}; }
// Length in the xy plane only. A wrong z never shows up in a check made through this helper, so z
// has to be compared separately.
double Plan(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }

TEST(CircleSegmentKit, WholeCircleBearings) {
  struct Case {
    const char *name;
    sPoint from, to;
    double expected;
  } cases[] = {
      {"a point to itself", P(3, 4), P(3, 4), 3 * kPi / 2},
      {"straight up", P(0, 0), P(0, 5), kPi / 2},
      {"straight down", P(0, 0), P(0, -5), 3 * kPi / 2},
      {"to (-1, -1)", P(0, 0), P(-1, -1), 5 * kPi / 4},
      {"due east", P(0, 0), P(2, 0), 0.0},
      {"due west", P(0, 0), P(-2, 0), kPi},
      {"south-east, never negative", P(0, 0), P(1, -1), 7 * kPi / 4},
      {"north-west far from the origin", P(1e6, -2e6), P(1e6 - 1, -2e6 + 1), 3 * kPi / 4},
  };
  // The comparison is not wrapped, so the range matters as well as the direction: for (1, -1) the
  // bearing -pi/4 points the same way but fails against 7 pi/4. A point to itself has no
  // direction, and the kit's answer for it is pinned at 3 pi/2.
  for (const Case &c : cases) EXPECT_NEAR(BearingZeroTo2Pi(&c.from, &c.to), c.expected, 1e-12) << c.name;
}

TEST(CircleSegmentKit, NormalisingAndArcMembership) {
  // Exact equality is deliberate: 0 and 2 pi are the same direction, but reducing 2 pi to 0 would
  // fail here. Values outside the range move by whole turns, so 5 pi loses 4 pi and becomes pi.
  EXPECT_EQ(NormaliseZeroTo2Pi(2 * kPi), 2 * kPi) << "2 pi itself stays";
  EXPECT_NEAR(NormaliseZeroTo2Pi(-kPi / 2), 3 * kPi / 2, 1e-15);
  EXPECT_NEAR(NormaliseZeroTo2Pi(5 * kPi), kPi, 1e-14);
  EXPECT_EQ(NormaliseZeroTo2Pi(0.0), 0.0);

  struct Case {
    const char *name;
    // The start and end are in travel order and sign gives the way round. With sign -1, 2.0 to 1.0
    // sweeps down through 1.5. With sign 1, 6.0 to 0.5 runs up through 2 pi and on from 0, so it
    // holds 0.1 but not 3.0.
    double sign, start, end, angle;
    bool inside;
  } cases[] = {
      {"anticlockwise, inside", 1, 1.0, 2.0, 1.5, true},
      {"anticlockwise, outside", 1, 1.0, 2.0, 2.5, false},
      {"anticlockwise, at an end", 1, 1.0, 2.0, 2.0, true},
      {"clockwise ends are exchanged", -1, 2.0, 1.0, 1.5, true},
      {"clockwise, outside", -1, 2.0, 1.0, 0.5, false},
      {"anticlockwise across 0", 1, 6.0, 0.5, 0.1, true},
      {"anticlockwise across 0, outside", 1, 6.0, 0.5, 3.0, false},
      {"clockwise across 0", -1, 0.5, 6.0, 0.1, true},
      {"negative angles", 1, -0.5, 0.5, -0.2, true},
  };
  for (const Case &c : cases) EXPECT_EQ(IsAngleInArc(c.sign, c.start, c.end, c.angle), c.inside) << c.name;
}

TEST(CircleSegmentKit, DistanceToAStraightSegment) {
  struct Case {
    const char *name;
    sPoint start, end, point;
    // With 1 the nearest point is held between the ends; with 0 it may lie anywhere on the line
    // through them. For (-3, 4) against a segment starting at the origin, that gives hypot(3, 4) =
    // 5 at along 0, or 4 at along -3.
    int32_t clamp;
    double distance, along;
  } cases[] = {
      {"clamped before the start", P(0, 0), P(10, 0), P(-3, 4), 1, 5.0, 0.0},
      {"clamped after the end", P(0, 0), P(10, 0), P(13, 4), 1, 5.0, 10.0},
      {"unclamped before the start", P(0, 0), P(10, 0), P(-3, 4), 0, 4.0, -3.0},
      {"beside the segment", P(0, 0), P(10, 0), P(5, -2), 1, 2.0, 5.0},
      {"a segment of length 0", P(1, 1, 1), P(1, 1, 1), P(4, 5, 1), 1, 5.0, 0.0},
      {"measured in 3D", P(0, 0, 0), P(0, 0, 10), P(3, 4, 5), 1, 5.0, 5.0},
  };
  for (const Case &c : cases) {
    // No row expects -99, so a call that leaves along unwritten fails, even where the right answer
    // is 0.
    double along = -99.0;
    EXPECT_NEAR(DistancePointToSegment(&c.start, &c.end, c.clamp, &c.point, &along), c.distance, 1e-12) << c.name;
    EXPECT_NEAR(along, c.along, 1e-12) << c.name;
  }
}

TEST(CircleSegmentKit, DistanceToAnArcAnyWayRoundAndFarAway) {
  // A bulge is the tangent of a quarter of the turn, so a turn of pi/2 gives tan(pi/8). Its sign
  // is the way round, negative for clockwise.
  const double quarter = std::tan(kPi / 8);  // the bulge of a quarter circle
  for (const sPoint origin : {P(0, 0), P(1e6, -2e6), P(-3e5, 7e5)}) {
    // Radius 10 about origin, anticlockwise from angle 0 to pi/2, and the same arc clockwise.
    const sPoint a = OnCircle(origin, 10, 0.0), b = OnCircle(origin, 10, kPi / 2);
    struct Case {
      const char *name;
      sPoint start, end;
      double bulge;
      sPoint point;
      // The along value is arc length from the segment's own start, not from angle 0. Clockwise
      // from 90 degrees, a point at 60 degrees is 30 degrees on, which is 10 * pi/6 = 5.24. Off
      // the arc it stops at 0 or at the full 10 * pi/2.
      double distance, along;
    } cases[] = {
        {"inside the arc", a, b, quarter, OnCircle(origin, 7, 30 * kDeg), 3.0, 10 * 30 * kDeg},
        {"outside the arc", a, b, quarter, OnCircle(origin, 13, 60 * kDeg), 3.0, 10 * 60 * kDeg},
        {"clockwise, from the other end", b, a, -quarter, OnCircle(origin, 7, 60 * kDeg), 3.0, 10 * 30 * kDeg},
        {"off the arc, nearer its start", a, b, quarter, OnCircle(origin, 10, -20 * kDeg), Plan(a, OnCircle(origin, 10, -20 * kDeg)), 0.0},
        {"off the arc, nearer its end", a, b, quarter, OnCircle(origin, 10, 110 * kDeg), Plan(b, OnCircle(origin, 10, 110 * kDeg)), 10 * kPi / 2},
    };
    for (const Case &c : cases) {
      double along = -99.0;
      // Doubles near 2e6 are about 2e-10 apart, so the far origins cannot meet the 1e-12 used for
      // the small figures above.
      EXPECT_NEAR(DistancePointToPLineSegment(&c.start, &c.end, c.bulge, &c.point, &along), c.distance, 1e-9) << c.name;
      EXPECT_NEAR(along, c.along, 1e-9) << c.name;
    }
  }
}

TEST(CircleSegmentKit, CircleCrossingsOfStraightSegments) {
  struct Case {
    const char *name;
    sPoint centre;
    double radius;
    bool hit1, hit2;
    // Each slot belongs to one root, the farther along the segment first. Centre (5, 3) with
    // radius 5 has half chord sqrt(25 - 9) = 4, giving 9 then 1. Centre (9, 0) with radius 3 gives
    // 12 and 6; 12 is past the end, so only the second slot is hit and it does not move up.
    double along1, along2;
  } cases[] = {
      {"tangent: two equal crossings", P(5, 3), 3.0, true, true, 5.0, 5.0},
      {"crossed twice", P(5, 3), 5.0, true, true, 9.0, 1.0},
      {"around a point of it, beyond both ends", P(5, 0), 6.0, false, false, 0.0, 0.0},
      {"crossed once near the end", P(9, 0), 3.0, false, true, 0.0, 6.0},
      {"missed", P(5, 4), 3.0, false, false, 0.0, 0.0},
  };
  // The ends differ in z on purpose. Along values stay plan lengths, and a crossing takes the
  // start's z: interpolating at x = 5 would give 4.75 instead of 2.5.
  const sPoint start = P(0, 0, 2.5), end = P(10, 0, 7.0);
  for (const Case &c : cases) {
    sPoint p1, p2;
    // Starting at -1, which reads as a hit, makes a flag left unwritten fail the rows that expect
    // a miss.
    int32_t h1 = -1, h2 = -1;
    double a1 = -1, a2 = -1;
    IntersectCircleWithPLineSegment(&start, &end, 0.0, &c.centre, c.radius, &p1, &p2, &h1, &h2, &a1, &a2);
    EXPECT_EQ(h1 != 0, c.hit1) << c.name;
    EXPECT_EQ(h2 != 0, c.hit2) << c.name;
    // For a miss the row's along value is only a filler, so position and along are compared for
    // hits alone.
    if (c.hit1) {
      EXPECT_NEAR(a1, c.along1, 1e-12) << c.name;
      EXPECT_NEAR(Plan(p1, P(c.along1, 0)), 0.0, 1e-12) << c.name;
      EXPECT_EQ(p1.z, 2.5) << "the z of the segment's start";
    }
    if (c.hit2) {
      EXPECT_NEAR(a2, c.along2, 1e-12) << c.name;
      EXPECT_NEAR(Plan(p2, P(c.along2, 0)), 0.0, 1e-12) << c.name;
    }
  }
}

TEST(CircleSegmentKit, AnArcCrossedTwiceEitherWayRound) {
  const double quarter = std::tan(kPi / 8);
  for (const sPoint origin : {P(0, 0), P(1e6, -2e6)}) {
    const sPoint a = OnCircle(origin, 10, 0.0), b = OnCircle(origin, 10, kPi / 2);
    // A circle about the arc's point at 45 degrees through its points at 25 and 65 degrees.
    const sPoint centre = OnCircle(origin, 10, 45 * kDeg);
    // This is the chord spanning 20 degrees of a circle of radius 10, about 3.47, which puts the
    // crossings 20 degrees either side of 45.
    const double radius = 2 * 10 * std::sin(10 * kDeg);
    for (int32_t clockwise = 0; clockwise < 2; ++clockwise) {
      // Swapping the ends and negating the bulge together keeps the same arc; doing only one would
      // describe a different curve.
      const sPoint &s = clockwise ? b : a, &e = clockwise ? a : b;
      sPoint p[2];
      int32_t hit[2] = {0, 0};
      double along[2] = {0, 0};
      IntersectCircleWithPLineSegment(&s, &e, clockwise ? -quarter : quarter, &centre, radius, &p[0], &p[1], &hit[0],
                                      &hit[1], &along[0], &along[1]);
      ASSERT_TRUE(hit[0] && hit[1]) << clockwise;
      for (int32_t i = 0; i < 2; ++i) {
        // Each crossing lies on both circles, at R x its turn from the segment's start.
        EXPECT_NEAR(Plan(p[i], origin), 10.0, 1e-8);
        EXPECT_NEAR(Plan(p[i], centre), radius, 1e-8);
        // The remainder brings the difference of the two angles into -pi to pi, and the absolute
        // value drops the way round. This holds because the arc turns less than pi.
        const double turn = std::fabs(std::remainder(std::atan2(p[i].y - origin.y, p[i].x - origin.x) -
                                                         std::atan2(s.y - origin.y, s.x - origin.x),
                                                     2 * kPi));
        EXPECT_NEAR(along[i], 10 * turn, 1e-8);
      }
      // The order of the two crossings is left open here. The expected lengths serve both
      // directions, since from the 90 degree end the crossing at 65 degrees is 25 degrees on.
      EXPECT_NEAR(std::min(along[0], along[1]), 10 * 25 * kDeg, 1e-8);
      EXPECT_NEAR(std::max(along[0], along[1]), 10 * 65 * kDeg, 1e-8);
    }
    // The circle about the arc's own centre crosses nothing; one far away neither.
    sPoint p1, p2;
    // The flags start as hits, so the first call must clear them itself. Both calls pass null for
    // the along outputs, which callers may omit.
    int32_t h1 = 1, h2 = 1;
    // Radius 10 about the arc's own centre makes the two circles coincide, so every point of the
    // arc is shared; the rule is to report no crossing.
    IntersectCircleWithPLineSegment(&a, &b, quarter, &origin, 10.0, &p1, &p2, &h1, &h2, nullptr, nullptr);
    EXPECT_FALSE(h1 || h2);
    const sPoint far = OnCircle(origin, 100, kPi);
    IntersectCircleWithPLineSegment(&a, &b, quarter, &far, 3.0, &p1, &p2, &h1, &h2, nullptr, nullptr);
    EXPECT_FALSE(h1 || h2);
  }
}

TEST(CircleSegmentKit, RandomCrossingsLieOnBothFigures) {
  std::mt19937_64 random(49);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int32_t crossings = 0;
  for (int32_t i = 0; i < 400; ++i) {
    const double scale = std::pow(10.0, 4 * unit(random) - 1);  // 0.1 to 1000
    const sPoint base = P((unit(random) - 0.5) * 2e6, (unit(random) - 0.5) * 2e6);
    const sPoint s = Shift(base, P((unit(random) - 0.5) * scale, (unit(random) - 0.5) * scale));
    const sPoint e = Shift(base, P((unit(random) - 0.5) * scale, (unit(random) - 0.5) * scale));
    // Odd cases are straight. Even ones have bulges between -1 and 1, so they turn at most half a
    // circle.
    const double bulge = i % 2 ? 0.0 : 2 * (unit(random) - 0.5);
    const sPoint c = Shift(base, P((unit(random) - 0.5) * scale, (unit(random) - 0.5) * scale));
    const double r = unit(random) * scale;
    sPoint p[2];
    // These are not initialised, so the loop below relies on the call writing both flags even when
    // nothing is crossed.
    int32_t hit[2];
    double along[2];
    IntersectCircleWithPLineSegment(&s, &e, bulge, &c, r, &p[0], &p[1], &hit[0], &hit[1], &along[0], &along[1]);
    for (int32_t k = 0; k < 2; ++k) {
      if (!hit[k]) continue;
      ++crossings;
      // The error allowed grows with the figure, while the added 1 covers the rounding of
      // coordinates up to 1e6, which does not shrink with it.
      const double tolerance = 1e-7 * (scale + 1.0);
      EXPECT_NEAR(Plan(p[k], c), r, tolerance) << i;
      double a = 0.0;
      // Feeding the crossing back ties the two functions together: it must be at distance 0, and
      // both must measure along the same way.
      EXPECT_NEAR(DistancePointToPLineSegment(&s, &e, bulge, &p[k], &a), 0.0, tolerance) << i;
      EXPECT_NEAR(a, along[k], tolerance) << i;
    }
  }
  // Misses skip every check in the loop, so without this a function that never reported a hit
  // would pass.
  EXPECT_GT(crossings, 100);
}


// A polyline segment traced by the test's own construction: the centre of a bulged segment lies on the
// chord's perpendicular bisector, chord * (1 - b^2) / (4 b) to the left of start -> end, and the arc
// turns 4 atan(b) from start to end.
struct TracedSegment {
  sPoint start, end, centre;
  // The turn is signed, positive anticlockwise, whereas radius and length are not.
  double bulge, radius, startAngle, turn, length;
  TracedSegment(const sPoint &s, const sPoint &e, double b) : start(s), end(e), centre(s), bulge(b) {
    const double dx = e.x - s.x, dy = e.y - s.y, chord = std::hypot(dx, dy);
    // The formulas below divide by b, so a straight segment leaves early; At tests the bulge again
    // and never uses its zero radius.
    if (b == 0.0) {
      radius = turn = startAngle = 0.0;
      length = chord;
      return;
    }
    // A bulge of 1 gives offset 0, a semicircle centred on the chord's midpoint. Beyond 1 the
    // offset changes sign, so the centre crosses the chord for arcs past a half turn.
    const double offset = chord * (1.0 - b * b) / (4.0 * b);
    centre = P((s.x + e.x) / 2.0 - dy / chord * offset, (s.y + e.y) / 2.0 + dx / chord * offset, s.z);
    turn = 4.0 * std::atan(b);
    radius = chord / (2.0 * std::fabs(std::sin(turn / 2.0)));
    startAngle = std::atan2(s.y - centre.y, s.x - centre.x);
    length = radius * std::fabs(turn);
  }
  // The point at fraction t of the way from start to end.
  sPoint At(double t) const {
    // Both forms move evenly in t, so t equals the length travelled divided by the total length.
    // The checks below depend on that to turn an along value into a point.
    if (bulge == 0.0) return P(start.x + t * (end.x - start.x), start.y + t * (end.y - start.y), start.z);
    return OnCircle(centre, radius, startAngle + t * turn);
  }
};

// Distances and crossings of random segments at every orientation and scale, far from the origin, due
// west, semicircles and arcs past a half turn, each way round, against a dense trace of the segment.
TEST(CircleSegmentKit, RandomSegmentsAgainstADenseTrace) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr int32_t kSamples = 4000;
  const double bulges[] = {0.0, 1.0, -1.0, 0.3, -0.3, 1.7, -1.7};
  int32_t crossingCases = 0;
  for (int32_t i = 0; i < 300; ++i) {
    const double scale = std::pow(10.0, 5 * unit(random) - 2);  // 0.01 to 1000
    const sPoint base = P((unit(random) - 0.5) * 2e6, (unit(random) - 0.5) * 2e6, 3.0);
    const double heading = i % 5 == 0 ? kPi : 2 * kPi * unit(random);  // every fifth due west
    // The chord is at least 0.2 of the scale, never 0, as the traced construction divides by it.
    const double chord = scale * (0.2 + unit(random));
    // Every third case takes a listed bulge: i = 0 is straight, 3 and 6 are semicircles each way
    // round. The rest lie between -2 and 2, up to a turn of about 254 degrees.
    const double bulge = i % 3 == 0 ? bulges[size_t(i / 3) % std::size(bulges)] : 4 * (unit(random) - 0.5);
    // The radius grows without limit as the bulge nears 0; at 0.05 the centre is already about 5
    // chords away. Exactly 0 is kept as a straight segment.
    if (bulge != 0.0 && std::fabs(bulge) < 0.05) continue;
    const sPoint s = base, e = OnCircle(base, chord, heading);
    const TracedSegment traced(s, e, bulge);
    const double step = traced.length / kSamples;
    // The nearest sample can be half a step from the true nearest point, so the trace is only good
    // to about a step; the second term allows for rounding.
    const double tolerance = step + 1e-7 * scale;
    const sPoint p = Shift(base, P((unit(random) - 0.5) * 3 * scale, (unit(random) - 0.5) * 3 * scale));
    const double r = (0.05 + 2 * unit(random)) * scale;

    double nearest = 1e300, lowest = 1e300;
    int32_t signChanges = 0;
    double previous = 0.0;
    for (int32_t k = 0; k <= kSamples; ++k) {
      const sPoint q = traced.At(double(k) / kSamples);
      nearest = std::min(nearest, Plan(q, p));
      const double f = Plan(q, p) - r;
      lowest = std::min(lowest, std::fabs(f));
      if (k > 0 && (f < 0.0) != (previous < 0.0)) ++signChanges;
      previous = f;
    }

    for (int32_t reversed = 0; reversed < 2; ++reversed) {
      const sPoint &from = reversed ? e : s, &to = reversed ? s : e;
      // The reversed segment is the same curve, so one trace serves both passes.
      const double b = reversed ? -bulge : bulge;
      double along = -1.0;
      const double d = DistancePointToPLineSegment(&from, &to, b, &p, &along);
      EXPECT_NEAR(d, nearest, tolerance) << i << " reversed " << reversed;
      ASSERT_GE(along, -tolerance) << i;
      ASSERT_LE(along, traced.length + tolerance) << i;
      // The point at along is one at that distance.
      const double t = along / traced.length;
      // The along value is checked through the point it names rather than against the trace's
      // nearest sample, because two places on an arc can be equally near and either is a right
      // answer.
      EXPECT_NEAR(Plan(traced.At(reversed ? 1.0 - t : t), p), d, 2 * tolerance) << i << " reversed " << reversed;

      // The circle about p: the trace's sign changes count its crossings unless it grazes the segment.
      sPoint x[2];
      int32_t hit[2] = {0, 0};
      double at[2] = {0, 0};
      IntersectCircleWithPLineSegment(&from, &to, b, &p, r, &x[0], &x[1], &hit[0], &hit[1], &at[0], &at[1]);
      for (int32_t k = 0; k < 2; ++k) {
        if (!hit[k]) continue;
        EXPECT_NEAR(Plan(x[k], p), r, 1e-7 * scale) << i;
        // The trace runs from s to e, so a fraction measured on the reversed segment is turned
        // round before use.
        const double u = at[k] / traced.length;
        EXPECT_NEAR(Plan(traced.At(reversed ? 1.0 - u : u), x[k]), 0.0, tolerance) << i << " reversed " << reversed;
      }
      if (lowest > 4 * step) {
        ++crossingCases;
        EXPECT_EQ((hit[0] != 0) + (hit[1] != 0), signChanges) << i << " reversed " << reversed;
      }
    }
  }
  EXPECT_GT(crossingCases, 300);
}

}  // namespace
