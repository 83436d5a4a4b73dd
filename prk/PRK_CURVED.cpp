/*
** Parking bays on curved kerbs (the algorithm, its invariants and tolerances are in PRK_CURVED.h).
*/
#include "prk/PRK_CURVED.h"

#include "clay/CLAY_LIST.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_POINTS.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"

#include <algorithm>
#include <cmath>

namespace {

using RowVertex = ParkingVertexDetails;

// A bay angle within this of pi/2 is square.
constexpr double kSquareTolerance = 1e-6;
// The oblique chord iteration: relative step at which it has converged, and its most steps.
constexpr double kChordTolerance = 1e-9;
constexpr int32_t kChordSteps = 50;
// A bulge at or below this is laid out as straight: its circle (radius above 1e8 chords) is beyond what the
// polyline walks resolve, and its sagitta (below 5e-9 of the chord) is below the drawing's precision.
constexpr double kFlatBulge = 1e-8;
// Most bays on one side of one segment (a guard against a degenerate row; 2 km / 1 mm is 2e6).
constexpr int32_t kMostBays = 2000000;

RowVertex *NextVertex(const RowVertex *v) { return v ? static_cast<RowVertex *>(RecordHeader(v)->Next) : nullptr; }
RowVertex *PrevVertex(const RowVertex *v) { return v ? static_cast<RowVertex *>(RecordHeader(v)->Prev) : nullptr; }

// A polyline freed when it goes out of scope, on every path.
struct OwnedPLine {
  sPLine P;
  OwnedPLine() = default;
  OwnedPLine(const OwnedPLine &) = delete;
  OwnedPLine &operator=(const OwnedPLine &) = delete;
  ~OwnedPLine() { P.Drop(); }
};

sPoint Along(const sPoint &origin, double distance, double angle) {
  sPoint out;
  VectorEnd(&origin, distance, angle, &out);
  return out;
}

// The crossings nearest `through` of the line through it at `angle` with the near and far lines; the line
// reaches `reach` either way.
bool BoundaryPoints(const sPoint &through, double angle, double reach, const sPLine *nearLine, const sPLine *farLine,
                    sPoint *nearPoint, sPoint *farPoint) {
  const sPoint a = Along(through, -reach, angle), b = Along(through, reach, angle);
  return IntersectLineAndPolylineOrExtendedPolylineEndSegment(nearLine, &a, &b, &through, nearPoint) &&
         IntersectLineAndPolylineOrExtendedPolylineEndSegment(farLine, &a, &b, &through, farPoint);
}

// Which layout a run is.
enum class CurvedKind { Side, Matched, Centred };

// One run of bays of a side (side 0 for the matched and centred runs) on the curved segment from v (see
// PRK_CURVED.h). A matched run places side 0's and side 1's bay at every position.
int32_t LayoutCurvedRun(ParkingRowDetails *row, RowVertex *v, int32_t side, CurvedKind kind) {
  RowVertex *next = NextVertex(v);
  if (!row || !v || !next || (side != 0 && side != 1)) return 0;
  ParkingRowSideDetails &sd = row->Sides[side];
  if (!sd.Enabled) return 0;
  const bool centred = kind == CurvedKind::Centred;
  const double f = ParkingRowFactor(row);

  // s: the sideline offset of the first bay's marking (side 0's bay type while the row has none).
  const auto *first = static_cast<const ParkingBayDetails *>(row->Bays.Head);
  const ParkingLayoutStandardBayType *type = first ? first->BayType : row->Sides[0].BayType;
  if (!type) return 0;
  const double s = centred || !type->BayMarking ? 0.0 : StdValue(type->BayMarking->SidelineOffset, f);

  ParkingBayDimensions dims{};
  if (GetParkingBayDimensions(row, side, 0, 0, &dims) < 0) return 0;
  const double theta = sd.BayAngle;  // signed: bay lines run at d + theta (side 1's is negated)
  const bool oblique = std::fabs(std::fabs(theta) - GEN_HALF_PI) > kSquareTolerance;
  const double sine = std::fabs(std::sin(theta));
  const double L = dims.Length, W = dims.Width;
  const double D = oblique ? std::fabs(L * std::sin(theta)) + std::fabs(W * std::cos(theta)) : L;
  const double p = centred ? 0.0 : GetRowPathDepth(row);
  if (!(D > 0) || !(sine > 0)) return 0;
  const double q = std::fabs(p / sine);
  const double sign = side == 0 ? -1.0 : 1.0;  // offsets are positive to the right of travel
  const bool matched = kind == CurvedKind::Matched;
  const double nearOffset = centred ? D / 2 : matched ? D + p : sign * (s + p);
  const double farOffset = centred ? -D / 2 : matched ? -(D + p) : sign * (D + p);

  OwnedPLine rest, nearLine, farLine;
  if (!MakeRowPolyline(row, v, &rest.P)) return -1;
  if (!CreateOffsetsPline(&nearLine.P, &rest.P, nearOffset, true, false, false) ||
      !CreateOffsetsPline(&farLine.P, &rest.P, farOffset, true, false, false))
    return -1;
  // The left (Lf) and right (R) lines of the table: side 0 runs from R to Lf, side 1 from Lf to R.
  const bool nearIsRight = nearOffset > farOffset;
  const sPLine *left = nearIsRight ? &farLine.P : &nearLine.P, *right = nearIsRight ? &nearLine.P : &farLine.P;
  // The matched run's bays start on the kerb lines of both sides (their sideline offsets).
  OwnedPLine kerb[2];
  if (matched && (!CreateOffsetsPline(&kerb[0].P, &rest.P, -(s + p), true, false, false) ||
                  !CreateOffsetsPline(&kerb[1].P, &rest.P, s + p, true, false, false)))
    return -1;
  // End lines of the sides laid (both in a matched run), with their end offsets.
  const int32_t ends = matched ? 2 : 1;
  sPoint KE[2], FE[2];
  double endOffset[2] = {0, 0};
  for (int32_t i = 0; i < ends; ++i) {
    const int32_t endSide = matched ? i : side;
    if (!GetCurvedSegmentEndLines(row, v, W, endSide == 0 ? 1 : 0, left, right, &KE[i], &FE[i])) return -1;
    endOffset[i] = GetParkingSegmentEndOffset(row, endSide, next);
  }
  sPoint endTangent;
  PolylineSegmentTangentSPoint(&v->Point, &next->Point, v->Bulge, false, &endTangent);
  const double fitTolerance = 1e-9 * (D + p + W);
  // The end line's reach: as drawn (10 x W either side of N), at least twice its cut between the lines.
  const double endReach = std::max(10 * W, 2 * Distance2D(&KE[0], &FE[0]));
  const double reach = 10 * (D + p + s + W) / sine;

  sPoint foot, near0, far0, tangent;
  if (!FindCurvedSegmentStart(row, v, side, theta, q, &rest.P, &nearLine.P, &farLine.P, &foot, &near0, &far0,
                              &tangent))
    return 0;
  // Stepping on the line inside the curve: the far line when the curve turns towards the far side.
  const bool onFar = v->Bulge != 0 && ((farOffset < nearOffset) == (v->Bulge > 0));
  const sPLine *stepLine = onFar ? &farLine.P : &nearLine.P;

  // Moves the boundary (its points on the near and far lines) by a chord of the given true width on the
  // stepping line. False when the row or the lines end, or an oblique chord cannot be solved.
  auto step = [&](double width, sPoint *nearPoint, sPoint *farPoint) {
    if (width <= 0) return true;
    const sPoint from = onFar ? *farPoint : *nearPoint;
    sPoint at;
    const sPLineVertex *segment = nullptr;
    if (!ProjectPointOntoPolylineOrNearVertex(stepLine, from, false, at, segment, nullptr, nullptr) || !segment)
      return false;
    sPoint direction, to;
    if (!NearestRowPointTangent(&rest.P, from, &at, &direction)) return false;
    double chord = width;
    if (oblique) {
      const sPLineVertex *after = segment->Next;
      if (!after) return false;
      // The current line's own angle to the tangent here (the first line was aimed at its foot's).
      double radius = 0, angle = LineAngle(nearPoint, farPoint) - PointToPolarAngleXY(&direction);
      chord = SolveObliqueBayChordOnArc(segment->Point, after->Point, segment->Bulge, width, &radius, &angle);
      if (!(chord > 0)) return false;
    }
    const sPLineVertex *found = nullptr;
    if (!PointOnPolylineAtStraightLineDistanceFromExistingPoint(from, segment, chord, to, false, found, &direction,
                                                                nullptr, false, nullptr))
      return false;
    sPoint rowPoint;
    if (!NearestRowPointTangent(&rest.P, to, &rowPoint, &direction)) return false;
    return BoundaryPoints(to, PointToPolarAngleXY(&direction) + theta, reach, &nearLine.P, &farLine.P, nearPoint,
                          farPoint);
  };

  int32_t placed = 0;
  double remembered[2] = {0, 0};
  const double minTotal = ParkingMinBayTotal(row);
  const double toTrue = oblique ? sine : 1.0;  // along-kerb zone widths back to true widths
  for (int32_t k = 1; k <= kMostBays; ++k) {
    // The bay of each side laid here; a matched position is as wide as its wider bay and zones.
    double kept[2] = {remembered[0], remembered[1]};
    ZonedBay z[2] = {};
    double a = 0, w = 0, b = 0;
    for (int32_t i = 0; i < (matched ? 2 : 1); ++i) {
      const int32_t bs = matched ? i : side;
      z[i] = ZoneBay(row, bs, v->Number, k, &kept[i]);
      a = std::max(a, z[i].A), w = std::max(w, z[i].Dims.Width), b = std::max(b, z[i].B);
    }
    if (!std::isfinite(w) || w / (oblique ? sine : 1.0) + a + b < minTotal) break;
    sPoint near1 = near0, far1 = far0;
    if (!step(a * toTrue, &near1, &far1)) break;
    const sPoint n0 = near1, f0 = far1;
    if (!step(w, &near1, &far1)) break;
    const sPoint points[4] = {n0, f0, near1, far1};
    bool fits = true;
    for (int32_t i = 0; i < ends; ++i)
      fits = fits && CheckCurvedBayFits(points, 4, KE[i], FE[i], endTangent, endOffset[i], endReach, fitTolerance);
    if (!fits) break;
    if (matched) {
      // Each side's bay runs from its kerb line across to its far edge: side 0 to Lf, side 1 to R.
      sPoint inner[2][2];
      for (int32_t line = 0; line < 2; ++line) {
        const sPoint &n = line ? near1 : n0, &fa = line ? far1 : f0;
        const sPoint middle{(n.x + fa.x) / 2, (n.y + fa.y) / 2, (n.z + fa.z) / 2};
        if (!BoundaryPoints(middle, LineAngle(&n, &fa), reach, &kerb[0].P, &kerb[1].P, &inner[line][0],
                            &inner[line][1]))
          return placed;
      }
      for (int32_t i = 0; i < 2; ++i) {
        ParkingBayDetails *bay = i == 0 ? CreateCurvedParkingBay(row, inner[0][0], f0, inner[1][0], far1)
                                        : CreateCurvedParkingBay(row, inner[0][1], n0, inner[1][1], near1);
        if (!bay) return placed;
        SetParkingBayPlace(bay, row, v, i, k, z[i]);
        ++placed;
      }
    } else {
      ParkingBayDetails *bay = CreateCurvedParkingBay(row, n0, f0, near1, far1);
      if (!bay) break;
      SetParkingBayPlace(bay, row, v, side, k, z[0]);
      ++placed;
    }
    remembered[0] = kept[0], remembered[1] = kept[1];
    near0 = near1, far0 = far1;
    if (!step(b * toTrue, &near0, &far0)) break;
  }
  return placed;
}

}  // namespace

