/*
** The fast side-line builder of the swept envelope: the same tracked points, alternating lists, vertex
** attachment, run deletion and gap splitting as the classic builder (rpt/RPT_ENVELOPE.cpp), with every
** direction question answered by a sign test, the run's direction taken from its first section, and the
** body edges swept only where the outline can cut inside the envelope.
**
** Owns no record: it borrows the tracked-point block of rpt/RPT_ENVELOPE.cpp for one calculation and
** leaves the side line in the context's scratch polyline.
**
** Surprising on purpose:
**   - The side sign is +1 for side 3 (right) and -1 for side 2: a vertex is inner for a move q -> e when
**     SideOfLine (q, e, v) is that sign on a forward run, SideOfLine (e, q, v) on a reverse run; a point
**     that moves against its unit's travel (a swinging unit) walks and tests as on a run of the other
**     direction.
**   - Positions and the line are relative to the run's origin, and every sign test counts a point within
**     the on-line distance (a ten-millionth of the step) as on the line: exact signs read the rounding of
**     the coordinates, and the same run moved or turned got another line.
**   - A point alongside the segment its walk passes and outside it gets a vertex of its own at every
**     step: held by the vertex ahead (a nose's tip turning), the line cut it off.
**   - The start and the last step give every point that stands out a vertex of its own (at the last step
**     also one outside the line of the segment its walk passes), and the start, the first step and the
**     last sweep every body edge: the line then holds the body at both ends of the run, articulated or
**     not. Between them an edge is swept also when one of its ends stood out of the line at this step: a
**     body swinging or reversing across its own track left its old side inside.
**   - A point's "look-back" point lies far^2 (a length) ahead of it along its unit's axis on a forward
**     run (behind it on a reverse run), so that IsPointAheadOfFiniteVectorLine (look-back, position, v)
**     says that v lies ahead of the point in its motion. Only its direction matters.
**   - The first tag of a line vertex carries the last step's marks into the one-sided trim: every vertex
**     gets 1 at the last step, the vertex before each run its edge sweep deletes gets 0 back, new
**     vertices start at 0.
**   - A point's walk deletes an inner vertex only where it lies inside the line that bridges the run (from
**     the vertex before it to the point): a tight curve turning (an aircraft's nose, a tug's) had its old
**     extreme behind its points' moves, on their inner side.
**   - A swinging point (moving against the run's travel, or sideways) whose walk runs off the line's end
**     metres away stays where its partner was held: behind its axis lay the whole run's track.
**   - At the last step the edges are swept again while a sweep deletes something.
**   - A point whose walk deletes a run gets a vertex of its own where the line that will bridge the run
**     leaves it outside: reversing straight, a tractor's rear corner came onto the line of the trailer's
**     front edge, lay on neither segment there, and the bridge notched the tractor's side.
**   - Cosines and sines are taken once per unit and step, never per line vertex, and a tracked point is
**     placed in its outline's and unit's frame taken once per step.
**   - An edge's ends are sought along the line first the way and about as far as they lay last step.
**   - At the start, a body corner the selection does not follow (beside a hitch, in line with the next
**     unit's side when straight) that stands out of the line gets a vertex held by no point: articulated,
**     the line bridged it with a chord.
*/
#include "rpt/RPT_ENVELOPE.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Point = EnvelopePointLocation;

// Debug drawing: markers of w / 33, numbers of w / 8, text width = height x characters x 0.3.
constexpr double kMarkerDivisor = 33.0, kNumberDivisor = 8.0, kTextWidthFactor = 0.3;
// A point that moved no further than this many step lengths did not move, as in the classic builder: its
// place is the rounding of the coordinates, which scales with the drawing unit and the distance from the
// origin, never a fixed length.
constexpr double kStillOfStep = 1e-9;
// A unit whose angle changed by no more than this (radians) over a step did not turn: its angle's
// rounding is far below it.
constexpr double kStillTurn = 1e-9;
// A move is sideways when it lies between 75 and 105 degrees off its unit's axis: the square of its
// component along the axis below cos^2 (75 degrees) of its squared length.
constexpr double kSidewaysCosSqrd = 0.066987298107780646;
// The edge sweeps of the last step, at most.
constexpr int32_t kLastStepSweeps = 4;
// Followed-point positions kept for the net, at most, before the run's own steps are known.
constexpr size_t kEnvelopeNetMostReserved = size_t(1) << 22;


sPLineVertex *Step(sPLineVertex *v, bool forward) { return forward ? v->Next : v->Prev; }

// v lies behind p: its projection on p's motion axis is negative. The test of
// IsPointAheadOfFiniteVectorLine (look-back, position, v), written out for the walks that ask it of
// every vertex they pass; a vertex within the on-line distance of the perpendicular through p lies ahead.
// The look-back point lies far^2 (as a length) from the position.
bool Behind(const Point *p, const sPLineVertex *v, const EnvelopeDistances &d) {
  const sPoint &at = p->Position, &from = p->LookBack;
  return (v->Point.x - at.x) * (at.x - from.x) + (v->Point.y - at.y) * (at.y - from.y) > d.OnLine * d.FarSqrd;
}

// The side of p relative to the line a -> b, with a point within the on-line distance of the line counted
// as on it (0): an exact sign reads the rounding of the coordinates, and the same run moved or turned got
// another line. The band is the run's, not the length rule's: that is a billionth of |b - a|, so a walk's
// short segments (between vertices laid a few millimetres apart) would read a point as off the line
// where the long ones read it on; the walks need one band for the whole run, a ten-millionth of its step.
int32_t Side(const sPoint &a, const sPoint &b, const sPoint &p, const EnvelopeDistances &d) {
  return SideOfLine(&a, &b, &p, d.OnLine);
}

