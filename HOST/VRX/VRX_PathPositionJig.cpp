/*
** The path position and pick drag tools and their services (see VRX_PathPositionJig.h).
*/
#include "HOST/VRX/VRX_PathPositionJig.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_PathJig.h"
#include "HOST/VRX/VRX_Jigs.h"
#include "HOST/VRX/VRX_PathPoints.h"
#include "HOST/VRX/VRX_Zoom.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_POINTS.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdJig.h"
#include "platform/win/WinString.h"
#include "rpt/RPT_GRAPH.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDragPreviewOffset = 45380;      // the drag-preview switch
constexpr uint32_t kPreviewReportBitsOffset = 45300;  // the preview report bits of new drags
constexpr int32_t kTextChoosePath = 404;
constexpr int32_t kTextPickPrompt = 347;
constexpr int32_t kTextReportPrompt = 397;
constexpr int32_t kTextZoomIn = 355, kTextZoomOut = 356, kTextPan = 357, kTextAccept = 374;
constexpr int32_t kTextStartOfSection = 398, kTextStartOfPath = 352, kTextEndOfPath = 353, kTextPointOnPath = 354;
constexpr int32_t kAccept = 1;  // the default option's mode: the pick ends

// Without the globals block every switch and bit set reads as 0, that is as off.
int32_t GlobalInt32(uint32_t offset) { return gGlobals ? GVInt32(gGlobals, offset) : 0; }



// Location 0 (the leading unit's datum) of the path's first point; the origin without one.
sPoint FirstLocation(PathHeader *path) {
  PathPoint *first = FirstPoint(path);
  return first ? PathPointUnits(first)[0].Point : sPoint{};
}

// These modes end in a computed point of the pick path (pickedPoint_), while the report modes end
// in a free position (pickedPosition_). Zoom and pan belong to neither group, and PathObjAcquire
// uses that to tell a mode to stay in from one to come back from.
bool IsPointMode(int32_t mode) {
  return mode == kPickStartOfPath || mode == kPickEndOfPath || mode == kPickPointOnPath || mode == kPickStartOfSection;
}
bool IsReportMode(int32_t mode) { return mode == kPickProfilePosition || mode == kPickGraphPosition; }

// A host variable put back as it was when this goes (unless Restore ran first).
class SavedHostVariable {
 public:
  // When the host cannot give the value, saved_ stays false and Set, Put and Restore all do
  // nothing, so an unread value is never written back.
  explicit SavedHostVariable(const char16_t *name) : name_(name) { saved_ = vdGetHostVariable(name, &value_) == Vd_eOk; }
  ~SavedHostVariable() { Restore(); }
  SavedHostVariable(const SavedHostVariable &) = delete;
  SavedHostVariable &operator=(const SavedHostVariable &) = delete;
  // Changes a copy of the saved value, so the type the host gave stays and value_ still holds the
  // setting to put back.
  void Set(int32_t integer) {
    VdHostVariable v = value_;
    v.integer = integer;
    if (saved_) vdSetHostVariable(name_, v);
  }
  // Clearing saved_ makes this final: a later Set, Put or the destructor leaves the variable
  // alone.
  void Restore() {
    if (saved_) vdSetHostVariable(name_, value_);
    saved_ = false;
  }
  // Writes the saved value back but stays armed, unlike Restore. The position jig uses it after
  // each drag, because SetUp may change the angle base again for the next one.
  void Put() const {
    if (saved_) vdSetHostVariable(name_, value_);
  }

 private:
  const char16_t *name_;
  VdHostVariable value_;
  bool saved_ = false;
};

// The snap, object-snap and ortho settings, switched off for a pick and put back when this goes.
class PickVariables {
 public:
  // The members are built before this body runs, so all three settings are read before the first
  // one is switched off.
  PickVariables() {
    ortho_.Set(0);
    snap_.Set(0);
    objectSnap_.Set(0);
  }

 private:
  SavedHostVariable ortho_{u"ORTHOMODE"}, snap_{u"SNAPMODE"}, objectSnap_{u"OSMODE"};
};

// Picks on one path while another may be shown. PathObjAcquire clones the shown entity and runs
// one drag per pass; sampler() turns the cursor into a point of pickPath_ or a free position, and
// update() carries that to the clone. Neither the shown nor the pick path gets the sampled value.
// RunPick reads the result from the jig afterwards.
class ostrPathPickJig : public VdEdJig {
 public:
  ~ostrPathPickJig() override { delete dragCopy_; }
  // Opens the shown path's entity for read (-1 when it cannot), picks, closes it: the pick's result.
  int32_t acquire(PathHeader *shown, int32_t previewBits, PathHeader *pick);
  // The pass loop on entity (open): 1 picked or accepted, 0 empty input or cancelled, -1 an unexpected
  // status or no copy of the entity.
  int32_t PathObjAcquire(VdDbEntity *entity, int32_t previewBits, PathHeader *pick);

  DragStatus sampler() override;
  bool update() override;
  VdDbEntity *entity() const override { return dragCopy_ ? dragCopy_ : entity_; }

  PathPoint *pickedPoint() const { return pickedPoint_; }
  int32_t mode() const { return mode_; }
  // Whether the point last given lies within the vehicle's length (or width, the larger) of the nearest
  // position on the pick path, as a pick on the vehicle's body there does; said when it does not.
  bool PickTouchesPath();
  bool positionTaken() const { return positionTaken_; }
  bool cancelled() const { return cancelled_; }
  // The caller's wording of what the position is for ("New end of the path"), asked in place of the
  // general one when a point on the path is picked; empty keeps the general one.
  void setPurpose(const std::u16string &purpose) { purpose_ = purpose; }
  sPoint pickedPosition() const { return sPoint{pickedPosition_.x, pickedPosition_.y, pickedPosition_.z}; }

 private:
  // Ties a keyword to the mode it starts. The position of an option in the list is its keyword
  // number, so list and prompt must come from the same Options() call.
  struct Option {
    int32_t textID;
    int32_t mode;
  };
  // The options offered in the current mode, in keyword order.
  std::vector<Option> Options() const;
  void BuildPrompt(const std::vector<Option> &options);
  // The copy's drawing state for the next sample: dragging, preview and the section drawn from.
  void SetDrawingFlags();
  PathHeader *CopyPath() const { return PathOfEntity(dragCopy_); }

  // Points into the pick path's own point list, not into the drag copy, so it holds only as long
  // as those points do.
  PathPoint *pickedPoint_ = nullptr;
  VdGePoint3d pickedPosition_;
  VdDbEntity *entity_ = nullptr;
  VdDbEntity *dragCopy_ = nullptr;
  PathHeader *pickPath_ = nullptr;
  int32_t mode_ = kPickPointOnPath;
  // Set before each drag so that the first sample passes even when nothing moved; update() clears
  // it once a value has been applied.
  int32_t forceUpdate_ = 0;
  int32_t cursorKind_ = 0;
  int32_t inputControls_ = kJigInputControls;
  VdGePoint3d base_;
  std::u16string keywords_, prompt_, purpose_;
  // Fixed from the starting mode, so the option list stays the same while mode_ briefly holds a
  // zoom or pan.
  bool reportPrompt_ = false;
  // Tells a position really sampled from the default one, since the coordinates alone could not
  // show the difference.
  bool positionTaken_ = false;
  bool cancelled_ = false;  // the pick ended by Esc (not by Enter)
};

