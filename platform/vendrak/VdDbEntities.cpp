/*
** The host's own entity kinds and the proxies of the host stand-in.
*/
#include "platform/vendrak/VdDbEntities.h"

#include "platform/vendrak/VdDbCurveEntities.h"
#include "platform/vendrak/VdDb3dEntities.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbSurface.h"
#include "platform/vendrak/VdViewports.h"

#include <cmath>

// Holds the simple drawing entities and moves their fields in and out of two formats, a labelled
// binary stream and DXF groups. Setters call assertWriteEnabled before they touch a field, while
// the subTransformBy methods change the fields directly. The field methods run the base class
// first and then handle their own values in a fixed order, so an out method and its in method must
// be changed together. Angles are held in radians, and shared helpers turn them into degrees and
// points into plane coordinates for DXF. The proxies keep the remainder of a record and write it
// back after the base fields.
VD_DEFINE_MEMBERS(VdDbCurve, VdDbEntity, u"")
VD_DEFINE_MEMBERS(VdDbLine, VdDbCurve, u"LINE")
VD_DEFINE_MEMBERS(VdDbPoint, VdDbEntity, u"POINT")
VD_DEFINE_MEMBERS(VdDbCircle, VdDbEntity, u"CIRCLE")
VD_DEFINE_MEMBERS(VdDbArc, VdDbEntity, u"ARC")
VD_DEFINE_MEMBERS(VdDbPolyline, VdDbEntity, u"LWPOLYLINE")
VD_DEFINE_MEMBERS(VdDb3dPolyline, VdDbCurve, u"POLYLINE")
VD_DEFINE_MEMBERS(VdDbText, VdDbEntity, u"TEXT")
VD_DEFINE_MEMBERS(VdDbHatch, VdDbEntity, u"HATCH")
VD_DEFINE_MEMBERS(VdDbBlockReference, VdDbEntity, u"INSERT")
VD_DEFINE_MEMBERS(VdDbProxyObject, VdDbObject, u"ACAD_PROXY_OBJECT")
VD_DEFINE_MEMBERS(VdDbProxyEntity, VdDbEntity, u"ACAD_PROXY_ENTITY")

namespace {

constexpr double kPi = 3.14159265358979323846;

// Bounds a count read from a filer by what is left (each item at least perItem values).
bool CountFits(int64_t count, size_t left, size_t perItem) { return count >= 0 && uint64_t(count) * perItem <= left; }

// What is left is counted in values for the binary form and in groups for DXF, so the perItem
// handed to CountFits must match the form being read. With 12 left and 5 per item, a count of 2
// passes (10) and 3 fails (15); a negative count fails before it is cast to unsigned.
size_t DwgLeft(const VdDwgFiler *f) { return f->values().size() - f->position(); }
size_t DxfLeft(const VdDxfFiler *f) { return f->groups().size() - f->position(); }

// n made a unit vector (false for a zero or non-finite one, *unit kept).
bool UnitNormal(const VdGeVector3d &n, VdGeVector3d *unit) {
  const double length = n.length();
  // The negated comparison also refuses a NaN length, for which length > 0.0 is false just as it
  // is for zero.
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  *unit = VdGeVector3d(n.x / length, n.y / length, n.z / length);
  return true;
}

// A plane normal in the binary form (always) and in DXF (group 210, only when not the default).
void ReadNormal(VdDwgFiler *f, VdGeVector3d *normal) {
  VdGePoint3d p;
  f->readPoint3d(u"Normal", &p);
  // A normal that cannot be made a unit vector becomes +z, so the field ends up with unit length
  // whatever the stream held. The plane conversions below depend on that.
  if (!UnitNormal(VdGeVector3d(p.x, p.y, p.z), normal)) *normal = VdGeVector3d(0, 0, 1);
}
// DXF keeps the points of a planar entity with a normal in the plane's own coordinates (the arbitrary
// axis rule): the x axis is Wy x N when N lies within 1/64 of the z axis, else Wz x N.
struct PlaneAxes {
  // For a unit n the three vectors are of unit length and at right angles, which is what lets
  // VdPlaneToWorld undo VdWorldToPlane without a general matrix inverse.
  VdGeVector3d x, y, n;
};
// The order of the arguments matters: swapping them flips the sign of the result and so would
// mirror the plane axes.
VdGeVector3d Cross(const VdGeVector3d &a, const VdGeVector3d &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// n must already be a unit vector. Only x is normalised here, while n is taken over as it is and y
// gets its length from n and x.
PlaneAxes AxesOf(const VdGeVector3d &n) {
  PlaneAxes a;
  a.n = n;
  // Close to the z axis Wz x N shrinks towards zero and its direction becomes unstable, hence the
  // other reference axis there. For n = (0,0,1) the result is x = (1,0,0) and y = (0,1,0), so
  // plane and world coordinates are then the same.
  const bool nearZ = std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64;
  UnitNormal(Cross(nearZ ? VdGeVector3d(0, 1, 0) : VdGeVector3d(0, 0, 1), n), &a.x);
  // n and x are perpendicular unit vectors, so y has unit length without a further division, and N
  // x X in this order keeps the system right-handed.
  a.y = Cross(n, a.x);
  return a;
}
}  // namespace

// Projects the point on the three plane axes; the third coordinate is the distance along the
// normal. For n = (1,0,0) the axes are x = (0,1,0) and y = (0,0,1), so the world point (5,2,3)
// becomes (2,3,5).
VdGePoint3d VdWorldToPlane(const VdGePoint3d &p, const VdGeVector3d &n) {
  const PlaneAxes a = AxesOf(n);
  auto dot = [&](const VdGeVector3d &v) { return p.x * v.x + p.y * v.y + p.z * v.z; };
  return {dot(a.x), dot(a.y), dot(a.n)};
}
// The inverse of VdWorldToPlane: it adds up the plane axes weighted by the coordinates. With n =
// (1,0,0) the plane point (2,3,5) gives (5,2,3) again. Both directions must take their axes from
// AxesOf, or a DXF round trip would move the entity.
VdGePoint3d VdPlaneToWorld(const VdGePoint3d &p, const VdGeVector3d &n) {
  const PlaneAxes a = AxesOf(n);
  return {p.x * a.x.x + p.y * a.y.x + p.z * a.n.x, p.x * a.x.y + p.y * a.y.y + p.z * a.n.y,
          p.x * a.x.z + p.y * a.y.z + p.z * a.n.z};
}

namespace {

void WriteDxfNormal(VdDxfFiler *f, const VdGeVector3d &normal) {
  // The comparison is exact, so even a tiny tilt is written. ReadDxfNormal fills in the same
  // default when the group is absent.
  if (!(normal == VdGeVector3d(0, 0, 1))) f->writePoint3d(210, VdGePoint3d(normal.x, normal.y, normal.z));
}
void ReadDxfNormal(VdDxfFiler *f, VdGeVector3d *normal) {
  *normal = VdGeVector3d(0, 0, 1);
  // Looks at the next group without consuming it. Without this test, the group that follows an
  // omitted normal would be taken for the normal.
  if (!f->nextCodeIs(210)) return;
  VdGePoint3d p;
  f->readPoint3d(210, &p);
  if (!UnitNormal(VdGeVector3d(p.x, p.y, p.z), normal)) *normal = VdGeVector3d(0, 0, 1);
}

// The angle of the transformed x axis: how far a rotation turns angles in the xy plane.
double TurnOf(const VdGeMatrix3d &m) {
  // A quarter turn sends (1,0,0) to (0,1,0), and atan2(1, 0) gives pi/2. A positive uniform scale
  // lengthens both components alike and leaves the angle as it is.
  const VdGeVector3d x = m.apply(VdGeVector3d(1, 0, 0));
  return std::atan2(x.y, x.x);
}

}  // namespace

// VdDxfRadiansFromDegrees tests its candidates with this very expression, so a change to the
// arithmetic here also changes which radian values it picks.
double VdDxfDegreesFromRadians(double radians) { return radians * (180.0 / kPi); }

double VdDxfRadiansFromDegrees(double degrees) {
  const double guess = degrees * (kPi / 180.0);
  // A NaN or infinite value is passed on as it is, since stepping to its neighbours could not give
  // a usable match.
  if (!std::isfinite(guess)) return guess;
  // The nearest radian value a few steps around the guess that writes exactly these degrees again.
  double up = guess, down = guess;
  // Step 0 tests the guess itself, and the later steps move one representable double further out
  // on both sides, so up to seven neighbours each way are tried.
  for (int step = 0; step < 8; ++step) {
    if (VdDxfDegreesFromRadians(up) == degrees) return up;
    if (VdDxfDegreesFromRadians(down) == degrees) return down;
    up = std::nextafter(up, INFINITY);
    down = std::nextafter(down, -INFINITY);
  }
  // No neighbour gives back the exact degrees, so the plain product has to do, and writing it
  // again may differ in the last digits.
  return guess;
}

// ---- line -----------------------------------------------------------------------------------------

VdStatus VdDbLine::setStartPoint(const VdGePoint3d &p) {
  // The setters in this document share this pattern: a refused write returns its own status and
  // leaves the field as it was.
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  start_ = p;
  return Vd_eOk;
}

VdStatus VdDbLine::setEndPoint(const VdGePoint3d &p) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  end_ = p;
  return Vd_eOk;
}

