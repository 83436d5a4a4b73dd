/*
** The drive command loop and the per-sample drive handler (see VRX_DriveLoop.h).
*/
#include "HOST/VRX/VRX_DriveLoop.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/VRX/VRX_DriveStubs.h"
#include "HOST/VRX/VRX_FollowStart.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_Jigs.h"
#include "HOST/VRX/VRX_PathDragJig.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "HOST/VRX/VRX_Zoom.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "inc/GlobalVariables.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the interactive drives of a vehicle path, from the choice of vehicle and mode to the redraw
// after each action. _impDriveCommand settles the option and, where no path is given, the vehicle;
// MainDriveCommandHandlerLoop then checks, runs and repeats drives until the user leaves. While
// the cursor moves, InteractiveDriveHandler throws away the section of the previous sample and
// drives a new one from the same start. The two sides share the value-prompt keys, through which
// options and live readings pass, and a map that remembers where each path's drag began. That
// start has to be recorded before the first sample, or the reset goes back to the path's first
// section.
constexpr uint32_t kGuidedKinds = 4 | 8;
constexpr uint32_t kInterfaceOptionBitsOffset = 43660;  // bit 2: the drive-option dialog chooses
constexpr uint32_t kSelectionTextOffset = 44800;         // the stored selection text (UTF-16)
constexpr size_t kSelectionTextChars = 256;
constexpr int32_t kMessageError = 16;
constexpr int32_t kMessageYesNoQuestion = 4 | 32;
constexpr int32_t kAnswerNo = 7;
constexpr int32_t kTextLoopPrompt = 419, kTextLeave = 602, kTextAnimatePoint = 402;
// Set on a section that is waiting for a drive. Together with Command 0 it lets the next sample
// use the section instead of creating another.
constexpr uint32_t kSectionNew = 2;
constexpr int32_t kKeyDriveOption = 100;  // the value-prompt dialog's drive option
constexpr double kRadToDeg = 180.0 / GEN_PI;

PathSection *LastSection(PathHeader *path) { return path ? static_cast<PathSection *>(path->Sections.Tail) : nullptr; }
PathPoint *LastPoint(PathHeader *path) { return path ? static_cast<PathPoint *>(path->Points.Tail) : nullptr; }
PathModel *CurrentModel(PathHeader *path) { return path ? static_cast<PathModel *>(path->Models.Tail) : nullptr; }

// Either of the two capability bits is enough. A null path, or one without a spine vehicle, counts
// as not guided.
bool IsGuided(const PathHeader *path) {
  return path && path->SpineVehicle && (uint32_t(path->SpineVehicle->SpineVehicleCapability) & kGuidedKinds) != 0;
}

// Whether the vehicle of a library entry runs on guided bogies, built as a path would build it. A vehicle
// that does not build is left to the drive, which says why.
bool VehicleIsGuided(ObjectMapEntry *vehicle) {
  // No vehicle counts as not guided, so the guided drive is refused for it.
  if (!vehicle) return false;
  // An entry without a library of its own belongs to the one that owns its list.
  LibraryFileDetails *library =
      vehicle->General.Library ? vehicle->General.Library : static_cast<LibraryFileDetails *>(vehicle->Header.Owner);
  SpineVehicle *built = nullptr;
  // Builds a temporary vehicle only to read its capability; it belongs to this function and is
  // dropped below.
  const int32_t status = EngineBuildSpineVehicle(0, library, vehicle->General.ID, 1.0, 0, &built, nullptr, 2);
  // The capability has to be read before the drop. A failed build answers true, which lets
  // _impDriveCommand go on to the drive.
  const bool guided =
      status != 1 || (built && (uint32_t(built->SpineVehicleCapability) & kGuidedKinds) != 0);
  if (built) EngineDropSpineVehicle(&built);
  return guided;
}

// The drive modes that start a new path from a chosen vehicle.
bool StartsFromAVehicle(int32_t option) {
  // An option missing from this list, such as a script mode, does not replace the command's own
  // option when it is read back after the vehicle dialog.
  switch (option) {
    case kDriveClick:
    case kDriveBearing:
    case kDriveClassic:
    case kDriveFollow:
    case kDriveGuided:
    case kDrivePark:
    case kDriveVerticalClearance:
      return true;
    default:
      return false;
  }
}

