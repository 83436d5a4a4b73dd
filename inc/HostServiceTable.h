/*
** The host services the full-host module stores into the shared block: one row per slot, by byte
** offset, with the service's name and whether only the civil edition gets it. The module's services
** are added against these rows; the rows themselves are the binary contract with the engine and do not
** change. A row whose service is not built yet leaves its slot empty, so the engine's stub answers -11.
**
**   X(offset, service name, civil edition only)
*/
#pragma once
#include <cstddef>
#include <cstdint>

// clang-format off
#define HOST_VRX_SERVICE_TABLE(X) \
  X(0, _impDisplayCADText, 0) \
  X(8, _impFlushCADDisplayTextBuffer, 0) \
  X(3440, _impHOSTVRXSystemSize, 0) \
  X(3448, _impHOSTVRXSystemDebug, 0) \
  X(3456, _impGetHOSTVRXDetails, 0) \
  X(3464, _impLoadCADMenu, 0) \
  X(3472, _impUnLoadCADMenu, 0) \
  X(3480, _impFlushCADGraphics, 0) \
  X(3488, _impDropCADTempGraphics, 0) \
  X(3504, _impGetCurrentSelectionSetPath, 0) \
  X(3512, _impGetCurrentSelectionSetMultiplePaths, 0) \
  X(3536, _impHighlightPathPosition, 0) \
  X(3544, _impZoom, 0) \
  X(3552, _impSetHostVersionAndSerialNumbers, 0) \
  X(3584, _impSelectPathPoint, 0) \
  X(3616, _impStartUndoBlock, 0) \
  X(3624, _impEndUndoBlock, 0) \
  X(3632, _impMarkSubCommandForUndo, 0) \
  X(3640, _impSubCommandUndo, 0) \
  X(3648, _impIsXRefDrawing, 0) \
  X(3672, _impDisplayCADStatus, 0) \
  X(3680, _impFindOldOstraneVehicles, 0) \
  X(3688, _impImportOldOstraneVehicle, 0) \
  X(3712, _impDriveVehicle, 0) \
  X(3720, _impDriveCommand, 0) \
  X(3728, _impEditPathCommand, 0) \
  X(3736, _impPreCommandHostEnviromentCheck, 0) \
  X(3792, _impUserSelectObjectToFollow, 0) \
  X(3808, _impExtractDataFromBlock, 0) \
  X(3816, _impExtractDataFromDrawing, 0) \
  X(3824, _impGetBlockNamesFromDrawing, 0) \
  X(3832, _impReleaseExtractedData, 0) \
  X(3840, _impExecuteOstraneCommandInHost, 0) \
  X(3848, _impSelectProfilePoint, 0) \
  X(3856, _impExtractDataFromDrawingFile, 0) \
  X(3864, _impExtractLayersFromDrawingFile, 0) \
  X(3872, _impOpenDrawingFileForDataExtraction, 0) \
  X(3880, _impCloseDrawingFileAfterDataExtraction, 0) \
  X(3888, _impGetHostDocumentWindow, 0) \
  X(3896, _impReadDrawingFile, 0) \
  X(3904, _impExecuteCommandInHost, 0) \
  X(3920, _impInsertTemplateDwgBlockIntoDrawing, 0) \
  X(3936, _impGetHOSTCADDetails, 0) \
  X(3952, _impGetHostCadViewDetails, 0) \
  X(3960, _impStartInteractiveParkingRowCommandInHost, 0) \
  X(3968, _impSaveParkingRowToDrawing, 0) \
  X(3976, _impDrop3dAnimatedPath, 0) \
  X(3984, _impDrawOrMove3dAnimatedPath, 0) \
  X(3992, _impSaveBaseAndCalculateDefaultViewValues, 0) \
  X(4000, _impRestoreBaseView, 0) \
  X(4008, _impViewExists, 0) \
  X(4016, _impGetCADView, 0) \
  X(4024, _impDropCurrentSelectionSet, 0) \
  X(4032, _impHideAnimatedPathLayers, 0) \
  X(4040, _impRestoreAnimatedPathLayers, 0) \
  X(4048, _impSetDriversEyeView, 0) \
  X(4056, _impSetCameraView, 0) \
  X(4064, _impSetCameraViewForVisibility, 0) \
  X(4072, _impStartAnimationFrame, 0) \
  X(4080, _impFinishAnimationFrame, 0) \
  X(4088, _impSetAnimationView, 0) \
  X(4096, _impNewAnimationView, 0) \
  X(4104, _impCalculateDefaultViewValues, 0) \
  X(4112, _impStartInteractiveCommandInHost, 0) \
  X(4128, _impCreateRestoreAnimationLayer, 0) \
  X(4168, _impGetCurrentSelectionSetMelbrinCadEntity, 0) \
  X(4184, _impDeleteMelbrinCadEntity, 0) \
  X(4192, _impExplodeMelbrinCadEntity, 0) \
  X(4200, _impCopyMelbrinCadEntity, 0) \
  X(4208, _impSaveCADSActualViewSettings, 0) \
  X(4216, _impRestoreCADSActualViewSettings, 0) \
  X(4224, _impMakeCurrentSelectionSetEqualMelbrinCadEntity, 0) \
  X(4232, _impUpdateObjectsUsingStyleInDrawing, 0) \
  X(4312, _impLockDrawingSettingsDocument, 0) \
  X(4320, _impUnlockDrawingSettingsDocument, 0) \
  X(4376, _impDebugExplodesPLineIntoDrawing, 0) \
  X(4392, _impRegenCADGraphics, 0) \
  X(4400, _impVendrakObjectChangeReactor, 0) \
  X(4416, _impMaintainControlledEntities, 0) \
  X(4424, _impMaintainControlledSubEntity, 0) \
  X(4448, _impFlushCADTempGraphics, 0) \
  X(4456, _impListCadObjectsOfType, 0) \
  X(4464, _impPickCadObjectOfType, 0) \
  X(4472, _impNameCadObjectOfType, 0) \
  X(4480, _impGetDrawingExtents, 0) \
  X(4488, _impOstranePurge, 0) \
  X(4504, _impCommandHandler, 0) \
  X(4568, _impStartupDesktopAnalytics, 0) \
  X(4576, _impShutdownDesktopAnalytics, 0) \
  X(4584, _impLogDesktopAnalyticsWayPoint, 0) \
  X(4592, _impLogDesktopAnalyticsCommandStart, 0) \
  X(4600, _impLogDesktopAnalyticsCommandEnd, 0) \
  X(4608, _impPickSurface, 0) \
  X(4616, _impInitalizeHostProgressBarFromResourceId, 0) \
  X(4624, _impInitalizeHostProgressBar, 0) \
  X(4632, _impUpdateHostProgressBar, 0) \
  X(4640, _impCloseHostProgressBar, 0) \
  X(4656, _impRebuildSurfaces, 1) \
  X(4664, _impDoSurfacesNeedRebuilding, 1) \
  X(4672, _impGetProfileElevationAtPoint, 1) \
  X(4680, _impListOfAlignmentsProfiles, 1) \
  X(4712, _impGetElevationProfileFromSurfaceGeodrin, 1) \
  X(4720, _impGetElevationProfilesFromSurfaceGeodrin, 1) \
  X(4728, _impGetGroundElevationsAtsPlineGeodrin, 1) \
  X(4736, _impGetGroundElevationAtPointGeodrin, 1) \
  X(4744, _impListOfSurfacesGeodrin, 1) \
  X(4752, _impExtractDrawingDetailsFromDrawing, 1) \
  X(4760, _impShowOstraneToolBar, 0) \
  X(4768, _impShowOstraneRibbon, 0)
