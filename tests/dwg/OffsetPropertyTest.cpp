// Properties of the offset on random smooth sources (straight pieces and arcs joined tangentially,
// every radius well above the distance): each offset vertex and sampled offset point lies |d| from the
// source on the side the sign says (RIGHT for positive), offsetting back by -d restores the source,
// and closed offsets enclose the area their geometry gives.
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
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

// Checks that the point lies |d| from the source, on the right for d > 0 and the left for d < 0. The
// side is judged at the nearest point, against the direction of travel there (PointSideOfsPLine judges
// at the first foot it meets, which next to a long arc need not be the nearest one).
void ExpectOnOffsetSide(sPLine *source, const sPoint &p, double d) {
  double distance = -1, direction = 0;
  sPoint nearest;
  ASSERT_EQ(MinDistanceTosPLine(source, &p, &nearest, &distance, nullptr, nullptr, &direction), 1);
  EXPECT_NEAR(distance, std::fabs(d), 1e-6 * std::fabs(d)) << "at (" << p.x << ", " << p.y << ")";
  const double cross = std::cos(direction) * (p.y - nearest.y) - std::sin(direction) * (p.x - nearest.x);
  EXPECT_STREQ(cross < 0 ? "right" : "left", d > 0 ? "right" : "left") << "at (" << p.x << ", " << p.y << ")";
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
      for (const sPLineVertex *v = out.GetFirstVertex(); v; v = v->Next) {
        EXPECT_EQ(v->Point.z, 0.0);
        ExpectOnOffsetSide(&source, v->Point, d);
        const double length = sPLineVertexLength(&out, v);
        for (double f : {0.25, 0.5, 0.75}) {
          if (!v->Next) break;
          sPoint p;
          ASSERT_EQ(GetPointOnsPLineVertex(&out, v, f * length, 0, &p, nullptr), 1);
          ExpectOnOffsetSide(&source, p, d);
        }
      }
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

}  // namespace