void Refuse(int32_t textID) { DisplayMsgBox(nullptr, textID, 0, kMessageError, nullptr, nullptr); }

// The last argument 0 reads the key and 1, in SetValue, stores it. Zero is returned if the call
// writes nothing, which the switches below take as off.
double Value(int32_t key) {
  double value = 0.0;
  GetValuePromptValue(key, &value, 0);
  return value;
}
void SetValue(int32_t key, double value) { GetValuePromptValue(key, &value, 1); }

// a reduced to (-pi, pi].
double HalfOpen(double a) {
  a = modAngle(a);
  // Moves the lower end up by a full turn, so that a half turn has one value only: -pi becomes pi.
  return a <= -GEN_PI ? a + 2.0 * GEN_PI : a;
}

// Uses x and y alone; the height is ignored. Two equal points give direction 0.
double PlanDirection(const sPoint &from, const sPoint &to) { return std::atan2(to.y - from.y, to.x - from.x); }

// The loop's keyword prompt: the global keyword list and the shown prompt, with the option of each keyword.
struct LoopPrompt {
  // The entry options[n] belongs to the keyword n + 1, since the host counts its keywords from 1.
  std::u16string keywords, shown;
  std::vector<int32_t> options;
};

// Builds the keyword list, the visible prompt and the option list in one pass over the same rows,
// which keeps the three in step.
LoopPrompt BuildLoopPrompt(PathHeader *path) {
  struct Row {
    int32_t option;
    const char16_t *keyword;  // null: the text is the keyword
    int32_t textID;
    bool offered;
  };
  const bool withPath = path != nullptr;
  // Undo appears only with a path and an undo depth above 2.
  const bool undo = withPath && gGlobals && GVInt32(gGlobals, kUndoDepthOffset) > 2;
  const Row rows[] = {
      {kDriveClick, nullptr, 420, true},        {kDriveBearing, nullptr, 369, true},
      {kDriveClassic, u"Manual", 0, true},      {kDriveFollow, nullptr, 422, true},
      {kDriveGuided, nullptr, 423, true},       {kDriveScript, nullptr, 424, true},
      {kDriveTemplates, nullptr, 399, true},    {kDriveProperties, nullptr, 358, withPath},
      {kDriveModel, nullptr, 359, withPath},    {kDriveNewPath, u"New", 425, withPath},
      {kDriveUndo, u"Undo", 360, undo},         {kDriveLeave, nullptr, kTextLeave, true},
  };
  LoopPrompt prompt;
  prompt.shown = UserInterfaceText(kTextLoopPrompt, kJigPromptChars) + u"[";
  bool first = true;
  for (const Row &row : rows) {
    // A row that is not offered leaves no gap. Without a path the seven drive modes are followed
    // directly by the leave choice, so keyword 8 maps to options[7], kDriveLeave.
    if (!row.offered) continue;
    const std::u16string text = row.textID ? UserInterfaceText(row.textID, kJigOptionTextChars) : u"";
    const std::u16string keyword = row.keyword ? std::u16string(row.keyword) : text;
    // Keyword and shown text can differ. The new-path row has the fixed keyword "New" but shows
    // text 425, while the manual row has no text and shows "Manual" for both.
    const std::u16string shown = row.textID ? text : keyword;
    if (!prompt.keywords.empty()) prompt.keywords += u" ";
    prompt.keywords += keyword;
    if (!first) prompt.shown += u"/";
    // The angle brackets mark the leave choice; they are in the shown text only and not in the
    // keyword.
    prompt.shown += row.option == kDriveLeave ? u"<" + shown + u">" : shown;
    first = false;
    prompt.options.push_back(row.option);
  }
  prompt.shown += u"]:";
  return prompt;
}

// The next option of the loop: 1 with *option, else the loop ends (with *option 1 for the leave choice).
int32_t ChooseNextOption(PathHeader *path, int32_t *option) {
  if (gGlobals && (GVInt32(gGlobals, kInterfaceOptionBitsOffset) & 2)) {
    // Starts as leave, so a dialog that returns without a choice ends the loop.
    int32_t chosen = kDriveLeave;
    const int32_t asked = GetCommandDriveOption(path, &chosen);
    *option = chosen;
    return asked;
  }
  const LoopPrompt prompt = BuildLoopPrompt(path);
  int32_t index = 0;
  const int32_t asked = UserSelectCommand(prompt.keywords.c_str(), prompt.shown.c_str(), &index);
  if (asked != 1) return asked;
  // An index outside the offered keywords ends the loop as a cancelled prompt would, instead of
  // reading past the list.
  if (index < 1 || index > int32_t(prompt.options.size())) return 0;
  *option = prompt.options[size_t(index) - 1];
  return 1;
}

