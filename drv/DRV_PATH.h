/*
** Path records of the path engine. So far PathModel, the driving settings of a run of consecutive
** sections, is laid out here: every drawing's settings embed one as the model given to new paths, so the
** core layer copies and compares it before the rest of the path engine exists. And
** ControllingObjectData, the reference to the drawing object that controls a path as a whole or one of
** its sections (held inline in both), with its deep copy and its drop; the stream layer stores it
** (DB_FileReadCommon.h). PathHeader, the path itself, and PathPoint, one computed step with one
** UnitLocation per spine unit plus one for the rear coupling of the last unit, are laid out here too;
** the geometry services read them before the operations that create and step paths exist.
** PathSection (one manoeuvre, with the steppers' StepCache among its working fields),
** CalculatedModelMode (the derived steering values of one direction, followed in its block by one
** cut-in entry per unit plus one) and the point pools (PathPointBufferHolder, PointBuffer) complete them.
**
** Points are pooled: each unit count has one holder in the block's PathPointPools list, whose blocks
** carry 512 points each; a free point is chained through its header's Next field. A pooled point is
** never given to ReleaseMemory: it goes back onto the free list of its own unit count, and only the
** release of the pools (engine shutdown) frees the blocks.
**
** Lengths are internal units (micrometres), angles thousandths of a degree, percentages ten-thousandths
** (10000 = 100 %), unless a field says otherwise. Fields ending in InDU are drawing units. Index 0 of
** every per-direction pair is forward, index 1 reverse.
*/
#pragma once
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_HostInterface.h"
#include "general/GEN_POINTS.h"
#include "dwg/DWG_pline.h"
#include "drv/DRV_SPINEVH.h"
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct CalculatedModelMode;
struct LibraryFileDetails;
struct PathClearanceData;
struct PathPointBufferHolder;
struct PathSection;
struct ScalingUnitDetails;
struct SpineVehicle;
struct SubReport_Header;

// How the steering lock rate of one direction is chosen, and the values it is chosen from.
struct SteeringAndPathUnitOffsetDetails {
  int32_t SelectedMode;             // 1 lock rate from speed, 2 from lock-to-lock distance
  double SpeedInUnits;              // in SpeedUnits
  ScalingUnitDetails *SpeedUnits;   // a unit of the block's units list (not owned)
  double LtoLDistanceInUnits;       // in LtoLUnits
  ScalingUnitDetails *LtoLUnits;    // a unit of the block's units list (not owned)
};
static_assert(sizeof(SteeringAndPathUnitOffsetDetails) == 40);