// Both ends go through the same matrix, which is enough because an affine map takes a straight
// line to a straight line.
VdStatus VdDbLine::subTransformBy(const VdGeMatrix3d &m) {
  start_ = m.apply(start_);
  end_ = m.apply(end_);
  return Vd_eOk;
}

// Calls VdDbEntity directly although the class is declared on top of VdDbCurve, so fields stored
// by a dwgOutFields in VdDbCurve would not be written here. The same holds for the other field
// methods of this class.
VdStatus VdDbLine::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writePoint3d(u"Start", start_);
  f->writePoint3d(u"End", end_);
  // The single writes are not checked one by one; the state of the filer after the last one
  // decides the result.
  return VdFilerResult(f->filerStatus());
}

// Reads in the order dwgOutFields wrote, base fields first. The values go straight into the
// members, so a failed read can leave the line partly changed.
VdStatus VdDbLine::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  f->readPoint3d(u"Start", &start_);
  f->readPoint3d(u"End", &end_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbLine::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  // Group 100 names the class whose fields follow. dxfInFields looks for the same name before it
  // reads group 10, so the two strings must stay equal.
  f->writeString(100, u"AcDbLine");
  f->writePoint3d(10, start_);
  f->writePoint3d(11, end_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbLine::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  // A record without this class section is refused before either end point is touched; the entity
  // fields of the base have been read by then.
  if (!f->atSubclassData(u"AcDbLine")) return Vd_eWrongSubclass;
  f->readPoint3d(10, &start_);
  f->readPoint3d(11, &end_);
  return VdFilerResult(f->filerStatus());
}

// ---- point ----------------------------------------------------------------------------------------

VdStatus VdDbPoint::setPosition(const VdGePoint3d &p) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  position_ = p;
  return Vd_eOk;
}

// A point has no size or direction here, so the position is the only thing that a matrix changes.
VdStatus VdDbPoint::subTransformBy(const VdGeMatrix3d &m) {
  position_ = m.apply(position_);
  return Vd_eOk;
}

