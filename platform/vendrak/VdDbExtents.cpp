/*
** Extents of entities and block definitions (see VdDbObject.h and VdDbDatabase.h).
*/
#include "platform/vendrak/VdDb3dEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdGi.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Depth at which AddBlock stops descending. It ends the recursion when a block contains a
// reference to itself, directly or through other blocks; the outermost block is at depth 0, so 16
// levels count and deeper ones add nothing.
constexpr int32_t kMostNesting = 16;
// Chords per arc, whatever its sweep. Even for a nearly full turn, a sample lies within pi/256 of
// an extreme point, so a box falls short by at most about 0.00008 of the radius.
constexpr int32_t kArcChords = 256;

// Starts inverted (lo above hi), so the first finite value sets both bounds. Each coordinate is
// judged alone: a point with a NaN z still widens x and y.
struct Box {
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  void Add(const VdGePoint3d &p) {
    const double v[3] = {p.x, p.y, p.z};
    for (int32_t i = 0; i < 3; ++i)
      if (std::isfinite(v[i])) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
  }
  bool Empty() const { return !(lo[0] <= hi[0]); }
};

VdGeVector3d Cross(const VdGeVector3d &a, const VdGeVector3d &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const VdGeVector3d &a, const VdGeVector3d &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VdGeVector3d Scaled(const VdGeVector3d &v, double f) { return {v.x * f, v.y * f, v.z * f}; }
VdGeVector3d Sum(const VdGeVector3d &a, const VdGeVector3d &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The circle through three points in space: centre and two perpendicular radius vectors (u towards a).
bool Circle3(const VdGePoint3d &a, const VdGePoint3d &b, const VdGePoint3d &c, VdGePoint3d *centre, VdGeVector3d *u,
             VdGeVector3d *v) {
  // The length of n is twice the triangle's area, so collinear or coincident points give nn = 0
  // and are refused; the negated test refuses NaN too. For (1,0,0), (0,1,0), (-1,0,0): n =
  // (0,0,2), toCentre = (-1,0,0), and the centre is the origin.
  const VdGeVector3d ab = b - a, ac = c - a, n = Cross(ab, ac);
  const double nn = Dot(n, n);
  if (!(nn > 0.0)) return false;
  const VdGeVector3d toCentre =
      Scaled(Sum(Scaled(Cross(n, ab), Dot(ac, ac)), Scaled(Cross(ac, n), Dot(ab, ab))), 0.5 / nn);
  *centre = a + toCentre;
  *u = a - *centre;
  const double r = u->length();
  // Since n is ab x ac, v lies a quarter turn from u in the direction a, b, c turn; it is rescaled
  // to the radius, so centre + u cos t + v sin t traces the circle.
  const VdGeVector3d w = Cross(Scaled(n, 1.0 / std::sqrt(nn)), *u);
  *v = Scaled(w, r / w.length());
  return true;
}

// A whole circle under m: an ellipse, bounded exactly along each axis.
void AddCircle(Box *box, const VdGeMatrix3d &m, const VdGePoint3d &centre, const VdGeVector3d &u, const VdGeVector3d &v) {
  const VdGePoint3d c = m.apply(centre);
  const VdGeVector3d U = m.apply(u), V = m.apply(v);
  // Along one axis the ellipse is c + U cos t + V sin t, which swings by hypot(U, V) at most. With
  // U = (2,0,0) and V = (0,1,1) the half sizes are 2, 1 and 1.
  const double e[3] = {std::hypot(U.x, V.x), std::hypot(U.y, V.y), std::hypot(U.z, V.z)};
  box->Add(VdGePoint3d(c.x - e[0], c.y - e[1], c.z - e[2]));
  box->Add(VdGePoint3d(c.x + e[0], c.y + e[1], c.z + e[2]));
}

// The arc from a through b to c, by chords.
void AddArc(Box *box, const VdGeMatrix3d &m, const VdGePoint3d &a, const VdGePoint3d &b, const VdGePoint3d &c) {
  VdGePoint3d centre;
  VdGeVector3d u, v;
  // Both ends go in exactly, so the sampling below needs only the interior points, and the
  // collinear case only b.
  box->Add(m.apply(a));
  box->Add(m.apply(c));
  if (!Circle3(a, b, c, &centre, &u, &v)) {
    box->Add(m.apply(b));
    return;
  }
  const double r2 = Dot(u, u);
  auto angleOf = [&](const VdGePoint3d &p) {
    const VdGeVector3d d = p - centre;
    const double t = std::atan2(Dot(d, v) / r2, Dot(d, u) / r2);
    return t < 0.0 ? t + 2.0 * std::numbers::pi : t;
  };
  double end = angleOf(c);
  // The arc runs from a (angle 0) through b; when b lies beyond c going forward, it runs the other way.
  const double through = angleOf(b);
  if (through > end) end -= 2.0 * std::numbers::pi;
  for (int32_t i = 1; i < kArcChords; ++i) {
    const double t = end * i / kArcChords;
    box->Add(m.apply(centre + Sum(Scaled(u, std::cos(t)), Scaled(v, std::sin(t)))));
  }
}

void AddEntity(Box *box, const VdDbEntity *entity, const VdGeMatrix3d &m, int32_t depth);

void AddBlock(Box *box, const VdDbObjectId &blockId, const VdGeMatrix3d &m, int32_t depth) {
  if (depth >= kMostNesting) return;
  VdDbBlockTableRecord *block = nullptr;
  if (vdbOpenObject(block, blockId, VdOpenMode::kForRead) != Vd_eOk) return;
  const std::vector<VdDbObjectId> ids = block->entities();
  VdDbDatabase *database = block->database();
  // Closed before the walk, so the record is not held open while nested references open theirs;
  // ids and database were taken out first.
  block->close();
  for (const VdDbObjectId &id : ids) {
    const VdDbEntity *entity = database ? VdDbEntity::cast(database->objectAt(id.handle)) : nullptr;
    if (entity && !entity->isErased()) AddEntity(box, entity, m, depth + 1);
  }
}

void AddEntity(Box *box, const VdDbEntity *entity, const VdGeMatrix3d &m, int32_t depth) {
  if (const VdDbBlockReference *reference = VdDbBlockReference::cast(entity)) {
    // The reference's transform applies first, then the outer m. With scale 2 at (10,0,0), a block
    // point (1,0,0) lands at x = 12.
    AddBlock(box, reference->blockTableRecord(), m * reference->blockTransform(), depth);
    return;
  }
  if (const VdDb3dSolid *solid = VdDb3dSolid::cast(entity)) {
    // Measured by its two end circles, at half the height either side of its own origin; the sides
    // between them cannot reach further. A radius of 0 makes that end a single point, as at a
    // cone's tip.
    const VdGeMatrix3d t = m * solid->transform();
    for (const double end : {-1.0, 1.0}) {
      const double r = end < 0.0 ? solid->baseRadius() : solid->topRadius();
      const VdGePoint3d centre(0, 0, end * solid->height() / 2.0);
      if (r > 0.0)
        AddCircle(box, t, centre, VdGeVector3d(r, 0, 0), VdGeVector3d(0, r, 0));
      else
        box->Add(t.apply(centre));
    }
    return;
  }
  // Other entities are measured by what they draw, so their primitives are recorded and bounded
  // instead of their fields.
  VdGiRecording recording;
  vdgiDrawEntity(entity, &recording, nullptr);
  for (const VdGiPrimitive &p : recording.primitives) {
    switch (p.kind) {
      case VdGiPrimitiveKind::kCircle: {
        VdGePoint3d centre;
        VdGeVector3d u, v;
        if (p.points.size() == 3 && Circle3(p.points[0], p.points[1], p.points[2], &centre, &u, &v))
          AddCircle(box, m, centre, u, v);
        else
          for (const VdGePoint3d &q : p.points) box->Add(m.apply(q));
        break;
      }
      case VdGiPrimitiveKind::kArc:
        if (p.points.size() == 3) AddArc(box, m, p.points[0], p.points[1], p.points[2]);
        break;
      case VdGiPrimitiveKind::kText:
        // Text counts by its position alone, not by its width or height.
        box->Add(m.apply(p.position));
        break;
      default:
        for (const VdGePoint3d &q : p.points) box->Add(m.apply(q));
        break;
    }
  }
}

// An empty box leaves both outputs untouched. Either pointer may be null, and z becomes 0 when no
// finite z was seen.
VdStatus Answer(const Box &box, VdGePoint3d *lower, VdGePoint3d *upper) {
  if (box.Empty()) return Vd_eNotApplicable;
  if (lower) *lower = VdGePoint3d(box.lo[0], box.lo[1], box.lo[2] <= box.hi[2] ? box.lo[2] : 0.0);
  if (upper) *upper = VdGePoint3d(box.hi[0], box.hi[1], box.lo[2] <= box.hi[2] ? box.hi[2] : 0.0);
  return Vd_eOk;
}

}  // namespace

VdStatus VdDbEntity::getGeomExtents(VdGePoint3d *lower, VdGePoint3d *upper) const {
  Box box;
  AddEntity(&box, this, VdGeMatrix3d(), 0);
  return Answer(box, lower, upper);
}

VdStatus vdbBlockExtents(const VdDbObjectId &block, VdGePoint3d *lower, VdGePoint3d *upper) {
  VdDbBlockTableRecord *record = nullptr;
  // Opened here only to return the failure to the caller, since AddBlock skips a block it cannot
  // open without reporting it.
  if (VdStatus s = vdbOpenObject(record, block, VdOpenMode::kForRead); s != Vd_eOk) return s;
  record->close();
  Box box;
  AddBlock(&box, block, VdGeMatrix3d(), 0);
  return Answer(box, lower, upper);
}
