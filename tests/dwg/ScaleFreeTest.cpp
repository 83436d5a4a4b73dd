// Polyline offsets and intersections give the same figures in every drawing unit: generated sources
// (straight pieces with corners of 15 to 90 degrees and arcs, a metre-sized and a 10 cm-sized kind) are
// drawn in metres, millimetres, feet and micrometres, turned, and moved up to 10,000 km; each result,
// brought back to the figure's metres, agrees with the result of the figure in metres at the origin
// within 1e-6 of the figure's size, and is checked on its own against the exact geometry of
// tests/dwg/OffsetReference.h (the offset lies at the distance, on the side its sign says; a crossing lies
// on both polylines).
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "tests/dwg/OffsetReference.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Drawing units per metre, a turn about the origin and a move (metres, after the turn).
struct Placement {
  const char *name;
  double unit, angle, moveX, moveY;
};

const Placement kPlacements[] = {
    {"mm", 1000.0, 0.0, 0.0, 0.0},
    {"ft", 1.0 / 0.3048, 0.0, 0.0, 0.0},
    {"um", 1e6, 0.0, 0.0, 0.0},
    {"m_turned", 1.0, 2.3, 0.0, 0.0},
    {"mm_due_west", 1000.0, GEN_PI, 0.0, 0.0},
    {"m_10000km_west", 1.0, 0.4, -1e7, 1e6},
    {"mm_10000km_north", 1000.0, -1.9, 2e5, 1e7},
    {"ft_8000km_south_east", 1.0 / 0.3048, 5.2, 5.6e6, -5.6e6},
    {"um_10000km_east", 1e6, 3.3, 1e7, 0.0},
};

void Place(const Placement &at, double x, double y, double *px, double *py) {
  const double c = std::cos(at.angle), s = std::sin(at.angle);
  *px = at.unit * (at.moveX + c * x - s * y);
  *py = at.unit * (at.moveY + s * x + c * y);
}

void Unplace(const Placement &at, double px, double py, double *x, double *y) {
  const double u = px / at.unit - at.moveX, v = py / at.unit - at.moveY;
  const double c = std::cos(at.angle), s = std::sin(at.angle);
  *x = c * u + s * v;
  *y = -s * u + c * v;
}

std::vector<Row> Placed(const Placement &at, const std::vector<Row> &rows) {
  std::vector<Row> placed;
  for (const Row &r : rows) {
    Row p = r;
    Place(at, r.x, r.y, &p.x, &p.y);
    placed.push_back(p);
  }
  return placed;
}

void Fill(const std::vector<Row> &rows, bool closed, TestPLine *pl) {
  for (const Row &r : rows) pl->Add(r.x, r.y, 0, r.bulge, 0, nullptr);
  pl->Closed = closed ? 1 : 0;
}

// The figures' agreement: 1e-6 of the figure's size, plus the rounding the placed coordinates carry.
double Agreement(const Placement &at, double size) {
  return 1e-6 * size + 1e-13 * (std::fmax(std::fabs(at.moveX), std::fabs(at.moveY)) + 100 * size);
}

// The placed rows, brought back to metres, are the rows (same count, points within tol, bulges within
// 1e-6: a bulge has no unit, and turning and moving keep it).
::testing::AssertionResult SameFigure(const Placement &at, const std::vector<Row> &placed,
                                      const std::vector<Row> &metres, double tol) {
  if (placed.size() != metres.size())
    return ::testing::AssertionFailure() << placed.size() << " vertices, in metres " << metres.size();
  for (size_t i = 0; i < placed.size(); ++i) {
    double x, y;
    Unplace(at, placed[i].x, placed[i].y, &x, &y);
    if (std::fabs(x - metres[i].x) > tol || std::fabs(y - metres[i].y) > tol ||
        std::fabs(placed[i].bulge - metres[i].bulge) > 1e-6)
      return ::testing::AssertionFailure() << "vertex " << i << " (" << x << ", " << y << ", " << placed[i].bulge
                                           << ") is (" << metres[i].x << ", " << metres[i].y << ", "
                                           << metres[i].bulge << ") in metres";
  }
  return ::testing::AssertionSuccess();
}

