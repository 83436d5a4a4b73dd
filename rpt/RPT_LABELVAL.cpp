/*
** Label values: the number formatting that dimension lines, the vehicle profile and turning templates
** use (GetFormatedValue, see RPT_SHPOUTLN.h). The value is shown in one of the two length-unit settings
** of the path's drawing settings, with the decimals of the unit's scale.
**
** Mended on purpose: a divisor of 0 counts as 1.0 and a quotient outside the 32-bit range is clamped
** (converting it would be undefined), and the caller's buffer size is always kept.
*/
#include "rpt/RPT_SHPOUTLN.h"

#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_PATH.h"
#include "general/GEN_NUMBERS.h"
#include "inc/GlobalVariables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr int32_t kAbbreviationChars = 32;

int32_t TruncatedQuotient(double value, double divisor) {
  const double q = std::trunc(value / (divisor == 0.0 ? 1.0 : divisor));
  if (std::isnan(q)) return 0;
  if (q >= 2147483647.0) return INT32_MAX;
  if (q <= -2147483648.0) return INT32_MIN;
  return int32_t(q);
}

}  // namespace

const DrawingSettings *PathDrawingSettings(const PathHeader *path) {
  if (path && path->Header.Owner) return static_cast<const DrawingSettings *>(path->Header.Owner);
  return gGlobals ? &gGlobals->TemplateDrawingSettings : nullptr;
}

char16_t *GetFormatedValue(PathHeader *path, int32_t unitSelector, double value, double divisor,
                           int32_t removeTrailingZeros, int32_t appendUnit, char16_t *buffer, int32_t bufferChars) {
  if (!buffer || bufferChars < 1) return nullptr;
  buffer[0] = 0;
  const int32_t n = TruncatedQuotient(value, divisor);
  const DrawingSettings *settings = PathDrawingSettings(path);
  const ScalingUnitDetails *unit = settings ? (unitSelector ? settings->ReportingUnits : settings->LibraryUnits) : nullptr;
  // Without a unit setting there is no scale to show the value in: the text stays empty.
  if (!unit || !(unit->Factor > 0.0)) return buffer;
  DBLongToString(n, unit->Factor, buffer, size_t(bufferChars));
  // A value below one shown unit comes out padded with blanks; a label shows only the digits it needs.
  size_t lead = 0;
  while (buffer[lead] == u' ') ++lead;
  if (lead) std::char_traits<char16_t>::move(buffer, buffer + lead, std::char_traits<char16_t>::length(buffer + lead) + 1);
  if (removeTrailingZeros) RemoveZeros(buffer);
  if (appendUnit) {
    char16_t abbreviation[kAbbreviationChars];
    if (GetUnitAbbreviation(unit, abbreviation, kAbbreviationChars) == 1) {
      const size_t used = std::char_traits<char16_t>::length(buffer);
      const size_t room = size_t(bufferChars) - 1 - used;
      const size_t add = std::min(room, std::char_traits<char16_t>::length(abbreviation));
      std::char_traits<char16_t>::copy(buffer + used, abbreviation, add);
      buffer[used + add] = 0;
    }
  }
  return buffer;
}
