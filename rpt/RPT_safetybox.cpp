/*
** The aircraft safety box (see RPT_safetybox.h): the corner search over the aircraft's plan outline,
** the box itself, and the outline kind -33 that puts it among a safety-box sub-report's outlines.
**
** The outline points are held in one growing array, whatever their number.
*/
#include "rpt/RPT_safetybox.h"

#include "clay/CLAY_REPORTS.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STATUS.h"
#include "general/GEN_INTERSECT.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kMinOutlinePoints = 17;      // 16 points or fewer make no box
constexpr double kSharpRightTurn = -0.1;       // cross product of two unit edge vectors
constexpr double kRootClearOfEnd = 1.0;        // drawing units, kept as the rule was made
constexpr double kSameRootHeight = 0.01;       // of the tip-to-nose span in y
constexpr double kRootFurtherBack = 0.10;      // of the same span
constexpr double kEdgeExtension = 1000.0;      // the leading edge's last edge, lengthened
constexpr int32_t kShapeGroupBodyOutline = -2;
constexpr int32_t kShapeGroupDetailedOutline = -13;

// The walk from i to j runs upwards when (|i - j| < n/2) equals (i < j).
bool WalksUp(int32_t i, int32_t j, int32_t n) { return (std::abs(i - j) < n / 2) == (i < j); }
int32_t Step(int32_t k, bool up, int32_t n) { return up ? (k + 1) % n : (k + n - 1) % n; }
bool Inside(int32_t i, int32_t n) { return i >= 0 && i < n; }

// The unit vector from one point to another; zero for coincident points, so that a repeated point
// makes no turn.
sPoint UnitVector(const sPoint &from, const sPoint &to) {
  const double dx = to.x - from.x, dy = to.y - from.y, l = std::hypot(dx, dy);
  return l > 0.0 ? sPoint{dx / l, dy / l, 0.0} : sPoint{0.0, 0.0, 0.0};
}

// The horizontal line at height y, given by two points spanning the outline's length.
void HorizontalLine(double y, double x0, double x1, sPoint line[2]) {
  line[0] = sPoint{x0, y, 0.0};
  line[1] = sPoint{x1 == x0 ? x0 + 1.0 : x1, y, 0.0};
}

}  // namespace

int32_t CollectOutlinePoints(const sPLine *outline, std::vector<sPoint> *points) {
  if (!points) return 0;
  points->clear();
  if (!outline) return 0;
  // Sound behaviour: a point repeating the one before it (a closed line's repeated first point above
  // all) is an edge of no length, which has no direction and would hide the corner it sits on.
  auto same = [](const sPoint &a, const sPoint &b) { return a.x == b.x && a.y == b.y; };
  for (const sPLineVertex *v = outline->GetFirstVertex(); v; v = v->NextVertex())
    if (points->empty() || !same(points->back(), v->Point)) points->push_back(v->Point);
  if (points->size() > 1 && same(points->back(), points->front())) points->pop_back();
  return int32_t(points->size());
}

OutlineExtremes FindOutlineExtremes(const std::vector<sPoint> &P) {
  OutlineExtremes e{0, 0, 0, 0};
  for (int32_t i = 1; i < int32_t(P.size()); ++i) {
    if (P[size_t(i)].x < P[size_t(e.Nose)].x) e.Nose = i;
    if (P[size_t(i)].x > P[size_t(e.Tail)].x) e.Tail = i;
    if (P[size_t(i)].y < P[size_t(e.MinY)].y) e.MinY = i;
    if (P[size_t(i)].y > P[size_t(e.Tip)].y) e.Tip = i;
  }
  return e;
}

