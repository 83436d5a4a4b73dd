/*
** Tracked body points of the swept envelope (selection with its per-side cache, attachment to envelope
** vertices) and the classic side-line builder that pushes those points along the path.
**
** Owns EnvelopePointLocation (601; rpt/RPT_ENVELOPE.h): one block of records per calculation, freed on
** every path out of it.
**
** Surprising on purpose:
**   - The per-unit sorted lists of the selection are sized from the unit count + 1 (at least 32), so a
**     vehicle of many units is safe; nothing is written past them.
**   - Two lists of records take turns: one holds the new positions, the other the previous positions
**     with their vertices, so both records of a body point stay attached.
**   - Before the block is freed every vertex's user pointer is cleared: the line outlives the points.
**   - The set-up of the tracked points, the run deletion and the gap split are shared with the fast
**     algorithm (rpt/RPT_ENVFAST.cpp); only the direction tests differ.
**   - Both builders keep positions relative to the run's origin (its first unit at the start) and move
**     the line back into place when the points are released.
**   - The selection hides a point behind an edge, or drops one close to a neighbour, only when it does
**     not stand out of the outline: the slack of both once cut off tight curves (an aircraft's nose).
**   - The selection reads the body points' places on a grid a millionth of its tolerance fine, so that
**     points of one edge tie alike in every drawing unit; the first unit's list ends, as it starts, with
**     its outermost point of the last x, a trailer's with its far corner there (kept: swung past a right
**     angle in a jackknife it stands out on the other side, as on a turning template turned on into
**     over-articulation).
**   - A vertex abeam of a point's new place, or on the line of its move, within the on-line distance is
**     neither passed nor on the inner side: angles read that rounding far from the origin.
**   - A moved point deletes line vertices beyond its move only where the body covers them: the "behind
**     and inside" test alone is a half-plane, and a swinging trailer wiped other units' tracks.
**   - A vertex within near of a point is moved to it only where its old place stays on the line: moved
**     along a tight curve it left chords that cut the body.
**   - A point moving sideways pushes its vertex out where it stands outside the line (its move is along
**     the line to its vertex, on neither side of it), and at the last step a vertex inside the body goes.
**   - A point that would take a vertex beyond its move and far distance (a walk off the line's end beside
**     it, a stop vertex metres away) lies metres inside the line: it is seated on the nearest segment and
**     takes a vertex only where it stands out of that segment.
**   - The line's end behind a point's move stays, and a point within near of the end ahead of it and beyond
**     it takes a vertex of its own: a corner swinging out slowly and back kept neither its extreme.
**   - A walk deletes a vertex only where it lies inside the line from the vertex before the run to the
**     point: a tight curve turning had its old extreme behind its points' moves, on their inner side.
**   - A point inside the segment its new vertex would go into takes none: the line holds it already, and
**     the vertex dented the line into the body behind it.
**   - A point held by a vertex within near takes a vertex of its own where it lies alongside the segment
**     before or after that vertex and outside it: a corner moving out past a mid-line vertex was left out.
**     One outside both segments but alongside neither (the wedge of a corner) stays held: a vertex there
**     folded the line where tracks cross.
**   - A body edge's sweep keeps a vertex beyond the edge's ends that stands out of the line bridging the
**     run it would delete: the edge's line is a half-plane, and it cut an aircraft's nose off.
**   - The body covers a vertex of another unit's track only inside its outline beyond the on-line
**     distance: on the outline the even-odd test reads the rounding.
**   - The point-by-point rules above cannot promise a closed outline round every footprint (a later step
**     deletes a vertex an earlier one needed; the two lines' ends disagree at the last step), so the
**     closed classic outline is mended afterwards against the footprints themselves
**     (EncloseEnvelopeFootprints): a ring of both lines with a grid of its edges, from the run's origin.
**     A one-sided line has no inside and is left as built. A run that comes back over its own track
**     (a loop, a figure of eight) legitimately runs its earlier lines through later footprints: each
**     footprint is held only against the lines of the steps whose reach (a circle round the footprint)
**     meets its own without a break, else the earlier lines were rerouted round the later bodies.
**     Where every step's reach meets every other's (a semitrailer circling tightly) that holds nothing
**     back.
*/
#include "rpt/RPT_ENVELOPE.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATH.h"
#include "general/GEN_BANDEDOUTLINE.h"
#include "general/GEN_LINES.h"
#include "general/GEN_VERSION.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Sideways: a movement between 75 and 105 degrees off the unit's axis.
constexpr double kSidewaysLow = 1.3089969389957472, kSidewaysHigh = 1.8325957145940461;
// A point that moved no further than this many step lengths did not move (its place is the rounding of
// the coordinates, which far from the origin is more than a fixed length in any drawing unit).
constexpr double kStillOfStep = 1e-9;
// Hiding behind an edge allows half a percent of slope.
constexpr double kHideAbove = 1.005;
constexpr int32_t kMinUnitLists = 32;
// A point close to a neighbour may stand this many selection tolerances out of its neighbours' chord
// and still be dropped.
constexpr double kChordSlack = 0.01;
// A point this many step lengths from a line lies on it, for the fast builder's sign tests.
constexpr double kOnLineOfStep = 1e-7;
// A line vertex is moved to a point only where its old place stays this many step lengths from the line.
constexpr double kMovedVertexSlackOfStep = 0.004;
// The slack a moved vertex has spent is counted in these shares of it.
constexpr int32_t kDriftSharesOfSlack = 1024;
// The selection's tie grid, a share of its closeness tolerance (a tenth of a step length).
constexpr double kTieGridOfTolerance = 1e-6;

using Point = EnvelopePointLocation;

sPoint Midpoint(const sPoint &a, const sPoint &b) {
  return sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
}
double Direction(const sPoint &from, const sPoint &to) { return std::atan2(to.y - from.y, to.x - from.x); }
// How far p lies outside the line from -> to of side's line (read in the line's order: the outside is
// the left of side 2's line, the right of side 3's); negative inside. 0 for a line of no length.
double OutwardOf(const sPoint &from, const sPoint &to, const sPoint &p, int32_t side) {
  const double ex = to.x - from.x, ey = to.y - from.y, length = std::hypot(ex, ey);
  if (!(length > 0.0)) return 0.0;
  const double cross = ex * (p.y - from.y) - ey * (p.x - from.x);
  return (side == 3 ? -cross : cross) / length;
}

PathPoint *Following(PathPoint *p) { return p && p->Header.OwnerList ? NextRecord(p) : nullptr; }

sPLine *SideLine(DoFuncData *context, int32_t side) { return &context->OutlineCache[side]; }


bool PlaceAt(PathPoint *at, Point *p) { return PlaceEnvelopePointAt(at, p, sPoint{}); }

double UnitAngleAt(PathPoint *at, const PathHeader *path, int32_t unit) {
  const int32_t count = PathUnitCount(path);
  return PathPointUnits(at)[std::clamp(unit, 0, count > 0 ? count - 1 : 0)].Angle;
}

// Whether a vertex lies on the inner side of side's line for a walk in this direction, by how far it lies
// across the line of the point's move (positive to the right of it). Within the on-line distance it is on
// the line: the sign there is the rounding of the coordinates (an angle's tolerance reads it so only near
// the origin and close by), and the same run moved or turned got another line.
bool InnerSide(int32_t side, double across, bool forward, const EnvelopeDistances &d) {
  return forward ? (side == 2 ? across > d.OnLine : across < -d.OnLine)
                 : (side == 2 ? across < -d.OnLine : across > d.OnLine);
}

void DeleteRun(DoFuncData *context, sPLineVertex *first, sPLineVertex *stop, bool forward) {
  DropEnvelopeRun(context, first, stop, forward, true);
}

// Moves a relinked point from its vertex towards limit (forwards or backwards) by the gap-fill rules.
void MoveRelinked(Point *p, sPLineVertex *limit, bool forwards, double nearSqrd) {
  sPLineVertex *v = p->Vertex;
  auto step = [&](sPLineVertex *x) { return forwards ? x->Next : x->Prev; };
  if (p->Sideways) {
    while (v != limit && step(v) && EnvelopeDistSqrd(step(v)->Point, p->Position) < EnvelopeDistSqrd(v->Point, p->Position)) v = step(v);
  } else {
    while (v != limit && step(v)) {
      if (std::fabs(modAngle(Direction(v->Point, p->Position) - p->Heading)) >= GEN_HALF_PI) break;
      if (EnvelopeDistSqrd(v->Point, p->Position) < nearSqrd) break;
      v = step(v);
    }
  }
  if (v != p->Vertex) AttachEnvelopePoint(p, v);
}

// Deletes the run before w and fills the gap it left beside w.
void CloseRun(DoFuncData *context, int32_t side, sPLineVertex *&run, sPLineVertex *w, bool forward,
              const EnvelopeDistances &d) {
  DeleteRun(context, run, w, forward);
  run = nullptr;
  if (forward) FillEnvelopeGap(context, side, w->Prev, w, d);
  else FillEnvelopeGap(context, side, w, w->Next, d);
}

// The straight edges between neighbouring tracked points of one unit wipe out the envelope vertices
// they pass over.
void SweepBodyEdges(DoFuncData *context, int32_t side, Point *list, const EnvelopeDistances &d) {
  for (Point *e = list; e; e = e->Next) {
    Point *P = nullptr, *Q = nullptr;
    if (!e->SameUnitNext || OrderEnvelopeEdge(e, e->SameUnitNext, &P, &Q) != 1) continue;
    sPLineVertex *stop = Q->Vertex;
    const double ex = P->Position.x - Q->Position.x, ey = P->Position.y - Q->Position.y;
    const double length2 = ex * ex + ey * ey, onEdge = d.OnLine * std::sqrt(length2);
    sPLineVertex *run = nullptr;
    // The edge's line reaches past its ends: a vertex of the run beyond them that stands out of the line
    // bridging the run (from the vertex before it to the one that ends it) is another step's extreme (an
    // aircraft's nose, a trailer's corner) and stays; the rest of the run goes.
    auto close = [&](sPLineVertex *to) {
      const sPLineVertex *anchor = run->Prev;
      sPLineVertex *part = nullptr;
      for (sPLineVertex *v = run; v && v != to;) {
        sPLineVertex *next = v->Next;
        const double along = (v->Point.x - Q->Position.x) * ex + (v->Point.y - Q->Position.y) * ey;
        const bool beyond = along < -onEdge || along > length2 + onEdge;
        if (!beyond || OutwardOf(anchor->Point, to->Point, v->Point, side) <= kMovedVertexSlackOfStep * d.StepLength) {
          if (!part) part = v;
        } else if (part) {
          CloseRun(context, side, part, v, true, d);
        }
        v = next;
      }
      if (part) CloseRun(context, side, part, to, true, d);
      run = nullptr;
    };
    for (sPLineVertex *w = P->Vertex->Next; w && w != stop; w = w->Next) {
      // How far w lies across the edge's line (positive to its right, read from Q to P).
      const double across = length2 > 0.0 ? (ex * (P->Position.y - w->Point.y) - ey * (P->Position.x - w->Point.x)) /
                                                std::sqrt(length2)
                                          : 0.0;
      if (side == 2 ? across < -d.OnLine : across > d.OnLine) {
        if (!run) run = w;
      } else if (run) {
        close(w);
      }
    }
    if (run) close(stop);
  }
}

