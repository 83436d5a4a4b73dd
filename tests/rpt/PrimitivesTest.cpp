// Outline primitives: the vertex placement rule, circles, arcs, fans, labels, stretch lines, centre
// marks, symbols and dimension lines, each against a reference computed here.
#include "OutlineFixture.h"

#include "clay/CLAY_UNITS.h"

#include <random>
#include <string>

namespace {

// Tolerance for points near the origin. Checks with centres a million units out use 1e-6 instead,
// because a point stored as length and angle loses digits in proportion to its length when it is
// turned back into x and y.
constexpr double kTol = 1e-9;

// Fills one stretch line: its kind, where it lies and how far it moves the points on its side. The
// type is cast because the entry keeps it unsigned.
void SetEntry(ShapeStretchEntry &e, int32_t type, double position, double amount) {
  e.Type = uint32_t(type);
  e.Position = position;
  e.Amount = amount;
}

// Places the same five points unmirrored and mirrored and compares each with a landing place
// worked out by hand. For (2, 1), the front line takes 1 off x, while the upper line adds 0.75 and
// the lateral offset 0.1 to y, giving (1, 1.85).
TEST_F(OutlineTest, PlacementStretchesShiftsMirrorsAndGrowsExtents) {
  SetEntry(o->StretchX[0], STRETCH_Front, 2.0, 1.0);   // points at or before x 2 move back by 1
  SetEntry(o->StretchX[1], STRETCH_Middle, 5.0, 0.5);  // points at or beyond x 5 move on by 0.5
  SetEntry(o->StretchX[2], STRETCH_Rear, 8.0, 2.0);
  SetEntry(o->StretchY[0], STRETCH_Lower, -1.0, 0.25);
  SetEntry(o->StretchY[1], STRETCH_Upper, 1.0, 0.75);
  o->LateralOffset = 0.1;
  struct Case {
    double x, y, ex, ey;  // the point and where it lands before mirroring
  };
  // Points lie exactly on a line as well as just beside it, so the comparison at each line is
  // pinned: x 2 moves and 2.0001 stays. At x 8 the middle and rear amounts add up, 8 + 0.5 + 2 =
  // 10.5.
  const Case cases[] = {
      {2.0, 1.0, 1.0, 1.85},      // exactly on the front line and on the upper line: both move
      {2.0001, 0.0, 2.0001, 0.1},
      {5.0, -1.0, 5.5, -1.15},    // on the middle line and on the lower line
      {8.0, 0.5, 10.5, 0.6},      // past two lines: both amounts
      {-3.0, -2.0, -4.0, -2.15},
  };
  // Mirror 1 has to come last, because the plain vertex checked after the loop expects the record
  // to be mirrored still.
  for (int32_t mirror : {0, 1}) {
    o->Mirror = mirror;
    // Extents only grow, so they are reset for each pass. Otherwise MinY would keep the unmirrored
    // -2.15 when the mirrored pass expects -1.85.
    o->MaxX = o->MinX = o->MaxY = o->MinY = 0.0;
    // The reference extents start at 0 as well, so the datum counts as a point of the outline.
    double maxY = 0, minY = 0, maxX = 0, minX = 0;
    for (const Case &c : cases) {
      ShapePolyLineVertex v{};
      ASSERT_EQ(AddOutlineVertex(o, c.x, c.y, 7.0, &v), 1);
      // Mirroring comes after the stretch and the offset: (2, 1) lands at y -1.85. Mirrored first,
      // its y of -1 would fall on the lower line and end at -1.15.
      const double y = mirror ? -c.ey : c.ey;
      EXPECT_NEAR(v.Polar.length, std::hypot(c.ex, y), kTol) << c.x << "," << c.y;
      EXPECT_NEAR(v.Polar.angle, std::atan2(y, c.ex), kTol);
      // The 7.0 handed to the call must not turn up in this field, which the vertex had as 0
      // beforehand.
      EXPECT_EQ(v.Polar.spare1, 0.0);
      maxY = std::max(maxY, y), minY = std::min(minY, y), maxX = std::max(maxX, c.ex), minX = std::min(minX, c.ex);
    }
    EXPECT_NEAR(o->MaxY, maxY, kTol);
    EXPECT_NEAR(o->MinY, minY, kTol);
    EXPECT_NEAR(o->MaxX, maxX, kTol);
    EXPECT_NEAR(o->MinX, minX, kTol);
  }
  // The plain door skips the stretch and the lateral offset but still mirrors.
  ShapePolyLineVertex v{};
  // The same x 8 that lands at 10.5 through the stretching call stays at 8 here, and y 0.5 only
  // changes its sign.
  ASSERT_EQ(AddPlainVertex(o, 8.0, 0.5, 0.0, &v), 1);
  EXPECT_NEAR(FromPolar(v.Polar).x, 8.0, kTol);
  EXPECT_NEAR(FromPolar(v.Polar).y, -0.5, kTol);
  EXPECT_EQ(AddOutlineVertex(o, NAN, 0.0, 0.0, &v), -1) << "no non-finite point is stored";
  EXPECT_EQ(AddPlainVertex(o, 1.0, INFINITY, 0.0, &v), -1);
}

// A single vertex at (5, 3) leaves both minimums at 0 rather than raising them to 5 and 3. The
// last argument of NewOutlinePolyLine is the vertex count, and a count of 0 gives no record at
// all.
TEST_F(OutlineTest, ExtentsStartAtTheDatum) {
  ShapePolyLine *p = NewOutlinePolyLine(o, 0, 0, nullptr, -1, -1, 1);
  ASSERT_NE(p, nullptr);
  AddOutlineVertex(o, 5.0, 3.0, 0.0, &PolyLineVertices(p)[0]);
  EXPECT_EQ(o->MinX, 0.0);
  EXPECT_EQ(o->MinY, 0.0);
  EXPECT_EQ(o->MaxX, 5.0);
  EXPECT_EQ(NewOutlinePolyLine(o, 0, 0, nullptr, -1, -1, 0), nullptr);
}

// The same circle is added twice, first in mode, where it becomes a polyline, and then without
// mode, where it becomes a circle record. The centre lies far out in x, with a negative y that
// mirroring turns into 250.
TEST_F(OutlineTest, CircleInModeOnAMirroredRecord) {
  o->Mirror = 1;
  const sPoint c{1.0e6, -250.0, 0.0};
  ASSERT_EQ(AddOutlineCircle(o, 1, 3, nullptr, 4, 2, &c, 2.5), 1);
  auto p = PolyLines(o);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]->Head.ModeFlag, 3);
  // Axle index 4 was passed in, but a circle in mode stores -1, while the height index is kept.
  // Without mode the 4 is stored, as checked further down.
  EXPECT_EQ(p[0]->Head.AxleIndex, -1);
  EXPECT_EQ(p[0]->Head.HeightIndex, 2);
  auto pts = Points(p[0]);
  ASSERT_EQ(pts.size(), 65u);
  for (size_t i = 0; i < pts.size(); ++i) {
    // The ring starts at the angle pi and takes 64 steps of pi / 32, a full turn, so the 65th
    // point falls on the first.
    const double a = GEN_PI + double(i) * GEN_PI / 32.0;
    EXPECT_NEAR(pts[i].x, c.x + 2.5 * std::cos(a), 1e-6) << i;
    EXPECT_NEAR(pts[i].y, -(c.y + 2.5 * std::sin(a)), 1e-6) << i;
  }
  // Compared exactly, not within a tolerance: the closing vertex must hold the very values of the
  // first one, so rounding cannot leave a gap in the ring.
  EXPECT_EQ(PolyLineVertices(p[0])[64].Polar.length, PolyLineVertices(p[0])[0].Polar.length);
  EXPECT_EQ(PolyLineVertices(p[0])[64].Polar.angle, PolyLineVertices(p[0])[0].Polar.angle);

  // Without mode: one circle record with its centre mirrored and the extents round it.
  ASSERT_EQ(AddOutlineCircle(o, 1, 0, nullptr, 4, 2, &c, 2.5), 1);
  auto circles = RecordsOf<ShapeCircle>(o, STRUCTID_ShapeCircle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_NEAR(FromPolar(circles[0]->Centre).y, 250.0, 1e-6);
  EXPECT_EQ(circles[0]->Head.AxleIndex, 4);
  // The mirrored centre at y 250 plus the radius 2.5 gives 252.5, so the extents take in the whole
  // circle and not just its centre.
  EXPECT_NEAR(o->MaxY, 252.5, 1e-9);
  EXPECT_NEAR(o->MaxX, 1.0e6 + 2.5, 1e-9);
}

