/*
** Polyline following (see DRV_nfollow.h): the follow section's stepper, the runs at a trial speed and
** the bisection for the fastest followable speed.
**
** Each step copies the last point, then bisects the steering of the reference unit's move so that its
** path location point lands on the present arc; the units are then placed and checked (lock, rate,
** articulation) by the stepping core, whose refusal ends the follow. In reverse, a location point that
** trails its unit's fixed axle is steered towards the line along that axle's own track, which alone
** keeps the unit's heading from running away.
**
** A follow succeeds only when the vehicle stayed on the line: a location point that leaves the
** resampled line by more than a tenth of a step fails the follow (point bit 16, "attempting to turn too
** tight"), whatever the steering could or could not do. A follow is bounded by a step budget of its own
** (200 section lengths, at most 500000 steps): a line longer than the budget's steps is refused before
** anything is stored, and a stored follow section whose line has outgrown it (a smaller step) fails
** before its first step; a line of exactly the budget's length drives. A line with a coordinate
** or bulge that is not finite is refused before anything is stored.
*/
#include "drv/DRV_nfollow.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kFollowCommand = 10;
// The steering bisection stops once its increment is below this (radians).
constexpr double kSteeringResolution = 1e-7;
// Steps on one arc without reaching its next vertex before the walk gives up.
constexpr int32_t kMostStepsOnArc = 51;
// The please-wait dialog is updated, and asked for a cancel, every this many arcs.
constexpr int32_t kArcsPerUpdate = 64;
// The smallest limit value the speed search still halves to.
constexpr double kSmallestSearchValue = 0.0025;
// Three points whose turn has a sine below this (relative to the two spans) lie on a straight line.
constexpr double kCollinearSine = 1e-9;
// A follow may take this many section lengths of steps, and never more than the absolute number of
// points (each a few hundred bytes) below: a 25 km route drives at the usual steps, a line of any
// length or bulge cannot exhaust memory or time.
constexpr int64_t kFollowSectionLengths = 200;
constexpr int64_t kMostFollowSteps = 500000;
// The location point may leave the resampled line by this share of a step.
constexpr double kFollowToleranceShare = 0.1;
// A guided location point moves towards its aim by this many times the gap per wheelbase driven (each
// step closes this times step / wheelbase of it): quick enough to hold the axle, never a jump sideways.
constexpr double kGuideRate = 4.0;
// A guided location point never aims farther from the line than this share of the tolerance. An axle
// that is farther than that off its track (a curve that starts where the follow does, the vehicle
// standing along its tangent) cannot be brought back with the location point on the line: the guide
// then lets go, and the location point is held on the line as an unguided one is.
constexpr double kGuideReach = 0.5;
// Point bit of a follow that left its line (its status text is "Error - Attempting to turn too tight").
constexpr uint32_t kPointTooTight = 16;
constexpr uint32_t kTextSectionTooLong = 10083;
// Texts of the please-wait dialog and of the speed question.
constexpr uint32_t kTextCalculating = 10442;
constexpr uint32_t kTextPleaseWait = 10443;
constexpr uint32_t kTextReduceSpeed = 10134;

// One arc of the walk: the circle through the reference point A and the next two vertices B and C, or
// the line through them when they are collinear. Progress is measured from A: the turn about the centre
// (signed so that C lies ahead of B), or the distance along the line.
struct FollowArc {
  bool straight = false;
  sPoint a{}, centre{};
  double radiusSqrd = 0.0;
  double ux = 1.0, uy = 0.0;  // the line's direction
  double sign = 1.0;
  double fromA = 0.0;         // bearing of A about the centre
  double b = 0.0, c = 0.0;    // progress of B and C
  int32_t side = 1;           // 1 the centre (the line's inside) lies left of A -> B, -1 right

