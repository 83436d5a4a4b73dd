// Parking row drawing: layer names of every (type, convention) pair with the prefix and fall-backs,
// element codes and construction flags, the row definition line, flow arrows, drag thinning, bay
// numbers and kerb numbers placed against positions worked out here from the bay points (several
// orientations, far from the origin), fittings, bay symbols and pictograms, the stop flag and bays
// from damaged data. Rows are in metre drawings (factor 1e-6), those of the shared kerb-line posts also
// in millimetre ones (1e-3).
#include "ParkingFixture.h"

#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_POINTS.h"
#include "inc/StructIDs.h"
#include "rpt/RPT_MAIN.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_SYMBOLS.h"
#include "tests/common/RecordedPrimitives.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTol = 1e-6;

using Prims = std::vector<RecordedPrimitive>;

std::vector<Frame> Frames() {
  return {{{0, 0, 0}, 0}, {{1e6, -1e6, 0}, kPi}, {{-1e6, 1e6, 0}, kPi / 2}, {{1e6, 1e6, 0}, -2.3}, {{-7e5, 3e5, 0}, 0.7}};
}

Prims Of(const Prims &all, int32_t element, int32_t kind = -1) {
  Prims out;
  for (const RecordedPrimitive &p : all)
    if (p.element == element && (kind < 0 || p.kind == kind)) out.push_back(p);
  return out;
}

sPoint At(const sPoint &p, double d, double a) { return {p.x + d * std::cos(a), p.y + d * std::sin(a), p.z}; }
sPoint Mid(const sPoint &a, const sPoint &b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, 0}; }
sPoint AisleCorner(const ParkingBayDetails *b, int e) { return At(b->Ends[e].Point, b->Ends[e].Length, b->Ends[e].Angle); }
double Near(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }
// Upper-case Roman numerals below 100, tens and units each from their own table.
std::u16string Roman(int n) {
  static const char16_t *t[] = {u"", u"X", u"XX", u"XXX", u"XL", u"L", u"LX", u"LXX", u"LXXX", u"XC"};
  static const char16_t *u[] = {u"", u"I", u"II", u"III", u"IV", u"V", u"VI", u"VII", u"VIII", u"IX"};
  return std::u16string(t[n / 10 % 10]) + u[n % 10];
}

class DrawTest : public ParkingTest {
 protected:
  void SetUp() override {
    ParkingTest::SetUp();
    standard_ = PoolStandard();
    ASSERT_NE(standard_, nullptr);
    RecordedPrimitives().clear();
    StopRecordingAfter() = -1;
  }
  void TearDown() override {
    StopRecordingAfter() = -1;
    ParkingTest::TearDown();
  }
  ParkingRowDetails *Row(const Frame &frame, std::vector<std::pair<double, double>> local) {
    ParkingRowDetails *row = NewRow(standard_);
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    row->HostData.DrivingConvention = 1;
    row->HostData.LayeringConvention = 1;
    for (auto [x, y] : local) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Point = frame.ToWorld(x, y);
      v->IslandDataFlags = 0;
    }
    return row;
  }
  std::unique_ptr<DoFuncData> Context() {
    auto c = std::make_unique<DoFuncData>();
    c->Callback = RecordPrimitive;
    return c;
  }
  Prims Draw(ParkingRowDetails *row, int32_t expected = 1) {
    RecordedPrimitives().clear();
    auto c = Context();
    EXPECT_EQ(DrawParkingRow(row, c.get()), expected);
    EXPECT_EQ(c->Attributes, nullptr);
    EXPECT_EQ(c->ElementCode, 0);
    ReleaseReportMemory(c.get());
    return RecordedPrimitives();
  }
  std::vector<ParkingBayDetails *> Bays(const ParkingRowDetails *row, int32_t side = -1) {
    std::vector<ParkingBayDetails *> out;
    for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
      if (side < 0 || b->SideDetailsID == side) out.push_back(b);
    return out;
  }
  ParkingLayoutStandard *standard_ = nullptr;
};

// The layer table written out here from the element list, not from the code's table.
std::u16string ExpectedLayer(int32_t type, int32_t convention) {
  static const std::map<int32_t, std::pair<std::u16string, std::u16string>> names = {
      {1, {u"BaySafetyZones", u"Bays"}},       {2, {u"Bays", u"Bays"}},
      {3, {u"BaySidelines", u"Bays"}},         {4, {u"BayBaselines", u"Bays"}},
      {5, {u"BayEntranceLines", u"Bays"}},     {6, {u"BayTBars", u"Bays"}},
      {7, {u"BaySymbols", u"Bays"}},           {8, {u"BayText", u"Bays"}},
      {9, {u"RowFlowDirection", u"BayConstruction"}},   {10, {u"RowAisleWidthLines", u"BayConstruction"}},
      {11, {u"RowDefinitionLines", u"BayConstruction"}}, {12, {u"RowDefinitionLines", u"BayConstruction"}},
      {13, {u"BayNumbers", u"Bays"}},          {14, {u"BayKerbNumbers", u"Bays"}},
      {15, {u"BayWheelStops", u"Bays"}},       {16, {u"BayPrivacyPosts", u"Bays"}},
      {17, {u"BaySafetyPosts", u"Bays"}},      {18, {u"BayParkingMeters", u"Bays"}},
      {19, {u"RowEndIslands", u"Islands"}},    {20, {u"RowBendIslands", u"Islands"}}};
  const auto &pair = names.at(type);
  return convention <= 2 ? pair.first : pair.second;
}

}  // namespace

