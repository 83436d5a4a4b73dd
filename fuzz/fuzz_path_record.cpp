/*
** Fuzz target of the path record reader: any bytes as a stored path, read into a fresh path the way
** the path entity's filing and the drawing model read one. The first byte picks the form: even, the
** binary form (the rest is the record, its own data version first); odd, a JSON document (the rest
** is the text) in the unit system the byte names.
*/
#include "fuzz/FuzzEngineBlock.h"
#include "clay/CLAY_DEFAULTS.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadPaths.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The shared block (FuzzEngineBlock.h), made once for the whole run.
void SetUpOnce() {
  if (SetUpEngineBlock()) std::atexit([] { ReleasePathPointPools(); });
}

struct Bytes {
  const uint8_t *data;
  size_t size;
  size_t at;
};

int32_t Refill(ReadStreamDetails *stream) {
  auto *bytes = static_cast<Bytes *>(stream->HostFilerContext);
  if (bytes->at >= bytes->size) {
    stream->WindowStart = stream->ReadPosition = stream->WindowEnd = nullptr;
    return stream->Status = -1;
  }
  // Small windows, so that fields straddle refills.
  const size_t n = std::min<size_t>(61, bytes->size - bytes->at);
  stream->WindowStart = const_cast<uint8_t *>(bytes->data + bytes->at);
  stream->WindowEnd = stream->WindowStart + n;
  bytes->at += n;
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  SetUpOnce();
  PathHeader *path = nullptr;
  if (CreatePath(0, 0, 1.0, 0, nullptr, &path) != 1) return 0;
  ReadStreamDetails stream;
  Bytes bytes{data + 1, size - 1, 0};
  bool ready = true;
  if (data[0] % 2 == 0) {
    stream.Status = 1;
    stream.Refill = &Refill;
    stream.HostFilerContext = &bytes;
  } else {
    std::string error;
    stream.JsonRoot = kpn::Dom::FromJson(std::string(reinterpret_cast<const char *>(data + 1), size - 1).c_str(), &error);
    const uint8_t header[120] = {0xEF, 0xBB, 0xBF};
    stream.Status = 1;
    ready = error.empty() && SelectReadStreamFormat(&stream, header, "title", nullptr) == 1;
    stream.JsonUnitSystem = 1 + (data[0] / 2) % 3;
  }
  if (ready) ReadPathDetailsFromStream(&stream, u"Path", path);
  DropPath(&path);
  return 0;
}