// The first library entry of the path's vehicle that is in use; null when the library has none.
ObjectMapEntry *VehicleEntryOfPath(PathHeader *path) {
  if (!path || !path->VehicleData || !path->SpineVehicle) return nullptr;
  // Walks the library's object list in order. Entries marked deleted are passed over even when
  // their ID matches.
  for (auto *e = static_cast<ObjectMapEntry *>(path->VehicleData->ObjectMap.Head); e;
       e = static_cast<ObjectMapEntry *>(e->Header.Next))
    if (e->General.Deleted == 0 && e->General.ID == path->SpineVehicle->VehicleOMID) return e;
  return nullptr;
}

// Marks the options that go through the guided and vertical-clearance checks in the loop; others,
// such as zooming, skip them.
bool IsDriveMode(int32_t option) { return (option >= 1100 && option <= 1114) || option == kDriveScriptRun; }

// Without a path only the close is skipped: the selection is still set, from null, and the status
// is still reset.
void EndLoop(PathHeader *path) {
  if (path) ClosePathAfterEdit(path);
  _impMakeCurrentSelectionSetEqualMelbrinCadEntity(path);
  _impDisplayCADStatus(-1, nullptr);
}

// What a path looked like when its drag began: the section that was last then, and that section's
// status flags.
struct DragStart {
  PathSection *section;
  uint32_t flags;
};
// Keyed by the path's address and owning nothing. An entry has to be cleared when its drag is
// over, or a later drag would reset back to an old section.
std::map<const PathHeader *, DragStart> gDragStarts;
std::set<const PathHeader *> gInDragTool;

}  // namespace

void SetDragStart(PathHeader *path, PathSection *section, uint32_t flags) {
  // A second call for the same path replaces the earlier start.
  if (path) gDragStarts[path] = DragStart{section, flags};
}
void ClearDragStart(PathHeader *path) { gDragStarts.erase(path); }
bool InDragTool(const PathHeader *path) { return gInDragTool.count(path) != 0; }
void SetInDragTool(const PathHeader *path, bool on) {
  if (on) gInDragTool.insert(path);
  else gInDragTool.erase(path);
}

// ---- the arithmetic ------------------------------------------------------------------------------------

double CompassBearing(double direction) {
  // Turns a mathematical angle, counter-clockwise from east, into degrees clockwise from north,
  // from 0 up to but not including 360. East: 0 + 90 gives d = 90 and 360 - 270 = 90. North: d =
  // 180 gives 0.
  const double d = HalfOpen(direction + GEN_HALF_PI) * kRadToDeg;
  return 360.0 - (d + 180.0);
}

// The sign is dropped because the cursor's side decides left or right later. More than a half turn
// folds back: 270 degrees wraps to -90 and gives a quarter turn.
double FixedTurnAngle(double degrees) { return std::fabs(modAngle(std::fabs(degrees / kRadToDeg))); }

// The reverse of CompassBearing, back in radians: bearing 90 gives 0 (east) and bearing 0 gives pi
// / 2 (north).
double DirectionOfCompassBearing(double bearing) { return modAngle((90.0 - bearing) / kRadToDeg); }

// Direction 1 is left only with alpha beyond 135 degrees and beta at least 45, and entered only
// with beta below 45 and alpha at most 135. Between the two the direction stays, which stops it
// flickering as the cursor moves: alpha 90 and beta 60 change nothing.
int32_t SwitchedDirection(int32_t direction, double alpha, double beta) {
  const double a = std::fabs(alpha), b = std::fabs(beta);
  if (direction == 1 && a > 3.0 * GEN_PI / 4.0 && b >= GEN_PI / 4.0) return 0;
  if (direction != 1 && b < GEN_PI / 4.0 && a <= 3.0 * GEN_PI / 4.0) return 1;
  return direction;
}

