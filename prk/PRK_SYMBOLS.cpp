/*
** Bay symbol drawing: the shape table and the text and pictogram painter (see PRK_SYMBOLS.h).
*/
#include "prk/PRK_SYMBOLS.h"

#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_POINTS.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_LAYOUT.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Paints each bay's symbol in two stages, first the text and then the pictogram, each with its own
// attributes on one painter. DrawParkingBaySymbols walks the row's bays and ends at the first 0;
// DrawParkingBaySymbol derives places and angles from the bay's corners and hands the pictogram's
// place and turn to Pictogram. Pictogram goes through a symbol's table rows twice, once to measure
// their box and once to draw them centred on the place. Both passes must convert the values alike,
// or centre and scale no longer fit what is drawn.
const ParkingSymbolShape kParkingSymbolShapes[] = {
    {-1, -2, {160, 480, 40}},
    {-1, -5, {320, 180, 360, 200}},
    {-1, -5, {320, 180, 270, 310}},
    {-1, -5, {270, 310, 150, 300}},
    {-1, -5, {150, 300, 130, 454}},
    {-1, -5, {142, 360, 240, 360}},
    {-1, -3, {120, 360, 70, 200, 280, 200}},
    {-2, -2, {100, 450, 50}},
    {-2, -2, {250, 225, 25}},
    {-2, -5, {0, 0, 100, 200}},
    {-2, -5, {200, 0, 100, 200}},
    {-2, -5, {100, 200, 100, 400}},
    {-2, -5, {0, 200, 100, 350}},
    {-2, -5, {250, 175, 100, 350}},
    {-2, -5, {250, 175, 300, 100}},
    {-2, -5, {250, 200, 250, 100}},
    {-2, -5, {200, 0, 250, 100}},
    {-2, -5, {300, 0, 250, 100}},
    {-4, -2, {50, 50, 50}},
    {-4, -2, {400, 50, 50}},
    {-4, -5, {50, 100, 50, 150}},
    {-4, -5, {50, 150, 500, 600}},
    {-4, -5, {500, 600, 550, 600}},
    {-4, -5, {100, 200, 400, 200}},
    {-4, -5, {400, 100, 400, 500}},
    {-6, -2, {0, 25, 25}},
    {-6, -2, {500, 25, 25}},
    {-6, -5, {500, 50, 500, 400}},
    {-6, -5, {500, 400, 530, 400}},
    {-6, -5, {0, 50, 0, 300}},
    {-6, -5, {0, 100, 500, 100}},
    {-6, -5, {0, 100, 500, 150}},
    {-6, -5, {0, 150, 500, 200}},
    {-6, -5, {0, 200, 500, 250}},
    {-6, -5, {0, 250, 500, 300}},
    {-6, -5, {0, 300, 500, 350}},
    {-6, -5, {100, 110, 100, 310}},
    {-6, -5, {200, 120, 200, 320}},
    {-6, -5, {300, 130, 300, 330}},
    {-6, -5, {400, 140, 400, 340}},
    {-7, -2, {0, 0, 111}},
    {-7, -2, {461, 0, 111}},
    {-7, -2, {275, -4, 42}},
    {-7, -6, {0, 0, 65, 63, 101, 229}},
    {-7, -7, {}},
    {-7, -6, {101, 229, 66, 276, 155, 276}},
    {-7, -7, {}},
    {-7, -5, {242, 22, 82, 144}},
    {-7, -5, {92, 190, 344, 190}},
    {-7, -5, {289, 35, 368, 258}},
    {-7, -6, {317, -3, 461, 0, 344, 190}},
    {-7, -7, {}},
    {-7, -5, {310, 258, 406, 258}},
    {-7, -6, {259, 35, 247, 66, 229, 66}},
    {-7, -7, {}},
    {-7, -6, {291, -43, 303, -73, 321, -73}},
    {-7, -7, {}},
    {0, -1, {}},
};
// Counts the end row too. The searches stay inside the table by this count, and the first one also
// stops at kind -1.
const int32_t kParkingSymbolShapeRows = int32_t(sizeof kParkingSymbolShapes / sizeof kParkingSymbolShapes[0]);

