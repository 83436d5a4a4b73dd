/*
** INI settings (see CLAY_INIFILE.h): the private-profile wrappers with the escape form, the access
** family, the key table with its defaults, and the start-up steps that read it.
**
** The key table is the one place that names a key: its section, file, type, field (block offset),
** width and default. A "current" default is written by SetDefaultINISettings and then read back as
** the key's default, so a second load (the documents user file) keeps what the first one found; a
** "literal" default is used on every read. Widths are the fields' sizes in characters; a longer
** value is cut to width - 1.
**
** Everything here runs on the host's main thread at start-up. The escape form's shared buffer is
** copied out at once after each use.
*/
#include "clay/CLAY_INIFILE.h"

#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_FOLDERS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "general/GEN_FILES.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_TEXT.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinProfile.h"
#include "platform/win/WinString.h"
#include "platform/win/WinTypes.h"

#include <charconv>
#include <iterator>
#include <cstring>
#include <string>

namespace {

// The longest double printed with "%f" has a sign, 309 digits, a point and six decimals, 317
// characters in all, so 500 leaves room to spare.
constexpr size_t kDoubleBufferChars = 500;
// The limit handed to the string read for sChar targets, so such a text holds at most 499
// characters, although the local buffer it is read into has its own size.
constexpr size_t ksCharBufferChars = 500;

// Windows gives a null key a meaning of its own: a read lists the section's keys and a write
// deletes the section. The wrappers test here first, so neither can happen by accident; an empty
// key is turned down as well.
bool KeyIsUsable(const char16_t *key) { return key && *key; }

// ---- The key table ----------------------------------------------------------------------------------

enum class KeyFile : uint8_t {
  Folder,       // "krvn.ini" in the module folder
  Boot,         // "KPN.INI" in the user data folder's "Settings"
  System,       // KPN.INI in the INI folder
  User,         // the user file being loaded
  UserSection,  // the user file being loaded, in the per-user section
};
// ReadIntoField handles Int and treats any other kind as plain text, so Columns and TestingCode
// rows have to go to ReadExplorerColumns and ReadTestingCode instead.
enum class KeyKind : uint8_t { Int, Text, Columns, TestingCode };
// A row is read only by the step that asks for its phase. SetDefaultINISettings resets Load rows
// alone, so a field of another phase, such as EventLogEnabled, keeps what it had when the defaults
// are written.
enum class KeyPhase : uint8_t {
  Folder,   // start-up step 1
  Boot,     // step 2
  Program,  // step 3
  Load,     // LoadINISettings
  Access,   // the write test
  Late,     // step 7
};
// Current and Kept are read alike, with the field's own value as the default. They part in
// SetDefaultINISettings, which resets Current fields and passes over Kept ones. LibraryDirectory
// is Kept, so without that key the shared library folder built by ResolveDataFolders stays in
// force.
enum class KeyDefault : uint8_t {
  Current,  // the field's value, which SetDefaultINISettings sets to the table's value
  Literal,  // the table's value on every read
  Kept,     // the field's value as other code set it (a folder)
};

// The rows are filled by position, both by the macros and by the rows written out in full, so a
// member added or moved here has to be added or moved in all of them.
struct INIKeyDefinition {
  const char16_t *section;  // null: the per-user section (block offset 70264)
  const char16_t *key;
  KeyFile file;
  KeyKind kind;
  KeyPhase phase;
  KeyDefault defaultKind;
  // Counted in bytes from the start of the block. Because 0 means "no field",
  // SetDefaultINISettings skips such a row rather than write over the start of the block.
  uint32_t offset;  // block offset of the field; 0 for a key read into no field
  // Includes the terminator: a width of 512 holds 511 characters. Int rows leave it 0, and the
  // Columns row's 32 is not consulted, as its reader counts with kExplorerColumnCount.
  uint32_t width;   // characters of a text field
  // Used on a read only when the row is Literal; a Current row uses it just once per
  // SetDefaultINISettings, and a Kept row does not use it.
  int32_t intDefault;
  const char16_t *textDefault;
  bool legacyAutoload;  // also read from the user file's [System Settings] by LoadLegacyAutoloadSettings
};

// Turns an offset inside EngineSettings into a block offset within StoredSettings. Rows built with
// it therefore fill the stored copy, and the current copy sees the value only after
// CopyStoredSettingsToCurrent.
constexpr uint32_t StoredField(size_t offsetInSettings) {
  return static_cast<uint32_t>(offsetof(GlobalVariables, StoredSettings) + offsetInSettings);
}

// For integers of EngineSettings that are read in the Load phase and keep their value when a later
// file lacks the key. A null section selects the per-user section.
#define S_INT(section, key, file, field, value) \
  {section, key, KeyFile::file, KeyKind::Int, KeyPhase::Load, KeyDefault::Current, \
   StoredField(offsetof(EngineSettings, field)), 0, value, nullptr, false}
// The width is taken from the member's own array size, so resizing the array in EngineSettings
// also changes where a long value is cut.
#define S_TEXT(section, key, file, field, value) \
  {section, key, KeyFile::file, KeyKind::Text, KeyPhase::Load, KeyDefault::Current, \
   StoredField(offsetof(EngineSettings, field)), sizeof(EngineSettings::field) / sizeof(char16_t), 0, value, false}
// For integers whose place is given as a plain block offset. Phase and kind of default are spelled
// out because these rows are read at different start-up steps.
#define B_INT(section, key, file, phase, defaultKind, offset, value) \
  {section, key, KeyFile::file, KeyKind::Int, KeyPhase::phase, KeyDefault::defaultKind, offset, 0, value, nullptr, false}
// One row for each of the ten flag words, which lie 4 bytes apart: n = 3 gives the key
// AutoLoadDataTypeFlags3 and a field 12 bytes after the first. The default 63 has the lowest six
// bits set. The final true makes LoadLegacyAutoloadSettings read the row too.
#define AUTOLOAD_FLAGS(n) \
  {u"Autoload", u"AutoLoadDataTypeFlags" #n, KeyFile::System, KeyKind::Int, KeyPhase::Load, KeyDefault::Current, \
   StoredField(offsetof(EngineSettings, AutoLoadDataTypeFlags) + 4 * (n)), 0, 63, nullptr, true}

// With 512 characters of 2 bytes the text fills 33008 to 34031, which ends below the flag at
// 34036. A wider text would run into that flag.
constexpr uint32_t kSharedDataDirectoryOffset = 33008;         // inside the autoload settings range
constexpr uint32_t kCachedSharedDataDirectoryOffset = 34036;   // inside the autoload settings range
constexpr uint32_t kSharedDataDirectoryChars = 512;

// Loops visit the rows in this order. A section name does not tell the file: the [System Settings]
// rows marked System come from KPN.INI, those marked User from the user file. When a row is moved
// or copied, check its file, phase and kind of default as well as its section.
const INIKeyDefinition kINIKeys[] = {
    // [Settings]
    {u"Settings", u"ProductApplicationDataDir", KeyFile::Folder, KeyKind::Text, KeyPhase::Folder, KeyDefault::Literal,
     0, 1024, 0, u"", false},
    {u"Settings", u"UserApplicationDataDir", KeyFile::Folder, KeyKind::Text, KeyPhase::Folder, KeyDefault::Literal,
     0, 1024, 0, u"", false},
    {u"Settings", u"INIFileDir", KeyFile::Boot, KeyKind::Text, KeyPhase::Boot, KeyDefault::Kept,
     offsetof(GlobalVariables, INIFolder), 512, 0, nullptr, false},
    B_INT(u"Settings", u"EventLogEnabled", System, Program, Literal, offsetof(GlobalVariables, EventLogEnabled), 0),
    B_INT(u"Settings", u"DisableMemoryCache", System, Program, Literal, offsetof(GlobalVariables, DisableMemoryCache), 0),
    B_INT(u"Settings", u"UseMyDocumentsFolder", System, Program, Literal,
          offsetof(GlobalVariables, UseMyDocumentsFolder), 0),
    S_INT(u"Settings", u"ActivePathSnapFlags", User, ActivePathSnapFlags, 15),
    // [Testing]
    B_INT(u"Testing", u"AccessTest", System, Access, Literal, 0, 0),
    {u"Testing", u"03653", KeyFile::System, KeyKind::TestingCode, KeyPhase::Load, KeyDefault::Literal,
     offsetof(GlobalVariables, HiddenTestingMode), 500, 0, u"", false},
    // The per-user section
    S_INT(nullptr, u"ShowDialogs", UserSection, ShowDialogs, -1),
    // [Autoload]: the user file's [System Settings] values, read first, are the defaults here
    {u"Autoload", u"EnableAutoloadLibraries", KeyFile::System, KeyKind::Int, KeyPhase::Load, KeyDefault::Current,
     StoredField(offsetof(EngineSettings, EnableAutoloadLibraries)), 0, 1, nullptr, true},
    AUTOLOAD_FLAGS(0), AUTOLOAD_FLAGS(1), AUTOLOAD_FLAGS(2), AUTOLOAD_FLAGS(3), AUTOLOAD_FLAGS(4),
    AUTOLOAD_FLAGS(5), AUTOLOAD_FLAGS(6), AUTOLOAD_FLAGS(7), AUTOLOAD_FLAGS(8), AUTOLOAD_FLAGS(9),
    // [System Settings] of KPN.INI
    {u"System Settings", u"SharedDataDirectory", KeyFile::System, KeyKind::Text, KeyPhase::Load, KeyDefault::Current,
     kSharedDataDirectoryOffset, kSharedDataDirectoryChars, 0, u"", false},
    B_INT(u"System Settings", u"CachedSharedDataDirectory", System, Load, Current, kCachedSharedDataDirectoryOffset, 1),
    {u"System Settings", u"LibraryDirectory", KeyFile::System, KeyKind::Text, KeyPhase::Load, KeyDefault::Kept,
     offsetof(GlobalVariables, SharedLibraryFolder), 512, 0, nullptr, false},
    {u"System Settings", u"ForceEntitiesToTopOnUpdate", KeyFile::System, KeyKind::Int, KeyPhase::Load,
     KeyDefault::Current, StoredField(offsetof(EngineSettings, ForceEntitiesToTopOnUpdate)), 0, 1, nullptr, false},
    B_INT(u"System Settings", u"UseNoneTrigEnvCode", System, Load, Literal, offsetof(GlobalVariables, UseNoneTrigEnvCode),
          3),
    B_INT(u"System Settings", u"DebugGroundClearanceFlags", System, Late, Kept,
          offsetof(GlobalVariables, DebugGroundClearanceFlags), 0),
    B_INT(u"System Settings", u"NeverUseNearSurfaceZWhenOffSurface", System, Late, Kept,
          offsetof(GlobalVariables, NeverUseNearSurfaceZWhenOffSurface), 0),
    // [System Settings] of the user file
    S_INT(u"System Settings", u"RegisterCommands", User, RegisterCommands, 1),
    S_INT(u"System Settings", u"LoadMenuOnStartUp", User, LoadMenuOnStartUp, 1),
    S_INT(u"System Settings", u"AutoSaveLibraryChanges", User, AutoSaveLibraryChanges, 0),
    S_INT(u"System Settings", u"UserUILanguageID", User, UserUILanguageID, 0),
    S_INT(u"System Settings", u"LibraryExplorerX", User, LibraryExplorerX, 0),
    S_INT(u"System Settings", u"LibraryExplorerY", User, LibraryExplorerY, 0),
    S_INT(u"System Settings", u"LibraryExplorerWidth", User, LibraryExplorerWidth, 0),
    S_INT(u"System Settings", u"LibraryExplorerHeight", User, LibraryExplorerHeight, 0),
    {u"System Settings", u"ExplorerColumn", KeyFile::User, KeyKind::Columns, KeyPhase::Load, KeyDefault::Current,
     StoredField(offsetof(EngineSettings, ExplorerColumn)), 32, 0, nullptr, false},
    S_INT(u"System Settings", u"LibrarySortedColumn", User, LibrarySortedColumn, 0),
    S_INT(u"System Settings", u"LibrarySortAscendingOrder", User, LibrarySortAscendingOrder, 1),
    S_INT(u"System Settings", u"PBBExplorerX", User, PBBExplorerX, 0),
    S_INT(u"System Settings", u"PBBExplorerY", User, PBBExplorerY, 0),
    S_INT(u"System Settings", u"PBBExplorerWidth", User, PBBExplorerWidth, 0),
    S_INT(u"System Settings", u"PBBExplorerHeight", User, PBBExplorerHeight, 0),
    S_INT(u"System Settings", u"ShowDiagram", User, ShowDiagram, 1),
    S_INT(u"System Settings", u"VehicleDiagramX", User, VehicleDiagramX, 0),
    S_INT(u"System Settings", u"VehicleDiagramY", User, VehicleDiagramY, 0),
    S_INT(u"System Settings", u"VehicleDiagramWidth", User, VehicleDiagramWidth, 0),
    S_INT(u"System Settings", u"VehicleDiagramHeight", User, VehicleDiagramHeight, 0),
    S_INT(u"System Settings", u"ViewAutoPanDistance", User, ViewAutoPanDistance, 50000),
    S_INT(u"System Settings", u"ViewAutoRotateFollowingAutoPan", User, ViewAutoRotateFollowingAutoPan, 0),
    S_INT(u"System Settings", u"ViewAutoRotateBearing", User, ViewAutoRotateBearing, 2),
    S_INT(u"System Settings", u"ViewAutoPanFollowingAutoRotate", User, ViewAutoPanFollowingAutoRotate, 0),
    S_INT(u"System Settings", u"MouseWheelFunctionsNeedCtrlKey", User, MouseWheelFunctionsNeedCtrlKey, 0),
    S_INT(u"System Settings", u"ManualDriveSwapButtons", User, ManualDriveSwapButtons, 0),
    S_INT(u"System Settings", u"ManualDriveHoldToDrive", User, ManualDriveHoldToDrive, 0),
    S_INT(u"System Settings", u"ManualDriveLinearSpeed", User, ManualDriveLinearSpeed, 0),
    S_INT(u"System Settings", u"ManualDriveLinearSteering", User, ManualDriveLinearSteering, 0),
    S_INT(u"System Settings", u"ManualDriveControlBKColour", User, ManualDriveControlBKColour, 0xFF0000),
    S_INT(u"System Settings", u"ManualDriveControlFGColour", User, ManualDriveControlFGColour, 0x0000FF),
    S_INT(u"System Settings", u"ManualDriveControlInitialPosition", User, ManualDriveControlInitialPosition, 5),
    S_INT(u"System Settings", u"ManualDriveControlX", User, ManualDriveControlX, 0),
    S_INT(u"System Settings", u"ManualDriveControlY", User, ManualDriveControlY, 0),
    S_INT(u"System Settings", u"ManualDriveControlHeight", User, ManualDriveControlHeight, 0),
    S_INT(u"System Settings", u"ManualDriveControlWidth", User, ManualDriveControlWidth, 0),
    S_INT(u"System Settings", u"ManualDriveAutoUndoDistance", User, ManualDriveAutoUndoDistance, 2500000),
    S_INT(u"System Settings", u"ValuePromptX", User, ValuePromptX, 0),
    S_INT(u"System Settings", u"ValuePromptY", User, ValuePromptY, 0),
    S_INT(u"System Settings", u"OutlinePromptX", User, OutlinePromptX, 0),
    S_INT(u"System Settings", u"OutlinePromptY", User, OutlinePromptY, 0),
    S_INT(u"System Settings", u"ManualDriveShowTrail", User, ManualDriveShowTrail, 0),
    S_INT(u"System Settings", u"ManualDriveControlTrailsColour", User, ManualDriveControlTrailsColour, 0xFF0000),
    S_INT(u"System Settings", u"DriveShowReportAOutlinesFlags", User, DriveShowReportAOutlinesFlags, 1),
    S_INT(u"System Settings", u"DriveShowReportBOutlinesFlags", User, DriveShowReportBOutlinesFlags, 0),
    S_INT(u"System Settings", u"ClearanceDistance", User, ClearanceDistance, -500000),
    S_INT(u"System Settings", u"FrontOverturnDistance", User, FrontOverturnDistance, -1000000),
    S_INT(u"System Settings", u"SideOverturnDistance", User, SideOverturnDistance, -1000000),
    S_INT(u"System Settings", u"FastDraw", User, FastDraw, 1),
    S_INT(u"System Settings", u"AutoDriveMinFakeGripDistance", User, AutoDriveMinFakeGripDistance, 2000000),
    S_INT(u"System Settings", u"CatsWhiskersShow", User, CatsWhiskersShow, 0),
    S_INT(u"System Settings", u"CatsWhiskersSectionStartShow", User, CatsWhiskersSectionStartShow, 1),
    S_INT(u"System Settings", u"CatsWhiskersSectionStartPercent1", User, CatsWhiskersSectionStartPercent1, -80000),
    S_INT(u"System Settings", u"CatsWhiskersSectionStartPercent2", User, CatsWhiskersSectionStartPercent2, 100000),
    S_INT(u"System Settings", u"CatsWhiskersSectionEndShow", User, CatsWhiskersSectionEndShow, 1),
    S_INT(u"System Settings", u"CatsWhiskersSectionEndPercent1", User, CatsWhiskersSectionEndPercent1, -80000),
    S_INT(u"System Settings", u"CatsWhiskersSectionEndPercent2", User, CatsWhiskersSectionEndPercent2, 100000),
    S_INT(u"System Settings", u"DriveSnap", User, DriveSnap, 1),
    S_INT(u"System Settings", u"FollowOptimisePoints", User, FollowOptimisePoints, 1),
    S_INT(u"System Settings", u"FollowPreTurn", User, FollowPreTurn, 1),
    S_INT(u"System Settings", u"FollowDirection", User, FollowDirection, 2),
    S_INT(u"System Settings", u"FollowPosition", User, FollowPosition, 0),
    S_INT(u"System Settings", u"FollowMode", User, FollowMode, 1),
    S_INT(u"System Settings", u"FollowSegmentLength", User, FollowSegmentLength, 2500000),
    S_INT(u"System Settings", u"FollowMinSegmentLength", User, FollowMinSegmentLength, 500000),
    S_INT(u"System Settings", u"FollowEditablePath", User, FollowEditablePath, 0),
    S_INT(u"System Settings", u"GuidedDirection", User, GuidedDirection, 2),
    S_INT(u"System Settings", u"IntroductionDialogX", User, IntroductionDialogX, 0),
    S_INT(u"System Settings", u"IntroductionDialogY", User, IntroductionDialogY, 0),
    S_INT(u"System Settings", u"CommandDriveOptionsX", User, CommandDriveOptionsX, 0),
    S_INT(u"System Settings", u"CommandDriveOptionsY", User, CommandDriveOptionsY, 0),
    S_INT(u"System Settings", u"CommandPositionOptionsX", User, CommandPositionOptionsX, 0),
    S_INT(u"System Settings", u"CommandPositionOptionsY", User, CommandPositionOptionsY, 0),
    S_INT(u"System Settings", u"CommandEditOptionsX", User, CommandEditOptionsX, 0),
    S_INT(u"System Settings", u"CommandEditOptionsY", User, CommandEditOptionsY, 0),
    S_INT(u"System Settings", u"DefaultVehicleOMID", User, DefaultVehicleOMID, 0),
    S_TEXT(u"System Settings", u"DefaultVehicleLibrary", User, DefaultVehicleLibrary, u""),
    S_TEXT(u"System Settings", u"DefaultVehicleName", User, DefaultVehicleName, u""),
    S_INT(u"System Settings", u"AnimationDriveControlX", User, AnimationDriveControlX, 0),
    S_INT(u"System Settings", u"AnimationDriveControlY", User, AnimationDriveControlY, 0),
    S_INT(u"System Settings", u"CameraControlX", User, CameraControlX, 0),
    S_INT(u"System Settings", u"CameraControlY", User, CameraControlY, 0),
    S_INT(u"System Settings", u"SkipDisplayProxyVariableMessage", User, SkipDisplayProxyVariableMessage, 0),
    S_INT(u"System Settings", u"AlwaysSkipParkingRowSideSelection", User, AlwaysSkipParkingRowSideSelection, 0),
    S_INT(u"System Settings", u"ParkingBayPropertiesX", User, ParkingBayPropertiesX, 0),
    S_INT(u"System Settings", u"ParkingBayPropertiesY", User, ParkingBayPropertiesY, 0),
    S_INT(u"System Settings", u"ParkingRowPropertiesX", User, ParkingRowPropertiesX, 0),
    S_INT(u"System Settings", u"ParkingRowPropertiesY", User, ParkingRowPropertiesY, 0),
    S_INT(u"System Settings", u"ParkingIslandPropertiesX", User, ParkingIslandPropertiesX, 0),
    S_INT(u"System Settings", u"ParkingIslandPropertiesY", User, ParkingIslandPropertiesY, 0),
    S_INT(u"System Settings", u"OneClickSelect", User, OneClickSelect, 0),
    S_INT(u"System Settings", u"MSUseObjectHandles", User, MSUseObjectHandles, 0),
    // [Junction]
    S_INT(u"Junction", u"JunctionDiagramX", User, JunctionDiagramX, 0),
    S_INT(u"Junction", u"JunctionDiagramY", User, JunctionDiagramY, 0),
    S_INT(u"Junction", u"JunctionDiagramWidth", User, JunctionDiagramWidth, 0),
    S_INT(u"Junction", u"JunctionDiagramHeight", User, JunctionDiagramHeight, 0),
    S_INT(u"Junction", u"JunctionDiagramOptions", User, JunctionDiagramOptions, 0),
    S_INT(u"Junction", u"DefaultJunctionStandardID", User, DefaultJunctionStandardID, 0),
    S_TEXT(u"Junction", u"DefaultJunctionStandardFile", User, DefaultJunctionStandardFile, u""),
    // [Parking]
    S_INT(u"Parking", u"DefaultParkingLayoutStandardID", User, DefaultParkingLayoutStandardID, 0),
    S_TEXT(u"Parking", u"DefaultParkingLayoutStandardFile", User, DefaultParkingLayoutStandardFile, u""),
    // [BoardingBridge]
    S_INT(u"BoardingBridge", u"DefaultBoardingBridgeDefintionID", User, DefaultBoardingBridgeDefintionID, 0),
    S_TEXT(u"BoardingBridge", u"DefaultBoardingBridgeLibraryFile", User, DefaultBoardingBridgeLibraryFile, u""),
    S_INT(u"BoardingBridge", u"AirportStandDiagramX", User, AirportStandDiagramX, 0),
    S_INT(u"BoardingBridge", u"AirportStandDiagramY", User, AirportStandDiagramY, 0),
    S_INT(u"BoardingBridge", u"AirportStandDiagramWidth", User, AirportStandDiagramWidth, 0),
    S_INT(u"BoardingBridge", u"AirportStandDiagramHeight", User, AirportStandDiagramHeight, 0),
    // [ArcadyLink] of KPN.INI
    S_TEXT(u"ArcadyLink", u"LinkServerAppPath", System, LinkServerAppPath, u""),
    S_TEXT(u"ArcadyLink", u"LinkApplicationName", System, LinkApplicationName, u"Arcady"),
    S_TEXT(u"ArcadyLink", u"RegistryKey", System, RegistryKey, u""),
    S_TEXT(u"ArcadyLink", u"RegistryExtension", System, RegistryExtension, u".ARC7"),
    S_TEXT(u"ArcadyLink", u"MinVersion", System, MinVersion, u"7.1.0.0"),
    S_TEXT(u"ArcadyLink", u"LinkServerAddress", System, LinkServerAddress, u"127.0.0.1:9050"),
    {u"ArcadyLink", u"LinkRetryInterval", KeyFile::System, KeyKind::Int, KeyPhase::Load, KeyDefault::Literal,
     StoredField(offsetof(EngineSettings, LinkRetryInterval)), 0, 3000, nullptr, false},
    {u"ArcadyLink", u"MaxConnectAttempts", KeyFile::System, KeyKind::Int, KeyPhase::Load, KeyDefault::Literal,
     StoredField(offsetof(EngineSettings, MaxConnectAttempts)), 0, 4, nullptr, false},
    {u"ArcadyLink", u"LinkWaitInterval", KeyFile::System, KeyKind::Int, KeyPhase::Load, KeyDefault::Literal,
     StoredField(offsetof(EngineSettings, LinkWaitInterval)), 0, 2000, nullptr, false},
    S_INT(u"ArcadyLink", u"LinkFlags", System, LinkFlags, 514),
    S_TEXT(u"ArcadyLink", u"LinkServerPublicKey", System, LinkServerPublicKey, u"482Sky$Moon$At$Dusk"),
};

#undef S_INT
#undef S_TEXT
#undef B_INT
#undef AUTOLOAD_FLAGS

// The explorer columns' defaults: the list -1, 1, 2, 11, then 0 (which ends it).
constexpr int32_t kExplorerColumnDefaults[] = {-1, 1, 2, 11};
// The length of both arrays, columns and widths. The defaults loop and the reader use it as their
// bound, so it has to match the room EngineSettings gives them.
constexpr uint32_t kExplorerColumnCount = 32;
// 128 bytes. Column n lies at 4 * n from the row's offset and its width at 128 + 4 * n, so column
// 3 is at 12 and its width at 140. This holds only while the two arrays stay next to each other.
constexpr uint32_t kExplorerColumnWidthsAfter = 4 * kExplorerColumnCount;  // widths follow the columns

// LoadINISettings forces this bit on and the next one off after reading LinkFlags, so neither can
// be changed through the INI file.
constexpr int32_t kLinkFlagsSet = 128;
constexpr int32_t kLinkFlagsCleared = 256;
constexpr const char16_t *kTestingCode = u"80697";
constexpr uint32_t kNeedFullAccessTextID = 10068;  // "Users of Pelorin need full access rights to the directory %1"

// Gives a reference into the live block, so assigning to it changes the setting at once. It does
// not test gGlobals; the public functions that lead here return early when there is no block.
int32_t &IntField(uint32_t offset) { return GVInt32(gGlobals, offset); }
// The offset counts bytes, hence the step through char before the cast; added to a char16_t
// pointer it would land twice as far away.
char16_t *TextField(uint32_t offset) { return reinterpret_cast<char16_t *>(reinterpret_cast<char *>(gGlobals) + offset); }

// ResolveINIFolder fills this path, so KPN.INI rows can be read only once LoadINIFolderSetting has
// run.
const char16_t *ProgramINIFile() { return gGlobals->ProgramINIFile; }

// The file of a row for the load of path.
const char16_t *FileOf(const INIKeyDefinition &k, const char16_t *path) {
  // Only System rows leave the file being loaded. Folder and Boot rows would also get path here,
  // but their phases keep them out of LoadINISettings, the one caller.
  return k.file == KeyFile::System ? ProgramINIFile() : path;
}

// The per-user name is made at run time, so BuildUserNameSection has to run before a row with a
// null section is read.
const char16_t *SectionOf(const INIKeyDefinition &k) { return k.section ? k.section : gGlobals->UserNameSection; }

// Reads one Int or Text row into its field. For a row that is not Literal a missing key leaves the
// field as it was: if the first user file sets RegisterCommands to 0 and the documents file does
// not name it, it stays 0. A Literal row such as LinkRetryInterval goes back to 3000 whatever the
// field held.
void ReadIntoField(const INIKeyDefinition &k, const char16_t *section, const char16_t *file) {
  if (k.kind == KeyKind::Int) {
    int32_t &field = IntField(k.offset);
    field = PNGetPrivateProfileInt(section, k.key, k.defaultKind == KeyDefault::Literal ? k.intDefault : field, file);
  } else {
    char16_t *field = TextField(k.offset);
    // The field may serve as default and destination in one call because PNGetPrivateProfileString
    // copies the default into a buffer of its own before it writes the destination.
    PNGetPrivateProfileString(section, k.key, k.defaultKind == KeyDefault::Literal ? k.textDefault : field, field,
                              static_cast<int32_t>(k.width), file);
  }
}

// ExplorerColumn0..31, each with its current value as default; a 0 ends the list before its width.
void ReadExplorerColumns(const INIKeyDefinition &k, const char16_t *path) {
  // With the defaults -1, 1, 2, 11, 0 and no keys in the file, this looks up columns 0 to 4 and
  // widths 0 to 3, then stops.
  for (uint32_t n = 0; n < kExplorerColumnCount; ++n) {
    // "ExplorerColumnWidth31", the longest name built here, has 21 characters, so 64 is ample.
    char16_t key[64];
    WFormat(key, 64, u"ExplorerColumn%i", static_cast<int>(n));
    int32_t &column = IntField(k.offset + 4 * n);
    column = PNGetPrivateProfileInt(k.section, key, column, path);
    // The 0 is stored before the loop ends and so marks the end of the list. Entries after it are
    // not touched and may still hold values of an earlier load; they do not belong to the list.
    if (column == 0) break;
    WFormat(key, 64, u"ExplorerColumnWidth%i", static_cast<int>(n));
    int32_t &width = IntField(k.offset + kExplorerColumnWidthsAfter + 4 * n);
    width = PNGetPrivateProfileInt(k.section, key, width, path);
  }
}

void ReadTestingCode(const INIKeyDefinition &k) {
  // Has to be at least as long as the width in the table row, 500, since that width is what the
  // read below is told it may fill.
  char16_t code[500];
  // Goes to KPN.INI directly, without asking FileOf, so the user file cannot switch the mode on.
  PNGetPrivateProfileString(k.section, k.key, k.textDefault, code, static_cast<int32_t>(k.width), ProgramINIFile());
  if (WStrICmp(code, kTestingCode) == 0) IntField(k.offset) = 1;  // never cleared here
}

// "USER:" and the login name, cut to the field; "USER" alone when there is no name.
void BuildUserNameSection() {
  // 256 characters, the longest Windows user name, and the terminator.
  char16_t name[257];
  // In and out: GetUserNameW takes the buffer's size in characters here and fails if the name does
  // not fit, in which case the plain "USER" section is used. The section field holds 251
  // characters, so after "USER:" a name keeps at most 246.
  DWORD size = 257;
  if (GetUserNameW(name, &size) && name[0])
    WFormat(gGlobals->UserNameSection, 252, u"USER:%ls", name);
  else
    WStrCpy(gGlobals->UserNameSection, 252, u"USER");
}

// Both phase and key have to match, and the key's case counts. The start-up steps use the result
// without testing it, so the names they pass must stay in the table under the same phase; rename a
// key in both places.
const INIKeyDefinition *FindRow(KeyPhase phase, const char16_t *key) {
  for (const INIKeyDefinition &k : kINIKeys)
    if (k.phase == phase && WStrCmp(k.key, key) == 0) return &k;
  return nullptr;
}

// The text of a double as it is stored: "%f" without trailing zeros and point.
void DoubleText(double value, char16_t *buffer, size_t bufferChars) { FormatDouble(value, 0, -1, 1, buffer, bufferChars); }

// A number read as the C library's wcstod reads it in the "C" locale: leading white space, then the
// longest number; 0.0 when there is none.
double TextToDouble(const char16_t *text) {
  // std::from_chars reads char text and ignores the locale, so a decimal point is read the same
  // under any regional setting.
  std::string narrow = Utf16ToUtf8(text);
  const char *p = narrow.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  // std::from_chars accepts neither leading white space nor a plus sign, so both are consumed by
  // hand and the sign is remembered for the end.
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Without this test std::from_chars would accept a minus left after the first sign: "+-5" would
  // become -5 and "--5" would become 5.
  if (*p == '+' || *p == '-') return 0.0;  // a second sign is no number
  double value = 0.0;
  // Takes the longest number at p in plain or exponent form and ignores what follows: "1.5 m"
  // gives 1.5 and "2e3" gives 2000.
  auto result = std::from_chars(p, narrow.c_str() + narrow.size(), value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return 0.0;
  // For "-2.5" the sign was consumed first, so value is 2.5 here and is turned round only now.
  return negative ? -value : value;
}

// The stored form of a value: the INI escape form, and beyond it, in the same "&%4x" form that the
// reading already decodes, what a key line cannot hold as it stands: control characters (a line break
// would end the line and start a key of its own), blanks at either end (the profile read trims them)
// and an opening quote that matches the closing one (the profile read drops such a pair). A value
// needing none of these is stored exactly as before.
std::u16string StoredINIValue(const char16_t *value) {
  // The checks below look at the text after the usual escaping and only add further escapes to it;
  // they do not undo any.
  const std::u16string text = TcharToAsciiHex(value);
  // Blanks at each end are counted separately. The second loop stops where the leading run ends,
  // so a text of three blanks gives lead 3 and trail 0 and is not counted twice.
  size_t lead = 0, trail = 0;
  while (lead < text.size() && text[lead] == u' ') ++lead;
  while (trail < text.size() - lead && text[text.size() - 1 - trail] == u' ') ++trail;
  // A single quote character is no pair, hence the minimum length of 2. Single and double quotes
  // both count, but the two ends must match.
  const bool quoted =
      text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front();
  std::u16string stored;
  stored.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Blanks inside the text stay as they are. Of a pair of quotes only the first is escaped,
    // which is enough to break the pair. With "%4x" padding to four places, a blank becomes "&
    // 20" and a double quote "&  22", so " a " is stored as "&  20a&  20", which neither starts
    // nor ends with a blank.
    const bool escape = c < 0x20 || (c == u' ' && (i < lead || i >= text.size() - trail)) || (i == 0 && quoted);
    if (escape)
      stored += WFormatString(u"&%4x", static_cast<uint32_t>(c));
    else
      stored += c;
  }
  return stored;
}

}  // namespace