TEST_F(DrawTest, LayerNamesOfEveryTypeAndConventionWithPrefixAndFallBacks) {
  ParkingRowDetails *row = Row({{0, 0, 0}, 0}, {{0, 0}, {10, 0}});
  auto c = Context();
  c->CurrentObject = row;
  c->DrawingSettings = drawing_;
  EntityAttribDetails a{};
  c->Attributes = &a;
  char16_t name[kDoFuncLayerNameChars];
  int32_t kind = -5;
  for (int32_t convention = 1; convention <= 4; ++convention)
    for (int32_t type = 1; type <= 20; ++type) {
      row->HostData.LayeringConvention = uint16_t(convention);
      a.AttribTypeID = type;
      ASSERT_EQ(GetParkingRowLayerName(c.get(), name, kDoFuncLayerNameChars, &kind), 1) << type << "/" << convention;
      EXPECT_EQ(std::u16string(name), ExpectedLayer(type, convention)) << type << "/" << convention;
      EXPECT_EQ(kind, 0);
    }
  a.AttribTypeID = 0;
  EXPECT_EQ(GetParkingRowLayerName(c.get(), name, kDoFuncLayerNameChars, nullptr), -1);
  EXPECT_EQ(std::u16string(name), u"");
  a.AttribTypeID = 21;
  EXPECT_EQ(GetParkingRowLayerName(c.get(), name, kDoFuncLayerNameChars, nullptr), -1);
  a.AttribTypeID = -1;
  EXPECT_EQ(GetParkingRowLayerName(c.get(), name, kDoFuncLayerNameChars, nullptr), 1);
  EXPECT_EQ(std::u16string(name), u"");

  // Convention 0: no name; the callback takes the layer of the drawing-model entity, else "0".
  row->HostData.LayeringConvention = 0;
  a.AttribTypeID = 2;
  EXPECT_EQ(GetParkingRowLayerName(c.get(), name, kDoFuncLayerNameChars, nullptr), -1);
  EXPECT_EQ(ParkingRowLayerName(c.get(), name, kDoFuncLayerNameChars), 1);
  EXPECT_EQ(std::u16string(name), u"0");
  DwgEntityDrawing *dwg = NewDwgDrawing(1);
  ASSERT_NE(dwg, nullptr);
  DwgLayer *layer = NewDwgLayer(dwg);
  CopyTosChar(SCHAR_TAG, &layer->LayerName, u"Kerbs");
  DwgExternalEntity *entity = NewDwgExternalEntity(&WorldViewPtr(dwg)->Entity, STRUCTID_DwgEntityOstranePath);
  ASSERT_NE(entity, nullptr);
  DwgEntityAttribsOf(&entity->Entity)->Layer = layer;
  c->CurrentEntity = &entity->Entity;
  EXPECT_EQ(ParkingRowLayerName(c.get(), name, kDoFuncLayerNameChars), 1);
  EXPECT_EQ(std::u16string(name), u"Kerbs");
  c->CurrentEntity = nullptr;
  DropDwgDrawing(&dwg);

  // The prefix switch: "P|Bays" for a bay outline under convention 3, "P|" for a pick marker.
  drawing_->UseLayerPrefix = 1;
  std::u16string prefix = u"P";
  std::copy(prefix.begin(), prefix.end(), drawing_->LayerPrefix);
  row->HostData.LayeringConvention = 3;
  a.AttribTypeID = 2;
  EXPECT_EQ(GetParkingRowLayerName(c.get(), name, kDoFuncLayerNameChars, nullptr), 1);
  EXPECT_EQ(std::u16string(name), u"P|Bays");
  a.AttribTypeID = -1;
  EXPECT_EQ(ParkingRowLayerName(c.get(), name, kDoFuncLayerNameChars), 1);
  EXPECT_EQ(std::u16string(name), u"P|");
  EXPECT_EQ(GetParkingRowLayerName(c.get(), nullptr, 0, nullptr), 1) << "no name output: nothing written";
  c->Attributes = nullptr;
  EXPECT_EQ(GetParkingRowLayerName(c.get(), name, kDoFuncLayerNameChars, nullptr), -1);
  DropParkingRow(&row);
}

// A straight two-sided row of the built-in standard: each piece carries its element code, its own
// attribute kind and layer, the construction flag exactly for the row-level pieces; bay numbers only at
// each side's first and last bay (BayNumberFlags 24), kerb numbers on every bay in Roman numerals
// (flags 250), no meters without a footpath, wheel stops shared between the 90-degree bays.
TEST_F(DrawTest, BuiltInRowDrawsEveryPieceWithItsCodeKindAndLayer) {
  const std::map<int32_t, std::set<int32_t>> kinds = {
      {1, {11, 12}}, {201, {2}}, {202, {2}}, {301, {13}}, {302, {14}}, {402, {15}}, {421, {17}},
      {431, {16}},   {501, {9}}, {502, {10}}};
  for (const Frame &frame : Frames()) {
    SCOPED_TRACE(testing::Message() << "frame angle " << frame.Angle);
    ParkingRowDetails *row = Row(frame, {{0, 0}, {24.5, 0}});
    ASSERT_EQ(RecalcParkingRow(row), 1);
    ASSERT_EQ(row->FootPathWidth <= 0, true);
    const Prims all = Draw(row);
    std::set<int32_t> seen;
    for (const RecordedPrimitive &p : all) {
      seen.insert(p.element);
      ASSERT_TRUE(kinds.count(p.element)) << "element " << p.element;
      EXPECT_TRUE(kinds.at(p.element).count(p.attribType)) << "element " << p.element << " type " << p.attribType;
      EXPECT_EQ(p.construction, p.element == 1 || p.element == 501 || p.element == 502 ? 1 : 0) << p.element;
      EXPECT_EQ(p.layer, ExpectedLayer(p.attribType, 1));
    }
    for (int32_t element : {1, 201, 301, 302, 402, 421, 431, 501, 502}) EXPECT_TRUE(seen.count(element)) << element;
    EXPECT_FALSE(seen.count(411)) << "no meters without a footpath";

    for (int32_t side = 0; side < 2; ++side) {
      const std::vector<ParkingBayDetails *> bays = Bays(row, side);
      ASSERT_GE(bays.size(), 3u);
      std::vector<std::u16string> numbers, kerb;
      for (const RecordedPrimitive &p : Of(all, 301)) {
        // Which bay: the number's box centre lies 0.3 m back from the aisle edge's middle.
        for (const ParkingBayDetails *b : bays) {
          const sPoint expected = At(Mid(AisleCorner(b, 0), AisleCorner(b, 1)), -0.3, b->Ends[0].Angle);
          const sPoint centre = Mid(p.position, p.corner);
          if (Near(centre, expected) < kTol) numbers.push_back(p.text);
        }
      }
      std::vector<std::u16string> expectedNumbers = {
          WFormatString(u"%d", bays.front()->Number), WFormatString(u"%d", bays.back()->Number)};
      EXPECT_EQ(numbers, expectedNumbers) << "side " << side;
      for (const RecordedPrimitive &p : Of(all, 302))
        for (const ParkingBayDetails *b : bays) {
          // Kerb number (flags 0x2 and 0x40): the row edge's middle moved 0.3 m along the chosen end's
          // side line turned round (convention 1: end 1 on side 0, end 0 on side 1), out of the bay.
          const int e = side == 0 ? 1 : 0;
          const sPoint expected = At(Mid(b->Ends[0].Point, b->Ends[1].Point), 0.3, b->Ends[e].Angle + kPi);
          if (Near(Mid(p.position, p.corner), expected) < kTol) kerb.push_back(p.text);
        }
      ASSERT_EQ(kerb.size(), bays.size()) << "a kerb number on every bay of side " << side;
      for (size_t k = 0; k < bays.size(); ++k) {
        EXPECT_EQ(kerb[k], Roman(bays[k]->Number));
      }
    }
    // Wheel stops: 90-degree bays share theirs in pairs (flag 0x2): two rectangles (outer and inner) per
    // pair, half a bay count rounded up per side.
    const size_t outer = Of(all, 402).size() / 2;
    EXPECT_EQ(outer, (Bays(row, 0).size() + 1) / 2 + (Bays(row, 1).size() + 1) / 2);
    DropParkingRow(&row);
  }
}

