// The calculation helpers and the drawing support of junctions against references written here: the
// design speed of a curve, the smallest radius along circles and compound curves at every rotation, far
// from the origin, at several drawing-unit factors, walked both ways and started at several vertices;
// head-up display values, the trace lines and marker; the radii of the cross-section, style tests, the
// drawing record, arcs drawn as chords within the kerb band, compass names, layer names; and the two
// warning tables.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_styles.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Warnings.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// A circle (or an arc of it) as a polyline of n vertices: centre c, radius r, from angle a0 turning by
// sweep (negative: clockwise).
sPLine ArcPolyline(const sPoint &c, double r, double a0, double sweep, int n) {
  // Each vertex is added with bulge 0, so the arc becomes straight chords. The caller owns the
  // vertices and has to Drop the returned line.
  sPLine line;
  for (int i = 0; i < n; ++i) {
    // Dividing by n - 1 puts the first vertex at a0 and the last at a0 + sweep exactly, so n must
    // be at least 2.
    const double a = a0 + sweep * i / (n - 1);
    const sPoint p{c.x + r * std::cos(a), c.y + r * std::sin(a), 0.0};
    line.Add(&p, 0.0, 0, 0, nullptr);
  }
  return line;
}

// The primitives a drawing context hands on: each polyline's points and closed flag.
struct DrawnPolylines {
  // One list serves the whole process, so a test must clear it before drawing or it also counts
  // the polylines of earlier draws.
  static std::vector<std::vector<sPoint>> &Lines() {
    static std::vector<std::vector<sPoint>> lines;
    return lines;
  }
  static int32_t Callback(DoFuncData *context) {
    // Other kinds of primitive are passed over. An arc handed on as an arc would leave the list
    // empty and fail the size checks of the drawing test.
    if (context->Kind == DOFUNC_Polyline && context->Polyline) {
      std::vector<sPoint> points;
      // The points are copied during the callback because the polyline belongs to the context and
      // may be a scratch one that is emptied once the draw call returns.
      for (const sPLineVertex *v = context->Polyline->GetFirstVertex(); v; v = v->Next) points.push_back(v->Point);
      Lines().push_back(points);
    }
    context->Kind = 0;
    return 1;
  }
};

// The smallest radius of the circles through each vertex, the point half a chord further along the
// line and the point a chord further, written out with the circumcentre formula (the reference).
double ReferenceMinimumRadius(const sPLine &line, double chord) {
  // Bulges and the closed flag are not read, so this reference holds for open lines of straight
  // segments.
  std::vector<sPoint> p;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) p.push_back(v->Point);
  // Walks forward from vertex i by the length d, segment by segment, and returns false when the
  // line ends first. The same d measured along the line, not as the crow flies, is what sets the
  // half-chord and chord points.
  auto along = [&p](size_t i, double d, sPoint *out) {
    for (size_t k = i; k + 1 < p.size(); ++k) {
      const double len = std::hypot(p[k + 1].x - p[k].x, p[k + 1].y - p[k].y);
      if (d <= len) {
        // There is no division by zero on doubled vertices: d starts above zero, and a remainder
        // of exactly zero is taken by the segment before, so a segment of length 0 fails the test
        // above and is skipped.
        const double t = d / len;
        *out = sPoint{p[k].x + (p[k + 1].x - p[k].x) * t, p[k].y + (p[k + 1].y - p[k].y) * t, 0.0};
        return true;
      }
      d -= len;
    }
    return false;
  };
  double best = INFINITY;
  for (size_t i = 0; i < p.size(); ++i) {
    sPoint b{}, c{};
    // The length left to the end shrinks from vertex to vertex, so once one vertex has no full
    // chord ahead the later ones have none either and the loop can stop.
    if (!along(i, chord / 2.0, &b) || !along(i, chord, &c)) break;
    // Relative to a, so that coordinates far from the origin lose nothing.
    const double bx = b.x - p[i].x, by = b.y - p[i].y, cx = c.x - p[i].x, cy = c.y - p[i].y;
    // Twice the cross product of the two offsets. For a = (0,0), b = (1,1), c = (2,0) it is -4,
    // then ux = (0 - 4) / -4 = 1 and uy = (4 - 4) / -4 = 0, which gives radius 1 about (1,0). The
    // turning sense changes the sign of d but not the radius.
    const double d = 2.0 * (bx * cy - by * cx);
    const double ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d;
    const double uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d;
    // Three points in line give d = 0 and a radius that is infinite or not a number. With best as
    // the first argument std::min keeps best in both cases.
    best = std::min(best, std::hypot(ux, uy));
  }
  return best;
}

}  // namespace

// Builds on the standards fixture and adds one shortcut that makes a roundabout from a plan. The
// tests then overwrite fields of the junction directly to reach the case they need.
class CalcHelpersTest : public StandardsTest {
 protected:
  // A function that returns a value cannot use ASSERT, so a failed build is recorded here and the
  // pointer still returned. Tests that go on to use it should assert it again.
  Junction *Build(const RoundaboutPlan &plan, const LayoutTransform &t = {}) {
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, t);
    EXPECT_NE(j, nullptr);
    return j;
  }
};

