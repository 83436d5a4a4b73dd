/*
** Follow mode (see DRV_Follow.h): the picked-line start shared by the line-driven modes, the follow
** entry, the target drives of modes 1 (targets a segment length apart) and 2 (a target at every line
** point) and the merging of their target sections.
**
** The follow reads the block's current settings; the model settings saved at the start are the
** reference of every attempt, so a rerun without steering-rate limits starts from the same model.
*/
#include "drv/DRV_Follow.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TransitionCurve.h"
#include "drv/DRV_nfollow.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kTangentialTurnMode = 3;
constexpr double kSpacingSlack = 0.0001;
constexpr double kMergeShare = 0.75;
constexpr double kMergeSteering = 0.0005;
// Texts of a follow that could not do what was asked.
constexpr uint32_t kTextSectionTooLong = 10083;
constexpr uint32_t kTextTurnTooTight = 10086;
// A line with more targets than this shows the please-wait dialog, updated every kTargetsPerUpdate.
constexpr double kTargetsWithoutProgress = 400.0;
constexpr int32_t kTargetsPerUpdate = 16;
constexpr uint32_t kTextCalculating = 10442;
constexpr uint32_t kTextPleaseWait = 10443;
constexpr const char16_t *kTextLineNotFinite = u"Follow refused: the picked line has a point that is not a finite number";

// The follow settings with their built-in defaults when no block is present.
struct FollowSettings {
  int32_t Mode = 1, SegmentLength = 2500000, MinSegmentLength = 500000, Direction = 2, OptimisePoints = 1,
          PreTurn = 1, EditablePath = 0;
};
FollowSettings CurrentFollowSettings() {
  FollowSettings f;
  if (!gGlobals) return f;
  const EngineSettings &s = gGlobals->CurrentSettings;
  f.Mode = s.FollowMode;
  f.SegmentLength = s.FollowSegmentLength;
  f.MinSegmentLength = s.FollowMinSegmentLength;
  f.Direction = s.FollowDirection;
  f.OptimisePoints = s.FollowOptimisePoints;
  f.PreTurn = s.FollowPreTurn;
  f.EditablePath = s.FollowEditablePath;
  return f;
}

double DistanceFactor(const PathHeader *path) {
  const double f = path->HostData.DBUnitToDwgDistanceFactor;
  return f == 0.0 ? 1.0 : f;
}

PathModel *LastModel(PathHeader *path) { return static_cast<PathModel *>(path->Models.Tail); }

// The distance from the path start past which the vehicle has looped a full circle at minimum radius.
double CircleLimit(PathHeader *path) {
  const PathSection *section = PathLastSection(path);
  const PathModel *model = LastModel(path);
  const CalculatedModelMode *mode = model ? model->CalculatedSteering[section && section->Direction ? 1 : 0] : nullptr;
  const PathPoint *last = PathLastPoint(path);
  return 2.0 * GEN_PI * (mode ? mode->MinCenterLineRadius : 0.0) + (last ? last->DistanceFromStartofPathInDU : 0.0);
}

double LeastSpacing(PathHeader *path, double tolerance) {
  const PathModel *model = LastModel(path);
  return std::max(tolerance, model ? model->StorageIntervalInDU / 10.0 : 0.0);
}

// One segment of the line in the walking direction.
struct WalkSegment {
  sPoint from, to;
  double bulge;
};
std::vector<WalkSegment> WalkSegments(FollowPts *first, FollowPts *last, int32_t fromEnd) {
  std::vector<WalkSegment> segments;
  if (!fromEnd) {
    for (FollowPts *p = first; p && p != last; p = NextRecord(p))
      if (FollowPts *n = NextRecord(p)) segments.push_back({p->Point, n->Point, p->Bulge});
  } else {
    for (FollowPts *p = last; p && p != first; p = PrevRecord(p))
      if (FollowPts *b = PrevRecord(p)) segments.push_back({p->Point, b->Point, -b->Bulge});
  }
  return segments;
}

// The picked line in the walking direction as pieces (segments and arcs) with the station of their
// start, for measuring how far along the line a point has come.
struct LinePiece {
  sPoint from, to;
  double start = 0.0, length = 0.0;
  bool arc = false;
  sPoint centre{};
  double radius = 0.0, fromAngle = 0.0, sweep = 0.0;  // sweep signed, counter-clockwise positive

