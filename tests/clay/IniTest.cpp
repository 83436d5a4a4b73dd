// INI settings: the wrappers and their escape form, the access family, the key table's defaults,
// the loads and their order of precedence.
#include "BlockFixture.h"

#include "clay/CLAY_DEFAULTS.h"
#include "clay/CLAY_INIFILE.h"
#include "clay/CLAY_MODULES.h"
#include "clay/CLAY_SCHAR.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinProfile.h"
#include "platform/win/WinString.h"

#include "tests/common/RunUnprivileged.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every known folder under a test folder; the folder steps of the start-up give the INI folder and
// KPN.INI's path. Test files are named relative to the test folder.
class IniTest : public BlockTest {
 protected:
  // The order matters. The folder root, module folder, base name and user name are inputs to the
  // start-up steps, so they are set before LoadFolderINISettings. LoadINIFolderSetting comes last
  // because it looks for KPN.INI below a folder that LoadFolderINISettings has stored in the
  // block. Tests therefore start with defaults in place and no INI file of their own written yet.
  void SetUp() override {
    BlockTest::SetUp();
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/ostr_ini_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    PlatformSetKnownFolderRoot(dir_);
    fs::create_directories(dir_ + "/Module");
    WStrCpy(block()->ModuleFolder, 512, Path("Module/").c_str());
    WStrCpy(block()->ModuleBaseName, 50, u"ostr220");
    PlatformSetUserName(u"tester");
    LoadFolderINISettings();
    SetDefaultSettings(1);
    LoadINIFolderSetting();
    // Cuts dir_ and the slash after it from the absolute INI folder. With the 20-character
    // "/tmp/ostr_ini_" plus six characters, substr starts at 21. What is left can be passed to
    // Write and Read, which put dir_ in front again.
    settings_ = Utf16ToUtf8(block()->INIFolder).substr(dir_.size() + 1);
    // The file name is ModuleBaseName plus ".INI", so this line and the base name set above have
    // to change together.
    userIni_ = Path(settings_ + "ostr220.INI");
  }
  // The user name and folder root are set through platform calls rather than in the block, so they
  // are put back here and cannot reach the next test. The error_code overloads report a failed
  // clean-up through ec instead of throwing out of the teardown.
  void TearDown() override {
    PlatformSetUserName(std::nullopt);
    PlatformSetKnownFolderRoot("");
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
    ShutDownReports();  // the reports SetDefaultSettings made
    BlockTest::TearDown();
  }
  // Returns a new string by value. A c_str() taken directly from the call is valid only until the
  // end of that statement, which is why tests that need the path more than once keep it in a
  // local.
  std::u16string Path(const std::string &name) const { return Utf8ToUtf16(dir_ + "/" + name); }
  // Replaces any earlier file of that name and creates missing parent folders first. Binary mode
  // keeps "\r\n" exactly as given, and the temporary stream closes at the end of the statement, so
  // the bytes are on disk before the code under test reads them.
  void Write(const std::string &name, const std::string &text) const {
    fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  // Reads the bytes untranslated, so tests can compare line ends too. A file that cannot be opened
  // gives an empty string, not an error.
  std::string Read(const std::string &name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int32_t Int(uint32_t offset) { return GVInt32(block(), offset); }
  // The offset counts bytes, not characters, hence the step through const char * before the cast
  // to char16_t. The text has to be zero-terminated inside the block.
  std::u16string Text(uint32_t offset) {
    return reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(block()) + offset);
  }
  // Absolute and without a trailing slash; the helpers add the slash themselves.
  std::string dir_;
  std::string settings_;  // the INI folder, relative to dir_, ending in "/"
  std::u16string userIni_;
};

TEST_F(IniTest, WithoutAnyFileEveryFieldHoldsItsDefault) {
  ASSERT_EQ(LoadUserINIFiles(nullptr), 1);
  struct IntField {
    uint32_t offset;
    int32_t value;
  } ints[] = {{35132, -1},     {43496, 642},    {37880, 50000},   {36916, 16711680}, {36920, 255},
              {36840, -500000}, {36896, 2500000}, {37896, 15},     {35156, 1},        {35144, 1},
              {35148, 1},      {37240, 1},      {43484, 3000},    {43488, 4},        {43492, 2000},
              {66840, 3},      {34036, 1},      {35240, 1},       {36800, -80000},   {36872, 2}};
  for (const IntField &f : ints) EXPECT_EQ(Int(f.offset), f.value) << "+" << f.offset;
  const int32_t columns[] = {-1, 1, 2, 11, 0};
  // The columns are consecutive 4-byte integers, so column 4 lies at 36980 + 16 = 36996. Its
  // default 0 is the value that ends the column list.
  for (int n = 0; n < 5; ++n) EXPECT_EQ(Int(36980 + 4 * n), columns[n]) << "column " << n;
  for (int n = 0; n < 10; ++n) EXPECT_EQ(Int(35160 + 4 * n), 63) << "AutoLoadDataTypeFlags" << n;
  EXPECT_EQ(Text(42584), u"Arcady");
  EXPECT_EQ(Text(42884), u"7.1.0.0");
  EXPECT_EQ(Text(42784), u".ARC7");
  EXPECT_EQ(Text(42984), u"127.0.0.1:9050");
  EXPECT_EQ(Text(41560), u"");
  EXPECT_EQ(Text(70264), u"USER:tester");
  EXPECT_EQ(Int(66796), 0) << "no testing mode";
  // A byte comparison of the whole struct, so padding and the pointers of its lists have to agree
  // as well as the plain values.
  EXPECT_EQ(std::memcmp(&block()->StoredSettings, &block()->CurrentSettings, sizeof(EngineSettings)), 0);
  // This compares addresses, not text: the pointer in force has to point at the block's own field.
  // The next check converts to a string in order to compare the path itself.
  EXPECT_EQ(block()->UserINIFileInForce, block()->UserINIFile);
  EXPECT_EQ(std::u16string(block()->UserINIFile), userIni_);
  EXPECT_FALSE(fs::exists(dir_ + "/" + settings_ + "ostr220.INI")) << "reading writes nothing";
}

// With an empty user name the section is plain "USER", and ShowDialogs moves from its default -1
// to the 0 stored there. With a name, the section is "USER:" plus the name, cut to the field.
TEST_F(IniTest, UserSectionFallsBackToUserAloneAndIsCutToItsField) {
  Write(settings_ + "ostr220.INI", "[USER]\r\nShowDialogs=0\r\n[USER:" + std::string(300, 'n') + "]\r\nShowDialogs=4\r\n");
  PlatformSetUserName(u"");
  LoadINISettings(userIni_.c_str());
  EXPECT_EQ(Text(70264), u"USER");
  EXPECT_EQ(Int(35132), 0);
  // "USER:" and 250 letters make 255 characters. The field takes 251, so 251 - 5 = 246 letters of
  // the name remain.
  PlatformSetUserName(std::u16string(250, u'n'));
  LoadINISettings(userIni_.c_str());
  EXPECT_EQ(Text(70264), u"USER:" + std::u16string(246, u'n')) << "251 characters fit the field";
}

TEST_F(IniTest, DocumentsUserFileOverridesOnlyWhenSwitchedOn) {
  Write(settings_ + "ostr220.INI", "[System Settings]\r\nFollowMode=3\r\nFastDraw=0\r\n[Junction]\r\n"
                                "DefaultJunctionStandardFile=C:\\Std\\j.std\r\n");
  Write("Documents/My Pelorin Data/Settings/ostr220.INI", "[System Settings]\r\nFollowMode=7\r\n");
  // The documents file already exists at this point, so FollowMode 3 shows that the switch, not
  // the absence of the file, keeps its 7 out.
  block()->UseMyDocumentsFolder = 0;
  LoadUserINIFiles(nullptr);
  EXPECT_EQ(block()->CurrentSettings.FollowMode, 3);
  EXPECT_EQ(block()->UserINIFileInForce, block()->UserINIFile);
  EXPECT_EQ(std::u16string(block()->UserINIFile), userIni_);

  // Puts the defaults back, so that the values checked below come from the second load and are not
  // left over from the first.
  SetDefaultINISettings();
  block()->UseMyDocumentsFolder = 1;
  LoadUserINIFiles(nullptr);
  // The stored and the current copy both hold 7, so the documents file has to be read before the
  // stored settings are copied to the current ones.
  EXPECT_EQ(block()->StoredSettings.FollowMode, 7);
  EXPECT_EQ(block()->CurrentSettings.FollowMode, 7);
  EXPECT_EQ(block()->CurrentSettings.FastDraw, 0) << "a key missing in the documents file keeps the user value";
  EXPECT_EQ(std::u16string(block()->CurrentSettings.DefaultJunctionStandardFile), u"C:\\Std\\j.std");
  EXPECT_EQ(Text(49060), u"C:\\Std\\j.std") << "the current copy's field";
  EXPECT_EQ(block()->UserINIFileInForce, block()->DocumentsUserINIFile);
  EXPECT_EQ(std::u16string(block()->DocumentsUserINIFile), Path("Documents/My Pelorin Data/Settings/ostr220.INI"));
}

// Three flags cover the three sources: flag 3 is only in the user file (5), flag 4 is in both
// files and KPN.INI's 9 beats 6, and flag 5 is in neither and keeps the default 63. Reading the
// two files in the opposite order would leave flag 4 at 6.
TEST_F(IniTest, AutoloadFlagsOfKpnIniWinOverTheUserFile) {
  Write(settings_ + "ostr220.INI", "[System Settings]\r\nAutoLoadDataTypeFlags3=5\r\nAutoLoadDataTypeFlags4=6\r\n"
                                "EnableAutoloadLibraries=0\r\n");
  Write(settings_ + "KPN.INI", "[Autoload]\r\nAutoLoadDataTypeFlags4=9\r\n");
  LoadINISettings(userIni_.c_str());
  EXPECT_EQ(block()->StoredSettings.AutoLoadDataTypeFlags[3], 5) << "only in the user file";
  EXPECT_EQ(block()->StoredSettings.AutoLoadDataTypeFlags[4], 9) << "in both";
  EXPECT_EQ(block()->StoredSettings.AutoLoadDataTypeFlags[5], 63);
  EXPECT_EQ(block()->StoredSettings.EnableAutoloadLibraries, 0);
}

// Column 0 takes 4 and width 120. Column 1 has no key, so it keeps its default 1 and the reading
// goes on. Column 2 is 0, which stops the loop before width 77 is read, and column 3 stays at its
// default 11 although the file says 9.
TEST_F(IniTest, ExplorerColumnZeroEndsTheListBeforeItsWidth) {
  Write(settings_ + "ostr220.INI", "[System Settings]\r\nExplorerColumn0=4\r\nExplorerColumnWidth0=120\r\n"
                                "ExplorerColumn2=0\r\nExplorerColumnWidth2=77\r\nExplorerColumn3=9\r\n");
  LoadINISettings(userIni_.c_str());
  const EngineSettings &s = block()->StoredSettings;
  EXPECT_EQ(s.ExplorerColumn[0], 4);
  EXPECT_EQ(s.ExplorerColumnWidth[0], 120);
  EXPECT_EQ(s.ExplorerColumn[1], 1);
  EXPECT_EQ(s.ExplorerColumn[2], 0);
  EXPECT_EQ(s.ExplorerColumnWidth[2], 0) << "not read";
  EXPECT_EQ(s.ExplorerColumn[3], 11) << "not read";
}

// 257 is 256 + 1. Clearing bit 256 leaves 1, and setting bit 128 gives 129. The neighbouring
// LinkRetryInterval is stored as written.
TEST_F(IniTest, LinkFlagsAlwaysGetBit128AndLoseBit256) {
  Write(settings_ + "KPN.INI", "[ArcadyLink]\r\nLinkFlags=257\r\nLinkRetryInterval=10\r\n");
  LoadINISettings(userIni_.c_str());
  EXPECT_EQ(block()->StoredSettings.LinkFlags, 129);
  EXPECT_EQ(block()->StoredSettings.LinkRetryInterval, 10);
}

TEST_F(IniTest, TestingCodeSwitchesTheHiddenModeOnOnly) {
  struct Case {
    const char *value;
    int32_t mode;
  } cases[] = {{"80697", 1}, {" 80697 ", 1}, {"80698", 0}, {"", 0}, {"x80697", 0}};
  for (const Case &c : cases) {
    // A load can set the mode but does not clear it, so without this reset the first matching case
    // would make the later ones read 1.
    block()->HiddenTestingMode = 0;
    Write(settings_ + "KPN.INI", std::string("[testing]\r\n03653=") + c.value + "\r\n");
    LoadINISettings(userIni_.c_str());
    EXPECT_EQ(block()->HiddenTestingMode, c.mode) << c.value;
  }
  // The file still holds the last case, "x80697", which does not match. A mode that is already on
  // has to survive that load.
  block()->HiddenTestingMode = 1;
  LoadINISettings(userIni_.c_str());
  EXPECT_EQ(block()->HiddenTestingMode, 1) << "never cleared";
}

// Shows the stored form byte by byte. An ampersand is doubled, a character above one byte becomes
// "&" with its hexadecimal code (U+0141 gives "& 141"), and U+00E9 fits one byte and is stored as
// such. The default for the missing key is handed back as given, although it contains an
// ampersand.
TEST_F(IniTest, EscapedTextsAreStoredAndReadBackUnchanged) {
  const std::u16string file = Path(settings_ + "e.ini");
  EXPECT_EQ(PNWritePrivateProfileString(u"S", u"Amp", u"a&b", file.c_str()), 1);
  EXPECT_EQ(PNWritePrivateProfileString(u"S", u"Wide", u"\u0141odz", file.c_str()), 1);
  EXPECT_EQ(PNWritePrivateProfileString(u"S", u"Plain", u"caf\u00e9", file.c_str()), 1);
  EXPECT_EQ(Read(settings_ + "e.ini"), "[S]\r\nAmp=a&&b\r\nWide=& 141odz\r\nPlain=caf\xe9\r\n");
  char16_t buffer[64];
  struct Case {
    const char16_t *key, *expected;
  } cases[] = {{u"Amp", u"a&b"}, {u"Wide", u"\u0141odz"}, {u"Plain", u"caf\u00e9"}, {u"Missing", u"d&\u20ac"}};
  for (const Case &c : cases) {
    EXPECT_EQ(PNGetPrivateProfileString(u"S", c.key, u"d&\u20ac", buffer, 64, file.c_str()),
              static_cast<int32_t>(WStrLen(c.expected)));
    EXPECT_EQ(std::u16string(buffer), c.expected);
  }
  // Room for 3 characters means 2 and the terminator. The cut is applied after decoding: the
  // result is U+0141 and "o", not the first two characters of the stored "& 141odz".
  EXPECT_EQ(PNGetPrivateProfileString(u"S", u"Wide", u"", buffer, 3, file.c_str()), 2) << "cut to the destination";
  EXPECT_EQ(std::u16string(buffer), u"\u0141o");
}

// Names and paths that users type go through here: whatever is written reads back identical, and no
// value can end its key line early and add a key of its own.
TEST_F(IniTest, EveryValueReadsBackAsWritten) {
  const std::u16string file = Path(settings_ + "r.ini");
  const std::u16string values[] = {
      u"evil\r\nInjected=1",  u"line\nbreak", u"cr\ronly", u"  leading", u"trailing  ", u" both ",
      u"   ",                  u"\"quoted\"",   u"'single'",  u"\"",        u"\"\"",       u"\"open",
      u"close\"",              u"tab\there",   u"\tlead",    u"a & b ",    u" \u0141\r\n", u"[Section]",
      u"x=y",                  u"& 141",       u"",          u"\"mixed'",  u" \"in blanks\" ", u"plain text",
  };
  int n = 0;
  for (const std::u16string &v : values) {
    // Keys are Ka, Kb and so on in list order, and the 24 values end at Kx. The checks on the
    // stored bytes below name Km, Ks and Kx, so inserting or moving a value changes which key they
    // must look at. More than 26 values would run past the letter z.
    const std::u16string key = u"K" + std::u16string(1, char16_t(u'a' + n++));
    ASSERT_EQ(PNWritePrivateProfileString(u"S", key.c_str(), v.c_str(), file.c_str()), 1);
  }
  // Reading starts only after the whole list is written, so a value that damaged the line of
  // another key would show up here as well.
  n = 0;
  for (const std::u16string &v : values) {
    const std::u16string key = u"K" + std::u16string(1, char16_t(u'a' + n++));
    char16_t buffer[64];
    EXPECT_EQ(PNGetPrivateProfileString(u"S", key.c_str(), u"missing", buffer, 64, file.c_str()),
              static_cast<int32_t>(v.size()));
    EXPECT_EQ(std::u16string(buffer), v) << Utf16ToUtf8(key);
  }
  // The first value carries a line break followed by "Injected=1". Had the break reached the file
  // unescaped, this would read 1 instead of the default -5.
  EXPECT_EQ(PNGetPrivateProfileInt(u"S", u"Injected", -5, file.c_str()), -5) << "no key was injected";
  // One section header and one line per key: nothing else reached the file.
  const std::string bytes = Read(settings_ + "r.ini");
  size_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  // 24 keys and the one section header give 25 line ends. An unescaped line feed inside a value
  // would raise the count.
  EXPECT_EQ(lines, std::size(values) + 1) << bytes;
  EXPECT_EQ(bytes.find('\r'), bytes.find("\r\n")) << "carriage returns only end lines";
  // Values that needed nothing new are stored as before.
  EXPECT_NE(bytes.find("\r\nKx=plain text\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\nKs=x=y\r\n"), std::string::npos);
  // A quote at one end is not an enclosing pair, so reading does not drop it and the value needs
  // no protection when it is written.
  EXPECT_NE(bytes.find("\r\nKm=close\"\r\n"), std::string::npos);
}

// Files written by other tools (or by hand) keep the profile reading: blanks around the value and one
// pair of enclosing quotes are dropped, a lone "&" that starts no escape stays.
TEST_F(IniTest, HandWrittenFilesReadAsBefore) {
  // Key A has a blank after its closing quote, so the outer blanks have to go before the pair of
  // quotes can be recognised. Key G has only an opening quote and keeps it.
  Write(settings_ + "h.ini", "[S]\r\nA = \"quoted\" \r\nB=  x  \r\nC=R&D Dept\r\nD='it'\r\nE=a&&b\r\n"
                             "F=& 141odz\r\nG=\"open\r\n");
  const std::u16string file = Path(settings_ + "h.ini");
  const struct {
    const char16_t *key, *expected;
  } cases[] = {{u"A", u"quoted"}, {u"B", u"x"},       {u"C", u"R&D Dept"}, {u"D", u"it"},
               {u"E", u"a&b"},    {u"F", u"\u0141odz"}, {u"G", u"\"open"}};
  for (const auto &c : cases) {
    char16_t buffer[64];
    PNGetPrivateProfileString(u"S", c.key, u"", buffer, 64, file.c_str());
    EXPECT_EQ(std::u16string(buffer), c.expected) << Utf16ToUtf8(c.key);
  }
}

// In the Windows profile functions a null key has a special meaning: reading lists the key names
// of the section, and writing deletes the whole section. The wrappers must not pass that on, so
// reads return the default with its length (4 for "dflt") and writes return 0.
TEST_F(IniTest, NullOrEmptyKeyReadsTheDefaultAndNeverWrites) {
  Write(settings_ + "k.ini", "[S]\r\nA=1\r\n");
  const std::u16string file = Path(settings_ + "k.ini");
  char16_t buffer[16];
  EXPECT_EQ(PNGetPrivateProfileInt(u"S", nullptr, 5, file.c_str()), 5);
  EXPECT_EQ(PNGetPrivateProfileInt(u"S", u"", 5, file.c_str()), 5);
  EXPECT_EQ(PNGetPrivateProfileString(u"S", nullptr, u"dflt", buffer, 16, file.c_str()), 4);
  EXPECT_EQ(std::u16string(buffer), u"dflt");
  EXPECT_EQ(PNWritePrivateProfileString(u"S", nullptr, u"x", file.c_str()), 0);
  EXPECT_EQ(PNWritePrivateProfileString(u"S", u"", u"x", file.c_str()), 0);
  EXPECT_EQ(PNWritePrivateProfileInt(u"S", nullptr, 3, file.c_str()), 0);

  // Without a buffer the name builder returns null. Callers pass its result straight on as the
  // key, so the write has to refuse it; otherwise a failed name could cost the file its whole
  // section.
  EXPECT_EQ(MakeIndexedKeyName(u"Autoload_", 3, u"_Name", nullptr, 0), nullptr);
  EXPECT_EQ(PNWritePrivateProfileString(u"S", MakeIndexedKeyName(u"Autoload_", 3, u"_Name", nullptr, 0), u"x",
                                        file.c_str()),
            0);
  EXPECT_EQ(Read(settings_ + "k.ini"), "[S]\r\nA=1\r\n") << "byte-identical";
}

TEST_F(IniTest, IndexedKeyNamesAndTheirReadsAndWrites) {
  char16_t key[kIndexedKeyNameChars];
  struct Case {
    const char16_t *prefix;
    int32_t number;
    const char16_t *suffix, *expected;
  } cases[] = {{u"Autoload_", 3, u"_Name", u"Autoload_3_Name"}, {nullptr, 12, u"_Type", u"12_Type"},
               {u"Col", -1, u"", u"Col-1"}, {u"", 0, nullptr, u"0"}};
  // A null prefix or suffix counts as empty, and a negative number keeps its sign, as in "Col-1".
  for (const Case &c : cases)
    EXPECT_EQ(std::u16string(MakeIndexedKeyName(c.prefix, c.number, c.suffix, key, kIndexedKeyNameChars)), c.expected);
  // The size counts the terminator: 6 leaves five characters, "Autol".
  EXPECT_EQ(std::u16string(MakeIndexedKeyName(u"Autoload_", 3, u"_Name", key, 6)), u"Autol");

  const std::u16string file = Path(settings_ + "x.ini");
  EXPECT_EQ(PNWriteIndexedPrivateProfileInt(u"Autoload", u"Autoload_", 1, u"_Type", 4, file.c_str()), 1);
  EXPECT_EQ(PNWriteIndexedPrivateProfileDouble(u"Autoload", u"D", 2, nullptr, 2.5, file.c_str()), 1);
  // Starts as null, because CopyTosChar receives the address of the pointer and stores the string
  // through it. This test owns both strings, name and read, and drops them at the end.
  sChar *name = nullptr;
  CopyTosChar(SCHAR_TAG, &name, u"Lib & Co");
  EXPECT_EQ(PNWriteIndexedPrivateProfilesChar(u"Autoload", u"Autoload_", 1, u"_Name", name, file.c_str()), 1);
  // A null string still creates its key, with an empty value, as the last line of the expected
  // file shows.
  EXPECT_EQ(PNWriteIndexedPrivateProfilesChar(u"Autoload", u"Autoload_", 2, u"_Name", nullptr, file.c_str()), 1);
  EXPECT_EQ(Read(settings_ + "x.ini"), "[Autoload]\r\nAutoload_1_Type=4\r\nD2=2.5\r\nAutoload_1_Name=Lib && Co\r\n"
                                    "Autoload_2_Name=\r\n");
  EXPECT_EQ(PNGetIndexedPrivateProfileInt(u"Autoload", u"Autoload_", 1, u"_Type", 0, file.c_str()), 4);
  EXPECT_EQ(PNGetIndexedPrivateProfileDouble(u"Autoload", u"D", 2, nullptr, 0.0, file.c_str()), 2.5);
  sChar *read = nullptr;
  // The result is the decoded length: "Lib & Co" has 8 characters, although the file holds 9
  // because of the doubled ampersand.
  EXPECT_EQ(PNGetIndexedPrivateProfilesChar(u"Autoload", u"Autoload_", 1, u"_Name", u"", &read, file.c_str()), 8);
  EXPECT_EQ(std::u16string(sCharPtr(read)), u"Lib & Co");
  char16_t text[4];
  EXPECT_EQ(PNGetIndexedPrivateProfileString(u"Autoload", u"Autoload_", 1, u"_Name", u"", text, 4, file.c_str()), 3);
  DropsChar(&name);
  DropsChar(&read);
}

TEST_F(IniTest, DoublesReadTheirDefaultBitForBit) {
  Write(settings_ + "d.ini", "[S]\r\nThird=0.333333\r\nEmpty=\r\nHalf=2.5\r\nWord=abc\r\nExp= 1e3x\r\nNeg=-0.25\r\n");
  const std::u16string file = Path(settings_ + "d.ini");
  const double third = 1.0 / 3.0;
  // The file holds the six-digit text of 1/3. When the stored text is what the default itself
  // would be written as, the default is returned with its full precision. With the default 0.5, as
  // in the next check, the same text is parsed and gives 0.333333.
  EXPECT_EQ(PNGetPrivateProfileDouble(u"S", u"Third", third, file.c_str()), third) << "the default's own text";
  EXPECT_EQ(PNGetPrivateProfileDouble(u"S", u"Third", 0.5, file.c_str()), 0.333333);
  // An empty value is not a missing key: it reads as 0.0, and the default is used only when the
  // key is absent.
  EXPECT_EQ(PNGetPrivateProfileDouble(u"S", u"Empty", 7.0, file.c_str()), 0.0);
  EXPECT_EQ(PNGetPrivateProfileDouble(u"S", u"Missing", third, file.c_str()), third);
  const char *oldLocale = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the earlier one returned.
  std::string saved = oldLocale ? oldLocale : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // a decimal comma changes nothing
  EXPECT_EQ(PNGetPrivateProfileDouble(u"S", u"Half", 0.0, file.c_str()), 2.5);
  EXPECT_EQ(PNGetPrivateProfileDouble(u"S", u"Word", 1.0, file.c_str()), 0.0);
  // Parsing skips the leading blank and stops at the first character that is not part of the
  // number, so " 1e3x" gives 1000. "abc" has no number at all and gives 0.0, not the default.
  EXPECT_EQ(PNGetPrivateProfileDouble(u"S", u"Exp", 1.0, file.c_str()), 1000.0);
  EXPECT_EQ(PNGetPrivateProfileDouble(u"S", u"Neg", 1.0, file.c_str()), -0.25);
  EXPECT_EQ(PNWritePrivateProfileDouble(u"W", u"A", 2.5, file.c_str()), 1);
  EXPECT_EQ(PNWritePrivateProfileDouble(u"W", u"B", 3.0, file.c_str()), 1);
  // The locale belongs to the whole process, so it is put back before the test goes on. The two
  // writes above ran under the German one and still have to show a decimal point.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_NE(Read(settings_ + "d.ini").find("[W]\r\nA=2.5\r\nB=3\r\n"), std::string::npos);
}

// The first group of arguments names the key to look up and its default; the second names the key
// to write and its new value. A is 5, so the default 5 writes nothing, while the default 4 writes
// B=9. The missing E reads as its default and counts as unchanged. The result is 1 whether or not
// anything was written.
TEST_F(IniTest, WritesIfChangedCompareWithTheDefault) {
  Write(settings_ + "c.ini", "[S]\r\nA=5\r\nD=1.5\r\n");
  const std::u16string file = Path(settings_ + "c.ini");
  EXPECT_EQ(PNWritePrivateProfileIntIfChanged(u"S", u"A", file.c_str(), 5, u"T", u"A", file.c_str(), 9), 1);
  EXPECT_EQ(PNWritePrivateProfileIntIfChanged(u"S", u"A", file.c_str(), 4, u"T", u"B", file.c_str(), 9), 1);
  EXPECT_EQ(PNWritePrivateProfileDoubleIfChanged(u"S", u"D", file.c_str(), 1.5, u"T", u"C", file.c_str(), 2.0), 1);
  EXPECT_EQ(PNWritePrivateProfileDoubleIfChanged(u"S", u"E", file.c_str(), 1.5, u"T", u"D", file.c_str(), 2.0), 1);
  EXPECT_EQ(PNWritePrivateProfileDoubleIfChanged(u"S", u"D", file.c_str(), 0.5, u"T", u"E", file.c_str(), 2.0), 1);
  EXPECT_EQ(Read(settings_ + "c.ini"), "[S]\r\nA=5\r\nD=1.5\r\n[T]\r\nB=9\r\nE=2\r\n");
}

// The fields are 250 and 50 characters wide and keep one for the terminator, so 400 letters are
// cut to 249 and 60 digits to 49. RegistryKey is checked because an overlong MinVersion would
// spill into it.
TEST_F(IniTest, StringFieldsTakeAtMostWidthMinusOneCharacters) {
  Write(settings_ + "ostr220.INI", "[System Settings]\r\nDefaultVehicleName=" + std::string(400, 'v') + "\r\n");
  Write(settings_ + "KPN.INI", "[ArcadyLink]\r\nMinVersion=" + std::string(60, '9') + "\r\n");
  LoadINISettings(userIni_.c_str());
  EXPECT_EQ(std::u16string(block()->StoredSettings.DefaultVehicleName), std::u16string(249, u'v'));
  EXPECT_EQ(std::u16string(block()->StoredSettings.MinVersion), std::u16string(49, u'9'));
  EXPECT_EQ(std::u16string(block()->StoredSettings.RegistryKey), u"") << "the next field is untouched";
}

TEST_F(IniTest, CopyKeepsTheBlocksOwnLists) {
  // Only the address of marker is used, as a recognisable list pointer. The copy has to take over
  // plain values such as FollowMode but leave the list of the current settings in place.
  int marker = 0;
  block()->CurrentSettings.LineWeights.Head = &marker;
  block()->CurrentSettings.LineWeights.Tail = &marker;
  block()->StoredSettings.FollowMode = 42;
  CopyStoredSettingsToCurrent();
  EXPECT_EQ(block()->CurrentSettings.FollowMode, 42);
  EXPECT_EQ(block()->CurrentSettings.LineWeights.Head, &marker);
  // Detaches the list from the local marker, which is gone once the test ends, before the teardown
  // handles the block.
  block()->CurrentSettings.LineWeights = LinkedList{};
}

}  // namespace