// The placed points, brought back to metres, are the points in some order (the order of crossings
// follows the coordinates, which turning changes).
::testing::AssertionResult SamePoints(const Placement &at, const std::vector<Row> &placed,
                                      const std::vector<Row> &metres, double tol) {
  if (placed.size() != metres.size())
    return ::testing::AssertionFailure() << placed.size() << " points, in metres " << metres.size();
  std::vector<bool> matched(metres.size(), false);
  for (const Row &p : placed) {
    double x, y;
    Unplace(at, p.x, p.y, &x, &y);
    bool found = false;
    for (size_t i = 0; i < metres.size() && !found; ++i) {
      if (matched[i] || std::fabs(x - metres[i].x) > tol || std::fabs(y - metres[i].y) > tol) continue;
      matched[i] = found = true;
    }
    if (!found) return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is not found in metres";
  }
  return ::testing::AssertionSuccess();
}

// An open source of `size` metres to the piece: straight pieces (4 to 10 sizes long) and arcs (radius 6
// to 15 sizes, 25 to 50 degrees), each piece after a corner turning 15 to 90 degrees or joining
// tangentially, heading within 60 degrees of +x so that no part comes back near another.
std::vector<Row> RandomSource(std::mt19937 &rng, double size) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double limit = GEN_PI / 3, degree = GEN_PI / 180;
  std::vector<Row> rows;
  double x = 0, y = 0, heading = 0;
  const int pieces = 3 + int(unit(rng) * 8);
  for (int i = 0; i < pieces; ++i) {
    if (i > 0 && unit(rng) < 0.5) {
      double turned;
      do {
        turned = (unit(rng) * 2 - 1) * limit;
      } while (std::fabs(turned - heading) < 15 * degree || std::fabs(turned - heading) > 90 * degree);
      heading = turned;
    }
    if (unit(rng) < 0.5) {
      const double length = (4 + 6 * unit(rng)) * size;
      rows.push_back(Row{x, y, 0, 0});
      x += length * std::cos(heading);
      y += length * std::sin(heading);
    } else {
      const double radius = (6 + 9 * unit(rng)) * size;
      double sweep = (25 + 25 * unit(rng)) * degree * (unit(rng) < 0.5 ? 1 : -1);
      if (std::fabs(heading + sweep) > limit) sweep = -sweep;
      rows.push_back(Row{x, y, 0, std::tan(sweep / 4)});
      const double side = sweep > 0 ? 1 : -1;
      const double cx = x - side * radius * std::sin(heading), cy = y + side * radius * std::cos(heading);
      heading += sweep;
      x = cx + side * radius * std::sin(heading);
      y = cy - side * radius * std::cos(heading);
    }
  }
  rows.push_back(Row{x, y, 0, 0});
  return rows;
}

// A random walk of n vertices in a square of the size, some segments bulged.
std::vector<Row> RandomWalk(std::mt19937 &rng, double size, int n) {
  std::uniform_real_distribution<double> unit(0, 1), bulge(-1.2, 1.2);
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back(Row{size * unit(rng), size * unit(rng), 0, unit(rng) < 0.4 ? bulge(rng) : 0.0});
  rows.back().bulge = 0;
  return rows;
}

class ScaleFree : public ::testing::TestWithParam<Placement> {};

TEST_P(ScaleFree, OffsetsAgreeWithTheFigureInMetres) {
  const Placement &at = GetParam();
  std::mt19937 rng(4711);
  for (int trial = 0; trial < 24; ++trial) {
    const double size = trial % 2 ? 0.01 : 1.0;
    const std::vector<Row> metres = RandomSource(rng, size);
    const std::vector<Row> placed = Placed(at, metres);
    TestPLine sourceM, sourceP;
    Fill(metres, false, &sourceM);
    Fill(placed, false, &sourceP);
    for (double d : {1.0, -1.0, 1.5, -1.5}) {
      SCOPED_TRACE(::testing::Message() << "trial " << trial << ", size " << size << ", distance " << d);
      TestPLine outM, outP;
      ASSERT_TRUE(CreateOffsetsPline(&outM, &sourceM, d * size, true, false, false));
      ASSERT_TRUE(CreateOffsetsPline(&outP, &sourceP, d * size * at.unit, true, false, false));
      EXPECT_TRUE(SameFigure(at, outP.Rows(), outM.Rows(), Agreement(at, size)));
      // The placed offset judged on its own: the distance away, on the side the sign says, in the
      // placed drawing's units.
      EXPECT_TRUE(offsetref::IsOffsetOf(placed, false, outP.Rows(), false, d * size * at.unit,
                                        Agreement(at, size) * at.unit));
    }
  }
}

