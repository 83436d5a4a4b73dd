/*
** Arm intersection and ordering: the "Intersect" stage (each arm's adjusted alignment from its blend
** point through its deviation point, curved onto the inscribed circle, and its intersect point, or the
** arm left out with its warning text), the "Sort Order" stage and the compass names, the arm-name text,
** the largest gap between arms, the circulatory lane-width lookups and the design-vehicle swept width.
**
** Units and bits: see jtn/JTN_ArmGeometry.h. "Left out" sets JunctionArm::Flags bit 1 and, where a text is
** given, FailureTextID; the pruning step removes such arms from the ordered table.
**
** Surprising on purpose:
**   - Every pass rebuilds every adjusted alignment: the stage keeps only CalculationFlags bit 6, so an
**     arm never carries an intersect point made for another inscribed circle.
**   - Compass slots are chosen by the reduced angle between an arm and its sixteenth-of-a-turn direction,
**     so arms just below 2 pi rank and step like arms just above 0.
*/
#include "jtn/JTN_ArmGeometry.h"

#include "clay/CLAY_SCHAR.h"
#include "platform/win/WinString.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_LINES.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_SPLINE.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}
sPoint Direction(double angle) { return sPoint{std::cos(angle), std::sin(angle), 0.0}; }
// Stored arm directions lie in [0, 2 pi).
double Positive(double angle) {
  double a = std::fmod(angle, GEN_TWO_PI);
  // A hair below 0 wraps to 2 pi itself when rounded: that is 0.
  if (a < 0.0) a += GEN_TWO_PI;
  return a >= GEN_TWO_PI ? 0.0 : a;
}

void LeaveOut(JunctionArm *arm, int32_t text) {
  arm->Flags |= kArmLeftOut;
  if (text) arm->FailureTextID = text;
}

// The station of the point's nearest place on the line; false when it cannot be projected.
bool StationOnLine(const sPLine *line, const sPoint *point, double *station) {
  return MinDistanceTosPLine(line, point, nullptr, nullptr, nullptr, station, nullptr) == 1;
}
// The point and direction of travel of the line at the station; false beyond its ends.
bool PointOnLineAtStation(const sPLine *line, double station, sPoint *point, double *angle) {
  if (station < 0.0) return false;
  sPLineVertex *segment = nullptr;
  if (!GetPointAtDistanceAlongsPLine(line, station, point, &segment, false)) return false;
  double direction = 0.0;
  if (MinDistanceTosPLine(line, point, nullptr, nullptr, nullptr, nullptr, &direction) != 1) return false;
  if (angle) *angle = direction;
  return true;
}

// Where the line from a through b first enters the circle (centre C, radius R), a lying outside it: the
// smaller root t of |a + t (b - a) - C| = R, taken within the segment (0 < t <= 1) or, for a ray, anywhere
// beyond a. Worked relative to C, so that a drawing far from its origin loses no digits.
bool FirstCircleEntry(const sPoint &C, double R, const sPoint &a, const sPoint &b, bool ray, sPoint *out) {
  const double fx = a.x - C.x, fy = a.y - C.y, dx = b.x - a.x, dy = b.y - a.y;
  const double A = dx * dx + dy * dy, c = fx * fx + fy * fy - R * R;
  if (!(A > 0.0) || c < 0.0) return false;
  const double half = fx * dx + fy * dy;  // b / 2 of the quadratic
  const double disc = half * half - A * c;
  if (half >= 0.0 || disc < 0.0) return false;  // heading away from the circle, or passing it by
  // The smaller root without cancellation: c / (-half + sqrt(disc)).
  const double t = c / (-half + std::sqrt(disc));
  if (!(t > 0.0) || (!ray && t > 1.0)) return false;
  *out = sPoint{a.x + t * dx, a.y + t * dy, 0.0};
  return true;
}

