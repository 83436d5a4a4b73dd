// The curve fitter: anchors of a straight corridor and of a corridor with a bulge, the first of two
// vertices equally far from a chord as the apex, the end points at every scale, the point inserted
// between three anchors, the curve kind of each mode, the number of output points, a boundary too short
// for the end walks, and the work arrays growing as a fit needs. Each corridor is laid out in local
// coordinates and turned and moved as one (far from the origin, due west, at odd angles); the expected
// points come from the local layout, not from the fitter's helpers.
#include "jtn/JTN_CurveFitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Frame {
  double angle;
  double x, y;
  sPoint Map(double u, double v) const {
    return sPoint{x + u * std::cos(angle) - v * std::sin(angle), y + u * std::sin(angle) + v * std::cos(angle), 0.0};
  }
};

const Frame kFrames[] = {{0.0, 0.0, 0.0}, {M_PI, 0.0, 0.0}, {0.7, 5e8, -3e8}, {-2.9, -1e9, 2e9}, {M_PI / 2, 1234.5, 6e7}};

// y = v(u) sampled every 2 units from u = 0 to 100.
void Boundary(sPLine *line, const Frame &f, const std::function<double(double)> &v) {
  for (int i = 0; i <= 50; ++i) {
    const double u = 2.0 * i;
    const sPoint p = f.Map(u, v(u));
    line->Add(&p, 0.0, 0, 0, nullptr);
  }
}

double Tent(double u, double centre, double half, double depth) {
  return std::fabs(u - centre) < half ? depth * (1.0 - std::fabs(u - centre) / half) : 0.0;
}

// Room for rounding of coordinates far from the origin.
double Tol(const Frame &f) { return 1e-6 + 1e-14 * (std::fabs(f.x) + std::fabs(f.y)); }

void ExpectNear(const sPoint &a, const sPoint &b, double tolerance, const char *what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

}  // namespace

TEST(CurveFitter, AStraightCorridorIsFittedThroughItsLeadsAndEndPointsOnly) {
  for (const Frame &f : kFrames) {
    sPLine outer, inner;
    Boundary(&outer, f, [](double) { return 0.0; });
    Boundary(&inner, f, [](double) { return 10.0; });
    cSplineFitter fitter(1.0);
    fitter.SetInput(&outer, &inner, 1.0, 0.5, 3.0);
    ASSERT_TRUE(fitter.Fit(2, 0.0, 0.0, 0.0));
    ASSERT_EQ(fitter.AnchorCount, 2);
    // One 2-unit step passes the 0.5 clearance; the point lies 1/500 of the way across.
    ExpectNear(fitter.Anchors[0].Point, f.Map(2.0, 10.0 - 10.0 / 500.0), Tol(f), "start");
    ExpectNear(fitter.Anchors[1].Point, f.Map(98.0, 10.0 - 10.0 / 500.0), Tol(f), "end");
    sPLine control;
    ASSERT_TRUE(fitter.GetFirstSpline(&control, false));
    ASSERT_EQ(control.Vertexes(), 6) << "two lead-in points, start, end, two lead-out points";
    const double tol = Tol(f);
    ExpectNear(control.GetFirstVertex()->Point, f.Map(-12.0, 10.0), tol, "lead-in at 2 L, L = 2 x lead length");
    ExpectNear(control.GetFirstVertex()->Next->Point, f.Map(-6.0, 10.0), tol, "lead-in at L");
    ExpectNear(control.GetLastVertex()->Prev->Point, f.Map(106.0, 10.0), tol, "lead-out at L");
    ExpectNear(control.GetLastVertex()->Point, f.Map(112.0, 10.0), tol, "lead-out at 2 L");
    sPLine curve;
    ASSERT_TRUE(fitter.GetSecondSpline(&curve, false));
    EXPECT_EQ(fitter.OutputPoints, 400) << "a short curve still gets 400 points";
    EXPECT_EQ(curve.Vertexes(), 399) << "the curve counts all but its last point";
    control.Drop();
    curve.Drop();
    outer.Drop();
    inner.Drop();
  }
}

