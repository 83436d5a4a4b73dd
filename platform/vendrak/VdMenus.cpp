/*
** The host's menus (see VdMenus.h).
*/
#include "platform/vendrak/VdMenus.h"

#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"

#include <cstdio>

namespace {

// The name keeps the spelling of the menu file, while lookups ignore case; the path is kept as
// given to the load.
struct LoadedGroup {
  std::u16string name;
  std::u16string file;
};

// The one state behind all the calls here. Loading a group adds an entry to groups and its tabs to
// the ribbon, and unloading takes both away, so the two must change together. The command and
// toolbar lists only grow until vdResetMenus.
struct Menus {
  std::vector<LoadedGroup> groups;
  std::vector<std::u16string> menuCommands;
  std::vector<std::u16string> toolbars;
  std::function<void(const std::u16string &)> menuCmdHook;
  VdRibbonControl ribbon;
  bool ribbonShown = true;
};

// Built on the first call, so it is ready whenever another function first asks for it.
Menus &State() {
  static Menus menus;
  return menus;
}

// The value of attribute name (with its leading blank) inside the tag that starts at from; "" for none.
std::string AttributeInTag(std::string_view bytes, size_t from, std::string_view name) {
  // The search stops at the end of this tag, so an attribute missing here is not taken from a
  // later element.
  const size_t end = bytes.find('>', from);
  const std::string_view tag = bytes.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
  // The name searched for includes the blank, the equals sign and the opening quote, so the value
  // starts right behind the match. The blank keeps " Name=" from matching inside a longer
  // attribute such as DisplayName.
  const size_t at = tag.find(name);
  if (at == std::string_view::npos) return {};
  const size_t start = at + name.size();
  const size_t close = tag.find('"', start);
  if (close == std::string_view::npos) return {};
  return std::string(tag.substr(start, close - start));
}

// Whether the element named tag starts at at (its name not merely the start of a longer one).
bool ElementStartsAt(std::string_view bytes, size_t at, std::string_view tag) {
  // With the tag "<MenuGroup", the text "<MenuGroups>" has an s at this position and is refused.
  const size_t after = at + tag.size();
  if (after >= bytes.size()) return false;
  const char c = bytes[after];
  return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n';
}

// The length test keeps a lone quote, which is both front and back, from being cut.
std::u16string Unquoted(std::u16string text) {
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') text = text.substr(1, text.size() - 2);
  return text;
}

// The pointer goes into the groups vector, so it holds only until a group is loaded or unloaded.
LoadedGroup *FindGroup(const std::u16string &name) {
  for (LoadedGroup &group : State().groups)
    if (WStrICmp(group.name.c_str(), name.c_str()) == 0) return &group;
  return nullptr;
}

bool ReadWholeFile(const std::u16string &path, std::string *bytes) {
  FILE *file = _wfopen(path.c_str(), u"rb");
  if (!file) return false;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
  std::fclose(file);
  return true;
}

// Both checks come before any change, so a refused file leaves groups and ribbon as they were. Tab
// ids get the group in front: group CIVIL with tab UID T1 gives "CIVIL.T1", the form
// UnloadMenuGroup relies on.
int32_t LoadMenuFile(const std::u16string &path) {
  std::string bytes;
  VdMenuFileScan scan;
  if (!ReadWholeFile(path, &bytes) || !vdScanMenuFile(bytes, &scan)) {
    vdCommandLineText((u"Unable to load customization file \"" + path + u"\".\n").c_str());
    return kVdRtError;
  }
  if (FindGroup(scan.group)) {
    vdCommandLineText((u"Menu group \"" + scan.group + u"\" is already loaded.\n").c_str());
    return kVdRtError;
  }
  State().groups.push_back({scan.group, path});
  for (const std::u16string &tab : scan.tabs) State().ribbon.AddTab(scan.group + u"." + tab);
  return kVdRtNorm;
}

int32_t UnloadMenuGroup(const std::u16string &name) {
  std::vector<LoadedGroup> &groups = State().groups;
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    if (WStrICmp(it->name.c_str(), name.c_str()) != 0) continue;
    // Uses the stored name, not the caller's, because RemoveTabs compares case exactly. The dot
    // keeps unloading CIV from removing the tabs of CIVIL. This must precede the erase, which
    // destroys the name.
    State().ribbon.RemoveTabs(it->name + u".");
    groups.erase(it);
    return kVdRtNorm;
  }
  vdCommandLineText((u"Menu group \"" + name + u"\" is not loaded.\n").c_str());
  return kVdRtError;
}

