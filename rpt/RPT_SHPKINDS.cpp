/*
** The outlines of a path's vehicle, kind by kind (GetShapeOutLine, see RPT_SHPOUTLN.h): arrows, model
** and section markers, chassis, plan bodies, wheels, tow lines, name and text labels, critical points,
** origin symbols, steering indicators and elevation axle symbols, with the final pass that counts the
** vertices and links the repeated ones. The vehicle profile and the side elevation have sources of
** their own (RPT_PROFILE.cpp, RPT_ELEVATION.cpp).
**
** Surprising on purpose:
** - x grows towards a unit's rear, so the forward arrow and a negative EFNoseLength lie at small x.
** - Symbols are sized from S, half the vehicle's widest track, so that they scale with the vehicle.
** - The stretch lists and LateralOffset are working state of one call: they are empty on return.
*/
#include "rpt/RPT_SHPOUTLN.h"

#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_UNITS.h"
#include "drv/DRV_CRITPTS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Values of General.TypeID that Origin compares with the result of FrontCouplingType, which keeps
// 0 for a unit without a front coupling.
constexpr int32_t kFifthWheel = -2, kTowball = -3;
constexpr int32_t kFrontCouplingPosition = -2;
constexpr uint32_t kLiftedAxle = 4;

using XY = OutlineXY;

// Everything one call works with.
struct Outlining {
  PathHeader *Path;
  SubReport_Header *SubReport;
  SpineVehicle *Vehicle;
  SpineUnit *Units;
  LibraryFileDetails *Library;
  ShapeOutlines *O;
  // Ends up in the ModeFlag of the records made here. A non-zero value leaves labels out and turns
  // circles into polylines.
  int32_t Mode;
  // Half the widest track, from OutlineSymbolSize. It is 0 for a vehicle without axles, and
  // symbols sized from it then shrink to a point.
  double S;  // symbol size
  // The vehicle's DBUToDUFactor, with 1 standing in for 0 so that scaled text heights do not
  // vanish.
  double K;  // distance factor
  double M;  // one metre in drawing units
};

// The points are relative to base (null: the unit's datum) and pass through stretch, lateral
// offset and mirror on their way in. The result is 1 for a record made, 0 when a coordinate is not
// finite and -1 when no record could be allocated.
int32_t Line(Outlining &c, int32_t unit, const sPolarPoint *base, int32_t axle, std::initializer_list<XY> points,
             int32_t mode) {
  return AddOutlinePoints(c.O, unit, mode, base, axle, -1, points.begin(), int32_t(points.size()));
}
int32_t Line(Outlining &c, int32_t unit, const sPolarPoint *base, int32_t axle, std::initializer_list<XY> points) {
  return Line(c, unit, base, axle, points, c.Mode);
}

// Base points are stored in polar form straight from these coordinates, without the stretch and
// mirror that vertices receive.
sPolarPoint PolarAt(double x, double y) {
  sPolarPoint p{};
  XYZToPolar(x, y, 0.0, &p);
  return p;
}

// Sets the symbol flags of every record made after mark (null: the list was empty).
void FlagSince(ShapeOutlines *o, void *mark, uint32_t flags) {
  // Relies on new records being appended at the tail: the caller saves Records.Tail before
  // drawing, so the first new record is the one after it.
  auto *r = static_cast<StructHeader *>(mark ? static_cast<StructHeader *>(mark)->Next : o->Records.Head);
  for (; r; r = static_cast<StructHeader *>(r->Next)) OutlineRecordHead(r)->SymbolFlags = flags;
}

// The smallest of 0 and unit 0's front-axle offsets.
double FrontMostAxleX(const SpineUnit &u) {
  // Starting from 0 means that axles behind the datum do not count: offsets of 500 and -1200 give
  // -1200, while 500 and 1800 give 0. Axle slots are numbered from 1, hence the loop bounds.
  double x = 0.0;
  for (int32_t i = 1; i <= u.TotalAxlesFront && i < kSpineAxleSlots; ++i) x = std::min(x, u.FrontAxles[i].Offset.x);
  return x;
}

// Null for an empty set and also for a count beyond the slots, where AxleCount would clamp
// instead. Callers have to handle the null.
const SpineAxle *LastAxle(const SpineUnit &u, bool front) {
  const int32_t n = front ? u.TotalAxlesFront : u.TotalAxlesRear;
  if (n < 1 || n >= kSpineAxleSlots) return nullptr;
  return front ? &u.FrontAxles[n] : &u.RearAxles[n];
}
// Clamped so that loops from 1 to the count stay inside the slot arrays even when the stored count
// is negative or too large.
int32_t AxleCount(const SpineUnit &u, bool front) {
  return std::clamp(front ? u.TotalAxlesFront : u.TotalAxlesRear, 0, kSpineAxleSlots - 1);
}

// Axle types whose chassis line runs to the last axle of the set; Chassis tests it for the front
// and the rear end alike.
bool EndsOnLastAxle(int32_t type) {
  return type == -32 || type == -31 || type == -30 || type == -29 || type == -23 || type == -21;
}

