/*
** Swept envelope generation of a sub-report: the calculation mode, the cache of envelope lines on the
** sub-report (valid while the path's change stamp stands), the closed outline built from the two side
** lines, its two offset lines and the hatches, and their drawing at their own depths.
**
** Owns no record: the cached lines (CachedEnvelopeLine, 570) and the cache fields are those of
** clay/CLAY_REPORTS.h, kept on sub-reports 506 and 508.
**
** Surprising on purpose:
**   - The cache key compares doubles exactly: a run of an unchanged path gives the same distances.
**   - A failed calculation stays cached with an empty line until the path changes.
**   - A fast run whose closed outline leaves out a footprint has its two side lines made to enclose
**     every footprint (as the classic lines are) and is held again; only a run still left short is
**     built again the classic way (and counted): the fast builder's sign tests can
**     lose footprints where the body swings hard (most often the final one, after a turn on lock or a
**     change of direction), and rebuilding the run cost ten fast builds. The net holds the first and
**     last footprints and those where a point swung closely, and a followed body point of each side at
**     each of the other steps, so that it costs a small share of the build. A one-sided fast line is
**     held and mended the same way, through both lines of its run, and cut where the builder trimmed it.
**   - The closed outline is one simple ring: where the lines cross each other or themselves (a run back
**     over its own track, a reverse on lock) the outer boundary of what they wind round is drawn, so an
**     even-odd hatch fills all of it. A one-sided fast line keeps only its vertices on that boundary:
**     a fold that ran out across the body and back (a tractor reversing after a turn on lock) goes, the
**     crossing where the line came back taking its place.
**   - The path's scratch point (WorkingPoint) becomes the reference frame of the point selection: the
**     vehicle straight along +x, heading +x, its left at +y.
**   - An envelope line's depth goes through the context's fill level: UseFillLevel is the envelope flag,
**     FillLevel the order index (rank + 6 x the sub-report's rank + 3 on reverse runs).
*/
#include "rpt/RPT_ENVELOPE.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_STEPGEOM.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "general/GEN_BANDEDOUTLINE.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_VERSION.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinTime.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_HATCH.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kEnvelopeHatchFlag = 8, kReverseHatchTurnFlag = 64;
constexpr int32_t kReverseHatchTurn = 90000;  // thousandths of a degree
constexpr int32_t kReverseDirectionCode = 3;
constexpr int32_t kDefaultUseNoneTrigEnvCode = 3;
// Collinear runs are merged up to this many thinning distances, within a fifteenth of one.
constexpr double kMergeReach = 150.0, kMergeWidth = 1.0 / 15.0;
// In full detail a point this many thinning distances from the last one kept repeats it.
constexpr double kRepeatOfThinning = 1e-7;
// A one-sided line's vertex this many thinning distances inside the run's closed outline is off its
// outer boundary.
constexpr double kInnerOfThinning = 1e-3;
// Vertices of a trimmed one-sided line, at most, that say which way round the closed outline it runs.
constexpr size_t kRingVotes = 32;

SubReport_Header *EnvelopeSubReport(const DoFuncData *context) {
  return context->EnvelopeSubReport ? context->EnvelopeSubReport : context->SubReport;
}


void FreeCachedLines(SubReportEnvelopes *e) {
  while (auto *line = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head)) {
    DropsPLineVertexList(&line->Line);
    RemoveFromList(line);
    RELEASE_RECORD(line);
  }
}

// Two lines of the same run, drawn alike: every input the outline depends on but its sides and kind.
bool SameRun(const CachedEnvelopeLine &a, const CachedEnvelopeLine &b) {
  return a.StartDistance == b.StartDistance && a.EndDistance == b.EndDistance && a.Mode == b.Mode &&
         a.FullDetail == b.FullDetail && a.Dragging == b.Dragging;
}

CachedEnvelopeLine *NewCachedLine(SubReportEnvelopes *e, const CachedEnvelopeLine &key) {
  auto *line = static_cast<CachedEnvelopeLine *>(
      ALLOCATE_RECORD(STRUCTID_CachedEnvelopeLine, int32_t(sizeof(CachedEnvelopeLine))));
  if (!line) return nullptr;
  line->Path = key.Path;
  line->Sides = key.Sides;
  line->Mode = key.Mode;
  line->StartDistance = key.StartDistance;
  line->EndDistance = key.EndDistance;
  line->LineKind = key.LineKind;
  line->Hatch = key.Hatch;
  line->FullDetail = key.FullDetail;
  line->Dragging = key.Dragging;
  AddToLList(line, &e->CachedEnvelopeLines);
  return line;
}

// The path's scratch point laid out as the reference frame; null when the path has none.
PathPoint *SetReferencePosition(PathHeader *path, PathPoint *start) {
  PathPoint *w = path->WorkingPoint;
  if (!w) return nullptr;
  w->Model = start->Model;
  w->Section = start->Section;
  w->Header.Owner = path;
  UnitLocation *u = PathPointUnits(w);
  for (int32_t i = 0; i <= PathUnitCount(path); ++i) {
    u[i].Point = sPoint{};
    u[i].Angle = GEN_PI;
  }
  CalculateSpinePointsFromAngles(path, w, 1);
  return w;
}

double StepLength(PathHeader *path, const PathPoint *start) {
  const PathModel *model = start->Section && start->Section->Model ? start->Section->Model
                                                                   : static_cast<PathModel *>(path->Models.Head);
  return model ? model->StorageIntervalInDU : 0.0;
}

// The outline of BuildEnvelopeOutline into out; whether it was replaced by the outer boundary of a ring
// that crosses itself.
bool FillEnvelopeOutline(sPLine &out, const sPLine *left, const sPLine *right, bool closed, bool fullDetail,
                         double t);