double SteeredDirection(PathHeader *path, PathPoint *point) {
  if (!path || !point || !path->SpineVehicle) return 0.0;
  int32_t steered = path->SpineVehicle->SteeredSpineUnit;
  // A steered unit outside the path's units falls back to the first one, which keeps the index
  // below valid.
  if (steered < 0 || steered >= PathUnitCount(path)) steered = 0;
  // A unit's stored angle points backwards along the vehicle, so half a turn is added before the
  // steering angle.
  return modAngle(PathPointUnits(point)[steered].Angle + GEN_PI + point->PhysicalSteeringAngle);
}

double DeadZone(PathHeader *path) {
  const PathModel *model = CurrentModel(path);
  // An allowed error of 0.1 drawing units gives sqrt(10 * 0.1) = 1 unit. Without a model the
  // radius is 0, and the handler's less-than test then finds no dead zone at all.
  return model ? std::sqrt(10.0 * model->MaxDriveToErrorInDU) : 0.0;
}

// ---- the per-sample handler ----------------------------------------------------------------------------

PathSection *InteractiveDriveHandlerResetPath(PathHeader *path) {
  if (!path) return nullptr;
  // Without a recorded start the section is null, and the reset begins at the path's first
  // section.
  const auto found = gDragStarts.find(path);
  PathSection *start = found != gDragStarts.end() ? found->second.section : nullptr;
  const bool startWasNew = found != gDragStarts.end() && (found->second.flags & kSectionNew) != 0;
  // Nothing has been added since the drag began, so there is nothing to take back.
  if (LastSection(path) == start && !startWasNew) return nullptr;
  // With sections A and B at the start and B already driven, the samples add C, and C is reset
  // while A and B stay. Had B still been waiting for its drive, B itself is reset.
  PathSection *reset = start ? (startWasNew ? start : static_cast<PathSection *>(start->Header.Next))
                             : static_cast<PathSection *>(path->Sections.Head);
  if (!reset) return nullptr;
  // Everything behind the reset section goes first, so that it ends up as the last one, where the
  // handler looks for it.
  if (auto *after = static_cast<PathSection *>(reset->Header.Next)) PathDropSectionToEnd(path, after);
  PathDropLocationDetails(path, reset);
  // This flag and the zero Command are what the handler tests to drive this section again instead
  // of making a new one.
  reset->StatusFlags = kSectionNew;
  reset->Command = 0;
  reset->TotalSteps = 0;
  reset->TotalLengthInDU = 0.0;
  reset->DriveMode = 0;
  reset->RequestedDriveFlags = 0;
  // The requests are cleared too, because not every mode writes them all: a click sample sets no
  // overturn and would otherwise inherit the previous sample's.
  reset->RequestedLengthInDU = 0.0;
  reset->RequestedSteeringAngle = 0.0;
  reset->RequestedBearing = 0.0;
  reset->RequestedRadius = 0.0;
  reset->RequestedUnitA = 0;
  reset->RequestedUnitB = 0;
  reset->RequestedUnitAngle = 0.0;
  reset->RequestedPoint = sPoint{};
  reset->RequestedSideOverturnInDU = 0.0;
  reset->RequestedSideOverturnGripPoint = sPoint{};
  reset->RequestedSideOverturnGripLineAngle = 0.0;
  reset->RequestedForwardOverturnInDU = 0.0;
  reset->RequestedForwardOverturnGripPoint = sPoint{};
  reset->RequestedForwardOverturnGripLineAngle = 0.0;
  return reset;
}

