// Report drawing of paths: vertices placed at path points against placements worked out here (every
// heading, far from the origin), steered wheels perpendicular to the line to the centre of turn, labels
// upright at every heading, discrete positions, listed distances, spaced outlines, the path line with
// its path-number labels, the errored line and the stop flag.
#include "OutlineFixture.h"
#include "ReportPathFixture.h"

#include "inc/GlobalVariables.h"

#include <cmath>
#include <string>

namespace {

constexpr double kTol = 1e-7;

// The world point of unit coordinates (x rearwards along angle, y across to its left) about datum.
sPoint UnitToWorld(const sPoint &datum, double angle, double x, double y) {
  return sPoint{datum.x + x * std::cos(angle) - y * std::sin(angle), datum.y + x * std::sin(angle) + y * std::cos(angle), 0.0};
}
void ExpectPoint(const sPoint &got, const sPoint &want, double tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}
sPolarPoint Polar(double x, double y) { return sPolarPoint{std::hypot(x, y), std::atan2(y, x), 0.0, 0.0}; }

using ReportDraw = ReportPathTest;

TEST_F(ReportDraw, VerticesFollowEveryUnitAtEveryPlacement) {
  TestVehicle t = MakeTractorSemitrailer();
  for (const Placement &p : kPlacements) {
    PathHeader *&path = MakePath(t);
    PathPoint *point = First(path);
    UnitLocation *u = PathPointUnits(point);
    u[0].Point = p.at;
    u[0].Angle = Wrap(p.heading + kPi);
    u[1].Angle = Wrap(p.heading + kPi + 0.4);  // the trailer articulated
    CalculateSpinePointsFromAngles(path, point, 1);
    u[1].AxleHeightAdjustment[2] = 0.25;
    for (int32_t unit = 0; unit < 2; ++unit) {
      // A point (3, 1) from a base (2, -0.5) of the unit, the unit's own angle; then moved 0.25 to the
      // left by height index 2 on the trailer.
      const sPolarPoint base = Polar(2.0, -0.5), local = Polar(3.0, 1.0);
      sPoint got;
      ASSERT_EQ(CalculateReportVertexLocation(point, &base, -1, unit == 1 ? 2 : -1, unit, &local, &got), 1);
      const double side = unit == 1 ? 0.25 : 0.0;
      ExpectPoint(got, UnitToWorld(u[unit].Point, u[unit].Angle, 5.0, 0.5 + side));
      EXPECT_EQ(got.z, 0.0);
      // The cut-in pivot ignores the base.
      ASSERT_EQ(CalculateReportVertexLocation(point, &base, -4, -1, unit, &local, &got), 1);
      ExpectPoint(got, UnitToWorld(u[unit].Point, u[unit].Angle, u[unit].EFCutInPtOffset + 3.0, 1.0));
    }
    // The drag marker: the local point about the marker, no unit angle.
    path->DragMarkerLocation = p.at;
    const sPolarPoint base{}, local = Polar(3.0, 4.0);
    sPoint got;
    ASSERT_EQ(CalculateReportVertexLocation(point, &base, -1, 0, -2, &local, &got), 1);
    ExpectPoint(got, sPoint{p.at.x + 3.0, p.at.y + 4.0, 0.0});
    // A unit the vehicle lacks is refused.
    EXPECT_EQ(CalculateReportVertexLocation(point, &base, -1, -1, 2, &local, &got), -1);
    DropPath(&path);
  }
}

// Wheels of the car's rear axle, given the self-steering flags, turned with the car's steering in the
// section's direction: a locked axle keeps the unit angle, a free one stands perpendicular to the line
// from its centre to the centre of turn.
TEST_F(ReportDraw, SteeredWheelsLockedOrPerpendicularToTheCentreOfTurn) {
  TestVehicle t = MakeCar();
  struct Case {
    uint32_t flags;
    int32_t direction;
    bool turns;
  };
  const Case cases[] = {
      {1, 0, false},       // self-steering, not freed forwards: locked
      {1 | 16, 1, true},   // freed in reverse
      {1, 1, false},
      {1 | 8, 0, true},
      {2 | 8, 0, false},   // the other rule: locked where its bit is set
      {2 | 8, 1, true},
  };
  for (const Placement &p : kPlacements)
    for (const Case &c : cases) {
      PathHeader *&path = MakeRunPath(t, p, {{c.direction, 1}}, 0.5);
      SpineUnit &unit = Unit(path, 0);
      const int32_t axle = unit.TotalAxlesFront + 1;
      SpineAxle &rear = unit.RearAxles[1];
      rear.Type = -23;
      rear.Flags = c.flags;
      rear.FrictionFactor = 0.0;
      PathPoint *point = Last(path);
      point->PhysicalSteeringAngle = 0.3;
      UnitLocation &R = PathPointUnits(point)[0];
      R.EFCutInPtOffset = rear.Offset.x - 1.0;  // the axle 1 m behind the cut-in point
      const sPolarPoint base = Polar(rear.Offset.x, 0.0);
      const sPolarPoint ahead = Polar(1.0, 0.0);
      const sPolarPoint origin{};
      sPoint T, A;
      ASSERT_EQ(CalculateReportVertexLocation(point, &base, axle, -1, 0, &origin, &T), 1);
      ASSERT_EQ(CalculateReportVertexLocation(point, &base, axle, -1, 0, &ahead, &A), 1);
      const double wheel = std::atan2(A.y - T.y, A.x - T.x);
      if (!c.turns) {
        EXPECT_NEAR(Wrap(wheel - R.Angle), 0.0, 1e-9) << c.flags;
      } else {
        // Ackermann: the car turns about the point on the cut-in perpendicular, wheelbase / tan(steer)
        // to the left of travel.
        const double wheelbase = std::fabs(R.EFCutInPtOffset - unit.EFSteeredAxleOffset);
        const sPoint E = Along(R.Point, R.EFCutInPtOffset, R.Angle);
        const sPoint C = Along(E, wheelbase / std::tan(0.3), R.Angle - kPi / 2.0);
        EXPECT_GT(std::fabs(Wrap(wheel - R.Angle)), 1e-3) << c.flags;
        EXPECT_NEAR(std::cos(wheel) * (C.x - T.x) + std::sin(wheel) * (C.y - T.y), 0.0, 1e-6) << c.flags;
      }
      // Steering records (axle -2) turn by the steering itself.
      ASSERT_EQ(CalculateReportVertexLocation(point, &base, -2, -1, 0, &ahead, &A), 1);
      ASSERT_EQ(CalculateReportVertexLocation(point, &base, -2, -1, 0, &origin, &T), 1);
      EXPECT_NEAR(Wrap(std::atan2(A.y - T.y, A.x - T.x) - R.Angle - 0.3), 0.0, 1e-9);
      DropPath(&path);
    }
}

// A centre of turn on the wheel's pivot leaves the unit angle (no NaN reaches the drawing).
TEST_F(ReportDraw, CentreOfTurnOnThePivotKeepsTheUnitAngle) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 1}}, 0.5);
  SpineUnit &unit = Unit(path, 0);
  SpineAxle &rear = unit.RearAxles[1];
  rear.Type = -23;
  rear.Flags = 1 | 8;
  PathPoint *point = Last(path);
  UnitLocation &R = PathPointUnits(point)[0];
  // Steering so hard that the centre of turn falls on the axle: wheelbase / tan(steer) = 0 at pi/2.
  point->PhysicalSteeringAngle = kPi / 2.0;
  R.EFCutInPtOffset = rear.Offset.x;
  const sPolarPoint base = Polar(rear.Offset.x, 0.0), ahead = Polar(1.0, 0.0);
  sPoint A;
  ASSERT_EQ(CalculateReportVertexLocation(point, &base, unit.TotalAxlesFront + 1, -1, 0, &ahead, &A), 1);
  EXPECT_TRUE(std::isfinite(A.x) && std::isfinite(A.y));
  ExpectPoint(A, UnitToWorld(R.Point, R.Angle, rear.Offset.x + 1.0, 0.0), 1e-6);
}