// The body's outlines placed at one step, relative to the run's origin: placed on the first question
// and kept for the step's other points (placing every outline is the costly part).
class PlacedBody {
 public:
  void Reset(const ShapeOutlines *outlines, PathPoint *at, const sPoint &origin) {
    outlines_ = outlines, at_ = at, origin_ = origin, placed_ = false;
  }
  // Whether the body covers p: inside one of its outlines further than margin from its edges (even-odd
  // test of each), or within reach of one of unit's own (the vertices a point's move sweeps off lie on
  // its unit's old edges; a vertex on another unit's edge is that unit's track and stays: the even-odd
  // test read the rounding there, and the same run turned got another line).
  bool Covers(int32_t unit, const sPoint &p, double reach, double margin) {
    if (Holds(p, margin)) return true;
    if (!(reach > 0.0)) return false;
    for (const Ring &ring : rings_) {
      if (ring.unit != unit || p.x < ring.low.x - reach || p.x > ring.high.x + reach || p.y < ring.low.y - reach ||
          p.y > ring.high.y + reach)
        continue;
      const std::vector<sPoint> &r = ring.points;
      for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
        if (DistanceToLine2DSQRD(&r[i], &r[j], 1, &p) <= reach * reach) return true;
    }
    return false;
  }
  struct Ring {
    int32_t unit;
    sPoint low, high;
    std::vector<sPoint> points;
  };
  // The outlines placed (relative to the origin), each of three or more points.
  const std::vector<Ring> &Rings() {
    Place();
    return rings_;
  }
  // Whether p lies inside one of the outlines further than margin from its edges.
  bool Holds(const sPoint &p, double margin) {
    Place();
    for (const Ring &ring : rings_) {
      if (p.x < ring.low.x || p.x > ring.high.x || p.y < ring.low.y || p.y > ring.high.y) continue;
      const std::vector<sPoint> &r = ring.points;
      bool in = false, edge = false;
      for (size_t i = 0, j = r.size() - 1; i < r.size() && !edge; j = i++) {
        if ((r[i].y > p.y) != (r[j].y > p.y) && p.x < (r[j].x - r[i].x) * (p.y - r[i].y) / (r[j].y - r[i].y) + r[i].x)
          in = !in;
        edge = DistanceToLine2DSQRD(&r[i], &r[j], 1, &p) <= margin * margin;
      }
      if (in && !edge) return true;
    }
    return false;
  }

 private:
  void Place() {
    if (placed_) return;
    placed_ = true;
    rings_.clear();
    if (!outlines_ || !at_) return;
    for (const void *r = outlines_->Records.Head; r; r = RecordHeader(r)->Next) {
      if (RecordHeader(r)->StructID != STRUCTID_ShapePolyLine) continue;
      auto *polyline = const_cast<ShapePolyLine *>(static_cast<const ShapePolyLine *>(r));
      if (polyline->VertexCount < 3) continue;
      Ring ring{polyline->Head.UnitIndex, sPoint{1e300, 1e300, 0.0}, sPoint{-1e300, -1e300, 0.0}, {}};
      for (int32_t i = 0; i < polyline->VertexCount; ++i) {
        sPoint v{};
        if (CalculateOutlineVertexPoint(at_, polyline, i, &v) != 1) continue;
        const sPoint q{v.x - origin_.x, v.y - origin_.y, 0.0};
        ring.low = sPoint{std::min(ring.low.x, q.x), std::min(ring.low.y, q.y), 0.0};
        ring.high = sPoint{std::max(ring.high.x, q.x), std::max(ring.high.y, q.y), 0.0};
        ring.points.push_back(q);
      }
      if (ring.points.size() >= 3) rings_.push_back(std::move(ring));
    }
  }
  const ShapeOutlines *outlines_ = nullptr;
  PathPoint *at_ = nullptr;
  sPoint origin_{};
  bool placed_ = false;
  std::vector<Ring> rings_;
};

// The line at the last step: a vertex inside the body as it stands there lies on no outer side (an edge
// between two points of one side does not reach it: a tug's front edge, the line of another unit's
// track under it), and the line through it cuts the body off. The line's ends stay: an end held by the
// body can be another step's extreme (a trailer swinging back), and dropping it cut that step off.
void DropHeldVertices(DoFuncData *context, int32_t side, PlacedBody &body, const EnvelopeDistances &d) {
  sPLineVertex *run = nullptr;
  for (sPLineVertex *w = SideLine(context, side)->GetFirstVertex(); w; w = w->Next) {
    if (body.Holds(w->Point, d.OnLine)) {
      if (!run && w->Prev) run = w;
    } else if (run) {
      CloseRun(context, side, run, w, true, d);
    }
  }
}

// A point metres inside the line (a tractor's rear corner under its trailer in a run that starts
// articulated, a jackknifed unit's side swung across the swept area) is attached to a vertex metres
// away, and the walk's tests are half-planes through it: the whole line read as lying behind it and the
// walk ran off the line's end, or the stop vertex read as inner, and the point took a vertex of its own
// there; the line folded across the body. Where the vertex it would take or stay on lies beyond its move
// and far distance, the point is seated on the nearest segment of the line within reach of that vertex
// instead, and gets a vertex of its own only where it stands out of that segment (a trailer's corner
// left on a vertex metres back, the line beside it on its outer side, stood out of the line there).
void SeatHeldPoint(DoFuncData *context, int32_t side, Point *e, sPLineVertex *from, const EnvelopeDistances &d) {
  const double window = 2.0 * std::sqrt(EnvelopeDistSqrd(from->Point, e->Position)) + d.Far;
  sPLineVertex *a = nullptr;  // the nearest segment runs from a to a->Next
  double best = 0.0;
  for (bool forward : {true, false}) {
    double walked = 0.0;
    for (sPLineVertex *v = from; v && walked <= window; v = forward ? v->Next : v->Prev) {
      sPLineVertex *segment = forward ? v : v->Prev;
      if (segment && segment->Next) {
        const double dd = DistanceToLine2DSQRD(&segment->Point, &segment->Next->Point, 1, &e->Position);
        if (!a || dd < best) a = segment, best = dd;
      }
      if (sPLineVertex *n = forward ? v->Next : v->Prev) walked += std::sqrt(EnvelopeDistSqrd(v->Point, n->Point));
    }
  }
  if (!a) {
    AttachEnvelopePoint(e, from);
    return;
  }
  // The outer normal of the segment from u to w (the side line's outside lies to the left of side 2's
  // line read in its order, to the right of side 3's).
  const double sigma = side == 3 ? 1.0 : -1.0;
  auto outer = [sigma](const sPLineVertex *u, const sPLineVertex *w) {
    const double ex = w->Point.x - u->Point.x, ey = w->Point.y - u->Point.y, n = std::hypot(ex, ey);
    return n > 0.0 ? sPoint{sigma * ey / n, -sigma * ex / n, 0.0} : sPoint{};
  };
  sPLineVertex *b = a->Next;
  const double ex = b->Point.x - a->Point.x, ey = b->Point.y - a->Point.y, length2 = ex * ex + ey * ey;
  const double along = (e->Position.x - a->Point.x) * ex + (e->Position.y - a->Point.y) * ey;
  const double t = length2 > 0.0 ? along / length2 : 0.0;
  // Nearest to a vertex, the sum of its segments' normals says which side the point lies on.
  sPLineVertex *at = t <= 0.0 ? a : (t >= 1.0 ? b : nullptr);
  sPoint n = outer(a, b);
  if (at) {
    const sPoint n1 = at->Prev ? outer(at->Prev, at) : sPoint{}, n2 = at->Next ? outer(at, at->Next) : sPoint{};
    n = sPoint{n1.x + n2.x, n1.y + n2.y, 0.0};
  }
  const sPoint &p = at ? at->Point : a->Point;
  const double out = (e->Position.x - p.x) * n.x + (e->Position.y - p.y) * n.y;
  if (out > d.OnLine) PlaceEnvelopeVertex(context, side, e, a, 1, d);
  else AttachEnvelopePoint(e, at ? at : (t < 0.5 ? a : b));
}

// Whether p lies beyond the line's end vertex end (its last, walking forwards, else its first): ahead of
// it along the line's direction over its last far distance (a single short end segment can point anywhere).
bool BeyondEnd(const sPLineVertex *end, const sPoint &p, bool forward, const EnvelopeDistances &d) {
  const sPLineVertex *back = forward ? end->Prev : end->Next;
  while (back && (forward ? back->Prev : back->Next) && EnvelopeDistSqrd(back->Point, end->Point) < d.FarSqrd)
    back = forward ? back->Prev : back->Next;
  if (!back) return true;
  const double dx = end->Point.x - back->Point.x, dy = end->Point.y - back->Point.y;
  return (p.x - end->Point.x) * dx + (p.y - end->Point.y) * dy > 0.0;
}

// How far p lies outside the segment from beside to w (beside before w in the line on a forward walk)
// where it lies alongside it (negative inside); 0 where it does not.
double OutwardAlongside(const sPLineVertex *beside, const sPLineVertex *w, const sPoint &p, bool forward,
                        int32_t side) {
  return forward ? EnvelopeOutwardAlongside(beside, w, p, side) : EnvelopeOutwardAlongside(w, beside, p, side);
}

// Whether p lies beside the segment from beside to w (beside before w in the line on a forward walk), on
// its inner side further than the slack of a moved vertex.
bool InsideSegment(const sPLineVertex *beside, const sPLineVertex *w, const sPoint &p, bool forward, int32_t side,
                   const EnvelopeDistances &d) {
  return OutwardAlongside(beside, w, p, forward, side) < -kMovedVertexSlackOfStep * d.StepLength;
}

