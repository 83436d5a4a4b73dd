/*
** The menu customisation file written from the menu table (VRX_MenuTable.h): the macros, the pull-down
** menu, the toolbars and the ribbon block of the menu group "PELORIN", one file in the host's format.
**
** The file is UTF-8 with a byte-order mark and CR LF after every line; the preamble and the parts
** written line by line are indented by two blanks per depth, the ribbon block by tabs. One running
** counter numbers every generated UID of the file ("XLS_0001", "PMIU_0002", ...); the ribbon block has
** counters of its own ("KRVNPNRBNU_1001" panels, 2001 up elements, "XLS_0801" up texts, 0001 up tabs).
** Menu items run the light macros ("ID_<id>_Light"), toolbar and ribbon buttons the macros of the theme.
**
** Surprising on purpose:
** - The file is written aside and renamed over the menu file: a failed write leaves the previous file
**   as it was (and answers -1), so the host never loads half a menu.
** - Labels lose every ampersand, except that the XML line-break reference "&#xD;" they may carry stays;
**   "<", ">" and double quotes are escaped where they stand.
*/
#pragma once
#include <cstdint>
#include <string>

class MenuTextStream;

// The menu group of the program, and its pull-down menu's alias.
constexpr const char16_t *kMenuGroupName = u"PELORIN";
// The identity line's marker in the file's leading comment.
constexpr const char16_t *kMenuFileMarker = u"Pelorin Menu File: ";

// Whether table row row is written: with a filter word of 0, when its tool groups hold a group other
// than the boarding-bridge tools; otherwise only when they hold the boarding-bridge tools.
bool VendrakCheckIfMenuFeaturesEnabled(int32_t row);
// Removes every "(&#)", then every ampersand, then puts an ampersand back before each "#xD;". Nothing
// for a null or empty text.
void RemoveInvalidMenuChars(char16_t *text);
// Writes the menu file at path with identity in its leading comment (dark: the toolbar and ribbon
// buttons run the dark macros, else the light ones). 1; -1 when the file cannot be written (the file
// that was there stays).
int32_t BuildCADMenu(const char16_t *path, const char16_t *identity, bool dark);
// Appends the ribbon block of table rows first to last (both included) to file, buttons running the
// macros with themeSuffix ("" or "_Light").
void BuildRibbonXML(int32_t first, int32_t last, MenuTextStream *file, const char16_t *themeSuffix);
