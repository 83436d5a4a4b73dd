// The menu file written from the menu table, its XML writer, and the loading and update of the menu group
// against the host stand-in's menus, ribbon, registry and host variables.
#include "HOST/COMMON/HOST_ExecuteCommand.h"
#include "HOST/VRX/VRX_CommandHandler.h"
#include "HOST/VRX/VRX_Commands.h"
#include "HOST/VRX/VRX_MelXml.h"
#include "HOST/VRX/VRX_Menu.h"
#include "HOST/VRX/VRX_MenuLoad.h"
#include "HOST/VRX/VRX_MenuTable.h"
#include "platform/ui/UI_MenuTexts.h"
#include "platform/vendrak/VdMenus.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinFiles.h"
#include "tests/vrx/VrxFixture.h"

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace {

// Reads in binary mode, so the byte order mark and CR LF pairs reach the comparisons unchanged. A
// file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the parent folders first, since an output stream does not create them. The stream is a
// temporary that closes at the end of its statement, so the bytes are on disk when the function
// returns.
void WriteBytes(const std::filesystem::path &path, const std::string &bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The user-interface module's wording of the menu texts; any other id is "<text N>" (a label with the
// characters the file must escape).
int32_t MenuGetString(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *,
                      const char16_t *, const char16_t *) {
  const char16_t *text = UIMenuTextOf(id);
  // The caller gives the buffer's size in bytes while WStrCpy counts characters of two bytes each,
  // hence the division: 100 bytes hold 50 characters, the terminator included.
  WStrCpy(buffer, size_t(bytes / 2), text ? text : WFormatString(u"<text %d>", id).c_str());
  return 1;
}

// A language outside the map gives an empty code but still returns 1, so the caller sees success
// with no text. The rebuild test uses language 7 to get a menu identity without a code.
int32_t TestLanguageCode(int32_t language, char16_t *buffer, size_t chars) {
  static const std::map<int32_t, const char16_t *> kCodes = {{5, u"en-US"}, {3, u"de-DE"}};
  const auto found = kCodes.find(language);
  WStrCpy(buffer, chars, found == kCodes.end() ? u"" : found->second);
  return 1;
}

std::string Utf8(const std::u16string &text) { return Utf16ToUtf8(text); }

// Each search starts one character past the last match, so overlapping matches count as well: "aa"
// is found twice in "aaa".
size_t Count(const std::string &bytes, const std::string &what) {
  size_t n = 0;
  for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// ---- the XML writer ---------------------------------------------------------------------------------------

TEST(MelXmlTest, DocumentsAreWrittenByteForByte) {
  GlobalVariables block{};
  std::memset(static_cast<void *>(&block), 0, sizeof block);
  // These two numbers come back as MajorVersion="22" and MinorVersion="0" in the revision case
  // below.
  block.HostMajorVersion = 22;
  block.HostMinorVersion = 0;
  // The global points at a local of this test, so it must be cleared before the test returns. The
  // loop below uses EXPECT, which does not leave the function early, so the reset at the end is
  // reached.
  gGlobals = &block;
  struct Case {
    const char *name;
    std::function<void(CMelXml &)> build;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty document", [](CMelXml &) {}, ""},
      {"value on one line",
       [](CMelXml &x) {
         // AddTag and AddAttrib share this position: it is handed to AddTag first, and the
         // attribute calls that follow use it to reach that same element.
         size_t at = 0;
         x.AddTag(&at, 0, u"A", u"v", 0);
         x.AddAttrib(&at, u"x", u"1");
       },
       "<A x=\"1\">v</A>\r\n"},
      {"self-closing keeps its attributes, drops its value",
       [](CMelXml &x) {
         size_t at = 0;
         x.AddTag(&at, 0, u"S", u"dropped", CMelXml::kSelfClosing);
         x.AddAttrib(&at, u"a", u"1");
         x.AddAttrib(&at, u"b", 22L);
       },
       "<S a=\"1\" b=\"22\" />\r\n"},
      {"a deeper element keeps its parent open",
       [](CMelXml &x) {
         // The second argument is the nesting level, which also gives the number of leading tabs.
         // Q at level 1 follows C at level 2, so P must be closed before Q opens, and both end up
         // as children of R at level 0.
         size_t at = 0;
         x.AddTag(&at, 0, u"R", u"", 0);
         x.AddTag(&at, 1, u"P", u"", 0);
         x.AddTag(&at, 2, u"C", u"v", 0);
         x.AddTag(&at, 1, u"Q", u"w", 0);
       },
       "<R>\r\n\t<P>\r\n\t\t<C>v</C>\r\n\t</P>\r\n\t<Q>w</Q>\r\n</R>\r\n"},
      {"revision child after the element's own attributes",
       [](CMelXml &x) {
         // The flag is passed before the attribute exists, yet the attribute still lands in T's
         // start tag and the ModifiedRev child follows it. T has no value of its own but needs an
         // end tag because of that child.
         size_t at = 0;
         x.AddTag(&at, 0, u"T", u"", CMelXml::kRevision);
         x.AddAttrib(&at, u"x", u"1");
       },
       "<T x=\"1\">\r\n\t<ModifiedRev MajorVersion=\"22\" MinorVersion=\"0\" UserVersion=\"1\" />\r\n</T>\r\n"},
      {"escaped values and attributes, character references kept",
       [](CMelXml &x) {
         // The bare ampersand becomes &amp; while &#xD; and &#10; are complete references and pass
         // unchanged. In the attribute, "&amp" lacks its semicolon, so it counts as plain text and
         // its ampersand is escaped, giving "&amp;amp".
         size_t at = 0;
         x.AddTag(&at, 0, u"E", u"<Drive>  go & a&#xD;b&#10;", 0);
         x.AddAttrib(&at, u"Text", u"say \"<hi>\" &amp");
       },
       "<E Text=\"say &quot;&lt;hi&gt;&quot; &amp;amp\">&lt;Drive&gt;  go &amp; a&#xD;b&#10;</E>\r\n"},
  };
  for (const Case &c : cases) {
    CMelXml doc;
    c.build(doc);
    MenuTextStream out;
    doc.WriteToFile(&out);
    EXPECT_EQ(out.Bytes(), c.bytes) << c.name;
    MenuTextStream again;
    doc.WriteToFile(&again);
    EXPECT_EQ(again.Bytes(), c.bytes) << c.name << ": writing keeps the document";
    // A null stream has to be accepted. There is no result to compare, so this step passes when
    // the call simply returns.
    doc.WriteToFile(nullptr);
  }
  // Drops the pointer to the local block before that block goes out of scope, so later tests do
  // not read through a dangling global.
  gGlobals = nullptr;
}

TEST(MelXmlTest, TheOutputFileStartsWithItsByteOrderMark) {
  // The process id in the name keeps test processes that run at the same time from sharing one
  // file.
  const auto path = std::filesystem::temp_directory_path() / ("melxml_" + std::to_string(::getpid()) + ".xml");
  {
    // The stream lives only in this inner block, so it is closed before the file is read back
    // below. Reading while it was still open could miss buffered bytes.
    auto stream = CMelXml::OpenOutputFile(Utf8ToUtf16(path.string()).c_str());
    ASSERT_NE(stream, nullptr);
    CMelXml doc;
    size_t at = 0;
    doc.AddTag(&at, 0, u"A", u"\u00e9", 0);
    doc.WriteToFile(stream.get());
  }
  EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF<A>\xC3\xA9</A>\r\n");
  std::filesystem::remove(path);
  // A missing folder is not created; the caller gets a null stream and must test for it before
  // use.
  EXPECT_EQ(CMelXml::OpenOutputFile(u"/no/such/folder/x.xml"), nullptr);
}

TEST(MenuLabelTest, AmpersandsGoExceptBeforeTheLineBreakReference) {
  // In the first case only the ampersand goes, so the blanks on both sides of it remain and two
  // stand together. In "Mark(&#)ed &&" the whole "(&#)" disappears, as do both trailing
  // ampersands, which leaves "Marked " with its blank.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"<Drive> & go", u"<Drive>  go"},
      {u"&Drive &Auto", u"Drive Auto"},
      {u"Two&#xD;lines", u"Two&#xD;lines"},
      {u"Mark(&#)ed &&", u"Marked "},
      {u"", u""},
  };
  for (const auto &[in, out] : cases) {
    // The function edits the characters in place, so each case works on a copy of its constant
    // input.
    std::u16string text = in;
    RemoveInvalidMenuChars(text.data());
    // Going through c_str() cuts the text at its new terminator. The string object still has its
    // old length after the edit, so comparing it directly would include the leftover characters.
    EXPECT_EQ(std::u16string(text.c_str()), out) << Utf8(in);
  }
  RemoveInvalidMenuChars(nullptr);
  // A reference that had lost its ampersand gains one; the text never grows past its own length.
  char16_t grown[] = u"a#xD;";
  // The input has five characters before the terminator. The added ampersand would make six, so
  // the last one, the semicolon, is dropped and "a&#xD" again has five.
  RemoveInvalidMenuChars(grown);
  EXPECT_EQ(std::u16string(grown), u"a&#xD");
}

// Walks the whole table, checking which rows are left out of the file and that each row with an
// element id has both of its texts.
TEST(MenuTableTest, RowsOfTheBoardingBridgeToolsAloneAndTheRibbonMarkersAreNeverWritten) {
  int32_t written = 0;
  for (int32_t i = 0; i < kMenuTableCount; ++i) {
    const MenuEntry &row = kMenuTable[i];
    const bool bridge = std::u16string(row.elementId).find(u"BOARDINGBRIDGE") != std::u16string::npos;
    // The kinds 15 and 10 mark structure only in the ribbon section; the same numbers in another
    // section are not treated as markers here.
    const bool marker = row.section == kMenuSectionRibbon && (row.kind == 15 || row.kind == 10);
    const bool written_ = VendrakCheckIfMenuFeaturesEnabled(i);
    written += written_ ? 1 : 0;
    if (bridge || marker || row.section == kMenuSectionEnd) {
      EXPECT_FALSE(written_) << i;
    }
    // Rows with an empty element id carry no text of their own, so their text ids are not looked
    // up.
    if (row.elementId[0]) {
      EXPECT_GE(row.labelText, 60001) << i;
      EXPECT_NE(UIMenuTextOf(row.labelText), nullptr) << i;
      EXPECT_NE(UIMenuTextOf(row.helpText), nullptr) << i;
    }
  }
  // A lower bound rather than an exact count: it catches a filter that rejects nearly everything,
  // while rows can still be added without touching this test.
  EXPECT_GT(written, 400);
  // An index just outside either end of the table must be answered with false.
  EXPECT_FALSE(VendrakCheckIfMenuFeaturesEnabled(-1));
  EXPECT_FALSE(VendrakCheckIfMenuFeaturesEnabled(kMenuTableCount));
  // The row at kMenuRowCount is itself a real entry, so that constant does not span the whole
  // table. Loops over all rows have to run to kMenuTableCount.
  EXPECT_EQ(std::u16string(UIMenuTextOf(kMenuTable[kMenuRowCount].labelText)), u"Pelorin") << "the main toolbar";
}

// Every command a macro of the menu file runs (the written menu items) is one the module registers.
TEST(MenuTableTest, EveryMacroRunsARegisteredCommand) {
  for (int32_t i = 0; i < kMenuTableCount; ++i) {
    const MenuEntry &row = kMenuTable[i];
    const std::u16string command = row.command;
    // Only written rows of the menu section with kind 0 or 7 and a command text are checked; other
    // rows are skipped, not failed.
    if (row.section != kMenuSectionMenu || (row.kind != 0 && row.kind != 7) || command.empty() ||
        !VendrakCheckIfMenuFeaturesEnabled(i))
      continue;
    bool found = false;
    // Table entries without a name are passed over. The table holds names without the "quro"
    // prefix and the comparison ignores case, so an entry DriveAuto would match the macro command
    // quroDRIVEAUTO.
    for (const func_entry &entry : func_table)
      if (entry.name && WStrICmp((u"quro" + std::u16string(entry.name)).c_str(), command.c_str()) == 0) found = true;
    EXPECT_TRUE(found) << i << " " << Utf8(command);
  }
}

// ---- the menu file and its loading ---------------------------------------------------------------------------

class MenuTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    vdResetHostVariables();
    vdResetMenus();
    vdClearCommandSRecord();
    vdSetCommandSHook(nullptr);
    // With sleeping off, waits are added up instead of being spent. The call returns the
    // milliseconds gathered so far and starts again from zero, which the update test uses to check
    // how long the code would have waited.
    PlatformSetSleepOff(true);
    // Registry reads and writes go to a folder of this test, so profile entries set by one test do
    // not reach another.
    PlatformSetRegistryFolder(Utf8ToUtf16((folder_ / "registry").string()));
    std::filesystem::create_directories(folder_ / "registry");
    menus_ = folder_ / "Menus";
    modules_ = folder_ / "Modules";
    std::filesystem::create_directories(menus_);
    std::filesystem::create_directories(modules_);
    block()->HostMajorVersion = 22;
    block()->HostMinorVersion = 0;
    WStrCpy(block()->VersionText, 250, u"18.2.800");
    WStrCpy(block()->MenusFolder, 512, Text(menus_).c_str());
    // The module folder ends with a slash while the menus folder above does not.
    WStrCpy(block()->ModuleFolder, 512, (Text(modules_) + u"/").c_str());
    // The base name gives the menu file and the icon copies their names: ostc220_VRX.cui,
    // ostc220_VRX.dll and ostc220_VRX_light.dll.
    WStrCpy(block()->ModuleBaseName, 50, u"ostc220_VRX");
    // The user-interface language, which wins over the host's language on the next line. The two
    // differ on purpose: 5 gives en-US and 3 gives de-DE, so a test can tell which was used.
    Int32At(43680) = 5;
    block()->HostLanguageID = 3;
    // Engine services are reached through numbered slots of the block, so each one this code calls
    // needs a function here: texts, language code, menu unloading and command execution.
    GVSlot(block(), SLOT_GetString) = reinterpret_cast<void *>(&MenuGetString);
    GVSlot(block(), 5992) = reinterpret_cast<void *>(&TestLanguageCode);
    GVSlot(block(), 3472) = reinterpret_cast<void *>(&_impUnLoadCADMenu);
    GVSlot(block(), 3904) = reinterpret_cast<void *>(&_impExecuteCommandInHost);
  }
  void TearDown() override {
    // A test may have installed a hook that throws, or a limit on writes. Both are undone here,
    // before the base class takes down the block and the folder.
    vdSetCommandSHook(nullptr);
    vdResetMenus();
    vdResetHostVariables();
    PlatformSetSleepOff(false);
    PlatformFailWritesAfter(std::nullopt);
    VrxBlockTest::TearDown();
  }
  static std::u16string Text(const std::filesystem::path &path) { return Utf8ToUtf16(path.string()); }
  // The offset counts bytes from the start of the block. The tests use 25616 for the loaded menu
  // file's path and 26640 for the menu group's name; the language of that menu is the integer at
  // 25612.
  std::u16string BlockText(uint32_t offset) {
    return reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(block()) + offset);
  }
  std::filesystem::path MenuFile() const { return menus_ / "ostc220_VRX.cui"; }
  int32_t Variable(const char16_t *name) {
    VdHostVariable v;
    EXPECT_EQ(vdGetHostVariable(name, &v), Vd_eOk);
    return v.integer;
  }
  // Takes the first argument of each recorded call, which is the command itself. A call without
  // arguments gives an empty name, so the list stays as long as the record.
  std::vector<std::u16string> CommandNames() {
    std::vector<std::u16string> names;
    for (const auto &call : vdCommandSRecord()) names.push_back(call.empty() ? u"" : call[0]);
    return names;
  }

  std::filesystem::path menus_, modules_;
};

