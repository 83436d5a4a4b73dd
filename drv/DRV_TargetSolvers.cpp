/*
** The target solvers of the path engine: the steppers of the sections that ask for a result rather than
** a steering. Command 8 drives straight along the steered wheels; commands 3 and 4 drive to a bearing or
** to a point. For those a solver first plans the manoeuvre on scratch steps of the real path and writes
** the plan into a table of DriveRecord entries (full-lock turns, straight runs, runs to a bearing), which
** CalculateTargetSectionSteps then drives for real. The solver depends on which wheels lead: the
** leading-wheels solver when the steered wheels lead, the trailing-wheels solver when they trail on a
** single unit, and the reverse-units solver for several units reversing, which drives the path itself
** through a steady reversing turn of the first two units.
**
** Records owned here (private to this source): DriveRecord, the plan table of 100 entries ended by one
** whose Valid word is 0, and PathPosition, a snapshot of a path's end (a plain byte copy of the
** PathSection and a floating copy of the last PathPoint from the path's pool).
**
** Surprising on purpose:
** - Restoring a position copies only the plain fields of the section back: its header and list links,
**   Title, Comment, ControllingPLine and the options text of its ControllingObjectData stay the live
**   section's own, so nothing owned is ever duplicated or freed through a snapshot.
** - Every loop that drives trial steps until a geometric condition holds gives up after
**   2 x MaxPathSectionSteps steps, which counts as the condition failing: no plan can hang.
** - The leading-wheels search compares the side of the target with the turning side chosen at the start:
**   still on that side the lead-in shrinks, past it the lead-in grows.
** - A section aimed at a point succeeds only when its leading location point ends within
**   MaxDriveToErrorInDU of the point: a plan that runs out of length, rounds or geometry short of it
**   fails the section (its steps kept to show how far it came). A target or bearing that is not finite
**   is refused before anything is stepped.
** - The reverse-units solver picks the turning side for a bearing the way it does for a target: the
**   steady reversing turn with positive steering turns the vehicle's travel heading clockwise, so a
**   bearing anticlockwise of the travel heading is reached with negative steering.
*/
#include "drv/DRV_PATHCMD.h"

#include "clay/CLAY_LIST.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_VERSION.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// ---- Constants --------------------------------------------------------------------------------------

constexpr int32_t kDriveRecords = 100;
constexpr int32_t kLeadingRounds = 24;
constexpr int32_t kTrailingRounds = 32;
constexpr int32_t kCrossingRounds = 32;
constexpr int32_t kBisectionRounds = 16;
constexpr int32_t kSteadyTurnRounds = 17;
constexpr int32_t kCorrectionRounds = 4;
constexpr int32_t kHeadingSignChanges = 3;
constexpr int32_t kTrimHysteresisPoints = 25;
constexpr double kTrimHysteresisLength = 1.0;
constexpr double kSameBearing = 1e-5;
constexpr double kSettled = 0.0001;
constexpr double kSteadyShare = 0.66;

// Section bits of this stepper besides those of DRV_STEP.h.
constexpr uint32_t kSectionNoSwitchPoint = 16;

// Point bits of the ends of a section.
constexpr uint32_t kPointTargetReached = 0x200;
constexpr uint32_t kPointBearingReached = 0x400;
constexpr uint32_t kPointPlanEnd = 0x1000;

// ---- Records ----------------------------------------------------------------------------------------

// One entry of a plan: driven with its steering and bearing up to EndDistance.
struct DriveRecord {
  int32_t Valid;           // 1; 0 ends the table
  int32_t OverturnIndex;   // 0 none; +-1 side overturn; +-2 forward overturn; the sign is the turning side
  int32_t Straight;        // drive straight along Bearing
  int32_t StopOnBearing;   // steer until the wheels point along Bearing
  double Steering;         // RequestedSteeringAngle of the record (radians)
  double Bearing;          // RequestedBearing of the record (radians)
  double EndDistance;      // DistanceFromStartofPathInDU of the path's last point when the record closed
};

// A snapshot of a path's end. Section is a plain byte copy (never a second owner of anything).
struct PathPosition {
  alignas(PathSection) unsigned char Section[sizeof(PathSection)];
  PathPoint *Point = nullptr;  // floating copy of the last point, from the path's pool
  PathPoint *Last = nullptr;   // the path's last point when saved
  PathHeader *Path = nullptr;
  PathPosition() = default;
  PathPosition(const PathPosition &) = delete;
  PathPosition &operator=(const PathPosition &) = delete;
  ~PathPosition();
};

// ---- Small helpers ----------------------------------------------------------------------------------

SpineUnit *Units(PathHeader *path) { return SpineVehicleUnits(path->SpineVehicle); }
double Interval(const PathSection *section) { return section->Model->StorageIntervalInDU; }
double FullLength(const PathSection *section) {
  return section->Model->MaxPathSectionSteps * section->Model->StorageIntervalInDU;
}
// The step count after which a trial loop counts its condition as failing.
int64_t StepLimit(const PathSection *section) { return 2 * int64_t(section->Model->MaxPathSectionSteps); }
int32_t Sign(double v) { return v >= 0.0 ? 1 : -1; }
double Lock(PathHeader *path, PathSection *section, double fraction) {
  return RestrictRequestedSteeringAngle(path, section->Model, nullptr, 0, section->Direction ? 1 : 0, 0, 1, fraction);
}
double WheelHeading(PathHeader *path, PathSection *section, PathPoint *point) {
  return GetSteeredUnitTravelBearing(path, section, point);
}
// Unit 0's direction of travel (its axis; reverse travels along Angle).
double UnitTravel(PathSection *section, PathPoint *point, int32_t unit = 0) {
  const double a = PathPointUnits(point)[unit].Angle;
  return section->Direction ? a : modAngle(a + GEN_PI);
}
double Articulation(PathPoint *point) {
  const UnitLocation *u = PathPointUnits(point);
  return modAngle(u[0].Angle - u[1].Angle);
}
const sPoint &Leading(PathSection *section, PathPoint *point) { return LeadingLocationPoint(section, point); }
// 1 when c lies left of the line from p along angle, -1 right (on it counts as left).
int32_t SideOf(const sPoint &p, double angle, const sPoint &c) {
  return SideOfBearing(&p, angle, &c) >= 0 ? 1 : -1;
}
// The turning side of a steering that turns towards a side seen along the travel direction: reversing
// swaps it (a left lock backs the vehicle's rear towards its right as seen along the travel).
int32_t SteeringSide(const PathSection *section, int32_t travelSide) {
  return section->Direction ? -travelSide : travelSide;
}

// The manoeuvre aims at RequestedPoint rather than at RequestedBearing.
bool AimsAtTarget(const PathSection *section) {
  return section->Command == 4 || (section->StopFlags & (kStopAtTarget | kStopAbeamOfTarget | kStopWhenStraight));
}

void CopyPointBody(PathHeader *path, PathPoint *to, const PathPoint *from) {
  const size_t head = sizeof(StructHeader);
  std::memcpy(reinterpret_cast<char *>(to) + head, reinterpret_cast<const char *>(from) + head,
              size_t(PathPointSize(PathUnitCount(path))) - head);
}

// ---- Path positions ---------------------------------------------------------------------------------

void ClearPathPosition(PathPosition *position) {
  std::memset(position->Section, 0, sizeof position->Section);
  position->Point = nullptr;
  position->Last = nullptr;
  position->Path = nullptr;
}

void ReleasePathPosition(PathPosition *position) {
  PathHeader *path = position->Path;
  if (position->Point && path) {
    const int32_t units = PathUnitCount(path);
    if (units > 0 && path->PointPool && path->PointPool->UnitCount == units) ReturnPathPoint(path, position->Point);
  }
  ClearPathPosition(position);
}

PathPosition::~PathPosition() { ReleasePathPosition(this); }

