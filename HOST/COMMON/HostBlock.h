/*
** How a host module joins the engine: once the host has loaded the engine module, the module receives the
** shared block through the engine's handshake export.
*/
#pragma once
#include "inc/GlobalVariables.h"
#include "platform/win/WinTypes.h"

// Calls the engine module's DLLSettingsPointer with systemSize and this build's interface version and
// block check value, storing the block into gGlobals; an accepted handshake clears the host module's
// gone flag (3332). Returns the handshake result (1 accepted), or -1 when the export is missing.
int32_t HandshakeWithEngine(HMODULE engine, int32_t systemSize);
