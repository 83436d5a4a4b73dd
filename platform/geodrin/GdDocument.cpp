/*
** The civil document (settings, folders, collections and the making of civil objects), sites and
** styles. The document is the named-objects entry "Root" of its drawing; its collections are scans of
** the drawing's live objects (GdModel.h).
*/
#include "platform/geodrin/GdFields.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdEditor.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Finds or makes the one civil document of a drawing and, through it, makes and looks up the civil
// objects. The add methods record the call, build the object and hand it to addObject or
// addEntity, which take ownership and return the id of an object that is already closed. Lookups
// keep no lists of their own but scan the drawing's objects, so they see additions and erasures at
// once. Alignments can be sorted into folders, which the document stores itself. Sites and styles
// are small named objects.
GD_DEFINE_MEMBERS(GdDocument)
GD_DEFINE_MEMBERS(GdSite)
GD_DEFINE_MEMBERS(GdStyle)
GD_DEFINE_FILING(GdDocument, VdDbObject)
GD_DEFINE_FILING(GdSite, VdDbObject)
GD_DEFINE_FILING(GdStyle, VdDbObject)

bool GdSameName(const std::u16string &a, const std::u16string &b) {
  if (a.size() != b.size()) return false;
  // Folds A to Z alone, so "CL-1" equals "cl-1" while accented letters must match exactly. The
  // result does not depend on the locale.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

namespace {

// The live objects of a class in a database, in handle order.
std::vector<VdDbObjectId> LiveObjects(VdDbDatabase *db, const VdRxClass *cls) {
  std::vector<VdDbObjectId> out;
  // A class that is not registered gives an empty list instead of an error.
  if (!db || !cls) return out;
  for (uint64_t handle : db->handles()) {
    const VdDbObject *object = db->objectAt(handle);
    // Objects of derived classes count too. Erased objects can still be in the database, hence the
    // test. Each call walks all handles, so a caller that needs the list twice should keep it.
    if (object && !object->isErased() && object->isKindOf(cls)) out.push_back(object->objectId());
  }
  return out;
}

}  // namespace

// ---- the document ---------------------------------------------------------------------------------------

VdDbObjectId GdDocument::idOf(VdDbDatabase *database) {
  // Stays null on the early returns; ensure() reads a null id as "no document yet". Nothing is
  // recorded and nothing is made here.
  VdDbObjectId id;
  if (!database) return id;
  VdDbDictionary *named = nullptr;
  if (vdbOpenObject(named, database->namedObjectsDictionaryId(), VdOpenMode::kForRead) != Vd_eOk) return id;
  named->getAt(kDictionaryKey, id);
  // Closed before returning, because ensure() opens the same dictionary for write right
  // afterwards.
  named->close();
  return id;
}

VdDbObjectId GdDocument::ensure(VdDbDatabase *database) {
  GdEnter(u"Document.Ensure", nullptr);
  if (!database) GdThrow(u"There is no drawing.");
  // Without the classes registered the drawing must not get a civil document, so this comes before
  // the dictionary is touched.
  if (!gdClassesRegistered()) GdThrow(u"The civil edition is not running.");
  VdDbObjectId id = idOf(database);
  // An existing document is returned as it is, so repeated calls give the same id and do not open
  // the dictionary for write.
  if (!id.isNull()) return id;
  GdOpen<VdDbDictionary> named(database->namedObjectsDictionaryId(), VdOpenMode::kForWrite);
  auto *document = new GdDocument();
  // Until setAt succeeds the document belongs to this method, which therefore deletes it on
  // failure. Afterwards the drawing owns it and it just has to be closed.
  if (named->setAt(kDictionaryKey, document, id) != Vd_eOk) {
    delete document;
    GdThrow(u"The civil document cannot be made.");
  }
  document->close();
  return id;
}

// Does not make a document: the id is null when there is no current drawing or it has no civil
// document.
VdDbObjectId GdDocument::active() { return idOf(vdDocDatabase()); }

int32_t GdDocument::drawingUnits() const { return units_; }
void GdDocument::setDrawingUnits(int32_t units) {
  GdWrite(this, u"Document.SetDrawingUnits", GdNumber(units));
  units_ = units;
}
int32_t GdDocument::speedUnit() const { return speed_; }
void GdDocument::setSpeedUnit(int32_t unit) {
  GdWrite(this, u"Document.SetSpeedUnit", GdNumber(unit));
  speed_ = unit;
}
int32_t GdDocument::drivingDirection() const { return direction_; }
void GdDocument::setDrivingDirection(int32_t direction) {
  GdWrite(this, u"Document.SetDrivingDirection", GdNumber(direction));
  direction_ = direction;
}
bool GdDocument::eventViewerDisplay() const { return eventViewer_; }
void GdDocument::setEventViewerDisplay(bool on) {
  GdWrite(this, u"Document.SetEventViewerDisplay", on ? u"on" : u"off");
  eventViewer_ = on;
}
bool GdDocument::defaultLabelVisibility() const { return labels_; }
void GdDocument::setDefaultLabelVisibility(bool visible) {
  GdWrite(this, u"Document.SetDefaultLabelVisibility", visible ? u"on" : u"off");
  labels_ = visible;
}
GdAssemblyDefaults GdDocument::assemblyDefaults() const { return defaults_; }
void GdDocument::setAssemblyDefaults(const GdAssemblyDefaults &defaults) {
  GdWrite(this, u"Document.SetAssemblyDefaults");
  defaults_ = defaults;
}

std::vector<VdDbObjectId> GdDocument::alignments() const { return LiveObjects(database(), GdAlignment::desc()); }
std::vector<VdDbObjectId> GdDocument::sitelessAlignments() const {
  std::vector<VdDbObjectId> out;
  // Works on the open database's objects directly, without opening each one; the result keeps the
  // handle order of alignments().
  for (const VdDbObjectId &id : alignments())
    if (const GdAlignment *a = GdAlignment::cast(database()->objectAt(id.handle)); a && a->siteId().isNull())
      out.push_back(id);
  return out;
}
std::vector<VdDbObjectId> GdDocument::sites() const { return LiveObjects(database(), GdSite::desc()); }
std::vector<VdDbObjectId> GdDocument::surfaces() const { return LiveObjects(database(), GdSurface::desc()); }
std::vector<VdDbObjectId> GdDocument::corridors() const { return LiveObjects(database(), GdCorridor::desc()); }
std::vector<VdDbObjectId> GdDocument::assemblies() const { return LiveObjects(database(), GdAssembly::desc()); }
std::vector<VdDbObjectId> GdDocument::styles(GdStyleKind kind) const {
  std::vector<VdDbObjectId> out;
  // The cast needs no null test, because LiveObjects returned objects of this class alone.
  for (const VdDbObjectId &id : LiveObjects(database(), GdStyle::desc()))
    if (GdStyle::cast(database()->objectAt(id.handle))->kind() == kind) out.push_back(id);
  return out;
}
VdDbObjectId GdDocument::styleNamed(GdStyleKind kind, const std::u16string &name) const {
  GdEnter(u"Document.StyleNamed", this, name);
  // Names are not kept unique by addStyle. If several styles of the kind share a name, the one
  // with the lowest handle is found.
  for (const VdDbObjectId &id : styles(kind))
    if (GdSameName(GdStyle::cast(database()->objectAt(id.handle))->name(), name)) return id;
  return VdDbObjectId::kNull;
}

// Takes ownership at once, so the object is deleted if adding it throws. Callers must not touch
// the pointer after this call.
VdDbObjectId GdDocument::addObject(VdDbObject *object) {
  std::unique_ptr<VdDbObject> owned(object);
  VdDbObjectId id;
  // The document's own id is passed as the owner, so these objects hang on the document and not on
  // model space.
  if (!database() || database()->addVdDbObject(id, object, objectId()) != Vd_eOk) GdThrow(u"The object cannot be added.");
  owned.release()->close();
  return id;
}

VdDbObjectId GdDocument::addEntity(VdDbEntity *entity, const VdDbObjectId &layer) {
  // Owned from the first line, so each throw below deletes the entity; after a successful append
  // the drawing owns it.
  std::unique_ptr<VdDbEntity> owned(entity);
  if (!database()) GdThrow(u"The civil document is not in a drawing.");
  // The defaults come first so that a given layer can replace the default one. With a null layer
  // the default stays.
  entity->setDatabaseDefaults(database());
  if (!layer.isNull() && entity->setLayer(layer) != Vd_eOk) GdThrow(u"The layer is unknown.");
  GdOpen<VdDbBlockTableRecord> space(database()->modelSpaceId(), VdOpenMode::kForWrite);
  VdDbObjectId id;
  if (space->appendVdDbEntity(id, entity) != Vd_eOk) GdThrow(u"The entity cannot be added.");
  owned.release()->close();
  return id;
}

VdDbObjectId GdDocument::addSite(const std::u16string &name) {
  GdEnter(u"Document.AddSite", this, name);
  auto *site = new GdSite();
  // Set directly and not through setName(), so the record shows one call, Document.AddSite, for
  // the whole operation.
  site->name_ = name;
  return addObject(site);
}

VdDbObjectId GdDocument::addStyle(GdStyleKind kind, const std::u16string &name) {
  GdEnter(u"Document.AddStyle", this, GdNumber(kind) + u" " + name);
  auto *style = new GdStyle();
  style->kind_ = kind;
  style->name_ = name;
  return addObject(style);
}

VdDbObjectId GdDocument::addAlignment(const std::u16string &name, const VdDbObjectId &layer, const VdDbObjectId &style,
                                      const VdDbObjectId &labelSet, const VdDbObjectId &site) {
  GdEnter(u"Document.AddAlignment", this, name);
  if (name.empty()) GdThrow(u"An alignment needs a name.");
  // Names are unique within the whole drawing, whether the alignments lie in a site or not, and
  // regardless of ASCII case. This runs before the object is made, so nothing has to be undone.
  for (const VdDbObjectId &id : alignments())
    if (GdSameName(GdAlignment::cast(database()->objectAt(id.handle))->name(), name))
      GdThrow(u"The alignment name is already used.");
  auto *alignment = new GdAlignment();
  alignment->name_ = name;
  alignment->style_ = style;
  alignment->labelSet_ = labelSet;
  alignment->site_ = site;
  return addEntity(alignment, layer);
}

namespace {

// The surface's elevations along the alignment as (station, elevation), in station order: edge
// crossings along fixed lines, points every unit of length along curves; points off the surface left out.
std::vector<GdStationElevation> SampleAlong(const GdAlignment &alignment, const GdSurface &surface) {
  std::vector<GdStationElevation> out;
  double station = alignment.startStation();
  auto add = [&](double s, double z) {
    // Keeps the stations strictly rising. Neighbouring elements share an end point, which would
    // otherwise appear twice and give a tangent of no length. The first one wins.
    if (out.empty() || s > out.back().station + 1e-9) out.push_back({s, z});
  };
  for (const GdAlignmentElement &e : alignment.elements()) {
    const double length = e.length();
    if (!e.curve) {
      // The distance from the element's start in plan, added to the station where the element
      // begins, gives the station. With a line that begins at 150, a crossing 12 units along it
      // lies at 162.
      for (const VdGePoint3d &p : surface.sampleElevations(e.start, e.end))
        add(station + std::hypot(p.x - e.start.x, p.y - e.start.y), p.z);
    } else {
      // At least 8 and at most 10000 steps: a curve of length 3 gets 8 steps of 0.375, one of 20.5
      // gets 21 steps of about 0.976, and one of 25000 gets 10000 steps of 2.5.
      const int32_t steps = int32_t(std::min(10000.0, std::max(8.0, std::ceil(length))));
      for (int32_t i = 0; i <= steps; ++i) {
        const double s = station + length * i / steps;
        // Rounding in the sum of lengths can carry the last point slightly past the end station,
        // so it is held back to it.
        const VdGePoint3d p = alignment.pointAtStation(std::min(s, alignment.endStation()));
        double z = 0.0;
        try {
          z = surface.findElevationAtXY(p.x, p.y);
        } catch (const GdException &) {
          // A point off the surface is skipped and the curve goes on, so the part beyond a hole is
          // still sampled.
          continue;
        }
        add(s, z);
      }
    }
    // Moves on by the full length even if none of the element lay on the surface, so the next
    // element keeps its true station.
    station += length;
  }
  return out;
}

}  // namespace

VdDbObjectId GdDocument::addProfileFromSurface(const std::u16string &name, const VdDbObjectId &alignment,
                                               const VdDbObjectId &surface, const VdDbObjectId &layer,
                                               const VdDbObjectId &style, const VdDbObjectId &labelSet) {
  GdEnter(u"Document.AddProfileFromSurface", this, name);
  // Held by a unique_ptr because opening the alignment or the surface below may throw.
  auto profile = std::make_unique<GdProfile>();
  profile->name_ = name;
  profile->alignment_ = alignment;
  profile->style_ = style;
  profile->labelSet_ = labelSet;
  // Type 0 marks a profile taken from a surface; addProfileByLayout sets 1.
  profile->type_ = 0;
  {
    GdOpen<GdAlignment> a(alignment, VdOpenMode::kForRead);
    GdOpen<GdSurface> s(surface, VdOpenMode::kForRead);
    const std::vector<GdStationElevation> points = SampleAlong(*a.get(), *s.get());
    // Joins each point to the next, so n points give n - 1 tangents; four points make three. With
    // one point or none the profile is still added, without tangents. Starting at 1 also keeps an
    // empty list from underflowing.
    for (size_t i = 1; i < points.size(); ++i) profile->tangents_.push_back({points[i - 1], points[i]});
  }
  // The block above has closed the alignment and the surface by now. release() hands the profile
  // over, and addEntity deletes it if it fails.
  return addEntity(profile.release(), layer);
}

VdDbObjectId GdDocument::addProfileByLayout(const std::u16string &name, const VdDbObjectId &alignment,
                                            const VdDbObjectId &layer, const VdDbObjectId &style,
                                            const VdDbObjectId &labelSet) {
  GdEnter(u"Document.AddProfileByLayout", this, name);
  { GdOpen<GdAlignment> a(alignment, VdOpenMode::kForRead); }
  auto *profile = new GdProfile();
  profile->name_ = name;
  profile->alignment_ = alignment;
  profile->style_ = style;
  profile->labelSet_ = labelSet;
  // Starts without tangents, as no surface supplies any.
  profile->type_ = 1;
  return addEntity(profile, layer);
}

VdDbObjectId GdDocument::addProfileView(const std::u16string &name, const VdDbObjectId &alignment,
                                        const VdGePoint3d &origin, double horizontalScale, double verticalScale,
                                        double startStation, double endStation, double lowElevation,
                                        double highElevation) {
  GdEnter(u"Document.AddProfileView", this, name);
  { GdOpen<GdAlignment> a(alignment, VdOpenMode::kForRead); }
  // Written as negated comparisons so that NaN is refused as well. Equal stations or equal
  // elevations pass, while a scale of 0 does not.
  if (!(horizontalScale > 0) || !(verticalScale > 0) || !(startStation <= endStation) || !(lowElevation <= highElevation))
    GdThrow(u"The profile view's scales or ranges are invalid.");
  auto *view = new GdProfileView();
  view->name_ = name;
  view->alignment_ = alignment;
  view->origin_ = origin;
  view->horizontal_ = horizontalScale;
  view->vertical_ = verticalScale;
  view->startStation_ = startStation;
  view->endStation_ = endStation;
  view->low_ = lowElevation;
  view->high_ = highElevation;
  // Added as a plain object of the document, not as an entity in model space, which is why the
  // method takes no layer.
  return addObject(view);
}

VdDbObjectId GdDocument::addSurface(const std::u16string &name) {
  GdEnter(u"Document.AddSurface", this, name);
  auto *surface = new GdSurface();
  surface->name_ = name;
  // A null layer leaves the entity on the drawing's default layer.
  return addEntity(surface, VdDbObjectId::kNull);
}

VdDbObjectId GdDocument::addCorridor(const std::u16string &name) {
  GdEnter(u"Document.AddCorridor", this, name);
  auto *corridor = new GdCorridor();
  corridor->setName(name);
  return addEntity(corridor, VdDbObjectId::kNull);
}

VdDbObjectId GdDocument::addAssembly(const std::u16string &name, const VdGePoint3d &boxMin, const VdGePoint3d &boxMax) {
  GdEnter(u"Document.AddAssembly", this, name);
  auto *assembly = new GdAssembly();
  assembly->name_ = name;
  // The corners are stored as given and not sorted, so the caller has to pass the lower one first.
  assembly->min_ = boxMin;
  assembly->max_ = boxMax;
  return addEntity(assembly, VdDbObjectId::kNull);
}

const std::vector<GdFolder> &GdDocument::folders() const { return folders_; }

void GdDocument::addAlignmentToFolder(const std::u16string &folder, const VdDbObjectId &alignment) {
  GdWrite(this, u"Document.AddAlignmentToFolder", folder);
  if (folder.empty()) GdThrow(u"A folder needs a name.");
  { GdOpen<GdAlignment> a(alignment, VdOpenMode::kForRead); }
  // Taken out of every folder before it is put into one, so an alignment is in one folder at most.
  // The checks above come first, so a refused call leaves the folders as they were. A folder
  // emptied this way remains.
  for (GdFolder &f : folders_) std::erase(f.alignments, alignment);
  for (GdFolder &f : folders_)
    if (GdSameName(f.name, folder)) {
      // The folder keeps the spelling it was made with: adding to "roads" when "Roads" exists uses
      // "Roads". An alignment already in this folder moves to its end.
      f.alignments.push_back(alignment);
      return;
    }
  folders_.push_back(GdFolder{folder, {alignment}});
}

// An empty string means "in no folder"; it cannot be mistaken for a name, since
// addAlignmentToFolder refuses empty ones.
std::u16string GdDocument::folderOf(const VdDbObjectId &alignment) const {
  for (const GdFolder &f : folders_)
    for (const VdDbObjectId &id : f.alignments)
      if (id == alignment) return f.name;
  return u"";
}

void GdDocument::fields(GdFields &f) {
  f.integer(u"Units", 90, units_);
  f.integer(u"Speed", 90, speed_);
  f.integer(u"Direction", 90, direction_);
  f.flag(u"EventViewer", 290, eventViewer_);
  f.flag(u"Labels", 290, labels_);
  // The four values share one name and code, so this order decides which is which when they are
  // read back. Keep it, and that of the flags below, as it is.
  for (double *v : {&defaults_.alongTangents, &defaults_.alongCurves, &defaults_.alongSpirals,
                    &defaults_.alongProfileCurves})
    f.real(u"Frequency", 40, *v);
  for (bool *v : {&defaults_.atHorizontalPoints, &defaults_.atSuperelevationPoints, &defaults_.atProfilePoints,
                  &defaults_.atHighLowPoints, &defaults_.atOffsetTargetPoints})
    f.flag(u"At", 290, *v);
  f.list(u"Folders", folders_, [&](GdFolder &folder) {
    f.text(u"Folder", 1, folder.name);
    f.ids(u"Alignments", folder.alignments);
  });
}

// ---- sites and styles -----------------------------------------------------------------------------------

void GdSite::setName(const std::u16string &name) {
  GdWrite(this, u"Site.SetName", name);
  name_ = name;
}
void GdSite::fields(GdFields &f) { f.text(u"Name", 1, name_); }

void GdStyle::setKind(GdStyleKind kind) {
  GdWrite(this, u"Style.SetKind", GdNumber(kind));
  kind_ = kind;
}
void GdStyle::setName(const std::u16string &name) {
  GdWrite(this, u"Style.SetName", name);
  name_ = name;
}
bool GdStyle::componentVisible(Display display, int32_t component) const {
  if (component < 0 || component > 31 || (display != kModel && display != kPlan)) GdThrow(u"No such display component.");
  // One bit for each component, 0 to 31, in one word for each display. The shift is done unsigned
  // so that bit 31 does not spread as a sign.
  return (uint32_t(visible_[size_t(display)]) >> component) & 1u;
}
void GdStyle::setComponentVisible(Display display, int32_t component, bool visible) {
  GdWrite(this, u"Style.SetComponentVisible", GdNumber(display) + u" " + GdNumber(component) + (visible ? u" on" : u" off"));
  if (component < 0 || component > 31 || (display != kModel && display != kPlan)) GdThrow(u"No such display component.");
  // Viewed as unsigned so that 1u << 31 is well defined; the other bits stay as they are. Showing
  // component 3 on a value of 1 gives 9, and hiding component 0 then gives 8.
  uint32_t &bits = reinterpret_cast<uint32_t &>(visible_[size_t(display)]);
  bits = visible ? bits | (1u << component) : bits & ~(1u << component);
}
void GdStyle::setRadiusSnap(bool on) {
  GdWrite(this, u"Style.SetRadiusSnap", on ? u"on" : u"off");
  radiusSnap_ = on;
}
void GdStyle::fields(GdFields &f) {
  f.integer(u"Kind", 90, kind_);
  f.text(u"Name", 1, name_);
  // The two words are filed whole, model before plan, so the 64 switches take just two values.
  f.integer(u"Model", 90, visible_[0]);
  f.integer(u"Plan", 90, visible_[1]);
  f.flag(u"RadiusSnap", 290, radiusSnap_);
}
