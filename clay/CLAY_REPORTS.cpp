/*
** Report definitions (see CLAY_REPORTS.h): making, copying, completing, converting, sorting and
** freeing main reports and their sub-reports, and the attribute records they carry.
*/
#include "clay/CLAY_REPORTS.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "general/GEN_COLOUR.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFirstSubReportKind = STRUCTID_SubReport_OutlineWithLoci;
constexpr int32_t kLastSubReportKind = STRUCTID_SubReport_Clearance;

// Bytes of the record of each kind, 506 to 517.
int32_t SubReportSize(int32_t kind) {
  switch (kind) {
    case STRUCTID_SubReport_OutlineWithLoci: return int32_t(sizeof(SubReport_OutlineWithLoci));
    case STRUCTID_SubReport_OutlineWithoutLoci: return int32_t(sizeof(SubReport_OutlineWithoutLoci));
    case STRUCTID_SubReport_Chassis: return int32_t(sizeof(SubReport_Chassis));
    case STRUCTID_SubReport_Symbols: return int32_t(sizeof(SubReport_Symbols));
    case STRUCTID_SubReport_Text: return int32_t(sizeof(SubReport_Text));
    case STRUCTID_SubReport_Profile: return int32_t(sizeof(SubReport_Profile));
    case STRUCTID_SubReport_Origin: return int32_t(sizeof(SubReport_Origin));
    case STRUCTID_SubReport_SteeringGraph: return int32_t(sizeof(SubReport_SteeringGraph));
    case STRUCTID_SubReport_ServiceReport: return int32_t(sizeof(SubReport_ServiceReport));
    case STRUCTID_SubReport_SafetyBox: return int32_t(sizeof(SubReport_SafetyBox));
    case STRUCTID_SubReport_SightLines: return int32_t(sizeof(SubReport_SightLines));
    case STRUCTID_SubReport_Clearance: return int32_t(sizeof(SubReport_Clearance));
    default: return 0;
  }
}

template <typename T>
T *As(SubReport_Header *s) {
  return reinterpret_cast<T *>(s);
}
template <typename T>
const T *As(const SubReport_Header *s) {
  return reinterpret_cast<const T *>(s);
}

bool HasEnvelopes(int32_t kind) {
  return kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_Chassis;
}
// The kinds whose outline ids are copied, fitted and moved: outlines, outlines without loci, profiles.
bool CopiesOutlineIDs(int32_t kind) {
  return kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_OutlineWithoutLoci ||
         kind == STRUCTID_SubReport_Profile;
}
bool KeepsShapeGroupType(int32_t kind) {
  return kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_OutlineWithoutLoci;
}

SubReport_Header *FirstSubReport(const MainReport *report) {
  return report ? static_cast<SubReport_Header *>(report->SubReports.Head) : nullptr;
}

int32_t ObjectAttribTypeOf(const SubReport_Header *s) {
  return SubReportKind(s) == STRUCTID_SubReport_ServiceReport ? As<SubReport_ServiceReport>(s)->ObjectAttribTypeID
                                                               : 0;
}

// Two sub-reports stand for the same item: same kind; for 506 and 507 (and, with sameOriginType,
// 512) the same shape-group type; for 514 the same object-attribute type.
bool SameItem(const SubReport_Header *a, const SubReport_Header *b, bool shapeTypeOfOrigin = false) {
  const int32_t kind = SubReportKind(a);
  if (kind != SubReportKind(b)) return false;
  if (KeepsShapeGroupType(kind) || (shapeTypeOfOrigin && kind == STRUCTID_SubReport_Origin))
    return a->ShapeGroupTypeID == b->ShapeGroupTypeID;
  if (kind == STRUCTID_SubReport_ServiceReport) return ObjectAttribTypeOf(a) == ObjectAttribTypeOf(b);
  return true;
}

SubReport_Header *FindSameItem(const MainReport *report, const SubReport_Header *like, bool shapeTypeOfOrigin) {
  for (SubReport_Header *s = FirstSubReport(report); s; s = NextRecord(s))
    if (SameItem(s, like, shapeTypeOfOrigin)) return s;
  return nullptr;
}

// Owner, index and type id of both attributes of an attribute set.
void InitialiseReportAttribs(ReportAttribDetails *a, void *owner, int32_t typeID) {
  for (int32_t i = 0; i < 2; ++i) {
    a->Attribute[i].Owner = owner;
    a->Attribute[i].Direction = i;
    a->Attribute[i].AttribTypeID = typeID;
  }
}

void InitialiseSubReportAttribs(SubReport_Header *s) {
  InitialiseReportAttribs(&s->DiscreteOutlineAttributes, s, ATTRIBTYPE_DiscreteOutline);
  InitialiseReportAttribs(&s->SpacedOutlineAttributes, s, ATTRIBTYPE_SpacedOutline);
  if (SubReportEnvelopes *e = SubReportEnvelopeDetails(s)) {
    InitialiseReportAttribs(&e->LociAttributes, s, ATTRIBTYPE_Loci);
    InitialiseReportAttribs(&e->EnvelopeAttributes, s, ATTRIBTYPE_Envelope);
    InitialiseReportAttribs(&e->EnvelopeOffset1Attributes, s, ATTRIBTYPE_EnvelopeOffset1);
    InitialiseReportAttribs(&e->EnvelopeOffset2Attributes, s, ATTRIBTYPE_EnvelopeOffset2);
  }
}