int32_t SavePathPosition(PathHeader *path, PathSection *section, PathPosition *position) {
  ReleasePathPosition(position);
  PathPoint *last = PathLastPoint(path);
  if (!last) return -1;
  PathPoint *copy = GetFreeFloatingPathPoint(path);
  if (!copy) throw std::bad_alloc();
  std::memcpy(position->Section, static_cast<const void *>(section), sizeof(PathSection));
  CopyPointBody(path, copy, last);
  position->Point = copy;
  position->Last = last;
  position->Path = path;
  return 1;
}

// Copies the plain fields of the snapshot back; what the section owns, and its list links, stay its own.
void RestoreSectionFields(PathSection *section, const unsigned char *saved) {
  const StructHeader header = section->Header;
  sChar *title = section->Title, *comment = section->Comment;
  sChar *options = section->ControllingObjectData.Options;
  unsigned char line[sizeof(sPLine)];
  std::memcpy(line, static_cast<const void *>(&section->ControllingPLine), sizeof line);
  std::memcpy(static_cast<void *>(section), saved, sizeof(PathSection));
  section->Header = header;
  section->Title = title;
  section->Comment = comment;
  section->ControllingObjectData.Options = options;
  std::memcpy(static_cast<void *>(&section->ControllingPLine), line, sizeof line);
}

int32_t RestorePathPosition(PathHeader *path, PathSection *section, const PathPosition *position) {
  if (!position->Point || position->Path != path) return -1;
  while (PathLastPoint(path) && PathLastPoint(path) != position->Last && PathLastPoint(path) != PathFirstPoint(path))
    ReturnPathPoint(path, PathLastPoint(path));
  RestoreSectionFields(section, position->Section);
  if (PathLastPoint(path) == position->Last) CopyPointBody(path, position->Last, position->Point);
  // The cached move belonged to the steps just undone.
  section->ClearStepCache = 1;
  return 1;
}

// ---- Step operations --------------------------------------------------------------------------------

// One trial step of min(*remaining, largest) with the steered unit, articulation unchecked; 1 without a
// step when nothing remains.
int32_t TakeLimitedStep(PathHeader *path, PathSection *section, double *remaining, double largest) {
  if (*remaining <= 0.0) {
    *remaining = 0.0;
    return 1;
  }
  const double step = std::min(*remaining, largest);
  *remaining = std::max(0.0, *remaining - step);
  return TakeAPathStep(path, section, 0, step, 0);
}

// Gives the last step back to *remaining and takes it again, length at most, with the steering it
// ended on as the requested steering (the section's own steering is put back afterwards). A bisection
// that retakes one step again and again passes the steering of the step it first took: a shorter step
// ends on less of a steering ramp, and that must not become the next round's aim.
int32_t RetakeLastStep(PathHeader *path, PathSection *section, double *remaining, double length,
                       const double *steering = nullptr) {
  PathPoint *last = PathLastPoint(path);
  if (!last || last->Section != section || last == section->StartPoint) return -1;
  *remaining += last->StepLengthInDU;
  const double keep = section->RequestedSteeringAngle;
  section->RequestedSteeringAngle = steering ? *steering : last->PhysicalSteeringAngle;
  DropLastPathStep(path, section);
  const int32_t result = TakeLimitedStep(path, section, remaining, length);
  section->RequestedSteeringAngle = keep;
  return result;
}

void ClearDriveTable(DriveRecord *table) { std::memset(table, 0, sizeof(DriveRecord) * kDriveRecords); }

int32_t DriveRecordCount(const DriveRecord *table) {
  int32_t n = 0;
  while (n < kDriveRecords && table[n].Valid) ++n;
  return n;
}

// Closes the next record with the section's steering and bearing and the last point's distance, and
// clears the one after it. 0 when the table is full (the last entry always stays the ending 0).
int32_t AppendDriveRecord(PathHeader *path, PathSection *section, DriveRecord *table, int32_t index, int32_t straight,
                          int32_t stopOnBearing) {
  const int32_t n = DriveRecordCount(table);
  if (n >= kDriveRecords - 1) return 0;
  DriveRecord &r = table[n];
  r.Valid = 1;
  r.OverturnIndex = index;
  r.Straight = straight;
  r.StopOnBearing = stopOnBearing;
  r.Steering = section->RequestedSteeringAngle;
  r.Bearing = section->RequestedBearing;
  r.EndDistance = PathLastPoint(path)->DistanceFromStartofPathInDU;
  table[n + 1] = DriveRecord{};
  return 1;
}

// Drops the path's steps of section back to point.
void DropBackTo(PathHeader *path, PathSection *section, PathPoint *point) {
  while (PathLastPoint(path) != point && PathLastPoint(path)->Section == section &&
         PathLastPoint(path) != PathFirstPoint(path))
    DropLastPathStep(path, section);
}

// The parameter (0 .. 1) of the foot of t on the segment a -> b.
double FootParameter(const sPoint &a, const sPoint &b, const sPoint &t) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  if (l2 <= 0.0) return 0.0;
  return std::clamp(((t.x - a.x) * dx + (t.y - a.y) * dy) / l2, 0.0, 1.0);
}

// The point of the run from `from` on whose leading location point is nearest to the target, and the
// foot of the target on the neighbouring segment nearer to it: *cut gets the point the run goes back
// to and *redone the step after it that reaches the foot (null when the foot is the cut point itself);
// returns the length of the partial step. With hysteresis the search stops once 25 points in a row lie
// more than 1.0 farther than the nearest.
double NearestFoot(PathSection *section, PathPoint *from, bool hysteresis, PathPoint **cut, PathPoint **redone) {
  const sPoint &target = section->RequestedPoint;
  PathPoint *nearest = from;
  double best = PlanDistance(Leading(section, from), target);
  int32_t farther = 0;
  for (PathPoint *p = NextRecord(from); p; p = NextRecord(p)) {
    const double d = PlanDistance(Leading(section, p), target);
    if (d < best) {
      best = d;
      nearest = p;
      farther = 0;
    } else if (hysteresis && d > best + kTrimHysteresisLength) {
      if (++farther >= kTrimHysteresisPoints) break;
    } else {
      farther = 0;
    }
  }
  // The gap to the foot on the segment a -> b, and the foot's parameter.
  auto foot = [&](PathPoint *a, PathPoint *b, double *u) {
    const sPoint &pa = Leading(section, a), &pb = Leading(section, b);
    *u = FootParameter(pa, pb, target);
    return PlanDistance(sPoint{pa.x + *u * (pb.x - pa.x), pa.y + *u * (pb.y - pa.y), 0.0}, target);
  };
  PathPoint *before = nearest == from ? nullptr : PrevRecord(nearest);
  PathPoint *after = NextRecord(nearest);
  double ub = 0.0, ua = 0.0;
  const double gb = before ? foot(before, nearest, &ub) : 0.0;
  const double ga = after ? foot(nearest, after, &ua) : 0.0;
  *cut = nearest;
  *redone = nullptr;
  if (before && (!after || gb < ga)) {
    *cut = before;
    *redone = nearest;
    return ub * nearest->StepLengthInDU;
  }
  if (after) {
    *redone = after;
    return ua * after->StepLengthInDU;
  }
  return 0.0;
}

// Cuts the run from `from` at the foot of the target (NearestFoot): the steps after the cut point go and
// a partial step with the steering of the step it replaces reaches the foot.
void CutRunAtTarget(PathHeader *path, PathSection *section, PathPoint *from, bool hysteresis, int32_t articulation) {
  PathPoint *cut = nullptr, *redone = nullptr;
  const double partial = NearestFoot(section, from, hysteresis, &cut, &redone);
  const double steering = redone ? redone->PhysicalSteeringAngle : 0.0;
  DropBackTo(path, section, cut);
  if (partial > 0.0) {
    section->RequestedSteeringAngle = steering;
    TakeAPathStep(path, section, 0, partial, articulation);
  }
}

// Cuts the plan at the point of its final run nearest to the target, and makes the record holding the
// new end the last.
void TrimPlanAtTarget(PathHeader *path, PathSection *section, DriveRecord *table, PathPoint *from) {
  CutRunAtTarget(path, section, from, true, 0);
  const double end = PathLastPoint(path)->DistanceFromStartofPathInDU;
  const int32_t n = DriveRecordCount(table);
  for (int32_t i = 0; i < n; ++i) {
    if (table[i].EndDistance >= end || i == n - 1) {
      table[i].EndDistance = end;
      table[i + 1] = DriveRecord{};
      break;
    }
  }
}

