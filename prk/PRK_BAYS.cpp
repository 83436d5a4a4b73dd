/*
** Bay markings, numbers and fittings: the per-bay painters that DrawParkingRow runs (see PRK_BAYS.h).
*/
#include "prk/PRK_BAYS.h"

#include "clay/CLAY_REPORTS.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_POINTS.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_LAYOUT.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using RowVertex = ParkingVertexDetails;

RowVertex *NextVertex(const RowVertex *v) { return v ? static_cast<RowVertex *>(RecordHeader(v)->Next) : nullptr; }

// Squared plan distances below this (stored units) make two side lines one: a square compared with a
// length, as drawings have always had it, so it reaches about 95 mm in a metre drawing and 3 mm in a
// millimetre one.
constexpr int32_t kCoincident = 9000;
// Lines within this (stored units: 1 mm) of one line are one line.
constexpr int32_t kOneMillimetre = 1000;
// Two posts nearer than this (stored units: 9 mm) are one, whatever the drawing unit.
constexpr int32_t kOnePost = 9000;

double SquaredPlan(const sPoint &a, const sPoint &b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// The bays a painter walks: drawable ones in list order while the stop flag is clear.
template <typename Paint>
int32_t ForEachBay(DoFuncData *c, ParkingRowDetails *row, Paint paint) {
  for (auto *bay = static_cast<ParkingBayDetails *>(row->Bays.Head); bay; bay = NextRecord(bay)) {
    if (c->Aborted) return 0;
    if (!ParkingBayDrawable(bay)) continue;
    if (paint(bay) == 0) return 0;
  }
  return c->Aborted ? 0 : 1;
}

// The next bay on the same segment and side, when its end-0 side line is this bay's end-1 side line.
ParkingBayDetails *CoincidentNext(const ParkingRowDetails *row, ParkingBayDetails *bay) {
  auto *next = NextRecord(bay);
  if (!ParkingBayDrawable(next) || next->Vertex != bay->Vertex || next->SideDetailsID != bay->SideDetailsID) return nullptr;
  const double near = ParkingDistance(row, kCoincident);
  const sPoint &p = next->Ends[0].Point;
  if (SquaredPlan(p, ParkingBayCorner(bay, 1, 0)) < near || SquaredPlan(p, ParkingBayCorner(bay, 1, 1)) < near)
    return next;
  return nullptr;
}

// The direction at right angles to the end's side line that points into the bay: towards the other side
// line as a whole (both its ends). The other line's row end alone may lie almost on this line's run where
// the bay fans out widely (the outside of a matched row on a tight arc), and then pointed either way: two
// bays on one line both drew their marks on the same side of it.
double IntoBay(const ParkingBayDetails *bay, int32_t end) {
  const double a = bay->Ends[end].Angle;
  const sPoint &p = bay->Ends[end].Point;
  const sPoint q = ParkingMid(bay->Ends[1 - end].Point, ParkingBayCorner(bay, 1 - end, 1));
  const double dot = (q.x - p.x) * std::cos(a + GEN_HALF_PI) + (q.y - p.y) * std::sin(a + GEN_HALF_PI);
  return dot >= 0 ? a + GEN_HALF_PI : a - GEN_HALF_PI;
}

int32_t SideAngleOf(const ParkingBayDetails *bay) {
  return bay->Side && bay->Side->Angle ? bay->Side->Angle->Angle : 90000;
}

// The plain outline: aisle 0, row 0, row 1, aisle 1 (the side lines alone under mode 3).
int32_t PlainOutline(ParkingPainter &painter, ParkingRowDetails *row, ParkingBayDetails *bay, bool dragged,
                     const ParkingBayDetails *previous, int32_t mode) {
  const sPoint a0 = ParkingBayCorner(bay, 0, 1), r0 = ParkingBayCorner(bay, 0, 0);
  const sPoint r1 = ParkingBayCorner(bay, 1, 0), a1 = ParkingBayCorner(bay, 1, 1);
  if (mode == 3) return painter.Line(r0, a0) == 1 && painter.Line(r1, a1) == 1 ? 1 : 0;
  bool skipLine0 = false;
  if (dragged) {
    const double near = ParkingDistance(row, kCoincident);
    skipLine0 = row->BayInterlockMode == 2 ||
                (previous && (SquaredPlan(ParkingBayCorner(previous, 1, 0), r0) < near ||
                              SquaredPlan(ParkingBayCorner(previous, 1, 0), a0) < near));
  }
  const sPoint all[4] = {a0, r0, r1, a1};
  return skipLine0 ? painter.Polyline(all + 1, 3, 0) : painter.Polyline(all, 4, 0);
}

// Whether the end's side line of a first or last bay gives way to an island at its vertex.
bool SideLineSuppressed(const ParkingRowDetails *row, const ParkingBayDetails *bay, int32_t end, uint32_t markingFlags,
                        int32_t mode, const ParkingBayIndex *index) {
  const RowVertex *v = end == 0 ? bay->Vertex : NextVertex(bay->Vertex);
  const ParkingBayDetails *edge = end == 0 ? ParkingSegmentFirstBay(row, bay, 0, 0, index) : ParkingSegmentLastBay(row, bay, 0, 0, index);
  if (!v || edge != bay) return false;
  const uint32_t flags = v->IslandDataFlags;
  if ((flags & 0x1u) && !v->Tangential && bay->Ends[end].SafetyZoneCurbWidth == 0 && !(markingFlags & 0x100u)) return true;
  if (mode != 3 && end == 0 && (flags & 0x200u)) return true;
  if (mode != 3 && end == 1 && (flags & 0x400u) && !(flags & 0x1u)) return true;
  return false;
}

// Whether an earlier bay has drawn this bay's end-0 side line as its own end-1 line: its marking draws
// side lines alike and its end-1 line lies on this one (row and aisle corners within the coincidence).
bool SideLineDrawnBefore(const ParkingRowDetails *row, const ParkingBayDetails *bay, const ParkingBayDetails *earlier,
                         int32_t mode, const ParkingBayIndex *index) {
  if (!earlier || earlier == bay) return false;
  const ParkingLayoutStandardBayMarking *mine = bay->BayType ? bay->BayType->BayMarking : nullptr;
  const ParkingLayoutStandardBayMarking *theirs = earlier->BayType ? earlier->BayType->BayMarking : nullptr;
  if (!mine || !theirs || !(theirs->Flags & 0x8u) || theirs->SidelineHairpinSeparation != mine->SidelineHairpinSeparation ||
      theirs->SidelineOffset != mine->SidelineOffset || (theirs->Flags & 0x80u) != (mine->Flags & 0x80u) ||
      (!(mine->Flags & 0x80u) && theirs != mine))
    return false;
  const double near = ParkingDistance(row, kCoincident);
  if (SquaredPlan(ParkingBayCorner(earlier, 1, 0), ParkingBayCorner(bay, 0, 0)) >= near ||
      SquaredPlan(ParkingBayCorner(earlier, 1, 1), ParkingBayCorner(bay, 0, 1)) >= near)
    return false;
  return !SideLineSuppressed(row, earlier, 1, theirs->Flags, mode, index);
}

// The lines drawn so far, kept apart by their attributes and hairpin separation (base lines by their
// attributes alone): only lines that look alike are one line.
class LinesDrawnByKind {
 public:
  ParkingLinesDrawn &Of(const ParkingRowDetails *row, const EntityAttribDetails *attributes, double separation) {
    const auto key = std::make_pair(static_cast<const void *>(attributes), separation);
    auto it = kinds_.find(key);
    if (it == kinds_.end()) it = kinds_.emplace(key, ParkingLinesDrawn(row, ParkingDistance(row, kOneMillimetre))).first;
    return it->second;
  }

 private:
  std::map<std::pair<const void *, double>, ParkingLinesDrawn> kinds_;
};

// The legs of the end marks drawn so far, filed by the corner they leave, so that a stretch two marks
// share goes out once: neighbours on one side line share their stems, back-to-back bays their bars
// along the row line, and an oblique row's bar runs along the other side's stem from a corner beside
// its own. A mark's legs are short, so only the legs filed within a leg's reach of its corner are looked
// at. The legs lie in one list in the order they were drawn, a few numbers each, chained from a slot of
// the cell they leave; cells go to slots by blocks, so that the cells about a bay and those about its
// neighbours share a few cache lines and the legs of the last bays are at hand. A leg that marks drawn
// before cover wholly is not kept (they stand for it). So a long row costs about as much a bay as a
// short one: a table that scatters its cells misses the cache on every look, and one of many bytes a
// leg makes fresh memory to fill on every drawing.
// As for lines drawn once (PolylineDrawnOnce), legs of one direction within the rounding and within the
// nearness of each other are one line; legs of other attributes are other lines.
class MarkLegsDrawn {
 public:
  // Room for the bays' legs, made once: a table grown while the bays are painted would file what it
  // holds again and again.
  explicit MarkLegsDrawn(size_t bays) {
    size_t slots = 1024;
    while (slots < 8 * bays + 64) slots *= 2;
    heads_.assign(slots, -1);
    legs_.reserve(8 * bays + 16);
  }
  // The parts of the leg from the corner, of that direction and length, that no leg held before covers,
  // as distances from the corner (in order, into gaps); the leg is then held.
  void Take(const void *attributes, double near, const sPoint &corner, double angle, double length,
            std::vector<std::pair<double, double>> *gaps) {
    gaps->clear();
    covers_.clear();
    if (cell_ == 0) cell_ = std::max(2 * length, 64 * near);
    const bool fits = cell_ > 0 && std::fabs(corner.x) / cell_ < 1e15 && std::fabs(corner.y) / cell_ < 1e15;
    if (!fits || !(length > near)) {
      gaps->push_back({0, length});
      return;
    }
    const int32_t look = LookOf(attributes);
    const double ux = std::cos(angle), uy = std::sin(angle);
    const double spread = Spread(corner.x, corner.y, length);
    const double reach = length + near + longest_;
    const int64_t x0 = Cell(corner.x - reach), x1 = Cell(corner.x + reach);
    const int64_t y0 = Cell(corner.y - reach), y1 = Cell(corner.y + reach);
    // A slot holds the legs of other cells too, and two cells looked at may share a slot: a leg seen
    // twice adds nothing to what is covered, and one far off covers nothing.
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y)
        for (int32_t i = heads_[Slot(x, y)]; i >= 0; i = legs_[size_t(i)].Next) {
          const Leg &l = legs_[size_t(i)];
          if (l.Look != look) continue;
          // On this leg's line: of its direction either way (within the rounding its end points carry)
          // and starting within the nearness of it.
          const double turn = std::fabs(std::remainder(l.Angle - angle, GEN_PI));
          if (turn > kSameAngle + spread + Spread(l.X, l.Y, l.Length)) continue;
          if (std::fabs(ux * (l.Y - corner.y) - uy * (l.X - corner.x)) > near) continue;
          const double ex = l.X + l.Length * std::cos(l.Angle), ey = l.Y + l.Length * std::sin(l.Angle);
          double t0 = ux * (l.X - corner.x) + uy * (l.Y - corner.y), t1 = ux * (ex - corner.x) + uy * (ey - corner.y);
          if (t0 > t1) std::swap(t0, t1);
          t0 = std::max(t0, 0.0), t1 = std::min(t1, length);
          if (t1 > t0 + near) covers_.push_back({t0, t1});
        }
    std::sort(covers_.begin(), covers_.end());
    double at = 0;
    for (const auto &[t0, t1] : covers_) {
      if (t0 > at + near) gaps->push_back({at, t0});
      at = std::max(at, t1);
    }
    if (at < length - near) gaps->push_back({at, length});
    if (gaps->empty()) return;
    if (legs_.size() >= 2 * heads_.size()) Rechain(heads_.size() * 2);
    int32_t &head = heads_[Slot(Cell(corner.x), Cell(corner.y))];
    legs_.push_back({corner.x, corner.y, angle, length, look, head});
    head = int32_t(legs_.size() - 1);
    longest_ = std::max(longest_, length);
  }
  // The parts of a mark's two legs left to draw (kept here so that a row of many bays makes them once).
  std::vector<std::pair<double, double>> Parts[2];

 private:
  struct Leg {
    double X, Y, Angle, Length;
    int32_t Look;  // its attributes, as an index into looks_
    int32_t Next;  // the leg filed before it in its slot's chain; -1 for none
  };
  static constexpr double kSameAngle = 1e-9;
  // A short leg far from the origin carries the rounding of its end points in its direction.
  static double Spread(double x, double y, double length) {
    return 8 * DBL_EPSILON * (std::fabs(x) + std::fabs(y) + length) / length;
  }
  int32_t LookOf(const void *attributes) {
    for (size_t i = 0; i < looks_.size(); ++i)
      if (looks_[i] == attributes) return int32_t(i);
    looks_.push_back(attributes);
    return int32_t(looks_.size() - 1);
  }
  int64_t Cell(double v) const { return int64_t(std::floor(v / cell_)); }
  // The slot of a cell: cells go by blocks of 4 by 4, the cells of a block to 16 slots side by side
  // (one cache line), the blocks scattered (so that a long row's blocks do not pile up in a few slots).
  size_t Slot(int64_t cx, int64_t cy) const {
    const uint32_t x = uint32_t(cx), y = uint32_t(cy);
    const uint64_t block = ((uint64_t(x >> 2) << 32) | (y >> 2)) * 0x9E3779B97F4A7C15ull;
    return ((size_t(block >> 32) << 4) | ((x & 3u) << 2) | (y & 3u)) & (heads_.size() - 1);
  }
  // Twice as many legs as slots: the chains are made again over twice the slots.
  void Rechain(size_t slots) {
    heads_.assign(slots, -1);
    for (size_t i = 0; i < legs_.size(); ++i) {
      int32_t &head = heads_[Slot(Cell(legs_[i].X), Cell(legs_[i].Y))];
      legs_[i].Next = head;
      head = int32_t(i);
    }
  }
  double cell_ = 0, longest_ = 0;
  std::vector<int32_t> heads_;  // a power of two; the last leg filed in each slot, -1 for none
  std::vector<Leg> legs_;
  std::vector<const void *> looks_;
  std::vector<std::pair<double, double>> covers_;
};