// The twelve attributes of a steering graph, in their order.
EntityAttribDetails *GraphAttribs(SubReport_SteeringGraph *g, int32_t i) {
  EntityAttribDetails *all[] = {&g->GridAttribs,         &g->AxisAttribs,         &g->OuterBoxAttribs,
                                &g->BalloonLineAttribs,  &g->SteeringAttribs,     &g->SecondarySteeringAttribs,
                                &g->LinkedSteeringAttribs, &g->SectionLineAttribs, &g->ArticulationAttribs,
                                &g->SpeedAttribs,        &g->TitleAttribs,        &g->BodyLocationAttribs};
  return all[i];
}
constexpr int32_t kGraphAttribCount = 12;

// Copies one attribute; the owner, index and type id of the destination stay.
void CopyEntityAttrib(int32_t copyLayerNames, DrawingSettings *settings, EntityAttribDetails *d,
                      const EntityAttribDetails *s) {
  d->AttribFlags = s->AttribFlags;
  d->Colour = s->Colour;
  d->LineType = s->LineType ? FindMatchingLineType(settings, s->LineType) : nullptr;
  d->LineTypeScale = s->LineTypeScale;
  d->LineTypeObject = s->LineTypeObject;
  d->LineWeight = s->LineWeight;
  d->LineWeightEntry = FindMatchingLineWeight(settings, uint32_t(s->LineWeight));
  if (copyLayerNames)
    CopysChars(SCHAR_TAG, &d->LayerName, s->LayerName);
  else
    DropsChar(&d->LayerName);
  d->LayerNumber = 0;
}

void FreeReportAttribs(ReportAttribDetails *a) {
  ReleaseShapeOutline(&a->Outlines);
  DropsChar(&a->Attribute[0].LayerName);
  DropsChar(&a->Attribute[1].LayerName);
}

void FreeDiscreteOffsets(SubReport_Header *s) {
  ReleaseListMemory(s->DiscreteOffsets.Head, nullptr, __FILE__, __LINE__);
  InitalizeLList(&s->DiscreteOffsets);
}

// Appends one offset record; false when memory runs out.
bool AppendDiscreteOffset(SubReport_Header *s, int32_t distance) {
  auto *o = static_cast<SubReportDiscreteOffset *>(
      ALLOCATE_RECORD(STRUCTID_SubReportDiscreteOffset, int32_t(sizeof(SubReportDiscreteOffset))));
  if (!o) return false;
  o->Header.Owner = s;
  o->DiscreteOffset = distance;
  AddToLList(o, &s->DiscreteOffsets);
  return true;
}

void CopyEnvelopes(int32_t copyLayerNames, DrawingSettings *settings, SubReportEnvelopes *d,
                   const SubReportEnvelopes *s) {
  d->LociFlags = s->LociFlags;
  CopyReportAttribs(copyLayerNames, settings, &d->LociAttributes, &s->LociAttributes);
  d->EnvelopeFlags = s->EnvelopeFlags;
  d->EnvelopeHatchAngle = s->EnvelopeHatchAngle;
  d->EnvelopeHatchColourFactor = s->EnvelopeHatchColourFactor;
  d->EnvelopeHatchSpacing = s->EnvelopeHatchSpacing;
  CopyReportAttribs(copyLayerNames, settings, &d->EnvelopeAttributes, &s->EnvelopeAttributes);
  d->EnvelopeOffset1 = s->EnvelopeOffset1;
  d->EnvelopeOffset1Flags = s->EnvelopeOffset1Flags;
  d->EnvelopeOffset1HatchAngle = s->EnvelopeOffset1HatchAngle;
  d->EnvelopeOffset1HatchColourFactor = s->EnvelopeOffset1HatchColourFactor;
  d->EnvelopeOffset1HatchSpacing = s->EnvelopeOffset1HatchSpacing;
  CopyReportAttribs(copyLayerNames, settings, &d->EnvelopeOffset1Attributes, &s->EnvelopeOffset1Attributes);
  d->EnvelopeOffset2 = s->EnvelopeOffset2;
  d->EnvelopeOffset2Flags = s->EnvelopeOffset2Flags;
  d->EnvelopeOffset2HatchAngle = s->EnvelopeOffset2HatchAngle;
  d->EnvelopeOffset2HatchColourFactor = s->EnvelopeOffset2HatchColourFactor;
  d->EnvelopeOffset2HatchSpacing = s->EnvelopeOffset2HatchSpacing;
  CopyReportAttribs(copyLayerNames, settings, &d->EnvelopeOffset2Attributes, &s->EnvelopeOffset2Attributes);
}

