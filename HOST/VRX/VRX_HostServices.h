/*
** The host services of the full-host module stored into the engine's block. Every slot the module may
** fill is a row of inc/HostServiceTable.h; the services built so far are listed here against their
** rows, and a row without a service leaves its slot empty (the engine's stub answers -11). Built with
** OSTR_CONSOLE_HOST only the console-host module's rows (kHostVCXServiceOffsets) are stored.
*/
#pragma once
#include <cstdint>

// Stores the built services of the rows into the block (nothing without a block). Civil-edition rows
// are stored only in the civil edition (the lower-cased product key holds "vendrak-1000"), which also
// sets bits 1 and 1024 of the host capability word. What each slot held before is kept.
void RegisterHostExportedFunctions();
// Puts back what every slot held before RegisterHostExportedFunctions filled it (the object enabler's
// own text channel, or empty). Nothing without a block or when nothing was stored.
void RestoreHostExportedFunctions();
// True when the host is the civil edition Geodrin: its product key, lower-cased, holds "vendrak-1000".
bool AmIRunningGeodrin();
// The service this module provides at a slot offset, or null (no row, or not built yet).
void *HostVRXServiceAt(uint32_t offset);
