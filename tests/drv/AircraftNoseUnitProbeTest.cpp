// Probe of the aircraft nose arc under a change of drawing unit: the same fuselage (width and nose
// length) drawn in metres, millimetres, feet, micrometres and kilometres must give the same nose, its
// radius and depth scaled, half-angle equal.
#include "drv/DRV_OUTLINE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

// Fails (9 of 15): the fixed-point search stops once its depth changes by at most 0.01 drawing units
// (kNoseTolerance), so it stops after fewer steps in metres and kilometres than in millimetres.
// Reproduction: a fuselage 3 m wide with a 2 m nose: AircraftNoseArc(3, 2) in m gives depth d 0.329419 m,
// R 0.544165 m, a 1.165127 (signs negative); AircraftNoseArc(3000, 2000) in mm gives d 329.4835 mm, R
// 544.1235 mm, a 1.165306; AircraftNoseArc(0.003, 0.002) in km gives d 0.309017 m, R 0.559017 m, a
// 1.107149: the nose is 2 cm shallower drawn in km, 64 micrometres deeper drawn in mm.
TEST(AircraftNoseUnitProbe, DISABLED_SameNoseInEveryUnit) {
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
