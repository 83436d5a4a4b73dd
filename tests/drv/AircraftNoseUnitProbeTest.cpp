// Probe of the aircraft nose arc under a change of drawing unit: the same fuselage (width and nose
// length) drawn in metres, millimetres, feet, micrometres and kilometres must give the same nose, its
// radius and depth scaled, half-angle equal.
#include "drv/DRV_OUTLINE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

// The search used to stop once its depth changed by at most 0.01 drawing units, after fewer steps in
// metres and kilometres than in millimetres: a fuselage 3 m wide with a 2 m nose gave depth 0.329419 m
// in m, 329.4835 mm in mm and 0.309017 m in km (converged: 0.3294835 m, R 0.5441234 m).
TEST(AircraftNoseUnitProbe, SameNoseInEveryUnit) {
  const struct {
    const char *name;
    double unit;
  } units[] = {{"m", 1.0}, {"mm", 1000.0}, {"ft", 1.0 / 0.3048}, {"um", 1e6}, {"km", 1e-3}};
  const double cases[][2] = {{3.95, 37.57 * 0.15}, {6.2, 8.0}, {3.0, 2.0}};
  std::vector<std::string> bad;
  for (const auto &c : cases) {
    AircraftNose ref{};
    ASSERT_EQ(AircraftNoseArc(c[0], c[1], &ref), 1);
    for (const auto &u : units) {
      AircraftNose got{};
      const int32_t code = AircraftNoseArc(c[0] * u.unit, c[1] * u.unit, &got);
      const double R = got.R / u.unit, d = got.d / u.unit;
      if (code != 1 || std::fabs(R - ref.R) > 1e-6 * std::fabs(ref.R) || std::fabs(d - ref.d) > 1e-6 * std::fabs(ref.d) ||
          std::fabs(got.a - ref.a) > 1e-6 * std::fabs(ref.a)) {
        std::ostringstream s;
        s.precision(12);
        s << "F " << c[0] << " N " << c[1] << " m in " << u.name << ": R " << R << " d " << d << " a " << got.a
          << "; in m R " << ref.R << " d " << ref.d << " a " << ref.a;
        bad.push_back(s.str());
      }
    }
  }
  std::ostringstream all;
  for (const auto &b : bad) all << "\n  " << b;
  EXPECT_TRUE(bad.empty()) << bad.size() << " disagreements" << all.str();
}
