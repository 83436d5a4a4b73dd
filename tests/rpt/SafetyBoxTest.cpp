// The aircraft safety box: synthetic plan outlines (nose towards -x, wings along +-y) checked against a
// box worked out from the figure's own corners, at several scales, far from the origin, started at every
// vertex and in both orders; the refusals; and the box that outline kind -33 adds for a library aircraft.
#include "OutlineFixture.h"

#include "clay/CLAY_LIST.h"
#include "db/DB_SHAPES.h"
#include "db/DB_VERTICES.h"
#include "rpt/RPT_safetybox.h"

#include <algorithm>
#include <random>

namespace {

struct P2 {
  double x, y;
};

// A synthetic aircraft in its own frame: nose at (0, 0), a fuselage of half width hw, a swept wing whose
// leading edge runs from its root (rootX, hw) to the tip corner (tipX, tipY) and back along the tip
// chord and the trailing edge, a tail plane, the tail at (length, 0). extra collinear fuselage points
// are spread ahead of the wing and behind it. The points run anticlockwise from the nose.
struct Aircraft {
  double hw = 2.0, rootX = 15.0, tipX = 25.0, tipY = 17.0, chord = 2.0, trailX = 21.0, length = 40.0;
  int32_t extra = 0;

  // The upper half from the tail to the nose (both left out).
  std::vector<P2> Upper() const {
    std::vector<P2> u = {{length - 1.0, 0.5 * hw}, {length - 2.5, 0.3 * length / 2.0}, {length - 4.0, 0.3 * length / 2.0},
                         {length - 7.0, hw}};
    const int32_t behind = extra / 2, ahead = extra - behind;
    for (int32_t i = 1; i <= behind; ++i) u.push_back({length - 7.0 - (length - 7.0 - trailX) * i / (behind + 1), hw});
    u.push_back({trailX, hw});
    u.push_back({tipX + chord, tipY});
    u.push_back({tipX, tipY});
    u.push_back({rootX, hw});
    for (int32_t i = 1; i <= ahead; ++i) u.push_back({rootX - (rootX - 5.0) * i / (ahead + 1), hw});
    u.push_back({5.0, hw});
    u.push_back({3.0, 0.95 * hw});
    u.push_back({1.0, 0.6 * hw});
    return u;
  }
  // The whole ring: nose, lower half (mirrored, nose to tail), tail, upper half (tail to nose).
  std::vector<P2> Ring() const {
    const std::vector<P2> u = Upper();
    std::vector<P2> ring = {{0.0, 0.0}};
    for (auto it = u.rbegin(); it != u.rend(); ++it) ring.push_back({it->x, -it->y});
    ring.push_back({length, 0.0});
    for (const P2 &p : u) ring.push_back(p);
    return ring;
  }
};

struct Offsets {
  double nose, cabin, tail, wing, tip;
};

// The box worked out from the figure: the wing line through the root corner moved by wing along its
// normal; corners S, X1, X2, U; false when they make no box.
bool ReferenceBox(const Aircraft &a, const Offsets &o, double scale, double shiftX, std::vector<P2> *box) {
  const double dx = a.tipX - a.rootX, dy = a.tipY - a.hw, l = std::hypot(dx, dy);
  const double ux = dx / l, uy = dy / l;
  const double w0x = a.rootX - o.wing / scale * uy, w0y = a.hw + o.wing / scale * ux;
  auto onWingLine = [&](double y) { return w0x + (y - w0y) / uy * ux; };
  const double sy = a.hw + o.cabin / scale, ty = a.tipY + o.tip / scale;
  double sx = -o.nose / scale;
  const double x1 = onWingLine(sy), x2 = onWingLine(ty), ux2 = a.length + o.tail / scale;
  sx = std::min(sx, x1);
  if (!(ux2 >= x2 && ty > sy)) return false;
  const std::vector<P2> half = {{sx, sy}, {x1, sy}, {x2, ty}, {ux2, ty}};
  box->clear();
  for (const P2 &p : half) box->push_back({p.x * scale + shiftX, p.y * scale});
  for (auto it = half.rbegin(); it != half.rend(); ++it) box->push_back({it->x * scale + shiftX, -it->y * scale});
  box->push_back(box->front());
  return true;
}

sPLine MakeLine(const std::vector<P2> &ring, double scale, double shiftX, size_t start, bool reversed) {
  sPLine line;
  const size_t n = ring.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t i = reversed ? (start + n - k) % n : (start + k) % n;
    line.Add(ring[i].x * scale + shiftX, ring[i].y * scale, 0.0, 0.0, 0, nullptr);
  }
  line.Closed = 1;
  return line;
}

