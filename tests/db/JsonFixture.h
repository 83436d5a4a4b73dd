// JSON streams for the stream-layer tests: a write stream switched to JSON whose document can be taken
// as text, and a read stream selected by a byte-order mark over a parsed text.
#pragma once
#include "db/DB_FileReadJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class JsonWriter {
 public:
  explicit JsonWriter(uint32_t unitSystem = STREAMUNITS_MetricKmh) {
    EXPECT_EQ(InitWriteStreamToBuffer(&ws, kStreamBufferSize, 1, nullptr), 1);
    EXPECT_EQ(InitWriteStreamToJson(&ws, unitSystem), 1);
  }
  ~JsonWriter() { FreeWriteStreamToBuffer(&ws); }
  JsonWriter(const JsonWriter &) = delete;
  JsonWriter &operator=(const JsonWriter &) = delete;

  // The document as the container would store it (less the byte-order mark).
  std::string Text() const { return ws.JsonRoot.ToJson("\t", "\n"); }

  WriteStreamDetails ws;
};

class JsonReader {
 public:
  explicit JsonReader(const std::string &text, int32_t version = kCurrentDataVersion,
                      uint32_t unitSystem = STREAMUNITS_MetricKmh) {
    std::string error;
    rs.JsonRoot = kpn::Dom::FromJson(text.c_str(), &error);
    EXPECT_EQ(error, "") << text;
    rs.Status = 1;
    rs.DataVersion = version;
    const uint8_t header[120] = {0xEF, 0xBB, 0xBF};
    EXPECT_EQ(SelectReadStreamFormat(&rs, header, "title", nullptr), 1);
    rs.JsonUnitSystem = unitSystem;
  }
  JsonReader(const JsonReader &) = delete;
  JsonReader &operator=(const JsonReader &) = delete;

  ReadStreamDetails rs;
};
