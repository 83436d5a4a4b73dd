/*
** Road cuts and row joins (see PRK_ROADCUT.h).
*/
#include "prk/PRK_ROADCUT.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "drv/DRV_SCVERTEX.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_NUMBERS.h"
#include "inc/StructIDs.h"
#include "prk/PRK_GRIPS.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using RowVertex = ParkingVertexDetails;

constexpr double kRoadCutEndTolerance = 1000.0;  // database units, scaled by the row's factor
constexpr double kSameCircle = 1e-5;
constexpr int32_t kJoinItselfText = 10431;
constexpr int32_t kCalculatingText = 10427;
constexpr int32_t kCheckingRowsText = 10428;

// Vertices hang on the row's list through their headers, so the casts hold as long as the list
// contains vertex records. The row must be non-null here, while Next, Prev and NextPoint accept
// null and answer null, which the loops below rely on.
RowVertex *FirstVertex(const ParkingRowDetails *row) { return static_cast<RowVertex *>(row->Vertices.Head); }
RowVertex *LastVertex(const ParkingRowDetails *row) { return static_cast<RowVertex *>(row->Vertices.Tail); }
RowVertex *Next(const RowVertex *v) { return v ? static_cast<RowVertex *>(v->Header.Next) : nullptr; }
RowVertex *Prev(const RowVertex *v) { return v ? static_cast<RowVertex *>(v->Header.Prev) : nullptr; }
const FollowPts *NextPoint(const FollowPts *p) { return p ? static_cast<const FollowPts *>(p->Header.Next) : nullptr; }

sPoint Along(const sPoint &p, double distance, double angle) {
  return {p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), p.z};
}

// The road's direction arriving at p (the end tangent of the segment before it).
double ArrivingAngle(const FollowPts *p) {
  // Needs a point with a predecessor. A bulge is tan(sweep / 4), so 2 * atan(bulge) is half the
  // sweep, and the end tangent is the chord turned by that much: chord 0 with bulge 1 (a half
  // circle) arrives at +90 degrees.
  const auto *prev = static_cast<const FollowPts *>(p->Header.Prev);
  return modAngle(CalcAngle(&prev->Point, &p->Point) + 2 * std::atan(prev->Bulge));
}

// The row's direction at a point of the segment from v: the chord, or the arc's tangent there.
double RowDirectionAt(const RowVertex *v, const sPoint &at) {
  // v must start a segment, since its successor is read unchecked.
  const RowVertex *n = Next(v);
  if (v->Bulge == 0.0) return CalcAngle(&v->Point, &n->Point);
  double angle = 0;
  PointOnBulgeArcTangentAngle(&v->Point, &n->Point, v->Bulge, &at, &angle);
  return modAngle(angle);
}

// The sweep (signed like the bulge) of the arc on the circle about centre from p to q, in the sense of
// bulge's sign, as a bulge.
double BulgeOnCircle(const sPoint &centre, double sense, const sPoint &p, const sPoint &q) {
  // The sweep is brought into (0, full turn] before it is turned into a bulge. From 0 to 90
  // degrees, a positive sense gives tan(22.5) = 0.414; a negative one goes the long way round, 270
  // degrees, and gives -2.414. Equal points count as a full turn, not as no sweep.
  const double a = std::atan2(p.y - centre.y, p.x - centre.x), b = std::atan2(q.y - centre.y, q.x - centre.x);
  double sweep = sense > 0 ? b - a : a - b;
  while (sweep <= 0) sweep += GEN_TWO_PI;
  while (sweep > GEN_TWO_PI) sweep -= GEN_TWO_PI;
  return (sense > 0 ? 1.0 : -1.0) * std::tan(sweep / 4);
}

bool IsLiveRow(void *record) {
  ParkingRowDetails *row = AsParkingRow(record);
  return row && IsDrawingResidentParkingRow(row);
}

// A snapshot: rows that enter the entity list later are not in it, so the cutting loop does not
// walk onto the copies it makes itself.
std::vector<ParkingRowDetails *> LiveRows(DrawingSettings *settings) {
  std::vector<ParkingRowDetails *> rows;
  if (!settings) return rows;
  for (auto *h = static_cast<StructHeader *>(settings->EntityList.Head); h; h = static_cast<StructHeader *>(h->Next))
    if (IsLiveRow(h)) rows.push_back(reinterpret_cast<ParkingRowDetails *>(h));
  return rows;
}

