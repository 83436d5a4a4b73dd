// Docking against the test's own search: bridges of one and two legs, with and without a telescoping
// buffer, narrow and wide limits, doors of aircraft moved and turned about their stop point, on stands
// moved, turned and mirrored far from the origin. Each docking either puts the cab on the door facing it
// with every leg and the buffer within their limits, or is reported as failed with the bridge parked;
// whenever the test's plain search finds a pose within the limits, docking finds one.
#include "StandFixture.h"

#include "clay/CLAY_styles.h"
#include "general/GEN_MATRIX.h"
#include "pbb/PBB_COMMANDS.h"
#include "pbb/PBB_DRAW.h"
#include "tests/common/RecordedHostText.h"
#include "tests/common/RecordedPrimitives.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <algorithm>
#include <complex>
#include <optional>
#include <vector>

namespace {

using Complex = std::complex<double>;
Complex C(const sPoint &p) { return Complex(p.x, p.y); }
sPoint P(Complex c) { return sPoint{c.real(), c.imag(), 0}; }

// A range in metres or degrees; empty (lo > hi) for "no limits".
struct Span {
  double lo = 1, hi = 0;
  bool Set() const { return lo <= hi; }
};

// A bridge of one or two legs whose last leg ends in the cab buffer (metres and degrees).
struct BridgeSpec {
  const char *name;
  std::vector<LegSpec> legs;
  Span bufferLength, bufferAngle;
};

BridgeSpec Bridge(const char *name, bool twoLegs, bool narrow, bool telescoping) {
  BridgeSpec b{name, {}, {}, {}};
  if (twoLegs)
    b.legs.push_back(LegSpec{.parkedLength = 12, .angleLimits = true, .minAngle = narrow ? -15.0 : -60.0,
                             .maxAngle = narrow ? 15.0 : 60.0});
  b.legs.push_back(LegSpec{.parkedLength = twoLegs ? 14.0 : 25.0, .parkedAngle = -30, .flags = LEG_CabBuffer,
                           .angleLimits = true, .minAngle = narrow ? -30.0 : -120.0, .maxAngle = narrow ? 30.0 : 120.0,
                           .lengthLimits = true, .minLength = narrow ? (twoLegs ? 16.0 : 30.0) : 10.0,
                           .maxLength = narrow ? (twoLegs ? 24.0 : 38.0) : 40.0, .bufferLength = 3});
  if (telescoping) b.bufferLength = {2, 4};
  b.bufferAngle = narrow ? Span{-20, 45} : Span{-90, 90};  // narrow and lopsided
  return b;
}

BoardingBridgeDefinition DefinitionOf(const BridgeSpec &spec) {
  BoardingBridgeDefinition def = Definition();
  for (const LegSpec &l : spec.legs) {
    BoardingBridgeLeg *leg = AddLeg(&def, l);
    if (!(l.flags & LEG_CabBuffer)) continue;
    if (spec.bufferLength.Set())
      SetLegLimit(&leg->BufferLengthLimits, 0, int32_t(std::lround(spec.bufferLength.lo * kMetre)),
                  int32_t(std::lround(spec.bufferLength.hi * kMetre)));
    if (spec.bufferAngle.Set())
      SetLegLimit(&leg->BufferHorizontalAngleLimits, 0, int32_t(std::lround(spec.bufferAngle.lo * kDeg)),
                  int32_t(std::lround(spec.bufferAngle.hi * kDeg)));
  }
  return def;
}

constexpr double kDegree = kPi / 180;

// The test's own reading of the limits: is value within [lo, hi] (angles: some turn of it)?
bool Within(double value, Span s, double margin) { return value >= s.lo + margin && value <= s.hi - margin; }
bool AngleWithin(double radians, Span degrees, double margin) {
  double a = Wrap(radians) / kDegree;
  for (double turn : {-360.0, 0.0, 360.0})
    if (Within(a + turn, degrees, margin)) return true;
  return false;
}

// The test's plain search for a docked pose: the first leg's angle (two legs) and the buffer's length
// on a grid, the last leg then pointing from its base to where the buffer must start. Every limit is
// held with a margin, so that a pose found stands well inside them. Distances in metres (f = 1e-6).
bool SearchFindsAPose(const BridgeSpec &spec, Complex base, double cill, Complex door, double approach) {
  constexpr double angleMargin = 0.05, lengthMargin = 0.005;
  const LegSpec &last = spec.legs.back();
  const bool two = spec.legs.size() == 2;
  const int32_t angles = two ? 721 : 1, lengths = spec.bufferLength.Set() ? 41 : 1;
  for (int32_t i = 0; i < angles; ++i) {
    Complex b = base;
    double beta = cill;
    if (two) {
      const LegSpec &first = spec.legs[0];
      const double lo = first.minAngle + angleMargin, hi = first.maxAngle - angleMargin;
      beta += (lo + (hi - lo) * i / (angles - 1)) * kDegree;
      b += std::polar(first.parkedLength, beta);
    }
    for (int32_t j = 0; j < lengths; ++j) {
      double buffer = last.bufferLength;
      if (spec.bufferLength.Set()) {
        const double lo = spec.bufferLength.lo + lengthMargin, hi = spec.bufferLength.hi - lengthMargin;
        buffer = lo + (hi - lo) * j / (lengths - 1);
      }
      const Complex q = door + std::polar(buffer, approach);
      const double theta = std::arg(q - b), reach = std::abs(q - b);
      if (!Within(reach, {last.minLength, last.maxLength}, lengthMargin)) continue;
      if (!AngleWithin(theta - beta, {last.minAngle, last.maxAngle}, angleMargin)) continue;
      if (!AngleWithin(approach + kPi - theta, spec.bufferAngle, angleMargin)) continue;
      return true;
    }
  }
  return false;
}

// The docked chain against the door and every limit; or, for a failed docking, against the parked chain.
void ExpectDockedOrParked(int32_t docked, const BridgeSpec &spec, const AirportStandBoardingBridge *bridge,
                          const BridgeLegPosition *chain, Complex door, double approach, double f) {
  const int32_t n = int32_t(spec.legs.size());
  const BridgeLegPosition &buffer = chain[n];
  ASSERT_EQ(buffer.IsCabinBuffer, 1u);
  const double m = kMetre * f;
  if (docked != 1) {
    for (int32_t i = 0; i <= n; ++i) {
      EXPECT_EQ(chain[i].Length, bridge->ParkedLegPossitions[i].Length) << "a failed docking parks";
      EXPECT_EQ(chain[i].HorizontalAngle, bridge->ParkedLegPossitions[i].HorizontalAngle);
    }
    return;
  }
  EXPECT_LE(std::abs(C(buffer.RotundaPoint) - door), 0.01 * m) << "the cab is on the door";
  EXPECT_LE(AngleGap(buffer.Angle, approach + kPi), 1e-6) << "the cab faces the door";
  const double tolerance = 1e-9;
  for (int32_t i = 0; i < n; ++i) {
    const LegSpec &l = spec.legs[size_t(i)];
    EXPECT_TRUE(AngleWithin(chain[i].HorizontalAngle, {l.minAngle, l.maxAngle}, -tolerance))
        << "leg " << i << " turned " << chain[i].HorizontalAngle / kDegree;
    if (l.lengthLimits)
      EXPECT_TRUE(Within(chain[i].Length / m, {l.minLength, l.maxLength}, -tolerance)) << "leg " << i << " " << chain[i].Length / m;
    else
      EXPECT_NEAR(chain[i].Length, l.parkedLength * m, 1e-9 * m) << "leg " << i << " keeps its length";
  }
  EXPECT_TRUE(AngleWithin(buffer.HorizontalAngle, spec.bufferAngle, -tolerance)) << buffer.HorizontalAngle / kDegree;
  if (spec.bufferLength.Set())
    EXPECT_TRUE(Within(buffer.Length / m, spec.bufferLength, -tolerance)) << buffer.Length / m;
  else
    EXPECT_NEAR(buffer.Length, spec.legs.back().bufferLength * m, 1e-9 * m);
}

// The example's stand in its own frame (metres): the bridge at the terminal, its first leg leaving
// south-east, the stand line running south with its stop point 15 m along it and the aircraft's left
// front door 3 m behind the nose and 2 m to the aircraft's left, approached from the west.
constexpr Complex kBridgeAt(0, 0), kLineStart(30, -5);
constexpr double kCill = -55 * kDegree, kLineAngle = -kPi / 2, kStopOffset = 15;
constexpr double kDoorX = 3, kDoorY = -2;

// One placement: the stand moved to origin and turned by turn (mirrored across its line first when
// asked), the aircraft moved by shift and turned by yaw about its stop point.
struct Placement {
  Complex origin;
  double turn;
  bool mirror;
  Complex shift;
  double yaw;
  Complex Map(Complex p) const { return origin + (mirror ? std::conj(p) : p) * std::polar(1.0, turn); }
  double MapAngle(double a) const { return (mirror ? -a : a) + turn; }
};

// The door and its approach, worked out by the test: doors keep their side of the aircraft, mirror or not.
std::pair<Complex, double> DoorOf(double lineAngle, Complex stop) {
  const Complex door = stop + Complex(kDoorX, kDoorY) * std::polar(1.0, lineAngle);
  return {door, lineAngle + (kDoorY > 0 ? kPi / 2 : -kPi / 2)};
}

TEST_F(StandTest, DockingReachesTheDoorWheneverAPoseWithinTheLimitsDoes) {
  AirportStand *stand = NewStand();
  const double f = StandUnitFactor(stand);
  std::mt19937 rng(165);
  std::uniform_real_distribution<double> unit(-1, 1), any(-kPi, kPi);
  int32_t dockedCount = 0, failedCount = 0;
  for (bool twoLegs : {false, true})
    for (bool narrow : {false, true})
      for (bool telescoping : {false, true}) {
        const BridgeSpec spec = Bridge(twoLegs ? "two legs" : "one leg", twoLegs, narrow, telescoping);
        for (int32_t trial = 0; trial < 24; ++trial) {
          Placement p{Complex(unit(rng), unit(rng)) * 1e6, trial == 0 ? kPi : any(rng), trial % 4 == 3,
                      std::polar(5.0 * std::sqrt(std::fabs(unit(rng))), any(rng)), 10 * kDegree * unit(rng)};
          SCOPED_TRACE(std::string(spec.name) + (narrow ? " narrow" : " wide") + (telescoping ? " telescoping" : "") +
                       " trial " + std::to_string(trial) + (p.mirror ? " mirrored" : ""));
          const Complex base = p.Map(kBridgeAt);
          const double cill = p.MapAngle(kCill);
          // The aircraft: its stop point moved and its centre line turned about it.
          const Complex stop = p.Map(kLineStart + std::polar(kStopOffset, kLineAngle) + p.shift);
          const double lineAngle = p.MapAngle(kLineAngle) + p.yaw;
          const auto [door, approach] = DoorOf(lineAngle, stop);
          const double m = kMetre * f;  // database units of a metre
          const Complex doorDb = door * m, baseDb = base * m;

          BoardingBridgeDefinition def = DefinitionOf(spec);
          BridgeOnStand b = MakeBridge(stand, &def, P(baseDb), cill);
          BridgeLegPosition chain[kBridgeLegPositions] = {};
          const sPoint doorPoint = P(doorDb);
          const int32_t docked = DockBridgeToDoor(stand, b.bridge, chain, &doorPoint, approach);
          ExpectDockedOrParked(docked, spec, b.bridge, chain, doorDb, approach, f);
          if (SearchFindsAPose(spec, base, cill, door, approach)) {
            EXPECT_EQ(docked, 1) << "a pose within the limits exists";
          }
          (docked == 1 ? dockedCount : failedCount)++;
          DropStandBoardingBridge(b.bridge);
        }
      }
  // Both outcomes are exercised.
  EXPECT_GT(dockedCount, 40);
  EXPECT_GT(failedCount, 20);
}

// The example's stand, placed and docked by the stand's recalculation: the factory aircraft, its door
// "L1" served by a bridge of spec; the stand mirrored across its line after docking when asked.
struct ExampleStand {
  AirportStand *stand;
  AirportStandBoardingBridge *bridge;
  AirportStandCentreLine *line;
  AirportStandStopPoint *stop;
  AirportStandAircraft *aircraft;
  double m;  // database units of a metre
};

class DockingStandTest : public StandTest {
 protected:
  ExampleStand Build(const BridgeSpec &spec, const Placement &p, bool mirror) {
    AirportStand *&stand = NewStand();
    stand->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    EXPECT_EQ(AddMissingDefaultReportStyles(settings_), 1);
    const double m = kMetre * StandUnitFactor(stand);
    BoardingBridgeDefinition def = DefinitionOf(spec);
    BridgeOnStand b = MakeBridge(stand, &def, P(p.Map(kBridgeAt) * m), p.MapAngle(kCill));
    auto *line = static_cast<AirportStandCentreLine *>(ALLOCATE_RECORD(STRUCTID_AirportStandCentreLine, int32_t(sizeof(AirportStandCentreLine))));
    AddToLList(line, &stand->CentreLines);
    // The line turned by the aircraft's yaw about the moved stop point.
    const Complex stopAt = p.Map(kLineStart + std::polar(kStopOffset, kLineAngle) + p.shift);
    line->Angle = p.MapAngle(kLineAngle) + p.yaw;
    line->Head.Location = P((stopAt - std::polar(kStopOffset, line->Angle)) * m);
    line->Length = 70 * m;
    auto *stop = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
    AddToLList(stop, &line->StopPoints);
    stop->Offset = kStopOffset * m;
    AirportStandAircraft *aircraft = CreateStandAircraft(stand, vehicle_.Entry(vehicle_.vehicle));
    EXPECT_NE(aircraft, nullptr);
    if (aircraft) {
      AddToLList(aircraft, &stop->Aircraft);
      EXPECT_EQ(AssignAircraftDoorToBridge(stand, b.bridge, aircraft, 0, u"L1"), 1);
    }
    if (mirror) {
      // The designer's mirror across the stand line: the bridge goes to the aircraft's other side.
      // x' = o + R (x - o), R the reflection across the line's direction (database units).
      sMatrix matrix;
      MatrixInit(&matrix);
      const Complex o = stopAt * m;
      const double c = std::cos(2 * line->Angle), s = std::sin(2 * line->Angle);
      MatrixLoad(&matrix, c, s, 0, o.real() - c * o.real() - s * o.imag(), s, -c, 0, o.imag() - s * o.real() + c * o.imag(),
                 0, 0, 1, 0, 0, 0, 0, 1);
      EXPECT_EQ(TransformAirportStand(stand, &matrix), 1);
    }
    RecordedHostText::Lines().clear();
    EXPECT_EQ(RecalcAirportStand(stand), 1);
    return {stand, b.bridge, line, stop, aircraft, m};
  }
  // The test's own door point (metres) and approach: the stop point and the door's offset turned by
  // the line's angle, approached from the door's side.
  static std::pair<Complex, double> Door(const ExampleStand &e) {
    const auto *door = static_cast<AirportStandObjectAttrib *>(
        FindStandItemByUniqueID(&e.aircraft->Attributes, e.aircraft->Doors[0].DoorAttribUniqueID));
    EXPECT_NE(door, nullptr);
    if (!door) return {};
    const Complex stopPoint = C(e.line->Head.Location) / e.m + std::polar(e.stop->Offset / e.m, e.line->Angle);
    const Complex at = stopPoint + Complex(door->Data.X * 1e-6, door->Data.Y * 1e-6) * std::polar(1.0, e.line->Angle);
    return {at, e.line->Angle + (door->Data.Y > 0 ? kPi / 2 : -kPi / 2)};
  }
  static BridgeSpec ExampleBridge() {
    BridgeSpec spec = Bridge("example", true, false, true);
    spec.legs.back().maxLength = 25;  // the example's telescoping leg
    return spec;
  }

