/*
** Drawing, grips, transforms and the junction-slot forwarders of the visibility checks (see
** VIZ_Draw.h). Every primitive goes through the drawing context's callback; the context's first
** scratch polyline (OutlineCache[0]) holds a symbol's outline while it is handed on and is emptied
** after.
*/
#include "viz/VIZ_Draw.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_MATRIX.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "rpt/RPT_HATCH.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns the visibility checks on a junction's list into primitives and grips, moves them with the
// junction, and passes calculation, validation and grip edits to the junction module.
// DrawVisibility walks the list; for a shown check DrawVisibilityRecord loads one style attribute
// at a time into a local record hung on the context, emits the symbols, sight lines and areas
// under it, and puts the context's earlier attributes back. The symbol functions share
// OutlineCache[0], so one outline must be emitted before the next is begun. Status 1 means carry
// on; another status, or the Aborted flag, cuts a drawing short.
constexpr const char *kSource = __FILE__;

// Symbol size: 15 screen pixels; 1.5 times that in drawing units without a view; the pixel count taken
// when the view reports less than one.
constexpr double kSymbolPixels = 15.0;
constexpr double kSymbolSizeWithoutView = kSymbolPixels * 1.5;
constexpr double kFallbackPixelHeight = 500.0;
// Validated symbol sizes in millimetres of the junction.
constexpr double kCircleRadiusMM = 600.0;
constexpr double kConeSizeMM = 2300.0;
constexpr double kCarWidthMM = 2000.0;
constexpr double kCarLengthPerWidth = 2.6;
// The colour code of an attribute that the style does not hold, and the flags it is drawn with.
constexpr int32_t kDefaultColourCode = 5;
constexpr uint16_t kDefaultAttribFlags = 21;
// Hatch: thousandths of a degree to radians, the shading of the area colour, the turn-with-object bit.
constexpr double kHatchAngleToRadians = GEN_PI / 180000.0;
constexpr double kHatchColourFactor = 0.5;
constexpr uint16_t kHatchTurnsWithObject = 0x100;
// One chord of a rounded corner; an arc whose sweep falls short of a whole step by less than this many
// steps (rounding of the radian value) still counts the step.
constexpr double kArcStep = GEN_PI / 18.0;
constexpr double kArcStepSlack = 1e-9;

// The point d away from o in direction a. Callers pass a negative d to go backwards, so P(f, -t,
// a) lies t behind f.
sPoint P(const sPoint &o, double d, double a) {
  sPoint out;
  VectorEnd(&o, d, a, &out);
  return out;
}

// A context without a callback counts as success, so the drawing runs through with nothing
// emitted.
int32_t Emit(DoFuncData *context) { return context->Callback ? context->Callback(context) : 1; }

// Lends the polyline to the context for one callback, then puts the previous pointer back so that
// the context does not keep pointing at a caller's line. Kind and Closed keep their new values.
int32_t EmitPolyline(DoFuncData *context, sPLine *polyline, int32_t closed) {
  sPLine *kept = context->Polyline;
  context->Kind = DOFUNC_Polyline;
  context->Polyline = polyline;
  context->Closed = closed;
  const int32_t status = Emit(context);
  context->Polyline = kept;
  return status;
}

// The scratch outline handed on as a polyline, then emptied.
int32_t EmitScratch(DoFuncData *context, int32_t closed) {
  sPLine *scratch = &context->OutlineCache[0];
  const int32_t status = EmitPolyline(context, scratch, closed);
  DropsPLineVertexList(scratch);
  return status;
}

int32_t EmitArc(DoFuncData *context, const sPoint &centre, double radius, double start, double end) {
  context->Kind = DOFUNC_Arc;
  context->ArcCentre = centre;
  context->ArcRadius = radius;
  context->ArcStartAngle = start;
  context->ArcEndAngle = end;
  context->ArcStartPoint = P(centre, radius, start);
  context->ArcMidPoint = P(centre, radius, ClockWiseMidAngle(start, end));
  context->ArcEndPoint = P(centre, radius, end);
  return Emit(context);
}

