/*
** How the host's own entity kinds draw themselves and explode (see VdGi.h and VdDbEntities.h).
**
** A lightweight polyline draws its straight runs as polylines and each bulged segment as an arc through
** its start, middle and end; a hatch draws each loop as a polygon (arcs of its loops sampled in 16
** pieces), filled always for a solid fill. A block reference draws its block's entities through its
** transform (position, rotation about z, scale factors).
*/
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdGi.h"

#include <cmath>
#include <memory>

namespace {

// Turns stored entity geometry into calls on a VdGiWorldDraw's geometry, and breaks compound
// entities into simpler new ones. Each subWorldDraw computes its points from the entity's own
// fields and hands them over; arcs and circles go as three points, so the angle helpers here
// decide which way round a curve runs. A block reference opens its block, copies the id list, and
// draws each entity between a push and a pop of its transform. The subExplode methods walk the
// same data but append newly allocated entities to the caller's vector.
constexpr int kArcPieces = 16;

VdGePoint3d PointOnCircle(const VdGePoint3d &c, double r, double angle) {
  return {c.x + r * std::cos(angle), c.y + r * std::sin(angle), c.z};
}

// The anticlockwise sweep from a0 to a1 in (0, 2 pi].
double Sweep(double a0, double a1) {
  // The result of fmod takes the sign of the difference, so a negative remainder is lifted by one
  // turn: from 3 pi/2 to pi/2 gives -pi, then pi. Equal angles give 0 and become a full turn.
  double d = std::fmod(a1 - a0, 2 * 3.14159265358979323846);
  if (d <= 0) d += 2 * 3.14159265358979323846;
  return d;
}

// The points of a closed loop, bulged segments sampled.
std::vector<VdGePoint3d> LoopPoints(const std::vector<VdPolylineVertex> &vertices, double z) {
  // Each vertex contributes its own point, and a bulged segment adds 15 points between its ends.
  // Four vertices with one bulge therefore give 19 points. The first point is not repeated at the
  // end.
  std::vector<VdGePoint3d> out;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const VdPolylineVertex &v = vertices[i], &w = vertices[(i + 1) % vertices.size()];
    const VdGePoint3d a(v.x, v.y, z), b(w.x, w.y, z);
    out.push_back(a);
    double cx, cy, r;
    // A straight segment, or a bulge whose three points fix no circle, needs nothing beyond its
    // start point.
    if (v.bulge == 0.0 || !VdGeCircleThroughPoints(a, VdGeBulgeMidPoint(a, b, v.bulge), b, &cx, &cy, &r)) continue;
    const double start = std::atan2(a.y - cy, a.x - cx);
    // A positive bulge runs anticlockwise from a to b. For a negative one the anticlockwise sweep
    // is measured from b to a and negated, so stepping from start still ends at b.
    const double sweep = v.bulge > 0 ? Sweep(start, std::atan2(b.y - cy, b.x - cx))
                                     : -Sweep(std::atan2(b.y - cy, b.x - cx), start);
    // k stops short of 16 because b is pushed as the start of the next segment.
    for (int k = 1; k < kArcPieces; ++k) out.push_back(PointOnCircle({cx, cy, z}, r, start + sweep * k / kArcPieces));
  }
  return out;
}

}  // namespace

bool VdDbLine::subWorldDraw(VdGiWorldDraw *wd) {
  const VdGePoint3d points[2] = {start_, end_};
  wd->geometry().polyline(2, points);
  return true;
}

bool VdDbPoint::subWorldDraw(VdGiWorldDraw *wd) {
  wd->geometry().polyline(1, &position_);
  return true;
}

bool VdDbCircle::subWorldDraw(VdGiWorldDraw *wd) {
  // Three points of the circle in its own plane, carried into the drawing.
  const VdGePoint3d c = VdWorldToPlane(center_, normal_);
  // The angles are taken in the plane of the circle, at the height VdWorldToPlane gave the centre,
  // so a tilted circle keeps its tilt once carried back.
  auto at = [&](double a) { return VdPlaneToWorld(PointOnCircle(c, radius_, a), normal_); };
  wd->geometry().circle(at(0.0), at(3.14159265358979323846 / 2), at(3.14159265358979323846));
  return true;
}

