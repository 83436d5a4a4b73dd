// Properties of the offset, judged by the exact geometry of tests/dwg/OffsetReference.h: on random
// smooth sources (straight pieces and arcs joined tangentially, every radius well above the distance)
// and on random sources with corners, open and closed, at every orientation and far from the origin,
// each offset vertex and sampled offset point lies |d| from the source (or from the carried-on offset
// of a segment at a corner) on the side the sign says (RIGHT for positive) and the offset does not
// cross itself; offsetting a smooth offset back by -d restores the source, and closed offsets enclose
// the area their geometry gives.
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "tests/dwg/OffsetReference.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A tangent-continuous source of `pieces` pieces starting at the origin heading +x. The heading stays
// within 60 degrees of +x, so no part of the source comes back near another.
void MakeSmoothSource(std::mt19937 &rng, int pieces, sPLine *out) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double x = 0, y = 0, heading = 0;
  const double limit = GEN_PI / 3;
  for (int i = 0; i < pieces; ++i) {
    if (unit(rng) < 0.4) {
      const double length = 2 + 6 * unit(rng);
      out->Add(x, y, 0, 0, 0, nullptr);
      x += length * std::cos(heading);
      y += length * std::sin(heading);
    } else {
      const double radius = 4 + 11 * unit(rng);
      double sweep = (GEN_PI / 12 + unit(rng) * GEN_PI / 4) * (unit(rng) < 0.5 ? 1 : -1);
      if (std::fabs(heading + sweep) > limit) sweep = -sweep;
      out->Add(x, y, 0, std::tan(sweep / 4), 0, nullptr);
      // The centre lies left of travel for a left turn (sweep > 0), right for a right turn.
      const double side = sweep > 0 ? 1 : -1;
      const double cx = x - side * radius * std::sin(heading), cy = y + side * radius * std::cos(heading);
      heading += sweep;
      x = cx + side * radius * std::sin(heading);
      y = cy - side * radius * std::cos(heading);
    }
  }
  out->Add(x, y, 0, 0, 0, nullptr);
}

TEST(OffsetPropertyTest, SmoothSourcesOffsetToTheSideTheSignSays) {
  std::mt19937 rng(20240515);
  for (int trial = 0; trial < 40; ++trial) {
    TestPLine source;
    MakeSmoothSource(rng, 4 + trial % 9, &source);
    for (double d : {1.0, -1.0, 2.5, -2.5}) {
      SCOPED_TRACE(::testing::Message() << "trial " << trial << ", distance " << d);
      TestPLine out;
      ASSERT_TRUE(CreateOffsetsPline(&out, &source, d, true, false, false));
      // Tangent joins need no arc join: one offset vertex per source vertex.
      ASSERT_EQ(out.Vertexes(), source.Vertexes());
      for (const sPLineVertex *v = out.GetFirstVertex(); v; v = v->Next) EXPECT_EQ(v->Point.z, 0.0);
      EXPECT_TRUE(offsetref::IsOffsetOf(source.Rows(), false, out.Rows(), false, d, 1e-6 * std::fabs(d)));
      // And back: the offset of the offset by -d is the source again.
      TestPLine back;
      ASSERT_TRUE(CreateOffsetsPline(&back, &out, -d, true, false, false));
      ASSERT_EQ(back.Vertexes(), source.Vertexes());
      for (int i = 0; i < source.Vertexes(); ++i) {
        EXPECT_TRUE(Near2D(back.At(i)->Point, source.At(i)->Point.x, source.At(i)->Point.y, 1e-7)) << "vertex " << i;
        EXPECT_NEAR(back.At(i)->Bulge, source.At(i)->Bulge, 1e-7) << "vertex " << i;
      }
    }
  }
}

// Closed outlines offset both ways, against the area of their geometry: for a convex outline with
// perimeter P, area A and straight corners turning by theta_i (mitred), the outward offset by d encloses
// A + P d + d^2 (pi for the arcs' part of the turning + sum of tan(theta_i / 2)).
TEST(OffsetPropertyTest, ClosedOffsetsEncloseTheAreaOfTheirGeometry) {
  struct Case {
    const char *name;
    std::initializer_list<Row> outline;  // anticlockwise, closed by its flag
    double area, perimeter, roundTurning, mitreSum;
  };
  const double q = std::tan(GEN_PI / 8);
  const Case cases[] = {
      {"rectangle", {{0, 0, 0, 0}, {20, 0, 0, 0}, {20, 8, 0, 0}, {0, 8, 0, 0}}, 160, 56, 0, 4},
      {"triangle",
       {{0, 0, 0, 0}, {12, 0, 0, 0}, {0, 9, 0, 0}},
       54,
       36,
       0,
       // the corners turn by pi - the inner angles: tan of half of each
       1 / std::tan(std::atan2(9.0, 12.0) / 2) + 1 / std::tan(std::atan2(12.0, 9.0) / 2) + 1},
      {"stadium", {{0, 0, 0, 0}, {20, 0, 0, 1}, {20, 10, 0, 0}, {0, 10, 0, 1}}, 200 + 25 * GEN_PI, 40 + 10 * GEN_PI,
       GEN_PI, 0},
      // Rounded rectangle 30 x 20 with corner radius 4, arcs anticlockwise quarter circles.
      {"rounded rectangle",
       {{4, 0, 0, 0}, {26, 0, 0, q}, {30, 4, 0, 0}, {30, 16, 0, q}, {26, 20, 0, 0}, {4, 20, 0, q}, {0, 16, 0, 0},
        {0, 4, 0, q}},
       600 - 4 * (16 - 4 * GEN_PI),
       100 - 32 + 8 * GEN_PI,
       GEN_PI,
       0},
  };
  for (const Case &c : cases) {
    TestPLine outline(c.outline, true);
    double area = 0;
    ASSERT_TRUE(PolylineArea(&outline, &area));
    ASSERT_NEAR(area, c.area, 1e-9) << c.name;
    for (double d : {1.5, -1.5, 0.5, -0.5}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", distance " << d << (d > 0 ? " (right, outward)" : " (left, inward)"));
      TestPLine out;
      ASSERT_TRUE(CreateOffsetsPline(&out, &outline, d, true, false, false));
      EXPECT_NE(out.Closed, 0);
      double got = 0;
      ASSERT_TRUE(PolylineArea(&out, &got));
      EXPECT_NEAR(got, c.area + c.perimeter * d + d * d * (c.roundTurning + c.mitreSum), 1e-8);
    }
  }
}

