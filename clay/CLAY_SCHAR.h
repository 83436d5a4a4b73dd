/*
** sChar: the engine's heap-held UTF-16 text, an engine record (struct id 701) whose body is a
** zero-terminated text. Owners hold sChar pointers; a null pointer is a valid, empty text everywhere.
** Operations that create or replace a record take the owner's pointer by address, and the caller's
** source file and line as the allocation tag.
**
** A multi-language text is the first-language text, then for each further language "|", its culture
** code (such as "fr-FR") and the text in that language.
*/
#pragma once
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct sChar {
  StructHeader Header;
  // The text follows the header directly; reach it through sCharPtr.
};

// The text of s; a static empty text for null.
const char16_t *sCharPtr(const sChar *s);
int32_t sCharLen(const sChar *s);
// Characters a record can hold without being replaced.
int32_t sCharCapacity(const sChar *s);

int32_t CopyTosChar(const char *file, int32_t line, sChar **target, const char16_t *text);
int32_t CopysChars(const char *file, int32_t line, sChar **target, const sChar *source);
// After CopyListStruct, when *target still shares source's record: gives target a record of its own.
int32_t CopyListStructsChars(const char *file, int32_t line, sChar **target, const sChar *source);
int32_t AddTosChar(const char *file, int32_t line, sChar **target, const char16_t *text);
int32_t AddSpacesTosChar(const char *file, int32_t line, sChar **target, int32_t count);
int32_t CoreResourceIDTosChar(const char *file, int32_t line, sChar **target, uint32_t textID);
// Frees the record and sets the pointer null.
void DropsChar(sChar **target);

// Copies the text into buffer, cut to bufferChars - 1 characters; "" for null. Returns buffer.
char16_t *CopyFromsChar(char16_t *buffer, int32_t bufferChars, const sChar *s);
// 0 for the same record or both null, 1 when only a is null, -1 when only b is null, else the
// case-insensitive comparison of the texts.
int32_t CompairsChars(const sChar *a, const sChar *b);
// As CompairsChars, on the first-language parts only.
int32_t CompairEnglishsChars(const sChar *a, const sChar *b);

// The first-language part, cut to bufferChars - 1 characters. A null buffer returns the static empty text.
char16_t *ExtractEnglishTextFromsChar(const sChar *s, char16_t *buffer, size_t bufferChars);
// The part for the current user-interface language, else the first-language part; cut likewise.
char16_t *ExtractUsersLanguageTextFromsChar(const sChar *s, char16_t *buffer, size_t bufferChars);

#define SCHAR_TAG __FILE__, __LINE__