VdStatus VdDbPoint::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writePoint3d(u"Position", position_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbPoint::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  f->readPoint3d(u"Position", &position_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbPoint::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbPoint");
  f->writePoint3d(10, position_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbPoint::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  // The marker is tested before the read so that a group 10 of some other section is not taken for
  // the position.
  if (!f->atSubclassData(u"AcDbPoint")) return Vd_eWrongSubclass;
  f->readPoint3d(10, &position_);
  return VdFilerResult(f->filerStatus());
}

// ---- circle ---------------------------------------------------------------------------------------

VdStatus VdDbCircle::setCenter(const VdGePoint3d &p) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  center_ = p;
  return Vd_eOk;
}

VdStatus VdDbCircle::setRadius(double r) {
  // Written as !(r > 0.0) so that NaN is refused together with zero and negative radii, and before
  // assertWriteEnabled is called.
  if (!(r > 0.0)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  radius_ = r;
  return Vd_eOk;
}

VdStatus VdDbCircle::setNormal(const VdGeVector3d &n) {
  VdGeVector3d unit;
  // The normal is stored at unit length whatever length the caller gives: (0,0,5) is kept as
  // (0,0,1). A zero or non-finite vector returns an error and changes nothing.
  if (!UnitNormal(n, &unit)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  normal_ = unit;
  return Vd_eOk;
}

VdStatus VdDbCircle::subTransformBy(const VdGeMatrix3d &m) {
  center_ = m.apply(center_);
  // One factor serves the whole circle, so the result is again a circle; a matrix that scales its
  // axes differently cannot be expressed by a single radius.
  radius_ *= m.scale();
  // The result of UnitNormal is ignored on purpose of its contract: if the transformed normal has
  // no usable length, normal_ keeps its old value and stays a unit vector.
  UnitNormal(m.apply(normal_), &normal_);
  return Vd_eOk;
}

VdStatus VdDbCircle::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writePoint3d(u"Center", center_);
  f->writeDouble(u"Radius", radius_);
  // The binary form stores the normal even when it is the default, and the centre in world
  // coordinates. The DXF form differs on both points.
  f->writePoint3d(u"Normal", VdGePoint3d(normal_.x, normal_.y, normal_.z));
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbCircle::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  f->readPoint3d(u"Center", &center_);
  f->readDouble(u"Radius", &radius_);
  ReadNormal(f, &normal_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbCircle::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbCircle");
  // Group 10 is in the coordinates of the circle's plane. With the normal (1,0,0), the centre
  // (5,2,3) is written as (2,3,5).
  f->writePoint3d(10, VdWorldToPlane(center_, normal_));
  f->writeDouble(40, radius_);
  WriteDxfNormal(f, normal_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbCircle::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbCircle")) return Vd_eWrongSubclass;
  f->readPoint3d(10, &center_);
  f->readDouble(40, &radius_);
  ReadDxfNormal(f, &normal_);
  // This has to wait until the normal is known, and the normal comes after the centre in the
  // record. Until then center_ holds plane coordinates.
  center_ = VdPlaneToWorld(center_, normal_);
  return VdFilerResult(f->filerStatus());
}

// ---- arc ------------------------------------------------------------------------------------------

VdStatus VdDbArc::set(const VdGePoint3d &center, double radius, double startAngle, double endAngle) {
  // As with the circle, the negated test also turns away NaN. The two angles are taken as they
  // come and are not brought into the range of one turn.
  if (!(radius > 0.0)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  center_ = center;
  radius_ = radius;
  start_ = startAngle;
  end_ = endAngle;
  return Vd_eOk;
}

VdStatus VdDbArc::subTransformBy(const VdGeMatrix3d &m) {
  const double turn = TurnOf(m);
  center_ = m.apply(center_);
  radius_ *= m.scale();
  // Turning both ends by the same amount keeps the sweep. An arc from 0 to pi/2 under a quarter
  // turn runs from pi/2 to pi.
  start_ += turn;
  end_ += turn;
  return Vd_eOk;
}

VdStatus VdDbArc::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writePoint3d(u"Center", center_);
  f->writeDouble(u"Radius", radius_);
  f->writeDouble(u"StartAngle", start_);
  f->writeDouble(u"EndAngle", end_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbArc::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  f->readPoint3d(u"Center", &center_);
  f->readDouble(u"Radius", &radius_);
  f->readDouble(u"StartAngle", &start_);
  f->readDouble(u"EndAngle", &end_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbArc::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  // An arc is written as two sections: centre and radius under the circle's class name, then the
  // angles under the arc's own. The reader asks for both markers in this order.
  f->writeString(100, u"AcDbCircle");
  f->writePoint3d(10, center_);
  f->writeDouble(40, radius_);
  f->writeString(100, u"AcDbArc");
  // Angles are in radians in memory and in the binary form, and in degrees in DXF.
  f->writeDouble(50, VdDxfDegreesFromRadians(start_));
  f->writeDouble(51, VdDxfDegreesFromRadians(end_));
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbArc::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbCircle")) return Vd_eWrongSubclass;
  // The degrees go through locals so that start_ and end_ do not hold a value in the wrong unit,
  // not even when the second marker is missing.
  double start = 0, end = 0;
  f->readPoint3d(10, &center_);
  f->readDouble(40, &radius_);
  if (!f->atSubclassData(u"AcDbArc")) return Vd_eWrongSubclass;
  f->readDouble(50, &start);
  f->readDouble(51, &end);
  start_ = VdDxfRadiansFromDegrees(start);
  end_ = VdDxfRadiansFromDegrees(end);
  return VdFilerResult(f->filerStatus());
}

// ---- lightweight polyline -------------------------------------------------------------------------

VdStatus VdDbPolyline::addVertexAt(size_t index, const VdPolylineVertex &vertex) {
  // An index equal to the size is allowed and appends; for 3 vertices the valid values are 0 to 3.
  // The test also keeps the iterator passed to insert within the vector.
  if (index > vertices_.size()) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  vertices_.insert(vertices_.begin() + ptrdiff_t(index), vertex);
  return Vd_eOk;
}

VdStatus VdDbPolyline::setVertices(const std::vector<VdPolylineVertex> &vertices) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  vertices_ = vertices;
  return Vd_eOk;
}

VdStatus VdDbPolyline::setClosed(bool closed) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  closed_ = closed;
  return Vd_eOk;
}

VdStatus VdDbPolyline::setElevation(double elevation) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  elevation_ = elevation;
  return Vd_eOk;
}

VdStatus VdDbPolyline::subTransformBy(const VdGeMatrix3d &m) {
  const double scale = m.scale();
  for (VdPolylineVertex &v : vertices_) {
    // The vertices are stored in 2D, so each one is lifted to the common elevation first.
    // elevation_ must not change until the loop is done, or later vertices would be transformed
    // from a different height.
    const VdGePoint3d p = m.apply(VdGePoint3d(v.x, v.y, elevation_));
    v.x = p.x;
    v.y = p.y;
    // Widths are lengths and grow with the scale. The bulge is a ratio that describes the angle of
    // an arc segment, so a turn or a uniform scale leaves it alone.
    v.startWidth *= scale;
    v.endWidth *= scale;
  }
  if (!vertices_.empty()) elevation_ = m.apply(VdGePoint3d(0, 0, elevation_)).z;
  return Vd_eOk;
}

VdStatus VdDbPolyline::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writeBool(u"Closed", closed_);
  f->writeDouble(u"Elevation", elevation_);
  // The count goes ahead of the vertices because the reader needs it to size its vector and to
  // know where the record's vertices end.
  f->writeInt32(u"Count", int32_t(vertices_.size()));
  for (const VdPolylineVertex &v : vertices_) {
    f->writeDouble(u"X", v.x);
    f->writeDouble(u"Y", v.y);
    f->writeDouble(u"Bulge", v.bulge);
    f->writeDouble(u"StartWidth", v.startWidth);
    f->writeDouble(u"EndWidth", v.endWidth);
  }
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbPolyline::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  int32_t count = 0;
  f->readBool(u"Closed", &closed_);
  f->readDouble(u"Elevation", &elevation_);
  f->readInt32(u"Count", &count);
  // Five values belong to a vertex: x, y, bulge and two widths. The test comes before the
  // allocation, so a damaged count cannot ask for memory that the stream could not fill; vertices_
  // is still the old list if it fails.
  if (!CountFits(count, DwgLeft(f), 5)) return Vd_eDwgFilerError;
  vertices_.assign(size_t(count), VdPolylineVertex());
  for (VdPolylineVertex &v : vertices_) {
    f->readDouble(u"X", &v.x);
    f->readDouble(u"Y", &v.y);
    f->readDouble(u"Bulge", &v.bulge);
    f->readDouble(u"StartWidth", &v.startWidth);
    f->readDouble(u"EndWidth", &v.endWidth);
  }
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbPolyline::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbPolyline");
  f->writeInt32(90, int32_t(vertices_.size()));
  f->writeInt16(70, closed_ ? 1 : 0);
  f->writeDouble(38, elevation_);
  // Here the widths come before the bulge, while the binary form has the bulge first. x and y are
  // two separate groups, so a vertex takes five groups, as the reader's count test assumes.
  for (const VdPolylineVertex &v : vertices_) {
    f->writeDouble(10, v.x);
    f->writeDouble(20, v.y);
    f->writeDouble(40, v.startWidth);
    f->writeDouble(41, v.endWidth);
    f->writeDouble(42, v.bulge);
  }
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbPolyline::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbPolyline")) return Vd_eWrongSubclass;
  int32_t count = 0;
  int16_t flags = 0;
  f->readInt32(90, &count);
  f->readInt16(70, &flags);
  f->readDouble(38, &elevation_);
  // The count is checked against the groups that remain after the header. With 14 groups left, 2
  // vertices (10 groups) pass and 3 (15 groups) are refused.
  if (!CountFits(count, DxfLeft(f), 5)) return Vd_eDwgFilerError;
  vertices_.assign(size_t(count), VdPolylineVertex());
  for (VdPolylineVertex &v : vertices_) {
    f->readDouble(10, &v.x);
    f->readDouble(20, &v.y);
    f->readDouble(40, &v.startWidth);
    f->readDouble(41, &v.endWidth);
    f->readDouble(42, &v.bulge);
  }
  // Only bit 0 is looked at, so other flag bits in group 70 do not affect whether the polyline is
  // closed.
  closed_ = flags & 1;
  return VdFilerResult(f->filerStatus());
}

// ---- 3D polyline ----------------------------------------------------------------------------------

VdStatus VdDb3dPolyline::appendVertex(const VdGePoint3d &point) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  vertices_.push_back(point);
  // vertexHandles_ runs parallel to vertices_, one handle for each vertex. Outside a database
  // there is no source of handles, so 0 stands for "not given yet" until subAddedToDatabase fills
  // it in.
  vertexHandles_.push_back(database() ? database()->takeHandle() : 0);
  return Vd_eOk;
}

VdStatus VdDb3dPolyline::setClosed(bool closed) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  closed_ = closed;
  return Vd_eOk;
}

