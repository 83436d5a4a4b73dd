/*
** The grip drag handlers of the roundabout's own cross-section: centre, inscribed circle, centre island,
** apron, inside lane offset, kerb offset and the circulatory lanes; with the terms every grip handler
** shares (jtn/JTN_GripHandlers.h).
*/
#include "jtn/JTN_GripHandlers.h"

#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_pline.h"
#include "platform/win/WinKeyState.h"

#include <algorithm>
#include <cmath>

namespace jtn_grip {

bool UnitFrom(const sPoint &a, const sPoint &b, sPoint *out) {
  const double l = Dist(a, b);
  // Written as a negated test so that a NaN distance is refused as well as zero. Dividing by such
  // a length would put NaN or infinite components into every point later built from the vector.
  if (!(l > 0.0) || !std::isfinite(l)) return false;
  *out = sPoint{(b.x - a.x) / l, (b.y - a.y) / l, 0.0};
  return true;
}

JunctionRoundabout *Roundabout(Junction *junction) {
  // The type test is what makes the downcast valid. Handlers call this first and return -1 on
  // null, so a null junction and one of another type end the same way.
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

// Dereferences the junction without a test, as SideFactor does, so callers check for null first.
double DragDistance(const Junction *junction, const sPoint &point) { return Dist(junction->Location, point); }

double ICR(const Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout
             ? static_cast<const JunctionRoundabout *>(junction)->InscribedCircleRadius()
             : 0.0;
}

double SideFactor(const Junction *junction) {
  return junction->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
}

double Metres(const Junction *junction, double n) { return n * MelbrinCadEntity::_1m(junction); }

bool Dims(Junction *junction) { return ShowJunctionDragDimensions(junction); }

// GetKeyState sets the high bit of its signed 16-bit result while the key is down, which makes it
// negative; the low bit is only the toggle state.
bool CtrlHeld() { return GetKeyState(kVK_CONTROL) < 0; }

// Both outputs are optional and are written only on success, so a caller can preset a fallback:
// NearestOn in the island handlers starts with the point itself and keeps it when the line is
// empty.
bool StationOf(const sPLine *line, const sPoint &p, double *station, sPoint *nearest) {
  sPoint n{};
  double along = 0.0;
  if (!line || !line->GetFirstVertex() || MinDistanceTosPLine(line, &p, &n, nullptr, nullptr, &along, nullptr) != 1)
    return false;
  if (station) *station = along;
  if (nearest) *nearest = n;
  return true;
}

bool ProjectAlongDirection(const Junction *junction, const sPLine *line, const sPoint &origin, const sPoint &u,
                           sPoint *out) {
  if (!line || !line->GetFirstVertex() || !out) return false;
  const double reach = MelbrinCadEntity::_1km(junction);
  // The segment runs both ways from origin, so a crossing behind the direction counts as much as
  // one ahead of it.
  const sPoint p1 = AddScaled(origin, u, -reach), p2 = AddScaled(origin, u, reach);
  sPLine crossings;
  IntersectsPLineAndLine(&crossings, line, p1, p2, false, nullptr, nullptr);
  sPoint target{};
  if (const sPLineVertex *hit = crossings.GetFirstVertex()) {
    target = hit->Point;
  } else {
    const sPoint &a = line->GetFirstVertex()->Point, &b = line->GetLastVertex()->Point;
    target = Dist(origin, a) <= Dist(origin, b) ? a : b;
  }
  // The crossings are released only here because hit points into their list; target already holds
  // a copy of the coordinates. Both branches pass through this call.
  DropsPLineVertexList(&crossings);
  return StationOf(line, target, nullptr, out);
}

bool LineDirection(const sPLine *line, sPoint *u) {
  // A line of one vertex has the same first and last vertex and is refused here; a line that
  // closes on itself has two vertices at one place and is refused by UnitFrom.
  if (!line || !line->GetFirstVertex() || line->GetFirstVertex() == line->GetLastVertex()) return false;
  return UnitFrom(line->GetFirstVertex()->Point, line->GetLastVertex()->Point, u);
}

}  // namespace jtn_grip

using namespace jtn_grip;

namespace {

constexpr double kMostApron = 25.0;        // metres
constexpr double kMostInsideOffset = 10.0;
constexpr double kMostKerbOffset = 10.0;
constexpr double kMostIslandDiameter = 500.0;
constexpr double kMostLaneWidth = 25.0;
constexpr double kLeastSingleLane = 0.25;

// The summed widths of the lanes counted into the inscribed radius.
double CountedLaneWidths(const JunctionRoundabout *r) { return r->CirculatoryWidth(); }

// A linear drag dimension from a to b along the drag direction from Location.
void RadialDimension(Junction *junction, double from, double to, double angle, double value) {
  // from and to are distances from Location, not coordinates; value is the figure passed for
  // display and is not derived from them.
  const sPoint a = AddScaled(junction->Location, Direction(angle), from);
  const sPoint b = AddScaled(junction->Location, Direction(angle), to);
  SetJunctionDimension(junction, kDimensionStyle, &a, &b, value, nullptr, 0);
}

double DragAngle(const Junction *junction, const sPoint &p) {
  return std::atan2(p.y - junction->Location.y, p.x - junction->Location.x);
}

}  // namespace

int32_t MoveJunctionCentreGrip(Junction *junction, const sPoint *point) {
  if (!junction || !point) return -1;
  junction->Location = sPoint{point->x, point->y, 0.0};
  junction->CalculationState = 0;
  return 1;
}

int32_t MoveInscribedCircleGrip(Junction *junction, const sPoint *point) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !point) return -1;
  const double d = DragDistance(r, *point);
  // The drag sets the circle's radius, but what is stored is the island diameter left inside the
  // rings. With lanes totalling 8, an apron of 2 and an inside offset of 0.5, a drag to 20 gives 2
  // x (20 - 10.5) = 19. Nearer than 10.5 the island stays at 0 and the rings keep their widths.
  r->CentreIslandDiameter = std::max(0.0, 2.0 * (d - (CountedLaneWidths(r) + r->ApronWidth + r->InsideLaneOffset)));
  r->CalculationState = 0;
  if (Dims(r)) {
    // The radius is read after the new diameter is stored, so the dimensions show the clamped
    // result and not the raw drag distance.
    const double angle = DragAngle(r, *point), icr = r->InscribedCircleRadius(), half = r->CentreIslandDiameter / 2.0;
    RadialDimension(r, 0.0, icr, angle, icr);
    RadialDimension(r, half, icr, angle, icr - half);
    SetCirculatoryLaneDimensions(r, angle + GEN_HALF_PI);
  }
  return 1;
}

