/*
** The profiles of a construction line's alignment kept in step (see CIVIL_Maintain.h): the existing-ground
** profile (made once from the junction's existing-ground surface, never rewritten) and the design profile
** (level points from the roundel's elevation or from the control polyline's z), change detection and the
** writing of fixed tangents, the profile style and label set.
*/
#include "HOST/CIVIL/net/CIVIL_Maintain.h"

#include "HOST/COMMON/HOST_MaintainControlled.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_ARCS.h"
#include "inc/CADAlignmentControl.h"
#include "inc/LIB_JTN.h"
#include "inc/VendrakMaintainedEntityData.h"
#include "platform/vendrak/VdDbDatabase.h"

#include <cmath>
#include <numbers>

namespace {

// Keeps two profiles per control on the alignment that ControlAlignment finds. Both handlers open
// a transaction, look up the profile's record, refresh it if the profile exists and otherwise
// create the profile with a layer, a style and a label set. For the design profile,
// DesignProfileLevelPoints turns the source into station and elevation pairs,
// DoesProfileEntityCollectionNeedUpdatingWithsPline compares the record's two stored checks with
// the present state, and ReplaceProfileEntityCollectionWithsPline rewrites the tangents and stores
// fresh checks. A GdException that reaches a handler is logged and the transaction aborted, yet
// the handler still returns 1.
constexpr double kPi = std::numbers::pi;
// The roundel profile is sampled every 0.5 m while below 0.25 m before the end.
constexpr double kRoundelStepMetres = 0.5;
constexpr double kRoundelEndGapMetres = 0.25;
// Arcs of the control polyline's level line longer than 2 m are divided: 2 parts above 2 m, 3 above 5 m,
// 4 above 10 m.
constexpr double kArcDivideMetres[] = {2.0, 5.0, 10.0};
// The simplification limits are in metres; PolylineLevelPoints multiplies them by the drawing's
// length of one metre before use.
constexpr double kSimplifyPositionMetres = 0.1;
constexpr double kSimplifyArcAltitudeMetres = 0.25;
constexpr double kSimplifyMaxSpanMetres = 15.0;

// A single vertex counts as empty too, since first and last are then the same and there is no
// segment to follow.
bool EmptyPolyline(const sPLine *polyline) {
  return !polyline || !polyline->GetFirstVertex() || polyline->GetFirstVertex() == polyline->GetLastVertex();
}

VdDbObjectId OwnerLayer(VdDbObject *owner) {
  const VdDbEntity *entity = owner ? VdDbEntity::cast(owner) : nullptr;
  return entity ? entity->layerId() : VdDbObjectId::kNull;
}

// The alignment of the control (its record, SubPartID 0), null when it does not open.
VdDbObjectId ControlAlignment(Junction *junction, const CADAlignmentControl *control) {
  // The record FindCivilRecord returns is not needed here; the id stays null unless the call fills
  // it.
  VdDbObjectId id;
  FindCivilRecord(junction, control->UserData, control->UniqueID, kCivilKeyAlignment, &id);
  return id;
}

// Makes or keeps the existing-ground profile inside the caller's transaction.
void MaintainSurfaceProfile(CADAlignmentControl *control, Junction *junction, VdDbObject *owner) {
  const VdDbObjectId alignmentId = ControlAlignment(junction, control);
  if (alignmentId.isNull()) return;
  char16_t surfaceName[256] = {};
  // The name is needed for the new profile, and a result other than 1 means the surface could not
  // be read. Nothing further happens then, not even the refresh of an existing record.
  if (GetSurfaceName(&junction->HostData.EGSurfaceCADObjectID, surfaceName, 256) != 1) return;
  const VdDbObjectId surface = CivilIdOf(&junction->HostData.EGSurfaceCADObjectID);
  VdDbObjectId profile;
  ControlEntity *record =
      FindCivilRecord(junction, control->UserData, control->UniqueID, kCivilKeyGroundProfile, &profile);
  // An existing profile only has its record refreshed, its geometry is left alone. A record that
  // comes back with a null profile id falls through, and the new profile is registered through the
  // same record pointer.
  if (record && !profile.isNull()) {
    UpdateNamedControlEntity(junction, control->UserData, control->UniqueID, kCivilKeyGroundProfile, 0, &record,
                             profile, 0);
    return;
  }
  std::u16string alignmentName;
  VdDbDatabase *database = nullptr;
  {
    // The inner scope ends this open of the alignment before the document adds a profile to it;
    // the name and database are carried out for the steps below.
    CivilOpen<GdAlignment> alignment(alignmentId);
    if (!alignment.ok()) return;
    alignmentName = alignment->name();
    database = alignment->database();
  }
  const VdDbObjectId documentId = CivilDocumentOf(database);
  VdDbObjectId layer;
  if (documentId.isNull() || GetNewControlledEntityLayer(control, database, junction, OwnerLayer(owner),
                                                         kLayerRuleGroundProfiles, &layer, nullptr) != 1)
    return;
  const VdDbObjectId style = GetCreateProfileStyleID(documentId, CivilUIText(kTextProfileStyle));
  const VdDbObjectId labels = GetProfileLabelSetStyleID(documentId, kCivilNoLabels);
  if (style.isNull() || labels.isNull()) return;
  // The name joins alignment and surface with a space: "Road 1" over surface "EG" gives "Road 1
  // EG".
  const VdDbObjectId made = CivilOpen<GdDocument>(documentId)->addProfileFromSurface(
      alignmentName + u" " + surfaceName, alignmentId, surface, layer, style, labels);
  UpdateNamedControlEntity(junction, control->UserData, control->UniqueID, kCivilKeyGroundProfile, 0, &record, made,
                           0);
  MoveCivilObjectToTop(made);
}

// The roundel's level points along the alignment.
void RoundelLevelPoints(Junction *junction, const GdAlignment *alignment, std::vector<GdStationElevation> *points) {
  const double start = alignment->startStation(), end = alignment->endStation();
  auto level = [&](double station) {
    const VdGePoint3d p = alignment->pointAtStation(station);
    const sPoint at{p.x, p.y, 0.0};
    AddProfileLevelVertex(points, station, CalcElevationOnRoundelPoint(junction, &at, 0));
  };
  level(start);
  // Without the crossfall flag, or with a crossfall of 0, only the two ends are sampled, which
  // makes one straight tangent. Otherwise the elevation is sampled in between as well.
  if ((CivilSurfaceFlags(junction) & CIVIL_CrossfallTerm) && junction->SurfaceConstruction.Crossfall != 0.0) {
    const double metre = MelbrinCadEntity::_1m(junction);
    // The gap keeps the last regular sample from crowding the end point that is added after the
    // loop. On a 10 m alignment from station 0 the limit is 9.75, so samples run 0.5 to 9.5 and
    // then comes 10.
    const double step = kRoundelStepMetres * metre, last = end - kRoundelEndGapMetres * metre;
    for (int64_t i = 1;; ++i) {
      // Each station is computed from the index rather than by adding steps, so rounding errors do
      // not build up along a long alignment.
      const double station = start + double(i) * step;
      if (!(station < last)) break;
      level(station);
    }
  }
  level(end);
}

// The level points of the control polyline: its vertices' stations with their z, simplified, each arc
// longer than 2 m divided.
void PolylineLevelPoints(Junction *junction, const sPLine *polyline, const VdDbObjectId &alignment,
                         std::vector<GdStationElevation> *points) {
  // A polyline in the profile plane, not in plan: x holds the station and y the elevation.
  sPLine levels;
  for (const sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->Next) {
    double station = 0.0, offset = 0.0;
    ImprovedAlignmentStationOffset(alignment, v->Point.x, v->Point.y, &station, &offset);
    // The plan bulge is left out, as it describes the curve in plan and not the level. If a vertex
    // cannot be appended the function leaves before any point is handed over, so the caller sees
    // an empty list and neither rewrites nor creates a profile.
    if (!AppendVertex(&levels, station, v->Point.z, 0.0)) {
      DropsPLineVertexList(&levels);
      return;
    }
  }
  const double metre = MelbrinCadEntity::_1m(junction);
  // All vertices went in with bulge 0, so an arc met in the loop below can only come from this
  // simplification. The sine argument is that of half a degree.
  SimplifysPLine(&levels, kSimplifyPositionMetres * metre, kSimplifyArcAltitudeMetres * metre,
                 std::sin(0.5 * kPi / 180.0), nullptr, nullptr, kSimplifyMaxSpanMetres * metre, kPi / 2);
  for (const sPLineVertex *v = levels.GetFirstVertex(); v; v = v->Next) {
    AddProfileLevelVertex(points, v->Point.x, v->Point.y);
    // The bulge belongs to the segment towards the next vertex, so the last vertex has none to
    // divide.
    if (v->Bulge == 0.0 || !v->Next) continue;
    const double length = BulgeArcLength(&v->Point, &v->Next->Point, v->Bulge);
    // Each limit exceeded adds a part: a 6 m arc passes 2 and 5 and gets 3 parts, a 12 m arc gets
    // 4, and one of exactly 2 m stays whole.
    int32_t parts = 1;
    for (double limit : kArcDivideMetres)
      if (length > limit * metre) ++parts;
    if (parts < 2) continue;
    sPoint centre{};
    double radius = 0.0, startAngle = 0.0, endAngle = 0.0;
    CalcPLineBulgeArc(&v->Point, &v->Next->Point, v->Bulge, &centre, &radius, &startAngle, &endAngle, 0, nullptr);
    // A bulge is the tangent of a quarter of the arc's angle, and its sign gives the direction.
    // Bulge 1 gives a sweep of pi, a half circle.
    const double sweep = 4.0 * std::atan(v->Bulge);
    // Only the inner points are added, at 1/3 and 2/3 of the sweep for 3 parts; the arc's ends are
    // vertices that the outer loop adds itself.
    for (int32_t k = 1; k < parts; ++k) {
      const double angle = startAngle + sweep * double(k) / double(parts);
      AddProfileLevelVertex(points, centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
  }
  DropsPLineVertexList(&levels);
}

}  // namespace

void AddProfileLevelVertex(std::vector<GdStationElevation> *points, double station, double elevation) {
  if (points) points->push_back(GdStationElevation{station, elevation});
}

// An empty result means there is nothing to write: a missing argument, an alignment that does not
// open, an empty control polyline or a source other than the two handled here.
std::vector<GdStationElevation> DesignProfileLevelPoints(const CADAlignmentControl *control, Junction *junction,
                                                         const VdDbObjectId &alignmentId) {
  std::vector<GdStationElevation> points;
  if (!control || !junction) return points;
  const CivilProfileSource source = CivilProfileSourceOf(control->UniqueID);
  if (source == CIVIL_RoundelElevation) {
    CivilOpen<GdAlignment> alignment(alignmentId);
    if (alignment.ok()) RoundelLevelPoints(junction, alignment.get(), &points);
  } else if (source == CIVIL_ControlPolyline && !EmptyPolyline(control->Polyline)) {
    PolylineLevelPoints(junction, control->Polyline, alignmentId, &points);
  }
  return points;
}

// Answers 1 when the tangents should be rewritten, otherwise -1. The cases that rule out writing
// come first, so a profile that cannot be written is not reported as due.
int32_t DoesProfileEntityCollectionNeedUpdatingWithsPline(const VdDbObjectId &profileId, const sPLine *polyline,
                                                          const ControlEntity *record) {
  CivilOpen<GdProfile> profile(profileId);
  if (!profile.ok() || profile->isErased() || EmptyPolyline(polyline) || CivilLayerRefusesWrite(profile.get()))
    return -1;
  if (profile->tangents().empty()) return 1;
  // A check of 0 stands for "not recorded yet", as left on a newly made profile, and forces a
  // write.
  if (!record || record->CADObjectCRC == 0 || record->ObjectCRC == 0) return 1;
  if (CivilPolylineCheck(polyline) != record->ObjectCRC) return 1;
  // The polyline is unchanged here, so a different fingerprint means the profile itself was
  // altered since the last write, and it is put back.
  return profile->computeFingerPrint() != record->CADObjectCRC ? 1 : -1;
}

int32_t ReplaceProfileEntityCollectionWithsPline(const VdDbObjectId &profileId, const sPLine *polyline,
                                                 const std::vector<GdStationElevation> &points, ControlEntity *record,
                                                 VendrakMaintainedEntityData *pass) {
  if (EmptyPolyline(polyline)) return -1;
  CivilOpen<GdProfile> profile(profileId, VdOpenMode::kForWrite);
  if (!profile.ok() || profile->isErased() || CivilLayerRefusesWrite(profile.get())) return -1;
  profile->clearEntities();
  // Neighbouring points share an end, so n points give n - 1 tangents in one unbroken chain.
  for (size_t i = 1; i < points.size(); ++i) profile->addFixedTangent(points[i - 1], points[i]);
  if (record) {
    // Both checks are taken after the tangents are in place. A fingerprint taken earlier would
    // differ at the next pass and cause a rewrite each time.
    record->ObjectCRC = CivilPolylineCheck(polyline);
    record->CADObjectCRC = profile->computeFingerPrint();
  }
  AddProgressSteps(pass, 1);
  return 1;
}

VdDbObjectId GetCreateProfileStyleID(const VdDbObjectId &documentId, const std::u16string &name) {
  try {
    CivilOpen<GdDocument> document(documentId);
    if (!document.ok()) return VdDbObjectId::kNull;
    // Looks the style up first, so repeated passes reuse one style instead of adding another of
    // the same name.
    const VdDbObjectId style = document->styleNamed(kGdProfileStyle, name);
    return style.isNull() ? document->addStyle(kGdProfileStyle, name) : style;
  } catch (const GdException &error) {
    // The exception stops here and becomes a null id, so the caller skips creating the profile and
    // its transaction is not aborted.
    HandleDotNETException(__FILE__, __LINE__, true, error);
    return VdDbObjectId::kNull;
  }
}

VdDbObjectId GetProfileLabelSetStyleID(const VdDbObjectId &documentId, const std::u16string &name) {
  return LabelSetStyle(documentId, kGdProfileLabelSet, name);
}

int32_t HandleMaintainedSurfaceProfileOnAlignment(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                                  Junction *junction, int32_t, VdDbObject *owner) {
  if (control && junction && IsCivilHost()) {
    CivilTransaction transaction;
    try {
      MaintainSurfaceProfile(control, junction, owner);
      transaction.Commit();
    } catch (const GdException &error) {
      HandleDotNETException(__FILE__, __LINE__, true, error);
      // The abort comes first, so that the control's records are then confirmed against the
      // drawing as the abort left it.
      transaction.Abort();
      ConfirmCivilRecordsOfControl(junction, control, false);
    }
  }
  // The step is counted whether or not a profile was handled, so the progress total still adds up
  // after a failure.
  AddProgressSteps(pass, 1);
  return 1;
}

int32_t HandleMaintainedProfileOnAlignment(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                           double, Junction *junction, int32_t locked, VdDbObject *owner) {
  if (!control || !junction || !IsCivilHost()) return 1;
  CivilTransaction transaction;
  try {
    const VdDbObjectId alignmentId = ControlAlignment(junction, control);
    std::u16string alignmentName;
    VdDbDatabase *database = nullptr;
    bool usable = false;
    if (!alignmentId.isNull()) {
      CivilOpen<GdAlignment> alignment(alignmentId);
      // An alignment without elements or without a positive length has no stations to put levels
      // on, so the design profile is left as it is.
      if (alignment.ok() && !alignment->elements().empty() && alignment->startStation() < alignment->endStation()) {
        usable = true;
        alignmentName = alignment->name();
        database = alignment->database();
      }
    }
    if (usable) {
      const std::vector<GdStationElevation> points = DesignProfileLevelPoints(control, junction, alignmentId);
      VdDbObjectId profile;
      ControlEntity *record =
          FindCivilRecord(junction, control->UserData, control->UniqueID, kCivilKeyDesignProfile, &profile);
      if (record && !profile.isNull()) {
        // The lock holds back only the rewriting of the tangents; the record is refreshed below
        // either way.
        if (!locked && !points.empty() &&
            DoesProfileEntityCollectionNeedUpdatingWithsPline(profile, control->Polyline, record) == 1) {
          // Must precede the write, so that changing the profile does not set off automatic
          // rebuilds of the corridors that depend on it.
          DisableOwnedCorridorAutoRebuildForUpdate(junction);
          ReplaceProfileEntityCollectionWithsPline(profile, control->Polyline, points, record, pass);
        }
        UpdateNamedControlEntity(junction, control->UserData, control->UniqueID, kCivilKeyDesignProfile, 0, &record,
                                 profile, 0);
      } else if (points.size() >= 2) {
        const VdDbObjectId documentId = CivilDocumentOf(database);
        VdDbObjectId layer;
        if (!documentId.isNull() && GetNewControlledEntityLayer(control, database, junction, OwnerLayer(owner),
                                                                kLayerRuleDesignProfiles, &layer, nullptr) == 1) {
          const VdDbObjectId style = GetCreateProfileStyleID(documentId, CivilUIText(kTextProfileStyle));
          const VdDbObjectId labels = GetProfileLabelSetStyleID(documentId, kCivilNoLabels);
          if (!style.isNull() && !labels.isNull()) {
            const VdDbObjectId made = CivilOpen<GdDocument>(documentId)->addProfileByLayout(
                alignmentName + u" " + CivilUIText(kTextDesignProfile), alignmentId, layer, style, labels);
            UpdateNamedControlEntity(junction, control->UserData, control->UniqueID, kCivilKeyDesignProfile, 0,
                                     &record, made, 0);
            // Clears the checks before the first write. If that write turns back early, the zeros
            // remain and cannot pass for a recorded state.
            record->CADObjectCRC = record->ObjectCRC = 0;
            MoveCivilObjectToTop(made);
            ReplaceProfileEntityCollectionWithsPline(made, control->Polyline, points, record, pass);
          }
        }
      }
    }
    transaction.Commit();
  } catch (const GdException &error) {
    HandleDotNETException(__FILE__, __LINE__, true, error);
    transaction.Abort();
    ConfirmCivilRecordsOfControl(junction, control, false);
  }
  return 1;
}