TEST_F(MenuTest, TheMenuFileIsUtf8WithCrLfLinesAndHoldsTheTablesEntries) {
  // The last argument chooses the dark theme when true and the light one when false.
  ASSERT_EQ(BuildCADMenu(Text(MenuFile()).c_str(), u"en-US 18.2.800 Dark", true), 1);
  const std::string bytes = ReadBytes(MenuFile());
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // Each CR LF contains one LF, so equal counts mean that no line feed stands without its carriage
  // return.
  EXPECT_EQ(Count(bytes, "\n"), Count(bytes, "\r\n")) << "every line ends CR LF";
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // This comment line is how a later update recognises the file: the text after the marker is read
  // back and compared with the identity wanted now.
  EXPECT_NE(bytes.find("<!--\r\nPelorin Menu File: en-US 18.2.800 Dark\r\n"), std::string::npos);
  // The counts are exact, so adding or removing a table row that reaches the file means updating
  // them.
  EXPECT_EQ(Count(bytes, "<MenuMacro "), 192u);
  EXPECT_EQ(Count(bytes, "<PopMenu "), 11u);
  EXPECT_EQ(Count(bytes, "<Toolbar "), 7u);
  EXPECT_EQ(bytes.find("BOARDINGBRIDGE"), std::string::npos);
  EXPECT_NE(bytes.find("<Command>^C^C_quroDRIVEAUTO </Command>"), std::string::npos);
  EXPECT_NE(bytes.find("<Command>'_quroVIEWZOOMIN </Command>"), std::string::npos);
  EXPECT_NE(bytes.find("<Command>._-TOOLBAR \"Pelorin Swept Path Tools\" SHOW</Command>"), std::string::npos);
  EXPECT_NE(bytes.find("<SmallImage Name=\"QUROSETTINGS16_LIGHT\" />"), std::string::npos);
  EXPECT_NE(bytes.find("\t\t<RibbonPanelSource UID=\"KRVNPNRBNU_1001\" Text=\"Pelorin Settings\""), std::string::npos)
      << "the ribbon block is indented by tabs";
  EXPECT_NE(bytes.find("Rule=\"krvnPelorin20GeneralSelectionRule\" UID=\"KRVNPNRBNU_2183\" Tabs=\"KRVNPNRBNU_0001\""),
            std::string::npos);
  // The first macro's name carries the first UID of the file.
  const size_t firstMacro = bytes.find("<MenuMacro ");
  EXPECT_LT(firstMacro, bytes.find("UID=\"XLS_0001\""));
  EXPECT_EQ(Count(bytes, "UID=\"XLS_0001\""), 1u);

  // Light buttons when built for the light theme; the menu items run the light macros either way.
  ASSERT_EQ(BuildCADMenu(Text(MenuFile()).c_str(), u"x", false), 1);
  const std::string light = ReadBytes(MenuFile());
  EXPECT_NE(light.find("MenuMacroID=\"ID_quroDRIVEAUTO_Light\""), std::string::npos);
  // The closing quote in the pattern keeps ID_quroDRIVEAUTO_Light from matching, and the blank
  // after it demands that another attribute or the tag's end follows.
  EXPECT_EQ(light.find("MenuMacroID=\"ID_quroDRIVEAUTO\" "), std::string::npos) << "no ribbon button of the dark theme";
  EXPECT_NE(bytes.find("MenuMacroID=\"ID_quroDRIVEAUTO\" "), std::string::npos);
}