  static LinePiece Of(const WalkSegment &w, double start) {
    LinePiece p;
    p.from = w.from;
    p.to = w.to;
    p.start = start;
    const double chord = PlanDistance(w.from, w.to);
    if (w.bulge == 0.0 || chord == 0.0) {
      p.length = chord;
      return p;
    }
    p.arc = true;
    p.sweep = 4.0 * std::atan(w.bulge);
    p.radius = chord / (2.0 * std::sin(std::fabs(p.sweep) / 2.0));
    const double towardsCentre =
        std::atan2(w.to.y - w.from.y, w.to.x - w.from.x) + (p.sweep > 0.0 ? GEN_HALF_PI : -GEN_HALF_PI) - p.sweep / 2.0;
    p.centre = sPoint{w.from.x + p.radius * std::cos(towardsCentre), w.from.y + p.radius * std::sin(towardsCentre), 0.0};
    p.fromAngle = std::atan2(w.from.y - p.centre.y, w.from.x - p.centre.x);
    p.length = p.radius * std::fabs(p.sweep);
    return p;
  }
  // The point at distance s (0 to length) from the piece's start.
  sPoint At(double s) const {
    if (length <= 0.0) return from;
    if (!arc) {
      const double t = s / length;
      return sPoint{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), 0.0};
    }
    const double a = fromAngle + sweep * s / length;
    return sPoint{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), 0.0};
  }
  // The distance from q to the piece between distances lo and hi from its start, and where (*at).
  double Nearest(const sPoint &q, double lo, double hi, double *at) const {
    double s = lo;
    if (length > 0.0 && !arc) {
      s = ((q.x - from.x) * (to.x - from.x) + (q.y - from.y) * (to.y - from.y)) / length;
    } else if (arc) {
      // The foot on the circle, measured in the sweep's sense; beyond the interval the nearer end is
      // nearest, as the distance grows with the angle from the foot.
      double turn = std::atan2(q.y - centre.y, q.x - centre.x) - fromAngle;
      if (sweep < 0.0) turn = -turn;
      turn = std::fmod(turn, 2.0 * GEN_PI);
      if (turn < 0.0) turn += 2.0 * GEN_PI;
      s = turn * radius;
    }
    if (!(s >= lo && s <= hi)) s = PlanDistance(q, At(lo)) <= PlanDistance(q, At(hi)) ? lo : hi;
    *at = s;
    return PlanDistance(q, At(s));
  }
};

// What one follow run keeps across its attempts.
struct FollowRun {
  PathHeader *path;
  int32_t direction;
  double tolerance;
  int32_t fromEnd;
  FollowPts *first, *last;
  PathModel saved;        // the model settings at the start
  PathSection *anchor;    // the follow begins after it (null: at the first section)
  double maxDeviation = 0.0;
  bool progress = false;   // a long line: the please-wait dialog is open
  bool cancelled = false;  // the user cancelled in it
  int32_t driven = 0;      // targets tried in this attempt, for the dialog
};

// After each target of a long line: the dialog moved on every kTargetsPerUpdate targets and asked for a
// cancel. False once the user has cancelled.
bool GoOn(FollowRun &run) {
  if (!run.progress || run.cancelled) return !run.cancelled;
  if (++run.driven % kTargetsPerUpdate == 0) {
    UpdatePleaseWaitDialog(run.driven);
    if (IsPleaseWaitDialogCancelling() > 0) run.cancelled = true;
  }
  return !run.cancelled;
}

// Steps 2 and 3 of an attempt: later sections gone, the direction set, the saved settings on the last
// section's model; the running last target.
sPoint BeginAttempt(FollowRun &run) {
  PathHeader *path = run.path;
  PathSection *from = run.anchor ? NextRecord(run.anchor) : PathFirstSection(path);
  if (from) PathDropSectionToEnd(path, from);
  PathCommand(path, 90, run.direction, 0.0, 0.0, 0.0, 0.0, nullptr);
  if (CompareModelSettings(LastModel(path), &run.saved) != 1) {
    PathSection *section = PathLastSection(path);
    if (!section || (!(section->StatusFlags & kSectionNew) && section->Command != 0))
      section = CreatePathSection(path, nullptr, nullptr);
    if (section) SetSectionModelSettings(path, section, &run.saved);
  }
  const FollowPts *start = run.fromEnd ? run.last : run.first;
  const PathPoint *lastPoint = PathLastPoint(path);
  if (!lastPoint || (lastPoint->StatusFlags & kPointErrorBits)) {
    const double d = 2.0 * run.tolerance;
    return sPoint{start->Point.x - d, start->Point.y - d, start->Point.z - d};
  }
  return run.direction ? lastPoint->RearPathLocationPoint : lastPoint->FrontPathLocationPoint;
}