// Whether the drawn alignment enters the circle: a vertex inside it, or a segment cutting through it.
bool AlignmentCrossesCircle(const sPLine &alignment, const sPoint &C, double R) {
  for (const sPLineVertex *v = alignment.GetFirstVertex(); v; v = v->Next) {
    if (Distance2D(&v->Point, &C) < R) return true;
    sPoint cross{};
    if (v->Next && FirstCircleEntry(C, R, v->Point, v->Next->Point, false, &cross)) return true;
  }
  return false;
}

// The kerb width step of the constructions: GetArmCurbWidth, 1 when it is 0.
double StepOf(const Junction *junction, const JunctionArm *arm) {
  const double w = GetArmCurbWidth(junction, arm);
  return w > 0.0 ? w : 1.0;
}

}  // namespace

// ---- The "Intersect" stage -----------------------------------------------------------------------------

void IntersectJunctionArms(Junction *junction, uint32_t n) {
  if (!Roundabout(junction)) return;
  n = std::min<uint32_t>(n, kJunctionArmSlots);
  const double oneMetre = MelbrinCadEntity::_1m(junction);
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    if (!arm) continue;
    arm->Flags &= ~(kArmLeftOut | kArmIntersectClear26);
    arm->CalculationFlags &= kArmCalcKeep;
    arm->VehiclePathSettings = &junction->VehiclePathSettings;
    TraceJunctionCalculation(junction, arm, kCalcTraceArm, u"Intersect");
    if (junction->TraceFlags & (1u << 2))
      if (sPLine *trace = GetNextTraceLine(junction))
        CopysPline(trace, &arm->Alignment, __FILE__, __LINE__, false, nullptr, nullptr);
    if (!IsArmBlendDirectionValid(junction, arm)) {
      LeaveOut(arm, 0);
      continue;
    }
    if (!IntersectJunctionArm(junction, arm, true)) continue;
    bool crowded = false;
    for (uint32_t k = 0; k < i && !crowded; ++k) {
      const JunctionArm *earlier = junction->ArmTable[k].Arm;
      crowded = earlier && !(earlier->Flags & kArmLeftOut) &&
                Distance2D(&earlier->IntersectPoint, &arm->IntersectPoint) < oneMetre;
    }
    if (crowded) {
      // Drawn over an earlier arm: the user is told which arm and why, as for any arm too near the next.
      LeaveOut(arm, kTextArmTooNearNext);
      continue;
    }
    const sPoint &C = junction->Location;
    const sPLineVertex *first = arm->AdjustedAlignment.GetFirstVertex();
    const sPLineVertex *last = arm->AdjustedAlignment.GetLastVertex();
    const bool userBlend = arm->Flags & ARM_BlendPointPlaced;
    if (Distance2D(&arm->BlendPoint, &C) > junction->OuterRadius) {
      if (last && Distance2D(&last->Point, &C) > junction->OuterRadius) {
        LeaveOut(arm, kTextArmStartTooFar);
        continue;
      }
      if (userBlend) {
        LeaveOut(arm, kTextArmBlendTooFar);
        continue;
      }
    }
    if (Distance2D(&arm->BlendPoint, &C) < junction->InnerRadius) {
      if (first && Distance2D(&first->Point, &C) < junction->InnerRadius) {
        LeaveOut(arm, kTextArmStartTooClose);
        continue;
      }
      if (userBlend) {
        LeaveOut(arm, kTextArmBlendTooClose);
        continue;
      }
      sPLine crossings;
      IntersectsPLineAndCircle(&crossings, &arm->AdjustedAlignment, C, junction->InnerRadius, nullptr, nullptr);
      const sPLineVertex *cross = crossings.GetFirstVertex();
      if (cross) arm->BlendPoint = cross->Point;
      crossings.Drop();
      if (!cross) {
        LeaveOut(arm, kTextArmBlendError);
        continue;
      }
    }
    if (Distance2D(&arm->IntersectPoint, &arm->DeviationPoint) < arm->StraightSectionLength) {
      LeaveOut(arm, kTextArmNoStraightRoom);
      continue;
    }
    arm->CalculationFlags &= ~kArmCalcPassClear;
    arm->RotationAngle = junction->ArmTable[i].RotationAngle = CalcArmIntersectAngle(junction, arm);
  }
}