namespace {

// Runs check in the test folder as the working folder (a drive-letter folder like "D:/Data" is made
// relative to it), restoring the old working folder afterwards.
template <typename F>
void InFolder(const std::string &folder, F check) {
  std::error_code ec;
  fs::path old = fs::current_path(ec);
  // Throws if the folder cannot be entered, so check does not run in the wrong place.
  fs::current_path(folder);
  check();
  fs::current_path(old, ec);
}

TEST_F(IniTest, FolderFileAndBootstrapFileGiveTheFolders) {
  Write("Module/KRVN.INI", "[Settings]\r\nProductApplicationDataDir=D:\\Data\\\r\nUserApplicationDataDir=./user\r\n");
  // Run inside the test folder because "D:/Data" is a relative path on this platform and would
  // otherwise refer to whatever folder the tests were started from. Backslashes become slashes,
  // the trailing one is dropped, and "./user" is resolved against the module folder.
  InFolder(dir_, [&] { LoadFolderINISettings(); });
  EXPECT_EQ(Text(17396), u"D:/Data");
  EXPECT_EQ(Text(30960), u"D:/Data/Library");
  EXPECT_EQ(Text(16372), Path("Module/user"));

  // A KPN.INI in the default settings folder can move the INI folder elsewhere. Afterwards the
  // path of KPN.INI points into the new folder, which is created and stored with a trailing slash.
  // The path starts with dir_ and so is absolute, and needs no InFolder.
  Write("Module/user/Settings/KPN.INI", "[Settings]\r\nINIFileDir=" + dir_ + "\\ini\r\n");
  LoadINIFolderSetting();
  EXPECT_EQ(Text(19444), Path("ini/"));
  EXPECT_EQ(Text(24584), Path("ini/KPN.INI"));
  EXPECT_TRUE(fs::is_directory(dir_ + "/ini"));
}

TEST_F(IniTest, ProgramSettingsSwitchTheLogAndTheDocumentsFile) {
  Write(settings_ + "KPN.INI", "[Settings]\r\nEventLogEnabled=1\r\nDisableMemoryCache=1\r\nUseMyDocumentsFolder=1\r\n"
                               "[System Settings]\r\nDebugGroundClearanceFlags=5\r\n");
  LoadProgramINISettings();
  EXPECT_EQ(Int(26748), 1);
  EXPECT_EQ(Int(69960), 1);
  EXPECT_EQ(Int(25608), 1);
  std::string log = Read(settings_ + "log.csv");
  // Compares the header up to the first line feed, so a carriage return in front of it would fail
  // the check.
  EXPECT_EQ(log.substr(0, log.find('\n')), "Time, File,Line,Debug,Data 1,Data 2,Data 3,Data 4");
  EXPECT_EQ(Int(66804), 0) << "read only at its own, later step";
  LoadLateINISettings();
  EXPECT_EQ(Int(66804), 5);
  EXPECT_EQ(Int(66808), 0);

  Write(settings_ + "KPN.INI", "[Settings]\r\nEventLogEnabled=0\r\n");
  LoadProgramINISettings();
  EXPECT_EQ(Int(26748), 1) << "a log switched on before the INI is read stays on";
  // The rewritten file has no UseMyDocumentsFolder key, so this field returns to 0, unlike the log
  // switch above.
  EXPECT_EQ(Int(25608), 0);
}

TEST_F(IniTest, PassPhraseReachesItsFieldButNoLogOrText) {
  // The log is switched on before the user settings load, so anything that load or the access test
  // writes to it is there to be searched.
  Write(settings_ + "KPN.INI", "[Settings]\r\nEventLogEnabled=1\r\n");
  LoadProgramINISettings();
  LoadUserINIFiles(nullptr);
  EXPECT_EQ(TestINIFileAccess(), 1);
  EXPECT_EQ(std::u16string(block()->CurrentSettings.LinkServerPublicKey), u"482Sky$Moon$At$Dusk");
  const std::string log = Read(settings_ + "log.csv");
  // Read gives an empty string for a missing file, in which the search below would find nothing
  // and pass without having tested anything.
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log.find("Moon"), std::string::npos);
  for (const std::u16string &line : RecordedHostText::Lines()) EXPECT_EQ(line.find(u"Moon"), std::u16string::npos);
}

