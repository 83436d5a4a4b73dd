/*
** Report processing and path graphics (see RPT_REPHNDLR.h).
**
** The tables (draw-order values, built-in preview bits, what each kind asks of GetShapeOutLine) are
** data in the order their source gives. A draw hands the current attribute record's cached outlines to
** DrawReportOutlines with the positions and modes set for that one draw (DrawModes below); every mode
** field is set afresh for every draw so that nothing leaks from one sub-report into the next.
*/
#include "rpt/RPT_REPHNDLR.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_WarningSymbols.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEP.h"
#include "dwg/DWG_gengrip.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "rpt/RPT_clearance.h"
#include "rpt/RPT_drawAtbs.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr const char *kSource = "rpt/RPT_REPHNDLR";

// Draw level bits (values).
constexpr uint32_t kLevelGraphics1 = 1, kLevelGraphics2 = 2, kLevelEnvelopes = 4, kLevelDiscrete = 8,
                   kLevelGraphsAndProfile = 16, kLevelLoci = 32, kLevelSpaced = 64;
// 124 is the sum of the five report bits 4, 8, 16, 32 and 64. 127 adds the two path-graphics bits
// 1 and 2, which ProcessPathGraphics tests for itself.
constexpr uint32_t kLevelMainReports = 124, kLevelEverything = 127;
// The outline value that marks a draw re-entered from the outline hook.
constexpr int16_t kOutlineHookMark = 1234;
// Positions: the start only (override while editing one report or previewing the path's own words),
// the end, start and end.
constexpr uint32_t kStartOnly = 256, kEndOnly = 512, kStartAndEnd = 0x300;

// ---- Tables -------------------------------------------------------------------------------------

struct KindOrder {
  int32_t kind, value;
};
// Larger values rank first, because SubReportRank counts the shown siblings whose value is larger.
// Kind 512 at -100 therefore comes ahead of kind 509 at -500.
const KindOrder kDrawOrderByKind[] = {
    {508, -600}, {509, -500}, {510, -200}, {511, -300}, {512, -100}, {513, -400},
    {514, -700}, {515, -800}, {516, -850}, {517, -550},
};
// The values here run from -10100 down to -11600, below those of the table by kind, so outline
// sub-reports rank after the kinds listed there.
const KindOrder kDrawOrderByShapeGroup[] = {
    {-23, -11600}, {-22, -11500}, {-21, -11400}, {-13, -10800}, {-12, -10300}, {-11, -10400}, {-9, -10200},
    {-8, -11200},  {-7, -11100},  {-6, -11000},  {-5, -10700},  {-4, -10600},  {-3, -10500},  {-2, -10900},
    {-1, -10100},
};

// The built-in preview sub-reports: the flag word (0 the first, 1 the second), its bit and the index
// of the block's preview sub-report pointer (-1: every service report of the preview report; the body
// outline's pointer is chosen by the path).
struct PreviewRow {
  int32_t word;
  uint32_t bit;
  int32_t pointer;
};
// Rows are processed from top to bottom, so their order is the drawing order. Pointers 14 and 16
// have no row: the profile is run by BuiltInProfile, and 16 takes the place of 0 when the path
// uses vertical clearance.
const PreviewRow kPreviewRows[] = {
    {0, 0x1, 0},     {0, 0x2, 1},     {0, 0x4, 2},     {0, 0x8, 3},      {0, 0x10, 4},     {0, 0x20, 5},
    {0, 0x40, 6},    {0, 0x80, 7},    {0, 0x100, 8},   {0, 0x200, 9},    {0, 0x400, 10},   {0, 0x800, 11},
    {0, 0x1000, 12}, {0, 0x2000, 13}, {1, 0x4, 15},    {0, 0x10000, 18}, {0, 0x20000, -1},
};
constexpr int32_t kPreviewBodyOutline = 0, kPreviewBodyOutlineVertical = 16, kPreviewProfile = 14;
// Words are counted from one in the remarks on this line and the next: this bit is tested in
// words[0], the following two in words[1]. PreviewRow::word counts from zero.
constexpr uint32_t kPreviewProfileOnly = 0x4000;                       // word 1
constexpr uint32_t kPreviewGraphics = 0x1, kPreviewSimplifiedProfile = 0x2;  // word 2

// ---- Small helpers ------------------------------------------------------------------------------

bool Drawn(const ReportAttribDetails &r) { return (r.ReportFlags & 1) != 0; }
// Reports and sub-reports carry their visibility in bit 0 of Flags, attribute records in bit 0 of
// ReportFlags, which Drawn tests. A sub-report can be shown while some of its records are not
// drawn.
bool Shown(uint32_t flags) { return (flags & 1) != 0; }
int32_t Kind(const SubReport_Header *s) { return SubReportKind(s); }
PathSection *FirstSection(PathHeader *p) { return static_cast<PathSection *>(p->Sections.Head); }

// EngineRecord wins over CurrentObject when both are set. The StructID is compared before the
// cast, so an object of another kind gives null, and callers take that as having no path to work
// on.
PathHeader *ContextPath(DoFuncData *context) {
  void *object = context->EngineRecord ? static_cast<void *>(context->EngineRecord) : context->CurrentObject;
  if (!object || RecordHeader(object)->StructID != STRUCTID_PathHeader) return nullptr;
  return static_cast<PathHeader *>(object);
}

// The list is reset after its release because the head would otherwise still point at freed
// memory, and ProcessMainReport and ProcessReports both call this during one run.
void FreeScratchList(DoFuncData *context) {
  ReleaseListMemory(context->ReportScratchList.Head, nullptr, kSource, __LINE__);
  context->ReportScratchList = LinkedList{};
}

// Makes record the current attribute record (its first entry current).
void SetCurrent(DoFuncData *context, ReportAttribDetails *record) {
  // Attributes points into the record, so the two fields have to change together. The record must
  // outlive its time as the current one; DrawDragMarker, which uses a local record, clears it
  // before returning.
  context->AttributeSet = record;
  context->Attributes = record ? &record->Attribute[0] : nullptr;
}

// The positions and modes of one draw; everything not named is off.
struct DrawModes {
  uint32_t positions = 0;
  int32_t spacedMode = 0;
  double spacing = 0.0;
  int32_t envelope = 0, pathLine = 0, errored = 0;
  // Borrowed from a sub-report. It is needed for the one draw and cleared with the other modes
  // afterwards.
  const LinkedList *offsets = nullptr;
};
void SetModes(DoFuncData *context, const DrawModes &m) {
  context->PositionFlags = m.positions;
  context->SpacedMode = m.spacedMode;
  context->SpacingDistance = m.spacing;
  context->EnvelopeMode = m.envelope;
  context->PathLineMode = m.pathLine;
  context->ErroredMode = m.errored;
  context->DiscreteOffsetList = m.offsets;
}
// Draws the current attribute record's outlines with the modes, and turns them all off again.
int32_t DrawCurrent(DoFuncData *context, const DrawModes &m) {
  // The modes go into the context before the draw and are cleared after it whatever the status.
  // Callers treat 1 as permission to go on and pass other values up; an abort raised during the
  // draw is turned into 0, even if the draw itself returned 1.
  SetModes(context, m);
  const int32_t status = DrawReportOutlines(context, context->AttributeSet ? context->AttributeSet->Outlines : nullptr);
  SetModes(context, DrawModes{});
  return context->Aborted ? 0 : status;
}

// Sets the rebuild flag of each record given.
void MarkRebuild(std::initializer_list<ReportAttribDetails *> records) {
  // Null entries are skipped. The flag makes CacheValid refuse the record's outlines until
  // PrepareSubReportOutlines has rebuilt them and cleared it.
  for (ReportAttribDetails *r : records)
    if (r) r->Rebuild = 1;
}
void MarkEnvelopeRecords(SubReportEnvelopes *e) {
  if (e) MarkRebuild({&e->LociAttributes, &e->EnvelopeAttributes, &e->EnvelopeOffset1Attributes, &e->EnvelopeOffset2Attributes});
}

// Appends outlines of kind to the record's list.
void AddOutlines(PathHeader *path, SubReport_Header *subReport, int32_t kind, int32_t mode, ObjectMapEntry *const *groups,
                 const char16_t *text, ShapeOutlines **outlines, int32_t unitSelector = 0, int32_t textHeight = 0,
                 int32_t tableTextHeight = 0) {
  GetShapeOutLine(path, subReport, nullptr, unitSelector, textHeight, tableTextHeight, kind, mode, groups, text, outlines);
}

