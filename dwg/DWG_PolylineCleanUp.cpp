/*
** Polyline clean-up (see DWG_PolylineCleanUp.h). Every operation changes the polyline in place and
** frees nothing but the vertices it drops (back to the polyline's pool); the self-loop cut alone uses a
** temporary list of intersections, released before it returns.
*/
#include "dwg/DWG_PolylineCleanUp.h"

#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineVariableOffsets.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// cos of a turn of about 175 degrees: chords meeting at a sharper turn make a spike.
constexpr double kSpikeCosine = -0.9961946;
// 160 degrees, the sharpest turn a straight run keeps before a reversal is removed.
constexpr double kReversalAngle = 2.792526803190927;
// Passes of the combined removal at most.
constexpr int32_t kDuplicateAndSpikePasses = 1002;
// Predecessors a spike search steps back after a drop: a removed spike can turn its neighbours into
// one.
constexpr int32_t kSpikeStepBack = 4;

// The plan dot product of the chords a -> b and b -> c, and the product of their lengths.
double ChordDot(const sPoint &a, const sPoint &b, const sPoint &c, double *lengths) {
  const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
  *lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
  return ux * vx + uy * vy;
}

// The common walk of the two short-segment removals; onArc places the moved vertex on the circle.
bool RemoveShortSegments(sPLine *P, double minLength, bool fromStart, bool once, bool onArc, const sPoint *centre,
                         double radius) {
  if (!P) return false;
  auto toward = [fromStart](sPLineVertex *v) { return fromStart ? v->Next : v->Prev; };
  const int32_t n = P->Vertexes();
  if (n < 3) return true;
  sPLineVertex *end = fromStart ? P->GetFirstVertex() : P->GetLastVertex();
  if (n == 3) {
    if (Distance2D(&end->Point, &toward(end)->Point) < minLength) DropsPLineVertex(end);
    return true;
  }
  for (sPLineVertex *e = end; e;) {
    sPLineVertex *neighbour = toward(e);
    if (!neighbour) break;
    sPLineVertex *m = toward(neighbour);
    sPLineVertex *k = m ? toward(m) : nullptr;
    if (!(Distance2D(&e->Point, &neighbour->Point) < minLength && k)) {
      e = neighbour;
      continue;
    }
    DropsPLineVertex(neighbour);
    sPoint mid, normal;
    const bool placed = onArc ? centre && sPointArcMidPoint(centre, radius, &e->Point, &k->Point, &mid)
                              : LineMidPointAndNormal2D(&e->Point, &k->Point, &mid, &normal);
    // The vertex moves in plan; its height stays, as the polyline's other vertices keep theirs.
    if (placed) {
      m->Point.x = mid.x;
      m->Point.y = mid.y;
    }
    m->Bulge = 0.0;
    if (once) break;
    e = k;
  }
  return true;
}

// Twice the signed area of the triangle a, b, c: positive where c lies left of the line a -> b.
double SignedTwiceArea(const sPoint &a, const sPoint &b, const sPoint &c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

} // namespace

int32_t RemovesPLineDuplicateVertices(sPLine *P, double tolerance) {
  if (!P) return 0;
  int32_t dropped = 0;
  sPLineVertex *v = P->GetFirstVertex();
  while (v && v->Next) {
    sPLineVertex *next = v->Next;
    if (std::fabs(next->Point.x - v->Point.x) < tolerance && std::fabs(next->Point.y - v->Point.y) < tolerance &&
        next->Bulge == 0.0) {
      DropsPLineVertex(next);
      ++dropped;
    } else {
      v = next;
    }
  }
  return dropped;
}

