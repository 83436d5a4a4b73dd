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
#include "clay/CLAY_STUBS.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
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

// ---- Fitting to a path's vehicle ----------------------------------------------------------------

constexpr int32_t kAircraftVehicleType = -5;
constexpr int32_t kBodyShapeGroupType = -2;
constexpr int32_t kProfileShapeGroupType = -4;   // elevation outlines, reported on vertical-clearance paths only
constexpr int32_t kDetailedShapeGroupType = -13; // detailed body outlines, reported with the body
constexpr int32_t kClearedOutlineID = -8;        // an outline list that starts with it is emptied

// One shape group of a path's vehicle and the spine unit that carries it.
struct VehicleShapeGroup {
  ObjectMapEntry *Entry;
  const ShapeGroup *Row;
  int32_t UnitIndex;
};

// What a path's vehicle offers its reports, read from the path's own library once.
struct PathVehicle {
  const Vehicle *Row = nullptr;            // null for a vehicle built from one unit
  std::vector<const Unit *> Units;         // in object order
  std::vector<VehicleShapeGroup> Groups;   // units in object order, each unit's groups in theirs
  bool VerticalClearance = false;
};

// The unit index of a library unit, as the report processor counts units: its spine unit (the last
// one made from it: a drawbar stands in front of its trailer as a spine unit of its own); its ordinal
// when no spine unit was made from it.
int32_t SpineIndexOfUnit(SpineVehicle *spine, const ObjectMapEntry *unit, int32_t ordinal) {
  for (int32_t i = spine->NumberOfSpines - 1; i >= 0; --i)
    if (SpineVehicleUnits(spine)[i].UnitOMID == unit->General.ID) return i;
  return ordinal;
}

// Reads the path's vehicle (its object map brought up to date first); false when the path has none.
bool ReadPathVehicle(PathHeader *path, PathVehicle *v) {
  SpineVehicle *spine = path->SpineVehicle;
  LibraryFileDetails *library = path->VehicleData;
  if (!spine || !library) return false;
  OptionalObjectMapRebuild(library);
  v->VerticalClearance = path->VerticalClearance != 0;
  std::vector<ObjectMapEntry *> units;
  if (ObjectMapEntry *vehicle = GetSpineVehiclesOMEntry(library, spine)) {
    if (vehicle->ObjectStructID == STRUCTID_Vehicle) v->Row = static_cast<const Vehicle *>(vehicle->Object);
    for (ObjectMapEntry *u = GetNextOrderedChild(library, vehicle, 1, STRUCTID_Unit, nullptr); u;
         u = GetNextOrderedChild(library, vehicle, 1, STRUCTID_Unit, u))
      units.push_back(u);
  } else {
    // A vehicle built from one unit has no vehicle row: its units are the spine's own.
    for (int32_t i = 0; i < spine->NumberOfSpines; ++i) {
      ObjectMapEntry *u = GetSpineUnitsOMEntry(library, &SpineVehicleUnits(spine)[i]);
      if (u && std::find(units.begin(), units.end(), u) == units.end()) units.push_back(u);
    }
  }
  for (size_t n = 0; n < units.size(); ++n) {
    ObjectMapEntry *u = units[n];
    if (u->ObjectStructID != STRUCTID_Unit || !u->Object) continue;
    v->Units.push_back(static_cast<const Unit *>(u->Object));
    const int32_t index = SpineIndexOfUnit(spine, u, int32_t(n));
    for (ObjectMapEntry *g = GetNextOrderedChild(library, u, 1, STRUCTID_ShapeGroup, nullptr); g;
         g = GetNextOrderedChild(library, u, 1, STRUCTID_ShapeGroup, g))
      if (g->Object) v->Groups.push_back({g, static_cast<const ShapeGroup *>(g->Object), index});
  }
  return true;
}

bool VehicleIsAircraft(const PathVehicle &v) { return v.Row && v.Row->General.TypeID == kAircraftVehicleType; }

// Whether a unit of the vehicle carries an attribute that a service report of this type reports: one
// of the type, or of a sub-type of it (the type times 100 plus a number).
bool VehicleServes(const PathVehicle &v, int32_t objectAttribType) {
  for (const Unit *u : v.Units)
    for (auto *a = static_cast<const ObjectAttrib *>(u->ObjectAttribs.Head); a; a = NextRecord(a))
      if (a->Data.ObjectAttribTypeID == objectAttribType || a->Data.ObjectAttribTypeID / 100 == objectAttribType)
        return true;
  return false;
}