// An end mark: a stem from stemEnd to the corner and a bar from the corner to barEnd, less what marks
// drew before: the open three-point mark when both legs are new, else the new parts of each leg, those
// that reach the corner joined there into one mark, the rest as lines.
int32_t EndMark(ParkingPainter &painter, MarkLegsDrawn &legs, const void *attributes, double near, const sPoint &stemEnd,
                const sPoint &corner, const sPoint &barEnd) {
  const sPoint ends[2] = {stemEnd, barEnd};
  std::vector<std::pair<double, double>>(&parts)[2] = legs.Parts;
  double length[2], angle[2];
  for (int32_t i = 0; i < 2; ++i) {
    length[i] = Distance2D(&corner, &ends[i]);
    angle[i] = CalcAngle(&corner, &ends[i]);
    legs.Take(attributes, near, corner, angle[i], length[i], &parts[i]);
  }
  auto whole = [&](int32_t i) { return parts[i].size() == 1 && parts[i][0].first <= near && parts[i][0].second >= length[i] - near; };
  if (whole(0) && whole(1)) {
    const sPoint mark[3] = {stemEnd, corner, barEnd};
    return painter.Polyline(mark, 3, 0);
  }
  auto at = [&](int32_t i, double t) { return t >= length[i] - near ? ends[i] : t <= near ? corner : ParkingAlong(corner, t, angle[i]); };
  // The new parts of both legs that reach the corner are one mark through it.
  if (!parts[0].empty() && !parts[1].empty() && parts[0].front().first <= near && parts[1].front().first <= near) {
    const sPoint mark[3] = {at(0, parts[0].front().second), corner, at(1, parts[1].front().second)};
    if (painter.Polyline(mark, 3, 0) != 1) return 0;
    parts[0].erase(parts[0].begin());
    parts[1].erase(parts[1].begin());
  }
  for (int32_t i = 0; i < 2; ++i)
    for (const auto &[t0, t1] : parts[i])
      if ((i == 0 ? painter.Line(at(i, t1), at(i, t0)) : painter.Line(at(i, t0), at(i, t1))) != 1) return 0;
  return 1;
}

