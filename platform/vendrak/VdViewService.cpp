/*
** The stand-in host's view variables "VIEWSIZE" and "SCREENSIZE" (see VdViewService.h). One set per
** process, like the host's own current view.
*/
#include "platform/vendrak/VdViewService.h"

#include <cmath>
#include <optional>

namespace {

std::optional<double> gViewSize;
std::optional<double> gScreenHeight;

}  // namespace

void VdSetViewSize(double height) { gViewSize = height; }

void VdSetScreenSize(double, double heightPixels) { gScreenHeight = heightPixels; }

void VdClearViewVariables() {
  gViewSize.reset();
  gScreenHeight.reset();
}

int32_t VdGetHostCadViewDetails(double *viewHeight, int32_t *pixelHeight, int32_t *, double *, double *) {
  if (viewHeight) *viewHeight = gViewSize.value_or(0.0);
  if (pixelHeight) {
    const double pixels = gScreenHeight.value_or(0.0);
    // A pixel count that no 32-bit value holds (or no number at all) reads as none.
    *pixelHeight = (std::isfinite(pixels) && std::fabs(pixels) < 2147483647.0) ? int32_t(pixels) : 0;
  }
  return gViewSize ? 1 : -1;
}
