/*
** The command table and command registration of the full-host module (see VRX_Commands.h).
*/
#include "HOST/VRX/VRX_Commands.h"

#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/VRX/VRX_App.h"
#include "clay/CLAY_STUBS.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"

#include <array>
#include <string>
#include <utility>

namespace {

// Maps command names to the group, sub-command and value that CommandHandler takes, and publishes
// them to the host. One argument-less function per row is generated at compile time, so func_table
// keeps the order of kCommandRows. RegisterCommands clears old registry entries, writes the
// demand-load record and, outside the console build, adds each row to the host's command stack.
// When the host runs a command, its row function stores the handler's result in the global data,
// and the closure around it reads that result back to report success or failure.
struct CommandRow {
  const char16_t *name;
  // Nonzero registers the command with flags 7 instead of 6.
  int32_t transparent;
  int32_t group;
  int32_t subCommand;
  double value;
};

// clang-format off
constexpr CommandRow kCommandRows[kCommandRowCount] = {
    {u"Pelorin", 0, -5, 0, 0.0},
    {u"Pelorin", 0, -5, 0, 0.0},
    {u"AboutPelorin", 0, -3, 0, 0.0},
    {u"PelorinHelp", 1, -6, 0, 0.0},
    {u"PNUserAssistance", 1, -6, 0, 0.0},
    {u"PelorinProperties", 0, 40, 4060, 0.0},
    {u"PelorinReports", 0, 40, 4070, 0.0},
    {u"PelorinIntroduction", 0, 20, 0, 0.0},
    {u"ShowPelorinToolbar", 0, 23, 0, 0.0},
    {u"ShowPelorinRibbon", 0, 25, 0, 0.0},
    {u"VideoTutorial", 1, -11, 0, 0.0},
    {u"PelorinSettings", 0, -4, 2027, 0.0},
    {u"PelorinDrawingExplorer", 0, 22, 0, 0.0},
    {u"PelorinSystemSettings", 0, -4, 102, 0.0},
    {u"PelorinDrawingSettings", 0, -4, 101, 0.0},
    {u"Library", 0, 11, 0, 0.0},
    {u"LibraryProps", 0, 11, 1000, 0.0},
    {u"LibraryProperties", 0, 11, 1000, 0.0},
    {u"DriveProps", 0, 10, 4060, 0.0},
    {u"DriveProperties", 0, 10, 4060, 0.0},
    {u"DriveAuto", 0, 10, 1100, 0.0},
    {u"DriveAutoBearing", 0, 10, 1101, -1.0},
    {u"DriveAutoBearing30", 0, 10, 1101, 30.0},
    {u"DriveAutoBearing45", 0, 10, 1101, 45.0},
    {u"DriveAutoBearing60", 0, 10, 1101, 60.0},
    {u"DriveAutoBearing90", 0, 10, 1101, 90.0},
    {u"DriveAutoBearing120", 0, 10, 1101, 120.0},
    {u"DriveAutoBearing135", 0, 10, 1101, 135.0},
    {u"DriveAutoBearing150", 0, 10, 1101, 150.0},
    {u"DriveAutoBearing180", 0, 10, 1101, 180.0},
    {u"DriveAutoBearing", 0, 10, 1101, -1.0},
    {u"DriveManual", 0, 10, 1102, 0.0},
    {u"DriveScript", 0, 10, 1104, 0.0},
    {u"DriveVerticalClearance", 0, 10, 1114, 0.0},
    {u"DriveFollow", 0, 10, 1105, 0.0},
    {u"DriveGuided", 0, 10, 1111, 0.0},
    {u"DriveTemplates", 0, 10, 1106, 0.0},
    {u"DrivePark", 0, 10, 1112, 0.0},
    {u"ScriptEdit", 0, 10, 1110, 0.0},
    {u"ParkingStandardExplorer", 0, 70, 7001, 0.0},
    {u"ParkingReport", 1, 70, 7002, 0.0},
    {u"NewParkingRow", 0, 70, 7003, 0.0},
    {u"ParallelParkingRow", 0, 70, 7004, 0.0},
    {u"CreateAccessRoad", 0, 70, 7005, 0.0},
    {u"CreateAccessRoadFromLine", 0, 70, 7006, 0.0},
    {u"ParkingRowEdit", 0, 70, 7007, 0.0},
    {u"ParkingBayEdit", 0, 70, 7008, 0.0},
    {u"ParkingIslandEdit", 0, 70, 7009, 0.0},
    {u"ParkingRowJoin", 0, 70, 7012, 0.0},
    {u"ParkingRowExtend", 0, 70, 7010, 0.0},
    {u"ParkingRowVertexEdit", 0, 70, 4040, 0.0},
    {u"ParkingRowVertexAdd", 0, 70, 7011, 0.0},
    {u"RoundaboutEdit", 0, 50, 5006, 0.0},
    {u"RoundaboutCreate", 0, 50, 5004, 0.0},
    {u"RoundaboutReport", 0, 50, 5007, 0.0},
    {u"RoundaboutStandardExplorer", 0, 50, 5001, 0.0},
    {u"RoundaboutAddApproach", 0, 50, 5010, 0.0},
    {u"RoundaboutRemoveApproach", 0, 50, 5012, 0.0},
    {u"RoundaboutAddCrosswalk", 0, 50, 5013, 0.0},
    {u"RoundaboutRemoveCrosswalk", 0, 50, 5015, 0.0},
    {u"RoundaboutAddRumbleStrips", 0, 50, 5022, 0.0},
    {u"RoundaboutRemoveRumbleStrips", 0, 50, 5024, 0.0},
    {u"RoundaboutAddSpeedStriping", 0, 50, 5027, 0.0},
    {u"RoundaboutRemoveSpeedStriping", 0, 50, 5029, 0.0},
    {u"RoundaboutAddSplitterIsland", 0, 50, 5025, 0.0},
    {u"RoundaboutRemoveSplitterIsland", 0, 50, 5026, 0.0},
    {u"RoundaboutAddSlipLane", 0, 50, 5035, 0.0},
    {u"RoundaboutRemoveSlipLane", 0, 50, 5036, 0.0},
    {u"RoundaboutPreviousRegion", 0, 50, 5031, 0.0},
    {u"RoundaboutNextRegion", 0, 50, 5032, 0.0},
    {u"RoundaboutPreviousSightline", 0, 50, 5033, 0.0},
    {u"RoundaboutNextSightline", 0, 50, 5034, 0.0},
    {u"RoundaboutRefresh", 0, 50, 5030, 0.0},
    {u"RoundaboutSettings", 0, 50, 104, 0.0},
    {u"RoundaboutStyle", 0, 50, 105, 0.0},
    {u"RoundaboutProperties", 0, 50, 4060, 0.0},
    {u"EditDelete", 0, 40, 4020, 0.0},
    {u"EditCopy", 0, 40, 4010, 0.0},
    {u"EditMove", 0, 40, 4050, 0.0},
    {u"EditRotate", 0, 40, 4080, 0.0},
    {u"EditExplode", 0, 40, 4030, 0.0},
    {u"GripEdit", 0, 40, 4040, 0.0},
    {u"ViewZoomIn", 1, 14, 2010, 0.0},
    {u"ViewZoomOut", 1, 14, 2011, 0.0},
    {u"ViewAutoPan", 1, 14, 2012, 0.0},
    {u"ViewAutoRotate", 1, 14, 2013, 0.0},
    {u"ViewResetRotation", 1, 14, 2016, 0.0},
    {u"ViewRotateLeft", 1, 14, 2014, 0.0},
    {u"ViewRotateRight", 1, 14, 2015, 0.0},
    {u"ViewShowBodies", 1, 14, 2017, 0.0},
    {u"ViewShowChassis", 1, 14, 2018, 0.0},
    {u"ViewShowAll", 1, 14, 2019, 0.0},
    {u"PathProps", 1, 14, 4060, 0.0},
    {u"PathProperties", 1, 14, 4060, 0.0},
    {u"PathEdit", 0, 14, 0, 0.0},
    {u"PathReport", 0, 14, 2006, 0.0},
    {u"PathDrag", 0, 14, 0, 0.0},
    {u"PathTrimToEnd", 0, 14, 2061, 0.0},
    {u"PathTrimToStart", 0, 14, 2060, 0.0},
    {u"PathExtend", 0, 14, 0, 0.0},
    {u"PathExtract", 0, 14, 2062, 0.0},
    {u"PathEditTarget", 0, 14, 4040, 0.0},
    {u"PathDeleteLastTarget", 0, 14, 1107, 0.0},
    {u"InitialLocation", 0, 14, 2040, 0.0},
    {u"InitialHeading", 0, 14, 2044, 0.0},
    {u"InitialSteering", 0, 14, 2043, 0.0},
    {u"InitialArticulation", 0, 14, 2041, 0.0},
    {u"ReportProps", 1, 14, 2006, 0.0},
    {u"ReportProperties", 1, 14, 2006, 0.0},
    {u"ReportWizard", 1, -4, 4070, 0.0},
    {u"ModelProps", 1, 14, 2007, 0.0},
    {u"ModelProperties", 1, 14, 2007, 0.0},
    {u"Animate", 0, 13, 2008, 0.0},
    {u"InsertProfile", 0, 14, 2026, 0.0},
    {u"InsertGraph", 0, 14, 2032, 0.0},
    {u"PlaceOutline", 0, 14, 2063, 0.0},
    {u"ComplexAnimation", 0, 13, 2080, 0.0},
    {u"DesignCheck", 0, 24, 0, 0.0},
    {u"InsertGroundProfile", 0, 14, 2090, 0.0},
    {u"InsertGroundConflict", 0, 14, 2100, 0.0},
    {u"PurgePelorin", 0, 15, 0, 0.0},
    {u"RepairPelorin", 0, 21, 0, 0.0},
    {u"ImportPelorinData", 0, 16, 0, 0.0},
    {u"ExportPelorinData", 0, 17, 0, 0.0},
};
// clang-format on

// Header fields that their subsystems have not laid out by name yet.
constexpr uint32_t kLastCommandResultOffset = 66912;
// The two option fields are read while the record is written, so a changed setting reaches
// LOADCTRLS at the next RegisterCommands.
constexpr uint32_t kLoadOnProxyDetectionOffset = 43664;
constexpr uint32_t kLoadOnCommandInvocationOffset = 43672;

// The command function of one row: the host calls it without arguments.
template <size_t Row>
void quroCommand() {
  // Row is a template argument because the host passes nothing: the function's own address is what
  // tells one command from another.
  const CommandRow &row = kCommandRows[Row];
  const int32_t result = CommandHandler(row.group, row.subCommand, row.value);
  // The closure in RegisterCommands reads this field right after the call. Without global data the
  // result is dropped and the host is told the command succeeded.
  if (gGlobals) GVInt32(gGlobals, kLastCommandResultOffset) = result;
}

// Expands to one entry per index, so entry n calls quroCommand<n> and reads row n. A row added to
// kCommandRows needs kCommandRowCount raised with it.
template <size_t... Rows>
constexpr std::array<func_entry, kCommandRowCount + 1> MakeFuncTable(std::index_sequence<Rows...>) {
  // The closing entry has an empty name and no function. RegisterCommands stops at that name
  // before it would register the null handler.
  return {func_entry{kCommandRows[Rows].name, kCommandRows[Rows].transparent, &quroCommand<Rows>}...,
          func_entry{u"", 0, nullptr}};
}

// Any value but 0 selects the 64-bit view. The same view must be used to open and to delete a key,
// or the two calls would look at different trees.
REGSAM ViewAccess(int32_t view) { return view == 0 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

// REG_SZ data is sized in bytes and includes the terminator: "quro" is (4 + 1) * 2 = 10 bytes. The
// write's result is not reported to the caller.
void SetString(HKEY key, const char16_t *name, const std::u16string &value) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(char16_t)));
}

