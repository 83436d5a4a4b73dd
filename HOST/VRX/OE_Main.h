/*
** The engine module as the host's object enabler: its entry point, engine start and stop, and the
** handshake export through which the host modules obtain the shared block.
*/
#pragma once
#include "inc/Export.h"
#include "inc/GlobalVariables.h"

// Writes the block pointer to *block first, then checks the triple: a system size other than 64 shows
// a box and goes on; an interface version above 1802 or a check value other than -70792 shows a box
// and returns -1; else 1.
OSTR_EXPORT_C int32_t DLLSettingsPointer(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck,
                                         GlobalVariables **block);
// The host's entry point: kInitAppMsg starts the engine (reply 0, or 3 when it cannot start),
// kUnloadAppMsg shuts it down.
OSTR_EXPORT_C int32_t vdrxEntryPoint(int32_t message, void *application);
OSTR_EXPORT_C int32_t vdrxGetApiVersion();

bool StartEngine();
int32_t ShutDownHost();
void RegisterHostExportedFunctions();
GlobalVariables *ConfigureObjectEnablerHost();
int32_t _impHOSTSystemSize();
