/*
** Animation views and host views (see VRX_AnimationViews.h).
*/
#include "HOST/VRX/VRX_AnimationViews.h"

#include "HOST/CIVIL/net/CIVIL_Interop.h"
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "clay/CLAY_LIST.h"
#include "dwg/DWG_pline.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdViewports.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Each row handed to T becomes one typed stub through CLAY_DEFINE_TYPED_STUB. The single row gives
// EngineProcessReports, which _impHighlightPathPosition calls to have a path's outlines sent to
// HostDoGRDraw.
#define VRX_VIEW_STUBS(T) \
  T(7048, GONE_RPT, int32_t, EngineProcessReports, (DoFuncData *context), (context), kServiceAbsent)
VRX_VIEW_STUBS(CLAY_DEFINE_TYPED_STUB)

constexpr double kPi = 3.14159265358979323846;
// Position in the gGlobals block of the RGB value that _impHighlightPathPosition turns into a host
// pen when it does not draw in XOR mode.
constexpr uint32_t kHighlightColourOffset = 45452;
const char *const kSource = __FILE__;

// The kind ChangeCADView sets, by image style 0 .. 6.
constexpr int32_t kImageStyleKinds[] = {0, 5, 6, 2, 7, 9, 8};
// The image style read back, by kind 0 .. 9; kinds above read as 0.
constexpr int32_t kKindImageStyles[] = {6, 6, 3, 3, 1, 1, 2, 0, 0, 0};

// Module state.
int32_t gLastImageStyle = 0;
// Kept because _impRestoreCADSActualViewSettings is given no aspect ratio of its own yet has to
// work out a view width.
double gLastAspectRatio = 0.0;
VdDbObjectId gSavedVisualStyle;
bool gSavedVisualStyleValid = false;
int32_t gSavedLabelState = 0;
bool gLabelStateSaved = false;

// Can be null, so each caller here tests the result before it reads a setting or walks the list of
// views.
DrawingSettings *Current() { return CurrentDrawingSettingsPtr(); }

VdHostVariable Variable(const char16_t *name) {
  VdHostVariable value;
  vdGetHostVariable(name, &value);
  return value;
}

sPoint PointOf(const VdGePoint3d &p) { return sPoint{p.x, p.y, p.z}; }

// "VIEWMODE" bits 1, 2, 4 and 16 as view flags 1, 4, 2 and (when clear) 8.
int32_t FlagsOfViewMode(int32_t mode) {
  // Bit 16 works the other way round from the rest: flag 8 is set while it is clear. Mode 0 gives
  // 8, mode 3 gives 1 + 4 + 8 = 13 and mode 17 gives 1.
  return ((mode & 1) ? 1 : 0) | ((mode & 2) ? 4 : 0) | ((mode & 4) ? 2 : 0) | ((mode & 16) ? 0 : 8);
}

// The view-table record of the host's view variables, as _impGetCADView reads them (width VIEWSIZE x
// aspectRatio, centre (0, 0)).
VdDbViewTableRecord RecordOfHostVariables(double aspectRatio) {
  // The record carries no visual style; the caller puts its own visualStyleId in before handing it
  // to the host.
  VdDbViewTableRecord record;
  const int32_t flags = FlagsOfViewMode(Variable(u"VIEWMODE").integer);
  record.perspectiveEnabled = (flags & 1) != 0;
  record.frontClipEnabled = (flags & 4) != 0;
  record.backClipEnabled = (flags & 2) != 0;
  record.frontClipAtEye = (flags & 8) != 0;
  record.frontClipDistance = Variable(u"FRONTZ").real;
  record.backClipDistance = Variable(u"BACKZ").real;
  record.target = Variable(u"VIEWCTR").point;
  const VdGePoint3d direction = Variable(u"VIEWDIR").point;
  record.viewDirection = VdGeVector3d(direction.x, direction.y, direction.z);
  record.lensLength = Variable(u"LENSLENGTH").real;
  record.height = Variable(u"VIEWSIZE").real;
  record.width = record.height * aspectRatio;
  record.viewTwist = Variable(u"VIEWTWIST").real;
  record.centerPoint = VdGePoint3d(0, 0, 0);
  return record;
}