int32_t EmitCircle(DoFuncData *context, const sPoint &centre, double radius) {
  context->Kind = DOFUNC_Circle;
  context->CircleCentre = centre;
  context->CircleRadius = radius;
  return Emit(context);
}

// A four-sided figure: front edge wf wide through f, back edge wb wide t further back, closed.
int32_t DrawFourSided(DoFuncData *context, const sPoint &f, double a, double wf, double wb, double t) {
  const sPoint b = P(f, -t, a);
  sPLine *scratch = &context->OutlineCache[0];
  DropsPLineVertexList(scratch);
  for (const sPoint &v : {P(f, wf / 2, a + GEN_HALF_PI), P(f, wf / 2, a - GEN_HALF_PI), P(b, wb / 2, a - GEN_HALF_PI),
                          P(b, wb / 2, a + GEN_HALF_PI)})
    scratch->Add(&v, 0.0, 0, 0, nullptr);
  return EmitScratch(context, 1);
}

bool IsErased(Junction *junction) { return IsMelbrinCadEntityErasedInHost(junction) == 1; }

double DistanceFactor(const Junction *junction) {
  const double f = junction->HostData.DBUnitToDwgDistanceFactor;
  return f != 0.0 ? f : 1.0;
}

// The area polyline hatched with the attribute's angle and spacing, the junction as the draw object
// and the polyline as the hatch outline for the duration.
void HatchVisibilityArea(DoFuncData *context, Junction *junction, const MelbrinVisibility *check,
                         const StyleAttrib *attribute, const sPLine *area) {
  // The attribute's 45000 becomes pi / 4. With the turn bit set the object's direction is added,
  // so the hatch keeps its angle to the object when that turns.
  double angle = attribute->HatchAngle * kHatchAngleToRadians;
  if (attribute->Flags & kHatchTurnsWithObject) angle += check->Object.Direction;
  const double spacing = attribute->HatchSpacing * DistanceFactor(junction);
  void *keptObject = context->DrawObject;
  context->DrawObject = junction;
  DropsPLineVertexList(&context->FirstLine);
  DropsPLineVertexList(&context->SecondLine);
  // The hatch gets its own copy in FirstLine, because the area is const and is still to be drawn
  // as an outline. A failed copy means no hatch.
  if (CopysPline(&context->FirstLine, area, kSource, __LINE__, false, nullptr, nullptr) == 1)
    HatchDwgPLine(context, 0, angle, spacing, kHatchColourFactor);
  DropsPLineVertexList(&context->FirstLine);
  context->DrawObject = keptObject;
}

void DrawVisibilityRecord(DoFuncData *context, Junction *junction, const MelbrinVisibility *check) {
  if ((check->Flags & kVisibilityShownFlags) != kVisibilityShownFlags) return;
  const double d = GetVisibilitySymbolSize();
  // Zeroed because InitVisibilityDrawRecord frees the record's old LayerName on entry. The same
  // record serves each attribute in turn, so that free also releases the layer text of the one
  // before.
  EntityAttribDetails record{};
  EntityAttribDetails *keptAttributes = context->Attributes;
  void *keptStyle = context->CurrentStyle;
  StyleAttrib *attribute = nullptr;

  const struct {
    const VisibilityLocation *location;
    int32_t attributeID;
  } symbols[] = {{&check->Subject, VISATTRIB_Subject}, {&check->Object, VISATTRIB_Object}};
  for (const auto &s : symbols) {
    if (!s.location->Active || !IsVisibilityStyleAttribOn(junction, s.attributeID, nullptr)) continue;
    InitVisibilityDrawRecord(context, junction, s.attributeID, 0, &record);
    DrawVisibilitySymbol(context, check, s.location, d);
  }
  if (IsVisibilityStyleAttribOn(junction, VISATTRIB_SplayLines, nullptr)) {
    InitVisibilityDrawRecord(context, junction, VISATTRIB_SplayLines, 0, &record);
    for (auto *line = static_cast<DwgEntityPLine *>(check->SplayLineList.Head); line && !context->Aborted;
         line = NextRecord(line))
      if (line->PLine.GetFirstVertex()) EmitPolyline(context, &line->PLine, line->PLine.Closed ? 1 : 0);
  }
  // A true answer guarantees that attribute is not null, which HatchVisibilityArea relies on when
  // it reads the angle and spacing.
  if (IsVisibilityStyleAttribOn(junction, VISATTRIB_Area, &attribute)) {
    InitVisibilityDrawRecord(context, junction, VISATTRIB_Area, 0, &record);
    for (auto *area = static_cast<DwgEntityPLine *>(check->VisibilityAreaList.Head); area && !context->Aborted;
         area = NextRecord(area)) {
      if (!area->PLine.GetFirstVertex()) continue;
      // An open area gets its outline alone. The hatch goes first and the outline after it;
      // Aborted is tested again in between because the hatch has run since the loop's test.
      if ((check->Flags & VISFLAG_Hatched) && area->PLine.Closed)
        HatchVisibilityArea(context, junction, check, attribute, &area->PLine);
      if (!context->Aborted) EmitPolyline(context, &area->PLine, area->PLine.Closed ? 1 : 0);
    }
  }
  DropsChar(&record.LayerName);
  // The context still points at the local record, so the kept pointers must go back before this
  // function returns.
  context->Attributes = keptAttributes;
  context->CurrentStyle = keptStyle;
}