int32_t DropsPLineCoincidentVertices(sPLine *P, double tolerance, sPLineVertex *from, sPLineVertex *to) {
  if (!P || !from || !to || !P->VertexBelongs(from) || !P->VertexBelongs(to)) return 0;
  int32_t dropped = 0;
  sPLineVertex *v = from;
  while (v && v != to) {
    sPLineVertex *next = v->Next;
    // By plan distance, not x and y apart: a step the box test would keep in one turn of the drawing
    // and drop in another.
    if (next && next != to && Distance2D(&v->Point, &next->Point) < tolerance && next->Bulge == 0.0) {
      DropsPLineVertex(next);
      ++dropped;
    } else {
      v = next;
    }
  }
  sPLineVertex *first = P->GetFirstVertex();
  sPLineVertex *last = P->GetLastVertex();
  if (P->Closed && first != last && Distance2D(&first->Point, &last->Point) < tolerance &&
      last->Bulge == 0.0)
    DropsPLineVertex(last);
  return dropped;
}

sPLineVertex *FindsPLineSpikeVertex(sPLineVertex *from) {
  for (sPLineVertex *v = from; v && v->Next && v->Next->Next; v = v->Next) {
    double lengths;
    const double dot = ChordDot(v->Point, v->Next->Point, v->Next->Next->Point, &lengths);
    if (dot < 0.0 && dot / lengths < kSpikeCosine) return v->Next;
  }
  return nullptr;
}

int32_t RemovesPLineSpikes(sPLine *P) {
  if (!P) return 0;
  int32_t dropped = 0;
  sPLineVertex *from = P->GetFirstVertex();
  while (from) {
    sPLineVertex *spike = FindsPLineSpikeVertex(from);
    if (!spike) break;
    sPLineVertex *back = spike;
    for (int32_t i = 0; i < kSpikeStepBack && back->Prev; ++i) back = back->Prev;
    DropsPLineVertex(spike);
    ++dropped;
    from = back == spike ? nullptr : back;
  }
  return dropped;
}

bool RemovesPLineDuplicatesAndSpikes(sPLine *P) {
  if (!P) return false;
  const int32_t before = P->Vertexes();
  // Coincident by the length rule of the polyline's size (GEN_TOLERANCE.h), far out and in any unit; exact
  // repeats always (the comparison is strict).
  double magnitude = 0.0;
  for (const sPLineVertex *v = P->GetFirstVertex(); v; v = v->Next)
    magnitude = std::fmax(magnitude, PlanMagnitude({&v->Point}));
  const double coincident =
      std::fmax(LengthTolerance(sPLinePlanSize(P), magnitude), std::numeric_limits<double>::min());
  for (int32_t pass = 0; pass < kDuplicateAndSpikePasses; ++pass) {
    DropsPLineCoincidentVertices(P, coincident, P->GetFirstVertex(), P->GetLastVertex());
    if (RemovesPLineSpikes(P) == 0) break;
  }
  return P->Vertexes() != before;
}

bool RemovesPLineReversals(sPLine *P, sPLineVertex *first, sPLineVertex *last) {
  if (!P || !P->GetFirstVertex()) return false;
  if ((first && !P->VertexBelongs(first)) || (last && !P->VertexBelongs(last))) return false;
  if (!first) first = P->GetFirstVertex();
  if (!last) last = P->GetLastVertex();
  const double limit = std::cos(kReversalAngle);
  bool changed = false;
  sPLineVertex *v = first;
  while (v) {
    sPLineVertex *w = v->Next;
    sPLineVertex *x = w ? w->Next : nullptr;
    if (x && x != last && v->Bulge == 0.0 && w->Bulge == 0.0 && x->Bulge == 0.0) {
      double lengths;
      const double dot = ChordDot(v->Point, w->Point, x->Point, &lengths);
      if (dot < 0.0 && dot / lengths < limit) {
        DropsPLineVertex(x);
        changed = true;
        if (v->Prev) v = v->Prev;
        continue;
      }
    }
    if (v == last) break;
    v = v->Next;
  }
  return changed;
}

bool RemovesPLineShortEndSegments(sPLine *P, double minLength, bool fromStart, bool once, const sPoint *centre,
                                  double radius) {
  return RemoveShortSegments(P, minLength, fromStart, once, true, centre, radius);
}