// ---- Speed and radius --------------------------------------------------------------------------------------

TEST_F(CalcHelpersTest, DesignSpeedOfACurve) {
  // One km/h in database units per second: with 1e6 units to the metre, 1e9 units to the kilometre
  // divided by 3600 seconds.
  const double kmh = 277777.77777777775;
  struct Case {
    double radius, expected;
  } cases[] = {{0.0, 0.0}, {20.0, 7534467.05}, {100.0, 14113862.27}, {1000.0, 38339371.51}};
  // The radius goes in as metres and the speed comes out in database units per second: 7534467.05
  // / 277777.78 = 27.124 km/h for 20 m. Radius 0 must give speed 0.
  for (const Case &c : cases) EXPECT_NEAR(CalcSpeedFromRadius(c.radius, 0.0), c.expected, 0.01) << c.radius;
  EXPECT_NEAR(CalcSpeedFromRadius(20.0, 0.0) / kmh, 27.124, 5e-4);
  EXPECT_NEAR(CalcSpeedFromRadius(100.0, 0.0) / kmh, 50.810, 5e-4);
  // Beyond 100 km/h the friction is 0.15, below 2 km/h it is 1.
  EXPECT_NEAR(CalcSpeedFromRadius(1000.0, 0.0), std::sqrt(127.0 * 1000.0 * 0.15) * kmh, 1e-6);
  // sqrt(1.27) is about 1.13 km/h, which lies below the 2 km/h limit, while the 1000 m case above
  // gives about 138 km/h and so lies beyond the upper one.
  EXPECT_NEAR(CalcSpeedFromRadius(0.01, 0.0), std::sqrt(127.0 * 0.01 * 1.0) * kmh, 1e-6);
  // Superelevation adds to the friction.
  EXPECT_GT(CalcSpeedFromRadius(50.0, 0.05), CalcSpeedFromRadius(50.0, 0.0));
  // A radius in database units shown in the drawing's speed unit (km/h without one), at any factor.
  for (double factor : {1.0, 1e-3, 0.0}) {
    RoundaboutPlan plan;
    plan.factor = factor;
    Junction *j = Build(plan);
    ASSERT_NE(j, nullptr);
    // 20 m in the units of the drawing: 20e6 at factor 1 and 20000 at 1e-3. A factor of 0 has to
    // count as 1. The speed is therefore the 27.124 km/h of the 20 m case above each time.
    const double units = 20e6 * (factor == 0.0 ? 1.0 : factor);
    EXPECT_NEAR(ConvertRadiusToDisplaySpeed(j, units), 27.124, 5e-4) << factor;
  }
}