// The x of a tandem bogie's pivot.
double BogiePivot(const SpineAxle &a) {
  // Offset.x is the bogie's rearmost axle. Two axles 1300 apart with Offset.x at 5000 and no pivot
  // offset give 5000 - 650 = 4350. A pivot offset moves the pivot but not the axles, because the
  // code that places them subtracts it again.
  return a.Offset.x + a.BogiePivotOffset - (a.TotalBogieAxles - 1) * a.BogieAxleSpacing / 2.0;
}

// The library type of the unit's front coupling; 0 when it has none.
int32_t FrontCouplingType(LibraryFileDetails *library, SpineUnit &u) {
  // Walks the children of the unit's object map entry and stops at the first coupling in the front
  // position. The StructID is tested before the cast, since children can be objects of other
  // kinds.
  ObjectMapEntry *entry = GetSpineUnitsOMEntry(library, &u);
  if (!entry) return 0;
  for (ObjectMapEntry *c = GetNextChild(library, entry, nullptr); c; c = GetNextChild(library, entry, c)) {
    if (c->ObjectStatus < 65535 || !c->Object) continue;
    if (static_cast<StructHeader *>(c->Object)->StructID != STRUCTID_Coupling) continue;
    const auto *coupling = static_cast<const Coupling *>(c->Object);
    if (coupling->Position == kFrontCouplingPosition) return coupling->General.TypeID;
  }
  return 0;
}

// Without a sub-report there is no flag to ask, so the answer is no. Origin draws its pilot marker
// without this test.
bool PilotWanted(const Outlining &c) {
  return c.SubReport && (c.SubReport->Flags & kSubReportPilotMarker) != 0;
}
// Sized by the metre and not by S, so the marker keeps its real size whatever the track. Its
// points reach 0.27 to either side, which makes it 0.54 metres wide.
int32_t Pilot(Outlining &c, int32_t unit) {
  const sPolarPoint at = PolarAt(c.Vehicle->PilotOffsetX, c.Vehicle->PilotOffsetY);
  return AddPilotMarker(unit, c.Mode, &at, -1, c.M, c.O);
}

// ---- Once kinds ------------------------------------------------------------------------------------

void Arrows(Outlining &c, int32_t kind) {
  // With S = 7 the forward arrow has its tip at X, its barbs at X + 5 and its notch at X + 2. The
  // reverse arrow has its tip at X + 5, its barbs at X and a bar from X + 6 to X + 7.
  const double X = FrontMostAxleX(c.Units[0]), S = c.S;
  // Taken before the first line is added, so that FlagSince reaches both lines of the reverse
  // arrow.
  void *mark = c.O->Records.Tail;
  if (kind == OUTLINE_ForwardArrow) {
    Line(c, 0, nullptr, -1, {{X, 0}, {X + 5 * S / 7, S}, {X + 2 * S / 7, 0}, {X + 5 * S / 7, -S}, {X, 0}});
    FlagSince(c.O, mark, 2);
    return;
  }
  Line(c, 0, nullptr, -1, {{X + 5 * S / 7, 0}, {X, S}, {X + 3 * S / 7, 0}, {X, -S}, {X + 5 * S / 7, 0}});
  Line(c, 0, nullptr, -1, {{X + 6 * S / 7, S}, {X + S, S}, {X + S, -S}, {X + 6 * S / 7, -S}, {X + 6 * S / 7, S}});
  FlagSince(c.O, mark, 4);
}

void NoseArrow(Outlining &c, int32_t kind) {
  const int32_t su = c.Vehicle->SteeredSpineUnit;
  // A vehicle whose steered unit index lies outside its units gets no nose arrow.
  if (su < 0 || su >= c.Vehicle->NumberOfSpines) return;
  const SpineUnit &u = c.Units[su];
  // L keeps its sign and d turns the arrow round. With L = -4000 the forward arrow has its tip at
  // -4000 and its tail at 4000, and the reverse arrow the other way about. The shaft is 1000 to
  // either side and the head 2000.
  const double L = u.EFNoseLength, d = kind == OUTLINE_NoseForward ? 1.0 : -1.0;
  const uint32_t flags = c.Path->Graphics.NoseAttributes.ReportFlags;
  // The same 2 and 4 as in Arrows, plus 8 for the nose arrows: 10 forward, 12 reverse.
  const uint32_t symbol = (kind == OUTLINE_NoseForward ? 2u : 4u) + 8u;
  const sPolarPoint base = PolarAt(u.EFSteeredAxleOffset, 0.0);
  void *mark = c.O->Records.Tail;
  // The plain line runs from the steered axle to L in both kinds; d plays no part in it.
  if (flags & kNoseLineOnly)
    Line(c, su, &base, -2, {{0, 0}, {L, 0}});
  else
    Line(c, su, &base, -2,
         {{-d * L, 0}, {-d * L, -L / 4}, {0, -L / 4}, {0, -L / 2}, {d * L, 0}, {0, L / 2}, {0, L / 4}, {-d * L, L / 4},
          {-d * L, 0}});
  if (flags & kNoseSteeringPercent) {
    // The absolute value matters, because the sign of a label height shifts the label's box. L =
    // -4000 gives a height of 1000 and a width of 2000.
    const double h = std::fabs(L) / 4.0;
    AddOutlineLabel(c.O, 0, c.Mode, &base, -3, 1, 0.0, 0.0, 0.0, 2.0 * h, h, 0, u"##steeringpercentage");
  }
  FlagSince(c.O, mark, symbol);
}