// The image style of the current viewport's visual style through the graphics chain; false when a step
// fails.
bool ReadViewportImageStyle(int32_t *imageStyle) {
  int16_t number = 0;
  bool found = false;
  // The first short integer in the list is taken as the viewport's number. The break matters:
  // without it the number of a later entry would overwrite it.
  for (const VdResultEntry &entry : vdedVports())
    if (entry.type == kVdRtShort) {
      number = entry.number;
      found = true;
      break;
    }
  if (!found) return false;
  VdGsManager *manager = vdgsGetManager();
  if (!manager) return false;
  // From here on a failure is noted in read instead of returned at once, so that the kernel is
  // released on each path. The view goes back before the kernel that made it. *imageStyle is
  // written only on success, which lets _impGetCADView fall back to its own value.
  VdGsKernel *kernel = manager->acquireKernel(true);
  if (!kernel) return false;
  bool read = false;
  if (VdGsView *view = kernel->createView()) {
    if (vdgsLoadViewportParameters(number, view)) {
      *imageStyle = ImageStyleOfKind(view->visualStyleKind());
      read = true;
    }
    kernel->releaseView(view);
  }
  manager->releaseKernel(kernel);
  return read;
}

// The first visual style of the drawing's dictionary (in its order) of kind; null when none or the
// dictionary does not open.
VdDbObjectId VisualStyleOfKind(int32_t kind) {
  VdDbObjectId dictionaryId;
  // A negative kind is what VisualStyleKindOfImageStyle gives for an unknown image style; it ends
  // here with a null id and the dictionary is not searched.
  if (kind < 0 || vdbVisualStyleDictionary(vdbWorkingDatabase(), &dictionaryId) != Vd_eOk) return VdDbObjectId();
  VdDbDictionary *dictionary = nullptr;
  if (vdbOpenObject(dictionary, dictionaryId, VdOpenMode::kForRead) != Vd_eOk) return VdDbObjectId();
  // The entries are held in a local of their own, so the dictionary can be closed before its
  // styles are opened one after the other.
  const auto entries = dictionary->entries();
  dictionary->close();
  for (const auto &entry : entries) {
    VdDbObject *object = nullptr;
    if (vdbOpenObject(object, entry.second, VdOpenMode::kForRead) != Vd_eOk) continue;
    const VdDbVisualStyle *style = VdDbVisualStyle::cast(object);
    // The comparison has to come before close, since style points into the open object. The object
    // is closed before the return too, so a match leaves nothing open. An entry that is not a
    // visual style casts to null and does not match.
    const bool match = style && style->type() == kind;
    object->close();
    if (match) return entry.second;
  }
  return VdDbObjectId();
}

// The "*Active" record of the working database's viewport table, open in mode; null when it does not open.
VdDbViewportTableRecord *OpenActiveViewport(VdDbDatabase *database, VdOpenMode mode) {
  VdDbObjectId tableId, recordId;
  if (vdbViewportTable(database, &tableId) != Vd_eOk) return nullptr;
  VdDbViewportTable *table = nullptr;
  if (vdbOpenObject(table, tableId, VdOpenMode::kForRead) != Vd_eOk) return nullptr;
  const bool has = table->getAt(u"*Active", recordId) == Vd_eOk;
  // The table is closed before the record is opened, whether or not the name was found. A record
  // handed back is still open, and the caller must close it.
  table->close();
  VdDbViewportTableRecord *record = nullptr;
  if (!has || vdbOpenObject(record, recordId, mode) != Vd_eOk) return nullptr;
  return record;
}

// Exact zeros are wanted: a direction tilted by the least amount is no plan view. Looking from
// below, such as (0, 0, -1), counts as plan, while a missing view does not. _impSetAnimationView
// uses this to tell whether the user has set up a view.
bool IsPlanView(const AnimationView *view) {
  return view && view->ViewDir.x == 0.0 && view->ViewDir.y == 0.0 && view->ViewDir.z != 0.0;
}

// ---- highlight ------------------------------------------------------------------------------------------

VdGePoint3d UserPoint(double x, double y, double z) {
  VdGePoint3d user;
  vddbWcs2Ucs(VdGePoint3d(x, y, z), &user, false);
  return user;
}

