/*
** Linked drive: the route placement (see DRV_LinkedDrive.h). The temporary path never leaves
** PositionPathOnRouteDwgPline: it is dropped on every way out.
*/
#include "drv/DRV_LinkedDrive.h"

#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_nfollow.h"
#include "dwg/DWG_DWGENTS.h"

#include <cstring>
#include <limits>

namespace {

// The forward settings of the linked-drive model: the location point of the first unit, no offsets.
constexpr int32_t kLinkedDriveOffsetType = 11;
constexpr int32_t kLinkedDriveOffsetPosition = 10;

void SetLinkedRouteModel(PathHeader *path, PathModel *model) {
  model->LimitSteeringMode = 0;
  model->LimitArticMode = 0;
  model->SteeringAndPathUnitOffset[0].SelectedMode = 0;
  model->PathUnitOffsetType[0] = kLinkedDriveOffsetType;
  model->PathUnitNumber[0] = 0;
  model->PathUnitOffsetX[0] = 0;
  model->PathUnitOffsetY[0] = 0;
  model->PathUnitOffsetZ[0] = 0;
  model->PathUnitOffsetLeft[0] = 0;
  model->PathUnitOffsetRight[0] = 0;
  model->PathUnitOffsetDirection[0] = 0;
  model->PathUnitOffsetTypePosition[0] = kLinkedDriveOffsetPosition;
  CalculateModelValues(path, model);
}

// The temporary path's first point placed at the route's start: its path location point on the first
// vertex, every unit heading along the route.
void PlaceAtRouteStart(PathHeader *path, const sPLine *route) {
  auto *model = static_cast<PathModel *>(path->Models.Head);
  PathPoint *first = PathFirstPoint(path);
  sPoint start{};
  double a0 = 0.0;
  GetPointOnsPLineVertex(route, route->GetFirstVertex(), 0.0, 0, &start, &a0);
  const CalculatedModelMode *mode = model ? model->CalculatedSteering[0] : nullptr;
  first->PhysicalSteeringAngle = first->VirtualSteeringAngle = first->VirtualSecondarySteeringAngle = 0.0;
  UnitLocation *units = PathPointUnits(first);
  const sPoint origin = route->GetFirstVertex()->Point;
  if (mode) {
    const sPolarPoint offset{mode->PathLocationPointLength, a0 + mode->PathLocationPointXYAngle, 0.0, 0.0};
    OffsetPolarToPoint2D(&origin, 0.0, &offset, &units[0].Point);
  } else {
    units[0].Point = origin;
  }
  units[0].Point.z = 0.0;
  for (int32_t i = 0; i <= PathUnitCount(path); ++i) units[i].Angle = modAngle(a0 + GEN_PI);
  CalculateSpinePointsFromAngles(path, first, 1);
}

}  // namespace

int32_t PositionPathOnRouteDwgPline(PathHeader *path, PathSection *section, DwgEntityPLine *route,
                                    const sPoint *point) {
  if (!path || !route || !point || path->VerticalClearance || route->PLine.Vertexes() < 2 || !PathFirstPoint(path) ||
      PathUnitCount(path) < 1)
    return -1;
  const uint8_t silent = path->Silent;
  path->Silent = 1;
  PathHeader *temporary = nullptr;
  if (CreatePath(1, 0, 1.0, path->VerticalClearance, nullptr, &temporary) != 1 || !temporary ||
      ClonePathData(temporary, path, 0, 1, 0) != 1 || !PathFirstPoint(temporary) || !temporary->Models.Head ||
      PathUnitCount(temporary) != PathUnitCount(path)) {
    if (temporary) DropPath(&temporary);
    path->Silent = silent;
    return -1;
  }
  temporary->Silent = 1;
  SetLinkedRouteModel(temporary, static_cast<PathModel *>(temporary->Models.Head));
  PlaceAtRouteStart(temporary, &route->PLine);
  // A follow that stops early still leaves the steps it made to choose from.
  FollowsPLine(temporary, 1, 1, 0, 0, &route->PLine);
  PathPoint *nearest = nullptr;
  double best = std::numeric_limits<double>::max();
  for (PathPoint *p = PathFirstPoint(temporary); p; p = static_cast<PathPoint *>(p->Header.Next)) {
    const double d = Distance2DSQRD(&p->FrontPathLocationPoint, point);
    if (d < best) {
      best = d;
      nearest = p;
    }
  }
  const int32_t units = PathUnitCount(path);
  if (section) {
    nearest->Model = section->Model;
    CalculatePathLocationPoints(nearest);
    section->RequestedPoint = section->Direction == 1 ? nearest->RearPathLocationPoint : nearest->FrontPathLocationPoint;
  } else {
    PathPoint *first = PathFirstPoint(path);
    first->PhysicalSteeringAngle = nearest->PhysicalSteeringAngle;
    first->VirtualSteeringAngle = nearest->VirtualSteeringAngle;
    first->VirtualSecondarySteeringAngle = nearest->VirtualSecondarySteeringAngle;
    first->FrontPathLocationPoint = nearest->FrontPathLocationPoint;
    first->RearPathLocationPoint = nearest->RearPathLocationPoint;
    std::memcpy(PathPointUnits(first), PathPointUnits(nearest), sizeof(UnitLocation) * size_t(units + 1));
    CalculateSpinePointsFromAngles(path, first, 1);
  }
  DropPath(&temporary);
  RecalculatePath(path, section, 1, 0, 0, 0);
  path->Silent = silent;
  SetPathStatusText(path, 1);
  return 1;
}

void TruncateRouteAtPoint(DwgEntityPLine *route, const sPoint *point, double tolerance) {
  if (!route || !point) return;
  sPLine *line = &route->PLine;
  const sPLineVertex *last = line->GetLastVertex();
  const double limit = tolerance * tolerance;
  if (!last || Distance2DSQRD(&last->Point, point) <= limit) return;
  sPoint nearest{};
  sPLineVertex *vertex = nullptr;
  if (MinDistanceTosPLine(line, point, &nearest, nullptr, &vertex, nullptr, nullptr) != 1 || !vertex) return;
  // The end of the segment holding the nearest point takes it, whether or not that point lies within the
  // tolerance of the segment's start: moving the start instead would cut the corner before it and bend
  // the route away from where the vehicle is to drive.
  sPLineVertex *end = vertex->Next;
  if (!end) return;
  end->Point = nearest;
  while (line->GetLastVertex() != end) DropsPLineVertex(line->GetLastVertex());
}