bool IntersectJunctionArm(Junction *junction, JunctionArm *arm, bool postWarnings) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm) return false;
  arm->Flags &= ~(kArmIntersectClear17 | kArmIntersectClear26);
  auto reject = [&](int32_t text) {
    arm->Flags |= kArmLeftOut;
    if (postWarnings) arm->FailureTextID = text;
    return false;
  };
  if (!BuildArmAdjustedAlignment(junction, arm)) return reject(kTextArmMissesCircle);
  if (!arm->AdjustedAlignment.GetFirstVertex()) return true;
  double radius = 0.0;
  sPoint point{}, centre{};
  const double chord = (r->InscribedCircleRadius() + junction->CurbOffset) / 2.0;
  if (FindMinimumRadiusOnPolyline(&arm->AdjustedAlignment, &radius, &point, &centre, chord, nullptr, nullptr, 0.0,
                                  nullptr) == 1 &&
      radius < 5.0 * MelbrinCadEntity::_1m(junction))
    return reject(kTextArmRadiusTooSmall);
  return true;
}

bool BuildArmAdjustedAlignment(Junction *junction, JunctionArm *arm) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm) return false;
  if (arm->Flags2 & kArm2DeflectedAlignment) {
    if (!BuildArmDeflectedAlignment(junction, arm)) return false;
    arm->CalculationFlags |= kArmCalcIntersected;
    return true;
  }
  if (!(arm->Flags & ARM_BlendPointPlaced)) FindArmBlendPoint(junction, arm);
  if ((arm->Flags & ARM_BlendPointPlaced) || (arm->CalculationFlags & kArmCalcBlendMoved)) {
    sPoint nearest{};
    double direction = 0.0;
    if (MinDistanceTosPLine(&arm->Alignment, &arm->BlendPoint, &nearest, nullptr, nullptr, nullptr, &direction) == 1) {
      // A blend point already on the alignment is the user's and stays: projected again, it would move by
      // the rounding of its coordinates on every pass, and the arm's kerbs and paths with it.
      const double rounding = 64.0 * std::numeric_limits<double>::epsilon() *
                              std::max(std::fabs(arm->BlendPoint.x), std::fabs(arm->BlendPoint.y));
      if (Distance2D(&nearest, &arm->BlendPoint) > rounding) arm->BlendPoint = nearest;
      arm->BlendPointAngle = Positive(direction);
    }
  }
  if (!BuildArmStraightSection(junction, arm)) return false;
  if (sPLineVertex *last = arm->AdjustedAlignment.GetLastVertex()) DropsPLineVertex(last);

  sPoint control[3];
  GetArmCurveControlPoint(&control[1], junction, arm);
  control[0] = arm->DeviationPoint;
  const sPoint d = Direction(arm->DeviationPointAngle);
  const double m = junction->HostData.DrivingConvention == kDriveRightHand ? arm->Deflection : -arm->Deflection;
  double angle = 0.0, distance = 0.0;
  if (!CalcArmDeflectionTarget(junction, arm, m, &control[0], &d, &angle, &distance)) return false;
  const sPoint &C = junction->Location;
  control[2] = sPoint{C.x + distance * std::cos(angle), C.y + distance * std::sin(angle), 0.0};
  sPoint cross{};
  if (!BuildArmCurveToCircle(junction, arm, control, &arm->AdjustedAlignment, &cross)) return false;
  arm->IntersectPoint = cross;
  arm->CalculationFlags |= kArmCalcIntersected;
  return true;
}

