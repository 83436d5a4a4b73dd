/*
** Menu loading and update (see VRX_MenuLoad.h).
*/
#include "HOST/VRX/VRX_MenuLoad.h"

#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/VRX/VRX_Menu.h"
#include "clay/CLAY_STUBS.h"
#include "general/GEN_FILES.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdMenus.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The shared block's menu fields lie end to end, so each length must match the next offset: the
// path's 512 two-byte units run from 25616 to 26640, where the group name starts, and its 50 units
// end at 26740, the reload request.
constexpr uint32_t kMenuLanguageOffset = 25612;
constexpr uint32_t kMenuFilePathOffset = 25616;
constexpr size_t kMenuFilePathChars = 512;
constexpr uint32_t kMenuGroupOffset = 26640;
constexpr size_t kMenuGroupChars = 50;
constexpr uint32_t kMenuDirtyOffset = 26740;
constexpr uint32_t kMenuForceOffset = 26744;
constexpr uint32_t kUserInterfaceLanguageOffset = 43680;
// Where the host keeps a pull-down menu: positions 1 to 24; "P20" when the profile names none.
constexpr int32_t kMenuPositions = 24;
constexpr const char16_t *kDefaultMenuPosition = u"P20";
// The host's lines of the menu file are read in pieces of this many characters.
constexpr size_t kIdentityLineChars = 749;
// Milliseconds, as both uses hand it to Sleep.
constexpr DWORD kMenuWait = 100;

void Log(int32_t line, const std::u16string &a, const std::u16string &b = {}) {
  EventLog(__FILE__, line, a.c_str(), b.c_str(), nullptr, nullptr);
}

// A missing shared block counts as off too, so callers that test this first may use gGlobals
// afterwards without a null check.
bool MenusOff() { return !gGlobals || gGlobals->HostStartedWithPL || gGlobals->IsConsoleHost; }

// The offset is in bytes, hence the char cast before the text cast. The pointer refers to the live
// block, so writing through it changes the shared state; gGlobals must not be null.
char16_t *BlockText(uint32_t offset) { return reinterpret_cast<char16_t *>(reinterpret_cast<char *>(gGlobals) + offset); }

// A name that stays a file name inside its folder: no separators, no drive, not "." or "..".
bool IsPlainFileName(const std::u16string &name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c < 0x20) return false;
  return true;
}

// folder/<base name><ending>, or "" when the folder is empty or the base name is not a plain name.
std::u16string FileBesideMenus(const std::u16string &ending) {
  // An empty answer means that no usable path exists; both callers test for it before they touch a
  // file.
  if (!gGlobals || !gGlobals->MenusFolder[0]) return {};
  const std::u16string name = std::u16string(gGlobals->ModuleBaseName) + ending;
  // The base name is tested on its own because the ending would hide a bad one: ".." with ".cui"
  // becomes "...cui", and an empty base becomes ".cui", and both would pass the second test.
  if (!IsPlainFileName(gGlobals->ModuleBaseName) || !IsPlainFileName(name)) return {};
  // Room for the folder text, the name, a separator and the terminator.
  std::vector<char16_t> path(kMenuFilePathChars + name.size() + 2, u'\0');
  WStrCpy(path.data(), path.size(), gGlobals->MenusFolder);
  AppendPathLevel(path.data(), path.size(), name.c_str());
  return path.data();
}

// A host variable's value and whether it could be read, to be put back.
struct SavedVariable {
  const char16_t *name;
  VdHostVariable value;
  // Stays false when the host did not give the value, and RestoreVariables then leaves that
  // variable alone.
  bool read = false;
};

// Reads each variable before setting it to 0. Every call needs a later RestoreVariables with the
// same vector, which holds the only record of the old values.
void QuietVariables(std::vector<SavedVariable> &saved) {
  for (SavedVariable &v : saved) {
    v.read = vdGetHostVariable(v.name, &v.value) == Vd_eOk;
    if (!v.read) continue;
    // A copy of the value just read, so that whatever else it carries goes back to the host
    // unchanged and only the integer becomes 0.
    VdHostVariable zero = v.value;
    zero.integer = 0;
    vdSetHostVariable(v.name, zero);
  }
}

void RestoreVariables(const std::vector<SavedVariable> &saved) {
  for (const SavedVariable &v : saved)
    if (v.read) vdSetHostVariable(v.name, v.value);
}

// Turns a host exception into kVdRtError. Callers in this file quiet variables beforehand, and an
// exception passing through them would skip the restore.
int32_t RunHostCommand(const std::vector<std::u16string> &arguments) {
  try {
    return vdedCommandS(arguments);
  } catch (...) {
    Log(__LINE__, u"The host raised an exception running", arguments.empty() ? u"" : arguments[0]);
    return kVdRtError;
  }
}

