/*
** The path drag tool (see VRX_PathDragJig.h).
*/
#include "HOST/VRX/VRX_PathDragJig.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_DriveLoop.h"
#include "HOST/VRX/VRX_DriveStubs.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_Jigs.h"
#include "HOST/VRX/VRX_PathJig.h"
#include "HOST/VRX/VRX_Zoom.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SCVERTEX.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_LINES.h"
#include "general/GEN_POINTS.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdJig.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Said when the drag cannot start on a copy of the path (the host gave no status of its own then).
constexpr const char16_t *kCannotDrag = u"The path cannot be dragged: no copy of it could be made.\n";

constexpr uint32_t kDragPreviewOffset = 45380;  // the drag-preview switch
constexpr int32_t kTextDrivePrompt = 367;
constexpr int32_t kTextFollowPrompt = 443, kTextFollowWrongObject = 444;
constexpr int32_t kTextBearingPick = 370;
constexpr uint32_t kGuidedKinds = 4 | 8;
constexpr int32_t kMessageError = 16;

// Reads as 0 while the shared block does not exist, so a test against a flag or depth then counts
// as off; the setter below drops its value in that case.
int32_t GlobalInt32(uint32_t offset) { return gGlobals ? GVInt32(gGlobals, offset) : 0; }
void SetGlobalInt32(uint32_t offset, int32_t value) {
  if (gGlobals) GVInt32(gGlobals, offset) = value;
}

// Location index of point (the origin without a point or past the vehicle's entries).
UnitLocation *Location(PathPoint *point, PathHeader *path, int32_t index) {
  // Accepts index 0 up to and including the unit count: with two units 0, 1 and 2 pass and 3 gives
  // null. The callers put in the origin or angle 0 themselves when they get null.
  if (!point || index < 0 || index > PathUnitCount(path)) return nullptr;
  return &PathPointUnits(point)[index];
}

// The index of section in its path's list (-1 for null).
int32_t SectionIndex(PathHeader *path, PathSection *section) {
  int32_t i = 0;
  for (auto *s = path ? static_cast<PathSection *>(path->Sections.Head) : nullptr; s;
       s = static_cast<PathSection *>(s->Header.Next), ++i)
    if (s == section) return i;
  return -1;
}
PathSection *SectionAt(PathHeader *path, int32_t index) {
  // -1 from SectionIndex comes back as null, so a path without sections maps to no section in the
  // copy too. An index past the end also gives null.
  if (index < 0) return nullptr;
  auto *s = path ? static_cast<PathSection *>(path->Sections.Head) : nullptr;
  for (; s && index > 0; --index) s = static_cast<PathSection *>(s->Header.Next);
  return s;
}



// The bearing of the object segment nearest pick, pointing from the segment's far end to its near end:
// true with *bearing when the nearest point has a successor.
bool NearestSegmentBearing(const LinkedList &list, const sPoint &pick, double *bearing) {
  auto *winner = static_cast<FollowPts *>(list.Head);
  if (!winner) return false;
  // The search starts from the distance to the first vertex, and a segment must be strictly nearer
  // to take over. A pick exactly on the first vertex (distance 0) therefore keeps the first
  // segment.
  double best = (winner->Point.x - pick.x) * (winner->Point.x - pick.x) +
                (winner->Point.y - pick.y) * (winner->Point.y - pick.y);
  for (auto *p = winner; p && p->Header.Next; p = static_cast<FollowPts *>(p->Header.Next)) {
    const auto *next = static_cast<const FollowPts *>(p->Header.Next);
    const double d = DistanceToLine2DSQRD(&p->Point, &next->Point, 1, &pick);
    if (d < best) best = d, winner = p;
  }
  const auto *successor = static_cast<const FollowPts *>(winner->Header.Next);
  // Only a list of a single point gets here without a successor, since every later winner was
  // taken from a point that has one. Example of the bearing: winner (0,0) and successor (10,0)
  // give atan2(0, -10), which is pi.
  if (!successor) return false;
  *bearing = std::atan2(winner->Point.y - successor->Point.y, winner->Point.x - successor->Point.x);
  return true;
}

// The drag is a state machine on mode_: acquire() loops over passes, SetUp() does a mode's one-off
// action or prepares a drag, and drag() then alternates sampler() and update() on a copy of the
// path. update() may change mode_, joint_ and direction_ through the drive handlers, and acquire()
// reads them once the drag has ended.
class ostrPathDragJig : public ostrPathJig {
 public:
  ostrPathDragJig() : ostrPathJig(kDragClick) {}
  int32_t acquire(PathHeader *path, int32_t mode);

