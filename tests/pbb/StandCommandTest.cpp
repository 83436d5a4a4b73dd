// Airport stand commands, grips, stop lines and transforms. Transforms are checked against the test's own
// affine arithmetic (moves, turns, mirrors and scales at random orientations a million metres from the
// origin): a transformed stand must draw primitive for primitive as the stand built at the transformed
// places. Grips and stop-line edits are checked against the test's own plan geometry; the commands with
// the user-interface dialogs, the host's interactive command and the view answered by fakes in their slots.
#include "StandFixture.h"

#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_MATRIX.h"
#include "inc/InteractiveCommandData.h"
#include "inc/StructIDs.h"
#include "inc/WaypointAttribute.h"
#include "pbb/PBB_COMMANDS.h"
#include "pbb/PBB_DRAW.h"
#include "platform/win/WinKeyState.h"
#include "tests/common/RecordedPrimitives.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <complex>
#include <functional>
#include <map>
#include <vector>

namespace {

using Complex = std::complex<double>;
Complex C(const sPoint &p) { return Complex(p.x, p.y); }
sPoint P(Complex c, double z = 0) { return sPoint{c.real(), c.imag(), z}; }

// A plan affine map x -> A x + t of the test's own, with its matrix for the engine.
struct Affine {
  double a, b, c, d, tx, ty;
  Complex Map(Complex p) const { return Complex(a * p.real() + b * p.imag() + tx, c * p.real() + d * p.imag() + ty); }
  double Turn(double angle) const {
    return std::atan2(c * std::cos(angle) + d * std::sin(angle), a * std::cos(angle) + b * std::sin(angle));
  }
  Affine Inverse() const {
    const double det = a * d - b * c;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ib * ty), -(ic * tx + id * ty)};
  }
  void Load(sMatrix *m) const {
    MatrixInit(m);
    MatrixLoad(m, a, b, 0, tx, c, d, 0, ty, 0, 0, 1, 0, 0, 0, 0, 1);
  }
};
// Turn by t about centre, then mirror in the line through centre along direction u (when mirror), then
// scale by k about centre.
Affine MakeAffine(Complex centre, double t, bool mirror, double u, double k, Complex shift) {
  const double ct = std::cos(t), st = std::sin(t);
  double a = ct, b = -st, c = st, d = ct;
  if (mirror) {  // reflection matrix [cos 2u, sin 2u; sin 2u, -cos 2u] after the turn
    const double c2 = std::cos(2 * u), s2 = std::sin(2 * u);
    const double na = c2 * a + s2 * c, nb = c2 * b + s2 * d, nc = s2 * a - c2 * c, nd = s2 * b - c2 * d;
    a = na, b = nb, c = nc, d = nd;
  }
  a *= k, b *= k, c *= k, d *= k;
  const Complex image = Complex(a * centre.real() + b * centre.imag(), c * centre.real() + d * centre.imag());
  const Complex t0 = centre - image + shift;
  return {a, b, c, d, t0.real(), t0.imag()};
}

// The legs of a bridge as their mirror image defines them, worked out here: every parked turn the other
// way (the definition's and the parked chain's), each pair of turn limits exchanged with their signs
// changed.
void MirrorLimits(BridgeLegLimits *l) {
  const BridgeLegLimits o = *l;
  l->MinPhysical = -o.MaxPhysical, l->MaxPhysical = -o.MinPhysical;
  l->MinRecomended = -o.MaxRecomended, l->MaxRecomended = -o.MinRecomended;
  l->MinPreferred = -o.MaxPreferred, l->MaxPreferred = -o.MinPreferred;
}
void MirrorLegs(AirportStandBoardingBridge *bridge) {
  for (auto *leg = static_cast<BoardingBridgeLeg *>(bridge->Definition.Legs.Head); leg;
       leg = static_cast<BoardingBridgeLeg *>(leg->Header.Next)) {
    leg->ParkedHorizontalAngle = -leg->ParkedHorizontalAngle;
    leg->BufferParkedHorizontalAngle = -leg->BufferParkedHorizontalAngle;
    MirrorLimits(&leg->HorizontalAngleLimits);
    MirrorLimits(&leg->BufferHorizontalAngleLimits);
  }
  for (BridgeLegPosition &e : bridge->ParkedLegPossitions)
    if (e.Leg) e.HorizontalAngle = -e.HorizontalAngle;
}

// Where a stand's parts stand: what a transform moves.
struct Placement {
  Complex stand, bridge, line, service;
  double cill, lineAngle;
};
Placement Mapped(const Affine &m, const Placement &p) {
  return {m.Map(p.stand), m.Map(p.bridge), m.Map(p.line), m.Map(p.service), m.Turn(p.cill), m.Turn(p.lineAngle)};
}

constexpr double kTol = 1e-6;  // metres, a million metres from the origin

// The fakes' record of the services called, and their scripted answers (1 when none is queued).
std::vector<std::string> gCalls;
std::map<std::string, std::vector<int32_t>> gAnswers;
int32_t Answer(const std::string &name) {
  gCalls.push_back(name);
  std::vector<int32_t> &queue = gAnswers[name];
  if (queue.empty()) return 1;
  const int32_t a = queue.front();
  queue.erase(queue.begin());
  return a;
}
double gViewHeight = 0;
BoardingBridgeDefinition *gExplorerPick = nullptr;

// The usage reports: the way-point and its attribute values, separated by spaces.
std::vector<std::u16string> &ReportedWayPoints() {
  static std::vector<std::u16string> reports;
  return reports;
}
int32_t RecordWayPoint(const char16_t *wayPoint, const char16_t *, const WaypointAttribute *attributes, int32_t count) {
  std::u16string line = wayPoint;
  for (int32_t i = 0; i < count; ++i) {
    line += u' ';
    if (attributes[i].ValueType == WaypointBool) line += attributes[i].Value.Flag ? u"1" : u"0";
    else line += attributes[i].Value.Text;
  }
  ReportedWayPoints().push_back(line);
  return 1;
}

class StandCommandTest : public StandTest {
 protected:
  void SetUp() override {
    StandTest::SetUp();
    RecordedPrimitives().clear();
    StopRecordingAfter() = -1;
    aircraftVehicle_ = MakeStandAircraft();
    gCalls.clear();
    gAnswers.clear();
    gExplorerPick = nullptr;
    templateLine_ = static_cast<AirportStandCentreLine *>(ALLOCATE_RECORD(STRUCTID_AirportStandCentreLine, int32_t(sizeof(AirportStandCentreLine))));
    templateStop_ = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
  }
  void TearDown() override {
    TidyUpAirportStandCommand(&data_);
    DropStandCentreLine(templateLine_);
    DropStandStopPoint(templateStop_);
    for (uint32_t slot : installed_) GVSlot(block_.get(), slot) = nullptr;
    PlatformReleaseAllKeys();
    StandTest::TearDown();
  }
  void Install(uint32_t slot, void *function) {
    GVSlot(block_.get(), slot) = function;
    installed_.push_back(slot);
  }

