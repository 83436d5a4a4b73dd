/*
** Object attribute symbols and labels (see RPT_drawAtbs.h). The attribute-type table is the library
** database's (kObjectAttribTypes, db/DB_OBJATTRIB.h); only a row's existence and default symbol are
** read here.
*/
#include "rpt/RPT_drawAtbs.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_OBJATTRIB.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_PLANE.h"
#include "rpt/RPT_DRAW.h"

#include <cmath>
#include <string>

namespace {

// Multiplied by the unit factor f, this gives m, the drawing units per metre, by which the
// functions below scale the sizes given in metres.
constexpr double kMetre = 1000000.0;               // micrometres
constexpr double kLeaderAngle = 1.2566370614359172;  // 72 degrees
constexpr double kLabelHeight = 0.4;               // metres
constexpr double kLabelCharWidth = 0.3;            // of the height, per character
constexpr double kFirstLeader = 0.5;               // metres
constexpr double kLeaderStep = 0.45;               // metres
constexpr double kMarkerSize = 0.2;                // metres
constexpr double kVehicleLength = 9.0, kVehicleWidth = 2.4, kVehicleCrossLine = 1.5;
constexpr double kTrainWidth = 1.7, kTractorLength = 3.0, kTractorCrossLine = 1.0;
constexpr double kDrawbar = 1.5, kTrailerLength = 2.7, kHitchRadius = 0.05;
constexpr double kTrailerTurn = 10.0 * GEN_PI / 180.0;
constexpr double kThousandthDegree = GEN_PI / 180000.0;

// The callback may set this flag while a symbol is half drawn, so it is tested before each piece
// goes out and again before a status is returned.
bool Stopped(const DoFuncData *c) { return c->Aborted != 0; }

sPoint Along(const sPoint &p, double distance, double angle) {
  return sPoint{p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), 0.0};
}

// Hands an open or closed polyline of n points (kind 7, not filled) to the callback.
int32_t EmitPolyline(DoFuncData *c, const sPoint *points, int32_t n, int32_t closed) {
  if (Stopped(c)) return 0;
  sPLine line;
  for (int32_t i = 0; i < n; ++i) {
    // A vertex that cannot be added ends the call with -1 before the context is touched; the
    // vertices added so far are dropped first.
    if (!line.Add(&points[i], 0.0, 0, 0, nullptr)) {
      DropsPLineVertexList(&line);
      return -1;
    }
  }
  line.Closed = uint8_t(closed);
  // The callback sees a polyline that lives on this stack frame. The earlier pointer is put back
  // afterwards, as the context would otherwise keep an address that dies on return.
  sPLine *current = c->Polyline;
  c->Polyline = &line;
  c->Filled = 0;
  c->Closed = closed;
  c->Kind = DOFUNC_Polyline;
  // A context without a callback counts as 1, the one status on which the multi-part symbols go on
  // to their next piece.
  const int32_t status = c->Callback ? c->Callback(c) : 1;
  c->Polyline = current;
  c->Closed = 0;
  DropsPLineVertexList(&line);
  return status;
}

int32_t EmitCircle(DoFuncData *c, const sPoint &centre, double radius) {
  if (Stopped(c)) return 0;
  c->Kind = DOFUNC_Circle;
  c->CircleCentre = centre;
  c->CircleRadius = radius;
  c->Filled = 0;
  return c->Callback ? c->Callback(c) : 1;
}

// A closed rectangle of length l and width w whose rear edge is centred on rear, extending along angle.
int32_t EmitRectangle(DoFuncData *c, const sPoint &rear, double angle, double l, double w) {
  // The corners run left rear, left front, right front, right rear, and closing the line draws the
  // rear edge. With rear (0,0), angle 0, l 9 and w 2.4 they are (0,1.2), (9,1.2), (9,-1.2) and
  // (0,-1.2).
  const sPoint left = Along(rear, w / 2.0, angle + GEN_HALF_PI), right = Along(rear, w / 2.0, angle - GEN_HALF_PI);
  const sPoint corners[4] = {left, Along(left, l, angle), Along(right, l, angle), right};
  return EmitPolyline(c, corners, 4, 1);
}

// The open line across a rectangle (as EmitRectangle) at distance from its rear edge.
int32_t EmitCrossLine(DoFuncData *c, const sPoint &rear, double angle, double distance, double w) {
  const sPoint at = Along(rear, distance, angle);
  const sPoint ends[2] = {Along(at, w / 2.0, angle + GEN_HALF_PI), Along(at, w / 2.0, angle - GEN_HALF_PI)};
  return EmitPolyline(c, ends, 2, 0);
}