int32_t FindWingRootPoint(const std::vector<sPoint> &P, int32_t i0, int32_t i1) {
  const int32_t n = int32_t(P.size());
  if (!Inside(i0, n) || !Inside(i1, n)) return -1;
  const bool up = WalksUp(i0, i1, n);
  int32_t last = -1, previous = -1;
  for (int32_t k = Step(i0, up, n); k != i1; k = Step(k, up, n)) {
    const sPoint &before = P[size_t(Step(k, !up, n))], &at = P[size_t(k)], &after = P[size_t(Step(k, up, n))];
    const sPoint in = UnitVector(before, at), out = UnitVector(at, after);
    const double cross = in.x * out.y - in.y * out.x;
    if (cross < kSharpRightTurn && std::hypot(at.x - P[size_t(i1)].x, at.y - P[size_t(i1)].y) > kRootClearOfEnd) {
      previous = last;
      last = k;
    }
  }
  if (last < 0) return i1;
  if (previous >= 0) {
    const double span = P[size_t(i0)].y - P[size_t(i1)].y;
    const sPoint &early = P[size_t(previous)], &late = P[size_t(last)];
    if (std::fabs(early.y - late.y) < kSameRootHeight * span && early.x - late.x > kRootFurtherBack * span)
      return previous;
  }
  return last;
}

