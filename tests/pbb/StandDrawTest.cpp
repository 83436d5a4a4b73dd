// Airport stand drawing and the stand module: every primitive recorded and checked against the test's
// own geometry (complex numbers, at several orientations and a million units from the origin): the
// origin and labels, tunnel boxes against their rotundas, bellows, stairs, service rings, aircraft
// outlines and attributes with their styles, the dragged stand and the editor hook; then the module's
// handshake, slots, details, shutdown and its drawing-model kind (copies, base point, refusals).
#include "StandFixture.h"

#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_MAIN.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_COLOUR.h"
#include "inc/StructIDs.h"
#include "pbb/PBB_DRAW.h"
#include "pbb/PBB_MAIN.h"
#include "platform/win/WinString.h"
#include "tests/common/RecordedHostText.h"
#include "tests/common/RecordedPrimitives.h"

#include <algorithm>
#include <complex>
#include <set>
#include <vector>

namespace {

using Complex = std::complex<double>;
using Primitives = std::vector<RecordedPrimitive>;

// A point becomes a complex number with x real and y imaginary, so turning by an angle is a
// multiplication and a length is std::abs. z is dropped.
Complex C(const sPoint &p) { return Complex(p.x, p.y); }
sPoint P(Complex c) { return sPoint{c.real(), c.imag(), 0}; }
// Absolute, in drawing units. Doubles near a million are about 1e-10 apart, so this leaves room
// for rounding in a chain of rotations while still catching a real misplacement.
constexpr double kTol = 1e-6;

// Shared base of the drawing tests. Each test builds a stand, draws it through a recording
// callback and filters the record by style. The recorder is global, not a member, so SetUp has to
// empty it and lift any stop limit left by an earlier test.
class StandDrawTest : public StandTest {
 protected:
  void SetUp() override {
    StandTest::SetUp();
    RecordedPrimitives().clear();
    StopRecordingAfter() = -1;
  }
  void TearDown() override {
    // The slot is reached through block_, so it is cleared before the base fixture's teardown. One
    // test stores a non-null value here to pose as an open editor.
    GVSlot(block_.get(), kStandEditorOffset) = nullptr;
    StandTest::TearDown();
  }
  // A stand of a metre drawing (f = 1e-6) at location, with the drawing's default styles.
  AirportStand *MetreStand(sPoint location) {
    // The factor turns stored lengths into drawing units, and kMetre times 1e-6 is one unit: a
    // marker length of 4 * kMetre comes out 4 units long. The tests can therefore write expected
    // geometry directly in metres.
    AirportStand *stand = NewStand();
    stand->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    stand->Location = location;
    EXPECT_EQ(AddMissingDefaultReportStyles(settings_), 1);
    return stand;
  }
  // Draws once and returns a copy of the record, so a result stays valid after the next draw
  // clears the recorder. The return value 1 is expected in each use, including a hidden stand and
  // a walk the callback cut short.
  static Primitives Draw(AirportStand *stand) {
    RecordedPrimitives().clear();
    auto context = std::make_unique<DoFuncData>();
    context->Callback = RecordPrimitive;
    EXPECT_EQ(DrawAirportStand(context.get(), stand), 1);
    return RecordedPrimitives();
  }
  // Keeps the order of drawing, which callers rely on when they index the result. A negative kind
  // accepts primitives of any kind.
  static Primitives OfStyle(const Primitives &all, int32_t style, int32_t kind = -1) {
    Primitives out;
    for (const RecordedPrimitive &p : all)
      if (p.attribType == style && (kind < 0 || p.kind == kind)) out.push_back(p);
    return out;
  }
};

// The text box centred 3 m from point along d, 1 m high, 0.8 m a character.
void ExpectLabel(const RecordedPrimitive &p, Complex point, double d, const std::u16string &text) {
  // Worked example: "A12" is 3 characters, so w is 2.4. At d = 0 the box runs from 1.8 to 4.2
  // along x and from -0.5 to 0.5 across, measured from point. Multiplying by i gives the direction
  // a quarter turn anticlockwise from the text.
  const Complex along = std::polar(1.0, d), up = along * Complex(0, 1);
  const double w = 0.8 * double(text.size());
  const Complex first = point + 3.0 * along - w / 2 * along - 0.5 * up;
  EXPECT_EQ(p.text, text);
  EXPECT_NEAR(std::abs(C(p.position) - first), 0, kTol);
  EXPECT_NEAR(std::abs(C(p.corner) - (first + w * along + up)), 0, kTol);
  EXPECT_NEAR(p.height, 1.0, kTol);
  EXPECT_NEAR(p.width, w, kTol);
  // The remainder folds the difference into -pi..pi, so rotations a full turn apart count as
  // equal. A stop label at angle pi may then be reported as either 3 pi / 2 or -pi / 2.
  EXPECT_NEAR(std::remainder(p.rotation - d, 2 * kPi), 0, 1e-12);
}

// The two points of a line primitive.
std::pair<Complex, Complex> Ends(const RecordedPrimitive &p) { return {C(p.points.front()), C(p.points.back())}; }

// One stand is drawn repeatedly while only the line's angle changes, so whatever depends on that
// angle has to be worked out afresh by each draw.
TEST_F(StandDrawTest, OriginStandLinesStopBarsAndLabelsAtEveryOrientation) {
  const Complex origin(1e6, -1e6);
  AirportStand *stand = MetreStand(P(origin));
  CopyTosChar(SCHAR_TAG, &stand->ApronText, u"A12");
  auto *line = static_cast<AirportStandCentreLine *>(ALLOCATE_RECORD(STRUCTID_AirportStandCentreLine, int32_t(sizeof(AirportStandCentreLine))));
  AddToLList(line, &stand->CentreLines);
  line->Head.Location = P(origin + Complex(-20, 35));
  // Length and the stop point's Offset are compared unscaled, as 60 and 25 units.
  // StopPointMarkerLength below is given in multiples of kMetre and goes through the stand's
  // factor.
  line->Length = 60;
  auto *stop = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
  AddToLList(stop, &line->StopPoints);
  stop->Offset = 25;
  CopyTosChar(SCHAR_TAG, &stop->Head.Name, u"B737");
  stand->StopPointMarkerLength = 4 * kMetre;

  // The angles cover no turn, an oblique one, a right angle, a half turn and a negative turn into
  // the third quadrant, where sign or quadrant mistakes in the trigonometry would show.
  for (double angle : {0.0, 0.6, kPi / 2, kPi, -2.3}) {
    SCOPED_TRACE(angle);
    line->Angle = angle;
    const Primitives all = Draw(stand);
    // Origin: an X of 1 m both ways along +-45 degrees and a circle of 2/3 m.
    const Primitives mark = OfStyle(all, STANDSTYLE_Origin);
    ASSERT_EQ(mark.size(), 3u);
    // The arm at +45 degrees is expected first, and each line runs from its negative end to its
    // positive end. Swapping either order in the drawing code fails here.
    for (int32_t i = 0; i < 2; ++i) {
      const Complex reach = std::polar(1.0, i == 0 ? kPi / 4 : -kPi / 4);
      EXPECT_NEAR(std::abs(Ends(mark[size_t(i)]).first - (origin - reach)), 0, kTol);
      EXPECT_NEAR(std::abs(Ends(mark[size_t(i)]).second - (origin + reach)), 0, kTol);
    }
    EXPECT_EQ(mark[2].kind, DOFUNC_Circle);
    EXPECT_NEAR(std::abs(C(mark[2].centre) - origin), 0, kTol);
    EXPECT_NEAR(mark[2].radius, 2.0 / 3.0, kTol);
    const Primitives label = OfStyle(all, STANDSTYLE_StandMarking);
    ASSERT_EQ(label.size(), 1u);
    ExpectLabel(label[0], origin, 0.0, u"A12");

    // The stand line, the stop bar across it and the stop point's label across it.
    const Complex start = C(line->Head.Location), dir = std::polar(1.0, angle);
    const Primitives standLine = OfStyle(all, STANDSTYLE_StandLine);
    ASSERT_EQ(standLine.size(), 1u);
    EXPECT_NEAR(std::abs(Ends(standLine[0]).second - (start + 60.0 * dir)), 0, kTol);
    // At angle 0 the stop lies 25 units to the right of the line's start and across points
    // straight up, so the bar runs from 2 units below the stop to 2 above: half of the 4 m marker
    // length each way.
    const Complex at = start + 25.0 * dir, across = dir * Complex(0, 1);
    // The test never sets the stop point's location. The draw itself must store it, from the
    // line's start, angle and the stop's offset.
    EXPECT_NEAR(std::abs(C(stop->Head.Location) - at), 0, kTol);
    const Primitives bar = OfStyle(all, STANDSTYLE_StopLine);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_NEAR(std::abs(Ends(bar[0]).first - (at - 2.0 * across)), 0, kTol);
    EXPECT_NEAR(std::abs(Ends(bar[0]).second - (at + 2.0 * across)), 0, kTol);
    const Primitives stopLabel = OfStyle(all, STANDSTYLE_StopLineMarking);
    ASSERT_EQ(stopLabel.size(), 1u);
    // The label reads along the stop bar, so its direction is the line's angle plus a quarter
    // turn, and its centre lies 3 m from the stop on that side.
    ExpectLabel(stopLabel[0], at, angle + kPi / 2, u"B737");
    // Each part on its layer: the style's prefix for the stand's number, then the part's own name.
    const std::u16string layer = u"STAND" + WFormatString(u"%li", long(stand->HostData.ID));
    // The check runs over the whole record, not over one style, so a primitive of any other style
    // must also land on the stand-lines layer. The stop point's label belongs there too, unlike
    // the stand's own label.
    for (const RecordedPrimitive &p : all) {
      const std::u16string want = p.attribType == STANDSTYLE_Origin || p.attribType == STANDSTYLE_StandMarking
                                      ? layer
                                      : layer + u"_STAND_LINES";
      EXPECT_EQ(p.layer, want) << p.attribType;
    }
  }

  // Without apron text the stand is labelled with its name; a stop point with neither has no label.
  DropsChar(&stand->ApronText);
  DropsChar(&stop->Head.Name);
  const Primitives all = Draw(stand);
  const Primitives label = OfStyle(all, STANDSTYLE_StandMarking);
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0].text, sCharPtr(stand->HostData.Title));
  EXPECT_TRUE(OfStyle(all, STANDSTYLE_StopLineMarking).empty());
  // A hidden stop point takes its aircraft and labels with it; its line stays.
  stop->Head.DrawFlags = kStandItemNotDrawn;
  EXPECT_TRUE(OfStyle(Draw(stand), STANDSTYLE_StopLine).empty());
}

