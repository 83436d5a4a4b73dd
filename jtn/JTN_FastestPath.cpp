/*
** Fastest paths of a roundabout and the radii of a movement (see jtn/JTN_FastestPath.h).
*/
#include "jtn/JTN_FastestPath.h"

#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_CurveFitter.h"
#include "jtn/JTN_DRAW.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

namespace {

constexpr double kUnitsPerMetre = 1e6;
// Half a micrometre: a length, scaled by the drawing unit like every other, so that a drawing in metres
// gives the radii of one in millimetres.
constexpr double kFitterClearance = 0.5;
// How far a fastest path may cut a constraint line: the path keeps its offsets from kerbs and island to
// within this, or the movement has no fastest line and says so.
constexpr double kCorridorTolerance = 0.10;  // metres
// Kerb pieces shorter than this share of the constraint lines' step are passed over when a kerb is offset
// into a constraint line (a tiny join arc's piece is under a five-hundredth of the kerb band it is stepped by,
// a twenty-five-hundredth of the step).
constexpr double kKerbPieceOfStep = 1e-3;
constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr uint32_t kArmNoEntryMask = 0x400u | 0x1000u;
constexpr uint32_t kArmNoExitMask = 0x800u | 0x2000u;

JunctionRoundabout *AsRoundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

double OuterRadius(const JunctionRoundabout *r) { return r->InscribedCircleRadius() + r->CurbOffset; }

double CirculatoryRoom(const JunctionRoundabout *r, int32_t calculationType) {
  double w = OuterRadius(r) - r->CentreIslandDiameter / 2.0;
  if (calculationType & kFastestPathFromApron) w -= r->ApronWidth;
  return w;
}

// Cuts a pair of offsets (first set on a tie) so that together they stay below the width.
void ClampPair(double width, double *first, double *second) {
  *first = std::min(*first, 0.85 * width);
  *second = std::min(*second, 0.85 * width);
  if (*first + *second >= width) {
    if (*first >= *second) *first = 0.85 * width - *second;
    else *second = 0.85 * width - *first;
  }
}

bool SideUsable(const JunctionArmIntersect &side, double limit2) {
  return Distance2DSQRD(&side.PointB, &side.LineIntersect) <= limit2;
}

// Length along the arm's adjusted alignment from its first vertex to its point nearest p (0 when empty).
double AlignmentStation(const JunctionArm *arm, const sPoint *p) {
  double along = 0.0;
  if (MinDistanceTosPLine(&arm->AdjustedAlignment, p, nullptr, nullptr, nullptr, &along, nullptr) != 1) return 0.0;
  return along;
}

// The warning at the arm's blend point, named by the arm, with another arm's index beside it (0: none).
void WarnArm(Junction *junction, JunctionArm *arm, int16_t test, int16_t other = 0) {
  char16_t name[kArmNameChars + 1] = {};
  GetJunctionArmName(arm, name);
  AddWarningSymbol(&junction->HostData.WarningSymbols, 0, test, int16_t(arm->ArmIndex), other, name, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, &arm->BlendPoint, &arm->BlendPoint, &junction->HostData, nullptr);
}

void DropRecord(DwgEntityPLine *record) {
  if (record) DropDwgEntity(&record->Entity);
}

// Keeps the vertices first..last (by index) of the line.
void TrimToSpan(sPLine *line, uint32_t first, uint32_t last) {
  uint32_t index = 0;
  for (sPLineVertex *v = line->GetFirstVertex(); v;) {
    sPLineVertex *next = v->Next;
    if (index < first || index > last) DropsPLineVertex(v);
    v = next;
    ++index;
  }
}

void DropEnds(sPLine *line) {
  if (line->GetFirstVertex()) DropsPLineVertex(line->GetFirstVertex());
  if (line->GetLastVertex()) DropsPLineVertex(line->GetLastVertex());
}

// Offsets the stretch from..to of the line by the constant offset (positive to the left) into target,
// passing over pieces shorter than least. False when it cannot.
bool OffsetStretch(sPLine *target, const sPLine *line, sPLineVertex *from, sPLineVertex *to, double offset, double least) {
  sPLineVertex *vertices[2] = {from, to};
  const double offsets[2] = {-offset, -offset};
  return from != to && OffsetAlong(target, *line, vertices, offsets, 2, least);
}

struct SharedSidePart {
  int32_t kind;  // 0 inner part with its round of the kerb end, 1 outer part
  const void *side;
  double values[6];
  bool ok;
  sPLine line;
};
struct OuterKerb;
struct FitMemo;

}  // namespace

// What the movements of one run of the stage share: the arms do not change while it runs, so a side part
// of a constraint line (the same arm side offset the same way) is built once and copied into every
// movement that passes that side, and the outer kerbs are stepped once. It also carries the fits the
// junction kept from its previous pass and collects this pass's. Held only while the stage runs, and
// handed down to the helpers that build the movements' lines.
struct FastestPathStageShare {
  std::deque<SharedSidePart> parts;
  double kerbSide = 0.0, kerbTolerance = -1.0;
  std::vector<OuterKerb> *kerbs = nullptr;
  const std::vector<FitMemo> *kept = nullptr;  // the previous pass's fits, null for none
  std::vector<FitMemo> fits;                   // this pass's
};