int32_t FindLeadingEdgePoint(const std::vector<sPoint> &P, int32_t i0, int32_t a, int32_t i1) {
  const int32_t n = int32_t(P.size());
  if (!Inside(i0, n) || !Inside(a, n) || !Inside(i1, n)) return -1;
  const bool up = WalksUp(i0, i1, n);
  const sPoint &A = P[size_t(a)], &B = P[size_t(Step(a, !up, n))];
  const sPoint edge[2] = {A, sPoint{A.x + kEdgeExtension * (A.x - B.x), A.y + kEdgeExtension * (A.y - B.y), 0.0}};
  const sPoint &T = P[size_t(i0)];
  const sPoint tipLine[2] = {T, sPoint{T.x - kEdgeExtension, T.y, 0.0}};
  sPoint meet{};
  if (Intersect2Lines2D(edge, tipLine, &meet) == 0) return i0;
  int32_t best = i0;
  double bestDistance = 0.0;
  for (int32_t k = Step(i0, up, n); k != a && k != i0; k = Step(k, up, n)) {
    const double d = std::hypot(P[size_t(k)].x - meet.x, P[size_t(k)].y - meet.y);
    if (best == i0 || d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

int32_t FindHighestPointBetween(const std::vector<sPoint> &P, int32_t a, int32_t i1) {
  const int32_t n = int32_t(P.size());
  if (!Inside(a, n) || !Inside(i1, n)) return -1;
  const bool up = WalksUp(a, i1, n);
  int32_t best = a;
  double bestY = 0.0;
  for (int32_t k = a; k != i1; k = Step(k, up, n)) {
    if (P[size_t(k)].y > bestY) {
      best = k;
      bestY = P[size_t(k)].y;
    }
  }
  return best;
}

int32_t FindLeadingEdgeBulge(const std::vector<sPoint> &P, int32_t b, int32_t a) {
  const int32_t n = int32_t(P.size());
  if (!Inside(a, n) || !Inside(b, n)) return -1;
  const bool up = WalksUp(b, a, n);
  const sPoint &A = P[size_t(a)], &B = P[size_t(b)];
  const double dx = B.x - A.x, dy = B.y - A.y, l2 = dx * dx + dy * dy;
  int32_t best = a;
  double bestDistance = 0.0;
  if (l2 == 0.0) return a;
  for (int32_t k = b; k != a; k = Step(k, up, n)) {
    const sPoint &p = P[size_t(k)];
    const double t = ((p.x - A.x) * dx + (p.y - A.y) * dy) / l2;
    const double ox = p.x - (A.x + t * dx), oy = p.y - (A.y + t * dy);
    const double d = std::hypot(ox, oy);
    if (ox < 0.0 && d > bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

int32_t CalcAirCraftSafetyBox(sPLine *outline, sPLine *result, double nose, double cabin, double tail, double wing,
                              double wingTip) {
  if (!outline || !result || outline->Vertexes() < 2) return -1;
  DropsPLineVertexList(result);
  std::vector<sPoint> P;
  const int32_t n = CollectOutlinePoints(outline, &P);
  if (n < kMinOutlinePoints) return -1;

  const OutlineExtremes e = FindOutlineExtremes(P);
  const int32_t a = FindWingRootPoint(P, e.Tip, e.Nose);
  const int32_t b = FindLeadingEdgePoint(P, e.Tip, a, e.Nose);
  const int32_t c = FindHighestPointBetween(P, a, e.Nose);
  if (!Inside(a, n) || !Inside(b, n) || !Inside(c, n)) return -1;

  const sPoint &A = P[size_t(a)], &B = P[size_t(b)];
  const double l = std::hypot(B.x - A.x, B.y - A.y);
  // Sound behaviour: a leading edge of no length has no direction, so there is no wing line to offset.
  if (!(l > 0.0)) return -1;
  const sPoint d{(B.x - A.x) / l, (B.y - A.y) / l, 0.0};
  const sPoint m{-d.y, d.x, 0.0};
  const int32_t f = FindLeadingEdgeBulge(P, b, a);
  if (!Inside(f, n)) return -1;
  const sPoint &F = P[size_t(f)];
  const sPoint w0{F.x + wing * m.x, F.y + wing * m.y, 0.0};
  const sPoint wingLine[2] = {w0, sPoint{w0.x + l * d.x, w0.y + l * d.y, 0.0}};

  const double x0 = P[size_t(e.Nose)].x, x1 = P[size_t(e.Tail)].x;
  sPoint S{P[size_t(e.Nose)].x - nose, P[size_t(c)].y + cabin, 0.0};
  sPoint cabinLine[2], tipLine[2];
  HorizontalLine(S.y, x0, x1, cabinLine);
  HorizontalLine(P[size_t(e.Tip)].y + wingTip, x0, x1, tipLine);
  sPoint X1{}, X2{};
  // Sound behaviour: a cabin or wing-tip line parallel to the wing line meets it nowhere; no box is
  // made rather than one through an undefined corner.
  if (Intersect2Lines2D(cabinLine, wingLine, &X1) == 0) return -1;
  if (Intersect2Lines2D(tipLine, wingLine, &X2) == 0) return -1;
  X1 = sPoint{X1.x, S.y, 0.0};
  X2 = sPoint{X2.x, tipLine[0].y, 0.0};
  if (S.x > X1.x) S.x = X1.x;
  const sPoint U{P[size_t(e.Tail)].x + tail, P[size_t(e.Tip)].y + wingTip, 0.0};
  if (!(U.x >= X2.x && X2.y > S.y)) return -1;

  const sPoint ring[9] = {S, X1, X2, U, {U.x, -U.y, 0.0}, {X2.x, -X2.y, 0.0}, {X1.x, -X1.y, 0.0}, {S.x, -S.y, 0.0}, S};
  for (const sPoint &p : ring) {
    if (!result->Add(&p, 0.0, 0, 0, nullptr)) {
      DropsPLineVertexList(result);
      return -1;
    }
  }
  result->Closed = 1;
  return 1;
}

namespace {

// The one polyline of outlines, when there is exactly one and it has a vertex; else null.
ShapePolyLine *OnlyPolyLine(ShapeOutlines *outlines) {
  ShapePolyLine *only = nullptr;
  for (auto *h = static_cast<StructHeader *>(outlines->Records.Head); h; h = static_cast<StructHeader *>(h->Next)) {
    if (h->StructID != STRUCTID_ShapePolyLine) continue;
    if (only) return nullptr;
    only = reinterpret_cast<ShapePolyLine *>(h);
  }
  return only && only->VertexCount >= 1 ? only : nullptr;
}

int32_t OffsetOr(int32_t subReportOffset, int32_t vehicleDefault) {
  return subReportOffset != 0 ? subReportOffset : vehicleDefault;
}

}  // namespace

namespace {

// The null-terminated list of the vehicle's shape groups of type, units from the last to the first,
// a unit left out when it uses the same library unit as the one after it.
std::vector<ObjectMapEntry *> AircraftShapeGroups(LibraryFileDetails *library, SpineVehicle *vehicle, int32_t type) {
  std::vector<ObjectMapEntry *> groups;
  SpineUnit *units = SpineVehicleUnits(vehicle);
  for (int32_t i = vehicle->NumberOfSpines - 1; i >= 0; --i) {
    if (i + 1 < vehicle->NumberOfSpines && units[i].UnitOMID == units[i + 1].UnitOMID) continue;
    ObjectMapEntry *unit = FindObjectMapStruct(library, units[i].UnitOMID);
    if (!unit) continue;
    for (ObjectMapEntry *g = GetNextOrderedChild(library, unit, 1, STRUCTID_ShapeGroup, nullptr); g;
         g = GetNextOrderedChild(library, unit, 1, STRUCTID_ShapeGroup, g)) {
      const auto *group = static_cast<const ShapeGroup *>(g->Object);
      if (group && group->General.TypeID == type) groups.push_back(g);
    }
  }
  if (!groups.empty()) groups.push_back(nullptr);
  return groups;
}

}  // namespace

std::vector<ObjectMapEntry *> AircraftPlanOutlineGroups(LibraryFileDetails *library, SpineVehicle *vehicle) {
  if (!library || !vehicle) return {};
  std::vector<ObjectMapEntry *> groups = AircraftShapeGroups(library, vehicle, kShapeGroupBodyOutline);
  if (groups.empty()) groups = AircraftShapeGroups(library, vehicle, kShapeGroupDetailedOutline);
  return groups;
}

int32_t AddSafetyBoxOutline(PathHeader *path, SubReport_SafetyBox *settings, ShapeOutlines *outlines) {
  if (!path || !path->SpineVehicle || !path->VehicleData || !outlines) return 1;
  SpineVehicle *vehicle = path->SpineVehicle;
  SafetyReportOffsets offsets{};
  GetDefaultSafetyReportOffsets(path, &offsets);
  if (settings) {
    offsets.NoseOffest = OffsetOr(settings->NoseOffest, offsets.NoseOffest);
    offsets.TailOffest = OffsetOr(settings->TailOffest, offsets.TailOffest);
    offsets.CabinOffest = OffsetOr(settings->CabinOffest, offsets.CabinOffest);
    offsets.WingOffest = OffsetOr(settings->WingOffest, offsets.WingOffest);
    offsets.WingTipOffest = OffsetOr(settings->WingTipOffest, offsets.WingTipOffest);
  }
  std::vector<ObjectMapEntry *> groups = AircraftPlanOutlineGroups(path->VehicleData, vehicle);
  if (groups.empty()) return 1;

  ShapeOutlines *plan = nullptr;
  GetShapeOutLine(path, nullptr, nullptr, 0, 0, 0, OUTLINE_PlanBody, 0, groups.data(), nullptr, &plan);
  ShapePolyLine *body = plan ? OnlyPolyLine(plan) : nullptr;
  if (body) {
    sPLine outline, box;
    sPoint base{};
    PolarToPoint2D(&body->Head.BasePoint, &base);
    const ShapePolyLineVertex *v = PolyLineVertices(body);
    bool made = true;
    for (int32_t i = body->VertexCount - 1; i >= 0 && made; --i) {
      sPoint p{};
      OffsetPolarToPoint2D(&base, 0.0, &v[i].Polar, &p);
      made = outline.Add(&p, 0.0, 0, 0, nullptr) != nullptr;
    }
    outline.Closed = uint8_t(body->FillFlag != 0);
    const double k = vehicle->DBUToDUFactor == 0.0 ? 1.0 : vehicle->DBUToDUFactor;
    if (made && CalcAirCraftSafetyBox(&outline, &box, offsets.NoseOffest * k, offsets.CabinOffest * k,
                                      offsets.TailOffest * k, offsets.WingOffest * k,
                                      offsets.WingTipOffest * k) == 1) {
      std::vector<OutlineXY> points;
      for (const sPLineVertex *p = box.GetFirstVertex(); p; p = p->NextVertex())
        points.push_back(OutlineXY{p->Point.x, p->Point.y});
      AddOutlinePoints(outlines, body->Head.UnitIndex, 0, nullptr, -1, -1, points.data(), int32_t(points.size()));
    }
    DropsPLineVertexList(&outline);
    DropsPLineVertexList(&box);
  }
  ReleaseShapeOutline(&plan);
  return 1;
}