bool BuildArmCurveToCircle(Junction *junction, const JunctionArm *arm, const sPoint control[3], sPLine *out,
                           sPoint *crossing) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !control || !out || !crossing) return false;
  const double f = JunctionUnitFactor(junction);
  std::unique_ptr<cSpline> curve;
  const uint32_t kind = arm->Flags & (kArmCurveBSpline | kArmCurveCubicEnd1 | kArmCurveCubicEnd2 | kArmCurveCubicEnd3);
  if ((kind & kArmCurveBSpline) || !kind)
    curve = std::make_unique<cBezierSpline>(f);
  else
    curve = std::make_unique<cCubicSpline>(f, (kind & kArmCurveCubicEnd1)   ? CUBIC_END_NATURAL
                                              : (kind & kArmCurveCubicEnd2) ? CUBIC_END_FIVE
                                                                            : CUBIC_END_SIX);
  curve->GrowStep = 100;
  const sPoint &C = junction->Location;
  const double R = r->InscribedCircleRadius();
  const double w = StepOf(junction, arm);

  if (ThreePointsFormStraightLine(control, 1e-5)) {
    sPoint cross{};
    // The crossing lies on P2-P3 unless P2 already lies inside the circle; then on P1-P2 of the same line.
    // A line whose target stops short of the circle still reaches it straight on beyond the target, as
    // the curve does along its end tangent (from the second control point through the third).
    if (!SegmentCircleCrossing(&C, R, &control[1], &control[2], &cross) &&
        !SegmentCircleCrossing(&C, R, &control[0], &control[1], &cross) &&
        !FirstCircleEntry(C, R, control[1], control[2], true, &cross))
      return false;
    *crossing = cross;
    if (!AddLineStepPointsTosPLine(&control[0], &cross, w, out, true)) {
      out->Add(&control[0], 0.0, 0, 0, nullptr);
      out->Add(&cross, 0.0, 0, 0, nullptr);
    }
    // A run that is a whole number of steps long puts its last step point on the crossing too (to the
    // rounding): that point goes, so that the alignment does not end in a segment of no direction, on
    // which the kerbs of a far-off drawing failed.
    sPLineVertex *last = out->GetLastVertex();
    if (last && last->Prev && last->Prev->Prev && Distance2D(&last->Prev->Point, &last->Point) <= 1e-6 * w)
      DropsPLineVertex(last->Prev);
    return true;
  }

  const double length = Distance2D(&control[0], &control[1]) + Distance2D(&control[1], &control[2]);
  const int32_t count = std::max<int32_t>(3, int32_t(std::min(length / w, 1e6)));
  if (!curve->MakeSpline(count, control, 3, 3)) return false;
  const uint32_t points = curve->GetSplinePointCount();
  if (!curve->Points || points == 0) return false;
  // The counted points and the end point one place beyond the count.
  const uint32_t stored = std::min(points + 1, curve->Capacity);
  const sPoint *previous = nullptr, *beforePrevious = nullptr;
  auto end = [&](const sPoint &cross) {
    *crossing = sPoint{cross.x, cross.y, 0.0};
    // A curve point that already lies on the circle is the crossing itself: a second vertex on it would
    // leave the alignment a last segment of no length and no direction, and the kerbs built across it
    // would fail (as they did wherever the rounding of a far-off drawing put that point on the circle).
    const sPLineVertex *last = out->GetLastVertex();
    if (last && Distance2D(&last->Point, crossing) <= 1e-6 * w) {
      *crossing = sPoint{last->Point.x, last->Point.y, 0.0};
      return true;
    }
    out->Add(crossing, 0.0, 0, 0, nullptr);
    return true;
  };
  for (uint32_t i = 0; i < stored; ++i) {
    const sPoint *p = &curve->Points[i];
    sPoint cross{};
    if (Distance2D(p, &C) >= R) {
      // A chord between two points outside the circle may still cut through its edge.
      if (previous && FirstCircleEntry(C, R, *previous, *p, false, &cross)) return end(cross);
      out->Add(p, 0.0, 0, 0, nullptr);
      beforePrevious = previous;
      previous = p;
      continue;
    }
    cross = *p;
    if (previous && !SegmentCircleCrossing(&C, R, previous, p, &cross)) cross = *p;
    return end(cross);
  }
  // The curve stops short of the circle (an alignment that does not aim at the centre gets its target
  // outside it): when the arm's drawn alignment crosses the circle, the adjusted alignment goes on along
  // the curve's end tangent and meets the circle there. An arm whose alignment passes the circle by gets
  // no intersect point invented for it.
  sPoint cross{};
  if (!AlignmentCrossesCircle(arm->Alignment, C, R)) return false;
  if (!previous || !beforePrevious || !FirstCircleEntry(C, R, *beforePrevious, *previous, true, &cross)) return false;
  // Stepped like the curve, so that every later walk along the alignment finds its vertices as close.
  const double run = Distance2D(previous, &cross);
  for (double t = w; t < run - w / 2.0; t += w) {
    const sPoint p{previous->x + (cross.x - previous->x) * t / run, previous->y + (cross.y - previous->y) * t / run, 0.0};
    out->Add(&p, 0.0, 0, 0, nullptr);
  }
  return end(cross);
}

