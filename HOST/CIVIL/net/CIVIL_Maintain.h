/*
** The civil edition's model of a roundabout kept in step with the engine: an alignment per road-surface
** construction line (CIVIL_MaintainAlignments.cpp), its existing-ground and design profiles
** (CIVIL_MaintainProfiles.cpp), the junction's corridor with its baselines, targets, rebuilds and top
** surface (CIVIL_MaintainCorridors.cpp) and the assemblies the baselines apply
** (CIVIL_MaintainAssemblies.cpp). Reached from the maintaining pass (HOST/COMMON/HOST_MaintainCivil.h):
** every kind-20 control runs the alignment handler and the corridor handler, the kind-2 control the
** finishing step. Every object made is tied to the junction by a ControlEntity record.
**
** Owns no record type: it reads the junction (road-surface Flags, Crossfall, crown-line options, island,
** apron, arms, title, driving side, surfaces) and writes SurfaceCADObjectID and SurfaceFlags.
**
** Surprising on purpose:
** - Every handler runs in its own transaction of the civil document; an error of the civil model aborts
**   it, is logged (".Net Exception called") and the handler still counts its progress step and answers
**   1. The records of its control are then confirmed as they stand, so that the sweep of the pass does
**   not erase a user's alignment, profile or corridor after a passing error; the next pass tries again.
** - Records whose fingerprint or polyline check is 0 count as unknown: their objects are rewritten once.
** - Lengths are the junction's database units: 1 mm = factor x 1e3, 1 cm x 1e4, 1 m x 1e6, 1 km x 1e9.
** - An interface error while comparing alignment names counts as unique: the creation then fails, is
**   logged and the next pass tries again.
*/
#pragma once
#include "HOST/CIVIL/net/CIVIL_Interop.h"
#include "HOST/COMMON/HOST_MaintainCivil.h"

#include <cstdint>
#include <string>
#include <vector>

struct CADAlignmentControl;
struct ControlEntity;
struct sPLineVertex;
struct Junction;
struct JunctionArm;
struct VendrakMaintainedEntityData;

// ---- junction values ------------------------------------------------------------------------------------

// The road-surface Flags bits this model reads (JunctionSurfaceConstruction::Flags).
enum CivilSurfaceFlag : uint32_t {
  CIVIL_DesignProfiles = 1,
  CIVIL_CrossfallTerm = 4,
  CIVIL_ObjectsMade = 256,
  CIVIL_AlignmentsLocked = 512,
  CIVIL_ProfilesAndCorridor = 1024,
  CIVIL_ProfilesLocked = 2048,
  CIVIL_CorridorBuilt = 4096,
  CIVIL_CorridorLocked = 8192,
  CIVIL_BaselinesUseGround = 16384,
  CIVIL_CorridorNeedsGround = 32768,
  CIVIL_TopSurface = 65536,
  CIVIL_CutAndFill = 4194304,
  CIVIL_RebuildFromScratch = 1073741824,
};

// The five construction-line options of JunctionSurfaceLineConfig (the junction's CrownLines.Flags).
bool SurfaceLinesIsEnabled(uint32_t flags);
bool SurfaceLinesSecondaryEnabled(uint32_t flags);
bool SurfaceLinesIslandToIsland(uint32_t flags);
bool SurfaceLinesPrimaryEnabled(uint32_t flags);
bool SurfaceLinesStockdaleEnabled(uint32_t flags);

// Where a code's design profile takes its levels.
enum CivilProfileSource : int32_t { CIVIL_NoProfiles = 0, CIVIL_RoundelElevation = 1, CIVIL_ControlPolyline = 2 };
struct CivilAlignmentCode {
  int32_t first, last;  // a range of alignment codes
  CivilProfileSource source;
};
// The alignment codes with profiles, in the order of their description; 2003 has none.
extern const CivilAlignmentCode kCivilAlignmentCodes[];
extern const size_t kCivilAlignmentCodeCount;
// The source of a code (CIVIL_NoProfiles for 2003 and any code not listed).
CivilProfileSource CivilProfileSourceOf(int32_t code);

// Record keys (SubPartID under the control's keys, or UniqueID for the junction-level objects).
constexpr int32_t kCivilKeyAlignment = 0;
constexpr int32_t kCivilKeyGroundProfile = 10;
constexpr int32_t kCivilKeyDesignProfile = 20;
constexpr int32_t kCivilKeyCorridor = 500;
constexpr int32_t kCivilKeyTopSurface = 600;
constexpr int32_t kCivilKeyFolder = 700;