  // A stand of a metre drawing: one two-leg bridge with a cab buffer and service stairs, a centre line
  // with a stop point holding the test aircraft (its door L1 served by the bridge), one service.
  AirportStand *Build(const Placement &p, bool mirroredLegs = false) {
    AirportStand *stand = NewStand();
    stand->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    stand->Location = P(p.stand, 2.0);
    CopyTosChar(SCHAR_TAG, &stand->ApronText, u"A1");  // the same label whatever the stand's number
    EXPECT_EQ(AddMissingDefaultReportStyles(settings_), 1);
    BoardingBridgeDefinition def = Definition();
    AddLeg(&def, LegSpec{.parkedLength = 12, .angleLimits = true, .minAngle = -60, .maxAngle = 60});
    BoardingBridgeLeg *second = AddLeg(&def, LegSpec{.parkedLength = 15, .parkedAngle = 30,
                                                     .flags = LEG_CabBuffer | LEG_ServicePlatform | 16,
                                                     .angleLimits = true, .minAngle = -120, .maxAngle = 120,
                                                     .lengthLimits = true, .minLength = 10, .maxLength = 25,
                                                     .bufferLength = 3, .bufferAngle = 20});
    second->TunnelWidth = 2400000;
    second->TunnelBoxSections = 0;
    second->ServicePlatformOffset = 2 * kMetre;
    second->ServicePlatformLength = 2 * kMetre;
    second->ServicePlatformWidth = 1500000;
    second->ServiceStairsWidth = 1200000;
    second->ServiceStairsLength = 4 * kMetre;
    second->ServiceStairNumberOfSteps = 5;
    second->BufferWidth = 3 * kMetre;
    SetLegLimit(&second->BufferHorizontalAngleLimits, 0, -90 * kDeg, 90 * kDeg);
    static_cast<BoardingBridgeLeg *>(def.Legs.Head)->RotundaDiamater = 4 * kMetre;
    BridgeOnStand b = MakeBridge(stand, &def, P(p.bridge), p.cill, 1.5);
    if (mirroredLegs) MirrorLegs(b.bridge);
    auto *line = static_cast<AirportStandCentreLine *>(ALLOCATE_RECORD(STRUCTID_AirportStandCentreLine, int32_t(sizeof(AirportStandCentreLine))));
    SetNextStandItemUniqueID(line, &stand->CentreLines);
    AddToLList(line, &stand->CentreLines);
    line->Head.Location = P(p.line);
    line->Angle = p.lineAngle;
    line->Length = 70;
    auto *stop = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
    SetNextStandItemUniqueID(stop, &line->StopPoints);
    AddToLList(stop, &line->StopPoints);
    stop->Offset = 15;
    CopyTosChar(SCHAR_TAG, &stop->Head.Name, u"Code C");
    AirportStandAircraft *aircraft = CreateStandAircraft(stand, aircraftVehicle_.Entry(aircraftVehicle_.vehicle));
    EXPECT_NE(aircraft, nullptr);
    if (aircraft) {
      AddToLList(aircraft, &stop->Aircraft);
      EXPECT_EQ(AssignAircraftDoorToBridge(stand, b.bridge, aircraft, 0, u"L1"), 1);
    }
    auto *service = static_cast<AirportStandService *>(ALLOCATE_RECORD(STRUCTID_AirportStandService, int32_t(sizeof(AirportStandService))));
    SetNextStandItemUniqueID(service, &stand->Services);
    AddToLList(service, &stand->Services);
    service->Head.Location = P(p.service);
    service->MaxDistance = 6 * kMetre;
    service->MinDistance = 2 * kMetre;
    RecalcAirportStand(stand);
    return stand;
  }
  static std::vector<RecordedPrimitive> Draw(AirportStand *stand) {
    RecordedPrimitives().clear();
    auto context = std::make_unique<DoFuncData>();
    context->Callback = RecordPrimitive;
    EXPECT_EQ(DrawAirportStand(context.get(), stand), 1);
    return RecordedPrimitives();
  }
  static void ExpectSameDrawing(const std::vector<RecordedPrimitive> &got, const std::vector<RecordedPrimitive> &want) {
    ASSERT_EQ(got.size(), want.size());
    auto near = [](const sPoint &a, const sPoint &b) { return std::abs(C(a) - C(b)) < kTol; };
    for (size_t i = 0; i < got.size(); ++i) {
      const RecordedPrimitive &g = got[i], &w = want[i];
      SCOPED_TRACE(i);
      ASSERT_EQ(g.kind, w.kind);
      EXPECT_EQ(g.attribType, w.attribType);
      ASSERT_EQ(g.points.size(), w.points.size());
      for (size_t k = 0; k < g.points.size(); ++k) EXPECT_TRUE(near(g.points[k], w.points[k])) << k;
      EXPECT_TRUE(near(g.centre, w.centre));
      EXPECT_NEAR(g.radius, w.radius, kTol);
      for (int32_t k = 0; k < 3; ++k) EXPECT_TRUE(near(g.arcPoints[k], w.arcPoints[k])) << "arc point " << k;
      EXPECT_EQ(g.text, w.text);
      EXPECT_TRUE(near(g.position, w.position));
      EXPECT_TRUE(near(g.corner, w.corner));
      EXPECT_NEAR(std::remainder(g.rotation - w.rotation, 2 * kPi), 0, 1e-9);
    }
  }
  static AirportStandBoardingBridge *Bridge(AirportStand *s, int32_t n = 0) {
    auto *b = static_cast<AirportStandBoardingBridge *>(s->BoardingBridges.Head);
    while (b && n-- > 0) b = static_cast<AirportStandBoardingBridge *>(b->Head.Header.Next);
    return b;
  }
  static AirportStandCentreLine *Line(AirportStand *s) { return static_cast<AirportStandCentreLine *>(s->CentreLines.Head); }
  static void ExpectOffsets(AirportStandCentreLine *line, const std::vector<double> &want) {
    const std::vector<double> got = Offsets(line);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], kTol) << k;
  }
  static std::vector<double> Offsets(AirportStandCentreLine *line) {
    std::vector<double> out;
    for (auto *s = static_cast<AirportStandStopPoint *>(line->StopPoints.Head); s;
         s = static_cast<AirportStandStopPoint *>(s->Head.Header.Next))
      out.push_back(s->Offset);
    return out;
  }
  static AirportStandStopPoint *AddStop(AirportStandCentreLine *line, double offset) {
    auto *stop = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
    SetNextStandItemUniqueID(stop, &line->StopPoints);
    AddToLList(stop, &line->StopPoints);
    stop->Offset = offset;
    return stop;
  }
  // A metre stand at origin with a bare centre line (start, direction, length) and stop points.
  AirportStand *LineStand(Complex origin, Complex start, double angle, double length, std::vector<double> stops) {
    AirportStand *stand = NewStand();
    stand->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    stand->Location = P(origin);
    const sPoint a = P(start), b = P(start + std::polar(length, angle));
    EXPECT_EQ(AddStandCentreLine(stand, &a, &b, templateLine_, templateStop_), 1);
    AirportStandCentreLine *line = Line(stand);
    EXPECT_NEAR(std::abs(C(line->Head.Location) - start), 0, kTol) << "the test puts the start nearer the stand";
    line->Head.Location = P(start);
    line->Angle = angle;
    line->Length = length;
    static_cast<AirportStandStopPoint *>(line->StopPoints.Head)->Offset = stops.empty() ? 0 : stops[0];
    for (size_t i = 1; i < stops.size(); ++i) AddStop(line, stops[i]);
    return stand;
  }

  TestVehicle aircraftVehicle_;
  InteractiveCommandData data_{};
  // Prepared items as the commands' dialogs leave them.
  AirportStandCentreLine *templateLine_ = nullptr;
  AirportStandStopPoint *templateStop_ = nullptr;
  std::vector<uint32_t> installed_;
};

// ---- Transforms ---------------------------------------------------------------------------------------------------

