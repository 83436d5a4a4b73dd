/*
** The full-host module's stubs for its interactive commands, drag tools and script drive (see
** VRX_InteractiveStubs.h).
*/
#include "HOST/VRX/VRX_InteractiveStubs.h"

#include "inc/UserInterfaceServices.h"

VRX_INTERACTIVE_STUBS(CLAY_DEFINE_TYPED_STUB)

static_assert(UISLOT_ConfigurePath == 9368 && UISLOT_LoadScript == 9632 && UISLOT_MaintainScript == 9640 &&
                  UISLOT_GetCommandPathPositionOption == 9568,
              "the user-interface rows these stubs read");
