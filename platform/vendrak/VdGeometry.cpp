/*
** The host's geometry values.
*/
#include "platform/vendrak/VdGeometry.h"

#include <algorithm>
#include <cmath>

double VdGeVector3d::length() const { return std::sqrt(x * x + y * y + z * z); }

// Only the last column is filled, so points move while vectors, whose apply skips that column,
// stay as they are.
VdGeMatrix3d VdGeMatrix3d::translation(const VdGeVector3d &v) {
  VdGeMatrix3d m;
  m.entry[0][3] = v.x;
  m.entry[1][3] = v.y;
  m.entry[2][3] = v.z;
  return m;
}

// The angle is in radians and turns counter-clockwise seen from the tip of the axis; the axis may
// have any length.
VdGeMatrix3d VdGeMatrix3d::rotation(double angle, const VdGeVector3d &axis, const VdGePoint3d &center) {
  const double len = axis.length();
  // An axis of zero length falls back to (0, 0, 1), which also avoids dividing by zero.
  const double ux = len > 0 ? axis.x / len : 0, uy = len > 0 ? axis.y / len : 0, uz = len > 0 ? axis.z / len : 1;
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  VdGeMatrix3d r;
  // Axis-angle form of the rotation. About Z by a quarter turn c = 0, s = 1 and t = 1, so (1, 0,
  // 0) goes to (0, 1, 0).
  const double rot[3][3] = {{t * ux * ux + c, t * ux * uy - s * uz, t * ux * uz + s * uy},
                            {t * ux * uy + s * uz, t * uy * uy + c, t * uy * uz - s * ux},
                            {t * ux * uz - s * uy, t * uy * uz + s * ux, t * uz * uz + c}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.entry[i][j] = rot[i][j];
  const VdGeVector3d toOrigin(-center.x, -center.y, -center.z);
  // The rightmost factor acts first: the centre goes to the origin, the turn happens there, and
  // the last move brings it back, so the centre stays fixed.
  return translation({center.x, center.y, center.z}) * r * translation(toOrigin);
}

VdGeMatrix3d VdGeMatrix3d::scaling(double factor, const VdGePoint3d &center) {
  VdGeMatrix3d m;
  for (int i = 0; i < 3; ++i) m.entry[i][i] = factor;
  // This offset keeps the centre in place. With factor 2 and center.x 10 it is -10, so x = 10
  // stays 10 and x = 12 becomes 14.
  m.entry[0][3] = center.x * (1 - factor);
  m.entry[1][3] = center.y * (1 - factor);
  m.entry[2][3] = center.z * (1 - factor);
  return m;
}

VdGeMatrix3d VdGeMatrix3d::operator*(const VdGeMatrix3d &o) const {
  VdGeMatrix3d m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += entry[i][k] * o.entry[k][j];
      m.entry[i][j] = sum;
    }
  return m;
}

VdGePoint3d VdGeMatrix3d::apply(const VdGePoint3d &p) const {
  const double in[4] = {p.x, p.y, p.z, 1.0};
  double out[4];
  for (int i = 0; i < 4; ++i) out[i] = entry[i][0] * in[0] + entry[i][1] * in[1] + entry[i][2] * in[2] + entry[i][3] * in[3];
  // A zero w is replaced by 1 to avoid the division; the matrices built above all give w = 1.
  const double w = out[3] != 0 ? out[3] : 1.0;
  return {out[0] / w, out[1] / w, out[2] / w};
}

// The translation column is left out because a direction has no position. The result is not
// normalised, so a scaling changes its length.
VdGeVector3d VdGeMatrix3d::apply(const VdGeVector3d &v) const {
  return {entry[0][0] * v.x + entry[0][1] * v.y + entry[0][2] * v.z, entry[1][0] * v.x + entry[1][1] * v.y + entry[1][2] * v.z,
          entry[2][0] * v.x + entry[2][1] * v.y + entry[2][2] * v.z};
}

double VdGeMatrix3d::scale() const {
  // Unit columns within this distance count as exactly 1, so rotations pass a comparison with 1.0.
  constexpr double kUnitTolerance = 1e-12;
  double largest = 0.0;
  bool allUnit = true;
  for (int j = 0; j < 3; ++j) {
    const double len = VdGeVector3d(entry[0][j], entry[1][j], entry[2][j]).length();
    allUnit = allUnit && std::fabs(len - 1.0) <= kUnitTolerance;
    largest = std::max(largest, len);
  }
  // One column off unit length is enough to return the largest: lengths 1, 1 and 2 give 2.
  return allUnit ? 1.0 : largest;
}