TEST_F(DrawTest, AngledBaysDoNotShareWheelStops) {
  ParkingLayoutStandardValidAngle *a60 = NewParkingLayoutStandardValidAngle(standard_, nullptr);
  a60->Angle = 60000;
  ParkingRowDetails *row = Row({{3e5, 2e5, 0}, 0.4}, {{0, 0}, {30, 0}});
  row->Sides[0].Angle = row->Sides[1].Angle = a60;
  row->Sides[0].DirectionOfTravel = row->Sides[1].DirectionOfTravel = 1;
  ASSERT_EQ(RecalcParkingRow(row), 1);
  const Prims all = Draw(row);
  EXPECT_EQ(Of(all, 402).size(), 2 * Bays(row).size()) << "one stop (outer and inner box) per bay";
  DropParkingRow(&row);
}

// Safety posts on the row line of a two-sided row stand clear of each other and serve every bay: where
// the two sides' bays are staggered along the line (angled bays), a post that would meet the other
// side's is left to that one, which stands within a post's size of the bay's own point. Judged by the
// drawn outlines (0.6 m by 0.2 m boxes and circles of 0.1 m), separated by a side of either box.
TEST_F(DrawTest, RowLineSafetyPostsOfTheTwoSidesStandClearAndServeEveryBay) {
  auto corners = [](const RecordedPrimitive &p) { return std::vector<sPoint>(p.points.begin(), p.points.end()); };
  // The depth two convex outlines share, least over the sides of both (0 or less: apart or touching).
  auto shared = [](const std::vector<sPoint> &a, const std::vector<sPoint> &b) {
    double least = 1e300;
    for (const std::vector<sPoint> *poly : {&a, &b})
      for (size_t i = 0; i < poly->size(); ++i) {
        const sPoint &p = (*poly)[i], &q = (*poly)[(i + 1) % poly->size()];
        const double nx = -(q.y - p.y), ny = q.x - p.x, n = std::hypot(nx, ny);
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (int k = 0; k < 2; ++k)
          for (const sPoint &r : k == 0 ? a : b) {
            const double t = (nx * (r.x - p.x) + ny * (r.y - p.y)) / n;
            lo[k] = std::min(lo[k], t), hi[k] = std::max(hi[k], t);
          }
        least = std::min(least, std::min(hi[0], hi[1]) - std::max(lo[0], lo[1]));
      }
    return least;
  };
  std::map<int32_t, ParkingLayoutStandardValidAngle *> angles;
  for (int32_t a : {30000, 45000, 60000, 75000}) {
    angles[a] = NewParkingLayoutStandardValidAngle(standard_, nullptr);
    angles[a]->Angle = a;
  }
  for (const Frame &frame : Frames())
    for (const int32_t angle : {30000, 45000, 60000, 75000, 90000}) {
      SCOPED_TRACE(testing::Message() << "frame angle " << frame.Angle << " bay angle " << angle);
      ParkingRowDetails *row = Row(frame, {{0, 0}, {30, 0}});
      if (angle != 90000) row->Sides[0].Angle = row->Sides[1].Angle = angles[angle];
      ASSERT_EQ(RecalcParkingRow(row), 1);
      const Prims all = Draw(row);
      std::vector<std::vector<sPoint>> boxes;
      for (const RecordedPrimitive &p : Of(all, 421, DOFUNC_Polyline))
        if (p.closed && p.points.size() == 4) boxes.push_back(corners(p));
      const Prims circles = Of(all, 421, DOFUNC_Circle);
      ASSERT_EQ(boxes.size(), circles.size());
      for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
          EXPECT_LT(shared(boxes[i], boxes[j]), 1e-3) << "posts " << i << " and " << j << " meet";
          EXPECT_GT(Near(circles[i].centre, circles[j].centre), 0.2 - 1e-3);
        }
      // Every bay's post point (the middle of its row edge) within a post's size of a post drawn.
      for (const ParkingBayDetails *b : Bays(row)) {
        const sPoint own = Mid(b->Ends[0].Point, b->Ends[1].Point);
        double nearest = 1e300;
        for (const RecordedPrimitive &c : circles) nearest = std::min(nearest, Near(own, c.centre));
        EXPECT_LT(nearest, std::hypot(0.6, 0.2) + 1e-6) << "bay " << b->VertexBayNumber << " of side " << b->SideDetailsID;
      }
      // Square bays back to back share theirs: one a pair.
      if (angle == 90000) EXPECT_EQ(circles.size(), Bays(row, 0).size());
      DropParkingRow(&row);
    }
}