TEST_F(MenuTest, LabelsWithMarkupCharactersStillMakeAWellFormedFile) {
  GVSlot(block(), SLOT_GetString) = reinterpret_cast<void *>(&VrxTestGetString);  // "<text N>" for every text
  // The identity contains quotes, an ampersand and a tag as well, so the header comment is built
  // from markup characters just like the labels.
  ASSERT_EQ(BuildCADMenu(Text(MenuFile()).c_str(), u"en-US 1 \"quoted\" & <b>", true), 1);
  const std::string bytes = ReadBytes(MenuFile());
  EXPECT_EQ(bytes.find("<text"), std::string::npos);
  EXPECT_NE(bytes.find("&lt;text 60003&gt;..."), std::string::npos);
  // Quotes may stay as they are in element text, so only the angle brackets of the label are
  // replaced here. Inside an attribute the quotes would be escaped too.
  EXPECT_NE(bytes.find("._-TOOLBAR \"Pelorin &lt;text 60235&gt;\" SHOW"), std::string::npos);
}

TEST_F(MenuTest, AFailedWriteLeavesThePreviousFileAndIsReported) {
  WriteBytes(MenuFile(), "previous menu");
  // The limit lets the first 1000 bytes through, so the failure comes in the middle of writing and
  // not at opening. The old file must survive even then.
  PlatformFailWritesAfter(1000);
  EXPECT_EQ(BuildCADMenu(Text(MenuFile()).c_str(), u"en-US 18.2.800 Dark", true), -1);
  // Lifted before the last check, so that the failure expected there comes from the missing folder
  // and not from the limit.
  PlatformFailWritesAfter(std::nullopt);
  EXPECT_EQ(ReadBytes(MenuFile()), "previous menu");
  // One entry in the folder means that the old menu file is still there and that no partly written
  // file was left next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(menus_), std::filesystem::directory_iterator()), 1)
      << "nothing left beside it";
  EXPECT_EQ(BuildCADMenu(Text(menus_ / "missing" / "x.cui").c_str(), u"", true), -1);
}

