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
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_VERSION.h"
#include "general/GEN_FILES.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char *kSource = "drv/DRV_STATUS";
// Used both as an element count and as an array size: GetPNCoreString is handed the buffer size in
// bytes (1024 for 512 UTF-16 units), while FormatDoubleUnits is handed the element count.
constexpr int32_t kTextChars = 512;

// Error bits of a point and their texts, in the order the status line lists
// them.
struct ErrorText {
  uint32_t bit;
  uint32_t text;
};
// Table order is output order, so bit 8 is listed ahead of bit 4: flags 12 give text 10083 and
// then 10082.
constexpr ErrorText kErrorTexts[] = {{1, 10080}, {2, 10081}, {8, 10083}, {4, 10082}, {16, 10086}, {32, 10127}};
// Must stay the union of the bits in kErrorTexts (1+2+4+8+16+32 = 63). A bit present only here
// would enter the error branch yet add no text, leaving a path that is not clean and shows no
// reason.
constexpr uint32_t kErrorBits = 0x3F;

std::u16string CoreText(uint32_t id, const char16_t *a1 = nullptr) {
  char16_t buffer[kTextChars];
  GetPNCoreString(id, buffer, int32_t(sizeof buffer), a1, nullptr, nullptr, nullptr);
  return buffer;
}

// A null unit leaves the abbreviation empty, so the number is still formatted, just without a
// unit.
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
  // A path without points gets an empty text and counts as not clean.
  if (!last) return u"";
  std::u16string errors;
  // Only the last point decides the outcome. Flags 5 give texts 10080 and 10082 joined by " & ".
  // Without error bits the path is clean only if the point lies in the path's last section and
  // that section's flag 64 is clear; otherwise, also when the point has no section, text 10128
  // stands in as the error.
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
  // Direction 1 selects slot 1 of the per-direction arrays; any other direction, or a missing
  // section, selects slot 0.
  const int32_t d = last->Section && last->Section->Direction == 1 ? 1 : 0;
  // Speed and radius come from the path's last model, not from the model of the last point; a path
  // without models shows zeros.
  auto *model = static_cast<PathModel *>(path->Models.Tail);
  const DrawingSettings *settings = path->HostData.Settings;
  const ScalingUnitDetails *lengthUnit = settings ? settings->DrawingUnits : nullptr;
  const double dbFactor =
      path->HostData.DBUnitToDwgDistanceFactor != 0.0 ? path->HostData.DBUnitToDwgDistanceFactor : 1.0;
  // Both factors count as 1 when they are 0, so a missing setting cannot wipe out the lengths.
  // With a database factor of 0 and a unit factor of 0.001, a radius of 12000 becomes 12.
  const double toUnits = dbFactor * (lengthUnit && lengthUnit->Factor != 0.0 ? lengthUnit->Factor : 1.0);

  const double speed = model ? model->SteeringAndPathUnitOffset[d].SpeedInUnits : 0.0;
  const ScalingUnitDetails *speedUnit = model ? model->SteeringAndPathUnitOffset[d].SpeedUnits : nullptr;
  const std::u16string speedPart = CoreText(d ? 10439 : 10436, ValueWithUnit(speed, speedUnit).c_str());
  const CalculatedModelMode *mode = model ? model->CalculatedSteering[d] : nullptr;
  const double radius = mode ? mode->MinCenterLineRadius : 0.0;
  const std::u16string radiusPart = CoreText(10437, ValueWithUnit(radius * toUnits, lengthUnit).c_str());
  std::u16string text;
  // The percentage appears only when the factor differs from exactly 1.0; a factor of 0.85 is
  // formatted from 85.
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

constexpr double kDegreesPerRadian = 180.0 / GEN_PI;

std::u16string Number(double value) {
  char16_t buffer[64];
  FormatDouble(value, 0, -1, 0, buffer, 64);
  return buffer;
}