// Copies an id list (ids only: the resolved shape groups of the destination are cleared).
void CopyOutlineIDs(int32_t *dIDs, OutlineShapeGroup *dGroups, const int32_t *sIDs) {
  const int32_t n = OutlineIDCount(sIDs);
  for (int32_t i = 0; i <= kMaxOutlineIDs; ++i) {
    dIDs[i] = i < n ? sIDs[i] : 0;
    dGroups[i] = OutlineShapeGroup{};
  }
}

// A copy of a fixed text field that need not be terminated.
void CopyFixedText(sChar **target, const char16_t *text, int32_t chars) {
  std::u16string s(text, std::find(text, text + chars, u'\0'));
  CopyTosChar(SCHAR_TAG, target, s.c_str());
}

// Discrete offsets of an old report: up to the first 0, at most 100.
void CopyOldOffsets(SubReport_Header *s, const int32_t *offsets) {
  for (int32_t i = 0; i < 100 && offsets[i] != 0; ++i)
    if (!AppendDiscreteOffset(s, offsets[i])) return;
}

// The head fields of one old sub-report: flags word f, outline flags (common flags) c.
void CopyOldHead(DrawingSettings *settings, SubReport_Header *s, uint32_t flags, uint32_t outlineFlags,
                 const int32_t *offsets, const ReportAttribDetails *discrete, int32_t spacedDistance,
                 const ReportAttribDetails *spaced) {
  s->Flags = flags & 1u;
  s->DiscreteOutlineFlags = (outlineFlags & 3u) | flags;
  CopyOldOffsets(s, offsets);
  CopyReportAttribs(1, settings, &s->DiscreteOutlineAttributes, discrete);
  s->SpacedOutlineFlags = outlineFlags & 3u;
  s->SpacedOutlineNominalDistance = spacedDistance;
  CopyReportAttribs(1, settings, &s->SpacedOutlineAttributes, spaced);
}

}  // namespace

// ---- Record helpers ------------------------------------------------------------------------------

int32_t SubReportKind(const SubReport_Header *subReport) {
  return subReport ? subReport->Header.StructID : 0;
}

SubReportOutlineLists *SubReportOutlines(SubReport_Header *s) {
  const int32_t kind = SubReportKind(s);
  if (kind < STRUCTID_SubReport_OutlineWithLoci || kind > STRUCTID_SubReport_Profile) return nullptr;
  // Kinds 506 to 511 all keep their lists directly after the head.
  static_assert(offsetof(SubReport_OutlineWithLoci, Lists) == offsetof(SubReport_Profile, Lists));
  static_assert(offsetof(SubReport_OutlineWithoutLoci, Lists) == offsetof(SubReport_Text, Lists));
  static_assert(offsetof(SubReport_Chassis, Lists) == offsetof(SubReport_Symbols, Lists));
  return &As<SubReport_OutlineWithLoci>(s)->Lists;
}
const SubReportOutlineLists *SubReportOutlines(const SubReport_Header *s) {
  return SubReportOutlines(const_cast<SubReport_Header *>(s));
}

SubReportEnvelopes *SubReportEnvelopeDetails(SubReport_Header *s) {
  if (!HasEnvelopes(SubReportKind(s))) return nullptr;
  static_assert(offsetof(SubReport_OutlineWithLoci, Envelopes) == offsetof(SubReport_Chassis, Envelopes));
  return &As<SubReport_OutlineWithLoci>(s)->Envelopes;
}
const SubReportEnvelopes *SubReportEnvelopeDetails(const SubReport_Header *s) {
  return SubReportEnvelopeDetails(const_cast<SubReport_Header *>(s));
}

MainReport *BlockDefaultMainReport() {
  return gGlobals ? &gGlobals->TemplateDrawingSettings.DefaultMainReportSettings : nullptr;
}

int32_t OutlineIDCount(const int32_t *ids) {
  int32_t n = 0;
  while (n < kMaxOutlineIDs && ids[n] != 0) ++n;
  return n;
}

void InitialiseEmbeddedMainReport(MainReport *report) {
  if (!report) return;
  std::memset(static_cast<void *>(report), 0, sizeof *report);
  report->Header.StructID = STRUCTID_MainReport;
  report->Header.Self = report;
}

int32_t EmptyMainReport(MainReport *report) {
  if (!report) return 1;
  while (report->SubReports.Head) {
    auto *s = static_cast<SubReport_Header *>(report->SubReports.Head);
    ReleaseSubReport(&s);
  }
  DropsChar(&report->UserLayerName);
  DropsChar(&report->Title);
  DropsChar(&report->Notes);
  return 1;
}

// ---- Attribute records ---------------------------------------------------------------------------

