/*
** Fuzz target of the civil data file: the input is loaded into a new drawing with a civil document.
** Loading must give a status, never a crash, an endless loop or a leak. Mesh files named by the input
** are looked up in a folder that does not exist, so only the data text itself is read.
*/
#include "platform/geodrin/GdModel.h"
#include "platform/vendrak/VdDbDatabase.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool registered = (gdRegisterClasses(), true);
  (void)registered;
  VdDbDatabase db;
  std::u16string error;
  gdLoadDataText(&db, std::string(reinterpret_cast<const char *>(data), size), u"fuzz", u"/nonexistent-civil-folder/",
                 &error);
  return 0;
}
