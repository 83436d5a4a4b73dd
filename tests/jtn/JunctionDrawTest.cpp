// The junction drawing through a recording drawing context: the emitters (straight runs and true arcs,
// three-point arcs, boxes, dot rows, zebra stripes, triangle rows, the spiral-point marker) against
// geometry written out here at several orientations, scales and far from the origin; and DrawJunction
// with its painters on roundabouts whose lines the tests lay down (markers, circles, arms, crossings,
// stripes, fastest lines, yield teeth, chevrons, dimensions, the early returns and the stop flag).
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"
#include "tests/jtn/DrawRecorder.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_gengrip.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Grips.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The orientations, scales and places every geometric check is run at.
struct Frame {
  double turn, scale;
  sPoint origin;
  sPoint At(double x, double y) const {
    return sPoint{origin.x + scale * (x * std::cos(turn) - y * std::sin(turn)),
                  origin.y + scale * (x * std::sin(turn) + y * std::cos(turn)), 0.0};
  }
};
const Frame kFrames[] = {{0.0, 1.0, {0, 0, 0}}, {GEN_PI, 1.0, {-3e8, 4e8, 0}}, {2.2, 1e3, {5e9, -7e9, 0}},
                         {-GEN_HALF_PI, 0.5, {1e6, 1e6, 0}}};

double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

sPLine MakeLine(std::initializer_list<std::pair<sPoint, double>> vertices, bool closed = false) {
  sPLine line;
  for (const auto &[p, bulge] : vertices) line.Add(&p, bulge, 0, 0, nullptr);
  line.Closed = closed ? 1 : 0;
  return line;
}

}  // namespace

// ---- Emitters ----------------------------------------------------------------------------------------------

TEST(JunctionDrawPrimitives, StraightRunsGoOutAsPolylinesAndBulgesAsTrueArcs) {
  for (const Frame &f : kFrames) {
    SCOPED_TRACE(f.turn);
    // Three straight vertices, then an arc vertex whose arc ends at the last vertex.
    const sPoint a = f.At(0, 0), b = f.At(10, 0), c = f.At(20, 5), d = f.At(30, 5);
    const double bulge = 0.4;
    sPLine line = MakeLine({{a, 0.0}, {b, 0.0}, {c, bulge}, {d, 0.0}});
    DoFuncData *context = NewContext();
    EXPECT_EQ(DrawPolylineAsLinesAndArcs(context, nullptr, &line), 1);
    ASSERT_EQ(Recorder::Prims().size(), 2u);
    const Prim &run = Recorder::Prims()[0], &arc = Recorder::Prims()[1];
    ASSERT_EQ(run.kind, DOFUNC_Polyline);
    ASSERT_EQ(run.points.size(), 3u) << "the run takes the arc's start";
    EXPECT_FALSE(run.closed);
    EXPECT_NEAR(Dist(run.points[2], c), 0.0, 1e-6 * f.scale);
    ASSERT_EQ(arc.kind, DOFUNC_Arc);
    EXPECT_NEAR(Dist(arc.points[0], c), 0.0, 1e-6 * f.scale);
    EXPECT_NEAR(Dist(arc.points[2], d), 0.0, 1e-6 * f.scale);
    // The mid point: the sagitta bulge x half chord to the right of the chord for an anticlockwise arc.
    const double chord = Dist(c, d), sagitta = bulge * chord / 2.0, dir = std::atan2(d.y - c.y, d.x - c.x);
    const sPoint mid{(c.x + d.x) / 2.0 + sagitta * std::sin(dir), (c.y + d.y) / 2.0 - sagitta * std::cos(dir), 0.0};
    EXPECT_NEAR(Dist(arc.points[1], mid), 0.0, 1e-6 * f.scale);
    EXPECT_NEAR(Dist(arc.centre, c), arc.radius, 1e-6 * f.scale);
    line.Drop();

    // A closed polyline without arcs: one open polyline ending at its first point again.
    sPLine ring = MakeLine({{a, 0.0}, {b, 0.0}, {c, 0.0}}, true);
    context = NewContext();
    DrawPolylineAsLinesAndArcs(context, nullptr, &ring);
    ASSERT_EQ(Recorder::Prims().size(), 1u);
    ASSERT_EQ(Recorder::Prims()[0].points.size(), 4u);
    EXPECT_FALSE(Recorder::Prims()[0].closed);
    EXPECT_EQ(Recorder::Prims()[0].points[3].x, a.x);
    ring.Drop();
  }
  // A vertex after an arc with an elevation beyond 1e8 gets z 0 in the polyline itself.
  sPLine far = MakeLine({{{0, 0, 0}, 0.5}, {{10, 0, 3e8}, 0.0}});
  DrawPolylineAsLinesAndArcs(NewContext(), nullptr, &far);
  EXPECT_EQ(far.GetLastVertex()->Point.z, 0.0);
  far.Drop();
}

// A line as the calculation leaves it: a straight lead-in stepped every 0.3 m with a repeated vertex, an arc
// stepped into chords of about 0.3 m, and a straight lead-out, all of the frame. The drawing hands on the
// lead-in and lead-out as two-point polylines and the arc as one true arc of its own centre and radius.
TEST(JunctionDrawPrimitives, ChordsOfAnArcGoOutAsTheTrueArcAndStraightStepsAsOneStraight) {
  auto entity = std::make_unique<MelbrinCadEntity>();
  entity->HostData.DBUnitToDwgDistanceFactor = 1.0;  // 1 m = 1e6 units
  const double m = 1e6;
  struct Case {
    double radius, sweep;  // metres; radians, anticlockwise positive
  } cases[] = {{20.0, 1.0}, {30.0, -0.5}, {15.0, GEN_PI}, {40.0, -3.6}, {6.0, 0.8}};
  for (const Frame &f : kFrames) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << f.turn << " " << c.radius << " " << c.sweep);
      const double tol = 1e-6 * m * f.scale;
      // The arc starts at (0, 0) heading along +x of the frame, its centre to the left for an anticlockwise sweep.
      const double side = c.sweep > 0.0 ? 1.0 : -1.0, r = c.radius * m;
      const sPoint centre = f.At(0.0, side * r);
      sPLine line;
      for (int i = 0; i <= 40; ++i) {
        const sPoint p = f.At(-12.0 * m + 0.3 * m * i, 0.0);
        line.Add(&p, 0.0, 0, 0, nullptr);
        if (i == 7) line.Add(&p, 0.0, 0, 0, nullptr);
      }
      const int chords = std::max(4, int(std::fabs(c.sweep) * c.radius / 0.3));
      for (int i = 1; i <= chords; ++i) {
        const double a = -side * GEN_HALF_PI + c.sweep * i / chords;
        const sPoint p = f.At(r * std::cos(a), side * r + r * std::sin(a));
        line.Add(&p, 0.0, 0, 0, nullptr);
      }
      const double a1 = -side * GEN_HALF_PI + c.sweep;
      const sPoint end{line.GetLastVertex()->Point};
      // The lead-out: 5 m on along the arc's end direction, stepped every 0.5 m.
      const double heading = a1 + side * GEN_HALF_PI;
      for (int i = 1; i <= 10; ++i) {
        const sPoint p = f.At(r * std::cos(a1) + 0.5 * m * i * std::cos(heading),
                              side * r + r * std::sin(a1) + 0.5 * m * i * std::sin(heading));
        line.Add(&p, 0.0, 0, 0, nullptr);
      }
      DoFuncData *context = NewContext();
      ASSERT_EQ(DrawJunctionTrueCurve(context, entity.get(), nullptr, 0, &line), 1);
      const std::vector<Prim> &prims = Recorder::Prims();
      ASSERT_EQ(prims.size(), 3u);
      ASSERT_EQ(prims[0].kind, DOFUNC_Polyline);
      ASSERT_EQ(prims[1].kind, DOFUNC_Arc);
      ASSERT_EQ(prims[2].kind, DOFUNC_Polyline);
      EXPECT_EQ(prims[0].points.size(), 2u);
      EXPECT_EQ(prims[2].points.size(), 2u);
      EXPECT_NEAR(Dist(prims[0].points[0], f.At(-12.0 * m, 0.0)), 0.0, tol);
      EXPECT_NEAR(Dist(prims[0].points[1], f.At(0.0, 0.0)), 0.0, tol);
      const Prim &arc = prims[1];
      EXPECT_NEAR(arc.radius, r * f.scale, 1e-9 * r * f.scale);
      EXPECT_NEAR(Dist(arc.centre, centre), 0.0, tol);
      EXPECT_NEAR(Dist(arc.points[0], f.At(0.0, 0.0)), 0.0, tol);
      EXPECT_NEAR(Dist(arc.points[2], end), 0.0, tol);
      // The mid point lies on the arc half way round it, not across the chord.
      const double am = -side * GEN_HALF_PI + c.sweep / 2.0;
      EXPECT_NEAR(Dist(arc.points[1], f.At(r * std::cos(am), side * r + r * std::sin(am))), 0.0, tol);
      EXPECT_NEAR(Dist(prims[2].points[1], line.GetLastVertex()->Point), 0.0, tol);
      line.Drop();
    }
  }
}