// All options listed are offered, so keyword n is entry n - 1: in the report prompt 2 is zoom out
// and 4 accepts, in the path prompt 8 accepts.
std::vector<ostrPathPickJig::Option> ostrPathPickJig::Options() const {
  if (reportPrompt_)
    return {{kTextZoomIn, kPickZoomIn}, {kTextZoomOut, kPickZoomOut}, {kTextPan, kPickPan}, {kTextAccept, kAccept}};
  return {{kTextStartOfSection, kPickStartOfSection}, {kTextStartOfPath, kPickStartOfPath},
          {kTextEndOfPath, kPickEndOfPath},           {kTextPointOnPath, kPickPointOnPath},
          {kTextZoomIn, kPickZoomIn},                 {kTextZoomOut, kPickZoomOut},
          {kTextPan, kPickPan},                       {kTextAccept, kAccept}};
}

void ostrPathPickJig::BuildPrompt(const std::vector<Option> &options) {
  int32_t counter = 0;
  StartJigPrompt(reportPrompt_ ? kTextReportPrompt : kTextPickPrompt, &counter, &keywords_, &prompt_);
  // The caller's wording replaces just the text shown; the keywords and the counter that
  // StartJigPrompt set up are kept, and the options are added behind it.
  if (!reportPrompt_ && !purpose_.empty()) prompt_ = purpose_;
  prompt_ += u"[";
  for (const Option &option : options)
    AddJigOption(option.textID, 1, option.mode == kAccept, &counter, &keywords_, &prompt_);
  prompt_ += u"]:";
}

// Runs before a drag and again at the end of each sample and update, so the copy is drawn with the
// same state whichever of them ran last. BeingDragged needs the global preview switch as well as
// EditedInDrag, while Preview follows EditedInDrag alone.
void ostrPathPickJig::SetDrawingFlags() {
  PathHeader *copy = CopyPath();
  if (!copy) return;
  HostInterfaceData &host = copy->HostData;
  host.Preview = host.EditedInDrag;
  host.BeingDragged = host.EditedInDrag && GlobalInt32(kDragPreviewOffset) != 0;
  copy->CurrentDragSection = static_cast<PathSection *>(copy->Sections.Head);
}

// The caller opens entity and closes it afterwards; this closes nothing. Each turn of the loop
// either runs a zoom or pan without a drag, or one drag whose status ends the pick or changes the
// mode. The clone lives until the loop is over and is deleted on every way out.
int32_t ostrPathPickJig::PathObjAcquire(VdDbEntity *entity, int32_t previewBits, PathHeader *pick) {
  entity_ = entity;
  pickPath_ = pick;
  dragCopy_ = VdDbEntity::cast(ClonePathEntity(entity, 0, 0, 1));
  PathHeader *copy = CopyPath();
  if (!copy) {
    delete dragCopy_;
    dragCopy_ = nullptr;
    return -1;
  }
  copy->HostData.EditedInDrag = 1;
  copy->Silent = 1;
  // Bits given by the caller win; 0 means the bits set for new drags.
  copy->PreviewFlags[0] = uint32_t(previewBits ? previewBits : GlobalInt32(kPreviewReportBitsOffset));
  CreatePathSection(copy, nullptr, FirstPoint(copy));

  const PathHeader *shown = PathOfEntity(entity);
  const SubReport_Header *active = shown ? shown->CurrentSubReport : nullptr;
  const int16_t activeKind = active ? active->Header.StructID : 0;
  // What is picked follows from the shown path's current sub-report: a profile or steering graph
  // asks for its position, anything else or none for a point on the path.
  mode_ = activeKind == STRUCTID_SubReport_Profile    ? kPickProfilePosition
          : activeKind == STRUCTID_SubReport_SteeringGraph ? kPickGraphPosition
                                                           : kPickPointOnPath;
  reportPrompt_ = IsReportMode(mode_);
  // result starts as -1, so an exit that sets nothing (no change, other, unknown status) counts as
  // failed.
  int32_t remembered = mode_, result = -1;
  for (bool running = true; running;) {
    const std::vector<Option> options = Options();
    BuildPrompt(options);
    // A zoom or pan lasts one turn. Chosen from end-of-path mode, it finds that mode in
    // remembered, runs, goes back to it, and the next turn builds the prompt again and drags.
    if (mode_ == kPickZoomIn || mode_ == kPickZoomOut || mode_ == kPickPan) {
      if (mode_ == kPickZoomIn) _impZoom(3, 0.5, nullptr);
      else if (mode_ == kPickZoomOut) _impZoom(3, 2.0, nullptr);
      else _impZoom(2, 0.0, copy);
      mode_ = remembered;
      continue;
    }
    setDispPrompt(prompt_.c_str());
    setKeywordList(keywords_.c_str());
    // Read anew for each drag, because update() has given the copy new start settings since the
    // last one.
    const sPoint base = FirstLocation(copy);
    base_ = VdGePoint3d(base.x, base.y, base.z);
    cursorKind_ = 0;
    inputControls_ = kJigInputControls;
    setPointsOnly(true);
    forceUpdate_ = 1;
    copy->HostData.EditedInDrag = 1;
    SetDrawingFlags();
    const int32_t status = drag();
    switch (status) {
      case kNormal:
        // A point picked on the path must lie on the vehicle's reach of it: a pick away from it finds
        // nothing, which is said, and the pick fails.
        result = mode_ == kPickPointOnPath && !PickTouchesPath() ? -1 : 1;
        running = false;
        break;
      case kNull:
      case kCancel:
        // Enter and Esc both give 0; cancelled_ is what lets LastPathPickCancelled tell them
        // apart.
        result = 0;
        cancelled_ = status == kCancel;
        running = false;
        break;
      // The host has said what it could not take; the status word itself means nothing to the user.
      case kNoChange:
      case kOther:
        running = false;
        break;
      default:
        // A positive status is a keyword number, counted from 1.
        if (status >= 1 && status <= int32_t(options.size())) {
          const int32_t chosen = options[size_t(status) - 1].mode;
          // Accepting takes the last sample as it stands. Whether there was one at all is checked
          // in RunPick.
          if (chosen == kAccept) {
            result = 1;
            running = false;
          } else if (IsPointMode(chosen)) {
            mode_ = chosen;
          } else {
            // Zoom and pan are passing modes, so the present mode is kept to return to.
            remembered = mode_;
            mode_ = chosen;
          }
          break;
        }
        vdutPrintf(u"The drag status is %d\n", status);
        running = false;
        break;
    }
  }
  delete dragCopy_;
  dragCopy_ = nullptr;
  _impFlushCADGraphics();
  return result;
}

bool ostrPathPickJig::PickTouchesPath() {
  VdGePoint3d at;
  acquirePoint(at, base_);
  const SpineVehicle *vehicle = pickPath_ ? pickPath_->SpineVehicle : nullptr;
  const sPoint *nearest = pickedPoint_ ? PathPointReferenceLocation(pickedPoint_) : nullptr;
  // Without a vehicle or a nearest point there is nothing to measure by, and the pick is let
  // through.
  if (!vehicle || !nearest) return true;
  // The vehicle's body at the nearest position reaches no farther from it than the vehicle's length.
  const double reach = std::max(vehicle->OverallLength, vehicle->OverallWidth);
  // Measured in plan, with a reach that is not positive switching the test off. With a length of
  // 12 and a width of 2.5 the reach is 12: a pick 10 away passes, one 15 away is reported and
  // fails.
  if (!(reach > 0.0) || std::hypot(at.x - nearest->x, at.y - nearest->y) <= reach) return true;
  vdutPrintf(u"Nothing of the path is found at %g,%g.\n", at.x, at.y);
  return false;
}