// ---- The private-profile wrappers ---------------------------------------------------------------------

int32_t PNGetPrivateProfileInt(const char16_t *section, const char16_t *key, int32_t defaultValue,
                               const char16_t *file) {
  // An unusable key counts as a missing one: the caller gets its default and the file is not
  // consulted.
  if (!KeyIsUsable(key)) return defaultValue;
  // The Windows call returns an unsigned number; the cast brings negative settings back, such as a
  // default of -80000.
  return static_cast<int32_t>(GetPrivateProfileIntW(section, key, defaultValue, file));
}

// Reads into a local buffer, decodes the escape form and copies the result to destination. The
// return value is the length of what destination holds after any cut, not the length of the text
// in the file.
int32_t PNGetPrivateProfileString(const char16_t *section, const char16_t *key, const char16_t *defaultValue,
                                  char16_t *destination, int32_t destinationChars, const char16_t *file) {
  // Nothing is written in this case, not even a terminator.
  if (!destination || destinationChars <= 0) return 0;
  // The default goes in escaped so that the decoding below gives it back unchanged.
  char16_t escapedDefault[kINIStringBufferChars];
  // A null default counts as an empty text. Taking a copy also frees the escape form's shared
  // buffer before the decoding further down, and lets the caller pass destination itself as the
  // default.
  WStrCpy(escapedDefault, kINIStringBufferChars, TcharToAsciiHex(defaultValue ? defaultValue : u""));
  char16_t value[kINIStringBufferChars];
  // Without a usable key the escaped default takes the same way through the decoding, so the
  // caller gets it back just as for a key that is not in the file.
  if (KeyIsUsable(key))
    GetPrivateProfileStringW(section, key, escapedDefault, value, kINIStringBufferChars, file);
  else
    WStrCpy(value, kINIStringBufferChars, escapedDefault);
  // The destination's size is honoured: a value longer than it is cut to fit, never written past it.
  WStrCpy(destination, static_cast<size_t>(destinationChars), AsciiHexToTchar(value));
  return static_cast<int32_t>(WStrLen(destination));
}

