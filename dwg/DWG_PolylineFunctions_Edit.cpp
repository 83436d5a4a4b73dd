/*
** Editing, simplification, heights and construction of polylines (see DWG_PolylineEdit.h). Every
** operation checks that the vertices it is given belong to the polyline it edits before it changes
** anything, and computes what it will write before it takes a vertex from the pool, so that a failure
** leaves the polyline as it was.
*/
#include "dwg/DWG_PolylineEdit.h"

#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineWalks.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_CIRCLES.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// True when `to` is `from` or one of its successors.
bool Follows(const sPLineVertex *from, const sPLineVertex *to) {
  for (const sPLineVertex *v = from; v; v = v->Next)
    if (v == to) return true;
  return false;
}

sPoint Plan(const sPoint &p) { return sPoint{p.x, p.y, 0.0}; }

// Plan distance from k to the infinite line a-b.
double PlanLineDistance(const sPoint &a, const sPoint &b, const sPoint &k) {
  const sPoint pa = Plan(a), pb = Plan(b), pk = Plan(k);
  return ProjectedPointOntoLineDistance(&pa, &pb, &pk);
}

double Length2D(const sPoint &v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

// ---- Appending -------------------------------------------------------------------------------------

sPLineVertex *AddsPLineVertexIfNew(sPLine *P, const sPoint *point, double bulge, double tolerance) {
  if (!P || !point) return nullptr;
  sPLineVertex *last = P->GetLastVertex();
  if (tolerance > 0.0 && last && sPointToleranceCheck2D(&last->Point, point, tolerance)) return last;
  sPLineVertex *v = NewsPLineVertex(P, __FILE__, __LINE__);
  if (!v) return nullptr;
  v->Point = *point;
  v->Bulge = bulge;
  return v;
}

// ---- Making a point a vertex -----------------------------------------------------------------------

sPLineVertex *InsertsPLineVertexAtPoint(sPLine *P, sPLineVertex *segment, const sPoint *point, double tolerance) {
  if (!P || !point || !P->VertexBelongs(segment) || !segment->Next) return nullptr;
  sPLineVertex *end = segment->Next;
  if (!PointLiesOnPolylineSegment(&segment->Point, &end->Point, segment->Bulge, point)) return nullptr;
  double toStart = 0.0, toEnd = 0.0;
  if (!DistancesPointOnPolylineSegmentToEnds(point, segment, &toStart, &toEnd)) return nullptr;
  if (toStart < tolerance) return segment;
  if (toEnd < tolerance) return end;
  double first = 0.0, second = 0.0;
  if (segment->Bulge != 0.0) {
    // Both parts are found before anything changes: a new vertex without the bulge of its part would
    // bend the shape. The point is on the circle by the length rule of the radius, as tested above.
    if (!TrimmedBulgeArcBulge(&segment->Point, &end->Point, segment->Bulge, &segment->Point, point, &first, 0.0) ||
        !TrimmedBulgeArcBulge(&segment->Point, &end->Point, segment->Bulge, point, &end->Point, &second, 0.0))
      return nullptr;
  }
  sPLineVertex *v = NewsPLineInsertedVertex(P, segment, __FILE__, __LINE__);
  if (!v) return nullptr;
  v->Point = *point;
  v->Bulge = second;
  if (segment->Bulge != 0.0) segment->Bulge = first;
  return v;
}

sPLineVertex *InsertsPLineVertexAtNearestPoint(sPLine *P, const sPoint *point, double tolerance, sPLineVertex *first,
                                               bool setStation) {
  if (!P || !point) return nullptr;
  sPoint foot;
  sPLineVertex *segment = nullptr;
  if (!ProjectPointOntosPLine(P, point, false, &foot, &segment, first, nullptr) || !segment) return nullptr;
  sPLineVertex *v = InsertsPLineVertexAtPoint(P, segment, &foot, tolerance);
  if (v && setStation && v != P->GetFirstVertex() && !(v->Station > 0.0)) CalcsPLineVertexStation(P, v);
  return v;
}

bool InsertsPLineVertexAtProjectedPoint(sPLine *P, const sPoint *startPoint, const sPoint *endPoint,
                                        double tolerance) {
  if (!P) return false;
  auto make = [&](const sPoint *p) -> sPLineVertex * {
    sPoint foot;
    sPLineVertex *segment = nullptr;
    if (!p || !ProjectPointOntosPLine(P, p, true, &foot, &segment, nullptr, nullptr) || !segment) return nullptr;
    return InsertsPLineVertexAtPoint(P, segment, &foot, tolerance);
  };
  sPLineVertex *a = make(startPoint);
  sPLineVertex *b = make(endPoint);
  if (!a && !b) return false;
  DropsPLineVerticesBetween(P, a, b);
  return true;
}

// ---- Trimming and dropping -------------------------------------------------------------------------

bool DropsPLineVerticesBetween(sPLine *P, sPLineVertex *keepFirst, sPLineVertex *keepLast) {
  if (!P || !P->GetFirstVertex()) return false;
  if (!keepFirst) keepFirst = P->GetFirstVertex();
  if (!keepLast) keepLast = P->GetLastVertex();
  if (!P->VertexBelongs(keepFirst) || !P->VertexBelongs(keepLast)) return false;
  const bool trimEnd = Follows(keepFirst, keepLast);
  while (P->GetFirstVertex() != keepFirst) DropsPLineVertex(P->GetFirstVertex());
  if (trimEnd)
    while (keepLast->Next) DropsPLineVertex(keepLast->Next);
  return true;
}

bool DropsPLineVertexRange(sPLine *P, sPLineVertex *first, sPLineVertex *last) {
  if (!P || !P->GetFirstVertex()) return false;
  if (!first) first = P->GetFirstVertex();
  if (!last) last = P->GetLastVertex();
  if (!P->VertexBelongs(first) || !P->VertexBelongs(last) || !Follows(first, last)) return false;
  sPLineVertex *v = first;
  for (;;) {
    sPLineVertex *next = v->Next;
    const bool done = v == last;
    DropsPLineVertex(v);
    if (done) break;
    v = next;
  }
  return true;
}

bool DropsPLineVerticesAfter(sPLine *P, sPLineVertex *vertex) {
  if (!P || !P->VertexBelongs(vertex) || !vertex->Next) return false;
  while (vertex->Next) DropsPLineVertex(vertex->Next);
  return true;
}

bool DropsPLineLastVertex(sPLine *P) {
  if (!P || !P->GetLastVertex()) return false;
  DropsPLineVertex(P->GetLastVertex());
  return true;
}

bool DropsPLineVertexIfMember(sPLine *P, sPLineVertex *vertex) {
  if (!P || !P->VertexBelongs(vertex)) return false;
  DropsPLineVertex(vertex);
  return true;
}

bool ReplacesPLineSection(sPLine *P, sPLineVertex *from, sPLineVertex *to, const sPLine *section) {
  if (!P || section == P || !P->VertexBelongs(from) || !P->VertexBelongs(to) || !Follows(from, to)) return false;
  while (from != to && from->Next != to) DropsPLineVertex(from->Next);
  if (!section) return false;
  sPLineVertex *previous = from;
  bool inserted = false;
  for (const sPLineVertex *s = section->GetFirstVertex(); s; s = s->Next) {
    sPLineVertex *v = NewsPLineInsertedVertex(P, previous, __FILE__, __LINE__);
    if (!v) return false;
    v->Point = s->Point;
    v->Bulge = s->Bulge;
    previous = v;
    inserted = true;
  }
  return inserted;
}

bool CopysPLineSectionBetweenPoints(const sPLine *P, const sPoint *startPoint, const sPoint *endPoint,
                                    double halfSize, double tolerance, sPLine *out, sPLineVertex **firstOut) {
  if (firstOut) *firstOut = nullptr;
  if (!P || !startPoint || !endPoint || !out) return false;
  sPLine *searched = const_cast<sPLine *>(P);  // the search only reads
  // The foot of the point on a straight segment, with its height on that segment.
  auto footOn = [&](const sPoint *p, sPoint *foot, sPLineVertex **segment) {
    if (!ProjectPointOntosPLineInBox(searched, p, false, halfSize, foot, segment) || !*segment) return false;
    const sPLineVertex *s = *segment;
    if (s->Bulge != 0.0 || !s->Next) return false;
    foot->z = ZValuePointOn3DLine(&s->Point, &s->Next->Point, foot->x, foot->y);
    return true;
  };
  sPoint startFoot, endFoot;
  sPLineVertex *startSegment = nullptr, *endSegment = nullptr;
  if (!footOn(startPoint, &startFoot, &startSegment)) return false;
  sPLineVertex *first = AddsPLineVertexIfNew(out, &startFoot, 0.0, tolerance);
  if (!first) return false;
  if (firstOut) *firstOut = first;
  if (!footOn(endPoint, &endFoot, &endSegment)) return false;
  for (const sPLineVertex *v = startSegment->Next;; v = v->Next) {
    if (!v) return false;
    if (!AddsPLineVertexIfNew(out, &v->Point, v->Bulge, tolerance)) return false;
    if (v == endSegment) break;
  }
  return AddsPLineVertexIfNew(out, &endFoot, 0.0, tolerance) != nullptr;
}

// ---- Splitting -------------------------------------------------------------------------------------

namespace {
// The most pieces one arc is split into.
constexpr double kMaxArcPieces = 100000.0;
} // namespace

int32_t SplitsPLineArcSegment(sPLine *P, sPLineVertex *vertex, double maxAngle) {
  if (!P || !P->VertexBelongs(vertex) || !vertex->Next || vertex->Bulge == 0.0) return 0;
  if (!(maxAngle > 0.0 && maxAngle < GEN_TWO_PI)) return 0;
  const double theta = 4.0 * std::atan(vertex->Bulge);
  if (std::fabs(theta) <= maxAngle) return 1;
  // A tiny maximum angle would ask for more pieces than an int32 counts (and billions of vertices):
  // the arc is never cut into more than kMaxArcPieces pieces.
  maxAngle = std::fmax(maxAngle, std::fabs(theta) / kMaxArcPieces);
  const int32_t n = static_cast<int32_t>(std::fabs(theta) / maxAngle);
  const double rem = std::fmod(theta, maxAngle);
  const int32_t pieces = std::fabs(rem) > 1e-8 ? n + 1 : n;  // radians: a remainder, not a length
  const int32_t added = pieces - 1;
  sPoint centre;
  double radius = 0.0;
  const sPoint end = vertex->Next->Point;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&vertex->Point, &end, vertex->Bulge, &centre, &radius)) return n;
  const double sense = vertex->Bulge > 0.0 ? 1.0 : -1.0;
  const double pieceBulge = sense * std::tan(maxAngle / 4.0);
  sPLineVertex *previous = vertex;
  for (int32_t i = 1; i <= added; ++i) {
    const sPoint r{previous->Point.x - centre.x, previous->Point.y - centre.y, 0.0};
    const sPoint turned = VectorFromVectorPlusAngle(&r, sense * maxAngle);
    const sPoint p{centre.x + turned.x, centre.y + turned.y, 0.0};
    // The rest of the arc, from the new point to the segment's end.
    const double restAngle = std::fabs(theta) - i * maxAngle;
    double minor = 0.0, major = 0.0;
    double rest = std::tan(restAngle / 4.0);
    if (BulgeFrom2PointsAndRadius(&minor, &major, &p, &end, std::fabs(radius)))
      rest = restAngle > GEN_PI ? major : minor;
    sPLineVertex *v = NewsPLineInsertedVertex(P, previous, __FILE__, __LINE__);
    if (!v) return 0;
    v->Point = p;
    v->Bulge = sense * rest;
    previous->Bulge = pieceBulge;
    previous = v;
  }
  return pieces;
}

