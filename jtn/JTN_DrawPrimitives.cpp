/*
** The emitters of the junction painters (jtn/JTN_DRAW.h): polylines as straight runs and true arcs, arcs
** through three points, circles, filled boxes, rows of dots and studs, zebra stripes, rows of triangles
** and the spiral-point marker, each handed to the drawing context as its primitives. Owns no record.
**
** Surprising on purpose:
**   - A triangle row is only drawn when at least one tooth fits: the spacing is spread by dividing by the
**     number of teeth, so that number is tested first.
**   - Counts of dots and stripes come from lengths: they are bounded, so that a tiny spacing cannot run
**     the drawing for ever.
*/
#include "jtn/JTN_DRAW.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "db/DB_StandardObject.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_CALC.h"
#include "rpt/RPT_HATCH.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

constexpr double kFarZ = 1e8;               // a larger |z| after an arc is no elevation
constexpr double kArcMinimumChordMm = 5.0;  // closer arc ends give a line
constexpr double kRecoveryToleranceMm = 1e-3;  // how far a drawn vertex may stand off a recovered arc or straight
constexpr int32_t kDotCirclePoints = 16;
constexpr int32_t kMostRepeats = 100000;    // dots, stripes or teeth of one row
constexpr double kCountSlack = 1e-6;        // of a count of spacings
constexpr int32_t kWhiteColourCode = 7;
constexpr double kStudFirstOffsetMetres = 0.5;
constexpr double kStudDiameterMetres = 0.1;
constexpr double kStudSpacingMetres = 0.6;

sPoint Along(const sPoint &p, double distance, double angle) {
  sPoint out{};
  VectorEnd(&p, distance, angle, &out);
  return out;
}

bool Stopped(const DoFuncData *context) { return context && context->Aborted; }

const Junction *JunctionOfEntity(const MelbrinCadEntity *entity) {
  return entity && IsJunctionObject(entity) ? static_cast<const Junction *>(entity) : nullptr;
}

// The work polyline becomes the points.
void PutWork(DoFuncData *context, std::initializer_list<sPoint> points) {
  DropsPLineVertexList(&context->OutlineCache[0]);
  for (const sPoint &p : points) context->OutlineCache[0].Add(&p, 0.0, 0, 0, nullptr);
}

// The work polyline emitted with the fill flag as given, the context's own put back after.
int32_t EmitWorkFilled(DoFuncData *context, bool closed, bool fill) {
  const int32_t keptFill = context->Filled;
  context->Filled = fill ? 1 : 0;
  const int32_t status = EmitJunctionWorkPolyline(context, closed);
  context->Filled = keptFill;
  return status;
}

int32_t EmitArc(DoFuncData *context, const sPoint &start, const sPoint &mid, const sPoint &end) {
  sPoint centre{};
  double radius = 0.0, a0 = 0.0, a1 = 0.0;
  if (!ThreePointArcCentreRadiusAngles(&start, &mid, &end, &centre, &radius, &a0, &a1, nullptr)) {
    PutWork(context, {start, end});
    return EmitJunctionWorkPolyline(context, false);
  }
  context->Kind = DOFUNC_Arc;
  context->ArcCentre = centre;
  context->ArcRadius = radius;
  context->ArcStartAngle = a0;
  context->ArcEndAngle = a1;
  context->ArcStartPoint = start;
  context->ArcMidPoint = mid;
  context->ArcEndPoint = end;
  return context->Callback ? context->Callback(context) : 1;
}

// The run of straight points as an open polyline without its repeated points (a closed outline's last
// point may repeat its first); a run of one point draws nothing.
void EmitRun(DoFuncData *context, sPLine *run) {
  sPLine distinct;
  for (const sPLineVertex *v = run->GetFirstVertex(); v; v = v->Next) {
    const sPLineVertex *last = distinct.GetLastVertex();
    if (!last || last->Point.x != v->Point.x || last->Point.y != v->Point.y || last->Point.z != v->Point.z)
      distinct.Add(&v->Point, 0.0, 0, 0, nullptr);
  }
  if (distinct.Vertexes() >= 2 && !Stopped(context)) {
    context->Kind = DOFUNC_Polyline;
    context->Polyline = &distinct;
    context->Closed = 0;
    if (context->Callback) context->Callback(context);
    context->Polyline = nullptr;
  }
  distinct.Drop();
  DropsPLineVertexList(run);
}

