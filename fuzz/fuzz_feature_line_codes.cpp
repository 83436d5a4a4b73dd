/*
** Fuzz target of the civil edition's feature-line codes file as the host modules read it at start-up:
** any bytes decoded by their byte-order mark (UTF-16LE, UTF-8, otherwise UTF-8 with Windows-1252 for a
** stray byte) and split into accepted lines. No line may be longer than the reader allows, every code
** must carry a number other than 0, and the reader must never read past the bytes.
*/
#include "HOST/CIVIL/net/CIVIL_Interop.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  for (const ParsedFeatureLineCode &code : ParseFeatureLineCodes(bytes)) {
    const size_t fields = code.localised.size() + code.original.size() + code.description.size();
    if (code.number == 0 || fields > size_t(kFeatureLineCodeLineChars)) std::abort();
  }
  return 0;
}
