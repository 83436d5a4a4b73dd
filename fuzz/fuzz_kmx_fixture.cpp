/*
** Fuzz target of the console host's reader of a roundabout handed over in INI form (KMXIMPORT): any bytes
** as the file. A file that reads must give at most kKmxFixtureMaxArms arms and finite numbers only.
*/
#include "platform/host/KmxFixture.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/fuzz_kmx_fixture_" + std::to_string(::getpid()) + ".kmx";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), std::streamsize(size));
  KPNRoundaboutData read;
  std::u16string error;
  if (!ReadKmxRoundaboutFixture(Utf8ToUtf16(path), &read, &error)) return 0;
  const KPN_INTEROP::KMXRoundaboutDetails &d = read.details;
  if (read.arms.size() > size_t(kKmxFixtureMaxArms)) std::abort();
  if (!Finite({d.Centre[0], d.Centre[1], d.Origin[0], d.Origin[1], d.ElevationAtCentre, d.CentreIslandDiameter,
               d.ApronWidth, d.CrossfallDirection, d.Crossfall, d.KerbOffset}))
    std::abort();
  for (const KPN_INTEROP::KMXRoundaboutARMDetails &a : read.arms)
    if (!Finite({a.BlendPoint[0], a.BlendPoint[1], a.ElevationAtStart, a.ApproachLaneWidth, a.ExitLaneWidth,
                 a.CentreGapWidth, a.VerticalTransitionRadius}))
      std::abort();
  return 0;
}
