/*
** Outline primitives and symbols (see RPT_SHPOUTLN.h): the records of a ShapeOutlines, the vertex
** placement rule, circles, arcs, fans, labels, stretch lines, markers, dimension lines, axles and
** wheels.
**
** Every point goes through one of two doors: AddOutlineVertex (stretch, lateral offset, mirror,
** extents, polar) or AddPlainVertex (mirror, extents, polar) for points already stretched. A record
** whose points would not all be finite is not made at all.
*/
#include "rpt/RPT_SHPOUTLN.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_SPINEVH.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

const sPolarPoint kDatum{};
constexpr double kStretchLineReach = 50000000.0;  // distance-factor units either side of the unit
constexpr int32_t kSegmentsPerTurn = 64;
constexpr int32_t kMaxLabelScan = 4095;           // characters searched for line feeds
constexpr uint32_t kLockedAxleFlags = 2 | 8 | 16;  // all three: the axle never turns with its steering

using XY = OutlineXY;

// Null stands for the unit's datum. The reference stays valid, since kDatum lives as long as the
// program.
const sPolarPoint &BaseOf(const sPolarPoint *base) { return base ? *base : kDatum; }

bool Finite(double a) { return std::isfinite(a); }

void Grow(ShapeOutlines *o, double x, double y) {
  o->MaxX = std::max(o->MaxX, x);
  o->MinX = std::min(o->MinX, x);
  o->MaxY = std::max(o->MaxY, y);
  o->MinY = std::min(o->MinY, y);
}

// Records with a trailing array pass their full size in bytes. The record joins the list before it
// returns, so callers check their values first: whatever is made here stays in the outlines.
template <typename Record>
Record *NewRecord(ShapeOutlines *o, int16_t id, int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axle,
                  int32_t height, int32_t bytes = int32_t(sizeof(Record))) {
  auto *r = static_cast<Record *>(ALLOCATE_RECORD(id, bytes));
  if (!r) return nullptr;
  r->Head.UnitIndex = unit;
  r->Head.ModeFlag = mode;
  r->Head.BasePoint = BaseOf(base);
  r->Head.AxleIndex = axle;
  r->Head.HeightIndex = height;
  AddToLList(r, &o->Records);
  return r;
}

}  // namespace

int32_t AddOutlinePoints(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axle,
                         int32_t height, const OutlineXY *points, int32_t n, bool plain, int32_t fill) {
  if (!o) return -1;
  if (n < 1) return 0;
  // Checked for all points before the record is made, so that no partly filled polyline ends up in
  // the list.
  for (int32_t i = 0; i < n; ++i)
    if (!Finite(points[i].x) || !Finite(points[i].y)) return 0;
  ShapePolyLine *p = NewOutlinePolyLine(o, unit, mode, base, axle, height, n);
  if (!p) return -1;
  p->FillFlag = fill;
  ShapePolyLineVertex *v = PolyLineVertices(p);
  for (int32_t i = 0; i < n; ++i) {
    // Plain points have been stretched already. A second pass would move those beyond a stretch
    // position twice.
    if (plain)
      AddPlainVertex(o, points[i].x, points[i].y, 0.0, &v[i]);
    else
      AddOutlineVertex(o, points[i].x, points[i].y, 0.0, &v[i]);
  }
  return 1;
}

namespace {

int32_t AddPoints(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axle, int32_t height,
                  const XY *points, int32_t n, bool plain = false, int32_t fill = 0) {
  return AddOutlinePoints(o, unit, mode, base, axle, height, points, n, plain, fill);
}
int32_t AddPoints(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axle, int32_t height,
                  std::initializer_list<XY> points, bool plain = false, int32_t fill = 0) {
  return AddPoints(o, unit, mode, base, axle, height, points.begin(), int32_t(points.size()), plain, fill);
}

// Adds a count of records made (r >= 0) to total, or marks the failure.
void Tally(int32_t &total, int32_t r) {
  // Once a failure is noted it stays: results of 2, -1 and 3 give -1, not 4.
  if (total < 0) return;
  total = r < 0 ? -1 : total + r;
}

double Angle(const sPoint &c, const sPoint &p) { return std::atan2(p.y - c.y, p.x - c.x); }

// Stretches a point of unit coordinates (y with the lateral offset), no mirror.
sPoint Stretched(const ShapeOutlines *o, double x, double y) { return sPoint{StretchedX(o, x), StretchedY(o, y), 0.0}; }

// Copies a label text of at most kShapeLabelChars - 1 units; a cut never splits a surrogate pair.
void CopyLabelText(const std::u16string &text, char16_t *out) {
  size_t n = std::min(text.size(), size_t(kShapeLabelChars - 1));
  // If the last unit kept is the first half of a pair, it is dropped too and the text becomes one
  // unit shorter.
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  std::copy(text.begin(), text.begin() + ptrdiff_t(n), out);
  out[n] = 0;
}

std::u16string Trimmed(std::u16string s) {
  // Strips both ends of the characters that drop accepts; those inside the text stay.
  auto cut = [&s](auto drop) {
    size_t b = 0, e = s.size();
    while (b < e && drop(s[b])) ++b;
    while (e > b && drop(s[e - 1])) --e;
    s = s.substr(b, e - b);
  };
  // Control characters go first, then blanks. A line ending in a blank and a carriage return loses
  // both, but one ending in a carriage return and a blank keeps the return.
  cut([](char16_t c) { return c < 20; });
  cut([](char16_t c) { return c == u' '; });
  return s;
}

int32_t AddOutlineLabelLine(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axle,
                            int32_t centred, double x, double y, double angle, double width, double h,
                            uint32_t flags, const std::u16string &text, const std::u16string &turned) {
  // Labels exist in mode 0 only. The line is still made when just one of the two texts is empty,
  // because the other needs its place.
  if (mode || h == 0.0 || (text.empty() && turned.empty())) return 0;
  const double xs = StretchedX(o, x), ys = StretchedY(o, y), ah = std::fabs(h);
  // A width of 0 asks for an estimate of 0.56 of the height for each character, taken from the
  // longer text so that the box suits both.
  if (width == 0.0) width = double(std::max(text.size(), turned.size())) * ah * 0.56;
  const double left = centred ? xs - width / 2.0 : xs;
  // The sign of h selects the side to which the box leans. For 100 it runs from 45 below the point
  // to 55 above, for -100 from 55 below to 45 above.
  const double low = h > 0.0 ? ys - 0.45 * ah : ys - 0.55 * ah, high = h > 0.0 ? ys + 0.55 * ah : ys + 0.45 * ah;
  if (!Finite(left) || !Finite(width) || !Finite(low) || !Finite(high) || !Finite(angle)) return 0;
  auto *l = NewRecord<ShapeLabel>(o, STRUCTID_ShapeLabel, unit, mode, base, axle, -1);
  if (!l) return -1;
  // Labels read the same on a mirrored record: their box is not mirrored.
  Grow(o, left, low);
  Grow(o, left + width, high);
  XYZToPolar(left, low, 0.0, &l->Corner1);
  XYZToPolar(left + width, high, 0.0, &l->Corner2);
  // The box was laid out for unturned text; the angle is only stored with it.
  l->LabelFlags = flags;
  l->Angle = angle;
  l->Height = ah;
  l->Width = width;
  CopyLabelText(text, l->Text);
  CopyLabelText(turned, l->TurnedText);
  return 1;
}

// The extents are not grown here. These lines reach far beyond the unit and would swamp the size
// of everything else.
int32_t StretchLine(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, int32_t type, XY a, XY b) {
  if (mode) return 0;
  if (!Finite(a.x) || !Finite(a.y) || !Finite(b.x) || !Finite(b.y)) return 0;
  auto *s = NewRecord<ShapeStretchLine>(o, STRUCTID_ShapeStretchLine, unit, mode, base, -1, -1);
  if (!s) return -1;
  s->StretchType = type;
  XYZToPolar(a.x, a.y, 0.0, &s->End1);
  XYZToPolar(b.x, b.y, 0.0, &s->End2);
  return 1;
}

// All three bits are needed, together 26. Flags of 10 hold just two of them, and such an axle
// keeps its own number.
bool Locked(const SpineAxle *a) { return (a->Flags & kLockedAxleFlags) == kLockedAxleFlags; }

sPolarPoint PolarOf(double x, double y) {
  sPolarPoint p{};
  XYZToPolar(x, y, 0.0, &p);
  return p;
}

}  // namespace