// Labels read upright at every heading: the drawn rotation is the intended one or turned by pi, never
// beyond pi/2 either way; a turned label shows its turned text with its corners swapped.
TEST_F(ReportDraw, LabelsReadUprightAtEveryHeading) {
  TestVehicle t = MakeCar();
  outlines = NewShapeOutlines();
  ASSERT_EQ(AddOutlineLabel(outlines, 0, 0, nullptr, -1, 0, 1.0, 0.5, 0.0, 2.0, 0.4, 0, u"AB"), 1);
  CountOutlineVertices(outlines);
  auto *label = static_cast<ShapeLabel *>(outlines->Records.Head);
  std::u16string turned(label->TurnedText), text(label->Text);
  for (int32_t k = 0; k < 16; ++k) {
    const double heading = -kPi + k * kPi / 8.0;  // due west (-pi and pi) included
    Placement p{{-4.0e5 + k, 9.0e5, 0.0}, heading};
    PathHeader *&path = MakeRunPath(t, p, {{0, 1}}, 1.0);
    RecordedPrimitives().clear();
    ASSERT_EQ(CalculateShapePolyLine(context.get(), outlines, Last(path), 1, nullptr), 1);
    ASSERT_EQ(RecordedPrimitives().size(), 1u);
    const RecordedPrimitive &r = RecordedPrimitives()[0];
    EXPECT_EQ(r.kind, DOFUNC_Text);
    EXPECT_EQ(r.unitNumber, 1);
    const UnitLocation &R = PathPointUnits(Last(path))[0];
    const double intended = R.Angle + kPi + label->Angle;  // along the travel direction
    EXPECT_LE(std::fabs(r.rotation), kPi / 2.0 + 1e-12) << heading;
    const double turnedBy = std::fabs(Wrap(r.rotation - intended));
    const sPoint c1 = UnitToWorld(R.Point, R.Angle, FromPolar(label->Corner1).x, FromPolar(label->Corner1).y);
    const sPoint c2 = UnitToWorld(R.Point, R.Angle, FromPolar(label->Corner2).x, FromPolar(label->Corner2).y);
    if (turnedBy < 1e-9) {
      EXPECT_EQ(r.text, text) << heading;
      ExpectPoint(r.position, c1);
      ExpectPoint(r.corner, c2);
    } else {
      EXPECT_NEAR(turnedBy, kPi, 1e-9) << heading;
      EXPECT_EQ(r.text, turned) << heading;
      ExpectPoint(r.position, c2);
      ExpectPoint(r.corner, c1);
    }
    // Due west (unit heading pi) is always turned.
    if (std::fabs(std::fabs(heading) - kPi) < 1e-12) {
      EXPECT_NEAR(turnedBy, kPi, 1e-9);
    }
    DropPath(&path);
  }
}