int32_t DrawDefaultMarker(DoFuncData *c, double m, const sPoint &p, double direction) {
  int32_t status = EmitCircle(c, p, kMarkerSize * m);
  if (status != 1) return status;
  const sPoint line[2] = {p, Along(p, kMarkerSize * m, direction)};
  return EmitPolyline(c, line, 2, 0);
}

// ---- Labels ------------------------------------------------------------------------------------------

struct LabelBox {
  sPoint UpperLeft, LowerLeft, UpperRight, LowerRight;
};

// The box of a label of height h and width w at the end of a leader of length L at angle a from Q.
LabelBox BoxAt(const sPoint &Q, double L, double a, double h, double w) {
  // The h / 2 matches the short level end of the leader in DrawLabel, so the box starts where the
  // text starts. The two must change together, or the overlap search tests a place where no text
  // is drawn.
  const sPoint T{Q.x + L * std::cos(a) + h / 2.0, Q.y + L * std::sin(a), 0.0};
  LabelBox b{};
  // The box is 5% higher than the text, half of it above and half below, and 10% longer, all at
  // the far end. For h 0.4 and w 1.2 it reaches from 0.21 below T to 0.21 above and is 1.32 long.
  b.LowerLeft = sPoint{T.x, T.y - 0.525 * h, 0.0};
  b.UpperLeft = sPoint{b.LowerLeft.x, b.LowerLeft.y + 1.05 * h, 0.0};
  b.UpperRight = sPoint{b.UpperLeft.x + 1.1 * w, b.UpperLeft.y, 0.0};
  b.LowerRight = sPoint{b.LowerLeft.x + 1.1 * w, b.LowerLeft.y, 0.0};
  return b;
}

// Whether the new box N overlaps the placed box B (both in the unit's frame).
bool Overlaps(const LabelBox &N, const TextBox &B) {
  // Both edges of B are taken left to right so that their side values can be compared. N is level
  // in the same frame, so its two left corners stand for its whole height; four equal values mean
  // that it lies beyond both edges on the same side.
  const int32_t topUL = SideOfLine(&B.UpperLeft, &B.UpperRight, &N.UpperLeft);
  const int32_t topLL = SideOfLine(&B.UpperLeft, &B.UpperRight, &N.LowerLeft);
  const int32_t bottomUL = SideOfLine(&B.LowerLeft, &B.LowerRight, &N.UpperLeft);
  const int32_t bottomLL = SideOfLine(&B.LowerLeft, &B.LowerRight, &N.LowerLeft);
  if (topUL == topLL && bottomUL == bottomLL && bottomLL == topUL) return false;  // wholly above or below
  // The same test lengthwise, with both edges of B taken upwards and the upper corners of N. Only
  // four equal values mean no overlap. With B from 0 to 10 and N from 2 to 5, N is right of one
  // edge and left of the other, so the boxes overlap.
  const int32_t leftUL = SideOfLine(&B.LowerLeft, &B.UpperLeft, &N.UpperLeft);
  const int32_t leftUR = SideOfLine(&B.LowerLeft, &B.UpperLeft, &N.UpperRight);
  const int32_t rightUL = SideOfLine(&B.LowerRight, &B.UpperRight, &N.UpperLeft);
  const int32_t rightUR = SideOfLine(&B.LowerRight, &B.UpperRight, &N.UpperRight);
  return leftUL != leftUR || rightUL != rightUR || leftUL != rightUR;
}

// A label is known by its unit index and the address of its attribute. Both are needed, since two
// units of a vehicle can use the same library unit and so the same attribute. The address must
// stay valid and unchanged for the whole pass.
TextBox *PlacedLabel(DoFuncData *c, int32_t unitIndex, const ObjectAttribData *data) {
  for (auto *t = static_cast<TextBox *>(c->PlacedLabels.Head); t; t = static_cast<TextBox *>(t->Header.Next))
    if (t->UnitIndex == unitIndex && t->Attribute == data) return t;
  return nullptr;
}

// Boxes of other units are passed over because each box is held in the frame of its own unit,
// where corners of different units cannot be compared.
bool OverlapsAnyOfUnit(DoFuncData *c, int32_t unitIndex, const LabelBox &box) {
  for (auto *t = static_cast<TextBox *>(c->PlacedLabels.Head); t; t = static_cast<TextBox *>(t->Header.Next))
    if (t->UnitIndex == unitIndex && Overlaps(box, *t)) return true;
  return false;
}