VdStatus VdDb3dPolyline::subTransformBy(const VdGeMatrix3d &m) {
  // The handles identify the vertices and not their places, so they stay as they are when the
  // points move.
  for (VdGePoint3d &p : vertices_) p = m.apply(p);
  return Vd_eOk;
}

// Gives out the handles that are still 0, for the vertices and for the closing SEQEND record.
// Handles that are already set, such as ones read from a drawing, are kept. database() must not be
// null at this point.
void VdDb3dPolyline::subAddedToDatabase() {
  for (uint64_t &h : vertexHandles_)
    if (!h) h = database()->takeHandle();
  if (!seqendHandle_) seqendHandle_ = database()->takeHandle();
}

// Writes two values per vertex and no count, so the caller has to write the count first. handles
// must be at least as long as vertices, because both are indexed with the same i.
void WriteHandledVertices(VdDwgFiler *f, const std::vector<VdGePoint3d> &vertices, const std::vector<uint64_t> &handles) {
  for (size_t i = 0; i < vertices.size(); ++i) {
    f->writePoint3d(u"Vertex", vertices[i]);
    f->writeInt64(u"VertexHandle", int64_t(handles[i]));
  }
}

// The counterpart of WriteHandledVertices. The caller must have checked count against what is
// left, since both vectors are allocated in full before the first read.
void ReadHandledVertices(VdDwgFiler *f, size_t count, std::vector<VdGePoint3d> *vertices, std::vector<uint64_t> *handles) {
  vertices->assign(count, VdGePoint3d());
  handles->assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    // Handles are unsigned in memory but travel as signed 64-bit values; the casts on the two
    // sides cancel out and keep all the bits.
    int64_t h = 0;
    f->readPoint3d(u"Vertex", &(*vertices)[i]);
    f->readInt64(u"VertexHandle", &h);
    (*handles)[i] = uint64_t(h);
  }
}

VdStatus VdDb3dPolyline::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writeBool(u"Closed", closed_);
  f->writeInt64(u"SeqendHandle", int64_t(seqendHandle_));
  f->writeInt32(u"Count", int32_t(vertices_.size()));
  WriteHandledVertices(f, vertices_, vertexHandles_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDb3dPolyline::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  int32_t count = 0;
  int64_t seqend = 0;
  f->readBool(u"Closed", &closed_);
  f->readInt64(u"SeqendHandle", &seqend);
  f->readInt32(u"Count", &count);
  // A vertex takes two values here, the point as one and its handle as the other.
  if (!CountFits(count, DwgLeft(f), 2)) return Vd_eDwgFilerError;
  ReadHandledVertices(f, size_t(count), &vertices_, &vertexHandles_);
  seqendHandle_ = uint64_t(seqend);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDb3dPolyline::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDb3dPolyline");
  // Group 66 announces that vertex records follow. The point in group 10 is a placeholder at the
  // origin; the real vertices come in records of their own.
  f->writeInt16(66, 1);
  f->writePoint3d(10, VdGePoint3d());
  // Bit 8 marks a 3D polyline and bit 1 a closed one, so the value is 8 when open and 9 when
  // closed.
  f->writeInt16(70, int16_t(8 | (closed_ ? 1 : 0)));
  const std::u16string layerName = layer();
  for (size_t i = 0; i < vertices_.size(); ++i) {
    // A vertex is a record with its own handle, the polyline as owner and the polyline's layer. No
    // count is written, so the SEQEND record after the loop is what ends the list for the reader.
    VdDxfWritePolylineVertexHead(f, vertexHandles_[i], objectId(), layerName, u"AcDb3dPolylineVertex");
    f->writePoint3d(10, vertices_[i]);
    f->writeInt16(70, 32);
  }
  f->writeMarkerHead(u"SEQEND", seqendHandle_, objectId(), layerName);
  return VdFilerResult(f->filerStatus());
}

// Writes the part that vertex records have in common; the caller adds the vertex's own fields
// right after it. VdDxfReadPolylineVertices expects the same sequence, with the caller's
// vertexSubclass as the last marker.
void VdDxfWritePolylineVertexHead(VdDxfFiler *f, uint64_t handle, const VdDbObjectId &owner,
                                  const std::u16string &layer, const char16_t *vertexSubclass) {
  f->writeMarkerHead(u"VERTEX", handle, owner, layer);
  f->writeString(100, u"AcDbVertex");
  f->writeString(100, vertexSubclass);
}

// Reads vertex records up to and including SEQEND. The heads are handled here, and readVertex must
// consume exactly the fields that follow the head, or the next marker will not be found. On
// success, handles has one entry for each readVertex call; seqend is set only when the closing
// record is reached.
VdStatus VdDxfReadPolylineVertices(VdDxfFiler *f, const char16_t *vertexSubclass,
                                   const std::function<bool()> &readVertex, std::vector<uint64_t> *handles,
                                   uint64_t *seqend) {
  handles->clear();
  VdDxfGroup marker, handle;
  std::u16string text;
  VdDbObjectId owner;
  for (;;) {
    // This is also what ends the loop on a truncated record: when no group can be read, the
    // function returns an error instead of waiting for a SEQEND.
    if (f->readGroup(&marker) != VdDxf_Ok || marker.code != 0) return Vd_eDwgFilerError;
    const bool vertex = marker.text == u"VERTEX";
    if (!vertex && marker.text != u"SEQEND") return Vd_eDwgFilerError;
    if (f->readGroup(&handle) != VdDxf_Ok || handle.code != 5) return Vd_eDwgFilerError;
    // Owner, class name and layer are read to move past them and are not kept. SEQEND has these
    // three groups as well, which is why they are read before the two kinds part.
    f->readObjectId(330, &owner);
    f->readString(100, &text);
    f->readString(8, &text);
    if (!vertex) {
      *seqend = uint64_t(handle.integer);
      break;
    }
    // SEQEND has left the loop by now; the two further class markers belong to vertices alone.
    if (!f->atSubclassData(u"AcDbVertex") || !f->atSubclassData(vertexSubclass)) return Vd_eWrongSubclass;
    // The filer is tested as well as the callback's answer, so a callback may return true without
    // checking its own reads. The handle is stored only after both tests pass.
    if (!readVertex() || f->filerStatus() != VdDxf_Ok) return Vd_eDwgFilerError;
    handles->push_back(uint64_t(handle.integer));
  }
  return f->filerStatus() == VdDxf_Ok ? Vd_eOk : Vd_eDwgFilerError;
}