// Mode 2: a target at every line point. A drive to a point is one section, so a segment longer than
// half a section gets targets of its own along it, evenly spaced: without them a long straight could
// not be driven at all, and its drive would fail for its length, not for any turn.
void DriveVertexTargets(FollowRun &run, sPoint &lastTarget, int32_t &targets) {
  int32_t removed = 0;
  const PathModel *model = LastModel(run.path);
  const double span = model ? 0.5 * model->MaxPathSectionSteps * model->StorageIntervalInDU : 0.0;
  const FollowPts *start = run.fromEnd ? run.last : run.first;
  DriveToFollowPoint(run.path, run.tolerance, start->Point, &lastTarget, &targets, &removed, &run.maxDeviation);
  for (const WalkSegment &w : WalkSegments(run.first, run.last, run.fromEnd)) {
    if (!GoOn(run)) return;
    const LinePiece piece = LinePiece::Of(w, 0.0);
    const double pieces = span > 0.0 ? std::ceil(piece.length / span) : 1.0;
    const int32_t n = pieces > 1.0 && pieces < 1e6 ? int32_t(pieces) : 1;
    for (int32_t k = 1; k < n; ++k) {
      sPoint target = piece.At(piece.length * k / n);
      target.z = w.from.z + (w.to.z - w.from.z) * k / n;
      DriveToFollowPoint(run.path, run.tolerance, target, &lastTarget, &targets, &removed, &run.maxDeviation);
      if (!GoOn(run)) return;
    }
    DriveToFollowPoint(run.path, run.tolerance, w.to, &lastTarget, &targets, &removed, &run.maxDeviation);
  }
}

// Mode 1: the start, then the cuts of a look-ahead circle of radius segment with the line, then the far
// end.
void DriveSegmentTargets(FollowRun &run, double segment, sPoint &lastTarget, int32_t &targets) {
  int32_t removed = 0;
  const FollowPts *start = run.fromEnd ? run.last : run.first;
  const FollowPts *end = run.fromEnd ? run.first : run.last;
  sPoint current = start->Point;
  DriveToFollowPoint(run.path, run.tolerance, current, &lastTarget, &targets, &removed, &run.maxDeviation);
  if (segment > 0.0) {
    const std::vector<WalkSegment> segments = WalkSegments(run.first, run.last, run.fromEnd);
    double along = -1.0;  // the current point's place on segment i; -1: before its start
    for (size_t i = 0; i < segments.size();) {
      const WalkSegment &s = segments[i];
      sPoint p1{}, p2{};
      int32_t hit1 = 0, hit2 = 0;
      double a1 = 0.0, a2 = 0.0;
      IntersectCircleWithPLineSegment(&s.from, &s.to, s.bulge, &current, segment, &p1, &p2, &hit1, &hit2, &a1, &a2);
      const bool ok1 = hit1 && a1 > along, ok2 = hit2 && a2 > along;
      if (!ok1 && !ok2) {
        ++i;
        along = -1.0;
        continue;
      }
      const bool takeFirst = ok1 && (!ok2 || a1 >= a2);
      current = takeFirst ? p1 : p2;
      along = takeFirst ? a1 : a2;
      DriveToFollowPoint(run.path, run.tolerance, current, &lastTarget, &targets, &removed, &run.maxDeviation);
      if (!GoOn(run)) return;
    }
  }
  if (end != start)
    DriveToFollowPoint(run.path, run.tolerance, end->Point, &lastTarget, &targets, &removed, &run.maxDeviation);
}

