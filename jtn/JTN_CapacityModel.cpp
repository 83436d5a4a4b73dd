/*
** Capacity-model measurements of a roundabout's entries (E, V, L', S, R, D, PHI and the model-1 set) and
** the entry path radius (see jtn/JTN_FastestPath.h). Lengths are database units until the values of the
** selected model are converted to metres at the end of the stage.
*/
#include "jtn/JTN_FastestPath.h"

#include "clay/CLAY_LIST.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_TOLERANCE.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_DesignTable.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_Warnings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kUnitsPerMetre = 1e6;
// The longest straight segment of a kerb taken for a chord of its curve (metres): the kerbs are built with
// their curves as chords of about 0.3 m.
constexpr double kKerbChordLongest = 0.5;

JunctionRoundabout *AsRoundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

double Metre(const Junction *junction) { return JunctionUnitFactor(junction) * kUnitsPerMetre; }

double Station(const sPLine *line, const sPoint *p) {
  double along = 0.0;
  MinDistanceTosPLine(line, p, nullptr, nullptr, nullptr, &along, nullptr);
  return along;
}

// The crossing searches take a vertex lying within their rounding band of the other line for the crossing,
// a band that grows with the coordinates' distance from the drawing's origin: the vertex lies up to the
// band, over the sine of the angle between the lines, from the true crossing, micrometres far from the
// origin and more where the lines meet at a shallow angle, as the half-width lines of a flare do. The
// measurements meet their lines in coordinates about a point of the layout instead, where the band is that
// of the layout's own size in every drawing.

// A copy of the line in coordinates about o.
void CopyAbout(sPLine *out, const sPLine &line, const sPoint &o) {
  CopysPline(out, &line, __FILE__, __LINE__, false, nullptr, nullptr);
  for (sPLineVertex *v = out->GetFirstVertex(); v; v = v->Next) {
    v->Point.x -= o.x;
    v->Point.y -= o.y;
  }
}

// The first point of the crossings found (in coordinates about o) back in the drawing's coordinates.
bool FirstOf(sPLine *crossings, int32_t count, const sPoint &o, sPoint *out) {
  const sPLineVertex *first = crossings->GetFirstVertex();
  const bool found = count > 0 && first;
  if (found) *out = sPoint{first->Point.x + o.x, first->Point.y + o.y, first->Point.z};
  crossings->Drop();
  return found;
}

// The first crossing (along the polyline) of the polyline with the segment p-q.
bool FirstLineCrossing(const sPLine *line, const sPoint &p, const sPoint &q, sPoint *out) {
  sPLine local, crossings;
  CopyAbout(&local, *line, p);
  const sPoint zero{0.0, 0.0, p.z}, end{q.x - p.x, q.y - p.y, q.z};
  const int32_t count = IntersectsPLineAndLine(&crossings, &local, zero, end, false, nullptr, nullptr);
  local.Drop();
  return FirstOf(&crossings, count, p, out);
}

// The first crossing of a with b, met about o.
bool FirstCrossingAbout(const sPLine &a, const sPLine &b, const sPoint &o, sPoint *out) {
  sPLine local[2], crossings;
  CopyAbout(&local[0], a, o);
  CopyAbout(&local[1], b, o);
  const int32_t count = Intersect2sPLines(&crossings, &local[0], &local[1], nullptr, nullptr, false, nullptr, nullptr,
                                          false, 1);
  for (sPLine &l : local) l.Drop();
  return FirstOf(&crossings, count, o, out);
}

double DirectionAt(const sPLineVertex *before, const sPLineVertex *after) {
  return LineAngle(&before->Point, &after->Point);
}

void KeepLine(Junction *junction, LinkedList *list, sPLine *line) {
  if (DwgEntityPLine *record = NewUnlinkedPolylineRecord()) {
    JoinsPLines(&record->PLine, line, 0, 1);
    AddToLList(record, list);
  }
  line->Drop();
  (void)junction;
}

// The next arm's exit line joined on to a copy of this arm's entry line, cut at the next arm's PointB.
void EntryToNextExitLine(Junction *junction, JunctionArm *arm, bool kerb, sPLine *out) {
  const sPLine &own = kerb ? arm->CalculatedEntry.OuterCurbLine : arm->CalculatedEntry.OuterDefinitionLine;
  CopysPline(out, &own, __FILE__, __LINE__, false, nullptr, nullptr);
  if (JunctionArm *next = GetNextArm(junction, arm, 0x403)) {
    sPLine other;
    CopysPline(&other, kerb ? &next->CalculatedExit.OuterCurbLine : &next->CalculatedExit.OuterDefinitionLine, __FILE__,
               __LINE__, false, nullptr, nullptr);
    ReversesPLine(&other);
    JoinsPLines(out, &other, 0, 1);
    other.Drop();
    TrimPolylineAtPoint(out, &next->ExitIntersect.PointB, true, true);
  }
}