VdStatus VdDb3dPolyline::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDb3dPolyline")) return Vd_eWrongSubclass;
  int16_t follow = 0, flags = 0;
  VdGePoint3d origin;
  f->readInt16(66, &follow);
  f->readPoint3d(10, &origin);
  f->readInt16(70, &flags);
  // Points and handles are collected in locals and moved into the members together once SEQEND has
  // been read. A failure on the way leaves the old vertices and handles in place, still of equal
  // length.
  std::vector<VdGePoint3d> vertices;
  std::vector<uint64_t> handles;
  uint64_t seqend = 0;
  const VdStatus read = VdDxfReadPolylineVertices(f, u"AcDb3dPolylineVertex", [&] {
    VdGePoint3d p;
    // The vertex flags are read only to move past them, so that the next group is the following
    // record's marker.
    int16_t vertexFlags = 0;
    f->readPoint3d(10, &p);
    f->readInt16(70, &vertexFlags);
    vertices.push_back(p);
    return true;
  }, &handles, &seqend);
  if (read != Vd_eOk) return read;
  vertices_ = std::move(vertices);
  vertexHandles_ = std::move(handles);
  seqendHandle_ = seqend;
  // With the values that dxfOutFields writes, 9 & 1 gives closed and 8 & 1 gives open.
  closed_ = flags & 1;
  return Vd_eOk;
}

// ---- text -----------------------------------------------------------------------------------------

VdStatus VdDbText::setNormal(const VdGeVector3d &n) {
  VdGeVector3d unit;
  if (!UnitNormal(n, &unit)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  normal_ = unit;
  return Vd_eOk;
}

VdStatus VdDbText::setPosition(const VdGePoint3d &p) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  position_ = p;
  return Vd_eOk;
}

VdStatus VdDbText::setTextString(const char16_t *text) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  // A null pointer is taken as empty text, which also keeps std::u16string from being built from
  // null.
  text_ = text ? text : u"";
  return Vd_eOk;
}

VdStatus VdDbText::setTextStyle(const char16_t *style) {
  // The style is kept by name and not by object id, so the name is tested here; whether such a
  // style exists is not looked up.
  if (!VdDbIsValidSymbolName(style)) return Vd_eInvalidName;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  style_ = style;
  return Vd_eOk;
}

VdStatus VdDbText::setHeight(double h) {
  if (!(h > 0.0)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  height_ = h;
  return Vd_eOk;
}

VdStatus VdDbText::setRotation(double r) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  rotation_ = r;
  return Vd_eOk;
}

VdStatus VdDbText::setWidthFactor(double w) {
  // Zero, negative and NaN factors are refused. setRotation and setOblique have no such test and
  // take the angle as it comes.
  if (!(w > 0.0)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  widthFactor_ = w;
  return Vd_eOk;
}

VdStatus VdDbText::setOblique(double o) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  oblique_ = o;
  return Vd_eOk;
}

VdStatus VdDbText::subTransformBy(const VdGeMatrix3d &m) {
  position_ = m.apply(position_);
  // Only the height is a length. The width factor is a ratio and the oblique an angle within the
  // letter, so uniform scaling leaves both alone.
  height_ *= m.scale();
  rotation_ += TurnOf(m);
  UnitNormal(m.apply(normal_), &normal_);
  return Vd_eOk;
}

VdStatus VdDbText::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writePoint3d(u"Position", position_);
  f->writeString(u"Text", text_);
  f->writeString(u"Style", style_);
  f->writeDouble(u"Height", height_);
  f->writeDouble(u"Rotation", rotation_);
  f->writeDouble(u"WidthFactor", widthFactor_);
  f->writeDouble(u"Oblique", oblique_);
  f->writePoint3d(u"Normal", VdGePoint3d(normal_.x, normal_.y, normal_.z));
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbText::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  f->readPoint3d(u"Position", &position_);
  f->readString(u"Text", &text_);
  f->readString(u"Style", &style_);
  f->readDouble(u"Height", &height_);
  f->readDouble(u"Rotation", &rotation_);
  f->readDouble(u"WidthFactor", &widthFactor_);
  f->readDouble(u"Oblique", &oblique_);
  ReadNormal(f, &normal_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbText::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbText");
  // The position is written in the coordinates of the text plane, so the reader needs the normal
  // from further down the record to get it back.
  f->writePoint3d(10, VdWorldToPlane(position_, normal_));
  f->writeDouble(40, height_);
  f->writeString(1, text_);
  f->writeDouble(50, VdDxfDegreesFromRadians(rotation_));
  f->writeDouble(41, widthFactor_);
  f->writeDouble(51, VdDxfDegreesFromRadians(oblique_));
  f->writeString(7, style_);
  WriteDxfNormal(f, normal_);
  // The class name appears a second time with no fields after it. dxfInFields demands this second
  // marker and reports a wrong subclass without it.
  f->writeString(100, u"AcDbText");
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbText::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbText")) return Vd_eWrongSubclass;
  double rotation = 0, oblique = 0;
  f->readPoint3d(10, &position_);
  f->readDouble(40, &height_);
  f->readString(1, &text_);
  f->readDouble(50, &rotation);
  f->readDouble(41, &widthFactor_);
  f->readDouble(51, &oblique);
  f->readString(7, &style_);
  ReadDxfNormal(f, &normal_);
  // Until this line position_ holds plane coordinates; the normal had to be read first.
  position_ = VdPlaneToWorld(position_, normal_);
  if (!f->atSubclassData(u"AcDbText")) return Vd_eWrongSubclass;
  rotation_ = VdDxfRadiansFromDegrees(rotation);
  oblique_ = VdDxfRadiansFromDegrees(oblique);
  return VdFilerResult(f->filerStatus());
}

// ---- hatch ----------------------------------------------------------------------------------------

VdStatus VdDbHatch::setNormal(const VdGeVector3d &n) {
  if (!(n.length() > 0.0)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  normal_ = n;
  return Vd_eOk;
}

VdStatus VdDbHatch::setElevation(double e) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  elevation_ = e;
  return Vd_eOk;
}

VdStatus VdDbHatch::setAssociative(bool a) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  associative_ = a;
  return Vd_eOk;
}

