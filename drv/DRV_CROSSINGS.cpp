/*
** Outline-crossing warnings (see DRV_CROSSINGS.h).
*/
#include "drv/DRV_CROSSINGS.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "db/DB_WarningSymbols.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_pline.h"
#include "inc/CorridorData.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_MAIN.h"

#include <memory>

// Runs a built-in sub-report over a path and tests the outline polylines it draws against a line
// or a corridor's kerbs. MarkPathOutlineCrossings prepares the drawing context and the shared
// template, and RunSubReport hands both to the report processor. Drawn primitives come back
// through OutlineCrossingCallback, which finds its request in the context's CallbackData and
// passes each intersection point on to AddOutlineCrossingWarning. The request lives on the stack
// of MarkPathOutlineCrossings, so the context must not be used after that returns.
struct ShapeOutlineExtents;

namespace {

constexpr const char *kSource = "drv/DRV_CROSSINGS";
// Scaled by the path's distance factor before use: with a factor of 0.001 the spacing is 500
// drawing units.
constexpr double kMinimumSpacing = 500000.0;  // internal units
constexpr uint32_t kDrawEverything = 127;
constexpr int16_t kCrossingIdType = 0;
constexpr int32_t kOutlineShapeGroup = -4;
constexpr uint32_t kOutlinesOnlyFlag = 32;
constexpr uint32_t kDrawnBit = 1;
// The built-in preview sub-reports that serve as templates: the body outline and the chassis.
constexpr int32_t kBodyOutlineTemplate = 0;
constexpr int32_t kChassisTemplate = 2;

// The report processor's run of one sub-report, through its slot; -11 while it is absent.
int32_t RunSubReport(DoFuncData *context, MainReport *report, SubReport_Header *subReport) {
  using Run = int32_t (*)(DoFuncData *, ShapeOutlineExtents *, int32_t, MainReport *, SubReport_Header *, SubReport_Header *);
  using Release = int32_t (*)(DoFuncData *);
  GlobalVariables *gv = gGlobals;
  if (!gv || gv->RPTGone) return -11;
  // The slot is untyped, so the compiler cannot check the cast: the Run alias has to match the
  // signature of the function stored there.
  auto run = reinterpret_cast<Run>(GVSlot(gv, SLOT_ProcessSubReport));
  const int32_t status = run ? run(context, nullptr, 1, report, nullptr, subReport) : -11;
  // Release is called even when the run slot is empty, and only after the status has been taken.
  if (auto release = reinterpret_cast<Release>(GVSlot(gv, SLOT_ReleaseReportMemory))) release(context);
  ReleaseListMemory(context->ReportScratchList.Head, nullptr, kSource, __LINE__);
  // The context is used again for the next run, so the list is emptied here; otherwise its head
  // would still point at released records.
  context->ReportScratchList = LinkedList{};
  return status;
}

// The template's fields a run changes, kept to be put back as they were.
struct TemplateState {
  // Must be built before the first template field is changed, since it records whatever it finds.
  // The envelope details are optional, and their two flag words are read and written back only
  // when they exist.
  explicit TemplateState(SubReport_Header *t) : subReport(t), envelopes(SubReportEnvelopeDetails(t)) {
    shapeGroup = t->ShapeGroupTypeID;
    discreteFlags = t->DiscreteOutlineFlags;
    discreteReport = t->DiscreteOutlineAttributes.ReportFlags;
    rebuild = t->DiscreteOutlineAttributes.Rebuild;
    if (envelopes) {
      offset1 = envelopes->EnvelopeOffset1Attributes.ReportFlags;
      offset2 = envelopes->EnvelopeOffset2Attributes.ReportFlags;
    }
  }
  // Restoring in the destructor covers every way out of the enclosing scope. The template has to
  // outlive this object, because only its pointer is kept.
  ~TemplateState() {
    subReport->ShapeGroupTypeID = shapeGroup;
    subReport->DiscreteOutlineFlags = discreteFlags;
    subReport->DiscreteOutlineAttributes.ReportFlags = discreteReport;
    subReport->DiscreteOutlineAttributes.Rebuild = rebuild;
    if (envelopes) {
      envelopes->EnvelopeOffset1Attributes.ReportFlags = offset1;
      envelopes->EnvelopeOffset2Attributes.ReportFlags = offset2;
    }
  }
  SubReport_Header *subReport;
  SubReportEnvelopes *envelopes;
  int32_t shapeGroup;
  uint32_t discreteFlags, discreteReport, offset1 = 0, offset2 = 0;
  uint8_t rebuild;
};

// The intersections come back as the vertices of a temporary polyline, one warning attempt per
// vertex. The vertex list is owned here and has to be dropped after the loop.
void WarnAtCrossings(DoFuncData *context, const OutlineCrossingRequest *request, const sPLine *outline,
                     const sPLine *line) {
  sPLine points;
  Intersect2sPLines(&points, outline, line, nullptr, nullptr, false, nullptr, nullptr, false, 0);
  for (sPLineVertex *v = points.GetFirstVertex(); v; v = v->NextVertex())
    AddOutlineCrossingWarning(request, static_cast<PathHeader *>(context->CurrentObject), &v->Point);
  DropsPLineVertexList(&points);
}

}  // namespace