// ---- Arcs from their chords ----

constexpr double kMostChordTurn = 0.35;    // radians a chord of a stepped arc turns at most (20 degrees)
constexpr size_t kFewestArcChords = 3;     // an arc is made of at least this many chords
constexpr size_t kFewestLineChords = 2;    // a straight piece of at least this many
constexpr double kStraightSagittas = 10.0; // tolerances an arc must stand off its chord by

struct PlanVertex {
  sPoint p;
  double bulge;
};

double PlanGap(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The vertices i..j lie on the straight from i to j within tol, in order along it.
bool FitsLine(const std::vector<PlanVertex> &v, size_t i, size_t j, double tol) {
  const sPoint &a = v[i].p, &b = v[j].p;
  const double length = PlanGap(a, b);
  if (!(length > tol)) return false;
  const double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
  double along = 0.0;
  for (size_t k = i + 1; k < j; ++k) {
    const double dx = v[k].p.x - a.x, dy = v[k].p.y - a.y;
    const double s = dx * ux + dy * uy;
    if (std::fabs(dx * uy - dy * ux) > tol || s < along - tol || s > length + tol) return false;
    along = std::max(along, s);
  }
  return true;
}

// The vertices i..j lie on one circle within tol, each chord turning the same way by at most
// kMostChordTurn, less than a whole turn in all and standing clear of the straight from i to j. The
// sweep (radians, anticlockwise positive) goes to *sweep.
bool FitsArc(const std::vector<PlanVertex> &v, size_t i, size_t j, double tol, double *sweep) {
  const sPoint &a = v[i].p, &m = v[(i + j) / 2].p, &b = v[j].p;
  // The centre relative to a, from the two chords a-m and a-b.
  const double mx = m.x - a.x, my = m.y - a.y, bx = b.x - a.x, by = b.y - a.y;
  const double det = 2.0 * (mx * by - my * bx);
  if (det == 0.0) return false;
  const double mm = mx * mx + my * my, bb = bx * bx + by * by;
  const double cx = (by * mm - my * bb) / det, cy = (mx * bb - bx * mm) / det;
  const double r = std::hypot(cx, cy);
  if (!std::isfinite(r)) return false;
  const sPoint c{a.x + cx, a.y + cy, 0.0};
  double total = 0.0, sense = 0.0;
  for (size_t k = i; k <= j; ++k) {
    const double ox = v[k].p.x - c.x, oy = v[k].p.y - c.y;
    if (std::fabs(std::hypot(ox, oy) - r) > tol) return false;
    if (k == j) break;
    const double nx = v[k + 1].p.x - c.x, ny = v[k + 1].p.y - c.y;
    const double turn = std::atan2(ox * ny - oy * nx, ox * nx + oy * ny);
    if (sense == 0.0) sense = turn > 0.0 ? 1.0 : -1.0;
    if (!(turn * sense > 0.0) || std::fabs(turn) > kMostChordTurn) return false;
    total += turn;
  }
  if (!(std::fabs(total) < GEN_TWO_PI - kMostChordTurn)) return false;
  const double half = std::min(std::fabs(total), GEN_PI) / 2.0;
  if (!(r * (1.0 - std::cos(half)) > kStraightSagittas * tol)) return false;
  *sweep = total;
  return true;
}

// The furthest j in i + fewest .. end for which fits(i, j) holds, found by doubling and halving; 0 when
// even the shortest does not fit.
template <typename Fits>
size_t FurthestFit(size_t i, size_t end, size_t fewest, Fits fits) {
  if (i + fewest > end || !fits(i + fewest)) return 0;
  size_t good = i + fewest, step = fewest;
  while (good + step <= end && fits(good + step)) {
    good += step;
    step *= 2;
  }
  for (size_t bad = std::min(good + step, end + 1); bad - good > 1;) {
    const size_t mid = good + (bad - good) / 2;
    (fits(mid) ? good : bad) = mid;
  }
  return good;
}

bool HasBulge(const sPLine *polyline) {
  for (const sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->Next)
    if (v->Bulge != 0.0) return true;
  return false;
}

// The polyline's arcs, its own and those found in its chords, as true arcs and its straights as open
// polylines, with the current record; while the junction is dragged only its own arcs.
int32_t DrawTrueCurve(DoFuncData *context, MelbrinCadEntity *entity, const sPLine *polyline) {
  sPLine drawn;
  if (IsJunctionBeingDragged(JunctionOfEntity(entity)))
    CopysPline(&drawn, polyline, __FILE__, __LINE__, false, nullptr, nullptr);
  else
    RecoverPolylineArcs(polyline, kRecoveryToleranceMm * MelbrinCadEntity::_1mm(entity), &drawn);
  const int32_t status = DrawPolylineAsLinesAndArcs(context, entity, &drawn);
  drawn.Drop();
  return status;
}

}  // namespace