void TowLines(Outlining &c) {
  const SpineUnit &first = c.Units[0];
  const int32_t lastIndex = c.Vehicle->NumberOfSpines - 1;
  const SpineUnit &last = c.Units[lastIndex];
  double T = 0.0;
  // T is the largest rear coupling offset or nose length of the two end units, so both lines get
  // the same length, 2T. With 3000 and 2000 each line is 6000 long. In a vehicle of one unit,
  // first and last are the same unit.
  for (const SpineUnit *u : {&first, &last}) T = std::max({T, std::fabs(u->RearCouplingOffset), std::fabs(u->EFNoseLength)});
  {
    const int32_t type = first.AxleTypeFront;
    const SpineAxle *a = LastAxle(first, true);
    const bool onAxle = type == -29 || type == -23 || type == -21;
    // The line starts at the last axle for the types listed and at the set's pivot for the others.
    // A set without a usable last axle starts at the datum.
    const double x = onAxle ? (a ? a->Offset.x : 0.0) : first.FrontAxlePivotOffset;
    const sPolarPoint base = PolarAt(x, 0.0);
    // Type -29 ties the line to the last front axle by its number; -1 ties it to no axle.
    Line(c, 0, &base, type == -29 ? first.TotalAxlesFront : -1, {{0, 0}, {-2 * T, 0}});
  }
  {
    const int32_t type = last.AxleTypeRear;
    const SpineAxle *a = LastAxle(last, false);
    const bool onAxle = type == -30 || type == -29 || type == -23 || type == -21;
    const double x = onAxle ? (a ? a->Offset.x : 0.0) : last.RearAxlePivotOffset;
    const sPolarPoint base = PolarAt(x, 0.0);
    // Rear axles are numbered on from the front ones, so the last of 2 front and 3 rear axles is
    // number 5.
    Line(c, lastIndex, &base, type == -29 ? last.TotalAxlesFront + last.TotalAxlesRear : -1, {{0, 0}, {2 * T, 0}});
  }
}

void DragSquare(Outlining &c, bool crossed) {
  const double h = c.S / 5.0;
  // Both diagonals fit into one polyline because the side from (h, h) to (h, -h) is drawn a second
  // time. Of its eight vertices four repeat earlier ones, and CountOutlineVertices links those.
  if (crossed)
    Line(c, -2, nullptr, -3, {{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}, {h, h}, {h, -h}, {-h, h}});
  else
    Line(c, -2, nullptr, -3, {{h, h}, {h, -h}, {-h, -h}, {-h, h}, {h, h}});
}

void VehicleName(Outlining &c, const char16_t *text) {
  if (!text || !text[0]) text = c.Vehicle->VehicleName;
  if (!text[0]) return;
  int32_t unit = 0;
  // The name goes on the longest body. The strict comparison keeps the foremost unit when lengths
  // are equal.
  for (int32_t i = 1; i < c.Vehicle->NumberOfSpines; ++i)
    if (c.Units[i].BodyLength > c.Units[unit].BodyLength) unit = i;
  const SpineUnit &u = c.Units[unit];
  const DrawingSettings *settings = PathDrawingSettings(c.Path);
  // Without settings the height is 0, and AddOutlineLabel then makes no label.
  const double h = (settings ? settings->VehicleLabelHeight : 0) * c.K;
  double y = 0.0;
  // Moves the name two thirds of its height off the centre line. Label boxes are not mirrored, so
  // the shift has to change sign here on a mirrored record.
  if (c.Path->VerticalClearance) y = c.O->Mirror ? 2.0 * h / 3.0 : -2.0 * h / 3.0;
  const double chars = double(std::char_traits<char16_t>::length(text));
  // Ten characters at height 1000 ask for 3000, but a body 2000 long limits them to 1900. A body
  // length of 0 gives width 0, for which the label code works out a width of its own.
  const double width = std::min(0.95 * u.BodyLength, chars * 0.3 * h);
  AddOutlineLabel(c.O, unit, c.Mode, nullptr, -1, 1, (u.BodyMinX + u.BodyMaxX) / 2.0, y, 0.0, width, h, 0, text);
}