double IslandClearance(const JunctionRoundabout *r, const JunctionVehiclePathSettings &p) {
  double w = r->InscribedCircleRadius() + r->CurbOffset - r->CentreIslandDiameter / 2.0;
  if (p.CalculationType & kFastestPathFromApron) w -= r->ApronWidth;
  double c = std::min(p.IslandOffset, 0.85 * w);
  const double e = std::max(p.EntryOffset, p.ExitOffset);
  if (w <= e + c) c = std::max(0.0, 0.85 * w - e);
  return c;
}

}  // namespace

void CalcArmEffectiveFlareLength(Junction *junction, JunctionArm *arm, double V, bool keep, double *flareLength,
                                 double *sharpness) {
  double L = 0.0, S = 0.0;
  if (flareLength) *flareLength = 0.0;
  if (sharpness) *sharpness = 0.0;
  if (!junction || !arm || (arm->Flags & ARM_NoEntry)) return;
  const JunctionArmIntersect &e = arm->EntryIntersect;
  const double E = Distance2D(&e.IslandIntersect, &e.PointB);
  const JunctionArmCalculatedSide &lines = arm->CalculatedEntry;
  if (!(E > V) || !lines.ExtendedInnerLine.GetFirstVertex() || !lines.OuterDefinitionLine.GetFirstVertex() ||
      !arm->AdjustedAlignment.GetFirstVertex())
    return;
  const double s = DrivingSideFactor(junction);
  sPLine a, b;
  const double h = (E - V) / 2.0;
  if (!CreateOffsetsPline(&a, &lines.ExtendedInnerLine, V * s, true, false, false) ||
      !CreateOffsetsPline(&b, &lines.OuterDefinitionLine, -h * s, true, false, false)) {
    a.Drop();
    b.Drop();
    return;
  }
  sPoint M{}, X{};
  bool haveX = false;
  if (FirstLineCrossing(&b, e.IslandIntersect, e.PointB, &M)) {
    if (FirstCrossingAbout(a, b, e.IslandIntersect, &X)) {
      if (SideOfLine(&e.IslandIntersect, &e.PointB, &X) != SideOfLine(&e.IslandIntersect, &e.PointB, &junction->Location) &&
          SideOfLine(&e.IslandIntersect, &e.PointB, &X) != 0) {
        L = Station(&b, &M) - Station(&b, &X);
        haveX = true;
        // A crossing downstream of M gives no flare: no division by a length of 0 or less.
        if (L > 0.0) S = 1.6 * h / L;
        else L = 0.0;
      }
    }
    TrimPolylineAtPoint(&b, &M, true, true);
  }
  if (keep) {
    TrimPolylineAtLine(&a, &e.IslandIntersect, &e.PointB, true, true);
    if (haveX && L > 0.0) {
      for (sPLine *line : {&a, &b}) {
        sPoint cut{};
        if (GetPointAlongOnsPLine(line, nullptr, 0.0, 0, 0, Station(line, &X) - E, nullptr, nullptr, &cut, nullptr) == 1)
          TrimPolylineAtPoint(line, &cut, false, true);
      }
    } else {
      const double ah = LineAngle(&e.ReferencePoint[1], &e.PointH1);
      const sPoint q1{e.PointH1.x + E * std::cos(ah), e.PointH1.y + E * std::sin(ah), 0.0};
      const double aq = LineAngle(&q1, &e.ReferencePoint[1]);
      const sPoint q2{e.ReferencePoint[1].x + E * std::cos(aq), e.ReferencePoint[1].y + E * std::sin(aq), 0.0};
      TrimPolylineAtLine(&a, &q1, &q2, false, true);
      TrimPolylineAtLine(&b, &q1, &q2, false, true);
    }
    KeepLine(junction, &junction->VehicleConflictTangentList, &a);
    KeepLine(junction, &junction->VehicleConflictTangentList, &b);
  }
  a.Drop();
  b.Drop();
  if (flareLength) *flareLength = L;
  if (sharpness) *sharpness = S;
}

