/*
** A read stream over fuzz input, for the record readers' targets: the bytes either as the binary form,
** handed over in small windows so that fields straddle refills, or parsed as a JSON document in a given
** unit system, as a stored file's JSON form is opened.
*/
#pragma once
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"
#include "json/JSON_Dom.h"

#include <algorithm>
#include <cstdint>
#include <string>

struct FuzzBytes {
  const uint8_t *data;
  size_t size;
  size_t at;
};

inline int32_t FuzzRefill(ReadStreamDetails *stream) {
  auto *bytes = static_cast<FuzzBytes *>(stream->HostFilerContext);
  if (bytes->at >= bytes->size) {
    stream->WindowStart = stream->ReadPosition = stream->WindowEnd = nullptr;
    return stream->Status = -1;
  }
  const size_t n = std::min<size_t>(61, bytes->size - bytes->at);
  stream->WindowStart = const_cast<uint8_t *>(bytes->data + bytes->at);
  stream->WindowEnd = stream->WindowStart + n;
  bytes->at += n;
  return 1;
}

// Opens stream over data[0, size); bytes must outlive the stream. False when the JSON does not parse.
inline bool OpenFuzzReadStream(ReadStreamDetails *stream, FuzzBytes *bytes, const uint8_t *data, size_t size,
                               bool json, int32_t unitSystem) {
  stream->Status = 1;
  if (!json) {
    *bytes = FuzzBytes{data, size, 0};
    stream->Refill = &FuzzRefill;
    stream->HostFilerContext = bytes;
    return true;
  }
  std::string error;
  stream->JsonRoot = kpn::Dom::FromJson(std::string(reinterpret_cast<const char *>(data), size).c_str(), &error);
  const uint8_t header[120] = {0xEF, 0xBB, 0xBF};
  const bool ready = error.empty() && SelectReadStreamFormat(stream, header, "title", nullptr) == 1;
  stream->JsonUnitSystem = unitSystem;
  return ready;
}
