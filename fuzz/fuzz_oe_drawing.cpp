/*
** Fuzz target of the object enabler's filing: any bytes as a drawing holding engine entities and the
** drawing-settings object, read by the host stand-in with the custom classes registered, so that the
** entity and settings readers (the host-filer back-end, the required objects, the older layouts) meet
** whatever a damaged file holds. The first byte picks the form: even, the binary drawing file; odd,
** DXF text. A drawing that reads is written again. Reading must give a status, never a crash or leak.
*/
#include "HOST/VRX/OE_Classes.h"
#include "fuzz/FuzzEngineBlock.h"
#include "platform/vendrak/VdDbDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The shared block (FuzzEngineBlock.h) and the custom classes, made once for the whole run.
void SetUpOnce() {
  if (SetUpEngineBlock()) RegisterCustomEntityClasses();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetUpOnce();
  if (size == 0) return 0;
  VdDbDatabase db(false);
  if (data[0] % 2 == 0) {
    if (db.readDwgBytes(data + 1, size - 1) == Vd_eOk) {
      std::vector<uint8_t> bytes;
      db.writeDwgBytes(&bytes);
    }
  } else if (db.readDxfText(std::string(reinterpret_cast<const char *>(data + 1), size - 1)) == Vd_eOk) {
    std::string text;
    db.writeDxfText(&text);
  }
  return 0;
}