// What a cut may change: the vertex count and the two end points.
struct RowShape {
  int32_t Count;
  sPoint First, Last;
  // Exact comparison on purpose, as it asks whether a trim moved anything. The distance is
  // measured in plan, hence the separate z tests. Changes to bulges or inner vertices do not
  // count.
  bool operator==(const RowShape &o) const {
    return Count == o.Count && Distance2DSQRD(&First, &o.First) == 0 && Distance2DSQRD(&Last, &o.Last) == 0 &&
           First.z == o.First.z && Last.z == o.Last.z;
  }
};
RowShape ShapeOf(const ParkingRowDetails *row) {
  const RowVertex *f = FirstVertex(row), *l = LastVertex(row);
  return {CountLListElements(&row->Vertices), f ? f->Point : sPoint{}, l ? l->Point : sPoint{}};
}

// Result of one search. Segment is 0-based, and KeepStart is 1 when the start of the crossed
// segment lies to the left of the edge. The other fields mean nothing unless Found is set.
struct Crossing {
  bool Found = false;
  int32_t Segment = 0;
  int32_t KeepStart = 0;
  sPoint Point{};
  double Angle = 0;
};
Crossing FindCrossing(const ParkingRowDetails *row, const LinkedList *edge) {
  Crossing c;
  c.Found = FindRoadCutCrossing(row, edge, &c.Segment, &c.KeepStart, &c.Point, &c.Angle) == 1;
  // Makes the angle independent of which way the edge runs: -60 degrees becomes 120, the same line
  // seen in the opposite direction.
  if (c.Found && c.Angle < 0) c.Angle = GEN_PI - std::fabs(c.Angle);
  return c;
}

// RoadCutMark does three jobs: it keeps a row from being opened twice, makes FindRoadCutCrossing
// ignore hits near the row's ends, and selects the rows that CutParkingRowsForRoad saves at the
// end.
void OpenOnce(ParkingRowDetails *row) {
  if (row->RoadCutMark) return;
  OpenMelbrinCadEntityForEdit(row);
  row->RoadCutMark = 1;
}

// ---- Joins ----------------------------------------------------------------------------------------------

// One vertex of the other row as it joins: its source, the bulge of the segment it now starts and the
// other row's segment number (1-based, 0 none) whose special bays go with that segment.
struct JoinVertex {
  // Points into the other row, so that row must stay alive until the join is complete.
  const RowVertex *Source;
  double Bulge;
  int32_t Segment;
};

// The other row's vertices in the order they will have in the joined row. For A, B, C with bulges
// 0.5 and -0.2, forward gives A 0.5 (segment 1), B -0.2 (segment 2), C 0 (none); reversed gives C
// 0.2 (segment 2), B -0.5 (segment 1), A 0 (none).
std::vector<JoinVertex> OtherVertices(const ParkingRowDetails *other, bool reversed) {
  std::vector<const RowVertex *> v;
  for (const RowVertex *p = FirstVertex(other); p; p = Next(p)) v.push_back(p);
  const int32_t m = int32_t(v.size());
  std::vector<JoinVertex> out;
  if (!reversed) {
    for (int32_t j = 0; j < m; ++j) out.push_back({v[j], j + 1 < m ? v[j]->Bulge : 0.0, j + 1 < m ? j + 1 : 0});
  } else {
    // Each segment is run backwards: its bulge moves to the vertex that now starts it, negated.
    for (int32_t j = m - 1; j >= 0; --j) out.push_back({v[j], j > 0 ? -v[j - 1]->Bulge : 0.0, j > 0 ? j : 0});
  }
  return out;
}

