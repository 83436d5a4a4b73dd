// What the unit-scale property tests share: a designer manoeuvre, the drawing units and the places it is
// driven in, and the sections that drive it from a placed start.
#pragma once

#include "tests/drv/SteppingFixture.h"

#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"

#include <string>
#include <vector>

namespace unit_scale {

struct Leg {
  int32_t direction;  // 0 forwards, 1 in reverse
  double metres;
  double steering;    // radians, requested
};
struct Manoeuvre {
  std::string name;
  std::vector<Leg> legs;
};

struct DrawingUnit {
  const char *name;
  double perMetre;  // drawing units per metre
};
inline const DrawingUnit kUnits[] = {
    {"metres", 1.0}, {"millimetres", 1e3}, {"feet", 1.0 / 0.3048}, {"micrometres", 1e6}};

struct Spot {
  double x, y;  // metres
  double turn;  // heading, radians
};
inline const Spot kPlaces[] = {
    {0.0, 0.0, 0.0}, {0.0, 0.0, kPi / 2.0}, {1e7, 0.0, kPi}, {-7.07e6, 7.07e6, -2.3}, {3.1e6, -9.4e6, 0.7},
};

// The manoeuvre's legs from the placed first section on (its steering already set by the placing), in a
// drawing of `metre` units per metre, and the path recalculated; false when it cannot be.
inline bool DriveLegs(PathHeader *path, PathSection *first, const Manoeuvre &m, double metre) {
  for (size_t i = 0; i < m.legs.size(); ++i) {
    PathSection *s = i == 0 ? first : CreatePathSection(path, nullptr, nullptr);
    s->Command = 2;
    s->Direction = m.legs[i].direction;
    s->RequestedLengthInDU = m.legs[i].metres * metre;
    s->RequestedSteeringAngle = m.legs[i].steering;
  }
  return RecalculatePath(path, first, 0, 0, 0, 0) == 1;
}

}  // namespace unit_scale
