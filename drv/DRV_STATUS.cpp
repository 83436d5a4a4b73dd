/*
** The status line of a path and the small tables of the path engine's listings:
*the default safety
** report offsets and the names of the shape-group types.
**
** The status text is stored under the source tag "drv/DRV_STATUS". It is shown
*on the host's status
** line only for drawing paths: a temporary path keeps its text but never shows
*it.
*/
#include "drv/DRV_STATUS.h"

#include <string>

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_PATH.h"
#include "general/GEN_NUMBERS.h"
#include "platform/win/WinString.h"

namespace {

constexpr const char *kSource = "drv/DRV_STATUS";
constexpr int32_t kTextChars = 512;

// Error bits of a point and their texts, in the order the status line lists
// them.
struct ErrorText {
  uint32_t bit;
  uint32_t text;
};
constexpr ErrorText kErrorTexts[] = {{1, 10080}, {2, 10081}, {8, 10083}, {4, 10082}, {16, 10086}, {32, 10127}};
constexpr uint32_t kErrorBits = 0x3F;

std::u16string CoreText(uint32_t id, const char16_t *a1 = nullptr) {
  char16_t buffer[kTextChars];
  GetPNCoreString(id, buffer, int32_t(sizeof buffer), a1, nullptr, nullptr, nullptr);
  return buffer;
}

std::u16string ValueWithUnit(double value, const ScalingUnitDetails *unit) {
  char16_t abbreviation[64] = {};
  if (unit) GetUnitAbbreviation(unit, abbreviation, 64);
  char16_t buffer[kTextChars];
  FormatDoubleUnits(value, abbreviation, 0, 2, 0, buffer, kTextChars);
  return buffer;
}

// The status text of path, and whether it ends error-free.
std::u16string BuildStatusText(PathHeader *path, bool *clean) {
  auto *last = static_cast<PathPoint *>(path->Points.Tail);
  *clean = false;
  if (!last) return u"";
  std::u16string errors;
  if (last->StatusFlags & kErrorBits) {
    for (const ErrorText &e : kErrorTexts) {
      if (!(last->StatusFlags & e.bit)) continue;
      if (!errors.empty()) errors += u" & ";
      errors += CoreText(e.text);
    }
  } else if (last->Section && last->Section == path->Sections.Tail && !(last->Section->StatusFlags & 64)) {
    *clean = true;
  } else {
    errors = CoreText(10128);
  }
  const int32_t d = last->Section && last->Section->Direction == 1 ? 1 : 0;
  auto *model = static_cast<PathModel *>(path->Models.Tail);
  const DrawingSettings *settings = path->HostData.Settings;
  const ScalingUnitDetails *lengthUnit = settings ? settings->DrawingUnits : nullptr;
  const double dbFactor =
      path->HostData.DBUnitToDwgDistanceFactor != 0.0 ? path->HostData.DBUnitToDwgDistanceFactor : 1.0;
  const double toUnits = dbFactor * (lengthUnit && lengthUnit->Factor != 0.0 ? lengthUnit->Factor : 1.0);

  const double speed = model ? model->SteeringAndPathUnitOffset[d].SpeedInUnits : 0.0;
  const ScalingUnitDetails *speedUnit = model ? model->SteeringAndPathUnitOffset[d].SpeedUnits : nullptr;
  const std::u16string speedPart = CoreText(d ? 10439 : 10436, ValueWithUnit(speed, speedUnit).c_str());
  const CalculatedModelMode *mode = model ? model->CalculatedSteering[d] : nullptr;
  const double radius = mode ? mode->MinCenterLineRadius : 0.0;
  const std::u16string radiusPart = CoreText(10437, ValueWithUnit(radius * toUnits, lengthUnit).c_str());
  std::u16string text;
  if (mode && mode->MaximumLockFactor != 1.0) {
    char16_t percent[64];
    FormatDouble(mode->MaximumLockFactor * 100.0, 0, 2, 0, percent, 64);
    text = WFormatString(u"%s %s (%s%%)", speedPart.c_str(), radiusPart.c_str(), percent);
  } else {
    text = WFormatString(u"%s %s", speedPart.c_str(), radiusPart.c_str());
  }
  const std::u16string lengthPart =
      CoreText(10438, ValueWithUnit(last->DistanceFromStartofPathInDU * toUnits, lengthUnit).c_str());
  if (!errors.empty()) return WFormatString(u"%s %s - %s", text.c_str(), lengthPart.c_str(), errors.c_str());
  return WFormatString(u"%s %s", text.c_str(), lengthPart.c_str());
}

}  // namespace

int32_t SetPathStatusText(PathHeader *path, int32_t display) {
  if (!path || path->LinkedUpdate) return 1;
  bool clean = false;
  const std::u16string text = BuildStatusText(path, &clean);
  sChar *&stored = path->HostData.StatusText;
  const char16_t *before = sCharPtr(stored);
  const bool changed = text != (before ? before : u"");
  CopyTosChar(kSource, __LINE__, &stored, text.c_str());
  if ((display || changed) && !path->HostData.NoNumber) DisplayCADStatus(-1, text.c_str());
  return clean ? 0 : 1;
}

int32_t GetDefaultSafetyReportOffsets(PathHeader *, SafetyReportOffsets *offsets) {
  if (!offsets) return -1;
  *offsets = SafetyReportOffsets{2000000, 2000000, 2000000, 2000000, 2000000};
  return 1;
}

const char16_t *ShapeGroupTypeName(int32_t type) {
  static const char16_t *const kNames[] = {u"SG_TYPE_UserDefined3",
                                           u"SG_TYPE_UserDefined2",
                                           u"SG_TYPE_UserDefined1",
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           u"SG_TYPE_DetailedBody",
                                           u"SG_TYPE_Servicing",
                                           u"SG_TYPE_Pantograph",
                                           u"SG_TYPE_Annotation",
                                           u"SG_TYPE_Visibility",
                                           u"SG_TYPE_Noise",
                                           u"SG_TYPE_JetExhaustVelocity",
                                           u"SG_TYPE_JetExhaustTemperature",
                                           u"SG_TYPE_Load",
                                           u"SG_TYPE_Elevation",
                                           u"SG_TYPE_Chassis",
                                           u"SG_TYPE_Body",
                                           u"SG_TYPE_Unspecified",
                                           u"N/A"};
  if (type < -23 || type > 0) return u"Unknown";
  const char16_t *name = kNames[type + 23];
  return name ? name : u"Unknown";
}
