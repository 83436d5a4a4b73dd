/*
** Version numbers, build dates and the debug trace switches.
** The debug trace writes nothing unless a sink is set (SetDebugTraceSink); its indent and suppression counters live in the
** shared block (offsets 69968 and 69972) and are left alone when there is no block.
*/
#pragma once
#include <cstddef>
#include <cstdint>

// "%i.%02i.%02i" of major, minor and build, then "Beta", "(%06.6i)" of a non-zero stamp, and " Debug"
// (or " Dev" for build 0). Cut to textChars - 1 characters.
void BuildVersionNumber(int32_t major, int32_t minor, int32_t build, int32_t beta, int32_t debug, int32_t stamp,
                        char16_t *text, size_t textChars);
// year * 10000 + month * 100 + day of a compiler date text such as "Dec  4 2017"; month 0 when unknown.
int32_t GetBuildDate(const char16_t *dateText);
// -1, 0 or 1 as text1 is older, equal or newer. Major and minor compare as numbers; then the suffixes
// ("7.2a" or "7.2.x"; none is older than any) decide, compared by code point without case, and when
// they do with a non-zero result *suffixFlag is set to 1 (else 0).
int32_t CompareVersions(const char16_t *text1, const char16_t *text2, int32_t *suffixFlag);
int32_t GetSVNDeatils(char16_t *text);
// The display text of a data version ("Pelorin 2018.1", "9.23 [ 0]") into buffer (bufferChars units,
// cut to fit): the absolute value v gives major v / 10,000, minor (v mod 10,000) / 100 and build v mod
// 100; below major 18 "major.minor [build]", from 18 on "Pelorin 20major.minor", the minor left out
// when it is 0. Returns buffer.
char16_t *FormatFileVersion(int32_t version, char16_t *buffer, size_t bufferChars);
void EnableDebugMessaging();
bool DebugMessagingEnabled();
void debugPrintf(const char16_t *format, ...);
// Where the debug trace goes: null (the default) writes nothing; otherwise every line, formatted with
// WFormat, is handed to sink. Lets tests count the lines a calculation traces.
using DebugTraceSink = void (*)(const char16_t *line);
void SetDebugTraceSink(DebugTraceSink sink);
void debugPrintfIndent(int32_t indent);
void debugPrintfOff();
void debugPrintfOn();
