/*
** Fuzz target of the DXF reader: any bytes as a DXF file, read by ReadDXF into a drawing that is then
** dropped. The reader takes a path, so each input goes to one scratch file of the process first.
** Messages go to the host text channel of a zeroed shared block, which has no provider: nothing shows.
*/
#include "clay/CLAY_UNITS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFIN.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A zeroed shared block and the units list, made once for the whole run; the scratch file's path.
const std::u16string &SetUpOnce() {
  static std::u16string path;
  if (!path.empty()) return path;
  static std::unique_ptr<GlobalVariables> block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
  gGlobals = block.get();
  CreateUnitsList();
  std::atexit([] { ReleaseUnitsList(); });
  const char *folder = std::getenv("TMPDIR");
  path = Utf8ToUtf16(std::string(folder && folder[0] ? folder : "/tmp") + "/fuzz_dxf_read." +
                     std::to_string(getpid()) + ".dxf");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::u16string &path = SetUpOnce();
  FILE *file = std::fopen(Utf16ToUtf8(path).c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  DwgEntityDrawing *drawing = ReadDXF(path.c_str());
  DropDwgDrawing(&drawing);
  return 0;
}