// clang-format on

struct HostServiceRow {
  // Byte offset from the start of the shared block, not a slot number. The checks below hold it to
  // a multiple of 8, rising strictly from row to row.
  uint32_t offset;
  // Points at a string literal made from the table's token, so it lives as long as the program and
  // is never freed.
  const char *name;
  // The lookups below ignore this flag, so a caller filling slots has to test it against the
  // edition itself.
  bool civilOnly;
};

// Stringising the name means no function of that name has to be declared where this header is
// included. X(8, _impFlushCADDisplayTextBuffer, 0) becomes HostServiceRow{8,
// "_impFlushCADDisplayTextBuffer", false}, and the trailing comma separates it from the next row.
#define HOST_VRX_SERVICE_ROW(offset, name, civil) HostServiceRow{offset, #name, civil != 0},
// The array takes its length from the table, so a row is added or removed in one place only. Being
// constexpr, it can be read by the compile-time checks that follow.
inline constexpr HostServiceRow kHostVRXServiceRows[] = {HOST_VRX_SERVICE_TABLE(HOST_VRX_SERVICE_ROW)};
#undef HOST_VRX_SERVICE_ROW
inline constexpr size_t kHostVRXServiceCount = sizeof kHostVRXServiceRows / sizeof kHostVRXServiceRows[0];

