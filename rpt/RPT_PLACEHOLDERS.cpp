/*
** Services of the parts of the report module (and of the driving modes) that are not built yet: the
** smallest honest answers behind their real interfaces (see RPT_SHPOUTLN.h and RPT_DRAW.h).
**
** - DrawSightReport draws nothing and answers 1.
** - SubstituteLabelFields replaces only the path's object number ("##HostData.ObjectNumber").
** - CalculateProfileViewSpineAngles answers -11 and leaves the point.
** - DrawSteeringWhiskers draws nothing and answers 1.
*/
#include "HOST/VRX/OE_DoFuncData.h"
#include "drv/DRV_PATH.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_REPHNDLR.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <algorithm>
#include <string>

int32_t SubstituteLabelFields(DoFuncData *context, PathSection *, PathPoint *, const char16_t *text, char16_t *out) {
  if (!out) return 1;
  std::u16string result = text ? text : u"";
  const std::u16string field = u"##HostData.ObjectNumber";
  PathHeader *path = context ? ReportContextPath(context) : nullptr;
  const std::string digits = std::to_string(long(path ? path->HostData.ID : 0));
  const std::u16string number(digits.begin(), digits.end());
  for (size_t at = result.find(field); at != std::u16string::npos; at = result.find(field, at + number.size()))
    result.replace(at, field.size(), number);
  result.resize(std::min<size_t>(result.size(), kShapeLabelChars - 1));
  std::copy(result.begin(), result.end(), out);
  out[result.size()] = u'\0';
  return 1;
}

int32_t DrawSightReport(DoFuncData *, SubReport_Header *, PathSection *, PathSection *, PathPoint *) { return 1; }

int32_t CalculateProfileViewSpineAngles(PathHeader *, PathPoint *) { return -11; }

int32_t DrawSteeringWhiskers(DoFuncData *) { return 1; }

