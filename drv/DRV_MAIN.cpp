/*
** The path-engine module frame: handshake, slot table, details and shutdown (see DRV_MAIN.h).
**
** The module's block pointer is its own: kept before the handshake checks so that a refusal can be
** shown, and forgotten again after a refusal. Slots of operations not built yet stay empty (0), and a
** caller's stub answers -11 for them as for a module that has gone.
*/
#include "drv/DRV_MAIN.h"

#include "clay/CLAY_MAIN.h"
#include "drv/DRV_3DCHECK.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_3DElevation.h"
#include "drv/DRV_ProfileAnalyser.h"
#include "drv/DRV_CLASSIC.h"
#include "drv/DRV_ClassicDrive.h"
#include "drv/DRV_CRITPTS.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_CorridorDrive.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_Follow.h"
#include "drv/DRV_Guided.h"
#include "drv/DRV_VertClear.h"
#include "drv/DRV_GRIPS.h"
#include "drv/DRV_LinkedDrive.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SCVERTEX.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_SlicedPath.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_Script.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TURNRAD.h"
#include "drv/DRV_Template.h"
#include "drv/DRV_TemplateTitle.h"
#include "drv/DRV_UnitTests.h"
#include "drv/DRV_WHEELINFO.h"
#include "general/GEN_VERSION.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

