/*
** Constant offsets of polylines (see DWG_PolylineOffsets.h): the corner-by-corner walk shared with the
** variable offset (open, or round a ring), its corner and bulge constructions, the loop and end
** clean-up, the edge of the strips that stands in for them on folded straight open lines, the section
** offset and the radial move of vertices on a circle. Owns no record; the walk's
** vertex, piece and loop-pair lists are calloc blocks freed by the walk that made them, on every path.
**
** All geometry here is plan geometry: points built by the offset get z 0, and the source's heights
** never enter a distance.
*/
#include "dwg/DWG_PolylineOffsets.h"

#include "clay/CLAY_LIST.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineWalks.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"
#include "general/GEN_POINTERMAP.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

// Two vertices of the offset walk closer in plan than this part of the offset distance are one corner:
// a step that much smaller than the offset cannot show in it, at whatever size the design is drawn.
constexpr double kDistinctPart = 1e-4;

// The source's preparation when asked to simplify it (SimplifysPLine): duplicate points and chord runs
// taken for arcs by parts of the source's size, straight triples by the sine of their turn.
constexpr double kSimplifyDuplicatePart = 1e-4;
constexpr double kSimplifySagittaPart = 1e-2;
constexpr double kSimplifyStraightness = 1e-4;

// Whether two points are at least the tolerance apart in plan and further apart than the rounding of
// their coordinates (the floor for a tolerance of nothing, and far from the origin).
bool PlanDistinct(const sPoint &a, const sPoint &b, double tolerance) {
  const double apart = Distance2D(&a, &b);
  return apart >= tolerance && apart > LengthTolerance(0.0, PlanMagnitude({&a, &b}));
}

sPoint PlanOf(const sPoint &p) { return sPoint{p.x, p.y, 0.0}; }

double PlanDot(const sPoint &a, const sPoint &b) { return a.x * b.x + a.y * b.y; }

sPoint PlanDifference(const sPoint &to, const sPoint &from) { return sPoint{to.x - from.x, to.y - from.y, 0.0}; }

// p moved by the unit vector times the distance, z 0.
sPoint Moved(const sPoint &p, const sPoint &unit, double distance) {
  return sPoint{p.x + unit.x * distance, p.y + unit.y * distance, 0.0};
}

// Of the points found, the one nearer to q; on equal distances the second.
sPoint NearerTo(const sPoint *points, int32_t count, const sPoint &q) {
  if (count < 2) return points[0];
  return Distance2D(&points[0], &q) < Distance2D(&points[1], &q) ? points[0] : points[1];
}

// Appends a plain offset vertex (z 0, tags 0); null when no vertex could be made.
sPLineVertex *AppendOffsetPoint(sPLine *O, const sPoint &p, double bulge) {
  const sPoint plan = PlanOf(p);
  return AddsPLineVertexIfNew(O, &plan, bulge, 0.0);
}

// The unit tangent at the end of the segment from -> to with the bulge; zero when it has no length.
sPoint TangentAtEndOf(const sPoint &from, const sPoint &to, double bulge) {
  sPoint t{0.0, 0.0, 0.0};
  PolylineSegmentTangentSPoint(&from, &to, bulge, false, &t);
  return t;
}

sPoint TangentAtEnd(const sPLineVertex *from, const sPLineVertex *to) {
  return TangentAtEndOf(from->Point, to->Point, from->Bulge);
}

// Hands out the segment v-vn and the crossing point x of a crossing search (each output optional).
bool ReportCrossing(sPLineVertex *v, sPLineVertex *vn, const sPoint &x, sPLineVertex **start, sPLineVertex **end,
                    sPoint *point) {
  if (start) *start = v;
  if (end) *end = vn;
  if (point) *point = x;
  return true;
}

}  // namespace

// ---- Distinct vertices -----------------------------------------------------------------------------

sPLineVertex *NextDistinctsPLineVertex(const sPLineVertex *vertex, double tolerance) {
  if (!vertex) return nullptr;
  for (sPLineVertex *v = vertex->Next; v; v = v->Next)
    if (PlanDistinct(v->Point, vertex->Point, tolerance)) return v;
  return nullptr;
}

sPLineVertex *PreviousDistinctsPLineVertex(const sPLineVertex *vertex, double tolerance) {
  if (!vertex) return nullptr;
  for (sPLineVertex *v = vertex->Prev; v; v = v->Prev)
    if (PlanDistinct(v->Point, vertex->Point, tolerance)) return v;
  return nullptr;
}

int32_t CountDistinctsPLineVertices(const sPLineVertex *first, const sPLineVertex *last, double tolerance) {
  int32_t count = 0;
  for (const sPLineVertex *v = first; v; v = NextDistinctsPLineVertex(v, tolerance)) {
    ++count;
    if (v == last) break;
  }
  return count;
}

// ---- Segments and bulges ---------------------------------------------------------------------------

bool OffsetsPLineLineSegment(const sPLineVertex *A, const sPLineVertex *B, double distance, sPoint *start,
                             sPoint *end) {
  if (!A || !B || A->Bulge != 0.0) return false;
  sPoint normal;
  if (!PolylineSegmentNormal(A, B, true, true, &normal)) return false;
  if (start) *start = Moved(A->Point, normal, distance);
  if (end) *end = Moved(B->Point, normal, distance);
  return true;
}

bool OffsetsPLineArcCircle(const sPLineVertex *A, const sPLineVertex *B, double distance, sPoint *centre,
                           double *radius) {
  if (!A || !B || A->Bulge == 0.0) return false;
  sPoint c;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&A->Point, &B->Point, A->Bulge, &c, &r)) return false;
  // A positive distance moves right of travel: away from the centre of an anticlockwise arc.
  const double offsetRadius = A->Bulge < 0.0 ? std::fabs(r) - distance : std::fabs(r) + distance;
  if (centre) *centre = c;
  if (radius) *radius = offsetRadius;
  return offsetRadius >= 0.0;
}

bool OffsetArcBulge(const sPLineVertex *source, const sPoint *centre, const sPoint *start, const sPoint *end,
                    double radius, double *bulge) {
  if (!source || !centre || !start || !end || !(radius > 0.0)) return false;
  const double half = Distance2D(start, end) / 2.0;
  if (half > radius + LengthTolerance(radius, PlanMagnitude({start, end, centre}))) return false;
  // The sweep at the centre from start to end in the source arc's sense. Choosing between the minor and
  // the major arc by where the minor arc's centre lies fails near a half circle, where both centres
  // come within any tolerance of each other; the angle does not.
  const sPoint a = PlanDifference(*start, *centre), b = PlanDifference(*end, *centre);
  double sweep = std::atan2(a.x * b.y - a.y * b.x, PlanDot(a, b));  // anticlockwise, in (-pi, pi]
  const bool anticlockwise = source->Bulge > 0.0;
  if (anticlockwise && sweep < 0.0) sweep += GEN_TWO_PI;
  if (!anticlockwise && sweep > 0.0) sweep -= GEN_TWO_PI;
  // Of a source arc of a quarter circle at most, an end a little behind the start, by less than the
  // source turns, is a short offset running back against its source (the corners of a short, gently
  // curved piece between rough neighbours crossed over): a fold for the loop clean-up to take out, not
  // the offset going nearly all round.
  const double turned = 4.0 * std::atan(source->Bulge);
  const double back = sweep - std::copysign(GEN_TWO_PI, sweep);
  if (std::fabs(turned) <= GEN_PI / 2.0 && std::fabs(back) < std::fabs(turned)) sweep = back;
  if (bulge) *bulge = std::tan(sweep / 4.0);
  return true;
}

bool ArcJoinBulge(const sPoint *start, const sPoint *end, const sPoint *corner, const sPoint *tangent, double *bulge) {
  if (!start || !end || !corner || !tangent) return false;
  // Plan copies: the corner is a source vertex and may carry a height, which must not lengthen the
  // distance to the chord (the radius is a plan distance too).
  const sPoint s = PlanOf(*start), e = PlanOf(*end), k = PlanOf(*corner);
  const double R = Distance2D(&k, &s);
  if (!(R > 0.0)) return false;
  const double h = R - ProjectedPointOntoLineDistance(&s, &e, &k);
  if (!(h > 0.0)) return false;
  const double chord = Distance2D(&e, &s);
  if (!(chord > 0.0)) return false;
  double b = 2.0 * h / chord;
  const sPoint ks = PlanDifference(s, k), se = PlanDifference(e, s);
  if (ks.x * se.y - ks.y * se.x < 0.0) b = -b;
  if (PlanDot(PlanDifference(e, k), *tangent) < 0.0) b = -std::tan((GEN_TWO_PI - 4.0 * std::atan(b)) / 4.0);
  if (bulge) *bulge = b;
  return true;
}

// ---- Corners ---------------------------------------------------------------------------------------

