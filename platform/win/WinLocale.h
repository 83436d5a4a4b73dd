/*
** Locale queries of the Windows layer: the user's measurement system and country code, as
** GetLocaleInfo answers them ("0" metric or "1" U.S. system; the international dialling code).
**
** Here the answers come from the territory of the process's locale settings (LC_ALL, then
** LC_MEASUREMENT for the measurement system, then LANG): "en_GB.UTF-8" gives "0" and "44",
** "en_US.UTF-8" "1" and "1". A locale without a territory (C, POSIX) or a territory the table does not
** know makes the query fail, as a failed Windows query does. Tests set the answers directly.
*/
#pragma once
#include "platform/win/WinTypes.h"

typedef DWORD LCID;
typedef DWORD LCTYPE;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;
constexpr LCTYPE LOCALE_IMEASURE = 0x000D;

// The value of the query as a zero-terminated text in buffer (bufferChars characters). Returns the
// characters written with the terminator; with bufferChars 0 the characters needed; 0 when the query
// fails, the type is not one of the two above or the buffer is too small.
int32_t GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int32_t bufferChars);

// Test hook: the answer of one of the two query types from now on; null makes the query fail.
void PlatformSetLocaleInfo(LCTYPE type, const char16_t *value);
// Test hook: both queries answer from the process's locale settings again.
void PlatformResetLocaleInfo();