// The wheels (and the noses of a towing vehicle) added to a body or chassis outline.
void AddBodyExtras(DoFuncData *context, PathHeader *path, SubReport_Header *s, uint32_t options, ObjectMapEntry *const *groups,
                   ShapeOutlines **o) {
  // The bits come from the sub-report's outline flags: 2 adds wheels, 1 the noses and 16 the
  // steering indicator. Noses also need bit 0 of the vehicle's capability. Preview and the
  // simplified option swap the wheels for outline kind -22.
  if (options & 2)
    AddOutlines(path, s, (context->SimplifiedWheelsOption || context->PathPreview) ? -22 : OUTLINE_Wheels, 0, nullptr, nullptr, o);
  if ((options & 1) && path->SpineVehicle && (path->SpineVehicle->SpineVehicleCapability & 1)) {
    AddOutlines(path, s, OUTLINE_NoseForward, 0, nullptr, nullptr, o);
    AddOutlines(path, s, OUTLINE_NoseReverse, 0, nullptr, nullptr, o);
  }
  if (options & 16) AddOutlines(path, s, OUTLINE_SteeringIndicator, 0, groups, nullptr, o);
}

// The shape-group entries of an array, null-terminated, for GetShapeOutLine.
std::vector<ObjectMapEntry *> GroupList(const OutlineShapeGroup *array) {
  std::vector<ObjectMapEntry *> out;
  // The first null Entry ends the array, and the bound covers a scan that meets none. The null
  // pushed after the loop is there for an empty array too, so the vector's data can be passed on
  // as a terminated list.
  for (int32_t i = 0; i < kMaxOutlineIDs && array[i].Entry; ++i) out.push_back(array[i].Entry);
  out.push_back(nullptr);
  return out;
}

// One ID in either list is enough to switch the whole sub-report from selection by shape-group
// type to selection by ID.
bool NamesIDs(const SubReportOutlineLists *lists) {
  return OutlineIDCount(lists->OutlineOMID) > 0 || OutlineIDCount(lists->DetailedOutlineOMID) > 0;
}
// An ID of 0 ends the list, so 0 itself is never found.
bool ListHolds(const int32_t *ids, int32_t id) {
  for (int32_t i = 0; i < kMaxOutlineIDs && ids[i]; ++i)
    if (ids[i] == id) return true;
  return false;
}

// Walks the shape groups of the path's library units, the last spine unit first, one library unit
// once (at its last spine unit): calls visit(unit index, group entry, group row).
template <typename Visit>
void ForEachUnitShapeGroup(PathHeader *path, Visit visit) {
  // Without a vehicle or its library the visitor is not called, and callers see an empty result.
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  LibraryFileDetails *library = path ? path->VehicleData : nullptr;
  if (!v || !library) return;
  SpineUnit *units = SpineVehicleUnits(v);
  for (int32_t u = v->NumberOfSpines - 1; u >= 0; --u) {
    // The comparison is with the following unit, so a run of equal units is visited once, at its
    // rear end. For unit IDs 7, 7, 9 the visits are index 2 (9) and index 1 (7), and index 0 is
    // skipped.
    if (u + 1 < v->NumberOfSpines && units[u + 1].UnitOMID == units[u].UnitOMID) continue;
    ObjectMapEntry *unitEntry = GetSpineUnitsOMEntry(library, &units[u]);
    if (!unitEntry) continue;
    for (ObjectMapEntry *g = GetNextOrderedChild(library, unitEntry, 1, STRUCTID_ShapeGroup, nullptr); g;
         g = GetNextOrderedChild(library, unitEntry, 1, STRUCTID_ShapeGroup, g))
      if (g->Object) visit(u, g, static_cast<ShapeGroup *>(g->Object));
  }
}

// Resolves the sub-report's shape groups into its run-time arrays. Returns whether anything changed.
bool ResolveShapeGroups(PathHeader *path, SubReport_Header *s, SubReportOutlineLists *lists) {
  // Groups are first gathered per unit, then written into the fixed arrays in visiting order.
  // Comparing old and new contents during the write tells the caller whether cached outlines built
  // from these groups are out of date.
  const int32_t units = path->SpineVehicle ? path->SpineVehicle->NumberOfSpines : 0;
  std::vector<std::vector<OutlineShapeGroup>> outline(units), detailed(units);
  std::vector<int32_t> order;  // the units met, last first
  const bool ids = NamesIDs(lists);
  ForEachUnitShapeGroup(path, [&](int32_t u, ObjectMapEntry *entry, ShapeGroup *group) {
    // The walk finishes one unit before it moves to the next, so comparing with the last entry is
    // enough to record a unit once.
    if (order.empty() || order.back() != u) order.push_back(u);
    const int32_t id = entry->General.ID;
    // With IDs the group's type plays no part, and a group named in both lists goes into both
    // arrays. Without IDs the type decides, and a sub-report of type -2 also collects groups of
    // type -13 as its detailed outlines.
    if (ids) {
      if (ListHolds(lists->OutlineOMID, id)) outline[u].push_back({entry, u});
      if (ListHolds(lists->DetailedOutlineOMID, id)) detailed[u].push_back({entry, u});
    } else {
      if (group->General.TypeID == s->ShapeGroupTypeID) outline[u].push_back({entry, u});
      if (s->ShapeGroupTypeID == -2 && group->General.TypeID == -13) detailed[u].push_back({entry, u});
    }
  });
  bool anyOutline = false, anyDetailed = false;
  for (int32_t u : order) {
    anyOutline = anyOutline || !outline[u].empty();
    anyDetailed = anyDetailed || !detailed[u].empty();
  }
  // This applies to selection by type when both sorts were found somewhere. If unit 1 has a plain
  // and a detailed group but unit 0 a plain one alone, unit 0's plain group is also used as its
  // detailed one. Otherwise unit 0 would drop out of the detailed drawing.
  if (!ids && anyOutline && anyDetailed)
    for (int32_t u : order) {
      if (outline[u].empty() && !detailed[u].empty()) outline[u] = detailed[u];
      else if (detailed[u].empty() && !outline[u].empty()) detailed[u] = outline[u];
    }
  bool changed = false;
  auto store = [&](std::vector<std::vector<OutlineShapeGroup>> &perUnit, OutlineShapeGroup *array) {
    int32_t n = 0;
    for (int32_t u : order)
      for (const OutlineShapeGroup &g : perUnit[u]) {
        if (n >= kMaxOutlineIDs) break;  // the arrays hold 500 groups and their terminator
        changed = changed || array[n].Entry != g.Entry || array[n].UnitIndex != g.UnitIndex;
        array[n++] = g;
      }
    // Catches a list that became shorter: with three old groups and two new ones, slot 2 still
    // holds the third. The test has to come before the terminator overwrites that slot.
    changed = changed || array[n].Entry != nullptr;
    array[n] = OutlineShapeGroup{nullptr, 0};
    return n;
  };
  const int32_t outlines = store(outline, lists->Outlines);
  store(detailed, lists->DetailedOutlines);
  // Having no outline groups is reported as a change even when the arrays were empty before, so
  // the records are marked for rebuilding again.
  return changed || outlines == 0;
}