std::vector<sPoint> LinePoints(const sPLine &line) {
  std::vector<sPoint> out;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->NextVertex()) out.push_back(v->Point);
  return out;
}

TEST(SafetyBoxTest, BoxMatchesTheFigureAtEveryStartOrderScaleAndPlace) {
  std::mt19937 random(64);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const Offsets offsets[] = {{2, 2, 2, 2, 2}, {5, 1, 3, 0.5, 4}, {0, 0, 0, 0, 0}};
  for (int32_t figure = 0; figure < 8; ++figure) {
    Aircraft a;
    a.hw = 1.5 + unit(random);
    a.rootX = 12.0 + 4.0 * unit(random);
    a.tipX = a.rootX + 6.0 + 6.0 * unit(random);
    a.tipY = 12.0 + 8.0 * unit(random);
    a.trailX = a.tipX - 3.0;
    a.extra = int32_t(unit(random) * 19);  // 24 to 60 points
    const std::vector<P2> ring = a.Ring();
    ASSERT_GE(ring.size(), 20u);
    ASSERT_LE(ring.size(), 60u);
    for (const double scale : {0.5, 1.0, 1000.0}) {
      for (const double shiftX : {0.0, -1.0e6, 3.0e6}) {
        const Offsets &o = offsets[size_t(figure) % 3];
        std::vector<P2> want;
        ASSERT_TRUE(ReferenceBox(a, Offsets{o.nose * scale, o.cabin * scale, o.tail * scale, o.wing * scale, o.tip * scale},
                                 scale, shiftX, &want));
        const double tol = 1e-9 * (std::fabs(shiftX) + 100.0 * scale);
        for (size_t start = 0; start < ring.size(); ++start) {
          for (const bool reversed : {false, true}) {
            sPLine outline = MakeLine(ring, scale, shiftX, start, reversed);
            sPLine box;
            ASSERT_EQ(CalcAirCraftSafetyBox(&outline, &box, o.nose * scale, o.cabin * scale, o.tail * scale,
                                            o.wing * scale, o.tip * scale),
                      1)
                << figure << " " << scale << " " << start << " " << reversed;
            const std::vector<sPoint> got = LinePoints(box);
            ASSERT_EQ(got.size(), 9u);
            EXPECT_NE(box.Closed, 0);
            for (size_t i = 0; i < got.size(); ++i) {
              EXPECT_NEAR(got[i].x, want[i].x, tol) << figure << " " << i;
              EXPECT_NEAR(got[i].y, want[i].y, tol) << figure << " " << i;
              EXPECT_EQ(got[i].z, 0.0);
            }
            // Symmetric about the axis: the second half is the first mirrored.
            for (size_t i = 0; i < 4; ++i) {
              EXPECT_EQ(got[7 - i].x, got[i].x);
              EXPECT_EQ(got[7 - i].y, -got[i].y);
            }
            outline.Drop();
            box.Drop();
          }
        }
      }
    }
  }
}

