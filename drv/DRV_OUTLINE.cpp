/*
** Outline elements of library shapes (see DRV_OUTLINE.h). Point orders are those the drawing of shape
** outlines uses: a rectangle starts at its upper front corner and runs round the front end first, a
** tractor body gives its cab then its chassis, an aircraft its fuselage, wings and tail planes.
**
** Corner fillets are sampled at 6 points and end arcs at 11, as the drawing does; where a curve is not
** sampled exactly enough for the geometry (an aircraft nose, a tram's curved end) it is also given as a
** GeometryOnly arc. A zero denominator (the nose iteration at a zero angle) gives no nose arc, never NaN.
*/
#include "drv/DRV_OUTLINE.h"

#include "db/DB_AXLES.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_VERTICES.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>

namespace {

// Feature and type numbers the unit tables use for entries handled here by value; a shape entry
// placed by this feature has its origin moved back by its own length before drawing.
constexpr int32_t kFromFarEndFeature = -62;
constexpr int32_t kCircleShape = -43, kArcShape = -44;
constexpr int32_t kStretchFront = -51, kStretchMiddle = -52, kStretchRear = -53, kStretchUpper = -57, kStretchLower = -58;
// Upper limit on passes in AircraftNoseArc, so the iteration ends even when the nose length does
// not settle.
constexpr int32_t kNoseSteps = 11;

// Turns a stored whole-number angle into radians. Angles are not multiplied by the drawing factor,
// unlike the lengths beside them.
double Angle(int32_t thousandths) { return thousandths / kThousandthsPerRadian; }

// Builds one chain element at a time and hands it on when full.
class ChainWriter {
 public:
  ChainWriter(ShapeOutlineVisitor visit, void *context) : visit_(visit), context_(context) {}
  // Drops any points not yet handed on, so End must come before the next Begin. The status is
  // kept, so a visitor that stopped an earlier chain also silences this one.
  void Begin() {
    e_ = ShapeOutlineElement{};
    e_.Kind = OUTLINE_CHAIN;
  }
  void Add(double x, double y, double z = 0.0) {
    if (status_ != 1) return;
    // A full buffer is handed on and the next piece opens with its last point again, so the pieces
    // join without a gap. That point is copied first because Flush sets Count to 0.
    if (e_.Count == kOutlineChainPoints) {
      const sPoint last = e_.Points[e_.Count - 1];
      if (!Flush()) return;
      e_ = ShapeOutlineElement{};
      e_.Kind = OUTLINE_CHAIN;
      e_.Continued = 1;
      e_.Points[e_.Count++] = last;
    }
    e_.Points[e_.Count++] = sPoint{x, y, z};
  }
  // Samples the arc about (cx, cy) of radius r from a to b in steps equal steps (steps + 1 points).
  void Arc(double cx, double cy, double r, double a, double b, int32_t steps) {
    // The end angle may lie below the start angle, which runs the arc clockwise. Steps must be
    // above 0, since it is the divisor; 5 steps give 6 points.
    for (int32_t i = 0; i <= steps; ++i) {
      const double angle = a + (b - a) * i / steps;
      Add(cx + r * std::cos(angle), cy + r * std::sin(angle));
    }
  }
  // Ends the chain, closing it back to its first point when asked.
  void End(bool close) {
    if (status_ != 1 || e_.Count == 0) return;
    if (close && !e_.Continued) {
      e_.Closed = 1;
      // Copied by value because Add may hand on a full buffer and clear the points while the
      // closing point is being added.
      const sPoint first = e_.Points[0];
      Add(first.x, first.y, first.z);
    }
    Flush();
  }
  // Goes to the visitor at once, ahead of the chain still being collected. The exact arc of a tram
  // end or aircraft nose therefore arrives before the last piece of the chain it belongs to.
  void Other(const ShapeOutlineElement &e) {
    if (status_ == 1) status_ = visit_(e, context_);
  }
  int32_t Status() const { return status_; }

