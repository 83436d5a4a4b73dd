// Side elevations of units: library groups stretched to the unit's size, the built-in elevations of
// unit categories (the compiled-in ones and fixture tables), and the fallback body line.
#include "OutlineFixture.h"

#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPES.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double kTol = 1e-9;

class ElevationTest : public DrvTest {
 protected:
  void TearDown() override {
    SetElevationTables(nullptr);
    ReleaseShapeOutline(&o);
    DrvTest::TearDown();
  }
  int32_t Run(TestPath &p, ObjectMapEntry *const *groups = nullptr, int32_t mode = 0) {
    return GetShapeOutLine(&p.path, nullptr, nullptr, 0, 0, 0, -39, mode, groups, nullptr, &o);
  }
  std::vector<ShapeStretchLine *> Lines(int32_t type) {
    std::vector<ShapeStretchLine *> out;
    for (ShapeStretchLine *l : RecordsOf<ShapeStretchLine>(o, STRUCTID_ShapeStretchLine))
      if (l->StretchType == type) out.push_back(l);
    return out;
  }
  ShapeOutlines *o = nullptr;
};

// The largest front-axle offset, where built-in x positions start.
double FrontAxleX(const SpineUnit &u) {
  double x = u.FrontAxles[1].Offset.x;
  for (int32_t k = 2; k <= u.TotalAxlesFront; ++k) x = std::max(x, u.FrontAxles[k].Offset.x);
  return x;
}

// A one-unit car whose unit has the given category and sizes.
void Size(SpineUnit &u, int32_t category) {
  u.UnitCategoryID = category;
  u.FrontOverhang = 1.0;
  u.WheelBase = 3.5;
  u.RearOverhang = 0.8;
  u.BodyAmountAboveCoupling = 3.2;
  u.BodyAmountBelowCoupling = 0.05;
  u.AxleCenterLine = 0.4;
}

TEST_F(ElevationTest, FallbackLineAndReferenceLinesWithoutGroupsOrRows) {
  for (int32_t category : {0, -9}) {
    TestVehicle t = MakeCar();
    TestPath p(t);
    SpineUnit &u = p.b[0];
    Size(u, category);
    ASSERT_EQ(Run(p), 1);
    const auto vertical = Lines(-56);
    ASSERT_EQ(vertical.size(), 2u);
    // Stretch lines are not moved by the lateral offset: the lengthwise one is at the front axle, the
    // sideways one at the unit's axle centre line (or the coupling height on a towed unit).
    EXPECT_NEAR(FromPolar(vertical[0]->End1).x, FrontAxleX(u), 1e-6);
    EXPECT_NEAR(FromPolar(vertical[1]->End1).y, u.AxleCenterLine, 1e-6);
    auto lines = PolyLines(o);
    ASSERT_EQ(lines.size(), 1u);
    // The car's groups end on their last axles: the line runs from axle to axle at the body height.
    const std::vector<XYPoint> pts = Points(lines[0]);
    EXPECT_NEAR(pts[0].x, u.FrontAxles[u.TotalAxlesFront].Offset.x, kTol);
    EXPECT_NEAR(pts[1].x, u.RearAxles[u.TotalAxlesRear].Offset.x, kTol);
    EXPECT_NEAR(pts[0].y, 3.2, kTol);
    EXPECT_NEAR(pts[1].y, 3.2, kTol);
    EXPECT_EQ(o->StretchX[0].Type, 0u);
    EXPECT_EQ(o->LateralOffset, 0.0);
    ReleaseShapeOutline(&o);
  }
}

