/*
** Junction polyline utilities, cutting, grips and tables: dropping the end of a polyline, trimming at
** another polyline, a line or a point, placing a grip on a vertex, the vertex-record table and the
** variable offset. Owns the vertex-record table row (JunctionVertexRecord).
**
** Surprising on purpose:
**   - A trim keeps the vertex that starts the cut segment: forward keeps everything before the cut point,
**     backward everything after it, and the added point ends the kept part on the original line.
**   - The table is sorted by a key (the vertex's position along its polyline), never by address, so
**     rows follow the polyline whatever the allocator did.
**   - At a reversing vertex the mitre distance offset / cos(half-turn) has no value; the point is put
**     at the plain offset there.
*/
#include "inc/LIB_JTN.h"

#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineVariableOffsets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps the part of the polyline before (forward) or after the point on the segment that starts (in
// forward sense) at segmentStart; null stands for the closing segment of a closed polyline. With add the
// point ends the kept part, unless that end already lies on it.
void CutAtSegment(sPLine *polyline, sPLineVertex *segmentStart, const sPoint &point, bool forward, bool add) {
  if (forward) {
    if (segmentStart && segmentStart->Next) DropPolylineFromVertex(segmentStart->Next, true);
    if (segmentStart) segmentStart->Bulge = 0.0;  // the kept piece runs straight to the cut point
    const sPLineVertex *end = polyline->GetLastVertex();
    if (add && !(end && end->Point.x == point.x && end->Point.y == point.y)) {
      if (sPLineVertex *v = NewsPLineVertex(polyline, __FILE__, __LINE__)) v->Point = point;
    }
  } else {
    if (segmentStart) DropPolylineFromVertex(segmentStart, false);
    const sPLineVertex *end = polyline->GetFirstVertex();
    if (add && !(end && end->Point.x == point.x && end->Point.y == point.y)) {
      sPLineVertex *v = end ? NewsPLineInsertedVertex(polyline, nullptr, __FILE__, __LINE__)
                            : NewsPLineVertex(polyline, __FILE__, __LINE__);
      if (v) v->Point = point;
    }
  }
}

}  // namespace

void DropPolylineFromVertex(sPLineVertex *vertex, bool forward) {
  if (!vertex || !vertex->Owner) return;
  if (!(forward ? vertex->Prev : vertex->Next)) {
    DropsPLineVertexList(vertex->Owner);
    return;
  }
  while (vertex) {
    sPLineVertex *following = forward ? vertex->Next : vertex->Prev;
    DropsPLineVertex(vertex);
    vertex = following;
  }
}

bool TrimPolylineAtPolyline(sPLine *polyline, const sPLine *cutter, const sPLine *alternative, bool forward,
                            bool add) {
  if (!polyline || !cutter) return false;
  sPoint point{};
  sPLineVertex *start = FirstPolylinesIntersection(polyline, cutter, &point, forward, true, nullptr);
  if (!start && alternative) start = FirstPolylinesIntersection(polyline, alternative, &point, forward, true, nullptr);
  if (!start) return false;
  // Walking backward the segment found runs from start back to its previous vertex.
  CutAtSegment(polyline, forward ? start : start->Prev, point, forward, add);
  return true;
}

bool TrimPolylineAtLine(sPLine *polyline, const sPoint *lineStart, const sPoint *lineEnd, bool forward, bool add) {
  if (!polyline || !lineStart || !lineEnd) return false;
  sPLine crossings;
  IntersectsPLineAndLine(&crossings, polyline, *lineStart, *lineEnd, false, nullptr, nullptr);
  const sPLineVertex *first = crossings.GetFirstVertex();
  const sPoint point = first ? first->Point : sPoint{};
  DropsPLineVertexList(&crossings);
  return first && TrimPolylineAtPoint(polyline, &point, forward, add);
}

bool TrimPolylineAtPoint(sPLine *polyline, const sPoint *point, bool forward, bool add) {
  if (!polyline || !point) return false;
  sPLineVertex *segmentStart = nullptr;
  if (MinDistanceTosPLine(polyline, point, nullptr, nullptr, &segmentStart, nullptr, nullptr) != 1 || !segmentStart)
    return false;
  CutAtSegment(polyline, segmentStart, *point, forward, add);
  return true;
}

bool SetGripFromPolylineVertex(const Junction *junction, const sPLineVertex *vertex, sPoint *point,
                               double *direction, uint32_t *flags) {
  if (!junction || !vertex) return false;
  if (point) *point = vertex->Point;
  if (flags) *flags |= 0x8000u;
  if (!direction) return true;
  if (vertex->Prev)
    *direction = CalcAngle(&vertex->Prev->Point, &vertex->Point) + GetBulgeAngleFromVertex(vertex->Prev);
  else if (!vertex->Next)
    *direction = CalcAngle(&junction->Location, &vertex->Point);
  else
    *direction = CalcAngle(&vertex->Point, &vertex->Next->Point) - GetBulgeAngleFromVertex(vertex);
  return true;
}

