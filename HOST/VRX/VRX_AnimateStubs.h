/*
** The full-host module's stubs into the engine services its 3D animation calls: the report module's
** shape outlines, outline drawing and natural body height, the path engine's free points, wheel
** positions and ground slopes, the library's unit entries and ordered children, and the core layer's
** outline release. Generated as the other stub tables are (CLAY_STUBS.h); each answers -11 (or null)
** while its provider is absent. The names carry "Engine" so that they never meet the engine's own.
**
**   T(slot, gone flag, result, name, (parameters), (arguments), absent result)
*/
#pragma once
#include "clay/CLAY_STUBS.h"

struct ObjectMapEntry;
struct PathPoint;
struct ShapeOutlineExtents;
struct ShapeOutlines;
struct SpineAxle;
struct SpineUnit;
struct SpineVehicle;

// clang-format off
#define VRX_ANIMATE_STUBS(T) \
  T(7128, GONE_RPT, int32_t, EngineGetShapeOutLine, (PathHeader *path, SubReport_Header *subReport, ShapeOutlineExtents *extents, int32_t unitSelector, int32_t textHeight, int32_t tableTextHeight, int32_t kind, int32_t mode, ObjectMapEntry *const *groups, const char16_t *text, ShapeOutlines **outlines), (path, subReport, extents, unitSelector, textHeight, tableTextHeight, kind, mode, groups, text, outlines), kServiceAbsent) \
  T(7120, GONE_RPT, int32_t, EngineCalculateShapePolyLine, (DoFuncData *context, ShapeOutlines *outlines, PathPoint *point, int32_t direction, double *accumulator), (context, outlines, point, direction, accumulator), kServiceAbsent) \
  T(7096, GONE_RPT, int32_t, EngineCaluclateSpineVehiclesNuturalBodyHeight, (PathHeader *path, int32_t body, double *highest, double *lowest), (path, body, highest, lowest), kServiceAbsent) \
  T(6144, GONE_CLAY, int32_t, EngineReleaseShapeOutline, (ShapeOutlines **outline), (outline), kServiceAbsent) \
  T(7280, GONE_DRV, PathPoint *, EngineGetFreeFloatingPathPoint, (PathHeader *path), (path), nullptr) \
  T(7664, GONE_DRV, int32_t, EngineGetWheelInfo, (PathPoint *point, SpineVehicle *vehicle, const SpineAxle *axle, int32_t unitIndex, int32_t axleNumber, int32_t subAxle, int32_t wheel, double *angle, sPoint *points, PathHeader *groundPath, int32_t count), (point, vehicle, axle, unitIndex, axleNumber, subAxle, wheel, angle, points, groundPath, count), kServiceAbsent) \
  T(7848, GONE_DRV, int32_t, EngineCalculatePathPointsElevationSlopeAndTilts, (PathHeader *path, bool onlyWithSurfaceFlag, PathPoint *point), (path, onlyWithSurfaceFlag, point), kServiceAbsent) \
  T(7512, GONE_DRV, ObjectMapEntry *, EngineGetSpineUnitsOMEntry, (LibraryFileDetails *library, SpineUnit *unit), (library, unit), nullptr) \
  T(8464, GONE_DB, ObjectMapEntry *, EngineGetNextOrderedChild, (LibraryFileDetails *library, void *parent, int32_t statusFilter, int32_t structID, ObjectMapEntry *previous), (library, parent, statusFilter, structID, previous), nullptr)
// clang-format on

#define VRX_DECLARE_ANIMATE_STUB(slot, gone, R, Name, Params, Args, absent) R Name Params;
VRX_ANIMATE_STUBS(VRX_DECLARE_ANIMATE_STUB)
#undef VRX_DECLARE_ANIMATE_STUB
