// Object attributes drawn at a unit: the symbols, the labels at the end of their leaders with the
// labels of a unit kept apart, the type filter of the service report and its own attribute chain.
// Expected figures are worked out here from the symbol's point and direction, in metres (f = 1e-6).
#include "OutlineFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_OBJATTRIB.h"
#include "rpt/RPT_drawAtbs.h"
#include "tests/common/RecordedPrimitives.h"

namespace {

constexpr double f = 1e-6;  // drawing units (metres) per micrometre
constexpr double kTol = 1e-9;

sPoint At(const sPoint &p, double distance, double angle) {
  return sPoint{p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), 0.0};
}

bool Near(const sPoint &a, const sPoint &b, double tol = kTol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

// Every expected point is one of the polyline's points.
void ExpectCorners(const RecordedPrimitive &p, const std::vector<sPoint> &want, double tol = kTol) {
  ASSERT_EQ(p.points.size(), want.size());
  for (const sPoint &w : want) {
    bool found = false;
    for (const sPoint &g : p.points) found = found || Near(g, w, tol);
    EXPECT_TRUE(found) << w.x << " " << w.y;
  }
}

// The rectangle of length l and width w whose rear edge is centred on rear, facing d.
std::vector<sPoint> Rectangle(const sPoint &rear, double d, double l, double w) {
  const double c = std::cos(d), s = std::sin(d);
  const sPoint n{-s * w / 2.0, c * w / 2.0, 0.0};
  return {{rear.x + n.x, rear.y + n.y, 0},
          {rear.x + n.x + l * c, rear.y + n.y + l * s, 0},
          {rear.x - n.x + l * c, rear.y - n.y + l * s, 0},
          {rear.x - n.x, rear.y - n.y, 0}};
}

class AttributeTest : public OutlineTest {
 protected:
  void SetUp() override {
    OutlineTest::SetUp();
    RecordedPrimitives().clear();
    StopRecordingAfter() = -1;
    context.Callback = RecordPrimitive;
  }
  void TearDown() override {
    StopRecordingAfter() = -1;
    ReleaseListMemory(context.PlacedLabels.Head, nullptr, __FILE__, __LINE__);
    for (ObjectAttrib *a : made) DropObjectAttrib(a);
    OutlineTest::TearDown();
  }
  // A new attribute (freed with the test unless moved into a list that frees it).
  ObjectAttrib *Attribute(int32_t type, int32_t symbol, int32_t x, int32_t y, int32_t angle, const char16_t *name) {
    auto *a = static_cast<ObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_ObjectAttrib, int32_t(sizeof(ObjectAttrib))));
    a->Data.ObjectAttribTypeID = type;
    a->Data.ObjectAttribSymbolID = symbol;
    a->Data.X = x;
    a->Data.Y = y;
    a->Data.Angle = angle;
    if (name) CopyTosChar(SCHAR_TAG, &a->Data.Name, name);
    made.push_back(a);
    return a;
  }
  std::vector<RecordedPrimitive> OfKind(int32_t kind) const {
    std::vector<RecordedPrimitive> out;
    for (const RecordedPrimitive &p : RecordedPrimitives())
      if (p.kind == kind) out.push_back(p);
    return out;
  }
  int32_t PlacedCount() const { return CountLListElements(&context.PlacedLabels); }

  DoFuncData context{};
  std::vector<ObjectAttrib *> made;
};

TEST_F(AttributeTest, SymbolsByTheirIds) {
  const sPoint p{1.0e6 + 3.0, -2.0e5 + 1.0, 0.0};
  for (const double d : {0.0, 2.0, -2.9}) {
    struct Case {
      int32_t symbol;
      size_t primitives;
    };
    for (const Case c : {Case{-102, 0}, Case{5, 2}, Case{0, 2}, Case{-103, 2}, Case{-104, 2}, Case{-105, 2}}) {
      RecordedPrimitives().clear();
      EXPECT_EQ(DrawObjectAttribSymbol(&context, f, &p, d, 1, c.symbol), 1) << c.symbol;
      const auto &got = RecordedPrimitives();
      ASSERT_EQ(got.size(), c.primitives) << c.symbol;
      const double tol = 1e-9 * 1e6;
      if (c.symbol >= 0) {  // the default marker: circle 0.2 and a 0.2 line along d
        EXPECT_EQ(got[0].kind, DOFUNC_Circle);
        EXPECT_TRUE(Near(got[0].centre, p, tol));
        EXPECT_NEAR(got[0].radius, 0.2, kTol);
        ASSERT_EQ(got[1].points.size(), 2u);
        EXPECT_TRUE(Near(got[1].points[0], p, tol));
        EXPECT_TRUE(Near(got[1].points[1], At(p, 0.2, d), tol));
      } else if (c.symbol != -102) {  // 9.0 x 2.4 with its cross line 1.5 from the rear edge
        const bool reversed = c.symbol == -105;
        const sPoint rear = reversed ? At(p, 9.0, d) : p;
        const double facing = reversed ? d + GEN_PI : d;
        EXPECT_EQ(got[0].kind, DOFUNC_Polyline);
        EXPECT_EQ(got[0].closed, 1);
        ExpectCorners(got[0], Rectangle(rear, facing, 9.0, 2.4), tol);
        EXPECT_EQ(got[1].closed, 0);
        const sPoint cross = At(rear, 1.5, facing);
        ExpectCorners(got[1], {At(cross, 1.2, facing + GEN_HALF_PI), At(cross, 1.2, facing - GEN_HALF_PI)}, tol);
      }
    }
  }
}