// A one-leg bridge of a 2 m tunnel, parked 12 m long, with the given sections and length limits.
struct TunnelCase {
  const char *name;
  int32_t sections;
  double minLength, maxLength;  // metres; both 0: no limits
  int32_t boxes;
};

// For each case the number of boxes is checked twice: from StandTunnelBoxCount and from the closed
// four-point outlines actually drawn. Counting and drawing must agree.
TEST_F(StandDrawTest, TunnelBoxesNestFromTheLengthLimitsAndMeetTheRotundas) {
  // Rows one, three and four share the limits 10..25 m and differ only in the section count,
  // giving 3, 0 and 1 boxes. A section count that is set therefore takes precedence over the
  // limits.
  const TunnelCase cases[] = {
      {"10..25 m, no sections", 0, 10, 25, 3}, {"10..15 m", 0, 10, 15, 2}, {"two sections", 2, 10, 25, 0},
      {"one section", 1, 10, 25, 1},           {"no limits", 0, 0, 0, 1},  {"outer minimum 0", 0, 0, 25, 2},
  };
  // The fixed seed repeats the same turns on each run, so a failure can be reproduced. The draws
  // are consumed in order, first the base's direction and then the bridge's, so adding a case in
  // the middle shifts the later ones.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> turn(-kPi, kPi);
  for (const TunnelCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Complex base = std::polar(1e6, turn(rng));
    AirportStand *stand = MetreStand(P(base));
    BoardingBridgeDefinition def = Definition();
    BoardingBridgeLeg *leg = AddLeg(&def, LegSpec{.parkedLength = 12, .parkedAngle = 20});
    leg->TunnelWidth = 2 * kMetre;
    leg->TunnelBoxSections = c.sections;
    // The test is on the maximum alone, so the last case still sets limits of 0..25 m, while the
    // "no limits" case leaves the leg as AddLeg made it.
    if (c.maxLength > 0) SetLegLimit(&leg->LengthLimits, 0, int32_t(c.minLength * kMetre), int32_t(c.maxLength * kMetre));
    BridgeOnStand b = MakeBridge(stand, &def, P(base), turn(rng));
    EXPECT_EQ(StandTunnelBoxCount(&b.bridge->ParkedLegPossitions[0]), c.boxes);
    const Primitives all = Draw(stand);
    std::vector<double> widths;
    const Complex end = C(b.bridge->ParkedLegPossitions[0].RotundaPoint);
    // Unit vector along the leg. Subtracting the base and dividing by this turns a corner into the
    // leg's own frame, where the real part is the distance along the tunnel and the imaginary part
    // the distance off its axis.
    const Complex axis = (end - base) / std::abs(end - base);
    for (const RecordedPrimitive &p : OfStyle(all, STANDSTYLE_ParkedBridge, DOFUNC_Polyline)) {
      // A closed outline of four points is taken to be a tunnel box. Other polylines in the parked
      // style are passed over.
      if (p.points.size() != 4 || !p.closed) continue;
      // Corners 0 and 3 are the two corners at one end of the box, so the distance between them is
      // its width. The corner order of the drawing code matters here.
      widths.push_back(std::abs(C(p.points[0]) - C(p.points[3])));
      // Without rotundas the box runs from the base to the end, its sides half its width off the axis.
      for (const sPoint &q : p.points) {
        const Complex local = (C(q) - base) / axis;
        EXPECT_NEAR(std::fabs(local.imag()), widths.back() / 2, kTol);
        // 12 is the parked length given to the leg. Each corner must lie at one end or the other,
        // so nested boxes differ in width but not in length.
        EXPECT_TRUE(std::fabs(local.real()) < kTol || std::fabs(local.real() - 12) < kTol);
      }
    }
    std::vector<double> want;
    // Each further box is 0.15 m narrower than the one before. Three boxes in the 2 m tunnel are
    // 2.0, 1.85 and 1.7 m wide, and they must be drawn widest first.
    for (int32_t k = 0; k < c.boxes; ++k) want.push_back(2.0 - 0.15 * k);
    ASSERT_EQ(widths.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(widths[k], want[k], kTol);
    DropStandBoardingBridge(b.bridge);
  }

  // Two legs, the first ending in a rotunda of 4 m: the second leg's start corners lie on that circle,
  // the first leg's end corners too, and the rotunda is drawn.
  const Complex base(-1e6, 2e6);
  AirportStand *stand = MetreStand(P(base));
  BoardingBridgeDefinition def = Definition();
  BoardingBridgeLeg *first = AddLeg(&def, LegSpec{.parkedLength = 10});
  first->TunnelWidth = 3 * kMetre;
  // A diameter of 4 m gives the radius of 2 that the checks below use.
  first->RotundaDiamater = 4 * kMetre;
  BoardingBridgeLeg *second = AddLeg(&def, LegSpec{.parkedLength = 15, .parkedAngle = 40});
  second->TunnelWidth = 2 * kMetre;
  BridgeOnStand b = MakeBridge(stand, &def, P(base), 2.5);
  const Primitives all = Draw(stand);
  const Complex hub = C(b.bridge->ParkedLegPossitions[0].RotundaPoint);
  // Four corners are expected on the circle, two from each leg's single box. The first tunnel is 3
  // m wide, so its corners sit 1.5 off the axis and about 1.32 before the hub; the second is 2 m
  // wide, so its corners sit 1 off and about 1.73 beyond it.
  int32_t onCircle = 0, circles = 0;
  for (const RecordedPrimitive &p : OfStyle(all, STANDSTYLE_ParkedBridge)) {
    if (p.kind == DOFUNC_Circle && std::abs(C(p.centre) - hub) < kTol && std::fabs(p.radius - 2) < kTol) ++circles;
    if (p.kind != DOFUNC_Polyline || p.points.size() != 4) continue;
    for (const sPoint &q : p.points) onCircle += std::fabs(std::abs(C(q) - hub) - 2.0) < kTol;
  }
  EXPECT_EQ(circles, 1);
  EXPECT_EQ(onCircle, 4);
}

TEST_F(StandDrawTest, BellowsAndServiceStairs) {
  // One step is below the number at which step lines are drawn and three is above it. The bellows
  // must come out the same in both runs.
  for (int32_t steps : {1, 3}) {
    SCOPED_TRACE(steps);
    const Complex base(3e5, 1e6);
    AirportStand *stand = MetreStand(P(base));
    BoardingBridgeDefinition def = Definition();
    BoardingBridgeLeg *leg = AddLeg(&def, LegSpec{.parkedLength = 14, .parkedAngle = 10, .flags = LEG_CabBuffer | 8 | 16,
                                                  .bufferLength = 3, .bufferAngle = 15});
    leg->TunnelWidth = 2 * kMetre;
    leg->BufferWidth = 2 * kMetre;
    // The platform covers 1 to 3 m back from the tunnel's end. With a stairs offset of 0 the
    // stairs begin where it stops, which gives the -3 in the expected step positions.
    leg->ServicePlatformOffset = 1 * kMetre;
    leg->ServicePlatformLength = 2 * kMetre;
    leg->ServicePlatformWidth = kMetre / 2;
    leg->ServiceStairsOffset = 0;
    leg->ServiceStairsWidth = 9 * kMetre / 10;
    leg->ServiceStairsLength = 4 * kMetre;
    leg->ServiceStairNumberOfSteps = steps;
    BridgeOnStand b = MakeBridge(stand, &def, P(base), 1.1);
    const Primitives all = Draw(stand);
    // The single leg yields two positions: the tunnel at index 0 and its cab buffer at index 1.
    // The assertion guards that order, because the frames below are taken from these entries.
    const BridgeLegPosition &cab = b.bridge->ParkedLegPossitions[1];
    ASSERT_EQ(cab.IsCabinBuffer, 1u);
    const Complex cabEnd = C(cab.RotundaPoint), cabAxis = std::polar(1.0, cab.Angle);
    const BridgeLegPosition &tunnel = b.bridge->ParkedLegPossitions[0];
    const Complex end = C(tunnel.RotundaPoint), axis = std::polar(1.0, tunnel.Angle);
    int32_t bellows = 0, crossLines = 0;
    std::vector<double> stepAt;
    // The bellows are 0.4 m deep with six pleats, so one pleat is about 0.067 m.
    const double pleat = 0.4 / 6;
    for (const RecordedPrimitive &p : OfStyle(all, STANDSTYLE_ParkedBridge, DOFUNC_Polyline)) {
      if (p.points.size() == 26 && p.closed) {
        ++bellows;
        for (const sPoint &q : p.points) {
          // In this frame the origin is the cab's end and the real axis points out of the cab, so
          // the bellows must lie between 0 and 0.4 in front of it and within half the 2 m buffer
          // width to either side.
          const Complex local = (C(q) - cabEnd) / cabAxis;
          EXPECT_GT(local.real(), -kTol);
          EXPECT_LT(local.real(), 0.4 + kTol);
          EXPECT_LT(std::fabs(local.imag()), 1 + kTol);
        }
      }
      if (p.points.size() != 2) continue;
      const auto [a, z] = Ends(p);
      // Two-point lines are told apart by length alone: a pleat line is one pleat short on both
      // sides, 2 * (1 - 0.067) or about 1.87 m, and a stair step is as wide as the stairs, 0.9 m.
      // Changing the widths above so that two lengths coincide would mix up the counts.
      if (std::fabs(std::abs(z - a) - 2 * (1 - pleat)) < kTol) ++crossLines;
      if (std::fabs(std::abs(z - a) - 0.9) < kTol) stepAt.push_back(((a - end) / axis).real());
    }
    EXPECT_EQ(bellows, 1);
    EXPECT_EQ(crossLines, 6);
    // Stairs start at the platform's far end (-3 m) and run 4 m back: steps at -3 - 4 i / (m + 1).
    std::vector<double> want;
    if (steps >= 2)
      for (int32_t i = 1; i <= steps; ++i) want.push_back(-3.0 - 4.0 * i / (steps + 1));
    // Sorted from the nearest step to the farthest to match the expected list, so the order in
    // which steps are drawn is left free.
    std::sort(stepAt.begin(), stepAt.end(), std::greater<>());
    ASSERT_EQ(stepAt.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(stepAt[i], want[i], kTol);
    DropStandBoardingBridge(b.bridge);
  }
}

TEST_F(StandDrawTest, ServiceRingsAndMarker) {
  struct Case {
    const char *name;
    double minD, minW, maxW, maxD;  // metres
    std::vector<std::pair<int32_t, double>> rings;
  };
  // Rings are listed as style and radius, in the order they must be drawn. A maximum warning equal
  // to the maximum gets no ring of its own, nor does a minimum warning of 3 inside a minimum of 4,
  // and a distance of 0 draws nothing.
  const Case cases[] = {
      {"warning at the maximum", 2, 3, 10, 10, {{10802, 10}, {10804, 3}, {10805, 2}}},
      {"all four", 2, 3, 8, 10, {{10802, 10}, {10803, 8}, {10804, 3}, {10805, 2}}},
      {"minimum above its warning", 4, 3, 0, 0, {{10805, 4}}},
  };
  const Complex centre(-2e6, -1e6);
  // The stand sits 50 units away from the service, so marks placed by the stand's location instead
  // of the service's would fail.
  AirportStand *stand = MetreStand(P(centre + Complex(50, 0)));
  auto *service = static_cast<AirportStandService *>(ALLOCATE_RECORD(STRUCTID_AirportStandService, int32_t(sizeof(AirportStandService))));
  AddToLList(service, &stand->Services);
  service->Head.Location = P(centre);
  CopyTosChar(SCHAR_TAG, &service->Head.Name, u"Fuel");
  // The same service record is reused and only its distances change. Marker and label are checked
  // again for each case, since they must not depend on the rings.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    service->MinDistance = int32_t(c.minD * kMetre), service->MinWarningDistance = int32_t(c.minW * kMetre);
    service->MaxWarningDistance = int32_t(c.maxW * kMetre), service->MaxDistance = int32_t(c.maxD * kMetre);
    const Primitives all = Draw(stand);
    std::vector<std::pair<int32_t, double>> rings;
    for (const RecordedPrimitive &p : all)
      if (p.attribType >= 10802 && p.attribType <= 10805) rings.push_back({p.attribType, p.radius});
    ASSERT_EQ(rings.size(), c.rings.size());
    for (size_t i = 0; i < rings.size(); ++i) {
      EXPECT_EQ(rings[i].first, c.rings[i].first);
      EXPECT_NEAR(rings[i].second, c.rings[i].second, kTol);
    }
    const Primitives marker = OfStyle(all, STANDSTYLE_ServicePoint);
    // Four lines come first and the circle last: two diagonals, then the upright and the level
    // line. Each line reaches 0.75 m both ways from the centre and the circle has a radius of 0.5
    // m.
    ASSERT_EQ(marker.size(), 5u);
    const double angles[] = {kPi / 4, -kPi / 4, kPi / 2, 0};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(std::abs(Ends(marker[i]).second - (centre + std::polar(0.75, angles[i]))), 0, kTol);
      EXPECT_NEAR(std::abs(Ends(marker[i]).first - (centre - std::polar(0.75, angles[i]))), 0, kTol);
    }
    EXPECT_NEAR(marker[4].radius, 0.5, kTol);
    const Primitives label = OfStyle(all, STANDSTYLE_ServiceMarking);
    ASSERT_EQ(label.size(), 1u);
    ExpectLabel(label[0], centre, 0.0, u"Fuel");
  }
}

