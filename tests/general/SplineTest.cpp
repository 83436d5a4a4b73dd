// Splines: the growable point list, the distance helpers, the cubic spline, the B-spline and the
// interpolating curve on small figures whose samples are known exactly.
#include "general/GEN_SPLINE.h"

#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kTol = 1e-9;

#define EXPECT_XY(p, X, Y)        \
  do {                            \
    const sPoint q_ = (p);        \
    EXPECT_NEAR(q_.x, (X), kTol); \
    EXPECT_NEAR(q_.y, (Y), kTol); \
    EXPECT_EQ(q_.z, 0.0);         \
  } while (0)

// ---- The point list ----

TEST(SplinePointListTest, AppendsAtTheEndAndInsertsAtTheFront) {
  cSpline s(1.0);
  EXPECT_EQ(s.Kind, SPLINE_POINT_LIST);
  EXPECT_EQ(s.Factor, 1.0);
  ASSERT_TRUE(s.AddPoint(1.0, 2.0, true));   // A
  const sPoint b{3.0, 4.0, 9.0};
  ASSERT_TRUE(s.AddPoint(&b, false));        // B, at the front, z dropped
  EXPECT_FALSE(s.AddPoint(nullptr, true));
  ASSERT_EQ(s.GetSplinePointCount(), 2u);
  EXPECT_XY(*s.GetSplinePoint(0), 3.0, 4.0);
  EXPECT_XY(*s.GetSplinePoint(1), 1.0, 2.0);
  EXPECT_EQ(s.GetLastPoint(), s.GetSplinePoint(1));
  EXPECT_EQ(s.GetSplinePoint(2), nullptr);
  EXPECT_FALSE(s.MakeSpline(10, nullptr, 0, 0));  // the plain list has no curve
}

TEST(SplinePointListTest, GrowsByOneStepWhenTheNextPointWouldReachTheCapacity) {
  cSpline s(1.0);
  EXPECT_EQ(s.Capacity, 0u);
  EXPECT_EQ(s.GetSplinePointCount(), 0u);
  EXPECT_EQ(s.GetLastPoint(), nullptr);
  ASSERT_TRUE(s.AddPoint(0.0, 0.0, true));
  EXPECT_EQ(s.Capacity, 100u);
  for (int i = 2; i <= 99; ++i) ASSERT_TRUE(s.AddPoint(i, 0.0, true));
  EXPECT_EQ(s.Capacity, 100u);
  ASSERT_TRUE(s.AddPoint(100.0, 0.0, false));  // the 100th point
  EXPECT_EQ(s.Capacity, 200u);
  ASSERT_TRUE(s.AddPoint(101.0, 0.0, true));
  EXPECT_EQ(s.Capacity, 200u);
  EXPECT_EQ(s.GetSplinePointCount(), 101u);
  EXPECT_XY(*s.GetSplinePoint(0), 100.0, 0.0);
  EXPECT_XY(*s.GetSplinePoint(1), 0.0, 0.0);
  EXPECT_XY(*s.GetLastPoint(), 101.0, 0.0);
}

TEST(SplinePointListTest, ImportAllocateAndRelease) {
  const sPoint pts[3] = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}};
  cSpline a(1.0), b(1.0);
  ASSERT_TRUE(a.Import(pts, 3));
  EXPECT_EQ(a.GetSplinePointCount(), 3u);
  EXPECT_EQ(a.Capacity, 103u);
  ASSERT_TRUE(b.Import(&a));
  EXPECT_EQ(b.GetSplinePointCount(), 3u);
  EXPECT_XY(*b.GetLastPoint(), 3, 3);
  // Importing itself, or part of its own array, keeps the points intact.
  ASSERT_TRUE(b.Import(&b));
  EXPECT_XY(*b.GetLastPoint(), 3, 3);
  ASSERT_TRUE(b.Import(b.GetSplinePoint(1), 2));
  EXPECT_EQ(b.GetSplinePointCount(), 2u);
  EXPECT_XY(*b.GetSplinePoint(0), 2, 2);
  ASSERT_TRUE(a.AllocateSpline(5));
  EXPECT_EQ(a.Capacity, 105u);
  EXPECT_EQ(a.GetSplinePointCount(), 0u);
  a.Release();
  EXPECT_EQ(a.Capacity, 0u);
  EXPECT_EQ(a.Points, nullptr);
}