// The corners that decide the box: the nose edge cut back to X1 when the wing line lies ahead of it,
// and the refusals when the corners make no box.
TEST(SafetyBoxTest, NoseCutBackAndCornersThatMakeNoBox) {
  const Aircraft a;
  struct Case {
    const char *name;
    Offsets o;
    int32_t result;
  };
  const Case cases[] = {
      {"defaults", {2, 2, 2, 2, 2}, 1},
      {"wing line far ahead: the nose edge ends at X1", {2, 2, 2, 30, 2}, 1},
      {"nose offset behind the wing corner", {-20, 2, 2, 2, 2}, 1},
      {"tail corner ahead of where the wing meets the tip line", {2, 2, -20, 2, 2}, -1},
      {"tip line below the cabin line", {2, 20, 2, 2, -10}, -1},
  };
  for (const Case &c : cases) {
    sPLine outline = MakeLine(a.Ring(), 1.0, 0.0, 0, false);
    sPLine box;
    ASSERT_EQ(CalcAirCraftSafetyBox(&outline, &box, c.o.nose, c.o.cabin, c.o.tail, c.o.wing, c.o.tip), c.result) << c.name;
    std::vector<P2> want;
    EXPECT_EQ(ReferenceBox(a, c.o, 1.0, 0.0, &want), c.result == 1) << c.name;
    if (c.result == 1) {
      const std::vector<sPoint> got = LinePoints(box);
      ASSERT_EQ(got.size(), 9u);
      EXPECT_LE(got[0].x, got[1].x) << c.name;  // S never lies behind X1
      for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << c.name << " " << i;
    } else {
      EXPECT_EQ(box.Vertexes(), 0) << c.name;
    }
    outline.Drop();
    box.Drop();
  }
  // With the wing line far ahead, S sits exactly at X1.x.
  sPLine outline = MakeLine(a.Ring(), 1.0, 0.0, 0, false), box;
  ASSERT_EQ(CalcAirCraftSafetyBox(&outline, &box, 2, 2, 2, 30, 2), 1);
  const std::vector<sPoint> got = LinePoints(box);
  EXPECT_EQ(got[0].x, got[1].x);
  outline.Drop();
  box.Drop();
}

TEST(SafetyBoxTest, SixteenPointsOrFewerAndMissingArgumentsMakeNoBox) {
  // 16 points: nose, seven below, tail, seven above; one more fuselage point below makes 17.
  const std::vector<P2> upper = {{39, 1}, {36, 2}, {21, 2}, {27, 17}, {25, 17}, {15, 2}, {3, 2}};
  for (const int32_t extra : {0, 1}) {
    std::vector<P2> ring = {{0, 0}};
    for (auto it = upper.rbegin(); it != upper.rend(); ++it) ring.push_back({it->x, -it->y});
    ring.push_back({40, 0});
    for (const P2 &p : upper) ring.push_back(p);
    if (extra) ring.insert(ring.begin() + 2, P2{9, -2});
    ASSERT_EQ(ring.size(), 16u + size_t(extra));
    sPLine outline = MakeLine(ring, 1.0, 0.0, 0, false), box;
    box.Add(1.0, 2.0, 3.0, 0.0, 0, nullptr);  // emptied first, whatever the answer
    EXPECT_EQ(CalcAirCraftSafetyBox(&outline, &box, 2, 2, 2, 2, 2), extra ? 1 : -1);
    EXPECT_EQ(box.Vertexes(), extra ? 9 : 0);
    EXPECT_EQ(CalcAirCraftSafetyBox(&outline, nullptr, 2, 2, 2, 2, 2), -1);
    outline.Drop();
    box.Drop();
  }
  sPLine one, box;
  one.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
  EXPECT_EQ(CalcAirCraftSafetyBox(&one, &box, 2, 2, 2, 2, 2), -1);
  EXPECT_EQ(CalcAirCraftSafetyBox(nullptr, &box, 2, 2, 2, 2, 2), -1);
  one.Drop();
}