TEST_F(StandCommandTest, TransformedStandsDrawAsStandsBuiltInPlace) {
  std::mt19937 rng(124);
  std::uniform_real_distribution<double> angle(-kPi, kPi), unit(-1, 1);
  const Complex far(1e6, -1e6);
  struct Case {
    const char *name;
    bool turn, mirror;
    double scale;
    bool shift;
  } cases[] = {{"move", false, false, 1, true}, {"rotate", true, false, 1, false}, {"mirror", true, true, 1, true},
               {"scale", true, false, 2.5, true}, {"half turn due west", false, false, 1, false}};
  for (const Case &c : cases) {
    for (int32_t trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(trial));
      const Complex o = far + Complex(unit(rng), unit(rng)) * 50.0;
      const double cill = trial == 0 ? kPi : angle(rng), lineAngle = trial == 1 ? -kPi : angle(rng);
      const Placement p{o, o + std::polar(30.0, angle(rng)), o + std::polar(20.0, angle(rng)),
                        o + std::polar(40.0, angle(rng)), cill, lineAngle};
      const double t = std::string(c.name) == "half turn due west" ? kPi : (c.turn ? angle(rng) : 0.0);
      const Affine m = MakeAffine(o + Complex(unit(rng), unit(rng)) * 100.0, t, c.mirror, angle(rng), c.scale,
                                  c.shift ? Complex(unit(rng), unit(rng)) * 1e5 : Complex());
      AirportStand *moved = Build(p);
      sMatrix matrix;
      m.Load(&matrix);
      ASSERT_EQ(TransformAirportStand(moved, &matrix), 1);
      ASSERT_EQ(RecalcAirportStand(moved), 1);
      // A mirrored stand's bridge parks as the mirror image: the stand built in place has its legs
      // turning the other way.
      AirportStand *built = Build(Mapped(m, p), c.mirror);
      EXPECT_NEAR(moved->Location.z, 2.0, 1e-12) << "a plan transform keeps heights";
      ExpectSameDrawing(Draw(moved), Draw(built));
      DropAirportStand(&stands_[stands_.size() - 2]);
      DropAirportStand(&stands_.back());
    }
  }
}

// A stand mirrored about lines at several angles (vertical, horizontal, oblique, through points on
// every side of it) parks its bridge at the mirror image of every parked point of the original, its
// legs' turn limits exchanged and negated; mirroring it back gives every parked point again. The legs
// turn unevenly (parked 25 and 30 degrees, limits -20 to 70 and -120 to 60, the cab buffer 20 within
// -90 to 45) so that a leg keeping its hand shows.
TEST_F(StandCommandTest, AMirroredStandParksItsBridgeAsTheMirrorImage) {
  const Complex o(-2e5, 7e5);
  const Placement p{o, o + Complex(30, 0), o + Complex(0, -30), o + Complex(-20, 5), 0.3, -kPi / 2};
  auto uneven = [](AirportStand *s) {
    auto *first = static_cast<BoardingBridgeLeg *>(Bridge(s)->Definition.Legs.Head);
    auto *second = static_cast<BoardingBridgeLeg *>(first->Header.Next);
    first->ParkedHorizontalAngle = 25 * kDeg;
    SetLegLimit(&first->HorizontalAngleLimits, 0, -20 * kDeg, 70 * kDeg);
    second->ParkedHorizontalAngle = 30 * kDeg;
    SetLegLimit(&second->HorizontalAngleLimits, 0, -120 * kDeg, 60 * kDeg);
    second->BufferParkedHorizontalAngle = 20 * kDeg;
    SetLegLimit(&second->BufferHorizontalAngleLimits, 0, -90 * kDeg, 45 * kDeg);
    EXPECT_EQ(ParkBoardingBridge(s, Bridge(s), Bridge(s)->ParkedLegPossitions), 1);
    EXPECT_EQ(RecalcAirportStand(s), 1);
  };
  auto parked = [](AirportStand *s) {
    std::vector<Complex> points{C(Bridge(s)->Head.Location)};
    for (const BridgeLegPosition &e : Bridge(s)->ParkedLegPossitions)
      if (e.Leg) points.push_back(C(e.RotundaPoint));
    return points;
  };
  struct Line {
    double Degrees;
    Complex Through;
  } lines[] = {{90, o + Complex(30, 0)}, {0, o + Complex(0, -17)}, {35, o + Complex(5, 40)},
               {-60, o + Complex(-40, -10)}, {135, o}, {180, o + Complex(100, 100)}};
  AirportStand *original = Build(p);
  uneven(original);
  const std::vector<Complex> before = parked(original);
  ASSERT_EQ(before.size(), 4u) << "bridge base, two legs and the cab buffer";
  EXPECT_NEAR(std::remainder(std::arg(before[1] - before[0]) - (0.3 + 25 * kPi / 180), 2 * kPi), 0, 1e-9);
  EXPECT_NEAR(std::remainder(std::arg(before[2] - before[1]) - (0.3 + 55 * kPi / 180), 2 * kPi), 0, 1e-9);
  for (const Line &l : lines) {
    SCOPED_TRACE(testing::Message() << "mirror line at " << l.Degrees << " degrees");
    const Affine m = MakeAffine(l.Through, 0, true, l.Degrees * kPi / 180, 1, Complex());
    AirportStand *stand = Build(p);
    uneven(stand);
    sMatrix matrix;
    m.Load(&matrix);
    ASSERT_EQ(TransformAirportStand(stand, &matrix), 1);
    ASSERT_EQ(RecalcAirportStand(stand), 1);
    const std::vector<Complex> after = parked(stand);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_NEAR(std::abs(after[i] - m.Map(before[i])), 0, kTol) << "parked point " << i;
    auto *first = static_cast<BoardingBridgeLeg *>(Bridge(stand)->Definition.Legs.Head);
    auto *second = static_cast<BoardingBridgeLeg *>(first->Header.Next);
    EXPECT_EQ(first->HorizontalAngleLimits.MinPhysical, -70 * kDeg);
    EXPECT_EQ(first->HorizontalAngleLimits.MaxPhysical, 20 * kDeg);
    EXPECT_EQ(second->HorizontalAngleLimits.MinPhysical, -60 * kDeg);
    EXPECT_EQ(second->HorizontalAngleLimits.MaxPhysical, 120 * kDeg);
    EXPECT_EQ(second->BufferHorizontalAngleLimits.MinPhysical, -45 * kDeg);
    EXPECT_EQ(second->BufferHorizontalAngleLimits.MaxPhysical, 90 * kDeg);
    // The same mirror again brings the bridge home.
    ASSERT_EQ(TransformAirportStand(stand, &matrix), 1);
    ASSERT_EQ(RecalcAirportStand(stand), 1);
    const std::vector<Complex> home = parked(stand);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(std::abs(home[i] - before[i]), 0, kTol) << "point " << i;
    DropAirportStand(&stands_.back());
  }
}

