/*
** The host's viewports, visual styles and graphics chain (see VdViewports.h). One set per process, like
** the host's own current viewport.
*/
#include "platform/vendrak/VdViewports.h"

#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"
#include "platform/vendrak/VdHostSession.h"

#include <iterator>

// Keeps the viewport data in two places. Visual styles and the viewport table are database objects
// under the named-object dictionary, made on first request by NamedEntry; the current style, the
// counters and the forced failure live in one process-wide State. vdedVports2VportTableRecords
// copies the current style into the table's "*Active" record, while vdgsLoadViewportParameters
// reads that style straight from State into a view. A view is reached through manager and kernel,
// and each kernel or view taken must be given back for the held count to return to 0.
VD_DEFINE_MEMBERS(VdDbVisualStyle, VdDbObject, u"VISUALSTYLE")
VD_DEFINE_MEMBERS(VdDbViewportTableRecord, VdDbObject, u"VDVPORT")
VD_DEFINE_MEMBERS(VdDbViewportTable, VdDbDictionary, u"VDVPORTTABLE")

const char16_t kVdVisualStyleDictionary[] = u"ACAD_VISUALSTYLE";
const char16_t kVdViewportTable[] = u"VD_VPORT_TABLE";

namespace {

// The host's ten styles, in kind order.
constexpr const char16_t *kStyleNames[] = {u"Flat",      u"FlatWithEdges", u"Gouraud", u"GouraudWithEdges",
                                           u"2dWireframe", u"Wireframe",   u"Hidden",  u"Basic",
                                           u"Realistic", u"Conceptual"};
// The position of u"2dWireframe" in kStyleNames, which becomes the style's type; reordering the
// names would break this.
constexpr int32_t kTwoDWireframe = 4;
// The one viewport number that vdedVports reports and vdgsLoadViewportParameters accepts.
constexpr int16_t kCurrentViewport = 2;
// Upper bound for a type when set and when read from either file format. It also keeps the 16-bit
// cast in dxfOutFields free of loss.
constexpr int32_t kHighestKind = 255;

// held counts kernels and views together. failing names a single step, so setting another one
// replaces it.
struct State {
  VdDbObjectId currentStyle;
  int32_t tableWrites = 0;
  int32_t held = 0;
  VdViewStep failing = VdViewStep::kNone;
  VdGsManager manager;
  VdGsKernel kernel;
};

// Built on first use, so it does not depend on the order in which static objects of the program
// are initialised.
State &St() {
  static State state;
  return state;
}

bool Failing(VdViewStep step) { return St().failing == step; }

// The entry of key in the named-object dictionary, made by make when missing.
template <typename Make>
VdStatus NamedEntry(VdDbDatabase *database, const char16_t *key, VdDbObjectId *id, Make make) {
  // make has two jobs: calling it creates the object, and its fill completes the object once it
  // has an id. An existing entry is returned as it is, without fill and without opening the
  // dictionary for write.
  if (!database) return Vd_eNotInDatabase;
  VdDbDictionary *named = nullptr;
  if (VdStatus s = vdbOpenObject(named, database->namedObjectsDictionaryId(), VdOpenMode::kForRead); s != Vd_eOk)
    return s;
  VdDbObjectId found;
  const bool has = named->getAt(key, found) == Vd_eOk;
  // Closed before the dictionary is opened again for write below.
  named->close();
  if (!has) {
    if (VdStatus s = vdbOpenObject(named, database->namedObjectsDictionaryId(), VdOpenMode::kForWrite); s != Vd_eOk)
      return s;
    VdDbObject *object = make();
    const VdStatus s = named->setAt(key, object, found);
    named->close();
    if (s != Vd_eOk) {
      // The dictionary did not take the object, so it still belongs to this function.
      delete object;
      return s;
    }
    // Closed first, because fill may open the same object again through its id, as the style
    // dictionary's does.
    object->close();
    if (VdStatus filled = make.fill(database, found); filled != Vd_eOk) return filled;
  }
  // Reached only on success, so a caller's id is unchanged after a failure; null is accepted by
  // callers that only want the entry to exist.
  if (id) *id = found;
  return Vd_eOk;
}

}  // namespace

