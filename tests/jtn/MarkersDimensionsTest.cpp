// The junction's marker slots, the midpoint of a polyline, circle crossings and grips, and the drag
// dimensions set through the object enabler's dimension services.
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_DWGENTS.h"
#include "tests/jtn/JunctionFixture.h"

namespace {

// Checks the geometry helpers of a junction and the two fixed arrays of a roundabout, its markers
// and its drag dimensions, against positions worked out by hand. Both arrays fill from the first
// free entry and refuse a call when full, so the tests depend on the order of the calls and on
// refused calls using no entry. Output points are preset, which makes an unwanted write visible.
// Polylines made by the helper own their vertices and are released with Drop at the end of a test.
sPLine Line(std::initializer_list<sPoint> points, double bulge = 0.0) {
  sPLine line;
  for (const sPoint &p : points) line.Add(&p, bulge, 0, 0, nullptr);
  return line;
}

// Compares x and y; height is left out, so a test that cares about z checks it separately.
void ExpectPoint(const sPoint &p, double x, double y, const char *what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

}  // namespace

TEST_F(JunctionTest, PolylineMidPointHalvesTheStraightDistances) {
  // The legs are 3 and 4 long, so half the way is 3.5: the whole first leg and 0.5 up the second,
  // which gives (3, 0.5).
  sPLine bent = Line({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
  sPoint mid{-1, -1, -1};
  GetPolylineMidPoint(&bent, &mid);
  ExpectPoint(mid, 3.0, 0.5, "bent");
  // The bulge of 1 makes this a half circle, yet the result lies on the chord. At 1e7 neighbouring
  // doubles are further apart than the tolerance of 1e-9, so the midpoint must come out exact.
  sPLine arc = Line({{1e7, 0, 0}, {1e7 + 10, 0, 2}}, 1.0);  // two vertices: the chord's midpoint
  GetPolylineMidPoint(&arc, &mid);
  ExpectPoint(mid, 1e7 + 5, 0.0, "arc");
  // Height is halved along with the rest: 0 at the start and 2 at the end give 1.
  EXPECT_EQ(mid.z, 1.0);
  sPLine reversed = Line({{3, 4, 0}, {3, 0, 0}, {0, 0, 0}});
  GetPolylineMidPoint(&reversed, &mid);
  ExpectPoint(mid, 3.0, 0.5, "reversed");
  // Nothing for fewer than two vertices or no length.
  sPLine point = Line({{1, 1, 0}}), still = Line({{2, 2, 0}, {2, 2, 0}, {2, 2, 0}});
  // One preset serves the three refused calls; if one of them wrote a point, the check after them
  // would fail.
  mid = {-1, -1, -1};
  GetPolylineMidPoint(&point, &mid);
  GetPolylineMidPoint(&still, &mid);
  GetPolylineMidPoint(nullptr, &mid);
  ExpectPoint(mid, -1, -1, "untouched");
  for (sPLine *l : {&bent, &arc, &reversed, &point, &still}) l->Drop();
}

TEST_F(JunctionTest, MarkersFillEightSlotsAndAreRemovedByKind) {
  JunctionRoundabout *r = NewRoundabout({});
  sPLine a = Line({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}), b = Line({{10, 10, 0}, {20, 10, 0}}), empty;
  const sPoint p{7, 8, 0};
  EXPECT_EQ(AddJunctionMarker(r, MARKER_Add, &p, &a, nullptr), 1);  // the point wins
  EXPECT_EQ(AddJunctionMarker(r, MARKER_Remove, nullptr, &a, nullptr), 1);
  EXPECT_EQ(AddJunctionMarker(r, MARKER_Remove, nullptr, nullptr, &b), 1);
  // With two polylines the marker goes midway between their midpoints: (3, 0.5) and (15, 10) give
  // (9, 5.25).
  EXPECT_EQ(AddJunctionMarker(r, MARKER_Blocking, nullptr, &a, &b), 1);
  ExpectPoint(r->Markers[0].Point, 7, 8, "point");
  ExpectPoint(r->Markers[1].Point, 3, 0.5, "first polyline");
  ExpectPoint(r->Markers[2].Point, 15, 10, "second polyline");
  ExpectPoint(r->Markers[3].Point, 9, 5.25, "both");
  // Refused: kind 0, no position, a polyline without a midpoint.
  EXPECT_EQ(AddJunctionMarker(r, MARKER_Free, &p, nullptr, nullptr), -1);
  EXPECT_EQ(AddJunctionMarker(r, MARKER_Add, nullptr, nullptr, nullptr), -1);
  // A polyline without a midpoint spoils the call even though the other one is good; there is no
  // falling back to the second.
  EXPECT_EQ(AddJunctionMarker(r, MARKER_Add, nullptr, &empty, &b), -1);
  EXPECT_EQ(AddJunctionMarker(nullptr, MARKER_Add, &p, nullptr, nullptr), -1);
  // Slots 0 to 3 are taken, and the refused calls must have used none, so exactly four more fit.
  for (int32_t i = 4; i < kJunctionMarkers; ++i) EXPECT_EQ(AddJunctionMarker(r, MARKER_Add, &p, nullptr, nullptr), 1);
  JunctionMarker before[kJunctionMarkers];
  // A byte copy of the whole array, so that the refused ninth marker is shown to leave the other
  // fields alone too, not just the points.
  std::memcpy(before, r->Markers, sizeof before);
  const sPoint ninth{99, 99, 0};
  EXPECT_EQ(AddJunctionMarker(r, MARKER_Blocking, &ninth, nullptr, nullptr), -1);
  EXPECT_EQ(std::memcmp(before, r->Markers, sizeof before), 0);

  // Frees the slots 1 and 2. The rest stay where they are, so the array may have gaps and the next
  // marker goes into slot 1.
  EXPECT_EQ(RemoveJunctionMarkers(r, MARKER_Remove), 1);
  int32_t free = 0;
  for (const JunctionMarker &m : r->Markers) free += m.Kind == MARKER_Free;
  EXPECT_EQ(free, 2);
  EXPECT_EQ(r->Markers[3].Kind, MARKER_Blocking);
  EXPECT_EQ(AddJunctionMarker(r, MARKER_Blocking, &ninth, nullptr, nullptr), 1);
  ExpectPoint(r->Markers[1].Point, 99, 99, "reused slot");
  // Here -1 stands for markers of whatever kind.
  EXPECT_EQ(RemoveJunctionMarkers(r, -1), 1);
  for (const JunctionMarker &m : r->Markers) EXPECT_EQ(m.Kind, MARKER_Free);
  for (sPLine *l : {&a, &b}) l->Drop();
}

TEST_F(JunctionTest, CircleCrossingNearestToThePoint) {
  DwgEntityPLine record{};
  // At y = 1 the circle has x = plus or minus the root of 25 - 1, about 4.9. Which of the two is
  // returned depends on the point passed in.
  record.PLine = Line({{-20, 1, 0}, {20, 1, 0}});  // crosses the circle of radius 5 twice
  const sPoint centre{0, 0, 0};
  // The point is input and output at once: it chooses the crossing and is then overwritten by it.
  // It has to be set anew before the next call.
  sPoint p{10, 3, 0};
  EXPECT_EQ(NearestCircleCrossing(&centre, 5.0, &record, &p), 1);
  ExpectPoint(p, std::sqrt(24.0), 1.0, "east crossing");
  p = {-10, 3, 0};
  EXPECT_EQ(NearestCircleCrossing(&centre, 5.0, &record, &p), 1);
  ExpectPoint(p, -std::sqrt(24.0), 1.0, "west crossing");
  p = {7, 7, 0};
  // The line runs at a distance of 1 from the centre, so a radius of 0.5 does not reach it. On
  // failure the point keeps its value.
  EXPECT_EQ(NearestCircleCrossing(&centre, 0.5, &record, &p), -1);  // misses
  EXPECT_EQ(NearestCircleCrossing(&centre, 0.0, &record, &p), -1);
  EXPECT_EQ(NearestCircleCrossing(&centre, 5.0, nullptr, &p), -1);
  ExpectPoint(p, 7, 7, "untouched");
  record.PLine.Drop();
}

TEST_F(JunctionTest, GripsAttachToPolylinesAndAim) {
  DwgEntityPLine record{};
  record.PLine = Line({{0, 0, 0}, {10, 0, 0}});
  JunctionGrip grip{};
  // The nearest point of the line to (4, 3) is (4, 0). The grip looks straight down at it, hence
  // minus a quarter turn.
  grip.Point = {4, 3, 0};
  EXPECT_EQ(AttachJunctionGripToPolyline(&grip, &record), 1);
  ExpectPoint(grip.Associate, 4, 0, "foot");
  EXPECT_NEAR(grip.Angle, -GEN_HALF_PI, 1e-12);
  const sPoint target{8, 6, 0};
  // From (5, 2) to the target (8, 6) is (3, 4), a distance of 5. Going another 5 in that direction
  // adds (3, 4) again and ends at (11, 10).
  grip.Point = {5, 2, 0};
  EXPECT_EQ(AimJunctionGrip(&grip, &target, 5.0), 1);
  ExpectPoint(grip.Associate, 11, 10, "beyond the target");
  EXPECT_NEAR(grip.Angle, std::atan2(4.0, 3.0), 1e-12);
  EXPECT_EQ(AimJunctionGrip(&grip, nullptr, 1.0), -1);
  EXPECT_EQ(AttachJunctionGripToPolyline(nullptr, &record), -1);
  DwgEntityPLine empty{};
  EXPECT_EQ(AttachJunctionGripToPolyline(&grip, &empty), -1);
  record.PLine.Drop();
}

TEST_F(JunctionTest, DimensionDisplayBitsByStyle) {
  // The styles 2, 3 and 4 give 48 plus 1, 2 and 3; styles without a case of their own, such as 7
  // and -1, give the bare 48. Style 1 takes these bits away, so 0x33 becomes 0x3, while 0x400 and
  // 0x800 pass through.
  const struct {
    int32_t style;
    uint32_t flags, bits;
  } cases[] = {{1, 0, 0},      {2, 0, 49},     {3, 0, 50},     {4, 0, 51},      {5, 0, 2},
               {7, 0, 48},     {-1, 0, 48},    {1, 0x33, 0x3}, {1, 0x400, 0x400}, {5, 0x800, 0x802}};
  for (const auto &c : cases) EXPECT_EQ(JunctionDimensionDisplayBits(c.style, c.flags), c.bits) << c.style;
}

TEST_F(JunctionTest, DragDimensionsFillSixteenEntries) {
  JunctionRoundabout *r = NewRoundabout({});
  const sPoint a{0, 0, 0}, b{10, 0, 0}, c{10, 10, 0};
  const double second = 2.5;
  ASSERT_EQ(SetJunctionDimension(r, 3, &a, &b, 10.0, u"%.1f m", 0x400, &second), 1);
  EXPECT_EQ(r->Dimensions[0].Type, DIMENSION_Linear);
  // Three sources are joined: the caller's 0x400, the 50 of style 3 and a bit that is set because
  // a second value was passed.
  EXPECT_EQ(r->Dimensions[0].Flags, 0x400u | 50u | DIMENSION_TwoValues);
  EXPECT_EQ(r->Dimensions[0].Value, 10.0);
  EXPECT_EQ(r->Dimensions[0].SecondValue, 2.5);
  EXPECT_EQ(std::u16string(r->Dimensions[0].Format), u"%.1f m");
  ASSERT_EQ(SetJunctionAngularDimension(r, 3, &a, &b, &c, 0.5, nullptr, 1), 1);
  ASSERT_EQ(SetJunctionAngularDimension(r, 2, &a, &b, nullptr, 0.5, nullptr, 0), 1);
  EXPECT_EQ(r->Dimensions[1].Type, DIMENSION_Angular);
  // Angular dimensions carry 64 and lack the 48 that the same styles give a linear one. The third
  // point and the last argument are what differ from the entry after it.
  EXPECT_EQ(r->Dimensions[1].Flags, 67u);
  EXPECT_EQ(r->Dimensions[2].Flags, 64u);
  sPLine path = Line({{0, 0, 0}, {5, 5, 0}, {10, 0, 0}});
  ASSERT_EQ(SetJunctionPolylineDimension(r, 2, &a, &b, &path, 14.1, nullptr, 0), 1);
  EXPECT_EQ(r->Dimensions[3].Type, DIMENSION_AlongPolyline);
  EXPECT_EQ(r->Dimensions[3].Path.Vertexes(), 3);
  // With vertices of its own the entry can be cleared and the caller's path dropped independently;
  // shared ones would be freed twice.
  EXPECT_NE(r->Dimensions[3].Path.GetFirstVertex(), path.GetFirstVertex());  // a copy of its own
  EXPECT_EQ(r->Dimensions[3].Flags, 49u);
  // Missing parts are refused.
  EXPECT_EQ(SetJunctionDimension(r, 0, &a, &b, 1.0, nullptr, 0), -1);
  EXPECT_EQ(SetJunctionDimension(r, 1, nullptr, &b, 1.0, nullptr, 0), -1);
  EXPECT_EQ(SetJunctionPolylineDimension(r, 1, &a, &b, nullptr, 1.0, nullptr, 0), -1);
  EXPECT_EQ(SetJunctionAngularDimension(r, 1, &a, nullptr, &c, 1.0, nullptr, 0), -1);
  EXPECT_EQ(SetJunctionDimension(nullptr, 1, &a, &b, 1.0, nullptr, 0), -1);
  // Entries 0 to 3 are in use and the refused calls took none. The value equals the index, so the
  // last entry must hold 15 after the seventeenth call has been turned away.
  for (int32_t i = 4; i < kJunctionDimensions; ++i) ASSERT_EQ(SetJunctionDimension(r, 1, &a, &c, i, nullptr, 0), 1);
  EXPECT_EQ(SetJunctionDimension(r, 1, &a, &b, 17.0, nullptr, 0), -1);  // a seventeenth
  EXPECT_EQ(r->Dimensions[15].Value, 15.0);
  EXPECT_EQ(ClearJunctionDimensions(r, 0), 1);
  for (const MelbrinDimension &d : r->Dimensions) {
    EXPECT_EQ(d.Type, DIMENSION_Free);
    EXPECT_EQ(d.Path.Vertexes(), 0);
  }
  // Without the object enabler's services the setters answer as an absent service does.
  GVSlot(gGlobals, SLOT_SetDimensionArray) = nullptr;
  // The code -11 tells a missing service apart from the -1 for bad arguments.
  EXPECT_EQ(SetJunctionDimension(r, 1, &a, &b, 1.0, nullptr, 0), -11);
  path.Drop();
}

TEST_F(JunctionTest, CirculatoryLaneDimensionsSpanEachLane) {
  RoundaboutPlan plan;
  // The centre lies away from the origin with different signs in x and y, so a forgotten or
  // swapped offset shows.
  plan.centre = {5e6, -5e6, 0.0};
  plan.laneWidths = {4.0, 5.0, 6.0};
  JunctionRoundabout *r = NewRoundabout(plan);
  const double angle = 2.0;
  ASSERT_EQ(SetCirculatoryLaneDimensions(r, angle), 1);
  // 10 + 2 + 0.5 = 12.5 m in micrometres. The lanes then span 12.5 to 16.5, 16.5 to 21.5 and 21.5
  // to 27.5 m, as each one starts at the outer edge of the one before.
  double inner = 12.5e6;  // half of 20 m, apron 2 m, inside offset 0.5 m
  for (int32_t i = 0; i < 3; ++i) {
    const MelbrinDimension &d = r->Dimensions[i];
    const double width = plan.laneWidths[size_t(i)] * 1e6;
    EXPECT_EQ(d.Type, DIMENSION_Linear);
    EXPECT_EQ(d.Flags, 51u);
    EXPECT_EQ(d.Value, width);
    ExpectPoint(d.StartPoint, 5e6 + inner * std::cos(angle), -5e6 + inner * std::sin(angle), "inner edge");
    ExpectPoint(d.EndPoint, 5e6 + (inner + width) * std::cos(angle), -5e6 + (inner + width) * std::sin(angle),
                "outer edge");
    inner += width;
  }
  // Three lanes use three entries; the total width gets none.
  EXPECT_EQ(r->Dimensions[3].Type, DIMENSION_Free);
  EXPECT_EQ(SetCirculatoryLaneDimensions(nullptr, 0.0), -1);
}

TEST_F(JunctionTest, DragDimensionsShowOnlyWhileDraggedWithTheAttributeBit) {
  JunctionRoundabout *r = NewRoundabout({});
  auto *settings = static_cast<DrawingSettings *>(ALLOCATE_RECORD(STRUCTID_DrawingSettings, int32_t(sizeof(DrawingSettings))));
  auto *style = static_cast<ReportingStyle *>(ALLOCATE_RECORD(STRUCTID_ReportingStyle, int32_t(sizeof(ReportingStyle))));
  auto *attribute = static_cast<StyleAttrib *>(ALLOCATE_RECORD(STRUCTID_StyleAttrib, int32_t(sizeof(StyleAttrib))));
  // The style is found by the type of the entity, so this must match the roundabout.
  style->TypeID = STRUCTID_JunctionRoundabout;
  style->ID = 1;
  attribute->ID = kJunctionDragDimensionAttribute;
  AddToLList(attribute, &style->Attributes);
  AddToLList(style, &settings->ReportingStyles);
  r->HostData.Settings = settings;
  // Two conditions must hold: one of the two drag flags is set, and the attribute has bit 0x4.
  // 0xFFFB has the other fifteen bits but not that one, and is refused.
  const struct {
    uint8_t jigCopy, dragging;
    uint16_t flags;
    bool shown;
  } cases[] = {{0, 0, 0x5, false}, {1, 0, 0x5, true}, {0, 1, 0x4, true}, {1, 1, 0x1, false}, {0, 1, 0xFFFB, false}};
  for (const auto &c : cases) {
    r->HostData.EditedInDrag = c.jigCopy;
    r->HostData.Preview = c.dragging;
    attribute->Flags = c.flags;
    EXPECT_EQ(ShowJunctionDragDimensions(r), c.shown) << int(c.jigCopy) << int(c.dragging) << " " << c.flags;
  }
  attribute->ID = 20018;  // the style lacks the attribute
  // The bit is set again, so the false that follows can come just from the changed attribute ID.
  attribute->Flags = 0x4;
  EXPECT_FALSE(ShowJunctionDragDimensions(r));
  EXPECT_FALSE(ShowJunctionDragDimensions(nullptr));
  r->HostData.Settings = nullptr;
  // Both pointers are cleared before the records they lead to are released, so the roundabout is
  // not left holding freed memory.
  r->HostData.ReportingStylePtr = nullptr;
  // Works from the inside out: a record is unlinked before its release, so the list that held it
  // does not keep a dead entry.
  RemoveFromList(attribute);
  RELEASE_RECORD(attribute);
  RemoveFromList(style);
  RELEASE_RECORD(style);
  RELEASE_RECORD(settings);
}
