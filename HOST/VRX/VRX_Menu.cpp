/*
** The menu customisation file (see VRX_Menu.h).
*/
#include "HOST/VRX/VRX_Menu.h"

#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/VRX/VRX_MelXml.h"
#include "HOST/VRX/VRX_MenuTable.h"
#include "clay/CLAY_STUBS.h"
#include "general/GEN_FILES.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Generates the menu customisation file from kMenuTable. BuildCADMenu writes to a temporary file
// through MenuFileWriter, whose passes each walk the table again for macros, pop menus, toolbars
// and ribbon ranges. The first three write line by line, while BuildRibbonXML collects a CMelXml
// document and writes it in one go. The parts are joined by identifiers made of "ID_", the row's
// element id and an optional theme suffix, so a change to that pattern has to be made in each
// pass. VendrakCheckIfMenuFeaturesEnabled decides in each of them which rows count.
constexpr const char16_t *kSmallImageSize = u"16";
constexpr const char16_t *kLargeImageSize = u"32";
constexpr const char16_t *kLightSuffix = u"_Light";
// Text buffers of the labels: 500 bytes in the file's own parts, 2,048 in the ribbon block.
constexpr int32_t kLabelBytes = 500;
constexpr int32_t kRibbonLabelBytes = 2048;
constexpr const char16_t *kNotice =
    u"Written by Pelorin each time its menus change; edits made here are lost when Pelorin writes it again.";

void Log(int32_t line, const std::u16string &a, const std::u16string &b = {}) {
  EventLog(__FILE__, line, a.c_str(), b.c_str(), nullptr, nullptr);
}

std::u16string Upper(std::u16string text) {
  for (char16_t &c : text) c = WCharToUpper(c);
  return text;
}

std::u16string Lower(std::u16string text) {
  for (char16_t &c : text) c = WCharToLower(c);
  return text;
}

// The text of id fetched as the user-interface module gives it, into a buffer of bytes; "" for id 0
// or a text that is not there.
std::u16string MenuText(int32_t id, int32_t bytes) {
  if (id == 0) return {};
  // The size is given in bytes: 500 bytes make 250 characters plus one spare, which is set to zero
  // below so that the text ends inside the buffer.
  std::vector<char16_t> buffer(size_t(bytes / 2) + 1, u'\0');
  if (GetString(id, buffer.data(), bytes, nullptr, nullptr, nullptr, nullptr) < 0) return {};
  buffer.back() = 0;
  return buffer.data();
}

void EraseAll(std::u16string &text, std::u16string_view what) {
  // The search resumes at the cut, so a match formed across it is not found: removing "ab" from
  // "aabb" leaves "ab". what must not be empty, or the loop would not end.
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// Strips the ampersands but keeps the line break reference. "(&#)" goes first, while its ampersand
// is still there to match. "Open&#xD;&File" then becomes "Open#xD;File", and the loop puts the
// ampersand back before "#xD;", giving "Open&#xD;File". The match is case-sensitive, so "#xd;"
// gets none back.
std::u16string RemovedInvalidMenuChars(std::u16string t) {
  EraseAll(t, u"(&#)");
  EraseAll(t, u"&");
  std::u16string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t.compare(i, 4, u"#xD;") == 0) out += u'&';
    out += t[i];
  }
  return out;
}

std::u16string CleanedLabel(const std::u16string &text) { return RemovedInvalidMenuChars(text); }

// One table row as every phase of the file writer sees it.
struct PreparedRow {
  std::u16string id, command, image, label, help, prefix, toolbarName;
  bool passes = false;
};

// Fills in the row even when its feature check fails; callers have to look at passes themselves.
// index must be a row of the table, as it is used before any check.
PreparedRow Prepare(int32_t index) {
  const MenuEntry &row = kMenuTable[index];
  PreparedRow p;
  p.id = row.elementId;
  p.command = row.command;
  p.image = Upper(row.image);
  p.label = MenuText(row.labelText, kLabelBytes);
  p.help = MenuText(row.helpText, kLabelBytes);
  // In a menu macro the apostrophe runs a command transparently inside the current one, while ^C^C
  // cancels whatever is running first.
  p.prefix = row.transparent ? u"'_" : u"^C^C_";
  EraseAll(p.label, u"&");
  EraseAll(p.help, u"&");
  p.label = CleanedLabel(p.label);
  p.help = CleanedLabel(p.help);
  // The product name is put in front unless the label already holds it in any mix of case, so it
  // does not appear twice.
  p.toolbarName = Lower(p.label).find(u"pelorin") != std::u16string::npos ? p.label : u"Pelorin " + p.label;
  p.passes = VendrakCheckIfMenuFeaturesEnabled(index);
  return p;
}

