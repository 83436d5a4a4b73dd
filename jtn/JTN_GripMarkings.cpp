/*
** The grip drag handlers of the markings across an arm's entry and exit: the pedestrian crossings (offset,
** width, angle) and the rumble strips and speed striping (offsets, spacings, angle).
**
** Surprising on purpose:
**   - Lengths along the inner definition line are taken upstream from IslandIntersect: the line runs from
**     the arm's far end towards the roundabout, so the length is IslandIntersect's station less M's.
**   - A stripe's place on the line is where the line through its first vertex, along the stripe, meets it.
*/
#include "jtn/JTN_GripHandlers.h"

#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_PLANE.h"

#include <algorithm>
#include <cmath>

using namespace jtn_grip;

namespace {

constexpr double kMostCrossingAngle = 45.0;  // degrees
constexpr double kMostStripeAngle = 45.0;
constexpr double kLeastStripeSpacing = 0.3;  // metres

// The signed angle from direction u to direction v, in (-pi, pi].
double AngleBetween(const sPoint &u, const sPoint &v) { return std::atan2(Cross(u, v), Dot(u, v)); }

// The standard's minimum crossing width (its default without a positive minimum) in the junction's units;
// false when the standard gives neither.
bool StandardCrossingWidth(const Junction *junction, double *width) {
  const JunctionStandard *standard = junction->Standard;
  if (!standard || standard->Type != JUNCTION_Roundabout) return false;
  const double scale = JunctionDefaultScale(junction, JDSCALE_Length, false);
  const DesignStandardsValue *value = &standard->Roundabout.Crossing[0].Width;
  double w = 0.0;
  if (GetDesignStandardsValue(standard, value, DSV_Min, &w, &scale) == 1 && w > 0.0) {
    *width = w;
    return true;
  }
  if (GetDesignStandardsValue(standard, value, DSV_Default, &w, &scale) == 1) {
    *width = w;
    return true;
  }
  return false;
}

}  // namespace

int32_t MoveArmCrossingGrip(Junction *junction, int32_t gripID, JunctionArmCrossing *crossing,
                            JunctionArmIntersect *intersect, const sPLine *innerLine, double sideFactor,
                            const sPoint *point) {
  if (!junction || !crossing || !intersect || !innerLine || !point) return -1;
  const int32_t which = gripID % 10;
  sPoint u{};
  if (which == 0) {
    if (!LineDirection(&crossing->InnerLine, &u) && !LineDirection(&crossing->OuterLine, &u)) return -1;
    sPoint M{};
    crossing->Offset = ProjectAlongDirection(junction, innerLine, *point, u, &M)
                           ? Dist(intersect->IslandIntersect, M)
                           : 0.0;
    if (Dims(junction) && crossing->Offset > 0.0)
      SetJunctionDimension(junction, kDimensionStyle, &intersect->IslandIntersect, &M, crossing->Offset, nullptr, 0);
    return 1;
  }
  if (!LineDirection(&crossing->InnerLine, &u)) return -1;
  const sPoint first = crossing->InnerLine.GetFirstVertex()->Point;
  if (which == 1) {
    if (!crossing->OuterLine.GetFirstVertex()) return -1;
    // The crossing's edge: the inner line's ends moved by the marking width towards the outer line's.
    sPoint to0{}, to1{};
    const sPoint last = crossing->InnerLine.GetLastVertex()->Point;
    sPoint a = first, b = last;
    if (UnitFrom(first, crossing->OuterLine.GetFirstVertex()->Point, &to0)) a = AddScaled(first, to0, crossing->MarkingWidth);
    if (UnitFrom(last, crossing->OuterLine.GetLastVertex()->Point, &to1)) b = AddScaled(last, to1, crossing->MarkingWidth);
    sPoint e{};
    if (!UnitFrom(a, b, &e)) e = u;
    const sPoint n = LeftNormal(u);
    if (SideOfDirection(&a, e.x, e.y, &junction->Location, 0.0) == SideOfDirection(&a, e.x, e.y, point, 0.0)) {
      double width = 0.0;
      if (StandardCrossingWidth(junction, &width)) crossing->Width = width;
    } else {
      crossing->Width = std::fabs(Dot(Sub(*point, crossing->InnerGripPoint), n));
    }
    if (Dims(junction)) {
      const double sign = Dot(Sub(*point, crossing->InnerGripPoint), n) < 0.0 ? -1.0 : 1.0;
      const sPoint end = AddScaled(crossing->InnerGripPoint, n, sign * crossing->Width);
      SetJunctionDimension(junction, kDimensionStyle, &crossing->InnerGripPoint, &end, crossing->Width, nullptr, 0);
    }
    return 1;
  }
  if (which == 2) {
    sPoint v{};
    if (!UnitFrom(first, *point, &v)) return 1;
    const double most = kMostCrossingAngle * kDegree;
    const double angle = std::clamp(AngleBetween(u, v), -most, most) * sideFactor;
    crossing->Angle = std::clamp(angle, -most, most);
    return 1;
  }
  return 1;
}