// Random arcs at every orientation, near and far from the origin: the record runs anticlockwise from
// its start point to its end point on the given circle, mirrored or not; in mode its points lie on it.
TEST_F(OutlineTest, ArcsAtEveryOrientation) {
  // The fixed seed gives the generator the same sequence on every run, so a failing trial can be
  // repeated.
  std::mt19937 rng(54);
  std::uniform_real_distribution<double> angle(-GEN_PI, GEN_PI), radius(0.1, 40.0), far(-2.0e6, 2.0e6);
  for (int32_t trial = 0; trial < 200; ++trial) {
    // Each trial has its own outlines, so exactly one record is expected in the list and the
    // fixture's outlines stay empty for the check at the end.
    ShapeOutlines *fresh = NewShapeOutlines();
    fresh->Mirror = trial % 2;
    // The first 100 trials have centres up to two million units out on each axis, the rest sit at
    // the origin. Odd trials are mirrored and every third is in mode, so all four combinations
    // occur.
    const sPoint c{trial < 100 ? far(rng) : 0.0, trial < 100 ? far(rng) : 0.0, 0.0};
    const double r = radius(rng), a = angle(rng), b = angle(rng);
    const int32_t mode = trial % 3 == 0 ? 1 : 0;
    ASSERT_EQ(AddOutlineArc(fresh, 0, mode, nullptr, -1, &c, r, a, b), 1);
    const double m = fresh->Mirror ? -1.0 : 1.0;
    // The allowance grows with the distance of the centre, as the rounding of the stored polar
    // values does; at the origin it is 1e-7.
    const double tol = 1e-7 * (1.0 + std::fabs(c.x) + std::fabs(c.y));
    if (mode) {
      auto p = PolyLines(fresh);
      ASSERT_EQ(p.size(), 1u);
      // Two full turns are added first because fmod keeps the sign of its argument. From a = 3 to
      // b = -3 the difference -6 becomes a sweep of about 0.283, which makes 2 + trunc(2.88) = 4
      // vertices.
      double sweep = std::fmod(b - a + 2 * GEN_TWO_PI, GEN_TWO_PI);
      EXPECT_EQ(p[0]->VertexCount, 2 + int32_t(std::trunc(64 * sweep / GEN_TWO_PI)));
      // Multiplying y by m undoes the mirroring, so the distance is measured from the centre as it
      // was given.
      for (const XYPoint &q : Points(p[0])) EXPECT_NEAR(std::hypot(q.x - c.x, m * q.y - c.y), r, tol);
    } else {
      auto arcs = RecordsOf<ShapeArc>(fresh, STRUCTID_ShapeArc);
      ASSERT_EQ(arcs.size(), 1u);
      const ShapeArc *s = arcs[0];
      const XYPoint centre = FromPolar(s->Centre);
      EXPECT_NEAR(centre.x, c.x, tol);
      EXPECT_NEAR(centre.y, m * c.y, tol);
      EXPECT_NEAR(s->Radius, r, tol);
      // Reference ends: the start and end points, mirrored and swapped on a mirrored record.
      const XYPoint start{c.x + r * std::cos(fresh->Mirror ? b : a), m * (c.y + r * std::sin(fresh->Mirror ? b : a))};
      // Mirroring y reverses the sense of rotation, so a mirrored arc has to run from b to a to
      // stay anticlockwise.
      const XYPoint end{c.x + r * std::cos(fresh->Mirror ? a : b), m * (c.y + r * std::sin(fresh->Mirror ? a : b))};
      EXPECT_NEAR(FromPolar(s->StartPoint).x, start.x, tol);
      EXPECT_NEAR(FromPolar(s->StartPoint).y, start.y, tol);
      EXPECT_NEAR(FromPolar(s->EndPoint).x, end.x, tol);
      EXPECT_NEAR(FromPolar(s->EndPoint).y, end.y, tol);
      // The angle is compared through its cosine and sine, so values a full turn apart count as
      // equal.
      EXPECT_NEAR(std::cos(s->StartAngle), (start.x - centre.x) / r, 1e-6);
      EXPECT_NEAR(std::sin(s->StartAngle), (start.y - centre.y) / r, 1e-6);
      // The middle lies inside the anticlockwise sweep from the start to the end.
      const XYPoint mid = FromPolar(s->MidPoint);
      EXPECT_EQ(ClockWiseAngleInside(s->StartAngle, s->EndAngle, std::atan2(mid.y - centre.y, mid.x - centre.x)), 1);
    }
    ReleaseShapeOutline(&fresh);
  }
  const sPoint c{0, 0, 0};
  // Equal angles give no arc, not a full circle.
  EXPECT_EQ(AddOutlineArc(o, 0, 0, nullptr, -1, &c, 1.0, 0.5, 0.5), 0) << "equal angles: nothing";
  EXPECT_EQ(RecordCount(o), 0);
}

