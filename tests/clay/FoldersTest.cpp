// Folder rules: overrides of the data folders, the defaults under the known folders (pointed at a test
// directory), the working and INI folders and the documents data folder.
#include "clay/CLAY_FOLDERS.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinString.h"
#include "tests/clay/BlockFixture.h"
#include "tests/clay/FoldersFixture.h"

#include <filesystem>
#include <string>

namespace {

// Checks where the data, library, working and INI folders end up and which of them are created on
// disk. Known folders are redirected into a temporary root, so the defaults resolve inside it and
// can be inspected. The data folders must be resolved first, because the working and INI folders
// are derived from the user data folder stored in the shared block.
class FoldersTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    PlatformSetKnownFolderRoot(root_.path());
    // The closing slash matters: a relative override is joined straight onto this text, so "./x"
    // becomes the module folder followed by "x".
    moduleFolder_ = root_ / "Program Files/Pelorin/";
    std::filesystem::create_directories(moduleFolder_);
    WStrCpy(block()->ModuleFolder, 512, Utf8ToUtf16(moduleFolder_).c_str());
  }
  void TearDown() override {
    // The redirection outlives the fixture object, so it is taken back before the next test.
    PlatformSetKnownFolderRoot("");
    BlockTest::TearDown();
  }
  static std::string U8(const char16_t *text) { return Utf16ToUtf8(text); }
  static bool IsFolder(const std::string &path) { return std::filesystem::is_directory(path); }
  TestFolder root_;
  std::string moduleFolder_;
};

// Blanks around the value and a closing separator are dropped, and backslashes become slashes. One
// dot with a separator stands for the module folder, and two dots with a separator stay in the
// path as a step up. Without a separator, "..x" is appended as it is, while ".y" gives just the
// module folder.
TEST_F(FoldersTest, OverrideValues) {
  struct Case {
    const char16_t *value;
    std::string expected;  // "@" stands for the module folder
  } cases[] = {
      {u"D:\\Data\\", "D:/Data"},
      {u"  D:\\Data/ \n", "D:/Data"},
      {u"..x", "@..x"},
      {u"..\\Shared\\Data", "@../Shared/Data"},
      {u".\\x", "@x"},
      {u"./x", "@x"},
      {u".y", "@"},
      {u".", "@"},
  };
  for (const Case &c : cases) {
    // The same value goes to both overrides, so one table proves the rule for the product and the
    // user folder.
    ASSERT_EQ(ResolveDataFolders(c.value, c.value), 1);
    std::string expected = c.expected;
    if (expected[0] == '@') expected = moduleFolder_ + expected.substr(1);
    EXPECT_EQ(U8(block()->ProductDataFolder), expected) << U8(c.value);
    EXPECT_EQ(U8(block()->UserDataFolder), expected) << U8(c.value);
  }
  ResolveDataFolders(u"D:\\Data\\", nullptr);
  EXPECT_EQ(U8(block()->ProductLibraryFolder), "D:/Data/Library");
  ResolveDataFolders(u"./data", nullptr);
  EXPECT_TRUE(IsFolder(moduleFolder_ + "data")) << "an overridden folder is created when missing";
  EXPECT_FALSE(IsFolder(moduleFolder_ + "data/Library")) << "the product library folder is not created";
}

TEST_F(FoldersTest, DefaultsLieUnderTheKnownFolders) {
  // An override of blanks alone counts as none, the same as null.
  ASSERT_EQ(ResolveDataFolders(nullptr, u"  "), 1);
  std::string product = U8(block()->ProductDataFolder);
  EXPECT_EQ(product, root_ / "ProgramData/Korvenet/Pelorin 2018");
  EXPECT_EQ(product.substr(product.size() - 5), " 2018");
  EXPECT_TRUE(IsFolder(product));
  EXPECT_EQ(U8(block()->UserDataFolder), root_ / "AppData/Roaming/Korvenet/Pelorin");
  EXPECT_TRUE(IsFolder(U8(block()->UserDataFolder)));
  EXPECT_EQ(U8(block()->ProductLibraryFolder), product + "/Library");
  EXPECT_EQ(U8(block()->SharedLibraryFolder), root_ / "Public/Documents/Pelorin/Library");
  EXPECT_TRUE(IsFolder(U8(block()->SharedLibraryFolder)));
  EXPECT_EQ(U8(block()->UserLibraryFolder), root_ / "Documents/My Pelorin Data/Library");
  EXPECT_FALSE(IsFolder(U8(block()->UserLibraryFolder))) << "only its last level is created";

  // Only one level is created at a time, so the library folder appears on the second resolve, once
  // its parent exists.
  std::filesystem::create_directories(root_ / "Documents/My Pelorin Data");
  ResolveDataFolders(nullptr, nullptr);
  EXPECT_TRUE(IsFolder(U8(block()->UserLibraryFolder)));
}

