/*
** User-interface module stand-in. It joins the block with the same handshake as every module; the
** dialog and data-link services it stores into the user-interface slots are added as they are needed.
*/
#include "inc/Export.h"
#include "inc/GlobalVariables.h"

GlobalVariables *gGlobals = nullptr;

OSTR_EXPORT_C int32_t InitialisePNModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck,
                                         GlobalVariables *block) {
  gGlobals = block;
  if (systemSize != kSystemSize || interfaceVersion > kInterfaceVersion || blockCheck != kBlockCheckValue || !block)
    return -1;
  return 1;
}