// Handles one cursor position of a running drag. It takes back the last sample, reads the dialog's
// options, picks the direction of travel, drives one section towards the cursor and writes the new
// bearing and turn back to the dialog. It returns 1 in each case, so the caller has to look at the
// option and the section.
int32_t InteractiveDriveHandler(PathHeader *path, int32_t *option, int32_t *direction, const sPoint *cursor,
                                PathSection **section) {
  if (section) *section = nullptr;
  if (!path || !option || !direction || !cursor) return 1;
  // Has to run before the last point is read below; otherwise the sample would start from the end
  // of the previous sample.
  InteractiveDriveHandlerResetPath(path);
  // Option 1115 in the dialog ends the drag: the dialog is closed and the option handed back, with
  // no section.
  if (int32_t(Value(kKeyDriveOption)) == 1115) {
    KillValuePromptDialog();
    *option = 1115;
    return 1;
  }
  PathPoint *last = LastPoint(path);
  const int32_t units = PathUnitCount(path);
  if (!last || units < 1) return 1;
  UnitLocation *locations = PathPointUnits(last);
  // The distance is measured from the reference point of the current direction: location 1 for
  // direction 1, else location 0.
  const sPoint &here = locations[*direction == 1 ? 1 : 0].Point;
  // A cursor this close gives no usable direction, so nothing is driven. The dialog shows the
  // present bearing and a turn of 0, and the caller gets the section that was already last.
  if (std::hypot(cursor->x - here.x, cursor->y - here.y) < DeadZone(path)) {
    SetValue(301, CompassBearing(SteeredDirection(path, last)));
    SetValue(201, 0.0);
    if (section) *section = LastSection(path);
    return 1;
  }
  // Each constraint is a switch key with a value key: 800 and 802, 200 and 202, 300 and 302. If
  // several are on, the given bearing wins over the turn, and the turn over the compass bearing.
  const bool useBearing = Value(800) != 0.0;
  const double givenBearing = Value(802);
  const bool useTurn = Value(200) != 0.0;
  const double turn = FixedTurnAngle(Value(202));
  const bool useCompass = Value(300) != 0.0;
  const double compass = DirectionOfCompassBearing(Value(302));
  // A negative overturn is taken as none.
  const double overturnForward = std::max(0.0, Value(700));
  const double overturnSide = std::max(0.0, Value(701));
  *option = int32_t(Value(kKeyDriveOption)) ? int32_t(Value(kKeyDriveOption)) : *option;

  // Alpha is the cursor's angle off the first unit's axis, seen from the first location; beta,
  // below, is the same for the last unit, seen from the path point's closing location.
  const double alpha = modAngle(PlanDirection(locations[0].Point, *cursor) - locations[0].Angle);
  // A path point holds one location more than it has units, so the index units is valid here.
  const double beta = modAngle(PlanDirection(locations[units].Point, *cursor) - locations[units - 1].Angle);
  *direction = SwitchedDirection(*direction, alpha, beta);

  PathSection *driven = LastSection(path);
  // Uses the section the reset has just emptied when there is one. A last section that already has
  // a command belongs to an earlier drive and must not be overwritten.
  if (!driven || !(driven->StatusFlags & kSectionNew) || driven->Command != 0) driven = CreatePathSection(path, nullptr, nullptr);
  if (!driven) return 1;
  driven->Direction = *direction;
  driven->RequestedRearSteering = Value(900);

  if (*option == kDriveClick) {
    PathCommand(path, 96, 0, 0.0, cursor->x, cursor->y, cursor->z, driven);
  } else {
    driven->RequestedForwardOverturnInDU = overturnForward;
    driven->RequestedSideOverturnInDU = overturnSide;
    // Without a constraint, or without a start point to measure one from, the vehicle is steered
    // straight at the cursor.
    if ((!useBearing && !useTurn && !useCompass) || !driven->StartPoint) {
      PathCommand(path, 97, 0, 0.0, cursor->x, cursor->y, cursor->z, driven);
    } else {
      PathPoint *start = driven->StartPoint;
      UnitLocation *from = PathPointUnits(start);
      const sPoint &origin = from[*direction == 1 ? 1 : 0].Point;
      double target = compass;
      if (useBearing) {
        const SpineVehicle *vehicle = path->SpineVehicle;
        // The helper points only need to lie clearly apart on their lines. A vehicle 12 long and
        // 2.5 wide gives 114.5.
        const double reach = (vehicle ? vehicle->OverallLength + vehicle->OverallWidth : 0.0) + 100.0;
        const double reference = *direction == 1 ? from[units - 1].Angle : GetVehiclesBearing(path, driven, start, 0);
        const sPoint referenceEnd{origin.x + reach * std::cos(reference), origin.y + reach * std::sin(reference), 0.0};
        const sPoint givenEnd{origin.x + reach * std::cos(givenBearing), origin.y + reach * std::sin(givenBearing), 0.0};
        // A bearing names a line with two ways along it. The given way is kept if it lies on the
        // cursor's side of the vehicle's own line, else it is turned round: reference 0, given 45
        // degrees and a cursor below the line give -135.
        const bool sameSide = SideOfLine(&origin, &referenceEnd, &givenEnd) == SideOfLine(&origin, &referenceEnd, cursor);
        target = sameSide ? givenBearing : modAngle(givenBearing + GEN_PI);
      } else if (useTurn) {
        const double bearing = GetVehiclesBearing(path, driven, start, 1);
        // A negative side means the cursor is clockwise of the vehicle's bearing. With bearing 0,
        // a turn of 30 degrees and the cursor at -80, the target is -30.
        const double side = modAngle(PlanDirection(origin, *cursor) - bearing);
        target = modAngle(bearing + (side < 0.0 ? -turn : turn));
      }
      // A fixed bearing is written into the section directly, and CalculateSectionSteps then works
      // out the steps. All requests have to be set before that call.
      driven->Command = 3;
      driven->RequestedBearing = target;
      driven->RequestedDriveFlags = 16;
      driven->RequestedPoint = *cursor;
      driven->StopFlags = 256;
      CalculateSectionSteps(path, driven, 1);
    }
  }
  if (driven->StartPoint) {
    // The last point is fetched again, since the drive has added points behind the one read at the
    // top.
    PathPoint *end = LastPoint(path);
    const double steered = SteeredDirection(path, end);
    SetValue(301, CompassBearing(steered));
    // The difference is reduced before its sign is dropped: from 170 to -170 degrees is -340,
    // which becomes 20 and not 340.
    const double change = HalfOpen(steered - SteeredDirection(path, driven->StartPoint)) * kRadToDeg;
    SetValue(201, std::fabs(change));
  }
  if (section) *section = driven;
  return 1;
}

