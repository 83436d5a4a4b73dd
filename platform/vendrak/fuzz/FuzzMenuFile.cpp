/*
** Fuzz target of the host stand-in's scan of a menu customisation file (the load command): any bytes give
** a group name or none and the ribbon tabs, never a crash or a read past the bytes.
*/
#include "platform/vendrak/VdMenus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VdMenuFileScan scan;
  const bool found = vdScanMenuFile(std::string_view(reinterpret_cast<const char *>(data), size), &scan);
  if (found == scan.group.empty()) std::abort();
  if (scan.tabs.size() > size) std::abort();
  return 0;
}