// STRUCTID_PathModel; owner = the path (or the drawing settings that embed it).
struct PathModel {
  StructHeader Header;
  uint32_t LimitSteeringMode;             // 1 by percent, 2 by angle, 4 by radius, 8 scale the lock rate
  int32_t LimitSteeringLockRatePercent;
  int32_t LimitSteeringPercent;           // of the maximum lock
  int32_t LimitSteeringAngle;
  int32_t LimitSteeringRadius;
  int32_t LimitSteeringRadiusBasis;       // -1 .. -5: which radius the limit means
  uint32_t LimitArticMode;                // 1 by percent, 2 by angle
  int32_t LimitArticPercent;              // of the unit's articulation limit
  int32_t LimitArticAngle;
  int32_t StorageInterval;                // distance between stored steps
  int32_t MaxDriveToError;                // tolerance for reaching a target
  int32_t MaxPathSectionLength;
  int32_t MaxOverturnAngle;
  int32_t PathUnitOffsetType[2];          // where the path location point lies on the vehicle
  int32_t PathUnitNumber[2];              // the unit carrying the path location point
  int32_t PathUnitOffsetX[2];             // explicit offset (type 40)
  int32_t PathUnitOffsetY[2];
  int32_t PathUnitOffsetZ[2];
  int32_t PathUnitOffsetLeft[2];
  int32_t PathUnitOffsetRight[2];
  int32_t PathUnitOffsetDirection[2];     // 1 shift left by PathUnitOffsetLeft, 2 right by PathUnitOffsetRight
  int32_t PathUnitOffsetTypePosition[2];  // 10 the left side, anything else the right side
  SteeringAndPathUnitOffsetDetails SteeringAndPathUnitOffset[2];
  uint32_t OneOffOverrideFlags;           // which vehicle values the model overrides
  uint32_t NonDirectionalOverrideFlags;
  uint32_t DirectionalOverrideFlags;
  uint32_t ForwardOverrideFlags;
  uint32_t ReverseOverrideFlags;
  int32_t FirstParckedUnit;               // 0 all units driven; n > 0 only the first n
  int32_t LimitForDynamics;               // non-zero: limit steering by vehicle dynamics
  int32_t DynamicsReference;              // design-standard reference (-21 user values only)
  int32_t DynamicsContext;
  uint32_t DynamicsFlags;
  int32_t DynamicsSideFrictionFactor;     // thousandths
  int32_t DynamicsSuperElevation;         // thousandths
  int32_t DynamicsMinSpeed;               // in the direction's speed unit, stored as a long
  int32_t DynamicsMinRadius;
  int32_t DynamicsRadiusOffset;
  PathSection *FirstSection;              // the first section that uses this model
  // Derived by the path engine from the fields above; never copied or compared as settings.
  int32_t MaxPathSectionSteps;
  double StorageIntervalInDU;             // the step length
  double MaxDriveToErrorInDU;
  int32_t LastActiveSpineUnit;            // number of spine units driven
  CalculatedModelMode *CalculatedSteering[2];  // owned by the model
};
static_assert(offsetof(PathModel, LimitSteeringMode) == 64);
static_assert(offsetof(PathModel, PathUnitOffsetType) == 116);
static_assert(offsetof(PathModel, SteeringAndPathUnitOffset) == 192);
static_assert(offsetof(PathModel, OneOffOverrideFlags) == 272);
static_assert(offsetof(PathModel, FirstSection) == 336);
static_assert(sizeof(PathModel) == 392);

// What controls a path or a section. ID 0: nothing does, and the other fields mean nothing.
struct ControllingObjectData {
  uint16_t ID;          // number of the controlling link (ControlEntity ID); 0 none
  uint16_t SubID;
  uint16_t Flags;
  uint16_t Command;
  uint16_t Section;
  uint16_t SubSection;
  double Value;         // a distance (drawing units)
  sPoint Point;         // drawing units
  sChar *Options;       // owned
};

// Copies every field of source into destination, Options as a copy of its own (the destination's
// former Options is freed). Returns 1; -1 for a null record or when memory runs out.
int32_t CopyControllingObjectData(ControllingObjectData *destination, const ControllingObjectData *source);
// Frees Options and zeroes every field. Returns 1; -1 for a null record.
int32_t DropControllingObjectData(ControllingObjectData *data);

// The whisker settings of a path: a copied flag, then the seven "CatsWhiskers..." values of the
// drawing settings in their order (shares in thousandths of a percent).
struct PathWhiskerSettings {
  int32_t Copied;
  int32_t Show;                 // 1 end whiskers forward, 2 in reverse
  int32_t SectionStartShow;
  int32_t SectionStartPercent1;
  int32_t SectionStartPercent2;
  int32_t SectionEndShow;
  int32_t SectionEndPercent1;
  int32_t SectionEndPercent2;
};

