/*
** Tests of the junction polyline toolbox, building and single points: arcs against the analytic circle
** (every orientation and scale, both senses, prepend and append, far from the origin), bulged arcs,
** stepped lines, densified copies and markers.
*/
#include "inc/LIB_JTN.h"
#include "tests/jtn/PolylineTestHelpers.h"

#include "dwg/DWG_DWGENTS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The return value is the number of vertices. On radius 10 with step 1 it is the arc length cut to
// whole steps, plus one: a quarter is 15.7 long and gives 15 pieces and 16 vertices, three
// quarters are 47.1 long and give 48.
TEST(JunctionPolylineBuild, ArcCountsAndSensesOfTheWorkedCases) {
  const sPoint c{0, 0, 0}, s{10, 0, 0}, e{0, 10, 0};
  {
    OwnedPLine p;
    // This arc is only 0.01 * 10 = 0.1 long, a tenth of the step, yet it still gets two pieces and
    // so three vertices.
    const sPoint near{10 * std::cos(0.01), 10 * std::sin(0.01), 0};
    EXPECT_EQ(AddArcVerticesToPolyline(&s, &near, &c, 1.0, &p.line, -1.0, false, 0, false, 0.0), 3);
    EXPECT_EQ(p.line.Vertexes(), 3);
  }
  // The sign of f picks the sense: negative runs anticlockwise, positive clockwise, and zero takes
  // the shorter way. The sweep is signed to match, so from s to e the clockwise case covers -1.5
  // pi.
  struct Case { double f; int32_t result; double sweep; };
  for (const Case &k : {Case{-1.0, 16, kPi / 2}, Case{1.0, 48, -1.5 * kPi}, Case{0.0, 16, kPi / 2}}) {
    OwnedPLine p;
    EXPECT_EQ(AddArcVerticesToPolyline(&s, &e, &c, 1.0, &p.line, k.f, false, 0, false, 0.0), k.result);
    const auto pts = PolylinePoints(p.line);
    ASSERT_EQ(int32_t(pts.size()), k.result);
    const int32_t n = k.result - 1;
    for (int32_t i = 0; i < n; ++i) {
      const double a = k.sweep * i / n;
      EXPECT_NEAR(pts[i].x, 10 * std::cos(a), 1e-9);
      EXPECT_NEAR(pts[i].y, 10 * std::sin(a), 1e-9);
    }
    // Tighter than the inner points, because the last vertex should be the given end point and not
    // one computed from an angle.
    EXPECT_NEAR(pts.back().x, 0.0, 1e-12);
    EXPECT_NEAR(pts.back().y, 10.0, 1e-12);
  }
  {
    OwnedPLine p;  // equal ends, full-circle flag: one whole turn anticlockwise
    const int32_t r = AddArcVerticesToPolyline(&s, &s, &c, 1.0, &p.line, -1.0, false, 0, true, 0.0);
    // The circumference is 62.8, so 62 pieces and 63 vertices. The positive y of the second point
    // then confirms the anticlockwise turn.
    EXPECT_EQ(r, int32_t(2 * kPi * 10) + 1);
    const auto pts = PolylinePoints(p.line);
    EXPECT_NEAR(pts[1].y, 10 * std::sin(2 * kPi / (r - 1)), 1e-9);
    EXPECT_NEAR(pts.back().x, 10.0, 1e-9);
    EXPECT_NEAR(pts.back().y, 0.0, 1e-9);
  }
  {
    OwnedPLine p;  // the first step repeats the last vertex within t/1000: not appended
    p.line.Add(10.0 + 0.0005, 0.0, 0.0, 0.0, 0, nullptr);
    AddArcVerticesToPolyline(&s, &e, &c, 1.0, &p.line, -1.0, false, 0, false, 0.0);
    EXPECT_EQ(p.line.Vertexes(), 16);
    OwnedPLine q;  // prepending mirrors appending: the same points, reversed
    q.line.Add(0.0, 10.0 + 0.0005, 0.0, 0.0, 0, nullptr);
    // Walking from e to s clockwise while prepending builds the list from s to e, so both lines
    // can be compared index by index. The loop leaves out the two ends, since each line holds its
    // 0.0005 shifted vertex at a different one.
    AddArcVerticesToPolyline(&e, &s, &c, 1.0, &q.line, 1.0, true, 0, false, 0.0);
    const auto a = PolylinePoints(p.line), b = PolylinePoints(q.line);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 1; i + 1 < a.size(); ++i) {
      EXPECT_NEAR(a[i].x, b[i].x, 1e-9);
      EXPECT_NEAR(a[i].y, b[i].y, 1e-9);
    }
  }
}