// Each successful call reads AccessTest, adds one and writes it back. Without a file the count
// starts from 0, so two calls leave 2, and the file is created on the way.
TEST_F(IniTest, AccessTestCountsUpInKpnIni) {
  EXPECT_EQ(TestINIFileAccess(), 1);
  EXPECT_EQ(TestINIFileAccess(), 1);
  EXPECT_EQ(Read(settings_ + "KPN.INI"), "[Testing]\r\nAccessTest=2\r\n");
  EXPECT_TRUE(RecordedHostText::Lines().empty());
}

// The sum has to wrap to the smallest 32-bit value instead of overflowing a signed integer, which
// C++ leaves undefined. The second call shows that the negative text is read back and counted on
// from.
TEST_F(IniTest, AccessTestWrapsAtTheLargestInteger) {
  Write(settings_ + "KPN.INI", "[Testing]\r\nAccessTest=2147483647\r\n");
  EXPECT_EQ(TestINIFileAccess(), 1);
  EXPECT_EQ(Read(settings_ + "KPN.INI"), "[Testing]\r\nAccessTest=-2147483648\r\n");
  EXPECT_EQ(TestINIFileAccess(), 1);
  EXPECT_EQ(Read(settings_ + "KPN.INI"), "[Testing]\r\nAccessTest=-2147483647\r\n");
  EXPECT_TRUE(RecordedHostText::Lines().empty());
}

