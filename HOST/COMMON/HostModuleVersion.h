/*
** File versions of the delivered modules and the sibling ruling every module of the product applies
** at start-up: a sibling file beside the module whose major and minor version (the most significant
** version word) differ from the module's own refuses the start. A missing sibling, or one without a
** version record, passes; so does one that differs only in build or revision.
*/
#pragma once
#include "platform/win/WinTypes.h"

#include <string>

// The two 32-bit halves of a file's fixed file version. False when the file has none or cannot be read.
bool localGetDLLVersion(const char16_t *path, DWORD *mostSignificant, DWORD *leastSignificant);
// The folder part of a path: everything up to and including its last separator, "\" or "/" (whichever
// stands later); empty when there is none.
std::u16string ModuleFolderOfPath(const std::u16string &path);
// The ruling for the sibling fileName (found without case in the folder of ownPath): true when both
// files carry a version and the most significant words differ; then the two lines of the refusal have
// been printed on the host command line.
bool IsSiblingVersionInvalid(const char16_t *ownPath, const char16_t *fileName);