// The vertices of a fan are the right side, k + 1 arc points, the left side and a closing point, k
// + 4 in all, where k is 1 plus the whole 64ths of a turn in the opening. Opening 0 gives k = 1
// and five vertices.
TEST_F(OutlineTest, FansTheirSidesAndTheirDegenerateForms) {
  // Opening 0 without width: right side, two arc points at the same angle, left side, closing point.
  const sPoint apex{3.0, -1.0, 0.0};
  ASSERT_EQ(AddOutlineFan(o, 0, 0, nullptr, &apex, 0.0, 0.3, 0.0, 5.0), 1);
  auto p = PolyLines(o);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]->FillFlag, 1);
  auto pts = Points(p[0]);
  ASSERT_EQ(pts.size(), 5u);
  const XYPoint tip{3.0 + 5.0 * std::cos(0.3), -1.0 + 5.0 * std::sin(0.3)};
  for (int32_t i : {1, 2}) {
    EXPECT_NEAR(pts[size_t(i)].x, tip.x, kTol);
    EXPECT_NEAR(pts[size_t(i)].y, tip.y, kTol);
  }
  // Without a width both sides and the closing point fall on the apex.
  for (int32_t i : {0, 3, 4}) EXPECT_NEAR(std::hypot(pts[size_t(i)].x - 3.0, pts[size_t(i)].y + 1.0), 0.0, kTol);
  // A width with a zero opening has its centre at infinity: nothing rather than a broken record.
  EXPECT_EQ(AddOutlineFan(o, 0, 0, nullptr, &apex, 2.0, 0.3, 0.0, 5.0), 0);
  // The refused fan left nothing behind: the one record is still the first fan.
  EXPECT_EQ(RecordCount(o), 1);

  // A wide fan at every 30 degrees, due west among them: sides at +-W/2 across the direction, the arc
  // about the virtual centre behind the apex.
  for (int32_t step = 0; step < 12; ++step) {
    ShapeOutlines *fresh = NewShapeOutlines();
    const double dir = -GEN_PI + step * GEN_PI / 6.0, open = GEN_PI / 3.0, W = 2.0, extra = 7.0;
    const sPoint far{-1.5e6, 2.0e5, 0.0};
    ASSERT_EQ(AddOutlineFan(fresh, 0, 0, nullptr, &far, W, dir, open, extra), 1);
    auto q = Points(PolyLines(fresh)[0]);
    // An opening of pi / 3 spans 10.67 of the 64 steps, so k is 11 and the fan has 15 vertices.
    const int32_t k = 1 + int32_t(64 * open / GEN_TWO_PI);
    ASSERT_EQ(q.size(), size_t(k + 4));
    // The sides of the fan meet half the width over tan(open / 2) behind the apex: 1 / tan(30
    // degrees) = 1.732. The arc about that point has the radius 1.732 + 7.
    const double back = 1.0 / std::tan(open / 2.0);
    const XYPoint centre{far.x - back * std::cos(dir), far.y - back * std::sin(dir)};
    // The right side lies half the width, here 1, along the direction turned by -90 degrees, which
    // is (sin, -cos). The left side is its opposite.
    EXPECT_NEAR(q[0].x, far.x + std::sin(dir), 1e-6);
    EXPECT_NEAR(q[0].y, far.y - std::cos(dir), 1e-6);
    EXPECT_NEAR(q[size_t(k) + 2].x, far.x - std::sin(dir), 1e-6);
    for (int32_t i = 1; i <= k + 1; ++i) EXPECT_NEAR(std::hypot(q[size_t(i)].x - centre.x, q[size_t(i)].y - centre.y), back + extra, 1e-6);
    // The first arc point lies half the opening to the right of the direction. Due west this is -7
    // pi / 6, which has to be wrapped to 5 pi / 6 to match atan2.
    EXPECT_NEAR(std::atan2(q[1].y - centre.y, q[1].x - centre.x), modAngle(dir - open / 2.0), 1e-9);
    ReleaseShapeOutline(&fresh);
  }
}

