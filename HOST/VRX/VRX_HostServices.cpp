/*
** The full-host module's host services in the block (see VRX_HostServices.h).
*/
#include "HOST/VRX/VRX_HostServices.h"

#include "HOST/CIVIL/net/CIVIL_Interop.h"
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HOST_ExecuteCommand.h"
#include "HOST/COMMON/HOST_MaintainControlled.h"
#include "HOST/COMMON/HOST_Reactors.h"
#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/VRX/VRX_CommandHandler.h"
#include "HOST/VRX/VRX_Extract.h"
#include "HOST/VRX/VRX_Interactive.h"
#include "HOST/VRX/VRX_Jigs.h"
#include "HOST/VRX/VRX_MenuLoad.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "HOST/VRX/VRX_ParkingInteractive.h"
#include "HOST/VRX/VRX_Zoom.h"
#include "HOST/VRX/VRX_App.h"
#include "HOST/VRX/VRX_Animate3D.h"
#include "HOST/VRX/VRX_AnimationCameras.h"
#include "HOST/VRX/VRX_AnimationViews.h"
#include "HOST/VRX/VRX_DriveLoop.h"
#include "HOST/VRX/VRX_PathEditJig.h"
#include "clay/CLAY_MAIN.h"
#include "inc/GlobalVariables.h"
#include "inc/HostServiceTable.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinString.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// The services built so far, each against its row.
const SlotEntry kBuiltServices[] = {
    {0, FunctionAddress(_impDisplayCADText)},
    {8, FunctionAddress(_impFlushCADDisplayTextBuffer)},
    {3440, FunctionAddress(_impHOSTVRXSystemSize)},
    {3448, FunctionAddress(_impHOSTVRXSystemDebug)},
    {3456, FunctionAddress(_impGetHOSTVRXDetails)},
    {3480, FunctionAddress(_impFlushCADGraphics)},
    {3488, FunctionAddress(_impDropCADTempGraphics)},
    {3504, FunctionAddress(_impGetCurrentSelectionSetPath)},
    {3512, FunctionAddress(_impGetCurrentSelectionSetMultiplePaths)},
    {3544, FunctionAddress(_impZoom)},
    {3552, FunctionAddress(_impSetHostVersionAndSerialNumbers)},
    {3584, FunctionAddress(_impSelectPathPoint)},
    {3616, FunctionAddress(_impStartUndoBlock)},
    {3624, FunctionAddress(_impEndUndoBlock)},
    {3632, FunctionAddress(_impMarkSubCommandForUndo)},
    {3640, FunctionAddress(_impSubCommandUndo)},
    {3648, FunctionAddress(_impIsXRefDrawing)},
    {3672, FunctionAddress(_impDisplayCADStatus)},
    {3680, FunctionAddress(_impFindOldOstraneVehicles)},
    {3688, FunctionAddress(_impImportOldOstraneVehicle)},
    {3736, FunctionAddress(_impPreCommandHostEnviromentCheck)},
    {3792, FunctionAddress(_impUserSelectObjectToFollow)},
    {3808, FunctionAddress(_impExtractDataFromBlock)},
    {3816, FunctionAddress(_impExtractDataFromDrawing)},
    {3824, FunctionAddress(_impGetBlockNamesFromDrawing)},
    {3832, FunctionAddress(_impReleaseExtractedData)},
    {3840, FunctionAddress(_impExecuteOstraneCommandInHost)},
    {3848, FunctionAddress(_impSelectProfilePoint)},
    {3856, FunctionAddress(_impExtractDataFromDrawingFile)},
    {3864, FunctionAddress(_impExtractLayersFromDrawingFile)},
    {3872, FunctionAddress(_impOpenDrawingFileForDataExtraction)},
    {3880, FunctionAddress(_impCloseDrawingFileAfterDataExtraction)},
    {3888, FunctionAddress(_impGetHostDocumentWindow)},
    {3896, FunctionAddress(_impReadDrawingFile)},
    {3904, FunctionAddress(_impExecuteCommandInHost)},
    {3920, FunctionAddress(_impInsertTemplateDwgBlockIntoDrawing)},
    {3936, FunctionAddress(_impGetHOSTCADDetails)},
    {3952, FunctionAddress(_impGetHostCadViewDetails)},
    {4024, FunctionAddress(_impDropCurrentSelectionSet)},
    {4112, FunctionAddress(_impStartInteractiveCommandInHost)},
    {4168, FunctionAddress(_impGetCurrentSelectionSetMelbrinCadEntity)},
    {4184, FunctionAddress(_impDeleteMelbrinCadEntity)},
    {4192, FunctionAddress(_impExplodeMelbrinCadEntity)},
    {4200, FunctionAddress(_impCopyMelbrinCadEntity)},
    {4224, FunctionAddress(_impMakeCurrentSelectionSetEqualMelbrinCadEntity)},
    {4232, FunctionAddress(_impUpdateObjectsUsingStyleInDrawing)},
    {4312, FunctionAddress(_impLockDrawingSettingsDocument)},
    {4320, FunctionAddress(_impUnlockDrawingSettingsDocument)},
    {4376, FunctionAddress(_impDebugExplodesPLineIntoDrawing)},
    {4392, FunctionAddress(_impRegenCADGraphics)},
    {4400, FunctionAddress(_impVendrakObjectChangeReactor)},
    {4448, FunctionAddress(_impFlushCADTempGraphics)},
    {4480, FunctionAddress(_impGetDrawingExtents)},
    {4488, FunctionAddress(_impOstranePurge)},
    {4504, FunctionAddress(_impCommandHandler)},
    {4568, FunctionAddress(_impStartupDesktopAnalytics)},
    {4576, FunctionAddress(_impShutdownDesktopAnalytics)},
    {4584, FunctionAddress(_impLogDesktopAnalyticsWayPoint)},
    {4592, FunctionAddress(_impLogDesktopAnalyticsCommandStart)},
    {4600, FunctionAddress(_impLogDesktopAnalyticsCommandEnd)},
    {4608, FunctionAddress(_impPickSurface)},
    // The animated 3D paths.
    {3976, FunctionAddress(_impDrop3dAnimatedPath)},
    {3984, FunctionAddress(_impDrawOrMove3dAnimatedPath)},
    {4032, FunctionAddress(_impHideAnimatedPathLayers)},
    {4040, FunctionAddress(_impRestoreAnimatedPathLayers)},
    {4072, FunctionAddress(_impStartAnimationFrame)},
    {4080, FunctionAddress(_impFinishAnimationFrame)},
    {4128, FunctionAddress(_impCreateRestoreAnimationLayer)},
    // The animation views and cameras.
    {3536, FunctionAddress(_impHighlightPathPosition)},
    {3992, FunctionAddress(_impSaveBaseAndCalculateDefaultViewValues)},
    {4000, FunctionAddress(_impRestoreBaseView)},
    {4008, FunctionAddress(_impViewExists)},
    {4016, FunctionAddress(_impGetCADView)},
    {4088, FunctionAddress(_impSetAnimationView)},
    {4096, FunctionAddress(_impNewAnimationView)},
    {4104, FunctionAddress(_impCalculateDefaultViewValues)},
    {4208, FunctionAddress(_impSaveCADSActualViewSettings)},
    {4216, FunctionAddress(_impRestoreCADSActualViewSettings)},
    {4048, FunctionAddress(_impSetDriversEyeView)},
    {4056, FunctionAddress(_impSetCameraView)},
    {4064, FunctionAddress(_impSetCameraViewForVisibility)},
    // The civil-edition reading: the generic object services of every host, then the civil rows.
    {4456, FunctionAddress(_impListCadObjectsOfType)},
    {4464, FunctionAddress(_impPickCadObjectOfType)},
    {4472, FunctionAddress(_impNameCadObjectOfType)},
    {4656, FunctionAddress(_impRebuildSurfaces)},
    {4664, FunctionAddress(_impDoSurfacesNeedRebuilding)},
    {4672, FunctionAddress(_impGetProfileElevationAtPoint)},
    {4680, FunctionAddress(_impListOfAlignmentsProfiles)},
    {4712, FunctionAddress(_impGetElevationProfileFromSurfaceGeodrin)},
    {4720, FunctionAddress(_impGetElevationProfilesFromSurfaceGeodrin)},
    {4728, FunctionAddress(_impGetGroundElevationsAtsPlineGeodrin)},
    {4736, FunctionAddress(_impGetGroundElevationAtPointGeodrin)},
    {4744, FunctionAddress(_impListOfSurfacesGeodrin)},
    {4752, FunctionAddress(_impExtractDrawingDetailsFromDrawing)},
    // The menus.
    {3464, FunctionAddress(_impLoadCADMenu)},
    {3472, FunctionAddress(_impUnLoadCADMenu)},
    {4760, FunctionAddress(_impShowOstraneToolBar)},
    {4768, FunctionAddress(_impShowOstraneRibbon)},
    // The drive command loop.
    {3712, FunctionAddress(_impDriveVehicle)},
    {3720, FunctionAddress(_impDriveCommand)},
    // The parking-row commands.
    {3960, FunctionAddress(_impStartInteractiveParkingRowCommandInHost)},
    {3968, FunctionAddress(_impSaveParkingRowToDrawing)},
    // The path edit tool.
    {3728, FunctionAddress(_impEditPathCommand)},
    // The maintaining pass of the controlled objects and its progress meter.
    {4416, FunctionAddress(_impMaintainControlledEntities)},
    {4424, FunctionAddress(_impMaintainControlledSubEntity)},
    {4616, FunctionAddress(_impInitalizeHostProgressBarFromResourceId)},
    {4624, FunctionAddress(_impInitalizeHostProgressBar)},
    {4632, FunctionAddress(_impUpdateHostProgressBar)},
    {4640, FunctionAddress(_impCloseHostProgressBar)},
};

