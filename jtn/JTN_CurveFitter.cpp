/*
** The curve fitter (see jtn/JTN_CurveFitter.h).
*/
#include "jtn/JTN_CurveFitter.h"

#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "inc/LIB_JTN.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <unordered_map>

namespace {

constexpr int32_t kGuardSlots = 5;
constexpr int32_t kGuardRepeats = 5;
// The cycle guard only catches cycles of up to five passes; a longer cycle must still end.
constexpr int32_t kMaximumPasses = 1000;
constexpr int32_t kMinimumOutputPoints = 400;
constexpr int32_t kMaximumHoldRounds = 12;
// Rounds in a row that may hold a curve without its deepest cut getting shallower; fewer where the
// boundaries cross.
constexpr int32_t kHoldPatience = 5;
constexpr int32_t kClosedHoldPatience = 3;
// How many anchors' spans of the curve apart two stretches outside the corridor must lie to be held in
// one round.
constexpr size_t kHoldSpansApart = 3;
// Points along a chord at which it is judged inside or outside the corridor.
constexpr int32_t kNotchSamples = 16;
// How far, in corridor tolerances, a chord between anchors may run outside a boundary before an anchor
// is added there: the curve drawn through the anchors is smooth and follows a bending boundary closer
// than its chords do, and what it still cuts is held afterwards.
constexpr double kChordAllowance = 2.0;

sPoint Plan(double x, double y) { return sPoint{x, y, 0.0}; }

// How far along the chord p-q the foot of a lies, as a share of the chord (0 at p, 1 at q), and the
// distance from a to the chord.
double ChordShare(const sPoint &p, const sPoint &q, const sPoint &a, double *distance = nullptr) {
  const double cx = q.x - p.x, cy = q.y - p.y, length2 = cx * cx + cy * cy;
  const double t = length2 > 0.0 ? ((a.x - p.x) * cx + (a.y - p.y) * cy) / length2 : 0.5;
  if (distance) {
    const double c = std::clamp(t, 0.0, 1.0);
    *distance = std::hypot(a.x - p.x - c * cx, a.y - p.y - c * cy);
  }
  return t;
}

// The given share of the way from the key lo to the key hi, kept clear of both.
double KeyBetween(double lo, double hi, double share) { return lo + (hi - lo) * std::clamp(share, 1.0 / 64.0, 63.0 / 64.0); }

bool SamePoint(const sPoint &a, const sPoint &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A chord of the fit by its two anchor points, found again only by the same points exactly (SamePoint).
struct ChordEnds {
  sPoint P, Q;
};
struct ChordEndsHash {
  size_t operator()(const ChordEnds &c) const {
    size_t h = 0;
    // + 0.0 makes -0 hash as 0, which it equals.
    for (double v : {c.P.x, c.P.y, c.P.z, c.Q.x, c.Q.y, c.Q.z}) h = h * 1000003u ^ std::hash<double>{}(v + 0.0);
    return h;
  }
};
struct ChordEndsEqual {
  bool operator()(const ChordEnds &a, const ChordEnds &b) const { return SamePoint(a.P, b.P) && SamePoint(a.Q, b.Q); }
};

// The crossings below take sides with no band (SideOfLine's band 0: on the line only exactly on it). The
// crossing walk reads a crossing wherever the side changes from one vertex to the next; with a band, a
// vertex that comes within it of the line and goes back (a touch) would read as a crossing and flip the
// inside of the corridor.
constexpr double kExactlyOnLine = 0.0;

// Where the segment a-b meets the segment p-q, judged by the sides of each one's ends against the other's
// line: a crossing found the same way in every unit, position and turn. A box test with a fixed margin
// misses crossings of a segment that runs along an axis, whose box has no width, once its coordinates are
// large enough for rounding to put the crossing beyond the margin.
bool SegmentsMeet(const sPoint &a, const sPoint &b, const sPoint &p, const sPoint &q, sPoint *at) {
  // An end on the other's line meets it.
  if (!SegmentsCross(&a, &b, &p, &q, SegmentTie::Meets, kExactlyOnLine)) return false;
  const double dx = b.x - a.x, dy = b.y - a.y, ex = q.x - p.x, ey = q.y - p.y;
  const double det = dx * ey - dy * ex;
  if (det == 0.0) return false;  // along one line: no single crossing
  const double t = std::clamp(((p.x - a.x) * ey - (p.y - a.y) * ex) / det, 0.0, 1.0);
  *at = Plan(a.x + t * dx, a.y + t * dy);
  return true;
}

// The vertex of the line nearest (squared plan distance, first minimum in walking order) to p.
sPLineVertex *NearestVertex(const sPLine *line, const sPoint &p, bool backward, double *best) {
  sPLineVertex *found = nullptr;
  *best = 0.0;
  for (sPLineVertex *v = backward ? line->GetLastVertex() : line->GetFirstVertex(); v; v = backward ? v->Prev : v->Next) {
    const double d = Distance2DSQRD(&v->Point, &p);
    if (!found || d < *best) {
      found = v;
      *best = d;
    }
  }
  return found;
}

// Walks from the vertex along the line until the length walked reaches the clearance; null when the
// line ends first. The clearance is a length, so the walk is: summing squares would reach it after a
// different vertex in every unit.
sPLineVertex *WalkClearance(sPLineVertex *v, double clearance, bool forward) {
  if (!(clearance > 0.0)) return v;
  double sum = 0.0;
  while (v && sum < clearance) {
    sPLineVertex *next = forward ? v->Next : v->Prev;
    if (!next) return nullptr;
    sum += Distance2D(&v->Point, &next->Point);
    v = next;
  }
  return v;
}

// The nearest point of the range from..to of a line to p (plan, first minimum): its station along the
// range, its distance, the signed distance (positive left of the segment's direction) and whether it is
// an end of the range, where p lies beyond the line rather than beside it.
struct RangeFoot {
  sPoint Point{};
  double Station = 0.0;
  double Distance = -1.0;
  double Signed = 0.0;
  // The segment's unit normal to its left; on a vertex between two segments, the unit bisector of theirs.
  double NormalX = 0.0, NormalY = 0.0;
  bool Beyond = false;
  const sPLineVertex *Segment = nullptr;  // the start vertex of the segment the foot lies on
};

// The unit normal to the left of the segment from v to the next vertex; false for a segment of no length.
bool LeftNormal(const sPLineVertex *v, double *nx, double *ny) {
  const double dx = v->Next->Point.x - v->Point.x, dy = v->Next->Point.y - v->Point.y, length = std::hypot(dx, dy);
  if (!(length > 0.0)) return false;
  *nx = -dy / length;
  *ny = dx / length;
  return true;
}

constexpr int32_t kRunSegments = 16;
// Within this fraction of a segment's length from its end, a foot lies on the end vertex.
constexpr double kCornerAt = 1e-9;
// Two unit normals whose sum is shorter than this belong to segments that fold back on each other
// (within a millionth of a radian of a half turn).
constexpr double kFoldBack = 1e-6;

// The runs of the range from..to: the segments the nearest-point search walks, in its order, with the
// stations it sums; and their blocks.
void MakeRangeRuns(const sPLineVertex *from, const sPLineVertex *to, FitRangeIndex *index) {
  std::vector<FitRangeRun> *runs = &index->Runs;
  std::vector<FitRangeSegment> *segments = &index->Segments;
  runs->clear();
  index->Blocks.clear();
  segments->clear();
  double station = 0.0;
  int32_t inRun = 0;
  for (const sPLineVertex *v = from; v && v != to && v->Next; v = v->Next) {
    if (inRun == 0) runs->push_back({v->Point.x, v->Point.y, v->Point.x, v->Point.y, station, v, nullptr, segments->size(), 0});
    FitRangeRun &run = runs->back();
    const sPoint &a = v->Point, &b = v->Next->Point;
    run.MinX = std::min({run.MinX, a.x, b.x}), run.MaxX = std::max({run.MaxX, a.x, b.x});
    run.MinY = std::min({run.MinY, a.y, b.y}), run.MaxY = std::max({run.MaxY, a.y, b.y});
    run.End = v->Next;
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    if (length2 > 0.0) {
      const double length = std::sqrt(length2);
      segments->push_back({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y), dx, dy,
                           length2, length, station, v});
      station += length;
    }
    run.EndSegment = segments->size();
    inRun = (inRun + 1) % kRunSegments;
  }
  for (size_t k = 0; k < runs->size(); k += kRunSegments) {
    const FitRangeRun &first = (*runs)[k];
    FitRangeBlock block{first.MinX, first.MinY, first.MaxX, first.MaxY, k, std::min(k + kRunSegments, runs->size())};
    for (size_t i = k; i < block.EndRun; ++i) {
      const FitRangeRun &run = (*runs)[i];
      block.MinX = std::min(block.MinX, run.MinX), block.MaxX = std::max(block.MaxX, run.MaxX);
      block.MinY = std::min(block.MinY, run.MinY), block.MaxY = std::max(block.MaxY, run.MaxY);
    }
    index->Blocks.push_back(block);
  }
}

// With the range's runs (index, when given, made from the same range): a run or a block of runs whose
// box lies farther off than the nearest point so far is passed whole, as each of its segments would be.
// A point of the range known beforehand (near) bounds the nearest distance as well as any of its vertices.
RangeFoot NearestOnRange(const sPLineVertex *from, const sPLineVertex *to, const sPoint &p,
                         const FitRangeIndex *index = nullptr, const sPoint *near = nullptr) {
  RangeFoot best;
  const sPLineVertex *corner = nullptr;  // the vertex the foot lies on, when it lies on one
  double best2 = 0.0;  // the squared distance of the nearest point so far: the search runs on squares
  double bound = -1.0;  // with the runs: the squared distance no nearest point lies beyond (-1: none yet)
  // The segment from v to its successor (dx, dy its direction, length2 and length its squared and own
  // length, station that of v).
  const auto consider = [&](const sPLineVertex *v, double dx, double dy, double length2, double length, double station) {
    const sPoint &a = v->Point;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    const sPoint foot = Plan(a.x + t * dx, a.y + t * dy);
    const double d2 = (p.x - foot.x) * (p.x - foot.x) + (p.y - foot.y) * (p.y - foot.y);
    if (best.Distance < 0.0 || d2 < best2) {
      const double d = std::sqrt(d2);
      best2 = d2;
      best.Point = foot;
      best.Station = station + t * length;
      best.Distance = d;
      best.NormalX = -dy / length;
      best.NormalY = dx / length;
      best.Signed = (dx * (p.y - a.y) - dy * (p.x - a.x)) > 0.0 ? d : -d;
      best.Beyond = (t <= 0.0 && v == from) || (t >= 1.0 && v->Next == to);
      best.Segment = v;
      // A foot a rounding's width from a vertex is on it: which of the vertex's two segments gives the
      // nearer foot is then left to rounding.
      corner = t <= kCornerAt ? v : t >= 1.0 - kCornerAt ? v->Next : nullptr;
    }
  };
  // A segment whose box lies farther off than the nearest point so far holds no nearer one, nor does one
  // whose box lies beyond the bound: a run that reaches into the bound has most of its segments beyond
  // it, and each was measured before a first point was found to pass the rest by.
  const auto passed = [&](double box) { return (best.Distance >= 0.0 && box >= best2) || (bound >= 0.0 && box > bound); };
  // The segments from the start of the range, station 0 there.
  const auto walk = [&]() {
    double station = 0.0;
    for (const sPLineVertex *v = from; v && v != to && v->Next; v = v->Next) {
      const sPoint &a = v->Point, &b = v->Next->Point;
      const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
      if (!(length2 > 0.0)) continue;
      const double length = std::sqrt(length2);
      if (!passed(BoxDistance2(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y), p)))
        consider(v, dx, dy, length2, length, station);
      station += length;
    }
  };
  if (index) {
    // No nearer than the nearest of the runs' first vertices looked at: a run whose box lies beyond that
    // holds no nearest point, and is passed before the walk in order finds a nearer point to pass it by.
    // Any vertex of the range bounds the nearest distance, so only the runs of blocks that could hold a
    // nearer first vertex are looked at. The margin keeps a run whose box rounds just beyond a point on
    // its edge.
    const std::vector<FitRangeRun> &runs = index->Runs;
    // The known point was worked out in rounded coordinates: a billionth of their size more keeps the
    // bound above the nearest distance wherever the drawing lies.
    const double margin = 1e-9 * (std::fabs(p.x) + std::fabs(p.y));
    bound = near ? std::pow(Distance2D(near, &p) + margin, 2.0) : -1.0;
    for (const FitRangeBlock &block : index->Blocks) {
      if (near) break;
      if (bound >= 0.0 && BoxDistance2(block.MinX, block.MinY, block.MaxX, block.MaxY, p) >= bound) continue;
      for (size_t i = block.FirstRun; i < block.EndRun; ++i) {
        const double d2 = Distance2DSQRD(&runs[i].First->Point, &p);
        if (bound < 0.0 || d2 < bound) bound = d2;
      }
    }
    bound *= 1.0 + 1e-9;
    for (const FitRangeBlock &block : index->Blocks) {
      const double blockBox = BoxDistance2(block.MinX, block.MinY, block.MaxX, block.MaxY, p);
      if (blockBox > bound || (best.Distance >= 0.0 && blockBox >= best2)) continue;
      for (size_t i = block.FirstRun; i < block.EndRun; ++i) {
        const FitRangeRun &run = runs[i];
        const double box = BoxDistance2(run.MinX, run.MinY, run.MaxX, run.MaxY, p);
        if (box > bound || (best.Distance >= 0.0 && box >= best2)) continue;
        for (size_t k = run.FirstSegment; k < run.EndSegment; ++k) {
          const FitRangeSegment &g = index->Segments[k];
          if (!passed(BoxDistance2(g.MinX, g.MinY, g.MaxX, g.MaxY, p))) consider(g.Start, g.Dx, g.Dy, g.Length2, g.Length, g.Station);
        }
      }
    }
  } else {
    walk();
  }
  // On a vertex between two segments of the range the side is taken across the bisector of their
  // normals: one segment's own line puts a point beside a sharp corner on the wrong side of it. The
  // normal is that bisector too: the two segments lie at the same distance from a point whose foot is
  // the vertex, and which of them the search kept was left to rounding, which differs with the
  // drawing's unit, position and turn (a point held off the vertex went off along either normal). A
  // line that folds back on itself there has no such bisector (the two normals cancel, and rounding
  // would give it any direction): the segment before the vertex gives the normal and the side.
  if (corner && corner != from && corner != to && corner->Prev && corner->Next) {
    double n1x = 0.0, n1y = 0.0, n2x = 0.0, n2y = 0.0;
    if (LeftNormal(corner->Prev, &n1x, &n1y) && LeftNormal(corner, &n2x, &n2y)) {
      double bx = n1x + n2x, by = n1y + n2y;
      const double b = std::hypot(bx, by);
      if (b > kFoldBack) {
        bx /= b, by /= b;
      } else {
        bx = n1x, by = n1y;
      }
      best.NormalX = bx, best.NormalY = by;
      const double side = (p.x - best.Point.x) * bx + (p.y - best.Point.y) * by;
      if (best.Distance > 0.0) best.Signed = side > 0.0 ? best.Distance : -best.Distance;
    }
  }
  return best;
}

}  // namespace