TEST_F(StandCommandTest, AQuarterTurnMovesEveryPartAndTheInverseRestoresThem) {
  const Complex o(-1e6, 1e6);
  // The bridge west of the stand line, where the aircraft's left front door is within its reach.
  const Placement p{o, o + Complex(-30, -20), o + Complex(-5, -20), o + Complex(25, -30), -0.5, -1.2};
  AirportStand *stand = Build(p);
  AirportStandBoardingBridge *bridge = Bridge(stand);
  AirportStandCentreLine *line = Line(stand);
  auto *service = static_cast<AirportStandService *>(stand->Services.Head);
  auto *stop = static_cast<AirportStandStopPoint *>(line->StopPoints.Head);
  auto *aircraft = static_cast<AirportStandAircraft *>(stop->Aircraft.Head);
  ASSERT_NE(aircraft, nullptr);
  ASSERT_EQ(aircraft->DockedBridges[4].Valid, 1);
  const auto dockedCab = [&] { return C(aircraft->DockedBridges[4].DockedLegPossitions[2].RotundaPoint); };
  std::vector<Complex> points{C(stand->Location), C(bridge->Head.Location), C(line->Head.Location), C(service->Head.Location)};
  std::vector<double> angles{bridge->CillAngle, line->Angle};
  for (const BridgeLegPosition &e : bridge->ParkedLegPossitions)
    if (e.Leg) points.push_back(C(e.RotundaPoint)), angles.push_back(e.Angle);
  const Complex cab = dockedCab();

  const Complex centre = o + Complex(7, 3);
  const sPoint pivot = P(centre);
  ASSERT_EQ(RotateAirportStand(stand, &pivot, kPi / 2), 1);
  const Complex quarter(0, 1);
  std::vector<Complex> turned{C(stand->Location), C(bridge->Head.Location), C(line->Head.Location), C(service->Head.Location)};
  std::vector<double> turnedAngles{bridge->CillAngle, line->Angle};
  for (const BridgeLegPosition &e : bridge->ParkedLegPossitions)
    if (e.Leg) turned.push_back(C(e.RotundaPoint)), turnedAngles.push_back(e.Angle);
  ASSERT_EQ(turned.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(std::abs(turned[i] - (centre + (points[i] - centre) * quarter)), 0, kTol) << i;
  for (size_t i = 0; i < angles.size(); ++i) EXPECT_NEAR(AngleGap(turnedAngles[i], angles[i] + kPi / 2), 0, 1e-12) << i;
  // Derived parts follow at the recalculation: the docked cab and the stop point.
  ASSERT_EQ(RecalcAirportStand(stand), 1);
  EXPECT_NEAR(std::abs(dockedCab() - (centre + (cab - centre) * quarter)), 0, kTol);
  Draw(stand);
  EXPECT_NEAR(std::abs(C(stop->Head.Location) - (C(line->Head.Location) + std::polar(stop->Offset, line->Angle))), 0, kTol);

  // A rigid matrix followed by its inverse gives every stored value back.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> any(-kPi, kPi);
  for (int32_t trial = 0; trial < 5; ++trial) {
    const Affine m = MakeAffine(o, any(rng), trial % 2 == 1, any(rng), 1.0, Complex(3e5, -2e5));
    sMatrix forward, back;
    m.Load(&forward);
    m.Inverse().Load(&back);
    ASSERT_EQ(TransformAirportStand(stand, &forward), 1);
    ASSERT_EQ(TransformAirportStand(stand, &back), 1);
  }
  std::vector<Complex> again{C(stand->Location), C(bridge->Head.Location), C(line->Head.Location), C(service->Head.Location)};
  std::vector<double> againAngles{bridge->CillAngle, line->Angle};
  for (const BridgeLegPosition &e : bridge->ParkedLegPossitions)
    if (e.Leg) again.push_back(C(e.RotundaPoint)), againAngles.push_back(e.Angle);
  for (size_t i = 0; i < again.size(); ++i)
    EXPECT_NEAR(std::abs(again[i] - turned[i]), 0, 1e-9 * std::abs(turned[i])) << i;
  for (size_t i = 0; i < againAngles.size(); ++i) EXPECT_NEAR(AngleGap(againAngles[i], turnedAngles[i]), 0, 1e-9) << i;

  // The drawing model's kind transforms through the same code; a move grip translates.
  EXPECT_EQ(TranslateAirportStand(stand, nullptr, &pivot), -1);
  EXPECT_EQ(RotateAirportStand(nullptr, &pivot, 1.0), -1);
  EXPECT_EQ(TransformAirportStand(stand, nullptr), -1);
}

// ---- Grips ------------------------------------------------------------------------------------------------------

struct GripSeen {
  int32_t kind;
  uint32_t index;
  Complex at;
};
std::vector<GripSeen> Grips(const DwgEntityGripList &list) {
  std::vector<GripSeen> out;
  for (auto *g = static_cast<DwgEntityGrip *>(list.Grips.Head); g; g = static_cast<DwgEntityGrip *>(g->Header.Next))
    out.push_back({int32_t(g->GripType), g->GripIndex, C(g->Point)});
  return out;
}

TEST_F(StandCommandTest, GripsSkipHiddenItemsAndTheConsoleOffersOnlyTheMove) {
  const Complex o(1e6, 1e6);
  AirportStand *stand = Build(Placement{o, o + Complex(30, 0), o + Complex(0, -10), o + Complex(-20, 5), 0.5, -kPi / 2});
  // A hidden bridge (DrawFlags 4) before a shown one: the shown one is bridge 0 of the grips.
  BoardingBridgeDefinition def = Definition();
  AddLeg(&def, LegSpec{.parkedLength = 10});
  AirportStandBoardingBridge *shown = MakeBridge(stand, &def, P(o + Complex(60, 0)), 1.0).bridge;
  Bridge(stand)->Head.DrawFlags = 4;
  AirportStandCentreLine *line = Line(stand);
  AddStop(line, 40);
  DwgEntityGripList list{};
  ASSERT_EQ(DefineAirportStandGrips(stand, &list), 1);
  const std::vector<GripSeen> grips = Grips(list);
  const double reach = 10 * 1.0 / 2;  // ten half marker lengths of 1 m
  const Complex along = std::polar(1.0, line->Angle), across = along * Complex(0, 1);
  const Complex start = C(line->Head.Location);
  const std::vector<GripSeen> want{
      {0, 0, o},
      {-10, 0, C(shown->Head.Location)},
      {11, 0, C(shown->ParkedLegPossitions[0].RotundaPoint)},
      {-20, 0, start},
      {20, 1, start + line->Length * along},
      {20, 2, start + 15.0 * along + reach * across},
      {20, 3, start + 15.0 * along - reach * across},
      {20, 4, start + 40.0 * along + reach * across},
      {20, 5, start + 40.0 * along - reach * across},
      {-30, 0, o + Complex(-20, 5)},
  };
  ASSERT_EQ(grips.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(grips[i].kind, want[i].kind) << i;
    EXPECT_EQ(grips[i].index, want[i].index) << i;
    EXPECT_NEAR(std::abs(grips[i].at - want[i].at), 0, kTol) << i;
  }
  // Stop-point grips: glyph 5 along the line, the second anchored to the first.
  auto *g = static_cast<DwgEntityGrip *>(list.Grips.Head);
  for (int32_t k = 0; k < 5; ++k) g = static_cast<DwgEntityGrip *>(g->Header.Next);
  auto *second = static_cast<DwgEntityGrip *>(g->Header.Next);
  EXPECT_EQ(g->GlyphKind, 5);
  EXPECT_NEAR(AngleGap(g->GlyphAngle, line->Angle), 0, 1e-12);
  EXPECT_EQ(second->AnchorKind, 1);
  EXPECT_NEAR(std::abs(C(second->AnchorPoint) - C(g->Point)), 0, kTol);
  ReleaseDwgEntityGripList(&list);

  // Moving bridge grip 0 moves the shown bridge, not the hidden one before it.
  const Complex hiddenAt = C(Bridge(stand)->Head.Location);
  DwgEntityGrip bridgeGrip{};
  bridgeGrip.GripType = uint32_t(-10);
  const sPoint to = P(o + Complex(70, 5));
  ASSERT_EQ(MoveAirportStandGrip(stand, &bridgeGrip, &to), 1);
  EXPECT_NEAR(std::abs(C(shown->Head.Location) - C(to)), 0, 0);
  EXPECT_EQ(C(Bridge(stand)->Head.Location), hiddenAt);

  // The console-only host and the object enabler alone offer only the stand move, at the stand origin.
  for (auto [console, mode] : {std::pair{1, 0}, {0, 1}}) {
    block_->IsConsoleHost = console;
    block_->RunMode = mode;
    ASSERT_EQ(DefineAirportStandGrips(stand, nullptr), 1);
    const std::vector<GripSeen> only = Grips(stand->HostData.Grips);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].kind, 0);
    EXPECT_EQ(std::u16string(GetStandGripName(only[0].kind)), u"MoveStand");
  }
  block_->IsConsoleHost = block_->RunMode = 0;
  ReleaseDwgEntityGripList(&stand->HostData.Grips);

  const std::pair<int32_t, const char16_t *> names[] = {
      {-10, u"MoveStandBridge"}, {11, u"MoveStandBridgeLeg"}, {12, u"AdjustStandBridgeLegWidth"},
      {-13, u"AdjustStandBridgeBufferWidth"}, {14, u"AdjustStandBridgeLegStairs"}, {-20, u"AdjustStopCentreLine"},
      {30, u"MoveService"}, {1, u"None"}, {-31, u"None"}};
  for (const auto &[kind, name] : names) EXPECT_EQ(std::u16string(GetStandGripName(kind)), name) << kind;
}

