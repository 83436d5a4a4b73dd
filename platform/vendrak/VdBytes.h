/*
** Little-endian byte runs of the stand-in's drawing file and of the DWG filer's value layout: appending
** numbers, and a reader that bounds every field by what is left (a short run turns ok off and yields
** zeros, never reads past its end).
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline void VdPutLE(std::vector<uint8_t> *out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

inline void VdPutDouble(std::vector<uint8_t> *out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  VdPutLE(out, bits, 8);
}

struct VdByteReader {
  const uint8_t *data;
  size_t left;
  bool ok = true;

  uint64_t Take(int bytes) {
    if (!ok || left < size_t(bytes)) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(data[i]) << (8 * i);
    data += bytes;
    left -= size_t(bytes);
    return v;
  }
  double Double() {
    const uint64_t bits = Take(8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // The next length bytes (null, ok off, when fewer are left).
  const uint8_t *Block(size_t length) {
    if (!ok || length > left) {
      ok = false;
      return nullptr;
    }
    const uint8_t *at = data;
    data += length;
    left -= length;
    return at;
  }
};
