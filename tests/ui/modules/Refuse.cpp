// A user-interface module whose "InitialisePNModule" refuses every block.
#include "inc/Export.h"

#include <cstdint>

struct GlobalVariables;

OSTR_EXPORT_C int32_t InitialisePNModule(int32_t, int32_t, int32_t, GlobalVariables *) { return -1; }