 private:
  // Any visitor result other than 1 is kept in status_ and blocks every later call to the visitor,
  // which is how a stop request gets through the drawing helpers without each of them testing for
  // it.
  bool Flush() {
    if (status_ == 1 && e_.Count > 0) status_ = visit_(e_, context_);
    e_.Count = 0;
    return status_ == 1;
  }
  ShapeOutlineVisitor visit_;
  void *context_;
  ShapeOutlineElement e_{};
  int32_t status_ = 1;
};

ShapeOutlineElement ArcElement(double cx, double cy, double r, double a, double b, bool geometryOnly) {
  ShapeOutlineElement e{};
  e.Kind = OUTLINE_ARC;
  e.Centre = sPoint{cx, cy, 0.0};
  e.Radius = r;
  e.Start = a;
  e.End = b;
  e.GeometryOnly = geometryOnly ? 1 : 0;
  return e;
}

// The front end at x (the upper corner, the end arc, the lower corner), as the drawing runs it.
void FrontEnd(ChainWriter &out, double x, double y, double w, double R, double r) {
  // The fillet centre sits f.r inside the side line and f.d behind the end. With w = 1, R = 0 and
  // r = 0.2 the rule gives d = 0.2 and a quarter turn, so the upper corner runs from (x + 0.2, y +
  // 1) to (x, y + 0.8).
  const EndFillet f = EndFilletRule(w, R, r);
  R = std::fabs(R);
  if (f.r != 0.0)
    out.Arc(x + f.d, y + w - f.r, f.r, GEN_HALF_PI, GEN_HALF_PI + f.t, 5);
  else
    out.Add(x + f.d, y + w);
  // The centre lies on the centre line at x + R, so the middle of the arc touches x. When the rule
  // gives a half angle of 0 the 11 samples all fall on (x, y).
  if (R != 0.0)
    out.Arc(x + R, y, R, GEN_PI - f.h, GEN_PI + f.h, 10);
  else
    out.Add(x, y);
  if (f.r != 0.0)
    out.Arc(x + f.d, y - w + f.r, f.r, 3.0 * GEN_HALF_PI - f.t, 3.0 * GEN_HALF_PI, 5);
  else
    out.Add(x + f.d, y - w);
}

// The rear end at x, mirrored: the lower corner, the end arc, the upper corner.
void RearEnd(ChainWriter &out, double x, double y, double w, double R, double r) {
  // Starting at the lower corner lets the outline carry on from where FrontEnd stopped, with the
  // lower side as the straight line between them.
  const EndFillet f = EndFilletRule(w, R, r);
  R = std::fabs(R);
  if (f.r != 0.0)
    out.Arc(x - f.d, y - w + f.r, f.r, 3.0 * GEN_HALF_PI, 3.0 * GEN_HALF_PI + f.t, 5);
  else
    out.Add(x - f.d, y - w);
  if (R != 0.0)
    out.Arc(x - R, y, R, -f.h, f.h, 10);
  else
    out.Add(x, y);
  if (f.r != 0.0)
    out.Arc(x - f.d, y + w - f.r, f.r, GEN_HALF_PI - f.t, GEN_HALF_PI, 5);
  else
    out.Add(x - f.d, y + w);
}

void Rectangle(ChainWriter &out, const sPoint &o, double L, double W, double Rf, double rf, double Rr, double rr) {
  // Only a shape with neither length nor width is left out; one with a single zero size still
  // gives a flat outline.
  if (L == 0.0 && W == 0.0) return;
  const double w = std::fabs(W) / 2.0;
  out.Begin();
  FrontEnd(out, o.x, o.y, w, Rf, rf);
  RearEnd(out, o.x + L, o.y, w, Rr, rr);
  out.End(true);
}

void TractorBody(ChainWriter &out, const sPoint &o, const Shape &s, double k) {
  const double L = s.Dim1 * k, w = std::fabs(s.Dim2 * k) / 2.0, C = s.Dim3 * k, c = std::fabs(s.Dim4 * k) / 2.0;
  if (L == 0.0 && w == 0.0) return;
  out.Begin();
  FrontEnd(out, o.x, o.y, w, s.Dim5 * k, s.Dim6 * k);
  out.Add(o.x + C, o.y - w);
  out.Add(o.x + C, o.y + w);
  out.End(true);
  // The chassis is left open because its missing edge, at C, lies on the cab's rear edge, which
  // the first chain has drawn.
  out.Begin();
  out.Add(o.x + C, o.y + c);
  out.Add(o.x + L, o.y + c);
  out.Add(o.x + L, o.y - c);
  out.Add(o.x + C, o.y - c);
  out.End(false);
}

// One end of a tram body at x (front: d = 1, rear: d = -1) of half end width e and end radius R; gives
// its bulge b. Corners run from the upper one to the lower one at the front, the other way at the rear.
double TramEnd(ChainWriter &out, double x, double y, double e, double R, double d) {
  if (e <= 0.0) {
    out.Add(x, y);
    return 0.0;
  }
  // Bulge is the length the rounded end takes up along the body. R = 5 with e = 3 gives 5 - 4 = 1;
  // a radius not above e gives a half circle of depth R; flat and hollow ends give 0.
  const double b = R <= 0.0 ? 0.0 : (R > e ? R - std::sqrt(R * R - e * e) : R);
  const double from = d > 0 ? 1.0 : -1.0;  // upper corner first at the front
  if (R == 0.0) {
    out.Add(x, y + from * e);
    out.Add(x, y - from * e);
    return b;
  }
  double cx = 0.0, r = std::fabs(R), a0 = 0.0, a1 = 0.0;
  // Rounded end: the centre lies inside the body and the arc touches x. For R = 5, e = 3 at the
  // front, the centre is x + 5 and the arc starts at (x + 1, y + 3).
  if (b > 0.0) {
    cx = x + d * R;
    const double a = std::atan2(e, R - b);
    a0 = GEN_PI - a;
    a1 = GEN_PI + a;
  } else if (R > -e) {
    cx = x;
    a0 = GEN_HALF_PI;
    a1 = -GEN_HALF_PI;
  } else {
    // Hollow end wide enough to pass through both corners. R = -5 with e = 3 gives s = 4, so the
    // front centre is x - 4, the arc starts at (x, y + 3) and reaches x + 1 on the centre line.
    const double s = std::sqrt(R * R - e * e);
    cx = x - d * s;
    a0 = std::atan2(e, s);
    a1 = -a0;
  }
  if (d < 0) {  // mirrored across x: angle a becomes pi - a, and the run goes from the lower corner
    const double m0 = GEN_PI - a1, m1 = GEN_PI - a0;
    a0 = m0;
    a1 = m1;
  }
  out.Arc(cx, y, r, a0, a1, 10);
  // The hollow arcs run with falling angles, so the limits are sorted for the exact arc while the
  // chain keeps its own direction.
  const double lo = std::min(a0, a1), hi = std::max(a0, a1);
  out.Other(ArcElement(cx, y, r, lo, hi, true));
  return b;
}

void TramBody(ChainWriter &out, const sPoint &o, const Shape &s, double k) {
  const double L = s.Dim1 * k, W = std::fabs(s.Dim2 * k);
  if (L == 0.0 && W == 0.0) return;
  double ef = W / 2.0 - s.Dim5 * k, er = W / 2.0 - s.Dim6 * k;
  double Rf = s.Dim3 * k, Rr = s.Dim4 * k;
  // Narrowing that uses up the half width turns the end into a point: TramEnd then adds one point,
  // and the radius is cleared so the bulge is 0 too.
  if (ef <= 0.0) ef = Rf = 0.0;
  if (er <= 0.0) er = Rr = 0.0;
  const double tf = s.Dim7 * k, tr = s.Dim8 * k;
  // Must stay the same formula as the bulge in TramEnd. The lower side is drawn before the rear
  // end, so the rear bulge is needed before TramEnd has run for it.
  auto bulge = [](double R, double e) { return R <= 0.0 ? 0.0 : (R > e ? R - std::sqrt(R * R - e * e) : R); };
  const double bf = bulge(Rf, ef), br = bulge(Rr, er);
  const bool narrowFront = ef < W / 2.0, narrowRear = er < W / 2.0;
  out.Begin();
  TramEnd(out, o.x, o.y, ef, Rf, 1.0);
  if (narrowFront) {
    // Joins the end to its taper. Where the arc is narrower than the end, say radius 2 in a half
    // width of 3, this point carries the outline from y - 2 out to y - 3.
    out.Add(o.x + bf, o.y - ef);
    out.Add(o.x + bf + tf, o.y - W / 2.0);
  }
  out.Add(o.x + L - br - tr, o.y - W / 2.0);
  if (narrowRear) out.Add(o.x + L - br, o.y - er);
  TramEnd(out, o.x + L, o.y, er, Rr, -1.0);
  if (narrowRear) out.Add(o.x + L - br, o.y + er);
  out.Add(o.x + L - br - tr, o.y + W / 2.0);
  out.Add(o.x + bf + tf, o.y + W / 2.0);
  if (narrowFront) out.Add(o.x + bf, o.y + ef);
  out.End(true);
}

void AircraftBody(ChainWriter &out, const sPoint &o, const Shape &s, double k) {
  const double L = s.Dim1 * k, F = s.Dim14 * k, N = s.Dim15 * k, T = s.Dim16 * k;
  AircraftNose nose{};
  out.Begin();
  // For a normal nose both a and R are negative, so the samples start at the lower side (y - c)
  // and finish at the upper one, ready for the upper edge of the fuselage.
  if (AircraftNoseArc(F, N, &nose) == 1) {
    const double a = nose.a, R = nose.R;
    for (int32_t i = 0; i <= 10; ++i) {
      const double t = -a + 2.0 * a * i / 10;
      out.Add(o.x - R + R * std::cos(t), o.y + R * std::sin(t));
    }
    // An arc element is given a positive radius, so a negative R is passed as -R with the angles
    // turned by pi; both forms describe the arc about o.x - R.
    const double half = std::fabs(a);
    out.Other(R > 0.0 ? ArcElement(o.x - R, o.y, R, -half, half, true)
                      : ArcElement(o.x - R, o.y, -R, GEN_PI - half, GEN_PI + half, true));
  } else {
    out.Add(o.x, o.y);
  }
  // Also used when there is no nose arc: d is then 0 but c is already set, so the front runs
  // straight from the tip to (o.x, o.y + c).
  out.Add(o.x - nose.d, o.y + nose.c);
  out.Add(o.x + N, o.y + F / 2.0);
  out.Add(o.x + L - T, o.y + F / 2.0);
  out.Add(o.x + L, o.y);
  out.Add(o.x + L - T, o.y - F / 2.0);
  out.Add(o.x + N, o.y - F / 2.0);
  out.End(true);
  // Half width of the fuselage at x from its front, narrowing over the tail length T. With L = 30,
  // T = 10 and F = 4, x = 25 gives 5 / 10 * 2 = 1, and x = 10 is held at 2.
  auto cone = [&](double x) { return T != 0.0 ? std::clamp((L - x) / T * F / 2.0, 0.0, F / 2.0) : F / 2.0; };
  for (double side : {1.0, -1.0}) {
    out.Begin();
    out.Add(o.x + s.Dim6 * k, o.y + side * F / 2.0);
    out.Add(o.x + s.Dim3 * k, o.y + side * (s.Dim2 * k / 2.0 - s.Dim4 * k));
    // The cast makes the sum a floating-point one, so two large whole-number dimensions cannot
    // overflow it.
    out.Add(o.x + (s.Dim3 + double(s.Dim5)) * k, o.y + side * s.Dim2 * k / 2.0);
    // The trailing edge has a kink a tenth of the full span outside the fuselage: span 20 and
    // fuselage width 4 put it 2 + 2 = 4 from the centre line.
    out.Add(o.x + (s.Dim6 + double(s.Dim7)) * k, o.y + side * (F / 2.0 + 0.1 * s.Dim2 * k));
    out.Add(o.x + (s.Dim6 + double(s.Dim7)) * k, o.y + side * F / 2.0);
    out.End(true);
  }
  // Tail planes start on the narrowing tail, so each root corner takes the half width at its own
  // position; the wings above use the full F / 2.
  const double h1 = cone(s.Dim12 * k), h2 = cone((s.Dim12 + double(s.Dim13)) * k);
  for (double side : {1.0, -1.0}) {
    out.Begin();
    out.Add(o.x + s.Dim12 * k, o.y + side * h1);
    out.Add(o.x + s.Dim9 * k, o.y + side * (s.Dim8 * k / 2.0 - s.Dim10 * k));
    out.Add(o.x + (s.Dim9 + double(s.Dim11)) * k, o.y + side * s.Dim8 * k / 2.0);
    out.Add(o.x + (s.Dim12 + double(s.Dim13)) * k, o.y + side * h2);
    out.End(true);
  }
}

void WingMirror(ChainWriter &out, const sPoint &o, double L, double W) {
  out.Begin();
  out.Add(o.x, o.y - W / 2.0);
  out.Add(o.x, o.y + W / 2.0);
  out.Add(o.x + L, o.y + W / 2.0);
  out.Add(o.x + L, o.y - W / 2.0);
  out.End(true);
}

void Line(ChainWriter &out, const sPoint &o, const Shape &s, double k) {
  // Bounds the walk over all blocks together, so points a block holds beyond the shape's count are
  // not drawn. A list that ends early gives a shorter line, and an empty one gives no element.
  int32_t left = s.VertexCount;
  out.Begin();
  for (const Vertex *block = s.FirstVertex; block && left > 0; block = block->NextVertex) {
    const VertexPoint *points = VertexBlockPoints(block);
    for (int32_t i = 0, n = VertexBlockPointCount(block); i < n && left > 0; ++i, --left)
      out.Add(o.x + points[i].X * k, o.y + points[i].Y * k, o.z + points[i].Z * k);
  }
  out.End(false);
}

}  // namespace