bool MakeRowPolyline(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, sPLine *out) {
  if (!row || !vertex || !out) return false;
  out->Drop();
  for (const RowVertex *v = vertex; v; v = NextVertex(v))
    if (!out->Add(&v->Point, NextVertex(v) && std::fabs(v->Bulge) > kFlatBulge ? v->Bulge : 0.0, 0, 0, nullptr))
      return false;
  return out->Vertexes() >= 2;
}

bool IsParkingVertexJoinTangential(const ParkingVertexDetails *vertex, double *prevDistance, double *nextDistance) {
  const RowVertex *prev = PrevVertex(vertex), *next = NextVertex(vertex);
  if (!vertex || !prev || !next) return false;
  if (prevDistance) *prevDistance = Distance2D(&prev->Point, &vertex->Point);
  if (nextDistance) *nextDistance = Distance2D(&vertex->Point, &next->Point);
  return PolylineVertexJoinTangentialSPoint(&prev->Point, &vertex->Point, &next->Point, prev->Bulge, vertex->Bulge);
}

bool NearestRowPointTangent(const sPLine *rest, const sPoint &point, sPoint *nearest, sPoint *tangent) {
  if (!rest || !nearest || !tangent) return false;
  const sPLineVertex *segment = nullptr;
  if (!ProjectPointOntoPolylineOrNearVertex(rest, point, false, *nearest, segment, nullptr, nullptr) || !segment ||
      !segment->Next)
    return false;
  return PolylineSegmentPointTangentN(segment, segment->Next, nearest, tangent);
}

