/*
** The dimension services (see OE_Dimensions.h): filling, clearing and copying MelbrinDimension
** records, and drawing one as primitives of the drawing context.
**
** Sizes while drawing: a, the arrowhead size, is 15 pixels of the view; t, the text height (also tick
** size and text offsets), is the dimension's TextSize or a; the text box is w = characters x t x 0.6
** wide and drawn at f = 1.2 (times TextScale when positive).
*/
#include "HOST/VRX/OE_Dimensions.h"

#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_HostInterface.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_TOLERANCE.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kTextPixels = 15.0;
constexpr double kPixelWithoutView = 1.5;      // drawing units per pixel when the view is unknown
constexpr double kPixelsOfASmallScreen = 500.0;
constexpr double kTextHeightFactor = 1.2;
constexpr double kCharacterWidth = 0.6;        // of the text height
constexpr double kBreakMarkAngle = 1.15;       // radians, the slant of the break mark's legs
constexpr double kArrowHalfAngle = GEN_PI / 6.0;
constexpr double kTickHalfLength = 1.5;        // of the text height
constexpr double kTextBeyondEnd = 2.0;         // of the text height
constexpr double kAngularArcRadius = 0.25;     // of the vertex-to-start distance
constexpr int32_t kHostKindConsoleCore = 5;
const char16_t kDefaultFormat[] = u"%.2f";

sPoint Moved(const sPoint &p, double distance, double angle) {
  sPoint out{};
  VectorEnd(&p, distance, angle, &out);
  return out;
}

sPoint Middle(const sPoint &a, const sPoint &b) {
  sPoint out{};
  CalcMidPt(a, b, &out);
  return out;
}

// Hands primitives to the context's callback until one answers other than 1.
class DimensionPen {
 public:
  explicit DimensionPen(DoFuncData *context) : context_(context) {}

  // An open polyline of the points, in the context's first scratch polyline (released afterwards).
  void Polyline(std::initializer_list<sPoint> points) {
    if (stopped_) return;
    sPLine &scratch = context_->OutlineCache[0];
    DropsPLineVertexList(&scratch);
    for (const sPoint &p : points) scratch.Add(&p, 0.0, 0, 0, nullptr);
    context_->Kind = DOFUNC_Polyline;
    context_->Polyline = &scratch;
    context_->Closed = 0;
    Call();
    DropsPLineVertexList(&scratch);
    context_->Polyline = nullptr;
  }
  void Line(const sPoint &a, const sPoint &b) { Polyline({a, b}); }
  // The dimension's own polyline, closed as its flag says.
  void Path(sPLine *path) {
    if (stopped_) return;
    context_->Kind = DOFUNC_Polyline;
    context_->Polyline = path;
    context_->Closed = path->Closed ? 1 : 0;
    Call();
    context_->Polyline = nullptr;
  }
  // An arrowhead with its tip at tip, pointing along direction.
  void Arrow(const sPoint &tip, double direction, double size) {
    Polyline({Moved(tip, -size, direction + kArrowHalfAngle), tip, Moved(tip, -size, direction - kArrowHalfAngle)});
  }
  // A tick across point, square to direction.
  void Tick(const sPoint &point, double direction, double halfLength) {
    Line(Moved(point, halfLength, direction + GEN_HALF_PI), Moved(point, halfLength, direction - GEN_HALF_PI));
  }
  // The arc around centre from start to end (anticlockwise), through the direction of their middle.
  void Arc(const sPoint &centre, const sPoint &start, const sPoint &end) {
    if (stopped_) return;
    const double radius = Distance2D(&centre, &start);
    context_->Kind = DOFUNC_Arc;
    context_->ArcCentre = centre;
    context_->ArcRadius = radius;
    context_->ArcStartAngle = CalcAngle(&centre, &start);
    context_->ArcEndAngle = CalcAngle(&centre, &end);
    context_->ArcStartPoint = start;
    context_->ArcEndPoint = end;
    const sPoint mid = Middle(start, end);
    context_->ArcMidPoint = Moved(centre, radius, CalcAngle(&centre, &mid));
    Call();
  }
  void Text(const sPoint &position, double height, double width, double rotation, const char16_t *text) {
    if (stopped_) return;
    context_->Kind = DOFUNC_Text;
    context_->TextPosition = position;
    context_->TextHeight = height;
    context_->TextWidth = width;
    context_->TextRotation = rotation;
    context_->Text = text;
    Call();
    context_->Text = nullptr;
    context_->TextRotation = 0.0;
  }