TEST_F(StandCommandTest, LegGripsTurnStretchAndSizeTheLeg) {
  const Complex o(-1e6, -1e6);
  AirportStand *stand = Build(Placement{o, o + Complex(30, 0), o + Complex(0, -30), o + Complex(-20, 5), 0.3, -kPi / 2});
  AirportStandBoardingBridge *bridge = Bridge(stand);
  BridgeLegPosition *second = &bridge->ParkedLegPossitions[1];
  BoardingBridgeLeg *leg = second->Leg;
  ASSERT_NE(leg, nullptr);
  const double f = 1e-6;
  ReportedWayPoints().clear();
  Install(4584, reinterpret_cast<void *>(&RecordWayPoint));

  // Kind 11, index 1 (the second leg): it turns towards the point within its limits and stretches to it.
  const Complex base = C(second->Parent->RotundaPoint);
  const Complex target = base + std::polar(18.0, second->Parent->Angle + 0.5);
  DwgEntityGrip grip{};
  grip.GripType = 11;
  grip.GripIndex = 1;
  sPoint at = P(target);
  PlatformSetKeyDown(kVK_MENU, true);
  ASSERT_EQ(MoveAirportStandGrip(stand, &grip, &at), 1);
  EXPECT_NEAR(std::abs(C(second->RotundaPoint) - target), 0, kTol);
  ASSERT_EQ(ReportedWayPoints().size(), 1u);
  EXPECT_EQ(ReportedWayPoints()[0], u"KPN.GRIP GripMove 1 0 MoveStandBridgeLeg BordingBridge");
  stand->HostData.EditedInDrag = 1;
  ASSERT_EQ(MoveAirportStandGrip(stand, &grip, &at), 1);
  EXPECT_EQ(ReportedWayPoints().size(), 1u) << "no report while the host drags";
  stand->HostData.EditedInDrag = 0;

  // Kind 12, index 1: the tunnel width is twice the distance from the leg's line, in micrometres.
  const Complex along = std::polar(1.0, second->Angle), left = along * Complex(0, 1);
  const Complex end = C(second->RotundaPoint);
  grip.GripType = 12;
  at = P(end + 3.0 * along + 1.7000003 * left);
  ASSERT_EQ(MoveAirportStandGrip(stand, &grip, &at), 1);
  EXPECT_EQ(leg->TunnelWidth, 3400000);
  // Kind 13, index 0 (the only buffer): its width; a far drag is held in range.
  grip.GripType = 13;
  grip.GripIndex = 0;
  const BridgeLegPosition *buffer = &bridge->ParkedLegPossitions[2];
  at = P(C(buffer->RotundaPoint) + std::polar(1.2500002, buffer->Angle + kPi / 2));
  ASSERT_EQ(MoveAirportStandGrip(stand, &grip, &at), 1);
  EXPECT_EQ(leg->BufferWidth, 2500000);
  at = P(C(buffer->RotundaPoint) + std::polar(1e9, buffer->Angle + kPi / 2));
  ASSERT_EQ(MoveAirportStandGrip(stand, &grip, &at), 1);
  EXPECT_EQ(leg->BufferWidth, std::numeric_limits<int32_t>::max());

  // Kind 14: six sub-grips of the second leg (the first without stairs is not counted), each measured
  // in the leg's frame (x along it from its end, y to the left; stairs on the left).
  const double w2 = leg->TunnelWidth * f / 2;
  struct Sub {
    double x, y;
    int32_t BoardingBridgeLeg::*field;
    std::function<double(const BoardingBridgeLeg &)> want;
  };
  const Complex o2 = C(second->RotundaPoint);
  const Complex a2 = std::polar(1.0, second->Angle), l2 = a2 * Complex(0, 1);
  const Sub subs[] = {
      {-2.5, 3, &BoardingBridgeLeg::ServicePlatformOffset, [](const BoardingBridgeLeg &) { return 2.5; }},
      {-3, w2 + 1.8, &BoardingBridgeLeg::ServicePlatformWidth, [](const BoardingBridgeLeg &) { return 1.8; }},
      {-6.0, w2 + 1, &BoardingBridgeLeg::ServicePlatformLength,
       [&](const BoardingBridgeLeg &l) { return 6.0 - l.ServicePlatformOffset * f; }},
      {-5, w2 + 0.5, &BoardingBridgeLeg::ServiceStairsOffset,
       [&](const BoardingBridgeLeg &l) { return l.ServicePlatformWidth * f - 0.5; }},
      {-5, w2 - 2.0, &BoardingBridgeLeg::ServiceStairsWidth,
       [&](const BoardingBridgeLeg &l) {
         return std::fabs(w2 - 2.0 - (w2 + l.ServicePlatformWidth * f - l.ServiceStairsOffset * f));
       }},
      {-12.0, 0, &BoardingBridgeLeg::ServiceStairsLength,
       [&](const BoardingBridgeLeg &l) { return 12.0 - (l.ServicePlatformOffset + l.ServicePlatformLength) * f; }},
  };
  grip.GripType = 14;
  for (uint32_t k = 0; k < 6; ++k) {
    grip.GripIndex = k;
    at = P(o2 + subs[k].x * a2 + subs[k].y * l2);
    const double want = subs[k].want(*leg);
    ASSERT_EQ(MoveAirportStandGrip(stand, &grip, &at), 1);
    EXPECT_NEAR(leg->*subs[k].field, std::trunc(want / f), 1.0) << k;
  }
}