// Whether p lies alongside the segment from -> to (its projection strictly between the ends) and outside
// it (on side's outer side) further than the on-line distance: EnvelopeOutwardAlongside (from, to, p,
// side) > the on-line distance, compared squared. Every point asks it at every step: no root.
bool OutsideAlongside(const sPoint &from, const sPoint &to, const sPoint &p, int32_t side, const EnvelopeDistances &d) {
  const double ex = to.x - from.x, ey = to.y - from.y, length2 = ex * ex + ey * ey;
  const double along = ex * (p.x - from.x) + ey * (p.y - from.y);
  if (!(along > 0.0 && along < length2)) return false;
  const double cross = ex * (p.y - from.y) - ey * (p.x - from.x), outward = side == 3 ? -cross : cross;
  return outward > 0.0 && outward * outward > d.OnLine * d.OnLine * length2;
}

void RemoveRun(DoFuncData *context, int32_t side, sPLineVertex *runStart, sPLineVertex *stop, int32_t walkDirection,
               const EnvelopeDistances &d, sPLineVertex *firstHolding);
// DrawEnvelopePointsDebug of a calculation that keeps its positions relative to origin.
int32_t DrawTrackedPoints(DoFuncData *context, EnvelopePointLocation *list, const sPoint &origin);

PathModel *RunModel(PathHeader *path, PathPoint *start) {
  return start->Section && start->Section->Model ? start->Section->Model : static_cast<PathModel *>(path->Models.Head);
}

// What one calculation keeps at hand.
struct FastRun {
  DoFuncData *context;
  PathHeader *path;
  int32_t side;
  int32_t sigma;      // +1 right side, -1 left side
  int32_t direction;  // 0 forward, 1 reverse
  EnvelopeDistances d;
  sPoint origin;  // the run's own origin: positions and the line are relative to it
  int32_t units;
  std::vector<sPoint> axis;     // per unit at the current point: (cos, sin) of its angle
  std::vector<int32_t> turn;    // per unit at the current point: its turn sign
  int32_t sweptRuns = 0;        // runs the edge sweeps have deleted
  EnvelopeFrameMemo frames;     // the placing frame of the last outline and unit placed
  std::vector<uint8_t> placed;  // per sequence number: whether the point could be placed this step
};

// The positions the net reads at each step it follows points at, kept as a builder places its points:
// each side its own selected points, one at each step in turn. The side built second knows every step
// the net holds closely (the run's ends, a step where a point of either side swung) and skips them all;
// the side built first knows its own swings only, and keeps a point at a step the other side swung at
// too (the net reads it there as well).
struct NetRecorder {
  std::vector<EnvelopeNetSample> *samples = nullptr;
  const std::vector<PathPoint *> *swung = nullptr;
  size_t earlier = 0, earlierEnd = 0;       // the other side's swung steps, still to pass, and their end
  std::vector<std::pair<int32_t, Point *>> own;  // this side's followed points: place in EnvelopeNetPoints, record in A
  size_t next = 0;
  int32_t step = 0;
};

void BeginNetRecord(const FastRun &run, NetRecorder &net, std::vector<EnvelopeNetSample> *samples, bool second,
                    const std::vector<PathPoint *> *swung, ShapeOutlines *outlines, Point *A, PathPoint *start,
                    PathPoint *end) {
  if (!samples || !swung) return;
  // Room for every step at once, from the run's length: grown as it filled, the list was copied over and
  // over, and counting the steps walked the run's points once more (each a cache line or more apart).
  const PathPoint *last = end ? end : PathLastPoint(run.path);
  const double steps = last ? std::fabs(last->DistanceFromStartofPathInDU - start->DistanceFromStartofPathInDU) /
                                  (run.d.StepLength * (run.path->HostData.BeingDragged ? 2.0 : 1.0))
                            : 0.0;
  if (steps >= 0.0 && steps < double(kEnvelopeNetMostReserved)) samples->reserve(samples->size() + size_t(steps) + 2);
  net.samples = samples;
  net.swung = swung;
  net.earlierEnd = second ? swung->size() : 0;
  // This side's selected points, in the net's order (EnvelopeNetPoints: side 2's, then side 3's).
  const int32_t s = run.side - 2;
  int32_t index = 0;
  if (s == 1)
    for (ShapePolyLineVertex *v = outlines->Selection[0].First; v; v = v->NextSelected[0])
      if (v->Owner) ++index;
  for (ShapePolyLineVertex *v = outlines->Selection[s].First; v; v = v->NextSelected[s]) {
    if (!v->Owner) continue;
    Point *record = A;
    while (record && !(record->Polyline == v->Owner && record->VertexIndex == v->VertexIndex)) record = record->Next;
    if (record) net.own.push_back({index, record});
    ++index;
  }
}

// The position of this side's next followed point at cur, from list (B when useB), unless the net holds
// the step's footprints closely.
void RecordNetStep(FastRun &run, NetRecorder &net, PathPoint *cur, bool last, bool swinging, bool useB) {
  if (!net.samples || net.own.empty()) return;
  ++net.step;
  bool held = last || swinging;
  if (net.earlier < net.earlierEnd && (*net.swung)[net.earlier] == cur) held = true, ++net.earlier;
  if (held) return;
  const auto &[index, record] = net.own[net.next];
  net.next = net.next + 1 < net.own.size() ? net.next + 1 : 0;
  const Point *at = useB ? record->Partner : record;
  net.samples->push_back(
      EnvelopeNetSample{cur, net.step, index, run.placed[size_t(at->SequenceNumber)] != 0, at->Position});
}

int32_t UnitSlot(const FastRun &run, int32_t unit) { return std::clamp(unit, 0, std::max(run.units - 1, 0)); }

