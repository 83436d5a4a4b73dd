/*
** GlobalVariables: the one block of shared data through which the separately built modules meet
** (the engine module, the two host modules and the user-interface module).
**
** The layout is a binary contract, fixed byte by byte: every field sits at its documented byte offset,
** and a function slot is named by its offset (GVSlot below). Ranges that later subsystems lay out are
** reserved at their offsets so the layout never moves; a subsystem that names a field inside a reserved
** range carves it out here and adds its static_assert. The engine module owns the only instance (static,
** zeroed at start-up); each deliverable keeps one pointer to it, gGlobals.
**
** Texts are zero-terminated UTF-16 in fields of n characters; writers store at most n-1 characters.
** A slot is an 8-byte function address, 0 when empty.
*/
#pragma once
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "inc/EngineSettings.h"
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

// The handshake triple every module initialisation is given.
constexpr int32_t kSystemSize = 64;
// Size alone cannot tell two layouts apart: exchanging two int32_t fields of the block leaves it
// at 70,792 bytes. This second number of the handshake is what can differ in such a case, so it
// belongs with any change to the meaning of an offset or a slot.
constexpr int32_t kInterfaceVersion = 1802;
// Written out as a number and held to the real size by the first static_assert after the struct.
// The check value on the next line is derived from it, -70792 here, so a change of size is entered
// once and both follow.
constexpr int32_t kGlobalVariablesSize = 70792;
constexpr int32_t kBlockCheckValue = -kGlobalVariablesSize;

// The engine's own version, written into the header and reconciled by every module initialisation.
constexpr int32_t kEngineMajorVersion = 18;
constexpr int32_t kEngineMinorVersion = 2;
constexpr int32_t kEngineBuildNumber = 800;
constexpr int32_t kEngineReleaseLevel = 0;
// Year, month and day packed as decimal digits, year first, so a later build compares greater as a
// plain integer. Nothing derives it from the text form below: both have to be changed together.
constexpr int32_t kEngineBuildDate = 20171204;
// Build date and time texts are constants of the release, never the compiler's __DATE__.
constexpr const char16_t *kEngineBuildDateText = u"Dec  4 2017";
// Being fixed texts, the date and time stay the same however often the modules are rebuilt, so
// separately built modules of one release carry identical texts.
constexpr const char16_t *kEngineBuildTimeText = u"07:50:34";

// One row of the block's region table: a library's region code and the region's name. The table ends
// at the first row whose name is empty.
struct RegionTableRow {
  // The code does not mark the end of the table; a walk has to test Name instead. Any code value,
  // 0 included, can therefore stand in a valid row.
  int32_t Code;
  // Tested before the row is used, since the closing row has no region. The row only points at the
  // text and does not own it, so the text must live as long as the table.
  const char16_t *Name;
};

