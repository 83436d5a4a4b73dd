/*
** Fuzz target of the menu file as the full-host module reads it back at each update: any bytes searched
** for the identity line. The identity is never longer than the piece of the line it was found in and
** never keeps a blank at either end; the reader must never read past the bytes.
*/
#include "HOST/VRX/VRX_MenuLoad.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::u16string identity = MenuIdentityFromBytes(std::string_view(reinterpret_cast<const char *>(data), size));
  if (identity.size() > 749) std::abort();
  if (!identity.empty() && (identity.front() == u' ' || identity.back() == u' ')) std::abort();
  return 0;
}
