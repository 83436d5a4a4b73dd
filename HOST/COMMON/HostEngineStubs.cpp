/*
** The host modules' stubs into the engine's core layer (see HostEngineStubs.h).
*/
#include "HOST/COMMON/HostEngineStubs.h"

HOST_ENGINE_STUBS(CLAY_DEFINE_TYPED_STUB)