// The shape groups a sub-report of this shape-group type reports: its own type, and for the body also
// the detailed body outlines.
bool ReportsShapeGroupType(int32_t reported, int32_t groupType) {
  return groupType == reported || (reported == kBodyShapeGroupType && groupType == kDetailedShapeGroupType);
}

// One of the two outline lists of a sub-report: the ids and, in step, their resolved shape groups.
struct OutlineList {
  int32_t *IDs;
  OutlineShapeGroup *Groups;
};
OutlineList OrdinaryOutlines(SubReportOutlineLists *l) { return {l->OutlineOMID, l->Outlines}; }
OutlineList DetailedOutlines(SubReportOutlineLists *l) { return {l->DetailedOutlineOMID, l->DetailedOutlines}; }

int32_t IndexOfOutlineID(OutlineList list, int32_t id) {
  const int32_t n = OutlineIDCount(list.IDs);
  for (int32_t i = 0; i < n; ++i)
    if (list.IDs[i] == id) return i;
  return -1;
}

// Places a shape group in a list: at the place of its id when the list has it (an id is listed once),
// else at the end. False when the list is full.
bool PlaceOutline(OutlineList list, int32_t id, ObjectMapEntry *entry, int32_t unitIndex) {
  int32_t i = IndexOfOutlineID(list, id);
  if (i < 0) {
    i = OutlineIDCount(list.IDs);
    if (i >= kMaxOutlineIDs) return false;
    list.IDs[i] = id;
    list.IDs[i + 1] = 0;
  }
  list.Groups[i] = OutlineShapeGroup{entry, unitIndex};
  return true;
}

// The place of the last resolved shape group of the unit in a list, or -1.
int32_t LastOutlineOfUnit(OutlineList list, int32_t unitIndex) {
  int32_t found = -1;
  const int32_t n = OutlineIDCount(list.IDs);
  for (int32_t i = 0; i < n; ++i)
    if (list.Groups[i].Entry && list.Groups[i].UnitIndex == unitIndex) found = i;
  return found;
}

// The shape group of a sub-report's first resolved outline, ordinary before detailed; null when none
// is resolved.
const ShapeGroup *FirstOutlineGroup(const SubReport_Header *s) {
  auto *l = const_cast<SubReportOutlineLists *>(SubReportOutlines(s));
  if (!l) return nullptr;
  for (OutlineList list : {OrdinaryOutlines(l), DetailedOutlines(l)}) {
    const int32_t n = OutlineIDCount(list.IDs);
    for (int32_t i = 0; i < n; ++i) {
      const ObjectMapEntry *e = list.Groups[i].Entry;
      if (e && e->ObjectStructID == STRUCTID_ShapeGroup && e->Object) return static_cast<const ShapeGroup *>(e->Object);
    }
  }
  return nullptr;
}

// The sub-report of the kind and shape-group type whose first outline has the shape group's two names
// (compared as the library compares them, without case); null when there is none.
SubReport_Header *FindNamedOutlineSubReport(const MainReport *report, int32_t kind, int32_t type,
                                            const ShapeGroup *group) {
  for (SubReport_Header *s = FirstSubReport(report); s; s = NextRecord(s)) {
    if (SubReportKind(s) != kind || s->ShapeGroupTypeID != type) continue;
    const ShapeGroup *first = FirstOutlineGroup(s);
    if (first && CompairsChars(first->Name, group->Name) == 0 && CompairsChars(first->Group, group->Group) == 0)
      return s;
  }
  return nullptr;
}

