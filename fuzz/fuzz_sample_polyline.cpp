// Fuzz target of the example program's polyline file reader: any bytes give a refusal or at least two
// finite vertices, never a crash.
#include "examples/SamplePolyline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<SampleVertex> vertices;
  const bool read = ParseSamplePolyline(std::string_view(reinterpret_cast<const char *>(data), size), &vertices);
  if (read != (vertices.size() >= 2) || vertices.size() > kMaxSampleVertices) std::abort();
  for (const SampleVertex &v : vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.bulge)) std::abort();
  return 0;
}
