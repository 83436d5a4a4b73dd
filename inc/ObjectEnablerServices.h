/*
** The object enabler's host services: the 47 slots of GlobalVariables that the object-enabler host layer
** of the engine module fills, each with its slot name and the area (HOST/VRX source) that provides it.
** RegisterHostExportedFunctions stores every row whose service is built; a row without one stays empty,
** and the engine's caller stub answers -11 for it.
*/
#pragma once
#include "inc/GlobalVariables.h"

#include <cstddef>
#include <cstdint>

struct ObjectEnablerServiceRow {
  uint32_t slot;      // byte offset in GlobalVariables
  const char *name;   // the slot's name; the service is "_imp" followed by it
  const char *area;   // the HOST/VRX source that provides it
};

inline constexpr ObjectEnablerServiceRow kObjectEnablerServices[] = {
    {SLOT_GetHostLanguage, "GetHostLanguage", "OE_Identity"},
    {SLOT_HOSTSystemSize, "HOSTSystemSize", "OE_Main"},
    {SLOT_HOSTSystemDebug, "HOSTSystemDebug", "OE_Main"},
    {SLOT_GetHOSTDetails, "GetHOSTDetails", "OE_Main"},
    {SLOT_GetsCharGUID, "GetsCharGUID", "OE_Identity"},
    {SLOT_ValidateMelbrinCadEntityLayers, "ValidateMelbrinCadEntityLayers", "OE_EntityServices"},
    {SLOT_AddCadObjectChangeReactor, "AddCadObjectChangeReactor", "OE_ObjectIds"},
    {SLOT_CurrentDrawingSettingsPtr, "CurrentDrawingSettingsPtr", "OE_Settings"},
    {SLOT_GetCurrentCADDwgDatabasePtr, "GetCurrentCADDwgDatabasePtr", "OE_ObjectIds"},
    {SLOT_RedrawPath, "RedrawPath", "OE_Path"},
    {SLOT_HighlightPath, "HighlightPath", "OE_Path"},
    {SLOT_GetLoadedLineTypes, "GetLoadedLineTypes", "OE_Layers"},
    {SLOT_SavePathUndoData, "SavePathUndoData", "OE_Path"},
    {SLOT_CompairCADObjectIds, "CompairCADObjectIds", "OE_ObjectIds"},
    {SLOT_CopyCADObjectId, "CopyCADObjectId", "OE_ObjectIds"},
    {SLOT_ClearCADObjectId, "ClearCADObjectId", "OE_ObjectIds"},
    {SLOT_CreateReportLayers, "CreateReportLayers", "OE_Layers"},
    {SLOT_GetLayerName, "GetLayerName", "OE_Layers"},
    {SLOT_RecoverAllPathsLayersAndLinetypes, "RecoverAllPathsLayersAndLinetypes", "OE_Path"},
    {SLOT_GetLoadedLineWeights, "GetLoadedLineWeights", "OE_Layers"},
    {SLOT_WriteDrawingSettingsToDrawing, "WriteDrawingSettingsToDrawing", "OE_Settings"},
    {SLOT_WritePathToDrawing, "WritePathToDrawing", "OE_Path"},
    {SLOT_CreatePathInDrawing, "CreatePathInDrawing", "OE_Path"},
    {SLOT_OpenPathForEdit, "OpenPathForEdit", "OE_Path"},
    {SLOT_ClosePathAfterEdit, "ClosePathAfterEdit", "OE_Path"},
    {SLOT_GetLoadedLayers, "GetLoadedLayers", "OE_Layers"},
    {SLOT_InsertPathIntoDrawing, "InsertPathIntoDrawing", "OE_Path"},
    {SLOT_RecoverPathLayersAndLinetypes, "RecoverPathLayersAndLinetypes", "OE_Path"},
    {SLOT_DrawDimensionArray, "DrawDimensionArray", "OE_Dimensions"},
    {SLOT_DrawDimension, "DrawDimension", "OE_Dimensions"},
    {SLOT_SetDimension, "SetDimension", "OE_Dimensions"},
    {SLOT_ClearDimension, "ClearDimension", "OE_Dimensions"},
    {SLOT_SetDimensionArray, "SetDimensionArray", "OE_Dimensions"},
    {SLOT_ClearDimensionArray, "ClearDimensionArray", "OE_Dimensions"},
    {SLOT_IsMelbrinCadEntityErased, "IsMelbrinCadEntityErased", "OE_EntityServices"},
    {SLOT_OpenMelbrinCadEntityForEdit, "OpenMelbrinCadEntityForEdit", "OE_EntityServices"},
    {SLOT_SaveMelbrinCadEntityToDrawing, "SaveMelbrinCadEntityToDrawing", "OE_EntityServices"},
    {SLOT_InsertMelbrinCadEntityIntoDwgOrSaveUndoData, "InsertMelbrinCadEntityIntoDwgOrSaveUndoData",
     "OE_EntityServices"},
    {SLOT_CloneAuditExceptionList, "CloneAuditExceptionList", "OE_Audit"},
    {SLOT_DropAuditExceptionList, "DropAuditExceptionList", "OE_Audit"},
    {SLOT_DropAuditException, "DropAuditException", "OE_Audit"},
    {SLOT_CloneDimension, "CloneDimension", "OE_Dimensions"},
    {SLOT_CloneDimensionArray, "CloneDimensionArray", "OE_Dimensions"},
    {SLOT_GetElevationProfileFromSurface, "GetElevationProfileFromSurface", "OE_Surfaces"},
    {SLOT_GetElevationProfilesFromSurface, "GetElevationProfilesFromSurface", "OE_Surfaces"},
    {SLOT_GetGroundElevationAtPoint, "GetGroundElevationAtPoint", "OE_Surfaces"},
    {SLOT_GetGroundElevationsAtsPline, "GetGroundElevationsAtsPline", "OE_Surfaces"},
};