TEST_F(ReportDraw, PolylinesGoLastVertexFirstWithTheirUnitNumber) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = MakeRunPath(t, kPlacements[1], {{0, 2}}, 1.0);
  outlines = NewShapeOutlines();
  const OutlineXY square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}};
  ASSERT_EQ(AddOutlinePoints(outlines, 1, 0, nullptr, -1, -1, square, 4, true, 1), 1);
  CountOutlineVertices(outlines);
  ASSERT_EQ(CalculateShapePolyLine(context.get(), outlines, Last(path), 1, nullptr), 1);
  ASSERT_EQ(RecordedPrimitives().size(), 1u);
  const RecordedPrimitive &r = RecordedPrimitives()[0];
  EXPECT_EQ(r.unitNumber, 2);
  EXPECT_EQ(context->UnitNumber, 0);
  EXPECT_EQ(r.filled, 1);
  EXPECT_EQ(r.colour, -1);  // no current attribute: none set by this entry
  const UnitLocation &R = PathPointUnits(Last(path))[1];
  ASSERT_EQ(r.points.size(), 4u);
  for (int32_t i = 0; i < 4; ++i) ExpectPoint(r.points[i], UnitToWorld(R.Point, R.Angle, square[3 - i].x, square[3 - i].y));
  // The direction switch: a forward point is not drawn for the reverse switch.
  RecordedPrimitives().clear();
  ASSERT_EQ(CalculateShapePolyLine(context.get(), outlines, Last(path), 2, nullptr), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());
}