// The unit axes at point, once per step.
void TakeAxes(FastRun &run, PathPoint *point) {
  const UnitLocation *u = PathPointUnits(point);
  for (int32_t i = 0; i < run.units; ++i) run.axis[size_t(i)] = sPoint{std::cos(u[i].Angle), std::sin(u[i].Angle), 0.0};
}

void SetLookBack(const FastRun &run, Point *p) {
  const sPoint &a = run.axis[size_t(UnitSlot(run, p->UnitIndex))];
  const double k = (run.direction == 0 ? -1.0 : 1.0) * run.d.FarSqrd;
  p->LookBack = sPoint{p->Position.x + k * a.x, p->Position.y + k * a.y, p->Position.z};
}

// The turn signs of the units at point: the first unit turns against its steering; each further one the
// way it turned over the step to point (its angle's change against the way its datum went along it), or
// by the sign of its articulation where it did not turn or there is no step before. A trailer swinging
// back in line turns against its articulation (a drawbar's second unit started at 0.2 rad, its truck
// steering 0.1 rad), and the side its edge beside the axle sweeps inwards is the one its turn gives.
void TurnSigns(PathPoint *point, int32_t units, std::vector<int32_t> &out) {
  const UnitLocation *u = PathPointUnits(point);
  out.assign(size_t(std::max(units, 1)), 0);
  out[0] = -fsign(point->PhysicalSteeringAngle);
  PathPoint *previous = PrevRecord(point);
  const UnitLocation *b = previous ? PathPointUnits(previous) : nullptr;
  for (int32_t k = 1; k < units; ++k) {
    out[size_t(k)] = fsign(modAngle(u[k].Angle - u[k - 1].Angle));
    if (!b) continue;
    // The unit's Angle points rearwards: going forward its datum moves against it.
    const double along = -((u[k].Point.x - b[k].Point.x) * std::cos(b[k].Angle) +
                           (u[k].Point.y - b[k].Point.y) * std::sin(b[k].Angle));
    const double turn = modAngle(u[k].Angle - b[k].Angle);
    // A turn within the rounding of the angles (a unit running straight) says nothing.
    const int32_t turned = std::fabs(turn) > kStillTurn ? -fsign(turn * along) : 0;
    if (turned != 0) out[size_t(k)] = turned;
  }
}

// Step 2: the edges of each unit that lie in its cut-in zone [x_u - c_max - L, x_u - c_min + L] of the
// reference frame, c_max and c_min the unit's largest and smallest cut-in for the run's direction.
void MarkCutInEdges(FastRun &run, PathPoint *start, Point *A) {
  PathPoint *reference = run.path->WorkingPoint;
  PathModel *model = RunModel(run.path, start);
  int32_t handled = -1;
  bool haveZone = false;
  double low = 0.0, high = 0.0;
  for (Point *e = A; e; e = e->Next) {
    Point *f = e->SameUnitNext;
    if (!f) continue;
    if (e->UnitIndex != handled) {
      handled = e->UnitIndex;
      double largest = 0.0, smallest = 0.0;
      haveZone = reference && e->UnitIndex >= 0 && e->UnitIndex < run.units &&
                 CalcMinAndMaxCutinOffset(run.path, model, run.direction, e->UnitIndex, &largest, &smallest) == 1;
      if (haveZone) {
        // A linked steering axle's cut-in point moves along the unit as its steering changes (a
        // semitrailer's from behind its body to its middle): the zone runs over all of that travel.
        const double x = PathPointUnits(reference)[e->UnitIndex].Point.x;
        low = std::min(x - largest, x - smallest) - run.d.StepLength;
        high = std::max(x - largest, x - smallest) + run.d.StepLength;
      }
    }
    if (!haveZone || e->Position.x == f->Position.x) continue;
    if (std::min(e->Position.x, f->Position.x) > high || std::max(e->Position.x, f->Position.x) < low) continue;
    e->CutInEdge = e->Partner->CutInEdge = 1;
    const int32_t sideOf = fsign(e->Position.y) == fsign(f->Position.y) ? -fsign(e->Position.y) : 0;
    e->CutInEdgeSide = e->Partner->CutInEdgeSide = sideOf;
  }
}

// Body points the selection leaves untracked (a unit's corner beside its hitch, in line with the next
// unit's side while the vehicle is straight) stand out of the line where the run starts articulated,
// and the line bridged them with a chord from the unit's tracked corner to the next unit's. Each outline
// vertex at start that stands outside the chord it lies alongside (between two vertices that hold
// points or were laid so: the vertices between them are the chord's midpoints) replaces the chord's
// midpoints with a vertex of its own, held by no point, and the two new gaps are split again.
void HoldUntrackedStartPoints(FastRun &run, ShapeOutlines *outlines, PathPoint *start) {
  sPLine *line = &run.context->OutlineCache[run.side];
  run.context->RelinkChain = nullptr;
  std::vector<const sPLineVertex *> laid;
  auto anchors = [&](const sPLineVertex *v) {
    return EnvelopeChainHead(v) != nullptr || std::find(laid.begin(), laid.end(), v) != laid.end();
  };
  for (void *r = outlines->Records.Head; r; r = RecordHeader(r)->Next) {
    if (RecordHeader(r)->StructID != STRUCTID_ShapePolyLine) continue;
    auto *polyline = static_cast<ShapePolyLine *>(r);
    for (int32_t i = 0; i < polyline->VertexCount; ++i) {
      sPoint p{};
      if (CalculateOutlineVertexPoint(start, polyline, i, &p) != 1) continue;
      p = sPoint{p.x - run.origin.x, p.y - run.origin.y, p.z};
      sPLineVertex *nearest = nullptr;
      double closest = 0.0;
      for (sPLineVertex *v = line->GetFirstVertex(); v && v->Next; v = v->Next) {
        const double d2 = DistanceToLine2DSQRD(&v->Point, &v->Next->Point, 1, &p);
        if (!nearest || d2 < closest) nearest = v, closest = d2;
      }
      if (!nearest) continue;
      sPLineVertex *a = nearest, *b = nearest->Next;
      while (a->Prev && !anchors(a)) a = a->Prev;
      while (b->Next && !anchors(b)) b = b->Next;
      if (!OutsideAlongside(a->Point, b->Point, p, run.side, run.d)) continue;
      for (sPLineVertex *v = a->Next; v && v != b;) {
        sPLineVertex *next = v->Next;
        DropsPLineVertex(v);
        v = next;
      }
      sPLineVertex *c = NewsPLineInsertedVertex(line, a, __FILE__, __LINE__);
      if (!c) continue;
      c->Point = p;
      laid.push_back(c);
      FillEnvelopeGapFast(run.context, run.side, a, c, run.d);
      FillEnvelopeGapFast(run.context, run.side, c, b, run.d);
    }
  }
}