// The assemblies (SubPartID of their records) with their block base names.
struct CivilAssemblyKind {
  int32_t code;
  const char16_t *blockBaseName;
};
extern const CivilAssemblyKind kCivilAssemblies[3];
constexpr int32_t kCivilAssemblyRoundel = 40;
constexpr int32_t kCivilAssemblyLane = 50;
constexpr int32_t kCivilAssemblyCutFill = 60;
const char16_t *CivilAssemblyBlockBaseName(int32_t code);

// The assembly-insertion settings of a new baseline, by column: metric 40/50, metric 60, imperial 40/50,
// imperial 60. The roundel's frequency along curves is the smaller of the column's and length / 32.
struct CivilInsertionSettings {
  double alongTangents, alongTargetCurves, alongCurves, alongSpirals, alongProfileCurves;
  double midOrdinateCurves, midOrdinateTargetCurves;
  bool adjacentToOffsetTargetStartEnd, atHorizontalGeometryPoints, atSuperelevationCriticalPoints,
      atProfileGeometryPoints, atProfileHighLowPoints, atOffsetTargetGeometryPoints;
  int32_t alongCurvesOption, targetCurveOption;
};
extern const CivilInsertionSettings kCivilInsertionSettings[4];
// The column for the units and the assembly; the roundel's curve frequency applied when roundel.
CivilInsertionSettings CivilInsertionSettingsFor(bool imperial, int32_t assemblyCode, bool roundel,
                                                 double alignmentLength);
// The civil model's value of an along-curves or target-curve option: 1 gives 0, 2 gives 1, else 2.
int32_t CivilCurveOption(int32_t option);

// The drawing-units value of a feet drawing (imperial assemblies and settings).
constexpr int32_t kCivilDrawingUnitsFeet = 30;
// User-interface texts of the names and messages.
constexpr int32_t kTextAlignmentStyle = 836;
constexpr int32_t kTextProfileStyle = 1097;
constexpr int32_t kTextDesignProfile = 1147;
constexpr int32_t kTextAlignmentNameTaken = 1077;
constexpr int32_t kTextAlignmentRenamed = 1078;
constexpr const char16_t *kCivilNoLabels = u"_No Labels";
constexpr int32_t kCivilMaxNameNumber = 16;

// ---- shared helpers (CIVIL_MaintainAlignments.cpp) ----------------------------------------------------------

// The junction's road-surface Flags; its title ("" none); true for a roundabout (1500) or intersection.
uint32_t CivilSurfaceFlags(const Junction *junction);
std::u16string CivilJunctionName(const Junction *junction);
bool IsCivilJunction(const Junction *junction);
bool IsCivilRoundabout(const Junction *junction);
// The database and civil document of the junction's host object (null when none).
VdDbDatabase *CivilJunctionDatabase(const Junction *junction);
VdDbObjectId CivilJunctionDocument(const Junction *junction);
// The record and the object id of a key of the junction (the id null when the object does not open).
ControlEntity *FindCivilRecord(Junction *junction, int32_t userData, int32_t uniqueID, int32_t subPartID,
                               VdDbObjectId *id);
// The record's keys as the maintaining pass stores them.
int32_t CivilRecordUniqueID(const ControlEntity *record);
int32_t CivilRecordSubPartID(const ControlEntity *record);
int32_t CivilRecordUserData(const ControlEntity *record);
// The fingerprint of the civil object and the polyline check last written.
int32_t &CivilRecordFingerprint(ControlEntity *record);
int32_t &CivilRecordCheck(ControlEntity *record);
// The record removed from the junction's list and freed (its object erased first when it opens).
void EraseCivilRecord(Junction *junction, ControlEntity *record);
// Confirms every record of the control's keys, and the corridor and top-surface records when asked:
// what an aborted handler keeps.
void ConfirmCivilRecordsOfControl(Junction *junction, const CADAlignmentControl *control, bool corridorToo);
// Moves the entity to the top of its space's draw order.
void MoveCivilObjectToTop(const VdDbObjectId &id);
// The plan polyline handed to the civil model: the control polyline when it has bulges, else its (x, y)
// simplified (0.1 m, 0.25 m, sin 0.5 degree, 15 m, maxArcAngle). The copy is the caller's (*copied true).
sPLine *CivilPlanPolyline(const Junction *junction, sPLine *polyline, double maxArcAngle, sPLine *copy, bool *copied);
// The polyline's check (sPLineCRC through the engine).
int32_t CivilPolylineCheck(const sPLine *polyline);
// True when the entity's layer is missing or locked.
bool CivilLayerRefusesWrite(const VdDbEntity *entity);