inline constexpr size_t kObjectEnablerServiceCount = sizeof kObjectEnablerServices / sizeof kObjectEnablerServices[0];

// Whether a slot is one of the object enabler's host services.
constexpr bool IsObjectEnablerService(uint32_t slot) {
  for (const ObjectEnablerServiceRow &row : kObjectEnablerServices)
    if (row.slot == slot) return true;
  return false;
}

namespace object_enabler_services_detail {
// Every slot once, each inside the host slot group (3416 to 4776) or the dimension clones (12088, 12096).
constexpr bool SlotsAreDistinctAndInRange() {
  for (size_t i = 0; i < kObjectEnablerServiceCount; ++i) {
    const uint32_t s = kObjectEnablerServices[i].slot;
    if (s % 8 != 0) return false;
    if (!((s >= 3416 && s <= 4776) || s == 12088 || s == 12096)) return false;
    for (size_t j = i + 1; j < kObjectEnablerServiceCount; ++j)
      if (kObjectEnablerServices[j].slot == s) return false;
  }
  return true;
}
}  // namespace object_enabler_services_detail

static_assert(kObjectEnablerServiceCount == 47, "the object enabler provides 47 host services");
static_assert(object_enabler_services_detail::SlotsAreDistinctAndInRange());
static_assert(SLOT_GetHostLanguage == 3752 && SLOT_HighlightPath == 3528 && SLOT_AddCadObjectChangeReactor == 4432);
static_assert(SLOT_RecoverAllPathsLayersAndLinetypes == 3744 && SLOT_GetLoadedLayers == 3800);
static_assert(SLOT_GetsCharGUID == 4776 && SLOT_CompairCADObjectIds == 3600 && SLOT_CopyCADObjectId == 3608);
static_assert(SLOT_ClearCADObjectId == 4408 && SLOT_GetCurrentCADDwgDatabasePtr == 3496);