// Writes the menu file where the independent reader (tests/vrx/check_menu_file.py) reads it.
TEST_F(MenuTest, MenuFileForTheIndependentReader) {
  // The variable names the output folder. An ordinary run does not set it, and the test is then
  // skipped and writes nothing.
  const char *dir = std::getenv("OSTR_MENU_FILE_DIR");
  if (!dir) GTEST_SKIP() << "run by the menu_file_write test";
  std::filesystem::create_directories(dir);
  const auto path = std::filesystem::path(dir) / "ostc220_VRX.cui";
  ASSERT_EQ(BuildCADMenu(Text(path).c_str(), u"en-US 18.2.800 Dark", true), 1);
  // Every label "<text N>": the characters a label may hold that the XML must escape.
  GVSlot(block(), SLOT_GetString) = reinterpret_cast<void *>(&VrxTestGetString);
  ASSERT_EQ(BuildCADMenu(Text(std::filesystem::path(dir) / "markup.cui").c_str(), u"en-US 18.2.800 Dark", true), 1);
}

TEST_F(MenuTest, TheIdentityIsReadFromTheLineThatCarriesTheMarker) {
  // An over-long line placed before the marker's own line: reading it in pieces must not lose the
  // line after it.
  const std::string longLine(800, 'a');
  const std::pair<std::string, std::u16string> cases[] = {
      {"\xEF\xBB\xBF<?xml?>\r\n<!--\r\nPelorin Menu File:   de-DE 18.2 Dark  \r\n-->", u"de-DE 18.2 Dark"},
      {"Pelorin Menu File: x\nPelorin Menu File: y\n", u"x"},
      {"<!-- no marker -->\r\n", u""},
      {"", u""},
      {"Pelorin Menu File: ", u""},
      // a marker past the first piece of a long line is still found in its own piece
      {std::string(749, 'b') + "Pelorin Menu File: late\n", u"late"},
      {longLine + "\n" + "Pelorin Menu File: \xC3\xA9t\xC3\xA9\n", u"\u00e9t\u00e9"},
  };
  // The message shows just the first 40 bytes, since some inputs run to hundreds of characters.
  for (const auto &[bytes, identity] : cases) EXPECT_EQ(MenuIdentityFromBytes(bytes), identity) << bytes.substr(0, 40);
}

