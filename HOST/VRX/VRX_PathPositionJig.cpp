/*
** The path pick drag tool and its services (see VRX_PathPositionJig.h).
*/
#include "HOST/VRX/VRX_PathPositionJig.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_Jigs.h"
#include "HOST/VRX/VRX_PathPoints.h"
#include "HOST/VRX/VRX_Zoom.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdJig.h"
#include "rpt/RPT_GRAPH.h"

#include <array>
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

int32_t GlobalInt32(uint32_t offset) { return gGlobals ? GVInt32(gGlobals, offset) : 0; }

PathHeader *PathOfEntity(const VdDbEntity *entity) {
  MelbrinCadEntity *record = nullptr;
  if (entity) EngineRecordOfEntity(entity, &record);
  return record && record->Header.StructID == STRUCTID_PathHeader ? reinterpret_cast<PathHeader *>(record) : nullptr;
}

PathPoint *FirstPoint(PathHeader *path) { return path ? static_cast<PathPoint *>(path->Points.Head) : nullptr; }
PathPoint *LastPoint(PathHeader *path) { return path ? static_cast<PathPoint *>(path->Points.Tail) : nullptr; }

// Location 0 (the leading unit's datum) of the path's first point; the origin without one.
sPoint FirstLocation(PathHeader *path) {
  PathPoint *first = FirstPoint(path);
  return first ? PathPointUnits(first)[0].Point : sPoint{};
}

bool IsPointMode(int32_t mode) {
  return mode == kPickStartOfPath || mode == kPickEndOfPath || mode == kPickPointOnPath || mode == kPickStartOfSection;
}
bool IsReportMode(int32_t mode) { return mode == kPickProfilePosition || mode == kPickGraphPosition; }

// The snap, object-snap and ortho settings, switched off for a pick and put back by Restore.
class PickVariables {
 public:
  PickVariables() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      saved_[i] = vdGetHostVariable(kNames[i], &values_[i]) == Vd_eOk;
      if (!saved_[i]) continue;
      VdHostVariable off = values_[i];
      off.integer = 0;
      vdSetHostVariable(kNames[i], off);
    }
  }
  ~PickVariables() {
    for (size_t i = 0; i < kNames.size(); ++i)
      if (saved_[i]) vdSetHostVariable(kNames[i], values_[i]);
  }
  PickVariables(const PickVariables &) = delete;
  PickVariables &operator=(const PickVariables &) = delete;

 private:
  static constexpr std::array<const char16_t *, 3> kNames = {u"ORTHOMODE", u"SNAPMODE", u"OSMODE"};
  std::array<VdHostVariable, 3> values_;
  std::array<bool, 3> saved_{};
};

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
  bool positionTaken() const { return positionTaken_; }
  sPoint pickedPosition() const { return sPoint{pickedPosition_.x, pickedPosition_.y, pickedPosition_.z}; }

 private:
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

  PathPoint *pickedPoint_ = nullptr;
  VdGePoint3d pickedPosition_;
  VdDbEntity *entity_ = nullptr;
  VdDbEntity *dragCopy_ = nullptr;
  PathHeader *pickPath_ = nullptr;
  int32_t mode_ = kPickPointOnPath;
  int32_t forceUpdate_ = 0;
  int32_t cursorKind_ = 0;
  int32_t inputControls_ = kJigInputControls;
  VdGePoint3d base_;
  std::u16string keywords_, prompt_;
  bool reportPrompt_ = false;
  bool positionTaken_ = false;
};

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
  prompt_ += u"[";
  for (const Option &option : options)
    AddJigOption(option.textID, 1, option.mode == kAccept, &counter, &keywords_, &prompt_);
  prompt_ += u"]:";
}