bool SameCircle(const sPoint &s1, const sPoint &e1, double b1, const sPoint &s2, const sPoint &e2, double b2,
                sPoint *centre) {
  // Straight segments and arcs turning opposite ways cannot merge into one arc, even on the same
  // circle.
  if (b1 == 0.0 || b2 == 0.0 || (b1 > 0) != (b2 > 0)) return false;
  sPoint c1{}, c2{};
  double r1 = 0, r2 = 0;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&s1, &e1, b1, &c1, &r1) ||
      !CircleFromsPLineSegmentEndPointsAndBulge(&s2, &e2, b2, &c2, &r2))
    return false;
  // The tolerance grows with the radius but never falls below that of radius 1: at radius 50000,
  // radii and centres may differ by 0.5.
  const double scale = std::max(1.0, std::fabs(r1));
  if (std::fabs(std::fabs(r1) - std::fabs(r2)) > kSameCircle * scale) return false;
  if (std::sqrt(Distance2DSQRD(&c1, &c2)) > kSameCircle * scale) return false;
  *centre = c1;
  return true;
}

// The meeting point of the lines a0-a1 and b0-b1 when it lies ahead of a1 (beyond it from a0) and ahead
// of b1 (beyond it from b0).
bool JoinPointAhead(const sPoint &a0, const sPoint &a1, const sPoint &b0, const sPoint &b1, sPoint *meet) {
  sPoint p{};
  // A nonzero result is taken as no meeting point, so the caller then joins with a plain straight
  // segment.
  if (CalcIntersectionPt(a0, a1, b0, b1, &p) != 0) return false;
  // Dot products tell whether the meeting point lies past each end. With a0 (0,0), a1 (10,0), b0
  // (15,10), b1 (15,4) the lines meet at (15,0): da = 50 and db = 24, so it is accepted. A meeting
  // at x = 8 gives da = -20 and is refused; zero, meeting exactly at an end, passes.
  const double da = (p.x - a1.x) * (a1.x - a0.x) + (p.y - a1.y) * (a1.y - a0.y);
  const double db = (p.x - b1.x) * (b1.x - b0.x) + (p.y - b1.y) * (b1.y - b0.y);
  if (da < 0 || db < 0) return false;
  *meet = p;
  return true;
}

RowVertex *AddJoinVertex(ParkingRowDetails *row, const JoinVertex &j, bool atStart) {
  RowVertex *made = atStart ? InsertParkingRowVertexAtStart(row, &j.Source->Point)
                         : InsertParkingRowVertexAfter(row, nullptr, &j.Source->Point);
  if (!made) return nullptr;
  CloneParkingVertexDetails(made, j.Source);
  // Must follow the clone, which brings the source's own bulge; in a reversed join or at the other
  // row's last vertex that value differs from the one needed here.
  made->Bulge = j.Bulge;
  return made;
}

// The other row's special bays onto row: segment k of the other goes to the vertex mapped for it.
void BringSpecialBays(ParkingRowDetails *row, const ParkingRowDetails *other, bool reversed,
                      const std::vector<std::pair<int32_t, RowVertex *>> &segmentVertex) {
  for (auto *s = static_cast<const ParkingSpecialBayDetails *>(other->SpecialBays.Head); s;
       s = static_cast<const ParkingSpecialBayDetails *>(s->Header.Next)) {
    RowVertex *target = nullptr;
    for (const auto &[segment, vertex] : segmentVertex)
      if (segment == s->VertexNumber) target = vertex;
    // Special bays whose segment has no vertex in the joined row are left behind.
    if (!target) continue;
    ParkingSpecialBayDetails *copy = CreateParkingSpecialBayDetails(row);
    if (!copy) continue;
    CloneParkingSpecialBayDetails(copy, s);
    // The number is a list position, so it is taken from the finished vertex list and not from the
    // other row's numbering.
    copy->VertexNumber = ParkingVertexPosition(row, target);
    // Running a row backwards swaps its left and right, so side 0 becomes 1 and 1 becomes 0. A
    // negative Side names neither and stays.
    if (reversed && copy->Side >= 0) copy->Side = 1 - copy->Side;
  }
}