void TextLabel(Outlining &c, const char16_t *text) {
  std::u16string shown;
  if (text && text[0]) {
    shown = text;
  } else {
    // Without a text the path's own ID is shown. Its characters are plain digits, so they can be
    // widened one by one.
    const std::string number = std::to_string(long(c.Path->HostData.ID));
    shown.assign(number.begin(), number.end());
  }
  const DrawingSettings *settings = PathDrawingSettings(c.Path);
  const double h = 3.0 * (settings ? settings->PathLabelHeight : 0) * c.K;
  AddOutlineLabel(c.O, 0, c.Mode, nullptr, -3, 1, 0.0, 0.0, 0.0, double(shown.size()) * h, h, 0, shown.c_str());
  // One or two characters get a ring of 1.2 times the text height. With a non-zero mode the label
  // is left out, but the ring is still made as a polyline.
  if (shown.size() < 3 && h != 0.0) {
    const sPoint centre{0.0, 0.0, 0.0};
    AddOutlineCircle(c.O, 0, c.Mode, nullptr, 0, 0, &centre, 1.2 * h);
  }
}

// The record's extents grown by the larger text height, drawn as they stand (already final values).
void Enclosing(Outlining &c, int32_t textHeight, int32_t tableTextHeight) {
  const double g = std::max(textHeight, tableTextHeight) * c.K;
  ShapeOutlines *o = c.O;
  // Read before the ring is added, because adding it grows these same extents. A second call would
  // therefore enclose the first ring as well.
  const double x0 = o->MinX - g, x1 = o->MaxX + g, y0 = o->MinY - g, y1 = o->MaxY + g;
  // Stored through the plain door, which mirrors: hand it the values it turns back into these.
  const double m = o->Mirror ? -1.0 : 1.0;
  // With MinY = -1000 and a margin of 200 on a mirrored record, y0 = -1200 is handed over as 1200
  // and AddPlainVertex turns it back into -1200.
  const XY ring[5] = {{x0, m * y0}, {x1, m * y0}, {x1, m * y1}, {x0, m * y1}, {x0, m * y0}};
  void *mark = o->Records.Tail;
  AddOutlinePoints(o, 0, c.Mode, nullptr, -1, -1, ring, 5, true);
  auto *r = static_cast<StructHeader *>(mark ? static_cast<StructHeader *>(mark)->Next : o->Records.Head);
  // There is no new record when an extent was not finite, so r can be null here.
  if (r) OutlineRecordHead(r)->ExcludeMask = 1;
}

void OverallLength(Outlining &c) {
  const double x = c.Units[0].OverallMinX;
  Line(c, 0, nullptr, -1, {{x, 0}, {x + c.Vehicle->OverallLength, 0}});
}

// ---- Per-unit kinds --------------------------------------------------------------------------------