// The forwarders' slot call: the junction module's function when it is present, else absent (-11).
template <typename Function, typename... Arguments>
int32_t CallJunctionSlot(uint32_t slot, Arguments... arguments) {
  // Looked up on each call, so that the junction module's present state decides. The cast is
  // unchecked: Function has to match the signature of what the slot holds.
  auto function = reinterpret_cast<Function>(LiveSlot(slot, GONE_JTN));
  return function ? function(arguments...) : kServiceAbsent;
}

bool IsRoundabout(const void *record) { return record && RecordHeader(record)->StructID == STRUCTID_JunctionRoundabout; }

}  // namespace

// ---- Entries -----------------------------------------------------------------------------------------

int32_t DrawVisibility(Junction *junction, DoFuncData *context) {
  if (!junction || IsErased(junction)) return -1;
  if (!context) return 1;
  for (void *v = junction->HostData.Visibility.Head; v && !context->Aborted; v = RecordHeader(v)->Next)
    if (IsVisibilityRecord(v)) DrawVisibilityRecord(context, junction, static_cast<MelbrinVisibility *>(v));
  return 1;
}

int32_t DrawVisibilityGrips(Junction *junction, DwgEntityGripList *grips) {
  if (!junction) return -1;
  if (!IsVisibilityStyleAttribOn(junction, VISATTRIB_Grips, nullptr)) return 1;
  DwgExternalEntity *wrapper = junction->HostData.WrappingEntity;
  DwgEntity *owner = wrapper ? &wrapper->Entity : nullptr;
  for (void *v = junction->HostData.Visibility.Head; v; v = RecordHeader(v)->Next) {
    if (!IsVisibilityRecord(v)) continue;
    auto *check = static_cast<MelbrinVisibility *>(v);
    if ((check->Flags & kVisibilityShownFlags) != kVisibilityShownFlags) continue;
    const sChar *subjectTip = sCharLen(check->Notes) > 0 ? check->Notes : check->Name;
    const struct {
      const VisibilityLocation &location;
      uint32_t gripID;
      const sChar *tooltip;
    } locations[] = {{check->Subject, VISGRIP_Subject, subjectTip}, {check->Object, VISGRIP_Object, check->Name}};
    for (const auto &l : locations) {
      if (!l.location.GripSet) continue;
      DwgEntityGrip *grip =
          NewDwgEntityGrip(grips, owner, l.gripID, uint32_t(check->ID), &l.location.Grip, 0, sCharPtr(l.tooltip));
      if (!grip) continue;
      SetDwgEntityGripGlyph(grip, -1, 0.0);
      grip->SourceObject = check;
    }
  }
  return 1;
}

