/*
** Swept envelope generation of a sub-report: the calculation mode, the cache of envelope lines on the
** sub-report (valid while the path's change stamp stands), the closed outline built from the two side
** lines, its two offset lines and the hatches, and their drawing at their own depths.
**
** Owns no record: the cached lines (CachedEnvelopeLine, 570) and the cache fields are those of
** clay/CLAY_REPORTS.h, kept on sub-reports 506 and 508.
**
** Surprising on purpose:
**   - The cache key compares doubles exactly: a run of an unchanged path gives the same distances.
**   - A failed calculation stays cached with an empty line until the path changes.
**   - A fast run whose closed outline leaves out its first or last footprint, or one where a point swung,
**     is built again the classic way: the fast builder's sign tests lose footprints where the body swings
**     hard, and the classic outline encloses every one.
**   - The path's scratch point (WorkingPoint) becomes the reference frame of the point selection: the
**     vehicle straight along +x, heading +x, its left at +y.
**   - An envelope line's depth goes through the context's fill level: UseFillLevel is the envelope flag,
**     FillLevel the order index (rank + 6 x the sub-report's rank + 3 on reverse runs).
*/
#include "rpt/RPT_ENVELOPE.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_STEPGEOM.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_LINES.h"
#include "general/GEN_VERSION.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinTime.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_HATCH.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kEnvelopeHatchFlag = 8, kReverseHatchTurnFlag = 64;
constexpr int32_t kReverseHatchTurn = 90000;  // thousandths of a degree
constexpr int32_t kReverseDirectionCode = 3;
constexpr int32_t kDefaultUseNoneTrigEnvCode = 3;
// Collinear runs are merged up to this many thinning distances, within a fifteenth of one.
constexpr double kMergeReach = 150.0, kMergeWidth = 1.0 / 15.0;
// In full detail a point this many thinning distances from the last one kept repeats it.
constexpr double kRepeatOfThinning = 1e-7;

SubReport_Header *EnvelopeSubReport(const DoFuncData *context) {
  return context->EnvelopeSubReport ? context->EnvelopeSubReport : context->SubReport;
}


void FreeCachedLines(SubReportEnvelopes *e) {
  while (auto *line = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head)) {
    DropsPLineVertexList(&line->Line);
    RemoveFromList(line);
    RELEASE_RECORD(line);
  }
}

// Two lines of the same run, drawn alike: every input the outline depends on but its sides and kind.
bool SameRun(const CachedEnvelopeLine &a, const CachedEnvelopeLine &b) {
  return a.StartDistance == b.StartDistance && a.EndDistance == b.EndDistance && a.Mode == b.Mode &&
         a.FullDetail == b.FullDetail && a.Dragging == b.Dragging;
}

CachedEnvelopeLine *NewCachedLine(SubReportEnvelopes *e, const CachedEnvelopeLine &key) {
  auto *line = static_cast<CachedEnvelopeLine *>(
      ALLOCATE_RECORD(STRUCTID_CachedEnvelopeLine, int32_t(sizeof(CachedEnvelopeLine))));
  if (!line) return nullptr;
  line->Path = key.Path;
  line->Sides = key.Sides;
  line->Mode = key.Mode;
  line->StartDistance = key.StartDistance;
  line->EndDistance = key.EndDistance;
  line->LineKind = key.LineKind;
  line->Hatch = key.Hatch;
  line->FullDetail = key.FullDetail;
  line->Dragging = key.Dragging;
  AddToLList(line, &e->CachedEnvelopeLines);
  return line;
}

// The path's scratch point laid out as the reference frame; null when the path has none.
PathPoint *SetReferencePosition(PathHeader *path, PathPoint *start) {
  PathPoint *w = path->WorkingPoint;
  if (!w) return nullptr;
  w->Model = start->Model;
  w->Section = start->Section;
  w->Header.Owner = path;
  UnitLocation *u = PathPointUnits(w);
  for (int32_t i = 0; i <= PathUnitCount(path); ++i) {
    u[i].Point = sPoint{};
    u[i].Angle = GEN_PI;
  }
  CalculateSpinePointsFromAngles(path, w, 1);
  return w;
}

