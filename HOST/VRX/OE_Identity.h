/*
** Host-identity services of the object enabler: the host's language abbreviation from its product's
** machine registry key, and new GUIDs as text.
*/
#pragma once
#include "clay/CLAY_SCHAR.h"

#include <cstdint>

// Reads the value "LangAbbrev" of the host product's key under HKEY_LOCAL_MACHINE into buffer
// (sizeBytes bytes of UTF-16; at most sizeBytes / 2 - 1 characters, always terminated). -1 without
// touching the buffer when it is null or smaller than 2 bytes; -1 (buffer cleared) when the product
// key, the key or the value is missing; else 1.
int32_t _impGetHostLanguage(char16_t *buffer, int32_t sizeBytes);
// Stores a new GUID's text form (36 lower-case characters, hyphens, no braces) in *guid. Returns 1, also
// when no GUID can be made (the text is then left as it was).
int32_t _impGetsCharGUID(sChar **guid);