void Chassis(Outlining &c, int32_t i) {
  const SpineUnit &u = c.Units[i];
  const int32_t nF = AxleCount(u, true), nR = AxleCount(u, false);
  const double s10 = c.S / 10.0;
  // Starting values for the ends of the chassis line. The axle types below replace them by the
  // last axle, the datum or the rear pivot.
  double F = u.FrontAxlePivotOffset, R = u.RearCouplingOffset;
  if (EndsOnLastAxle(u.AxleTypeFront))
    F = nF ? u.FrontAxles[nF].Offset.x : 0.0;
  else if (u.AxleTypeFront == -25)
    F = 0.0;
  // A coupling has to lie on the line. With a front coupling an end at 1200 moves to the datum at
  // 0, while one at -900 stays.
  if (u.PhysicalFrontCoupling || u.VirtualFrontCoupling) F = std::min(F, 0.0);
  if (EndsOnLastAxle(u.AxleTypeRear))
    R = nR ? u.RearAxles[nR].Offset.x : 0.0;
  else if (u.AxleTypeRear == -25)
    R = u.RearAxlePivotOffset;
  // The rear counterpart: the line reaches back at least to the rear coupling.
  if (u.PhysicalRearCoupling || u.VirtualRearCoupling) R = std::max(R, u.RearCouplingOffset);
  Line(c, i, nullptr, -1, {{F, 0}, {R, 0}});

  for (const bool front : {true, false}) {
    const int32_t type = front ? u.AxleTypeFront : u.AxleTypeRear;
    // Axle numbers run through the whole unit. With 2 front and 3 rear axles the rear set has the
    // numbers 3, 4 and 5, though its slots still start at 1.
    const int32_t n = front ? nF : nR, firstNumber = front ? 1 : nF + 1;
    const SpineAxle *axles = front ? u.FrontAxles : u.RearAxles;
    const double pivotOffset = front ? u.FrontAxlePivotOffset : u.RearAxlePivotOffset;
    // Step 3: the pivots of the set.
    if (type == -32 || type == -26 || type == -25 || type == -22) {
      // Type -25 turns about the unit's datum, whatever its pivot offset says.
      const double px = type == -25 ? 0.0 : pivotOffset;
      const sPolarPoint pivot = PolarAt(px, 0.0);
      AddDiamondMarker(i, c.Mode, &pivot, -1, s10, c.O);
      // Runs from the pivot to the first axle and back through to the last, relative to the pivot.
      // Axles at 4000 and 5300 about a pivot at 4650 give -650 and 650. The line turns with the
      // set's first axle.
      if (type != -25 && type != -32 && n > 0)
        Line(c, i, &pivot, firstNumber, {{0, 0}, {axles[1].Offset.x - px, 0}, {axles[n].Offset.x - px, 0}});
    } else if (type == -30) {
      for (int32_t k = 1; k <= n; ++k) {
        const SpineAxle &a = axles[k];
        // Front bogies count their axles forwards, so their spacing is negative. For two axles
        // 1300 apart without a pivot offset, first and lastX are 650 and -650 in front, -650 and
        // 650 at the rear.
        const double px = BogiePivot(a), s = front ? -a.BogieAxleSpacing : a.BogieAxleSpacing;
        const int32_t nb = std::max(a.TotalBogieAxles, 1);
        const double first = -(nb - 1) * s / 2.0 - a.BogiePivotOffset, lastX = (nb - 1) * s + first;
        const sPolarPoint pivot = PolarAt(px, 0.0);
        AddDiamondMarker(i, c.Mode, &pivot, -1, s10, c.O);
        Line(c, i, &pivot, firstNumber + k - 1, {{0, 0}, {first, 0}, {lastX, 0}});
      }
    }
    // Step 4: the axle lines.
    for (int32_t k = 1; k <= n; ++k) {
      const SpineAxle &a = axles[k];
      // Each bogie turns about a pivot of its own, whereas the axles of other types share the
      // set's pivot.
      const double pivot = type == -30 ? BogiePivot(a) : pivotOffset;
      // The arguments after the outlines ask for axle lines without wheels; Wheels makes the same
      // call the other way round.
      AddAxleOutlines(i, firstNumber + k - 1, c.Mode, &a, type, front ? u.AxleCategoryFront : u.AxleCategoryRear,
                      pivot, front ? -a.BogieAxleSpacing : a.BogieAxleSpacing, c.O, 0, 1, 0, c.S);
    }
  }
  // Step 5: the couplings.
  if (i == 0 && u.PhysicalFrontCoupling) AddOctagonMarker(i, c.Mode, nullptr, -1, s10, c.O);
  if (u.PhysicalRearCoupling) {
    const sPolarPoint coupling = PolarAt(u.RearCouplingOffset, 0.0);
    // Without a drawbar the coupling itself gets the octagon. With one, the coupling is a pivot
    // with a diamond and the octagon moves to the drawbar's end.
    if (u.RearCouplingLength == 0.0) {
      AddOctagonMarker(i, c.Mode, &coupling, -1, s10, c.O);
    } else {
      AddDiamondMarker(i, c.Mode, &coupling, -1, s10, c.O);
      // The drawbar and its end turn about the coupling with the rear set.
      Line(c, i, &coupling, nF + 1, {{0, 0}, {u.RearCouplingLength, 0}});
      // The octagon is shifted by the drawbar length while its base stays at the coupling, so that
      // it swings round with the drawbar.
      AddOctagonMarker(i, c.Mode, &coupling, nF + 1, s10, c.O, u.RearCouplingLength);
    }
  }
  if (c.Mode == 0 && i == c.Vehicle->SteeredSpineUnit && PilotWanted(c)) Pilot(c, i);
}

void PlanBody(Outlining &c, int32_t i, ObjectMapEntry *const *groups) {
  BuildShapeOutlines(c.Library, c.Vehicle, i, 0, c.Mode, groups, c.O);
  if (c.Mode == 0 && i == c.Vehicle->SteeredSpineUnit && PilotWanted(c)) Pilot(c, i);
}

void Wheels(Outlining &c, int32_t i, int32_t kind) {
  const SpineUnit &u = c.Units[i];
  const int32_t nF = AxleCount(u, true), nR = AxleCount(u, false);
  for (const bool front : {true, false}) {
    const int32_t type = front ? u.AxleTypeFront : u.AxleTypeRear;
    const int32_t n = front ? nF : nR, firstNumber = front ? 1 : nF + 1;
    const SpineAxle *axles = front ? u.FrontAxles : u.RearAxles;
    const double pivotOffset = front ? u.FrontAxlePivotOffset : u.RearAxlePivotOffset;
    for (int32_t k = 1; k <= n; ++k) {
      const SpineAxle &a = axles[k];
      const double pivot = type == -30 ? BogiePivot(a) : pivotOffset;
      // The kind is handed on as the wheel mode, so the marker and edge kinds share this loop with
      // the full wheels.
      AddAxleOutlines(i, firstNumber + k - 1, c.Mode, &a, type, front ? u.AxleCategoryFront : u.AxleCategoryRear,
                      pivot, front ? -a.BogieAxleSpacing : a.BogieAxleSpacing, c.O, kind, 0, 1, c.S);
      if (kind == OUTLINE_Wheels && front && type == -28) {
        // The added tyre outline takes axle 1's tyre on the rear side, the last front axle's on
        // the forward side and this axle's for the closing edge. With a single axle all three are
        // the same and the ring closes.
        const double Fx = axles[1].TyreDiameter, Fy = axles[1].TyreWidth;
        const double D1 = axles[n].TyreDiameter, B1 = axles[n].TyreWidth, D = a.TyreDiameter, B = a.TyreWidth;
        const sPolarPoint base = PolarAt(a.Offset.x, 0.0);
        Line(c, i, &base, -1,
             {{Fx / 2, Fy / 3}, {Fx / 2, -Fy / 3}, {Fx / 8, -Fy / 2}, {-D1 / 8, -B1 / 2}, {-D1 / 2, -B1 / 3},
              {-D1 / 2, B1 / 3}, {-D1 / 8, B1 / 2}, {D / 8, B / 2}, {D / 2, B / 3}});
      }
    }
  }
}