void RecoverPolylineArcs(const sPLine *polyline, double tolerance, sPLine *out) {
  if (!out) return;
  DropsPLineVertexList(out);
  if (!polyline || !polyline->GetFirstVertex()) return;
  out->Closed = polyline->Closed;
  std::vector<PlanVertex> v;
  for (const sPLineVertex *p = polyline->GetFirstVertex(); p; p = p->Next) {
    const double bulge = std::isfinite(p->Bulge) ? p->Bulge : 0.0;
    // A repeated vertex closes a segment of no length: the one after it starts from the kept vertex.
    if (!v.empty() && PlanGap(v.back().p, p->Point) <= tolerance && std::fabs(v.back().p.z - p->Point.z) <= tolerance) {
      v.back().bulge = bulge;
      continue;
    }
    v.push_back({p->Point, bulge});
  }
  // A closed outline that ends on its first vertex keeps that end (its last segment may be an arc, and
  // the closing segment is drawn only when straight), put exactly on the first vertex.
  if (polyline->Closed && v.size() > 2 && PlanGap(v.back().p, v.front().p) <= tolerance &&
      std::fabs(v.back().p.z - v.front().p.z) <= tolerance) {
    v.back().p = v.front().p;
    v.back().bulge = 0.0;
  }
  if (!v.empty() && !polyline->Closed) v.back().bulge = 0.0;
  for (size_t i = 0; i < v.size();) {
    // The straight segments from i at i's level: the piece arcs and straights are sought in.
    size_t end = i;
    while (end + 1 < v.size() && v[end].bulge == 0.0 && std::fabs(v[end + 1].p.z - v[i].p.z) <= tolerance) ++end;
    double sweep = 0.0;
    const size_t line = FurthestFit(i, end, kFewestLineChords, [&](size_t j) { return FitsLine(v, i, j, tolerance); });
    const size_t arc = FurthestFit(i, end, kFewestArcChords, [&](size_t j) { return FitsArc(v, i, j, tolerance, &sweep); });
    // The furthest fit wins, the straight one on a tie.
    size_t next = i + 1;
    double bulge = v[i].bulge;
    if (arc > line && FitsArc(v, i, arc, tolerance, &sweep)) {
      next = arc;
      bulge = std::tan(sweep / 4.0);
    } else if (line > 0) {
      next = line;
      bulge = 0.0;
    }
    out->Add(&v[i].p, bulge, 0, 0, nullptr);
    i = next;
  }
}

JunctionDrawRecordScope::JunctionDrawRecordScope(DoFuncData *context, MelbrinCadEntity *entity, void *owner,
                                                 int32_t attributeID, int32_t colourOverride)
    : context_(context) {
  if (!context || attributeID == 0) return;
  kept_ = context->Attributes;
  keptStyle_ = context->CurrentStyle;
  filled_ = true;
  InitJunctionDrawRecord(context, entity, owner, attributeID, colourOverride, &record_);
}

JunctionDrawRecordScope::~JunctionDrawRecordScope() {
  if (!filled_) return;
  context_->Attributes = kept_;
  context_->CurrentStyle = keptStyle_;
}