// The counterpart of PNGetPrivateProfileString: what StoredINIValue escapes here, the read
// decodes. Returns 1 when the write succeeded, otherwise 0.
int32_t PNWritePrivateProfileString(const char16_t *section, const char16_t *key, const char16_t *value,
                                    const char16_t *file) {
  // A null key would delete the whole section.
  if (!KeyIsUsable(key)) return 0;
  // For Windows a null value means "remove this key". It is passed on as null and kept apart from
  // an empty text, which is stored as an empty value.
  if (!value) return WritePrivateProfileStringW(section, key, nullptr, file) ? 1 : 0;
  const std::u16string stored = StoredINIValue(value);
  return WritePrivateProfileStringW(section, key, stored.c_str(), file) ? 1 : 0;
}

// ---- The access family ----------------------------------------------------------------------------------

char16_t *MakeIndexedKeyName(const char16_t *prefix, int32_t number, const char16_t *suffix, char16_t *buffer,
                             size_t bufferChars) {
  // The buffer is also the return value, so the indexed functions can build a key inside the
  // argument list of the call that uses it. Without a buffer they would pass on a null key, which
  // KeyIsUsable turns down.
  if (!buffer) return nullptr;
  // Prefix "Item", number 12 and suffix "Name" give "Item12Name"; a null prefix or suffix adds
  // nothing. The number is not padded, so 2 and 02 are different keys.
  WFormat(buffer, bufferChars, u"%ls%li%ls", prefix ? prefix : u"", number, suffix ? suffix : u"");
  return buffer;
}