// Step 4 for one record: its new position and look-back point, then the walk with the distances d.
// Whether the point swung (moved against the run's travel or sideways).
bool MovePointFast(FastRun &run, Point *e, PathPoint *cur, const EnvelopeDistances &d) {
  Point *q = e->Partner;
  run.context->RelinkChain = nullptr;
  e->StoodOut = 0;
  run.placed[size_t(e->SequenceNumber)] = PlaceEnvelopePointAt(cur, e, run.origin, &run.frames) ? 1 : 0;
  const double still = kStillOfStep * run.d.StepLength;
  if (!q || !q->Vertex || !(EnvelopeDistSqrd(q->Position, e->Position) > still * still)) return false;
  const sPoint &a = run.axis[size_t(UnitSlot(run, e->UnitIndex))];  // front to rear
  const double dx = e->Position.x - q->Position.x, dy = e->Position.y - q->Position.y;
  const double withTravel = (run.direction == 0 ? -1.0 : 1.0) * (dx * a.x + dy * a.y);
  const int32_t direction = withTravel >= 0.0 ? run.direction : 1 - run.direction;
  e->Reversing = direction;
  // Swinging: moving against the run's travel, or sideways (75 to 105 degrees off its unit's axis).
  e->Sideways = direction != run.direction || withTravel * withTravel < kSidewaysCosSqrd * (dx * dx + dy * dy) ? 1 : 0;
  const double k = (direction == 0 ? -1.0 : 1.0) * run.d.FarSqrd;
  e->LookBack = sPoint{e->Position.x + k * a.x, e->Position.y + k * a.y, e->Position.z};
  MoveEnvelopePointFast(run.context, run.side, direction, e, d);
  return e->Sideways != 0;
}

// Step 5: whether this step sweeps every edge; fills the units' turn signs on the way.
bool SweepAllEdges(FastRun &run, PathPoint *cur, bool last) {
  TurnSigns(cur, run.units, run.turn);
  if (last) return true;
  if (run.path->VerticalClearance != 0 || !run.path->SpineVehicle || run.path->SpineVehicle->SpineVehicleCapability != 1)
    return true;
  PathPoint *prev = PrevRecord(cur);
  if (!prev) return false;
  if (fsign(cur->PhysicalSteeringAngle) != fsign(prev->PhysicalSteeringAngle)) return true;
  const UnitLocation *now = PathPointUnits(cur), *before = PathPointUnits(prev);
  for (int32_t k = run.units - 1; k >= 1; --k)
    if (fsign(modAngle(now[k].Angle - now[k - 1].Angle)) != fsign(modAngle(before[k].Angle - before[k - 1].Angle)))
      return true;
  return false;
}

void CloseSweptRun(FastRun &run, sPLineVertex *&open, sPLineVertex *at, sPLineVertex *&firstHolding) {
  if (open->Prev) open->Prev->Tag1 = 0;
  ++run.sweptRuns;
  RemoveRun(run.context, run.side, open, at, 0, run.d, firstHolding);
  open = firstHolding = nullptr;
}

// The side of v relative to the edge Q -> P, with a vertex within the on-line distance of the edge's line
// counted as on it (0). Vertices laid down along a straight body side lie on the edge; the exact sign of
// their cross product is rounding noise, and reading it would keep them, so the one-sided trim would
// miss the final position.
// Within: IsClosestPointWithinFiniteLine (Q, P, v), written out for the sweep's every vertex, a vertex
// within the on-line distance of either end's perpendicular counted as within (a vertex at Q or P).
struct EdgeLine {
  sPoint q, p;
  double ex, ey, onEdge;  // onEdge: the largest |cross product| of a point on the line
  EdgeLine(const Point *Q, const Point *P, const EnvelopeDistances &d)
      : q(Q->Position), p(P->Position), ex(P->Position.x - Q->Position.x), ey(P->Position.y - Q->Position.y),
        onEdge(d.OnLine * std::sqrt(ex * ex + ey * ey)) {}
  int32_t Side(const sPoint &v) const {
    const double cross = ex * (v.y - q.y) - ey * (v.x - q.x);
    return std::fabs(cross) <= onEdge ? 0 : (cross > 0.0 ? 1 : -1);
  }
  bool Within(const sPoint &v) const {
    if (q.x == p.x && q.y == p.y) return v.x == q.x && v.y == q.y;
    return (v.x - q.x) * ex + (v.y - q.y) * ey >= -onEdge && (v.x - p.x) * ex + (v.y - p.y) * ey <= onEdge;
  }
};