// Builds the record's outlines for the sub-report (step 3 of the preparation).
void BuildSubReportOutlines(DoFuncData *context, PathHeader *path, SubReport_Header *s, uint32_t options,
                            int32_t forEnvelope, ShapeOutlines **o) {
  // Appends the outlines for the sub-report's kind to o. Combinations that have nothing to show
  // return without adding, which leaves the record's outlines null; the draw is then handed null.
  const int32_t kind = Kind(s);
  const bool vertical = path->VerticalClearance != 0;
  std::vector<ObjectMapEntry *> groups{nullptr};
  if (SubReportOutlineLists *lists = (kind >= 506 && kind <= 511 && kind != 510) ? SubReportOutlines(s) : nullptr) {
    const bool hasDetailed = lists->DetailedOutlines[0].Entry != nullptr;
    const bool hasOutline = lists->Outlines[0].Entry != nullptr;
    // Detailed groups are used when there are some, unless plain ones exist as well and either an
    // envelope is being built or option bit 32 is set. With both sorts present, options 0 outside
    // an envelope gives the detailed groups and options 32 the plain ones.
    const bool useOutline = !hasDetailed || (hasOutline && (forEnvelope || (options & 32)));
    groups = GroupList(useOutline ? lists->Outlines : lists->DetailedOutlines);
  }
  ObjectMapEntry *const *g = groups.data();
  switch (kind) {
    case STRUCTID_SubReport_OutlineWithLoci:
    case STRUCTID_SubReport_OutlineWithoutLoci: {
      // Type -4 goes with vertical clearance and the other types with the plan view. A sub-report
      // of the wrong sort for the path adds nothing here.
      if (vertical) {
        if (s->ShapeGroupTypeID != -4) return;
        AddOutlines(path, s, OUTLINE_Elevation, forEnvelope, g, nullptr, o);
        if (!forEnvelope && (options & 2)) AddOutlines(path, s, OUTLINE_ElevationAxles, 0, nullptr, nullptr, o);
        return;
      }
      if (s->ShapeGroupTypeID == -4) return;
      const SubReportEnvelopes *e = SubReportEnvelopeDetails(s);
      // Critical points take the place of the plan body when three things hold: the outline is for
      // an envelope, the kind has loci, and bit 4 of the sub-report's own EnvelopeFlags is set.
      const bool critical = forEnvelope && kind == STRUCTID_SubReport_OutlineWithLoci && e && (e->EnvelopeFlags & 4);
      AddOutlines(path, s, critical ? OUTLINE_CriticalPoints : OUTLINE_PlanBody, forEnvelope, g, nullptr, o);
      if (s->ShapeGroupTypeID == -2 && !forEnvelope) AddBodyExtras(context, path, s, options, g, o);
      return;
    }
    case STRUCTID_SubReport_Chassis:
      // The choice between -31 and -10 reads the context's EnvelopeFlags, so callers must store
      // the flags there before they prepare these outlines.
      if (vertical) AddOutlines(path, s, OUTLINE_ElevationAxles, forEnvelope, nullptr, nullptr, o);
      else if (forEnvelope) AddOutlines(path, s, (context->EnvelopeFlags & 8) ? -31 : -10, 1, nullptr, nullptr, o);
      else {
        AddOutlines(path, s, OUTLINE_Chassis, 0, nullptr, nullptr, o);
        // The mask drops bit 16, because the steering indicator is added separately below and
        // would otherwise be added twice.
        AddBodyExtras(context, path, s, options & 3, nullptr, o);
        if (options & 16) AddOutlines(path, s, OUTLINE_SteeringIndicator, 0, nullptr, nullptr, o);
      }
      return;
    case STRUCTID_SubReport_Symbols:
      if (forEnvelope) return;
      AddOutlines(path, s, OUTLINE_ForwardArrow, 0, nullptr, nullptr, o);
      AddOutlines(path, s, OUTLINE_ReverseArrows, 0, nullptr, nullptr, o);
      return;
    case STRUCTID_SubReport_Text: {
      if (forEnvelope) return;
      auto *text = reinterpret_cast<SubReport_Text *>(s);
      // Which label is used depends on the current attribute record, so SetCurrent has to come
      // before the preparation. The discrete record gives the vehicle-name kind with its own
      // label, any other record the spaced label.
      const bool discrete = context->AttributeSet == &s->DiscreteOutlineAttributes;
      const sChar *label = discrete ? text->DiscreteOutlineLabel : text->SpacedOutlineLabel;
      AddOutlines(path, s, discrete ? OUTLINE_VehicleName : OUTLINE_TextLabel, 0, nullptr, label ? sCharPtr(label) : nullptr, o);
      return;
    }
    case STRUCTID_SubReport_Origin:
      AddOutlines(path, s, OUTLINE_Origin, forEnvelope, nullptr, nullptr, o);
      return;
    case STRUCTID_SubReport_SafetyBox:
      AddOutlines(path, s, OUTLINE_SafetyBox, forEnvelope, nullptr, nullptr, o);
      return;
    case STRUCTID_SubReport_Profile: {
      auto *profile = reinterpret_cast<SubReport_Profile *>(s);
      // For the profile forEnvelope means the picture of the vehicle itself, in plan for type -2
      // and in elevation otherwise. The call without it builds the dimensions and the table around
      // that picture.
      if (forEnvelope) {
        if (s->ShapeGroupTypeID == -2) {
          AddOutlines(path, s, OUTLINE_PlanBody, 1, g, nullptr, o);
          AddOutlines(path, s, (context->SimplifiedWheelsOption || context->PathPreview) ? -22 : OUTLINE_Wheels, 0, nullptr,
                      nullptr, o);
        } else {
          AddOutlines(path, s, OUTLINE_ElevationAxles, 1, nullptr, nullptr, o);
          AddOutlines(path, s, OUTLINE_Elevation, 1, g, nullptr, o);
          AddOutlines(path, s, OUTLINE_OverallLength, 1, nullptr, nullptr, o);
        }
        return;
      }
      if (context->ProfileSimplified || (profile->DisplayFlags & 1)) {
        // The simplified profile passes unit selector 0 and the full one 1. It also gets here when
        // display bit 1 is off, but the enclosing outline still depends on bit 2.
        AddOutlines(path, s, OUTLINE_Profile, 0, g, nullptr, o, context->ProfileSimplified ? 0 : 1,
                    profile->DimentionTextHeight, profile->DetailsTextHeight);
        if (profile->DisplayFlags & 2)
          AddOutlines(path, s, OUTLINE_Enclosing, 0, g, nullptr, o, 0, profile->DimentionTextHeight, profile->DetailsTextHeight);
      }
      return;
    }
    default:
      return;
  }
}

// Whether the record's cached outlines may be used as they are.
bool CacheValid(DoFuncData *context, PathHeader *path, const ReportAttribDetails *r, uint32_t options) {
  // Reuse needs existing outlines, no rebuild flag, an unchanged library counter and the same
  // option bits as at the last build. A record whose build gave nothing has null outlines and is
  // tried again on the next call.
  if (context->NoOutlineReuse || !r->Outlines || r->Rebuild) return false;
  const int32_t stamp = path->VehicleData ? path->VehicleData->CurrentIDCounter : 0;
  return r->Outlines->LibraryStamp == stamp && r->Outlines->CallerFlags == options;
}

// The rank of the sub-report among the shown sub-reports of its main report; first without one.
int32_t SubReportRank(DoFuncData *context, MainReport *report, SubReport_Header *s) {
  // Without a main report the rank is 0. Otherwise it is the number of shown siblings that come
  // ahead, so sub-reports with equal value and equal shape-group order share a rank.
  if (!report) return 0;
  const int32_t value = GetSubReportDrawOrderValue(s);
  int32_t group = -1, rank = 0;
  for (auto *o = static_cast<SubReport_Header *>(report->SubReports.Head); o; o = NextRecord(o)) {
    if (o == s || !Shown(o->Flags)) continue;
    const int32_t v = GetSubReportDrawOrderValue(o);
    if (v > value) {
      ++rank;
    } else if (v == value) {
      // The sub-report's own shape-group order is worked out at the first tie, since it needs a
      // walk over the library. With values -100, -500 and -500 and orders 3 and 1 for the tied
      // pair, the ranks are 0, 1 and 2.
      if (group < 0) group = GetSubReportShapeGroupOrder(context, s);
      if (GetSubReportShapeGroupOrder(context, o) > group) ++rank;
    }
  }
  return rank;
}

// Whether any object attribute of the path's units passes the service report's type filter.
bool ServiceReportSelects(PathHeader *path, SubReport_Header *s) {
  // The search ends at the first attribute that passes. Units without a library entry are skipped,
  // and a path lacking a vehicle or library selects nothing.
  const int32_t filter = reinterpret_cast<SubReport_ServiceReport *>(s)->ObjectAttribTypeID;
  SpineVehicle *v = path->SpineVehicle;
  if (!v || !path->VehicleData) return false;
  for (int32_t u = v->NumberOfSpines - 1; u >= 0; --u) {
    ObjectMapEntry *entry = GetSpineUnitsOMEntry(path->VehicleData, &SpineVehicleUnits(v)[u]);
    auto *unit = entry ? static_cast<Unit *>(entry->Object) : nullptr;
    if (!unit) continue;
    for (auto *a = static_cast<ObjectAttrib *>(unit->ObjectAttribs.Head); a; a = NextRecord(a)) {
      if (ObjectAttribTypePasses(filter, a->Data.ObjectAttribTypeID)) return true;
    }
  }
  return false;
}

// The spacing of spaced outlines (drawing units).
double SpacedDistance(PathHeader *path, const SubReport_Header *s) {
  // With bit 64 the nominal distance is in thousandths of the vehicle's overall length: 250 on a
  // vehicle 12 units long gives 3. Without a vehicle the length counts as 0.
  if (s->SpacedOutlineFlags & 64)
    return double(s->SpacedOutlineNominalDistance) * (path->SpineVehicle ? path->SpineVehicle->OverallLength : 0.0) / 1000.0;
  return double(s->SpacedOutlineNominalDistance) * ReportDistanceFactor(path);
}

int32_t DrawSpacedOutlines(DoFuncData *context, ShapeOutlineExtents *extents, PathHeader *path, SubReport_Header *s) {
  // The record must be current before the preparation, because PrepareSubReportOutlines builds
  // into context->AttributeSet rather than into a record passed to it.
  SetCurrent(context, &s->SpacedOutlineAttributes);
  PrepareSubReportOutlines(context, extents, s, s->SpacedOutlineFlags, 0);
  DrawModes m;
  m.spacedMode = (s->SpacedOutlineFlags & 16) ? 2 : 1;
  m.spacing = SpacedDistance(path, s);
  return DrawCurrent(context, m);
}