  DragStatus sampler() override;
  bool update() override;

 private:
  // One keyword of the prompt: its text, whether it is offered now (0 leaves it out), and the mode
  // that it starts.
  struct Option {
    int32_t textID;
    int32_t offered;
    int32_t mode;
  };
  std::vector<Option> Options() const;
  void BuildPrompt(const std::vector<Option> &options);
  // The shared redraw, then the value prompt's one-off buttons back to their defaults.
  int32_t redrawPath(int32_t commit) {
    ostrPathJig::redrawPath(commit);
    ResetValuePromptOneOffButtons();
    return 1;
  }
  // The copy's drawing state: dragging, preview and the section the partial drawing starts from.
  void SetDrawingFlags(PathHeader *shown);
  // Runs the mode's drag-less action, or prepares its drag: true when a drag follows.
  bool SetUp(AngleSettings &angles);
  void BearingPick();

  int32_t direction_ = 0;
  // Set before each pass so that its first sample counts as a change even when the cursor has not
  // moved.
  int32_t forceUpdate_ = 0;
  int32_t cursorKind_ = 0;
  int32_t inputControls_ = kJigInputControls;
  VdGePoint3d base_, dragPoint_;
  double dragAngle_ = 0.0;
  // The joint under adjustment: -1 for none, 0 to move the path by a point, 1 and above to turn by
  // an angle.
  int32_t joint_ = -1;
  std::u16string keywords_, prompt_;
};

// The order matters: a keyword comes back as its number among the offered entries, and acquire()
// counts through this same list to find it. With no section but an undo depth above 2, Undo is 10
// and Exit 11; with neither offered, Exit is 10.
std::vector<ostrPathDragJig::Option> ostrPathDragJig::Options() const {
  return {{368, 1, kDragClick},
          {830, 1, kDragBearing},
          {370, 1, kDragBearingAnglePick},
          {604, 1, kDragZoomIn},
          {606, 1, kDragZoomOut},
          {608, 1, kDragAutoPan},
          {837, 1, kDragModel},
          {838, 1, kDragProperties},
          {371, 1, kDragReports},
          {372, LastSection(path_) != nullptr, kDragClickUndo},
          {850, GlobalInt32(kUndoDepthOffset) > 2, kDragUndo},
          {610, 1, kDragExit}};
}

void ostrPathDragJig::BuildPrompt(const std::vector<Option> &options) {
  int32_t counter = 0;
  StartJigPrompt(kTextDrivePrompt, &counter, &keywords_, &prompt_);
  prompt_ += u"[";
  for (const Option &option : options)
    AddJigOption(option.textID, option.offered, option.mode == kDragExit, &counter, &keywords_, &prompt_);
  prompt_ += u"]:";
}

void ostrPathDragJig::SetDrawingFlags(PathHeader *shown) {
  if (!shown) return;
  HostInterfaceData &host = shown->HostData;
  // Both flags follow EditedInDrag, so that must be set on the copy first. The preview switch
  // governs BeingDragged alone.
  host.BeingDragged = host.EditedInDrag && GlobalInt32(kDragPreviewOffset) != 0;
  host.Preview = host.EditedInDrag;
  shown->CurrentDragSection = LastSection(shown);
}

void ostrPathDragJig::BearingPick() {
  KillValuePromptDialog();
  // The flags are cleared before the pick, so a cancelled pick or an object without a segment
  // leaves no earlier choice raised in them.
  SetGlobalInt32(kDriveFlagOffsetA, 0);
  SetGlobalInt32(kDriveFlagOffsetB, 0);
  SetGlobalInt32(kDriveFlagOffsetC, 0);
  LinkedList list{};
  sPoint picked{};
  int32_t keyword = 0;
  CADObjectIdentifier identifier{};
  if (_impUserSelectObjectToFollow(0, 0, nullptr, kTextFollowPrompt, kTextFollowWrongObject, &keyword, &list, &picked,
                                   nullptr, &identifier, nullptr) == 1) {
    double bearing = 0.0;
    if (NearestSegmentBearing(list, picked, &bearing) && gGlobals) {
      // The bearing is a double at a byte offset in the block, hence the byte copy. It is stored
      // before the two flags that announce it are raised.
      std::memcpy(reinterpret_cast<char *>(gGlobals) + kPickedBearingOffset, &bearing, sizeof bearing);
      SetGlobalInt32(kPickedBearingSetOffset, 1);
      SetGlobalInt32(kDriveFlagOffsetC, 1);
    }
  }
  // Freed whatever the pick returned, since the list may be filled even when no bearing came of
  // it.
  if (list.Head) ReleaseListMemory(list.Head, nullptr, __FILE__, __LINE__);
}