TEST(SplinePointListTest, MarkerIsAClosedDiamondAroundTheLastPoint) {
  cSpline s(1e-6);  // half-size 0.5
  s.AddMarker();
  EXPECT_EQ(s.GetSplinePointCount(), 0u);
  s.AddPoint(10.0, 20.0, true);
  s.AddMarker();
  ASSERT_EQ(s.GetSplinePointCount(), 7u);
  const double expected[6][2] = {{10, 20.5}, {9.5, 20}, {10, 19.5}, {10.5, 20}, {10, 20.5}, {10, 20}};
  for (int i = 0; i < 6; ++i) EXPECT_XY(*s.GetSplinePoint(uint32_t(i + 1)), expected[i][0], expected[i][1]);
}

TEST(SplinePointListTest, ExportWritesIndexAndScaledCoordinatesWithADecimalPoint) {
  const auto dir = std::filesystem::temp_directory_path() / ("spline_export_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::u16string name = Utf8ToUtf16((dir / "points.txt").string());
  cSpline s(1.0);
  EXPECT_FALSE(s.Export(name.c_str(), 1.0));
  s.AddPoint(1.5, -2.0, true);
  s.AddPoint(3.0, 4.25, true);
  for (const char *locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"})
    if (std::setlocale(LC_ALL, locale)) break;
  const bool written = s.Export(name.c_str(), 2.0);
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(written);
  std::ifstream in(dir / "points.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "0\t3.000000\t-4.000000\n1\t6.000000\t8.500000\n");
  EXPECT_FALSE(s.Export(Utf8ToUtf16((dir / "missing" / "x.txt").string()).c_str(), 1.0));
  std::filesystem::remove_all(dir);
}

// ---- Distance helpers ----

TEST(SplineHelperTest, PointInCircleAndIsNear) {
  cSpline s(1.0);
  const sPoint a{1, 2, 0}, sameXY{1, 2, 7}, above{1, 5, 0}, b{2.5, 2, 0}, c{3, 2, 0}, d{3.5, 2, 0};
  EXPECT_EQ(s.PointInCircle(a, 0.5, sameXY), -0.5);
  EXPECT_DOUBLE_EQ(s.PointInCircle(a, 1.0, above), 2.0);
  EXPECT_TRUE(s.IsNear(a, b, 1.0));   // 1.5 apart
  EXPECT_TRUE(s.IsNear(a, c, 1.0));   // 2 apart
  EXPECT_FALSE(s.IsNear(a, d, 1.0));  // 2.5 apart
  EXPECT_DOUBLE_EQ(s.InclusiveAngle({0, 0, 0}, {1, 1, 0}, {1, 3, 0}), std::numbers::pi / 4);
}

TEST(SplineHelperTest, LengthRunsFromNearTheStartToNearTheEnd) {
  cSpline s(1e-4);  // nearness radius 0.1: within 0.2 counts as near
  EXPECT_EQ(s.GetSplineLength(nullptr, nullptr), 0.0);
  for (int i = 0; i <= 10; ++i) s.AddPoint(i, 0.0, true);
  const sPoint p2{2.15, 0, 0}, p7{7, 0.1, 0}, far{5, 3, 0};
  EXPECT_DOUBLE_EQ(s.GetSplineLength(nullptr, nullptr), 10.0);
  EXPECT_DOUBLE_EQ(s.GetSplineLength(&p2, &p7), 5.0);
  EXPECT_DOUBLE_EQ(s.GetSplineLength(&p2, nullptr), 8.0);
  EXPECT_DOUBLE_EQ(s.GetSplineLength(nullptr, &p7), 7.0);
  EXPECT_DOUBLE_EQ(s.GetSplineLength(&far, nullptr), 0.0);
  // An end that lies before the start is never met after it.
  EXPECT_DOUBLE_EQ(s.GetSplineLength(&p7, &p2), 3.0);
}

TEST(SplineHelperTest, MinRadiusPointPicksTheSharpestTripleAndItsCircle) {
  cSpline s(1.0);
  double radius = 0;
  sPoint point{}, centre{};
  s.AddPoint(0, 0, true);
  s.AddPoint(1, 1, true);
  EXPECT_EQ(s.FindMinRadiusPoint(&radius, &point, &centre, 0.0), -1);
  s.AddPoint(2, 0, true);
  s.AddPoint(3, 0, true);
  s.AddPoint(4, 0, true);
  // Triples at 1: pi/4 + pi/4; at 2: pi/2 + pi/4; at 3: pi/2 + pi/2 (not below pi).
  EXPECT_EQ(s.FindMinRadiusPoint(&radius, &point, &centre, 0.0), 1);
  EXPECT_XY(point, 1, 1);
  EXPECT_NEAR(centre.x, 1, kTol);
  EXPECT_NEAR(centre.y, 0, kTol);
  EXPECT_NEAR(radius, 1, kTol);
  // Spread over a plan length of 2: from point 0 the length reaches 2 at point 2, the middle is point
  // (1 + 2) / 2 = 1: the same triple wins.
  radius = 0;
  EXPECT_EQ(s.FindMinRadiusPoint(&radius, nullptr, nullptr, 2.0), 1);
  EXPECT_NEAR(radius, 1, kTol);
  // A spacing longer than the list leaves no triple.
  EXPECT_EQ(s.FindMinRadiusPoint(nullptr, nullptr, nullptr, 100.0), -1);
}

TEST(SplineHelperTest, NearestToGivesTheFirstOfTheClosestPoints) {
  cSpline s(1.0);
  const sPoint p{2, 0, 0};
  sPoint out{};
  EXPECT_EQ(s.GetNearestTo(&p, &out), -1);
  s.AddPoint(5, 5, true);
  EXPECT_EQ(s.GetNearestTo(&p, &out), 0);
  EXPECT_XY(out, 5, 5);
  EXPECT_EQ(s.GetNearestTo(nullptr, &out), -1);
  s.AddPoint(1, 0, true);
  s.AddPoint(3, 0, true);
  s.AddPoint(2, 0.5, true);
  EXPECT_EQ(s.GetNearestTo(&p, &out), 3);
  const sPoint mid{2, 0, 0};
  s.GetSplinePoint(3)->y = 5;
  EXPECT_EQ(s.GetNearestTo(&mid, &out), 1);  // 1 and 2 tie: the first
  EXPECT_XY(out, 1, 0);
}

// ---- Cubic spline ----

TEST(CubicSplineTest, ThreePointsFiveOutSampleEachIntervalAtHalfSteps) {
  const sPoint in[3] = {{0, 0, 5}, {1, 1, 5}, {2, 0, 5}};
  cCubicSpline s(1.0);
  EXPECT_EQ(s.Kind, SPLINE_CUBIC);
  ASSERT_TRUE(s.MakeSpline(5, in, 3, 0));
  EXPECT_EQ(s.GetSplinePointCount(), 4u);
  ASSERT_GE(s.Capacity, 5u);
  // Natural cubic through 0, 1, 0: D = 1.5, 0, -1.5, so the first interval is 1.5 u - 0.5 u^3.
  EXPECT_XY(s.Points[0], 0, 0);
  EXPECT_XY(s.Points[1], 0.5, 0.6875);
  EXPECT_XY(s.Points[2], 1, 1);
  EXPECT_XY(s.Points[3], 1.5, 0.6875);
  EXPECT_XY(s.Points[4], 2, 0);  // the third input point, stored beyond the count
  EXPECT_EQ(s.XCubics, nullptr);
}

TEST(CubicSplineTest, NaturalEndsReproduceEvenlySpacedCollinearPoints) {
  cCubicSpline s(1.0);
  for (int i = 0; i < 4; ++i) s.AddPoint(2.0 * i, 1.0 * i - 3, true);
  ASSERT_TRUE(s.MakeSpline(10, nullptr, 0, 0));  // own points; 3 steps per interval
  EXPECT_EQ(s.GetSplinePointCount(), 9u);
  for (int k = 0; k < 10; ++k) EXPECT_XY(s.Points[k], 2.0 * k / 3, k / 3.0 - 3);
}

TEST(CubicSplineTest, EndTypesChooseTheFactorsOfTheSystem) {
  const sPoint in[4] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 0}, {3, 0, 0}};
  const auto sample = [&in](uint32_t type, double e, double d) {
    cCubicSpline s(1.0, type, e, d);
    EXPECT_TRUE(s.MakeSpline(7, in, 4, 0));
    return s.Points[1].y;
  };
  const double natural = sample(CUBIC_END_NATURAL, 0, 0);
  EXPECT_DOUBLE_EQ(sample(CUBIC_END_CUSTOM, 2, 4), natural);
  EXPECT_DOUBLE_EQ(sample(9, 0, 0), natural);
  EXPECT_DOUBLE_EQ(sample(CUBIC_END_FIVE, 0, 0), sample(CUBIC_END_CUSTOM, 5, 4));
  EXPECT_DOUBLE_EQ(sample(CUBIC_END_SIX, 0, 0), sample(CUBIC_END_CUSTOM, 6, 4));
  EXPECT_NE(sample(CUBIC_END_FIVE, 0, 0), natural);
}

TEST(CubicSplineTest, UnusableCountsGiveFalseAndKeepTheList) {
  const sPoint in[3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  cCubicSpline s(1.0);
  s.AddPoint(7, 7, true);
  EXPECT_FALSE(s.MakeSpline(2, in, 3, 0));  // fewer output than input points
  EXPECT_FALSE(s.MakeSpline(0, in, 3, 0));
  EXPECT_FALSE(s.MakeSpline(5, in, 1, 0));
  EXPECT_FALSE(s.MakeSpline(5, nullptr, 0, 0));  // one own point
  ASSERT_EQ(s.GetSplinePointCount(), 1u);
  EXPECT_XY(s.Points[0], 7, 7);
  // Output counts that do not divide: the last point written is counted, the rest stays zero.
  ASSERT_TRUE(s.MakeSpline(6, in, 3, 0));
  EXPECT_EQ(s.GetSplinePointCount(), 4u);
  EXPECT_XY(s.Points[4], 2, 0);
  EXPECT_XY(s.Points[5], 0, 0);
}

// ---- B-spline ----

TEST(BezierSplineTest, QuadraticOverFourControlPoints) {
  const sPoint p[4] = {{0, 0, 0}, {2, 4, 0}, {6, 4, 0}, {8, 0, 0}};
  cBezierSpline s(1.0);
  EXPECT_EQ(s.Kind, SPLINE_BSPLINE);
  ASSERT_TRUE(s.MakeSpline(5, p, 4, 3));
  EXPECT_EQ(s.Order, 3);
  EXPECT_EQ(s.ControlCount, 4);
  EXPECT_EQ(s.LastIndex, 3);
  EXPECT_EQ(s.KnotCount, 7);  // 0 0 0 1 2 2 2
  EXPECT_EQ(s.GetSplinePointCount(), 4u);
  EXPECT_XY(s.Points[0], 0, 0);
  // u = 0.5 on the first span: 0.25 P0 + 0.625 P1 + 0.125 P2.
  EXPECT_XY(s.Points[1], 0.625 * 2 + 0.125 * 6, 0.625 * 4 + 0.125 * 4);
  EXPECT_XY(s.Points[2], 4, 4);  // the inner knot: the middle of P1 P2
  EXPECT_XY(s.Points[4], 8, 0);  // the last control point, beyond the count
}

TEST(BezierSplineTest, OrderTwoFollowsTheControlPolygon) {
  cBezierSpline s(1.0);
  const sPoint p[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  ASSERT_TRUE(s.MakeSpline(7, p, 4, 2));  // knots 0 0 1 2 3 3, samples every half unit
  const double expected[7][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}};
  for (int k = 0; k < 7; ++k) EXPECT_XY(s.Points[k], expected[k][0], expected[k][1]);
}

TEST(BezierSplineTest, OrderOutOfRangeTakesTheControlCount) {
  const sPoint p[4] = {{0, 0, 0}, {1, 3, 0}, {3, 3, 0}, {4, 0, 0}};
  for (int32_t order : {5, -1, 0}) {
    cBezierSpline s(1.0);
    ASSERT_TRUE(s.MakeSpline(4, p, 4, order)) << order;
    EXPECT_EQ(s.Order, 4) << order;
    // Order 4 over 4 points is the cubic Bezier curve: at u = 1/3 of its single span.
    EXPECT_XY(s.Points[1], 34.0 / 27, 2.0);  // 8/27 P0 + 12/27 P1 + 6/27 P2 + 1/27 P3
  }
}

// The blend of control point i at order k by the recursion of its definition, over the clamped uniform
// knots the curve makes (t zeros, then 1, 2, ... and t times the last), a term of a zero knot span dropped.
double ReferenceBlend(const std::vector<double> &knots, int i, int k, double u) {
  if (k == 1) return knots[i] <= u && u < knots[i + 1] ? 1.0 : 0.0;
  double value = 0.0;
  if (const double d1 = knots[i + k - 1] - knots[i]; d1 != 0.0) value += (u - knots[i]) / d1 * ReferenceBlend(knots, i, k - 1, u);
  if (const double d2 = knots[i + k] - knots[i + 1]; d2 != 0.0)
    value += (knots[i + k] - u) / d2 * ReferenceBlend(knots, i + 1, k - 1, u);
  return value;
}

// Every point of curves over many control points (as a fitted path has), far from the origin, at every
// order up to 6 and sample counts that do and do not divide the knots, is the sum over all control points
// of their blends, to the last bit.
TEST(BezierSplineTest, EveryPointIsTheSumOfAllBlendsOverManyControlPoints) {
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return double(seed >> 11) / double(1ull << 53);
  };
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 3 + int(next() * 40), order = 2 + trial % 5, out = 2 + int(next() * 150);
    std::vector<sPoint> control;
    for (int i = 0; i < n; ++i) control.push_back(sPoint{1e9 + next() * 4e5 - 2e5, -3e9 + next() * 4e5 - 2e5, 0.0});
    cBezierSpline s(1e6);
    ASSERT_TRUE(s.MakeSpline(out, control.data(), n, order)) << trial;
    ASSERT_EQ(s.GetSplinePointCount(), uint32_t(out - 1)) << trial;  // the last point lies beyond the count
    const int t = order <= n ? order : n, last = n - 1;
    std::vector<double> knots;
    for (int j = 0; j < last + t + 1; ++j) knots.push_back(j < t ? 0.0 : (j <= last ? double(j - t + 1) : double(last - t + 2)));
    const double step = double(last - t + 2) / double(out - 1);
    for (int k = 0; k + 1 < out; ++k) {
      sPoint expected{0.0, 0.0, 0.0};
      for (int i = 0; i <= last; ++i) {
        const double b = ReferenceBlend(knots, i, t, k * step);
        expected.x += b * control[i].x;
        expected.y += b * control[i].y;
      }
      ASSERT_EQ(s.Points[k].x, expected.x) << trial << " point " << k;
      ASSERT_EQ(s.Points[k].y, expected.y) << trial << " point " << k;
    }
    EXPECT_EQ(s.Points[out - 1].x, control[last].x) << trial;
  }
}