namespace {

// The shared part of the kind for the side and values, built by make into a new line the first time.
bool SharedPart(FastestPathStageShare *share, sPLine *target, int32_t kind, const void *side,
                std::initializer_list<double> values, const std::function<bool(sPLine *)> &make) {
  if (!share) return make(target);
  double key[6] = {};
  std::copy(values.begin(), values.end(), key);
  for (SharedSidePart &part : share->parts)
    if (part.kind == kind && part.side == side && std::memcmp(part.values, key, sizeof key) == 0) {
      if (!part.ok) return false;
      return CopysPline(target, &part.line, __FILE__, __LINE__, false, nullptr, nullptr) == 1 && target->GetFirstVertex();
    }
  share->parts.emplace_back();
  SharedSidePart &part = share->parts.back();
  part.kind = kind;
  part.side = side;
  std::memcpy(part.values, key, sizeof key);
  part.ok = make(&part.line);
  if (!part.ok) return false;
  return CopysPline(target, &part.line, __FILE__, __LINE__, false, nullptr, nullptr) == 1 && target->GetFirstVertex();
}

// The inner part of one side: its extended inner line from the start (the given length back from the
// island vertex) to the island vertex, offset.
bool InnerSidePart(sPLine *target, const JunctionArmCalculatedSide &lines, const JunctionArmIntersect &side,
                   double back, double offset, double least) {
  const sPLine &line = lines.ExtendedInnerLine;
  sPLineVertex *island = side.IslandVertex;
  if (!line.VertexBelongs(island)) return false;
  sPLineVertex *start = line.GetFirstVertex();
  if (back > 0.0) {
    sPLineVertex *walked = PolylineVertexAtLength(island, back, false);
    if (walked && walked != island) start = walked;
  }
  return OffsetStretch(target, &line, start, island, offset, least);
}

// The outer part of one side: its outer definition line offset by a from the start to the nearest
// vertex, then varying to the end offset at its last vertex.
bool OuterSidePart(sPLine *target, const JunctionArmCalculatedSide &lines, const JunctionArmIntersect &side,
                   double back, double a, double endOffset, double least) {
  const sPLine &line = lines.OuterDefinitionLine;
  sPLineVertex *start = line.GetFirstVertex();
  if (back > 0.0 && side.IslandVertex) {
    sPLineVertex *walked = PolylineVertexAtLength(side.IslandVertex, back, false);
    sPLineVertex *segment = nullptr;
    sPoint nearest{};
    if (walked && walked != side.IslandVertex &&
        MinDistanceTosPLine(&line, &walked->Point, &nearest, nullptr, &segment, nullptr, nullptr) == 1 && segment) {
      // Nearest at a vertex, both segments meeting there are as near: the earlier one is taken, in
      // whatever unit and orientation the drawing has, not the one rounding favours. The tie is judged
      // by the distances to the two segments, which rounding barely moves, not by how near the foot
      // lies to the vertex: a foot found a few nanometres along the later segment in one drawing and
      // on the vertex in another would start the line a vertex apart.
      const double here = Distance2D(&walked->Point, &nearest);
      const double span = Distance2D(&segment->Point, segment->Next ? &segment->Next->Point : &segment->Point);
      if (segment->Prev && PlanDistanceToSegment(walked->Point, segment->Prev->Point, segment->Point) <= here + 1e-9 * (here + span))
        segment = segment->Prev;
      start = segment;
    }
  }
  sPLineVertex *vertices[3];
  double offsets[3];
  int32_t count = 0;
  // (OffsetAlong lays positive offsets to the right; these are given to the left.)
  vertices[count] = start;
  offsets[count++] = -a;
  // The nearest vertex counts only where it lies strictly between the start and the last vertex.
  bool after = false;
  for (sPLineVertex *v = start ? start->Next : nullptr; v && v != line.GetLastVertex(); v = v->Next)
    if (v == side.NearestOuterVertex) after = true;
  if (after) {
    vertices[count] = side.NearestOuterVertex;
    offsets[count++] = -a;
  }
  vertices[count] = line.GetLastVertex();
  offsets[count++] = -endOffset;
  if (!start || start == line.GetLastVertex()) return false;
  return OffsetAlong(target, line, vertices, offsets, count, least);
}

// Carries an offset part of the inner line on round the end of the kerb it was offset from (corner) when
// the line that leaves it for the island circle would turn back towards that end: the arc about the
// corner at the offset, up to where a line touching both that arc and the island circle leaves it. The
// corner and the island lie on the given side of travel (+1 left). False when no such line exists.
bool RoundKerbEnd(sPLine *part, const sPoint &corner, double offset, const sPoint &centre, double radius, double side) {
  const sPLineVertex *last = part->GetLastVertex();
  if (!last) return false;
  if (!(offset > 0.0)) return true;
  const double vx = centre.x - corner.x, vy = centre.y - corner.y, l = std::hypot(vx, vy);
  if (!(l > std::fabs(radius - offset))) return false;
  // The unit normal n from the touching line towards both centres: n . v = radius - offset; of its two
  // directions, the one whose line runs on towards the island.
  const double alpha = std::acos((radius - offset) / l), base = std::atan2(vy, vx);
  double nx = 0.0, ny = 0.0;
  for (const double turn : {alpha, -alpha}) {
    nx = std::cos(base + turn), ny = std::sin(base + turn);
    if (side * (ny * vx - nx * vy) > 0.0) break;
  }
  const sPoint from = last->Point, touch{corner.x - offset * nx, corner.y - offset * ny, 0.0};
  // Swept round the corner in the direction of travel; past half a turn the touch point lies behind the
  // part's end, and the line from the end turns away from the kerb on its own.
  const double sweep = std::remainder(side * (std::atan2(touch.y - corner.y, touch.x - corner.x) -
                                              std::atan2(from.y - corner.y, from.x - corner.x)),
                                      GEN_TWO_PI);
  // An arc shorter than a thousandth of its step would add only its end again.
  if (!(sweep * offset > offset / 8000.0)) return true;
  // Steps an eighth of the offset long: the chords stay within a five-hundredth of it of the arc.
  AddArcVerticesToPolyline(&from, &touch, &corner, offset / 8.0, part, -side, false, 1, false, 0.0);
  return true;
}

// The first crossing of the line a (from its start) with the line b: the segment of each it lies on
// (index of its first vertex) and the point. False when they do not cross.
bool FirstCrossing(const std::vector<sPoint> &a, const std::vector<sPoint> &b, size_t *ia, size_t *ib, sPoint *at) {
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    const sPoint &p = a[i], &q = a[i + 1];
    const double x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x), y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
    double nearest = -1.0;
    for (size_t k = 0; k + 1 < b.size(); ++k) {
      const sPoint &c = b[k], &d = b[k + 1];
      if (std::max(c.x, d.x) < x0 || std::min(c.x, d.x) > x1 || std::max(c.y, d.y) < y0 || std::min(c.y, d.y) > y1) continue;
      sPoint meet{};
      if (LinesIntersectWithinLength(&p, &q, &c, &d, &meet) != 1) continue;
      const double along = Distance2DSQRD(&p, &meet);
      if (nearest >= 0.0 && !(along < nearest)) continue;
      nearest = along;
      *ia = i;
      *ib = k;
      *at = sPoint{meet.x, meet.y, 0.0};
    }
    if (nearest >= 0.0) return true;
  }
  return false;
}

std::vector<sPoint> PlanPoints(const sPLine &line, const sPoint &then) {
  std::vector<sPoint> points;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) points.push_back(sPoint{v->Point.x, v->Point.y, 0.0});
  points.push_back(then);
  return points;
}