namespace host_service_table_checks {
// Shared by two checks: the fixed figure asserted for this table, and the comparison that proves
// the console list holds the same civil rows.
constexpr size_t CountCivil() {
  size_t n = 0;
  for (const HostServiceRow &row : kHostVRXServiceRows) n += row.civilOnly ? 1 : 0;
  return n;
}
// Strictly rising multiples of 8 mean that no two rows can name the same slot or overlap. Gaps are
// allowed, as between 8 and 3440.
constexpr bool OffsetsAscendBySlot() {
  for (size_t i = 0; i < kHostVRXServiceCount; ++i) {
    // An offset such as 3444 would straddle two slots and is refused here.
    if (kHostVRXServiceRows[i].offset % 8 != 0) return false;
    // The test on i comes first so that row 0 is not compared with a row before the array. Using
    // <= rather than < also refuses a repeated offset.
    if (i > 0 && kHostVRXServiceRows[i].offset <= kHostVRXServiceRows[i - 1].offset) return false;
  }
  return true;
}
}  // namespace host_service_table_checks

// Adding or dropping a row stops the build until this figure is changed too, which catches an
// accidental edit of the table.
static_assert(kHostVRXServiceCount == 109, "the full-host module fills 109 slots");
static_assert(host_service_table_checks::CountCivil() == 10, "10 of them only in the civil edition");
static_assert(host_service_table_checks::OffsetsAscendBySlot(), "one 8-byte slot per row, in offset order");

// Whether the module may fill the slot at that offset.
constexpr bool IsHostVRXServiceOffset(uint32_t offset) {
  // A plain scan that works at compile time as well as at run time. It answers true for civil-only
  // rows in either edition: 4656 gives true whatever the edition, while 3496, a gap between 3488
  // and 3504, gives false.
  for (const HostServiceRow &row : kHostVRXServiceRows)
    if (row.offset == offset) return true;
  return false;
}

// The console-host module's rows, a subset of the full host's: 33 stored always, then the 10 civil-edition
// rows (stored, as in the full host, only in the civil edition). Every other slot stays empty there.
inline constexpr uint32_t kHostVCXServiceOffsets[] = {
    0, 3440, 3448, 3456, 3504, 3512, 3552, 3616, 3624, 3632, 3640, 3648, 3792, 3824, 3904, 3936, 4024,
    4168, 4184, 4192, 4200, 4224, 4232, 4312, 4320, 4400, 4416, 4424, 4456, 4464, 4472, 4480, 4488,
    4656, 4664, 4672, 4680, 4712, 4720, 4728, 4736, 4744, 4752};
inline constexpr size_t kHostVCXServiceCount = sizeof kHostVCXServiceOffsets / sizeof kHostVCXServiceOffsets[0];

// Narrower than the full-host test: offset 8 is a row there but not here, so it gives false. Civil
// rows count as present, whatever the edition.
constexpr bool IsHostVCXServiceOffset(uint32_t offset) {
  for (uint32_t own : kHostVCXServiceOffsets)
    if (own == offset) return true;
  return false;
}

namespace host_service_table_checks {
// Proves three things about the console list in one pass: it is a subset of the full table, it is
// in strict order, and it leaves out no civil row. It stands after both lookups because it calls
// the full-host one and CountCivil.
constexpr bool ConsoleRowsAreFullHostRows() {
  size_t civil = 0;
  for (size_t i = 0; i < kHostVCXServiceCount; ++i) {
    if (!IsHostVRXServiceOffset(kHostVCXServiceOffsets[i])) return false;
    // Strict order also rules out duplicates, and the final count depends on that: a civil offset
    // listed twice could otherwise make up for a missing one.
    if (i > 0 && kHostVCXServiceOffsets[i] <= kHostVCXServiceOffsets[i - 1]) return false;
    // Offsets are unique in the full table, so at most one row matches and civil rises by at most
    // one for each console entry.
    for (const HostServiceRow &row : kHostVRXServiceRows)
      if (row.offset == kHostVCXServiceOffsets[i] && row.civilOnly) ++civil;
  }
  // Equal totals are enough, since each civil row was counted at most once. With all ten listed
  // this is 10 == 10; dropping 4656 from the console list would give 9 and fail the build.
  return civil == CountCivil();
}
}  // namespace host_service_table_checks

// The list holds the civil offsets too, so the count is 33 + 10 whatever the edition; only the
// filling of the slots differs.
static_assert(kHostVCXServiceCount == 43, "the console-host module fills 33 slots, 43 in the civil edition");
static_assert(host_service_table_checks::ConsoleRowsAreFullHostRows(),
              "each console row is a full-host row, in offset order, and all 10 civil rows are among them");