// The circle through three points; false when they are (nearly) collinear, so that no huge or
// non-finite radius is ever stored. The tolerance scales with the points' spread.
bool FitOutlineCircle(const sPoint &a, const sPoint &b, const sPoint &c, sPoint *centre, double *radius) {
  // Everything is measured from a, which keeps the products small when the points lie far from the
  // origin. For (0,0), (2,0) and (0,2), d is 8, ux and uy are 1, and the radius is the root of 2.
  const double abx = b.x - a.x, aby = b.y - a.y, acx = c.x - a.x, acy = c.y - a.y;
  const double d = 2.0 * (abx * acy - aby * acx);
  const double scale = std::max(abx * abx + aby * aby, acx * acx + acy * acy);
  // Written as a negated comparison so that a NaN is refused as well. Three coincident points give
  // a scale of 0 and fail too.
  if (!(std::fabs(d) > 1e-12 * scale) || scale == 0.0) return false;
  const double ab2 = abx * abx + aby * aby, ac2 = acx * acx + acy * acy;
  const double ux = (acy * ab2 - aby * ac2) / d, uy = (abx * ac2 - acx * ab2) / d;
  *centre = sPoint{a.x + ux, a.y + uy, 0.0};
  *radius = std::hypot(ux, uy);
  return Finite(centre->x) && Finite(centre->y) && Finite(*radius);
}

int32_t ScaleArc(const sPoint *origin, double start, double end, double radius, double xScale, double yScale,
                 ScaledArc *out) {
  if (!origin || !out) return 0;
  // Unequal scales turn the circle into an ellipse, which is replaced by the circle through the
  // scaled start, middle and end. A half circle of radius 100 with its middle at 90 degrees, at
  // half height, passes through (100,0), (0,50) and (-100,0), giving centre (0,-75) and radius
  // 125.
  const double angles[3] = {start, ClockWiseMidAngle(start, end), end};
  sPoint p[3];
  for (int32_t i = 0; i < 3; ++i)
    p[i] = sPoint{radius * std::cos(angles[i]) * xScale, radius * std::sin(angles[i]) * yScale, 0.0};
  sPoint c{};
  double r = 0.0;
  // When the scaled points fall on a line, for instance with a scale of 0, the result is 0 and out
  // is left as it was.
  if (!FitOutlineCircle(p[0], p[1], p[2], &c, &r)) return 0;
  out->StartAngle = Angle(c, p[0]);
  out->EndAngle = Angle(c, p[2]);
  out->Radius = r;
  // The fit was made about (0,0), so the arc's origin is added back only here.
  out->Centre = sPoint{origin->x + c.x, origin->y + c.y, origin->z};
  return 1;
}

// ---- Records and vertex placement -----------------------------------------------------------------

ShapeOutlines *NewShapeOutlines() {
  return static_cast<ShapeOutlines *>(ALLOCATE_RECORD(STRUCTID_ShapeOutlines, int32_t(sizeof(ShapeOutlines))));
}

ShapePolyLine *NewOutlinePolyLine(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base,
                                  int32_t axleIndex, int32_t heightIndex, int32_t count) {
  // The upper limit of 1048576 vertices bounds the byte count, which is narrowed to 32 bits on the
  // next line.
  if (!o || count < 1 || count > (1 << 20)) return nullptr;
  // Room for one vertex more than asked for; VertexCount does not include it.
  const int32_t bytes = int32_t(sizeof(ShapePolyLine) + size_t(count + 1) * sizeof(ShapePolyLineVertex));
  auto *p = NewRecord<ShapePolyLine>(o, STRUCTID_ShapePolyLine, unit, mode, base, axleIndex, heightIndex, bytes);
  if (!p) return nullptr;
  p->VertexCount = count;
  ShapePolyLineVertex *v = PolyLineVertices(p);
  // No vertex is linked and all belong to the record's unit until CountOutlineVertices runs. The
  // positions are left for the caller to fill.
  for (int32_t i = 0; i < count; ++i) {
    v[i].SameAs = -1;
    v[i].VertexUnit = unit;
  }
  return p;
}