int32_t TransformVisibility(Junction *junction, const sMatrix *matrix) {
  if (!junction || !matrix || IsErased(junction)) return -1;
  // Checks that are not shown are moved too, as no flags are tested here; otherwise one shown
  // later would appear at the junction's old place.
  for (void *v = junction->HostData.Visibility.Head; v; v = RecordHeader(v)->Next) {
    if (!IsVisibilityRecord(v)) continue;
    auto *check = static_cast<MelbrinVisibility *>(v);
    for (VisibilityLocation *l : {&check->Subject, &check->Object}) {
      // The angle goes first because it is turned at the untransformed Point. For a quarter turn
      // about the origin, a location at (10, 0) facing 0 becomes (0, 10) facing pi / 2; mapping
      // Point first would hand the angle a place already moved.
      MatrixTransformAngle(matrix, &l->Point, &l->Direction);
      MatrixTransformPt(matrix, &l->Point);
      MatrixTransformPt(matrix, &l->Grip);
    }
    for (LinkedList *list : {&check->SplayLineList, &check->VisibilityAreaList})
      for (auto *line = static_cast<DwgEntityPLine *>(list->Head); line; line = NextRecord(line))
        TransformsPLine(matrix, &line->PLine);
  }
  return 1;
}

int32_t CalculateVisibility(Junction *junction) {
  if (!junction || IsErased(junction) || !IsRoundabout(junction)) return -1;
  return CallJunctionSlot<int32_t (*)(Junction *, int32_t)>(VISJTNSLOT_CalculateJunctionVisibility, junction,
                                                            kCalculateVisibilityFlags);
}

int32_t ValidateVisibilityPointers(Junction *junction) {
  if (!IsRoundabout(junction)) return -1;
  return CallJunctionSlot<int32_t (*)(Junction *)>(VISJTNSLOT_ValidateJunctionVisibility, junction);
}

int32_t ProcessVisibilityGrip(void *object, DwgEntityGrip *grip, const sPoint *point) {
  // The type test has to precede the cast below, which would accept any pointer as a Junction.
  if (!object || !grip || !point || !IsJunctionObject(object)) return -1;
  return CallJunctionSlot<int32_t (*)(Junction *, DwgEntityGrip *, const sPoint *)>(
      VISJTNSLOT_ProcessJunctionVisibilityGrip, static_cast<Junction *>(object), grip, point);
}

// ---- Parts of the drawing ----------------------------------------------------------------------------

bool IsVisibilityStyleAttribOn(Junction *junction, int32_t attributeID, StyleAttrib **attribute) {
  StyleAttrib *found = junction ? GetReportStyleAttrib(nullptr, junction, attributeID) : nullptr;
  // Filled before the on/off test, so the caller receives an attribute that exists even when it is
  // switched off.
  if (attribute) *attribute = found;
  if (!found) return false;
  // One bit replaces the other during a drag: Flags 0x1 shows the item at rest and hides it while
  // dragging, 0x4 does the reverse, and 0x5 shows it in both.
  const uint16_t bit = IsJunctionBeingDragged(junction) ? 0x4 : 0x1;
  return (found->Flags & bit) != 0;
}

int32_t InitVisibilityDrawRecord(DoFuncData *context, Junction *junction, int32_t attributeID, int32_t colourOverride,
                                 EntityAttribDetails *record) {
  if (!record) return 1;
  // Freed before the memset, which would otherwise overwrite the pointer and leak the text. The
  // record must therefore arrive zeroed or filled by an earlier call.
  DropsChar(&record->LayerName);
  std::memset(static_cast<void *>(record), 0, sizeof *record);
  record->Colour = GetRGBColour(kDefaultColourCode);
  StyleAttrib *attribute = junction ? GetReportStyleAttrib(nullptr, junction, attributeID) : nullptr;
  if (attribute) {
    record->AttribFlags = attribute->AttribFlags;
    // A negative override is a colour with its sign flipped: -255 gives 255. Zero or a positive
    // value keeps the attribute's RGB.
    record->Colour = colourOverride < 0 ? -colourOverride : int32_t(attribute->RGB);
    record->LineType = attribute->LineType;
    record->LineTypeScale = attribute->LineTypeScale;
    record->LineWeight = attribute->LineWeight;
    record->LineWeightEntry = attribute->LineWeightEntry;
    CopysChars(kSource, __LINE__, &record->LayerName, attribute->LayerName);
  } else {
    record->AttribFlags = kDefaultAttribFlags;
  }
  if (context) {
    // The context keeps a pointer to the caller's record, which has to stay alive until the
    // context is given another one.
    context->Attributes = record;
    context->CurrentStyle = attribute;
  }
  return 1;
}

