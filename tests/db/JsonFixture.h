// JSON streams for the stream-layer tests: a write stream switched to JSON whose document can be taken
// as text, and a read stream selected by a byte-order mark over a parsed text.
#pragma once
#include "db/DB_FileReadJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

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

// Python's json module parses text (as d) and prints expression, by default the number of top-level
// members; "" when it fails. The expression is the test's own: no double quote, "$" or backquote.
inline std::string PythonJsonMembers(const std::string &text, const std::string &tag,
                                     const std::string &expression = "len(d)") {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("jsoncheck-" + std::to_string(::getpid()) + "-" + tag + ".json");
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" << text;
  const std::string command = "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8-sig')); "
                              "print(" + expression + ")\" '" + file.string() + "' 2>&1";
  std::string output;
  if (FILE *pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (::pclose(pipe) != 0) output.clear();
  }
  std::filesystem::remove(file);
  return output;
}