// ---- Joining ---------------------------------------------------------------------------------------

bool GetFirstIntersectionOf2sPLines(const sPLine *A, const sPLine *B, sPoint *point, sPLineVertex **segmentA,
                                    sPLineVertex **segmentB) {
  if (segmentA) *segmentA = nullptr;
  if (segmentB) *segmentB = nullptr;
  if (!A || !B || !point || !segmentA || !segmentB) return false;
  sPLine found;
  const int32_t count = Intersect2sPLines(&found, A, B, nullptr, nullptr, false, nullptr, nullptr, false, 1);
  bool result = false;
  if (count == 1 && found.GetFirstVertex()) {
    *point = found.GetFirstVertex()->Point;
    result = GetIntersectionSegmentVertices(found.GetFirstVertex(), A, B, segmentA, segmentB);
  }
  DropsPLineVertexList(&found);
  return result;
}

bool JoinsPLinesAtIntersection(sPLine *A, sPLine *B, double tolerance) {
  if (!A || !B || A == B) return false;
  sPoint x;
  sPLineVertex *segmentA = nullptr, *segmentB = nullptr;
  if (!GetFirstIntersectionOf2sPLines(A, B, &x, &segmentA, &segmentB)) return false;
  sPLineVertex *atA = InsertsPLineVertexAtPoint(A, segmentA, &x, tolerance);
  if (!atA) return false;
  sPLineVertex *atB = InsertsPLineVertexAtPoint(B, segmentB, &x, tolerance);
  if (!atB) return false;
  DropsPLineVerticesBetween(A, nullptr, atA);
  DropsPLineVerticesBetween(B, atB, nullptr);
  DropsPLineLastVertex(A);
  return AppendsPLine(A, B, 0) == 1;
}

