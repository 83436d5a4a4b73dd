/*
** Parking row drawing: the entry DrawParkingRow with its drawing order, the layer names of the pieces,
** the row-level lines (definition line, aisle width lines, flow arrows, parking-area boundary), the
** polygons, the pick markers, and the painter helpers the bay and symbol painters share.
*/
#include "prk/PRK_DRAW.h"

#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "prk/PRK_BAYS.h"
#include "prk/PRK_CURVED.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_SYMBOLS.h"
#include "rpt/RPT_HATCH.h"
#include "rpt/RPT_MAIN.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using RowVertex = ParkingVertexDetails;

RowVertex *NextVertex(const RowVertex *v) { return v ? static_cast<RowVertex *>(RecordHeader(v)->Next) : nullptr; }

// A vertex closer than this (stored units, 0.3 m) to the last point added is thinned while dragged.
constexpr int32_t kThinDistance = 300000;
// Outline stretches within this (stored units: 1 mm) of one line are one line.
constexpr int32_t kOneMillimetre = 1000;
// The arrow size (stored units, 1 m).
constexpr int32_t kArrowSize = 1000000;
// An end point beyond this height is taken at z 0.
constexpr double kFarZ = 100000000.0;

// The layer-name table: {type, layering convention, layer kind, name}, searched in order.
struct LayerNameRow {
  int32_t Type;
  int32_t Convention;
  int32_t Kind;
  const char16_t *Name;
};
// The names of types 1 to 20 under conventions 1 and 2, and under 3 and 4.
constexpr const char16_t *kLayerNames[20][2] = {
    {u"BaySafetyZones", u"Bays"},        {u"Bays", u"Bays"},
    {u"BaySidelines", u"Bays"},          {u"BayBaselines", u"Bays"},
    {u"BayEntranceLines", u"Bays"},      {u"BayTBars", u"Bays"},
    {u"BaySymbols", u"Bays"},            {u"BayText", u"Bays"},
    {u"RowFlowDirection", u"BayConstruction"}, {u"RowAisleWidthLines", u"BayConstruction"},
    {u"RowDefinitionLines", u"BayConstruction"}, {u"RowDefinitionLines", u"BayConstruction"},
    {u"BayNumbers", u"Bays"},            {u"BayKerbNumbers", u"Bays"},
    {u"BayWheelStops", u"Bays"},         {u"BayPrivacyPosts", u"Bays"},
    {u"BaySafetyPosts", u"Bays"},        {u"BayParkingMeters", u"Bays"},
    {u"RowEndIslands", u"Islands"},      {u"RowBendIslands", u"Islands"},
};
struct LayerNameTable {
  LayerNameRow Rows[80];
  constexpr LayerNameTable() : Rows{} {
    int32_t i = 0;
    for (int32_t type = 1; type <= 20; ++type)
      for (int32_t convention = 1; convention <= 4; ++convention)
        Rows[i++] = {type, convention, 0, kLayerNames[type - 1][convention <= 2 ? 0 : 1]};
  }
};
constexpr LayerNameTable kLayerNameTable;

void CopyName(char16_t *out, int32_t chars, const char16_t *name) {
  if (!out || chars <= 0) return;
  int32_t i = 0;
  for (; name && name[i] && i < chars - 1; ++i) out[i] = name[i];
  out[i] = 0;
}

ParkingRowDetails *RowOf(const DoFuncData *c) { return static_cast<ParkingRowDetails *>(c->CurrentObject); }

bool Dragged(const ParkingRowDetails *row) { return row->HostData.EditedInDrag || row->HostData.Preview; }

sPoint Flat(sPoint p) {
  if (std::fabs(p.z) > kFarZ) p.z = 0;
  return p;
}

}  // namespace

int32_t ParkingConcentricArc(ParkingPainter &painter, const ParkingVertexDetails *v, const sPoint &a, const sPoint &b) {
  const RowVertex *n = NextVertex(v);
  sPoint centre;
  if (!n || !BulgeArcCentre(&v->Point, &n->Point, v->Bulge, &centre)) return painter.Line(a, b);
  const double a0 = CalcAngle(&centre, &a), a1 = CalcAngle(&centre, &b);
  const double r = Distance2D(&centre, &a);
  const double mid = v->Bulge > 0 ? a0 + ClockWiseAngleBetween(a0, a1) / 2 : a1 + ClockWiseAngleBetween(a1, a0) / 2;
  sPoint m = ParkingAlong(centre, r, mid);
  m.z = a.z;
  return painter.Arc(a, m, b);
}

namespace {

// Polyline runs of the vertex list, thinned while dragged; a bulged segment is an arc. A closed run goes
// out as a closed polyline (its last edge back to the first point drawn too).
int32_t DrawThinnedRun(ParkingPainter &painter, const std::vector<sPoint> &points, bool thin, double minimum,
                       bool closed = false) {
  std::vector<sPoint> kept;
  bool holding = false;
  sPoint held{};
  for (size_t i = 0; i < points.size(); ++i) {
    const sPoint &p = points[i];
    if (thin && !kept.empty() && i + 1 < points.size() && Distance2D(&p, &kept.back()) < minimum) {
      held = p;
      holding = true;
      continue;
    }
    if (holding) kept.push_back(held);
    holding = false;
    kept.push_back(p);
  }
  if (kept.size() < 2) return 1;
  return painter.Polyline(kept.data(), int32_t(kept.size()), closed && kept.size() > 2 ? 1 : 0);
}

int32_t DrawRowDefinitionLine(DoFuncData *c, ParkingRowDetails *row, bool dragged) {
  if (c->Aborted) return 0;
  ParkingPainter painter(c, PRKEL_RowDefinitionLine, row->Standard ? &row->Standard->RowDefinitionLineAttribs : nullptr);
  const double minimum = ParkingDistance(row, kThinDistance);
  std::vector<sPoint> run;
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v && !painter.Stopped(); v = NextVertex(v)) {
    run.push_back(Flat(v->Point));
    const RowVertex *n = NextVertex(v);
    if (n && v->Bulge != 0) {
      if (DrawThinnedRun(painter, run, dragged, minimum) != 1) return 0;
      run.clear();
      sPoint mid;
      const sPoint a = Flat(v->Point), b = Flat(n->Point);
      BulgeArcMidPoint(&a, &b, v->Bulge, &mid, nullptr, nullptr);
      mid.z = a.z;
      if (painter.Arc(a, mid, b) != 1) return 0;
    }
  }
  return DrawThinnedRun(painter, run, dragged, minimum) == 1 && !painter.Stopped() ? 1 : 0;
}

