// The file-backed registry: keys as sections without case, string values, sizes in bytes, and an empty
// registry when no folder is set.
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Works the registry calls against a temporary folder that PlatformSetRegistryFolder names. Values
// are put in through the platform helper or RegSetValueExW and read back through handles, which
// hold from open or create until RegCloseKey. The folder setting is process-wide, so each test
// uses its own folder, with the process id in its name, and sets the empty folder again before
// removing it.
TEST(WinRegistry, ReadsStringValuesOfKeysWithoutCase) {
  const auto folder = std::filesystem::temp_directory_path() / ("winreg_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  HKEY key = nullptr;
  PlatformSetRegistryFolder(u"");
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(PlatformSetRegistryString(HKEY_LOCAL_MACHINE, u"Software\\A", u"V", u"x"));

  PlatformSetRegistryFolder(Utf8ToUtf16(folder.string()));
  ASSERT_TRUE(PlatformSetRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\Product", u"Name", u"value"));
  // The root is part of a key's identity: the same path under the other root stays unknown.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Vendor\\Product", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // As on Windows, the keys above a key exist too.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vendor", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "a closed key is no handle";
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\vendor\\PRODUCT", 0, KEY_READ, &key), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  // A null data pointer asks for the type and size alone.
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(size, 12u);  // five characters and the terminator, in bytes
  char16_t small[3];
  // The size goes in as the room in bytes, here 6, and comes out as the bytes needed, 12, even
  // when the call fails. It must be set again before the next query.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, reinterpret_cast<BYTE *>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);
  char16_t text[16];
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, reinterpret_cast<BYTE *>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"value");
  EXPECT_EQ(RegQueryValueExW(key, u"Other", nullptr, &type, reinterpret_cast<BYTE *>(text), &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The number 7 is neither a root nor a key that was opened.
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(uintptr_t(7)), u"Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);

  PlatformSetRegistryFolder(u"");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

namespace {

// A key's default (unnamed) value is its own value, apart from the named ones and from the key itself.
TEST(WinRegistry, TheDefaultValueOfAKeyHasNoName) {
  const auto folder = std::filesystem::temp_directory_path() / ("winreg_default_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  PlatformSetRegistryFolder(Utf8ToUtf16(folder.string()));
  HKEY key = nullptr;
  // Creating the key makes it exist without any value, which the first query below depends on.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\P\\Profiles", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  char16_t text[32] = {};
  DWORD size = sizeof text;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(text), &size), ERROR_FILE_NOT_FOUND)
      << "a new key has no default value";
  const char16_t profile[] = u"Mine";
  // An empty name and a null name both mean the default value. The size counts the terminator: 10
  // bytes for Mine.
  ASSERT_EQ(RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE *>(profile), sizeof profile), ERROR_SUCCESS);
  ASSERT_TRUE(PlatformSetRegistryString(HKEY_CURRENT_USER, u"Software\\P\\Profiles", u"Other", u"named"));
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Mine");
  // The handle opened earlier must see this later write, so a query may not answer from values
  // remembered at opening.
  ASSERT_TRUE(PlatformSetRegistryString(HKEY_CURRENT_USER, u"Software\\P\\Profiles", nullptr, u"Theirs"));
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<BYTE *>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Theirs");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  PlatformSetRegistryFolder(u"");
  std::filesystem::remove_all(folder);
}

}  // namespace
