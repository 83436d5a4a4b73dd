/*
** The report module (RPT): its three standard entries, its initialisation with the module handshake,
** its shutdown, which frees the report definitions the block holds, and ReleaseReportMemory, which
** empties a drawing context's working polylines after report and parking-row drawing. Also the byte
** offsets of the RPT slot group (7024 to 7200 of GlobalVariables, 23 slots).
**
** Surprising on purpose:
**   - Slots whose services are not built yet stay empty: the caller-side answer for them is -11.
**     Slot 7072 (the elevation header writer, a developer tool) has no caller in the system.
**   - The core layer runs every module initialisation twice at start-up: the second run stores the
**     slots again and allocates nothing.
**   - The shutdown also frees the missing-sub-report source and clears the preview's sub-report
**     pointers, which would otherwise point at freed records.
*/
#pragma once
#include "inc/GlobalVariables.h"

#include <cstdint>

struct DoFuncData;

// Byte offsets of the RPT slot group, in slot order (7024 + 8 x (n - 1)).
enum RPTSlotOffset : uint32_t {
  SLOT_RPTSystemSize = 7024,
  SLOT_RPTSystemDebug = 7032,
  SLOT_GetRPTDetails = 7040,
  SLOT_ProcessReports = 7048,
  SLOT_ShutDownReports = 7056,
  SLOT_CalculateOutlineVertexPoint = 7064,
  SLOT_WriteDefaultElevationHeaderFiles = 7072,
  SLOT_GetHatchDefaultHatchSpacing = 7080,
  // 7088 GetFormatedValue and 7128 GetShapeOutLine: see rpt/RPT_SHPOUTLN.h.
  SLOT_CaluclateSpineVehiclesNuturalBodyHeight = 7096,
  SLOT_ReleaseReportMemory = 7104,
  SLOT_HatchDataLine = 7112,
  SLOT_CalculateShapePolyLine = 7120,
  SLOT_CalcSubReportCorners = 7136,
  SLOT_CalcGraphZeroPoint = 7144,
  SLOT_DrawObjectAttribData = 7152,
  SLOT_CalcAirCraftSafetyBox = 7160,
  SLOT_HatchDwgPLine = 7168,
  SLOT_ProcessSubReport = 7176,
  SLOT_DrawHatchsPLine = 7184,
  SLOT_HatchsPLine = 7192,
  SLOT_RunRPTUnitTests = 7200,
};

int32_t RPTSystemSize();   // 64
int32_t RPTSystemDebug();  // 0
// Each argument is an optional output: "RPT", 18, 2, 800, 0, 64, 0, an empty revision, "Dec  4 2017",
// "07:52:25" and the engine module's path (at most 512 characters). Returns 1.
int32_t GetRPTDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate,
                      char16_t *buildTime, char16_t *modulePath);
// The handshake (64, at most 1802, -70792; texts 10011 and 10010), the header reconciled, the slots
// stored. 1 or -1.
int32_t InitialiseRPTModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
// Frees the block's report definitions (the template's main reports, its default main report, which is
// then zeroed, its default path graphics, the missing-sub-report source and the preview report with its
// 19 sub-report pointers), sets the RPT gone flag (3352) and clears the shutdown slot. Returns 1;
// nothing without a block.
int32_t ShutDownReports();
// Empties the context's four working polylines, the last first. Returns 1 (also for null).
int32_t ReleaseReportMemory(DoFuncData *context);