TEST_F(FoldersTest, WorkingAndINIFolders) {
  ResolveDataFolders(nullptr, nullptr);
  std::string user = U8(block()->UserDataFolder);
  char16_t early[512];
  // The default INI path is already available before the INI folder has been resolved, since it
  // needs only the user data folder.
  EXPECT_EQ(U8(DefaultProgramINIFile(early, 512)), user + "/Settings/KPN.INI");

  ASSERT_EQ(ResolveWorkingFolders(), 1);
  EXPECT_EQ(U8(block()->CachedDataFolder), user + "/CachedData");
  EXPECT_EQ(U8(block()->MenusFolder), user + "/Menus");
  EXPECT_TRUE(IsFolder(user + "/CachedData"));
  EXPECT_TRUE(IsFolder(user + "/Menus"));

  ASSERT_EQ(ResolveINIFolder(nullptr), 1);
  EXPECT_EQ(U8(block()->INIFolder), user + "/Settings/");
  EXPECT_EQ(U8(block()->ProgramINIFile), user + "/Settings/KPN.INI");
  EXPECT_TRUE(IsFolder(user + "/Settings"));

  // Mixed separators and no closing one: the stored folder must come back with slashes and a
  // closing slash, so that the file name can be appended directly.
  std::string own = root_ / "Ini\\Here";
  ResolveINIFolder(Utf8ToUtf16(own).c_str());
  EXPECT_EQ(U8(block()->INIFolder), root_ / "Ini/Here/");
  EXPECT_EQ(U8(block()->ProgramINIFile), root_ / "Ini/Here/KPN.INI");
  EXPECT_TRUE(IsFolder(root_ / "Ini/Here"));
}

TEST_F(FoldersTest, DocumentsDataFolder) {
  char16_t folder[512];
  std::string data = root_ / "Documents/My Pelorin Data/";
  // The path is returned even when the folder could not be made, so a result does not prove that
  // the folder exists.
  EXPECT_EQ(U8(GetDocumentsDataFolder(folder, nullptr)), root_ / "Documents/My Pelorin Data/");
  EXPECT_FALSE(IsFolder(data)) << "My Documents itself is missing, so nothing is made";
  std::filesystem::create_directories(root_ / "Documents");
  EXPECT_EQ(U8(GetDocumentsDataFolder(folder, u"")), data);
  EXPECT_TRUE(IsFolder(data));
  EXPECT_EQ(U8(GetDocumentsDataFolder(folder, u"Settings")), data + "Settings/");
  EXPECT_TRUE(IsFolder(data + "Settings"));
}

// There is no fixture here, so the test has to take back the redirection itself at the end.
TEST(WinFoldersTest, KnownFoldersFollowTheirOverrides) {
  TestFolder root;
  PlatformSetKnownFolderRoot(root.path());
  char16_t path[512];
  GetKnownFolderPath(KnownFolder::Temp, path, 512);
  EXPECT_EQ(Utf16ToUtf8(path), root / "Temp");
  // An override for a single folder wins over the common root, and its closing slash is dropped.
  PlatformSetKnownFolder(KnownFolder::Documents, root / "Docs/");
  GetKnownFolderPath(KnownFolder::Documents, path, 512);
  EXPECT_EQ(Utf16ToUtf8(path), root / "Docs");
  // The result counts the terminating null, hence the + 1. Unknown variables and a doubled percent
  // sign stay as written.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%APPDATA%\\x %% %NoSuchOstrVariable%", path, 512),
            Utf8ToUtf16(root / "AppData/Roaming\\x %% %NoSuchOstrVariable%").size() + 1);
  EXPECT_EQ(Utf16ToUtf8(path), root / "AppData/Roaming\\x %% %NoSuchOstrVariable%");
  EXPECT_EQ(CreateDirectoryW(Utf8ToUtf16(root / "a\\b").c_str(), nullptr), FALSE) << "one level at a time";
  EXPECT_EQ(CreateDirectoryW(Utf8ToUtf16(root / "a").c_str(), nullptr), TRUE);
  // A folder that already exists is reported as FALSE too, so FALSE alone does not mean that the
  // folder is missing.
  EXPECT_EQ(CreateDirectoryW(Utf8ToUtf16(root / "a").c_str(), nullptr), FALSE);
  PlatformSetKnownFolderRoot("");
}

}  // namespace
