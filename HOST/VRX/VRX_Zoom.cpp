/*
** The view service _impZoom (see VRX_Zoom.h).
*/
#include "HOST/VRX/VRX_Zoom.h"

#include "HOST/COMMON/HOST_Services.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// An angle brought into [0, 2 pi).
double InFullTurn(double angle) {
  // fmod keeps the sign of its dividend, so -pi/2 comes through unchanged and the next line lifts
  // it to 3pi/2.
  angle = std::fmod(angle, 2.0 * kPi);
  if (angle < 0.0) angle += 2.0 * kPi;
  return angle;
}

// Without a global block every option reads 0: heading 0, no look-ahead distance, and neither pan
// nor turn coupled to the other.
int32_t Option(uint32_t offset) { return gGlobals ? GVInt32(gGlobals, offset) : 0; }

VdGePoint3d UserPoint(const char16_t *name) {
  VdHostVariable value;
  vdGetHostVariable(name, &value);
  return value.point;
}

double RealVariable(const char16_t *name) {
  VdHostVariable value;
  vdGetHostVariable(name, &value);
  return value.real;
}

// Sets the view, then its centre again from a user-coordinate centre in the new view's display
// coordinates, and sets it again, so that the view turns about that point.
void SetViewAbout(VdDbViewTableRecord view, const VdGePoint3d &userCentre) {
  vdedSetCurrentView(view);
  VdGePoint3d display;
  // The conversion needs the new twist and height, hence the first setting above. If it fails,
  // that setting stands with the centre the record already had.
  if (vdTransForView(view, userCentre, VdCoordSystem::kUser, VdCoordSystem::kDisplay, false, &display)) {
    view.centerPoint = {display.x, display.y, 0.0};
    vdedSetCurrentView(view);
  }
}

}  // namespace

int32_t _impZoom(int32_t mode, double value, PathHeader *path) {
  // Runs before the mode check, so a mode that changes nothing still marks the sub-command.
  _impMarkSubCommandForUndo(0);
  if (mode != 1 && mode != 2 && mode != 3 && mode != 5) return 1;

  double heading = 0.0;
  bool following = false;
  VdGePoint3d lookAhead;
  // A path without points counts as no path: mode 2 then keeps the old centre and mode 1 adds
  // value to the present twist.
  if (path && path->Points.Tail) {
    PathPoint *last = static_cast<PathPoint *>(path->Points.Tail);
    const UnitLocation &leading = PathPointUnits(last)[0];
    const int32_t style = Option(kZoomHeadingStyleOffset);
    if (style == 1) heading = InFullTurn(leading.Angle + kPi);
    else if (style == 2) heading = InFullTurn(leading.Angle + kPi + last->PhysicalSteeringAngle);
    const bool reversing = last->Section && last->Section->Direction == 1;
    // With style 1 and a leading angle of 0 the heading is pi going forward and 0 in reverse.
    if (reversing) heading = InFullTurn(heading - kPi);
    const sPoint base = reversing ? last->RearPathLocationPoint : last->FrontPathLocationPoint;
    // An option of 50000 with a VIEWSIZE of 40 gives 50000 x 20 / 100,000 = 10 drawing units.
    const double distance =
        double(Option(kZoomLookAheadOffset)) * (RealVariable(u"VIEWSIZE") / 2.0) / 1000.0 / 100.0;
    lookAhead = {base.x + distance * std::cos(heading), base.y + distance * std::sin(heading), 0.0};
    following = true;
  }

  VdDbViewTableRecord view = vdCurrentView();
  view.width = 1.0;
  // Read before any view is set, because SetViewAbout moves the centre.
  const VdGePoint3d oldCentre = UserPoint(u"VIEWCTR");
  VdGePoint3d userLookAhead;
  if (following) vdTrans(lookAhead, VdCoordSystem::kWorld, VdCoordSystem::kUser, false, &userLookAhead);

  if (mode == 1 || mode == 5) {
    if (mode == 5) view.viewTwist = 0.0;
    else if (following && value == 0.0) view.viewTwist = kPi / 2.0 - heading;
    else view.viewTwist = RealVariable(u"VIEWTWIST") + value;
    SetViewAbout(view, oldCentre);
    // The second pass starts from the view just set, so it keeps the new twist and only moves the
    // centre.
    if (mode == 1 && following && Option(kZoomPanWithRotationOffset) != 0) {
      view = vdCurrentView();
      view.width = 1.0;
      SetViewAbout(view, userLookAhead);
    }
    return 1;
  }

  // A factor of 0.5 takes a height of 40 to 20, which zooms in; mode 2 keeps the height.
  view.height = RealVariable(u"VIEWSIZE") * (mode == 3 ? value : 1.0);
  const VdGePoint3d centre = (mode == 2 && following) ? userLookAhead : oldCentre;
  view.viewTwist = (mode == 2 && Option(kZoomRotateWithPanOffset) != 0) ? kPi / 2.0 - heading
                                                                                      : RealVariable(u"VIEWTWIST");
  SetViewAbout(view, centre);
  return 1;
}
