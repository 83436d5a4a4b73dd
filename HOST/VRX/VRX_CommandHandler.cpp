/*
** The central command handler of the full-host module (see VRX_CommandHandler.h).
*/
#include "HOST/VRX/VRX_CommandHandler.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/VRX/VRX_MenuLoad.h"
#include "HOST/VRX/VRX_Zoom.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "general/GEN_VERSION.h"
#include "inc/AirportStand.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "inc/ParkingRecords.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinProfile.h"
#include "platform/win/WinShell.h"
#include "platform/win/WinString.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Row of the two name tables. CopyName searches them from the front by id, so rows may stand in
// any order and the first row of an id wins.
struct NamedId {
  int32_t id;
  const char16_t *name;
};

// clang-format off
constexpr NamedId kCommandGroups[kCommandGroupCount] = {
    {-11, u"VideoTutorial"}, {-6, u"Help"}, {-5, u"Ferovane"}, {-4, u"Settings"}, {-3, u"ShowAbout"}, {0, u"None"},
    {10, u"Drive"}, {11, u"Library"}, {12, u"Position"}, {13, u"Report"}, {14, u"PathEdit"}, {15, u"PurgeDrawing"},
    {16, u"ImportData"}, {17, u"ExportData"}, {20, u"Introduction"}, {21, u"RepaireOstrane"},
    {22, u"DrawingProperties"}, {23, u"ShowOstraneToolbar"}, {24, u"Audit"}, {25, u"ShowOstraneRibbon"},
    {40, u"OstraneEntityCommand"}, {50, u"Roundabout"}, {60, u"BoardingBridges"}, {70, u"ParkingLayout"},
};

