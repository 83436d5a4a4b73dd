/*
** Fuzz target of the airport-stand record readers: any bytes as a stored airport stand (read into a fresh
** stand of the current drawing, as the stand entity's filing, export data and the drawing model read
** one) or as the body of a boarding-bridge library file (read into a fresh library, as the container
** reads one). The first byte picks the record (bit 1: the library body, binary only) and the form (bit 0:
** a JSON document in the unit system the rest of the byte names; else the binary form, its own data
** version first).
*/
#include "fuzz/FuzzEngineBlock.h"
#include "fuzz/FuzzReadStream.h"
#include "db/DB_FileReadBridges.h"
#include "pbb/PBB_MEMORY.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  SetUpEngineBlock();
  ReadStreamDetails stream;
  FuzzBytes bytes;
  const bool library = (data[0] & 2) != 0;
  const bool json = !library && data[0] % 2 != 0;
  if (!OpenFuzzReadStream(&stream, &bytes, data + 1, size - 1, json, 1 + (data[0] / 4) % 3)) return 0;
  if (library) {
    BoardingBridgeLibraryFile *file = NewBoardingBridgeLibraryFile(nullptr, nullptr);
    if (file) ReadBoardingBridgeLibraryDetailsFromStream(&stream, u"PBBFile", 1, file);
    DropBoardingBridgeLibraryFile(&file);
  } else {
    AirportStand *stand = nullptr;
    if (CreateAirportStand(1, nullptr, &stand) == 1) ReadAirportStandFromStream(&stream, u"AirportStand", stand);
    DropAirportStand(&stand);
  }
  return 0;
}