int32_t CopyReportAttribs(int32_t copyLayerNames, DrawingSettings *settings, ReportAttribDetails *destination,
                          const ReportAttribDetails *source) {
  if (!destination || !source) return -1;
  if (destination != source) {
    destination->ReportFlags = source->ReportFlags;
    for (int32_t i = 0; i < 2; ++i)
      CopyEntityAttrib(copyLayerNames, settings, &destination->Attribute[i], &source->Attribute[i]);
  }
  destination->Rebuild = 1;
  return 1;
}

int32_t SetEntityAttribs(DrawingSettings *settings, EntityAttribDetails *attrib, int32_t lineTypeNumber,
                         int32_t lineTypeScale, int32_t lineWeight, int32_t colourCode) {
  if (!attrib) return -1;
  attrib->LineType = FindStandardLineType(settings, lineTypeNumber);
  attrib->LineTypeScale = lineTypeScale;
  attrib->LineWeight = lineWeight;
  attrib->LineWeightEntry = FindMatchingLineWeight(settings, uint32_t(lineWeight));
  attrib->Colour = GetRGBColour(colourCode);
  return 1;
}

int32_t SetReportAttribs(DrawingSettings *settings, ReportAttribDetails *attribs, uint32_t reportFlags,
                         int32_t lineTypeNumber, int32_t lineTypeScale, int32_t lineWeight, int32_t firstColourCode,
                         int32_t secondColourCode) {
  if (!attribs) return -1;
  attribs->ReportFlags = reportFlags;
  SetEntityAttribs(settings, &attribs->Attribute[0], lineTypeNumber, lineTypeScale, lineWeight, firstColourCode);
  SetEntityAttribs(settings, &attribs->Attribute[1], lineTypeNumber, lineTypeScale, lineWeight, secondColourCode);
  attribs->Rebuild = 1;
  return 1;
}

// ---- Path graphics -------------------------------------------------------------------------------

int32_t SetPathGraphicsAttribTypeFlags(PathGraphicDetails *g) {
  if (!g) return -1;
  InitialiseReportAttribs(&g->PathAttributes, g, ATTRIBTYPE_PathAttributes);
  InitialiseReportAttribs(&g->ErroredPathAttributes, g, ATTRIBTYPE_ErroredPathAttributes);
  InitialiseReportAttribs(&g->SectionMarkerAttributes, g, ATTRIBTYPE_SectionMarkerAttributes);
  InitialiseReportAttribs(&g->ModelMarkerAttributes, g, ATTRIBTYPE_ModelMarkerAttributes);
  InitialiseReportAttribs(&g->TowLineAttributes, g, ATTRIBTYPE_TowLineAttributes);
  InitialiseReportAttribs(&g->NoseAttributes, g, ATTRIBTYPE_NoseAttributes);
  InitialiseReportAttribs(&g->WarningSymbolAttributes, g, ATTRIBTYPE_WarningSymbolAttributes);
  InitialiseReportAttribs(&g->PathMaximumAttributes, g, ATTRIBTYPE_PathMaximumAttributes);
  return 1;
}

int32_t CopyPathGraphics(int32_t copyLayerNames, DrawingSettings *settings, PathGraphicDetails *d,
                         const PathGraphicDetails *s) {
  if (!d || !s) return -1;
  SetPathGraphicsAttribTypeFlags(d);
  if (d == s) return 1;
  d->Spare = s->Spare;
  d->ZOrder = s->ZOrder;
  d->Flags = s->Flags;
  if (copyLayerNames)
    CopysChars(SCHAR_TAG, &d->LayerName, s->LayerName);
  else
    DropsChar(&d->LayerName);
  CopyReportAttribs(copyLayerNames, settings, &d->PathAttributes, &s->PathAttributes);
  CopyReportAttribs(copyLayerNames, settings, &d->ErroredPathAttributes, &s->ErroredPathAttributes);
  CopyReportAttribs(copyLayerNames, settings, &d->WarningSymbolAttributes, &s->WarningSymbolAttributes);
  CopyReportAttribs(copyLayerNames, settings, &d->PathMaximumAttributes, &s->PathMaximumAttributes);
  CopyReportAttribs(copyLayerNames, settings, &d->TowLineAttributes, &s->TowLineAttributes);
  CopyReportAttribs(copyLayerNames, settings, &d->SectionMarkerAttributes, &s->SectionMarkerAttributes);
  CopyReportAttribs(copyLayerNames, settings, &d->ModelMarkerAttributes, &s->ModelMarkerAttributes);
  CopyReportAttribs(copyLayerNames, settings, &d->NoseAttributes, &s->NoseAttributes);
  d->WarningSymbolHeight = s->WarningSymbolHeight;
  d->PathMaximumTextHeight = s->PathMaximumTextHeight;
  d->PathMaximumArrowHeight = s->PathMaximumArrowHeight;
  d->PathMaximumMaxRadiusLineLength = s->PathMaximumMaxRadiusLineLength;
  return 1;
}