// An aircraft on a stop point with two outlines (data types 3 and 7) and two attributes.
struct ParkedAircraft {
  AirportStandCentreLine *line;
  AirportStandStopPoint *stop;
  AirportStandAircraft *aircraft;
};
// Builds the chain of line, stop point and aircraft under the stand. The stop point's location is
// left unset; drawing places it 30 units along the line, and the aircraft follows it.
ParkedAircraft ParkAircraft(AirportStand *stand, Complex at, double angle) {
  auto *line = static_cast<AirportStandCentreLine *>(ALLOCATE_RECORD(STRUCTID_AirportStandCentreLine, int32_t(sizeof(AirportStandCentreLine))));
  AddToLList(line, &stand->CentreLines);
  line->Head.Location = P(at);
  line->Angle = angle;
  line->Length = 50;
  auto *stop = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
  AddToLList(stop, &line->StopPoints);
  stop->Offset = 30;
  auto *aircraft = static_cast<AirportStandAircraft *>(ALLOCATE_RECORD(STRUCTID_AirportStandAircraft, int32_t(sizeof(AirportStandAircraft))));
  AddToLList(aircraft, &stop->Aircraft);
  for (uint16_t type : {3, 7}) {
    // The vertices live in the same allocation as the outline, so the size must be asked for with
    // the same count that NumberOfVertexes later states.
    auto *o = static_cast<AirportStandAircraftOutline *>(ALLOCATE_RECORD(STRUCTID_AirportStandAircraftOutline, AircraftOutlineSize(3)));
    o->DataType = type;
    o->Closed = 1;
    o->NumberOfVertexes = 3;
    // A vertex is an angle followed by a radius. Adding the data type to the radius keeps the two
    // outlines apart: type 3 gets radii 8, 9 and 10, type 7 gets 12, 13 and 14.
    for (int32_t i = 0; i < 3; ++i) OutlineVertices(o)[i] = AircraftOutlineVertex{0.5 + i, 5.0 + type + i};
    AddToLList(o, &aircraft->Outlines);
  }
  // The first type has a style of its own and the second has none, so the pair exercises both the
  // lookup and its fallback.
  for (int32_t type : {10305, 99999}) {
    auto *a = static_cast<AirportStandObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_AirportStandObjectAttrib, int32_t(sizeof(AirportStandObjectAttrib))));
    a->Data.ObjectAttribTypeID = type;
    a->Data.X = 10 * kMetre;
    a->Data.Y = 2 * kMetre;
    AddToLList(a, &aircraft->Attributes);
  }
  return {line, stop, aircraft};
}