bool JoinsPLinesIfEndsMeet(const sPLine *A, const sPLine *B, double tolerance, sPLine *out, sPLineVertex **joinVertex) {
  if (joinVertex) *joinVertex = nullptr;
  if (!A || !B || !out || out == A || out == B) return false;
  const sPLineVertex *lastA = A->GetLastVertex();
  const sPLineVertex *lastB = B->GetLastVertex();
  if (!lastA || !lastB || !sPointToleranceCheck2D(&lastA->Point, &lastB->Point, tolerance)) return false;
  out->Drop();
  if (CopysPline(out, A, __FILE__, __LINE__, false, nullptr, nullptr) != 1) return false;
  // Ends that coincide by the length rule of the join tolerance give one shared vertex.
  if (PlanPointsCoincide(&lastA->Point, &lastB->Point, tolerance)) DropsPLineLastVertex(out);
  if (joinVertex) *joinVertex = out->GetLastVertex();
  return AppendsPLine(out, B, 1) == 1;
}

// ---- Simplification --------------------------------------------------------------------------------

int32_t SimplifysPLine(sPLine *P, double duplicateTolerance, double radiusTolerance, double straightTolerance,
                       sPLineVertex *from, sPLineVertex *to, double maxSpan, double maxArcAngle) {
  if (!P) return 0;
  if (!to) to = P->GetLastVertex();
  if (!from) from = P->GetFirstVertex();
  if (!from || !P->VertexBelongs(from) || !P->VertexBelongs(to)) return 0;
  int32_t count = DropsPLineCoincidentVertices(P, duplicateTolerance, from, to);
  // The coincident pass drops the repeated last point of a closed polyline, which may be `to` itself:
  // the range then ends at the new last vertex.
  if (!P->VertexBelongs(to)) to = P->GetLastVertex();
  if (!P->VertexBelongs(from)) return count;
  count += DropsPLineCollinearVertices(P, straightTolerance, from, to, maxSpan);
  count += MergesPLineChordRunsIntoArcs(P, duplicateTolerance, radiusTolerance, from, to, maxArcAngle);
  return count;
}

