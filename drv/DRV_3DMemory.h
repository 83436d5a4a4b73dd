/*
** Results of the 3D clearance check kept on a path: PathClearanceData (220) with its unit bodies
** (PathClearanceUnitBody 221 and their faces PathClearanceUnitBodyFace 222), its ground lines
** (PathClearanceGroundLine 223) with their grounded stretches (PathCrossSectionGroundedSection 226) and
** the inspection slices (PathClearanceVehicleProfile 225); the test whether they still belong to the
** path, and their release.
**
** Lengths are drawing units. Stations are plan distances along a ground line from its StartPt.
** Surprising on purpose: results that are Incomplete, or that were computed on another surface than
** the path's current one, are not valid; the path's stored form leaves them out.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/StructHeader.h"
#include "db/DB_WarningSymbols.h"

#include <cstdint>

struct PathHeader;

constexpr int32_t kClearanceContours = 6;

// One contour slot: the station ranges where the underside is within Depth of the ground.
struct ClearanceContour {
  uint8_t Valid;
  int32_t Depth;  // internal length units; 0 the grounded stretches
  uint32_t RGB;   // 0x00BBGGRR
};

// STRUCTID_PathCrossSectionGroundedSection: a stretch of a ground line, in ascending station order.
struct PathCrossSectionGroundedSection {
  StructHeader Header;
  double StartStation;
  double EndStation;
};

// STRUCTID_PathClearanceVehicleProfile: one face slice kept for inspection.
struct PathClearanceVehicleProfile {
  StructHeader Header;
  uint32_t UnitNo;
  uint32_t FaceNo;
  uint32_t Side;
  sPLine PLine;  // owned: (station, elevation) points
};

// STRUCTID_PathClearanceUnitBodyFace: one quadrilateral of a unit body, corners in the unit's own
// coordinates (x along the unit, y across, z up).
struct PathClearanceUnitBodyFace {
  StructHeader Header;
  int16_t FaceNo;         // running number over all bodies of one build, from 1
  int16_t Side;           // 1 front, 2 rear, 3 left, 4 right, 5 top, 6 bottom
  sPoint FaceDefinition[4];
  sPoint PlacedCorners[4];  // the corners placed at the path point under analysis (working values)
};

// STRUCTID_PathClearanceUnitBody: the 3D body of one spine unit.
struct PathClearanceUnitBody {
  StructHeader Header;
  int16_t UnitNo;         // index of the unit in the spine vehicle, 0 the first
  double InRangeDistSQRD;
  double InRangeDist;
  double MidPointOffset;
  LinkedList Faces;       // PathClearanceUnitBodyFace records
};

// STRUCTID_PathClearanceGroundLine: one cross line of the ground at one path point.
struct PathClearanceGroundLine {
  StructHeader Header;
  uint32_t Flags;          // 2 keeps the line at its full length
  double ProfileZScale;
  sPoint StartPt;
  double Angle;            // plan direction StartPt to EndPt, radians
  double Length;
  sPoint EndPt;
  double PathLineStation;
  sPLine SurfaceCrossSection;   // world coordinates
  sPLine SurfaceProfile;        // (station, elevation)
  sPLine VehicleBottomProfile;
  sPLine VehicleTopProfile;
  double StartVehicleFaceStation;
  double EndVehicleFaceStation;
  double MinDistMaxDepth;       // > 0 the smallest gap; <= 0 minus the deepest penetration
  sPoint MinSurfacePoint;
  sPoint MinVehiclePoint;
  LinkedList ContourSections[kClearanceContours];  // PathCrossSectionGroundedSection records
  LinkedList GroundedSections;                      // PathCrossSectionGroundedSection records
  LinkedList VehicleProfiles;                       // PathClearanceVehicleProfile records (debug)
  LinkedList Outlines;                              // PathClearanceVehicleProfile records (working)
  double FarDistance;
  sPoint FarPoint;
  sPoint MidPt;
  double HalfLength;
  uint8_t InRange;
};

// STRUCTID_PathClearanceData: the results of one check; owned by the path.
struct PathClearanceData {
  StructHeader Header;
  LinkedList GroundLines;   // PathClearanceGroundLine records, in path-point order
  LinkedList UnitBodies;    // PathClearanceUnitBody records
  uint8_t Incomplete;       // 1 while the check runs or after it was aborted
  CADObjectIdentifier SurfaceCADObjectID;
  ClearanceContour Contours[kClearanceContours];
  sPoint FirstProfileOriginPoint;
};

// 1 when the path has clearance data (data null: the path's own) that are complete and were computed on
// the path's current surface (the host compares the identifiers; without a host both invalid, or both
// valid with equal type and payload, count as equal); -1 otherwise.
int32_t PathClearanceDataIsValid(PathHeader *path, PathClearanceData *data);
// Frees a ground line with its profiles, stretches and working records. Nothing for null.
void DropPathClearanceGroundLine(PathClearanceGroundLine *line);
// Frees a unit body with its faces. Nothing for null.
void DropPathClearanceUnitBody(PathClearanceUnitBody *body);
// Replaces destination's clearance data by a deep copy of source's (none when source has none); the
// working lists of the copy stay empty. 1; -1 for a null path or when memory runs out (the copy made so
// far stays).
int32_t ClonePathClearanceData(PathHeader *destination, PathHeader *source);
// Sets the Incomplete flag of the path's clearance data, when it has any: every edit of a path does.
void MarkPathClearanceDataOutdated(PathHeader *path);
// The path kind's warning tables, each ended by a row of 65535; *rows (may be null) gets 15 and 2.
const WarningSymbolTypeMap *GetPathWarningSymbolTypeMap(int32_t *rows);
const WarningSymbolTestIDMap *GetPathWarningSymbolTestIDMap(int32_t *rows);
// One statistics line of the check on the host's text channel: label, count and unit, and with a
// non-zero total the count as a whole percentage of it.
void DisplayClearanceStatistic(const char16_t *label, const char16_t *unit, int32_t total, int64_t count);
// The performance-counter ticks since *stored (low 32 bits, wrapping); *stored becomes the counter.
int32_t TimerTicksSinceLastCall(int64_t *stored);