double StretchedX(const ShapeOutlines *o, double x) {
  double r = x;
  // The first entry with type 0 ends the list, so entries must be filled without gaps.
  for (int32_t i = 0; i < kStretchEntries && o->StretchX[i].Type != 0; ++i) {
    // Positions are compared with the original x, not with the running result, so the order of
    // entries does not matter. A front stretch of 200 at 1000 and a rear one of 300 at 5000 take
    // 500 to 300, leave 3000 alone and take 6000 to 6300.
    const ShapeStretchEntry &e = o->StretchX[i];
    if (int32_t(e.Type) == STRETCH_Front) {
      if (e.Position >= x) r -= e.Amount;
    } else if (x >= e.Position) {
      r += e.Amount;
    }
  }
  return r;
}

double StretchedY(const ShapeOutlines *o, double y) {
  double r = y;
  for (int32_t i = 0; i < kStretchEntries && o->StretchY[i].Type != 0; ++i) {
    const ShapeStretchEntry &e = o->StretchY[i];
    // Here both types are tested by name, so an entry of another type moves nothing. In StretchedX
    // whatever is not a front stretch counts as a rear one.
    if (int32_t(e.Type) == STRETCH_Lower) {
      if (e.Position >= y) r -= e.Amount;
    } else if (int32_t(e.Type) == STRETCH_Upper && y >= e.Position) {
      r += e.Amount;
    }
  }
  // The lateral offset comes last, so stretch positions are measured on the unit before it is
  // shifted sideways.
  return r + o->LateralOffset;
}

int32_t AddPlainVertex(ShapeOutlines *o, double x, double y, double, ShapePolyLineVertex *v) {
  if (!o || !v || !Finite(x) || !Finite(y)) return -1;
  // Mirrored after the stretch, so stretch positions and lateral offset refer to the unmirrored
  // unit. The extents then take in the final value.
  if (o->Mirror) y = -y;
  Grow(o, x, y);
  XYZToPolar(x, y, 0.0, &v->Polar);
  return 1;
}

int32_t AddOutlineVertex(ShapeOutlines *o, double x, double y, double z, ShapePolyLineVertex *v) {
  if (!o) return -1;
  return AddPlainVertex(o, StretchedX(o, x), StretchedY(o, y), z, v);
}

// ---- Circles, arcs, fans, labels, stretch lines ----------------------------------------------------