int32_t DropsPLineCollinearVertices(sPLine *P, double straightTolerance, sPLineVertex *from, sPLineVertex *to,
                                    double maxSpan) {
  if (!P || !P->VertexBelongs(from) || !P->VertexBelongs(to) || !Follows(from, to)) return 0;
  const bool spanLimit = maxSpan > 1e-8;  // a length the caller sets: 0 means no limit
  int32_t dropped = 0;
  sPLineVertex *a = from;
  sPLineVertex *b = a->Next;
  if (!b || b == to) return 0;
  for (sPLineVertex *c = b->Next; c; c = b->Next) {
    const sPoint pts[3] = {a->Point, b->Point, c->Point};
    if (ThreePointsFormStraightLine(pts, straightTolerance) && a->Bulge == 0.0 && b->Bulge == 0.0 &&
        (!spanLimit || Distance2D(&c->Point, &a->Point) <= maxSpan)) {
      DropsPLineVertex(b);
      ++dropped;
    } else {
      a = b;
    }
    b = c;
    if (b == to) break;
  }
  return dropped;
}

bool ReplacesPLineRunWithArc(sPLine *P, sPLineVertex *start, sPLineVertex *end, const sPoint *centre, double radius,
                             const sPoint *tangent) {
  if (!P || !centre || !tangent || !(radius > 0.0) || start == end) return false;
  if (!P->VertexBelongs(start) || !P->VertexBelongs(end) || !Follows(start, end)) return false;
  double h = radius - PlanLineDistance(start->Point, end->Point, *centre);
  // The end behind the start tangent: the arc is more than a half circle.
  if ((end->Point.x - centre->x) * tangent->x + (end->Point.y - centre->y) * tangent->y < 0.0) h = 2.0 * radius - h;
  const double chord = Distance2D(&start->Point, &end->Point);
  if (!(h > 0.0) || !(chord > 0.0)) return false;
  double bulge = 2.0 * h / chord;
  const double turn = (start->Point.x - centre->x) * tangent->y - (start->Point.y - centre->y) * tangent->x;
  if (turn < 0.0) bulge = -bulge;
  if (bulge == 0.0) return false;
  start->Bulge = bulge;
  while (start->Next != end) DropsPLineVertex(start->Next);
  return true;
}