// The row count and kSubCommandCount must change together: one row too many does not compile, and
// one too few leaves a row with a null name that LongestNameFits cannot read at compile time.
constexpr NamedId kSubCommands[kSubCommandCount] = {
    {0, u"None"}, {1, u"Exit"}, {2, u"Cancel"}, {101, u"DrawingSetup"}, {102, u"SystemSetup"},
    {103, u"AnimateSetup"}, {104, u"RoundaboutSettings"}, {105, u"RoundaboutStyle"}, {1000, u"LibraryProperties"},
    {1100, u"DriveClick"}, {1101, u"DriveBearing"}, {1102, u"DriveClassic"}, {1103, u"DriveClassicUndo"},
    {1104, u"DriveScript"}, {1105, u"DriveFollow"}, {1106, u"DriveTemplates"}, {1107, u"DriveClickUndo"},
    {1108, u"DriveClickAdjust"}, {1109, u"DriveBearingAdjust"}, {1110, u"DriveScriptEdit"}, {1111, u"DriveGuided"},
    {1112, u"DrivePark"}, {1113, u"DriveTemplatesPosition"}, {1114, u"DriveVerticalClearance"},
    {1115, u"DriveBearingAnglePick"}, {1308, u"PositionStartOfPath"}, {1309, u"PositionEndOfPath"},
    {1310, u"PositionPointOnPath"}, {1319, u"PositionStartOfSection"}, {1350, u"ScriptLoadDefaults"},
    {1351, u"ScriptComment"}, {1352, u"ScriptMove"}, {1353, u"ScriptNewPath"}, {1354, u"ScriptNewVehicle"},
    {1355, u"ScriptRun"}, {1356, u"ScriptEcho"}, {1357, u"ScriptSetUnits"}, {1400, u"ChangeDefaultVehicle"},
    {1401, u"SelectVehicleOnly"}, {2000, u"Undo"}, {2001, u"SelectPath"}, {2002, u"NewPath"}, {2005, u"Redraw"},
    {2006, u"Reports"}, {2007, u"Model"}, {2008, u"Animate"}, {2010, u"ZoomIn"}, {2011, u"ZoomOut"},
    {2012, u"AutoPan"}, {2013, u"AutoRotate"}, {2014, u"RotateLeft"}, {2015, u"RotateRight"}, {2016, u"RotateZero"},
    {2017, u"ShowBodies"}, {2018, u"ShowChassis"}, {2019, u"ShowAll"}, {2020, u"ReportBodyPosition"},
    {2021, u"ReportChassisPosition"}, {2022, u"ReportSymbolPosition"}, {2023, u"ReportProfilePosition"},
    {2024, u"ReportProfileSize"}, {2025, u"ReportProfileRotation"}, {2026, u"InsertProfile"},
    {2027, u"SettingsWizard"}, {2029, u"ReportGraphPosition"}, {2030, u"ReportGraphSize"},
    {2031, u"ReportGraphRotation"}, {2032, u"InsertGraph"}, {2040, u"InitialLocation"},
    {2041, u"InitialArticulation"}, {2042, u"InitialArticulationAngle"}, {2043, u"InitialSteering"},
    {2044, u"InitialHeading"}, {2056, u"PurgeDrawing"}, {2058, u"ImportData"}, {2059, u"ExportData"},
    {2060, u"TrimToStart"}, {2061, u"TrimToEnd"}, {2062, u"PathExtract"}, {2063, u"PlaceOutline"},
    {2070, u"PathEditStretch"}, {2071, u"PathEditStretchEndPoint"}, {2080, u"ComplexAnimation"},
    {2090, u"ReportGroundProfile"}, {2091, u"ReportGroundProfileAPoint"}, {2092, u"ReportGroundProfileBPoint"},
    {2093, u"ReportGroundProfilePosition"}, {2094, u"ReportGroundProfileSize"},
    {2095, u"ReportGroundProfileRotation"}, {2100, u"ReportGroundConflict"}, {4010, u"Copy"}, {4011, u"CopyEndPt"},
    {4020, u"Delete"}, {4030, u"Explode"}, {4040, u"GripEdit"}, {4041, u"GripEditSelectGrip"},
    {4042, u"GripEditMoveGrip"}, {4050, u"Move"}, {4051, u"MoveBasePt"}, {4052, u"MoveEndPt"}, {4060, u"Properties"},
    {4070, u"ReportWizard"}, {4080, u"Rotate"}, {4081, u"RotateBasePt"}, {4082, u"RotateEndPt"},
    {5001, u"RoundaboutStandardExplorer"}, {5004, u"RoundaboutCreate"}, {5005, u"RoundaboutCreateAddRoad"},
    {5006, u"RoundaboutEdit"}, {5007, u"RoundaboutReport"}, {5010, u"RoundaboutAddApproach"},
    {5012, u"RoundaboutRemoveApproach"}, {5013, u"RoundaboutAddCrosswalk"}, {5015, u"RoundaboutRemoveCrosswalk"},
    {5022, u"RoundaboutAddRumbleStrips"}, {5023, u"RoundaboutAddRumbleStripsEndPoint"},
    {5024, u"RoundaboutRemoveRumbleStrips"}, {5025, u"RoundaboutAddSplitterIsland"},
    {5026, u"RoundaboutRemoveSplitterIsland"}, {5027, u"RoundaboutAddSpeedStriping"},
    {5028, u"RoundaboutAddSpeedStripingEndPoint"}, {5029, u"RoundaboutRemoveSpeedStriping"},
    {5030, u"RoundaboutRefresh"}, {5031, u"RoundaboutPreviousRegion"}, {5032, u"RoundaboutNextRegion"},
    {5033, u"RoundaboutPreviousSightline"}, {5034, u"RoundaboutNextSightline"}, {5035, u"RoundaboutAddSlipLane"},
    {5036, u"RoundaboutRemoveSlipLane"}, {6000, u"BoardingBridgeExplorer"}, {6001, u"BoardingBridgeReport"},
    {6002, u"BoardingBridgeWizard"}, {6003, u"BoardingBridgeNewStand"}, {6004, u"BoardingBridgeEditStand"},
    {6005, u"BoardingBridgeNewStandLine"}, {6006, u"BoardingBridgeNewStandLineEndPt"},
    {6007, u"BoardingBridgePickStandLine"}, {6008, u"BoardingBridgeDeleteStandLine"},
    {6009, u"BoardingBridgeNewStopLine"}, {6010, u"BoardingBridgeDeleteStopLine"}, {6011, u"BoardingBridgeNew"},
    {6012, u"BoardingBridgeEdit"}, {6013, u"BoardingBridgeDelete"}, {6014, u"BoardingBridgeDockAircraft"},
    {6015, u"BoardingBridgeUndockAircraft"}, {6016, u"BoardingBridgeNewServicePoint"},
    {6017, u"BoardingBridgeDeleteServicePoint"}, {6088, u"BoardingBridgeDeleteStand"},
    {7001, u"ParkingStandardExplorer"}, {7002, u"ParkingReport"}, {7003, u"CreateParkingRow"},
    {7004, u"CreateParallelParkingRow"}, {7005, u"CreateAccessRoad"}, {7006, u"CreateAccessRoadFromLine"},
    {7007, u"EditParkingRow"}, {7008, u"EditParkingBay"}, {7009, u"EditParkingIsland"}, {7010, u"ExtendParkingRow"},
    {7011, u"AddParkingRowVertex"}, {7012, u"JoinParkingRow"}, {7020, u"CreateParkingRowStartPt"},
    {7021, u"CreateParkingRowNextPt"}, {7022, u"CreateParkingRowOffsetDistance"},
    {7023, u"CreateParkingRowBaySides"}, {7024, u"CreateParkingRowParallelPickObject"},
    {7025, u"ExtendParkingRowBasePt"}, {7026, u"ExtendParkingRowEndPt"}, {7027, u"AddParkingRowVertexBasePt"},
    {7028, u"AddParkingRowVertexEndPt"}, {7029, u"CreateAccessRoadStartPt"}, {7030, u"CreateAccessRoadNextPt"},
    {7031, u"EditParkingIslandSelect"}, {7032, u"EditParkingIslandCopyToSelect"}, {7033, u"EditParkingBaySelect"},
    {7034, u"EditParkingBayCopyToSelect"}, {7035, u"JoinParkingRowSelect"},
};
// clang-format on