// Fits an outline sub-report of source to the vehicle: every shape group it reports goes to the
// destination sub-report of the same kind and type named as the group, or to a new copy. A source that
// is itself fitted to a vehicle names its outlines: a new copy then takes the settings of the source
// sub-report named as the group, so that copying a fitted report keeps each outline's own settings.
void FitOutlineSubReport(int32_t copyLayerNames, DrawingSettings *settings, const PathVehicle &v, MainReport *d,
                         const MainReport *s, const SubReport_Header *src) {
  const int32_t kind = SubReportKind(src);
  const int32_t type = src->ShapeGroupTypeID;
  for (const VehicleShapeGroup &g : v.Groups) {
    const int32_t groupType = g.Row->General.TypeID;
    if (!ReportsShapeGroupType(type, groupType)) continue;
    SubReport_Header *target = FindNamedOutlineSubReport(d, kind, type, g.Row);
    if (!target) {
      const SubReport_Header *named = FindNamedOutlineSubReport(s, kind, type, g.Row);
      target = CreateSubReport(d, kind, type);
      if (!target) continue;
      CopySubReport(copyLayerNames, 0, settings, target, named ? named : src);
    }
    SubReportOutlineLists *l = SubReportOutlines(target);
    PlaceOutline(groupType == kDetailedShapeGroupType ? DetailedOutlines(l) : OrdinaryOutlines(l),
                 g.Entry->General.ID, g.Entry, g.UnitIndex);
  }
}

// What a copy onto a path does with one source sub-report.
enum class PathCopy { Skip, Copy, Fit };

PathCopy PathCopyOf(const SubReport_Header *src, const PathVehicle &v) {
  const int32_t kind = SubReportKind(src);
  const bool profile = KeepsShapeGroupType(kind) && src->ShapeGroupTypeID == kProfileShapeGroupType;
  if (v.VerticalClearance) {
    if (kind == STRUCTID_SubReport_OutlineWithLoci) return profile ? PathCopy::Copy : PathCopy::Skip;
    const bool always = (kind >= STRUCTID_SubReport_Chassis && kind <= STRUCTID_SubReport_Profile) ||
                        kind == STRUCTID_SubReport_SteeringGraph;
    return always ? PathCopy::Copy : PathCopy::Skip;
  }
  switch (kind) {
    // Elevation outlines are drawn on vertical-clearance paths only (and pruned from any other path
    // by AddMissingSubReports), whichever outline kind carries them.
    case STRUCTID_SubReport_OutlineWithLoci:
    case STRUCTID_SubReport_OutlineWithoutLoci: return profile ? PathCopy::Skip : PathCopy::Fit;
    case STRUCTID_SubReport_ServiceReport:
      return VehicleServes(v, ObjectAttribTypeOf(src)) ? PathCopy::Copy : PathCopy::Skip;
    case STRUCTID_SubReport_SafetyBox: return VehicleIsAircraft(v) ? PathCopy::Copy : PathCopy::Skip;
    // 508 to 511, 513, 516, 517; the origin (512) has no outlines to fit and is taken as it is.
    default: return PathCopy::Copy;
  }
}

// Each unit that one outline list of a sub-report has and the other lacks is given to the other (its
// last shape group of that unit, appended), both ways, from the last unit down to the first, so that
// both drawing modes show every unit.
void ShareUnitOutlines(SubReportOutlineLists *l, int32_t units) {
  for (int32_t u = units - 1; u >= 0; --u) {
    const int32_t ordinary = LastOutlineOfUnit(OrdinaryOutlines(l), u);
    const int32_t detailed = LastOutlineOfUnit(DetailedOutlines(l), u);
    if (ordinary < 0 && detailed >= 0)
      PlaceOutline(OrdinaryOutlines(l), l->DetailedOutlineOMID[detailed], l->DetailedOutlines[detailed].Entry, u);
    else if (detailed < 0 && ordinary >= 0)
      PlaceOutline(DetailedOutlines(l), l->OutlineOMID[ordinary], l->Outlines[ordinary].Entry, u);
  }
}

const VehicleShapeGroup *FindVehicleShapeGroup(const PathVehicle &v, int32_t id) {
  for (const VehicleShapeGroup &g : v.Groups)
    if (g.Entry->General.ID == id) return &g;
  return nullptr;
}

bool HasResolvedOutline(SubReportOutlineLists *l) {
  for (OutlineList list : {OrdinaryOutlines(l), DetailedOutlines(l)})
    for (int32_t i = 0, n = OutlineIDCount(list.IDs); i < n; ++i)
      if (list.Groups[i].Entry) return true;
  return false;
}

// Whether a sub-report of the kind and type in the report lists the id (in either list).
bool OutlineListed(const MainReport *report, int32_t kind, int32_t type, int32_t id) {
  for (SubReport_Header *s = FirstSubReport(report); s; s = NextRecord(s)) {
    if (SubReportKind(s) != kind || s->ShapeGroupTypeID != type) continue;
    SubReportOutlineLists *l = SubReportOutlines(s);
    if (IndexOfOutlineID(OrdinaryOutlines(l), id) >= 0 || IndexOfOutlineID(DetailedOutlines(l), id) >= 0) return true;
  }
  return false;
}

