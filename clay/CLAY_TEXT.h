/*
** Texts by number and the display of messages.
**
** Every text the engine shows is addressed by a text id from 10001 to 11958, or from 11981 on for the
** texts added after that range. The English texts are built in (BuiltInTextTable, CLAY_TEXTTABLE.cpp);
** texts of another user-interface language come from the resource text file "KPNResources.bin" in the
** module folder, loaded lazily into a 512 KB pool whenever the language in force changes. Buffer sizes
** given to the lookup are in BYTES.
**
** Resource text file, little-endian: u32 magic 0xADBFADBF, u32 version 1, 32 reserved bytes (the
** first and last must be 0); then sections to the end of the file: u32 tag length in characters with
** its zero (below 9), the UTF-16 tag with its zero, u32 entry count, and the entries: u32 text id,
** u32 text length in characters with its zero (at most 1024), the UTF-16 text with its zero.
**
** One lock serialises GetPNCoreString, including the loading of a language; the file reader takes a
** second one around the reading of entries into the pool.
*/
#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <cstdio>

struct sChar;

struct TextTableEntry {
  uint32_t id;
  const char16_t *text;
};

// One set of texts: the built-in English table, or the language texts loaded from the resource file.
struct TextTable {
  const TextTableEntry *entries;
  int32_t count;
  FILE *stream;   // the resource text file while it is open
  char16_t tag[7];  // language tag of the loaded texts; empty when none has been loaded
};

extern const TextTableEntry BuiltInTextTable[];
extern const int32_t BuiltInTextCount;

constexpr uint32_t kResourceTextFileMagic = 0xADBFADBF;
constexpr uint32_t kResourceTextFileVersion = 1;

// The text of id in table, or null (also for an entry with a null text). Bisection on the id first,
// then a scan from the first entry, since a table need not be wholly in order.
const char16_t *FindTextTableText(const TextTable &table, uint32_t id);

// The text of id in the user-interface language, formatted (CLAY_TEXTFORMAT.h) with a1..a4 (null
// allowed) and cut to bufferBytes/2 - 1 characters. 1 when found; -1 when not (buffer emptied) or
// the buffer is null or smaller than 2 bytes. Slot 6896.
int32_t GetPNCoreString(uint32_t id, char16_t *buffer, int32_t bufferBytes, const char16_t *a1,
                        const char16_t *a2, const char16_t *a3, const char16_t *a4);
// Builds the text of id (2048 characters) and stores it in *target with CopyTosChar. Returns 1.
int32_t CoreStringTosChar(const char *file, int32_t line, sChar **target, uint32_t id, const char16_t *a1,
                          const char16_t *a2, const char16_t *a3, const char16_t *a4);
// Builds the text of id (2048 characters) and writes it to the host text channel.
void DisplayCoreString(uint32_t id, const char16_t *a1, const char16_t *a2);
// The text of textID (2048 characters) under the title of titleID (256 characters, no arguments; 0
// for the product title) in a message box of the given Windows flags when one may be shown (below);
// returns the box's answer. Otherwise the text goes to the host text channel and the result is 1.
int32_t DisplayCoreStringMsgBox(HWND owner, uint32_t textID, uint32_t titleID, UINT flags, const char16_t *a1,
                                const char16_t *a2);
// The same for a ready text and title (null or empty: the product title); defaultResult is returned
// when the text went to the host text channel.
int32_t DisplayMsgBoxText(HWND owner, const char16_t *text, const char16_t *title, UINT flags, int32_t defaultResult);
// A message box may be shown only when boxes are enabled, a user-interface module is loaded (3376) and
// neither the "-pl" flag (53232) nor the console flag (53236) is set. The host module's unload flag
// (3332) plays no part: the boxes are the engine's own, and the engine keeps running after that module.
bool MessageBoxesAllowed();
// Allows message boxes for the rest of the process; until then every display goes to the host text channel.
void EnableMessageBoxes();
// The caption of every message box: "Geodrin" under the civil edition (1116), or when civilTitle is
// asked and the civil surface-list slot (4744) is filled; "Korvenet Pelorin" otherwise and without a
// block. Slot 7008.
const char16_t *GetProductTitle(bool civilTitle);
// Forgets the loaded language texts and their tag; the next lookup in another language loads again.
void ResetLanguageTexts();