TEST_F(StandDrawTest, OutlinesAndAttributesTakeTheirStylesAndAMissingStyleIsColour21) {
  const Complex at(1e6, 1e6);
  AirportStand *stand = MetreStand(P(at + Complex(-30, 0)));
  const double angle = 2.2;
  ParkedAircraft parked = ParkAircraft(stand, at, angle);
  Primitives all = Draw(stand);
  // The data-type 3 outline once, in 10403; the unknown type in 10400, at the stop point's polar offsets.
  const Primitives three = OfStyle(all, 10403), other = OfStyle(all, STANDSTYLE_AircraftOutline);
  ASSERT_EQ(three.size(), 1u);
  ASSERT_EQ(other.size(), 1u);
  const Complex stop = at + 30.0 * std::polar(1.0, angle);
  for (int32_t i = 0; i < 3; ++i) {
    // The line's angle is added to each vertex's own angle, so the outline turns with the stand
    // line about the stop point. Vertex 0 of type 3 lies 8 units away at 0.5 + 2.2 = 2.7 radians.
    EXPECT_NEAR(std::abs(C(three[0].points[size_t(i)]) - (stop + std::polar(8.0 + i, 0.5 + i + angle))), 0, kTol);
    EXPECT_NEAR(std::abs(C(other[0].points[size_t(i)]) - (stop + std::polar(12.0 + i, 0.5 + i + angle))), 0, kTol);
  }
  EXPECT_EQ(three[0].closed, 1);
  // The attribute of type 10305 draws in 10635, the unknown type in 10420.
  EXPECT_FALSE(OfStyle(all, 10635).empty());
  EXPECT_FALSE(OfStyle(all, STANDSTYLE_AircraftAttributes).empty());
  const StyleAttrib *styled = GetReportStyleAttrib(settings_, reinterpret_cast<MelbrinCadEntity *>(stand), 10403);
  ASSERT_NE(styled, nullptr);
  EXPECT_EQ(three[0].colour, int32_t(styled->RGB));

  // A style attribute missing from the stand's style: colour 21.
  StyleAttrib *attribute = GetReportStyleAttrib(settings_, reinterpret_cast<MelbrinCadEntity *>(stand), 10403);
  // Changing the ID makes a lookup for 10403 miss while the record stays in its list. It is put
  // back right after the draw and before the next assertion, since a failing ASSERT leaves the
  // test at once and would skip the repair.
  attribute->ID = 1;
  all = Draw(stand);
  attribute->ID = 10403;
  // Only the colour falls back. The outline is still drawn and still reports style 10403.
  ASSERT_EQ(OfStyle(all, 10403).size(), 1u);
  EXPECT_EQ(OfStyle(all, 10403)[0].colour, GetRGBColour(21));
  // The mapping from attribute type to style, including type 0, which takes the general attribute
  // style 10420 just as the unknown type does.
  EXPECT_EQ(StandAttribTypeStyle(104), 10750);
  EXPECT_EQ(StandAttribTypeStyle(10412), 10762);
  EXPECT_EQ(StandAttribTypeStyle(0), 10420);
  // A hidden aircraft draws nothing of its own.
  parked.aircraft->DrawFlags = kStandItemNotDrawn;
  EXPECT_TRUE(OfStyle(Draw(stand), 10403).empty());
}