bool CalcArmEntryYieldCrossing(Junction *junction, JunctionArm *arm) {
  if (!arm) return false;
  JunctionArmIntersect &e = arm->EntryIntersect;
  e.CentreLineTangent = 0.0;
  sPoint at{};
  sPLineVertex *v = FirstPolylinesIntersection(&arm->CalculatedEntry.CentreLine, &arm->CalculatedEntry.YieldLine, &at,
                                               true, true, nullptr);
  if (v) {
    e.ReferencePoint[3] = at;
    sPLineVertex *after = v->Next ? v->Next : v;
    e.CentreLineTangent = DirectionAt(v, after);
    return true;
  }
  // A give-way line that stops short of the kerb may not reach the centre line. The line lies on the
  // inscribed circle, so the centre line is measured where it enters that circle, as an exit's is: a
  // tangent left at 0 would be a direction of the drawing's axes, not of the arm, and the entry angle
  // taken from it would change as the drawing is turned.
  JunctionRoundabout *r = AsRoundabout(junction);
  v = r ? FirstPolylineVertexInCircle(&arm->CalculatedEntry.CentreLine, &junction->Location, r->InscribedCircleRadius())
        : nullptr;
  if (!v) return false;
  e.ReferencePoint[3] = v->Point;
  const sPLineVertex *before = v->Prev ? v->Prev : v, *after = v->Next ? v->Next : v;
  e.CentreLineTangent = DirectionAt(before, after);
  return true;
}

bool CalcArmExitCircleCrossing(Junction *junction, JunctionArm *arm) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || !arm) return false;
  JunctionArmIntersect &x = arm->ExitIntersect;
  x.CentreLineTangent = 0.0;
  sPLineVertex *v = FirstPolylineVertexInCircle(&arm->CalculatedExit.CentreLine, &junction->Location, r->InscribedCircleRadius());
  if (!v) return false;
  x.ReferencePoint[3] = v->Point;
  const sPLineVertex *before = v->Prev ? v->Prev : v, *after = v->Next ? v->Next : v;
  x.CentreLineTangent = DirectionAt(before, after);
  return true;
}

uint32_t MeasureArmEntryRadius(Junction *junction, JunctionArm *arm) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || !arm) return 0;
  arm->CalculationFlags &= ~kArmCalcEntryRadius;
  sPLine K;
  EntryToNextExitLine(junction, arm, false, &K);
  uint32_t found = 0;
  if (K.GetFirstVertex()) {
    const double metre = Metre(junction);
    const double y = Station(&K, &arm->EntryIntersect.YieldIntersect);
    sPoint p{};
    sPLineVertex *start = nullptr, *end = nullptr;
    double rest = 0.0;
    if (GetPointAlongOnsPLine(&K, nullptr, 0.0, 0, 0, y - 25.0 * metre, &start, &rest, &p, nullptr) != 1 || !start)
      start = K.GetFirstVertex();
    if (GetPointAlongOnsPLine(&K, nullptr, 0.0, 0, 0, y + 10.0 * metre, &end, &rest, &p, nullptr) != 1 || !end)
      end = K.GetLastVertex();
    else if (end->Next)
      end = end->Next;
    double radius = 0.0;
    sPoint point{}, centre{};
    if (FindMinimumRadiusOnPolyline(&K, &radius, &point, &centre, 25.0 * metre, start, end, r->InscribedCircleRadius(),
                                    &junction->Location) == 1) {
      arm->EntryIntersect.EntryRadius = radius;
      arm->EntryIntersect.EntryRadiusPoint = point;
      arm->EntryIntersect.EntryRadiusCentre = centre;
      arm->CalculationFlags |= kArmCalcEntryRadius;
      found = 1;
    }
  }
  K.Drop();
  return found;
}

uint32_t CalcArmEntryRadius(Junction *junction, JunctionArm *arm) {
  return AsRoundabout(junction) ? MeasureArmEntryRadius(junction, arm) : 0;
}

double CalcArmInscribedCircleDiameter(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return 0.0;
  arm->CalculationFlags &= ~kArmCalcInscribedDiameter;
  sPLine K;
  EntryToNextExitLine(junction, arm, true, &K);
  sPoint p{};
  sPLineVertex *segment = nullptr;
  if (MinDistanceTosPLine(&K, &junction->Location, &p, nullptr, &segment, nullptr, nullptr) != 1) {
    if (!K.GetLastVertex()) {
      K.Drop();
      return 0.0;
    }
    p = K.GetLastVertex()->Point;
  } else if (segment && segment->Next && std::fabs(segment->Bulge) < 1e-4) {
    // The kerbs keep their curves as short chords, whose vertices lie on the curve and whose middles lie
    // inside it by the chord's rise (half a millimetre on a 22.5 m circle): the nearest point of a chord
    // would measure the circle that short. On a short chord the circle is measured at its nearer end.
    const sPoint &a = segment->Point, &b = segment->Next->Point;
    if (Distance2D(&a, &b) <= kKerbChordLongest * Metre(junction))
      p = Distance2D(&junction->Location, &a) <= Distance2D(&junction->Location, &b) ? a : b;
  }
  K.Drop();
  const double d = 2.0 * Distance2D(&junction->Location, &p);
  arm->EntryIntersect.InscribedDiameter = d;
  arm->EntryIntersect.InscribedDiameterPoint = p;
  arm->CalculationFlags |= kArmCalcInscribedDiameter;
  return d;
}