cSplineFitter::cSplineFitter(double scale) : Scale(scale) {
  ControlPolygon = new (std::nothrow) cSpline(scale);
  Crossings = new (std::nothrow) FitCrossing[kFitterInitialCapacity]();
  Anchors = new (std::nothrow) FitAnchor[kFitterInitialCapacity]();
  CrossingCapacity = Crossings ? kFitterInitialCapacity : 0;
  AnchorCapacity = Anchors ? kFitterInitialCapacity : 0;
}

cSplineFitter::~cSplineFitter() {
  delete Curve;
  delete ControlPolygon;
  delete[] Crossings;
  delete[] Anchors;
}

void cSplineFitter::SetInput(sPLine *first, sPLine *second, double step, double clearance, double leadLength) {
  First = first;
  Second = second;
  Step = step;
  Clearance = clearance;
  LeadLength = leadLength;
}

namespace {

// Doubles the array when count has reached its capacity; the entries beyond the count stay zeroed. False
// when no memory for more is to be had (the array is left as it was).
template <typename Entry>
bool MakeRoom(Entry **entries, int32_t count, int32_t *capacity) {
  if (!*entries) return false;
  if (count < *capacity) return true;
  const int32_t grown = std::max(*capacity, 1) * 2;
  Entry *more = new (std::nothrow) Entry[grown]();
  if (!more) return false;
  std::copy(*entries, *entries + count, more);
  delete[] *entries;
  *entries = more;
  *capacity = grown;
  return true;
}

}  // namespace