TEST_F(CalcHelpersTest, SmallestRadiusAlongALineAtEveryOrientationAndScale) {
  for (double factor : {1.0, 1e-3, 25.4}) {
    // One metre in drawing units. Every length and tolerance below is a multiple of it, so the
    // same checks hold at each factor.
    const double m = 1e6 * factor;
    // The second centre lies 750 km and 320 km from the origin, where a calculation on absolute
    // coordinates would lose digits that the tight comparison with the reference needs.
    for (const sPoint centre : {sPoint{0.0, 0.0, 0.0}, sPoint{7.5e5 * m, -3.2e5 * m, 0.0}}) {
      for (double start : {0.0, 2.0, GEN_PI, -1.1}) {
        // 360 vertices over 359 degrees put one at each degree. The circle stays open and ends one
        // degree short of its start, so no vertex is doubled.
        for (double sense : {1.0, -1.0}) {
          // A full circle of 50 m in 360 vertices.
          sPLine circle = ArcPolyline(centre, 50.0 * m, start, sense * 2.0 * GEN_PI * 359.0 / 360.0, 360);
          double radius = -1.0;
          sPoint point{}, c{};
          ASSERT_EQ(FindMinimumRadiusOnPolyline(&circle, &radius, &point, &c, 10.0 * m, nullptr, nullptr, 0.0, nullptr), 1);
          // Points between vertices lie inside the circle by up to 1.9 mm, which makes the three-point
          // circles a little larger: 50.11 m at the smallest.
          EXPECT_NEAR(radius, ReferenceMinimumRadius(circle, 10.0 * m), 1e-9 * radius) << factor << " " << start;
          // The allowance is 0.125 m, just wide enough for the 50.11 m that the chords produce.
          // The tight check is the one against the reference.
          EXPECT_NEAR(radius, 50.0 * m, 0.0025 * 50.0 * m);
          EXPECT_NEAR(Distance2D(&c, &centre), 0.0, 0.0025 * 50.0 * m);
          EXPECT_NEAR(Distance2D(&point, &centre), 50.0 * m, 0.0025 * 50.0 * m);
          // The centre limit: within 1 m of the true centre is refused, farther than 1 m from it is too.
          EXPECT_EQ(FindMinimumRadiusOnPolyline(&circle, &radius, &point, &c, 10.0 * m, nullptr, nullptr, 1.0 * m, &centre), -1);
          // The sign of the limit chooses the side: a positive one refuses centres nearer to the
          // given point than the limit, a negative one refuses centres farther away than its size.
          // A refusal of all circles returns -1.
          EXPECT_EQ(FindMinimumRadiusOnPolyline(&circle, &radius, &point, &c, 10.0 * m, nullptr, nullptr, -1.0 * m, &centre), 1);
          // 100 m away against a limit of 1 m, so the few centimetres by which the found centre
          // may be off cannot change the outcome.
          const sPoint away{centre.x + 100.0 * m, centre.y, 0.0};
          EXPECT_EQ(FindMinimumRadiusOnPolyline(&circle, &radius, &point, &c, 10.0 * m, nullptr, nullptr, 1.0 * m, &away), 1);
          EXPECT_EQ(FindMinimumRadiusOnPolyline(&circle, &radius, &point, &c, 10.0 * m, nullptr, nullptr, -1.0 * m, &away), -1);
          circle.Drop();
          // A compound curve, 80 m then 30 m: the sharper part is found, its middle on the 30 m arc.
          const double a0 = start, s1 = sense * 1.0;
          sPLine compound = ArcPolyline(centre, 80.0 * m, a0, s1, 120);
          const sPoint join = compound.GetLastVertex()->Point;
          // The direction from the join back to the first centre. Placing the second centre on
          // that same radius gives both arcs a common tangent at the join, so no kink there can
          // pass for a smaller radius.
          const double toCentre = a0 + s1 + GEN_PI;
          const sPoint c2{join.x + 30.0 * m * std::cos(toCentre), join.y + 30.0 * m * std::sin(toCentre), 0.0};
          sPLine sharp = ArcPolyline(c2, 30.0 * m, a0 + s1, sense * 1.5, 80);
          // The first vertex of the sharp arc is the join itself, which the compound line already
          // ends with. Starting at the second avoids a segment of length 0.
          for (const sPLineVertex *v = sharp.GetFirstVertex()->Next; v; v = v->Next) compound.Add(&v->Point, 0.0, 0, 0, nullptr);
          sharp.Drop();
          ASSERT_EQ(FindMinimumRadiusOnPolyline(&compound, &radius, &point, &c, 5.0 * m, nullptr, nullptr, 0.0, nullptr), 1);
          EXPECT_NEAR(radius, ReferenceMinimumRadius(compound, 5.0 * m), 1e-9 * radius);
          EXPECT_NEAR(radius, 30.0 * m, 0.01 * 30.0 * m);
          // The point reported must lie on the 30 m arc, which shows that it belongs to the radius
          // found and not to the gentler part.
          EXPECT_NEAR(Distance2D(&point, &c2), 30.0 * m, 0.01 * 30.0 * m);
          compound.Drop();
        }
      }
    }
  }
  // Shorter than one chord: none, and the radius is left alone.
  sPLine shortLine = ArcPolyline(sPoint{0, 0, 0}, 50.0, 0.0, 0.1, 5);
  // The line is 50 x 0.1 = 5 long against a chord of 10. The odd start value shows whether a
  // failed search writes to the output.
  double radius = 123.0;
  EXPECT_EQ(FindMinimumRadiusOnPolyline(&shortLine, &radius, nullptr, nullptr, 10.0, nullptr, nullptr, 0.0, nullptr), -1);
  EXPECT_EQ(radius, 123.0);
  shortLine.Drop();
  EXPECT_EQ(FindMinimumRadiusOnPolyline(nullptr, &radius, nullptr, nullptr, 10.0, nullptr, nullptr, 0.0, nullptr), -1);
}

TEST_F(CalcHelpersTest, SmallestRadiusBetweenGivenVertices) {
  // 80 m, then 30 m, then 80 m again: between the outer parts' vertices only the 80 m arcs are searched
  // when the window stops before the sharp part.
  sPLine line = ArcPolyline(sPoint{0, 0, 0}, 80.0, 0.0, 1.0, 100);
  const sPoint join = line.GetLastVertex()->Point;
  const sPoint c2{join.x + 30.0 * std::cos(1.0 + GEN_PI), join.y + 30.0 * std::sin(1.0 + GEN_PI), 0.0};
  sPLine sharp = ArcPolyline(c2, 30.0, 1.0, 1.0, 60);
  for (const sPLineVertex *v = sharp.GetFirstVertex()->Next; v; v = v->Next) line.Add(&v->Point, 0.0, 0, 0, nullptr);
  sharp.Drop();
  sPLineVertex *end = line.GetFirstVertex();
  // Stops at vertex 90 of the 0 to 99 on the 80 m arc, about 7 m before the join, so a 5 m chord
  // measured inside the first window stays clear of the sharp arc.
  for (int i = 0; i < 90; ++i) end = end->Next;
  double radius = 0.0;
  ASSERT_EQ(FindMinimumRadiusOnPolyline(&line, &radius, nullptr, nullptr, 5.0, nullptr, end, 0.0, nullptr), 1);
  EXPECT_NEAR(radius, 80.0, 0.1);
  // The same vertex now serves as the start, with null meaning that the search runs to the end of
  // the line, so the 30 m arc lies inside the window.
  ASSERT_EQ(FindMinimumRadiusOnPolyline(&line, &radius, nullptr, nullptr, 5.0, end, nullptr, 0.0, nullptr), 1);
  EXPECT_NEAR(radius, 30.0, 0.1);
  line.Drop();
}