// Once the entity is open there is a single way out, through the close, whatever the pick gave.
int32_t ostrPathPickJig::acquire(PathHeader *shown, int32_t previewBits, PathHeader *pick) {
  VdDbObjectId id;
  VdDbEntity *entity = nullptr;
  if (!shown || GetCADObjectId(&shown->HostData.HostEntityID, &id) != 1 ||
      vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk)
    return -1;
  const int32_t result = PathObjAcquire(entity, previewBits, pick);
  entity->close();
  _impFlushCADGraphics();
  return result;
}

// Turns one cursor sample into the pick and answers kNoChange when it equals the last one. A
// forced first sample or a wanted refresh skips that comparison, so the copy is brought up to date
// even with the cursor at rest.
VdEdJig::DragStatus ostrPathPickJig::sampler() {
  setSpecialCursorType(cursorKind_);
  setUserInputControls(inputControls_);
  VdGePoint3d cursor;
  const DragStatus status = acquirePoint(cursor, base_);
  const bool refresh = forceUpdate_ || JigRefreshWanted();
  DragStatus answer = status;
  if (status == kNormal) {
    const sPoint at{cursor.x, cursor.y, 0.0};
    if (IsReportMode(mode_)) {
      // Reports are placed in plan, so the height is dropped before comparing and storing.
      const VdGePoint3d position(cursor.x, cursor.y, 0.0);
      if (!refresh && position == pickedPosition_) answer = kNoChange;
      else pickedPosition_ = position, positionTaken_ = true;
    } else {
      PathPoint *point = nullptr;
      switch (mode_) {
        case kPickPointOnPath:
          ClosestPointOnPath(pickPath_, kClosestComputedPoint, 0, &at, nullptr, nullptr, &point);
          break;
        case kPickStartOfPath:
          // The start and end of the path do not depend on the cursor, so after the first sample
          // these modes answer kNoChange until a refresh is wanted.
          point = FirstPoint(pickPath_);
          break;
        case kPickEndOfPath:
          point = LastPoint(pickPath_);
          break;
        case kPickStartOfSection: {
          // Section starts measured from the location the section drives by: the rear one in reverse.
          double best = 0.0;
          // Stops at the first section without a start point, as nothing behind it is looked at.
          for (auto *s = pickPath_ ? static_cast<PathSection *>(pickPath_->Sections.Head) : nullptr; s && s->StartPoint;
               s = static_cast<PathSection *>(s->Header.Next)) {
            const sPoint &from = s->Direction == 1 ? s->StartPoint->RearPathLocationPoint
                                                   : s->StartPoint->FrontPathLocationPoint;
            // The squared distance is enough for comparing. With the cursor at (0,0), starts at
            // (3,4) and (5,0) both give 25, and the earlier section stays because a later one must
            // be strictly nearer.
            const double d = (from.x - at.x) * (from.x - at.x) + (from.y - at.y) * (from.y - at.y);
            if (!point || d < best) point = s->StartPoint, best = d;
          }
          if (!pickPath_ || !pickPath_->Sections.Head) point = FirstPoint(pickPath_);
          break;
        }
        default:
          answer = kCancel;
          break;
      }
      if (answer == kNormal) {
        // Compares points, not cursor positions: moving the cursor while the same point stays
        // nearest is no change.
        if (!refresh && point == pickedPoint_) answer = kNoChange;
        else pickedPoint_ = point;
      }
    }
  }
  SetDrawingFlags();
  ClearJigRefresh();
  return answer;
}

// Carries the sample to the drag copy and nothing else. A point mode gives the copy the start
// settings of the picked point and shows the marker there; a report mode moves the base point of
// the copy's current sub-report.
bool ostrPathPickJig::update() {
  PathHeader *copy = CopyPath();
  if (!copy) return true;
  if (IsPointMode(mode_) && pickedPoint_) {
    forceUpdate_ = 0;
    SetPathStartSettingsFromPathPoint(copy, pickedPoint_);
    copy->DragMarkerLocation = *PathPointReferenceLocation(pickedPoint_);
    copy->DragMarkerShown = 1;
    auto *first = static_cast<PathSection *>(copy->Sections.Head);
    PathSection *pickedSection = pickedPoint_->Section;
    // PathPointReferenceLocation chooses front or rear by the section's Direction. If the picked
    // section has Direction 1, the copy's first section gets 1 too and both points answer with
    // their rear location.
    if (first && pickedSection) first->Direction = pickedSection->Direction;
    // A picked point of no section leaves the copy's start without one as well, so both use the
    // front location.
    if (PathPoint *start = FirstPoint(copy)) start->Section = pickedSection ? first : nullptr;
  } else if (IsReportMode(mode_)) {
    forceUpdate_ = 0;
    SubReport_Header *active = copy->CurrentSubReport;
    const int16_t wanted = mode_ == kPickProfilePosition ? STRUCTID_SubReport_Profile : STRUCTID_SubReport_SteeringGraph;
    // A current sub-report of another kind is left alone, since the casts below hold for the
    // wanted kind alone.
    if (active && active->Header.StructID == wanted) {
      sPoint position = pickedPosition();
      const bool relative = wanted == STRUCTID_SubReport_Profile
                                ? (reinterpret_cast<SubReport_Profile *>(active)->DisplayFlags & GRAPHDISPLAY_BaseOnPath) != 0
                                : (reinterpret_cast<SubReport_SteeringGraph *>(active)->DisplayFlags &
                                   GRAPHDISPLAY_BaseOnPath) != 0;
      // With the base-on-path flag the base point is kept as an offset from the path's first
      // location: position (130,50) with the start at (100,20) is stored as (30,30).
      if (relative) {
        const sPoint origin = FirstLocation(copy);
        position = sPoint{position.x - origin.x, position.y - origin.y, position.z - origin.z};
      }
      if (wanted == STRUCTID_SubReport_Profile) reinterpret_cast<SubReport_Profile *>(active)->BasePoint = position;
      else reinterpret_cast<SubReport_SteeringGraph *>(active)->BasePoint = position;
    }
  }
  SetDrawingFlags();
  return true;
}

// Runs the pick with the three settings off: the jig's result, its point and position (the free position
// in a report mode, else the picked point's reference location). An accepted pick that never reached a
// point (or position) has nothing to hand back and fails.
bool gLastPickCancelled = false;