// The straight edge from P to Q (P's vertex first along the line) wipes out the vertices it passes over.
void SweepEdge(FastRun &run, Point *P, Point *Q) {
  const EdgeLine edge(Q, P, run.d);
  sPLineVertex *stop = Q->Vertex, *open = nullptr;
  sPLineVertex *firstHolding = nullptr;  // the open run's first vertex with points
  bool seenWithin = false;
  for (sPLineVertex *v = P->Vertex->Next; v && v != stop; v = v->Next) {
    const bool within = edge.Within(v->Point);
    const bool inner = !(seenWithin && !within) && edge.Side(v->Point) != run.sigma;
    seenWithin = seenWithin || within;
    if (inner) {
      if (!open) open = v;
      if (!firstHolding && v->UserPointer) firstHolding = v;
    } else if (open) {
      CloseSweptRun(run, open, v, firstHolding);
    }
  }
  if (open) CloseSweptRun(run, open, stop, firstHolding);
}

// OrderEnvelopeEdge, the walk going first the way and about as far as it found f's vertex the last time
// (kept on e and its partner): an edge's ends keep their order along the line and about their distance
// from step to step, and the walk both ways at once took twice the steps. The same answer, as f's vertex
// lies one way only.
int32_t OrderEdge(Point *e, Point *f, Point **P, Point **Q) {
  if (!e || !f || !e->Vertex || !f->Vertex || e->Vertex == f->Vertex) return 0;
  int32_t found = 0;  // steps to f's vertex, negative behind
  if (const int32_t last = e->EdgeSteps; last != 0) {
    const int32_t reach = 2 * std::abs(last) + 8;
    sPLineVertex *v = e->Vertex;
    for (int32_t steps = 1; steps <= reach && (v = last > 0 ? v->Next : v->Prev); ++steps)
      if (v == f->Vertex) {
        found = last > 0 ? steps : -steps;
        break;
      }
  }
  if (found == 0) {
    sPLineVertex *ahead = e->Vertex, *behind = e->Vertex;
    for (int32_t steps = 1; found == 0 && (ahead || behind); ++steps) {
      if (ahead && (ahead = ahead->Next) == f->Vertex) found = steps;
      else if (behind && (behind = behind->Prev) == f->Vertex) found = -steps;
    }
  }
  e->EdgeSteps = found;
  if (e->Partner) e->Partner->EdgeSteps = found;
  if (found == 0) return 0;
  *P = found > 0 ? e : f;
  *Q = found > 0 ? f : e;
  return (*P)->Vertex->Next == (*Q)->Vertex ? 0 : 1;
}

void SweepBodyEdgesFast(FastRun &run, Point *list, bool all) {
  for (Point *e = list; e; e = e->Next) {
    Point *f = e->SameUnitNext;
    if (!f) continue;
    const int32_t turn = run.turn[size_t(UnitSlot(run, e->UnitIndex))];
    // An edge with an end that stood out of the line swings out with it (a trailer's side while it
    // swings, a body reversing across its own track): the old vertices beside it may lie inside it.
    const bool swingsOut = e->StoodOut || f->StoodOut;
    if (!all && !swingsOut && !(e->CutInEdge && (e->CutInEdgeSide == 0 || turn == 0 || e->CutInEdgeSide == turn)))
      continue;
    Point *P = nullptr, *Q = nullptr;
    if (OrderEdge(e, f, &P, &Q) == 1) SweepEdge(run, P, Q);
  }
}

// Step 6: with one side drawn, the part of the line under the final position goes. Walking from the
// line's start on a forward run (its end on a reverse run), the vertices the last step kept are skipped
// (without edges: the vertices no point holds); the first other vertex and all beyond it are dropped.
void TrimUnderFinalPosition(FastRun &run, int32_t outlineFlag) {
  sPLine *line = &run.context->OutlineCache[run.side];
  const bool forward = run.direction == 0;
  sPLineVertex *v = forward ? line->GetFirstVertex() : line->GetLastVertex();
  while (v && (outlineFlag ? v->Tag1 != 0 : EnvelopeChainHead(v) == nullptr)) v = Step(v, forward);
  while (v) {
    sPLineVertex *next = Step(v, forward);
    for (Point *p = EnvelopeChainHead(v); p; p = p->NextOnVertex) p->Vertex = nullptr;
    v->UserPointer = nullptr;
    DropsPLineVertex(v);
    v = next;
  }
}

}  // namespace

int32_t &EnvelopeStepLimit() {
  static int32_t limit = 0;
  return limit;
}

uint32_t &EnvelopeDiagnosticFlags() {
  static uint32_t flags = 0;
  return flags;
}

int64_t &EnvelopeFallbacks() {
  static int64_t fallbacks = 0;
  return fallbacks;
}

bool EnvelopeStandsOut(const sPLineVertex *w, const sPoint &p, int32_t side, const EnvelopeDistances &d) {
  const int32_t sigma = side == 3 ? 1 : -1;
  return (!w->Prev || Side(w->Point, w->Prev->Point, p, d) == sigma) &&
         (!w->Next || Side(w->Next->Point, w->Point, p, d) == sigma);
}