uint8_t CalcArmEntryAngle(Junction *junction, JunctionArm *arm, JunctionArm *next) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || !arm) return 1;
  JunctionArmFlare &flare = arm->EntryIntersect.Flare;
  if (!next) {
    arm->ConflictMethodUsed = -1;
    flare.EntryAngle = 0.0;
    arm->CalculationFlags |= kArmCalcEntryAngle;
    return 1;
  }
  const double R = r->InscribedCircleRadius();
  const sPoint &ep = arm->EntryIntersect.ReferencePoint[3], &xp = next->ExitIntersect.ReferencePoint[3];
  const double ea = arm->EntryIntersect.CentreLineTangent, xa = next->ExitIntersect.CentreLineTangent;
  for (const auto &[p, a] : {std::pair{ep, ea}, std::pair{xp, xa}}) {
    sPLine line;
    line.Add(&p, 0.0, 0, 0, nullptr);
    const sPoint end{p.x + R * std::cos(a), p.y + R * std::sin(a), 0.0};
    line.Add(&end, 0.0, 0, 0, nullptr);
    KeepLine(junction, &junction->VehicleConflictTangentList, &line);
  }
  const bool left = junction->HostData.DrivingConvention == kDriveLeftHand;
  double phiT = 999.0, phiC = 999.0, dX = 0.0;
  sPoint X{};
  if (CalcBearingsIntersectionPt(&ep, ea, &xp, xa, &X) == 0 &&
      SideOfLine(&junction->Location, &X, &arm->EntryIntersect.IslandIntersect) !=
          SideOfLine(&junction->Location, &X, &next->ExitIntersect.IslandIntersect)) {
    double delta = left ? ea - xa : xa - ea;
    while (delta > kPi) delta -= 2.0 * kPi;
    while (delta < -kPi) delta += 2.0 * kPi;
    if (kPi - delta < kPi) {
      phiT = (kPi - delta) / 2.0;
      dX = Distance2D(&junction->Location, &X);
    }
  }
  const double rc = r->CirculatoryCentreRadius();
  sPoint C{};
  double circleDirection = 0.0;
  if (LineToCircleIntersect(&junction->Location, rc, &ep, ea, &C, &circleDirection) == 1) {
    double included = circleDirection - ea;
    while (included > kPi) included -= 2.0 * kPi;
    while (included < -kPi) included += 2.0 * kPi;
    if (left) {
      included = kPi - included;
      while (included > kPi) included -= 2.0 * kPi;
      while (included < -kPi) included += 2.0 * kPi;
    }
    if (included < kPi) phiC = included;
    sPLine circle;
    sPLineFromCircle(&circle, &junction->Location, rc, 360, false);
    KeepLine(junction, &junction->VehicleConflictPathList, &circle);
  }
  arm->Flags &= ~kArmConflictMethodFallback;
  const bool haveT = phiT != 999.0, haveC = phiC != 999.0;
  if (haveT && haveC) {
    switch (arm->ConflictMethod) {
      case 1:
        if (dX < rc) flare.EntryAngle = phiC, arm->ConflictMethodUsed = 3;
        else flare.EntryAngle = phiT, arm->ConflictMethodUsed = 2;
        break;
      case 2: flare.EntryAngle = phiT, arm->ConflictMethodUsed = 2; break;
      case 3: flare.EntryAngle = phiC, arm->ConflictMethodUsed = 3; break;
      default: flare.EntryAngle = 0.0, arm->ConflictMethodUsed = 0; break;
    }
  } else if (haveT) {
    flare.EntryAngle = phiT;
    arm->ConflictMethodUsed = 2;
    if (arm->ConflictMethod == 3) arm->Flags |= kArmConflictMethodFallback;
  } else if (haveC) {
    flare.EntryAngle = phiC;
    arm->ConflictMethodUsed = 3;
    if (arm->ConflictMethod == 2) arm->Flags |= kArmConflictMethodFallback;
  } else {
    flare.EntryAngle = 0.0;
    arm->ConflictMethodUsed = -1;
  }
  if (arm->Flags & kArmConflictMethodFallback) {
    char16_t name[kArmWarningTextChars], side[kArmWarningTextChars], lane[kArmWarningTextChars];
    FormatArmWarningTexts(junction, 0, 0, arm, name, int32_t(sizeof(name)), side, int32_t(sizeof(side)), lane,
                          int32_t(sizeof(lane)));
    AddWarningSymbol(&junction->HostData.WarningSymbols, 0, kWarningConflictMethod, int16_t(arm->ArmIndex), 0, name,
                     side, lane, nullptr, nullptr, nullptr, nullptr, &arm->IntersectPoint, nullptr, &junction->HostData,
                     nullptr);
  }
  arm->CalculationFlags |= kArmCalcEntryAngle;
  return 1;
}

