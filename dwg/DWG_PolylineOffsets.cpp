/*
** Constant offsets of polylines (see DWG_PolylineOffsets.h): the corner-by-corner walk, its corner and
** bulge constructions, the loop, end and closing clean-up, the section offset and the radial move of
** vertices on a circle. Owns no record; the loop-pair list is a calloc block freed by the walk that
** made it, on every path.
**
** All geometry here is plan geometry: points built by the offset get z 0, and the source's heights
** never enter a distance.
*/
#include "dwg/DWG_PolylineOffsets.h"

#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"
#include "general/GEN_POINTERMAP.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace {

// Two vertices closer than this in plan are one corner of the offset walk.
constexpr double kDistinctTolerance = 0.0001;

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

// The unit tangent at the end of the segment from -> to (from's bulge); zero when it has no length.
sPoint TangentAtEnd(const sPLineVertex *from, const sPLineVertex *to) {
  sPoint t{0.0, 0.0, 0.0};
  PolylineSegmentTangentSPoint(&from->Point, &to->Point, from->Bulge, false, &t);
  return t;
}

sPoint TangentAtStart(const sPLineVertex *from, const sPLineVertex *to) {
  sPoint t{0.0, 0.0, 0.0};
  PolylineSegmentTangentSPoint(&from->Point, &to->Point, from->Bulge, true, &t);
  return t;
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

sPLineVertex *NextDistinctsPLineVertex(const sPLineVertex *vertex) {
  if (!vertex) return nullptr;
  for (sPLineVertex *v = vertex->Next; v; v = v->Next)
    if (Distance2D(&v->Point, &vertex->Point) >= kDistinctTolerance) return v;
  return nullptr;
}

sPLineVertex *PreviousDistinctsPLineVertex(const sPLineVertex *vertex) {
  if (!vertex) return nullptr;
  for (sPLineVertex *v = vertex->Prev; v; v = v->Prev)
    if (Distance2D(&v->Point, &vertex->Point) >= kDistinctTolerance) return v;
  return nullptr;
}

int32_t CountDistinctsPLineVertices(const sPLineVertex *first, const sPLineVertex *last) {
  int32_t count = 0;
  for (const sPLineVertex *v = first; v; v = NextDistinctsPLineVertex(v)) {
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
  double minor, major;
  if (!BulgeFrom2PointsAndRadius(&minor, &major, start, end, radius)) return false;
  if (!(source->Bulge > 0.0)) {
    minor = -minor;
    major = -major;
  }
  double result = minor;
  sPoint c;
  double r;
  if (CircleFromsPLineSegmentEndPointsAndBulge(start, end, minor, &c, &r) &&
      Distance2D(&c, centre) > 0.0001 * std::fabs(r))
    result = major;
  if (bulge) *bulge = result;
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

bool OffsetsPLineCorner(const sPLineVertex *A, const sPLineVertex *B, double distance, sPoint *point, double *r1,
                        double *r2, sPoint *c1, sPoint *c2, bool *arcJoin, sPoint *second) {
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
  const sPLineVertex *C = NextDistinctsPLineVertex(B);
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
    if (Intersect2Lines2D(&S1, &E1, &S2, &E2, &found[0]) != 0) {
      p = found[0];
    } else if (Distance2D(&S2, &E1) < kDistinctTolerance) {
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
    } else if (Distance2D(&centre1, &centre2) < 1e-5) {
      // Arcs of one circle: the corner lies on the offset circle towards the shared vertex.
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
int32_t CutOffsetLoop(sPLine *offset, sPLineVertex *a, sPLineVertex *b, double distance, sOffsetLoopPair *pairs,
                      int32_t pairCount, int32_t *removed, const LoopPairIndex *index);

// The walk over the corners of a prepared source (no simplification or spike removal left to do).
bool WalkOffset(sPLine *O, const sPLine *S, double d, bool removeLoops) {
  // Emptied, not merely zeroed: a zeroed header would leak the pool of a non-empty output.
  DropsPLineVertexList(O);
  sPLineVertex *first = S->GetFirstVertex();
  sPLineVertex *last = S->GetLastVertex();
  if (!first) return false;
  const int32_t n = CountDistinctsPLineVertices(first, last);
  sPoint normal;
  if (!PolylineSegmentNormal(first, NextDistinctsPLineVertex(first), true, true, &normal)) return false;
  sPoint current = Moved(first->Point, normal, d);
  if (!AppendOffsetPoint(O, current, 0.0)) return false;

  // Reversed runs, recorded as pairs of output vertices for the loop removal; a failed allocation only
  // skips the loop removal.
  sOffsetLoopPair *pairs = nullptr;
  int32_t pairCount = 0;
  if (removeLoops && n > 0) pairs = static_cast<sOffsetLoopPair *>(std::calloc(size_t(n), sizeof(sOffsetLoopPair)));
  sPLineVertex *runStart = nullptr;
  bool runOpen = false;
  auto record = [&](sPLineVertex *start, sPLineVertex *end) {
    if (pairCount < n) pairs[pairCount++] = sOffsetLoopPair{start, end};
  };

  int32_t inserted = 0;
  for (sPLineVertex *v = first; v; v = NextDistinctsPLineVertex(v)) {
    const sPoint previous = current;
    sPLineVertex *w = NextDistinctsPLineVertex(v);
    sPoint p, c1, c2, second;
    double r1, r2;
    bool arcJoin;
    if (!OffsetsPLineCorner(v, w, d, &p, &r1, &r2, &c1, &c2, &arcJoin, &second)) {
      // The normal end of the walk (no vertex after w) or a corner that cannot be formed.
      sPLineVertex *ol = O->GetLastVertex();
      if (pairs && runOpen && ol && ol->Prev && ol->Prev != runStart) record(runStart, ol->Prev);
      break;
    }
    if (r1 != 0.0) {
      double bulge = 0.0;
      if (OffsetArcBulge(v, &c1, &previous, &p, r1, &bulge) && O->GetLastVertex()) O->GetLastVertex()->Bulge = bulge;
      if (std::fabs(std::fabs(v->Bulge) - std::fabs(bulge)) > GEN_PI) break;
    }
    if (!AppendOffsetPoint(O, p, 0.0)) break;
    current = p;
    if (arcJoin) {
      sPLineVertex *ol = O->GetLastVertex();
      sPoint tangent;
      double bulge;
      if (PolylineSegmentTangent(v, w, false, &tangent) && ArcJoinBulge(&ol->Point, &second, &w->Point, &tangent, &bulge)) {
        ol->Bulge = bulge;
        if (!AppendOffsetPoint(O, second, 0.0)) break;
        ++inserted;
        current = second;
      }
    }
    if (pairs) {
      sPLineVertex *ol = O->GetLastVertex();
      sPLineVertex *op = ol ? ol->Prev : nullptr;
      if (op) {
        const double dot = PlanDot(TangentAtEnd(op, ol), TangentAtEnd(v, w));
        if (dot < 0.0 && !runOpen) {
          runOpen = true;
          runStart = op;
        } else if (dot >= 0.0 && runOpen) {
          record(runStart, op);
          runOpen = false;
        }
      }
    }
  }

  // The last segment. Its end normal comes from the last segment that has a length: a final vertex
  // within 0.0001 of its predecessor would otherwise give a zero (or arbitrary) normal and leave the
  // offset's end on the source, reported as success.
  bool lastFailed = false;
  const sPLineVertex *P = last->Prev;
  if (P && Distance2D(&P->Point, &last->Point) < kDistinctTolerance) {
    if (const sPLineVertex *distinct = PreviousDistinctsPLineVertex(last)) P = distinct;
  }
  if (P && PolylineSegmentNormal(P, last, false, true, &normal)) {
    const sPoint q = Moved(last->Point, normal, d);
    sPLineVertex *ol = O->GetLastVertex();
    if (P->Bulge != 0.0 && ol) {
      sPoint centre;
      double radius, bulge;
      if (OffsetsPLineArcCircle(P, last, d, &centre, &radius)) {
        if (OffsetArcBulge(P, &centre, &ol->Point, &q, radius, &bulge)) ol->Bulge = bulge;
      } else {
        // An arc offset past its centre has no offset: a straight stand-in must not count as success.
        lastFailed = true;
      }
    }
    AppendOffsetPoint(O, q, 0.0);
  }

  int32_t removed = 0;
  if (pairs) {
    LoopPairIndex index;
    const bool indexed = MakeLoopPairIndex(&index, pairs, pairCount);
    for (int32_t i = 0; i < pairCount; ++i) {
      sPLineVertex *a = pairs[i].Start, *b = pairs[i].End;
      if (!a || !b) continue;
      int32_t count = 0;
      CutOffsetLoop(O, a, b, std::fabs(d), pairs, pairCount, &count, indexed ? &index : nullptr);
      removed += count;
    }
    if (indexed) {
      ReleasePointerMap(&index.Starts);
      ReleasePointerMap(&index.Ends);
    }
    std::free(pairs);
  }
  removed += TrimOffsetReversedEnds(O, first, last);
  if (lastFailed || n - removed + inserted != O->Vertexes()) return false;
  return S->IsClosed() ? CloseOffsetsPline(O, d, S) : true;
}

}  // namespace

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
      SimplifysPLine(&copy, 0.01, 1.0, 0.0001, nullptr, nullptr, 0.0, 0.0);
      result = CreateOffsetsPline(output, &copy, distance, removeLoops, false, removeSpikes);
    } else {
      RemovesPLineDuplicatesAndSpikes(&copy);
      result = CreateOffsetsPline(output, &copy, distance, removeLoops, false, false);
      RemovesPLineSpikes(output);
    }
    DropsPLineVertexList(&copy);
    return result;
  }
  return WalkOffset(output, source, distance, removeLoops);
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
    if (!found || Distance2D(&x, &a->Point) <= 1e-6 || Distance2D(&x, &b->Point) <= 1e-6 || !s || !e) {
      ++failed;
      continue;
    }
    double newBulge = 0.0;
    if (s->Bulge == 0.0 || !TrimmedBulgeArcBulge(&s->Point, &e->Point, s->Bulge, &x, &e->Point, &newBulge, 1e-6))
      newBulge = 0.0;
    double candBulge = cand->Bulge;
    if (cand->Bulge != 0.0 && cand->Next)
      TrimmedBulgeArcBulge(&cand->Point, &cand->Next->Point, cand->Bulge, &cand->Point, &x, &candBulge, 1e-6);
    // The crossing vertex is made before anything is dropped, so that a failed allocation leaves the
    // offset whole.
    sPLineVertex *crossing = NewsPLineInsertedVertex(offset, cand, __FILE__, __LINE__);
    if (!crossing) {
      ++failed;
      continue;
    }
    cand->Bulge = candBulge;
    int32_t dropped = 0;
    for (sPLineVertex *v = end; v && v != e;) {
      sPLineVertex *next = v->Next;
      ClearPairVertex(v, pairs, pairCount, index);
      DropsPLineVertex(v);
      ++dropped;
      v = next;
    }
    crossing->Point = x;
    crossing->Bulge = newBulge;
    if (removed) *removed = dropped - 1;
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
  int32_t count = 0;
  const sPLineVertex *Lp = lastSource->Prev;
  sPLineVertex *Ol = offset->GetLastVertex();
  sPLineVertex *Op = Ol ? Ol->Prev : nullptr;
  if (Lp && Op && Lp->Bulge == 0.0 && Op->Bulge == 0.0 &&
      PlanDot(PlanDifference(lastSource->Point, Lp->Point), PlanDifference(Ol->Point, Op->Point)) < 0.0) {
    DropsPLineVertex(Ol);
    ++count;
  }
  const sPLineVertex *Fn = firstSource->Next;
  sPLineVertex *Of = offset->GetFirstVertex();
  sPLineVertex *On = Of ? Of->Next : nullptr;
  if (Fn && On && firstSource->Bulge == 0.0 && Of->Bulge == 0.0 &&
      PlanDot(PlanDifference(Fn->Point, firstSource->Point), PlanDifference(On->Point, Of->Point)) < 0.0) {
    DropsPLineVertex(Of);
    ++count;
  }
  return count;
}

// ---- Closing ---------------------------------------------------------------------------------------

bool MakeClosingCornerPLine(sPLine *scratch, const sPLineVertex *a, const sPLineVertex *b, const sPLineVertex *c) {
  if (!scratch || !a || !b || !c) return false;
  DropsPLineVertexList(scratch);
  for (const sPLineVertex *v : {a, b, c}) {
    if (!scratch->Add(v->Point.x, v->Point.y, v->Point.z, v->Bulge, 0, 0, nullptr)) {
      DropsPLineVertexList(scratch);
      return false;
    }
  }
  return true;
}

bool CloseOffsetsPline(sPLine *offset, double distance, const sPLine *closedSource) {
  if (!offset || !closedSource || distance == 0.0) return false;
  sPLineVertex *Of = offset->GetFirstVertex();
  sPLineVertex *Ol = offset->GetLastVertex();
  const sPLineVertex *F = closedSource->GetFirstVertex();
  const sPLineVertex *L = closedSource->GetLastVertex();
  if (!Of || !Ol || !F || !L || offset->IsClosed()) return false;

  const sPoint t1 = Of->Next ? TangentAtStart(Of, Of->Next) : sPoint{0.0, 0.0, 0.0};
  const sPoint t2 = Ol->Prev ? TangentAtEnd(Ol->Prev, Ol) : sPoint{0.0, 0.0, 0.0};
  // Drops a vertex of the offset, forgetting Of or Ol when it is one of them.
  auto drop = [&](sPLineVertex *v) {
    if (v == Of) Of = nullptr;
    if (v == Ol) Ol = nullptr;
    DropsPLineVertex(v);
  };

  sPLine scratch;
  bool cornersMade = false;
  const sPLineVertex *P = PreviousDistinctsPLineVertex(L);
  if (P && MakeClosingCornerPLine(&scratch, P, L, F)) {
    sPoint pL, pF, c1, c2, second;
    double r1, r2;
    bool arcJoin;
    // The corner at the last source vertex, between the last segment and the closing one.
    if (OffsetsPLineCorner(scratch.GetFirstVertex(), scratch.GetFirstVertex()->Next, distance, &pL, &r1, &r2, &c1, &c2,
                           &arcJoin, &second)) {
      double bulge;
      if (r1 != 0.0 && Ol->Prev && OffsetArcBulge(P, &c1, &Ol->Prev->Point, &pL, r1, &bulge)) Ol->Prev->Bulge = bulge;
      Ol->Point = pL;
      // The corner at the first source vertex, between the closing segment and the first one.
      DropsPLineVertex(scratch.GetFirstVertex());
      const sPLineVertex *Fn = NextDistinctsPLineVertex(F);
      if (Fn && scratch.Add(Fn->Point.x, Fn->Point.y, Fn->Point.z, Fn->Bulge, 0, 0, nullptr) &&
          OffsetsPLineCorner(scratch.GetFirstVertex(), scratch.GetFirstVertex()->Next, distance, &pF, &r1, &r2, &c1,
                             &c2, &arcJoin, &second)) {
        if (r1 != 0.0 && OffsetArcBulge(L, &c1, &Ol->Point, &pF, r1, &bulge)) Ol->Bulge = bulge;
        Of->Point = pF;
        offset->Closed = 1;
        cornersMade = true;
      }
    }
    if (!cornersMade && Of->Bulge == 0.0 && Ol->Bulge == 0.0) {
      // Where the end tangents cross.
      const sPoint a[2] = {Of->Point, {Of->Point.x + 100.0 * t1.x, Of->Point.y + 100.0 * t1.y, Of->Point.z}};
      const sPoint b[2] = {Ol->Point, {Ol->Point.x + 100.0 * t2.x, Ol->Point.y + 100.0 * t2.y, Ol->Point.z}};
      sPoint X;
      if (Intersect2Lines2D(a, b, &X) != 0) {
        sPLineVertex *xv = AppendOffsetPoint(offset, X, 0.0);
        if (xv) {
          offset->Closed = 1;
          for (sPLineVertex *v = offset->GetFirstVertex(); v && v != xv && PlanDot(PlanDifference(v->Point, X), t1) < 0.0;
               v = offset->GetFirstVertex())
            drop(v);
          for (sPLineVertex *w = xv->Prev; w && w != offset->GetFirstVertex() &&
                                           PlanDot(PlanDifference(X, w->Point), t2) < 0.0;) {
            sPLineVertex *before = w->Prev;
            drop(w);
            w = before;
          }
        }
      }
    }
    {
      // Tidy both ends: straight vertices left behind the new ends go. The first and last vertex stay.
      sPLineVertex *first = offset->GetFirstVertex();
      if (first && first->Bulge == 0.0) {
        for (sPLineVertex *v = first->Next; v && v != offset->GetLastVertex() && v->Bulge == 0.0 &&
                                            PlanDot(PlanDifference(v->Point, first->Point), t1) < 0.0;
             v = first->Next)
          drop(v);
      }
      sPLineVertex *endVertex = Ol ? Ol : offset->GetLastVertex();
      for (sPLineVertex *w = endVertex ? endVertex->Prev : nullptr;
           w && w != offset->GetFirstVertex() && w->Bulge == 0.0 &&
           PlanDot(PlanDifference(endVertex->Point, w->Point), t2) < 0.0;) {
        sPLineVertex *before = w->Prev;
        drop(w);
        w = before;
      }
    }
  }
  DropsPLineVertexList(&scratch);
  if (!offset->IsClosed()) offset->Closed = 1;
  return true;
}