TEST_F(DrawTest, RowDefinitionLineCases) {
  standard_->ConstructionFlags = 0;
  // No bays and no polygons: the line is drawn even with ConstructionFlags 0.
  ParkingRowDetails *row = Row({{1e6, 1e6, 0}, 0.3}, {{0, 0}, {1, 0}});
  ASSERT_EQ(RecalcParkingRow(row), 1);
  ASSERT_EQ(row->Bays.Head, nullptr);
  Prims all = Draw(row);
  ASSERT_EQ(Of(all, 1).size(), 1u);
  EXPECT_EQ(Of(all, 1)[0].points.size(), 2u);
  DropParkingRow(&row);

  row = Row({{0, 0, 0}, 0}, {{0, 0}});
  EXPECT_TRUE(Draw(row).empty()) << "a one-vertex row draws no line";
  DropParkingRow(&row);

  // A bulged segment: an arc through its start, middle and end (a far z taken as 0), between runs.
  row = Row({{0, 0, 0}, 0}, {{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  auto *v = static_cast<ParkingVertexDetails *>(row->Vertices.Head);
  v = NextRecord(v);
  v->Bulge = 1.0;  // a half circle from (10, 0) to (20, 0), centre (15, 0), radius 5
  NextRecord(v)->Point.z = 2e8;
  all = Draw(row);
  const Prims lines = Of(all, 1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].kind, DOFUNC_Polyline);
  EXPECT_EQ(lines[1].kind, DOFUNC_Arc);
  EXPECT_EQ(lines[2].kind, DOFUNC_Polyline);
  EXPECT_NEAR(lines[1].radius, 5, kTol);
  EXPECT_NEAR(lines[1].centre.x, 15, kTol);
  EXPECT_NEAR(lines[1].arcPoints[1].y, -5, kTol) << "bulge 1 from west to east runs below the chord";
  EXPECT_EQ(lines[1].arcPoints[2].z, 0);
  // Anticlockwise from start to end through the middle.
  EXPECT_TRUE(ClockWiseAngleInside(lines[1].startAngle, lines[1].endAngle, -kPi / 2));
  DropParkingRow(&row);
}

TEST_F(DrawTest, FlowArrowShapes) {
  struct Case {
    int32_t travel, convention;
    std::vector<std::vector<sPoint>> lines;
  } cases[] = {
      {1, 1, {{{9, 20, 0}, {11, 20, 0}}, {{10.751754, 20.273616, 0}, {11, 20, 0}, {10.751754, 19.726384, 0}}}},
      {2, 1, {{{11, 20, 0}, {9, 20, 0}}, {{9.248246, 19.726384, 0}, {9, 20, 0}, {9.248246, 20.273616, 0}}}},
      {0, 1, {{{9, 19.9, 0}, {11, 19.9, 0}, {10.751754, 19.626384, 0}}, {{11, 20.1, 0}, {9, 20.1, 0}, {9.248246, 20.373616, 0}}}},
      {0, 2, {{{11, 19.9, 0}, {9, 19.9, 0}, {9.248246, 19.626384, 0}}, {{9, 20.1, 0}, {11, 20.1, 0}, {10.751754, 20.373616, 0}}}},
  };
  for (const Case &c : cases) {
    RecordedPrimitives().clear();
    auto context = Context();
    context->ElementCode = PRKEL_FlowArrow;
    DrawParkingFlowArrow(context.get(), {10, 20, 0}, 0, 1, c.travel, c.convention);
    const Prims &all = RecordedPrimitives();
    ASSERT_EQ(all.size(), c.lines.size());
    for (size_t i = 0; i < all.size(); ++i) {
      ASSERT_EQ(all[i].points.size(), c.lines[i].size());
      for (size_t k = 0; k < all[i].points.size(); ++k)
        EXPECT_LT(Near(all[i].points[k], c.lines[i][k]), 1e-6) << c.travel << "/" << c.convention << " line " << i;
      EXPECT_EQ(all[i].element, PRKEL_FlowArrow);
    }
    ReleaseReportMemory(context.get());
  }
}

// While dragged: row lines, plain bay outlines and polygon outlines only; vertices closer than 0.3 m
// to the last point added are held back, the latest of them added before the next far one.
TEST_F(DrawTest, DraggedRowIsThinned) {
  ParkingRowDetails *row = Row({{-1e6, 5e5, 0}, 1.1}, {{0, 0}, {10, 0}, {10.1, 0}, {10.2, 0}, {20, 0}, {20.1, 0}});
  ASSERT_EQ(RecalcParkingRow(row), 1);
  row->HostData.Preview = 1;
  const Prims all = Draw(row);
  std::set<int32_t> seen;
  for (const RecordedPrimitive &p : all) seen.insert(p.element);
  for (int32_t element : seen) EXPECT_TRUE(element == 1 || element == 101 || element == 201 || element == 501 || element == 502) << element;
  const Prims line = Of(all, 1);
  ASSERT_FALSE(line.empty());
  const Frame frame{{-1e6, 5e5, 0}, 1.1};
  std::vector<double> xs;
  for (const sPoint &p : line[0].points) xs.push_back(frame.ToLocal(p).x);
  // 10.1 is held back and replaced by 10.2, which goes in before 20; 20.1 is the last vertex.
  const std::vector<double> expected = {0, 10, 10.2, 20, 20.1};
  ASSERT_EQ(xs.size(), expected.size());
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], expected[i], kTol);
  for (const RecordedPrimitive &p : Of(all, 201)) EXPECT_EQ(p.kind, DOFUNC_Polyline);
  DropParkingRow(&row);
}

