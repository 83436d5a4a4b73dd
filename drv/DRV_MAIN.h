/*
** The path-engine module frame (module code DRV): its initialisation, the three standard entry points,
** its shutdown, and the byte offsets of its 91 function slots in the shared block (slot n at
** 7208 + 8 (n - 1)).
**
** The point pools of the paths live in the block (PathPointPools, 35112) and belong to this module, but
** they are released last at engine shutdown (ReleasePathPointPools, after the drawing model's shutdown),
** so that paths dropped by later module shutdowns still give their points back safely. ShutDownDrive
** itself only sets the gone flag (3348) and clears its own slot.
*/
#pragma once
#include "inc/GlobalVariables.h"

#include <cstdint>

// Byte offsets of the DRV slot group, in slot order.
enum DRVSlotOffset : uint32_t {
  SLOT_DRVSystemSize = 7208,
  SLOT_DRVSystemDebug = 7216,
  SLOT_GetDRVDetails = 7224,
  SLOT_ShutDownDrive = 7232,
  SLOT_PathCommand = 7240,
  SLOT_DropPath = 7248,
  SLOT_CreatePath = 7256,
  SLOT_CreatePathSection = 7264,
  SLOT_CalculateModelValues = 7272,
  SLOT_GetFreeFloatingPathPoint = 7280,
  SLOT_GetFreePathPoint = 7288,
  SLOT_CalculatePathPointOffsets = 7296,
  SLOT_PathUndo = 7304,
  SLOT_ClassicMove = 7312,
  SLOT_DeleteToEndOfPath = 7320,
  SLOT_SetPathStartSettingsFromPathPoint = 7328,
  SLOT_ValidateSpineVehicle = 7336,
  SLOT_ValidateSpineUnit = 7344,
  SLOT_BuildSpineVehicle = 7352,
  SLOT_DropSpineVehicle = 7360,
  SLOT_ClassicDriveStart = 7368,
  SLOT_ClassicDriveFinish = 7376,
  SLOT_OptimizePath = 7384,
  SLOT_RecalculatePath = 7392,
  SLOT_PathDropSection = 7400,
  SLOT_ClonePathData = 7408,
  SLOT_SetPathVehicle = 7416,
  SLOT_CalculateSpinePointsFromAngles = 7424,
  SLOT_SetPathStatusText = 7432,
  SLOT_DeleteFromStartOfPath = 7440,
  SLOT_FollowPointList = 7448,
  SLOT_DecodeScriptCommand = 7456,
  SLOT_StartScriptCommand = 7464,
  SLOT_NextScriptCommand = 7472,
  SLOT_CalculateSpineUnitExtents = 7480,
  SLOT_PathDropSectionToEnd = 7488,
  SLOT_CalculateSectionSteps = 7496,
  SLOT_CalcSteeringAngle = 7504,
  SLOT_GetSpineUnitsOMEntry = 7512,
  SLOT_GetSpineVehiclesOMEntry = 7520,
  SLOT_CalcShapeGroupsCriticalPoints = 7528,
  SLOT_ClearCriticalPoints = 7536,
  SLOT_GuidedPointList = 7544,
  SLOT_PathDropLocationDetails = 7552,
  SLOT_GetVehicleTurnRadii = 7560,
  SLOT_CreatePathModel = 7568,
  SLOT_PathDump = 7576,
  SLOT_CalculateIntermediatePPt = 7584,
  SLOT_CalcMaxLocakAngle = 7592,
  SLOT_VerticalClearancePointList = 7600,
  SLOT_CalculateProfileViewSpineAngles = 7608,
  SLOT_DebugPath = 7616,
  SLOT_DefinePathGrips = 7624,
  SLOT_MovePathGrip = 7632,
  SLOT_TransformPath = 7640,
  SLOT_CalculatePathExtents = 7648,
  SLOT_CalcCenterOfTurn = 7656,
  SLOT_GetWheelInfo = 7664,
  SLOT_RestrictRequestedSteeringAngle = 7672,
  SLOT_GetVehiclesBearing = 7680,
  SLOT_UnitsMaxArticulationAngle = 7688,
  SLOT_CalcMinAndMaxCutinOffset = 7696,
  SLOT_TakeADraggingUnitStep = 7704,
  SLOT_GetEffectiveSpineAxleTrack = 7712,
  SLOT_WhatModelOverridesAreAllowed = 7720,
  SLOT_CalculateCutInOffsets = 7728,
  SLOT_CalcSecondaryOrLinkedVirtualSteeringAngle = 7736,
  SLOT_CutinOffset = 7744,
  SLOT_GetDefaultSafetyReportOffsets = 7752,
  SLOT_CommonInitalPathLocationHandler = 7760,
  SLOT_CommonClickDriveHandler = 7768,
  SLOT_CreateTemplateForVehicle = 7776,
  SLOT_CreateTemplateTitleBlock = 7784,
  SLOT_GetTemplateTextLine = 7792,
  SLOT_CreateVehiclePathInCorridor = 7800,
  SLOT_PositionPathOnRouteDwgPline = 7808,
  SLOT_GetVehicleCapabilities = 7816,
  SLOT_DriveCorridorPath = 7824,
  SLOT_CreateSectionVertexListUsingFollowPts = 7832,
  SLOT_CheckPathClearance = 7840,
  SLOT_CalculatePathPointsElevationSlopeAndTilts = 7848,
  SLOT_ResetVehiclePathData = 7856,
  SLOT_CreateSlicedPathData = 7864,
  SLOT_TestProfileAnalyser = 7872,
  SLOT_CheckPathClearanceInternal = 7880,
  SLOT_GetElevationAtStationFromProfileLine = 7888,
  SLOT_PathClearanceDataIsValid = 7896,
  SLOT_DropPathClearanceData = 7904,
  SLOT_GetTemplateStandardsPtr = 7912,
  SLOT_GetDefaultTemplateOptions = 7920,
  SLOT_RunDRVUnitTests = 7928,
};
constexpr int32_t kDRVSlotCount = 91;
constexpr uint32_t kDRVFirstSlot = SLOT_DRVSystemSize;

// Checks the handshake (64, below 1803, -70792), stores the DRV slots built so far and registers the
// path kind with the drawing model. 1, or -1 after showing text 10018 or 10017.
int32_t InitialiseDRVModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
int32_t DRVSystemSize();   // 64
int32_t DRVSystemDebug();  // 0
// Each argument an optional output: "DRV", 18, 2, 800, 0, 64, 0, an empty revision, the build date and
// time, and the module's file path (at most 512 UTF-16 units). Returns 1.
int32_t GetDRVDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *reserved, char16_t *revision, char16_t *buildDate,
                      char16_t *buildTime, char16_t *modulePath);
// Sets the DRV gone flag and clears the ShutDownDrive slot. Returns 1.
int32_t ShutDownDrive();