// The body of ProcessSubReport from its step 2 on; the caller restores the context.
int32_t ProcessSubReportSteps(DoFuncData *context, ShapeOutlineExtents *extents, MainReport *report,
                              SubReport_Header *outlineSub, SubReport_Header *s, PathHeader *path) {
  // Marks outdated outlines and resolves the shape groups first, then draws. Graph and profile
  // kinds are finished in their own branches; the others run through envelopes, loci, spaced and
  // discrete outlines as the draw level allows. A status other than 1 ends the sequence.
  const int32_t kind = Kind(s);
  const uint32_t level = context->DrawLevel;
  // A nonzero override replaces the discrete positions and holds back envelopes, loci and spaced
  // outlines, so the vehicle shows at the requested positions alone.
  const uint32_t override = context->OverridePositions;
  SubReportEnvelopes *envelopes = SubReportEnvelopeDetails(s);
  bool resolve = kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_OutlineWithoutLoci ||
                 kind == STRUCTID_SubReport_Profile;
  bool forcedChange = false;
  switch (kind) {
    case STRUCTID_SubReport_Chassis:
      // The kinds marked here do not pass through ResolveShapeGroups, so no change would be
      // noticed for them. Marking the records makes the next preparation build them anew; the
      // chassis has envelope records to mark as well.
      MarkRebuild({&s->DiscreteOutlineAttributes, &s->SpacedOutlineAttributes});
      MarkEnvelopeRecords(envelopes);
      break;
    case STRUCTID_SubReport_Symbols:
    case STRUCTID_SubReport_Text:
    case STRUCTID_SubReport_Origin:
      MarkRebuild({&s->DiscreteOutlineAttributes, &s->SpacedOutlineAttributes});
      break;
    case STRUCTID_SubReport_OutlineWithLoci:
      if (envelopes && Drawn(envelopes->LociAttributes)) envelopes->LociAttributes.Rebuild = 1;
      break;
    case STRUCTID_SubReport_Profile:
      // The type is derived from display bit 4 and has to be set before ResolveShapeGroups, which
      // selects groups by it. The forced change then makes both records rebuild, also when the
      // groups came out the same.
      s->ShapeGroupTypeID = (reinterpret_cast<SubReport_Profile *>(s)->DisplayFlags & 4) ? -2 : -4;
      forcedChange = true;
      break;
    default:
      break;
  }
  if (resolve) {
    SubReportOutlineLists *lists = SubReportOutlines(s);
    // ResolveShapeGroups stands on the left of the || because it must run even when a change is
    // already certain.
    const bool changed = ResolveShapeGroups(path, s, lists) || forcedChange;
    if (changed) {
      MarkRebuild({&s->DiscreteOutlineAttributes, &s->SpacedOutlineAttributes});
      if (kind == STRUCTID_SubReport_OutlineWithLoci) MarkEnvelopeRecords(envelopes);
    }
    const bool empty = lists->Outlines[0].Entry == nullptr;
    // No groups means nothing to draw, which is reported as 1 so the next sub-report still gets
    // its turn. The profile continues without groups, as does an outline with loci under vertical
    // clearance.
    if (empty && kind != STRUCTID_SubReport_Profile && !(kind == STRUCTID_SubReport_OutlineWithLoci && path->VerticalClearance))
      return 1;
  }
  context->MainReport = report;
  context->SubReport = s;
  context->SubReportRank = SubReportRank(context, report, s);

  if (kind == STRUCTID_SubReport_ServiceReport && !ServiceReportSelects(path, s)) return 1;
  if (kind == STRUCTID_SubReport_Clearance && (level & kLevelGraphsAndProfile)) {
    SetCurrent(context, &s->SpacedOutlineAttributes);
    return 1;
  }
  // Bit 0x20000 makes the graph use a list of discrete offsets: its own, or the body outline's if
  // its own is empty and that outline's discrete record is drawn. Bit 64 set here is temporary,
  // since ProcessSubReport restores DiscreteOutlineFlags.
  if (kind == STRUCTID_SubReport_SteeringGraph && (level & kLevelGraphsAndProfile) &&
      (context->ProfileSimplified || Shown(s->Flags))) {
    SetCurrent(context, &s->SpacedOutlineAttributes);
    PrepareSubReportOutlines(context, extents, s, s->SpacedOutlineFlags, 0);
    DrawModes m;
    m.positions = kStartOnly;
    const uint32_t graphData = reinterpret_cast<SubReport_SteeringGraph *>(s)->GraphDataFlags;
    if (graphData & 0x20000) {
      s->DiscreteOutlineFlags |= 64;
      m.offsets = &s->DiscreteOffsets;
      if (!s->DiscreteOffsets.Head && outlineSub && outlineSub != s && Drawn(outlineSub->DiscreteOutlineAttributes))
        m.offsets = &outlineSub->DiscreteOffsets;
    }
    return DrawCurrent(context, m);
  }
  if (kind == STRUCTID_SubReport_Profile && (level & kLevelGraphsAndProfile) &&
      (context->ProfileSimplified || Shown(s->Flags))) {
    // Both profile records widen one set of extents. When the caller passes none, a zeroed local
    // one serves for the two preparations.
    ShapeOutlineExtents local{};
    ShapeOutlineExtents *e = extents ? extents : &local;
    DrawModes m;
    m.positions = kStartOnly;
    int32_t status = 1;
    // The vehicle picture sits in the discrete record and the dimensions with the table in the
    // spaced one. The simplified profile skips the picture and draws the second record alone.
    if (!context->ProfileSimplified) {
      SetCurrent(context, &s->DiscreteOutlineAttributes);
      PrepareSubReportOutlines(context, e, s, s->DiscreteOutlineFlags, 1);
      status = DrawCurrent(context, m);
    }
    if (status != 1) return status;
    SetCurrent(context, &s->SpacedOutlineAttributes);
    PrepareSubReportOutlines(context, e, s, s->SpacedOutlineFlags, 0);
    return DrawCurrent(context, m);
  }
  // These kinds stop here, whether or not their branch above ran, so the envelope and position
  // drawing below does not see them.
  if (kind == STRUCTID_SubReport_Profile || kind == STRUCTID_SubReport_SteeringGraph || kind == STRUCTID_SubReport_Clearance)
    return 1;

  int32_t status = 1;
  const bool envelopeKind = kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_Chassis;
  // One draw serves the envelope and its two offsets. The outlines are built into
  // EnvelopeAttributes even when just an offset is wanted, and EnvelopeDrawn tells the draw which
  // of the three to show.
  if (envelopeKind && envelopes && (level & kLevelEnvelopes) && !override &&
      (Drawn(envelopes->EnvelopeAttributes) || Drawn(envelopes->EnvelopeOffset1Attributes) ||
       Drawn(envelopes->EnvelopeOffset2Attributes))) {
    SetCurrent(context, &envelopes->EnvelopeAttributes);
    // Stored before the preparation because the chassis outline kind depends on bit 8 of this
    // field. The loci step below does the same with LociFlags.
    context->EnvelopeFlags = envelopes->EnvelopeFlags;
    PrepareSubReportOutlines(context, extents, s, 0, 1);
    context->EnvelopeDrawn[0] = Drawn(envelopes->EnvelopeAttributes);
    context->EnvelopeDrawn[1] = Drawn(envelopes->EnvelopeOffset1Attributes);
    context->EnvelopeDrawn[2] = Drawn(envelopes->EnvelopeOffset2Attributes);
    context->EnvelopeSubReport = s;
    DrawModes m;
    m.envelope = 1;
    status = DrawCurrent(context, m);
    context->EnvelopeSubReport = nullptr;
    if (status != 1) return status;
  }
  if (envelopeKind && envelopes && (level & kLevelLoci) && !override && Drawn(envelopes->LociAttributes)) {
    SetCurrent(context, &envelopes->LociAttributes);
    context->EnvelopeFlags = envelopes->LociFlags;
    PrepareSubReportOutlines(context, extents, s, 0, 1);
    status = DrawCurrent(context, DrawModes{});
    if (status != 1) return status;
  }
  const bool spaced = (level & kLevelSpaced) && !override && Drawn(s->SpacedOutlineAttributes);
  // Spaced outlines come before the discrete ones when the context asks for it or the host kind is
  // nonzero, and after them otherwise. The two tests on spacedFirst exclude each other, so they
  // are drawn once.
  const bool spacedFirst = context->SpacedOutlinesFirst || (gGlobals && gGlobals->HostKind != 0);
  if (spaced && spacedFirst) {
    status = DrawSpacedOutlines(context, extents, path, s);
    if (status != 1) return status;
  }
  // An override draws the discrete record even if its own drawn bit is off.
  if ((level & kLevelDiscrete) && (override || Drawn(s->DiscreteOutlineAttributes))) {
    SetCurrent(context, &s->DiscreteOutlineAttributes);
    PrepareSubReportOutlines(context, extents, s, s->DiscreteOutlineFlags, 0);
    DrawModes m;
    m.positions = override ? override : s->DiscreteOutlineFlags;
    // The flag word also carries bits that are not positions, so a word such as 2 alone must not
    // start a draw. The offsets list is attached when the discrete-offsets position is requested.
    if (m.positions & kDiscretePositionFlags) {
      if (m.positions & POSITION_DiscreteOffsets) m.offsets = &s->DiscreteOffsets;
      status = DrawCurrent(context, m);
      if (status != 1) return status;
    }
    // Bit 64 asks for the body outline's positions as well. The current record has not changed, so
    // the same outlines are drawn a second time, at the positions of the other sub-report. With an
    // override this is left out.
    if (!override && outlineSub && outlineSub != s && Drawn(outlineSub->DiscreteOutlineAttributes) &&
        (s->DiscreteOutlineFlags & 64)) {
      DrawModes again;
      again.positions = outlineSub->DiscreteOutlineFlags & kDiscretePositionFlags;
      if (again.positions & POSITION_DiscreteOffsets) again.offsets = &outlineSub->DiscreteOffsets;
      if (again.positions) status = DrawCurrent(context, again);
      if (status != 1) return status;
    }
  }
  if (spaced && !spacedFirst) status = DrawSpacedOutlines(context, extents, path, s);
  return status;
}