// The segments of the row with their first and last bay of a side.
struct SegmentRun {
  RowVertex *V;
  ParkingBayDetails *First;
  ParkingBayDetails *Last;
};
bool RunOf(const ParkingRowDetails *row, RowVertex *v, int32_t side, SegmentRun *run, const ParkingBayIndex *index) {
  const bool centred = GetParkingRowInterlockMode(row) == 3;
  run->V = v;
  run->First = FindParkingBay(row, centred ? -1 : side, v, 0, 0, index);
  run->Last = FindParkingBayBackwards(row, centred ? -1 : side, v, 0, 0, index);
  return run->First && run->Last && NextVertex(v);
}

int32_t DrawAisleWidthLines(DoFuncData *c, ParkingRowDetails *row, const ParkingBayIndex *index) {
  if (c->Aborted) return 0;
  ParkingPainter painter(c, PRKEL_AisleWidthLine, &row->Standard->AsleWidthAttribs);
  const bool centred = GetParkingRowInterlockMode(row) == 3;
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v && !painter.Stopped(); v = NextVertex(v)) {
    for (int32_t side = 0; side < (centred ? 1 : 2); ++side) {
      SegmentRun run;
      if ((!centred && !row->Sides[side].Enabled) || !RunOf(row, v, side, &run, index)) continue;
      sPoint a, b;
      if (centred) {
        const double w0 = GetParkingSideAisleWidth(row, 0), w1 = GetParkingSideAisleWidth(row, 1);
        GetBaySidePoints(row, run.First, 0, 0, 1, 0, nullptr, w0, &a);
        GetBaySidePoints(row, run.Last, 1, 0, 1, 0, nullptr, w0, &b);
        if ((v->Bulge ? ParkingConcentricArc(painter, v, a, b) : painter.Line(a, b)) != 1) return 0;
        GetBaySidePoints(row, run.First, 0, 0, 1, w1, &a, 0, nullptr);
        GetBaySidePoints(row, run.Last, 1, 0, 1, w1, &b, 0, nullptr);
      } else {
        const double w = GetParkingSideAisleWidth(row, side);
        GetBaySidePoints(row, run.First, 0, 0, 1, 0, nullptr, w, &a);
        GetBaySidePoints(row, run.Last, 1, 0, 1, 0, nullptr, w, &b);
      }
      if ((v->Bulge ? ParkingConcentricArc(painter, v, a, b) : painter.Line(a, b)) != 1) return 0;
    }
  }
  return painter.Stopped() ? 0 : 1;
}

// The arrow of one aisle: on a straight segment between the run's ends, on a bulged one on the arc.
int32_t FlowArrowOfRun(DoFuncData *c, ParkingRowDetails *row, const SegmentRun &run, int32_t side, bool rowCorners,
                       double aisle, double size) {
  sPoint a, b, p;
  double d = GetParkingVertexAngle(run.V);
  const RowVertex *n = NextVertex(run.V);
  sPoint centre;
  if (run.V->Bulge != 0 && n && BulgeArcCentre(&run.V->Point, &n->Point, run.V->Bulge, &centre)) {
    const double a0 = CalcAngle(&centre, &run.First->Ends[0].Point);
    const double a1 = CalcAngle(&centre, &run.Last->Ends[1].Point);
    const double mid = run.V->Bulge > 0 ? a0 + ClockWiseAngleBetween(a0, a1) / 2 : a1 + ClockWiseAngleBetween(a1, a0) / 2;
    double radius = 0;
    RadiusFromPolylineSegmentEndPointsAndBulge(&run.V->Point, &n->Point, run.V->Bulge, &radius);
    const sPoint onArc = ParkingAlong(centre, radius, mid);
    d = modAngle(mid + (run.V->Bulge > 0 ? GEN_HALF_PI : -GEN_HALF_PI));
    const int32_t mode = GetParkingRowInterlockMode(row);
    const double sine = mode == 1 ? 1.0 : row->Sides[side].SinBayAngle;
    // Centred bays reach half their depth to each side of the row line, and the aisle beyond their row
    // corners (side 1's) lies to the right as side 1 does: the two arrows of a centred segment stand one
    // in each aisle, not both in the left one.
    const double depth = run.First->Ends[0].Length * sine * (mode == 3 ? 0.5 : 1.0);
    const double offset = aisle / 2 + depth;
    const bool left = side == 0;
    p = ParkingAlong(onArc, left ? offset : -offset, d + GEN_HALF_PI);
    p.z = run.V->Point.z;
  } else if (rowCorners) {
    GetBaySidePoints(row, run.First, 0, 0, 1, 0, &a, 0, nullptr);
    GetBaySidePoints(row, run.Last, 1, 0, 0, aisle, &b, 0, nullptr);
    p = ParkingMid(a, b);
  } else {
    GetBaySidePoints(row, run.First, 0, 0, 1, 0, nullptr, 0, &a);
    GetBaySidePoints(row, run.Last, 1, 0, 0, 0, nullptr, aisle, &b);
    p = ParkingMid(a, b);
  }
  return DrawParkingFlowArrow(c, p, d, size, row->Sides[side].DirectionOfTravel, row->HostData.DrivingConvention);
}

int32_t DrawFlowArrows(DoFuncData *c, ParkingRowDetails *row, const ParkingBayIndex *index) {
  if (c->Aborted) return 0;
  ParkingPainter painter(c, PRKEL_FlowArrow, &row->Standard->FlowDirectionAttribs);
  const double size = ParkingDistance(row, kArrowSize);
  const bool centred = GetParkingRowInterlockMode(row) == 3;
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v && !painter.Stopped(); v = NextVertex(v)) {
    for (int32_t side = 0; side < 2; ++side) {
      SegmentRun run;
      if ((!centred && !row->Sides[side].Enabled) || !RunOf(row, v, side, &run, index)) continue;
      if (FlowArrowOfRun(c, row, run, side, centred && side == 1, GetParkingSideAisleWidth(row, side), size) != 1)
        return 0;
    }
  }
  return painter.Stopped() ? 0 : 1;
}

bool StandardHasObliqueChoice(const ParkingLayoutStandard *standard) {
  const auto *first = static_cast<const ParkingLayoutStandardValidAngle *>(standard->ValidAngles.Head);
  if (!first) return false;
  return NextRecord(first) != nullptr || (first->Angle != 0 && first->Angle != 90000);
}