double StepLength(PathHeader *path, const PathPoint *start) {
  const PathModel *model = start->Section && start->Section->Model ? start->Section->Model
                                                                   : static_cast<PathModel *>(path->Models.Head);
  return model ? model->StorageIntervalInDU : 0.0;
}

// The side lines of the run into scratch polylines 2 and 3. 1, or -1 when the calculation failed.
int32_t CalculateSides(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end,
                       int32_t mode, int32_t direction) {
  int32_t flag = 1, status = 1;
  const int32_t sides = context->SideSelection;
  std::vector<PathPoint *> fragile;
  auto side = [&](int32_t s) {
    return mode == 2 ? CalculateEnvelopeFast(context, outlines, start, end, s, direction, &flag, &fragile)
                     : CalculateEnvelopeClassic(context, outlines, start, end, s, &flag);
  };
  if (sides == 0 || sides == 2) status = side(2);
  if (status == 1 && (sides == 0 || sides == 1)) status = side(3);
  // The fast side lines are built by sign tests on each point's move and lose footprints where the body
  // swings hard: a run's first and last footprints (on full lock, at a change of direction, at an error
  // point) and the steps where a point swung against the run's travel or sideways. Those footprints are
  // held against the closed outline, and where one is left out the run is built the classic way, which
  // encloses every footprint: a designer never sees less space than the vehicle needs. A step limit or
  // the edge sweep turned off are there to show the fast line as it is built, and keep it.
  const bool diagnosing = EnvelopeStepLimit() != 0 || (EnvelopeDiagnosticFlags() & ENVDIAG_NoEdgeSweep) != 0;
  if (status == 1 && mode == 2 && sides == 0 && flag == 0 && !diagnosing && !context->Aborted) {
    const bool dragging = ReportContextPath(context)->HostData.BeingDragged != 0;
    PathPoint *last = start;
    for (PathPoint *p = start; p; p = NextEnvelopeStep(p, end, dragging)) last = p;
    fragile.push_back(start);
    fragile.push_back(last);
    if (EnvelopeLeavesFootprintOut(context, outlines, start, fragile)) {
      mode = 1;
      DropsPLineVertexList(&context->OutlineCache[2]);
      DropsPLineVertexList(&context->OutlineCache[3]);
      status = side(2);
      if (status == 1) status = side(3);
    }
  }
  // The classic side lines are built point by point, and later steps delete vertices that earlier
  // footprints needed: the closed outline is made to enclose every footprint afterwards.
  if (status == 1 && mode != 2 && sides == 0 && flag == 0) EncloseEnvelopeFootprints(context, outlines, start, end);
  return status == -1 ? -1 : 1;
}

bool Drawn(const ReportAttribDetails &attributes) { return (attributes.ReportFlags & 1) != 0; }

}  // namespace

int32_t DrawSubReportEnvelopes(DoFuncData *context, ShapeOutlines *outlines, PathSection *first, PathSection *end) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  SubReportEnvelopes *e = SubReportEnvelopeDetails(EnvelopeSubReport(context));
  if (!path || !e) return 1;
  if (path->RecalculationStamp == 0) path->RecalculationStamp = NextChangeStamp(0);
  const uint64_t stamp = uint64_t(path->RecalculationStamp);
  bool valid = e->CacheStamp == stamp;
  for (auto *line = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head); valid && line;
       line = NextRecord(line))
    valid = line->Path == path;
  if (!valid) {
    e->CacheStamp = stamp;
    FreeCachedLines(e);
  }
  const int32_t code = gGlobals ? gGlobals->UseNoneTrigEnvCode : kDefaultUseNoneTrigEnvCode;
  const bool dragging = path->HostData.BeingDragged != 0;
  int32_t mode = (code & 1) && !dragging ? 2 : 1;
  if ((code & 2) && dragging) mode = 2;
  return GenerateEnvelopeLines(context, outlines, first, end, mode);
}