// ---- the drives ----------------------------------------------------------------------------------------

int32_t DragDrive(PathHeader **path, ObjectMapEntry *vehicle, int32_t option) {
  if (!path) return -1;
  // Only a drive without a path places the vehicle first. A cancelled or failed placement is
  // returned as it is, and the drag does not start.
  if (!*path) {
    const int32_t placed = PositionVehicleCommand(path, vehicle, kDriveClick);
    if (placed != 1) return placed;
  }
  return DragDriveCommand(path, option);
}

int32_t ClassicDrive(PathHeader **path, ObjectMapEntry *vehicle) {
  if (!path) return -1;
  // Placement works as in DragDrive, but with the classic option; the controller dialog then
  // drives the path.
  if (!*path) {
    const int32_t placed = PositionVehicleCommand(path, vehicle, kDriveClassic);
    if (placed != 1) return placed;
  }
  return ShowDriveControllerDialog(*path);
}

// ---- the loop ------------------------------------------------------------------------------------------

int32_t MainDriveCommandHandlerLoop(int32_t option, PathHeader *path, ObjectMapEntry *vehicle) {
  // Each pass of this loop is one run for one path; a new path starts the next pass in the same frame.
  for (;;) {
    // The sign carries the mode: zero or more runs one action and stops, a negative option goes on
    // asking. A vehicle with option 0 and no path also goes on asking. This must be read before
    // the sign is removed below.
    const bool oneShot = option >= 0 && !(!path && vehicle && option == 0);
    option = std::abs(option);
    // The script modes skip the drive-scale check; for the others a result other than 1 ends the
    // command before a path is opened.
    if (option != kDriveScript && option != kDriveScriptEdit && option != kDriveScriptRun) {
      const int32_t checked = PreDriveScaleCheck();
      if (checked != 1) return checked;
    }
    // Remembers whether the caller passed the path, because the vertical-clearance refusal applies
    // to such a path only.
    const bool givenPath = path != nullptr;
    int32_t result = 1;
    // The modes left out here place the vehicle or make the path themselves, inside their own
    // call.
    if (!path && vehicle && option != kDriveFollow && option != kDriveVerticalClearance && option != kDriveGuided &&
        option != kDriveScript && option != kDriveScriptEdit && option != kDriveScriptRun) {
      result = PositionVehicleCommand(&path, vehicle, option);
      if (result != 1) {
        EndLoop(path);
        return result;
      }
    } else if (path) {
      OpenPathForEdit(path);
    }
    bool newPath = false;
    for (;;) {
      // Refusals keep the result 1 and go on with the redraw.
      if (IsDriveMode(option)) {
        const bool freeMode = option == kDriveClick || option == kDriveBearing || option == kDriveClassic ||
                              option == kDriveScript || option == kDriveFollow || option == kDriveScriptEdit ||
                              option == kDrivePark || option == kDriveScriptRun;
        PathHeader *checkedPath = path;
        if (freeMode && IsGuided(checkedPath)) {
          Refuse(kTextGuidedVehicle);
          // Option 0 matches no case below, so a refused mode changes nothing and the user is
          // asked again unless this was a single run.
          option = 0;
        } else if (option == kDriveGuided && checkedPath && !IsGuided(checkedPath)) {
          Refuse(kTextNotGuidedVehicle);
          option = 0;
        } else if (option != kDriveTemplates && option != kDriveVerticalClearance && option != kDriveScriptRun &&
                   givenPath && path && path->VerticalClearance) {
          Refuse(kTextVerticalClearancePath);
          option = 0;
        }
      }
      // Compared after the action to find out whether the action made the path.
      PathHeader *before = path;
      bool redraw = true;
      switch (option) {
        case kDriveClick:
        case kDriveBearing:
          result = DragDrive(&path, vehicle, option);
          break;
        case kDriveClassic:
          result = ClassicDrive(&path, vehicle);
          break;
        case kDriveScript:
        case kDriveScriptEdit:
          result = ScriptDrive(0, &path);
          break;
        case kDriveFollow:
          result = FollowEntity(&path, vehicle);
          break;
        case kDriveGuided:
          result = GuidedEntity(&path, vehicle);
          break;
        case kDriveVerticalClearance:
          result = VerticalClearanceEntity(&path, vehicle);
          break;
        case kDrivePark:
          // Placing the vehicle is the whole action; with a path already there nothing happens.
          if (!path) result = PositionVehicleCommand(&path, vehicle, kDrivePark);
          break;
        case kDriveScriptRun:
          result = RunScript(0, &path, vehicle);
          break;
        case kDriveUndo:
          _impSubCommandUndo();
          break;
        case kDriveNewPath:
          if (path) {
            ClosePathAfterEdit(path);
            // The library entry has to be looked up while the old path is still at hand, as it
            // supplies the vehicle for the new one.
            ObjectMapEntry *entry = VehicleEntryOfPath(path);
            if (!entry) {
              EndLoop(path);
              return -1;
            }
            path = nullptr;
            vehicle = entry;
            // Option 0 with a vehicle and no path makes the next pass place the vehicle and then
            // go on asking.
            option = 0;
            newPath = true;
          } else {
            result = PositionVehicleCommand(&path, vehicle, kDriveClick);
            option = 0;
          }
          break;
        case kDriveReports:
        case kDriveModel:
        case kDriveProperties:
          if (path) ConfigurePath(nullptr, path, option, 0, 0);
          // Without a path the dialog had nothing to configure, so there is nothing to redraw.
          redraw = path != nullptr;
          break;
        case kDriveAnimate:
          if (path) {
            const std::u16string prompt = UserInterfaceText(kTextAnimatePoint, kJigPromptChars);
            PathPoint *point = nullptr;
            _impSelectPathPoint(path, nullptr, prompt.c_str(), 0, &point);
          }
          redraw = path != nullptr;
          break;
        case kDriveZoomIn:
        case kDriveZoomOut:
          if (path) _impZoom(3, option == kDriveZoomIn ? 0.5 : 2.0, nullptr);
          break;
        case kDriveAutoPan:
          if (path) _impZoom(2, 0.0, path);
          break;
        case kDriveAutoRotate:
        case kDriveRotateLeft:
        case kDriveRotateRight:
          // A left turn is 45 degrees counter-clockwise and a right turn 45 degrees clockwise; the
          // automatic rotation passes 0.
          if (path)
            _impZoom(1, option == kDriveAutoRotate ? 0.0 : option == kDriveRotateLeft ? GEN_PI / 4 : -GEN_PI / 4, path);
          break;
        case kDriveRotateZero:
          if (path) _impZoom(5, 0.0, path);
          break;
        default:
          break;
      }
      // Skips the redraw and the prompt, and the check after this loop starts the next outer pass.
      if (newPath) break;
      // A path the action made is open for editing like a given one.
      if (!before && path) OpenPathForEdit(path);
      if (redraw && path) {
        RedrawPath(path);
        SetPathStatusText(path, 1);
        FlushCADGraphics();
      }
      // A cancelled or failed action ends the loop with its own result, while leaving at the
      // prompt below returns the last action's 1.
      if (result != 1 || oneShot) break;
      if (ChooseNextOption(path, &option) != 1 || option == kDriveLeave) break;
    }
    if (newPath) continue;
    EndLoop(path);
    return result;
  }
}

