// Path stepping is the same in every drawing unit and place: a factory vehicle driven through the same
// manoeuvre in metres, millimetres, feet and micrometres, turned and moved up to 10,000 km from the
// origin, stores the same number of steps, and at each the same unit positions and headings, the same
// articulation angles and steering, and the same least centre-line radius, within a millionth (of the
// manoeuvre's size for positions and radii, of a radian for angles). The reference is the metre drive at
// the origin heading east; each other drive is brought back to it by its own unit, turn and move.
// Manoeuvres: designer values (whole and half metres, zero steering, full lock each way, forwards and in
// reverse) and seeded random ones.
#include "tests/drv/SteppingFixture.h"
#include "tests/check/UnitScaleDrive.h"

#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STEP.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace unit_scale;

// What a user reads of a stepped path, in metres and radians, in the frame of its start.
struct Reading {
  std::vector<double> positions;  // x, y of every unit at every step
  std::vector<double> angles;     // heading of every unit, articulation, steering at every step
  double leastRadius = 0.0;
  double size = 0.0;              // the largest distance of a stored unit point from the start
};

class UnitScaleStepping : public SteppingTest {
 protected:
  // t driven through m from the place in the unit, read back in the start's own frame; false when the
  // path engine cannot drive it.
  bool Drive(const TestVehicle &t, const DrawingUnit &unit, const Spot &place, const Manoeuvre &m, Reading *out) {
    // The drawing unit is set before the vehicle, whose sizes the path takes in it.
    PathHeader *path = nullptr;
    if (CreatePath(1, 0, 1.0, 0, nullptr, &path) != 1 || !path) return false;
    path->HostData.DBUnitToDwgDistanceFactor = unit.perMetre * 1e-6;
    struct Drop {
      PathHeader *&path;
      ~Drop() { DropPath(&path); }
    } drop{path};
    if (SetPathVehicle(path, t.library, t.vehicle) != 1) return false;
    const double metre = unit.perMetre;
    const sPoint start{place.x * metre, place.y * metre, 0.0};
    PathSection *first = Place(path, Placement{start, place.turn}, m.legs[0].steering);
    if (!unit_scale::DriveLegs(path, first, m, metre)) return false;
    const double c = std::cos(place.turn), s = std::sin(place.turn);
    const int32_t units = PathUnitCount(path);
    for (PathPoint *p = First(path); p; p = NextRecord(p)) {
      for (int32_t i = 0; i <= units; ++i) {
        const UnitLocation &l = Loc(p, i);
        const double dx = (l.Point.x - start.x) / metre, dy = (l.Point.y - start.y) / metre;
        const double x = c * dx + s * dy, y = -s * dx + c * dy;
        out->positions.insert(out->positions.end(), {x, y});
        out->size = std::max(out->size, std::hypot(x, y));
        out->angles.push_back(Wrap(l.Angle - place.turn));
        if (i > 0) out->angles.push_back(Wrap(l.Angle - Loc(p, i - 1).Angle));
      }
      out->angles.insert(out->angles.end(), {p->PhysicalSteeringAngle, p->VirtualSteeringAngle});
    }
    out->leastRadius = Mode(first)->MinCenterLineRadius / metre;
    return true;
  }
};

std::vector<Manoeuvre> DesignerManoeuvres() {
  return {
      {"straight 20 m", {{0, 20.0, 0.0}}},
      {"half metres, left then right", {{0, 12.5, 0.4}, {0, 7.5, -0.4}}},
      {"full lock left, 15 m", {{0, 15.0, 0.6}}},
      {"full lock right, 15 m", {{0, 15.0, -0.6}}},
      {"forwards then reverse", {{0, 10.0, 0.3}, {1, 6.5, 0.0}}},
      {"reverse, turning", {{1, 8.0, -0.35}}},
  };
}

std::vector<Manoeuvre> RandomManoeuvres(uint32_t seed, int32_t count) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Manoeuvre> out;
  for (int32_t k = 0; k < count; ++k) {
    Manoeuvre m{"random " + std::to_string(seed) + "." + std::to_string(k), {}};
    const int32_t legs = 1 + int32_t(unit(random) * 3.0);
    for (int32_t i = 0; i < legs; ++i) {
      const int32_t direction = unit(random) < 0.3 ? 1 : 0;
      m.legs.push_back({direction, 2.0 + unit(random) * (direction ? 8.0 : 18.0), (unit(random) - 0.5) * 1.0});
    }
    out.push_back(m);
  }
  return out;
}

struct SteppingCase {
  const char *vehicle;
  bool random;
};

class UnitScaleSteppingProperty : public UnitScaleStepping, public testing::WithParamInterface<SteppingCase> {};

TEST_P(UnitScaleSteppingProperty, EveryUnitAndPlaceStepsTheSamePath) {
  const SteppingCase &c = GetParam();
  const std::string vehicle = c.vehicle;
  const TestVehicle t = vehicle == "car" ? MakeCar() : vehicle == "bus" ? MakeBus() : MakeTractorSemitrailer();
  const std::vector<Manoeuvre> manoeuvres = c.random ? RandomManoeuvres(vehicle.size() * 7919u, 3) : DesignerManoeuvres();
  for (const Manoeuvre &m : manoeuvres) {
    SCOPED_TRACE(vehicle + ", " + m.name);
    Reading reference;
    ASSERT_TRUE(Drive(t, kUnits[0], kPlaces[0], m, &reference));
    ASSERT_GT(reference.size, 1.0);
    const double length = 1e-6 * reference.size;
    for (const DrawingUnit &unit : kUnits)
      for (const Spot &place : kPlaces) {
        SCOPED_TRACE(std::string(unit.name) + " at " + std::to_string(place.x) + ", " + std::to_string(place.y) +
                     " heading " + std::to_string(place.turn));
        Reading r;
        ASSERT_TRUE(Drive(t, unit, place, m, &r));
        EXPECT_EQ(r.positions.size(), reference.positions.size());
        EXPECT_EQ(r.angles.size(), reference.angles.size());
        if (r.positions.size() != reference.positions.size() || r.angles.size() != reference.angles.size()) continue;
        double worstPosition = 0.0, worstAngle = 0.0;
        for (size_t i = 0; i < r.positions.size(); ++i)
          worstPosition = std::max(worstPosition, std::fabs(r.positions[i] - reference.positions[i]));
        for (size_t i = 0; i < r.angles.size(); ++i)
          worstAngle = std::max(worstAngle, std::fabs(Wrap(r.angles[i] - reference.angles[i])));
        EXPECT_LE(worstPosition, length);
        EXPECT_LE(worstAngle, 1e-6);
        EXPECT_NEAR(r.leastRadius, reference.leastRadius, 1e-6 * std::max(reference.leastRadius, reference.size));
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Vehicles, UnitScaleSteppingProperty,
                         testing::Values(SteppingCase{"car", false}, SteppingCase{"car", true}, SteppingCase{"bus", false},
                                         SteppingCase{"semitrailer", false}, SteppingCase{"semitrailer", true}));

}  // namespace
