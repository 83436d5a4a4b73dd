/*
** Fuzz target of a sign's block name as drawings and standards files hand it to the sign code: any UTF-16
** text. Only a name the look-up accepts is joined, and then to one file name inside the sign folder (no
** separator after the folder): exactly the block name with ".info" after it.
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
  // One file name under the folder: no separator after it, so nothing climbs out. A ".." inside the file
  // name itself ("a." gives "a..info") is no climb.
  const std::u16string p = path;
  if (p.rfind(u"/signs/", 0) != 0 || p.find_first_of(u"\\/:", 7) != std::u16string::npos) std::abort();
  if (p.substr(7) != name + u".info") std::abort();
  return 0;
}