// One tracked point's move to its new position: walk, push, delete, place.
void MovePoint(DoFuncData *context, int32_t side, Point *e, PathPoint *cur, PathHeader *path,
               const EnvelopeDistances &d, const sPoint &origin, PlacedBody &now, PlacedBody &before) {
  Point *q = e->Partner;
  context->RelinkChain = nullptr;
  PlaceEnvelopePointAt(cur, e, origin);
  const double still = kStillOfStep * d.StepLength;
  if (!q || !q->Vertex || EnvelopeDistSqrd(q->Position, e->Position) <= still * still) return;
  const double h = Direction(q->Position, e->Position);
  e->Heading = h;
  e->HeadingDifference = std::fabs(modAngle(h - UnitAngleAt(cur, path, e->UnitIndex)));
  e->Sideways = e->HeadingDifference > kSidewaysLow && e->HeadingDifference < kSidewaysHigh;
  e->Reversing = e->HeadingDifference < GEN_HALF_PI;
  const bool forward = !e->Reversing;

  sPLineVertex *w = q->Vertex, *run = nullptr;
  // Everything behind the point's heading on the inner side counts as passed, a half-plane: a point that
  // swings across the line (a trailer reversing, a unit dragged round) walked on over the tracks of other
  // units, metres away, and deleted them. Beyond its move and far distance a vertex goes only where the
  // body covers it (now or a step before; the point's own unit within far).
  const double reach = std::sqrt(EnvelopeDistSqrd(q->Position, e->Position)) + d.Far;
  double a = 0.0, along = 0.0, across = 0.0;
  bool nearEnd = false;
  const double hx = std::cos(h), hy = std::sin(h);
  while (w) {
    a = modAngle(Direction(w->Point, e->Position) - h);
    // How far the point has gone past w along its heading. A vertex abeam of the point (within the
    // on-line distance) is not passed: its angle is a right angle to the rounding, and the same run
    // turned took the vertex of another unit's track off beside a corner.
    along = (e->Position.x - w->Point.x) * hx + (e->Position.y - w->Point.y) * hy;
    across = hx * (e->Position.y - w->Point.y) - hy * (e->Position.x - w->Point.x);
    if (std::fabs(a) >= GEN_HALF_PI || !(along > d.OnLine) || e->Sideways) break;
    if (EnvelopeDistSqrd(w->Point, e->Position) < d.NearSqrd) {
      // Within near of the line's end and beyond it, the point leads the line: a corner swinging out
      // slowly (a road train's last trailer) stayed within near of the end step after step and its
      // extreme was never laid down.
      nearEnd = !(forward ? w->Next : w->Prev) && EnvelopeDistSqrd(w->Point, e->Position) > d.OnLine * d.OnLine &&
                BeyondEnd(w, e->Position, forward, d);
      break;
    }
    if (EnvelopeDistSqrd(w->Point, e->Position) > reach * reach && InnerSide(side, across, forward, d) &&
        !now.Covers(e->UnitIndex, w->Point, d.Far, d.OnLine) && !before.Covers(e->UnitIndex, w->Point, d.Far, d.OnLine))
      break;
    // The line's end behind the point stays: it is another step's extreme (a trailer's corner swinging
    // back along its own track passed it and wiped it out).
    sPLineVertex *anchor = run ? (forward ? run->Prev : run->Next) : (forward ? w->Prev : w->Next);
    if (InnerSide(side, across, forward, d) && anchor && !EnvelopeOutsideBridge(anchor, e->Position, w, forward, side, d)) {
      if (!run) run = w;
    } else if (run) {
      CloseRun(context, side, run, w, forward, d);
    }
    w = forward ? w->Next : w->Prev;
  }
  const bool deleted = run != nullptr;
  if (run) DeleteRun(context, run, w, forward);
  const int32_t insertAfter = forward ? 0 : 1;
  sPLineVertex *end = forward ? SideLine(context, side)->GetLastVertex() : SideLine(context, side)->GetFirstVertex();
  // A walk off the line's end beside it, metres from that end, is no move past it.
  if (!w && end && EnvelopeDistSqrd(end->Point, e->Position) > reach * reach &&
      !BeyondEnd(end, e->Position, forward, d)) {
    SeatHeldPoint(context, side, e, end, d);
  } else if (!w || nearEnd) {
    PlaceEnvelopeVertex(context, side, e, nullptr, insertAfter, d);
  } else if (EnvelopeDistSqrd(w->Point, e->Position) > reach * reach) {
    SeatHeldPoint(context, side, e, w, d);
  } else if (InnerSide(side, across, forward, d) || (e->Sideways && EnvelopeStandsOut(w, e->Position, side, d))) {
    // A point moving sideways does not walk: it pushes its vertex out where it stands outside the line.
    // The line's end within near behind the point (the walk stopped on it and keeps it) is passed: a new
    // vertex goes beyond it, not before it, where the line would run back through it.
    const bool passed = std::fabs(a) < GEN_HALF_PI && along > d.OnLine && !(forward ? w->Prev : w->Next);
    // Inside the segment it would go into (from the vertex beside w to w), the point lies inside the
    // line already, and a vertex there dented the line into the body behind it (a tug's nose turning).
    sPLineVertex *beside = forward ? w->Prev : w->Next;
    if (!passed && !e->Sideways && beside && InsideSegment(beside, w, e->Position, forward, side, d))
      AttachEnvelopePoint(e, w);
    else
      PlaceEnvelopeVertex(context, side, e, w, passed ? 1 - insertAfter : insertAfter, d);
  } else {
    if (deleted) {
      if (forward) FillEnvelopeGap(context, side, w->Prev, w, d);
      else FillEnvelopeGap(context, side, w, w->Next, d);
    }
    // Within near of w and on its outer side, the point counts as held by w; where it lies alongside the
    // segment before or after w and outside it, the line leaves it out (a trailer's rear corner moving out
    // past a vertex in the middle of the line): it takes a vertex in that segment.
    sPLineVertex *beside = forward ? w->Prev : w->Next, *ahead = forward ? w->Next : w->Prev;
    if (ahead && OutwardAlongside(w, ahead, e->Position, forward, side) > d.OnLine)
      PlaceEnvelopeVertex(context, side, e, w, 1 - insertAfter, d);
    else if (beside && OutwardAlongside(beside, w, e->Position, forward, side) > d.OnLine)
      PlaceEnvelopeVertex(context, side, e, w, insertAfter, d);
    else
      AttachEnvelopePoint(e, w);
  }
}

}  // namespace

// ---- Tracked points -------------------------------------------------------------------------------

EnvelopePointLocation *AllocateEnvelopePoints(int32_t n, EnvelopePointLocation **freeChain) {
  if (freeChain) *freeChain = nullptr;
  if (n < 2 || !freeChain) return nullptr;
  auto *block = static_cast<Point *>(ALLOCATE_RECORD(STRUCTID_EnvelopePointLocation, int32_t(sizeof(Point)) * n));
  if (!block) return nullptr;
  for (int32_t i = n - 1; i >= 1; --i) {
    block[i].SortedNext = *freeChain;
    *freeChain = &block[i];
  }
  return block;
}

EnvelopePointLocation *TakeEnvelopePoint(EnvelopePointLocation **freeChain) {
  Point *p = freeChain ? *freeChain : nullptr;
  if (!p) return nullptr;
  *freeChain = p->SortedNext;
  std::memset(static_cast<void *>(p), 0, sizeof(Point));
  return p;
}

int32_t SumOutlineVertices(const ShapeOutlines *outlines) {
  int32_t sum = 0;
  if (!outlines) return 0;
  for (const void *r = outlines->Records.Head; r; r = RecordHeader(r)->Next)
    if (RecordHeader(r)->StructID == STRUCTID_ShapePolyLine)
      sum += std::max(0, static_cast<const ShapePolyLine *>(r)->VertexCount);
  return sum;
}

int32_t EnvelopeBlockSize(const ShapeOutlines *outlines, int32_t side) {
  if (!outlines || (side != 2 && side != 3)) return 4;
  const ShapeEnvelopeSelection &s = outlines->Selection[side - 2];
  return 2 * (s.Count != 0 && s.First ? s.Count : SumOutlineVertices(outlines)) + 4;
}

void AttachEnvelopePoint(EnvelopePointLocation *p, sPLineVertex *v) {
  if (!p) return;
  if (sPLineVertex *old = p->Vertex) {
    if (EnvelopeChainHead(old) == p) {
      old->UserPointer = p->NextOnVertex;
    } else {
      for (Point *q = EnvelopeChainHead(old); q; q = q->NextOnVertex)
        if (q->NextOnVertex == p) {
          q->NextOnVertex = p->NextOnVertex;
          break;
        }
    }
  }
  p->Vertex = v;
  if (!v) {
    p->NextOnVertex = nullptr;
    debugPrintf(u"Lost Envelope point");
    return;
  }
  p->NextOnVertex = EnvelopeChainHead(v);
  v->UserPointer = p;
}

bool PlaceEnvelopePointAt(PathPoint *at, EnvelopePointLocation *p, const sPoint &origin) {
  if (CalculateOutlineVertexPoint(at, p->Polyline, p->VertexIndex, &p->Position) == 1) {
    p->Position.x -= origin.x;
    p->Position.y -= origin.y;
    return true;
  }
  p->Position = sPoint{};
  return false;
}

bool PlaceEnvelopePointAt(PathPoint *at, EnvelopePointLocation *p, const sPoint &origin, EnvelopeFrameMemo *memo) {
  ShapePolyLine *polyline = p->Polyline;
  const int32_t index = p->VertexIndex;
  if (!memo || !at || !polyline || index < 0 || index >= polyline->VertexCount) return PlaceEnvelopePointAt(at, p, origin);
  const ShapePolyLineVertex &v = PolyLineVertices(polyline)[index];
  if (v.VertexUnit < 0) return PlaceEnvelopePointAt(at, p, origin);
  if (memo->at != at) memo->at = at, memo->used = memo->next = 0;
  EnvelopeFrameMemo::Entry *entry = nullptr;
  for (int32_t k = 0; k < memo->used && !entry; ++k)
    if (memo->entries[k].polyline == polyline && memo->entries[k].unit == v.VertexUnit) entry = &memo->entries[k];
  if (!entry) {
    // A full memo takes its entries again in turn.
    int32_t slot = memo->used;
    if (memo->used < EnvelopeFrameMemo::kEntries) ++memo->used;
    else slot = memo->next, memo->next = (memo->next + 1) % EnvelopeFrameMemo::kEntries;
    entry = &memo->entries[slot];
    entry->polyline = polyline;
    entry->unit = v.VertexUnit;
    entry->status = CalculateReportVertexFrame(at, &polyline->Head.BasePoint, polyline->Head.AxleIndex, v.VertexUnit,
                                               &entry->frame);
  }
  if (entry->status != 1) {
    p->Position = sPoint{};
    return false;
  }
  p->Position = PlaceInReportVertexFrame(entry->frame, polyline->Head.HeightIndex, v.Polar);
  p->Position.x -= origin.x;
  p->Position.y -= origin.y;
  return true;
}

void RelinkEnvelopeRun(DoFuncData *context, sPLineVertex *before, sPLineVertex *first, sPLineVertex *stop, bool forward,
                       bool substitute) {
  for (sPLineVertex *v = first; v && v != stop; v = forward ? v->Next : v->Prev)
    while (Point *p = EnvelopeChainHead(v)) {
      p->RelinkNext = static_cast<Point *>(context->RelinkChain);
      context->RelinkChain = p;
      const bool withWalk = forward ? !p->Reversing : p->Reversing != 0;
      sPLineVertex *target = withWalk ? before : stop;
      if (!target && substitute) target = withWalk ? stop : before;
      AttachEnvelopePoint(p, target);
    }
}

void DropEnvelopeRun(DoFuncData *context, sPLineVertex *first, sPLineVertex *stop, bool forward, bool substitute) {
  RelinkEnvelopeRun(context, forward ? first->Prev : first->Next, first, stop, forward, substitute);
  for (sPLineVertex *v = first; v && v != stop;) {
    sPLineVertex *following = forward ? v->Next : v->Prev;
    DropsPLineVertex(v);
    v = following;
  }
}

int32_t OrderEnvelopeEdge(EnvelopePointLocation *e, EnvelopePointLocation *f, EnvelopePointLocation **P,
                          EnvelopePointLocation **Q) {
  if (!e || !f || !e->Vertex || !f->Vertex || e->Vertex == f->Vertex) return 0;
  sPLineVertex *ahead = e->Vertex, *behind = e->Vertex;
  bool found = false, fForward = false;
  while (!found && (ahead || behind)) {
    if (ahead && (ahead = ahead->Next) == f->Vertex) found = fForward = true;
    else if (behind && (behind = behind->Prev) == f->Vertex) found = true;
  }
  if (!found) return 0;
  *P = fForward ? e : f;
  *Q = fForward ? f : e;
  return (*P)->Vertex->Next == (*Q)->Vertex ? 0 : 1;
}

