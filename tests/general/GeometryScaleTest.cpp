// The kernel's decisions are the same in every drawing unit: each figure is given in metres with the
// answer worked out by hand, then drawn in metres, millimetres, feet and micrometres, turned, and moved
// up to 10,000 km from the origin; every placement must give that answer, and every meeting point must
// land where the placed answer lies, within 1e-6 of the figure's size. The figures sit well clear of
// each tolerance (at least a hundred times inside or outside it, at every placement), so no answer here
// rests on where exactly a tolerance lies.
#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"

#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Drawing units per metre, a turn about the origin and a move (in metres, applied after the turn).
struct Placement {
  const char *name;
  double unit, angle, moveX, moveY;
};

const Placement kPlacements[] = {
    {"m", 1.0, 0.0, 0.0, 0.0},
    {"mm", 1000.0, 0.0, 0.0, 0.0},
    {"ft", 1.0 / 0.3048, 0.0, 0.0, 0.0},
    {"um", 1e6, 0.0, 0.0, 0.0},
    {"m turned", 1.0, 2.1, 0.0, 0.0},
    {"mm turned due west", 1000.0, GEN_PI, 0.0, 0.0},
    {"m 10,000 km west", 1.0, 0.3, -1e7, 2e6},
    {"mm 10,000 km north-east", 1000.0, -2.9, 7.07e6, 7.07e6},
    {"ft 8,000 km south", 1.0 / 0.3048, 0.7, 3e5, -8e6},
    {"um 10,000 km east", 1e6, 4.0, 1e7, -1e3},
};

sPoint Place(const Placement &at, const sPoint &p) {
  const double c = std::cos(at.angle), s = std::sin(at.angle);
  return Pt(at.unit * (at.moveX + c * p.x - s * p.y), at.unit * (at.moveY + s * p.x + c * p.y), p.z);
}

// Where a placed point lies in the figure's own metres: the inverse of Place, for comparing in metres.
sPoint Unplace(const Placement &at, const sPoint &q) {
  const double x = q.x / at.unit - at.moveX, y = q.y / at.unit - at.moveY;
  const double c = std::cos(at.angle), s = std::sin(at.angle);
  return Pt(c * x + s * y, -s * x + c * y, q.z);
}