TEST(CurveFitter, EachBulgeGetsOneAnchorTheClearancePastItsDeepestVertex) {
  for (const Frame &f : kFrames) {
    const double tol = Tol(f);
    // One bulge of the inner boundary 4 units into the corridor at u = 50.
    {
      sPLine outer, inner;
      Boundary(&outer, f, [](double) { return 0.0; });
      Boundary(&inner, f, [](double u) { return 10.0 - Tent(u, 50.0, 10.0, 4.0); });
      cSplineFitter fitter(1.0);
      fitter.SetInput(&outer, &inner, 0.5, 0.5, 1.0);
      ASSERT_TRUE(fitter.Fit(2, 0.0, 0.0, 0.35));
      // Start, apex, end, and the point 5 % of the way from the apex back to the start.
      ASSERT_EQ(fitter.AnchorCount, 4);
      const sPoint start = f.Map(2.0, 9.98), apex = f.Map(50.0, 5.5);
      ExpectNear(fitter.Anchors[0].Point, start, tol, "start");
      ExpectNear(fitter.Anchors[2].Point, apex, tol, "the deepest vertex (50, 6) pushed 0.5 away from the chord");
      ExpectNear(fitter.Anchors[1].Point, sPoint{apex.x + 0.05 * (start.x - apex.x), apex.y + 0.05 * (start.y - apex.y), 0.0},
                 tol, "the inserted point");
      EXPECT_EQ(fitter.Anchors[2].Vertex->Owner, &inner);
      outer.Drop();
      inner.Drop();
    }
    // Two bulges, one from each side: one anchor each.
    {
      sPLine outer, inner;
      Boundary(&outer, f, [](double u) { return Tent(u, 70.0, 10.0, 9.0); });
      Boundary(&inner, f, [](double u) { return 10.0 - Tent(u, 30.0, 10.0, 6.0); });
      cSplineFitter fitter(1.0);
      fitter.SetInput(&outer, &inner, 0.5, 0.5, 1.0);
      ASSERT_TRUE(fitter.Fit(4, 0.0, 0.0, 0.0));
      int apexes = 0;
      for (int32_t i = 0; i < fitter.AnchorCount; ++i) {
        if (!fitter.Anchors[i].Vertex) continue;
        ++apexes;
        const sPoint v = fitter.Anchors[i].Vertex->Point;
        const bool innerBulge = fitter.Anchors[i].Vertex->Owner == &inner;
        ExpectNear(v, innerBulge ? f.Map(30.0, 4.0) : f.Map(70.0, 9.0), tol, "the deepest vertex of its bulge");
      }
      EXPECT_EQ(apexes, 2);
      outer.Drop();
      inner.Drop();
    }
  }
}

// A bulge with two peaks, at u = 48 and 52, equally far from the chord: the first is the apex whatever
// the scale, position, turn and hand of the corridor (rounding decides nothing).
TEST(CurveFitter, OfVerticesEquallyFarFromTheChordTheFirstIsTheApex) {
  const auto flat = [](double u) {
    return 10.0 - (u == 50.0 ? 3.5 : u < 50.0 ? Tent(u, 48.0, 8.0, 4.0) : Tent(u, 52.0, 8.0, 4.0));
  };
  for (const Frame &f : kFrames)
    for (const double k : {1.0, 1000.0, 1.0 / 0.3048})
      for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(testing::Message() << "scale " << k << ", angle " << f.angle << (mirrored ? ", mirrored" : ""));
        const double w = mirrored ? -k : k;
        sPLine outer, inner;
        for (int i = 0; i <= 50; ++i) {
          const double u = 2.0 * i;
          const sPoint o = f.Map(u * k, 0.0), n = f.Map(u * k, flat(u) * w);
          outer.Add(&o, 0.0, 0, 0, nullptr);
          inner.Add(&n, 0.0, 0, 0, nullptr);
        }
        cSplineFitter fitter(k);
        fitter.SetInput(&outer, &inner, 0.5 * k, 0.5 * k, 1.0 * k);
        ASSERT_TRUE(fitter.Fit(2, 0.0, 0.0, 0.35));
        int apexes = 0;
        for (int32_t i = 0; i < fitter.AnchorCount; ++i) {
          if (!fitter.Anchors[i].Vertex) continue;
          ++apexes;
          ExpectNear(fitter.Anchors[i].Vertex->Point, f.Map(48.0 * k, 6.0 * w), Tol(f) * std::max(k, 1.0), "apex");
        }
        EXPECT_EQ(apexes, 1);
        outer.Drop();
        inner.Drop();
      }
}