int32_t AddOutlineCrossingWarning(const OutlineCrossingRequest *request, PathHeader *path, const sPoint *point) {
  if (!request || !path || !point) return -1;
  const double factor =
      path->HostData.DBUnitToDwgDistanceFactor != 0.0 ? path->HostData.DBUnitToDwgDistanceFactor : 1.0;
  const double spacing = kMinimumSpacing * factor;
  // Warnings already on the path count too, whatever their test type and index, so an earlier test
  // can take the place of this one. With a spacing of 500, a point 400 away gives 160000 < 250000
  // and is merged; one exactly 500 away gets its own symbol.
  for (auto *w = static_cast<WarningSymbol *>(path->HostData.WarningSymbols.Head); w; w = NextRecord(w))
    if (w->Type == kCrossingIdType && Distance2DSQRD(&w->Location, point) < spacing * spacing) return 1;
  AddWarningSymbol(&path->HostData.WarningSymbols, kCrossingIdType, request->TestType, request->TestIndex, 0, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, point, nullptr, &path->HostData, nullptr);
  return 1;
}

int32_t OutlineCrossingCallback(DoFuncData *context) {
  if (!context) return 1;
  const auto *request = static_cast<const OutlineCrossingRequest *>(context->CallbackData);
  if (request && context->Kind == DOFUNC_Polyline && context->Polyline && context->CurrentObject) {
    // A line takes precedence: with both present the corridor is not looked at.
    if (request->Line) {
      WarnAtCrossings(context, request, context->Polyline, request->Line);
    } else if (request->Corridor) {
      // For each code, passing false fetches the first feature line and passing true the following
      // ones, until null ends the loop.
      for (int32_t code : {1, 2})
        for (DwgEntityPLine *f = request->Corridor->GetFeaturePLine(false, code); f;
             f = request->Corridor->GetFeaturePLine(true, code))
          WarnAtCrossings(context, request, context->Polyline, &f->PLine);
    }
  }
  // Reached for primitives of other kinds as well, so the kind is cleared whether or not anything
  // was tested.
  context->Kind = DOFUNC_None;
  return 1;
}

int32_t MarkPathOutlineCrossings(PathHeader *path, int32_t testType, int32_t testIndex, int32_t firstChoice,
                                 int32_t secondChoice, const sPLine *line, cCorridorData *corridor) {
  if (!path || !path->Sections.Head) return 1;
  // A line without vertices counts as no line, which lets the corridor be used instead.
  const bool hasLine = line && line->GetFirstVertex();
  if (!hasLine && !corridor) return 1;
  GlobalVariables *gv = gGlobals;
  if (!gv) return 1;
  // The chassis is chosen only for a zero firstChoice with a nonzero secondChoice; with both zero
  // or both set the body outline is taken.
  SubReport_Header *templateReport =
      gv->PreviewSubReports[firstChoice || !secondChoice ? kBodyOutlineTemplate : kChassisTemplate];
  if (!templateReport) return 1;

  // An empty line is stored as null, because the callback decides between line and corridor by
  // that pointer alone.
  OutlineCrossingRequest request{hasLine ? line : nullptr, corridor, int16_t(testType), int16_t(testIndex),
                                 firstChoice, secondChoice, nullptr};
  auto context = std::make_unique<DoFuncData>();
  context->Callback = OutlineCrossingCallback;
  context->CallbackData = &request;
  context->DrawLevel = kDrawEverything;
  context->CurrentObject = path;
  context->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(path);
  context->DrawingSettings =
      path->HostData.Settings ? path->HostData.Settings : static_cast<DrawingSettings *>(path->Header.Owner);
  context->HostIdentity = path->HostData.HostIdentity;
  context->PathDrawMode = path->DrawMode;

  const uint8_t silent = path->Silent;
  // Unlike the template fields, this byte is put back by hand below, so a return added in between
  // would leave the path silent.
  path->Silent = 1;
  {
    // The braces around this object end its life, and so restore the template, before the function
    // finishes.
    TemplateState kept(templateReport);
    // Without firstChoice the template keeps its own shape group.
    if (firstChoice) templateReport->ShapeGroupTypeID = kOutlineShapeGroup;
    templateReport->DiscreteOutlineFlags |= kOutlinesOnlyFlag;
    // Clears one bit and keeps the others: flags of 5 become 4. The two envelope offsets get the
    // same treatment below.
    templateReport->DiscreteOutlineAttributes.ReportFlags &= ~kDrawnBit;
    templateReport->DiscreteOutlineAttributes.Rebuild = 1;
    if (kept.envelopes) {
      kept.envelopes->EnvelopeOffset1Attributes.ReportFlags &= ~kDrawnBit;
      kept.envelopes->EnvelopeOffset2Attributes.ReportFlags &= ~kDrawnBit;
    }
    // The run ranks the template among a report's sub-reports: the path's first, else the template's
    // own (the built-in preview report), so that a path without reports is still checked.
    auto *report = path->MainReports.Head ? static_cast<MainReport *>(path->MainReports.Head)
                                          : static_cast<MainReport *>(templateReport->Header.Owner);
    const PathSection *last = nullptr;
    for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = NextRecord(s)) {
      // Sections with directions 0, 0, 1, 1, 0 give three runs, starting at the first, third and
      // fifth section.
      if (last && s->Direction == last->Direction) continue;
      last = s;
      request.Section = s;
      context->SectionRangeStart = s;
      context->SectionRangeEnd = nullptr;
      context->HasForward = s->Direction == 0;
      context->HasReverse = s->Direction == 1;
      RunSubReport(context.get(), report, templateReport);
    }
  }
  path->Silent = silent;
  // The context may hold vertex lists after the runs; they are dropped here while it still exists.
  DropsPLineVertexList(&context->FirstLine);
  DropsPLineVertexList(&context->SecondLine);
  return 1;
}
