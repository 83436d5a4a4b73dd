/*
** The console-host module's stubs into the engine's junction and parking services (see KMX_EngineStubs.h).
*/
#include "HOST/KMX/KMX_EngineStubs.h"

KMX_ENGINE_STUBS(CLAY_DEFINE_TYPED_STUB)