TEST(CurveFitter, EachModeMakesItsCurveKind) {
  sPLine outer, inner;
  Boundary(&outer, kFrames[2], [](double) { return 0.0; });
  Boundary(&inner, kFrames[2], [](double) { return 10.0; });
  struct Case {
    uint32_t mode;
    SplineType_t kind;
    uint32_t endType;
    double tension;
    double expectedTension;
  } cases[] = {{0, SPLINE_CUBIC, CUBIC_END_SIX, 0, 0},       {3, SPLINE_CUBIC, CUBIC_END_SIX, 0, 0},
               {1, SPLINE_BSPLINE, 0, 0, 0},                 {2, SPLINE_INTERPOLATED, 0, 0.0, 0.35},
               {2, SPLINE_INTERPOLATED, 0, -1.0, 0.35},       {2, SPLINE_INTERPOLATED, 0, 0.2, 0.2},
               {4, SPLINE_CUBIC, CUBIC_END_NATURAL, 0, 0},    {6, SPLINE_CUBIC, CUBIC_END_CUSTOM, 0, 0},
               {5, SPLINE_CUBIC, CUBIC_END_FIVE, 0, 0},       {9, SPLINE_CUBIC, CUBIC_END_FIVE, 0, 0}};
  for (const Case &c : cases) {
    cSplineFitter fitter(1.0);
    fitter.SetInput(&outer, &inner, 1.0, 0.5, 3.0);
    ASSERT_TRUE(fitter.Fit(c.mode, 3.0, 5.0, c.tension)) << c.mode;
    ASSERT_NE(fitter.Curve, nullptr);
    EXPECT_EQ(fitter.Curve->Kind, c.kind) << c.mode;
    EXPECT_EQ(fitter.Mode, c.mode);
    if (c.kind == SPLINE_CUBIC) {
      auto *cubic = static_cast<cCubicSpline *>(fitter.Curve);
      EXPECT_EQ(cubic->EndType, c.endType) << c.mode;
      if (c.mode == 6) {
        EXPECT_EQ(cubic->CustomE, 3.0);
        EXPECT_EQ(cubic->CustomD, 5.0);
      }
    }
    if (c.kind == SPLINE_INTERPOLATED) {
      auto *curve = static_cast<cInterpolatedBezierSpline *>(fitter.Curve);
      EXPECT_EQ(curve->Mode, 1u);
      EXPECT_EQ(curve->Tension, c.expectedTension) << c.tension;
    }
    if (c.mode == 0) {
      EXPECT_EQ(fitter.Curve->GetSplinePointCount(), 6u) << "mode 0 keeps the points themselves";
      EXPECT_EQ(fitter.ControlPolygon->GetSplinePointCount(), 0u);
    } else {
      EXPECT_EQ(fitter.OutputPoints, 400) << c.mode;
      EXPECT_GE(fitter.Curve->GetSplinePointCount(), 395u) << c.mode;
    }
  }
  outer.Drop();
  inner.Drop();
}

TEST(CurveFitter, ALongCurveGetsOnePointPerStep) {
  sPLine outer, inner;
  Boundary(&outer, kFrames[3], [](double) { return 0.0; });
  Boundary(&inner, kFrames[3], [](double) { return 10.0; });
  cSplineFitter fitter(1.0);
  fitter.SetInput(&outer, &inner, 0.1, 0.5, 3.0);
  ASSERT_TRUE(fitter.Fit(2, 0.0, 0.0, 0.0));
  // Through points from -12 to 112 along the corridor: 124 units at 0.1 a step.
  EXPECT_NEAR(fitter.OutputPoints, 1240, 1);
  outer.Drop();
  inner.Drop();
}