int32_t MoveCentreIslandGrip(Junction *junction, const sPoint *point) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !point) return -1;
  // Only an upper limit is needed, since a distance cannot be negative. Apron, inside offset and
  // lanes keep their widths.
  r->CentreIslandDiameter = std::min(2.0 * DragDistance(r, *point), Metres(r, kMostIslandDiameter));
  r->CalculationState = 0;
  if (Dims(r)) {
    const double angle = DragAngle(r, *point), icr = r->InscribedCircleRadius(), half = r->CentreIslandDiameter / 2.0;
    RadialDimension(r, 0.0, half, angle, half);
    RadialDimension(r, half, icr, angle, icr - half);
  }
  return 1;
}

int32_t MoveApronWidthGrip(Junction *junction, const sPoint *point) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !point) return -1;
  const double half = r->CentreIslandDiameter / 2.0;
  // Measured afresh from the island edge on each call, so repeated drag steps do not accumulate.
  // In a metre drawing with a diameter of 20, a drag to 13 gives 3, one to 8 gives 0 and one to 40
  // stops at 25.
  r->ApronWidth = std::clamp(DragDistance(r, *point) - half, 0.0, Metres(r, kMostApron));
  r->CalculationState = 0;
  if (Dims(r)) {
    const double angle = DragAngle(r, *point), icr = r->InscribedCircleRadius();
    RadialDimension(r, half, half + r->ApronWidth, angle, r->ApronWidth);
    RadialDimension(r, half, icr, angle, icr - half);
    SetCirculatoryLaneDimensions(r, angle + GEN_HALF_PI);
  }
  return 1;
}

