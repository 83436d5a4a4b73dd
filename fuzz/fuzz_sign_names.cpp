/*
** Fuzz target of a sign's block name as drawings and standards files hand it to the sign code: any UTF-16
** text. A name the look-up accepts is joined to the sign folder as one file name: the path stays inside the
** folder, names exactly the block name with ".info" after it, and no accepted name climbs out with "..".
*/
#include "jtn/JTN_Signage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string name(size / 2, u'\0');
  for (size_t i = 0; i < name.size(); ++i) name[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  name = name.c_str();  // a stored text ends at its first zero
  const bool plain = IsPlainSignageBlockName(name.c_str());
  char16_t path[600];
  const bool joined = SignageInfoFilePath(u"/signs", name.c_str(), path, 600);
  if (joined && !plain) std::abort();
  if (!joined) return 0;
  const std::u16string p = path;
  if (p.rfind(u"/signs/", 0) != 0 || p.find(u"..", 7) != std::u16string::npos) std::abort();
  if (p.substr(7) != name + u".info") std::abort();
  return 0;
}