int32_t PNWritePrivateProfileInt(const char16_t *section, const char16_t *key, int32_t value, const char16_t *file) {
  // The longest value, -2147483648, needs 11 characters and a terminator.
  char16_t text[16];
  WFormat(text, 16, u"%li", value);
  return PNWritePrivateProfileString(section, key, text, file);
}

// The default is turned into text, read through the string function and compared as text. That
// spares a separate test for a missing key and leaves the escape form to one place.
double PNGetPrivateProfileDouble(const char16_t *section, const char16_t *key, double defaultValue,
                                 const char16_t *file) {
  char16_t defaultText[kDoubleBufferChars];
  DoubleText(defaultValue, defaultText, kDoubleBufferChars);
  char16_t value[kDoubleBufferChars];
  PNGetPrivateProfileString(section, key, defaultText, value, kDoubleBufferChars, file);
  // A key that is there with nothing after it gives 0.0, not the default; only a missing key gives
  // the default.
  if (!value[0]) return 0.0;
  // Returns the caller's own double instead of parsing its text, which may have lost digits: a
  // default of 1/3 becomes "0.333333" and would come back slightly different.
  // PNWritePrivateProfileDoubleIfChanged relies on this for its exact comparison.
  if (WStrCmp(value, defaultText) == 0) return defaultValue;
  return TextToDouble(value);
}