EndFillet EndFilletRule(double w, double R, double r) {
  w = std::fabs(w);
  R = std::fabs(R);
  r = std::fabs(r);
  double a = 0.0, t = 0.0, k = 0.0;
  auto wide = [&]() {  // the end radius or the corner radius exceeds the half-width
    // Both calls come with one radius above w and the other not above it, so the radii differ, the
    // denominator is not 0 and q lies between 0 and 1.
    if (R > r) {
      // Here the fillet touches the end arc directly. For w = 5, R = 7, r = 2, q = 3 / 5 is the
      // sine of the half angle, and the set-back becomes 7 - 5.6 + 1.6 = 3.
      const double q = (w - r) / (R - r);
      if (std::fabs(q) <= 1.0) {
        a = 2.0 * std::asin(q);
        t = GEN_HALF_PI - a / 2.0;
      }
    } else if (r > R) {
      const double q = (r - w) / (r - R);
      if (std::fabs(q) <= 1.0) {
        t = std::acos(q);
        a = 2.0 * (GEN_HALF_PI - t);
      }
    }
  };
  if (R > w) {
    // A corner radius that does not fit is dropped and returned as 0, which makes FrontEnd and
    // RearEnd draw a sharp corner.
    if (r > w) r = 0.0;
    wide();
  } else if (r <= w) {
    // At r = w (a zero denominator) the end takes the branch of an end radius below the corner's.
    if (R >= r && w > r) {
      // The end arc and the fillet are joined by a straight tangent of length k. For w = 6, R = 4,
      // r = 1 the sine is 3 / 5, k = 0.8 * 5 = 4, and the set-back is 4 - 3.2 + 2.4 + 0.8 = 4.
      a = 2.0 * std::asin((R - r) / (w - r));
      t = GEN_HALF_PI - a / 2.0;
      k = std::cos(a / 2.0) * (w - r);
    } else {
      // The fillet alone turns the full quarter and the end arc shrinks to nothing, so the
      // set-back comes out as r.
      t = GEN_HALF_PI;
      a = 0.0;
    }
  } else {
    wide();
  }
  const double h = a / 2.0;
  return EndFillet{t, h, R - R * std::cos(h) + k * std::sin(h) + r * std::sin(t), k, r};
}