// A global, because the slot holds a bare function pointer and the hook receives nothing but the
// stand.
void *gEditedStand = nullptr;
int32_t RecordEditedStand(void *stand) {
  gEditedStand = stand;
  return 1;
}

TEST_F(StandDrawTest, ADraggedStandDrawsOnlyItsGripsAndAnOpenEditorFollowsTheStand) {
  AirportStand *stand = MetreStand(sPoint{5, 5, 0});
  // EditedInDrag and Preview together suppress the normal drawing. With Preview off again, the
  // stand draws in full although EditedInDrag is still set.
  stand->HostData.EditedInDrag = 1;
  stand->HostData.Preview = 1;
  EXPECT_TRUE(Draw(stand).empty()) << "no grips defined: nothing at all";
  stand->HostData.Preview = 0;
  EXPECT_FALSE(Draw(stand).empty());
  stand->HostData.EditedInDrag = 0;

  GVSlot(block_.get(), SLOT_UpdateEditStand) = reinterpret_cast<void *>(&RecordEditedStand);
  Draw(stand);
  EXPECT_EQ(gEditedStand, nullptr) << "no editor open";
  // A non-null value in this slot is what marks an editor as open, and the block's own address
  // serves as one. With the slot null the hook was not called, although it was installed.
  GVSlot(block_.get(), kStandEditorOffset) = block_.get();
  Draw(stand);
  EXPECT_EQ(gEditedStand, stand);
  // Reset first, so that the last check proves a hidden stand neither draws nor calls the editor
  // hook.
  gEditedStand = nullptr;
  stand->HostData.Hidden = 1;
  EXPECT_TRUE(Draw(stand).empty());
  EXPECT_EQ(gEditedStand, nullptr);
}