TEST_F(CalcHelpersTest, SmallestRadiusOfAClosedCircleOfArcsFromEachVertex) {
  // Eight arcs of 45 degrees make a closed circle of 50 m: every point along it lies on the circle, so
  // from whichever vertex the walk starts, and whichever way the circle turns, the radius is exact.
  for (double sense : {1.0, -1.0}) {
    const sPoint c{-6e11, 2e11, 0.0};
    sPLine circle;
    for (int i = 0; i < 8; ++i) {
      const double a = sense * i * GEN_PI / 4.0;
      const sPoint p{c.x + 50e6 * std::cos(a), c.y + 50e6 * std::sin(a), 0.0};
      // A bulge is the tangent of a quarter of the arc's angle: 45 degrees is pi/4, hence pi/16. A
      // negative one turns clockwise, matching the order in which the vertices are laid.
      circle.Add(&p, sense * std::tan(GEN_PI / 16.0), 0, 0, nullptr);
    }
    // Closing turns the eighth vertex's bulge into the arc back to the first. A walk that starts
    // at the eighth vertex begins on that arc and fails if it is left out.
    circle.Closed = 1;
    for (sPLineVertex *start = circle.GetFirstVertex(); start; start = start->Next) {
      double radius = 0.0;
      sPoint centre{};
      ASSERT_EQ(FindMinimumRadiusOnPolyline(&circle, &radius, nullptr, &centre, 10e6, start, nullptr, 0.0, nullptr), 1);
      EXPECT_NEAR(radius, 50e6, 1e-6 * 50e6);
      EXPECT_NEAR(Distance2D(&centre, &c), 0.0, 1e-6 * 50e6);
    }
    circle.Drop();
  }
}

// ---- Display values and trace ---------------------------------------------------------------------------

TEST_F(CalcHelpersTest, HeadUpDisplayValuesAreBoundedAndNegativeOnesFlagged) {
  char16_t text[64];
  // The size is passed in bytes, not characters. This value is still within the bound, while the
  // slightly larger one below is replaced by the bound with a greater-than sign and gives -1.
  EXPECT_EQ(FormatJunctionHUDValue(nullptr, nullptr, 44444444.44444444, text, int32_t(sizeof text), 0), 1);
  EXPECT_EQ(std::u16string(text), u"44444444.44 ");
  EXPECT_EQ(FormatJunctionHUDValue(nullptr, nullptr, 44444444.45, text, int32_t(sizeof text), 0), -1);
  EXPECT_EQ(std::u16string(text), u"> 44444444 ");
  // A negative value is written out in full although the result is -1, so that result does not
  // mean that the text is missing.
  EXPECT_EQ(FormatJunctionHUDValue(nullptr, nullptr, -2.5, text, int32_t(sizeof text), 0), -1);
  EXPECT_EQ(std::u16string(text), u"-2.50 ");
  // Text cut to fit the buffer still counts as success.
  EXPECT_EQ(FormatJunctionHUDValue(nullptr, nullptr, 12.345, text, 8, 0), 1);
  EXPECT_EQ(std::u16string(text), u"12.") << "8 bytes hold three characters and the end";
}

TEST_F(CalcHelpersTest, TraceLinesStopAtSixteenAndMarkersHaveSevenVertices) {
  RoundaboutPlan plan;
  Junction *j = Build(plan);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(GetNextTraceLine(j), nullptr) << "trace lines off";
  j->TraceFlags |= kTraceLinesOn;
  // Each call hands out the next slot. After the last one the answer is null and no slot in use is
  // given out again until the lines are cleared.
  for (int i = 0; i < kJunctionTraceLines; ++i) EXPECT_EQ(GetNextTraceLine(j), &j->TraceLine[i].Path);
  EXPECT_EQ(GetNextTraceLine(j), nullptr);
  ClearJunctionTraceLines(j);
  EXPECT_EQ(GetNextTraceLine(j), &j->TraceLine[0].Path);

  // AB is (30, 40) and AC is (-40, 30), both 50 long, so the unit vectors and the offsets across
  // them come out as round numbers.
  const sPoint a{1e9, -2e9, 0.0}, b{1e9 + 30.0, -2e9 + 40.0, 0.0}, c{1e9 - 40.0, -2e9 + 30.0, 0.0};
  sPLine marker;
  AddTraceMarker(&a, &b, &c, 10.0, &marker);
  ASSERT_EQ(marker.Vertexes(), 7);
  std::vector<sPoint> p;
  for (const sPLineVertex *v = marker.GetFirstVertex(); v; v = v->Next) p.push_back(v->Point);
  // Across AB at B: (-0.8, 0.6) x 5 to the left, then to the right; then B, A, C; then across AC at C.
  EXPECT_NEAR(p[0].x, b.x - 4.0, 1e-6);
  EXPECT_NEAR(p[0].y, b.y + 3.0, 1e-6);
  EXPECT_NEAR(p[1].x, b.x + 4.0, 1e-6);
  EXPECT_NEAR(p[1].y, b.y - 3.0, 1e-6);
  // The middle vertices are the given points themselves and are compared exactly. The calculated
  // ends of the cross strokes need a tolerance.
  EXPECT_EQ(p[2].x, b.x);
  EXPECT_EQ(p[3].x, a.x);
  EXPECT_EQ(p[4].x, c.x);
  // AC has the direction (-0.8, 0.6), so its left normal is (-0.6, -0.8). Half the width of 10
  // gives the offset (-3, -4), and the last vertex mirrors it.
  EXPECT_NEAR(p[5].x, c.x - 3.0, 1e-6);
  EXPECT_NEAR(p[5].y, c.y - 4.0, 1e-6);
  EXPECT_NEAR(p[6].x, c.x + 3.0, 1e-6);
  EXPECT_NEAR(p[6].y, c.y + 4.0, 1e-6);
  marker.Drop();
}