// Lateral offset of p from the line through origin along angle.
double LateralOffset(const sPoint &origin, double angle, const sPoint &p) {
  return std::fabs(-(p.x - origin.x) * std::sin(angle) + (p.y - origin.y) * std::cos(angle));
}

// How many steps with the section's present steering take the leading location point at least need
// away from the line through origin along angle; 0 when the budget or the step limit comes first.
// The trial steps are undone.
int32_t MeasureOverturnOffset(PathHeader *path, PathSection *section, const sPoint &origin, double angle, double need,
                              double budget) {
  PathPosition trial;
  SavePathPosition(path, section, &trial);
  int32_t count = 0;
  for (int64_t i = 0; i < StepLimit(section) && budget > 0.0; ++i) {
    if (TakeLimitedStep(path, section, &budget, Interval(section)) != 1) break;
    ++count;
    if (LateralOffset(origin, angle, Leading(section, PathLastPoint(path))) >= need) {
      RestorePathPosition(path, section, &trial);
      return count;
    }
  }
  RestorePathPosition(path, section, &trial);
  return 0;
}

// Drives count steps (within the budget) with the section's present settings.
void DriveSteps(PathHeader *path, PathSection *section, int32_t count, double *budget) {
  for (int32_t i = 0; i < count && *budget > 0.0; ++i)
    if (TakeLimitedStep(path, section, budget, Interval(section)) != 1) break;
}

// Drives length (within the budget) with the section's present settings.
void DriveLength(PathHeader *path, PathSection *section, double length, double *budget) {
  double left = std::min(length, *budget);
  const double start = left;
  for (int64_t i = 0; left > 0.0 && i < StepLimit(section); ++i)
    if (TakeLimitedStep(path, section, &left, Interval(section)) != 1) break;
  *budget = std::max(0.0, *budget - (start - left));
}

// ---- Leading wheels ---------------------------------------------------------------------------------

struct PlanFrame {
  PathHeader *path;
  PathSection *section;
  DriveRecord *table;
  double overturn;     // radians, 0 none
  bool aimTarget;
  int32_t side;        // turning side of the steering: +1 left, -1 right
  double lock;         // full lock to that side (signed)
};

// One side or forward overturn swing: the opposite lock towards a bearing overturn beyond the present
// wheel heading, for as many steps as take the leading location point need aside. Closes a straight record.
void OverturnSwing(PlanFrame &f, double need, int32_t index, double *budget) {
  PathHeader *path = f.path;
  PathSection *s = f.section;
  PathPoint *last = PathLastPoint(path);
  const double heading = WheelHeading(path, s, last);
  const sPoint origin = Leading(s, last);
  s->RequestedSteeringAngle = -f.lock;
  s->RequestedBearing = modAngle(heading - f.side * f.overturn);
  s->StatusFlags = kSectionStopOnBearing;
  const int32_t count = MeasureOverturnOffset(path, s, origin, heading, std::min(need, 2.0 * *budget), *budget);
  DriveSteps(path, s, count, budget);
  AppendDriveRecord(path, s, f.table, index, 1, 0);
}

void BuildLeadingWheelsPlan(PlanFrame &f, double leadIn) {
  PathHeader *path = f.path;
  PathSection *s = f.section;
  ClearDriveTable(f.table);
  double budget = FullLength(s);
  s->StopFlags = 0;
  const double interval = Interval(s);
  if (leadIn > 0.0) {
    s->StatusFlags = kSectionStraight;
    s->RequestedBearing = WheelHeading(path, s, PathLastPoint(path));
    DriveLength(path, s, leadIn, &budget);
    AppendDriveRecord(path, s, f.table, f.side, 1, 0);
  }
  const double bearing = s->RequestedBearing;
  if (f.overturn != 0.0 && s->RequestedSideOverturnInDU > 0.0) {
    OverturnSwing(f, s->RequestedSideOverturnInDU, f.side, &budget);
    s->RequestedBearing = bearing;
  }
  // Main turn at full lock until the wheels point along the bearing (or at the target).
  s->RequestedSteeringAngle = f.lock;
  if (f.aimTarget) s->RequestedBearing = bearing;
  s->StatusFlags = f.aimTarget ? kSectionAimAtTarget : kSectionStopOnBearing;
  // The heading's sign is taken against the bearing or the target direction, so that a turn that keeps
  // missing them ends after the same sweep at any placement.
  auto miss = [&]() {
    PathPoint *last = PathLastPoint(path);
    sPoint axle{};
    GetSteeredAxlePoint(path, nullptr, last, &axle);
    const double to = f.aimTarget ? CalcAngle(&axle, &s->RequestedPoint) : bearing;
    return modAngle(WheelHeading(path, s, last) - to);
  };
  int32_t changes = 0;
  double previous = miss();
  bool switched = false;
  for (int64_t i = 0; budget > 0.0 && i < StepLimit(s); ++i) {
    if (TakeLimitedStep(path, s, &budget, interval) != 1) break;
    if (s->StatusFlags & kSectionStraight) {
      switched = true;
      break;
    }
    const double h = miss();
    if (Sign(h) != Sign(previous) && ++changes >= kHeadingSignChanges) break;
    previous = h;
  }
  if (switched) {
    const double found = s->RequestedBearing;
    budget += PathLastPoint(path)->StepLengthInDU;
    DropLastPathStep(path, s);
    s->RequestedBearing = found;
  } else {
    budget = 0.0;
  }
  AppendDriveRecord(path, s, f.table, f.side, 0, 1);
  const double planBearing = s->RequestedBearing;
  if (f.overturn != 0.0 && s->RequestedForwardOverturnInDU > 0.0) {
    OverturnSwing(f, s->RequestedForwardOverturnInDU, 2 * f.side, &budget);
    s->RequestedSteeringAngle = -s->RequestedSteeringAngle;
    s->RequestedBearing = planBearing;
  }
  // Final run along (or onto) the bearing for the rest of the budget.
  PathPoint *runStart = PathLastPoint(path);
  const bool along = std::fabs(modAngle(planBearing - WheelHeading(path, s, runStart))) <= kSettled;
  s->StatusFlags = along ? kSectionStraight : kSectionStopOnBearing;
  DriveLength(path, s, budget, &budget);
  AppendDriveRecord(path, s, f.table, 2 * f.side, 1, 0);
  if (f.aimTarget) TrimPlanAtTarget(path, s, f.table, runStart);
}

int32_t FailSection(PathSection *section) {
  section->StatusFlags |= kSectionFailed;
  return -1;
}

// The search shared by both single-unit solvers: from the trial position, build the plan with a lead-in,
// measure the error at its end, and move the lead-in until the error is within the tolerance or the
// rounds run out. sameSideBisects: before the first side change the same side shrinks the lead-in by the
// error, after one it bisects (leading wheels); otherwise it only shrinks (trailing wheels).
template <typename Build>
void SearchLeadIn(PathHeader *path, PathSection *section, PathPosition &trial, int32_t side, int32_t rounds,
                  bool sameSideBisects, const sPoint &start, Build build) {
  const sPoint target = section->RequestedPoint;
  double leadIn = 0.0, changedAt = 0.0;
  bool changed = false;
  for (long round = 1; round <= rounds; ++round) {
    PathPoint *last = PathLastPoint(path);
    const sPoint &at = Leading(section, last);
    const double e = PlanDistance(at, target);
    debugPrintf(u"%li StartX=%f StartY=%f TargetX=%f, TargetY=%f, X=%f, Y=%f, Error %f", round, start.x, start.y,
                target.x, target.y, at.x, at.y, e);
    if (e < section->Model->MaxDriveToErrorInDU) {
      last->StatusFlags |= kPointTargetReached;
      return;
    }
    if (round == rounds) return;
    const int32_t now = SteeringSide(section, SideOf(at, WheelHeading(path, section, last), target));
    if (now == side) {
      debugPrintf(u"%li Same Side %f %f", round, leadIn, e);
      if (sameSideBisects && changed) {
        leadIn = (leadIn + changedAt) / 2.0;
      } else {
        leadIn -= e;
        if (!(leadIn > 0.0)) return;
      }
    } else {
      debugPrintf(u"%li Diff Side %f %f", round, leadIn, e);
      leadIn += e;
      changedAt = leadIn;
      changed = true;
    }
    RestorePathPosition(path, section, &trial);
    build(leadIn);
  }
}