TEST_F(MenuTest, AnUpdateBuildsAndLoadsTheMenuThenDoesNothingWhileItIsCurrent) {
  EXPECT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_TRUE(std::filesystem::exists(MenuFile()));
  // After a load the block remembers the file, the group and the language. The next update and the
  // unloading work from these values.
  EXPECT_EQ(BlockText(25616), Text(MenuFile()));
  EXPECT_EQ(BlockText(26640), u"PELORIN");
  EXPECT_EQ(Int32At(25612), 5);
  EXPECT_TRUE(vdedIsMenuGroupLoaded(u"PELORIN"));
  // An ASSERT, because the next line dereferences the tab.
  ASSERT_NE(vdComponentManagerRibbon()->ActiveTab(), nullptr);
  EXPECT_EQ(vdComponentManagerRibbon()->ActiveTab()->id, u"PELORIN.KRVNPNRBNU_0001");
  // P20 is the position used when the profile has no entry for this group.
  EXPECT_EQ(vdMenuCmdRecord(), std::vector<std::u16string>({u"P20=+PELORIN.POP1"}));
  ASSERT_EQ(vdCommandSRecord().size(), 1u);
  EXPECT_EQ(vdCommandSRecord()[0], std::vector<std::u16string>({u"._CUILOAD", Text(MenuFile())}));
  // The five variables were quieted for the load and are back.
  for (const char16_t *name : {u"CMDECHO", u"EXPERT", u"ATTDIA", u"ATTREQ", u"FILEDIA"}) {
    EXPECT_TRUE(VrxHasCall(vdHostVariableWriteRecord(), name)) << Utf8(name);
  }
  EXPECT_EQ(std::vector<int32_t>({Variable(u"CMDECHO"), Variable(u"EXPERT"), Variable(u"ATTDIA"), Variable(u"ATTREQ"),
                                  Variable(u"FILEDIA")}),
            std::vector<int32_t>({1, 0, 1, 1, 1}));
  // One load accounts for 100 ms of waiting. Reading the total also resets it, so the later checks
  // see only what came after this line.
  EXPECT_EQ(PlatformSetSleepOff(true), 100u);
  std::u16string identity, position;
  bool loaded = false;
  GetLoadedMenuDetails(&identity, &position, &loaded);
  EXPECT_EQ(identity, u"en-US 18.2.800 Dark");
  EXPECT_TRUE(loaded);

  // Only the command record is cleared. The menu bar record keeps its one entry, which is why its
  // size is still expected to be 1 after the second update.
  vdClearCommandSRecord();
  EXPECT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_TRUE(vdCommandSRecord().empty()) << "nothing changed: nothing loaded";
  EXPECT_EQ(vdMenuCmdRecord().size(), 1u);
  EXPECT_EQ(PlatformSetSleepOff(true), 0u);
  // The compiled menu beside the file is dropped with each rebuild, so the host compiles the new file.
  WriteBytes(std::filesystem::path(MenuFile()).concat("x"), "compiled");
  // Raises the request flag by hand: a set flag forces a rebuild even though file, language and
  // identity are all current, and the update clears it again.
  Int32At(26744) = 1;
  EXPECT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_EQ(Int32At(26744), 0);
  // The old group has to be unloaded first, because the host refuses to load a group it already
  // has.
  EXPECT_EQ(CommandNames(), std::vector<std::u16string>({u"._CUIUNLOAD", u"._CUILOAD"}));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(MenuFile()).concat("x")));
  EXPECT_TRUE(vdedIsMenuGroupLoaded(u"PELORIN"));
  // The unload adds its own 100 ms to the 100 ms of the load.
  EXPECT_EQ(PlatformSetSleepOff(true), 200u);
}

TEST_F(MenuTest, AChangedLanguageOrAMissingFileRebuilds) {
  ASSERT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  vdClearCommandSRecord();
  // Changes the language from 5 to 3, so the identity wanted turns from en-US into de-DE and no
  // longer matches the file.
  Int32At(43680) = 3;
  ASSERT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_EQ(CommandNames(), std::vector<std::u16string>({u"._CUIUNLOAD", u"._CUILOAD"}));
  EXPECT_EQ(Int32At(25612), 3);
  EXPECT_NE(ReadBytes(MenuFile()).find("Pelorin Menu File: de-DE 18.2.800 Dark\r\n"), std::string::npos);
  // The user-interface language unset: the menu language is the host's, the identity has no code.
  Int32At(43680) = 0;
  // Language 7 has no entry in the test's code map, so the identity begins directly with the
  // version.
  block()->HostLanguageID = 7;
  ASSERT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_EQ(Int32At(25612), 7);
  EXPECT_NE(ReadBytes(MenuFile()).find("Pelorin Menu File: 18.2.800 Dark\r\n"), std::string::npos);
  vdClearCommandSRecord();
  ASSERT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_TRUE(vdCommandSRecord().empty()) << "without a language code the menu is current all the same";
  // The group is still loaded and the block still names the file, so the missing file alone has to
  // cause the rebuild.
  std::filesystem::remove(MenuFile());
  ASSERT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_EQ(CommandNames(), std::vector<std::u16string>({u"._CUIUNLOAD", u"._CUILOAD"}));
}