TEST_F(StandCommandTest, CentreLineGripsMoveEndsAndStopPoints) {
  const Complex o(2e6, -1e6);
  const double angle = 2.4;
  const Complex start = o + Complex(5, 5), along = std::polar(1.0, angle);
  struct Case {
    const char *name;
    uint32_t index;
    Complex to;
    Complex wantStart;
    double wantLength;
    std::vector<double> wantOffsets;
  } cases[] = {
      {"start", 0, o + Complex(-3, 8), o + Complex(-3, 8), 50, {10, 30}},
      // The end dragged to 12 m along: the length stays at the last stop point plus the marker.
      {"end closer than the last stop", 1, start + 12.0 * along, start, 31, {10, 30}},
      // The first stop dragged to 20 m: still the smaller, the start moves 20 m up to it.
      {"stop along", 2, start + 20.0 * along + Complex(0, 1) * along * 4.0, start + 20.0 * along, 30, {0, 10}},
      // The second stop dragged behind the start: the start comes back to its foot.
      {"stop behind the start", 5, start - 7.0 * along - Complex(0, 1) * along * 2.0, start - 7.0 * along, 57, {17, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AirportStand *stand = LineStand(o, start, angle, 50, {10, 30});
    AirportStandCentreLine *line = Line(stand);
    DwgEntityGrip grip{};
    grip.GripType = c.index == 0 ? uint32_t(-20) : 20u;
    grip.GripIndex = c.index;
    const sPoint to = P(c.to);
    ASSERT_EQ(MoveAirportStandGrip(stand, &grip, &to), 1);
    EXPECT_NEAR(std::abs(C(line->Head.Location) - c.wantStart), 0, kTol);
    if (c.index != 1) {
      EXPECT_NEAR(AngleGap(line->Angle, angle), 0, 1e-12);
    }
    EXPECT_NEAR(line->Length, c.wantLength, kTol);
    const std::vector<double> offsets = Offsets(line);
    ASSERT_EQ(offsets.size(), c.wantOffsets.size());
    for (size_t k = 0; k < offsets.size(); ++k) EXPECT_NEAR(offsets[k], c.wantOffsets[k], kTol) << k;
    DropAirportStand(&stands_.back());
  }
  // The end dragged elsewhere turns the line towards it.
  AirportStand *stand = LineStand(o, start, angle, 50, {10});
  DwgEntityGrip end{};
  end.GripType = 20;
  end.GripIndex = 1;
  const sPoint to = P(start + std::polar(44.0, -0.3));
  ASSERT_EQ(MoveAirportStandGrip(stand, &end, &to), 1);
  EXPECT_NEAR(AngleGap(Line(stand)->Angle, -0.3), 0, 1e-9);
  EXPECT_NEAR(Line(stand)->Length, 44.0, kTol);
}

// ---- Stop lines and stand lines ----------------------------------------------------------------------------------

TEST_F(StandCommandTest, StopPointsAddedAndRemovedKeepTheirPlaces) {
  const Complex o(-3e6, 2e6);
  for (double angle : {0.0, kPi, -kPi / 2, 2.2}) {
    SCOPED_TRACE(angle);
    const Complex start = o + Complex(10, 0), along = std::polar(1.0, angle), left = along * Complex(0, 1);
    AirportStand *stand = LineStand(o, start, angle, 40, {10, 25});
    AirportStandCentreLine *line = Line(stand);
    data_.StandStopPoint = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
    sPoint p = P(start - 6.0 * along + 2.0 * left);
    // 6009 behind the start: the start moves back 6 m, every stop point keeps its place, the new one is 0.
    EXPECT_EQ(AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_NewStopLine, &p, 0), -1);
    EXPECT_NEAR(std::abs(C(line->Head.Location) - (start - 6.0 * along)), 0, kTol);
    EXPECT_NEAR(line->Length, 46, kTol);
    ExpectOffsets(line, {16, 31, 0});
    EXPECT_EQ(static_cast<AirportStandStopPoint *>(line->StopPoints.Tail)->Head.UniqueID, 3);
    // Beyond the end: the line grows to the stop point plus the marker.
    p = P(start + 50.0 * along - 1.0 * left);
    AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_NewStopLine, &p, 0);
    EXPECT_NEAR(line->Length, 57, kTol);
    EXPECT_NEAR(Offsets(line).back(), 56, kTol);
    // 6010 removes the nearest (the one at 0): the smallest left (16) comes off every offset.
    p = P(start - 5.0 * along);
    AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_DeleteStopLine, &p, 0);
    EXPECT_NEAR(std::abs(C(line->Head.Location) - (start + 10.0 * along)), 0, kTol);
    EXPECT_NEAR(line->Length, 41, kTol);
    ExpectOffsets(line, {0, 15, 40});
    // Removing the far ones leaves the start (the smallest offset is 0) and the length.
    for (int32_t k = 0; k < 2; ++k) {
      p = P(C(line->Head.Location) + 100.0 * along);
      AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_DeleteStopLine, &p, 0);
    }
    ExpectOffsets(line, {0});
    EXPECT_NEAR(line->Length, 41, kTol);
    // The last stop point takes its line with it.
    AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_DeleteStopLine, &p, 0);
    EXPECT_EQ(stand->CentreLines.Head, nullptr);
    TidyUpAirportStandCommand(&data_);
    EXPECT_EQ(data_.StandStopPoint, nullptr);
    DropAirportStand(&stands_.back());
  }
  // A line shortened by its first stop point keeps at least the marker length.
  AirportStand *stand = LineStand(o, o + Complex(3, 0), 0.3, 1.2, {0, 0.5});
  sPoint p = P(o + Complex(3, 0));
  AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_DeleteStopLine, &p, 0);
  ExpectOffsets(Line(stand), {0});
  EXPECT_NEAR(Line(stand)->Length, 1.0, kTol);
}

TEST_F(StandCommandTest, StandLinesStartAtTheEndNearerTheStand) {
  const Complex o(1e6, 4e6);
  AirportStand *stand = NewStand();
  stand->HostData.DBUnitToDwgDistanceFactor = 1e-6;
  stand->Location = P(o);
  // A tie takes B as the start; a line shorter than the marker is made marker long.
  const sPoint a = P(o + Complex(10, 0)), b = P(o + Complex(-10, 0)), c = P(o + Complex(0, 10.5)), d = P(o + Complex(0, 10));
  templateStop_->Offset = 3;
  CopyTosChar(SCHAR_TAG, &templateStop_->Head.Name, u"Code E");
  ASSERT_EQ(AddStandCentreLine(stand, &a, &b, templateLine_, templateStop_), 1);
  ASSERT_EQ(AddStandCentreLine(stand, &c, &d, templateLine_, nullptr), 1);
  AirportStandCentreLine *first = Line(stand), *second = static_cast<AirportStandCentreLine *>(first->Head.Header.Next);
  EXPECT_NEAR(std::abs(C(first->Head.Location) - C(b)), 0, 0);
  EXPECT_NEAR(AngleGap(first->Angle, 0), 0, 1e-12);
  EXPECT_NEAR(first->Length, 20, kTol);
  const auto *copied = static_cast<AirportStandStopPoint *>(first->StopPoints.Head);
  EXPECT_EQ(copied->Offset, 3) << "a copy of the prepared stop point";
  EXPECT_EQ(std::u16string(sCharPtr(copied->Head.Name)), u"Code E");
  EXPECT_NE(copied->Head.Name, templateStop_->Head.Name) << "with a name of its own";
  EXPECT_NEAR(std::abs(C(second->Head.Location) - C(d)), 0, 0);
  EXPECT_NEAR(second->Length, 1.0, kTol);
  EXPECT_EQ(second->Head.UniqueID, 2);
  EXPECT_EQ(CountLListElements(&second->StopPoints), 1);
  EXPECT_EQ(AddStandCentreLine(stand, nullptr, &b, nullptr, nullptr), -1);

  // Without a template the dialog decides.
  Install(SLOT_ShowAddPBBStandLineDialog, reinterpret_cast<void *>(+[](HWND, AirportStand *, AirportStandCentreLine *,
                                                                        AirportStandStopPoint *) {
            return Answer("StandLine");
          }));
  gAnswers["StandLine"] = {0};
  EXPECT_EQ(AddStandCentreLine(stand, &a, &b, nullptr, nullptr), 0);
  EXPECT_EQ(CountLListElements(&stand->CentreLines), 2);

  // From a polyline: the segment at the end nearer the stand, started at its end nearer the stand.
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    sPLine polyline;
    std::vector<Complex> v{o + Complex(200, 0), o + Complex(100, 50), o + Complex(60, 5), o + Complex(20, 1)};
    if (reversed) std::reverse(v.begin(), v.end());
    for (const Complex &q : v) polyline.Add(q.real(), q.imag(), 0.0, 0.0, 0, nullptr);
    ASSERT_EQ(AddBoardingBridgeStopLine(stand, &polyline), 1);
    auto *made = static_cast<AirportStandCentreLine *>(stand->CentreLines.Tail);
    EXPECT_NEAR(std::abs(C(made->Head.Location) - (o + Complex(20, 1))), 0, kTol);
    EXPECT_NEAR(AngleGap(made->Angle, std::arg(Complex(40, 4))), 0, 1e-12);
    EXPECT_NEAR(made->Length, std::abs(Complex(40, 4)), kTol);
    polyline.Drop();
  }
  sPLine one;
  one.Add(0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(AddBoardingBridgeStopLine(stand, &one), -1);
  EXPECT_EQ(AddBoardingBridgeStopLine(stand, nullptr), -1);
  one.Drop();
  sPLine none;
  EXPECT_EQ(AddBoardingBridgeStopLine(stand, &none), -1);
}

// ---- Commands -------------------------------------------------------------------------------------------------------

int32_t HostInteractive(DrawingSettings *, void *object, int32_t command) {
  return Answer("Host " + std::to_string(command) + (object ? " stand" : " none"));
}

