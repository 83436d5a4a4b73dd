/*
** Entry points of the engine modules not built yet (see CLAY_MODULES.h).
*/
#include "clay/CLAY_MODULES.h"

#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_REPORTS.h"
#include "rpt/RPT_SHPOUTLN.h"

namespace {

// The reports and the visibility module share the report module's texts.
constexpr ModuleHandshakeTexts kRPTTexts{10011, 10010};
constexpr ModuleHandshakeTexts kJTNTexts{10778, 10779};
constexpr ModuleHandshakeTexts kPBBTexts{10885, 10886};
constexpr ModuleHandshakeTexts kPRKTexts{10244, 10245};

void SetGone(uint32_t flag) {
  if (gGlobals) GVInt32(gGlobals, flag) = 1;
}

}  // namespace

int32_t InitialiseJTNModule(int32_t size, int32_t version, int32_t check, GlobalVariables *block) {
  return RunModuleHandshake(size, version, check, block, kJTNTexts);
}
int32_t InitialisePBBModule(int32_t size, int32_t version, int32_t check, GlobalVariables *block) {
  return RunModuleHandshake(size, version, check, block, kPBBTexts);
}
int32_t InitialisePRKModule(int32_t size, int32_t version, int32_t check, GlobalVariables *block) {
  return RunModuleHandshake(size, version, check, block, kPRKTexts);
}
int32_t InitialiseRPTModule(int32_t size, int32_t version, int32_t check, GlobalVariables *block) {
  const int32_t status = RunModuleHandshake(size, version, check, block, kRPTTexts);
  // The report module's label formatter and outline maker are built; its other entry points are not yet.
  const SlotEntry built[] = {{SLOT_GetFormatedValue, FunctionAddress(GetFormatedValue)},
                             {SLOT_GetShapeOutLine, FunctionAddress(GetShapeOutLine)}};
  if (status == 1 && block) StoreSlots(block, built);
  return status;
}
int32_t InitialiseVIZModule(int32_t size, int32_t version, int32_t check, GlobalVariables *block) {
  return RunModuleHandshake(size, version, check, block, kRPTTexts);
}

void ShutDownJTN() { SetGone(GONE_JTN); }
void ShutDownPBB() { SetGone(GONE_PBB); }
void ShutDownParking() { SetGone(GONE_PRK); }
void ShutDownVisability() { SetGone(GONE_VIZ); }

void ShutDownReports() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return;
  DrawingSettings *t = &gv->TemplateDrawingSettings;
  while (t->MainReports.Head) {
    auto *report = static_cast<MainReport *>(t->MainReports.Head);
    ReleaseMainReport(&report);
  }
  EmptyMainReport(&t->DefaultMainReportSettings);
  ReleasePathGraphics(&t->DefaultPathGraphicSettings);
  EmptyMainReport(&gv->MissingSubReportSource);
  EmptyMainReport(&gv->PreviewReport);
  for (SubReport_Header *&p : gv->PreviewSubReports) p = nullptr;
  gv->RPTGone = 1;
}

int32_t DropParkingLayoutStandardFile(ParkingLayoutStandardFile **file) {
  if (file) *file = nullptr;
  return 1;
}
int32_t DropJunctionStandardFile(LibraryStandardFile **file) {
  if (file) *file = nullptr;
  return 1;
}
int32_t DropBoardingBridgeLibraryFile(BoardingBridgeLibraryFile **file) {
  if (file) *file = nullptr;
  return 1;
}