JunctionArm *FindNextArmWithExit(Junction *junction, JunctionArm *arm, uint32_t count) {
  if (!junction || !arm) return nullptr;
  if (count == 0) count = CountJunctionArmList(junction);
  count = std::min<uint32_t>(count, kJunctionArmSlots);
  if (count == 0) return nullptr;
  uint32_t slot = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (junction->ArmTable[i].Arm == arm) slot = i;
  JunctionArm *next = junction->ArmTable[(slot + 1) % count].Arm;
  if (!next || (next->Flags & 0x2000u)) return nullptr;
  if (const JunctionRoundabout *r = AsRoundabout(junction)) {
    sPoint out1{}, out2{};
    int32_t within[2] = {};
    (void)within;
    const double island = r->CentreIslandDiameter / 2.0;
    // The segment meets the island circle when its nearest point to the centre lies inside it.
    const sPoint &a = arm->EntryIntersect.IslandIntersect, &b = next->ExitIntersect.IslandIntersect;
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0.0 ? ((junction->Location.x - a.x) * dx + (junction->Location.y - a.y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    out1 = sPoint{a.x + t * dx, a.y + t * dy, 0.0};
    (void)out2;
    if (island > 0.0 && Distance2D(&out1, &junction->Location) < island) return nullptr;
  }
  return next;
}

double GetArmApproachHalfWidthPoints(Junction *junction, JunctionArm *arm, sPoint *p1, sPoint *p2) {
  if (!junction || !arm) return 0.0;
  double result = arm->HUDValues.V;
  const sPLine &inner = arm->CalculatedEntry.ExtendedInnerLine;
  const double metre = Metre(junction);
  const double s = Station(&inner, &arm->EntryIntersect.IslandIntersect);
  if (s > 100.0 * metre) {
    sPoint a{}, b{};
    if (GetPointAlongOnsPLine(const_cast<sPLine *>(&inner), nullptr, 0.0, 0, 0, s - 100.0 * metre, nullptr, nullptr, &a,
                              nullptr) == 1 &&
        MinDistanceTosPLine(&arm->CalculatedEntry.OuterDefinitionLine, &a, &b, nullptr, nullptr, nullptr, nullptr) == 1) {
      if (p1) *p1 = a;
      if (p2) *p2 = b;
      result = Distance2D(&a, &b);
    }
  }
  return result;
}

double CalcArmUpstreamPoint(Junction *, JunctionArm *) { return 0.0; }

void ConvertCapacityValuesToMetres(Junction *junction, uint32_t count) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r) return;
  const double metre = Metre(junction);
  count = std::min<uint32_t>(count, kJunctionArmSlots);
  for (uint32_t i = 0; i < count; ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    if (!arm) continue;
    JunctionArmHUDValues &h = arm->HUDValues;
    if (r->ArcadyType == 0)
      for (double *v : {&h.E, &h.D, &h.V, &h.L, &h.R}) *v /= metre;
    else if (r->ArcadyType == 1)
      for (double *v : {&h.E, &h.ApproachWidth1, &h.ApproachHalfWidth1, &h.FlareLength1, &h.DistanceToNextExit, &h.KerbOffsetSum})
        *v /= metre;
  }
}

void ConvertRoundaboutCapacityValues(Junction *junction, uint32_t count) {
  if (AsRoundabout(junction)) ConvertCapacityValuesToMetres(junction, count);
}