int32_t MoveEnvelopePointFast(DoFuncData *context, int32_t side, int32_t direction, EnvelopePointLocation *e,
                              const EnvelopeDistances &d) {
  Point *q = e ? e->Partner : nullptr;
  if (!context || !q || !q->Vertex || (side != 2 && side != 3)) return 1;
  const int32_t sigma = side == 3 ? 1 : -1;
  const bool forward = direction == 0;
  auto inner = [&](const sPLineVertex *v) {
    return (forward ? Side(q->Position, e->Position, v->Point, d) : Side(e->Position, q->Position, v->Point, d)) ==
           sigma;
  };
  sPLineVertex *w = q->Vertex;
  while (w && Behind(e, w, d)) w = Step(w, forward);
  // A swinging point (moving against the run's travel or sideways) that walked off the line's end, the
  // end further than its move and far distance, did not move past it: it walked the line back over the
  // tracks of the whole vehicle behind its axis (a trailer's rear corner on full lock or over-
  // articulating, its small move read as reversing, walked back to the run's start and deleted it). It
  // stays where its partner was held and stands out there or not.
  if (!w && e->Sideways) {
    const sPLine *line = &context->OutlineCache[side];
    const sPLineVertex *end = forward ? line->GetLastVertex() : line->GetFirstVertex();
    const double reach = std::sqrt(EnvelopeDistSqrd(q->Position, e->Position)) + d.Far;
    if (end && EnvelopeDistSqrd(end->Point, e->Position) > reach * reach) w = q->Vertex;
  }

  sPLineVertex *open = nullptr;
  for (sPLineVertex *v = q->Vertex; v && v != w; v = Step(v, forward)) {
    // A vertex outside the line that will bridge the run (from the vertex before it to the point) stays.
    const sPLineVertex *anchor = open ? Step(open, !forward) : Step(v, !forward);
    if (inner(v) && !(anchor && EnvelopeOutsideBridge(anchor, e->Position, v, forward, side, d))) {
      if (!open) open = v;
    } else if (open) {
      RemoveEnvelopeRun(context, side, open, v, direction, d);
      open = nullptr;
    }
  }
  // Its own vertex where it stands strictly outside both segments at w (the two tests read the line in
  // its own order whatever the run's direction), or alongside the segment it passes (from the vertex
  // behind w to w) and outside it: the points round a nose turning (an aircraft's, a tug's) were held by
  // the tip's vertex ahead of them, inside the segment beyond the tip, and the line cut them off.
  // At the last step also where it stands outside that segment's line, alongside it or not: a corner
  // swinging back along its own track ended there, attached to w.
  const sPLineVertex *passes = w ? Step(w, !forward) : nullptr, *behind = d.LastStep ? passes : nullptr;
  auto beside = [&] {
    return passes && (forward ? OutsideAlongside(passes->Point, w->Point, e->Position, side, d)
                              : OutsideAlongside(w->Point, passes->Point, e->Position, side, d));
  };
  // Also where the run it deletes would be bridged by a line (from the vertex before the run to w) that
  // leaves it outside: a corner reversing straight onto the line of another unit's edge at w lies on
  // neither segment at w, and the bridge cut the body's side off behind it.
  const sPLineVertex *bridged = open ? Step(open, !forward) : nullptr;
  const bool own = w == nullptr || (inner(w) && EnvelopeStandsOut(w, e->Position, side, d)) || beside() ||
                   (behind && (forward ? Side(behind->Point, w->Point, e->Position, d)
                                       : Side(w->Point, behind->Point, e->Position, d)) == -sigma) ||
                   (bridged && (forward ? Side(bridged->Point, w->Point, e->Position, d)
                                        : Side(w->Point, bridged->Point, e->Position, d)) == -sigma);
  e->StoodOut = own ? 1 : 0;
  if (own) {
    PlaceEnvelopeVertexFast(context, side, e, w, direction, open, d);
  } else {
    AttachEnvelopePoint(e, w);
    if (open) RemoveEnvelopeRun(context, side, open, w, direction, d);
  }
  return 1;
}

namespace {

// The relinked points of a (not reversing) move forwards, those of b (reversing) backwards, while their
// vertex lies behind them, never past the other end. With parts, placed[0 .. parts] are the vertices
// from a to b, read without following the line's links. Clears the chain.
void MoveRelinkedAcrossGap(DoFuncData *context, const EnvelopeDistances &d, sPLineVertex *a, sPLineVertex *b,
                           sPLineVertex *const *placed = nullptr, int32_t parts = 0) {
  for (Point *p = static_cast<Point *>(context->RelinkChain); p; p = p->RelinkNext) {
    sPLineVertex *v = p->Vertex;
    if (a && v == a && !p->Reversing) {
      if (parts) {
        int32_t i = 0;
        while (i < parts && Behind(p, placed[i], d)) ++i;
        v = placed[i];
      } else {
        while (v != b && v->Next && Behind(p, v, d)) v = v->Next;
      }
    } else if (b && v == b && p->Reversing) {
      if (parts) {
        int32_t i = parts;
        while (i > 0 && Behind(p, placed[i], d)) --i;
        v = placed[i];
      } else {
        while (v != a && v->Prev && Behind(p, v, d)) v = v->Prev;
      }
    } else {
      continue;
    }
    if (v != p->Vertex) AttachEnvelopePoint(p, v);
  }
  context->RelinkChain = nullptr;
}

// RemoveEnvelopeRun, the points sought from firstHolding on (null: none): the sweep has just read every
// vertex of its runs and knows where the first point sits.
void RemoveRun(DoFuncData *context, int32_t side, sPLineVertex *runStart, sPLineVertex *stop, int32_t walkDirection,
               const EnvelopeDistances &d, sPLineVertex *firstHolding) {
  if (!context || !runStart) return;
  context->RelinkChain = nullptr;
  const bool forward = walkDirection == 0;
  sPLineVertex *before = forward ? runStart->Prev : runStart->Next;
  if (!stop || !before) {
    DropEnvelopeRun(context, runStart, stop, forward, false);
    if (!stop) return;
    FillEnvelopeGapFast(context, side, forward ? stop->Prev : stop, forward ? stop : stop->Next, d);
    FillEnvelopeGapFast(context, side, forward ? stop : stop->Prev, forward ? stop->Next : stop, d);
    return;
  }
  // The gap the run leaves is filled at once, its midpoints laid into the run's own vertices: on a
  // straight the sweep drops the whole body side every step and the split puts as many vertices back.
  if (firstHolding) RelinkEnvelopeRun(context, before, firstHolding, stop, forward, false);
  sPLineVertex *a = forward ? before : stop, *b = forward ? stop : before;
  sPLineVertex *placed[kEnvelopeGapMostParts + 1];
  const int32_t parts = SplitEnvelopeGapOver(context, side, a, b, EnvelopeGapSplitDepth(a, b, d), placed);
  MoveRelinkedAcrossGap(context, d, a, b, placed, parts);
  if (forward) FillEnvelopeGapFast(context, side, stop, stop->Next, d);
  else FillEnvelopeGapFast(context, side, stop->Prev, stop, d);
}

}  // namespace