// Twice the signed area of the triangle a, b, c: positive where c lies left of the line a -> b.
double Turn(const sPoint &a, const sPoint &b, const sPoint &c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The points an outer constraint line takes round the circulatory carriageway: on a ring about the centre
// towards the arms' corners, in the order the movement passes the arms. Where two neighbouring arms' mouths
// overlap on the ring, the later arm's first corner lies behind the earlier arm's last: the line stepped
// back along the ring there and folded over itself. A point behind the last one is left out: the line goes
// on round the ring.
struct RingWalk {
  sPoint Centre{};
  double Radius = 0.0;
  double Sense = 0.0;  // +1 where the arms follow one another anticlockwise, -1 clockwise, 0 not known
  double Last = 0.0;   // the angle of the last point
  bool Started = false;
  double CuttingStep = GEN_TWO_PI;  // a step round the ring whose chord would cut the island's line
  double LongestStep = GEN_TWO_PI;  // the steps such a step is taken in at most
};

// The radius of the circle the inner constraint line keeps to round the central island.
double IslandLineRadius(const JunctionRoundabout *r, const FastestPathOffsets &o) {
  double radius = r->CentreIslandDiameter / 2.0 + o.IslandOffset;
  if (o.CalculationType & kFastestPathFromApron) radius += r->ApronWidth;
  // Measured from the island, an offset that does not clear the truck apron is taken from the apron's
  // edge instead: the path keeps off the apron as it keeps off the island.
  if (const double apron = r->CentreIslandDiameter / 2.0 + std::max(r->ApronWidth, 0.0); radius < apron)
    radius = apron + o.IslandOffset;
  return radius;
}

// Between arms far apart on a large circle a chord from one corner to the next would cut across the
// circulatory carriageway into the island's own line, and no path could pass. Such a step is taken in
// equal steps round the ring, each coming in from the ring by at most half the room between the ring and
// that line; the steps of chords clear of the line stay as they are.
void LimitRingSteps(RingWalk *walk, double islandLine) {
  const double room = walk->Radius - islandLine;
  if (!(room > 0.0) || !(walk->Radius > 0.0) || !(islandLine > 0.0)) return;
  walk->CuttingStep = 2.0 * std::acos(islandLine / walk->Radius);
  walk->LongestStep = 2.0 * std::acos(1.0 - 0.5 * room / walk->Radius);
}

// A step round the ring a little short of a whole turn is a step back: no two arms the line passes one
// after the other lie that far apart.
constexpr double kRingBackStep = GEN_TWO_PI / 8.0;
// Corners at the same place on the ring (an arm's island and line corners often are) round to angles a few
// units of the last place apart: only a point farther back than this is left out.
constexpr double kRingBehind = 1e-9;

RingWalk StartRingWalk(const Junction *junction, double radius) {
  RingWalk walk;
  walk.Centre = junction->Location;
  walk.Radius = radius;
  // The sense the arms follow one another round the centre in the arm table's order: the sign of the area
  // their island corners enclose in that order (none where they enclose none).
  double area = 0.0;
  const sPoint *first = nullptr, *previous = nullptr;
  for (int32_t slot = 0; slot < kJunctionArmSlots && junction->ArmTable[slot].Arm; ++slot) {
    const sPoint *p = &junction->ArmTable[slot].Arm->EntryIntersect.IslandIntersect;
    if (previous) area += Turn(walk.Centre, *previous, *p);
    else first = p;
    previous = p;
  }
  if (first && previous) area += Turn(walk.Centre, *previous, *first);
  walk.Sense = area > 0.0 ? 1.0 : area < 0.0 ? -1.0 : 0.0;
  return walk;
}

void AppendRingPoint(sPLine *line, RingWalk *walk, const sPoint *towards) {
  const double a = LineAngle(&walk->Centre, towards);
  if (walk->Started && walk->Sense != 0.0) {
    // How far on round from the last point, in the arms' sense.
    const double on = walk->Sense > 0.0 ? ClockWiseAngleBetween(walk->Last, a) : ClockWiseAngleBetween(a, walk->Last);
    if (on > GEN_TWO_PI - kRingBackStep && on < GEN_TWO_PI - kRingBehind) return;
    if (on > walk->CuttingStep && on <= GEN_TWO_PI - kRingBackStep) {
      const int32_t steps = int32_t(std::ceil(on / walk->LongestStep));
      for (int32_t k = 1; k < steps; ++k) {
        const double b = walk->Last + walk->Sense * on * k / steps;
        AppendPointToPolylineXYZ(line, walk->Centre.x + walk->Radius * std::cos(b), walk->Centre.y + walk->Radius * std::sin(b),
                                 0.0);
      }
    }
  }
  walk->Started = true;
  walk->Last = a;
  AppendPointToPolylineXYZ(line, walk->Centre.x + walk->Radius * std::cos(a), walk->Centre.y + walk->Radius * std::sin(a), 0.0);
}

// An outer kerb as straight pieces (arcs stepped finely enough for the offset), with the side the
// carriageway lies on (+1 left of the kerb's direction) and its plan box.
// Its pieces go in runs of up to 16 with their boxes: the searches pass a run whose box lies beyond what
// they look for, as each of its pieces would be, instead of measuring every piece of a finely stepped kerb.
struct OuterKerbRun {
  double x0, y0, x1, y1;
  size_t first, last;  // the pieces first..last-1 (piece k runs from point k to point k + 1)
};
struct OuterKerb {
  std::vector<sPoint> points;
  std::vector<OuterKerbRun> runs;
  double inside = 1.0;
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// The point of the segment a-b at parameter t, or of its arc when the bulge is not 0.
sPoint SegmentPoint(const sPoint &a, const sPoint &b, double bulge, double t) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  sPoint centre{};
  if (bulge == 0.0 || !BulgeArcCentre(&a, &b, bulge, &centre)) return sPoint{a.x + dx * t, a.y + dy * t, 0.0};
  const double sweep = 4.0 * std::atan(bulge);
  const double r = std::hypot(a.x - centre.x, a.y - centre.y), angle = std::atan2(a.y - centre.y, a.x - centre.x) + sweep * t;
  return sPoint{centre.x + r * std::cos(angle), centre.y + r * std::sin(angle), 0.0};
}

// Pieces a segment (or its arc) is cut into so that no piece is longer than the spacing, nor an arc's
// piece off its arc by more than the tolerance.
int32_t SegmentPieces(const sPoint &a, const sPoint &b, double bulge, double spacing, double tolerance) {
  const double c = std::hypot(b.x - a.x, b.y - a.y);
  double length = c, pieces = 1.0;
  if (bulge != 0.0 && c > 0.0) {
    const double sweep = std::fabs(4.0 * std::atan(bulge)), r = c / (2.0 * std::sin(sweep / 2.0));
    length = r * sweep;
    if (tolerance < r) pieces = std::ceil(sweep / (2.0 * std::acos(1.0 - tolerance / r)));
  }
  if (spacing > 0.0) pieces = std::max(pieces, std::ceil(length / spacing));
  return int32_t(std::clamp(pieces, 1.0, 4096.0));
}

// The outer kerbs of every arm side in the table: entries with the carriageway on the driving side's
// left (s = +1), exits on its right.
std::vector<OuterKerb> OuterKerbs(Junction *junction, double s, double tolerance) {
  std::vector<OuterKerb> kerbs;
  for (const JunctionArmSlot &slot : junction->ArmTable) {
    const JunctionArm *arm = slot.Arm;
    if (!arm) continue;
    const std::pair<const sPLine *, double> sides[2] = {
        {(arm->Flags & kArmNoEntryMask) ? nullptr : &arm->CalculatedEntry.OuterDefinitionLine, s},
        {(arm->Flags & kArmNoExitMask) ? nullptr : &arm->CalculatedExit.OuterDefinitionLine, -s}};
    for (const auto &[line, inside] : sides) {
      if (!line || !line->GetFirstVertex()) continue;
      OuterKerb kerb;
      kerb.inside = inside;
      for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) {
        kerb.points.push_back(sPoint{v->Point.x, v->Point.y, 0.0});
        if (!v->Next) continue;
        const int32_t n = SegmentPieces(v->Point, v->Next->Point, v->Bulge, 0.0, tolerance);
        for (int32_t k = 1; k < n; ++k) kerb.points.push_back(SegmentPoint(v->Point, v->Next->Point, v->Bulge, double(k) / n));
      }
      kerb.x0 = kerb.x1 = kerb.points[0].x;
      kerb.y0 = kerb.y1 = kerb.points[0].y;
      for (const sPoint &p : kerb.points)
        kerb.x0 = std::min(kerb.x0, p.x), kerb.x1 = std::max(kerb.x1, p.x), kerb.y0 = std::min(kerb.y0, p.y),
        kerb.y1 = std::max(kerb.y1, p.y);
      for (size_t k = 0; k + 1 < kerb.points.size(); k += 16) {
        OuterKerbRun run{kerb.points[k].x, kerb.points[k].y, kerb.points[k].x, kerb.points[k].y, k,
                         std::min(k + 16, kerb.points.size() - 1)};
        for (size_t i = k + 1; i <= run.last; ++i)
          run.x0 = std::min(run.x0, kerb.points[i].x), run.x1 = std::max(run.x1, kerb.points[i].x),
          run.y0 = std::min(run.y0, kerb.points[i].y), run.y1 = std::max(run.y1, kerb.points[i].y);
        kerb.runs.push_back(run);
      }
      kerbs.push_back(std::move(kerb));
    }
  }
  return kerbs;
}