// The stretch of the closed ring that a one-sided line runs along, into line: from the ring's point
// nearest the trimmed line's first vertex to the one nearest its last, the way round that the trimmed
// line's own vertices on the ring lie along (where none do, the way the drawn side runs: the ring runs
// along the left line and back along the right one). False where the trimmed line has vertices on both
// ways round, or its ends meet one place of the ring: it is then no one stretch of it.
bool CutAlongRing(sPLine *line, const sPLine &trimmed, const sPLine &ring, int32_t drawn, double t) {
  std::vector<sPoint> r;
  for (const sPLineVertex *v = ring.GetFirstVertex(); v; v = v->Next) r.push_back(v->Point);
  const size_t n = r.size();
  const sPLineVertex *first = trimmed.GetFirstVertex(), *last = trimmed.GetLastVertex();
  // A line trimmed to less than a segment has nothing to draw.
  if (!first || first == last) return CopysPline(line, &trimmed, __FILE__, __LINE__, false, nullptr, nullptr) == 1;
  if (n < 3) return false;
  // Distances along the ring.
  std::vector<double> along(n + 1, 0.0);
  for (size_t i = 0; i < n; ++i)
    along[i + 1] = along[i] + std::hypot(r[(i + 1) % n].x - r[i].x, r[(i + 1) % n].y - r[i].y);
  const double length = along[n];
  if (!(length > 0.0)) return false;
  struct Place {
    size_t edge;
    double at, distance;
    sPoint p;
  };
  auto locate = [&](const sPoint &p) {
    Place best{0, 0.0, 1e300, p};
    for (size_t i = 0; i < n; ++i) {
      const sPoint &a = r[i], &b = r[(i + 1) % n];
      const double ex = b.x - a.x, ey = b.y - a.y, e2 = ex * ex + ey * ey;
      const double u = e2 > 0.0 ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / e2, 0.0, 1.0) : 0.0;
      const double distance = std::hypot(a.x + u * ex - p.x, a.y + u * ey - p.y);
      if (distance < best.distance)
        best = Place{i, along[i] + u * (along[i + 1] - along[i]), distance,
                     sPoint{a.x + u * ex, a.y + u * ey, a.z + u * (b.z - a.z)}};
    }
    return best;
  };
  const double on = kInnerOfThinning * t;
  const Place from = locate(first->Point), to = locate(last->Point);
  auto ahead = [&](double a, double b) { return std::fmod(b - a + 2.0 * length, length); };
  const double span = ahead(from.at, to.at);
  if (!(span > on && span < length - on)) return false;
  // A few of the trimmed line's vertices say which way round it runs: the net's cost stays small.
  int32_t votes[2] = {0, 0};
  size_t count = 0;
  for (const sPLineVertex *v = first->Next; v && v != last; v = v->Next) ++count;
  const size_t every = std::max<size_t>(1, count / kRingVotes);
  size_t index = 0;
  for (const sPLineVertex *v = first->Next; v && v != last; v = v->Next, ++index) {
    if (index % every) continue;
    const Place at = locate(v->Point);
    if (at.distance <= on) ++votes[ahead(from.at, at.at) < span ? 0 : 1];
  }
  if (votes[0] && votes[1]) return false;
  const bool forwards = votes[0] || votes[1] ? votes[0] > 0 : drawn == 2;
  // The ends stay where the trimmed line had them where they lie on the ring.
  const sPoint begin = from.distance <= on ? first->Point : from.p, stop = to.distance <= on ? last->Point : to.p;
  DropsPLineVertexList(line);
  line->Add(&begin, 0.0, 0, 0, nullptr);
  // The ring's vertices strictly between the two places, the way chosen.
  const double way = forwards ? span : length - span;
  for (size_t k = forwards ? 1 : 0; k <= n; ++k) {
    const size_t i = forwards ? (from.edge + k) % n : (from.edge + n - k) % n;
    const double past = forwards ? ahead(from.at, along[i]) : ahead(along[i], from.at);
    if (past >= way) break;
    if (past > 0.0) line->Add(&r[i], 0.0, 0, 0, nullptr);
  }
  line->Add(&stop, 0.0, 0, 0, nullptr);
  return true;
}

// A one-sided fast line caught by the net (the drawn side's trimmed line in its scratch polyline, whole
// its untrimmed copy, the other side's whole line in its own): both whole lines are made to enclose every
// footprint, as a two-sided run's are, and held again; the drawn line becomes the stretch of their closed
// outline (its outer boundary where it crosses itself) between the trimmed line's ends. The repair hands
// the nodes it adds to either line as they fall (a whole line of a reverse that ran round the final
// footprint came to hold the other side's stretch of the ring as well), so only the closed outline says
// which way the drawn side runs. Whether the line now holds what the run's two-sided lines hold; false
// leaves the lines as they were but for the scratch polylines of both sides, which the caller builds again.
template <typename Net>
bool EncloseOneSidedLine(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end,
                         int32_t drawn, sPLine *whole, const Net &leavesOut) {
  sPLine *line = &context->OutlineCache[drawn];
  sPLine trimmed{}, ring{};
  if (CopysPline(&trimmed, line, __FILE__, __LINE__, false, nullptr, nullptr) != 1 ||
      CopysPline(line, whole, __FILE__, __LINE__, false, nullptr, nullptr) != 1) {
    DropsPLineVertexList(&trimmed);
    return false;
  }
  const double t = StepLength(ReportContextPath(context), start) / 3.0;
  bool held = EncloseEnvelopeFootprints(context, outlines, start, end) == 1 &&
              !leavesOut(&context->OutlineCache[2], &context->OutlineCache[3]);
  if (held) {
    FillEnvelopeOutline(ring, &context->OutlineCache[2], &context->OutlineCache[3], true, true, t);
    held = CutAlongRing(line, trimmed, ring, drawn, t);
  }
  DropsPLineVertexList(&ring);
  DropsPLineVertexList(&trimmed);
  return held;
}

// Where the segment a -> b crosses c -> d (SegmentsCross, each end strictly either side of the other's
// line); false when they do not. Worked about a: the digits far from the origin go into differences.
bool CrossingOf(const sPoint &a, const sPoint &b, const sPoint &c, const sPoint &d, sPoint *at) {
  if (!SegmentsCross(&a, &b, &c, &d, SegmentTie::Apart, 0.0)) return false;
  const double px = b.x - a.x, py = b.y - a.y, qx = c.x - a.x, qy = c.y - a.y, rx = d.x - a.x, ry = d.y - a.y;
  const double before = (rx - qx) * (0.0 - qy) - (ry - qy) * (0.0 - qx), beyond = (rx - qx) * (py - qy) - (ry - qy) * (px - qx);
  if (before == beyond) return false;
  const double u = before / (before - beyond);
  *at = sPoint{a.x + u * px, a.y + u * py, a.z + u * (b.z - a.z)};
  return true;
}