// To name a field inside a reserved range, split the range so that the byte counts still add up.
// An int32_t at 66828 would turn Reserved66828[12] into the field followed by Reserved66832[8]; 4
// + 8 is still 12, so nothing behind it moves. A pointer or a LinkedList needs an offset that is a
// multiple of 8, otherwise the compiler inserts padding and the later fields shift. Modules
// compile these offsets in, so all of them must be built from the same layout.
struct GlobalVariables {
  // The ten slots from here to HourGlassCursorOffSlot fill bytes 0 to 79 and are the same memory
  // that GVSlot reaches with offsets 0 to 72. Assigning the field or assigning through GVSlot has
  // the same effect.
  void *DisplayCADTextSlot;
  void *FlushCADDisplayTextBufferSlot;
  void *GetStringSlot;
  void *DisplayCADMsgSlot;
  void *DisplayMsgBoxSlot;
  void *AllocateMemorySlot;
  void *ReleaseMemorySlot;
  void *ReleaseListMemorySlot;
  void *HourGlassCursorOnSlot;
  void *HourGlassCursorOffSlot;
  int32_t MajorVersion;
  int32_t MinorVersion;
  int32_t BuildNumber;
  int32_t BuildDate;
  int32_t ReleaseLevel;
  int32_t VersionMismatch;
  // 250 characters of two bytes take 500 bytes, so the text runs from 104 to 603 and the reserved
  // range behind it begins at 604. A writer may store 249 characters and the closing zero; one
  // more would run into that range.
  char16_t VersionText[250];
  // The number in a reserved range's name is its own block offset, and the length brings it to the
  // next named field: 604 + 512 = 1116, where IsGeodrin sits. Keep both right when a range is
  // split, because the name is not checked by the compiler.
  uint8_t Reserved604[512];
  int32_t IsGeodrin;
  uint8_t Reserved1120[4];
  int32_t HostLanguageID;
  uint8_t Reserved1128[2168];
  void *HostMainWindow;
  uint8_t Reserved3304[4];
  int32_t CLAYInitialised;
  int32_t HostHeader3312;
  uint8_t Reserved3316[4];
  void *ModuleInstance;
  // The twelve flags from here to VIZGone are adjacent 32-bit fields, 3328 to 3372 in steps of 4,
  // and GVGoneFlagOffset repeats their offsets. The block starts zeroed, so each of them reads 0
  // until something sets it.
  int32_t HOSTGone;
  int32_t HOSTVRXGone;
  int32_t CIVILGone;
  int32_t CLAYGone;
  int32_t DBGone;
  int32_t DRVGone;
  int32_t RPTGone;
  int32_t PRKGone;
  int32_t PBBGone;
  int32_t JTNGone;
  int32_t DWGGone;
  int32_t VIZGone;
  void *UIModule;
  // Stands apart from the other gone flags because the 8-byte UIModule pointer lies between. A
  // loop stepping by 4 from HOSTGone must stop after VIZGone at 3372: the next two steps would hit
  // the halves of that pointer, not this flag.
  int32_t UIGone;
  uint8_t Reserved3388[4];
  int32_t HostCapabilityBits;
  uint8_t Reserved3396[4];
  void *ResourceIDCatSlot;
  void *DisplayCADResourceIDTextSlot;
  // The slot groups are plain arrays, and the index of a named slot is its offset less the group's
  // start, divided by 8. SLOT_RedrawPath is 3520, so (3520 - 3416) / 8 = 13 and it is
  // HostSlots[13]. The last entry, index 170, is SLOT_GetsCharGUID at 4776. Changing an array
  // length moves every group after it.
  void *HostSlots[171];
  // No enumerator of GVSlotOffset falls in this group, nor in the RPT, DRV, DB, PRK, PBB and VIZ
  // groups. Their entries keep their places all the same, because the named groups behind them
  // depend on the lengths.
  void *DWGSlots[148];
  void *CLAYSlots[132];
  void *RPTSlots[23];
  void *DRVSlots[91];
  void *DBSlots[155];
  void *UISlots[113];
  void *PRKSlots[76];
  void *PBBSlots[32];
  void *JTNSlots[118];
  void *VIZSlots[23];
  uint8_t Reserved12072[8];
  // Three more slots at 12080, 12088 and 12096, separated from VIZSlots by eight reserved bytes.
  // Indexing on from VIZSlots[22] would therefore land in the reserved bytes first, not here.
  void *ExtraSlots[3];
  int32_t HostKind;
  int32_t HostHeader12108;
  char16_t ProductTitle[250];
  char16_t HostTitle[250];
  char16_t HostVersionText[250];
  uint8_t Reserved13612[500];
  // The folder and path fields of 512 characters take 1,024 bytes and hold at most 511 characters,
  // while the name fields of 50 hold 49. A path joined from a folder and a file name has to be
  // bounded by the field it is written to, as the next field follows directly.
  char16_t ModuleFolder[512];
  char16_t ModuleBaseName[50];
  char16_t ModulePath[512];
  char16_t ModuleFileName[50];
  uint8_t Reserved16360[4];
  int32_t HostMajorVersion;
  int32_t HostMinorVersion;
  char16_t UserDataFolder[512];
  char16_t ProductDataFolder[512];
  char16_t MenusFolder[512];
  char16_t INIFolder[512];
  char16_t UserINIFile[512];
  char16_t DocumentsUserINIFile[512];
  uint8_t Reserved22516[4];
  // An address, not a third copy of the text, so it is null until set and the text it points at
  // must outlive its use. The four reserved bytes before it bring it from 22516 to 22520, a
  // multiple of 8 as a pointer needs.
  char16_t *UserINIFileInForce;
  char16_t ExtensionSettingsFile[512];
  char16_t DocumentsExtensionSettingsFile[512];
  char16_t *ExtensionSettingsFileInForce;
  char16_t ProgramINIFile[512];
  int32_t UseMyDocumentsFolder;
  // Kept as raw bytes, 25612 to 26747. Single values in such a range are reached by block offset;
  // GVInt32 with 25612 gives its first four bytes.
  uint8_t HostMenuFields[1136];
  int32_t EventLogEnabled;
  char16_t EventLogFile[512];
  char16_t PreviousEventLogFile[512];
  uint8_t Reserved28800[1048];
  // A LinkedList takes 16 bytes in this layout, as the step from 29848 to the next list at 29864
  // shows. It is embedded, not pointed to, so the zeroed block starts with its lists all zero
  // bytes.
  LinkedList LibraryFiles;
  LinkedList ParkingStandardFiles;
  // Refers to a record that others hold, so it has to be changed or cleared before that file is
  // freed; otherwise it is left pointing at released memory. The same goes for
  // CurrentBoardingBridgeFile, whose record may belong to a drawing's pool instead of the open
  // files.
  ParkingLayoutStandardFile *CurrentParkingStandardFile;  // the current parking standards file
  LinkedList BoardingBridgeLibraryFiles;
  BoardingBridgeLibraryFile *CurrentBoardingBridgeFile;  // one of the open files or a drawing's pool
  LinkedList JunctionStandardFiles;
  uint8_t Reserved29928[8];
  char16_t UserLibraryFolder[512];
  char16_t ProductLibraryFolder[512];
  char16_t SharedLibraryFolder[512];
  uint8_t AutoloadSettings[1032];
  char16_t CachedDataFolder[512];
  LinkedList AutoloadLibraries;
  uint8_t Reserved35080[8];
  LinkedList Units;
  int32_t MeasurementSystem;
  uint8_t Reserved35108[4];
  LinkedList PathPointPools;
  // The same setting lies 8,528 bytes apart in the two areas: ShowDialogs is at 35132 here and at
  // 43660 in the working copy. A change made here does not reach the modules until the area is
  // copied.
  EngineSettings StoredSettings;   // the INI values as read
  // Since a load of a user INI file copies the whole stored area over this one, a value changed
  // only here is lost at that moment. The copy takes the list heads with it, which is why
  // LineTypes and LineWeights can be filled only afterwards.
  EngineSettings CurrentSettings;  // the working copy
  void *CurrentCADDrawing;
  char16_t ScriptsFolder[512];  // the product data folder's "Scripts" folder
  LinkedList ExternalEntityFunctions;
  int32_t HostStartedWithPL;
  int32_t IsConsoleHost;
  uint8_t Reserved53240[8];
  LinkedList DrawingSettingsList;
  // Embedded whole, from 53264 to 66639, so its 13,376 bytes are part of the block's contract. A
  // field added to DrawingSettings would shift everything behind it and trip the asserts below.
  DrawingSettings TemplateDrawingSettings;  // every new drawing's settings are copied from it
  // Also embedded whole, at 120 bytes, the same as PreviewReport further down. Growing MainReport
  // would therefore move fields in two places of the block.
  MainReport MissingSubReportSource;  // the sub-reports AddMissingSubReports adds from
  uint8_t Reserved66760[8];
  void *DwgScreenSettings;
  // With 0 kept for no pass, the numbers a pass can carry run from 1 to 65535.
  uint16_t UpdatePassNumber;  // the controlled-object update pass under way; 0 none
  uint8_t Reserved66778[6];
  int32_t HostHeader66784;
  uint8_t Reserved66788[8];
  int32_t HiddenTestingMode;
  int32_t RunMode;
  int32_t DebugGroundClearanceFlags;
  int32_t NeverUseNearSurfaceZWhenOffSurface;
  uint8_t Reserved66812[8];
  int32_t HostHeader66820;
  int32_t HostHeader66824;
  uint8_t Reserved66828[12];
  int32_t UseNoneTrigEnvCode;
  uint8_t Reserved66844[132];
  int32_t Quiet;
  // Combine and test it with bit operations, not by comparing it with a level: several bits can be
  // set at once, and only the value 0 means that nothing is drawn or snapped to.
  uint32_t GlobalDrawLevel;        // what the host's requests draw and snap to (a bit set; 0 nothing)
  // Sixteen bits wide, so the command after 65535 brings it back to 0. Change stamps copied from
  // it can be compared for equality, but a greater stamp is not always the later one, and stamps
  // 65,536 commands apart look the same.
  uint16_t CommandCounter;         // raised by the host layer per command; copied into change stamps
  uint8_t Reserved66986[2];
  int32_t MapIncompatibility;      // the host moves grips with an extra leading entry (see grip moves)
  uint8_t Reserved66992[2948];
  // The report processor's switches: the built-in preview reports' two flag words and clearance offset
  // (internal units), the outline hook word (0 off) and the tow-line switch (1 from start-up).
  uint32_t PreviewReportFlags[2];
  // In internal units, so a value in drawing or display units has to be converted before it is
  // stored here.
  int32_t PreviewClearanceOffset;
  int32_t OutlineHook;
  // The block itself starts as zeros, so the start-up value 1 has to be assigned explicitly;
  // clearing the block again would leave the switch off.
  int32_t TowLineSwitch;
  int32_t DisableMemoryCache;
  uint8_t Reserved69964[4];
  int32_t DebugTraceIndent;
  int32_t DebugTraceSuppression;
  uint8_t Reserved69976[4];
  int32_t BoardingBridgeTestFlags;  // read only: non-zero builds the demonstration stand
  MainReport PreviewReport;  // drawn while a path is dragged
  // Nineteen pointers into sub-reports, 152 bytes. In the zeroed block each entry is null until a
  // sub-report has been picked for it, so test an entry before following it.
  SubReport_Header *PreviewSubReports[19];  // the preview's sub-reports the report processor picks
  uint8_t Reserved70256[8];
  // 252 characters, not the 250 of the title fields, so its writers are bounded at 251. Its 504
  // bytes end exactly at 70768, where the list behind it starts on a multiple of 8.
  char16_t UserNameSection[252];
  LinkedList FeatureLineCodes;
  // The last field: 70784 + 8 = 70792, the full size. Anything added after it enlarges the block
  // and so changes the size and check value of the handshake.
  const RegionTableRow *RegionTable;  // the built-in regions, set at start-up

};