int32_t MergesPLineChordRunsIntoArcs(sPLine *P, double tolerance, double radiusTolerance, sPLineVertex *from,
                                     sPLineVertex *to, double maxArcAngle) {
  if (!P || !(tolerance > 0.0) || !P->VertexBelongs(from) || !P->VertexBelongs(to) || !Follows(from, to)) return 0;
  const bool split = maxArcAngle > 0.0 && maxArcAngle < GEN_TWO_PI;
  int32_t count = 0;

  // The circle of the previous window (kept through windows with an arc) and its first point. Points
  // are kept by value: the vertices behind the walk may be dropped by a replacement.
  bool haveCircle = false;
  sPoint previousCentre{0.0, 0.0, 0.0};
  sPoint previousFirst{0.0, 0.0, 0.0};
  double radius = 0.0;
  sPoint centre{0.0, 0.0, 0.0};

  // The run being gathered.
  sPLineVertex *runStart = from;
  bool runOpen = false;
  sPoint runCentre{0.0, 0.0, 0.0};
  double runRadius = 0.0;
  sPoint runTangent{0.0, 0.0, 0.0};

  auto closeRun = [&](sPLineVertex *runEnd) {
    runOpen = false;
    int32_t between = 0;
    for (const sPLineVertex *v = runStart->Next; v && v != runEnd; v = v->Next) ++between;
    if (!ReplacesPLineRunWithArc(P, runStart, runEnd, &runCentre, runRadius, &runTangent)) return;
    count += between;
    if (split) count += 1 - SplitsPLineArcSegment(P, runStart, maxArcAngle);
  };

  sPLineVertex *a = from;
  sPLineVertex *b = a->Next;
  if (!b || b == to) return 0;
  bool firstWindow = true;
  for (sPLineVertex *c = b->Next; c; c = c->Next) {
    const sPoint aPoint = a->Point;  // a itself may go when a run closes at b
    const bool chords = a->Bulge == 0.0 && b->Bulge == 0.0;
    bool accepted = false;
    if (chords) {
      const sPoint pts[3] = {Plan(a->Point), Plan(b->Point), Plan(c->Point)};
      sPoint k;
      double r = 0.0;
      if (CircleFrom3Points(pts, &k, &r)) {
        if (!firstWindow && haveCircle && std::fabs(k.x - previousCentre.x) < tolerance &&
            std::fabs(k.y - previousCentre.y) < tolerance) {
          accepted = true;
          if (radiusTolerance > 0.0) {
            const double s1 = r - PlanLineDistance(a->Point, b->Point, k);
            const double s2 = r - PlanLineDistance(b->Point, c->Point, k);
            const double s3 = r - PlanLineDistance(previousFirst, a->Point, k);
            accepted = s1 >= 0.0 && s1 < radiusTolerance && s2 >= 0.0 && s2 < radiusTolerance && s3 < radiusTolerance;
          }
        }
        centre = k;
        radius = r;
        haveCircle = true;
      } else {
        haveCircle = false;  // straight points: no centre for the next window to match
      }
    }
    // A run opened at a vertex that starts an arc would overwrite that arc: such a window only gives
    // the reference centre, and the run starts at its first vertex instead.
    if (accepted && !runOpen && runStart->Bulge != 0.0) accepted = false;
    if (accepted) {
      if (!runOpen) {
        runOpen = true;
        runCentre = centre;
        runRadius = radius;
        // The tangent at a: a - k turned a quarter, pointing along a -> b.
        runTangent = sPoint{-(a->Point.y - centre.y), a->Point.x - centre.x, 0.0};
        if (runTangent.x * (b->Point.x - a->Point.x) + runTangent.y * (b->Point.y - a->Point.y) < 0.0)
          runTangent = sPoint{-runTangent.x, -runTangent.y, 0.0};
      }
    } else if (runOpen) {
      closeRun(b);
      runStart = b;
    } else {
      runStart = a;
    }
    previousCentre = centre;
    previousFirst = aPoint;
    firstWindow = false;
    if (c == to) break;
    a = b;
    b = c;
  }
  if (runOpen) {
    sPLineVertex *last = b->Next;  // the last vertex walked (the window's c)
    if (last) closeRun(last);
  }
  return count;
}

// ---- Heights ---------------------------------------------------------------------------------------

double MostFrequentValue(const double *values, int32_t count) {
  if (!values) return 0.0;
  if (count < 1) return values[0];
  double best = values[0];
  int32_t bestCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t n = 0;
    for (int32_t j = i; j < count; ++j)
      if (values[j] == values[i]) ++n;
    if (n > bestCount) {
      bestCount = n;
      best = values[i];
    }
    if (n > count / 2) break;
  }
  return best;
}

bool SetsPLineZToCommonValue(sPLine *P) {
  if (!P) return false;
  double z[10];
  int32_t n = 0;
  for (const sPLineVertex *v = P->GetFirstVertex(); v && n < 10; v = v->Next) z[n++] = v->Point.z;
  if (n == 0) return true;  // nothing to set
  return SetsPLineZ(P, MostFrequentValue(z, n));
}

bool SetsPLineZ(sPLine *P, double z) {
  if (!P) return false;
  for (sPLineVertex *v = P->GetFirstVertex(); v; v = v->Next) v->Point.z = z;
  return true;
}