// The default value of the Profiles key names the current profile, and that profile's Menus key
// holds one PopN value per menu. The N of the value belonging to this group becomes the position.
TEST_F(MenuTest, TheMenuGoesWhereTheProfileKeptIt) {
  const std::u16string profiles = std::u16string(vdProductKey()) + u"\\Profiles";
  std::u16string identity, position;
  // Starts as true so that the check below proves the call sets it to false.
  bool loaded = true;
  GetLoadedMenuDetails(&identity, &position, &loaded);
  EXPECT_EQ(position, u"P20");
  EXPECT_FALSE(loaded);
  EXPECT_EQ(identity, u"");
  ASSERT_TRUE(PlatformSetRegistryString(HKEY_CURRENT_USER, profiles.c_str(), nullptr, u"Mine"));
  ASSERT_TRUE(PlatformSetRegistryString(HKEY_CURRENT_USER, (profiles + u"\\Mine\\Menus").c_str(), u"Pop2", u"OTHER.POP1"));
  // Pop2 belongs to another group and is passed over. Pop5 matches although it is written in lower
  // case, which gives P5.
  ASSERT_TRUE(PlatformSetRegistryString(HKEY_CURRENT_USER, (profiles + u"\\Mine\\Menus").c_str(), u"Pop5", u"pelorin.POP1"));
  GetLoadedMenuDetails(&identity, &position, &loaded);
  EXPECT_EQ(position, u"P5");
  ASSERT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_EQ(vdMenuCmdRecord(), std::vector<std::u16string>({u"P5=+PELORIN.POP1"}));
  // Placing the menu also writes the position back to the profile, now with the group's name in
  // capitals.
  EXPECT_TRUE(VrxHasCall(PlatformRegistryRecord(), u"set HKEY_CURRENT_USER\\" + profiles + u"\\Mine\\Menus Pop5=PELORIN.POP1"));
}

TEST_F(MenuTest, IconModulesAreCopiedWhenMissingOrDifferentAndOnlyThen) {
  // The result tells whether anything was copied. With no source module to copy, even missing
  // targets give false.
  EXPECT_FALSE(CheckMenuIconFile(false)) << "no icon module in the module folder";
  WriteBytes(modules_ / "kpnicons.dll", "dark icons");
  WriteBytes(modules_ / "kpnicons_light.dll", "light icons");
  EXPECT_TRUE(CheckMenuIconFile(false));
  EXPECT_EQ(ReadBytes(menus_ / "ostc220_VRX.dll"), "dark icons");
  EXPECT_EQ(ReadBytes(menus_ / "ostc220_VRX_light.dll"), "light icons");
  EXPECT_FALSE(CheckMenuIconFile(false)) << "the copies keep the sources' times";
  // True forces the copy although the targets already match their sources.
  EXPECT_TRUE(CheckMenuIconFile(true));
  WriteBytes(menus_ / "ostc220_VRX.dll", "icons of another size");
  EXPECT_TRUE(CheckMenuIconFile(false));
  EXPECT_EQ(ReadBytes(menus_ / "ostc220_VRX.dll"), "dark icons");
  // Only the time of the light copy is changed; its size and bytes stay the same. That must be
  // enough for a new copy, and the second check shows that copying brings the source's time back.
  FILETIME old{0x12345678u, 0x01D00000u};
  ASSERT_TRUE(PlatformSetFileLastWriteTime(Text(menus_ / "ostc220_VRX_light.dll").c_str(), &old));
  EXPECT_TRUE(CheckMenuIconFile(false));
  EXPECT_FALSE(CheckMenuIconFile(false));
  // A copied icon module makes the next update reload even with the identity unchanged.
  ASSERT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  vdClearCommandSRecord();
  // Menu file and identity are untouched, so the reload expected below can only come from the icon
  // module being copied again.
  std::filesystem::remove(menus_ / "ostc220_VRX.dll");
  ASSERT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_EQ(CommandNames(), std::vector<std::u16string>({u"._CUIUNLOAD", u"._CUILOAD"}));
}

TEST_F(MenuTest, AHostThatThrowsIsCaughtAndTheVariablesComeBack) {
  // The hook throws when the menu is placed on the menu bar. The group is loaded by then, so it
  // stays loaded and the update still reports success.
  vdSetMenuCmdHook([](const std::u16string &) { throw std::runtime_error("menu bar"); });
  EXPECT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_TRUE(vdedIsMenuGroupLoaded(u"PELORIN"));
  vdSetCommandSHook([](const std::vector<std::u16string> &) { throw std::runtime_error("command"); });
  // The unload command throws as well, yet the group's name is cleared from the block and the call
  // returns 1.
  EXPECT_EQ(_impUnLoadCADMenu(), 1);
  EXPECT_EQ(BlockText(26640), u"");
  // The command hook is still installed, so this forced rebuild meets the exception too. The
  // quieted variables must still return to their earlier values.
  Int32At(26744) = 1;
  EXPECT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  EXPECT_EQ(std::vector<int32_t>({Variable(u"CMDECHO"), Variable(u"EXPERT"), Variable(u"ATTDIA"), Variable(u"ATTREQ"),
                                  Variable(u"FILEDIA")}),
            std::vector<int32_t>({1, 0, 1, 1, 1}));
}

TEST_F(MenuTest, UnloadingSendsTheGroupAndForgetsItOnlyWhenTheHostHasIt) {
  ASSERT_EQ(PostCommandCheckAndUpdateCADMenu(false), 1);
  VdHostVariable echo;
  vdGetHostVariable(u"CMDECHO", &echo);
  // A value other than the default 1, so the check after unloading can tell a restored value from
  // one that was merely reset.
  echo.integer = 3;
  vdSetHostVariable(u"CMDECHO", echo);
  vdClearCommandSRecord();
  EXPECT_EQ(_impUnLoadCADMenu(), 1);
  ASSERT_EQ(vdCommandSRecord().size(), 1u);
  // Unloading passes the group's name, whereas loading passes the file's path.
  EXPECT_EQ(vdCommandSRecord()[0], std::vector<std::u16string>({u"._CUIUNLOAD", u"PELORIN"}));
  EXPECT_FALSE(vdedIsMenuGroupLoaded(u"PELORIN"));
  EXPECT_EQ(vdComponentManagerRibbon()->FindTab(u"PELORIN.KRVNPNRBNU_0001"), nullptr);
  EXPECT_EQ(BlockText(26640), u"");
  EXPECT_EQ(BlockText(25616), u"");
  EXPECT_EQ(Int32At(25612), 0);
  EXPECT_EQ(Variable(u"CMDECHO"), 3);
  EXPECT_EQ(Variable(u"FILEDIA"), 1);
  // Nothing to unload: the group unnamed, or named but not loaded (its names stay).
  vdClearCommandSRecord();
  EXPECT_EQ(_impUnLoadCADMenu(), 1);
  // Names a group the host does not have. The call still returns 1 but sends no command and leaves
  // the path in the block alone.
  WStrCpy(reinterpret_cast<char16_t *>(reinterpret_cast<char *>(block()) + 26640), 50, u"PELORIN");
  WStrCpy(reinterpret_cast<char16_t *>(reinterpret_cast<char *>(block()) + 25616), 512, u"kept");
  EXPECT_EQ(_impUnLoadCADMenu(), 1);
  EXPECT_TRUE(vdCommandSRecord().empty());
  EXPECT_EQ(BlockText(25616), u"kept");
}