bool BuildArmStraightSection(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return false;
  arm->AdjustedAlignment.Drop();
  arm->AdjustedAlignment.Add(&arm->BlendPoint, 0.0, 0, 0, nullptr);
  UpdateArmDeviationPoint(junction, arm);
  const double w = StepOf(junction, arm), offset = arm->DeviationPointOffset;
  double s = 0.0;
  if (offset > 0.0 && offset - w / 2.0 > w && StationOnLine(&arm->Alignment, &arm->BlendPoint, &s)) {
    for (double t = w; t < offset - w / 2.0; t += w) {
      sPoint p{};
      sPLineVertex *segment = nullptr;
      if (!GetPointAtDistanceAlongsPLine(&arm->Alignment, s + t, &p, &segment, false)) break;
      p.z = 0.0;
      arm->AdjustedAlignment.Add(&p, 0.0, 0, 0, nullptr);
    }
  }
  arm->AdjustedAlignment.Add(&arm->DeviationPoint, 0.0, 0, 0, nullptr);
  return true;
}

bool UpdateArmDeviationPoint(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return false;
  const double offset = arm->DeviationPointOffset;
  if (!(offset > 0.0)) {
    arm->DeviationPoint = arm->BlendPoint;
    arm->DeviationPointAngle = arm->BlendPointAngle;
    arm->DeviationPoint.z = 0.0;
    return true;
  }
  double s = 0.0;
  if (!StationOnLine(&arm->Alignment, &arm->BlendPoint, &s)) return false;
  sPoint p{};
  double angle = 0.0;
  if (!PointOnLineAtStation(&arm->Alignment, s + offset, &p, &angle)) {
    const sPLineVertex *last = arm->Alignment.GetLastVertex();
    const sPLineVertex *before = last ? last->PreviousVertex() : nullptr;
    if (!before) {
      arm->DeviationPoint.z = 0.0;
      return false;
    }
    angle = CalcAngle(&before->Point, &last->Point);
    VectorEnd(&arm->BlendPoint, offset, angle, &p);
  }
  arm->DeviationPoint = sPoint{p.x, p.y, 0.0};
  arm->DeviationPointAngle = Positive(angle);
  return true;
}

bool GetArmDeviationPoint(const Junction *junction, const JunctionArm *arm, sPoint *point, double *angle) {
  if (!junction || !arm || !point || !angle) return false;
  if (!(arm->DeviationPointOffset > arm->CurbWidth * 1000.0 * JunctionUnitFactor(junction))) {
    *point = arm->BlendPoint;
    *angle = arm->BlendPointAngle;
    return true;
  }
  double s = 0.0;
  return StationOnLine(&arm->Alignment, &arm->BlendPoint, &s) &&
         PointOnLineAtStation(&arm->Alignment, s + arm->DeviationPointOffset, point, angle);
}

sPoint GetArmCurveControlPoint(sPoint *out, Junction *junction, JunctionArm *arm) {
  sPoint result{};
  if (junction && arm && junction->Type == JUNCTION_Roundabout) {
    UpdateArmDeviationPoint(junction, arm);
    const double reach = 0.75 * (Distance2D(&junction->Location, &arm->DeviationPoint) -
                                 static_cast<const JunctionRoundabout *>(junction)->CentreIslandDiameter / 2.0);
    VectorEnd(&arm->DeviationPoint, reach, arm->DeviationPointAngle, &result);
    result.z = 0.0;
  }
  if (out) *out = result;
  return result;
}