TEST_F(CalcHelpersTest, SmallHelpersGiveTheirNeutralAnswers) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.0};
  plan.factor = 1e-3;
  Junction *j = Build(plan);
  ASSERT_NE(j, nullptr);
  auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
  arm->CurbWidth = 0.0;
  EXPECT_DOUBLE_EQ(GetArmCurbWidth(j, arm), 300.0 * 1000.0 * 1e-3) << "0 counts as 300 mm";
  arm->CurbWidth = 150.0;
  // A width other than 0 is used as given in millimetres: 150 x 1000 x 1e-3 is 150 again in this
  // millimetre drawing.
  EXPECT_DOUBLE_EQ(GetArmCurbWidth(j, arm), 150.0);
  EXPECT_EQ(GetArmCurbWidth(nullptr, nullptr), 300.0);
  double turn = 7.0;
  // From an arm to itself the call succeeds but leaves the output alone, so a caller has to set
  // the angle beforehand.
  EXPECT_TRUE(CalcArmTurnAngle(j, arm, arm, &turn));
  EXPECT_EQ(turn, 7.0);
  EXPECT_DOUBLE_EQ(MelbrinCadEntity::_5cm(j), 50.0);
  EXPECT_DOUBLE_EQ(MelbrinCadEntity::_25cm(j), 250.0);
  EXPECT_EQ(MelbrinCadEntity::_25cm(nullptr), 250.0);
  EXPECT_EQ(MelbrinCadEntity::_1ft(nullptr), 304.8);
  // Intersect points beyond 1.1 x the outer radius make the geometry unusable.
  auto *r = static_cast<JunctionRoundabout *>(j);
  // The intersect check goes by the ordered table, so the table must be filled before the points
  // moved below can count.
  BuildOrderedArmTable(j);
  const double reach = 1.1 * (r->InscribedCircleRadius() + r->CurbOffset);
  arm->EntryIntersect.IslandIntersect = j->Location;
  // 0.99 and 1.01 of the reach bracket the limit closely. The exit point alone then makes the
  // check fail, with the entry points still in range.
  arm->EntryIntersect.PointB = sPoint{j->Location.x, j->Location.y + 0.99 * reach, 0.0};
  EXPECT_TRUE(CheckJunctionArmIntersects(j));
  arm->ExitIntersect.PointB = sPoint{j->Location.x - 1.01 * reach, j->Location.y, 0.0};
  EXPECT_FALSE(CheckJunctionArmIntersects(j));
  // No arms in the table: the intersects are within reach.
  Junction *empty = Build(RoundaboutPlan{});
  EXPECT_TRUE(CheckJunctionArmIntersects(empty));
  EXPECT_TRUE(IsRoundaboutArmGeometryValid(empty));
  EXPECT_FALSE(IsRoundaboutArmGeometryValid(nullptr));
}

// ---- Drawing support --------------------------------------------------------------------------------------

TEST_F(CalcHelpersTest, RadiiCountAtMostFourLanesAndTheCentreHalvesOnlyTheLanes) {
  struct Case {
    int32_t lanes;
    double inscribed, centre;  // metres
  } cases[] = {{0, 10 + 2 + 0.5 + 4, 10 + 2 + 0.5 + 2}, {6, 10 + 2 + 0.5 + 4 + 5 + 6 + 7, 10 + 2 + 0.5 + 11}};
  for (const Case &c : cases) {
    RoundaboutPlan plan;
    plan.laneWidths = {4, 5, 6, 7, 8, 9};
    Junction *j = Build(plan);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    r->CirculatoryLanes = c.lanes;
    EXPECT_DOUBLE_EQ(r->InscribedCircleRadius(), c.inscribed * 1e6);
    EXPECT_DOUBLE_EQ(r->CirculatoryCentreRadius(), c.centre * 1e6);
    EXPECT_DOUBLE_EQ(r->CirculatoryWidth(), (c.inscribed - 12.5) * 1e6);
    EXPECT_DOUBLE_EQ(GetJunctionOuterRadius(j), c.inscribed * 1e6 + r->CurbOffset);
    EXPECT_EQ(DrivingSideFactor(j), 1.0);
  }
  LayoutTransform mirror;
  mirror.Mirror = true;
  EXPECT_EQ(DrivingSideFactor(Build(RoundaboutPlan{}, mirror)), -1.0);
  Junction *crossing = nullptr;
  CreateJunction(0, Key(1), &crossing, JUNCTION_Intersection, nullptr);
  // A junction that is no roundabout gets a fixed outer radius of 10 m. With a factor of 0
  // counting as 1 that is 10e6 units.
  crossing->HostData.DBUnitToDwgDistanceFactor = 0.0;
  EXPECT_EQ(GetJunctionOuterRadius(crossing), 10e6);
  EXPECT_EQ(DrivingSideFactor(crossing), 1.0);
  EXPECT_EQ(GetJunctionOuterRadius(nullptr), 0.0);
}