VdStatus VdDbHatch::setPattern(const char16_t *name, double scale, double angle) {
  // The order of the tests matters: the null test must come before the first character is looked
  // at. An empty name, and a scale that is zero, negative or NaN, are refused too.
  if (!name || !*name || !(scale > 0.0)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  pattern_ = name;
  scale_ = scale;
  angle_ = angle;
  return Vd_eOk;
}

VdStatus VdDbHatch::setHatchStyle(int16_t style) {
  // Both ends of the range are valid. The setter is the place where this is checked; the in
  // methods store the value they read.
  if (style < kNormal || style > kIgnore) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  style_ = style;
  return Vd_eOk;
}

VdStatus VdDbHatch::appendLoop(const VdHatchLoop &loop) {
  // Two vertices are enough because segments may be arcs: two vertices with bulge 1 are joined by
  // two half circles and enclose a full disc.
  if (loop.vertices.size() < 2) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  loops_.push_back(loop);
  return Vd_eOk;
}

VdStatus VdDbHatch::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writePoint3d(u"Normal", VdGePoint3d(normal_.x, normal_.y, normal_.z));
  f->writeDouble(u"Elevation", elevation_);
  f->writeBool(u"Associative", associative_);
  f->writeString(u"Pattern", pattern_);
  f->writeDouble(u"PatternScale", scale_);
  f->writeDouble(u"PatternAngle", angle_);
  f->writeInt16(u"Style", uint16_t(style_));
  f->writeInt32(u"LoopCount", int32_t(loops_.size()));
  for (const VdHatchLoop &loop : loops_) {
    f->writeInt32(u"VertexCount", int32_t(loop.vertices.size()));
    // Only position and bulge are stored for a boundary vertex. The widths that VdPolylineVertex
    // also has are not written, so they come back with their default values.
    for (const VdPolylineVertex &v : loop.vertices) {
      f->writeDouble(u"X", v.x);
      f->writeDouble(u"Y", v.y);
      f->writeDouble(u"Bulge", v.bulge);
    }
  }
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbHatch::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  VdGePoint3d normal;
  uint16_t style = 0;
  int32_t loops = 0;
  f->readPoint3d(u"Normal", &normal);
  f->readDouble(u"Elevation", &elevation_);
  f->readBool(u"Associative", &associative_);
  f->readString(u"Pattern", &pattern_);
  f->readDouble(u"PatternScale", &scale_);
  f->readDouble(u"PatternAngle", &angle_);
  f->readInt16(u"Style", &style);
  f->readInt32(u"LoopCount", &loops);
  // Even an empty loop takes one value, its vertex count, so there cannot be more loops than
  // values left. The vertices are tested loop by loop further down.
  if (!CountFits(loops, DwgLeft(f), 1)) return Vd_eDwgFilerError;
  // Loops are built on the side and moved in at the end, so a bad count leaves loops_ as it was.
  // Elevation, pattern and the values between them have been overwritten by then.
  std::vector<VdHatchLoop> read(static_cast<size_t>(loops));
  for (VdHatchLoop &loop : read) {
    int32_t count = 0;
    f->readInt32(u"VertexCount", &count);
    if (!CountFits(count, DwgLeft(f), 3)) return Vd_eDwgFilerError;
    loop.vertices.assign(size_t(count), VdPolylineVertex());
    for (VdPolylineVertex &v : loop.vertices) {
      f->readDouble(u"X", &v.x);
      f->readDouble(u"Y", &v.y);
      f->readDouble(u"Bulge", &v.bulge);
    }
  }
  normal_ = VdGeVector3d(normal.x, normal.y, normal.z);
  style_ = int16_t(style);
  loops_ = std::move(read);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbHatch::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbHatch");
  // The elevation travels as the z of a point whose x and y are 0, and the reader takes only that
  // z back.
  f->writePoint3d(10, VdGePoint3d(0, 0, elevation_));
  // Unlike WriteDxfNormal, this writes the normal even when it is the default, which is why
  // dxfInFields can read group 210 without looking ahead.
  f->writePoint3d(210, VdGePoint3d(normal_.x, normal_.y, normal_.z));
  f->writeString(2, pattern_);
  f->writeInt16(70, isSolidFill() ? 1 : 0);
  f->writeInt16(71, associative_ ? 1 : 0);
  f->writeInt32(91, int32_t(loops_.size()));
  for (const VdHatchLoop &loop : loops_) {
    f->writeInt32(92, 2);  // a polyline boundary
    f->writeInt16(72, 1);  // with bulges
    f->writeInt16(73, 1);  // closed
    f->writeInt32(93, int32_t(loop.vertices.size()));
    for (const VdPolylineVertex &v : loop.vertices) {
      f->writeDouble(10, v.x);
      f->writeDouble(20, v.y);
      f->writeDouble(42, v.bulge);
    }
    // The number of source objects, written as 0, so no object references follow the loop.
    f->writeInt32(97, 0);
  }
  f->writeInt16(75, style_);
  f->writeInt16(76, 1);
  // A solid fill has no use for angle and scale, so these four groups are left out. The reader
  // decides by group 70 whether to expect them, so both sides must branch on the same condition.
  if (!isSolidFill()) {
    f->writeDouble(52, VdDxfDegreesFromRadians(angle_));
    f->writeDouble(41, scale_);
    f->writeInt16(77, 0);
    f->writeInt16(78, 0);
  }
  f->writeInt32(98, 0);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbHatch::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbHatch")) return Vd_eWrongSubclass;
  VdGePoint3d elevation, normal;
  int16_t solid = 0, associative = 0, style = 0, kind = 0, flag = 0;
  int32_t loops = 0, seeds = 0;
  std::u16string pattern;
  f->readPoint3d(10, &elevation);
  f->readPoint3d(210, &normal);
  f->readString(2, &pattern);
  f->readInt16(70, &solid);
  f->readInt16(71, &associative);
  f->readInt32(91, &loops);
  // A loop takes five groups even without vertices: 92, 72, 73, 93 and 97. With 20 groups left, 4
  // loops pass and 5 are refused.
  if (!CountFits(loops, DxfLeft(f), 5)) return Vd_eDwgFilerError;
  std::vector<VdHatchLoop> read(static_cast<size_t>(loops));
  for (VdHatchLoop &loop : read) {
    int32_t type = 0, count = 0, sources = 0;
    f->readInt32(92, &type);
    f->readInt16(72, &flag);
    f->readInt16(73, &flag);
    f->readInt32(93, &count);
    // Only type 2, the value written by dxfOutFields, is accepted, because the reads below assume
    // a list of x, y and bulge.
    if (type != 2 || !CountFits(count, DxfLeft(f), 3)) return Vd_eDwgFilerError;
    loop.vertices.assign(size_t(count), VdPolylineVertex());
    for (VdPolylineVertex &v : loop.vertices) {
      f->readDouble(10, &v.x);
      f->readDouble(20, &v.y);
      f->readDouble(42, &v.bulge);
    }
    f->readInt32(97, &sources);
  }
  f->readInt16(75, &style);
  f->readInt16(76, &kind);
  // These defaults are what a solid hatch ends up with: angle 0 and scale 1, whatever it had
  // before it was written.
  double angle = 0, scale = 1;
  if (!solid) {
    f->readDouble(52, &angle);
    f->readDouble(41, &scale);
    f->readInt16(77, &flag);
    f->readInt16(78, &flag);
  }
  f->readInt32(98, &seeds);
  // The members are assigned only after the last read has succeeded, so a failed read leaves the
  // hatch's own fields unchanged.
  if (f->filerStatus() != VdDxf_Ok) return Vd_eDwgFilerError;
  elevation_ = elevation.z;
  normal_ = VdGeVector3d(normal.x, normal.y, normal.z);
  pattern_ = pattern;
  associative_ = associative != 0;
  style_ = style;
  angle_ = VdDxfRadiansFromDegrees(angle);
  scale_ = scale;
  loops_ = std::move(read);
  return Vd_eOk;
}

