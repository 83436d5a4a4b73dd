// Binary streams over byte vectors for the stream-layer tests: a write stream whose flushes land in a
// vector (recording each flush length), and a read stream whose refill hands out the bytes in windows of
// a chosen size, ending as the file container's refill does (window cleared, status -1).
#pragma once
#include "db/DB_FileReadCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct ByteSink {
  Bytes bytes;
  std::vector<uint32_t> flushes;
  int32_t result = 1;  // what the flush answers

  static int32_t Flush(WriteStreamDetails *stream, uint32_t length) {
    auto *sink = static_cast<ByteSink *>(stream->HostFilerContext);
    sink->flushes.push_back(length);
    sink->bytes.insert(sink->bytes.end(), stream->BufferStart, stream->BufferStart + length);
    return sink->result;
  }
};

// A binary write stream; Finish flushes what the buffer holds and returns every byte written.
class BinaryWriter {
 public:
  explicit BinaryWriter(uint32_t size = kStreamBufferSize, uint32_t suppressIdentifiers = 0) {
    EXPECT_EQ(InitWriteStreamToBuffer(&ws, size, suppressIdentifiers, &ByteSink::Flush), 1);
    ws.HostFilerContext = &sink;
  }
  ~BinaryWriter() { FreeWriteStreamToBuffer(&ws); }
  BinaryWriter(const BinaryWriter &) = delete;
  BinaryWriter &operator=(const BinaryWriter &) = delete;

  const Bytes &Finish() {
    FreeWriteStreamToBuffer(&ws);
    return sink.bytes;
  }

  WriteStreamDetails ws;
  ByteSink sink;
};

struct ByteSource {
  Bytes bytes;
  size_t window = 1 << 20;
  size_t at = 0;

  static int32_t Refill(ReadStreamDetails *stream) {
    auto *source = static_cast<ByteSource *>(stream->HostFilerContext);
    if (source->at >= source->bytes.size()) {
      stream->WindowStart = stream->ReadPosition = stream->WindowEnd = nullptr;
      stream->Status = -1;
      return -1;
    }
    const size_t n = std::min(source->window, source->bytes.size() - source->at);
    stream->WindowStart = source->bytes.data() + source->at;
    stream->WindowEnd = stream->WindowStart + n;
    source->at += n;
    return 1;
  }
};

// A binary read stream of data version `version` over bytes.
class BinaryReader {
 public:
  BinaryReader(Bytes bytes, int32_t version, size_t window = 1 << 20) {
    source.bytes = std::move(bytes);
    source.window = window;
    rs.Status = 1;
    rs.DataVersion = version;
    rs.Refill = &ByteSource::Refill;
    rs.HostFilerContext = &source;
  }
  BinaryReader(const BinaryReader &) = delete;
  BinaryReader &operator=(const BinaryReader &) = delete;

  // Bytes not read yet (in the window and after it).
  size_t Remaining() const {
    return size_t(rs.WindowEnd - rs.ReadPosition) + (source.bytes.size() - source.at);
  }

  ReadStreamDetails rs;
  ByteSource source;
};

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline Bytes LE(uint64_t value, int count) {
  Bytes b;
  for (int i = 0; i < count; ++i) b.push_back(uint8_t(value >> (8 * i)));
  return b;
}

inline Bytes DoubleBytes(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return LE(bits, 8);
}