// Each line of the text becomes a label of its own, trimmed of blanks and the carriage return. The
// turned text takes the lines in reverse order, so a stack of labels still reads from top to
// bottom when it is drawn upside down.
TEST_F(OutlineTest, LabelsSplitBoxAndCut) {
  ASSERT_EQ(AddOutlineLabel(o, 0, 0, nullptr, -3, 1, 10.0, 2.0, 0.5, 0.0, 2.0, 0, u"A\n B \r"), 2);
  auto l = RecordsOf<ShapeLabel>(o, STRUCTID_ShapeLabel);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(std::u16string(l[0]->Text), u"A");
  EXPECT_EQ(std::u16string(l[0]->TurnedText), u"B");
  EXPECT_EQ(std::u16string(l[1]->Text), u"B");
  EXPECT_EQ(std::u16string(l[1]->TurnedText), u"A");
  const double y0 = FromPolar(l[0]->Corner1).y, y1 = FromPolar(l[1]->Corner1).y;
  EXPECT_NEAR(y1 - y0, 3.0, kTol) << "1.5 heights apart";
  // The two lines are centred on y 2, 1.5 to either side, and a box starts 0.45 heights below its
  // line: 2 - 1.5 - 0.9 = -0.4.
  EXPECT_NEAR(y0, 2.0 - 1.5 - 0.45 * 2.0, kTol);
  EXPECT_NEAR(FromPolar(l[0]->Corner1).x, 10.0 - 0.56, kTol) << "centred, one character x 0.56 h wide";
  EXPECT_EQ(l[0]->Head.AxleIndex, -3);
  EXPECT_EQ(l[0]->Angle, 0.5);

  // A negative height boxes from y - 0.55|h| to y + 0.45|h|; labels are not mirrored.
  o->Mirror = 1;
  ASSERT_EQ(AddOutlineLabel(o, 0, 0, nullptr, -1, 0, 1.0, 4.0, 0.0, 3.0, -2.0, 1, u"X"), 1);
  l = RecordsOf<ShapeLabel>(o, STRUCTID_ShapeLabel);
  EXPECT_NEAR(FromPolar(l[2]->Corner1).y, 4.0 - 1.1, kTol);
  EXPECT_NEAR(FromPolar(l[2]->Corner2).y, 4.0 + 0.9, kTol);
  // With the width given as 3, the box runs from x 1 to x 4.
  EXPECT_NEAR(FromPolar(l[2]->Corner2).x, 4.0, kTol);
  // The sign only selects the box; the height itself is stored positive.
  EXPECT_EQ(l[2]->Height, 2.0);
  EXPECT_EQ(l[2]->LabelFlags, 1u);

  // Nothing in mode, for height 0 or for no text.
  EXPECT_EQ(AddOutlineLabel(o, 0, 1, nullptr, -1, 0, 0, 0, 0, 0, 1.0, 0, u"X"), 0);
  EXPECT_EQ(AddOutlineLabel(o, 0, 0, nullptr, -1, 0, 0, 0, 0, 0, 0.0, 0, u"X"), 0);
  EXPECT_EQ(AddOutlineLabel(o, 0, 0, nullptr, -1, 0, 0, 0, 0, 0, 1.0, 0, u""), 0);
  // Two labels from the split text and one from the negative height; the three refused calls added
  // none.
  EXPECT_EQ(RecordCount(o), 3);

  // Long texts keep 249 units, and a surrogate pair across the cut goes whole.
  struct Cut {
    std::u16string text;
    size_t kept;
  };
  // After 248 letters the surrogate pair fills units 249 and 250, so a cut at 249 would halve it
  // and the whole pair goes. After 247 letters it ends exactly at 249 and stays.
  const Cut cuts[] = {{std::u16string(300, u'a'), 249},
                      {std::u16string(248, u'a') + u"\U0001F600" + u"b", 248},
                      {std::u16string(247, u'a') + u"\U0001F600" + u"b", 249}};
  for (const Cut &c : cuts) {
    ShapeOutlines *fresh = NewShapeOutlines();
    ASSERT_EQ(AddOutlineLabel(fresh, 0, 0, nullptr, -1, 0, 0, 0, 0, 0, 1.0, 0, c.text.c_str()), 1);
    const ShapeLabel *s = RecordsOf<ShapeLabel>(fresh, STRUCTID_ShapeLabel)[0];
    EXPECT_EQ(std::u16string(s->Text), c.text.substr(0, c.kept));
    EXPECT_EQ(std::u16string(s->TurnedText), c.text.substr(0, c.kept));
    ReleaseShapeOutline(&fresh);
  }
}