// ---- Selection ------------------------------------------------------------------------------------

int32_t InsertEnvelopePointSorted(int32_t side, EnvelopePointLocation **heads, int32_t listCount,
                                  EnvelopePointLocation *point, EnvelopePointLocation *neighbour) {
  if (!heads || !point) return -1;
  const int32_t index = std::max(point->UnitIndex + 1, 0);
  if (index >= listCount) return -1;
  auto after = [side](const Point *a, const Point *b) {  // a sorts after b
    if (a->Position.x != b->Position.x) return a->Position.x > b->Position.x;
    return side == 2 ? a->Position.y < b->Position.y : a->Position.y > b->Position.y;
  };
  Point *previous = nullptr, *at = heads[index];
  while (at && !after(at, point)) previous = at, at = at->SortedNext;
  point->SortedPrevious = previous;
  point->SortedNext = at;
  if (previous) previous->SortedNext = point;
  else heads[index] = point;
  if (at) at->SortedPrevious = point;
  if (neighbour) {
    Point *from = neighbour->Position.x <= point->Position.x ? neighbour : point;
    Point *to = from == neighbour ? point : neighbour;
    if (!from->EdgeLink[0]) from->EdgeLink[0] = to;
    else if (!from->EdgeLink[1]) from->EdgeLink[1] = to;
  }
  return 1;
}

namespace {

void Unlink(Point *&head, Point *p, Point **freeChain) {
  if (p->SortedPrevious) p->SortedPrevious->SortedNext = p->SortedNext;
  else head = p->SortedNext;
  if (p->SortedNext) p->SortedNext->SortedPrevious = p->SortedPrevious;
  p->SortedNext = *freeChain;
  *freeChain = p;
}

// Removes, pass after pass, every interior point of the list for which drop says so.
template <typename Drop>
void PruneInterior(Point *&head, Point **freeChain, Drop drop, bool repeat) {
  for (bool removed = true; removed;) {
    removed = false;
    for (Point *p = head ? head->SortedNext : nullptr; p && p->SortedNext;) {
      Point *next = p->SortedNext;
      if (drop(p->SortedPrevious, p, next)) {
        Unlink(head, p, freeChain);
        removed = true;
      }
      p = next;
    }
    if (!repeat) break;
  }
}

// The selection's order and its prunings compare the body points' places in the reference frame exactly:
// points on one body edge share a coordinate, and read from the outline's polar form the rounding of
// each drawing unit broke those ties its own way (a trailer's front corners sorted either way round, the
// one left last kept). Snapped to a grid far finer than anything drawn, the ties are the same in every
// unit; the builders place every selected point afresh at each step.
void SnapToTieGrid(sPoint *p, double grid) {
  if (!(grid > 0.0)) return;
  p->x = std::round(p->x / grid) * grid;
  p->y = std::round(p->y / grid) * grid;
}

// Among points of equal x the list holds the outermost first, so that the list starts with its
// outermost point; its end must be the outermost too (the ends are never pruned, and an inner corner
// left last had the side line track the body's far side). The points sharing the last x are turned
// round, unless they are the whole list.
void OutermostLast(Point *&head) {
  if (!head) return;
  Point *tail = head;
  while (tail->SortedNext) tail = tail->SortedNext;
  Point *group = tail;
  while (group->SortedPrevious && group->SortedPrevious->Position.x == tail->Position.x) group = group->SortedPrevious;
  if (group == tail || group == head) return;
  Point *before = group->SortedPrevious;
  std::vector<Point *> tied;
  for (Point *p = group; p; p = p->SortedNext) tied.push_back(p);
  Point *previous = before;
  for (auto it = tied.rbegin(); it != tied.rend(); ++it) {
    (*it)->SortedPrevious = previous;
    previous->SortedNext = *it;
    previous = *it;
  }
  previous->SortedNext = nullptr;
}

void HideBehindEdges(int32_t side, Point *head) {
  for (Point *e = head; e; e = e->SortedNext)
    for (int32_t k = 1; k >= 0; --k) {
      Point *n = e->EdgeLink[k];
      if (!n || e->Position.x == n->Position.x) continue;
      const double S = (e->Position.y - n->Position.y) / (e->Position.x - n->Position.x);
      for (Point *m = e->SortedNext; m && m != n; m = m->SortedNext) {
        if (m->Hidden || m->Position.x == e->Position.x) continue;
        const double Sm = (e->Position.y - m->Position.y) / (e->Position.x - m->Position.x);
        // The half percent of slope is given towards keeping the point whatever the sign of its slope:
        // taken the other way on a falling slope it hid points outside the edge.
        const double slack = (kHideAbove - 1.0) * std::fabs(Sm);
        if (side == 2 ? Sm + slack < S : S < Sm - slack) m->Hidden = 1;
      }
    }
}

}  // namespace

int32_t SelectEnvelopePoints(DoFuncData *context, ShapeOutlines *outlines, int32_t side, double toleranceSqrd,
                             EnvelopePointLocation **freeChain, EnvelopePointLocation **selected,
                             int32_t *outlineFlag) {
  PathHeader *path = ReportContextPath(context);
  if (!path || !path->WorkingPoint || !outlines || !freeChain || !selected || (side != 2 && side != 3)) return -1;
  PathPoint *reference = path->WorkingPoint;
  const int32_t s = side - 2;
  ShapeEnvelopeSelection &cache = outlines->Selection[s];
  *selected = nullptr;
  Point *tail = nullptr;
  auto append = [&](Point *p) {
    p->Next = nullptr;
    (tail ? tail->Next : *selected) = p;
    tail = p;
  };
  int32_t flag = 0;
  if (cache.Count != 0 && cache.First) {
    for (ShapePolyLineVertex *v = cache.First; v; v = v->NextSelected[s]) {
      Point *p = TakeEnvelopePoint(freeChain);
      if (!p) break;
      p->Polyline = v->Owner;
      p->VertexIndex = v->VertexIndex;
      p->UnitIndex = v->Owner->Head.UnitIndex;
      if (PlaceAt(reference, p)) append(p);
      else p->SortedNext = *freeChain, *freeChain = p;
    }
    if (outlineFlag) *outlineFlag = cache.OutlineFlag;
    return 1;
  }

  const int32_t listCount = std::max(kMinUnitLists, PathUnitCount(path) + 1);
  std::vector<Point *> heads(size_t(listCount), nullptr);
  const double tieGrid = kTieGridOfTolerance * std::sqrt(toleranceSqrd);
  for (void *r = outlines->Records.Head; r; r = RecordHeader(r)->Next) {
    if (RecordHeader(r)->StructID != STRUCTID_ShapePolyLine) continue;
    auto *polyline = static_cast<ShapePolyLine *>(r);
    if (polyline->VertexCount > 1) flag = 1;
    Point *previous = nullptr;
    for (int32_t i = polyline->VertexCount - 1; i >= 0; --i) {
      ShapePolyLineVertex &record = PolyLineVertices(polyline)[i];
      record.Owner = polyline;
      record.VertexIndex = i;
      Point *p = TakeEnvelopePoint(freeChain);
      if (!p) break;
      p->Polyline = polyline;
      p->VertexIndex = i;
      p->UnitIndex = polyline->Head.UnitIndex;
      // A point that cannot be placed is never tracked: it would pull the line to the origin.
      const bool placed = PlaceAt(reference, p);
      if (placed) SnapToTieGrid(&p->Position, tieGrid);
      if (!placed || InsertEnvelopePointSorted(side, heads.data(), listCount, p, previous) != 1) {
        p->SortedNext = *freeChain;
        *freeChain = p;
        continue;
      }
      previous = p;
    }
  }

  const bool chassis = SubReportKind(context->EnvelopeSubReport ? context->EnvelopeSubReport : context->SubReport) ==
                       STRUCTID_SubReport_Chassis;
  for (Point *&head : heads) {
    // A trailer keeps its far corner of the last edge tracked: jackknifed it swings out beyond the near one.
    if (&head - heads.data() <= 1) OutermostLast(head);
    HideBehindEdges(side, head);
    for (Point *p = head; p;) {
      Point *next = p->SortedNext;
      if (p->Hidden) Unlink(head, p, freeChain);
      p = next;
    }
    if (chassis)
      PruneInterior(head, freeChain, [side](Point *, Point *p, Point *) {
        return side == 2 ? p->Position.y < 0.0 : p->Position.y > 0.0;
      }, false);
    else
      PruneInterior(head, freeChain, [side](Point *a, Point *p, Point *b) {
        return side == 2 ? p->Position.y <= a->Position.y && p->Position.y <= b->Position.y
                         : p->Position.y >= a->Position.y && p->Position.y >= b->Position.y;
      }, true);
    // A point close to a neighbour goes only when it does not stand out of the chord between its
    // neighbours: pass after pass, the points of a tight curve (an aircraft's nose) each lie close to the
    // next, and dropping them all cut the curve off.
    PruneInterior(head, freeChain, [side, toleranceSqrd](Point *a, Point *p, Point *b) {
      if (!(EnvelopeDistSqrd(p->Position, a->Position) < toleranceSqrd ||
            EnvelopeDistSqrd(p->Position, b->Position) < toleranceSqrd))
        return false;
      const double ex = b->Position.x - a->Position.x, ey = b->Position.y - a->Position.y;
      const double cross = ex * (p->Position.y - a->Position.y) - ey * (p->Position.x - a->Position.x);
      const double out = side == 2 ? cross : -cross;  // > 0: p lies outside the chord a -> b
      return out <= kChordSlack * std::sqrt(toleranceSqrd) * std::hypot(ex, ey);
    }, true);
  }

  for (;;) {
    int32_t best = -1;
    for (int32_t i = 0; i < listCount; ++i)
      if (heads[size_t(i)] && (best < 0 || heads[size_t(i)]->Position.x < heads[size_t(best)]->Position.x)) best = i;
    if (best < 0) break;
    Point *p = heads[size_t(best)];
    heads[size_t(best)] = p->SortedNext;
    if (p->SortedNext) p->SortedNext->SortedPrevious = nullptr;
    p->SortedNext = p->SortedPrevious = nullptr;
    append(p);
  }

  cache.Count = 0;
  cache.OutlineFlag = flag;
  cache.First = nullptr;
  ShapePolyLineVertex *last = nullptr;
  for (Point *p = *selected; p; p = p->Next) {
    ShapePolyLineVertex *record = &PolyLineVertices(p->Polyline)[p->VertexIndex];
    record->NextSelected[s] = nullptr;
    (last ? last->NextSelected[s] : cache.First) = record;
    last = record;
    ++cache.Count;
  }
  if (outlineFlag) *outlineFlag = flag;
  return 1;
}

// ---- Classic algorithm ----------------------------------------------------------------------------

EnvelopeDistances EnvelopeDistancesFor(double stepLength, bool dragging) {
  EnvelopeDistances d{};
  d.Near = (dragging ? 0.75 : 0.33) * stepLength;
  d.Far = (dragging ? 2.5 : 1.25) * stepLength;
  d.NearSqrd = d.Near * d.Near;
  d.FarSqrd = d.Far * d.Far;
  d.StepLength = stepLength;
  d.OnLine = kOnLineOfStep * stepLength;
  return d;
}

