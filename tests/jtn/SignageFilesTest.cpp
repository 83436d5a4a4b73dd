// Sign texts and files: type texts (size in bytes), the sign-folder list (size in characters) with the
// registered folder of the sign-design program, the information-file look-up (plain names only, names
// matched without case) and ValidateSolution over the file-backed registry stand-in.
#include "tests/jtn/SignageFixture.h"

#include "clay/CLAY_SCHAR.h"
#include "jtn/JTN_Signage.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char16_t *kSignKey = u"Software\\QuellmarkSoftware\\SignQuellmark";
constexpr const char16_t *kLineKey = u"Software\\QuellmarkSoftware\\LineQuellmark";

std::u16string U(const fs::path &p) { return Utf8ToUtf16(p.string()); }

void Touch(const fs::path &p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

}  // namespace

class SignageFilesTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    root_ = SignTestRoot();
    fs::remove_all(root_);
    for (const char *level : {"product", "shared", "user", "registry", "program"}) fs::create_directories(root_ / level);
    SetSignTestFolders(block());
    PlatformSetRegistryFolder(U(root_ / "registry"));
    block()->HostKind = 1;
    block()->HostMajorVersion = 19;
  }
  void TearDown() override {
    PlatformSetRegistryFolder(u"");
    fs::remove_all(root_);
    StandardsTest::TearDown();
  }
  // The sign program registered for the host: its executable (made on disk when exists) and its folder.
  fs::path RegisterSignProgram(bool exists, const char16_t *valueName = u"EXECUTABLE_VENDRAK2013_64") {
    const fs::path exe = root_ / "program" / "SignQ.exe";
    if (exists) Touch(exe);
    PlatformSetRegistryString(HKEY_LOCAL_MACHINE, kSignKey, valueName, U(exe).c_str());
    const fs::path folder = root_ / "program" / "Signs";
    PlatformSetRegistryString(HKEY_LOCAL_MACHINE, kSignKey, u"SignLoc64", U(folder).c_str());
    return folder;
  }
  std::vector<std::u16string> Folders(int32_t size = 512) {
    std::vector<std::u16string> out;
    int32_t index = 0;
    std::vector<char16_t> buffer(size_t(size) + 1, u'#');
    while (EnumateSignageDirectories(&index, buffer.data(), size) == 1) out.push_back(buffer.data());
    return out;
  }
  fs::path root_;
};