// The end points lie the clearance along the boundaries from where they begin and end, a length: the
// same corridor drawn at any scale has them at the same place. Each boundary begins and ends with ten
// steps of 0.01 before its 2-unit steps, and the clearance 0.045 is passed on the fifth.
TEST(CurveFitter, TheEndPointsLieTheClearanceAlongTheBoundariesAtEveryScale) {
  for (const Frame &f : kFrames)
    for (const double k : {1.0, 1000.0, 1.0 / 0.3048, 1e-3}) {
      SCOPED_TRACE(testing::Message() << "scale " << k << ", angle " << f.angle);
      std::vector<double> us;
      for (int i = 0; i < 10; ++i) us.push_back(0.01 * i);
      for (int i = 0; i <= 50; ++i) us.push_back(0.1 + 2.0 * i);
      for (int i = 1; i <= 10; ++i) us.push_back(100.1 + 0.01 * i);
      sPLine outer, inner;
      for (const double u : us)
        for (const auto &[line, v] : {std::pair{&outer, 0.0}, std::pair{&inner, 10.0}}) {
          const sPoint p = f.Map(u * k, v * k);
          line->Add(&p, 0.0, 0, 0, nullptr);
        }
      cSplineFitter fitter(k);
      fitter.SetInput(&outer, &inner, 1.0 * k, 0.045 * k, 3.0 * k);
      ASSERT_TRUE(fitter.Fit(2, 0.0, 0.0, 0.0));
      ASSERT_EQ(fitter.AnchorCount, 2);
      const double tol = Tol(f) * std::max(k, 1.0);
      ExpectNear(fitter.Anchors[0].Point, f.Map(0.05 * k, (10.0 - 10.0 / 500.0) * k), tol, "start");
      ExpectNear(fitter.Anchors[1].Point, f.Map(100.15 * k, (10.0 - 10.0 / 500.0) * k), tol, "end");
      outer.Drop();
      inner.Drop();
    }
}

TEST(CurveFitter, ABoundaryTooShortForTheEndWalksIsNotFitted) {
  sPLine outer, inner, single;
  Boundary(&outer, kFrames[0], [](double) { return 0.0; });
  const sPoint a{0.0, 10.0, 0.0}, b{0.3, 10.0, 0.0};
  inner.Add(&a, 0.0, 0, 0, nullptr);
  inner.Add(&b, 0.0, 0, 0, nullptr);  // 0.3 long: the walk runs off the line before 0.5
  single.Add(&a, 0.0, 0, 0, nullptr);
  for (sPLine *line : {&inner, &single}) {
    cSplineFitter fitter(1.0);
    fitter.SetInput(&outer, line, 1.0, 0.5, 1.0);
    EXPECT_FALSE(fitter.Fit(2, 0.0, 0.0, 0.0));
    sPLine out;
    EXPECT_FALSE(fitter.GetSecondSpline(&out, false));
    EXPECT_EQ(out.Vertexes(), 0);
  }
  cSplineFitter empty(1.0);
  EXPECT_FALSE(empty.Fit(2, 0.0, 0.0, 0.0)) << "no input";
  outer.Drop();
  inner.Drop();
  single.Drop();
}

TEST(CurveFitter, TheArraysGrowPastTheirFirstFiftyAndRemovalClearsTheFreedSlot) {
  cSplineFitter fitter(1.0);
  sPLine line;
  std::vector<sPLineVertex *> vertices;
  for (int i = 0; i < 120; ++i) {
    const sPoint p{double(i), 0.0, 0.0};
    vertices.push_back(line.Add(&p, 0.0, 0, 0, nullptr));
  }
  for (int i = 0; i < 120; ++i) EXPECT_TRUE(fitter.AddAnchor(vertices[i]->Point, i, vertices[i], nullptr, false)) << i;
  EXPECT_EQ(fitter.AnchorCount, 120);
  EXPECT_FALSE(fitter.Full);
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(fitter.Anchors[i].Vertex, vertices[i]) << "kept in order as the array grew";
    EXPECT_EQ(fitter.Anchors[i].Key, double(i));
  }
  for (int i = 0; i < 120; ++i) EXPECT_TRUE(fitter.AddCrossing(vertices[i], sPoint{}, i, nullptr)) << i;
  EXPECT_EQ(fitter.CrossingCount, 120);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(fitter.Crossings[i].Vertex, vertices[i]);
  fitter.RemoveAnchor(10);
  EXPECT_EQ(fitter.AnchorCount, 119);
  EXPECT_EQ(fitter.Anchors[10].Vertex, vertices[11]) << "the later anchors move down";
  EXPECT_EQ(fitter.Anchors[118].Vertex, vertices[119]);
  EXPECT_EQ(fitter.Anchors[119].Vertex, nullptr) << "the freed slot is cleared";
  EXPECT_EQ(fitter.Anchors[119].Key, 0.0);
  EXPECT_FALSE(fitter.AddAnchor(vertices[5]->Point, 0.0, vertices[5], nullptr, false)) << "a vertex already anchored";
  EXPECT_TRUE(fitter.AddAnchor(vertices[10]->Point, 0.0, vertices[10], nullptr, false)) << "its anchor was removed";
  line.Drop();
}