// The label-set style of a kind: by name, by the name without its leading "_", else the first (null none).
VdDbObjectId LabelSetStyle(const VdDbObjectId &document, GdStyleKind kind, const std::u16string &name);
// The text of a user-interface text id ("" when the module has none).
std::u16string CivilUIText(int32_t textID);
// The number of vertices of a polyline (0 for null).
int32_t CivilVertexCount(const sPLine *polyline);

// ---- alignments (CIVIL_MaintainAlignments.cpp) ---------------------------------------------------------------

// 1 needs updating, -1 not (erased, empty polyline, locked or missing layer, nothing changed).
int32_t DoesAlignmentNeedUpdatingWithsPline(const VdDbObjectId &alignment, const sPLine *polyline,
                                            const ControlEntity *record);
// Rewrites the alignment's entities from the polyline (elements joined while shorter than the error
// distance). 1, or -1 refused. The record gets the check and the fingerprint.
int32_t ReplaceAlignmentEntitiesWithsPline(const VdDbObjectId &alignment, const sPLine *polyline,
                                           double allowableErrorDistance, ControlEntity *record,
                                           VendrakMaintainedEntityData *pass);
// One element from start to end: a fixed line for bulge 0, else a fixed curve whose start direction is the
// tangent of the bulged segment from previous to current at start (the model throws GdException).
void AddAlignmentVetrex(GdAlignment *alignment, const sPoint &start, const sPoint &end, const sPoint &previous,
                        const sPoint &current, double bulge);
// name in/out made unique ("%ls (%li)" up to 16; messages 1077 and 1078 when prompt). 1 unique, else -1.
int32_t EnsureAlignmentNameIsUnique(const VdDbObjectId &document, CivilTransaction *transaction, std::u16string *name,
                                    bool prompt);
VdDbObjectId GetCreateAlignmentStyleID(const VdDbObjectId &document, const std::u16string &name);
VdDbObjectId GetAlignmentLabelSetStyleID(const VdDbObjectId &document, const std::u16string &name);
// The alignment put into the junction's folder (record 700). 1, else -1.
int32_t GeodrinProspectorPlaceAlignmentIntoFolder(Junction *junction, const VdDbObjectId &alignment,
                                                  const std::u16string &folder);

// ---- profiles (CIVIL_MaintainProfiles.cpp) --------------------------------------------------------------------

int32_t HandleMaintainedSurfaceProfileOnAlignment(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                                  Junction *junction, int32_t locked, VdDbObject *owner);
int32_t HandleMaintainedProfileOnAlignment(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                           double allowableErrorDistance, Junction *junction, int32_t locked,
                                           VdDbObject *owner);
// The design profile's level points (station, elevation) of the control on the alignment.
std::vector<GdStationElevation> DesignProfileLevelPoints(const CADAlignmentControl *control, Junction *junction,
                                                         const VdDbObjectId &alignment);
// Appends a level point.
void AddProfileLevelVertex(std::vector<GdStationElevation> *points, double station, double elevation);
int32_t DoesProfileEntityCollectionNeedUpdatingWithsPline(const VdDbObjectId &profile, const sPLine *polyline,
                                                          const ControlEntity *record);
int32_t ReplaceProfileEntityCollectionWithsPline(const VdDbObjectId &profile, const sPLine *polyline,
                                                 const std::vector<GdStationElevation> &points, ControlEntity *record,
                                                 VendrakMaintainedEntityData *pass);
VdDbObjectId GetCreateProfileStyleID(const VdDbObjectId &document, const std::u16string &name);
VdDbObjectId GetProfileLabelSetStyleID(const VdDbObjectId &document, const std::u16string &name);

// ---- corridors (CIVIL_MaintainCorridors.cpp) -------------------------------------------------------------------

int32_t BuildRoadBaseline(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                          double allowableErrorDistance, Junction *junction, bool corridorLocked,
                          VdDbDatabase *database, VdDbObject *owner, int32_t baselineCode, int32_t profileCode,
                          int32_t targetCode, bool outside);