// The indexed functions differ from the plain ones only in the key, which is built in a local
// buffer that has to last until the inner call returns. Defaults, cutting and return values are
// those of the plain function.
double PNGetIndexedPrivateProfileDouble(const char16_t *section, const char16_t *prefix, int32_t number,
                                        const char16_t *suffix, double defaultValue, const char16_t *file) {
  char16_t key[kIndexedKeyNameChars];
  return PNGetPrivateProfileDouble(section, MakeIndexedKeyName(prefix, number, suffix, key, kIndexedKeyNameChars),
                                   defaultValue, file);
}

int32_t PNGetIndexedPrivateProfileInt(const char16_t *section, const char16_t *prefix, int32_t number,
                                      const char16_t *suffix, int32_t defaultValue, const char16_t *file) {
  char16_t key[kIndexedKeyNameChars];
  return PNGetPrivateProfileInt(section, MakeIndexedKeyName(prefix, number, suffix, key, kIndexedKeyNameChars),
                                defaultValue, file);
}

// Reads into a local buffer first, then hands the text to CopyTosChar. With a null target nothing
// is copied, but the length is still returned.
int32_t PNGetPrivateProfilesChar(const char16_t *section, const char16_t *key, const char16_t *defaultValue,
                                 sChar **target, const char16_t *file) {
  char16_t value[kINIStringBufferChars];
  int32_t length = PNGetPrivateProfileString(section, key, defaultValue, value, ksCharBufferChars, file);
  if (target) CopyTosChar(SCHAR_TAG, target, value);
  return length;
}