int32_t ReleasePathGraphics(PathGraphicDetails *g) {
  if (!g) return 1;
  FreeReportAttribs(&g->PathAttributes);
  FreeReportAttribs(&g->ErroredPathAttributes);
  FreeReportAttribs(&g->WarningSymbolAttributes);
  FreeReportAttribs(&g->PathMaximumAttributes);
  FreeReportAttribs(&g->TowLineAttributes);
  FreeReportAttribs(&g->SectionMarkerAttributes);
  FreeReportAttribs(&g->ModelMarkerAttributes);
  FreeReportAttribs(&g->NoseAttributes);
  DropsChar(&g->LayerName);
  return 1;
}

int32_t ReleaseShapeOutline(ShapeOutlines **outline) {
  if (!outline || !*outline) return 1;
  ReleaseListMemory((*outline)->Records.Head, nullptr, __FILE__, __LINE__);
  RELEASE_RECORD(*outline);
  *outline = nullptr;
  return 1;
}

// ---- Sub-reports ---------------------------------------------------------------------------------

SubReport_Header *CreateSubReport(MainReport *mainReport, int32_t kind, int32_t shapeGroupTypeID) {
  if (!mainReport || kind < kFirstSubReportKind || kind > kLastSubReportKind) return nullptr;
  auto *s = static_cast<SubReport_Header *>(ALLOCATE_RECORD(int16_t(kind), SubReportSize(kind)));
  if (!s) return nullptr;
  if (KeepsShapeGroupType(kind)) s->ShapeGroupTypeID = shapeGroupTypeID;
  InitialiseSubReportAttribs(s);
  if (kind == STRUCTID_SubReport_SteeringGraph)
    for (int32_t i = 0; i < kGraphAttribCount; ++i) GraphAttribs(As<SubReport_SteeringGraph>(s), i)->Owner = s;
  AddToLList(s, &mainReport->SubReports);
  s->Header.Owner = mainReport;
  return s;
}

int32_t CopySubReport(int32_t copyLayerNames, int32_t copyOutlineIDs, DrawingSettings *settings,
                      SubReport_Header *d, const SubReport_Header *s) {
  if (!d || !s) return -1;
  const int32_t kind = SubReportKind(s);
  if (kind != SubReportKind(d)) return -1;
  if (d == s) return 1;
  InitialiseSubReportAttribs(d);
  d->Spare = s->Spare;
  d->ShapeGroupTypeID = s->ShapeGroupTypeID;
  d->ZOrder = s->ZOrder;
  d->Flags = s->Flags;
  d->DiscreteOutlineFlags = s->DiscreteOutlineFlags;
  FreeDiscreteOffsets(d);
  for (auto *o = static_cast<const SubReportDiscreteOffset *>(s->DiscreteOffsets.Head); o; o = NextRecord(o))
    if (!AppendDiscreteOffset(d, o->DiscreteOffset)) break;
  CopyReportAttribs(copyLayerNames, settings, &d->DiscreteOutlineAttributes, &s->DiscreteOutlineAttributes);
  d->SpacedOutlineFlags = s->SpacedOutlineFlags;
  d->SpacedOutlineNominalDistance = s->SpacedOutlineNominalDistance;
  CopyReportAttribs(copyLayerNames, settings, &d->SpacedOutlineAttributes, &s->SpacedOutlineAttributes);

  if (copyOutlineIDs && CopiesOutlineIDs(kind)) {
    SubReportOutlineLists *dl = SubReportOutlines(d);
    const SubReportOutlineLists *sl = SubReportOutlines(s);
    CopyOutlineIDs(dl->OutlineOMID, dl->Outlines, sl->OutlineOMID);
    CopyOutlineIDs(dl->DetailedOutlineOMID, dl->DetailedOutlines, sl->DetailedOutlineOMID);
  }
  if (HasEnvelopes(kind)) CopyEnvelopes(copyLayerNames, settings, SubReportEnvelopeDetails(d), SubReportEnvelopeDetails(s));

  switch (kind) {
    case STRUCTID_SubReport_Text: {
      auto *dt = As<SubReport_Text>(d);
      auto *st = As<SubReport_Text>(s);
      CopysChars(SCHAR_TAG, &dt->DiscreteOutlineLabel, st->DiscreteOutlineLabel);
      CopysChars(SCHAR_TAG, &dt->SpacedOutlineLabel, st->SpacedOutlineLabel);
      break;
    }
    case STRUCTID_SubReport_Profile: {
      auto *dp = As<SubReport_Profile>(d);
      auto *sp = As<SubReport_Profile>(s);
      dp->BasePoint = sp->BasePoint;
      dp->Rotation = sp->Rotation;
      dp->Scale = sp->Scale;
      dp->DetailsTextHeight = sp->DetailsTextHeight;
      dp->DimentionTextHeight = sp->DimentionTextHeight;
      dp->DisplayFlags = sp->DisplayFlags;
      break;
    }
    case STRUCTID_SubReport_SteeringGraph: {
      auto *dg = As<SubReport_SteeringGraph>(d);
      auto *sg = As<SubReport_SteeringGraph>(s);
      dg->DisplayFlags = sg->DisplayFlags;
      dg->BasePoint = sg->BasePoint;
      dg->Rotation = sg->Rotation;
      dg->ScaleX = sg->ScaleX;
      dg->ScaleY = sg->ScaleY;
      dg->Height = sg->Height;
      dg->Width = sg->Width;
      dg->DetailsTextHeight = sg->DetailsTextHeight;
      dg->DimentionTextHeight = sg->DimentionTextHeight;
      dg->GraphDataFlags = sg->GraphDataFlags;
      dg->AngleGridSpacing = sg->AngleGridSpacing;
      dg->DistanceGridSpacing = sg->DistanceGridSpacing;
      CopysChars(SCHAR_TAG, &dg->Title, sg->Title);
      CopysChars(SCHAR_TAG, &dg->Footer, sg->Footer);
      CopysChars(SCHAR_TAG, &dg->Notes, sg->Notes);
      for (int32_t i = 0; i < kGraphAttribCount; ++i)
        CopyEntityAttrib(copyLayerNames, settings, GraphAttribs(dg, i),
                         GraphAttribs(const_cast<SubReport_SteeringGraph *>(sg), i));
      break;
    }
    case STRUCTID_SubReport_ServiceReport: {
      auto *dv = As<SubReport_ServiceReport>(d);
      auto *sv = As<SubReport_ServiceReport>(s);
      dv->ObjectAttribTypeID = sv->ObjectAttribTypeID;
      dv->AttribFlags = sv->AttribFlags;
      dv->MinCircleRadius = sv->MinCircleRadius;
      dv->MaxCircleRadius = sv->MaxCircleRadius;
      break;
    }
    case STRUCTID_SubReport_SafetyBox: {
      auto *db = As<SubReport_SafetyBox>(d);
      auto *sb = As<SubReport_SafetyBox>(s);
      db->NoseOffest = sb->NoseOffest;
      db->TailOffest = sb->TailOffest;
      db->CabinOffest = sb->CabinOffest;
      db->WingOffest = sb->WingOffest;
      db->WingTipOffest = sb->WingTipOffest;
      break;
    }
    case STRUCTID_SubReport_SightLines: {
      auto *dl = As<SubReport_SightLines>(d);
      auto *sl = As<SubReport_SightLines>(s);
      dl->DisplayFlags = sl->DisplayFlags;
      dl->AdditionalOffset = sl->AdditionalOffset;
      dl->ForwardsTravelDistance = sl->ForwardsTravelDistance;
      dl->ReverseTravelDistance = sl->ReverseTravelDistance;
      dl->ReactionTime = sl->ReactionTime;
      dl->StopRate = sl->StopRate;
      break;
    }
    case STRUCTID_SubReport_Clearance:
      As<SubReport_Clearance>(d)->ClearanceFlags = As<SubReport_Clearance>(s)->ClearanceFlags;
      break;
    default: break;
  }
  return 1;
}