// Puts the other row's vertices before (atStart) or after the row's own. Where the two touching
// segments are arcs of one circle or straights that meet ahead, they are fused and the surplus end
// vertices disappear; otherwise a straight segment bridges the ends. segmentVertex records where
// each of the other row's segments went, for the special bays.
void JoinVertexLists(ParkingRowDetails *row, const ParkingRowDetails *other, bool atStart, bool reversed) {
  std::vector<JoinVertex> seq = OtherVertices(other, reversed);
  std::vector<std::pair<int32_t, RowVertex *>> segmentVertex;
  const size_t k = seq.size();
  if (!atStart) {
    // before is null when the row has a single vertex; both fusing branches then fall away.
    RowVertex *end = LastVertex(row), *before = Prev(end);
    size_t from = 0;
    sPoint centre{}, meet{};
    if (!reversed && before && k >= 2 &&
        SameCircle(before->Point, end->Point, before->Bulge, seq[0].Source->Point, seq[1].Source->Point,
                   seq[0].Bulge, &centre)) {
      // Two arcs of one circle: one arc from the row's last segment start to the other's second vertex.
      before->Bulge = BulgeOnCircle(centre, before->Bulge, before->Point, seq[1].Source->Point);
      DeleteParkingRowVertex(row, end);
      segmentVertex.push_back({seq[0].Segment, before});
      from = 1;
    } else if (before && k >= 2 && before->Bulge == 0.0 && seq[0].Bulge == 0.0 &&
               JoinPointAhead(before->Point, end->Point, seq[1].Source->Point, seq[0].Source->Point, &meet)) {
      // The meeting point is computed in plan, so the row's own elevation is kept. The moved end
      // vertex stands in for the other row's first vertex, which is why copying starts at index 1.
      meet.z = end->Point.z;
      end->Point = meet;
      end->Bulge = 0.0;
      segmentVertex.push_back({seq[0].Segment, end});
      from = 1;
    } else {
      // The old end vertex now starts the bridging segment, and a bulge left on it would bend that
      // segment.
      end->Bulge = 0.0;
    }
    for (size_t i = from; i < k; ++i)
      if (RowVertex *made = AddJoinVertex(row, seq[i], false)) segmentVertex.push_back({seq[i].Segment, made});
  } else {
    // Mirror image of the case above: here the other row's last segment, seq[k - 2] to seq[k - 1],
    // meets the row's first one.
    RowVertex *start = FirstVertex(row), *after = Next(start);
    size_t to = k;
    sPoint centre{}, meet{};
    if (!reversed && after && k >= 2 &&
        SameCircle(seq[k - 2].Source->Point, seq[k - 1].Source->Point, seq[k - 2].Bulge, start->Point, after->Point,
                   start->Bulge, &centre)) {
      // The row's first vertex becomes the start of the merged arc, keeping its own special bays.
      start->Bulge = BulgeOnCircle(centre, start->Bulge, seq[k - 2].Source->Point, after->Point);
      start->Point = seq[k - 2].Source->Point;
      segmentVertex.push_back({seq[k - 2].Segment, start});
      // Both vertices of the other row's last segment are skipped: the moved start vertex replaces
      // the first, and the second now lies inside the merged arc.
      to = k - 2;
    } else if (after && k >= 2 && start->Bulge == 0.0 && seq[k - 2].Bulge == 0.0 &&
               JoinPointAhead(after->Point, start->Point, seq[k - 2].Source->Point, seq[k - 1].Source->Point,
                              &meet)) {
      meet.z = start->Point.z;
      start->Point = meet;
      to = k - 1;
    }
    // Each insertion goes to the very front, so the sequence is walked backwards to come out in
    // order. The test precedes the decrement, so the unsigned index does not wrap when nothing is
    // left to insert.
    for (size_t i = to; i-- > 0;)
      if (RowVertex *made = AddJoinVertex(row, seq[i], true)) segmentVertex.push_back({seq[i].Segment, made});
  }
  // Comes last because the positions given to the special bays count the vertices inserted above.
  BringSpecialBays(row, other, reversed, segmentVertex);
}

// Kerb angles are in thousandths of a degree. Seen from a row running the other way an angle
// becomes its supplement: 60000 turns into 120000, and 90000 stays.
int32_t MirroredAngle(int32_t angle) { return std::abs(180000 - angle); }

}  // namespace

// ---- Follow points --------------------------------------------------------------------------------------