// Runs while compiling and stops at the first offset that is not a row of the full host. It sees
// only the offsets written in the assertions below and does not read kBuiltServices, so an offset
// added to that table has to be added to one of these lists by hand to be checked.
constexpr bool EveryBuiltServiceHasItsRow(std::initializer_list<uint32_t> offsets) {
  for (uint32_t offset : offsets)
    if (!IsHostVRXServiceOffset(offset)) return false;
  return true;
}
// These checks matter because RegisterHostExportedFunctions walks the rows and not the built
// services: a service whose offset has no row would sit in the table and never be stored, without
// any message at run time. Here the build stops instead.
static_assert(EveryBuiltServiceHasItsRow({3584, 3848}));
// The offsets of the general services. A mistyped number in this list fails the build as well,
// unless it happens to be another valid row.
static_assert(EveryBuiltServiceHasItsRow({0, 8, 3440, 3448, 3456, 3480, 3488, 3504, 3512, 3544, 3552, 3616,
                                          3624, 3632, 3640, 3648, 3672, 3680, 3688, 3736, 3792, 3808, 3816,
                                          3824, 3832, 3840, 3856, 3864, 3872, 3880, 3888, 3896, 3904, 3920,
                                          3936, 3952, 4024, 4112, 4168, 4184, 4192, 4200, 4224, 4232, 4312,
                                          4320, 4376, 4392, 4400, 4448, 4480, 4488, 4504, 4568, 4576, 4584, 4592, 4600, 4608}));