TEST_F(AttributeTest, BaggageTrainTurnsAwayFromItsSide) {
  const sPoint origin{0.0, 0.0, 0.0};
  for (const int32_t side : {1, -1}) {
    RecordedPrimitives().clear();
    ASSERT_EQ(DrawBaggageTrainSymbol(&context, f, &origin, 0.0, side), 1);
    const auto circles = OfKind(DOFUNC_Circle);
    ASSERT_EQ(circles.size(), 3u);
    const double hitches[3][2] = {{3.0, 0.0}, {7.153, -0.600}, {11.139, -1.911}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(circles[i].radius, 0.05, kTol);
      EXPECT_NEAR(circles[i].centre.x, hitches[i][0], 1e-3) << i;
      EXPECT_NEAR(circles[i].centre.y, side * hitches[i][1], 1e-3) << i;
    }
    const auto lines = OfKind(DOFUNC_Polyline);
    ASSERT_FALSE(lines.empty());
    ExpectCorners(lines[0], Rectangle(origin, 0.0, 3.0, 1.7));  // the tractor
    // Each trailer 2.7 long and 1.7 wide, its rear edge on the end of a 1.5 drawbar.
    int32_t trailers = 0;
    for (const auto &l : lines)
      if (l.closed && l.points.size() == 4 && std::fabs(std::hypot(l.points[1].x - l.points[0].x, l.points[1].y - l.points[0].y) - 2.7) < 1e-9)
        ++trailers;
    EXPECT_EQ(trailers, 2);
  }
}

// The leader end of an attribute drawn at unit location L facing direction u (front to rear).
struct Drawn {
  sPoint P, R;
  RecordedPrimitive text;
};
Drawn LastLabel(const std::vector<RecordedPrimitive> &all) {
  Drawn d{};
  for (size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i].kind == DOFUNC_Polyline && all[i].points.size() == 3 && all[i + 1].kind == DOFUNC_Text) {
      d.P = all[i].points[0];
      d.R = all[i].points[1];
      d.text = all[i + 1];
    }
  return d;
}

TEST_F(AttributeTest, LabelOnTheAxisLeadsAtPlus72AndReadsUpright) {
  const sPoint L{5000.0, -300.0, 0.0};
  struct Case {
    double direction;
    bool turned;
  };
  for (const Case c : {Case{0.3, false}, Case{-1.0, false}, Case{2.5, true}, Case{-2.0, true}, Case{GEN_HALF_PI, true}}) {
    RecordedPrimitives().clear();
    ReleaseListMemory(context.PlacedLabels.Head, nullptr, __FILE__, __LINE__);
    context.PlacedLabels = LinkedList{};
    ObjectAttrib *a = Attribute(10101, 0, 4000000, 0, 0, u"Door 1L");
    ASSERT_EQ(DrawObjectAttribData(&context, 0, f, &L, c.direction, &a->Data), 1);
    const Drawn d = LastLabel(RecordedPrimitives());
    // P: 4 m from L along the unit direction (x grows towards the rear).
    EXPECT_TRUE(Near(d.P, At(L, 4.0, c.direction), 1e-9));
    EXPECT_NEAR(std::hypot(d.R.x - d.P.x, d.R.y - d.P.y), 0.5, 1e-9);
    EXPECT_NEAR(modAngle(std::atan2(d.R.y - d.P.y, d.R.x - d.P.x) - c.direction), 1.2566370614359172, 1e-9);
    const double h = 0.4, w = 7 * 0.4 * 0.3;
    const sPoint T = At(d.R, h / 2, c.direction);
    const sPoint c1 = At(T, h / 2, c.direction - GEN_HALF_PI);
    const sPoint c3 = At(At(c1, h, c.direction + GEN_HALF_PI), w, c.direction);
    EXPECT_EQ(d.text.text, u"Door 1L");
    EXPECT_NEAR(d.text.height, h, kTol);
    EXPECT_NEAR(d.text.width, w, kTol);
    EXPECT_TRUE(Near(d.text.position, c.turned ? c3 : c1, 1e-9)) << c.direction;
    EXPECT_TRUE(Near(d.text.corner, c.turned ? c1 : c3, 1e-9)) << c.direction;
    EXPECT_NEAR(std::remainder(d.text.rotation - c.direction - (c.turned ? GEN_PI : 0.0), GEN_TWO_PI), 0.0, 1e-12);
  }
}

