/*
** Sign placement: a location's reference line or circle, its datum along it, the sideways and lengthwise
** offsets, its direction, the ground point that stands for the post base, and the plan layout of its
** plates; the inverse (offsets from a point) for grips and moved host blocks.
**
** Surprising on purpose:
**   - Reference lines run from the far end of the arm towards the roundabout, so the longitudinal offset
**     is measured backwards along them, away from the junction.
**   - The exit side uses the entry machinery with the side factor negated and its direction turned round.
**   - Only the entry placement warns when the offset runs off the line; the exit fails silently.
**   - The face count of the plan layout is clamped to 1..360: a face angle above 360 degrees would give no
**     face at all, and a tiny one hundreds of thousands of faces.
*/
#include "jtn/JTN_Signage.h"

#include "clay/CLAY_SCHAR.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_RoadSurface.h"
#include "jtn/JTN_SlipLanes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kArmAdditionalLane = 0x2;  // JunctionArm::Flags2
constexpr uint32_t kIslandTailMovesCentre = 0x10000;  // JunctionIsland::Flags
constexpr int16_t kWarningSignBeyondBlendPoint = 158;

bool HasVertices(const sPLine &line) { return line.GetFirstVertex() != nullptr; }

double PlanDistance(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }

sPoint VectorAt(const sPoint &p, double d, double a) {
  sPoint out;
  VectorEnd(&p, d, a, &out);
  return out;
}

JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Header.StructID == STRUCTID_JunctionRoundabout ? static_cast<JunctionRoundabout *>(junction)
                                                                             : nullptr;
}

// The crossing of one side: present when the arm has crossings and its outer line has vertices.
bool HasCrossing(const JunctionArm *arm, const JunctionArmCrossing &crossing) {
  return (arm->Flags & ARM_PedestrianCrossing) && HasVertices(crossing.OuterLine);
}

// Where the additional lane of a side begins: the last intersection of its outer definition line with a
// segment from the last lane marking's end onwards.
sPoint AdditionalLaneStart(const JunctionArm *arm, const JunctionArmCalculatedSide &side, bool upwards) {
  sPoint p0 = arm->EntryIntersect.IslandIntersect;
  const sPoint p1 = arm->EntryIntersect.PointB;
  const double a = CalcAngle(&p0, &p1), d = PlanDistance(p0, p1);
  for (int32_t i = 0; i < kJunctionArmLanes; ++i) {
    const JunctionArmLane &lane = side.Lane[upwards ? i : kJunctionArmLanes - 1 - i];
    if (const sPLineVertex *last = lane.LaneMarkingLine.GetLastVertex()) p0 = last->Point;
  }
  const sPoint end = VectorAt(p0, 1.1 * d, a);
  sPLine hits;
  sPoint result{0.0, 0.0, 0.0};
  if (IntersectsPLineAndLine(&hits, &side.OuterDefinitionLine, p0, end, false, nullptr, nullptr) >= 1)
    if (const sPLineVertex *v = hits.GetLastVertex()) result = v->Point;
  hits.Drop();
  return result;
}

}  // namespace