constexpr bool LongestNameFits() {
  // Evaluated by the compiler for the static_assert below, so a new sub-command name that is too
  // long stops the build instead of being found at run time.
  for (const NamedId &row : kSubCommands) {
    int32_t n = 0;
    while (row.name[n]) ++n;
    // n leaves out the terminator, so a name of exactly kCommandNameChars characters is already
    // one too long.
    if (n >= kCommandNameChars) return false;
  }
  return true;
}
static_assert(LongestNameFits(), "every name fits a caller's buffer of kCommandNameChars");

// Block fields that their subsystems have not laid out by name yet.
constexpr uint32_t kPurgedByteOffset = 3388;
// Set by _impPreCommandHostEnviromentCheck before a command runs: 0 in model space, 1 otherwise.
constexpr uint32_t kPaperSpaceByteOffset = 3389;
constexpr uint32_t kModelBackgroundColourOffset = 3304;  // 0x00BBGGRR, read before every command
// Non-zero asks PostCommandHostTidyUp to bring the CAD menu up to date; it is zeroed once that is
// done.
constexpr uint32_t kMenuDirtyOffset = 26740;
constexpr uint32_t kExtractDrawingDetailsSlot = 4752;  // civil edition only; empty until its reader is built
constexpr uint32_t kUserInterfaceOptionsOffset = 43660;  // bit 128: the getting-started dialog on start
constexpr uint32_t kReportDisplayFlagsOffset = 45300;    // bit 1 bodies, bit 4 chassis
// Holds a double, so it is written with memcpy and not through GVInt32 like its integer
// neighbours.
constexpr uint32_t kPresetBearingOffset = 46432;         // double, degrees
constexpr uint32_t kDriveStateOffset = 46464;
// Raised to 1 together with the preset bearing, which tells a stored bearing from an old value
// left in the block.
constexpr uint32_t kDrivePresetBearingOffset = 46476;
constexpr uint32_t kDriveStateOffset2 = 46480;

constexpr UINT kExclamation = 48;
// With this host kind the getting-started step does not load the menu. ConfigureHost is called
// with kind 1 at this module's start-up, so there the menu is loaded.
constexpr int32_t kHostKindWithoutMenuReload = 5;

// User-interface messages of the handler.
constexpr int32_t kMsgNewerData = 113;
constexpr int32_t kMsgUnreadable = 114;
// Shown when the settings report pre-release data.
constexpr int32_t kMsgRefused = 587;
constexpr int32_t kMsgConsole = 930;
// Shown at most once per check, however many paths carry the old speed units flag.
constexpr int32_t kMsgOlderData = 1074;
constexpr int32_t kMsgEnvironmentChanged = 5749;
constexpr int32_t kMsgPurged = 41745;

// Dereferences gGlobals without a test, so callers check the block first. The reference lets them
// assign as well as read.
uint8_t &BlockByte(uint32_t offset) { return reinterpret_cast<uint8_t *>(gGlobals)[offset]; }

// The paths the animation dialog is given (cleared at the start of every command).
std::vector<PathHeader *> gAnimationPaths;

// The text is emptied before the search, so an unknown id gives an empty string and not the
// buffer's old content. A null buffer or a capacity of 0 or less is left untouched.
void CopyName(const NamedId *rows, int32_t count, int32_t id, char16_t *text, int32_t capacity) {
  if (!text || capacity <= 0) return;
  text[0] = 0;
  for (int32_t i = 0; i < count; ++i)
    if (rows[i].id == id) {
      WStrCpy(text, size_t(capacity), rows[i].name);
      return;
    }
}

// The line is a parameter because __LINE__ written in here would name this helper and not the
// place that logs. The strings only have to live until EventLog returns.
void Log(int32_t line, const std::u16string &a, const std::u16string &b = {}) {
  EventLog(__FILE__, line, a.c_str(), b.c_str(), nullptr, nullptr);
}

// The insert is used for the formatted data version of text 113; the other texts are shown without
// one.
int32_t MessageBox(int32_t textID, const char16_t *insert = nullptr) {
  return DisplayMsgBox(nullptr, textID, 0, kExclamation, insert, nullptr);
}

// The change counters of the drawing's four library and standards files (0 for one that is absent).
struct FileCounters {
  // Order: vehicles, parking standards, junction standards, boarding bridges. Both snapshots that
  // are compared come from NoteFileCounters, so the order matters there alone.
  int32_t counter[4] = {0, 0, 0, 0};
};

// Needs non-null settings. It is called before the command runs and again by SettingsNeedWriting,
// which compares the two results.
FileCounters NoteFileCounters(const DrawingSettings *settings) {
  FileCounters noted;
  if (settings->VehiclePool) noted.counter[0] = settings->VehiclePool->CurrentIDCounter;
  if (settings->ParkingStandardPool) noted.counter[1] = settings->ParkingStandardPool->IDCounter;
  if (settings->JunctionStandardPool) noted.counter[2] = settings->JunctionStandardPool->IDCounter;
  if (settings->BoardingBridgePool) noted.counter[3] = settings->BoardingBridgePool->IDCounter;
  return noted;
}