// A point of a circle or arc, in user coordinates at z 0.
VdGePoint3d RoundPoint(const sPoint &centre, double radius, double angle) {
  VdGePoint3d p = UserPoint(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z);
  // Flattened after the change to user coordinates, not before, so the centre's height still plays
  // its part in x and y when the user system is tilted.
  p.z = 0.0;
  return p;
}

void Vector(const GRDrawTransferData *transfer, const VdGePoint3d &from, const VdGePoint3d &to) {
  vdedGrDraw(from, to, transfer->Colour, transfer->Highlight);
}

// The arc from start anticlockwise to end: 1 + floor(64 s / 2 pi) points in steps of s / n, then the
// end point. Its first and last points in *first and *last.
void DrawArc(const GRDrawTransferData *transfer, const sPoint &centre, double radius, double start, double end,
             VdGePoint3d *first, VdGePoint3d *last) {
  // fmod keeps the sign of the difference, so an arc that passes angle 0 comes out negative and
  // gets a full turn added: from 3 pi / 2 to pi / 2 is -pi, which becomes pi.
  double sweep = std::fmod(end - start, 2.0 * kPi);
  if (sweep < 0.0) sweep += 2.0 * kPi;
  // A tiny negative difference, say -1e-20, rounds to exactly 2 pi once the turn is added. It is
  // taken as no sweep; otherwise an arc of no length would be drawn as a whole circle.
  if (sweep >= 2.0 * kPi) sweep = 0.0;
  // A quarter turn gives 1 + 16 = 17, so 17 vectors in steps of a seventeenth of the sweep. n is
  // at least 1, so even the shortest arc gets its closing vector. That vector ends at the point of
  // the given end angle, not at a summed one, so outlines that join on there meet it.
  const int32_t n = 1 + int32_t(std::floor(64.0 * sweep / (2.0 * kPi)));
  VdGePoint3d previous = RoundPoint(centre, radius, start);
  *first = previous;
  for (int32_t i = 1; i < n; ++i) {
    const VdGePoint3d next = RoundPoint(centre, radius, start + sweep * i / n);
    Vector(transfer, previous, next);
    previous = next;
  }
  *last = RoundPoint(centre, radius, end);
  Vector(transfer, previous, *last);
}

}  // namespace

int32_t VisualStyleKindOfImageStyle(int32_t imageStyle) {
  return imageStyle >= 0 && imageStyle < int32_t(std::size(kImageStyleKinds)) ? kImageStyleKinds[imageStyle] : -1;
}

// Styles 1, 2 and 3 survive being set and read back (3 sets kind 2, which reads as 3). Style 0
// comes back as 6, and 4, 5 and 6 come back as 0. ViewsMatch compares the style, so a view just
// set with one of those four does not equal the host's view read afterwards.
int32_t ImageStyleOfKind(int32_t kind) {
  return kind >= 0 && kind < int32_t(std::size(kKindImageStyles)) ? kKindImageStyles[kind] : 0;
}

int32_t LastSetAnimationImageStyle() { return gLastImageStyle; }
double LastAnimationAspectRatio() { return gLastAspectRatio; }

// Forgets what was saved without putting anything back in the host; a later
// _impRestoreCADSActualViewSettings then does nothing until the next save.
void ResetAnimationViewState() {
  gLastImageStyle = 0;
  gLastAspectRatio = 0.0;
  gSavedVisualStyle = VdDbObjectId();
  gSavedVisualStyleValid = false;
  gSavedLabelState = 0;
  gLabelStateSaved = false;
}

// ---- the list ---------------------------------------------------------------------------------------------

AnimationView *FindAnimationView(int32_t id) {
  DrawingSettings *settings = Current();
  for (auto *v = settings ? static_cast<AnimationView *>(settings->AnimationViews.Head) : nullptr; v;
       v = NextRecord(v))
    if (v->ID == id) return v;
  return nullptr;
}

// Gaps are not filled: ids 1 and 3 give 4. Without settings the walk is empty and the result is 1.
int32_t NextAnimationViewID(const DrawingSettings *settings) {
  int32_t largest = 0;
  for (auto *v = settings ? static_cast<const AnimationView *>(settings->AnimationViews.Head) : nullptr; v;
       v = static_cast<const AnimationView *>(v->Header.Next))
    largest = std::max(largest, v->ID);
  return largest + 1;
}

