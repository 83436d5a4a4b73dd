/*
** The host's menus, played small: menu groups loaded from menu customisation files and unloaded, the
** toolbars asked to show, the menu bar's commands, and the ribbon control with its tabs. Tests see what
** was asked through the records below.
**
** The host's built-in commands run through vdedCommandS (VdEditor.h):
** - "._CUILOAD file": reads the Name of the file's MenuGroup and the UID of every RibbonTabSource (a
**   small scan of the text, not a full reader), marks the group loaded and adds each tab to the ribbon
**   as "<group>.<UID>". An unreadable file, a file without a group or a group loaded already fails.
** - "._CUIUNLOAD group": unloads the group and takes its tabs off the ribbon; an unknown group fails.
** - "._-TOOLBAR name SHOW" (or HIDE): records the toolbar's name (double quotes taken off) and whether it
**   was shown.
** The menu bar's command "Pn=+GROUP.POPm" of a loaded group also writes, as the host keeps it, the value
** "Popn" = "GROUP.POPm" under the current user's "<product key>\Profiles\<profile>\Menus", the profile being
** the default value of "<product key>\Profiles", else "Default".
*/
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the scan of a menu file found.
struct VdMenuFileScan {
  std::u16string group;               // the Name of the first MenuGroup ("" for none)
  std::vector<std::u16string> tabs;   // the UID of each RibbonTabSource, in file order
};
// Scans the bytes of a menu file (UTF-8, a byte-order mark allowed). False when it names no group.
bool vdScanMenuFile(std::string_view bytes, VdMenuFileScan *scan);

// Runs arguments when they are one of the built-in menu commands above: true, with the command's result
// (kVdRtNorm or kVdRtError) in *result; false for any other command.
bool vdMenuBuiltInCommand(const std::vector<std::u16string> &arguments, int32_t *result);
// Whether the menu group is loaded (names without case).
bool vdedIsMenuGroupLoaded(const char16_t *group);
// The loaded groups, in load order.
std::vector<std::u16string> vdLoadedMenuGroups();
// The file a loaded group came from ("" for a group that is not loaded).
std::u16string vdMenuGroupFile(const char16_t *group);
// A command of the menu bar (see above): kVdRtNorm, or kVdRtError for a command that is not of that
// form or names a group that is not loaded. Every call is recorded; the hook, when set, sees the command
// first and may throw (to play a host that raises out of the call).
int32_t vdedMenuCmd(const char16_t *command);
const std::vector<std::u16string> &vdMenuCmdRecord();
void vdSetMenuCmdHook(std::function<void(const std::u16string &)> hook);
// The toolbar commands run: "SHOW name" or "HIDE name", in order.
const std::vector<std::u16string> &vdToolbarRecord();

// A tab of the ribbon.
struct VdRibbonTab {
  std::u16string id;  // "<group>.<UID>"
};
// The host's ribbon control.
class VdRibbonControl {
 public:
  // The tab of that id (exact), or null.
  VdRibbonTab *FindTab(const char16_t *id);
  VdRibbonTab *ActiveTab() const { return active_; }
  void SetActiveTab(VdRibbonTab *tab) { active_ = tab; }
  void AddTab(const std::u16string &id);
  // Takes off every tab whose id begins with prefix (the active one among them leaves no active tab).
  void RemoveTabs(const std::u16string &prefix);
  const std::vector<std::unique_ptr<VdRibbonTab>> &Tabs() const { return tabs_; }

 private:
  std::vector<std::unique_ptr<VdRibbonTab>> tabs_;
  VdRibbonTab *active_ = nullptr;
};
// The host's ribbon, as its component manager gives it; null while the host shows no ribbon.
VdRibbonControl *vdComponentManagerRibbon();
void vdSetRibbonShown(bool shown);

// No group loaded, no tab, the ribbon shown, the records cleared and the hook removed.
void vdResetMenus();