// ---- Path graphics -----------------------------------------------------------------------------

// Rebuilds a path-graphics record's outlines of kind (and a second kind) when missing, flagged or
// always.
void PreparePathOutlines(PathHeader *path, ReportAttribDetails *r, bool always, int32_t kind, int32_t second = 0) {
  // The old outlines are released before the new ones are added, since AddOutlines appends to
  // whatever list it is given. A second kind of 0 means there is none.
  if (!always && r->Outlines && !r->Rebuild) return;
  ReleaseShapeOutline(&r->Outlines);
  AddOutlines(path, nullptr, kind, 0, nullptr, nullptr, &r->Outlines);
  if (second) AddOutlines(path, nullptr, second, 0, nullptr, nullptr, &r->Outlines);
  r->Rebuild = 0;
}

// Section or model markers: the record's outlines of kind (rebuilt when missing or flagged) at the
// positions.
int32_t DrawMarkers(DoFuncData *context, PathHeader *path, ReportAttribDetails *record, int32_t kind, uint32_t positions) {
  PreparePathOutlines(path, record, false, kind);
  SetCurrent(context, record);
  DrawModes m;
  m.positions = positions;
  return DrawCurrent(context, m);
}

// The drag marker: the vehicle at the end in the marker's colour, nothing else.
int32_t DrawDragMarker(DoFuncData *context, PathHeader *path) {
  // The record lives on the stack, so it has to leave the context and give up its outlines before
  // the return. Both are done after the draw whatever its status.
  ReportAttribDetails record{};
  record.ReportFlags = 0x200;
  const int32_t kind = path->DragMarkerKind;
  const int32_t colour = kind == 2 ? 0xFF00FF : (kind == 3 || kind == 4) ? 0x0000FF : 0xFFFF00;
  DrawingSettings *settings = context->DrawingSettings;
  for (EntityAttribDetails &e : record.Attribute) {
    SetEntityAttribs(settings, &e, 1, 1000, 1000, 0);
    // Set after SetEntityAttribs, so the marker's colour has the last word over the attributes
    // filled in by that call.
    e.Colour = colour;
  }
  AddOutlines(path, nullptr, kind == 4 ? OUTLINE_DragCrossedSquare : OUTLINE_DragSquare, 0, nullptr, nullptr,
              &record.Outlines);
  SetCurrent(context, &record);
  context->PathGraphicsMark = 0;
  DrawModes m;
  m.positions = kEndOnly;
  const int32_t status = DrawCurrent(context, m);
  SetCurrent(context, nullptr);
  ReleaseShapeOutline(&record.Outlines);
  return status;
}

// A StyleAttrib of the attribute entry for the warning symbols.
StyleAttrib WarningStyle(const EntityAttribDetails &e) {
  StyleAttrib style{};
  style.Flags = 1;
  style.RGB = uint32_t(e.Colour);
  style.LineType = e.LineType;
  style.LineTypeScale = e.LineTypeScale;
  style.LineWeight = e.LineWeight;
  style.LineWeightEntry = e.LineWeightEntry;
  style.LayerName = e.LayerName;
  return style;
}

// The secondary-steering locus of the last unit with secondary steering, along the forward sections of
// the range that have points.
int32_t DrawSecondarySteeringLocus(DoFuncData *context, PathHeader *path) {
  SpineVehicle *v = path->SpineVehicle;
  // The loop keeps the highest index that matches: with nonzero angles at units 0 and 2, unit 2 is
  // used. Without a match, or with shapes excluded, there is nothing to draw and 1 is returned.
  int32_t unit = -1;
  for (int32_t u = 0; v && u < v->NumberOfSpines; ++u)
    if (SpineVehicleUnits(v)[u].MaxVirtualSecondarySteeringAngle != 0.0) unit = u;
  if (unit < 0 || context->ShapeExclusionMask) return 1;
  const double offset = SpineVehicleUnits(v)[unit].EFAxleOffset;
  auto *end = static_cast<PathSection *>(context->SectionRangeEnd);
  for (auto *s = static_cast<PathSection *>(context->SectionRangeStart); s && s != end; s = NextRecord(s)) {
    if (s->Direction != 0 || !s->StartPoint) continue;
    DropsPLineVertexList(&context->FirstLine);
    DropsPLineVertexList(&context->SecondLine);
    // The line begins at the point after the section's start point and ends where the next point
    // belongs to another section. A section that yields no vertices is passed over.
    for (PathPoint *p = NextRecord(s->StartPoint); p && p->Section == s; p = NextRecord(p)) {
      const UnitLocation &l = PathPointUnits(p)[unit];
      // Moves the unit's point along its heading: (10, 5) at angle 0 with offset 2 gives (12, 5).
      sPoint at{l.Point.x + offset * std::cos(l.Angle), l.Point.y + offset * std::sin(l.Angle), l.Point.z};
      if (!context->FirstLine.Add(&at, 0.0, 0, 0, nullptr)) {
        DropsPLineVertexList(&context->FirstLine);
        return -1;
      }
    }
    if (!context->FirstLine.GetFirstVertex()) continue;
    // Filled is turned off for this open line and put back before the status is looked at, so an
    // abort or a failure does not leave it changed.
    const int32_t filled = context->Filled;
    context->Filled = 0;
    const int32_t status = DrawSingleLine(context, 1, nullptr, nullptr);
    context->Filled = filled;
    DropsPLineVertexList(&context->FirstLine);
    if (context->Aborted) return 0;
    if (status != 1) return status;
  }
  return 1;
}