// A false result leaves the pass with status kNormal, so acquire() goes straight to its second
// switch, which picks the mode to follow.
bool ostrPathDragJig::SetUp(AngleSettings &angles) {
  switch (mode_) {
    case kDragClick:
    case kDragBearing: {
      const SpineVehicle *vehicle = path_->SpineVehicle;
      if (vehicle && (uint32_t(vehicle->SpineVehicleCapability) & kGuidedKinds)) {
        DisplayMsgBox(nullptr, kTextGuidedVehicle, 0, kMessageError, nullptr, nullptr);
        // Mode 0 matches no case in acquire()'s second switch, whose default ends the drive with
        // result 1: a refused vehicle counts as a normal end, not as a failure.
        mode_ = 0;
        return false;
      }
      setDispPrompt(prompt_.c_str());
      const UnitLocation *at = Location(LastPoint(path_), path_, 0);
      base_ = at ? VdGePoint3d(at->Point.x, at->Point.y, at->Point.z) : VdGePoint3d();
      cursorKind_ = 0;
      inputControls_ = kJigInputControls;
      ShowValuePromptDialog(path_, mode_);
      return true;
    }
    case kDragClickAdjust:
    case kDragBearingAdjust: {
      setDispPrompt(prompt_.c_str());
      if (joint_ >= 1) {
        const double ucs = UcsAngle();
        const UnitLocation *reference = Location(FirstPoint(path_), path_, joint_ - 2);
        // Angles are asked for relative to this base, less the UCS rotation, and update() adds the
        // same reference back without it. Joint 1 uses pi; joint 3 uses the angle of entry 1, and
        // its rubber band starts at entry 2 (joint_ - 1).
        const double base = joint_ == 1 ? GEN_PI - ucs : (reference ? reference->Angle : 0.0) - ucs;
        vdSetHostVariable(u"ANGBASE", VdHostVariable{VdHostVariableType::kReal, base, 0, {}, {}});
        vdSetHostVariable(u"ANGDIR", VdHostVariable{VdHostVariableType::kInteger, 0.0, 0, {}, {}});
        const UnitLocation *at = Location(LastPoint(path_), path_, joint_ - 1);
        base_ = at ? VdGePoint3d(at->Point.x, at->Point.y, at->Point.z) : VdGePoint3d();
      } else {
        const UnitLocation *at = Location(LastPoint(path_), path_, 0);
        base_ = at ? VdGePoint3d(at->Point.x, at->Point.y, at->Point.z) : VdGePoint3d();
      }
      cursorKind_ = 0;
      inputControls_ = kJigInputControls;
      KillValuePromptDialog();
      (void)angles;
      return true;
    }
    case kDragClickUndo:
      closePath();
      _impMarkSubCommandForUndo(kDragClickUndo);
      // The undo data must be saved while the section is still in the path; saved after the drop,
      // it would no longer hold what undo has to bring back.
      SavePathUndoData(path_);
      PathDropSection(path_, LastSection(path_), 1);
      openPath();
      redrawPath(0);
      return false;
    case kDragBearingAnglePick:
      BearingPick();
      return false;
    case kDragUndo:
      closePath();
      _impSubCommandUndo();
      openPath();
      redrawPath(0);
      return false;
    case kDragReports:
    case kDragModel:
    case kDragProperties:
      // The path is closed while the dialog works on it and opened again before the redraw, as
      // with both undo cases above.
      closePath();
      ConfigurePath(nullptr, path_, mode_, 0, 0);
      openPath();
      redrawPath(0);
      return false;
    case kDragZoomIn:
    case kDragZoomOut:
      _impZoom(3, mode_ == kDragZoomIn ? 0.5 : 2.0, nullptr);
      return false;
    case kDragAutoPan:
      _impZoom(2, 0.0, path_);
      return false;
    default:
      return false;
  }
}