bool VdDbArc::subWorldDraw(VdGiWorldDraw *wd) {
  const double sweep = Sweep(start_, end_);
  // The middle and end come from start_ plus the sweep, not from averaging the two angles. An arc
  // from 350 to 10 degrees sweeps 20, so its middle is at 360, not at 180.
  wd->geometry().circularArc(PointOnCircle(center_, radius_, start_), PointOnCircle(center_, radius_, start_ + sweep / 2),
                             PointOnCircle(center_, radius_, start_ + sweep));
  return true;
}

bool VdDbPolyline::subWorldDraw(VdGiWorldDraw *wd) {
  const size_t n = vertices_.size();
  if (n == 0) return true;
  // run collects consecutive straight vertices. With four open vertices and a bulge on the second
  // segment, this draws polyline 0-1, arc 1-2, polyline 2-3.
  std::vector<VdGePoint3d> run{VdGePoint3d(vertices_[0].x, vertices_[0].y, elevation_)};
  const size_t segments = closed_ ? n : n - 1;
  // A true result from the geometry means stop, so flush returns false in that case. A run of one
  // point has no length and is passed over, as happens between two neighbouring arcs.
  auto flush = [&] {
    if (run.size() >= 2 && wd->geometry().polyline(int32_t(run.size()), run.data())) return false;
    return true;
  };
  for (size_t i = 0; i < segments; ++i) {
    const VdPolylineVertex &v = vertices_[i], &w = vertices_[(i + 1) % n];
    const VdGePoint3d a(v.x, v.y, elevation_), b(w.x, w.y, elevation_);
    if (v.bulge == 0.0) {
      run.push_back(b);
      continue;
    }
    // The pending straight run goes out before the arc, which keeps the pieces in vertex order.
    if (!flush() || wd->geometry().circularArc(a, VdGeBulgeMidPoint(a, b, v.bulge), b)) return true;
    // The next straight run begins where the arc ended.
    run.assign(1, b);
  }
  // The point is doubled so that a lone vertex gets past the two-point test in flush.
  if (n == 1) run.push_back(run[0]);
  flush();
  return true;
}

bool VdDb3dPolyline::subWorldDraw(VdGiWorldDraw *wd) {
  std::vector<VdGePoint3d> points = vertices_;
  // With only two points, closing would just retrace the one segment. The point is added to a
  // copy, leaving the entity unchanged.
  if (closed_ && points.size() > 2) points.push_back(points.front());
  wd->geometry().polyline(int32_t(points.size()), points.data());
  return true;
}

bool VdDbText::subWorldDraw(VdGiWorldDraw *wd) {
  // The rotation is an angle in the text's own plane, so its direction is built there and then
  // carried into the world by the normal.
  const VdGePoint3d along = VdPlaneToWorld(VdGePoint3d(std::cos(rotation_), std::sin(rotation_), 0), normal_);
  wd->geometry().text(position_, normal_, VdGeVector3d(along.x, along.y, along.z),
                      height_, widthFactor_, oblique_, text_.c_str());
  return true;
}

bool VdDbHatch::subWorldDraw(VdGiWorldDraw *wd) {
  // The fill type belongs to the shared drawing traits, so it is put back afterwards for whatever
  // is drawn next.
  const VdGiFillType saved = wd->subEntityTraits().fillType();
  wd->subEntityTraits().setFillType(isSolidFill() ? kVdGiFillAlways : kVdGiFillNever);
  for (const VdHatchLoop &loop : loops_) {
    const std::vector<VdGePoint3d> points = LoopPoints(loop.vertices, elevation_);
    // A loop of fewer than three points has no area and is skipped. A stop request leaves the loop
    // by break so that the fill type is still restored.
    if (points.size() >= 3 && wd->geometry().polygon(int32_t(points.size()), points.data())) break;
  }
  wd->subEntityTraits().setFillType(saved);
  return true;
}

VdGeMatrix3d VdDbBlockReference::blockTransform() const {
  VdGeMatrix3d scale;
  scale.entry[0][0] = scale_.x;
  scale.entry[1][1] = scale_.y;
  scale.entry[2][2] = scale_.z;
  // The factors apply from right to left: scale, axes_, rotation, then translation. With axes_ as
  // identity, scale 2, a rotation of 90 degrees and position (10, 0), the point (1, 0) goes to (2,
  // 0), then (0, 2), then (10, 2).
  return VdGeMatrix3d::translation(position_ - VdGePoint3d()) *
         VdGeMatrix3d::rotation(rotation_, VdGeVector3d(0, 0, 1), VdGePoint3d()) * axes_ * scale;
}