void ostrPathPickJig::SetDrawingFlags() {
  PathHeader *copy = CopyPath();
  if (!copy) return;
  HostInterfaceData &host = copy->HostData;
  host.Preview = host.EditedInDrag;
  host.BeingDragged = host.EditedInDrag && GlobalInt32(kDragPreviewOffset) != 0;
  copy->CurrentDragSection = static_cast<PathSection *>(copy->Sections.Head);
}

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
  copy->PreviewFlags[0] = uint32_t(previewBits ? previewBits : GlobalInt32(kPreviewReportBitsOffset));
  CreatePathSection(copy, nullptr, FirstPoint(copy));

  const PathHeader *shown = PathOfEntity(entity);
  const SubReport_Header *active = shown ? shown->CurrentSubReport : nullptr;
  const int16_t activeKind = active ? active->Header.StructID : 0;
  mode_ = activeKind == STRUCTID_SubReport_Profile    ? kPickProfilePosition
          : activeKind == STRUCTID_SubReport_SteeringGraph ? kPickGraphPosition
                                                           : kPickPointOnPath;
  reportPrompt_ = IsReportMode(mode_);
  int32_t remembered = mode_, result = -1;
  for (bool running = true; running;) {
    const std::vector<Option> options = Options();
    BuildPrompt(options);
    if (mode_ == kPickZoomIn || mode_ == kPickZoomOut || mode_ == kPickPan) {
      if (mode_ == kPickZoomIn) _impZoom(3, 0.5, nullptr);
      else if (mode_ == kPickZoomOut) _impZoom(3, 2.0, nullptr);
      else _impZoom(2, 0.0, copy);
      mode_ = remembered;
      continue;
    }
    setDispPrompt(prompt_.c_str());
    setKeywordList(keywords_.c_str());
    const sPoint base = FirstLocation(copy);
    base_ = VdGePoint3d(base.x, base.y, base.z);
    cursorKind_ = 0;
    inputControls_ = kJigInputControls;
    forceUpdate_ = 1;
    copy->HostData.EditedInDrag = 1;
    SetDrawingFlags();
    const int32_t status = drag();
    switch (status) {
      case kNormal:
        result = 1;
        running = false;
        break;
      case kNull:
      case kCancel:
        result = 0;
        running = false;
        break;
      case kNoChange:
        vdutPrintf(u"The drag Optionus is kNoChange\n");
        running = false;
        break;
      case kOther:
        vdutPrintf(u"The drag Optionus is kOther\n");
        running = false;
        break;
      default:
        if (status >= 1 && status <= int32_t(options.size())) {
          const int32_t chosen = options[size_t(status) - 1].mode;
          if (chosen == kAccept) {
            result = 1;
            running = false;
          } else if (IsPointMode(chosen)) {
            mode_ = chosen;
          } else {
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
          point = FirstPoint(pickPath_);
          break;
        case kPickEndOfPath:
          point = LastPoint(pickPath_);
          break;
        case kPickStartOfSection: {
          // Section starts measured from the location the section drives by: the rear one in reverse.
          double best = 0.0;
          for (auto *s = pickPath_ ? static_cast<PathSection *>(pickPath_->Sections.Head) : nullptr; s && s->StartPoint;
               s = static_cast<PathSection *>(s->Header.Next)) {
            const sPoint &from = s->Direction == 1 ? s->StartPoint->RearPathLocationPoint
                                                   : s->StartPoint->FrontPathLocationPoint;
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
        if (!refresh && point == pickedPoint_) answer = kNoChange;
        else pickedPoint_ = point;
      }
    }
  }
  SetDrawingFlags();
  ClearJigRefresh();
  return answer;
}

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
    if (first && pickedSection) first->Direction = pickedSection->Direction;
    if (PathPoint *start = FirstPoint(copy)) start->Section = pickedSection ? first : nullptr;
  } else if (IsReportMode(mode_)) {
    forceUpdate_ = 0;
    SubReport_Header *active = copy->CurrentSubReport;
    const int16_t wanted = mode_ == kPickProfilePosition ? STRUCTID_SubReport_Profile : STRUCTID_SubReport_SteeringGraph;
    if (active && active->Header.StructID == wanted) {
      sPoint position = pickedPosition();
      const bool relative = wanted == STRUCTID_SubReport_Profile
                                ? (reinterpret_cast<SubReport_Profile *>(active)->DisplayFlags & GRAPHDISPLAY_BaseOnPath) != 0
                                : (reinterpret_cast<SubReport_SteeringGraph *>(active)->DisplayFlags &
                                   GRAPHDISPLAY_BaseOnPath) != 0;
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
int32_t RunPick(PathHeader *pick, PathHeader *shown, VdDbEntity *shownEntity, int32_t previewBits, PathPoint **point,
                sPoint *position) {
  int32_t result = -1;
  {
    PickVariables off;
    auto jig = std::make_unique<ostrPathPickJig>();
    result = shownEntity ? jig->PathObjAcquire(shownEntity, previewBits, pick)
                         : jig->acquire(shown ? shown : pick, previewBits, pick);
    const bool report = IsReportMode(jig->mode());
    if (result == 1 && (report ? !jig->positionTaken() : !jig->pickedPoint())) result = -1;
    if (result == 1) {
      if (point) *point = jig->pickedPoint();
      if (position) *position = report ? jig->pickedPosition() : *PathPointReferenceLocation(jig->pickedPoint());
    }
  }
  pick->DragMarkerShown = 0;
  return result;
}

// The user's choice of a pick path: 1 with *path, else -1.
int32_t ChoosePickPath(const char16_t *prompt, PathHeader **path) {
  void *object = nullptr;
  const std::u16string wrong = UserInterfaceText(kTextChoosePath, kJigPromptChars);
  if (UserSelectMelbrinCadEntity(STRUCTID_PathHeader, prompt, wrong.c_str(), &object, nullptr) != 1 || !object)
    return -1;
  *path = static_cast<PathHeader *>(object);
  return 1;
}

}  // namespace

int32_t _impSelectPathPoint(PathHeader *pickPath, PathHeader *shownPath, const char16_t *prompt, int32_t previewBits,
                            PathPoint **point) {
  if (point) *point = nullptr;
  if (!pickPath && ChoosePickPath(prompt, &pickPath) != 1) return -1;
  return RunPick(pickPath, shownPath, nullptr, previewBits, point, nullptr);
}

int32_t _impSelectProfilePoint(PathHeader *pickPath, PathHeader *shownPath, const char16_t *prompt,
                               int32_t previewBits, sPoint *position) {
  if (!pickPath && ChoosePickPath(prompt, &pickPath) != 1) return -1;
  return RunPick(pickPath, shownPath, nullptr, previewBits, nullptr, position);
}

int32_t SelectPathPointForPathPos(VdDbEntity *shown, const char16_t *prompt, PathPoint **point) {
  if (point) *point = nullptr;
  PathHeader *pickPath = nullptr;
  if (!shown || ChoosePickPath(prompt, &pickPath) != 1) return -1;
  return RunPick(pickPath, nullptr, shown, 0, point, nullptr);
}
