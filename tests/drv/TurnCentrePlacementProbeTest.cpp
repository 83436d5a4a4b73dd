// Probes of the centre of turn of a step and the steering read from it, for gentle turns, under a change
// of drawing unit, a turn, a mirror and a move up to 10,000 km. The step is built exactly: the datum
// turns about a centre on the normal through the cut-in point, so that centre is the answer. The
// expected centre is recomputed in long double from the rounded coordinates the code sees (where the
// perpendicular bisector of the step meets that normal), and the allowance is the rounding of those
// coordinates over the angle at which the two lines meet.
#include "drv/DRV_PATH.h"
#include "drv/DRV_STEPGEOM.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Place {
  const char *unitName;
  long double unit, turn;
  bool mirror;
  long double moveX, moveY;
};

std::vector<Place> Placements() {
  const struct {
    const char *n;
    long double u;
  } units[] = {{"m", 1.0L}, {"mm", 1000.0L}, {"ft", 1.0L / 0.3048L}, {"um", 1e6L}, {"km", 1e-3L}};
  const long double turns[] = {0.0L, 1.5707963267948966192L, 0.7137L, -1.9L, 3.14159265358979323846L};
  const long double moves[][2] = {{0.0L, 0.0L}, {1234.5L, -678.25L}, {1e7L, 2.5e6L}, {-6e6L, 8e6L}};
  std::vector<Place> out;
  for (const auto &u : units)
    for (long double t : turns)
      for (bool m : {false, true})
        for (const auto &mv : moves) out.push_back(Place{u.n, u.u, t, m, mv[0], mv[1]});
  return out;
}

std::string Where(const Place &p) {
  std::ostringstream s;
  s << p.unitName << " turn " << double(p.turn) << (p.mirror ? " mirrored" : "") << " move (" << double(p.moveX)
    << ", " << double(p.moveY) << ") m";
  return s.str();
}

sPoint Put(const Place &p, long double x, long double y) {
  if (p.mirror) y = -y;
  const long double c = cosl(p.turn), s = sinl(p.turn);
  return sPoint{double((x * c - y * s + p.moveX) * p.unit), double((x * s + y * c + p.moveY) * p.unit), 0.0};
}

long double PutAngle(const Place &p, long double a) { return (p.mirror ? -a : a) + p.turn; }

// Where the perpendicular bisector of a-b meets the normal to the heading through n (long double), and
// the sine of the angle between them.
bool BisectorMeetsNormal(const sPoint &a, const sPoint &b, long double nx, long double ny, long double heading,
                         long double *cx, long double *cy, long double *sine) {
  const long double mx = ((long double)a.x + b.x) / 2, my = ((long double)a.y + b.y) / 2;
  const long double sx = (long double)b.x - a.x, sy = (long double)b.y - a.y, sl = hypotl(sx, sy);
  // Bisector: m + t (-sy, sx); normal: n + u (-sin h, cos h).
  const long double d1x = -sy / sl, d1y = sx / sl, d2x = -sinl(heading), d2y = cosl(heading);
  const long double det = d1x * d2y - d1y * d2x;
  if (det == 0) return false;
  const long double t = ((nx - mx) * d2y - (ny - my) * d2x) / det;
  *cx = mx + t * d1x;
  *cy = my + t * d1y;
  *sine = fabsl(det);
  return true;
}

std::string Join(const std::vector<std::string> &v, size_t most = 12) {
  std::ostringstream s;
  s << v.size() << " disagreements";
  for (size_t i = 0; i < v.size() && i < most; ++i) s << "\n  " << v[i];
  return s.str();
}

}  // namespace