namespace {

// Connects the path engine to the shared block. InitialiseDRVModule takes the block, runs the
// handshake, writes the function addresses into their slots and finally registers the path kind.
// After that, callers reach the engine's operations through those slots. The details and shutdown
// functions both work from gDRVBlock, which is null until initialisation and again after a refused
// handshake, so shutdown needs no separate record of whether initialisation succeeded. Shutdown
// marks the module as gone but neither empties the other slots nor forgets the block.
GlobalVariables *gDRVBlock = nullptr;

// These texts identify the module in GetDRVDetails. The build time is a literal, so it stays the
// same however often the module is rebuilt, until someone edits it here.
constexpr const char16_t *kDRVModuleName = u"DRV";
constexpr const char16_t *kDRVBuildTimeText = u"07:51:34";
// The numbers of the texts a refused handshake can show. They are kept together because
// RunModuleHandshake receives them as one argument and reports the refusal itself, which leaves
// InitialiseDRVModule with nothing but the result to handle.
const ModuleHandshakeTexts kDRVHandshakeTexts{10018, 10017};

// Each entry carries its own byte offset, so the order of the table does not matter and need not
// follow the enum. DropPath, for example, is the sixth slot, and its address goes to 7208 + 8 x 5
// = 7248 wherever its line stands. A new operation needs an offset in the enum as well as a line
// here.
void StoreDRVSlots(GlobalVariables *gv) {
  // Functions of quite different signatures share one entry type, so the compiler cannot notice a
  // function paired with the wrong offset. Such a slip would show up as a caller passing its
  // arguments to another operation. The table has 91 entries, one for each offset of the enum, and
  // the last lands at 7208 + 8 x 90 = 7928.
  const SlotEntry slots[] = {
      {SLOT_DRVSystemSize, FunctionAddress(DRVSystemSize)},
      {SLOT_DRVSystemDebug, FunctionAddress(DRVSystemDebug)},
      {SLOT_GetDRVDetails, FunctionAddress(GetDRVDetails)},
      {SLOT_ShutDownDrive, FunctionAddress(ShutDownDrive)},
      {SLOT_DropPath, FunctionAddress(DropPath)},
      {SLOT_CreatePath, FunctionAddress(CreatePath)},
      {SLOT_CreatePathSection, FunctionAddress(CreatePathSection)},
      {SLOT_CalculateModelValues, FunctionAddress(CalculateModelValues)},
      {SLOT_GetFreeFloatingPathPoint, FunctionAddress(GetFreeFloatingPathPoint)},
      {SLOT_GetFreePathPoint, FunctionAddress(GetFreePathPoint)},
      {SLOT_CalculatePathPointOffsets, FunctionAddress(CalculatePathPointOffsets)},
      {SLOT_ValidateSpineVehicle, FunctionAddress(ValidateSpineVehicle)},
      {SLOT_ValidateSpineUnit, FunctionAddress(ValidateSpineUnit)},
      {SLOT_BuildSpineVehicle, FunctionAddress(BuildSpineVehicle)},
      {SLOT_DropSpineVehicle, FunctionAddress(DropSpineVehicle)},
      {SLOT_PathDropSection, FunctionAddress(PathDropSection)},
      {SLOT_SetPathVehicle, FunctionAddress(SetPathVehicle)},
      {SLOT_CalculateSpinePointsFromAngles, FunctionAddress(CalculateSpinePointsFromAngles)},
      {SLOT_PathDropSectionToEnd, FunctionAddress(PathDropSectionToEnd)},
      {SLOT_CalcSteeringAngle, FunctionAddress(CalcSteeringAngle)},
      {SLOT_GetSpineUnitsOMEntry, FunctionAddress(GetSpineUnitsOMEntry)},
      {SLOT_GetSpineVehiclesOMEntry, FunctionAddress(GetSpineVehiclesOMEntry)},
      {SLOT_CalcShapeGroupsCriticalPoints, FunctionAddress(CalcShapeGroupsCriticalPoints)},
      {SLOT_ClearCriticalPoints, FunctionAddress(ClearCriticalPoints)},
      {SLOT_PathDropLocationDetails, FunctionAddress(PathDropLocationDetails)},
      {SLOT_GetVehicleTurnRadii, FunctionAddress(GetVehicleTurnRadii)},
      {SLOT_CreatePathModel, FunctionAddress(CreatePathModel)},
      {SLOT_CalculateIntermediatePPt, FunctionAddress(CalculateIntermediatePPt)},
      {SLOT_DefinePathGrips, FunctionAddress(DefinePathGrips)},
      {SLOT_MovePathGrip, FunctionAddress(MovePathGrip)},
      {SLOT_TransformPath, FunctionAddress(TransformPath)},
      {SLOT_CalcMaxLocakAngle, FunctionAddress(CalcMaxLocakAngle)},
      {SLOT_CalcCenterOfTurn, FunctionAddress(CalcCenterOfTurn)},
      {SLOT_GetWheelInfo, FunctionAddress(GetWheelInfo)},
      {SLOT_CreateSectionVertexListUsingFollowPts, FunctionAddress(CreateSectionVertexListUsingFollowPts)},
      {SLOT_RestrictRequestedSteeringAngle, FunctionAddress(RestrictRequestedSteeringAngle)},
      {SLOT_GetVehiclesBearing, FunctionAddress(GetVehiclesBearing)},
      {SLOT_UnitsMaxArticulationAngle, FunctionAddress(UnitsMaxArticulationAngle)},
      {SLOT_CalcMinAndMaxCutinOffset, FunctionAddress(CalcMinAndMaxCutinOffset)},
      {SLOT_TakeADraggingUnitStep, FunctionAddress(TakeADraggingUnitStep)},
      {SLOT_GetEffectiveSpineAxleTrack, FunctionAddress(GetEffectiveSpineAxleTrack)},
      {SLOT_WhatModelOverridesAreAllowed, FunctionAddress(WhatModelOverridesAreAllowed)},
      {SLOT_CalculateCutInOffsets, FunctionAddress(CalculateCutInOffsets)},
      {SLOT_CalcSecondaryOrLinkedVirtualSteeringAngle, FunctionAddress(CalcSecondaryOrLinkedVirtualSteeringAngle)},
      {SLOT_CutinOffset, FunctionAddress(CutinOffset)},
      {SLOT_PathCommand, FunctionAddress(PathCommand)},
      {SLOT_PathDump, FunctionAddress(PathDump)},
      {SLOT_DebugPath, FunctionAddress(DebugPath)},
      {SLOT_PathUndo, FunctionAddress(PathUndo)},
      {SLOT_DeleteToEndOfPath, FunctionAddress(DeleteToEndOfPath)},
      {SLOT_SetPathStartSettingsFromPathPoint, FunctionAddress(SetPathStartSettingsFromPathPoint)},
      {SLOT_DeleteFromStartOfPath, FunctionAddress(DeleteFromStartOfPath)},
      {SLOT_ClonePathData, FunctionAddress(ClonePathData)},
      {SLOT_OptimizePath, FunctionAddress(OptimizePath)},
      {SLOT_RecalculatePath, FunctionAddress(RecalculatePath)},
      {SLOT_SetPathStatusText, FunctionAddress(SetPathStatusText)},
      {SLOT_CalculateSectionSteps, FunctionAddress(CalculateSectionSteps)},
      {SLOT_GetDefaultSafetyReportOffsets, FunctionAddress(GetDefaultSafetyReportOffsets)},
      {SLOT_GetElevationAtStationFromProfileLine, FunctionAddress(GetElevationAtStationFromProfileLine)},
      {SLOT_PathClearanceDataIsValid, FunctionAddress(PathClearanceDataIsValid)},
      {SLOT_DropPathClearanceData, FunctionAddress(DropPathClearanceData)},
      {SLOT_GetVehicleCapabilities, FunctionAddress(GetVehicleCapabilities)},
      {SLOT_CalculateSpineUnitExtents, FunctionAddress(CalculateSpineUnitExtents)},
      {SLOT_CalculatePathExtents, FunctionAddress(CalculatePathExtents)},
      {SLOT_CreateVehiclePathInCorridor, FunctionAddress(CreateVehiclePathInCorridor)},
      {SLOT_PositionPathOnRouteDwgPline, FunctionAddress(PositionPathOnRouteDwgPline)},
      {SLOT_CommonInitalPathLocationHandler, FunctionAddress(CommonInitalPathLocationHandler)},
      {SLOT_CommonClickDriveHandler, FunctionAddress(CommonClickDriveHandler)},
      {SLOT_ResetVehiclePathData, FunctionAddress(ResetVehiclePathData)},
      {SLOT_CreateSlicedPathData, FunctionAddress(CreateSlicedPathData)},
      {SLOT_ClassicMove, FunctionAddress(ClassicMove)},
      {SLOT_ClassicDriveStart, FunctionAddress(ClassicDriveStart)},
      {SLOT_ClassicDriveFinish, FunctionAddress(ClassicDriveFinish)},
      {SLOT_DecodeScriptCommand, FunctionAddress(DecodeScriptCommand)},
      {SLOT_StartScriptCommand, FunctionAddress(StartScriptCommand)},
      {SLOT_NextScriptCommand, FunctionAddress(NextScriptCommand)},
      // The line-driven modes.
      {SLOT_FollowPointList, FunctionAddress(FollowPointList)},
      {SLOT_GuidedPointList, FunctionAddress(GuidedPointList)},
      {SLOT_VerticalClearancePointList, FunctionAddress(VerticalClearancePointList)},
      {SLOT_CalculateProfileViewSpineAngles, FunctionAddress(CalculateProfileViewSpineAngles)},
      // The ground under the units and the profile analyser of the 3D clearance check.
      {SLOT_CalculatePathPointsElevationSlopeAndTilts, FunctionAddress(CalculatePathPointsElevationSlopeAndTilts)},
      {SLOT_TestProfileAnalyser, FunctionAddress(TestProfileAnalyser)},
      // The 3D clearance check.
      {SLOT_CheckPathClearance, FunctionAddress(CheckPathClearance)},
      {SLOT_CheckPathClearanceInternal, FunctionAddress(CheckPathClearanceInternal)},
      // Corridor driving.
      {SLOT_DriveCorridorPath, FunctionAddress(DriveCorridorPath)},
      // Vehicle turning templates.
      {SLOT_CreateTemplateForVehicle, FunctionAddress(CreateTemplateForVehicle)},
      {SLOT_CreateTemplateTitleBlock, FunctionAddress(CreateTemplateTitleBlock)},
      {SLOT_GetTemplateTextLine, FunctionAddress(GetTemplateTextLine)},
      {SLOT_GetTemplateStandardsPtr, FunctionAddress(GetTemplateStandardsPtr)},
      {SLOT_GetDefaultTemplateOptions, FunctionAddress(GetDefaultTemplateOptions)},
      // The module's self tests.
      {SLOT_RunDRVUnitTests, FunctionAddress(RunDRVUnitTests)},
  };
  // The table is local and is needed just for this call; what stays behind in the block is the
  // addresses. They point into this module's code and therefore hold only while the module is
  // loaded.
  StoreSlots(gv, slots);
}

}  // namespace