int32_t GenerateEnvelopeLines(DoFuncData *context, ShapeOutlines *outlines, PathSection *first, PathSection *end,
                              int32_t mode) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  SubReportEnvelopes *e = SubReportEnvelopeDetails(EnvelopeSubReport(context));
  PathPoint *start = first ? first->StartPoint : nullptr;
  if (!path || !e || !start) return 1;
  PathPoint *endPoint = end ? end->StartPoint : nullptr;
  const auto *last = static_cast<PathPoint *>(path->Points.Tail);
  LARGE_INTEGER began{}, ended{}, frequency{};
  QueryPerformanceCounter(&began);

  CachedEnvelopeLine key{};
  key.Path = path;
  key.Sides = uint32_t(context->SideSelection);
  key.Mode = uint32_t(mode);
  key.StartDistance = start->DistanceFromStartofPathInDU;
  key.EndDistance = endPoint ? endPoint->DistanceFromStartofPathInDU : (last ? last->DistanceFromStartofPathInDU : 0.0);
  key.FullDetail = context->FullDetail ? 1 : 0;
  key.Dragging = path->HostData.BeingDragged ? 1 : 0;
  CachedEnvelopeLine *base = nullptr;
  for (auto *line = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head); line && !base;
       line = NextRecord(line))
    if (SameRun(*line, key) && line->Sides == key.Sides && line->LineKind == 0 && line->Hatch == 0) base = line;
  const bool cached = base != nullptr;
  int32_t status = 1;
  if (!base) {
    base = NewCachedLine(e, key);
    ReleaseReportMemory(context);
    try {
      if (!base || !SetReferencePosition(path, start)) status = -1;
      else status = CalculateSides(context, outlines, start, endPoint, mode, first->Direction);
    } catch (...) {
      status = -1;
    }
    if (status != -1)
      BuildEnvelopeOutline(base, &context->OutlineCache[2], &context->OutlineCache[3], context->SideSelection == 0,
                           context->FullDetail, StepLength(path, start) / 3.0);
    ReleaseReportMemory(context);
  }

  const bool reverseRun = first->Direction == 1;
  const auto *firstSection = static_cast<PathSection *>(path->Sections.Head);
  const int32_t turn = (e->EnvelopeFlags & kReverseHatchTurnFlag) && reverseRun ? kReverseHatchTurn : 0;
  const int32_t directionCode = reverseRun || (firstSection && firstSection->Direction == 1) ? kReverseDirectionCode : 0;
  const int32_t offsets[3] = {0, e->EnvelopeOffset1, e->EnvelopeOffset2};
  int32_t rank[3] = {0, 0, 0};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j)
      if (offsets[j] < offsets[i] || (offsets[j] == offsets[i] && j < i)) ++rank[i];

  struct LineSettings {
    ReportAttribDetails *Attributes;
    uint32_t Flags;
    int32_t HatchAngle, HatchColourFactor, HatchSpacing;
  };
  const LineSettings lines[3] = {
      {&e->EnvelopeAttributes, e->EnvelopeFlags, e->EnvelopeHatchAngle, e->EnvelopeHatchColourFactor,
       e->EnvelopeHatchSpacing},
      {&e->EnvelopeOffset1Attributes, e->EnvelopeOffset1Flags, e->EnvelopeOffset1HatchAngle,
       e->EnvelopeOffset1HatchColourFactor, e->EnvelopeOffset1HatchSpacing},
      {&e->EnvelopeOffset2Attributes, e->EnvelopeOffset2Flags, e->EnvelopeOffset2HatchAngle,
       e->EnvelopeOffset2HatchColourFactor, e->EnvelopeOffset2HatchSpacing}};
  EntityAttribDetails *savedAttributes = context->Attributes;
  const int32_t savedUse = context->UseFillLevel, savedLevel = context->FillLevel;
  context->UseFillLevel = 1;
  for (uint32_t k = 0; k < 3 && base; ++k) {
    const LineSettings &l = lines[k];
    if ((k > 0 && context->Aborted) || !Drawn(*l.Attributes)) continue;
    context->FillLevel = rank[k] + 6 * context->SubReportRank + directionCode;
    context->Attributes = &l.Attributes->Attribute[reverseRun ? 1 : 0];
    CachedEnvelopeLine *line = k == 0 ? base : GetEnvelopeOffsetLine(context, k, offsets[k], 0, 0, 0, base);
    if (line) DrawCachedEnvelopeLine(context, line, 0);
    if (l.Flags & kEnvelopeHatchFlag) {
      CachedEnvelopeLine *hatch =
          GetEnvelopeOffsetLine(context, k, offsets[k], 1, l.HatchAngle + turn, l.HatchSpacing, base);
      if (hatch) DrawCachedEnvelopeLine(context, hatch, l.HatchColourFactor);
    }
  }
  context->UseFillLevel = savedUse;
  context->FillLevel = savedLevel;
  context->Attributes = savedAttributes;

  QueryPerformanceCounter(&ended);
  QueryPerformanceFrequency(&frequency);
  const int64_t ticks = ended.QuadPart - began.QuadPart;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", frequency.QuadPart > 0 ? double(ticks) / double(frequency.QuadPart) : 0.0);
  const std::u16string secondsText(seconds, seconds + std::char_traits<char>::length(seconds));
  debugPrintf(u"Envelope Cal took %lli ticks (%s seconds) Mode = %li %s", static_cast<long long>(ticks),
              secondsText.c_str(), static_cast<long>(mode),
              cached ? u"Cached" : (mode == 2 ? u"CalcModeNoTrig" : u"CalcModeOriginal"));
  return status;
}