int32_t MarkedBay(ParkingPainter &painter, ParkingRowDetails *row, ParkingBayDetails *bay,
                  ParkingLayoutStandardBayMarking *marking, int32_t mode, const bool drawnBefore[2],
                  LinesDrawnByKind *drawnLines, MarkLegsDrawn *markLegs, const ParkingBayIndex *index) {
  const uint32_t flags = marking->Flags;
  auto part = [&](EntityAttribDetails *own) { return (flags & 0x80u) ? &marking->GlobalAttribs : own; };
  const double separation = ParkingDistance(row, marking->SidelineHairpinSeparation);
  const double setBack = ParkingDistance(row, marking->SidelineOffset);
  const double along = GetParkingVertexAngle(bay->Vertex);
  sPoint r[2], a[2];
  for (int32_t e = 0; e < 2; ++e) r[e] = ParkingBayCorner(bay, e, 0), a[e] = ParkingBayCorner(bay, e, 1);

  if ((flags & 0x40u) && (marking->TBarWidth != 0 || marking->TBarLength != 0)) {
    painter.SetAttributes(part(&marking->TBarAttribs));
    const double stem = ParkingDistance(row, marking->TBarLength), half = ParkingDistance(row, marking->TBarWidth) / 2;
    const void *look = part(&marking->TBarAttribs);
    const double near = ParkingDistance(row, kOneMillimetre);
    for (int32_t e = 0; e < 2; ++e) {
      const double s = bay->Ends[e].Angle, in = IntoBay(bay, e);
      if (EndMark(painter, *markLegs, look, near, ParkingAlong(a[e], -stem, s), a[e], ParkingAlong(a[e], half, in)) != 1 ||
          EndMark(painter, *markLegs, look, near, ParkingAlong(r[e], stem, s), r[e], ParkingAlong(r[e], half, in)) != 1)
        return 0;
    }
  }
  if ((flags & 0x2u) && marking->BayMarkingHatchGap != 0) {
    painter.SetAttributes(&marking->GlobalAttribs);
    painter.SetElement(PRKEL_BayHatch);
    sPoint box[4];
    const int32_t order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t e = order[i][0];
      box[i] = ParkingAlong(ParkingBayCorner(bay, e, order[i][1]), separation / 2, IntoBay(bay, e));
    }
    const double spacing = ParkingDistance(row, marking->BayMarkingHatchGap);
    if (painter.Hatch(box, 4, StdAngle(marking->BayMarkingHatchAngle) + along, spacing) == 0) return 0;
    if ((flags & 0x4u) && marking->BayMarkingCrossHatchAngle != marking->BayMarkingHatchAngle &&
        painter.Hatch(box, 4, StdAngle(marking->BayMarkingCrossHatchAngle) + along, spacing) == 0)
      return 0;
    painter.SetElement(PRKEL_Bay);
  }
  if (flags & 0x8u) {
    painter.SetAttributes(part(&marking->SidelineAttribs));
    for (int32_t e = 0; e < 2; ++e) {
      if (drawnBefore[e] || SideLineSuppressed(row, bay, e, flags, mode, index)) continue;
      const double s = bay->Ends[e].Angle;
      const sPoint start = mode == 3 ? r[e] : ParkingAlong(r[e], setBack, s);
      // Only what no side line drew before on this line: where two lines share a stretch (the teeth of
      // a herringbone row's two sides, or interlocked bays' lines of two lengths) it goes out once, and
      // a hairpin meeting one drawn before is left open there.
      ParkingLinesDrawn &sideLines = drawnLines->Of(row, part(&marking->SidelineAttribs), separation);
      const int32_t drawn = sideLines.Pieces(start, a[e], [&](const sPoint &p0, const sPoint &p1, bool cap0, bool cap1, bool) {
        if (separation == 0) return painter.Line(p0, p1);
        const double t = s + GEN_HALF_PI, h = separation / 2;
        const sPoint pin[4] = {ParkingAlong(p0, -h, t), ParkingAlong(p1, -h, t), ParkingAlong(p1, h, t), ParkingAlong(p0, h, t)};
        if (cap0 && cap1) return painter.Polyline(pin, 4, 1);
        if (cap0) {
          const sPoint open[4] = {pin[1], pin[0], pin[3], pin[2]};
          return painter.Polyline(open, 4, 0);
        }
        if (cap1) return painter.Polyline(pin, 4, 0);
        return painter.Line(pin[0], pin[1]) == 1 ? painter.Line(pin[3], pin[2]) : 0;
      });
      if (drawn != 1) return 0;
    }
  }
  if ((flags & 0x10u) && mode != 3) {
    painter.SetAttributes(part(&marking->BaselineAttribs));
    // Back-to-back bays share their base line: the bay drawn first draws it.
    const ParkingSharedLines shared(painter.Context());
    sPoint b0 = r[0], b1 = r[1];
    if (marking->SidelineOffset == 0) {
      b0 = ParkingAlong(b0, separation / 2, IntoBay(bay, 0));
      b1 = ParkingAlong(b1, separation / 2, IntoBay(bay, 1));
    }
    ParkingLinesDrawn &baseLines = drawnLines->Of(row, part(&marking->BaselineAttribs), -1);
    if (baseLines.Kerb(painter, bay->Vertex, b0, b1) != 1)
      return 0;
  }
  if (flags & 0x20u) {
    painter.SetAttributes(part(&marking->EntranceLineAttribs));
    if (mode == 3 && painter.Line(r[0], r[1]) != 1) return 0;
    if (painter.Line(a[0], a[1]) != 1) return 0;
  }
  return 1;
}