// Moves the point out to the offset from the outer kerb it lies nearest, on the carriageway's side; again
// where that brings it nearer another kerb (a corner where two kerbs meet). True when it lay nearer a
// kerb than the offset by more than a thousandth of it. Pieces as near as the nearest to a billionth of
// the offset are all nearest at one point (where two kerbs end at a sharp corner, or two pieces of one
// meet): the point lies in the carriageway when it lies on the carriageway's side of any of them, and is
// then moved straight away from that point, so that round a corner it keeps the offset on an arc about it
// whichever piece rounding finds first.
bool PushOffOuterKerbs(const std::vector<OuterKerb> &kerbs, double offset, sPoint *p) {
  bool nearer = false;
  const double tie = 1e-9 * offset;
  for (int32_t round = 0; round < 4; ++round) {
    double best = offset;
    bool found = false, inside = false;
    sPoint foot{}, square{};
    for (const OuterKerb &kerb : kerbs) {
      const double reach = best + tie;
      if (p->x < kerb.x0 - reach || p->x > kerb.x1 + reach || p->y < kerb.y0 - reach || p->y > kerb.y1 + reach) continue;
      for (const OuterKerbRun &run : kerb.runs) {
        // Every piece of a run whose box lies beyond the reach lies beyond it too (the margin keeps a
        // piece whose distance rounds just inside).
        const double r = best + tie;
        if (BoxDistance2(run.x0, run.y0, run.x1, run.y1, *p) > r * r * (1.0 + 1e-9)) continue;
      for (size_t k = run.first; k < run.last; ++k) {
        const sPoint &a = kerb.points[k], &b = kerb.points[k + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        if (!(l2 > 0.0)) continue;
        const double t = std::clamp(((p->x - a.x) * dx + (p->y - a.y) * dy) / l2, 0.0, 1.0);
        const sPoint n{a.x + dx * t, a.y + dy * t, 0.0};
        // Squares first: a piece plainly beyond the reach needs no exact distance.
        const double ex = p->x - n.x, ey = p->y - n.y;
        if (ex * ex + ey * ey > r * r * (1.0 + 1e-9)) continue;
        const double d = std::hypot(ex, ey);
        if (d >= best + tie) continue;
        const double l = std::sqrt(l2), cross = dx * (p->y - a.y) - dy * (p->x - a.x);
        const bool side = cross * kerb.inside > 0.0;
        if (d < best) {
          // A nearer piece: the ones before it as near to the tie stay in the decision.
          inside = (found && best - d <= tie && inside) || side;
          best = d;
          foot = n;
          square = sPoint{-dy / l * kerb.inside, dx / l * kerb.inside, 0.0};
        } else {
          inside = inside || side;
        }
        found = true;
      }
      }
    }
    if (!found || !(best < offset)) break;
    if (best < offset * (1.0 - 1e-3)) nearer = true;
    // Towards the carriageway: along the line from the kerb when the point lies in it, else square off
    // the kerb piece.
    const sPoint away = inside && best > 0.0 ? sPoint{(p->x - foot.x) / best, (p->y - foot.y) / best, 0.0} : square;
    p->x = foot.x + away.x * offset;
    p->y = foot.y + away.y * offset;
  }
  return nearer;
}

// Whether the segment a-b (its arc for a bulge) comes nearer an outer kerb than the distance.
bool NearOuterKerbs(const std::vector<OuterKerb> &kerbs, double distance, const sPoint &a, const sPoint &b,
                    double bulge, double tolerance) {
  const int32_t n = SegmentPieces(a, b, bulge, 0.0, tolerance);
  for (int32_t k = 0; k < n; ++k) {
    const sPoint p = SegmentPoint(a, b, bulge, double(k) / n), q = SegmentPoint(a, b, bulge, double(k + 1) / n);
    const double x0 = std::min(p.x, q.x) - distance, x1 = std::max(p.x, q.x) + distance;
    const double y0 = std::min(p.y, q.y) - distance, y1 = std::max(p.y, q.y) + distance;
    for (const OuterKerb &kerb : kerbs) {
      if (x1 < kerb.x0 || x0 > kerb.x1 || y1 < kerb.y0 || y0 > kerb.y1) continue;
      for (const OuterKerbRun &run : kerb.runs) {
        if (x1 < run.x0 || x0 > run.x1 || y1 < run.y0 || y0 > run.y1) continue;
      for (size_t i = run.first; i < run.last; ++i) {
        const sPoint &c = kerb.points[i], &d = kerb.points[i + 1];
        if (std::max(c.x, d.x) < x0 || std::min(c.x, d.x) > x1 || std::max(c.y, d.y) < y0 || std::min(c.y, d.y) > y1) continue;
        // Two segments that do not cross are nearest at an end of one of them.
        if (SideOfLine(&p, &q, &c) * SideOfLine(&p, &q, &d) <= 0 && SideOfLine(&c, &d, &p) * SideOfLine(&c, &d, &q) <= 0)
          return true;
        if (std::min({PlanDistanceToSegment(p, c, d), PlanDistanceToSegment(q, c, d), PlanDistanceToSegment(c, p, q),
                      PlanDistanceToSegment(d, p, q)}) < distance)
          return true;
      }
      }
    }
  }
  return false;
}

// The chord from v to the next vertex, its length given, kept at the offset from the outer kerbs: its
// middle moved out when nearer, and each half looked at again while longer than the shortest. The halving
// counts, not the moved points, so that it ends wherever a middle is moved to.
void KeepChordOffOuterKerbs(const std::vector<OuterKerb> &kerbs, double offset, double shortest, sPLine *line,
                            sPLineVertex *v, double length) {
  if (!(length > shortest) || !v->Next) return;
  sPoint middle{(v->Point.x + v->Next->Point.x) / 2.0, (v->Point.y + v->Next->Point.y) / 2.0, 0.0};
  if (!PushOffOuterKerbs(kerbs, offset, &middle)) return;
  sPLineVertex *added = NewsPLineInsertedVertex(line, v, __FILE__, __LINE__);
  if (!added) return;
  added->Point = middle;
  KeepChordOffOuterKerbs(kerbs, offset, shortest, line, v, length / 2.0);
  KeepChordOffOuterKerbs(kerbs, offset, shortest, line, added, length / 2.0);
}

// The outer constraint line kept at the offset from every outer kerb: its straight joins (to the ring
// points, and across a corner where an entry's kerb meets an exit's) cut inside the offset kerbs, so a
// stretch that comes nearer is replaced by points an eighth of the offset apart, each moved out to it.
void KeepOffOuterKerbs(FastestPathStageShare *share, Junction *junction, double s, double offset, sPLine *line) {
  if (!(offset > 0.0)) return;
  const double spacing = offset / 8.0, tolerance = offset * 2e-3;
  std::vector<OuterKerb> own;
  if (share && !(share->kerbs && share->kerbSide == s && share->kerbTolerance == tolerance)) {
    delete share->kerbs;
    share->kerbs = new std::vector<OuterKerb>(OuterKerbs(junction, s, tolerance));
    share->kerbSide = s;
    share->kerbTolerance = tolerance;
  }
  if (!share) own = OuterKerbs(junction, s, tolerance);
  const std::vector<OuterKerb> &kerbs = share ? *share->kerbs : own;
  if (kerbs.empty()) return;
  std::vector<sPoint> pushed;
  for (sPLineVertex *v = line->GetFirstVertex(); v;) {
    sPLineVertex *next = v->Next;
    if (next) {
      const sPoint a = v->Point, b = next->Point;
      const int32_t n = NearOuterKerbs(kerbs, offset * (1.0 - 1e-3), a, b, v->Bulge, tolerance)
                            ? SegmentPieces(a, b, v->Bulge, spacing, tolerance)
                            : 1;
      pushed.clear();
      bool nearer = false;
      for (int32_t k = 1; k < n; ++k) {
        sPoint q = SegmentPoint(a, b, v->Bulge, double(k) / n);
        nearer = PushOffOuterKerbs(kerbs, offset, &q) || nearer;
        pushed.push_back(q);
      }
      if (nearer) {
        v->Bulge = 0.0;
        sPLineVertex *after = v;
        for (const sPoint &q : pushed) {
          sPLineVertex *added = NewsPLineInsertedVertex(line, after, __FILE__, __LINE__);
          if (!added) break;
          added->Point = q;
          after = added;
        }
      }
    }
    PushOffOuterKerbs(kerbs, offset, &v->Point);
    v = next;
  }
  // Points moved round a corner stand on an arc about it, and the chord between two of them cuts inside
  // it: a chord whose middle comes nearer a kerb than the offset gets that middle moved out as well, and
  // its halves are looked at again, down to a quarter of the spacing (where an arc of the offset strays
  // from its chord by an eight-thousandth of the offset).
  for (sPLineVertex *v = line->GetFirstVertex(); v && v->Next;) {
    sPLineVertex *next = v->Next;
    if (v->Bulge == 0.0) KeepChordOffOuterKerbs(kerbs, offset, spacing / 4.0, line, v, Distance2D(&v->Point, &next->Point));
    v = next;
  }
}

// The line led round a splitter island's end e at the offset, with the end on the side away from the
// corridor (the corridor lies on the driving side's left of the line, s = +1): each run of vertices
// near the end (within a thousandth of the offset beyond it) is replaced by the tangents from the
// vertices either side of it to the offset's circle about the end and the arc between them, stepped
// finely enough to keep within a thousandth of the offset. The stretches that come near are first cut
// into pieces an eighth of the offset long, so that the tangents start close to the circle.
void LeadRoundIslandEnd(sPLine *line, const sPoint &e, double s, double offset) {
  const double spacing = offset / 8.0, tolerance = offset * 2e-3;
  auto distance = [&](const sPoint &p) { return std::hypot(p.x - e.x, p.y - e.y); };
  // Near: within a thousandth of the offset beyond it. A ring point lies on the circle to the last bit or
  // so, and a tangent from a point that close to the circle turns with every rounding of its distance:
  // such points go round on the arc with the rest, in whatever unit and orientation the drawing has.
  const double near = offset * (1.0 + 1e-3);
  // Whether the segment from a (its arc for a bulge, as chords within the tolerance) comes near the end.
  auto comesNear = [&](const sPoint &a, const sPoint &b, double bulge) {
    const int32_t n = SegmentPieces(a, b, bulge, 0.0, tolerance);
    for (int32_t k = 0; k < n; ++k)
      if (PlanDistanceToSegment(e, SegmentPoint(a, b, bulge, double(k) / n), SegmentPoint(a, b, bulge, double(k + 1) / n)) < near)
        return true;
    return false;
  };
  for (sPLineVertex *v = line->GetFirstVertex(); v && v->Next; v = v->Next) {
    const sPoint a = v->Point, b = v->Next->Point;
    const double bulge = v->Bulge;
    if (!comesNear(a, b, bulge)) continue;
    const int32_t n = SegmentPieces(a, b, bulge, spacing, tolerance);
    v->Bulge = 0.0;
    sPLineVertex *after = v;
    for (int32_t k = 1; k < n && after; ++k) {
      sPLineVertex *added = NewsPLineInsertedVertex(line, after, __FILE__, __LINE__);
      if (added) added->Point = SegmentPoint(a, b, bulge, double(k) / n), added->Bulge = 0.0;
      after = added;
    }
    if (after) v = after;
  }
  // The tangent point on the circle from p, the end lying on the far side of the way from p (s < 0:
  // mirrored); `towards` false gives the tangent leaving the circle for p instead.
  auto tangent = [&](const sPoint &p, bool towards) {
    const double d = std::max(distance(p), near), beta = std::acos(offset / d), base = std::atan2(p.y - e.y, p.x - e.x);
    const double side = towards ? -s : s;
    const double angle = base + side * beta;
    return sPoint{e.x + offset * std::cos(angle), e.y + offset * std::sin(angle), 0.0};
  };
  for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) {
    if (!(distance(v->Point) < near)) continue;
    // A run from the line's first vertex has no way in to lead round: it stays as it is.
    if (!v->Prev) {
      while (v->Next && distance(v->Next->Point) < near) v = v->Next;
      continue;
    }
    sPLineVertex *last = v;
    while (last->Next && distance(last->Next->Point) < near) last = last->Next;
    if (!last->Next) break;  // nor one to its last vertex a way out
    sPLineVertex *before = v->Prev, *following = last->Next;
    const sPoint t1 = tangent(before->Point, true), t2 = tangent(following->Point, false);
    // Round the end from t1 to t2, clockwise for s = +1.
    const double a1 = std::atan2(t1.y - e.y, t1.x - e.x), a2 = std::atan2(t2.y - e.y, t2.x - e.x);
    double sweep = s > 0.0 ? a1 - a2 : a2 - a1;
    const double turn = 360.0 * kDegree;
    sweep = std::fmod(std::fmod(sweep, turn) + turn, turn);
    // A line that only grazes the circle (a ring running at the offset from the end, as the inscribed
    // circle less the offset does from an island ending on it) meets it with its tangent points crossed:
    // the way round from t1 to t2 is then nearly a whole turn, a loop out round the end and back that
    // crosses the line itself and leaves the corridor a bay the fit is drawn into. Such a line is kept
    // off the end by setting its near vertices onto the circle, in their order along it.
    if (sweep > 0.5 * turn) {
      for (sPLineVertex *x = v; x != following; x = x->Next) {
        const double d = distance(x->Point);
        if (d > 0.0) x->Point = sPoint{e.x + (x->Point.x - e.x) * offset / d, e.y + (x->Point.y - e.y) * offset / d, x->Point.z};
        x->Bulge = 0.0;
      }
      v = last;
      continue;
    }
    for (sPLineVertex *x = v; x != following;) {
      sPLineVertex *next = x->Next;
      DropsPLineVertex(x);
      x = next;
    }
    const double most = 2.0 * std::acos(1.0 - 1e-3);
    const int32_t pieces = int32_t(std::clamp(std::ceil(sweep / most), 1.0, 4096.0));
    before->Bulge = 0.0;
    sPLineVertex *after = before;
    for (int32_t k = 0; k <= pieces && after; ++k) {
      const double angle = a1 - s * sweep * double(k) / pieces;
      sPLineVertex *added = NewsPLineInsertedVertex(line, after, __FILE__, __LINE__);
      if (added) added->Point = sPoint{e.x + offset * std::cos(angle), e.y + offset * std::sin(angle), 0.0}, added->Bulge = 0.0;
      after = added;
    }
    if (!after) return;
    v = after;
  }
}