TEST_F(ReportDraw, StretchLinesOnlyInTestingMode) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 1}}, 1.0);
  outlines = NewShapeOutlines();
  ASSERT_EQ(AddLengthStretchLine(outlines, 0, 0, nullptr, 1.0, 1e-6, STRETCH_Front), 1);
  for (int32_t testing : {0, 1}) {
    gGlobals->HiddenTestingMode = testing;
    RecordedPrimitives().clear();
    ASSERT_EQ(CalculateShapePolyLine(context.get(), outlines, Last(path), 1, nullptr), 1);
    EXPECT_EQ(RecordedPrimitives().size(), size_t(testing));
    if (testing) {
      EXPECT_EQ(RecordedPrimitives()[0].kind, DOFUNC_StretchLine);
    }
  }
  gGlobals->HiddenTestingMode = 0;
}

TEST_F(ReportDraw, StopFlagEndsTheDrawingWithZero) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 3}}, 1.0);
  AddDatumMarker();
  AddDatumMarker();
  AddDatumMarker();
  StopRecordingAfter() = 1;
  EXPECT_EQ(CalculateShapePolyLine(context.get(), outlines, Last(path), 1, nullptr), 0);
  EXPECT_EQ(RecordedPrimitives().size(), 1u);
  // Every entry answers 0 and draws nothing more.
  context->PositionFlags = POSITION_Start | POSITION_End;
  EXPECT_EQ(DrawReportOutlines(context.get(), outlines), 0);
  EXPECT_EQ(DrawPathLineAndLabels(context.get(), SectionAt(path, 0), nullptr), 0);
  EXPECT_EQ(DrawErroredPathLine(context.get(), SectionAt(path, 0), nullptr), 0);
  EXPECT_EQ(DrawReportLine(context.get(), &Last(path)->FrontPathLocationPoint, &First(path)->FrontPathLocationPoint), 0);
  EXPECT_EQ(RecordedPrimitives().size(), 1u);
}

// Discrete positions over a path forward, reverse, forward (4 steps each).
TEST_F(ReportDraw, DiscretePositions) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[2], {{0, 4}, {1, 4}, {0, 4}}, 1.0);
  AddDatumMarker();
  auto datumAt = [&](int32_t index) { return PathPointUnits(PointAt(path, index))[0].Point; };
  struct Case {
    uint32_t flags;
    std::vector<int32_t> points;  // indexes of the points drawn at, in order
  };
  const Case cases[] = {
      {POSITION_Start, {0}},
      {POSITION_End, {12}},
      {POSITION_Start | POSITION_End, {12, 0}},
      {POSITION_DirectionChange, {4, 8}},                             // the reverse run's start in the second pass
      {POSITION_DirectionChange | POSITION_SectionStart, {0, 4, 8}},  // no separate direction changes
      {POSITION_SectionStart, {0, 4, 8}},
  };
  for (const Case &c : cases) {
    RecordedPrimitives().clear();
    context->PositionFlags = c.flags;
    ASSERT_EQ(DrawReportOutlines(context.get(), outlines), 1) << c.flags;
    const std::vector<sPoint> drawn = DrawnPoints();
    ASSERT_EQ(drawn.size(), c.points.size()) << c.flags;
    // The forward pass draws with the first attribute, the reverse pass with the second.
    std::vector<sPoint> want;
    for (int32_t i : c.points) want.push_back(datumAt(i));
    for (const sPoint &w : want) {
      bool found = false;
      for (const sPoint &d : drawn) found = found || (std::fabs(d.x - w.x) < kTol && std::fabs(d.y - w.y) < kTol);
      EXPECT_TRUE(found) << c.flags;
    }
  }
  // Requested points: every unit placed at each stepped section's request, up to a new section.
  RecordedPrimitives().clear();
  SectionAt(path, 2)->StatusFlags = 2;
  context->PositionFlags = POSITION_RequestedPoint;
  ASSERT_EQ(DrawReportOutlines(context.get(), outlines), 1);
  const std::vector<sPoint> drawn = DrawnPoints();
  ASSERT_EQ(drawn.size(), 2u);  // the forward section's request in the first pass, the reverse one's in the second
  ExpectPoint(drawn[0], SectionAt(path, 0)->RequestedPoint);
  ExpectPoint(drawn[1], SectionAt(path, 1)->RequestedPoint);
}

