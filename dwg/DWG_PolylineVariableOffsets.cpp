/*
** Variable offsets (see DWG_PolylineVariableOffsets.h): the sorted table and offset map of
** cPLineVariableOffset, the corner-by-corner walk built on the corner, bulge and clean-up routines of
** the constant offset, the offset of arcs whose distance changes along them, and the fillets. The
** sorted table, the map, the loop pairs and the markers are heap blocks freed before the call returns.
*/
#include "dwg/DWG_PolylineVariableOffsets.h"

#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFillets.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr double kDistinctTolerance = 0.0001;

sPoint Moved(const sPoint &p, const sPoint &unit, double distance) {
  return sPoint{p.x + unit.x * distance, p.y + unit.y * distance, 0.0};
}

sPLineVertex *AppendOffsetPoint(sPLine *O, const sPoint &p) {
  const sPoint plan{p.x, p.y, 0.0};
  return AddsPLineVertexIfNew(O, &plan, 0.0, 0.0);
}

sPoint TangentAtEnd(const sPLineVertex *from, const sPLineVertex *to) {
  sPoint t{0.0, 0.0, 0.0};
  PolylineSegmentTangentSPoint(&from->Point, &to->Point, from->Bulge, false, &t);
  return t;
}

// True when b follows a (or is a) in their list.
bool Follows(const sPLineVertex *a, const sPLineVertex *b) {
  for (const sPLineVertex *v = a; v; v = v->Next)
    if (v == b) return true;
  return false;
}

}  // namespace

// ---- The working record ----------------------------------------------------------------------------

cPLineVariableOffset::cPLineVariableOffset(const sPLine *source, const sPlineVariableOffsetPoint *table, int32_t count,
                                           bool removeLoops)
    : Source(source), Table(table), Count(count), RemoveLoops(removeLoops) {
  if (!source || !table || count < 2) return;
  Sorted = static_cast<SortedElement *>(std::calloc(size_t(count), sizeof(SortedElement)));
  if (!Sorted) return;
  sPointerMap scratch;
  InitialisePointerMap(&scratch, count);
  for (int32_t i = 0; i < count; ++i) AddToPointerMap(&scratch, table[i].Vertex, std::bit_cast<uint64_t>(&table[i]));
  int32_t copied = 0;
  for (sPLineVertex *v = source->GetFirstVertex(); v && copied < count; v = v->Next) {
    uint64_t value;
    if (!FindInPointerMap(&scratch, v, &value)) continue;
    const auto *element = std::bit_cast<const sPlineVariableOffsetPoint *>(value);
    Sorted[copied++] = SortedElement{element->Vertex, element->Offset, element->FilletRadius};
  }
  ReleasePointerMap(&scratch);
  SortedValid = copied == count;
  if (!SortedValid) return;
  DistinctCount = CountDistinctsPLineVertices(Sorted[0].Vertex, Sorted[count - 1].Vertex);
  if (DistinctCount >= 1) InitialisePointerMap(&Offsets, DistinctCount);
}

cPLineVariableOffset::~cPLineVariableOffset() {
  ReleasePointerMap(&Offsets);
  std::free(Sorted);
}

bool cPLineVariableOffset::AssignOffsets() {
  if (!SortedValid || !Offsets.Buckets) return false;
  auto add = [this](const sPLineVertex *v, double offset) {
    return AddToPointerMap(&Offsets, v, std::bit_cast<uint64_t>(offset));
  };
  for (int32_t i = 0; i + 1 < Count; ++i) {
    const SortedElement &a = Sorted[i];
    const SortedElement &b = Sorted[i + 1];
    if (!Source->VertexBelongs(a.Vertex) || !Source->VertexBelongs(b.Vertex) || a.Vertex == b.Vertex) return false;
    if (!add(a.Vertex, a.Offset)) return false;
    if (a.Vertex->Next != b.Vertex) {
      double L = 0.0;
      if (!LengthOfsPlineSection(Source, a.Vertex, b.Vertex, &L) || L == 0.0) return false;
      double s = 0.0;
      for (const sPLineVertex *v = a.Vertex; v && v->Next != b.Vertex; v = v->Next) {
        double segment = 0.0;
        LengthOfsPLineSegment(v, &segment);
        s += segment;
        if (!add(v->Next, a.Offset + s * (b.Offset - a.Offset) / L)) return false;
      }
    }
    if (i + 1 == Count - 1 && !add(b.Vertex, b.Offset)) return false;
  }
  return true;
}