  double RawProgress(const sPoint &q) const {
    if (straight) return (q.x - a.x) * ux + (q.y - a.y) * uy;
    return modAngle(CalcAngle(&centre, &q) - fromA);
  }
  double Progress(const sPoint &q) const { return sign * RawProgress(q); }
  // Inside or on the circle; for a line, on it or left of it.
  bool Inside(const sPoint &q) const {
    if (straight) return ux * (q.y - a.y) - uy * (q.x - a.x) >= 0.0;
    const double dx = q.x - centre.x, dy = q.y - centre.y;
    return dx * dx + dy * dy <= radiusSqrd;
  }
  // How far q lies left of the line or of the circle (the circle's inside on the left when side is 1).
  double LeftOffset(const sPoint &q) const {
    if (straight) return ux * (q.y - a.y) - uy * (q.x - a.x);
    return side * (std::sqrt(radiusSqrd) - std::hypot(q.x - centre.x, q.y - centre.y));
  }
  // Inside the circle, or left of the line, by at least `by` (negative: at most |by| outside or right).
  bool InsideBy(const sPoint &q, double by) const {
    if (by == 0.0) return Inside(q);
    if (straight) return ux * (q.y - a.y) - uy * (q.x - a.x) >= by;
    return std::hypot(q.x - centre.x, q.y - centre.y) <= std::sqrt(radiusSqrd) - by;
  }
};

FollowArc MakeArc(const sPoint &a, const sPoint &b, const sPoint &c) {
  FollowArc arc;
  arc.a = a;
  const double abx = b.x - a.x, aby = b.y - a.y, acx = c.x - a.x, acy = c.y - a.y;
  const double ab = std::hypot(abx, aby), ac = std::hypot(acx, acy);
  const double cross = abx * acy - aby * acx;
  arc.straight = std::fabs(cross) <= kCollinearSine * ab * ac;
  if (arc.straight) {
    const double dx = ac > 0.0 ? acx : abx, dy = ac > 0.0 ? acy : aby, l = ac > 0.0 ? ac : ab;
    if (l > 0.0) {
      arc.ux = dx / l;
      arc.uy = dy / l;
    }
    arc.side = 1;
  } else {
    arc.radiusSqrd = Circle3PRadiusSQRD(&a, &b, &c, &arc.centre);
    arc.fromA = CalcAngle(&arc.centre, &a);
    arc.side = SideOfLine(&a, &b, &arc.centre) >= 0 ? 1 : -1;
  }
  arc.b = arc.RawProgress(b);
  arc.c = arc.RawProgress(c);
  if (arc.c < arc.b) {
    arc.sign = -1.0;
    arc.b = -arc.b;
    arc.c = -arc.c;
  }
  return arc;
}

