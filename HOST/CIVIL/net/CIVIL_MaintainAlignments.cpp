/*
** The alignment of a road-surface construction line kept in step (see CIVIL_Maintain.h): the handler of a
** kind-20 control, change detection by polyline check and fingerprint, the writing of fixed lines and
** curves, unique names, the alignment style and label set, the junction's folder, and the helpers the
** profile and corridor upkeep share (junction values, records, draw order, the plan polyline).
*/
#include "HOST/CIVIL/net/CIVIL_Maintain.h"

#include "HOST/COMMON/HOST_MaintainControlled.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_ARCS.h"
#include "inc/CADAlignmentControl.h"
#include "inc/LIB_JTN.h"
#include "inc/VendrakMaintainedEntityData.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// Simplification of the plan polyline: positional 0.1 m, arc altitude 0.25 m, straight-line sine of half
// a degree, segments of at most 15 m.
constexpr double kSimplifyPositionMetres = 0.1;
constexpr double kSimplifyArcAltitudeMetres = 0.25;
constexpr double kSimplifyMaxSpanMetres = 15.0;
// Length of the start-direction vector that AddAlignmentVetrex gives a fixed curve; the direction
// itself comes from the cosine and sine it multiplies.
constexpr double kStartDirectionLength = 1000.0;
constexpr uint16_t kMessageExclamation = 0x30;

// The pointer addresses a StructHeader and the characters follow it, so the text starts
// sizeof(StructHeader) bytes further on. A null text reads as an empty string, which lets
// CivilJunctionName build its result without a test.
const char16_t *RecordText(const sChar *text) {
  return text ? reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(text) + sizeof(StructHeader)) : u"";
}

// A null polyline counts as zero vertices.
int32_t VertexCount(const sPLine *polyline) {
  int32_t n = 0;
  for (const sPLineVertex *v = polyline ? polyline->GetFirstVertex() : nullptr; v; v = v->Next) ++n;
  return n;
}

bool HasBulge(const sPLine *polyline) {
  // The polyline must not be null here; CivilPlanPolyline tests that first.
  for (const sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->Next)
    if (v->Bulge != 0.0) return true;
  return false;
}

// No usable polyline: fewer than two vertices (the first is the last).
bool EmptyPolyline(const sPLine *polyline) {
  return !polyline || !polyline->GetFirstVertex() || polyline->GetFirstVertex() == polyline->GetLastVertex();
}

// The owner's layer (the junction's host object), null when the owner is not an entity.
VdDbObjectId OwnerLayer(VdDbObject *owner) {
  const VdDbEntity *entity = owner ? VdDbEntity::cast(owner) : nullptr;
  return entity ? entity->layerId() : VdDbObjectId::kNull;
}

}  // namespace

// ---- junction values and records ---------------------------------------------------------------------------

bool SurfaceLinesIsEnabled(uint32_t flags) { return (flags & 1u) != 0; }
// The predicates from here down do not test the enabling bit 1, so a caller has to combine them
// with SurfaceLinesIsEnabled. Bit 8 excludes the primary, secondary and Stockdale answers: flags 5
// give primary and secondary, flags 13 give island to island alone.
bool SurfaceLinesSecondaryEnabled(uint32_t flags) { return (flags & 4u) != 0 && (flags & 8u) == 0; }
bool SurfaceLinesIslandToIsland(uint32_t flags) { return (flags & 8u) != 0; }
bool SurfaceLinesPrimaryEnabled(uint32_t flags) { return (flags & 8u) == 0; }
bool SurfaceLinesStockdaleEnabled(uint32_t flags) { return (flags & 256u) != 0 && (flags & 8u) == 0; }