TEST(JunctionPolylineBuild, ArcVerticesLieOnTheInterpolatedRadiusAtRandom) {
  // The fixed seed gives the same trials on each run, so a trial number in a failure message can
  // be reproduced.
  std::mt19937_64 rng(85);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int32_t trial = 0; trial < 300; ++trial) {
    // Scales run from 0.001 to 1,000,000. The step below is tied to the scale, so the vertex count
    // depends on the shape of the arc and not on its size.
    const double scale = std::pow(10.0, -3.0 + 9.0 * unit(rng));
    const double far = trial % 2 ? 1e7 : 0.0;
    const sPoint c{far * std::cos(trial), -far * std::sin(trial * 0.3), 0};
    const double r0 = scale * (0.5 + unit(rng)), r1 = scale * (0.5 + unit(rng));
    const double a0 = -kPi + 2 * kPi * unit(rng), a1 = -kPi + 2 * kPi * unit(rng);
    const sPoint s{c.x + r0 * std::cos(a0), c.y + r0 * std::sin(a0), 0}, e{c.x + r1 * std::cos(a1), c.y + r1 * std::sin(a1), 0};
    // Sense repeats every 3 trials, prepending every 4 and the far centre every 2, so any 12
    // trials in a row cover each combination once.
    const double f = trial % 3 == 0 ? 1.0 : trial % 3 == 1 ? -1.0 : 0.0;
    const bool prepend = trial % 4 < 2;
    const double t = scale / 20.0;
    OwnedPLine p;
    const int32_t result = AddArcVerticesToPolyline(&s, &e, &c, t, &p.line, f, prepend, 0, false, 0.0);
    auto pts = PolylinePoints(p.line);
    // Prepending leaves the list running from end to start. Reversing it lets one loop count from
    // s in both cases.
    if (prepend) std::reverse(pts.begin(), pts.end());
    ASSERT_EQ(int32_t(pts.size()), result);
    // Independent sweep: the anticlockwise turn from a0 to a1 in [0, 2 pi), by sense.
    double ccw = std::fmod(std::atan2(e.y - c.y, e.x - c.x) - std::atan2(s.y - c.y, s.x - c.x) + 4 * kPi, 2 * kPi);
    // With an anticlockwise turn of 1.5 pi, a negative f keeps 1.5 pi, while a positive f and zero
    // both give -0.5 pi. With a turn of 0.5 pi, zero keeps it and a positive f gives -1.5 pi.
    const double sweep = f < 0 ? ccw : f > 0 ? ccw - 2 * kPi : (ccw > kPi ? ccw - 2 * kPi : ccw);
    const int32_t n = result - 1;
    // Taken back from the coordinates instead of reusing a0, because adding a centre 1e7 away
    // rounds the point and shifts its angle slightly.
    const double start = std::atan2(s.y - c.y, s.x - c.x);
    for (int32_t i = 0; i <= n; ++i) {
      const double radius = i == n ? r1 : r0 + (r1 - r0) * i / n;
      const double angle = i == n ? start + sweep : start + sweep * i / n;
      // Relative to the radius, plus 1e-5 for the far centre, where neighbouring doubles are
      // already about 2e-9 apart. A purely relative bound would fail the smallest arcs out there.
      const double tolerance = 1e-9 * (radius + far * 1e-3);
      EXPECT_NEAR(pts[i].x, c.x + radius * std::cos(angle), tolerance) << trial << " " << i;
      EXPECT_NEAR(pts[i].y, c.y + radius * std::sin(angle), tolerance) << trial << " " << i;
    }
  }
}

