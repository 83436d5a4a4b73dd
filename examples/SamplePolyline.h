/*
** The polyline file of the example program: one vertex a line, x, y and the bulge of the segment that
** starts there (metres), separated by blanks or commas; blank lines and lines starting with '#' are
** skipped. Numbers are read the same under every locale.
**
** Surprising on purpose: a file of more than kMaxSampleVertices vertices, a value that is not a finite
** number, or a line that is not three numbers is refused whole.
*/
#pragma once
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

struct SampleVertex {
  double x, y, bulge;
};

constexpr size_t kMaxSampleVertices = 100000;

// The vertices of text into *out (emptied first). False, with *out empty, when text is not such a file
// or has fewer than two vertices.
inline bool ParseSamplePolyline(std::string_view text, std::vector<SampleVertex> *out) {
  out->clear();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    double v[3];
    for (double &value : v) {
      while (!line.empty() && (blank(line.front()) || line.front() == ',')) line.remove_prefix(1);
      const auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), value);
      if (error != std::errc() || !std::isfinite(value)) return out->clear(), false;
      line.remove_prefix(size_t(next - line.data()));
    }
    if (!line.empty() || out->size() == kMaxSampleVertices) return out->clear(), false;
    out->push_back(SampleVertex{v[0], v[1], v[2]});
  }
  if (out->size() < 2) out->clear();
  return !out->empty();
}