bool InterpolatesPLineZBetweenVertices(sPLine *P, sPLineVertex *a, sPLineVertex *b) {
  if (!P || !P->GetFirstVertex()) return false;
  if (!a) a = P->GetFirstVertex();
  if (!b) b = P->GetLastVertex();
  if (a == b || !P->VertexBelongs(a) || !P->VertexBelongs(b) || !sPLineVerticesInOrder(a, b)) return false;
  if (!Follows(a, b)) return false;  // the walk from a would run out before b
  // Every station is asked for first, so that a recomputation the cache rule calls for happens before
  // any of them is used.
  for (sPLineVertex *v = a;; v = v->Next) {
    double s = 0.0;
    GetsPLineVertexStation(P, v, &s);
    if (v == b) break;
  }
  double D = 0.0, base = 0.0;
  if (!GetsPLineDistanceBetweenVertices(P, a, b, &D) || !GetsPLineVertexStation(P, a, &base)) return false;
  // Two vertices at one station leave no length to spread the rise over: nothing to interpolate.
  if (D == 0.0) return false;
  const double za = a->Point.z, zb = b->Point.z;
  for (sPLineVertex *v = a;; v = v->Next) {
    const double s = v->Station;
    v->Point.z = za + (zb - za) * (s - base) / D;
    if (v == b) break;
  }
  return true;
}

bool AlignsPLineSectionToReference(const sPLine *reference, sPLine *P, double tolerance, sPLineVertex **a,
                                   sPLineVertex **b, const sPoint *pointA, const sPoint *pointB) {
  if (!reference || !P || !a || !b || !reference->GetFirstVertex()) return false;
  if (!*a && pointA) {
    *a = InsertsPLineVertexAtNearestPoint(P, pointA, tolerance, nullptr, false);
    if (!*a) return false;
  }
  if (!*b && pointB) {
    *b = InsertsPLineVertexAtNearestPoint(P, pointB, tolerance, nullptr, false);
    if (!*b) return false;
  }
  if (!P->VertexBelongs(*a) || !P->VertexBelongs(*b)) return false;

  // The reference vertex nearest in plan, from `from` on, stopping at a vertex at the point (within the
  // rounding of the coordinates).
  auto nearest = [&](const sPoint &p, const sPLineVertex *from) {
    const sPLineVertex *best = from;
    double bestD = DBL_MAX;
    for (const sPLineVertex *v = from; v; v = v->Next) {
      const double d = Distance2DSQRD(&p, &v->Point);
      if (d < bestD) {
        bestD = d;
        best = v;
      }
      if (PlanPointsCoincide(&p, &v->Point, 0.0)) break;
    }
    return best;
  };
  const sPLineVertex *refA = nearest((*a)->Point, reference->GetFirstVertex());
  const sPLineVertex *refB = nearest((*b)->Point, refA);

  const sPLineVertex *lockstep = refA;
  for (sPLineVertex *v = *a; v; v = v->Next) {
    if (lockstep && sPointToleranceCheck2D(&v->Point, &lockstep->Point, tolerance)) {
      v->Point.z = lockstep->Point.z;
      lockstep = lockstep->Next;
    } else {
      lockstep = nullptr;
      sPoint direction{0.0, 0.0, 0.0};
      PolylineSegmentTangent(v, v->Next, true, &direction);
      const sPLineVertex *found = nullptr;
      if (NearestVertexOnPolylineSection(v->Point, reference, refA, refB, &direction, found, nullptr) && found)
        v->Point.z = found->Point.z;
    }
    if (v == *b) break;
  }
  return true;
}

bool PointOnSphereNearer(const sPoint *point, const sPoint *centre, double radius, const sPoint *reference,
                         sPoint *out) {
  if (!point || !centre || !out) return false;
  const double h2 = radius * radius - Distance2DSQRD(point, centre);
  if (h2 < 0.0) return false;
  const double h = std::sqrt(h2);
  const sPoint lower{point->x, point->y, centre->z - h};
  const sPoint upper{point->x, point->y, centre->z + h};
  if (reference && Distance3DSQRD(&upper, reference) < Distance3DSQRD(&lower, reference)) *out = upper;
  else *out = lower;
  return true;
}

sPoint *RotatesVectorInVerticalPlane(sPoint *out, const sPoint *vector, double angle) {
  if (!out || !vector) return out;
  sPoint u = *vector;
  sPointNormalize(&u);
  const sPoint side{-vector->y, vector->x, 0.0};
  sPoint w;
  sPointCrossProduct(&w, &side, vector);
  sPointNormalize(&w);
  const double c = std::cos(angle), s = std::sin(angle);
  *out = sPoint{c * u.x + s * w.x, c * u.y + s * w.y, c * u.z + s * w.z};
  return out;
}