TEST_F(ElevationTest, BuiltInElevationOfCategoryMinus7) {
  TestVehicle t = MakeCar();
  TestPath p(t);
  SpineUnit &u = p.b[0];
  Size(u, -7);
  ASSERT_EQ(Run(p), 1);
  const double A = FrontAxleX(u);
  // Amounts: each line's type has one entry.
  const double middle = u.WheelBase - 2.957, rear = u.RearOverhang - 0.609, front = u.FrontOverhang - 0.610;
  const double upper = u.BodyAmountAboveCoupling - 2.9031, lower = u.BodyAmountBelowCoupling - 0.02;
  struct Want {
    int32_t type;
    double at;  // x of a lengthwise line, y of a sideways one
  };
  const Want want[] = {{-52, A + 2.0 + middle},
                       {-53, A + 3.2 + middle + rear},
                       {-51, A - front},
                       {-57, 1.0 + upper + u.AxleCenterLine},
                       {-58, -0.01 - lower + u.AxleCenterLine}};
  for (const Want &w : want) {
    const auto l = Lines(w.type);
    ASSERT_EQ(l.size(), 1u) << w.type;
    const XYPoint end = FromPolar(l[0]->End1);
    EXPECT_NEAR(w.type == -57 || w.type == -58 ? end.y : end.x, w.at, 1e-6) << w.type;
  }
  EXPECT_EQ(Lines(-56).size(), 2u);
  // The arc lies between the front and middle lines and above the upper one: only lifted.
  auto arcs = RecordsOf<ShapeArc>(o, STRUCTID_ShapeArc);
  ASSERT_EQ(arcs.size(), 1u);
  const XYPoint c = FromPolar(arcs[0]->Centre);
  EXPECT_NEAR(c.x, A + 1.598579, 1e-9);
  EXPECT_NEAR(c.y, 2.425968 + upper + u.AxleCenterLine, 1e-9);
  EXPECT_NEAR(arcs[0]->Radius, 0.191213, 1e-9);
  EXPECT_NEAR(arcs[0]->StartAngle, 107.992 * GEN_PI / 180, 1e-9);
  EXPECT_NEAR(arcs[0]->EndAngle, 179.999 * GEN_PI / 180, 1e-9);
  EXPECT_TRUE(PolyLines(o).empty()) << "a built-in elevation needs no fallback line";
  EXPECT_EQ(o->StretchX[0].Type, 0u);
  EXPECT_EQ(o->StretchY[0].Type, 0u);
  EXPECT_EQ(BuiltInElevationTables().Rows[6].Category, 0) << "six rows and the ending row";
}