namespace {
bool PlaceBlendPoint(const Junction *junction, JunctionArm *arm, const sPLineVertex *vertex) {
  if (!SetGripFromPolylineVertex(junction, vertex, &arm->BlendPoint, &arm->BlendPointAngle, nullptr)) return false;
  arm->BlendPointAngle = Positive(arm->BlendPointAngle);
  return true;
}
}  // namespace

bool FindArmBlendPoint(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return false;
  const double r1 = junction->InnerRadius, r2 = GetDefaultArmLength(junction, arm) + junction->OuterRadius;
  const sPoint &C = junction->Location;
  const sPLineVertex *candidate = nullptr;
  bool reached = false;
  for (const sPLineVertex *v = arm->Alignment.GetLastVertex(); v; v = v->PreviousVertex()) {
    const double dist = Distance2D(&v->Point, &C);
    // The lead-out that arm editing adds beyond the centre lies outside r2 before the walk has come
    // near the roundabout: it is passed over, not taken for the arm's far end.
    if (!reached && dist > r2 && v->PreviousVertex()) continue;
    reached = true;
    if (dist < r1) continue;
    if (dist <= r2) {
      candidate = v;
      continue;
    }
    // The first vertex beyond r2: the blend point on it when no candidate was met; after a candidate the
    // blend point stays where it is.
    return candidate || PlaceBlendPoint(junction, arm, v);
  }
  return candidate && PlaceBlendPoint(junction, arm, candidate);
}

bool IsArmBlendDirectionValid(const Junction *junction, const JunctionArm *arm) {
  if (!junction || !arm) return false;
  if (!(arm->CalculationFlags & kArmCalcBlendMoved) && !(arm->Flags & ARM_BlendPointPlaced)) return true;
  const double toCentre = CalcAngle(&arm->BlendPoint, &junction->Location);
  return std::fabs(modAngle(arm->BlendPointAngle - toCentre)) < 100.0 * GEN_PI / 180.0;
}

// ---- The "Sort Order" stage and the names ---------------------------------------------------------------

void SortJunctionArms(Junction *junction, uint32_t n) {
  if (!Roundabout(junction)) return;
  n = std::min<uint32_t>(n, kJunctionArmSlots);
  // The pipeline traces the "Sort Order" step.
  double base = 0.0;
  if (junction->BaseArmIndex > 0) {
    if (const JunctionArm *arm = FindJunctionArmByIndex(junction, junction->BaseArmIndex, true))
      base = arm->RotationAngle;
  } else if (const auto *first = static_cast<const JunctionArm *>(junction->JunctionArms.Head)) {
    junction->BaseArmIndex = first->ArmIndex;
    base = first->RotationAngle;
  }
  const double side = DrivingSideFactor(junction);
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArmSlot &slot = junction->ArmTable[i];
    double a = modAngle(slot.RotationAngle - base) + side * 0.1 * GEN_PI / 180.0;
    if (a < 0.0) a += GEN_TWO_PI;
    slot.SortAngle = a;
  }
  auto degrees = [](const JunctionArmSlot &s) { return std::trunc(s.SortAngle * 180.0 / GEN_PI); };
  if (side > 0.0)
    std::stable_sort(junction->ArmTable, junction->ArmTable + n,
                     [&](const JunctionArmSlot &a, const JunctionArmSlot &b) { return degrees(a) < degrees(b); });
  else
    std::stable_sort(junction->ArmTable, junction->ArmTable + n,
                     [&](const JunctionArmSlot &a, const JunctionArmSlot &b) { return degrees(a) > degrees(b); });
  AssignArmCompassNames(junction);
}

