/*
** The report module's frame: entries, handshake, slot table, shutdown and the release of a drawing
** context's working polylines (see RPT_MAIN.h).
**
** The module's block pointer is kept before the handshake checks so that a refusal can be shown, and
** forgotten again after a refusal.
*/
#include "rpt/RPT_MAIN.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_GRAPH.h"
#include "rpt/RPT_HATCH.h"
#include "rpt/RPT_defelvgen.h"
#include "rpt/RPT_drawAtbs.h"
#include "rpt/RPT_safetybox.h"
#include "rpt/RPT_REPHNDLR.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "rpt/RPT_UnitTests.h"

#include <cstring>

namespace {

// Written only by InitialiseRPTModule and read by GetRPTDetails. It is null until the first
// initialisation; ShutDownReports neither reads nor clears it, but works from gGlobals.
GlobalVariables *gRPTBlock = nullptr;

constexpr const char16_t *kRPTModuleName = u"RPT";
constexpr const char16_t *kRPTBuildTimeText = u"07:52:25";
const ModuleHandshakeTexts kRPTHandshakeTexts{10011, 10010};

// The services of the RPT slot group built so far, in slot order.
void StoreRPTSlots(GlobalVariables *gv) {
  // Each row pairs a byte offset in the block with the function stored there. The offsets run
  // without a gap in steps of 8: the third row, GetRPTDetails, is 7024 + 8 x 2 = 7040, and the
  // 23rd is 7024 + 8 x 22 = 7200. A row must pair a slot with its own function, since callers find
  // a service by offset alone.
  const SlotEntry slots[] = {
      {SLOT_RPTSystemSize, FunctionAddress(RPTSystemSize)},
      {SLOT_RPTSystemDebug, FunctionAddress(RPTSystemDebug)},
      {SLOT_GetRPTDetails, FunctionAddress(GetRPTDetails)},
      {SLOT_ProcessReports, FunctionAddress(ProcessReports)},
      {SLOT_ShutDownReports, FunctionAddress(ShutDownReports)},
      {SLOT_CalculateOutlineVertexPoint, FunctionAddress(CalculateOutlineVertexPoint)},
      {SLOT_WriteDefaultElevationHeaderFiles, FunctionAddress(WriteDefaultElevationHeaderFiles)},
      {SLOT_GetHatchDefaultHatchSpacing, FunctionAddress(GetHatchDefaultHatchSpacing)},
      {SLOT_GetFormatedValue, FunctionAddress(GetFormatedValue)},
      {SLOT_CaluclateSpineVehiclesNuturalBodyHeight, FunctionAddress(CaluclateSpineVehiclesNuturalBodyHeight)},
      {SLOT_ReleaseReportMemory, FunctionAddress(ReleaseReportMemory)},
      {SLOT_HatchDataLine, FunctionAddress(HatchDataLine)},
      {SLOT_CalculateShapePolyLine, FunctionAddress(CalculateShapePolyLine)},
      {SLOT_GetShapeOutLine, FunctionAddress(GetShapeOutLine)},
      {SLOT_CalcSubReportCorners, FunctionAddress(CalcSubReportCorners)},
      {SLOT_CalcGraphZeroPoint, FunctionAddress(CalcGraphZeroPoint)},
      {SLOT_DrawObjectAttribData, FunctionAddress(DrawObjectAttribData)},
      {SLOT_CalcAirCraftSafetyBox, FunctionAddress(CalcAirCraftSafetyBox)},
      {SLOT_HatchDwgPLine, FunctionAddress(HatchDwgPLine)},
      {SLOT_ProcessSubReport, FunctionAddress(ProcessSubReport)},
      {SLOT_DrawHatchsPLine, FunctionAddress(DrawHatchsPLine)},
      {SLOT_HatchsPLine, FunctionAddress(HatchsPLine)},
      {SLOT_RunRPTUnitTests, FunctionAddress(RunRPTUnitTests)},
  };
  StoreSlots(gv, slots);
}

}  // namespace

int32_t RPTSystemSize() { return kSystemSize; }
int32_t RPTSystemDebug() { return 0; }

int32_t GetRPTDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate,
                      char16_t *buildTime, char16_t *modulePath) {
  // Built afresh on each call, so the details reflect the block pointer held at that moment, which
  // is null before initialisation or after a refusal.
  const EngineModuleIdentity module{kRPTModuleName, 4, RPTSystemSize(), RPTSystemDebug(), kRPTBuildTimeText, gRPTBlock};
  return WriteEngineModuleDetails(module, name, major, minor, build, releaseLevel, systemSize, debug, revision,
                                  buildDate, buildTime, modulePath);
}

int32_t InitialiseRPTModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck,
                            GlobalVariables *block) {
  gRPTBlock = block;
  if (RunModuleHandshake(systemSize, interfaceVersion, blockCheck, block, kRPTHandshakeTexts) != 1) {
    gRPTBlock = nullptr;
    return -1;
  }
  // Reached only once the handshake has accepted the block, so a refused block gets no RPT slots
  // from here.
  StoreRPTSlots(block);
  return 1;
}

int32_t ShutDownReports() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return 1;
  DrawingSettings *t = &gv->TemplateDrawingSettings;
  // Head is read again on each pass instead of following a next pointer out of a freed record. The
  // loop ends only because ReleaseMainReport takes the report off the list.
  while (t->MainReports.Head) {
    auto *report = static_cast<MainReport *>(t->MainReports.Head);
    ReleaseMainReport(&report);
  }
  // This report is a member of the block, not a list record, so its contents are emptied and the
  // record itself stays. The zeroing must come second: done first, it would wipe the pointers that
  // the emptying has to follow.
  EmptyMainReport(&t->DefaultMainReportSettings);
  std::memset(static_cast<void *>(&t->DefaultMainReportSettings), 0, sizeof(MainReport));
  ReleasePathGraphics(&t->DefaultPathGraphicSettings);
  EmptyMainReport(&gv->MissingSubReportSource);
  EmptyMainReport(&gv->PreviewReport);
  // Taken by reference so that the array's own entries are cleared; a plain copy would leave them
  // unchanged.
  for (SubReport_Header *&p : gv->PreviewSubReports) p = nullptr;
  gv->RPTGone = 1;
  // Only this slot is cleared; the other RPT slots keep their addresses.
  GVSlot(gv, SLOT_ShutDownReports) = nullptr;
  return 1;
}

int32_t ReleaseReportMemory(DoFuncData *context) {
  if (!context) return 1;
  // Only the vertices go; the four polylines are part of the context and can be filled again.
  // HatchEnclosedArea builds its boundary in entry 1, so this must not run while that hatch is
  // being drawn.
  for (int32_t i = 3; i >= 0; --i) DropsPLineVertexList(&context->OutlineCache[i]);
  return 1;
}