TEST_F(SignageFilesTest, TypeTextsTakeTheirSizeInBytes) {
  MelbrinSignage sign{};
  struct Case {
    int32_t type;
    std::u16string text;
  };
  for (const Case &c : {Case{0, u"Unknown"}, Case{1, u"Fixed Sign"}, Case{2, u"Dynamic Sign"}, Case{-1, u"Invalid Sign Type"},
                        Case{7, u"Unknown"}}) {
    sign.Type = c.type;
    char16_t text[40];
    ASSERT_EQ(GetSignageTypeText(&sign, text, int32_t(sizeof(text))), 1);
    EXPECT_EQ(std::u16string(text), c.text) << c.type;
  }
  // A buffer of 8 bytes holds three characters and the end, nothing beyond it is written.
  sign.Type = 1;
  char16_t small[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
  ASSERT_EQ(GetSignageTypeText(&sign, small, 8), 1);
  EXPECT_EQ(std::u16string(small), u"Fix");
  EXPECT_EQ(small[4], u'#');
  char16_t text[8];
  EXPECT_EQ(GetSignageTypeText(nullptr, text, 16), -1);
  EXPECT_EQ(GetSignageTypeText(&sign, nullptr, 16), -1);
  EXPECT_EQ(GetSignageTypeText(&sign, text, 0), -1);
}

TEST_F(SignageFilesTest, TheFolderListGivesThreeLibraryFoldersAndTheRegisteredOne) {
  const std::u16string product = U(root_ / "product" / "Library" / "Signs");
  EXPECT_EQ(Folders(), (std::vector<std::u16string>{product, U(root_ / "shared" / "Library" / "Signs"),
                                                    U(root_ / "user" / "Library" / "Signs"), u""}))
      << "the fourth is empty while the program is not registered";

  // Registered, but its executable is not on disk: still empty.
  RegisterSignProgram(false);
  EXPECT_EQ(Folders()[3], u"");
  const fs::path registered = RegisterSignProgram(true);
  EXPECT_EQ(Folders()[3], U(registered));

  // The size is in characters: a folder entry must fit with its end, else it is left empty.
  const int32_t exact = int32_t(product.size());
  EXPECT_EQ(Folders(exact + 1)[0], product);
  EXPECT_EQ(Folders(exact)[0], u"");

  // From index 4 (the end) and outside the table: -1 and an empty buffer.
  for (int32_t start : {4, 5, -1}) {
    int32_t index = start;
    char16_t buffer[16] = {u'#'};
    EXPECT_EQ(EnumateSignageDirectories(&index, buffer, 16), -1) << start;
    if (start == 4) {
      EXPECT_EQ(buffer[0], 0);
    }
  }
  int32_t index = 0;
  EXPECT_EQ(EnumateSignageDirectories(&index, nullptr, 16), -1);
  EXPECT_EQ(EnumateSignageDirectories(nullptr, nullptr, 16), -1);
}

TEST_F(SignageFilesTest, TheInformationFileIsLookedForInTheFolderListByAPlainName) {
  MelbrinSignage sign{};
  // Empty name: false, nothing looked at.
  EXPECT_FALSE(FindSignageInfoFile(&sign));

  CopyTosChar(SCHAR_TAG, &sign.BlockName, u"GiveWay");
  EXPECT_FALSE(FindSignageInfoFile(&sign));
  EXPECT_EQ(sign.BlockFolder, nullptr);

  // In the user's folder under another case, and in the registered folder: the first in list order wins.
  Touch(root_ / "user" / "Library" / "Signs" / "giveway.INFO");
  const fs::path registered = RegisterSignProgram(true);
  Touch(registered / "GiveWay.info");
  EXPECT_TRUE(FindSignageInfoFile(&sign));
  EXPECT_EQ(std::u16string(sCharPtr(sign.BlockFolder)), U(root_ / "user" / "Library" / "Signs"));
  fs::remove(root_ / "user" / "Library" / "Signs" / "giveway.INFO");
  EXPECT_TRUE(FindSignageInfoFile(&sign));
  EXPECT_EQ(std::u16string(sCharPtr(sign.BlockFolder)), U(registered));

  // Names that would lead the look-up out of the folder are refused, whatever lies on the disk.
  Touch(root_ / "product" / "x.info");
  Touch(root_ / "product" / "Library" / "Signs" / "sub" / "x.info");
  for (const char16_t *name : {u"..\\x", u"../x", u"sub/x", u"sub\\x", u"..", u"C:x"}) {
    DropsChar(&sign.BlockFolder);
    CopyTosChar(SCHAR_TAG, &sign.BlockName, name);
    EXPECT_FALSE(FindSignageInfoFile(&sign)) << Utf16ToUtf8(name);
    EXPECT_EQ(sign.BlockFolder, nullptr);
    char16_t path[300];
    EXPECT_FALSE(SignageInfoFilePath(u"/lib", name, path, 300));
    EXPECT_EQ(path[0], 0);
  }
  char16_t path[300];
  ASSERT_TRUE(SignageInfoFilePath(u"D:\\lib\\", u"Stop", path, 300));
  EXPECT_EQ(std::u16string(path), u"D:/lib/Stop.info");
  ASSERT_TRUE(SignageInfoFilePath(u"/lib", u"Stop.v2", path, 300));
  EXPECT_EQ(std::u16string(path), u"/lib/Stop.v2.info");
  DropsChar(&sign.BlockName);
  DropsChar(&sign.BlockFolder);
}

TEST_F(SignageFilesTest, ValidateSolutionReadsTheValueOfTheRunningHost) {
  const fs::path exe = root_ / "program" / "Q.exe";
  Touch(exe);
  struct Case {
    int32_t hostKind, major;
    const char16_t *valueName;  // null: no value name for this host
  };
  for (const Case &c : {Case{0, 0, u"EXECUTABLE_PELORIN1802_64"}, Case{1, 18, u"EXECUTABLE_VENDRAK2010_64"},
                        Case{1, 19, u"EXECUTABLE_VENDRAK2013_64"}, Case{1, 20, nullptr}, Case{2, 19, nullptr}}) {
    block()->HostKind = c.hostKind;
    block()->HostMajorVersion = c.major;
    for (const char16_t *name : {u"EXECUTABLE_PELORIN1802_64", u"EXECUTABLE_VENDRAK2010_64", u"EXECUTABLE_VENDRAK2013_64",
                                 u"EXECUTABLE_VENDRAK2013"})
      PlatformSetRegistryString(HKEY_LOCAL_MACHINE, kLineKey, name,
                                c.valueName && WStrCmp(name, c.valueName) == 0 ? U(exe).c_str() : nullptr);
    char16_t text[300] = u"untouched";
    EXPECT_EQ(ValidateSolution(2, text, 300, nullptr), c.valueName ? 1 : -1) << c.hostKind << " " << c.major;
    EXPECT_EQ(std::u16string(text), c.valueName ? U(exe) : u"untouched");
  }
  block()->HostKind = 1;
  block()->HostMajorVersion = 19;
  char16_t text[300] = u"untouched";
  // Programs other than 1 and 2; the sign key holds nothing yet.
  EXPECT_EQ(ValidateSolution(3, text, 300, nullptr), -1);
  EXPECT_EQ(ValidateSolution(0, text, 300, nullptr), -1);
  EXPECT_EQ(ValidateSolution(1, text, 300, nullptr), -1);
  // The 64-bit view only: a value in the 32-bit view is not seen.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSignKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::u16string exeText = U(exe);
  RegSetValueExW(key, u"EXECUTABLE_VENDRAK2013_64", 0, REG_SZ, reinterpret_cast<const BYTE *>(exeText.c_str()),
                 DWORD((exeText.size() + 1) * 2));
  RegCloseKey(key);
  EXPECT_EQ(ValidateSolution(1, text, 300, nullptr), -1);
  EXPECT_EQ(std::u16string(text), u"untouched");

  // The option: its value when present, -1 when missing though the executable exists.
  PlatformSetRegistryString(HKEY_LOCAL_MACHINE, kSignKey, u"EXECUTABLE_VENDRAK2013_64", exeText.c_str());
  EXPECT_EQ(ValidateSolution(1, text, 300, u"SignLoc64"), -1);
  EXPECT_EQ(std::u16string(text), u"untouched");
  PlatformSetRegistryString(HKEY_LOCAL_MACHINE, kSignKey, u"SignLoc64", u"D:\\Signs");
  EXPECT_EQ(ValidateSolution(1, text, 300, u"SignLoc64"), 1);
  EXPECT_EQ(std::u16string(text), u"D:\\Signs");
  // At most size characters, the end included.
  char16_t four[4];
  EXPECT_EQ(ValidateSolution(1, four, 4, u"SignLoc64"), 1);
  EXPECT_EQ(std::u16string(four), u"D:\\");
}

TEST_F(SignageFilesTest, AMissingLanguageLibraryIsTriedUnderItsLaterNameWithoutCase) {
  // The stored path keeps its case; the file on disk has the later name in another case.
  struct Case {
    const char *registered, *onDisk;
    bool found;
  };
  for (const Case &c : {Case{"Prog/UK_2013.DLL", "Prog/uk_vendrak_2013.dll", true},
                        Case{"Prog/uk.dll", "Prog/UK_VENDRAK.DLL", true},
                        Case{"Prog/uk_2013.dll", "Prog/uk_2013.dll", true},
                        Case{"Prog/uk_2013.dll", "Prog/uk_vendrak.dll", false},
                        Case{"Prog/fr.dll", "Prog/fr_vendrak.dll", false}}) {
    fs::remove_all(root_ / "Prog");
    Touch(root_ / c.onDisk);
    const std::u16string registered = U(root_ / c.registered);
    PlatformSetRegistryString(HKEY_LOCAL_MACHINE, kSignKey, u"EXECUTABLE_VENDRAK2013_64", registered.c_str());
    char16_t text[400] = u"untouched";
    EXPECT_EQ(ValidateSolution(1, text, 400, nullptr), c.found ? 1 : -1) << c.registered;
    if (c.found) {
      EXPECT_EQ(WStrICmp(text, U(root_ / c.onDisk).c_str()), 0) << c.registered;
      EXPECT_EQ(std::u16string(text).substr(0, U(root_).size()), U(root_)) << "the folder keeps its case";
    }
  }
}

TEST_F(SignageFilesTest, InTestingModeEachStepIsWrittenToTheEventLog) {
  const fs::path log = root_ / "log.csv";
  block()->EventLogEnabled = 1;
  WStrCpy(block()->EventLogFile, 512, U(log).c_str());
  const fs::path registered = RegisterSignProgram(true);
  char16_t text[300];
  ASSERT_EQ(ValidateSolution(1, text, 300, u"SignLoc64"), 1);
  EXPECT_FALSE(fs::exists(log)) << "nothing without the testing mode";
  block()->HiddenTestingMode = 1;
  ASSERT_EQ(ValidateSolution(1, text, 300, u"SignLoc64"), 1);
  std::ifstream in(log);
  const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string exe = (root_ / "program" / "SignQ.exe").string();
  for (const std::string &want :
       {std::string("Checking registry entry - Software\\QuellmarkSoftware\\SignQuellmark\\EXECUTABLE_VENDRAK2013_64"),
        " entry found - " + exe + " and exists", " option 'SignLoc64' found - " + registered.string()})
    EXPECT_NE(lines.find(want), std::string::npos) << want << "\n" << lines;
  block()->HiddenTestingMode = 0;
  block()->EventLogEnabled = 0;
}