// Numbered bays that a number painter draws: first, last and between by flags 0x8, 0x10, 0x20.
bool NumberWanted(const ParkingRowDetails *row, const ParkingBayDetails *bay, uint32_t flags, bool kerb,
                  const ParkingBayIndex *index) {
  const ParkingBayDetails *first = ParkingSegmentFirstBay(row, bay, kerb ? 0 : 1, kerb ? 1 : 0, index);
  const ParkingBayDetails *last = ParkingSegmentLastBay(row, bay, kerb ? 0 : 1, kerb ? 1 : 0, index);
  const bool isFirst = bay == first, isLast = bay == last;
  if (!kerb && !(flags & 0x20u)) {
    if (isFirst && bay->Vertex->Tangential) return false;
    const RowVertex *next = NextVertex(bay->Vertex);
    if (isLast && next && next->Tangential) return false;
  }
  if (isFirst || isLast) return (isFirst && (flags & 0x8u)) || (isLast && (flags & 0x10u));
  return (flags & 0x20u) != 0;
}

int32_t NumberText(ParkingPainter &painter, const sPoint &position, double rotation, double width, double height,
                   const std::u16string &text) {
  double w = 0, h = 0;
  ParkingTextBox(width, height, text.size(), &w, &h);
  return painter.Text(position, modAngle(rotation), w, h, text.c_str());
}

// A post's footprint: a circle of Radius and a rectangle Width along its angle and Length across it, both
// on its point (either may be none).
struct PostShape {
  double Radius = 0, Width = 0, Length = 0;
  // How far apart two posts' points can be and their footprints still meet.
  double Reach() const { return 2 * std::max(std::fabs(Radius), std::hypot(Width, Length) / 2); }
};

// Whether the footprints of two posts of one shape share more than a strip `slack` wide.
bool PostsOverlap(const PostShape &shape, const sPoint &p, double pa, const sPoint &q, double qa, double slack) {
  const double r = std::fabs(shape.Radius), hw = std::fabs(shape.Width) / 2, hl = std::fabs(shape.Length) / 2;
  const bool round = r > 0, box = hw > 0 && hl > 0;
  const double dx = q.x - p.x, dy = q.y - p.y;
  if (round && std::hypot(dx, dy) < 2 * r - slack) return true;
  // The distance from a circle's centre (dx, dy from a box's centre) to the box turned by angle a.
  auto toBox = [&](double x, double y, double a) {
    const double u = std::fabs(x * std::cos(a) + y * std::sin(a)), v = std::fabs(-x * std::sin(a) + y * std::cos(a));
    return std::hypot(std::max(0.0, u - hw), std::max(0.0, v - hl));
  };
  if (round && box && (toBox(dx, dy, pa) < r - slack || toBox(-dx, -dy, qa) < r - slack)) return true;
  if (!box) return false;
  // Two boxes meet unless some side of either parts them.
  for (const double a : {pa, pa + GEN_HALF_PI, qa, qa + GEN_HALF_PI}) {
    const double ux = std::cos(a), uy = std::sin(a);
    auto half = [&](double b) { return hw * std::fabs(std::cos(b - a)) + hl * std::fabs(std::sin(b - a)); };
    if (std::fabs(ux * dx + uy * dy) > half(pa) + half(qa) - slack) return false;
  }
  return true;
}