// A location point that trails its unit's fixed axle in the travel direction (in reverse, a point
// ahead of the rear axle, as the front axle of a car or the kingpin of a semitrailer) can be put on the
// line at every step, but nothing then holds the unit's heading: the fixed axle leads, and a heading
// that is a little off grows by a factor e every wheelbase, until the vehicle swings off the line.
// Going forward the same point leads its axle and the heading settles by itself.
//
// The guide holds the leading axle on its own true track, the one it takes when the location point
// runs exactly along the line: walked back from the line's end, the axle trails the location point at
// its fixed distance, and the track so found is stable to any start. Each step then moves the location
// point towards twice the axle's side offset from that track (left of travel positive), by a share of
// the gap: the axle's offset and the location point's own then die away within a wheelbase or two,
// while on the true track the location point stays exactly on the line. A vehicle that cannot take the
// line so (a loop too near its start for a long trailer to swing out in time, a corner its kingpin
// cannot turn) leaves the line or over-steers, and the follow fails for that.
class ReverseGuide {
 public:
  // The axle's track for line (the follow's resampled vertices, in travel order) at distance length
  // ahead of the location point; none for fewer than two vertices or no length.
  ReverseGuide(const sPLine &line, double length) {
    if (!(length > 0.0)) return;
    length_ = length;
    std::vector<sPoint> points;
    for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) points.push_back(v->Point);
    if (points.size() < 2) return;
    track_.resize(points.size());
    const size_t n = points.size();
    double heading = EndHeading(points, length);
    track_[n - 1] = PointAlong(points[n - 1], length, heading);
    // The location point moves back vertex by vertex, the axle trailing it as a hitch does.
    for (size_t i = n - 1; i-- > 0;) {
      heading = HitchFollowHeading(heading, length, &points[i + 1], &points[i]);
      track_[i] = PointAlong(points[i], length, heading);
    }
  }
  bool Active() const { return !track_.empty(); }
  double Length() const { return length_; }
  // The axle's side offset from its track (left of travel positive) near the track's point of vertex
  // index i: the nearest of the track's segments around it.
  double AxleOffset(const sPoint &axle, size_t i) const {
    double best = std::numeric_limits<double>::infinity(), offset = 0.0;
    const size_t from = i > 1 ? i - 2 : 0, to = std::min(i + 2, track_.size() - 1);
    for (size_t j = from; j < to; ++j) {
      const sPoint &a = track_[j], &b = track_[j + 1];
      const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
      if (!(l > 0.0)) continue;
      const double t = std::clamp(((axle.x - a.x) * dx + (axle.y - a.y) * dy) / (l * l), 0.0, 1.0);
      const double d = std::hypot(axle.x - (a.x + t * dx), axle.y - (a.y + t * dy));
      if (d < best) {
        best = d;
        offset = (dx * (axle.y - a.y) - dy * (axle.x - a.x)) / l;
      }
    }
    return std::isfinite(best) ? offset : 0.0;
  }

 private:
  // Where the axle stands at the line's end, as it does on the line's last arc run on: along the last
  // chord on a straight; on a circle of radius r ahead of the location point and turned towards the
  // centre by asin(length / r), the axle then moving square to the centre as a fixed axle does.
  static double EndHeading(const std::vector<sPoint> &points, double length) {
    std::vector<sPoint> last;  // the last three distinct points, last first
    for (size_t i = points.size(); i-- > 0 && last.size() < 3;)
      if (last.empty() || PlanDistance(points[i], last.back()) > 0.0) last.push_back(points[i]);
    if (last.size() < 2) return 0.0;
    const double chord = CalcAngle(&last[1], &last[0]);
    if (last.size() < 3) return chord;
    const FollowArc arc = MakeArc(last[2], last[1], last[0]);
    if (arc.straight || !(arc.radiusSqrd > 0.0)) return chord;
    const double r = std::sqrt(arc.radiusSqrd);
    const double tangent = chord + arc.side * std::asin(std::min(1.0, PlanDistance(last[1], last[0]) / (2.0 * r)));
    return tangent + arc.side * std::asin(std::min(1.0, length / r));
  }

  std::vector<sPoint> track_;
  double length_ = 0.0;
};

sPoint LocationOf(const CalculatedModelMode *mode, const UnitLocation &u) {
  return PointAlong(u.Point, mode->PathLocationPointLength, u.Angle + mode->PathLocationPointXYAngle);
}

// Distance in plan from q to the segment a-b.
double DistanceToSegment(const sPoint &q, const sPoint &a, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double t = l2 > 0.0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
}

bool FiniteVertex(const sPLineVertex *v) {
  return std::isfinite(v->Point.x) && std::isfinite(v->Point.y) && std::isfinite(v->Point.z) && std::isfinite(v->Bulge);
}

bool FiniteLine(const sPLine &line) {
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next)
    if (!FiniteVertex(v)) return false;
  return true;
}

}  // namespace

int64_t FollowStepBudget(const PathModel *model) {
  return std::min(kFollowSectionLengths * std::max<int64_t>(model->MaxPathSectionSteps, 0), kMostFollowSteps);
}

bool FitsFollowStepBudget(const PathModel *model, double length) {
  // A line of exactly the budget's length takes exactly its steps; the slack keeps the rounding of a
  // resampled or summed length from refusing it.
  return model && length <= double(FollowStepBudget(model)) * model->StorageIntervalInDU * (1.0 + 1e-9);
}