TEST_F(StandCommandTest, StartingCommandsPlacesNewStandsAndHandsTheRestToTheHost) {
  Install(4112, reinterpret_cast<void *>(&HostInteractive));
  Install(SLOT_ShowAddPBBStandDialog, reinterpret_cast<void *>(+[](HWND, AirportStand *) { return Answer("AddStand"); }));
  Install(SLOT_EditStand, reinterpret_cast<void *>(+[](HWND, int32_t number, int32_t) {
            return Answer("EditStand " + std::to_string(number));
          }));
  Install(4584, reinterpret_cast<void *>(&RecordWayPoint));
  AirportStand *stand = NewStand();
  const int32_t stands = CountLListElements(&settings_->EntityList);

  // A cancelled add-stand dialog drops the new stand.
  gAnswers["AddStand"] = {0};
  EXPECT_EQ(StartBoardingBridgeCommand(settings_, nullptr, STANDCMD_NewStand, 0), 0);
  EXPECT_EQ(CountLListElements(&settings_->EntityList), stands);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"AddStand"}));
  // Confirmed, it is placed by the host's interactive command and the creation is reported.
  gCalls.clear();
  ReportedWayPoints().clear();
  EXPECT_EQ(StartBoardingBridgeCommand(settings_, nullptr, STANDCMD_NewStand, 0), 1);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"AddStand", "Host 6003 stand"}));
  ASSERT_EQ(ReportedWayPoints().size(), 1u);
  EXPECT_EQ(ReportedWayPoints()[0], u"KPN.CREATEENTITY  BoardingBridge");
  EXPECT_EQ(CountLListElements(&settings_->EntityList), stands + 1);
  auto *placed = static_cast<AirportStand *>(settings_->EntityList.Tail);
  DropAirportStand(&placed);
  // Without a host the made stand does not stay behind.
  GVSlot(block_.get(), 4112) = nullptr;
  EXPECT_EQ(StartBoardingBridgeCommand(settings_, nullptr, STANDCMD_NewStand, 0), kServiceAbsent);
  EXPECT_EQ(CountLListElements(&settings_->EntityList), stands);
  GVSlot(block_.get(), 4112) = reinterpret_cast<void *>(&HostInteractive);

  gCalls.clear();
  stand->HostData.ID = 17;
  EXPECT_EQ(StartBoardingBridgeCommand(settings_, stand, STANDCMD_EditStand, 0), 1);
  EXPECT_EQ(StartBoardingBridgeCommand(settings_, nullptr, STANDCMD_EditStand, 0), -1);
  EXPECT_EQ(StartBoardingBridgeCommand(settings_, stand, STANDCMD_Report, 0), 1);
  EXPECT_EQ(StartBoardingBridgeCommand(settings_, stand, STANDCMD_DeleteStopLine, 0), 1);
  EXPECT_EQ(StartBoardingBridgeCommand(settings_, nullptr, STANDCMD_DeleteStand, 0), 1);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"EditStand 17", "Host 6010 stand", "Host 6088 none"}));
  EXPECT_EQ(std::u16string(GetStandCommandName(6088)), u"BoardingBridgeDeleteStand");
  EXPECT_EQ(GetStandCommandName(6006), nullptr);
}

int32_t ViewOf(double *height, int32_t *pixels, int32_t *, double *, double *) {
  *height = gViewHeight;
  *pixels = 800;
  return 1;
}

TEST_F(StandCommandTest, TheScaleCheckAsksOnceForAStandTooSmallOrTooLargeForTheView) {
  Install(3952, reinterpret_cast<void *>(&ViewOf));
  Install(9600, reinterpret_cast<void *>(+[](void *, int32_t text) { return Answer("Confirm " + std::to_string(text)); }));
  Install(9392, reinterpret_cast<void *>(+[](void *, DrawingSettings *, int32_t id) {
            return Answer("Check " + std::to_string(id));
          }));
  // View heights in metres of a metre drawing, in the drawing's own units whatever they are.
  const double metre = 1e6 * StandUnitFactor(NewStand());
  settings_->AutoCheckScale = 1;
  struct Case {
    double view;
    int32_t confirm;
    std::vector<std::string> calls;
  } cases[] = {{6000, 1, {"Confirm 10038"}},
               {70, 0, {"Confirm 10039"}},
               {1000, 1, {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.view);
    gViewHeight = c.view * metre;
    gCalls.clear();
    gAnswers["Confirm 10038"] = gAnswers["Confirm 10039"] = {c.confirm};
    AirportStand *made = nullptr;
    ASSERT_EQ(CreateAirportStandInDrawing(nullptr, 1, &made), 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(gCalls, c.calls) << "a confirmed scale makes the stand again without asking again";
    DropAirportStand(&made);
  }
  EXPECT_EQ(CreateAirportStandInDrawing(nullptr, 1, nullptr), -1);
  // The drawing's own check comes first, once the drawing asks for it and has no stand yet.
  for (AirportStand *&s : stands_) DropAirportStand(&s);
  settings_->PromptScale = 1;
  gCalls.clear();
  gAnswers["Check 1420"] = {0};
  AirportStand *made = nullptr;
  EXPECT_EQ(CreateAirportStandInDrawing(nullptr, 1, &made), 0);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"Check 1420"}));
}

TEST_F(StandCommandTest, PreparationsPrepareItemsAndCancelledDialogsDropThem) {
  Install(SLOT_ShowAddPBBStandLineDialog, reinterpret_cast<void *>(+[](HWND, AirportStand *, AirportStandCentreLine *,
                                                                        AirportStandStopPoint *) {
            return Answer("StandLine");
          }));
  Install(SLOT_ShowAddPBBStopLineDialog, reinterpret_cast<void *>(+[](HWND, AirportStand *, AirportStandStopPoint *) {
            return Answer("StopLine");
          }));
  Install(SLOT_ShowAddApronServicePointDialog, reinterpret_cast<void *>(+[](HWND, AirportStand *, AirportStandService *) {
            return Answer("Service");
          }));
  Install(SLOT_ShowDockAircraftDialog, reinterpret_cast<void *>(+[](HWND, AirportStand *, AirportStandAircraft *) {
            return Answer("Dock");
          }));
  Install(SLOT_ShowAddBoardingBridgeDialog, reinterpret_cast<void *>(+[](HWND, AirportStand *, AirportStandBoardingBridge *,
                                                                          BoardingBridgeDefinition *) {
            return Answer("Bridge");
          }));
  Install(SLOT_BoardingBridgeExplorer, reinterpret_cast<void *>(+[](DrawingSettings *s, int32_t mode, int32_t *, int32_t) {
            if (gExplorerPick) s->CurrentBoardingBridgeDefinition = gExplorerPick;
            return Answer("Explorer " + std::to_string(mode));
          }));
  static ObjectMapEntry *vehicle = nullptr;
  vehicle = aircraftVehicle_.Entry(aircraftVehicle_.vehicle);
  Install(SLOT_SelectVehicle, reinterpret_cast<void *>(+[](HWND, int32_t, void *, ObjectMapEntry **chosen) {
            *chosen = vehicle;
            return Answer("Vehicle");
          }));
  AirportStand *stand = NewStand();
  data_.Settings = settings_;
  sPoint origin{};
  auto prepare = [&](int32_t command) { return AirportStandProcessSimpleCommand(&data_, stand, command, &origin, 1); };

  // Without centre lines, bridges, aircraft or services the commands that need them refuse.
  for (int32_t command : {6008, 6009, 6010, 6012, 6013, 6014, 6015, 6017}) EXPECT_EQ(prepare(command), -1) << command;
  for (int32_t command : {6006, 6007, 6003, 6088}) EXPECT_EQ(prepare(command), 1) << command;
  EXPECT_EQ(AirportStandProcessSimpleCommand(nullptr, stand, 6005, &origin, 1), -1);
  EXPECT_EQ(AirportStandProcessSimpleCommand(&data_, nullptr, 6005, &origin, 1), -1);
  EXPECT_EQ(AirportStandProcessSimpleCommand(&data_, stand, 6005, nullptr, 1), -1);

  // 6005: both items prepared, or both dropped when the dialog is cancelled.
  EXPECT_EQ(prepare(6005), 1);
  EXPECT_NE(data_.StandCentreLine, nullptr);
  EXPECT_NE(data_.StandStopPoint, nullptr);
  gAnswers["StandLine"] = {0};
  EXPECT_EQ(prepare(6005), 0);
  EXPECT_EQ(data_.StandCentreLine, nullptr);
  EXPECT_EQ(data_.StandStopPoint, nullptr);
  EXPECT_EQ(prepare(6016), 1);
  EXPECT_NE(data_.StandService, nullptr);
  gAnswers["Service"] = {2};
  EXPECT_EQ(prepare(6016), 2);
  EXPECT_EQ(data_.StandService, nullptr);

  // 6014 with centre lines and no bridges: the chosen aircraft is kept without the dock dialog.
  const sPoint a{0, 0, 0}, b{0, -50e6, 0};
  ASSERT_EQ(AddStandCentreLine(stand, &a, &b, templateLine_, templateStop_), 1);
  gCalls.clear();
  EXPECT_EQ(prepare(6014), 1);
  EXPECT_EQ(data_.StandVehicle, vehicle);
  EXPECT_NE(data_.StandAircraft, nullptr);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"Vehicle"}));
  EXPECT_EQ(prepare(6009), 1);
  EXPECT_NE(data_.StandStopPoint, nullptr);

  // 6011: the explorer's pick (no default in the INI) becomes the drawing's current definition.
  BoardingBridgeLibraryFile *file = NewBoardingBridgeLibraryFile(nullptr, u"lib");
  gExplorerPick = NewBoardingBridgeDefinition(file, nullptr, nullptr, nullptr);
  settings_->CurrentBoardingBridgeDefinition = nullptr;
  gCalls.clear();
  EXPECT_EQ(prepare(6011), 1);
  EXPECT_EQ(settings_->CurrentBoardingBridgeDefinition, gExplorerPick);
  EXPECT_NE(data_.StandBridge, nullptr);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"Explorer -1", "Bridge"}));
  sPoint at{5e6, 5e6, 0};
  EXPECT_EQ(AirportStandProcessSimpleCommand(&data_, stand, 6011, &at, 0), -1);
  ASSERT_EQ(CountLListElements(&stand->BoardingBridges), 1);
  EXPECT_EQ(Bridge(stand)->Head.Location.x, 5e6);

  // With bridges the dock dialog decides; cancelled, the aircraft goes.
  gAnswers["Dock"] = {0};
  EXPECT_EQ(prepare(6014), 0);
  EXPECT_EQ(data_.StandAircraft, nullptr);
  gExplorerPick = nullptr;
  settings_->CurrentBoardingBridgeDefinition = nullptr;
  gAnswers["Explorer -1"] = {0};
  EXPECT_EQ(prepare(6011), 0) << "no definition chosen";
  // The tidy-up frees everything still prepared (the sanitizer checks nothing leaks).
  EXPECT_EQ(prepare(6016), 1);
  EXPECT_EQ(TidyUpAirportStandCommand(&data_), 1);
  EXPECT_EQ(data_.StandService, nullptr);
  EXPECT_EQ(data_.StandStopPoint, nullptr);
  EXPECT_EQ(data_.StandVehicle, vehicle) << "the library vehicle is not the command's to free";
}