namespace {

// The corner at B between the segments A -> B (A's bulge) and B -> C (B's bulge): OffsetsPLineCorner
// with the vertex after B given, so that a ring can close over its last vertex.
bool CornerOf(const sPLineVertex *A, const sPLineVertex *B, const sPLineVertex *C, double distance, sPoint *point,
              double *r1, double *r2, sPoint *c1, sPoint *c2, bool *arcJoin, sPoint *second) {
  const sPoint zero{0.0, 0.0, 0.0};
  sPoint p = zero, centre1 = zero, centre2 = zero, join = zero;
  double radius1 = 0.0, radius2 = 0.0;
  bool joined = false;
  auto write = [&]() {
    if (point) *point = PlanOf(p);
    if (r1) *r1 = radius1;
    if (r2) *r2 = radius2;
    if (c1) *c1 = centre1;
    if (c2) *c2 = centre2;
    if (arcJoin) *arcJoin = joined;
    if (second) *second = PlanOf(join);
  };
  write();
  if (!A || !B) return false;

  sPoint S1 = zero, E1 = zero, S2 = zero, E2 = zero;
  const bool firstStraight = A->Bulge == 0.0;
  if (firstStraight ? !OffsetsPLineLineSegment(A, B, distance, &S1, &E1)
                    : !OffsetsPLineArcCircle(A, B, distance, &centre1, &radius1)) {
    write();
    return false;
  }
  if (!C) {
    write();
    return false;
  }
  const bool secondStraight = B->Bulge == 0.0;
  if (secondStraight ? !OffsetsPLineLineSegment(B, C, distance, &S2, &E2)
                     : !OffsetsPLineArcCircle(B, C, distance, &centre2, &radius2)) {
    write();
    return false;
  }

  // The natural offset of B for the first segment decides between two meeting points.
  sPoint normal;
  PolylineSegmentNormal(A, B, false, true, &normal);
  const sPoint q = Moved(B->Point, normal, distance);
  const sPoint b = PlanOf(B->Point);
  const double joinRadius = std::fabs(distance);
  sPoint found[2];
  int32_t within[2] = {0, 0};
  bool ok = true;

  if (firstStraight && secondStraight) {
    // Parallel lines only meet at a shared end; two straight segments get neither arc join nor mitre limit.
    // Segments that turn by little meet ill-conditioned, the more so the less they turn (chords of a gentle
    // curve meet at a sine of 1e-3, and the rounding of their offset ends, far from the origin or in fine
    // units, slides the meeting point along the line by a thousand times itself, even behind B's offset,
    // and the offset folds back on itself). Up to a sine of 1e-2 (0.57 degrees) their mitre is formed from
    // the two unit normals at B instead: the same point, which the rounding moves no more than it moves B.
    const double d1x = B->Point.x - A->Point.x, d1y = B->Point.y - A->Point.y;
    const double d2x = C->Point.x - B->Point.x, d2y = C->Point.y - B->Point.y;
    const double lengths = std::hypot(d1x, d1y) * std::hypot(d2x, d2y);
    sPoint normal2;
    const bool haveNormal2 = PolylineSegmentNormal(B, C, true, true, &normal2);
    const double cosine = haveNormal2 ? normal.x * normal2.x + normal.y * normal2.y : -1.0;
    // Segments that turn back to within 0.0014 radians of a half turn have their offset lines meet over a
    // thousand distances off: a reversal, whatever the size.
    const bool reverses = !(1.0 + cosine > 1e-6);
    if (lengths > 0.0 && d1x * d2x + d1y * d2y > 0.0 && std::fabs(d1x * d2y - d1y * d2x) < 1e-2 * lengths &&
        haveNormal2) {
      const double k = distance / (1.0 + cosine);
      p = sPoint{b.x + k * (normal.x + normal2.x), b.y + k * (normal.y + normal2.y), 0.0};
    } else if (!(haveNormal2 && reverses) && Intersect2Lines2D(&S1, &E1, &S2, &E2, &found[0]) != 0) {
      p = found[0];
    } else if (!reverses) {
      // Lines that the meeting calls parallel only through the rounding of their coordinates (short
      // segments far from the origin): segments that do not turn back meet where the unit normals put them.
      const double k = distance / (1.0 + cosine);
      p = sPoint{b.x + k * (normal.x + normal2.x), b.y + k * (normal.y + normal2.y), 0.0};
    } else if (!PlanDistinct(S2, E1, kDistinctPart * std::fabs(distance))) {
      p = q;
    } else {
      ok = false;  // the segments reverse
    }
  } else if (firstStraight) {
    const int32_t count = IntersectLineAndCircle(&S1, &E1, &centre2, radius2, found, within);
    if (count > 0) {
      p = NearerTo(found, count, q);
    } else if (IntersectLineAndCircle(&S1, &E1, &b, joinRadius, found, within) == 1) {
      p = found[0];
      sPoint touch[2];
      if (IntersectCircleAndCircle(&b, joinRadius, &centre2, radius2, touch) == 1) {
        joined = true;
        join = touch[0];
      } else {
        ok = false;
      }
    } else {
      ok = false;
    }
  } else if (secondStraight) {
    const int32_t count = IntersectLineAndCircle(&S2, &E2, &centre1, radius1, found, within);
    if (count > 0) {
      p = NearerTo(found, count, q);
    } else if (IntersectLineAndCircle(&S2, &E2, &b, joinRadius, found, within) == 1) {
      join = found[0];
      sPoint touch[2];
      if (IntersectCircleAndCircle(&b, joinRadius, &centre1, radius1, touch) == 1) {
        p = touch[0];
        joined = true;
      } else {
        ok = false;
      }
    } else {
      ok = false;
    }
  } else {
    const int32_t count = IntersectCircleAndCircle(&centre1, radius1, &centre2, radius2, found);
    if (count > 0) {
      p = NearerTo(found, count, q);
    } else if (Distance2D(&centre1, &centre2) <=
               LengthTolerance(radius1 + radius2, PlanMagnitude({&centre1, &centre2}))) {
      // Arcs of one circle (centres that coincide by the length rule of the circles, the rule by which
      // the circles were found not to meet): the corner lies on the offset circle towards the shared vertex.
      sPoint u = PlanDifference(b, centre1);
      sPointNormalize2D(&u);
      p = Moved(centre1, u, radius1);
    } else {
      sPoint touch1[2], touch2[2];
      if (IntersectCircleAndCircle(&b, joinRadius, &centre1, radius1, touch1) == 1 &&
          IntersectCircleAndCircle(&b, joinRadius, &centre2, radius2, touch2) == 1) {
        p = touch1[0];
        join = touch2[0];
        joined = true;
      } else {
        ok = false;
      }
    }
  }
  if (!ok) {
    p = zero;
    join = zero;
    joined = false;
  }
  write();
  return ok;
}

}  // namespace

bool OffsetsPLineCorner(const sPLineVertex *A, const sPLineVertex *B, double distance, sPoint *point, double *r1,
                        double *r2, sPoint *c1, sPoint *c2, bool *arcJoin, sPoint *second) {
  const sPLineVertex *C = B ? NextDistinctsPLineVertex(B, kDistinctPart * std::fabs(distance)) : nullptr;
  return CornerOf(A, B, C, distance, point, r1, r2, c1, c2, arcJoin, second);
}

// ---- The whole offset ------------------------------------------------------------------------------

namespace {

// Where each vertex named by the loop-pair list stands in it, so that a cut clears the vertices it drops
// without scanning the whole list for each (which made the loop removal quadratic in the loops). A
// vertex starts at most one run and ends at most one, so one map each suffices; when a map cannot be
// made or filled, the clearing scans the list instead.
struct LoopPairIndex {
  sPointerMap Starts, Ends;
};
bool MakeLoopPairIndex(LoopPairIndex *index, const sOffsetLoopPair *pairs, int32_t pairCount);
void ClearPairVertex(const sPLineVertex *vertex, sOffsetLoopPair *pairs, int32_t pairCount,
                     const LoopPairIndex *index);
int32_t CutOffsetLoop(sPLine *offset, sPLineVertex *a, sPLineVertex *b, double distance, sOffsetLoopPair *pairs,
                      int32_t pairCount, int32_t *removed, const LoopPairIndex *index);

// The offset of one source segment in the output: from the output vertex Start to the corner vertex End
// (an arc join at the segment's end vertex follows End), the source vertex the segment starts at, and
// whether the offset runs against the source (the tangents at the ends of both point apart).
struct OffsetPiece {
  sPLineVertex *Start;
  sPLineVertex *End;
  const sPLineVertex *Source;
  bool Reversed;
};

// Visits the distinct vertices of a walk from first to last (visit(index, vertex)) and returns their
// number, vertices closer than the tolerance being one. A last vertex within the tolerance of the
// distinct vertex before it, which the distinct walk would step over (and run on past it), ends the
// walk in that vertex's place.
template <typename Visit>
int32_t VisitWalkVertices(const sPLineVertex *first, const sPLineVertex *last, double tolerance, Visit visit) {
  int32_t count = 0;
  for (const sPLineVertex *v = first; v;) {
    const sPLineVertex *next = NextDistinctsPLineVertex(v, tolerance);
    bool lastSkipped = false;
    if (v != last)
      for (const sPLineVertex *u = v->Next; u && u != next && !lastSkipped; u = u->Next) lastSkipped = u == last;
    visit(count, lastSkipped && count > 0 ? last : v);
    ++count;
    if (v == last || lastSkipped) break;
    v = next;
  }
  return count;
}

// Length of the segment from -> to with the bulge: the chord, or the arc's length.
double SegmentLength(const sPoint &from, const sPoint &to, double bulge) {
  const double chord = Distance2D(&from, &to);
  if (bulge == 0.0 || chord == 0.0) return chord;
  const double half = 2.0 * std::atan(std::fabs(bulge));  // half the included angle
  return chord * half / std::sin(half);
}

// Moves the output's first vertex to its end until `start` is first (nothing when start is not in it).
void RotateOffsetRing(sPLine *O, sPLineVertex *start) {
  sPLineVertex *v = O->GetFirstVertex();
  while (v && v != start) v = v->Next;
  if (!v) return;
  while (O->GetFirstVertex() != start) {
    sPLineVertex *head = O->GetFirstVertex();
    RemoveFromList(head);
    AddToLList(head, &O->Vertices);
  }
}

// Opens the ring in the middle of its longest output segment that runs with its source (on equal
// lengths the one starting at the lowest x, then y, so that every start of the source chooses alike):
// the list then runs from a split vertex S round the ring to a copy of it, and loop cuts never need to
// search across its ends. *split and *copy receive the two vertices; false when no such segment or
// vertex exists. *opened receives the index of the piece split.
bool OpenOffsetRing(sPLine *O, const OffsetPiece *pieces, int32_t count, sPLineVertex **split, sPLineVertex **copy,
                    int32_t *opened) {
  sPLineVertex *best = nullptr;
  double bestLength = -1.0;
  const int32_t limit = O->Vertexes();
  for (int32_t k = 0; k < count; ++k) {
    if (pieces[k].Reversed) continue;
    int32_t steps = 0;
    for (sPLineVertex *v = pieces[k].Start; v && v != pieces[k].End && steps <= limit; ++steps) {
      sPLineVertex *w = v->Next ? v->Next : O->GetFirstVertex();
      const double length = SegmentLength(v->Point, w->Point, v->Bulge);
      const bool lower = best && (v->Point.x < best->Point.x ||
                                  (v->Point.x == best->Point.x && v->Point.y < best->Point.y));
      if (length > bestLength || (length == bestLength && lower)) {
        best = v;
        bestLength = length;
        *opened = k;
      }
      v = w;
    }
  }
  if (!best || !(bestLength > 0.0)) return false;
  const sPLineVertex *next = best->Next ? best->Next : O->GetFirstVertex();
  const double dx = next->Point.x - best->Point.x, dy = next->Point.y - best->Point.y;
  const double b = best->Bulge;
  // The middle of the arc lies the sagitta (b / 2 of the chord) right of the chord's middle.
  const sPoint middle{(best->Point.x + next->Point.x) / 2.0 + b / 2.0 * dy,
                      (best->Point.y + next->Point.y) / 2.0 - b / 2.0 * dx, 0.0};
  const double half = std::tan(std::atan(b) / 2.0);
  sPLineVertex *end = NewsPLineInsertedVertex(O, best, __FILE__, __LINE__);
  sPLineVertex *start = end ? NewsPLineInsertedVertex(O, end, __FILE__, __LINE__) : nullptr;
  if (!start) {
    if (end) DropsPLineVertex(end);
    return false;
  }
  best->Bulge = half;
  end->Point = middle;
  end->Bulge = 0.0;
  start->Point = middle;
  start->Bulge = half;
  RotateOffsetRing(O, start);
  *split = start;
  *copy = end;
  return true;
}

// Closes the ring opened by OpenOffsetRing: the copy goes, and the split vertex with it, the two halves
// of its segment (on one line or circle whatever the loop cuts did next to them) made one again.
void CloseOffsetRing(sPLine *O, sPLineVertex *split, sPLineVertex *copy) {
  if (O->GetLastVertex() == copy && O->GetFirstVertex() == split && O->Vertexes() >= 4) {
    DropsPLineVertex(copy);
    sPLineVertex *last = O->GetLastVertex();
    last->Bulge = std::tan(std::atan(last->Bulge) + std::atan(split->Bulge));
    DropsPLineVertex(split);
  }
  O->Closed = 1;
}

// Drops the vertices after a up to and including b. Each dropped vertex leaves the pair list, so that no
// later pair names a vertex slot that a cut may hand out again.
void DropOffsetRunAfter(sPLineVertex *a, sPLineVertex *b, sOffsetLoopPair *pairs, int32_t pairCount,
                        const LoopPairIndex *index) {
  for (sPLineVertex *w = a->Next; w;) {
    sPLineVertex *next = w->Next;
    const bool atEnd = w == b;
    ClearPairVertex(w, pairs, pairCount, index);
    DropsPLineVertex(w);
    if (atEnd) break;
    w = next;
  }
}

// The bulge of a quarter circle.
constexpr double kGentleBulge = 0.41421356237309503;

// The carrier of the offset piece from -> to (from's bulge): its line, or its circle, relative to `origin`
// so that far from the origin the meeting of two nearly alike carriers keeps its digits.
struct PieceCarrier {
  bool Arc;
  sPoint Start, End, Centre;
  double Radius;
};
bool CarrierOf(const sPLineVertex *from, const sPLineVertex *to, const sPoint &origin, PieceCarrier *carrier) {
  carrier->Arc = from->Bulge != 0.0;
  carrier->Start = PlanDifference(from->Point, origin);
  carrier->End = PlanDifference(to->Point, origin);
  carrier->Radius = 0.0;
  if (!carrier->Arc) return true;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&carrier->Start, &carrier->End, from->Bulge, &carrier->Centre, &r))
    return false;
  carrier->Radius = std::fabs(r);
  return carrier->Radius > 0.0;
}

