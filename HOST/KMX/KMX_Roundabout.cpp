/*
** The model-exchange import of roundabouts (see KMX_Import.h).
*/
#include "HOST/CIVIL/net/CIVIL_Interop.h"
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/KMX/KMX_EngineStubs.h"
#include "HOST/KMX/KMX_Import.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"
#include "general/GEN_POINTS.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <string>

namespace {

constexpr int32_t kJunctionImportedFlags = 1 | 2 | 4 | 8;  // road-surface Flags set by the import
constexpr uint32_t kSurfaceLinesImported = 1 | 2;          // JunctionSurfaceLineConfig bits set
constexpr uint32_t kArmVerticalWithoutProfile = 1;         // the arm's vertical Flags bit 1
constexpr int32_t kAlignmentWatchKind = 3000;

// A text of the caller, read up to its first null.
std::u16string Text(const std::u16string &text) { return std::u16string(text.c_str()); }

bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The records are outside input: a value that is not a finite number would be carried into the
// geometry of the junction, so such a record is refused before anything changes.
bool RecordsAreUsable(const KPN_INTEROP::KMXRoundaboutDetails &d, const KPN_INTEROP::KMXRoundaboutARMDetails *arms,
                      int32_t armCount) {
  if (!Finite({d.Centre[0], d.Centre[1], d.Origin[0], d.Origin[1], d.ElevationAtCentre, d.CentreIslandDiameter,
               d.ApronWidth, d.CrossfallDirection, d.Crossfall, d.KerbOffset}))
    return false;
  for (int32_t i = 0; i < armCount; ++i) {
    const KPN_INTEROP::KMXRoundaboutARMDetails &a = arms[i];
    if (!Finite({a.BlendPoint[0], a.BlendPoint[1], a.ElevationAtStart, a.ApproachLaneWidth, a.ExitLaneWidth,
                 a.CentreGapWidth, a.VerticalTransitionRadius}))
      return false;
  }
  return true;
}

// Whether the roundabout's circulatory carriageway gets a width: its innermost lane has one of its own, or
// the standard gives one. The junction calculation takes every lane without a width from the standard, else
// from the lane inside it, so the innermost lane decides; without any, the carriageway would have no width
// and the entries could not meet it, which is no roundabout to report as imported.
bool CirculatoryLanesGetAWidth(const Junction *junction, const JunctionStandard *standard) {
  if (junction && static_cast<const JunctionRoundabout *>(junction)->CirculatoryLaneWidths[0] > 0.0) return true;
  if (!standard || standard->Type != JUNCTION_Roundabout) return false;
  const DesignStandardsValue &width = standard->Roundabout.Island.CirculatoryLaneWidth[0];
  return (width.ValueBits & DSV_Default) && width.DefaultValue > 0;
}

// The circulatory lanes the record asks for; a record without any (below 1) takes the standard's count
// when the standard gives one, else one lane.
int32_t CirculatoryLaneCount(int32_t recorded, const JunctionStandard *standard) {
  if (recorded >= 1) return recorded;
  if (standard && standard->Type == JUNCTION_Roundabout) {
    const DesignStandardsValue &lanes = standard->Roundabout.Island.CirculatoryLanes;
    if ((lanes.ValueBits & DSV_Default) && lanes.DefaultValue >= 1 && lanes.DefaultValue <= kJunctionCirculatoryLanes)
      return lanes.DefaultValue;
  }
  return 1;
}

// The crown circle lies at this fraction of the circulatory carriageway, out from the apron, when neither
// the junction nor its standard places it: the import switches the crown lines on, and a fraction of 0
// would lay the crown on the apron's edge, outside the carriageway it is to shape.
constexpr double kDefaultCrownFraction = 2.0 / 3.0;
constexpr double kSmallestCrownFraction = 0.001;

// The junction check's test of an entry yield line that stops short of the entry kerb.
constexpr int16_t kWarningEntryYieldLineShort = 371;

// Entries whose kerbs do not reach the inscribed circle (their yield lines stop short of the entry kerb):
// the standard's kerb radii do not fit the roundabout the record describes.
int32_t EntriesShortOfTheCircle(const Junction *junction) {
  int32_t count = 0;
  for (auto *w = static_cast<const WarningSymbol *>(junction->HostData.WarningSymbols.Head); w;
       w = static_cast<const WarningSymbol *>(w->Header.Next))
    count += w->TestID == kWarningEntryYieldLineShort;
  return count;
}

void RefuseWithoutLaneWidth() {
  DisplayCADText(u"ERROR roundabout skipped: its junction standard gives the circulatory lanes no width");
}

// The junction's quiet byte: the maintaining pass that the save starts shows no messages.
void SetQuietMaintenance(Junction *junction) { junction->HostData.QuietControlMaintenance = 1; }

const char16_t *ImportKey(const MelbrinCadEntity *entity) { return HostsCharText(entity->HostData.ExtraText); }

// The roundabout an earlier import made with this identity: not erased, struct id 1500, same key.
Junction *FindImportedJunction(DrawingSettings *settings, const std::u16string &identity) {
  for (void *e = settings->EntityList.Head; e; e = static_cast<StructHeader *>(e)->Next) {
    auto *entity = static_cast<MelbrinCadEntity *>(e);
    if (IsMelbrinCadEntityErased(entity, 0) == 1) continue;
    if (entity->Header.StructID != STRUCTID_JunctionRoundabout) continue;
    if (identity == ImportKey(entity)) return static_cast<Junction *>(entity);
  }
  return nullptr;
}

JunctionArm *ArmOfGuid(Junction *junction, const std::u16string &guid) {
  for (void *a = junction->JunctionArms.Head; a; a = static_cast<StructHeader *>(a)->Next) {
    auto *arm = static_cast<JunctionArm *>(a);
    if (guid == HostsCharText(arm->GUID)) return arm;
  }
  return nullptr;
}

void NumberNewJunction(DrawingSettings *settings, Junction *junction) {
  junction->HostData.ID = 1;
  for (void *e = settings->EntityList.Head; e; e = static_cast<StructHeader *>(e)->Next) {
    const int32_t next = static_cast<MelbrinCadEntity *>(e)->HostData.ID + 1;
    if (next > junction->HostData.ID) junction->HostData.ID = next;
  }
}

// The profile of the arm's road: the alignment's profile named like the alignment, else its only one.
bool FindArmProfile(DrawingSettings *settings, CADObjectIdentifier *alignment, const std::u16string &name,
                    CADObjectIdentifier *profile) {
  LinkedList profiles{};
  ListOfAlignmentsProfiles(settings, alignment, true, &profiles);
  int32_t count = 0;
  const NamedCadObject *named = nullptr;
  for (void *p = profiles.Head; p; p = static_cast<StructHeader *>(p)->Next) {
    ++count;
    auto *candidate = static_cast<const NamedCadObject *>(p);
    if (!named && name == HostsCharText(candidate->Name)) named = candidate;
  }
  if (!named && count == 1) named = static_cast<const NamedCadObject *>(profiles.Head);
  if (named) *profile = named->ObjectID;
  DropNamedCadObjectLList(&profiles);
  return named != nullptr;
}

void SetArmValues(JunctionArm *arm, const KPN_INTEROP::KMXRoundaboutARMDetails &record) {
  arm->Elevations.ElevationAtStart = record.ElevationAtStart;
  arm->Elevations.VerticalTransitionRadius = record.VerticalTransitionRadius;
  if (arm->ProfileCADObjectID.Valid) arm->Elevations.Flags &= ~kArmVerticalWithoutProfile;
  else arm->Elevations.Flags |= kArmVerticalWithoutProfile;
  // The arm's lane setters (JunctionArm::Set...LanesValue) are plain writes of these four fields; the
  // engine's junction code is not part of this module, so they are written here as the setters do.
  arm->EntryLanes = record.EntryLanes;
  arm->RoadApproachLanes = record.ApproachLanes;
  arm->ExitLanes = record.ExitLanes;
  arm->RoadExitLanes = record.DepartLanes;
  arm->RoadApproachLaneWidth = record.ApproachLaneWidth;
  arm->RoadExitLaneWidth = record.ExitLaneWidth;
  arm->RoadCentreGapWidth = record.CentreGapWidth;
}

// Steps 13 to 16 for one record.
void ImportArm(DrawingSettings *settings, Junction *junction, const KPN_INTEROP::KMXRoundaboutARMDetails &record,
               int32_t *highestArmIndex) {
  const sPoint blend{record.BlendPoint[0], record.BlendPoint[1], 0.0};
  const std::u16string alignmentName = Text(record.AlignmentName);
  const std::u16string identity = Text(record.Identity);
  sPLine polyline;
  CADObjectIdentifier alignment{}, profile{};
  bool hasProfile = false;
  if (GetNamedAlignmentObjectId(settings, alignmentName.c_str(), &alignment) == 1 &&
      ExtractAlignmentFromGeodrinAlignment(&alignment, &polyline, nullptr) == 1 && polyline.Vertices.Head)
    hasProfile = FindArmProfile(settings, &alignment, alignmentName, &profile);
  const bool empty = polyline.Vertices.Head == nullptr;

  JunctionArm *arm = ArmOfGuid(junction, identity);
  if (arm && empty) {
    RemoveJunctionArm(junction, arm, 0, 0);
    arm = nullptr;
  } else if (arm) {
    UpdateJunctionArmAlignment(junction, arm->ArmIndex, &polyline, 0, 0, 0);
    AdjustJunctionArmBlendPoint(junction, arm, &blend);
  } else if (!empty && CreateJunctionArm(junction, &arm, &alignment, alignmentName.c_str()) == 1 && arm) {
    arm->ArmIndex = ++*highestArmIndex;
    CopyTosChar(__FILE__, __LINE__, &arm->GUID, identity.c_str());
    if (!junction->JunctionArms.Head) junction->BaseArmIndex = arm->ArmIndex;
    if (AddJunctionArm(junction, arm, 0, &blend, &polyline, 0) == 1) {
      AdjustJunctionArmBlendPoint(junction, arm, &blend);
      AddCadObjectChangeReactor(junction, &alignment, kAlignmentWatchKind, 0, arm->ArmIndex, nullptr, nullptr);
      if (hasProfile) arm->ProfileCADObjectID = profile;
    } else {
      // Refused (said by the engine): the arm is still this import's to free.
      DeleteJunctionArm(&arm);
      arm = nullptr;
    }
  } else {
    arm = nullptr;
  }
  if (arm) SetArmValues(arm, record);
  DropsPLineVertexList(&polyline);
}

// Step 17: the first two records give the direction of travel round the junction.
void MatchDrivingConvention(Junction *junction, const KPN_INTEROP::KMXRoundaboutARMDetails *arms, int32_t armCount) {
  int32_t armsInJunction = 0;
  for (void *a = junction->JunctionArms.Head; a; a = static_cast<StructHeader *>(a)->Next) ++armsInJunction;
  if (armCount <= 2 || armsInJunction != armCount || armCount > kJunctionArmSlots) return;
  const std::u16string first = Text(arms[0].Identity), second = Text(arms[1].Identity);
  for (int32_t slot = armCount - 1; slot >= 0; --slot) {
    JunctionArm *arm = junction->ArmTable[slot].Arm;
    if (!arm) return;
    if (first != HostsCharText(arm->GUID)) continue;
    JunctionArm *next = junction->ArmTable[slot + 1 < armCount ? slot + 1 : 0].Arm;
    if (next && second != HostsCharText(next->GUID)) {
      uint16_t &side = junction->HostData.DrivingConvention;
      side = side == 2 ? 1 : 2;
      junction->CalculationState = 0;
      RecalculateJunction(junction, 0);
    }
    return;
  }
}

// Steps 4 to 19 inside the transaction; the result.
void ImportInTransaction(DrawingSettings *settings, const KPN_INTEROP::KMXRoundaboutDetails &details,
                         const KPN_INTEROP::KMXRoundaboutARMDetails *arms, int32_t armCount, Junction *junction,
                         bool *result) {
  const std::u16string identity = Text(details.Identity), standardGuid = Text(details.StandardIdentity);
  const std::u16string name = Text(details.Name);
  for (int32_t i = armCount - 1; i >= 0; --i) {
    CADObjectIdentifier alignment{};
    if (GetNamedAlignmentObjectId(settings, Text(arms[i].AlignmentName).c_str(), &alignment) == 1) continue;
    if (junction) {
      MelbrinCadEntity *entity = junction;
      DeleteMelbrinCadEntity(&entity);
    }
    return;
  }
  const sPoint location{details.Centre[0] - details.Origin[0], details.Centre[1] - details.Origin[1], 0.0};
  if (!junction) {
    JunctionStandard *standard = FindJunctionStandardFromGUID(settings, standardGuid.c_str(), 1);
    if (!standard) return;
    if (!CirculatoryLanesGetAWidth(nullptr, standard)) return RefuseWithoutLaneWidth();
    CreateJunction(0, settings->DwgDatabase, &junction, JUNCTION_Roundabout, standard);
    if (!junction) return;
    NumberNewJunction(settings, junction);
    CopyTosChar(__FILE__, __LINE__, &junction->HostData.ExtraText, identity.c_str());
    CopyTosChar(__FILE__, __LINE__, &junction->HostData.Title, name.c_str());
    junction->Location = location;
    RecalculateJunction(junction, 0);
    SetQuietMaintenance(junction);
    InsertMelbrinCadEntityIntoDwgOrSaveUndoData(junction);
  }
  if (junction->Standard && standardGuid != HostsCharText(junction->Standard->Head.GUID))
    if (JunctionStandard *standard = FindJunctionStandardFromGUID(settings, standardGuid.c_str(), 1))
      junction->Standard = standard;
  if (!CirculatoryLanesGetAWidth(junction, junction->Standard)) return RefuseWithoutLaneWidth();
  GetNamedSurfaceObjectId(settings, Text(details.ExistingGroundSurface).c_str(), &junction->HostData.EGSurfaceCADObjectID);

  auto *roundabout = static_cast<JunctionRoundabout *>(junction);
  CopyTosChar(__FILE__, __LINE__, &junction->HostData.Title, name.c_str());
  junction->Location = location;
  junction->SurfaceConstruction.ElevationAtCenter = details.ElevationAtCentre;
  roundabout->CentreIslandDiameter = details.CentreIslandDiameter;
  roundabout->ApronWidth = details.ApronWidth;
  roundabout->CirculatoryLanes = CirculatoryLaneCount(details.CirculatoryLanes, junction->Standard);
  junction->SurfaceConstruction.CrossfallDirection = WCB2R(details.CrossfallDirection);
  junction->SurfaceConstruction.Crossfall = details.Crossfall;
  junction->CurbOffset = details.KerbOffset;
  junction->SurfaceConstruction.Flags |= kJunctionImportedFlags;
  junction->CrownLines.Flags |= kSurfaceLinesImported;
  double &crown = roundabout->CrownLines.Primary.Fraction;
  if (!(crown >= kSmallestCrownFraction && crown <= 1.0)) crown = kDefaultCrownFraction;

  int32_t highestArmIndex = 0;
  for (void *a = junction->JunctionArms.Head; a;) {
    auto *arm = static_cast<JunctionArm *>(a);
    a = arm->Header.Next;
    bool described = false;
    for (int32_t i = 0; i < armCount && !described; ++i) described = Text(arms[i].Identity) == HostsCharText(arm->GUID);
    if (!described) RemoveJunctionArm(junction, arm, 0, 0);
    else if (arm->ArmIndex > highestArmIndex) highestArmIndex = arm->ArmIndex;
  }
  for (int32_t i = armCount - 1; i >= 0; --i) ImportArm(settings, junction, arms[i], &highestArmIndex);

  RecalculateJunction(junction, 0);
  MatchDrivingConvention(junction, arms, armCount);
  // A roundabout whose entries do not reach its carriageway is no roundabout to report as imported: it is
  // saved for the user to see and mend, and the caller hears that the import failed.
  const int32_t shortEntries = EntriesShortOfTheCircle(junction);
  *result = SaveMelbrinCadEntityToDrawing(junction) == 1 && shortEntries == 0;
  if (shortEntries > 0)
    DisplayCADText(WFormatString(u"ERROR roundabout \"%ls\" not formed: the entry kerbs of %d arms do not reach its "
                                 u"inscribed circle (the standard's kerb radii are too large for it)",
                                 name.c_str(), shortEntries)
                       .c_str());
  // The usage analytics hear of the import; the console host stores no analytics service.
  LogDesktopAnalyticsWayPoint(u"KMX Roundabout Import", *result ? u"saved" : u"not saved", nullptr, 0);
}

}  // namespace