bool FindCurvedSegmentStart(ParkingRowDetails *row, ParkingVertexDetails *vertex, int32_t side, double theta,
                            double q, const sPLine *rest, const sPLine *nearLine, const sPLine *farLine, sPoint *foot,
                            sPoint *nearPoint, sPoint *farPoint, sPoint *tangent) {
  if (!row || !vertex || !rest || !nearLine || !farLine || !foot || !nearPoint || !farPoint || !tangent) return false;
  const double sine = std::fabs(std::sin(theta));
  if (!(sine > 0)) return false;
  double reach = 0;
  for (const sPLine *line : {nearLine, farLine}) {
    sPoint start;
    if (GetsPLineEndPoint(line, false, &start)) reach = std::max(reach, Distance2D(&start, &vertex->Point));
  }
  reach = 10 * (reach + q + 1) / sine;
  // Bays run on across a tangent joint from the previous segment's last bay of the side.
  const RowVertex *prev = PrevVertex(vertex);
  if (vertex->Tangential && prev) {
    if (const ParkingBayDetails *last = FindParkingBayBackwards(row, side, prev, 0, 0)) {
      const ParkingBayEnd &line = last->Ends[1];
      sPoint rowPoint;
      if (!NearestRowPointTangent(rest, line.Point, &rowPoint, tangent)) return false;
      *foot = line.Point;
      vertex->Tangential = 1;
      return BoundaryPoints(line.Point, line.Angle, reach, nearLine, farLine, nearPoint, farPoint);
    }
  }
  sPoint rowPoint;
  sPLineVertex *segment = nullptr;
  if (!GetPointAtDistanceAlongsPLine(rest, GetParkingSegmentStartOffset(row, side, vertex), &rowPoint, &segment,
                                     false) ||
      !segment || !segment->Next || !PolylineSegmentPointTangentN(segment, segment->Next, &rowPoint, tangent))
    return false;
  const double angle = PointToPolarAngleXY(tangent) + theta;
  *foot = Along(rowPoint, q, angle);
  return BoundaryPoints(*foot, angle, reach, nearLine, farLine, nearPoint, farPoint);
}

