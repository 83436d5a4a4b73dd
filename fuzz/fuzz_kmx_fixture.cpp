/*
** Fuzz target of the console host's reader of a roundabout handed over in INI form (KMXIMPORT): any bytes
** as the file (a scratch file per input, FuzzScratchFile.h). A file that reads must give at most
** kKmxFixtureMaxArms arms and finite numbers only.
*/
#include "fuzz/FuzzScratchFile.h"
#include "platform/host/KmxFixture.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratchFile file(data, size, ".kmx");
  if (file.Path().empty()) return 0;
  KPNRoundaboutData read;
  std::u16string error;
  if (!ReadKmxRoundaboutFixture(Utf8ToUtf16(file.Path()), &read, &error)) return 0;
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