// Resolves the outline ids of a report in the vehicle, gives a sub-report without outlines every
// shape group of its type, and spreads the shape groups no sub-report lists yet over the sub-reports
// named as them (or new disabled copies).
void ResolveReportOutlines(DrawingSettings *settings, const PathVehicle &v, MainReport *report) {
  for (SubReport_Header *s = FirstSubReport(report); s; s = NextRecord(s)) {
    if (!CopiesOutlineIDs(SubReportKind(s))) continue;
    SubReportOutlineLists *l = SubReportOutlines(s);
    if (l->OutlineOMID[0] == kClearedOutlineID) {
      std::memset(static_cast<void *>(l), 0, sizeof *l);
      continue;
    }
    // Only the vehicle's own shape groups resolve: an id of anything else cannot be drawn with a unit.
    for (OutlineList list : {OrdinaryOutlines(l), DetailedOutlines(l)})
      for (int32_t i = 0, n = OutlineIDCount(list.IDs); i < n; ++i)
        if (!list.Groups[i].Entry)
          if (const VehicleShapeGroup *g = FindVehicleShapeGroup(v, list.IDs[i]))
            list.Groups[i] = OutlineShapeGroup{g->Entry, g->UnitIndex};
  }
  for (SubReport_Header *s = FirstSubReport(report); s; s = NextRecord(s)) {
    const int32_t kind = SubReportKind(s);
    if (!CopiesOutlineIDs(kind)) continue;
    const int32_t type = s->ShapeGroupTypeID;
    SubReportOutlineLists *l = SubReportOutlines(s);
    const bool collect = !HasResolvedOutline(l);
    for (const VehicleShapeGroup &g : v.Groups) {
      if (g.Row->General.TypeID != type) continue;
      const int32_t id = g.Entry->General.ID;
      if (collect) {
        PlaceOutline(OrdinaryOutlines(l), id, g.Entry, g.UnitIndex);
        continue;
      }
      if (OutlineListed(report, kind, type, id)) continue;
      SubReport_Header *target = FindNamedOutlineSubReport(report, kind, type, g.Row);
      if (!target) {
        target = CreateSubReport(report, kind, type);
        if (!target) continue;
        CopySubReport(1, 0, settings, target, s);
        target->Flags &= ~1u;
      }
      PlaceOutline(OrdinaryOutlines(SubReportOutlines(target)), id, g.Entry, g.UnitIndex);
    }
  }
}