// The leader length of the label: the one it was placed with in this pass, else the first that keeps
// its box clear of the unit's other labels (the box is recorded). Q is the attribute point in the
// unit's frame.
double LeaderLength(DoFuncData *c, int32_t unitIndex, ObjectAttribData *data, const sPoint &Q, double a, double m,
                    double h, double w) {
  if (const TextBox *placed = PlacedLabel(c, unitIndex, data)) return placed->LeaderLength;
  double L = kFirstLeader * m;
  LabelBox box = BoxAt(Q, L, a, h, w);
  // Ends: each step moves the box out along its leader until it lies wholly above or below the others.
  while (OverlapsAnyOfUnit(c, unitIndex, box)) {
    // The lengths tried are 0.5, 0.95, 1.4 metres and so on. At 72 degrees one step moves the box
    // sideways from the unit's axis by 0.45 x sin 72 = 0.428 m, just more than its height of 0.42
    // m, so one step clears a label placed from the same point at the length just tried.
    L += kLeaderStep * m;
    box = BoxAt(Q, L, a, h, w);
  }
  // When no record can be had the label is still drawn at L, but later labels do not avoid it, and
  // the search runs again the next time it is drawn.
  auto *t = static_cast<TextBox *>(ALLOCATE_RECORD(STRUCTID_TextBox, int32_t(sizeof(TextBox))));
  if (t) {
    t->UnitIndex = unitIndex;
    t->Attribute = data;
    t->LeaderLength = L;
    t->UpperLeft = box.UpperLeft;
    t->LowerLeft = box.LowerLeft;
    t->UpperRight = box.UpperRight;
    t->LowerRight = box.LowerRight;
    AddToLList(t, &c->PlacedLabels);
  }
  return L;
}

int32_t DrawLabel(DoFuncData *c, int32_t unitIndex, double m, const sPoint &location, double direction,
                  const sPoint &P, int32_t side, ObjectAttribData *data, const char16_t *name) {
  // The context gets a pointer into this local copy, cut to the longest text allowed, so Text is
  // set back to null once the callback has returned.
  std::u16string text(name);
  if (text.size() > size_t(kDoFuncTextMaxChars)) text.resize(size_t(kDoFuncTextMaxChars));
  const double h = kLabelHeight * m, w = double(std::char_traits<char16_t>::length(name)) * h * kLabelCharWidth;
  // The leader leans away from the unit's axis: to the left for attributes on the left or on the
  // axis, to the right for the others.
  const double a = side >= 0 ? kLeaderAngle : -kLeaderAngle;
  // Turns P back into the unit's frame, so the box does not depend on where the vehicle stands and
  // a recorded leader length stays right along the path. With location (10,10), direction 90
  // degrees and P (10,15), r is 5, q is 0 and Q is (5,0).
  const double r = std::hypot(P.x - location.x, P.y - location.y);
  const double q = std::atan2(P.y - location.y, P.x - location.x) - direction;
  const sPoint Q{r * std::cos(q), r * std::sin(q), 0.0};
  const double L = LeaderLength(c, unitIndex, data, Q, a, m, h, w);

  const sPoint R = Along(P, L, direction + a);
  const sPoint leader[3] = {P, R, Along(R, h / 2.0, direction)};
  int32_t status = EmitPolyline(c, leader, 3, 0);
  if (status != 1 || Stopped(c)) return status;
  // The leader ends at half the height of the text, so c1 and c2 lie h / 2 to either side of it;
  // c1 and c3 are opposite corners of the text.
  const sPoint c1 = Along(leader[2], h / 2.0, direction - GEN_HALF_PI);
  const sPoint c2 = Along(c1, h, direction + GEN_HALF_PI);
  const sPoint c3 = Along(c2, w, direction);
  double rotation = modAngle(direction);
  // Text running at 90 degrees or more either way would stand on its head. It is turned by half a
  // turn and its two corners change places, so it fills the same rectangle read from the other
  // end.
  const bool turned = std::fabs(rotation) >= GEN_HALF_PI;
  if (turned) rotation += GEN_PI;
  c->Kind = DOFUNC_Text;
  c->TextPosition = turned ? c3 : c1;
  c->TextCorner = turned ? c1 : c3;
  c->TextHeight = h;
  c->TextWidth = w;
  c->TextRotation = rotation;
  c->Text = text.c_str();
  status = c->Callback ? c->Callback(c) : 1;
  c->Text = nullptr;
  return status;
}

}  // namespace

