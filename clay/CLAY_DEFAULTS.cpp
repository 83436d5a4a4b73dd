/*
** Built-in defaults (see CLAY_DEFAULTS.h), in the order the start-up relies on: line weights and line
** types of the template first, then the block fields and the INI-backed defaults, then the template's
** units, fields, model settings, path graphics and reports.
**
** An attribute set is written below as {report flags, first colour code, second colour code}: both
** attributes on standard line type 1 (unless a row says otherwise), line-type scale 1000 and weight
** 1000. Colour codes are the program's table (GetRGBColour).
*/
#include "clay/CLAY_DEFAULTS.h"

#include "clay/CLAY_FOLDERS.h"
#include "clay/CLAY_INIFILE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <cstring>

namespace {

// Fills the template drawing settings and related fields of the global block with built-in values,
// in one pass started by SetDefaultSettings. Constant tables hold the report rows; helpers turn
// each row into a sub-report and write its flags, distances and attribute sets into it. The
// preview report is built from the same rows as the default main report, with some values changed
// on the way. Another report is then filled by walking the finished default main report, so that
// one has to be built first. The measurement system decides which default units are looked up,
// while the plain numbers stay the same under both systems.
constexpr int32_t kScale = 1000;
constexpr int32_t kWeight = 1000;
constexpr uint32_t kUnnamedText = 10575;  // "(Unnamed)"

struct AttribSet {
  uint32_t flags;
  int32_t first, second;
};

// One outline or other sub-report of the default main report.
struct SubReportDefault {
  // The struct id that CreateSubReport is given; AddDefaultSubReport also switches on it to choose
  // the extra fields to fill.
  int32_t kind;
  // Negative for kinds 506 and 507, where it tells rows of the same kind apart; 0 for the other
  // kinds.
  int32_t shapeGroupType;
  uint32_t flags;
  uint32_t discreteOutlineFlags;
  AttribSet discrete;
  uint32_t spacedOutlineFlags;
  // Stored even when spacedOutlineFlags is 0: the row of kind 509 has flags 0 and still sets
  // 10000000.
  int32_t spacedDistance;
  AttribSet spaced;
};

// Columns follow SubReportDefault: kind, shape group, flags, then flags and attributes of the
// discrete outline, then flags, distance and attributes of the spaced one. The pair of kind and
// shape group must stay unique, because MainRow returns the first row that matches it. A changed
// value here also reaches the preview unless AddDefaultSubReport overrides it.
const SubReportDefault kMainReportRows[] = {
    {506, -2, 1, 1794, {1, 4, 19}, 66, 1500, {0, 4, 19}},
    {506, -11, 1, 64, {1, 4, 19}, 64, 1500, {0, 4, 19}},
    {506, -4, 1, 770, {1, 4, 19}, 64, 1500, {0, 4, 19}},
    {508, 0, 1, 66, {0, 3, 18}, 66, 1500, {0, 3, 18}},
    {509, 0, 0, 1280, {0, 3, 18}, 0, 10000000, {1, 3, 18}},
    {515, 0, 1, 1792, {1, 1, 1}, 0, 10000000, {0, 1, 1}},
    {506, -5, 1, 64, {1, 14, 5}, 64, 1500, {0, 5, 14}},
    {506, -6, 0, 64, {1, 16, 16}, 64, 1500, {0, 16, 16}},
    {506, -7, 0, 64, {1, 9, 9}, 64, 1500, {0, 9, 9}},
    {507, -8, 0, 64, {1, 17, 23}, 64, 1500, {0, 17, 23}},
    {507, -9, 0, 64, {1, 4, 19}, 64, 1500, {0, 4, 19}},
    {507, -12, 0, 64, {1, 14, 5}, 64, 1500, {0, 14, 5}},
    {506, -21, 0, 64, {1, 4, 19}, 64, 1500, {0, 4, 19}},
    {506, -22, 0, 64, {1, 4, 19}, 64, 1500, {0, 4, 19}},
    {506, -23, 0, 64, {1, 4, 19}, 64, 1500, {0, 4, 19}},
    {516, 0, 0, 0, {0, 9, 9}, 0, 2500000, {1, 45, 45}},
    {510, 0, 1, 256, {1, 8, 8}, 0, 50000000, {0, 2, 2}},
    {511, 0, 0, 256, {1, 5, 5}, 64, 1500, {0, 1, 1}},
    {513, 0, 0, 256, {1, 5, 5}, 64, 1500, {0, 1, 1}},
};

// The preview's own origin sub-report, which the main report does not have.
const SubReportDefault kPreviewOrigin = {512, 0, 1, 1280, {0, 1, 16}, 0, 10000000, {1, 1, 16}};

// The order of the preview's sub-reports, and which of them the block points at (index into
// PreviewSubReports, -1 none).
struct PreviewEntry {
  int32_t kind;
  int32_t shapeGroupType;
  // Each slot from 0 to 18 is used once. Two entries with the same slot would leave the block
  // pointing at the later one.
  int32_t pointer;
};
// A pair listed here needs a row in kMainReportRows, or it is skipped when the preview is built;
// kind 512 is the exception, as it takes kPreviewOrigin.
const PreviewEntry kPreviewOrder[] = {
    {506, -2, 0},   {506, -11, 1},  {506, -4, 16},  {508, 0, 2},    {509, 0, 3},    {512, 0, 15},  {511, 0, 14},
    {513, 0, 17},   {515, 0, 18},   {506, -5, 4},   {506, -7, 6},   {506, -6, 5},   {506, -21, 10}, {506, -22, 11},
    {506, -23, 12}, {507, -8, 7},   {507, -9, 8},   {507, -12, 9},  {516, 0, -1},   {510, 0, 13},
};
// The 19 rows of the main report plus the origin. A row added to the main table does not enter the
// preview until it is listed here too, and this count is then raised.
static_assert(sizeof kPreviewOrder / sizeof kPreviewOrder[0] == 20);

// The service codes of the service sub-reports, in their order.
const int32_t kServiceCodes[] = {10101, 10102, 10103, 10104, 10301, 10302, 10303, 10304, 10305,
                                 10306, 10307, 10308, 10309, 10350, 10401, 10402, 10403, 10404,
                                 10405, 10406, 10407, 10408, 10409, 10410, 10411, 10412, 10450};
static_assert(sizeof kServiceCodes / sizeof kServiceCodes[0] == 27);

// The loci, envelope and envelope offset attribute sets of the outline and chassis sub-reports.
struct EnvelopeAttribs {
  AttribSet loci, envelope, offset1, offset2;
};
// The kind is tested before the shape group, so a chassis sub-report gets the first set whatever
// its group. For the others the group decides: -5 gives an envelope of {1, 6, 21}, -6 and -7 give
// {1, 6, 6}, and a group not named here, such as -2, falls through to {1, 3, 18}.
EnvelopeAttribs EnvelopeAttribsOf(int32_t kind, int32_t shapeGroupType) {
  if (kind == STRUCTID_SubReport_Chassis) return {{0, 20, 26}, {1, 1, 16}, {0, 10, 1}, {0, 16, 22}};
  if (shapeGroupType == -5) return {{0, 20, 26}, {1, 6, 21}, {0, 15, 6}, {0, 21, 27}};
  if (shapeGroupType == -6 || shapeGroupType == -7) return {{0, 20, 20}, {1, 6, 6}, {0, 15, 15}, {0, 21, 21}};
  return {{0, 19, 25}, {1, 3, 18}, {0, 12, 3}, {0, 18, 24}};
}

// Scale and weight are the same for every set written through here. The line type is a parameter
// because the tow line of the path graphics needs type 2.
void Set(DrawingSettings *t, ReportAttribDetails *a, const AttribSet &set, int32_t lineType = 1) {
  SetReportAttribs(t, a, set.flags, lineType, kScale, kWeight, set.first, set.second);
}

// The cast is unchecked: T has to be the record type that belongs to the sub-report's kind.
// Callers ensure this by switching on the kind or by having just created the record with it.
template <typename T>
T *As(SubReport_Header *s) {
  return reinterpret_cast<T *>(s);
}

// The sub-report must have envelope details, since the pointer is used without a test;
// AddDefaultSubReport checks that before calling. All three hatches share one angle, which is
// negated for the chassis, and the second offset is twice the first (600000 against 300000).
void FillEnvelopes(DrawingSettings *t, SubReport_Header *s) {
  SubReportEnvelopes *e = SubReportEnvelopeDetails(s);
  const int32_t hatchAngle = SubReportKind(s) == STRUCTID_SubReport_Chassis ? -45000 : 45000;
  e->EnvelopeFlags = 16;
  e->EnvelopeHatchColourFactor = 50000;
  e->EnvelopeHatchAngle = hatchAngle;
  e->EnvelopeOffset1 = 300000;
  e->EnvelopeOffset1Flags = 16;
  e->EnvelopeOffset1HatchColourFactor = 50000;
  e->EnvelopeOffset1HatchAngle = hatchAngle;
  e->EnvelopeOffset2 = 600000;
  e->EnvelopeOffset2Flags = 16;
  e->EnvelopeOffset2HatchColourFactor = 50000;
  e->EnvelopeOffset2HatchAngle = hatchAngle;
  // Chosen from the record itself rather than from the table row, so the created sub-report's kind
  // and group decide the colours.
  const EnvelopeAttribs a = EnvelopeAttribsOf(SubReportKind(s), s->ShapeGroupTypeID);
  Set(t, &e->LociAttributes, a.loci);
  Set(t, &e->EnvelopeAttributes, a.envelope);
  Set(t, &e->EnvelopeOffset1Attributes, a.offset1);
  Set(t, &e->EnvelopeOffset2Attributes, a.offset2);
}

// The main report and the preview differ here in the X scale, the graph data flags and two
// attribute colours; everything else is common to both.
void FillSteeringGraph(DrawingSettings *t, SubReport_SteeringGraph *g, bool preview) {
  g->DisplayFlags = 138;
  g->BasePoint = sPoint{0.0, 5.0, 0.0};
  g->ScaleX = preview ? 0.1 : 0.5;
  g->ScaleY = 0.1;
  g->DetailsTextHeight = 500000;
  g->DimentionTextHeight = 300000;
  // The preview's value is the main report's without bits 18, 19 and 20: 2047999 - 212991 =
  // 1835008, which is 7 * 262144.
  g->GraphDataFlags = preview ? 212991 : 2047999;
  g->DistanceGridSpacing = 0;
  const struct {
    EntityAttribDetails *attrib;
    int32_t colour;  // 0: no colour in the preview
  } attribs[] = {
      {&g->GridAttribs, 26},         {&g->AxisAttribs, 4},
      {&g->OuterBoxAttribs, 5},      {&g->BalloonLineAttribs, 5},
      {&g->SteeringAttribs, 3},      {&g->SecondarySteeringAttribs, preview ? 0 : 6},
      {&g->LinkedSteeringAttribs, preview ? 0 : 5}, {&g->SectionLineAttribs, 4},
      {&g->ArticulationAttribs, 1},  {&g->SpeedAttribs, 7},
      {&g->TitleAttribs, 7},         {&g->BodyLocationAttribs, 2},
  };
  for (const auto &a : attribs) {
    SetEntityAttribs(t, a.attrib, 1, kScale, kWeight, a.colour);
    // Colour code 0 still goes through SetEntityAttribs for the line type, scale and weight. The
    // stored colour is then set to 0 directly, so it does not depend on what the colour table
    // gives for code 0.
    if (a.colour == 0) a.attrib->Colour = 0;
  }
}

// A sub-report of the default main report (preview false) or of the preview report, from its row.
SubReport_Header *AddDefaultSubReport(DrawingSettings *t, MainReport *report, SubReportDefault row, bool preview) {
  // The row is passed by value, so these changes affect this one sub-report and leave the shared
  // table as it is for the main report.
  if (preview) {
    // Replaces the table's flags altogether: groups -21, -22 and -23 of kind 506 get 0 and
    // everything else gets 1, including rows such as kind 509 that have 0 in the main report.
    row.flags = row.kind == 506 && row.shapeGroupType <= -21 ? 0 : 1;
    // The spaced outline's flags are cleared for every preview row, but its distance and
    // attributes are still written below.
    row.spacedOutlineFlags = 0;
    if (row.kind == 506 && row.shapeGroupType == -4) row.discreteOutlineFlags = 1794;
    if (row.kind == 508) row.discrete = {1, 3, 18};
    if (row.kind == 506 && row.shapeGroupType == -5) row.spaced = {0, 14, 5};
    if (row.kind == 516) row.discrete = {1, 9, 9};
    // For kind 510 the outline flags go from 256 to 768 and the colours from 8, 8 to 11, 2; the
    // spaced set changes from 2, 2 to 2, 17.
    if (row.kind == 510) {
      row.discreteOutlineFlags = 768;
      row.discrete = {1, 11, 2};
      row.spaced = {0, 2, 17};
    }
    if (row.kind == 511) {
      row.discreteOutlineFlags = 64;
      row.discrete = {1, 5, 20};
      row.spaced = {0, 1, 16};
    }
    if (row.kind == 513) row.discreteOutlineFlags = 64;
  }
  SubReport_Header *s = CreateSubReport(report, row.kind, row.shapeGroupType);
  // A null result is passed on; SetPreviewReport then stores null in the block's pointer for that
  // entry.
  if (!s) return nullptr;
  s->Flags = row.flags;
  s->DiscreteOutlineFlags = row.discreteOutlineFlags;
  Set(t, &s->DiscreteOutlineAttributes, row.discrete);
  s->SpacedOutlineFlags = row.spacedOutlineFlags;
  s->SpacedOutlineNominalDistance = row.spacedDistance;
  Set(t, &s->SpacedOutlineAttributes, row.spaced);
  // Not every kind carries envelope details; those without them give null here and are left alone.
  if (SubReportEnvelopeDetails(s)) FillEnvelopes(t, s);
  switch (row.kind) {
    case STRUCTID_SubReport_SightLines: {
      auto *l = As<SubReport_SightLines>(s);
      l->DisplayFlags = 0;
      l->ForwardsTravelDistance = 50000000;
      l->ReverseTravelDistance = 20000000;
      l->ReactionTime = 1500;
      l->StopRate = 1875000;
      break;
    }
    case STRUCTID_SubReport_Profile: {
      auto *p = As<SubReport_Profile>(s);
      // In the preview the base point and display flags keep what CreateSubReport left in them;
      // the scale and text heights below are set in both reports.
      if (!preview) {
        p->BasePoint = sPoint{0.0, -5.0, 0.0};
        p->DisplayFlags = 9;
      }
      p->Scale = 1.0;
      p->DetailsTextHeight = 500000;
      p->DimentionTextHeight = 300000;
      break;
    }
    case STRUCTID_SubReport_SteeringGraph: FillSteeringGraph(t, As<SubReport_SteeringGraph>(s), preview); break;
    default: break;
  }
  return s;
}

// All service codes get the same radii, outlines and colours; just the code and the flags vary.
// The main report passes flags 0 and the preview passes 1. If the sub-report cannot be created,
// the code is skipped and the caller goes on to the next.
void AddServiceSubReport(DrawingSettings *t, MainReport *report, int32_t code, uint32_t flags) {
  SubReport_Header *s = CreateSubReport(report, STRUCTID_SubReport_ServiceReport, 0);
  if (!s) return;
  s->Flags = flags;
  s->DiscreteOutlineFlags = 256;
  auto *v = As<SubReport_ServiceReport>(s);
  // The kind and shape group are the same for every service sub-report, so this code is what tells
  // them apart.
  v->ObjectAttribTypeID = code;
  v->AttribFlags = 0;
  v->MinCircleRadius = 5000000;
  v->MaxCircleRadius = 15000000;
  Set(t, &s->DiscreteOutlineAttributes, {1, 9, 9});
  s->SpacedOutlineFlags = 0;
  s->SpacedOutlineNominalDistance = 10000000;
  Set(t, &s->SpacedOutlineAttributes, {0, 9, 9});
}

// Linear search by kind and shape group together; null when no row has both. Kind alone would not
// do, as 506 has nine rows.
const SubReportDefault *MainRow(int32_t kind, int32_t shapeGroupType) {
  for (const SubReportDefault &row : kMainReportRows)
    if (row.kind == kind && row.shapeGroupType == shapeGroupType) return &row;
  return nullptr;
}

// A fresh embedded main report: active, titled "(Unnamed)" when asked.
void ResetReport(MainReport *report, bool titled) {
  // The report is a member of a larger structure, so it is emptied and initialised in place. This
  // has to come before any sub-report is added.
  EmptyMainReport(report);
  InitialiseEmbeddedMainReport(report);
  if (!titled) return;
  report->Flags = 1;
  CoreResourceIDTosChar(SCHAR_TAG, &report->Title, kUnnamedText);
}

// The regions a library can be made for, by the region code its record stores.
constexpr RegionTableRow kRegionTable[] = {
    {1, u"United Kingdom"}, {2, u"United States"}, {3, u"Australia"}, {4, u"New Zealand"},
    {5, u"Ireland"},        {6, u"Germany"},       {7, u"France"},    {8, u"Netherlands"},
    {9, u"Sweden"},         {10, u"Norway"},       {11, u"Denmark"},  {12, u"Spain"},
    {13, u"Italy"},         {14, u"Canada"},       {15, u"South Africa"}, {16, u"Singapore"},
    {0, u""},
};

// Some fields are reached by their byte offset from the start of the block, so these numbers are
// tied to the layout of GlobalVariables and must follow any change to it. ProductDataFolder must
// already be set, because the scripts folder is formed from it.
void SetBlockFields(GlobalVariables *gv) {
  // The block keeps a pointer to the constant table, not a copy of it.
  gv->RegionTable = kRegionTable;
  GVInt32(gv, 35080) = 1;
  GVInt32(gv, 36780) = 5;
  GVInt32(gv, 36784) = 6;
  const double ninety = 90.0;
  // Copied as bytes because the destination is known by offset and has no typed member here.
  std::memcpy(reinterpret_cast<char *>(gv) + 37904, &ninety, sizeof ninety);
  std::memset(reinterpret_cast<char *>(gv) + 37912, 0, 8);
  GVInt32(gv, 37948) = 0;
  GVInt32(gv, 37952) = 0;
  GVInt32(gv, 37956) = 0;
  GVInt32(gv, 37960) = 10000000;
  GVInt32(gv, 37964) = -1;
  WFormat(gv->ScriptsFolder, kFolderChars, u"%ls/Scripts", gv->ProductDataFolder);
  gv->TowLineSwitch = 1;
  GVInt32(gv, 66828) = 0;
  GVInt32(gv, 66832) = 0;
  GVInt32(gv, 66836) = 0;
}

// The measurement system selects the five default units and nothing else in this method; heights,
// rates and flags are the same for metric and imperial.
void SetTemplateFields(GlobalVariables *gv, DrawingSettings *t, uint32_t system) {
  ScalingUnitDetails *length = FindDefaultUnit(UNITTYPE_Length, system);
  ScalingUnitDetails *angle = FindDefaultUnit(UNITTYPE_Angle, system);
  ScalingUnitDetails *speed = FindDefaultUnit(UNITTYPE_Speed, system);
  ScalingUnitDetails *time = FindDefaultUnit(UNITTYPE_Time, system);
  ScalingUnitDetails *percent = FindDefaultUnit(UNITTYPE_Percent, system);
  // Drawing, library and reporting lengths all point at the same unit record, so a change made to
  // that record would show in all three.
  t->DrawingUnits = t->LibraryUnits = t->ReportingUnits = length;
  t->LibraryAngularUnits = t->ReportingAngularUnits = angle;
  t->LibrarySpeedUnits = t->ReportingSpeedUnits = speed;
  t->LibraryTimeUnits = t->ReportingTimeUnits = time;
  t->LibraryFifthUnits = t->ReportingFifthUnits = percent;
  // Both conditions are needed: host version 18 with no capability bits gives 0, and so does
  // version 17 with bits set.
  t->UseHostDrawingSettings = gv->HostMajorVersion >= 18 && gv->HostCapabilityBits != 0 ? 1 : 0;
  t->UnitsPerDrawingUnit = 1.0;
  t->DrivingConvention = 1;
  t->PlotConstructionLines = 0;
  t->AutoCheckScale = 1;
  t->PromptScale = 1;
  t->LayeringConvention = 3;
  t->LayeringPromptMode = 0;
  WStrCpy(t->AnimationLayerName, kDrawingSettingsLayerNameChars, u"0");
  WStrCpy(t->MelbrinPathBaseLayerName, kDrawingSettingsLayerNameChars, u"OST#");
  t->ProjectTitle[0] = 0;
  t->ProjectNotes[0] = 0;
  t->VehicleLabelHeight = 1000000;
  t->PathLabelHeight = 500000;
  t->AnimationSetViewAngle = 1;
  t->AnimationSetViewOnlyWhenNotDefined = 1;
  t->AnimationViewAngle = 30;
  t->AnimationRevertOnClose = 1;
  t->AnimationPerspectiveMode = 1;
  t->AnimationImageStyle = 6;
  t->AnimationHideAllLayersDuringAnimation = 1;
  t->AnimationEnableAccelerationAndDeceleration = 1;
  t->AnimationAccelerateAtStartOfPath = 1;
  t->AnimationDecelerateAtEndOfPath = 1;
  t->AnimationAccelerateAndDecelerateAtPauses = 1;
  t->AnimationRateOfAcceleration = 1000000;
  t->AnimationRateOfDeceleration = 1750000;
  t->Animation3DBlocks = 0;
  t->SurfaceConstructionFlags = 4297985;
  t->LinageSolution = 0;
}

void SetModelSettings(PathModel *m, uint32_t system) {
  m->LimitSteeringMode = 0;
  m->LimitSteeringLockRatePercent = 8000;
  m->LimitSteeringPercent = -8000;
  m->LimitSteeringAngle = 30000;
  m->LimitSteeringRadius = 10000000;
  m->LimitSteeringRadiusBasis = -1;
  m->LimitArticMode = 0;
  m->LimitArticPercent = -8000;
  m->LimitArticAngle = 45000;
  m->StorageInterval = 250000;
  m->MaxDriveToError = 100;
  m->MaxPathSectionLength = 250000000;
  m->MaxOverturnAngle = 45000;
  // The two arrays are read side by side: offset 0 gets type 11 with value 5.0, offset 1 gets type
  // 20 with value 2.5.
  const int32_t offsetTypes[2] = {11, 20};
  const double values[2] = {5.0, 2.5};
  for (int32_t i = 0; i < 2; ++i) {
    m->PathUnitOffsetType[i] = offsetTypes[i];
    m->PathUnitNumber[i] = -1;
    m->PathUnitOffsetX[i] = m->PathUnitOffsetY[i] = m->PathUnitOffsetZ[i] = 0;
    m->PathUnitOffsetLeft[i] = m->PathUnitOffsetRight[i] = 0;
    m->PathUnitOffsetDirection[i] = m->PathUnitOffsetTypePosition[i] = 0;
    SteeringAndPathUnitOffsetDetails &g = m->SteeringAndPathUnitOffset[i];
    g.SelectedMode = 1;
    // The number is stored together with its unit and is not converted, so 5.0 means five of
    // whichever default unit the system gives. The same number also serves as the distance below.
    g.SpeedInUnits = values[i];
    g.SpeedUnits = FindDefaultUnit(UNITTYPE_Speed, system);
    g.LtoLDistanceInUnits = values[i];
    g.LtoLUnits = FindDefaultUnit(UNITTYPE_Length, system);
  }
  m->LimitForDynamics = 0;
  m->DynamicsReference = -6;
  m->DynamicsContext = -91;
  m->DynamicsFlags = 47;
  m->DynamicsSideFrictionFactor = 0;
  m->DynamicsSuperElevation = 0;
  m->DynamicsMinSpeed = 0;
  m->DynamicsMinRadius = 0;
}

void SetPathGraphics(DrawingSettings *t, PathGraphicDetails *g) {
  // Releasing comes first, before the header and attributes are written again, so that the new
  // values are not lost to the release.
  ReleasePathGraphics(g);
  g->Header.StructID = STRUCTID_PathGraphicDetails;
  g->Header.Self = g;
  SetPathGraphicsAttribTypeFlags(g);
  g->Flags = 1;
  Set(t, &g->PathAttributes, {257, 5, 20});
  Set(t, &g->ErroredPathAttributes, {1, 1, 16});
  Set(t, &g->WarningSymbolAttributes, {1, 2, 2});
  Set(t, &g->PathMaximumAttributes, {1793, 7, 7});
  // The one set on line type 2.
  Set(t, &g->TowLineAttributes, {769, 4, 4}, 2);
  Set(t, &g->SectionMarkerAttributes, {1, 4, 19});
  Set(t, &g->ModelMarkerAttributes, {1, 4, 19});
  Set(t, &g->NoseAttributes, {513, 6, 6});
}

// Creates 27 service sub-reports and then the 19 table rows. SetMissingSubReportSource later walks
// this list, so what is added here also goes there.
void SetDefaultMainReport(DrawingSettings *t, MainReport *report) {
  ResetReport(report, true);
  for (int32_t code : kServiceCodes) AddServiceSubReport(t, report, code, 0);
  for (const SubReportDefault &row : kMainReportRows) AddDefaultSubReport(t, report, row, false);
}

void SetPreviewReport(GlobalVariables *gv, DrawingSettings *t) {
  MainReport *preview = &gv->PreviewReport;
  ResetReport(preview, true);
  // Cleared before filling, so that a slot whose entry finds no row reads as null instead of
  // keeping a pointer from an earlier call.
  for (SubReport_Header *&p : gv->PreviewSubReports) p = nullptr;
  for (int32_t code : kServiceCodes) AddServiceSubReport(t, preview, code, 1);
  for (const PreviewEntry &e : kPreviewOrder) {
    // The origin has no row in the main table, so it is picked out before the lookup.
    const SubReportDefault *row = e.kind == STRUCTID_SubReport_Origin ? &kPreviewOrigin : MainRow(e.kind, e.shapeGroupType);
    if (!row) continue;
    SubReport_Header *s = AddDefaultSubReport(t, preview, *row, true);
    // Entries with -1, here kind 516, are created in the preview but have no pointer in the block.
    if (e.pointer >= 0) gv->PreviewSubReports[e.pointer] = s;
  }
}

void SetMissingSubReportSource(GlobalVariables *gv, DrawingSettings *t) {
  MainReport *source = &gv->MissingSubReportSource;
  // Left untitled, and its flags stay as the initialisation set them.
  ResetReport(source, false);
  for (auto *s = static_cast<const SubReport_Header *>(t->DefaultMainReportSettings.SubReports.Head); s;
       s = NextRecord(s))
    AddSubReport(0, t, source, s);
}

}  // namespace

// Without a block nothing is set, and the result is 1 in that case as well.
int32_t SetDefaultSettings(int32_t measurementSystem) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return 1;
  DrawingSettings *t = &gv->TemplateDrawingSettings;
  // Just the value 2 selects imperial; any other number, 0 or 1 for example, gives metric.
  const uint32_t system = measurementSystem == 2 ? MEASURE_Imperial : MEASURE_Metric;
  GetLoadedLineWeights(t);
  GetLoadedLineTypes(t);
  SetBlockFields(gv);
  SetDefaultINISettings();
  SetTemplateFields(gv, t, system);
  SetModelSettings(&t->DefaultModelSettings, system);
  SetPathGraphics(t, &t->DefaultPathGraphicSettings);
  SetDefaultMainReport(t, &t->DefaultMainReportSettings);
  SetPreviewReport(gv, t);
  // Has to follow SetDefaultMainReport, whose finished list it reads; run earlier, it would pick
  // up an empty or outdated one.
  SetMissingSubReportSource(gv, t);
  return 1;
}