// Catches growth or shrinkage of the block as a whole. The per-field asserts are needed besides
// it, because two fields that change places, or a range split wrongly and made up for later, leave
// the total as it was.
static_assert(sizeof(GlobalVariables) == kGlobalVariablesSize, "GlobalVariables is 70,792 bytes");
// The expected offsets are written out by hand, independent of the struct, so a wrong length shows
// up when compiling and not as a module reading another module's field. When many fail together,
// look just before the lowest failing offset: one wrong length shifts all that follows.
static_assert(offsetof(GlobalVariables, DisplayCADTextSlot) == 0);
static_assert(offsetof(GlobalVariables, FlushCADDisplayTextBufferSlot) == 8);
static_assert(offsetof(GlobalVariables, GetStringSlot) == 16);
static_assert(offsetof(GlobalVariables, DisplayCADMsgSlot) == 24);
static_assert(offsetof(GlobalVariables, DisplayMsgBoxSlot) == 32);
static_assert(offsetof(GlobalVariables, AllocateMemorySlot) == 40);
static_assert(offsetof(GlobalVariables, ReleaseMemorySlot) == 48);
static_assert(offsetof(GlobalVariables, ReleaseListMemorySlot) == 56);
static_assert(offsetof(GlobalVariables, HourGlassCursorOnSlot) == 64);
static_assert(offsetof(GlobalVariables, HourGlassCursorOffSlot) == 72);
static_assert(offsetof(GlobalVariables, MajorVersion) == 80);
static_assert(offsetof(GlobalVariables, MinorVersion) == 84);
static_assert(offsetof(GlobalVariables, BuildNumber) == 88);
static_assert(offsetof(GlobalVariables, BuildDate) == 92);
static_assert(offsetof(GlobalVariables, ReleaseLevel) == 96);
static_assert(offsetof(GlobalVariables, VersionMismatch) == 100);
static_assert(offsetof(GlobalVariables, VersionText) == 104);
static_assert(offsetof(GlobalVariables, IsGeodrin) == 1116);
static_assert(offsetof(GlobalVariables, HostLanguageID) == 1124);
static_assert(offsetof(GlobalVariables, HostMainWindow) == 3296);
static_assert(offsetof(GlobalVariables, CLAYInitialised) == 3308);
static_assert(offsetof(GlobalVariables, HostHeader3312) == 3312);
static_assert(offsetof(GlobalVariables, ModuleInstance) == 3320);
static_assert(offsetof(GlobalVariables, HOSTGone) == 3328);
static_assert(offsetof(GlobalVariables, HOSTVRXGone) == 3332);
static_assert(offsetof(GlobalVariables, CIVILGone) == 3336);
static_assert(offsetof(GlobalVariables, CLAYGone) == 3340);
static_assert(offsetof(GlobalVariables, DBGone) == 3344);
static_assert(offsetof(GlobalVariables, DRVGone) == 3348);
static_assert(offsetof(GlobalVariables, RPTGone) == 3352);
static_assert(offsetof(GlobalVariables, PRKGone) == 3356);
static_assert(offsetof(GlobalVariables, PBBGone) == 3360);
static_assert(offsetof(GlobalVariables, JTNGone) == 3364);
static_assert(offsetof(GlobalVariables, DWGGone) == 3368);
static_assert(offsetof(GlobalVariables, VIZGone) == 3372);
static_assert(offsetof(GlobalVariables, UIModule) == 3376);
static_assert(offsetof(GlobalVariables, UIGone) == 3384);
static_assert(offsetof(GlobalVariables, HostCapabilityBits) == 3392);
static_assert(offsetof(GlobalVariables, ResourceIDCatSlot) == 3400);
static_assert(offsetof(GlobalVariables, DisplayCADResourceIDTextSlot) == 3408);
static_assert(offsetof(GlobalVariables, HostSlots) == 3416);
static_assert(offsetof(GlobalVariables, DWGSlots) == 4784);
static_assert(offsetof(GlobalVariables, CLAYSlots) == 5968);
static_assert(offsetof(GlobalVariables, RPTSlots) == 7024);
static_assert(offsetof(GlobalVariables, DRVSlots) == 7208);
static_assert(offsetof(GlobalVariables, DBSlots) == 7936);
static_assert(offsetof(GlobalVariables, UISlots) == 9176);
static_assert(offsetof(GlobalVariables, PRKSlots) == 10080);
static_assert(offsetof(GlobalVariables, PBBSlots) == 10688);
static_assert(offsetof(GlobalVariables, JTNSlots) == 10944);
static_assert(offsetof(GlobalVariables, VIZSlots) == 11888);
static_assert(offsetof(GlobalVariables, ExtraSlots) == 12080);
static_assert(offsetof(GlobalVariables, HostKind) == 12104);
static_assert(offsetof(GlobalVariables, HostHeader12108) == 12108);
static_assert(offsetof(GlobalVariables, ProductTitle) == 12112);
static_assert(offsetof(GlobalVariables, HostTitle) == 12612);
static_assert(offsetof(GlobalVariables, HostVersionText) == 13112);
static_assert(offsetof(GlobalVariables, ModuleFolder) == 14112);
static_assert(offsetof(GlobalVariables, ModuleBaseName) == 15136);
static_assert(offsetof(GlobalVariables, ModulePath) == 15236);
static_assert(offsetof(GlobalVariables, ModuleFileName) == 16260);
static_assert(offsetof(GlobalVariables, HostMajorVersion) == 16364);
static_assert(offsetof(GlobalVariables, HostMinorVersion) == 16368);
static_assert(offsetof(GlobalVariables, UserDataFolder) == 16372);
static_assert(offsetof(GlobalVariables, ProductDataFolder) == 17396);
static_assert(offsetof(GlobalVariables, MenusFolder) == 18420);
static_assert(offsetof(GlobalVariables, INIFolder) == 19444);
static_assert(offsetof(GlobalVariables, UserINIFile) == 20468);
static_assert(offsetof(GlobalVariables, DocumentsUserINIFile) == 21492);
static_assert(offsetof(GlobalVariables, UserINIFileInForce) == 22520);
static_assert(offsetof(GlobalVariables, ExtensionSettingsFile) == 22528);
static_assert(offsetof(GlobalVariables, DocumentsExtensionSettingsFile) == 23552);
static_assert(offsetof(GlobalVariables, ExtensionSettingsFileInForce) == 24576);
static_assert(offsetof(GlobalVariables, ProgramINIFile) == 24584);
static_assert(offsetof(GlobalVariables, UseMyDocumentsFolder) == 25608);
static_assert(offsetof(GlobalVariables, HostMenuFields) == 25612);
static_assert(offsetof(GlobalVariables, EventLogEnabled) == 26748);
static_assert(offsetof(GlobalVariables, EventLogFile) == 26752);
static_assert(offsetof(GlobalVariables, PreviousEventLogFile) == 27776);
static_assert(offsetof(GlobalVariables, LibraryFiles) == 29848);
static_assert(offsetof(GlobalVariables, ParkingStandardFiles) == 29864);
static_assert(offsetof(GlobalVariables, CurrentParkingStandardFile) == 29880);
static_assert(offsetof(GlobalVariables, BoardingBridgeLibraryFiles) == 29888);
static_assert(offsetof(GlobalVariables, JunctionStandardFiles) == 29912);
static_assert(offsetof(GlobalVariables, CurrentBoardingBridgeFile) == 29904);
static_assert(offsetof(GlobalVariables, UserLibraryFolder) == 29936);
static_assert(offsetof(GlobalVariables, ProductLibraryFolder) == 30960);
static_assert(offsetof(GlobalVariables, SharedLibraryFolder) == 31984);
static_assert(offsetof(GlobalVariables, AutoloadSettings) == 33008);
static_assert(offsetof(GlobalVariables, CachedDataFolder) == 34040);
static_assert(offsetof(GlobalVariables, AutoloadLibraries) == 35064);
static_assert(offsetof(GlobalVariables, Units) == 35088);
static_assert(offsetof(GlobalVariables, MeasurementSystem) == 35104);
static_assert(offsetof(GlobalVariables, PathPointPools) == 35112);
// This offset and the next must agree with kStoredSettingsOffset and kCurrentSettingsOffset, from
// which the settings header checks its own fields. The areas join without a gap: 35128 + 8528 =
// 43656, and 43656 + 8528 = 52184, where CurrentCADDrawing starts.
static_assert(offsetof(GlobalVariables, StoredSettings) == 35128);
static_assert(offsetof(GlobalVariables, CurrentSettings) == 43656);
static_assert(offsetof(GlobalVariables, CurrentCADDrawing) == 52184);
static_assert(offsetof(GlobalVariables, ExternalEntityFunctions) == 53216);
static_assert(offsetof(GlobalVariables, HostStartedWithPL) == 53232);
static_assert(offsetof(GlobalVariables, IsConsoleHost) == 53236);
static_assert(offsetof(GlobalVariables, DrawingSettingsList) == 53248);
static_assert(offsetof(GlobalVariables, TemplateDrawingSettings) == 53264);
// Adds two offsets to check a field inside the embedded structure: 53264 for the template plus
// 11424 within DrawingSettings gives 64688. The assert on the template alone would not notice
// fields moving about inside it.
static_assert(offsetof(GlobalVariables, TemplateDrawingSettings) +
                  offsetof(DrawingSettings, DefaultMainReportSettings) == 64688);