TEST_P(ScaleFree, CrossingsAgreeWithTheFigureInMetres) {
  const Placement &at = GetParam();
  std::mt19937 rng(815);
  int found = 0;
  for (int trial = 0; trial < 24; ++trial) {
    const double size = trial % 2 ? 0.5 : 100.0;
    const std::vector<Row> a = RandomWalk(rng, size, 6 + trial % 5), b = RandomWalk(rng, size, 5 + trial % 4);
    TestPLine aM, bM, aP, bP;
    Fill(a, false, &aM);
    Fill(b, false, &bM);
    Fill(Placed(at, a), false, &aP);
    Fill(Placed(at, b), false, &bP);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ", size " << size);
    TestPLine xM, xP;
    Intersect2sPLines(&xM, &aM, &bM, nullptr, nullptr, false, nullptr, nullptr, false, 0);
    Intersect2sPLines(&xP, &aP, &bP, nullptr, nullptr, false, nullptr, nullptr, false, 0);
    const double tol = Agreement(at, size);
    EXPECT_TRUE(SamePoints(at, RowsOf(xP), RowsOf(xM), tol));
    found += xM.Vertexes();
    // Each placed crossing lies on both placed polylines.
    const std::vector<offsetref::Segment> onA = offsetref::SegmentsOf(Placed(at, a), false);
    const std::vector<offsetref::Segment> onB = offsetref::SegmentsOf(Placed(at, b), false);
    for (const sPLineVertex *v = xP.GetFirstVertex(); v; v = v->Next) {
      EXPECT_LE(offsetref::NearestOn(onA, false, v->Point.x, v->Point.y).distance, tol * at.unit);
      EXPECT_LE(offsetref::NearestOn(onB, false, v->Point.x, v->Point.y).distance, tol * at.unit);
    }
    // A line across the figure meets A where it meets A in metres.
    double x1, y1, x2, y2;
    Place(at, -0.1 * size, 0.37 * size, &x1, &y1);
    Place(at, 1.1 * size, 0.61 * size, &x2, &y2);
    const sPoint l1M = Pt(-0.1 * size, 0.37 * size), l2M = Pt(1.1 * size, 0.61 * size);
    const sPoint l1P = Pt(x1, y1), l2P = Pt(x2, y2);
    TestPLine lM, lP;
    IntersectsPLineAndLine(&lM, &aM, l1M, l2M, false, nullptr, nullptr);
    IntersectsPLineAndLine(&lP, &aP, l1P, l2P, false, nullptr, nullptr);
    EXPECT_TRUE(SamePoints(at, RowsOf(lP), RowsOf(lM), tol));
    found += lM.Vertexes();
  }
  EXPECT_GT(found, 40);
}

// The decisions at a figure's ends and between its points, for a figure of one metre: the same answer as
// in metres at the origin. A fixed tolerance of 1e-6 drawing units decided each of these one way in metres
// and the other in millimetres.
TEST_P(ScaleFree, EndAndCoincidenceDecisionsAgreeWithTheFigureInMetres) {
  const Placement &at = GetParam();
  const Placement metres{"m", 1.0, 0.0, 0.0, 0.0};
  for (const Placement *p : {&metres, &at}) {
    SCOPED_TRACE(p->name);
    auto placed = [&](std::vector<Row> rows) { return Placed(*p, rows); };
    // A distance beyond a 1 m segment by 5e-10 of it reaches its end; by 5e-7 of it, nothing.
    TestPLine segment;
    Fill(placed({{0, 0, 0, 0}, {1, 0, 0, 0}}), false, &segment);
    sPoint out;
    EXPECT_EQ(PolylineSegmentPointAtDistance(segment.GetFirstVertex(), (1 + 5e-10) * p->unit, false, &out), 1);
    EXPECT_EQ(PolylineSegmentPointAtDistance(segment.GetFirstVertex(), (1 + 5e-7) * p->unit, false, &out), 0);
    // So does a walk along the polyline.
    sPLineVertex *at1 = nullptr;
    EXPECT_TRUE(GetPointAtDistanceAlongsPLine(&segment, (1 + 5e-10) * p->unit, &out, &at1, false));
    EXPECT_FALSE(GetPointAtDistanceAlongsPLine(&segment, (1 + 5e-7) * p->unit, &out, &at1, false));
    // A 1 m square whose last point misses its first by 5e-10 m is closed; by 5e-7 m, open.
    TestPLine nearly, open;
    Fill(placed({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 5e-10, 0, 0}}), false, &nearly);
    Fill(placed({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 5e-7, 0, 0}}), false, &open);
    EXPECT_TRUE(sPLineIsClosedOrNearlyClosed(&nearly, nullptr));
    EXPECT_FALSE(sPLineIsClosedOrNearlyClosed(&open, nullptr));
    // A line 4e-7 m above the corner of a V crosses both its legs: two crossings 8e-7 m apart, each inside
    // a leg (tag 0), not one touching at the corner. (10,000 km out the corner lies on the line: within
    // the searches' allowance for the rounding of such coordinates, 1e-13 of them.)
    if (p->moveX != 0.0 || p->moveY != 0.0) continue;
    TestPLine vee, crossings;
    Fill(placed({{-1, 1, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}}), false, &vee);
    double x1, y1, x2, y2;
    Place(*p, -2, 4e-7, &x1, &y1);
    Place(*p, 2, 4e-7, &x2, &y2);
    EXPECT_EQ(IntersectsPLineAndLine(&crossings, &vee, Pt(x1, y1), Pt(x2, y2), true, nullptr, nullptr), 2);
    for (const sPLineVertex *v = crossings.GetFirstVertex(); v; v = v->Next) EXPECT_EQ(v->Tag1, 0);
  }
}

