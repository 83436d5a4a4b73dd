/*
** Fuzz target of the path record reader: any bytes as a stored path, read into a fresh path the way
** the path entity's filing and the drawing model read one. The first byte picks the form: even, the
** binary form (the rest is the record, its own data version first); odd, a JSON document (the rest
** is the text) in the unit system the byte names.
*/
#include "fuzz/FuzzEngineBlock.h"
#include "fuzz/FuzzReadStream.h"
#include "clay/CLAY_DEFAULTS.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadPaths.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The shared block (FuzzEngineBlock.h), made once for the whole run.
void SetUpOnce() {
  if (SetUpEngineBlock()) std::atexit([] { ReleasePathPointPools(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  SetUpOnce();
  PathHeader *path = nullptr;
  if (CreatePath(0, 0, 1.0, 0, nullptr, &path) != 1) return 0;
  ReadStreamDetails stream;
  FuzzBytes bytes;
  const bool ready = OpenFuzzReadStream(&stream, &bytes, data + 1, size - 1, data[0] % 2 != 0, 1 + (data[0] / 2) % 3);
  if (ready) ReadPathDetailsFromStream(&stream, u"Path", path);
  DropPath(&path);
  return 0;
}