bool RadiusOfTangentCircle3D(const sPoint *a, double grade, const sPoint *b, double *radius) {
  if (!a || !b || !radius) return false;
  const sPoint D{b->x - a->x, b->y - a->y, b->z - a->z};
  const double length = sPointMagnitude(&D);
  if (length == 0.0) return false;
  sPoint T{D.x, D.y, Length2D(D) * grade};
  sPointNormalize(&T);
  const double theta = std::acos(std::clamp(sPointDotProduct(&D, &T) / length, -1.0, 1.0));
  const double c = std::cos(GEN_HALF_PI - theta);
  if (c == 0.0) return false;
  // A hair short of the exact circle (by the length rule of the radius), so that b lies outside the
  // circle of it whatever the rounding and the tangent from b exists.
  const double exact = length / (2.0 * c);
  double magnitude = PlanMagnitude({a, b});
  for (const sPoint *p : {a, b}) magnitude = std::fmax(magnitude, std::fabs(p->z));
  *radius = exact - LengthTolerance(exact, magnitude);
  return true;
}

bool Tangent3DArcBetweenLines(const sPoint *a, double grade, double radius, const sPoint *b, sPoint *centre,
                              sPoint *tangentPoint, sPoint *axis, sPoint *normal, sPoint *direction) {
  if (!a || !b || !centre || !tangentPoint || !axis || !normal || !direction || !(radius > 0.0)) return false;
  sPoint dir{b->x - a->x, b->y - a->y, 0.0};
  const double run = Length2D(dir);
  // b straight above or below a has no heading and no grade to compare.
  if (run == 0.0) return false;
  dir.z = run * grade;
  const sPoint side{-dir.y, dir.x, 0.0};
  sPoint n;
  sPointCrossProduct(&n, &side, &dir);
  sPointNormalize(&n);
  const double g = (b->z - a->z) / run;
  if (g == grade) return false;
  if (g > grade) n = sPoint{-n.x, -n.y, -n.z};
  *centre = sPoint{a->x + radius * n.x, a->y + radius * n.y, a->z + radius * n.z};
  sPoint unitDir = dir;
  sPointNormalize(&unitDir);
  sPointCrossProductN(axis, &unitDir, &n);
  const double d = Distance(b, centre);
  if (d < radius || d == 0.0) return false;
  double phi = std::asin(radius / d);
  if (grade > g) phi = -phi;
  sPoint toCentre{centre->x - b->x, centre->y - b->y, centre->z - b->z};
  sPointNormalize(&toCentre);
  sPoint turned;
  RotatesVectorInVerticalPlane(&turned, &toCentre, phi);
  const double reach = std::sqrt(d * d - radius * radius);
  *tangentPoint = sPoint{b->x + turned.x * reach, b->y + turned.y * reach, b->z + turned.z * reach};
  *direction = unitDir;
  *normal = sPoint{-n.x, -n.y, -n.z};
  return true;
}

bool IntersectsPLineVerticesAlongDirection(const sPLine *P, sPLineVertex *first, sPLineVertex *last,
                                           const sPoint *lineStart, const sPoint *gradeStart, const sPoint *gradeEnd,
                                           double radius, const sPoint *sphereCentre, const sPoint *direction) {
  if (!P || !lineStart || !gradeStart || !gradeEnd || !sphereCentre || !direction) return false;
  if (!P->VertexBelongs(first) || !P->VertexBelongs(last)) return false;
  bool result = false;
  sPoint previous = *lineStart;
  for (sPLineVertex *v = first; v; v = v->Next) {
    const sPoint rayEnd{v->Point.x + 1e10 * direction->x, v->Point.y + 1e10 * direction->y, 0.0};
    sPoint x;
    if (Intersect2Lines2D(lineStart, gradeEnd, &v->Point, &rayEnd, &x) != 0) {
      if (sPointIsOnFiniteLine(gradeStart, gradeEnd, &x)) {
        // Along the grade by the plan share of its length: a grade running due north or south has no
        // run in x to share by, and its vertices would keep their old levels.
        const double gx = gradeEnd->x - gradeStart->x, gy = gradeEnd->y - gradeStart->y, g2 = gx * gx + gy * gy;
        if (g2 > 0.0)
          v->Point.z = gradeStart->z +
                       ((x.x - gradeStart->x) * gx + (x.y - gradeStart->y) * gy) / g2 * (gradeEnd->z - gradeStart->z);
      } else {
        sPoint out;
        if (PointOnSphereNearer(&x, sphereCentre, radius, &previous, &out)) {
          v->Point.z = out.z;
          previous = out;
          result = true;
        }
      }
    }
    if (v == last) break;
  }
  return result;
}