// Stretch lines follow the stretch and the lateral offset but ignore the mirror and leave the
// extents alone.
TEST_F(OutlineTest, StretchLinesAndCentreMarks) {
  SetEntry(o->StretchX[0], STRETCH_Middle, 1.0, 0.5);
  o->LateralOffset = 0.2;
  o->Mirror = 1;
  ASSERT_EQ(AddLengthStretchLine(o, 0, 0, nullptr, 3.0, 1e-6, STRETCH_Rear), 1);
  ASSERT_EQ(AddHeightStretchLine(o, 0, 0, nullptr, 1.5, 0.0, STRETCH_Upper), 1);
  EXPECT_EQ(AddLengthStretchLine(o, 0, 1, nullptr, 3.0, 1e-6, STRETCH_Rear), 0) << "nothing in mode";
  auto s = RecordsOf<ShapeStretchLine>(o, STRUCTID_ShapeStretchLine);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]->StretchType, STRETCH_Rear);
  // The line at 3 lies beyond the middle line at 1 and moves to 3.5. Its half length of 5e7 times
  // the factor 1e-6 gives ends at -50 and 50.
  EXPECT_NEAR(FromPolar(s[0]->End1).x, 3.5, 1e-9);
  EXPECT_NEAR(FromPolar(s[0]->End1).y, -50.0, 1e-9);
  EXPECT_NEAR(FromPolar(s[0]->End2).y, 50.0, 1e-9);
  EXPECT_NEAR(FromPolar(s[1]->End1).x, -5.0e7, 1e-6) << "a factor of 0 counts as 1";
  // Only the lateral offset acts here: 1.5 + 0.2 = 1.7.
  EXPECT_NEAR(FromPolar(s[1]->End2).y, 1.7, 1e-6) << "not mirrored";
  EXPECT_EQ(o->MaxX, 0.0) << "no extents";

  ShapeOutlines *fresh = NewShapeOutlines();
  // The figures work out as a diameter of 2 about the centre (5, 1): a circle of radius 1 and two
  // lines, whose ends checked below are x 5 + 1 = 6 and y 1 - 1 = 0.
  ASSERT_EQ(AddCentreMark(fresh, 0, 0, nullptr, 2.0, 5.0, 1.0, 1), 3);
  EXPECT_EQ(RecordsOf<ShapeCircle>(fresh, STRUCTID_ShapeCircle)[0]->Radius, 1.0);
  auto cross = PolyLines(fresh);
  ASSERT_EQ(cross.size(), 2u);
  EXPECT_NEAR(Points(cross[0])[0].x, 6.0, kTol);
  EXPECT_NEAR(Points(cross[1])[1].y, 0.0, kTol);
  // With the last argument 0 there is no cross, but a second circle a fifth of the first in
  // radius.
  ASSERT_EQ(AddCentreMark(fresh, 0, 0, nullptr, 2.0, 5.0, 1.0, 0), 2);
  EXPECT_NEAR(RecordsOf<ShapeCircle>(fresh, STRUCTID_ShapeCircle)[2]->Radius, 0.2, kTol);
  EXPECT_EQ(AddCentreMark(fresh, 0, 1, nullptr, 2.0, 5.0, 1.0, 0), 0);
  ReleaseShapeOutline(&fresh);
}