bool cSplineFitter::RoomForAnchor() { return MakeRoom(&Anchors, AnchorCount, &AnchorCapacity); }

bool cSplineFitter::RoomForCrossing() { return MakeRoom(&Crossings, CrossingCount, &CrossingCapacity); }

bool cSplineFitter::AddAnchor(const sPoint &point, double key, sPLineVertex *vertex, sPLineVertex *line, bool fixed) {
  if (!Anchors) return false;
  if (vertex)
    for (int32_t i = 0; i < AnchorCount; ++i)
      if (!Anchors[i].Fixed && Anchors[i].Vertex == vertex) return false;
  // A movement round most of a large island needs an anchor every few degrees of its arc: the array
  // grows rather than refusing a path that has room. Only a fit memory cannot serve goes without.
  if (!RoomForAnchor()) {
    Full = true;
    return false;
  }
  Anchors[AnchorCount++] = FitAnchor{point, key, vertex, line, uint8_t(fixed ? 1 : 0)};
  return true;
}

void cSplineFitter::RemoveAnchor(int32_t index) {
  if (!Anchors || index < 0 || index >= AnchorCount) return;
  for (int32_t i = index; i + 1 < AnchorCount; ++i) Anchors[i] = Anchors[i + 1];
  Anchors[--AnchorCount] = FitAnchor{};
}

bool cSplineFitter::AddCrossing(sPLineVertex *vertex, const sPoint &point, double key, sPLineVertex *line) {
  if (!RoomForCrossing()) return false;
  Crossings[CrossingCount++] = FitCrossing{vertex, point, key, line};
  return true;
}

void cSplineFitter::SortAnchors() {
  std::stable_sort(Anchors, Anchors + AnchorCount, [](const FitAnchor &a, const FitAnchor &b) { return a.Key < b.Key; });
}

void cSplineFitter::CollectCrossings(sPLineVertex *start, sPLineVertex *end, const sPoint &p, const sPoint &q,
                                     const FitAnchor *pAnchor, const FitAnchor *qAnchor) {
  // An anchor made from a vertex of a line lies against it: pushed the clearance off the vertex, it lies
  // on the line where the line runs on in the direction of the push. Whether the chord from such an
  // anchor crosses the line there is left to rounding, which differs with the drawing's unit, position
  // and turn, so a chord's end within half the clearance of the line it was made from is judged by the
  // side it runs off to: out of the corridor, it crosses the line there; into it, it does not.
  const int32_t k = start == RangeStart[0] ? 0 : start == RangeStart[1] ? 1 : -1;
  bool onLine[2] = {false, false};
  if (k >= 0 && Clearance > 0.0 && InsideSide[k] != 0.0)
    for (int32_t e = 0; e < 2; ++e) {
      const FitAnchor *anchor = e == 0 ? pAnchor : qAnchor;
      if (!anchor || !anchor->Vertex || anchor->Line != start) continue;
      const sPoint &from = e == 0 ? p : q, &to = e == 0 ? q : p;
      // Pushed off its vertex, the anchor can lie on the line only along the vertex's own segments: the
      // search for its foot is made only then.
      const sPLineVertex *v = anchor->Vertex;
      const double alongBefore = v->Prev ? PlanDistanceToSegment(from, v->Prev->Point, v->Point) : Clearance;
      const double alongAfter = v->Next ? PlanDistanceToSegment(from, v->Point, v->Next->Point) : Clearance;
      if (!(std::min(alongBefore, alongAfter) < Clearance / 2.0)) continue;
      const RangeFoot foot = NearestOnRange(RangeStart[k], RangeEnd[k], from, &Runs[k]);
      if (!(foot.Distance >= 0.0 && foot.Distance < Clearance / 2.0) || !foot.Segment) continue;
      onLine[e] = true;
      const double run = (to.x - from.x) * foot.NormalX + (to.y - from.y) * foot.NormalY;
      if (run * InsideSide[k] < 0.0) AddCrossing(const_cast<sPLineVertex *>(foot.Segment), foot.Point, foot.Station, start);
    }
  const auto atEnd = [&](const sPoint &at) {
    return (onLine[0] && Distance2D(&at, &p) < Clearance / 2.0) || (onLine[1] && Distance2D(&at, &q) < Clearance / 2.0);
  };
  double running = 0.0;
  for (sPLineVertex *from = start; from && from != end;) {
    double walked = 0.0;
    sPLineVertex *found = nullptr;
    sPoint at{};
    // The side of each vertex is worked out once: the end of one segment is the start of the next.
    int32_t s2 = from ? SideOfLine(&p, &q, &from->Point, kExactlyOnLine) : 0;
    for (sPLineVertex *v = from; v && v->Next; v = v->Next) {
      const int32_t s1 = s2;
      s2 = SideOfLine(&p, &q, &v->Next->Point, kExactlyOnLine);
      if (s1 != s2 && SegmentsMeet(v->Point, v->Next->Point, p, q, &at) && !atEnd(at)) {
        found = v;
        walked += Distance2D(&v->Point, &at);
        break;
      }
      walked += Distance2D(&v->Point, &v->Next->Point);
    }
    if (!found) return;
    running += walked;
    AddCrossing(found, at, running, start);
    from = found->Next;
  }
}