// An island is an area: every edge of its stored outline is drawn, the one from its last point back to
// its first too. Islands at every vertex of a bending row (across it, and one per side with a
// footpath), in every frame; the first outline stored from each of its first three points. While
// dragged (points thinned) the outline is still closed.
TEST_F(DrawTest, IslandOutlinesAreDrawnClosed) {
  for (const int32_t footpath : {0, 2000})
    for (const Frame &frame : Frames())
      for (const int32_t preview : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "footpath " << footpath << " frame " << frame.Origin.x << " preview " << preview);
        ParkingRowDetails *row = Row(frame, {{0, 0}, {30, 0}, {55, 20}, {80, 20}});
        for (auto *v = static_cast<ParkingVertexDetails *>(row->Vertices.Head); v; v = NextRecord(v))
          v->IslandDataFlags = footpath ? 0x41 : 0x1;
        row->FootPathWidth = footpath * 1000;
        ASSERT_EQ(RecalcParkingRow(row), 1);
        row->HostData.Preview = preview;
        std::vector<std::vector<sPoint>> rings;
        for (auto *polygon = static_cast<ParkingPolygonDetails *>(row->Polygons.Head); polygon; polygon = NextRecord(polygon)) {
          rings.emplace_back();
          for (auto *pv = static_cast<ParkingPolygonVertex *>(polygon->Vertices.Head); pv; pv = NextRecord(pv))
            rings.back().push_back(pv->Point);
        }
        ASSERT_GE(rings.size(), 4u);
        for (size_t start = 0; start < 3; ++start) {
          // The first ring stored again from another of its points.
          std::vector<sPoint> turned(rings[0].begin() + long(start), rings[0].end());
          turned.insert(turned.end(), rings[0].begin(), rings[0].begin() + long(start));
          auto *first = static_cast<ParkingPolygonDetails *>(row->Polygons.Head);
          auto *pv = static_cast<ParkingPolygonVertex *>(first->Vertices.Head);
          for (const sPoint &p : turned) pv->Point = p, pv = NextRecord(pv);
          const Prims outlines = Of(Draw(row), 101);
          ASSERT_EQ(outlines.size(), rings.size());
          for (size_t i = 0; i < rings.size(); ++i) {
            const std::vector<sPoint> &ring = i == 0 ? turned : rings[i];
            std::vector<sPoint> drawn = outlines[i].points;
            ASSERT_GE(drawn.size(), 3u);
            if (outlines[i].closed) drawn.push_back(drawn.front());
            EXPECT_LT(Near(drawn.front(), drawn.back()), kTol);
            if (preview) continue;
            for (size_t e = 0; e < ring.size(); ++e) {
              const sPoint &a = ring[e], &b = ring[(e + 1) % ring.size()];
              bool found = false;
              for (size_t d = 0; d + 1 < drawn.size() && !found; ++d) {
                const sPoint &p = drawn[d], &q = drawn[d + 1];
                const double lx = q.x - p.x, ly = q.y - p.y, l = std::hypot(lx, ly);
                auto off = [&](const sPoint &r) { return std::fabs((r.x - p.x) * ly - (r.y - p.y) * lx) / l; };
                auto along = [&](const sPoint &r) { return ((r.x - p.x) * lx + (r.y - p.y) * ly) / l; };
                found = l > 0 && off(a) < kTol && off(b) < kTol && along(a) > -kTol && along(a) < l + kTol &&
                        along(b) > -kTol && along(b) < l + kTol;
              }
              EXPECT_TRUE(found) << "polygon " << i << " edge " << e << " of " << ring.size();
            }
          }
        }
        DropParkingRow(&row);
      }
}

// Bay number boxes: width 0 and height h give characters x h/2 by h; kerb numbers with height 0 and
// width w over n characters get the height 2 w / n; both sizes 0 draw nothing. With rotation 0, side 0
// numbers read against the row direction and side 1 along it.
TEST_F(DrawTest, NumberBoxesAndReadingDirections) {
  const Frame frame{{4e5, -9e5, 0}, -0.8};
  ParkingRowDetails *row = Row(frame, {{0, 0}, {40, 0}});
  ASSERT_EQ(RecalcParkingRow(row), 1);
  standard_->BayNumberWidth = 0;
  standard_->BayNumberHeight = 800000;
  standard_->CurbBayNumberHeight = 0;
  standard_->CurbBayNumberWidth = 300000;
  Prims all = Draw(row);
  ASSERT_FALSE(Of(all, 301).empty());
  for (const RecordedPrimitive &p : Of(all, 301)) {
    EXPECT_NEAR(p.height, 0.8, kTol);
    EXPECT_NEAR(p.width, p.text.size() * 0.4, kTol);
    const sPoint local = frame.ToLocal(Mid(p.position, p.corner));
    EXPECT_NEAR(std::cos(p.rotation - frame.Angle - (local.y > 0 ? kPi : 0)), 1, 1e-12) << "side by its position";
  }
  for (const RecordedPrimitive &p : Of(all, 302)) {
    EXPECT_NEAR(p.width, 0.3, kTol);
    EXPECT_NEAR(p.height, 0.6 / p.text.size(), kTol);
  }
  standard_->BayNumberHeight = 0;
  standard_->CurbBayNumberWidth = 0;
  all = Draw(row);
  EXPECT_TRUE(Of(all, 301).empty());
  EXPECT_TRUE(Of(all, 302).empty());
  DropParkingRow(&row);
}

