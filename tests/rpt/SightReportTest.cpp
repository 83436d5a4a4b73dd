// Sight lines: the stopping distance against a worked example, the fans and regular drawings along
// straight runs at every placement (lengths and places checked against the run's own geometry), new
// fans at a change of direction, targets held at the end and before a change of direction, the eye,
// axis and side offsets on a hand-set point, what draws nothing, and the sub-report drawn through the
// report processing of a path.
#include "ReportPathFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_UNITS.h"
#include "rpt/RPT_REPHNDLR.h"
#include "rpt/RPT_sight.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kMetre = 1.0e6;  // internal units

class SightReport : public ReportPathTest {
 protected:
  void SetUp() override {
    ReportPathTest::SetUp();
    sight.Head.SpacedOutlineNominalDistance = int32_t(2 * kMetre);
    context->AttributeSet = &attributes;
  }
  PathHeader *Run(const TestVehicle &t, const Placement &p, const std::vector<RunSpec> &runs) {
    PathHeader *path = MakeRunPath(t, p, runs, 1.0, 1.0 / kMetre);
    CalculateModelValues(path, static_cast<PathModel *>(path->Models.Head));
    return path;
  }
  int32_t Draw(PathHeader *path, PathPoint *point = nullptr) {
    RecordedPrimitives().clear();
    return DrawSightReport(context.get(), &sight.Head, point ? nullptr : SectionAt(path, 0), nullptr, point);
  }
  static double Along(const sPoint &from, const sPoint &to, double heading) {
    return (to.x - from.x) * std::cos(heading) + (to.y - from.y) * std::sin(heading);
  }
  SubReport_SightLines sight{};
};

TEST_F(SightReport, StoppingAndFixedDistances) {
  TestVehicle t = MakeCar();
  PathHeader *path = Run(t, kPlacements[1], {{0, 2}, {1, 2}});
  ScalingUnitDetails kmh{};
  kmh.Factor = kMetre / 3.6;  // micrometres per second in one km/h
  auto *model = static_cast<PathModel *>(path->Models.Head);
  for (SteeringAndPathUnitOffsetDetails &d : model->SteeringAndPathUnitOffset) {
    d.SpeedInUnits = 50.0;
    d.SpeedUnits = &kmh;
  }
  sight.ForwardsTravelDistance = int32_t(30 * kMetre);
  sight.ReverseTravelDistance = int32_t(10 * kMetre);
  struct Case {
    int32_t flags, reaction, stopRate, section, vertical;
    double expected;  // metres
  };
  // 50 km/h, 1.5 s to react, 1.875 m/s2: 20.833 m + 51.440 m.
  const Case cases[] = {
      {16, 1500, 1875000, 0, 0, 72.274}, {16, 1500, 1875000, 1, 0, 72.274},  // reverse speed is negative
      {16, 0, 1875000, 0, 0, 51.440},     {16, 1500, 0, 0, 0, 0.0},
      {16, 1500, -1, 0, 0, 0.0},          {0, 1500, 1875000, 0, 0, 30.0},
      {0, 1500, 1875000, 1, 0, 10.0},     {16, 1500, 1875000, 0, 1, 30.0},  // vertical clearance: flags 2
  };
  for (const Case &c : cases) {
    sight.DisplayFlags = c.flags;
    sight.ReactionTime = c.reaction;
    sight.StopRate = c.stopRate;
    path->VerticalClearance = c.vertical;
    EXPECT_NEAR(CalcSightDistance(&sight.Head, path, SectionAt(path, c.section), nullptr), c.expected, 5e-4)
        << c.flags << " " << c.stopRate << " " << c.section;
  }
}

// A forward run of 20 one-metre steps, sight distance 5 m every 2 m: the fan 3, 1 and 5 at the start,
// then 5 every 2 m until the target is held at the last point.
TEST_F(SightReport, FanThenOneDrawingPerInterval) {
  TestVehicle t = MakeCar();
  for (const Placement &p : kPlacements) {
    PathHeader *path = Run(t, p, {{0, 20}});
    sight.ForwardsTravelDistance = int32_t(5 * kMetre);
    ASSERT_EQ(Draw(path), 1);
    // Expected (point index, travel to the target) by the rule, independently of the drawing.
    std::vector<std::pair<int32_t, double>> expected = {{0, 3.0}, {0, 1.0}, {0, 5.0}};
    for (int32_t i = 2; i < 20; i += 2) expected.push_back({i, std::min(5.0, 20.0 - i)});
    const std::vector<RecordedPrimitive> &drawn = RecordedPrimitives();
    ASSERT_EQ(drawn.size(), expected.size());
    const SpineUnit &u = Unit(path, 0);
    const double front = std::min(u.BodyMinX, u.OverallMinX) - u.BodyMinX;  // beyond the eye's front
    const sPoint eye0 = drawn[0].points[0];
    for (size_t k = 0; k < drawn.size(); ++k) {
      ASSERT_EQ(drawn[k].points.size(), 2u);
      EXPECT_NEAR(Along(eye0, drawn[k].points[0], p.heading), expected[k].first, 1e-6) << k;
      EXPECT_NEAR(Dist(drawn[k].points[0], drawn[k].points[1]), expected[k].second - front, 1e-6) << k;
      EXPECT_EQ(drawn[k].colour, attributes.Attribute[0].Colour);
    }
    DropPath(&paths_[0]);
    count_ = 0;
  }
}