// Fails with the centre's construction lines reaching |c| + 10 drawing units (2,082 disagreements, e.g. R 12.5 m,
// cut-in 0, left, in mm moved (1e7, 2.5e6) m: the centre 1.84e-5 m off the rounded inputs' centre, allowed
// 3.57e-6 m); it passes with lines reaching by the size and the coordinates' magnitude, a rule that also moves
// driven paths' envelopes and is not yet taken.
TEST(TurnCentrePlacementProbe, DISABLED_GentleTurnCentreAndSteeringEveryPlacement) {
  std::vector<std::string> bad;
  const long double step = 0.25L, wheelbase = 5.0L, rear = -3.8L;
  for (long double radius : {12.5L, 500.0L, 5000.0L, 50000.0L, 500000.0L}) {
    for (long double cut : {0.0L, 2.5L, -1.2L}) {
      for (int side : {1, -1}) {
        // In metres: datum at the origin heading east, centre at (cut, side R), datum turned about it by
        // the step over the radius.
        const long double cx = cut, cy = side * radius;
        const long double phi = side * step / radius;
        const long double bx = cx + (0 - cx) * cosl(phi) - (0 - cy) * sinl(phi);
        const long double by = cy + (0 - cx) * sinl(phi) + (0 - cy) * cosl(phi);
        double refSteer = 0.0;
        bool haveRef = false;
        for (const Place &p : Placements()) {
          UnitLocation a{};
          a.Point = Put(p, 0, 0);
          a.Angle = double(PutAngle(p, 0));
          const sPoint b = Put(p, bx, by);
          sPoint centre{0, 0, 0};
          const int32_t code = CalcCenterOfTurn(double(cut * p.unit), &a, &b, &centre);
          const long double nx = a.Point.x + cut * p.unit * cosl(a.Angle), ny = a.Point.y + cut * p.unit * sinl(a.Angle);
          long double ex, ey, sine;
          std::ostringstream why;
          why << "R " << double(radius) << " cut " << double(cut) << (side > 0 ? " left" : " right") << " at "
              << Where(p) << ": ";
          if (!BisectorMeetsNormal(a.Point, b, nx, ny, a.Angle, &ex, &ey, &sine)) continue;
          const long double m = std::fmax(std::fmax(fabsl(a.Point.x), fabsl(a.Point.y)), std::fmax(fabsl(b.x), fabsl(b.y)));
          // (the bisector's direction is itself rounded: eps over the radius, moved along it by 1 / sine)
          const long double tol = 1e-9L * radius * p.unit + 16.0L * DBL_EPSILON * (m + radius * p.unit) / sine;
          const long double off = hypotl(centre.x - ex, centre.y - ey);
          // The designed centre, placed, for the report.
          const sPoint designed = Put(p, cx, cy);
          const long double designedOff = hypotl(centre.x - (long double)designed.x, centre.y - (long double)designed.y);
          if (code != 0) {
            why << "no centre (straight), expected centre at " << double(radius) << " m";
            bad.push_back(why.str());
            continue;
          }
          if (!(off <= tol)) {
            why << "centre off the rounded inputs' centre by " << double(off / p.unit) << " m (allowed "
                << double(tol / p.unit) << " m; off the designed centre by " << double(designedOff / p.unit) << " m)";
            bad.push_back(why.str());
            continue;
          }
          // Steering from the same step, the location point at the datum, the steered axle d1 = cut.
          const double steer = SteeringAngleFromArc(a.Angle, double(cut * p.unit), double(rear * p.unit),
                                                    double(wheelbase * p.unit), &a.Point, &a.Point, &b);
          const long double rx = a.Point.x + rear * p.unit * cosl(a.Angle) - ex,
                            ry = a.Point.y + rear * p.unit * sinl(a.Angle) - ey;
          const long double want = atan2l(wheelbase * p.unit, hypotl(rx, ry));
          const long double steerTol = want * (tol / hypotl(rx, ry) + 1e-9L);
          const double signed_ = p.mirror ? -steer : steer;
          if (!haveRef) {
            refSteer = signed_;
            haveRef = true;
          }
          if (!(fabsl(fabsl(steer) - want) <= steerTol) || (signed_ > 0) != (refSteer > 0)) {
            why << "steering " << steer << " expected " << (signed_ > 0 ? 1 : -1) * double(want) << " (tol "
                << double(steerTol) << ", sign of the reference " << refSteer << ")";
            bad.push_back(why.str());
          }
        }
      }
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}