bool cSplineFitter::AddApexAnchor(const FitCrossing &c1, const FitCrossing &c2) {
  sPLineVertex *rangeStart = c1.Vertex;
  sPLineVertex *rangeEnd = c2.Vertex->Next ? c2.Vertex->Next : c2.Vertex;
  if (rangeStart->Next == rangeEnd) {
    if (rangeStart->Prev) rangeStart = rangeStart->Prev;
    else if (rangeEnd->Next) rangeEnd = rangeEnd->Next;
    else return false;
  }
  int32_t segments = 0;
  for (sPLineVertex *v = rangeStart; v && v != rangeEnd && segments < 5; v = v->Next) ++segments;
  if (segments < 3) return false;
  const double cx = c2.Point.x - c1.Point.x, cy = c2.Point.y - c1.Point.y;
  const double length = std::hypot(cx, cy);
  if (!(length > 0.0)) return false;
  sPLineVertex *apex = nullptr;
  sPoint apexFoot{};
  double farthest = -1.0, apexAt = 0.0;
  // Vertices of a stepped arc lie at the same distance from a chord across it, two by two: within the
  // fitter's tie they tie and the first is kept, so that neither rounding, which differs with the
  // drawing's unit, position and turn, nor the clearance the chord's ends were pushed by picks the apex.
  for (sPLineVertex *v = rangeStart; v && v != rangeEnd; v = v->Next) {
    // The foot of the perpendicular from v on the chord, when it falls within the chord, however far v
    // lies off it: where the line between the two crossings goes most of the way round the central island
    // (a movement past the long gap between arms close together), its apex lies across the island, farther
    // off than the chord is long, and a perpendicular held to the chord's length found only vertices by
    // the chord's ends, whose anchors the tidy step took out again, pass after pass. Worked out along the
    // chord, not by a box test, so that a chord along an axis finds its feet as a turned one does.
    const double t = ((v->Point.x - c1.Point.x) * cx + (v->Point.y - c1.Point.y) * cy) / (length * length);
    if (t < 0.0 || t > 1.0) continue;
    const sPoint foot = Plan(c1.Point.x + t * cx, c1.Point.y + t * cy);
    const double d = Distance2D(&v->Point, &foot);
    if (!apex || d > farthest + TieLength(length, std::fabs(t - apexAt))) {
      farthest = d;
      apex = v;
      apexFoot = foot;
      apexAt = t;
    }
  }
  if (!apex) return false;
  // With a corridor tolerance, a boundary poking into the chord no deeper than kChordAllowance
  // tolerances needs no anchor: the curve bends between its anchors where the chord runs straight, and
  // is measured against the boundary once drawn. Anchoring every such poke put an anchor on every
  // other vertex of a finely stepped kerb offset or island arc, and filled the array.
  if (Tolerance > 0.0 && !(farthest > kChordAllowance * Tolerance)) return false;
  sPoint point = Plan(apex->Point.x, apex->Point.y);
  if (Clearance > 0.0 && farthest > 0.0) {
    point.x += (apex->Point.x - apexFoot.x) / farthest * Clearance;
    point.y += (apex->Point.y - apexFoot.y) / farthest * Clearance;
  }
  return AddAnchor(point, StationKey(point), apex, c1.Line, false);
}

double cSplineFitter::TieLength(double chord, double apart) const {
  // An anchor pushed the clearance off a vertex moves a chord's end by no more than the clearance, so two
  // vertices as far from a chord but for the pushes of its two ends, apart by that fraction of its
  // length, differ by no more than twice the clearance times the fraction: twice that, and a billionth
  // of the chord for rounding.
  return 4.0 * std::max(Clearance, 0.0) * apart + 1e-9 * chord;
}

sPoint cSplineFitter::HeldPoint(int32_t boundary, const sPoint &at, double *distance) const {
  const RangeFoot foot = NearestOnRange(RangeStart[boundary], RangeEnd[boundary], at, &Runs[boundary]);
  const double inward = Tolerance / 2.0 * InsideSide[boundary];
  if (distance) *distance = foot.Distance;
  return Plan(foot.Point.x + foot.NormalX * inward, foot.Point.y + foot.NormalY * inward);
}

bool cSplineFitter::BoundariesCross() {
  if (Crossed >= 0) return Crossed > 0;
  Crossed = 0;
  const FitRangeIndex &a = Runs[0], &b = Runs[1];
  for (const FitRangeRun &r : a.Runs)
    for (const FitRangeRun &q : b.Runs) {
      if (r.MaxX < q.MinX || q.MaxX < r.MinX || r.MaxY < q.MinY || q.MaxY < r.MinY) continue;
      for (size_t i = r.FirstSegment; i < r.EndSegment; ++i)
        for (size_t k = q.FirstSegment; k < q.EndSegment; ++k) {
          const sPLineVertex *u = a.Segments[i].Start, *v = b.Segments[k].Start;
          sPoint at{};
          if (SegmentsMeet(u->Point, u->Next->Point, v->Point, v->Next->Point, &at)) {
            Crossed = 1;
            return true;
          }
        }
    }
  return false;
}

sPoint cSplineFitter::MidwayPoint(int32_t boundary, const sPoint &at, double *distance) const {
  // Across from the boundary's nearest point: where the corridor is narrow, the other boundary's
  // nearest point to it lies straight over the channel.
  const RangeFoot foot = NearestOnRange(RangeStart[boundary], RangeEnd[boundary], at, &Runs[boundary]);
  const RangeFoot across = NearestOnRange(RangeStart[1 - boundary], RangeEnd[1 - boundary], foot.Point, &Runs[1 - boundary]);
  if (distance) *distance = foot.Distance;
  if (foot.Distance < 0.0 || across.Distance < 0.0) return HeldPoint(boundary, at, distance);
  return Plan((foot.Point.x + across.Point.x) / 2.0, (foot.Point.y + across.Point.y) / 2.0);
}