// The outer constraint line kept at the ring's offset from the ends of the splitter islands of the arms
// the movement passes between its entry and its exit. Those kerbs end at the inscribed circle, and the
// straight joins between the mouths' cut points and the ring points cut across their ends; the sound
// line rounds each end on an arc of the offset about it, the end outside the corridor, so that a path
// fitted inside keeps the offset or is refused. Arms are passed in the ring's order, from the slot after
// the entry's to the exit's.
void KeepOffPassedIslands(Junction *junction, JunctionArm *entry, JunctionArm *exit, double s, double offset, sPLine *line) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || !(offset > 0.0)) return;
  const int32_t entrySlot = entry->JunctionArmOrderActualIndex(r);
  int32_t slot = entrySlot;
  for (int32_t guard = 0; guard < kJunctionArmSlots; ++guard) {
    slot = slot + 1;
    if (slot >= kJunctionArmSlots || !junction->ArmTable[slot].Arm) slot = 0;
    const JunctionArm *arm = junction->ArmTable[slot].Arm;
    if (!arm || arm == exit || slot == entrySlot) break;
    for (const sPLine *island : {(arm->Flags & kArmNoExitMask) ? nullptr : &arm->CalculatedExit.InnerDefinitionLine,
                                 (arm->Flags & kArmNoEntryMask) ? nullptr : &arm->CalculatedEntry.InnerDefinitionLine})
      if (island && island->GetLastVertex()) LeadRoundIslandEnd(line, island->GetLastVertex()->Point, s, offset);
  }
}

// The fit of one movement, by everything a fit reads: both constraint lines to the last bit, the fitter's
// settings and the radius chord. A pass during a drag fits again only the movements whose constraint
// lines the move changed, and takes the others' outcome from the fits the junction kept from its previous
// pass; as the fit of the same input is the same, its results are those of a full recalculation. Passes
// that are not drags always fit, and keep their fits for the drag that may follow.
//
// The fits belong to the junction (Junction::FitMemo), not to one recalculation: each movement is fitted
// once per pass, so fits kept only for the pass that made them would never be taken; it is the drag's
// next pass that reads them. Each pass replaces them with its own (those it fitted and those it took), so
// the junction holds one pass's fits and nothing older: an input the pass did not see is keyed out by
// the whole-input key, and the fits go with the junction.
struct FitMemo {
  std::vector<double> key;
  int32_t outcome = 0;  // 0 nothing stored, 1 refused with a warning, 2 stored
  std::vector<sPoint> path;
  double minRadius = 0.0, maxSpeed = 0.0;
  sPoint minPoint{}, minCentre{};
};

std::vector<double> FitKey(const sPLine &inner, const sPLine &outer, std::initializer_list<double> settings) {
  std::vector<double> key(settings);
  for (const sPLine *line : {&inner, &outer}) {
    size_t count = 0;
    for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) ++count;
    key.push_back(double(count));
    for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) key.insert(key.end(), {v->Point.x, v->Point.y, v->Point.z, v->Bulge});
  }
  return key;
}

// Bitwise, so that a fit is taken only for exactly its own input.
bool SameKey(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool FindFitMemo(const std::vector<FitMemo> *kept, const std::vector<double> &key, FitMemo *out) {
  if (kept)
    for (const FitMemo &memo : *kept)
      if (SameKey(memo.key, key)) {
        *out = memo;
        return true;
      }
  return false;
}

}  // namespace

