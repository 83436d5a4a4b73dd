/*
** Language ids of the system with their culture codes and three-letter tags.
*/
#pragma once
#include <cstddef>
#include <cstdint>

// Culture code of a language id ("fr-FR"), empty for ids without one; cut to bufferChars - 1. Returns 1.
int32_t GetLanguageCode(int32_t languageID, char16_t *buffer, size_t bufferChars);
// Three-letter tag of ids 1 to 16 ("FRA"), empty otherwise. Returns 1. The two give the same results.
int32_t GetLanguageCodeForHelp(int32_t languageID, char16_t *buffer, size_t bufferChars);
int32_t GetLanguageCodeForToolbars(int32_t languageID, char16_t *buffer, size_t bufferChars);
// The current user-interface language id (in the current settings); 0 without a block.
int32_t CurrentUILanguageID();