TEST_F(ReportDraw, DiscreteOffsetsAtTheFirstPointAtOrBeyond) {
  TestVehicle t = MakeCar();
  // 12,000 long in steps of 700, factor 1: offsets 0, 5000 and 20000.
  PathHeader *path = MakeRunPath(t, kPlacements[3], {{0, 17}, {0, 1}}, 12000.0 / 18.0);
  AddDatumMarker();
  LinkedList offsets{};
  std::vector<SubReportDiscreteOffset> rows(3);
  const int32_t values[] = {0, 5000, 20000};
  for (int32_t i = 0; i < 3; ++i) {
    rows[i].DiscreteOffset = values[i];
    rows[i].Header.Next = i < 2 ? &rows[i + 1] : nullptr;
  }
  offsets.Head = &rows[0];
  offsets.Tail = &rows[2];
  context->DiscreteOffsetList = &offsets;
  context->PositionFlags = POSITION_DiscreteOffsets;
  ASSERT_EQ(DrawReportOutlines(context.get(), outlines), 1);
  const std::vector<sPoint> drawn = DrawnPoints();
  ASSERT_EQ(drawn.size(), 2u);
  ExpectPoint(drawn[0], PathPointUnits(First(path))[0].Point);
  int32_t at = 0;
  while (PointAt(path, at)->DistanceFromStartofPathInDU < 5000.0) ++at;
  EXPECT_EQ(at, 8);  // 8 x 666.67 = 5333
  ExpectPoint(drawn[1], PathPointUnits(PointAt(path, at))[0].Point);
  // With factor 0.5 the 20000 offset lies at 10000 and is drawn too.
  RecordedPrimitives().clear();
  path->HostData.DBUnitToDwgDistanceFactor = 0.5;
  ASSERT_EQ(DrawReportOutlines(context.get(), outlines), 1);
  EXPECT_EQ(DrawnPoints().size(), 3u);
  context->DiscreteOffsetList = nullptr;
}

TEST_F(ReportDraw, SpacedOutlinesAreASpacingApart) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[4], {{0, 12}}, 1000.0);
  AddDatumMarker();
  context->SpacedMode = 1;
  context->SpacingDistance = 3000.0;
  ASSERT_EQ(DrawReportOutlines(context.get(), outlines), 1);
  const std::vector<sPoint> drawn = DrawnPoints();
  ASSERT_EQ(drawn.size(), 4u);
  for (size_t i = 0; i < drawn.size(); ++i)
    ExpectPoint(drawn[i], PathPointUnits(PointAt(path, int32_t(12 - 3 * i)))[0].Point, 1e-6);
  // A spacing not above 0 draws nothing.
  for (double s : {0.0, -5.0}) {
    RecordedPrimitives().clear();
    context->SpacingDistance = s;
    ASSERT_EQ(DrawReportOutlines(context.get(), outlines), 1);
    EXPECT_TRUE(RecordedPrimitives().empty());
  }
}

