/*
** How high a path vehicle's body reaches and how low its underside comes: the side-elevation shape
** groups (type -4) of its library units are drawn through a private drawing context whose callback
** only records the extreme heights.
**
** Surprising on purpose:
**   - Units of one body id form a body; a unit of id 0 belongs to the body of the unit after it, and a
**     last unit of id 0 is a body of its own under the private id -(index + 1), so no unit reads
**     beyond the last one.
**   - Of each body only its last unit's elevation groups are collected.
**   - Measuring the whole vehicle (body 0) poses it in profile view, which the driving modes provide.
*/
#include "rpt/RPT_bodyheight.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_VertClear.h"
#include "general/GEN_POINTS.h"
#include "inc/StructIDs.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kElevationGroupType = -4;

}  // namespace

int32_t UnitBodyID(SpineVehicle *vehicle, int32_t index) {
  if (!vehicle || index < 0 || index >= vehicle->NumberOfSpines) return 0;
  SpineUnit *units = SpineVehicleUnits(vehicle);
  for (int32_t i = index; i < vehicle->NumberOfSpines; ++i)
    if (units[i].BodyID != 0) return units[i].BodyID;
  return -vehicle->NumberOfSpines;  // the last unit's own private id, -(index + 1)
}

namespace {

// The id of body n (from 1); the last body when there are fewer.
int32_t NthBodyID(SpineVehicle *vehicle, int32_t n) {
  int32_t current = 0, bodies = 0;
  for (int32_t i = 0; i < vehicle->NumberOfSpines && bodies < n; ++i) {
    const int32_t id = UnitBodyID(vehicle, i);
    if (id != current) current = id, ++bodies;
  }
  return current;
}

void Widen(BodyHeightExtent *r, double y) {
  r->Highest = std::max(r->Highest, y);
  r->Lowest = std::min(r->Lowest, y);
}

}  // namespace

int32_t BodyHeightExtentCallback(DoFuncData *context) {
  if (!context) return 1;
  auto *r = static_cast<BodyHeightExtent *>(context->CallbackData);
  const int32_t kind = context->Kind;
  context->Kind = DOFUNC_None;
  if (!r) return 1;
  if (r->BodyFilter != 0 && UnitBodyID(r->Vehicle, context->UnitNumber - 1) != r->BodyFilter) return 1;
  switch (kind) {
    case DOFUNC_Arc:
      Widen(r, context->ArcCentre.y + context->ArcRadius * std::sin(context->ArcStartAngle));
      Widen(r, context->ArcCentre.y + context->ArcRadius * std::sin(context->ArcEndAngle));
      if (ClockWiseAngleInside(context->ArcStartAngle, context->ArcEndAngle, GEN_HALF_PI))
        Widen(r, context->ArcCentre.y + context->ArcRadius);
      if (ClockWiseAngleInside(context->ArcStartAngle, context->ArcEndAngle, -GEN_HALF_PI))
        Widen(r, context->ArcCentre.y - context->ArcRadius);
      break;
    case DOFUNC_Circle:
      Widen(r, context->CircleCentre.y + context->CircleRadius);
      Widen(r, context->CircleCentre.y - context->CircleRadius);
      break;
    case DOFUNC_Polyline:
      if (!context->Polyline) return 1;
      for (const sPLineVertex *v = context->Polyline->GetFirstVertex(); v; v = v->Next) Widen(r, v->Point.y);
      break;
    default:
      return 1;
  }
  r->Found = 1;
  return 1;
}

int32_t CaluclateSpineVehiclesNuturalBodyHeight(PathHeader *path, int32_t body, double *highest, double *lowest) {
  if (highest) *highest = 0.0;
  if (lowest) *lowest = 0.0;
  SpineVehicle *vehicle = path ? path->SpineVehicle : nullptr;
  if (!vehicle || vehicle->NumberOfSpines < 1) return -1;
  BodyHeightExtent result;
  result.Vehicle = vehicle;
  result.BodyFilter = body >= 1 ? NthBodyID(vehicle, body) : 0;

  PathPoint *point = GetFreeFloatingPathPoint(path);
  if (!point) return -1;
  point->Header.Owner = path;
  point->Model = static_cast<PathModel *>(path->Models.Head);
  point->Section = nullptr;
  int32_t status = 1;
  if (body >= 1) {
    UnitLocation *u = PathPointUnits(point);
    for (int32_t i = 0; i <= vehicle->NumberOfSpines; ++i) {
      ZeroPoint(&u[i].Point);
      u[i].Angle = 0.0;
    }
    CalculateSpinePointsFromAngles(path, point, 1);
  } else {
    status = CalculateProfileViewSpineAngles(path, point);
  }
  if (status == 1) {
    // The elevation groups of the last unit of each body, units from the last to the first.
    std::vector<ObjectMapEntry *> groups;
    SpineUnit *units = SpineVehicleUnits(vehicle);
    for (int32_t i = vehicle->NumberOfSpines - 1; i >= 0; --i) {
      if (i + 1 < vehicle->NumberOfSpines && UnitBodyID(vehicle, i) == UnitBodyID(vehicle, i + 1)) continue;
      ObjectMapEntry *unit = GetSpineUnitsOMEntry(vehicle->Library, &units[i]);
      if (!unit) continue;
      for (ObjectMapEntry *g = GetNextOrderedChild(vehicle->Library, unit, 1, STRUCTID_ShapeGroup, nullptr); g;
           g = GetNextOrderedChild(vehicle->Library, unit, 1, STRUCTID_ShapeGroup, g)) {
        const auto *group = static_cast<const ShapeGroup *>(g->Object);
        if (group && group->General.TypeID == kElevationGroupType) groups.push_back(g);
      }
    }
    // Without elevation groups the outline maker would draw its stand-in lines, which are no body.
    ShapeOutlines *outlines = nullptr;
    groups.push_back(nullptr);
    if (groups.size() > 1)
      GetShapeOutLine(path, nullptr, nullptr, 0, 0, 0, OUTLINE_Elevation, 0, groups.data(), nullptr, &outlines);
    if (outlines) {
      DoFuncData context{};
      context.CurrentObject = path;
      context.Callback = BodyHeightExtentCallback;
      context.CallbackData = &result;
      CalculateShapePolyLine(&context, outlines, point, 1, nullptr);
      ReleaseReportMemory(&context);
      ReleaseShapeOutline(&outlines);
    }
  }
  // The point goes back to the pool of its own unit count, whatever the path's pool is now.
  ReturnPathPoint(path, point);
  if (result.Found) {
    if (highest) *highest = result.Highest;
    if (lowest) *lowest = result.Lowest;
  }
  return status;
}