double AngleOfFollowPoint(const FollowPts *point) {
  // The start tangent is the chord turned back by half the sweep: chord 0 with bulge 1 leaves at
  // -90 degrees. The last point starts no segment and answers 0.
  const FollowPts *next = NextPoint(point);
  if (!point || !next) return 0.0;
  return modAngle(CalcAngle(&point->Point, &next->Point) - 2 * std::atan(point->Bulge));
}

// Leaves an empty list that can be filled again. The loop ends because RemoveFromList moves Head
// on, so unlinking has to come before the release.
void DropFollowPoints(LinkedList *chain) {
  if (!chain) return;
  while (chain->Head) {
    void *p = chain->Head;
    RemoveFromList(p);
    RELEASE_RECORD(p);
  }
  chain->Tail = nullptr;
}

// Appends one edge point per road point to edge, with positive distances to the left of the road's
// direction. When memory runs out the whole edge is dropped, so a caller has nothing of it to
// free.
int32_t OffsetFollowPoints(const LinkedList *roadLine, double distance, LinkedList *edge) {
  if (!roadLine || !edge || !roadLine->Head) return -1;
  for (auto *p = static_cast<const FollowPts *>(roadLine->Head); p; p = NextPoint(p)) {
    auto *made = static_cast<FollowPts *>(ALLOCATE_RECORD(STRUCTID_FollowPts, int32_t(sizeof(FollowPts))));
    if (!made) {
      DropFollowPoints(edge);
      return -1;
    }
    CopyListStruct(made, p);
    const bool first = !p->Header.Prev, last = !p->Header.Next;
    // A lone point has no direction to offset along, so its copy stays in place, as it does for
    // distance 0.
    if (distance != 0.0 && !(first && last)) {
      if (first || last) {
        const double direction = first ? AngleOfFollowPoint(p) : ArrivingAngle(p);
        made->Point = Along(p->Point, distance, direction + GEN_HALF_PI);
      } else {
        const double in = ArrivingAngle(p), out = AngleOfFollowPoint(p);
        const double bisector = MidAngle(in, out) + GEN_HALF_PI;
        // At a corner the point moves along the bisector far enough to keep the full distance from
        // both segments. Turning from 0 to 90 degrees at distance 10, the bisector is 135, s is
        // 0.707 and the point moves 14.14, to (-10, 10). Where the road doubles back s can be 0,
        // and the plain distance avoids the division.
        const double s = std::sin(bisector - out);
        made->Point = Along(p->Point, s == 0.0 ? distance : distance / s, bisector);
      }
    }
    AddToLList(made, edge);
  }
  return 1;
}

// ---- Crossings and trims --------------------------------------------------------------------------------

int32_t IntersectRowSegmentWithFollowSegment(const ParkingVertexDetails *vertex, const FollowPts *roadPoint,
                                             sPoint *hit) {
  const RowVertex *n = Next(vertex);
  const FollowPts *r = NextPoint(roadPoint);
  if (!vertex || !n || !r || !hit) return 0;
  if (vertex->Bulge == 0.0) {
    sPoint p{};
    if (LinesIntersectWithinLength(&vertex->Point, &n->Point, &roadPoint->Point, &r->Point, &p) != 1) return 0;
    *hit = p;
    return 1;
  }
  const sPoint pair[2] = {roadPoint->Point, r->Point};
  sPoint out[2] = {};
  // A line can cross an arc twice; the first point reported is used. hit is left untouched when
  // there is no crossing.
  if (IntersectLineAndBulgeArc(pair, &vertex->Point, &n->Point, vertex->Bulge, out) < 1) return 0;
  *hit = out[0];
  return 1;
}