TEST_F(StandCommandTest, ExecutionsActOnTheNearestItem) {
  const Complex o(-2e6, -2e6);
  AirportStand *stand = Build(Placement{o, o + Complex(40, 0), o + Complex(0, -10), o + Complex(-20, 5), 0.5, -kPi / 2});
  data_.Settings = settings_;
  // Two more services and a second bridge; the nearest goes, the first of equals on a tie.
  for (Complex at : {o + Complex(20, 5), o + Complex(-20, -5)}) {
    data_.StandService = static_cast<AirportStandService *>(ALLOCATE_RECORD(STRUCTID_AirportStandService, int32_t(sizeof(AirportStandService))));
    data_.StandService->MaxDistance = 3 * kMetre;
    sPoint p = P(at);
    EXPECT_EQ(AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_NewServicePoint, &p, 0), -1);
    TidyUpAirportStandCommand(&data_);
  }
  auto *last = static_cast<AirportStandService *>(stand->Services.Tail);
  EXPECT_EQ(last->Head.UniqueID, 3);
  EXPECT_EQ(last->MaxDistance, 3 * kMetre);
  EXPECT_EQ(C(last->Head.Location), o + Complex(-20, -5));
  sPoint p = P(o + Complex(-20, 0));  // equally far from the first and the third
  AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_DeleteServicePoint, &p, 0);
  ASSERT_EQ(CountLListElements(&stand->Services), 2);
  EXPECT_EQ(static_cast<AirportStandService *>(stand->Services.Head)->Head.UniqueID, 2);

  BoardingBridgeDefinition def = Definition();
  AddLeg(&def, LegSpec{.parkedLength = 8});
  MakeBridge(stand, &def, P(o + Complex(-40, 0)), 0.0);
  p = P(o + Complex(-35, 3));
  AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_DeleteBridge, &p, 0);
  ASSERT_EQ(CountLListElements(&stand->BoardingBridges), 1);
  EXPECT_EQ(C(Bridge(stand)->Head.Location), o + Complex(40, 0));

  // 6015: the aircraft whose outline passes nearest the point goes (a point beside its wing tip, far
  // from its stop point, but nearer its outline than any other).
  AirportStandCentreLine *line = Line(stand);
  auto *stop = static_cast<AirportStandStopPoint *>(line->StopPoints.Head);
  auto *aircraft = static_cast<AirportStandAircraft *>(stop->Aircraft.Head);
  ASSERT_NE(aircraft, nullptr);
  const auto *outline = static_cast<AirportStandAircraftOutline *>(aircraft->Outlines.Head);
  const AircraftOutlineVertex v = OutlineVertices(const_cast<AirportStandAircraftOutline *>(outline))[0];
  const Complex vertex = C(line->Head.Location) + std::polar(stop->Offset, line->Angle) + std::polar(v.Distance, v.Angle + line->Angle);
  p = P(vertex + Complex(0.1, 0.1));
  AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_UndockAircraft, &p, 0);
  EXPECT_EQ(stop->Aircraft.Head, nullptr);
  // 6014 puts a copy of the prepared aircraft on the nearest stop point; the prepared one stays.
  data_.StandAircraft = CreateStandAircraft(stand, aircraftVehicle_.Entry(aircraftVehicle_.vehicle));
  AddStop(line, 40);
  p = P(C(line->Head.Location) + std::polar(38.0, line->Angle));
  AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_DockAircraft, &p, 0);
  EXPECT_EQ(stop->Aircraft.Head, nullptr);
  EXPECT_NE(static_cast<AirportStandStopPoint *>(line->StopPoints.Tail)->Aircraft.Head, nullptr);
  EXPECT_NE(data_.StandAircraft, nullptr);
  // 6008 drops the line nearest the point (its result is the action's); 6003 moves the stand there.
  p = P(C(line->Head.Location) + std::polar(5.0, line->Angle));
  EXPECT_EQ(AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_DeleteStandLine, &p, 0), 1);
  EXPECT_EQ(stand->CentreLines.Head, nullptr);
  EXPECT_EQ(AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_DeleteStandLine, &p, 0), -1);
  const sPoint to = P(o + Complex(1000, 0));
  EXPECT_EQ(AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_NewStand, const_cast<sPoint *>(&to), 0), 1);
  EXPECT_NEAR(std::abs(C(stand->Location) - C(to)), 0, kTol);
  EXPECT_NEAR(std::abs(C(Bridge(stand)->Head.Location) - (o + Complex(1040, 0))), 0, kTol);
  // 6006 makes the stand line from the recorded first point with the prepared items.
  data_.BasePoint = P(o + Complex(1000, -10));
  data_.StandCentreLine = static_cast<AirportStandCentreLine *>(ALLOCATE_RECORD(STRUCTID_AirportStandCentreLine, int32_t(sizeof(AirportStandCentreLine))));
  data_.StandStopPoint = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
  p = P(o + Complex(1000, -60));
  EXPECT_EQ(AirportStandProcessSimpleCommand(&data_, stand, STANDCMD_NewStandLineEndPt, &p, 0), 1);
  ASSERT_NE(Line(stand), nullptr);
  EXPECT_NEAR(Line(stand)->Length, 50, kTol);
}

}  // namespace