// What must stay as it is drawn: the corners of a rectangle lie on one circle but are no arc; a line whose
// level changes keeps every vertex; a closed outline that ends on its first vertex draws no closing piece of
// no length; and no polyline goes out with a vertex repeated.
TEST(JunctionDrawPrimitives, CornersLevelsAndRepeatsAreNoArcs) {
  auto entity = std::make_unique<MelbrinCadEntity>();
  entity->HostData.DBUnitToDwgDistanceFactor = 1.0;
  const double m = 1e6;
  for (const Frame &f : kFrames) {
    SCOPED_TRACE(f.turn);
    const sPoint a = f.At(0, 0), b = f.At(8 * m, 0), c = f.At(8 * m, 3 * m), d = f.At(0, 3 * m);
    sPLine box = MakeLine({{a, 0.0}, {b, 0.0}, {b, 0.0}, {c, 0.0}, {d, 0.0}, {a, 0.0}}, true);
    DrawJunctionTrueCurve(NewContext(), entity.get(), nullptr, 0, &box);
    ASSERT_EQ(Recorder::Prims().size(), 1u);
    const Prim &outline = Recorder::Prims()[0];
    ASSERT_EQ(outline.kind, DOFUNC_Polyline);
    ASSERT_EQ(outline.points.size(), 5u) << "four corners and the first again, each once";
    EXPECT_NEAR(Dist(outline.points[4], a), 0.0, 1e-6 * m);
    box.Drop();

    sPLine climb;
    for (int i = 0; i <= 8; ++i) {
      sPoint p = f.At(i * m, 0);
      p.z = 0.05 * m * i * i;
      climb.Add(&p, 0.0, 0, 0, nullptr);
    }
    DrawJunctionTrueCurve(NewContext(), entity.get(), nullptr, 0, &climb);
    ASSERT_EQ(Recorder::Prims().size(), 1u);
    EXPECT_EQ(Recorder::Prims()[0].points.size(), 9u);
    climb.Drop();

    // A closed island outline whose last arc ends on its first vertex, which the outline repeats.
    sPLine island = MakeLine({{a, 0.0}, {b, 0.0}, {c, 0.0}, {d, 0.5}, {a, 0.0}}, true);
    DrawJunctionCurveHatched(NewContext(), entity.get(), nullptr, 0, 0, &island, nullptr);
    ASSERT_EQ(OfKind(DOFUNC_Arc).size(), 1u) << "the last arc back to the first vertex";
    for (const Prim &p : Recorder::Prims()) {
      if (p.kind != DOFUNC_Polyline) continue;
      ASSERT_GE(p.points.size(), 2u);
      for (size_t i = 1; i < p.points.size(); ++i) EXPECT_GT(Dist(p.points[i - 1], p.points[i]), 1e-6 * m) << i;
    }
    island.Drop();
  }
}

// Random lines of straights and arcs as the calculation steps them (arcs of 1 to 80 m turning up to 300 degrees
// either way, chords of 0.1 to 1 m, straights stepped or not), at every frame: whatever the drawing makes of
// them, every vertex the calculation made lies on what is drawn, within a micrometre.
TEST(JunctionDrawPrimitives, WhatIsDrawnPassesThroughEveryVertexOfTheLine) {
  auto entity = std::make_unique<MelbrinCadEntity>();
  entity->HostData.DBUnitToDwgDistanceFactor = 1.0;
  const double m = 1e6;
  std::mt19937 rng(162);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // The plan distance from p to the primitive: a polyline's segments, or the arc from its start through its
  // middle to its end.
  auto distanceTo = [](const Prim &prim, const sPoint &p) {
    double best = 1e300;
    if (prim.kind == DOFUNC_Polyline) {
      for (size_t i = 0; i + 1 < prim.points.size(); ++i) {
        const sPoint &a = prim.points[i], &b = prim.points[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
      }
    } else if (prim.kind == DOFUNC_Arc) {
      const sPoint &c = prim.centre;
      auto angle = [&](const sPoint &q) { return std::atan2(q.y - c.y, q.x - c.x); };
      auto ccw = [](double from, double to) { return std::fmod(to - from + 4.0 * GEN_PI, GEN_TWO_PI); };
      const double a0 = angle(prim.points[0]), am = angle(prim.points[1]), a1 = angle(prim.points[2]);
      // Anticlockwise from a0 to a1 when the middle lies on that way round, else clockwise.
      const bool anticlockwise = ccw(a0, am) <= ccw(a0, a1);
      const double sweep = anticlockwise ? ccw(a0, a1) : ccw(a1, a0), at = anticlockwise ? ccw(a0, angle(p)) : ccw(angle(p), a0);
      best = at <= sweep ? std::fabs(Dist(p, c) - prim.radius)
                         : std::min(Dist(p, prim.points[0]), Dist(p, prim.points[2]));
    }
    return best;
  };
  for (const Frame &f : kFrames) {
    for (int trial = 0; trial < 12; ++trial) {
      SCOPED_TRACE(testing::Message() << f.turn << " trial " << trial);
      // Built in the frame's own coordinates (metres x m), heading along +x from the origin.
      std::vector<sPoint> local{{0.0, 0.0, 0.0}};
      double x = 0.0, y = 0.0, heading = 0.0;
      bool arcs = false;
      for (int piece = 0; piece < 6; ++piece) {
        const double step = (0.1 + 0.9 * u(rng)) * m;
        if (u(rng) < 0.4) {
          const double length = (2.0 + 30.0 * u(rng)) * m;
          const int steps = u(rng) < 0.5 ? 1 : std::max(1, int(length / step));
          for (int i = 1; i <= steps; ++i)
            local.push_back({x + length * i / steps * std::cos(heading), y + length * i / steps * std::sin(heading), 0.0});
          x += length * std::cos(heading), y += length * std::sin(heading);
        } else {
          const double r = (1.0 + 79.0 * u(rng)) * m, turn = (u(rng) < 0.5 ? -1.0 : 1.0) * (0.1 + 5.1 * u(rng));
          const double side = turn > 0.0 ? 1.0 : -1.0;
          arcs = true;
          const double cx = x - side * r * std::sin(heading), cy = y + side * r * std::cos(heading);
          const double a0 = std::atan2(y - cy, x - cx);
          const int steps = std::max(2, int(std::fabs(turn) * r / step));
          for (int i = 1; i <= steps; ++i) {
            const double a = a0 + turn * i / steps;
            local.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0.0});
          }
          x = local.back().x, y = local.back().y, heading += turn;
        }
      }
      sPLine line;
      std::vector<sPoint> vertices;
      for (const sPoint &q : local) {
        vertices.push_back(f.At(q.x, q.y));
        line.Add(&vertices.back(), 0.0, 0, 0, nullptr);
      }
      ASSERT_EQ(DrawJunctionTrueCurve(NewContext(), entity.get(), nullptr, 0, &line), 1);
      // The drawing's micrometre, and the rounding of coordinates up to 1e11 from the origin.
      const double tol = 1e-6 * m + 1e-9 * m * f.scale;
      for (size_t k = 0; k < vertices.size(); ++k) {
        double nearest = 1e300;
        for (const Prim &prim : Recorder::Prims()) nearest = std::min(nearest, distanceTo(prim, vertices[k]));
        ASSERT_LE(nearest, tol) << "vertex " << k << " of " << vertices.size();
      }
      EXPECT_EQ(OfKind(DOFUNC_Arc).empty(), !arcs) << "the arcs go out as arcs";
      line.Drop();
    }
  }
}

TEST(JunctionDrawPrimitives, ThreePointArcsTurnForLeftHandTrafficAndShortOnesAreLines) {
  auto entity = std::make_unique<MelbrinCadEntity>();
  entity->HostData.DBUnitToDwgDistanceFactor = 1.0;  // 1 mm = 1000 units
  for (const Frame &f : kFrames) {
    const sPoint s = f.At(0, 0), m = f.At(5000, 5000), e = f.At(10000, 0);
    for (uint16_t side : {kDriveRightHand, kDriveLeftHand}) {
      entity->HostData.DrivingConvention = side;
      DoFuncData *context = NewContext();
      DrawJunctionArc3P(context, entity.get(), nullptr, 0, 0, &s, &m, &e);
      ASSERT_EQ(Recorder::Prims().size(), 1u);
      const Prim &arc = Recorder::Prims()[0];
      ASSERT_EQ(arc.kind, DOFUNC_Arc);
      const sPoint &first = side == kDriveLeftHand ? e : s;
      EXPECT_NEAR(Dist(arc.points[0], first), 0.0, 1e-6 * f.scale) << "left-hand traffic runs end to start";
      EXPECT_NEAR(arc.radius, Dist(arc.centre, m), 1e-6 * f.scale);
    }
  }
  // Ends 4 mm apart: a straight line.
  entity->HostData.DrivingConvention = kDriveRightHand;
  const sPoint s{1e9, 1e9, 0}, m{1e9 + 2000, 1e9 + 500, 0}, e{1e9 + 4000, 1e9, 0};
  DoFuncData *context = NewContext();
  DrawJunctionArc3P(context, entity.get(), nullptr, 0, 0, &s, &m, &e);
  ASSERT_EQ(Recorder::Prims().size(), 1u);
  EXPECT_EQ(Recorder::Prims()[0].kind, DOFUNC_Polyline);
  EXPECT_EQ(Recorder::Prims()[0].points.size(), 2u);
}

TEST(JunctionDrawPrimitives, BoxesGoOutFilledThenOutlinedInTheirCornerOrder) {
  for (const Frame &f : kFrames) {
    for (bool fill : {true, false}) {
      DoFuncData *context = NewContext();
      const sPoint centre = f.At(0, 0);
      ASSERT_EQ(DrawJunctionBox(context, nullptr, &centre, 20025, 4.0 * f.scale, 1.0 * f.scale, f.turn, fill), 1);
      ASSERT_EQ(Recorder::Prims().size(), fill ? 2u : 1u);
      for (size_t i = 0; i < Recorder::Prims().size(); ++i) {
        const Prim &p = Recorder::Prims()[i];
        EXPECT_TRUE(p.closed);
        EXPECT_EQ(p.filled, fill && i == 0) << "the second is the outline";
        EXPECT_EQ(p.colour, 0xFF0000) << "blue without an attribute";
        // Front-left, front-right, back-right, back-left.
        const sPoint expected[4] = {f.At(2, 0.5), f.At(2, -0.5), f.At(-2, -0.5), f.At(-2, 0.5)};
        ASSERT_EQ(p.points.size(), 4u);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(Dist(p.points[k], expected[k]), 0.0, 1e-6 * f.scale) << k;
      }
    }
  }
  sPoint p{};
  EXPECT_EQ(DrawJunctionQuad(NewContext(), &p, &p, &p, nullptr, nullptr, 0, true), -1);
}