// The bulge of the part from -> to of an arc about the centre, the shorter way round (the parts here are
// small).
double ArcPartBulge(const sPoint &centre, const sPoint &from, const sPoint &to) {
  const sPoint a = PlanDifference(from, centre), b = PlanDifference(to, centre);
  return std::tan(std::atan2(a.x * b.y - a.y * b.x, PlanDot(a, b)) / 4.0);
}

// The reversed run a..b of an open offset without a crossing to cut at (a pleat: it runs back a little
// beside the pieces either side and forward again): when the pieces before a and after b meet, lengthened,
// ahead of the piece before and short of the end of the piece after, the run goes and a takes their
// meeting point. Straight pieces meet as lines, worked from the piece before's start, so that far from
// the origin the rounding of the coordinates does not enter it; where either is an arc (a gently curved
// line), as line and circle or two circles, the meeting nearest the run's middle. False, with nothing
// changed, otherwise.
bool MeetAroundOffsetRun(sPLine *, sPLineVertex *a, sPLineVertex *b, sOffsetLoopPair *pairs, int32_t pairCount,
                         const LoopPairIndex *index) {
  sPLineVertex *p = a->Prev, *n = b->Next;
  if (!p || !n) return false;
  // Only gently curved pieces (a quarter circle at most) are lengthened or dropped so.
  const sPLineVertex *v = p;
  for (; v && v != b && std::fabs(v->Bulge) <= kGentleBulge; v = v->Next) {
  }
  if (v != b || std::fabs(b->Bulge) > kGentleBulge) return false;
  if (p->Bulge == 0.0 && b->Bulge == 0.0) {
    const double rx = a->Point.x - p->Point.x, ry = a->Point.y - p->Point.y;
    const double sx = n->Point.x - b->Point.x, sy = n->Point.y - b->Point.y;
    const double qx = b->Point.x - p->Point.x, qy = b->Point.y - p->Point.y;
    const double denominator = rx * sy - ry * sx;
    if (denominator == 0.0) return false;
    const double t = (qx * sy - qy * sx) / denominator, u = (qx * ry - qy * rx) / denominator;
    if (!(t > 0.0 && u < 1.0)) return false;
    DropOffsetRunAfter(a, b, pairs, pairCount, index);
    a->Point = sPoint{p->Point.x + t * rx, p->Point.y + t * ry, 0.0};
    a->Bulge = 0.0;
    return true;
  }
  const sPoint origin = PlanOf(a->Point);
  PieceCarrier before, after;
  if (!CarrierOf(p, a, origin, &before) || !CarrierOf(b, n, origin, &after)) return false;
  sPoint found[2];
  int32_t within[2] = {0, 0};
  const int32_t count =
      !before.Arc  ? IntersectLineAndCircle(&before.Start, &before.End, &after.Centre, after.Radius, found, within)
      : !after.Arc ? IntersectLineAndCircle(&after.Start, &after.End, &before.Centre, before.Radius, found, within)
                   : IntersectCircleAndCircle(&before.Centre, before.Radius, &after.Centre, after.Radius, found);
  if (count < 1) return false;
  const sPoint middle{after.Start.x / 2.0, after.Start.y / 2.0, 0.0};  // between a (the origin) and b
  const sPoint x = NearerTo(found, count, middle);
  // Ahead of the piece before's start and short of the piece after's end, along their chords.
  if (!(PlanDot(PlanDifference(x, before.Start), PlanDifference(before.End, before.Start)) > 0.0 &&
        PlanDot(PlanDifference(after.End, x), PlanDifference(after.End, after.Start)) > 0.0))
    return false;
  if (before.Arc) p->Bulge = ArcPartBulge(before.Centre, before.Start, x);
  const double bulge = after.Arc ? ArcPartBulge(after.Centre, x, after.End) : 0.0;
  DropOffsetRunAfter(a, b, pairs, pairCount, index);
  a->Point = sPoint{origin.x + x.x, origin.y + x.y, 0.0};
  a->Bulge = bulge;
  return true;
}

// The reversed runs of the pieces, in output order from piece `from` on, as loop pairs with the mean
// distance at their ends; cuts each loop and, where the rules ask, drops an uncut straight run. A run
// that reaches the end of an open offset ends at its last vertex.
void CutOffsetLoops(sPLine *O, const OffsetPiece *pieces, int32_t count, int32_t from, const sPLineVertex *lastSource,
                    const cOffsetWalkRules &rules) {
  auto *pairs = static_cast<sOffsetLoopPair *>(std::calloc(size_t(count), sizeof(sOffsetLoopPair)));
  auto *distances = static_cast<double *>(std::calloc(size_t(count), sizeof(double)));
  int32_t pairCount = 0;
  for (int32_t i = 0; pairs && distances && i < count;) {
    const OffsetPiece &first = pieces[(from + i) % count];
    if (!first.Reversed) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j + 1 < count && pieces[(from + j + 1) % count].Reversed) ++j;
    const OffsetPiece &lastReversed = pieces[(from + j) % count];
    const sPLineVertex *after = j + 1 < count ? pieces[(from + j + 1) % count].Source : lastSource;
    if (first.Start != lastReversed.End) {
      pairs[pairCount] = sOffsetLoopPair{first.Start, lastReversed.End};
      distances[pairCount++] = std::fabs((rules.DistanceAt(first.Source) + rules.DistanceAt(after)) / 2.0);
    }
    i = j + 1;
  }
  LoopPairIndex index;
  const bool indexed = pairCount > 0 && MakeLoopPairIndex(&index, pairs, pairCount);
  const LoopPairIndex *used = indexed ? &index : nullptr;
  for (int32_t i = 0; i < pairCount; ++i) {
    sPLineVertex *a = pairs[i].Start, *b = pairs[i].End;
    if (!a || !b) continue;
    int32_t removed = 0;
    if (CutOffsetLoop(O, a, b, distances[i], pairs, pairCount, &removed, used)) continue;
    if (a == b || !O->VertexBelongs(a) || !O->VertexBelongs(b)) continue;
    // No crossing to cut at: a straight run the pieces either side would pass over, were they
    // lengthened to their meeting, goes, and they meet.
    if (MeetAroundOffsetRun(O, a, b, pairs, pairCount, used) || !rules.DropsUncutStraightRuns()) continue;
    // Else a run of straight or gently curved pieces goes whole, but for the end of an open offset,
    // which stays square (the end trimming takes out what lies past it). With the distance changing
    // along, the pieces either side of a fold at a gentle arc need not meet ahead: one lies farther out
    // by the change over the fold. The piece after the run, whose bulge b carries, becomes part of the
    // straight join, so it must be gentle too.
    const sPLineVertex *v = a;
    while (v && v != b && std::fabs(v->Bulge) <= kGentleBulge) v = v->Next;
    if (v != b || std::fabs(b->Bulge) > kGentleBulge) continue;
    if (!b->Next) b = b->Prev;
    if (b == a) continue;
    DropOffsetRunAfter(a, b, pairs, pairCount, used);
    a->Bulge = 0.0;
    // The straight join may still run back against the piece before a, when a lay ahead of where the
    // fold ends: a goes too, back to a corner the join leaves behind.
    while (a->Prev && a->Next && std::fabs(a->Prev->Bulge) <= kGentleBulge &&
           PlanDot(PlanDifference(a->Point, a->Prev->Point), PlanDifference(a->Next->Point, a->Point)) < 0.0) {
      sPLineVertex *before = a->Prev;
      DropOffsetRunAfter(before, a, pairs, pairCount, used);
      before->Bulge = 0.0;
      a = before;
    }
  }
  // Cuts and meetings can leave single pieces (straight, or gently curved) running back against both
  // their neighbours, which no run recorded: they meet around them too.
  for (sPLineVertex *v = O->GetFirstVertex(); v && v->Next;) {
    sPLineVertex *p = v->Prev, *w = v->Next;
    const bool pleat = p && w->Next &&
                       PlanDot(PlanDifference(v->Point, p->Point), PlanDifference(w->Point, v->Point)) < 0.0 &&
                       PlanDot(PlanDifference(w->Point, v->Point), PlanDifference(w->Next->Point, w->Point)) < 0.0;
    if (pleat && MeetAroundOffsetRun(O, v, w, pairs, pairCount, used)) {
      v = p;  // the meeting may make a pleat of the piece before
      continue;
    }
    v = w;
  }
  if (indexed) {
    ReleasePointerMap(&index.Starts);
    ReleasePointerMap(&index.Ends);
  }
  std::free(pairs);
  std::free(distances);
}