int32_t DrawBoundaryLines(DoFuncData *c, ParkingRowDetails *row, const ParkingBayIndex *index) {
  if (c->Aborted) return 0;
  ParkingPainter painter(c, PRKEL_RowDefinitionLine, &row->Standard->LotBoundaryLineAttribs);
  auto *first = static_cast<RowVertex *>(row->Vertices.Head);
  auto *last = static_cast<RowVertex *>(row->Vertices.Tail);
  const bool lastDiffers = last && last != first && Distance2D(&last->Point, &first->Point) > 0;
  for (RowVertex *v : {first, lastDiffers ? last : nullptr}) {
    if (!v) continue;
    sPoint p[3], unused;
    GetParkingVertexIslandGripPoints(row, v, 0, &unused, &p[0]);
    p[1] = v->Point;
    GetParkingVertexIslandGripPoints(row, v, 1, &unused, &p[2]);
    if (painter.Polyline(p, 3, 0) != 1) return 0;
  }
  const bool angled = (row->BayInterlockMode != 2 && StandardHasObliqueChoice(row->Standard));
  if (angled) {
    for (int32_t side = 0; side < 2 && !painter.Stopped(); ++side) {
      ParkingBayDetails *bay = FindParkingBay(row, side, nullptr, 0, 0, index);
      if (!bay) continue;
      sPoint a, b;
      const double length = bay->Ends[0].Length;
      GetBaySidePoints(row, bay, 0, 0, 0, 0, &a, length / 8 + bay->SafetyZoneDepth, &b);
      if (painter.Line(a, b) != 1) return 0;
    }
  }
  return painter.Stopped() ? 0 : 1;
}

// The outline of a polygon with the stretches an outline of the same look drew before left out: the
// closed outline as it is when none of it was, else the rest in open runs. (Islands at the two ends of a
// short row, squeezed together, share part of an edge.)
int32_t DrawOutlineOnce(ParkingPainter &painter, const std::vector<sPoint> &points, ParkingLinesDrawn &drawn) {
  const size_t n = points.size();
  std::vector<std::vector<sPoint>> runs;
  bool whole = true;
  for (size_t i = 0; i < n; ++i) {
    int32_t parts = 0;
    drawn.Pieces(points[i], points[(i + 1) % n], [&](const sPoint &p0, const sPoint &p1, bool, bool, bool all) {
      ++parts;
      whole = whole && all;
      const bool joins = !runs.empty() && runs.back().back().x == p0.x && runs.back().back().y == p0.y;
      if (joins) runs.back().push_back(p1);
      else runs.push_back({p0, p1});
      return 1;
    });
    whole = whole && parts == 1;
  }
  if (whole) return painter.Polyline(points.data(), int32_t(n), 1);
  // A run that reaches round to the first one's start continues it.
  if (runs.size() > 1) {
    std::vector<sPoint> &last = runs.back(), &first = runs.front();
    if (last.back().x == first.front().x && last.back().y == first.front().y) {
      last.insert(last.end(), first.begin() + 1, first.end());
      runs.front() = std::move(last);
      runs.pop_back();
    }
  }
  for (const std::vector<sPoint> &run : runs)
    if (painter.Polyline(run.data(), int32_t(run.size()), 0) != 1) return 0;
  return 1;
}

int32_t DrawPolygons(DoFuncData *c, ParkingRowDetails *row, bool dragged) {
  const double minimum = ParkingDistance(row, kThinDistance);
  const bool thin = dragged && row->Bays.Head;
  // Outlines that look alike (attribute type, colour, line type and weight) are one drawing's lines.
  std::map<std::tuple<int32_t, int32_t, int32_t, const void *, int32_t, int32_t>, ParkingLinesDrawn> outlines;
  for (auto *polygon = static_cast<ParkingPolygonDetails *>(row->Polygons.Head); polygon && !c->Aborted;
       polygon = NextRecord(polygon)) {
    ParkingPainter painter(c, PRKEL_PolygonOutline, &polygon->PolygonAttribs);
    std::vector<sPoint> points;
    for (auto *pv = static_cast<ParkingPolygonVertex *>(polygon->Vertices.Head); pv; pv = NextRecord(pv))
      points.push_back(pv->Point);
    // A polygon is an area: its outline is drawn closed, so the edge from its last point back to its first
    // is there too. An outline stored with its first point repeated at the end closes the same way.
    while (points.size() > 3 && Distance2D(&points.back(), &points.front()) < ParkingDistance(row, 1)) points.pop_back();
    if (dragged || points.size() < 3) {
      if (DrawThinnedRun(painter, points, thin, minimum, true) != 1) return 0;
    } else {
      const EntityAttribDetails &a = polygon->PolygonAttribs;
      const auto key = std::make_tuple(a.AttribTypeID, int32_t(a.AttribFlags), a.Colour, static_cast<const void *>(a.LineType),
                                       a.LineTypeScale, a.LineWeight);
      ParkingLinesDrawn &drawn = outlines.try_emplace(key, row, ParkingDistance(row, kOneMillimetre)).first->second;
      if (DrawOutlineOnce(painter, points, drawn) != 1) return 0;
    }
    if (dragged || !(polygon->Flags & 0x2u) || polygon->HatchGap == 0) continue;
    painter.SetElement(PRKEL_PolygonHatch);
    const double spacing = ParkingDistance(row, polygon->HatchGap);
    const int32_t n = int32_t(points.size());
    if (painter.Hatch(points.data(), n, StdAngle(polygon->HatchAngle) + polygon->HatchBaseAngle, spacing) == 0) return 0;
    if ((polygon->Flags & 0x4u) && polygon->CrossHatchAngle != polygon->HatchAngle &&
        painter.Hatch(points.data(), n, StdAngle(polygon->CrossHatchAngle) + polygon->HatchBaseAngle, spacing) == 0)
      return 0;
  }
  return c->Aborted ? 0 : 1;
}

// Red, with no parking type: a pick marker finds no parking layer name.
EntityAttribDetails PickMarkerAttributes() {
  EntityAttribDetails a{};
  a.AttribTypeID = -1;
  a.Colour = GetRGBColour(1);
  return a;
}

double GripSize(DoFuncData *c, ParkingRowDetails *row) {
  double size = 0;
  CalcCurrentViewGripSize(c, row, &size, nullptr);
  return size;
}