 private:
  void Call() {
    if (context_->Callback(context_) != 1) stopped_ = true;
    context_->Kind = DOFUNC_None;
  }
  DoFuncData *context_;
  bool stopped_ = false;
};

// The four corners of a text box of width w and height t standing on reference (bottom-left,
// bottom-right, top-left, top-right); angle is brought into [-pi/2, pi/2] so that the text reads
// upright.
void CalcDimensionTextBox(const sPoint &reference, double w, double t, double *angle, sPoint box[4]) {
  double a = modAngle(*angle);
  if (std::fabs(a) > GEN_HALF_PI) a += a > 0 ? -GEN_PI : GEN_PI;
  *angle = a;
  const sPoint bottomMiddle = Moved(reference, t / 2.0, a + GEN_HALF_PI);
  box[0] = Moved(bottomMiddle, -w / 2.0, a);
  box[1] = Moved(bottomMiddle, w / 2.0, a);
  box[2] = Moved(box[0], t, a + GEN_HALF_PI);
  box[3] = Moved(box[1], t, a + GEN_HALF_PI);
}

// The corner of the box nearest to point in plan; of equal distances the earlier corner.
sPoint GetNearestTextBoxCorner(const sPoint box[4], const sPoint &point) {
  int32_t nearest = 0;
  for (int32_t i = 1; i < 4; ++i)
    if (Distance2DSQRD(&box[i], &point) < Distance2DSQRD(&box[nearest], &point)) nearest = i;
  return box[nearest];
}

// The fraction of the length at which the leader is anchored; false without a leader.
bool LeaderFraction(uint32_t flags, double *fraction) {
  if (flags & DIMENSION_LeaderAt10) *fraction = 0.1;
  else if (flags & DIMENSION_LeaderAt90) *fraction = 0.9;
  else if (flags & DIMENSION_LeaderAtMiddle) *fraction = 0.5;
  else return false;
  return true;
}

// The point and direction at distance along the polyline from its first vertex.
void PointAlongPath(MelbrinDimension *dimension, sPLineVertex *from, double distance, sPoint *point,
                    double *direction) {
  sPLineVertex *at = nullptr;
  double along = 0.0;
  GetPointAlongOnsPLine(&dimension->Path, from, 0.0, 1, 0, distance, &at, &along, point, direction);
}

// Where the text goes: reference and angle updated; anchor the leader's start. True when a leader is
// drawn.
bool GetDimensionTextPlacement(MelbrinDimension *dimension, sPoint *reference, double *angle, sPoint *anchor) {
  double fraction = 0.0;
  const bool leader = LeaderFraction(dimension->Flags, &fraction);
  double base = *angle;
  switch (dimension->Type) {
    case DIMENSION_Linear:
    case DIMENSION_LinearWithBreak:
      if (leader)
        *anchor = Moved(dimension->StartPoint, fraction * Distance2D(&dimension->StartPoint, &dimension->EndPoint),
                        dimension->Angle);
      base = dimension->Angle;
      break;
    case DIMENSION_Angular: {
      const sPoint chordMiddle = Middle(dimension->StartPoint, dimension->EndPoint);
      *reference = Middle(dimension->VertexPoint, chordMiddle);
      *anchor = *reference;
      base = CalcAngle(&dimension->VertexPoint, &chordMiddle);
      break;
    }
    case DIMENSION_AlongPolyline: {
      const double length = sPLineLength(&dimension->Path, nullptr);
      if (!leader) {
        PointAlongPath(dimension, nullptr, length / 2.0, reference, angle);
        return false;
      }
      PointAlongPath(dimension, nullptr, fraction * length, anchor, &base);
      *reference = *anchor;  // with the text reference kept, the text stands at the anchor
      break;
    }
    default:
      return false;
  }
  if (!leader) return false;
  if (!(dimension->Flags & DIMENSION_LeaderKeepsText)) {
    const double leaderAngle =
        dimension->TextAngle + ((dimension->Flags & DIMENSION_AbsoluteTextAngle) ? 0.0 : base);
    const sPoint &from = dimension->Type == DIMENSION_Angular ? dimension->VertexPoint : *anchor;
    *reference = Moved(from, dimension->LeaderLength, leaderAngle);
    *angle = 0.0;
  }
  return true;
}