// The demonstration stand needs the default vehicle: the aircraft of the fixture.
ObjectMapEntry *gDefaultAircraft = nullptr;
// Replaces the host's vehicle lookup. It answers 0 and a null vehicle while gDefaultAircraft is
// null, so the hook does no harm outside the one call that needs it.
int32_t AnswerDefaultAircraft(void *, ObjectMapEntry **vehicle) {
  *vehicle = gDefaultAircraft;
  return gDefaultAircraft ? 1 : 0;
}

TEST_F(StandDrawTest, TheDockedDemonstrationStandDrawsItsDockedBridgesAndStopsWhenAsked) {
  TestVehicle aircraft = MakeStandAircraft();
  gDefaultAircraft = aircraft.Entry(aircraft.vehicle);
  GVSlot(block_.get(), SLOT_FindDefaultVehicle) = reinterpret_cast<void *>(&AnswerDefaultAircraft);
  // The flag is on only while the bridge is added. Together with the default aircraft it has to be
  // set before the call, and both are withdrawn before drawing, so the draw works from what the
  // stand already holds.
  block_->BoardingBridgeTestFlags = 1;
  AirportStand *stand = MetreStand(sPoint{0, 0, 0});
  const sPoint at{0, 0, 0};
  ASSERT_NE(AddBoardingBridgeToStand(stand, nullptr, nullptr, &at), nullptr);
  block_->BoardingBridgeTestFlags = 0;
  gDefaultAircraft = nullptr;
  const Primitives all = Draw(stand);
  std::set<int32_t> styles;
  for (const RecordedPrimitive &p : all) styles.insert(p.attribType);
  // Only the presence of each style is checked, not how often it occurs.
  for (int32_t style : {10000, 10900, 10101, 10200, 10202, 10301, 10401, 10405})
    EXPECT_TRUE(styles.count(style)) << style;
  // The docked cab's bellows close on the door's side of the aircraft: two docked chains, each with one.
  int32_t dockedBellows = 0;
  // Bellows are recognised as in the parked test, by their 26 points, but here in the docked
  // style.
  for (const RecordedPrimitive &p : OfStyle(all, STANDSTYLE_DockedBridge, DOFUNC_Polyline))
    dockedBellows += p.points.size() == 26;
  EXPECT_EQ(dockedBellows, 2);
  // A callback that asks to stop ends the walk there.
  StopRecordingAfter() = 5;
  // The returned copy is not needed, as the recorder still holds the result. Exactly five
  // primitives shows that the walk ended at the callback's request; the full drawing has at least
  // the eight styles listed above.
  Draw(stand);
  EXPECT_EQ(RecordedPrimitives().size(), 5u);
  StopRecordingAfter() = -1;
}