// The posts drawn so far, found by their cell: a post at the point of one drawn already (the kerb-line
// post of back-to-back bays) is drawn once; so is one whose footprint meets one drawn, when the posts
// are told to share (those standing on the row line, where the staggered bays of the two sides would
// each set one within a post's size of the other's).
class PostPlaces {
 public:
  // `near`: the plan distance below which two posts are one; `expected`: about how many posts will be
  // taken (the table is made for them at once); `shape` when posts that meet are one.
  PostPlaces(double near, size_t expected, const PostShape *shape = nullptr, double slack = 0)
      : near_(near * near), cell_(std::max({near, shape ? shape->Reach() : 0.0, 0.0}) * 4), slack_(slack) {
    if (shape) shape_ = *shape, shared_ = true;
    entries_.reserve(expected);
    heads_.assign(std::max<size_t>(64, std::bit_ceil(2 * expected + 2)), -1);
  }
  // False when a post stands at p already (or one drawn meets a post at p turned to angle); else p is
  // recorded.
  bool Take(const sPoint &p, double angle = 0) {
    if (!(cell_ > 0) || !std::isfinite(p.x) || !std::isfinite(p.y)) return true;
    const double fx = p.x / cell_, fy = p.y / cell_;
    const int64_t ix = int64_t(std::floor(fx)), iy = int64_t(std::floor(fy));
    // A cell is four times the reach: only the cells on the near side of p in each direction can hold a
    // post near it.
    const int64_t nx = fx - double(ix) < 0.5 ? ix - 1 : ix + 1, ny = fy - double(iy) < 0.5 ? iy - 1 : iy + 1;
    for (int64_t x : {ix, nx})
      for (int64_t y : {iy, ny})
        for (int32_t e = heads_[Slot(Key(x, y))]; e >= 0; e = entries_[size_t(e)].Next) {
          const Entry &other = entries_[size_t(e)];
          if (other.Key != Key(x, y)) continue;
          if (SquaredPlan(p, other.Point) < near_) return false;
          if (shared_ && PostsOverlap(shape_, other.Point, other.Angle, p, angle, slack_)) return false;
        }
    if (2 * (entries_.size() + 1) > heads_.size()) Grow();
    const uint64_t key = Key(ix, iy);
    int32_t &head = heads_[Slot(key)];
    entries_.push_back({key, p, angle, head});
    head = int32_t(entries_.size() - 1);
    return true;
  }

 private:
  // Every post of a long row goes through here: one flat table of chained entries keeps the memory in two
  // blocks instead of a node and a vector per cell.
  struct Entry {
    uint64_t Key;
    sPoint Point;
    double Angle;
    int32_t Next;
  };
  static uint64_t Key(int64_t x, int64_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }
  size_t Slot(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (heads_.size() - 1); }
  void Grow() {
    heads_.assign(std::max<size_t>(64, heads_.size() * 2), -1);
    for (size_t e = 0; e < entries_.size(); ++e) {
      int32_t &head = heads_[Slot(entries_[e].Key)];
      entries_[e].Next = head;
      head = int32_t(e);
    }
  }
  double near_, cell_;  // the square of the nearness; a cell's side
  double slack_;        // footprints that share a strip no wider than this do not meet
  PostShape shape_;
  bool shared_ = false;
  std::vector<int32_t> heads_;  // chain heads by slot: a power of two, never fewer than 64
  std::vector<Entry> entries_;
};

// Post point of a safety or privacy post: the aisle edge's middle moved the offset back, or (flag 0x4)
// the row edge's middle moved by rowShift along the end-0 side line.
int32_t Post(ParkingPainter &painter, const ParkingRowDetails *row, const ParkingBayDetails *bay, bool atRow,
             double rowShift, double offset, double radius, double width, double length, bool alongAxis,
             PostPlaces *placed = nullptr) {
  const double s = bay->Ends[0].Angle;
  const sPoint p = atRow ? ParkingAlong(ParkingMid(ParkingBayCorner(bay, 0, 0), ParkingBayCorner(bay, 1, 0)), rowShift, s)
                         : ParkingAlong(ParkingMid(ParkingBayCorner(bay, 0, 1), ParkingBayCorner(bay, 1, 1)), -offset, s);
  const double angle = alongAxis ? GetParkingBayOutwardAngle(row, bay) : s;
  if (placed && !placed->Take(p, angle)) return 1;
  if (radius != 0 && painter.Circle(p, radius) != 1) return 0;
  if ((width != 0 || length != 0) && painter.Rectangle(p, angle, width, length) != 1) return 0;
  return 1;
}

// One meter: post circle and head rectangle (width across the axis, length along it).
int32_t Meter(ParkingPainter &painter, const ParkingLayoutStandard *st, const ParkingRowDetails *row, const sPoint &p,
              double axis) {
  const double radius = ParkingDistance(row, st->ParkingMeterPostRadius);
  if (radius != 0 && painter.Circle(p, radius) != 1) return 0;
  const double w = ParkingDistance(row, st->ParkingMeterMeterWidth), l = ParkingDistance(row, st->ParkingMeterMeterLength);
  if ((w != 0 || l != 0) && painter.Rectangle(p, axis + GEN_HALF_PI, w, l) != 1) return 0;
  return 1;
}

bool HasTypeFlag(const ParkingBayDetails *bay, uint32_t flag) { return bay && bay->BayType && (bay->BayType->Flags & flag); }

// A wheel stop's geometry at a bay: Q on the centre line, the foot of Q on the end-1 side line, and the
// direction a along the row into the bay from that line.
struct StopFrame {
  sPoint Q;
  sPoint Foot;
  double A;
  double Width;          // the bay's width at the stop
  bool Spanning = false;  // a bay whose side lines stand on two straights either side of a bend
};

// The stop of a bay spanning a bend. Its side lines are not parallel, so neither of them gives the
// direction the car stands in: that is the centre line, from the middle of the row end to the middle of
// the far end. The stop stands across it WheelStopOffset beyond where the centre line leaves the kerb
// (on the outside of a bend the kerb bulges into the bay past the row end's chord), centred on it: a
// stop started from the end-1 side line would lie along that line, across the neighbour's bay.
StopFrame SpanningStopFrame(const ParkingRowDetails *row, const ParkingBayDetails *bay) {
  StopFrame f{};
  f.Spanning = true;
  const sPoint E = ParkingMid(ParkingBayCorner(bay, 0, 0), ParkingBayCorner(bay, 1, 0));
  const sPoint F = ParkingMid(ParkingBayCorner(bay, 0, 1), ParkingBayCorner(bay, 1, 1));
  const double axis = CalcAngle(&E, &F), depth = Distance2D(&E, &F);
  const double ux = std::cos(axis), uy = std::sin(axis);
  double leaves = 0;
  const sPoint centreLine[2] = {E, F};
  for (const ParkingVertexDetails *v = bay->Vertex, *n = NextVertex(v); v && n; v = n, n = NextVertex(n)) {
    sPoint at[2];
    int32_t found = 0;
    if (v->Bulge != 0)
      found = IntersectLineAndBulgeArc(centreLine, &v->Point, &n->Point, v->Bulge, at);
    else if (Intersect2Lines2D(&E, &F, &v->Point, &n->Point, &at[0]) == 2)
      found = 1;
    for (int32_t i = 0; i < found; ++i) {
      const double t = (at[i].x - E.x) * ux + (at[i].y - E.y) * uy;
      if (t <= depth) leaves = std::max(leaves, t);
    }
  }
  f.Q = ParkingAlong(E, leaves + ParkingDistance(row, row->Standard->WheelStopOffset), axis);
  f.Q.z = E.z;
  const ParkingBayEnd &l0 = bay->Ends[0], &l1 = bay->Ends[1];
  f.A = axis + GEN_HALF_PI;
  if ((l0.Point.x - l1.Point.x) * std::cos(f.A) + (l0.Point.y - l1.Point.y) * std::sin(f.A) < 0) f.A += GEN_PI;
  f.A = modAngle(f.A);
  sPoint on0 = f.Q, on1 = f.Q;
  CalcBearingsIntersectionPt(&f.Q, f.A, &l0.Point, l0.Angle, &on0);
  CalcBearingsIntersectionPt(&f.Q, f.A, &l1.Point, l1.Angle, &on1);
  f.Foot = on1;
  f.Foot.z = E.z;
  f.Width = Distance2D(&on0, &on1);
  return f;
}