TEST(JunctionPolylineBuild, BulgeArcMidpointLiesOnTheCircleAndPrependNegates) {
  for (double far : {0.0, 1e7}) {
    const sPoint c{far, -far, 0}, s{far + 5, -far, 0}, e{far, -far + 5, 0};
    OwnedPLine p;
    sPoint mid{};
    ASSERT_EQ(AddBulgeArcToPolyline(&s, &e, &c, 5.0, &p.line, &mid, false), 1);
    EXPECT_NEAR(std::hypot(mid.x - c.x, mid.y - c.y), 5.0, 1e-8);
    const double b = p.line.GetFirstVertex()->Bulge;
    // A bulge is the tangent of a quarter of the arc's angle: a quarter circle gives tan(pi / 8),
    // about 0.414.
    EXPECT_NEAR(b, std::tan(kPi / 8), 1e-9);  // quarter circle anticlockwise
    OwnedPLine q;
    ASSERT_EQ(AddBulgeArcToPolyline(&s, &e, &c, 5.0, &q.line, nullptr, true), 1);
    EXPECT_EQ(q.line.GetFirstVertex()->Point.y, e.y);
    // The prepended arc is stored from e to s, so the same curve turns the other way and its bulge
    // changes sign. The bulge sits on the vertex that starts the segment, which leaves the last
    // one at 0.
    EXPECT_DOUBLE_EQ(q.line.GetFirstVertex()->Bulge, -b);
    EXPECT_EQ(q.line.GetLastVertex()->Bulge, 0.0);
  }
  OwnedPLine p;
  const sPoint c{0, 0, 0}, same{1, 0, 0};
  // Equal ends have no chord to bend, so the call is refused and must leave the line untouched.
  EXPECT_EQ(AddBulgeArcToPolyline(&same, &same, &c, 1.0, &p.line, nullptr, false), -1);
  EXPECT_EQ(p.line.Vertexes(), 0);
}

TEST(JunctionPolylineBuild, LineStepsAndDensifiedCopies) {
  {
    OwnedPLine p;
    const sPoint a{0, 0, 0}, b{10, 0, 0};
    // 10 / 3.0 is 3.33, cut to 3 equal pieces of 10/3, so pieces may come out longer than the step
    // asked for.
    EXPECT_EQ(AddLineVerticesToPolyline(&a, &b, 3.0, &p.line, false), 4);
    const auto pts = PolylinePoints(p.line);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_NEAR(pts[1].x, 10.0 / 3, 1e-12);
    EXPECT_NEAR(pts[2].x, 20.0 / 3, 1e-12);
    EXPECT_EQ(pts[3].x, 10.0);
    EXPECT_EQ(AddLineVerticesToPolyline(&a, &b, 0.0, &p.line, false), 0);
  }
  {
    OwnedPLine p;  // 1 m at 0.3: 1/3, 2/3, 1
    p.line.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
    p.line.Add(1.0, 0.0, 0.0, 0.0, 0, nullptr);
    DwgEntityPLine *record = DensifyPolylineToRecord(&p.line, 0.3, false);
    ASSERT_NE(record, nullptr);
    const auto pts = PolylinePoints(record->PLine);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_NEAR(pts[1].x, 1.0 / 3, 1e-12);
    EXPECT_NEAR(pts[2].x, 2.0 / 3, 1e-12);
    EXPECT_EQ(pts[3].x, 1.0);
    // The copy is a separate record that belongs to the caller, so each one made here has to be
    // dropped.
    DropDwgEntity(&record->Entity);
  }
  for (bool keep : {false, true}) {
    OwnedPLine p;  // a quarter arc of radius 10 (far east), a straight run, a short piece
    const double X = 1e7;
    p.line.Add(X + 10.0, 0.0, 0.0, std::tan(kPi / 8), 0, nullptr);
    p.line.Add(X, 10.0, 0.0, 0.0, 0, nullptr);
    p.line.Add(X - 5.0, 10.0, 0.0, 0.0, 0, nullptr);
    p.line.Add(X - 5.5, 10.0, 0.0, 0.0, 0, nullptr);
    DwgEntityPLine *record = DensifyPolylineToRecord(&p.line, 1.0, keep);
    ASSERT_NE(record, nullptr);
    const auto pts = PolylinePoints(record->PLine);
    // The arc is 15.7 long and becomes 15 pieces, the run of 5 becomes 5, and the last 0.5 is
    // shorter than the step and stays whole. That makes 22 vertices.
    ASSERT_EQ(pts.size(), size_t(1 + 14 + 1 + 4 + 1 + 1));  // 14 inner arc points, 4 on the run
    for (size_t i = 0; i <= 15; ++i) {
      EXPECT_NEAR(std::hypot(pts[i].x - X, pts[i].y), 10.0, 1e-8);
      EXPECT_NEAR(std::atan2(pts[i].y, pts[i].x - X), kPi / 2 * i / 15, 1e-9);
    }
    // The shortest true gap is the 0.5 piece, so a vertex repeated where two segments join would
    // fall below 0.4.
    for (size_t i = 1; i < pts.size(); ++i) EXPECT_GT(std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y), 0.4);
    const sPLineVertex *v = record->PLine.GetFirstVertex();
    for (int32_t i = 0; i < 15; ++i, v = v->Next) {
      if (!keep) { EXPECT_EQ(v->Bulge, 0.0); continue; }
      // Each piece turns by pi / 2 / 15, and its bulge is the tangent of a quarter of that.
      // Without the flag the pieces are straight chords with bulge 0.
      EXPECT_NEAR(v->Bulge, std::tan(kPi / 2 / 15 / 4), 1e-12);  // the sub-arc's own bulge
    }
    DropDwgEntity(&record->Entity);
  }
  {
    OwnedPLine p;  // closed square: the closing side densified once, the first vertex not repeated
    p.line.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
    p.line.Add(2.0, 0.0, 0.0, 0.0, 0, nullptr);
    p.line.Add(2.0, 2.0, 0.0, 0.0, 0, nullptr);
    p.line.Add(0.0, 2.0, 0.0, 0.0, 0, nullptr);
    p.line.Closed = 1;
    DwgEntityPLine *record = DensifyPolylineToRecord(&p.line, 1.0, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->PLine.Vertexes(), 8);
    EXPECT_EQ(record->PLine.Closed, 1);
    // The four sides of 2 give 8 vertices at step 1. The last is (0, 1), the middle of the closing
    // side, and the Closed flag supplies the way back to the start.
    EXPECT_EQ(record->PLine.GetLastVertex()->Point.y, 1.0);
    DropDwgEntity(&record->Entity);
    sPLine empty;
    EXPECT_EQ(DensifyPolylineToRecord(&empty, 1.0, false), nullptr);
  }
}