// A one-sided line lies on the outer boundary of what the body sweeps: a vertex the closed outline of
// the run's two whole lines (left forwards, right back, its outer boundary where they cross) holds
// further inside than a thousandth of t is a detour into the swept area (a fold of the line that ran out
// across the body and back) and goes.
void DropInnerVertices(sPLine *line, const sPLine *left, const sPLine *right, const sPoint &origin, double t) {
  // A ring that crosses itself nowhere has every vertex of the line on it (in full detail it keeps all
  // but repeats): nothing to drop.
  sPLine ring{};
  if (!FillEnvelopeOutline(ring, left, right, true, true, t)) {
    DropsPLineVertexList(&ring);
    return;
  }
  std::vector<sPoint> points;
  for (const sPLineVertex *v = ring.GetFirstVertex(); v; v = v->Next)
    points.push_back(sPoint{v->Point.x - origin.x, v->Point.y - origin.y, 0.0});
  DropsPLineVertexList(&ring);
  const BandedOutline outline(std::move(points), 3.0 * t);
  if (!outline.Usable()) return;
  auto inner = [&](const sPLineVertex *v) {
    return outline.HoldsInside(sPoint{v->Point.x - origin.x, v->Point.y - origin.y, 0.0}, kInnerOfThinning * t);
  };
  for (sPLineVertex *v = line->GetFirstVertex(); v;) {
    if (!inner(v)) {
      v = v->Next;
      continue;
    }
    // The run of inner vertices from v: where the line runs out of the boundary and comes back across
    // its way out, the boundary turns at the crossing, which takes the run's place.
    sPLineVertex *last = v;
    while (last->Next && inner(last->Next)) last = last->Next;
    sPLineVertex *before = v->Prev, *after = last->Next;
    sPoint crossing{};
    const bool crosses = before && after &&
                         CrossingOf(before->Point, v->Point, last->Point, after->Point, &crossing);
    for (sPLineVertex *w = v; w != after;) {
      sPLineVertex *next = w->Next;
      DropsPLineVertex(w);
      w = next;
    }
    if (crosses)
      if (sPLineVertex *c = NewsPLineInsertedVertex(line, before, __FILE__, __LINE__)) c->Point = crossing;
    v = after;
  }
}

// The side lines of the run into scratch polylines 2 and 3. 1, or -1 when the calculation failed.
int32_t CalculateSides(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end,
                       int32_t mode, int32_t direction) {
  int32_t flag = 1, status = 1;
  const int32_t sides = context->SideSelection;
  std::vector<PathPoint *> fragile;
  // The builders keep the positions of the points the net follows, each side its own: it reads them
  // instead of placing the points again.
  std::vector<EnvelopeNetSample> firstSamples, samples;
  auto side = [&](int32_t s, sPLine *untrimmed = nullptr, bool kept = false, bool second = false) {
    return mode == 2 ? CalculateEnvelopeFast(context, outlines, start, end, s, direction, &flag, &fragile, untrimmed,
                                             kept ? (second ? &samples : &firstSamples) : nullptr, second)
                     : CalculateEnvelopeClassic(context, outlines, start, end, s, &flag);
  };
  auto both = [&] {
    int32_t result = side(2);
    return result == 1 ? side(3) : result;
  };
  // The fast side lines are built by sign tests on each point's move and can lose a footprint where the
  // body swings hard. Every step's footprint is held against the closed outline of both lines, most
  // closely at the run's ends and where a point swung; where one is left out the run is built the
  // classic way, which encloses every footprint: a designer never sees less space than the vehicle
  // needs. A one-sided line is the same builder's: the other side is built for the net, the drawn side
  // keeps its whole line (before the part under the final position is trimmed) for it, and is mended or
  // falls back with them. A step limit or the edge sweep turned off are there to show the fast line as it is built,
  // and keep it.
  const bool diagnosing = EnvelopeStepLimit() != 0 || (EnvelopeDiagnosticFlags() & ENVDIAG_NoEdgeSweep) != 0;
  // The net judges what is drawn: where the side lines cross each other (a reverse that swings the body
  // back across its own track), a wedge of a footprint can lie where they wind round nothing and still
  // inside the outer boundary the outline is made of. A run the raw lines seem to leave a footprint out
  // of is held once more, against that boundary in full detail (the thinning is the drawing's, the same
  // for both builders); the boundary is made only for those few runs, so the net stays cheap.
  auto leavesOut = [&](const sPLine *left, const sPLine *right) {
    if (!FastEnvelopeLeavesFootprintOut(context, outlines, start, end, fragile, left, right, &firstSamples, &samples)) return false;
    sPLine ring{}, none{};
    bool out = true;
    if (FillEnvelopeOutline(ring, left, right, true, true, StepLength(ReportContextPath(context), start) / 3.0))
      out = FastEnvelopeLeavesFootprintOut(context, outlines, start, end, fragile, &ring, &none, &firstSamples, &samples);
    DropsPLineVertexList(&ring);
    return out;
  };
  if (mode == 2 && !diagnosing && sides != 0) {
    const int32_t drawn = sides == 2 ? 2 : 3, other = 5 - drawn;
    sPLine whole{};
    context->SideSelection = 0;
    const int32_t built = side(other, nullptr, true);
    context->SideSelection = sides;
    status = side(drawn, &whole, true, true);
    sPLine *line = &context->OutlineCache[drawn];
    auto left = [&] { return drawn == 2 ? &whole : &context->OutlineCache[2]; };
    auto right = [&] { return drawn == 3 ? &whole : &context->OutlineCache[3]; };
    const bool netted = built == 1 && status == 1 && flag == 0 && !context->Aborted;
    // Caught, the run is held as its two-sided envelope is: both whole lines made to enclose every
    // footprint and held again; the drawn line is then the stretch of their outline the trimmed line
    // spans, on its outer boundary already.
    const bool caught = netted && leavesOut(left(), right());
    if (caught && !EncloseOneSidedLine(context, outlines, start, end, drawn, &whole, leavesOut)) {
      mode = 1;
      ++EnvelopeFallbacks();
      DropsPLineVertexList(line);
      flag = 1;
      status = side(drawn);
    } else if (netted && !caught) {
      DropInnerVertices(line, left(), right(), PathPointUnits(start)[0].Point,
                        StepLength(ReportContextPath(context), start) / 3.0);
    }
    DropsPLineVertexList(&whole);
    DropsPLineVertexList(&context->OutlineCache[other]);
    return status == -1 ? -1 : 1;
  }
  const bool netted = mode == 2 && sides == 0 && !diagnosing;
  if (sides == 0 || sides == 2) status = side(2, nullptr, netted);
  if (status == 1 && (sides == 0 || sides == 1)) status = side(3, nullptr, netted, true);
  // A run the net catches has its lines made to enclose every footprint and is held again; only what
  // that leaves short is built the classic way.
  if (status == 1 && mode == 2 && sides == 0 && flag == 0 && !diagnosing && !context->Aborted &&
      leavesOut(&context->OutlineCache[2], &context->OutlineCache[3]) &&
      (EncloseEnvelopeFootprints(context, outlines, start, end) != 1 ||
       leavesOut(&context->OutlineCache[2], &context->OutlineCache[3]))) {
    mode = 1;
    ++EnvelopeFallbacks();
    DropsPLineVertexList(&context->OutlineCache[2]);
    DropsPLineVertexList(&context->OutlineCache[3]);
    status = both();
  }
  // The classic side lines are built point by point, and later steps delete vertices that earlier
  // footprints needed: the closed outline is made to enclose every footprint afterwards.
  if (status == 1 && mode != 2 && sides == 0 && flag == 0) EncloseEnvelopeFootprints(context, outlines, start, end);
  return status == -1 ? -1 : 1;
}