int32_t DrawRowEndPickMarker(DoFuncData *c, ParkingRowDetails *row) {
  auto *first = static_cast<RowVertex *>(row->Vertices.Head);
  auto *last = static_cast<RowVertex *>(row->Vertices.Tail);
  if (!first || c->Aborted) return c->Aborted ? 0 : 1;
  EntityAttribDetails attributes = PickMarkerAttributes();
  ParkingPainter painter(c, PRKEL_RowEndPickMarker, &attributes);
  const double g = GripSize(c, row) * 10;
  const bool atLast = first != last && Distance2D(&last->Point, &row->PickPoint) <= Distance2D(&first->Point, &row->PickPoint);
  const RowVertex *end = atLast ? last : first;
  const RowVertex *inward = atLast ? static_cast<RowVertex *>(RecordHeader(last)->Prev) : NextVertex(first);
  const double t = inward ? CalcAngle(&end->Point, &inward->Point) : 0;
  const sPoint e = end->Point;
  const sPoint p[3] = {ParkingAlong(e, g, t + GEN_HALF_PI), ParkingAlong(e, g, t + GEN_PI), ParkingAlong(e, g, t - GEN_HALF_PI)};
  if (painter.Circle(e, g) != 1 || painter.Polyline(p, 3, 0) != 1 || painter.Line(e, p[1]) != 1) return 0;
  return 1;
}

int32_t DrawSidePickMarkers(DoFuncData *c, ParkingRowDetails *row) {
  if (c->Aborted) return 0;
  EntityAttribDetails attributes = PickMarkerAttributes();
  ParkingPainter painter(c, PRKEL_SidePickMarker, &attributes);
  const double g = GripSize(c, row) * 8;
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v && !painter.Stopped(); v = NextVertex(v)) {
    const RowVertex *n = NextVertex(v);
    if (!n) break;
    sPoint m = ParkingMid(v->Point, n->Point);
    double t = CalcAngle(&v->Point, &n->Point);
    if (v->Bulge != 0) {
      BulgeArcMidPoint(&v->Point, &n->Point, v->Bulge, &m, nullptr, nullptr);
      PointOnBulgeArcTangentAngle(&v->Point, &n->Point, v->Bulge, &m, &t);
    }
    for (int32_t side = 0; side < 2; ++side) {
      if (!row->Sides[side].Enabled) continue;
      const double out = t + (side == 0 ? GEN_HALF_PI : -GEN_HALF_PI);
      const sPoint a = ParkingAlong(m, g, t), b = ParkingAlong(m, g, t + GEN_PI), tip = ParkingAlong(m, g, out);
      const sPoint ends[3] = {a, tip, b};
      if (painter.Arc(a, tip, b) != 1 || painter.Polyline(ends, 3, 0) != 1 || painter.Line(m, tip) != 1) return 0;
    }
  }
  return painter.Stopped() ? 0 : 1;
}

// Pieces that two bays both paint go out once. Bays are painted one by one, so a line two of them share
// would otherwise go out twice: the base line of back-to-back bays (each side's bay draws the kerb line
// between them, straight or an arc). The filter stands between the painters and the context's callback
// for one DrawParkingRow; while a ParkingSharedLines scope is open it passes a primitive on only when no
// primitive of the same kind and element with the same geometry (points within a stored unit, either
// way round) went out under such a scope before. Only those pieces are kept, one or two a bay.
class PrimitivesOnce {
 public:
  PrimitivesOnce(DoFuncData *c, const ParkingRowDetails *row)
      : context_(c), callback_(c->Callback), near_(ParkingDistance(row, 1)), previous_(c->PrimitiveFilter) {
    cell_ = near_ * kCellsPerNear;
    if (callback_ && cell_ > 0 && std::isfinite(cell_)) {
      c->Callback = &PrimitivesOnce::Filter;
      c->PrimitiveFilter = this;
      // Room for the one or two shared pieces of every bay, made once: a table grown while the bays are
      // painted would copy what it holds again and again.
      size_t bays = 0;
      for (const auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) ++bays;
      kept_.reserve(2 * bays + 16);
      points_.reserve(6 * bays + 48);
      values_.reserve(2 * bays + 16);
      size_t slots = 1024;
      while (slots < 2 * (bays + 16)) slots *= 2;
      slots_.assign(slots, Slot{});
    } else {
      callback_ = nullptr;
    }
  }
  ~PrimitivesOnce() {
    if (!callback_) return;
    context_->Callback = callback_;
    context_->PrimitiveFilter = previous_;
  }
  PrimitivesOnce(const PrimitivesOnce &) = delete;
  PrimitivesOnce &operator=(const PrimitivesOnce &) = delete;

 private:
  // A primitive's geometry: polyline vertices with their bulges; an arc's start, middle and end with its
  // radius; a circle's centre and radius; a text's position, rotation, height, width and string.
  struct Shape {
    int32_t Kind = 0, Element = 0, Closed = 0;
    std::vector<sPoint> Points;
    std::vector<double> Values;
    std::u16string Text;
  };
  // A shape that went out: its parts in the flat pools.
  struct Kept {
    int32_t Kind, Element, Closed;
    uint32_t Points, PointCount, Values, ValueCount;
    int32_t Text;  // index into texts_, -1 for none
  };
  // An entry of the open-addressed table: a cell of the plan and a kept shape filed under it.
  struct Slot {
    uint32_t Tag = 0;    // the cell's hash beyond the slot's own bits
    int32_t Index = -1;  // into kept_; -1 for an empty slot
  };
  // Cells are this many nearnesses wide: a shape is filed under every cell its mean's neighbourhood
  // touches (mostly one), so a repeat is found by the one cell its own mean lies in.
  static constexpr double kCellsPerNear = 64;

