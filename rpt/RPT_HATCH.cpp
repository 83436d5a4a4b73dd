/*
** Hatching: the scan-line generator, its drawer and the entries that take their boundary from a drawing
** context or fill a kept envelope line (see RPT_HATCH.h).
**
** The generator turns the boundary once so that the hatch lines run along x, scans it from bottom to
** top with one crossing list reused for every line, and turns the result back.
*/
#include "rpt/RPT_HATCH.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_MATRIX.h"
#include "rpt/RPT_DRAW.h"

#include <cmath>
#include <cstdlib>

namespace {


// The angle in [-pi, pi], where pi and -pi (and anything the reduction leaves beyond) become 0.
double HatchAngle(double angle) {
  if (angle > GEN_PI) angle -= 2.0 * GEN_PI;
  if (angle < -GEN_PI) angle += 2.0 * GEN_PI;
  return (angle >= GEN_PI || angle <= -GEN_PI) ? 0.0 : angle;
}

bool SamePoint(const sPoint &a, const sPoint &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

void InsertHatchCrossing(HatchCrossings *crossings, double x) {
  auto at = crossings->begin();
  while (at != crossings->end() && *at < x) ++at;
  crossings->insert(at, x);
}

// An edge crosses the scan line when one end lies on or below it and the other above it: a vertex on the
// line counts once where the boundary passes through it and twice or not at all where it turns back
// (a local top or bottom, the end of an edge along the line), so a closed boundary always crosses an even
// number of times. Counting an edge's upper end alone made a vertex where the boundary turns back count
// once, and its whole scan line was dropped: a strip of the area went unhatched wherever a vertex of the
// boundary fell on a line (straight body sides hatched along them, a right-angled layout).
void AddHatchCrossings(const sPLine *polyline, double y, HatchCrossings *crossings) {
  const sPLineVertex *v = polyline->GetFirstVertex();
  if (!v) return;
  for (const sPLineVertex *n = v->Next; n; v = n, n = n->Next) {
    const double x1 = v->Point.x, y1 = v->Point.y, x2 = n->Point.x, y2 = n->Point.y;
    if ((y1 <= y) == (y2 <= y)) continue;
    InsertHatchCrossing(crossings, y2 == y ? x2 : y1 == y ? x1 : x2 - (x2 - x1) / (y2 - y1) * (y2 - y));
  }
}

int32_t TransformHatchBoundary(const sMatrix *matrix, const sPLine *source, sPLine *working, double box[4]) {
  for (const sPLineVertex *v = source->GetFirstVertex(); v; v = v->Next) {
    sPoint p;
    MatrixTransform(matrix, &v->Point, &p);
    if (!working->Add(&p, 0.0, 0, 0, nullptr)) return -1;
    box[0] = std::fmin(box[0], p.x);
    box[1] = std::fmin(box[1], p.y);
    box[2] = std::fmax(box[2], p.x);
    box[3] = std::fmax(box[3], p.y);
  }
  const sPLineVertex *first = working->GetFirstVertex();
  if (first && !SamePoint(first->Point, working->GetLastVertex()->Point)) {
    const sPoint closing = first->Point;
    if (!working->Add(&closing, 0.0, 0, 0, nullptr)) return -1;
  }
  return 1;
}

int32_t HatchsPLine(sPLine *out, const sPLine *a, const sPLine *b, double angle, double s) {
  if (!out) return 1;
  DropsPLineVertexList(out);
  if (s == 0.0 || !a || a->Vertexes() < 2 || !std::isfinite(s)) return 1;
  angle = HatchAngle(angle);
  const sPoint pivot = a->GetFirstVertex()->Point;

  sMatrix turn;
  MatrixInit(&turn);
  MatrixXYRotateAboutRad(&turn, -angle, pivot.x, pivot.y, 0.0);
  sPLine workA, workB;
  double box[4] = {1e38, 1e38, -1e38, -1e38};
  const bool copied = TransformHatchBoundary(&turn, a, &workA, box) == 1 &&
                      (!b || TransformHatchBoundary(&turn, b, &workB, box) == 1);
  MatrixFinish(&turn);

  if (copied) {
    double step = std::fabs(s);
    double top = box[3] + step, bottom = box[1] - step;
    // Coarsen a spacing that would make more than the allowed number of scan lines (two lines of margin
    // lie outside the box, and the centring adds one).
    if ((top - bottom) / step > kHatchMaxScanLines) {
      step = (box[3] - box[1]) / (kHatchMaxScanLines - 3);
      top = box[3] + step;
      bottom = box[1] - step;
    }
    const double first = (top + bottom) / 2.0 - std::trunc((top - bottom) / step + 1.5) * step / 2.0;
    HatchCrossings crossings;
    for (int32_t line = 0; line < kHatchMaxScanLines; ++line) {
      const double y = first + line * step;
      if (!(y < top)) break;
      crossings.clear();
      AddHatchCrossings(&workA, y, &crossings);
      if (crossings.size() % 2) continue;
      if (b) AddHatchCrossings(&workB, y, &crossings);
      if (crossings.size() % 2) continue;
      for (double x : crossings) out->Add(x, y, 0.0, 0.0, 0, nullptr);
    }
    if (angle != 0.0) {
      sMatrix back;
      MatrixInit(&back);
      MatrixXYRotateAboutRad(&back, angle, pivot.x, pivot.y, 0.0);
      TransformsPLine(&back, out);
      MatrixFinish(&back);
    }
  }
  DropsPLineVertexList(&workA);
  DropsPLineVertexList(&workB);
  return 1;
}

int32_t DrawHatchsPLine(DoFuncData *context, sPLine *hatch, double colourFactor) {
  if (!context || context->Aborted) return 0;
  EntityAttribDetails *attributes = context->Attributes;
  if (!attributes || !hatch || !hatch->GetFirstVertex()) return 1;
  const int32_t colour = attributes->Colour;
  const int32_t filled = context->Filled;
  if (colourFactor != 0.0 && colourFactor != 1.0) {
    const int64_t p = int64_t(std::trunc(colourFactor * 100.0));
    attributes->Colour = DimRGBColour(colour, int32_t(std::llabs(p) % 100));
  }
  const int32_t lineCounter = context->LineCounter;
  int32_t status = 1;
  for (const sPLineVertex *v = hatch->GetFirstVertex(); v && v->Next && status == 1; v = v->Next->Next) {
    context->LineCounter = lineCounter;
    status = DrawReportLine(context, &v->Point, &v->Next->Point);
  }
  context->Filled = filled;
  attributes->Colour = colour;
  return status;
}

int32_t HatchDataLine(DoFuncData *context, double angle, double spacing, double colourFactor) {
  if (!context || context->Aborted) return 0;
  if (!context->Polyline || context->Polyline->Vertexes() < 2) return 1;
  sPLine hatch;
  const int32_t status = HatchsPLine(&hatch, context->Polyline, nullptr, angle, spacing);
  const int32_t drawn = DrawHatchsPLine(context, &hatch, colourFactor);
  DropsPLineVertexList(&hatch);
  // A stop asked for by the callback is passed on rather than reported as success.
  return drawn == 1 ? status : drawn;
}

int32_t HatchDwgPLine(DoFuncData *context, int32_t unused, double angle, double spacing, double colourFactor) {
  return HatchEnclosedArea(context, unused, angle, spacing, colourFactor);
}

namespace {

// The area's boundary: the first side in order, then the second from its last vertex to its first.
void CollectBoundary(const sPLine &firstSide, const sPLine &secondSide, std::vector<sPoint> *points) {
  for (const sPLineVertex *v = firstSide.GetFirstVertex(); v; v = v->Next) points->push_back(v->Point);
  for (const sPLineVertex *v = secondSide.GetLastVertex(); v; v = v->Prev) points->push_back(v->Point);
}

// Each boundary point moved sideways by offset at the mean of its incoming and outgoing direction.
void OffsetBoundary(std::vector<sPoint> *points, double offset, bool closedByFill) {
  const size_t n = points->size();
  std::vector<double> out(n, GEN_HALF_PI);
  for (size_t i = 0; i + 1 < n; ++i) out[i] = CalcAngle(&(*points)[i], &(*points)[i + 1]);
  if (n > 1) out[n - 1] = out[n - 2];  // no next vertex: the previous direction holds
  std::vector<sPoint> moved(n);
  for (size_t i = 0; i < n; ++i) {
    double in = i > 0 ? out[i - 1] : out[0];
    if (i == 0 && closedByFill && n > 1) in = CalcAngle(&(*points)[n - 1], &(*points)[0]);
    const double across = MidAngle(in, out[i]) + GEN_HALF_PI;
    moved[i] = {(*points)[i].x + offset * std::cos(across), (*points)[i].y + offset * std::sin(across),
                (*points)[i].z};
  }
  *points = std::move(moved);
}

}  // namespace

int32_t HatchEnclosedArea(DoFuncData *context, int32_t, double angle, double spacing, double colourFactor) {
  if (!context || context->Aborted) return 0;
  spacing = std::fabs(spacing);
  angle = HatchAngle(modAngle(angle));
  PathHeader *path = ReportContextPath(context);
  if (spacing == 0.0) spacing = GetHatchDefaultHatchSpacing(path) * ReportDistanceFactor(path);
  const bool hasFirst = context->FirstLine.GetFirstVertex() != nullptr;
  const bool hasSecond = context->SecondLine.GetFirstVertex() != nullptr;
  if (colourFactor == 0.0 || spacing == 0.0 || context->PathPreview || (!hasFirst && !hasSecond)) return 1;

  sPLine *working = &context->OutlineCache[1];
  DropsPLineVertexList(working);
  std::vector<sPoint> points;
  if (context->OffsetLines) {
    CollectBoundary(context->FirstLine, context->SecondLine, &points);
    OffsetBoundary(&points, context->LineOffset, context->FillLines != 0);
  } else if (hasFirst && hasSecond) {
    CollectBoundary(context->FirstLine, context->SecondLine, &points);
  } else {
    const sPLine &side = hasFirst ? context->FirstLine : context->SecondLine;
    for (const sPLineVertex *v = side.GetFirstVertex(); v; v = v->Next) points.push_back(v->Point);
  }
  for (const sPoint &p : points) working->Add(&p, 0.0, 0, 0, nullptr);

  int32_t status = 1;
  if (working->GetFirstVertex()) {
    sPLine *current = context->Polyline;
    context->Polyline = working;
    status = HatchDataLine(context, angle, spacing, colourFactor);
    context->Polyline = current;
  }
  context->EnvelopeFlag = 0;
  DropsPLineVertexList(working);
  return status;
}

int32_t SetHatchData(PathHeader *owner, CachedEnvelopeLine *record, const sPLine *boundary, int32_t angle,
                     int32_t spacing) {
  if (!record || !boundary) return 1;
  DropsPLineVertexList(&record->Line);
  record->Hatch = 1;
  record->HatchAngle = angle;
  record->HatchSpacing = spacing;
  const double factor = ReportDistanceFactor(owner);
  const double s = spacing != 0 ? std::fabs(double(spacing)) * factor : GetHatchDefaultHatchSpacing(owner) * factor;
  return HatchsPLine(&record->Line, boundary, nullptr, HatchAngle(modAngle(angle * GEN_PI / 1000.0 / 180.0)), s);
}

int32_t GetHatchDefaultHatchSpacing(PathHeader *path) {
  if (!path || !path->SpineVehicle) return 330000;
  const double w = path->SpineVehicle->OverallWidth / ReportDistanceFactor(path) / 1000000.0;
  if (!(w > 2.0)) return 330000;
  double spacing = 495000.0;
  for (double limit : {4.0, 8.0, 16.0, 32.0})
    if (w > limit) spacing *= 1.5;
  return int32_t(spacing);
}