TEST_F(AttributeTest, UnknownTypesGetTheirSymbolButNoLabel) {
  const sPoint L{0, 0, 0};
  struct Case {
    int32_t type, symbol;
    size_t primitives;  // symbol only
  };
  for (const Case c : {Case{999, 0, 2}, Case{10499, -103, 2}, Case{0, -102, 0}}) {
    RecordedPrimitives().clear();
    ObjectAttrib *a = Attribute(c.type, c.symbol, 1000000, 2000000, 0, u"Unlisted");
    ASSERT_EQ(DrawObjectAttribData(&context, 0, f, &L, 0.0, &a->Data), 1);
    EXPECT_EQ(RecordedPrimitives().size(), c.primitives) << c.type;
    EXPECT_TRUE(OfKind(DOFUNC_Text).empty()) << c.type;
  }
  EXPECT_EQ(PlacedCount(), 0);
  // A known type takes its row's default symbol: the servicing vehicles draw a vehicle.
  RecordedPrimitives().clear();
  ObjectAttrib *fuel = Attribute(10402, 0, 1000000, -2000000, 0, nullptr);
  ASSERT_EQ(DrawObjectAttribData(&context, 0, f, &L, 0.0, &fuel->Data), 1);
  ASSERT_EQ(RecordedPrimitives().size(), 2u);
  EXPECT_EQ(RecordedPrimitives()[0].points.size(), 4u);
}

