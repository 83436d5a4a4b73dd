/*
** Fuzz target of the DXF reader: any bytes as a DXF file, read by ReadDXF into a drawing that is then
** dropped. The reader takes a path, so each input goes to a scratch file first (FuzzScratchFile.h).
** Messages go to the host text channel of a zeroed shared block, which has no provider: nothing shows.
*/
#include "clay/CLAY_UNITS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFIN.h"
#include "fuzz/FuzzScratchFile.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A zeroed shared block and the units list, made once for the whole run.
void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  static std::unique_ptr<GlobalVariables> block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
  gGlobals = block.get();
  CreateUnitsList();
  std::atexit([] { ReleaseUnitsList(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetUpOnce();
  FuzzScratchFile file(data, size, ".dxf");
  if (file.Path().empty()) return 0;
  DwgEntityDrawing *drawing = ReadDXF(Utf8ToUtf16(file.Path()).c_str());
  DropDwgDrawing(&drawing);
  return 0;
}