// Whether a sub-report stays in a report of a path with this vehicle.
bool StaysForVehicle(const SubReport_Header *s, const PathVehicle &v) {
  switch (SubReportKind(s)) {
    // A service report stays while a unit carries what it reports, whatever the vehicle: the same test
    // that copying a report onto the path makes, so that a path written and read back keeps the
    // service reports it was given.
    case STRUCTID_SubReport_ServiceReport: return VehicleServes(v, ObjectAttribTypeOf(s));
    case STRUCTID_SubReport_SafetyBox: return !v.Row || VehicleIsAircraft(v);
    case STRUCTID_SubReport_OutlineWithLoci:
    case STRUCTID_SubReport_OutlineWithoutLoci: {
      const bool profile = s->ShapeGroupTypeID == kProfileShapeGroupType;
      if (profile != v.VerticalClearance) return false;
      const SubReportOutlineLists *l = SubReportOutlines(s);
      return profile || OutlineIDCount(l->OutlineOMID) > 0 || OutlineIDCount(l->DetailedOutlineOMID) > 0;
    }
    default: return true;  // 508 to 513, 516, 517
  }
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
  if (!d || !s) return -1;
  PathVehicle vehicle;
  if (path && !ReadPathVehicle(path, &vehicle)) return -1;
  if (d == s) return 1;
  d->Spare = s->Spare;
  d->ReportNumber = s->ReportNumber;
  d->Flags = s->Flags;
  CopysChars(SCHAR_TAG, &d->Title, s->Title);
  CopysChars(SCHAR_TAG, &d->Notes, s->Notes);
  if (copyLayerNames) CopysChars(SCHAR_TAG, &d->UserLayerName, s->UserLayerName);

  for (const SubReport_Header *src = FirstSubReport(s); src; src = NextRecord(src)) {
    const PathCopy how = path ? PathCopyOf(src, vehicle) : FindSameItem(d, src, false) ? PathCopy::Skip : PathCopy::Copy;
    if (how == PathCopy::Fit) {
      FitOutlineSubReport(copyLayerNames, settings, vehicle, d, s, src);
    } else if (how == PathCopy::Copy) {
      if (SubReport_Header *n = CreateSubReport(d, SubReportKind(src), src->ShapeGroupTypeID))
        CopySubReport(copyLayerNames, 1, settings, n, src);
    }
  }

  // A sub-report with detailed outlines only draws them as its ordinary outlines; one with both gives
  // each list the units only the other has.
  const int32_t units = path ? path->SpineVehicle->NumberOfSpines : 0;
  for (SubReport_Header *sub = FirstSubReport(d); sub; sub = NextRecord(sub)) {
    if (!CopiesOutlineIDs(SubReportKind(sub))) continue;
    SubReportOutlineLists *l = SubReportOutlines(sub);
    if (l->DetailedOutlineOMID[0] == 0) continue;
    if (l->OutlineOMID[0] != 0) {
      ShareUnitOutlines(l, units);
      continue;
    }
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
  if (!source) return nullptr;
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
  if (!mainReport) return -1;
  PathVehicle vehicle;
  if (path && !ReadPathVehicle(path, &vehicle)) return -1;
  const MainReport *missing = gGlobals ? &gGlobals->MissingSubReportSource : nullptr;
  for (const SubReport_Header *src = FirstSubReport(missing); src; src = NextRecord(src)) {
    if (FindSameItem(mainReport, src, false)) continue;
    // A path is given the elevation outlines exactly when it is a vertical-clearance path.
    if (path && (src->ShapeGroupTypeID == kProfileShapeGroupType) != vehicle.VerticalClearance) continue;
    if (SubReport_Header *n = CreateSubReport(mainReport, SubReportKind(src), src->ShapeGroupTypeID)) {
      CopySubReport(0, 1, settings, n, src);
      n->Flags &= ~1u;
    }
  }
  if (!path) return 1;

  ResolveReportOutlines(settings, vehicle, mainReport);
  for (SubReport_Header *s = FirstSubReport(mainReport); s;) {
    SubReport_Header *next = NextRecord(s);
    if (!StaysForVehicle(s, vehicle)) {
      if (path->CurrentSubReport == s) path->CurrentSubReport = nullptr;
      ReleaseSubReport(&s);
    }
    s = next;
  }
  return 1;
}

int32_t SetActiveGraphOrProfileReport(PathHeader *path, int32_t kind) {
  if (!path || (kind != STRUCTID_SubReport_Profile && kind != STRUCTID_SubReport_SteeringGraph)) return -1;
  MainReport *chosen = nullptr;
  SubReport_Header *sub = nullptr;
  for (auto *r = static_cast<MainReport *>(path->MainReports.Head); r && !sub; r = NextRecord(r)) {
    if (!(r->Flags & 1u)) continue;
    for (SubReport_Header *s = FirstSubReport(r); s && !sub; s = NextRecord(s))
      if (SubReportKind(s) == kind && !(s->Flags & 1u)) {
        chosen = r;
        sub = s;
      }
  }
  if (!sub) {
    chosen = AddMainReport(0, path->HostData.Settings, path, &path->MainReports.Head, &path->MainReports.Tail, nullptr);
    if (!chosen) return -1;
    chosen->Flags |= 1u;
    for (SubReport_Header *s = FirstSubReport(chosen); s; s = NextRecord(s)) {
      if (!sub && SubReportKind(s) == kind) sub = s;
      else s->Flags &= ~1u;
    }
    // The default holds no sub-report of the kind: the new report shows nothing and none is active.
    if (!sub) return -1;
  }
  sub->Flags |= 1u;
  path->CurrentReport = chosen;
  path->CurrentSubReport = sub;
  CreateReportLayers(path);
  return 1;
}

int32_t CopyOldReportToMainReport(DrawingSettings *settings, PathHeader *path, MainReport *mainReport,
                                  const ReportDetails *old) {
  if (!mainReport || !old) return -1;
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