// Modes 1 and 2: at most two attempts, the second with one merging pass fewer than the first made; in
// mode 1 the offer to rerun without steering-rate limits when the line could not be tracked closely.
int32_t FollowByTargets(FollowRun &run, int32_t mode, double segment) {
  for (;;) {
    int32_t counter = 0;
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
      sPoint lastTarget = BeginAttempt(run);
      int32_t targets = 0;
      run.driven = 0;
      if (mode == 1) DriveSegmentTargets(run, segment, lastTarget, targets);
      else DriveVertexTargets(run, lastTarget, targets);
      if (run.cancelled) return 1;
      OptimiseFollowSections(run.path, run.anchor, &counter);
      if (counter == 0) break;
    }
    if (mode != 1) return 1;
    SteeringAndPathUnitOffsetDetails &rate = run.saved.SteeringAndPathUnitOffset[run.direction ? 1 : 0];
    if (run.maxDeviation <= run.tolerance || rate.SelectedMode < 1) return 1;
    if (DisplayCoreStringMsgBox(nullptr, 10133, 0, MB_YESNO | MB_ICONQUESTION, nullptr, nullptr) != IDYES) return 1;
    rate.SelectedMode = -rate.SelectedMode;
  }
}

// The picked line first..last as a polyline, points and bulges in list order.
void PickedLine(FollowPts *first, FollowPts *last, sPLine *line) {
  for (FollowPts *p = first; p; p = p == last ? nullptr : NextRecord(p))
    if (!line->Add(&p->Point, p->Bulge, 0, 0, nullptr)) return;
}

bool FiniteLine(FollowPts *first, FollowPts *last) {
  for (FollowPts *p = first; p; p = p == last ? nullptr : NextRecord(p))
    if (!std::isfinite(p->Point.x) || !std::isfinite(p->Point.y) || !std::isfinite(p->Point.z) ||
        !std::isfinite(p->Bulge))
      return false;
  return true;
}

// Whether the target drives did what the follow asked: no failed section, and the path's location point
// (front forward, rear in reverse), from the moment it reached the walk's start (a path extended from
// elsewhere first drives to the line), went along the line in its order: each location within the
// tolerance of the part of the line at its own station, the station only ever moving on by about the
// step driven, and at the end the whole length covered with the last location at the line's far end.
// Measured against the whole line instead, a drive straight through the crossing of a loop is "on the
// line" everywhere and would pass for a follow that skipped the loop.
bool FollowedTheLine(const FollowRun &run) {
  PathHeader *path = run.path;
  const double tolerance = LeastSpacing(path, run.tolerance);
  std::vector<LinePiece> pieces;
  double total = 0.0;
  for (const WalkSegment &w : WalkSegments(run.first, run.last, run.fromEnd)) {
    pieces.push_back(LinePiece::Of(w, total));
    total += pieces.back().length;
  }
  const sPoint &start = (run.fromEnd ? run.last : run.first)->Point;
  const sPoint &end = (run.fromEnd ? run.first : run.last)->Point;
  PathSection *from = run.anchor ? NextRecord(run.anchor) : PathFirstSection(path);
  for (PathSection *s = from; s; s = NextRecord(s))
    if (s->StatusFlags & kSectionFailed) return false;
  PathPoint *p = from && from->StartPoint ? from->StartPoint : PathLastPoint(path);
  if (!p) return false;
  auto location = [&run](const PathPoint *q) { return run.direction ? q->RearPathLocationPoint : q->FrontPathLocationPoint; };
  for (; p && PlanDistance(location(p), start) > tolerance; p = NextRecord(p)) {
  }
  if (!p) return false;
  double reach = 0.0;  // the farthest station reached
  size_t piece = 0;    // the first piece that can hold a station from reach - tolerance on
  sPoint previous = location(p);
  for (; p; p = NextRecord(p)) {
    const sPoint at = location(p);
    // A step moves the location point by its own length; a point off the line on the inside of a bend
    // passes stations a little faster than it moves, hence the margin.
    const double lo = std::max(0.0, reach - tolerance);
    const double hi = reach + 1.5 * PlanDistance(previous, at) + 2.0 * tolerance;
    while (piece + 1 < pieces.size() && pieces[piece].start + pieces[piece].length < lo) ++piece;
    double best = std::numeric_limits<double>::infinity(), station = reach;
    for (size_t i = piece; i < pieces.size() && pieces[i].start <= hi; ++i) {
      const LinePiece &l = pieces[i];
      const double a = std::max(lo - l.start, 0.0), b = std::min(hi - l.start, l.length);
      if (a > b) continue;
      double s = 0.0;
      const double d = l.Nearest(at, a, b, &s);
      if (d < best) {
        best = d;
        station = l.start + s;
      }
    }
    if (pieces.empty()) best = PlanDistance(at, start);
    if (!(best <= tolerance)) return false;
    reach = std::max(reach, station);
    previous = at;
  }
  const PathPoint *last = PathLastPoint(path);
  return reach >= total - tolerance && last && PlanDistance(location(last), end) <= tolerance;
}