TEST(JunctionDrawPrimitives, DotRowsSpreadTheirDotsEvenlyFromTheFirstOffset) {
  for (const Frame &f : kFrames) {
    const sPoint start = f.At(0, 0), end = f.At(1.7, 0);
    DoFuncData *context = NewContext();
    DrawDotRow(context, &start, &end, 0.5 * f.scale, 0.1 * f.scale, 0.6 * f.scale);
    ASSERT_EQ(Recorder::Prims().size(), 3u);
    const double at[3] = {0.5, 0.9, 1.3};
    for (int i = 0; i < 3; ++i) {
      const Prim &dot = Recorder::Prims()[i];
      EXPECT_TRUE(dot.closed && dot.filled);
      ASSERT_EQ(dot.points.size(), 16u);
      sPoint centre{};
      for (const sPoint &q : dot.points) centre.x += q.x / 16.0, centre.y += q.y / 16.0;
      EXPECT_NEAR(Dist(centre, f.At(at[i], 0)), 0.0, 1e-6 * f.scale) << i;
      for (const sPoint &q : dot.points) EXPECT_NEAR(Dist(q, centre), 0.05 * f.scale, 1e-6 * f.scale);
    }
    EXPECT_EQ(context->Filled, 0);
    EXPECT_EQ(context->Closed, 0);
    EXPECT_EQ(context->OutlineCache[0].GetFirstVertex(), nullptr);
  }
  // Nothing for a row shorter than its first offset or without spacing.
  const sPoint a{0, 0, 0}, b{0.4, 0, 0};
  DrawDotRow(NewContext(), &a, &b, 0.5, 0.1, 0.6);
  DrawDotRow(NewContext(), &a, &b, 0.0, 0.1, 0.0);
  EXPECT_TRUE(Recorder::Prims().empty());
}

TEST(JunctionDrawPrimitives, TriangleRowsFitWholeTeethWithGapsOfAtLeastTheGap) {
  const double b = 0.5, h = -0.75, g = 0.1;
  for (const Frame &f : kFrames) {
    for (double d : {2 * (b + g) + 2 * g - 0.01, 5.0, 7.3}) {
      SCOPED_TRACE(d);
      const sPoint start = f.At(0, 0), end = f.At(d, 0);
      DoFuncData *context = NewContext();
      EntityAttribDetails record{};
      context->Attributes = &record;
      EXPECT_TRUE(DrawTriangleRow(context, &start, &end, b * f.scale, h * f.scale, g * f.scale, 0.0));
      const int expected = int(std::trunc((d - 2 * g) / (b + g))) - 1;
      ASSERT_EQ(int(Recorder::Prims().size()), std::max(expected, 0));
      double lastEnd = -1.0;
      for (const Prim &t : Recorder::Prims()) {
        ASSERT_EQ(t.points.size(), 3u);
        EXPECT_TRUE(t.closed && t.filled);
        // Back into the frame: x along the row, y to its left.
        auto local = [&](const sPoint &q) {
          const double dx = (q.x - f.origin.x) / f.scale, dy = (q.y - f.origin.y) / f.scale;
          return std::pair{dx * std::cos(f.turn) + dy * std::sin(f.turn), -dx * std::sin(f.turn) + dy * std::cos(f.turn)};
        };
        const auto [x0, y0] = local(t.points[0]);
        const auto [xa, ya] = local(t.points[1]);
        const auto [x1, y1] = local(t.points[2]);
        EXPECT_NEAR(x1 - x0, b, 1e-7);
        EXPECT_NEAR(ya, h, 1e-7) << "the apex lies h to the left (negative: right)";
        EXPECT_NEAR(xa, (x0 + x1) / 2.0, 1e-7);
        EXPECT_NEAR(y0, 0.0, 1e-7);
        if (lastEnd >= 0.0) {
          EXPECT_GE(x0 - lastEnd, g - 1e-7);
        }
        EXPECT_GE(x0, -1e-7);
        EXPECT_LE(x1, d + 1e-7);
        lastEnd = x1;
      }
      EXPECT_EQ(context->Filled, 0) << "the fill flag comes back";
    }
  }
}

TEST(JunctionDrawPrimitives, ZebraStripesTakeEverySecondStripeInsideTheCrossing) {
  // The crossing between A (0,0)-(1.92,0) and B (0,1.44)-(1.92,1.44): its diagonal is 2.4 m, so with
  // 0.5 m spacing n = 4; stripe 1 lies inside, stripe 3 straddles the P-Q edge and is left out.
  for (const Frame &f : kFrames) {
    sPLine a = MakeLine({{f.At(0, 0), 0.0}, {f.At(1.92, 0), 0.0}});
    sPLine b = MakeLine({{f.At(0, 1.44), 0.0}, {f.At(1.92, 1.44), 0.0}});
    DoFuncData *context = NewContext();
    EntityAttribDetails record{};
    context->Attributes = &record;
    DrawCrossingPattern(context, nullptr, 1, &a, &b, 0.0, 1.44 * f.scale, 0.5 * f.scale, 1.0, 0);
    ASSERT_EQ(Recorder::Prims().size(), 1u);
    const Prim &stripe = Recorder::Prims()[0];
    EXPECT_TRUE(stripe.closed && stripe.filled);
    EXPECT_EQ(stripe.colour, 0xFFFFFF) << "always white";
    const sPoint expected[4] = {f.At(1.42, 1.44), f.At(0.92, 1.44), f.At(0.92, 0), f.At(1.42, 0)};
    ASSERT_EQ(stripe.points.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(Dist(stripe.points[k], expected[k]), 0.0, 1e-6 * f.scale) << k;
    EXPECT_EQ(context->Filled, 0);
    // Types 2 to 5 are studs: 16-point dots.
    context = NewContext();
    auto entity = std::make_unique<MelbrinCadEntity>();
    entity->HostData.DBUnitToDwgDistanceFactor = f.scale * 1e-6;  // 1 m = scale
    DrawCrossingPattern(context, entity.get(), 3, &a, &b, 0.0, 1.44 * f.scale, 0.5 * f.scale, 1.0, 0);
    ASSERT_FALSE(Recorder::Prims().empty());
    for (const Prim &p : Recorder::Prims()) EXPECT_EQ(p.points.size(), 16u);
    a.Drop();
    b.Drop();
  }
}

TEST(JunctionDrawPrimitives, SpiralPointMarkerIsOneOpenPolylineOfSeventeenVertices) {
  for (const Frame &f : kFrames) {
    const double L = 2.0, W = 0.8, h = L / 2, q = W / 8;
    const sPoint p = f.At(0, 0);
    DoFuncData *context = NewContext();
    DrawSpiralPointMarker(context, &p, f.turn, L * f.scale, W * f.scale);
    ASSERT_EQ(Recorder::Prims().size(), 1u);
    const Prim &m = Recorder::Prims()[0];
    EXPECT_FALSE(m.closed || m.filled);
    // In the marker's own frame: x along its angle, y to the left.
    const std::pair<double, double> expected[17] = {
        {h, -q}, {h, q}, {h, 0}, {0, 0}, {0, W / 2}, {-q, W / 2}, {q, W / 2}, {0, W / 2}, {0, 0},
        {0, -W / 2}, {-q, -W / 2}, {q, -W / 2}, {0, -W / 2}, {0, 0}, {-h, 0}, {-h, q}, {-h, -q}};
    ASSERT_EQ(m.points.size(), 17u);
    for (int k = 0; k < 17; ++k)
      EXPECT_NEAR(Dist(m.points[k], f.At(expected[k].first, expected[k].second)), 0.0, 1e-6 * f.scale) << k;
  }
}

TEST(JunctionDrawPrimitives, EveryEmitterReturnsAtOnceWhenStopped) {
  DoFuncData context{};
  context.Callback = &Recorder::Callback;
  context.Aborted = 1;
  Recorder::Prims().clear();
  sPLine line = MakeLine({{{0, 0, 0}, 0.0}, {{10, 0, 0}, 0.0}});
  const sPoint a{0, 0, 0}, b{10, 0, 0}, c{5, 5, 0};
  EXPECT_EQ(DrawPolylineAsLinesAndArcs(&context, nullptr, &line), 0);
  EXPECT_EQ(DrawJunctionCurve(&context, nullptr, nullptr, 0, &line), 0);
  EXPECT_EQ(DrawJunctionCurveHatched(&context, nullptr, nullptr, 0, 0, &line, nullptr), 0);
  EXPECT_EQ(DrawJunctionPolylineIfValid(&context, nullptr, nullptr, 0, &line), 0);
  EXPECT_EQ(DrawJunctionOffsetPolyline(&context, nullptr, nullptr, 0, &line, 1.0), 0);
  EXPECT_EQ(DrawJunctionCircle(&context, nullptr, nullptr, 0, 0, &a, 1.0), 0);
  EXPECT_EQ(DrawJunctionQuad(&context, &a, &b, &c, &a, nullptr, 0, true), 0);
  EXPECT_EQ(DrawJunctionBox(&context, nullptr, &a, 0, 1.0, 1.0, 0.0, true), 0);
  DrawJunctionArc3P(&context, nullptr, nullptr, 0, 0, &a, &c, &b);
  DrawDotRow(&context, &a, &b, 0.0, 0.1, 0.6);
  DrawCrossingPattern(&context, nullptr, 1, &line, &line, 0.0, 1.0, 0.5, 1.0, 0);
  DrawTriangleRow(&context, &a, &b, 0.5, 0.5, 0.1, 0.0);
  DrawSpiralPointMarker(&context, &a, 0.0, 1.0, 1.0);
  EXPECT_EQ(DrawJunctionMarkers(&context, nullptr), 0);
  EXPECT_TRUE(Recorder::Prims().empty());
  line.Drop();
}

// ---- DrawJunction ------------------------------------------------------------------------------------------

class JunctionDrawTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    AddMissingDefaultReportStyles(drawing_);
    GVSlot(gGlobals, SLOT_SetDimension) = reinterpret_cast<void *>(&_impSetDimension);
    GVSlot(gGlobals, SLOT_ClearDimension) = reinterpret_cast<void *>(&_impClearDimension);
    GVSlot(gGlobals, SLOT_SetDimensionArray) = reinterpret_cast<void *>(&_impSetDimensionArray);
    GVSlot(gGlobals, SLOT_ClearDimensionArray) = reinterpret_cast<void *>(&_impClearDimensionArray);
    GVSlot(gGlobals, SLOT_DrawDimensionArray) = reinterpret_cast<void *>(&_impDrawDimensionArray);
    GVSlot(gGlobals, SLOT_DrawDimension) = reinterpret_cast<void *>(&_impDrawDimension);
  }

  // A roundabout of the plan (metres) in drawing 1, every attribute of the default style switched to
  // flags (1: drawn normally).
  JunctionRoundabout *Build(RoundaboutPlan plan, uint16_t flags = 1) {
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan);
    EXPECT_NE(j, nullptr);
    for (int32_t id : kAttributes)
      if (StyleAttrib *a = GetReportStyleAttrib(nullptr, j, id)) a->Flags = flags;
    return static_cast<JunctionRoundabout *>(j);
  }
  static void Show(Junction *j, int32_t id, uint16_t flags) {
    StyleAttrib *a = GetReportStyleAttrib(nullptr, j, id);
    ASSERT_NE(a, nullptr) << id;
    a->Flags = flags;
  }
  static double M(const Junction *j) { return MelbrinCadEntity::_1m(j); }
  static JunctionArm *Arm(Junction *j, int n = 0) {
    auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
    while (arm && n--) arm = NextRecord(arm);
    return arm;
  }
  static std::vector<Prim> Styled(int32_t id) {
    std::vector<Prim> out;
    for (const Prim &p : Recorder::Prims())
      if (p.style == id) out.push_back(p);
    return out;
  }
  static std::vector<double> CircleRadii() {
    std::vector<double> r;
    for (const Prim &p : OfKind(DOFUNC_Circle)) r.push_back(p.radius);
    return r;
  }
  // A straight line of two points.
  static void Put(sPLine *line, const sPoint &a, const sPoint &b) {
    DropsPLineVertexList(line);
    line->Add(&a, 0.0, 0, 0, nullptr);
    line->Add(&b, 0.0, 0, 0, nullptr);
  }
  // The points of a and b close to each other, plan, within tolerance.
  static bool Same(const std::vector<sPoint> &a, const sPLine &b, double tolerance) {
    std::vector<sPoint> pb;
    for (const sPLineVertex *v = b.GetFirstVertex(); v; v = v->Next) pb.push_back(v->Point);
    if (a.size() != pb.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (Dist(a[i], pb[i]) > tolerance) return false;
    return true;
  }
  static int CountDrawn(const sPLine &line, int32_t style = -1) {
    int n = 0;
    for (const Prim &p : Recorder::Prims())
      if (p.kind == DOFUNC_Polyline && (style < 0 || p.style == style) && Same(p.points, line, 1e-6)) ++n;
    return n;
  }

  static constexpr int32_t kAttributes[] = {9001,  9002,  9005,  20001, 20002, 20003, 20005, 20006, 20007, 20008,
                                            20009, 20010, 20011, 20012, 20013, 20014, 20015, 20016, 20017, 20019,
                                            20020, 20021, 20022, 20023, 20024, 20025, 20028, 20029, 20031, 20032,
                                            20033, 20042, 20043};
};