// ---- block reference ------------------------------------------------------------------------------

VdStatus VdDbBlockReference::setBlockTableRecord(const VdDbObjectId &block) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  block_ = block;
  return Vd_eOk;
}

VdStatus VdDbBlockReference::setPosition(const VdGePoint3d &p) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  position_ = p;
  return Vd_eOk;
}

VdStatus VdDbBlockReference::setScaleFactors(const VdGeVector3d &s) {
  // A zero factor would flatten the block and could not be undone. Negative factors are allowed
  // and mirror it.
  if (s.x == 0 || s.y == 0 || s.z == 0) return Vd_eInvalidInput;
  if (VdStatus st = assertWriteEnabled(); st != Vd_eOk) return st;
  scale_ = s;
  return Vd_eOk;
}

VdStatus VdDbBlockReference::setRotation(double r) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  rotation_ = r;
  return Vd_eOk;
}

// Splits the matrix into position, scale factors and orientation. The last column gives the
// position, the column lengths give the scale, and the columns divided by their lengths give the
// axes. All tests come before the first assignment, so a refused matrix changes nothing.
VdStatus VdDbBlockReference::setBlockTransform(const VdGeMatrix3d &m) {
  const double(&e)[4][4] = m.entry;
  // The last row must be 0, 0, 0, 1 exactly; a perspective part has no place in the stored fields.
  if (e[3][0] != 0 || e[3][1] != 0 || e[3][2] != 0 || e[3][3] != 1) return Vd_eInvalidInput;
  double length[3];
  for (int c = 0; c < 3; ++c) {
    length[c] = std::sqrt(e[0][c] * e[0][c] + e[1][c] * e[1][c] + e[2][c] * e[2][c]);
    if (!(length[c] > 0) || !std::isfinite(length[c])) return Vd_eInvalidInput;
  }
  const double determinant = e[0][0] * (e[1][1] * e[2][2] - e[2][1] * e[1][2]) -
                             e[0][1] * (e[1][0] * e[2][2] - e[2][0] * e[1][2]) +
                             e[0][2] * (e[1][0] * e[2][1] - e[2][0] * e[1][1]);
  // Column lengths are positive, so a mirroring shows only in the sign of the determinant and is
  // put into the z factor. For the diagonal 2, 3, -4 the determinant is -24, the factors become 2,
  // 3, -4 and the axes the identity. For -2, 3, 4 the factors are 2, 3, -4 and the axes have the
  // diagonal -1, 1, -1.
  if (determinant < 0) length[2] = -length[2];
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  VdGeMatrix3d axes;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) axes.entry[r][c] = e[r][c] / length[c];
  position_ = VdGePoint3d(e[0][3], e[1][3], e[2][3]);
  scale_ = VdGeVector3d(length[0], length[1], length[2]);
  // A turn about z alone stays the plain rotation, as DXF can carry it.
  constexpr double kUnitTolerance = 1e-12;
  // A z column of (0,0,1) within the tolerance means that the block still stands upright, so one
  // angle is enough. Orientation is the turn by rotation_ applied after axes_, and this branch
  // resets axes_ to the exact identity that dxfOutFields looks for.
  if (std::fabs(axes.entry[2][2] - 1) <= kUnitTolerance && std::fabs(axes.entry[0][2]) <= kUnitTolerance &&
      std::fabs(axes.entry[1][2]) <= kUnitTolerance) {
    rotation_ = std::atan2(axes.entry[1][0], axes.entry[0][0]);
    axes_ = VdGeMatrix3d();
  } else {
    // The whole orientation goes into axes_, so the angle must be zero or the turn would be
    // counted twice. A later turn about z can still be added to rotation_.
    rotation_ = 0.0;
    axes_ = axes;
  }
  return Vd_eOk;
}

VdStatus VdDbBlockReference::subTransformBy(const VdGeMatrix3d &m) {
  const double scale = m.scale();
  position_ = m.apply(position_);
  // The added angle acts after axes_, so a turn about z works for an upright block and for a
  // tilted one without touching axes_.
  rotation_ += TurnOf(m);
  scale_ = VdGeVector3d(scale_.x * scale, scale_.y * scale, scale_.z * scale);
  return Vd_eOk;
}