int32_t _impDriveVehicle(int32_t option, ObjectMapEntry *vehicle) {
  return MainDriveCommandHandlerLoop(option, nullptr, vehicle);
}

// Starts a drive from a command. An option of 0 asks for one first; a given path goes straight to
// the loop, and without one the vehicle is chosen here.
int32_t _impDriveCommand(int32_t option, PathHeader *path) {
  int32_t loopOption = option;
  if (option == 0) {
    int32_t chosen = kDriveLeave;
    const int32_t asked = GetCommandDriveOption(path, &chosen);
    if (asked != 1) return asked;
    if (chosen == kDriveLeave) return 1;
    option = chosen;
    // The negative sign tells the loop to go on asking after this drive, since the user came in
    // through the option dialog.
    loopOption = -chosen;
  }
  // Parking is missing here, unlike in the loop, because it drops the given path further down and
  // starts with a new vehicle.
  const bool freeMode = option == kDriveClick || option == kDriveBearing || option == kDriveClassic ||
                        option == kDriveScript || option == kDriveFollow || option == kDriveScriptEdit;
  if (freeMode && IsGuided(path)) {
    Refuse(kTextGuidedVehicle);
    return -1;
  }
  if (option == kDriveGuided && path && !IsGuided(path)) {
    Refuse(kTextNotGuidedVehicle);
    return -1;
  }
  if (option == kDrivePark) path = nullptr;
  // Scripts leave before the vehicle choice and run once outside the loop, so the path is opened
  // and closed here.
  if (option == kDriveScript || option == kDriveScriptEdit) {
    if (path) OpenPathForEdit(path);
    const int32_t result = ScriptDrive(option == kDriveScript ? 1 : 0, &path);
    EndLoop(path);
    return result;
  }
  if (path) return MainDriveCommandHandlerLoop(loopOption, path, nullptr);
  int32_t reselect = 0;
  if (option == kDriveFollow || option == kDriveGuided || option == kDriveVerticalClearance) {
    std::u16string text;
    if (gGlobals) {
      const auto *stored = reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(gGlobals) + kSelectionTextOffset);
      // Stops at the terminator or after 256 units, so a text that fills the whole field is still
      // read within its bounds.
      for (size_t i = 0; i < kSelectionTextChars && stored[i]; ++i) text += stored[i];
    }
    if (!text.empty()) {
      const int32_t question = option == kDriveFollow ? 115 : option == kDriveGuided ? 118 : 121;
      // Only the answer no asks for a new selection; closing the box in another way keeps the
      // stored one.
      if (DisplayMsgBox(nullptr, question, 0, kMessageYesNoQuestion, text.c_str(), nullptr) == kAnswerNo) reselect = 1;
    }
  }
  // The vehicle choice can change the drive option: the dialog keeps the option it shows where the drive
  // reads its option (the value-prompt key 100), which holds the command's own option when it opens.
  SetValue(kKeyDriveOption, double(option));
  ObjectMapEntry *vehicle = nullptr;
  const int32_t selected = SelectVehicle(nullptr, reselect, nullptr, &vehicle);
  // Without a vehicle (the dialog could not open its library, found no such vehicle, or was closed) the
  // drive never started: the command failed, so a script stops here rather than running the picks meant
  // for the drive as commands of their own.
  if (selected != 1) return -1;
  const int32_t picked = int32_t(Value(kKeyDriveOption));
  // The sign is kept, so a drive that was to go on asking still does: -kDriveClick with the guided
  // drive picked becomes -kDriveGuided.
  if (picked != option && StartsFromAVehicle(picked)) loopOption = loopOption < 0 ? -picked : picked;
  // The guided drive lays the vehicle's bogies on the picked track: a vehicle without them would leave an
  // empty path behind a drive that seemed to succeed, so it is refused before the track is asked for.
  if (std::abs(loopOption) == kDriveGuided && !VehicleIsGuided(vehicle)) {
    Refuse(kTextNotGuidedVehicle);
    return -1;
  }
  return MainDriveCommandHandlerLoop(loopOption, nullptr, vehicle);
}