double EnvelopeOutwardAlongside(const sPLineVertex *from, const sPLineVertex *to, const sPoint &p, int32_t side) {
  const double ex = to->Point.x - from->Point.x, ey = to->Point.y - from->Point.y;
  const double along = ex * (p.x - from->Point.x) + ey * (p.y - from->Point.y);
  return along > 0.0 && along < ex * ex + ey * ey ? OutwardOf(from->Point, to->Point, p, side) : 0.0;
}

bool EnvelopeOutsideBridge(const sPLineVertex *anchor, const sPoint &p, const sPLineVertex *v, bool forward,
                           int32_t side, const EnvelopeDistances &d) {
  const sPoint &from = forward ? anchor->Point : p, &to = forward ? p : anchor->Point;
  return OutwardOf(from, to, v->Point, side) > kMovedVertexSlackOfStep * d.StepLength;
}

int32_t SplitEnvelopeGap(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b, int32_t depth) {
  if (depth < 1 || !a || !b) return 1;
  sPLineVertex *m = NewsPLineInsertedVertex(SideLine(context, side), a, __FILE__, __LINE__);
  if (!m) return 1;
  m->Point = Midpoint(a->Point, b->Point);
  SplitEnvelopeGap(context, side, a, m, depth - 1);
  SplitEnvelopeGap(context, side, m, b, depth - 1);
  return 1;
}

int32_t SplitEnvelopeGapOver(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b, int32_t depth,
                             sPLineVertex **placed) {
  if (!a || !b || a == b) return 0;
  if (depth > kEnvelopeGapReusedDepth) {
    for (sPLineVertex *v = a->Next; v && v != b;) {
      sPLineVertex *following = v->Next;
      DropsPLineVertex(v);
      v = following;
    }
    SplitEnvelopeGap(context, side, a, b, depth);
    return 0;
  }
  // The points of every level, each from the two it halves, as the recursive split forms them.
  const int32_t parts = depth < 1 ? 1 : 1 << depth;
  sPoint at[kEnvelopeGapMostParts + 1];
  at[0] = a->Point;
  at[parts] = b->Point;
  for (int32_t span = parts; span >= 2; span /= 2)
    for (int32_t i = 0; i + span <= parts; i += span) at[i + span / 2] = Midpoint(at[i], at[i + span]);
  sPLineVertex *v = a->Next, *previous = a;
  int32_t laid = parts;
  for (int32_t i = 1; i < parts; ++i) {
    sPLineVertex *m = v;
    if (v == b) {
      if (!(m = NewsPLineInsertedVertex(SideLine(context, side), previous, __FILE__, __LINE__))) {
        laid = 0;
        break;
      }
    } else {
      v = v->Next;
      m->UserPointer = nullptr;
      m->Bulge = m->Station = 0.0;
      m->Tag1 = m->Tag2 = 0;
    }
    m->Point = at[i];
    if (placed) placed[i] = m;
    previous = m;
  }
  while (v && v != b) {
    sPLineVertex *following = v->Next;
    DropsPLineVertex(v);
    v = following;
  }
  if (placed && laid) placed[0] = a, placed[parts] = b;
  return laid;
}

int32_t EnvelopeGapSplitDepth(const sPLineVertex *a, const sPLineVertex *b, const EnvelopeDistances &d) {
  if (!a || !b || a == b || !(d.Far > 0.0) || !(EnvelopeDistSqrd(a->Point, b->Point) > d.FarSqrd)) return 0;
  return ToothRoot(int32_t(std::sqrt(EnvelopeDistSqrd(a->Point, b->Point)) / d.Far + 0.5));
}

void SplitLongEnvelopeGap(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b,
                          const EnvelopeDistances &d) {
  if (const int32_t depth = EnvelopeGapSplitDepth(a, b, d)) SplitEnvelopeGap(context, side, a, b, depth);
}

int32_t FillEnvelopeGap(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b,
                        const EnvelopeDistances &d) {
  SplitLongEnvelopeGap(context, side, a, b, d);
  for (Point *p = static_cast<Point *>(context->RelinkChain); p; p = p->RelinkNext) {
    if (a && p->Vertex == a && (p->Sideways || !p->Reversing)) MoveRelinked(p, b, true, d.NearSqrd);
    else if (b && p->Vertex == b && (p->Sideways || p->Reversing)) MoveRelinked(p, a, false, d.NearSqrd);
  }
  context->RelinkChain = nullptr;
  return 1;
}

namespace {

// Whether v moved to p leaves its old place on the line (within a few thousandths of the step of the
// segment from either neighbour to p): a vertex moved from place to place along a tight curve (a wing tip
// or a trailer's corner swinging) left chords that cut the body off. The slack is shared by all the places
// the vertex held since it was laid, not given to each move: a corner that slows along a curve (the leading
// corner of a reverse coming to rest) moved its vertex a little at every step, each old place within the
// slack of the next chord, and the chord from the vertex before to the last place left the earlier ones
// well beyond it. What a move spends is kept in the vertex's second tag (shares of the slack, rounded up).
bool KeepsOldPlace(sPLineVertex *v, const sPoint &p, const EnvelopeDistances &d) {
  const double slack = kMovedVertexSlackOfStep * d.StepLength;
  if (!v->Prev && !v->Next) return true;
  double off2 = slack * slack * 4.0;
  if (v->Prev) off2 = std::min(off2, DistanceToLine2DSQRD(&v->Prev->Point, &p, 1, &v->Point));
  if (v->Next) off2 = std::min(off2, DistanceToLine2DSQRD(&p, &v->Next->Point, 1, &v->Point));
  if (!(off2 <= slack * slack)) return false;
  const int32_t spent = int32_t(std::ceil(std::sqrt(off2) / slack * kDriftSharesOfSlack));
  if (int32_t(std::max<int16_t>(v->Tag2, 0)) + spent > kDriftSharesOfSlack) return false;
  v->Tag2 = int16_t(std::max<int16_t>(v->Tag2, 0) + spent);
  return true;
}

}  // namespace

sPLineVertex *TakeEnvelopeVertex(DoFuncData *context, int32_t side, EnvelopePointLocation *e, sPLineVertex *w,
                                 int32_t insertAfter, const EnvelopeDistances &d) {
  sPLine *line = SideLine(context, side);
  sPLineVertex *reuse = w ? w : (insertAfter ? line->GetFirstVertex() : line->GetLastVertex());
  sPLineVertex *v = reuse && EnvelopeDistSqrd(reuse->Point, e->Position) <= d.NearSqrd ? reuse : nullptr;
  if (v && !KeepsOldPlace(v, e->Position, d)) v = nullptr;
  if (!v) {
    if (insertAfter) v = NewsPLineInsertedVertex(line, w, __FILE__, __LINE__);
    else if (w) v = NewsPLineInsertedVertex(line, w->Prev, __FILE__, __LINE__);
    else v = NewsPLineVertex(line, __FILE__, __LINE__);
  }
  if (!v) return nullptr;
  v->Point = e->Position;
  AttachEnvelopePoint(e, v);
  return v;
}

int32_t PlaceEnvelopeVertex(DoFuncData *context, int32_t side, EnvelopePointLocation *e, sPLineVertex *w,
                            int32_t insertAfter, const EnvelopeDistances &d) {
  sPLineVertex *v = TakeEnvelopeVertex(context, side, e, w, insertAfter, d);
  if (!v) return 1;
  FillEnvelopeGap(context, side, v->Prev, v, d);
  FillEnvelopeGap(context, side, v, v->Next, d);
  return 1;
}

int32_t EnvelopeRunDistances(PathHeader *path, PathPoint *start, EnvelopeDistances *d) {
  if (!path || !start || !d) return -1;
  const PathModel *model = start->Section && start->Section->Model ? start->Section->Model
                                                                   : static_cast<PathModel *>(path->Models.Head);
  const double stepLength = model ? model->StorageIntervalInDU : 0.0;
  // Without a step length there is no near or far distance to build a line with.
  if (!(stepLength > 0.0) || !std::isfinite(stepLength)) return -1;
  *d = EnvelopeDistancesFor(stepLength, path->HostData.BeingDragged != 0);
  return 1;
}

PathPoint *NextEnvelopeStep(PathPoint *cur, PathPoint *end, bool dragging) {
  if (!cur || cur == end || !Following(cur)) return nullptr;
  cur = Following(cur);
  if (dragging && cur != end && Following(cur)) cur = Following(cur);
  return cur;
}

int32_t PrepareEnvelopePoints(DoFuncData *context, ShapeOutlines *outlines, int32_t side, const EnvelopeDistances &d,
                              EnvelopeTrackedLists *lists) {
  if (!lists) return -1;
  *lists = EnvelopeTrackedLists{};
  Point *freeChain = nullptr;
  lists->Block = AllocateEnvelopePoints(EnvelopeBlockSize(outlines, side), &freeChain);
  if (!lists->Block) return -1;
  const double tolerance = d.Near / 3.33;
  SelectEnvelopePoints(context, outlines, side, tolerance * tolerance, &freeChain, &lists->A, &lists->OutlineFlag);
  Point *tail = nullptr;
  for (Point *a = lists->A; a; a = a->Next) {
    Point *b = TakeEnvelopePoint(&freeChain);
    if (!b) break;
    std::memcpy(static_cast<void *>(&b->Next), &a->Next, sizeof(Point) - offsetof(Point, Next));
    b->Next = nullptr;
    (tail ? tail->Next : lists->B) = b;
    tail = b;
    a->Partner = b;
    b->Partner = a;
  }
  for (Point *list : {lists->A, lists->B})
    for (Point *p = list; p; p = p->Next) {
      p->SameUnitNext = nullptr;
      for (Point *q = p->Next; q && !p->SameUnitNext; q = q->Next)
        if (q->UnitIndex == p->UnitIndex) p->SameUnitNext = q;
    }
  return 1;
}

void ReleaseEnvelopePoints(DoFuncData *context, int32_t side, EnvelopeTrackedLists *lists) {
  context->RelinkChain = nullptr;
  const sPoint origin = lists ? lists->Origin : sPoint{};
  for (sPLineVertex *v = SideLine(context, side)->GetFirstVertex(); v; v = v->Next) {
    v->UserPointer = nullptr;
    v->Point.x += origin.x;
    v->Point.y += origin.y;
  }
  if (lists && lists->Block) RELEASE_RECORD(lists->Block);
  if (lists) *lists = EnvelopeTrackedLists{};
}