// Answers the first hit in row order, then edge order, which need not be the nearest to the row's
// start. Output pointers may be null and are written only when a crossing is found.
int32_t FindRoadCutCrossing(const ParkingRowDetails *row, const LinkedList *edge, int32_t *segmentIndex,
                            int32_t *keepStart, sPoint *point, double *angle) {
  if (!row || !edge) return 0;
  const RowVertex *first = FirstVertex(row), *last = LastVertex(row);
  const double tolerance = kRoadCutEndTolerance * ParkingRowFactor(row);
  const double toleranceSQRD = tolerance * tolerance;
  int32_t index = 0;
  for (const RowVertex *v = first; Next(v); v = Next(v), ++index) {
    for (auto *e = static_cast<const FollowPts *>(edge->Head); NextPoint(e); e = NextPoint(e)) {
      sPoint hit{};
      if (IntersectRowSegmentWithFollowSegment(v, e, &hit) != 1) continue;
      // A trimmed row ends on the edge that cut it and would be found again and again. Once
      // marked, hits in the first or last segment closer than the tolerance to that end are passed
      // over: with factor 1, those within 1000 units.
      if (row->RoadCutMark) {
        if (v == first && Distance2DSQRD(&hit, &first->Point) < toleranceSQRD) continue;
        if (Next(v) == last && Distance2DSQRD(&hit, &last->Point) < toleranceSQRD) continue;
      }
      const double edgeDirection = AngleOfFollowPoint(e);
      if (segmentIndex) *segmentIndex = index;
      if (point) *point = hit;
      if (angle) *angle = modAngle(edgeDirection - RowDirectionAt(v, hit));
      // Tells on which side of the edge the crossed segment starts: left of it, or in line with
      // it, gives 1. For an edge running east, a start vertex to the north lies at +90 degrees and
      // gives 1, one to the south at -90 and gives 0.
      if (keepStart) *keepStart = modAngle(CalcAngle(&e->Point, &v->Point) - edgeDirection) >= 0 ? 1 : 0;
      return 1;
    }
  }
  return 0;
}

// Cuts segment i (0-based) at point and removes everything on one side: keepStart keeps the
// vertices up to the cut, otherwise those from the cut on. An index past the last segment answers
// -1 with the row unchanged.
int32_t TrimParkingRowAtCut(ParkingRowDetails *row, int32_t i, int32_t keepStart, const sPoint *point, double angle) {
  if (!row || !point) return -1;
  RowVertex *v = FirstVertex(row);
  for (int32_t k = 0; v && k < i; ++k) v = Next(v);
  RowVertex *n = Next(v);
  if (!v || !n) return -1;
  sPoint at = *point;
  double bulge = v->Bulge;
  if (!keepStart) {
    // The shortened arc's bulge is worked out from the untrimmed end points, so this must precede
    // moving the vertex.
    if (v->Bulge != 0.0) TrimmedBulgeArcBulge(&v->Point, &n->Point, v->Bulge, &at, &n->Point, &bulge, 0.0);
    while (FirstVertex(row) != v) DeleteParkingRowVertex(row, FirstVertex(row));
    // The cut changes the vertex in plan only; its elevation stays.
    at.z = v->Point.z;
    v->Point = at;
    v->Bulge = bulge;
    // The two sides meet the road at supplementary angles: a cut at 60 degrees gives side 0 60 and
    // side 1 120.
    row->Sides[0].StartCurbAngle = DBAngle(angle);
    row->Sides[1].StartCurbAngle = DBAngle(GEN_PI - angle);
    row->StartCurbAnglesLocked = 1;
  } else {
    if (v->Bulge != 0.0) TrimmedBulgeArcBulge(&v->Point, &n->Point, v->Bulge, &v->Point, &at, &bulge, 0.0);
    while (LastVertex(row) != n) DeleteParkingRowVertex(row, LastVertex(row));
    at.z = n->Point.z;
    n->Point = at;
    // The vertex at the cut is now the last one and starts no segment, so its bulge is cleared;
    // the trimmed bulge belongs to v.
    n->Bulge = 0.0;
    v->Bulge = bulge;
    row->Sides[0].EndCurbAngle = DBAngle(angle);
    row->Sides[1].EndCurbAngle = DBAngle(GEN_PI - angle);
    row->EndCurbAnglesLocked = 1;
  }
  return 1;
}

// ---- The road cut ---------------------------------------------------------------------------------------

int32_t InsertParkingRoadCut(DrawingSettings *settings, const LinkedList *roadLine) {
  int32_t alignment = 1;
  double width = 0;
  // An answer other than 1 goes back to the caller unchanged, and no row is touched.
  const int32_t answer = ShowAccessRoadDialog(nullptr, settings, &alignment, &width);
  if (answer != 1) return answer;
  if (width == 0.0) return -1;
  // Every row of a drawing takes the drawing's distance factor: the first live row tells it.
  const std::vector<ParkingRowDetails *> rows = LiveRows(settings);
  const double factor = rows.empty() ? 1.0 : ParkingRowFactor(rows.front());
  return CutParkingRowsForRoad(settings, roadLine, width * factor, alignment);
}

