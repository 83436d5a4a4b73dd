/*
** The manual drive (see DRV_ClassicDrive.h). A request lengthens the last section only when the new
** steps continue it seamlessly: same direction and kind, the steered unit not yet a quarter turn round,
** the section short of half its step limit, and the wheels still turning the same way; anything else
** starts a new section from the path's last point.
*/
#include "drv/DRV_ClassicDrive.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_POINTS.h"

#include <cmath>

namespace {

constexpr const char *kSource = "drv/DRV_ClassicDrive";

constexpr int32_t kCommandSteering = 2;
constexpr int32_t kCommandStraight = 8;
constexpr uint32_t kSectionNew = 2;

// Whether section may be lengthened by a move of kind command at steering angle in direction.
bool MayLengthen(PathHeader *path, PathSection *section, int32_t newSection, int32_t direction, int32_t command,
                 double angle) {
  if ((section->StatusFlags & kSectionNew) || section->Command == 0) return true;
  if (section->Direction != direction) return false;
  if (!section->StartPoint) return true;
  if (newSection || section->Command != command) return false;
  if (command == kCommandStraight) return true;
  PathPoint *last = PathLastPoint(path);
  const int32_t steered = path->SpineVehicle->SteeredSpineUnit;
  const double turned = modAngle(PathPointUnits(last)[steered].Angle - PathPointUnits(section->StartPoint)[steered].Angle);
  if (std::fabs(turned) > GEN_HALF_PI) return false;
  if (!section->Model || section->TotalSteps >= section->Model->MaxPathSectionSteps / 2) return false;
  if (section->RequestedSteeringAngle == angle) return true;
  if (last->StatusFlags & kPointSteeringReached) return false;
  const double old = section->RequestedSteeringAngle, wheels = last->PhysicalSteeringAngle;
  return (old > wheels && angle >= wheels) || (wheels > old && wheels >= angle);
}

}  // namespace

int32_t ClassicDriveStart(PathHeader *path) {
  if (!path) return 1;
  CopyTosChar(kSource, __LINE__, &path->HostData.StatusText, u"");
  path->ManualDriveStart = PathLastSection(path);
  path->CurrentReport = nullptr;
  path->CurrentSubReport = nullptr;
  return 1;
}

int32_t ClassicDriveFinish(PathHeader *path) {
  if (!path) return 1;
  path->ManualDriveStart = nullptr;
  WritePathToDrawing(path, 1);
  return 1;
}

int32_t ClassicMove(PathHeader *path, int32_t newSection, int32_t direction, int32_t straight, double steering,
                    double steps) {
  if (!path) return 1;
  // A value that is not a number is a caller's fault, never a quiet "nothing to do".
  if (!std::isfinite(steps) || !std::isfinite(steering)) {
    CopyTosChar(kSource, __LINE__, &path->HostData.StatusText, u"Manual drive refused: the distance or the steering is not a finite number");
    return -1;
  }
  if (!(steps >= 1e-20)) return 1;
  PathPoint *last = PathLastPoint(path);
  if (!last || (last->StatusFlags & kPointErrorBits)) return 1;
  SpineVehicle *vehicle = path->SpineVehicle;
  if (!vehicle || vehicle->SteeredSpineUnit < 0 || vehicle->SteeredSpineUnit >= vehicle->NumberOfSpines) return 1;

  // A straight drive is honoured only while the steered axle leads.
  const bool rearSteered = SpineVehicleUnits(vehicle)[vehicle->SteeredSpineUnit].RearSteered != 0;
  const bool isStraight = straight && direction == (rearSteered ? 1 : 0);
  const int32_t command = isStraight ? kCommandStraight : kCommandSteering;

  PathSection *section = PathLastSection(path);
  PathModel *model = section ? section->Model : static_cast<PathModel *>(path->Models.Head);
  const double angle =
      isStraight ? 0.0 : RestrictRequestedSteeringAngle(path, model, nullptr, 0, direction, 0, 1, steering);

  if (section && MayLengthen(path, section, newSection, direction, command, angle)) {
    PathDropLocationDetails(path, section);
  } else {
    section = CreatePathSection(path, nullptr, nullptr);
    if (!section) return -1;
  }
  section->RequestedSteeringAngle = angle;
  section->Direction = direction;
  section->DriveMode = 0;
  section->Command = command;
  if (section->Model) section->RequestedLengthInDU += steps * section->Model->StorageIntervalInDU;
  return CalculateSectionSteps(path, section, 0);
}