bool Drawn(const ReportAttribDetails &attributes) { return (attributes.ReportFlags & 1) != 0; }

// ---- The outer boundary of a ring that crosses itself ---------------------------------------------

// Points this share of the ring's extent from a line lie on it (where the walk reads meetings so).
constexpr double kOnRingOfExtent = 1e-9;

// A ring that crosses itself (a run that comes back over its own track, a side line that doubles back
// past the other) winds twice round part of what the body passes over: an even-odd fill (the hatch)
// leaves that part empty and an even-odd reader puts body points outside. The envelope is the outer
// boundary of everything the ring winds round: the ring is cut at its crossings and walked round the
// outside, always taking the rightmost way on (the outside on the right), from its leftmost vertex.
class OuterRing {
 public:
  // The ring's points (relative to their first, for the digits far from the origin); repeats dropped.
  explicit OuterRing(const sPLine &line) {
    for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
      if (points_.empty()) origin_ = v->Point;
      const sPoint p{v->Point.x - origin_.x, v->Point.y - origin_.y, v->Point.z};
      if (!points_.empty() && points_.back().x == p.x && points_.back().y == p.y) continue;
      points_.push_back(p);
    }
    while (points_.size() > 1 && points_.back().x == points_[0].x && points_.back().y == points_[0].y) points_.pop_back();
  }
  // The outer boundary into line, in the ring's own turning sense; false (line untouched) when the ring
  // does not cross itself or its boundary cannot be walked.
  bool Replace(sPLine *line) {
    const size_t n = points_.size();
    std::vector<size_t> order;
    // First with the meetings within the on-line distance (a side line that runs back over the other
    // shares its vertices); where that walk leaves a vertex of the ring outside, with the crossings
    // alone. A walk that holds not every vertex keeps the ring as it was.
    bool found = false;
    for (bool tolerant : {true, false}) {
      tolerant_ = tolerant;
      order.clear();
      same_.clear();
      if (n < 4 || !FindCrossings()) return false;
      if (Walk(&order) && order.size() >= 3 && Encloses(order)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    // The walk goes anticlockwise; the offset lines read the ring's own sense.
    if (SignedArea() < 0.0) std::reverse(order.begin(), order.end());
    // The boundary starts where the ring did (the run's start, the left line's first point), or at its
    // vertex nearest there: the lines are read from their ends (a template's kick-out walks the line
    // from both ends across the start), and the walk's leftmost start lies anywhere along the run.
    size_t first = 0;
    double nearest = 1e300;
    for (size_t k = 0; k < order.size(); ++k) {
      const double d = order[k] == Root(0) ? -1.0 : std::hypot(nodes_[order[k]].x, nodes_[order[k]].y);
      if (d < nearest) nearest = d, first = k;
    }
    std::rotate(order.begin(), order.begin() + std::ptrdiff_t(first), order.end());
    const int32_t closed = line->Closed;
    DropsPLineVertexList(line);
    for (size_t k : order) {
      const sPoint &p = nodes_[k];
      const sPoint at{p.x + origin_.x, p.y + origin_.y, p.z};
      line->Add(&at, 0.0, 0, 0, nullptr);
    }
    line->Closed = closed;
    return true;
  }

 private:
  struct Cut {
    double t;
    size_t node;
  };
  // Whether the walk went round the outside: anticlockwise, out to the ring's extremes, and round every
  // vertex of the ring (or within a millionth of the extent of its edges). Its edges are filed in
  // horizontal bands, so that a vertex reads only the edges of its band.
  bool Encloses(const std::vector<size_t> &order) const {
    if (!Bounds(order)) return false;
    const size_t m = order.size(), bands = std::max<size_t>(1, m / 2);
    double y0 = 1e300, y1 = -1e300;
    for (size_t k : order) y0 = std::min(y0, nodes_[k].y), y1 = std::max(y1, nodes_[k].y);
    const double height = (y1 - y0) / double(bands);
    auto band = [&](double y) {
      return height > 0.0 ? std::min(bands - 1, size_t(std::max(0.0, (y - y0) / height))) : size_t(0);
    };
    std::vector<std::vector<size_t>> filed(bands);
    for (size_t k = 0; k < m; ++k) {
      const sPoint &a = nodes_[order[k]], &b = nodes_[order[(k + 1) % m]];
      for (size_t i = band(std::min(a.y, b.y)), top = band(std::max(a.y, b.y)); i <= top; ++i) filed[i].push_back(k);
    }
    const double near = 1e3 * std::max(eps_, kOnRingOfExtent * (y1 - y0)), near2 = near * near;
    for (const sPoint &p : points_) {
      int32_t winding = 0;
      bool on = false;
      for (size_t i = band(p.y - near), top = band(p.y + near); i <= top && !on; ++i)
        for (size_t k : filed[i]) {
          const sPoint &a = nodes_[order[k]], &b = nodes_[order[(k + 1) % m]];
          const double ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
          const double t = length2 > 0.0 ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / length2, 0.0, 1.0) : 0.0;
          const double dx = a.x + t * ex - p.x, dy = a.y + t * ey - p.y;
          if (dx * dx + dy * dy <= near2) {
            on = true;
            break;
          }
        }
      if (on) continue;
      if (p.y < y0 || p.y > y1) return false;
      for (size_t k : filed[band(p.y)]) {
        const sPoint &a = nodes_[order[k]], &b = nodes_[order[(k + 1) % m]];
        const double side = Cross(a, b, p);
        if (a.y <= p.y && b.y > p.y && side > 0.0) ++winding;
        else if (b.y <= p.y && a.y > p.y && side < 0.0) --winding;
      }
      if (winding == 0) return false;
    }
    return true;
  }
  // Anticlockwise and out to the ring's extremes (a walk that a degenerate meeting misled ran out and back
  // along the same way, round no area).
  bool Bounds(const std::vector<size_t> &order) const {
    double area = 0.0, x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (size_t k = 0; k < order.size(); ++k) {
      const sPoint &a = nodes_[order[k]], &b = nodes_[order[(k + 1) % order.size()]];
      area += a.x * b.y - b.x * a.y;
      x0 = std::min(x0, a.x), x1 = std::max(x1, a.x), y0 = std::min(y0, a.y), y1 = std::max(y1, a.y);
    }
    double X0 = 1e300, X1 = -1e300, Y0 = 1e300, Y1 = -1e300;
    for (const sPoint &p : points_) X0 = std::min(X0, p.x), X1 = std::max(X1, p.x), Y0 = std::min(Y0, p.y), Y1 = std::max(Y1, p.y);
    const double slack = 4.0 * eps_;
    return area > 0.0 && x0 <= X0 + slack && x1 >= X1 - slack && y0 <= Y0 + slack && y1 >= Y1 - slack;
  }
  const sPoint &From(size_t i) const { return points_[i]; }
  const sPoint &To(size_t i) const { return points_[(i + 1) % points_.size()]; }
  double SignedArea() const {
    double a = 0.0;
    for (size_t i = 0; i < points_.size(); ++i) a += From(i).x * To(i).y - To(i).x * From(i).y;
    return a;
  }
  // Every pair of edges that meet gets a node where they meet, on both: a crossing (each end of one
  // on its own side of the other) a new node, an end of one lying on the other that end's vertex. Ends
  // count as on a line within a billionth of the ring's extent: a straight body side lays many vertices
  // along one line, and the exact sign of their products is rounding. Edges are swept along the ring's
  // longer extent: a swept path is long and narrow, so few edges overlap along it. True when any met.
  bool FindCrossings() {
    const size_t n = points_.size();
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const sPoint &p : points_) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    eps_ = tolerant_ ? kOnRingOfExtent * std::max(std::hypot(x1 - x0, y1 - y0), 1e-300) : 0.0;
    const bool alongX = x1 - x0 >= y1 - y0;
    auto low = [&](size_t i) { return alongX ? std::min(From(i).x, To(i).x) : std::min(From(i).y, To(i).y); };
    auto high = [&](size_t i) { return alongX ? std::max(From(i).x, To(i).x) : std::max(From(i).y, To(i).y); };
    // Across the sweep: edges whose extents there lie further apart than the on-line distance meet nowhere.
    auto lowAcross = [&](size_t i) { return alongX ? std::min(From(i).y, To(i).y) : std::min(From(i).x, To(i).x); };
    auto highAcross = [&](size_t i) { return alongX ? std::max(From(i).y, To(i).y) : std::max(From(i).x, To(i).x); };
    std::vector<std::pair<double, size_t>> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = {low(i), i};
    std::sort(sorted.begin(), sorted.end());
    cuts_.assign(n, {});
    nodes_ = points_;
    bool any = false;
    for (size_t a = 0; a < n; ++a) {
      const size_t i = sorted[a].second;
      const double reach = high(i) + eps_;
      for (size_t b = a + 1; b < n && sorted[b].first <= reach; ++b) {
        const size_t j = sorted[b].second;
        if ((i + 1) % n == j || (j + 1) % n == i) continue;  // neighbours meet at their shared vertex
        if (lowAcross(j) > highAcross(i) + eps_ || lowAcross(i) > highAcross(j) + eps_) continue;
        any = Meet(i, j) || any;
      }
    }
    return any;
  }
  // Where edges i and j meet; true when they do.
  bool Meet(size_t i, size_t j) {
    const size_t n = points_.size();
    const sPoint &p = From(i), &q = To(i), &r = From(j), &s = To(j);
    const int32_t s1 = Side(r, s, p), s2 = Side(r, s, q), s3 = Side(p, q, r), s4 = Side(p, q, s);
    if (s1 * s2 < 0 && s3 * s4 < 0) {
      const double d1 = Cross(r, s, p), d2 = Cross(r, s, q), d3 = Cross(p, q, r), d4 = Cross(p, q, s);
      const double ti = d1 / (d1 - d2), tj = d3 / (d3 - d4);
      nodes_.push_back(sPoint{p.x + ti * (q.x - p.x), p.y + ti * (q.y - p.y), p.z + ti * (q.z - p.z)});
      cuts_[i].push_back(Cut{ti, nodes_.size() - 1});
      cuts_[j].push_back(Cut{tj, nodes_.size() - 1});
      return true;
    }
    if (!tolerant_) return false;
    bool met = false;
    // An end of one on the other: the other is cut at that end's vertex (ends that meet are one node).
    auto onto = [&](size_t edge, size_t vertex, int32_t side) {
      if (side != 0) return;
      const sPoint &a = From(edge), &b = To(edge), &v = points_[vertex];
      const double ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
      if (!(length2 > 0.0)) return;
      const double t = ((v.x - a.x) * ex + (v.y - a.y) * ey) / length2, reach = eps_ / std::sqrt(length2);
      if (t < -reach || t > 1.0 + reach) return;
      met = true;
      if (t <= reach) same_.push_back({vertex, edge});
      else if (t >= 1.0 - reach) same_.push_back({vertex, (edge + 1) % n});
      else cuts_[edge].push_back(Cut{t, vertex});
    };
    onto(j, i, s1);
    onto(j, (i + 1) % n, s2);
    onto(i, j, s3);
    onto(i, (j + 1) % n, s4);
    return met;
  }
  // Within the on-line distance of the line a point is on it.
  int32_t Side(const sPoint &a, const sPoint &b, const sPoint &p) const { return SideOfLine(&a, &b, &p, eps_); }
  static double Cross(const sPoint &a, const sPoint &b, const sPoint &p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  }
  size_t Root(size_t k) {
    while (root_[k] != k) k = root_[k] = root_[root_[k]];
    return k;
  }
  // The walk round the outside: from the leftmost (then lowest) vertex, at each node the way on that
  // turns furthest right (the first anticlockwise from the way back). Vertices that meet are one node.
  // The node order into order; false when it does not come back to its first edge.
  bool Walk(std::vector<size_t> *order) {
    const size_t n = points_.size();
    root_.resize(nodes_.size());
    for (size_t k = 0; k < root_.size(); ++k) root_[k] = k;
    for (const auto &[a, b] : same_) root_[Root(a)] = Root(b);
    // Nodes within the on-line distance of each other are one: a line crossing a spike (a side line
    // that runs out and back over itself) crosses both its edges at one place, and the way between the
    // two crossings has no direction.
    std::vector<size_t> byX(nodes_.size());
    for (size_t k = 0; k < byX.size(); ++k) byX[k] = k;
    std::sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return nodes_[a].x < nodes_[b].x; });
    for (size_t a = 0; a < byX.size(); ++a)
      for (size_t b = a + 1; b < byX.size() && nodes_[byX[b]].x - nodes_[byX[a]].x <= eps_; ++b)
        if (std::fabs(nodes_[byX[b]].y - nodes_[byX[a]].y) <= eps_) root_[Root(byX[a])] = Root(byX[b]);
    std::vector<std::vector<size_t>> next(nodes_.size());
    size_t edges = 0;
    auto link = [&](size_t a, size_t b) {
      a = Root(a), b = Root(b);
      if (a == b) return;
      next[a].push_back(b);
      next[b].push_back(a);
      ++edges;
    };
    for (size_t i = 0; i < n; ++i) {
      std::vector<Cut> &c = cuts_[i];
      std::sort(c.begin(), c.end(), [](const Cut &a, const Cut &b) { return a.t < b.t; });
      size_t at = i;
      for (const Cut &cut : c) link(at, cut.node), at = cut.node;
      link(at, (i + 1) % n);
    }
    size_t start = Root(0);
    for (size_t i = 1; i < n; ++i) {
      const size_t k = Root(i);
      if (nodes_[k].x < nodes_[start].x || (nodes_[k].x == nodes_[start].x && nodes_[k].y < nodes_[start].y)) start = k;
    }
    const double kTurn = 2.0 * GEN_PI;
    size_t previous = SIZE_MAX, at = start, firstNext = SIZE_MAX;
    double back = GEN_PI;  // arriving from the outside, to the left of the leftmost vertex
    for (size_t steps = 0; steps <= 2 * edges + 2; ++steps) {
      size_t best = SIZE_MAX;
      double bestTurn = 1e300;
      for (size_t w : next[at]) {
        double turn = std::atan2(nodes_[w].y - nodes_[at].y, nodes_[w].x - nodes_[at].x) - back;
        while (turn <= 0.0) turn += kTurn;
        while (turn > kTurn) turn -= kTurn;
        if (w == previous) turn += kTurn;  // back only from a dead end
        if (turn < bestTurn) bestTurn = turn, best = w;
      }
      if (best == SIZE_MAX) return false;
      if (at == start && previous != SIZE_MAX && best == firstNext) return true;
      if (previous == SIZE_MAX) firstNext = best;
      order->push_back(at);
      back = std::atan2(nodes_[at].y - nodes_[best].y, nodes_[at].x - nodes_[best].x);
      previous = at;
      at = best;
    }
    return false;
  }

  sPoint origin_{};
  std::vector<sPoint> points_, nodes_;
  std::vector<std::vector<Cut>> cuts_;
  std::vector<std::pair<size_t, size_t>> same_;  // vertices that meet
  std::vector<size_t> root_;
  double eps_ = 0.0;
  bool tolerant_ = false;
};

}  // namespace