struct JunctionFitMemo {
  std::vector<FitMemo> fits;
};

namespace {

// Checks whether the slot index lies in the ordered table and gives its arm.
JunctionArm *SlotArm(Junction *junction, uint32_t slot) {
  return slot < uint32_t(kJunctionArmSlots) ? junction->ArmTable[slot].Arm : nullptr;
}

}  // namespace

void ExtendSegmentBothEnds(const sPoint segment[2], sPoint out[2]) {
  const double dx = segment[1].x - segment[0].x, dy = segment[1].y - segment[0].y, dz = segment[1].z - segment[0].z;
  out[0] = sPoint{segment[0].x - 1.5 * dx, segment[0].y - 1.5 * dy, segment[0].z - 1.5 * dz};
  out[1] = sPoint{segment[1].x + 1.5 * dx, segment[1].y + 1.5 * dy, segment[1].z + 1.5 * dz};
}

void DropJunctionFitMemo(Junction *junction) {
  if (!junction) return;
  delete junction->FitMemo;
  junction->FitMemo = nullptr;
}

void CloneJunctionFitMemo(Junction *target, const Junction *source) {
  if (!target || !source || !source->FitMemo || target == source) return;
  DropJunctionFitMemo(target);
  target->FitMemo = new JunctionFitMemo(*source->FitMemo);
}

void AddJunctionTraceLine(Junction *junction, const sPLine *polyline) {
  if (!polyline) return;
  if (sPLine *slot = GetNextTraceLine(junction)) CopysPline(slot, polyline, __FILE__, __LINE__, false, nullptr, nullptr);
}

void GetFastestPathOffsets(const Junction *junction, const JunctionArm *entry, const JunctionArm *exit,
                           FastestPathOffsets *out) {
  if (!junction || !out) return;
  const JunctionVehiclePathSettings &p = junction->VehiclePathSettings;
  *out = FastestPathOffsets{p.StartDistanceFromIntersect, p.EndDistanceFromIntersect, p.StartOffset, p.EndOffset,
                            p.EntryOffset, p.ExitOffset, p.IslandOffset, p.RadiusCalculationLength, p.CalculationType};
  if (junction->Type == JUNCTION_Roundabout) {
    const auto *r = static_cast<const JunctionRoundabout *>(junction);
    const double w = CirculatoryRoom(r, out->CalculationType);
    out->IslandOffset = std::min(out->IslandOffset, 0.85 * w);
    const double e = std::max(out->EntryOffset, out->ExitOffset);
    if (e + out->IslandOffset >= w) out->IslandOffset = std::max(0.0, 0.85 * w - e);
  }
  if (entry) {
    double width = entry->EffectiveTotalApproachLanes() * entry->RoadApproachLaneWidth;
    const JunctionArmIntersect &side = entry->EntryIntersect;
    if (side.IslandVertex && side.NearestOuterVertex)
      width = std::min(width, Distance2D(&side.IslandVertex->Point, &side.NearestOuterVertex->Point));
    ClampPair(width, &out->StartOffset, &out->EntryOffset);
  }
  if (exit) {
    const JunctionRoundabout *r = junction->Type == JUNCTION_Roundabout ? static_cast<const JunctionRoundabout *>(junction) : nullptr;
    double width = exit->EffectiveTotalDepartLanes(r) * exit->RoadExitLaneWidth;
    const JunctionArmIntersect &side = exit->ExitIntersect;
    if (side.IslandVertex && side.NearestOuterVertex)
      width = std::min(width, Distance2D(&side.IslandVertex->Point, &side.NearestOuterVertex->Point));
    ClampPair(width, &out->EndOffset, &out->ExitOffset);
  }
  for (double *v : {&out->StartOffset, &out->EntryOffset, &out->EndOffset, &out->ExitOffset}) *v = std::max(0.0, *v);
}

DwgEntityPLine *BuildFastestPathInnerLine(Junction *junction, JunctionArm *entry, JunctionArm *exit, double step,
                                          FastestPathStageShare *share) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || !entry || !exit || !(step > 0.0)) return nullptr;
  if (!entry->CalculatedEntry.InnerDefinitionLine.GetFirstVertex() || !exit->CalculatedExit.InnerDefinitionLine.GetFirstVertex())
    return nullptr;
  FastestPathOffsets o{};
  GetFastestPathOffsets(junction, entry, exit, &o);
  const double s = DrivingSideFactor(junction);
  DwgEntityPLine *record = NewUnlinkedPolylineRecord();
  if (!record) return nullptr;
  sPLine *p1 = &record->PLine;
  sPLine p2;
  sPoint t1a{}, t1b{}, t2a{}, t2b{};
  const sPoint centre = junction->Location;
  const double radius = IslandLineRadius(r, o);
  // Each part keeps its offset round the end of its kerb (the island's end of the splitter island) before
  // it leaves for the island circle: a straight line from its end would cut the corner.
  const double entryBack = o.StartDistanceFromIntersect, exitBack = o.EndDistanceFromIntersect;
  const double entryOffset = o.StartOffset, exitOffset = o.EndOffset;
  const double least = step * kKerbPieceOfStep;
  bool ok = radius > 0.0 &&
            SharedPart(share, p1, 0, &entry->EntryIntersect, {entryBack, entryOffset, radius, s, least}, [&](sPLine *part) {
              return InnerSidePart(part, entry->CalculatedEntry, entry->EntryIntersect, entryBack, -s * entryOffset, least) &&
                     RoundKerbEnd(part, entry->EntryIntersect.IslandVertex->Point, entryOffset, centre, radius, s);
            }) &&
            SharedPart(share, &p2, 0, &exit->ExitIntersect, {exitBack, exitOffset, radius, -s, least}, [&](sPLine *part) {
              return InnerSidePart(part, exit->CalculatedExit, exit->ExitIntersect, exitBack, s * exitOffset, least) &&
                     RoundKerbEnd(part, exit->ExitIntersect.IslandVertex->Point, exitOffset, centre, radius, -s);
            });
  // A point inside the island circle has no tangent: the line cannot be formed.
  ok = ok && CircleTangentPoints(&centre, radius, &p1->GetLastVertex()->Point, &t1a, &t1b) != 0.0 &&
       CircleTangentPoints(&centre, radius, &p2.GetLastVertex()->Point, &t2a, &t2b) != 0.0;
  if (ok) {
    const bool left = s < 0.0;
    const sPoint t1 = left ? t1a : t1b, t2 = left ? t2b : t2a;
    // Where the two sides meet before the island (kerb ends close together, or the lines to the circle
    // crossing), the line turns at their first crossing; each side is kept up to it.
    size_t i1 = 0, i2 = 0;
    sPoint meet{};
    const std::vector<sPoint> side1 = PlanPoints(*p1, t1), side2 = PlanPoints(p2, t2);
    if (FirstCrossing(side1, side2, &i1, &i2, &meet)) {
      if (i1 + 2 < side1.size()) TrimToSpan(p1, 0, uint32_t(i1));
      if (i2 + 2 < side2.size()) TrimToSpan(&p2, 0, uint32_t(i2));
      AppendPointToPolylineXYZ(p1, meet.x, meet.y, 0.0);
    } else {
      AppendPointToPolylineXYZ(p1, t1.x, t1.y, 0.0);
      AddArcVerticesToPolyline(&t1, &t2, &centre, step, p1, left ? 1.0 : -1.0, false, 1, false, 0.0);
    }
    ok = JoinsPLines(p1, &p2, 1, 1) == 1;
    DropEnds(p1);
  }
  p2.Drop();
  if (!ok || !p1->GetFirstVertex()) {
    DropRecord(record);
    return nullptr;
  }
  return record;
}