using Attributes = std::initializer_list<std::pair<const char16_t *, std::u16string>>;

// The line writer of the file's own parts: one element per line, two blanks per depth.
class LineWriter {
 public:
  explicit LineWriter(MenuTextStream &out) : out_(out) {}
  void Line(const std::u16string &text) { out_.Write(std::u16string(size_t(depth_) * 2, u' ') + text + u"\n"); }
  // Open and Close keep just a depth, not the open tags. Each Open needs a Close with the same tag
  // in reverse order; an extra Close would make depth_ negative, and Line would turn that into a
  // huge indent.
  void Open(const char16_t *tag, Attributes attributes = {}) {
    Line(u"<" + std::u16string(tag) + Joined(attributes) + u">");
    ++depth_;
  }
  void Close(const char16_t *tag) {
    --depth_;
    Line(u"</" + std::u16string(tag) + u">");
  }
  void Empty(const char16_t *tag, Attributes attributes = {}) {
    Line(u"<" + std::u16string(tag) + Joined(attributes) + u" />");
  }
  void Value(const char16_t *tag, Attributes attributes, const std::u16string &value) {
    Line(u"<" + std::u16string(tag) + Joined(attributes) + u">" + XmlEscaped(value, false) + u"</" + tag + u">");
  }
  // The self-closing revision element with the host's version.
  void Revision() {
    const int32_t major = gGlobals ? gGlobals->HostMajorVersion : 0;
    const int32_t minor = gGlobals ? gGlobals->HostMinorVersion : 0;
    Empty(u"Revision", {{u"MajorVersion", WFormatString(u"%d", major)},
                        {u"MinorVersion", WFormatString(u"%d", minor)},
                        {u"UserVersion", u"1"}});
  }

 private:
  static std::u16string Joined(Attributes attributes) {
    std::u16string text;
    for (const auto &attribute : attributes)
      text += u" " + std::u16string(attribute.first) + u"=\"" + XmlEscaped(attribute.second, true) + u"\"";
    return text;
  }
  MenuTextStream &out_;
  int32_t depth_ = 0;
};

bool IsToolbarShowingCommand(const std::u16string &command) {
  return WStrNICmp(command.c_str(), u"._-TOOLBAR SHOW", 14) == 0;
}

// The toolbar name is placed between double quotes in the command, where a quote of its own would
// end it early.
std::u16string WithoutQuotes(std::u16string text) {
  EraseAll(text, u"\"");
  return text;
}

// Writes the whole file in one run; uid_ and menuRootOpen_ carry over from one pass to the next,
// so an object serves for one file. w_ and out_ lead to the same stream: text sent through out_
// skips the line writer's indentation but still lands in order.
class MenuFileWriter {
 public:
  // The dark theme uses the identifiers without a suffix, the light one those ending in "_Light".
  // Toolbar buttons and the ribbon follow theme_; pop menu items do not.
  MenuFileWriter(MenuTextStream &out, bool dark) : w_(out), out_(out), theme_(dark ? u"" : kLightSuffix) {}

  void Write(const char16_t *identity) {
    Preamble(identity);
    Macros();
    PopMenus();
    Toolbars();
    Ribbons();
    // Does nothing if a pass has opened the root already. When no row led to that, it is opened
    // here, so that the three empty roots have a parent and the Close of MenuRoot has its match.
    OpenMenuRoot();
    w_.Empty(u"ScreenMenuRoot");
    w_.Empty(u"ImageMenuRoot");
    w_.Empty(u"TabletMenuRoot");
    w_.Close(u"MenuRoot");
    w_.Close(u"MenuGroup");
    w_.Close(u"CustSection");
  }