void CalculateCapacityModelValues(Junction *junction, uint32_t n) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r) return;
  n = std::min<uint32_t>(n, kJunctionArmSlots);
  bool entryMeasured[kJunctionArmSlots] = {}, exitMeasured[kJunctionArmSlots] = {};
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    if (!arm) continue;
    JunctionArmHUDValues &h = arm->HUDValues;
    JunctionArmFlare &flare = arm->EntryIntersect.Flare;
    h.V = arm->EffectiveTotalApproachLanes() * arm->RoadApproachLaneWidth;
    CalcArmEffectiveFlareLength(junction, arm, h.V, true, &flare.EffectiveFlareLength, &flare.SharpnessOfFlare);
    entryMeasured[i] = CalcArmEntryYieldCrossing(junction, arm);
    exitMeasured[i] = CalcArmExitCircleCrossing(junction, arm);
    MeasureArmEntryRadius(junction, arm);
    h.L = flare.EffectiveFlareLength;
    h.E = Distance2D(&arm->EntryIntersect.IslandIntersect, &arm->EntryIntersect.PointB);
    h.R = (arm->CalculationFlags & kArmCalcEntryRadius) ? arm->EntryIntersect.EntryRadius : 0.0;
    h.ExitOnly = (arm->Flags & ARM_NoEntry) ? 1 : 0;
    h.D = 2.0 * (r->InscribedCircleRadius() + junction->CurbOffset);
    if (arm->HasEntry() && arm->CrossoverFound && arm->CalculatedEntry.OuterCurbLine.GetFirstVertex())
      h.D = CalcArmInscribedCircleDiameter(junction, arm);
  }
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    if (!arm) continue;
    JunctionArm *next = junction->ArmTable[(i + 1) % n].Arm;
    if (next && (next->Flags & 0x2000u)) next = nullptr;
    // Without both centre-line tangents there is nothing to measure the angle between: not measurable,
    // rather than an angle to whatever direction an unmeasured tangent was left at.
    if (!entryMeasured[i] || !exitMeasured[(i + 1) % n]) next = nullptr;
    CalcArmEntryAngle(junction, arm, next);
    arm->HUDValues.PHI = std::fabs(arm->EntryIntersect.Flare.EntryAngle) * kRadiansToDegrees;
  }
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    if (!arm) continue;
    JunctionArmHUDValues &h = arm->HUDValues;
    h.ApproachWidth1 = arm->EffectiveTotalApproachLanes() * arm->RoadApproachLaneWidth;
    h.ApproachHalfWidth1 = GetArmApproachHalfWidthPoints(junction, arm, nullptr, nullptr);
    double sharpness = 0.0;
    CalcArmEffectiveFlareLength(junction, arm, h.ApproachHalfWidth1, false, &h.FlareLength1, &sharpness);
    h.AlwaysZero = 0.0;
    h.SplitterIslandMarker = (arm->Flags & ARM_SplitterIsland) ? 1 : 0;
    h.DistanceToNextExit = h.KerbOffsetSum = 0.0;
    if (JunctionArm *next = FindNextArmWithExit(junction, arm, n)) {
      h.DistanceToNextExit = Distance2D(&arm->EntryIntersect.IslandIntersect, &next->ExitIntersect.IslandIntersect);
      h.KerbOffsetSum = DistancePointToPolyline(&next->CalculatedExit.OuterDefinitionLine, &next->ExitIntersect.PointB) +
                        DistancePointToPolyline(&arm->CalculatedEntry.OuterDefinitionLine, &arm->EntryIntersect.PointB);
    }
  }
  ConvertCapacityValuesToMetres(junction, n);
}

uint32_t SuspectCapacityValues(const JunctionArm *arm) {
  if (!arm) return 0;
  uint32_t suspect = 0;
  if (!(arm->CalculationFlags & kArmCalcEntryRadius)) suspect |= SUSPECT_EntryRadius;
  if (arm->ConflictMethodUsed <= 0) suspect |= SUSPECT_EntryAngleUnmeasured;
  if (arm->Flags & kArmConflictMethodFallback) suspect |= SUSPECT_EntryAngleOtherMethod;
  return suspect;
}

int32_t PostSuspectCapacityWarnings(Junction *junction, uint32_t n) {
  if (!junction) return 0;
  DropWarningSymbolList(&junction->WarningSymbols);
  const uint32_t shown = JHUD_On | JHUD_CapacityGeometry;
  if (!AsRoundabout(junction) || (junction->HUDData.Flags & shown) != shown) return 0;
  // Built apart and placed clear of the grips before it joins the junction, so that its own grips (at
  // places not yet settled) take no room.
  LinkedList built{};
  int32_t count = 0;
  n = std::min<uint32_t>(n, kJunctionArmSlots);
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    if (!arm || (arm->Flags & (ARM_Deleted | ARM_NoEntry))) continue;
    const uint32_t suspect = SuspectCapacityValues(arm);
    if (!suspect) continue;
    const JunctionArmIntersect &entry = arm->EntryIntersect;
    const sPoint &inner = entry.IslandIntersect, &kerb = entry.PointB;
    const sPoint mouth{(inner.x + kerb.x) / 2.0, (inner.y + kerb.y) / 2.0, (inner.z + kerb.z) / 2.0};
    const struct {
      uint32_t bit;
      int16_t test;
      const sPoint *at;
    } warnings[] = {{SUSPECT_EntryRadius, kWarningSuspectEntryRadius, &kerb},
                    {SUSPECT_EntryAngleUnmeasured, kWarningSuspectEntryAngleUnmeasured, &mouth},
                    {SUSPECT_EntryAngleOtherMethod, kWarningSuspectEntryAngleOtherMethod, &mouth}};
    char16_t name[kArmWarningTextChars], side[kArmWarningTextChars], lane[kArmWarningTextChars];
    FormatArmWarningTexts(junction, 0, 0, arm, name, int32_t(sizeof(name)), side, int32_t(sizeof(side)), lane,
                          int32_t(sizeof(lane)));
    for (const auto &w : warnings) {
      if (!(suspect & w.bit)) continue;
      if (AddWarningSymbol(&built, 0, w.test, int16_t(arm->ArmIndex), 0, name, side, lane, nullptr, nullptr, nullptr,
                           nullptr, w.at, nullptr, &junction->HostData, nullptr) == 1)
        ++count;
    }
  }
  if (built.Head) {
    DwgEntityGripList grips{};
    DefineJunctionGrips(junction, &grips);
    FixupWarningSymbolPosition(junction, &built, &grips);
    ReleaseDwgEntityGripList(&grips);
  }
  MergeLLists(&junction->WarningSymbols, &built);
  return count;
}