// Forward 10 m at 4 m, then reverse 10 m at 3 m: the reverse run starts a fan of its own, targets stop
// at the change of direction, and reverse lines run to the rear of the vehicle.
TEST_F(SightReport, NewFanAtAChangeOfDirection) {
  TestVehicle t = MakeTractorSemitrailer();
  const Placement &p = kPlacements[2];
  PathHeader *path = Run(t, p, {{0, 10}, {1, 10}});
  sight.ForwardsTravelDistance = int32_t(4 * kMetre);
  sight.ReverseTravelDistance = int32_t(3 * kMetre);
  ASSERT_EQ(Draw(path), 1);
  struct Line {
    int32_t at;      // point index
    int32_t target;  // point index of the target
  };
  const Line expected[] = {{0, 2},   {0, 4},   {2, 6},   {4, 8},   {6, 10},  {8, 10},
                           {10, 11}, {10, 13}, {12, 15}, {14, 17}, {16, 19}, {18, 20}};
  const std::vector<RecordedPrimitive> &drawn = RecordedPrimitives();
  ASSERT_EQ(drawn.size(), std::size(expected));
  const int32_t last = PathUnitCount(path) - 1;
  const SpineUnit &first = Unit(path, 0), &rear = Unit(path, last);
  for (size_t k = 0; k < drawn.size(); ++k) {
    const Line &e = expected[k];
    const bool reverse = e.at >= 10;
    const int32_t unit = reverse ? last : 0;
    const UnitLocation &at = Loc(PointAt(path, e.target), unit);
    const double reach = reverse ? std::max(rear.BodyMaxX, rear.OverallMaxX) : std::min(first.BodyMinX, first.OverallMinX);
    const sPoint axis = ::Along(at.Point, reach, at.Angle);
    EXPECT_NEAR(Dist(drawn[k].points[1], axis), 0.0, 1e-6) << k;
    const UnitLocation &from = Loc(PointAt(path, e.at), 0);
    EXPECT_NEAR(Dist(drawn[k].points[0], ::Along(from.Point, first.BodyMinX, from.Angle)), 0.0, 1e-6) << k;
    EXPECT_EQ(drawn[k].colour, attributes.Attribute[reverse ? 1 : 0].Colour) << k;
  }
}

// The lines at one point: from the driver's eye or the body's front, to the front at the target moved
// sideways by the half width and the additional offset, at every placement.
TEST_F(SightReport, EyeAxisAndSideOffsetsOnAHandSetPoint) {
  TestVehicle t = MakeRigidTruck();
  for (const Placement &p : kPlacements) {
    SCOPED_TRACE(::testing::Message() << "heading " << p.heading << " at " << p.at.x << ", " << p.at.y);
    PathHeader *path = Run(t, p, {{0, 10}});
    SpineVehicle *v = path->SpineVehicle;
    v->PilotOffsetX = 0.7;
    v->PilotOffsetY = -0.6;
    SpineUnit &u = Unit(path, 0);
    u.BodyMaxY = 1.1;
    u.OverallMaxY = 1.4;
    u.BodyMinY = -1.3;
    u.OverallMinY = -1.0;
    u.BodyWidth = 2.5;
    u.OverallWidth = 2.2;
    sight.ForwardsTravelDistance = int32_t(4 * kMetre);
    sight.Head.SpacedOutlineNominalDistance = int32_t(10 * kMetre);  // no fan
    PathPoint *at = PointAt(path, 3);
    // Places worked out in the vehicle's own frame: x forward along the travel, y to the travel's right
    // (the unit's angle + pi/2 is the right of the travel direction).
    const double travel = p.heading, right = p.heading - kPi / 2.0;
    const sPoint datum = Loc(at, 0).Point;
    auto place = [&](double forward, double toRight) { return ::Along(::Along(datum, forward, travel), toRight, right); };
    const double frontAxis = 4.0 - std::min(u.BodyMinX, u.OverallMinX);
    const sPoint eye = place(-v->PilotOffsetX, v->PilotOffsetY), front = place(-u.BodyMinX, 0.0);
    struct Case {
      int32_t flags;
      int32_t offset;  // internal units
      sPoint from;
      std::vector<double> sides;  // to the right of the axis, one per line
    };
    const Case cases[] = {
        {0, 0, front, {0.0}},
        {2, 0, eye, {0.0}},
        {0, 500000, front, {0.5, -0.5}},
        {1, 0, front, {1.4, -1.3}},         // the wider extents
        {3, 500000, eye, {1.9, -1.8}},
        {1, -200000, front, {1.2, -1.1}},
    };
    for (const Case &c : cases) {
      sight.DisplayFlags = c.flags;
      sight.AdditionalOffset = c.offset;
      ASSERT_EQ(Draw(path, at), 1);
      const std::vector<RecordedPrimitive> &drawn = RecordedPrimitives();
      ASSERT_EQ(drawn.size(), c.sides.size()) << c.flags;
      for (size_t k = 0; k < drawn.size(); ++k) {
        EXPECT_NEAR(Dist(drawn[k].points[0], c.from), 0.0, 1e-9) << c.flags << " " << k;
        EXPECT_NEAR(Dist(drawn[k].points[1], place(frontAxis, c.sides[k])), 0.0, 1e-9) << c.flags << " " << k;
      }
    }
    // A vertical-clearance path draws from the eye, one line, whatever the flags and offset say.
    path->VerticalClearance = 1;
    sight.DisplayFlags = 1;
    sight.AdditionalOffset = 500000;
    ASSERT_EQ(Draw(path, at), 1);
    ASSERT_EQ(RecordedPrimitives().size(), 1u);
    EXPECT_NEAR(Dist(RecordedPrimitives()[0].points[0], eye), 0.0, 1e-9);
  }
}