// The accessible symbol (-1) of 1.5 m spans 1.5 m along its up direction; an unknown number draws the
// text only; height 0 scales by the width; both 0 draw no pictogram; empty text and symbol 0 nothing.
TEST_F(DrawTest, BaySymbolsAndPictograms) {
  ASSERT_EQ(kParkingSymbolShapeRows, 58);
  EXPECT_EQ(kParkingSymbolShapes[57].Symbol, 0);
  EXPECT_EQ(kParkingSymbolShapes[57].Kind, -1);
  ParkingLayoutStandardBaySymbol *symbol = standard_->DefaultBayType->BaySymbol;
  ASSERT_NE(symbol, nullptr);
  symbol->Flags = 0x1;  // at the bay centre
  CopyTosChar(SCHAR_TAG, &symbol->Text, u"EV");
  for (const Frame &frame : Frames()) {
    SCOPED_TRACE(testing::Message() << "frame angle " << frame.Angle);
    ParkingRowDetails *row = Row(frame, {{0, 0}, {6.0, 0}});
    row->Sides[1].Enabled = 0;
    ASSERT_EQ(RecalcParkingRow(row), 1);
    const std::vector<ParkingBayDetails *> bays = Bays(row);
    ASSERT_EQ(bays.size(), 2u);
    const ParkingBayDetails *b = bays[0];
    // Up: the end-0 side line turned round (from the aisle towards the kerb).
    const double up = b->Ends[0].Angle + kPi;
    const sPoint centre = Mid(b->Ends[0].Point, AisleCorner(b, 1));
    auto symbols = [&](const Prims &all) {
      Prims out;
      for (const RecordedPrimitive &p : all)
        if (p.attribType == 7 && Near(p.kind == DOFUNC_Polyline ? p.points[0] : p.centre, centre) < 3) out.push_back(p);
      return out;
    };
    auto span = [&](const Prims &shapes, double direction) {
      double lo = 1e300, hi = -1e300;
      auto take = [&](const sPoint &p, double r) {
        const double t = (p.x - centre.x) * std::cos(direction) + (p.y - centre.y) * std::sin(direction);
        lo = std::min(lo, t - r), hi = std::max(hi, t + r);
      };
      for (const RecordedPrimitive &p : shapes) {
        if (p.kind == DOFUNC_Circle) take(p.centre, p.radius);
        if (p.kind == DOFUNC_Arc)
          for (const sPoint &q : p.arcPoints) take(q, 0);
        for (const sPoint &q : p.points) take(q, 0);
      }
      return std::make_pair(lo, hi);
    };
    symbol->SymbolID = -1;
    symbol->SymbolHeight = 1500000;
    Prims all = Draw(row);
    Prims shapes = symbols(all);
    ASSERT_EQ(shapes.size(), 14u) << "seven rows on each bay";
    Prims first(shapes.begin(), shapes.begin() + 7);
    auto [lo, hi] = span(first, up);
    EXPECT_NEAR(hi - lo, 1.5, 1e-6);
    EXPECT_NEAR((hi + lo) / 2, 0, 1e-6) << "centred on the bay centre";
    int texts = 0;
    for (const RecordedPrimitive &p : all) texts += p.kind == DOFUNC_Text && p.text == u"EV";
    EXPECT_EQ(texts, 2);

    symbol->SymbolHeight = 0;
    symbol->SymbolWidth = 1500000;
    shapes = symbols(Draw(row));
    ASSERT_EQ(shapes.size(), 14u);
    first.assign(shapes.begin(), shapes.begin() + 7);
    auto [wlo, whi] = span(first, up - kPi / 2);
    EXPECT_NEAR(whi - wlo, 1.5, 1e-6) << "scaled by the width";

    symbol->SymbolWidth = 0;
    EXPECT_TRUE(symbols(Draw(row)).empty());
    symbol->SymbolHeight = 1500000;
    symbol->SymbolID = -99;
    all = Draw(row);
    EXPECT_TRUE(symbols(all).empty()) << "an unknown symbol number: the text only";
    texts = 0;
    for (const RecordedPrimitive &p : all) texts += p.kind == DOFUNC_Text && p.text == u"EV";
    EXPECT_EQ(texts, 2);
    DropParkingRow(&row);
  }
  // Empty text and symbol 0: nothing of type 7 or 8.
  symbol->SymbolID = 0;
  CopyTosChar(SCHAR_TAG, &symbol->Text, u"");
  ParkingRowDetails *row = Row({{0, 0, 0}, 0}, {{0, 0}, {7.3, 0}});
  ASSERT_EQ(RecalcParkingRow(row), 1);
  for (const RecordedPrimitive &p : Draw(row)) EXPECT_TRUE(p.attribType != 7 && p.attribType != 8);
  DropParkingRow(&row);
}

// Flag 0x1 clear on a bay too short for the pictogram: it moves to one third of the bay length from the
// aisle edge.
TEST_F(DrawTest, PictogramStaysInsideAShortBay) {
  ParkingLayoutStandardBaySymbol *symbol = standard_->DefaultBayType->BaySymbol;
  symbol->Flags = 0x44;
  symbol->SymbolID = -2;
  symbol->SymbolHeight = 1500000;
  symbol->SymbolOffset = 4500000;  // 4.5 m back from the aisle edge of a 4.8 m bay: outside
  const Frame frame{{2e5, 8e5, 0}, 2.6};
  ParkingRowDetails *row = Row(frame, {{0, 0}, {5, 0}});
  row->Sides[1].Enabled = 0;
  ASSERT_EQ(RecalcParkingRow(row), 1);
  const ParkingBayDetails *b = Bays(row)[0];
  const Prims all = Draw(row);
  std::vector<sPoint> pts;
  double lo = 1e300, hi = -1e300, along = b->Ends[0].Angle;
  const sPoint aisle = Mid(AisleCorner(b, 0), AisleCorner(b, 1));
  for (const RecordedPrimitive &p : all) {
    if (p.attribType != 7) continue;
    auto take = [&](const sPoint &q, double r) {
      const double t = (aisle.x - q.x) * std::cos(along) + (aisle.y - q.y) * std::sin(along);
      lo = std::min(lo, t - r), hi = std::max(hi, t + r);
    };
    if (p.kind == DOFUNC_Circle) take(p.centre, p.radius);
    for (const sPoint &q : p.points) take(q, 0);
  }
  ASSERT_LT(lo, hi);
  EXPECT_NEAR((lo + hi) / 2, 4.8 / 3, 1e-6) << "the pictogram's middle one third of the bay from the aisle edge";
  DropParkingRow(&row);
}