bool SignageArmDatum(const Junction *junction, const JunctionArm *arm, const SignageConfig &cfg, bool entry, sPoint *datum) {
  const JunctionArmCalculatedSide &side = entry ? arm->CalculatedEntry : arm->CalculatedExit;
  const JunctionArmIntersect &in = entry ? arm->EntryIntersect : arm->ExitIntersect;
  const int32_t lateral = cfg.LateralMethod;
  int32_t method = cfg.LongitudalMethod;
  if (method == 22) method = HasCrossing(arm, arm->EntryCrossing) ? 21 : 20;
  if (method == 25) method = (arm->Flags2 & kArmAdditionalLane) ? 24 : 20;
  sPoint a, b;
  bool fromB = lateral == 12 || lateral == 13;
  switch (method) {
    case 20:
      if (entry) {
        const sPLineVertex *last = side.YieldLine.GetLastVertex();
        if (!last) return false;
        a = last->Point;
      } else {
        a = in.PointB;
      }
      b = in.IslandIntersect;
      break;
    case 21: {
      const JunctionArmCrossing &crossing = entry ? arm->EntryCrossing : arm->ExitCrossing;
      if (!HasCrossing(arm, crossing)) return false;
      const sPLine &line = entry ? crossing.OuterLine : crossing.InnerLine;
      if (!HasVertices(line)) return false;
      a = line.GetLastVertex()->Point;
      b = line.GetFirstVertex()->Point;
      fromB = fromB || lateral == 14;
      break;
    }
    case 23:
      *datum = junction->Location;
      return true;
    case 24:
      if (!(arm->Flags2 & kArmAdditionalLane) || (entry && !HasVertices(side.YieldLine))) return false;
      b = in.IslandIntersect;
      a = AdditionalLaneStart(arm, side, (entry ? arm->EntryAdditionalLaneLength : arm->ExitAdditionalLaneLength) > 0.0);
      break;
    default:
      return false;
  }
  if (!entry && lateral == 14 && method != 21) {
    *datum = arm->IntersectPoint;
    return true;
  }
  *datum = fromB ? b : a;
  return true;
}