double cPLineVariableOffset::GetOffset(const sPLineVertex *vertex) const {
  uint64_t value;
  if (!vertex || !FindInPointerMap(&Offsets, vertex, &value)) return 0.0;
  return std::bit_cast<double>(value);
}

sPLineVertex *cPLineVariableOffset::GetTableVertex(int32_t index) const {
  if (!SortedValid || index < 0 || index >= Count) return nullptr;
  sPLineVertex *v = Sorted[index].Vertex;
  return Source->VertexBelongs(v) ? v : nullptr;
}

sPLineVertex *cPLineVariableOffset::FirstVertex() const { return GetTableVertex(0); }

sPLineVertex *cPLineVariableOffset::LastVertex() const { return GetTableVertex(Count - 1); }

bool cPLineVariableOffset::ArcBulge(const sPLineVertex *v, const sPLineVertex *w, const sPoint &s, const sPoint &e,
                                    double *bulge) const {
  if (!v || !w || !bulge) return false;
  const double o1 = GetOffset(v), o2 = GetOffset(w);
  const double b = v->Bulge;
  if (std::fabs(b) > 1.0 && std::fabs(o1 - o2) >= 0.0001) return false;
  sPoint M, N;
  LineMidPointAndNormal2D(&s, &e, &M, &N);
  sPoint c;
  double R;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&v->Point, &w->Point, b, &c, &R)) return false;
  const double absR = std::fabs(R);
  const double sense = b > 0.0 ? absR : -absR;
  const sPoint M2{M.x + N.x * sense, M.y + N.y * sense, 0.0};
  sPoint points[2];
  int32_t within[2] = {0, 0};
  const int32_t found = IntersectLineAndCircle(&M, &M2, &c, absR, points, within);
  if (found < 1) return false;
  sPoint X = points[0];
  if (found >= 2) {
    if ((within[0] != 0) == (within[1] != 0)) {
      X = Distance2D(&points[0], &s) < Distance2D(&points[1], &s) ? points[0] : points[1];
    } else {
      X = within[0] ? points[0] : points[1];
    }
  }
  const double a = (std::fabs(o1) + std::fabs(o2)) / 2.0;
  const double radius = (o1 + o2) * b < 0.0 ? absR - a : absR + a;
  const sPoint Y{c.x + (X.x - c.x) * radius / absR, c.y + (X.y - c.y) * radius / absR, 0.0};
  return ThreePointArcBulgeValue(&s, &Y, &e, bulge);
}

bool cPLineVariableOffset::AddArcPoints(const sPLineVertex *v, const sPLineVertex *w, const sPoint &s,
                                        const sPoint &e, sPLine *output, int32_t *added) const {
  if (added) *added = 0;
  if (!v || !w || !output || v->Bulge == 0.0) return false;
  sPoint c;
  double R;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&v->Point, &w->Point, v->Bulge, &c, &R)) return false;
  const double absR = std::fabs(R);
  if (!(absR > 0.0)) return false;
  sPoint a, b;
  if (!ProjectedPointOntoBulgeArc(&v->Point, &w->Point, v->Bulge, &s, &a) ||
      !ProjectedPointOntoBulgeArc(&v->Point, &w->Point, v->Bulge, &e, &b))
    return false;
  const bool clockwise = v->Bulge < 0.0;
  double theta = ArcPointAngle(&a, &c, &b);
  double step = 1.0 / absR;
  if (clockwise) {
    step = -step;
    theta = GEN_TWO_PI - theta;
  }
  const int32_t m = static_cast<int32_t>(std::fabs(theta / step));
  if (m < 1) return true;
  const double o1 = GetOffset(v), o2 = GetOffset(w);
  const double delta = (o2 - o1) / m;
  double running = o1 + delta;
  if (clockwise) running = -running;
  for (int32_t k = 1; k <= m; ++k) {
    sPoint P;
    if (!EvalArc2D(&a, absR, &c, k * step, &P)) return false;
    const double scale = (absR + running) / absR;
    if (!AppendOffsetPoint(output, sPoint{c.x + (P.x - c.x) * scale, c.y + (P.y - c.y) * scale, 0.0})) return false;
    if (added) ++*added;
    running += clockwise ? -delta : delta;
  }
  return true;
}