// The stop flag: set on entry nothing is drawn and 0 returned; set by the callback during the bays the
// drawing stops and the context's attributes and element code are as before.
TEST_F(DrawTest, StopFlagStopsDrawingAndRestoresTheContext) {
  ParkingRowDetails *row = Row({{0, 0, 0}, 0}, {{0, 0}, {20, 0}});
  ASSERT_EQ(RecalcParkingRow(row), 1);
  auto c = Context();
  c->Aborted = 1;
  EXPECT_EQ(DrawParkingRow(row, c.get()), 0);
  EXPECT_TRUE(RecordedPrimitives().empty());

  const Prims whole = Draw(row);
  const size_t total = whole.size();
  const size_t before = Of(whole, 1).size() + Of(whole, 501).size() + Of(whole, 502).size();
  for (size_t stop : {before + 1, before + 5, total - 1}) {
    RecordedPrimitives().clear();
    StopRecordingAfter() = int32_t(stop);
    auto ctx = Context();
    EntityAttribDetails mine{};
    ctx->Attributes = &mine;
    ctx->ElementCode = 77;
    EXPECT_EQ(DrawParkingRow(row, ctx.get()), 1);
    EXPECT_EQ(RecordedPrimitives().size(), stop);
    EXPECT_EQ(ctx->ElementCode, 77) << "as the caller left it";
    EXPECT_EQ(ctx->Attributes, nullptr);
    ReleaseReportMemory(ctx.get());
  }
  StopRecordingAfter() = -1;
  DropParkingRow(&row);
}

// A bay from damaged data without its vertex or side is skipped by every painter.
TEST_F(DrawTest, BaysWithoutVertexOrSideAreSkipped) {
  ParkingRowDetails *row = Row({{0, 0, 0}, 0}, {{0, 0}, {20, 0}});
  ASSERT_EQ(RecalcParkingRow(row), 1);
  const size_t whole = Of(Draw(row), 201).size();
  std::vector<ParkingBayDetails *> bays = Bays(row);
  bays[0]->Vertex = nullptr;
  bays[1]->Side = nullptr;
  const Prims all = Draw(row);
  EXPECT_LT(Of(all, 201).size(), whole);
  for (const RecordedPrimitive &p : Of(all, 201))
    for (const sPoint &q : p.points) EXPECT_GT(Near(q, bays[0]->Ends[0].Point) + Near(q, bays[1]->Ends[1].Point), 0);
  DropParkingRow(&row);
}

// Pick markers: red, attribute type -1; the row-end marker at the end nearer the pick point.
TEST_F(DrawTest, PickMarkers) {
  ParkingRowDetails *row = Row({{5e5, 5e5, 0}, 0.2}, {{0, 0}, {20, 0}});
  ASSERT_EQ(RecalcParkingRow(row), 1);
  row->HostData.EditedInDrag = 1;
  row->PickEndMode = 1;
  row->PickPoint = static_cast<ParkingVertexDetails *>(row->Vertices.Tail)->Point;
  Prims all = Draw(row);
  ASSERT_EQ(all.size(), 3u);
  for (const RecordedPrimitive &p : all) {
    EXPECT_EQ(p.element, PRKEL_RowEndPickMarker);
    EXPECT_EQ(p.colour, GetRGBColour(1));
    EXPECT_EQ(p.attribType, -1);
  }
  EXPECT_LT(Near(all[0].centre, row->PickPoint), kTol);
  row->PickEndMode = 0;
  row->PickSideMode = 1;
  all = Draw(row);
  ASSERT_EQ(all.size(), 6u) << "a half circle, a polyline and a line on each side";
  for (const RecordedPrimitive &p : all) EXPECT_EQ(p.element, PRKEL_SidePickMarker);
  // Without a standard only the markers are drawn.
  row->PickSideMode = 0;
  row->HostData.EditedInDrag = 0;
  ParkingLayoutStandard *standard = row->Standard;
  row->Standard = nullptr;
  EXPECT_TRUE(Draw(row).empty());
  row->Standard = standard;
  DropParkingRow(&row);
}

// Aisle width lines and flow arrows of a straight row, against the frame worked out here: 90-degree bays
// 4.8 m deep, aisles 6 m (two-way) or 5 m (one-way) beyond them; the line from the first bay's end-0
// line to the last bay's end-1 line, the arrow in the aisle's middle halfway along the bays.
TEST_F(DrawTest, AisleWidthLinesAndFlowArrowsLieInTheAisle) {
  for (const Frame &frame : Frames()) {
    SCOPED_TRACE(testing::Message() << "frame angle " << frame.Angle);
    ParkingRowDetails *row = Row(frame, {{0, 0}, {20, 0}});
    row->Sides[1].DirectionOfTravel = 1;
    ASSERT_EQ(RecalcParkingRow(row), 1);
    const Prims all = Draw(row);
    const Prims aisles = Of(all, 502), arrows = Of(all, 501);
    ASSERT_EQ(aisles.size(), 2u);
    for (int32_t side = 0; side < 2; ++side) {
      const std::vector<ParkingBayDetails *> bays = Bays(row, side);
      const double sign = side == 0 ? 1 : -1, y = sign * (4.8 + (side == 0 ? 6.0 : 5.0));
      const double x0 = frame.ToLocal(bays.front()->Ends[0].Point).x, x1 = frame.ToLocal(bays.back()->Ends[1].Point).x;
      const RecordedPrimitive &line = aisles[side];
      ASSERT_EQ(line.points.size(), 2u);
      const sPoint a = frame.ToLocal(line.points[0]), b = frame.ToLocal(line.points[1]);
      EXPECT_NEAR(a.x, x0, kTol);
      EXPECT_NEAR(b.x, x1, kTol);
      EXPECT_NEAR(a.y, y, kTol);
      EXPECT_NEAR(b.y, y, kTol);
      // The arrow's shaft or half arrows straddle the point halfway along, in the aisle's middle.
      double sx = 0, sy = 0;
      int n = 0;
      for (const RecordedPrimitive &p : arrows) {
        const sPoint q = frame.ToLocal(p.points[0]);
        if (q.y * sign < 4.8 || Near(p.points[0], p.points[1]) < 1.9) continue;  // shafts only (2 m long)
        const sPoint r = frame.ToLocal(p.points[1]);
        sx += (q.x + r.x) / 2, sy += (q.y + r.y) / 2, ++n;
      }
      ASSERT_GT(n, 0);
      EXPECT_NEAR(sx / n, (x0 + x1) / 2, 1e-6);
      EXPECT_NEAR(sy / n, sign * (4.8 + (side == 0 ? 3.0 : 2.5)), 1e-6);
    }
    // Side 1 one-way along the row: a shaft and a head pointing in the row direction.
    int heads = 0;
    for (const RecordedPrimitive &p : arrows)
      if (frame.ToLocal(p.points[0]).y < 0 && p.points.size() == 3) {
        ++heads;
        EXPECT_GT(frame.ToLocal(p.points[1]).x, frame.ToLocal(p.points[0]).x) << "the tip ahead of the head's sides";
      }
    EXPECT_EQ(heads, 1);
    DropParkingRow(&row);
  }
}

