/*
** File versions and the sibling ruling of the delivered modules (see HostModuleVersion.h).
*/
#include "HOST/COMMON/HostModuleVersion.h"

#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "platform/win/WinVersion.h"

#include <vector>

bool localGetDLLVersion(const char16_t *path, DWORD *mostSignificant, DWORD *leastSignificant) {
  if (!path || !*path) return false;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return false;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path, handle, size, data.data())) return false;
  void *value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), u"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return false;
  const auto *info = static_cast<const VS_FIXEDFILEINFO *>(value);
  if (mostSignificant) *mostSignificant = info->dwFileVersionMS;
  if (leastSignificant) *leastSignificant = info->dwFileVersionLS;
  return true;
}

std::u16string ModuleFolderOfPath(const std::u16string &path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

bool IsSiblingVersionInvalid(const char16_t *ownPath, const char16_t *fileName) {
  if (!ownPath || !fileName || !*fileName) return false;
  std::u16string folder = ModuleFolderOfPath(ownPath);
  for (char16_t &c : folder)
    if (c == u'\\') c = u'/';
  const std::string found = PlatformFindFileNoCase(Utf16ToUtf8(folder), Utf16ToUtf8(fileName));
  if (found.empty()) return false;
  DWORD siblingHigh = 0, myHigh = 0;
  if (!localGetDLLVersion(Utf8ToUtf16(found).c_str(), &siblingHigh, nullptr)) return false;
  if (!localGetDLLVersion(ownPath, &myHigh, nullptr) || siblingHigh == myHigh) return false;
  vdutPrintf(u"Korvenet Pelorin failed to load as the object enabler is a different version.\n");
  vdutPrintf(u"Please update Korvenet Pelorin to the latest service pack.\n");
  return true;
}