// The columns must match DumpLine field for field: 12 fixed ones, then four for the first unit and
// five for each later unit, whose extra column 10657 comes first. Two units give 12 + 4 + 5 = 21
// columns.
std::u16string DumpHeader(int32_t units, const std::u16string &sep) {
  std::u16string line;
  for (uint32_t id : {10644u, 10645u, 10646u, 10647u, 10648u, 10649u, 10650u, 10651u, 10652u, 11250u, 11251u})
    line += CoreText(id) + sep;
  line += CoreText(11252);
  // Unit columns put the separator in front, which is why the last fixed column is added without
  // one and no line ends in a separator.
  for (int32_t n = 1; n <= units; ++n) {
    char16_t number[16];
    FormatLong(n, number, 16);
    if (n > 1) line += sep + CoreText(10657, number);
    for (uint32_t id : {10653u, 10654u, 10655u, 10656u}) line += sep + CoreText(id, number);
  }
  return line;
}

std::u16string DumpLine(PathHeader *path, PathPoint *point, int32_t k, const std::u16string &sep) {
  // A point without a section is treated as belonging to the path's first section, unlike in the
  // status text, where it falls back to slot 0.
  const PathSection *section = point->Section ? point->Section : static_cast<PathSection *>(path->Sections.Head);
  const int32_t d = section && section->Direction == 1 ? 1 : 0;
  const PathModel *model = point->Model;
  // The lock angle is taken from slot 0 whichever way the point is driven, while the speed below
  // follows the point's direction.
  const CalculatedModelMode *forward = model ? model->CalculatedSteering[0] : nullptr;
  const double lock = forward ? forward->MaxLockAngle : 0.0;
  const double toUnits = path->HostData.UnitToDUFactor != 0.0 ? path->HostData.UnitToDUFactor : 1.0;
  std::u16string line = WFormatString(u"%li%s", k, sep.c_str());
  // The distance is divided back out of drawing units, and the lock angle is written twice, as the
  // positive and the negative limit. Angles leave here in degrees.
  for (double v : {point->FrontPathLocationPoint.x, point->FrontPathLocationPoint.y, point->FrontPathLocationPoint.z,
                   point->DistanceFromStartofPathInDU / toUnits, lock * kDegreesPerRadian, -lock * kDegreesPerRadian,
                   point->PhysicalSteeringAngle * kDegreesPerRadian})
    line += Number(v) + sep;
  // A model without a steering limit gives no percentage of it.
  line += Number(lock != 0.0 ? point->PhysicalSteeringAngle / lock * 100.0 : 0.0) + sep;
  line += CoreText(d ? 11253 : 11254) + sep;
  char16_t abbreviation[64] = {};
  if (model && model->SteeringAndPathUnitOffset[d].SpeedUnits)
    GetUnitAbbreviation(model->SteeringAndPathUnitOffset[d].SpeedUnits, abbreviation, 64);
  line += Number(model ? model->SteeringAndPathUnitOffset[d].SpeedInUnits : 0.0) + sep + abbreviation;
  const UnitLocation *units = PathPointUnits(point);
  for (int32_t i = 0; i < PathUnitCount(path); ++i) {
    if (i > 0) {
      // Brings the difference of two headings back into the range -pi to pi, so a pair on either
      // side of the half turn does not read as almost a full circle. Headings 3.0 and -3.0 differ
      // by 6.0, which becomes -0.283 radians, about -16.2 degrees. One correction is enough while
      // the raw difference stays within three half turns.
      double articulation = units[i].Angle - units[i - 1].Angle;
      if (articulation > GEN_PI) articulation -= 2.0 * GEN_PI;
      else if (articulation < -GEN_PI) articulation += 2.0 * GEN_PI;
      line += sep + Number(articulation * kDegreesPerRadian);
    }
    line += sep + Number(units[i].Angle * kDegreesPerRadian);
    line += sep + Number(units[i].Point.x) + sep + Number(units[i].Point.y) + sep + Number(units[i].Point.z);
  }
  return line;
}

}  // namespace

