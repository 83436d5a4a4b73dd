/*
** File versions and the sibling ruling of the delivered modules (see HostModuleVersion.h).
*/
#include "HOST/COMMON/HostModuleVersion.h"

#include "clay/CLAY_STUBS.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "platform/win/WinVersion.h"

#include <vector>

// Reads version resources of module files, rules whether a neighbouring module has a different
// version, and reports build details. IsSiblingVersionInvalid takes the folder from
// ModuleFolderOfPath, looks for the sibling there and compares both files through
// localGetDLLVersion. FillHostLayerDetails works apart from these, from build constants and the
// shared block.
bool localGetDLLVersion(const char16_t *path, DWORD *mostSignificant, DWORD *leastSignificant) {
  if (!path || !*path) return false;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return false;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path, handle, size, data.data())) return false;
  void *value = nullptr;
  UINT length = 0;
  // The root block is a pointer into data, so its values are copied out before data is destroyed.
  if (!VerQueryValueW(data.data(), u"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return false;
  const auto *info = static_cast<const VS_FIXEDFILEINFO *>(value);
  if (mostSignificant) *mostSignificant = info->dwFileVersionMS;
  if (leastSignificant) *leastSignificant = info->dwFileVersionLS;
  return true;
}

std::u16string ModuleFolderOfPath(const std::u16string &path) {
  const size_t cut = path.find_last_of(u"\\/");
  // The separator is kept so that a file name can follow directly: "C:/a/b.vdx" gives "C:/a/", and
  // a bare file name gives an empty folder.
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

int32_t FillHostLayerDetails(const char16_t *buildTime, const char16_t *modulePath, char16_t *hostTitle,
                             int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                             int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate,
                             char16_t *buildTimeOut, char16_t *modulePathOut) {
  GlobalVariables *gv = gGlobals;
  // Outputs may be null, but no capacities are passed in, so the buffers given must hold 250 units
  // for the title, 12 for the date, 9 for the time and 512 for the path.
  if (hostTitle) WStrCpy(hostTitle, 250, gv ? gv->HostTitle : u"");
  if (major) *major = kEngineMajorVersion;
  if (minor) *minor = kEngineMinorVersion;
  if (build) *build = kEngineBuildNumber;
  if (releaseLevel) *releaseLevel = kEngineReleaseLevel;
  if (systemSize) *systemSize = HOSTSystemSize();
  if (debug) *debug = HOSTSystemDebug();
  if (revision) revision[0] = 0;
  if (buildDate) WStrCpy(buildDate, 12, kEngineBuildDateText);
  if (buildTimeOut) WStrCpy(buildTimeOut, 9, buildTime ? buildTime : u"");
  if (modulePathOut) WStrCpy(modulePathOut, 512, modulePath ? modulePath : u"");
  return 1;
}
