/*
** The full-host module's stubs for its drive command loop and path drag tool (see VRX_DriveStubs.h).
*/
#include "HOST/VRX/VRX_DriveStubs.h"

#include "inc/UserInterfaceServices.h"

VRX_DRIVE_STUBS(CLAY_DEFINE_TYPED_STUB)

static_assert(UISLOT_ShowDriveControllerDialog == 9464 && UISLOT_GetCommandDriveOption == 9472 &&
                  UISLOT_GetFollowSettings == 9504 && UISLOT_GetGuidedSettings == 9512 &&
                  UISLOT_ShowValuePromptDialog == 9520 && UISLOT_GetValuePromptValue == 9552 &&
                  UISLOT_ResetValuePromptOneOffButtons == 9688,
              "the user-interface rows these stubs read");