int32_t AircraftNoseArc(double F, double N, AircraftNose *nose) {
  if (!nose) return 0;
  *nose = AircraftNose{};
  // Half width at which the nose arc ends: a third of the fuselage's half width for a long nose,
  // the whole of it when the nose is shorter than that half width.
  const double c = F / 2.0 <= N ? F / 6.0 : F / 2.0;
  nose->c = c;
  double d = 0.0, a = 0.0, R = 0.0;
  for (int32_t i = 0; i < kNoseSteps; ++i) {
    // Each pass aims the arc with the previous depth d, then derives a new depth from it. For F =
    // 6, N = 4, c is 1; the first pass gives R about -1.12 and d about -0.62, and d settles near
    // -0.66.
    a = std::atan2(d - N, F / 3.0);
    if (std::sin(a) == 0.0) return 0;
    R = c / std::sin(a);
    const double next = R - R * std::cos(std::fabs(a));
    // Settled by the length rule of the fuselage's size, so the nose is the same in every drawing unit.
    const bool settled = std::fabs(next - d) <= LengthTolerance(std::fmax(std::fabs(F), std::fabs(N)), 0.0);
    // Stored before leaving the loop, so d belongs to the same pass as R and a and the arc ends
    // exactly at the returned depth.
    d = next;
    if (settled) break;
  }
  nose->R = R;
  nose->a = a;
  nose->d = d;
  return std::isfinite(R) && std::isfinite(d) ? 1 : 0;
}

