/*
** Fuzz target of the vehicle library body reader: any bytes as the binary body of a vehicle library
** file (its data version first, then the header and the rows: vehicle groups, vehicles, units with
** their object attributes, axles, axle groups, couplings, linkages, shapes with their points, the
** taxonomy rows, users and the object map, then the check longs), read into a fresh pool library as the
** container reads one, with the repairs after a read, and closed afterwards. The body comes without its
** container, whose checksum no made-up input passes. It is handed over in small windows so that fields
** straddle refills.
*/
#include "fuzz/FuzzEngineBlock.h"
#include "fuzz/FuzzReadStream.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FileReadLibrary.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetUpEngineBlock();
  ReadStreamDetails stream;
  FuzzBytes bytes;
  OpenFuzzReadStream(&stream, &bytes, data, size, false, 0);
  LibraryFileDetails *library = nullptr;
  if (CreateLibraryDatabaseInMemory(nullptr, LIBRARY_KIND_POOL, nullptr, &library) != 1 || !library) return 0;
  ReadLibraryDetailsFromStream(&stream, u"Library", library);
  CloseLibraryDatabase(nullptr, &library);
  return 0;
}