TEST_F(JunctionDrawTest, MarkersOfKindsOneToThreeStandInsteadOfTheJunction) {
  RoundaboutPlan plan;
  plan.centre = {3e9, -2e9, 0};
  JunctionRoundabout *r = Build(plan, 0);
  const double m = M(r);
  struct Case {
    int32_t kind;
    size_t prims;
    int32_t style;
  } cases[] = {{MARKER_Add, 4, 20025}, {MARKER_Remove, 4, 20016}, {MARKER_Blocking, 3, 20016}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    r->Markers[0] = JunctionMarker{r->Location, c.kind};
    DoFuncData *context = NewContext();
    EXPECT_EQ(DrawJunction(context, r), -1);
    ASSERT_EQ(Recorder::Prims().size(), c.prims) << "the symbol only: no body";
    for (const Prim &p : Recorder::Prims()) EXPECT_EQ(p.style, c.style);
    const std::vector<Prim> boxes = OfKind(DOFUNC_Polyline);
    if (c.kind == MARKER_Add) {
      // A 0.5 x 4 m and a 4 x 0.5 m box, each filled, then outlined.
      EXPECT_TRUE(boxes[0].filled && !boxes[1].filled && boxes[2].filled && !boxes[3].filled);
      EXPECT_NEAR(Dist(boxes[0].points[0], r->Location), std::hypot(0.25, 2.0) * m, 1e-6 * m);
      EXPECT_NEAR(std::fabs(boxes[0].points[0].y - r->Location.y), 2.0 * m, 1e-6 * m) << "the upright bar";
      EXPECT_NEAR(std::fabs(boxes[2].points[0].x - r->Location.x), 2.0 * m, 1e-6 * m) << "the level bar";
    } else if (c.kind == MARKER_Remove) {
      // Bars at pi/4 and 3 pi/4: their front corners lie along those diagonals.
      for (int i : {0, 2}) {
        const sPoint &fl = boxes[i].points[0], &fr = boxes[i].points[1];
        const double along = std::atan2((fl.y + fr.y) / 2 - r->Location.y, (fl.x + fr.x) / 2 - r->Location.x);
        EXPECT_NEAR(along, i == 0 ? GEN_PI / 4 : 3 * GEN_PI / 4, 1e-9);
      }
    } else {
      ASSERT_EQ(OfKind(DOFUNC_Circle).size(), 1u);
      EXPECT_NEAR(OfKind(DOFUNC_Circle)[0].radius, 1.5 * m, 1e-9 * m);
    }
  }
  // Kind 4 draws nothing and the body is drawn.
  r->Markers[0].Kind = 4;
  DoFuncData *context = NewContext();
  EXPECT_EQ(DrawJunction(context, r), 1);
  EXPECT_GE(OfKind(DOFUNC_Circle).size(), 2u);
  for (const Prim &p : Recorder::Prims()) EXPECT_NE(p.style, 20025);
}

TEST_F(JunctionDrawTest, ARoundaboutWithoutArmsShowsItsCirclesWhateverTheirAttributes) {
  RoundaboutPlan plan;
  plan.laneWidths = {4.0, 4.5, 5.0};
  JunctionRoundabout *r = Build(plan, 0);
  const double m = M(r);
  Show(r, 20024, 1);
  DoFuncData *context = NewContext();
  EXPECT_EQ(DrawJunction(context, r), 1);
  const double inscribed = (10.0 + 2.0 + 0.5 + 13.5) * m;
  std::vector<double> radii = CircleRadii();
  ASSERT_EQ(radii.size(), 4u) << "inscribed, kerb and two separators";
  EXPECT_NEAR(radii[0], inscribed, 1e-6 * m);
  EXPECT_NEAR(radii[1], inscribed + 0.5 * m, 1e-6 * m);
  EXPECT_NEAR(radii[2], (12.5 + 4.0) * m, 1e-6 * m);
  EXPECT_NEAR(radii[3], (12.5 + 8.5) * m, 1e-6 * m);
  // One lane: no separator.
  r->CirculatoryLanes = 1;
  context = NewContext();
  DrawJunction(context, r);
  EXPECT_EQ(CircleRadii().size(), 2u);
  // A count below 1 becomes 1.
  r->CirculatoryLanes = 0;
  DrawJunction(NewContext(), r);
  EXPECT_EQ(r->CirculatoryLanes, 1);
}

TEST_F(JunctionDrawTest, JunctionsBeingCreatedBusyOrGripDraggedDrawNothingOfTheirBody) {
  JunctionRoundabout *r = Build(RoundaboutPlan{});
  r->HostData.Creating = 1;
  EXPECT_EQ(DrawJunction(NewContext(), r), -1);
  EXPECT_TRUE(Recorder::Prims().empty());
  r->HostData.Creating = 0;
  r->Flags |= 1;
  EXPECT_EQ(DrawJunction(NewContext(), r), -1);
  EXPECT_TRUE(Recorder::Prims().empty());
  r->Flags &= ~1u;
  r->HostData.GripEditing = 1;
  r->HostData.Preview = 1;
  EXPECT_EQ(DrawJunction(NewContext(), r), -1);
  EXPECT_TRUE(OfKind(DOFUNC_Circle).empty()) << "grips only";
  r->HostData.GripEditing = r->HostData.Preview = 0;
  EXPECT_EQ(DrawJunction(nullptr, r), -1);
  EXPECT_EQ(DrawJunction(NewContext(), nullptr), -1);
  // A stopped context: the body answers 0.
  DoFuncData *context = NewContext();
  context->Aborted = 1;
  EXPECT_EQ(DrawJunction(context, r), 0);
  EXPECT_TRUE(Recorder::Prims().empty());
}