// The offset of the whole of one arc segment, and of its corners, at one distance.
class cConstantOffsetRules : public cOffsetWalkRules {
 public:
  explicit cConstantOffsetRules(double distance) : Distance(distance) {}
  double DistanceAt(const sPLineVertex *) const override { return Distance; }
  bool OffsetArc(sPLine *output, const sPLineVertex *from, const sPLineVertex *, const sPoint &end,
                 const sPoint &centre, double radius) const override {
    sPLineVertex *last = output->GetLastVertex();
    double bulge;
    if (!last || !OffsetArcBulge(from, &centre, &last->Point, &end, radius, &bulge)) return false;
    // An offset arc turning more than pi further than its source folds round its centre: no offset.
    if (std::fabs(std::fabs(from->Bulge) - std::fabs(bulge)) > GEN_PI) return false;
    last->Bulge = bulge;
    return true;
  }

 private:
  double Distance;
};

// ---- The offset of a straight open line as the edge of its strips ----------------------------------
//
// On a densely stepped rough line the offset pieces' corners cross over one another far more often than
// the loop cuts can follow: a piece many steps back can still reach over the offset. Where every segment
// is straight, the offset is built instead as the edge of the region within the distance of the source:
// the strip of each segment out to the distance on both sides, the disc of the distance about every
// vertex and the mitre's kite at every corner turning away from the offset side. Each piece's offset
// line, from mitre to mitre, keeps the parts outside all the others; followed from the first part, each
// ends where the next one starts, every vertex lies on the offset of some segment and none nearer the
// source than the distance.

struct EnvelopePiece {
  double ax, ay;    // the segment's start, relative to the origin
  double tx, ty;    // its unit direction
  double length;
  double ox, oy;    // the start of its offset line
  double lo, hi;    // the offset line's extent, along the direction from ox, oy
  bool convexEnd;   // the corner at its end turns away from the offset side
};

// The interval of t where the point o + t u lies strictly inside every half plane n . p < c; false when
// empty.
struct HalfPlane {
  double nx, ny, c;
};
bool ClipLineToHalfPlanes(double ox, double oy, double ux, double uy, const HalfPlane *planes, int count,
                          double *t0, double *t1) {
  double a = -INFINITY, b = INFINITY;
  for (int i = 0; i < count; ++i) {
    const double along = planes[i].nx * ux + planes[i].ny * uy;
    const double room = planes[i].c - (planes[i].nx * ox + planes[i].ny * oy);
    if (along == 0.0) {
      if (!(room > 0.0)) return false;
    } else if (along > 0.0) {
      b = std::min(b, room / along);
    } else {
      a = std::max(a, room / along);
    }
  }
  *t0 = a;
  *t1 = b;
  return a < b;
}

// The bounding boxes of runs of pieces, halved down to single pieces, each grown by the reach of the
// pieces' regions: the pieces whose regions can touch a box are found in about log n steps each.
class EnvelopeTree {
 public:
  EnvelopeTree(const std::vector<EnvelopePiece> &pieces, double reach) : Pieces(pieces), Reach(reach) {
    Boxes.resize(4 * pieces.size() + 4);
    if (!pieces.empty()) Build(1, 0, int32_t(pieces.size()));
  }
  // Every piece whose region's box meets the box, into found.
  void Find(double x0, double y0, double x1, double y1, std::vector<int32_t> &found) const {
    if (!Pieces.empty()) Find(1, 0, int32_t(Pieces.size()), x0, y0, x1, y1, found);
  }

 private:
  struct Box {
    double x0, y0, x1, y1;
  };
  void Build(size_t node, int32_t from, int32_t to) {
    Box &box = Boxes[node];
    if (to - from == 1) {
      const EnvelopePiece &p = Pieces[size_t(from)];
      const double ex = p.ax + p.tx * p.length, ey = p.ay + p.ty * p.length;
      box = Box{std::min(p.ax, ex) - Reach, std::min(p.ay, ey) - Reach, std::max(p.ax, ex) + Reach,
                std::max(p.ay, ey) + Reach};
      return;
    }
    const int32_t middle = from + (to - from) / 2;
    Build(2 * node, from, middle);
    Build(2 * node + 1, middle, to);
    const Box &l = Boxes[2 * node], &r = Boxes[2 * node + 1];
    box = Box{std::min(l.x0, r.x0), std::min(l.y0, r.y0), std::max(l.x1, r.x1), std::max(l.y1, r.y1)};
  }
  void Find(size_t node, int32_t from, int32_t to, double x0, double y0, double x1, double y1,
            std::vector<int32_t> &found) const {
    const Box &box = Boxes[node];
    if (box.x0 > x1 || box.x1 < x0 || box.y0 > y1 || box.y1 < y0) return;
    if (to - from == 1) {
      found.push_back(from);
      return;
    }
    const int32_t middle = from + (to - from) / 2;
    Find(2 * node, from, middle, x0, y0, x1, y1, found);
    Find(2 * node + 1, middle, to, x0, y0, x1, y1, found);
  }
  const std::vector<EnvelopePiece> &Pieces;
  double Reach;
  std::vector<Box> Boxes;
};

// What the edge of the strips says of an open offset of straight segments.
enum class EnvelopeResult {
  NotMade,   // not a line it is made for, or its pieces did not meet end to end: the walk's offset stands
  AsWalked,  // every piece keeps its whole extent: the walk's corners are the offset
  Made,      // the points hold the offset
};