// A wing whose leading edge runs level from its outer corner to its root: the cabin and wing-tip lines
// never meet the wing line, so there is no box rather than one through an undefined corner.
TEST(SafetyBoxTest, CabinLineParallelToTheWingLineMakesNoBox) {
  const std::vector<P2> upper = {{44, 1}, {40, 2}, {34, 99}, {30, 100}, {26, 2}, {22, 3}, {18, 2}, {10, 2.8}, {5, 2.8}, {2, 2}};
  std::vector<P2> ring = {{0, 0}};
  for (auto it = upper.rbegin(); it != upper.rend(); ++it) ring.push_back({it->x, -it->y});
  ring.push_back({45, 0});
  for (const P2 &p : upper) ring.push_back(p);
  std::vector<sPoint> P;
  for (const P2 &p : ring) P.push_back(sPoint{p.x, p.y, 0.0});
  const int32_t n = int32_t(P.size());
  auto index = [&](double x, double y) {
    for (int32_t i = 0; i < n; ++i)
      if (P[size_t(i)].x == x && P[size_t(i)].y == y) return i;
    return -1;
  };
  const OutlineExtremes e = FindOutlineExtremes(P);
  EXPECT_EQ(e.Nose, 0);
  EXPECT_EQ(e.Tail, index(45, 0));
  EXPECT_EQ(e.Tip, index(30, 100));
  const int32_t root = FindWingRootPoint(P, e.Tip, e.Nose);
  EXPECT_EQ(root, index(18, 2));
  EXPECT_EQ(FindLeadingEdgePoint(P, e.Tip, root, e.Nose), index(26, 2));  // level with the root
  sPLine outline = MakeLine(ring, 1.0, 0.0, 0, false), box;
  EXPECT_EQ(CalcAirCraftSafetyBox(&outline, &box, 2, 2, 2, 2, 2), -1);
  EXPECT_EQ(box.Vertexes(), 0);
  outline.Drop();
}