// ---- records ------------------------------------------------------------------------------------------

VdStatus VdDbVisualStyle::setType(int32_t type) {
  // The range is tested before write access, so a bad type gives Vd_eInvalidInput even on an
  // object not open for write. The old type stays after either failure.
  if (type < 0 || type > kHighestKind) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  type_ = type;
  return Vd_eOk;
}

// The base class's fields come first, then name and type; dwgInFields must read in this same
// order.
VdStatus VdDbVisualStyle::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbObject::dwgOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(u"Name", name_);
  filer->writeInt32(u"Type", type_);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbVisualStyle::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbObject::dwgInFields(filer); s != Vd_eOk) return s;
  // Read into locals, so a filer error or a type outside 0..255 leaves the style's name and type
  // as they were.
  std::u16string name;
  int32_t type = 0;
  filer->readString(u"Name", &name);
  filer->readInt32(u"Type", &type);
  if (filer->filerStatus() != VdFiler_Ok || type < 0 || type > kHighestKind) return Vd_eDwgFilerError;
  name_ = name;
  type_ = type;
  return Vd_eOk;
}

VdStatus VdDbVisualStyle::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbObject::dxfOutFields(filer); s != Vd_eOk) return s;
  // The marker that dxfInFields asks for before it reads the fields of this class.
  filer->writeString(100, u"AcDbVisualStyle");
  filer->writeString(2, name_);
  filer->writeInt16(70, int16_t(type_));
  filer->writeBool(291, true);  // one of the host's own styles
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbVisualStyle::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbObject::dxfInFields(filer); s != Vd_eOk) return s;
  if (!filer->atSubclassData(u"AcDbVisualStyle")) return Vd_eWrongSubclass;
  std::u16string name;
  int16_t type = 0;
  filer->readString(2, &name);
  filer->readInt16(70, &type);
  bool internal = false;
  // The flag may be absent. When present it is read only to move past it, and its value is not
  // kept.
  if (filer->nextCodeIs(291)) filer->readBool(291, &internal);
  if (filer->filerStatus() != VdDxf_Ok || type < 0 || type > kHighestKind) return Vd_eDwgFilerError;
  name_ = name;
  type_ = type;
  return Vd_eOk;
}

// The id is stored as given: null is accepted, and nothing checks that it names a visual style.
VdStatus VdDbViewportTableRecord::setVisualStyle(const VdDbObjectId &id) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  visualStyle_ = id;
  return Vd_eOk;
}

VdStatus VdDbViewportTableRecord::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbObject::dwgOutFields(filer); s != Vd_eOk) return s;
  filer->writeHardPointerId(u"VisualStyle", visualStyle_);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbViewportTableRecord::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbObject::dwgInFields(filer); s != Vd_eOk) return s;
  filer->readHardPointerId(u"VisualStyle", &visualStyle_);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbViewportTableRecord::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbObject::dxfOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(100, u"AcDbViewportTableRecord");
  filer->writeObjectId(348, visualStyle_);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbViewportTableRecord::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbObject::dxfInFields(filer); s != Vd_eOk) return s;
  // Without the marker the stored style is not touched, though the base class's fields have
  // already been read.
  if (!filer->atSubclassData(u"AcDbViewportTableRecord")) return Vd_eWrongSubclass;
  filer->readObjectId(348, &visualStyle_);
  return filer->filerStatus() == VdDxf_Ok ? Vd_eOk : Vd_eDwgFilerError;
}

// ---- dictionaries -----------------------------------------------------------------------------------------

