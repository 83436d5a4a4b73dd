/*
** How a host module joins the engine: it has the host load the engine module and receives the shared
** block through the engine's handshake export.
*/
#pragma once
#include "inc/GlobalVariables.h"
#include "platform/win/WinTypes.h"

// Loads the engine module (from the module folder) and calls its DLLSettingsPointer with this build's
// triple, storing the block into gGlobals. Returns the handshake result (1 accepted), or -1 when the
// engine module or its export cannot be found.
int32_t BindEngineBlock(HMODULE *engineModule);