SubReport_Header *AddSubReport(int32_t copyLayerNames, DrawingSettings *settings, MainReport *mainReport,
                               const SubReport_Header *templateSubReport) {
  if (!mainReport || !templateSubReport) return nullptr;
  SubReport_Header *s =
      CreateSubReport(mainReport, SubReportKind(templateSubReport), templateSubReport->ShapeGroupTypeID);
  if (s) CopySubReport(copyLayerNames, 1, settings, s, templateSubReport);
  return s;
}

int32_t ReleaseSubReport(SubReport_Header **subReport) {
  if (!subReport || !*subReport) return 1;
  SubReport_Header *s = *subReport;
  FreeDiscreteOffsets(s);
  FreeReportAttribs(&s->DiscreteOutlineAttributes);
  FreeReportAttribs(&s->SpacedOutlineAttributes);
  if (SubReportEnvelopes *e = SubReportEnvelopeDetails(s)) {
    FreeReportAttribs(&e->LociAttributes);
    FreeReportAttribs(&e->EnvelopeAttributes);
    FreeReportAttribs(&e->EnvelopeOffset1Attributes);
    FreeReportAttribs(&e->EnvelopeOffset2Attributes);
    while (e->CachedEnvelopeLines.Head) {
      auto *line = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head);
      DropsPLineVertexList(&line->Line);
      RemoveFromList(line);
      RELEASE_RECORD(line);
    }
  }
  if (SubReportKind(s) == STRUCTID_SubReport_Text) {
    DropsChar(&As<SubReport_Text>(s)->DiscreteOutlineLabel);
    DropsChar(&As<SubReport_Text>(s)->SpacedOutlineLabel);
  }
  // A graph owns three texts and the layer names of its attributes as well: freed with it so that
  // nothing of a copied graph outlives it.
  if (SubReportKind(s) == STRUCTID_SubReport_SteeringGraph) {
    auto *g = As<SubReport_SteeringGraph>(s);
    DropsChar(&g->Title);
    DropsChar(&g->Footer);
    DropsChar(&g->Notes);
    for (int32_t i = 0; i < kGraphAttribCount; ++i) DropsChar(&GraphAttribs(g, i)->LayerName);
  }
  RemoveFromList(s);
  RELEASE_RECORD(s);
  *subReport = nullptr;
  return 1;
}