// The pick path must not be null here; the services see to that by asking for one first.
int32_t RunPick(PathHeader *pick, PathHeader *shown, VdDbEntity *shownEntity, int32_t previewBits, PathPoint **point,
                sPoint *position, const char16_t *purpose = nullptr) {
  int32_t result = -1;
  gLastPickCancelled = false;
  {
    // The inner block ends the jig first and then puts the three settings back, before the marker
    // is cleared below.
    PickVariables off;
    auto jig = std::make_unique<ostrPathPickJig>();
    if (purpose) jig->setPurpose(purpose);
    // An entity handed in is already open and is used directly. Otherwise the shown path is
    // opened, or the pick path itself when no other is to be shown.
    result = shownEntity ? jig->PathObjAcquire(shownEntity, previewBits, pick)
                         : jig->acquire(shown ? shown : pick, previewBits, pick);
    gLastPickCancelled = jig->cancelled();
    const bool report = IsReportMode(jig->mode());
    // Also guards the lines below, which read the picked point's location and need a point to
    // exist.
    if (result == 1 && (report ? !jig->positionTaken() : !jig->pickedPoint())) {
      vdutPrintf(u"Nothing to accept: no position on the path has been picked yet.\n");
      result = -1;
    }
    if (result == 1) {
      if (point) *point = jig->pickedPoint();
      if (position) *position = report ? jig->pickedPosition() : *PathPointReferenceLocation(jig->pickedPoint());
    }
  }
  // Cleared whatever the result was.
  pick->DragMarkerShown = 0;
  return result;
}

// The user's choice of a pick path: 1 with *path, else -1.
int32_t ChoosePickPath(const char16_t *prompt, PathHeader **path) {
  void *object = nullptr;
  const std::u16string wrong = UserInterfaceText(kTextChoosePath, kJigPromptChars);
  // The wrong text goes along for a selection of another kind; a cancelled selection and a missing
  // object both end as -1.
  if (UserSelectMelbrinCadEntity(STRUCTID_PathHeader, prompt, wrong.c_str(), &object, nullptr) != 1 || !object)
    return -1;
  *path = static_cast<PathHeader *>(object);
  return 1;
}

}  // namespace

bool LastPathPickCancelled() { return gLastPickCancelled; }

// The prompt serves twice: for choosing the path when none is given, and as the purpose shown
// while the point is picked.
int32_t _impSelectPathPoint(PathHeader *pickPath, PathHeader *shownPath, const char16_t *prompt, int32_t previewBits,
                            PathPoint **point) {
  if (point) *point = nullptr;
  // Cleared before the path is chosen, so a failure there does not leave the answer of an earlier
  // pick standing.
  gLastPickCancelled = false;
  if (!pickPath && ChoosePickPath(prompt, &pickPath) != 1) return -1;
  return RunPick(pickPath, shownPath, nullptr, previewBits, point, nullptr, prompt);
}

// Here the prompt is used for choosing the path alone; the drag asks in its general wording. If
// the shown path has no current report, the position is the reference location of the picked
// point.
int32_t _impSelectProfilePoint(PathHeader *pickPath, PathHeader *shownPath, const char16_t *prompt,
                               int32_t previewBits, sPoint *position) {
  if (!pickPath && ChoosePickPath(prompt, &pickPath) != 1) return -1;
  return RunPick(pickPath, shownPath, nullptr, previewBits, nullptr, position);
}

// shown must stay open until this returns, because the drag copy is cloned from it. The pick path
// is asked for on every call.
int32_t SelectPathPointForPathPos(VdDbEntity *shown, const char16_t *prompt, PathPoint **point) {
  if (point) *point = nullptr;
  PathHeader *pickPath = nullptr;
  if (!shown || ChoosePickPath(prompt, &pickPath) != 1) return -1;
  return RunPick(pickPath, nullptr, shown, 0, point, nullptr);
}

// ---- the position jig ------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kInterfaceOptionBitsOffset = 43660;
constexpr int32_t kTextPickJoint = 362;
constexpr int32_t kTextNotAnotherPath = 364;
constexpr int32_t kTextPlaceOnPath = 365;
constexpr int32_t kTextPickEndPath = 612, kTextPickStartPath = 614;
constexpr int32_t kCursorEntitySelect = 8;
constexpr double kPi = 3.14159265358979323846;

// The options-dialog bit of the interface option bits for the drive sub-command that asks; 0 for none.
int32_t OptionDialogBit(int32_t driveSubCommand) {
  switch (driveSubCommand) {
    case 1102: return 8;  // DriveClassic
    case 1100:            // DriveClick
    case 1101: return 16;  // DriveBearing
    case 1105: return 32;  // DriveFollow
    case 1112: return 64;  // DrivePark
    default: return 0;
  }
}


// Places a new path for a vehicle. The path starts outside the drawing, owned through entity_; the
// first commit appends it, after which the drawing owns it and it is opened by its id each time.
// acquire() runs the modes one by one: SetUp prepares a drag or runs an action, sampler() and
// update() work on a copy during the drag, and redrawPath(1) repeats update() on the real path.
class ostrPathPositionJig : public VdEdJig {
 public:
  ~ostrPathPositionJig() override;
  // The placement (see PositionVehicleCommand): 1 placed, 0 cancelled before the drawing, -1 failed.
  int32_t acquire(PathHeader **out, ObjectMapEntry *vehicle, int32_t driveSubCommand);
  // The new path and its entity, kept out of the drawing: 1, or -1 when no path can be made.
  int32_t createPath(ObjectMapEntry *vehicle);
  // Appends the entity to the drawing (once): 1, or -1 when the drawing refuses it.
  int32_t insertPath();
  // commit 1: the sub-command is marked for undo, the path inserted when needed and the sampled value
  // applied to the path; both: the path drawn again. 1, or -1 when the path cannot be inserted.
  int32_t redrawPath(int32_t commit);

  DragStatus sampler() override;
  bool update() override;
  VdDbEntity *entity() const override { return dragCopy_ ? dragCopy_ : current_; }

 private:
  struct Option {
    int32_t textID;
    int32_t offered;
    int32_t mode;
  };
  std::vector<Option> Options() const;
  void BuildPrompt(const std::vector<Option> &options);
  // The path's entity: the jig's own before insertion, else opened from the drawing (null when it does
  // not open); Release closes an opened one.
  VdDbEntity *Open(VdOpenMode mode) const;
  // Before insertion Open hands out entity_ itself without opening it, so there is nothing to
  // close.
  void Release(VdDbEntity *entity) const {
    if (inDrawing_ && entity) entity->close();
  }
  // Sets the mode up; true when a drag follows. An action without a drag runs here.
  bool SetUp();
  // The start placed relative to another path (1308, 1309, 1310): true when placed.
  bool PlaceOnOtherPath();
  bool PlaceAtPoint(PathPoint *point);
  // The next sub-command from the position-option dialog; false when the jig must end with -1.
  bool NextOption();
  void SetAngleBase(double base);
  PathPoint *FirstPoint() const { return path_ ? static_cast<PathPoint *>(path_->Points.Head) : nullptr; }
  UnitLocation *FirstLocations() const {
    PathPoint *first = FirstPoint();
    return first ? PathPointUnits(first) : nullptr;
  }