TEST_F(IniTest, ReadOnlyIniFolderFailsTheAccessTestWithItsText) {
  Write(settings_ + "KPN.INI", "[Testing]\r\nAccessTest=7\r\n");
  // Everyone may read the files; nobody may write into the INI folder.
  for (fs::path p = dir_ + "/" + settings_; p.string().size() >= dir_.size(); p = p.parent_path())
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  // The loop above opened the path to other users, since mkdtemp makes a folder that only its
  // owner can enter. This call then takes write permission away from the INI folder alone.
  fs::permissions(dir_ + "/" + settings_, fs::perms::owner_write | fs::perms::group_write, fs::perm_options::remove);
  const std::u16string iniFolder = block()->INIFolder;
  // Returns a different number for each failed condition, so the one integer that comes back
  // through RunUnprivileged says which one it was.
  auto check = [&] {
    RecordedHostText::Lines().clear();
    // A direct write comes first to prove that the folder really refuses it, so that the -1
    // expected next has the intended cause.
    if (PNWritePrivateProfileInt(u"Testing", u"Other", 1, block()->ProgramINIFile) != 0) return 1;
    if (TestINIFileAccess() != -1) return 2;
    if (RecordedHostText::Lines().size() != 1) return 3;
    if (RecordedHostText::Lines()[0].find(u"need full access rights to the directory " + iniFolder) ==
        std::u16string::npos)
      return 4;
    return 0;
  };
  int result = RunUnprivileged(check);  // root writes anywhere: check as an unprivileged user
  EXPECT_EQ(result, 0);
  // Gives the owner write access again before the teardown, which restores permissions on the top
  // folder alone and could not delete the files in here.
  fs::permissions(dir_ + "/" + settings_, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(Read(settings_ + "KPN.INI"), "[Testing]\r\nAccessTest=7\r\n");
}

}  // namespace