VdStatus vdbVisualStyleDictionary(VdDbDatabase *database, VdDbObjectId *id) {
  // Tested before the database is looked at, so a forced failure gives Vd_eNotApplicable even for
  // a null database.
  if (Failing(VdViewStep::kStyleDictionary)) return Vd_eNotApplicable;
  struct {
    VdDbObject *operator()() const { return new VdDbDictionary(); }
    VdStatus fill(VdDbDatabase *, const VdDbObjectId &dictionaryId) const {
      VdDbDictionary *dictionary = nullptr;
      if (VdStatus s = vdbOpenObject(dictionary, dictionaryId, VdOpenMode::kForWrite); s != Vd_eOk) return s;
      // The position in kStyleNames is the type: u"Flat" gets 0 and u"Conceptual" 9.
      for (int32_t kind = 0; kind < int32_t(std::size(kStyleNames)); ++kind) {
        auto *style = new VdDbVisualStyle();
        style->setName(kStyleNames[kind]);
        VdDbObjectId styleId;
        if (dictionary->setAt(kStyleNames[kind], style, styleId) != Vd_eOk) {
          // A refused style is still owned here. It is dropped and the loop goes on, so one
          // refusal does not cost the other styles.
          delete style;
          continue;
        }
        style->setType(kind);
        style->close();
      }
      dictionary->close();
      return Vd_eOk;
    }
  } make;
  return NamedEntry(database, kVdVisualStyleDictionary, id, make);
}

// A new table starts empty; vdedVports2VportTableRecords adds its record.
VdStatus vdbViewportTable(VdDbDatabase *database, VdDbObjectId *id) {
  struct {
    VdDbObject *operator()() const { return new VdDbViewportTable(); }
    VdStatus fill(VdDbDatabase *, const VdDbObjectId &) const { return Vd_eOk; }
  } make;
  return NamedEntry(database, kVdViewportTable, id, make);
}

// The style a viewport shows before any was set: the drawing's first 2D wireframe style (null when the
// dictionary does not open).
VdDbObjectId DefaultStyle(VdDbDatabase *database) {
  // This call creates the style dictionary when the drawing has none, so asking for a default can
  // change the database. A forced style dictionary failure also ends here, with a null id.
  VdDbObjectId dictionaryId;
  if (vdbVisualStyleDictionary(database, &dictionaryId) != Vd_eOk) return VdDbObjectId();
  VdDbDictionary *dictionary = nullptr;
  if (vdbOpenObject(dictionary, dictionaryId, VdOpenMode::kForRead) != Vd_eOk) return VdDbObjectId();
  // auto makes this a copy, so the dictionary can be closed before its styles are opened.
  const auto entries = dictionary->entries();
  dictionary->close();
  for (const auto &entry : entries) {
    VdDbVisualStyle *style = nullptr;
    // An entry that does not open as a visual style is passed over and does not end the search.
    if (vdbOpenObject(style, entry.second, VdOpenMode::kForRead) != Vd_eOk) continue;
    // Found by type and not by name, so a wireframe style stored under another name counts too.
    const bool wireframe = style->type() == kTwoDWireframe;
    style->close();
    if (wireframe) return entry.second;
  }
  return VdDbObjectId();
}

// ---- viewports --------------------------------------------------------------------------------------------

std::vector<VdResultEntry> vdedVports() {
  // With no working database, or with this step made to fail, the list holds the two corner points
  // but no viewport number; callers cannot take a non-empty list as success.
  std::vector<VdResultEntry> list;
  if (vdbWorkingDatabase() && !Failing(VdViewStep::kVports))
    list.push_back(VdResultEntry{kVdRtShort, kCurrentViewport, {}});
  list.push_back(VdResultEntry{kVdRtPoint, 0, VdGePoint3d(0, 0, 0)});
  list.push_back(VdResultEntry{kVdRtPoint, 0, VdGePoint3d(1, 1, 0)});
  return list;
}