TEST_F(CalcHelpersTest, StyleAttributesAreDrawnByTheirDragBits) {
  Junction *j = Build(RoundaboutPlan{});
  ASSERT_NE(j, nullptr);
  StyleAttrib attribute{};
  struct Case {
    uint16_t flags;
    bool normal, dragged;
  } cases[] = {{1, true, false}, {4, false, true}, {5, true, true}, {0, false, false}};
  // Bit 1 decides in a normal drawing and bit 4 while Preview is set; neither stands in for the
  // other, as the cases 1 and 4 show.
  for (const Case &c : cases) {
    attribute.Flags = c.flags;
    StyleAttrib *out = nullptr;
    j->HostData.Preview = 0;
    EXPECT_EQ(IsJunctionStyleAttribVisible(j, 0, &attribute, &out), c.normal) << c.flags;
    // The attribute is handed back even when the answer is that it is not visible, so callers have
    // to go by the return value and not by the pointer.
    EXPECT_EQ(out, &attribute);
    j->HostData.Preview = 1;
    EXPECT_EQ(IsJunctionStyleAttribVisible(j, 0, &attribute, nullptr), c.dragged) << c.flags;
  }
  EXPECT_FALSE(IsJunctionStyleAttribVisible(j, 0, nullptr, nullptr));
  EXPECT_FALSE(IsJunctionStyleAttribVisible(nullptr, 20001, &attribute, nullptr));
}

TEST_F(CalcHelpersTest, DrawRecordsTakeTheAttributeOrTheDefaults) {
  Junction *j = Build(RoundaboutPlan{});
  ASSERT_NE(j, nullptr);
  DoFuncData context{};
  EntityAttribDetails record{};
  // No attribute: blue with flags 21.
  EXPECT_EQ(InitJunctionDrawRecord(&context, nullptr, nullptr, 20001, 0, &record), 1);
  // The context keeps a pointer to the caller's record, which must therefore live as long as the
  // context is used for drawing.
  EXPECT_EQ(context.Attributes, &record);
  EXPECT_EQ(record.AttribFlags, 21);
  EXPECT_EQ(record.Colour, 0xFF0000);
  // The default styles must be in the drawing before the lookup below can find an attribute for
  // 20001.
  AddMissingDefaultReportStyles(drawing_);
  StyleAttrib *attribute = GetReportStyleAttrib(nullptr, j, 20001);
  ASSERT_NE(attribute, nullptr) << "the drawing's default junction style";
  // Values unlike the defaults of the first call, so a record that was not refilled from the
  // attribute shows up.
  attribute->RGB = 0x00AB12;
  attribute->AttribFlags = 3;
  InitJunctionDrawRecord(&context, j, nullptr, 20001, 0, &record);
  EXPECT_EQ(record.Colour, 0x00AB12);
  EXPECT_EQ(record.AttribFlags, 3);
  EXPECT_EQ(context.CurrentStyle, attribute);
  InitJunctionDrawRecord(&context, j, nullptr, 20001, -255, &record);
  EXPECT_EQ(record.Colour, 255) << "a negative override is the colour";
  InitJunctionDrawRecord(&context, j, nullptr, 20001, 255, &record);
  EXPECT_EQ(record.Colour, 0x00AB12) << "a positive override is ignored";
}

