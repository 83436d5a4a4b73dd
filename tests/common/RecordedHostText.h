// The host text channel of a test block: every line written to slot 0 is kept for the test to read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RecordedHostText {
  static std::vector<std::u16string> &Lines() {
    static std::vector<std::u16string> lines;
    return lines;
  }
  static int32_t Display(const char16_t *text) {
    Lines().push_back(text ? text : u"");
    return 1;
  }
};