// Reads the unnamed value of the Profiles key; a missing key, a failed read, a value that is not a
// string or an empty one leaves "Default".
std::u16string CurrentProfile() {
  const std::u16string profiles = std::u16string(vdProductKey()) + u"\\Profiles";
  HKEY key = nullptr;
  std::u16string profile = u"Default";
  if (RegOpenKeyExW(HKEY_CURRENT_USER, profiles.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char16_t name[128] = {};
    // The size is in bytes, 256 here; a longer value makes the query fail and the default stands.
    DWORD size = sizeof name;
    DWORD type = 0;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(name), &size) == ERROR_SUCCESS &&
        type == REG_SZ && name[0])
      profile = name;
    RegCloseKey(key);
  }
  return profile;
}

// Notes where the host put a pull-down menu, as it does in the profile's menu key.
void RememberMenuPosition(int32_t position, const std::u16string &menu) {
  const std::u16string path = std::u16string(vdProductKey()) + u"\\Profiles\\" + CurrentProfile() + u"\\Menus";
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  const std::u16string name = WFormatString(u"Pop%d", position);
  // The registry wants bytes with the terminator counted: "CIVIL.Tools" has 11 characters, so 24
  // bytes are written.
  RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(menu.c_str()),
                 DWORD((menu.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

}  // namespace

// Succeeds only when a group name was found; tabs are optional.
bool vdScanMenuFile(std::string_view bytes, VdMenuFileScan *scan) {
  if (!scan) return false;
  *scan = VdMenuFileScan();
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Only the first true MenuGroup element counts; if it has no name, the scan fails even if a
  // later one has.
  for (size_t at = bytes.find("<MenuGroup"); at != std::string_view::npos; at = bytes.find("<MenuGroup", at + 1)) {
    if (!ElementStartsAt(bytes, at, "<MenuGroup")) continue;
    scan->group = Utf8ToUtf16(AttributeInTag(bytes, at, " Name=\""));
    break;
  }
  constexpr std::string_view kTab = "<RibbonTabSource";
  for (size_t at = bytes.find(kTab); at != std::string_view::npos; at = bytes.find(kTab, at + 1)) {
    if (!ElementStartsAt(bytes, at, kTab)) continue;
    const std::string uid = AttributeInTag(bytes, at, " UID=\"");
    // A tab without a UID is left out, since the ribbon finds tabs by id alone.
    if (!uid.empty()) scan->tabs.push_back(Utf8ToUtf16(uid));
  }
  return !scan->group.empty();
}

// The return value says whether the command is one of these, and result whether it worked.
// "._CUILOAD" without a file returns true with kVdRtError; an unknown name returns false and
// leaves result untouched.
bool vdMenuBuiltInCommand(const std::vector<std::u16string> &arguments, int32_t *result) {
  if (arguments.empty()) return false;
  const std::u16string &name = arguments[0];
  int32_t answer = kVdRtError;
  if (WStrICmp(name.c_str(), u"._CUILOAD") == 0) {
    if (arguments.size() >= 2) answer = LoadMenuFile(Unquoted(arguments[1]));
  } else if (WStrICmp(name.c_str(), u"._CUIUNLOAD") == 0) {
    if (arguments.size() >= 2) answer = UnloadMenuGroup(Unquoted(arguments[1]));
  } else if (WStrICmp(name.c_str(), u"._-TOOLBAR") == 0) {
    if (arguments.size() >= 3) {
      const bool show = WStrICmp(arguments[2].c_str(), u"SHOW") == 0;
      const bool hide = WStrICmp(arguments[2].c_str(), u"HIDE") == 0;
      if (show || hide) {
        // Recorded as, for example, "SHOW Roads"; whether such a toolbar exists is not checked.
        State().toolbars.push_back((show ? u"SHOW " : u"HIDE ") + Unquoted(arguments[1]));
        answer = kVdRtNorm;
      }
    }
  } else {
    return false;
  }
  if (result) *result = answer;
  return true;
}

bool vdedIsMenuGroupLoaded(const char16_t *group) { return group && FindGroup(group) != nullptr; }

std::vector<std::u16string> vdLoadedMenuGroups() {
  std::vector<std::u16string> names;
  for (const LoadedGroup &group : State().groups) names.push_back(group.name);
  return names;
}

std::u16string vdMenuGroupFile(const char16_t *group) {
  const LoadedGroup *found = group ? FindGroup(group) : nullptr;
  return found ? found->file : std::u16string();
}

// The text is recorded and passed to the hook before it is parsed, so refused commands show up
// there too. "P12=+CIVIL.Tools" succeeds only while group CIVIL is loaded, and then notes
// "CIVIL.Tools" as Pop12.
int32_t vdedMenuCmd(const char16_t *command) {
  const std::u16string text = command ? command : u"";
  State().menuCommands.push_back(text);
  if (State().menuCmdHook) State().menuCmdHook(text);
  // "P" position "=+" group "." menu
  if (text.size() < 5 || (text[0] != u'P' && text[0] != u'p')) return kVdRtError;
  // Digits are taken until the position reaches 1000, which bounds it at 9999. For "P12345=+" the
  // loop stops at 1234, and the 5 left over fails the "=+" test.
  size_t i = 1;
  int32_t position = 0;
  while (i < text.size() && WCharIsDigit(text[i]) && position < 1000) position = position * 10 + (text[i++] - u'0');
  if (i == 1 || text.compare(i, 2, u"=+") != 0) return kVdRtError;
  const std::u16string menu = text.substr(i + 2);
  const size_t dot = menu.find(u'.');
  // Text is needed on both sides of the first dot, so ".Tools" and "CIVIL." are refused.
  if (dot == std::u16string::npos || dot == 0 || dot + 1 == menu.size()) return kVdRtError;
  if (!FindGroup(menu.substr(0, dot))) return kVdRtError;
  RememberMenuPosition(position, menu);
  return kVdRtNorm;
}

const std::vector<std::u16string> &vdMenuCmdRecord() { return State().menuCommands; }
void vdSetMenuCmdHook(std::function<void(const std::u16string &)> hook) { State().menuCmdHook = std::move(hook); }
const std::vector<std::u16string> &vdToolbarRecord() { return State().toolbars; }

VdRibbonTab *VdRibbonControl::FindTab(const char16_t *id) {
  if (!id) return nullptr;
  for (const auto &tab : tabs_)
    if (tab->id == id) return tab.get();
  return nullptr;
}

void VdRibbonControl::AddTab(const std::u16string &id) {
  if (FindTab(id.c_str())) return;
  // Each tab has its own allocation, so pointers from FindTab and the active tab survive growth of
  // the vector.
  tabs_.push_back(std::make_unique<VdRibbonTab>(VdRibbonTab{id}));
}

// Compares case exactly; an empty prefix matches every tab.
void VdRibbonControl::RemoveTabs(const std::u16string &prefix) {
  for (auto it = tabs_.begin(); it != tabs_.end();) {
    if ((*it)->id.compare(0, prefix.size(), prefix) == 0) {
      // Cleared before the erase destroys the tab, or the active pointer would dangle.
      if (active_ == it->get()) active_ = nullptr;
      it = tabs_.erase(it);
    } else {
      ++it;
    }
  }
}

// Null while the ribbon is hidden; its tabs are kept, and loading or unloading still changes them.
VdRibbonControl *vdComponentManagerRibbon() { return State().ribbonShown ? &State().ribbon : nullptr; }
void vdSetRibbonShown(bool shown) { State().ribbonShown = shown; }

// Clears memory only; menu positions already written to the registry stay.
void vdResetMenus() {
  Menus &menus = State();
  menus.groups.clear();
  menus.menuCommands.clear();
  menus.toolbars.clear();
  menus.menuCmdHook = nullptr;
  menus.ribbon.RemoveTabs(u"");
  menus.ribbon.SetActiveTab(nullptr);
  menus.ribbonShown = true;
}