// A random source with corners: straight pieces (4 to 10 long) and arcs (radius 6 to 15, 25 to 50
// degrees), each piece after a corner turning 15 to 90 degrees or joining tangentially, heading within
// 60 degrees of +x so that no part comes back near another. Features are larger than distances up to
// 1.5: no corner trims a piece away.
std::vector<Row> RandomOpenSource(std::mt19937 &rng) {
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
      const double length = 4 + 6 * unit(rng);
      rows.push_back(Row{x, y, 0, 0});
      x += length * std::cos(heading);
      y += length * std::sin(heading);
    } else {
      const double radius = 6 + 9 * unit(rng);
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

// A random closed star: 5 to 8 points on radii 25 to 35 and 12 to 18, angles jittered, half the edges
// bulged in or out by 0.05 to 0.15; anticlockwise. Stars with a corner sharper than 40 degrees (arcs
// bulging in on both sides of a point can close it to a cusp) are drawn again.
std::vector<Row> RandomStar(std::mt19937 &rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (;;) {
    const int points = 5 + int(unit(rng) * 4);
    const double outer = 25 + 10 * unit(rng), inner = 12 + 6 * unit(rng);
    std::vector<Row> rows;
    for (int i = 0; i < 2 * points; ++i) {
      const double a = GEN_PI * (i + 0.4 * (unit(rng) - 0.5)) / points, r = i % 2 ? inner : outer;
      const double bulge = unit(rng) < 0.5 ? 0 : (0.05 + 0.1 * unit(rng)) * (unit(rng) < 0.5 ? 1 : -1);
      rows.push_back(Row{r * std::cos(a), r * std::sin(a), 0, bulge});
    }
    const std::vector<offsetref::Segment> segments = offsetref::SegmentsOf(rows, true);
    bool blunt = true;
    for (size_t i = 0; i < segments.size() && blunt; ++i) {
      double ax, ay, bx, by;
      offsetref::TangentAt(segments[i], 1, &ax, &ay);
      offsetref::TangentAt(segments[(i + 1) % segments.size()], 0, &bx, &by);
      blunt = ax * bx + ay * by > std::cos(GEN_PI - 40 * GEN_PI / 180);
    }
    if (blunt) return rows;
  }
}

// The rows turned about the origin, scaled and moved.
std::vector<Row> Placed(const std::vector<Row> &rows, double angle, double scale, double dx, double dy) {
  std::vector<Row> placed;
  for (const Row &r : rows)
    placed.push_back(Row{dx + scale * (r.x * std::cos(angle) - r.y * std::sin(angle)),
                         dy + scale * (r.x * std::sin(angle) + r.y * std::cos(angle)), 0, r.bulge});
  return placed;
}

// The same polyline travelled the other way: each segment's bulge, negated, moves to its other end.
std::vector<Row> Reversed(const std::vector<Row> &rows, bool closed) {
  const size_t n = rows.size();
  std::vector<Row> reversed;
  for (size_t i = n; i-- > 0;) {
    const size_t before = i > 0 ? i - 1 : n - 1;
    const double bulge = i > 0 || closed ? -rows[before].bulge : 0;
    reversed.push_back(Row{rows[i].x, rows[i].y, 0, bulge});
  }
  return reversed;
}

TEST(OffsetPropertyTest, SourcesWithCornersOffsetExactlyAtEveryPlacement) {
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 48; ++trial) {
    const bool closed = trial % 2 == 1;
    std::vector<Row> rows = closed ? RandomStar(rng) : RandomOpenSource(rng);
    if (trial % 4 == 3) rows = Reversed(rows, closed);  // clockwise stars: right of travel is inside
    // Every orientation; every third trial far from the origin (west of it), scaled by 10.
    const bool far = trial % 3 == 0;
    const double scale = far ? 10 : 1;
    rows = Placed(rows, unit(rng) * 2 * GEN_PI, scale, far ? -4e5 : 0, far ? 3e5 * (unit(rng) - 0.5) : 0);
    TestPLine source;
    for (const Row &r : rows) source.Add(r.x, r.y, 0, r.bulge, 0, nullptr);
    source.Closed = closed ? 1 : 0;
    for (double d : {1.0, -1.0, 1.5, -1.5}) {
      SCOPED_TRACE(::testing::Message() << "trial " << trial << (closed ? " (closed)" : " (open)") << ", distance "
                                        << d * scale);
      TestPLine out;
      ASSERT_TRUE(CreateOffsetsPline(&out, &source, d * scale, true, false, false));
      EXPECT_EQ(out.Closed != 0, closed);
      EXPECT_TRUE(offsetref::IsOffsetOf(rows, closed, out.Rows(), closed, d * scale, 1e-6));
    }
  }
}

}  // namespace