int32_t AddOutlineCircle(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex,
                         int32_t heightIndex, const sPoint *centre, double radius) {
  if (!o || !centre) return -1;
  // The centre moves with the stretch but the radius stays, so a circle remains round and keeps
  // its size.
  const sPoint c = Stretched(o, centre->x, centre->y);
  const double r = std::fabs(radius);
  if (!Finite(c.x) || !Finite(c.y) || !Finite(r)) return 0;
  if (mode) {
    XY points[kOutlineCirclePoints];
    for (int32_t i = 0; i < kOutlineCirclePoints; ++i) {
      // Starts at the -x end and advances by a sixty-fourth of a turn.
      const double a = GEN_PI + i * GEN_PI / 32.0;
      points[i] = XY{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    }
    points[kOutlineCirclePoints - 1] = points[0];  // exactly closed, whatever the rounding
    return AddPoints(o, unit, mode, base, -1, heightIndex, points, kOutlineCirclePoints, true);
  }
  auto *s = NewRecord<ShapeCircle>(o, STRUCTID_ShapeCircle, unit, mode, base, axleIndex, heightIndex);
  if (!s) return -1;
  // The polyline above is mirrored by AddPlainVertex. The circle record does not pass that way, so
  // its centre is mirrored here.
  const double y = o->Mirror ? -c.y : c.y;
  Grow(o, c.x - r, y - r);
  Grow(o, c.x + r, y + r);
  XYZToPolar(c.x, y, 0.0, &s->Centre);
  s->Radius = r;
  return 1;
}

int32_t AddOutlineArc(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex,
                      const sPoint *centre, double radius, double start, double end) {
  if (!o || !centre) return -1;
  // Equal angles make nothing; they are not taken as a full turn.
  if (start == end || !Finite(start) || !Finite(end)) return 0;
  const double mid = ClockWiseMidAngle(start, end);
  sPoint p[3];
  const double angles[3] = {start, mid, end};
  // Stretching can move the three points by different amounts, so the given centre and radius may
  // no longer fit. The arc is fitted again through the moved points and its angles are measured
  // from the new centre.
  for (int32_t i = 0; i < 3; ++i)
    p[i] = Stretched(o, centre->x + radius * std::cos(angles[i]), centre->y + radius * std::sin(angles[i]));
  sPoint c{};
  double r = 0.0;
  if (!FitOutlineCircle(p[0], p[1], p[2], &c, &r)) return 0;
  double a0 = Angle(c, p[0]), a1 = Angle(c, p[2]);
  if (mode) {
    const double sweep = ClockWiseAngleBetween(a0, a1);
    // A sweep of 100 degrees gives 64 * 100 / 360 = 17.8, cut to 17, plus 1: 18 segments. The
    // clamp keeps a full turn at 64 and a tiny arc at 1.
    const int32_t k = std::clamp(1 + int32_t(std::trunc(kSegmentsPerTurn * sweep / GEN_TWO_PI)), 1, kSegmentsPerTurn);
    std::vector<XY> points(size_t(k) + 1);
    for (int32_t i = 0; i <= k; ++i) {
      const double a = a0 + sweep * i / k;
      points[size_t(i)] = XY{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    }
    return AddPoints(o, unit, mode, base, -1, -1, points.data(), k + 1, true);
  }
  if (o->Mirror) {
    // Mirroring turns the sweep clockwise: refit the mirrored points and run from the old end.
    for (sPoint &q : p) q.y = -q.y;
    // Start and end change places together with the change of sign, so the stored arc runs in the
    // same sense as an unmirrored one.
    std::swap(p[0], p[2]);
    if (!FitOutlineCircle(p[0], p[1], p[2], &c, &r)) return 0;
    a0 = Angle(c, p[0]);
    a1 = Angle(c, p[2]);
  }
  auto *s = NewRecord<ShapeArc>(o, STRUCTID_ShapeArc, unit, mode, base, axleIndex, -1);
  if (!s) return -1;
  for (const sPoint &q : p) Grow(o, q.x, q.y);
  XYZToPolar(c.x, c.y, 0.0, &s->Centre);
  s->Radius = r;
  s->StartAngle = a0;
  s->EndAngle = a1;
  XYZToPolar(p[0].x, p[0].y, 0.0, &s->StartPoint);
  XYZToPolar(p[1].x, p[1].y, 0.0, &s->MidPoint);
  XYZToPolar(p[2].x, p[2].y, 0.0, &s->EndPoint);
  return 1;
}

int32_t AddOutlineFan(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, const sPoint *apex,
                      double width, double direction, double opening, double extra) {
  if (!o || !apex) return -1;
  const sPoint a = Stretched(o, apex->x, apex->y);
  sPoint c = a;
  double r = extra;
  if (width > 0.0) {
    // The virtual centre lies behind the apex; a zero opening puts it at infinity: no fan.
    const double t = std::tan(opening / 2.0);
    if (t == 0.0 || !Finite(t)) return 0;
    // Puts the centre where the fan's two sides meet. A width of 200 with an opening of 90 degrees
    // gives 100 / 1 = 100 behind the apex, and the radius is then 100 + extra, so the arc lies
    // extra ahead of the apex.
    const double back = (width / 2.0) / t;
    c.x += back * std::cos(direction + GEN_PI);
    c.y += back * std::sin(direction + GEN_PI);
    r = back + extra;
  }
  const int32_t k = std::clamp(1 + int32_t(std::trunc(kSegmentsPerTurn * opening / GEN_TWO_PI)), 1, kSegmentsPerTurn);
  std::vector<XY> points;
  // The right corner, k + 1 arc points, the left corner and the right corner again.
  points.reserve(size_t(k) + 4);
  // The corners lie half the width to either side of the apex, at right angles to the direction.
  // With a width of 0 both fall on the apex and the fan becomes a plain sector.
  const XY right{a.x + width / 2.0 * std::cos(direction - GEN_HALF_PI), a.y + width / 2.0 * std::sin(direction - GEN_HALF_PI)};
  points.push_back(right);
  const double from = direction - opening / 2.0;
  for (int32_t i = 0; i <= k; ++i) {
    const double t = from + opening * i / k;
    points.push_back(XY{c.x + r * std::cos(t), c.y + r * std::sin(t)});
  }
  points.push_back(XY{a.x + width / 2.0 * std::cos(direction + GEN_HALF_PI), a.y + width / 2.0 * std::sin(direction + GEN_HALF_PI)});
  points.push_back(right);
  // Plain, because the apex was stretched at the start and the shape is built around it; the final
  // 1 marks the polyline as filled.
  return AddPoints(o, unit, mode, base, -1, -1, points.data(), int32_t(points.size()), true, 1);
}

int32_t AddOutlineLabel(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex,
                        int32_t centred, double x, double y, double angle, double width, double height,
                        uint32_t labelFlags, const char16_t *text) {
  if (!o) return -1;
  if (height == 0.0 || !text || !text[0]) return 0;
  const std::u16string all(text);
  std::vector<std::u16string> lines;
  size_t from = 0;
  const size_t scan = std::min(all.size(), size_t(kMaxLabelScan));
  for (size_t i = 0; i < scan; ++i)
    if (all[i] == u'\n') {
      lines.push_back(all.substr(from, i - from));
      from = i + 1;
    }
  // A text without a line feed is used as it stands, untrimmed, and reads the same when turned.
  if (lines.empty()) return AddOutlineLabelLine(o, unit, mode, base, axleIndex, centred, x, y, angle, width, height,
                                                labelFlags, all, all);
  lines.push_back(all.substr(from));  // the rest, further line feeds included
  for (std::u16string &l : lines) l = Trimmed(l);
  // The index of the last line, and so also the number of gaps between lines.
  const size_t n = lines.size() - 1;
  // The lines are centred on y. Three lines of height 100 about 0 have a step of 150 and lie at
  // -150, 0 and 150. A negative height reverses the order.
  const double step = 1.5 * height, y0 = y - double(n) * step / 2.0;
  int32_t made = 0;
  for (size_t i = 0; i <= n; ++i)
    Tally(made, AddOutlineLabelLine(o, unit, mode, base, axleIndex, centred, x, y0 + double(i) * step, angle, width,
                                    height, labelFlags, lines[i], lines[n - i]));
  return made;
}

int32_t AddLengthStretchLine(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, double position,
                             double factor, int32_t stretchType) {
  if (!o) return -1;
  // The line is drawn where the stretched outline has this position, so entries already in the
  // stretch list move it. A factor of 0 counts as 1.
  const double x = StretchedX(o, position), reach = kStretchLineReach * (factor == 0.0 ? 1.0 : factor);
  return StretchLine(o, unit, mode, base, stretchType, XY{x, -reach}, XY{x, reach});
}

int32_t AddHeightStretchLine(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, double position,
                             double factor, int32_t stretchType) {
  if (!o) return -1;
  // Includes the lateral offset, which AddLengthStretchLine has no need of as it works along x.
  const double y = StretchedY(o, position), reach = kStretchLineReach * (factor == 0.0 ? 1.0 : factor);
  return StretchLine(o, unit, mode, base, stretchType, XY{-reach, y}, XY{reach, y});
}

int32_t AddCentreMark(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, double s, double x,
                      double y, int32_t cross) {
  if (!o) return -1;
  if (mode) return 0;
  const sPoint c{x, y, 0.0};
  // Counts the records: three with a cross, two with the inner ring, whose diameter is a fifth of
  // s.
  int32_t made = 0;
  Tally(made, AddOutlineCircle(o, unit, mode, base, -1, -1, &c, s / 2.0));
  if (cross) {
    Tally(made, AddPoints(o, unit, mode, base, -1, -1, {{x + s / 2.0, y}, {x - s / 2.0, y}}, true));
    Tally(made, AddPoints(o, unit, mode, base, -1, -1, {{x, y + s / 2.0}, {x, y - s / 2.0}}, true));
  } else {
    Tally(made, AddOutlineCircle(o, unit, mode, base, -1, -1, &c, s / 10.0));
  }
  return made;
}

// ---- Symbols -----------------------------------------------------------------------------------------

namespace {

// A symbol polyline of a table of unit points, each times s and shifted by dx.
int32_t AddSymbol(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axle,
                  std::initializer_list<XY> table, double s, double dx = 0.0) {
  if (!o) return -1;
  std::vector<XY> points;
  points.reserve(table.size());
  // The shift is added after scaling and is in drawing units. With s = 50 and dx = 2000 the point
  // (1, 0.414) becomes (2050, 20.7).
  for (const XY &p : table) points.push_back(XY{dx + p.x * s, p.y * s});
  return AddPoints(o, unit, mode, base, axle, -1, points.data(), int32_t(points.size()));
}

constexpr double kOct = 0.414;  // the octagon's half side over its half width

}  // namespace

// Here s is half the width. The first point is repeated at the end to close the ring, as in the
// octagon.
int32_t AddDiamondMarker(int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex, double s,
                         ShapeOutlines *o) {
  return AddSymbol(o, unit, mode, base, axleIndex, {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0, 1}}, s);
}

// The offset moves the octagon away from its base point, about which it still turns; Chassis uses
// this for the end of a drawbar.
int32_t AddOctagonMarker(int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex, double s,
                         ShapeOutlines *o, double xOffset) {
  return AddSymbol(o, unit, mode, base, axleIndex,
                   {{kOct, 1}, {1, kOct}, {1, -kOct}, {kOct, -1}, {-kOct, -1}, {-1, -kOct}, {-1, kOct}, {-kOct, 1},
                    {kOct, 1}},
                   s, xOffset);
}

int32_t AddPilotMarker(int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex, double s,
                       ShapeOutlines *o) {
  return AddSymbol(o, unit, mode, base, axleIndex,
                   {{-0.09, -0.045}, {-0.09, -0.18}, {-0.045, -0.27}, {-0.18, -0.27}, {-0.18, -0.18}, {-0.09, -0.18},
                    {-0.045, -0.27}, {0.045, -0.27}, {0.09, -0.18}, {0.09, 0.18}, {0.045, 0.27}, {-0.045, 0.27},
                    {-0.18, 0.27}, {-0.18, 0.18}, {-0.09, 0.18}, {-0.045, 0.27}, {-0.09, 0.18}, {-0.09, -0.045},
                    {0, -0.09}, {0.09, -0.045}, {0.09, 0.045}, {0, 0.09}, {-0.09, 0.045}},
                   s);
}

int32_t AddOriginSymbol(int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex, double s,
                        double xOffset, ShapeOutlines *o) {
  // One stroke draws both arms, each reaching 3.5 times s to its tip along +x and +y. The last
  // point lies on the lower edge, so the final segment forms the inner side of the upright arm.
  return AddSymbol(o, unit, mode, base, axleIndex,
                   {{-0.5, 0.5}, {3, 0.5}, {3.5, 0}, {3, -0.5}, {-0.5, -0.5}, {-0.5, 3}, {0, 3.5}, {0.5, 3}, {0.5, -0.5}},
                   s, xOffset);
}

int32_t AddDimensionLine(PathHeader *path, int32_t unitSelector, ShapeOutlines *o, int32_t unit,
                         const sPolarPoint *base, int32_t axleIndex, double baseY, double xStart, double lineY,
                         double length, double textHeight, double factor) {
  if (!o) return -1;
  // The negated comparison refuses a NaN along with zero and negative lengths, so x1 lies to the
  // right of x0 from here on.
  if (!(length > 0.0) || !Finite(length)) return 0;
  char16_t value[64];
  GetFormatedValue(path, unitSelector, length, factor, 1, 0, value, 64);
  // A text height of 400 gives a = 210 and b = 52.5, so the arrowheads are 105 long and 105 high.
  const double a = 0.525 * textHeight, b = a / 4.0;
  const double x0 = xStart, x1 = xStart + length, y = lineY, yb = baseY;
  const bool above = y > yb;
  // The end lines start at baseY and run past the dimension line by a, on the side away from
  // baseY: from 1000 to 5210 for a line at 5000.
  const double e = above ? y + a : y - a;
  int32_t made = 0;
  Tally(made, AddPoints(o, unit, 0, base, axleIndex, -1, {{x0, e}, {x0, yb}}));
  Tally(made, AddPoints(o, unit, 0, base, axleIndex, -1, {{x0 + 2 * b, y + b}, {x0, y}, {x0 + 2 * b, y - b}}));
  Tally(made, AddPoints(o, unit, 0, base, axleIndex, -1, {{x0, y}, {x1, y}}));
  Tally(made, AddPoints(o, unit, 0, base, axleIndex, -1, {{x1 - 2 * b, y + b}, {x1, y}, {x1 - 2 * b, y - b}}));
  Tally(made, AddPoints(o, unit, 0, base, axleIndex, -1, {{x1, e}, {x1, yb}}));
  const double width = double(std::char_traits<char16_t>::length(value)) * textHeight;
  // The label stands on the far side of the line. Its negative height below the line makes the box
  // lean the other way, which leaves the same gap on both sides: 0.525 - 0.45 = 0.075 of the text
  // height, or 30 for a height of 400.
  Tally(made, AddOutlineLabel(o, unit, 0, base, axleIndex, 1, (x0 + x1) / 2.0, above ? y + a : y - a, 0.0, width,
                              above ? textHeight : -textHeight, 0, value));
  return made;
}

// ---- Axles and wheels ----------------------------------------------------------------------------

int32_t AddWheelOutlines(int32_t unit, double x, double y, int32_t mode, const sPolarPoint *base, int32_t axleIndex,
                         const SpineAxle *axle, int32_t treadLines, int32_t groupType, int32_t category,
                         ShapeOutlines *o, int32_t wheelMode, int32_t sideSign) {
  if (!o || !axle) return -1;
  // The side sign is 1 for wheels on the +y side and -1 for the others. It tells inside from
  // outside where the shape is not symmetrical.
  const double D = axle->TyreDiameter, B = axle->TyreWidth, s = sideSign;
  const bool rail = category == -1;
  // Which side the wheel is on, and whether it sits on the centre line, is a matter of where it lies
  // across the unit, not of its offset from the base point (a pivot at the end of the axle).
  const double across = BaseOf(base).length * std::sin(BaseOf(base).angle) + y;
  // The tolerance grows with the distance of the base point, because the sine of a stored angle
  // rarely gives an exact 0.
  const bool centre = std::fabs(across) <= 1e-9 * (1.0 + std::fabs(BaseOf(base).length));
  int32_t made = 0;
  // Markers are polylines of a single vertex and carry mode 1 whatever mode the caller asked for.
  auto marker = [&](double px, double py) { Tally(made, AddPoints(o, unit, 1, base, axleIndex, -1, {{px, py}})); };
  switch (wheelMode) {
    case -11:
      // A wheel on the centre line has two outer edges, so both are drawn; any other wheel shows
      // just the edge away from the centre line.
      if (centre) {
        for (double e : {y + B / 2.0, y - B / 2.0})
          Tally(made, AddPoints(o, unit, mode, base, axleIndex, -1, {{x + D / 2.0, e}, {x - D / 2.0, e}}));
      } else {
        const double e = across > 0.0 ? y + B / 2.0 : y - B / 2.0;
        Tally(made, AddPoints(o, unit, mode, base, axleIndex, -1, {{x + D / 2.0, e}, {x - D / 2.0, e}}));
      }
      return made;
    case -12:
      marker(0.0, -y);
      return made;
    case -10:
    case -31: {
      const double px = groupType == -21 ? 0.0 : x;
      // For a wheel on the centre line the repeats stand for the wheels beside it, which the
      // caller skips. Six wheels give two repeats, with markers at 0.5, 1.5 and 2.5 tyre widths to
      // either side.
      const int32_t repeats = wheelMode == -31 ? std::max(0, axle->TotalWheels / 2 - 1) : 0;
      for (int32_t j = 0; j <= repeats; ++j) {
        if (rail) {
          marker(px, y);
        } else if (centre) {
          marker(px, y + B / 2.0 + j * B);
          marker(px, y - (B / 2.0 + j * B));
        } else {
          // The marker sits on the wheel's outer edge, which the side sign selects.
          marker(px, y + s * B / 2.0);
        }
      }
      return made;
    }
    case -22: {
      // A rail wheel is not centred on y: 0.72 of its width lies outside and 0.28 inside. For a
      // width of 100 on the +y side that is 72 above and 28 below.
      const double top = rail ? y + 0.72 * s * B : y + B / 2.0, bottom = rail ? y - 0.28 * s * B : y - B / 2.0;
      return AddPoints(o, unit, mode, base, axleIndex, -1,
                       {{x + D / 2.0, top}, {x + D / 2.0, bottom}, {x - D / 2.0, bottom}, {x - D / 2.0, top},
                        {x + D / 2.0, top}});
    }
    default:
      break;
  }
  if (category == -2) {
    // The first nine points form the closed ring with cut corners. The other six run on from it in
    // one zigzag, along a quarter of the width above the middle, along the middle and along a
    // quarter below.
    const XY tyre[15] = {{x + D / 2, y + B / 3},     {x + D / 2, y - B / 3},     {x + 3 * D / 8, y - B / 2},
                         {x - 3 * D / 8, y - B / 2}, {x - D / 2, y - B / 3},     {x - D / 2, y + B / 3},
                         {x - 3 * D / 8, y + B / 2}, {x + 3 * D / 8, y + B / 2}, {x + D / 2, y + B / 3},
                         {x + D / 2, y + B / 4},     {x - D / 2, y + B / 4},     {x - D / 2, y},
                         {x + D / 2, y},             {x + D / 2, y - B / 4},     {x - D / 2, y - B / 4}};
    return AddPoints(o, unit, mode, base, axleIndex, -1, tyre, treadLines ? 15 : 9);
  }
  // The inner 0.28 of the width is drawn slightly larger, 530 from the centre instead of 500 for a
  // diameter of 1000; the outer 0.72 has the plain diameter.
  if (rail)
    return AddPoints(o, unit, mode, base, axleIndex, -1,
                     {{x + D / 2, y}, {x + 0.53 * D, y}, {x + 0.53 * D, y - 0.28 * s * B},
                      {x - 0.53 * D, y - 0.28 * s * B}, {x - 0.53 * D, y}, {x + D / 2, y},
                      {x + D / 2, y + 0.72 * s * B}, {x - D / 2, y + 0.72 * s * B}, {x - D / 2, y}});
  return AddPoints(o, unit, mode, base, axleIndex, -1,
                   {{x + D / 2, y + B / 2}, {x + D / 2, y - B / 2}, {x - D / 2, y - B / 2}, {x - D / 2, y + B / 2},
                    {x + D / 2, y + B / 2}});
}

namespace {

// Wheel pitch: evenly spaced wheels share the track, specified spacing uses the axle's own, otherwise
// the wheels sit side by side.
double WheelPitch(const SpineAxle *a, int32_t groupType, double effectiveTrack) {
  const int32_t n = a->TotalWheels;
  if (a->WheelPlacement == -42) {
    // A single wheel has no gap to share, and n - 1 would be a division by zero.
    if (n <= 1) return 0.0;
    // Four wheels over an effective track of 1800 are 600 apart. For type -31 the track runs from
    // outer edge to outer edge, so one tyre width comes off first.
    return (groupType == -31 ? a->Track - a->TyreWidth : effectiveTrack) / (n - 1);
  }
  if (a->WheelPlacement == -46) return a->WheelSpacing;
  return a->TyreWidth;
}

int32_t AddPendelAxle(int32_t unit, int32_t axleNumber, int32_t mode, const SpineAxle *a, int32_t category,
                      ShapeOutlines *o, int32_t wheelMode, int32_t axleLines, int32_t wheels, double S) {
  const double T = GetEffectiveSpineAxleTrack(a) / 2.0, X = a->Offset.x, B = a->TyreWidth;
  const double g = WheelPitch(a, -31, 2.0 * T);
  // A locked axle passes -1, so its lines and wheels do not turn with the axle's steering.
  const int32_t A = Locked(a) ? -1 : axleNumber, n = a->TotalWheels;
  int32_t made = 0;
  const sPolarPoint axleBase = PolarOf(X, 0.0);
  if (axleLines) Tally(made, AddPoints(o, unit, mode, &axleBase, -1, -1, {{0.0, T}, {0.0, -T}}));
  if (a->TotalSubaxles < 1 || n < 1) return made;
  double y = T;
  for (int32_t k = 1; k <= a->TotalSubaxles && k < kSpineAxleSlots; ++k) {
    // The first subaxle lies at half the effective track and each further one below it by the
    // spacing stored in the slot before its own. Half a track of 900 and a spacing of 1800 give
    // 900 and -900.
    if (k > 1) y -= a->SubaxleSpacing[k - 1];
    const sPolarPoint C = PolarOf(X, y);
    if (axleLines) {
      Tally(made, AddPoints(o, unit, mode, &C, A, -1, {{0.0, a->Track / 2.0}, {0.0, -a->Track / 2.0}}));
      Tally(made, AddDiamondMarker(unit, mode, &C, axleNumber, S / 10.0, o));
    }
    if (!wheels) continue;
    for (int32_t i = 1; i <= n; ++i) {
      // Mode -10 needs just the outermost wheel on either side.
      if (wheelMode == -10 && i != 1 && i != n) continue;
      const bool first = 2 * i <= n;
      // Counted inwards from both ends of the subaxle. A track of 1000, tyres 200 wide and a pitch
      // of 200 put four wheels at 400, 200, -200 and -400. The middle wheel of an odd number
      // counts with the second side.
      const double w = first ? a->Track / 2.0 - B / 2.0 - (i - 1) * g : B / 2.0 - a->Track / 2.0 + (n - i) * g;
      Tally(made, AddWheelOutlines(unit, 0.0, w, mode, &C, A, a, 1, -31, category, o, wheelMode, first ? 1 : -1));
    }
  }
  return made;
}

}  // namespace

int32_t AddAxleOutlines(int32_t unit, int32_t axleNumber, int32_t mode, const SpineAxle *a, int32_t groupType,
                        int32_t category, double pivotOffset, double bogieSpacing, ShapeOutlines *o,
                        int32_t wheelMode, int32_t axleLines, int32_t wheels, double S) {
  if (!o || !a) return -1;
  // Subaxles have lines, pivots and wheels of their own, so this type leaves here and the code
  // below need not allow for it.
  if (groupType == -31) return AddPendelAxle(unit, axleNumber, mode, a, category, o, wheelMode, axleLines, wheels, S);
  const double T = GetEffectiveSpineAxleTrack(a) / 2.0, X = a->Offset.x, B = a->TyreWidth, track = a->Track;
  const double g = WheelPitch(a, groupType, 2.0 * T);
  const bool locked = Locked(a), selfSteering = (a->Flags & 1) != 0;
  const int32_t lockedIndex = locked ? -1 : axleNumber;
  const int32_t n = a->TotalWheels;
  const sPolarPoint axleBase = PolarOf(X, 0.0), pivotBase = PolarOf(pivotOffset, 0.0);
  // Tandem bogies: the x of each bogie axle from the bogie pivot.
  std::vector<double> bogieX;
  // Distances from the bogie's pivot. Two axles with a spacing of 1300 and a pivot offset of 100
  // lie at -750 and 550. Front bogies pass a negative spacing and so run the other way.
  if (groupType == -30) {
    const int32_t nb = a->TotalBogieAxles;
    for (int32_t i = 1; i <= nb; ++i)
      bogieX.push_back((i - 1) * bogieSpacing - (nb - 1) * bogieSpacing / 2.0 - a->BogiePivotOffset);
  }
  int32_t made = 0;
  if (axleLines) {
    switch (groupType) {
      case -21:
      case -32:
        // The beam is tied to no axle number: it stays with the unit while the stubs at its ends
        // turn.
        Tally(made, AddPoints(o, unit, mode, &axleBase, -1, -1, {{0.0, T}, {0.0, -T}}));
        // Each stub axle turns about its own kingpin at the end of the beam and points outwards
        // from it. A stub of length 0 gets no pivot marker, but its line record is still made.
        if (a->WheelPlacement == -41)
          for (double side : {1.0, -1.0}) {
            const sPolarPoint kingpin = PolarOf(X, side * T);
            Tally(made, AddPoints(o, unit, mode, &kingpin, lockedIndex, -1, {{0.0, 0.0}, {0.0, side * a->StubAxleLength}}));
            if (a->StubAxleLength != 0.0) Tally(made, AddDiamondMarker(unit, mode, &kingpin, lockedIndex, S / 10.0, o));
          }
        break;
      case -23:
        Tally(made, AddPoints(o, unit, mode, &axleBase, -1, -1, {{0.0, track / 2.0}, {0.0, -track / 2.0}}));
        break;
      case -33:
      case -29:
        // Two half axles, each reaching from the outside in by one pitch and one tyre width. A
        // track of 2000 with both at 300 gives a line from 1000 to 400 on either side, with a gap
        // between.
        for (double side : {1.0, -1.0})
          Tally(made, AddPoints(o, unit, mode, &axleBase, -1, -1,
                                {{0.0, side * track / 2.0}, {0.0, side * (track / 2.0 - g - B)}}));
        break;
      case -30:
        for (double bx : bogieX)
          Tally(made, AddPoints(o, unit, mode, &pivotBase, axleNumber, -1, {{bx, T}, {bx, -T}}));
        break;
      default:
        // Types not named above turn about the shared pivot, so the axle's x is given relative to
        // it.
        Tally(made, AddPoints(o, unit, mode, &pivotBase, axleNumber, -1, {{X - pivotOffset, T}, {X - pivotOffset, -T}}));
        break;
    }
  }
  if (!wheels || n < 1) return made;
  const bool fixedType = groupType == -23 || groupType == -29;
  // These take their base point from the wheel placement. The fixed types join them only when the
  // axle steers itself.
  const bool byPlacement = groupType == -21 || groupType == -32 || groupType == -33 || (fixedType && selfSteering);
  // A fixed type that does not steer itself is treated like a locked axle: its wheels stay in line
  // with the unit.
  const int32_t wheelIndex = (locked || (fixedType && !selfSteering)) ? -1 : axleNumber;
  // The number of gaps between the wheels of one side when n is even: 0 for two wheels, 1 for
  // four, 3 for eight.
  const int32_t k = (n - 1) / 2;
  // Types other than bogies have one axle here, so the outer loop runs once.
  if (groupType != -30) bogieX.assign(1, X - pivotOffset);
  for (double bx : bogieX) {
    for (int32_t i = 1; i <= n; ++i) {
      // These modes want the two outermost wheels only; mode -31 marks the skipped ones through
      // the repeats in AddWheelOutlines.
      if ((wheelMode == -10 || wheelMode == -31) && i != 1 && i != n) continue;
      const bool first = 2 * i <= n;
      const int32_t side = first ? 1 : -1;
      // Counted inwards from both ends. Half a track of 1000, a pitch of 300 and four wheels give
      // 1000, 700, -700 and -1000.
      const double halves = first ? T - (i - 1) * g : (n - i) * g - T;
      sPolarPoint base{};
      double wx = 0.0, wy = 0.0;
      if (!byPlacement) {
        if (fixedType) {
          // The base point is the end of the axle, so the side's offset is taken off again. With
          // the figures above the wheels lie at 0 and -300 on one side, 300 and 0 on the other.
          base = PolarOf(X, side * T);
          wy = halves - side * T;
        } else {
          base = pivotBase;
          wx = bx;
          wy = halves;
        }
      } else if (a->WheelPlacement == -43 || a->WheelPlacement == -42 || a->WheelPlacement == -46) {
        base = axleBase;
        // Placement -46 works inwards from both ends. The other two count across from the +y end:
        // 900, 300, -300 and -900 for half a track of 900 and a pitch of 600.
        wy = a->WheelPlacement == -46 ? halves : T - (i - 1) * g;
      } else {
        // Stub axles: the wheel turns about its kingpin at the end of the axle.
        base = PolarOf(X, side * T);
        // The wheels of a side are centred on the stub's end. With four wheels, a pitch of 300 and
        // a stub of 200, the +y side has them at 350 and 50 from its kingpin, the other side at
        // -50 and -350.
        wy = first ? k * g / 2.0 - (i - 1) * g + a->StubAxleLength : -a->StubAxleLength - (k * g / 2.0 - (n - i) * g);
      }
      Tally(made, AddWheelOutlines(unit, wx, wy, mode, &base, wheelIndex, a, 1, groupType, category, o, wheelMode, side));
    }
  }
  return made;
}

int32_t AddWheelPositionCircles(ShapeOutlines *o, int32_t unit, int32_t mode, const sPolarPoint *base,
                                int32_t heightIndex, double x, double tyreDiameter, int32_t raised, int32_t groupType) {
  if (!o) return -1;
  const double r = tyreDiameter / 2.0;
  // The centre lies one radius up, so the tyre touches y = 0. A raised wheel is a third of a
  // radius higher: 665 instead of 500 for a diameter of 1000.
  const sPoint c{x, raised ? 1.33 * r : r, 0.0};
  int32_t made = 0;
  // For a diameter of 1000 the radii are 500, 375 and 50. The types not excluded below get a
  // fourth ring of 75.
  for (double radius : {r, 0.375 * tyreDiameter, 0.1 * r})
    Tally(made, AddOutlineCircle(o, unit, mode, base, -1, heightIndex, &c, radius));
  if (groupType != -25 && groupType != -23) Tally(made, AddOutlineCircle(o, unit, mode, base, -1, heightIndex, &c, 0.15 * r));
  return made;
}

int32_t AddElevationFallbackLine(SpineVehicle *vehicle, int32_t unitIndex, ShapeOutlines *o, int32_t mode) {
  if (!vehicle || !o || unitIndex < 0 || unitIndex >= vehicle->NumberOfSpines) return -1;
  SpineUnit *units = SpineVehicleUnits(vehicle);
  const SpineUnit &u = units[unitIndex];
  auto axleType = [](int32_t t) { return t == -32 || t == -29 || t == -23 || t == -21; };
  double F = 0.0, R = 0.0;
  if (axleType(u.AxleTypeFront))
    F = u.TotalAxlesFront > 0 && u.TotalAxlesFront < kSpineAxleSlots ? u.FrontAxles[u.TotalAxlesFront].Offset.x : 0.0;
  else if (u.AxleTypeFront != -25)
    F = CalcEffectiveAxleOffset(&u, 1, 0, 1);
  // As in Chassis, the line is extended where needed so that it takes in the couplings at both
  // ends.
  if (u.PhysicalFrontCoupling || u.VirtualFrontCoupling) F = std::min(F, 0.0);
  if (axleType(u.AxleTypeRear))
    R = u.TotalAxlesRear > 0 && u.TotalAxlesRear < kSpineAxleSlots ? u.RearAxles[u.TotalAxlesRear].Offset.x : 0.0;
  else
    R = u.AxleTypeRear == -25 ? CalcEffectiveAxleOffset(&u, 0, 0, 1) : u.RearCouplingOffset;
  if (u.PhysicalRearCoupling || u.VirtualRearCoupling) R = std::max(R, u.RearCouplingOffset);
  double y = u.BodyAmountAboveCoupling;
  // A unit without a height of its own borrows that of the unit ahead, then that of the unit
  // behind. If these are 0 too, the line lies at y = 0.
  if (y == 0.0 && unitIndex > 0) y = units[unitIndex - 1].BodyAmountAboveCoupling;
  if (y == 0.0 && unitIndex + 1 < vehicle->NumberOfSpines) y = units[unitIndex + 1].BodyAmountAboveCoupling;
  return AddPoints(o, unitIndex, mode, nullptr, -1, -1, {{F, y}, {R, y}});
}
