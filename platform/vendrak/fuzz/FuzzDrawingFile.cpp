/*
** Fuzz target of the host stand-in's drawing-file readers: the input is read as the binary drawing file
** (FUZZ_DXF undefined) or as DXF text (FUZZ_DXF defined). A drawing that reads is written again, so the
** writers meet whatever the readers let through. Reading must give a status, never a crash or a leak.
*/
#include "platform/vendrak/VdDbDatabase.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VdDbDatabase db(false);
#ifdef FUZZ_DXF
  if (db.readDxfText(std::string(reinterpret_cast<const char *>(data), size)) == Vd_eOk) {
    std::string text;
    db.writeDxfText(&text);
  }
#else
  if (db.readDwgBytes(data, size) == Vd_eOk) {
    std::vector<uint8_t> bytes;
    db.writeDwgBytes(&bytes);
  }
#endif
  return 0;
}
