// Live dimensions: setting, clearing and cloning records and arrays (the arrays through the slots),
// and the primitives a dimension draws through a recording context: lines, arrowheads, ticks, the
// angular arc, the polyline, and the text with its size, place and leader.
#include "HOST/VRX/OE_Dimensions.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "platform/vendrak/VdViewService.h"
#include "tests/common/RecordedPrimitives.h"
#include "tests/oe/OeFixture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Runs the dimension services on records held by the fixture and compares what they leave behind
// with figures worked out by hand. A draw reports through the context's callback, which appends to
// process-wide lists; the tests then read those lists by index, so the order of the primitives is
// part of what is checked. SetUp empties the lists and fills the slots, and a test that draws
// several times empties the primitive list itself between draws. Records can own polyline
// vertices, so a record is cleared after use and TearDown clears both arrays.
constexpr double kPi = 3.14159265358979323846;

// The values are copied during the callback, so a test can still read them after the draw has
// moved the context on to its next primitive.
struct RecordedArc {
  sPoint centre, start, middle, end;
  double radius, startAngle, endAngle;
};
// The callback is a plain function that receives just the context, so it reaches the list through
// this function-local static. The list outlives each test, which is why SetUp empties it.
std::vector<RecordedArc> &RecordedArcs() {
  static std::vector<RecordedArc> arcs;
  return arcs;
}
// Records arcs with their geometry, then as every primitive.
int32_t RecordWithArcs(DoFuncData *c) {
  // An arc lands in both lists: its geometry here and its entry among the primitives below. The
  // angular test therefore finds the same arc as primitive 4 and as arc 0.
  if (c->Kind == DOFUNC_Arc)
    RecordedArcs().push_back({c->ArcCentre, c->ArcStartPoint, c->ArcMidPoint, c->ArcEndPoint, c->ArcRadius,
                              c->ArcStartAngle, c->ArcEndAngle});
  return RecordPrimitive(c);
}

// Compares x and y but not z. The absolute tolerance of 1e-9 suits coordinates near the origin;
// the random trials lie up to 2e6 away, where neighbouring doubles are already about 2.3e-10
// apart, and use a wider one.
void ExpectAt(const sPoint &p, double x, double y, const char *what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

}  // namespace

// Holds two zeroed record arrays, so a test can clone from one to the other, and one drawing
// context whose callback records instead of drawing.
class DimensionsTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    // The lists and the recorder's stop setting are shared by the whole process, so whatever an
    // earlier test left in them is wiped here.
    RecordedPrimitives().clear();
    RecordedArcs().clear();
    StopRecordingAfter() = -1;
    // The array services call the single-record ones through these slots and not directly. With
    // the set slot empty, an array call returns -11 instead of filling a record.
    const SlotEntry slots[] = {
        {SLOT_SetDimension, FunctionAddress(_impSetDimension)},
        {SLOT_ClearDimension, FunctionAddress(_impClearDimension)},
        {SLOT_CloneDimension, FunctionAddress(_impCloneDimension)},
        {SLOT_DrawDimension, FunctionAddress(_impDrawDimension)},
    };
    StoreSlots(gGlobals, slots);
    context_.Callback = RecordWithArcs;
    // The context only points at the attributes. A test can set this pointer to null to see that
    // nothing draws, or read the colour after a draw to see that it was put back.
    context_.Attributes = &attributes_;
    attributes_.Colour = 0x112233;
  }
  void TearDown() override {
    // Clearing frees the vertices a record's path owns. It is done here for both arrays because a
    // failed ASSERT leaves a test early, while TearDown still runs.
    _impClearDimensionArray(dimensions_, kMelbrinDimensionArrayEntries);
    _impClearDimensionArray(copies_, kMelbrinDimensionArrayEntries);
    // The view and screen sizes set by the text size test are kept outside the fixture and would
    // otherwise carry over into later tests.
    VdClearViewVariables();
    DrawingTest::TearDown();
  }
  // A linear dimension from start to end with text size 2 and its value formatted "%.1f".
  MelbrinDimension &Linear(sPoint start, sPoint end, double value, uint32_t flags) {
    EXPECT_EQ(_impSetDimension(&dimensions_[0], DIMENSION_Linear, flags, &start, &end, nullptr, &value, u"%.1f",
                               nullptr, nullptr),
              1);
    // Must follow the set call, which zeroes the text size.
    dimensions_[0].TextSize = 2.0;
    return dimensions_[0];
  }
  // Needs at least one recorded primitive, since back() on an empty vector is undefined; callers
  // assert the count first.
  const RecordedPrimitive &Last() { return RecordedPrimitives().back(); }

  // A zeroed record has type 0, which marks a free entry for the array services.
  MelbrinDimension dimensions_[kMelbrinDimensionArrayEntries] = {};
  MelbrinDimension copies_[kMelbrinDimensionArrayEntries] = {};
  EntityAttribDetails attributes_{};
  DoFuncData context_{};
};

