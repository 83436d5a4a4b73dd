/*
** The full-host module's stubs into the services its drive command loop and path drag tool call: the
** path engine's vehicle build, section, status and steering services, the driving modes' point-list builders and
** linked-drive click handler, the object enabler's path highlight, and the user-interface module's drive
** dialogs and value prompt. Generated as the other stub tables are (CLAY_STUBS.h): each calls its slot
** only while the block is bound, its provider is present and the slot is filled, else it answers its
** absent result (-11, or 0.0 for a bearing).
**
**   T(slot, gone flag, result, name, (parameters), (arguments), absent result)
**
** Surprising on purpose: the value-prompt dialog is read and written through one service, GetValuePromptValue
** (key, value, write): write 0 reads the key into *value, write 1 stores *value under it.
*/
#pragma once
#include "HOST/COMMON/HostEngineStubs.h"

struct FollowPts;
struct LibraryFileDetails;
struct PathPoint;
struct PathSection;
struct SpineVehicle;

// clang-format off
#define VRX_DRIVE_STUBS(T) \
  T(3528, GONE_HOST, int32_t, HighlightPath, (PathHeader *path, int32_t on), (path, on), kServiceAbsent) \
  T(7352, GONE_DRV, int32_t, EngineBuildSpineVehicle, (int32_t editMode, LibraryFileDetails *library, int32_t omid, double factor, int32_t spineVehicleType, SpineVehicle **vehicle, int32_t *failingUnit, int32_t driverSideMode), (editMode, library, omid, factor, spineVehicleType, vehicle, failingUnit, driverSideMode), kServiceAbsent) \
  T(7360, GONE_DRV, int32_t, EngineDropSpineVehicle, (SpineVehicle **vehicle), (vehicle), kServiceAbsent) \
  T(7400, GONE_DRV, int32_t, PathDropSection, (PathHeader *path, PathSection *section, int32_t recalculate), (path, section, recalculate), kServiceAbsent) \
  T(7432, GONE_DRV, int32_t, SetPathStatusText, (PathHeader *path, int32_t display), (path, display), kServiceAbsent) \
  T(7448, GONE_DRV, int32_t, FollowPointList, (PathHeader **path, ObjectMapEntry *vehicle, FollowPts *first, FollowPts *last, const sPoint *pick), (path, vehicle, first, last, pick), kServiceAbsent) \
  T(7488, GONE_DRV, int32_t, PathDropSectionToEnd, (PathHeader *path, PathSection *section), (path, section), kServiceAbsent) \
  T(7496, GONE_DRV, int32_t, CalculateSectionSteps, (PathHeader *path, PathSection *section, int32_t option), (path, section, option), kServiceAbsent) \
  T(7544, GONE_DRV, int32_t, GuidedPointList, (PathHeader **path, ObjectMapEntry *vehicle, FollowPts *first, FollowPts *last, const sPoint *pick), (path, vehicle, first, last, pick), kServiceAbsent) \
  T(7552, GONE_DRV, int32_t, PathDropLocationDetails, (PathHeader *path, PathSection *section), (path, section), kServiceAbsent) \
  T(7600, GONE_DRV, int32_t, VerticalClearancePointList, (PathHeader **path, ObjectMapEntry *vehicle, FollowPts *first, FollowPts *last, const sPoint *pick, const CADObjectIdentifier *entity), (path, vehicle, first, last, pick, entity), kServiceAbsent) \
  T(7680, GONE_DRV, double, GetVehiclesBearing, (PathHeader *path, PathSection *section, PathPoint *point, int32_t flag), (path, section, point, flag), 0.0) \
  T(7768, GONE_DRV, int32_t, CommonClickDriveHandler, (PathHeader *path, sPoint *click, int32_t *locationIndex, int32_t *commandCode, int32_t *unitEnd, int32_t *driven, PathSection *section), (path, click, locationIndex, commandCode, unitEnd, driven, section), kServiceAbsent) \
  T(9464, GONE_UI, int32_t, ShowDriveControllerDialog, (PathHeader *path), (path), kServiceAbsent) \
  T(9472, GONE_UI, int32_t, GetCommandDriveOption, (PathHeader *path, int32_t *option), (path, option), kServiceAbsent) \
  T(9504, GONE_UI, int32_t, GetFollowSettings, (HWND owner, PathHeader *path), (owner, path), kServiceAbsent) \
  T(9512, GONE_UI, int32_t, GetGuidedSettings, (HWND owner, PathHeader *path), (owner, path), kServiceAbsent) \
  T(9520, GONE_UI, int32_t, ShowValuePromptDialog, (PathHeader *path, int32_t mode), (path, mode), kServiceAbsent) \
  T(9552, GONE_UI, int32_t, GetValuePromptValue, (int32_t key, double *value, int32_t write), (key, value, write), kServiceAbsent) \
  T(9688, GONE_UI, int32_t, ResetValuePromptOneOffButtons, (), (), kServiceAbsent)
// clang-format on

#define VRX_DECLARE_DRIVE_STUB(slot, gone, R, Name, Params, Args, absent) R Name Params;
VRX_DRIVE_STUBS(VRX_DECLARE_DRIVE_STUB)
#undef VRX_DECLARE_DRIVE_STUB