TEST_F(CalcHelpersTest, ArcsAreDrawnAsChordsWithinTheKerbBand) {
  for (double factor : {1.0, 1e-3}) {
    for (double turn : {0.0, 2.4, -GEN_PI}) {
      for (double bulge : {1.0, -0.4}) {
        RoundaboutPlan plan;
        plan.factor = factor;
        plan.bearings = {0.0};
        Junction *j = Build(plan);
        ASSERT_NE(j, nullptr);
        auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
        arm->CurbWidth = 300.0;
        const double m = 1e6 * factor, band = 0.3 * m;
        const sPoint a{-4.1e5 * m, 9.9e5 * m, 0.0};
        const sPoint b{a.x + 20.0 * m * std::cos(turn), a.y + 20.0 * m * std::sin(turn), 0.0};
        sPLine line;
        line.Add(&a, bulge, 0, 0, nullptr);
        line.Add(&b, 0.0, 0, 0, nullptr);
        // The arc's centre and radius from its chord and bulge, written out here.
        const double chord = 20.0 * m, theta = 4.0 * std::atan(bulge);
        // Half the chord is r x sin(theta / 2). Bulge 1 is a half circle with r = 10 m; bulge -0.4
        // turns about 1.522 rad and gives r = 20 / (2 x 0.6897) = 14.5 m.
        const double r = chord / (2.0 * std::sin(std::fabs(theta) / 2.0));
        // The centre lies left of the chord for a positive bulge and right of it for a negative
        // one. For the half circle the angle added is 0 and the centre falls on the middle of the
        // chord.
        const double toCentre = turn + (bulge > 0 ? 1 : -1) * (GEN_PI / 2.0 - std::fabs(theta) / 2.0);
        const sPoint centre{a.x + r * std::cos(toCentre), a.y + r * std::sin(toCentre), 0.0};
        DrawnPolylines::Lines().clear();
        DoFuncData context{};
        context.Callback = &DrawnPolylines::Callback;
        EXPECT_EQ(DrawJunctionPolyline(&context, j, arm, 0, 0, &line, nullptr), 1);
        ASSERT_EQ(DrawnPolylines::Lines().size(), 1u);
        const std::vector<sPoint> &drawn = DrawnPolylines::Lines()[0];
        // More than the two end points shows that the arc was divided. A bare chord would also
        // pass the checks of the end points below.
        ASSERT_GT(drawn.size(), 2u);
        EXPECT_NEAR(Distance2D(&drawn.front(), &a), 0.0, 1e-6 * m);
        EXPECT_NEAR(Distance2D(&drawn.back(), &b), 0.0, 1e-6 * m);
        for (size_t i = 0; i < drawn.size(); ++i) {
          EXPECT_NEAR(Distance2D(&drawn[i], &centre), r, 1e-6 * m) << "on the arc";
          if (i == 0) continue;
          const double half = Distance2D(&drawn[i - 1], &drawn[i]) / 2.0;
          // The gap between the middle of a chord and its arc. With r = 10 m and a band of 0.3 m
          // half a chord may reach about 2.43 m, so the half circle needs at least seven chords.
          EXPECT_LE(r - std::sqrt(r * r - half * half), band) << "the chord keeps within the band";
        }
        line.Drop();
      }
    }
  }
  // A line goes out as a two-point open polyline through the scratch polyline, which is left empty.
  DrawnPolylines::Lines().clear();
  DoFuncData lineContext{};
  lineContext.Callback = &DrawnPolylines::Callback;
  const sPoint from{1e9, 2e9, 0.0}, to{1e9 + 5.0, 2e9 - 7.0, 0.0};
  DrawJunctionLine(&lineContext, &from, &to, 0, nullptr);
  ASSERT_EQ(DrawnPolylines::Lines().size(), 1u);
  ASSERT_EQ(DrawnPolylines::Lines()[0].size(), 2u);
  EXPECT_EQ(DrawnPolylines::Lines()[0][1].y, to.y);
  EXPECT_EQ(lineContext.OutlineCache[0].GetFirstVertex(), nullptr);
  EXPECT_EQ(lineContext.Closed, 0);
  // A stopped context draws nothing and says so.
  DoFuncData stopped{};
  stopped.Aborted = 1;
  sPLine one;
  const sPoint p{0, 0, 0};
  one.Add(&p, 0.0, 0, 0, nullptr);
  EXPECT_EQ(DrawJunctionPolyline(&stopped, nullptr, nullptr, 0, 0, &one, nullptr), 0);
  one.Drop();
}

TEST_F(CalcHelpersTest, BoxCornersCompassNamesAndLayers) {
  for (double angle : {0.0, 0.9, GEN_PI, -2.0}) {
    // Element 0 is the centre given by the caller; the call fills elements 1 to 4 and carries the
    // centre's z over to them.
    sPoint points[5] = {{5e8, -7e8, 3.0}};
    ASSERT_EQ(GetBoxCornerPoints(points, angle, 8.0, 2.0), 1);
    const double ca = std::cos(angle), sa = std::sin(angle);
    // Corners in the box's own frame: (+-4 along, -+1 across; right is negative across).
    const double along[5] = {0, 4, -4, 4, -4}, across[5] = {0, -1, -1, 1, 1};
    // At angle 0 corner 1 is (5e8 + 4, -7e8 - 1), the right front one. The order is right front,
    // right back, left front, left back, not a walk round the box, so joining the points in
    // sequence would cross it.
    for (int i = 1; i < 5; ++i) {
      EXPECT_NEAR(points[i].x, 5e8 + along[i] * ca - across[i] * sa, 1e-6) << angle << " " << i;
      EXPECT_NEAR(points[i].y, -7e8 + along[i] * sa + across[i] * ca, 1e-6) << angle << " " << i;
      EXPECT_EQ(points[i].z, 3.0);
    }
  }
  EXPECT_EQ(GetBoxCornerPoints(nullptr, 0.0, 1.0, 1.0), -1);

  RoundaboutPlan plan;
  plan.bearings = {0.0};
  Junction *j = Build(plan);
  ASSERT_NE(j, nullptr);
  auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
  char16_t name[64];
  arm->ArmNameIndex = 20;
  // The 64 here is the number of characters the array holds, whereas the display value and warning
  // texts take their sizes in bytes.
  ASSERT_EQ(GetArmCompassName(arm, name, 64), 1);
  EXPECT_EQ(std::u16string(name), u"North");
  arm->ArmNameIndex = 11;
  GetArmCompassName(arm, name, 64);
  EXPECT_EQ(std::u16string(name), u"SSW");

  DoFuncData context{};
  // Without a current object the call still returns 1 and leaves the buffer alone, so a caller
  // should put a usable name there first.
  char16_t layer[kDoFuncLayerNameChars] = u"kept";
  EXPECT_EQ(GetJunctionDrawLayerName(&context, layer, kDoFuncLayerNameChars), 1);
  EXPECT_EQ(std::u16string(layer), u"kept") << "no object";
  context.CurrentObject = j;
  j->HostData.WrappingEntity = nullptr;
  // With a reporting style set the name could come from that style, and the fallback checked below
  // would not be reached.
  if (j->HostData.ReportingStylePtr) GTEST_SKIP() << "the drawing gives junctions a layered style";
  EXPECT_EQ(GetJunctionDrawLayerName(&context, layer, kDoFuncLayerNameChars), 1);
  EXPECT_EQ(std::u16string(layer), u"0") << "no host-side record";
}