void DrawDimensionText(DimensionPen &pen, const sPoint &reference, double w, double t, double f, double angle,
                       const char16_t *text, const sPoint *leaderAnchor) {
  sPoint box[4];
  CalcDimensionTextBox(reference, w, t, &angle, box);
  if (leaderAnchor) pen.Line(*leaderAnchor, GetNearestTextBoxCorner(box, *leaderAnchor));
  pen.Text(box[0], t * f, w * f, angle, text);
}

// The value in the drawing's units, formatted; empty without a format.
std::u16string DimensionText(const MelbrinDimension *dimension, const HostInterfaceData *host) {
  if (dimension->Format[0] == 0) return {};
  double v = dimension->Value;
  if (host) {
    if (host->DBUnitToDwgDistanceFactor != 0.0) v /= host->DBUnitToDwgDistanceFactor;
    if (host->DrawingUnits && host->DrawingUnits->Factor != 0.0) v /= host->DrawingUnits->Factor;
  }
  char16_t text[kMelbrinDimensionFormatChars];
  char16_t format[kMelbrinDimensionFormatChars];
  WStrCpy(format, kMelbrinDimensionFormatChars, dimension->Format);
  if (dimension->Flags & DIMENSION_TwoValues)
    WFormat(text, kMelbrinDimensionFormatChars, format, v, dimension->SecondValue);
  else
    WFormat(text, kMelbrinDimensionFormatChars, format, v);
  return text;
}

// The scale of the fit test: the console core measures in master units of the drawing.
double FitScale(const DoFuncData *context, const HostInterfaceData *host) {
  const DrawingSettings *settings = context->DrawingSettings ? context->DrawingSettings : host ? host->Settings : nullptr;
  if (gGlobals && gGlobals->HostKind == kHostKindConsoleCore && settings && settings->DrawingUnitsPerMasterUnit > 1.0)
    return 1.0 / settings->DrawingUnitsPerMasterUnit;
  return 1.0;
}

}  // namespace

double GetDimensionTextSize() {
  double viewHeight = 0.0, gripSize = 0.0, twist = 0.0;
  int32_t pixels = 0, planView = 0;
  GetHostCadViewDetails(&viewHeight, &pixels, &planView, &gripSize, &twist);
  double perPixel = kPixelWithoutView;
  if (viewHeight > 0.0) perPixel = pixels < 1 ? viewHeight / kPixelsOfASmallScreen : viewHeight / pixels;
  return kTextPixels * perPixel;
}

int32_t _impSetDimension(MelbrinDimension *dimension, int32_t type, uint32_t flags, const sPoint *start,
                         const sPoint *end, const sPoint *vertex, const double *value, const char16_t *format,
                         const sPLine *polyline, const double *secondValue) {
  if (!dimension || type == DIMENSION_Free || !start || !end) return -1;
  std::memset(static_cast<void *>(dimension), 0, sizeof(MelbrinDimension));
  dimension->Type = type;
  dimension->StartPoint = *start;
  dimension->EndPoint = *end;
  if (vertex) dimension->VertexPoint = *vertex;
  if (polyline) CopyListStructsPline(&dimension->Path, polyline, __FILE__, __LINE__, false);
  dimension->Angle = std::atan2(end->y - start->y, end->x - start->x);
  dimension->Value = value ? *value : 0.0;
  dimension->SecondValue = secondValue ? *secondValue : 0.0;
  WStrCpy(dimension->Format, kMelbrinDimensionFormatChars, format ? format : kDefaultFormat);
  dimension->Flags = flags;
  return 1;
}