  PathHeader *path_ = nullptr;
  VdDbEntity *entity_ = nullptr;   // owned until inserted
  VdDbEntity *dragCopy_ = nullptr;
  VdDbEntity *current_ = nullptr;  // what update works on outside a drag
  int32_t mode_ = kPositionLocation;
  // The mode in which the last keyword was chosen; zoom, dialogs and a failed placement on another
  // path go back to it.
  int32_t previousMode_ = kPositionLocation;
  int32_t forceUpdate_ = 0;
  int32_t cursorKind_ = 0;
  int32_t inputControls_ = kJigInputControls;
  VdGePoint3d base_, dragPoint_;
  // For a heading the drawing's angle base is already added; for steering and articulation it is
  // relative to the base that SetUp gave the host.
  double dragAngle_ = 0.0;
  std::u16string keywords_, prompt_;
  // -1 while no joint is chosen. Joint 0 turns the leading unit; joint k above 0 is measured
  // against entry k - 1.
  int32_t joint_ = -1;
  int32_t inDrawing_ = 0;
  DrawingSettings *settings_ = nullptr;
  int32_t driveSubCommand_ = 0;
  // Filled by the location handler during update(); nonzero after a committed location ends the
  // placement without asking for a heading.
  int32_t locationComplete_ = 0;
  bool optionDialog_ = false;
  // Read before the new path is made, so that path does not count as one to place on.
  bool pathsAtStart_ = false;
  // True until the first NextOption. While it holds, a location leads on to the heading, and
  // leaving before insertion gives 0 instead of a failure.
  bool firstPlacement_ = true;
  bool actionDone_ = false;  // a drag-less action succeeded
};

ostrPathPositionJig::~ostrPathPositionJig() {
  delete dragCopy_;
  delete entity_;  // a path that never reached the drawing goes with its record
}

// Options that change an existing start need the path in the drawing; those that refer to other
// paths need one there from the beginning. For a first placement in a drawing without paths, what
// is left is location, zoom in, zoom out and exit, so exit is keyword 4.
std::vector<ostrPathPositionJig::Option> ostrPathPositionJig::Options() const {
  const int32_t placed = inDrawing_, units = PathUnitCount(path_);
  const int32_t undo = placed && GlobalInt32(kUndoDepthOffset) > 3;
  return {{348, 1, kPositionLocation},
          {349, placed, kPositionHeading},
          {350, placed, kPositionSteering},
          {351, placed && units > 1, kPositionArticulation},
          {616, pathsAtStart_, kPositionStartOfPath},
          {617, pathsAtStart_, kPositionEndOfPath},
          {618, pathsAtStart_, kPositionPointOnPath},
          {619, 1, kPositionZoomIn},
          {620, 1, kPositionZoomOut},
          {622, placed, kPositionProperties},
          {623, placed, kPositionModel},
          {829, undo, kPositionUndo},
          {361, 1, kPositionExit}};
}

void ostrPathPositionJig::BuildPrompt(const std::vector<Option> &options) {
  // The joint is asked for only with more than two units and none chosen yet.
  int32_t counter = 0;
  StartJigPrompt(mode_ == kPositionArticulation && joint_ <= 0 && PathUnitCount(path_) > 2 ? kTextPickJoint
                                                                                            : kTextPickPrompt,
                 &counter, &keywords_, &prompt_);
  prompt_ += u"[";
  for (const Option &option : options)
    AddJigOption(option.textID, option.offered, option.mode == kPositionExit, &counter, &keywords_, &prompt_);
  prompt_ += u"]:";
}

VdDbEntity *ostrPathPositionJig::Open(VdOpenMode mode) const {
  if (!inDrawing_) return entity_;
  VdDbObjectId id;
  VdDbEntity *opened = nullptr;
  if (!path_ || GetCADObjectId(&path_->HostData.HostEntityID, &id) != 1 || vdbOpenObject(opened, id, mode) != Vd_eOk)
    return nullptr;
  return opened;
}

int32_t ostrPathPositionJig::createPath(ObjectMapEntry *vehicle) {
  VdDbObject *made = CreatePathEntityOutsideDrawing(vehicle, 0, 0, 1, &path_);
  entity_ = VdDbEntity::cast(made);
  // Leaves entity_ and path_ either both set or both null; an object that cannot be used is
  // deleted here, as nobody else owns it.
  if (!entity_ || !path_) {
    delete made;
    entity_ = nullptr;
    path_ = nullptr;
    return -1;
  }
  path_->PreviewFlags[0] = uint32_t(GlobalInt32(kPreviewReportBitsOffset));
  return 1;
}

int32_t ostrPathPositionJig::insertPath() {
  if (inDrawing_) return 1;
  // With no drag copy, entity() answers current_, so update() puts the sampled value into the real
  // path before it is appended. If the drawing refuses it, entity_ still owns the path.
  current_ = entity_;
  update();
  const VdDbObjectId id = append();
  current_ = nullptr;
  if (id.isNull()) return -1;
  // From here the drawing owns the entity and its record.
  VdDbEntity *appended = entity_;
  entity_ = nullptr;
  inDrawing_ = 1;
  // Must come before the Open below: from now on Open looks the entity up by this id.
  SetCADObjectIdfromObject(&path_->HostData.HostEntityID, appended);
  AddHyperTextLinkToEntity(appended, u"Path");
  appended->close();
  CreateReportLayers(path_);
  if (VdDbEntity *shown = Open(VdOpenMode::kForRead)) {
    shown->highlight();
    Release(shown);
  }
  return 1;
}

// The order matters in a commit: the undo mark, the insertion, the undo data, and then the change,
// so that the saved data is the path before the step is applied here. On the first commit update()
// therefore runs twice, once inside insertPath and once here.
int32_t ostrPathPositionJig::redrawPath(int32_t commit) {
  if (commit) {
    _impMarkSubCommandForUndo(mode_);
    if (insertPath() != 1) return -1;
    SavePathUndoData(path_);
  } else if (!inDrawing_) {
    // Before insertion there is nothing in the drawing to redraw.
    return 1;
  }
  if (VdDbEntity *e = Open(VdOpenMode::kForWrite)) {
    if (commit) {
      current_ = e;
      update();
      current_ = nullptr;
    }
    e->recordGraphicsModified();
    e->highlight();
    e->draw();
    Release(e);
  }
  _impFlushCADGraphics();
  return 1;
}

// Changes the host's own settings, so that the angle it returns is already measured from base;
// acquire() puts both back after the drag.
void ostrPathPositionJig::SetAngleBase(double base) {
  VdHostVariable angle{VdHostVariableType::kReal, base, 0, {}, {}};
  vdSetHostVariable(u"ANGBASE", angle);
  vdSetHostVariable(u"ANGDIR", VdHostVariable{VdHostVariableType::kInteger, 0.0, 0, {}, {}});
}

// Keeps the order of a commit in redrawPath. update() has no case for the modes that come here, so
// insertion adds no sampled value, and the start comes from the point alone.
bool ostrPathPositionJig::PlaceAtPoint(PathPoint *point) {
  if (!point) return false;
  _impMarkSubCommandForUndo(mode_);
  if (insertPath() != 1) return false;
  SavePathUndoData(path_);
  SetPathStartSettingsFromPathPoint(path_, point);
  return true;
}

