/*
** File version resources (see WinVersion.h): the first fixed version record of a file. The file is read
** in blocks; a record may straddle two of them.
*/
#include "platform/win/WinVersion.h"

#include "platform/win/WinFiles.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool IsRecordAt(const unsigned char *p) {
  DWORD signature, layout;
  std::memcpy(&signature, p, 4);
  std::memcpy(&layout, p + 4, 4);
  return signature == kVsFixedFileInfoSignature && layout == kVsFixedFileInfoStrucVersion;
}

bool FindFixedRecord(LPCWSTR path, VS_FIXEDFILEINFO *out) {
  if (!path || !*path) return false;
  FILE *f = _wfopen(path, u"rb");
  if (!f) return false;
  constexpr size_t kBlock = 1 << 16;
  constexpr size_t kRecord = sizeof(VS_FIXEDFILEINFO);
  std::vector<unsigned char> buffer;
  std::vector<unsigned char> block(kBlock);
  bool found = false;
  for (;;) {
    const size_t n = std::fread(block.data(), 1, kBlock, f);
    if (n == 0) break;
    buffer.insert(buffer.end(), block.begin(), block.begin() + n);
    size_t i = 0;
    for (; i + kRecord <= buffer.size(); ++i) {
      if (IsRecordAt(&buffer[i])) {
        std::memcpy(out, &buffer[i], kRecord);
        found = true;
        break;
      }
    }
    if (found) break;
    // Keep the tail that may begin a record continued in the next block.
    buffer.erase(buffer.begin(), buffer.begin() + i);
  }
  std::fclose(f);
  return found;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR path, DWORD *handle) {
  if (handle) *handle = 0;
  VS_FIXEDFILEINFO info;
  return FindFixedRecord(path, &info) ? DWORD(sizeof info) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD size, void *data) {
  if (!data || size < sizeof(VS_FIXEDFILEINFO)) return FALSE;
  VS_FIXEDFILEINFO info;
  if (!FindFixedRecord(path, &info)) return FALSE;
  std::memcpy(data, &info, sizeof info);
  return TRUE;
}

BOOL VerQueryValueW(const void *data, LPCWSTR subBlock, void **value, UINT *length) {
  if (!data || !subBlock || !value || !length) return FALSE;
  if (!(subBlock[0] == u'\\' && subBlock[1] == 0)) return FALSE;
  *value = const_cast<void *>(data);
  *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}
