#!/usr/bin/env python3
"""Reads the menu file the full-host module wrote with Python's own XML parser and checks it against what
the host needs of it: the encoding and line ends, the identity comment, the group, the macros, the pull-down
menu, the toolbars and the ribbon tab, and that every reference in the file names an element that is
there. Then checks that a file whose labels all hold markup characters is still well formed.
Usage: check_menu_file.py <folder with ostc220_VRX.cui and markup.cui>"""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def parse(path):
    data = path.read_bytes()
    check(data.startswith(b"\xef\xbb\xbf"), f"{path.name}: no UTF-8 byte-order mark")
    check(data.count(b"\n") == data.count(b"\r\n") and data.endswith(b"\r\n"),
          f"{path.name}: a line does not end CR LF")
    parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))
    parser.feed(data)
    return data, parser.close()


folder = Path(sys.argv[1])
data, root = parse(folder / "ostc220_VRX.cui")
text = data.decode("utf-8-sig")
comment = text[text.index("<!--") + 4:text.index("-->")]
check(comment.lstrip("\r\n").split("\r\n")[0] == "Pelorin Menu File: en-US 18.2.800 Dark",
      f"identity line: {comment.splitlines()[:2]}")
check(root.tag == "CustSection", root.tag)
check(root.find("FileVersion").attrib == {"MajorVersion": "0", "MinorVersion": "1", "IncrementalVersion": "3",
                                          "UserVersion": "1"}, "FileVersion")
group = root.find("MenuGroup")
check(group.get("Name") == "PELORIN", "MenuGroup")
check("BOARDINGBRIDGE" not in text, "boarding-bridge entries are written")

macros = group.find("MacroGroup")
check(macros.get("Name") == "PELORINMacros", "MacroGroup")
macro_list = macros.findall("MenuMacro")
check(len(macro_list) == 192, f"{len(macro_list)} macros")
check(macro_list[0].find("Macro/Name").get("UID") == "XLS_0001", "first macro text UID")
macro_ids = {m.get("UID") for m in macro_list}
check(len(macro_ids) == len(macro_list), "macro UIDs repeat")
for m in macro_list:
    uid = m.get("UID")
    command = m.find("Macro/Command").text
    light = uid.endswith("_Light")
    for image in m.iter("SmallImage"):
        check(image.get("Name").endswith("16_LIGHT" if light else "16"), f"{uid}: {image.get('Name')}")
    check(command.startswith(("^C^C_", "'_", "._-TOOLBAR \"")), f"{uid}: command {command!r}")
    if command.startswith("._-TOOLBAR"):
        check(command.endswith('" SHOW') and command.count('"') == 2, f"{uid}: {command!r}")
commands = {m.get("UID"): m.find("Macro/Command").text for m in macro_list}
check(commands.get("ID_quroDRIVEAUTO") == "^C^C_quroDRIVEAUTO ", commands.get("ID_quroDRIVEAUTO"))
check(commands.get("ID_quroVIEWZOOMIN") == "'_quroVIEWZOOMIN ", commands.get("ID_quroVIEWZOOMIN"))
check(commands.get("ID_quroDRIVEAUTOBEARING0") == "^C^C_quroDRIVEAUTOBEARING ", "the bearing menu item")

menu_root = group.find("MenuRoot")
pops = menu_root.find("PopMenuRoot").findall("PopMenu")
check(len(pops) == 11, f"{len(pops)} pop menus")
top = pops[0]
check(top.get("UID") == "ID_KRVNPN" and top.find("Alias").text == "POP1" and top.find("Name").text == "Pelorin",
      "the root pop menu")
pop_ids = {p.get("UID") for p in pops}
for ref in menu_root.iter("PopMenuRef"):
    check(ref.get("pUID") in pop_ids, f"PopMenuRef {ref.get('pUID')} names no pop menu")
for item in menu_root.find("PopMenuRoot").iter("MacroRef"):
    check(item.get("MenuMacroID").endswith("_Light"), f"menu item runs {item.get('MenuMacroID')}")