// The first value of the profile's menu key that names the group's menu ("Pn"), else "P20".
std::u16string MenuPosition(const std::u16string &group) {
  // Each early return below hands back this default, so a missing product key, profile or menu key
  // gives "P20".
  std::u16string position = kDefaultMenuPosition;
  const char16_t *product = vdProductKey();
  if (!product) return position;
  const std::u16string profiles = std::u16string(product) + u"\\Profiles";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, profiles.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return position;
  char16_t profile[128] = {};
  DWORD size = sizeof profile;
  DWORD type = 0;
  // The null value name reads the key's default value, which is taken as the name of the current
  // profile and must be a string.
  const bool named = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(profile), &size) ==
                         ERROR_SUCCESS &&
                     type == REG_SZ;
  RegCloseKey(key);
  if (!named) return position;
  const std::u16string menus = WFormatString(u"%ls\\%ls\\%ls", profiles.c_str(), profile, u"Menus");
  if (RegOpenKeyExW(HKEY_CURRENT_USER, menus.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return position;
  for (int32_t n = 1; n <= kMenuPositions; ++n) {
    char16_t value[50] = {};
    // The size goes in as the buffer's capacity and comes back as the stored length, so it must be
    // set again for each value. A value too long for the buffer makes the call fail and is
    // skipped.
    size = sizeof value;
    const std::u16string name = WFormatString(u"Pop%i", n);
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      continue;
    // The search goes on after a match, so a later one replaces an earlier one: matches in Pop3
    // and Pop12 give "P12".
    if (WStrNICmp(value, group.c_str(), 6) == 0) position = WFormatString(u"P%i", n);
  }
  RegCloseKey(key);
  return position;
}

// The unload service through its slot (3472), as every other caller reaches it: -11 while the module's
// services are not in the block.
int32_t UnLoadCADMenuThroughSlot() {
  typedef int32_t (*UnLoadFn)();
  void *slot = gGlobals && GVInt32(gGlobals, GONE_HOSTVRX) == 0 ? GVSlot(gGlobals, 3472) : nullptr;
  return slot ? reinterpret_cast<UnLoadFn>(slot)() : -11;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

// Empties the caller's buffer first and writes the block only after the path has passed its
// checks, so a failure leaves no half-set state. The path may be null when only the block is to be
// filled.
int32_t BuildMenuFileName(char16_t *path, size_t chars) {
  if (path && chars) path[0] = 0;
  if (!gGlobals) return -1;
  const std::u16string file = FileBesideMenus(u".cui");
  // The block's field must hold the terminator as well, so the longest path accepted has 511
  // characters.
  if (file.empty() || file.size() >= kMenuFilePathChars) {
    Log(__LINE__, u"No menu file name: the menu folder or module name is not usable", gGlobals->ModuleBaseName);
    return -1;
  }
  const int32_t language = GVInt32(gGlobals, kUserInterfaceLanguageOffset);
  GVInt32(gGlobals, kMenuLanguageOffset) = language ? language : gGlobals->HostLanguageID;
  WStrCpy(BlockText(kMenuFilePathOffset), kMenuFilePathChars, file.c_str());
  if (path && chars) WStrCpy(path, chars, file.c_str());
  return 1;
}

// Works through the two modules independently: one that has no source or cannot be copied does not
// stop the other. The update takes a true answer as a reason to reload the menu even when its
// identity is unchanged.
bool CheckMenuIconFile(bool force) {
  if (!gGlobals || !gGlobals->ModuleFolder[0]) return false;
  struct IconModule {
    const char16_t *source;
    const char16_t *ending;
  };
  static const IconModule kIconModules[] = {{u"kpnicons.dll", u".dll"}, {u"kpnicons_light.dll", u"_light.dll"}};
  bool copied = false;
  for (const IconModule &icons : kIconModules) {
    const std::u16string target = FileBesideMenus(icons.ending);
    if (target.empty()) continue;
    // The module folder ends with its separator.
    const std::u16string source = std::u16string(gGlobals->ModuleFolder) + icons.source;
    if (!FileExists(source.c_str())) continue;
    if (!force && FileExists(target.c_str()) && FileSize(source.c_str()) == FileSize(target.c_str()) &&
        FileModifiedTime(source.c_str()) == FileModifiedTime(target.c_str()))
      continue;
    // The result is not looked at: a target that was not there is normal, and one that cannot be
    // removed shows up when the copy below fails and is logged.
    DeleteFileW(target.c_str());
    if (CopyFileW(source.c_str(), target.c_str(), FALSE)) copied = true;
    else Log(__LINE__, u"The icon module could not be copied", target);
  }
  return copied;
}

std::u16string MenuIdentityFromBytes(std::string_view bytes) {
  // The byte-order mark is dropped before the first line is converted, so it cannot end up in the
  // text.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::u16string marker = kMenuFileMarker;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a line feed runs to the end of the bytes.
    if (end == std::string_view::npos) end = bytes.size();
    const std::u16string line = Utf8ToUtf16(bytes.substr(start, end - start));
    start = end + 1;
    // The marker is looked for inside one piece at a time, so one that straddles two pieces is not
    // found, and the identity ends with its piece.
    for (size_t piece = 0; piece < line.size(); piece += kIdentityLineChars) {
      const std::u16string part = line.substr(piece, kIdentityLineChars);
      const size_t at = part.find(marker);
      if (at == std::u16string::npos) continue;
      // The marker has 19 characters. In "; Pelorin Menu File: EN 5.2 Dark" with a trailing CR it
      // stands at 2, so the identity starts at 21; the CR counts as a blank, leaving "EN 5.2
      // Dark".
      size_t first = at + marker.size();
      size_t last = part.size();
      while (first < last && IsBlank(part[first])) ++first;
      while (last > first && IsBlank(part[last - 1])) --last;
      return part.substr(first, last - first);
    }
  }
  return {};
}

// Each output may be null, and each gets its default first, so callers have defined values even
// without the shared block. It reads the path and the group from the block, so both must be stored
// there before the call.
int32_t GetLoadedMenuDetails(std::u16string *identity, std::u16string *position, bool *loaded) {
  if (identity) identity->clear();
  if (position) *position = kDefaultMenuPosition;
  if (loaded) *loaded = false;
  if (!gGlobals) return 1;
  const std::u16string group = BlockText(kMenuGroupOffset);
  if (position) *position = MenuPosition(kMenuGroupName);
  if (identity) {
    // A file that cannot be opened leaves the identity empty, which differs from the required one
    // and so leads to a rebuild.
    if (FILE *file = _wfopen(BlockText(kMenuFilePathOffset), u"rb")) {
      std::string bytes;
      char buffer[4096];
      size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
      std::fclose(file);
      *identity = MenuIdentityFromBytes(bytes);
    }
  }
  if (loaded) *loaded = !group.empty() && vdedIsMenuGroupLoaded(group.c_str());
  return 1;
}

int32_t GetRequiredMenuDetails(std::u16string *identity, bool dark) {
  if (!identity) return 1;
  char16_t code[32] = {};
  const int32_t language = gGlobals ? GVInt32(gGlobals, kUserInterfaceLanguageOffset) : 0;
  // A negative answer means no code, and the text is emptied so that nothing half-written is used.
  // Code "EN", version "5.2" and dark give "EN 5.2 Dark"; without a code the result is "5.2 Dark".
  if (GetLanguageCode(language, code, 32) < 0) code[0] = 0;
  *identity = std::u16string(code) + u" " + (gGlobals ? gGlobals->VersionText : u"") + (dark ? u" Dark" : u"");
  // Trimmed as the file's identity is read back: without a language code the leading blank would make
  // the two differ for ever and every update would reload the menu.
  size_t first = 0, last = identity->size();
  while (first < last && IsBlank((*identity)[first])) ++first;
  while (last > first && IsBlank((*identity)[last - 1])) --last;
  *identity = identity->substr(first, last - first);
  return 1;
}

int32_t MakeOstraneTabInVendrakRibbonActive() {
  if (MenusOff()) return -1;
  if (VdRibbonControl *ribbon = vdComponentManagerRibbon()) {
    // The id with the group prefix is tried before the bare one. A host without the ribbon or the
    // tab is no failure, and the answer is still 1.
    VdRibbonTab *tab = ribbon->FindTab(u"PELORIN.KRVNPNRBNU_0001");
    if (!tab) tab = ribbon->FindTab(u"KRVNPNRBNU_0001");
    if (tab) ribbon->SetActiveTab(tab);
  }
  return 1;
}

int32_t PostCommandCheckAndUpdateCADMenu(bool force) {
  Log(__LINE__, u"Menu check after the command");
  if (MenusOff()) return -1;
  if (GVInt32(gGlobals, kMenuForceOffset)) force = true;
  // The request is used up here, before any work, so one request forces one rebuild.
  GVInt32(gGlobals, kMenuForceOffset) = 0;
  const bool iconsCopied = CheckMenuIconFile(false);
  char16_t path[kMenuFilePathChars];
  if (BuildMenuFileName(path, kMenuFilePathChars) != 1) return -1;
  // Kept in a local because the unload further down sets the block's language to 0.
  const int32_t menuLanguage = GVInt32(gGlobals, kMenuLanguageOffset);
  // GetLoadedMenuDetails asks the host about the group named in the block, so the name must stand
  // there first.
  WStrCpy(BlockText(kMenuGroupOffset), kMenuGroupChars, kMenuGroupName);
  std::u16string loadedIdentity, position, requiredIdentity;
  bool loaded = false;
  GetLoadedMenuDetails(&loadedIdentity, &position, &loaded);
  GetRequiredMenuDetails(&requiredIdentity, true);
  if (!force && loaded && !iconsCopied && WStrICmp(loadedIdentity.c_str(), requiredIdentity.c_str()) == 0) {
    Log(__LINE__, u"The menus are current", requiredIdentity);
    return 1;
  }
  if (loaded) {
    // The unload also clears the group name and file path in the block, which is why both are
    // stored again before the load.
    UnLoadCADMenuThroughSlot();
    Sleep(kMenuWait);
  }
  std::vector<SavedVariable> saved = {{u"CMDECHO", {}}, {u"EXPERT", {}}, {u"ATTDIA", {}}, {u"ATTREQ", {}}, {u"FILEDIA", {}}};
  QuietVariables(saved);
  // A file that cannot be written leaves the previous one, which is loaded all the same.
  BuildCADMenu(path, requiredIdentity.c_str(), true);
  // The name is the menu path plus one letter, so "base.cui" gives "base.cuix" beside it. It goes
  // after the build and before the load; a missing file is no error.
  DeleteFileW((std::u16string(path) + u"x").c_str());
  // A second pass now that the group is unloaded, for a module that still differs from its source.
  CheckMenuIconFile(false);
  WStrCpy(BlockText(kMenuFilePathOffset), kMenuFilePathChars, path);
  WStrCpy(BlockText(kMenuGroupOffset), kMenuGroupChars, kMenuGroupName);
  // The unload above forgot the menu language with the group; the menu now loaded is in this one.
  GVInt32(gGlobals, kMenuLanguageOffset) = menuLanguage;
  Sleep(kMenuWait);
  RunHostCommand({u"._CUILOAD", path});
  MakeOstraneTabInVendrakRibbonActive();
  try {
    // With the default position this is "P20=+PELORIN.POP1". It has its own catch so that the
    // variables are restored whatever the host does.
    vdedMenuCmd(WFormatString(u"%ls=+%ls.POP1", position.c_str(), kMenuGroupName).c_str());
  } catch (...) {
    Log(__LINE__, u"The host raised an exception inserting the menu");
  }
  RestoreVariables(saved);
  Log(__LINE__, u"Menus loaded", path);
  return 1;
}

// Loads nothing itself; it only marks the request in the block.
int32_t _impLoadCADMenu() {
  if (MenusOff()) return -1;
  GVInt32(gGlobals, kMenuDirtyOffset) = 1;
  return 1;
}

int32_t _impUnLoadCADMenu() {
  Log(__LINE__, u"Unloading the menus");
  if (MenusOff()) return -1;
  // A copy of the name, since the block's text is emptied below and the log line at the end still
  // needs it.
  const std::u16string group = BlockText(kMenuGroupOffset);
  if (group.empty()) {
    Log(__LINE__, u"No menu group to unload");
    return 1;
  }
  // When the host does not have the group, the block's fields are left as they are.
  if (!vdedIsMenuGroupLoaded(group.c_str())) return 1;
  std::vector<SavedVariable> saved = {{u"FILEDIA", {}}, {u"CMDECHO", {}}};
  QuietVariables(saved);
  RunHostCommand({u"._CUIUNLOAD", group});
  // The fields are cleared whatever the command answered, since its result is not looked at.
  BlockText(kMenuGroupOffset)[0] = 0;
  BlockText(kMenuFilePathOffset)[0] = 0;
  GVInt32(gGlobals, kMenuLanguageOffset) = 0;
  RestoreVariables(saved);
  Log(__LINE__, u"Menus unloaded", group);
  return 1;
}

int32_t _impShowOstraneToolBar() {
  if (MenusOff()) return -1;
  std::vector<SavedVariable> saved = {{u"CMDECHO", {}}};
  QuietVariables(saved);
  ExecuteCommandInHost(u"._-TOOLBAR \"Pelorin\" SHOW");
  RestoreVariables(saved);
  return 1;
}

int32_t _impShowOstraneRibbon(bool activate) {
  if (MenusOff()) return -1;
  // The forced request is added only with activate and is never taken back here, so a call without
  // it keeps an earlier one.
  GVInt32(gGlobals, kMenuDirtyOffset) = 1;
  if (activate) GVInt32(gGlobals, kMenuForceOffset) = 1;
  return 1;
}
