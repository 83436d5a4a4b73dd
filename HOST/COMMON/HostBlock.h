/*
** How a host module joins the engine: it has the host load the engine module and receives the shared
** block through the engine's handshake export; at unload it marks its services gone and lets go.
*/
#pragma once
#include "inc/GlobalVariables.h"
#include "platform/win/WinTypes.h"

// Calls the engine module's DLLSettingsPointer with systemSize and this build's interface version and
// block check value, storing the block into gGlobals; an accepted handshake clears the host module's
// gone flag (3332). Returns the handshake result (1 accepted), or -1 when the export is missing.
int32_t HandshakeWithEngine(HMODULE engine, int32_t systemSize);

// Loads the engine module (from the module folder) and shakes hands with it (HandshakeWithEngine with
// the system size 64). Returns the handshake result, or -1 when the engine module or its export cannot
// be found.
int32_t BindEngineBlock(HMODULE *engineModule);

// The host module's share of its entry point: kInitAppMsg binds the block (reply 0, or 3 when the
// engine refuses), kUnloadAppMsg sets the host module's gone flag, forgets the block and releases the
// engine module. Other messages reply 0.
int32_t HostModuleEntryPoint(int32_t message);