int32_t BuildEnvelopeOutline(CachedEnvelopeLine *line, const sPLine *left, const sPLine *right, int32_t closed,
                             int32_t fullDetail, double t) {
  if (!line) return 1;
  sPLine &out = line->Line;
  DropsPLineVertexList(&out);
  sPoint anchor{};  // where the last kept vertex was first appended
  int32_t kept = 0;
  // Full detail keeps every point but a repeated one: a point within t of the last one kept was dropped
  // too, and with it the body's final position after a short last step.
  const double skip = fullDetail ? kRepeatOfThinning * t : t;
  auto consider = [&](const sPoint &p) {
    sPLineVertex *last = out.GetLastVertex();
    if (last && EnvelopeDistSqrd(last->Point, p) <= skip * skip) return;
    // A point merges only going on along the line: one that turns back along it (the outline of a
    // narrow spike, or a side line that doubles back) would take the spike's tip away.
    if (!fullDetail && kept >= 2 && EnvelopeDistSqrd(last->Point, p) < (kMergeReach * t) * (kMergeReach * t) &&
        DistanceToLine2DSQRD(&last->Prev->Point, &anchor, 0, &p) < (kMergeWidth * t) * (kMergeWidth * t) &&
        (p.x - last->Point.x) * (anchor.x - last->Prev->Point.x) + (p.y - last->Point.y) * (anchor.y - last->Prev->Point.y) > 0.0) {
      last->Point = p;
      return;
    }
    if (out.Add(&p, 0.0, 0, 0, nullptr)) {
      anchor = p;
      ++kept;
    }
  };
  for (const sPLineVertex *v = left ? left->GetFirstVertex() : nullptr; v; v = v->Next) consider(v->Point);
  for (const sPLineVertex *v = right ? right->GetLastVertex() : nullptr; v; v = v->Prev) consider(v->Point);
  out.Closed = closed ? 1 : 0;
  return 1;
}