void AssignArmCompassNames(Junction *junction) {
  if (!junction) return;
  struct Entry {
    JunctionArm *Arm;
    double Angle;  // rotation angle
    int32_t K;
    double Offset;  // the reduced angle from the arm's sixteenth-of-a-turn direction to the arm
  };
  std::array<Entry, kJunctionArmSlots> entries{};
  int32_t count = 0;
  constexpr double kStep = GEN_TWO_PI / 16.0;
  for (int32_t i = 0; i < kJunctionArmSlots && junction->ArmTable[i].Arm; ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    const double angle = arm->RotationAngle;
    double a = std::fmod(angle + GEN_PI / 16.0, GEN_TWO_PI);
    if (a < 0.0) a += GEN_TWO_PI;
    const int32_t k = std::clamp(int32_t(std::floor(a * 16.0 / GEN_TWO_PI)), 0, 15);
    entries[size_t(count++)] = Entry{arm, angle, k, modAngle(angle - k * kStep)};
  }
  std::stable_sort(entries.begin(), entries.begin() + count,
                   [](const Entry &a, const Entry &b) { return std::fabs(a.Offset) < std::fabs(b.Offset); });
  std::array<int32_t, 16> taken;
  taken.fill(-1);
  std::array<int32_t, kJunctionArmSlots> slotOf{};
  for (int32_t e = 0; e < count; ++e) {
    int32_t k = entries[size_t(e)].K;
    const int32_t stepBy = entries[size_t(e)].Offset < 0.0 ? -1 : 1;
    for (int32_t tries = 0; tries < 16 && taken[size_t(k)] >= 0; ++tries) k = (k + stepBy + 16) % 16;
    taken[size_t(k)] = e;
    slotOf[size_t(e)] = k;
  }
  // Arms on the sixteen-point directions move to a free neighbouring eight-point one, cardinal first.
  for (bool moved = true; moved;) {
    moved = false;
    for (int32_t k = 1; k < 16; k += 2) {
      const int32_t e = taken[size_t(k)];
      if (e < 0) continue;
      const int32_t first = (k % 4 == 1) ? (k + 15) % 16 : (k + 1) % 16;
      const int32_t second = (k % 4 == 1) ? (k + 1) % 16 : (k + 15) % 16;
      for (int32_t target : {first, second})
        if (taken[size_t(target)] < 0) {
          taken[size_t(target)] = e;
          taken[size_t(k)] = -1;
          slotOf[size_t(e)] = target;
          moved = true;
          break;
        }
    }
  }
  for (int32_t e = 0; e < count; ++e) entries[size_t(e)].Arm->ArmNameIndex = slotOf[size_t(e)];
}

int32_t CheckArmNameIndex(Junction *junction, int32_t mode) {
  if (!junction) return 1;
  bool found = false;
  for (int32_t i = 0; i < kJunctionArmSlots && !found; ++i)
    if (const JunctionArm *arm = junction->ArmTable[i].Arm) found = mode == 2 || arm->ArmNameIndex < 0;
  if (!found) return 1;
  if (mode == 0) return -1;
  AssignArmCompassNames(junction);
  return 1;
}

int32_t GetJunctionArmName(JunctionArm *arm, char16_t *out) {
  if (!arm || !out) return -1;
  std::u16string suffix;
  if (arm->ArmNameIndex >= 0) {
    char16_t compass[64]{};
    GetArmCompassName(arm, compass, 64);
    if (compass[0]) suffix = u"(" + std::u16string(compass) + u")";
  }
  std::u16string text = WFormatString(u"%ls %ls%ls", sCharPtr(arm->Name), suffix.c_str(), u"");
  if (text.size() > size_t(kArmNameChars)) text.resize(size_t(kArmNameChars));
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = u'\0';
  return 1;
}

// ---- Gaps, lane widths, design vehicle ------------------------------------------------------------------