  friend class ::ParkingSharedLines;
  // The filter of the context; none for a copy of a context that carries another's.
  static PrimitivesOnce *Of(const DoFuncData *c) {
    auto *self = static_cast<PrimitivesOnce *>(c->PrimitiveFilter);
    return self && self->context_ == c ? self : nullptr;
  }
  static int32_t Filter(DoFuncData *c) {
    PrimitivesOnce *self = Of(c);
    if (!self) return 1;
    if (self->shared_ == 0 || !self->ShapeOf(c) || self->Take()) return self->callback_(c);
    c->Kind = DOFUNC_None;
    return 1;
  }
  // Fills scratch_; false for a primitive the filter does not know (it is passed on).
  bool ShapeOf(const DoFuncData *c) {
    Shape &s = scratch_;
    s.Kind = c->Kind, s.Element = c->ElementCode, s.Closed = 0;
    s.Points.clear(), s.Values.clear(), s.Text.clear();
    switch (c->Kind) {
      case DOFUNC_Polyline:
        if (!c->Polyline) return false;
        s.Closed = c->Closed;
        for (const sPLineVertex *v = c->Polyline->GetFirstVertex(); v; v = v->NextVertex())
          s.Points.push_back(v->Point), s.Values.push_back(v->Bulge);
        return !s.Points.empty();
      case DOFUNC_Arc:
        s.Points = {c->ArcStartPoint, c->ArcMidPoint, c->ArcEndPoint};
        s.Values = {c->ArcRadius};
        return true;
      case DOFUNC_Circle:
        s.Points = {c->CircleCentre};
        s.Values = {c->CircleRadius};
        return true;
      case DOFUNC_Text:
        if (!c->Text) return false;
        s.Points = {c->TextPosition};
        s.Values = {c->TextRotation, c->TextHeight, c->TextWidth};
        s.Text = c->Text;
        return true;
      default:
        return false;
    }
  }
  bool Near(const sPoint &a, const sPoint &b) const {
    return std::fabs(a.x - b.x) <= near_ && std::fabs(a.y - b.y) <= near_ && std::fabs(a.z - b.z) <= near_;
  }
  bool Same(const Shape &a, const Kept &b) const {
    if (a.Kind != b.Kind || a.Element != b.Element || a.Closed != b.Closed || a.Points.size() != b.PointCount ||
        a.Values.size() != b.ValueCount || (b.Text < 0 ? !a.Text.empty() : a.Text != texts_[size_t(b.Text)]))
      return false;
    const sPoint *q = points_.data() + b.Points;
    const double *w = values_.data() + b.Values;
    const size_t n = a.Points.size();
    // A polyline or arc drawn the other way round is the same line; its bulges then change sign and
    // move one vertex on (the last vertex's bulge means nothing).
    bool forward = true, backward = a.Kind == DOFUNC_Polyline || a.Kind == DOFUNC_Arc;
    for (size_t i = 0; i < n && (forward || backward); ++i) {
      forward = forward && Near(a.Points[i], q[i]);
      backward = backward && Near(a.Points[i], q[n - 1 - i]);
    }
    if (a.Kind == DOFUNC_Polyline) {
      for (size_t i = 0; i + 1 < n; ++i) {
        forward = forward && std::fabs(a.Values[i] - w[i]) <= 1e-9;
        backward = backward && std::fabs(a.Values[i] + w[n - 2 - i]) <= 1e-9;
      }
      return forward || backward;
    }
    for (size_t i = 0; i < a.Values.size(); ++i)
      if (std::fabs(a.Values[i] - w[i]) > (a.Kind == DOFUNC_Text && i == 0 ? 1e-9 : near_)) return false;
    return forward || backward;
  }
  static uint64_t Key(int64_t x, int64_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }
  static uint64_t Hash(uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }
  size_t Home(uint64_t hash) const { return size_t(hash >> 32) & (slots_.size() - 1); }
  static uint32_t Tag(uint64_t hash) { return uint32_t(hash); }
  void File(uint64_t hash, int32_t index) {
    size_t at = Home(hash);
    while (slots_[at].Index >= 0) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = {Tag(hash), index};
    ++filed_;
  }
  // False when the scratch shape went out before; else it is kept. Shapes are filed by the cells of the
  // mean of their points (the same either way round); a repeat's mean lies within the nearness of it,
  // so the cell of the repeat's mean is one of those the kept shape was filed under.
  bool Take() {
    const Shape &s = scratch_;
    double mx = 0, my = 0;
    for (const sPoint &p : s.Points) mx += p.x, my += p.y;
    mx /= double(s.Points.size()), my /= double(s.Points.size());
    // A shape beyond any cell number the table can hold goes out unfiltered.
    if (!(std::fabs(mx) / cell_ < 1e17) || !(std::fabs(my) / cell_ < 1e17)) return true;
    const uint64_t hash = Hash(Key(int64_t(std::floor(mx / cell_)), int64_t(std::floor(my / cell_))));
    for (size_t at = Home(hash); slots_[at].Index >= 0; at = (at + 1) & (slots_.size() - 1))
      if (slots_[at].Tag == Tag(hash) && Same(s, kept_[size_t(slots_[at].Index)])) return false;
    if (2 * (filed_ + 4) > slots_.size()) {
      // The kept shapes are filed again from their own points: a slot keeps only part of its hash.
      slots_.assign(slots_.size() * 2, Slot{});
      filed_ = 0;
      for (size_t e = 0; e < kept_.size(); ++e) FileShape(int32_t(e));
    }
    int32_t text = -1;
    if (!s.Text.empty()) text = int32_t(texts_.size()), texts_.push_back(s.Text);
    const int32_t index = int32_t(kept_.size());
    kept_.push_back({s.Kind, s.Element, s.Closed, uint32_t(points_.size()), uint32_t(s.Points.size()),
                     uint32_t(values_.size()), uint32_t(s.Values.size()), text});
    points_.insert(points_.end(), s.Points.begin(), s.Points.end());
    values_.insert(values_.end(), s.Values.begin(), s.Values.end());
    FileShape(index);
    return true;
  }
  // Files a kept shape under every cell within the nearness of the mean of its points.
  void FileShape(int32_t index) {
    const Kept &k = kept_[size_t(index)];
    double mx = 0, my = 0;
    for (uint32_t i = 0; i < k.PointCount; ++i) mx += points_[k.Points + i].x, my += points_[k.Points + i].y;
    mx /= double(k.PointCount), my /= double(k.PointCount);
    const int64_t x0 = int64_t(std::floor((mx - near_) / cell_)), x1 = int64_t(std::floor((mx + near_) / cell_));
    const int64_t y0 = int64_t(std::floor((my - near_) / cell_)), y1 = int64_t(std::floor((my + near_) / cell_));
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y) File(Hash(Key(x, y)), index);
  }

  DoFuncData *context_;
  DoFuncCallback callback_;
  double near_, cell_ = 0;  // points this near are one; a cell of the table is kCellsPerNear times that
  void *previous_;          // the context's filter before this one
  int32_t shared_ = 0;      // open ParkingSharedLines scopes
  Shape scratch_;
  // The tables of this drawing.
  std::vector<Kept> kept_;
  std::vector<Slot> slots_;  // a power of two, at most half full
  std::vector<sPoint> points_;
  std::vector<double> values_;
  std::vector<std::u16string> texts_;
  size_t filed_ = 0;  // slots in use
};

}  // namespace