// ---- Construction ----------------------------------------------------------------------------------

bool AddArcChordsTosPLine(const sPoint *centre, const sPoint *start, const sPoint *end, const sPoint *direction,
                          double step, sPLine *out, double endTolerance, bool append, sPLineVertex **firstOut) {
  if (!out) return false;
  if (!append) DropsPLineVertexList(out);
  if (!centre || !start || !end || !direction) return false;
  const double r = Distance2D(centre, start);
  if (!(std::fabs(Distance2D(end, centre) - r) < endTolerance)) return false;
  // A step of no length, or no radius to turn on, would never reach the end.
  if (!(step > 0.0) || !(r > 0.0)) return false;
  double angle = step / r;
  const double cross = (start->x - centre->x) * direction->y - (start->y - centre->y) * direction->x;
  if (cross < 0.0) angle = -angle;
  // An end off the circle by more than the step is never come within step of, and the walk would go
  // round for ever: one full turn is the most the arc can take, and a walk that does not reach the end
  // within it fails.
  const int64_t maxPoints = static_cast<int64_t>(GEN_TWO_PI / std::fabs(angle)) + 2;
  sPoint R{start->x - centre->x, start->y - centre->y, 0.0};
  bool reached = false;
  for (int64_t i = 0; i < maxPoints && !reached; ++i) {
    const sPoint p{centre->x + R.x, centre->y + R.y, 0.0};
    sPLineVertex *v = out->Add(&p, 0.0, 0, 0, nullptr);
    if (!v) return false;
    if (firstOut && !*firstOut) *firstOut = v;
    R = VectorFromVectorPlusAngle(&R, angle);
    reached = Distance2D(&p, end) < step;
  }
  if (!reached) return false;
  sPLineVertex *last = out->GetLastVertex();
  const bool dropLast = sPointToleranceCheck2D(&last->Point, end, endTolerance);
  sPLineVertex *endVertex = out->Add(end, 0.0, 0, 0, nullptr);
  if (!endVertex) return false;
  if (dropLast) {
    // The end takes the place of the chord point it replaces, also as the first vertex handed out.
    if (firstOut && *firstOut == last) *firstOut = endVertex;
    DropsPLineVertex(last);
  }
  return true;
}

bool AddLineStepPointsTosPLine(const sPoint *from, const sPoint *to, double step, sPLine *out, bool append) {
  if (!out) return false;
  if (!append) DropsPLineVertexList(out);
  if (!from || !to) return false;
  const double length = Distance2D(from, to);
  // A step of no length would never reach `to`.
  if (!(step > 0.0) || length < step) return false;
  const sPoint u{(to->x - from->x) / length, (to->y - from->y) / length, 0.0};
  for (int64_t k = 0;; ++k) {
    const sPoint p{from->x + u.x * step * k, from->y + u.y * step * k, from->z};
    if (!out->Add(&p, 0.0, 0, 0, nullptr)) return false;
    const double nextAlong = step * (k + 1);
    if (!(nextAlong < length)) break;  // the next point would not lie before `to`
  }
  if (!out->Add(to, 0.0, 0, 0, nullptr)) return false;
  return out->GetFirstVertex() != nullptr;
}

bool ExtendsPLineEndAlongArc(sPLine *P, const sPoint *end, const sPoint *centre, double step) {
  if (!P || !end || !centre) return false;
  sPLineVertex *last = P->GetLastVertex();
  if (!last) return false;
  if (!(std::fabs(Distance2DSQRD(centre, &last->Point) - Distance2DSQRD(centre, end)) < step * step)) return false;
  sPoint t;
  if (!last->Prev || !PolylineSegmentTangent(last, &t)) return false;
  sPLine arc;
  if (!AddArcChordsTosPLine(centre, &last->Point, end, &t, step, &arc, step / 2500.0, false, nullptr)) {
    DropsPLineVertexList(&arc);
    return false;
  }
  DropsPLineVertex(arc.GetFirstVertex());
  const int32_t appended = AppendsPLine(P, &arc, 0);
  DropsPLineVertexList(&arc);
  return appended == 1;
}

bool sPLineFromsRect(const sRect *rect, sPLine *out) {
  if (!rect || !out) return false;
  *out = sPLine();
  const sPoint *corners[5] = {&rect->c3, &rect->c4, &rect->c2, &rect->c1, &rect->c3};
  for (const sPoint *c : corners) out->Add(c, 0.0, 0, 0, nullptr);
  out->Closed = 1;
  return true;
}
