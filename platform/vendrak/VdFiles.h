/*
** File helpers of the host stand-in: every file it writes (drawings, pictures) replaces the old one only
** once the new one is complete.
*/
#pragma once
#include "platform/vendrak/VdDbTypes.h"

#include <cstddef>
#include <string>

// Writes bytes to a temporary file beside path, then renames it over path. The old file stays whole
// until the rename. Vd_eOk, Vd_eInvalidInput (no path) or Vd_eFileAccess.
VdStatus VdWriteFileReplacing(const char16_t *path, const void *data, size_t length);
// Appends the whole file to bytes; false when it cannot be opened or read.
bool VdReadWholeFile(const char16_t *path, std::string *bytes);