TEST_F(JunctionDrawTest, AnIntersectionShowsOnlyMarkersAndDimensionsAndShownOnceDimensionsGo) {
  Junction *j = nullptr;
  ASSERT_EQ(CreateJunction(0, Key(1), &j, JUNCTION_Intersection, nullptr), 1);
  StyleAttrib *dimensions = GetReportStyleAttrib(nullptr, j, 20017);
  if (dimensions) dimensions->Flags = 1;
  const sPoint a{0, 0, 0}, b{5e6, 0, 0};
  ASSERT_EQ(SetJunctionDimension(j, 1, &a, &b, 5e6, u"%.1f", 0x400), 1);
  ASSERT_EQ(SetJunctionDimension(j, 1, &a, &b, 5e6, u"%.1f", 0), 1);
  EXPECT_EQ(DrawJunction(NewContext(), j), -1);
  if (dimensions) {
    EXPECT_FALSE(Recorder::Prims().empty()) << "the two dimensions";
  }
  EXPECT_TRUE(OfKind(DOFUNC_Circle).empty());
  EXPECT_EQ(j->Dimensions[0].Type, DIMENSION_Free) << "shown once";
  EXPECT_EQ(j->Dimensions[1].Type, DIMENSION_Linear);
  // Switched off even when the attribute is not drawn.
  if (dimensions) dimensions->Flags = 0;
  ASSERT_EQ(SetJunctionDimension(j, 1, &a, &b, 5e6, u"%.1f", 0x400), 1);
  DrawJunction(NewContext(), j);
  EXPECT_TRUE(Recorder::Prims().empty());
  EXPECT_EQ(j->Dimensions[0].Type, DIMENSION_Free);
}

TEST_F(JunctionDrawTest, ApronChevronsLeanWithTheTraffic) {
  for (uint16_t side : {kDriveRightHand, kDriveLeftHand}) {
    RoundaboutPlan plan;
    plan.driveSide = side;
    plan.centre = {-4e9, 6e9, 0};
    JunctionRoundabout *r = Build(plan, 0);
    r->HostData.DrivingConvention = side;
    Show(r, 20019, 1);
    DoFuncData *context = NewContext();
    DrawJunction(context, r);
    const std::vector<Prim> chevrons = OfKind(DOFUNC_Polyline);
    ASSERT_EQ(chevrons.size(), 35u);
    const double m = M(r), s = side == kDriveLeftHand ? -1.0 : 1.0;
    for (size_t i = 0; i < chevrons.size(); ++i) {
      const double a = GEN_TWO_PI * double(i) / 35.0;
      ASSERT_EQ(chevrons[i].points.size(), 3u);
      const sPoint &mid = chevrons[i].points[1];
      const double turned = std::atan2(mid.y - r->Location.y, mid.x - r->Location.x);
      EXPECT_NEAR(modAngle(turned - a - s * 6.0 * GEN_PI / 180.0), 0.0, 1e-9) << i;
      EXPECT_NEAR(Dist(mid, r->Location), 11.0 * m, 1e-6 * m);
      EXPECT_NEAR(Dist(chevrons[i].points[2], r->Location), 12.0 * m, 1e-6 * m);
    }
    // Dragged: the apron circle stays, the chevrons go.
    r->HostData.Preview = 1;
    Show(r, 20019, 4);
    DrawJunction(NewContext(), r);
    EXPECT_TRUE(OfKind(DOFUNC_Polyline).empty());
    EXPECT_EQ(CircleRadii().size(), 3u);
  }
}

// ---- Arms ----------------------------------------------------------------------------------------------------

class JunctionArmDrawTest : public JunctionDrawTest {
 protected:
  // One arm due east with entry and exit lines laid down: inner lines 0.5 m either side of the alignment,
  // outer ones a lane further, kerbs beyond them, and the arm's mouth points on the inscribed circle.
  JunctionRoundabout *OneArm(uint16_t flags = 0) {
    RoundaboutPlan plan;
    plan.bearings = {0.0};
    plan.centre = {2e9, 1e9, 0};
    JunctionRoundabout *r = Build(plan, flags);
    JunctionArm *arm = Arm(r);
    const double m = M(r), R = r->InscribedCircleRadius();
    auto at = [&](double x, double y) { return sPoint{r->Location.x + x * m, r->Location.y + y * m, 0.0}; };
    const double far = R / m + 60.0, near = R / m - 1.0, mouth = R / m;
    // Right-hand traffic comes in on the north side (left of the outward bearing).
    Put(&arm->CalculatedEntry.InnerDefinitionLine, at(far, 0.5), at(near, 0.5));
    Put(&arm->CalculatedEntry.OuterDefinitionLine, at(far, 4.0), at(near, 4.0));
    Put(&arm->CalculatedEntry.OuterCurbLine, at(far, 4.5), at(near, 4.5));
    Put(&arm->CalculatedExit.InnerDefinitionLine, at(far, -0.5), at(near, -0.5));
    Put(&arm->CalculatedExit.OuterDefinitionLine, at(far, -4.0), at(near, -4.0));
    Put(&arm->CalculatedExit.OuterCurbLine, at(far, -4.5), at(near, -4.5));
    arm->EntryIntersect.IslandIntersect = at(mouth, 0.5);
    arm->EntryIntersect.PointB = at(mouth, 4.0);
    arm->ExitIntersect.IslandIntersect = at(mouth, -0.5);
    arm->ExitIntersect.PointB = at(mouth, -4.0);
    EXPECT_TRUE(CheckJunctionArmIntersects(r));
    return r;
  }
};

TEST_F(JunctionArmDrawTest, DraggedArmsWithoutKerbOffsetShowTheKerbNotTheOuterLine) {
  JunctionRoundabout *r = OneArm(5);
  JunctionArm *arm = Arm(r);
  DrawJunction(NewContext(), r);
  EXPECT_EQ(CountDrawn(arm->CalculatedEntry.OuterDefinitionLine, 20005), 1);
  EXPECT_EQ(CountDrawn(arm->CalculatedEntry.OuterCurbLine, 20007), 1);
  r->HostData.Preview = 1;
  DrawJunction(NewContext(), r);
  EXPECT_EQ(CountDrawn(arm->CalculatedEntry.OuterDefinitionLine, 20005), 1) << "a kerb offset of 0.5 m";
  r->CurbOffset = 0.0;
  DrawJunction(NewContext(), r);
  EXPECT_EQ(CountDrawn(arm->CalculatedEntry.OuterCurbLine, 20007), 1);
  EXPECT_EQ(CountDrawn(arm->CalculatedEntry.OuterDefinitionLine, 20005), 0);
  EXPECT_EQ(CountDrawn(arm->CalculatedEntry.InnerDefinitionLine, 20005), 1);
}

TEST_F(JunctionArmDrawTest, HiddenFastestLinesShowOnlyAsTraceLines) {
  JunctionRoundabout *r = OneArm();
  Show(r, 20012, 1);
  const double m = M(r);
  for (int k = 0; k < 2; ++k)
    Put(&r->FastestLine[k].Path, r->Location, sPoint{r->Location.x + (k + 1) * m, r->Location.y + 7 * m, 0});
  r->FastestLine[0].EnableDisplay = 1;
  r->FastestLine[1].EnableDisplay = 0;
  DrawJunction(NewContext(), r);
  EXPECT_EQ(CountDrawn(r->FastestLine[0].Path, 20012), 1);
  EXPECT_EQ(CountDrawn(r->FastestLine[1].Path), 0);
  r->TraceFlags |= 1u << 26;
  Show(r, 20014, 0);
  DrawJunction(NewContext(), r);
  EXPECT_EQ(CountDrawn(r->FastestLine[1].Path, 20014), 1) << "whatever the debug attribute says";
  for (JunctionFastestLine &f : r->FastestLine) f.Path.Drop();
}

TEST_F(JunctionArmDrawTest, AnExitCrossingFromType90TakesTheEntrysPattern) {
  JunctionRoundabout *r = OneArm();
  JunctionArm *arm = Arm(r);
  const double m = M(r), R = r->InscribedCircleRadius() / m;
  auto at = [&](double x, double y) { return sPoint{r->Location.x + x * m, r->Location.y + y * m, 0.0}; };
  Show(r, 20011, 1);
  arm->Flags |= ARM_PedestrianCrossing;
  for (JunctionArmCrossing *c : {&arm->EntryCrossing, &arm->ExitCrossing}) {
    const double s = c == &arm->EntryCrossing ? 1.0 : -1.0;
    Put(&c->InnerLine, at(R + 10, 0.5 * s), at(R + 10, 4.0 * s));
    Put(&c->OuterLine, at(R + 13, 0.5 * s), at(R + 13, 4.0 * s));
    c->Width = 3.0 * m;
  }
  arm->EntryCrossing.Type = 2;  // studs
  arm->ExitCrossing.Type = 95;
  DrawJunction(NewContext(), r);
  int dotsNorth = 0, dotsSouth = 0;
  for (const Prim &p : Styled(20011)) {
    if (p.points.size() != 16u) continue;
    (p.points[0].y > r->Location.y ? dotsNorth : dotsSouth)++;
  }
  EXPECT_GT(dotsNorth, 0);
  EXPECT_EQ(dotsSouth, dotsNorth) << "the exit's studs as the entry's";
  arm->ExitCrossing.Type = 7;
  DrawJunction(NewContext(), r);
  dotsSouth = 0;
  for (const Prim &p : Styled(20011))
    if (p.points.size() == 16u && p.points[0].y < r->Location.y) ++dotsSouth;
  EXPECT_EQ(dotsSouth, 0) << "an unknown type draws nothing";
}

