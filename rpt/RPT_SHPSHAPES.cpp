/*
** Library shape outlines (BuildShapeOutlines, SetStretchAmounts; see RPT_SHPOUTLN.h): the shapes of a
** unit's shape groups turned into outline records, in plan or side elevation.
**
** The body shapes (rectangles, tram, tractor and aircraft bodies, wing mirrors, lines) take their
** points from the one outline walk of the path engine (drv/DRV_OUTLINE.h), which the turn radii and
** critical points use too, so that what is drawn is what the geometry tests; every point then goes
** through the vertex placement rule here. Circles, arcs, fans, texts, stretch lines and jet blast
** contours are made here directly.
**
** An aircraft whose nose cannot be formed (a zero nose angle) gets no fuselage record rather than a
** made-up one; its wings and tail planes are still drawn.
*/
#include "rpt/RPT_SHPOUTLN.h"

#include "clay/CLAY_SCHAR.h"
#include "db/DB_AXLES.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPES.h"
#include "drv/DRV_OUTLINE.h"
#include "drv/DRV_SPINEVH.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kShapeCircle = -43, kShapeArc = -44;
constexpr int32_t kJetFirstSteps = 10, kJetSteps = 5;

double Radians(int32_t thousandths) { return thousandths / kThousandthsPerRadian; }

// What the outline walk's elements become: one polyline per chain (continued chains joined).
struct ChainSink {
  ShapeOutlines *Outlines;
  int32_t Unit, Mode, Fill;
  bool WingMirrorMarker;   // in mode a wing mirror is one point at its outer edge
  int32_t SkipChains;      // chains to leave out first (an aircraft fuselage without a nose)
  std::vector<sPoint> Points;
  int32_t Status = 1;

  void Flush() {
    if (Points.empty()) return;
    if (SkipChains > 0) {
      --SkipChains;
      Points.clear();
      return;
    }
    if (WingMirrorMarker && Points.size() >= 2) {
      const double oy = (Points[0].y + Points[1].y) / 2.0, half = (Points[1].y - Points[0].y) / 2.0;
      const double sign = oy > 0.0 ? 1.0 : (oy < 0.0 ? -1.0 : 0.0);
      Points.assign(1, sPoint{Points[0].x, oy + sign * half, 0.0});
    }
    for (const sPoint &p : Points)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        Points.clear();
        return;
      }
    ShapePolyLine *p = NewOutlinePolyLine(Outlines, Unit, Mode, nullptr, -1, -1, int32_t(Points.size()));
    if (!p) {
      Status = -1;
    } else {
      p->FillFlag = Fill;
      ShapePolyLineVertex *v = PolyLineVertices(p);
      for (size_t i = 0; i < Points.size(); ++i) AddOutlineVertex(Outlines, Points[i].x, Points[i].y, 0.0, &v[i]);
    }
    Points.clear();
  }
};

int32_t TakeElement(const ShapeOutlineElement &e, void *context) {
  auto *sink = static_cast<ChainSink *>(context);
  if (e.Kind != OUTLINE_CHAIN) return 1;  // curves given for the geometry only; the chain draws them
  if (!e.Continued) sink->Flush();
  for (int32_t i = e.Continued ? 1 : 0; i < e.Count; ++i) sink->Points.push_back(e.Points[i]);
  return 1;
}

// The side of the jet blast contour through the control points (along, across), from the first to
// the last: between each two points the arc through them and the next (the last pair: the previous)
// point; straight where the three lie on a line.
void JetSide(const std::vector<sPoint> &c, std::vector<sPoint> &out) {
  out.push_back(c[0]);
  for (size_t i = 0; i + 1 < c.size(); ++i) {
    const int32_t steps = i == 0 ? kJetFirstSteps : kJetSteps;
    const sPoint &p = c[i], &q = c[i + 1];
    sPoint centre{};
    double r = 0.0;
    bool curved = false;
    sPoint third{};
    if (c.size() >= 3) {
      const size_t j = std::min(i, c.size() - 3);
      curved = FitOutlineCircle(c[j], c[j + 1], c[j + 2], &centre, &r);
      third = j == i ? c[j + 2] : c[j];
    }
    if (!curved) {
      for (int32_t k = 1; k <= steps; ++k)
        out.push_back(sPoint{p.x + (q.x - p.x) * k / steps, p.y + (q.y - p.y) * k / steps, 0.0});
      continue;
    }
    // Run from p to q the way that does not pass the circle's third point.
    const double a0 = std::atan2(p.y - centre.y, p.x - centre.x), a1 = std::atan2(q.y - centre.y, q.x - centre.x);
    double sweep = ClockWiseAngleBetween(a0, a1);
    if (ClockWiseAngleInside(a0, a1, std::atan2(third.y - centre.y, third.x - centre.x))) sweep -= GEN_TWO_PI;
    for (int32_t k = 1; k < steps; ++k) {
      const double a = a0 + sweep * k / steps;
      out.push_back(sPoint{centre.x + r * std::cos(a), centre.y + r * std::sin(a), 0.0});
    }
    out.push_back(q);
  }
}

