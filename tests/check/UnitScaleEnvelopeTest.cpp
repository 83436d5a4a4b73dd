// Swept envelopes are the same in every drawing unit and place: a factory vehicle (rigid, semitrailer,
// drawbar) driven through a designer manoeuvre in metres, millimetres, feet and micrometres, turned and
// moved up to 10,000 km from the origin, gets fast and classic envelopes whose area, outline length and
// extents, read in metres in the frame of the path's start, agree with the metre drive at the origin
// heading east within a millionth (of the area, of the length, of the envelope's size). The figures are
// the test's own: the shoelace area and the edge lengths of the closed ring, and its bounding box.
#include "tests/rpt/EnvelopePathFixture.h"
#include "tests/check/UnitScaleDrive.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace unit_scale;

// Designer values: whole and half metres, zero steering, right-angle headings (the places), reverses.
const Manoeuvre kStraight{"straight 20 m", {{0, 20.0, 0.0}}};
const Manoeuvre kLeftThenRight{"half metres, left then right", {{0, 12.5, 0.4}, {0, 7.5, -0.4}}};
const Manoeuvre kFullLock{"full lock right, 15 m", {{0, 15.0, -0.6}}};
const Manoeuvre kTurnThenReverse{"forwards then reverse", {{0, 10.0, 0.3}, {1, 6.5, 0.0}}};
const Manoeuvre kStraightBack{"forwards then straight back", {{0, 10.0, 0.0}, {1, 5.0, 0.0}}};

// What a user reads of an envelope, in metres, in the frame of the path's start.
struct Figures {
  double area = 0.0, length = 0.0;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  double Size() const { return std::hypot(x1 - x0, y1 - y0); }
};

// The ring's figures, its points brought into the start's frame first (far out, products of the plain
// coordinates would swamp the differences).
Figures Read(const std::vector<sPoint> &ring, const sPoint &start, double metre, double turn) {
  const double c = std::cos(turn), s = std::sin(turn);
  std::vector<sPoint> local;
  for (const sPoint &p : ring) {
    const double dx = (p.x - start.x) / metre, dy = (p.y - start.y) / metre;
    local.push_back(sPoint{c * dx + s * dy, -s * dx + c * dy, 0.0});
  }
  Figures f;
  for (size_t i = 0; i < local.size(); ++i) {
    const sPoint &a = local[i], &b = local[(i + 1) % local.size()];
    f.area += ((a.x - local[0].x) * (b.y - local[0].y) - (b.x - local[0].x) * (a.y - local[0].y)) / 2.0;
    f.length += std::hypot(b.x - a.x, b.y - a.y);
    f.x0 = std::min(f.x0, a.x), f.y0 = std::min(f.y0, a.y), f.x1 = std::max(f.x1, a.x), f.y1 = std::max(f.y1, a.y);
  }
  f.area = std::fabs(f.area);
  return f;
}

struct EnvelopeCase {
  const char *vehicle;
  const Manoeuvre *manoeuvre;
};

class UnitScaleEnvelope : public EnvelopePath, public testing::WithParamInterface<EnvelopeCase> {
 protected:
  void TearDown() override {
    Forget();
    EnvelopePath::TearDown();
  }
  void Forget() {
    ReleaseShapeOutline(&outlines);
    context->SubReport = context->EnvelopeSubReport = nullptr;
    if (own) DropPath(&own);
  }
  // The figures of every run's envelope (fast and classic, in full detail and thinned) of t driven
  // through m from the place in the unit; empty when the engine cannot drive or draw it.
  std::vector<Figures> Envelopes(const TestVehicle &t, const DrawingUnit &unit, const Spot &place, const Manoeuvre &m) {
    Forget();
    std::vector<Figures> out;
    if (CreatePath(1, 0, 1.0, 0, nullptr, &own) != 1 || !own) return out;
    // The drawing unit is set before the vehicle, whose sizes the path takes in it.
    own->HostData.DBUnitToDwgDistanceFactor = unit.perMetre * 1e-6;
    if (SetPathVehicle(own, t.library, t.vehicle) != 1) return out;
    const double metre = unit.perMetre;
    const sPoint start{place.x * metre, place.y * metre, 0.0};
    PathSection *first = Place(own, Placement{start, place.turn}, m.legs[0].steering);
    if (!unit_scale::DriveLegs(own, first, m, metre)) return out;
    report = AddEnvelopeReport(own);
    std::vector<ObjectMapEntry *> groups;
    for (int32_t shape : t.shapes) groups.push_back(t.Entry(shape)->Parent);
    groups.push_back(nullptr);
    if (GetShapeOutLine(own, context->SubReport, nullptr, 0, 0, 0, OUTLINE_PlanBody, 1, groups.data(), nullptr,
                        &outlines) != 1 || !outlines)
      return out;
    for (const auto &run : Runs(own))
      for (int32_t code : {0, 3})
        for (int32_t full : {1, 0}) {
          context->FullDetail = full;
          const std::vector<sPoint> ring = EnvelopeOf(own, run, 0, code);
          if (ring.size() < 3) return {};
          out.push_back(Read(ring, start, metre, place.turn));
        }
    return out;
  }