bool GetCurvedSegmentEndLines(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, double width,
                              int32_t sideZero, const sPLine *left, const sPLine *right, sPoint *nearPoint,
                              sPoint *farPoint) {
  const RowVertex *next = NextVertex(vertex);
  if (!row || !next || !left || !right || !nearPoint || !farPoint) return false;
  sPoint t;
  PolylineSegmentTangentSPoint(&vertex->Point, &next->Point, vertex->Bulge, false, &t);
  const double a = sideZero ? StdAngle(row->Sides[0].EndCurbAngle) : GEN_PI - StdAngle(row->Sides[1].EndCurbAngle);
  const double angle = PointToPolarAngleXY(&t) + a;
  const sPoint l1 = Along(next->Point, -10 * width, angle), l2 = Along(next->Point, 10 * width, angle);
  sPoint onRight, onLeft;
  if (!IntersectLineAndPolylineOrExtendedPolylineEndSegment(right, &l1, &l2, &next->Point, &onRight) ||
      !IntersectLineAndPolylineOrExtendedPolylineEndSegment(left, &l1, &l2, &next->Point, &onLeft))
    return false;
  *nearPoint = sideZero ? onRight : onLeft;
  *farPoint = sideZero ? onLeft : onRight;
  return true;
}

double SolveObliqueBayChordOnArc(const sPoint &start, const sPoint &end, double bulge, double width,
                                 double *rowRadius, double *angle) {
  if (!rowRadius || !angle || !(width > 0)) return -1;
  double radius = 0;
  if (bulge != 0 && !RadiusFromPolylineSegmentEndPointsAndBulge(&start, &end, bulge, &radius)) return -1;
  radius = std::fabs(radius);
  *rowRadius = radius;
  const double turn = bulge > 0 ? 1.0 : -1.0;  // the chord turns towards the centre
  // The chord c leaves the tangent at asin(c / 2r); its end lies c |sin(theta - that)| from the line.
  double c = width / std::fabs(std::sin(*angle));
  if (!std::isfinite(c)) return -1;
  for (int32_t i = 0; i < kChordSteps; ++i) {
    const double lean = radius > 0 ? turn * std::asin(std::min(1.0, c / (2 * radius))) : 0.0;
    // The chord must stay on the line's own side: leaning past it, no bay of this width fits.
    const double sine = std::sin(*angle - lean) * (std::sin(*angle) < 0 ? -1 : 1);
    if (!(sine > 0)) return -1;
    const double next = width / sine;
    if (!std::isfinite(next)) return -1;
    if (std::fabs(next - c) <= kChordTolerance * next) return next;
    c = next;
  }
  return -1;
}

