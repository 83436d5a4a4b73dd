/*
** The console-host module's entry. For now it joins the engine's block and holds it; the console host
** services and the model-exchange import are added here as they are built.
*/
#include "HOST/COMMON/HostBlock.h"
#include "inc/Export.h"

OSTR_EXPORT_C int32_t vdrxEntryPoint(int32_t message, void *) { return HostModuleEntryPoint(message); }

OSTR_EXPORT_C int32_t vdrxGetApiVersion() { return 22; }