// The symbol tables, point by point, and their areas by the shoelace formula.
TEST_F(OutlineTest, SymbolsMatchTheirTables) {
  const double s = 2.0;
  // The base point is not zero, to show that the vertices are stored relative to it: the tables
  // below hold without it, and the records carry it in their head.
  const sPolarPoint base{10.0, 0.5, 0.0, 0.0};
  ASSERT_EQ(AddDiamondMarker(1, 0, &base, 3, s, o), 1);
  ASSERT_EQ(AddOctagonMarker(1, 0, &base, 3, s, o), 1);
  ASSERT_EQ(AddOriginSymbol(1, 0, &base, 3, s, 0.5, o), 1);
  ASSERT_EQ(AddPilotMarker(1, 2, &base, 3, s, o), 1);
  auto p = PolyLines(o);
  ASSERT_EQ(p.size(), 4u);
  const std::vector<XYPoint> diamond{{0, 2}, {2, 0}, {0, -2}, {-2, 0}, {0, 2}};
  const double k = 0.414 * s;
  const std::vector<XYPoint> octagon{{k, 2}, {2, k}, {2, -k}, {k, -2}, {-k, -2}, {-2, -k}, {-2, k}, {-k, 2}, {k, 2}};
  // One open stroke draws two arrows: along x to the tip (7.5, 0) and back, then up to the tip
  // (0.5, 7) and down. As it does not close, it has no area check.
  const std::vector<XYPoint> origin{{-0.5, 1}, {6.5, 1}, {7.5, 0}, {6.5, -1}, {-0.5, -1},
                                    {-0.5, 6}, {0.5, 7}, {1.5, 6}, {1.5, -1}};
  const std::vector<XYPoint> *tables[] = {&diamond, &octagon, &origin};
  for (size_t t = 0; t < 3; ++t) {
    auto pts = Points(p[t]);
    ASSERT_EQ(pts.size(), tables[t]->size()) << t;
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NEAR(pts[i].x, (*tables[t])[i].x, kTol) << t << " " << i;
      EXPECT_NEAR(pts[i].y, (*tables[t])[i].y, kTol) << t << " " << i;
    }
    EXPECT_EQ(p[t]->Head.AxleIndex, 3);
    EXPECT_EQ(p[t]->Head.BasePoint.length, 10.0);
  }
  EXPECT_NEAR(-ShoelaceArea(Points(p[0])), 2 * s * s, kTol) << "the diamond runs clockwise";
  // The octagon is the square of side 2s less four corner triangles of (s - k) squared over 2
  // each: 16 - 2.75 = 13.25.
  EXPECT_NEAR(-ShoelaceArea(Points(p[1])), 4 * s * s - 2 * (s - k) * (s - k), kTol);
  ASSERT_EQ(p[3]->VertexCount, 23);
  EXPECT_EQ(p[3]->Head.ModeFlag, 2);
  EXPECT_NEAR(Points(p[3])[18].y, -0.18, kTol);
  EXPECT_NEAR(Points(p[3])[22].x, -0.18, kTol);
}