int32_t CheckCurvedBayFits(const sPoint *points, int32_t count, const sPoint &KE, const sPoint &FE,
                           const sPoint &endTangent, double endOffset, double reach, double tolerance) {
  if (!points || count < 1) return 0;
  // u along the end line, n its normal pointing forward along the row.
  double ux = FE.x - KE.x, uy = FE.y - KE.y;
  const double length = std::hypot(ux, uy);
  if (!(length > 0)) return 0;
  ux /= length, uy /= length;
  double nx = -uy, ny = ux;
  if (nx * endTangent.x + ny * endTangent.y < 0) nx = -nx, ny = -ny;
  const double limit = -endOffset * (nx * endTangent.x + ny * endTangent.y) + tolerance;
  for (int32_t i = 0; i < count; ++i) {
    const double dx = points[i].x - KE.x, dy = points[i].y - KE.y;
    // Beside the end line's reach a point is elsewhere on a long curve (a semicircle's start lies beyond
    // the end line's infinite extension), not past the end.
    if (std::fabs(dx * ux + dy * uy) > reach) continue;
    if (!(dx * nx + dy * ny <= limit)) return 0;
  }
  return 1;
}

ParkingBayDetails *CreateCurvedParkingBay(ParkingRowDetails *row, const sPoint &line0Start, const sPoint &line0End,
                                          const sPoint &line1Start, const sPoint &line1End) {
  ParkingBayDetails *bay = row ? CreateParkingBayDetails(row) : nullptr;
  if (!bay) return nullptr;
  const sPoint *ends[2][2] = {{&line0Start, &line0End}, {&line1Start, &line1End}};
  for (int32_t i = 0; i < 2; ++i) {
    bay->Ends[i].Point = *ends[i][0];
    bay->Ends[i].Length = Distance2D(ends[i][0], ends[i][1]);
    bay->Ends[i].Angle = LineAngle(ends[i][0], ends[i][1]);
  }
  return bay;
}

int32_t LayoutCurvedSegmentBays(ParkingRowDetails *row, ParkingVertexDetails *vertex, int32_t sideZero,
                                int32_t matched) {
  // A matched run lays both sides from side 0's lines; side 1 has nothing left to lay.
  if (matched) return sideZero ? LayoutCurvedRun(row, vertex, 0, CurvedKind::Matched) : 0;
  return LayoutCurvedRun(row, vertex, sideZero ? 0 : 1, CurvedKind::Side);
}

int32_t LayoutCurvedSegmentBothSides(ParkingRowDetails *row, ParkingVertexDetails *vertex) {
  const int32_t first = LayoutCurvedSegmentBays(row, vertex, 1, 0);
  if (first < 0) return -1;
  const int32_t second = LayoutCurvedSegmentBays(row, vertex, 0, 0);
  return second < 0 ? -1 : first + second;
}

int32_t LayoutCurvedMatchedBays(ParkingRowDetails *row, ParkingVertexDetails *vertex) {
  if (!row || !row->Sides[0].Enabled || !row->Sides[1].Enabled) return LayoutCurvedSegmentBothSides(row, vertex);
  const int32_t first = LayoutCurvedSegmentBays(row, vertex, 1, 1);
  if (first < 0) return -1;
  const int32_t second = LayoutCurvedSegmentBays(row, vertex, 0, 1);
  return second < 0 ? -1 : first + second;
}

int32_t LayoutCurvedCentredBays(ParkingRowDetails *row, ParkingVertexDetails *vertex) {
  if (!row || GetParkingRowInterlockMode(row) != 3) return 0;
  return LayoutCurvedRun(row, vertex, 0, CurvedKind::Centred);
}