TEST(BezierSplineTest, FewerThanThreeControlPointsGiveFalseAndKeepTheList) {
  const sPoint p[2] = {{0, 0, 0}, {1, 1, 0}};
  cBezierSpline s(1.0);
  s.AddPoint(5, 5, true);
  s.AddPoint(6, 6, true);
  EXPECT_FALSE(s.MakeSpline(10, p, 2, 2));
  EXPECT_FALSE(s.MakeSpline(10, nullptr, 0, 2));
  EXPECT_FALSE(s.MakeSpline(0, p, 2, 2));
  ASSERT_EQ(s.GetSplinePointCount(), 2u);
  EXPECT_XY(s.Points[1], 6, 6);
}

// ---- Interpolating curve ----

TEST(InterpolatedSplineTest, CollinearPointsGiveAStraightCurveFromTheSecondPoint) {
  for (uint32_t mode : {0u, 1u}) {
    cInterpolatedBezierSpline s(1.0);
    EXPECT_EQ(s.Kind, SPLINE_INTERPOLATED);
    EXPECT_EQ(s.Tension, 0.5);
    s.Mode = mode;
    const sPoint in[5] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    ASSERT_TRUE(s.MakeSpline(20, in, 5, 0)) << mode;
    EXPECT_EQ(s.GetSplinePointCount(), 19u) << mode;
    EXPECT_XY(s.Points[0], 1, 0);
    for (uint32_t i = 0; i < s.GetSplinePointCount(); ++i) EXPECT_NEAR(s.Points[i].y, 0, kTol) << mode << " " << i;
    EXPECT_EQ(s.FirstCP, nullptr);
    EXPECT_EQ(s.PairCount, 0);
  }
}