bool VdDbBlockReference::subWorldDraw(VdGiWorldDraw *wd) {
  VdDbBlockTableRecord *block = nullptr;
  if (vdbOpenObject(block, block_, VdOpenMode::kForRead) != Vd_eOk) return true;
  // The ids are copied so that the block can be closed before any of its entities is opened.
  const std::vector<VdDbObjectId> ids = block->entities();
  block->close();
  auto *viewportDraw = dynamic_cast<VdGiViewportDraw *>(wd);
  wd->geometry().pushModelTransform(blockTransform());
  for (const VdDbObjectId &id : ids) {
    // A regeneration abort breaks out instead of returning, so the pushed transform is still
    // popped.
    if (wd->regenAbort()) break;
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    if (viewportDraw)
      vdgiDrawEntity(entity, wd->recording(), viewportDraw);
    else
      entity->subWorldDraw(wd);
    entity->close();
  }
  wd->geometry().popModelTransform();
  return true;
}

VdStatus VdDbBlockReference::subExplode(std::vector<VdDbEntity *> *entities) const {
  // Works on clones, so the block's own entities stay as they are. The caller's vector is touched
  // only when every clone has been transformed; on failure the clones are deleted and the vector
  // is left alone.
  if (!entities) return Vd_eInvalidInput;
  VdDbBlockTableRecord *block = nullptr;
  if (VdStatus s = vdbOpenObject(block, block_, VdOpenMode::kForRead); s != Vd_eOk) return s;
  const std::vector<VdDbObjectId> ids = block->entities();
  block->close();
  std::vector<VdDbEntity *> made;
  VdStatus status = Vd_eOk;
  for (const VdDbObjectId &id : ids) {
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    std::unique_ptr<VdRxObject> copy(entity->clone());
    entity->close();
    VdDbEntity *e = VdDbEntity::cast(copy.get());
    if (!e) continue;
    // Ownership passes from copy to made before the transform is tried, so the clean-up below also
    // deletes the clone whose transform failed. A clone that is not an entity stays with copy and
    // is freed there.
    copy.release();
    made.push_back(e);
    if ((status = e->transformBy(blockTransform())) != Vd_eOk) break;
  }
  if (status != Vd_eOk) {
    for (VdDbEntity *e : made) delete e;
    return status;
  }
  entities->insert(entities->end(), made.begin(), made.end());
  return Vd_eOk;
}

VdStatus VdDbPolyline::subExplode(std::vector<VdDbEntity *> *entities) const {
  if (!entities) return Vd_eInvalidInput;
  const size_t n = vertices_.size();
  // Fewer than two vertices form no segment. A closed polyline has one more segment than an open
  // one, from the last vertex back to the first.
  const size_t segments = n < 2 ? 0 : closed_ ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) {
    const VdPolylineVertex &v = vertices_[i], &w = vertices_[(i + 1) % n];
    const VdGePoint3d a(v.x, v.y, elevation_), b(w.x, w.y, elevation_);
    double cx, cy, r;
    VdDbEntity *e = nullptr;
    if (v.bulge != 0.0 && VdGeCircleThroughPoints(a, VdGeBulgeMidPoint(a, b, v.bulge), b, &cx, &cy, &r)) {
      const double sa = std::atan2(a.y - cy, a.x - cx), sb = std::atan2(b.y - cy, b.x - cx);
      // VdDbArc runs anticlockwise from its first angle to its second, as its drawing does, so a
      // negative bulge swaps the ends to keep the same curve.
      e = v.bulge > 0 ? new VdDbArc({cx, cy, elevation_}, r, sa, sb) : new VdDbArc({cx, cy, elevation_}, r, sb, sa);
    } else {
      e = new VdDbLine(a, b);
    }
    // The pieces take over the polyline's layer, linetype, colour, linetype scale and line weight,
    // so they keep its look.
    e->setLayer(layerId());
    e->setLinetype(linetypeId());
    e->setColor(color());
    e->setLinetypeScale(linetypeScale());
    e->setLineWeight(lineWeight());
    entities->push_back(e);
  }
  return Vd_eOk;
}