int32_t _impSetDimensionArray(MelbrinDimension *dimensions, int32_t capacity, int32_t type, uint32_t flags,
                              const sPoint *start, const sPoint *end, const sPoint *vertex, const double *value,
                              const char16_t *format, const sPLine *polyline, const double *secondValue) {
  if (!dimensions) return -1;
  for (int32_t i = 0; i < capacity; ++i)
    if (dimensions[i].Type == DIMENSION_Free)
      return SetDimension(&dimensions[i], type, flags, start, end, vertex, value, format, polyline, secondValue);
  return -1;
}

int32_t _impClearDimension(MelbrinDimension *dimension) {
  if (!dimension) return 1;
  dimension->Type = DIMENSION_Free;
  if (dimension->Path.GetFirstVertex()) DropsPLineVertexList(&dimension->Path);
  return 1;
}

int32_t _impClearDimensionArray(MelbrinDimension *dimensions, int32_t count) {
  if (!dimensions) return 1;
  for (int32_t i = 0; i < count; ++i) ClearDimension(&dimensions[i]);
  return 1;
}

int32_t _impCloneDimension(MelbrinDimension *target, const MelbrinDimension *source) {
  if (!target || !source) return -1;
  if (target == source) return 1;
  std::memcpy(static_cast<void *>(target), source, sizeof(MelbrinDimension));
  // The copy shares the source's vertices: forget them (never free them) before copying them anew.
  target->Path.Zap();
  CopyListStructsPline(&target->Path, &source->Path, __FILE__, __LINE__, false);
  return 1;
}

int32_t _impCloneDimensionArray(MelbrinDimension *targets, const MelbrinDimension *sources, int32_t count) {
  if (!targets || !sources) return -1;
  for (int32_t i = 0; i < count; ++i) CloneDimension(&targets[i], &sources[i]);
  return 1;
}