// The flags are asked first, then the counters, which catch a command that took a new ID without
// raising a flag: a vehicle counter noted as 12 that now reads 13 answers true. A pool absent
// before counts as 0, so one that appeared with a non-zero counter is a change too.
bool SettingsNeedWriting(const DrawingSettings *settings, const FileCounters &noted) {
  if (settings->SettingsChanged) return true;
  if (settings->VehiclePool && settings->VehiclePool->Modified) return true;
  if (settings->ParkingStandardPool && settings->ParkingStandardPool->Modified) return true;
  if (settings->JunctionStandardPool && settings->JunctionStandardPool->Modified) return true;
  if (settings->BoardingBridgePool && settings->BoardingBridgePool->Modified) return true;
  const FileCounters now = NoteFileCounters(settings);
  for (int32_t i = 0; i < 4; ++i)
    if (now.counter[i] != noted.counter[i]) return true;
  return false;
}

// Runs step inside one undo group and answers its result.
template <typename Step>
int32_t InUndoGroup(Step step) {
  // A return inside the step leaves only the step, so the group is closed on each of its normal
  // exits, whatever the result. Code that opens a group by hand has to close it on each path
  // itself.
  _impStartUndoBlock();
  const int32_t result = step();
  _impEndUndoBlock();
  return result;
}

// Null settings do nothing and open no undo group.
void WriteSettings(DrawingSettings *settings) {
  if (!settings) return;
  _impStartUndoBlock();
  // Raised before the write, so the writer finds the settings marked as changed even when only a
  // counter or a pool's Modified flag led here.
  settings->SettingsChanged = 1;
  WriteDrawingSettingsToDrawing(settings);
  _impEndUndoBlock();
}

// The animation of groups 13 and 14: every selected path to the animation dialog. -1 when no path is
// selected (said), so that the command fails instead of playing nothing; else 1.
int32_t RunAnimation() {
  // Opened by hand, so both exits below have to close it.
  _impStartUndoBlock();
  // Not initialised here, and the loop below reads each slot, so the selection call has to fill
  // the whole table, with null where there is no path.
  PathHeader *table[kSelectionPathTableSize];
  _impGetCurrentSelectionSetMultiplePaths(table);
  gAnimationPaths.clear();
  // Empty slots are dropped, so the dialog gets an unbroken array and its exact length.
  for (PathHeader *path : table)
    if (path) gAnimationPaths.push_back(path);
  if (gAnimationPaths.empty()) {
    vdutPrintf(u"No path is selected: select the paths to animate first.\n");
    _impEndUndoBlock();
    return -1;
  }
  // The dialog gets a pointer into gAnimationPaths, which stays valid until the vector is changed;
  // the next command clears it.
  ShowAnimationDialog(gAnimationPaths.data(), int32_t(gAnimationPaths.size()));
  // Written without asking SettingsNeedWriting, and inside the same undo group as the dialog, so
  // one undo covers both.
  WriteDrawingSettingsToDrawing(CurrentDrawingSettingsPtr());
  _impEndUndoBlock();
  return 1;
}