bool HandleKMXRoundaboutImport(DrawingSettings *settings, const KPN_INTEROP::KMXRoundaboutDetails *details,
                               const KPN_INTEROP::KMXRoundaboutARMDetails *arms, int32_t armCount) {
  if (!settings) {
    DisplayCADText(u"NO Drawing No Roundabout !");
    return false;
  }
  if (!details || armCount < 0 || (armCount > 0 && !arms) || !RecordsAreUsable(*details, arms, armCount)) {
    DisplayCADText(u"ERROR roundabout skipped: its record holds a count or a value that cannot be used");
    return false;
  }
  ScalingUnitDetails *const lengthUnit = settings->DrawingUnits;
  ScalingUnitDetails *const speedUnit = settings->ReportingSpeedUnits;
  const double lengthFactor = settings->DrawingUnitsPerMasterUnit;
  const int32_t drivingSide = settings->DrivingConvention;
  ExtractDrawingDetailsFromDrawing(settings, true, true);

  Junction *junction = FindImportedJunction(settings, Text(details->Identity));
  if (junction) SetQuietMaintenance(junction);
  bool result = false;
  VdTransactionManager *transactions = vdTransactionManager();
  if (transactions) transactions->startTransaction();
  try {
    ImportInTransaction(settings, *details, arms, armCount, junction, &result);
    if (transactions) transactions->endTransaction();
  } catch (...) {
    if (transactions) transactions->abortTransaction();
  }
  settings->DrawingUnits = lengthUnit;
  settings->ReportingSpeedUnits = speedUnit;
  settings->DrawingUnitsPerMasterUnit = lengthFactor;
  settings->DrivingConvention = drivingSide;
  return result;
}