int32_t SortSubReportDiscreteOffsetList(SubReport_Header *subReport) {
  if (!subReport) return -1;
  // Entries below 1 are no distances along the path: freed. The rest is sorted in full, ascending and
  // without duplicates, whatever order it arrived in.
  std::vector<int32_t> distances;
  for (auto *o = static_cast<SubReportDiscreteOffset *>(subReport->DiscreteOffsets.Head); o;) {
    auto *next = NextRecord(o);
    if (o->DiscreteOffset < 1) {
      RemoveFromList(o);
      RELEASE_RECORD(o);
    } else {
      distances.push_back(o->DiscreteOffset);
    }
    o = next;
  }
  std::sort(distances.begin(), distances.end());
  distances.erase(std::unique(distances.begin(), distances.end()), distances.end());
  size_t i = 0;
  for (auto *o = static_cast<SubReportDiscreteOffset *>(subReport->DiscreteOffsets.Head); o;) {
    auto *next = NextRecord(o);
    if (i < distances.size()) {
      o->DiscreteOffset = distances[i++];
    } else {
      RemoveFromList(o);
      RELEASE_RECORD(o);
    }
    o = next;
  }
  return 1;
}

// ---- Main reports --------------------------------------------------------------------------------

int32_t CopyMainReport(int32_t copyLayerNames, DrawingSettings *settings, PathHeader *path, MainReport *d,
                       const MainReport *s) {
  if (path || !d || !s) return -1;
  if (d == s) return 1;
  d->Spare = s->Spare;
  d->ReportNumber = s->ReportNumber;
  d->Flags = s->Flags;
  CopysChars(SCHAR_TAG, &d->Title, s->Title);
  CopysChars(SCHAR_TAG, &d->Notes, s->Notes);
  if (copyLayerNames) CopysChars(SCHAR_TAG, &d->UserLayerName, s->UserLayerName);

  for (const SubReport_Header *src = FirstSubReport(s); src; src = NextRecord(src)) {
    if (FindSameItem(d, src, false)) continue;
    if (SubReport_Header *n = CreateSubReport(d, SubReportKind(src), src->ShapeGroupTypeID))
      CopySubReport(copyLayerNames, 1, settings, n, src);
  }

  // A sub-report with detailed outlines only draws them as its ordinary outlines.
  for (SubReport_Header *sub = FirstSubReport(d); sub; sub = NextRecord(sub)) {
    if (!CopiesOutlineIDs(SubReportKind(sub))) continue;
    SubReportOutlineLists *l = SubReportOutlines(sub);
    if (l->DetailedOutlineOMID[0] == 0 || l->OutlineOMID[0] != 0) continue;
    std::memcpy(l->OutlineOMID, l->DetailedOutlineOMID, sizeof l->OutlineOMID);
    std::memcpy(l->Outlines, l->DetailedOutlines, sizeof l->Outlines);
    std::memset(l->DetailedOutlineOMID, 0, sizeof l->DetailedOutlineOMID);
    std::memset(static_cast<void *>(l->DetailedOutlines), 0, sizeof l->DetailedOutlines);
  }
  return 1;
}

MainReport *AddMainReport(int32_t copyLayerNames, DrawingSettings *settings, PathHeader *path, void *headField,
                          void *tailField, const MainReport *templateReport) {
  if (!headField || !tailField) return nullptr;
  const MainReport *source = templateReport;
  if (!source) {
    source = BlockDefaultMainReport();
    copyLayerNames = 0;
  }
  if (!source || path) return nullptr;
  auto *report = static_cast<MainReport *>(ALLOCATE_RECORD(STRUCTID_MainReport, int32_t(sizeof(MainReport))));
  if (!report) return nullptr;
  int32_t largest = 0;
  for (auto *r = *static_cast<MainReport **>(headField); r; r = NextRecord(r))
    largest = std::max(largest, r->ReportNumber);
  AddToList(report, headField, tailField);
  if (CopyMainReport(copyLayerNames, settings, path, report, source) != 1) {
    ReleaseMainReport(&report);
    return nullptr;
  }
  report->ReportNumber = largest + 1;
  return report;
}

int32_t ReleaseMainReport(MainReport **report) {
  if (!report || !*report) return 1;
  EmptyMainReport(*report);
  RemoveFromList(*report);
  RELEASE_RECORD(*report);
  *report = nullptr;
  return 1;
}

int32_t AddMissingSubReports(DrawingSettings *settings, PathHeader *path, MainReport *mainReport) {
  if (path || !mainReport) return -1;
  if (!gGlobals) return 1;
  for (const SubReport_Header *src = FirstSubReport(&gGlobals->MissingSubReportSource); src; src = NextRecord(src)) {
    if (FindSameItem(mainReport, src, false)) continue;
    if (SubReport_Header *n = CreateSubReport(mainReport, SubReportKind(src), src->ShapeGroupTypeID)) {
      CopySubReport(0, 1, settings, n, src);
      n->Flags &= ~1u;
    }
  }
  return 1;
}

