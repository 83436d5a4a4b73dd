/*
** The one table the program's pull-down menu, toolbars and ribbon tab are written from: the menu rows,
** then the toolbar rows, then the ribbon rows, then an end row, in that order and as data. Every row's
** command, image, transparent flag, tool groups and texts are written out in the row itself.
**
** Surprising on purpose:
** - Element ids repeat across the sections (a command is a menu item, a toolbar button and a ribbon
**   button); the menu file forms every id, alias and macro name from them, so their spelling is part of
**   the file the host keeps.
** - The boarding-bridge rows are in the table but carry only the boarding-bridge tool group, which the
**   row filter never writes.
** - Label and help text ids are the user-interface module's (60001 up, one pair per distinct element id
**   in order of first appearance); the ribbon tab, which has no id, takes the program's name.
*/
#pragma once
#include <cstdint>

// The table's sections (the end row's section is kMenuSectionEnd).
enum : int32_t { kMenuSectionEnd = -1, kMenuSectionRibbon = 0, kMenuSectionToolbars = 2, kMenuSectionMenu = 3 };
// The tool groups of a row (a bit set). The row filter writes a row that holds any group other than the
// boarding-bridge tools.
enum : int32_t { kMenuToolsGeneral = 0x1, kMenuToolsBoardingBridges = 0x2 };

struct MenuEntry {
  int32_t filterWord;      // 0 in every row; non-zero inverts the row filter
  int32_t section;         // kMenuSection*
  int32_t kind;            // what the row is, by section
  int32_t level;           // nesting level: 1 the top of the menu and the main toolbar; 0 to 6 in the ribbon
  int32_t toolGroups;      // kMenuTools* bits
  const char16_t *image;   // base name of the icon, upper-cased when used; "" for none
  int32_t transparent;     // 1: the macro may run inside another command
  const char16_t *elementId;
  int32_t labelText;       // the user-interface module's text ids (0: none)
  int32_t helpText;
  const char16_t *command;  // the host command the entry runs; "" for none
};

// The rows of the menu, toolbar and ribbon sections and the end row.
constexpr int32_t kMenuRowCount = 162;
constexpr int32_t kToolbarRowCount = 146;
constexpr int32_t kRibbonRowCount = 217;
constexpr int32_t kMenuTableCount = kMenuRowCount + kToolbarRowCount + kRibbonRowCount + 1;
extern const MenuEntry kMenuTable[kMenuTableCount];