// The boundary v = b(u) as Boundary lays it out: straight between its points every 2 units.
double Laid(const std::function<double(double)> &b, double u) {
  const double u0 = 2.0 * std::floor(std::clamp(u, 0.0, 98.0) / 2.0), t = (u - u0) / 2.0;
  return b(u0) + (b(u0 + 2.0) - b(u0)) * t;
}

// The distance of the local point (u, v) from the boundary v = b(u) as Boundary lays it out.
double Depth(const std::function<double(double)> &b, double u, double v) {
  double best = 1e300;
  for (int i = 0; i < 50; ++i) {
    const double u0 = 2.0 * i, v0 = b(u0), du = 2.0, dv = b(u0 + 2.0) - v0;
    const double t = std::clamp(((u - u0) * du + (v - v0) * dv) / (du * du + dv * dv), 0.0, 1.0);
    best = std::min(best, std::hypot(u - u0 - t * du, v - v0 - t * dv));
  }
  return best;
}

// With a corridor tolerance, a curve that would swing out of the corridor between its anchors (bulges
// from alternate sides, close together) is held inside: every point between the fixed ends lies within
// the tolerance of the corridor, measured here across the local layout.
TEST(CurveFitter, ACurveThatSwingsOutOfItsCorridorIsHeldInsideIt) {
  struct Corridor {
    std::function<double(double)> outer, inner;
  };
  const Corridor corridors[] = {
      {[](double u) { return Tent(u, 62.0, 10.0, 8.0); }, [](double u) { return 10.0 - Tent(u, 38.0, 10.0, 8.0); }},
      {[](double u) { return Tent(u, 30.0, 6.0, 7.0) + Tent(u, 70.0, 6.0, 7.0); },
       [](double u) { return 10.0 - Tent(u, 50.0, 6.0, 7.0); }},
      {[](double u) { return Tent(u, 55.0, 4.0, 8.5); }, [](double u) { return 10.0 - Tent(u, 45.0, 4.0, 8.5); }},
  };
  const double tolerance = 0.1;
  int32_t held = 0;
  for (const Frame &f : kFrames)
    for (const Corridor &c : corridors) {
      sPLine outer, inner;
      Boundary(&outer, f, c.outer);
      Boundary(&inner, f, c.inner);
      cSplineFitter fitter(1.0);
      fitter.SetInput(&outer, &inner, 0.5, 0.5, 1.0);
      fitter.Tolerance = tolerance;
      ASSERT_TRUE(fitter.Fit(2, 0.0, 0.0, 0.35));
      EXPECT_FALSE(fitter.LeftCorridor);
      uint32_t first = 0, last = 0;
      ASSERT_TRUE(fitter.FixedSpan(&first, &last));
      double worst = 0.0;
      for (uint32_t i = first; i <= last; ++i) {
        const sPoint &p = *fitter.Curve->GetSplinePoint(i);
        const double dx = p.x - f.x, dy = p.y - f.y;
        const double u = dx * std::cos(f.angle) + dy * std::sin(f.angle), v = -dx * std::sin(f.angle) + dy * std::cos(f.angle);
        // The boundaries are functions of u: the point is outside one when beyond it straight up or
        // down, and by its distance from the boundary's points.
        if (v < Laid(c.outer, u)) worst = std::max(worst, Depth(c.outer, u, v));
        if (v > Laid(c.inner, u)) worst = std::max(worst, Depth(c.inner, u, v));
      }
      EXPECT_LT(worst, tolerance + Tol(f));
      held += fitter.AnchorCount > 5;
      outer.Drop();
      inner.Drop();
    }
  EXPECT_GT(held, 0) << "no corridor needed more than its apex anchors";
}