ParkingSharedLines::ParkingSharedLines(DoFuncData *context) : filter_(PrimitivesOnce::Of(context)) {
  if (filter_) ++static_cast<PrimitivesOnce *>(filter_)->shared_;
}

ParkingSharedLines::~ParkingSharedLines() {
  if (filter_) --static_cast<PrimitivesOnce *>(filter_)->shared_;
}

// ---- Lines drawn once ------------------------------------------------------------------------------------

namespace {
sPoint FirstVertexPoint(const ParkingRowDetails *row) {
  const auto *first = row ? static_cast<const ParkingVertexDetails *>(row->Vertices.Head) : nullptr;
  return first ? first->Point : sPoint{};
}
}  // namespace

ParkingLinesDrawn::ParkingLinesDrawn(const ParkingRowDetails *row, double near)
    : PolylineDrawnOnce(FirstVertexPoint(row), near) {}

int32_t ParkingLinesDrawn::Line(ParkingPainter &painter, const sPoint &a, const sPoint &b) {
  return Pieces(a, b, [&](const sPoint &p0, const sPoint &p1, bool, bool, bool) { return painter.Line(p0, p1); });
}

int32_t ParkingLinesDrawn::Kerb(ParkingPainter &painter, const ParkingVertexDetails *v, const sPoint &a, const sPoint &b,
                                int32_t depth) {
  const auto *n = static_cast<const ParkingVertexDetails *>(RecordHeader(v)->Next);
  if (!n) return Line(painter, a, b);
  sPoint centre{};
  const bool arc = v->Bulge != 0 && BulgeArcCentre(&v->Point, &n->Point, v->Bulge, &centre);
  const double sense = v->Bulge > 0 ? 1 : -1;
  // Along v's segment, from its start: round the circle of a (in the segment's sense, about the middle
  // of its sweep, which holds every bay of it) or along the chord.
  const double half = 2 * std::atan(std::fabs(v->Bulge)), r = arc ? Distance2D(&centre, &a) : 0;
  const double mid = arc ? CalcAngle(&centre, &v->Point) + sense * half : 0;
  const double dx = n->Point.x - v->Point.x, dy = n->Point.y - v->Point.y, chord = std::hypot(dx, dy);
  auto along = [&](const sPoint &p) {
    if (arc) return r * (half + sense * std::remainder(CalcAngle(&centre, &p) - mid, GEN_TWO_PI));
    return ((p.x - v->Point.x) * dx + (p.y - v->Point.y) * dy) / chord;
  };
  const double ta = along(a), tb = along(b), length = arc ? 2 * half * r : chord;
  // Where a's line (its circle, or its offset from the chord) crosses the normal of the kerb at w.
  auto cutAt = [&](const ParkingVertexDetails *w) {
    sPoint cut{};
    if (arc) {
      VectorEnd(&centre, r, CalcAngle(&centre, &w->Point), &cut);
    } else {
      const double offset = (dx * (a.y - v->Point.y) - dy * (a.x - v->Point.x)) / chord;
      cut = {w->Point.x - offset * dy / chord, w->Point.y + offset * dx / chord, 0};
    }
    cut.z = a.z;
    return cut;
  };
  if (std::isfinite(ta) && std::isfinite(tb) && std::isfinite(length) && depth < kMostKerbJoints) {
    // A bay's kerb edge that runs on past either end of the segment onto the next one or the one before,
    // where that carries on tangentially (a straight into an arc, the two halves of a full circle), is
    // drawn along each segment it lies on: the other side's bays on that segment then draw the same line.
    const auto *p = static_cast<const ParkingVertexDetails *>(RecordHeader(v)->Prev);
    const ParkingVertexDetails *joint = nullptr, *other = nullptr;
    if (std::max(ta, tb) > length + Nearness() && IsParkingVertexJoinTangential(n, nullptr, nullptr)) joint = n, other = n;
    else if (std::min(ta, tb) < -Nearness() && IsParkingVertexJoinTangential(v, nullptr, nullptr)) joint = v, other = p;
    if (joint) {
      const sPoint cut = cutAt(joint);
      // Drawn from a to b: the segment that a lies on first.
      const bool otherFirst = other == n ? ta > tb : ta < tb;
      const ParkingVertexDetails *first = otherFirst ? other : v, *second = otherFirst ? v : other;
      const int32_t result = Kerb(painter, first, a, cut, depth + 1);
      return result == 1 ? Kerb(painter, second, cut, b, depth + 1) : result;
    }
  }
  if (!arc) return Line(painter, a, b);
  return ArcPieces(v, centre, mid, sense, a, b,
                   [&](const sPoint &p0, const sPoint &p1) { return ParkingConcentricArc(painter, v, p0, p1); });
}

// ---- Shared helpers ------------------------------------------------------------------------------------

sPoint ParkingAlong(const sPoint &p, double distance, double angle) {
  sPoint out;
  VectorEnd(&p, distance, angle, &out);
  out.z = p.z;
  return out;
}

