/*
** Fuzz target of the parking record readers: any bytes as a stored parking row (read into a fresh row of
** the current drawing, as the row entity's filing, export data and the drawing model read one) or as
** the body of a parking standards file (read into a fresh file, as the container reads one). The first
** byte picks the record (bit 1: the standards body) and the form (bit 0: a JSON document in the unit
** system the rest of the byte names; else the binary form, its own data version first).
*/
#include "fuzz/FuzzEngineBlock.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadParking.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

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
  SetUpEngineBlock();
  ReadStreamDetails stream;
  Bytes bytes{data + 1, size - 1, 0};
  bool ready = true;
  if (data[0] % 2 == 0) {
    stream.Status = 1;
    stream.Refill = &Refill;
    stream.HostFilerContext = &bytes;
  } else {
    std::string error;
    stream.JsonRoot =
        kpn::Dom::FromJson(std::string(reinterpret_cast<const char *>(data + 1), size - 1).c_str(), &error);
    const uint8_t header[120] = {0xEF, 0xBB, 0xBF};
    stream.Status = 1;
    ready = error.empty() && SelectReadStreamFormat(&stream, header, "title", nullptr) == 1;
    stream.JsonUnitSystem = 1 + (data[0] / 4) % 3;
  }
  if (!ready) return 0;
  if (data[0] & 2) {
    ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, nullptr);
    if (file) ReadParkingStandardDetailsFromStream(&stream, u"StandardDetails", 1, file);
    DropParkingLayoutStandardFile(&file);
  } else {
    ParkingRowDetails *row = nullptr;
    if (CreateParkingRow(1, nullptr, &row) == 1) ReadParkingRowDetailsFromStream(&stream, u"Row", row);
    DropParkingRow(&row);
  }
  return 0;
}