int32_t DrawObjectAttribSymbol(DoFuncData *context, double f, const sPoint *point, double direction, int32_t side,
                               int32_t symbol) {
  if (!context || !point) return -1;
  if (Stopped(context)) return 0;
  switch (symbol) {
    case ATTRIB_SYMBOL_None:
      // Returns 1 and not 0, so that the caller still draws the label of an attribute without a
      // symbol.
      return 1;
    case ATTRIB_SYMBOL_BaggageTrain:
      return DrawBaggageTrainSymbol(context, f, point, direction, side);
    case ATTRIB_SYMBOL_ServicingVehicle:
    case ATTRIB_SYMBOL_ServicingVehicle2:
      return DrawServicingVehicleSymbol(context, f, point, direction, side, 0);
    case ATTRIB_SYMBOL_ServicingVehicleReversed:
      return DrawServicingVehicleSymbol(context, f, point, direction, side, 1);
    default:
      return DrawDefaultMarker(context, kMetre * f, *point, direction);
  }
}

int32_t DrawBaggageTrainSymbol(DoFuncData *context, double f, const sPoint *point, double direction, int32_t side) {
  if (!context || !point) return -1;
  const double m = kMetre * f, w = kTrainWidth * m;
  int32_t status = EmitRectangle(context, *point, direction, kTractorLength * m, w);
  if (status == 1) status = EmitCrossLine(context, *point, direction, kTractorCrossLine * m, w);
  // H is the point where the next drawbar is hitched, at first the middle of the tractor's far
  // edge and later that of each trailer.
  sPoint H = Along(*point, kTractorLength * m, direction);
  if (status == 1) status = EmitCircle(context, H, kHitchRadius * m);
  const double s = side > 0 ? -kTrailerTurn : kTrailerTurn;
  double heading = direction;
  for (int32_t trailer = 0; trailer < 2 && status == 1; ++trailer) {
    // Half of each turn is made before the drawbar and half after it. For side 1 and direction 0,
    // the first drawbar lies at -5 degrees and its trailer at -10, the second at -15 and -20.
    heading += s / 2.0;
    const sPoint drawbar[2] = {H, Along(H, kDrawbar * m, heading)};
    status = EmitPolyline(context, drawbar, 2, 0);
    heading += s / 2.0;
    const sPoint &front = drawbar[1];
    const sPoint next = Along(front, kTrailerLength * m, heading);
    if (status == 1) status = EmitRectangle(context, front, heading, kTrailerLength * m, w);
    const sPoint spine[2] = {front, next};
    if (status == 1) status = EmitPolyline(context, spine, 2, 0);
    if (status == 1) status = EmitCircle(context, next, kHitchRadius * m);
    H = next;
  }
  // The stop flag outranks the status, as a callback may set it and still return 1.
  return Stopped(context) ? 0 : status;
}

int32_t DrawServicingVehicleSymbol(DoFuncData *context, double f, const sPoint *point, double direction, int32_t,
                                   int32_t reversed) {
  if (!context || !point) return -1;
  const double m = kMetre * f, w = kVehicleWidth * m;
  sPoint rear = *point;
  double angle = direction;
  // The vehicle covers the same ground but is drawn from its other end, so only the cross line
  // moves: from 1.5 m to 7.5 m away from point.
  if (reversed) {
    rear = Along(*point, kVehicleLength * m, direction);
    angle = direction + GEN_PI;
  }
  int32_t status = EmitRectangle(context, rear, angle, kVehicleLength * m, w);
  if (status == 1) status = EmitCrossLine(context, rear, angle, kVehicleCrossLine * m, w);
  return Stopped(context) ? 0 : status;
}