namespace {

void WarnBeyondBlendPoint(Junction *junction, JunctionArm *arm, MelbrinSignageLocation *location) {
  AddWarningSymbol(&junction->HostData.WarningSymbols, 0, kWarningSignBeyondBlendPoint, int16_t(arm->ArmIndex), 0,
                   sCharPtr(arm->Name), sCharPtr(location->Name), nullptr, nullptr, nullptr, nullptr, nullptr,
                   &location->Location, nullptr, &junction->HostData, nullptr);
}

// A post set out from the entry kerb of an arm with a slip lane stands in the slip lane's roadway (or on
// its island) while the slip lane's outer kerb runs beside the entry between the kerb and the post's
// place: it goes the same offset beyond that kerb, onto the verge. Elsewhere the post stays at `at`.
sPoint BeyondSlipLane(const JunctionArm *arm, const sPoint &baseline, const sPoint &at, double offset) {
  const sPLine &slip = arm->CalculatedEntry.SlipLaneOuterDefinitionLine;
  const double across = PlanDistance(baseline, at);
  if (!arm->HasSlipLanes() || !HasVertices(slip) || !(across > 0.0)) return at;
  const sPoint out{(at.x - baseline.x) / across, (at.y - baseline.y) / across, 0.0};
  // As far out as a slip lane with its island reaches beside the entry.
  const double reach = offset + 4.0 * GetSlipLaneWidth(arm) + arm->ArmSlipLane.Curve.MaxIslandWidth;
  const sPoint far{baseline.x + out.x * reach, baseline.y + out.y * reach, baseline.z};
  sPLine hits;
  double nearest = reach;
  sPoint kerb{};
  if (IntersectsPLineAndLine(&hits, &slip, baseline, far, false, nullptr, nullptr) >= 1)
    for (const sPLineVertex *h = hits.GetFirstVertex(); h; h = h->Next)
      if (PlanDistance(baseline, h->Point) < nearest) {
        nearest = PlanDistance(baseline, h->Point);
        kerb = h->Point;
      }
  hits.Drop();
  // A kerb met no nearer than the post itself: the post is in the slip lane's roadway. It goes square off
  // the slip lane's kerb there, away from the entry.
  double direction = 0.0;
  if (!(nearest < reach) || nearest < across ||
      MinDistanceTosPLine(&slip, &kerb, nullptr, nullptr, nullptr, nullptr, &direction) != 1)
    return at;
  double side = direction - kPi / 2.0;
  if (std::cos(side) * out.x + std::sin(side) * out.y < 0.0) side += kPi;
  sPoint post = VectorAt(kerb, offset, side);
  post.z = at.z;
  return post;
}

// Entry (position 1) and exit (position 5) placement.
bool PlaceOnArmSide(MelbrinSignageLocation *location, bool entry) {
  Junction *junction = location->LinkedJunction;
  JunctionArm *arm = location->LinkedArm;
  if (!junction || !arm) return false;
  const SignageConfig &cfg = location->SignageConfig;
  const double s = DrivingSideFactor(junction);
  double o = cfg.LateralOffset, q = entry ? s : -s;
  const JunctionArmCalculatedSide &side = entry ? arm->CalculatedEntry : arm->CalculatedExit;
  const sPLine *line = nullptr;
  switch (cfg.LateralMethod) {
    case 11:
      o += junction->CurbOffset;
      [[fallthrough]];
    case 10:
      line = &side.OuterDefinitionLine;
      break;
    case 12:
    case 13:
      line = &side.ExtendedInnerLine;
      q = -q;
      break;
    case 14:
      line = &arm->AdjustedAlignment;
      break;
    case 60:
      if (!entry) return false;
      line = &side.ExtendedInnerLine;
      q = -q;
      break;
    case 61:
      // Over the additional lane: half a lane in from the nearside kerb line, towards the carriageway.
      if (!entry || arm->EntryIntersect.AdditionalLanes < 1) return false;
      o += arm->EntryLaneWidth * 0.5;
      line = &side.OuterDefinitionLine;
      q = -q;
      break;
    case 62:
    case 63:
    case 64:
    case 65: {
      const int32_t k = cfg.LateralMethod - 62;
      if (!entry || arm->EffectiveTotalEntryLanes(false) <= k) return false;
      // Over the centre of entry lane k: lanes are counted from the offside line across the carriageway,
      // the side away from the offside posts of methods 12 and 13.
      o = k * arm->EntryLaneWidth + o + arm->EntryLaneWidth * 0.5;
      line = &side.ExtendedInnerLine;
      break;
    }
    default:
      return false;
  }
  if (!HasVertices(*line)) return false;

  sPoint datum;
  if (!SignageArmDatum(junction, arm, cfg, entry, &datum)) return false;
  location->OriginPoint = datum;
  double t = 0.0;
  if (MinDistanceTosPLine(line, &datum, nullptr, nullptr, nullptr, &t, nullptr) != 1) return false;
  const double length = sPLineLength(line, nullptr);
  if (cfg.LongitudalOffset > length || t - cfg.LongitudalOffset < 0.0) {
    location->Location = line->GetFirstVertex()->Point;
    if (entry) WarnBeyondBlendPoint(junction, arm, location);
    return false;
  }
  sPoint baseline;
  if (GetPointAlongOnsPLine(const_cast<sPLine *>(line), nullptr, 0.0, 0, 0, t - cfg.LongitudalOffset, nullptr, nullptr,
                            &baseline, nullptr) != 1 &&
      MinDistanceTosPLine(line, &location->Location, &baseline, nullptr, nullptr, nullptr, nullptr) != 1)
    return false;
  location->BaselinePoint = baseline;

  // The post stands the offset square off the reference line at the baseline point. (Read off an offset
  // of the whole line, a post near the line's end landed where that offset's end had been trimmed or
  // its corners mitred, a tenth of a metre off its offset.) The direction is the reference line's there.
  double direction = 0.0;
  if (MinDistanceTosPLine(line, &baseline, nullptr, nullptr, nullptr, nullptr, &direction) != 1) return false;
  sPoint at = VectorAt(baseline, o * q, direction - kPi / 2.0);  // a positive side is right of travel
  at.z = baseline.z;
  if (entry && (cfg.LateralMethod == 10 || cfg.LateralMethod == 11) && o > 0.0)
    at = BeyondSlipLane(arm, baseline, at, o);
  location->Location = at;
  location->Alignment = entry ? direction : direction + kPi;
  location->TrafficDirection = location->Alignment;
  return true;
}

double IslandEdgeRadius(const JunctionRoundabout *r) {
  return r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset;
}

// Around the roundabout (positions 2, 3, 4).
bool PlaceAroundRoundabout(MelbrinSignageLocation *location) {
  Junction *junction = location->LinkedJunction;
  JunctionArm *arm = location->LinkedArm;
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || junction->Type != JUNCTION_Roundabout) return false;
  const SignageConfig &cfg = location->SignageConfig;
  const double s = DrivingSideFactor(junction);
  const sPoint &c = junction->Location;
  double a = 0.0;
  switch (cfg.PositionMethod) {
    case 2:
      a = arm->RotationAngle;
      break;
    case 3: {
      const JunctionArm *next = GetNextArm(junction, arm, kArmEntryWalkMask);
      if (!next || next == arm) return false;
      a = CalcAngle(&arm->EntryIntersect.IslandIntersect, &next->ExitIntersect.IslandIntersect) - s * kPi / 2.0;
      break;
    }
    default:
      a = CalcAngle(&c, &arm->EntryIntersect.ReferencePoint[3]);
      break;
  }
  const double R = r->InscribedCircleRadius();
  double base = 0.0, post = 0.0;
  double alignment = a + kPi;
  switch (cfg.LateralMethod) {
    case 10:
      base = R;
      post = R + cfg.LateralOffset;
      alignment = a;
      break;
    case 11:
      base = R + junction->CurbOffset;
      post = base + cfg.LateralOffset;
      alignment = a;
      break;
    case 12:
      base = IslandEdgeRadius(r);
      post = base - cfg.LateralOffset;
      break;
    case 13:
      base = r->CentreIslandDiameter / 2.0;
      post = base - cfg.LateralOffset;
      break;
    default:
      return false;
  }
  location->Alignment = alignment;
  location->BaselinePoint = VectorAt(c, base, a);
  location->OriginPoint = VectorAt(c, post, a);
  if (cfg.LongitudalOffset != 0.0 && post != 0.0) {
    a += cfg.LongitudalOffset / post * s;
    location->BaselinePoint = VectorAt(c, base, a);
  }
  location->Location = VectorAt(c, post, a);
  return true;
}

}  // namespace