int32_t EmitJunctionWorkPolyline(DoFuncData *context, bool closed) {
  sPLine *work = &context->OutlineCache[0];
  context->Kind = DOFUNC_Polyline;
  context->Polyline = work;
  context->Closed = closed ? 1 : 0;
  const int32_t status = context->Callback ? context->Callback(context) : 1;
  context->Polyline = nullptr;
  DropsPLineVertexList(work);
  return status;
}

int32_t DrawPolylineAsLinesAndArcs(DoFuncData *context, MelbrinCadEntity *entity, sPLine *polyline) {
  if (!context) return 1;
  if (Stopped(context)) return 0;
  if (!polyline || !polyline->GetFirstVertex()) return 1;
  const bool dragged = IsJunctionBeingDragged(JunctionOfEntity(entity));
  sPLine run;
  const sPLineVertex *held = nullptr;
  for (sPLineVertex *v = polyline->GetFirstVertex(); v && !Stopped(context); v = v->Next) {
    if (v->Bulge == 0.0) {
      const sPLineVertex *last = run.GetLastVertex();
      if (dragged && last && v->Next && Distance2DSQRD(&last->Point, &v->Point) <= 0.0) {
        held = v;
        continue;
      }
      if (held) run.Add(&held->Point, 0.0, 0, 0, nullptr);
      held = nullptr;
      run.Add(&v->Point, 0.0, 0, 0, nullptr);
      continue;
    }
    held = nullptr;
    run.Add(&v->Point, 0.0, 0, 0, nullptr);
    EmitRun(context, &run);
    sPLineVertex *next = v->Next;
    if (!next) break;
    if (std::fabs(next->Point.z) > kFarZ) next->Point.z = 0.0;
    sPoint mid{};
    if (BulgeArcMidPoint(&v->Point, &next->Point, v->Bulge, &mid, nullptr, nullptr))
      EmitArc(context, v->Point, mid, next->Point);
  }
  if (!Stopped(context)) {
    if (run.GetFirstVertex() && polyline->Closed) run.Add(&polyline->GetFirstVertex()->Point, 0.0, 0, 0, nullptr);
    EmitRun(context, &run);
  }
  run.Drop();
  return Stopped(context) ? 0 : 1;
}

int32_t DrawJunctionCurve(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner, int32_t attributeID,
                          sPLine *polyline) {
  if (Stopped(context)) return 0;
  if (!context || !polyline || !polyline->IsALine()) return 1;
  return DrawJunctionTrueCurve(context, entity, owner, attributeID, polyline);
}

int32_t DrawJunctionTrueCurve(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner, int32_t attributeID,
                              const sPLine *polyline) {
  if (Stopped(context)) return 0;
  if (!context || !polyline || !polyline->GetFirstVertex()) return 1;
  // While dragged a line goes out as it is: the arcs are sought only for the drawing that stays.
  if (IsJunctionBeingDragged(JunctionOfEntity(entity)) && !HasBulge(polyline))
    return DrawJunctionPolyline(context, entity, owner, attributeID, 0, polyline, nullptr);
  JunctionDrawRecordScope record(context, entity, owner, attributeID, 0);
  return DrawTrueCurve(context, entity, polyline);
}

int32_t DrawJunctionCurveHatched(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner,
                                 int32_t attributeID, int32_t colourOverride, sPLine *polyline,
                                 const JunctionHatchSpec *hatch) {
  if (Stopped(context)) return 0;
  if (!context || !polyline || !polyline->GetFirstVertex()) return 1;
  JunctionDrawRecordScope record(context, entity, owner, attributeID, colourOverride);
  if (DrawTrueCurve(context, entity, polyline) == 0) return 0;
  if (hatch && polyline->IsClosed()) {
    void *keptObject = context->DrawObject;
    context->DrawObject = entity;
    DropsPLineVertexList(&context->FirstLine);
    if (CopysPline(&context->FirstLine, polyline, __FILE__, __LINE__, false, nullptr, nullptr) == 1)
      HatchDwgPLine(context, 0, hatch->Angle, hatch->Spacing, hatch->ColourFactor);
    DropsPLineVertexList(&context->FirstLine);
    context->DrawObject = keptObject;
  }
  return Stopped(context) ? 0 : 1;
}