// Takes a merged section out of the path, its points already given back: its model's first-section
// mark moves on to the next section of that model, and a model of its own (not the path's first) goes
// with it, as when a section is dropped.
void UnlinkMergedSection(PathHeader *path, PathSection *section) {
  PathModel *model = section->Model;
  PathSection *next = NextRecord(section);
  if (model && model->FirstSection == section) {
    if (next && next->Model == model) model->FirstSection = next;
    else if (model != static_cast<PathModel *>(path->Models.Head)) ReleasePathModel(model);
    else model->FirstSection = nullptr;
  }
  ReleasePathSection(section);
}

// Direction 0 (choose) of a path whose end is still in its first section: turn to reverse when the line
// starts behind the vehicle, back to forward when it starts ahead.
int32_t ChosenDirection(PathHeader *path, int32_t current, const sPoint &start) {
  const PathPoint *lastPoint = PathLastPoint(path);
  const int32_t n = PathUnitCount(path);
  if (!lastPoint || n < 1 || lastPoint->Section != PathFirstSection(path)) return current;
  const UnitLocation *u = PathPointUnits(const_cast<PathPoint *>(lastPoint));
  const double a1 = modAngle(CalcAngle(&u[0].Point, &start) - u[0].Angle);
  const double a2 = modAngle(CalcAngle(&u[n].Point, &start) - u[n - 1].Angle);
  if (current == 0 && std::fabs(a2) < GEN_PI / 4 && std::fabs(a1) <= 3 * GEN_PI / 4) return 1;
  if (current == 1 && std::fabs(a2) >= GEN_PI / 4 && std::fabs(a1) > 3 * GEN_PI / 4) return 0;
  return current;
}

}  // namespace

int32_t WalkPickedLineFromEnd(const FollowPts *first, const FollowPts *last, const sPoint *pick) {
  if (!pick || !first || !last) return 0;
  return Distance2DSQRD(pick, &first->Point) < Distance2DSQRD(pick, &last->Point) ? 0 : 1;
}

double PickedLineHeading(const FollowPts *start, int32_t fromEnd) {
  if (!start) return 0.0;
  const FollowPts *next = fromEnd ? PrevRecord(const_cast<FollowPts *>(start)) : NextRecord(const_cast<FollowPts *>(start));
  if (!next) return 0.0;
  const double bulge = fromEnd ? -next->Bulge : start->Bulge;
  double heading = std::atan2(next->Point.y - start->Point.y, next->Point.x - start->Point.x);
  if (bulge != 0.0) heading -= 2.0 * std::atan(bulge);
  return modAngle(heading);
}

int32_t PlacePathOnPickedLine(PathHeader *path, const FollowPts *start, int32_t fromEnd, int32_t reverse) {
  if (!path || !start) return -1;
  double heading = PickedLineHeading(start, fromEnd);
  if (!reverse) heading = modAngle(heading + GEN_PI);
  for (int32_t i = 0; i < PathUnitCount(path); ++i) PathCommand(path, 62, i, heading, 0.0, 0.0, 0.0, nullptr);
  return PathCommand(path, 60, reverse ? 1 : 0, 0.0, start->Point.x, start->Point.y, start->Point.z, nullptr);
}

int32_t DriveToFollowPoint(PathHeader *path, double tolerance, const sPoint &target, sPoint *lastTarget,
                           int32_t *counter, int32_t *removed, double *maxDeviation) {
  if (!path || !lastTarget) return -1;
  if (PlanDistance(*lastTarget, target) + kSpacingSlack < LeastSpacing(path, tolerance)) return 1;
  *lastTarget = target;
  // A drive that has looped has gone a full circle further than the straight way to its target: a long
  // drive to a far target is not a loop.
  const PathPoint *from = PathLastPoint(path);
  const PathSection *current = PathLastSection(path);
  const bool reverse = current && current->Direction;
  const double limit =
      CircleLimit(path) + (from ? PlanDistance(reverse ? from->RearPathLocationPoint : from->FrontPathLocationPoint, target) : 0.0);
  PathSection *before = PathLastSection(path);
  const bool beforeFailed = before && (before->StatusFlags & kSectionFailed);
  const int32_t result = PathCommand(path, 96, 0, 0.0, target.x, target.y, target.z, nullptr);
  if (before && counter) {
    PathSection *now = PathLastSection(path);
    const PathPoint *lastPoint = PathLastPoint(path);
    if (*counter && lastPoint && now && maxDeviation)
      *maxDeviation = std::max(*maxDeviation, PlanDistance(now->RequestedPoint, target));
    bool dropped = false;
    if (CurrentFollowSettings().PreTurn && !beforeFailed && now &&
        ((now->StatusFlags & kSectionFailed) || (lastPoint && lastPoint->DistanceFromStartofPathInDU > limit))) {
      PathDropSection(path, now, 0);
      dropped = true;
    }
    if (removed) *removed = dropped ? 1 : 0;
    if (dropped) return result;
  }
  if (counter) ++*counter;
  return result;
}