toolbars = menu_root.find("ToolbarRoot").findall("Toolbar")
check(len(toolbars) == 7, f"{len(toolbars)} toolbars")
aliases = {t.findall("Alias")[0].text for t in toolbars}
for t in toolbars:
    name = t.find("Name").text
    buttons = t.findall("ToolbarButton")
    own = "ID_" + t.findall("Alias")[0].text[3:]
    if name == "Pelorin":
        check(buttons[0].find("MenuItem/MacroRef") is None or buttons[0].find("MenuItem/MacroRef").get("MenuMacroID") != own,
              "the main toolbar shows itself")
    else:
        check(buttons[0].find("MenuItem/MacroRef").get("MenuMacroID") == own, f"{name}: first button")
        check("pelorin" in name.lower(), name)
    check(t.get("ToolbarVisible") == "hide" and t.get("ToolbarOrient") == "floating", name)
for fly in menu_root.iter("ToolbarFlyout"):
    check(fly.get("pTargetAlias") in aliases, f"flyout to {fly.get('pTargetAlias')}")

ribbon = menu_root.find("RibbonRoot")
panels = ribbon.find("RibbonPanelSourceCollection").findall("RibbonPanelSource")
check([p.get("UID") for p in panels] == [f"KRVNPNRBNU_{n}" for n in range(1001, 1007)], "panel UIDs")
tabs = ribbon.find("RibbonTabSourceCollection").findall("RibbonTabSource")
check([t.get("UID") for t in tabs] == ["KRVNPNRBNU_0001"], "one tab")
references = [r.get("PanelId") for r in tabs[0].findall("RibbonPanelSourceReference")]
check(references == [p.get("UID") for p in panels], f"panel references {references}")
texts = sorted(e.get("UID") for e in ribbon.iter("Name"))
check(texts == [f"XLS_{n:04d}" for n in range(801, 808)], f"ribbon texts {texts}")
selector = ribbon.find("RibbonTabSelectors/RibbonTabSelector")
check(selector.get("Rule") == "krvnPelorin20GeneralSelectionRule" and selector.get("UID") == "KRVNPNRBNU_2183" and
      selector.get("Tabs") == "KRVNPNRBNU_0001", f"selector {selector.attrib}")
for element in ribbon.iter("RibbonCommandButton"):
    check(element.get("MenuMacroID") in macro_ids, f"ribbon button runs {element.get('MenuMacroID')}")
check(ribbon.find(".//RibbonPanelSource[@Text='Help']//RibbonPanelBreak") is not None, "user assistance break")
for revision in root.iter("ModifiedRev"):
    check(revision.attrib == {"MajorVersion": "22", "MinorVersion": "0", "UserVersion": "1"}, "revision")
for revision in root.iter("Revision"):
    check(revision.attrib == {"MajorVersion": "22", "MinorVersion": "0", "UserVersion": "1"}, "revision")
for element in root.iter("MacroRef"):
    check(element.get("MenuMacroID") in macro_ids, f"MacroRef {element.get('MenuMacroID')} names no macro")
# Element UIDs are unique in the file; text UIDs within the ribbon block and within the rest (the ribbon's
# texts are numbered from 801 on their own, as the host's ribbon block expects).
ribbon_elements = set(ribbon.iter())
uids = [e.get("UID") for e in root.iter() if e.get("UID") and not e.get("UID").startswith("XLS_")]
check(len(uids) == len(set(uids)), "an element UID repeats")
for part in (True, False):
    texts_uids = [e.get("UID") for e in root.iter()
                  if (e.get("UID") or "").startswith("XLS_") and (e in ribbon_elements) == part]
    check(len(texts_uids) == len(set(texts_uids)), "a text UID repeats")
for tag in ("ScreenMenuRoot", "ImageMenuRoot", "TabletMenuRoot"):
    check(menu_root.find(tag) is not None, tag)

_, markup = parse(folder / "markup.cui")
labels = [e.text for e in markup.iter("NameRef")]
check(labels and all(label.startswith("<text ") for label in labels), f"markup labels {labels[:3]}")

for failure in failures:
    print("FAIL:", failure)
print(f"menu file: {len(macro_list)} macros, {len(pops)} pop menus, {len(toolbars)} toolbars, "
      f"{len(panels)} ribbon panels; {len(failures)} failures")
sys.exit(1 if failures else 0)