// Draws the path's own graphics in a fixed order: warnings, maxima, path line, error or tow lines,
// markers, then noses. A drag marker or the path-line-only request replaces the sequence and
// returns early.
int32_t PathGraphicsSteps(DoFuncData *context, PathHeader *path, int32_t pathLineOnly) {
  PathGraphicDetails *g = &path->Graphics;
  const uint32_t level = context->DrawLevel;
  SpineVehicle *v = path->SpineVehicle;
  const bool towing = v && (v->SpineVehicleCapability & 1);
  PreparePathOutlines(path, &g->TowLineAttributes, false, OUTLINE_TowLines);
  // The noses are rebuilt on each call, while the tow lines are kept until they are missing or
  // flagged.
  PreparePathOutlines(path, &g->NoseAttributes, true, OUTLINE_NoseForward, OUTLINE_NoseReverse);
  if (path->DragMarkerKind) return DrawDragMarker(context, path);
  if (pathLineOnly) {
    SetCurrent(context, &g->PathAttributes);
    const uint32_t flags = g->PathAttributes.ReportFlags;
    // For this draw bit 0x200 is switched on and 0x100 off, and the saved word is put back
    // afterwards. The drawn bit is not tested, so the path line appears even when the user's
    // settings show nothing.
    g->PathAttributes.ReportFlags = (flags | 0x200) & ~0x100u;
    DrawModes m;
    m.pathLine = 1;
    const int32_t status = DrawCurrent(context, m);
    g->PathAttributes.ReportFlags = flags;
    return status;
  }
  if (!(g->Flags & 1)) return 1;
  int32_t status = 1;
  // An exclusion mask skips everything in this block and leaves just the noses further down.
  if (!context->ShapeExclusionMask) {
    if (level & kLevelGraphics1) {
      if (Drawn(g->WarningSymbolAttributes)) {
        SetCurrent(context, &g->WarningSymbolAttributes);
        const StyleAttrib style = WarningStyle(g->WarningSymbolAttributes.Attribute[0]);
        int32_t rows = 0;
        DrawWarningSymbols(reinterpret_cast<MelbrinCadEntity *>(path), context, &path->HostData.WarningSymbols,
                           GetPathWarningSymbolTypeMap(&rows), GetPathWarningSymbolTestIDMap(&rows), &style, &style, &style);
        if (context->Aborted) return 0;
        // The mark is lowered while the clearance report draws and raised again before the abort
        // test, because the steps after it still count as path graphics.
        context->PathGraphicsMark = 0;
        DrawPathClearanceReport(context);
        context->PathGraphicsMark = 1;
        if (context->Aborted) return 0;
      }
      if (Drawn(g->PathMaximumAttributes)) {
        SetCurrent(context, &g->PathMaximumAttributes);
        for (int32_t kind : {256, 512, 1024, 2048, 4096, 8192}) status = DrawPathMaxima(status, context, kind);
        if (status != 1) return status;
      }
      if (Drawn(g->PathAttributes)) {
        SetCurrent(context, &g->PathAttributes);
        DrawModes m;
        m.pathLine = 1;
        status = DrawCurrent(context, m);
        if (status != 1) return status;
      }
    }
    auto *lastSection = static_cast<PathSection *>(path->Sections.Tail);
    auto *last = static_cast<PathPoint *>(path->Points.Tail);
    // A path counts as errored when it has sections but no points, when its last point has an
    // error bit, or when its last section failed. Its error line then takes the place of the tow
    // lines through the else branch below.
    const bool errored = lastSection && (!last || (last->StatusFlags & kPointErrorBits) || (lastSection->StatusFlags & kSectionFailed));
    if (errored) {
      if ((level & kLevelGraphics1) && Drawn(g->ErroredPathAttributes)) {
        SetCurrent(context, &g->ErroredPathAttributes);
        DrawModes m;
        m.positions = POSITION_ErroredLine;
        m.errored = 1;
        context->PathGraphicsMark = 0;
        status = DrawCurrent(context, m);
        context->PathGraphicsMark = 1;
        if (status != 1) return status;
      }
    } else if ((level & kLevelGraphics2) && gGlobals && gGlobals->TowLineSwitch && !path->TowLineSuppress && towing &&
               Drawn(g->TowLineAttributes)) {
      SetCurrent(context, &g->TowLineAttributes);
      const uint32_t flags = g->TowLineAttributes.ReportFlags;
      // The outlines are drawn with bit 0x100 or when neither bit is set, and the grip lines with
      // bit 0x200. So 0x200 alone gives grip lines without outlines, and both bits give both.
      if ((flags & 0x100) || !(flags & 0x200)) {
        DrawModes m;
        m.positions = kEndOnly;
        status = DrawCurrent(context, m);
        if (status != 1) return status;
      }
      if (flags & 0x200) {
        status = DrawPathOverturnGripLines(context);
        if (status != 1) return status;
      }
    }
    if (level & kLevelGraphics2) {
      // Section markers are held back during a drag and in preview; model markers do not have that
      // condition.
      if (Drawn(g->SectionMarkerAttributes) && !path->HostData.BeingDragged && !context->PathPreview) {
        status = DrawMarkers(context, path, &g->SectionMarkerAttributes, OUTLINE_SectionMarker, POSITION_RequestedPoint);
        if (status != 1) return status;
      }
      if (Drawn(g->ModelMarkerAttributes)) {
        status = DrawMarkers(context, path, &g->ModelMarkerAttributes, OUTLINE_ModelMarker, POSITION_ModelChangeAtRequest);
        if (status != 1) return status;
      }
    }
  }
  if ((level & kLevelGraphics2) && Drawn(g->NoseAttributes) && towing && !path->NoseSuppress) {
    SetCurrent(context, &g->NoseAttributes);
    DrawModes m;
    // An override is cut down to the start and end bits: 256 leaves the nose at the start, and an
    // override with neither bit leaves no position at all.
    m.positions = context->OverridePositions ? (context->OverridePositions & kStartAndEnd) : kStartAndEnd;
    status = DrawCurrent(context, m);
    if (status != 1) return status;
    // The locus uses the nose record that is still current, so it takes its attributes from there
    // and depends on the noses being drawn.
    status = DrawSecondarySteeringLocus(context, path);
  }
  return status;
}

// ---- Report processing steps ---------------------------------------------------------------------

// Sets the section range; false when a dragged path's current drag section is not among its sections.
bool SetSectionRange(DoFuncData *context, PathHeader *path) {
  // Outside a drag the range is the whole path. During a drag it is cut to the dragged section and
  // the one after it, and the direction flags and point count cover those two.
  const bool dragging = path->HostData.BeingDragged != 0;
  if (!dragging) path->CurrentDragSection = nullptr;
  else if (!path->CurrentDragSection) path->CurrentDragSection = FirstSection(path);
  PathSection *first = FirstSection(path);
  context->SectionRangeStart = first;
  context->SectionRangeEnd = nullptr;
  context->HasForward = context->HasReverse = 0;
  // A value of -1 means the drag section has not been met yet. It is set to 0 there and counts the
  // sections after it.
  int32_t points = 0, after = -1;
  bool found = false;
  for (PathSection *s = first; s; s = NextRecord(s)) {
    if (dragging && s == path->CurrentDragSection) {
      found = true;
      context->SectionRangeStart = s;
      context->HasForward = context->HasReverse = 0;
      points = 0;
      after = 0;
    } else if (after >= 0 && ++after == 2) {
      context->SectionRangeEnd = s;
      break;
    }
    if (s->Direction == 0) context->HasForward = 1;
    if (s->Direction == 1) context->HasReverse = 1;
    // A section contributes one point more than its steps. Two sections of 10 and 20 steps give 11
    // + 21, and with the 3 added below the estimate is 35.
    points += s->TotalSteps + 1;
  }
  context->PointCountEstimate = points + 3;
  // A dragged path without sections still returns true; false needs sections among which the drag
  // section was not found.
  return !(dragging && first && !found);
}

// Runs one built-in preview sub-report, forced.
int32_t BuiltIn(DoFuncData *context, SubReport_Header *s, SubReport_Header *outline) {
  if (!s) return 1;
  // The forced call passes over the shown flags of the report and the sub-report, so the preview
  // bits alone decide. A missing sub-report counts as done.
  return ProcessSubReport(context, nullptr, 1, &gGlobals->PreviewReport, outline, s);
}

// A body or chassis preview sub-report drawn with the preview clearance offset as its first envelope
// offset (when the path is in preview and the offset is set).
int32_t BuiltInWithClearance(DoFuncData *context, PathHeader *path, SubReport_Header *s, SubReport_Header *outline) {
  SubReportEnvelopes *e = SubReportEnvelopeDetails(s);
  if (!e || !path->HostData.Preview || gGlobals->PreviewClearanceOffset <= 0) return BuiltIn(context, s, outline);
  // The built-in sub-reports are shared through gGlobals, so the borrowed offset and its drawn bit
  // must be put back after the call, or later previews of other paths would show them.
  const uint32_t flags = e->EnvelopeOffset1Attributes.ReportFlags;
  const int32_t offset = e->EnvelopeOffset1;
  e->EnvelopeOffset1Attributes.ReportFlags |= 1;
  e->EnvelopeOffset1 = gGlobals->PreviewClearanceOffset;
  const int32_t status = BuiltIn(context, s, outline);
  e->EnvelopeOffset1Attributes.ReportFlags = flags;
  e->EnvelopeOffset1 = offset;
  return status;
}

// The profile preview sub-report, its DisplayFlags put back.
int32_t BuiltInProfile(DoFuncData *context, SubReport_Header *outline) {
  SubReport_Header *s = gGlobals->PreviewSubReports[kPreviewProfile];
  if (!s) return 1;
  auto *profile = reinterpret_cast<SubReport_Profile *>(s);
  const int32_t flags = profile->DisplayFlags;
  const int32_t status = BuiltIn(context, s, outline);
  profile->DisplayFlags = flags;
  return status;
}