void CriticalPointsOf(Outlining &c, int32_t i, ObjectMapEntry *const *groups) {
  auto *point = static_cast<PathPoint *>(c.Path->Points.Head);
  // The shapes are tested at the path's first point, so a path without points or a call without
  // groups has nothing to show.
  if (!point || !groups) return;
  CriticalPoints cp{};
  ClearCriticalPoints(&cp);
  // The list ends with a null entry. It can hold the groups of several units, hence the test of
  // the parent.
  for (ObjectMapEntry *const *g = groups; *g; ++g)
    if ((*g)->ParentOMID == c.Units[i].UnitOMID) CalcShapeGroupsCriticalPoints(c.Path, point, i, *g, &cp);
  // No shape of the unit was tested: there are no critical points to show.
  if (cp.MaxDistanceSqrd < 0.0) return;
  const sPoint N = cp.NearestPoint, F = cp.FarthestPoint;
  // One polyline carries both points and their images across the centre line, in the order
  // nearest, its image, farthest, its image.
  Line(c, i, nullptr, -1, {{N.x, N.y}, {N.x, -N.y}, {F.x, F.y}, {F.x, -F.y}});
}

void Origin(Outlining &c, int32_t i) {
  SpineUnit &u = c.Units[i];
  const int32_t n = c.Vehicle->NumberOfSpines;
  int32_t unit = i;
  double x = 0.0;
  // The first unit has no unit ahead of it. Leaving coupling at 0 there also keeps the look at
  // Units[i - 1] within the array.
  const int32_t coupling = i > 0 ? FrontCouplingType(c.Library, u) : 0;
  // When the coupling belongs to a neighbour with UnitOMID 0, the symbol goes on that neighbour:
  // at the datum of the unit ahead for this type, at the rear coupling of the unit behind for the
  // other.
  if (coupling == kFifthWheel && c.Units[i - 1].UnitOMID == 0 && c.Units[i - 1].PhysicalFrontCoupling) {
    unit = i - 1;
  } else if (coupling == kTowball && i + 1 < n && c.Units[i + 1].UnitOMID == 0 && c.Units[i + 1].PhysicalRearCoupling) {
    // The x belongs to the next unit's frame, so the symbol goes on that unit.
    unit = i + 1;
    x = c.Units[i + 1].RearCouplingOffset;
  } else {
    sPoint datum{};
    ReferenceDatumOffsetFromSpineDatum(c.Library, GetSpineUnitsOMEntry(c.Library, &u), &datum, c.K, &u.OffsetAdjustment);
    x = datum.x;
  }
  AddOriginSymbol(unit, c.Mode, nullptr, -1, c.S / 3.0, x, c.O);
  if (i == c.Vehicle->SteeredSpineUnit) Pilot(c, i);
}

void ElevationAxles(Outlining &c, int32_t i) {
  const SpineUnit &u = c.Units[i];
  const int32_t nF = AxleCount(u, true), nR = AxleCount(u, false);
  for (const bool front : {true, false}) {
    const int32_t n = front ? nF : nR;
    const SpineAxle *axles = front ? u.FrontAxles : u.RearAxles;
    for (int32_t k = 1; k <= n; ++k) {
      // Counted from 0 through the whole unit: 2 front and 4 rear axles give 0 and 1, then 2 to 5.
      const int32_t index = (front ? 0 : nF) + k - 1;
      // An axle alone in its set gets no height index, nor does one beyond the fifth. In the
      // example above the last rear axle has index 5 and so gets -1.
      const int32_t height = n == 1 || index > 4 ? -1 : index;
      AddWheelPositionCircles(c.O, i, c.Mode, nullptr, height, axles[k].Offset.x, axles[k].TyreDiameter,
                              (axles[k].Flags & kLiftedAxle) != 0, front ? u.AxleTypeFront : u.AxleTypeRear);
    }
  }
  // The front coupling point is marked with a cross on each unit behind the first, but on the
  // first only when it has a coupling there. The rear point gets a small inner ring instead of the
  // cross.
  if (i != 0 || u.PhysicalFrontCoupling) AddCentreMark(c.O, i, c.Mode, nullptr, c.S / 6.0, 0.0, u.FrontCouplingHeight, 1);
  if (u.PhysicalRearCoupling)
    AddCentreMark(c.O, i, c.Mode, nullptr, c.S / 6.0, u.RearCouplingOffset, u.RearCouplingHeight, 0);
}