TEST_F(JunctionArmDrawTest, RumbleStripsDrawnLeaveOutTheSpeedStripes) {
  JunctionRoundabout *r = OneArm();
  JunctionArm *arm = Arm(r);
  const double m = M(r);
  Show(r, 20015, 1);
  Show(r, 20020, 1);
  arm->Flags |= ARM_RumbleStrips | ARM_SpeedStriping;
  Put(&arm->EntryRumbleStrip.StripeAlignment[3], r->Location, sPoint{r->Location.x + 30 * m, r->Location.y + 1 * m, 0});
  Put(&arm->EntrySpeedStriping.StripeAlignment[0], r->Location, sPoint{r->Location.x + 30 * m, r->Location.y + 2 * m, 0});
  DrawJunction(NewContext(), r);
  EXPECT_EQ(Styled(20015).size(), 1u);
  EXPECT_TRUE(Styled(20020).empty()) << "a strip was drawn";
  // With the strip disabled, the speed stripes show.
  arm->EntryRumbleStrip.StripeDisabledMap0 = 1u << 3;
  DrawJunction(NewContext(), r);
  EXPECT_TRUE(Styled(20015).empty());
  EXPECT_EQ(Styled(20020).size(), 1u);
  // Dragged the attribute's normal bit no longer counts, unless the arm's transient word forces them.
  arm->EntryRumbleStrip.StripeDisabledMap0 = 0;
  r->HostData.Preview = 1;
  Show(r, 20015, 5);
  DrawJunction(NewContext(), r);
  EXPECT_TRUE(Styled(20015).empty());
  arm->DragFlags |= ARM_RumbleStrips;
  DrawJunction(NewContext(), r);
  EXPECT_EQ(Styled(20015).size(), 1u);
  arm->EntryRumbleStrip.StripeAlignment[3].Drop();
  arm->EntrySpeedStriping.StripeAlignment[0].Drop();
}

TEST_F(JunctionArmDrawTest, YieldTeethRunAcrossEachEntryLaneUpToTheOuterLine) {
  for (uint16_t side : {kDriveRightHand, kDriveLeftHand}) {
    JunctionRoundabout *r = OneArm();
    r->HostData.DrivingConvention = side;
    JunctionArm *arm = Arm(r);
    const double m = M(r), R = r->InscribedCircleRadius() / m;
    auto at = [&](double x, double y) { return sPoint{r->Location.x + x * m, r->Location.y + y * m, 0.0}; };
    Show(r, 20042, 1);
    arm->Flags2 |= 1u << 1;
    // Two entry lanes divided 2.25 m from the alignment; the marking line ends on the mouth.
    Put(&arm->CalculatedEntry.Lane[0].LaneMarkingLine, at(R + 30, 2.25), at(R, 2.25));
    DrawJunction(NewContext(), r);
    const std::vector<Prim> teeth = Styled(20042);
    ASSERT_FALSE(teeth.empty());
    const double s = side == kDriveLeftHand ? -1.0 : 1.0;
    // Rows along the mouth (north), y measured from the centre in metres: the first from the island
    // intersect (0.5) to the lane line (2.25), the second from there to the outer line (4.0).
    std::vector<std::pair<double, double>> rows[2];
    for (const Prim &t : teeth) {
      ASSERT_EQ(t.points.size(), 3u);
      EXPECT_TRUE(t.closed && t.filled);
      const double y0 = (t.points[0].y - r->Location.y) / m, y1 = (t.points[2].y - r->Location.y) / m;
      EXPECT_NEAR(y1 - y0, 0.5, 1e-9) << "tooth base";
      EXPECT_NEAR((t.points[1].x - t.points[0].x) / m, 0.75 * s, 1e-9) << "apex to the right of the row";
      EXPECT_NEAR(t.points[0].x, t.points[2].x, 1e-6 * m);
      if (y1 <= 2.25 + 1e-9 && y0 >= 0.5 - 1e-9)
        rows[0].push_back({y0, y1});
      else if (y0 >= 2.25 - 1e-9 && y1 <= 4.0 + 1e-9)
        rows[1].push_back({y0, y1});
      else
        ADD_FAILURE() << "a tooth outside both rows: " << y0 << " " << y1;
    }
    for (const auto &row : rows) {
      ASSERT_FALSE(row.empty());
      for (size_t i = 1; i < row.size(); ++i) EXPECT_GE(row[i].first - row[i - 1].second, 0.1 - 1e-9) << "gap";
    }
    arm->CalculatedEntry.Lane[0].LaneMarkingLine.Drop();
  }
}

// ---- A calculated roundabout as the drawing hands it on ---------------------------------------------------------

// The three-arm roundabout of the marking tests, built and recalculated through the module at each scale and
// place, drawn with every attribute on. Its kerb arcs go out as true arcs of the kerb radii (to a millimetre:
// the calculation's chords stand that close), each beside its arm, about r beyond the lane's outer edge, and
// touching the inscribed circle: centred on the circle of radius R + r about the centre. Each arm's alignment goes out once, from the far end the user drew to the line square to the
// arm at its intersect point (an arm left out of the calculation: whole), never the kilometre the editing adds
// at either end. Nothing goes out twice or of no length.
TEST_F(JunctionDrawTest, KerbsAreTrueArcsAndAlignmentsThePartTheUserDrew) {
  for (const ScaledLayout &layout : kScaledLayouts) {
    SCOPED_TRACE(layout.factor);
    RoundaboutPlan plan;
    Junction *j = BuildThreeArmMarkingRoundabout(Key(1), layout, &plan, nullptr);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    for (int32_t id : kAttributes)
      if (StyleAttrib *a = GetReportStyleAttrib(nullptr, j, id)) a->Flags = 1;
    ASSERT_EQ(DrawJunction(NewContext(), j), 1);
    const double m = M(j), R = r->InscribedCircleRadius(), tol = 1e-6 * m;
    const sPoint &O = j->Location;
    const double edge = (plan.centreGap / 2.0 + plan.laneWidth) * m;
    const std::vector<Prim> edges = Styled(20005), alignments = Styled(20002);
    int arm = 0;
    for (JunctionArm *a = Arm(j); a; a = NextRecord(a), ++arm) {
      SCOPED_TRACE(arm);
      const double ux = std::cos(a->RotationAngle), uy = std::sin(a->RotationAngle);
      for (double radius : {20.0 * m, 30.0 * m}) {
        int found = 0;
        for (const Prim &p : edges) {
          if (p.kind != DOFUNC_Arc || std::fabs(p.radius - radius) > 1e-3 * m) continue;
          const double across = (p.centre.x - O.x) * uy - (p.centre.y - O.y) * ux;
          const double along = (p.centre.x - O.x) * ux + (p.centre.y - O.y) * uy;
          if (along <= 0.0 || std::fabs(across) <= edge + p.radius - 1.0 * m || std::fabs(across) >= edge + p.radius + 1.0 * m)
            continue;
          EXPECT_NEAR(Dist(p.centre, O), R + p.radius, 1e-3 * m) << "the kerb arc touches the inscribed circle";
          ++found;
        }
        EXPECT_GE(found, 1) << "a kerb arc of radius " << radius / m << " m beside the arm";
      }
      // The alignment: one piece on the arm's bearing from the drawn far end in to the intersect line.
      const double far = R + (plan.blendDistance + plan.alignmentLength) * m;
      const double in = (a->IntersectPoint.x - O.x) * ux + (a->IntersectPoint.y - O.y) * uy;
      int pieces = 0;
      for (const Prim &p : alignments) {
        if (p.points.empty() || (p.points[0].x - O.x) * ux + (p.points[0].y - O.y) * uy <= 0.0 ||
            std::fabs((p.points[0].x - O.x) * uy - (p.points[0].y - O.y) * ux) > tol)
          continue;
        ++pieces;
        ASSERT_EQ(p.kind, DOFUNC_Polyline);
        ASSERT_EQ(p.points.size(), 2u);
        EXPECT_NEAR(Dist(p.points[0], sPoint{O.x + far * ux, O.y + far * uy, 0.0}), 0.0, tol);
        EXPECT_NEAR(Dist(p.points[1], sPoint{O.x + in * ux, O.y + in * uy, 0.0}), 0.0, tol);
      }
      EXPECT_EQ(pieces, 1);
    }
    EXPECT_EQ(alignments.size(), 3u);
    const std::vector<Prim> circles = OfKind(DOFUNC_Circle);
    for (size_t i = 0; i < circles.size(); ++i)
      for (size_t k = i + 1; k < circles.size(); ++k)
        EXPECT_FALSE(Dist(circles[i].centre, circles[k].centre) <= tol &&
                     std::fabs(circles[i].radius - circles[k].radius) <= tol)
            << "circle of radius " << circles[i].radius / m << " m twice (" << circles[i].style << ", "
            << circles[k].style << ")";
    for (const Prim &p : OfKind(DOFUNC_Polyline)) {
      ASSERT_GE(p.points.size(), 2u) << p.style;
      for (size_t i = 1; i < p.points.size(); ++i)
        EXPECT_GT(Dist(p.points[i - 1], p.points[i]), 0.0) << "a vertex repeated in " << p.style;
    }
    // An arm left out of the calculation shows the whole alignment the user drew, into the island, once.
    JunctionArm *out = Arm(j);
    out->Flags |= ARM_CalculationFailed;
    DrawJunction(NewContext(), j);
    const double ux = std::cos(out->RotationAngle), uy = std::sin(out->RotationAngle);
    const double far = R + (plan.blendDistance + plan.alignmentLength) * m, near = R - 10.0 * m;
    int whole = 0;
    for (const Prim &p : Styled(20002))
      if (p.kind == DOFUNC_Polyline && Dist(p.points.front(), sPoint{O.x + far * ux, O.y + far * uy, 0.0}) <= tol) {
        ++whole;
        ASSERT_EQ(p.points.size(), 2u);
        EXPECT_NEAR(Dist(p.points.back(), sPoint{O.x + near * ux, O.y + near * uy, 0.0}), 0.0, tol);
      }
    EXPECT_EQ(whole, 1);
    out->Flags &= ~ARM_CalculationFailed;
  }
}