// A spike of an offset (out 10 m and back to 4 m, 1 mm beside the way out) and a loop (out to 10 m, up,
// and back across the way out at 9.5 m) are taken out to the same figure in every unit and place.
TEST_P(ScaleFree, FoldsAndLoopsAreTakenOutAsInMetres) {
  const Placement &at = GetParam();
  const double tol = Agreement(at, 10.0);
  TestPLine fold, loop;
  Fill(Placed(at, {{0, 0, 0, 0}, {10, 0, 0, 0}, {4, 0.001, 0, 0}, {4, 5, 0, 0}}), false, &fold);
  DropFoldBacks(&fold, 0.01 * at.unit);
  EXPECT_TRUE(SameFigure(at, fold.Rows(), {{0, 0, 0, 0}, {4, 0.001, 0, 0}, {4, 5, 0, 0}}, tol));
  Fill(Placed(at, {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 1, 0, 0}, {9, -1, 0, 0}, {20, -1, 0, 0}}), false, &loop);
  DropLoops(&loop, 5.0 * at.unit);
  EXPECT_TRUE(SameFigure(at, loop.Rows(), {{0, 0, 0, 0}, {9.5, 0, 0, 0}, {9, -1, 0, 0}, {20, -1, 0, 0}}, tol));
}

// A right turn with a 3 micrometre piece at its corner, and one with such a piece at its end, offset 1 m
// to the right past pieces under 10 micrometres: the inside corner is the plain meeting of the two
// offset legs, and the line ends where the source ends, in every unit and place.
TEST_P(ScaleFree, OffsetsPassShortPiecesAsInMetres) {
  const Placement &at = GetParam();
  const double tol = Agreement(at, 10.0), hair = 3e-6;
  struct {
    const char *name;
    std::vector<Row> source, offset;
  } const cases[] = {
      {"at the corner",
       {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, -hair, 0, 0}, {10, -10, 0, 0}},
       {{0, -1, 0, 0}, {9, -1, 0, 0}, {9, -10, 0, 0}}},
      {"at the end",
       {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, -10, 0, 0}, {10, -10 - hair, 0, 0}},
       {{0, -1, 0, 0}, {9, -1, 0, 0}, {9, -10 - hair, 0, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TestPLine source, offset;
    Fill(Placed(at, c.source), false, &source);
    sPLineVertex *ends[2] = {source.GetFirstVertex(), source.GetLastVertex()};
    const double distances[2] = {at.unit, at.unit};
    ASSERT_TRUE(OffsetAlong(&offset, source, ends, distances, 2, 1e-5 * at.unit));
    EXPECT_TRUE(SameFigure(at, offset.Rows(), c.offset, tol));
  }
  // The first and last given vertex falling together is no offset.
  TestPLine source, offset;
  Fill(Placed(at, {{0, 0, 0, 0}, {hair, 0, 0, 0}, {10, 0, 0, 0}}), false, &source);
  sPLineVertex *together[2] = {source.GetFirstVertex(), source.GetFirstVertex()->Next};
  const double distances[2] = {at.unit, at.unit};
  EXPECT_FALSE(OffsetAlong(&offset, source, together, distances, 2, 1e-5 * at.unit));
}

// An arc drawn as two arcs of one circle (radius 10 m about the origin, from -60 to 0 and on to 50
// degrees, turning left or right) offsets to the same two arcs of the circle 1 m out or in: the corner at
// the split lies on the offset circle, with the split's own direction, and no join is put in. Far out
// in fine units the two arcs' centres, found from their bulges, lie rounding steps apart.
TEST_P(ScaleFree, ArcsOfOneCircleOffsetToArcsOfTheOffsetCircle) {
  const Placement &at = GetParam();
  const double degree = GEN_PI / 180, radius = 10.0;
  const double angles[] = {-60 * degree, 0.0, 50 * degree};
  for (double turn : {1.0, -1.0}) {
    for (double d : {1.0, -1.0}) {
      SCOPED_TRACE(::testing::Message() << "turn " << turn << ", distance " << d);
      // Turning left (turn 1) the right of travel, a positive distance, lies outside the circle.
      const double offsetRadius = radius + turn * d;
      std::vector<Row> source, expected;
      for (int i = 0; i < 3; ++i) {
        const double a = turn * angles[i];
        const double bulge = i < 2 ? std::tan((turn * angles[i + 1] - a) / 4) : 0.0;
        source.push_back(Row{radius * std::cos(a), radius * std::sin(a), 0, bulge});
        expected.push_back(Row{offsetRadius * std::cos(a), offsetRadius * std::sin(a), 0, bulge});
      }
      TestPLine placed, out;
      Fill(Placed(at, source), false, &placed);
      ASSERT_TRUE(CreateOffsetsPline(&out, &placed, d * at.unit, true, false, false));
      EXPECT_TRUE(SameFigure(at, out.Rows(), expected, Agreement(at, radius)));
    }
  }
}

// A 5 cm step in a 2 km line offset by 1 m keeps its two corners in every unit and place: the offset runs
// 1 m right of the way to the step, 1 m beyond it, and 1 m right of the way on, whether the step is drawn
// 0.05 m, 50 mm, 5e-5 km or 50,000 um. The walk's smallest step is a part of the offset distance, not a
// length in drawing units (in kilometres, 5e-5 units).
TEST(ScaleFreeOffset, AStepSmallAgainstTheLineButNotAgainstTheDistanceStays) {
  const Placement placements[] = {
      {"m", 1.0, 0.0, 0.0, 0.0},
      {"mm", 1000.0, 0.0, 0.0, 0.0},
      {"ft", 1.0 / 0.3048, 0.0, 0.0, 0.0},
      {"um", 1e6, 0.0, 0.0, 0.0},
      {"km", 1e-3, 0.0, 0.0, 0.0},
      {"km_turned", 1e-3, 2.3, 0.0, 0.0},
      {"km_10000km_west_turned", 1e-3, 0.4, -1e7, 1e6},
      {"m_10000km_north_turned", 1.0, -1.9, 2e5, 1e7},
      {"um_10000km_east_turned", 1e6, 3.3, 1e7, 0.0},
      {"ft_8000km_south_east_turned", 1.0 / 0.3048, 5.2, 5.6e6, -5.6e6},
  };
  const std::vector<Row> source{{0, 0, 0, 0}, {1000, 0, 0, 0}, {1000, 0.05, 0, 0}, {2000, 0.05, 0, 0}};
  const std::vector<Row> expected{{0, -1, 0, 0}, {1001, -1, 0, 0}, {1001, -0.95, 0, 0}, {2000, -0.95, 0, 0}};
  for (const Placement &at : placements) {
    SCOPED_TRACE(at.name);
    TestPLine placed, out;
    Fill(Placed(at, source), false, &placed);
    ASSERT_TRUE(CreateOffsetsPline(&out, &placed, 1.0 * at.unit, true, false, false));
    EXPECT_TRUE(SameFigure(at, out.Rows(), expected, Agreement(at, 1.0)));
  }
}

// A closed outline with a 4 mm step before a corner and a major arc (200 degrees) offset 2.5 m inwards:
// the same figure in every unit and place, a ring at 2.5 m from the outline that does not cross itself.
TEST(ScaleFreeOffset, AClosedOutlineWithAShortStepOffsetsInwardsAsInMetres) {
  const Placement placements[] = {
      {"m", 1.0, 0.0, 0.0, 0.0},
      {"mm", 1000.0, 0.0, 0.0, 0.0},
      {"ft", 1.0 / 0.3048, 0.0, 0.0, 0.0},
      {"um", 1e6, 0.0, 0.0, 0.0},
      {"km", 1e-3, 0.0, 0.0, 0.0},
      {"m_turned", 1.0, 2.3, 0.0, 0.0},
      {"ft_turned", 1.0 / 0.3048, -0.7, 0.0, 0.0},
      {"m_10000km_west", 1.0, 0.4, -1e7, 1e6},
      {"mm_10000km_north", 1000.0, -1.9, 2e5, 1e7},
      {"um_10000km_east", 1e6, 3.3, 1e7, 0.0},
  };
  const std::vector<Row> source{{0, 0, 0, 0},   {19.996, 0, 0, 0}, {20, 0, 0, 0},
                                {20, 10, 0, 1.19175359259421}, {8, 10, 0, 0}, {0, 10, 0, 0}};
  for (bool spikes : {false, true}) {
    std::vector<Row> first;
    for (const Placement &at : placements) {
      SCOPED_TRACE(::testing::Message() << at.name << (spikes ? ", spikes removed" : ""));
      TestPLine placed, out;
      Fill(Placed(at, source), true, &placed);
      ASSERT_TRUE(CreateOffsetsPline(&out, &placed, -2.5 * at.unit, true, false, spikes));
      std::vector<Row> back = out.Rows();
      for (Row &r : back) Unplace(at, r.x, r.y, &r.x, &r.y);
      EXPECT_TRUE(offsetref::IsOffsetOf(source, true, back, true, -2.5, Agreement(at, 20.0)));
      // The ring holds every point 2.5 m inside the outline: the rectangle 15 m by 5 m at least.
      EXPECT_GT(std::fabs(offsetref::Area(back)), 75.0);
      if (first.empty())
        first = back;
      else
        EXPECT_TRUE(SameFigure({"m", 1.0, 0.0, 0.0, 0.0}, back, first, Agreement(at, 20.0)));
    }
  }
}

// A sampled quarter circle of radius 100 m (51 points) and a 50 m straight, offset 5 m outwards with the
// source simplified first: the samples become one arc in every unit and place, and the offset is the
// concentric arc of radius 105 m and the straight beside it.
TEST(ScaleFreeOffset, ASimplifiedSourceOffsetsAsInMetres) {
  const Placement placements[] = {
      {"m", 1.0, 0.0, 0.0, 0.0},           {"mm", 1000.0, 0.0, 0.0, 0.0},
      {"ft", 1.0 / 0.3048, 0.0, 0.0, 0.0}, {"um", 1e6, 0.0, 0.0, 0.0},
      {"km", 1e-3, 0.0, 0.0, 0.0},         {"mm_turned", 1000.0, 2.3, 0.0, 0.0},
      {"m_10000km_west", 1.0, 0.4, -1e7, 1e6},
  };
  std::vector<Row> source;
  for (int i = 0; i <= 50; ++i) {
    const double a = -GEN_HALF_PI + GEN_HALF_PI * i / 50;  // anticlockwise about (0, 100) from (0, 0)
    source.push_back(Row{100 * std::cos(a), 100 + 100 * std::sin(a), 0, 0});
  }
  source.back() = Row{100, 100, 0, 0};
  source.push_back(Row{100, 150, 0, 0});
  // Right of travel (a positive distance) is outside the left-turning arc.
  const std::vector<Row> expected{{0, -5, 0, std::tan(GEN_PI / 8)}, {105, 100, 0, 0}, {105, 150, 0, 0}};
  for (const Placement &at : placements) {
    SCOPED_TRACE(at.name);
    TestPLine placed, out;
    Fill(Placed(at, source), false, &placed);
    ASSERT_TRUE(CreateOffsetsPline(&out, &placed, 5.0 * at.unit, true, true, false));
    EXPECT_TRUE(SameFigure(at, out.Rows(), expected, 1e-3));
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, ScaleFree, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<Placement> &info) { return std::string(info.param.name); });

}  // namespace