bool SplitterIslandFrame(const Junction *junction, const JunctionArm *arm, int32_t method, sPoint *p, double *a1,
                         double *a2) {
  if (!junction || !arm || !(arm->Flags & ARM_SplitterIsland)) return false;
  const JunctionIsland &island = arm->SplitterIsland;
  const sPoint &k1 = island.ArcGroups[0].Centre, &k2 = island.ArcGroups[1].Centre;
  const sPoint &m1 = island.ArcGroups[2].Centre, &m2 = island.ArcGroups[3].Centre;
  const bool b = island.Flags & kIslandTailMovesCentre;
  const double s = DrivingSideFactor(junction);
  switch (method) {
    case 50:
      *p = k1;
      *a1 = CalcAngle(&k1, &k2);
      *a2 = CalcAngle(&k1, &m1);
      return true;
    case 51:
      *p = k2;
      *a1 = CalcAngle(&k2, &k1);
      *a2 = CalcAngle(&k2, b ? &m1 : &m2);
      return true;
    case 52:
      *p = m1;
      *a2 = CalcAngle(&m1, &k1);
      *a1 = b ? *a2 + s * kPi / 2.0 : CalcAngle(&m1, &m2);
      return true;
    case 53:
      *p = b ? m1 : m2;
      *a2 = CalcAngle(p, &k2);
      *a1 = b ? *a2 - s * kPi / 2.0 : CalcAngle(&m2, &m1);
      return true;
    default:
      return false;
  }
}

