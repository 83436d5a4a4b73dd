/*
** The file-backed registry (see WinRegistry.h). An open key is a small heap record naming its root file
** and its section. A key exists when its section has at least one line in the root file; the
** private-profile reader gives no section list, so the marker value "@" that the setter writes with
** every key is what makes an empty key visible.
*/
#include "platform/win/WinRegistry.h"

#include "platform/win/WinProfile.h"

#include <cstring>
#include <mutex>

namespace {

struct OpenKey {
  std::u16string file;
  std::u16string section;
};

std::mutex gMutex;
std::u16string gFolder;

const char16_t *RootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return u"HKEY_LOCAL_MACHINE";
  if (root == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
  return nullptr;
}

std::u16string RootFile(HKEY root) {
  std::lock_guard<std::mutex> lock(gMutex);
  const char16_t *name = RootName(root);
  if (!name || gFolder.empty()) return {};
  std::u16string file = gFolder;
  if (file.back() != u'/' && file.back() != u'\\') file += u'/';
  return file + name + u".ini";
}

// A key path as a section: surrounding separators dropped.
std::u16string Section(LPCWSTR subKey) {
  std::u16string s = subKey ? subKey : u"";
  while (!s.empty() && (s.front() == u'\\' || s.front() == u'/')) s.erase(s.begin());
  while (!s.empty() && (s.back() == u'\\' || s.back() == u'/')) s.pop_back();
  return s;
}

constexpr const char16_t *kKeyMarker = u"@";
constexpr const char16_t *kMissing = u"\x1F<missing>\x1F";

bool ReadValue(const std::u16string &file, const std::u16string &section, const char16_t *name,
               std::u16string *value) {
  char16_t buffer[4096];
  GetPrivateProfileStringW(section.c_str(), name, kMissing, buffer, sizeof buffer / sizeof buffer[0], file.c_str());
  if (std::u16string(buffer) == kMissing) return false;
  if (value) *value = buffer;
  return true;
}

}  // namespace

void PlatformSetRegistryFolder(const std::u16string &folder) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFolder = folder;
}

BOOL PlatformSetRegistryString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPCWSTR value) {
  const std::u16string file = RootFile(root);
  const std::u16string section = Section(subKey);
  if (file.empty() || section.empty() || !valueName || !*valueName) return FALSE;
  if (!WritePrivateProfileStringW(section.c_str(), kKeyMarker, u"", file.c_str())) return FALSE;
  return WritePrivateProfileStringW(section.c_str(), valueName, value, file.c_str());
}

LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, REGSAM, HKEY *result) {
  if (!result) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  if (!RootName(root)) return ERROR_INVALID_HANDLE;
  const std::u16string file = RootFile(root);
  const std::u16string section = Section(subKey);
  if (file.empty() || section.empty() || !ReadValue(file, section, kKeyMarker, nullptr)) return ERROR_FILE_NOT_FOUND;
  *result = reinterpret_cast<HKEY>(new OpenKey{file, section});
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
  delete reinterpret_cast<OpenKey *>(key);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD *, DWORD *type, BYTE *data, DWORD *size) {
  if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
  const OpenKey *open = reinterpret_cast<const OpenKey *>(key);
  std::u16string value;
  if (!valueName || !*valueName || !ReadValue(open->file, open->section, valueName, &value)) return ERROR_FILE_NOT_FOUND;
  const DWORD needed = DWORD((value.size() + 1) * sizeof(char16_t));
  if (type) *type = REG_SZ;
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size || *size < needed) {
    if (size) *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value.c_str(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}