int32_t CalculateEnvelopeClassic(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end,
                                 int32_t side, int32_t *resultFlag) {
  PathHeader *path = ReportContextPath(context);
  EnvelopeDistances d{};
  if (!outlines || (side != 2 && side != 3) || EnvelopeRunDistances(path, start, &d) != 1) return -1;
  const bool dragging = path->HostData.BeingDragged != 0;
  sPLine *line = SideLine(context, side);

  EnvelopeTrackedLists lists{};
  if (PrepareEnvelopePoints(context, outlines, side, d, &lists) != 1) return -1;
  lists.Origin = PathPointUnits(start)[0].Point;
  if (lists.OutlineFlag && resultFlag) *resultFlag = 0;
  Point *A = lists.A, *B = lists.B;

  if (A) {
    // Before a point has moved, its heading is its unit's travel: a point the start's edge sweep moves
    // off a vertex is carried along the line by it.
    const int32_t reverse = start->Section && start->Section->Direction == 1 ? 1 : 0;
    for (Point *p = A; p; p = p->Next) {
      PlaceEnvelopePointAt(start, p, lists.Origin);
      p->Heading = modAngle(UnitAngleAt(start, path, p->UnitIndex) + (reverse ? 0.0 : GEN_PI));
      p->Reversing = reverse;
      sPLineVertex *v = line->GetLastVertex();
      // A vertex of its own unless it coincides with the last: one taken within near moved from point to
      // point along a tight curve (an aircraft's nose), and the line cut the curve off.
      if (!v || EnvelopeDistSqrd(v->Point, p->Position) > d.OnLine * d.OnLine) v = NewsPLineVertex(line, __FILE__, __LINE__);
      if (!v) break;
      v->Point = p->Position;
      AttachEnvelopePoint(p, v);
      FillEnvelopeGap(context, side, v->Prev, v, d);
      FillEnvelopeGap(context, side, v, v->Next, d);
    }
    // The line through the points in the order of the straight vehicle cuts into the body of a run that
    // starts articulated: every edge sweeps off what it covers, so the line starts as the body's outer side.
    if (lists.OutlineFlag) SweepBodyEdges(context, side, A, d);
    EnvelopeDistances own = d;
    own.Near = d.OnLine;
    own.NearSqrd = d.OnLine * d.OnLine;
    bool useB = true;
    PlacedBody bodies[2];
    bodies[1].Reset(outlines, start, lists.Origin);
    for (PathPoint *cur = start; !context->Aborted && (cur = NextEnvelopeStep(cur, end, dragging));) {
      PlacedBody &now = bodies[useB ? 0 : 1], &before = bodies[useB ? 1 : 0];
      now.Reset(outlines, cur, lists.Origin);
      Point *list = useB ? B : A;
      // A short last step left the final position to the vertices of the step before (each within
      // near): at the last step every point that stands out gets a vertex of its own.
      const bool last = cur == end || !Following(cur);
      for (Point *e = list; e; e = e->Next)
        MovePoint(context, side, e, cur, path, last ? own : d, lists.Origin, now, before);
      if (lists.OutlineFlag) SweepBodyEdges(context, side, list, d);
      if (last) DropHeldVertices(context, side, now, d);
      useB = !useB;
    }
  }
  ReleaseEnvelopePoints(context, side, &lists);
  return 1;
}

// ---- Enclosing every footprint ---------------------------------------------------------------------

namespace {

// A footprint point this many step lengths outside the closed outline is left out of it.
constexpr double kEnclosedOfStep = 1e-3;
// Rounds of repair per footprint: each round inserts where the outline crosses it, drops what dips into
// it and takes the corners left outside; the next round sees what the last one changed.
constexpr int32_t kEncloseRounds = 4;

// The circle round a step's footprint grown by the margin a line keeps from it (a circle: the same run
// turned reaches alike), and the last step whose circle still meets it with every step between.
struct EnvelopeReach {
  sPoint centre;
  double radius;
  int32_t last;
  double Distance(const sPoint &p) const { return std::max(0.0, std::hypot(p.x - centre.x, p.y - centre.y) - radius); }
  bool Meets(const EnvelopeReach &o) const {
    return std::hypot(o.centre.x - centre.x, o.centre.y - centre.y) <= radius + o.radius;
  }
};

// The closed outline of both side lines (the left forwards, the right backwards) as a ring of nodes
// relative to the run's origin, with a grid of its edges for the questions asked of one footprint.
class EnvelopeRing {
 public:
  EnvelopeRing(const sPLine *left, const sPLine *right, const sPoint &origin, double cell, double tolerance)
      : origin_(origin), cell_(cell), tolerance_(tolerance) {
    for (const sPLineVertex *v = left->GetFirstVertex(); v; v = v->Next) Add(v->Point, 2);
    for (const sPLineVertex *v = right->GetLastVertex(); v; v = v->Prev) Add(v->Point, 3);
    const int32_t n = int32_t(nodes_.size());
    for (int32_t i = 0; i < n; ++i) nodes_[size_t(i)].next = (i + 1) % n, nodes_[size_t(i)].prev = (i + n - 1) % n;
    alive_ = n;
    // The side lines run in the vehicle's forward direction with their outside on the left of the left
    // line: the ring is clockwise. Its area says so whatever the run did.
    double area = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      const sPoint &a = nodes_[size_t(i)].p, &b = nodes_[size_t((i + 1) % n)].p;
      area += a.x * b.y - a.y * b.x;
    }
    outsideLeft_ = area <= 0.0;
    seen_.assign(nodes_.size(), 0);
    for (int32_t i = 0; i < n; ++i) Register(i);
  }
  bool Usable() const { return alive_ >= 3; }
  bool Changed() const { return changed_; }

  // Gives every node the step it was drawn at: walking each side line forwards, the first step from the
  // last node's one whose reach holds the node, looking no further than the last step whose reach still
  // meets that one's, else the one whose reach is nearest. A run that comes back over its own track so
  // keeps its earlier lines with the earlier steps.
  void Attribute(const std::vector<EnvelopeReach> &reach) {
    if (reach.empty()) return;
    for (int32_t side : {2, 3}) {
      std::vector<int32_t> order;
      for (int32_t i = 0; i < int32_t(nodes_.size()); ++i)
        if (nodes_[size_t(i)].side == side) order.push_back(i);
      if (side == 3) std::reverse(order.begin(), order.end());
      int32_t step = 0;
      for (int32_t i : order) {
        const sPoint &p = nodes_[size_t(i)].p;
        int32_t best = step;
        double bestDistance = 1e300;
        for (int32_t k = step; k <= reach[size_t(step)].last; ++k) {
          const double distance = reach[size_t(k)].Distance(p);
          if (distance < bestDistance) bestDistance = distance, best = k;
          if (distance == 0.0) break;
        }
        nodes_[size_t(i)].step = step = best;
      }
    }
  }
  // The steps whose lines the footprint of the next Enclose may change (nodes it adds go to step).
  void Window(int32_t first, int32_t last, int32_t step) { first_ = first, last_ = last, step_ = step; }

  // Encloses the footprint f (a closed outline relative to the origin): where the ring crosses an edge
  // of f, a node goes at the crossing; ring nodes inside f further than the tolerance go (the ring then
  // runs along f's edge between the crossings); a corner of f outside the ring further than the
  // tolerance goes into the ring's nearest edge. Each change only grows the ring but for the nodes
  // inside f, which f itself then bounds. True when something changed.
  bool Enclose(const std::vector<sPoint> &f) {
    bool any = false;
    for (int32_t round = 0; round < kEncloseRounds; ++round) {
      bool changed = InsertCrossings(f);
      changed = DropInside(f) || changed;
      changed = ReplaceChords(f) || changed;
      changed = TakeCorners(f) || changed;
      if (!changed) break;
      any = true;
    }
    changed_ = changed_ || any;
    return any;
  }

  // Writes the ring back into the side lines: the left stretch forwards, the right stretch backwards,
  // each node at its original point where it kept one.
  void WriteBack(sPLine *left, sPLine *right) const {
    int32_t head = -1;
    for (int32_t i = 0; i < int32_t(nodes_.size()) && head < 0; ++i) {
      const Node &n = nodes_[size_t(i)];
      if (n.alive && n.side == 2 && nodes_[size_t(n.prev)].side == 3) head = i;
    }
    if (head < 0)
      for (int32_t i = 0; i < int32_t(nodes_.size()) && head < 0; ++i)
        if (nodes_[size_t(i)].alive) head = i;
    DropsPLineVertexList(left);
    DropsPLineVertexList(right);
    if (head < 0) return;
    std::vector<const Node *> rightNodes;
    int32_t i = head;
    do {
      const Node &n = nodes_[size_t(i)];
      if (n.side == 2) left->Add(&n.w, 0.0, 0, 0, nullptr);
      else rightNodes.push_back(&n);
      i = n.next;
    } while (i != head);
    for (auto it = rightNodes.rbegin(); it != rightNodes.rend(); ++it) right->Add(&(*it)->w, 0.0, 0, 0, nullptr);
  }

 private:
  struct Node {
    sPoint p, w;  // relative to the origin; in place
    int32_t prev, next, side;
    bool alive;
    int32_t step = 0;  // the first step whose reach holds it (see Attribute)
  };
  struct Crossing {
    int32_t node;
    double t;
    sPoint at;
  };