// Whether the bay's side lines stand on two segments: on a straight they are not parallel; on an arc
// their row ends lie at different distances from its centre (one of them is on the straight beyond).
bool SpansBend(const ParkingRowDetails *row, const ParkingBayDetails *bay) {
  const ParkingVertexDetails *v = bay->Vertex, *n = NextVertex(v);
  if (v->Bulge == 0) return std::fabs(std::sin(bay->Ends[1].Angle - bay->Ends[0].Angle)) > 1e-9;
  sPoint centre;
  if (!n || !BulgeArcCentre(&v->Point, &n->Point, v->Bulge, &centre)) return false;
  return std::fabs(Distance2D(&centre, &bay->Ends[0].Point) - Distance2D(&centre, &bay->Ends[1].Point)) >
         ParkingDistance(row, kOneMillimetre);
}

StopFrame StopFrameOf(const ParkingRowDetails *row, const ParkingBayDetails *bay) {
  if (SpansBend(row, bay)) return SpanningStopFrame(row, bay);
  StopFrame f{};
  GetBayBoxPoints(row, bay, ParkingDistance(row, row->Standard->WheelStopOffset), &f.Q, 0, nullptr);
  const double s = bay->Ends[0].Angle;
  f.A = s + (bay->SideDetailsID == 0 ? GEN_HALF_PI : -GEN_HALF_PI);
  const sPoint &p1 = bay->Ends[1].Point;
  const double s1 = bay->Ends[1].Angle;
  const double t = (f.Q.x - p1.x) * std::cos(s1) + (f.Q.y - p1.y) * std::sin(s1);
  f.Foot = ParkingAlong(p1, t, s1);
  f.Width = 2 * Distance2D(&f.Foot, &f.Q);
  // On a bulged segment the stop follows the arc at Q and starts WheelStopOffset along the end-1 line.
  const ParkingVertexDetails *v = bay->Vertex, *n = NextVertex(v);
  sPoint centre;
  if (v->Bulge != 0 && n && BulgeArcCentre(&v->Point, &n->Point, v->Bulge, &centre) && Distance2D(&centre, &f.Q) > 0) {
    double tangent = CalcAngle(&centre, &f.Q) + GEN_HALF_PI;
    if (std::cos(tangent - f.A) < 0) tangent += GEN_PI;
    f.A = modAngle(tangent);
    f.Foot = ParkingAlong(p1, ParkingDistance(row, row->Standard->WheelStopOffset), s1);
  }
  return f;
}

}  // namespace

int32_t DrawParkingBays(DoFuncData *c, ParkingRowDetails *row, bool dragged, const ParkingBayIndex *index) {
  if (!c || !row || c->Aborted) return 0;
  std::optional<ParkingBayIndex> own;
  if (!index || !index->Of(row)) index = &own.emplace(row);
  ParkingPainter painter(c, PRKEL_Bay, nullptr);
  const int32_t mode = GetParkingRowInterlockMode(row);
  const ParkingBayDetails *previous = nullptr, *lastOfSide[2] = {nullptr, nullptr};
  LinesDrawnByKind drawnLines;
  size_t bays = 0;
  for (const auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b && !dragged; b = NextRecord(b)) ++bays;
  MarkLegsDrawn markLegs(bays);
  return ForEachBay(c, row, [&](ParkingBayDetails *bay) {
    ParkingLayoutStandardBayMarking *marking = bay->BayType ? bay->BayType->BayMarking : nullptr;
    painter.SetAttributes(marking ? &marking->GlobalAttribs : nullptr);
    const ParkingBayDetails *sameSide = bay->SideDetailsID == 0 || bay->SideDetailsID == 1 ? lastOfSide[bay->SideDetailsID] : nullptr;
    // A side line two neighbours share is drawn once, by the bay before.
    bool drawnBefore[2] = {false, false};
    if (marking && !dragged)
      for (const ParkingBayDetails *earlier : {previous, sameSide})
        drawnBefore[0] = drawnBefore[0] || SideLineDrawnBefore(row, bay, earlier, mode, index);
    const int32_t result = !marking || dragged ? PlainOutline(painter, row, bay, dragged, previous, mode)
                                               : MarkedBay(painter, row, bay, marking, mode, drawnBefore, &drawnLines, &markLegs, index);
    previous = bay;
    if (bay->SideDetailsID == 0 || bay->SideDetailsID == 1) lastOfSide[bay->SideDetailsID] = bay;
    return result;
  });
}