int32_t DrawObjectAttribData(DoFuncData *context, int32_t unitIndex, double f, const sPoint *location,
                             double direction, ObjectAttribData *data) {
  if (!context || !location || !data) return -1;
  if (Stopped(context)) return 0;
  // Sound behaviour: a position that is not a number would make every overlap test undecidable and the
  // label search endless; nothing is drawn for it.
  if (!std::isfinite(f) || !std::isfinite(direction) || !std::isfinite(location->x) || !std::isfinite(location->y))
    return -1;
  const ObjectAttribType *row = FindObjectAttribType(data->ObjectAttribTypeID);
  const double dx = data->X * f, dy = data->Y * f;
  sPoint P{};
  // Turns the attribute's offset with the unit by adding the unit's direction to its bearing. X
  // 3,000,000 and Y 4,000,000 with f 0.000001 give a point 5 drawing units from the location.
  VectorEnd(location, std::hypot(dx, dy), modAngle(std::atan2(dy, dx) + direction), &P);
  const int32_t side = fsign(double(data->Y));
  // Angle is in thousandths of a degree, 90000 being a quarter turn. The added half turn makes
  // angle 0 face the unit's front, because direction points to its rear.
  const double d = modAngle(data->Angle * kThousandthDegree + direction + GEN_PI);
  // The attribute's own symbol goes before the default of its type. With neither, symbol is 0,
  // which draws the plain marker.
  const int32_t symbol = data->ObjectAttribSymbolID != 0 ? data->ObjectAttribSymbolID : (row ? row->FurtherID : 0);
  int32_t status = DrawObjectAttribSymbol(context, f, &P, d, side, symbol);
  if (status != 1 || Stopped(context)) return Stopped(context) ? 0 : status;
  const char16_t *name = data->Name ? sCharPtr(data->Name) : nullptr;
  // A type outside the table or an empty name leaves the symbol without a label, which still
  // counts as success.
  if (!row || !name || !name[0]) return 1;
  status = DrawLabel(context, unitIndex, kMetre * f, *location, direction, P, side, data, name);
  return Stopped(context) ? 0 : status;
}

int32_t DrawUnitObjectAttributes(DoFuncData *context, int32_t unitIndex, const SubReport_ServiceReport *subReport,
                                 double f, const sPoint *location, double direction, ObjectAttrib *first) {
  if (!context || !location) return -1;
  const int32_t filter = subReport ? subReport->ObjectAttribTypeID : 0;
  // The status of a single attribute is not looked at, so one that cannot be drawn does not keep
  // the rest from being drawn; only the stop flag ends the loop.
  for (ObjectAttrib *a = first; a && !Stopped(context); a = static_cast<ObjectAttrib *>(a->Header.Next))
    if (ObjectAttribTypePasses(filter, a->Data.ObjectAttribTypeID))
      DrawObjectAttribData(context, unitIndex, f, location, direction, &a->Data);
  return Stopped(context) ? 0 : 1;
}

int32_t DrawServiceReportAttributes(DoFuncData *context, SubReport_Header *subReport, PathPoint *point) {
  // The struct id must be tested before the cast below, which reads the record as a service
  // report.
  if (!context || !subReport || !point || subReport->Header.StructID != STRUCTID_SubReport_ServiceReport) return -1;
  auto *path = static_cast<PathHeader *>(point->Header.Owner);
  if (!path || path->Header.StructID != STRUCTID_PathHeader || !path->SpineVehicle) return -1;
  auto *service = reinterpret_cast<SubReport_ServiceReport *>(subReport);
  const double f = ReportDistanceFactor(path);
  const int32_t units = path->SpineVehicle->NumberOfSpines;
  // The locations are indexed like the vehicle's units, from 0 to units - 1, so one index serves
  // for both.
  UnitLocation *at = PathPointUnits(point);
  // A chain of its own replaces the attributes of the units altogether, even when all its entries
  // are skipped for their unit index.
  if (service->ObjectAttribs.Head) {
    for (auto *a = static_cast<ObjectAttrib *>(service->ObjectAttribs.Head); a && !Stopped(context);
         a = static_cast<ObjectAttrib *>(a->Header.Next)) {
      // Sound behaviour: an attribute naming a unit the vehicle does not have has no place to be drawn.
      if (a->UnitIndex < 0 || a->UnitIndex >= units) continue;
      DrawObjectAttribData(context, a->UnitIndex, f, &at[a->UnitIndex].Point, at[a->UnitIndex].Angle, &a->Data);
    }
    return Stopped(context) ? 0 : 1;
  }
  SpineUnit *spine = SpineVehicleUnits(path->SpineVehicle);
  for (int32_t i = units - 1; i >= 0 && !Stopped(context); --i) {
    ObjectMapEntry *entry = path->VehicleData ? GetSpineUnitsOMEntry(path->VehicleData, &spine[i]) : nullptr;
    const auto *unit = entry && entry->ObjectStructID == STRUCTID_Unit ? static_cast<const Unit *>(entry->Object) : nullptr;
    // Units without a library entry of the unit kind, or without attributes, are passed over and
    // do not end the drawing.
    if (!unit || !unit->ObjectAttribs.Head) continue;
    DrawUnitObjectAttributes(context, i, service, f, &at[i].Point, at[i].Angle,
                             static_cast<ObjectAttrib *>(unit->ObjectAttribs.Head));
  }
  return Stopped(context) ? 0 : 1;
}