VdStatus vdedVports2VportTableRecords() {
  VdDbDatabase *database = vdbWorkingDatabase();
  if (!database) return Vd_eNotInDatabase;
  // Counts attempts and not successes: a call that fails further down is included, one without a
  // working database is not.
  ++St().tableWrites;
  VdDbObjectId tableId;
  if (VdStatus s = vdbViewportTable(database, &tableId); s != Vd_eOk) return s;
  VdDbViewportTable *table = nullptr;
  if (VdStatus s = vdbOpenObject(table, tableId, VdOpenMode::kForWrite); s != Vd_eOk) return s;
  VdDbObjectId recordId;
  VdDbViewportTableRecord *record = nullptr;
  VdStatus s = Vd_eOk;
  // An existing record is reused, so repeated calls rewrite one "*Active" record instead of adding
  // more.
  if (table->getAt(u"*Active", recordId) == Vd_eOk) {
    s = vdbOpenObject(record, recordId, VdOpenMode::kForWrite);
  } else {
    record = new VdDbViewportTableRecord();
    s = table->setAt(u"*Active", record, recordId);
    if (s != Vd_eOk) {
      // The table refused the record, so it is freed here; s carries the failure past the close
      // below.
      delete record;
      record = nullptr;
    }
  }
  // Closed on both outcomes before s is tested, so a failure does not leave the table open.
  table->close();
  if (s != Vd_eOk) return s;
  // The record is open for write on both paths that reach this line. DefaultStyle may still return
  // null, and the record then holds a null style.
  record->setVisualStyle(St().currentStyle.isNull() ? DefaultStyle(database) : St().currentStyle);
  record->close();
  return Vd_eOk;
}

int32_t vdVports2VportTableRecordsCount() { return St().tableWrites; }
VdDbObjectId vdCurrentVisualStyle() { return St().currentStyle; }
// Takes any id unchecked; vdgsLoadViewportParameters copes with one that does not open.
void vdSetCurrentVisualStyle(const VdDbObjectId &style) { St().currentStyle = style; }

// ---- graphics chain ---------------------------------------------------------------------------------------

VdGsManager *vdgsGetManager() { return Failing(VdViewStep::kManager) ? nullptr : &St().manager; }

// Hands out the same kernel each time, whatever the argument; only the count changes.
VdGsKernel *VdGsManager::acquireKernel(bool) {
  if (Failing(VdViewStep::kKernel)) return nullptr;
  ++St().held;
  return &St().kernel;
}

void VdGsManager::releaseKernel(VdGsKernel *kernel) {
  // Null is ignored, so the result of a failed acquireKernel can be passed back without upsetting
  // the count.
  if (kernel) --St().held;
}

// Unlike the kernel, each view is a new object, which must go back through releaseView to be both
// freed and uncounted.
VdGsView *VdGsKernel::createView() {
  if (Failing(VdViewStep::kView)) return nullptr;
  ++St().held;
  return new VdGsView();
}

void VdGsKernel::releaseView(VdGsView *view) {
  if (!view) return;
  --St().held;
  delete view;
}

bool vdgsLoadViewportParameters(int16_t number, VdGsView *view) {
  if (!view || number != kCurrentViewport || Failing(VdViewStep::kParameters)) return false;
  // Set first as the fallback: it stays when no current style was set or when that style does not
  // open. When false is returned above, the view is unchanged.
  view->kind_ = kTwoDWireframe;
  VdDbVisualStyle *style = nullptr;
  if (!St().currentStyle.isNull() && vdbOpenObject(style, St().currentStyle, VdOpenMode::kForRead) == Vd_eOk) {
    view->kind_ = style->type();
    style->close();
  }
  return true;
}

int32_t vdgsHeldCount() { return St().held; }

void vdSetViewFailure(VdViewStep step) { St().failing = step; }

// ---- coordinates ------------------------------------------------------------------------------------------

bool vddbWcs2Ucs(const VdGePoint3d &world, VdGePoint3d *user, bool displacement) {
  // A null user gives false before any conversion is tried. The view passed along is a
  // default-constructed record.
  return user && vdTransForView(VdDbViewTableRecord(), world, VdCoordSystem::kWorld, VdCoordSystem::kUser,
                                displacement, user);
}

// Resets the process-wide state only; styles and viewport records in a database stay. Kernels and
// views should be given back before this: held is simply set to 0, so releasing one afterwards
// would take it to -1.
void vdResetViewports() {
  St().currentStyle = VdDbObjectId();
  St().tableWrites = 0;
  St().held = 0;
  St().failing = VdViewStep::kNone;
}
