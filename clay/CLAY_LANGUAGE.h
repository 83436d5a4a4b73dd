/*
** Language ids of the system with their description texts, culture codes and three-letter tags.
** Ids 0 (auto detect) and 50 (test language) have no culture code and no tag; in the resource text
** file their sections carry the empty tag. A tag that is not in the table stands for 5, English
** (American), the language of the built-in texts.
*/
#pragma once
#include <cstddef>
#include <cstdint>

// Culture code of a language id ("fr-FR"), empty for ids without one; cut to bufferChars - 1. Returns 1.
int32_t GetLanguageCode(int32_t languageID, char16_t *buffer, size_t bufferChars);
// Three-letter tag of ids 1 to 16 ("FRA"), empty otherwise. Returns 1. The two give the same results.
int32_t GetLanguageCodeForHelp(int32_t languageID, char16_t *buffer, size_t bufferChars);
int32_t GetLanguageCodeForToolbars(int32_t languageID, char16_t *buffer, size_t bufferChars);
// The description of a language id in the user-interface language, cut to bufferBytes/2 - 1
// characters; empty for an id not in the table. For 0: text 10044 "(Auto Detect) Currently %1" with
// the description of the host language (1124) when its resource module "<module folder>/<culture
// code>/KPNResources.dll" exists (names matched without regard to case), else that of 5. Returns 1.
// Slot 6016.
int32_t GetLanguageDescription(int32_t languageID, char16_t *buffer, int32_t bufferBytes);
// The current user-interface language id (in the current settings); 0 without a block.
int32_t CurrentUILanguageID();

// The section tag of a language in the resource text file ("" for 0 and 50), null for an id that
// the file's language table does not have.
const char16_t *LanguageResourceTag(int32_t languageID);