int32_t PNGetIndexedPrivateProfilesChar(const char16_t *section, const char16_t *prefix, int32_t number,
                                        const char16_t *suffix, const char16_t *defaultValue, sChar **target,
                                        const char16_t *file) {
  char16_t key[kIndexedKeyNameChars];
  return PNGetPrivateProfilesChar(section, MakeIndexedKeyName(prefix, number, suffix, key, kIndexedKeyNameChars),
                                  defaultValue, target, file);
}

int32_t PNGetIndexedPrivateProfileString(const char16_t *section, const char16_t *prefix, int32_t number,
                                         const char16_t *suffix, const char16_t *defaultValue, char16_t *destination,
                                         int32_t destinationChars, const char16_t *file) {
  char16_t key[kIndexedKeyNameChars];
  return PNGetPrivateProfileString(section, MakeIndexedKeyName(prefix, number, suffix, key, kIndexedKeyNameChars),
                                   defaultValue, destination, destinationChars, file);
}

// The test is on the setting in the file, not on value: value is written when the stored setting
// differs from the default. With default 0, 3 in the file and value 5, it writes 5; with the key
// missing the read gives 0 and nothing is written. Source and target are separate, so a setting
// can be carried to another section, key or file.
int32_t PNWritePrivateProfileIntIfChanged(const char16_t *section, const char16_t *key, const char16_t *file,
                                          int32_t defaultValue, const char16_t *writeSection,
                                          const char16_t *writeKey, const char16_t *writeFile, int32_t value) {
  if (PNGetPrivateProfileInt(section, key, defaultValue, file) != defaultValue)
    PNWritePrivateProfileInt(writeSection, writeKey, value, writeFile);
  // Says only that the call has run: it is 1 whether or not something was written, and a failed
  // write is not passed on.
  return 1;
}

// Works as the integer form does. Comparing doubles with != is sound here because a missing key
// returns defaultValue itself and not a number read back from text.
int32_t PNWritePrivateProfileDoubleIfChanged(const char16_t *section, const char16_t *key, const char16_t *file,
                                             double defaultValue, const char16_t *writeSection,
                                             const char16_t *writeKey, const char16_t *writeFile, double value) {
  if (PNGetPrivateProfileDouble(section, key, defaultValue, file) != defaultValue)
    PNWritePrivateProfileDouble(writeSection, writeKey, value, writeFile);
  return 1;
}