TEST_F(DimensionsTest, SetFillsTheRecordWithItsDefaults) {
  const sPoint start{1, 1, 0}, end{1, 5, 0}, vertex{0, 0, 0};
  MelbrinDimension &d = dimensions_[0];
  d.TextSize = 9;  // left from an earlier use: zeroed
  EXPECT_EQ(_impSetDimension(&d, DIMENSION_Angular, 0x41, &start, &end, &vertex, nullptr, nullptr, nullptr, nullptr),
            1);
  EXPECT_EQ(d.Type, DIMENSION_Angular);
  EXPECT_EQ(d.Flags, 0x41u);
  // The angle is the direction from start to end, not the opening at the vertex: from (1,1) to
  // (1,5) is straight up, pi/2.
  EXPECT_DOUBLE_EQ(d.Angle, kPi / 2);
  // A null value becomes 0, and the null format below becomes two decimals.
  EXPECT_EQ(d.Value, 0.0);
  EXPECT_EQ(d.TextSize, 0.0);
  EXPECT_EQ(std::u16string(d.Format), u"%.2f");
  ExpectAt(d.VertexPoint, 0, 0, "vertex");

  const std::u16string longFormat(100, u'x');
  const double value = 4, second = 6;
  EXPECT_EQ(_impSetDimension(&d, DIMENSION_Linear, 0, &start, &end, nullptr, &value, longFormat.c_str(), nullptr,
                             &second),
            1);
  // 100 characters go in and 99 are kept, which leaves room for the closing zero.
  EXPECT_EQ(std::u16string(d.Format), std::u16string(99, u'x'));
  EXPECT_EQ(d.Value, 4.0);
  EXPECT_EQ(d.SecondValue, 6.0);

  EXPECT_EQ(_impSetDimension(nullptr, 1, 0, &start, &end, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  // Type 0 is refused as well as null points, since a record of that type would still count as
  // free.
  EXPECT_EQ(_impSetDimension(&d, 0, 0, &start, &end, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(_impSetDimension(&d, 1, 0, nullptr, &end, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(_impSetDimension(&d, 1, 0, &start, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(DimensionsTest, ArrayTakesTheFirstFreeEntryAndRefusesWhenFull) {
  const sPoint start{0, 0, 0}, end{3, 4, 0};
  for (int32_t i = 0; i < kMelbrinDimensionArrayEntries; ++i) {
    // The loop index serves as the value, so finding i in entry i shows that the entries fill from
    // the front.
    const double value = i;
    ASSERT_EQ(_impSetDimensionArray(dimensions_, kMelbrinDimensionArrayEntries, DIMENSION_Linear, 0, &start, &end,
                                    nullptr, &value, nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(dimensions_[i].Value, double(i));
  }
  MelbrinDimension before[kMelbrinDimensionArrayEntries];
  // A bytewise picture of the full array, so the refused call is seen to change nothing at all.
  // These records have no path, so the raw copy shares no vertices.
  std::memcpy(static_cast<void *>(before), dimensions_, sizeof before);
  EXPECT_EQ(_impSetDimensionArray(dimensions_, kMelbrinDimensionArrayEntries, DIMENSION_Angular, 0, &start, &end,
                                  nullptr, nullptr, nullptr, nullptr, nullptr),
            -1);
  EXPECT_EQ(std::memcmp(static_cast<void *>(before), dimensions_, sizeof before), 0);

  // Makes entry 5 the only free one, so the next set has to land there.
  _impClearDimension(&dimensions_[5]);
  EXPECT_EQ(_impSetDimensionArray(dimensions_, kMelbrinDimensionArrayEntries, DIMENSION_Angular, 0, &start, &end,
                                  nullptr, nullptr, nullptr, nullptr, nullptr),
            1);
  EXPECT_EQ(dimensions_[5].Type, DIMENSION_Angular);
  EXPECT_EQ(_impSetDimensionArray(nullptr, 16, 1, 0, &start, &end, nullptr, nullptr, nullptr, nullptr, nullptr), -1);

  // The array goes through the single record's slot: without it, the slot stub's absent result.
  const SlotEntry empty[] = {{SLOT_SetDimension, nullptr}};
  StoreSlots(gGlobals, empty);
  // An entry must be free for the call to get as far as the slot; with a full array it would
  // return -1 first.
  _impClearDimension(&dimensions_[7]);
  EXPECT_EQ(_impSetDimensionArray(dimensions_, kMelbrinDimensionArrayEntries, DIMENSION_Linear, 0, &start, &end,
                                  nullptr, nullptr, nullptr, nullptr, nullptr),
            -11);
}

TEST_F(DimensionsTest, ClonesAreIndependentOfTheirSource) {
  sPLine path{};
  // The tags, the user pointer and the bulge of the next vertex are non-zero, so the checks below
  // can tell what is carried over and what is not.
  path.Add(0, 0, 0, 0, 3, 4, &path);
  path.Add(10, 0, 0, 0.5, 0, nullptr);
  const sPoint start{0, 0, 0}, end{10, 0, 0};
  ASSERT_EQ(_impSetDimensionArray(dimensions_, 16, DIMENSION_AlongPolyline, 3, &start, &end, nullptr, nullptr, u"%.0f",
                                  &path, nullptr),
            1);
  DropsPLineVertexList(&path);  // the record holds its own copy
  ASSERT_EQ(dimensions_[0].Path.Vertexes(), 2);
  ASSERT_EQ(_impCloneDimensionArray(copies_, dimensions_, kMelbrinDimensionArrayEntries), 1);
  const sPLineVertex *first = copies_[0].Path.GetFirstVertex();
  EXPECT_NE(first, dimensions_[0].Path.GetFirstVertex());
  EXPECT_EQ(first->Tag1, 3);
  EXPECT_EQ(first->Tag2, 4);
  // The source vertex pointed at the local path. The tags and the bulge reach the clone, but this
  // pointer does not.
  EXPECT_EQ(first->UserPointer, nullptr);
  EXPECT_EQ(first->NextVertex()->Bulge, 0.5);
  EXPECT_EQ(std::u16string(copies_[0].Format), u"%.0f");
  _impClearDimension(&dimensions_[0]);  // the source's vertices go; the copy's stay (ASan watches)
  EXPECT_EQ(dimensions_[0].Path.Vertexes(), 0);
  EXPECT_EQ(copies_[0].Path.Vertexes(), 2);
  EXPECT_EQ(copies_[0].Path.GetLastVertex()->Point.x, 10.0);
  // Emptying the target before copying would free the very vertices about to be copied, so a
  // record cloned onto itself has to keep its path.
  EXPECT_EQ(_impCloneDimension(&copies_[0], &copies_[0]), 1);  // onto itself: nothing lost
  EXPECT_EQ(copies_[0].Path.Vertexes(), 2);
  EXPECT_EQ(_impCloneDimension(nullptr, &copies_[0]), -1);
  EXPECT_EQ(_impCloneDimensionArray(copies_, nullptr, 1), -1);
  EXPECT_EQ(_impClearDimension(nullptr), 1);
}

TEST_F(DimensionsTest, TextSizeIsFifteenPixelsOfTheView) {
  EXPECT_DOUBLE_EQ(GetDimensionTextSize(), 22.5);  // no view service
  const SlotEntry view[] = {{SLOT_GetHostCadViewDetails, FunctionAddress(VdGetHostCadViewDetails)}};
  StoreSlots(gGlobals, view);
  // The size is 15 x view height / pixels: 15 x 100 / 800 = 1.875. Without a screen height the
  // result is 3.0, as though there were 500 pixels. A view height of zero or less gives the same
  // 22.5 as no view service.
  struct Case {
    double viewHeight, pixels, size;
  } cases[] = {{100, 800, 1.875}, {100, 0, 3.0}, {0, 800, 22.5}, {-4, 800, 22.5}};
  for (const Case &c : cases) {
    VdSetViewSize(c.viewHeight);
    VdSetScreenSize(1000, c.pixels);
    EXPECT_DOUBLE_EQ(GetDimensionTextSize(), c.size) << c.viewHeight << " " << c.pixels;
  }
}

TEST_F(DimensionsTest, LinearTextGoesBeyondTheEndWhenItDoesNotFit) {
  // "5.0" is 3 characters: w = 3 x 2 x 0.6 = 3.6, so values below w + t = 5.6 do not fit.
  auto settings = std::make_unique<DrawingSettings>();
  std::memset(static_cast<void *>(settings.get()), 0, sizeof(DrawingSettings));
  // Divides the fitting limit for host kind 5: 5.6 / 2 = 2.8, so there 5.0 fits and 2.0 does not.
  settings->DrawingUnitsPerMasterUnit = 2;
  struct Case {
    double value;
    uint32_t flags;
    int32_t hostKind;
    double bottomLeftX;
  } cases[] = {
      {5.0, 0, 1, 104 - 1.8},    // beyond the end by 2t
      {6.0, 0, 1, 50 - 1.8},     // at the middle
      {9.0, 0x4, 1, 104 - 1.8},  // always beyond
      {5.0, 0x8, 1, 50 - 1.8},   // always the middle
      {5.0, 0, 5, 50 - 1.8},     // the console core measures in master units: 5 >= 5.6 / 2
      {2.0, 0, 5, 104 - 1.8},
  };
  context_.DrawingSettings = settings.get();
  for (const Case &c : cases) {
    RecordedPrimitives().clear();
    gGlobals->HostKind = c.hostKind;
    Linear({0, 0, 0}, {100, 0, 0}, c.value, c.flags);
    _impDrawDimension(&context_, &dimensions_[0], nullptr);
    ASSERT_EQ(RecordedPrimitives().size(), 2u);
    EXPECT_EQ(RecordedPrimitives()[0].kind, DOFUNC_Polyline);
    ASSERT_EQ(Last().kind, DOFUNC_Text);
    // The text centres on its reference point, so the left edge lies 3.6 / 2 = 1.8 before it. The
    // bottom stands t / 2 = 1 above the line.
    ExpectAt(Last().position, c.bottomLeftX, 1.0, "bottom left");
    // Height and width are both drawn 1.2 times their nominal size: 2 x 1.2 = 2.4. The fitting and
    // the placing use the nominal width.
    EXPECT_DOUBLE_EQ(Last().height, 2.4);
    EXPECT_DOUBLE_EQ(Last().width, 3.6 * 1.2);
    _impClearDimension(&dimensions_[0]);
  }
  // The context outlives the draw, so it must not keep pointing at a text that belonged to it.
  EXPECT_EQ(context_.Text, nullptr);
  EXPECT_EQ(context_.Kind, 0);
  // The settings are local to this test while the context is a fixture member, so the pointer is
  // dropped before they are freed.
  context_.DrawingSettings = nullptr;
}

TEST_F(DimensionsTest, BothArrowheadsPointAlongTheDimension) {
  const double angle = kPi / 6;
  MelbrinDimension &d = Linear({10, 10, 0}, {10 + 50 * std::cos(angle), 10 + 50 * std::sin(angle), 0}, 50, 0x33);
  // An empty format draws no text, which leaves the five primitives counted below.
  d.Format[0] = 0;
  _impDrawDimension(&context_, &d, nullptr);
  ASSERT_EQ(RecordedPrimitives().size(), 5u);  // line, two arrowheads, two ticks
  for (size_t i : {1u, 2u}) {
    const std::vector<sPoint> &arrow = RecordedPrimitives()[i].points;
    ASSERT_EQ(arrow.size(), 3u);
    for (size_t barb : {0u, 2u}) {
      // Projects the step from barb to tip onto the dimension's direction. Points 0 and 2 are the
      // barbs and point 1 is the tip. The result is positive for both arrowheads, so they point
      // the same way, from start to end: 22.5 x cos 30° = 19.49.
      const double along = (arrow[1].x - arrow[barb].x) * std::cos(angle) + (arrow[1].y - arrow[barb].y) * std::sin(angle);
      EXPECT_NEAR(along, 22.5 * std::cos(kPi / 6), 1e-9) << i << " " << barb;  // a behind the tip
    }
  }
  ExpectAt(RecordedPrimitives()[1].points[1], 10, 10, "start tip");
  const std::vector<sPoint> &tick = RecordedPrimitives()[3].points;
  EXPECT_NEAR(Distance2D(&tick[0], &tick[1]), 6.0, 1e-9);  // 2 x 1.5 t
}

TEST_F(DimensionsTest, OnlyTheKnownTypesDraw) {
  for (int32_t type : {0, 2, 6, -1, 7}) {
    Linear({0, 0, 0}, {100, 0, 0}, 50, 0x33);
    // Written into the record afterwards, because the set call refuses type 0.
    dimensions_[0].Type = type;
    _impDrawDimension(&context_, &dimensions_[0], nullptr);
    EXPECT_TRUE(RecordedPrimitives().empty()) << type;
  }
  // The same record with its proper type draws a line and a text, so the empty results above come
  // from the type alone.
  Linear({0, 0, 0}, {100, 0, 0}, 50, 0);
  _impDrawDimension(&context_, &dimensions_[0], nullptr);
  EXPECT_EQ(RecordedPrimitives().size(), 2u);
  RecordedPrimitives().clear();
  context_.Attributes = nullptr;
  _impDrawDimension(&context_, &dimensions_[0], nullptr);
  EXPECT_TRUE(RecordedPrimitives().empty());
  EXPECT_EQ(_impDrawDimensionArray(&context_, dimensions_, 16, nullptr), -1);
}

TEST_F(DimensionsTest, ArrayDrawsUsedEntriesInOrderWithTheirColour) {
  const sPoint a{0, 0, 0}, b{100, 0, 0}, c{0, 100, 0};
  // Entries 0 and 2 stay free and have to be skipped. The empty formats leave one line per record,
  // so primitive 0 belongs to entry 1 and primitive 1 to entry 3.
  ASSERT_EQ(_impSetDimension(&dimensions_[1], DIMENSION_Linear, 0, &a, &b, nullptr, nullptr, u"", nullptr, nullptr), 1);
  ASSERT_EQ(_impSetDimension(&dimensions_[3], DIMENSION_Linear, 0, &a, &c, nullptr, nullptr, u"", nullptr, nullptr), 1);
  // The override shows up in the recorded colour of this entry alone. The shared attributes must
  // have their own colour back afterwards, or whatever is drawn next would take this one.
  dimensions_[3].ColourOverride = 0x0000FF;
  EXPECT_EQ(_impDrawDimensionArray(&context_, dimensions_, kMelbrinDimensionArrayEntries, nullptr), 1);
  ASSERT_EQ(RecordedPrimitives().size(), 2u);
  EXPECT_EQ(RecordedPrimitives()[0].points[1].x, 100.0);
  EXPECT_EQ(RecordedPrimitives()[0].colour, 0x112233);
  EXPECT_EQ(RecordedPrimitives()[1].points[1].y, 100.0);
  EXPECT_EQ(RecordedPrimitives()[1].colour, 0x0000FF);
  EXPECT_EQ(attributes_.Colour, 0x112233);  // restored
}

TEST_F(DimensionsTest, LeaderRunsFromItsAnchorToTheNearestCornerOfALevelText) {
  MelbrinDimension &d = Linear({0, 0, 0}, {100, 0, 0}, 50, 0x200);
  d.LeaderLength = 10;
  // Gives the direction of the leader, not of the text: the leader rises from (50, 0) while the
  // text stays level.
  d.TextAngle = kPi / 2;
  // Doubles the drawn height, but the box corner is still placed from the unscaled width: 50 - 4.8
  // / 2 = 47.6.
  d.TextScale = 2;
  _impDrawDimension(&context_, &d, nullptr);
  ASSERT_EQ(RecordedPrimitives().size(), 3u);
  const std::vector<sPoint> &leader = RecordedPrimitives()[1].points;
  ExpectAt(leader[0], 50, 0, "anchor at the middle");
  // "50.0": w = 4 x 2 x 0.6 = 4.8; the text stands on (50, 10), its box from x = 47.6 at y = 11.
  ExpectAt(leader[1], 47.6, 11, "bottom-left corner");
  ExpectAt(Last().position, 47.6, 11, "text");
  EXPECT_EQ(Last().rotation, 0.0);
  EXPECT_DOUBLE_EQ(Last().height, 2 * 2.4);  // TextScale 2
  EXPECT_EQ(context_.TextRotation, 0.0);
}

TEST_F(DimensionsTest, AngularDrawsItsArmsArcAndUprightText) {
  const sPoint vertex{0, 0, 0}, start{10, 0, 0}, end{-10, 10, 0};
  ASSERT_EQ(_impSetDimension(&dimensions_[0], DIMENSION_Angular, 0x42, &start, &end, &vertex, nullptr, u"A", nullptr,
                             nullptr),
            1);
  dimensions_[0].Angle = 0;  // the text follows the direction to the end, turned to read upright
  dimensions_[0].TextSize = 1;
  _impDrawDimension(&context_, &dimensions_[0], nullptr);
  ASSERT_EQ(RecordedPrimitives().size(), 6u);  // arm, arrow, arm, arrow, arc, text
  EXPECT_EQ(RecordedPrimitives()[4].kind, DOFUNC_Arc);
  ASSERT_EQ(RecordedArcs().size(), 1u);
  const RecordedArc &arc = RecordedArcs()[0];
  EXPECT_DOUBLE_EQ(arc.radius, 2.5);
  EXPECT_DOUBLE_EQ(arc.startAngle, 0.0);
  // The end point (-10, 10) seen from the vertex lies at atan2(10, -10) = 3 pi / 4; the start lies
  // on the x axis at 0.
  EXPECT_DOUBLE_EQ(arc.endAngle, 3 * kPi / 4);
  ExpectAt(arc.end, -2.5 / std::sqrt(2.0), 2.5 / std::sqrt(2.0), "arc end");
  const double middle = 3 * kPi / 8;  // towards the middle of the arc's own ends
  ExpectAt(arc.middle, 2.5 * std::cos(middle), 2.5 * std::sin(middle), "arc middle");
  // The direction 3 pi / 4 would read upside down, so half a turn is taken off: 3 pi / 4 - pi =
  // -pi / 4.
  EXPECT_NEAR(Last().rotation, -kPi / 4, 1e-12);
}

TEST_F(DimensionsTest, AlongAPolylineDrawsItWithArrowsAlongItsEnds) {
  sPLine path{};
  path.Add(0, 0, 0, 0, 0, nullptr);
  path.Add(10, 0, 0, 0, 0, nullptr);
  path.Add(10, 10, 0, 0, 0, nullptr);
  const sPoint start{0, 0, 0}, end{10, 10, 0};
  ASSERT_EQ(_impSetDimension(&dimensions_[0], DIMENSION_AlongPolyline, 0x3, &start, &end, nullptr, nullptr, u"",
                             &path, nullptr),
            1);
  // The record keeps its own copy of the path, so the draw below works after the original vertices
  // are gone.
  DropsPLineVertexList(&path);
  _impDrawDimension(&context_, &dimensions_[0], nullptr);
  ASSERT_EQ(RecordedPrimitives().size(), 3u);
  EXPECT_EQ(RecordedPrimitives()[0].points.size(), 3u);
  const std::vector<sPoint> &first = RecordedPrimitives()[1].points, &last = RecordedPrimitives()[2].points;
  ExpectAt(first[1], 0, 0, "start tip");
  EXPECT_LT(first[0].x, 0.0);  // pointing +x
  ExpectAt(last[1], 10, 10, "end tip");
  EXPECT_LT(last[0].y, 10.0);  // pointing +y
  // Both barbs need checking: an arrow along +x, the direction of the first segment, would put one
  // of them above y = 10.
  EXPECT_LT(last[2].y, 10.0);
}

// Draws lines from 10 to 10,000 long at random places and angles, plus the four axis directions,
// and checks every part by dot and cross products with u.
TEST_F(DimensionsTest, LinearDimensionHoldsItsShapeAtEveryOrientationScaleAndPlace) {
  // The reference is plain vector arithmetic on the two points: the unit direction u and its left
  // normal n, never the drawing's own angle helpers.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> place(-2e6, 2e6), turn(-kPi, kPi), scale(1.0, 4.0);
  const double a = 22.5;  // the arrowhead: 15 pixels without a view
  struct Trial {
    sPoint start;
    double length, angle;
    bool cardinal;
  };
  std::vector<Trial> trials;
  for (double angle : {0.0, kPi / 2, kPi, -kPi / 2}) trials.push_back({{1e6, -3e5, 0}, 250.0, angle, true});
  for (int k = 0; k < 60; ++k)
    trials.push_back({{place(random), place(random), 0}, std::pow(10.0, scale(random)), turn(random), false});

  // Points far from the origin carry a few units in the last place of 2e6.
  const auto At = [](const sPoint &p, double x, double y, const char *what) {
    EXPECT_NEAR(p.x, x, 1e-6) << what;
    EXPECT_NEAR(p.y, y, 1e-6) << what;
  };
  auto draw = [&](const sPoint &start, const sPoint &end, double length) {
    RecordedPrimitives().clear();
    Linear(start, end, length, DIMENSION_ArrowAtStart | DIMENSION_ArrowAtEnd | DIMENSION_TextAtMiddle |
                                   DIMENSION_TickAtStart | DIMENSION_TickAtEnd);
    // Ticks and text grow with the length, 6.25 for a length of 250, while the arrowheads keep
    // their 22.5.
    dimensions_[0].TextSize = length / 40.0;
    _impDrawDimension(&context_, &dimensions_[0], nullptr);
    // Copied out because the next draw empties the shared list, and the forward drawing is later
    // compared with the reversed one.
    std::vector<RecordedPrimitive> drawn = RecordedPrimitives();
    _impClearDimension(&dimensions_[0]);
    return drawn;
  };
  for (const Trial &trial : trials) {
    const sPoint &s = trial.start;
    sPoint e{s.x + trial.length * std::cos(trial.angle), s.y + trial.length * std::sin(trial.angle), 0};
    if (trial.cardinal) {  // exactly along an axis, due west among them
      // Quarter turns 0, 1, 2 and -1 mean east, north, west and south. Building the end from them
      // keeps one coordinate exactly equal to the start's, without the small residue of cos(pi /
      // 2).
      const int quarter = int(std::lround(trial.angle / (kPi / 2)));
      e = {s.x + (quarter == 0 ? trial.length : quarter == 2 ? -trial.length : 0.0),
           s.y + (quarter == 1 ? trial.length : quarter == -1 ? -trial.length : 0.0), 0};
    }
    // Measured again from the stored points, since adding the offset to a large start coordinate
    // rounds the end.
    const double length = std::hypot(e.x - s.x, e.y - s.y);
    const double ux = (e.x - s.x) / length, uy = (e.y - s.y) / length;
    const double t = length / 40.0;
    const double tolerance = 1e-7;
    SCOPED_TRACE(::testing::Message() << "from " << s.x << "," << s.y << " angle " << trial.angle << " length "
                                      << length);

    const std::vector<RecordedPrimitive> drawn = draw(s, e, length);
    ASSERT_EQ(drawn.size(), 6u);  // line, two arrowheads, two ticks, text
    ASSERT_EQ(drawn[0].points.size(), 2u);
    At(drawn[0].points[0], s.x, s.y, "line start");
    At(drawn[0].points[1], e.x, e.y, "line end");
    const sPoint tips[2] = {s, e};
    for (int end = 0; end < 2; ++end) {
      const std::vector<sPoint> &arrow = drawn[1 + end].points;
      ASSERT_EQ(arrow.size(), 3u);
      At(arrow[1], tips[end].x, tips[end].y, "tip");
      double sides[2];
      for (int barb = 0; barb < 2; ++barb) {
        const double dx = arrow[1].x - arrow[barb * 2].x, dy = arrow[1].y - arrow[barb * 2].y;
        EXPECT_NEAR(dx * ux + dy * uy, a * std::cos(kPi / 6), tolerance) << "barb behind the tip, along u";
        // The cross product gives the signed distance from the line, 22.5 x sin 30° = 11.25 in
        // size. Opposite signs show below that the barbs lie on different sides.
        sides[barb] = dx * uy - dy * ux;
        EXPECT_NEAR(std::fabs(sides[barb]), a * std::sin(kPi / 6), tolerance) << "barb off the line";
      }
      EXPECT_LT(sides[0] * sides[1], 0.0) << "one barb either side";
      const std::vector<sPoint> &tick = drawn[3 + end].points;
      ASSERT_EQ(tick.size(), 2u);
      At({(tick[0].x + tick[1].x) / 2, (tick[0].y + tick[1].y) / 2, 0}, tips[end].x, tips[end].y, "tick centre");
      // A tick reaches 1.5 t to each side of its end point, so a length of 250 gives 3 x 6.25 =
      // 18.75.
      EXPECT_NEAR(std::hypot(tick[1].x - tick[0].x, tick[1].y - tick[0].y), 3 * t, tolerance);
      EXPECT_NEAR((tick[1].x - tick[0].x) * ux + (tick[1].y - tick[0].y) * uy, 0.0, tolerance) << "tick square";
    }
    const RecordedPrimitive &text = drawn[5];
    ASSERT_EQ(text.kind, DOFUNC_Text);
    const double r = text.rotation;
    EXPECT_LE(std::fabs(r), kPi / 2 + 1e-12) << "reads upright";
    // This cross product is zero for u and for its opposite, so it accepts a text turned by half a
    // circle to read upright.
    EXPECT_NEAR(std::cos(r) * uy - std::sin(r) * ux, 0.0, 1e-12) << "runs along the dimension";
    EXPECT_NEAR(text.height, 1.2 * t, tolerance);
    EXPECT_NEAR(text.width, 1.2 * double(text.text.size()) * t * 0.6, tolerance);
    // The text box stands t/2 above the middle of the dimension, centred on it.
    const double w = text.width / 1.2;
    // Walks from the bottom-left corner half the width along the text, then t / 2 down its own
    // normal, and must arrive at the midpoint. For r = 0 that is simply (x + w / 2, y - t / 2).
    // The width is divided by 1.2 first because placing uses the nominal one.
    At({text.position.x + w / 2 * std::cos(r) + t / 2 * std::sin(r),
              text.position.y + w / 2 * std::sin(r) - t / 2 * std::cos(r), 0},
             (s.x + e.x) / 2, (s.y + e.y) / 2, "text reference");

    if (trial.cardinal) continue;  // a dimension straight up and straight down differ by the upright flip
    // Drawn the other way round, the text reads the same in the same place.
    const std::vector<RecordedPrimitive> reversed = draw(e, s, length);
    ASSERT_EQ(reversed.size(), 6u);
    EXPECT_EQ(reversed[5].text, text.text);
    // Swapping the points reverses u, but both directions fold to the same upright rotation, so
    // text, angle and place have to agree.
    EXPECT_NEAR(reversed[5].rotation, r, 1e-12);
    At(reversed[5].position, text.position.x, text.position.y, "reversed text");
  }
}