int32_t DrawCachedEnvelopeLine(DoFuncData *context, CachedEnvelopeLine *line, int32_t colourFactor) {
  if (!context || !line || context->Aborted) return context && context->Aborted ? 0 : 1;
  EntityAttribDetails *attributes = context->Attributes;
  const int32_t colour = attributes ? attributes->Colour : 0;
  if (colourFactor != 0 && attributes) attributes->Colour = DimRGBColour(colour, colourFactor / 1000);
  int32_t status = 1;
  if (line->Hatch) {
    status = DrawHatchsPLine(context, &line->Line, 0.0);
  } else if (line->Line.GetFirstVertex()) {
    sPLine *current = context->Polyline;
    context->Polyline = &line->Line;
    context->Filled = 0;
    context->Closed = line->Line.IsClosed() ? 1 : 0;
    context->Kind = DOFUNC_Polyline;
    ++context->LineCounter;
    status = context->Callback ? context->Callback(context) : 1;
    context->Polyline = current;
  }
  if (attributes) attributes->Colour = colour;
  return status;
}

CachedEnvelopeLine *GetEnvelopeOffsetLine(DoFuncData *context, uint32_t kind, int32_t offset, uint32_t hatch,
                                          int32_t hatchAngle, int32_t hatchSpacing, CachedEnvelopeLine *base) {
  SubReportEnvelopes *e = context && base ? SubReportEnvelopeDetails(EnvelopeSubReport(context)) : nullptr;
  if (!e) return nullptr;
  CachedEnvelopeLine *found = nullptr;
  for (auto *line = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head); line && !found;
       line = NextRecord(line))
    if (SameRun(*line, *base) && line->LineKind == kind && line->Sides == uint32_t(context->SideSelection) &&
        line->Hatch == hatch)
      found = line;
  if (found && (kind == 0 || found->Offset == offset) &&
      (hatch == 0 || (found->HatchAngle == hatchAngle && found->HatchSpacing == hatchSpacing)))
    return found;
  CachedEnvelopeLine *line = found;
  if (line) {
    DropsPLineVertexList(&line->Line);
  } else {
    CachedEnvelopeLine key = *base;
    key.Sides = uint32_t(context->SideSelection);
    key.LineKind = kind;
    key.Hatch = hatch;
    line = NewCachedLine(e, key);
    if (!line) return nullptr;
  }
  line->HatchAngle = hatchAngle;
  line->HatchSpacing = hatchSpacing;
  line->Offset = offset;
  if (!hatch) {
    const double distance = double(offset) * ReportDistanceFactor(ReportContextPath(context));
    if (distance != 0.0 && base->Line.Vertexes() >= 2) OffsetEnvelopeLine(line, base, distance);
  } else if (base->Line.IsClosed()) {
    CachedEnvelopeLine *boundary = GetEnvelopeOffsetLine(context, kind, offset, 0, 0, 0, base);
    if (boundary && boundary->Line.IsClosed()) HatchEnvelopeLine(context, line, &boundary->Line, hatchAngle, hatchSpacing);
  }
  return line;
}

int32_t OffsetEnvelopeLine(CachedEnvelopeLine *line, CachedEnvelopeLine *base, double distance) {
  if (!line || !base) return 1;
  DropsPLineVertexList(&line->Line);
  // An offset that cannot be formed leaves the line empty rather than half made.
  if (!CreateOffsetsPline(&line->Line, &base->Line, -distance, true, false, true)) DropsPLineVertexList(&line->Line);
  line->Line.Closed = base->Line.Closed;
  return 1;
}

int32_t HatchEnvelopeLine(DoFuncData *context, CachedEnvelopeLine *line, const sPLine *boundary, int32_t angle,
                          int32_t spacing) {
  SetHatchData(context ? ReportContextPath(context) : nullptr, line, boundary, angle, spacing);
  return 1;
}
