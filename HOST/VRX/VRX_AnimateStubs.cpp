/*
** The full-host module's stubs for its 3D animation (see VRX_AnimateStubs.h).
*/
#include "HOST/VRX/VRX_AnimateStubs.h"

VRX_ANIMATE_STUBS(CLAY_DEFINE_TYPED_STUB)