int32_t OptimiseFollowSections(PathHeader *path, PathSection *after, int32_t *counter) {
  if (!path) return -1;
  const int32_t given = counter ? *counter : 0;
  if (counter) *counter = 0;
  if (!CurrentFollowSettings().OptimisePoints) return 1;
  const double limit = CircleLimit(path);
  int32_t passesLeft = given >= 1 ? given : 0;
  int32_t passes = 0;
  for (;;) {
    if (passesLeft && --passesLeft == 0) return 1;
    PathSection *from = after ? NextRecord(after) : PathFirstSection(path);
    if (!from) return 1;
    for (PathSection *s = from; s; s = NextRecord(s)) s->OptimizeLengthInDU = s->TotalLengthInDU;
    std::vector<PathSection *> merged;
    for (PathSection *earlier = from, *later = NextRecord(from); earlier && later;) {
      if ((earlier->StatusFlags & kSectionFailed) || (later->StatusFlags & kSectionFailed)) break;
      PathSection *next = NextRecord(later);
      const PathModel *model = later->Model;
      const double sum = earlier->OptimizeLengthInDU + later->OptimizeLengthInDU;
      if (model && sum < kMergeShare * model->MaxPathSectionSteps * model->StorageIntervalInDU &&
          std::fabs(earlier->RequestedSteeringAngle - later->RequestedSteeringAngle) <= kMergeSteering) {
        later->OptimizeLengthInDU = sum;
        // The later section now drives from the earlier start: it is asked again for its target alone,
        // as a new drive to a point is, not held to the length its own shorter drive took.
        later->StopFlags = kStopAtTarget;
        merged.push_back(earlier);
      }
      earlier = later;
      later = next;
    }
    if (merged.empty()) return 1;
    // The points from the follow's start on are given back once and the merged sections taken out after:
    // dropping each section with its points would hand back everything after it every time, a cost that
    // grows with the square of the line's length.
    PathPoint *start = from->StartPoint;
    PathDropLocationDetails(path, from);
    for (PathSection *s : merged) UnlinkMergedSection(path, s);
    PathSection *first = after ? NextRecord(after) : PathFirstSection(path);
    if (!first) return 1;
    first->StartPoint = start ? start : PathFirstPoint(path);
    if (!after)
      if (PathPoint *p = PathFirstPoint(path)) p->Model = static_cast<PathModel *>(path->Models.Head);
    RecalculatePath(path, after ? NextRecord(after) : PathFirstSection(path), 1, 0, 0, 0);
    ++passes;
    const PathPoint *last = PathLastPoint(path);
    // A merged section that can no longer be driven spoils the follow as a loop does: the caller drives
    // again with one merging pass fewer.
    bool failed = false;
    for (PathSection *s = after ? NextRecord(after) : PathFirstSection(path); s; s = NextRecord(s))
      failed = failed || (s->StatusFlags & kSectionFailed);
    if (failed || (last && last->DistanceFromStartofPathInDU > limit)) {
      if (counter) *counter = passes;
      return -1;
    }
  }
}