// The offset of the open walk over the distinct source vertices nodes[0..n-1] (every segment straight,
// no segment turning back on the one before) at the distance, as the edge of the region within the
// distance of the source, into points (plan, absolute). The open ends are square off the end segments
// at the distance; an end whose square point lies nearer than the distance to some other part of the
// source starts (ends) instead where the offset first (last) lies at the distance.
EnvelopeResult StraightOffsetEnvelope(const sPLineVertex *const *nodes, int32_t n, double distance,
                                      std::vector<sPoint> &points) {
  points.clear();
  const double D = std::fabs(distance), side = distance > 0.0 ? 1.0 : -1.0;
  if (n < 2 || !(D > 0.0)) return EnvelopeResult::NotMade;
  for (int32_t k = 0; k + 1 < n; ++k)
    if (nodes[k]->Bulge != 0.0) return EnvelopeResult::NotMade;
  // Relative to the first vertex, so that far from the origin the geometry keeps its digits.
  const sPoint origin = PlanOf(nodes[0]->Point);
  std::vector<EnvelopePiece> pieces(size_t(n - 1));
  for (int32_t k = 0; k + 1 < n; ++k) {
    EnvelopePiece &p = pieces[size_t(k)];
    p.ax = nodes[k]->Point.x - origin.x;
    p.ay = nodes[k]->Point.y - origin.y;
    const double dx = nodes[k + 1]->Point.x - origin.x - p.ax, dy = nodes[k + 1]->Point.y - origin.y - p.ay;
    p.length = std::hypot(dx, dy);
    if (!(p.length > 0.0)) return EnvelopeResult::NotMade;
    p.tx = dx / p.length;
    p.ty = dy / p.length;
    // Right of travel is (t.y, -t.x).
    p.ox = p.ax + distance * p.ty;
    p.oy = p.ay - distance * p.tx;
    p.lo = 0.0;
    p.hi = p.length;
    p.convexEnd = false;
  }
  for (size_t k = 1; k < pieces.size(); ++k) {
    EnvelopePiece &a = pieces[k - 1], &b = pieces[k];
    const double dot = a.tx * b.tx + a.ty * b.ty, cross = a.tx * b.ty - a.ty * b.tx;
    // A segment turning back on the one before has no corner with it: the walk says what becomes of it.
    if (!(1.0 + dot > 1e-6)) return EnvelopeResult::NotMade;  // unit tangents: a cosine
    // The offset lines meet d cross / (1 + cos) beyond the corner along the first and before it along
    // the second; turning away from the offset side, that is the mitre.
    a.convexEnd = distance * cross > 0.0;
    if (a.convexEnd) {
      a.hi = a.length + distance * cross / (1.0 + dot);
      b.lo = -distance * cross / (1.0 + dot);
    }
  }
  // Each piece is tried against every piece within reach: on a line stepped far more densely than the
  // distance that is many pieces each, and past this many in all the walk's offset stands instead.
  double total = 0.0;
  for (const EnvelopePiece &p : pieces) total += p.length;
  const double tried = double(n) * std::min(double(n), 2.0 * D * std::sqrt(2.0) * double(n) / total + 3.0);
  const double allowance = 256.0 * double(n) + 65536.0;
  if (tried > allowance) return EnvelopeResult::NotMade;
  // Strictly inside a region means inside it by more than this; the regions' inner seams overlap by it.
  const double slack = 1e-12 * D, inner = D - slack;
  const EnvelopeTree tree(pieces, D * std::sqrt(2.0) + slack);
  struct Interval {
    double t0, t1;
  };
  struct Survivor {
    int32_t piece;
    double t0, t1;
  };
  std::vector<Survivor> survivors;
  std::vector<int32_t> near;
  std::vector<Interval> inside;
  double found = 0.0;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const EnvelopePiece &L = pieces[k];
    if (!(L.lo < L.hi)) continue;
    const double x0 = L.ox + L.lo * L.tx, y0 = L.oy + L.lo * L.ty, x1 = L.ox + L.hi * L.tx, y1 = L.oy + L.hi * L.ty;
    near.clear();
    tree.Find(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), near);
    found += double(near.size());
    if (found > 2.0 * allowance) return EnvelopeResult::NotMade;
    inside.clear();
    auto clip = [&](const HalfPlane *planes, int count) {
      double t0, t1;
      if (ClipLineToHalfPlanes(L.ox, L.oy, L.tx, L.ty, planes, count, &t0, &t1)) inside.push_back(Interval{t0, t1});
    };
    // Worked from the foot of the centre on the line: on a long piece the square of the distance along it
    // would swallow the digits of the room inside the circle.
    auto disc = [&](double cx, double cy) {
      const double along = (cx - L.ox) * L.tx + (cy - L.oy) * L.ty;
      const double h = std::hypot(L.ox + along * L.tx - cx, L.oy + along * L.ty - cy);
      if (h < inner) {
        const double half = std::sqrt((inner - h) * (inner + h));
        inside.push_back(Interval{along - half, along + half});
      }
    };
    for (int32_t j : near) {
      // A piece's own line keeps the distance from its own segment and both its ends.
      if (size_t(j) == k) continue;
      const EnvelopePiece &S = pieces[size_t(j)];
      const double ex = S.ax + S.tx * S.length, ey = S.ay + S.ty * S.length;
      disc(S.ax, S.ay);
      disc(ex, ey);
      // Right normal (t.y, -t.x) towards the offset side by the sign.
      const double nx = side * S.ty, ny = -side * S.tx;
      const double along = S.tx * S.ax + S.ty * S.ay, across = nx * S.ax + ny * S.ay;
      const HalfPlane strip[4] = {{-S.tx, -S.ty, -along + slack},
                                  {S.tx, S.ty, along + S.length + slack},
                                  {nx, ny, across + inner},
                                  {-nx, -ny, -across + inner}};
      clip(strip, 4);
      if (S.convexEnd && size_t(j) + 1 < pieces.size() && size_t(j) + 1 != k) {
        const EnvelopePiece &T = pieces[size_t(j) + 1];
        const double mx = side * T.ty, my = -side * T.tx;
        const HalfPlane kite[4] = {{-S.tx, -S.ty, -(S.tx * ex + S.ty * ey) + slack},
                                   {T.tx, T.ty, T.tx * ex + T.ty * ey + slack},
                                   {nx, ny, nx * ex + ny * ey + inner},
                                   {mx, my, mx * ex + my * ey + inner}};
        clip(kite, 4);
      }
    }
    std::sort(inside.begin(), inside.end(), [](const Interval &a, const Interval &b) { return a.t0 < b.t0; });
    // Parts shorter than this are slivers where a piece barely reaches out: they carry no offset.
    const double sliver = 1e-9 * D;
    double at = L.lo;
    for (const Interval &r : inside) {
      if (at >= L.hi) break;
      if (r.t1 <= at) continue;
      if (r.t0 > at + sliver) survivors.push_back(Survivor{int32_t(k), at, std::min(r.t0, L.hi)});
      at = std::max(at, r.t1);
    }
    if (at + sliver < L.hi) survivors.push_back(Survivor{int32_t(k), at, L.hi});
  }
  if (survivors.empty()) return EnvelopeResult::NotMade;
  bool whole = survivors.size() == pieces.size();
  for (size_t i = 0; whole && i < survivors.size(); ++i) {
    const Survivor &s = survivors[i];
    whole = size_t(s.piece) == i && (i > 0 || s.t0 == pieces[0].lo) && (i + 1 < survivors.size() || s.t1 == pieces.back().hi);
  }
  // Along the edge each part ends where the next one starts, at the crossing of their offset lines; the
  // next is not always of a later piece (where a piece reaches over the middle of another one's line, the
  // edge runs along it and back). Parts no walk from the first one reaches ring pockets the region
  // encloses: no part of the open offset.
  const double join = 1e-6 * D;
  auto pointOf = [&](int32_t piece, double t) {
    const EnvelopePiece &p = pieces[size_t(piece)];
    return sPoint{p.ox + t * p.tx, p.oy + t * p.ty, 0.0};
  };
  std::vector<size_t> byStart(survivors.size());
  std::vector<double> startX(survivors.size());
  for (size_t i = 0; i < survivors.size(); ++i) {
    byStart[i] = i;
    startX[i] = pointOf(survivors[i].piece, survivors[i].t0).x;
  }
  std::sort(byStart.begin(), byStart.end(), [&](size_t a, size_t b) { return startX[a] < startX[b]; });
  std::vector<bool> used(survivors.size(), false);
  std::vector<sPoint> local;
  size_t at = 0;
  used[0] = true;
  local.push_back(pointOf(survivors[0].piece, survivors[0].t0));
  for (;;) {
    const Survivor &a = survivors[at];
    const sPoint P = pointOf(a.piece, a.t1);
    auto first = std::lower_bound(byStart.begin(), byStart.end(), P.x - join,
                                  [&](size_t i, double x) { return startX[i] < x; });
    size_t next = survivors.size();
    double nearest = join;
    for (auto it = first; it != byStart.end() && startX[*it] <= P.x + join; ++it) {
      if (used[*it] || survivors[*it].piece == a.piece) continue;
      const sPoint Q = pointOf(survivors[*it].piece, survivors[*it].t0);
      const double gap = Distance2D(&P, &Q);
      if (gap <= nearest) {
        nearest = gap;
        next = *it;
      }
    }
    if (next == survivors.size()) break;
    const Survivor &b = survivors[next];
    const EnvelopePiece &A = pieces[size_t(a.piece)], &B = pieces[size_t(b.piece)];
    const sPoint Q = pointOf(b.piece, b.t0);
    sPoint X{(P.x + Q.x) / 2.0, (P.y + Q.y) / 2.0, 0.0};
    const double cross = A.tx * B.ty - A.ty * B.tx;
    if (std::fabs(cross) > 1e-9) {  // unit tangents: the sine of their angle, without a unit
      const double t = ((B.ox - A.ox) * B.ty - (B.oy - A.oy) * B.tx) / cross;
      const sPoint crossing = pointOf(a.piece, t);
      if (Distance2D(&crossing, &P) <= join) X = crossing;
    }
    local.push_back(X);
    used[next] = true;
    at = next;
  }
  // The edge must run on to the last part, or a gap the region's edge does not close lies between.
  if (at + 1 != survivors.size()) {
    return EnvelopeResult::NotMade;
  }
  local.push_back(pointOf(survivors.back().piece, survivors.back().t1));
  if (whole) return EnvelopeResult::AsWalked;
  for (const sPoint &p : local) points.push_back(sPoint{p.x + origin.x, p.y + origin.y, 0.0});
  return EnvelopeResult::Made;
}

// Whether p, whose cross product (s - p) x (e - p) with the chord s -> e is given, lies between the arc
// from s to e with the bulge and its chord (the arc lies right of the chord for a positive bulge). The
// cross product is the one the chord's sweep is taken from, so that a point on the chord's line is
// decided once.
bool InArcSegment(const sPoint &s, const sPoint &e, double bulge, const sPoint &p, double cross) {
  // On the chord the sweep is taken as +pi: a clockwise arc then turns back a whole turn.
  if (!(bulge > 0.0 ? cross < 0.0 : cross >= 0.0)) return false;
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&s, &e, bulge, &centre, &r)) return false;
  return Distance2D(&p, &centre) < std::fabs(r);
}

// The number of times the ring first..last (closing back to first) winds anticlockwise round the point:
// the angles its chords sweep seen from the point, and a whole turn for each arc whose segment holds it.
int32_t RingWinding(const sPLineVertex *first, const sPLineVertex *last, const sPoint &p) {
  double turned = 0.0;
  for (const sPLineVertex *v = first; v; v = v->Next) {
    const sPLineVertex *w = v == last ? first : v->Next;
    const double ax = v->Point.x - p.x, ay = v->Point.y - p.y, bx = w->Point.x - p.x, by = w->Point.y - p.y;
    const double cross = (ax * by - ay * bx) + 0.0;  // no negative zero: a point on the chord sweeps +pi
    turned += std::atan2(cross, ax * bx + ay * by);
    if (v->Bulge != 0.0 && InArcSegment(v->Point, w->Point, v->Bulge, p, cross))
      turned += v->Bulge > 0.0 ? GEN_TWO_PI : -GEN_TWO_PI;
    if (v == last) break;
  }
  return int32_t(std::lround(turned / GEN_TWO_PI));
}

// The signed plan area of the ring first..last (positive anticlockwise), arcs included, taken about its
// first point so that it does not grow with the distance from the origin.
double RingSignedArea(const sPLineVertex *first, const sPLineVertex *last) {
  double area = 0.0;
  const double y0 = first->Point.y;
  for (const sPLineVertex *v = first; v; v = v->Next) {
    area += PolylineSegmentArea(v, v == last ? first : v->Next, y0);
    if (v == last) break;
  }
  return area;
}

// A copy of the ring from first to last (the output's vertices or a closed source's) closed by repeating
// its first point, for the searches that walk open polylines only.
bool CopyRingOpen(sPLine *copy, const sPLineVertex *first, const sPLineVertex *last) {
  for (const sPLineVertex *v = first; v; v = v->Next) {
    if (!AppendOffsetPoint(copy, v->Point, v->Bulge)) return false;
    if (v == last) break;
  }
  const sPoint start = PlanOf(first->Point);
  sPLineVertex *end = NewsPLineVertex(copy, __FILE__, __LINE__);
  if (!end) return false;
  end->Point = start;
  end->Bulge = 0.0;
  return true;
}