// Fittings and markings that neighbours share are drawn once and reach every bay: a shared wheel stop
// runs across the common side line into the next bay (every bay of a straight and of a curved row has
// stop area of its own), each side line or hairpin is drawn once, and the kerb-line safety posts of
// back-to-back bays once.
TEST_F(DrawTest, SharedFittingsAndLinesReachEveryBayAndAreDrawnOnce) {
  // Whether p lies strictly inside the bay's corner quadrilateral.
  auto inside = [](const ParkingBayDetails *b, const sPoint &p) {
    const sPoint q[4] = {b->Ends[0].Point, AisleCorner(b, 0), AisleCorner(b, 1), b->Ends[1].Point};
    double sign = 0;
    for (int i = 0; i < 4; ++i) {
      const sPoint &a = q[i], &c = q[(i + 1) % 4];
      const double cross = (c.x - a.x) * (p.y - a.y) - (c.y - a.y) * (p.x - a.x);
      if (std::fabs(cross) < 1e-9) return false;
      if (sign == 0) sign = cross;
      if ((cross > 0) != (sign > 0)) return false;
    }
    return true;
  };
  for (const Frame &frame : Frames()) {
    for (double bulge : {0.0, 0.25}) {
      SCOPED_TRACE(testing::Message() << "frame angle " << frame.Angle << " bulge " << bulge);
      ParkingRowDetails *row = Row(frame, {{0, 0}, {40, 0}});
      static_cast<ParkingVertexDetails *>(row->Vertices.Head)->Bulge = bulge;
      ASSERT_EQ(RecalcParkingRow(row), 1);
      const Prims all = Draw(row);
      const std::vector<ParkingBayDetails *> bays = Bays(row);
      ASSERT_GE(bays.size(), 20u);
      for (const ParkingBayDetails *b : bays) {
        // Stop corners and edge middles, some of them inside this bay.
        bool covered = false;
        for (const RecordedPrimitive &p : Of(all, 402))
          for (size_t i = 0; i + 1 < p.points.size() && !covered; ++i)
            covered = inside(b, p.points[i]) || inside(b, Mid(p.points[i], p.points[i + 1]));
        EXPECT_TRUE(covered) << "a wheel stop in bay " << b->VertexBayNumber << " of side " << b->SideDetailsID;
      }
      // Side lines (the standard's hairpins: closed polylines of four points): no two alike; one per bay
      // and one more per side.
      std::vector<std::vector<std::pair<long long, long long>>> seen;
      int lines = 0;
      for (const RecordedPrimitive &p : Of(all, 201, DOFUNC_Polyline)) {
        if (!p.closed || p.points.size() < 4) continue;
        ++lines;
        std::vector<std::pair<long long, long long>> key;
        for (const sPoint &q : p.points) key.push_back({std::llround(q.x * 1e4), std::llround(q.y * 1e4)});
        std::sort(key.begin(), key.end());
        key.erase(std::unique(key.begin(), key.end()), key.end());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), key), 0) << "a side line drawn twice";
        seen.push_back(key);
      }
      EXPECT_EQ(lines, int(Bays(row, 0).size() + 1 + Bays(row, 1).size() + 1));
      // Safety posts on the kerb line (flags 0x4): back-to-back bays of a straight row share theirs.
      if (bulge == 0) {
        ASSERT_EQ(Bays(row, 0).size(), Bays(row, 1).size());
        EXPECT_EQ(Of(all, 421, DOFUNC_Circle).size(), Bays(row, 0).size());
      }
      DropParkingRow(&row);
    }
  }
}

// Back-to-back kerb-line safety posts moved apart by a negative offset (each away from its own bay, so a
// pair stands twice the offset apart) are one post only when they stand within 9 mm of each other, in
// a metre and a millimetre drawing alike, at every orientation and far from the origin.
TEST_F(DrawTest, BackToBackSafetyPostsAreOneOnlyWithinNineMillimetres) {
  std::mt19937 rng(2031);
  std::uniform_real_distribution<double> close(0.5, 8.5), apart(9.5, 150);
  for (const Frame &frame : Frames()) {
    for (const double factor : {1e-6, 1e-3}) {
      const double unit = factor * 1e6;  // drawing units a metre
      ParkingRowDetails *row = Row(frame, {{0, 0}, {24.5 * unit, 0}});
      row->HostData.DBUnitToDwgDistanceFactor = factor;
      ASSERT_EQ(RecalcParkingRow(row), 1);
      const size_t pairs = Bays(row, 0).size();
      ASSERT_GE(pairs, 3u);
      ASSERT_EQ(Bays(row, 1).size(), pairs);
      for (const double gap : {1.0, 8.0, 10.0, 60.0, 94.0, close(rng), apart(rng)}) {  // millimetres
        SCOPED_TRACE(testing::Message() << "frame angle " << frame.Angle << " factor " << factor << " gap " << gap);
        standard_->SafetyPostOffset = -int32_t(std::lround(gap * 1000 / 2));
        const Prims posts = Of(Draw(row), 421, DOFUNC_Circle);
        EXPECT_EQ(posts.size(), gap < 9 ? pairs : 2 * pairs);
        // However many, no two drawn posts stand within 9 mm of each other.
        for (size_t a = 0; a < posts.size(); ++a)
          for (size_t b = a + 1; b < posts.size(); ++b)
            EXPECT_GE(Near(posts[a].centre, posts[b].centre), 0.009 * unit * (1 - 1e-9));
      }
      DropParkingRow(&row);
    }
  }
}