bool cSplineFitter::AddNotchAnchor(const sPoint &p, const sPoint &q, bool *clear) {
  if (clear) *clear = false;
  if (!(Tolerance > 0.0) || InsideSide[0] == 0.0 || InsideSide[1] == 0.0) return false;
  // The boundary the chord runs outside deepest, judged at points along it.
  int32_t boundary = -1;
  double deepest = kChordAllowance * Tolerance;
  // Each sample's search is bounded by the foot of the sample before it on the same boundary.
  sPoint previous[2] = {};
  bool known[2] = {};
  for (int32_t n = 1; n < kNotchSamples; ++n) {
    const double t = double(n) / kNotchSamples;
    const sPoint at = Plan(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t);
    for (int32_t k = 0; k < 2; ++k) {
      const RangeFoot foot = NearestOnRange(RangeStart[k], RangeEnd[k], at, &Runs[k], known[k] ? &previous[k] : nullptr);
      known[k] = foot.Distance >= 0.0;
      previous[k] = foot.Point;
      if (foot.Beyond || foot.Distance < 0.0 || !(-foot.Signed * InsideSide[k] > deepest)) continue;
      deepest = -foot.Signed * InsideSide[k];
      boundary = k;
    }
  }
  if (boundary < 0) {
    if (clear) *clear = true;
    return false;
  }
  // The notch lies on that boundary between the chord ends' nearest points: its vertex farthest from
  // the chord is where the corridor turns away from it.
  const double s1 = NearestOnRange(RangeStart[boundary], RangeEnd[boundary], p, &Runs[boundary]).Station;
  const double s2 = NearestOnRange(RangeStart[boundary], RangeEnd[boundary], q, &Runs[boundary]).Station;
  const double from = std::min(s1, s2), to = std::max(s1, s2);
  sPLineVertex *notch = nullptr;
  double farthest = 0.0, station = 0.0;
  // Strictly between: a vertex at the foot of a chord end (an anchor pushed or held off it) lies there
  // only to within rounding, which differs with the drawing's unit, position and turn, and the push,
  // which moves the foot along the line by less than the clearance; within twice that and a billionth of
  // the chord's length it counts as at the end, in every drawing alike. Two vertices as far from the
  // chord within the fitter's tie (a stepped arc across a chord held off it alike at both ends) keep the
  // first.
  const double chord2 = Distance2DSQRD(&p, &q), chord = std::sqrt(chord2);
  const double tie = 2.0 * std::max(Clearance, 0.0) + 1e-9 * chord;
  double notchAt = 0.0;
  for (sPLineVertex *v = RangeStart[boundary]; v; v = v->Next) {
    if (station > from + tie && station < to - tie) {
      const double d = PlanDistanceToSegment(v->Point, p, q);
      const double at = chord2 > 0.0 ? ((v->Point.x - p.x) * (q.x - p.x) + (v->Point.y - p.y) * (q.y - p.y)) / chord2 : 0.0;
      if (!notch ? d > farthest : d > farthest + TieLength(chord, std::fabs(at - notchAt))) farthest = d, notch = v, notchAt = at;
    }
    if (v == RangeEnd[boundary] || !v->Next) break;
    station += Distance2D(&v->Point, &v->Next->Point);
  }
  if (!notch) return false;
  const sPoint held = HeldPoint(boundary, notch->Point, nullptr);
  // No line: the tidy step, which judges chords by their crossings alone, must not take it out again.
  return AddAnchor(held, StationKey(held), notch, nullptr, false);
}

bool cSplineFitter::Tidy() {
  bool removed = false;
  if (AnchorCount >= 3)
    for (int32_t i = 1; i + 1 < AnchorCount;) {
      const FitAnchor &a = Anchors[i], &b = Anchors[i + 1];
      if (a.Vertex && !a.Fixed && b.Line == a.Line && b.Vertex == a.Vertex) {
        RemoveAnchor(i);
        removed = true;
      } else {
        ++i;
      }
    }
  if (AnchorCount != 2)
    for (int32_t i = 0; i < AnchorCount - 2;) {
      const FitAnchor &a = Anchors[i], &b = Anchors[i + 1], &c = Anchors[i + 2];
      if (a.Vertex && a.Line && !a.Fixed && b.Line == a.Line && c.Line == a.Line && c.Vertex) {
        CrossingCount = 0;
        CollectCrossings(a.Vertex, c.Vertex, a.Point, c.Point);
        if (CrossingCount == 0) {
          RemoveAnchor(i + 1);
          removed = true;
          continue;
        }
      }
      ++i;
    }
  return removed;
}