// ---- Warning tables -----------------------------------------------------------------------------------------

TEST_F(CalcHelpersTest, WarningTablesHoldEveryTestOnceAndEndWithTheirEndRows) {
  int32_t tests = 0, types = 0;
  const WarningSymbolTestIDMap *testMap = GetJunctionWarningSymbolTestIDMap(&tests);
  const WarningSymbolTypeMap *typeMap = GetJunctionWarningSymbolTypeMap(&types);
  ASSERT_EQ(tests, 260);
  ASSERT_EQ(types, 15);
  // The cast makes the end mark compare equal whether the field holds it as 65535 or as -1.
  EXPECT_EQ(uint16_t(testMap[259].TestID), 65535);
  EXPECT_EQ(uint16_t(typeMap[14].Type), 65535);
  std::set<int32_t> ids;
  // Stops before the end row. A set insert reports false for a value it already holds, which
  // exposes a test number used twice.
  for (int32_t i = 0; i < 259; ++i) {
    EXPECT_GE(testMap[i].TestID, 1);
    EXPECT_TRUE(ids.insert(testMap[i].TestID).second) << testMap[i].TestID;
    EXPECT_TRUE(testMap[i].NameText && testMap[i].NameText[0]);
  }
  struct Row {
    int32_t index, id, name, arm, lane, description, message;
  } rows[] = {{0, 1, 10963, 0, 0, 11153, 11177},      {8, 13, 10966, 0, 0, 11156, 11180},
              {17, 20, 10979, 11046, 0, 11149, 11063}, {1, 2, 10964, 0, 0, 11154, 11178},
              {2, 8, 0, 0, 0, 0, 0},                   {3, 3, 0, 0, 11047, 0, 0},
              {250, 344, 0, 11046, 0, 0, 0}, {251, 364, 0, 0, 0, 0, 0},
              {253, 366, 0, 11046, 0, 0, 0}, {255, 368, 0, 11046, 0, 0, 0},
              {256, 369, 0, 11046, 0, 0, 0}, {257, 370, 0, 11046, 0, 0, 0},
              {258, 371, 0, 11046, 0, 0, 0}};
  // Rows are looked up by position and not by test number, since the two differ: row 2 holds test
  // 8 and row 8 holds test 13.
  for (const Row &r : rows) {
    const WarningSymbolTestIDMap &t = testMap[r.index];
    EXPECT_EQ(t.TestID, r.id);
    EXPECT_EQ(t.NameTextID, r.name) << r.id;
    EXPECT_EQ(t.CustomID1FormatTextID, r.arm) << r.id;
    EXPECT_EQ(t.CustomID2FormatTextID, r.lane) << r.id;
    EXPECT_EQ(t.DescriptionTextID, r.description) << r.id;
    EXPECT_EQ(t.MessageTextID, r.message) << r.id;
  }
  // This row has 0 as its name text number, so its name comes from the text stored in the row.
  EXPECT_EQ(std::u16string(testMap[250].NameText), u"Turn Arrows Width");
  EXPECT_EQ(typeMap[8].Type, 30);
  EXPECT_EQ(typeMap[8].TitleTextID, 11144);

  RoundaboutPlan plan;
  plan.bearings = {0.0};
  Junction *j = Build(plan);
  auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
  char16_t name[32], side[32], lane[32];
  // The second argument selects Exit for 1 and Entry for 0. A lane of 0 gives an empty lane text,
  // as the second call shows.
  EXPECT_EQ(FormatArmWarningTexts(j, 1, 3, arm, name, int32_t(sizeof name), side, int32_t(sizeof side), lane,
                                  int32_t(sizeof lane)),
            1);
  EXPECT_EQ(std::u16string(name), std::u16string(sCharPtr(arm->Name)));
  EXPECT_EQ(std::u16string(side), u"Exit");
  EXPECT_EQ(std::u16string(lane), u"Lane 3");
  FormatArmWarningTexts(j, 0, 0, arm, name, 6, side, int32_t(sizeof side), lane, int32_t(sizeof lane));
  EXPECT_EQ(std::u16string(side), u"Entry");
  EXPECT_EQ(std::u16string(lane), u"");
  EXPECT_EQ(std::u16string(name).size(), 2u) << "6 bytes hold two characters and the end";
}