int32_t FindLargestJunctionGap(const Junction *junction, double *angle, int32_t *index) {
  if (!junction || junction->Type != JUNCTION_Roundabout || !angle) return -1;
  const int32_t m = int32_t(GetArmCount(junction));
  const sPoint &C = junction->Location;
  const JunctionArmSlot *slots = junction->ArmTable;
  if (m == 1) {
    if (!slots[0].Arm) return -1;
    *angle = modAngle(slots[0].RotationAngle - GEN_PI);
    if (index) *index = 0;
    return 1;
  }
  if (m == 2) {
    if (!slots[0].Arm || !slots[1].Arm) return -1;
    double best = -1.0;
    for (int32_t i = 0; i < 2; ++i) {
      double g = SignedAngleAroundCentre(&slots[i].Arm->IntersectPoint, &slots[1 - i].Arm->IntersectPoint, &C);
      while (g < 0.0) g += GEN_TWO_PI;
      if (std::fabs(g) > best) {
        best = std::fabs(g);
        *angle = modAngle(slots[i].RotationAngle) + g / 2.0;
        if (index) *index = i;
      }
    }
    return 1;
  }
  if (m < 3) return -1;
  const double s = junction->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
  double best = -1.0;
  for (int32_t i = 0; i < m; ++i) {
    const JunctionArm *a = slots[i].Arm, *b = slots[(i + 1) % m].Arm;
    if (!a || !b) continue;
    const double g = std::fabs(SignedAngleAroundCentre(&a->IntersectPoint, &b->IntersectPoint, &C));
    if (g > best) {
      best = g;
      *angle = modAngle(slots[i].RotationAngle) + std::fabs(modAngle(g / 2.0)) * s;
      if (index) *index = i;
    }
  }
  return best < 0.0 ? -1 : 1;
}

int32_t GetLargestJunctionGap(Junction *junction, double *angle) {
  return FindLargestJunctionGap(junction, angle, nullptr);
}

int32_t GetRoundelLaneWidth(Junction *junction, int32_t lane, double *width) {
  JunctionRoundabout *r = Roundabout(junction);
  // A negative lane has no width, as one beyond the sixteenth has none.
  if (!r || lane < 0 || lane >= kJunctionCirculatoryLanes) return -1;
  double w = 0.0;
  for (int32_t k = lane; k >= 0 && w == 0.0; --k) w = r->CirculatoryLaneWidths[k];
  if (width) *width = w;
  return w > 0.0 ? 1 : -1;
}

int32_t ValidateRoundelLaneWidths(Junction *junction) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return -1;
  for (int32_t lane = kJunctionCirculatoryLanes - 1; lane >= 0; --lane) {
    double &w = r->CirculatoryLaneWidths[lane];
    for (int32_t k = lane - 1; k >= 0 && w == 0.0; --k) w = r->CirculatoryLaneWidths[k];
    if (!(w > 0.0)) return -1;
  }
  return 1;
}

int32_t CalcDesignVehicleRequiredWidth(const JunctionDesignVehicle *vehicle, double *outerRadius,
                                       double *innerRadius, bool fromOuter) {
  if (!vehicle || !outerRadius || !innerRadius) return -1;
  const double W = vehicle->OverallWidth, h = W / 2.0;
  const double A = vehicle->TractorWheelbase + vehicle->FrontOverhang;
  const double trailer = vehicle->TrailerWheelbase, drawbar = vehicle->DrawbarLength, kingpin = vehicle->KingpinOffset;
  if (fromOuter) {
    const double Ro = *outerRadius;
    if (Ro <= A) return -1;
    const double r0 = std::sqrt(Ro * Ro - A * A);
    if (!(trailer > 0.0) && !(drawbar > 0.0)) {
      *innerRadius = r0 - W;
      return 1;
    }
    double k = std::sqrt(kingpin * kingpin + (r0 - h) * (r0 - h));
    int32_t result = 1;
    if (drawbar > 0.0) {
      if (k <= drawbar)
        result = -1;
      else
        k = std::sqrt(k * k - drawbar * drawbar);
    }
    if (result == 1 && trailer > 0.0) {
      if (k <= trailer) return -1;
      k = std::sqrt(k * k - trailer * trailer);
    }
    *innerRadius = k - h;
    return result;
  }
  const double Ri = *innerRadius;
  double x = h + Ri;
  if (trailer > 0.0) {
    x = std::sqrt(trailer * trailer + (h + Ri) * (h + Ri));
    if (drawbar > 0.0) x = std::sqrt(drawbar * drawbar + x * x);
    x = std::sqrt(std::max(0.0, x * x - kingpin * kingpin));
  }
  *outerRadius = std::sqrt((h + x) * (h + x) + A * A);
  return 1;
}