double GetVisibilitySymbolSize() {
  double viewHeight = 0.0;
  int32_t pixels = 0;
  if (GetHostCadViewDetails(&viewHeight, &pixels, nullptr, nullptr, nullptr) != 1) return kSymbolSizeWithoutView;
  // A view 100 units high on 1000 pixels gives 0.1 per pixel and a size of 1.5; with a pixel count
  // of 0 the 500 stands in, giving 0.2 and 3.
  const double perPixel = viewHeight / (pixels < 1 ? kFallbackPixelHeight : double(pixels));
  return kSymbolPixels * perPixel;
}

int32_t DrawVisibilitySymbol(DoFuncData *context, const MelbrinVisibility *check, const VisibilityLocation *location,
                             double d) {
  if (!context || !check || !location) return 1;
  // The size before validation; a positive UnitFactor overrides it, SymbolHeight included. With d
  // = 1.5 and no SymbolHeight b is 3; with a factor of 0.001 the circle's radius is 0.6, the
  // cone's width and length 2.3 and the car's width 2.
  double b = location->SymbolHeight > 0.0 ? location->SymbolHeight : 2.0 * d;
  const double u = check->UnitFactor;
  switch (location->Symbol) {
    case VISSYMBOL_Circle:
      if (u > 0.0) b = kCircleRadiusMM * u;
      return b != 0.0 ? EmitCircle(context, location->Point, b) : 1;
    case VISSYMBOL_SightCone:
      if (u > 0.0) b = kConeSizeMM * u;
      return DrawVisibilityConeSymbol(context, &location->Point, location->Direction, b, b);
    case VISSYMBOL_Car:
      if (u > 0.0) b = kCarWidthMM * u;
      return DrawVisibilityVehicleSymbol(context, &location->Point, location->Direction, b);
    default:
      return 1;
  }
}

int32_t DrawVisibilityConeSymbol(DoFuncData *context, const sPoint *p, double a, double w, double s) {
  if (!context || !p || w == 0.0 || s == 0.0) return 1;
  // For w = s = 1, p at the origin and a = 0, the apex is (-1, 0) and the sides end at (0, 0.5)
  // and (0, -0.5), about 1.118 from it. The arc of radius 1 passes through p, so the sides run
  // slightly past the arc.
  const sPoint apex = P(*p, s, a - GEN_PI);
  const sPoint left = P(*p, w / 2, a + GEN_HALF_PI), right = P(*p, w / 2, a - GEN_HALF_PI);
  sPLine *scratch = &context->OutlineCache[0];
  DropsPLineVertexList(scratch);
  for (const sPoint &v : {left, apex, right}) scratch->Add(&v, 0.0, 0, 0, nullptr);
  int32_t status = EmitScratch(context, 0);
  if (status != 1) return status;
  status = EmitArc(context, apex, s, CalcAngle(&apex, &right), CalcAngle(&apex, &left));
  if (status != 1) return status;
  const sPoint lensCentre = P(apex, 1.15 * s, a);
  const sPoint leftThird = P(*p, w / 3, a + GEN_HALF_PI), rightThird = P(*p, w / 3, a - GEN_HALF_PI);
  // Both lens ends lie on the first arc, in the directions of the points w / 3 either side of p.
  // With w = s they are 18.4 degrees off the axis and the lens radius is about 0.375 s.
  const sPoint e1 = P(apex, s, CalcAngle(&apex, &leftThird)), e3 = P(apex, s, CalcAngle(&apex, &rightThird));
  return EmitArc(context, lensCentre, Distance2D(&lensCentre, &e1), CalcAngle(&lensCentre, &e1),
                 CalcAngle(&lensCentre, &e3));
}