int32_t DrawJunctionPolylineIfValid(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner,
                                    int32_t attributeID, const sPLine *polyline) {
  if (Stopped(context)) return 0;
  if (!polyline || !polyline->IsALine()) return 1;
  return DrawJunctionPolyline(context, entity, owner, attributeID, 0, polyline, nullptr);
}

int32_t DrawJunctionOffsetPolyline(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner,
                                   int32_t attributeID, const sPLine *polyline, double d) {
  if (Stopped(context)) return 0;
  if (!polyline || !polyline->IsALine()) return 1;
  if (d == 0.0) return DrawJunctionPolyline(context, entity, owner, attributeID, 0, polyline, nullptr);
  sPLine offset;
  // The offset builder puts a positive distance on the right.
  if (CreateOffsetsPline(&offset, polyline, -d, true, false, false))
    DrawJunctionPolyline(context, entity, owner, attributeID, 0, &offset, nullptr);
  offset.Drop();
  return Stopped(context) ? 0 : 1;
}

void DrawJunctionArc3P(DoFuncData *context, MelbrinCadEntity *entity, void *owner, int32_t attributeID,
                       int32_t colourOverride, const sPoint *start, const sPoint *mid, const sPoint *end) {
  if (!context || Stopped(context) || !start || !mid || !end) return;
  JunctionDrawRecordScope record(context, entity, owner, attributeID, colourOverride);
  sPoint a{start->x, start->y, 0.0}, m{mid->x, mid->y, 0.0}, b{end->x, end->y, 0.0};
  if (Distance2D(&a, &b) < kArcMinimumChordMm * MelbrinCadEntity::_1mm(entity)) {
    PutWork(context, {*start, *end});
    EmitJunctionWorkPolyline(context, false);
    return;
  }
  if (entity && entity->HostData.DrivingConvention == kDriveLeftHand) std::swap(a, b);
  EmitArc(context, a, m, b);
}

int32_t DrawJunctionCircle(DoFuncData *context, MelbrinCadEntity *entity, void *owner, int32_t attributeID,
                           int32_t colourOverride, const sPoint *centre, double radius) {
  if (Stopped(context)) return 0;
  if (!context || !entity || !centre) return 1;
  JunctionDrawRecordScope record(context, entity, owner, attributeID, colourOverride);
  const int32_t keptFill = context->Filled;
  context->Filled = 0;
  context->Kind = DOFUNC_Circle;
  context->CircleCentre = *centre;
  context->CircleRadius = radius;
  if (context->Callback) context->Callback(context);
  context->Filled = keptFill;
  return Stopped(context) ? 0 : 1;
}

int32_t DrawJunctionQuad(DoFuncData *context, const sPoint *p1, const sPoint *p2, const sPoint *p3, const sPoint *p4,
                         EntityAttribDetails *record, int32_t colour, bool fill) {
  if (Stopped(context)) return 0;
  if (!context || !p1 || !p2 || !p3 || !p4) return -1;
  EntityAttribDetails *kept = context->Attributes;
  if (record) {
    record->Colour = colour;
    context->Attributes = record;
  }
  PutWork(context, {*p3, *p1, *p2, *p4});
  EmitWorkFilled(context, true, fill);
  if (fill && !Stopped(context)) {
    PutWork(context, {*p3, *p1, *p2, *p4});
    EmitWorkFilled(context, true, false);
  }
  context->Attributes = kept;
  return Stopped(context) ? 0 : 1;
}

int32_t DrawJunctionBox(DoFuncData *context, MelbrinCadEntity *entity, const sPoint *centre, int32_t attributeID,
                        double length, double width, double angle, bool fill) {
  if (Stopped(context)) return 0;
  if (!context || !centre) return -1;
  JunctionDrawRecordScope scope(context, entity, nullptr, attributeID, 0);
  EntityAttribDetails *record = scope.Record();
  sPoint corners[5] = {*centre};
  GetBoxCornerPoints(corners, angle, length, width);
  return DrawJunctionQuad(context, &corners[1], &corners[2], &corners[3], &corners[4], record, record->Colour, fill);
}