int32_t DrawParkingBayNumbers(DoFuncData *c, ParkingRowDetails *row, const ParkingBayIndex *index) {
  if (!c || !row || !row->Standard || c->Aborted) return c && c->Aborted ? 0 : 1;
  std::optional<ParkingBayIndex> own;
  if (!index || !index->Of(row)) index = &own.emplace(row);
  ParkingLayoutStandard *st = row->Standard;
  if (st->BayNumberWidth == 0 && st->BayNumberHeight == 0) return 1;
  ParkingPainter painter(c, PRKEL_BayNumber, &st->BayNumberAttribs);
  const uint32_t flags = st->BayNumberFlags;
  const double offset = ParkingDistance(row, st->BayNumberOffset);
  return ForEachBay(c, row, [&](ParkingBayDetails *bay) {
    if (bay->Number == 0 || !HasTypeFlag(bay, 0x4u) || !NumberWanted(row, bay, flags, false, index)) return 1;
    const double s = bay->Ends[0].Angle;
    sPoint p;
    if (flags & 0x4u)
      p = ParkingAlong(ParkingMid(ParkingBayCorner(bay, 0, 0), ParkingBayCorner(bay, 1, 0)), offset, s);
    else if (flags & 0x80u)
      p = ParkingMid(ParkingBayCorner(bay, 0, 0), ParkingBayCorner(bay, 1, 1));
    else
      p = ParkingAlong(ParkingMid(ParkingBayCorner(bay, 0, 1), ParkingBayCorner(bay, 1, 1)), -offset, s);
    const double axis = GetParkingBayOutwardAngle(row, bay), turn = StdAngle(st->BayNumberRotation);
    const double rotation = bay->SideDetailsID == 0 ? axis + GEN_HALF_PI + turn : axis + GEN_PI - (GEN_HALF_PI + turn);
    return NumberText(painter, p, rotation, ParkingDistance(row, st->BayNumberWidth),
                      ParkingDistance(row, st->BayNumberHeight), ParkingNumberText(bay->Number, (flags & 0x40u) != 0));
  });
}

int32_t DrawParkingKerbBayNumbers(DoFuncData *c, ParkingRowDetails *row, const ParkingBayIndex *index) {
  if (!c || !row || !row->Standard || c->Aborted) return c && c->Aborted ? 0 : 1;
  std::optional<ParkingBayIndex> own;
  if (!index || !index->Of(row)) index = &own.emplace(row);
  ParkingLayoutStandard *st = row->Standard;
  const int32_t mode = GetParkingRowInterlockMode(row);
  if (mode == 2 || mode == 3 || (st->CurbBayNumberWidth == 0 && st->CurbBayNumberHeight == 0)) return 1;
  ParkingPainter painter(c, PRKEL_KerbBayNumber, &st->CurbBayNumberAttribs);
  const uint32_t flags = st->CurbBayNumberFlags;
  return ForEachBay(c, row, [&](ParkingBayDetails *bay) {
    if (bay->Number == 0 || !HasTypeFlag(bay, 0x8u) || !NumberWanted(row, bay, flags, true, index)) return 1;
    int32_t e = ParkingBayChosenEnd(row, bay);
    if (flags & 0x100u) e = 1 - e;
    const double axis = GetParkingBayOutwardAngle(row, bay);
    const double turned = e == 1 ? axis + GEN_PI : axis;
    sPoint p = (flags & 0x2u) ? ParkingMid(ParkingBayCorner(bay, 0, 0), ParkingBayCorner(bay, 1, 0))
                              : ParkingAlong(ParkingBayCorner(bay, e, 0),
                                             ParkingDistance(row, st->CurbBayNumberOffsetFromSideline), turned);
    const double towards = (flags & 0x40u) ? bay->Ends[e].Angle + GEN_PI
                                           : turned + (bay->SideDetailsID == 0 ? -GEN_HALF_PI : GEN_HALF_PI);
    p = ParkingAlong(p, ParkingDistance(row, st->CurbBayNumberOffset), towards);
    const double r = (flags & 0x40u) ? axis : bay->Ends[0].Angle, turn = StdAngle(st->CurbBayNumberRotation);
    const double rotation = bay->SideDetailsID == 1 ? r + GEN_PI + GEN_HALF_PI + turn : r - GEN_HALF_PI - turn;
    return NumberText(painter, p, rotation, ParkingDistance(row, st->CurbBayNumberWidth),
                      ParkingDistance(row, st->CurbBayNumberHeight),
                      ParkingNumberText(bay->Number, (flags & 0x80u) != 0));
  });
}

int32_t DrawParkingWheelStops(DoFuncData *c, ParkingRowDetails *row) {
  if (!c || !row || !row->Standard || c->Aborted) return c && c->Aborted ? 0 : 1;
  ParkingLayoutStandard *st = row->Standard;
  if (GetParkingRowInterlockMode(row) == 3) return 1;
  ParkingPainter painter(c, PRKEL_WheelStop, &st->WheelStopAttribs);
  const uint32_t f = st->WheelStopFlags;
  const double edge = ParkingDistance(row, st->WheelStopEdgeOffset), length = ParkingDistance(row, st->WheelStopLength);
  const double depth = ParkingDistance(row, st->WheelStopWidth);
  const bool centred = (f & 0x4u) || (f & 0x10u) || ((f & 0x8u) && !(f & 0x2u));
  const bool bayWide = (f & 0x10u) || ((f & 0x8u) && !(f & 0x2u));
  const ParkingBayDetails *sharedInto = nullptr;
  return ForEachBay(c, row, [&](ParkingBayDetails *bay) {
    if (bay == sharedInto || !HasTypeFlag(bay, 0x20u) || SideAngleOf(bay) == 0) return 1;
    const StopFrame frame = StopFrameOf(row, bay);
    double L = bayWide ? frame.Width - ((f & 0x8u) ? 2 * edge : 0) : length;
    sPoint centre = centred ? frame.Q : ParkingAlong(ParkingAlong(frame.Foot, edge, frame.A), L / 2, frame.A);
    // Across a bay spanning a bend the side lines are not equally far from the centre line.
    if (frame.Spanning) centre = bayWide ? ParkingAlong(frame.Foot, frame.Width / 2, frame.A) : frame.Q;
    if ((f & 0x2u) && !frame.Spanning) {
      ParkingBayDetails *next = CoincidentNext(row, bay);
      if (next && !StopFrameOf(row, next).Spanning && SideAngleOf(bay) == 90000 && HasTypeFlag(next, 0x20u) &&
          bay->Ends[1].SafetyZoneCurbWidth == 0 &&
          next->Ends[0].SafetyZoneCurbWidth == 0) {
        // The stop runs on across the common side line into the next bay: it reaches as far into this bay
        // as its own stop would, and into the next by a stop and its edge offset (by the next bay's width
        // less the edge offset with 0x8).
        const double into = (f & 0x8u) ? StopFrameOf(row, next).Width - edge : length + edge;
        const double reach = centred ? frame.Width / 2 + L / 2 : edge + L;
        L = reach + into;
        centre = ParkingAlong(frame.Foot, (reach - into) / 2, frame.A);
        sharedInto = next;
      }
    }
    if (painter.Rectangle(centre, frame.A, L, depth) != 1) return 0;
    const double wi = ParkingDistance(row, st->WheelStopInnerBoxWidthIndent);
    const double li = ParkingDistance(row, st->WheelStopInnerBoxLengthIndent);
    if ((wi != 0 || li != 0) && painter.Rectangle(centre, frame.A, L - 2 * li, depth - 2 * wi) != 1) return 0;
    return 1;
  });
}