// ---- Trailing wheels --------------------------------------------------------------------------------

// The travel heading and leading location point the unit ends with once its wheels are straightened
// from the present position (scratch steps with steering 0, undone). 0 when the steering never settles.
int32_t PredictStraightenedHeading(PathHeader *path, PathSection *section, double *heading, sPoint *at) {
  PathPoint *last = PathLastPoint(path);
  if (std::fabs(last->PhysicalSteeringAngle) <= kSettled) {
    *heading = UnitTravel(section, last);
    *at = Leading(section, last);
    return 1;
  }
  PathPosition trial;
  SavePathPosition(path, section, &trial);
  section->RequestedSteeringAngle = 0.0;
  section->StatusFlags &= ~(kSectionStraight | kSectionStopOnBearing | kSectionAimAtTarget);
  double budget = 2.0 * FullLength(section);
  int32_t settled = 0;
  for (int64_t i = 0; i < StepLimit(section); ++i) {
    if (TakeLimitedStep(path, section, &budget, Interval(section)) != 1) break;
    if (std::fabs(PathLastPoint(path)->PhysicalSteeringAngle) <= kSettled) {
      settled = 1;
      break;
    }
  }
  *heading = UnitTravel(section, PathLastPoint(path));
  *at = Leading(section, PathLastPoint(path));
  RestorePathPosition(path, section, &trial);
  return settled;
}

// The signed miss of the predicted heading against the bearing or the direction to the target.
double PredictedMiss(PathHeader *path, PathSection *section, bool aimTarget, double bearing) {
  double h = 0.0;
  sPoint at{};
  PredictStraightenedHeading(path, section, &h, &at);
  return modAngle(h - (aimTarget ? CalcAngle(&at, &section->RequestedPoint) : bearing));
}

void BuildTrailingWheelsPlan(PlanFrame &f, double leadIn, double bearing) {
  PathHeader *path = f.path;
  PathSection *s = f.section;
  ClearDriveTable(f.table);
  double budget = FullLength(s);
  s->StopFlags = 0;
  s->StatusFlags = 0;
  const double interval = Interval(s);
  if (leadIn > 0.0) {
    s->RequestedSteeringAngle = 0.0;
    DriveLength(path, s, leadIn, &budget);
    AppendDriveRecord(path, s, f.table, 0, 0, 0);
  }
  s->RequestedSteeringAngle = f.lock;
  double d0 = PredictedMiss(path, s, f.aimTarget, bearing);
  int32_t changes = 0;
  for (int64_t i = 0; budget > 0.0 && i < StepLimit(s); ++i) {
    if (TakeLimitedStep(path, s, &budget, interval) != 1) break;
    const double d1 = PredictedMiss(path, s, f.aimTarget, bearing);
    // fsign gives 0 its own sign: a heading that starts exactly on the line it is turned onto (a target
    // dead ahead or behind) has crossed it with its first step.
    if (std::fabs(d0) < GEN_HALF_PI && std::fabs(d1) < GEN_HALF_PI && fsign(d0) != fsign(d1)) {
      // The crossing lies inside this step: halve the step until the straightened heading meets it.
      double lo = 0.0, hi = PathLastPoint(path)->StepLengthInDU;
      const double reached = PathLastPoint(path)->PhysicalSteeringAngle;
      for (int32_t round = 0; round < kCrossingRounds; ++round) {
        const double x = (lo + hi) / 2.0;
        RetakeLastStep(path, s, &budget, x, &reached);
        const double d = PredictedMiss(path, s, f.aimTarget, bearing);
        if (std::fabs(d) <= kSettled) break;
        (fsign(d) == fsign(d0) ? lo : hi) = x;
      }
      break;
    }
    if (Sign(d1) != Sign(d0) && ++changes >= kHeadingSignChanges) break;
    d0 = d1;
  }
  AppendDriveRecord(path, s, f.table, f.side, 0, 0);
  PathPoint *runStart = PathLastPoint(path);
  s->RequestedSteeringAngle = 0.0;
  DriveLength(path, s, budget, &budget);
  AppendDriveRecord(path, s, f.table, 2 * f.side, 0, 0);
  if (f.aimTarget) TrimPlanAtTarget(path, s, f.table, runStart);
}

// The frame of both single-unit solvers: the start saved, the turning side chosen, the plan built from
// a trial position with no lead-in, and for a target the lead-in searched; the path is put back and
// the table holds the last plan. The trailing-wheels solver judges the side by the heading the unit
// will have once its wheels are straight.
int32_t SolveSingleUnitTarget(PathHeader *path, PathSection *section, double overturn, DriveRecord *table,
                              bool trailing) {
  debugPrintf(u"----------------------------------------");
  ClearDriveTable(table);
  if (path->SpineVehicle->SteeredSpineUnit != 0) return FailSection(section);
  PathPosition start;
  SavePathPosition(path, section, &start);
  const bool aimTarget = AimsAtTarget(section);
  const double bearing = section->RequestedBearing;
  section->StatusFlags = 0;
  section->StopFlags = 0;
  PathPoint *first = PathLastPoint(path);
  int32_t side;
  if (const uint32_t chosen = section->RequestedDriveFlags & kDriveSideMask) {
    side = chosen == kDriveRight ? -1 : 1;
  } else {
    double heading = trailing ? UnitTravel(section, first) : WheelHeading(path, section, first);
    double towards = bearing;
    if (aimTarget) {
      sPoint from{};
      if (trailing) PredictStraightenedHeading(path, section, &heading, &from);
      else GetSteeredAxlePoint(path, nullptr, first, &from);
      towards = CalcAngle(&from, &section->RequestedPoint);
    }
    side = SteeringSide(section, Sign(modAngle(towards - heading)));
  }
  PlanFrame f{path, section, table, overturn, aimTarget, side, side * Lock(path, section, 1.0)};
  section->RequestedSteeringAngle = f.lock;
  PathPosition trial;
  SavePathPosition(path, section, &trial);
  auto build = [&](double leadIn) {
    if (trailing) BuildTrailingWheelsPlan(f, leadIn, bearing);
    else BuildLeadingWheelsPlan(f, leadIn);
  };
  build(0.0);
  if (aimTarget)
    SearchLeadIn(path, section, trial, side, trailing ? kTrailingRounds : kLeadingRounds, !trailing,
                 Leading(section, first), build);
  RestorePathPosition(path, section, &start);
  return 1;
}

int32_t SolveLeadingWheelsTarget(PathHeader *path, PathSection *section, double overturn, DriveRecord *table) {
  return SolveSingleUnitTarget(path, section, overturn, table, false);
}

int32_t SolveTrailingWheelsTarget(PathHeader *path, PathSection *section, DriveRecord *table) {
  return SolveSingleUnitTarget(path, section, 0.0, table, true);
}

// ---- Several units reversing ------------------------------------------------------------------------

// Steps with steering held while unit 1 keeps articulation to unit 0 (the other units placed from the
// angles), for length within the budget.
int32_t DriveWithFixedArticulation(PathHeader *path, PathSection *section, double steering, double articulation,
                                   double length, double *budget) {
  section->RequestedSteeringAngle = steering;
  double left = std::min(length, *budget);
  const double start = left;
  int32_t result = 1;
  for (int64_t i = 0; left > 0.0 && result == 1 && i < StepLimit(section); ++i) {
    result = TakeLimitedStep(path, section, &left, Interval(section));
    PathPoint *last = PathLastPoint(path);
    UnitLocation *u = PathPointUnits(last);
    u[1].Angle = modAngle(u[0].Angle - articulation);
    CalculateSpinePointsFromAngles(path, last, 1);
  }
  *budget = std::max(0.0, *budget - (start - left));
  return result;
}

