// A user-interface module file without the export "InitialisePNModule".
#include "inc/Export.h"

#include <cstdint>

OSTR_EXPORT_C int32_t SomethingElse() { return 1; }