static_assert(offsetof(GlobalVariables, ScriptsFolder) == 52192);
static_assert(offsetof(GlobalVariables, MissingSubReportSource) == 66640);
// Checks the inside of the embedded report in the same way: SubReports lies 104 bytes into
// MainReport, 66640 + 104 = 66744.
static_assert(offsetof(GlobalVariables, MissingSubReportSource.SubReports) == 66744);
static_assert(offsetof(GlobalVariables, DwgScreenSettings) == 66768);
static_assert(offsetof(GlobalVariables, UpdatePassNumber) == 66776);
static_assert(offsetof(GlobalVariables, HostHeader66784) == 66784);
static_assert(offsetof(GlobalVariables, HiddenTestingMode) == 66796);
static_assert(offsetof(GlobalVariables, RunMode) == 66800);
static_assert(offsetof(GlobalVariables, DebugGroundClearanceFlags) == 66804);
static_assert(offsetof(GlobalVariables, NeverUseNearSurfaceZWhenOffSurface) == 66808);
static_assert(offsetof(GlobalVariables, HostHeader66820) == 66820);
static_assert(offsetof(GlobalVariables, HostHeader66824) == 66824);
static_assert(offsetof(GlobalVariables, UseNoneTrigEnvCode) == 66840);
static_assert(offsetof(GlobalVariables, Quiet) == 66976);
static_assert(offsetof(GlobalVariables, GlobalDrawLevel) == 66980);
static_assert(offsetof(GlobalVariables, CommandCounter) == 66984);
static_assert(offsetof(GlobalVariables, MapIncompatibility) == 66988);
static_assert(offsetof(GlobalVariables, PreviewReportFlags) == 69940);
static_assert(offsetof(GlobalVariables, DisableMemoryCache) == 69960);
static_assert(offsetof(GlobalVariables, DebugTraceIndent) == 69968);
static_assert(offsetof(GlobalVariables, DebugTraceSuppression) == 69972);
static_assert(offsetof(GlobalVariables, PreviewReport) == 69984);
static_assert(offsetof(GlobalVariables, BoardingBridgeTestFlags) == 69980);
static_assert(offsetof(GlobalVariables, PreviewSubReports) == 70104);
static_assert(offsetof(GlobalVariables, UserNameSection) == 70264);
static_assert(offsetof(GlobalVariables, FeatureLineCodes) == 70768);
static_assert(offsetof(GlobalVariables, RegionTable) == 70784);