namespace {

// A corridor laid out in local coordinates (u, v), drawn scaled by k, mirrored or not, turned and moved
// by the frame; Local maps a drawn point back.
struct Drawn {
  Frame f;
  double k;
  bool mirrored;
  sPoint Map(double u, double v) const { return f.Map(u * k, v * (mirrored ? -k : k)); }
  void Local(const sPoint &p, double *u, double *v) const {
    const double dx = p.x - f.x, dy = p.y - f.y;
    *u = (dx * std::cos(f.angle) + dy * std::sin(f.angle)) / k;
    *v = (-dx * std::sin(f.angle) + dy * std::cos(f.angle)) / (mirrored ? -k : k);
  }
  void Line(sPLine *line, const std::vector<std::pair<double, double>> &points) const {
    for (const auto &[u, v] : points) {
      const sPoint p = Map(u, v);
      line->Add(&p, 0.0, 0, 0, nullptr);
    }
  }
};

// Points every step along the straight piece from (u0, v0) to (u1, v1), its start left out.
void Straight(std::vector<std::pair<double, double>> *points, double u0, double v0, double u1, double v1, double step) {
  const int n = int(std::ceil(std::hypot(u1 - u0, v1 - v0) / step));
  for (int i = 1; i <= n; ++i) points->push_back({u0 + (u1 - u0) * i / n, v0 + (v1 - v0) * i / n});
}

// Points every step along the arc about (cu, cv) of radius r from angle a0 to a1 (radians), its start
// left out.
void Arc(std::vector<std::pair<double, double>> *points, double cu, double cv, double r, double a0, double a1, double step) {
  const int n = int(std::ceil(std::fabs(a1 - a0) * r / step));
  for (int i = 1; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    points->push_back({cu + r * std::cos(a), cv + r * std::sin(a)});
  }
}

double Box(double u, double v, double u0, double u1, double v0, double v1) {
  return std::hypot(std::max({u0 - u, 0.0, u - u1}), std::max({v0 - v, 0.0, v - v1}));
}

// How far the fitted curve between its fixed ends runs outside the corridor whose distance (0 inside)
// the local function gives.
double WorstOutside(const cSplineFitter &fitter, const Drawn &d, const std::function<double(double, double)> &outside) {
  uint32_t first = 0, last = 0;
  if (!fitter.FixedSpan(&first, &last)) return 1e300;
  double worst = 0.0;
  for (uint32_t i = first; i <= last; ++i) {
    double u = 0.0, v = 0.0;
    d.Local(*fitter.Curve->GetSplinePoint(i), &u, &v);
    worst = std::max(worst, outside(u, v));
  }
  return worst * d.k;
}

// The corridor between outer and inner (drawn in every frame, at two scales, both hands) fitted with a
// 0.1 tolerance: the fit succeeds, stays within the tolerance of the corridor by the test's own measure
// (outside), and passes whatever more the case asks of the fitter.
struct FitSettings {
  std::vector<double> scales{1.0, 1000.0 / 3.0};
  double step = 0.5, clearance = 0.5, tension = 0.35;  // step and clearance at scale 1
};
void ExpectFittedInEveryFrame(const std::vector<std::pair<double, double>> &outer,
                              const std::vector<std::pair<double, double>> &inner,
                              const std::function<double(double, double)> &outside,
                              const std::function<void(const cSplineFitter &)> &more, const FitSettings &settings = {}) {
  const double tolerance = 0.1;
  for (const Frame &f : kFrames)
    for (const double k : settings.scales)
      for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(testing::Message() << "scale " << k << ", angle " << f.angle << (mirrored ? ", mirrored" : ""));
        const Drawn d{f, k, mirrored};
        sPLine a, b;
        d.Line(&a, outer);
        d.Line(&b, inner);
        cSplineFitter fitter(k);
        fitter.SetInput(&a, &b, settings.step * k, settings.clearance * k, 1.0 * k);
        fitter.Tolerance = tolerance * k;
        EXPECT_TRUE(fitter.Fit(2, 0.0, 0.0, settings.tension));
        EXPECT_FALSE(fitter.LeftCorridor);
        more(fitter);
        if (fitter.Curve) EXPECT_LT(WorstOutside(fitter, d, outside), (tolerance + Tol(f)) * k);
        a.Drop();
        b.Drop();
      }
}

}  // namespace