bool cSplineFitter::Fit(uint32_t mode, double gammaX, double gammaY, double tension) {
  Passes = OutputPoints = HoldRounds = 0;
  LeftCorridor = Full = false;
  CrossingCount = 0;
  while (AnchorCount > 0) RemoveAnchor(AnchorCount - 1);
  delete Curve;
  Curve = nullptr;
  if (!Anchors || !Crossings || !ControlPolygon || !First || !Second) return false;
  sPLine *A = First, *B = Second;
  if (!A->GetFirstVertex() || !B->GetFirstVertex()) return false;

  // The pairs bounding the part of each line the fit looks at.
  double dA = 0.0, dB = 0.0;
  sPLineVertex *aNear = NearestVertex(A, B->GetFirstVertex()->Point, false, &dA);
  sPLineVertex *bNear = NearestVertex(B, A->GetFirstVertex()->Point, false, &dB);
  sPLineVertex *startA = dB > dA ? aNear : A->GetFirstVertex();
  sPLineVertex *startB = dB > dA ? B->GetFirstVertex() : bNear;
  aNear = NearestVertex(A, B->GetLastVertex()->Point, true, &dA);
  bNear = NearestVertex(B, A->GetLastVertex()->Point, true, &dB);
  sPLineVertex *endA = dB > dA ? aNear : A->GetLastVertex();
  sPLineVertex *endB = dB > dA ? B->GetLastVertex() : bNear;
  RangeStart[0] = startA, RangeEnd[0] = endA, RangeStart[1] = startB, RangeEnd[1] = endB;
  for (int32_t k = 0; k < 2; ++k) MakeRangeRuns(RangeStart[k], RangeEnd[k], &Runs[k]);

  sPLineVertex *a1 = WalkClearance(startA, Clearance, true), *b1 = WalkClearance(startB, Clearance, true);
  sPLineVertex *a2 = WalkClearance(endA, Clearance, false), *b2 = WalkClearance(endB, Clearance, false);
  if (!a1 || !b1 || !a2 || !b2) return false;
  // The side of each boundary the corridor lies on, seen from the middle of the start pair.
  const sPoint middle = Plan((a1->Point.x + b1->Point.x) / 2.0, (a1->Point.y + b1->Point.y) / 2.0);
  for (int32_t k = 0; k < 2; ++k) {
    const double side = NearestOnRange(RangeStart[k], RangeEnd[k], middle, &Runs[k]).Signed;
    InsideSide[k] = side > 0.0 ? 1.0 : side < 0.0 ? -1.0 : 0.0;
  }
  AddAnchor(Plan(b1->Point.x + (a1->Point.x - b1->Point.x) / 500.0, b1->Point.y + (a1->Point.y - b1->Point.y) / 500.0),
            0.0, nullptr, nullptr, true);
  AddAnchor(Plan(b2->Point.x + (a2->Point.x - b2->Point.x) / 500.0, b2->Point.y + (a2->Point.y - b2->Point.y) / 500.0),
            Scale * 1e9, nullptr, nullptr, true);

  // The chords met so far in this fit, with their crossings and whether they were found clear of notches,
  // indexed by their ends: a pass looks up each of its chords at once, however many there have been.
  struct ChordMemo {
    std::vector<FitCrossing> Crossings;
    bool Clear;
  };
  std::unordered_map<ChordEnds, ChordMemo, ChordEndsHash, ChordEndsEqual> chords;
  double recorded[kGuardSlots] = {};
  int32_t nextSlot = 0, repeats = 0;
  for (bool again = true; again && Passes < kMaximumPasses;) {
    ++Passes;
    again = false;
    SortAnchors();
    if (AnchorCount > 2) Tidy();
    const int32_t present = AnchorCount;
    for (int32_t i = 0; i + 1 < present; ++i) {
      const sPoint p = Anchors[i].Point, q = Anchors[i + 1].Point;
      CrossingCount = 0;
      // A chord met in an earlier pass crosses the boundaries where it did then: its crossings are
      // taken from then rather than searched for along both boundaries again.
      ChordMemo *memo = nullptr;
      if (const auto found = chords.find(ChordEnds{p, q}); found != chords.end()) memo = &found->second;
      if (memo) {
        CrossingCount = int32_t(memo->Crossings.size());
        std::copy(memo->Crossings.begin(), memo->Crossings.end(), Crossings);
      } else {
        CollectCrossings(startA, endA, p, q, &Anchors[i], &Anchors[i + 1]);
        CollectCrossings(startB, endB, p, q, &Anchors[i], &Anchors[i + 1]);
        memo = &chords.emplace(ChordEnds{p, q}, ChordMemo{std::vector<FitCrossing>(Crossings, Crossings + CrossingCount), false})
                    .first->second;
      }
      bool added = false;
      const int32_t before = AnchorCount;
      if (CrossingCount >= 2) {
        std::stable_sort(Crossings, Crossings + CrossingCount,
                         [](const FitCrossing &x, const FitCrossing &y) { return x.Key < y.Key; });
        for (int32_t k = 0; k + 1 < CrossingCount; ++k)
          if (Crossings[k].Line == Crossings[k + 1].Line && AddApexAnchor(Crossings[k], Crossings[k + 1])) {
            added = true;
            ++k;
          }
      }
      // A chord that crosses no boundary can still lie wholly outside the corridor, across a notch.
      // Whether a chord runs outside the corridor across a notch depends on the chord and the boundaries
      // alone: one found clear stays clear.
      if (!added && !memo->Clear) {
        bool clear = false;
        added = AddNotchAnchor(p, q, &clear);
        memo->Clear = clear;
      }
      // An anchor made for this chord belongs between its two anchors. Its station on the second
      // boundary says so, except where the first boundary turns tightly round a corner the second
      // passes wide of (the kerb corner between an entry and the next exit): there the stations of
      // the corner's far side come before those of its near side, and anchors sorted by them led the
      // curve back and forth across the corner and out of a corridor that had room for it.
      for (int32_t k = before; k < AnchorCount; ++k) Anchors[k].Key = ChordKey(i, present, Anchors[k]);
      again = again || added;
      if (!added && CrossingCount < 2 && AnchorCount < 3) break;
    }
    double sum = 0.0;
    for (int32_t i = 0; i < AnchorCount; ++i) sum += Anchors[i].Point.x + Anchors[i].Point.y + Anchors[i].Point.z;
    const double value = sum / double(AnchorCount + 1);
    if (std::find(recorded, recorded + kGuardSlots, value) != recorded + kGuardSlots) {
      if (++repeats >= kGuardRepeats) break;
    } else {
      recorded[nextSlot] = value;
      nextSlot = (nextSlot + 1) % kGuardSlots;
      repeats = 0;
    }
  }
  SortAnchors();

  if (AnchorCount < 2) return false;
  if (AnchorCount == 3) {
    const sPoint &f = Anchors[0].Point, &s = Anchors[1].Point;
    const sPoint inserted = Plan(s.x + (f.x - s.x) * 0.05, s.y + (f.y - s.y) * 0.05);
    if (RoomForAnchor()) {
      for (int32_t i = AnchorCount; i > 1; --i) Anchors[i] = Anchors[i - 1];
      // Keyed where it lies, so that anchors added later sort round it; between the two it lies between.
      double key = StationKey(inserted);
      if (!(key > Anchors[0].Key && key < Anchors[2].Key)) key = KeyBetween(Anchors[0].Key, Anchors[2].Key, 0.95);
      Anchors[1] = FitAnchor{inserted, key, nullptr, nullptr, 0};
      ++AnchorCount;
      SortAnchors();
    }
  }

  // An anchor the refinement needed and the full array could not take leaves chords across the
  // boundaries: no curve is drawn through what was fitted so far.
  if (Full) return false;
  Mode = mode;
  if (!MakeCurve(mode, gammaX, gammaY, tension)) return false;
  if (mode == 0 || !(Tolerance > 0.0)) return true;
  // Held together, stretches the curve leaves the corridor at are drawn and checked again fewer times;
  // where that leaves the curve outside, they are held one at a time from the curve as first drawn, each
  // hold then seeing the curve the last one made (unless no round held more than one: that was the
  // same); and where that leaves it outside too (a channel so narrow that the curve held just inside one
  // side swings out of the other), held midway across, unless the boundaries cross: there is no across.
  const std::vector<FitAnchor> drawn(Anchors, Anchors + AnchorCount);
  bool several = false;
  Crossed = -1;
  for (const HoldWay way : {HoldWay::Together, HoldWay::OneAtATime, HoldWay::Midway}) {
    if (way == HoldWay::Midway && BoundariesCross()) break;
    if (way == HoldWay::OneAtATime && !several) continue;
    if (way != HoldWay::Together) {
      while (AnchorCount > 0) RemoveAnchor(AnchorCount - 1);
      for (const FitAnchor &a : drawn) Anchors[AnchorCount++] = a;
      if (!MakeCurve(mode, gammaX, gammaY, tension)) return false;
    }
    const HoldOutcome outcome = HoldInside(mode, gammaX, gammaY, tension, way, &several);
    if (outcome == HoldOutcome::Inside) return true;
    if (outcome == HoldOutcome::NoCurve) return false;
  }
  LeftCorridor = true;
  delete Curve;
  Curve = nullptr;
  return false;
}