int32_t CutParkingRowsForRoad(DrawingSettings *settings, const LinkedList *roadLine, double width, int32_t alignment) {
  if (!settings || !roadLine || CountLListElements(roadLine) < 2) return -1;
  std::vector<ParkingRowDetails *> rows = LiveRows(settings);
  if (rows.empty()) return -1;
  // Offsets are positive to the left, so with a positive width edge A is the road's left edge and
  // B its right. For width 6000, alignment 1 gives 3000 and -3000, 0 gives 0 and -6000, and other
  // values 6000 and 0.
  double offsetA = width, offsetB = 0;
  if (alignment == 1) {
    offsetA = width / 2;
    offsetB = -width / 2;
  } else if (alignment == 0) {
    offsetA = 0;
    offsetB = -width;
  }
  LinkedList edgeA{}, edgeB{};
  if (OffsetFollowPoints(roadLine, offsetA, &edgeA) != 1 || OffsetFollowPoints(roadLine, offsetB, &edgeB) != 1) {
    // A failed offset has already emptied its own edge, so only edge A can still hold points.
    DropFollowPoints(&edgeA);
    return -1;
  }
  // Marks left from an earlier cut would keep a row from being opened, hide crossings near its
  // ends and have it saved needlessly.
  for (auto *h = static_cast<StructHeader *>(settings->EntityList.Head); h; h = static_cast<StructHeader *>(h->Next))
    if (ParkingRowDetails *row = AsParkingRow(h)) row->RoadCutMark = 0;

  char16_t title[256] = {}, text[256] = {};
  GetPNCoreString(kCalculatingText, title, int32_t(sizeof title), nullptr, nullptr, nullptr, nullptr);
  GetPNCoreString(kCheckingRowsText, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
  int32_t range = int32_t(rows.size()) + 1, position = 0;
  ShowPleaseWaitDialog(nullptr, title, text, range);
  bool failed = false;
  for (ParkingRowDetails *row : rows) {
    if (IsPleaseWaitDialogCancelling()) break;
    UpdatePleaseWaitDialog(++position);
    // Caps the trims per edge in case crossings keep turning up: a row of 4 vertices has 3
    // segments, so each edge trims at most six times.
    const int32_t segments = std::max(0, CountLListElements(&row->Vertices) - 1);
    int32_t triesA = 0, triesB = 0;
    for (;;) {
      // Both crossings are taken from the row before either trim. The copy below is made from that
      // same state, so b's segment index fits it as well.
      const Crossing a = FindCrossing(row, &edgeA), b = FindCrossing(row, &edgeB);
      if (!a.Found && !b.Found) break;
      if ((a.Found && triesA > segments + 2) || (b.Found && triesB > segments + 2)) break;
      // With only one edge crossed, the row ends inside the road and is trimmed in place. With
      // both crossed, the row keeps the part beyond edge A and the copy the part beyond edge B.
      ParkingRowDetails *far = row;
      if (a.Found && b.Found) {
        void *copy = nullptr;
        if (CopyMelbrinCadEntity(&copy, row, 0) != 1 || !AsParkingRow(copy)) {
          // Without the copy the part beyond the road cannot be kept: the row stays whole.
          failed = true;
          break;
        }
        far = AsParkingRow(copy);
        InsertMelbrinCadEntityIntoDwgOrSaveUndoData(far);
        // Set by hand so that OpenOnce skips the freshly inserted copy while the closing loop
        // still saves it.
        far->RoadCutMark = 1;
      }
      const RowShape before = ShapeOf(row);
      const RowShape farBefore = ShapeOf(far);
      if (a.Found) {
        ++triesA;
        OpenOnce(row);
        TrimParkingRowAtCut(row, a.Segment, a.KeepStart, &a.Point, a.Angle);
        RecalcParkingRow(row);
      }
      if (b.Found) {
        ++triesB;
        OpenOnce(far);
        // The choice is inverted because KeepStart refers to the left of an edge, and at edge B
        // the left is the road itself: the part to its right stays.
        TrimParkingRowAtCut(far, b.Segment, b.KeepStart ? 0 : 1, &b.Point, b.Angle);
        RecalcParkingRow(far);
      }
      UpdatePleaseWaitDialog(position);
      ++range;
      // A pass that moved no end and removed no vertex would find the same crossing again, so it
      // ends the work on this row.
      if (ShapeOf(row) == before && (far == row || ShapeOf(far) == farBefore)) break;
    }
  }
  KillPleaseWaitDialog();
  DropFollowPoints(&edgeA);
  DropFollowPoints(&edgeB);
  // Runs after a cancel or a failed copy too, so rows already cut are still saved. It walks the
  // drawing's list instead of the snapshot in order to reach the inserted copies.
  for (auto *h = static_cast<StructHeader *>(settings->EntityList.Head); h; h = static_cast<StructHeader *>(h->Next))
    if (ParkingRowDetails *row = AsParkingRow(h); row && row->RoadCutMark) SaveParkingRowToDrawing(row);
  return failed ? -1 : 1;
}

// ---- Joins ----------------------------------------------------------------------------------------------

int32_t JoinParkingRows(ParkingRowDetails *row, ParkingRowDetails **otherRow) {
  ParkingRowDetails *other = otherRow ? *otherRow : nullptr;
  if (!row || !other) return 1;
  if (row == other) {
    DisplayCADResourceIDText(kJoinItselfText, nullptr, nullptr, nullptr, nullptr);
    return -1;
  }
  const RowVertex *of = FirstVertex(other), *ol = LastVertex(other);
  if (!FirstVertex(row)) {
    CloneParkingRow(row, other, 0, 0);
  } else if (of && of != ol) {
    const RowVertex *rf = FirstVertex(row), *rl = LastVertex(row);
    // The order matches the cases of the switch. For a row from (0,0) to (10,0) and another from
    // (11,0) to (20,0) the squares are 121, 400, 1 and 100, so end-start is picked. On a tie the
    // earlier case wins.
    const double d[4] = {Distance2DSQRD(&rf->Point, &of->Point), Distance2DSQRD(&rf->Point, &ol->Point),
                         Distance2DSQRD(&rl->Point, &of->Point), Distance2DSQRD(&rl->Point, &ol->Point)};
    int32_t pick = 0;
    for (int32_t i = 1; i < 4; ++i)
      if (d[i] < d[pick]) pick = i;
    ParkingRowSideDetails *s = row->Sides;
    const ParkingRowSideDetails *o = other->Sides;
    // The joined row's new end is the other row's far end, so its kerb angles come from there.
    // Where like ends meet, the other row is run backwards, and its sides are swapped and its
    // angles mirrored.
    switch (pick) {
      case 0:  // start-start
        s[0].StartCurbAngle = MirroredAngle(o[1].EndCurbAngle);
        s[1].StartCurbAngle = MirroredAngle(o[0].EndCurbAngle);
        JoinVertexLists(row, other, true, true);
        break;
      case 1:  // start-end
        s[0].StartCurbAngle = o[0].StartCurbAngle;
        s[1].StartCurbAngle = o[1].StartCurbAngle;
        JoinVertexLists(row, other, true, false);
        break;
      case 2:  // end-start
        s[0].EndCurbAngle = o[0].EndCurbAngle;
        s[1].EndCurbAngle = o[1].EndCurbAngle;
        JoinVertexLists(row, other, false, false);
        break;
      default:  // end-end
        s[0].EndCurbAngle = MirroredAngle(o[1].StartCurbAngle);
        s[1].EndCurbAngle = MirroredAngle(o[0].StartCurbAngle);
        JoinVertexLists(row, other, false, true);
        break;
    }
  }
  // Only now may the other row go, since the vertices and special bays above were copied straight
  // from its records.
  DeleteMelbrinCadEntity(reinterpret_cast<MelbrinCadEntity **>(otherRow));
  RecalcParkingRow(row);
  SaveParkingRowToDrawing(row);
  return 1;
}