// A jet blast contour (and its label) about O with axis angle theta; mirrored negates every y.
int32_t JetBlast(ShapeOutlines *o, int32_t unit, int32_t mode, const Shape &full, const Shape &shape, sPoint O,
                 double theta, double k, bool mirrored) {
  const double L = full.Dim1 * k, h0 = full.Dim2 * k / 2.0;
  struct Pair {
    double d, w;
  };
  std::vector<Pair> pairs;
  const int32_t raw[3][2] = {{full.Dim4, full.Dim3}, {full.Dim6, full.Dim5}, {full.Dim8, full.Dim7}};
  for (const auto &p : raw) {
    if (p[0] == 0 || p[1] == 0) break;
    pairs.push_back(Pair{p[0] * k, p[1] * k});
  }
  for (int32_t pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i + 1 < pairs.size(); ++i)
      if (pairs[i].d > pairs[i + 1].d) std::swap(pairs[i], pairs[i + 1]);
  std::vector<sPoint> upper{{0.0, h0, 0.0}}, lower{{0.0, -h0, 0.0}};
  for (const Pair &p : pairs) {
    upper.push_back(sPoint{p.d, p.w / 2.0, 0.0});
    lower.push_back(sPoint{p.d, -p.w / 2.0, 0.0});
  }
  upper.push_back(sPoint{L, 0.0, 0.0});
  lower.push_back(sPoint{L, 0.0, 0.0});
  std::vector<sPoint> up, down;
  JetSide(upper, up);
  JetSide(lower, down);
  // Nozzle's upper edge to the tip, back along the lower side, closed at the first point.
  std::vector<sPoint> ring(up);
  for (size_t i = down.size() - 1; i-- > 0;) ring.push_back(down[i]);
  ring.push_back(up.front());
  const double m = mirrored ? -1.0 : 1.0, c = std::cos(theta), s = std::sin(theta);
  ShapePolyLine *p = NewOutlinePolyLine(o, unit, mode, nullptr, -1, -1, int32_t(ring.size()));
  if (!p) return -1;
  p->FillFlag = 1;
  ShapePolyLineVertex *v = PolyLineVertices(p);
  for (size_t i = 0; i < ring.size(); ++i)
    AddOutlineVertex(o, O.x + ring[i].x * c - ring[i].y * s, m * (O.y + ring[i].x * s + ring[i].y * c), 0.0, &v[i]);
  const char16_t *text = shape.Text ? sCharPtr(shape.Text) : nullptr;
  if (text && text[0] && full.TextHeight != 0) {
    const double h = full.TextHeight * k;
    const double along = L - double(std::char_traits<char16_t>::length(text)) * h;
    AddOutlineLabel(o, unit, mode, nullptr, -1, 0, O.x + along * c, m * (O.y + along * s), m * theta, 0.0, h, 0, text);
  }
  return 1;
}