// A closed line often repeats its first point at its end: the repeat (an edge of no length) changes
// nothing, wherever the ring starts.
TEST(SafetyBoxTest, RepeatedClosingPointChangesNothing) {
  const Aircraft a;
  std::vector<P2> want;
  ASSERT_TRUE(ReferenceBox(a, Offsets{2, 2, 2, 2, 2}, 1.0, 0.0, &want));
  std::vector<P2> ring = a.Ring();
  for (size_t start = 0; start < ring.size(); ++start) {
    std::vector<P2> closed(ring.begin() + long(start), ring.end());
    closed.insert(closed.end(), ring.begin(), ring.begin() + long(start));
    closed.push_back(closed.front());
    sPLine outline = MakeLine(closed, 1.0, 0.0, 0, false), box;
    ASSERT_EQ(CalcAirCraftSafetyBox(&outline, &box, 2, 2, 2, 2, 2), 1) << start;
    const std::vector<sPoint> got = LinePoints(box);
    ASSERT_EQ(got.size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << start << " " << i;
    outline.Drop();
    box.Drop();
  }
}

// The index routines walk the short way round, across the end of the array.
TEST(SafetyBoxTest, IndexRoutinesWrapAroundTheArray) {
  const Aircraft a;
  std::vector<P2> ring = a.Ring();
  // Start the array just before the wing tip, so that the walk to the nose crosses the end.
  const size_t tip = size_t(std::find_if(ring.begin(), ring.end(), [&](const P2 &p) { return p.y == a.tipY; }) - ring.begin());
  std::rotate(ring.begin(), ring.begin() + long(tip) - 1, ring.end());
  std::vector<sPoint> P;
  for (const P2 &p : ring) P.push_back(sPoint{p.x, p.y, 0.0});
  const OutlineExtremes e = FindOutlineExtremes(P);
  const int32_t root = FindWingRootPoint(P, e.Tip, e.Nose);
  ASSERT_GE(root, 0);
  EXPECT_EQ(P[size_t(root)].x, a.rootX);
  EXPECT_EQ(P[size_t(root)].y, a.hw);
  const int32_t corner = FindLeadingEdgePoint(P, e.Tip, root, e.Nose);
  EXPECT_EQ(P[size_t(corner)].x, a.tipX);
  EXPECT_EQ(P[size_t(FindHighestPointBetween(P, root, e.Nose))].y, a.hw);
  EXPECT_EQ(FindLeadingEdgeBulge(P, corner, root), root);  // a straight leading edge has no bulge
  EXPECT_EQ(FindWingRootPoint(P, -1, e.Nose), -1);
  EXPECT_EQ(FindWingRootPoint(P, e.Tip, int32_t(P.size())), -1);
}

// ---- Outline kind -33 for a library aircraft -----------------------------------------------------------

using SafetyBoxOutlineTest = OutlineTest;

// The aircraft's body shape turned into one line of the synthetic figure (micrometres, from the shape's
// place); returns the figure as placed in the unit's frame (metres).
void MakeBodyALine(TestVehicle &t, const Aircraft &a) {
  std::vector<std::pair<double, double>> ring;
  for (const P2 &p : a.Ring()) ring.push_back({p.x, p.y});
  ASSERT_EQ(MakeShapeALine(t, t.shapes[0], ring), 1);
}

TEST_F(SafetyBoxOutlineTest, LibraryAircraftGetsOneBoxFromItsSubReportOffsets) {
  struct Case {
    const char *name;
    int32_t nose, tail, cabin, wing, tip;  // micrometres; 0 takes the vehicle's default of 2 m
    Offsets want;                          // metres
  };
  const Case cases[] = {
      {"all defaults", 0, 0, 0, 0, 0, {2, 2, 2, 2, 2}},
      {"own nose and tip", 5000000, 0, 0, 0, 3000000, {5, 2, 2, 2, 3}},
      {"all own", 1000000, 4000000, 1500000, 500000, 2500000, {1, 1.5, 4, 0.5, 2.5}},
  };
  const Aircraft a;
  for (const Case &c : cases) {
    TestVehicle t = MakeAircraft();
    MakeBodyALine(t, a);
    TestPath p(t);
    sPoint O{};
    CalcOffsetFromSpineDatum(t.library, p.b[0].UnitOMID, t.Entry(t.shapes[0]), &O, kMetresPerLibraryUnit,
                             &p.b[0].OffsetAdjustment);
    ASSERT_NEAR(O.y, 0.0, 1e-12);
    SubReport_SafetyBox settings{};
    settings.Head.Header.StructID = STRUCTID_SubReport_SafetyBox;
    settings.NoseOffest = c.nose;
    settings.TailOffest = c.tail;
    settings.CabinOffest = c.cabin;
    settings.WingOffest = c.wing;
    settings.WingTipOffest = c.tip;
    ShapeOutlines *box = nullptr;
    ASSERT_EQ(GetShapeOutLine(&p.path, &settings.Head, nullptr, 0, 0, 0, OUTLINE_SafetyBox, 0, nullptr, nullptr, &box), 1);
    auto lines = PolyLines(box);
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(RecordCount(box), 1);
    EXPECT_EQ(lines[0]->Head.UnitIndex, 0);
    std::vector<P2> want;
    ASSERT_TRUE(ReferenceBox(a, c.want, 1.0, O.x, &want));
    std::vector<XYPoint> wantXY;
    for (const P2 &q : want) wantXY.push_back({q.x, q.y});
    ExpectPoints(Points(lines[0]), wantXY, 1e-6);
    ReleaseShapeOutline(&box);
  }
}

// The library's default aircraft body outlines as five polylines (fuselage, wings, tail planes): with
// more than one the box is not made; a vehicle without body groups makes none either.
TEST_F(SafetyBoxOutlineTest, MoreThanOneOutlineOrNoneMakesNoBox) {
  TestVehicle t = MakeAircraft();
  TestPath p(t);
  ObjectMapEntry *groups[] = {t.Entry(t.shapes[0])->Parent, nullptr};
  ShapeOutlines *plan = nullptr;
  ASSERT_EQ(GetShapeOutLine(&p.path, nullptr, nullptr, 0, 0, 0, OUTLINE_PlanBody, 0, groups, nullptr, &plan), 1);
  EXPECT_EQ(PolyLines(plan).size(), 5u);
  ReleaseShapeOutline(&plan);
  ASSERT_EQ(GetShapeOutLine(&p.path, nullptr, nullptr, 0, 0, 0, OUTLINE_SafetyBox, 0, nullptr, nullptr, &o), 1);
  EXPECT_EQ(RecordCount(o), 0);

  TestVehicle car = MakeCar();
  static_cast<ShapeGroup *>(car.Entry(car.Entry(car.shapes[0])->ParentOMID)->Object)->General.TypeID = -9;
  TestPath q(car);
  ASSERT_EQ(GetShapeOutLine(&q.path, nullptr, nullptr, 0, 0, 0, OUTLINE_SafetyBox, 0, nullptr, nullptr, &o), 1);
  EXPECT_EQ(RecordCount(o), 0);
}

}  // namespace