// STRUCTID_PathHeader: a library vehicle driven through a chain of sections. Begins with the common head
// of the engine's drawing objects (MelbrinCadEntity): HostData.DBUnitToDwgDistanceFactor (0 counts as
// 1.0) and HostData.NoNumber, the temporary flag (no object number, library borrowed).
struct PathHeader {
  StructHeader Header;                  // Owner: the DrawingSettings of the drawing
  HostInterfaceData HostData;
  int32_t VerticalClearance;            // non-zero: vertical articulation limits, profile stepping
  PathGraphicDetails Graphics;          // held inline
  LibraryFileDetails *VehicleData;      // the path's own library with its vehicle (borrowed when temporary)
  struct SpineVehicle *SpineVehicle;    // shared by the paths of the ring below
  LinkedList MainReports;               // MainReport records
  LinkedList Models;                    // PathModel records, in the order of their sections
  LinkedList Sections;                  // PathSection records, in driving order
  LinkedList Points;                    // PathPoint records; head the start position, tail the last step
  ::ControllingObjectData ControllingObjectData;  // what controls the path as a whole
  PathClearanceData *ClearanceData;
  PathHeader *RingNext;                 // paths sharing Spine; a path alone points to itself
  PathHeader *RingPrevious;
  PathPointBufferHolder *PointPool;     // the pool of the vehicle's unit count
  struct PathPoint *WorkingPoint;       // owned scratch point of the steppers
  int32_t DragMarkerKind;               // 0 none, 1 .. 4 while a drag tool has a unit picked
  sPoint DragMarkerLocation;
  uint32_t PreviewFlags[2];             // both 0: the block's words are used
  uint8_t TowLineSuppress;
  uint8_t NoseSuppress;
  uint8_t ReportsSuppressed;
  uint8_t DrawMode;
  uint8_t LinkedUpdate;                 // a controlling entity drives the path
  uint8_t Silent;
  PathSection *CurrentDragSection;
  int16_t OutlineValue;                 // 1234 while the drag hook runs
  int64_t RecalculationStamp;           // performance counter of the last change
  MainReport *CurrentReport;
  SubReport_Header *CurrentSubReport;
  uint8_t ReadingFlag;                  // 1 while the stored form is being read into the path
  uint8_t OldSpeedUnitsFlag;            // older data stored speeds in units since changed; warned once
  // Run time only, never stored or cloned as data: set while the report drawing works on the path, and
  // the whisker settings copied from the block's current settings at every preview draw.
  uint8_t Busy;
  PathWhiskerSettings Whiskers;
  // The base of the path's layer names that the user chose when the path was made (owned); null: the
  // drawing's template. Neither stored nor copied: a copy builds its own layer from the template.
  sChar *BaseLayerName;
  // 1 while the path is open for interactive driving (the host's open for edit); the host's draw sets it
  // for the one draw: 1 while dragging, else 0.
  uint8_t Editing;
  // The section that was last when a manual drive began (null: none, or no drive running). Run time
  // only: neither stored nor cloned.
  PathSection *ManualDriveStart;
  // Run time only, neither stored nor cloned: the drag marker at DragMarkerLocation is shown, and a
  // polyline (not owned) that collects the positions a route placement tried, when a caller asks.
  uint8_t DragMarkerShown;
  sPLine *TracePolyline;
};

// The position of one unit at a path point (held inline). Point is the unit's datum (unit 0) or its front
// coupling on the unit ahead; Angle points from the unit's front to its rear (forward travel is Angle + pi).
struct UnitLocation {
  sPoint Point;
  double Angle;
  // Set by CalculatePathPointsElevationSlopeAndTilts for the 3D checks (radians, drawing units); never
  // stored, cleared for a new step. Slope > 0: the location point is higher than the ground further
  // along Angle; Tilt > 0: the side left of the line to the next location point is higher.
  double Slope;
  double Tilt;
  double Elevation;                     // z of Point on the ground
  double EFCutInPtOffset;               // cut-in x along the unit, drawing units
  double AxleHeightAdjustment[5];
  double FrontBogieAngle;
  double RearBogieAngle;
};

// STRUCTID_PathPoint: one computed step; owner the path. Followed in its block by the vehicle's unit
// count + 1 UnitLocation entries (PathPointUnits); the last holds the rear coupling of the last unit.
struct PathPoint {
  StructHeader Header;
  PathModel *Model;
  PathSection *Section;                 // null only for the path's first point
  uint32_t StatusFlags;                 // low six bits: errors
  uint32_t SavedSectionFlags;
  double StepLengthInDU;
  double DistanceFromStartofPathInDU;
  double PhysicalSteeringAngle;
  double VirtualSteeringAngle;
  double VirtualSecondarySteeringAngle;
  int32_t DriveModeUsed;
  sPoint FrontPathLocationPoint;
  sPoint RearPathLocationPoint;
};