// The ranges include both ends and do not overlap, so the order of the rows does not affect the
// search. A code without a row gets no profiles.
const CivilAlignmentCode kCivilAlignmentCodes[] = {
    {1000, 1003, CIVIL_RoundelElevation}, {1010, 1011, CIVIL_RoundelElevation}, {2000, 2000, CIVIL_ControlPolyline},
    {2001, 2001, CIVIL_ControlPolyline},  {2002, 2002, CIVIL_ControlPolyline},  {2004, 2004, CIVIL_RoundelElevation},
    {2005, 2005, CIVIL_RoundelElevation}, {2006, 2006, CIVIL_RoundelElevation}, {2007, 2007, CIVIL_RoundelElevation},
    {2008, 2008, CIVIL_RoundelElevation}, {2009, 2009, CIVIL_RoundelElevation}, {2010, 2011, CIVIL_ControlPolyline},
    {2012, 2014, CIVIL_ControlPolyline},  {2015, 2017, CIVIL_ControlPolyline},  {2020, 2020, CIVIL_ControlPolyline},
    {2030, 2030, CIVIL_ControlPolyline},  {2040, 2040, CIVIL_ControlPolyline},  {2050, 2050, CIVIL_ControlPolyline},
    {2051, 2053, CIVIL_ControlPolyline},
};
const size_t kCivilAlignmentCodeCount = std::size(kCivilAlignmentCodes);

// Code 2013 falls in the row 2012 to 2014 and gives CIVIL_ControlPolyline. Code 2003 lies in no
// row and gives CIVIL_NoProfiles, on which HandleMaintainedCorridor skips its profile step.
CivilProfileSource CivilProfileSourceOf(int32_t code) {
  for (const CivilAlignmentCode &c : kCivilAlignmentCodes)
    if (code >= c.first && code <= c.last) return c.source;
  return CIVIL_NoProfiles;
}

uint32_t CivilSurfaceFlags(const Junction *junction) { return junction ? junction->SurfaceConstruction.Flags : 0u; }

std::u16string CivilJunctionName(const Junction *junction) {
  return junction ? std::u16string(RecordText(junction->HostData.Title)) : std::u16string();
}

// HandleMaintainedCorridor casts the junction to JunctionRoundabout on the strength of this
// answer, so it must stay true for that structure alone.
bool IsCivilRoundabout(const Junction *junction) {
  return junction && junction->Header.StructID == STRUCTID_JunctionRoundabout;
}

bool IsCivilJunction(const Junction *junction) {
  return junction && (junction->Header.StructID == STRUCTID_JunctionRoundabout ||
                      junction->Header.StructID == STRUCTID_JunctionIntersection);
}

// The junction's host object is opened just long enough to ask for its database. The result is
// null for a null junction, an identifier that does not resolve or an object that does not open.
VdDbDatabase *CivilJunctionDatabase(const Junction *junction) {
  if (!junction) return nullptr;
  VdDbObjectId id;
  VdDbObject *object = nullptr;
  if (GetCADObjectId(&junction->HostData.HostEntityID, &id) != 1 ||
      vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk)
    return nullptr;
  VdDbDatabase *database = object->database();
  object->close();
  return database;
}

VdDbObjectId CivilJunctionDocument(const Junction *junction) { return CivilDocumentOf(CivilJunctionDatabase(junction)); }

// The type is read as a signed 16-bit value, so a stored 0xFFFF comes back as -1.
// ConfirmCivilRecordsOfControl narrows the control's UniqueID the same way before it compares the
// two.
int32_t CivilRecordUniqueID(const ControlEntity *record) { return record ? int32_t(int16_t(record->ObjectType)) : 0; }
int32_t CivilRecordSubPartID(const ControlEntity *record) { return record ? record->ObjectID : 0; }
int32_t CivilRecordUserData(const ControlEntity *record) { return record ? record->Data : 0; }
// This accessor and the next return a reference so that the caller can store into the record.
// Unlike the readers above they need a record that is not null.
int32_t &CivilRecordFingerprint(ControlEntity *record) { return record->CADObjectCRC; }
int32_t &CivilRecordCheck(ControlEntity *record) { return record->ObjectCRC; }