enum ProbeOutcome { kProbeCrossed = 1, kProbeShort = 2, kProbeReached = 3 };

// From the present position, steps with the wanted steering until the articulation error changes sign
// (crossed), stops shrinking (short) or the steering is reached. *error: the error at the end. The
// steps stay in the path; the caller undoes them.
int32_t ProbeArticulation(PathHeader *path, PathSection *section, double steering, double articulation, double *budget,
                          double *error) {
  section->RequestedSteeringAngle = steering;
  double e0 = modAngle(Articulation(PathLastPoint(path)) - articulation);
  const double first = e0;
  *error = e0;
  for (int64_t i = 0; *budget > 0.0 && i < StepLimit(section); ++i) {
    if (TakeLimitedStep(path, section, budget, Interval(section)) != 1) return kProbeShort;
    const double e = modAngle(Articulation(PathLastPoint(path)) - articulation);
    *error = e;
    if ((e >= 0.0) != (first >= 0.0) && first != 0.0) return kProbeCrossed;
    if (std::fabs(PathLastPoint(path)->PhysicalSteeringAngle - steering) <= kSettled) return kProbeReached;
    if (std::fabs(e) >= std::fabs(e0)) return kProbeShort;
    e0 = e;
  }
  return kProbeShort;
}

// Drives to the wanted steering and articulation between units 0 and 1: full lock to the side that
// brings the articulation nearer, switching to the wanted steering where the probe ends on the wanted
// articulation (the switching step refined by bisection). Every step stays within *budget, which loses
// what is driven. 1, or -1 when a step fails, the step limit comes first, or the budget runs out before
// the wanted state unless cut allows that (an entry driven only up to a switch point). The trials that
// choose the side and the switching step look ahead up to lookAhead even when *budget is shorter, so
// that an entry cut short drives exactly the steps of the full entry.
int32_t DriveToArticulation(PathHeader *path, PathSection *section, double steering, double articulation,
                            double *budget, bool cut = false, double lookAhead = 0.0) {
  PathPoint *last = PathLastPoint(path);
  auto settled = [&](PathPoint *p) {
    return std::fabs(p->PhysicalSteeringAngle - steering) <= kSettled &&
           std::fabs(modAngle(Articulation(p) - articulation)) <= kSettled;
  };
  if (settled(last)) return 1;
  const double interval = Interval(section);
  const double lock = Lock(path, section, 1.0);
  const double e0 = modAngle(Articulation(last) - articulation);
  // The side whose one trial step brings the articulation nearer.
  double nearer[2];
  for (int32_t k = 0; k < 2; ++k) {
    PathPosition trial;
    SavePathPosition(path, section, &trial);
    section->RequestedSteeringAngle = k ? -lock : lock;
    double left = std::max(*budget, lookAhead);
    TakeLimitedStep(path, section, &left, interval);
    nearer[k] = std::fabs(modAngle(Articulation(PathLastPoint(path)) - articulation));
    RestorePathPosition(path, section, &trial);
  }
  const double full = nearer[0] <= nearer[1] ? lock : -lock;
  // The probe from the present position, undone; its end error and whether it overshot.
  auto overshoots = [&](double *endError) {
    PathPosition trial;
    SavePathPosition(path, section, &trial);
    double left = std::max(*budget, lookAhead);
    const int32_t outcome = ProbeArticulation(path, section, steering, articulation, &left, endError);
    RestorePathPosition(path, section, &trial);
    const bool crossed = outcome == kProbeCrossed || (*endError >= 0.0) != (e0 >= 0.0);
    return crossed ? 1 : (outcome == kProbeReached && std::fabs(*endError) <= kSettled ? 0 : -1);
  };
  auto keepProbe = [&]() {
    double e = 0.0;
    ProbeArticulation(path, section, steering, articulation, budget, &e);
    return 1;
  };
  double endError = 0.0;
  if (overshoots(&endError) >= 0) return keepProbe();
  for (int64_t i = 0; *budget > 0.0 && i < StepLimit(section); ++i) {
    section->RequestedSteeringAngle = full;
    if (TakeLimitedStep(path, section, budget, interval) != 1) return -1;
    const int32_t o = overshoots(&endError);
    if (o == 0) return keepProbe();
    if (o > 0) {
      double lo = 0.0, hi = PathLastPoint(path)->StepLengthInDU;
      const double reached = PathLastPoint(path)->PhysicalSteeringAngle;
      for (int32_t round = 0; round < kBisectionRounds; ++round) {
        const double x = (lo + hi) / 2.0;
        RetakeLastStep(path, section, budget, x, &reached);
        const int32_t r = overshoots(&endError);
        if (r == 0) break;
        (r > 0 ? hi : lo) = x;
      }
      return keepProbe();
    }
  }
  return settled(PathLastPoint(path)) || (cut && *budget <= 0.0) ? 1 : -1;
}

// The steady reversing turn of the first two units: tractor steering *steering at 0.66 of the lock and
// the trailer articulation *articulation that holds it, or the capped articulation and the steering
// that follows from it.
void CalcReverseSteadyTurn(PathHeader *path, PathSection *section, double *steering, double *articulation) {
  PathModel *model = section->Model;
  const SpineUnit *u = Units(path);
  const double speed = ModelDirectionSpeed(model, 1);
  const double manual = section->RequestedRearSteering;
  const double tolerance = Interval(section) / 100.0;
  double s = Lock(path, section, kSteadyShare);
  double c0 = 0.0;
  CutinOffset(&u[0], speed, model, manual, &c0, s, 1);
  const double w0 = c0 - u[0].EFSteeredAxleOffset;
  const double h = u[0].RearCouplingOffset - c0;
  const double limit = kSteadyShare * std::min(UnitsMaxArticulationAngle(path, model, 1, 0), GEN_HALF_PI);
  const double hitch = std::hypot(w0 / std::tan(s), h);
  double c1 = 0.0, a = 0.0;
  CutinOffset(&u[1], speed, model, manual, &c1, 0.0, 1);
  bool capped = false;
  for (int32_t round = 0; round < kSteadyTurnRounds; ++round) {
    if (!(std::fabs(c1 / hitch) <= 1.0)) {
      capped = true;
      break;
    }
    a = std::asin(c1 / hitch);
    double next = 0.0;
    CutinOffset(&u[1], speed, model, manual, &next, a, 1);
    const bool done = std::fabs(next - c1) < tolerance;
    c1 = next;
    if (done) break;
  }
  if (capped || std::fabs(a) > limit) {
    a = std::copysign(limit, c1 != 0.0 ? c1 : 1.0);
    for (int32_t round = 0; round < kSteadyTurnRounds; ++round) {
      double next = 0.0;
      CutinOffset(&u[1], speed, model, manual, &next, a, 1);
      const double radius = std::fabs(next / std::sin(a));
      // Where the radius reaches the offset the steering is a quarter turn, in whatever unit: no floor
      // in drawing units under the square.
      const double across = std::sqrt(std::max(radius * radius - h * h, 0.0));
      s = std::atan2(w0, across);
      const bool done = std::fabs(next - c1) < tolerance;
      c1 = next;
      if (done) break;
    }
  }
  *steering = s;
  *articulation = a;
}

// Straightens from a copy of point (appended to the path) and takes one straight step; the end's unit-1
// heading and rear location point are noted and everything is undone. 1 when the straightening worked.
int32_t TrialStraighten(PathHeader *path, PathSection *section, PathPoint *point, double *heading, sPoint *at,
                        double partialSteering = 0.0, double partial = 0.0) {
  PathPosition trial;
  SavePathPosition(path, section, &trial);
  PathPoint *copy = GetFreePathPoint(path, section);
  if (!copy) throw std::bad_alloc();
  CopyPointBody(path, copy, point);
  section->ClearStepCache = 1;
  double budget = FullLength(section);
  int32_t result = 1;
  if (partial > 0.0) {
    section->RequestedSteeringAngle = partialSteering;
    double left = partial;
    result = TakeLimitedStep(path, section, &left, partial);
  }
  if (result == 1) result = DriveToArticulation(path, section, 0.0, 0.0, &budget);
  if (result == 1) result = DriveWithFixedArticulation(path, section, 0.0, 0.0, Interval(section), &budget);
  *heading = PathPointUnits(PathLastPoint(path))[1].Angle;
  *at = PathLastPoint(path)->RearPathLocationPoint;
  RestorePathPosition(path, section, &trial);
  return result;
}