  void Add(const sPoint &w, int32_t side) {
    nodes_.push_back(Node{sPoint{w.x - origin_.x, w.y - origin_.y, w.z}, w, -1, -1, side, true});
    Extend(nodes_.back().p);
  }
  void Extend(const sPoint &p) {
    low_ = sPoint{std::min(low_.x, p.x), std::min(low_.y, p.y), 0.0};
    high_ = sPoint{std::max(high_.x, p.x), std::max(high_.y, p.y), 0.0};
  }
  int64_t Cell(double v) const { return int64_t(std::floor(v / cell_)); }
  static uint64_t Key(int64_t x, int64_t y) { return (uint64_t(x) << 32) ^ (uint64_t(y) & 0xffffffffull); }
  // Files the edge from node i in every cell it may touch.
  void Register(int32_t i) {
    const sPoint &a = nodes_[size_t(i)].p, &b = nodes_[size_t(nodes_[size_t(i)].next)].p;
    const int64_t x0 = Cell(std::min(a.x, b.x)), x1 = Cell(std::max(a.x, b.x));
    const int64_t y0 = Cell(std::min(a.y, b.y)), y1 = Cell(std::max(a.y, b.y));
    if ((x1 - x0 + 1) * (y1 - y0 + 1) <= 64) {
      for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y) grid_[Key(x, y)].push_back(i);
      return;
    }
    // A long edge (a closing one across a wide body): the cells along it and their neighbours.
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int32_t parts = int32_t(std::ceil(2.0 * length / cell_));
    for (int32_t k = 0; k <= parts; ++k) {
      const int64_t cx = Cell(a.x + (b.x - a.x) * k / parts), cy = Cell(a.y + (b.y - a.y) * k / parts);
      for (int64_t x = cx - 1; x <= cx + 1; ++x)
        for (int64_t y = cy - 1; y <= cy + 1; ++y) {
          std::vector<int32_t> &c = grid_[Key(x, y)];
          if (c.empty() || c.back() != i) c.push_back(i);
        }
    }
  }
  // Calls visit(i) once for every live node whose edge is filed in a cell of the box low .. high.
  template <typename Visit>
  void ForEdgesIn(const sPoint &low, const sPoint &high, Visit visit) {
    ++stamp_;
    for (int64_t x = Cell(low.x), x1 = Cell(high.x); x <= x1; ++x)
      for (int64_t y = Cell(low.y), y1 = Cell(high.y); y <= y1; ++y) {
        auto found = grid_.find(Key(x, y));
        if (found == grid_.end()) continue;
        for (int32_t i : found->second) {
          if (seen_[size_t(i)] == stamp_ || !nodes_[size_t(i)].alive) continue;
          seen_[size_t(i)] = stamp_;
          if (InWindow(i) || InWindow(nodes_[size_t(i)].next)) visit(i);
        }
      }
  }
  bool InWindow(int32_t i) const { return nodes_[size_t(i)].step >= first_ && nodes_[size_t(i)].step <= last_; }
  // A new node at w (in place) between i and its next; a node on the closing edge of the two lines
  // belongs to the left line (its end or its start).
  int32_t InsertAfter(int32_t i, const sPoint &p) {
    const int32_t j = nodes_[size_t(i)].next;
    const int32_t side = nodes_[size_t(i)].side == nodes_[size_t(j)].side ? nodes_[size_t(i)].side : 2;
    nodes_.push_back(Node{p, sPoint{p.x + origin_.x, p.y + origin_.y, p.z}, i, j, side, true, step_});
    seen_.push_back(0);
    Extend(p);
    const int32_t k = int32_t(nodes_.size()) - 1;
    nodes_[size_t(i)].next = k;
    nodes_[size_t(j)].prev = k;
    ++alive_;
    Register(i);
    Register(k);
    return k;
  }
  void Drop(int32_t i) {
    Node &n = nodes_[size_t(i)];
    nodes_[size_t(n.prev)].next = n.next;
    nodes_[size_t(n.next)].prev = n.prev;
    n.alive = false;
    --alive_;
    Register(n.prev);
  }
  // How far p lies outside the line a -> b of the ring (negative inside); 0 for an edge of no length.
  double Outward(const sPoint &a, const sPoint &b, const sPoint &p) const {
    const double ex = b.x - a.x, ey = b.y - a.y, length = std::hypot(ex, ey);
    if (!(length > 0.0)) return 0.0;
    const double cross = ex * (p.y - a.y) - ey * (p.x - a.x);
    return (outsideLeft_ ? cross : -cross) / length;
  }
  sPoint OuterNormal(const sPoint &a, const sPoint &b) const {
    const double ex = b.x - a.x, ey = b.y - a.y, length = std::hypot(ex, ey);
    if (!(length > 0.0)) return sPoint{};
    const double s = outsideLeft_ ? 1.0 : -1.0;
    return sPoint{-s * ey / length, s * ex / length, 0.0};
  }

  // Ring edges crossing an edge of f (their ends on either side of it further than the tolerance) get a
  // node at the crossing.
  bool InsertCrossings(const std::vector<sPoint> &f) {
    std::vector<Crossing> found;
    for (size_t k = 0; k < f.size(); ++k) {
      const sPoint &c = f[k], &e = f[(k + 1) % f.size()];
      const double ex = e.x - c.x, ey = e.y - c.y, length = std::hypot(ex, ey);
      if (!(length > tolerance_)) continue;
      const sPoint low{std::min(c.x, e.x), std::min(c.y, e.y), 0.0}, high{std::max(c.x, e.x), std::max(c.y, e.y), 0.0};
      ForEdgesIn(low, high, [&](int32_t i) {
        const sPoint &a = nodes_[size_t(i)].p, &b = nodes_[size_t(nodes_[size_t(i)].next)].p;
        const double sa = (ex * (a.y - c.y) - ey * (a.x - c.x)) / length;
        const double sb = (ex * (b.y - c.y) - ey * (b.x - c.x)) / length;
        if (!((sa > tolerance_ && sb < -tolerance_) || (sa < -tolerance_ && sb > tolerance_))) return;
        const double t = sa / (sa - sb);
        const sPoint at{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        const double u = ((at.x - c.x) * ex + (at.y - c.y) * ey) / (length * length);
        if (u < 0.0 || u > 1.0) return;
        found.push_back(Crossing{i, t, at});
      });
    }
    if (found.empty()) return false;
    std::sort(found.begin(), found.end(), [](const Crossing &a, const Crossing &b) {
      return a.node != b.node ? a.node < b.node : a.t > b.t;
    });
    // The crossings of one edge from its far end back, each inserted right after the edge's start; one
    // at a corner of f is found by both its edges and goes in once.
    const Crossing *last = nullptr;
    for (const Crossing &x : found) {
      if (last && last->node == x.node && EnvelopeDistSqrd(last->at, x.at) <= tolerance_ * tolerance_) continue;
      InsertAfter(x.node, x.at);
      last = &x;
    }
    return true;
  }

  // Ring nodes inside f further than the tolerance from its edges go.
  bool DropInside(const std::vector<sPoint> &f) {
    sPoint low{1e300, 1e300, 0.0}, high{-1e300, -1e300, 0.0};
    for (const sPoint &p : f) low = sPoint{std::min(low.x, p.x), std::min(low.y, p.y), 0.0}, high = sPoint{std::max(high.x, p.x), std::max(high.y, p.y), 0.0};
    std::vector<int32_t> inside;
    ForEdgesIn(low, high, [&](int32_t i) {
      const sPoint &p = nodes_[size_t(i)].p;
      if (InWindow(i) && p.x > low.x && p.x < high.x && p.y > low.y && p.y < high.y && StrictlyInside(f, p))
        inside.push_back(i);
    });
    std::sort(inside.begin(), inside.end());
    bool changed = false;
    for (int32_t i : inside)
      if (alive_ > 3 && nodes_[size_t(i)].alive) Drop(i), changed = true;
    return changed;
  }

  // Whether p lies inside f further than the tolerance from its edges (even-odd).
  bool StrictlyInside(const std::vector<sPoint> &f, const sPoint &p) const {
    bool in = false;
    for (size_t a = 0, b = f.size() - 1; a < f.size(); b = a++) {
      if ((f[a].y > p.y) != (f[b].y > p.y) && p.x < (f[b].x - f[a].x) * (p.y - f[a].y) / (f[b].y - f[a].y) + f[a].x)
        in = !in;
      if (DistanceToLine2DSQRD(&f[a], &f[b], 1, &p) <= tolerance_ * tolerance_) return false;
    }
    return in;
  }
  // The edge of f (from f[k] to f[k + 1]) nearest p.
  static size_t NearestEdgeOf(const std::vector<sPoint> &f, const sPoint &p) {
    size_t best = 0;
    double bestDistance = 1e300;
    for (size_t k = 0; k < f.size(); ++k) {
      const double dd = DistanceToLine2DSQRD(&f[k], &f[(k + 1) % f.size()], 1, &p);
      if (dd < bestDistance) bestDistance = dd, best = k;
    }
    return best;
  }

  // A ring edge with both ends on f's edges that runs through f (its middle inside) cuts f in two: it
  // is replaced by f's edges round the part it leaves outside (the way round whose corners stand out of
  // it). Its ends lie on f where the crossings went in or where f's own corners are tracked points.
  bool ReplaceChords(const std::vector<sPoint> &f) {
    sPoint low{1e300, 1e300, 0.0}, high{-1e300, -1e300, 0.0};
    for (const sPoint &p : f) low = sPoint{std::min(low.x, p.x), std::min(low.y, p.y), 0.0}, high = sPoint{std::max(high.x, p.x), std::max(high.y, p.y), 0.0};
    std::vector<std::pair<int32_t, int32_t>> chords;
    ForEdgesIn(low, high, [&](int32_t i) {
      const int32_t j = nodes_[size_t(i)].next;
      const sPoint &a = nodes_[size_t(i)].p, &b = nodes_[size_t(j)].p;
      if (StrictlyInside(f, sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0})) chords.push_back({i, j});
    });
    std::sort(chords.begin(), chords.end());
    bool changed = false;
    const size_t n = f.size();
    for (const auto &[i, j] : chords) {
      if (!nodes_[size_t(i)].alive || nodes_[size_t(i)].next != j) continue;
      const sPoint a = nodes_[size_t(i)].p, b = nodes_[size_t(j)].p;
      const size_t ka = NearestEdgeOf(f, a), kb = NearestEdgeOf(f, b);
      if (ka == kb) continue;
      std::vector<sPoint> ways[2];
      for (size_t k = (ka + 1) % n;; k = (k + 1) % n) {  // forwards round f: corners ka + 1 .. kb
        ways[0].push_back(f[k]);
        if (k == kb) break;
      }
      for (size_t k = ka;; k = (k + n - 1) % n) {  // backwards: corners ka .. kb + 1
        if (k == kb) break;
        ways[1].push_back(f[k]);
      }
      double out[2] = {0.0, 0.0};
      for (int32_t w = 0; w < 2; ++w)
        for (const sPoint &c : ways[w]) out[w] += Outward(a, b, c);
      int32_t at = i;
      sPoint last = a;
      for (const sPoint &c : ways[out[1] > out[0] ? 1 : 0]) {
        if (EnvelopeDistSqrd(c, last) <= tolerance_ * tolerance_ || EnvelopeDistSqrd(c, b) <= tolerance_ * tolerance_)
          continue;
        at = InsertAfter(at, c);
        last = c;
        changed = true;
      }
    }
    return changed;
  }

  // A corner of f outside the ring further than the tolerance goes into the ring's nearest edge (of the
  // two at a nearest node, the one it stands further out of).
  bool TakeCorners(const std::vector<sPoint> &f) {
    bool changed = false;
    for (const sPoint &c : f) {
      int32_t edge = -1;
      double t = 0.0;
      const double distance = Nearest(c, &edge, &t);
      if (edge < 0 || !(distance > tolerance_)) continue;
      // Every edge as near as the nearest (to rounding) must leave c out: where the line runs back over
      // itself the two ways read opposite sides, and which came first depended on the rounding.
      const double reach = distance + 1e-3 * tolerance_;
      bool out = true;
      int32_t at = -1;
      ForEdgesIn(sPoint{c.x - reach, c.y - reach, 0.0}, sPoint{c.x + reach, c.y + reach, 0.0}, [&](int32_t i) {
        double u = 0.0;
        if (!out || EdgeDistance(i, c, &u) > reach) return;
        const Node &n = nodes_[size_t(i)];
        const int32_t vertex = u <= 0.0 ? i : (u >= 1.0 ? n.next : -1);
        int32_t into = i;
        if (vertex < 0) {
          out = Outward(n.p, nodes_[size_t(n.next)].p, c) > tolerance_;
        } else {
          const Node &v = nodes_[size_t(vertex)];
          const sPoint n1 = OuterNormal(nodes_[size_t(v.prev)].p, v.p), n2 = OuterNormal(v.p, nodes_[size_t(v.next)].p);
          out = (c.x - v.p.x) * (n1.x + n2.x) + (c.y - v.p.y) * (n1.y + n2.y) > 0.0;
          const double before = Outward(nodes_[size_t(v.prev)].p, v.p, c), after = Outward(v.p, nodes_[size_t(v.next)].p, c);
          into = after >= before ? vertex : v.prev;
        }
        if (out && (at < 0 || into < at)) at = into;
      });
      // A fold of the line (a side line that runs back over itself) has edges whose outside faces into
      // the ring: a corner the ring winds round already read as out there, went in as a spike into the
      // ring's inside, and every later footprint across the spike rerouted the ring round itself again
      // (a turning aircraft's ring grew to tens of thousands of vertices).
      if (!out || at < 0 || WindsRound(c)) continue;
      InsertAfter(at, c);
      changed = true;
    }
    return changed;
  }
  // Whether the whole ring (every step's lines, whatever the window) winds round p. Asked only of the
  // few corners the nearest edges leave out.
  bool WindsRound(const sPoint &p) const {
    int32_t winding = 0;
    for (const Node &n : nodes_) {
      if (!n.alive) continue;
      const sPoint &a = n.p, &b = nodes_[size_t(n.next)].p;
      if ((a.y <= p.y) == (b.y <= p.y)) continue;
      const double left = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y && left > 0.0) ++winding;
      else if (b.y <= p.y && left < 0.0) --winding;
    }
    return winding != 0;
  }
  // The distance from p to the ring edge from node i, *u the place on it (0 .. 1).
  double EdgeDistance(int32_t i, const sPoint &p, double *u) const {
    const sPoint &a = nodes_[size_t(i)].p, &b = nodes_[size_t(nodes_[size_t(i)].next)].p;
    const double ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
    *u = std::clamp(length2 > 0.0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / length2 : 0.0, 0.0, 1.0);
    return std::hypot(a.x + *u * ex - p.x, a.y + *u * ey - p.y);
  }


  // The distance from p to the nearest ring edge, *edge its start node and *t the place on it (0 .. 1).
  double Nearest(const sPoint &p, int32_t *edge, double *t) {
    double best = 1e300;
    for (double r = cell_;; r *= 2.0) {
      ForEdgesIn(sPoint{p.x - r, p.y - r, 0.0}, sPoint{p.x + r, p.y + r, 0.0}, [&](int32_t i) {
        double u = 0.0;
        const double distance = EdgeDistance(i, p, &u), dd = distance * distance;
        if (dd < best || (dd == best && i < *edge)) best = dd, *edge = i, *t = u;
      });
      // Done when the nearest edge lies within the square searched, or the square holds the whole ring.
      if (best <= r * r || (p.x - r <= low_.x && p.y - r <= low_.y && p.x + r >= high_.x && p.y + r >= high_.y)) break;
    }
    return std::sqrt(best);
  }

  std::vector<Node> nodes_;
  std::vector<uint32_t> seen_;
  uint32_t stamp_ = 0;
  std::unordered_map<uint64_t, std::vector<int32_t>> grid_;
  sPoint origin_, low_{1e300, 1e300, 0.0}, high_{-1e300, -1e300, 0.0};
  double cell_, tolerance_;
  int32_t alive_ = 0, first_ = 0, last_ = INT32_MAX, step_ = 0;
  bool outsideLeft_ = true, changed_ = false;
};

}  // namespace