// The offsets of the animated 3D paths. Keeping one list for each group of the table lets the
// failing assertion point at the group with the wrong offset.
static_assert(EveryBuiltServiceHasItsRow({3976, 3984, 4032, 4040, 4072, 4080, 4128}));
static_assert(EveryBuiltServiceHasItsRow({3536, 3992, 4000, 4008, 4016, 4088, 4096, 4104, 4208, 4216, 4048, 4056, 4064}));
static_assert(EveryBuiltServiceHasItsRow({3712, 3720}));
static_assert(EveryBuiltServiceHasItsRow({3960, 3968}));
// The generic object services and the civil rows share this list. It proves only that the rows
// exist; whether a row is stored outside the civil edition is decided during registration by its
// civilOnly mark.
static_assert(EveryBuiltServiceHasItsRow({4456, 4464, 4472, 4656, 4664, 4672, 4680, 4712, 4720, 4728, 4736, 4744, 4752}));
static_assert(EveryBuiltServiceHasItsRow({3464, 3472, 4760, 4768}));
// The offsets of the maintaining pass and of its progress meter, which are stored in the same way
// as the others.
static_assert(EveryBuiltServiceHasItsRow({4416, 4424, 4616, 4624, 4632, 4640}));

// What each slot held before this module stored its service there.
std::vector<std::pair<uint32_t, void *>> gReplaced;

