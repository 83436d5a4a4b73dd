/*
** The request of a sliced vehicle path (VehiclePathData) and one slice of it (VehiclePathArray): the
** record the corridor vehicle line, the linked drive and the junction geometry fill and hand to
** CreateVehiclePathInCorridor (drv/DRV_SlicedPath.h), and whose slices they read back afterwards.
**
** JunctionPathData is the junction geometry's request for the vehicle path of one movement through a
** roundabout: the same record followed by the junction and the two lane positions.
**
** Surprising on purpose:
**   - The caller owns and zeroes the record. The eight optional values are pointers to doubles, null when
**     not given; while a callback runs, the pointer it fills aims at a value of the computation and is
**     cleared again before the computation returns, so a caller that gave none finds none afterwards.
**   - The slice array belongs to the record once made: ResetVehiclePathData frees it (the caller calls it
**     when done with the slices). It is allocated once per computation and filled in place.
**   - Lengths are drawing units; the built-in distances scale with HostData's DBUnitToDwgDistanceFactor
**     (missing or 0: 1.0). Angles are radians anticlockwise from +x; a Turn is a bulge, positive
**     anticlockwise.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct HostInterfaceData;
struct Junction;
struct PathHeader;
struct PathModel;
struct VehiclePathData;

// A callback of the request: 1 success, anything else failure (its field then stays empty).
using VehiclePathCallback = int32_t (*)(VehiclePathData *record);

// VehiclePathArray::Flags bits.
inline constexpr uint32_t kSliceMade = 1;
inline constexpr uint32_t kSliceSmoothed = 2;       // moved by width-jump smoothing
inline constexpr uint32_t kSliceFirstEdgeLed = 8;   // made while the first edge led; for bends: E1 inside
inline constexpr uint32_t kSliceSecondEdgeMoved = 32;
inline constexpr uint32_t kSliceBendStart = 0x200;
inline constexpr uint32_t kSliceBendEnd = 0x400;
inline constexpr uint32_t kSliceLinePointSet = 0x800;

// One slice: a short cross line of the strip between the two edges.
struct VehiclePathArray {
  uint16_t Index;      // the slice count when it was made
  sPoint A;            // on the first edge
  sPoint B;            // on the second edge
  sPoint Mid;          // the mid point of A and B, moved by smoothing
  sPoint LinePoint;    // the vehicle line's point when bend offsets are laid
  double Turn;         // bulge of the arc through this Mid and its neighbours'; positive anticlockwise
  double Width;        // distance A-B unless set otherwise
  double LineOffset;   // distance from the inside edge to LinePoint
  uint32_t Flags;      // kSlice... bits
};

// VehiclePathData::Flags bits.
inline constexpr uint32_t kVehiclePathCorners = 1;          // correct slices at corners of the edges
inline constexpr uint32_t kVehiclePathNoJumpSmoothing = 2;  // no width-jump smoothing
inline constexpr uint32_t kVehiclePathKeepTurns = 4;        // no curvature recomputation after bend offsets
inline constexpr uint32_t kVehiclePathBendOffsets = 8;      // lay the line by bend offsets (needs a vehicle)
inline constexpr uint32_t kVehiclePathSlicesOnly = 16;      // no vehicle line
inline constexpr uint32_t kVehiclePathReportSmoothing = 0x100;
inline constexpr uint32_t kVehiclePathSmoothed = 0x200;     // added when a width jump was smoothed

// The transition request that TransitionCallback answers.
struct VehiclePathTransition {
  sPoint Start;         // where the curve starts
  sPoint StartKept;     // the callback's own copy of Start
  double DirectionIn;   // travel direction at Start
  double DirectionOut;  // direction the curve turns to
  sPLine Curve;         // the curve the callback returns (owned by the record; emptied by each call)
};

struct VehiclePathData {
  HostInterfaceData *HostData;   // distance factor and driving convention; may be null
  double *LookAheadFraction;     // share of WindowSlices looked ahead (0.5, limited to 0..1)
  double *LookBackFraction;      // share looked back (0.5, limited to 0..1)
  double *LateralOffset;         // least distance of the line from the second edge
  double *AngularRateFactor;     // steering rate per unit length; 5e7 x it is the corner-cut gain
  double *CornerCutPercent;      // percentage applied to the gain
  double *StepLength;            // path step; spacing = StepLength x SliceSpacingFactor
  double *InnerTurnRadius;       // the vehicle's inner turning radius
  double *WidthChangeLimit;      // relative advance difference counted as a width jump (0.2)
  PathHeader *Path;              // whose vehicle drives, or none
  PathModel *Model;              // the model in force, or none
  VehiclePathArray *Slices;
  uint32_t SliceCapacity;
  uint32_t SliceCount;
  int32_t WindowSlices;          // slices of the curvature window
  double SliceSpacing;           // written by the slicing
  VehiclePathTransition Transition;
  double StartMargin;            // corridor line trims, given when positive
  double EndMargin;
  sPLine *Output;                // receives the vehicle line
  sPLine *LinePointsTrace;       // optional: every slice's line point
  sPLine *SlicesOutline;         // optional: a drawing of the slices
  uint32_t Flags;                // kVehiclePath... bits
  double CurvatureGain;          // used when neither AngularRateFactor nor a model gives one (7.5)
  double SliceSpacingFactor;     // applied to StepLength when positive
  double BackSearch;             // length searched back along the other edge (2e6 x f)
  double ForwardSearch;          // length searched ahead (4e7 x f)
  VehiclePathCallback ParameterCallback;   // fills LateralOffset, AngularRateFactor, CornerCutPercent, StepLength
  VehiclePathCallback TurnRadiusCallback;  // fills InnerTurnRadius
  VehiclePathCallback TransitionCallback;  // computes Transition.Curve
  // Asked by the junction geometry: non-zero wants copies of its corridor lines among the junction's
  // trace lines.
  uint32_t TraceRequest;
  sPoint Origin;                           // the junction centre of a test path
  double (*JunctionValueCallback)(VehiclePathData *record);  // a test value of the junction, or none
};

// The vehicle path of a movement through a junction, from an entry lane of one arm to an exit lane of
// another (arm numbers are ArmIndex values; lanes count from the offside lane). Built into Output by the
// junction geometry's JunctionCalculateVehiclePath.
// The record is passed through the slot as the VehiclePathData it begins with; -1 arms and lanes are the
// linked drive's circulatory carriageway.
struct JunctionPathData : VehiclePathData {
  ::Junction *Junction;
  int32_t EntryArm;
  int32_t EntryLane;
  int32_t ExitArm;
  int32_t ExitLane;
};