// Byte offsets of the named function slots.
enum GVSlotOffset : uint32_t {
  // Bytes 0 to 72 are the header slots, which lie outside the group arrays. Offset 0 is a valid
  // slot here, so it cannot double as a marker for no slot.
  SLOT_DisplayCADText = 0,
  SLOT_FlushCADDisplayTextBuffer = 8,
  SLOT_GetString = 16,
  SLOT_DisplayCADMsg = 24,
  SLOT_DisplayMsgBox = 32,
  SLOT_AllocateMemory = 40,
  SLOT_ReleaseMemory = 48,
  SLOT_ReleaseListMemory = 56,
  SLOT_HourGlassCursorOn = 64,
  SLOT_HourGlassCursorOff = 72,
  // This slot and the next sit directly before HostSlots and belong to no group array; an index
  // computed from 3416 would come out negative for them.
  SLOT_ResourceIDCat = 3400,
  SLOT_DisplayCADResourceIDText = 3408,
  // Index 0 of HostSlots. Offsets left out of the list, such as 3440 and 3448, are still slots of
  // the block and must not be taken for free space.
  SLOT_HOSTSystemSize = 3416,
  SLOT_HOSTSystemDebug = 3424,
  SLOT_GetHOSTDetails = 3432,
  SLOT_GetHOSTVRXDetails = 3456,
  SLOT_FlushCADGraphics = 3480,
  SLOT_GetCurrentCADDwgDatabasePtr = 3496,
  SLOT_RedrawPath = 3520,
  SLOT_HighlightPath = 3528,
  SLOT_CurrentDrawingSettingsPtr = 3560,
  SLOT_GetLoadedLineTypes = 3568,
  SLOT_GetLoadedLineWeights = 3576,
  SLOT_SavePathUndoData = 3592,
  SLOT_CompairCADObjectIds = 3600,
  SLOT_CopyCADObjectId = 3608,
  SLOT_MarkSubCommandForUndo = 3632,
  SLOT_IsXRefDrawing = 3648,
  SLOT_CreateReportLayers = 3656,
  SLOT_GetLayerName = 3664,
  SLOT_DisplayCADStatus = 3672,
  SLOT_ImportOldOstraneVehicle = 3688,
  SLOT_WriteDrawingSettingsToDrawing = 3696,
  SLOT_WritePathToDrawing = 3704,
  SLOT_PreCommandHostEnviromentCheck = 3736,
  SLOT_RecoverAllPathsLayersAndLinetypes = 3744,
  SLOT_GetHostLanguage = 3752,
  SLOT_CreatePathInDrawing = 3768,
  SLOT_OpenPathForEdit = 3776,
  SLOT_ClosePathAfterEdit = 3784,
  SLOT_GetLoadedLayers = 3800,
  SLOT_GetHostDocumentWindow = 3888,
  SLOT_IsMelbrinCadEntityErased = 3944,
  SLOT_GetHostCadViewDetails = 3952,
  SLOT_StartInteractiveParkingRowCommandInHost = 3960,
  SLOT_SaveParkingRowToDrawing = 3968,
  SLOT_StartInteractiveCommandInHost = 4112,
  SLOT_SaveMelbrinCadEntityToDrawing = 4120,
  SLOT_CloneAuditExceptionList = 4136,
  SLOT_DropAuditExceptionList = 4144,
  SLOT_DropAuditException = 4152,
  SLOT_GetCurrentSelectionSetMelbrinCadEntity = 4168,
  SLOT_OpenMelbrinCadEntityForEdit = 4176,
  SLOT_DeleteMelbrinCadEntity = 4184,
  SLOT_CopyMelbrinCadEntity = 4200,
  SLOT_InsertMelbrinCadEntityIntoDwgOrSaveUndoData = 4240,
  SLOT_ValidateMelbrinCadEntityLayers = 4304,
  SLOT_DrawDimensionArray = 4328,
  SLOT_DrawDimension = 4336,
  SLOT_SetDimension = 4344,
  SLOT_ClearDimension = 4352,
  SLOT_SetDimensionArray = 4360,
  SLOT_ClearDimensionArray = 4368,
  SLOT_DebugExplodesPLineIntoDrawing = 4376,
  SLOT_RegenCADGraphics = 4392,
  SLOT_VendrakObjectChangeReactor = 4400,
  SLOT_ClearCADObjectId = 4408,
  SLOT_MaintainControlledEntities = 4416,
  SLOT_MaintainControlledSubEntity = 4424,
  SLOT_AddCadObjectChangeReactor = 4432,
  SLOT_GetDrawingExtents = 4480,
  SLOT_InsertPathIntoDrawing = 4512,
  SLOT_RecoverPathLayersAndLinetypes = 4520,
  SLOT_HostShowPleaseWaitDialog = 4528,
  SLOT_HostUpdatePleaseWaitDialog = 4536,
  SLOT_HostKillPleaseWaitDialog = 4544,
  SLOT_HostIsPleaseWaitDialogCancelling = 4552,
  SLOT_CurrentDrawingUORPerMasterUnit = 4560,
  SLOT_LogDesktopAnalyticsWayPoint = 4584,
  SLOT_GetGroundElevationAtPoint = 4648,
  SLOT_GetProfileElevationAtPoint = 4672,
  SLOT_GetElevationProfileFromSurface = 4688,
  SLOT_GetElevationProfilesFromSurface = 4696,
  SLOT_GetGroundElevationsAtsPline = 4704,
  // The Geodrin variants have slots of their own beside the general ones, so filling 4688 says
  // nothing about 4712. Test the very slot that is about to be called.
  SLOT_GetElevationProfileFromSurfaceGeodrin = 4712,
  SLOT_GetElevationProfilesFromSurfaceGeodrin = 4720,
  SLOT_GetGroundElevationsAtsPlineGeodrin = 4728,
  SLOT_GetGroundElevationAtPointGeodrin = 4736,
  SLOT_ListOfSurfacesGeodrin = 4744,
  SLOT_GetsCharGUID = 4776,
  // Index 0 of CLAYSlots. The group's names run up to SLOT_GenerateFileChecksum at 7016, which is
  // index 131, the last of its 132 entries.
  SLOT_CLAYSystemSize = 5968,
  SLOT_CLAYSystemDebug = 5976,
  SLOT_GetCLAYDetails = 5984,
  SLOT_GetLanguageCode = 5992,
  SLOT_GetLanguageCodeForHelp = 6000,
  SLOT_GetLanguageCodeForToolbars = 6008,
  SLOT_GetLanguageDescription = 6016,
  SLOT_ShutDown = 6024,
  SLOT_GetUnitDescription = 6032,
  SLOT_GetUnitAbbreviation = 6040,
  SLOT_ReleaseDrawingSettings = 6048,
  SLOT_CopyModelSettings = 6056,
  SLOT_CopyDrawingSettings = 6064,
  SLOT_FormatUnitValue = 6072,
  SLOT_FindMatchingUnit = 6080,
  SLOT_FindDrawingSettings = 6088,
  SLOT_AllocateDrawingSettings = 6096,
  SLOT_FindMatchingLineType = 6104,
  SLOT_FindMatchingLineWeight = 6112,
  SLOT_FindNamedLineType = 6120,
  SLOT_FindStandardLineType = 6128,
  SLOT_GetLineTypeDescription = 6136,
  SLOT_ReleaseShapeOutline = 6144,
  SLOT_ReleaseModelSettings = 6152,
  SLOT_CopyPathGraphics = 6160,
  SLOT_ReleasePathGraphics = 6168,
  SLOT_CompareModelSettings = 6176,
  SLOT_GetNameOfStruct = 6184,
  SLOT_FindUnitFromAbreviation = 6192,
  SLOT_SetPathGraphicsAttribTypeFlags = 6200,
  SLOT_AddMainReport = 6208,
  SLOT_CopyOldReportToMainReport = 6216,
  SLOT_ReleaseMainReport = 6224,
  SLOT_ReleaseSubReport = 6232,
  SLOT_CreateSubReport = 6240,
  SLOT_CopyReportAttribs = 6248,
  SLOT_PNWritePrivateProfileInt = 6256,
  SLOT_SetActiveGraphOrProfileReport = 6264,
  SLOT_AddMissingSubReports = 6272,
  SLOT_CopyDefaultReportColoursToInternalReport = 6280,
  SLOT_CopySubReport = 6288,
  SLOT_CompressMemory = 6296,
  SLOT_DecompressMemory = 6304,
  SLOT_CopyTosChar = 6312,
  SLOT_AddTosChar = 6320,
  SLOT_CopyFromsChar = 6328,
  SLOT_CompairsChars = 6336,
  SLOT_CopysChars = 6344,
  SLOT_sCharLen = 6352,
  SLOT_sCharPtr = 6360,
  SLOT_FindDefaultUnit = 6368,
  SLOT_CoreResourceIDTosChar = 6376,
  SLOT_AddSubReport = 6384,
  SLOT_CopyListStructsChars = 6392,
  SLOT_ValidateAutoloadLibraryLists = 6400,
  SLOT_ReleaseAutoloadLibraryList = 6408,
  // The step from 6408 skips the slot at 6416. Such gaps are why the values are written out: an
  // enumerator without one would get the previous value plus 1, which is not the start of a slot.
  SLOT_AutoloadLibraries = 6424,
  SLOT_AddAutoloadLibrary = 6432,
  SLOT_RemoveAutoloadLibrary = 6440,
  SLOT_ExtractEnglishTextFromsChar = 6448,
  SLOT_ExtractUsersLanguageTextFromsChar = 6456,
  SLOT_UnlockMelbrinFile = 6464,
  SLOT_WarnIfMelbrinFileIsLocked = 6472,
  SLOT_GetNameOfStructID = 6480,
  SLOT_SortSubReportDiscreteOffsetList = 6488,
  SLOT_GetReportStyleAttribCoreResourceID = 6496,
  SLOT_DropReportStyle = 6504,
  SLOT_DropReportStylesList = 6512,
  SLOT_CopyReportStyle = 6520,
  SLOT_CopyReportStylesList = 6528,
  SLOT_AddMissingDefaultReportStyles = 6536,
  SLOT_LoadAutoloadLibraryListFromINIFile = 6544,
  SLOT_SaveAutoloadLibraryListToINIFile = 6552,
  SLOT_GetReportStyleAttrib = 6560,
  SLOT_NextID = 6568,
  SLOT_GetMaxStyleID = 6576,
  SLOT_EventLog = 6584,
  SLOT_DebugEventLog = 6592,
  SLOT_LogDLLFuncNotDefined = 6600,
  SLOT_TableDataID = 6608,
  SLOT_NewTableData = 6616,
  SLOT_CopyTableData = 6624,
  SLOT_CopyTableDataList = 6632,
  SLOT_TableDataAddRow = 6640,
  SLOT_TableDataDeleteRow = 6648,
  SLOT_ReleaseTableData = 6656,
  SLOT_ReleaseTableDataList = 6664,
  SLOT_EnumerateTableDataID = 6672,
  SLOT_ExtractTableDataValue = 6680,
  SLOT_CreateBaseTableData = 6688,
  SLOT_NewEquationData = 6696,
  SLOT_CopyEquationData = 6704,
  SLOT_CopyEquationDataList = 6712,
  SLOT_ReleaseEquationData = 6720,
  SLOT_ReleaseEquationDataList = 6728,
  SLOT_EnumerateEquationDataID = 6736,
  SLOT_CreateEquationTableData = 6744,
  SLOT_EnumerateUnitsByType = 6752,
  SLOT_FindScalingUnitFromID = 6760,
  SLOT_SortTableData = 6768,
  SLOT_GetReportStyleAttribCivilFlag = 6776,
  SLOT_GetReportStyleAttribCreateLayerFlag = 6784,
  SLOT_GetReportStyleAttribGroup = 6792,
  SLOT_GetReportStyleAttribGroupName = 6800,
  SLOT_ScalingUnitIsMetric = 6808,
  SLOT_AddSpacesTosChar = 6816,
  SLOT_GetStyleLayerProperties = 6872,
  SLOT_EnumateOstraneDirectories = 6880,
  SLOT_ValidateReportingStyle = 6888,
  SLOT_GetPNCoreString = 6896,
  // The please-wait calls exist three times, in the host group from 4528, here, and in the UI
  // group from 9480. They are separate slots with similar names, so take care to fill and call the
  // intended one.
  SLOT_ShowPleaseWaitDialog = 6904,
  SLOT_UpdatePleaseWaitDialog = 6912,
  SLOT_KillPleaseWaitDialog = 6920,
  SLOT_IsPleaseWaitDialogCancelling = 6928,
  SLOT_FindUnitIDByOldUINameResourceID = 6936,
  SLOT_RunKPNEngineUnitTests = 6944,
  SLOT_StartUnitTest = 6952,
  SLOT_SubUnitTest = 6960,
  SLOT_EndUnitTest = 6968,
  SLOT_LoadUIModule = 6976,
  SLOT_GetProductTitle = 7008,
  SLOT_GenerateFileChecksum = 7016,
  // Index 2 of UISlots: the group starts at 9176, and its first two entries have no name in this
  // list.
  SLOT_GetUIDetails = 9192,
  SLOT_LoadUILanugageResorces = 9200,
  SLOT_SelectVehicle = 9288,
  SLOT_AskManualOptimize = 9320,
  SLOT_PromptForBaseLayerName = 9344,
  SLOT_CheckDrawingScale = 9392,
  SLOT_ShowTutorPage = 9408,
  SLOT_GetRecommendedDynamicsValues = 9416,
  SLOT_CalculateDynamicsMinRadius = 9424,
  SLOT_KillValuePromptDialog = 9456,
  SLOT_UIShowPleaseWaitDialog = 9480,
  SLOT_UIUpdatePleaseWaitDialog = 9488,
  SLOT_UIKillPleaseWaitDialog = 9496,
  // Not next to its three companions: they are at 9480 to 9496, this one is at 9528, index 44 of
  // UISlots. Stepping on by 8 from the kill slot would reach a different function.
  SLOT_UIIsPleaseWaitDialogCancelling = 9528,
  SLOT_GetMyOstraneDataFolder = 9536,
  SLOT_FindDefaultVehicle = 9544,
  SLOT_KillOutlinePromptDialog = 9576,
  SLOT_ConfirmScale = 9600,
  SLOT_DrawPathBasedOnOutlineValue = 9608,
  SLOT_UpdateParkingBayCountReportDialog = 9648,
  SLOT_KillParkingBayCountReportDialog = 9656,
  SLOT_ShowParkingRowPropertiesDialog = 9664,
  SLOT_KillParkingRowPropertiesDialog = 9680,
  SLOT_KillParkingIslandPropertiesDialog = 9704,
  SLOT_ParkingLayoutExplorer = 9712,
  SLOT_ShowAccessRoadDialog = 9720,
  SLOT_KillParkingBayPropertiesDialog = 9744,
  SLOT_PromptForUniqueParkingStandardName = 9760,
  SLOT_BoardingBridgeExplorer = 9784,
  SLOT_ShowRoundaboutReportDialog = 9816,
  SLOT_UpdateRoundaboutReportDialog = 9824,
  SLOT_EditJunction = 9848,
  SLOT_UpdateEditJunction = 9856,
  SLOT_JunctionExplorer = 9872,
  SLOT_CreateArcadyLink = 9896,
  SLOT_DropArcadyLink = 9904,
  SLOT_LoadArcadyLinkSettings = 9912,
  SLOT_VerifyVersionFromArcady = 9928,
  SLOT_EditStand = 9952,
  SLOT_UpdateEditStand = 9960,
  SLOT_ShowAddBoardingBridgeDialog = 9968,
  SLOT_ShowAddPBBStandDialog = 9976,
  SLOT_ShowAddPBBStandLineDialog = 9984,
  SLOT_ShowAddPBBStopLineDialog = 9992,
  SLOT_ShowAddApronServicePointDialog = 10000,
  SLOT_ShowDockAircraftDialog = 10008,
  SLOT_GetArcadyFileExtension = 10024,
  SLOT_CheckPathClearanceUsingWaitDialog = 10032,
  SLOT_ConfigurePathSurface = 10040,
  SLOT_ReleaseLinageInfoData = 10064,
  SLOT_GetLinageSolutionData = 10072,
  // Lies in JTNSlots, not among the UI slots listed before it: (11104 - 10944) / 8 = 20. The
  // offset decides the group, whatever the name suggests.
  SLOT_ShowAddJunctionDialog = 11104,
  SLOT_SendJunctionConstruct = 11768,
  SLOT_SendJunctionGeometry = 11776,
  SLOT_DropJunctionGeometry = 11784,
  SLOT_SendJunctionArmChange = 11792,
  SLOT_SaveArcadyFile = 11832,
  SLOT_CloseArcadyFile = 11840,
  SLOT_IsArcadyLinkRunning = 11848,
  SLOT_IsArcadyLinkEnabled = 11856,
  SLOT_GetActiveArcadyVersionExtension = 11864,
  // The last three names are the entries of ExtraSlots, in order. The block's next field, HostKind
  // at 12104, is an integer and no slot.
  SLOT_CalcTextLocalExtents = 12080,
  SLOT_CloneDimension = 12088,
  SLOT_CloneDimensionArray = 12096,
};