void DrawDotRow(DoFuncData *context, const sPoint *start, const sPoint *end, double firstOffset, double diameter,
                double spacing) {
  if (!context || Stopped(context) || !start || !end || !(spacing > 0.0)) return;
  const double a = CalcAngle(start, end), length = Distance2D(start, end) - firstOffset;
  // A row that holds a whole number of spacings exactly is not cut short by the rounding of the division.
  const double count = std::trunc(length / spacing + 1.0 + kCountSlack);
  if (!(count >= 1.0)) return;
  const int32_t n = count > kMostRepeats ? kMostRepeats : int32_t(count);
  const double step = length / n;
  const int32_t keptFill = context->Filled;
  for (int32_t i = 0; i < n && !Stopped(context); ++i) {
    const sPoint centre = Along(*start, firstOffset + i * step, a);
    DropsPLineVertexList(&context->OutlineCache[0]);
    sPLineFromCircle(&context->OutlineCache[0], &centre, diameter / 2.0, kDotCirclePoints, true);
    EmitWorkFilled(context, true, true);
  }
  DropsPLineVertexList(&context->OutlineCache[0]);
  context->Filled = keptFill;
  context->Closed = 0;
}

void DrawStudRows(DoFuncData *context, MelbrinCadEntity *entity, const sPLine *lineA, const sPLine *lineB,
                  int32_t attributeID) {
  if (!context || Stopped(context)) return;
  JunctionDrawRecordScope record(context, entity, nullptr, attributeID, 0);
  const double m = MelbrinCadEntity::_1m(entity);
  for (const sPLine *line : {lineA, lineB}) {
    if (!line || !line->GetFirstVertex()) continue;
    DrawDotRow(context, &line->GetFirstVertex()->Point, &line->GetLastVertex()->Point, kStudFirstOffsetMetres * m,
               kStudDiameterMetres * m, kStudSpacingMetres * m);
  }
}

void DrawCrossingPattern(DoFuncData *context, MelbrinCadEntity *entity, int32_t type, const sPLine *lineA,
                         const sPLine *lineB, double angle, double width, double spacing, double side,
                         int32_t attributeID) {
  if (!context || Stopped(context) || !lineA || !lineB || !lineA->GetFirstVertex() || !lineB->GetFirstVertex())
    return;
  if (type == 1)
    DrawZebraStripes(context, entity, lineA, lineB, angle, width, spacing, side, attributeID);
  else if (type >= 2 && type <= 5)
    DrawStudRows(context, entity, lineA, lineB, attributeID);
  DropsPLineVertexList(&context->OutlineCache[0]);
  context->Filled = 0;
  context->Closed = 0;
}

