/*
** The roundel elevation model, the arms' start levels and the controlled-entity upkeep of a junction
** (see jtn/JTN_Elevations.h). Ground levels come from the object enabler's surface service through its
** slot; an arm with both an alignment and a profile reference takes its level and grade from the host's
** profile service instead.
*/
#include "jtn/JTN_Elevations.h"

#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_PolylineWalks.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_CALC.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kCalcSurfaceBuilt = 32;      // CalculationState: the road-surface construction is current
constexpr int32_t kWholeDegrees = 360;
constexpr double kGradeSideLimitMetres = 10.0;  // a side sample further off in level than 10 m is rejected
constexpr uint32_t kArmStartFixed = 0x1;        // JunctionArmElevations::Flags: the start values are the user's
constexpr uint32_t kCrownLinesUsed = 0x1;
constexpr uint32_t kCrownLineFixedTwoThirds = 0x8;
// The mask also takes in the fixed-crown bit 8. Flags 5 reads as two crown lines (5 & 12 is 4),
// Flags 1 as one (1 & 12 is 0).
constexpr uint32_t kCrownLineCountBits = 0xC;
constexpr uint32_t kTwoCrownLines = 0x4;

JunctionRoundabout *RoundaboutRecord(void *record) {
  if (!IsJunctionObject(record)) return nullptr;
  auto *junction = static_cast<Junction *>(record);
  return junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

// The ground level at the point on the junction's design surface; false when the service gives none.
bool GroundLevel(JunctionRoundabout *r, const sPoint &point, double *level) {
  sPoint p = point;
  double h = 0.0;
  // Only a return of 1 with a finite level counts. On anything else *level stays as it was, which
  // lets callers pass a stored field directly and keep its old value on failure.
  if (GetGroundElevationAtPoint(r->HostData.Settings, r, 0, 0, &p, &h, 0.0, false) != 1 || !std::isfinite(h))
    return false;
  *level = h;
  return true;
}

// A negative distance steps backwards along the angle. The origin's z is carried over unchanged.
sPoint Along(const sPoint &origin, double distance, double angle) {
  return sPoint{origin.x + distance * std::cos(angle), origin.y + distance * std::sin(angle), origin.z};
}

// The start level and grade of an arm from ground samples at its blend point and 1 m either side along
// BlendPointAngle.
void ArmLevelsFromGround(JunctionRoundabout *r, JunctionArm *arm) {
  const double d = MelbrinCadEntity::_1m(r);
  double e0 = 0.0, e1 = 0.0, e2 = 0.0;
  // Without a level at the blend point itself nothing is written, so the arm keeps both its old
  // start level and its old grade.
  if (!GroundLevel(r, arm->BlendPoint, &e0)) return;
  arm->Elevations.ElevationAtStart = e0;
  const double limit = kGradeSideLimitMetres * d;
  // A side counts only if its sample exists and differs from e0 by less than the limit. A failed
  // sample leaves e1 at 0, but its gradient is then not picked below.
  const bool forward = GroundLevel(r, Along(arm->BlendPoint, d, arm->BlendPointAngle), &e1) && std::fabs(e0 - e1) < limit;
  const bool back = GroundLevel(r, Along(arm->BlendPoint, -d, arm->BlendPointAngle), &e2) && std::fabs(e0 - e2) < limit;
  // Both gradients are positive where the ground falls along BlendPointAngle. With the blend point
  // at 100.00 m and the point 1 m ahead at 99.98 m, gf is 0.02; with 100.04 m behind, gb is 0.04
  // and the mean stored is 0.03.
  const double gf = (e0 - e1) / d, gb = (e2 - e0) / d;
  arm->Elevations.GradeAtStart = forward && back ? (gf + gb) / 2.0 : forward ? gf : back ? gb : 0.0;
}

void ArmLevelsFromProfile(JunctionRoundabout *r, JunctionArm *arm) {
  sPoint ahead = Along(arm->BlendPoint, MelbrinCadEntity::_1m(r), arm->BlendPointAngle);
  double level = 0.0, grade = 0.0;
  // The blend point as the target: the grade comes signed for travel back towards it, as the ground
  // samples' grade is.
  sPoint blend = arm->BlendPoint;
  if (GetProfileElevationAtPoint(r->HostData.Settings, &arm->AlignmentCADObjectID, &arm->ProfileCADObjectID, &ahead,
                                 &blend, &level, &grade) != 1)
    return;
  // Level and grade are replaced together and only after success, so a failed profile query leaves
  // the arm's earlier pair intact.
  arm->Elevations.ElevationAtStart = level;
  arm->Elevations.GradeAtStart = grade;
}

// Searches from the first vertex, so with duplicate tags the earliest one wins.
sPLineVertex *FindTagged(const sPLine &line, int16_t tag) {
  for (sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next)
    if (v->Tag1 == tag) return v;
  return nullptr;
}

// The station of the point along the polyline; false when it cannot be formed.
bool Station(const sPLine &line, const sPoint &point, double *station) {
  *station = 0.0;
  return GetPointOnPolylineStation(&line, &point, station, nullptr, false) == 1;
}

// Two equal stations give a level grade instead of a division by zero.
double Grade(double z0, double s0, double z1, double s1) { return s1 == s0 ? 0.0 : (z1 - z0) / (s1 - s0); }

// Exit vertices carry 101 to 108 or the negative range -154 to -151, which includes the exit
// island's -152. FillSide uses this to pass over vertices of other tags lying between its two
// ends.
bool ExitSideTag(int16_t tag) {
  return (tag >= ELEVTAG_ExitStart && tag <= ELEVTAG_ExitCrownRoundel) || (tag >= -154 && tag <= -151);
}

// One side of an elevation line: the start vertex takes its arm's start level; the vertices walked
// from it to the roundel vertex take the level interpolated by station between the two.
void FillSide(JunctionRoundabout *r, JunctionArmSurfaceConstruction &c, int16_t startTag, int16_t roundelTag,
              bool entry) {
  sPLine &line = c.ArmConstructionAlignmentElevation;
  sPLineVertex *start = FindTagged(line, startTag);
  // Tag2 of the start vertex is the slot of its arm in ArmTable, so it is range-checked before it
  // is used as an index.
  if (!start || start->Tag2 < 0 || start->Tag2 >= kJunctionArmSlots) return;
  const JunctionArm *arm = r->ArmTable[start->Tag2].Arm;
  if (!arm) return;
  start->Point.z = arm->Elevations.ElevationAtStart;
  sPLineVertex *end = nullptr;
  // The entry side runs forwards from its start vertex to the roundel vertex and the exit side
  // runs backwards, so both are walked from the arm towards the roundel.
  for (sPLineVertex *v = entry ? start->Next : start->Prev; v && !end; v = entry ? v->Next : v->Prev)
    if (v->Tag1 == roundelTag) end = v;
  if (!end) return;
  // The roundel end's level is only read from the model here. Its own z is written by the last
  // pass of CalculateRoundelElevations.
  const double z1 = start->Point.z, z5 = CalcElevationOnRoundelPoint(r, &end->Point, 0);
  double s1 = 0.0, s5 = 0.0;
  // Stations are measured on the construction alignment, not on the elevation line whose z is
  // being filled. If either end has no station, only the start vertex has received its level.
  if (!Station(c.ArmConstructionAlignment, start->Point, &s1) || !Station(c.ArmConstructionAlignment, end->Point, &s5))
    return;
  const double g = Grade(z1, s1, z5, s5);
  // With z1 = 100 at station 0 and z5 = 102 at station 40, g is 0.05 and a vertex at station 10
  // gets 100.5. Entry vertices need a positive tag, exit vertices one that ExitSideTag accepts;
  // the others keep their z.
  for (sPLineVertex *v = entry ? start->Next : start->Prev; v && v != end; v = entry ? v->Next : v->Prev) {
    if (entry ? v->Tag1 <= 0 : !ExitSideTag(v->Tag1)) continue;
    double s = 0.0;
    if (Station(c.ArmConstructionAlignment, v->Point, &s)) v->Point.z = z1 + (s - s1) * g;
  }
}

// The crown point (7 or 107) on the grade from the crown start (3 or 103) to the crown's roundel point
// (8 or 108), by stations along the arm's crown line.
void FillCrownPoint(JunctionRoundabout *r, JunctionArmSurfaceConstruction &c, int16_t startTag, int16_t crownTag,
                    int16_t roundelTag) {
  sPLine &line = c.ArmConstructionAlignmentElevation;
  sPLineVertex *v3 = FindTagged(line, startTag), *v7 = FindTagged(line, crownTag), *v8 = FindTagged(line, roundelTag);
  // All three vertices and a valid arm behind the start vertex are needed; otherwise the crown
  // point keeps its level.
  if (!v3 || !v7 || !v8 || v3->Tag2 < 0 || v3->Tag2 >= kJunctionArmSlots || !r->ArmTable[v3->Tag2].Arm) return;
  const sPLine &crown = c.ArmConstructionStockdaleCrownLine;
  // An empty crown line or one with a single vertex has no length to measure stations along.
  if (!crown.GetFirstVertex() || crown.GetFirstVertex() == crown.GetLastVertex()) return;
  double s3 = 0.0, s7 = 0.0, s8 = 0.0;
  if (!Station(crown, v3->Point, &s3) || !Station(crown, v7->Point, &s7) || !Station(crown, v8->Point, &s8)) return;
  const double z8 = CalcElevationOnRoundelPoint(r, &v8->Point, 0);
  // The start vertex's z is an input, so FillSide has to run first. From 101 at station 0 to 103
  // at station 40, a crown point at station 30 gets 101 + 30 * 0.05 = 102.5.
  v7->Point.z = v3->Point.z + (s7 - s3) * Grade(v3->Point.z, s3, z8, s8);
}

// Selects the vertices whose level is taken straight from the roundel model at their plan
// position.
bool RoundelLevelTag(int16_t tag) {
  switch (tag) {
    case ELEVTAG_EntryRoundel:
    case ELEVTAG_EntryRoundelOuter:
    case ELEVTAG_EntryCrown:
    case ELEVTAG_ExitRoundel:
    case ELEVTAG_ExitRoundelOuter:
    case ELEVTAG_ExitCrown:
    case ELEVTAG_EntryIsland:
    case ELEVTAG_ExitIsland:
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t MaintainJunctionContolledEntities(void *entity, int32_t mode, void *data) {
  if (!entity) return -1;
  if (IsJunctionObject(entity)) {
    auto *junction = static_cast<Junction *>(entity);
    // The construction lines are brought up to date before the maintainers run. An entity that is
    // not a junction skips this step but is still handed to all four, and their results are not
    // read.
    if (!(junction->CalculationState & kCalcSurfaceBuilt)) BuildSurfaceConstructionLines(junction, 0);
  }
  MaintainSurfaceConstructionEntities(entity, mode, data);
  MaintainSignageControlledEntities(entity, mode, data);
  MaintainLinageControlledEntities(entity, mode, data);
  MaintainTurnArrowControlledEntities(entity, mode, data);
  return 1;
}

// Starts at the centre level and works outwards band by band, taking off crossfall times the part
// of each band that lies within the radius. With centre 100, island radius 10, apron 2 wide at
// 0.05, no crown lines, an outer crossfall of 0.02 and a kerb at 20, radius 15 gives 100 - 0.10 -
// 0.06 = 99.84.
double CalcRoundelElevation(const JunctionRoundabout *r, double radius, double a) {
  if (!r) return 0.0;
  const JunctionSurfaceConstruction &s = r->SurfaceConstruction;
  if (!(s.Flags & SURFACE_ElevationsUsed)) return 0.0;
  const double ri = r->CentreIslandDiameter / 2.0, w = r->ApronWidth, icr = r->InscribedCircleRadius();
  // The distance still to cover beyond the apron's outer edge. It is negative on the island and
  // apron, which switches off the bands further out.
  double rem = radius - ri - w;
  double e = s.ElevationAtCenter;
  if (s.ApronCrossfall != 0.0 && w > 0.0 && radius > ri) e -= std::min(w, radius - ri) * s.ApronCrossfall;
  double r0 = ri + w;
  const JunctionCrownLines &crown = r->CrownLines;
  if ((crown.Flags & kCrownLinesUsed) && !(crown.Flags & kCrownLineFixedTwoThirds)) {
    const double ring = icr - (w + ri);
    if ((crown.Flags & kCrownLineCountBits) != kTwoCrownLines) {
      const double d1 = ring * crown.Primary.Fraction;
      if (s.ApronToCrownCrossfall != 0.0 && d1 > 0.0 && rem > 0.0) e -= std::min(d1, rem) * s.ApronToCrownCrossfall;
      // The band's width comes off rem, and is added to r0, even when its crossfall is 0, so that
      // the next band starts at the right radius.
      rem -= d1;
      r0 += d1;
    } else {
      const double d2 = ring * crown.Secondary.Fraction;
      if (s.ApronToCrownCrossfall != 0.0 && d2 > 0.0 && rem > 0.0) e -= std::min(d2, rem) * s.ApronToCrownCrossfall;
      r0 += d2;
      rem -= d2;
      // Both fractions are measured from the apron edge, so the middle band is their difference.
      // For a ring of 8 with fractions 0.25 and 0.75, the inner band is 2 wide and the middle one
      // 4.
      const double d1 = ring * crown.Primary.Fraction - d2;
      if (s.InterCrownCrossfall != 0.0 && d1 > 0.0 && rem > 0.0) e -= std::min(d1, rem) * s.InterCrownCrossfall;
      rem -= d1;
      r0 += d1;
    }
  }
  // The last band runs from the outermost crown, or from the apron edge without crown lines, to
  // the outer kerb. Beyond the kerb the min holds this term constant.
  const double d = icr + r->CurbOffset - r0;
  if (s.CrownToICDCrossfall != 0.0 && d > 0.0 && rem > 0.0) e -= std::min(d, rem) * s.CrownToICDCrossfall;
  // Tilts the whole roundel as a plane. At radius 20 with Crossfall 0.02 the level drops 0.4 in
  // CrossfallDirection, rises 0.4 opposite and is unchanged at right angles to it.
  if ((s.Flags & SURFACE_OverallCrossfall) && s.Crossfall != 0.0 && radius != 0.0)
    e -= std::cos(a - s.CrossfallDirection) * radius * s.Crossfall;
  return e;
}

double CalcElevationOnRoundelPoint(void *record, const sPoint *point, int32_t) {
  const JunctionRoundabout *r = RoundaboutRecord(record);
  if (!r || !point) return 0.0;
  const double dx = point->x - r->Location.x, dy = point->y - r->Location.y;
  // The point's own z is not read, so a vertex can be passed while its z is being replaced.
  return CalcRoundelElevation(r, std::hypot(dx, dy), std::atan2(dy, dx));
}

double FindRoundelLowPointDirection(JunctionRoundabout *r) {
  if (!r) return 0.0;
  const double radius = r->InscribedCircleRadius() + r->CurbOffset;
  bool found = false;
  double lowest = 0.0, direction = r->SurfaceConstruction.CrossfallDirection;
  for (int32_t k = 0; k < kWholeDegrees; ++k) {
    const double a = k * GEN_PI / 180.0;
    double h = 0.0;
    if (!GroundLevel(r, Along(r->Location, radius, a), &h)) continue;
    // The found flag lets the first valid sample replace the initial 0, which would otherwise beat
    // every ground level above zero.
    if (!found || h < lowest) {
      found = true;
      lowest = h;
      direction = a;
    }
  }
  // A negative Crossfall makes the model fall away from CrossfallDirection, so a low point at 90
  // degrees is stored as 270. A kept direction is not turned, or it would flip on each
  // recalculation without ground.
  if (found && r->SurfaceConstruction.Crossfall < 0.0) direction = modAngle(direction + GEN_PI);
  return direction;
}

double RoundelLowPointDirection(Junction *junction) {
  JunctionRoundabout *r = RoundaboutRecord(junction);
  return r ? FindRoundelLowPointDirection(r) : 0.0;
}

double ZeroElevationValue() { return 0.0; }

void CalculateRoundelElevations(JunctionRoundabout *r) {
  if (!RoundaboutRecord(r) || !(r->SurfaceConstruction.Flags & SURFACE_ElevationsUsed)) return;
  JunctionSurfaceConstruction &s = r->SurfaceConstruction;
  // Centre level and direction are settled before any vertex is filled, because the roundel model
  // reads both. Without a surface reference the stored levels are used as they stand.
  if (r->HostData.SurfaceCADObjectID.Valid) {
    if (!(s.Flags & SURFACE_CentreFixed)) GroundLevel(r, r->Location, &s.ElevationAtCenter);
    if (!(s.Flags & SURFACE_DirectionFixed)) s.CrossfallDirection = FindRoundelLowPointDirection(r);
    for (int32_t slot = 0; slot < kJunctionArmSlots; ++slot) {
      JunctionArm *arm = r->ArmTable[slot].Arm;
      if (!arm || r->ArmTable[slot].Index == 0) continue;
      if ((arm->Flags & kArmEntryWalkMask) || (arm->Elevations.Flags & kArmStartFixed)) continue;
      if (arm->AlignmentCADObjectID.Valid && arm->ProfileCADObjectID.Valid)
        ArmLevelsFromProfile(r, arm);
      else
        ArmLevelsFromGround(r, arm);
    }
  }
  // Limits the slots to the size of the Arms array, however many arms the junction lists.
  const int32_t k = std::min<int32_t>(int32_t(CountJunctionArmList(r)), kJunctionArmSurfaceConstructions);
  for (int32_t slot = 0; slot < k; ++slot) {
    JunctionArmSurfaceConstruction &c = s.Arms[slot];
    // The slot of a construction is not the slot of its arm: each side looks up its own arm
    // through the start vertex's Tag2.
    FillSide(r, c, ELEVTAG_EntryStart, ELEVTAG_EntryRoundel, true);
    FillSide(r, c, ELEVTAG_ExitStart, ELEVTAG_ExitRoundel, false);
    FillCrownPoint(r, c, ELEVTAG_EntryCrownStart, ELEVTAG_EntryCrown, ELEVTAG_EntryCrownRoundel);
    FillCrownPoint(r, c, ELEVTAG_ExitCrownStart, ELEVTAG_ExitCrown, ELEVTAG_ExitCrownRoundel);
  }
  // Runs after the interpolation because its levels take precedence. An exit island vertex (-152),
  // for instance, may have been given an interpolated level by FillSide.
  for (int32_t slot = 0; slot < k; ++slot)
    for (sPLineVertex *v = s.Arms[slot].ArmConstructionAlignmentElevation.GetFirstVertex(); v; v = v->Next)
      if (RoundelLevelTag(v->Tag1)) v->Point.z = CalcElevationOnRoundelPoint(r, &v->Point, 0);
}
