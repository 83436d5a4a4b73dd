/*
** Curve parameters of the host's line and 3D polyline (see VdDbEntities.h).
*/
#include "platform/vendrak/VdDbEntities.h"

#include <algorithm>
#include <cmath>

// Gives curves a parameter range and turns a parameter into a point. The base versions answer
// Vd_eNotApplicable, which a curve class keeps until it overrides them. A line's parameter is the
// distance from its start; a 3D polyline's is a vertex index plus the fraction of the way to the
// next vertex.
VdStatus VdDbCurve::getStartParam(double &) const { return Vd_eNotApplicable; }
VdStatus VdDbCurve::getEndParam(double &) const { return Vd_eNotApplicable; }
VdStatus VdDbCurve::getPointAtParam(double, VdGePoint3d &) const { return Vd_eNotApplicable; }

VdStatus VdDbLine::getStartParam(double &param) const {
  param = 0.0;
  return Vd_eOk;
}

VdStatus VdDbLine::getEndParam(double &param) const {
  param = start_.distanceTo(end_);
  return Vd_eOk;
}

VdStatus VdDbLine::getPointAtParam(double param, VdGePoint3d &point) const {
  const double length = start_.distanceTo(end_);
  // Written as a negated range so that NaN is refused too.
  if (!(param >= 0.0 && param <= length)) return Vd_eInvalidInput;
  const double f = length > 0.0 ? param / length : 0.0;
  point = VdGePoint3d(start_.x + f * (end_.x - start_.x), start_.y + f * (end_.y - start_.y),
                      start_.z + f * (end_.z - start_.z));
  return Vd_eOk;
}

VdStatus VdDb3dPolyline::getStartParam(double &param) const {
  if (vertices_.empty()) return Vd_eNotApplicable;
  param = 0.0;
  return Vd_eOk;
}

VdStatus VdDb3dPolyline::getEndParam(double &param) const {
  if (vertices_.empty()) return Vd_eNotApplicable;
  // Closing adds a segment back to the first vertex: 4 vertices end at 3 when open, at 4 when
  // closed.
  param = double(vertices_.size() - 1) + (closed_ && vertices_.size() > 2 ? 1.0 : 0.0);
  return Vd_eOk;
}

VdStatus VdDb3dPolyline::getPointAtParam(double param, VdGePoint3d &point) const {
  double end = 0.0;
  if (getEndParam(end) != Vd_eOk) return Vd_eNotApplicable;
  if (!(param >= 0.0 && param <= end)) return Vd_eInvalidInput;
  // The end parameter stays on the last segment with f = 1: on 4 closed vertices, 4 gives i = 3
  // and b wraps to vertex 0.
  const size_t i = std::min(size_t(param), vertices_.size() > 1 ? size_t(end) - 1 : size_t(0));
  const double f = param - double(i);
  const VdGePoint3d &a = vertices_[i], &b = vertices_[(i + 1) % vertices_.size()];
  point = VdGePoint3d(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z));
  return Vd_eOk;
}