namespace {

// The points a shape row spans (a circle: its box corners), in drawing units.
int32_t ShapePoints(const ParkingSymbolShape &s, double f, sPoint *out) {
  auto v = [&](int32_t i) { return StdValue(s.Values[i], f); };
  switch (s.Kind) {
    // The radius widens the box: {160, 480, 40} spans 120 to 200 in x and 440 to 520 in y, before
    // the factor.
    case -2:
      out[0] = {v(0) - v(2), v(1) - v(2), 0};
      out[1] = {v(0) + v(2), v(1) + v(2), 0};
      return 2;
    // An arc counts with its three given points only; any part of the curve that swells beyond
    // them is not measured.
    case -3:
    case -6:
      for (int32_t i = 0; i < 3; ++i) out[i] = {v(2 * i), v(2 * i + 1), 0};
      return 3;
    case -5:
      for (int32_t i = 0; i < 2; ++i) out[i] = {v(2 * i), v(2 * i + 1), 0};
      return 2;
    default:
      return 0;
  }
}

// The pictogram of the symbol at p, scaled to its size and turned by r. 1, or 0 when stopped.
int32_t Pictogram(ParkingPainter &painter, const ParkingRowDetails *row, const ParkingLayoutStandardBaySymbol *symbol,
                  const sPoint &p, double r) {
  const double f = ParkingRowFactor(row);
  int32_t first = -1;
  // Stopping at kind -1 keeps the end row from being taken as a symbol with ID 0.
  for (int32_t i = 0; i < kParkingSymbolShapeRows && kParkingSymbolShapes[i].Kind != -1; ++i)
    if (kParkingSymbolShapes[i].Symbol == symbol->SymbolID) {
      first = i;
      break;
    }
  // An ID without table rows draws nothing but still answers 1, since 0 would end the drawing of
  // the whole row.
  if (first < 0) return 1;
  int32_t end = first;
  while (end < kParkingSymbolShapeRows && kParkingSymbolShapes[end].Symbol == symbol->SymbolID) ++end;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  // The first point sets all four bounds. Starting from the zeros instead would pull the origin
  // into the box: symbol -1 spans 70 to 360 in x, not 0 to 360.
  bool any = false;
  for (int32_t i = first; i < end; ++i) {
    sPoint pts[3];
    const int32_t n = ShapePoints(kParkingSymbolShapes[i], f, pts);
    for (int32_t k = 0; k < n; ++k) {
      if (!any) minX = maxX = pts[k].x, minY = maxY = pts[k].y;
      minX = std::min(minX, pts[k].x), maxX = std::max(maxX, pts[k].x);
      minY = std::min(minY, pts[k].y), maxY = std::max(maxY, pts[k].y);
      any = true;
    }
  }
  const double width = maxX - minX, height = maxY - minY;
  // Guards the divisions below: a box without width or height has no usable scale.
  if (!any || width == 0 || height == 0) return 1;
  const double h = ParkingDistance(row, symbol->SymbolHeight);
  // The height decides whenever it is not 0 and the width is then ignored, so the proportions
  // stay. A box 290 wide and 340 high drawn at height 680 gets scale 2 and becomes 580 wide.
  const double scale = h != 0 ? h / height : ParkingDistance(row, symbol->SymbolWidth) / width;
  const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  // Takes a table point relative to the box centre as distance and angle, scales the one and turns
  // the other by r. The centre itself lands on p.
  auto place = [&](double x, double y) {
    const double dx = x - cx, dy = y - cy;
    return ParkingAlong(p, scale * std::hypot(dx, dy), std::atan2(dy, dx) + r);
  };
  std::vector<sPoint> run;
  for (int32_t i = first; i < end; ++i) {
    const ParkingSymbolShape &s = kParkingSymbolShapes[i];
    auto v = [&](int32_t k) { return StdValue(s.Values[k], f); };
    int32_t result = 1;
    switch (s.Kind) {
      case -2:
        result = painter.Circle(place(v(0), v(1)), v(2) * scale);
        break;
      case -3:
        result = painter.Arc(place(v(0), v(1)), place(v(2), v(3)), place(v(4), v(5)));
        break;
      case -5:
        result = painter.Line(place(v(0), v(1)), place(v(2), v(3)));
        break;
      case -6:
        // Nothing is drawn yet: the points of consecutive -6 rows gather in run until a -7 row
        // draws them. The clear there keeps the next polyline from joining on to this one.
        for (int32_t k = 0; k < 3; ++k) run.push_back(place(v(2 * k), v(2 * k + 1)));
        break;
      case -7:
        result = painter.Polyline(run.data(), int32_t(run.size()), 0);
        run.clear();
        break;
      default:
        break;
    }
    if (result != 1) return 0;
  }
  // Draws points left without a closing -7 row. Each polyline in the table is closed, so run is
  // empty here and the painter has to answer 1 for zero points.
  return painter.Polyline(run.data(), int32_t(run.size()), 0) == 1 ? 1 : 0;
}

bool FirstSegmentStraight(const ParkingRowDetails *row) {
  const auto *first = static_cast<const ParkingVertexDetails *>(row->Vertices.Head);
  return !first || first->Bulge == 0;
}

}  // namespace