// ---- Entry path radius -------------------------------------------------------------------------------

double CalcCircleTangentToIsland(const Junction *junction, const sPoint *p, double direction, double radius,
                                 sPoint *centre) {
  if (!junction || !p) return 0.0;
  const double side = junction->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
  const double nx = -std::sin(direction) * side, ny = std::cos(direction) * side;  // the normal
  const sPoint q{p->x + radius * nx, p->y + radius * ny, 0.0};
  // O = p + t n with |O - Q| = |O - C|: t = (|P - C|^2 - |P - Q|^2) / (2 n . (Q - C))... solved directly.
  const sPoint &c = junction->Location;
  const double px = p->x - c.x, py = p->y - c.y;
  // |p + t n - q|^2 = |p + t n - c|^2, with p - q = -r n: (t - r)^2 = |pc + t n|^2 = |pc|^2 + 2 t (pc . n) + t^2
  const double dot = px * nx + py * ny;
  const double denominator = -2.0 * radius - 2.0 * dot;
  // No circle when the normal runs straight at the centre the radius away (the two distances cannot
  // be told apart): judged against the lengths compared and the rounding of where they lie.
  if (std::fabs(radius + dot) <= LengthTolerance(std::max(std::fabs(radius), std::hypot(px, py)), PlanMagnitude({p, &c})))
    return 0.0;
  const double t = (px * px + py * py - radius * radius) / denominator;
  const sPoint o{p->x + t * nx, p->y + t * ny, 0.0};
  (void)q;
  if (centre) *centre = o;
  return Distance2DSQRD(p, &o);
}