// Bytes of a point of a vehicle of units spine units.
constexpr int32_t PathPointSize(int32_t units) {
  return int32_t(sizeof(PathPoint)) + (units > 0 ? units + 1 : 1) * int32_t(sizeof(UnitLocation));
}
// The UnitLocation entries that follow the point in its block.
inline UnitLocation *PathPointUnits(PathPoint *point) {
  return reinterpret_cast<UnitLocation *>(reinterpret_cast<char *>(point) + sizeof(PathPoint));
}

// The steppers' scratch of one section (never stored): cleared whenever it no longer matches the path,
// the section or the steering it was made for.
struct StepCache {
  PathHeader *Path;
  PathSection *Section;
  double RequestedSteeringAngle;
  int32_t Steps;                        // steps taken with the cache
  int32_t ArcMoves;                     // arc moves taken with it
  double StepLengthInDU;                // of the cached move
  UnitLocation Location;                // the cached move
  sPoint SteeredAxlePoint;
  double CircleRadiusSqrd;              // circle of the path location point
  sPoint CircleCentre;
  int32_t CircleValid;
};

// PathSection::RequestedDriveFlags bits.
inline constexpr uint32_t kDriveSideMask = 3;         // the turning side: 1 left, 2 right, 0 automatic
inline constexpr uint32_t kDriveRight = 2;
inline constexpr uint32_t kDriveForwardOverturn = 4;  // a forward-overturn grip is set
inline constexpr uint32_t kDriveSideOverturn = 8;     // a side-overturn grip is set
inline constexpr uint32_t kDriveKeepBearing = 16;     // a bearing section stays a bearing section
inline constexpr uint32_t kDriveOverturnRight = 32;   // the overturn is to the right
inline constexpr uint32_t kDriveFromLineEnd = 64;     // a followed line is taken from its end backwards

// STRUCTID_PathSection: one manoeuvre; owner the path.
struct PathSection {
  StructHeader Header;
  int32_t SectionNumber;
  PathModel *Model;
  sChar *Title;                         // owned
  sChar *Comment;                       // owned
  uint32_t StatusFlags;                 // 2 new, 64 failed; the steppers add 4, 8, 16, 32
  uint32_t StopFlags;                   // what ends the section
  int32_t ModeFlag;                     // 1 once created
  int32_t DriveMode;                    // 1 the leading unit is stepped, 0 plain stepping
  int32_t Command;                      // the section kind
  int32_t TotalSteps;
  double TotalLengthInDU;
  int32_t Direction;                    // 0 forward, 1 reverse
  ::ControllingObjectData ControllingObjectData;
  double RequestedRearSteering;         // 0 .. 1, 0.5 straight
  double RequestedLengthInDU;
  double RequestedSteeringAngle;
  double RequestedBearing;
  double RequestedRadius;
  int32_t RequestedUnitA;
  int32_t RequestedUnitB;
  double RequestedUnitAngle;
  sPoint RequestedPoint;                // target position
  uint32_t RequestedDriveFlags;         // kDrive... bits above
  double RequestedSideOverturnInDU;
  sPoint RequestedSideOverturnGripPoint;
  double RequestedSideOverturnGripLineAngle;
  double RequestedForwardOverturnInDU;
  sPoint RequestedForwardOverturnGripPoint;
  double RequestedForwardOverturnGripLineAngle;
  PathPoint *StartPoint;                // the previous section's last point, or the path's first point
  sPLine ControllingPLine;              // followed line (command 10) or guide track (command 9)
  double ControllingPLineStartOffset;
  double ControllingPLineEndOffset;
  // Working fields, not stored.
  int32_t OptimizeCounter;
  double OptimizeLengthInDU;
  ::StepCache StepCache;
  int32_t ClearStepCache;               // forces the cache to be cleared at the next step
};