// Whether the offset ring O of the source ring first..last lies wholly at the distance from the source
// on the side the distances give: it crosses neither itself nor the source, and each of its vertices
// (and the middle of each straight segment) lies no nearer the source than the least distance, less
// the walk's distinct length, on that side. The loop cuts take out the folds of a ring whose inside
// narrows past twice the distance; where the inside parts into pieces or is gone, what they leave
// is not the offset, and this tells.
bool RingLiesAtDistance(const sPLine *O, const sPLineVertex *first, const sPLineVertex *last, double least,
                        double side, double distinct) {
  sPLine source, ring, openSource, hits;
  bool good = CopyRingOpen(&openSource, first, last) && CopyRingOpen(&ring, O->GetFirstVertex(), O->GetLastVertex());
  if (good) {
    for (const sPLineVertex *v = first; v && good; v = v->Next) {
      good = AppendOffsetPoint(&source, v->Point, v->Bulge) != nullptr;
      if (v == last) break;
    }
    source.Closed = 1;
  }
  good = good && Intersect2sPLines(&hits, &ring, &ring, nullptr, nullptr, false, nullptr, nullptr, false, 1) == 0;
  good = good && Intersect2sPLines(&hits, &ring, &openSource, nullptr, nullptr, false, nullptr, nullptr, false, 1) == 0;
  // Inside the source where it winds round the point; the offset lies inside where it lies left of an
  // anticlockwise source's travel or right of a clockwise one's.
  const bool wantInside = (side > 0.0) != (RingSignedArea(first, last) > 0.0);
  auto keeps = [&](const sPoint &p) {
    double apart = 0.0;
    if (MinDistanceTosPLine(&source, &p, nullptr, &apart, nullptr, nullptr, nullptr) != 1) return false;
    return apart >= least - distinct && (RingWinding(first, last, p) != 0) == wantInside;
  };
  for (const sPLineVertex *v = O->GetFirstVertex(); v && good; v = v->Next) {
    good = keeps(v->Point);
    const sPLineVertex *w = v->Next ? v->Next : O->GetFirstVertex();
    if (good && v->Bulge == 0.0 && w != v)
      good = keeps(sPoint{(v->Point.x + w->Point.x) / 2.0, (v->Point.y + w->Point.y) / 2.0, 0.0});
  }
  DropsPLineVertexList(&source);
  DropsPLineVertexList(&ring);
  DropsPLineVertexList(&openSource);
  DropsPLineVertexList(&hits);
  return good;
}

}  // namespace

bool WalkOffsetsPLine(sPLine *O, const sPLineVertex *first, const sPLineVertex *last, bool ring, bool removeLoops,
                      cOffsetWalkRules &rules) {
  if (!O) return false;
  // Emptied, not merely zeroed: a zeroed header would leak the pool of a non-empty output.
  DropsPLineVertexList(O);
  if (!first || !last) return false;
  // The walk's distinct length is its part of the largest distance along the walk.
  double reach = 0.0;
  for (const sPLineVertex *v = first; v; v = v->Next) {
    reach = std::fmax(reach, std::fabs(rules.DistanceAt(v)));
    if (v == last) break;
  }
  const double distinct = kDistinctPart * reach;
  int32_t n = VisitWalkVertices(first, last, distinct, [](int32_t, const sPLineVertex *) {});
  auto **nodes = static_cast<const sPLineVertex **>(std::calloc(size_t(n > 0 ? n : 1), sizeof(sPLineVertex *)));
  auto *pieces = static_cast<OffsetPiece *>(std::calloc(size_t(n > 0 ? n : 1), sizeof(OffsetPiece)));
  auto release = [&](bool result) {
    std::free(nodes);
    std::free(pieces);
    return result;
  };
  if (!nodes || !pieces) return release(false);
  VisitWalkVertices(first, last, distinct, [&](int32_t i, const sPLineVertex *v) { nodes[i] = v; });
  // A ring whose last point repeats its first has one corner there, not two.
  if (ring && n >= 2 && !PlanDistinct(nodes[n - 1]->Point, nodes[0]->Point, distinct)) --n;
  if (n < 2) return release(false);
  auto node = [&](int32_t k) { return nodes[((k % n) + n) % n]; };

  bool ok = true;
  sPLineVertex *firstCorner = nullptr;
  sPoint firstCentre{0.0, 0.0, 0.0};
  double firstRadius = 0.0;
  for (int32_t k = 0; k < n && ok; ++k) {
    const sPLineVertex *B = node(k);
    const double d = rules.DistanceAt(B);
    const bool end = !ring && (k == 0 || k == n - 1);
    sPoint p, c1{0.0, 0.0, 0.0}, c2, second;
    double r1 = 0.0, r2;
    bool arcJoin = false;
    sPoint normal;
    if (!end) {
      ok = CornerOf(node(k - 1), B, node(k + 1), d, &p, &r1, &r2, &c1, &c2, &arcJoin, &second);
    } else if (k == 0) {
      ok = PolylineSegmentNormal(B, node(1), true, true, &normal);
      p = Moved(B->Point, normal, d);
    } else {
      ok = PolylineSegmentNormal(node(k - 1), B, false, true, &normal);
      p = Moved(B->Point, normal, d);
      // An arc offset past its centre has no offset: a straight stand-in must not count as success.
      if (ok && node(k - 1)->Bulge != 0.0) ok = OffsetsPLineArcCircle(node(k - 1), B, d, &c1, &r1);
    }
    if (!ok) break;
    if (k == 0) {
      firstCentre = c1;
      firstRadius = r1;
    } else {
      // The offset of the segment arriving at B ends at p.
      const sPLineVertex *A = node(k - 1);
      pieces[k - 1].Start = O->GetLastVertex();
      pieces[k - 1].Source = A;
      if (A->Bulge != 0.0 && !rules.OffsetArc(O, A, B, p, c1, r1)) {
        ok = false;
        break;
      }
    }
    sPLineVertex *corner = AppendOffsetPoint(O, p, 0.0);
    if (!corner) {
      ok = false;
      break;
    }
    if (k == 0) firstCorner = corner;
    else {
      pieces[k - 1].End = corner;
      pieces[k - 1].Reversed =
          corner->Prev && PlanDot(TangentAtEnd(corner->Prev, corner), TangentAtEnd(node(k - 1), B)) < 0.0;
    }
    if (!end) rules.CornerMade(B, corner);
    if (arcJoin) {
      sPoint tangent;
      double bulge;
      ok = PolylineSegmentTangent(node(k - 1), B, false, &tangent) &&
           ArcJoinBulge(&corner->Point, &second, &B->Point, &tangent, &bulge);
      if (ok) {
        corner->Bulge = bulge;
        ok = AppendOffsetPoint(O, second, 0.0) != nullptr;
      }
    }
  }

  if (ok && ring) {
    // The closing segment's offset, from the output's last vertex back to its first.
    const sPLineVertex *A = node(n - 1);
    OffsetPiece &piece = pieces[n - 1];
    piece.Start = O->GetLastVertex();
    piece.Source = A;
    piece.End = firstCorner;
    ok = A->Bulge == 0.0 || rules.OffsetArc(O, A, node(0), firstCorner->Point, firstCentre, firstRadius);
    const sPLineVertex *closing = O->GetLastVertex();
    piece.Reversed = PlanDot(TangentAtEndOf(closing->Point, firstCorner->Point, closing->Bulge),
                             TangentAtEnd(A, node(0))) < 0.0;
    // A ring none of whose segments runs with its source has turned inside out: it has no offset.
    bool forward = false;
    for (int32_t k = 0; k < n && !forward; ++k) forward = !pieces[k].Reversed;
    ok = ok && forward;
  } else if (!ok && !ring) {
    // The partial offset keeps its end, for the caller to see where the walk stopped.
    sPoint normal;
    if (PolylineSegmentNormal(node(n - 2), node(n - 1), false, true, &normal))
      AppendOffsetPoint(O, Moved(node(n - 1)->Point, normal, rules.DistanceAt(node(n - 1))), 0.0);
  }
  if (!ok) return release(false);

  const int32_t pieceCount = ring ? n : n - 1;
  if (!ring && removeLoops && !rules.KeepsCorners()) {
    // A straight open line at one distance: the edge of its strips, where the walk's pieces do not give it.
    bool constant = true;
    for (int32_t k = 1; k < n && constant; ++k) constant = rules.DistanceAt(node(k)) == rules.DistanceAt(node(0));
    std::vector<sPoint> edge;
    if (constant && StraightOffsetEnvelope(nodes, n, rules.DistanceAt(node(0)), edge) == EnvelopeResult::Made) {
      DropsPLineVertexList(O);
      for (const sPoint &p : edge)
        if (!AppendOffsetPoint(O, p, 0.0)) return release(false);
      return release(true);
    }
  }
  bool anyReversed = false;
  for (int32_t k = 0; k < pieceCount && !anyReversed; ++k) anyReversed = pieces[k].Reversed;
  if (removeLoops && anyReversed) {
    if (ring) {
      sPLineVertex *split = nullptr, *copy = nullptr;
      int32_t opened = 0;
      if (!OpenOffsetRing(O, pieces, pieceCount, &split, &copy, &opened)) return release(false);
      // The pieces are cut through in output order, which starts after the opened one.
      CutOffsetLoops(O, pieces, pieceCount, opened + 1, node(n - 1), rules);
      CloseOffsetRing(O, split, copy);
    } else {
      CutOffsetLoops(O, pieces, pieceCount, 0, node(n - 1), rules);
    }
  }
  if (ring) {
    // A ring the cuts left without an inside (its points all at one place, or two joined straight) is no
    // offset: a failure, not a collapsed ring.
    bool inside = false;
    int32_t points = 0;
    for (const sPLineVertex *v = O->GetFirstVertex(); v; v = v->Next) {
      ++points;
      inside = inside || v->Bulge != 0.0 || PlanDistinct(v->Point, O->GetFirstVertex()->Point, distinct);
    }
    if (!inside || (points < 3 && O->GetFirstVertex()->Bulge == 0.0 && O->GetLastVertex()->Bulge == 0.0)) {
      DropsPLineVertexList(O);
      return release(false);
    }
    if (removeLoops) {
      // The distances' side and the least of them; distances of both signs give no side to judge.
      double least = HUGE_VAL, side = 0.0;
      bool oneSide = true;
      for (int32_t k = 0; k < n; ++k) {
        const double d = rules.DistanceAt(node(k));
        least = std::fmin(least, std::fabs(d));
        if (d != 0.0) {
          oneSide = oneSide && (side == 0.0 || (d > 0.0) == (side > 0.0));
          side = d;
        }
      }
      if (oneSide && side != 0.0 && !RingLiesAtDistance(O, first, last, least, side, distinct)) return release(false);
    }
    O->Closed = 1;
    RotateOffsetRing(O, firstCorner);
  } else {
    TrimOffsetReversedEnds(O, node(0), node(n - 1));
  }
  return release(true);
}