int32_t BuiltInDrawing(DoFuncData *context, PathHeader *path) {
  SubReport_Header **preview = gGlobals->PreviewSubReports;
  SubReport_Header *outline = preview[path->VerticalClearance ? kPreviewBodyOutlineVertical : kPreviewBodyOutline];
  // A sub-report being edited is drawn alone and forced, without a look at the preview words.
  if (path->CurrentSubReport) return ProcessSubReport(context, nullptr, 1, &gGlobals->PreviewReport, outline, path->CurrentSubReport);
  uint32_t words[2] = {path->PreviewFlags[0], path->PreviewFlags[1]};
  // The path's own words are used if either is nonzero, and then the vehicle is shown at the start
  // unless positions were already overridden. When both are 0 the global words apply and the
  // override stays as it is.
  if (!words[0] && !words[1]) {
    words[0] = gGlobals->PreviewReportFlags[0];
    words[1] = gGlobals->PreviewReportFlags[1];
  } else if (!context->OverridePositions) {
    context->OverridePositions = kStartOnly;
  }
  int32_t status = 1;
  // This bit skips the path graphics and the rows of the table. The simplified profile below can
  // still follow.
  if (words[0] & kPreviewProfileOnly) {
    status = BuiltInProfile(context, outline);
  } else {
    if (words[1] & kPreviewGraphics) status = ProcessPathGraphics(context, 0);
    // Rows whose bit is off are passed over, and a status other than 1 ends the loop before the
    // next row.
    for (const PreviewRow &row : kPreviewRows) {
      if (status != 1) break;
      if (!(words[row.word] & row.bit)) continue;
      if (row.pointer < 0) {
        for (auto *s = static_cast<SubReport_Header *>(gGlobals->PreviewReport.SubReports.Head); s && status == 1; s = NextRecord(s))
          if (Kind(s) == STRUCTID_SubReport_ServiceReport) status = BuiltIn(context, s, outline);
      } else if (row.pointer == kPreviewBodyOutline) {
        if (!outline) continue;
        const uint32_t flags = outline->DiscreteOutlineFlags;
        // Option bit 2 adds wheels to the body outline. It is taken away when the row for bit 0x4
        // is also on. The flag word belongs to a shared sub-report and is restored after the draw.
        if (words[0] & 0x4) outline->DiscreteOutlineFlags &= ~2u;
        // Bit 32 makes BuildSubReportOutlines prefer the plain groups, so clearing it lets the
        // detailed ones through.
        if (context->DetailedOutlineOption) outline->DiscreteOutlineFlags &= ~32u;
        else outline->DiscreteOutlineFlags |= 32u;
        status = BuiltInWithClearance(context, path, outline, outline);
        outline->DiscreteOutlineFlags = flags;
      } else if (row.pointer == 2) {
        status = BuiltInWithClearance(context, path, preview[2], outline);
      } else {
        status = BuiltIn(context, preview[row.pointer], outline);
      }
    }
  }
  if (status == 1 && (words[1] & kPreviewSimplifiedProfile)) {
    // The profile code reads ProfileSimplified from the context, so the mode is switched on for
    // this one call and then returned to its earlier value.
    const int32_t simplified = context->ProfileSimplified;
    context->ProfileSimplified = 1;
    status = BuiltInProfile(context, outline);
    context->ProfileSimplified = simplified;
  }
  return status;
}

int32_t ProcessReportsSteps(DoFuncData *context, PathHeader *path) {
  HostInterfaceData &host = path->HostData;
  // Editing in a drag with grips alone ends here: no reports, path graphics or section range are
  // worked out.
  if (host.EditedInDrag && host.GripsOnly) {
    context->Attributes = nullptr;
    return DrawMelbrinCadEntityGrips(context, reinterpret_cast<MelbrinCadEntity *>(path));
  }
  if (gGlobals && gGlobals->OutlineHook && host.BeingDragged && path->OutlineValue != 0 &&
      path->OutlineValue != kOutlineHookMark) {
    const int16_t value = path->OutlineValue;
    // The mark makes the condition above false if the hook's drawing comes back into this
    // function, which would otherwise call itself without end. The real value is restored
    // afterwards.
    path->OutlineValue = kOutlineHookMark;
    const int32_t status = DrawPathBasedOnOutlineValue(context, path);
    path->OutlineValue = value;
    return status;
  }
  // A global level of 0 means that nothing is to be drawn, which counts as success. The level has
  // to be set before the steps below, since the report and graphics functions test its bits.
  if (context->UseGlobalDrawLevel) {
    context->DrawLevel = gGlobals ? gGlobals->GlobalDrawLevel : 0;
    if (!context->DrawLevel) return 1;
  } else {
    context->DrawLevel = kLevelEverything;
  }
  if (!SetSectionRange(context, path)) return 1;
  if (!host.EditedInDrag) path->ReportsSuppressed = 0;
  // While a report is being edited it is drawn alone, forced, with the vehicle at the start. A
  // null CurrentSubReport lets the whole report through.
  if (host.EditedInDrag && path->CurrentReport) {
    context->OverridePositions = kStartOnly;
    return ProcessMainReport(context, 1, path->CurrentReport, path->CurrentSubReport);
  }
  int32_t status = 1;
  if (!host.Preview && !context->ShapeExclusionMask && !context->BuiltInReportRequest) {
    status = ProcessPathGraphics(context, CountPathDrawnItems(path) == 0);
    if (status == 1 && !path->ReportsSuppressed)
      for (auto *r = static_cast<MainReport *>(path->MainReports.Head); r && status == 1; r = NextRecord(r))
        status = ProcessMainReport(context, 0, r, nullptr);
    return status;
  }
  // Reached for previews, excluded shapes and built-in requests. The built-in sub-reports come
  // first and the path graphics last, so a failure in the former leaves the latter undrawn.
  if (!path->ReportsSuppressed && !path->DragMarkerKind && gGlobals) {
    status = BuiltInDrawing(context, path);
    if (status != 1) return status;
  }
  if (host.Preview) {
    const int32_t whiskers = DrawSteeringWhiskers(context);
    if (whiskers <= 0) return whiskers;
  }
  return ProcessPathGraphics(context, 0);
}

}  // namespace

// Shape-group types and kinds missing from the tables fall back to a formula that sorts them after
// the listed ones: type 5 gives -15005, and an unlisted kind 530 gives -100530.
int32_t GetSubReportDrawOrderValue(const SubReport_Header *subReport) {
  const int32_t kind = Kind(subReport);
  if (kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_OutlineWithoutLoci) {
    for (const KindOrder &row : kDrawOrderByShapeGroup)
      if (row.kind == subReport->ShapeGroupTypeID) return row.value;
    return -(subReport->ShapeGroupTypeID + 15000);
  }
  for (const KindOrder &row : kDrawOrderByKind)
    if (row.kind == kind) return row.value;
  return -(kind + 100000);
}

// Returns the highest ZOrder among the groups the sub-report names by ID. A sub-report that
// selects by type has no IDs to match and gets 0, as do a missing path and kinds outside the
// range.
int32_t GetSubReportShapeGroupOrder(DoFuncData *context, SubReport_Header *subReport) {
  const int32_t kind = Kind(subReport);
  PathHeader *path = context ? ContextPath(context) : nullptr;
  if (!path || kind < STRUCTID_SubReport_OutlineWithLoci || kind > STRUCTID_SubReport_Profile) return 0;
  const SubReportOutlineLists *lists = SubReportOutlines(subReport);
  if (!lists) return 0;
  int32_t best = 0;
  bool found = false;
  ForEachUnitShapeGroup(path, [&](int32_t, ObjectMapEntry *entry, ShapeGroup *group) {
    const int32_t id = entry->General.ID;
    if (!ListHolds(lists->OutlineOMID, id) && !ListHolds(lists->DetailedOutlineOMID, id)) return;
    // The found flag makes the first match count whatever its value; comparing with the initial 0
    // alone would lose negative orders.
    if (!found || group->ZOrder > best) best = group->ZOrder;
    found = true;
  });
  return best;
}

// Makes sure the current attribute record holds outlines for these options, rebuilding them when
// CacheValid refuses them. Without a context, a record, a path or a sub-report it returns -1;
// otherwise 1, even if the build added nothing.
int32_t PrepareSubReportOutlines(DoFuncData *context, ShapeOutlineExtents *extents, SubReport_Header *subReport,
                                 uint32_t options, int32_t forEnvelope) {
  if (!context) return -1;
  ReportAttribDetails *r = context->AttributeSet;
  PathHeader *path = ContextPath(context);
  if (!r || !path || !subReport) return -1;
  if (!CacheValid(context, path, r, options)) {
    ReleaseShapeOutline(&r->Outlines);
    BuildSubReportOutlines(context, path, subReport, options, forEnvelope, &r->Outlines);
    // CacheValid compares this word on the next call, so preparing the same record with other
    // options leads to a rebuild.
    if (r->Outlines) r->Outlines->CallerFlags = options;
    r->Rebuild = 0;
  }
  // The extents grow and do not shrink, so a caller can pass one structure through several
  // preparations and get their union.
  if (extents && r->Outlines) {
    extents->MaxY = std::fmax(extents->MaxY, r->Outlines->MaxY);
    extents->MaxX = std::fmax(extents->MaxX, r->Outlines->MaxX);
    extents->MinY = std::fmin(extents->MinY, r->Outlines->MinY);
    extents->MinX = std::fmin(extents->MinX, r->Outlines->MinX);
  }
  return 1;
}