// STRUCTID_CalculatedModelMode: the derived steering values of a model for one direction; owner the
// path. Followed in its block by unit count + 1 cut-in entries (CalculatedModelModeCutIns).
struct CalculatedModelMode {
  StructHeader Header;
  int32_t SelectedMode;
  double MaxStepAngularRate;            // radians per stored step
  int32_t CalculationMode;              // the direction's SelectedMode; 0 no rate; 3 tangential turn
  double MaxLockAngle;
  double MaxLtoLAngle;
  double SteeringLockRate;              // radians per second
  double DynamicsSideFrictionFactor;
  double DynamicsSuperElevation;
  double DynamicsMinSpeed;
  double DynamicsMinRadius;
  double DynamicsRadiusOffset;
  double MinCenterLineRadius;
  double MaximumLockFactor;
  double PathLocationPointLength;
  double PathLocationPointXYAngle;
  double PathLocationPointXZAngle;
  double PathLocationPointYZAngle;
};
inline double *CalculatedModelModeCutIns(CalculatedModelMode *mode) {
  return reinterpret_cast<double *>(reinterpret_cast<char *>(mode) + sizeof(CalculatedModelMode));
}

constexpr int32_t kPointsPerBuffer = 512;

// STRUCTID_PathPointBufferHolder: the pool of one unit count, a member of the block's PathPointPools.
struct PathPointBufferHolder {
  StructHeader Header;
  int32_t UnitCount;
  PathPoint *FreeList;                  // free points chained through their header's Next
  LinkedList Buffers;                   // PointBuffer blocks
  int32_t FreeCount;                    // points on the free list
};

// STRUCTID_PointBuffer: 512 points of one size, laid out after the record; owner its holder.
struct PointBuffer {
  StructHeader Header;
  int32_t PointSize;                    // bytes of one point with its UnitLocation entries
};

// ---- Pools -------------------------------------------------------------------------------------------

// The one way points enter and leave a pool. pop: takes a point (zeroed when zero is set, its header
// written when header is set) and returns it unlinked, opening a new block when the free list is empty;
// null when memory runs out. Otherwise run (a chain of points through their header's Next, ended by
// null) is spliced back onto the free list and null is returned.
PathPoint *PathPointPool(PathPointBufferHolder *holder, int32_t pop, int32_t zero, int32_t header, PathPoint *run);
// The holder of unit count units in the block's list, made and appended when missing; null without a
// block or memory.
PathPointBufferHolder *FindPathPointBufferHolder(int32_t units);
// Frees every block and holder of the block's pools and empties the list. Run last at engine shutdown,
// after every module that may still drop paths.
void ReleasePathPointPools();

// ---- Path lifecycle ----------------------------------------------------------------------------------

int32_t CreatePath(uint8_t temporary, int32_t objectNumber, double drawingScale, int32_t verticalClearance,
                   void *drawingKey, PathHeader **out);