void DrawZebraStripes(DoFuncData *context, MelbrinCadEntity *entity, const sPLine *lineA, const sPLine *lineB,
                      double angle, double width, double spacing, double side, int32_t attributeID) {
  if (!context || Stopped(context) || !lineA || !lineB || !lineA->GetFirstVertex() || !lineB->GetFirstVertex())
    return;
  JunctionDrawRecordScope record(context, entity, nullptr, attributeID, 0);
  if (context->Attributes) context->Attributes->Colour = GetRGBColour(kWhiteColourCode);
  const sPoint a0 = lineA->GetFirstVertex()->Point, a1 = lineA->GetLastVertex()->Point;
  const sPoint b0 = lineB->GetFirstVertex()->Point, b1 = lineB->GetLastVertex()->Point;
  sPoint P = a0, Q = b0, R = b1, S = a1;
  if (angle < 0.0) {
    P = b0, Q = a0, R = a1, S = b1;
    width = -width;
  }
  if (!(spacing > 0.0)) return;
  const double d = std::max(Distance2D(&P, &R), Distance2D(&S, &Q));
  const double count = std::trunc(d / spacing);
  if (!(count > 1.0)) return;
  const int32_t n = count > kMostRepeats ? kMostRepeats : int32_t(count);
  const int32_t side0 = SideOfLine(&P, &Q, &R);
  const double dir = CalcAngle(&R, &Q), perp = dir + side * GEN_HALF_PI;
  for (int32_t i = 1; i < n && !Stopped(context); i += 2) {
    const sPoint s1 = Along(R, i * spacing, dir), s2 = Along(s1, spacing, dir);
    sPoint t1 = Along(s1, width, perp), t2 = Along(s2, width, perp);
    bool inside = false;
    for (const sPoint &p : {s1, s2, t2, t1}) inside = inside || SideOfLine(&P, &Q, &p) == side0;
    if (!inside) continue;
    sPoint x{};
    if (CalcIntersectionPt(P, S, s1, t1, &x) == 0) t1 = x;
    if (CalcIntersectionPt(P, S, s2, t2, &x) == 0) t2 = x;
    if (LinesIntersectWithinLength(&P, &Q, &s2, &t2, nullptr) || LinesIntersectWithinLength(&P, &Q, &s1, &t1, nullptr))
      continue;
    if (SideOfLine(&s1, &t1, &P) != SideOfLine(&s2, &t2, &P) || SideOfLine(&s1, &t1, &Q) != SideOfLine(&s2, &t2, &Q))
      continue;
    bool movedT1 = false, movedT2 = false;
    if (LinesIntersectWithinLength(&S, &R, &s2, &t2, &x)) t2 = x, movedT2 = true;
    if (LinesIntersectWithinLength(&S, &R, &s1, &t1, &x)) t1 = x, movedT1 = true;
    if (movedT1 && !movedT2)
      PutWork(context, {s1, s2, t2, S, t1});
    else
      PutWork(context, {s1, s2, t2, t1});
    EmitWorkFilled(context, true, true);
  }
}

bool DrawTriangleRow(DoFuncData *context, const sPoint *start, const sPoint *end, double b, double h, double g,
                     double e) {
  if (!context || Stopped(context) || !start || !end) return true;
  const double a = CalcAngle(start, end), d = Distance2D(start, end), pitch = b + g;
  if (!(pitch > 0.0)) return true;
  const double count = std::trunc((d - 2.0 * g) / pitch) - 1.0;
  if (!(count >= 1.0)) return true;
  const int32_t n = count > kMostRepeats ? kMostRepeats : int32_t(count);
  const int32_t keptFill = context->Filled;
  context->Filled = 1;
  if (context->Attributes) context->Attributes->LineWeightEntry = nullptr;
  double margin = (d - n * pitch) / 2.0 + g / n;
  if (margin > g) {
    g = g + (margin - g) / n;
    margin = margin - g;
  }
  sPoint p = Along(Along(*start, margin, a), e, a + GEN_HALF_PI);
  sPLine tooth;
  for (int32_t i = 0; i < n && !Stopped(context); ++i) {
    const sPoint apex = Along(Along(p, b / 2.0, a), h, a + GEN_HALF_PI), far = Along(p, b, a);
    DropsPLineVertexList(&tooth);
    tooth.Closed = 1;
    for (const sPoint &q : {p, apex, far}) tooth.Add(&q, 0.0, 0, 0, nullptr);
    DrawJunctionPolyline(context, nullptr, nullptr, 0, 0, &tooth, nullptr);
    p = Along(far, g, a);
  }
  tooth.Drop();
  context->Filled = keptFill;
  return true;
}

void DrawSpiralPointMarker(DoFuncData *context, const sPoint *point, double angle, double length, double width) {
  if (!context || Stopped(context) || !point) return;
  const sPoint P = *point;
  const double h = length / 2.0, q = width / 8.0, a = angle;
  const sPoint A = Along(P, h, a), C = Along(P, width / 2.0, a + GEN_HALF_PI), D = Along(P, width / 2.0, a - GEN_HALF_PI),
               E = Along(P, h, a + GEN_PI);
  PutWork(context, {Along(A, q, a - GEN_HALF_PI), Along(A, q, a + GEN_HALF_PI), A, P, C, Along(C, -q, a), Along(C, q, a),
                    C, P, D, Along(D, -q, a), Along(D, q, a), D, P, E, Along(E, q, a + GEN_HALF_PI),
                    Along(E, q, a - GEN_HALF_PI)});
  EmitWorkFilled(context, false, false);
}