struct ReverseFrame {
  PathHeader *path;
  PathSection *section;
  PathPosition *start;
  int32_t side;       // 1 positive steering, 2 negative
  double steering;    // steady-turn steering and articulation, signed for the side
  double articulation;
  double budget;
  uint32_t stopFlags; // the section's own, for the stop of the final straight run
};

void RestoreForDriving(ReverseFrame &f) {
  RestorePathPosition(f.path, f.section, f.start);
  f.section->StatusFlags = 0;
  f.section->StopFlags = 0;
}

// Enters the steady turn for at most entry, holds it for hold (negative: for what is left of entry, at
// most one step), straightens, and drives straight for straight unless the section's StopFlags has
// bit 32.
int32_t DriveManoeuvre(ReverseFrame &f, double entry, double hold, double straight) {
  PathHeader *path = f.path;
  PathSection *s = f.section;
  const double before = PathLastPoint(path)->DistanceFromStartofPathInDU;
  double b = std::min(entry, f.budget);
  const double entered = b;
  int32_t result = DriveToArticulation(path, s, f.steering, f.articulation, &b, entry < f.budget, f.budget);
  f.budget = std::max(0.0, f.budget - (entered - b));
  if (result != 1) return result;
  if (hold < 0.0) hold = std::min(entry - (PathLastPoint(path)->DistanceFromStartofPathInDU - before), Interval(s));
  if (hold > 0.0) DriveWithFixedArticulation(path, s, f.steering, f.articulation, hold, &f.budget);
  result = DriveToArticulation(path, s, 0.0, 0.0, &f.budget);
  if (result != 1) return result;
  if (!(f.stopFlags & kStopAtHeading) && straight > 0.0) DriveWithFixedArticulation(path, s, 0.0, 0.0, straight, &f.budget);
  return 1;
}

// The manoeuvre switched to straightening d from the start (d < 0: no switch point, the plan fails).
int32_t DriveFromSwitch(ReverseFrame &f, double d) {
  RestoreForDriving(f);
  if (d < 0.0) {
    f.section->StatusFlags |= kSectionNoSwitchPoint;
    return -1;
  }
  return DriveManoeuvre(f, d, -1.0, f.budget);
}

// The switch distance from the start inside the trial run (points after the start up to steadyEnd):
// the first point whose trial straightening changes the sign of test, refined inside its step.
// -1 when no sign changes.
template <typename Test>
double FindSwitchDistance(ReverseFrame &f, PathPoint *steadyEnd, int32_t reference, Test test) {
  PathHeader *path = f.path;
  PathSection *s = f.section;
  PathPoint *startPoint = f.start->Last;
  for (PathPoint *p = NextRecord(startPoint); p; p = NextRecord(p)) {
    double h = 0.0;
    sPoint at{};
    TrialStraighten(path, s, p, &h, &at);
    const int32_t now = test(h, at);
    if (now != reference) {
      PathPoint *q = PrevRecord(p);
      double lo = 0.0, hi = p->StepLengthInDU, x = hi;
      if (now != 0) {
        for (int32_t round = 0; round < kBisectionRounds; ++round) {
          x = (lo + hi) / 2.0;
          TrialStraighten(path, s, q, &h, &at, p->PhysicalSteeringAngle, x);
          const int32_t r = test(h, at);
          if (r == 0) break;
          (r == reference ? lo : hi) = x;
        }
      }
      return q->DistanceFromStartofPathInDU - startPoint->DistanceFromStartofPathInDU + x;
    }
    if (p == steadyEnd) break;
  }
  return -1.0;
}

// The intersection of the line p + t d with the circle about c of radius r: the larger root t, or the
// root within [0, 1] for a segment; false without one.
bool LineCircle(const sPoint &p, double dx, double dy, const sPoint &c, double r, bool segment, double *t) {
  const double fx = p.x - c.x, fy = p.y - c.y;
  const double a = dx * dx + dy * dy, b = 2.0 * (fx * dx + fy * dy), k = fx * fx + fy * fy - r * r;
  const double disc = b * b - 4.0 * a * k;
  if (a <= 0.0 || disc < 0.0) return false;
  const double root = std::sqrt(disc);
  const double t1 = (-b - root) / (2.0 * a), t2 = (-b + root) / (2.0 * a);
  if (!segment) {
    *t = t2;
    return true;
  }
  if (t1 >= 0.0 && t1 <= 1.0) *t = t1;
  else if (t2 >= 0.0 && t2 <= 1.0) *t = t2;
  else return false;
  return true;
}

// The anticlockwise (side 2) or clockwise (side 1) sweep from a to b.
double SweepOnSide(int32_t side, double a, double b) {
  return side == 1 ? ClockWiseAngleBetween(b, a) : ClockWiseAngleBetween(a, b);
}