// GetDRVDetails calls this function and the next one instead of repeating their values, so the
// details and the two slots cannot disagree.
int32_t DRVSystemSize() { return kSystemSize; }
int32_t DRVSystemDebug() { return 0; }

// Gathers the module's identity and leaves the filling of the outputs to the shared writer. The
// identity is built anew on each call because it holds the current block pointer, which changes
// with initialisation and is null before it.
int32_t GetDRVDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *reserved, char16_t *revision, char16_t *buildDate,
                      char16_t *buildTime, char16_t *modulePath) {
  const EngineModuleIdentity module{kDRVModuleName, 4, DRVSystemSize(), DRVSystemDebug(), kDRVBuildTimeText, gDRVBlock};
  return WriteEngineModuleDetails(module, name, major, minor, build, releaseLevel, systemSize, reserved, revision,
                                  buildDate, buildTime, modulePath);
}

// The order here is a rule: take the block, check it, fill the slots, register the path kind.
// Until the handshake has passed, the function itself writes nothing into the block, so a refusal
// leaves no slot of this module to take back.
int32_t InitialiseDRVModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck,
                            GlobalVariables *block) {
  gDRVBlock = block;
  // Anything other than 1 counts as a refusal. The check has to come before the slots are stored
  // because they are written at fixed byte offsets: in a block laid out differently, the write at
  // 7248 would overwrite some other field.
  if (RunModuleHandshake(systemSize, interfaceVersion, blockCheck, block, kDRVHandshakeTexts) != 1) {
    // With the pointer cleared, a later ShutDownDrive takes its early return and does not set the
    // gone flag in a block that this module never joined.
    gDRVBlock = nullptr;
    return -1;
  }
  StoreDRVSlots(block);
  // Registration comes last, so the path kind becomes known to the drawing model only when the
  // slots behind it are already filled.
  RegisterPathEntityFunctions();
  return 1;
}

// Can be called more than once: gDRVBlock is kept, so a second call writes the same flag and the
// same empty slot again. The result is 1 with or without a block, which means the caller cannot
// tell from it whether the module was ever initialised.
int32_t ShutDownDrive() {
  GlobalVariables *gv = gDRVBlock;
  if (!gv) return 1;
  // The other slots keep their addresses after shutdown, so this flag, and not an empty slot, is
  // what tells a caller that the module has gone. Code that tests only the slot would still find a
  // function there.
  gv->DRVGone = 1;
  GVSlot(gv, SLOT_ShutDownDrive) = nullptr;
  return 1;
}