TEST_F(OutlineTest, DimensionLinesWithTheirValues) {
  ScalingUnitDetails metre{};
  // The unit's factor of 1000000 cancels the 1e-6 passed to the calls below, so the printed value
  // equals the drawn length.
  metre.UnitID = 12;
  metre.Factor = 1000000.0;
  block_->TemplateDrawingSettings.LibraryUnits = &metre;
  PathHeader path{};
  path.Header.Owner = &block_->TemplateDrawingSettings;
  // A length of 0 adds neither lines nor a label.
  EXPECT_EQ(AddDimensionLine(&path, 0, o, 0, nullptr, -1, 0.0, 1.0, 3.0, 0.0, 0.4, 1e-6), 0);
  EXPECT_EQ(RecordCount(o), 0);

  // With h = 0.4, a is 0.21, by which the extension lines pass the dimension line, and b is
  // 0.0525, half the width of an arrowhead that is 2b long.
  const double h = 0.4, a = 0.525 * h, b = a / 4.0;
  // Six records: two extension lines, two arrowheads, the dimension line and the label.
  ASSERT_EQ(AddDimensionLine(&path, 0, o, 0, nullptr, 2, 0.0, 1.0, 3.0, 2.5, h, 1e-6), 6);
  auto p = PolyLines(o);
  ASSERT_EQ(p.size(), 5u);
  const std::vector<std::vector<XYPoint>> expected{
      {{1.0, 3.0 + a}, {1.0, 0.0}},
      {{1.0 + 2 * b, 3.0 + b}, {1.0, 3.0}, {1.0 + 2 * b, 3.0 - b}},
      {{1.0, 3.0}, {3.5, 3.0}},
      {{3.5 - 2 * b, 3.0 + b}, {3.5, 3.0}, {3.5 - 2 * b, 3.0 - b}},
      {{3.5, 3.0 + a}, {3.5, 0.0}}};
  for (size_t r = 0; r < expected.size(); ++r) {
    auto pts = Points(p[r]);
    ASSERT_EQ(pts.size(), expected[r].size());
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NEAR(pts[i].x, expected[r][i].x, kTol) << r << " " << i;
      EXPECT_NEAR(pts[i].y, expected[r][i].y, kTol) << r << " " << i;
    }
    EXPECT_EQ(p[r]->Head.AxleIndex, 2);
  }
  auto label = RecordsOf<ShapeLabel>(o, STRUCTID_ShapeLabel);
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(std::u16string(label[0]->Text), u"2.5");
  // The label is one height wide for each of the three characters of 2.5.
  EXPECT_NEAR(label[0]->Width, 3 * h, kTol);
  EXPECT_NEAR((FromPolar(label[0]->Corner1).x + FromPolar(label[0]->Corner2).x) / 2, 2.25, kTol);
  // The label sits on the ends of the extension lines at 3.21, and its box starts 0.45 h lower, at
  // 3.03.
  EXPECT_NEAR(FromPolar(label[0]->Corner1).y, 3.0 + a - 0.45 * h, kTol);

  // Below its base the line's extension lines run up and the label hangs under it.
  ShapeOutlines *below = NewShapeOutlines();
  ASSERT_EQ(AddDimensionLine(&path, 0, below, 0, nullptr, -1, 0.0, 0.0, -2.0, 1.0, h, 1e-6), 6);
  EXPECT_NEAR(Points(PolyLines(below)[0])[0].y, -2.0 - a, kTol);
  const ShapeLabel *under = RecordsOf<ShapeLabel>(below, STRUCTID_ShapeLabel)[0];
  // Mirrored about the line: the extension lines end at -2.21 and the top of the label's box is
  // 0.18 above that, at -2.03.
  EXPECT_NEAR(FromPolar(under->Corner2).y, -2.0 - a + 0.45 * h, kTol);
  EXPECT_EQ(std::u16string(under->Text), u"1");
  ReleaseShapeOutline(&below);
  // The unit is a local variable of this test, so the block must not keep pointing to it during
  // the teardown.
  block_->TemplateDrawingSettings.LibraryUnits = nullptr;
}

}  // namespace