TEST_F(MenuTest, TheToolbarAndRibbonServicesAndTheRequests) {
  VdHostVariable echo;
  vdGetHostVariable(u"CMDECHO", &echo);
  echo.integer = 2;
  vdSetHostVariable(u"CMDECHO", echo);
  EXPECT_EQ(_impShowOstraneToolBar(), 1);
  ASSERT_EQ(vdCommandSRecord().size(), 1u);
  // The quotes are part of the argument sent, while the host's own record shows the toolbar name
  // without them.
  EXPECT_EQ(vdCommandSRecord()[0], std::vector<std::u16string>({u"._-TOOLBAR", u"\"Pelorin\"", u"SHOW"}));
  EXPECT_EQ(vdToolbarRecord(), std::vector<std::u16string>({u"SHOW Pelorin"}));
  EXPECT_EQ(Variable(u"CMDECHO"), 2);
  EXPECT_EQ(_impLoadCADMenu(), 1);
  // The load service leaves a request at 26740, and the ribbon service called with true leaves one
  // at 26744. The update that runs after a command picks them up.
  EXPECT_EQ(Int32At(26740), 1);
  EXPECT_EQ(Int32At(26744), 0);
  EXPECT_EQ(_impShowOstraneRibbon(false), 1);
  EXPECT_EQ(Int32At(26744), 0);
  EXPECT_EQ(_impShowOstraneRibbon(true), 1);
  EXPECT_EQ(Int32At(26744), 1);
  // Without a ribbon the tab is left alone; the fallback tab id serves a host without the group prefix.
  vdComponentManagerRibbon()->AddTab(u"KRVNPNRBNU_0001");
  // No tab with the PELORIN prefix exists at this point, so the lookup falls back to the bare id.
  EXPECT_EQ(MakeOstraneTabInVendrakRibbonActive(), 1);
  EXPECT_EQ(vdComponentManagerRibbon()->ActiveTab()->id, u"KRVNPNRBNU_0001");
  vdSetRibbonShown(false);
  EXPECT_EQ(MakeOstraneTabInVendrakRibbonActive(), 1);
}

TEST_F(MenuTest, UnderThePlotSwitchOrTheConsoleEveryServiceRefusesAndChangesNothing) {
  // Each switch is set alone and cleared at the end of its round, so either one by itself must be
  // enough to refuse.
  for (uint32_t offset : {53232u, 53236u}) {
    Int32At(offset) = 1;
    Int32At(26740) = 0;
    Int32At(26744) = 0;
    EXPECT_EQ(_impLoadCADMenu(), -1);
    EXPECT_EQ(_impUnLoadCADMenu(), -1);
    EXPECT_EQ(_impShowOstraneToolBar(), -1);
    EXPECT_EQ(_impShowOstraneRibbon(true), -1);
    EXPECT_EQ(PostCommandCheckAndUpdateCADMenu(true), -1);
    EXPECT_EQ(MakeOstraneTabInVendrakRibbonActive(), -1);
    EXPECT_EQ(Int32At(26740), 0);
    EXPECT_EQ(Int32At(26744), 0);
    EXPECT_TRUE(vdCommandSRecord().empty());
    // An empty write record shows that the refusal comes before the host variables are quieted, so
    // there is nothing to restore.
    EXPECT_TRUE(vdHostVariableWriteRecord().empty());
    EXPECT_FALSE(std::filesystem::exists(MenuFile()));
    Int32At(offset) = 0;
  }
}

TEST_F(MenuTest, NamesFromTheBlockNeverPlaceTheMenuOutsideTheMenuFolder) {
  WriteBytes(modules_ / "kpnicons.dll", "dark icons");
  // The names cover both kinds of slash, a bare "..", a drive prefix and the empty name; each must
  // be refused as a whole, not shortened to something usable.
  for (const char16_t *name : {u"../escaped", u"..\\escaped", u"..", u"C:evil", u"", u"a/b"}) {
    WStrCpy(block()->ModuleBaseName, 50, name);
    // Filled beforehand so that the check below proves the buffer is emptied on failure and not
    // just left untouched.
    char16_t path[512] = u"x";
    EXPECT_EQ(BuildMenuFileName(path, 512), -1) << Utf8(name);
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(PostCommandCheckAndUpdateCADMenu(false), -1) << Utf8(name);
    // The icon copies take their names from the same base name, so even a forced copy is refused
    // although the source module exists.
    EXPECT_FALSE(CheckMenuIconFile(true));
  }
  EXPECT_TRUE(vdCommandSRecord().empty());
  // This is where "../escaped" would have ended up, one level above the menus folder.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "escaped.cui"));
  // A valid name again, so the refusal that follows comes from the empty menus folder alone.
  WStrCpy(block()->ModuleBaseName, 50, u"ostc220_VRX");
  block()->MenusFolder[0] = 0;
  EXPECT_EQ(PostCommandCheckAndUpdateCADMenu(false), -1) << "no menu folder: no file in the working folder";
  EXPECT_FALSE(std::filesystem::exists(menus_ / "ostc220_VRX.cui"));
}