bool ostrPathPositionJig::PlaceOnOtherPath() {
  if (mode_ == kPositionPointOnPath) {
    VdDbEntity *shown = Open(VdOpenMode::kForRead);
    if (!shown) return false;
    PathPoint *point = nullptr;
    const std::u16string prompt = UserInterfaceText(kTextPlaceOnPath, kJigPromptChars);
    const int32_t picked = SelectPathPointForPathPos(shown, prompt.c_str(), &point);
    // Closed before the placement goes on, whether or not a point was picked.
    Release(shown);
    return picked == 1 && PlaceAtPoint(point);
  }
  const std::u16string prompt =
      UserInterfaceText(mode_ == kPositionStartOfPath ? kTextPickStartPath : kTextPickEndPath, kJigPromptChars);
  VdDbObjectId id;
  VdGePoint3d at;
  if (vdedEntSel(prompt.c_str(), &id, &at) != kVdRtNorm) return false;
  PathHeader *other = nullptr;
  VdDbEntity *picked = nullptr;
  if (vdbOpenObject(picked, id, VdOpenMode::kForRead) == Vd_eOk) {
    other = PathOfEntity(picked);
    picked->close();
  }
  // The path being placed cannot serve as its own target, and an entity that is no path gives null
  // here; both get the same message.
  if (!other || other == path_) {
    _impDisplayCADText(UserInterfaceText(kTextNotAnotherPath, kJigOptionTextChars).c_str());
    return false;
  }
  // A path without points gives null, which PlaceAtPoint refuses.
  return PlaceAtPoint(mode_ == kPositionStartOfPath ? static_cast<PathPoint *>(other->Points.Head)
                                                    : static_cast<PathPoint *>(other->Points.Tail));
}

// On false the status in acquire() stays kNormal, and actionDone_ tells whether the placement on
// another path worked. The base point defaults to the leading unit's datum, or to the origin for a
// path without points.
bool ostrPathPositionJig::SetUp() {
  actionDone_ = false;
  const int32_t units = PathUnitCount(path_);
  UnitLocation *locations = FirstLocations();
  const sPoint start = locations ? locations[0].Point : sPoint{};
  base_ = VdGePoint3d(start.x, start.y, start.z);
  cursorKind_ = 0;
  inputControls_ = kJigInputControls;
  switch (mode_) {
    case kPositionOptions:
      cursorKind_ = kCursorEntitySelect;
      return true;
    case kPositionLocation:
    case kPositionHeading:
      return true;
    case kPositionSteering: {
      if (!locations || !path_->SpineVehicle || units < 1) return true;
      int32_t steered = path_->SpineVehicle->SteeredSpineUnit;
      // An index out of range falls back to the leading unit; update() does the same, so the drag
      // and the command mean the same unit.
      if (steered < 0 || steered >= units) steered = 0;
      const UnitLocation &at = locations[steered];
      const double reach = SpineVehicleUnits(path_->SpineVehicle)[steered].EFSteeredAxleOffset;
      // The rubber band starts at the steered axle, which lies reach along the unit's angle: datum
      // (10,0), angle 0 and reach 4 give (14,0).
      base_ = VdGePoint3d(at.Point.x + reach * std::cos(at.Angle), at.Point.y + reach * std::sin(at.Angle), at.Point.z);
      // Zero steering lies opposite to the unit's angle. With angle 0 and an unturned user system
      // the base is -pi, so a cursor in direction pi reads a full turn, that is no steering.
      SetAngleBase(at.Angle - UcsAngle() - kPi);
      return true;
    }
    case kPositionArticulation:
      // With up to two units there is no joint to choose between, so the angle is asked for at
      // once: joint 1 of two units. The prompt is then built again, since the mode changed after
      // acquire() built it.
      if (joint_ <= 0 && units > 2) {
        cursorKind_ = kCursorEntitySelect;
        return true;
      }
      mode_ = kPositionArticulationAngle;
      joint_ = units - 1;
      BuildPrompt(Options());
      [[fallthrough]];
    case kPositionArticulationAngle:
      if (joint_ < 0 || joint_ > units - 1) joint_ = units - 1;
      if (locations && joint_ >= 0) {
        base_ = VdGePoint3d(locations[joint_].Point.x, locations[joint_].Point.y, locations[joint_].Point.z);
        // The angle is measured from entry joint - 1, and update() adds that entry's angle again.
        // With 0.5 there and an unturned user system, a cursor in direction 0.7 reads 0.2 and is
        // stored as 0.7. Joint 0 uses pi in the same way, which update() adds back.
        SetAngleBase((joint_ == 0 ? kPi : locations[joint_ - 1].Angle) - UcsAngle());
      }
      return true;
    case kPositionStartOfPath:
    case kPositionEndOfPath:
    case kPositionPointOnPath:
      actionDone_ = PlaceOnOtherPath();
      return false;
    case kPositionUndo:
      _impSubCommandUndo();
      actionDone_ = true;
      return false;
    case kPositionRedraw:
      actionDone_ = true;
      return false;
    case kPositionModel:
    case kPositionProperties:
      ConfigurePath(nullptr, path_, mode_, 0, 0);
      actionDone_ = true;
      return false;
    default:
      break;
  }
  if (mode_ >= kPositionZoomIn && mode_ <= kPositionRotateZero) {
    struct ZoomStep {
      int32_t kind;
      double value;
      bool onPath;
    };
    // One entry for each mode from zoom in to rotate zero, in the order of their numbers, because
    // the mode's distance from zoom in is the index. A new mode in that range needs its entry in
    // the same place.
    static constexpr ZoomStep kSteps[] = {{3, 0.5, false}, {3, 2.0, false}, {2, 0.0, true},      {1, 0.0, true},
                                          {1, kPi / 4, true}, {1, -kPi / 4, true}, {5, 0.0, true}};
    const ZoomStep &step = kSteps[mode_ - kPositionZoomIn];
    _impZoom(step.kind, step.value, step.onPath ? path_ : nullptr);
    actionDone_ = true;
    return false;
  }
  return false;
}

// Asks the dialog what comes next and leaves it in mode_. False means the jig must fail; a cancel
// in the dialog is no failure and returns true with the cancel mode.
bool ostrPathPositionJig::NextOption() {
  // A first placement that comes here in location mode is committed before the dialog opens.
  if (firstPlacement_ && mode_ == kPositionLocation && redrawPath(1) != 1) return false;
  firstPlacement_ = false;
  // Goes round again whenever the dialog hands over another path, and ends when it offers none or
  // the present one.
  for (;;) {
    PathHeader *offered = nullptr;
    const int32_t chosen = GetCommandPathPositionOption(nullptr, driveSubCommand_, path_, &offered, mode_);
    if (!offered || offered == path_) {
      // Without the dialog the placement ends as its default would.
      mode_ = chosen == kServiceAbsent ? kPositionExit : chosen < 0 ? kPositionCancel : chosen;
      return true;
    }
    // The dialog made another path the one to place: the present one goes.
    path_->Editing = 0;
    // A path in the drawing has to be erased there; one that was not inserted is still owned here
    // and is deleted.
    if (inDrawing_) {
      if (VdDbEntity *gone = Open(VdOpenMode::kForWrite)) {
        gone->erase();
        gone->close();
      }
    } else {
      delete entity_;
      entity_ = nullptr;
    }
    path_ = offered;
    // The offered path belongs to the drawing, so from here it is found by its id; the opening
    // below proves that it can be.
    inDrawing_ = 1;
    VdDbEntity *reopened = Open(VdOpenMode::kForRead);
    if (!reopened) return false;
    Release(reopened);
    redrawPath(0);
  }
}

