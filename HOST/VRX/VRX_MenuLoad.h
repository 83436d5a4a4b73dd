/*
** Loading the program's menu group "PELORIN" into the host and keeping it current: the menu file's name
** and identity, the two icon modules beside it, the update after a command and the four menu services
** of the shared block (3464 _impLoadCADMenu, 3472 _impUnLoadCADMenu, 4760 _impShowOstraneToolBar, 4768
** _impShowOstraneRibbon).
**
** The menu state lives in the shared block: menu language (25612), menu file path (25616), group name
** (26640), the reload request (26740) and the forced-rebuild request (26744). The file lies in the host's
** per-user menu folder (18420) as "<module base name>.cui" (15136), the icon modules beside it as
** "<base name>.dll" and "<base name>_light.dll", copied from "kpnicons.dll" and "kpnicons_light.dll" of
** the module folder (14112).
**
** The identity in the file's leading comment is the user-interface language's code, a blank, the
** version text (104) and " Dark"; the update rebuilds and reloads the file only when it differs (without
** case), when an icon module was copied, when the group is not loaded or when a rebuild is forced.
**
** Surprising on purpose:
** - Under the plot switch (53232) or the console flag (53236) every service and the update answer -1 and
**   change nothing.
** - A module base name that is not a plain file name (a separator, "..", a drive) or an empty menu folder
**   builds no path: the update answers -1 and no file is written or loaded, so the block's texts can
**   never place a file outside the menu folder.
** - A failed write of the menu file leaves the previous file, which is loaded; its identity still
**   differs, so the next update tries again.
** - The menu language is stored again after a reload (the unload before it clears it with the group).
** - A host that throws while the group is loaded, unloaded or its pull-down menu inserted is caught; the
**   host variables quieted for it (CMDECHO, EXPERT, ATTDIA, ATTREQ, FILEDIA) are always put back.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The menu file's path into path (chars units) and the block (25616), the menu language (25612) from the
// user-interface language (43680), else the host language (1124). 1; -1 when no safe path can be formed
// (path then empty, the block unchanged).
int32_t BuildMenuFileName(char16_t *path, size_t chars);
// Copies each icon module whose source exists when force is set or the copy is missing or differs in
// size or modification time (the copy keeps the source's time). True when one was copied.
bool CheckMenuIconFile(bool force);
// The identity in the menu file named at 25616 ("" without file or marker), where the host put the
// pull-down menu ("P20" unless the profile's menu key names the group's menu: "Pn"), and whether the
// group named at 26640 is loaded. 1.
int32_t GetLoadedMenuDetails(std::u16string *identity, std::u16string *position, bool *loaded);
// The identity the running system needs, without blanks at either end (as it is read back). 1.
int32_t GetRequiredMenuDetails(std::u16string *identity, bool dark);
// The identity in the bytes of a menu file: the rest of the first line that holds the marker, without
// blanks at either end; lines are read as pieces of at most 749 characters. "" when none.
std::u16string MenuIdentityFromBytes(std::string_view bytes);
// The update after a command (above). 1; -1 under the plot switch or console flag or without a path.
int32_t PostCommandCheckAndUpdateCADMenu(bool force = false);
// Makes the program's ribbon tab ("PELORIN.KRVNPNRBNU_0001", else "KRVNPNRBNU_0001") active when the
// host has a ribbon and the tab. 1; -1 under the plot switch or console flag.
int32_t MakeOstraneTabInVendrakRibbonActive();

// Slot 3464: asks for a reload after the command (26740). 1.
int32_t _impLoadCADMenu();
// Slot 3472: unloads the group named at 26640 when the host has it loaded and forgets the group, file and
// language. 1.
int32_t _impUnLoadCADMenu();
// Slot 4760: shows the toolbar "Pelorin". 1.
int32_t _impShowOstraneToolBar();
// Slot 4768: asks for a reload, forced when activate is set. 1.
int32_t _impShowOstraneRibbon(bool activate);