  TestVehicle vehicle_ = MakeStandAircraft();
};

// The example's stand end to end: the stand moved, turned or mirrored as a whole and the aircraft moved
// and turned on its stop point.
TEST_F(DockingStandTest, StandsDockTheirAircraftOrSayWhichDoorTheyCannotReach) {
  const BridgeSpec spec = ExampleBridge();
  std::mt19937 rng(6);
  std::uniform_real_distribution<double> unit(-1, 1), any(-kPi, kPi);
  int32_t failures = 0;
  for (int32_t trial = 0; trial < 16; ++trial) {
    const bool mirror = trial % 4 == 1;
    const Placement p{Complex(unit(rng), unit(rng)) * 1e6, trial == 0 ? kPi : any(rng), false,
                      trial == 0 ? Complex() : std::polar(5.0 * std::sqrt(std::fabs(unit(rng))), any(rng)),
                      trial == 0 ? 0.0 : 10 * kDegree * unit(rng)};
    SCOPED_TRACE("trial " + std::to_string(trial) + (mirror ? " mirrored" : ""));
    const ExampleStand e = Build(spec, p, mirror);
    ASSERT_NE(e.aircraft, nullptr);
    const auto [door, approach] = Door(e);
    if (trial == 0) {
      // The door "L1" lies on the aircraft's left: left of the nose, which faces back along the line.
      const Complex nose = std::polar(1.0, e.line->Angle + kPi);
      const Complex stopPoint = C(e.line->Head.Location) / e.m + std::polar(e.stop->Offset / e.m, e.line->Angle);
      EXPECT_GT(std::imag(std::conj(nose) * (door - stopPoint)), 0) << "door L1 on the aircraft's left";
    }
    const AircraftDockedBridge &entry = e.aircraft->DockedBridges[4];
    ASSERT_EQ(entry.DockedDoors, 1);
    ExpectDockedOrParked(entry.Valid, spec, e.bridge, entry.DockedLegPossitions, door * e.m, approach, e.m / kMetre);
    const bool reachable = SearchFindsAPose(spec, C(e.bridge->Head.Location) / e.m, e.bridge->CillAngle, door, approach);
    if (reachable || (!mirror && trial == 0)) {
      EXPECT_EQ(entry.Valid, 1) << "a pose within the limits exists";
    }
    if (entry.Valid) {
      EXPECT_TRUE(RecordedHostText::Lines().empty());
    } else {
      ++failures;
      ASSERT_EQ(RecordedHostText::Lines().size(), 1u);
      EXPECT_NE(RecordedHostText::Lines()[0].find(u"door L1"), std::u16string::npos) << "the message names the door";
    }
    DropAirportStand(&stands_.back());
  }
  EXPECT_GT(failures, 0) << "the mirrored stands put the bridge on the aircraft's far side";
}

// A bridge that cannot reach its door is drawn parked, marked by a line from its parked cab to the
// door and a cross on the door; a docked one is drawn docked. Each part goes on its own layer.
TEST_F(DockingStandTest, AnUnreachableDoorIsMarkedAndThePartsLieOnTheirLayers) {
  const Placement here{Complex(-3e5, 7e5), 2.1, false, Complex(), 0.0};
  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror ? "mirrored: the door out of reach" : "docked");
    const ExampleStand e = Build(ExampleBridge(), here, mirror);
    ASSERT_EQ(e.aircraft->DockedBridges[4].Valid, mirror ? 0 : 1);
    RecordedPrimitives().clear();
    auto context = std::make_unique<DoFuncData>();
    context->Callback = RecordPrimitive;
    ASSERT_EQ(DrawAirportStand(context.get(), e.stand), 1);
    const std::vector<RecordedPrimitive> all = RecordedPrimitives();
    std::vector<RecordedPrimitive> mark, docked;
    for (const RecordedPrimitive &p : all) {
      if (p.attribType == STANDSTYLE_BridgeMovement) mark.push_back(p);
      if (p.attribType == STANDSTYLE_DockedBridge) docked.push_back(p);
    }
    const Complex door = Door(e).first * e.m;
    if (mirror) {
      EXPECT_TRUE(docked.empty());
      ASSERT_EQ(mark.size(), 3u);
      // From the parked cab (the parked buffer's end) to the door, then a cross of 1 m each way on it.
      Complex parkedCab;
      for (const BridgeLegPosition &l : e.bridge->ParkedLegPossitions)
        if (l.Leg && l.IsCabinBuffer) parkedCab = C(l.RotundaPoint);
      EXPECT_LT(std::abs(C(mark[0].points.front()) - parkedCab), 1e-6 * e.m);
      EXPECT_LT(std::abs(C(mark[0].points.back()) - door), 1e-6 * e.m);
      for (size_t i : {1u, 2u}) {
        EXPECT_LT(std::abs((C(mark[i].points.front()) + C(mark[i].points.back())) / 2.0 - door), 1e-6 * e.m);
        EXPECT_NEAR(std::abs(C(mark[i].points.front()) - C(mark[i].points.back())), 2 * e.m, 1e-6 * e.m);
      }
    } else {
      EXPECT_TRUE(mark.empty());
      EXPECT_FALSE(docked.empty());
    }
    // Layers: the style's prefix for the stand's number, then each part's own.
    const std::u16string stand = u"STAND" + std::u16string(1, char16_t(u'0' + e.stand->HostData.ID % 10));
    ASSERT_LT(e.stand->HostData.ID, 10);
    for (const RecordedPrimitive &p : all) {
      std::u16string want = stand;
      if (p.attribType == STANDSTYLE_ParkedBridge || p.attribType == STANDSTYLE_BridgeMovement) want += u"_BRIDGES";
      if (p.attribType == STANDSTYLE_DockedBridge) want += u"_DOCKED_BRIDGES";
      if (p.attribType >= STANDSTYLE_StandLine && p.attribType <= STANDSTYLE_StopLineMarking) want += u"_STAND_LINES";
      if (p.attribType >= STANDSTYLE_AircraftOutline && p.attribType < STANDSTYLE_ServicePoint) want += u"_AIRCRAFT";
      EXPECT_EQ(p.layer, want) << p.attribType;
    }
    DropAirportStand(&stands_.back());
  }
  // A style attribute's own layer: "+NAME" is appended to the prefix, any other name replaces it.
  const ExampleStand e = Build(ExampleBridge(), here, false);
  StyleAttrib *line = GetReportStyleAttrib(nullptr, reinterpret_cast<MelbrinCadEntity *>(e.stand), STANDSTYLE_StandLine);
  StyleAttrib *bar = GetReportStyleAttrib(nullptr, reinterpret_cast<MelbrinCadEntity *>(e.stand), STANDSTYLE_StopLine);
  ASSERT_NE(line, nullptr);
  ASSERT_NE(bar, nullptr);
  CopyTosChar(SCHAR_TAG, &line->LayerName, u"+-CL");
  CopyTosChar(SCHAR_TAG, &bar->LayerName, u"APRON-STOP");
  RecordedPrimitives().clear();
  auto context = std::make_unique<DoFuncData>();
  context->Callback = RecordPrimitive;
  ASSERT_EQ(DrawAirportStand(context.get(), e.stand), 1);
  int32_t seen = 0;
  for (const RecordedPrimitive &p : RecordedPrimitives()) {
    if (p.attribType == STANDSTYLE_StandLine) {
      EXPECT_EQ(p.layer, u"STAND" + std::u16string(1, char16_t(u'0' + e.stand->HostData.ID % 10)) + u"-CL");
      ++seen;
    }
    if (p.attribType == STANDSTYLE_StopLine) {
      EXPECT_EQ(p.layer, u"APRON-STOP");
      ++seen;
    }
  }
  EXPECT_EQ(seen, 2);
}

}  // namespace