int32_t ostrPathDragJig::acquire(PathHeader *path, int32_t mode) {
  path_ = path;
  const int32_t opened = openPath();
  // Nothing has been changed yet at this point, so the early return needs no tidying. Every later
  // way out passes through the clean-up after the loop.
  if (opened != 1) return opened;
  delete dragCopy_;
  dragCopy_ = nullptr;
  SetInDragTool(path_, true);
  AngleSettings angles;
  angles.Save();
  _impDropCurrentSelectionSet(0);
  HighlightPath(path_, 1);
  PathSection *current = LastSection(path_);
  direction_ = current ? current->Direction : 0;
  mode_ = mode;
  joint_ = -1;
  // remembered is the mode to go back to after a one-off action. Example: ZoomOut typed in bearing
  // driving stores 1101 and sets 2011; the next pass zooms without a drag and the second switch
  // restores 1101.
  int32_t result = 1, remembered = mode_;
  while (mode_ != kDragExit && mode_ != kDragCancel) {
    ShowTutorPage(nullptr, mode_);
    SetPathStatusText(path_, 1);
    // Built once per pass and kept, so the number the host returns is looked up in the very list
    // the prompt was made from, even if the drag has changed what would be offered.
    const std::vector<Option> options = Options();
    BuildPrompt(options);
    setKeywordList(keywords_.c_str());
    const bool drags = SetUp(angles);
    forceUpdate_ = 1;
    int32_t status = kNormal;
    if (drags && entity_) {
      // The drag works on a copy, so that cursor movement leaves the real path alone until a pick
      // commits.
      dragCopy_ = VdDbEntity::cast(ClonePathEntity(entity_, 0, 1, 1));
      PathHeader *copy = PathOfEntity(dragCopy_);
      if (copy) {
        // Must come before SetDrawingFlags, which derives both drawing flags from it.
        copy->HostData.EditedInDrag = 1;
        copy->Silent = 1;
        SetDrawingFlags(copy);
        PathSection *start = LastSection(path_);
        const uint32_t flags = start ? start->StatusFlags : 0;
        SetDragStart(path_, start, flags);
        // The copy has section objects of its own, so the start section is found by position: the
        // last of three has index 2 in both lists.
        SetDragStart(copy, SectionAt(copy, SectionIndex(path_, start)), flags);
        status = drag();
      } else {
        vdutPrintf(kCannotDrag);
        status = kOther;
      }
      angles.Restore();
      // Done before the delete, because this header was obtained from dragCopy_. It is null when
      // the clone failed.
      ClearDragStart(copy);
      delete dragCopy_;
      dragCopy_ = nullptr;
    } else if (drags) {
      vdutPrintf(kCannotDrag);
      status = kOther;
    }
    // Read after the drag, because update() may have switched the mode meanwhile; this is the mode
    // a one-off keyword returns to.
    const int32_t inForce = mode_;
    // A break here goes on to the second switch, for a pick or a pass without a drag. A continue
    // returns to the loop test with the new mode_ already set.
    switch (status) {
      case kNormal:
        break;
      case kCancel:
        mode_ = kDragCancel;
        result = 0;
        continue;
      // The host has said what it could not take (or the drag said why it could not start); the status
      // word itself means nothing to the user.
      case kNoChange:
      case kOther:
        mode_ = kDragCancel;
        result = -1;
        continue;
      case kNull:
        // Enter while adjusting only leaves the adjustment: the joint is dropped, the path is
        // redrawn uncommitted and driving goes on. In the other modes Enter ends the drive as a
        // success.
        if (mode_ == kDragClickAdjust || mode_ == kDragBearingAdjust) {
          mode_ = mode_ == kDragClickAdjust ? kDragClick : kDragBearing;
          joint_ = -1;
          redrawPath(0);
        } else {
          mode_ = kDragExit;
          result = 1;
        }
        continue;
      default: {
        // A keyword: its number among the options offered.
        int32_t number = 0;
        const Option *chosen = nullptr;
        // The number advances on offered options only, which matches the numbering of the prompt.
        for (const Option &option : options)
          if (option.offered && ++number == status) chosen = &option;
        if (!chosen) {
          vdutPrintf(u"The drag status is %d\n", status);
          mode_ = kDragCancel;
          result = -1;
          continue;
        }
        // One-off actions remember the mode in force. Click, Bearing and the bearing pick replace
        // it, and Exit ends the loop.
        switch (chosen->mode) {
          case kDragUndo:
          case kDragReports:
          case kDragModel:
          case kDragZoomIn:
          case kDragZoomOut:
          case kDragAutoPan:
          case kDragClickUndo:
          case kDragProperties:
            remembered = inForce;
            break;
          default:
            break;
        }
        mode_ = chosen->mode;
        continue;
      }
    }
    // A pick, or a pass without a drag.
    switch (mode_) {
      case kDragClick:
      case kDragBearing:
        // A pick on a joint commits nothing; it starts a pass in which that joint is adjusted.
        if (joint_ >= 0) {
          mode_ = mode_ == kDragClick ? kDragClickAdjust : kDragBearingAdjust;
        } else {
          redrawPath(1);
          if (mode_ == kDragBearing) {
            // Lowered after the commit, so that a picked bearing is not still flagged for the next
            // manoeuvre.
            SetGlobalInt32(kDriveFlagOffsetA, 0);
            SetGlobalInt32(kDriveFlagOffsetB, 0);
            SetGlobalInt32(kDriveFlagOffsetC, 0);
          }
        }
        break;
      case kDragClickAdjust:
      case kDragBearingAdjust:
        redrawPath(1);
        mode_ = mode_ == kDragClickAdjust ? kDragClick : kDragBearing;
        joint_ = -1;
        break;
      case kDragBearingAnglePick:
        // Bearing driving follows whether or not the pick gave a bearing.
        mode_ = kDragBearing;
        break;
      case kDragClickUndo:
      case kDragReports:
      case kDragModel:
      case kDragZoomIn:
      case kDragZoomOut:
      case kDragAutoPan:
      case kDragProperties:
        mode_ = remembered;
        break;
      default:
        mode_ = kDragExit;
        result = 1;
        break;
    }
  }
  // Needed again although each drag restores the settings: SetUp() may have changed the angle base
  // in a pass that then had no entity to drag.
  angles.Restore();
  KillValuePromptDialog();
  SetInDragTool(path_, false);
  ClearDragStart(path_);
  if (entity_) {
    entity_->highlight();
    entity_->draw();
  }
  closePath();
  _impMakeCurrentSelectionSetEqualMelbrinCadEntity(path_);
  _impFlushCADGraphics();
  SetPathStatusText(path_, 1);
  return result;
}

