/*
** Autoload libraries (see CLAY_autoload.h): the lock file beside a library file.
*/
#include "clay/CLAY_autoload.h"

#include "clay/CLAY_SCHAR.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char16_t *kLockFileSuffix = u"Locked";

}  // namespace

int32_t DeleteFileAtPath(const char16_t *path) {
  if (!path || !path[0]) return 0;
  std::string native = Utf16ToUtf8(path);
  for (char &c : native)
    if (c == '\\') c = '/';
  return std::remove(native.c_str()) == 0 ? 1 : 0;
}

int32_t UnlockMelbrinFile(const sChar *path) {
  if (sCharLen(path) == 0) return 1;
  std::u16string lockFile = sCharPtr(path);
  lockFile += kLockFileSuffix;
  DeleteFileAtPath(lockFile.c_str());
  return 1;
}