bool RemovesPLineShortSegments(sPLine *P, double minLength, bool fromStart, bool once) {
  return RemoveShortSegments(P, minLength, fromStart, once, false, nullptr, 0.0);
}

void PushsPLineOutOfCircle(const sPoint *centre, double radius, sPLine *P, double clearance, bool firstRunOnly) {
  if (!centre || !P || !(radius > 0.0) || !(clearance >= 0.0)) return;
  const double reach = radius + clearance;
  bool moved = false;
  for (sPLineVertex *v = P->GetFirstVertex(); v; v = v->Next) {
    const double d = Distance2D(&v->Point, centre);
    if (d >= reach) {
      if (firstRunOnly && moved) break;
      continue;
    }
    // A vertex exactly at the centre has no direction to move in; it stays where it is.
    if (d == 0.0) continue;
    const double scale = reach / d;
    v->Point.x = centre->x + (v->Point.x - centre->x) * scale;
    v->Point.y = centre->y + (v->Point.y - centre->y) * scale;
    moved = true;
  }
}

bool RemovesPLineSelfLoop(sPLine *P, sPLineVertex *first, sPLineVertex *last) {
  if (!P) return false;
  sPLine crossings;
  if (Intersect2sPLines(&crossings, P, P, first, last, false, nullptr, nullptr, false, 0) < 1) {
    DropsPLineVertexList(&crossings);
    return false;
  }
  if (!first) first = P->GetFirstVertex();
  if (!last) last = P->GetLastVertex();
  bool cut = false;
  for (sPLineVertex *v = first; v && v->Next && !cut; v = v->Next) {
    sPLineVertex *w = v->Next;
    const sPLineVertex *point = crossings.GetFirstVertex();
    while (point && !PointLiesOnPolylineSegment(&v->Point, &w->Point, v->Bulge, &point->Point)) point = point->Next;
    if (point) {
      for (sPLineVertex *u = w->Next; u && u->Next; u = u->Next) {
        if (PointLiesOnPolylineSegment(&u->Point, &u->Next->Point, u->Bulge, &point->Point)) {
          w->Point = point->Point;
          while (w->Next != u) DropsPLineVertex(w->Next);
          DropsPLineVertex(u);
          cut = true;
          break;
        }
        if (u == last) break;
      }
    }
    if (v == last) break;
  }
  DropsPLineVertexList(&crossings);
  return cut;
}

// ---- Offsets past short pieces, folds and small loops of offsets ----

bool OffsetAlong(sPLine *target, const sPLine &line, sPLineVertex *const *vertices, const double *offsets,
                 int32_t count, double least) {
  if (!target || !vertices || !offsets || count < 2) return false;
  sPLine copy;
  // Each vertex of the line with the vertex of the copy that stands for it.
  std::vector<std::pair<const sPLineVertex *, sPLineVertex *>> kept;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
    sPLineVertex *last = copy.GetLastVertex();
    bool dropped = false;
    if (last && Distance2D(&last->Point, &v->Point) < least) {
      if (v->Next) {
        last->Bulge = v->Bulge;
        kept.emplace_back(v, last);
        continue;
      }
      for (auto &k : kept)
        if (k.second == last) k.second = nullptr;
      DropsPLineVertex(last);
      dropped = true;
    }
    sPLineVertex *made = copy.Add(&v->Point, v->Bulge, 0, 0, nullptr);
    if (!made) {
      copy.Drop();
      return false;
    }
    if (dropped)
      for (auto &k : kept)
        if (!k.second) k.second = made;
    kept.emplace_back(v, made);
  }
  // The table in the copy's order; of given vertices that fall on one kept vertex the later stands.
  struct Row {
    size_t position;
    sPlineVariableOffsetPoint point;
  };
  std::vector<Row> rows;
  for (int32_t i = 0; i < count; ++i) {
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const auto &k) { return k.first == vertices[i]; });
    if (found == kept.end() || !found->second) {
      copy.Drop();
      return false;
    }
    size_t position = 0;
    for (const sPLineVertex *c = copy.GetFirstVertex(); c && c != found->second; c = c->Next) ++position;
    rows.push_back(Row{position, sPlineVariableOffsetPoint{found->second, offsets[i], 0.0, 0}});
  }
  const bool apart = rows.front().point.Vertex != rows.back().point.Vertex;
  std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.position < b.position; });
  std::vector<sPlineVariableOffsetPoint> table;
  for (size_t i = 0; i < rows.size(); ++i)
    if (i + 1 == rows.size() || rows[i].position != rows[i + 1].position) table.push_back(rows[i].point);
  const bool ok = apart && table.size() >= 2 &&
                  CreateVariableOffsetsPline(target, &copy, table.data(), int32_t(table.size()), false, false) &&
                  target->GetFirstVertex();
  copy.Drop();
  return ok;
}