void SetDword(HKEY key, const char16_t *name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

// Opens the key if it exists and creates it, with any missing parents, if it does not. The handle
// is for writing in the 64-bit view, and the caller closes it; null means failure.
HKEY CreateKey(HKEY parent, const std::u16string &path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

}  // namespace

// The index sequence runs from 0 to kCommandRowCount - 1, and the closing entry takes the extra
// slot.
const std::array<func_entry, kCommandRowCount + 1> func_table = MakeFuncTable(std::make_index_sequence<kCommandRowCount>());

CommandTriple CommandTripleOfRow(size_t row) {
  // A row past the end, the closing row of func_table included, gives a zero triple instead of
  // reading beyond the table.
  if (row >= kCommandRowCount) return CommandTriple{0, 0, 0.0};
  return CommandTriple{kCommandRows[row].group, kCommandRows[row].subCommand, kCommandRows[row].value};
}

// The constant 10 is 2 + 8, so start-up and load request are set whatever the options say. With
// command invocation alone the result is 10 | 4 = 14.
int32_t DemandLoadReasons(bool onProxyDetection, bool onCommandInvocation) {
  // The host's load reasons: 1 on proxy detection, 2 at host start-up, 4 on command invocation, 8 on
  // load request.
  return 10 | (onProxyDetection ? 1 : 0) | (onCommandInvocation ? 4 : 0);
}

void DeleteRegTree(int32_t view, int32_t root, const char16_t *keyPath, const char16_t *subKey) {
  // An empty subKey would name the parent itself, so both names must hold text before anything is
  // opened.
  if (!keyPath || !*keyPath || !subKey || !*subKey) return;
  HKEY parent = nullptr;
  if (RegOpenKeyExW(root == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, keyPath, 0, KEY_QUERY_VALUE | ViewAccess(view),
                    &parent) != ERROR_SUCCESS)
    return;
  // The result is dropped: a key that was not there and a delete that stopped half-way both pass
  // silently.
  RegDeleteKeyNT(view, parent, subKey);
  RegCloseKey(parent);
}

// Works depth first, because RegDeleteKeyExW refuses a key that still has sub-keys. A failure
// part-way leaves the children already deleted gone and the key itself in place.
int32_t RegDeleteKeyNT(int32_t view, void *openKey, const char16_t *subKey) {
  if (!subKey || !*subKey) return ERROR_BADKEY;
  HKEY parent = static_cast<HKEY>(openKey);
  HKEY key = nullptr;
  // The handle needs the enumerate right for the loop below. A sub-key that does not exist returns
  // its error here, with nothing to close.
  LONG result = RegOpenKeyExW(parent, subKey, 0, KEY_DELETE | KEY_ENUMERATE_SUB_KEYS | ViewAccess(view), &key);
  if (result != ERROR_SUCCESS) return result;
  for (;;) {
    char16_t child[1024];
    // RegEnumKeyExW overwrites this with the length of the name it found, so it is set to the full
    // buffer size again on each round.
    DWORD chars = 1024;
    // The index stays 0 because each round deletes the child it found and the next one moves up; a
    // rising index would skip children.
    result = RegEnumKeyExW(key, 0, child, &chars, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_SUCCESS) result = RegDeleteKeyNT(view, key, child);
    // Catches a failed enumeration as well as a failed child delete. Going on after a failed
    // delete would find the same child at index 0 for ever.
    if (result != ERROR_SUCCESS) {
      RegCloseKey(key);
      return result;
    }
  }
  // The key's own handle is closed first; the delete goes through the parent's handle and the
  // name.
  RegCloseKey(key);
  return RegDeleteKeyExW(parent, subKey, ViewAccess(view), 0);
}

// The demand-load fields both host modules write into their application record: how and when the host
// loads the module, and its command group.
static void WriteDemandLoadRecord(HKEY record) {
  const char16_t *title = GetProductTitle(false);
  SetString(record, u"DESCRIPTION", title ? title : u"");
  SetString(record, u"LOADER", VRXModulePath());
  // Without global data both options count as off, which makes LOADCTRLS 10.
  const bool onProxy = gGlobals && GVInt32(gGlobals, kLoadOnProxyDetectionOffset) != 0;
  const bool onCommand = gGlobals && GVInt32(gGlobals, kLoadOnCommandInvocationOffset) != 0;
  SetDword(record, u"LOADCTRLS", DWORD(DemandLoadReasons(onProxy, onCommand)));
  SetDword(record, u"MANAGED", 1);
  // Groups is written last and on its own: if the sub-key cannot be created, the values above
  // still stand.
  if (HKEY groups = CreateKey(record, u"Groups")) {
    SetString(groups, u"quro", u"quro");
    RegCloseKey(groups);
  }
}

#if OSTR_CONSOLE_HOST
// The console host registers no command: only its demand-load record, under its own application name,
// the old one removed from the current user's 64-bit view alone.
int32_t RegisterCommands() {
  const std::u16string productKey = vdProductKey() ? vdProductKey() : u"";
  // Only the search uses the lowered copy; the registry paths keep the product key's own spelling.
  std::u16string lowered = productKey;
  for (char16_t &c : lowered) c = WCharToLower(c);
  const std::u16string applications = productKey + u"\\Applications";
  if (lowered.find(u"vendrak-") != std::u16string::npos)
    DeleteRegTree(1, 1, applications.c_str(), kConsoleApplicationName);
  const std::u16string recordPath = applications + u"\\" + kConsoleApplicationName;
  // A record that cannot be created is skipped, and the function still returns 1.
  if (HKEY record = CreateKey(HKEY_CURRENT_USER, recordPath)) {
    WriteDemandLoadRecord(record);
    RegCloseKey(record);
  }
  return 1;
}
#else
int32_t RegisterCommands() {
  const std::u16string productKey = vdProductKey() ? vdProductKey() : u"";
  std::u16string lowered = productKey;
  for (char16_t &c : lowered) c = WCharToLower(c);
  const std::u16string applications = productKey + u"\\Applications";
  // The removal has to come before the record is created below, since it deletes the same key name
  // and would take the new record with it.
  if (lowered.find(u"vendrak-") != std::u16string::npos) {
    DeleteRegTree(1, 1, applications.c_str(), kCommandGroupName);
    // Root 0 is the local machine. Without the rights to delete there the call changes nothing and
    // registration goes on.
    DeleteRegTree(1, 0, applications.c_str(), kCommandGroupName);
  }

  const std::u16string recordPath = applications + u"\\" + kCommandGroupName;
  HKEY record = CreateKey(HKEY_CURRENT_USER, recordPath);
  // Stays null when the record could not be created. The commands are then still added to the
  // host, only without their registry names.
  HKEY commands = record ? CreateKey(record, u"Commands") : nullptr;
  if (record) WriteDemandLoadRecord(record);

  for (const func_entry &row : func_table) {
    if (!row.name || !*row.name) break;
    // The row "Library" becomes the global name "quroLibrary" with the local name "Library".
    const std::u16string globalName = std::u16string(u"quro") + row.name;
    if (commands) SetString(commands, globalName.c_str(), row.name);
    // The closure keeps its own copy of the pointer, as the loop variable is gone by the time the
    // host runs the command.
    void (*handler)() = row.handler;
    // The flags 7 and 6 differ only in the lowest bit, which transparent rows set.
    vdedRegCmds()->addCommand(kCommandGroupName, globalName.c_str(), row.name, row.transparent ? 7 : 6,
                              [handler] {
                                handler();
                                // A command that answered -1 did not do its work (it says why): the host
                                // hears a failed command, so a script run stops there instead of going on
                                // as if it had.
                                const bool failed = gGlobals && GVInt32(gGlobals, kLastCommandResultOffset) == -1;
                                // Only -1 counts as failed. Other results, such as -10 for nothing
                                // ran, are reported to the host as success.
                                return failed ? Vd_eInvalidInput : Vd_eOk;
                              });
  }
  if (commands) RegCloseKey(commands);
  if (record) RegCloseKey(record);
  return 1;
}
#endif