TEST_F(ElevationTest, FixtureTablesShareAndBoundTheirStretchLines) {
  // Category -9: two front lines at 1 m and 2 m sharing 3.0 - 1.0 between them, a rear line at 5 m,
  // an upper line that the unit's zero height above the coupling switches off, and polylines whose
  // points sit before, on and between the lines.
  const ElevationRow rows[] = {
      {-9, -51, 1, 1000000, 0, 0, {0, 1000000, 0, 0, 0, 0}},
      {-9, -51, 2, 2000000, 0, 0, {0, 1000000, 0, 0, 0, 0}},
      {-9, -53, 3, 5000000, 0, 0, {0, 300000, 0, 0, 0, 0}},
      {-9, -57, 4, 0, 1000000, 0, {0, 500000, 0, 0, 0, 0}},
      {-9, -42, 5, 0, 0, 0, {4, 0, 0, 0, 0, 0}},
      {-9, -42, 6, 0, 0, 0, {2, 0, 0, 0, 0, 0}},  // no vertex rows: stays empty
      {-9, -41, 7, 6000000, 1000000, 0, {0, 2000000, 500000, 0, 0, 0}},
      {-9, -41, 8, 6000000, 1000000, 0, {0, 0, 0, 0, 0, 0}},  // no size: skipped
      {-8, -51, 9, 0, 0, 0, {0, 1000000, 0, 0, 0, 0}},        // another category
      {0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
  };
  const ElevationVertexRow vertices[] = {
      {5, 500000, 0, 0}, {5, 1000000, 2000000, 0}, {5, 1500000, 0, 0}, {5, 5000000, 0, 0}, {0, 0, 0, 0},
  };
  const ElevationTables tables{rows, vertices};
  SetElevationTables(&tables);
  TestVehicle t = MakeCar();
  TestPath p(t);
  SpineUnit &u = p.b[0];
  Size(u, -9);
  u.FrontOverhang = 3.0;
  u.RearOverhang = 1.3;
  u.BodyAmountAboveCoupling = 0.0;
  u.AxleCenterLine = 0.0;
  ASSERT_EQ(Run(p), 1);
  const double A = FrontAxleX(u);
  auto lines = PolyLines(o);
  ASSERT_EQ(lines.size(), 2u) << "the polyline and the rectangle";
  // Each front line moves the points at or before it by 1; the rear line moves the point on it by 1.
  const std::vector<XYPoint> pts = Points(lines[0]);
  const std::vector<XYPoint> want = {{A + 0.5 - 2, 0}, {A + 1.0 - 2, 2.0}, {A + 1.5 - 1, 0}, {A + 5.0 + 1, 0}};
  ASSERT_EQ(pts.size(), want.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(pts[i].x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(pts[i].y, want[i].y, 1e-9) << i << ": no upper stretch without a height above the coupling";
  }
  // The rectangle: beyond every line, five points from its upper far corner.
  const std::vector<XYPoint> box = Points(lines[1]);
  ASSERT_EQ(box.size(), 5u);
  EXPECT_NEAR(box[0].x, A + 8.0 + 1, 1e-9);
  EXPECT_NEAR(box[0].y, 1.25, 1e-9);
  EXPECT_NEAR(std::fabs(ShoelaceArea(box)), 1.0, 1e-9);
  EXPECT_EQ(Lines(-57).size(), 1u);
  EXPECT_EQ(Lines(-51).size(), 2u);
  ReleaseShapeOutline(&o);

  // Thirty middle lines: the thirtieth is left out of the list, so a point between the 29th and the
  // 30th moves by the whole difference shared among 29.
  std::vector<ElevationRow> many;
  for (int32_t i = 1; i <= 30; ++i) many.push_back(ElevationRow{-9, -52, i, i * 1000000, 0, 0, {0, 0, 0, 0, 0, 0}});
  many.push_back(ElevationRow{-9, -42, 99, 0, 0, 0, {1, 0, 0, 0, 0, 0}});
  many.push_back(ElevationRow{0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}});
  const ElevationVertexRow one[] = {{99, 29500000, 0, 0}, {0, 0, 0, 0}};
  const ElevationTables bounded{many.data(), one};
  SetElevationTables(&bounded);
  ASSERT_EQ(Run(p), 1);
  lines = PolyLines(o);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(Points(lines[0])[0].x, A + 29.5 + u.WheelBase, 1e-9);
}

TEST_F(ElevationTest, LibraryGroupsAreStretchedToTheUnit) {
  TestVehicle t = MakeCar();
  TestPath p(t);
  Shape *body = t.RowOf<Shape>(t.shapes[0]);
  body->General.TypeID = -41;
  body->Dim1 = 4600000;
  body->Dim2 = 1800000;
  for (int32_t d = 3; d <= 6; ++d) body->*kShapeDims[d - 1] = 0;
  // A front stretch line 1 m behind the body's front end, drawn for a library length of 0.9 m.
  Shape *line = CreateShape(t.library);
  line->General.TypeID = -51;
  line->Dim1 = 900000;
  ObjectMapEntry *group = t.Entry(t.shapes[0])->Parent;
  ObjectMapEntry *lineNode = HangRow(t, group->General.ID, line, t.shapes[0], 1000000);
  ASSERT_NE(lineNode, nullptr);
  SpineUnit &u = p.b[0];
  Size(u, -7);  // a category with a built-in elevation, not used when a group matches
  u.FrontOverhang = 1.4;
  sPoint O{};
  ASSERT_EQ(CalcOffsetFromSpineDatum(t.library, u.UnitOMID, t.Entry(t.shapes[0]), &O, kMetresPerLibraryUnit,
                                     &u.OffsetAdjustment),
            1);
  ObjectMapEntry *groups[] = {group, nullptr};
  ASSERT_EQ(Run(p, groups), 1);
  auto lines = PolyLines(o);
  ASSERT_EQ(lines.size(), 1u) << "the body once, no fallback";
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const XYPoint &q : Points(lines[0])) {
    minX = std::min(minX, q.x), maxX = std::max(maxX, q.x), minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
  }
  // The front end lies before the line and moves forward by 1.4 - 0.9; the rear end stays.
  EXPECT_NEAR(minX, O.x - 0.5, 1e-9);
  EXPECT_NEAR(maxX, O.x + 4.6, 1e-9);
  EXPECT_NEAR(minY, O.y - 0.9 + u.AxleCenterLine, 1e-9);
  EXPECT_NEAR(maxY, O.y + 0.9 + u.AxleCenterLine, 1e-9);
  EXPECT_EQ(Lines(-51).size(), 1u);
  EXPECT_EQ(Lines(-56).size(), 2u);
  EXPECT_TRUE(RecordsOf<ShapeArc>(o, STRUCTID_ShapeArc).empty()) << "no built-in rows when a group matched";
  ReleaseShapeOutline(&o);

  // A stretch line whose offset cannot be found stops the walk over the units.
  lineNode->FromOMID = 987654;
  EXPECT_EQ(Run(p, groups), -1);
  EXPECT_TRUE(PolyLines(o).empty());
  EXPECT_EQ(o->StretchX[0].Type, 0u);
}

}  // namespace