// The slot at a byte offset. Every named offset lies inside a slot group or the header slots.
inline void *&GVSlot(GlobalVariables *gv, uint32_t offset) {
  // The cast to char makes the offset count bytes. The result is a reference, so the same call
  // reads a slot, fills it or empties it with null. Nothing is checked: gv must not be null and
  // the offset must be the start of a slot, a multiple of 8. The address carries no signature, so
  // a caller tests it for null and casts it to the function's exact type before calling.
  return *reinterpret_cast<void **>(reinterpret_cast<char *>(gv) + offset);
}
// A 32-bit field at a byte offset, for fields inside ranges that their subsystem has not laid out yet.
inline int32_t &GVInt32(GlobalVariables *gv, uint32_t offset) {
  // Works like GVSlot but on four bytes, so the offset must be a multiple of 4. GVInt32(gv,
  // GONE_DRV) is the field DRVGone at 3348. Used on a slot or pointer it would touch only half of
  // the address.
  return *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(gv) + offset);
}

// The provider gone flags, by byte offset.
enum GVGoneFlagOffset : uint32_t {
  // These offsets are for GVInt32; the flags are 32 bits wide, and GVSlot would take two
  // neighbouring flags at once.
  GONE_HOST = 3328, GONE_HOSTVRX = 3332, GONE_CIVIL = 3336, GONE_CLAY = 3340, GONE_DB = 3344,
  GONE_DRV = 3348, GONE_RPT = 3352, GONE_PRK = 3356, GONE_PBB = 3360, GONE_JTN = 3364, GONE_DWG = 3368,
  // Jumps from 3372 to 3384 because UIModule occupies 3376 to 3383.
  GONE_VIZ = 3372, GONE_UI = 3384
};

// This module's pointer to the block; null before its initialisation and after shutdown.
extern GlobalVariables *gGlobals;