// The records of one shape placed at O.
void ShapeRecords(LibraryFileDetails *library, SpineVehicle *vehicle, int32_t unit, int32_t elevation, int32_t mode,
                  ObjectMapEntry *entry, const sPoint &O, double k, ShapeOutlines *o) {
  Shape full{};
  sPoint place{};
  const Shape *shape = CompletedShape(library, vehicle, entry, &full, &place);
  if (!shape) return;
  const int32_t type = shape->General.TypeID;
  switch (type) {
    case SHAPE_RECTANGLE:
    case SHAPE_RAIL_CAR_BODY:
    case SHAPE_TRACTOR_BODY:
    case SHAPE_AIRCRAFT_BODY:
    case SHAPE_WING_MIRROR:
    case SHAPE_LINE: {
      const bool filled = type != SHAPE_WING_MIRROR && type != SHAPE_LINE;
      ChainSink sink{o, unit, mode, filled ? 1 : 0, type == SHAPE_WING_MIRROR && mode != 0, 0, {}};
      AircraftNose nose{};
      if (type == SHAPE_AIRCRAFT_BODY && AircraftNoseArc(full.Dim14 * k, full.Dim15 * k, &nose) != 1) sink.SkipChains = 1;
      ForEachShapeOutlineElement(library, vehicle, entry, O, k, TakeElement, &sink);
      sink.Flush();
      break;
    }
    case kShapeCircle:
      AddOutlineCircle(o, unit, mode, nullptr, -1, -1, &O, full.Dim1 * k);
      break;
    case kShapeArc: {
      ScaledArc arc{};
      if (ScaleArc(&O, Radians(full.Dim1), Radians(full.Dim2), full.Dim3, k, k, &arc) == 1)
        AddOutlineArc(o, unit, mode, nullptr, -1, &arc.Centre, arc.Radius, arc.StartAngle, arc.EndAngle);
      break;
    }
    case SHAPE_ARC_SEGMENT:
      AddOutlineFan(o, unit, mode, nullptr, &O, full.Dim1 * k, Radians(full.Dim2), Radians(full.Dim3), full.Dim4 * k);
      break;
    case SHAPE_TEXT: {
      const char16_t *text = shape->Text ? sCharPtr(shape->Text) : nullptr;
      if (text && text[0])
        // The completed copy holds only the text height; the angle is the shape's own.
        AddOutlineLabel(o, unit, mode, nullptr, -1, 0, O.x, O.y, modAngle(Radians(shape->Dim2)), 0.0,
                        full.TextHeight * k, 0, text);
      break;
    }
    case STRETCH_Front:
    case STRETCH_Middle:
    case STRETCH_Rear:
      if (elevation) AddLengthStretchLine(o, unit, mode, nullptr, O.x, k, type);
      break;
    case STRETCH_Upper:
    case STRETCH_Lower:
      if (elevation) AddHeightStretchLine(o, unit, mode, nullptr, O.y, k, type);
      break;
    case SHAPE_JET_BLAST_CONTOUR: {
      const double theta = std::trunc(full.Dim9 / 1000.0) * GEN_PI / 180.0;
      JetBlast(o, unit, mode, full, *shape, O, theta, k, false);
      if ((shape->Flags & 1) && (O.y != 0.0 || theta != 0.0)) JetBlast(o, unit, mode, full, *shape, O, theta, k, true);
      break;
    }
    default:
      break;
  }
}

void SetListAmounts(ShapeStretchEntry *list) {
  int32_t n = 0;
  while (n < kStretchEntries && list[n].Type != 0) ++n;
  for (int32_t i = 0; i < n; ++i) {
    int32_t same = 0;
    for (int32_t j = 0; j < n; ++j) same += list[j].Type == list[i].Type ? 1 : 0;
    list[i].Amount = (list[i].To - list[i].From) / same;
  }
}

}  // namespace

void SetStretchAmounts(ShapeOutlines *o) {
  if (!o) return;
  SetListAmounts(o->StretchX);
  SetListAmounts(o->StretchY);
}

int32_t BuildShapeOutlines(LibraryFileDetails *library, SpineVehicle *vehicle, int32_t unitIndex, int32_t elevation,
                           int32_t mode, ObjectMapEntry *const *groups, ShapeOutlines *o) {
  if (!library || !vehicle || !o || unitIndex < 0 || unitIndex >= vehicle->NumberOfSpines) return -1;
  if (!elevation) {
    // Plan outlines are never stretched.
    o->LateralOffset = 0.0;
    std::memset(o->StretchX, 0, sizeof(o->StretchX));
    std::memset(o->StretchY, 0, sizeof(o->StretchY));
  }
  if (!groups) return 1;
  SpineUnit *unit = &SpineVehicleUnits(vehicle)[unitIndex];
  const double k = vehicle->DBUToDUFactor == 0.0 ? 1.0 : vehicle->DBUToDUFactor;
  int32_t result = 1;
  for (ObjectMapEntry *const *g = groups; *g; ++g) {
    if ((*g)->ParentOMID != unit->UnitOMID) continue;
    for (ObjectMapEntry *s = GetNextOrderedChild(library, *g, 1, STRUCTID_Shape, nullptr); s;
         s = GetNextOrderedChild(library, *g, 1, STRUCTID_Shape, s)) {
      sPoint O{};
      result = CalcOffsetFromSpineDatum(library, unit->UnitOMID, s, &O, k, &unit->OffsetAdjustment);
      ShapeRecords(library, vehicle, unitIndex, elevation, mode, s, O, k, o);
    }
  }
  return result;
}