int32_t FillEnvelopeGapFast(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b,
                            const EnvelopeDistances &d) {
  if (!context) return 1;
  SplitLongEnvelopeGap(context, side, a, b, d);
  MoveRelinkedAcrossGap(context, d, a, b);
  return 1;
}

int32_t RemoveEnvelopeRun(DoFuncData *context, int32_t side, sPLineVertex *runStart, sPLineVertex *stop,
                          int32_t walkDirection, const EnvelopeDistances &d) {
  RemoveRun(context, side, runStart, stop, walkDirection, d, runStart);
  return 1;
}

int32_t PlaceEnvelopeVertexFast(DoFuncData *context, int32_t side, EnvelopePointLocation *e, sPLineVertex *w,
                                int32_t insertAfter, sPLineVertex *runStart, const EnvelopeDistances &d) {
  if (!context || !e || (side != 2 && side != 3)) return 1;
  sPLineVertex *v = TakeEnvelopeVertex(context, side, e, w, insertAfter, d);
  if (!v) return 1;
  if (runStart) {
    RemoveEnvelopeRun(context, side, runStart, v, insertAfter, d);
  } else {
    FillEnvelopeGapFast(context, side, v->Prev, v, d);
    FillEnvelopeGapFast(context, side, v, v->Next, d);
  }
  return 1;
}

int32_t CalculateEnvelopeFast(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end,
                              int32_t side, int32_t direction, int32_t *resultFlag,
                              std::vector<PathPoint *> *swung, sPLine *untrimmed,
                              std::vector<EnvelopeNetSample> *netSamples, bool secondSide) {
  PathHeader *path = ReportContextPath(context);
  FastRun run{context, path, side, side == 3 ? 1 : -1, direction, {}, {}, 0, {}, {}, 0, {}, {}};
  if (!outlines || (side != 2 && side != 3) || (direction != 0 && direction != 1) ||
      EnvelopeRunDistances(path, start, &run.d) != 1)
    return -1;
  const bool dragging = path->HostData.BeingDragged != 0;
  run.units = std::max(PathUnitCount(path), 1);
  run.axis.resize(size_t(run.units));

  EnvelopeTrackedLists lists{};
  if (PrepareEnvelopePoints(context, outlines, side, run.d, &lists) != 1) return -1;
  lists.Origin = run.origin = PathPointUnits(start)[0].Point;
  if (lists.OutlineFlag && resultFlag) *resultFlag = 0;
  if (!lists.A) {
    ReleaseEnvelopePoints(context, side, &lists);
    return 1;
  }
  int32_t number = 0;
  for (Point *p = lists.A; p; p = p->Next, ++number) {
    p->SequenceNumber = number;
    if (p->Partner) p->Partner->SequenceNumber = number;
  }
  run.placed.assign(size_t(number), 0);
  NetRecorder net;
  BeginNetRecord(run, net, netSamples, secondSide, swung, outlines, lists.A, start, end);
  if (lists.OutlineFlag) MarkCutInEdges(run, start, lists.A);

  TakeAxes(run, start);
  // At the start every point gets a vertex of its own (one it shares only when they coincide): taking
  // the last vertex within near moved it from point to point along a tight curve (an aircraft's nose),
  // and the line cut the curve off.
  EnvelopeDistances own = run.d;
  own.NearSqrd = run.d.OnLine * run.d.OnLine;
  own.LastStep = true;
  for (Point *p = lists.A; p; p = p->Next) {
    PlaceEnvelopePointAt(start, p, run.origin, &run.frames);
    p->Reversing = direction;
    SetLookBack(run, p);
    PlaceEnvelopeVertexFast(context, side, p, nullptr, 0, nullptr, own);
  }
  // The points went onto the line in the order of the straight vehicle; a run that starts articulated
  // (or after a change of direction) has units lying across each other, and the line through the points
  // in that order cuts into the body. Every edge sweeps off what it covers, so the line starts as the
  // outer side of the body as it stands.
  if (lists.OutlineFlag && !(EnvelopeDiagnosticFlags() & ENVDIAG_NoEdgeSweep)) {
    TurnSigns(start, run.units, run.turn);
    SweepBodyEdgesFast(run, lists.A, true);
    HoldUntrackedStartPoints(run, outlines, start);
  }

  const uint32_t diagnostics = EnvelopeDiagnosticFlags();
  const int32_t limit = EnvelopeStepLimit();
  const uint32_t drawPoints = side == 3 ? ENVDIAG_DrawRightPoints : ENVDIAG_DrawLeftPoints;
  int32_t remaining = limit;
  bool useB = true;
  // The first step sweeps every edge as the last does: the line there is the body at the start, and an
  // edge that swings out of it (the front of a tractor reversing on lock) left its old side inside.
  PathPoint *const firstStep = NextEnvelopeStep(start, end, dragging);
  for (PathPoint *cur = start; !context->Aborted;) {
    if (limit != 0 && remaining-- <= 0) break;
    if (!(cur = NextEnvelopeStep(cur, end, dragging))) break;
    Point *list = useB ? lists.B : lists.A;
    TakeAxes(run, cur);
    // The final position as the start's: every point that stands out gets a vertex of its own, none
    // moved off where an earlier step left it, however short the last step.
    const bool last = cur == end || !NextRecord(cur), first = cur == firstStep;
    bool swinging = false;
    for (Point *e = list; e; e = e->Next) swinging = MovePointFast(run, e, cur, last ? own : run.d) || swinging;
    RecordNetStep(run, net, cur, last, swinging, useB);
    if (swinging && swung && (swung->empty() || swung->back() != cur)) swung->push_back(cur);
    if (lists.OutlineFlag && !(diagnostics & ENVDIAG_NoEdgeSweep)) {
      const bool all = SweepAllEdges(run, cur, last || first);
      // The marks are read only by the one-sided trim.
      if (last && context->SideSelection != 0)
        for (sPLineVertex *v = context->OutlineCache[side].GetFirstVertex(); v; v = v->Next) v->Tag1 = 1;
      int32_t swept = run.sweptRuns;
      SweepBodyEdgesFast(run, list, all);
      // At the last step the sweep goes again while it deletes: an edge keeps the vertices beyond its
      // ends once it has passed vertices alongside it, and a fold of the line that ran out beyond one end
      // and back alongside (a trailer's front corner beside a jackknifed cab's side, laid between the
      // cab's corners) was cut only where it came back, leaving the line across the cab.
      for (int32_t pass = 1; last && pass < kLastStepSweeps && run.sweptRuns != swept; ++pass) {
        swept = run.sweptRuns;
        SweepBodyEdgesFast(run, list, all);
      }
      if (diagnostics & drawPoints) DrawTrackedPoints(context, list, run.origin);
    }
    useB = !useB;
  }
  if (untrimmed) {
    // The line is relative to the run's origin until the points are released; the copy is put in place.
    if (CopysPline(untrimmed, &context->OutlineCache[side], __FILE__, __LINE__, false, nullptr, nullptr) != 1) {
      ReleaseEnvelopePoints(context, side, &lists);
      return -1;
    }
    for (sPLineVertex *v = untrimmed->GetFirstVertex(); v; v = v->Next) {
      v->Point.x += run.origin.x;
      v->Point.y += run.origin.y;
    }
  }
  if (context->SideSelection != 0) TrimUnderFinalPosition(run, lists.OutlineFlag);
  ReleaseEnvelopePoints(context, side, &lists);
  return 1;
}