namespace {

// The follow's end: the section closes as every section does, but keeps the line's end as its target.
int32_t FinishFollow(PathHeader *path, PathSection *section, int32_t result) {
  const sPoint target = section->RequestedPoint;
  FinishSectionSteps(path, section, result);
  section->RequestedPoint = target;
  return result;
}

// The stepper; *cancelled is set when the user cancelled in the please-wait dialog.
int32_t FollowSteps(PathHeader *path, PathSection *section, int32_t progress, int32_t *counter, bool *cancelled) {
  if (!path) return -1;
  if (!section) section = PathLastSection(path);
  if (!section) return -1;
  sPLineVertex *next = section->ControllingPLine.GetFirstVertex();
  if (!section->StartPoint || !next) return 1;
  const int32_t count = PathUnitCount(path);
  PathModel *model = section->Model;
  if (count < 1 || !model) return -1;
  // A stored line that is not finite is no line to follow.
  if (!FiniteLine(section->ControllingPLine)) {
    section->StatusFlags |= kSectionFailed;
    return -1;
  }
  // A follow never steps on from a failed point.
  if (section->StartPoint->StatusFlags & kPointErrorBits) {
    section->StatusFlags |= kSectionFailed;
    return -1;
  }
  section->StatusFlags = 0;
  section->ClearStepCache = 1;
  if (model->FirstSection == section) CalculateModelValues(path, model);
  const int32_t d = section->Direction ? 1 : 0;
  const CalculatedModelMode *mode = model->CalculatedSteering[d];
  if (!ModelCanStep(model) || !mode) return FinishFollow(path, section, -1);

  const int32_t u = std::clamp(model->PathUnitNumber[d], 0, count - 1);
  const SpineUnit &unit = SpineVehicleUnits(path->SpineVehicle)[u];
  const double step = d ? -model->StorageIntervalInDU : model->StorageIntervalInDU;
  const double fullLock = RestrictRequestedSteeringAngle(path, model, nullptr, 0, d, 0, 1, 1.0);
  const double along = mode->PathLocationPointLength * std::cos(mode->PathLocationPointXYAngle);

  sPoint a = LeadingLocationPoint(section, PathLastPoint(path));
  const sPoint lineStart = a;
  const double tolerance = model->StorageIntervalInDU * kFollowToleranceShare;
  const int64_t budget = FollowStepBudget(model);
  // One bound for every follow, before anything is driven: a line longer than the budget's steps is
  // refused whole, never driven to the budget and failed there.
  if (!FitsFollowStepBudget(model, sPLineLength(&section->ControllingPLine, nullptr)))
    return FinishFollow(path, section, -1);
  // In reverse with the location point trailing the reference unit's fixed axle, the steering is
  // guided by that axle's true track.
  const UnitLocation &begin = PathPointUnits(PathLastPoint(path))[u];
  const sPoint fixedAxle = PointAlong(begin.Point, begin.EFCutInPtOffset, begin.Angle);
  const double lead = (fixedAxle.x - a.x) * std::cos(begin.Angle) + (fixedAxle.y - a.y) * std::sin(begin.Angle);
  const ReverseGuide guide(section->ControllingPLine, d == 1 && lead > 0.0 ? PlanDistance(a, fixedAxle) : 0.0);
  size_t nextIndex = 0;
  FollowArc arc;
  bool newArc = true;
  int32_t stepsOnArc = 0;
  int32_t result = 1;
  for (;;) {
    if (newArc) {
      if (!next || !next->Next) break;
      if (progress && counter && ++*counter % kArcsPerUpdate == 0) {
        UpdatePleaseWaitDialog(*counter);
        if (IsPleaseWaitDialogCancelling() > 0) {
          if (cancelled) *cancelled = true;
          break;
        }
      }
      arc = MakeArc(a, next->Point, next->Next->Point);
      stepsOnArc = 0;
      newArc = false;
    }
    PathPoint *last = PathLastPoint(path);
    PathPoint *point = GetFreePathPointWithCutIn(path, section);
    if (!point) {
      result = -1;
      break;
    }
    ++section->TotalSteps;
    UnitLocation *from = PathPointUnits(last);
    UnitLocation *to = PathPointUnits(point);
    for (int32_t i = 0; i <= count; ++i) {
      const double cutin = to[i].EFCutInPtOffset;
      to[i] = from[i];
      if (i < count) to[i].EFCutInPtOffset = cutin;
    }
    point->FrontPathLocationPoint = last->FrontPathLocationPoint;
    point->RearPathLocationPoint = last->RearPathLocationPoint;
    point->DistanceFromStartofPathInDU = last->DistanceFromStartofPathInDU;

    // The steering bisection: its first increment, half the full lock, points to the centre's side,
    // turned over when the location point lies beyond the centre-of-turn line in the travel direction
    // (it then swings the other way).
    const sPoint axle = PointAlong(from[u].Point, unit.EFSteeredAxleOffset, from[u].Angle);
    const double wheelbase = to[u].EFCutInPtOffset - unit.EFSteeredAxleOffset;
    const double beyond = along - unit.EFSteeredAxleOffset;
    const bool flip = d == 0 ? beyond > wheelbase : beyond < wheelbase;
    double increment = fullLock / 2.0 * arc.side * (d ? -1.0 : 1.0) * (flip ? -1.0 : 1.0);
    // Guided: the location point aims at twice the fixed axle's side offset from its track, never
    // farther from the line than a share of the tolerance; on the circle's inside positive.
    double by = 0.0;
    if (guide.Active()) {
      const double here = arc.LeftOffset(LocationOf(mode, from[u]));
      const sPoint fixed = PointAlong(from[u].Point, from[u].EFCutInPtOffset, from[u].Angle);
      const double axleOffset = guide.AxleOffset(fixed, nextIndex);
      const double reach = kGuideReach * tolerance;
      const double aim = std::fabs(axleOffset) < reach ? std::clamp(2.0 * axleOffset, -reach, reach) : 0.0;
      by = arc.side * (here + (aim - here) * std::min(1.0, kGuideRate * std::fabs(step) / guide.Length()));
    }
    double steering = 0.0;
    sPoint newAxle;
    UnitLocation trial = to[u];
    while (std::fabs(increment) >= kSteeringResolution) {
      MoveSteeredAxlePoint(section, nullptr, &unit, &from[u], &axle, step, steering, wheelbase, &trial, &newAxle);
      steering += arc.InsideBy(LocationOf(mode, trial), by) ? -increment : increment;
      increment /= 2.0;
    }
    MoveSteeredAxlePoint(section, nullptr, &unit, &from[u], &axle, step, steering, wheelbase, &to[u], &newAxle);
    point->StepLengthInDU = std::fabs(step);
    point->PhysicalSteeringAngle = point->VirtualSteeringAngle = steering;

    const double g = arc.Progress(LocationOf(mode, to[u]));
    if (g > arc.c) {
      // Past the arc's far vertex: the step is taken again from the last position on the next arc.
      ReturnPathPoint(path, point);
      --section->TotalSteps;
      a = next->Point;
      next = next->Next;
      ++nextIndex;
      newArc = true;
      continue;
    }
    PositionNextUnitFromUnit(unit, to[u], u > 0 ? &to[u - 1] : nullptr, to[u + 1], steering);
    result = PlaceFollowingUnits(path, section, 0, u, 1, 1, 1, steering, last, point);
    if (result != 1) break;
    // On the line: near the segment that ends at B or the one from B to C.
    const sPoint at = LocationOf(mode, to[u]);
    const sPoint &before = next->Prev ? next->Prev->Point : lineStart;
    if (std::min(DistanceToSegment(at, before, next->Point), DistanceToSegment(at, next->Point, next->Next->Point)) >
        tolerance) {
      point->StatusFlags |= kPointTooTight;
      result = -1;
      break;
    }
    // The budget itself was checked on the line's length before the first step; steps beyond twice it
    // only come from a vehicle that keeps stepping without getting on along the line.
    if (section->TotalSteps > 2 * budget) {
      point->StatusFlags |= kPointSectionTooLong;
      result = -1;
      break;
    }
    if (g < arc.b) {
      if (++stepsOnArc >= kMostStepsOnArc) {
        // The vehicle makes no headway along the line: it cannot turn so tight.
        DropLastPathStep(path, section);
        PathPoint *kept = PathLastPoint(path);
        if (kept && kept != section->StartPoint) kept->StatusFlags |= kPointTooTight;
        result = -1;
        break;
      }
    } else {
      a = next->Point;
      next = next->Next;
      ++nextIndex;
      newArc = true;
    }
  }
  return FinishFollow(path, section, result);
}

// FollowSectionWithSpeed, telling a cancel apart from a success.
int32_t RunWithValue(PathHeader *path, int32_t direction, PathSection *section, int32_t noLimits, int32_t speedLimited,
                     int32_t lockToLockLimited, double value, int32_t *progress, bool *cancelled) {
  if (!path) return -1;
  if (!section) section = PathLastSection(path);
  if (!section || !section->Model) return -1;
  const int32_t d = direction ? 1 : 0;
  PathModel *current = section->Model;
  if (noLimits) {
    SteeringAndPathUnitOffsetDetails &dir = current->SteeringAndPathUnitOffset[d];
    const int32_t mode = dir.SelectedMode;
    const uint32_t limitSteering = current->LimitSteeringMode;
    const int32_t dynamics = current->LimitForDynamics;
    dir.SelectedMode = 0;
    current->LimitSteeringMode = 0;
    current->LimitForDynamics = 0;
    CalculateModelValues(path, current);
    PathDropLocationDetails(path, section);
    const int32_t result = FollowSteps(path, section, progress != nullptr, progress, cancelled);
    dir.SelectedMode = mode;
    current->LimitSteeringMode = limitSteering;
    current->LimitForDynamics = dynamics;
    CalculateModelValues(path, current);
    return result;
  }
  if (speedLimited || lockToLockLimited) {
    PathModel trial{};
    CopyModelSettings(&trial, current);
    SteeringAndPathUnitOffsetDetails &dir = trial.SteeringAndPathUnitOffset[d];
    if (value == 0.0) {
      dir.SelectedMode = -std::abs(dir.SelectedMode);
    } else if (speedLimited) {
      dir.SpeedInUnits = value;
      dir.SelectedMode = 1;
    } else {
      dir.LtoLDistanceInUnits = value;
      dir.SelectedMode = 2;
    }
    if (SetSectionModelSettings(path, section, &trial) != 1) return -1;
  }
  PathDropLocationDetails(path, section);
  return FollowSteps(path, section, progress != nullptr, progress, cancelled);
}

}  // namespace