// Whether this build stores the row's service: the full host every row, the console host its own.
bool StoresRow(uint32_t offset) {
#if OSTR_CONSOLE_HOST
  // The choice is made when the module is compiled. In the console build a row that is not one of
  // its own is passed over during registration, even when kBuiltServices has a function for it,
  // and the slot keeps what it held.
  return IsHostVCXServiceOffset(offset);
#else
  return IsHostVRXServiceOffset(offset);
#endif
}

}  // namespace

// Tells the civil edition from the others by the product key of the running host.
// RegisterHostExportedFunctions asks once for each call and uses the answer for both the
// capability bits and the civil rows.
bool AmIRunningGeodrin() {
  // A missing key becomes an empty string, in which the search finds nothing, so the answer is
  // false and the civil rows are left out.
  std::u16string key = vdProductKey() ? vdProductKey() : u"";
  // Lowering the whole key makes the search ignore case, since the text searched for is in lower
  // case. It may stand anywhere in the key, so whatever comes before or after it does not matter.
  for (char16_t &c : key) c = WCharToLower(c);
  return key.find(u"vendrak-1000") != std::u16string::npos;
}

// Finds the function by going through the table from the start, so if an offset stood there twice
// the first entry would win. The order of the table, which does not follow the offsets, has no
// effect on the result.
void *HostVRXServiceAt(uint32_t offset) {
  for (const SlotEntry &built : kBuiltServices)
    if (built.offset == offset) return built.function;
  // Null means that no service has been built for this offset. The registration takes it as a
  // reason to leave the slot alone and not as a failure.
  return nullptr;
}

// Puts the services into the slots of the globals block and remembers what each slot held, so that
// RestoreHostExportedFunctions can undo it. The block must exist before the call; without it
// nothing is stored or remembered.
void RegisterHostExportedFunctions() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return;
  const bool civil = AmIRunningGeodrin();
  // Added with an OR, so bits that are already set remain. This happens before any slot is filled
  // and only in the civil edition.
  if (civil) gv->HostCapabilityBits |= 1 | 1024;
  for (const HostServiceRow &row : kHostVRXServiceRows) {
    // Outside the civil edition a civilOnly row is skipped before its service is looked up, so its
    // slot is neither changed nor remembered.
    if ((row.civilOnly && !civil) || !StoresRow(row.offset)) continue;
    void *service = HostVRXServiceAt(row.offset);
    if (!service) continue;
    // The old value has to be saved before the next line overwrites it. If registration runs
    // twice, the second pass saves this module's own function: a slot that held A gives the
    // entries A and then S, where S is the service.
    gReplaced.emplace_back(row.offset, GVSlot(gv, row.offset));
    GVSlot(gv, row.offset) = service;
  }
}

// Meant to run while the globals block still exists, as the saved values go back into its slots.
// With the entries A and then S for one slot, S is written first and A last, so the slot ends with
// A.
void RestoreHostExportedFunctions() {
  GlobalVariables *gv = gGlobals;
  if (!gv) {
    // With the block gone there are no slots to write to. The saved values are dropped, so they
    // cannot be written into another block by a later restore.
    gReplaced.clear();
    return;
  }
  // Last stored first, so a slot stored twice ends with what it held at the start.
  for (auto it = gReplaced.rbegin(); it != gReplaced.rend(); ++it) GVSlot(gv, it->first) = it->second;
  // Makes a second call harmless, as it finds nothing to put back, and lets a later registration
  // start with an empty record.
  gReplaced.clear();
}