VdEdJig::DragStatus ostrPathDragJig::sampler() {
  setSpecialCursorType(cursorKind_);
  setUserInputControls(inputControls_);
  setKeywordList(keywords_.c_str());
  const bool refresh = forceUpdate_ || JigRefreshWanted();
  // Stands as the answer for a mode that takes no cursor input, which would end the drag.
  DragStatus answer = kCancel;
  // Joint 0 is dragged by a point, the other joints by an angle measured from base_.
  const bool angle = (mode_ == kDragClickAdjust || mode_ == kDragBearingAdjust) && joint_ != 0;
  if (mode_ == kDragClick || mode_ == kDragBearing || mode_ == kDragBearingAnglePick ||
      mode_ == kDragClickAdjust || mode_ == kDragBearingAdjust) {
    if (angle) {
      double a = 0.0;
      answer = acquireAngle(a, base_);
      if (answer == kNormal) {
        if (!refresh && a == dragAngle_) answer = kNoChange;
        else dragAngle_ = a;
      }
    } else {
      VdGePoint3d cursor;
      answer = acquirePoint(cursor, base_);
      // update() has switched to the bearing pick and sent its keyword; samples until that keyword
      // arrives are answered as no change, so the path is not driven further.
      if (answer == kNormal && mode_ == kDragBearingAnglePick) {
        answer = kNoChange;
      } else if (answer == kNormal) {
        // An exact comparison: the smallest movement counts. The stored point has z 0, so height
        // is left out of both the test and the drive.
        if (!refresh && cursor.x == dragPoint_.x && cursor.y == dragPoint_.y) answer = kNoChange;
        else dragPoint_ = VdGePoint3d(cursor.x, cursor.y, 0.0);
      }
    }
  }
  // Set anew for each sample, because update() clears these flags when a handler has dealt with
  // the cursor.
  SetDrawingFlags(PathOfEntity(dragCopy_));
  ClearJigRefresh();
  return answer;
}

