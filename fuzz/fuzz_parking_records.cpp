/*
** Fuzz target of the parking record readers: any bytes as a stored parking row (read into a fresh row of
** the current drawing, as the row entity's filing, export data and the drawing model read one) or as
** the body of a parking standards file (read into a fresh file, as the container reads one). The first
** byte picks the record (bit 1: the standards body) and the form (bit 0: a JSON document in the unit
** system the rest of the byte names; else the binary form, its own data version first).
*/
#include "fuzz/FuzzEngineBlock.h"
#include "fuzz/FuzzReadStream.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadParking.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <cstdint>
#include <string>

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  SetUpEngineBlock();
  ReadStreamDetails stream;
  FuzzBytes bytes;
  const bool ready = OpenFuzzReadStream(&stream, &bytes, data + 1, size - 1, data[0] % 2 != 0, 1 + (data[0] / 4) % 3);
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