// ---- The module and its drawing-model kind ---------------------------------------------------------

class StandModuleTest : public StandDrawTest {
 protected:
  void TearDown() override {
    // The handshake adds a record to this list in the test's block. It is released and the list
    // head reset before the base teardown, so nothing later follows a pointer to freed memory.
    ReleaseListMemory(block_->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    block_->ExternalEntityFunctions = LinkedList{};
    StandDrawTest::TearDown();
    InitialisePBBModule(0, 0, 0, nullptr);  // the module forgets the test's block
  }
  // Links entity and stand in both directions. A null stand gives an empty entity, the target that
  // Clone fills.
  static DwgExternalEntity *AsEntity(DwgEntityDrawing *drawing, AirportStand *stand) {
    DwgExternalEntity *entity = NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, STRUCTID_DwgEntityOstraneAirportStand);
    entity->MelbrinCadEntity = stand;
    if (stand) stand->HostData.WrappingEntity = entity;
    return entity;
  }
};

TEST_F(StandModuleTest, HandshakeSlotsAndDetails) {
  RecordedHostText::Lines().clear();
  // Each refused call differs from the accepted one in a single number, first the version and then
  // the block size, so each message can be tied to its own check.
  EXPECT_EQ(InitialisePBBModule(64, 1803, -70792, block_.get()), -1);
  EXPECT_EQ(InitialisePBBModule(64, 1802, -70791, block_.get()), -1);
  ASSERT_EQ(RecordedHostText::Lines().size(), 2u);
  EXPECT_EQ(RecordedHostText::Lines()[0], u"Load Aborted:-PBB.DLL is out of date.");
  EXPECT_EQ(RecordedHostText::Lines()[1], u"Load Aborted:- Global data block size mismatch in PBB");
  // A refused handshake must leave the block untouched. Slots are 8 bytes apart, starting at
  // kPBBFirstSlot.
  for (int32_t n = 0; n < kPBBSlotCount; ++n) EXPECT_EQ(GVSlot(block_.get(), kPBBFirstSlot + 8u * n), nullptr) << n;

  // 18.1.900 is raised to this build and marked; start-up's second run changes nothing.
  block_->MajorVersion = 18, block_->MinorVersion = 1, block_->BuildNumber = 900, block_->VersionMismatch = 0;
  ASSERT_EQ(InitialisePBBModule(64, 1802, -70792, block_.get()), 1);
  ASSERT_EQ(InitialisePBBModule(64, 1802, -70792, block_.get()), 1);
  // 1.900 becomes 2.800: the build number goes down while the minor version goes up, so the minor
  // version decides which one is newer.
  EXPECT_EQ(block_->MinorVersion, 2);
  EXPECT_EQ(block_->BuildNumber, 800);
  EXPECT_EQ(block_->VersionMismatch, 1);
  const std::set<uint32_t> empty = {10824, 10872};
  for (int32_t n = 0; n < kPBBSlotCount; ++n) {
    const uint32_t offset = kPBBFirstSlot + 8u * n;
    // Compares two truth values, so it fails both for a slot left empty by mistake and for one
    // filled although it is listed as empty.
    EXPECT_EQ(GVSlot(block_.get(), offset) == nullptr, empty.count(offset) == 1) << offset;
  }
  EXPECT_EQ(GVSlot(block_.get(), 10928), reinterpret_cast<void *>(&DrawAirportStand));
  EXPECT_EQ(GVSlot(block_.get(), 10896), reinterpret_cast<void *>(&CreateAirportStand));
  EXPECT_EQ(GVSlot(block_.get(), 10768), reinterpret_cast<void *>(&DropAirportStand));
  EXPECT_EQ(LiveSlot(SLOT_ValidateBoardingBridgeDefinition, GONE_PBB), nullptr);

  char16_t name[8], revision[64], date[16], time[16], path[512];
  // Starting from -9 shows up an output that was never written. Zero would not do, since two of
  // the expected answers are 0.
  int32_t v[6] = {-9, -9, -9, -9, -9, -9}, debug = -9;
  EXPECT_EQ(GetPBBDetails(name, &v[0], &v[1], &v[2], &v[3], &v[4], &debug, revision, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"PBB");
  EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{18, 2, 800, 0, 64}));
  EXPECT_EQ(debug, 0);
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:52:06");
  // Each output is optional; a null pointer is skipped and the call still succeeds.
  EXPECT_EQ(GetPBBDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);

  // The kind: one record after two runs, found by entity type and by record id.
  EXPECT_EQ(CountLListElements(&block_->ExternalEntityFunctions), 1);
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(902);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(FindExternalFuncFromID(1420), kind);
  EXPECT_EQ(kind->TypeNameTextID, 10781u);
  EXPECT_EQ(kind->List, nullptr);
  EXPECT_EQ(kind->GripEditStopped(0), 1);
}