// Returns the stored row, while the sizes to draw with go to full. Both outputs are left untouched
// when there is no row, and place is handed only to the default calculation, so the caller must
// clear it first.
Shape *CompletedShape(LibraryFileDetails *library, SpineVehicle *vehicle, ObjectMapEntry *shapeEntry, Shape *full,
                      sPoint *place) {
  auto *shape = shapeEntry ? static_cast<Shape *>(MappedRow(library, shapeEntry, kShapeRowKind)) : nullptr;
  if (!shape) return nullptr;
  const int32_t type = shape->General.TypeID;
  *full = *shape;
  if (type == SHAPE_WING_MIRROR || type == SHAPE_TRACTOR_BODY || type == SHAPE_AIRCRAFT_BODY ||
      type == SHAPE_JET_BLAST_CONTOUR || type == SHAPE_TEXT)
    CalculateDefaultValues(shape, shapeEntry, vehicle, full, place);
  return shape;
}

int32_t ForEachShapeOutlineElement(LibraryFileDetails *library, SpineVehicle *vehicle, ObjectMapEntry *shapeEntry,
                                   const sPoint &origin, double factor, ShapeOutlineVisitor visit, void *context) {
  Shape full{};
  sPoint place{};
  Shape *shape = CompletedShape(library, vehicle, shapeEntry, &full, &place);
  if (!shape || !visit) return -1;
  // A factor of 0 stands for unscaled drawing.
  const double k = factor == 0.0 ? 1.0 : factor;
  const int32_t type = shape->General.TypeID;
  sPoint o = origin;
  if (shapeEntry->MyFeatureID == kFromFarEndFeature) o.x -= full.Dim1 * k;
  ChainWriter out(visit, context);
  switch (type) {
    case SHAPE_RECTANGLE:
      Rectangle(out, o, full.Dim1 * k, full.Dim2 * k, full.Dim3 * k, full.Dim4 * k, full.Dim5 * k, full.Dim6 * k);
      break;
    case SHAPE_TRACTOR_BODY:
      TractorBody(out, o, full, k);
      break;
    case SHAPE_RAIL_CAR_BODY:
      TramBody(out, o, full, k);
      break;
    case SHAPE_AIRCRAFT_BODY:
      AircraftBody(out, o, full, k);
      break;
    case SHAPE_WING_MIRROR: {
      // A stored distance of 0 means that axis has no placement of its own, so the calculated
      // default is added; the two axes are decided separately.
      if (shapeEntry->DistanceX == 0) o.x += place.x * k;
      if (shapeEntry->DistanceY == 0) o.y += place.y * k;
      const double L = full.Dim1 * k, W = full.Dim2 * k;
      WingMirror(out, o, L, W);
      // The second mirror is reflected about y = 0 of the drawing, not about the shape's own
      // origin.
      if (shape->Flags & 1) WingMirror(out, sPoint{o.x, -o.y, o.z}, L, W);
      break;
    }
    case SHAPE_LINE:
      Line(out, o, full, k);
      break;
    case kCircleShape: {
      ShapeOutlineElement e{};
      e.Kind = OUTLINE_CIRCLE;
      e.Centre = o;
      e.Radius = std::fabs(full.Dim1 * k);
      out.Other(e);
      break;
    }
    case kArcShape:
      out.Other(ArcElement(o.x, o.y, std::fabs(full.Dim3 * k), Angle(full.Dim1), Angle(full.Dim2), false));
      break;
    case SHAPE_ARC_SEGMENT: {
      ShapeOutlineElement e{};
      e.Kind = OUTLINE_FAN;
      e.Centre = o;
      e.Width = full.Dim1 * k;
      e.Direction = Angle(full.Dim2);
      e.Opening = Angle(full.Dim3);
      e.Extra = full.Dim4 * k;
      out.Other(e);
      break;
    }
    // These types have no outline of their own; they count as handled and give 1, unlike an
    // unknown type.
    case kStretchFront:
    case kStretchMiddle:
    case kStretchRear:
    case kStretchUpper:
    case kStretchLower:
    case SHAPE_TEXT:
      break;
    default:
      return kOutlineUnsupported;
  }
  return out.Status();
}