// A U-turn 10 wide round a splitter: down the leg 0 <= u <= 10, round the half ring about (20, 10) of
// radii 10 and 20, up the leg 30 <= u <= 40. The chord from the start to the end crosses no boundary
// but lies wholly across the splitter, outside the corridor: the curve is led round the ring, not
// refused, and keeps within the tolerance of the corridor in every unit, turn and hand.
TEST(CurveFitter, AChordAcrossANotchOfTheCorridorIsLedRoundIt) {
  std::vector<std::pair<double, double>> inner{{10.0, 60.0}}, outer{{0.0, 60.0}};
  Straight(&inner, 10.0, 60.0, 10.0, 10.0, 2.0);
  Arc(&inner, 20.0, 10.0, 10.0, M_PI, 2.0 * M_PI, 1.0);
  Straight(&inner, 30.0, 10.0, 30.0, 60.0, 2.0);
  Straight(&outer, 0.0, 60.0, 0.0, 10.0, 2.0);
  Arc(&outer, 20.0, 10.0, 20.0, M_PI, 2.0 * M_PI, 1.0);
  Straight(&outer, 40.0, 10.0, 40.0, 60.0, 2.0);
  const auto outside = [](double u, double v) {
    const double r = std::hypot(u - 20.0, v - 10.0);
    const double ring = v <= 10.0 ? std::max({10.0 - r, r - 20.0, 0.0}) : 1e300;
    return std::min({Box(u, v, 0.0, 10.0, 10.0, 60.0), Box(u, v, 30.0, 40.0, 10.0, 60.0), ring});
  };
  ExpectFittedInEveryFrame(outer, inner, outside, [](const cSplineFitter &) {});
}

// A U-turn 4.5 wide round a circle of radius 1000, entered and left along straight legs, both sides
// stepped every 4 units (a path round much of a large island, as the island's offset is stepped): the
// curve is held off the inner circle every few degrees, by more anchors than the arrays first hold.
// The arrays grow and the curve keeps within the tolerance of the corridor all the way round, in every
// turn, scale and hand.
TEST(CurveFitter, ACorridorNeedingMoreAnchorsThanTheArraysFirstHoldIsFitted) {
  const double radius = 1000.0, width = 4.5, leg = 100.0;
  std::vector<std::pair<double, double>> inner{{radius, -leg}}, outer{{radius + width, -leg}};
  Straight(&inner, radius, -leg, radius, 0.0, 4.0);
  Arc(&inner, 0.0, 0.0, radius, 0.0, M_PI, 4.0);
  Straight(&inner, -radius, 0.0, -radius, -leg, 4.0);
  Straight(&outer, radius + width, -leg, radius + width, 0.0, 4.0);
  Arc(&outer, 0.0, 0.0, radius + width, 0.0, M_PI, 4.0);
  Straight(&outer, -radius - width, 0.0, -radius - width, -leg, 4.0);
  const auto outside = [&](double u, double v) {
    const double r = std::hypot(u, v);
    const double ring = v >= 0.0 ? std::max({radius - r, r - radius - width, 0.0}) : 1e300;
    return std::min({Box(u, v, radius, radius + width, -leg, 0.0), Box(u, v, -radius - width, -radius, -leg, 0.0), ring});
  };
  ExpectFittedInEveryFrame(outer, inner, outside, [](const cSplineFitter &fitter) {
    EXPECT_FALSE(fitter.Full);
    EXPECT_GT(fitter.AnchorCount, kFitterInitialCapacity);
  });
}

namespace {

// Whether (u, v) lies inside the closed outline of local points (even-odd rule), and its distance from
// the outline's edges.
bool InsideLocal(const std::vector<std::pair<double, double>> &outline, double u, double v) {
  bool inside = false;
  for (size_t i = 0, k = outline.size() - 1; i < outline.size(); k = i++) {
    const auto &[ui, vi] = outline[i];
    const auto &[uk, vk] = outline[k];
    if ((vi > v) != (vk > v) && u < ui + (v - vi) / (vk - vi) * (uk - ui)) inside = !inside;
  }
  return inside;
}

double OutlineDistance(const std::vector<std::pair<double, double>> &outline, double u, double v) {
  double best = 1e300;
  for (size_t i = 0, k = outline.size() - 1; i < outline.size(); k = i++) {
    const auto &[u0, v0] = outline[k];
    const auto &[u1, v1] = outline[i];
    const double du = u1 - u0, dv = v1 - v0, l2 = du * du + dv * dv;
    const double t = l2 > 0.0 ? std::clamp(((u - u0) * du + (v - v0) * dv) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(u - u0 - t * du, v - v0 - t * dv));
  }
  return best;
}

}  // namespace