TEST_F(StandModuleTest, ShutDownDropsThreeOpenFilesThenSetsTheGoneFlag) {
  // This relies on the previous module test's teardown having made the module forget its block.
  EXPECT_EQ(ShutDownPBB(), 1) << "without a block";
  ASSERT_EQ(InitialisePBBModule(64, 1802, -70792, block_.get()), 1);
  for (const char16_t *name : {u"one", u"two", u"three"}) ASSERT_NE(NewBoardingBridgeLibraryFile(nullptr, name), nullptr);
  ASSERT_EQ(CountLListElements(&block_->BoardingBridgeLibraryFiles), 3);
  EXPECT_EQ(ShutDownPBB(), 1);
  EXPECT_EQ(block_->BoardingBridgeLibraryFiles.Head, nullptr);
  EXPECT_EQ(GVInt32(block_.get(), GONE_PBB), 1);
  // Once the gone flag is set, LiveSlot gives null, so callers that go through it cannot reach the
  // drawing function after shutdown.
  EXPECT_EQ(LiveSlot(SLOT_DrawAirportStand, GONE_PBB), nullptr);
}

TEST_F(StandModuleTest, TheKindCopiesDrawsAndRefusesOtherKinds) {
  ASSERT_EQ(InitialisePBBModule(64, 1802, -70792, block_.get()), 1);
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(902);
  ASSERT_NE(kind, nullptr);
  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  AirportStand *stand = MetreStand(sPoint{-4e5, 7e5, 0});
  stands_.back() = nullptr;  // the drawing's entity owns it from here
  stand->HostData.ID = 7;
  DwgExternalEntity *source = AsEntity(drawing, stand);

  sPoint base{};
  EXPECT_EQ(kind->GetBasePoint(stand, &base), 1);
  // Exact comparison is right here, because the base point is the stored location with no
  // arithmetic on it.
  EXPECT_EQ(base.x, -4e5);
  EXPECT_EQ(base.y, 7e5);
  EXPECT_EQ(kind->NotifyChange(stand, 2), 1);
  // Transforms and grips go to the stand's own (PBB_COMMANDS.h, tested on their own).
  EXPECT_EQ(kind->Transform(stand, nullptr), -1) << "no matrix";
  EXPECT_EQ(kind->DefineGrips(stand, 1.0, nullptr), 1);
  EXPECT_EQ(CountLListElements(&stand->HostData.Grips.Grips), 1) << "the stand move";
  EXPECT_EQ(kind->MoveGrip(stand, nullptr, &base, nullptr), -1) << "no grip";

  // 1234 (and 0) copy keeping the number; any other mode renumbers and marks a temporary copy.
  for (int32_t mode : {1234, 0, 2}) {
    SCOPED_TRACE(mode);
    // Each mode gets a fresh, empty target, so no copy replaces an earlier one.
    DwgExternalEntity *copy = AsEntity(drawing, nullptr);
    ASSERT_EQ(kind->Clone(copy, source, mode), 1);
    auto *made = static_cast<AirportStand *>(copy->MelbrinCadEntity);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Location.x, stand->Location.x);
    EXPECT_EQ(made->HostData.WrappingEntity, copy);
    // Both sides are truth values: modes 1234 and 0 must keep number 7, and mode 2 must give a
    // different one.
    EXPECT_EQ(made->HostData.ID == 7, mode != 2);
    EXPECT_EQ(made->HostData.NoNumber, mode == 2 ? 1 : 0);
  }

  // The extents walk sees the origin marker; other kinds and null are refused.
  double box[4] = {1e300, 1e300, -1e300, -1e300};
  EXPECT_EQ(kind->DrawExtents(source, &box[0], &box[1], &box[2], &box[3], DwgEntityExtentsCallback), 1);
  // The arms of the origin's X reach cos 45 degrees, about 0.707, to each side. The circle reaches
  // only 0.667, so passing 0.7 shows that the lines were taken into the extents. The box started
  // inside out, so the first point sets both its ends.
  EXPECT_LE(box[0], -4e5 - 0.7);
  EXPECT_GE(box[2], -4e5 + 0.7);
  DwgExternalEntity *path = NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, STRUCTID_DwgEntityOstranePath);
  MelbrinCadEntity row{};
  row.Header.StructID = 1100;
  // The cast gives both list elements the same type, which the loop needs to deduce its list from
  // a pointer and a null.
  for (DwgExternalEntity *entity : {path, static_cast<DwgExternalEntity *>(nullptr)}) {
    EXPECT_EQ(kind->Drop(entity), -1);
    EXPECT_EQ(kind->Clone(entity, source, 0), -1);
    // The foreign entity is tried as the target and as the source, since a copy has to check both
    // before it changes either.
    EXPECT_EQ(kind->Clone(source, entity, 0), -1);
    EXPECT_EQ(kind->DrawWithCallback(nullptr, nullptr, entity, DwgEntityExtentsCallback), -1);
    EXPECT_EQ(kind->Explode(entity, 0, nullptr, DwgEntityExtentsCallback), -1);
  }
  // The row is a bare entity header on the stack, smaller in scope than a stand, so it must be
  // refused by its StructID before any stand field is read.
  for (void *record : {static_cast<void *>(&row), static_cast<void *>(nullptr)}) {
    EXPECT_EQ(kind->GetBasePoint(record, &base), -1);
    EXPECT_EQ(kind->Transform(record, nullptr), -1);
    EXPECT_EQ(kind->NotifyChange(record, 1), -1);
  }
  EXPECT_EQ(source->MelbrinCadEntity, stand) << "a refused copy leaves the stand";
  // Ends the life of the source entity and, through it, the stand that was taken out of the
  // fixture's list above.
  DropDwgDrawing(&drawing);
}

}  // namespace