namespace {

bool PlaceOnSplitterIsland(MelbrinSignageLocation *location) {
  sPoint p;
  double a1 = 0.0, a2 = 0.0;
  const int32_t method = location->SignageConfig.PositionMethod;
  if (!SplitterIslandFrame(location->LinkedJunction, location->LinkedArm, method, &p, &a1, &a2)) return false;
  const SignageConfig &cfg = location->SignageConfig;
  sPoint at = p;
  if (cfg.LateralOffset != 0.0) at = VectorAt(at, cfg.LateralOffset, a1);
  if (cfg.LongitudalOffset != 0.0) at = VectorAt(at, cfg.LongitudalOffset, a2);
  at.z = p.z;
  location->Location = at;
  location->Alignment = method == 50 || method == 53 ? a2 + kPi : a2;
  location->TrafficDirection = location->Alignment;
  return true;
}

// The projection of p onto the line, or false when the line is empty.
bool ProjectOnto(const sPLine &line, const sPoint &p, sPoint *out) {
  return HasVertices(line) && MinDistanceTosPLine(&line, &p, out, nullptr, nullptr, nullptr, nullptr) == 1;
}

const JunctionArmSurfaceConstruction *SurfaceRecord(const Junction *junction, const JunctionArm *arm) {
  if (!arm) return nullptr;
  for (const JunctionArmSurfaceConstruction &record : junction->SurfaceConstruction.Arms)
    if (record.Arm == arm) return &record;
  return nullptr;
}

// The ground point on the circulatory carriageway's crown line for a post at p: p itself while the
// surface lines are off; on the primary crown circle in the circle modes; else the nearest point of the
// island-to-island line, joined arm pair by arm pair as the drawing joins them (the centre when no pair
// gives a line).
sPoint CirculatoryCrownPoint(JunctionRoundabout *r, const sPoint &p) {
  const JunctionCrownLines &config = r->CrownLines;
  if (!(config.Flags & kSurfaceLinesEnabled)) return p;
  const sPoint &c = r->Location;
  if (!(config.Flags & kSurfaceIslandToIsland)) {
    const double inner = r->CentreIslandDiameter / 2.0 + r->ApronWidth;
    return VectorAt(c, (r->InscribedCircleRadius() - inner) * config.Primary.Fraction + inner, CalcAngle(&c, &p));
  }
  const double mm = MelbrinCadEntity::_1mm(r);
  const uint32_t n = std::min<uint32_t>(CountJunctionArmList(r), kJunctionArmSlots);
  sPLine crown;
  // Each join but the last drops its end, which the next join starts with; the last keeps it, so the
  // line closes on its first vertex and a post beside the first arm is not measured to a gap.
  for (uint32_t k = 0; k < n; ++k)
    if (JunctionArm *arm = r->ArmTable[k].Arm) AddIslandToIslandJoin(r, arm, 300.0 * mm, 0.0, &crown, k + 1 < n);
  sPoint on = c;
  ProjectOnto(crown, p, &on);
  crown.Drop();
  return on;
}

void SetDatumPoint(MelbrinSignageLocation *location) {
  Junction *junction = location->LinkedJunction;
  JunctionArm *arm = location->LinkedArm;
  const SignageConfig &cfg = location->SignageConfig;
  location->DatumPoint = location->Location;
  const int32_t position = cfg.PositionMethod;
  JunctionRoundabout *r = Roundabout(junction);
  if (position >= 2 && position <= 4 && r) {
    const sPoint &c = junction->Location;
    const double towards = CalcAngle(&c, &location->Location);
    switch (cfg.HeightMethod) {
      case 30:
        location->DatumPoint = location->BaselinePoint;
        break;
      case 31:
        location->DatumPoint = CirculatoryCrownPoint(r, location->Location);
        break;
      case 32:
        if (junction->CurbOffset == 0.0)
          location->DatumPoint = location->BaselinePoint;
        else if (cfg.LateralMethod == 10)
          location->DatumPoint = VectorAt(c, r->InscribedCircleRadius(), towards);
        else if (cfg.LateralMethod == 11)
          location->DatumPoint = VectorAt(c, r->InscribedCircleRadius() + junction->CurbOffset, towards);
        else if (cfg.LateralMethod == 12 || cfg.LateralMethod == 13)
          location->DatumPoint = location->BaselinePoint;
        break;
      default:
        break;
    }
    return;
  }
  if (position >= 50 && position <= 53) return;
  switch (cfg.HeightMethod) {
    case 30:
      location->DatumPoint = location->BaselinePoint;
      break;
    case 31: {
      const JunctionArm *owner = position == 5 ? GetPreviousArm(junction, arm, kArmEntryWalkMask) : arm;
      if (const JunctionArmSurfaceConstruction *record = SurfaceRecord(junction, owner))
        ProjectOnto(record->ArmConstructionStockdaleCrownLine, location->Location, &location->DatumPoint);
      break;
    }
    case 32:
      if (cfg.LateralMethod == 10 || cfg.LateralMethod == 11) {
        if (junction->CurbOffset == 0.0) {
          location->DatumPoint = location->BaselinePoint;
        } else {
          const double d = PlanDistance(location->Location, location->BaselinePoint) - junction->CurbOffset;
          location->DatumPoint =
              VectorAt(location->Location, d, CalcAngle(&location->Location, &location->BaselinePoint));
        }
      } else if (cfg.LateralMethod == 12 || cfg.LateralMethod == 13) {
        sPoint p0, p1;
        const bool has0 = arm && (arm->Flags & ARM_SplitterIsland) && ProjectOnto(arm->SplitterIsland.KerbLine0, location->Location, &p0);
        const bool has1 = arm && (arm->Flags & ARM_SplitterIsland) && ProjectOnto(arm->SplitterIsland.KerbLine1, location->Location, &p1);
        if (has0 && has1)
          location->DatumPoint =
              PlanDistance(location->Location, p0) < PlanDistance(location->Location, p1) ? p0 : p1;
        else if (has0 || has1)
          location->DatumPoint = has0 ? p0 : p1;
        else
          location->DatumPoint = location->BaselinePoint;
      } else if (cfg.LateralMethod == 14 && arm) {
        ProjectOnto(arm->AdjustedAlignment, location->Location, &location->DatumPoint);
      }
      break;
    case 33:
      break;
    case 34:
      if (arm) ProjectOnto(arm->AdjustedAlignment, location->Location, &location->DatumPoint);
      break;
    default:
      break;
  }
}

}  // namespace