bool SortUniqueVertexRecords(JunctionVertexRecord *table, int32_t *count) {
  if (!table || !count || *count < 2) return false;
  const int32_t rows = std::min(*count, kJunctionVertexRecords);
  std::stable_sort(table, table + rows,
                   [](const JunctionVertexRecord &a, const JunctionVertexRecord &b) { return a.Key < b.Key; });
  int32_t kept = rows;
  for (int32_t i = 0; i + 1 < kept;) {
    if (table[i].Key != table[i + 1].Key) {
      ++i;
      continue;
    }
    std::memmove(&table[i], &table[i + 1], sizeof(JunctionVertexRecord) * size_t(kept - i - 1));
    --kept;
    table[kept] = JunctionVertexRecord{};
  }
  *count = kept;
  return kept < rows;
}

namespace {

// Position of the vertex along its polyline (0 for the first); -1 when it is not in it.
double VertexPosition(const sPLine *polyline, const sPLineVertex *vertex) {
  double position = 0.0;
  for (const sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->Next, position += 1.0)
    if (v == vertex) return position;
  return -1.0;
}

int32_t OffsetFromTable(sPLine *target, const sPLine *source, sPLineVertex *const *vertices, const double *offsets,
                        int32_t count) {
  JunctionVertexRecord table[kJunctionVertexRecords] = {};
  int32_t rows = 0;
  for (int32_t j = 0; j < count && rows < kJunctionVertexRecords; ++j) {
    const double position = VertexPosition(source, vertices[j]);
    if (position < 0.0) continue;
    table[rows++] = JunctionVertexRecord{vertices[j], position, -offsets[j], 0.0};
  }
  SortUniqueVertexRecords(table, &rows);
  if (rows < 2) return 0;
  sPlineVariableOffsetPoint points[kJunctionVertexRecords] = {};
  for (int32_t j = 0; j < rows; ++j) points[j] = sPlineVariableOffsetPoint{table[j].Vertex, table[j].Offset, 0.0, 0};
  return CreateVariableOffsetsPline(target, source, points, rows, false, false) ? 1 : 0;
}

}  // namespace

int32_t VariableOffsetPolyline(sPLine *target, const sPLine *source, sPLineVertex *const *vertices,
                               const double *offsets, int32_t count, double /*tolerance*/, sPLine *secondTarget,
                               uint32_t flags) {
  if (!target || !vertices || !offsets || count < 2) return 0;
  if (source) return OffsetFromTable(target, source, vertices, offsets, count);
  const double noMitre = 1e-9;  // |cos(half-turn)| below this: a reversing vertex, no mitre
  int32_t j = 0;                // the stretch runs from vertices[j] to vertices[j + 1]
  double stretchLength = 0.0, walked = 0.0;
  auto nextStretch = [&]() {
    while (j + 1 < count - 1 && vertices[j + 1] == vertices[j]) ++j;
    stretchLength = PolylineLengthToVertex(vertices[j], vertices[j + 1]);
    walked = 0.0;
  };
  nextStretch();
  const sPLineVertex *last = nullptr;
  for (sPLineVertex *v = vertices[0]; v; v = v->Next) {
    if (v == vertices[j + 1] && j + 2 < count) {
      ++j;
      nextStretch();
    }
    const double t = stretchLength > 0.0 ? std::min(1.0, walked / stretchLength) : 1.0;
    const double offset = offsets[j] + (offsets[j + 1] - offsets[j]) * (v == vertices[j] ? 0.0 : t);
    const bool incomingOnly = (flags & 1u) && v->Bulge != 0.0;
    double half = 0.0;
    const double normal =
        VertexPerpendicularDirection(v->Prev, v, incomingOnly ? nullptr : v->Next, &half);
    const double c = std::cos(half);
    sPoint p{};
    VectorEnd(&v->Point, std::fabs(c) < noMitre ? offset : offset / c, normal, &p);
    p.z = 0.0;
    if (!AppendPointToPolyline(target, &p, false)) return 0;
    if (secondTarget) AppendPointToPolyline(secondTarget, &p, false);
    last = v;
    if (v == vertices[count - 1]) break;
    if (v->Next) walked += sPLineVertexLength(v->Owner, v);
  }
  if (last != vertices[count - 1]) return 0;
  if (secondTarget) AppendPointToPolyline(secondTarget, &last->Point, false);
  return 1;
}