bool CreateOffsetsPline(sPLine *output, const sPLine *source, double distance, bool removeLoops, bool simplify,
                        bool removeSpikes) {
  // The output is emptied before the source is read: the same polyline for both would be destroyed.
  if (!output || !source || output == source) return false;
  if (simplify || removeSpikes) {
    sPLine copy;
    if (CopysPline(&copy, source, __FILE__, __LINE__, false, nullptr, nullptr) != 1) {
      DropsPLineVertexList(&copy);
      DropsPLineVertexList(output);
      return false;
    }
    bool result;
    if (simplify) {
      // Parts of the source's size (the larger side of its plan box): a 100 m outline has its points
      // within 1 cm one point and its chords with sagittas under 1 m taken for arcs, at every unit of
      // the drawing; the straightness is a sine and has no unit.
      double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
      GetsPLineExtents(&copy, &minX, &maxX, &minY, &maxY, nullptr, nullptr, nullptr, nullptr);
      const double size = std::fmax(maxX - minX, maxY - minY);
      SimplifysPLine(&copy, kSimplifyDuplicatePart * size, kSimplifySagittaPart * size, kSimplifyStraightness,
                     nullptr, nullptr, 0.0, 0.0);
      result = CreateOffsetsPline(output, &copy, distance, removeLoops, false, removeSpikes);
    } else {
      RemovesPLineDuplicatesAndSpikes(&copy);
      result = CreateOffsetsPline(output, &copy, distance, removeLoops, false, false);
      RemovesPLineSpikes(output);
    }
    DropsPLineVertexList(&copy);
    return result;
  }
  const bool ring = source->IsClosed();
  // A closed outline offset by nothing is refused, as it always was; an open one gives its copy.
  if (ring && distance == 0.0) {
    DropsPLineVertexList(output);
    return false;
  }
  cConstantOffsetRules rules(distance);
  return WalkOffsetsPLine(output, source->GetFirstVertex(), source->GetLastVertex(), ring, removeLoops, rules);
}

// ---- Section offset and vertices on a circle -------------------------------------------------------

bool OffsetsPLineSection(sPLine *polyline, double distance, sPLineVertex *from, sPLineVertex *to, bool keepZ) {
  if (!polyline) return false;
  bool whole = !from && !to;
  if (!whole) {
    if (!from) from = polyline->GetFirstVertex();
    if (!to) to = polyline->GetLastVertex();
    if (!polyline->VertexBelongs(from) || !polyline->VertexBelongs(to)) return false;
    const sPLineVertex *v = from;
    while (v && v != to) v = v->Next;
    if (!v) return false;  // `to` comes before `from`
    whole = from == polyline->GetFirstVertex() && to == polyline->GetLastVertex();
  }

  sPLine section;
  const sPLine *source = polyline;
  if (!whole) {
    if (CopysPline(&section, polyline, __FILE__, __LINE__, false, from, to) != 1) {
      DropsPLineVertexList(&section);
      return false;
    }
    // A part of a closed polyline is open: its offset must not be closed over the rest of the polyline.
    section.Closed = 0;
    source = &section;
  }
  sPLine offset;
  if (!CreateOffsetsPline(&offset, source, distance, true, false, false)) {
    DropsPLineVertexList(&offset);
    DropsPLineVertexList(&section);
    return false;
  }
  if (keepZ) {
    const sPLineVertex *s = source->GetFirstVertex();
    double z = s ? s->Point.z : 0.0;
    for (sPLineVertex *v = offset.GetFirstVertex(); v; v = v->Next) {
      if (s) {
        z = s->Point.z;
        s = s->Next;
      }
      v->Point.z = z;
    }
  }

  bool ok;
  if (whole) {
    polyline->Drop();
    ok = CopysPline(polyline, &offset, __FILE__, __LINE__, false, nullptr, nullptr) == 1;
  } else {
    sPLineVertex *prev = from->Prev;
    sPLineVertex *next = to->Next;
    DropsPLineVertexRange(polyline, from, to);
    if (prev && next) {
      ok = ReplacesPLineSection(polyline, prev, next, &offset);
      prev->Bulge = 0.0;
      if (next->Prev) next->Prev->Bulge = 0.0;
    } else if (prev) {
      prev->Bulge = 0.0;
      ok = AppendsPLine(polyline, &offset, 0) == 1;
    } else {
      ok = PrependsPLine(polyline, &offset) == 1;
      if (next->Prev) next->Prev->Bulge = 0.0;
    }
  }
  DropsPLineVertexList(&offset);
  DropsPLineVertexList(&section);
  return ok;
}

bool OffsetsPLineVerticesOnCircle(sPLine *polyline, double offset, const sPoint *centre, double radius,
                                  double tolerance, sPLineVertex **first, sPLineVertex **last) {
  if (!polyline || !centre) return false;
  if (!(std::fabs(offset) > tolerance && radius > 0.0)) return false;
  sPLineVertex *start = first && *first ? *first : polyline->GetFirstVertex();
  sPLineVertex *stop = last && *last ? *last : polyline->GetLastVertex();
  if (!start || !polyline->VertexBelongs(start) || !polyline->VertexBelongs(stop)) return false;
  if (first && !*first) *first = start;
  const double scale = (offset + radius) / radius;
  bool moved = false;
  for (sPLineVertex *v = start; v; v = v->Next) {
    const double dx = v->Point.x - centre->x, dy = v->Point.y - centre->y;
    if (std::fabs(dx * dx + dy * dy - radius * radius) < tolerance * tolerance) {
      v->Point.x = centre->x + dx * scale;
      v->Point.y = centre->y + dy * scale;
      if (!moved && first) *first = v;
      if (last) *last = v;
      moved = true;
    } else if (moved) {
      break;
    }
    if (v == stop) break;
  }
  return moved;
}

// ---- Loops -----------------------------------------------------------------------------------------

bool ClearLoopPairVertex(const sPLineVertex *vertex, sOffsetLoopPair *pairs, int32_t pairCount) {
  if (!pairs) return false;
  for (int32_t i = 0; i < pairCount; ++i) {
    if (pairs[i].Start == vertex) pairs[i].Start = nullptr;
    if (pairs[i].End == vertex) pairs[i].End = nullptr;
  }
  return false;
}

bool FindLineCrossingAhead(const sPLineVertex *b, double distance, const sPoint *segment, sPLineVertex **start,
                           sPLineVertex **end, sPoint *point) {
  if (!b || !segment) return false;
  for (sPLineVertex *v = const_cast<sPLineVertex *>(b); v && v->Next; v = v->Next) {
    if (Distance2D(&v->Point, &b->Point) > 8.0 * distance) return false;
    sPLineVertex *vn = v->Next;
    sPoint x;
    bool found = false;
    if (v->Bulge == 0.0) {
      const sPoint tested[2] = {v->Point, vn->Point};
      // The meeting point must lie on the tested segment as well: Intersect2Lines2D also reports a
      // point at an end of the candidate that lies off the other segment, and cutting there would drop
      // a part of the offset that makes no loop.
      found = Intersect2Lines2D(segment, tested, &x) == 2 && sPointIsOnFiniteLine(&v->Point, &vn->Point, &x);
    } else {
      sPoint centre;
      double r;
      if (CircleFromsPLineSegmentEndPointsAndBulge(&v->Point, &vn->Point, v->Bulge, &centre, &r)) {
        sPoint pts[2];
        int32_t within[2] = {0, 0};
        const int32_t count = IntersectLineAndCircle(&segment[0], &segment[1], &centre, std::fabs(r), pts, within);
        for (int32_t i = 0; i < count && !found; ++i) {
          if (within[i] && PointLiesOnBulgeArc(&v->Point, &vn->Point, v->Bulge, &pts[i])) {
            x = pts[i];
            found = true;
          }
        }
      }
    }
    if (found) return ReportCrossing(v, vn, x, start, end, point);
  }
  return false;
}

bool FindArcCrossingAhead(const sPLineVertex *b, double distance, const sPLineVertex *candidateStart,
                          const sPLineVertex *candidateEnd, sPLineVertex **start, sPLineVertex **end, sPoint *point) {
  if (!b || !candidateStart || !candidateEnd) return false;
  const sPoint &cs = candidateStart->Point, &ce = candidateEnd->Point;
  const double cb = candidateStart->Bulge;
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&cs, &ce, cb, &centre, &r)) return false;
  const double radius = std::fabs(r);
  int32_t tested = 0;
  for (sPLineVertex *v = const_cast<sPLineVertex *>(b); v && v->Next; v = v->Next) {
    if (Distance2D(&v->Point, &b->Point) > 6.0 * distance && tested > 20) return false;
    ++tested;
    sPLineVertex *vn = v->Next;
    sPoint pts[2];
    sPoint x;
    bool found = false;
    if (v->Bulge == 0.0) {
      int32_t within[2] = {0, 0};
      const int32_t count = IntersectLineAndCircle(&v->Point, &vn->Point, &centre, radius, pts, within);
      for (int32_t i = 0; i < count && !found; ++i) {
        if (within[i] && PointLiesOnBulgeArc(&cs, &ce, cb, &pts[i])) {
          x = pts[i];
          found = true;
        }
      }
    } else {
      sPoint segmentCentre;
      double segmentRadius;
      if (CircleFromsPLineSegmentEndPointsAndBulge(&v->Point, &vn->Point, v->Bulge, &segmentCentre, &segmentRadius)) {
        const int32_t count = IntersectCircleAndCircle(&centre, radius, &segmentCentre, std::fabs(segmentRadius), pts);
        auto onSegment = [&](const sPoint &p) { return PointLiesOnBulgeArc(&v->Point, &vn->Point, v->Bulge, &p); };
        if (count >= 1) {
          if (PointLiesOnBulgeArc(&cs, &ce, cb, &pts[0])) {
            if (onSegment(pts[0])) {
              x = pts[0];
              found = true;
            }
          } else if (count == 2 && PointLiesOnBulgeArc(&cs, &ce, cb, &pts[1]) && onSegment(pts[1])) {
            x = pts[1];
            found = true;
          }
        }
      }
    }
    if (found) return ReportCrossing(v, vn, x, start, end, point);
  }
  return false;
}