DwgEntityPLine *BuildFastestPathOuterLine(Junction *junction, JunctionArm *entry, JunctionArm *exit, double step,
                                          FastestPathStageShare *share) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || !entry || !exit) return nullptr;
  if (!entry->CalculatedEntry.OuterDefinitionLine.GetFirstVertex() || !exit->CalculatedExit.OuterDefinitionLine.GetFirstVertex())
    return nullptr;
  FastestPathOffsets o{};
  GetFastestPathOffsets(junction, entry, exit, &o);
  const double s = DrivingSideFactor(junction);
  const double m = (o.EntryOffset + o.ExitOffset) / 2.0;
  double a = s * o.EntryOffset, b = -s * o.ExitOffset;
  if (o.CalculationType & kFastestPathLessCurbOffset) {
    a -= s * junction->CurbOffset;
    b += s * junction->CurbOffset;
  }
  DwgEntityPLine *record = NewUnlinkedPolylineRecord();
  if (!record) return nullptr;
  sPLine *q1 = &record->PLine;
  sPLine q2;
  const double entryBack = o.StartDistanceFromIntersect, exitBack = o.EndDistanceFromIntersect;
  const double least = step * kKerbPieceOfStep;
  bool ok = SharedPart(share, q1, 1, &entry->EntryIntersect, {entryBack, a, s * m, least}, [&](sPLine *part) {
              return OuterSidePart(part, entry->CalculatedEntry, entry->EntryIntersect, entryBack, a, s * m, least);
            }) &&
            SharedPart(share, &q2, 1, &exit->ExitIntersect, {exitBack, b, -s * m, least}, [&](sPLine *part) {
              return OuterSidePart(part, exit->CalculatedExit, exit->ExitIntersect, exitBack, b, -s * m, least);
            });
  if (ok && Distance2D(&q1->GetLastVertex()->Point, &q2.GetLastVertex()->Point) > 3.0 * step) {
    TrimPolylineAtLine(q1, &entry->EntryIntersect.IslandIntersect, &entry->EntryIntersect.PointB, true, true);
    TrimPolylineAtLine(&q2, &exit->ExitIntersect.IslandIntersect, &exit->ExitIntersect.PointB, true, true);
    RingWalk ring = StartRingWalk(junction, r->InscribedCircleRadius() - m);
    LimitRingSteps(&ring, IslandLineRadius(r, o));
    if (!entry->CrossoverFound) AppendRingPoint(q1, &ring, &entry->EntryIntersect.LineIntersect);
    const int32_t entrySlot = entry->JunctionArmOrderActualIndex(r);
    JunctionArm *previous = entry;
    int32_t slot = entrySlot;
    for (int32_t guard = 0; guard < kJunctionArmSlots; ++guard) {
      slot = slot + 1;
      if (slot >= kJunctionArmSlots || !junction->ArmTable[slot].Arm) slot = 0;
      JunctionArm *arm = junction->ArmTable[slot].Arm;
      if (!arm || arm == exit || slot == entrySlot) break;
      if (!previous->CrossoverFound) {
        if (previous != entry) {
          const sPoint mid{(arm->ExitIntersect.LineIntersect.x + previous->EntryIntersect.LineIntersect.x) / 2.0,
                           (arm->ExitIntersect.LineIntersect.y + previous->EntryIntersect.LineIntersect.y) / 2.0, 0.0};
          AppendRingPoint(q1, &ring, &mid);
        }
        AppendRingPoint(q1, &ring, &arm->ExitIntersect.LineIntersect);
      }
      AppendRingPoint(q1, &ring, &arm->ExitIntersect.IslandIntersect);
      AppendRingPoint(q1, &ring, &arm->EntryIntersect.IslandIntersect);
      if (!arm->CrossoverFound) AppendRingPoint(q1, &ring, &arm->EntryIntersect.LineIntersect);
      previous = arm;
    }
    if (!previous->CrossoverFound) AppendRingPoint(q1, &ring, &exit->ExitIntersect.LineIntersect);
  }
  if (ok) ok = JoinsPLines(q1, &q2, 1, 1) == 1;
  if (ok) KeepOffOuterKerbs(share, junction, s, std::min({s * a, -s * b, m}), q1);
  if (ok) KeepOffPassedIslands(junction, entry, exit, s, m, q1);
  // A fold's pieces lie over one another but for rounding; a hundredth of the offset takes them out in
  // every unit and leaves a bay the line really goes round.
  if (ok) DropFoldBacks(q1, 1e-2 * m);
  // A bend up to a right angle loops within twice the offset. The loops are taken out of the line the fit
  // reads, after the trims, joins and pushes that work on the parts as offset.
  if (ok) DropLoops(q1, 2.0 * m);
  q2.Drop();
  if (!ok || !q1->GetFirstVertex()) {
    DropRecord(record);
    return nullptr;
  }
  return record;
}

uint32_t CalculateFastestPath(Junction *junction, uint32_t entryIndex, uint32_t exitIndex, uint32_t lineCount,
                              FastestPathStageShare *share) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || lineCount >= uint32_t(kJunctionFastestLines)) return lineCount;
  JunctionArm *entry = SlotArm(junction, entryIndex), *exit = SlotArm(junction, exitIndex);
  if (!entry || !exit) return lineCount;
  const double u = JunctionUnitFactor(junction);
  const double metre = u * kUnitsPerMetre;
  const double step = 5.0 * GetArmCurbWidth(junction, entry);
  const double chord = std::max(junction->VehiclePathSettings.RadiusCalculationLength, OuterRadius(r) / 2.0);
  DwgEntityPLine *inner = BuildFastestPathInnerLine(junction, entry, exit, step, share);
  DwgEntityPLine *outer = inner ? BuildFastestPathOuterLine(junction, entry, exit, step, share) : nullptr;
  if (!inner || !outer) {
    DropRecord(inner);
    DropRecord(outer);
    return lineCount;
  }
  if (junction->TraceFlags & kTraceFastestPathLines) {
    AddJunctionTraceLine(junction, &inner->PLine);
    AddJunctionTraceLine(junction, &outer->PLine);
  }
  uint32_t count = lineCount;
  const JunctionFastestLineFixedData &fixed = junction->FastestLineFixedData;
  const double clearance = kFitterClearance * u, tolerance = kCorridorTolerance * metre;
  // The control polygon traced is the fitter's own: such a pass always fits.
  const bool traced = (junction->TraceFlags & kTraceFastestPathControl) != 0;
  FitMemo memo;
  memo.key = FitKey(inner->PLine, outer->PLine,
                    {u, step, clearance, metre, tolerance, chord, fixed.GammaX, fixed.GammaY, fixed.Tension});
  if (!traced && share && IsJunctionBeingDragged(junction) && FindFitMemo(share->kept, memo.key, &memo)) {
    if (memo.outcome == 2) {
      JunctionFastestLine &line = junction->FastestLine[lineCount];
      line.EntryArm = int32_t(entryIndex);
      line.ExitArm = int32_t(exitIndex);
      line.Path.Drop();
      for (const sPoint &p : memo.path) AppendPointToPolyline(&line.Path, &p, false);
      line.MinRadius = memo.minRadius;
      line.MinRadiusPoint = memo.minPoint;
      line.MinRadiusCentre = memo.minCentre;
      line.MaxSpeed = memo.maxSpeed;
      line.EnableDisplay = 0;
      if (line.Path.GetFirstVertex()) count = lineCount + 1;
    } else if (memo.outcome == 1) {
      WarnArm(junction, entry, kWarningFastestLineOutside, int16_t(exit->ArmIndex));
    }
    share->fits.push_back(std::move(memo));
    DropRecord(inner);
    DropRecord(outer);
    return count;
  }
  {
    cSplineFitter fitter(u);
    fitter.SetInput(&outer->PLine, &inner->PLine, step, clearance, metre);
    fitter.Tolerance = tolerance;
    if (fitter.Fit(2, fixed.GammaX, fixed.GammaY, fixed.Tension)) {
      JunctionFastestLine &line = junction->FastestLine[lineCount];
      line.EntryArm = int32_t(entryIndex);
      line.ExitArm = int32_t(exitIndex);
      line.Path.Drop();
      uint32_t first = 0, last = 0;
      if (fitter.FixedSpan(&first, &last) && fitter.GetSecondSpline(&line.Path, false)) {
        // The path runs between the fitted corridor's fixed ends: the lead-in and lead-out beyond them
        // only steer the curve and are held by no constraint line.
        TrimToSpan(&line.Path, first, last);
        line.MinRadius = 0.0;
        line.MinRadiusPoint = line.MinRadiusCentre = sPoint{};
        FindMinimumRadiusOnPolyline(&line.Path, &line.MinRadius, &line.MinRadiusPoint, &line.MinRadiusCentre, chord,
                                    nullptr, nullptr, 0.0, nullptr);
        line.MaxSpeed = CalcSpeedFromRadius(line.MinRadius / u / 1e6, 0.0) * 1e-6;
        line.EnableDisplay = 0;
        if (line.Path.GetFirstVertex()) {
          count = lineCount + 1;
          memo.outcome = 2;
          for (const sPLineVertex *v = line.Path.GetFirstVertex(); v; v = v->Next) memo.path.push_back(v->Point);
          memo.minRadius = line.MinRadius;
          memo.minPoint = line.MinRadiusPoint;
          memo.minCentre = line.MinRadiusCentre;
          memo.maxSpeed = line.MaxSpeed;
        }
      }
      if (junction->TraceFlags & kTraceFastestPathControl)
        if (sPLine *trace = GetNextTraceLine(junction)) fitter.GetFirstSpline(trace, false);
    } else if (fitter.LeftCorridor || fitter.Full) {
      // The curve was drawn but leaves the corridor, or the fitter could not get the memory for the
      // anchors its chords needed to keep inside: no line rather than one across a kerb or the island.
      WarnArm(junction, entry, kWarningFastestLineOutside, int16_t(exit->ArmIndex));
      memo.outcome = 1;
    }
  }
  if (share) share->fits.push_back(std::move(memo));
  DropRecord(inner);
  DropRecord(outer);
  return count;
}