// Boxes of labels in the unit's frame, as axis-aligned rectangles.
struct Box {
  double x0, y0, x1, y1;
};
Box LabelBoxAt(double qx, double qy, double L, double a, double h, double w) {
  const double tx = qx + L * std::cos(a) + h / 2, ty = qy + L * std::sin(a);
  return Box{tx, ty - 0.525 * h, tx + 1.1 * w, ty + 0.525 * h};
}
bool BoxesOverlap(const Box &a, const Box &b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

TEST_F(AttributeTest, LabelsOfOneUnitMoveOutUntilClearAndKeepTheirLeader) {
  const double h = 0.4, a = 1.2566370614359172;
  // Two doors 0.3 m apart along the unit on its left: the second label's box would cover the first.
  ObjectAttrib *first = Attribute(10101, 0, 2000000, 1000000, 0, u"Door 1L");
  ObjectAttrib *second = Attribute(10101, 0, 2300000, 1000000, 0, u"Door 2L");
  ObjectAttrib *other = Attribute(10101, 0, 2300000, 1000000, 0, u"Door 2L");
  const sPoint L{100.0, 200.0, 0.0};
  for (const double direction : {0.0, 1.1}) {
    RecordedPrimitives().clear();
    ReleaseListMemory(context.PlacedLabels.Head, nullptr, __FILE__, __LINE__);
    context.PlacedLabels = LinkedList{};
    ASSERT_EQ(DrawObjectAttribData(&context, 0, f, &L, direction, &first->Data), 1);
    ASSERT_EQ(DrawObjectAttribData(&context, 0, f, &L, direction, &second->Data), 1);
    ASSERT_EQ(DrawObjectAttribData(&context, 1, f, &L, direction, &other->Data), 1);  // another unit
    const Drawn d = LastLabel(RecordedPrimitives());
    EXPECT_NEAR(std::hypot(d.R.x - d.P.x, d.R.y - d.P.y), 0.5, 1e-9);  // the other unit's label is not moved
    // The reference: the first leader length of 0.5 + k 0.45 whose box is clear of the first box.
    const double w = 7 * h * 0.3;
    const Box placed = LabelBoxAt(2.0, 1.0, 0.5, a, h, w);
    double want = 0.5;
    while (BoxesOverlap(LabelBoxAt(2.3, 1.0, want, a, h, w), placed)) want += 0.45;
    ASSERT_GT(want, 0.5);
    auto *t = static_cast<TextBox *>(context.PlacedLabels.Head);
    ASSERT_EQ(PlacedCount(), 3);
    t = static_cast<TextBox *>(t->Header.Next);
    EXPECT_EQ(t->Attribute, &second->Data);
    EXPECT_NEAR(t->LeaderLength, want, 1e-9);
    // At a later path position the label keeps its leader, and no new box is placed.
    RecordedPrimitives().clear();
    const sPoint later{180.0, -40.0, 0.0};
    ASSERT_EQ(DrawObjectAttribData(&context, 0, f, &later, direction + 0.7, &second->Data), 1);
    const Drawn again = LastLabel(RecordedPrimitives());
    EXPECT_NEAR(std::hypot(again.R.x - again.P.x, again.R.y - again.P.y), want, 1e-9);
    EXPECT_EQ(PlacedCount(), 3);
  }
}

TEST_F(AttributeTest, ServiceReportFiltersUnitAttributesAndDrawsItsOwnChainUnfiltered) {
  TestVehicle t = MakeRigidTruck();
  // Types on the unit, each with its own marker (symbol 1) at x = 1, 2, 3 ... m on the axis.
  const int32_t types[] = {104, 10401, 10450, 10301, 10350, 10101, 10499, 1};
  Unit *unit = t.RowOf<Unit>(t.units[0]);
  int32_t x = 0;
  for (const int32_t type : types) {
    ObjectAttrib *a = Attribute(type, 1, (++x) * 1000000, 0, 0, nullptr);
    made.pop_back();  // the unit frees it
    AddToLList(a, &unit->ObjectAttribs);
  }
  TestPath p(t);
  p.path.Header.StructID = STRUCTID_PathHeader;
  p.point->Header.Owner = &p.path;
  p.Units()[0].Point = sPoint{0.0, 0.0, 0.0};
  p.Units()[0].Angle = 0.0;
  SubReport_ServiceReport service{};
  service.Head.Header.StructID = STRUCTID_SubReport_ServiceReport;
  struct Case {
    int32_t filter;
    std::vector<double> drawn;  // x of the markers drawn, metres
  };
  const Case cases[] = {
      {104, {1, 2, 3, 7}},
      {103, {4, 5}},
      {10401, {2}},
      {0, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case &c : cases) {
    RecordedPrimitives().clear();
    service.ObjectAttribTypeID = c.filter;
    ASSERT_EQ(DrawServiceReportAttributes(&context, &service.Head, p.point), 1);
    const auto circles = OfKind(DOFUNC_Circle);
    ASSERT_EQ(circles.size(), c.drawn.size()) << c.filter;
    for (size_t i = 0; i < circles.size(); ++i) EXPECT_NEAR(circles[i].centre.x, c.drawn[i], 1e-9) << c.filter;
  }
  // The sub-report's own chain: no filter; an attribute of a unit the vehicle lacks is left out.
  ObjectAttrib *own = Attribute(10101, 1, 5000000, 0, 0, nullptr);
  ObjectAttrib *stray = Attribute(10101, 1, 6000000, 0, 0, nullptr);
  own->UnitIndex = 0;
  stray->UnitIndex = 4;
  made.clear();
  AddToLList(own, &service.ObjectAttribs);
  AddToLList(stray, &service.ObjectAttribs);
  service.ObjectAttribTypeID = 104;
  RecordedPrimitives().clear();
  ASSERT_EQ(DrawServiceReportAttributes(&context, &service.Head, p.point), 1);
  const auto circles = OfKind(DOFUNC_Circle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_NEAR(circles[0].centre.x, 5.0, 1e-9);
  DropObjectAttrib(own);
  DropObjectAttrib(stray);
  // Nothing without a sub-report of its kind, a point, or a path behind the point.
  EXPECT_EQ(DrawServiceReportAttributes(&context, &service.Head, nullptr), -1);
  service.Head.Header.StructID = STRUCTID_SubReport_SafetyBox;
  EXPECT_EQ(DrawServiceReportAttributes(&context, &service.Head, p.point), -1);
  service.Head.Header.StructID = STRUCTID_SubReport_ServiceReport;
  p.point->Header.Owner = nullptr;
  EXPECT_EQ(DrawServiceReportAttributes(&context, &service.Head, p.point), -1);
  // The stop flag ends the drawing at once.
  p.point->Header.Owner = &p.path;
  service.ObjectAttribTypeID = 0;
  RecordedPrimitives().clear();
  StopRecordingAfter() = 3;
  EXPECT_EQ(DrawServiceReportAttributes(&context, &service.Head, p.point), 0);
  EXPECT_EQ(RecordedPrimitives().size(), 3u);
}

}  // namespace