// The stored text has the precision of "%f" and no trailing zeros: 5.0 is stored as "5" and
// 0.1234567 as "0.123457". A value read back may therefore differ from the one written.
int32_t PNWritePrivateProfileDouble(const char16_t *section, const char16_t *key, double value, const char16_t *file) {
  char16_t text[kDoubleBufferChars];
  DoubleText(value, text, kDoubleBufferChars);
  return PNWritePrivateProfileString(section, key, text, file);
}

int32_t PNWriteIndexedPrivateProfileDouble(const char16_t *section, const char16_t *prefix, int32_t number,
                                           const char16_t *suffix, double value, const char16_t *file) {
  char16_t key[kIndexedKeyNameChars];
  return PNWritePrivateProfileDouble(section, MakeIndexedKeyName(prefix, number, suffix, key, kIndexedKeyNameChars),
                                     value, file);
}

int32_t PNWriteIndexedPrivateProfileInt(const char16_t *section, const char16_t *prefix, int32_t number,
                                        const char16_t *suffix, int32_t value, const char16_t *file) {
  char16_t key[kIndexedKeyNameChars];
  return PNWritePrivateProfileInt(section, MakeIndexedKeyName(prefix, number, suffix, key, kIndexedKeyNameChars),
                                  value, file);
}

int32_t PNWriteIndexedPrivateProfileString(const char16_t *section, const char16_t *prefix, int32_t number,
                                           const char16_t *suffix, const char16_t *value, const char16_t *file) {
  char16_t key[kIndexedKeyNameChars];
  return PNWritePrivateProfileString(section, MakeIndexedKeyName(prefix, number, suffix, key, kIndexedKeyNameChars),
                                     value, file);
}

// Passes the text on through sCharPtr. Should that pointer be null, the string writer removes the
// key instead of storing an empty value.
int32_t PNWriteIndexedPrivateProfilesChar(const char16_t *section, const char16_t *prefix, int32_t number,
                                          const char16_t *suffix, const sChar *value, const char16_t *file) {
  return PNWriteIndexedPrivateProfileString(section, prefix, number, suffix, sCharPtr(value), file);
}

int32_t PNWritePrivateProfilesChar(const char16_t *section, const char16_t *key, const sChar *value,
                                   const char16_t *file) {
  return PNWritePrivateProfileString(section, key, sCharPtr(value), file);
}

// ---- Defaults and loads -----------------------------------------------------------------------------------

void SetDefaultINISettings() {
  // Has to run before the first LoadINISettings, because Current rows take the field's value as
  // their default. Run between two loads, it would throw away what the first one found.
  if (!gGlobals) return;
  for (const INIKeyDefinition &k : kINIKeys) {
    // Three kinds of row are left alone: those of other start-up steps, those whose field belongs
    // to other code, and those without a field. Literal rows are set too, so their fields hold a
    // sensible value even before a load.
    if (k.phase != KeyPhase::Load || k.defaultKind == KeyDefault::Kept || !k.offset) continue;
    switch (k.kind) {
      case KeyKind::Int: IntField(k.offset) = k.intDefault; break;
      case KeyKind::Text: WStrCpy(TextField(k.offset), k.width, k.textDefault); break;
      case KeyKind::Columns:
        for (uint32_t n = 0; n < kExplorerColumnCount; ++n) {
          // Columns 0 to 3 get -1, 1, 2 and 11, and columns 4 to 31 get 0. Writing the zeros also
          // clears a longer list left by an earlier load.
          IntField(k.offset + 4 * n) = n < std::size(kExplorerColumnDefaults) ? kExplorerColumnDefaults[n] : 0;
          IntField(k.offset + kExplorerColumnWidthsAfter + 4 * n) = 0;
        }
        break;
      case KeyKind::TestingCode: break;  // the flag is only ever switched on
    }
  }
}

// Reads the autoload rows from [System Settings] of the given file, passing over the section and
// file named in the table. The values land in the same fields and so become the defaults of the
// later [Autoload] read: EnableAutoloadLibraries=0 here holds unless KPN.INI has its own value.
int32_t LoadLegacyAutoloadSettings(const char16_t *path) {
  if (!gGlobals) return 1;
  // LoadINISettings has a pass of its own open when it calls this function, so passes have to be
  // able to nest.
  ProfilePass pass;
  for (const INIKeyDefinition &k : kINIKeys)
    if (k.legacyAutoload) ReadIntoField(k, u"System Settings", path);
  return 1;
}

// Loads one user file together with the KPN.INI rows of the Load phase, into the stored settings
// and a few block fields. It may run more than once; Current rows then build on the earlier
// result. Returns 1 even without a block.
int32_t LoadINISettings(const char16_t *path) {
  if (!gGlobals) return 1;
  ProfilePass pass;  // each file is parsed once for the whole load
  // Has to come before the main loop. Read afterwards, the values of the user file would replace
  // those of [Autoload] in KPN.INI instead of serving as their defaults.
  LoadLegacyAutoloadSettings(path);
  for (const INIKeyDefinition &k : kINIKeys)
    if (k.phase == KeyPhase::Load && k.kind == KeyKind::TestingCode) ReadTestingCode(k);
  // Fills the section name that SectionOf returns for the rows of the next loop.
  BuildUserNameSection();
  for (const INIKeyDefinition &k : kINIKeys)
    if (k.phase == KeyPhase::Load && k.file == KeyFile::UserSection) ReadIntoField(k, SectionOf(k), path);
  // The remaining Load rows in table order. Per-user rows were read by the loop above and are
  // skipped.
  for (const INIKeyDefinition &k : kINIKeys) {
    if (k.phase != KeyPhase::Load || k.file == KeyFile::UserSection) continue;
    switch (k.kind) {
      case KeyKind::Int:
      // SectionOf and FileOf choose the place for each row, so one loop serves both KPN.INI and
      // the user file.
      case KeyKind::Text: ReadIntoField(k, SectionOf(k), FileOf(k, path)); break;
      case KeyKind::Columns: ReadExplorerColumns(k, path); break;
      case KeyKind::TestingCode: break;  // read above
    }
  }
  // Applied after the reads, so it also holds for a value from the file. The default 514 becomes
  // 642, as 128 is added and 256 was not set; a stored 256 becomes 128.
  int32_t &linkFlags = gGlobals->StoredSettings.LinkFlags;
  linkFlags = (linkFlags | kLinkFlagsSet) & ~kLinkFlagsCleared;
  return 1;
}

// The loads write only the stored settings; this makes them current. LoadUserINIFiles calls it
// after each load.
void CopyStoredSettingsToCurrent() {
  if (!gGlobals) return;
  // The current copy's two lists are the block's own, not settings: they survive the copy, so that a
  // list filled before a copy is neither lost nor leaked.
  EngineSettings &current = gGlobals->CurrentSettings;
  const LinkedList lineTypes = current.LineTypes, lineWeights = current.LineWeights;
  // Copies the whole structure, so a new setting in EngineSettings needs no line here. A new
  // member that belongs to the current copy alone, as the two lists do, has to be saved before
  // this and put back after it.
  std::memcpy(static_cast<void *>(&current), &gGlobals->StoredSettings, sizeof(EngineSettings));
  current.LineTypes = lineTypes;
  current.LineWeights = lineWeights;
}