// Returns -1 for a null path, a null or empty file name, or an output that cannot be opened;
// otherwise the result is that of CloseFileAside, which is told whether every write succeeded.
int32_t PathDump(PathHeader *path, const char16_t *file, int32_t tab) {
  if (!path || !file || !*file) return -1;
  char16_t temporary[MAX_PATH];
  FILE *out = OpenFileAside(file, u"$PD", temporary);
  if (!out) return -1;
  const std::u16string sep = tab ? u"\t" : u",";
  bool ok = true;
  // A short write clears ok for good; later lines are still attempted, but none can set it back.
  auto write = [&](const std::u16string &line) {
    const std::string bytes = Utf16ToUtf8(line) + "\r\n";
    if (PlatformWriteFile(out, bytes.data(), bytes.size()) != bytes.size()) ok = false;
  };
  write(DumpHeader(PathUnitCount(path), sep));
  int32_t k = 0;
  for (auto *p = static_cast<PathPoint *>(path->Points.Head); p; p = NextRecord(p)) write(DumpLine(path, p, ++k, sep));
  return CloseFileAside(out, temporary, file, ok);
}

// Lists the shape-group type of every sub-report, between a row of V and a row of ^ that mark the
// dump's start and end. The location is only printed.
int32_t DebugPath(PathHeader *path, int32_t location) {
  if (!path) return -1;
  const std::u16string bar(36, u'V');
  debugPrintf(u"%s", bar.c_str());
  if (path->SpineVehicle)
    debugPrintf(u"Debug Dump of path %s at location %li", path->SpineVehicle->VehicleName, location);
  else
    debugPrintf(u"Debug Dump of path <No Spine Vehicle> at location %li", location);
  for (auto *r = static_cast<MainReport *>(path->MainReports.Head); r; r = NextRecord(r)) {
    debugPrintf(u"New Report");
    for (auto *sub = static_cast<SubReport_Header *>(r->SubReports.Head); sub; sub = NextRecord(sub))
      debugPrintf(u"%li, %li <%s>", int32_t(sub->Header.StructID), sub->ShapeGroupTypeID,
                  ShapeGroupTypeName(sub->ShapeGroupTypeID));
  }
  debugPrintf(u"%s", std::u16string(36, u'^').c_str());
  return 1;
}

// Returns 0 only for a clean path. A null path or one with LinkedUpdate set returns 1 with its
// stored text untouched.
int32_t SetPathStatusText(PathHeader *path, int32_t display) {
  if (!path || path->LinkedUpdate) return 1;
  bool clean = false;
  const std::u16string text = BuildStatusText(path, &clean);
  sChar *&stored = path->HostData.StatusText;
  const char16_t *before = sCharPtr(stored);
  // Must be evaluated before CopyTosChar overwrites the stored text that before refers to. No
  // stored text compares as empty, so an empty new text is then no change.
  const bool changed = text != (before ? before : u"");
  CopyTosChar(kSource, __LINE__, &stored, text.c_str());
  // A nonzero display shows the text even if unchanged, but NoNumber suppresses it in either case;
  // the text has been stored by then.
  if ((display || changed) && !path->HostData.NoNumber) DisplayCADStatus(-1, text.c_str());
  return clean ? 0 : 1;
}

// The path is not read, so every path receives the same five values.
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
  // Types run from -23 to 0 and are shifted by 23 to index the 24 names: -23 is entry 0, -2 is
  // entry 21 (SG_TYPE_Body), 0 is entry 23 (N/A). The range check has to precede the lookup.
  if (type < -23 || type > 0) return u"Unknown";
  const char16_t *name = kNames[type + 23];
  // Types -20 to -14 lie within the range but have null entries, so they also answer Unknown and
  // callers never receive null.
  return name ? name : u"Unknown";
}
