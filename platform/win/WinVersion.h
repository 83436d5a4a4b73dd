/*
** File version resources of the Windows layer. A delivered module carries one record in the Windows
** fixed version layout (VS_FIXEDFILEINFO: the signature 0xFEEF04BD, the layout version 0x00010000, then
** the most and least significant file-version words and the rest), written by the build. A file's
** version is the first such record found in it (signature and layout version together); a file without
** one has no version resource.
**
** Only the root block "\\" (the fixed record) can be queried; string tables are not offered.
*/
#pragma once
#include "platform/win/WinTypes.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD kVsFixedFileInfoSignature = 0xFEEF04BD;
constexpr DWORD kVsFixedFileInfoStrucVersion = 0x00010000;

// The size of the version data of a file (0 when it has none or cannot be read). *handle is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR path, DWORD *handle);
// Copies the version data (at most size bytes; the fixed record needs sizeof(VS_FIXEDFILEINFO)).
// FALSE when the file has none, cannot be read or the buffer is too small.
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, void *data);
// "\\" gives the fixed record inside data; any other block FALSE.
BOOL VerQueryValueW(const void *data, LPCWSTR subBlock, void **value, UINT *length);
