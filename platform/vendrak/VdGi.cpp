/*
** The recording draw objects and the regeneration of the host stand-in (see VdGi.h).
*/
#include "platform/vendrak/VdGi.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdEditor.h"

#include <cmath>

namespace {

// A block that holds a reference to itself must not draw for ever.
constexpr int kMaxBlockNesting = 16;
// Depth of the vdgiDrawEntity calls now running, shared by all draw objects, since a nested draw
// may come with or without a drawer.
int gNesting = 0;

VdGeVector3d Scaled(const VdGeVector3d &v, double f) { return {v.x * f, v.y * f, v.z * f}; }

}  // namespace

// The context keeps no copy of these values; it reads the recording at each call, so a flag
// changed there shows at once.
bool VdGiContext::isPlotGeneration() const { return owner_->recording_->plotGeneration; }
bool VdGiContext::isPostScriptOut() const { return owner_->recording_->postScriptOut; }
VdDbDatabase *VdGiContext::database() const { return owner_->database_; }

// The recording is held by pointer and not owned, so it must outlive the draw object.
VdGiWorldDraw::VdGiWorldDraw(VdGiRecording *recording, VdDbDatabase *database)
    : recording_(recording), database_(database) {}

// Null clears both the id and the class name, so later primitives are not credited to the previous
// entity.
void VdGiWorldDraw::setCurrentEntity(const VdDbEntity *entity) {
  entity_ = entity ? entity->objectId() : VdDbObjectId::kNull;
  entityClass_ = entity ? entity->isA()->name() : std::u16string();
}

VdGiViewportDraw::VdGiViewportDraw(VdGiRecording *recording, VdDbDatabase *database)
    : VdGiWorldDraw(recording, database) {}

// The point is ignored: the density is the same all over the view.
void VdGiViewport::getNumPixelsInUnitSquare(const VdGePoint3d &, VdGePoint2d &pixels) const {
  VdHostVariable size, screen;
  // Zeroed first, so each early return below leaves 0 pixels rather than the caller's old value.
  pixels = VdGePoint2d{};
  if (vdGetHostVariable(u"VIEWSIZE", &size) != Vd_eOk || vdGetHostVariable(u"SCREENSIZE", &screen) != Vd_eOk) return;
  // Written as a negated comparison so that NaN is turned away along with zero and negative sizes.
  if (!(size.real > 0.0) || !std::isfinite(size.real)) return;
  // With a height of 800 pixels and VIEWSIZE 100 this gives 8 pixels per unit.
  const double perUnit = screen.point.y / size.real;
  pixels = VdGePoint2d{perUnit, perUnit};
}

VdGeVector3d VdGiViewport::viewDir() const {
  VdHostVariable dir;
  if (vdGetHostVariable(u"VIEWDIR", &dir) != Vd_eOk) return {0, 0, 1};
  return {dir.point.x, dir.point.y, dir.point.z};
}

// Each stack entry is already the full product down to the outermost transform, so record needs
// just the top one. The new transform stands on the right and so acts first, inside the enclosing
// ones.
void VdGiWorldGeometry::pushModelTransform(const VdGeMatrix3d &transform) {
  transforms_.push_back(transforms_.empty() ? transform : transforms_.back() * transform);
}

void VdGiWorldGeometry::popModelTransform() {
  if (!transforms_.empty()) transforms_.pop_back();
}

// Common end of the geometry calls: brings the primitive to world coordinates, stamps it with the
// draw state, takes its answer and stores it. It works on its own copy, so the caller's points are
// untouched.
bool VdGiWorldGeometry::record(VdGiPrimitive primitive) {
  VdGiWorldDraw *o = owner_;
  if (!transforms_.empty()) {
    const VdGeMatrix3d &m = transforms_.back();
    for (VdGePoint3d &p : primitive.points) p = m.apply(p);
    if (primitive.kind == VdGiPrimitiveKind::kText) {
      const VdGeVector3d dir = m.apply(primitive.direction);
      const double length = dir.length();
      primitive.position = m.apply(primitive.position);
      // The height follows the largest column length: 2.5 under a scaling by 2 is recorded as 5.
      primitive.height *= m.scale();
      // The direction is brought back to unit length, as the stretch is already in the height. One
      // that the transform collapses to zero keeps its former value instead of being divided by
      // zero.
      if (length > 0.0) primitive.direction = Scaled(dir, 1.0 / length);
      primitive.normal = m.apply(primitive.normal);
    }
  }
  // A copy of the traits, so later changes by the entity do not reach primitives already recorded.
  primitive.traits = o->traits_.all();
  primitive.entity = o->entity_;
  primitive.entityClass = o->entityClass_;
  primitive.viewport = o->inViewportDraw_;
  bool stop = false;
  // Each recorded call uses up one answer, in order.
  if (!o->recording_->stopAnswers.empty()) {
    stop = o->recording_->stopAnswers.front();
    o->recording_->stopAnswers.pop_front();
  }
  primitive.answeredStop = stop;
  o->recording_->primitives.push_back(std::move(primitive));
  // The primitive that was answered stop is still recorded. The flag is not cleared here, so
  // regenAbort stays true for the rest of this draw object's life.
  if (stop) o->aborted_ = true;
  return stop;
}

bool VdGiWorldGeometry::polyline(int32_t count, const VdGePoint3d *points) {
  // An empty call records nothing, uses up no stop answer and tells the caller to go on.
  if (count <= 0 || !points) return false;
  VdGiPrimitive p;
  p.kind = VdGiPrimitiveKind::kPolyline;
  p.points.assign(points, points + count);
  return record(std::move(p));
}