ControlEntity *FindCivilRecord(Junction *junction, int32_t userData, int32_t uniqueID, int32_t subPartID,
                               VdDbObjectId *id) {
  VdDbObjectId found;
  ControlEntity *record = junction ? FindControlEntity(junction, userData, uniqueID, subPartID, 0, &found) : nullptr;
  // The id is written even when no record is found, so an old value in the caller's variable
  // cannot survive a failed search.
  if (id) *id = record ? found : VdDbObjectId::kNull;
  return record;
}

// The record is released at the end, so the caller must not touch it afterwards. A loop over the
// list has to fetch the next record first, as EraseCorridorForRebuild does.
void EraseCivilRecord(Junction *junction, ControlEntity *record) {
  if (!junction || !record) return;
  VdDbObjectId id;
  VdDbObject *object = nullptr;
  // An object that no longer opens is passed over; its record still goes.
  if (GetCADObjectId(&record->CADObjectID, &id) == 1 && vdbOpenObject(object, id, VdOpenMode::kForWrite) == Vd_eOk) {
    object->erase();
    object->close();
  }
  // The record leaves the list before its texts and its own memory are released, so the list does
  // not keep a pointer to freed memory.
  RemoveFromList(record);
  for (sChar **text : ControlEntityTexts(record))
    if (*text) {
      ReleaseMemory(*text, __FILE__, __LINE__);
      *text = nullptr;
    }
  RELEASE_RECORD(record);
}

void ConfirmCivilRecordsOfControl(Junction *junction, const CADAlignmentControl *control, bool corridorToo) {
  if (!junction || !control) return;
  // Clearing Stale stands in for the confirmation that an interrupted handler did not reach.
  // Without it one failed pass would make live objects look abandoned:
  // DropOwnedCorridorEmptyBaselines, for one, drops a baseline whose assembly record is stale.
  for (auto *c = static_cast<ControlEntity *>(junction->HostData.ControlEntities.Head); c; c = NextRecord(c)) {
    const int32_t unique = CivilRecordUniqueID(c);
    const bool ofControl = CivilRecordUserData(c) == control->UserData && unique == int16_t(control->UniqueID);
    // The corridor and its top surface belong to the junction, with UserData 0, so they are
    // recognised by their keys and not by the control.
    const bool ofCorridor =
        corridorToo && CivilRecordUserData(c) == 0 && (unique == kCivilKeyCorridor || unique == kCivilKeyTopSurface);
    if (ofControl || ofCorridor) c->Stale = 0;
  }
}

void MoveCivilObjectToTop(const VdDbObjectId &id) {
  VdDbEntity *entity = nullptr;
  // The entity is closed before its owning space is opened for write. Where the entity, the space
  // or the table does not open, the draw order stays as it was and the caller is not told.
  if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) return;
  const VdDbObjectId spaceId = entity->ownerId();
  entity->close();
  VdDbBlockTableRecord *space = nullptr;
  if (vdbOpenObject(space, spaceId, VdOpenMode::kForWrite) != Vd_eOk) return;
  VdDbObjectId tableId;
  VdDbSortentsTable *table = nullptr;
  if (space->getSortentsTable(tableId, true) == Vd_eOk && vdbOpenObject(table, tableId, VdOpenMode::kForWrite) == Vd_eOk) {
    table->moveToTop({id});
    table->close();
  }
  space->close();
}

// When *copied comes back true, the caller owns the vertices of copy and must release them with
// DropsPLineVertexList. Otherwise the result is the polyline passed in and there is nothing to
// release.
sPLine *CivilPlanPolyline(const Junction *junction, sPLine *polyline, double maxArcAngle, sPLine *copy, bool *copied) {
  *copied = false;
  // A polyline that already has a bulge carries its own arcs and is used unchanged; simplification
  // is for lines made of straight segments.
  if (!polyline || HasBulge(polyline)) return polyline;
  for (const sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->Next)
    if (!AppendVertex(copy, v->Point.x, v->Point.y, 0.0, 0.0)) {
      // A copy cut short by a failed append would lose the rest of the line, so it is emptied and
      // the original is used instead.
      DropsPLineVertexList(copy);
      copy->Zap();
      return polyline;
    }
  *copied = true;
  // The limits are in metres and are scaled to drawing units: with 1000 units to the metre, the
  // position tolerance becomes 100 and the longest span 15000. The sine of half a degree, about
  // 0.0087, is a ratio and is not scaled.
  const double metre = MelbrinCadEntity::_1m(junction);
  SimplifysPLine(copy, kSimplifyPositionMetres * metre, kSimplifyArcAltitudeMetres * metre, std::sin(0.5 * kPi / 180.0),
                 nullptr, nullptr, kSimplifyMaxSpanMetres * metre, maxArcAngle);
  return copy;
}