void DropFoldBacks(sPLine *line, double width) {
  sPLineVertex *v = line->GetFirstVertex();
  while (v) {
    sPLineVertex *a = v->Prev, *b = v->Next;
    if (!a || !b || a->Bulge != 0.0 || v->Bulge != 0.0) {
      v = b;
      continue;
    }
    const double ux = v->Point.x - a->Point.x, uy = v->Point.y - a->Point.y;
    const double wx = b->Point.x - v->Point.x, wy = b->Point.y - v->Point.y;
    const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
    const bool back = ux * wx + uy * wy < 0.0;
    // The distance of the shorter piece's far end from the longer piece's line.
    const double across = std::fabs(ux * wy - uy * wx) / std::max(lu, lw);
    if (!(lu > 0.0 && lw > 0.0 && back && across < width)) {
      v = b;
      continue;
    }
    DropsPLineVertex(v);
    v = a->Prev ? a : b;
  }
}

void DropLoops(sPLine *line, double reach) {
  // The vertices with their stations along the line, made again after each loop taken out (rare).
  std::vector<sPLineVertex *> vertices;
  std::vector<double> stations;
  const auto index = [&]() {
    vertices.clear();
    stations.clear();
    for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) {
      stations.push_back(v->Prev ? stations.back() + Distance2D(&v->Prev->Point, &v->Point) : 0.0);
      vertices.push_back(v);
    }
  };
  index();
  for (size_t i = 0; i + 1 < vertices.size();) {
    const sPoint a = vertices[i]->Point, b = vertices[i + 1]->Point;
    const double la = Distance2D(&a, &b);
    size_t cut = 0;
    sPoint at{};
    if (vertices[i]->Bulge == 0.0 && la > 0.0) {
      const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
      for (size_t k = i + 2; k + 1 < vertices.size() && stations[k] - stations[i + 1] <= reach; ++k) {
        const sPoint &p = vertices[k]->Point, &q = vertices[k + 1]->Point;
        if (std::max(p.x, q.x) < x0 || std::min(p.x, q.x) > x1 || std::max(p.y, q.y) < y0 || std::min(p.y, q.y) > y1) continue;
        const double lc = Distance2D(&p, &q);
        if (vertices[k]->Bulge != 0.0 || !(lc > 0.0)) continue;
        // Pieces that only touch (an end within a billionth of the two lengths of the other's line) do not cross.
        if (!SegmentsCross(&p, &q, &a, &b, SegmentTie::Apart, 1e-9 * (la + lc))) continue;
        const double d1 = SignedTwiceArea(a, b, p) / la, d2 = SignedTwiceArea(a, b, q) / la;
        const double t = d1 / (d1 - d2);
        cut = k;
        at = sPoint{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, 0.0};
      }
    }
    if (!cut) {
      ++i;
      continue;
    }
    // The crossing first: without room for it the line keeps its loop rather than losing the piece.
    sPLineVertex *added = NewsPLineInsertedVertex(line, vertices[i], __FILE__, __LINE__);
    if (!added) return;
    added->Point = at;
    added->Bulge = 0.0;
    for (size_t k = i + 1; k <= cut; ++k) DropsPLineVertex(vertices[k]);
    index();
  }
}