int32_t HandleMaintainedCorridorAlignmentBaseline(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                                  double allowableErrorDistance, Junction *junction, bool locked,
                                                  VdDbDatabase *database, VdDbObject *owner, bool roundel,
                                                  int32_t baselineCode, int32_t assemblyCode, int32_t profileCode,
                                                  const char16_t *assemblyBlockName, bool outside);
int32_t HandleMaintainedCorridorAlignmentBaselineWidthTargeting(
    CADAlignmentControl *control, VendrakMaintainedEntityData *pass, Junction *junction, bool locked,
    VdDbObject *owner, int32_t baselineCode, bool ignoreBaselineArm, int32_t assemblyCode,
    bool ignoreNamesIfSingle, const char16_t *primaryPart, const char16_t *secondaryPart, int32_t targetCode);
int32_t HandleMaintainedCorridorAlignmentBaselineElevationTargeting(
    CADAlignmentControl *control, VendrakMaintainedEntityData *pass, Junction *junction, bool locked,
    VdDbObject *owner, int32_t baselineCode, bool ignoreBaselineArm, int32_t assemblyCode,
    bool ignoreNamesIfSingle, const char16_t *primaryPart, const char16_t *secondaryPart, int32_t targetCode,
    int32_t targetProfileCode);
int32_t HandleMaintainedCorridorAlignmentBaselineSurfaceTargeting(CADAlignmentControl *control,
                                                                  VendrakMaintainedEntityData *pass,
                                                                  Junction *junction, bool locked, VdDbObject *owner,
                                                                  int32_t baselineCode, int32_t assemblyCode);
int32_t DisableOwnedCorridorAutoRebuildForUpdate(Junction *junction);
int32_t GeodrinCreateCorridor(const VdDbObjectId &document, const std::u16string &name, const VdDbObjectId &layer,
                              VdDbObjectId *corridor);
int32_t GeodrinAddCorridorBaseLine(const std::u16string &name, const VdDbObjectId &corridor,
                                   const VdDbObjectId &alignment, const VdDbObjectId &profile,
                                   const VdDbObjectId &assembly, const CivilInsertionSettings &settings);
// 1 when the mode changed, else 0 (an out-of-date corridor is rebuilt when switched on).
int32_t SetGeodrinCorridorAutoRebuildMode(const VdDbObjectId &corridor, bool on);
int32_t RebuildGeodrinCorridor(Junction *junction, const VdDbObjectId &corridor, bool forced, bool switchOn);
int32_t RebuildGeodrinCorridorSurfaces(const VdDbObjectId &corridor);
// 1 with the first corridor surface with link code "Top" (case-insensitive) in *surface, else 0.
int32_t GeodrinCorridorHasTopSurfaces(const VdDbObjectId &corridor, VdDbObjectId *surface);
int32_t CreateUpdateGeodrinCorridorTopSurfaces(Junction *junction, const VdDbObjectId &corridor);

// ---- assemblies (CIVIL_MaintainAssemblies.cpp) -----------------------------------------------------------------

// The folder of the assembly block files, joined by the engine's path join.
std::u16string CivilAssemblyFolder();
// The block file name of an assembly: base name, "-RHD" (convention 2) or "-LHD", "-Metric" or "-Imperial".
std::u16string CivilAssemblyBlockName(const char16_t *baseName, int32_t drivingConvention, bool imperial);
// The assembly named name, loaded from its block file when missing. 1 with *assembly, else -1.
int32_t ValidateAssemblyIsInDrawing(Junction *junction, VdDbDatabase *database, const VdDbObjectId &document,
                                    const std::u16string &name, const char16_t *blockBaseName,
                                    int32_t drivingConvention, bool imperial, VdDbObject *owner,
                                    const CADAlignmentControl *control, VdDbObjectId *assembly);
// 1 when the event viewer was on and is now off, else 0.
int32_t DisableGeodrinEventViewer(const VdDbObjectId &document);

// ---- engine services ----------------------------------------------------------------------------------------

int32_t SimplifysPLine(sPLine *P, double duplicateTolerance, double radiusTolerance, double straightTolerance,
                       sPLineVertex *from, sPLineVertex *to, double maxSpan, double maxArcAngle);
uint32_t sPLineCRC(const sPLine *polyline);
double CalcElevationOnRoundelPoint(void *roundabout, const sPoint *point, int32_t unused);