int32_t PlaceSignageLocation(MelbrinSignageLocation *location) {
  if (!location) return -1;
  location->Flags &= ~uint32_t(SIGNAGE_PlaceFailed);
  // Offsets come from drawings and the user: a non-finite one would place the post nowhere and call
  // it placed.
  const SignageConfig &cfg = location->SignageConfig;
  const bool finite = std::isfinite(cfg.LateralOffset) && std::isfinite(cfg.LongitudalOffset);
  bool ok = false;
  switch (finite ? cfg.PositionMethod : 0) {
    case 1:
      ok = PlaceOnArmSide(location, true);
      break;
    case 2:
    case 3:
    case 4:
      ok = PlaceAroundRoundabout(location);
      break;
    case 5:
      ok = PlaceOnArmSide(location, false);
      break;
    case 50:
    case 51:
    case 52:
    case 53:
      ok = PlaceOnSplitterIsland(location);
      break;
    default:
      break;
  }
  if (!ok || !std::isfinite(location->Location.x) || !std::isfinite(location->Location.y)) {
    location->Flags |= SIGNAGE_PlaceFailed;
    return -1;
  }
  SetDatumPoint(location);
  return 1;
}

// ---- Plan layout ------------------------------------------------------------------------------------------

int32_t SignageFaceCount(double faceAngle) {
  if (!(faceAngle > 0.0)) return 4;
  const double n = std::trunc(360.0 / faceAngle);
  return int32_t(std::clamp(n, 1.0, 360.0));
}

namespace {

void GrowExtents(sPoint extents[5], const sPoint &p) {
  extents[1].x = std::max(extents[1].x, p.x);
  extents[1].y = std::max(extents[1].y, p.y);
  extents[2].x = std::min(extents[2].x, p.x);
  extents[2].y = std::max(extents[2].y, p.y);
  extents[3].x = std::min(extents[3].x, p.x);
  extents[3].y = std::min(extents[3].y, p.y);
  extents[4].x = std::max(extents[4].x, p.x);
  extents[4].y = std::min(extents[4].y, p.y);
}

bool IsShownSign(const MelbrinSignage *sign) { return sign->Flags & SIGNAGE_Shown; }

}  // namespace