int32_t ViewsMatch(const AnimationView *a, const AnimationView *b) {
  if (!a || !b) return a == b ? 1 : 0;
  // There is no tolerance: values that differ in the last bit make two different views, and a view
  // holding a not-a-number matches no record, not even itself.
  auto same = [](const sPoint &p, const sPoint &q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  return a->Flags == b->Flags && same(a->Camera, b->Camera) && same(a->Target, b->Target) &&
                 a->FrontClipDistance == b->FrontClipDistance && a->BackClipDistance == b->BackClipDistance &&
                 a->ImageStyle == b->ImageStyle && a->LensLength == b->LensLength && same(a->ViewDir, b->ViewDir) &&
                 a->ViewHeight == b->ViewHeight && a->ViewTwist == b->ViewTwist && a->ViewWidth == b->ViewWidth &&
                 a->BottomLeftOffset.x == b->BottomLeftOffset.x && a->BottomLeftOffset.y == b->BottomLeftOffset.y &&
                 same(a->UpVector, b->UpVector) && a->FurtherValue == b->FurtherValue
             ? 1
             : 0;
}

void CopyAnimationViewValues(AnimationView *d, const AnimationView *s) {
  // The test for the same record protects the name: it would be released below and then read again
  // as the source.
  if (!d || !s || d == s) return;
  d->Flags = s->Flags;
  d->Camera = s->Camera;
  d->Target = s->Target;
  d->FrontClipDistance = s->FrontClipDistance;
  d->BackClipDistance = s->BackClipDistance;
  d->ImageStyle = s->ImageStyle;
  d->LensLength = s->LensLength;
  d->ViewDir = s->ViewDir;
  d->ViewHeight = s->ViewHeight;
  d->ViewTwist = s->ViewTwist;
  d->ViewWidth = s->ViewWidth;
  // The old name is released first, and the pointer cleared, so a source without a name leaves the
  // destination without one too.
  if (d->Name) {
    ReleaseMemory(d->Name, kSource, __LINE__);
    d->Name = nullptr;
  }
  if (s->Name) CopyTosChar(kSource, __LINE__, &d->Name, HostsCharText(s->Name));
  d->BottomLeftOffset = s->BottomLeftOffset;
  d->UpVector = s->UpVector;
  d->FurtherValue = s->FurtherValue;
}

AnimationView *_impNewAnimationView(double aspectRatio, const char16_t *name) {
  DrawingSettings *settings = Current();
  if (!settings) return nullptr;
  auto *view = static_cast<AnimationView *>(
      AllocateMemory(STRUCTID_AnimationView, int32_t(sizeof(AnimationView)), kSource, __LINE__));
  if (!view) return nullptr;
  AddToLList(view, &settings->AnimationViews);
  view->ID = NextAnimationViewID(settings);
  if (name && *name) CopyTosChar(kSource, __LINE__, &view->Name, name);
  // Fills in the host's view but leaves BottomLeftOffset, UpVector and FurtherValue as they were
  // allocated. It also records aspectRatio as the last one given.
  _impGetCADView(aspectRatio, view);
  return view;
}

// ---- the host's view ---------------------------------------------------------------------------------------

int32_t _impGetCADView(double aspectRatio, AnimationView *view) {
  // Stored before the test for a view, so a call with null still records the ratio although it
  // returns -1.
  gLastAspectRatio = aspectRatio;
  if (!view) return -1;
  // When the graphics chain cannot be read, the style last given to ChangeCADView stands in, or 0
  // if none has been set since load or reset.
  if (!ReadViewportImageStyle(&view->ImageStyle)) view->ImageStyle = gLastImageStyle;
  view->Flags = FlagsOfViewMode(Variable(u"VIEWMODE").integer);
  view->FrontClipDistance = Variable(u"FRONTZ").real;
  view->BackClipDistance = Variable(u"BACKZ").real;
  view->Target = PointOf(Variable(u"VIEWCTR").point);
  view->Camera = PointOf(Variable(u"CAMERA").point);
  view->ViewDir = PointOf(Variable(u"VIEWDIR").point);
  view->LensLength = Variable(u"LENSLENGTH").real;
  view->ViewHeight = Variable(u"VIEWSIZE").real;
  view->ViewWidth = view->ViewHeight * aspectRatio;
  view->ViewTwist = Variable(u"VIEWTWIST").real;
  return 1;
}

int32_t ChangeCADView(AnimationView *view) {
  if (!view) return -1;
  gLastImageStyle = view->ImageStyle;
  VdDbViewTableRecord record;
  record.perspectiveEnabled = (view->Flags & 1) != 0;
  record.frontClipEnabled = (view->Flags & 4) != 0;
  record.backClipEnabled = (view->Flags & 2) != 0;
  record.frontClipAtEye = (view->Flags & 8) != 0;
  record.frontClipDistance = view->FrontClipDistance;
  record.backClipDistance = view->BackClipDistance;
  record.lensLength = view->LensLength;
  record.height = view->ViewHeight;
  record.width = view->ViewWidth;
  record.viewTwist = view->ViewTwist;
  record.target = VdGePoint3d(view->Target.x, view->Target.y, view->Target.z);
  record.centerPoint = VdGePoint3d(0, 0, 0);
  // The view's Camera is not passed on. Moving the camera therefore means changing ViewDir or
  // Target; a new Camera value alone has no effect on what the host shows.
  record.viewDirection = VdGeVector3d(view->ViewDir.x, view->ViewDir.y, view->ViewDir.z);
  // Style 3, for example, asks for kind 2 and takes the first style of that type in the
  // dictionary. A style outside 0 to 6, or a kind the drawing lacks, leaves a null id.
  record.visualStyleId = VisualStyleOfKind(VisualStyleKindOfImageStyle(view->ImageStyle));
  vdedSetCurrentView(record);
  return 1;
}

// ---- base and default views ----------------------------------------------------------------------------------

int32_t _impCalculateDefaultViewValues(double aspectRatio, double viewedSurfaceApproximateZ) {
  AnimationView *base = FindAnimationView(kBaseAnimationViewID);
  DrawingSettings *settings = Current();
  if (!base || !settings) return 1;
  AnimationView *view = FindAnimationView(kDefaultAnimationViewID);
  if (!view) {
    view = _impNewAnimationView(aspectRatio, nullptr);
    if (!view) return 1;
    // _impNewAnimationView gave the record the next ordinary id; it is replaced at once, so the
    // view is found here next time and does not use up a number.
    view->ID = kDefaultAnimationViewID;
  }
  // Leaves the id alone, so the default view stays -2 while it takes over the base's values, among
  // them the target's x and y, the height and the twist.
  CopyAnimationViewValues(view, base);
  // With twist 0, angle 30 and height 100 the direction is (0, -86.6, 50): from below the screen's
  // middle and raised by 30 degrees. With a twist of 90 degrees it is (-86.6, 0, 50). Its length
  // stays 100 in both cases.
  const double t = view->ViewTwist, a = settings->AnimationViewAngle * kPi / 180.0, h = view->ViewHeight;
  view->ViewDir = sPoint{-std::sin(t) * std::cos(a) * h, -std::cos(t) * std::cos(a) * h, std::sin(a) * h};
  view->LensLength = 18.0;
  view->ImageStyle = settings->AnimationImageStyle;
  // Replaces the whole set of flags, so clipping that was on in the base view is off in the
  // default view.
  view->Flags = settings->AnimationPerspectiveMode ? 1 : 0;
  view->Target.z = viewedSurfaceApproximateZ;
  return 1;
}

int32_t _impSaveBaseAndCalculateDefaultViewValues(double aspectRatio, double viewedSurfaceApproximateZ) {
  // The base has to be read before the default view is worked out, since the default starts as a
  // copy of it.
  AnimationView *base = FindAnimationView(kBaseAnimationViewID);
  if (base) {
    _impGetCADView(aspectRatio, base);
  } else if ((base = _impNewAnimationView(aspectRatio, nullptr)) != nullptr) {
    base->ID = kBaseAnimationViewID;
  }
  if (base) base->ImageStyle = 0;
  return _impCalculateDefaultViewValues(aspectRatio, viewedSurfaceApproximateZ);
}

int32_t _impRestoreBaseView(double aspectRatio) {
  // _impGetCADView does not fill BottomLeftOffset, UpVector and FurtherValue, yet ViewsMatch
  // compares them, so the record must start out initialised. A base with other values there counts
  // as different and is set again.
  AnimationView current{};
  _impGetCADView(aspectRatio, &current);
  AnimationView *base = FindAnimationView(kBaseAnimationViewID);
  if (base && !ViewsMatch(base, &current)) ChangeCADView(base);
  return 1;
}

AnimationView *_impViewExists(double aspectRatio) {
  // The walk below skips ids of 0 and less; otherwise the base view, itself read from the host,
  // could be returned as if it were a named view.
  AnimationView current{};
  _impGetCADView(aspectRatio, &current);
  DrawingSettings *settings = Current();
  for (auto *v = settings ? static_cast<AnimationView *>(settings->AnimationViews.Head) : nullptr; v;
       v = NextRecord(v))
    if (v->ID > 0 && ViewsMatch(v, &current)) return v;
  return nullptr;
}

int32_t _impSetAnimationView(double aspectRatio, AnimationView *view) {
  if (view) {
    ChangeCADView(view);
    return 1;
  }
  // With AnimationSetViewOnlyWhenNotDefined at 0 the default view is set outright. Otherwise the
  // saved base decides: direction (0, 0, 1) is a plan and gives way to the default, while (1, -1,
  // 1) is kept. A missing base is no plan, and _impRestoreBaseView then changes nothing.
  AnimationView *standard = FindAnimationView(kDefaultAnimationViewID);
  DrawingSettings *settings = Current();
  if (!standard || !settings) {
    _impRestoreBaseView(aspectRatio);
  } else if (settings->AnimationSetViewOnlyWhenNotDefined == 0) {
    ChangeCADView(standard);
  } else if (IsPlanView(FindAnimationView(kBaseAnimationViewID))) {
    ChangeCADView(standard);
  } else {
    // The user set up a view of their own: it stays.
    _impRestoreBaseView(aspectRatio);
  }
  return 1;
}

// ---- the viewport's visual style -------------------------------------------------------------------------

int32_t _impSaveCADSActualViewSettings() {
  // Cleared first, so if the active viewport cannot be opened, an older style is not put back by
  // the next restore.
  gSavedVisualStyleValid = false;
  VdDbDatabase *database = vdbWorkingDatabase();
  if (!database) return 1;
  if (IsDrawingAGeodrinDrawing(database)) {
    // The call's result is kept as the earlier label state and handed back to the same function by
    // _impRestoreCADSActualViewSettings.
    gSavedLabelState = SetGeodrinLabelVisibility(false);
    gLabelStateSaved = true;
  }
  // These steps are undone in reverse order below: the record is closed, then the document
  // unlocked, then made current again. The viewport table is refreshed before its active record is
  // opened.
  vdDocMakeCurrent(false);
  vdDocLock(kVdDocWrite);
  vdedVports2VportTableRecords();
  if (VdDbViewportTableRecord *active = OpenActiveViewport(database, VdOpenMode::kForRead)) {
    gSavedVisualStyle = active->visualStyle();
    gSavedVisualStyleValid = true;
    active->close();
  }
  vdDocUnlock();
  vdDocMakeCurrent(true);
  return 1;
}

int32_t _impRestoreCADSActualViewSettings() {
  VdDbDatabase *database = vdbWorkingDatabase();
  if (!gSavedVisualStyleValid || !database) return 1;
  if (gLabelStateSaved && IsDrawingAGeodrinDrawing(database)) SetGeodrinLabelVisibility(gSavedLabelState != 0);
  gLabelStateSaved = false;
  vdDocMakeCurrent(false);
  vdDocLock(kVdDocWrite);
  vdedVports2VportTableRecords();
  if (VdDbViewportTableRecord *active = OpenActiveViewport(database, VdOpenMode::kForWrite)) {
    active->setVisualStyle(gSavedVisualStyle);
    active->close();
  }
  // The style is written to the viewport record and then set with a whole view as well. Taking the
  // other values from the host's own variables keeps the present view while the style changes.
  VdDbViewTableRecord record = RecordOfHostVariables(gLastAspectRatio);
  record.visualStyleId = gSavedVisualStyle;
  vdedSetCurrentView(record);
  vdDocUnlock();
  vdDocMakeCurrent(true);
  // Makes a second restore without a new save return at once.
  gSavedVisualStyleValid = false;
  return 1;
}

// ---- highlight ----------------------------------------------------------------------------------------------

int32_t HostDoGRDraw(DoFuncData *context) {
  if (!context) return 1;
  const auto *transfer = static_cast<const GRDrawTransferData *>(context->CallbackData);
  if (transfer) {
    VdGePoint3d first, last;
    switch (context->Kind) {
      case DOFUNC_Polyline: {
        const sPLine *line = context->Polyline;
        const auto *v = line ? static_cast<const sPLineVertex *>(line->Vertices.Head) : nullptr;
        if (!v) break;
        // The first point is kept so that a closed line can return to it. A single vertex in an
        // open line draws nothing.
        const VdGePoint3d start = UserPoint(v->Point.x, v->Point.y, v->Point.z);
        VdGePoint3d previous = start;
        for (v = v->Next; v; v = v->Next) {
          const VdGePoint3d next = UserPoint(v->Point.x, v->Point.y, v->Point.z);
          Vector(transfer, previous, next);
          previous = next;
        }
        if (context->Closed || line->Closed) Vector(transfer, previous, start);
        break;
      }
      case DOFUNC_Circle: {
        constexpr int32_t kCirclePoints = 64;
        const VdGePoint3d start = RoundPoint(context->CircleCentre, context->CircleRadius, kPi);
        VdGePoint3d previous = start;
        // The loop draws 63 vectors of pi / 32 each, and the last one returns to the stored start,
        // so rounding leaves no gap.
        for (int32_t i = 1; i < kCirclePoints; ++i) {
          const VdGePoint3d next = RoundPoint(context->CircleCentre, context->CircleRadius, kPi + i * kPi / 32.0);
          Vector(transfer, previous, next);
          previous = next;
        }
        Vector(transfer, previous, start);
        break;
      }
      case DOFUNC_Arc:
        DrawArc(transfer, context->ArcCentre, context->ArcRadius, context->ArcStartAngle, context->ArcEndAngle, &first,
                &last);
        break;
      case DOFUNC_ArcSegment: {
        // The arc is drawn first because it supplies both ends of the outline: from its last point
        // to corner 2, on to corner 1 and back to its first point.
        DrawArc(transfer, context->SegmentCentre, context->SegmentRadius, context->SegmentStartAngle,
                context->SegmentEndAngle, &first, &last);
        const sPoint &c2 = context->SegmentCorner2, &c1 = context->SegmentCorner1;
        const VdGePoint3d second = UserPoint(c2.x, c2.y, c2.z), closing = UserPoint(c1.x, c1.y, c1.z);
        Vector(transfer, last, second);
        Vector(transfer, second, closing);
        Vector(transfer, closing, first);
        break;
      }
      default:
        break;
    }
  }
  // Reached for each kind, drawn or not, and also when there is no transfer record.
  context->Kind = DOFUNC_None;
  return 1;
}

int32_t _impHighlightPathPosition(PathHeader *path, int32_t useSimpleWheels, int32_t drawInXorMode, int32_t highlight,
                                  int32_t) {
  if (!path || !path->Points.Head) return 1;
  // Starts with the XOR values, which stay unless the branch below replaces them. The context
  // holds a pointer to this local, so it is valid only until this function returns.
  GRDrawTransferData transfer{-1, 0};
  // The path is the caller's, so its NoNumber is put back after drawing. It is 1 during a
  // highlight in colour; in XOR mode it keeps its value throughout.
  const uint8_t temporary = path->HostData.NoNumber;
  if (!drawInXorMode) {
    transfer.Colour = GetVendrakPenFromRGB(gGlobals ? GVInt32(gGlobals, kHighlightColourOffset) : 0);
    transfer.Highlight = highlight;
    path->HostData.NoNumber = 1;
  }
  DoFuncData context{};
  context.Callback = HostDoGRDraw;
  context.CallbackData = &transfer;
  context.DrawObject = path;
  context.CurrentObject = path;
  context.PathPreview = 1;
  context.DrawLevel = 512;
  context.SimplifiedWheelsOption = useSimpleWheels;
  EngineProcessReports(&context);
  path->HostData.NoNumber = temporary;
  return 1;
}