bool ostrPathDragJig::update() {
  PathHeader *path = PathOfEntity(entity());
  if (!path) return true;
  path->DragMarkerKind = 0;
  if (mode_ == kDragClickAdjust || mode_ == kDragBearingAdjust) {
    const int32_t units = PathUnitCount(path);
    if (joint_ == 0) {
      sPoint to{dragPoint_.x, dragPoint_.y, 0.0};
      MoveMelbrinCadEntityViaPoints(path, nullptr, &to);
    } else if (joint_ == 1) {
      // Adds back the pi that SetUp() put into the angle base: a drag angle of 0 becomes pi.
      PathCommand(path, 62, 0, modAngle(dragAngle_ + GEN_PI), 0, 0, 0, nullptr);
    } else if (joint_ >= 2 && joint_ <= units) {
      const UnitLocation *reference = Location(FirstPoint(path), path, joint_ - 2);
      // The reference is the entry SetUp() used for the base. For joint 3, a reference of 0.5 and
      // a drag angle of 0.2 give 0.7, passed with index 2. A joint above the unit count changes
      // nothing.
      PathCommand(path, 62, joint_ - 1, modAngle((reference ? reference->Angle : 0.0) + dragAngle_), 0, 0, 0, nullptr);
    }
  } else if (mode_ == kDragClick || mode_ == kDragBearing) {
    // Must come before the handlers, which add the tentative manoeuvre for this cursor position;
    // without the reset each sample would build on the last.
    InteractiveDriveHandlerResetPath(path);
    PathHeader *copy = PathOfEntity(dragCopy_);
    // The copy takes the steering angles of its first point from the real path again after the
    // reset. The comparison with path_ keeps the path from being copied onto itself.
    if (dragCopy_ && copy && copy != path_) {
      PathPoint *from = FirstPoint(path_), *to = FirstPoint(copy);
      if (from && to) {
        to->PhysicalSteeringAngle = from->PhysicalSteeringAngle;
        to->VirtualSteeringAngle = from->VirtualSteeringAngle;
      }
    }
    sPoint at{dragPoint_.x, dragPoint_.y, 0.0};
    int32_t handled = 0;
    PathSection *section = nullptr;
    // The common handler sees the cursor first and may set joint_ or mode_; any result other than
    // 5 passes the sample on to the drive handler.
    if (CommonClickDriveHandler(path, &at, &direction_, &mode_, &joint_, &handled, section) != 5)
      InteractiveDriveHandler(path, &mode_, &direction_, &at, &section);
    // A mode change made inside update() cannot end the running drag by itself. The option's
    // keyword is sent to the host as typed input, and acquire() then receives it like one from the
    // user.
    if (mode_ == kDragBearingAnglePick) {
      char16_t keyword[kJigKeywordChars] = {};
      const std::u16string option = UserInterfaceText(kTextBearingPick, kJigOptionTextChars);
      MakeKeyWordFromOption(option.c_str(), keyword);
      SendToVENDRAK((std::u16string(keyword) + u"\n").c_str());
    } else {
      forceUpdate_ = 0;
    }
    // A handled sample is shown as the plain path, without the preview or a partial drawing.
    if (handled) {
      path->HostData.BeingDragged = 0;
      path->HostData.Preview = 0;
      path->CurrentDragSection = nullptr;
    } else {
      path->HostData.BeingDragged = path->HostData.EditedInDrag && GlobalInt32(kDragPreviewOffset) != 0;
      path->HostData.Preview = path->HostData.EditedInDrag;
      // Partial drawing starts at the section a handler reported, or at the last section when none
      // was given.
      path->CurrentDragSection = section ? section : LastSection(path);
    }
  }
  SetPathStatusText(path, 1);
  return true;
}

}  // namespace

int32_t RunPathDragJig(PathHeader *path, int32_t mode) {
  auto jig = std::make_unique<ostrPathDragJig>();
  return jig->acquire(path, mode);
}

int32_t DragDriveCommand(PathHeader **path, int32_t mode) {
  if (!path || !*path) return -1;
  VdHostVariable ortho;
  const bool saved = vdGetHostVariable(u"ORTHOMODE", &ortho) == Vd_eOk;
  if (saved) {
    // Copied from the value read, so only the number changes and ortho itself stays available for
    // the restore. If it could not be read, it is neither changed nor put back.
    VdHostVariable off = ortho;
    off.integer = 0;
    vdSetHostVariable(u"ORTHOMODE", off);
  }
  const int32_t result = RunPathDragJig(*path, mode);
  if (saved) vdSetHostVariable(u"ORTHOMODE", ortho);
  // An answer the drive could not take has been said: the command failed there (a script stops rather
  // than reading the drive's remaining picks as commands).
  return result == -1 ? -1 : 1;
}