TEST_F(SightReport, WhatDrawsNothing) {
  TestVehicle t = MakeCar();
  PathHeader *path = Run(t, kPlacements[4], {{0, 6}});
  sight.ForwardsTravelDistance = int32_t(3 * kMetre);
  struct Case {
    const char *what;
    int32_t flags, stopRate, spacing;
    bool point;  // at the last point: no target beyond it
    bool drawn;
  };
  const Case cases[] = {
      {"fixed distance", 0, 0, int32_t(2 * kMetre), false, true},
      {"stopping without a stop rate", 16, 0, int32_t(2 * kMetre), false, false},
      {"no interval", 0, 0, 0, false, false},
      {"at the last point", 0, 0, int32_t(2 * kMetre), true, false},
  };
  for (const Case &c : cases) {
    sight.DisplayFlags = c.flags;
    sight.StopRate = c.stopRate;
    sight.Head.SpacedOutlineNominalDistance = c.spacing;
    ASSERT_EQ(Draw(path, c.point ? Last(path) : nullptr), 1) << c.what;
    EXPECT_EQ(!RecordedPrimitives().empty(), c.drawn) << c.what;
  }
  // No range and no point.
  RecordedPrimitives().clear();
  EXPECT_EQ(DrawSightReport(context.get(), &sight.Head, nullptr, nullptr, nullptr), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());
  // A stopped walk answers 0.
  sight.Head.SpacedOutlineNominalDistance = int32_t(kMetre);
  StopRecordingAfter() = 1;
  EXPECT_EQ(Draw(path), 0);
  EXPECT_EQ(RecordedPrimitives().size(), 1u);
}

// A sight-lines sub-report of a path's main report, shown with its spaced attributes: the report
// processing draws its lines.
TEST_F(SightReport, DrawnThroughTheReportProcessing) {
  TestVehicle t = MakeCar();
  PathHeader *path = Run(t, kPlacements[1], {{0, 12}});
  auto *report = static_cast<MainReport *>(AllocateMemory(STRUCTID_MainReport, int32_t(sizeof(MainReport)), __FILE__, __LINE__));
  report->Flags = 1;
  AddToLList(report, &path->MainReports);
  auto *s = reinterpret_cast<SubReport_SightLines *>(CreateSubReport(report, STRUCTID_SubReport_SightLines, 0));
  s->Head.Flags = 1;
  s->Head.SpacedOutlineNominalDistance = int32_t(2 * kMetre);
  s->Head.SpacedOutlineAttributes.ReportFlags = 1;
  s->Head.SpacedOutlineAttributes.Attribute[0].Colour = 0x123456;
  s->ForwardsTravelDistance = int32_t(5 * kMetre);
  RecordedPrimitives().clear();
  context->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(path);
  ASSERT_EQ(ProcessReports(context.get()), 1);
  size_t lines = 0;
  for (const RecordedPrimitive &r : RecordedPrimitives())
    if (r.colour == 0x123456 && r.points.size() == 2) ++lines;
  EXPECT_EQ(lines, 3u + 5u);  // the fan at the start and every 2 m up to the 10th point
}

}  // namespace
