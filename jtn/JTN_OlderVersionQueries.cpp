/*
** What the junction record reader asks of the junction geometry and drawing for data of older
** versions: the crown-line position of a point across the circulatory carriageway (the deviation-point
** drag it also asks for is the grip handler of jtn/JTN_GripArm.cpp).
*/
#include "inc/LIB_JTN.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kLowestCrownPosition = 0.001;
constexpr double kHighestCrownPosition = 1.0;
}  // namespace

double GetRoundelCrownLinePosition(const Junction *junction, const sPoint *point) {
  if (!junction || !point || junction->Type != JUNCTION_Roundabout) return kLowestCrownPosition;
  const auto *r = static_cast<const JunctionRoundabout *>(junction);
  const double r0 = r->CentreIslandDiameter / 2.0 + r->ApronWidth;
  const double width = r->InscribedCircleRadius() - r0;
  if (!(width > 0.0)) return kHighestCrownPosition;
  const double d = std::hypot(point->x - r->Location.x, point->y - r->Location.y);
  const double f = (d - r0) / width;
  if (std::isnan(f)) return kLowestCrownPosition;
  return std::clamp(f, kLowestCrownPosition, kHighestCrownPosition);
}