void SteeringIndicator(Outlining &c, int32_t i) {
  if (!(c.Vehicle->SpineVehicleCapability & 1)) return;
  const SpineUnit &u = c.Units[i];
  const SpineAxle *f = LastAxle(u, true), *r = LastAxle(u, false);
  // This K is the wider track of the two last axles, not the distance factor of c. Without axles
  // it is 0 and nothing is drawn.
  const double K = std::max(f ? f->Track : 0.0, r ? r->Track : 0.0);
  if (K == 0.0) return;
  Line(c, i, nullptr, -4, {{0, K / 4}, {0, -K / 4}});
  // The fourth side of this box lies on the bar just drawn, so it is left open. A track of 2800
  // gives a bar 1400 long and a box 200 deep and 400 wide.
  Line(c, i, nullptr, -4, {{0, K / 14}, {K / 14, K / 14}, {K / 14, -K / 14}, {0, -K / 14}});
  if (i != c.Vehicle->SteeredSpineUnit) return;
  const sPolarPoint axle = PolarAt(u.EFSteeredAxleOffset, 0.0);
  // The steered unit alone also gets a pointer, running forward from its steered axle, and a bar
  // across that axle.
  Line(c, i, &axle, -2, {{0, 0}, {-K / 4, 0}});
  Line(c, i, &axle, -1, {{0, K / 4}, {0, -K / 4}});
}

}  // namespace

double OutlineSymbolSize(SpineVehicle *vehicle) {
  if (!vehicle) return 0.0;
  double track = 0.0;
  SpineUnit *units = SpineVehicleUnits(vehicle);
  for (int32_t i = 0; i < vehicle->NumberOfSpines; ++i) {
    // The widest track over all units counts, by absolute value, so one S serves the whole
    // vehicle.
    for (int32_t k = 1; k <= AxleCount(units[i], true); ++k) track = std::max(track, std::fabs(units[i].FrontAxles[k].Track));
    for (int32_t k = 1; k <= AxleCount(units[i], false); ++k) track = std::max(track, std::fabs(units[i].RearAxles[k].Track));
  }
  return track / 2.0;
}

void CountOutlineVertices(ShapeOutlines *o) {
  if (!o) return;
  // The counts start afresh on each call, since every record in the list is visited again. The
  // flags gathered below are only added to.
  o->MaxVertexCount = 0;
  o->TotalVertexCount = 0;
  for (auto *r = static_cast<StructHeader *>(o->Records.Head); r; r = static_cast<StructHeader *>(r->Next)) {
    const int16_t id = r->StructID;
    ShapeOutlineHead *head = OutlineRecordHead(r);
    if (id == STRUCTID_ShapePolyLine) {
      auto *p = reinterpret_cast<ShapePolyLine *>(r);
      // The largest count includes repeated vertices; the total further down leaves them out.
      o->MaxVertexCount = std::max(o->MaxVertexCount, p->VertexCount);
      o->TotalVertexCount += p->VertexCount;
      if (head->UnitIndex != -1) {
        ShapePolyLineVertex *v = PolyLineVertices(p);
        for (int32_t k = p->VertexCount - 1; k >= 0; --k) {
          v[k].VertexUnit = head->UnitIndex;
          v[k].SameAs = -1;
          // Links to the earliest equal vertex. In a closed diamond of five vertices the last gets
          // SameAs = 0, so the diamond adds 4 to the total while its VertexCount stays 5.
          for (int32_t j = 0; j < k; ++j) {
            const sPolarPoint &a = v[j].Polar, &b = v[k].Polar;
            // Exact comparison works because equal coordinates pass through the same calculation
            // and give the same polar values.
            if (a.length == b.length && a.angle == b.angle && a.spare1 == b.spare1 && a.spare2 == b.spare2) {
              v[k].SameAs = j;
              --o->TotalVertexCount;
              break;
            }
          }
        }
      }
    }
    if (id == STRUCTID_ShapePolyLine || id == STRUCTID_ShapeCircle || id == STRUCTID_ShapeArc ||
        id == STRUCTID_ShapeLabel) {
      o->ModeFlagsOr |= uint32_t(head->ModeFlag);
      // A mode of 0 leaves no bit in ModeFlagsOr, so its presence has to be noted separately.
      if (head->ModeFlag == 0) o->PlainFlagsOr = 1;
    }
  }
}

