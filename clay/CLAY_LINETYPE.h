/*
** Line-type entries (LineTypeDetails, struct id 302): the three standard line types, identified by
** their standard number, and the host's named line types (standard number 0). A drawing keeps its
** entries in a list of its settings; the block keeps a list of its own for callers without settings.
**
** Every lookup has two forms: one on a given list, and one on the list belonging to a settings record,
** where null settings stand for the block's list. Names compare without regard to case.
*/
#pragma once
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct DrawingSettings;

// Characters of a line-type name field; a name holds at most kLineTypeNameChars - 1 characters.
constexpr int32_t kLineTypeNameChars = 301;

struct LineTypeDetails {
  StructHeader Header;      // STRUCTID_LineTypeDetails
  int32_t StandardNumber;   // 1 to 3 for a standard line type, 0 for a named line type of the host
  char16_t Name[kLineTypeNameChars];
  uint8_t ExternalReference;  // the line type belongs to an external reference ("Ref|NAME")
};
static_assert(offsetof(LineTypeDetails, StandardNumber) == 64);
static_assert(offsetof(LineTypeDetails, Name) == 68);

// The block's own line-type list (block offset 52136, tail at 52144); null without a block.
LinkedList *BlockLineTypeList();

// The entry of the list with the same standard number and, without regard to case, the same name;
// without one, a new entry with the number and name of lineType (number 0 and an empty name for null)
// is appended and returned. Null for a null list or when memory runs out. The list owns the result.
LineTypeDetails *FindMatchingLineTypeInList(LinkedList *lineTypes, const LineTypeDetails *lineType);
// The first entry whose display name (GetLineTypeDescription) equals name without regard to case, or null.
LineTypeDetails *FindNamedLineTypeInList(LinkedList *lineTypes, const char16_t *name);
// The first entry with that standard number; without one, the first entry with number 1; else null.
LineTypeDetails *FindStandardLineTypeInList(LinkedList *lineTypes, int32_t standardNumber);

// Appends an entry for each standard line type (its number, an empty name) to the template drawing
// settings of the block. 1; -1 without a block or when memory runs out (entries made so far stay).
int32_t CreateDefaultLineTypes();
// Frees the settings' line-type list and empties it. Returns 1 (also for null settings).
int32_t ReleaseLineTypes(DrawingSettings *settings);

// The same on the settings' line-type list, or on the block's list for null settings.
LineTypeDetails *FindMatchingLineType(DrawingSettings *settings, const LineTypeDetails *lineType);
LineTypeDetails *FindNamedLineType(DrawingSettings *settings, const char16_t *name);
LineTypeDetails *FindStandardLineType(DrawingSettings *settings, int32_t standardNumber);

// The display name, cut to bufferChars - 1 characters: the standard line type's name for numbers 1 to
// 3, the entry's own name for number 0, text 10125 ("CONTINUOUS") for any other number. 1; -1 with an
// empty text for a null entry.
int32_t GetLineTypeDescription(const LineTypeDetails *lineType, char16_t *buffer, int32_t bufferChars);
