// Container files for the tests: a scratch folder (also the Windows layer's temporary folder), a
// container assembled by hand from a header and a body (any title, version, method), and an independent
// reader that inflates a file's chunks with zlib, so tests compare bodies rather than zlib output.
#pragma once
#include "db/DB_FILER.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinString.h"
#include "tests/db/DBFixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ByteVector = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "ostr-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    path_ = mkdtemp(name.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  const fs::path &path() const { return path_; }
  std::u16string File(const std::string &name) const { return Utf8ToUtf16((path_ / name).string()); }
  // Names in the folder (not recursive), sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

inline ByteVector ReadWholeFile(const std::u16string &path) {
  std::ifstream in(Utf16ToUtf8(path), std::ios::binary);
  return ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void WriteWholeFile(const std::u16string &path, const ByteVector &bytes) {
  std::ofstream out(Utf16ToUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline void PutLE32(uint8_t *at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
inline uint32_t GetLE32(const uint8_t *at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

struct HandMadeContainer {
  std::string title = GetContainerTitles(CONTAINER_VEHICLE_LIBRARY).Current;
  int8_t major = 18, minor = 1;
  int16_t method = 2;
  uint16_t flags = 0;
  ByteVector body;

  ByteVector Header() const {
    ByteVector header(120, 0);
    std::memcpy(header.data(), title.data(), std::min<size_t>(title.size(), 99));
    header[100] = uint8_t(major);
    header[101] = uint8_t(minor);
    header[102] = 47;
    header[104] = uint8_t(flags);
    header[105] = uint8_t(flags >> 8);
    header[110] = uint8_t(method);
    header[111] = uint8_t(uint16_t(method) >> 8);
    uint8_t x = 0;
    uint32_t sum = 0;
    for (uint8_t b : body) {
      x ^= b;
      sum += uint32_t(int32_t(int8_t(b)));
    }
    header[108] = x;
    PutLE32(&header[112], sum);
    PutLE32(&header[116], uint32_t(body.size()));
    return header;
  }
  // The file: the body raw (method 0, or any method when raw is set), else zlib chunks of 30720.
  ByteVector File(bool raw = false) const {
    ByteVector file = Header();
    if (raw || method == 0) {
      file.insert(file.end(), body.begin(), body.end());
      return file;
    }
    for (size_t at = 0; at < body.size(); at += kStreamBufferSize) {
      const size_t n = std::min<size_t>(kStreamBufferSize, body.size() - at);
      uLongf length = compressBound(uLong(n));
      ByteVector packed(length);
      compress(packed.data(), &length, body.data() + at, uLong(n));
      file.push_back(uint8_t(length));
      file.push_back(uint8_t(length >> 8));
      file.insert(file.end(), packed.begin(), packed.begin() + std::ptrdiff_t(length));
    }
    return file;
  }
};

// A container read independently: header and inflated body; chunk sizes as inflated.
struct OpenedContainer {
  ByteVector header;
  ByteVector body;
  std::vector<size_t> chunks;
  bool ok = false;
};
inline OpenedContainer OpenContainer(const std::u16string &path) {
  OpenedContainer c;
  ByteVector file = ReadWholeFile(path);
  if (file.size() < 120) return c;
  c.header.assign(file.begin(), file.begin() + 120);
  const int16_t method = int16_t(file[110] | file[111] << 8);
  size_t at = 120;
  if (method == 0) {
    c.body.assign(file.begin() + 120, file.end());
    c.ok = true;
    return c;
  }
  while (at + 2 <= file.size()) {
    const size_t length = (file[at] | file[at + 1] << 8) & 0x7FFF;
    at += 2;
    if (at + length > file.size()) return c;
    ByteVector chunk(kStreamBufferSize);
    uLongf out = kStreamBufferSize;
    if (uncompress(chunk.data(), &out, file.data() + at, uLong(length)) != Z_OK) return c;
    c.body.insert(c.body.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(out));
    c.chunks.push_back(out);
    at += length;
  }
  c.ok = at == file.size();
  return c;
}

// A body of top-level blocks with raw contents, ending with the eight zero bytes.
inline ByteVector BlockBody(const std::vector<ContainerBlock> &blocks) {
  ByteVector body;
  for (const ContainerBlock &b : blocks) {
    uint8_t head[8];
    PutLE32(head, uint32_t(b.Type));
    PutLE32(head + 4, uint32_t(b.Bytes.size()));
    body.insert(body.end(), head, head + 8);
    body.insert(body.end(), b.Bytes.begin(), b.Bytes.end());
  }
  body.insert(body.end(), 8, 0);
  return body;
}

// A DB block with a scratch folder that is also the temporary folder of the Windows layer.
class ContainerTest : public DBTest {
 protected:
  void SetUp() override {
    DBTest::SetUp();
    PlatformSetKnownFolder(KnownFolder::Temp, scratch_.path().string());
  }
  void TearDown() override {
    PlatformSetKnownFolder(KnownFolder::Temp, "");
    DBTest::TearDown();
  }
  std::u16string File(const std::string &name) const { return scratch_.File(name); }
  ScratchFolder scratch_;
};