  PathHeader *own = nullptr;
};

TEST_P(UnitScaleEnvelope, EveryUnitAndPlaceSweepsTheSameEnvelope) {
  const std::string vehicle = GetParam().vehicle;
  const Manoeuvre &m = *GetParam().manoeuvre;
  const TestVehicle t = vehicle == "rigid truck" ? MakeRigidTruck()
                        : vehicle == "semitrailer" ? MakeTractorSemitrailer()
                                                   : MakeDrawbarCombination();
  SCOPED_TRACE(vehicle + ", " + m.name);
  const std::vector<Figures> reference = Envelopes(t, kUnits[0], kPlaces[0], m);
  ASSERT_FALSE(reference.empty());
  for (const DrawingUnit &unit : kUnits)
    for (const Spot &place : kPlaces) {
      SCOPED_TRACE(std::string(unit.name) + " at " + std::to_string(place.x) + ", " + std::to_string(place.y) +
                   " heading " + std::to_string(place.turn));
      const std::vector<Figures> got = Envelopes(t, unit, place, m);
      ASSERT_EQ(got.size(), reference.size());
      for (size_t k = 0; k < got.size(); ++k) {
        // Runs in order, each classic then fast, full detail then thinned.
        SCOPED_TRACE(std::string("run ") + std::to_string(k / 4) + ((k / 2) % 2 ? ", fast" : ", classic") +
                     (k % 2 ? ", thinned" : ", full detail"));
        const Figures &r = reference[k], &g = got[k];
        const double size = r.Size();
        EXPECT_NEAR(g.area, r.area, 1e-6 * r.area);
        EXPECT_NEAR(g.length, r.length, 1e-6 * r.length);
        EXPECT_NEAR(g.x0, r.x0, 1e-6 * size);
        EXPECT_NEAR(g.y0, r.y0, 1e-6 * size);
        EXPECT_NEAR(g.x1, r.x1, 1e-6 * size);
        EXPECT_NEAR(g.y1, r.y1, 1e-6 * size);
      }
    }
}

// One suite a case, each its own test entry.
INSTANTIATE_TEST_SUITE_P(RigidStraight, UnitScaleEnvelope, testing::Values(EnvelopeCase{"rigid truck", &kStraight}));
INSTANTIATE_TEST_SUITE_P(RigidLeftThenRight, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"rigid truck", &kLeftThenRight}));
INSTANTIATE_TEST_SUITE_P(RigidFullLock, UnitScaleEnvelope, testing::Values(EnvelopeCase{"rigid truck", &kFullLock}));
INSTANTIATE_TEST_SUITE_P(DrawbarStraight, UnitScaleEnvelope, testing::Values(EnvelopeCase{"drawbar", &kStraight}));
INSTANTIATE_TEST_SUITE_P(DrawbarFullLock, UnitScaleEnvelope, testing::Values(EnvelopeCase{"drawbar", &kFullLock}));
INSTANTIATE_TEST_SUITE_P(DrawbarStraightBack, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"drawbar", &kStraightBack}));

// The semitrailer: the corners and midpoints of its units' front and rear edges share a coordinate (ties
// of the body points' selection); driven straight, a track vertex lies abeam of the trailer's corner at
// the last step. The rigid truck's reverse after a turn lays track vertices on the line of a corner's
// move; the drawbar turns left then right.
INSTANTIATE_TEST_SUITE_P(SemitrailerLeftThenRight, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"semitrailer", &kLeftThenRight}));
INSTANTIATE_TEST_SUITE_P(SemitrailerFullLock, UnitScaleEnvelope, testing::Values(EnvelopeCase{"semitrailer", &kFullLock}));
INSTANTIATE_TEST_SUITE_P(SemitrailerTurnThenReverse, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"semitrailer", &kTurnThenReverse}));
INSTANTIATE_TEST_SUITE_P(SemitrailerStraight, UnitScaleEnvelope, testing::Values(EnvelopeCase{"semitrailer", &kStraight}));
INSTANTIATE_TEST_SUITE_P(RigidTurnThenReverse, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"rigid truck", &kTurnThenReverse}));
INSTANTIATE_TEST_SUITE_P(DrawbarLeftThenRight, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"drawbar", &kLeftThenRight}));

}  // namespace