int32_t MoveInsideLaneOffsetGrip(Junction *junction, const sPoint *point) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !point) return -1;
  // The edge leaves out the present inside offset, because that is the value being replaced.
  const double inner = r->CentreIslandDiameter / 2.0 + r->ApronWidth;
  r->InsideLaneOffset = std::clamp(DragDistance(r, *point) - inner, 0.0, Metres(r, kMostInsideOffset));
  r->CalculationState = 0;
  if (Dims(r)) RadialDimension(r, inner, inner + r->InsideLaneOffset, DragAngle(r, *point), r->InsideLaneOffset);
  return 1;
}

int32_t MoveCurbOffsetGrip(Junction *junction, const sPoint *gripPoint, const sPoint *point) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !gripPoint || !point) return -1;
  const double most = Metres(r, kMostKerbOffset), icr = r->InscribedCircleRadius();
  sPoint u{};
  // A grip on the centre itself has no radial: it is measured like a roundabout without arms.
  if (GetArmCount(r) == 0 || !UnitFrom(r->Location, *gripPoint, &u)) {
    r->CurbOffset = std::clamp(DragDistance(r, *point) - icr, 0.0, most);
    r->CalculationState = 0;
    if (Dims(r)) RadialDimension(r, icr, icr + r->CurbOffset, DragAngle(r, *point), r->CurbOffset);
    return 1;
  }
  // Stepping back by the present offset finds where the grip would stand at offset zero, so
  // gripPoint must belong to the CurbOffset still stored. With the grip at radius 22 and an offset
  // of 2, Q lies at 20, and a drag whose foot is at 23 gives 3.
  const sPoint Q = AddScaled(*gripPoint, u, -r->CurbOffset);
  // Only movement along the grip's radial counts; the foot discards any sideways part of the drag.
  const sPoint F = Foot(r->Location, u, *point);
  // The signed length tells outward from inward: a foot on the centre side of Q is negative and
  // becomes offset 0, where a plain distance would grow again.
  const double beyond = Dot(Sub(F, Q), u);
  r->CurbOffset = beyond > 0.0 ? std::min(beyond, most) : 0.0;
  r->CalculationState = 0;
  if (Dims(r)) SetJunctionDimension(r, kDimensionStyle, &Q, &F, r->CurbOffset, nullptr, 0);
  return 1;
}

int32_t MoveCirculatoryLaneGrip(Junction *junction, const sPoint *point, int32_t lane) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !point) return -1;
  // The stored count is capped at the array's capacity, so neither the sum nor the shift below can
  // run past CirculatoryLaneWidths. With no lanes every index is refused.
  const int32_t lanes = std::min(r->CirculatoryLanes, kJunctionCirculatoryLanes);
  if (lane < 0 || lane >= lanes) return -1;
  // The lane's inner edge: with a diameter of 20, an apron of 2, an inside offset of 0.5 and a
  // first lane of 4, lane 1 starts at 16.5, and a drag to 20 makes it 3.5 wide.
  double edge = r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset;
  for (int32_t k = 0; k < lane; ++k) edge += r->CirculatoryLaneWidths[k];
  // A sole lane keeps a minimum width, so the removal below cannot take the last one.
  const double least = lanes == 1 ? Metres(r, kLeastSingleLane) : 0.0;
  const double width = std::clamp(DragDistance(r, *point) - edge, least, Metres(r, kMostLaneWidth));
  // Dragging a lane to or inside its inner edge deletes it: the lanes outside it move down one
  // index and the freed slot is zeroed. Afterwards the same index means the next lane out, or is
  // refused if the outermost was removed.
  if (width <= 0.0 && lanes > 1) {
    for (int32_t k = lane; k + 1 < lanes; ++k) r->CirculatoryLaneWidths[k] = r->CirculatoryLaneWidths[k + 1];
    r->CirculatoryLaneWidths[lanes - 1] = 0.0;
    r->CirculatoryLanes = lanes - 1;
  } else {
    r->CirculatoryLaneWidths[lane] = width;
  }
  r->CalculationState = 0;
  if (Dims(r)) SetCirculatoryLaneDimensions(r, DragAngle(r, *point));
  return 1;
}