// Runs the placement as a loop over mode_. Each turn handles one mode: options and prompt, SetUp,
// a drag if one is needed, and then the status, which commits the step and names the next mode.
// result stays 1 until something fails or is called off, and what becomes of the path is settled
// after the loop.
int32_t ostrPathPositionJig::acquire(PathHeader **out, ObjectMapEntry *vehicle, int32_t driveSubCommand) {
  if (out) *out = nullptr;
  _impDropCurrentSelectionSet(0);
  driveSubCommand_ = driveSubCommand;
  const int32_t bit = OptionDialogBit(driveSubCommand);
  optionDialog_ = bit != 0 && (GlobalInt32(kInterfaceOptionBitsOffset) & bit) != 0;
  settings_ = CurrentDrawingSettingsPtr();
  pathsAtStart_ = MelbrinCadEntityExistsInDrawing(settings_, STRUCTID_PathHeader) == 1;
  SavedHostVariable angleBase(u"ANGBASE"), angleDirection(u"ANGDIR");
  _impStartUndoBlock();
  if (createPath(vehicle) != 1) return -1;

  joint_ = -1;
  mode_ = previousMode_ = kPositionLocation;
  firstPlacement_ = true;
  SavedHostVariable ortho(u"ORTHOMODE");
  ortho.Set(0);
  bool orthoBack = false;
  int32_t result = 1;
  while (mode_ != kPositionExit && mode_ != kPositionCancel) {
    ShowTutorPage(nullptr, mode_);
    // A joint lives from its pick to its angle; any other mode starts without one.
    if (mode_ != kPositionArticulationAngle) joint_ = -1;
    const std::vector<Option> options = Options();
    BuildPrompt(options);
    const bool drags = SetUp();
    // An action without a drag keeps this value and so reaches the same switch as a finished drag.
    int32_t status = kNormal;
    if (drags) {
      setDispPrompt(prompt_.c_str());
      setKeywordList(keywords_.c_str());
      // The modes the sampler takes a point in take nothing else: a direction alone is no location.
      setPointsOnly(mode_ == kPositionOptions || mode_ == kPositionLocation || mode_ == kPositionArticulation);
      forceUpdate_ = 1;
      // Each drag gets a fresh copy of the path as it stands, so the samples of an earlier drag
      // are not carried over.
      VdDbEntity *shown = Open(VdOpenMode::kForRead);
      dragCopy_ = shown ? VdDbEntity::cast(ClonePathEntity(shown, 0, 1, 1)) : nullptr;
      Release(shown);
      if (PathHeader *copy = PathOfEntity(dragCopy_)) {
        copy->HostData.EditedInDrag = 1;
        copy->Silent = 1;
        copy->PreviewFlags[0] = uint32_t(GlobalInt32(kPreviewReportBitsOffset));
      }
      const bool placing = mode_ >= kPositionLocation && mode_ <= kPositionHeading;
      if (placing && path_->SpineVehicle)
        _impDisplayCADStatus(-1, WFormatString(u"Vehicle = %ls", path_->SpineVehicle->VehicleName).c_str());
      // Without a copy there is nothing to drag, and the placement fails as with an input the host
      // could not take.
      status = dragCopy_ ? drag() : kOther;
      if (placing) _impDisplayCADStatus(-1, u"");
      // SetUp may have turned the angle base for steering or a joint; a heading or a prompt that
      // follows must see the drawing's own base.
      angleBase.Put();
      angleDirection.Put();
      delete dragCopy_;
      dragCopy_ = nullptr;
      // Ortho is held off for the first drag only; later ones run with the value saved above.
      if (!orthoBack) ortho.Restore();
      orthoBack = true;
    }
    switch (status) {
      case kNormal:
        switch (mode_) {
          case kPositionOptions:
            redrawPath(0);
            if (!NextOption()) result = -1, mode_ = kPositionCancel;
            break;
          case kPositionLocation:
            if (redrawPath(1) != 1) {
              result = -1, mode_ = kPositionCancel;
            } else if (locationComplete_) {
              mode_ = kPositionExit;
            } else if (firstPlacement_) {
              mode_ = kPositionHeading;
            } else if (!NextOption()) {
              result = -1, mode_ = kPositionCancel;
            }
            break;
          case kPositionHeading:
          case kPositionSteering:
            if (redrawPath(1) != 1) {
              result = -1, mode_ = kPositionCancel;
            } else if (mode_ == kPositionHeading && firstPlacement_ && !optionDialog_) {
              mode_ = kPositionExit;
            } else if (!NextOption()) {
              result = -1, mode_ = kPositionCancel;
            }
            break;
          case kPositionArticulation:
            // The joint was stored by update() during the drag, and nothing is committed until its
            // angle is known.
            mode_ = kPositionArticulationAngle;
            break;
          case kPositionArticulationAngle:
            if (redrawPath(1) != 1) {
              result = -1, mode_ = kPositionCancel;
              break;
            }
            joint_ = -1;
            // With more than two units the user may set another joint; Enter leads on from there
            // to the dialog.
            if (PathUnitCount(path_) > 2) mode_ = kPositionArticulation;
            else if (!NextOption()) result = -1, mode_ = kPositionCancel;
            break;
          case kPositionStartOfPath:
          case kPositionEndOfPath:
          case kPositionPointOnPath:
            if (!actionDone_) {
              mode_ = previousMode_;
              break;
            }
            redrawPath(0);
            if (!NextOption()) result = -1, mode_ = kPositionCancel;
            break;
          case kPositionUndo:
            redrawPath(0);
            if (!NextOption()) result = -1, mode_ = kPositionCancel;
            break;
          default:  // redraw, dialogs, zoom and view rotation
            redrawPath(0);
            mode_ = previousMode_;
            break;
        }
        break;
      case kNull:
        // Enter before anything was placed ends the command quietly with 0; later it means the
        // present step is done and the next option is asked for.
        if (!inDrawing_ && firstPlacement_) {
          mode_ = kPositionCancel;
          result = 0;
        } else if (!NextOption()) {
          result = -1, mode_ = kPositionCancel;
        }
        break;
      // Esc leaves the drive undone, before the vehicle is placed as after: the command failed (Enter
      // before the first placement is the user's way of ending it without a drive).
      case kCancel:
        mode_ = kPositionCancel;
        result = -1;
        break;
      // The host has said what it could not take; the status word itself means nothing to the user.
      case kNoChange:
      case kOther:
        mode_ = kPositionCancel;
        result = -1;
        break;
      default:
        if (status >= 1 && status <= int32_t(options.size())) {
          // Keywords are numbered among the offered options only.
          int32_t number = 0;
          for (const Option &option : options) {
            // Options not offered take no number. In a first placement with no other paths, status
            // 2 passes over six of them and means zoom in.
            if (!option.offered || ++number != status) continue;
            if (option.mode == kPositionExit) {
              mode_ = kPositionExit;
              // Exit before the vehicle is placed ends the command without a drive, as Enter does.
              if (!inDrawing_ && firstPlacement_) result = 0;
            } else {
              previousMode_ = mode_;
              mode_ = option.mode;
            }
            break;
          }
          break;
        }
        vdutPrintf(u"The drag status is %d\n", status);
        mode_ = kPositionCancel;
        result = -1;
        break;
    }
  }

  // A cancel that came from the dialog still has result 1 here and becomes 0.
  if (mode_ == kPositionCancel && result == 1) result = 0;
  if (!orthoBack) ortho.Restore();
  // Must stand before the deletion below, which takes the path's record with it.
  path_->PreviewFlags[0] = 0;
  path_->PreviewFlags[1] = 0;
  if (!inDrawing_) {
    // Never placed: nothing reached the drawing and no path is handed out.
    delete entity_;
    entity_ = nullptr;
    path_ = nullptr;
    // 0 (left before placing) is kept; everything else fails, since without an inserted path there
    // is nothing to hand out.
    if (result != 0) result = -1;
  } else if (VdDbEntity *placed = Open(VdOpenMode::kForWrite)) {
    if (result == 1) {
      placed->draw();
    } else {
      // Calling off after insertion takes the path out of the drawing again and counts as failed,
      // so 0 comes back only when nothing was inserted.
      placed->erase();
      result = -1;
    }
    placed->close();
  } else {
    result = -1;
  }
  if (result == 1) _impMakeCurrentSelectionSetEqualMelbrinCadEntity(path_);
  _impFlushCADGraphics();
  if (out && result == 1) *out = path_;
  _impStartUndoBlock();
  return result;
}