void _impDrawDimension(DoFuncData *context, MelbrinDimension *dimension, HostInterfaceData *host) {
  if (!context || !dimension || !context->Attributes || !context->Callback) return;
  const int32_t type = dimension->Type;
  if (type != DIMENSION_Linear && type != DIMENSION_LinearWithBreak && type != DIMENSION_Angular &&
      type != DIMENSION_AlongPolyline)
    return;
  const uint32_t flags = dimension->Flags;
  const double a = GetDimensionTextSize();
  // The text style's own size takes over once the junction drawing defines its record; until then no
  // dimension carries one.
  const double t = dimension->TextSize > 0.0 ? dimension->TextSize : a;
  const double f = dimension->TextScale > 0.0 ? dimension->TextScale * kTextHeightFactor : kTextHeightFactor;
  EntityAttribDetails *attributes = context->Attributes;
  const int32_t colour = attributes->Colour;
  if (dimension->ColourOverride != 0) attributes->Colour = dimension->ColourOverride;

  const std::u16string text = DimensionText(dimension, host);
  const double w = double(text.size()) * t * kCharacterWidth;
  const sPoint &start = dimension->StartPoint, &end = dimension->EndPoint;
  DimensionPen pen(context);
  sPoint reference = Middle(start, end);
  double angle = dimension->Angle;

  if (type == DIMENSION_Linear || type == DIMENSION_LinearWithBreak) {
    const sPoint beyondEnd = Moved(end, kTextBeyondEnd * t, angle);
    if (flags & DIMENSION_TextBeyondEnd)
      reference = beyondEnd;
    else if (!(flags & DIMENSION_TextAtMiddle) && dimension->Value < (w + t) * FitScale(context, host))
      reference = beyondEnd;
    if (type == DIMENSION_Linear) {
      pen.Line(start, end);
    } else {
      const sPoint m = Middle(start, end);
      const sPoint A = Moved(m, -t, angle), B = Moved(m, t, angle);
      const sPoint C = Moved(A, t, angle - kBreakMarkAngle), D = Moved(B, t, angle - kBreakMarkAngle + GEN_PI);
      pen.Line(start, A);
      pen.Line(B, end);
      pen.Line(A, C);
      pen.Line(B, D);
      pen.Line(C, D);
    }
    if (flags & DIMENSION_ArrowAtStart) pen.Arrow(start, angle, a);
    if (flags & DIMENSION_ArrowAtEnd) pen.Arrow(end, angle, a);
    if (flags & DIMENSION_TickAtStart) pen.Tick(start, angle, kTickHalfLength * t);
    if (flags & DIMENSION_TickAtEnd) pen.Tick(end, angle, kTickHalfLength * t);
  } else if (type == DIMENSION_Angular) {
    const sPoint &vertex = dimension->VertexPoint;
    const double a1 = CalcAngle(&vertex, &start), a2 = CalcAngle(&vertex, &end);
    pen.Line(vertex, start);
    if (flags & DIMENSION_ArrowAtEnd) pen.Arrow(start, a1, a);
    pen.Line(vertex, end);
    if (flags & DIMENSION_ArrowAtEnd) pen.Arrow(end, a2, a);
    if (flags & DIMENSION_DrawArc) {
      const double radius = kAngularArcRadius * Distance2D(&vertex, &start);
      pen.Arc(vertex, Moved(vertex, radius, a1), Moved(vertex, radius, a2));
    }
    angle = dimension->Angle != 0.0 ? dimension->Angle : a2;
  } else if (dimension->Path.GetFirstVertex()) {
    sPLine &path = dimension->Path;
    pen.Path(&path);
    sPoint at{};
    double direction = 0.0;
    PointAlongPath(dimension, path.GetFirstVertex(), 0.0, &at, &direction);
    if (flags & DIMENSION_ArrowAtStart) pen.Arrow(path.GetFirstVertex()->Point, direction, a);
    if (flags & DIMENSION_TickAtStart) pen.Tick(path.GetFirstVertex()->Point, direction, kTickHalfLength * t);
    // The direction at the end is the last segment's: read just before the end, back from it by the
    // length rule of that segment (general/GEN_TOLERANCE.h), which lands on it in every drawing unit.
    const sPLineVertex *last = path.GetLastVertex();
    const double lastLength = last->Prev ? Distance2D(&last->Prev->Point, &last->Point) : 0.0;
    PointAlongPath(dimension, path.GetLastVertex(), -LengthTolerance(lastLength, 0.0), &at, &direction);
    if (flags & DIMENSION_ArrowAtEnd) pen.Arrow(path.GetLastVertex()->Point, direction, a);
    if (flags & DIMENSION_TickAtEnd) pen.Tick(path.GetLastVertex()->Point, direction, kTickHalfLength * t);
  }

  if (!text.empty() && (type != DIMENSION_AlongPolyline || dimension->Path.GetFirstVertex())) {
    sPoint anchor{};
    const bool leader = GetDimensionTextPlacement(dimension, &reference, &angle, &anchor);
    DrawDimensionText(pen, reference, w, t, f, angle, text.c_str(), leader ? &anchor : nullptr);
  }
  attributes->Colour = colour;
}

int32_t _impDrawDimensionArray(DoFuncData *context, MelbrinDimension *dimensions, int32_t count,
                               HostInterfaceData *host) {
  if (!context || !dimensions || !context->Attributes) return -1;
  for (int32_t i = 0; i < count; ++i)
    if (dimensions[i].Type != DIMENSION_Free) DrawDimension(context, &dimensions[i], host);
  return 1;
}