uint32_t CalculateFastestPaths(Junction *junction, uint32_t n) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r) return 0;
  for (JunctionFastestLine &line : junction->FastestLine)
    if (line.Path.GetFirstVertex()) line.Path.Drop();
  const double reach = 2.0 * OuterRadius(r);
  const double limit2 = reach * reach;
  n = std::min<uint32_t>(n, kJunctionArmSlots);
  if (n == 0) return 0;
  FastestPathStageShare share;
  share.kept = junction->FitMemo ? &junction->FitMemo->fits : nullptr;
  struct Release {
    FastestPathStageShare *share;
    ~Release() {
      for (SharedSidePart &part : share->parts) part.line.Drop();
      delete share->kerbs;
    }
  } release{&share};
  bool startWarned[kJunctionArmSlots] = {}, endWarned[kJunctionArmSlots] = {};
  const JunctionVehiclePathSettings &settings = junction->VehiclePathSettings;
  uint32_t count = 0;
  auto usable = [&](const JunctionArm *arm) {
    return arm && !(arm->Flags & kArmLeftOut) && SideUsable(arm->EntryIntersect, limit2) && SideUsable(arm->ExitIntersect, limit2);
  };
  // The junction holds 32 fastest lines: a movement beyond them is left without one, and said so.
  bool leftOver = false;
  for (uint32_t i = 0; i < n && !leftOver; ++i) {
    JunctionArm *entry = junction->ArmTable[i].Arm;
    if (!usable(entry) || entry->EffectiveTotalEntryLanes(false) < 1 || (entry->Flags & kArmNoEntryMask)) continue;
    for (uint32_t j = 0; j < n && !leftOver; ++j) {
      if (j == i) continue;
      JunctionArm *exit = junction->ArmTable[j].Arm;
      if (!usable(exit) || exit->EffectiveTotalExitLanes(r, false) < 1 || (exit->Flags & kArmNoExitMask)) continue;
      if (count >= uint32_t(kJunctionFastestLines)) {
        leftOver = true;
        break;
      }
      if (settings.StartDistanceFromIntersect > AlignmentStation(entry, &entry->EntryIntersect.IslandIntersect)) {
        if (!startWarned[i]) WarnArm(junction, entry, kWarningFastestLineStart);
        startWarned[i] = true;
        continue;
      }
      if (settings.EndDistanceFromIntersect > AlignmentStation(exit, &exit->ExitIntersect.IslandIntersect)) {
        if (!endWarned[j]) WarnArm(junction, exit, kWarningFastestLineEnd);
        endWarned[j] = true;
        continue;
      }
      count = CalculateFastestPath(junction, i, j, count, &share);
    }
  }
  if (!junction->FitMemo) junction->FitMemo = new JunctionFitMemo;
  junction->FitMemo->fits = std::move(share.fits);
  share.kept = nullptr;
  if (leftOver) {
    const sPoint &centre = junction->Location;
    AddWarningSymbol(&junction->HostData.WarningSymbols, 0, kWarningFastestLinesLimited, 0, 0, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, &centre, &centre, &junction->HostData, nullptr);
  }
  return count;
}

bool CalcMovementPathRadii(Junction *junction, JunctionFastestLine *line, double length, JunctionPathRadius *radii) {
  if (!junction || !line || !radii) return false;
  const auto slotArm = [junction](int32_t slot) {
    return slot >= 0 && slot < kJunctionArmSlots ? junction->ArmTable[slot].Arm : nullptr;
  };
  JunctionArm *entry = slotArm(line->EntryArm), *exit = slotArm(line->ExitArm);
  bool allowed[kJunctionPathRadii] = {};
  double turn = 0.0;
  if (entry && exit && line->Path.GetFirstVertex() && length > 0.0) {
    CalcArmTurnAngle(junction, entry, exit, &turn);
    // A turn within a billionth of a degree of a limit counts as on it: 45 degrees computed through the
    // arms' rotation angles must not pass as a little more.
    const double degrees = turn / kDegree - 1e-9;
    if (degrees > 225.0) allowed[1] = allowed[3] = allowed[4] = true;
    else if (degrees > 135.0) allowed[1] = allowed[2] = allowed[3] = true;
    else if (degrees > 45.0) allowed[1] = allowed[3] = allowed[5] = true;
  }
  sPLineVertex *entryCrossing = nullptr, *exitCrossing = nullptr;
  if (entry && exit) {
    sPoint reference[2] = {entry->EntryIntersect.IslandIntersect, entry->EntryIntersect.IslandCentre}, extended[2];
    ExtendSegmentBothEnds(reference, extended);
    entryCrossing = FindPolylineSegmentCrossingLine(&line->Path, &extended[0], &extended[1], nullptr, true, true);
    reference[0] = exit->ExitIntersect.IslandIntersect;
    reference[1] = exit->ExitIntersect.IslandCentre;
    ExtendSegmentBothEnds(reference, extended);
    exitCrossing = FindPolylineSegmentCrossingLine(&line->Path, &extended[0], &extended[1], nullptr, true, true);
  }
  bool any = false;
  for (int32_t k = 1; k <= 5; ++k) {
    JunctionPathRadius &slot = radii[k];
    sPLineVertex *from = nullptr, *to = nullptr;
    bool stretch = false;
    switch (k) {
      case 1: from = line->Path.GetFirstVertex(), to = entryCrossing, stretch = entryCrossing; break;
      case 2:
      case 4: from = entryCrossing, to = exitCrossing, stretch = entryCrossing && exitCrossing; break;
      case 3: from = exitCrossing, to = nullptr, stretch = exitCrossing; break;
      default: from = line->Path.GetFirstVertex(), to = nullptr, stretch = true; break;
    }
    double radius = 0.0;
    sPoint point{}, centre{};
    const bool found = slot.Active && allowed[k] && stretch &&
                       FindMinimumRadiusOnPolyline(&line->Path, &radius, &point, &centre, length, from, to, 0.0, nullptr) == 1;
    if (!found) {
      slot = JunctionPathRadius{};
      continue;
    }
    slot.Radius = radius;
    slot.Point = point;
    slot.Centre = centre;
    const double d = Distance2D(&centre, &point);
    slot.DisplayCentre = d > 0.0 ? sPoint{centre.x + (point.x - centre.x) / d * length, centre.y + (point.y - centre.y) / d * length, 0.0}
                                 : centre;
    slot.Speed = ConvertRadiusToDisplaySpeed(junction, radius);
    any = true;
  }
  return any;
}
