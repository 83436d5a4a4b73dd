/*
** File versions of the delivered modules and the sibling ruling every module of the product applies
** at start-up: a sibling file beside the module whose major and minor version (the most significant
** version word) differ from the module's own refuses the start. A missing sibling, or one without a
** version record, passes; so does one that differs only in build or revision. Also the details every
** host layer answers about itself.
*/
#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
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

// The details a host layer answers about itself (its details service): each output that is given
// receives the host title of the block (250 characters), the engine's version 18, 2, 800, 0, the
// object-enabler host layer's system size and debug flag through their slots, an empty revision text,
// "Dec  4 2017", buildTime and modulePath (512 characters). Returns 1.
int32_t FillHostLayerDetails(const char16_t *buildTime, const char16_t *modulePath, char16_t *hostTitle,
                             int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                             int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate,
                             char16_t *buildTimeOut, char16_t *modulePathOut);