int32_t DrawSubReportEnvelopes(DoFuncData *context, ShapeOutlines *outlines, PathSection *first, PathSection *end) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  SubReportEnvelopes *e = SubReportEnvelopeDetails(EnvelopeSubReport(context));
  if (!path || !e) return 1;
  if (path->RecalculationStamp == 0) path->RecalculationStamp = NextChangeStamp(0);
  const uint64_t stamp = uint64_t(path->RecalculationStamp);
  bool valid = e->CacheStamp == stamp;
  for (auto *line = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head); valid && line;
       line = NextRecord(line))
    valid = line->Path == path;
  if (!valid) {
    e->CacheStamp = stamp;
    FreeCachedLines(e);
  }
  const int32_t code = gGlobals ? gGlobals->UseNoneTrigEnvCode : kDefaultUseNoneTrigEnvCode;
  const bool dragging = path->HostData.BeingDragged != 0;
  int32_t mode = (code & 1) && !dragging ? 2 : 1;
  if ((code & 2) && dragging) mode = 2;
  return GenerateEnvelopeLines(context, outlines, first, end, mode);
}

int32_t GenerateEnvelopeLines(DoFuncData *context, ShapeOutlines *outlines, PathSection *first, PathSection *end,
                              int32_t mode) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  SubReportEnvelopes *e = SubReportEnvelopeDetails(EnvelopeSubReport(context));
  PathPoint *start = first ? first->StartPoint : nullptr;
  if (!path || !e || !start) return 1;
  PathPoint *endPoint = end ? end->StartPoint : nullptr;
  const auto *last = static_cast<PathPoint *>(path->Points.Tail);
  LARGE_INTEGER began{}, ended{}, frequency{};
  QueryPerformanceCounter(&began);

  CachedEnvelopeLine key{};
  key.Path = path;
  key.Sides = uint32_t(context->SideSelection);
  key.Mode = uint32_t(mode);
  key.StartDistance = start->DistanceFromStartofPathInDU;
  key.EndDistance = endPoint ? endPoint->DistanceFromStartofPathInDU : (last ? last->DistanceFromStartofPathInDU : 0.0);
  key.FullDetail = context->FullDetail ? 1 : 0;
  key.Dragging = path->HostData.BeingDragged ? 1 : 0;
  CachedEnvelopeLine *base = nullptr;
  for (auto *line = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head); line && !base;
       line = NextRecord(line))
    if (SameRun(*line, key) && line->Sides == key.Sides && line->LineKind == 0 && line->Hatch == 0) base = line;
  const bool cached = base != nullptr;
  int32_t status = 1;
  if (!base) {
    base = NewCachedLine(e, key);
    ReleaseReportMemory(context);
    try {
      if (!base || !SetReferencePosition(path, start)) status = -1;
      else status = CalculateSides(context, outlines, start, endPoint, mode, first->Direction);
    } catch (...) {
      status = -1;
    }
    if (status != -1)
      BuildEnvelopeOutline(base, &context->OutlineCache[2], &context->OutlineCache[3], context->SideSelection == 0,
                           context->FullDetail, StepLength(path, start) / 3.0);
    ReleaseReportMemory(context);
  }

  const bool reverseRun = first->Direction == 1;
  const auto *firstSection = static_cast<PathSection *>(path->Sections.Head);
  const int32_t turn = (e->EnvelopeFlags & kReverseHatchTurnFlag) && reverseRun ? kReverseHatchTurn : 0;
  const int32_t directionCode = reverseRun || (firstSection && firstSection->Direction == 1) ? kReverseDirectionCode : 0;
  const int32_t offsets[3] = {0, e->EnvelopeOffset1, e->EnvelopeOffset2};
  int32_t rank[3] = {0, 0, 0};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j)
      if (offsets[j] < offsets[i] || (offsets[j] == offsets[i] && j < i)) ++rank[i];

  struct LineSettings {
    ReportAttribDetails *Attributes;
    uint32_t Flags;
    int32_t HatchAngle, HatchColourFactor, HatchSpacing;
  };
  const LineSettings lines[3] = {
      {&e->EnvelopeAttributes, e->EnvelopeFlags, e->EnvelopeHatchAngle, e->EnvelopeHatchColourFactor,
       e->EnvelopeHatchSpacing},
      {&e->EnvelopeOffset1Attributes, e->EnvelopeOffset1Flags, e->EnvelopeOffset1HatchAngle,
       e->EnvelopeOffset1HatchColourFactor, e->EnvelopeOffset1HatchSpacing},
      {&e->EnvelopeOffset2Attributes, e->EnvelopeOffset2Flags, e->EnvelopeOffset2HatchAngle,
       e->EnvelopeOffset2HatchColourFactor, e->EnvelopeOffset2HatchSpacing}};
  EntityAttribDetails *savedAttributes = context->Attributes;
  const int32_t savedUse = context->UseFillLevel, savedLevel = context->FillLevel;
  context->UseFillLevel = 1;
  for (uint32_t k = 0; k < 3 && base; ++k) {
    const LineSettings &l = lines[k];
    if ((k > 0 && context->Aborted) || !Drawn(*l.Attributes)) continue;
    context->FillLevel = rank[k] + 6 * context->SubReportRank + directionCode;
    context->Attributes = &l.Attributes->Attribute[reverseRun ? 1 : 0];
    CachedEnvelopeLine *line = k == 0 ? base : GetEnvelopeOffsetLine(context, k, offsets[k], 0, 0, 0, base);
    if (line) DrawCachedEnvelopeLine(context, line, 0);
    if (l.Flags & kEnvelopeHatchFlag) {
      CachedEnvelopeLine *hatch =
          GetEnvelopeOffsetLine(context, k, offsets[k], 1, l.HatchAngle + turn, l.HatchSpacing, base);
      if (hatch) DrawCachedEnvelopeLine(context, hatch, l.HatchColourFactor);
    }
  }
  context->UseFillLevel = savedUse;
  context->FillLevel = savedLevel;
  context->Attributes = savedAttributes;

  QueryPerformanceCounter(&ended);
  QueryPerformanceFrequency(&frequency);
  const int64_t ticks = ended.QuadPart - began.QuadPart;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", frequency.QuadPart > 0 ? double(ticks) / double(frequency.QuadPart) : 0.0);
  const std::u16string secondsText(seconds, seconds + std::char_traits<char>::length(seconds));
  debugPrintf(u"Envelope Cal took %lli ticks (%s seconds) Mode = %li %s", static_cast<long long>(ticks),
              secondsText.c_str(), static_cast<long>(mode),
              cached ? u"Cached" : (mode == 2 ? u"CalcModeNoTrig" : u"CalcModeOriginal"));
  return status;
}