// Wraps the drawing steps so that what they change in the context and in the sub-report's discrete
// flags is undone afterwards, also after a failure. Attributes is derived again from the saved
// record.
int32_t ProcessSubReport(DoFuncData *context, ShapeOutlineExtents *extents, int32_t force, MainReport *report,
                         SubReport_Header *outlineSubReport, SubReport_Header *subReport) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ContextPath(context);
  if (!subReport || !path || !(context->DrawLevel & kLevelMainReports)) return 1;
  // Unless forced, both the sub-report and its report must be shown. A hidden one returns 1, so
  // the caller's loop goes on to the next.
  if (!force && (!Shown(subReport->Flags) || (report && !Shown(report->Flags)))) return 1;
  // Set aside for the call: the current report, the discrete flags a steering graph changes.
  MainReport *savedReport = context->MainReport;
  SubReport_Header *savedSub = context->SubReport;
  ReportAttribDetails *savedSet = context->AttributeSet;
  const uint32_t savedDiscrete = subReport->DiscreteOutlineFlags;
  const int32_t status = ProcessSubReportSteps(context, extents, report, outlineSubReport, subReport, path);
  // Labels are kept apart within one report only; the next report places its own.
  ReleaseListMemory(context->PlacedLabels.Head, nullptr, kSource, __LINE__);
  context->PlacedLabels = LinkedList{};
  subReport->DiscreteOutlineFlags = savedDiscrete;
  context->MainReport = savedReport;
  context->SubReport = savedSub;
  context->AttributeSet = savedSet;
  context->Attributes = savedSet ? &savedSet->Attribute[0] : nullptr;
  return context->Aborted ? 0 : status;
}

int32_t ProcessMainReport(DoFuncData *context, int32_t force, MainReport *report, SubReport_Header *only) {
  if (!context || context->Aborted) return 0;
  if (!(context->DrawLevel & kLevelMainReports) || !report) return 1;
  if (!force && !Shown(report->Flags)) {
    FreeScratchList(context);
    return 1;
  }
  PathHeader *path = ContextPath(context);
  const int32_t bodyType = path && path->VerticalClearance ? -4 : -2;
  SubReport_Header *outline = nullptr;
  // The first outline with loci of the body type, -4 for vertical clearance and -2 otherwise, is
  // handed to the other sub-reports. They can borrow its discrete positions and offsets.
  for (auto *s = static_cast<SubReport_Header *>(report->SubReports.Head); s && !outline; s = NextRecord(s))
    if (Kind(s) == STRUCTID_SubReport_OutlineWithLoci && s->ShapeGroupTypeID == bodyType) outline = s;
  int32_t status = 1;
  if (only) {
    status = ProcessSubReport(context, nullptr, 1, report, outline, only);
  } else {
    // The loop stops at the first status other than 1. The scratch list is still released after
    // it, because the break falls through to the common end.
    for (auto *s = static_cast<SubReport_Header *>(report->SubReports.Head); s && status == 1; s = NextRecord(s))
      status = ProcessSubReport(context, nullptr, 0, report, outline, s);
  }
  FreeScratchList(context);
  return context->Aborted ? 0 : status;
}

// Runs the graphics steps with no sub-report, rank 0 and the path-graphics mark raised. The
// previous sub-report and record are current again afterwards, which matters because the steps
// switch records repeatedly.
int32_t ProcessPathGraphics(DoFuncData *context, int32_t pathLineOnly) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ContextPath(context);
  if (!path || !(context->DrawLevel & (kLevelGraphics1 | kLevelGraphics2))) return 1;
  SubReport_Header *savedSub = context->SubReport;
  ReportAttribDetails *savedSet = context->AttributeSet;
  context->SubReport = nullptr;
  context->SubReportRank = 0;
  context->PathGraphicsMark = 1;
  const int32_t status = PathGraphicsSteps(context, path, pathLineOnly);
  context->PathGraphicsMark = 0;
  context->SubReport = savedSub;
  SetCurrent(context, savedSet);
  return context->Aborted ? 0 : status;
}

int32_t DrawPathOverturnGripLines(DoFuncData *context) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ContextPath(context);
  if (!path || !path->SpineVehicle) return 1;
  const double length = path->SpineVehicle->OverallLength;
  ReportAttribDetails *r = &path->Graphics.TowLineAttributes;
  int32_t status = 1;
  // One grip line of the request and, with a sideways distance, the same line moved by it.
  auto lines = [&](const sPoint &from, double angle, double offset, bool negate) {
    // A grip line is as long as the vehicle and starts at the requested grip point.
    const sPoint to{from.x + length * std::cos(angle), from.y + length * std::sin(angle), from.z};
    status = DrawReportLine(context, &from, &to);
    if (status != 1 || offset == 0.0) return;
    // The second line is moved at a right angle to the first: at angle 0 an offset of 2 shifts it
    // to y = -2, or to y = +2 when negated. An offset of 0 leaves the single line.
    const double d = negate ? -offset : offset, side = angle - GEN_HALF_PI;
    const sPoint a{from.x + d * std::cos(side), from.y + d * std::sin(side), from.z};
    const sPoint b{to.x + d * std::cos(side), to.y + d * std::sin(side), to.z};
    status = DrawReportLine(context, &a, &b);
  };
  for (PathSection *s = FirstSection(path); s && status == 1; s = NextRecord(s)) {
    // Sections are read up to the first one that is new or has no command, and later ones are not
    // looked at.
    if ((s->StatusFlags & kSectionNew) || s->Command == 0) break;
    context->AttributeSet = r;
    context->Attributes = &r->Attribute[s->Direction ? 1 : 0];
    const uint32_t f = s->RequestedDriveFlags;
    // Bit 8 asks for the side overturn and bit 4 for the forward one. Bit 32 picks the side to
    // move to, with opposite sense for the two, so they shift to opposite sides of their lines
    // when both offsets are positive.
    if (f & 8)
      lines(s->RequestedSideOverturnGripPoint, s->RequestedSideOverturnGripLineAngle, s->RequestedSideOverturnInDU, (f & 32) != 0);
    if (status == 1 && (f & 4))
      lines(s->RequestedForwardOverturnGripPoint, s->RequestedForwardOverturnGripLineAngle, s->RequestedForwardOverturnInDU,
            !(f & 32));
  }
  return context->Aborted ? 0 : status;
}

// Counts the drawn records of the path graphics and of the shown sub-reports. ProcessReportsSteps
// compares the result with 0 to decide whether the path line must stand in for them.
int32_t CountPathDrawnItems(PathHeader *path) {
  if (!path) return 0;
  int32_t count = 0;
  const PathGraphicDetails &g = path->Graphics;
  if (g.Flags & 1)
    for (const ReportAttribDetails *r : {&g.PathAttributes, &g.ErroredPathAttributes, &g.TowLineAttributes,
                                         &g.SectionMarkerAttributes, &g.ModelMarkerAttributes, &g.NoseAttributes})
      count += Drawn(*r);
  const int32_t vehicle = path->SpineVehicle ? path->SpineVehicle->VehicleOMID : 0;
  for (auto *r = static_cast<MainReport *>(path->MainReports.Head); r; r = NextRecord(r)) {
    if (!Shown(r->Flags)) continue;
    for (auto *s = static_cast<SubReport_Header *>(r->SubReports.Head); s; s = NextRecord(s)) {
      if (!Shown(s->Flags)) continue;
      const int32_t kind = Kind(s);
      // An outline sub-report whose shape-group type the vehicle does not use would draw nothing,
      // so it must not count as visible. Type 0 is exempt from the test.
      if ((kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_OutlineWithoutLoci) &&
          s->ShapeGroupTypeID != 0 && VehicleUsesShapeGroupType(path->VehicleData, vehicle, s->ShapeGroupTypeID) != 1)
        continue;
      count += Drawn(s->DiscreteOutlineAttributes) + Drawn(s->SpacedOutlineAttributes);
      if (kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_Chassis)
        if (const SubReportEnvelopes *e = SubReportEnvelopeDetails(s))
          count += Drawn(e->LociAttributes) + Drawn(e->EnvelopeAttributes) + Drawn(e->EnvelopeOffset1Attributes) +
                   Drawn(e->EnvelopeOffset2Attributes);
    }
  }
  return count;
}

int32_t DrawPathMaxima(int32_t status, DoFuncData *, int32_t) { return status; }

// Entry point for one path: fills the context from the path, runs the steps and then releases the
// scratch list and report memory whatever the status. It returns 0 when aborted and -1 when the
// context holds no path.
int32_t ProcessReports(DoFuncData *context) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ContextPath(context);
  if (!path) return -1;
  context->DrawingSettings = const_cast<DrawingSettings *>(PathDrawingSettings(path));
  context->CurrentObject = path;
  // ContextPath looks at this field first, so the functions called below all find the same path
  // through it.
  context->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(path);
  context->HostIdentity = path->HostData.HostIdentity;
  context->PathDrawMode = path->DrawMode;
  context->PathPreview = path->HostData.Preview;
  // Cleared here because the editing and preview branches may set them during the run, and a value
  // from an earlier call would hold back envelopes and spaced outlines.
  context->OverridePositions = 0;
  context->ProfileSimplified = 0;
  const int32_t status = ProcessReportsSteps(context, path);
  FreeScratchList(context);
  ReleaseReportMemory(context);
  return context->Aborted ? 0 : status;
}