// Point modes store a plan position, angle modes an angle; a value equal to the last one answers
// kNoChange unless a refresh is forced. A mode listed in neither group cancels the drag.
VdEdJig::DragStatus ostrPathPositionJig::sampler() {
  setSpecialCursorType(cursorKind_);
  setUserInputControls(inputControls_);
  const bool refresh = forceUpdate_ || JigRefreshWanted();
  DragStatus status = kCancel;
  switch (mode_) {
    case kPositionOptions:
    case kPositionLocation:
    case kPositionArticulation: {
      VdGePoint3d point;
      status = acquirePoint(point, base_);
      if (status != kNormal) break;
      if (!refresh && point.x == dragPoint_.x && point.y == dragPoint_.y) status = kNoChange;
      else dragPoint_ = VdGePoint3d(point.x, point.y, 0.0);
      break;
    }
    case kPositionArticulationAngle:
    case kPositionSteering:
    case kPositionHeading: {
      double angle = 0.0;
      status = acquireAngle(angle, base_);
      if (status != kNormal) break;
      // Headings are stored absolute: the host gives them from the drawing's angle base.
      if (mode_ == kPositionHeading) angle = modAngle((settings_ ? settings_->AngleBaseRadians : 0.0) + angle);
      if (!refresh && angle == dragAngle_) status = kNoChange;
      else dragAngle_ = angle;
      break;
    }
    default:
      break;
  }
  ClearJigRefresh();
  return status;
}

// Applies the sampled value to whatever entity() gives: the copy during a drag, the real path
// during a commit. Both go through the same code, so the committed step is the one that was shown.
bool ostrPathPositionJig::update() {
  PathHeader *path = PathOfEntity(entity());
  if (!path) return true;
  // False in a commit, where the path is the real one and must get neither the joint marker nor
  // the preview state.
  const bool copy = dragCopy_ && path != path_;
  const int32_t units = PathUnitCount(path);
  auto *first = static_cast<PathPoint *>(path->Points.Head);
  UnitLocation *locations = first ? PathPointUnits(first) : nullptr;
  path->DragMarkerKind = 0;
  path->DragMarkerShown = 0;
  switch (mode_) {
    case kPositionLocation: {
      PathPoint *real = FirstPoint();
      if (copy && first && real && units == PathUnitCount(path_)) {
        // Every sample starts from the real start, so moves never add up.
        first->FrontPathLocationPoint = real->FrontPathLocationPoint;
        first->RearPathLocationPoint = real->RearPathLocationPoint;
        first->PhysicalSteeringAngle = real->PhysicalSteeringAngle;
        first->VirtualSteeringAngle = real->VirtualSteeringAngle;
        // Runs up to and including units, as a point holds one location more than the vehicle has
        // units.
        for (int32_t u = 0; u <= units; ++u) PathPointUnits(first)[u] = PathPointUnits(real)[u];
      }
      sPoint at{dragPoint_.x, dragPoint_.y, 0.0};
      CommonInitalPathLocationHandler(path, &at, &locationComplete_, 0);
      break;
    }
    case kPositionArticulation: {
      if (!locations) break;
      double best = 0.0;
      int32_t nearest = -1;
      // Joint k is looked for at entry k + 1, so the last joint uses entry units, the last one
      // there is. With three units, joints 1 and 2 are compared at entries 2 and 3; on a tie the
      // lower joint stays.
      for (int32_t k = 1; k <= units - 1; ++k) {
        const sPoint &p = locations[k + 1].Point;
        const double d = (p.x - dragPoint_.x) * (p.x - dragPoint_.x) + (p.y - dragPoint_.y) * (p.y - dragPoint_.y);
        if (nearest < 0 || d < best) nearest = k, best = d;
      }
      joint_ = nearest;
      if (copy && nearest > 0) {
        path->DragMarkerKind = 1;
        path->DragMarkerLocation = locations[nearest + 1].Point;
        path->DragMarkerShown = 1;
        path->PreviewFlags[0] = uint32_t(GlobalInt32(kPreviewReportBitsOffset));
      }
      break;
    }
    case kPositionArticulationAngle:
      // Joint 0 was sampled from a base of pi, or from the leading unit's place as a heading would
      // be, so pi is added back here.
      if (joint_ == 0) PathCommand(path, 62, 0, modAngle(dragAngle_ + kPi), 0.0, 0.0, 0.0, nullptr);
      else if (locations && joint_ > 0 && joint_ < units)
        PathCommand(path, 62, joint_, modAngle(locations[joint_ - 1].Angle + dragAngle_), 0.0, 0.0, 0.0, nullptr);
      break;
    case kPositionSteering: {
      SpineVehicle *spine = path->SpineVehicle;
      int32_t steered = spine ? spine->SteeredSpineUnit : -1;
      if (steered < 0 || steered >= units) steered = 0;
      // A rear-steered unit takes the opposite sign: a sampled 0.2 is sent as -0.2.
      const bool reversed = spine && units > 0 && SpineVehicleUnits(spine)[steered].RearSteered;
      const double steering = modAngle(dragAngle_);
      PathCommand(path, 61, 0, reversed ? -steering : steering, 0.0, 0.0, 0.0, nullptr);
      break;
    }
    case kPositionHeading:
      // Uses the same command as joint 0. The leading unit's angle lies opposite to the sampled
      // direction, so a direction of 0 is sent as pi.
      PathCommand(path, 62, 0, modAngle(dragAngle_ + kPi), 0.0, 0.0, 0.0, nullptr);
      break;
    default:
      break;
  }
  forceUpdate_ = 0;
  if (copy) path->HostData.Preview = 1;
  return true;
}

}  // namespace

int32_t PositionVehicleCommand(PathHeader **path, ObjectMapEntry *vehicle, int32_t driveSubCommand) {
  if (path) *path = nullptr;
  // Holds the ortho setting over the whole placement. acquire() saves and restores the 0 set here,
  // so the user's own value comes back when this goes, after the jig.
  SavedHostVariable ortho(u"ORTHOMODE");
  ortho.Set(0);
  auto jig = std::make_unique<ostrPathPositionJig>();
  return jig->acquire(path, vehicle, driveSubCommand);
}