TEST(JunctionPolylineBuild, SinglePointsMarkersAndCopies) {
  OwnedPLine p;
  EXPECT_EQ(AddSquareMarker(&p.line, 0.5), 0);  // no last point
  AppendPointToPolylineXYZ(&p.line, 1.0, 2.0, 3.0);
  EXPECT_EQ(AddSquareMarker(&p.line, 0.0), 0);
  // A size this close to zero counts as zero, so no cluster of coinciding vertices is added.
  EXPECT_EQ(AddSquareMarker(&p.line, 1e-12), 0);
  // The marker is drawn around the last point: index 1 is that point plus 0.5 in x and y, index 3
  // is minus 0.5 in both, and index 6 is back on the point with its z, ready for the next append.
  EXPECT_EQ(AddSquareMarker(&p.line, 0.5), 6);
  auto pts = PolylinePoints(p.line);
  ASSERT_EQ(pts.size(), 7u);
  EXPECT_EQ(pts[1].x, 1.5);
  EXPECT_EQ(pts[1].y, 2.5);
  EXPECT_EQ(pts[3].x, 0.5);
  EXPECT_EQ(pts[3].y, 1.5);
  EXPECT_EQ(pts[6].x, 1.0);
  EXPECT_EQ(pts[6].z, 3.0);
  const sPoint q{7, 8, 9};
  AppendPointToPolyline(&p.line, &q, true);
  // The 7 vertices so far, the new point and, through the flag, 6 more for its marker.
  EXPECT_EQ(p.line.Vertexes(), 14);
  OwnedPLine r;
  PrependPointToPolyline(&r.line, &q);
  sPLineVertex source{};
  source.Point = sPoint{1, 1, 1};
  source.Bulge = 0.25;
  PrependPolylineVertexCopy(&r.line, &source);
  AppendPolylineVertexCopy(&r.line, &source);
  EXPECT_EQ(r.line.GetFirstVertex()->Bulge, 0.25);
  EXPECT_EQ(r.line.GetFirstVertex()->Next->Point.z, 9.0);
  EXPECT_EQ(r.line.Vertexes(), 3);
  OwnedPLine t;  // backward: the arc keeps its shape (the bulge moves and changes sign)
  OwnedPLine arc;
  arc.line.Add(0.0, 0.0, 0.0, 0.5, 0, nullptr);
  arc.line.Add(1.0, 0.0, 0.0, 0.0, 0, nullptr);
  EXPECT_EQ(AppendPolylineVertices(&t.line, &arc.line, false), 1);
  EXPECT_EQ(t.line.GetFirstVertex()->Point.x, 1.0);
  EXPECT_EQ(t.line.GetFirstVertex()->Bulge, -0.5);
}