// The placed meeting point agrees with the figure's, within 1e-6 of the figure's size, plus the
// rounding that the placed coordinates themselves carry (as metres, 450 rounding steps: a meeting at a
// degree's angle slides along the lines by the rounding across them times 57; `slide` more for lines
// meeting at a smaller angle).
::testing::AssertionResult SamePoint(const Placement &at, const sPoint &got, const sPoint &expected, double size,
                                     double slide = 1.0) {
  const sPoint back = Unplace(at, got);
  const double magnitude = std::fmax(std::fabs(at.moveX), std::fabs(at.moveY)) + size;
  const double tol = 1e-6 * size + 1e-13 * magnitude * slide;
  if (std::fabs(back.x - expected.x) <= tol && std::fabs(back.y - expected.y) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << back.x << ", " << back.y << ") is not (" << expected.x << ", "
                                       << expected.y << ") within " << tol;
}

struct SegmentCase {
  const char *name;
  sPoint a1, a2, b1, b2;
  int32_t code;           // Intersect2Lines2D
  int32_t within;         // LinesIntersectWithinLength
  int32_t meet;           // 1: the lines are not parallel (CalcIntersectionPt gives 0); 2: only CalcIntersectionPt,
                          // which calls lines parallel at the rounding of their points alone, may meet them
  sPoint at;              // the meeting point (or the shared end), in metres
  double slide = 1.0;     // how much further than at a degree the meeting point slides (SamePoint)
};

// Segment pairs with their answers, in metres. Lengths are 0.3 mm to 100 m.
const SegmentCase kSegments[] = {
    // Two 0.3 mm segments crossing square: their vectors' cross product is 9e-8 square metres.
    {"0.3 mm cross", Pt(0, 0), Pt(3e-4, 0), Pt(1.5e-4, -1.5e-4), Pt(1.5e-4, 1.5e-4), 2, 1, true, Pt(1.5e-4, 0)},
    {"3 m cross", Pt(0, 0), Pt(3, 0), Pt(1.5, -1.5), Pt(1.5, 1.5), 2, 1, true, Pt(1.5, 0)},
    // Two 0.3 mm segments meeting at 1 degree, within both.
    {"0.3 mm, 1 degree", Pt(0, 0), Pt(3e-4, 0), Pt(0, -1.5e-4 * std::tan(GEN_PI / 180)),
     Pt(3e-4, 1.5e-4 * std::tan(GEN_PI / 180)), 2, 1, true, Pt(1.5e-4, 0)},
    // Two 0.3 mm segments crossing at 3e-4 radians: their cross product (2.7e-11 square metres) is ten
    // times what the rounding of coordinates 10,000 km out can give it, so they meet there too.
    {"0.3 mm, 3e-4 rad", Pt(0, 0), Pt(3e-4, 0), Pt(0, -4.5e-8), Pt(3e-4, 4.5e-8), 2, 1, true, Pt(1.5e-4, 0), 60},
    // T-junctions: a segment ends on the other one, inside it; whichever is given first, they meet at
    // that end. Stopping 1 um short, the stem meets the other's line outside itself.
    {"T, stem second", Pt(0, 0), Pt(1, 0), Pt(0.37, 0.5), Pt(0.37, 0), 2, 1, true, Pt(0.37, 0)},
    {"T, stem first", Pt(0.37, 0.5), Pt(0.37, 0), Pt(0, 0), Pt(1, 0), 2, 1, true, Pt(0.37, 0)},
    {"slanted T, stem second", Pt(0, 0), Pt(1, 0), Pt(0.9, 0.7), Pt(0.37, 0), 2, 1, true, Pt(0.37, 0)},
    {"slanted T, stem first", Pt(0.9, 0.7), Pt(0.37, 0), Pt(0, 0), Pt(1, 0), 2, 1, true, Pt(0.37, 0)},
    {"0.3 mm T, stem second", Pt(0, 0), Pt(3e-4, 0), Pt(1.1e-4, 2e-4), Pt(1.1e-4, 0), 2, 1, true, Pt(1.1e-4, 0)},
    {"0.3 mm T, stem first", Pt(1.1e-4, 2e-4), Pt(1.1e-4, 0), Pt(0, 0), Pt(3e-4, 0), 2, 1, true, Pt(1.1e-4, 0)},
    {"T short of the bar", Pt(0, 0), Pt(1, 0), Pt(0.37, 0.5), Pt(0.37, 1e-6), 1, 0, true, Pt(0.37, 0)},
    {"T short of the bar, stem first", Pt(0.37, 0.5), Pt(0.37, 1e-6), Pt(0, 0), Pt(1, 0), 1, 0, true, Pt(0.37, 0)},
    // 100 m kerb lines a thousandth of a radian apart, meeting in the middle.
    {"100 m, 1e-3 rad", Pt(0, 0), Pt(100, 0), Pt(0, -0.05), Pt(100, 0.05), 2, 1, true, Pt(50, 0)},
    // The meeting point lies 1e-11 of A's length past its end, off B: at A's end (snap, and within the
    // within-length slack).
    {"1e-11 past A's end", Pt(0, 0), Pt(1, 0), Pt(1 + 1e-11, -1), Pt(1 + 1e-11, 1), 2, 1, true, Pt(1, 0)},
    {"1e-11 past A's end, off B", Pt(0, 0), Pt(1, 0), Pt(1 + 1e-11, 5), Pt(1 + 1e-11, 6), 2, 0, true, Pt(1, 0)},
    // 1e-6 of A's length past its end: outside A at every size.
    {"1e-6 past A's end", Pt(0, 0), Pt(1, 0), Pt(1 + 1e-6, -1), Pt(1 + 1e-6, 1), 1, 0, true, Pt(1 + 1e-6, 0)},
    // Collinear, touching at an end; and overlapping from a shared start.
    {"collinear touching", Pt(0, 0), Pt(1, 0), Pt(1, 0), Pt(2, 0), 2, 0, false, Pt(1, 0)},
    {"collinear 0.3 mm touching", Pt(0, 0), Pt(3e-4, 0), Pt(3e-4, 0), Pt(6e-4, 0), 2, 0, false, Pt(3e-4, 0)},
    // A turn of 1e-11 radians is no turn: parallel, meeting at the shared end; the infinite lines still
    // meet there.
    {"1e-11 rad at a shared end", Pt(0, 0), Pt(1, 0), Pt(1, 0), Pt(2, 1e-11), 2, 0, 2, Pt(1, 0)},
    // A 10 m segment and a ray (a segment 1e12 m long) crossing it at 4e-4 radians: the ray's far end
    // must not make them parallel, nor widen the segment's ends.
    {"10 m and a ray", Pt(0, 0), Pt(10, 0), Pt(5, -1e-3), Pt(5 + 1e12, -1e-3 + 4e8), 2, 1, true, Pt(7.5, 0)},
    {"ray and 10 m", Pt(5, -1e-3), Pt(5 + 1e12, -1e-3 + 4e8), Pt(0, 0), Pt(10, 0), 2, 1, true, Pt(7.5, 0)},
    {"ray 1 mm past an end", Pt(0, 0), Pt(10, 0), Pt(7.501, -1e-3), Pt(7.501 + 1e12, 4e8 - 1e-3), 1, 0, true,
     Pt(10.001, 0)},
    // Parallel and apart.
    {"parallel apart", Pt(0, 0), Pt(1, 0), Pt(0, 1), Pt(1, 1), 0, 0, false, Pt(0, 0)},
    {"0.3 mm parallel apart", Pt(0, 0), Pt(3e-4, 0), Pt(0, 1e-4), Pt(3e-4, 1e-4), 0, 0, false, Pt(0, 0)},
};

class SegmentPairs : public ::testing::TestWithParam<Placement> {};

TEST_P(SegmentPairs, AnswerAsInMetres) {
  const Placement &at = GetParam();
  for (const SegmentCase &c : kSegments) {
    SCOPED_TRACE(c.name);
    const sPoint a1 = Place(at, c.a1), a2 = Place(at, c.a2), b1 = Place(at, c.b1), b2 = Place(at, c.b2);
    const double size = std::fmin(Distance2D(&c.a1, &c.a2), Distance2D(&c.b1, &c.b2));
    sPoint out = Pt(-9, -9, -9);
    EXPECT_EQ(Intersect2Lines2D(&a1, &a2, &b1, &b2, &out), c.code);
    if (c.code != 0) EXPECT_TRUE(SamePoint(at, out, c.at, size, c.slide));
    out = Pt(-9, -9, -9);
    EXPECT_EQ(LinesIntersectWithinLength(&a1, &a2, &b1, &b2, &out), c.within);
    if (c.within) EXPECT_TRUE(SamePoint(at, out, c.at, size, c.slide));
    out = Pt(-9, -9, -9);
    const int32_t crossing = CalcIntersectionPt(a1, a2, b1, b2, &out);
    // Far out a turn of 1e-11 radians lies below the rounding of the points: parallel is right there too.
    if (c.meet != 2 || crossing == 0) {
      EXPECT_EQ(crossing, c.meet ? 0 : 1);
      if (c.meet) EXPECT_TRUE(SamePoint(at, out, c.at, size, c.slide));
    }
    EXPECT_EQ(LinesIntersect(&a1, &a2, &b1, &b2, &out), c.meet == 1 ? 1 : 0);
    if (c.meet == 1 && c.within) EXPECT_TRUE(SamePoint(at, out, c.at, size, c.slide));
  }
}

// A point on a segment, a hair past its end, and clearly past it; and points to either side of a line,
// on it, and a hair off it. A hair is 1e-11 of the length; clearly is 1e-6 of it but at least 1e-6 m,
// since 10,000 km out a coordinate in doubles is only good to about 2e-9 m.
TEST_P(SegmentPairs, OnTheSegmentAndSidesAsInMetres) {
  const Placement &at = GetParam();
  for (double length : {3e-4, 1.0, 100.0}) {
    SCOPED_TRACE(length);
    const double hair = 1e-11 * length, clear = std::fmax(1e-6 * length, 1e-6);
    const sPoint p1 = Place(at, Pt(0, 0)), p2 = Place(at, Pt(length, 0));
    struct {
      double along;
      bool on;
    } const ends[] = {{0.5 * length, true}, {length, true},      {length + hair, true},
                      {-hair, true},        {length + clear, false}, {-clear, false}};
    for (const auto &e : ends) {
      const sPoint q = Place(at, Pt(e.along, 0));
      EXPECT_EQ(sPointIsOnFiniteLine(&p1, &p2, &q), e.on) << e.along;
    }
    struct {
      double across;
      int32_t side;
    } const sides[] = {{clear, 1}, {-clear, -1}, {0.0, 0}, {hair, 0}, {-hair, 0}, {0.3 * length, 1}};
    for (const auto &s : sides) {
      const sPoint q = Place(at, Pt(0.37 * length, s.across));
      EXPECT_EQ(SideOfLine(&p1, &p2, &q), s.side) << s.across;
      // Beyond the segment's end, as far from its line: the same side.
      const sPoint r = Place(at, Pt(3.7 * length, s.across));
      EXPECT_EQ(SideOfLine(&p1, &p2, &r), s.side) << s.across;
    }
  }
}

// Bearing lines: two bearings 1 m apart that differ by 1e-4 radians meet 10 km ahead; a point 1 km
// along a bearing and 2 m aside of it lies 2 m from it, with its foot 1 km along. The same in every
// placement (the meeting point slides along the lines by the rounding across them times 1e4).
TEST_P(SegmentPairs, BearingLinesAsInMetres) {
  const Placement &at = GetParam();
  const sPoint p1 = Place(at, Pt(0, 0)), p2 = Place(at, Pt(0, 1));
  const double heading = at.angle + 0.3;  // the figure's bearing 0.3, turned with it
  sPoint out = Pt(-9, -9, -9);
  // The line through (0, 1) at 0.3 - 1e-4 starts cos 0.3 across the one through the origin at 0.3 and
  // sin 0.3 along it, and closes the gap across by tan 1e-4 per metre along it.
  ASSERT_EQ(CalcBearingsIntersectionPt(&p1, heading, &p2, heading - 1e-4, &out), 0);
  const double s = std::sin(0.3) + std::cos(0.3) / std::tan(1e-4);
  EXPECT_TRUE(SamePoint(at, out, Pt(s * std::cos(0.3), s * std::sin(0.3)), 1.0, 1e4 / 57));
  const sPoint q = Place(at, Pt(1000 * std::cos(0.3) - 2 * std::sin(0.3), 1000 * std::sin(0.3) + 2 * std::cos(0.3)));
  const double magnitude = std::fmax(std::fabs(at.moveX), std::fabs(at.moveY)) + 1000;
  EXPECT_NEAR(DistanceToBearing(&p1, heading, &q) / at.unit, 2.0, 2e-6 + 1e-13 * magnitude);
  NearestPointOnBearing(&p1, heading, 1, &q, &out);
  EXPECT_TRUE(SamePoint(at, out, Pt(1000 * std::cos(0.3), 1000 * std::sin(0.3)), 2.0, 1));
}

// With a band the caller sets (here 1 mm, drawn in the placement's unit), a point within it of the line
// is on it and one beyond it is off it, whichever way the line is given; a crossing test reads an end
// within the band as its tie rule says, whichever segment is named first.
TEST_P(SegmentPairs, ACallersBandDecidesTiesAlikeInEveryPlacement) {
  const Placement &at = GetParam();
  const double band = 1e-3 * at.unit;
  const sPoint a = Place(at, Pt(0, 0)), b = Place(at, Pt(20, 0));
  struct {
    double across;
    int32_t side;  // of the line a -> b
  } const sides[] = {{0.0, 0}, {0.5e-3, 0}, {-0.5e-3, 0}, {2e-3, 1}, {-2e-3, -1}, {3.0, 1}};
  for (const auto &c : sides) {
    const sPoint q = Place(at, Pt(7.5, c.across)), r = Place(at, Pt(-31.0, c.across));
    EXPECT_EQ(SideOfLine(&a, &b, &q, band), c.side) << c.across;
    EXPECT_EQ(SideOfLine(&b, &a, &q, band), -c.side) << c.across;
    EXPECT_EQ(SideOfLine(&a, &b, &r, band), c.side) << c.across;
    const sPoint d{b.x - a.x, b.y - a.y, 0.0};
    EXPECT_EQ(SideOfDirection(&b, d.x, d.y, &q, band), c.side) << c.across;
  }
  // The segment p-q against a-b: p below the line, q at the given height above it, at x = 12.
  struct {
    double tip;
    bool apart, meets;
  } const ends[] = {{5.0, true, true}, {0.5e-3, false, true}, {0.0, false, true}, {-2e-3, false, false}};
  for (const auto &c : ends) {
    const sPoint p = Place(at, Pt(12.0, -4.0)), q = Place(at, Pt(12.0, c.tip));
    for (const auto tie : {SegmentTie::Apart, SegmentTie::Meets}) {
      const bool expected = tie == SegmentTie::Apart ? c.apart : c.meets;
      EXPECT_EQ(SegmentsCross(&p, &q, &a, &b, tie, band), expected) << c.tip;
      EXPECT_EQ(SegmentsCross(&a, &b, &q, &p, tie, band), expected) << c.tip;
      EXPECT_EQ(SegmentsCross(&b, &a, &p, &q, tie, band), expected) << c.tip;
    }
  }
}

// Two legs meeting at a corner, rounded with a radius: the tangent points lie the radius over the
// tangent of half the corner's angle from it, and the centre the radius over its sine along the
// bisector. A fillet that takes the whole of each leg ends on the legs' far ends, in every placement.
TEST_P(SegmentPairs, AFilletTakingWholeLegsIsMadeInEveryPlacement) {
  const Placement &at = GetParam();
  struct {
    const char *name;
    double first, corner, radius, leg;  // bearing of the first leg from the corner, the angle between legs
  } const cases[] = {
      {"right angle, legs of the radius", 0.0, GEN_HALF_PI, 5.0, 5.0},
      {"right angle turned, legs of the radius", 2.2, GEN_HALF_PI, 0.5, 0.5},
      {"60 degrees, whole legs", 1.0, GEN_PI / 3.0, 2.0, 2.0 * std::sqrt(3.0)},
      {"right angle, legs of 10 m", -0.7, GEN_HALF_PI, 2.0, 10.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const sPoint k = Pt(3, 4), d1 = Pt(std::cos(c.first), std::sin(c.first)),
                 d2 = Pt(std::cos(c.first + c.corner), std::sin(c.first + c.corner));
    sPoint a1 = Place(at, Pt(k.x + c.leg * d1.x, k.y + c.leg * d1.y)), a2 = Place(at, k), b1 = a2,
           b2 = Place(at, Pt(k.x + c.leg * d2.x, k.y + c.leg * d2.y)), centre;
    double start = 0.0, sweep = 0.0;
    ASSERT_EQ(LineFillet(&a1, &a2, &b1, &b2, c.radius * at.unit, &centre, &start, &sweep), 1);
    const double tangent = c.radius / std::tan(c.corner / 2.0), out = c.radius / std::sin(c.corner / 2.0);
    const double bisector = c.first + c.corner / 2.0;
    EXPECT_TRUE(SamePoint(at, a2, Pt(k.x + tangent * d1.x, k.y + tangent * d1.y), c.leg));
    EXPECT_TRUE(SamePoint(at, b1, Pt(k.x + tangent * d2.x, k.y + tangent * d2.y), c.leg));
    EXPECT_TRUE(SamePoint(at, centre, Pt(k.x + out * std::cos(bisector), k.y + out * std::sin(bisector)), c.leg));
    // The turn, as the rounding of the placed coordinates across the radius allows.
    const double magnitude = std::fmax(std::fabs(at.moveX), std::fabs(at.moveY)) + 10.0;
    EXPECT_NEAR(std::fabs(sweep), GEN_PI - c.corner, 1e-9 + 1e-14 * magnitude / c.radius);
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, SegmentPairs, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<Placement> &info) {
                           std::string name = info.param.name;
                           for (char &ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Points computed on a line at random places, headings and placements lie on it, and on the arc's
// chord they count as on the arc from both sides of the bulge's sign.
TEST(GeometryScale, PointsComputedOnALineAreOnIt) {
  std::mt19937_64 rng(1712);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 2000; ++trial) {
    const Placement &at = kPlacements[trial % std::size(kPlacements)];
    const double length = std::pow(10.0, -3.5 + 5.5 * unit(rng)), heading = 2 * GEN_PI * unit(rng);
    const sPoint s = Place(at, Pt(0, 0)), e = Place(at, Pt(length * std::cos(heading), length * std::sin(heading)));
    const double t = 2 * unit(rng) - 0.5;
    const sPoint q = Pt(s.x + t * (e.x - s.x), s.y + t * (e.y - s.y));
    SCOPED_TRACE(::testing::Message() << at.name << " length " << length << " t " << t);
    EXPECT_EQ(SideOfLine(&s, &e, &q), 0);
    EXPECT_TRUE(PointLiesOnBulgeArc(&s, &e, 0.4, &q));
    EXPECT_TRUE(PointLiesOnBulgeArc(&s, &e, -0.4, &q));
  }
}

// The distance of a point from a circle's edge (negative inside) is the same length in every placement:
// at the centre it is the radius inside, a hair off the centre a hair less.
TEST(GeometryScale, DistanceFromACircleIsTheSameInEveryPlacement) {
  struct Case {
    const char *name;
    sPoint centre;
    double radius;
    sPoint offset;  // of the point from the centre, metres
  } const cases[] = {
      {"at the centre of a 2 m circle", Pt(1.3, -0.7), 2.0, Pt(0, 0)},
      {"0.5 um off the centre of a 2 m circle", Pt(1.3, -0.7), 2.0, Pt(4e-7, -3e-7)},
      {"on a 0.3 mm circle", Pt(-4, 2.5), 3e-4, Pt(1.8e-4, 2.4e-4)},
      {"0.6 um outside a 1 mm circle", Pt(-4, 2.5), 1e-3, Pt(0, -1.0006e-3)},
      {"8 m off, 0.3 um aside, of a 5 m circle", Pt(7, 7), 5.0, Pt(3e-7, 8)},
  };
  for (const Placement &at : kPlacements) {
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << at.name << ": " << c.name);
      const sPoint centre = Place(at, c.centre), p = Place(at, Pt(c.centre.x + c.offset.x, c.centre.y + c.offset.y));
      const double expected = std::hypot(c.offset.x, c.offset.y) - c.radius;
      const double magnitude = std::fmax(std::fabs(at.moveX), std::fabs(at.moveY)) + 10.0;
      EXPECT_NEAR(PointInCircle(&p, c.radius * at.unit, &centre) / at.unit, expected,
                  1e-12 * c.radius + 1e-14 * magnitude);
    }
  }
}

}  // namespace