int32_t DriveReverseUnits(PathHeader *path, PathSection *section, bool targetFlag, bool aimFlag, double budget) {
  section->StatusFlags &= ~kSectionNew;
  if (PathLastPoint(path)->StatusFlags & kPointErrorBits) section->StatusFlags |= kSectionFailed;
  if (section->StatusFlags & kSectionFailed) return -1;
  const double step = Interval(section), full = FullLength(section);
  PathPosition start;
  SavePathPosition(path, section, &start);
  ReverseFrame f{path, section, &start, 1, 0.0, 0.0, budget, section->StopFlags};
  RestoreForDriving(f);
  PathPoint *startPoint = PathLastPoint(path);
  // 2. Trial straightening from the start.
  double trialBudget = full;
  DriveToArticulation(path, section, 0.0, 0.0, &trialBudget);
  const sPoint p1 = PathPointUnits(PathLastPoint(path))[1].Point;
  const double h1 = PathPointUnits(PathLastPoint(path))[1].Angle;
  RestoreForDriving(f);
  // 3. Turning side.
  const sPoint target = section->RequestedPoint;
  if (const uint32_t chosen = section->RequestedDriveFlags & kDriveSideMask)
    f.side = chosen == kDriveRight ? 2 : 1;
  else if (aimFlag)
    f.side = modAngle(CalcAngle(&p1, &target) - h1) >= 0.0 ? 2 : 1;
  else
    f.side = modAngle(section->RequestedBearing - GetVehiclesBearing(path, section, startPoint, 0)) >= 0.0 ? 2 : 1;
  // 4. The steady turn.
  CalcReverseSteadyTurn(path, section, &f.steering, &f.articulation);
  if (f.side == 2) {
    f.steering = -f.steering;
    f.articulation = -f.articulation;
  }
  section->RequestedSteeringAngle = f.articulation;
  int32_t result = 1;
  // 5. Enter the steady turn (trial).
  trialBudget = full;
  result = DriveToArticulation(path, section, f.steering, f.articulation, &trialBudget);
  if (result != 1) {
    // The trial entry stays no more than any other trial.
    RestoreForDriving(f);
  } else {
    // 6. One step of steady turn; the centre of turn and the steered axle's radius.
    DriveWithFixedArticulation(path, section, f.steering, f.articulation, step, &trialBudget);
    PathPoint *steadyEnd = PathLastPoint(path);
    const UnitLocation &u0 = PathPointUnits(steadyEnd)[0];
    const double e = Units(path)[0].EFSteeredAxleOffset;
    const double tanS = std::tan(steadyEnd->PhysicalSteeringAngle);
    const sPoint cutIn = PointAlong(u0.Point, u0.EFCutInPtOffset, u0.Angle);
    const double across = std::fabs(tanS) < kStraightSteering ? 0.0 : std::fabs(u0.EFCutInPtOffset - e) / tanS;
    const sPoint centre = PointAlong(cutIn, across, u0.Angle - GEN_HALF_PI);
    const sPoint axle = PointAlong(u0.Point, e, u0.Angle);
    const double radius = PlanDistance(centre, axle);
    const double thetaQ = CalcAngle(&centre, &steadyEnd->RearPathLocationPoint);
    // 7. Trial straightening out of the steady turn.
    PathPoint *runFrom = steadyEnd;
    if (std::fabs(tanS) < kStraightSteering) {
      // No steering, no steady turn (a vehicle without lock): nothing to plan with.
      RestoreForDriving(f);
      result = -1;
    } else if (DriveToArticulation(path, section, 0.0, 0.0, &trialBudget) != 1 ||
               DriveWithFixedArticulation(path, section, 0.0, 0.0, step, &trialBudget) != 1) {
      RestoreForDriving(f);
      section->StatusFlags |= kSectionNoSwitchPoint;
      result = -1;
    } else {
      const sPoint sPt = PathLastPoint(path)->RearPathLocationPoint;
      const double hS = PathPointUnits(PathLastPoint(path))[1].Angle;
      const double bearing = section->RequestedBearing;
      if (!targetFlag) {
        // 8. A bearing.
        auto signTest = [&](double h, const sPoint &) {
          const double d = modAngle(h - bearing);
          return std::fabs(d) <= kSameBearing ? 0 : Sign(d);
        };
        const bool inside = f.side == 1 ? ClockWiseAngleInside(hS, h1, bearing) : ClockWiseAngleInside(h1, hS, bearing);
        if (std::fabs(modAngle(h1 - bearing)) <= kSameBearing) {
          RestoreForDriving(f);
          result = DriveManoeuvre(f, 0.0, 0.0, f.budget);
        } else if (!inside) {
          RestoreForDriving(f);
          result = DriveManoeuvre(f, f.budget, radius * SweepOnSide(f.side, hS, bearing) + step, f.budget);
        } else {
          result = DriveFromSwitch(f, FindSwitchDistance(f, steadyEnd, signTest(h1, p1), signTest));
        }
      } else {
        // 9. A target.
        const double toTarget = PlanDistance(target, centre);
        const int32_t startSide = SideOf(p1, h1, target);
        if (toTarget <= step / 100.0) {
          RestoreForDriving(f);
          double b = f.budget;
          result = DriveToArticulation(path, section, f.steering, f.articulation, &b);
          f.budget = b;
        } else if (radius >= toTarget) {
          RestoreForDriving(f);
          result = DriveManoeuvre(f, f.budget, radius * SweepOnSide(f.side, thetaQ, CalcAngle(&centre, &target)) + step,
                                  0.0);
        } else if (SideOf(sPt, hS, target) == startSide) {
          // The straight run must be turned further about the centre.
          bool found = false;
          sPoint x{};
          double along = 0.0;
          if (PlanDistance(sPt, centre) > toTarget) {
            for (PathPoint *p = runFrom; p && NextRecord(p); p = NextRecord(p)) {
              const sPoint &a = p->RearPathLocationPoint, &b = NextRecord(p)->RearPathLocationPoint;
              double t = 0.0;
              if (LineCircle(a, b.x - a.x, b.y - a.y, centre, toTarget, true, &t)) {
                x = sPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0};
                found = true;
                break;
              }
            }
          } else {
            double t = 0.0;
            if (LineCircle(sPt, std::cos(hS), std::sin(hS), centre, toTarget, false, &t)) {
              x = PointAlong(sPt, t, hS);
              found = true;
            }
          }
          RestoreForDriving(f);
          if (found) {
            along = (x.x - sPt.x) * std::cos(hS) + (x.y - sPt.y) * std::sin(hS);
            const double phi = SweepOnSide(f.side, CalcAngle(&centre, &x), CalcAngle(&centre, &target));
            const double straight = along < 0.0 || !aimFlag ? full : along + step;
            result = DriveManoeuvre(f, f.budget, phi * radius + step, straight);
          } else {
            // No turn about the centre brings the run onto the target: the plan fails, its trial undone.
            section->StatusFlags |= kSectionNoSwitchPoint;
            result = -1;
          }
        } else {
          auto sideTest = [&](double h, const sPoint &at) { return SideOf(at, h, target); };
          result = DriveFromSwitch(f, FindSwitchDistance(f, steadyEnd, startSide, sideTest));
        }
      }
    }
  }
  // 10. The end of the run nearest the target; a manoeuvre that failed is undone.
  if (aimFlag && result == 1) CutRunAtTarget(path, section, startPoint, false, 1);
  const uint32_t found = section->StatusFlags & (kSectionNoSwitchPoint | kSectionFailed);
  if (result != 1) RestorePathPosition(path, section, &start);
  // The trial runs cleared the section's flags; its own come back with what the manoeuvre found.
  const auto *saved = reinterpret_cast<const PathSection *>(start.Section);
  section->StatusFlags = saved->StatusFlags | found;
  section->StopFlags = saved->StopFlags;
  return result;
}


int32_t SolveReverseUnitsTarget(PathHeader *path, PathSection *section, DriveRecord *table) {
  ClearDriveTable(table);
  const SpineVehicle *v = path->SpineVehicle;
  if (v->SteeredSpineUnit != 0 || Units(path)[0].RearSteered) return FailSection(section);
  PathPosition start;
  SavePathPosition(path, section, &start);
  const bool aim = AimsAtTarget(section);
  double length = (section->StopFlags & kStopAtLength) ? section->RequestedLengthInDU : FullLength(section);
  int32_t result = DriveReverseUnits(path, section, aim, aim, length);
  const sPoint target = section->RequestedPoint;
  const double tolerance = section->Model->MaxDriveToErrorInDU;
  if (section->Command == 3 && aim && result == 1) {
    // Correction rounds: a straight lead-in moved by the error until the target is met.
    const int32_t last = PathUnitCount(path) - 1;
    auto sideAt = [&](PathPoint *p) {
      const UnitLocation &u = PathPointUnits(p)[last];
      return SideOf(u.Point, u.Angle, target);
    };
    const int32_t before = sideAt(start.Last);
    double leadIn = 0.0;
    for (int32_t round = 0; round < kCorrectionRounds; ++round) {
      const double e = PlanDistance(PathLastPoint(path)->RearPathLocationPoint, target);
      if (e <= tolerance) break;
      if (sideAt(PathLastPoint(path)) == before) {
        leadIn -= e;
        if (leadIn <= 0.0) break;
      } else {
        leadIn += e;
      }
      RestorePathPosition(path, section, &start);
      section->RequestedSteeringAngle = 0.0;
      double budget = length;
      DriveWithFixedArticulation(path, section, 0.0, Articulation(PathLastPoint(path)), leadIn, &budget);
      result = DriveReverseUnits(path, section, aim, aim, budget);
      if (result != 1) break;
    }
  }
  section->StatusFlags &= ~kSectionNew;
  if (result != 1) section->StatusFlags |= kSectionFailed;
  PathPoint *end = PathLastPoint(path);
  if (!(end->StatusFlags & kPointErrorBits)) {
    if (std::fabs(modAngle(PathPointUnits(end)[1].Angle - section->RequestedBearing)) <= kSettled)
      end->StatusFlags |= kPointBearingReached;
    if (aim && PlanDistance(end->RearPathLocationPoint, target) <= tolerance) end->StatusFlags |= kPointTargetReached;
  } else {
    section->StatusFlags |= kSectionFailed;
  }
  ClearDriveTable(table);
  return (section->StatusFlags & kSectionFailed) ? -1 : result;
}