// A corridor that doubles back round a tight corner of its first boundary into a narrow channel, as a
// fastest path's corridor does round the kerb corner between an entry and the next exit: the first
// boundary runs up the entry, round a corner of radius 1.5 through 155 degrees and down the exit; the
// second runs up the entry 7 to its right, round a wide arc and down the exit 0.58 from the first. Its
// corner's stations on the second boundary run backwards (the far side's nearest points come first):
// anchors sorted by them led the curve back and forth across the corner and the fit was refused. The
// curve is fitted and keeps within the tolerance of the corridor, built here as the closed outline of
// both boundaries, in every unit, turn and hand.
TEST(CurveFitter, ACorridorDoublingBackRoundATightCornerIntoANarrowChannelIsFitted) {
  const double turn = 155.0 * M_PI / 180.0, width = 0.58, exitLength = 25.0;
  std::vector<std::pair<double, double>> first{{0.0, -20.0}}, second{{7.0, -20.0}};
  Straight(&first, 0.0, -20.0, 0.0, 0.0, 0.3);
  Arc(&first, -1.5, 0.0, 1.5, 0.0, turn, 0.1);
  // The exit's direction d and its normal n to the right, away from the corner.
  const double du = -std::sin(turn), dv = std::cos(turn), nu = dv, nv = -du;
  const auto [eu, ev] = first.back();
  Straight(&first, eu, ev, eu + exitLength * du, ev + exitLength * dv, 0.3);
  // The second boundary's arc turns left from the line u = 7 onto the exit's line moved out by the
  // width: its centre (7 - r, 2) lies r from that line.
  const double pu = eu + width * nu, pv = ev + width * nv, lu = -dv, lv = du;
  const double r = ((7.0 - pu) * lu + (2.0 - pv) * lv) / (1.0 + lu);
  Straight(&second, 7.0, -20.0, 7.0, 2.0, 0.3);
  Arc(&second, 7.0 - r, 2.0, r, 0.0, turn, 0.3);
  const auto [su, sv] = second.back();
  Straight(&second, su, sv, pu + exitLength * du, pv + exitLength * dv, 0.3);
  std::vector<std::pair<double, double>> outline = first;
  outline.insert(outline.end(), second.rbegin(), second.rend());
  const auto outside = [&](double u, double v) { return InsideLocal(outline, u, v) ? 0.0 : OutlineDistance(outline, u, v); };
  ExpectFittedInEveryFrame(first, second, outside, [](const cSplineFitter &) {}, FitSettings{{1.0, 1000.0 / 3.0, 1e6}, 1.5, 5e-7, 0.0});
}

// Two swings out of a long corridor (sharp bulges from alternate sides near each end, gentle ones
// between that the chords are led round) are held in one round, each where it swings out deepest:
// holding one does not move the curve at the other, many anchors away, and a curve drawn and checked
// again for each is work a roundabout of many arms repeats for every movement.
TEST(CurveFitter, SwingsOutOfTheCorridorManyAnchorsApartAreHeldInOneRound) {
  const auto outer = [](double u) { return Tent(u, 20.0, 6.0, 8.5) + Tent(u, 180.0, 6.0, 8.5) + Tent(u, 100.0, 10.0, 3.0); };
  const auto inner = [](double u) {
    return 10.0 - Tent(u, 50.0, 6.0, 7.0) - Tent(u, 150.0, 6.0, 7.0) - Tent(u, 75.0, 8.0, 3.0) - Tent(u, 125.0, 8.0, 3.0);
  };
  std::vector<std::pair<double, double>> a, b;
  for (int i = 0; i <= 100; ++i) a.push_back({2.0 * i, outer(2.0 * i)}), b.push_back({2.0 * i, inner(2.0 * i)});
  std::vector<std::pair<double, double>> outline = a;
  outline.insert(outline.end(), b.rbegin(), b.rend());
  ExpectFittedInEveryFrame(
      a, b, [&](double u, double v) { return InsideLocal(outline, u, v) ? 0.0 : OutlineDistance(outline, u, v); },
      [](const cSplineFitter &fitter) { EXPECT_EQ(fitter.HoldRounds, 1); });
}