void CalcArmEntryPathRadius(Junction *junction, JunctionArm *arm) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || !arm) return;
  JunctionArmFlare &flare = arm->EntryIntersect.Flare;
  flare.Radius = 0.0;
  flare.EntryPathSpeed = 0.0;
  const JunctionVehiclePathSettings &p = junction->VehiclePathSettings;
  const double c = IslandClearance(r, p);
  const double entryOffset = std::max(0.0, p.EntryOffset), startOffset = std::max(0.0, p.StartOffset);
  const JunctionArmIntersect &e = arm->EntryIntersect;
  if (p.StartDistanceFromIntersect > Station(&arm->AdjustedAlignment, &e.IslandIntersect)) return;
  const double s = DrivingSideFactor(junction);
  const JunctionArmCalculatedSide &lines = arm->CalculatedEntry;
  sPLine path1, path2;
  auto build = [&](sPLine *target, const sPLine &source, double startValue, double yieldValue) {
    sPLineVertex *first = source.GetFirstVertex(), *last = source.GetLastVertex(), *yield = nullptr;
    if (!first || first == last) return false;
    MinDistanceTosPLine(&source, &e.YieldIntersect, nullptr, nullptr, &yield, nullptr, nullptr);
    sPLineVertex *vertices[3] = {first, nullptr, nullptr};
    // VariableOffsetPolyline lays positive offsets to the left; these are given to the right of travel.
    double offsets[3] = {-startValue, 0.0, 0.0};
    int32_t count = 1;
    if (yield && yield != first && yield != last) {
      vertices[count] = yield;
      offsets[count++] = -yieldValue;
    }
    vertices[count] = last;
    offsets[count++] = -yieldValue;
    return VariableOffsetPolyline(target, &source, vertices, offsets, count, 0.0, nullptr, 0) == 1 && target->GetFirstVertex();
  };
  double curb = (p.CalculationType & kFastestPathLessCurbOffset) ? s * junction->CurbOffset : 0.0;
  const bool made = build(&path1, lines.InnerDefinitionLine, s * startOffset, s * entryOffset) &&
                    build(&path2, lines.OuterDefinitionLine, -s * startOffset + curb, -s * entryOffset + curb);
  if (made) {
    double islandRadius = r->CentreIslandDiameter / 2.0 + c;
    if (p.CalculationType & kFastestPathFromApron) islandRadius += r->ApronWidth;
    const double k = GetArmCurbWidth(junction, arm);
    const double from = Station(&path1, &e.IslandIntersect) - p.StartDistanceFromIntersect;
    sPLineVertex *start = path1.GetFirstVertex(), *segment = nullptr;
    sPoint ignored{};
    double rest = 0.0;
    if (from > 0.0 && GetPointAlongOnsPLine(&path1, nullptr, 0.0, 0, 0, from, &segment, &rest, &ignored, nullptr) == 1 && segment)
      start = segment;
    // The station lies on path line 1, so a search that finds no segment for it has met the line's end
    // (the island intersect, where the line ends, its length summed a hair shorter in some drawing units
    // and turns): the walk starts on the last segment, not back at the line's first vertex.
    else if (from > 0.0 && path1.GetLastVertex()->Prev)
      start = path1.GetLastVertex()->Prev;
    double b = -99.0;
    bool firstArc = true;
    for (sPLineVertex *v = start; v && v->Next; v = v->Next) {
      const double a = LineAngle(&v->Next->Point, &v->Point);
      sPoint O{};
      const double rho2 = CalcCircleTangentToIsland(junction, &v->Point, a, islandRadius, &O);
      if (b < 0.0) b = rho2 / 2.0;
      if (!(b < rho2)) continue;
      const double rho = Distance2D(&O, &v->Point);
      const double toC = LineAngle(&O, &junction->Location);
      const sPoint E{O.x + rho * std::cos(toC), O.y + rho * std::sin(toC), 0.0};
      const sPoint mid{(v->Point.x + E.x) / 2.0, (v->Point.y + E.y) / 2.0, 0.0};
      const double toMid = LineAngle(&O, &mid);
      const sPoint M{O.x + rho * std::cos(toMid), O.y + rho * std::sin(toMid), 0.0};
      if (firstArc && (junction->TraceFlags & (1u << 30))) {
        if (sPLine *trace = GetNextTraceLine(junction)) {
          AppendPointToPolyline(trace, &v->Point, false);
          AppendPointToPolyline(trace, &M, false);
          AppendPointToPolyline(trace, &E, false);
        }
        firstArc = false;
      }
      sPoint nearest{};
      MinDistanceTosPLine(&path1, &O, &nearest, nullptr, nullptr, nullptr, nullptr);
      if (PointInCircle(&nearest, k / 1.9, &v->Point) > 0.0) {
        b = rho2;
        continue;
      }
      sPLine crossings;
      const int32_t hits = IntersectsPLineAnd3PointArc(&crossings, &path2, v->Point, M, E, nullptr, nullptr);
      crossings.Drop();
      if (hits < 1) {
        flare.ArcStart = v->Point;
        flare.Centre = O;
        flare.ArcMid = M;
        flare.ArcEnd = E;
        flare.Radius = rho;
        flare.EntryPathSpeed = CalcSpeedFromRadius(rho / JunctionUnitFactor(junction) / 1e6, 0.0) * 1e-6;
      }
      break;
    }
    if ((junction->TraceFlags & (1u << 30))) {
      AddJunctionTraceLine(junction, &path1);
      AddJunctionTraceLine(junction, &path2);
    }
  }
  path1.Drop();
  path2.Drop();
}

void EqualiseArmShortInnerLines(Junction *junction, JunctionArm *arm, sPLine *entryLine, sPLine *exitLine) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || !arm || !entryLine || !exitLine || !entryLine->GetFirstVertex() || !exitLine->GetFirstVertex()) return;
  const double mm = MelbrinCadEntity::_1mm(junction);
  if (arm->RoadCentreGapWidth > mm || !arm->HasEntry() || !arm->HasExit(r)) return;
  const sPoint &c = junction->Location;
  const double de = Distance2D(&c, &entryLine->GetFirstVertex()->Point), dx = Distance2D(&c, &exitLine->GetFirstVertex()->Point);
  // The distances themselves are compared with the 10 cm, not their squares.
  if (std::fabs(de - dx) <= 100.0 * mm) return;
  sPLine *L = de < dx ? entryLine : exitLine;
  const sPoint Q = (de < dx ? exitLine : entryLine)->GetFirstVertex()->Point;
  const sPoint P = L->GetFirstVertex()->Point;
  sPLine rebuilt;
  bool copying = false;
  for (sPLineVertex *v = arm->AdjustedAlignment.GetFirstVertex(); v; v = v->Next) {
    if (!copying && Distance2D(&v->Point, &Q) <= mm) copying = true;
    if (copying && Distance2D(&v->Point, &P) <= mm) break;
    if (copying) AppendPolylineVertexCopy(&rebuilt, v);
  }
  if (!rebuilt.GetFirstVertex()) return;
  AppendPolylineVertices(&rebuilt, L, true);
  L->Drop();
  JoinsPLines(L, &rebuilt, 0, 1);
  rebuilt.Drop();
}
