/*
** The console-host module's model-exchange exports (inc/KPN_InterOp.h). The module's entry point is the
** full host's (HOST/VRX/VRX_Main.cpp), built into this module with the console switch.
*/
#include "HOST/KMX/KMX_Import.h"
#include "clay/CLAY_STUBS.h"
#include "inc/Export.h"
#include "inc/KPN_InterOp.h"

#include <algorithm>

namespace {
constexpr int32_t kKpnInterfaceVersion = 1;
constexpr int32_t kKpnVersion = 1802;
constexpr int32_t kKpnBuild = 800;
}  // namespace

// Reorders the caller's vector in place by ascending SortKey; arms with equal keys keep the order
// they arrived in, so the result is repeatable.
void KPN_INTEROP::sortArms(std::vector<KMXRoundaboutARMDetails> &arms) {
  std::stable_sort(arms.begin(), arms.end(),
                   [](const KMXRoundaboutARMDetails &a, const KMXRoundaboutARMDetails &b) { return a.SortKey < b.SortKey; });
}

// The three outputs are filled before the check, so a caller that gets false still learns what
// this module offers. With the interface version at 1, a request for 1 or lower succeeds and 2 is
// refused.
OSTR_EXPORT_C bool kpnInterOp_version(int32_t interfaceVersion, int32_t &kpnVersion, int32_t &kpnBuild,
                                      int32_t &kpnInterfaceVersion) {
  kpnInterfaceVersion = kKpnInterfaceVersion;
  kpnVersion = kKpnVersion;
  kpnBuild = kKpnBuild;
  return interfaceVersion <= kKpnInterfaceVersion;
}

OSTR_EXPORT_C bool kpnInterOp_handleRoundabout(VdDbDatabase *database, KPNRoundaboutData *data) {
  if (!database || !data) {
    DisplayCADText(u"ERROR roundabout skipped: no drawing database or no roundabout record was handed over");
    return false;
  }
  // Must precede the data() call below, since the import receives the arms as a bare pointer and
  // count.
  KPN_INTEROP::sortArms(data->arms);
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  if (!settings) {
    DisplayCADText(u"NO Drawing No Roundabout !");
    return false;
  }
  return HandleKMXRoundaboutImport(settings, &data->details, data->arms.data(), int32_t(data->arms.size()));
}

// A signature that drifts from the function pointer types stops the build here.
static_assert(std::is_same_v<decltype(&kpnInterOp_version), KpnInterOpVersionFn>);
static_assert(std::is_same_v<decltype(&kpnInterOp_handleRoundabout), KpnInterOpHandleRoundaboutFn>);