// ---- The head-up display tables placed and drawn with the junction ----

namespace {

// The four corners of the smallest box at angle a around every used cell of a table: the reference the
// table's frame is checked against.
std::vector<sPoint> CellHull(const cHeadUpDisplay &t, double a) {
  const double ux = std::cos(a), uy = std::sin(a);
  double uMin = 1e300, uMax = -1e300, vMin = 1e300, vMax = -1e300;
  for (const cHeadUpDisplayCell &cell : t.Cells) {
    if (!(cell.Flags & HUDCELL_Used)) continue;
    for (const sPoint &p : {cell.Box.c1, cell.Box.c2, cell.Box.c3, cell.Box.c4}) {
      const double u = p.x * ux + p.y * uy, v = -p.x * uy + p.y * ux;
      uMin = std::min(uMin, u), uMax = std::max(uMax, u), vMin = std::min(vMin, v), vMax = std::max(vMax, v);
    }
  }
  std::vector<sPoint> out;
  for (double u : {uMin, uMax})
    for (double v : {vMin, vMax}) out.push_back(sPoint{u * ux - v * uy, u * uy + v * ux, 0.0});
  return out;
}

// Whether every point of a has a point of b within tol (plan), and the counts agree.
bool SamePointSet(const std::vector<sPoint> &a, const std::vector<sPoint> &b, double tol) {
  if (a.size() != b.size()) return false;
  for (const sPoint &p : a) {
    bool found = false;
    for (const sPoint &q : b) found = found || std::hypot(p.x - q.x, p.y - q.y) <= tol;
    if (!found) return false;
  }
  return true;
}

const cHeadUpDisplayCell *CellStartingWith(const cHeadUpDisplay &t, const std::u16string &prefix) {
  for (const cHeadUpDisplayCell &cell : t.Cells)
    if ((cell.Flags & HUDCELL_Used) && cell.Text && std::u16string(sCharPtr(cell.Text)).rfind(prefix, 0) == 0)
      return &cell;
  return nullptr;
}

}  // namespace

TEST_F(JunctionArmDrawTest, TheArmTableIsFramedLedToItsArmAndOutlinesItsSuspectValues) {
  JunctionRoundabout *r = OneArm(1);
  JunctionArm *arm = Arm(r);
  r->HUDData.Flags = 0x1 | 0x4 | 0x200 | 0x400000;  // on, leader lines, arm name, capacity-model inputs
  r->HUDData.Flags2 = 0;
  arm->HUDValues.E = 7.5;
  arm->HUDValues.PHI = 31.0;
  arm->HUD.DisplayFlags |= 0x1;  // the arm's own table switched on
  Show(r, 20023, 5);
  const double m = M(r);
  const struct {
    double rotation;
    bool radiusMeasured;
    int32_t methodUsed;
    uint32_t fallback;  // the entry angle from another method than asked
    bool dragged, suspectShown;
    std::vector<std::u16string> outlined;
  } cases[] = {
      {0.0, false, 2, 0, false, true, {u"Entry Radius (R)"}},
      {2.0, true, 2, 0, false, true, {}},
      {-1.3, true, 3, 0x8000000, false, true, {u"Entry Angle (Phi)"}},
      {GEN_PI, false, -1, 0, false, true, {u"Entry Radius (R)", u"Entry Angle (Phi)"}},
      {0.7, false, 0, 0, true, true, {}},   // not while the junction is dragged
      {0.7, false, 0, 0, false, false, {}},  // nor with the suspect values hidden
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotation << " " << c.radiusMeasured << " " << c.methodUsed);
    arm->HUD.Rotation = c.rotation;
    arm->CalculationFlags = c.radiusMeasured ? (1u << 19) : 0u;
    arm->ConflictMethodUsed = c.methodUsed;
    arm->Flags = (arm->Flags & ~0x8000000u) | c.fallback;
    Show(r, 20021, c.suspectShown ? 5 : 0);  // shown, also while dragged
    r->HostData.Preview = 0;
    ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, arm), 1);
    // While dragged the tables are drawn only when the capacity link asks for them.
    r->HostData.Preview = c.dragged ? 1 : 0;
    const uint32_t linkState = JunctionCapacityLinkState();
    SetJunctionCapacityLinkState(c.dragged ? 0x2 : linkState);
    DoFuncData *context = NewContext();
    context->EngineRecord = r;
    ASSERT_EQ(DrawArmHeadUpDisplay(context, r, arm), 1);
    SetJunctionCapacityLinkState(linkState);
    r->HostData.Preview = 0;

    // The frame is the box at the table's angle around every laid-out cell.
    sRect frame{};
    double diagonal = 0.0;
    ASSERT_TRUE(arm->HUD.GetFrame(&frame, &diagonal));
    const std::vector<sPoint> hull = CellHull(arm->HUD, c.rotation);
    EXPECT_TRUE(SamePointSet({frame.c1, frame.c2, frame.c3, frame.c4}, hull, 1e-6 * m));
    EXPECT_NEAR(diagonal, std::hypot(hull[0].x - hull[3].x, hull[0].y - hull[3].y), 1e-6 * m);

    // Outlined cells: exactly the suspect values, each as the outline of its own box.
    std::vector<Prim> outlines;
    for (const Prim &p : Styled(20021))
      if (p.kind == DOFUNC_Polyline) outlines.push_back(p);
    ASSERT_EQ(outlines.size(), c.outlined.size());
    for (size_t i = 0; i < outlines.size(); ++i) {
      const cHeadUpDisplayCell *cell = CellStartingWith(arm->HUD, c.outlined[i]);
      ASSERT_NE(cell, nullptr);
      EXPECT_TRUE(outlines[i].closed && !outlines[i].filled);
      EXPECT_TRUE(SamePointSet(outlines[i].points, {cell->Box.c1, cell->Box.c2, cell->Box.c3, cell->Box.c4}, 1e-6 * m));
    }

    // The leader: from the frame corner nearest the anchor to the mouth of the side the table is nearer,
    // seen from the frame's reference point, when it reaches beyond 0.75 x 0.75 of the diagonal.
    const double toExit = std::hypot(frame.ref.x - arm->ExitIntersect.PointB.x, frame.ref.y - arm->ExitIntersect.PointB.y);
    const double toEntry = std::hypot(frame.ref.x - arm->EntryIntersect.IslandIntersect.x,
                                      frame.ref.y - arm->EntryIntersect.IslandIntersect.y);
    const sPoint anchor = toEntry > toExit ? arm->ExitIntersect.PointB : arm->EntryIntersect.PointB;
    sPoint nearest = hull[0];
    for (const sPoint &q : hull)
      if (std::hypot(q.x - anchor.x, q.y - anchor.y) < std::hypot(nearest.x - anchor.x, nearest.y - anchor.y)) nearest = q;
    std::vector<Prim> leaders;
    for (const Prim &p : Styled(20023))
      if (p.kind == DOFUNC_Polyline && p.points.size() == 2 && !p.closed) leaders.push_back(p);
    const bool reaches = std::hypot(nearest.x - anchor.x, nearest.y - anchor.y) > 0.5625 * diagonal;
    ASSERT_EQ(leaders.size(), reaches ? 1u : 0u);
    if (reaches) {
      EXPECT_TRUE(SamePointSet(leaders[0].points, {nearest, anchor}, 1e-6 * m));
    }
  }
}

// An arm's table filled by the head-up display update is drawn with the arm, every cell's text in the
// table's attribute.
TEST_F(JunctionArmDrawTest, AnArmTableFilledIsDrawnWithItsArm) {
  JunctionRoundabout *r = OneArm(1);
  JunctionArm *arm = Arm(r);
  r->HUDData.Flags = 0x1 | 0x200 | 0x400000;
  r->HUDData.Flags2 = 0;
  arm->HUD.DisplayFlags &= ~0x1u;
  ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, arm), 1);
  std::vector<std::u16string> cells;
  for (const cHeadUpDisplayCell &cell : arm->HUD.Cells)
    if ((cell.Flags & HUDCELL_Used) && cell.Text && sCharPtr(cell.Text)[0]) cells.push_back(sCharPtr(cell.Text));
  ASSERT_GE(cells.size(), 11u);
  DrawJunction(NewContext(), r);
  std::vector<std::u16string> texts;
  for (const Prim &p : OfKind(DOFUNC_Text))
    if (p.style == 20023) texts.push_back(p.text);
  std::sort(cells.begin(), cells.end());
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, cells);
}