VdStatus VdDbBlockReference::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writeHardPointerId(u"Block", block_);
  f->writePoint3d(u"Position", position_);
  f->writePoint3d(u"Scale", VdGePoint3d(scale_.x, scale_.y, scale_.z));
  f->writeDouble(u"Rotation", rotation_);
  // The orientation is stored as three rows of the 3 x 3 part; the position has been written
  // separately above.
  for (int r = 0; r < 3; ++r)
    f->writePoint3d(u"Axes", VdGePoint3d(axes_.entry[r][0], axes_.entry[r][1], axes_.entry[r][2]));
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbBlockReference::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  VdGePoint3d scale;
  f->readHardPointerId(u"Block", &block_);
  f->readPoint3d(u"Position", &position_);
  f->readPoint3d(u"Scale", &scale);
  f->readDouble(u"Rotation", &rotation_);
  for (int r = 0; r < 3; ++r) {
    VdGePoint3d row;
    f->readPoint3d(u"Axes", &row);
    axes_.entry[r][0] = row.x, axes_.entry[r][1] = row.y, axes_.entry[r][2] = row.z;
  }
  scale_ = VdGeVector3d(scale.x, scale.y, scale.z);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbBlockReference::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbBlockReference");
  // A general orientation as DXF carries it: the block's z axis as the normal (210) and the turn of its
  // x axis about it in the plane's own axes, the position in the plane's coordinates (group 10 is in
  // them). A turn about z alone is written as it stands.
  const VdGeMatrix3d identity;
  // The comparison is exact because the setter and the DXF reader assign a fresh identity for the
  // upright case, without rounding.
  bool plain = true;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) plain = plain && axes_.entry[r][c] == identity.entry[r][c];
  VdGeVector3d normal(0, 0, 1);
  VdGePoint3d at = position_;
  double rotation = rotation_;
  if (!plain) {
    // Combines both parts of the orientation, with axes_ acting first and the turn by rotation_
    // after it.
    const VdGeMatrix3d turn = VdGeMatrix3d::rotation(rotation_, VdGeVector3d(0, 0, 1), VdGePoint3d()) * axes_;
    if (!UnitNormal(turn.apply(VdGeVector3d(0, 0, 1)), &normal)) normal = VdGeVector3d(0, 0, 1);
    const VdGeVector3d x = turn.apply(VdGeVector3d(1, 0, 0));
    // The block's x axis lies in the plane, so its two plane coordinates give the rotation. For a
    // block tilted a quarter turn about x, the normal is (0,-1,0), the plane's x axis is (1,0,0)
    // and the rotation is 0; the position (1,2,3) is written as (1,3,-2).
    const VdGePoint3d inPlane = VdWorldToPlane(VdGePoint3d(x.x, x.y, x.z), normal);
    at = VdWorldToPlane(position_, normal);
    rotation = std::atan2(inPlane.y, inPlane.x);
  }
  // DXF refers to the block by name, while the binary form stores its id. The reader has to look
  // the name up again.
  f->writeString(2, vdbRecordName(block_));
  f->writePoint3d(10, at);
  f->writeDouble(41, scale_.x);
  f->writeDouble(42, scale_.y);
  f->writeDouble(43, scale_.z);
  f->writeDouble(50, VdDxfDegreesFromRadians(rotation));
  WriteDxfNormal(f, normal);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbBlockReference::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbBlockReference")) return Vd_eWrongSubclass;
  std::u16string name;
  double rotation = 0;
  f->readString(2, &name);
  f->readPoint3d(10, &position_);
  f->readDouble(41, &scale_.x);
  f->readDouble(42, &scale_.y);
  f->readDouble(43, &scale_.z);
  f->readDouble(50, &rotation);
  VdGeVector3d normal;
  ReadDxfNormal(f, &normal);
  rotation_ = VdDxfRadiansFromDegrees(rotation);
  // Starts from the identity so that a tilt from earlier contents does not survive when the record
  // has no normal.
  axes_ = VdGeMatrix3d();
  if (!(normal == VdGeVector3d(0, 0, 1))) {
    // Back from the plane's coordinates: the turn becomes the axes (x and y in the plane, z the normal).
    position_ = VdPlaneToWorld(position_, normal);
    // The x axis turned by the rotation and, a quarter turn further, the y axis, both taken from
    // the plane into the world. Together with the normal they are the columns of the orientation.
    const VdGePoint3d x = VdPlaneToWorld(VdGePoint3d(std::cos(rotation_), std::sin(rotation_), 0), normal);
    const VdGePoint3d y = VdPlaneToWorld(VdGePoint3d(-std::sin(rotation_), std::cos(rotation_), 0), normal);
    const double columns[3][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {normal.x, normal.y, normal.z}};
    // The array holds one axis per row, so the indices are swapped here to put the axes into the
    // columns of the matrix.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) axes_.entry[r][c] = columns[c][r];
    // The turn is contained in axes_ now; keeping the angle as well would apply it twice.
    rotation_ = 0.0;
  }
  // The block must already be in the table of the filer's database when the reference is read,
  // since it is found by name here. The database is tested for null before its table is asked for.
  if (f->filerStatus() != VdDxf_Ok || !f->database() ||
      vdbFindRecord(f->database()->blockTableId(), name.c_str(), &block_) != Vd_eOk)
    return Vd_eDwgFilerError;
  return Vd_eOk;
}

// ---- proxies --------------------------------------------------------------------------------------

VdStatus VdDbProxyObject::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbObject::dwgOutFields(f); s != Vd_eOk) return s;
  // The kept values go out after the base fields, the same place from which dwgInFields took them.
  f->writeValues(dwgData_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbProxyObject::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbObject::dwgInFields(f); s != Vd_eOk) return s;
  // Takes everything that is left in the filer, so nothing can be read after it. The values are
  // kept without being interpreted.
  dwgData_ = f->readRemaining();
  return Vd_eOk;
}

VdStatus VdDbProxyObject::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbObject::dxfOutFields(f); s != Vd_eOk) return s;
  // Only groups that came in through dxfInFields are written. Binary and DXF contents are held in
  // separate members and are not converted into each other.
  for (const VdDxfGroup &g : dxfData_) f->writeGroup(g);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbProxyObject::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbObject::dxfInFields(f); s != Vd_eOk) return s;
  dxfData_ = f->readRemaining();
  return Vd_eOk;
}

void VdDbProxyEntity::subList(std::u16string *out) const {
  VdDbEntity::subList(out);
  *out += u"Proxy of: " + info_.className + u"\n";
}

VdStatus VdDbProxyEntity::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writeValues(dwgData_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbProxyEntity::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  // The entity fields have been read by the base class, so the remainder holds only what follows
  // them in the record.
  dwgData_ = f->readRemaining();
  return Vd_eOk;
}

VdStatus VdDbProxyEntity::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  for (const VdDxfGroup &g : dxfData_) f->writeGroup(g);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbProxyEntity::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  // Keeps the remaining groups in their order, and dxfOutFields repeats them in that order after
  // the entity fields.
  dxfData_ = f->readRemaining();
  return Vd_eOk;
}

// Answers with the class an object stands for: a proxy reports the class it was made from, other
// objects the description from their runtime class. object must not be null, because isA is called
// on it.
VdProxyClassInfo VdDbClassInfoOf(const VdDbObject *object) {
  if (const VdDbProxyEntity *p = VdDbProxyEntity::cast(object)) return p->originalClass();
  if (const VdDbProxyObject *p = VdDbProxyObject::cast(object)) return p->originalClass();
  const VdRxClass *cls = object->isA();
  return VdProxyClassInfo{cls->name(), cls->dxfName(), cls->appName(), cls->proxyFlags()};
}

void VdDbRegisterHostClasses() {
  // The lambda runs once, when the static is initialised, and the language makes concurrent first
  // callers wait for it. Later calls find the value set and do nothing.
  static const bool registered = [] {
    // Goes through the desc functions by pointer and calls each one for its effect alone; the
    // returned class is not used.
    for (VdRxClass *(*desc)() :
         {&VdDbObject::desc, &VdDbEntity::desc, &VdDbDictionary::desc, &VdDbSymbolTable::desc,
          &VdDbSymbolTableRecord::desc, &VdDbLayerTable::desc, &VdDbLayerTableRecord::desc,
          &VdDbLinetypeTable::desc, &VdDbLinetypeTableRecord::desc, &VdDbBlockTable::desc,
          &VdDbBlockTableRecord::desc, &VdDbSortentsTable::desc, &VdDbLine::desc, &VdDbPoint::desc,
          &VdDbCircle::desc, &VdDbArc::desc, &VdDbPolyline::desc, &VdDb3dPolyline::desc, &VdDbText::desc,
          &VdDbHatch::desc, &VdDbBlockReference::desc, &VdDbProxyObject::desc, &VdDbProxyEntity::desc,
          &VdDbSurface::desc, &VdDbSpline::desc, &VdDb2dPolyline::desc, &VdDbMText::desc,
          &VdDbFace::desc, &VdDbPolygonMesh::desc, &VdDb3dSolid::desc, &VdDbVisualStyle::desc, &VdDbViewportTableRecord::desc,
          &VdDbViewportTable::desc})
      desc();
    return true;
  }();
  (void)registered;
}
