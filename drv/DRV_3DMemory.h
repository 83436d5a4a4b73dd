/*
** The results of the 3D clearance check as a path keeps them, and the memory
*side of them: deep copy,
** freeing, the test whether they still belong to the path and the outdated
*(Incomplete) flag that every
** edit sets. Also the path kind's two warning tables and two small services of
*the check (its
** statistics line and its tick timer).
**
** Owns PathClearanceData (220), PathClearanceUnitBody (221),
*PathClearanceUnitBodyFace (222),
** PathClearanceGroundLine (223), PathClearanceVehicleProfile (225) and
*PathCrossSectionGroundedSection
** (226). Lengths are drawing units; stations are plan distances along a ground
*line from its StartPt.
*/
#pragma once
#include <cstdint>

#include "clay/CLAY_LIST.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/StructHeader.h"

struct PathHeader;

// One contour depth of the check.
struct ClearanceContour {
  uint8_t Valid;
  int32_t Depth;  // internal length units; negative below the ground
  uint32_t RGB;   // 0x00BBGGRR
};

constexpr int32_t kClearanceContours = 6;

// STRUCTID_PathClearanceData: the check's results; owner the path.
struct PathClearanceData {
  StructHeader Header;
  LinkedList GroundLines;                  // PathClearanceGroundLine, one per path point
  LinkedList UnitBodies;                   // PathClearanceUnitBody, one per distinct unit
  uint8_t Incomplete;                      // set while the check runs, after an abort and by every
                                           // path edit
  CADObjectIdentifier SurfaceCADObjectID;  // the surface the results were computed on
  ClearanceContour Contours[kClearanceContours];
  sPoint FirstProfileOriginPoint;  // where drawn ground profiles start
};

// STRUCTID_PathClearanceUnitBody: the 3D body of one unit; owner the clearance
// data.
struct PathClearanceUnitBody {
  StructHeader Header;
  int16_t UnitNo;  // index in the path's SpineVehicle
  double InRangeDistSQRD;
  double InRangeDist;
  double MidPointOffset;
  LinkedList Faces;  // PathClearanceUnitBodyFace
};

// STRUCTID_PathClearanceUnitBodyFace: one face of a unit body.
struct PathClearanceUnitBodyFace {
  StructHeader Header;
  int16_t FaceNo;
  int16_t Side;              // 1 front, 2 rear, 3 left, 4 right, 5 top, 6 bottom
  sPoint FaceDefinition[4];  // corners in the unit's coordinates
  sPoint PlacedCorners[4];   // the corners placed at the path point under analysis
};

// STRUCTID_PathCrossSectionGroundedSection: a stretch of a ground line,
// ascending stations.
struct PathCrossSectionGroundedSection {
  StructHeader Header;
  double StartStation;
  double EndStation;
};

// STRUCTID_PathClearanceVehicleProfile: one face slice kept for inspection
// (working record).
struct PathClearanceVehicleProfile {
  StructHeader Header;
  int32_t UnitNo;
  int32_t FaceNo;
  int32_t Side;
  sPLine Slice;  // two (station, elevation) points
};

// STRUCTID_PathClearanceGroundLine: the ground across the path at one path
// point.
struct PathClearanceGroundLine {
  StructHeader Header;
  uint32_t Flags;  // 2 keeps the line at its full length
  double ProfileZScale;
  sPoint StartPt;
  double Angle;
  double Length;
  sPoint EndPt;
  double PathLineStation;
  sPLine SurfaceCrossSection;  // world coordinates
  sPLine SurfaceProfile;       // (station, elevation)
  sPLine VehicleBottomProfile;
  sPLine VehicleTopProfile;
  double StartVehicleFaceStation;
  double EndVehicleFaceStation;
  double MinDistMaxDepth;  // > 0 the smallest gap; <= 0 minus the deepest
                           // penetration
  sPoint MinSurfacePoint;
  sPoint MinVehiclePoint;
  LinkedList ContourSections[kClearanceContours];  // PathCrossSectionGroundedSection
                                                   // per contour
  LinkedList GroundedSections;                     // PathCrossSectionGroundedSection
  LinkedList VehicleProfiles;                      // PathClearanceVehicleProfile (working)
  double FarDistance;
  sPoint FarPoint;
  sPoint MidPt;
  double HalfLength;
  uint8_t InRange;  // working flag of the analysis
};

// 1 when path has clearance data that is complete and was computed on the
// path's current surface; -1 otherwise. data null: the path's own.
int32_t PathClearanceDataIsValid(PathHeader *path, const PathClearanceData *data);
// Frees the path's clearance data with everything it holds and clears the
// pointer. 1; -1 without a path.
int32_t DropPathClearanceData(PathHeader *path);
// Replaces destination's clearance data by a deep copy of source's (none when
// source has none); the working lists of the copy stay empty. 1; -1 for a null
// path or when memory runs out (the copy made so far stays).
int32_t ClonePathClearanceData(PathHeader *destination, PathHeader *source);
// Sets the Incomplete flag of the path's clearance data, when it has any: every
// edit of a path does.
void MarkPathClearanceDataOutdated(PathHeader *path);
// The path kind's warning tables, each ended by a row of 65535; *rows (may be
// null) gets 15 and 2.
const WarningSymbolTypeMap *GetPathWarningSymbolTypeMap(int32_t *rows);
const WarningSymbolTestIDMap *GetPathWarningSymbolTestIDMap(int32_t *rows);
// One statistics line of the check on the host's text channel: label, count and
// unit, and with a non-zero total the count as a whole percentage of it.
void DisplayClearanceStatistic(const char16_t *label, const char16_t *unit, int32_t total, int64_t count);
// The performance-counter ticks since *stored (low 32 bits, wrapping); *stored
// becomes the counter.
int32_t TimerTicksSinceLastCall(int64_t *stored);
