/*
** The full host's drive command loop: the drive services of the block (_impDriveCommand, slot 3720;
** _impDriveVehicle, slot 3712), the loop that runs one drive option after another on a path until the
** user leaves it (MainDriveCommandHandlerLoop), the click/bearing and manual drives it starts, and the
** per-sample handler of the drag tool (InteractiveDriveHandler), which turns a cursor position into the
** path's tentative last section.
**
** Surprising on purpose:
** - A new path (NewPath) is not a nested run of the loop: the loop closes the old path and goes on with
**   the new one in the same frame, so a long drive never deepens the stack.
** - A refused vehicle or path inside the loop keeps the result 1 and goes on to the next choice; the same
**   refusal at the service (_impDriveCommand) answers -1.
** - The dead zone round the vehicle is the square root of 10 times the model's drive-to tolerance in
**   drawing units, so it depends on the drawing's units.
** - A compass bearing is shown as 360 - (d + 180), d the direction plus a right angle reduced to
**   (-180, 180] degrees: north shows 0, never 360.
*/
#pragma once
#include <cstdint>

struct ObjectMapEntry;
struct PathHeader;
struct PathPoint;
struct PathSection;
struct sPoint;

// Drive options (the command handler's sub-command ids).
enum DriveOption : int32_t {
  kDriveLeave = 1,
  kDriveClick = 1100,
  kDriveBearing = 1101,
  kDriveClassic = 1102,
  kDriveScript = 1104,
  kDriveFollow = 1105,
  kDriveTemplates = 1106,
  kDriveScriptEdit = 1110,
  kDriveGuided = 1111,
  kDrivePark = 1112,
  kDriveVerticalClearance = 1114,
  kDriveScriptRun = 1355,
  kDriveUndo = 2000,
  kDriveNewPath = 2002,
  kDriveReports = 2006,
  kDriveModel = 2007,
  kDriveAnimate = 2008,
  kDriveZoomIn = 2010,
  kDriveZoomOut = 2011,
  kDriveAutoPan = 2012,
  kDriveAutoRotate = 2013,
  kDriveRotateLeft = 2014,
  kDriveRotateRight = 2015,
  kDriveRotateZero = 2016,
  kDriveProperties = 4060,
};

// Messages of the user-interface module: a guided vehicle driven freely, an unguided one guided, a
// vertical-clearance path driven.
constexpr int32_t kTextGuidedVehicle = 10570;
constexpr int32_t kTextNotGuidedVehicle = 10573;
constexpr int32_t kTextVerticalClearancePath = 10593;

// Slot 3720: option (0: the drive-option dialog chooses, and the loop goes on after it) on path (may be
// null). 1, or the failing result (-1 for a refused vehicle or path).
int32_t _impDriveCommand(int32_t option, PathHeader *path);
// Slot 3712: option with a new path of vehicle.
int32_t _impDriveVehicle(int32_t option, ObjectMapEntry *vehicle);
// The loop (option negative: stay in the loop after the first action): the result of the last action.
int32_t MainDriveCommandHandlerLoop(int32_t option, PathHeader *path, ObjectMapEntry *vehicle);
// Places the vehicle when *path is null, then drives by dragging in option (1100 or 1101).
int32_t DragDrive(PathHeader **path, ObjectMapEntry *vehicle, int32_t option);
// Places the vehicle when *path is null, then opens the steering dialog.
int32_t ClassicDrive(PathHeader **path, ObjectMapEntry *vehicle);

// One cursor sample of click or bearing driving: *option may become 1115 (a bearing pick asked for),
// *direction 0 forward or 1 reverse. 1 with *section the section the sample drove (null when none).
int32_t InteractiveDriveHandler(PathHeader *path, int32_t *option, int32_t *direction, const sPoint *cursor,
                                PathSection **section);
// The state every drag sample of path returns to: the section that was last when the drag pass began
// (null: none) and its StatusFlags then. Kept by the host for the path while the drag tool drives it
// (the engine never reads it); ClearDragStart forgets it.
void SetDragStart(PathHeader *path, PathSection *section, uint32_t flags);
void ClearDragStart(PathHeader *path);
// Whether the drag tool is driving path.
bool InDragTool(const PathHeader *path);
void SetInDragTool(const PathHeader *path, bool on);
// Brings the path back to the state its drag began with: the section the next sample drives (emptied
// and marked new), or null when nothing was to reset.
PathSection *InteractiveDriveHandlerResetPath(PathHeader *path);

// ---- the arithmetic of the handler, for its callers and checks ----
// The compass bearing (degrees, 0 north, 90 east) of a direction angle (radians from the x axis).
double CompassBearing(double direction);
// Key 202: a fixed turn of degrees as radians in [0, pi].
double FixedTurnAngle(double degrees);
// Key 302: a compass bearing (degrees) as a direction angle in [-pi, pi].
double DirectionOfCompassBearing(double bearing);
// The drive direction after a sample: alpha the cursor's direction from the front less the front unit's
// travel, beta from the rear less the last unit's (both reduced to [-pi, pi]).
int32_t SwitchedDirection(int32_t direction, double alpha, double beta);
// The steered direction of point (its steered unit's travel plus its physical steering angle).
double SteeredDirection(PathHeader *path, PathPoint *point);
// The square of the distance within which a cursor sample does not drive.
double DeadZone(PathHeader *path);