cSplineFitter::HoldOutcome cSplineFitter::HoldInside(uint32_t mode, double gammaX, double gammaY, double tension,
                                                     HoldWay way, bool *several) {
  const bool together = way == HoldWay::Together;
  // The curve passes near its anchors but swings between them: where it leaves the corridor, it is
  // held at the boundary there (half the tolerance inside) and drawn again, until it stays inside or
  // no anchor can be added (a few rounds at most: a curve that needs more is held by none of them).
  // Together, stretches where it leaves some anchors apart are held in the same round: the curve bends
  // only between the few anchors either side of a new one, so a stretch farther off leaves the corridor
  // in the next round as it did in this. Nearer stretches wait for the next round: holding one moves the
  // curve at the other, and holding each of the stretches a wavy boundary parts one cut into would lead
  // the curve along the waves.
  double least = 0.0;
  std::vector<CurveCutPoint> cuts;
  std::vector<FitAnchor> held;
  std::vector<uint32_t> anchorPoints;
  std::vector<size_t> heldSpans;
  for (int32_t round = 0, idle = 0;; ++round) {
    const double cut = CurveCut(&cuts);
    if (!(cut > Tolerance)) return HoldOutcome::Inside;
    // A curve held several times over and cutting no less deep than before is held by none of them. A
    // curve that only just leaves a wide corridor can cut a little deeper for a round or two as it is
    // held: patience costs only curves that end outside, and a curve kept inside never reaches it.
    idle = round > 0 && !(cut < least) ? idle + 1 : 0;
    if (idle >= kHoldPatience || (idle >= kClosedHoldPatience && BoundariesCross()) || round >= kMaximumHoldRounds)
      break;
    if (round == 0 || cut < least) least = cut;
    // Keyed against the curve as drawn, before any of them joins the anchors.
    held.clear();
    heldSpans.clear();
    AnchorCurvePoints(&anchorPoints);
    for (const CurveCutPoint &c : cuts) {
      // The anchors' span of the curve the point lies in.
      const size_t span = size_t(std::lower_bound(anchorPoints.begin(), anchorPoints.end(), c.Index) - anchorPoints.begin());
      if (std::any_of(heldSpans.begin(), heldSpans.end(),
                      [&](size_t h) { return (span > h ? span - h : h - span) < kHoldSpansApart; }))
        continue;
      double distance = -1.0;
      const sPoint point =
          way == HoldWay::Midway ? MidwayPoint(c.Boundary, c.At, &distance) : HeldPoint(c.Boundary, c.At, &distance);
      // An anchor already there holds the curve no better. Where the curve runs farthest out must be
      // held; a shallower stretch that cannot be is left to the next round.
      bool heldAlready = distance < 0.0;
      for (int32_t i = 0; i < AnchorCount; ++i) heldAlready = heldAlready || Distance2D(&Anchors[i].Point, &point) < Tolerance / 2.0;
      for (const FitAnchor &h : held) heldAlready = heldAlready || Distance2D(&h.Point, &point) < Tolerance / 2.0;
      if (heldAlready && held.empty()) break;
      if (heldAlready) continue;
      // Between the anchors the curve passes either side of where it was held, like a chord's anchor.
      held.push_back(FitAnchor{point, HeldKey(StationKey(point), c.Index, anchorPoints), nullptr, RangeStart[c.Boundary], false});
      heldSpans.push_back(span);
      if (!together) break;
    }
    if (held.empty()) break;
    bool added = true;
    for (const FitAnchor &h : held) added = AddAnchor(h.Point, h.Key, h.Vertex, h.Line, h.Fixed) && added;
    if (!added) break;
    ++HoldRounds;
    if (held.size() > 1) *several = true;
    SortAnchors();
    if (!MakeCurve(mode, gammaX, gammaY, tension)) return HoldOutcome::NoCurve;
  }
  return HoldOutcome::Outside;
}

bool cSplineFitter::MakeCurve(uint32_t mode, double gammaX, double gammaY, double tension) {
  delete Curve;
  Curve = nullptr;
  const sPLine *A = First, *B = Second;
  switch (mode) {
    case 0:
    case 3: Curve = new (std::nothrow) cCubicSpline(Scale, CUBIC_END_SIX); break;
    case 1: Curve = new (std::nothrow) cBezierSpline(Scale); break;
    case 2: {
      auto *curve = new (std::nothrow) cInterpolatedBezierSpline(Scale);
      if (curve) {
        curve->Mode = 1;
        curve->Tension = tension > 0.0 ? tension : 0.35;
      }
      Curve = curve;
      break;
    }
    case 4: Curve = new (std::nothrow) cCubicSpline(Scale, CUBIC_END_NATURAL); break;
    case 6: Curve = new (std::nothrow) cCubicSpline(Scale, CUBIC_END_CUSTOM, gammaX, gammaY); break;
    default: Curve = new (std::nothrow) cCubicSpline(Scale, CUBIC_END_FIVE); break;
  }
  if (!Curve) return false;

  const sPLineVertex *bFirst = B->GetFirstVertex(), *aFirst = A->GetFirstVertex();
  const sPLineVertex *bLast = B->GetLastVertex(), *aLast = A->GetLastVertex();
  double lead = 2.0 * LeadLength;
  if (!(lead > 0.0)) lead = Distance2D(&bFirst->Point, &aFirst->Point);
  if (bFirst->Next) {
    const double dx = bFirst->Next->Point.x - bFirst->Point.x, dy = bFirst->Next->Point.y - bFirst->Point.y;
    const double l = std::hypot(dx, dy);
    if (l > 0.0)
      for (const double at : {2.0 * lead, lead}) Curve->AddPoint(bFirst->Point.x - dx / l * at, bFirst->Point.y - dy / l * at, true);
  }
  for (int32_t i = 0; i < AnchorCount; ++i) Curve->AddPoint(&Anchors[i].Point, true);
  lead = 2.0 * LeadLength;
  if (!(lead > 0.0)) lead = Distance2D(&bLast->Point, &aLast->Point);
  if (bLast->Prev) {
    const double dx = bLast->Point.x - bLast->Prev->Point.x, dy = bLast->Point.y - bLast->Prev->Point.y;
    const double l = std::hypot(dx, dy);
    if (l > 0.0)
      for (const double at : {lead, 2.0 * lead}) Curve->AddPoint(bLast->Point.x + dx / l * at, bLast->Point.y + dy / l * at, true);
  }
  if (mode == 0) return true;

  if (!ControlPolygon->Import(Curve)) return false;
  const double n = std::trunc(ControlPolygon->GetSplineLength(nullptr, nullptr) / Step);
  const int32_t out = Step > 0.0 && n > kMinimumOutputPoints ? int32_t(std::min(n, 1e6)) : kMinimumOutputPoints;
  OutputPoints = out;
  return Curve->MakeSpline(out, nullptr, 0, -1);
}

bool cSplineFitter::FixedSpan(uint32_t *first, uint32_t *last) const {
  const uint32_t n = Curve ? Curve->GetSplinePointCount() : 0;
  if (n == 0 || AnchorCount < 2) return false;
  // The nearest point to each fixed anchor, searched from its own end of the curve.
  auto nearest = [&](const sPoint &to, bool backward) {
    uint32_t best = backward ? n - 1 : 0;
    double bestD = -1.0;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t i = backward ? n - 1 - k : k;
      const double d = Distance2DSQRD(Curve->GetSplinePoint(i), &to);
      if (bestD < 0.0 || d < bestD) bestD = d, best = i;
    }
    return best;
  };
  *first = nearest(Anchors[0].Point, false);
  *last = nearest(Anchors[AnchorCount - 1].Point, true);
  return *first < *last;
}