// Every element draws in its own attribute and hands the context back as it found it: what is drawn next
// with the current record (attribute id 0) is in the caller's record and style, not in the last element's.
TEST_F(JunctionArmDrawTest, TheNextElementIsNotDrawnInThePreviousElementsStyle) {
  JunctionRoundabout *r = OneArm(1);
  JunctionArm *arm = Arm(r);
  r->HUDData.Flags = 0x1 | 0x200 | 0x400000;
  r->HUDData.Flags2 = 0;
  ASSERT_EQ(BuildOrderedArmTable(r), 1u);
  ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, arm), 1);
  ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1);
  arm->HUD.DisplayFlags |= 0x1;
  const double m = M(r);
  auto *warning = static_cast<WarningSymbol *>(ALLOCATE_RECORD(STRUCTID_WarningSymbol, int32_t(sizeof(WarningSymbol))));
  warning->Type = 0;
  warning->DisplayLocation = sPoint{r->Location.x - 30.0 * m, r->Location.y + 30.0 * m, 0.0};
  AddToLList(warning, &r->WarningSymbols);
  StyleAttrib *callers = GetReportStyleAttrib(nullptr, r, 20005);
  ASSERT_NE(callers, nullptr);
  const struct {
    const char *what;
    std::function<void(DoFuncData *)> draw;
    int32_t style;  // of the element itself
  } cases[] = {
      {"marker box",
       [&](DoFuncData *c) { DrawJunctionBox(c, r, &r->Location, 20025, 4.0 * m, 0.5 * m, 0.3, true); }, 20025},
      {"arm table", [&](DoFuncData *c) { DrawArmHeadUpDisplay(c, r, arm); }, 20023},
      {"junction table", [&](DoFuncData *c) { DrawJunctionHeadUpDisplay(c, r); }, 20023},
      {"junction body", [&](DoFuncData *c) { DrawRoundaboutBody(c, r); }, 20021},  // its warnings come first
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    DoFuncData *context = NewContext();
    context->EngineRecord = r;
    context->CurrentObject = r;
    EntityAttribDetails record{};
    record.Colour = 0x123456;
    context->Attributes = &record;
    context->CurrentStyle = callers;
    c.draw(context);
    ASSERT_FALSE(Recorder::Prims().empty());
    EXPECT_EQ(Recorder::Prims().front().style, c.style);
    EXPECT_EQ(context->Attributes, &record);
    EXPECT_EQ(context->CurrentStyle, callers);
    const size_t drawn = Recorder::Prims().size();
    sPLine line;
    Put(&line, r->Location, sPoint{r->Location.x + m, r->Location.y, 0.0});
    DrawJunctionPolyline(context, r, nullptr, 0, 0, &line, nullptr);
    line.Drop();
    ASSERT_EQ(Recorder::Prims().size(), drawn + 1);
    EXPECT_EQ(Recorder::Prims().back().style, 20005);
    EXPECT_EQ(Recorder::Prims().back().colour, 0x123456);
  }
}

TEST_F(JunctionArmDrawTest, TheJunctionTableLeadsFromItsCornerNearestTheCentre) {
  JunctionRoundabout *r = OneArm(1);
  r->HUDData.Flags = 0x1 | 0x200 | 0x400000;
  r->HUDData.Flags2 = 0;
  Arm(r)->ConflictMethodUsed = -1;  // an entry angle no method measured
  Arm(r)->CalculationFlags |= 1u << 19;  // its entry radius measured
  ASSERT_EQ(BuildOrderedArmTable(r), 1u);
  const double m = M(r);
  for (double rotation : {0.0, 1.1, -2.6}) {
    SCOPED_TRACE(rotation);
    r->HUDData.Display.Rotation = rotation;
    ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1);
    DoFuncData *context = NewContext();
    context->EngineRecord = r;
    ASSERT_EQ(DrawJunctionHeadUpDisplay(context, r), 1);
    const cHeadUpDisplay &t = r->HUDData.Display;
    const std::vector<sPoint> hull = CellHull(t, rotation);
    sPoint corner{};
    double distance = 0.0;
    ASSERT_TRUE(t.GetNearestCorner(&r->Location, &corner, &distance));
    double best = 1e300;
    for (const sPoint &q : hull) best = std::min(best, std::hypot(q.x - r->Location.x, q.y - r->Location.y));
    EXPECT_NEAR(distance, best, 1e-6 * m);
    EXPECT_NEAR(std::hypot(corner.x - r->Location.x, corner.y - r->Location.y), best, 1e-6 * m);
    // The arm's column outlines its unmeasured entry angle.
    std::vector<Prim> outlines;
    for (const Prim &p : Styled(20021))
      if (p.kind == DOFUNC_Polyline) outlines.push_back(p);
    const cHeadUpDisplayCell *phi = &t.Cells[1 * kHeadUpDisplayColumns + 11];
    ASSERT_TRUE(phi->Flags & HUDCELL_Highlight);
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_TRUE(SamePointSet(outlines[0].points, {phi->Box.c1, phi->Box.c2, phi->Box.c3, phi->Box.c4}, 1e-6 * m));
  }
}

// The capacity-model values a table outlines are the junction's own warnings too: after a full
// recalculation every arm's suspect entry radius stands at its entry's kerb point and its suspect entry angle
// at the middle of its entry mouth, named by the arm, drawn in the suspect-value attribute and gripped
// while that attribute is drawn; and a value outlined in the arm's table is exactly one warned of.
TEST_F(JunctionDrawTest, SuspectCapacityValuesAreListedDrawnAndGrippedWhereTheTablesOutlineThem) {
  for (const ScaledLayout &layout : kScaledLayouts) {
    SCOPED_TRACE(testing::Message() << "factor " << layout.factor << " turn " << layout.transform.Rotation
                                    << " mirror " << layout.transform.Mirror);
    RoundaboutPlan plan;
    JunctionArm *asked = nullptr;
    // One arm asks for the tangent method, which finds no crossing here: its angle comes from the circle.
    Junction *j = BuildThreeArmMarkingRoundabout(Key(1), layout, &plan, nullptr, [&](JunctionArm *a) {
      if (!asked) (asked = a)->ConflictMethod = 2;
    });
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    for (int32_t id : {9001, 20021, 20023}) Show(r, id, 1);
    r->HUDData.Flags |= 0x1 | 0x400000;  // the tables on, with the capacity-model inputs
    r->CalculationState = 0;
    ASSERT_EQ(RecalculateJunction(r, 0), 1);
    ASSERT_EQ(asked->ConflictMethodUsed, 3);
    ASSERT_TRUE(asked->Flags & 0x8000000u);
    const double m = M(r), tol = 1e-6 * m;

    struct Expected {
      int16_t test;
      int16_t arm;
      sPoint at;
    };
    std::vector<Expected> expected;
    for (const JunctionArmSlot &slot : r->ArmTable) {
      JunctionArm *a = slot.Arm;
      if (!a || (a->Flags & (ARM_Deleted | ARM_NoEntry))) continue;
      const sPoint &inner = a->EntryIntersect.IslandIntersect, &kerb = a->EntryIntersect.PointB;
      const sPoint mouth{(inner.x + kerb.x) / 2.0, (inner.y + kerb.y) / 2.0, 0.0};
      const bool radius = !(a->CalculationFlags & (1u << 19));
      const bool unmeasured = a->ConflictMethodUsed <= 0, otherMethod = (a->Flags & 0x8000000u) != 0;
      if (radius) expected.push_back({366, int16_t(a->ArmIndex), kerb});
      if (unmeasured) expected.push_back({367, int16_t(a->ArmIndex), mouth});
      if (otherMethod) expected.push_back({368, int16_t(a->ArmIndex), mouth});
      // The arm's table outlines the same values.
      ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, a), 1);
      const cHeadUpDisplayCell *R = CellStartingWith(a->HUD, u"Entry Radius (R)");
      const cHeadUpDisplayCell *phi = CellStartingWith(a->HUD, u"Entry Angle (Phi)");
      ASSERT_TRUE(R && phi);
      EXPECT_EQ((R->Flags & HUDCELL_Highlight) != 0, radius) << a->ArmIndex;
      EXPECT_EQ((phi->Flags & HUDCELL_Highlight) != 0, unmeasured || otherMethod) << a->ArmIndex;
    }
    std::vector<const WarningSymbol *> listed;
    for (auto *w = static_cast<const WarningSymbol *>(r->WarningSymbols.Head); w; w = NextRecord(w))
      listed.push_back(w);
    ASSERT_EQ(listed.size(), expected.size());
    for (const Expected &e : expected) {
      int found = 0;
      for (const WarningSymbol *w : listed)
        found += w->TestID == e.test && w->CustomID1 == e.arm && Dist(w->Location, e.at) <= tol;
      EXPECT_EQ(found, 1) << "test " << e.test << " arm " << e.arm;
    }

    // Drawn in the suspect-value attribute, at the places the symbols show.
    DrawJunction(NewContext(), r);
    const double s = 5.0 * m;
    for (const WarningSymbol *w : listed) {
      int near = 0;
      for (const Prim &p : Styled(20021))
        if (p.kind == DOFUNC_Polyline && !p.points.empty() && Dist(p.points[0], w->DisplayLocation) <= s) ++near;
      EXPECT_GE(near, 1) << "test " << w->TestID << " arm " << w->CustomID1;
    }

    // One warning grip at each, while the attribute is drawn; none when it is not.
    for (uint16_t flags : {uint16_t(1), uint16_t(0)}) {
      Show(r, 20021, flags);
      DwgEntityGripList grips{};
      ASSERT_EQ(DefineJunctionGrips(r, &grips), 1);
      for (const WarningSymbol *w : listed) {
        EXPECT_NEAR(Dist(w->GripLocation, w->DisplayLocation), 0.0, tol);
        int at = 0;
        for (auto *g = static_cast<DwgEntityGrip *>(grips.Grips.Head); g; g = NextRecord(g))
          at += g->GripType == 800 && Dist(g->Point, w->GripLocation) <= tol;
        EXPECT_EQ(at, flags ? 1 : 0) << "test " << w->TestID << " arm " << w->CustomID1;
      }
      ReleaseDwgEntityGripList(&grips);
    }
    DropJunction(&j);
  }
}
