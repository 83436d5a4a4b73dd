// Builds resource text files ("KPNResources.bin") byte by byte, so tests can write sound and damaged
// ones: magic 0xADBFADBF, version 1, 32 reserved bytes, then sections of a tag and its entries.
#pragma once
#include "tests/clay/FoldersFixture.h"

#include <cstdint>
#include <string>
#include <vector>

class ResourceTextFile {
 public:
  // The header; magic and version can be spoiled for tests of a bad header.
  explicit ResourceTextFile(uint32_t magic = 0xADBFADBF, uint32_t version = 1) {
    U32(magic);
    U32(version);
    bytes_.insert(bytes_.end(), 32, 0);
  }
  // A section header: the tag with its zero (tagChars overrides the length word) and the entry count.
  ResourceTextFile &Section(const std::u16string &tag, uint32_t count, int64_t tagChars = -1) {
    U32(tagChars < 0 ? uint32_t(tag.size() + 1) : uint32_t(tagChars));
    Chars(tag);
    U32(count);
    return *this;
  }
  // One entry; textChars overrides the length word (the text written stays the given one).
  ResourceTextFile &Entry(uint32_t id, const std::u16string &text, int64_t textChars = -1) {
    U32(id);
    U32(textChars < 0 ? uint32_t(text.size() + 1) : uint32_t(textChars));
    Chars(text);
    return *this;
  }
  ResourceTextFile &Truncate(size_t bytesRemoved) {
    bytes_.resize(bytes_.size() - bytesRemoved);
    return *this;
  }
  void WriteTo(const std::string &path) const { WriteFileBytes(path, bytes_); }

 private:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }
  void Chars(const std::u16string &text) {
    for (char16_t c : text) {
      bytes_.push_back(uint8_t(c & 0xFF));
      bytes_.push_back(uint8_t(c >> 8));
    }
    bytes_.push_back(0);
    bytes_.push_back(0);
  }
  std::vector<unsigned char> bytes_;
};