int32_t GetShapeOutLine(PathHeader *path, SubReport_Header *subReport, ShapeOutlineExtents *extents,
                        int32_t unitSelector, int32_t textHeight, int32_t tableTextHeight, int32_t kind, int32_t mode,
                        ObjectMapEntry *const *groups, const char16_t *text, ShapeOutlines **outlines) {
  if (!path || !path->SpineVehicle || !path->VehicleData || !outlines) return -1;
  SpineVehicle *vehicle = path->SpineVehicle;
  if (vehicle->NumberOfSpines < 1) return -1;
  // Outlines passed in are added to, which lets several kinds be collected in one list. New ones
  // are handed back through outlines.
  ShapeOutlines *o = *outlines;
  if (!o) {
    o = NewShapeOutlines();
    if (!o) return -1;
    o->LibraryStamp = path->VehicleData->CurrentIDCounter;
    // Decided once, when the outlines are made. Later calls keep it, so that all records in the
    // list are mirrored alike.
    o->Mirror = path->VerticalClearance == 1 && subReport && subReport->Header.StructID != STRUCTID_SubReport_Profile;
    *outlines = o;
  }
  // The caller's extents are merged in first and the result is written back at the end, so one set
  // of extents can be carried through several calls.
  if (extents) {
    o->MaxY = std::max(o->MaxY, extents->MaxY);
    o->MinY = std::min(o->MinY, extents->MinY);
    o->MaxX = std::max(o->MaxX, extents->MaxX);
    o->MinX = std::min(o->MinX, extents->MinX);
  }
  const double k = vehicle->DBUToDUFactor == 0.0 ? 1.0 : vehicle->DBUToDUFactor;
  Outlining c{path, subReport, vehicle, SpineVehicleUnits(vehicle), path->VehicleData, o, mode,
              OutlineSymbolSize(vehicle), k, 1000000.0 * k};
  int32_t result = 1;
  const int32_t last = vehicle->NumberOfSpines - 1;
  switch (kind) {
    case OUTLINE_ForwardArrow:
    case OUTLINE_ReverseArrows:
      Arrows(c, kind);
      break;
    case OUTLINE_ModelMarker:
      AddOctagonMarker(0, mode, nullptr, -1, c.S, o);
      break;
    case OUTLINE_NoseForward:
    case OUTLINE_NoseReverse:
      NoseArrow(c, kind);
      break;
    case OUTLINE_SectionMarker: {
      const double h = c.S / 1.5;
      Line(c, 0, nullptr, -1, {{-h, -h}, {h, h}});
      Line(c, 0, nullptr, -1, {{-h, h}, {h, -h}});
      break;
    }
    case OUTLINE_TowLines:
      TowLines(c);
      break;
    case OUTLINE_DragSquare:
    case OUTLINE_DragCrossedSquare:
      DragSquare(c, kind == OUTLINE_DragCrossedSquare);
      break;
    case OUTLINE_VehicleName:
      VehicleName(c, text);
      break;
    case OUTLINE_TextLabel:
      TextLabel(c, text);
      break;
    case OUTLINE_Profile:
      // This function gets its text heights already scaled, unlike Enclosing, which applies the
      // factor itself.
      AddVehicleProfile(path, vehicle, o, unitSelector, textHeight * k, tableTextHeight * k);
      break;
    case OUTLINE_Enclosing:
      Enclosing(c, textHeight, tableTextHeight);
      break;
    case OUTLINE_OverallLength:
      OverallLength(c);
      break;
    case OUTLINE_SafetyBox:
      AddSafetyBoxOutline(path,
                          subReport && subReport->Header.StructID == STRUCTID_SubReport_SafetyBox
                              ? reinterpret_cast<SubReport_SafetyBox *>(subReport)
                              : nullptr,
                          o);
      break;
    case OUTLINE_Chassis:
    case OUTLINE_PlanBody:
    case OUTLINE_Wheels:
    // The bare numbers are wheel modes of AddWheelOutlines. They reach it through the default
    // branch of the inner switch.
    case -10:
    case -11:
    case -12:
    case -22:
    case -31:
    case OUTLINE_CriticalPoints:
    case OUTLINE_Origin:
    case OUTLINE_ElevationAxles:
    case OUTLINE_SteeringIndicator:
    case OUTLINE_Elevation:
      // The units are drawn from the last to the first, so unit 0's records come last.
      for (int32_t i = last; i >= 0; --i) {
        switch (kind) {
          case OUTLINE_Chassis:
            Chassis(c, i);
            break;
          case OUTLINE_PlanBody:
            PlanBody(c, i, groups);
            break;
          case OUTLINE_CriticalPoints:
            CriticalPointsOf(c, i, groups);
            break;
          case OUTLINE_Origin:
            Origin(c, i);
            break;
          case OUTLINE_ElevationAxles:
            ElevationAxles(c, i);
            break;
          case OUTLINE_SteeringIndicator:
            SteeringIndicator(c, i);
            break;
          case OUTLINE_Elevation:
            result = AddUnitElevation(c.Library, vehicle, i, mode, groups, o);
            break;
          default:
            Wheels(c, i, kind);
            break;
        }
        // Only the elevation can change result. A failure there ends the loop, but the clearing
        // and counting below still take place.
        if (result != 1) break;
      }
      break;
    default:
      break;
  }
  // Working state of this call only.
  o->LateralOffset = 0.0;
  std::memset(o->StretchX, 0, sizeof(o->StretchX));
  std::memset(o->StretchY, 0, sizeof(o->StretchY));
  CountOutlineVertices(o);
  if (extents) {
    extents->MaxY = o->MaxY;
    extents->MinY = o->MinY;
    extents->MaxX = o->MaxX;
    extents->MinX = o->MinX;
  }
  return result;
}
