/*
** The drive loop's starts of the follow, guided and vertical-clearance drives, each from a drawing object
** the user picks, and the drawing-scale check before the first path of a drawing (which also re-binds
** the drawing's two stored surfaces by name).
**
** Surprising on purpose:
** - A pick is used only when its object gives two distinct points (the follow list's first and last
**   nodes present and not the same node); otherwise the mode ends with the pick's own result (1 for an
**   object of one point) and builds nothing. The follow list is freed on every way out.
** - A follow without a path first places the vehicle only when the block's option word at 45388 is 1; an
**   existing path is never moved by it.
** - The civil edition is never asked for the drawing scale, but its surfaces are re-bound all the same;
**   a surface reference already set is never replaced.
*/
#pragma once
#include <cstdint>

struct ObjectMapEntry;
struct PathHeader;

constexpr uint32_t kFollowPositionsOffset = 45388;  // 1: a follow without a path places the vehicle first

// Each: 1 when the mode completed, else the result of the step that stopped it (0 for a cancel). *path
// is in and out (null for a new path).
int32_t FollowEntity(PathHeader **path, ObjectMapEntry *vehicle);
int32_t GuidedEntity(PathHeader **path, ObjectMapEntry *vehicle);
int32_t VerticalClearanceEntity(PathHeader **path, ObjectMapEntry *vehicle);
// 1 to go on driving, else the result of the drawing-scale dialog.
int32_t PreDriveScaleCheck();
