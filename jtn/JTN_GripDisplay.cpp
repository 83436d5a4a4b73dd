/*
** The grip drag handlers of the display tables: the junction's and each arm's table moved, zoomed and
** rotated; and where an arm's table stands by default. They never touch CalculationState: a table is no
** part of the geometry.
**
** Surprising on purpose:
**   - An arm's table keeps its place as a ratio and an offset angle about the entry's IslandIntersect and
**     PointB, so that it follows the arm when the arm is recalculated.
*/
#include "jtn/JTN_GripHandlers.h"

#include "jtn/JTN_CALC.h"

#include <cmath>

using namespace jtn_grip;

namespace {

constexpr double kDefaultArmTableRatio = 1.4;
constexpr uint32_t kTableGripDragged = 4u;  // the junction table's Flags2

// The junction table's drag bit follows the drag; the table is filled again. 1 when the table took the
// grip, else -1.
int32_t AfterTableGrip(Junction *junction, JunctionArm *arm, bool taken) {
  if (IsJunctionBeingDragged(junction))
    junction->HUDData.Flags2 |= kTableGripDragged;
  else
    junction->HUDData.Flags2 &= ~kTableGripDragged;
  UpdateJunctionHeadUpDisplay(junction, arm);
  return taken ? 1 : -1;
}

}  // namespace

int32_t MoveJunctionHUDLocationGrip(Junction *junction, const sPoint *point) {
  if (!junction || !point) return -1;
  return AfterTableGrip(junction, nullptr, junction->HUDData.Display.MoveLocationGrip(point));
}

int32_t ZoomJunctionHUDGrip(Junction *junction, const sPoint *point) {
  if (!junction || !point) return -1;
  return AfterTableGrip(junction, nullptr, junction->HUDData.Display.ZoomGrip(point));
}

int32_t MoveArmHUDLocationGrip(Junction *junction, JunctionArm *arm, const sPoint *point) {
  if (!junction || !arm || !point) return -1;
  const bool taken = arm->HUD.MoveLocationGrip(point);
  const sPoint &I = arm->EntryIntersect.IslandIntersect, &B = arm->EntryIntersect.PointB;
  const double reference = Dist(I, B);
  if (taken && reference > 0.0) {
    arm->HUD.Ratio = Dist(I, *point) / reference;
    arm->HUD.OffsetAngle = std::atan2(point->y - I.y, point->x - I.x) - std::atan2(B.y - I.y, B.x - I.x);
  }
  return AfterTableGrip(junction, arm, taken);
}

int32_t ZoomArmHUDGrip(Junction *junction, JunctionArm *arm, const sPoint *point) {
  if (!junction || !arm || !point) return -1;
  return AfterTableGrip(junction, arm, arm->HUD.ZoomGrip(point));
}

int32_t RotateHUDGrip(Junction *junction, JunctionArm *arm, const sPoint *point, int32_t gripID) {
  if (!junction || !point) return -1;
  cHeadUpDisplay &table = arm ? arm->HUD : junction->HUDData.Display;
  const bool stepped = gripID == 315 || gripID == 317;
  return AfterTableGrip(junction, arm, table.RotateGrip(point, stepped));
}

int32_t GetArmHUDDefaultLocation(Junction *junction, JunctionArm *arm, sPoint *out) {
  if (!junction || !arm || !out) return -1;
  const sPoint &I = arm->EntryIntersect.IslandIntersect, &B = arm->EntryIntersect.PointB;
  const double reference = Dist(I, B);
  if (!(reference > 0.0)) return -1;
  const double ratio = arm->HUD.Ratio > 0.0 ? arm->HUD.Ratio : kDefaultArmTableRatio;
  const double angle = std::atan2(B.y - I.y, B.x - I.x) + arm->HUD.OffsetAngle;
  *out = AddScaled(I, Direction(angle), ratio * reference);
  return 1;
}