std::u16string CivilUIText(int32_t textID) {
  char16_t text[256] = {};
  GetString(textID, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
  return text;
}

int32_t CivilVertexCount(const sPLine *polyline) { return VertexCount(polyline); }

int32_t CivilPolylineCheck(const sPLine *polyline) { return int32_t(sPLineCRC(polyline)); }

// A null entity, or a layer that cannot be opened, counts as refusing, so in doubt nothing is
// written.
bool CivilLayerRefusesWrite(const VdDbEntity *entity) {
  VdDbLayerTableRecord *layer = nullptr;
  if (!entity || vdbOpenObject(layer, entity->layerId(), VdOpenMode::kForRead) != Vd_eOk) return true;
  const bool locked = layer->isLocked();
  layer->close();
  return locked;
}

// ---- change detection and writing ---------------------------------------------------------------------------

int32_t DoesAlignmentNeedUpdatingWithsPline(const VdDbObjectId &alignmentId, const sPLine *polyline,
                                            const ControlEntity *record) {
  // The answer is 1 for a rewrite and -1 for leaving the alignment alone. An alignment that could
  // not be written anyway, or a polyline with nothing to write, gives -1.
  CivilOpen<GdAlignment> alignment(alignmentId);
  if (!alignment.ok() || alignment->isErased() || EmptyPolyline(polyline) || CivilLayerRefusesWrite(alignment.get()))
    return -1;
  // Zero in either stored value means that no write has been recorded yet.
  if (!record || record->CADObjectCRC == 0 || record->ObjectCRC == 0) return 1;
  // The check catches a changed construction line, the fingerprint an alignment edited since it
  // was written. The polyline must be in the same form as the one given to
  // ReplaceAlignmentEntitiesWithsPline, or the check would differ in each pass.
  if (CivilPolylineCheck(polyline) != record->ObjectCRC) return 1;
  return alignment->computeFingerPrint() != record->CADObjectCRC ? 1 : -1;
}

// The entity joins start and end, while previous and current are the polyline segment the bulge
// belongs to. The two pairs differ where close vertices were skipped, and the arc's direction is
// then taken from the segment.
void AddAlignmentVetrex(GdAlignment *alignment, const sPoint &start, const sPoint &end, const sPoint &previous,
                        const sPoint &current, double bulge) {
  const VdGePoint3d from{start.x, start.y, 0.0}, to{end.x, end.y, 0.0};
  if (bulge == 0.0) {
    alignment->addFixedLine(from, to);
    return;
  }
  sPoint centre{};
  double radius = 0.0, startAngle = 0.0, endAngle = 0.0;
  int32_t anticlockwise = 0;
  CalcPLineBulgeArc(&previous, &current, bulge, &centre, &radius, &startAngle, &endAngle, 0, &anticlockwise);
  // The tangent at the start of an arc is the radius turned by a quarter circle, to the left for
  // an anticlockwise arc. A start angle of 0 and an anticlockwise arc give 90 degrees, so the
  // vector is (0, 1000).
  const double direction = startAngle + (anticlockwise ? kPi / 2 : -kPi / 2);
  alignment->addFixedCurve(from, to,
                           VdGeVector3d{kStartDirectionLength * std::cos(direction),
                                        kStartDirectionLength * std::sin(direction), 0.0});
}

int32_t ReplaceAlignmentEntitiesWithsPline(const VdDbObjectId &alignmentId, const sPLine *polyline,
                                           double allowableErrorDistance, ControlEntity *record,
                                           VendrakMaintainedEntityData *pass) {
  if (EmptyPolyline(polyline)) return -1;
  CivilOpen<GdAlignment> alignment(alignmentId, VdOpenMode::kForWrite);
  if (!alignment.ok() || alignment->isErased() || CivilLayerRefusesWrite(alignment.get())) return -1;
  const int32_t total = VertexCount(polyline) * 10;
  // Clearing comes after the tests above, so a refused call leaves the old geometry in place.
  alignment->clearEntities();
  AddProgressSteps(pass, total / 2);
  const sPLineVertex *first = polyline->GetFirstVertex(), *last = polyline->GetLastVertex();
  const sPLineVertex *start = first, *previous = first;
  for (const sPLineVertex *v = first->Next; v && v != last; v = v->Next) {
    // Vertices within the tolerance of the last written point are skipped. With a tolerance of 0.5
    // and vertices at x = 0, 0.3, 1 and 5, the one at 0.3 is passed over and one entity runs from
    // 0 to 1, using the bulge stored at 0.3.
    if (std::hypot(v->Point.x - start->Point.x, v->Point.y - start->Point.y) > allowableErrorDistance) {
      AddAlignmentVetrex(alignment.get(), start->Point, v->Point, previous->Point, v->Point, previous->Bulge);
      start = v;
    }
    previous = v;
  }
  // The last vertex is written without the distance test, so the alignment ends on the polyline's
  // own end point.
  AddAlignmentVetrex(alignment.get(), start->Point, last->Point, previous->Point, last->Point, previous->Bulge);
  if (record) {
    // Both values are taken once the last entity is in. A fingerprint read earlier would not match
    // the finished alignment, and the next pass would write it again.
    record->ObjectCRC = CivilPolylineCheck(polyline);
    record->CADObjectCRC = alignment->computeFingerPrint();
  }
  AddProgressSteps(pass, total - total / 2);
  return 1;
}

// ---- names, styles and folders ------------------------------------------------------------------------------

int32_t EnsureAlignmentNameIsUnique(const VdDbObjectId &documentId, CivilTransaction *, std::u16string *name,
                                    bool prompt) {
  if (!name) return -1;
  const std::u16string requested = *name;
  auto taken = [&](const std::u16string &candidate) {
    try {
      CivilOpen<GdDocument> document(documentId);
      if (!document.ok()) return false;
      for (const VdDbObjectId &id : document->alignments()) {
        CivilOpen<GdAlignment> alignment(id);
        if (alignment.ok() && WStrICmp(alignment->name().c_str(), candidate.c_str()) == 0) return true;
      }
    } catch (const GdException &error) {
      // Counted as unique: the creation then fails, is logged and the next pass tries again.
      HandleDotNETException(__FILE__, __LINE__, true, error);
    }
    return false;
  };
  // Candidates are built from the requested name and not from the previous candidate: "Edge", then
  // "Edge (1)", then "Edge (2)". The comparison ignores case, so "EDGE" clashes with "Edge".
  bool clash = taken(requested);
  int32_t number = 0;
  std::u16string candidate = requested;
  while (clash && number < kCivilMaxNameNumber) {
    ++number;
    candidate = WFormatString(u"%ls (%li)", requested.c_str(), int32_t(number));
    clash = taken(candidate);
  }
  // Once the numbers up to kCivilMaxNameNumber are used up, the name is refused and *name keeps
  // its value. The alignment handler then makes nothing in this pass.
  if (clash) {
    if (prompt) DisplayMsgBox(nullptr, kTextAlignmentNameTaken, 0, kMessageExclamation, requested.c_str(), nullptr);
    return -1;
  }
  *name = candidate;
  if (prompt && number > 0)
    DisplayMsgBox(nullptr, kTextAlignmentRenamed, 0, kMessageExclamation, requested.c_str(), candidate.c_str());
  return 1;
}

VdDbObjectId GetCreateAlignmentStyleID(const VdDbObjectId &documentId, const std::u16string &name) {
  try {
    CivilOpen<GdDocument> document(documentId);
    if (!document.ok()) return VdDbObjectId::kNull;
    VdDbObjectId style = document->styleNamed(kGdAlignmentStyle, name);
    // A style found by name is returned as it stands, so settings a user has changed in it are
    // kept.
    if (!style.isNull()) return style;
    style = document->addStyle(kGdAlignmentStyle, name);
    CivilOpen<GdStyle> made(style, VdOpenMode::kForWrite);
    for (GdStyle::Display display : {GdStyle::kModel, GdStyle::kPlan}) {
      for (int32_t shown : {0, 1, 2}) made->setComponentVisible(display, shown, true);
      for (int32_t hidden : {3, 4, 5, 20}) made->setComponentVisible(display, hidden, false);
    }
    made->setRadiusSnap(true);
    return style;
  } catch (const GdException &error) {
    HandleDotNETException(__FILE__, __LINE__, true, error);
    return VdDbObjectId::kNull;
  }
}

// The label-set style of a kind: by name, by the name without its leading "_", else the first.
VdDbObjectId LabelSetStyle(const VdDbObjectId &documentId, GdStyleKind kind, const std::u16string &name) {
  CivilOpen<GdDocument> document(documentId);
  if (!document.ok()) return VdDbObjectId::kNull;
  VdDbObjectId style = document->styleNamed(kind, name);
  if (style.isNull() && !name.empty() && name[0] == u'_') style = document->styleNamed(kind, name.substr(1));
  if (style.isNull()) {
    const std::vector<VdDbObjectId> all = document->styles(kind);
    // A document without a style of this kind leaves the result null, and the alignment handler
    // then creates no alignment.
    if (!all.empty()) style = all.front();
  }
  return style;
}

VdDbObjectId GetAlignmentLabelSetStyleID(const VdDbObjectId &documentId, const std::u16string &name) {
  return LabelSetStyle(documentId, kGdAlignmentLabelSet, name);
}

int32_t GeodrinProspectorPlaceAlignmentIntoFolder(Junction *junction, const VdDbObjectId &alignment,
                                                  const std::u16string &folder) {
  if (!junction || alignment.isNull() || folder.empty()) return -1;
  CivilTransaction transaction;
  try {
    VdDbObjectId documentId;
    {
      // The alignment is opened only to find its document, and is closed again before that
      // document is opened for write.
      CivilOpen<GdAlignment> opened(alignment);
      if (!opened.ok()) return -1;
      documentId = CivilDocumentOf(opened->database());
    }
    CivilOpen<GdDocument> document(documentId, VdOpenMode::kForWrite);
    if (!document.ok()) return -1;
    ControlEntity *record = FindCivilRecord(junction, 0, kCivilKeyFolder, 0, nullptr);
    // Asking for the present folder first avoids adding the alignment again in each pass.
    if (document->folderOf(alignment) != folder) document->addAlignmentToFolder(folder, alignment);
    // A folder is no drawing object of its own: the record holds no object, so that the sweep of a pass
    // that no longer confirms it only drops the record.
    UpdateNamedControlEntity(junction, 0, kCivilKeyFolder, 0, 0, &record, VdDbObjectId::kNull, 1);
    transaction.Commit();
    return 1;
  } catch (const GdException &error) {
    HandleDotNETException(__FILE__, __LINE__, true, error);
    transaction.Abort();
    return -1;
  }
}

// ---- the handler ---------------------------------------------------------------------------------------------

int32_t HandleMaintainedAlignment(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                  double allowableErrorDistance, Junction *junction, int32_t locked,
                                  ControlEntity *record, VdDbDatabase *database, VdDbObject *owner,
                                  VdDbObjectId *objectId) {
  VdDbObjectId kept;
  // Outside the civil host the id is null and the block below is skipped. The handler still
  // reports its last progress step and returns 1.
  const VdDbObjectId documentId = IsCivilHost() ? CivilDocumentOf(database) : VdDbObjectId::kNull;
  if (!documentId.isNull() && control && junction && !EmptyPolyline(control->Polyline)) {
    sPLine copy;
    bool copied = false;
    // Both the change test and the writing below use plan, so the stored check is compared with a
    // check of the same kind of line.
    sPLine *plan = CivilPlanPolyline(junction, control->Polyline, kPi, &copy, &copied);
    CivilTransaction transaction;
    try {
      bool usable = false;
      VdDbObjectId id = record ? CivilIdOf(&record->CADObjectID) : VdDbObjectId::kNull;
      if (record && !id.isNull()) {
        // An object that no longer opens (erased by the user) is made anew; any other error of the civil
        // model aborts the handler, so that a passing error never leaves a second alignment behind.
        bool opens = false;
        {
          CivilOpen<GdAlignment> existing(id);
          opens = existing.ok() && !existing->isErased();
        }
        if (opens) {
          usable = true;
          if (!locked && DoesAlignmentNeedUpdatingWithsPline(id, plan, record) == 1) {
            // This has to come before the alignment changes, or the corridor could rebuild on the
            // change. RebuildOwnedCorridorIfUpdateDisabledAutoRebuild makes up for it later with
            // one rebuild.
            DisableOwnedCorridorAutoRebuildForUpdate(junction);
            ReplaceAlignmentEntitiesWithsPline(id, plan, allowableErrorDistance, record, pass);
          } else {
            // A locked or unchanged alignment reports the same ten steps per vertex as a completed
            // rewrite, so the progress total stays the same.
            AddProgressSteps(pass, VertexCount(plan) * 10);
          }
          // The record is updated for a locked or unchanged alignment too, since the object still
          // belongs to the control.
          UpdateControlEntity(control, junction, &record, id, 0);
          kept = id;
        }
      }
      if (!usable) {
        VdDbObjectId layer;
        std::u16string name = control->Name ? control->Name : u"";
        if (GetNewControlledEntityLayer(control, database, junction, OwnerLayer(owner), kLayerRuleAlignments, &layer,
                                        nullptr) == 1 &&
            !name.empty() && EnsureAlignmentNameIsUnique(documentId, &transaction, &name, true) == 1) {
          const VdDbObjectId style = GetCreateAlignmentStyleID(documentId, CivilUIText(kTextAlignmentStyle));
          const VdDbObjectId labels = GetAlignmentLabelSetStyleID(documentId, kCivilNoLabels);
          if (!style.isNull() && !labels.isNull()) {
            const VdDbObjectId made = CivilOpen<GdDocument>(documentId)->addAlignment(name, layer, style, labels);
            UpdateControlEntity(control, junction, &record, made, 0);
            // If the write below is refused, these zeros make DoesAlignmentNeedUpdatingWithsPline
            // ask for it again in the next pass.
            record->CADObjectCRC = record->ObjectCRC = 0;
            MoveCivilObjectToTop(made);
            ReplaceAlignmentEntitiesWithsPline(made, plan, allowableErrorDistance, record, pass);
            kept = made;
          }
        }
      }
      transaction.Commit();
    } catch (const GdException &error) {
      HandleDotNETException(__FILE__, __LINE__, true, error);
      transaction.Abort();
      // With kept null the folder step is skipped and *objectId comes back null.
      kept.setNull();
      ConfirmCivilRecordsOfControl(junction, control, false);
    }
    if (copied) DropsPLineVertexList(&copy);
  }
  // The folder step runs in a transaction of its own after the alignment's has ended, so an error
  // there does not undo the alignment.
  if (!kept.isNull()) GeodrinProspectorPlaceAlignmentIntoFolder(junction, kept, CivilJunctionName(junction));
  AddProgressSteps(pass, 1);
  if (objectId) *objectId = kept;
  // The result is 1 even when nothing was made; *objectId tells whether an alignment stands.
  return 1;
}