int32_t DrawVisibilityVehicleSymbol(DoFuncData *context, const sPoint *o, double a, double width) {
  if (!context || !o || context->Aborted) return 1;
  const double W = width, L = kCarLengthPerWidth * width;
  // Measured back from the front edge in parts of L, the windscreen takes 0.25 to 0.35, the roof
  // 0.35 to 0.8 and the rear window 0.8 to 0.87. The pieces meet because these ends match, so
  // moving one means moving its neighbour. At width 2000, L is 5200 and the roof runs from 1820 to
  // 4160.
  const sPoint roof = P(*o, -0.35 * L, a);
  int32_t status = DrawRoundedRectangle(context, o, a, W, L, W / 5);
  if (status == 1 && !context->Aborted) status = DrawRoundedRectangle(context, &roof, a, 0.99 * W, 0.45 * L, W / 5);
  if (status == 1 && !context->Aborted) status = DrawFourSided(context, P(*o, -0.25 * L, a), a, W, 0.6 * W, 0.1 * L);
  if (status == 1 && !context->Aborted) status = DrawFourSided(context, P(*o, -0.8 * L, a), a, 0.6 * W, W, 0.07 * L);
  return status;
}

int32_t DrawRoundedRectangle(DoFuncData *context, const sPoint *front, double a, double width, double length, double r) {
  if (!context || !front) return 1;
  // A larger radius would make a straight part negative. fabs keeps the upper bound at 0 or more,
  // as std::clamp needs bounds in order.
  r = std::clamp(r, 0.0, std::min(std::fabs(width), std::fabs(length)) / 2.0);
  sPLine *scratch = &context->OutlineCache[0];
  DropsPLineVertexList(scratch);
  // Clockwise from the front edge, r short of the front right corner: each corner a quarter arc, each
  // side 2 r shorter than the rectangle's.
  sPoint at = P(*front, width / 2 - r, a - GEN_HALF_PI);
  scratch->Add(&at, 0.0, 0, 0, nullptr);
  // For width 2000, length 5200 and r 400 the sides are 4400, 1200 and 4400. Each quarter arc adds
  // 9 vertices, so the outline has 1 + 4 x 9 + 3 = 40; with r = 0 just the 4 corners remain.
  const double sides[] = {length - 2 * r, width - 2 * r, length - 2 * r};
  double radial = a;  // the direction of the current corner's start from its centre
  for (int32_t corner = 0; corner < 4; ++corner) {
    if (r > 0.0) AppendArcToPolyline(scratch, radial, r, -GEN_HALF_PI);
    // Each corner turns the radial a quarter clockwise, and the next side runs a further quarter
    // round from it. With a = 0 the first side heads for -pi, straight back.
    radial -= GEN_HALF_PI;
    if (corner == 3) break;  // the last side closes the outline
    at = P(scratch->GetLastVertex()->Point, sides[corner], radial - GEN_HALF_PI);
    scratch->Add(&at, 0.0, 0, 0, nullptr);
  }
  return EmitScratch(context, 1);
}

int32_t AppendArcToPolyline(sPLine *polyline, double a, double r, double sweep) {
  if (!polyline || !polyline->GetLastVertex()) return 0;
  // The slack keeps a quarter turn at 9 steps should the division come out just under 9. A sweep
  // of 95 degrees also gives 9, each about 10.6 degrees, because the whole sweep is shared among
  // the steps.
  const int32_t n = int32_t(std::floor(std::fabs(sweep) / kArcStep + kArcStepSlack));
  if (n < 1) return 0;
  // The centre is fixed before the loop, since each Add changes which vertex is the last.
  const sPoint centre = P(polyline->GetLastVertex()->Point, -r, a);
  for (int32_t k = 1; k <= n; ++k) {
    const sPoint v = P(centre, r, a + k * sweep / n);
    polyline->Add(&v, 0.0, 0, 0, nullptr);
  }
  return n;
}