void LayOutSignagePlates(MelbrinSignageLocation *location) {
  if (!location || !(location->Flags & SIGNAGE_Shown) || (location->Flags & SIGNAGE_PlaceFailed)) return;
  Junction *junction = location->LinkedJunction;
  const double s = DrivingSideFactor(junction), f = JunctionUnitFactor(junction);
  const int32_t n = SignageFaceCount(location->FaceAngle);
  const double stepDegrees = 360.0 / n, step = 2.0 * kPi / n;
  const double standOff = (location->PlateStandOff > 0.0 ? location->PlateStandOff : 300.0) * f * 1000.0;
  const sPoint &at = location->Location;
  const double sideways = location->Alignment + location->Rotation + s * kPi / 2.0;

  std::vector<MelbrinSignage *> signs;
  for (auto *sign = static_cast<MelbrinSignage *>(location->Signs.Head); sign;
       sign = static_cast<MelbrinSignage *>(sign->Header.Next))
    if (IsShownSign(sign)) signs.push_back(sign);

  for (int32_t k = 0; k < n; ++k) {
    std::vector<MelbrinSignage *> face;
    for (MelbrinSignage *sign : signs) {
      double rot = std::fmod(sign->Rotation * 180.0 / kPi, 360.0);
      if (rot < 0.0) rot += 360.0;
      const int32_t index = int32_t(std::floor((rot + stepDegrees / 2.0) / stepDegrees)) % n;
      if (index == k) face.push_back(sign);
    }
    if (face.empty()) continue;
    std::stable_sort(face.begin(), face.end(), [](const MelbrinSignage *a, const MelbrinSignage *b) {
      if (a->MountHeight != b->MountHeight) return a->MountHeight > b->MountHeight;
      return a->Height > b->Height;
    });
    const double e = modAngle(-(k * step * s));
    const double v = location->Alignment + kPi + location->Rotation + e;
    const double top = face.front()->MountHeight + face.front()->Height;
    for (MelbrinSignage *sign : face) {
      sign->PlanAngle = e;
      sPoint centre = VectorAt(at, top + standOff - sign->MountHeight - sign->Height / 2.0, v);
      if (sign->MountOffset != 0.0) centre = VectorAt(centre, -sign->MountOffset, sideways);
      sign->Extents[0] = centre;
      GetBoxCornerPoints(sign->Extents, v, sign->Height, sign->Width);
    }
  }

  location->Extents[0] = at;
  for (int32_t i = 1; i < 5; ++i) location->Extents[i] = at;
  const double postWidth = 2.0 * std::max(0.0, location->SignageConfig.PostRadius);
  for (MelbrinSignage *sign : signs) {
    sPoint foot[5];
    foot[0] = at;
    if (sign->MountOffset != 0.0) foot[0] = VectorAt(at, -sign->MountOffset, sideways);
    GetBoxCornerPoints(foot, location->Alignment + location->Rotation - s * sign->Rotation + kPi / 2.0, sign->Width,
                       postWidth);
    for (int32_t i = 1; i < 5; ++i) {
      GrowExtents(location->Extents, foot[i]);
      GrowExtents(location->Extents, sign->Extents[i]);
    }
  }
  location->LayoutFlags |= kSignageLaidOut;
}

void SignagePlatePosition(const MelbrinSignage *sign, sPoint *point, double *angle, double scale) {
  const MelbrinSignageLocation *location = sign ? sign->LinkedLocation : nullptr;
  if (!location || !point || !angle) return;
  const double s = DrivingSideFactor(location->LinkedJunction);
  *point = location->Location;
  if (sign->MountOffset != 0.0)
    *point = VectorAt(*point, -sign->MountOffset * scale, location->Alignment + location->Rotation + s * kPi / 2.0);
  *angle = location->Alignment + location->Rotation - s * sign->Rotation;
  if (location->SignageConfig.NumberOfPosts >= 1)
    *point = VectorAt(*point, -std::max(0.0, location->SignageConfig.PostRadius) * scale, *angle);
}