double cSplineFitter::ChordKey(int32_t chord, int32_t present, const FitAnchor &anchor) const {
  if (anchor.Key > Anchors[chord].Key && anchor.Key < Anchors[chord + 1].Key) return anchor.Key;
  // An anchor made where a boundary pokes into the chord holds the chord between its ends, where the
  // foot of its vertex lies on it. The nearest chord tells nothing here: in the hairpin a kerb corner
  // makes between an entry and the next exit, an anchor on one leg lies as near the chord along the other
  // leg, and put there it led the curve round the corner and back.
  if (anchor.Vertex && anchor.Line) {
    const double t = ChordShare(Anchors[chord].Point, Anchors[chord + 1].Point, anchor.Vertex->Point);
    if (t >= 0.0 && t <= 1.0) return KeyBetween(Anchors[chord].Key, Anchors[chord + 1].Key, t);
  }
  const sPoint &point = anchor.Point;
  // The chords before and after it as well: an anchor made for a chord can lie beyond its end, where
  // the corridor bends (a notch vertex between the feet of the chord's ends) or where a constraint line
  // folds back on itself for a few centimetres.
  int32_t best = chord;
  double bestDistance = -1.0, bestShare = 0.5;
  for (int32_t i = std::max(chord - 1, 0); i <= chord + 1 && i + 1 < present; ++i) {
    double distance = 0.0;
    const double share = ChordShare(Anchors[i].Point, Anchors[i + 1].Point, point, &distance);
    // A point beyond the vertex two chords share is as near both: within a millionth of the chord
    // the first is kept, whatever rounding the drawing's unit, position and turn bring.
    const double tie = 1e-6 * Distance2D(&Anchors[i].Point, &Anchors[i + 1].Point);
    if (bestDistance < 0.0 || distance < bestDistance - tie) best = i, bestDistance = distance, bestShare = share;
  }
  return KeyBetween(Anchors[best].Key, Anchors[best + 1].Key, bestShare);
}

bool cSplineFitter::AnchorCurvePoints(std::vector<uint32_t> *at) const {
  at->clear();
  uint32_t first = 0, last = 0;
  if (AnchorCount < 2 || !FixedSpan(&first, &last)) return false;
  // The curve passes near its anchors in their order: each anchor's point of the curve is the nearest one
  // after the previous anchor's (the last anchor's is the end of the span). The span's points are looked
  // at in blocks: a block whose box lies no nearer than the nearest point so far holds no nearer one.
  struct PointBlock {
    double MinX, MinY, MaxX, MaxY;
  };
  constexpr uint32_t kBlockPoints = 16;
  std::vector<PointBlock> blocks;
  for (uint32_t k = first; k <= last; ++k) {
    const sPoint *p = Curve->GetSplinePoint(k);
    if ((k - first) % kBlockPoints == 0) blocks.push_back({p->x, p->y, p->x, p->y});
    PointBlock &b = blocks.back();
    b.MinX = std::min(b.MinX, p->x), b.MaxX = std::max(b.MaxX, p->x);
    b.MinY = std::min(b.MinY, p->y), b.MaxY = std::max(b.MaxY, p->y);
  }
  at->push_back(first);
  for (int32_t i = 1; i < AnchorCount; ++i) {
    uint32_t point = last;
    if (i + 1 < AnchorCount) {
      const sPoint &anchor = Anchors[i].Point;
      double best = -1.0;
      for (uint32_t k = at->back(); k <= last;) {
        const uint32_t block = (k - first) / kBlockPoints, end = std::min(first + (block + 1) * kBlockPoints, last + 1);
        const PointBlock &b = blocks[block];
        if (best >= 0.0 && !(BoxDistance2(b.MinX, b.MinY, b.MaxX, b.MaxY, anchor) < best)) {
          k = end;
          continue;
        }
        for (; k < end; ++k) {
          const double d = Distance2DSQRD(Curve->GetSplinePoint(k), &anchor);
          if (best < 0.0 || d < best) best = d, point = k;
        }
      }
    }
    at->push_back(point);
  }
  return true;
}

double cSplineFitter::HeldKey(double key, uint32_t index, const std::vector<uint32_t> &at) const {
  // The held point goes between the two anchors whose points of the curve enclose the one it holds.
  for (size_t i = 1; i < at.size(); ++i)
    if (index <= at[i] || i + 1 == at.size()) {
      const uint32_t previous = at[i - 1];
      const double share = at[i] > previous ? (double(index) - double(previous)) / double(at[i] - previous) : 0.5;
      return key > Anchors[i - 1].Key && key < Anchors[i].Key ? key : KeyBetween(Anchors[i - 1].Key, Anchors[i].Key, share);
    }
  return key;
}

double cSplineFitter::StationKey(const sPoint &point) const {
  const RangeFoot foot = NearestOnRange(RangeStart[1], RangeEnd[1], point, &Runs[1]);
  // Inside the fixed anchors' keys, whatever the length of the line.
  return std::clamp(foot.Station, 0.0, std::nextafter(Scale * 1e9, 0.0));
}

double cSplineFitter::CurveCut(std::vector<CurveCutPoint> *cuts) const {
  if (cuts) cuts->clear();
  uint32_t first = 0, last = 0;
  if (InsideSide[0] == 0.0 || InsideSide[1] == 0.0 || !FixedSpan(&first, &last)) return 0.0;
  double deepest = 0.0;
  for (int32_t k = 0; k < 2; ++k) {
    // Each point's search is bounded by the foot of the point before it, a point of the same range.
    sPoint previous{};
    bool known = false, outside = false;
    for (uint32_t i = first; i <= last; ++i) {
      const RangeFoot foot =
          NearestOnRange(RangeStart[k], RangeEnd[k], *Curve->GetSplinePoint(i), &Runs[k], known ? &previous : nullptr);
      known = foot.Distance >= 0.0;
      previous = foot.Point;
      const double cut = foot.Beyond || foot.Distance < 0.0 ? 0.0 : -foot.Signed * InsideSide[k];
      if (cut > deepest) deepest = cut;
      const bool out = cut > Tolerance;
      if (cuts && out && (!outside || cut > cuts->back().Cut))
        (outside ? cuts->back() : cuts->emplace_back()) = CurveCutPoint{cut, *Curve->GetSplinePoint(i), k, i};
      outside = out;
    }
  }
  // Deepest first; of stretches as deep, the first boundary's and the earlier point's.
  if (cuts)
    std::stable_sort(cuts->begin(), cuts->end(), [](const CurveCutPoint &a, const CurveCutPoint &b) { return a.Cut > b.Cut; });
  return deepest;
}

bool cSplineFitter::GetFirstSpline(sPLine *polyline, bool marker) const {
  if (!ControlPolygon || !polyline || ControlPolygon->GetSplinePointCount() == 0) return false;
  for (uint32_t i = 0; i < ControlPolygon->GetSplinePointCount(); ++i)
    AppendPointToPolyline(polyline, ControlPolygon->GetSplinePoint(i), marker);
  return true;
}

bool cSplineFitter::GetSecondSpline(sPLine *polyline, bool marker) const {
  if (!Curve || !polyline || Curve->GetSplinePointCount() == 0) return false;
  for (uint32_t i = 0; i < Curve->GetSplinePointCount(); ++i) AppendPointToPolyline(polyline, Curve->GetSplinePoint(i), marker);
  return true;
}
