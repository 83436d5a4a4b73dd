/*
** Variable offsets (see DWG_PolylineVariableOffsets.h): the sorted table and offset map of
** cPLineVariableOffset, the offset of arcs whose distance changes along them, the fillets, and the
** rules under which the constant offset's walk (WalkOffsetsPLine, with its ring, run and loop handling)
** builds a variable offset. The sorted table, the map and the markers are heap blocks freed before the
** call returns.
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
#include "general/GEN_TOLERANCE.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

sPLineVertex *AppendOffsetPoint(sPLine *O, const sPoint &p) {
  const sPoint plan{p.x, p.y, 0.0};
  return AddsPLineVertexIfNew(O, &plan, 0.0, 0.0);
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
  // Over a half circle only a constant offset stays one arc: offsets equal by the length rule.
  if (std::fabs(b) > 1.0 && !(std::fabs(o1 - o2) <= LengthTolerance(std::fmax(std::fabs(o1), std::fabs(o2)), 0.0)))
    return false;
  sPoint M, N;
  LineMidPointAndNormal2D(&s, &e, &M, &N);
  sPoint c;
  double R;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&v->Point, &w->Point, b, &c, &R)) return false;
  const double absR = std::fabs(R);
  const double a = (std::fabs(o1) + std::fabs(o2)) / 2.0;
  const double radius = (o1 + o2) * b < 0.0 ? absR - a : absR + a;
  // On an arc of a quarter circle at most, the source point behind the chord's middle is the one on its
  // radius: with the distance changing along, the chord's ends lie at different distances from the
  // centre and the chord's normal misses the centre, by the change over the chord times the radius over
  // the chord (on a short piece of a wide arc, far more than the piece is long).
  const double fromCentre = std::hypot(M.x - c.x, M.y - c.y);
  if (std::fabs(b) <= std::tan(GEN_PI / 8.0) && fromCentre > 0.0) {
    const sPoint Y{c.x + (M.x - c.x) * radius / fromCentre, c.y + (M.y - c.y) * radius / fromCentre, 0.0};
    return ThreePointArcBulgeValue(&s, &Y, &e, bulge);
  }
  // Along the chord's unit normal, from its middle across the whole circle (the chord's normal, not
  // normalised, would reach the chord's length times the radius: too short in a coarse unit).
  const double normal = std::hypot(N.x, N.y);
  if (!(normal > 0.0)) return false;
  const double reach = (b > 0.0 ? 1.0 : -1.0) * (fromCentre + 2.0 * absR) / normal;
  const sPoint M2{M.x + N.x * reach, M.y + N.y * reach, 0.0};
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
  // A chord point every kArcChordAngle at the centre: as many points in every drawing unit.
  double step = kArcChordAngle;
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

// The fillet markers of one call.
struct FilletMarkerList {
  cPLineVariableOffset::FilletMarker *Markers = nullptr;
  int32_t Capacity = 0;
  int32_t Count = 0;
  ~FilletMarkerList() { std::free(Markers); }
};

// The variable offset's distances and arcs for the shared offset walk: the mapped distance of each
// vertex, arcs up to a half circle as one arc (ArcBulge), longer ones as chord points (AddArcPoints),
// the fillet markers of the corners, and uncut straight reversed runs dropped.
class cVariableOffsetRules : public cOffsetWalkRules {
 public:
  cVariableOffsetRules(const cPLineVariableOffset &record, FilletMarkerList &markers)
      : Record(record), Markers(markers) {}
  double DistanceAt(const sPLineVertex *vertex) const override { return Record.GetOffset(vertex); }
  bool OffsetArc(sPLine *output, const sPLineVertex *from, const sPLineVertex *to, const sPoint &end, const sPoint &,
                 double) const override {
    sPLineVertex *last = output->GetLastVertex();
    if (!last) return false;
    if (std::fabs(from->Bulge) > 1.0) {
      int32_t added = 0;
      return Record.AddArcPoints(from, to, last->Point, end, output, &added);
    }
    double bulge = 0.0;
    if (!Record.ArcBulge(from, to, last->Point, end, &bulge)) return false;
    // An offset arc turning more than pi further than its source folds round its centre: no offset.
    if (std::fabs(std::fabs(from->Bulge) - std::fabs(bulge)) > GEN_PI) return false;
    last->Bulge = bulge;
    return true;
  }
  void CornerMade(const sPLineVertex *source, sPLineVertex *corner) override {
    // The corner at a vertex gets the fillet of the vertex's first table element.
    for (int32_t i = 0; i < Record.Count; ++i) {
      if (Record.Sorted[i].Vertex != source) continue;
      if (Record.Sorted[i].FilletRadius > 0.0 && Markers.Markers && Markers.Count < Markers.Capacity) {
        cPLineVariableOffset::FilletMarker &marker = Markers.Markers[Markers.Count++];
        marker = cPLineVariableOffset::FilletMarker{corner, Record.Sorted[i].FilletRadius, false};
        corner->UserPointer = &marker;
      }
      break;
    }
  }
  bool DropsUncutStraightRuns() const override { return true; }
  // The fillet markers name the walk's corner vertices.
  bool KeepsCorners() const override { return true; }

 private:
  const cPLineVariableOffset &Record;
  FilletMarkerList &Markers;
};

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

  FilletMarkerList markers;
  markers.Markers = static_cast<cPLineVariableOffset::FilletMarker *>(
      std::calloc(size_t(count), sizeof(cPLineVariableOffset::FilletMarker)));
  if (markers.Markers) markers.Capacity = count;
  cVariableOffsetRules rules(record, markers);
  // Only a table from the first to the last vertex of a closed source covers the ring; any shorter
  // one offsets an open section of it.
  sPLineVertex *F = record.FirstVertex(), *L = record.LastVertex();
  const bool ring = source->IsClosed() && F == source->GetFirstVertex() && L == source->GetLastVertex();
  const bool result = WalkOffsetsPLine(output, F, L, ring, removeLoops, rules);

  if (markers.Count > 0) record.ApplyFillets(output, markers.Markers, markers.Count);
  // Any marker tag the fillets did not consume goes: offset vertices carry no user pointer.
  for (int32_t i = 0; i < markers.Count; ++i) {
    sPLineVertex *v = markers.Markers[i].Vertex;
    if (output->VertexBelongs(v) && v->UserPointer == &markers.Markers[i]) v->UserPointer = nullptr;
  }
  int32_t k = 0;
  for (int32_t i = 0; i < count && k < markers.Count; ++i) {
    if (table[i].FilletRadius > 0.0) table[i].FilletMade = markers.Markers[k++].Made ? 1 : 0;
  }
  return result;
}