// The first start-up step, since the later ones need the user data folder it settles. It needs
// only the module folder in the block and reads the overrides from "krvn.ini" there.
void LoadFolderINISettings() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return;
  cFilePath folderFile(gv->ModuleFolder);  // the module folder ends with its separator
  // Name and extension are separate parts of cFilePath, so the dot belongs to the extension.
  folderFile.SetString(cFilePath::kName, u"krvn");
  folderFile.SetString(cFilePath::kExtension, u".ini");
  char16_t path[kFolderChars];
  folderFile.Build(path, kFolderChars);
  const INIKeyDefinition *product = FindRow(KeyPhase::Folder, u"ProductApplicationDataDir");
  const INIKeyDefinition *user = FindRow(KeyPhase::Folder, u"UserApplicationDataDir");
  // The 1024 characters of the table rows and a terminator, the same size as the buffer
  // FolderFromOverride copies the value into.
  char16_t productValue[1025], userValue[1025];
  {
    // Covers just the two reads of the same file and ends with the block, before
    // ResolveDataFolders starts creating folders.
    ProfilePass pass;
    PNGetPrivateProfileString(product->section, product->key, product->textDefault, productValue, 1025, path);
    PNGetPrivateProfileString(user->section, user->key, user->textDefault, userValue, 1025, path);
  }
  // Both folders are resolved and created in one call; a key missing from the file leads to the
  // default folder there.
  ResolveDataFolders(productValue, userValue);
}

// Runs after LoadFolderINISettings, because the bootstrap path is built from the user data folder.
// That KPN.INI may name another folder in INIFileDir, and the KPN.INI in that folder is the
// program INI file from then on.
void LoadINIFolderSetting() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return;
  char16_t bootFile[kFolderChars];
  DefaultProgramINIFile(bootFile, kFolderChars);
  // The default is the folder that holds the bootstrap file: <user data folder>/Settings.
  cFilePath settingsFolder(bootFile);
  // Emptying name and extension leaves the folder: "D:/Data/Settings/KPN.INI" becomes
  // "D:/Data/Settings/", and DirTrim then takes off the last "/". ResolveINIFolder puts a "/" back
  // at the end.
  settingsFolder.SetString(cFilePath::kName, u"");
  settingsFolder.SetString(cFilePath::kExtension, u"");
  char16_t defaultFolder[kFolderChars];
  settingsFolder.Build(defaultFolder, kFolderChars);
  DirTrim(defaultFolder);
  const INIKeyDefinition *k = FindRow(KeyPhase::Boot, u"INIFileDir");
  char16_t value[1025];
  // The table row supplies only section and key; the default is the folder found above.
  // ResolveINIFolder thus gets a null-terminated path even when the key is missing, and falls back
  // on its own "Settings" folder only when the key is present but empty.
  PNGetPrivateProfileString(k->section, k->key, defaultFolder, value, 1025, bootFile);
  ResolveINIFolder(value);
}

// Needs the program INI path, so LoadINIFolderSetting comes first. It also sets
// UseMyDocumentsFolder, which LoadUserINIFiles tests later.
void LoadProgramINISettings() {
  if (!gGlobals) return;
  {
    ProfilePass pass;
    for (const INIKeyDefinition &k : kINIKeys) {
      if (k.phase != KeyPhase::Program) continue;
      // A log switched on before the INI is read (by the host) stays on.
      if (k.offset == offsetof(GlobalVariables, EventLogEnabled) && gGlobals->EventLogEnabled != 0) continue;
      // The rows of this phase are Literal, so a missing key sets the field to the table's default
      // whatever it held before.
      ReadIntoField(k, k.section, ProgramINIFile());
    }
  }
  // Comes after the reads so that EventLogEnabled is settled, and sets the log's files before the
  // log is started.
  SetEventLogFiles();
  StartEventLog();
}

// Builds both user file paths, loads the first file and makes it current, then does the same with
// the documents file if that is switched on. The callback may be null; it runs once, after the
// first load, and its result is not used.
int32_t LoadUserINIFiles(int32_t (*loadAutoloadList)()) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return 1;
  // No separator stands between the two parts because ResolveINIFolder ends the INI folder in "/":
  // "D:/Data/Settings/" and "Host" give "D:/Data/Settings/Host.INI".
  WFormat(gv->UserINIFile, kFolderChars, u"%ls%ls.INI", gv->INIFolder, gv->ModuleBaseName);
  char16_t documentsSettings[kFolderChars];
  // Creates the documents folders as a side effect, even when UseMyDocumentsFolder is 0. The path
  // comes back ending in "/", so the name can follow directly.
  GetDocumentsDataFolder(documentsSettings, u"Settings");
  WFormat(gv->DocumentsUserINIFile, kFolderChars, u"%ls%ls.INI", documentsSettings, gv->ModuleBaseName);
  // Points at the block's own path and is set before the load, so it names the file being read
  // while the load and the callback run.
  gv->UserINIFileInForce = gv->UserINIFile;
  LoadINISettings(gv->UserINIFile);
  // Placed before the copy, so that changes the callback makes to the stored settings also reach
  // the current ones.
  if (loadAutoloadList) loadAutoloadList();
  CopyStoredSettingsToCurrent();
  if (gv->UseMyDocumentsFolder != 0) {
    gv->UserINIFileInForce = gv->DocumentsUserINIFile;
    // Loaded on top of the first file without resetting the defaults: keys the documents file
    // lacks keep the values of the first file. The KPN.INI rows are read a second time as well.
    LoadINISettings(gv->DocumentsUserINIFile);
    CopyStoredSettingsToCurrent();
  }
  return 1;
}

// Tests access by doing it: raises a counter in the program INI file and reads it back. With 41 in
// a file that cannot be written, the second read gives 41 instead of 42, the message names the INI
// folder and the result is -1.
int32_t TestINIFileAccess() {
  if (!gGlobals) return -1;
  const INIKeyDefinition *k = FindRow(KeyPhase::Access, u"AccessTest");
  const char16_t *file = ProgramINIFile();
  const int32_t before = PNGetPrivateProfileInt(k->section, k->key, k->intDefault, file);
  // The counter wraps from the largest value to the smallest, as the integer read does; it only has
  // to change from one start to the next.
  const int32_t next = static_cast<int32_t>(static_cast<uint32_t>(before) + 1u);
  // The write's own result is not used, as the read that follows decides.
  PNWritePrivateProfileInt(k->section, k->key, next, file);
  const int32_t after = PNGetPrivateProfileInt(k->section, k->key, -1, file);
  if (after == next) return 1;
  DisplayCoreStringMsgBox(nullptr, kNeedFullAccessTextID, 0, MB_ICONERROR, gGlobals->INIFolder, nullptr);
  return -1;
}

// Both rows of this phase are Kept: a missing key leaves the value other code has put into the
// field, and the 0 in the table is not used.
void LoadLateINISettings() {
  if (!gGlobals) return;
  ProfilePass pass;
  for (const INIKeyDefinition &k : kINIKeys)
    if (k.phase == KeyPhase::Late) ReadIntoField(k, k.section, ProgramINIFile());
}
