/*
** Fuzz target of the host stand-in's own stores: the first byte picks the reader, the rest is the file
** (FuzzScratchFile.h).
**   even: a line-type file, every line type of it loaded into a new drawing (loadLineTypeFile "*");
**   odd:  the registry store's file of the current user: its keys walked two levels deep, the values of
**         each read under the names the engine asks for, and a value written and a key deleted.
*/
#include "fuzz/FuzzScratchFile.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"

#include <cstdint>
#include <string>

namespace {

const char16_t *const kValueNames[] = {u"", u"InstallPath", u"Language", u"Version", u"Path", u"Flags"};

// Reads the values of key under the names above, then walks its sub-keys down to depth.
void Walk(HKEY key, int depth) {
  for (const char16_t *name : kValueNames) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) continue;
    BYTE value[512];
    bytes = sizeof value;
    RegQueryValueExW(key, name, nullptr, &type, value, &bytes);
  }
  if (depth == 0) return;
  for (DWORD i = 0; i < 64; ++i) {
    char16_t name[256];
    DWORD chars = 256;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    Walk(sub, depth - 1);
    RegCloseKey(sub);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    FuzzScratchFile file(data + 1, size - 1, ".lin");
    if (file.Path().empty()) return 0;
    VdDbDatabase db(true);
    db.loadLineTypeFile(u"*", Utf8ToUtf16(file.Path()).c_str());
    return 0;
  }
  FuzzScratchFile file(data + 1, size - 1, "HKEY_CURRENT_USER.ini", true);
  if (file.Path().empty()) return 0;
  PlatformSetRegistryFolder(Utf8ToUtf16(file.Folder()));
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &root) == ERROR_SUCCESS) {
    Walk(root, 2);
    RegCloseKey(root);
  }
  HKEY made = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr) ==
      ERROR_SUCCESS) {
    const char16_t text[] = u"value";
    RegSetValueExW(made, u"Written", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text);
    RegCloseKey(made);
    RegDeleteKeyExW(HKEY_CURRENT_USER, u"Software\\Fuzz", 0, 0);
  }
  PlatformSetRegistryFolder(u"");
  PlatformClearRegistryRecord();
  return 0;
}
