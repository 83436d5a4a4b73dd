/*
** The host's geometry values: points, vectors and 4x4 matrices.
**
** A matrix is row-major with the translation in column 4 (entry [r][3]); it maps a point p to M * p.
** scale() is exactly 1.0 whenever every column of the 3x3 part has a length within 1e-12 of 1, so that a
** rotation (whose columns are unit vectors up to rounding) is never mistaken for a scaling by a caller
** that compares with 1.0 exactly.
*/
#pragma once

struct VdGeVector3d {
  double x = 0.0, y = 0.0, z = 0.0;
  VdGeVector3d() = default;
  VdGeVector3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
  double length() const;
  friend bool operator==(const VdGeVector3d &a, const VdGeVector3d &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

struct VdGePoint3d {
  double x = 0.0, y = 0.0, z = 0.0;
  VdGePoint3d() = default;
  VdGePoint3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
  VdGePoint3d operator+(const VdGeVector3d &v) const { return {x + v.x, y + v.y, z + v.z}; }
  VdGeVector3d operator-(const VdGePoint3d &p) const { return {x - p.x, y - p.y, z - p.z}; }
  double distanceTo(const VdGePoint3d &p) const { return (*this - p).length(); }
  friend bool operator==(const VdGePoint3d &a, const VdGePoint3d &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  friend bool operator!=(const VdGePoint3d &a, const VdGePoint3d &b) { return !(a == b); }
};

struct VdGeMatrix3d {
  double entry[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static VdGeMatrix3d translation(const VdGeVector3d &v);
  static VdGeMatrix3d rotation(double angle, const VdGeVector3d &axis, const VdGePoint3d &center);
  static VdGeMatrix3d scaling(double factor, const VdGePoint3d &center);
  // The product this * other (other applied first).
  VdGeMatrix3d operator*(const VdGeMatrix3d &other) const;
  VdGePoint3d apply(const VdGePoint3d &p) const;
  VdGeVector3d apply(const VdGeVector3d &v) const;
  // The largest column length of the 3x3 part; exactly 1.0 when every column is of unit length within
  // 1e-12.
  double scale() const;
};