int32_t CopyOldReportToMainReport(DrawingSettings *settings, PathHeader *path, MainReport *mainReport,
                                  const ReportDetails *old) {
  if (path || !mainReport || !old) return -1;
  mainReport->ReportNumber = old->ReportNumber;
  mainReport->Flags = old->Flags;
  CopyFixedText(&mainReport->UserLayerName, old->UserLayerName, kOldReportTextChars);
  CopyFixedText(&mainReport->Title, old->Title, kOldReportTextChars);
  CopyFixedText(&mainReport->Notes, old->Notes, kOldReportTextChars);

  if (SubReport_Header *body = CreateSubReport(mainReport, STRUCTID_SubReport_OutlineWithLoci, -2)) {
    CopyOldHead(settings, body, old->BodyFlags, old->BodyCommonFlags, old->BodyOffsets, &old->BodyAttributes,
                old->SpacedBodyNominalDistance, &old->SpacedBodyAttributes);
    SubReportEnvelopes *e = SubReportEnvelopeDetails(body);
    CopyReportAttribs(1, settings, &e->LociAttributes, &old->LociAttributes);
    e->EnvelopeFlags = old->EnvelopeFlags;
    CopyReportAttribs(1, settings, &e->EnvelopeAttributes, &old->EnvelopeAttributes);
    e->EnvelopeOffset1 = old->EnvelopeOffset1;
    e->EnvelopeOffset1Flags = old->EnvelopeOffset1Flags;
    CopyReportAttribs(1, settings, &e->EnvelopeOffset1Attributes, &old->EnvelopeOffset1Attributes);
    e->EnvelopeOffset2 = old->EnvelopeOffset2;
    e->EnvelopeOffset2Flags = old->EnvelopeOffset2Flags;
    CopyReportAttribs(1, settings, &e->EnvelopeOffset2Attributes, &old->EnvelopeOffset2Attributes);
  }
  if (SubReport_Header *chassis = CreateSubReport(mainReport, STRUCTID_SubReport_Chassis, 0)) {
    CopyOldHead(settings, chassis, old->ChassisFlags, old->ChassisCommonFlags, old->ChassisOffsets,
                &old->ChassisAttributes, old->SpacedChassisNominalDistance, &old->SpacedChassisAttributes);
    SubReportOutlines(chassis)->OutlineOMID[0] = -7;
    SubReportEnvelopes *e = SubReportEnvelopeDetails(chassis);
    CopyReportAttribs(1, settings, &e->LociAttributes, &old->TracksAttributes);
    e->EnvelopeFlags = old->TrackEnvelopeFlags;
    CopyReportAttribs(1, settings, &e->EnvelopeAttributes, &old->TrackEnvelopeAttributes);
    e->EnvelopeOffset1 = old->TrackEnvelopeOffset1;
    e->EnvelopeOffset1Flags = old->TrackEnvelopeOffset1Flags;
    CopyReportAttribs(1, settings, &e->EnvelopeOffset1Attributes, &old->TrackEnvelopeOffset1Attributes);
    e->EnvelopeOffset2 = old->TrackEnvelopeOffset2;
    e->EnvelopeOffset2Flags = old->TrackEnvelopeOffset2Flags;
    CopyReportAttribs(1, settings, &e->EnvelopeOffset2Attributes, &old->TrackEnvelopeOffset2Attributes);
  }
  if (SubReport_Header *symbols = CreateSubReport(mainReport, STRUCTID_SubReport_Symbols, 0)) {
    // The symbols have no outline flags of their own: their flags word is the whole discrete flags.
    CopyOldHead(settings, symbols, old->SymbolFlags, 0, old->SymbolOffsets, &old->SymbolAttributes,
                old->SpacedSymbolNominalDistance, &old->SpacedSymbolAttributes);
  }
  AddMissingSubReports(settings, path, mainReport);
  return 1;
}

int32_t CopyDefaultReportColoursToInternalReport() {
  if (!gGlobals) return 1;
  const MainReport *defaults = BlockDefaultMainReport();
  for (const SubReport_Header *d = FirstSubReport(defaults); d; d = NextRecord(d)) {
    SubReport_Header *p = FindSameItem(&gGlobals->PreviewReport, d, true);
    if (!p) continue;
    for (int32_t i = 0; i < 2; ++i)
      p->DiscreteOutlineAttributes.Attribute[i].Colour = d->DiscreteOutlineAttributes.Attribute[i].Colour;
    if (HasEnvelopes(SubReportKind(d)))
      for (int32_t i = 0; i < 2; ++i)
        SubReportEnvelopeDetails(p)->EnvelopeAttributes.Attribute[i].Colour =
            SubReportEnvelopeDetails(d)->EnvelopeAttributes.Attribute[i].Colour;
  }
  return 1;
}