bool VdGiWorldGeometry::polygon(int32_t count, const VdGePoint3d *points) {
  if (count <= 0 || !points) return false;
  VdGiPrimitive p;
  p.kind = VdGiPrimitiveKind::kPolygon;
  p.points.assign(points, points + count);
  return record(std::move(p));
}

bool VdGiWorldGeometry::circle(const VdGePoint3d &p1, const VdGePoint3d &p2, const VdGePoint3d &p3) {
  VdGiPrimitive p;
  p.kind = VdGiPrimitiveKind::kCircle;
  // Kept as three points rather than centre and radius, so record can transform them like any
  // others.
  p.points = {p1, p2, p3};
  return record(std::move(p));
}

bool VdGiWorldGeometry::circularArc(const VdGePoint3d &start, const VdGePoint3d &point, const VdGePoint3d &end) {
  VdGiPrimitive p;
  p.kind = VdGiPrimitiveKind::kArc;
  p.points = {start, point, end};
  return record(std::move(p));
}

bool VdGiWorldGeometry::text(const VdGePoint3d &position, const VdGeVector3d &normal, const VdGeVector3d &direction,
                             double height, double width, double oblique, const char16_t *string) {
  VdGiPrimitive p;
  p.kind = VdGiPrimitiveKind::kText;
  p.position = position;
  p.normal = normal;
  p.direction = direction;
  p.height = height;
  p.widthFactor = width;
  p.oblique = oblique;
  // A null string is recorded as empty text.
  if (string) p.text = string;
  return record(std::move(p));
}

void vdgiDrawEntity(const VdDbEntity *entity, VdGiRecording *recording, VdGiViewportDraw *drawer) {
  // The limit counts the outermost entity too: sixteen calls may be open at once and a seventeenth
  // returns without drawing.
  if (!entity || !recording || gNesting >= kMaxBlockNesting) return;
  VdGiViewportDraw own(recording, entity->database());
  VdGiViewportDraw *draw = drawer ? drawer : &own;
  // Serves twice: as the enclosing values for by-block entities, and to put the drawer back at the
  // end.
  const VdGiTraits savedTraits = draw->subEntityTraits().all();
  // Starts from defaults, so fill type and selection marker are not inherited from the enclosing
  // entity.
  VdGiTraits traits;
  traits.color = entity->color();
  traits.layer = entity->layerId();
  traits.linetype = entity->linetypeId();
  traits.linetypeScale = entity->linetypeScale();
  traits.lineWeight = entity->lineWeight();
  // An entity inside a block reference takes the reference's colour and line weight "by block".
  if (drawer && traits.color == VdCmColor::fromIndex(kVdColorByBlock)) traits.color = savedTraits.color;
  // Without a drawer there is no enclosing reference, and the by-block value is recorded as it is.
  if (drawer && traits.lineWeight == kVdLnWtByBlock) traits.lineWeight = savedTraits.lineWeight;
  draw->subEntityTraits().setAll(traits);
  const VdDbObjectId savedEntity = draw->entity_;
  const std::u16string savedClass = draw->entityClass_;
  ++gNesting;
  draw->setCurrentEntity(entity);
  if (!const_cast<VdDbEntity *>(entity)->subWorldDraw(draw)) {
    // Saved rather than simply reset to false: when this entity is nested in another's viewport
    // draw, the rest of that outer draw must still be marked as viewport.
    const bool wasViewport = draw->inViewportDraw_;
    draw->inViewportDraw_ = true;
    const_cast<VdDbEntity *>(entity)->subViewportDraw(draw);
    draw->inViewportDraw_ = wasViewport;
  }
  --gNesting;
  draw->entity_ = savedEntity;
  draw->entityClass_ = savedClass;
  draw->subEntityTraits().setAll(savedTraits);
}

VdStatus vdgiRegenerate(const VdDbObjectId &blockId, VdGiRecording *recording) {
  if (!recording) return Vd_eInvalidInput;
  VdDbBlockTableRecord *block = nullptr;
  if (VdStatus s = vdbOpenObject(block, blockId, VdOpenMode::kForRead); s != Vd_eOk) return s;
  // The ids are copied so that the block can be closed before any entity is drawn.
  std::vector<VdDbObjectId> order = block->entities();
  VdDbObjectId sortents = block->sortentsTableId();
  block->close();
  VdDbSortentsTable *table = nullptr;
  // The sort table is optional; when there is none or it does not open, the block's own order
  // stands.
  if (!sortents.isNull() && vdbOpenObject(table, sortents, VdOpenMode::kForRead) == Vd_eOk) {
    order = table->getFullDrawOrder();
    table->close();
  }
  for (const VdDbObjectId &id : order) {
    VdDbEntity *entity = nullptr;
    // An entity that cannot be opened is skipped, and the result is still Vd_eOk.
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    // With no drawer passed, each entity gets a fresh draw object: transforms and the abort flag
    // do not carry over, so a stop does not end the regeneration. The answer queue, held by the
    // recording, does carry over.
    vdgiDrawEntity(entity, recording);
    entity->close();
  }
  return Vd_eOk;
}

VdGiRecording &vdgiImmediateDraws() {
  // One recording for the whole program, which keeps growing until a caller clears it through the
  // returned reference.
  static VdGiRecording recording;
  return recording;
}

VdStatus VdDbEntity::draw() const {
  vdgiDrawEntity(this, &vdgiImmediateDraws());
  return Vd_eOk;
}