bool FindSegmentCrossingAhead(const sPLineVertex *b, double distance, const sPLineVertex *candidateStart,
                              const sPLineVertex *candidateEnd, sPLineVertex **start, sPLineVertex **end,
                              sPoint *point) {
  if (!candidateStart || !candidateEnd) return false;
  if (candidateStart->Bulge != 0.0)
    return FindArcCrossingAhead(b, distance, candidateStart, candidateEnd, start, end, point);
  const sPoint segment[2] = {candidateStart->Point, candidateEnd->Point};
  return FindLineCrossingAhead(b, distance, segment, start, end, point);
}

namespace {

bool MakeLoopPairIndex(LoopPairIndex *index, const sOffsetLoopPair *pairs, int32_t pairCount) {
  InitialisePointerMap(&index->Starts, pairCount);
  InitialisePointerMap(&index->Ends, pairCount);
  bool ok = index->Starts.Buckets && index->Ends.Buckets;
  for (int32_t i = 0; ok && i < pairCount; ++i)
    ok = AddToPointerMap(&index->Starts, pairs[i].Start, uint64_t(i)) &&
         AddToPointerMap(&index->Ends, pairs[i].End, uint64_t(i));
  if (!ok) {
    ReleasePointerMap(&index->Starts);
    ReleasePointerMap(&index->Ends);
  }
  return ok;
}

// ClearLoopPairVertex, through the index when there is one. A later vertex may reuse a dropped
// vertex's address: the entry is only cleared while it still names the vertex.
void ClearPairVertex(const sPLineVertex *vertex, sOffsetLoopPair *pairs, int32_t pairCount,
                     const LoopPairIndex *index) {
  if (!index) {
    ClearLoopPairVertex(vertex, pairs, pairCount);
    return;
  }
  uint64_t i;
  if (FindInPointerMap(&index->Starts, vertex, &i) && i < uint64_t(pairCount) && pairs[i].Start == vertex)
    pairs[i].Start = nullptr;
  if (FindInPointerMap(&index->Ends, vertex, &i) && i < uint64_t(pairCount) && pairs[i].End == vertex)
    pairs[i].End = nullptr;
}

int32_t CutOffsetLoop(sPLine *offset, sPLineVertex *a, sPLineVertex *b, double distance, sOffsetLoopPair *pairs,
                      int32_t pairCount, int32_t *removed, const LoopPairIndex *index) {
  if (removed) *removed = 0;
  if (!offset || !a || !b || !pairs || a == b) return 0;
  if (!offset->VertexBelongs(a) || !offset->VertexBelongs(b)) return 0;
  // b must follow a, or the cut below would run past the end of the offset.
  int32_t m = 0;  // the vertices from a to b, then (counted only when the give-up test needs it) to the end
  const sPLineVertex *counted = a;
  for (; counted && counted != b; counted = counted->Next) ++m;
  if (!counted) return 0;
  // Whether at least 101 vertices run from a to the end of the offset.
  auto longTail = [&]() {
    for (; counted && m < 101; counted = counted->Next) ++m;
    return m >= 101;
  };

  int32_t failed = 0;
  for (sPLineVertex *end = a;; end = end->Prev) {
    sPLineVertex *cand = end->Prev;
    if (!cand) return 0;
    if (failed > 20 && Distance2D(&cand->Point, &a->Point) > 8.0 * distance && longTail()) return 0;
    sPLineVertex *s = nullptr, *e = nullptr;
    sPoint x;
    bool found;
    if (cand->Bulge != 0.0) {
      found = FindArcCrossingAhead(b, distance, cand, end, &s, &e, &x);
    } else {
      const sPoint segment[2] = {cand->Point, end->Point};
      found = FindLineCrossingAhead(b, distance, segment, &s, &e, &x);
    }
    // Points agree by the length rule of the offset distance, the size of the loop's figure.
    auto at = [&](const sPoint &p) { return Distance2D(&x, &p) <= LengthTolerance(distance, PlanMagnitude({&x, &p})); };
    if (!found || at(a->Point) || at(b->Point) || !s || !e) {
      ++failed;
      continue;
    }
    // The crossing lies on the arcs it was found on, within the length rule of their radii.
    double newBulge = 0.0;
    if (s->Bulge == 0.0 || !TrimmedBulgeArcBulge(&s->Point, &e->Point, s->Bulge, &x, &e->Point, &newBulge, 0.0))
      newBulge = 0.0;
    double candBulge = cand->Bulge;
    if (cand->Bulge != 0.0 && cand->Next)
      TrimmedBulgeArcBulge(&cand->Point, &cand->Next->Point, cand->Bulge, &cand->Point, &x, &candBulge, 0.0);
    // A crossing at the candidate's start or at the crossed segment's end is that vertex itself: a
    // vertex made there would leave a segment without length.
    const bool atCandidate = at(cand->Point);
    const bool atCrossedEnd = !atCandidate && at(e->Point);
    // The first vertex met again at the last (an opened ring's split and its copy) is where the offset
    // closes on itself, not a crossing: a cut there would take the whole ring.
    if (atCandidate && cand == offset->GetFirstVertex() && e == offset->GetLastVertex() && at(e->Point)) {
      ++failed;
      continue;
    }
    // The crossing vertex is made before anything is dropped, so that a failed allocation leaves the
    // offset whole.
    sPLineVertex *crossing = nullptr;
    if (!atCandidate && !atCrossedEnd) {
      crossing = NewsPLineInsertedVertex(offset, cand, __FILE__, __LINE__);
      if (!crossing) {
        ++failed;
        continue;
      }
    }
    cand->Bulge = atCandidate ? newBulge : candBulge;
    int32_t dropped = 0;
    for (sPLineVertex *v = end; v && v != e;) {
      sPLineVertex *next = v->Next;
      ClearPairVertex(v, pairs, pairCount, index);
      DropsPLineVertex(v);
      ++dropped;
      v = next;
    }
    if (crossing) {
      crossing->Point = x;
      crossing->Bulge = newBulge;
    }
    if (removed) *removed = crossing ? dropped - 1 : dropped;
    return 1;
  }
}

}  // namespace

int32_t RemoveOffsetLoop(sPLine *offset, sPLineVertex *a, sPLineVertex *b, double distance, sOffsetLoopPair *pairs,
                         int32_t pairCount, int32_t *removed) {
  return CutOffsetLoop(offset, a, b, distance, pairs, pairCount, removed, nullptr);
}

// ---- Ends ------------------------------------------------------------------------------------------

int32_t TrimOffsetReversedEnds(sPLine *offset, const sPLineVertex *firstSource, const sPLineVertex *lastSource) {
  if (!offset || !firstSource || !lastSource) return 0;
  // An open offset starts and ends square off the source's end segments, at the distance. Where the
  // end segment is short against the distance, the corners next to an offset end fall past the line
  // through it square to the end segment: back to the first straight piece that crosses that line, they
  // go, and that piece ends where it crosses it, so that the offset runs on to the end line and along it
  // to the end. When no straight piece crosses (an arc comes first, or every corner back to the other
  // end lies past the line), the offset stays as it is.
  int32_t count = 0;
  // Drops the corners from first up to stop, then moves c, the far end of the straight piece from u, to
  // where that piece crosses the line through the offset end square to t, or drops c when that is the
  // end itself (within the distinct part of the end's distance from the source's end).
  auto cutToEndLine = [&count](sPLineVertex *first, const sPLineVertex *stop, sPLineVertex *c,
                               const sPLineVertex *u, const sPLineVertex *end, const sPLineVertex *sourceEnd,
                               const sPoint &t) {
    for (sPLineVertex *v = first; v != stop;) {
      sPLineVertex *next = v->Next;
      DropsPLineVertex(v);
      ++count;
      v = next;
    }
    const sPoint cu = PlanDifference(c->Point, u->Point);
    const double f = PlanDot(PlanDifference(end->Point, u->Point), t) / PlanDot(cu, t);
    const sPoint x{u->Point.x + f * cu.x, u->Point.y + f * cu.y, 0.0};
    if (!PlanDistinct(x, end->Point, kDistinctPart * Distance2D(&end->Point, &sourceEnd->Point))) {
      DropsPLineVertex(c);
      ++count;
    } else {
      c->Point = x;
    }
  };
  const sPLineVertex *Lp = lastSource->Prev;
  sPLineVertex *E = offset->GetLastVertex();
  if (Lp && E && E->Prev && Lp->Bulge == 0.0) {
    const sPoint t = PlanDifference(lastSource->Point, Lp->Point);
    auto past = [&](const sPLineVertex *v) { return PlanDot(PlanDifference(E->Point, v->Point), t) < 0.0; };
    sPLineVertex *u = E->Prev;
    while (u && u->Bulge == 0.0 && past(u)) u = u->Prev;
    if (u && u != E->Prev && u->Bulge == 0.0) {
      sPLineVertex *c = u->Next;
      cutToEndLine(c->Next, E, c, u, E, lastSource, t);
    }
  }
  const sPLineVertex *Fn = firstSource->Next;
  sPLineVertex *S = offset->GetFirstVertex();
  if (Fn && S && S->Next && firstSource->Bulge == 0.0 && S->Bulge == 0.0) {
    const sPoint t = PlanDifference(Fn->Point, firstSource->Point);
    auto behind = [&](const sPLineVertex *v) { return PlanDot(PlanDifference(v->Point, S->Point), t) < 0.0; };
    sPLineVertex *u = S->Next;
    while (u && behind(u) && u->Bulge == 0.0) u = u->Next;
    if (u && u != S->Next && !behind(u)) cutToEndLine(S->Next, u->Prev, u->Prev, u, S, firstSource, t);
  }
  return count;
}