int32_t MoveArmStripesGrip(Junction *junction, JunctionArmStripes *stripes, int32_t gripID, const sPLine *innerLine,
                           const sPLine *outerLine, JunctionArmIntersect *intersect, double side, const sPoint *point) {
  if (!junction || !stripes || !innerLine || !outerLine || !intersect || !point) return -1;
  int32_t count = 0;
  while (count < kJunctionStripes && stripes->StripeAlignment[count].GetFirstVertex()) ++count;
  const bool dragging = IsJunctionBeingDragged(junction);
  if (dragging)
    junction->HUDData.Flags2 |= 4u;
  else
    junction->HUDData.Flags2 &= ~4u;
  if (count < 2) return 1;
  const sPoint &I = intersect->IslandIntersect;
  const sPLine *firstStripe = &stripes->StripeAlignment[0], *lastStripe = &stripes->StripeAlignment[count - 1];
  const bool firstNearest =
      Dist(firstStripe->GetFirstVertex()->Point, I) < Dist(lastStripe->GetFirstVertex()->Point, I);
  // k-th stripe counted from the nearest one.
  auto stripe = [&](int32_t k) { return &stripes->StripeAlignment[firstNearest ? k : count - 1 - k]; };
  double stationI = 0.0;
  if (!StationOf(innerLine, I, &stationI)) return -1;
  const double metre = Metres(junction, 1.0), spacing = kLeastStripeSpacing * metre;
  // The stripe's direction, its place on the inner line and the drag line's meeting M with the line.
  auto meet = [&](const sPLine *s, const sPoint &from, sPoint *u, sPoint *at, double *upstream) {
    if (!LineDirection(s, u) || !ProjectAlongDirection(junction, innerLine, from, *u, at)) return false;
    double st = 0.0;
    StationOf(innerLine, *at, &st);
    *upstream = stationI - st;
    return true;
  };
  // The point of the inner line at that length upstream of IslandIntersect.
  auto pointAt = [&](double upstream) {
    sPoint p{};
    GetPointAtDistanceAlongsPLine(innerLine, stationI - upstream, &p, nullptr, false);
    return p;
  };
  const int32_t which = gripID % 10;
  sPoint u{}, M{};
  double m = 0.0;
  const bool show = Dims(junction);
  switch (which) {
    case 0: {
      if (!meet(stripe(0), *point, &u, &M, &m)) return 1;
      const double most = stripes->OuterOffset - stripes->InnerSpacing - stripes->OuterSpacing + metre;
      if (most < 0.0) break;
      stripes->InnerOffset = std::clamp(m, 0.0, most);
      if (show) {
        const sPoint at = pointAt(stripes->InnerOffset);
        SetJunctionPolylineDimension(junction, kDimensionStyle, &I, &at, innerLine, stripes->InnerOffset, nullptr, 0);
      }
      break;
    }
    case 1: {
      sPoint un{}, atNearest{};
      double nearest = 0.0;
      if (!meet(stripe(0), stripe(0)->GetFirstVertex()->Point, &un, &atNearest, &nearest) ||
          !meet(stripe(1), *point, &u, &M, &m))
        return 1;
      m = std::max(m, nearest + spacing);
      stripes->InnerSpacing = std::max(spacing, m - nearest);
      if (show) {
        const sPoint at = pointAt(m);
        SetJunctionPolylineDimension(junction, kDimensionStyle, &atNearest, &at, innerLine, stripes->InnerSpacing,
                                     nullptr, 0);
      }
      break;
    }
    case 2: {
      sPoint uf{}, atFarthest{};
      double farthest = 0.0;
      if (!meet(stripe(count - 1), stripe(count - 1)->GetFirstVertex()->Point, &uf, &atFarthest, &farthest) ||
          !meet(stripe(count - 2), *point, &u, &M, &m))
        return 1;
      m = std::min(m, stripes->OuterOffset - spacing);
      stripes->OuterSpacing = std::max(spacing, std::fabs(farthest - m));
      if (show) {
        const sPoint at = pointAt(m);
        SetJunctionPolylineDimension(junction, kDimensionStyle, &atFarthest, &at, innerLine, stripes->OuterSpacing,
                                     nullptr, 0);
      }
      break;
    }
    case 3: {
      if (!meet(stripe(count - 1), *point, &u, &M, &m)) return 1;
      if (m < stripes->Length) {
        stripes->OuterOffset = stripes->Length;
        stripes->InnerOffset = 0.0;
      } else {
        // A drag line that misses the outer line beyond its first vertex takes the line through that vertex.
        sPoint onOuter{};
        const sPLineVertex *outerFirst = outerLine->GetFirstVertex();
        if (outerFirst && ProjectAlongDirection(junction, outerLine, *point, u, &onOuter) &&
            Dist(onOuter, outerFirst->Point) == 0.0 && outerFirst != outerLine->GetLastVertex()) {
          sPoint held{};
          if (ProjectAlongDirection(junction, innerLine, outerFirst->Point, u, &held)) {
            double st = 0.0;
            StationOf(innerLine, held, &st);
            m = stationI - st;
          }
        }
        stripes->OuterOffset = std::min(m, sPLineLength(innerLine, nullptr) - MelbrinCadEntity::_1mm(junction));
        stripes->InnerOffset = stripes->OuterOffset - stripes->Length;
      }
      if (show) {
        const sPoint at = pointAt(stripes->OuterOffset);
        SetJunctionPolylineDimension(junction, kDimensionStyle, &I, &at, innerLine, stripes->OuterOffset, nullptr, 0);
      }
      break;
    }
    case 4: {
      const sPLine *far = stripe(count - 1);
      sPoint v{};
      if (!LineDirection(far, &u) || !UnitFrom(far->GetFirstVertex()->Point, *point, &v)) return 1;
      const double most = kMostStripeAngle * kDegree;
      stripes->Angle = std::clamp(stripes->Angle - side * AngleBetween(u, v), -most, most);
      break;
    }
    default:
      break;
  }
  if (!dragging) ClearJunctionDimensions(junction, 0);
  return 1;
}