void cPLineVariableOffset::ApplyFillets(sPLine *output, FilletMarker *markers, int32_t markerCount) const {
  if (!output || !markers) return;
  for (int32_t i = 0; i < markerCount; ++i) {
    FilletMarker &marker = markers[i];
    // A marker's vertex may have gone with an earlier fillet and its slot been handed out again: the
    // walk tagged each marked vertex with its marker, and a vertex made since is zeroed.
    if (!output->VertexBelongs(marker.Vertex) || marker.Vertex->UserPointer != &marker) continue;
    marker.Vertex->UserPointer = nullptr;
    marker.Made = FilletsPLineCornerNearVertex(output, marker.Vertex, marker.Radius);
  }
}

// ---- The walk --------------------------------------------------------------------------------------

namespace {

// The loop pairs of the walk with the offsets at each run's ends, and the fillet markers.
struct VariableWalkLists {
  sOffsetLoopPair *Pairs = nullptr;
  double *StartOffsets = nullptr;
  double *EndOffsets = nullptr;
  int32_t PairCapacity = 0;
  int32_t PairCount = 0;
  cPLineVariableOffset::FilletMarker *Markers = nullptr;
  int32_t MarkerCapacity = 0;
  int32_t MarkerCount = 0;

  ~VariableWalkLists() {
    std::free(Pairs);
    std::free(StartOffsets);
    std::free(EndOffsets);
    std::free(Markers);
  }
  void Record(sPLineVertex *start, sPLineVertex *end, double startOffset, double endOffset) {
    if (!Pairs || PairCount >= PairCapacity) return;
    Pairs[PairCount] = sOffsetLoopPair{start, end};
    StartOffsets[PairCount] = startOffset;
    EndOffsets[PairCount] = endOffset;
    ++PairCount;
  }
};

// The offset walk from the first to the last table vertex; false when it is spoilt.
bool WalkVariableOffset(sPLine *O, cPLineVariableOffset &record, VariableWalkLists &lists) {
  const sPLine *S = record.Source;
  sPLineVertex *F = record.FirstVertex();
  sPLineVertex *L = record.LastVertex();
  if (!F || !L) return false;
  const int32_t n = record.DistinctCount;
  sPoint normal;
  if (!PolylineSegmentNormal(F, NextDistinctsPLineVertex(F), true, true, &normal)) return false;
  sPoint current = Moved(F->Point, normal, record.GetOffset(F));
  if (!AppendOffsetPoint(O, current)) return false;

  if (record.RemoveLoops && n > 0) {
    lists.Pairs = static_cast<sOffsetLoopPair *>(std::calloc(size_t(n), sizeof(sOffsetLoopPair)));
    lists.StartOffsets = static_cast<double *>(std::calloc(size_t(n), sizeof(double)));
    lists.EndOffsets = static_cast<double *>(std::calloc(size_t(n), sizeof(double)));
    // A failed allocation only disables the loop removal.
    if (lists.Pairs && lists.StartOffsets && lists.EndOffsets) lists.PairCapacity = n;
    else lists.PairCapacity = 0;
  }
  const bool trackRuns = lists.PairCapacity > 0;
  sPLineVertex *runStart = nullptr;
  double runStartOffset = 0.0;
  bool runOpen = false;

  int32_t inserted = 0;
  bool lastFailed = false;
  for (sPLineVertex *v = F; v; v = NextDistinctsPLineVertex(v)) {
    const sPoint previous = current;
    sPLineVertex *w = NextDistinctsPLineVertex(v);
    // The last table vertex is handled as the end of the last segment.
    if (!w || w == L) break;
    const double d = record.GetOffset(w);
    sPoint p, c1, c2, second;
    double r1, r2;
    bool arcJoin;
    if (!OffsetsPLineCorner(v, w, d, &p, &r1, &r2, &c1, &c2, &arcJoin, &second)) {
      sPLineVertex *ol = O->GetLastVertex();
      if (trackRuns && runOpen && ol && ol->Prev && ol->Prev != runStart)
        lists.Record(runStart, ol->Prev, runStartOffset, record.GetOffset(v));
      runOpen = false;
      break;
    }
    if (r1 != 0.0) {
      if (std::fabs(v->Bulge) <= 1.0) {
        double bulge = 0.0;
        if (!record.ArcBulge(v, w, previous, p, &bulge)) break;
        if (O->GetLastVertex()) O->GetLastVertex()->Bulge = bulge;
        if (std::fabs(std::fabs(v->Bulge) - std::fabs(bulge)) > GEN_PI) break;
      } else {
        int32_t added = 0;
        const bool ok = record.AddArcPoints(v, w, previous, p, O, &added);
        inserted += added;
        if (!ok) break;
      }
    }
    sPLineVertex *corner = AppendOffsetPoint(O, p);
    if (!corner) break;
    current = p;
    // The corner just made is the corner at w: its element's fillet is marked on it. (The walk never
    // makes a corner at the first or last table vertex, so their radii are never used.)
    for (int32_t i = 0; i < record.Count; ++i) {
      if (record.Sorted[i].Vertex != w) continue;
      if (record.Sorted[i].FilletRadius > 0.0 && lists.Markers && lists.MarkerCount < lists.MarkerCapacity) {
        cPLineVariableOffset::FilletMarker &marker = lists.Markers[lists.MarkerCount++];
        marker = cPLineVariableOffset::FilletMarker{corner, record.Sorted[i].FilletRadius, false};
        corner->UserPointer = &marker;
      }
      break;
    }
    if (arcJoin) {
      sPLineVertex *ol = O->GetLastVertex();
      sPoint tangent;
      double bulge;
      if (PolylineSegmentTangent(v, w, false, &tangent) &&
          ArcJoinBulge(&ol->Point, &second, &w->Point, &tangent, &bulge)) {
        ol->Bulge = bulge;
        if (!AppendOffsetPoint(O, second)) break;
        ++inserted;
        current = second;
      }
    }
    if (trackRuns) {
      sPLineVertex *ol = O->GetLastVertex();
      sPLineVertex *op = ol ? ol->Prev : nullptr;
      if (op) {
        const sPoint a = TangentAtEnd(op, ol), b = TangentAtEnd(v, w);
        const double dot = a.x * b.x + a.y * b.y;
        if (dot < 0.0 && !runOpen) {
          runOpen = true;
          runStart = op;
          runStartOffset = record.GetOffset(v);
        } else if (dot >= 0.0 && runOpen) {
          lists.Record(runStart, op, runStartOffset, record.GetOffset(v));
          runOpen = false;
        }
      }
    }
  }

  // The last segment P -> L. As in the constant offset, a P within 0.0001 of L gives way to the last
  // distinct vertex before L: a segment without length has no normal to offset along.
  const sPLineVertex *P = L->Prev;
  if (P && Distance2D(&P->Point, &L->Point) < kDistinctTolerance) {
    if (const sPLineVertex *distinct = PreviousDistinctsPLineVertex(L)) P = distinct;
  }
  if (P && PolylineSegmentNormal(P, L, false, true, &normal)) {
    const sPoint q = Moved(L->Point, normal, record.GetOffset(L));
    sPLineVertex *ol = O->GetLastVertex();
    if (P->Bulge != 0.0 && ol) {
      sPoint centre;
      double radius;
      if (OffsetsPLineArcCircle(P, L, record.GetOffset(L), &centre, &radius)) {
        if (std::fabs(P->Bulge) <= 1.0) {
          double bulge;
          if (record.ArcBulge(P, L, ol->Point, q, &bulge)) ol->Bulge = bulge;
          else lastFailed = true;
        } else {
          int32_t added = 0;
          if (!record.AddArcPoints(P, L, ol->Point, q, O, &added)) lastFailed = true;
          inserted += added;
        }
      } else {
        // An arc offset past its centre has no offset: a straight stand-in must not count as success.
        lastFailed = true;
      }
    }
    AppendOffsetPoint(O, q);
    if (trackRuns && runOpen && P->Bulge == 0.0) {
      sPLineVertex *last = O->GetLastVertex();
      if (last && last != runStart) lists.Record(runStart, last, runStartOffset, record.GetOffset(L));
    }
  } else {
    lastFailed = true;
  }

  int32_t removed = 0;
  for (int32_t i = 0; i < lists.PairCount; ++i) {
    sPLineVertex *a = lists.Pairs[i].Start, *b = lists.Pairs[i].End;
    if (!a || !b) continue;
    const double distance = std::fabs((lists.StartOffsets[i] + lists.EndOffsets[i]) / 2.0);
    int32_t count = 0;
    if (RemoveOffsetLoop(O, a, b, distance, lists.Pairs, lists.PairCount, &count)) {
      removed += count;
      continue;
    }
    // No crossing to cut at: a straight reversed run goes whole. Each dropped vertex leaves the pair
    // list, so that no later pair names a vertex slot that a cut may hand out again.
    if (a == b || !O->VertexBelongs(a) || !O->VertexBelongs(b) || !Follows(a, b)) continue;
    if (CountsPLineBulgedVertices(a, b) != 0) continue;
    sPLineVertex *v = a->Next;
    while (v) {
      sPLineVertex *next = v->Next;
      const bool atEnd = v == b;
      ClearLoopPairVertex(v, lists.Pairs, lists.PairCount);
      if (DropsPLineVertexIfMember(O, v)) ++removed;
      if (atEnd) break;
      v = next;
    }
  }
  removed += TrimOffsetReversedEnds(O, F, L);
  if (lastFailed || n - removed + inserted != O->Vertexes()) return false;
  return S->IsClosed() ? CloseOffsetsPline(O, record.GetOffset(F), S) : true;
}

}  // namespace

