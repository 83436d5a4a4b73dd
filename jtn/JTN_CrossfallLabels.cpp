/*
** The roundel crossfall arrow: a shaft two metres long for each percent of slope, pointing down the slope,
** its label in percent (or, while dragged with Ctrl, the slope's whole-circle bearing), and the head that
** carries the crossfall grip (see jtn/JTN_Grips.h).
**
** Surprising on purpose:
**   - Drawing the arrow moves the crossfall grip to the arrow's head: the grip follows the drawn slope.
**   - A slope of 0.1 % or less has no shaft and no label: only the head is drawn, about the centre.
*/
#include "jtn/JTN_Grips.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_DRAW.h"
#include "platform/win/WinKeyState.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t kAttrOverallCrossSlope = 20041;
constexpr uint32_t kSurfaceArrowShown = 1u | 4u;
constexpr int32_t kLabelChars = 500;
constexpr double kLeastSlope = 0.001;

sPoint P(const sPoint &o, double d, double a) { return sPoint{o.x + d * std::cos(a), o.y + d * std::sin(a), o.z}; }

// The label as UTF-16: the slope in percent, or the bearing with the degree sign.
void LabelText(double value, bool bearing, char16_t *out) {
  char text[kLabelChars + 1];
  std::snprintf(text, sizeof text, bearing ? "%.1f" : "%.1f%%", value);
  int32_t k = 0;
  for (; text[k] && k < kLabelChars; ++k) out[k] = char16_t(static_cast<unsigned char>(text[k]));
  if (bearing && k < kLabelChars) out[k++] = u'\u00B0';
  out[k] = 0;
}

int32_t Length(const char16_t *text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

void DrawJunctionTextLabel(DoFuncData *context, double h, double direction, const sPoint *q, const char16_t *text,
                           int32_t lines) {
  if (!context || !q || !text || !text[0]) return;
  const int32_t k = lines < 1 ? 1 : lines;
  const double tw = Length(text) * h / 3.0;
  double d = std::remainder(direction, 2.0 * GEN_PI);
  sPoint start{};
  if (std::fabs(d) <= GEN_HALF_PI) {
    start = P(*q, h, d + GEN_HALF_PI);
  } else {
    // Upside down: start from the far end and turn the text round.
    start = P(*q, tw, d);
    d = std::remainder(d + GEN_PI, 2.0 * GEN_PI);
  }
  const sPoint p0 = P(start, 0.175 * h, d - GEN_HALF_PI);
  const sPoint p1 = P(p0, k * h - 0.35 * h, d - GEN_HALF_PI);
  if (!context->Callback) return;
  context->Kind = DOFUNC_Text;
  context->Text = text;
  context->TextPosition = p1;
  context->TextHeight = 0.65 * h;
  context->TextWidth = tw;
  context->TextRotation = d;
  context->Callback(context);
  context->Text = nullptr;
  context->TextRotation = 0.0;
}

int32_t DrawJunctionCrossfallLabels(Junction *junction, DoFuncData *context) {
  if (!junction || !context) return -1;
  JunctionSurfaceConstruction &surface = junction->SurfaceConstruction;
  if ((surface.Flags & kSurfaceArrowShown) != kSurfaceArrowShown ||
      !IsJunctionStyleAttribVisible(junction, kAttrOverallCrossSlope, nullptr, nullptr))
    return 1;
  if (context->Aborted) return 0;
  JunctionDrawRecordScope record(context, junction, nullptr, kAttrOverallCrossSlope, 0);
  const double metre = MelbrinCadEntity::_1m(junction);
  const double c = surface.Crossfall, a = surface.CrossfallDirection;
  const sPoint C = junction->Location;
  const double h = metre, L = 2.0 * metre * c * 100.0, w = 1.5 * metre;
  sPLine *outline = &context->OutlineCache[0];
  DropsPLineVertexList(outline);
  sPoint B = C;
  if (c > kLeastSlope) {
    sPoint corners[5]{};
    corners[0] = C;
    GetBoxCornerPoints(corners, a, L, h);
    for (int32_t k : {1, 2, 4, 3}) outline->Add(&corners[k], 0.0, 0, 0, nullptr);
    B = sPoint{(corners[1].x + corners[3].x) / 2.0, (corners[1].y + corners[3].y) / 2.0, C.z};
    char16_t text[kLabelChars + 1];
    const bool bearing = IsJunctionBeingDragged(junction) && GetKeyState(kVK_CONTROL) < 0;
    LabelText(bearing ? R2WCB(a) : c * 100.0, bearing, text);
    const double tw = Length(text) * h / 3.0;
    sPoint box[5]{};
    box[0] = P(C, (L - tw) / 2.0 + h, a);
    GetBoxCornerPoints(box, a, tw, h);
    DrawJunctionTextLabel(context, h, a, &box[2], text, 0);
  }
  const sPoint head[3] = {P(B, w, a + GEN_HALF_PI), P(B, w, a), P(B, w, a - GEN_HALF_PI)};
  for (const sPoint &p : head) outline->Add(&p, 0.0, 0, 0, nullptr);
  surface.CrossfallGrip.Point = head[1];
  surface.CrossfallGrip.Active = 1;
  return EmitJunctionWorkPolyline(context, true) == 0 && context->Aborted ? 0 : 1;
}