int32_t SetPathVehicle(PathHeader *path, LibraryFileDetails *library, int32_t vehicleOMID);
PathModel *CreatePathModel(PathHeader *path, const PathModel *settings);
PathSection *CreatePathSection(PathHeader *path, PathSection *after, PathPoint *splitPoint);
PathPoint *GetFreeFloatingPathPoint(PathHeader *path);
PathPoint *GetFreePathPoint(PathHeader *path, PathSection *section);
PathPoint *GetFreePathPointWithCutIn(PathHeader *path, PathSection *section);
// GetFreePathPointWithCutIn for the stepping core: the new point starts where the path's last point is
// (its UnitLocation entries, path location points and distance; the cut-in offsets its own) instead of
// at zero, so that a refused step leaves every unit in place. Null without a last point or memory.
PathPoint *GetFreePathPointForStep(PathHeader *path, PathSection *section);
// Gives point (unlinked from the path's list first when in it) back to the pool of its own unit count.
void ReturnPathPoint(PathHeader *path, PathPoint *point);
int32_t PathDropLocationDetails(PathHeader *path, PathSection *section);
int32_t PathDropSection(PathHeader *path, PathSection *section, int32_t recalculate);
int32_t PathDropSectionToEnd(PathHeader *path, PathSection *section);
int32_t DropPath(PathHeader **path);
int32_t LeaveSharedSpineVehicle(PathHeader *path);
int32_t ReleasePathSectionContents(PathSection *section);
// Free a model with its two calculated modes, a section with what it owns; each is unlinked first.
void ReleasePathModel(PathModel *model);
void ReleasePathSection(PathSection *section);
// The vehicle's unit count, 0 without one. Inline: the steppers ask for it several times a step.
inline int32_t PathUnitCount(const PathHeader *path) {
  return path && path->SpineVehicle && path->SpineVehicle->NumberOfSpines > 0 ? path->SpineVehicle->NumberOfSpines : 0;
}
// The ends of the path's point and section lists; null when the list is empty.
inline PathPoint *PathFirstPoint(const PathHeader *path) { return static_cast<PathPoint *>(path->Points.Head); }
inline PathPoint *PathLastPoint(const PathHeader *path) { return static_cast<PathPoint *>(path->Points.Tail); }
inline PathSection *PathFirstSection(const PathHeader *path) { return static_cast<PathSection *>(path->Sections.Head); }
inline PathSection *PathLastSection(const PathHeader *path) { return static_cast<PathSection *>(path->Sections.Tail); }

// Frees the path's clearance data with all their lists and clears the pointer (DRV_3DMemory.cpp). 1.
int32_t DropPathClearanceData(PathHeader *path);
// Stamps a change: the recalculation stamp takes the performance counter, or one more than itself when
// the counter has not passed it (two edits in one tick still differ), and the head's change counter
// rises. Cached envelopes compare the stamp.
void StampPath(PathHeader *path);
// The stamp that follows last: the performance counter, or last + 1 when the counter has not passed it.
// The one source of change stamps (recalculation, envelope cache, whiskers).
int64_t NextChangeStamp(int64_t last);

// ---- Trimming -------------------------------------------------------------------------------------------

// Cuts the path back to point (a point of the path): later sections and points go, the cut section is
// recounted from its remaining points and counts as stepped, a followed or guided line is cut where the
// vehicle now stops. With saveUndo the host saves the path's undo data first. 1 (also for a null point).
int32_t DeleteToEndOfPath(PathHeader *path, PathPoint *point, uint8_t saveUndo);
// Makes point the path's start: earlier sections, models and points go, distances count from point, the
// reports' discrete offsets and placed graphs move with the start. At the last point the path keeps
// one point there. 1 (also for a null point or the first point).
int32_t DeleteFromStartOfPath(PathHeader *path, PathPoint *point, uint8_t saveUndo);
// Cuts distance (internal length units) off the end, never past the first point; undo data saved. 1.
int32_t PathUndo(PathHeader *path, int32_t distance);
// The start position taken from point (possibly of another path with another vehicle: then unit 0's
// position and the unit angles, and point's steering through PathCommand 61). 1.
int32_t SetPathStartSettingsFromPathPoint(PathHeader *path, PathPoint *point);
// Moves the placed profile and steering-graph sub-reports back by shift (may be null) and drops the
// discrete offsets up to distance (drawing units), lowering the others by it. 1; -1 without a path.
int32_t ShiftPathReportsForNewStart(PathHeader *path, const sPoint *shift, double distance);
// The vertex from first on that starts the segment nearest in plan to point (a later one wins ties);
// null for a line of fewer than two vertices.
sPLineVertex *FindNearestPLineSegment(sPLineVertex *first, const sPoint *point);

// Copies source's data into destination: its first point and first model, with copySections every
// section, model and point; the vehicle shared with source when shareVehicle asks for it (or
// destination is temporary and either path is wrapped by a drawing-model entity), else copied with its
// library. Destination's former contents are freed first. 1, or the failing code of the library copy
// (the rest is still copied); -1 for a null path.
int32_t ClonePathData(PathHeader *destination, PathHeader *source, int32_t copySections, int32_t shareVehicle,
                      int32_t newNumber);