int32_t BuildEnvelopeOutline(CachedEnvelopeLine *line, const sPLine *left, const sPLine *right, int32_t closed,
                             int32_t fullDetail, double t) {
  if (line) FillEnvelopeOutline(line->Line, left, right, closed != 0, fullDetail != 0, t);
  return 1;
}

namespace {

bool FillEnvelopeOutline(sPLine &out, const sPLine *left, const sPLine *right, bool closed, bool fullDetail,
                         double t) {
  DropsPLineVertexList(&out);
  std::vector<sPoint> candidates;
  for (const sPLineVertex *v = left ? left->GetFirstVertex() : nullptr; v; v = v->Next) candidates.push_back(v->Point);
  for (const sPLineVertex *v = right ? right->GetLastVertex() : nullptr; v; v = v->Prev) candidates.push_back(v->Point);
  // The side of a thinned closed ring's travel its outside lies on: +1 left (clockwise), -1 right.
  double area = 0.0;
  if (closed && !fullDetail && !candidates.empty()) {
    const sPoint &o = candidates[0];
    for (size_t i = 0; i < candidates.size(); ++i) {
      const sPoint &a = candidates[i], &b = candidates[(i + 1) % candidates.size()];
      area += (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
    }
  }
  const double outside = area < 0.0 ? 1.0 : (area > 0.0 ? -1.0 : 0.0);
  sPoint anchor{};  // where the last kept vertex was first appended
  int32_t kept = 0;
  size_t beyond = 0;  // the first candidate further than t from the last kept vertex, once sought
  // Full detail keeps every point but a repeated one: a point within t of the last one kept was dropped
  // too, and with it the body's final position after a short last step.
  const double skip = fullDetail ? kRepeatOfThinning * t : t;
  auto append = [&](const sPoint &p) {
    if (out.Add(&p, 0.0, 0, 0, nullptr)) {
      anchor = p;
      ++kept;
      beyond = 0;
    }
  };
  for (size_t i = 0; i < candidates.size(); ++i) {
    const sPoint &p = candidates[i];
    sPLineVertex *last = out.GetLastVertex();
    if (last && EnvelopeDistSqrd(last->Point, p) <= skip * skip) {
      // Within t of the last vertex a point is dropped, unless it stands out of the ring by more than
      // the merge width over the way on to the next point kept: a body corner that a short step turns
      // round (the final position of a turn that stopped on lock) would be cut off by centimetres.
      if (fullDetail || outside == 0.0) continue;
      if (beyond <= i) {
        beyond = i + 1;
        while (beyond < candidates.size() && EnvelopeDistSqrd(last->Point, candidates[beyond]) <= skip * skip) ++beyond;
      }
      const sPoint &l = last->Point;
      const sPoint &q = beyond < candidates.size() ? candidates[beyond] : out.GetFirstVertex()->Point;
      const double chord = std::hypot(q.x - l.x, q.y - l.y);
      const double standsOut = chord > 0.0 ? outside * ((q.x - l.x) * (p.y - l.y) - (q.y - l.y) * (p.x - l.x)) / chord : 0.0;
      if (standsOut > kMergeWidth * t) append(p);
      continue;
    }
    // A point merges only going on along the line: one that turns back along it (the outline of a
    // narrow spike, or a side line that doubles back) would take the spike's tip away.
    if (!fullDetail && kept >= 2 && EnvelopeDistSqrd(last->Point, p) < (kMergeReach * t) * (kMergeReach * t) &&
        DistanceToLine2DSQRD(&last->Prev->Point, &anchor, 0, &p) < (kMergeWidth * t) * (kMergeWidth * t) &&
        (p.x - last->Point.x) * (anchor.x - last->Prev->Point.x) + (p.y - last->Point.y) * (anchor.y - last->Prev->Point.y) > 0.0) {
      last->Point = p;
      continue;
    }
    append(p);
  }
  out.Closed = closed ? 1 : 0;
  // One simple ring: where the two lines cross each other or themselves the outer boundary stands.
  return closed && OuterRing(out).Replace(&out);
}

}  // namespace

int32_t DrawCachedEnvelopeLine(DoFuncData *context, CachedEnvelopeLine *line, int32_t colourFactor) {
  if (!context || !line || context->Aborted) return context && context->Aborted ? 0 : 1;
  EntityAttribDetails *attributes = context->Attributes;
  const int32_t colour = attributes ? attributes->Colour : 0;
  if (colourFactor != 0 && attributes) attributes->Colour = DimRGBColour(colour, colourFactor / 1000);
  int32_t status = 1;
  if (line->Hatch) {
    status = DrawHatchsPLine(context, &line->Line, 0.0);
  } else if (line->Line.GetFirstVertex()) {
    sPLine *current = context->Polyline;
    context->Polyline = &line->Line;
    context->Filled = 0;
    context->Closed = line->Line.IsClosed() ? 1 : 0;
    context->Kind = DOFUNC_Polyline;
    ++context->LineCounter;
    status = context->Callback ? context->Callback(context) : 1;
    context->Polyline = current;
  }
  if (attributes) attributes->Colour = colour;
  return status;
}

CachedEnvelopeLine *GetEnvelopeOffsetLine(DoFuncData *context, uint32_t kind, int32_t offset, uint32_t hatch,
                                          int32_t hatchAngle, int32_t hatchSpacing, CachedEnvelopeLine *base) {
  SubReportEnvelopes *e = context && base ? SubReportEnvelopeDetails(EnvelopeSubReport(context)) : nullptr;
  if (!e) return nullptr;
  CachedEnvelopeLine *found = nullptr;
  for (auto *line = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head); line && !found;
       line = NextRecord(line))
    if (SameRun(*line, *base) && line->LineKind == kind && line->Sides == uint32_t(context->SideSelection) &&
        line->Hatch == hatch)
      found = line;
  if (found && (kind == 0 || found->Offset == offset) &&
      (hatch == 0 || (found->HatchAngle == hatchAngle && found->HatchSpacing == hatchSpacing)))
    return found;
  CachedEnvelopeLine *line = found;
  if (line) {
    DropsPLineVertexList(&line->Line);
  } else {
    CachedEnvelopeLine key = *base;
    key.Sides = uint32_t(context->SideSelection);
    key.LineKind = kind;
    key.Hatch = hatch;
    line = NewCachedLine(e, key);
    if (!line) return nullptr;
  }
  line->HatchAngle = hatchAngle;
  line->HatchSpacing = hatchSpacing;
  line->Offset = offset;
  if (!hatch) {
    const double distance = double(offset) * ReportDistanceFactor(ReportContextPath(context));
    if (distance != 0.0 && base->Line.Vertexes() >= 2) OffsetEnvelopeLine(line, base, distance);
  } else if (base->Line.IsClosed()) {
    CachedEnvelopeLine *boundary = GetEnvelopeOffsetLine(context, kind, offset, 0, 0, 0, base);
    if (boundary && boundary->Line.IsClosed()) HatchEnvelopeLine(context, line, &boundary->Line, hatchAngle, hatchSpacing);
  }
  return line;
}

int32_t OffsetEnvelopeLine(CachedEnvelopeLine *line, CachedEnvelopeLine *base, double distance) {
  if (!line || !base) return 1;
  DropsPLineVertexList(&line->Line);
  // An offset that cannot be formed leaves the line empty rather than half made.
  if (!CreateOffsetsPline(&line->Line, &base->Line, -distance, true, false, true)) DropsPLineVertexList(&line->Line);
  line->Line.Closed = base->Line.Closed;
  return 1;
}

int32_t HatchEnvelopeLine(DoFuncData *context, CachedEnvelopeLine *line, const sPLine *boundary, int32_t angle,
                          int32_t spacing) {
  SetHatchData(context ? ReportContextPath(context) : nullptr, line, boundary, angle, spacing);
  return 1;
}