// The web page of the video tutorial, opened with the shell. The address is a setting: only http and
// https addresses are handed on, so a changed INI file cannot start a program.
void OpenVideoTutorial() {
  // Zeroed, so without a block the address stays empty and is refused below like an unset one.
  char16_t address[1024] = {};
  if (gGlobals)
    GetPrivateProfileStringW(u"Settings", u"VideoTutorialAddress", u"", address, 1024, gGlobals->ProgramINIFile);
  // The test runs on a lower-cased copy, while the shell gets the address as configured, because
  // the path part of a web address can be case-sensitive.
  std::u16string lowered = address;
  for (char16_t &c : lowered) c = WCharToLower(c);
  const bool web = (lowered.rfind(u"http://", 0) == 0 && lowered.size() > 7) ||
                   (lowered.rfind(u"https://", 0) == 0 && lowered.size() > 8);
  if (!web) {
    Log(__LINE__, u"Video tutorial address refused", address);
    return;
  }
  ShellExecuteW(nullptr, u"open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

// The pick-first path for a command that works on one: 1 with the path or none, -1 when several paths
// are selected (text 341 shown).
int32_t SelectedPath(PathHeader **path) { return _impGetCurrentSelectionSetPath(path); }

// Step 16: the group's own dispatch.
int32_t DispatchGroup(int32_t group, int32_t subCommand, double value) {
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  // Stays the answer for a group without a case and for a command whose path selection was not
  // usable.
  int32_t result = kNothingRan;
  switch (group) {
    case -4: {
      _impStartUndoBlock();
      // The settings are stored before a dialog of this group opens. WriteSettings opens its own
      // undo group inside the one started here, so the two nest.
      if (settings) WriteSettings(settings);
      if (subCommand == 4070) {
        PathHeader *path = nullptr;
        // The wizard needs a path. The selection call also answers 1 when nothing is selected,
        // hence the second test; without a path the result stays kNothingRan.
        if (SelectedPath(&path) == 1 && path) result = ReportWizard(nullptr, path, settings);
      } else if (subCommand == 2027) {
        result = SettingsWizard(nullptr, 0, settings);
      } else if (subCommand == 102 || subCommand == 101) {
        result = ConfigureFerovane(nullptr, subCommand, 0);
      }
      _impEndUndoBlock();
      break;
    }
    case 10: {
      // Cleared for each drive command, before the selection test, so a state left by an earlier
      // drive is gone even if this one stops there.
      if (gGlobals) GVInt32(gGlobals, kDriveStateOffset) = 0;
      PathHeader *path = nullptr;
      // These three skip the selection test and pass a null path, so several selected paths do not
      // stop them. The others stop on several paths but still run with a null path when none is
      // selected.
      const bool withoutPath = subCommand == 1111 || subCommand == 1114 || subCommand == 1112;
      if (!withoutPath && SelectedPath(&path) != 1) break;
      _impStartUndoBlock();
      // DriveCommand receives only the sub-command and the path, so the bearing has to be in the
      // block before the call. 1101 with 90.0 stores 90.0 and raises the preset flag; 0.0 or a
      // negative value counts as no preset and leaves those fields alone.
      if (subCommand == 1101 && value > 0.0 && gGlobals) {
        std::memcpy(reinterpret_cast<char *>(gGlobals) + kPresetBearingOffset, &value, sizeof value);
        GVInt32(gGlobals, kDrivePresetBearingOffset) = 1;
        GVInt32(gGlobals, kDriveStateOffset2) = 0;
        GVInt32(gGlobals, kDriveStateOffset) = 0;
      }
      result = DriveCommand(subCommand, path);
      _impEndUndoBlock();
      break;
    }
    case 11:
      result = InUndoGroup([&] { return LibraryMaintance(nullptr, subCommand); });
      break;
    case 14:
      // These change display bits in the block and no drawing data, so they need neither a
      // selected path nor an undo group.
      if (gGlobals && (subCommand == 2017 || subCommand == 2018 || subCommand == 2019)) {
        int32_t &flags = GVInt32(gGlobals, kReportDisplayFlagsOffset);
        // 2019 sets both bits; 2017 and 2018 set one and clear the other, keeping the remaining
        // bits. From flags 13 (8 + 4 + 1), 2017 gives 9, 2018 gives 12 and 2019 gives 13.
        if (subCommand == 2019) flags |= 1 | 4;
        else flags = (flags & ~(1 | 4)) | (subCommand == 2017 ? 1 : 4);
        result = 1;
        break;
      }
      // Group 14 shares animation and path editing with group 13; only the three display switches
      // above are its own.
      [[fallthrough]];
    case 13: {
      // Tested before SelectedPath, which turns down a selection of several paths, while an
      // animation may have many. RunAnimation opens its own undo group.
      if (subCommand == 2080 || subCommand == 2008) {
        result = RunAnimation();
        break;
      }
      PathHeader *path = nullptr;
      // Left before the undo group is opened, so a refused selection leaves no empty group behind.
      if (SelectedPath(&path) != 1) break;
      result = InUndoGroup([&] { return EditPathCommand(subCommand, path); });
      break;
    }
    case 16:
      result = InUndoGroup([&] { return HandleImportCommand(nullptr, settings); });
      break;
    case 17:
      result = InUndoGroup([&] { return HandleExportCommand(nullptr, settings, 0); });
      break;
    case 22:
      result = InUndoGroup([&] { return DrawingProperties(nullptr); });
      break;
    case 50:
      // These two open the same configuration dialog as group -4 and do not go through the
      // junction design command.
      if (subCommand == 104 || subCommand == 105) {
        result = ConfigureFerovane(nullptr, subCommand, 0);
        break;
      }
      result = InUndoGroup([&] { return StartJunctionDesignCommand(settings, subCommand, nullptr); });
      break;
    case 60:
      _impStartUndoBlock();
      // The explorer gets the address of this function's own copy of the sub-command, so nothing
      // it stores there reaches _impCommandHandler.
      if (subCommand == 6000) result = BoardingBridgeExplorer(settings, 0, &subCommand, 0);
      else if (subCommand == 6001) result = ShowPBBReportDialog(settings);
      else if (subCommand == 6002) result = BoardingBridgeWizard(nullptr, 0, 1);
      else
        result = StartBoardingBridgeCommand(
            settings, _impGetCurrentSelectionSetMelbrinCadEntity(STRUCTID_AirportStand, nullptr), subCommand, 0);
      _impEndUndoBlock();
      break;
    case 70:
      // Same shape as group 60: explorer and report by number, and any other sub-command works on
      // the selected entity, here a parking row, looked up inside the undo group.
      _impStartUndoBlock();
      if (subCommand == 7001) result = ParkingLayoutExplorer(settings, 0, &subCommand, nullptr);
      else if (subCommand == 7002) result = ShowParkingBayCountReportDialog(settings);
      else
        result = StartParkingRowCommand(
            settings, _impGetCurrentSelectionSetMelbrinCadEntity(STRUCTID_ParkingRowDetails, nullptr), subCommand,
            nullptr);
      _impEndUndoBlock();
      break;
    default:
      break;
  }
  return result;
}

// True for 2010, 2011, 2014, 2015 and 2016. 2012 and 2013 lie in the range but go to
// DispatchGroup. A number accepted here needs a case in RunZoom, since the handler answers 1
// without asking whether a zoom was made.
bool IsZoom(int32_t subCommand) { return subCommand >= 2010 && subCommand <= 2016 && subCommand != 2012 && subCommand != 2013; }

// The group plays no part: these numbers are first offered to the interactive command whichever
// group they come with.
bool IsInteractive(int32_t subCommand) {
  static constexpr int32_t kInteractive[] = {4010, 4011, 4020, 4030, 4040, 4041, 4042,
                                             4050, 4051, 4052, 4060, 4080, 4081, 4082};
  for (int32_t s : kInteractive)
    if (s == subCommand) return true;
  return false;
}

void RunZoom(int32_t subCommand) {
  // This is 45 degrees in radians, an eighth of a full turn; 2014 passes it with a plus sign and
  // 2015 with a minus.
  constexpr double kQuarterTurn = 0.7853981633974483;  // pi / 4
  switch (subCommand) {
    case 2010: _impZoom(3, 0.5, nullptr); break;
    case 2011: _impZoom(3, 2.0, nullptr); break;
    case 2014: _impZoom(1, kQuarterTurn, nullptr); break;
    case 2015: _impZoom(1, -kQuarterTurn, nullptr); break;
    case 2016: _impZoom(5, 0.0, nullptr); break;
    default: break;
  }
}

}  // namespace

// An unknown group gives an empty text, so the result can be passed on without a check.
void CommandText(int32_t group, char16_t *text, int32_t capacity) {
  CopyName(kCommandGroups, kCommandGroupCount, group, text, capacity);
}

// A buffer of kCommandNameChars holds any name of the table, as the static_assert guarantees; an
// unknown number gives an empty text.
void SubCommandText(int32_t subCommand, char16_t *text, int32_t capacity) {
  CopyName(kSubCommands, kSubCommandCount, subCommand, text, capacity);
}

// Answers 1 to go on or -1 after telling the user why not. The first reason that applies is the
// one shown: newer data, then pre-release data, then unreadable settings. Without settings there
// is nothing to refuse, so the answer is 1.
int32_t DrawingDataOK() {
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  if (!settings) return 1;
  SetVendrakDrawingNameFromDocManager(settings);
  if (settings->NewerDataReported) {
    char16_t version[64];
    FormatFileVersion(settings->HighestDataVersion, version, 64);
    MessageBox(kMsgNewerData, version);
    return -1;
  }
  if (settings->PreReleaseDataReported) {
    MessageBox(kMsgRefused);
    return -1;
  }
  if (settings->SettingsUnreadable) {
    MessageBox(kMsgUnreadable);
    return -1;
  }
  // The walk goes on after the message, since the flag of each remaining path must be cleared too.
  // With three flagged paths one box appears, and the next command shows none unless a flag is
  // raised again.
  bool shown = false;
  for (auto *record = static_cast<MelbrinCadEntity *>(settings->EntityList.Head); record;
       record = static_cast<MelbrinCadEntity *>(record->Header.Next)) {
    // The type test makes the cast below valid. An erased path keeps its flag, so it is still
    // reported if it is no longer erased at a later check.
    if (record->Header.StructID != STRUCTID_PathHeader || IsMelbrinCadEntityErased(record, 0) == 1) continue;
    auto *path = reinterpret_cast<PathHeader *>(record);
    if (!path->OldSpeedUnitsFlag) continue;
    path->OldSpeedUnitsFlag = 0;
    if (!shown) MessageBox(kMsgOlderData);
    shown = true;
  }
  return 1;
}

// Answers -1 only for a purged drawing, and before anything has been changed. The later steps
// adjust the host or fill the block, and their failures do not stop the command.
int32_t _impPreCommandHostEnviromentCheck() {
  if (gGlobals && BlockByte(kPurgedByteOffset)) {
    MessageBox(kMsgPurged);
    return -1;
  }
  if (gGlobals) {
    VdHostVariable tileMode;
    // All three conditions must hold, so a missing working database or an unreadable variable
    // counts as paper space.
    const bool modelSpace = vdbWorkingDatabase() && vdGetHostVariable(u"TILEMODE", &tileMode) == Vd_eOk &&
                            tileMode.integer == 1;
    BlockByte(kPaperSpaceByteOffset) = modelSpace ? 0 : 1;
  }
  // The environment program entities need, set in this order where it differs.
  static constexpr struct {
    const char16_t *name;
    int16_t value;
  } kRequired[] = {{u"DEMANDLOAD", 3}, {u"INDEXCTL", 3}, {u"PROXYGRAPHICS", 1}, {u"PROXYSHOW", 1}};
  std::u16string changed;
  for (const auto &required : kRequired) {
    VdHostVariable variable;
    // A variable that cannot be read is skipped, and one that already has its value is not set
    // again, so the message lists real changes only.
    if (vdGetHostVariable(required.name, &variable) != Vd_eOk || int16_t(variable.integer) == required.value) continue;
    variable.integer = required.value;
    if (vdSetHostVariable(required.name, variable) == Vd_eOk)
      changed += WFormatString(u", %ls=%d", required.name, int32_t(required.value));
  }
  // Each entry begins with a comma and a blank, and the + 2 drops the first pair: ", DEMANDLOAD=3,
  // PROXYSHOW=1" is shown as "DEMANDLOAD=3, PROXYSHOW=1".
  if (!changed.empty())
    DisplayCADResourceIDText(kMsgEnvironmentChanged, changed.c_str() + 2, nullptr, nullptr, nullptr);
  VdColorSettings colours;
  // When the colours cannot be read, the value of an earlier command stays in the block.
  if (gGlobals && vdGetCurrentColors(&colours))
    GVInt32(gGlobals, kModelBackgroundColourOffset) = int32_t(colours.modelBackground);
  // A civil-edition drawing hands its units and driving side to the drawing settings (the settings found
  // by the service, the command working in paper space, not forced); its answer does not stop a command.
  if (gGlobals && IsDrawingAGeodrinDrawing(nullptr)) {
    // The slot holds an untyped pointer, so this signature has to match the stored function
    // exactly; the compiler cannot check it.
    typedef int32_t (*ExtractDetailsFn)(DrawingSettings *, bool, bool);
    if (void *service = GVSlot(gGlobals, kExtractDrawingDetailsSlot))
      reinterpret_cast<ExtractDetailsFn>(service)(nullptr, true, false);
  }
  return 1;
}

// Answers 1 in each case. A console host or one started with the pl switch returns early and
// leaves the menu flag as it was.
int32_t PostCommandHostTidyUp() {
  if (!gGlobals || gGlobals->HostStartedWithPL || gGlobals->IsConsoleHost) return 1;
  if (GVInt32(gGlobals, kMenuDirtyOffset)) {
    PostCommandCheckAndUpdateCADMenu();
    GVInt32(gGlobals, kMenuDirtyOffset) = 0;
  }
  return 1;
}

// Logs the command, handles the groups that need no drawing checks, then checks the drawing and
// the host, dispatches and writes changed settings back. An early return skips the shared ending,
// while a break reaches it.
int32_t _impCommandHandler(int32_t group, int32_t subCommand, double value) {
  int32_t result = kNothingRan;
  Log(__LINE__, WFormatString(u"Command %d %d", group, subCommand), WFormatString(u"%.3f", value));
  char16_t groupName[kCommandNameChars], subCommandName[kCommandNameChars];
  CommandText(group, groupName, kCommandNameChars);
  SubCommandText(subCommand, subCommandName, kCommandNameChars);
  int32_t analyticsID = 0;
  _impLogDesktopAnalyticsCommandStart(group, subCommand, groupName, subCommandName, &analyticsID);
  // The list holds bare pointers to paths, so those of the previous command must not reach a
  // dialog opened by this one.
  gAnimationPaths.clear();
  GlobalVariables *gv = gGlobals;

  // The object enabler alone: the animation dialog, or the about dialog.
  if (gv && gv->RunMode == 1) {
    // In this mode one command is served and any other number shows the about dialog. The list was
    // cleared just above, so the animation dialog starts with no paths.
    if (group == 13 && subCommand == 2008) {
      result = _impPreCommandHostEnviromentCheck();
      if (result == 1) result = DrawingDataOK();
      if (result == 1) {
        _impStartUndoBlock();
        result = ShowAnimationDialog(gAnimationPaths.data(), 0);
        WriteDrawingSettingsToDrawing(CurrentDrawingSettingsPtr());
        _impEndUndoBlock();
      }
      return result;
    }
    return ShowAboutDialog(nullptr);
  }
  // Starts the count afresh, so a group left open by an earlier command does not carry over into
  // this one.
  if (gv) GVInt32(gv, kUndoDepthOffset) = 0;

  // tidyUp goes false in branches that have already tidied up, so it is not done twice. writeBack
  // goes true only when the command is really dispatched.
  bool tidyUp = true;
  bool writeBack = false;
  FileCounters noted;
  switch (group) {
    case -11:
      Log(__LINE__, u"Video tutorial");
      OpenVideoTutorial();
      Log(__LINE__, u"Video tutorial opened");
      PostCommandHostTidyUp();
      tidyUp = false;
      break;
    case -6:
      result = ShowHelp();
      break;
    // Help, purge and about stand ahead of the console test and the drawing checks, so they also
    // run in a console host and on a drawing that DrawingDataOK would refuse.
    case 15:
      result = OstranePurge();
      break;
    case -3:
      result = ShowAboutDialog(nullptr);
      break;
    default:
      // Groups handled from here on are not offered in a console host: the user gets a text and
      // the caller 0.
      if (gv && gv->IsConsoleHost) {
        DisplayCADMsg(kMsgConsole, nullptr, nullptr);
        result = 0;
        PostCommandHostTidyUp();
        tidyUp = false;
        break;
      }
      // Showing the toolbar or the ribbon does not depend on the drawing, so no check is made and
      // the result stays kNothingRan.
      if (group == 23 || group == 25) {
        if (group == 23) ShowOstraneToolBar();
        else ShowOstraneRibbon(false);
        PostCommandHostTidyUp();
        tidyUp = false;
        break;
      }
      // A failed check becomes the answer. The audit leaves before writeBack is set, so the shared
      // ending does not store settings for it.
      if (group == 24) {
        result = DrawingDataOK();
        if (result == 1) result = _impPreCommandHostEnviromentCheck();
        if (result == 1) result = InUndoGroup([] { return StartAuditCommand(); });
        break;
      }
      // Repair comes before DrawingDataOK, which would turn away a drawing with unreadable
      // settings before the repair could work on it.
      if (group == 21) {
        OstraneRepair();
        result = RecoverAllPathsLayersAndLinetypes(nullptr);
        break;
      }
      result = DrawingDataOK();
      if (result == 1) result = _impPreCommandHostEnviromentCheck();
      if (result != 1) {
        // A refusal still reloads the menus of the program command and ends the command.
        if (group == -5 && result != -1) result = LoadCADMenu();
        break;
      }
      Log(__LINE__, u"Command checks passed");
      // Group 20 always shows the dialog; group -5 does so when bit 128 is set, for instance with
      // options 130 (128 + 2). Both then go on to the normal dispatch.
      if (group == 20 || (group == -5 && gv && (GVInt32(gv, kUserInterfaceOptionsOffset) & 128))) {
        ShowGettingStartedDialog();
        if (!gv || gv->HostKind != kHostKindWithoutMenuReload) LoadCADMenu();
      }
      if (group == 10 && subCommand == 1106) {
        result = TemplateWizard(nullptr);
        ShowTutorPage(nullptr, 1106);
        break;
      }
      // The getting-started dialog may have run since the first check, so the settings are fetched
      // again and two of the refusals repeated on whatever is current now.
      if (DrawingSettings *settings = CurrentDrawingSettingsPtr()) {
        if (settings->SettingsUnreadable) {
          MessageBox(kMsgUnreadable);
          return -1;
        }
        if (settings->NewerDataReported) {
          char16_t version[64];
          FormatFileVersion(settings->HighestDataVersion, version, 64);
          MessageBox(kMsgNewerData, version);
          return -1;
        }
        // Taken right before the dispatch, so a difference found afterwards comes from the command
        // itself.
        noted = NoteFileCounters(settings);
      }
      // The checks left 1 here; it is reset so that a command nobody handled is not reported as
      // done.
      result = kNothingRan;
      writeBack = true;
      if (IsZoom(subCommand)) {
        RunZoom(subCommand);
        result = 1;
      } else if (IsInteractive(subCommand)) {
        // The undo group is closed before the result is looked at, so DispatchGroup can open its
        // own afterwards.
        result = InUndoGroup([&] {
          return StartInteractiveCommandInHost(CurrentDrawingSettingsPtr(),
                                               _impGetCurrentSelectionSetMelbrinCadEntity(0, nullptr), subCommand);
        });
        // Only kNothingRan passes the command on to its group; any other answer, a failure
        // included, is final and the command is not run twice.
        if (result == kNothingRan) result = DispatchGroup(group, subCommand, value);
      } else {
        result = DispatchGroup(group, subCommand, value);
      }
      break;
  }

  if (writeBack) {
    Log(__LINE__, u"Command write-back");
    // Fetched again and not kept from before the dispatch, since the pointer used there may no
    // longer be the current one after a command.
    DrawingSettings *settings = CurrentDrawingSettingsPtr();
    // The result is not asked, so changes made before a command failed are stored as well.
    if (settings && SettingsNeedWriting(settings, noted)) WriteSettings(settings);
    // DispatchGroup has no case for group -5; its menu load happens here, after the settings are
    // stored, and the load's answer replaces the result.
    if (group == -5 && result != -1) {
      Log(__LINE__, u"Menu reload");
      result = LoadCADMenu();
    }
  }
  // With result 3 the tidy-up is left out, so a raised menu flag waits for a later command.
  if (tidyUp && result != 3) PostCommandHostTidyUp();
  Log(__LINE__, WFormatString(u"Command result %d", result));
  // Closes the record opened at the start, using the ID that call filled in.
  _impLogDesktopAnalyticsCommandEnd(analyticsID);
  return result;
}
