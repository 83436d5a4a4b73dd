/*
** Fuzz target of the junction standards file reader: any bytes as the body of a junction standards file
** (read into a fresh file record, as the container reads one), with its roundabout design blocks, design
** vehicles, lists and upgrade rules. The first byte picks the form (bit 0: a JSON document, entered at
** its "RoundaboutStandards" group as the container does, in the unit system the rest of the byte names;
** else the binary form, its own data version first).
*/
#include "fuzz/FuzzEngineBlock.h"
#include "fuzz/FuzzReadStream.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "inc/LIB_JTN.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  SetUpEngineBlock();
  ReadStreamDetails stream;
  FuzzBytes bytes;
  const bool json = data[0] % 2 != 0;
  if (!OpenFuzzReadStream(&stream, &bytes, data + 1, size - 1, json, 1 + (data[0] / 4) % 3)) return 0;
  if (json) BeginReadStreamGroup(&stream, u"RoundaboutStandards");
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, nullptr);
  if (file) ReadJunctionStandardDetailsFromStream(&stream, u"StandardDetails", file);
  DropJunctionStandardFile(&file);
  return 0;
}