 private:
  // One counter serves all prefixes, so numbers run on across them: XLS_0001 may be followed by
  // PMIU_0002. Adding an element shifts the numbers of those after it.
  std::u16string NextUid(const char16_t *prefix) { return prefix + WFormatString(u"%.4li", ++uid_); }

  // Leaves CustSection and MenuGroup open for the passes; Write closes them at the end. identity
  // lands inside an XML comment, where "--" is not allowed, so it must not contain that.
  void Preamble(const char16_t *identity) {
    w_.Line(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    w_.Line(u"<!--");
    // The identity goes in as it stands: the update reads it back to decide whether to rebuild.
    out_.Write(std::u16string(kMenuFileMarker) + (identity ? identity : u"") + u"\n\n" + kNotice + u"\n");
    w_.Line(u"-->");
    w_.Open(u"CustSection", {{u"xmlns:xsd", u"http://www.w3.org/2001/XMLSchema"},
                             {u"xmlns:xsi", u"http://www.w3.org/2001/XMLSchema-instance"}});
    w_.Empty(u"FileVersion",
             {{u"MajorVersion", u"0"}, {u"MinorVersion", u"1"}, {u"IncrementalVersion", u"3"}, {u"UserVersion", u"1"}});
    w_.Open(u"Header");
    w_.Open(u"CommonConfiguration");
    w_.Open(u"CommonItems");
    w_.Revision();
    w_.Close(u"CommonItems");
    w_.Open(u"WorkspaceRoot");
    w_.Empty(u"WorkspaceConfigRoot");
    w_.Close(u"WorkspaceRoot");
    w_.Close(u"CommonConfiguration");
    w_.Close(u"Header");
    w_.Open(u"MenuGroup", {{u"Name", kMenuGroupName}});
  }

  // Writes one macro in one theme. The light variant differs in its UID and image names: image
  // DOOR gives "DOOR16" and "DOOR32", or "DOOR16_LIGHT" and "DOOR32_LIGHT". The UID must stay in
  // step with the MacroRef and MenuMacroID values written by the later passes.
  void Macro(const PreparedRow &p, const MenuEntry &row, bool light) {
    w_.Open(u"MenuMacro", {{u"UID", u"ID_" + p.id + (light ? kLightSuffix : u"")}});
    w_.Open(u"Macro", {{u"type", u"Any"}});
    w_.Revision();
    w_.Value(u"Name", {{u"xlate", u"true"}, {u"UID", NextUid(u"XLS_")}}, p.label);
    std::u16string command;
    // A menu row's command ends in a blank, which a menu macro takes as Enter. A toolbar row's
    // command goes out without it, or is rebuilt around the toolbar's name when it is a show
    // command.
    if (row.section == kMenuSectionMenu) command = p.prefix + p.command + u" ";
    else if (IsToolbarShowingCommand(p.command)) command = u"._-TOOLBAR \"" + WithoutQuotes(p.toolbarName) + u"\" SHOW";
    else command = p.prefix + p.command;
    w_.Value(u"Command", {}, command);
    if (!p.help.empty()) w_.Value(u"HelpString", {{u"xlate", u"true"}, {u"UID", NextUid(u"XLS_")}}, p.help);
    if (!p.image.empty()) {
      const std::u16string lightImage = light ? u"_LIGHT" : u"";
      w_.Empty(u"SmallImage", {{u"Name", p.image + kSmallImageSize + lightImage}});
      w_.Empty(u"LargeImage", {{u"Name", p.image + kLargeImageSize + lightImage}});
    }
    w_.Empty(u"ToolTip", {{u"EnableHelp", u"false"}, {u"HelpSource", u""}, {u"HelpTopic", u""}});
    w_.Close(u"Macro");
    w_.Close(u"MenuMacro");
  }

  void Macros() {
    bool open = false;
    for (int32_t i = 0; kMenuTable[i].section != kMenuSectionEnd; ++i) {
      const MenuEntry &row = kMenuTable[i];
      // Separators, submenu heads and rows without a command get no macro. Of the toolbar rows
      // just kind 1 gets one, so a button of another kind needs a menu row with the same element
      // id for its reference to resolve.
      const bool menuItem = row.section == kMenuSectionMenu && (row.kind == 0 || row.kind == 7) && row.command[0];
      const bool toolbar = row.section == kMenuSectionToolbars && row.kind == 1;
      if (!menuItem && !toolbar) continue;
      const PreparedRow p = Prepare(i);
      if (!p.passes) continue;
      // Opened at the first row that passes, so a table with none enabled leaves no empty group
      // behind.
      if (!open) w_.Open(u"MacroGroup", {{u"Name", u"PELORINMacros"}});
      open = true;
      Macro(p, row, false);
      // Both themes are written whatever the current one is, because pop menu items refer to the
      // light macro even when toolbars and ribbon use the other.
      Macro(p, row, true);
    }
    if (open) w_.Close(u"MacroGroup");
  }

  void OpenMenuRoot() {
    // PopMenus, Toolbars, Ribbons and Write each call this before adding to the root; the flag
    // keeps it to one MenuRoot, whichever comes first.
    if (menuRootOpen_) return;
    menuRootOpen_ = true;
    w_.Open(u"MenuRoot");
    w_.Empty(u"AcceleratorRoot");
    w_.Empty(u"OverrideRoot");
    w_.Empty(u"MouseButtonRoot");
    w_.Empty(u"DigitizerButtonRoot");
  }

  // One pass per nesting level; the pop menus of every level stand side by side, joined by references.
  void PopMenus() {
    bool rootOpen = false;
    for (int32_t level = 1;; ++level) {
      // Set when a written item is followed by a row one level deeper. If a whole pass finds none,
      // the loop over the levels ends.
      bool deeperFollows = false;
      bool popOpen = false;
      int32_t lastLevel = -1;  // -1: none written since the last close
      bool menuLast = false;
      auto closePop = [&] {
        if (popOpen) w_.Close(u"PopMenu");
        popOpen = false;
        lastLevel = -1;
        menuLast = false;
      };
      for (int32_t i = 0; kMenuTable[i].section != kMenuSectionEnd; ++i) {
        const MenuEntry &row = kMenuTable[i];
        // Rows of other sections may stand between menu rows; the first one after a written item
        // ends the open pop menu.
        if (row.section != kMenuSectionMenu) {
          if (menuLast) closePop();
          continue;
        }
        if (!VendrakCheckIfMenuFeaturesEnabled(i)) continue;
        if (row.level == level) {
          const PreparedRow p = Prepare(i);
          // Reading one row ahead stays inside the table, because the end row follows the last
          // real one.
          const MenuEntry &next = kMenuTable[i + 1];
          // The first enabled row of the level becomes the main menu itself, with a fixed name and
          // UID; its own label is not used. rootOpen outlives the level loop, so this happens
          // once.
          if (!rootOpen) {
            rootOpen = true;
            OpenMenuRoot();
            w_.Open(u"PopMenuRoot");
            w_.Open(u"PopMenu", {{u"hasDiesel", u"false"}, {u"UID", u"ID_KRVNPN"}});
            w_.Revision();
            w_.Value(u"Alias", {}, u"POP1");
            w_.Value(u"Name", {{u"xlate", u"true"}, {u"UID", NextUid(u"XLS_")}}, u"Pelorin");
            popOpen = true;
          } else if (row.kind == 6) {
            // A kind 6 row heads a submenu, so one still open at this level is closed before the
            // new one starts.
            if (popOpen) w_.Close(u"PopMenu");
            w_.Open(u"PopMenu", {{u"hasDiesel", u"false"}, {u"UID", u"ID_" + p.id}});
            w_.Revision();
            w_.Value(u"Name", {{u"xlate", u"true"}, {u"UID", NextUid(u"XLS_")}}, p.label);
            popOpen = true;
          } else {
            if (next.section == kMenuSectionMenu && next.level == level + 1) deeperFollows = true;
            if (row.kind == 5) {
              w_.Open(u"PopMenuItem", {{u"IsSeparator", u"true"}, {u"hasDiesel", u"false"}, {u"UID", NextUid(u"PMIU_")}});
              w_.Revision();
              w_.Close(u"PopMenuItem");
            } else if (next.section == kMenuSectionMenu && next.kind == 6) {
              w_.Open(u"PopMenuRef", {{u"pUID", u"ID_" + p.id}, {u"UID", NextUid(u"PMRU_")}});
              w_.Revision();
              w_.Close(u"PopMenuRef");
            } else {
              w_.Open(u"PopMenuItem", {{u"IsSeparator", u"false"}, {u"hasDiesel", u"false"}, {u"UID", NextUid(u"PMIU_")}});
              w_.Revision();
              w_.Value(u"NameRef", {{u"UID", NextUid(u"XLS_")}, {u"xlate", u"true"}},
                       p.label + (row.kind == 7 ? u"..." : u""));
              w_.Open(u"MenuItem");
              // A row without an id keeps its MenuItem element, but without a macro reference.
              if (!p.id.empty()) w_.Empty(u"MacroRef", {{u"MenuMacroID", u"ID_" + p.id + kLightSuffix}});
              w_.Close(u"MenuItem");
              w_.Close(u"PopMenuItem");
            }
          }
          lastLevel = level;
          menuLast = true;
        } else if (lastLevel >= 0 && row.level < lastLevel) {
          closePop();
        }
      }
      if (popOpen) w_.Close(u"PopMenu");
      if (!deeperFollows) break;
    }
    if (rootOpen) w_.Close(u"PopMenuRoot");
  }

  // Kind 2 toolbars start visible and carry "ID_" plus the row's id. Kind 1 toolbars start hidden
  // with a running number, as that row's macro already has the "ID_" form. The "TB_" alias is the
  // one flyouts aim at.
  void ToolbarHead(const PreparedRow &p, bool shown) {
    w_.Open(u"Toolbar", {{u"ToolbarOrient", u"floating"},
                         {u"ToolbarVisible", shown ? u"show" : u"hide"},
                         {u"xval", u"75"},
                         {u"yval", u"100"},
                         {u"rows", u"1"},
                         {u"UID", shown ? u"ID_" + p.id : NextUid(u"TBU_")}});
    w_.Revision();
    w_.Value(u"Alias", {}, u"TB_" + p.id);
    w_.Value(u"Alias", {}, p.toolbarName);
    w_.Value(u"Description", {{u"xlate", u"true"}, {u"UID", NextUid(u"XLS_")}}, p.toolbarName);
    w_.Value(u"Name", {{u"xlate", u"true"}, {u"UID", NextUid(u"XLS_")}}, p.toolbarName);
  }

  void Button(const PreparedRow &p) {
    w_.Open(u"ToolbarButton", {{u"IsSeparator", u"false"}, {u"UID", NextUid(u"TBBU_")}});
    w_.Revision();
    w_.Value(u"Name", {{u"xlate", u"true"}, {u"UID", NextUid(u"XLS_")}}, p.toolbarName);
    w_.Value(u"Description", {{u"xlate", u"true"}, {u"UID", NextUid(u"XLS_")}}, p.toolbarName);
    w_.Open(u"MenuItem");
    w_.Empty(u"MacroRef", {{u"MenuMacroID", u"ID_" + p.id + theme_}});
    w_.Close(u"MenuItem");
    w_.Close(u"ToolbarButton");
  }

  void Toolbars() {
    bool rootOpen = false;
    bool toolbarOpen = false;
    for (int32_t i = 0; kMenuTable[i].section != kMenuSectionEnd; ++i) {
      const MenuEntry &row = kMenuTable[i];
      if (row.section != kMenuSectionToolbars) continue;
      const MenuEntry &next = kMenuTable[i + 1];
      const PreparedRow p = Prepare(i);
      if (p.passes) {
        // The level tested is that of the next row, so the first enabled toolbar head must be
        // followed by a level 1 row for the root to open ahead of it.
        if (!toolbarOpen && !rootOpen && next.level == 1) {
          OpenMenuRoot();
          w_.Open(u"ToolbarRoot");
          rootOpen = true;
        }
        switch (row.kind) {
          case 1:
          case 2:
            ToolbarHead(p, row.kind == 2);
            toolbarOpen = true;
            // A kind 1 toolbar starts with a button for its own macro, except the one labelled
            // with the bare product name.
            if (row.kind == 1 && WStrICmp(p.label.c_str(), u"Pelorin") != 0) Button(p);
            break;
          case 5:
            w_.Open(u"ToolbarButton", {{u"IsSeparator", u"true"}, {u"UID", NextUid(u"TBBU_")}});
            w_.Revision();
            w_.Close(u"ToolbarButton");
            break;
          // A flyout holds no buttons; it names another toolbar by alias, so its row must share
          // the element id of that toolbar's head row.
          case 4:
            w_.Open(u"ToolbarFlyout",
                    {{u"UseOwnIcon", u"true"}, {u"pTargetAlias", u"TB_" + p.id}, {u"UID", NextUid(u"TBFU_")}});
            w_.Revision();
            w_.Value(u"FlyoutName", {{u"xlate", u"true"}, {u"UID", NextUid(u"XLS_")}}, p.toolbarName);
            w_.Value(u"Description", {{u"xlate", u"true"}, {u"UID", NextUid(u"XLS_")}}, p.toolbarName);
            w_.Empty(u"SmallImage", {{u"Name", p.image + kSmallImageSize}});
            w_.Empty(u"LargeImage", {{u"Name", p.image + kLargeImageSize}});
            w_.Close(u"ToolbarFlyout");
            break;
          case 3:
          case 7:
            Button(p);
            break;
          default:
            break;
        }
      } else if (!toolbarOpen) {
        continue;
      }
      // Reached for disabled rows too while a toolbar is open: if its last row is filtered out,
      // the toolbar must still be closed before the next head or the end of the section.
      if (toolbarOpen && (next.section != kMenuSectionToolbars || next.kind == 1 || next.kind == 2)) {
        w_.Close(u"Toolbar");
        toolbarOpen = false;
      }
    }
    if (toolbarOpen) w_.Close(u"Toolbar");
    if (rootOpen) w_.Close(u"ToolbarRoot");
  }

  // Kinds 15 and 10 bracket a ribbon and are left out of it: with 15 at row 40 and 10 at row 90,
  // rows 41 to 89 are passed on. A closing row without an opening one is ignored, and an opening
  // row that is not followed by a closing one writes nothing.
  void Ribbons() {
    int32_t first = -1;
    for (int32_t i = 0; kMenuTable[i].section != kMenuSectionEnd; ++i) {
      const MenuEntry &row = kMenuTable[i];
      if (row.section != kMenuSectionRibbon) continue;
      if (row.kind == 15) first = i + 1;
      else if (row.kind == 10 && first >= 0) {
        OpenMenuRoot();
        BuildRibbonXML(first, i - 1, &out_, theme_.c_str());
        first = -1;
      }
    }
  }

  LineWriter w_;
  MenuTextStream &out_;
  std::u16string theme_;
  int32_t uid_ = 0;
  bool menuRootOpen_ = false;
};

std::u16string RibbonUid(int32_t number) { return WFormatString(u"KRVNPNRBNU_%04d", number); }

}  // namespace

