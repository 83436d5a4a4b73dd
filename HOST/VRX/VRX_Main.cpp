/*
** The full-host module's entry: the host's messages go to its one application object, which binds the
** module to the engine's block through the host (HOST/COMMON/HostBlock) and answers every message.
*/
#include "HOST/VRX/VRX_App.h"

VD_IMPLEMENT_VDX_ENTRYPOINT(CGDN181_VRXApp)