int32_t DrawParkingSafetyPosts(DoFuncData *c, ParkingRowDetails *row) {
  if (!c || !row || !row->Standard || c->Aborted) return c && c->Aborted ? 0 : 1;
  ParkingLayoutStandard *st = row->Standard;
  const int32_t mode = GetParkingRowInterlockMode(row);
  if (mode == 2 || mode == 3 || (st->SafetyPostRadius == 0 && st->SafetyPostWidth == 0 && st->SafetyPostLength == 0))
    return 1;
  ParkingPainter painter(c, PRKEL_SafetyPost, &st->SafetyPostAttribs);
  const uint32_t flags = st->SafetyPostFlags;
  const double offset = ParkingDistance(row, st->SafetyPostOffset);
  // At the row edge the offset moves away from the bay, and only when negative or over a footpath.
  const double rowShift = (offset < 0 || row->FootPathWidth > 0) ? -offset : 0;
  const PostShape shape{ParkingDistance(row, st->SafetyPostRadius), ParkingDistance(row, st->SafetyPostWidth),
                        ParkingDistance(row, st->SafetyPostLength)};
  // Posts standing on the row line itself serve the bays of both sides: where the two sides' bays are
  // staggered, a post that would meet one standing there already is that post. Posts the offset moves
  // off the line stand by their own bays, one only where they coincide.
  const bool onRowLine = (flags & 0x4u) && rowShift == 0;
  PostPlaces placed(ParkingDistance(row, kOnePost), size_t(std::max(0, row->LaidOutBayCount)), onRowLine ? &shape : nullptr,
                    ParkingDistance(row, kOneMillimetre));
  return ForEachBay(c, row, [&](ParkingBayDetails *bay) {
    if (!HasTypeFlag(bay, 0x40u) || SideAngleOf(bay) == 0) return 1;
    return Post(painter, row, bay, (flags & 0x4u) != 0, rowShift, offset, shape.Radius, shape.Width, shape.Length,
                (flags & 0x8u) != 0, &placed);
  });
}

int32_t DrawParkingPrivacyPosts(DoFuncData *c, ParkingRowDetails *row) {
  if (!c || !row || !row->Standard || c->Aborted) return c && c->Aborted ? 0 : 1;
  ParkingLayoutStandard *st = row->Standard;
  if (GetParkingRowInterlockMode(row) == 3 ||
      (st->PrivacyPostRadius == 0 && st->PrivacyPostWidth == 0 && st->PrivacyPostLength == 0))
    return 1;
  ParkingPainter painter(c, PRKEL_PrivacyPost, &st->PrivacyPostAttribs);
  const uint32_t flags = st->PrivacyPostFlags;
  const double offset = ParkingDistance(row, st->PrivacyPostOffset);
  return ForEachBay(c, row, [&](ParkingBayDetails *bay) {
    if (!HasTypeFlag(bay, 0x80u)) return 1;
    return Post(painter, row, bay, (flags & 0x4u) != 0, offset, offset, ParkingDistance(row, st->PrivacyPostRadius),
                ParkingDistance(row, st->PrivacyPostWidth), ParkingDistance(row, st->PrivacyPostLength),
                (flags & 0x2u) != 0);
  });
}

int32_t DrawParkingMeters(DoFuncData *c, ParkingRowDetails *row) {
  if (!c || !row || !row->Standard || c->Aborted) return c && c->Aborted ? 0 : 1;
  ParkingLayoutStandard *st = row->Standard;
  const int32_t mode = GetParkingRowInterlockMode(row);
  if (row->FootPathWidth <= 0 || mode == 2 || mode == 3 ||
      (st->ParkingMeterPostRadius == 0 && st->ParkingMeterMeterWidth == 0 && st->ParkingMeterMeterLength == 0))
    return 1;
  ParkingPainter painter(c, PRKEL_ParkingMeter, &st->ParkingMeterAttribs);
  const uint32_t flags = st->ParkingMeterFlags;
  const double radius = ParkingDistance(row, st->ParkingMeterPostRadius);
  const double pair = ParkingDistance(row, st->ParkingMeterMeterSeperator) + ParkingDistance(row, st->ParkingMeterMeterLength);
  const ParkingBayDetails *sharedInto = nullptr;
  return ForEachBay(c, row, [&](ParkingBayDetails *bay) {
    if (bay == sharedInto || !HasTypeFlag(bay, 0x100u)) return 1;
    const double axis = GetParkingBayOutwardAngle(row, bay);
    if (flags & 0x2u) {
      ParkingBayDetails *next = CoincidentNext(row, bay);
      if (next && HasTypeFlag(next, 0x100u) && bay->Ends[1].SafetyZoneCurbWidth == 0 &&
          next->Ends[0].SafetyZoneCurbWidth == 0) {
        sharedInto = next;
        const sPoint corner = ParkingBayCorner(bay, 1, 0);
        const sPoint m0 = ParkingAlong(corner, -pair / 2, axis), m1 = ParkingAlong(corner, pair / 2, axis);
        if (Meter(painter, st, row, m0, axis) != 1 || Meter(painter, st, row, m1, axis) != 1) return 0;
        for (double side : {radius, -radius})
          if (painter.Line(ParkingAlong(m0, side, axis + GEN_HALF_PI), ParkingAlong(m1, side, axis + GEN_HALF_PI)) != 1)
            return 0;
        return 1;
      }
    }
    int32_t e = ParkingBayChosenEnd(row, bay);
    if (flags & 0x4u) e = 1 - e;
    const double turned = e == 1 ? axis + GEN_PI : axis;
    sPoint p = (flags & 0x8u) ? ParkingMid(ParkingBayCorner(bay, 0, 0), ParkingBayCorner(bay, 1, 0))
                              : ParkingBayCorner(bay, e, 0);
    p = ParkingAlong(p, ParkingDistance(row, st->ParkingMeterOffsetFromSideline), turned);
    const double towards = (flags & 0x20u) ? bay->Ends[e].Angle + GEN_PI : axis - GEN_HALF_PI;
    p = ParkingAlong(p, ParkingDistance(row, st->ParkingMeterOffset), towards);
    return Meter(painter, st, row, p, axis);
  });
}