// ---- Debug drawing --------------------------------------------------------------------------------

namespace {

// A two-point line through the single-line output.
int32_t Stroke(DoFuncData *context, const sPoint &a, const sPoint &b) {
  DropsPLineVertexList(&context->FirstLine);
  DropsPLineVertexList(&context->SecondLine);
  context->FirstLine.Add(&a, 0.0, 0, 0, nullptr);
  context->FirstLine.Add(&b, 0.0, 0, 0, nullptr);
  const int32_t savedOffset = context->OffsetLines, savedClosed = context->Closed;
  context->OffsetLines = 0;
  context->Closed = 0;
  const int32_t status = DrawSingleLine(context, 0, nullptr, nullptr);
  context->OffsetLines = savedOffset;
  context->Closed = savedClosed;
  DropsPLineVertexList(&context->FirstLine);
  return status;
}

// A circle of radius r about at and a stroke of 2r through it, horizontal or vertical.
int32_t DebugMarker(DoFuncData *context, const sPoint &at, double r, bool horizontal) {
  context->Kind = DOFUNC_Circle;
  context->CircleCentre = at;
  context->CircleRadius = r;
  const int32_t status = context->Callback ? context->Callback(context) : 1;
  if (status != 1) return status;
  const sPoint a = horizontal ? sPoint{at.x - r, at.y, at.z} : sPoint{at.x, at.y - r, at.z};
  const sPoint b = horizontal ? sPoint{at.x + r, at.y, at.z} : sPoint{at.x, at.y + r, at.z};
  return Stroke(context, a, b);
}

// p drawn where it lies: its position and its vertex are relative to origin.
int32_t DrawOnePoint(DoFuncData *context, const Point *p, double w, const sPoint &origin) {
  auto placed = [&](const sPoint &q) { return sPoint{q.x + origin.x, q.y + origin.y, q.z}; };
  const sPoint at = placed(p->Position), vertex = placed(p->Vertex->Point);
  int32_t status = Stroke(context, vertex, at);
  if (status == 1 && p->Partner) {
    const double dx = p->Position.x - p->Partner->Position.x, dy = p->Position.y - p->Partner->Position.y;
    const double length = std::hypot(dx, dy);
    if (length > 0.0) status = Stroke(context, at, sPoint{at.x + w * dx / length, at.y + w * dy / length, at.z});
  }
  if (status == 1) status = DebugMarker(context, vertex, w / kMarkerDivisor, true);
  if (status == 1) status = DebugMarker(context, at, w / kMarkerDivisor, false);
  if (status != 1) return status;
  const std::string digits = std::to_string(p->SequenceNumber);
  const std::u16string text(digits.begin(), digits.end());
  const double h = w / kNumberDivisor, width = h * double(text.size()) * kTextWidthFactor;
  return DoFuncDrawText(context, sPoint{at.x - width / 2.0, at.y - h / 2.0, at.z},
                        sPoint{at.x + width / 2.0, at.y + h / 2.0, at.z}, h, width, text.c_str());
}

int32_t DrawTrackedPoints(DoFuncData *context, EnvelopePointLocation *list, const sPoint &origin) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  const double w = path && path->SpineVehicle ? path->SpineVehicle->OverallWidth : 0.0;
  EntityAttribDetails *attributes = context->Attributes;
  const int32_t colour = attributes ? attributes->Colour : 0;
  int32_t status = 1;
  for (const Point *p = list; p && p->Vertex && status == 1; p = p->Next) {
    if (attributes) attributes->Colour = NextRGBColourFromColourWheel(attributes->Colour);
    status = DrawOnePoint(context, p, w, origin);
  }
  if (attributes) attributes->Colour = colour;
  return status;
}

}  // namespace

int32_t DrawEnvelopePointsDebug(DoFuncData *context, EnvelopePointLocation *list) {
  return DrawTrackedPoints(context, list, sPoint{});
}