int32_t EncloseEnvelopeFootprints(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end) {
  PathHeader *path = ReportContextPath(context);
  EnvelopeDistances d{};
  if (!context || !outlines || !start || EnvelopeRunDistances(path, start, &d) != 1) return -1;
  const sPoint origin = PathPointUnits(start)[0].Point;
  EnvelopeRing ring(SideLine(context, 2), SideLine(context, 3), origin, 4.0 * d.Far, kEnclosedOfStep * d.StepLength);
  if (!ring.Usable()) return 1;
  const bool dragging = path->HostData.BeingDragged != 0;
  // A run may come back over its own track (a loop, a figure of eight): there its earlier lines run
  // through later footprints, legitimately. A footprint is only held against the lines drawn at the
  // steps whose reach meets its own without a break, so that no earlier line is rerouted round it.
  std::vector<std::vector<std::vector<sPoint>>> footprints;
  std::vector<EnvelopeReach> reach;
  const double margin = 2.0 * (d.Far + d.StepLength);
  PlacedBody body;
  for (PathPoint *cur = start; cur && !context->Aborted; cur = NextEnvelopeStep(cur, end, dragging)) {
    body.Reset(outlines, cur, origin);
    footprints.emplace_back();
    EnvelopeReach r{sPoint{}, margin, 0};
    double count = 0.0;
    for (const PlacedBody::Ring &f : body.Rings()) {
      footprints.back().push_back(f.points);
      for (const sPoint &p : f.points) r.centre.x += p.x, r.centre.y += p.y, count += 1.0;
    }
    if (count > 0.0) r.centre = sPoint{r.centre.x / count, r.centre.y / count, 0.0};
    for (const auto &f : footprints.back())
      for (const sPoint &p : f) r.radius = std::max(r.radius, std::hypot(p.x - r.centre.x, p.y - r.centre.y) + margin);
    reach.push_back(r);
  }
  const int32_t steps = int32_t(reach.size());
  auto meet = [&](int32_t a, int32_t b) { return reach[size_t(a)].Meets(reach[size_t(b)]); };
  for (int32_t k = 0; k < steps; ++k) {
    int32_t last = k;
    while (last + 1 < steps && meet(k, last + 1)) ++last;
    reach[size_t(k)].last = last;
  }
  ring.Attribute(reach);
  for (int32_t k = 0; k < steps && !context->Aborted; ++k) {
    int32_t first = k;
    while (first > 0 && meet(k, first - 1)) --first;
    ring.Window(first, reach[size_t(k)].last, k);
    for (const std::vector<sPoint> &f : footprints[size_t(k)]) ring.Enclose(f);
  }
  if (ring.Changed()) ring.WriteBack(SideLine(context, 2), SideLine(context, 3));
  return 1;
}

namespace {

// A footprint point left out further than this share of the body's extent is out of the envelope.
constexpr double kLeftOutOfExtent = 5e-5;
// Points along each footprint edge, at least; at most a step length apart.
constexpr int32_t kEdgeSamples = 8;


// The closed outline of both side lines relative to the run's origin (the left line forwards, the right
// one back), its edges banded for the run's step: the net asks it about a few points at every step.
BandedOutline SideLinesOutline(const sPLine *left, const sPLine *right, const sPoint &origin,
                               const EnvelopeDistances &d) {
  // Not counted first for room: that walked both lines twice more, a vertex a cache miss. The points go
  // into the room the last outline of this thread left (the outline reads them in place and keeps
  // none): grown afresh for every run, the list was copied a dozen times over.
  static thread_local std::vector<sPoint> ring;
  ring.clear();
  for (const sPLineVertex *v = left->GetFirstVertex(); v; v = v->Next)
    ring.push_back(sPoint{v->Point.x - origin.x, v->Point.y - origin.y, 0.0});
  for (const sPLineVertex *v = right->GetLastVertex(); v; v = v->Prev)
    ring.push_back(sPoint{v->Point.x - origin.x, v->Point.y - origin.y, 0.0});
  return BandedOutline(std::span<const sPoint>(ring.data(), ring.size()), d.StepLength);
}

// The footprint tolerance of the run: a share of the body's extent at start; -1 when there is no body.
double LeftOutTolerance(ShapeOutlines *outlines, PathPoint *start, const sPoint &origin) {
  PlacedBody body;
  body.Reset(outlines, start, origin);
  sPoint low{1e300, 1e300, 0.0}, high{-1e300, -1e300, 0.0};
  for (const PlacedBody::Ring &f : body.Rings())
    low = sPoint{std::min(low.x, f.low.x), std::min(low.y, f.low.y), 0.0},
    high = sPoint{std::max(high.x, f.high.x), std::max(high.y, f.high.y), 0.0};
  if (!(high.x >= low.x)) return -1.0;
  return kLeftOutOfExtent * std::hypot(high.x - low.x, high.y - low.y);
}

// Whether outline leaves out a point of a footprint at one of steps (every edge of it, closely).
bool LeavesFootprintOut(const BandedOutline &outline, ShapeOutlines *outlines, const sPoint &origin,
                        const std::vector<PathPoint *> &steps, double spacing, double tolerance) {
  PlacedBody body;
  for (PathPoint *at : steps) {
    if (!at) continue;
    body.Reset(outlines, at, origin);
    for (const PlacedBody::Ring &f : body.Rings()) {
      const std::vector<sPoint> &r = f.points;
      for (size_t i = 0; i < r.size(); ++i)
        if (outline.LeavesOut(r[i], r[(i + 1) % r.size()], spacing, tolerance, kEdgeSamples)) return true;
    }
  }
  return false;
}

}  // namespace

bool EnvelopeLeavesFootprintOut(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start,
                                const std::vector<PathPoint *> &steps) {
  PathHeader *path = ReportContextPath(context);
  EnvelopeDistances d{};
  if (!context || !outlines || !start || EnvelopeRunDistances(path, start, &d) != 1) return false;
  const sPoint origin = PathPointUnits(start)[0].Point;
  const BandedOutline outline = SideLinesOutline(SideLine(context, 2), SideLine(context, 3), origin, d);
  const double tolerance = LeftOutTolerance(outlines, start, origin);
  if (!outline.Usable() || tolerance < 0.0) return false;
  return LeavesFootprintOut(outline, outlines, origin, steps, d.StepLength, tolerance);
}

std::vector<std::pair<ShapePolyLine *, int32_t>> EnvelopeNetPoints(const ShapeOutlines *outlines) {
  std::vector<std::pair<ShapePolyLine *, int32_t>> tracked;
  if (!outlines) return tracked;
  for (int32_t s = 0; s < 2; ++s)
    for (ShapePolyLineVertex *v = outlines->Selection[s].First; v; v = v->NextSelected[s])
      if (v->Owner) tracked.push_back({v->Owner, v->VertexIndex});
  return tracked;
}

bool FastEnvelopeLeavesFootprintOut(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end,
                                    const std::vector<PathPoint *> &fragile, const sPLine *left,
                                    const sPLine *right, const std::vector<EnvelopeNetSample> *first,
                                    const std::vector<EnvelopeNetSample> *second) {
  PathHeader *path = ReportContextPath(context);
  EnvelopeDistances d{};
  if (!context || !outlines || !start || EnvelopeRunDistances(path, start, &d) != 1) return false;
  const bool dragging = path->HostData.BeingDragged != 0;
  const sPoint origin = PathPointUnits(start)[0].Point;
  const BandedOutline outline =
      SideLinesOutline(left ? left : SideLine(context, 2), right ? right : SideLine(context, 3), origin, d);
  const double tolerance = LeftOutTolerance(outlines, start, origin);
  if (!outline.Usable() || tolerance < 0.0) return false;
  std::vector<PathPoint *> closely = fragile;
  closely.push_back(start);
  // The run's last step: its end, which no step passes over (dragged or not), or the path's last point.
  PathPoint *last = start;
  if (start->Header.OwnerList && end != start) last = end ? end : PathLastPoint(path);
  closely.push_back(last);
  if (LeavesFootprintOut(outline, outlines, origin, closely, d.StepLength, tolerance)) return true;
  // Between the ends, the body points the builders follow (the points selected on either side): those
  // the line can lose. A few of them at each step, in turn: the net is to cost a small share of the
  // build, and a point the line lost is lost for many steps. Placing them was half its cost: the builders
  // placed them already, and kept them for every step the footprints were not held at. Walking the run
  // again to find its steps was a tenth of it (a path point is a cache line or more apart from the next).
  if (first || second) {
    for (const std::vector<EnvelopeNetSample> *kept : {first, second})
      if (kept)
        for (const EnvelopeNetSample &s : *kept)
          if (s.placed && outline.LeavesOut(s.position, tolerance)) return true;
    return false;
  }
  std::sort(closely.begin(), closely.end());
  const std::vector<std::pair<ShapePolyLine *, int32_t>> tracked = EnvelopeNetPoints(outlines);
  size_t next = 0;
  for (PathPoint *at = start; at && !tracked.empty(); at = NextEnvelopeStep(at, end, dragging)) {
    if (std::binary_search(closely.begin(), closely.end(), at)) continue;
    for (size_t k = 0; k < kEnvelopeNetPointsPerStep; ++k, next = (next + 1) % tracked.size()) {
      sPoint p{};
      if (CalculateOutlineVertexPoint(at, tracked[next].first, tracked[next].second, &p) != 1) continue;
      if (outline.LeavesOut(sPoint{p.x - origin.x, p.y - origin.y, 0.0}, tolerance)) return true;
    }
  }
  return false;
}
