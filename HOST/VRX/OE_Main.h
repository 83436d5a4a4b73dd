/*
** The engine module as the host's object enabler: engine start and stop, the host services it stores
** into the block, and the handshake export through which the host modules obtain the shared block. The
** module's entry point and application object are in OE_App.h.
*/
#pragma once
#include "inc/Export.h"
#include "inc/GlobalVariables.h"

// Writes the block pointer to *block first, then checks the triple: a system size other than 64 shows
// a box and goes on; an interface version above 1802 or a check value other than -70792 shows a box
// and returns -1; else 1. Without a running engine (before its start, after a failed start or after
// its shutdown) it writes null and returns -1 at once.
OSTR_EXPORT_C int32_t DLLSettingsPointer(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck,
                                         GlobalVariables **block);
// Enables debug messaging, the hourglass and message boxes, then StartUp with host kind 1, an empty
// title and the two callbacks below. True when the engine started and holds its block.
bool StartEngine();
// ShutDown when the engine holds its block. Returns 1.
int32_t ShutDownHost();
// Stores the text channel (slots 0 and 8) and every object-enabler host service that is built
// (ObjectEnablerServices.h), records the text channel as its own (so the host module's unload
// flag does not silence it) and ORs capability bit 1 into 3392. Nothing without a block.
void RegisterHostExportedFunctions();
// Writes the object enabler's header (titles, module names and paths, host kind and version, run
// mode 1). Returns the block; null (nothing written) without one.
GlobalVariables *ConfigureObjectEnablerHost();

// Host services of the object enabler.
int32_t _impHOSTSystemSize();   // 64
int32_t _impHOSTSystemDebug();  // 0
// Every argument optional: the block's host title (name >= 250 characters), 18, 2, 800, 0, the system
// size and debug flag through their slots, an empty note, "Dec  4 2017", "07:53:01" and the module
// path (>= 512 characters). Returns 1.
int32_t _impGetHOSTDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                           int32_t *systemSize, int32_t *debug, char16_t *note, char16_t *buildDate,
                           char16_t *buildTime, char16_t *modulePath);
// Writes text on a line of its own on the host command line (a line break before it unless it starts
// with one, after it unless it is empty or ends with one); nothing for null or while the quiet flag
// (66976) is set. Returns 1.
int32_t _impDisplayCADText(const char16_t *text);
// Ends command-line output. Returns 1.
int32_t _impFlushCADDisplayTextBuffer();