// Path-number labels of a run with factor 1: where the summed step length first exceeds half a spacing
// and then each spacing more (spacing 33,000,000, or half the run when shorter).
TEST_F(ReportDraw, PathNumberLabelsAlongTheRun) {
  TestVehicle t = MakeCar();
  gGlobals->TemplateDrawingSettings.PathLabelHeight = 500000;
  struct Case {
    int32_t steps;
    double step;
    std::vector<double> after;
  };
  const Case cases[] = {
      {100, 100000.0, {2.5e6, 7.5e6}},
      {140, 500000.0, {16.5e6, 49.5e6}},
  };
  for (const Case &c : cases) {
    RecordedPrimitives().clear();
    PathHeader *&path = MakeRunPath(t, kPlacements[1], {{0, c.steps}}, c.step, 0.0);
    path->HostData.ID = 7;
    attributes.ReportFlags = 0x100;  // labels only
    context->PathLineMode = 1;
    ASSERT_EQ(DrawReportOutlines(context.get(), nullptr), 1);
    std::vector<const RecordedPrimitive *> texts;
    for (const RecordedPrimitive &r : RecordedPrimitives())
      if (r.kind == DOFUNC_Text) texts.push_back(&r);
    ASSERT_EQ(texts.size(), c.after.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      int32_t k = 0;
      double sum = 0.0;
      while (sum <= c.after[i]) sum += c.step, ++k;
      const sPoint &at = PointAt(path, k)->FrontPathLocationPoint;
      ExpectPoint(sPoint{(texts[i]->position.x + texts[i]->corner.x) / 2, (texts[i]->position.y + texts[i]->corner.y) / 2, 0},
                  at, 1e-6);
      EXPECT_EQ(texts[i]->text, u"7");
      const double h = 500000.0 * 1e-6 * 3.0;  // the setting x the vehicle's factor x 3
      EXPECT_NEAR(texts[i]->height, h, 1e-12);
      EXPECT_NEAR(texts[i]->width, h * 0.8, 1e-12);
    }
    // One character: a circle of 1.2 h about each label.
    int32_t circles = 0;
    for (const RecordedPrimitive &r : RecordedPrimitives()) {
      if (r.kind != DOFUNC_Circle) continue;
      EXPECT_NEAR(r.radius, 1.2 * 1.5, 1e-12);
      ++circles;
    }
    EXPECT_EQ(circles, int32_t(c.after.size()));
    DropPath(&path);
  }
  // Three characters: no circle; the line comes with 0x300; nothing in preview.
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 4}}, 1.0);
  path->HostData.ID = 123;
  attributes.ReportFlags = 0x300;
  RecordedPrimitives().clear();
  ASSERT_EQ(DrawReportOutlines(context.get(), nullptr), 1);
  int32_t texts = 0, circles = 0, lines = 0;
  for (const RecordedPrimitive &r : RecordedPrimitives()) {
    texts += r.kind == DOFUNC_Text;
    circles += r.kind == DOFUNC_Circle;
    lines += r.kind == DOFUNC_Polyline;
    if (r.kind == DOFUNC_Polyline) {
      EXPECT_EQ(r.points.size(), 5u);
    }
    if (r.kind == DOFUNC_Text) {
      EXPECT_EQ(r.text, u"123");
    }
  }
  EXPECT_EQ(texts, 2);
  EXPECT_EQ(circles, 0);
  EXPECT_EQ(lines, 1);
  RecordedPrimitives().clear();
  context->PathPreview = 1;
  ASSERT_EQ(DrawReportOutlines(context.get(), nullptr), 1);
  EXPECT_EQ(RecordedPrimitives().size(), 1u);  // the line alone
  context->PathLineMode = 0;
}

// The errored line runs from the last point through the requests the calculation did not reach.
TEST_F(ReportDraw, ErroredPathLineThroughTheUnreachedRequests) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 3}}, 1.0);
  PathSection *a = SectionAt(path, 0);
  a->RequestedPoint = sPoint{10.0, 0.0, 0.0};
  for (double y : {5.0, 9.0}) {
    PathSection *s = CreatePathSection(path, nullptr, nullptr);
    s->StatusFlags = 64;
    s->Command = 1;
    s->StartPoint = nullptr;
    s->RequestedPoint = sPoint{10.0, y, 0.0};
  }
  SectionAt(path, 2)->Command = 0;  // a section without a command ends the line
  context->ErroredMode = 1;
  context->PositionFlags = POSITION_ErroredLine;
  ASSERT_EQ(DrawReportOutlines(context.get(), nullptr), 1);
  ASSERT_EQ(RecordedPrimitives().size(), 1u);  // the errored mode draws one pass only
  const std::vector<sPoint> &line = RecordedPrimitives()[0].points;
  ASSERT_EQ(line.size(), 3u);
  ExpectPoint(line[0], Last(path)->FrontPathLocationPoint);
  ExpectPoint(line[1], sPoint{10.0, 0.0, 0.0});
  ExpectPoint(line[2], sPoint{10.0, 5.0, 0.0});
}

TEST_F(ReportDraw, PointDirection) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{1, 2}, {0, 2}}, 1.0);
  EXPECT_EQ(GetPointDirection(path, SectionAt(path, 1), PointAt(path, 1)), 0);  // the section given
  EXPECT_EQ(GetPointDirection(path, nullptr, PointAt(path, 1)), 1);              // the point's section
  EXPECT_EQ(GetPointDirection(path, nullptr, First(path)), 1);                   // the first section
  EXPECT_EQ(GetPointDirection(nullptr, nullptr, nullptr), 0);
}

}  // namespace