int32_t FollowPointList(PathHeader **pathRef, ObjectMapEntry *vehicle, FollowPts *first, FollowPts *last,
                        const sPoint *pick) {
  if (!pathRef || !first || !last || (!*pathRef && !vehicle)) return 1;
  // A line with a point that is not a number cannot be driven along, by any mode.
  if (!FiniteLine(first, last)) {
    DisplayCADText(kTextLineNotFinite);
    return -1;
  }
  const FollowSettings settings = CurrentFollowSettings();
  const int32_t fromEnd = WalkPickedLineFromEnd(first, last, pick);
  FollowPts *start = fromEnd ? last : first;
  if (!*pathRef) {
    const int32_t made = CreatePathInDrawing(pathRef, vehicle, 0, 0, 1);
    if (made != 1) return made;
    if (!*pathRef) return -1;
    PlacePathOnPickedLine(*pathRef, start, fromEnd, settings.Direction == 3);
  }
  PathHeader *path = *pathRef;
  if (path->SpineVehicle && (path->SpineVehicle->SpineVehicleCapability & kCapabilityGuided)) return 1;

  const double factor = DistanceFactor(path);
  const double tolerance = std::max(0.0, settings.MinSegmentLength * factor);
  const double segment = settings.SegmentLength * factor;

  PathSection *lastSection = PathLastSection(path);
  int32_t direction = lastSection ? lastSection->Direction : 0;
  if (settings.Direction == 2) direction = 0;
  else if (settings.Direction == 3) direction = 1;
  else if (settings.Direction == 0) direction = ChosenDirection(path, direction, start->Point);

  const uint8_t silent = path->Silent;
  path->Silent = 1;
  int32_t result = PathCommand(path, 90, direction, 0.0, 0.0, 0.0, 0.0, nullptr);
  const PathModel *model = PathLastSection(path) ? PathLastSection(path)->Model : LastModel(path);
  const CalculatedModelMode *reverse = model ? model->CalculatedSteering[1] : nullptr;
  if (direction == 1 && reverse && reverse->CalculationMode == kTangentialTurnMode) {
    DisplayCoreString(10567, nullptr, nullptr);
    result = -1;
  } else if (!settings.EditablePath) {
    result = FollowPtsAlongsPLine(path, direction, fromEnd, first);
  } else if (settings.Mode == 1 || settings.Mode == 2) {
    FollowRun run{path, direction, tolerance, fromEnd, first, last, {}, nullptr};
    CopyModelSettings(&run.saved, LastModel(path));
    run.anchor = PathLastSection(path);
    if (run.anchor && ((run.anchor->StatusFlags & kSectionNew) || run.anchor->Command == 0))
      run.anchor = PrevRecord(run.anchor);
    sPLine line;
    PickedLine(first, last, &line);
    // The target chain is held to the polyline follower's step budget: a longer line is refused
    // before anything is driven, as that follower refuses it.
    const PathModel *budget = LastModel(path);
    if (!FitsFollowStepBudget(budget, sPLineLength(&line, nullptr))) {
      DisplayCoreString(kTextSectionTooLong, nullptr, nullptr);
      result = -1;
    } else {
      // A long line takes a while: the dialog shows the targets driven and offers a cancel, which keeps
      // the sections driven and answers 1, as the polyline follower's does (the user chose to stop).
      // Mode 1 has a target every segment length, mode 2 one at every point and every half section.
      const double span = 0.5 * budget->MaxPathSectionSteps * budget->StorageIntervalInDU;
      const double spacing = std::max(LeastSpacing(path, tolerance), settings.Mode == 1 ? segment : span);
      double vertices = 0.0;
      for (FollowPts *f = first; f; f = f == last ? nullptr : NextRecord(f)) ++vertices;
      const double targets = (spacing > 0.0 ? sPLineLength(&line, nullptr) / spacing : 0.0) + vertices;
      run.progress = targets > kTargetsWithoutProgress;
      if (run.progress) {
        char16_t title[256], text[256];
        GetPNCoreString(kTextCalculating, title, int32_t(sizeof title), nullptr, nullptr, nullptr, nullptr);
        GetPNCoreString(kTextPleaseWait, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
        ShowPleaseWaitDialog(nullptr, title, text, int32_t(std::min(targets, 2.0e9)));
      }
      FollowByTargets(run, settings.Mode, segment);
      if (run.progress) KillPleaseWaitDialog();
      // The chain answers success only when the vehicle went along the line, in its order, to its end.
      result = run.cancelled || FollowedTheLine(run) ? 1 : -1;
      if (result != 1) DisplayCoreString(kTextTurnTooTight, nullptr, nullptr);
    }
    line.Drop();
  } else {
    DisplayCoreStringMsgBox(nullptr, 10132, 0, MB_OK | MB_ICONERROR, nullptr, nullptr);
  }
  path->Silent = silent;
  SetPathStatusText(path, 1);
  WritePathToDrawing(path, 1);
  return result;
}