int32_t DrawParkingBaySymbol(DoFuncData *c, ParkingRowDetails *row, ParkingBayDetails *bay) {
  // A set stop flag answers 0 even without a row; a missing context or row otherwise counts as
  // done.
  if (!c || !row || c->Aborted) return c && c->Aborted ? 0 : 1;
  if (!ParkingBayDrawable(bay) || !bay->BayType || !bay->BayType->BaySymbol) return 1;
  ParkingLayoutStandardBaySymbol *symbol = bay->BayType->BaySymbol;
  ParkingPainter painter(c, c->ElementCode, c->Attributes);
  const uint32_t flags = symbol->Flags;
  const int32_t e = ParkingBayChosenEnd(row, bay);
  const double s0 = bay->Ends[0].Angle, rowDirection = GetParkingVertexAngle(bay->Vertex);
  const bool side0 = bay->SideDetailsID == 0;
  // In ParkingBayCorner the second argument picks the bay's end, the third the edge: 0 on the row,
  // 1 on the aisle.
  const sPoint rowMid = ParkingMid(ParkingBayCorner(bay, 0, 0), ParkingBayCorner(bay, 1, 0));
  const sPoint aisleMid = ParkingMid(ParkingBayCorner(bay, 0, 1), ParkingBayCorner(bay, 1, 1));
  auto sideMid = [&](int32_t end) { return ParkingMid(ParkingBayCorner(bay, end, 0), ParkingBayCorner(bay, end, 1)); };

  const char16_t *text = symbol->Text ? sCharPtr(symbol->Text) : nullptr;
  if (text && text[0]) {
    sPoint m;
    double d;
    // The flags are tested in order of rank: 0x4 beats 0x10, which beats 0x8, and 0x80 only
    // matters when none of them is set. With e = 1, 0x4 puts the text at end 0 with d = s0 - 90
    // degrees, 0x10 at end 1 with s0 + 90.
    if (flags & 0x4u) {
      m = sideMid(1 - e);
      d = s0 + (1 - e == 0 ? -GEN_HALF_PI : GEN_HALF_PI);
    } else if (flags & 0x10u) {
      m = sideMid(e);
      d = s0 + (e == 0 ? -GEN_HALF_PI : GEN_HALF_PI);
    } else if (flags & 0x8u) {
      m = rowMid;
      // With 0x20 the offset follows the bay's own side angle, else it is square to the row; the
      // two differ for oblique bays. The aisle case below uses the opposite directions.
      d = (flags & 0x20u) ? s0 : rowDirection + (side0 ? GEN_HALF_PI : -GEN_HALF_PI);
    } else {
      m = (flags & 0x80u) ? ParkingMid(ParkingBayCorner(bay, 0, 0), ParkingBayCorner(bay, 1, 1)) : aisleMid;
      d = (flags & 0x20u) ? s0 + GEN_PI : rowDirection + (side0 ? -GEN_HALF_PI : GEN_HALF_PI);
    }
    // Must come before the half turn below: 0x40 changes which way the text reads, not where it
    // stands.
    const sPoint position = ParkingAlong(m, ParkingDistance(row, symbol->TextOffset), d);
    if (!(flags & 0x40u)) d += GEN_PI;
    double w = 0, h = 0;
    ParkingTextBox(ParkingDistance(row, symbol->TextWidth), ParkingDistance(row, symbol->TextHeight),
                   std::char_traits<char16_t>::length(text), &w, &h);
    painter.SetAttributes(&symbol->TextAttribs);
    if (painter.Text(position, d + GEN_HALF_PI + StdAngle(symbol->TextRotation), w, h, text) != 1) return 0;
  }

  // One size other than 0 is enough, since the scale can come from either.
  if (symbol->SymbolID == 0 || (symbol->SymbolWidth == 0 && symbol->SymbolHeight == 0)) return 1;
  sPoint p;
  if (!(flags & 0x1u)) {
    const double offset = ParkingDistance(row, symbol->SymbolOffset);
    if (FirstSegmentStraight(row)) {
      // The negative distance moves against s0, the same way the text leaves the aisle edge under
      // 0x20.
      p = ParkingAlong(aisleMid, -offset, s0);
    } else {
      const sPoint a0 = ParkingBayCorner(bay, 0, 1), a1 = ParkingBayCorner(bay, 1, 1);
      // For a chord at 0 degrees the normal is first 90. If the row lies at 270, the cosine of the
      // difference is -1 and the normal turns to 270.
      double normal = CalcAngle(&a0, &a1) + GEN_HALF_PI;
      // Towards the row: the side of the chord the row edge lies on.
      if (std::cos(normal - CalcAngle(&aisleMid, &rowMid)) < 0) normal += GEN_PI;
      p = ParkingAlong(aisleMid, offset, normal);
    }
    // Gets the address of p and may shift it, so it has to run before the pictogram is placed. A
    // symbol in the middle of the bay does not go through it.
    KeepBaySymbolInBay(&p, symbol, row, bay);
  } else {
    // On a curved row the middle of the two side middles takes in all four corners, where the
    // diagonal would use only two.
    p = FirstSegmentStraight(row) ? ParkingMid(ParkingBayCorner(bay, 0, 0), ParkingBayCorner(bay, 1, 1))
                                  : ParkingMid(sideMid(0), sideMid(1));
  }
  painter.SetAttributes(&symbol->SymbolAttribs);
  return Pictogram(painter, row, symbol, p, modAngle(s0 + GEN_PI) - GEN_HALF_PI);
}

int32_t DrawParkingBaySymbols(DoFuncData *c, ParkingRowDetails *row) {
  if (!c || !row) return 1;
  for (auto *bay = static_cast<ParkingBayDetails *>(row->Bays.Head); bay; bay = NextRecord(bay)) {
    if (c->Aborted) return 0;
    if (DrawParkingBaySymbol(c, row, bay) == 0) return 0;
  }
  // Catches a stop flag set while the last bay was drawn.
  return c->Aborted ? 0 : 1;
}