bool CreateVariableOffsetsPline(sPLine *output, const sPLine *source, sPlineVariableOffsetPoint *table,
                                int32_t count, bool removeLoops, bool /*unused*/) {
  if (!output || !source || !table || count < 2 || output == source) return false;
  // Emptied, not merely zeroed: a zeroed header would leak the pool of a non-empty output.
  DropsPLineVertexList(output);
  cPLineVariableOffset record(source, table, count, removeLoops);
  if (!record.SortTable() || record.DistinctCount < 1 || !record.Offsets.Buckets || !record.AssignOffsets() ||
      !record.FirstVertex())
    return false;

  VariableWalkLists lists;
  lists.Markers = static_cast<cPLineVariableOffset::FilletMarker *>(
      std::calloc(size_t(count), sizeof(cPLineVariableOffset::FilletMarker)));
  if (lists.Markers) lists.MarkerCapacity = count;
  const bool result = WalkVariableOffset(output, record, lists);

  if (lists.MarkerCount > 0) record.ApplyFillets(output, lists.Markers, lists.MarkerCount);
  // Any marker tag the fillets did not consume goes: offset vertices carry no user pointer.
  for (int32_t i = 0; i < lists.MarkerCount; ++i) {
    sPLineVertex *v = lists.Markers[i].Vertex;
    if (output->VertexBelongs(v) && v->UserPointer == &lists.Markers[i]) v->UserPointer = nullptr;
  }
  int32_t k = 0;
  for (int32_t i = 0; i < count && k < lists.MarkerCount; ++i) {
    if (table[i].FilletRadius > 0.0) table[i].FilletMade = lists.Markers[k++].Made ? 1 : 0;
  }
  return result;
}
