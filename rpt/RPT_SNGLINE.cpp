/*
** Single-line output: the forward and backward line of the drawing context joined into one polyline
** primitive (the forward line in order, then the backward line from its last vertex to its first),
** optionally displaced sideways. The common last step of report lines, graphs and whiskers.
**
** Owns no record: it builds in the context's second scratch polyline or in a caller's target.
**
** Surprising on purpose:
**   - Without the offset a lone backward line is handed over as it is, in its own order; with the offset
**     it is reversed like any combined line.
**   - Offset points lose their elevation (z 0), and the split flag has no effect.
*/
#include "HOST/VRX/OE_DoFuncData.h"
#include "rpt/RPT_DRAW.h"

#include <cmath>
#include <vector>

namespace {

double Direction(const sPoint &from, const sPoint &to) { return std::atan2(to.y - from.y, to.x - from.x); }

// The combined points moved by d to the left of the line, each along the mean of its incoming and
// outgoing direction turned by a right angle.
void OffsetCombined(const std::vector<const sPLineVertex *> &line, bool closed, double d, sPLine *out) {
  const size_t n = line.size();
  auto at = [&](size_t i) -> const sPoint & { return line[i]->Point; };
  double incoming = closed ? Direction(at(n - 1), at(0)) : (n > 1 ? Direction(at(0), at(1)) : GEN_HALF_PI);
  const sPolarPoint polar{d, 0.0, 0.0, 0.0};
  for (size_t i = 0; i < n; ++i) {
    double outgoing = incoming;
    if (i + 1 < n) outgoing = Direction(at(i), at(i + 1));
    else if (closed) outgoing = Direction(at(i), at(0));
    sPoint moved{};
    OffsetPolarToPoint2D(&at(i), MidAngle(incoming, outgoing) + GEN_HALF_PI, &polar, &moved);
    out->Add(&moved, 0.0, 0, 0, nullptr);
    incoming = outgoing;
  }
}

}  // namespace

int32_t DrawSingleLine(DoFuncData *context, int32_t, sPLine **target, sPLine *limit) {
  if (!context) return 1;
  sPLine *scratch = &context->OutlineCache[1];
  sPLine *t = target && *target ? *target : scratch;
  if (target && *target && *target != limit) ++*target;
  DropsPLineVertexList(t);
  sPLine &forward = context->FirstLine, &backward = context->SecondLine;
  if (!forward.GetFirstVertex() && !backward.GetFirstVertex()) return 1;

  sPLine *line = t;
  if (context->OffsetLines) {
    std::vector<const sPLineVertex *> combined;
    for (const sPLineVertex *v = forward.GetFirstVertex(); v; v = v->Next) combined.push_back(v);
    for (const sPLineVertex *v = backward.GetLastVertex(); v; v = v->Prev) combined.push_back(v);
    OffsetCombined(combined, context->Closed != 0, context->LineOffset, t);
  } else if (forward.GetFirstVertex()) {
    for (const sPLineVertex *v = forward.GetFirstVertex(); v; v = v->Next) t->Add(&v->Point, v->Bulge, 0, 0, nullptr);
    for (const sPLineVertex *v = backward.GetLastVertex(); v; v = v->Prev) t->Add(&v->Point, 0.0, 0, 0, nullptr);
  } else {
    line = &backward;
  }
  if (!line->GetFirstVertex()) {
    if (t == scratch) DropsPLineVertexList(t);
    return 1;
  }
  sPLine *current = context->Polyline;
  context->Polyline = line;
  context->Kind = DOFUNC_Polyline;
  ++context->LineCounter;
  const int32_t status = context->Callback ? context->Callback(context) : 1;
  context->Polyline = current;
  if (t == scratch) DropsPLineVertexList(t);
  return status;
}