double KeptFollowSpeed(double lo) { return std::trunc(lo * 100.0 - 0.5) / 100.0; }

int32_t CalculateFollowSectionSteps(PathHeader *path, PathSection *section, int32_t progress, int32_t *counter) {
  return FollowSteps(path, section, progress, counter, nullptr);
}

int32_t FollowSectionWithSpeed(PathHeader *path, int32_t direction, PathSection *section, int32_t noLimits,
                               int32_t speedLimited, int32_t lockToLockLimited, double value, int32_t,
                               int32_t *progress) {
  return RunWithValue(path, direction, section, noLimits, speedLimited, lockToLockLimited, value, progress, nullptr);
}

int32_t FollowsPLine(PathHeader *path, int32_t silent, int32_t noLimits, int32_t direction, int32_t fromEnd,
                     const sPLine *line) {
  if (!path || !line) return -1;
  if (line->Vertexes() < 2) return 1;
  PathPoint *end = PathLastPoint(path);
  if (!end) return -1;
  // Refused before anything is stored: a line that is not finite, or longer than a follow may drive.
  if (!FiniteLine(*line)) return -1;
  const int32_t d = direction ? 1 : 0;
  const sPoint start = (fromEnd ? line->GetLastVertex() : line->GetFirstVertex())->Point;
  const PathModel *endModel = end->Model ? end->Model : static_cast<PathModel *>(path->Models.Head);
  const double interval = endModel ? endModel->StorageIntervalInDU : 0.0;
  if (!FitsFollowStepBudget(endModel, sPLineLength(line, nullptr))) {
    DisplayCoreString(kTextSectionTooLong, nullptr, nullptr);
    return -1;
  }
  const sPoint &location = d ? end->RearPathLocationPoint : end->FrontPathLocationPoint;
  int32_t driveResult = 1;
  if (Distance2D(&location, &start) >= interval / 50.0)
    driveResult = PathCommand(path, 96, 0, 0.0, start.x, start.y, start.z, nullptr);

  PathSection *section = PathLastSection(path);
  if (!section || !(section->StatusFlags & kSectionNew) || section->Command != 0)
    section = CreatePathSection(path, nullptr, nullptr);
  if (!section) return -1;
  section->Direction = d;
  section->Command = kFollowCommand;
  section->StatusFlags = 0;
  if (BuildSectionVertexList(path, d, fromEnd, line) != 1) return -1;
  const int32_t n = section->ControllingPLine.Vertexes();
  if (sPLineVertex *v = section->ControllingPLine.GetLastVertex()) section->RequestedPoint = v->Point;

  const SteeringAndPathUnitOffsetDetails &limits = section->Model->SteeringAndPathUnitOffset[d];
  const int32_t speedLimited = limits.SelectedMode == 1, lockToLockLimited = limits.SelectedMode == 2;
  const double v = speedLimited ? limits.SpeedInUnits : (lockToLockLimited ? limits.LtoLDistanceInUnits : 0.0);
  char16_t title[256], text[256];
  GetPNCoreString(kTextCalculating, title, int32_t(sizeof title), nullptr, nullptr, nullptr, nullptr);
  GetPNCoreString(kTextPleaseWait, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);

  int32_t progress = 0;
  bool cancelled = false;
  if (!silent) ShowPleaseWaitDialog(nullptr, title, text, n);
  int32_t result = RunWithValue(path, d, section, noLimits, speedLimited, lockToLockLimited, v,
                                silent ? nullptr : &progress, &cancelled);
  if (!silent) KillPleaseWaitDialog();

  end = PathLastPoint(path);
  const bool tooFast = !noLimits && driveResult == 1 && result == -1 && !cancelled && end &&
                       (end->StatusFlags & kPointTurnedTooFast) && (speedLimited || lockToLockLimited) && v > 0.0 &&
                       std::isfinite(v);
  if (tooFast &&
      (silent || DisplayCoreStringMsgBox(nullptr, kTextReduceSpeed, 0, MB_YESNO | MB_ICONQUESTION, nullptr, nullptr) == IDYES)) {
    int32_t k = 1;
    for (double x = v; x >= kSmallestSearchValue; x /= 2.0) ++k;
    const int64_t range = int64_t(k + 1) * n;
    if (!silent) ShowPleaseWaitDialog(nullptr, title, text, int32_t(std::min<int64_t>(range, INT32_MAX)));
    progress = 0;
    double lo = 0.0, hi = v;
    for (int32_t round = 0; round <= k && !cancelled; ++round) {
      const double mid = (lo + hi) / 2.0;
      const int32_t r = RunWithValue(path, d, section, 0, speedLimited, lockToLockLimited, mid,
                                     silent ? nullptr : &progress, &cancelled);
      if (r == 1) lo = mid;
      else hi = mid;
    }
    if (cancelled) {
      result = 1;
    } else {
      // A search that never succeeded would keep 0, which switches the limit off and reports an
      // unlimited follow as success: the model's own limit is kept instead, and with it the failure.
      double kept = KeptFollowSpeed(lo);
      if (!(kept > 0.0)) kept = v;
      result = RunWithValue(path, d, section, 0, speedLimited, lockToLockLimited, kept, silent ? nullptr : &progress,
                            &cancelled);
      if (cancelled) result = 1;
    }
    if (!silent) KillPleaseWaitDialog();
  }
  // The path has changed as a recalculation changes it: its stamp renews the cached envelopes.
  StampPath(path);
  SetPathStatusText(path, 0);
  // A failed drive to the line's start leaves the follow section without a start: the failure is
  // the drive's, not a success of an empty follow.
  if (result == 1 && driveResult != 1 && !cancelled) return driveResult;
  return result;
}

int32_t FollowPtsAlongsPLine(PathHeader *path, int32_t direction, int32_t fromEnd, FollowPts *first) {
  if (!path || !first) return -1;
  sPLine line;
  for (FollowPts *f = first; f; f = NextRecord(f)) {
    if (!line.Add(&f->Point, f->Bulge, 0, 0, nullptr)) {
      line.Drop();
      return -1;
    }
  }
  const int32_t result = FollowsPLine(path, 0, 0, direction, fromEnd, &line);
  line.Drop();
  return result;
}