int32_t ForEachUnitShapeElement(LibraryFileDetails *library, SpineVehicle *vehicle, SpineUnit *unit, double factor,
                                int32_t allGroups, ObjectMapEntry *groupEntry, int32_t passUnsupported,
                                ShapeOutlineVisitor visit, void *context) {
  if (!library || !unit || !visit) return -1;
  // A unit without a map entry has nothing to show, so this is success and not an error.
  ObjectMapEntry *unitEntry = GetSpineUnitsOMEntry(library, unit);
  if (!unitEntry) return 1;
  constexpr int32_t kBodyGroup = -2, kLoadGroup = -5;
  auto walkGroup = [&](ObjectMapEntry *g) -> int32_t {
    for (ObjectMapEntry *s = GetNextOrderedChild(library, g, 1, STRUCTID_Shape, nullptr); s;
         s = GetNextOrderedChild(library, g, 1, STRUCTID_Shape, s)) {
      sPoint o{};
      if (CalcOffsetFromSpineDatum(library, unit->UnitOMID, s, &o, factor, &unit->OffsetAdjustment) != 1) return -41;
      const int32_t status = ForEachShapeOutlineElement(library, vehicle, s, o, factor, visit, context);
      // The test cannot tell who returned the value: a visitor that itself returns
      // kOutlineUnsupported is skipped over here and does not stop the walk.
      if (status == kOutlineUnsupported && passUnsupported) continue;
      if (status != 1) return status;
    }
    return 1;
  };
  // A group named by the caller is walked whatever its type; the filter below is for the search
  // through the unit.
  if (groupEntry) return walkGroup(groupEntry);
  for (ObjectMapEntry *g = GetNextOrderedChild(library, unitEntry, 1, STRUCTID_ShapeGroup, nullptr); g;
       g = GetNextOrderedChild(library, unitEntry, 1, STRUCTID_ShapeGroup, g)) {
    auto *group = static_cast<ShapeGroup *>(MappedRow(library, g, kShapeGroupRowKind));
    if (!group) continue;
    const int32_t type = group->General.TypeID;
    // With allGroups everything but the load group is walked; without it, only body groups.
    if (allGroups ? type == kLoadGroup : type != kBodyGroup) continue;
    const int32_t status = walkGroup(g);
    if (status != 1) return status;
  }
  return 1;
}