sPoint ParkingMid(const sPoint &a, const sPoint &b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

sPoint ParkingBayCorner(const ParkingBayDetails *bay, int32_t end, int32_t aisle) {
  const ParkingBayEnd &e = bay->Ends[end];
  return aisle ? ParkingAlong(e.Point, e.Length, e.Angle) : e.Point;
}

double ParkingBaySideAngle(const ParkingBayDetails *bay, int32_t end) { return bay->Ends[end].Angle; }

double ParkingDistance(const ParkingRowDetails *row, int32_t value) { return StdValue(value, ParkingRowFactor(row)); }

bool ParkingBayDrawable(const ParkingBayDetails *bay) { return bay && bay->Vertex && bay->Side; }

int32_t ParkingBayChosenEnd(const ParkingRowDetails *row, const ParkingBayDetails *bay) {
  const bool right = row->HostData.DrivingConvention == 1;
  return bay->SideDetailsID == 0 ? (right ? 1 : 0) : (right ? 0 : 1);
}

namespace {
int32_t SegmentSide(const ParkingRowDetails *row, const ParkingBayDetails *bay) {
  const int32_t mode = GetParkingRowInterlockMode(row);
  return mode == 3 || mode == 6 || mode == 7 ? -1 : bay->SideDetailsID;
}
}  // namespace

ParkingBayDetails *ParkingSegmentFirstBay(const ParkingRowDetails *row, const ParkingBayDetails *bay,
                                          int32_t numberedOnly, int32_t flag8Only, const ParkingBayIndex *index) {
  return FindParkingBay(row, SegmentSide(row, bay), bay->Vertex, numberedOnly, flag8Only, index);
}

ParkingBayDetails *ParkingSegmentLastBay(const ParkingRowDetails *row, const ParkingBayDetails *bay,
                                         int32_t numberedOnly, int32_t flag8Only, const ParkingBayIndex *index) {
  return FindParkingBayBackwards(row, SegmentSide(row, bay), bay->Vertex, numberedOnly, flag8Only, index);
}

std::u16string ParkingNumberText(int32_t number, bool roman) {
  if (roman) {
    sChar *text = nullptr;
    FormatRomanNumeral(number, &text, 1);
    std::u16string out = text ? sCharPtr(text) : u"";
    DropsChar(&text);
    return out;
  }
  char16_t buffer[16];
  WFormat(buffer, 16, u"%li", number);
  return buffer;
}

void ParkingTextBox(double width, double height, size_t characters, double *w, double *h) {
  const double n = double(characters ? characters : 1);
  *w = width == 0 ? n * height * 0.5 : width;
  *h = height == 0 ? 2 * width / n : height;
}

ParkingPainter::ParkingPainter(DoFuncData *context, int32_t element, EntityAttribDetails *attributes)
    : context_(context), savedAttributes_(context->Attributes), savedElement_(context->ElementCode) {
  context_->Attributes = attributes;
  context_->ElementCode = element;
}

ParkingPainter::~ParkingPainter() {
  DropsPLineVertexList(&context_->OutlineCache[0]);
  context_->Attributes = savedAttributes_;
  context_->ElementCode = savedElement_;
}

int32_t ParkingPainter::EmitBuffer(int32_t closed) {
  DoFuncData *c = context_;
  c->Polyline = &c->OutlineCache[0];
  c->Closed = closed;
  const int32_t result = Emit(DOFUNC_Polyline);
  c->Polyline = nullptr;
  DropsPLineVertexList(&c->OutlineCache[0]);
  return result;
}

int32_t ParkingPainter::Emit(int32_t kind) {
  DoFuncData *c = context_;
  c->Kind = kind;
  const int32_t result = c->Callback ? c->Callback(c) : 1;
  c->Kind = DOFUNC_None;
  return c->Aborted ? 0 : result;
}

void ParkingPainter::FillBuffer(const sPoint *points, int32_t count, bool closing) {
  sPLine &buffer = context_->OutlineCache[0];
  DropsPLineVertexList(&buffer);
  for (int32_t i = 0; i < count; ++i) buffer.Add(&points[i], 0.0, 0, 0, nullptr);
  if (closing) buffer.Add(&points[0], 0.0, 0, 0, nullptr);
}

int32_t ParkingPainter::Polyline(const sPoint *points, int32_t count, int32_t closed) {
  if (Stopped()) return 0;
  if (count < 2) return 1;
  FillBuffer(points, count, false);
  return EmitBuffer(closed);
}

int32_t ParkingPainter::Line(const sPoint &a, const sPoint &b) {
  const sPoint p[2] = {a, b};
  return Polyline(p, 2, 0);
}

int32_t ParkingPainter::Circle(const sPoint &centre, double radius) {
  if (Stopped()) return 0;
  DoFuncData *c = context_;
  c->CircleCentre = centre;
  c->CircleRadius = radius;
  return Emit(DOFUNC_Circle);
}

int32_t ParkingPainter::Arc(const sPoint &start, const sPoint &middle, const sPoint &end) {
  if (Stopped()) return 0;
  sPoint centre{};
  const double radius = Circle3PRadius(&start, &middle, &end, &centre);
  if (!std::isfinite(radius) || radius <= 0) return Line(start, end);
  DoFuncData *c = context_;
  double a0 = CalcAngle(&centre, &start), a1 = CalcAngle(&centre, &end);
  sPoint s = start, e = end;
  if (!ClockWiseAngleInside(a0, a1, CalcAngle(&centre, &middle))) {
    std::swap(a0, a1);
    std::swap(s, e);
  }
  centre.z = start.z;
  c->ArcCentre = centre;
  c->ArcRadius = radius;
  c->ArcStartAngle = a0;
  c->ArcEndAngle = a1;
  c->ArcStartPoint = s;
  c->ArcMidPoint = middle;
  c->ArcEndPoint = e;
  return Emit(DOFUNC_Arc);
}

int32_t ParkingPainter::Rectangle(const sPoint &centre, double angle, double width, double length) {
  const sPoint a = ParkingAlong(ParkingAlong(centre, -width / 2, angle), -length / 2, angle + GEN_HALF_PI);
  const sPoint p[4] = {a, ParkingAlong(a, width, angle), ParkingAlong(ParkingAlong(a, width, angle), length, angle + GEN_HALF_PI),
                       ParkingAlong(a, length, angle + GEN_HALF_PI)};
  return Polyline(p, 4, 1);
}

int32_t ParkingPainter::Text(const sPoint &position, double rotation, double width, double height,
                             const char16_t *text) {
  if (Stopped()) return 0;
  if (!text || !text[0]) return 1;
  DoFuncData *c = context_;
  const sPoint first = ParkingAlong(ParkingAlong(position, -width / 2, rotation), -height / 2, rotation + GEN_HALF_PI);
  c->TextPosition = first;
  c->TextCorner = ParkingAlong(ParkingAlong(first, width, rotation), height, rotation + GEN_HALF_PI);
  c->TextRotation = rotation;
  c->TextHeight = height;
  c->TextWidth = width;
  c->Text = text;
  const int32_t result = Emit(DOFUNC_Text);
  c->Text = nullptr;
  return result;
}

int32_t ParkingPainter::Hatch(const sPoint *points, int32_t count, double angle, double spacing) {
  if (Stopped()) return 0;
  if (count < 3 || spacing == 0) return 1;
  FillBuffer(points, count, true);
  sPLine &buffer = context_->OutlineCache[0];
  context_->Polyline = &buffer;
  const int32_t result = HatchDataLine(context_, angle, spacing, 1.0);
  context_->Polyline = nullptr;
  DropsPLineVertexList(&buffer);
  return Stopped() ? 0 : (result == 0 ? 0 : 1);
}

// ---- Layer names ---------------------------------------------------------------------------------------

int32_t GetParkingRowLayerName(DoFuncData *context, char16_t *name, int32_t nameChars, int32_t *kind) {
  CopyName(name, nameChars, u"");
  if (kind) *kind = 0;
  const EntityAttribDetails *a = context ? context->Attributes : nullptr;
  const ParkingRowDetails *row = context ? RowOf(context) : nullptr;
  if (!a || !row || a->AttribTypeID == 0) return -1;
  const char16_t *found = nullptr;
  if (a->AttribTypeID < 0) {
    found = u"";
  } else {
    for (const LayerNameRow &r : kLayerNameTable.Rows)
      if (r.Type == a->AttribTypeID && r.Convention == row->HostData.LayeringConvention) {
        found = r.Name;
        if (kind) *kind = r.Kind;
        break;
      }
    if (!found) return -1;
  }
  const DrawingSettings *settings = context->DrawingSettings;
  if (name && settings && settings->UseLayerPrefix) {
    std::u16string prefixed(settings->LayerPrefix,
                            std::find(settings->LayerPrefix, settings->LayerPrefix + kDrawingSettingsLayerNameChars, u'\0'));
    prefixed += u"|";
    prefixed += found;
    CopyName(name, nameChars, prefixed.c_str());
  } else {
    CopyName(name, nameChars, found);
  }
  return 1;
}

int32_t ParkingRowLayerName(DoFuncData *context, char16_t *name, int32_t nameChars) {
  if (!name || nameChars <= 0) return 1;
  GetParkingRowLayerName(context, name, nameChars, nullptr);
  if (name[0]) return 1;
  DwgEntity *entity = context ? context->CurrentEntity : nullptr;
  const DwgEntityAttribs *attributes = entity ? DwgEntityAttribsOf(entity) : nullptr;
  const DwgLayer *layer = attributes ? attributes->Layer : nullptr;
  CopyName(name, nameChars, layer && sCharLen(layer->LayerName) > 0 ? sCharPtr(layer->LayerName) : u"0");
  return 1;
}

// ---- Flow arrow ----------------------------------------------------------------------------------------

int32_t DrawParkingFlowArrow(DoFuncData *context, const sPoint &p, double d, double s, int32_t travel,
                             int32_t convention) {
  ParkingPainter painter(context, context->ElementCode, context->Attributes);
  constexpr double k20 = 20.0 * GEN_PI / 180.0;
  if (travel == 1 || travel == 2) {
    if (travel == 2) d += GEN_PI;
    const sPoint head[3] = {ParkingAlong(p, 0.8 * s, d + k20), ParkingAlong(p, s, d), ParkingAlong(p, 0.8 * s, d - k20)};
    if (painter.Line(ParkingAlong(p, -s, d), ParkingAlong(p, s, d)) != 1) return 0;
    return painter.Polyline(head, 3, 0);
  }
  const sPoint r = ParkingAlong(p, 0.1 * s, d - GEN_HALF_PI), l = ParkingAlong(p, 0.1 * s, d + GEN_HALF_PI);
  const double k = convention == 2 ? -1.0 : 1.0;
  const double turn = convention == 2 ? k20 : -k20;
  const sPoint right[3] = {ParkingAlong(r, -k * s, d), ParkingAlong(r, k * s, d), ParkingAlong(r, k * 0.8 * s, d + turn)};
  const sPoint left[3] = {ParkingAlong(l, k * s, d), ParkingAlong(l, -k * s, d), ParkingAlong(l, -k * 0.8 * s, d + turn)};
  if (painter.Polyline(right, 3, 0) != 1) return 0;
  return painter.Polyline(left, 3, 0);
}

// ---- Entry ---------------------------------------------------------------------------------------------

int32_t DrawParkingRow(ParkingRowDetails *row, DoFuncData *context) {
  if (!row || !context) return 1;
  if (context->Aborted) return 0;
  if (row->HostData.Hidden) return 1;
  context->CurrentObject = row;
  context->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(row);
  context->CurrentEntity = row->HostData.WrappingEntity ? &row->HostData.WrappingEntity->Entity : nullptr;
  context->DrawingSettings = row->HostData.Settings;
  context->LayerName = ParkingRowLayerName;
  context->Attributes = nullptr;

  if (row->HostData.EditedInDrag) {
    if (row->HostData.GripEditing)
      DrawMelbrinCadEntityGrips(context, reinterpret_cast<MelbrinCadEntity *>(row));
    else if (row->PickEndMode)
      DrawRowEndPickMarker(context, row);
    else if (row->PickSideMode)
      DrawSidePickMarkers(context, row);
    if (row->HostData.GripEditing || row->PickEndMode || row->PickSideMode) {
      ReleaseReportMemory(context);
      return 1;
    }
  }
  const ParkingLayoutStandard *standard = row->Standard;
  if (!standard) {
    // Nothing but grips and pick markers without a standard to take sizes and attributes from.
    ReleaseReportMemory(context);
    return 1;
  }
  // The drawing's one index of the bays, handed to every painter that asks for a segment's ends.
  const ParkingBayIndex index(row);
  const PrimitivesOnce once(context, row);
  const bool dragged = Dragged(row);
  const uint32_t flags = standard->ConstructionFlags;
  const int32_t construction = context->ConstructionGeometry;
  context->ConstructionGeometry = 1;
  if (dragged || (flags & 0x4u) || (!row->Bays.Head && !row->Polygons.Head)) DrawRowDefinitionLine(context, row, dragged);
  if (dragged || (flags & 0x2u)) DrawAisleWidthLines(context, row, &index);
  if (dragged || (flags & 0x1u)) DrawFlowArrows(context, row, &index);
  if (dragged || (flags & 0x8u)) DrawBoundaryLines(context, row, &index);
  context->ConstructionGeometry = construction;

  DrawParkingBays(context, row, dragged, &index);
  if (!dragged) {
    DrawParkingWheelStops(context, row);
    DrawParkingPrivacyPosts(context, row);
    DrawParkingSafetyPosts(context, row);
    DrawParkingMeters(context, row);
    DrawParkingBayNumbers(context, row, &index);
    DrawParkingKerbBayNumbers(context, row, &index);
    DrawParkingBaySymbols(context, row);
  }
  DrawPolygons(context, row, dragged);
  ReleaseReportMemory(context);
  return 1;
}