// Steps straight or towards the section's bearing for distance (steps of at most the interval, each
// checked), the way command 8 and the plan records drive. *driven: the distance covered.
int32_t DriveChecked(PathHeader *path, PathSection *section, double distance, int32_t *stop, double *driven) {
  const double interval = Interval(section);
  const double trace = interval * 1e-9;
  int32_t result = 1;
  const double from = PathLastPoint(path)->DistanceFromStartofPathInDU;
  for (int64_t i = 0; *stop == 0 && distance > trace && result == 1 && i < StepLimit(section); ++i) {
    const double step = std::min(distance, interval);
    distance -= step;
    result = TakeAPathStep(path, section, 0, step, 1);
    // The length stop is the caller's: the remaining distance handed on is never 0.
    result = CheckPathStep(path, section, 0, stop, 1.0, result);
  }
  if (driven) *driven = PathLastPoint(path)->DistanceFromStartofPathInDU - from;
  return result;
}

// The grip point of an overturn: the first front axle of unit 0 at point, half its track towards side.
sPoint OverturnGripPoint(PathHeader *path, PathPoint *point, int32_t side) {
  const SpineUnit &u = Units(path)[0];
  const UnitLocation &l = PathPointUnits(point)[0];
  if (u.TotalAxlesFront < 1) return l.Point;
  const SpineAxle &axle = u.FrontAxles[1];
  const sPoint centre = PointAlong(l.Point, axle.Offset.x, l.Angle);
  return PointAlong(centre, axle.Track / 2.0, l.Angle + GEN_PI + (side >= 0 ? GEN_HALF_PI : -GEN_HALF_PI));
}

// Drives the plan for real.
int32_t DrivePlan(PathHeader *path, PathSection *section, const DriveRecord *table, double overturn) {
  section->RequestedDriveFlags &= ~(kDriveForwardOverturn | kDriveSideOverturn | kDriveOverturnRight);
  section->StatusFlags = 0;
  section->StopFlags &= ~kStopAbeamOfTarget;
  double remaining = (section->StopFlags & kStopAtLength) ? section->RequestedLengthInDU : FullLength(section);
  int32_t stop = 0, result = 1;
  bool side = false, forward = false, toEnd = false;
  const int32_t n = DriveRecordCount(table);
  for (int32_t i = 0; i < n && stop == 0 && result == 1; ++i) {
    const DriveRecord &r = table[i];
    section->StatusFlags &= ~(kSectionStraight | kSectionStopOnBearing);
    PathPoint *last = PathLastPoint(path);
    if (overturn != 0.0 && r.OverturnIndex != 0) {
      if (r.OverturnIndex < 0) section->RequestedDriveFlags |= kDriveOverturnRight;
      const int32_t which = std::abs(r.OverturnIndex);
      if (which == 1 && !side) {
        side = true;
        section->RequestedDriveFlags |= kDriveSideOverturn;
        section->RequestedSideOverturnGripPoint = OverturnGripPoint(path, last, r.OverturnIndex);
        section->RequestedSideOverturnGripLineAngle = WheelHeading(path, section, last);
      } else if (which == 2 && !forward) {
        forward = true;
        section->RequestedDriveFlags |= kDriveForwardOverturn;
        section->RequestedForwardOverturnGripPoint = OverturnGripPoint(path, last, r.OverturnIndex);
        section->RequestedForwardOverturnGripLineAngle = r.Bearing;
      }
    }
    section->RequestedSteeringAngle = r.Steering;
    section->RequestedBearing = r.Bearing;
    if (r.Straight) section->StatusFlags |= kSectionStraight;
    else if (r.StopOnBearing) section->StatusFlags |= kSectionStopOnBearing;
    const double wanted = std::min(r.EndDistance - last->DistanceFromStartofPathInDU, remaining);
    double driven = 0.0;
    result = DriveChecked(path, section, wanted, &stop, &driven);
    remaining = std::max(0.0, remaining - driven);
    toEnd = i == n - 1 && PathLastPoint(path)->DistanceFromStartofPathInDU >= r.EndDistance - Interval(section) * 1e-9;
  }
  if (side && section->StartPoint) section->RequestedSideOverturnGripLineAngle = WheelHeading(path, section, section->StartPoint);
  if (toEnd && result == 1) PathLastPoint(path)->StatusFlags |= kPointPlanEnd;
  return result;
}

// Command 8: straight along the steered wheels' heading for the requested length (the section maximum
// when none), allowed only when the steered wheels lead.
int32_t DriveStraightSection(PathHeader *path, PathSection *section) {
  const int32_t steered = path->SpineVehicle->SteeredSpineUnit;
  const bool rear = steered >= 0 && Units(path)[steered].RearSteered;
  if (steered < 0 || (section->Direction != 0) != rear) return FailSection(section);
  section->RequestedBearing = WheelHeading(path, section, PathLastPoint(path));
  section->StatusFlags = kSectionStraight;
  const double distance = section->RequestedLengthInDU > 0.0 ? section->RequestedLengthInDU : FullLength(section);
  int32_t stop = 0;
  const int32_t result = DriveChecked(path, section, distance, &stop, nullptr);
  section->RequestedPoint = Leading(section, PathLastPoint(path));
  return result;
}

int32_t TargetSteps(PathHeader *path, PathSection *section, int32_t recordEnd) {
  PathModel *model = section->Model;
  if (model->FirstSection == section) CalculateModelValues(path, model);
  if (!ModelCanStep(model) || !section->StartPoint) {
    section->StatusFlags |= kSectionFailed;
    return -1;
  }
  if (section->Command == 8) return DriveStraightSection(path, section);
  const bool aim = AimsAtTarget(section);
  const sPoint &target = section->RequestedPoint;
  if (aim ? !(std::isfinite(target.x) && std::isfinite(target.y)) : !std::isfinite(section->RequestedBearing)) {
    section->StatusFlags |= kSectionFailed;
    return -1;
  }
  // What the section was asked for, judged on its end whatever the solver reports.
  const double tolerance = model->MaxDriveToErrorInDU * (1.0 + 1e-9) + model->StorageIntervalInDU * 1e-8;
  auto met = [&](int32_t result) {
    if (result == 1 && aim && !(PlanDistance(Leading(section, PathLastPoint(path)), target) <= tolerance)) {
      section->StatusFlags |= kSectionFailed;
      return -1;
    }
    return result;
  };
  const int32_t steered = path->SpineVehicle->SteeredSpineUnit;
  const bool rear = steered >= 0 && Units(path)[steered].RearSteered;
  const bool reverse = section->Direction != 0;
  const bool several = PathUnitCount(path) >= 2;
  DriveRecord table[kDriveRecords];
  ClearDriveTable(table);
  double overturn = 0.0;
  int32_t result;
  if (reverse && several) {
    result = SolveReverseUnitsTarget(path, section, table);
  } else if (!rear && !reverse) {
    overturn = std::fabs(model->MaxOverturnAngle / 1000.0 * GEN_PI / 180.0);
    result = SolveLeadingWheelsTarget(path, section, overturn, table);
  } else if (rear && reverse) {
    result = SolveLeadingWheelsTarget(path, section, 0.0, table);
  } else {
    result = SolveTrailingWheelsTarget(path, section, table);
  }
  if (!table[0].Valid) return met(result);
  result = met(DrivePlan(path, section, table, overturn));
  // A section that failed keeps the target it was given: its end is no answer to it.
  if (recordEnd && result == 1 && !(PathLastPoint(path)->StatusFlags & kPointErrorBits))
    section->RequestedPoint = Leading(section, PathLastPoint(path));
  return result;
}

}  // namespace

int32_t CalculateTargetSectionSteps(PathHeader *path, PathSection *section, int32_t option) {
  if (!path || !section || !section->Model || PathUnitCount(path) < 1 || !PathLastPoint(path)) return -1;
  int32_t result;
  try {
    result = TargetSteps(path, section, option);
    result = FinishSectionSteps(path, section, result);
  } catch (...) {
    // Nothing of a plan stays behind when memory runs out half way.
    if (section->StartPoint) DropBackTo(path, section, section->StartPoint);
    section->StatusFlags |= kSectionFailed;
    result = FinishSectionSteps(path, section, -1);
  }
  if ((section->StatusFlags & kSectionFailed) && PathLastPoint(path) == section->StartPoint)
    section->RequestedDriveFlags &= ~(kDriveForwardOverturn | kDriveSideOverturn);
  return result;
}