TEST(InterpolatedSplineTest, ControlPointsOfModeZeroAndMerging) {
  cInterpolatedBezierSpline s(1.0);
  const sPoint k[3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  ASSERT_TRUE(s.Import(k, 3));
  ASSERT_TRUE(s.BuildCP_Mode_0());
  ASSERT_EQ(s.PairCount, 2);
  // r = (2, 2), (5, 4); the system 2 F0 + F1 = r0, F0 + 3.5 F1 = r1.
  EXPECT_XY(s.FirstCP[0], 1.0 / 3, 0.5);
  EXPECT_XY(s.FirstCP[1], 4.0 / 3, 1.0);
  EXPECT_XY(s.SecondCP[0], 2 - s.FirstCP[1].x, 2 - s.FirstCP[1].y);
  EXPECT_XY(s.SecondCP[1], (2 + s.FirstCP[1].x) / 2, (0 + s.FirstCP[1].y) / 2);
  cSpline merged(1.0);
  ASSERT_TRUE(s.MergeControlPoints(&merged, true, 0));
  ASSERT_EQ(merged.GetSplinePointCount(), 7u);  // K0 F0 S0 K1 F1 S1 K2
  EXPECT_XY(merged.Points[3], 1, 1);
  EXPECT_XY(merged.Points[6], 2, 0);
  cSpline skipped(1.0);
  ASSERT_TRUE(s.MergeControlPoints(&skipped, false, 1));
  EXPECT_EQ(skipped.GetSplinePointCount(), 0u);  // k from 1 while k < 2 - 1
  s.MakeSpline(10, nullptr, 0, 0);
  EXPECT_FALSE(s.MergeControlPoints(&merged, true, 0));  // the control arrays are gone
}

TEST(InterpolatedSplineTest, NoUsableModeOrNoPairsLeaveTheInputAsTheList) {
  const sPoint in[3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  cInterpolatedBezierSpline s(1.0);
  s.Mode = 2;
  ASSERT_TRUE(s.MakeSpline(10, in, 3, 0));
  ASSERT_EQ(s.GetSplinePointCount(), 3u);
  EXPECT_XY(s.Points[1], 1, 1);
  s.Mode = 1;  // two intervals: no inner segment, no pairs
  ASSERT_TRUE(s.MakeSpline(10, in, 3, 0));
  EXPECT_EQ(s.GetSplinePointCount(), 3u);
  cInterpolatedBezierSpline one(1.0);
  ASSERT_TRUE(one.MakeSpline(10, in, 1, 0));
  EXPECT_EQ(one.GetSplinePointCount(), 1u);
}

TEST(InterpolatedSplineTest, ModeOneKeepsASymmetricArchSymmetric) {
  // The curve starts at K1 and, the control pairs mirroring each other, is symmetric about x = 0.
  const sPoint in[6] = {{-3, 0, 0}, {-2, 1.5, 0}, {-1, 2, 0}, {1, 2, 0}, {2, 1.5, 0}, {3, 0, 0}};
  cInterpolatedBezierSpline s(1.0);
  s.Mode = 1;
  ASSERT_TRUE(s.MakeSpline(41, in, 6, 0));
  ASSERT_EQ(s.GetSplinePointCount(), 40u);
  EXPECT_XY(s.Points[0], -2, 1.5);
  for (int i = 1; i < 20; ++i) {
    EXPECT_NEAR(s.Points[i].x, -s.Points[40 - i].x, kTol) << i;
    EXPECT_NEAR(s.Points[i].y, s.Points[40 - i].y, kTol) << i;
  }
  EXPECT_NEAR(s.Points[20].x, 0.0, kTol);
  EXPECT_GT(s.Points[20].y, 1.5);
  EXPECT_LT(s.Points[20].y, 2.5);
}

// Points that fold back (the fourth lies behind the third, seen from the second): the control points
// are set by the angles between the directions to the points, so the curve turned and moved with the
// points is the same curve at every turn, mirrored, and far off.
TEST(InterpolatedSplineTest, ModeOneCurveTurnsAndMovesWithItsPoints) {
  const sPoint in[6] = {{-2, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-0.5, 0.8, 0}, {0.5, 1.5, 0}};
  const auto curve = [&](double turn, double mirror, double dx, double dy) {
    sPoint moved[6];
    const double c = std::cos(turn), sn = std::sin(turn);
    for (int i = 0; i < 6; ++i)
      moved[i] = sPoint{dx + c * in[i].x - sn * mirror * in[i].y, dy + sn * in[i].x + c * mirror * in[i].y, 0.0};
    cInterpolatedBezierSpline s(1.0);
    s.Mode = 1;
    EXPECT_TRUE(s.MakeSpline(41, moved, 6, 0));
    std::vector<sPoint> back;
    for (uint32_t i = 0; i < s.GetSplinePointCount(); ++i) {
      const double x = s.Points[i].x - dx, y = s.Points[i].y - dy;
      back.push_back(sPoint{c * x + sn * y, mirror * (-sn * x + c * y), 0.0});
    }
    return back;
  };
  const std::vector<sPoint> reference = curve(0.0, 1.0, 0.0, 0.0);
  ASSERT_EQ(reference.size(), 40u);
  for (int k = 0; k < 72; ++k)
    for (const double mirror : {1.0, -1.0}) {
      const double turn = k * std::numbers::pi / 36.0;
      const std::vector<sPoint> turned = curve(turn, mirror, -4.1e3, 7.3e3);
      ASSERT_EQ(turned.size(), reference.size());
      for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_LT(std::hypot(turned[i].x - reference[i].x, turned[i].y - reference[i].y), 1e-9)
            << "turned " << k * 5 << " degrees, mirror " << mirror << ", point " << i;
    }
}

}  // namespace