// The host stand-in's load command reads the group and the ribbon tabs of the file.
TEST_F(MenuTest, TheHostLoadsAGroupOnceAndRefusesFilesWithoutOne) {
  // The second case shows that the tag name must match in full, and the third that a name without
  // its closing quote is refused. The first has one tab with an end tag and one closed in place,
  // and both are found.
  const std::pair<std::string, bool> cases[] = {
      {"<MenuGroup Name=\"G\"><RibbonTabSourceCollection><RibbonTabSource Text=\"t\" UID=\"T1\"></RibbonTabSource>"
       "<RibbonTabSource UID=\"T2\"/></RibbonTabSourceCollection></MenuGroup>",
       true},
      {"<MenuGroupX Name=\"G\">", false},
      {"<MenuGroup Name=\"G", false},
      {"", false},
  };
  for (const auto &[bytes, ok] : cases) {
    VdMenuFileScan scan;
    EXPECT_EQ(vdScanMenuFile(bytes, &scan), ok) << bytes;
    if (ok) {
      EXPECT_EQ(scan.group, u"G");
      EXPECT_EQ(scan.tabs, std::vector<std::u16string>({u"T1", u"T2"}));
    }
  }
  // The byte order mark is put in front because the real menu file starts with one; the scan has
  // to get past it.
  WriteBytes(folder_ / "g.cui", std::string("\xEF\xBB\xBF") + cases[0].first);
  EXPECT_EQ(vdedCommandS({u"._CUILOAD", Text(folder_ / "g.cui")}), kVdRtNorm);
  EXPECT_NE(vdComponentManagerRibbon()->FindTab(u"G.T2"), nullptr);
  EXPECT_EQ(vdedCommandS({u"._CUILOAD", Text(folder_ / "g.cui")}), kVdRtError) << "loaded already";
  EXPECT_EQ(vdedCommandS({u"._CUILOAD", Text(folder_ / "none.cui")}), kVdRtError);
  // The group was loaded as "G" and is unloaded as "g", so names are compared without regard to
  // case. The second attempt fails because the group is gone.
  EXPECT_EQ(vdedCommandS({u"._CUIUNLOAD", u"g"}), kVdRtNorm);
  EXPECT_EQ(vdedCommandS({u"._CUIUNLOAD", u"g"}), kVdRtError);
  EXPECT_EQ(vdedMenuCmd(u"P3=+G.POP1"), kVdRtError) << "the group is not loaded";
  EXPECT_EQ(vdedMenuCmd(u"nonsense"), kVdRtError);
}

// The program's ribbon command loads the menu after the command (the central handler's tidy-up).
TEST_F(MenuTest, TheRibbonCommandLoadsTheMenuAfterTheCommand) {
  // The command handler reaches the ribbon and toolbar services through these slots, so both must
  // be filled before commands 25 and 23 are run.
  GVSlot(block(), 4768) = reinterpret_cast<void *>(&_impShowOstraneRibbon);
  GVSlot(block(), 4760) = reinterpret_cast<void *>(&_impShowOstraneToolBar);
  _impCommandHandler(25, 0, 0.0);
  // The load took place within the handler call itself, and no load request is left over.
  EXPECT_EQ(Int32At(26740), 0);
  EXPECT_TRUE(vdedIsMenuGroupLoaded(u"PELORIN"));
  EXPECT_EQ(vdComponentManagerRibbon()->ActiveTab()->id, u"PELORIN.KRVNPNRBNU_0001");
  vdClearCommandSRecord();
  _impCommandHandler(23, 0, 0.0);
  EXPECT_EQ(vdToolbarRecord(), std::vector<std::u16string>({u"SHOW Pelorin"}));
  // The tidy-up runs after this command as well, but the menu is current by now, so only the
  // toolbar command is sent.
  EXPECT_EQ(CommandNames(), std::vector<std::u16string>({u"._-TOOLBAR"}));
}

// The stand-in full host runs the ribbon command: the module writes the menu file into the user's menu
// folder under the folder root and loads it.
TEST(MenuVendrakRunTest, TheRibbonCommandWritesTheMenuFileIntoTheUsersMenuFolder) {
  const auto folder = std::filesystem::temp_directory_path() / ("menu_run_" + std::to_string(::getpid()));
  // Removes what an earlier run with the same process id may have left, since a stray menu file
  // would spoil the count below.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "root");
  std::ofstream(folder / "script.scr") << "quroShowPelorinRibbon\n";
  // Changing into the folder lets the script be named without a path. The error output is merged
  // into the normal output, so the failure messages below show both.
  const std::string command = "cd '" + folder.string() + "' && OSTR_FOLDER_ROOT='" + (folder / "root").string() + "' '" +
                              std::string(OSTR_BIN_DIR) + "/vendrak' --modules '" + OSTR_BIN_DIR +
                              "' --script script.scr 2>&1";
  FILE *pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // pclose gives the wait status of the shell; zero means that the host ran and exited with code
  // 0.
  EXPECT_EQ(::pclose(pipe), 0) << output;
  std::vector<std::filesystem::path> menus;
  // The search covers everything under the root because the host picks the subfolders. Exactly one
  // menu file may turn up, in a folder named Menus.
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder / "root"))
    if (entry.path().extension() == ".cui") menus.push_back(entry.path());
  ASSERT_EQ(menus.size(), 1u) << output;
  EXPECT_EQ(menus[0].parent_path().filename(), "Menus");
  const std::string bytes = ReadBytes(menus[0]);
  EXPECT_NE(bytes.find("<MenuGroup Name=\"PELORIN\">"), std::string::npos);
  EXPECT_NE(bytes.find("Dark\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("Text=\"Pelorin\" UID=\"KRVNPNRBNU_0001\""), std::string::npos) << "the module's own texts";
  std::filesystem::remove_all(folder);
}