FanParts FanGeometry(const ShapeOutlineElement &f) {
  FanParts p{};
  const double half = f.Opening / 2.0, t = std::tan(half);
  p.Apex = f.Centre;
  p.Radius = f.Extra;
  // Extends the slanted sides back to where they meet. Width 2 and an opening of pi / 2 put the
  // apex 1 behind the centre, so an Extra of 5 gives radius 6. With no width or no opening the
  // apex stays at the centre.
  if (f.Width != 0.0 && t != 0.0) {
    const double back = (f.Width / 2.0) / t;
    p.Apex.x -= back * std::cos(f.Direction);
    p.Apex.y -= back * std::sin(f.Direction);
    p.Radius += back;
  }
  p.Start = f.Direction - half;
  p.End = f.Direction + half;
  const double sides[2] = {p.Start, p.End};
  // Index 0 is the side below Direction in both arrays, so Base[i] and Ends[i] are the two ends of
  // the same slanted side.
  const double across[2] = {f.Direction - GEN_HALF_PI, f.Direction + GEN_HALF_PI};
  for (int32_t i = 0; i < 2; ++i) {
    p.Ends[i] = sPoint{p.Apex.x + p.Radius * std::cos(sides[i]), p.Apex.y + p.Radius * std::sin(sides[i]), f.Centre.z};
    p.Base[i] = sPoint{f.Centre.x + f.Width / 2.0 * std::cos(across[i]), f.Centre.y + f.Width / 2.0 * std::sin(across[i]),
                       f.Centre.z};
  }
  return p;
}