// Tests the row's own bits. With a filter word the boarding bridges bit must be set; without one
// some other bit must be, so that bit alone is not enough. A row with no tool group fails both
// ways.
bool VendrakCheckIfMenuFeaturesEnabled(int32_t row) {
  if (row < 0 || row >= kMenuTableCount) return false;
  const MenuEntry &entry = kMenuTable[row];
  if (entry.filterWord != 0) return (entry.toolGroups & kMenuToolsBoardingBridges) != 0;
  return (entry.toolGroups & ~kMenuToolsBoardingBridges) != 0;
}

void RemoveInvalidMenuChars(char16_t *text) {
  if (!text || !*text) return;
  // A "#xD;" that had no ampersand before it comes back one longer; the text stays within its own length.
  WStrCpy(text, WStrLen(text) + 1, RemovedInvalidMenuChars(text).c_str());
}

// Takes an inclusive row range and walks it twice, first for the panels with their contents, then
// for the tabs, which refer to the panels by number. The position at is shared by all calls: each
// AddTag moves it to the new element, and the AddAttrib calls that follow belong to that one.
void BuildRibbonXML(int32_t first, int32_t last, MenuTextStream *file, const char16_t *themeSuffix) {
  if (first < 0 || last >= kMenuTableCount || first > last) return;
  const std::u16string theme = themeSuffix ? themeSuffix : u"";
  // Tabs count from 1, panels from 1001 and other elements from 2001. All three go through
  // RibbonUid with the same prefix, so the gaps keep them apart while there are fewer than 1000
  // panels. text numbers the separate XLS_ names.
  int32_t panel = 1000, element = 2000, text = 800, tab = 0;
  CMelXml doc;
  size_t at = 0;
  doc.AddTag(&at, 0, u"RibbonRoot", u"", 0);
  auto label = [](const MenuEntry &row) { return CleanedLabel(MenuText(row.labelText, kRibbonLabelBytes)); };
  // Leaves the position behind UID and Id, so the caller can go on adding attributes to the same
  // element.
  auto add = [&](int32_t level, const char16_t *tag, const char16_t *id) {
    doc.AddTag(&at, level, tag, u"", CMelXml::kRevision);
    doc.AddAttrib(&at, u"UID", RibbonUid(++element).c_str());
    if (id) doc.AddAttrib(&at, u"Id", id);
  };
  int32_t offset = 0;
  bool panels = false;
  for (int32_t i = first; i <= last; ++i) {
    const MenuEntry &row = kMenuTable[i];
    if (!VendrakCheckIfMenuFeaturesEnabled(i)) continue;
    const std::u16string macro = u"ID_" + std::u16string(row.elementId) + theme;
    switch (row.kind) {
      case 9: {
        if (!panels) {
          doc.AddTag(&at, row.level, u"RibbonPanelSourceCollection", u"", 0);
          // The collection takes the first panel's level, so it and all later rows move one down.
          // With the panel row at level 1, the collection is at 1, the panel source at 2 and its
          // Name at 3; a row of level 2 also lands at 3, inside the panel.
          offset = 1;
          panels = true;
        }
        const std::u16string name = label(row);
        doc.AddTag(&at, row.level + offset, u"RibbonPanelSource", u"", CMelXml::kRevision);
        doc.AddAttrib(&at, u"UID", RibbonUid(++panel).c_str());
        doc.AddAttrib(&at, u"Text", name.c_str());
        doc.AddAttrib(&at, u"HiddenInEditor", u"false");
        doc.AddTag(&at, row.level + offset + 1, u"Name", name.c_str(), 0);
        doc.AddAttrib(&at, u"xlate", u"true");
        doc.AddAttrib(&at, u"UID", WFormatString(u"XLS_%04d", ++text).c_str());
        break;
      }
      case 13:
        add(row.level + offset, u"RibbonRow", nullptr);
        break;
      case 16:
        add(row.level + offset, u"RibbonRowPanel", nullptr);
        break;
      case 11:
      case 17:
      case 18:
      case 20:
        // Kind 18 shows a small image with text, kind 20 a large one with text, and kinds 11 and
        // 17 a small one without.
        add(row.level + offset, u"RibbonCommandButton", u"VdRibbonCommandButton");
        doc.AddAttrib(&at, u"Text", label(row).c_str());
        doc.AddAttrib(&at, u"ButtonStyle",
                      row.kind == 18 ? u"SmallWithText" : row.kind == 20 ? u"LargeWithText" : u"SmallWithoutText");
        // Has to equal the UID of a macro written by Macros, theme suffix included. Ribbon rows
        // get no macro themselves, so the element id must also belong to a row that does.
        doc.AddAttrib(&at, u"MenuMacroID", macro.c_str());
        doc.AddAttrib(&at, u"KeyTip", u"");
        break;
      case 12:
      case 21:
        add(row.level + offset, u"RibbonSeparator", u"VdRibbonSeparator");
        doc.AddAttrib(&at, u"SeparatorStyle", row.kind == 12 ? u"Line" : u"Spacer");
        break;
      case 14:
        add(row.level + offset, u"RibbonPanelBreak", u"VdRibbonPanelBreak");
        break;
      case 22:
      case 23:
        add(row.level + offset, u"RibbonSplitButton", u"VdRibbonSplitButton");
        doc.AddAttrib(&at, u"Behavior", u"SplitFollow");
        doc.AddAttrib(&at, u"ListStyle", u"IconText");
        doc.AddAttrib(&at, u"ButtonStyle", row.kind == 23 ? u"LargeWithText" : u"SmallWithoutText");
        doc.AddAttrib(&at, u"Grouping", u"false");
        break;
      default:
        break;
    }
  }
  // Starts over for the tab pass and grows to 2 with the tab collection. For a tab row at level 0
  // the collection is at 1, the tab source at 2 and its Name at 3.
  offset = 1;
  bool tabs = false;
  int32_t firstTab = 0;
  int32_t reference = 0;
  for (int32_t i = first; i <= last; ++i) {
    const MenuEntry &row = kMenuTable[i];
    if (!VendrakCheckIfMenuFeaturesEnabled(i)) continue;
    if (row.kind == 8) {
      ++tab;
      if (!tabs) {
        doc.AddTag(&at, row.level + offset, u"RibbonTabSourceCollection", u"", 0);
        offset += 1;
        tabs = true;
        firstTab = tab;
      }
      const std::u16string name = label(row);
      doc.AddTag(&at, row.level + offset, u"RibbonTabSource", u"", CMelXml::kRevision);
      doc.AddAttrib(&at, u"Text", name.c_str());
      doc.AddAttrib(&at, u"UID", RibbonUid(tab).c_str());
      doc.AddTag(&at, row.level + offset + 1, u"Name", name.c_str(), 0);
      doc.AddAttrib(&at, u"xlate", u"true");
      doc.AddAttrib(&at, u"UID", WFormatString(u"XLS_%04d", ++text).c_str());
    } else if (row.kind == 9) {
      add(row.level + offset, u"RibbonPanelSourceReference", nullptr);
      // Repeats the numbering of the panel pass: the third enabled kind 9 row is 1003 in both.
      // This holds because both passes use the same range, order and feature check, so a change to
      // one must be made in the other.
      doc.AddAttrib(&at, u"PanelId", RibbonUid(1000 + ++reference).c_str());
      doc.AddAttrib(&at, u"ResizeStyle", u"Default");
    }
  }
  // Going back to level 1 makes the writer close the open tab and its collection first.
  doc.AddTag(&at, 1, u"RibbonTabSelectors", u"", 0);
  doc.AddTag(&at, 2, u"RibbonTabSelector", u"", CMelXml::kRevision);
  doc.AddAttrib(&at, u"Rule", u"krvnPelorin20GeneralSelectionRule");
  doc.AddAttrib(&at, u"UID", RibbonUid(++element).c_str());
  // The selector names just the first enabled tab.
  doc.AddAttrib(&at, u"Tabs", RibbonUid(firstTab).c_str());
  // Nothing reaches the stream before this point; a null file makes the whole call write nothing.
  doc.WriteToFile(file);
}

// Returns 1 when the new file is in place and -1 when it could not be opened or finished.
int32_t BuildCADMenu(const char16_t *path, const char16_t *identity, bool dark) {
  Log(__LINE__, u"Building the menu file", path ? path : u"");
  char16_t temporary[MAX_PATH];
  FILE *file = OpenFileAside(path, u"mnu", temporary);
  if (!file) {
    Log(__LINE__, u"The menu file cannot be written", path ? path : u"");
    return -1;
  }
  bool ok = false;
  {
    MenuTextStream stream(file);
    // Sent as raw bytes, ahead of the XML declaration, because Write would take its input as
    // UTF-16 text and encode it.
    stream.WriteBytes("\xEF\xBB\xBF");
    MenuFileWriter(stream, dark).Write(identity);
    // Read while the stream still exists. The stream does not own the file, so it stays open after
    // this block for CloseFileAside, which is told through ok whether the writes were complete.
    ok = !stream.Failed();
  }
  if (CloseFileAside(file, temporary, path, ok) != 1) {
    Log(__LINE__, u"The menu file could not be written; the previous one stays", path);
    return -1;
  }
  Log(__LINE__, u"Menu file written", path);
  return 1;
}
