/*
** Path grips and transforms: the handles a path carries in the host (DefinePathGrips), what dragging
** one of them does to the path (MovePathGrip), and the rigid transform of a whole path, of one of its
** points or of one of its sections (TransformPath, TransformPathPoint, TransformPathSection). The grips
** are DwgEntityGrip records of the drawing model (DWG_gengrip.h) owned by the path's wrapping entity.
**
** Positions are drawing units; grip and glyph angles radians anticlockwise from +X.
**
** Surprising on purpose:
**   - The profile move grip and the graph move grip are made with the negative types -8 and -9 (their
**     colour follows the sign); every reader takes the absolute value of a grip type.
**   - Graph grips are numbered over all graphs of all reports in list order: 4 g + role for types -9/9,
**     2 g + role for 10 and 11, g the running graph number.
**   - Nose and drive-on grips sit on outlines the report processor caches when it draws the path: a path
**     never drawn has none.
**   - A unit's Angle is turned by a transform like any other direction; the rear-coupling entry keeps its
**     stored Angle.
*/
#pragma once
#include "general/GEN_MATRIX.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct DwgEntityGrip;
struct DwgEntityGripList;
struct PathHeader;
struct PathPoint;
struct PathSection;

// Path grip types (the type stored in DwgEntityGrip::GripType; -8 and -9 are made as well).
enum PathGripType : int32_t {
  PATHGRIP_MovePoint = 0,
  PATHGRIP_BodyAngle = 1,
  PATHGRIP_NosePoint = 2,
  PATHGRIP_DragLineArc = 3,
  PATHGRIP_DragLineBearing = 4,
  PATHGRIP_OverTurn = 5,
  PATHGRIP_TargetPoint = 6,
  PATHGRIP_FakeTargetPoint = 7,
  PATHGRIP_MoveProfile = 8,
  PATHGRIP_AdjustGraph = 9,
  PATHGRIP_RotateGraph = 10,
  PATHGRIP_SnapRotateGraph = 11,
  PATHGRIP_RestrictGraph = 12,
  PATHGRIP_TrimPathStart = 13,
  PATHGRIP_TrimPathEnd = 14,
  PATHGRIP_DeleteTarget = 15,
  PATHGRIP_MoveInitialLocation = 16,
  PATHGRIP_NewInitialLocation = 17,
  PATHGRIP_RearSteeringPoint = 18,
  PATHGRIP_RearSteeringRemove = 19,
};

// Builds the grips of path from its current calculation: start, unit headings, steering, drive-on arcs
// and bearings, targets and insert points, overturn requests, trims, manual secondary steering, profile
// and steering-graph placement. In the console-only core and in the object-enabler-only run mode (1)
// only the move and trim grips are made. gripSize 0 spaces the secondary-steering remove grip by twice
// the step instead. With a null list the path's own list is released and filled; a given list is appended
// to. Clears the path's current report and sub-report. Returns 1 (nothing for a null path).
int32_t DefinePathGrips(PathHeader *path, double gripSize, DwgEntityGripList *list);
// Copies the name of the grip type (0 .. 19; anything else "None") into buffer, at most size units with
// its terminator (a shorter buffer gets the name cut). Returns buffer.
char16_t *GetPathGripName(int32_t gripType, char16_t *buffer, int32_t size);
// Edits path for grip dragged to point (drawing units): a path command, a change of requests, a trim, a
// report placement, a model change or a rigid move, mostly followed by a recalculation from the section
// concerned. Alt and Ctrl held (the Windows key state) change what several grips do; both together move
// the whole path. Outside a drag-tool edit one usage way-point is reported first. What the commands
// return is not passed on (the status line shows it): returns 1, also for null arguments.
int32_t MovePathGrip(PathHeader *path, DwgEntityGrip *grip, const sPoint *point);
// Transforms every stored position and direction of path by the matrix: warning symbols, controlling
// data, every point and section; controlled objects follow; clearance data are marked outdated and the
// path is stamped. Returns 1 (nothing for a null path or matrix).
int32_t TransformPath(PathHeader *path, sMatrix *matrix);
// Transforms one point: its path location points and every unit's Point, each unit's Angle turned at
// its Point; the rear-coupling entry keeps its Angle. Stamps the path. Returns 1 (nothing for null).
int32_t TransformPathPoint(PathHeader *path, PathPoint *point, sMatrix *matrix);
// Transforms one section's controlling data and line, its requested point with the directions that
// belong to it, and its overturn grip points and lines. Stamps the path. Returns 1 (nothing for null).
int32_t TransformPathSection(PathHeader *path, PathSection *section, sMatrix *matrix);
