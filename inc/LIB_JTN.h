/*
** The junction records, shared by every module that reads a junction: a roundabout (JunctionRoundabout,
** struct id 1500) or an intersection (JunctionIntersection, 1506), both a Junction that begins with the
** MelbrinCadEntity head; its arms (JunctionArm, 1501) with every embedded record; design vehicles (1560,
** listed by 1561), the signage block (1701), the road-marking block (1801) and the visibility options
** (JunctionVisibilityOption, 1671, kept in the head's VisibilityOptions list). Also the accessors that
** find, number and walk arms, the geometric queries on arms, the junction's markers and its drag
** dimensions (jtn/JTN_Junction.cpp, jtn/JTN_ArmQueries.cpp), and the polyline toolbox junction outlines
** are built with, with its vertex-record table row JunctionVertexRecord (jtn/JTN_Polyline*.cpp).
** The junction design standards: standards files and a drawing's pool (LibraryStandardFile, 1510), groups
** (LibraryStandardGroup, 1511), standards (JunctionStandard, 1503 roundabout, 1507 intersection) with
** the roundabout design block of ranged values (DesignStandardsValue) and its rows as data, design
** vehicles (DesignStandard_DesignVehicle, 1550), and the operations on them (jtn/JTN_Standards.cpp,
** jtn/JTN_StandardValues.cpp, jtn/JTN_StandardTable.cpp).
**
** Units: lengths and points are database units (1 mm = 1000 x the head's DBUnitToDwgDistanceFactor, a
** factor of 0 counting as 1), except JunctionArm::CurbWidth, which is millimetres. Angles are radians
** anticlockwise from +x. Drive side (HostData.DrivingConvention): 2 traffic on the left, any other value
** traffic on the right.
**
** Surprising on purpose:
**   - Every record is trivially copyable: junctions and arms are copied byte for byte (CopyListStruct)
**     and then their owned polylines and texts are copied anew. Pointers marked "reference" below are
**     re-established after a copy or a read (RelinkJunctionArmTable for the arm table and the surface
**     construction); they never own.
**   - ArmIndex numbers arms 1..16; the ordered arm table has slots 0..15 and a 17th, always empty, slot
**     that ends it.
**   - The names other descriptions use for these records: JunctionGripPoint and ArmGripPoint are
**     JunctionGrip; JunctionArmStriping is JunctionArmStripes; HUDCell is JunctionHUDValue;
**     JunctionArmSplitterIsland is JunctionIsland; JunctionIslandCrossing is JunctionArmIslandCrossing;
**     JunctionArmCalculatedGeometry and ArmCalculatedLines are JunctionArmCalculatedSide; ArmIntersect is
**     JunctionArmIntersect; JunctionSurfaceLineConfig is JunctionCrownLines; the calculation's trace lines
**     are Junction::TraceLine.
**   - JunctionFastestLine::MaxSpeed holds what the fastest-path calculation stores: m/s.
**   - Files, groups and standards begin with the same head (LibraryStandard Head), so the tree and the
**     look-ups walk them alike; an intersection standard is allocated without the roundabout block.
*/
#pragma once
#include "AGENCODE/AGEN_HeadUpDisplay.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/MelbrinDimension.h"
#include "inc/StructHeader.h"
#include "inc/StructIDs.h"
#include "platform/win/WinClock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct DoFuncData;
struct DrawingSettings;
struct DwgEntityPLine;
struct sMatrix;
struct StyleAttrib;
struct ScalingUnitDetails;
struct JunctionArm;
struct JunctionRoundabout;
struct JunctionStandard;

// ---- Limits ------------------------------------------------------------------------------------------

constexpr int32_t kJunctionMaxArms = 16;             // AddJunctionArm refuses the 17th
constexpr int32_t kJunctionArmSlots = 16;            // ordered arm table; a 17th, always empty, ends it
constexpr int32_t kJunctionMaxArmIndex = 16;         // arm numbers 1..16
constexpr int32_t kJunctionCirculatoryLanes = 16;
constexpr int32_t kJunctionInscribedLanesCounted = 4;  // lanes summed into the inscribed radius
constexpr int32_t kJunctionFastestLines = 32;
constexpr int32_t kJunctionTraceLines = 16;
constexpr int32_t kJunctionCalculationLines = 32;
constexpr int32_t kJunctionMarkers = 8;
constexpr int32_t kJunctionDimensions = kMelbrinDimensionArrayEntries;  // 16
constexpr int32_t kJunctionWarningPercentages = 10;
constexpr int32_t kJunctionArmLanes = 16;
constexpr int32_t kJunctionSlipLaneLanes = 2;
constexpr int32_t kJunctionStripes = 64;
constexpr int32_t kJunctionSplitterIslandLines = 2;
constexpr int32_t kJunctionSlipLaneIslandLines = 3;
constexpr int32_t kJunctionTurnArrowLanes = 5;
constexpr int32_t kJunctionArmSurfaceConstructions = 16;
constexpr int32_t kJunctionPathRadii = 6;
constexpr int32_t kJunctionHUDValueTextUnits = 32;   // UTF-16 units, the terminating zero included
constexpr int32_t kJunctionDragDimensionAttribute = 20017;

// Junction::Type.
enum JunctionType : int32_t {
  JUNCTION_Roundabout = 20,
  JUNCTION_Intersection = 21,
};

// Drive sides (HostData.DrivingConvention); any value other than 2 is right-hand traffic.
constexpr uint16_t kDriveRightHand = 1;
constexpr uint16_t kDriveLeftHand = 2;

// JunctionArm::Flags bit values.
enum JunctionArmFlag : uint32_t {
  ARM_Deleted = 0x1,          // skipped by every search
  ARM_CalculationFailed = 0x2,  // with the reason's text id in FailureTextID
  ARM_SplitterIsland = 0x4,
  ARM_PedestrianCrossing = 0x8,
  ARM_SlipLanes = 0x20,
  ARM_RumbleStrips = 0x40,
  ARM_SpeedStriping = 0x80,
  ARM_BlendPointPlaced = 0x100,
  ARM_NoEntry = 0x400,
  ARM_NoExit = 0x800,
};
// Masks of the entry and exit walks: arms without that side, deleted or failed are passed over.
constexpr uint32_t kArmEntryWalkMask = ARM_NoEntry | ARM_Deleted | ARM_CalculationFailed;  // 0x403
constexpr uint32_t kArmExitWalkMask = ARM_NoExit | ARM_Deleted | ARM_CalculationFailed;    // 0x803

// JunctionArm::Flags2 bit values.
enum JunctionArmFlag2 : uint32_t {
  ARM2_SlipLaneMiddleArcOnly = 0x400,  // the slip lane's middle curve is a single arc
};

// JunctionMarker::Kind.
enum JunctionMarkerKind : int32_t {
  MARKER_Free = 0,
  MARKER_Add = 1,       // where an element will be added
  MARKER_Remove = 2,    // what will be removed
  MARKER_Blocking = 3,  // an element that prevents the command
};

// ---- Small embedded records --------------------------------------------------------------------------

// A draggable point of a junction.
struct JunctionGrip {
  uint8_t Active;
  sPoint Point;      // where the grip is shown
  sPoint Associate;  // the point it is tied to
  double Angle;
};

struct JunctionFractionGrip {
  double Fraction;  // relative position 0..1
  JunctionGrip Grip;
};

struct JunctionOffsetGrip {
  double Offset;
  JunctionGrip Grip;
};

struct JunctionArmSlot {
  int32_t Index;        // the arm's ArmIndex; 0 = empty slot
  JunctionArm *Arm;     // reference
  double RotationAngle;
  double SortAngle;     // the calculation's ordering angle
  double OrdinalAngle;
};

struct JunctionFastestLine {
  int32_t EnableDisplay;
  int32_t EntryArm;
  int32_t EntryLane;
  int32_t ExitArm;
  int32_t ExitLane;
  int32_t CirculatoryLane;
  double MaxSpeed;       // m/s, as the fastest-path calculation stores it
  double MinRadius;
  sPoint MinRadiusPoint;
  sPoint MinRadiusCentre;  // the centre of that smallest radius
  sPLine Path;           // in use when it has vertices
};

struct JunctionMarker {
  sPoint Point;
  int32_t Kind;  // JunctionMarkerKind
};

struct JunctionFastestLineFixedData {
  double Threshold;
  double WarningThreshold;
  double GammaX;
  double GammaY;
  double Tension;
};

struct JunctionHUDData {
  uint32_t Flags;    // 0xF3FFE05 on a new roundabout
  uint32_t Flags2;   // 67 on a new roundabout; bit value 4 while a head-up display grip is dragged
  uint32_t Flags3;   // 80 on a new roundabout
  cHeadUpDisplay Display;
};

struct JunctionVehiclePathSettings {
  double StartDistanceFromIntersect;
  double EndDistanceFromIntersect;
  double StartOffset;
  double EndOffset;
  double EntryOffset;
  double ExitOffset;
  double IslandOffset;
  double RadiusCalculationLength;
  int32_t CalculationType;
};

// The crown lines of the circulatory carriageway.
struct JunctionCrownLines {
  uint32_t Flags;  // bit value 8: at a fixed two thirds across instead of the stored fraction
  JunctionFractionGrip Primary;
  JunctionFractionGrip Secondary;
};

struct JunctionArmSurfaceConstruction {
  JunctionArm *Arm;  // reference, re-linked by ArmIndex
  sPLine ArmConstructionAlignment;
  sPLine ArmConstructionStockdaleCrownLine;
  sPLine ArmConstructionEntryStockdaleCrownLine;
  sPLine ArmConstructionExitStockdaleCrownLine;
  sPLine ArmConstructionOuterETWLine;
  sPLine ArmConstructionOuterKerbLine;
  sPLine ArmConstructionInnerLine;
  sPLine ArmConstructionSlipLaneOuterLine;
  sPLine ArmConstructionSlipLaneInnerLine;
  sPLine ArmConstructionAlignmentElevation;
  sPLine ArmConstructionElevatedAlignment;
  sPLine ArmConstructionElevatedOuterETW;
  sPLine ArmConstructionElevatedOuterKerb;
  sPLine ArmConstructionElevatedCrownline;
  sPLine ArmConstructionEntryElevatedAlignment;
  uint32_t SplitterIslandKerbLineCount;  // at most 2
  sPLine ArmConstructionSplitterIslandKerbLine[kJunctionSplitterIslandLines];
  sPLine ArmConstructionSplitterIslandCrownLine[kJunctionSplitterIslandLines];
  uint32_t SlipLaneIslandKerbLineCount;  // at most 3
  sPLine ArmConstructionSlipLaneIslandKerbLine[kJunctionSlipLaneIslandLines];
  sPLine ArmConstructionSlipLaneIslandCrownLine[kJunctionSlipLaneIslandLines];
};

struct JunctionSurfaceConstruction {
  StructHeader Header;  // embedded: left zero
  uint32_t Flags;       // bit value 0x40000000: read from data older than 180141
  double ElevationAtCenter;
  double CrossfallDirection;  // an angle
  double Crossfall;
  double ApronCrossfall;
  double ApronToCrownCrossfall;
  double InterCrownCrossfall;
  double CrownToICDCrossfall;
  JunctionGrip CrossfallGrip;  // the roundel crossfall grip
  JunctionArmSurfaceConstruction Arms[kJunctionArmSurfaceConstructions];  // one per table slot
};

// Struct id 1701: the sign locations of a junction; the locations are specified with signage.
struct JunctionSignage {
  StructHeader Header;
  LinkedList Locations;
  uint32_t Flags;
  uint16_t NextID;  // identifier counter
};

// Struct id 1801: the road markings of a junction; the markings are specified with road markings.
struct JunctionLinage {
  StructHeader Header;
  uint32_t Flags;  // bit value 4: markings on
  LinkedList Markings;
};

// Struct id 1671: which item of the visibility tree is switched on or expanded.
struct JunctionVisibilityOption {
  StructHeader Header;
  int32_t ItemLevel;  // 0 the junction, 1 an arm, 2 a visibility design standard
  int32_t ItemIndex;  // the arm index (0 all arms) or the standard's id
  uint8_t Active;
  uint8_t Expanded;
  void *Target;       // the item it names once resolved (reference, not stored)
};

// Struct id 1560.
struct JunctionDesignVehicle {
  StructHeader Header;
  uint32_t Flags;  // bit values 1 and 2 on vehicles taken from the standard
  int32_t TypeID;
  sChar *Name;     // owned
  double OverallWidth;
  double FrontOverhang;
  double RearOverhang;
  double TractorWheelbase;
  double TrailerWheelbase;
  double KingpinOffset;
  double DrawbarLength;
};

// Struct id 1561.
struct JunctionDesignVehicleList {
  StructHeader Header;
  LinkedList Vehicles;  // JunctionDesignVehicle records
};

// The test vehicle path's settings (not stored). Values 1..9 go to the corridor routine's optional
// values as the test path hands them on; lengths are metres.
struct JunctionPathTestSettings {
  double Value1;
  double Value2;
  double Value3;
  double VehicleLength;  // a spine vehicle of this overall length drives when positive
  double Value4;
  double Value5;
  double Value6;
  double Value7;         // handed back by the junction-value callback
  double Value8;
  double Value9;
  double Length1;        // the corridor's start and end trims, metres
  double Length2;
  uint32_t EntryArm;
  uint32_t ExitArm;
  uint32_t EntryLane;
  uint32_t ExitLane;
};

// ---- Arm records -------------------------------------------------------------------------------------

struct JunctionArmYieldLine {
  uint32_t Flags;
  int32_t YieldLineType;
  double EntryOffset;
  double ExitOffset;
};

struct JunctionArmLane {
  sPLine CalculatedAlignment;
  sPLine LaneMarkingLine;
  uint32_t Flags;
  double ArrowDistanceAlongCentre;
  sPoint IntersectPoint;
  double IntersectAngle;
  double AdditionalLaneLength;
  double TaperLaneLength;
};

struct JunctionArmCalculatedSide {
  sPLine OuterDefinitionLine;
  sPLine InnerDefinitionLine;
  sPLine ShortInnerLine;
  sPLine YieldLine;
  sPLine ExtendedInnerLine;
  sPLine CentreLine;
  sPLine OuterCurbLine;
  sPLine SlipLaneInnerDefinitionLine;
  sPLine SlipLaneOuterDefinitionLine;
  sPLine SlipLaneIslandCurbLine;
  sPoint SLPointA;
  sPoint SLPointAC;
  sPoint SLPointTS;
  sPoint SLPointTE;
  sPoint SLPointMerge;
  sPoint SLJoinArcCentre;
  sPoint SLMiddleArcCentre;
  // Transient slip-lane points: the slip lane's start and flare end on the outer definition line, and the
  // middle of the island's nose.
  sPoint SLPointStart;
  sPoint SLPointFlareEnd;
  sPoint SLIslandNosePoint;
  JunctionArmLane Lane[kJunctionArmLanes];
  JunctionArmLane SlipLaneLane[kJunctionSlipLaneLanes];
  double YieldLineAngle;   // at the junction centre, at most 135 degrees when set by its grip
  double YieldLineRadius;
};

// The entry geometry of the capacity model.
struct JunctionArmFlare {
  double EntryAngle;
  double EffectiveFlareLength;
  double SharpnessOfFlare;
  double Radius;
  sPoint Centre;
  sPoint ArcStart;
  sPoint ArcMid;
  sPoint ArcEnd;
  double EntryPathSpeed;  // m/s on the entry path arc (transient)
};

struct JunctionArmIntersect {
  sPoint IslandIntersect;
  sPoint IslandCentre;
  sPoint PointB;
  sPoint PointF1;
  sPoint PointH1;
  sPoint LineCentre;
  sPoint LineIntersect;
  sPoint YieldIntersect;
  sPoint ReferencePoint[4];
  sPoint InnerArcPoints[2];
  sPoint OuterArcPoints[2];
  sPoint FurtherPoint;
  double AngleFromPointF;
  double CentreLineTangent;
  // Vertex references into the arm's calculated lines (transient, found again after reading).
  sPLineVertex *IslandVertex;          // of ExtendedInnerLine, at IslandIntersect
  sPLineVertex *H1Vertex;              // of ExtendedInnerLine, first within 100 mm of PointH1
  sPLineVertex *NearestOuterVertex;    // of OuterDefinitionLine, nearest to IslandIntersect
  sPLineVertex *AdditionalLaneVertex;  // of InnerDefinitionLine, where the additional lane begins
  int16_t AdditionalLanes;             // flare lanes added at the entry
  sPoint AdditionalLanePoint;
  sPoint TaperLanePoint;
  JunctionGrip AdditionalLaneGrip;
  JunctionGrip TaperLaneGrip;
  uint8_t LineRadiusEnlargeOnly;       // while set, the line-radius grip only enlarges the radius
  uint8_t OuterLineFailed;             // 1 when the nearside kerb curve could not be fitted
  JunctionArmFlare Flare;
  // The capacity-model measurements (transient): the entry kerb radius with its point and centre, the
  // inscribed circle diameter with the kerb point it was measured to.
  double EntryRadius;
  sPoint EntryRadiusPoint;
  sPoint EntryRadiusCentre;
  double InscribedDiameter;
  sPoint InscribedDiameterPoint;
  sPLineVertex *CrownCrossingVertex;   // of the side's crown line at the inscribed circle (transient)
  sPoint CrownCrossingPoint;
};

struct JunctionArmIslandCrossing {
  int32_t Type;
  uint32_t Flags;
  double RefugeWidth;
  double KerbOffset;
  double KerbFilletRadius;
  double EntryCornerRadius;
  double InternalCornerRadius;
  double ExternalCornerRadius;
  sPLine OuterLine;
  sPLine InnerLine;
  sPoint IntersectPoint[4];
  sPoint RefugePoint[4];
};

struct JunctionIslandArc {
  double Radius;       // EntryRadius, ExitRadius, ICDRadius
  double InnerOffset;  // 0.5 m on a new arm
  double OuterOffset;
  sPLine KerbLine;
};

struct JunctionIslandArcGroup {
  double OffsetA;
  double OffsetB;
  double FilletRadius;
  sPLine *LineA;  // reference: the line of the same arm OffsetA is measured from
  sPLine *LineB;
  sPoint TangentPointA;
  sPoint TangentPointB;
  sPoint Centre;  // stored as Centre, or Centre1 and Centre2 for the two tail groups
};

// The splitter island (struct id 1502 names it; embedded, no header).
struct JunctionIsland {
  uint32_t Flags;   // 108 on a new arm; 0x10000: the tail grip moves the tail centre
  uint32_t Flags2;  // the island status: 0x40000 once the nose centres are placed
  uint32_t Flags3;  // the island faults: the parameters in conflict (jtn/JTN_Islands.h), 0 when valid
  double IslandLength;  // from IntersectPoint along the adjusted alignment
  JunctionIslandArc EntryArc;
  JunctionIslandArc ExitArc;
  JunctionIslandArc ICDArc;  // the arc on the inscribed circle
  JunctionIslandArcGroup ArcGroups[4];  // entry, exit, first tail, second tail
  JunctionArmIslandCrossing Crossing;
  sPLine ConstructionLines[4];  // the third is the mouth line
  sPLine KerbLine0;
  sPLine KerbLine1;
};

struct JunctionArmCrossing {
  int32_t Type;       // 0 until the crossing is first added
  int32_t Flags;
  int32_t LineType;
  int32_t Colour;
  double UnitFactor;  // the junction's drawing-unit factor, copied in by the calculation (transient)
  double Offset;      // from the side's IslandIntersect to the inner definition line
  double Width;
  double Angle;       // skew, within +-45 degrees
  double MarkingWidth;  // 0.15 m on a new arm
  sPLine InnerLine;
  sPLine OuterLine;
  sPoint InnerGripPoint;
  sPoint OuterGripPoint;
  sPoint AngleGripPoint;
};

struct JunctionArmStripes {
  int32_t Flags;
  int32_t Type;
  int32_t Colour;
  double OuterOffset;  // from the island intersect point along the entry
  double OuterSpacing;
  double InnerOffset;
  double InnerSpacing;
  double Length;       // OuterOffset - InnerOffset
  double Angle;
  sPLine StripeAlignment[kJunctionStripes];  // used ones packed at the front
  uint32_t StripeDisabledMap0;
  uint32_t StripeDisabledMap1;
};

struct JunctionArmLaneTurnArrows {
  double OffsetFromIntersect;
  double DistanceBeforeCrossWalk;
  double DistanceAfterCrossWalk;
  double Length;
  double Width;
  uint8_t ArrowType[kJunctionTurnArrowLanes];  // 0 through .. 6 through, left and right
  uint8_t Spare[3];
};

struct JunctionArmSlipLaneGeneral {
  int32_t SlipLaneType;  // 0 one slip lane, 1 two; see NumberOfSlipLanes
  double InnerLaneWidth;
  double OuterLaneWidth;
};

struct JunctionArmSlipLaneEntry {
  int32_t EntryNewLaneNumber;
  double EntryDecelerationRegionLength;
  double EntryOuterFlareLengthRatio;
  double EntryGapLength;
  double EntryDistanceFromRoundel;
  double EntryInnerFlareRadius;
  double EntryOuterFlareRadius;
  double EntryInnerTaperLengthRatio;
  uint8_t EntryAdjustCurbOffsetWithFlare;
};

struct JunctionArmSlipLaneCurve {
  double InnerCurbOffset;
  double OuterCurbOffset;
  double EntryRadius;
  double MiddleRadius;
  double ExitRadius;
  double EntryIslandRadius;
  double ExitIslandRadius;
  double EntryIslandWidth;
  double ExitIslandWidth;
  double MaxIslandWidth;
  uint8_t hasSlipLaneIsland;
};

struct JunctionArmSlipLaneExit {
  int32_t ExitNewLaneNumber;
  double ExitAccelerationRegionLength;
  double ExitOuterFlareLengthRatio;
  double ExitGapLength;
  double ExitDistanceFromRoundel;
  double ExitInnerFlareRadius;
  double ExitOuterFlareRadius;
  double ExitInnerTaperLengthRatio;
  uint8_t ExitAdjustCurbOffsetWithFlare;
};

struct JunctionArmSlipLaneElevations {
  double MiddleElevationAdjustment;
  double EntryElevationAdjustment;
  double EntryElevationAdjustmentOffset;
  double ExitElevationAdjustment;
  double ExitElevationAdjustmentOffset;
  double EntryTranstionDistance;
  double EntryRegionCrossfall;
  double EntryCurveTranstionDistance;
  double EntryCurveCrossfall;
  double MiddleCurveCrossfall;
  double ExitTranstionDistance;
  double ExitRegionCrossfall;
  double ExitCurveTranstionDistance;
  double ExitCurveCrossfall;
};

struct JunctionArmSlipLane {
  JunctionArmSlipLaneGeneral General;
  JunctionArmSlipLaneEntry Entry;
  JunctionArmSlipLaneCurve Curve;
  JunctionArmSlipLaneExit Exit;
  JunctionArmSlipLaneElevations Elevations;
};

struct JunctionHUDValue {
  uint32_t Flags;
  double Value;
  int32_t ValueType;
  int32_t Colour;
  double PercentFill;
  char16_t DisplayText[kJunctionHUDValueTextUnits];
};

struct JunctionPathRadius {
  uint8_t Active;
  double Radius;
  sPoint Centre;
  sPoint Point;
  uint8_t CalcCentre;
  sPoint DisplayCentre;
  double Speed;  // km/h
};

struct JunctionArmHUDValues {
  // Capacity-model inputs: entry width, entry angle, inscribed circle diameter, approach half width,
  // effective flare length, entry radius.
  double E;
  double PHI;
  double D;
  double V;
  double L;
  double R;
  uint8_t ExitOnly;
  JunctionHUDValue LOS;
  JunctionHUDValue RFC;
  JunctionHUDValue Queue;
  JunctionHUDValue Delay;
  JunctionHUDValue PCU;
  SYSTEMTIME TimeStamp;  // of the capacity results
  double FastestLineSpeed;
  double FastestLineRadius;
  // The capacity-model values not stored with the junction (model 1 and the link's extras).
  double ApproachWidth1;
  double ApproachHalfWidth1;  // measured 100 m upstream when the entry is that long
  double FlareLength1;
  double DistanceToNextExit;
  double KerbOffsetSum;
  double AlwaysZero;
  uint8_t SplitterIslandMarker;
  JunctionPathRadius PathRadius[kJunctionPathRadii];  // R1 to R5 and the overall radius
};

struct JunctionArmElevations {
  uint32_t Flags;
  double GradeAtStart;
  double ElevationAtStart;
  double CrownToEntrySideCrossfall;
  double CrownToExitSideCrossfall;
  double VerticalTransitionRadius;
};

// Struct id 1501: one approach road of a junction; its header's Owner is the junction.
struct JunctionArm {
  StructHeader Header;
  int32_t ID;
  sChar *GUID;
  int32_t ArmIndex;  // 1..16 from the arm commands
  sChar *Name;
  sChar *Description;
  sChar *Notes;
  uint32_t CalculationFlags;
  uint32_t Flags;      // JunctionArmFlag bits
  uint32_t DragFlags;  // transient
  uint32_t Flags2;     // JunctionArmFlag2 bits
  sPLine Alignment;    // directed towards the junction centre
  double AlignmentOffset;
  double EntryLaneWidth;
  double ExitLaneWidth;
  double ApproachSpeedLimit;  // from the standard, not stored
  double RoadApproachLaneWidth;
  double RoadExitLaneWidth;
  double RoadCentreGapWidth;
  double CurbWidth;  // MILLIMETRES; 0 counts as unset
  double EntryIslandRadius;
  double EntryLineRadius;
  double ExitIslandRadius;
  double ExitLineRadius;
  double EntryExitRadius;  // joins this arm's exit to the next arm's entry
  double EntryAdditionalLaneLength;
  double ExitAdditionalLaneLength;
  double EntryTaperLaneLength;
  double ExitTaperLaneLength;
  double EntryFlareLaneWidth;
  double ExitFlareLaneWidth;
  JunctionArmYieldLine YieldLine;
  double Deflection;     // signed; mirrored for left-hand traffic
  int32_t FailureTextID;  // why the calculation could not build the arm (transient)
  double IntersectAngle;  // CalcArmIntersectAngle (transient)
  int32_t ArmNameIndex;   // -1 none, else its low 4 bits pick a compass text
  sPLine AdjustedAlignment;
  sPoint BlendPoint;
  double BlendPointAngle;
  double DeviationPointOffset;
  sPoint DeviationPoint;
  double DeviationPointAngle;
  double EntryCurbOffset;
  double EntryCurbTaperOffset;
  double EntryCurbTaperLengthRatio;
  double EntryCurbTaperOuterRadius;
  double EntryCurbTaperInnerRadius;
  double ExitCurbOffset;
  double ExitCurbTaperOffset;
  double ExitCurbTaperLengthRatio;
  double ExitCurbTaperOuterRadius;
  double ExitCurbTaperInnerRadius;
  double EntrySpeedLimit;
  double ExitSpeedLimit;
  JunctionVehiclePathSettings *VehiclePathSettings;  // reference to the junction's
  JunctionArmCalculatedSide CalculatedEntry;
  JunctionArmCalculatedSide CalculatedExit;
  sPoint IntersectPoint;
  sPoint EntryExitArcCentre;
  JunctionArmIntersect EntryIntersect;
  JunctionArmIntersect ExitIntersect;
  JunctionIsland SplitterIsland;
  JunctionArmCrossing EntryCrossing;
  JunctionArmCrossing ExitCrossing;
  JunctionArmStripes EntryRumbleStrip;
  JunctionArmStripes EntrySpeedStriping;
  JunctionArmLaneTurnArrows LaneTurnArrows;
  JunctionArmSlipLane ArmSlipLane;
  JunctionArmHUDValues HUDValues;
  cHeadUpDisplay HUD;
  int32_t ConflictMethod;  // 1 for a new arm
  int32_t ConflictMethodAuto;
  int32_t ConflictMethodUsed;
  double StraightSectionLength;
  double TransitionArcRadius;
  JunctionArmElevations Elevations;
  CADObjectIdentifier AlignmentCADObjectID;
  CADObjectIdentifier ProfileCADObjectID;
  sPLine UserDefinedElevations;
  JunctionOffsetGrip OffsetGrips[2];      // crown-line and surface-level grips
  JunctionFractionGrip FractionGrips[2];
  int32_t EntryLanes;
  int32_t ExitLanes;
  int32_t RoadApproachLanes;
  int32_t RoadExitLanes;
  // Transient results of the recalculation: the code of a failed preparation and the arm's angle about
  // the junction centre (FailureTextID holds the text id of its pending warning).
  int32_t ErrorCode;
  double RotationAngle;
  // Transient results of the kerb joins: the entry kerb overlapped the next exit's (crossover found)
  // and an arc about EntryExitArcCentre was built between them.
  uint8_t CrossoverFound;
  uint8_t CrossoverArcBuilt;

  // Accessors. They need an arm (a member call on null is undefined; callers test the arm); the
  // roundabout they take may be null and then gives the neutral answer.
  int32_t EntryLanesValue() const;
  int32_t ExitLanesValue() const;
  int32_t TotalApproachLanes() const;
  int32_t TotalDepartLanes() const;
  int32_t *EntryLanesValuePtr();
  int32_t *ExitLanesValuePtr();
  int32_t *ApproachLanesValuePtr();
  int32_t *DepartLanesValuePtr();
  void SetEntryLanesValue(int32_t lanes);
  void SetExitLanesValue(int32_t lanes);
  void SetApproachLanesValue(int32_t lanes);
  void SetDepartLanesValue(int32_t lanes);
  // Entry (exit) lanes, plus the additional lanes of the calculated entry (exit) when asked.
  int32_t TotalEntryLanes(bool withAdditional) const;
  int32_t TotalExitLanes(bool withAdditional) const;
  // 0 without slip lanes; kind 0 gives 1, kind 1 gives 2, other kinds 0.
  int32_t NumberOfSlipLanes() const;
  // Slip lanes (kind 0 or 1) less the entry new-lane number, not below 0.
  int32_t NumberOfEntryDivertedSlipLanes() const;
  // The same from the preceding entry arm with its exit new-lane number.
  int32_t NumberOfExitDivertedSlipLanes(const JunctionRoundabout *roundabout) const;
  // The counts less the diverted slip lanes, at least 1.
  int32_t EffectiveTotalEntryLanes(bool withAdditional) const;
  int32_t EffectiveTotalApproachLanes() const;
  int32_t EffectiveTotalExitLanes(const JunctionRoundabout *roundabout, bool withAdditional) const;
  int32_t EffectiveTotalDepartLanes(const JunctionRoundabout *roundabout) const;
  bool HasEntry() const;
  bool HasExit(const JunctionRoundabout *roundabout) const;
  bool HasSlipLanes() const;
  void SetHasSlipLanes(bool on);
  bool SlipLaneMiddleCurveIsArcOnly() const;
  void SetSlipLaneMiddleCurveIsArcOnly(bool on);
  void SetSlipLaneEntryNewLaneNumberValue(int32_t number);
  void SetSlipLaneExitNewLaneNumberValue(int32_t number);
  // Slot of the arm in the ordered arm table, 0..15; 16 when absent; 0 without a roundabout.
  int32_t JunctionArmOrderActualIndex(const JunctionRoundabout *roundabout) const;
  // The surface-construction record of the arm's table slot; null when the arm is not in the table.
  JunctionArmSurfaceConstruction *ArmSurfaceConstruction(JunctionRoundabout *roundabout) const;
  // GetNextArm with mask 0x803 and GetPreviousArm with 0x403; null for null arguments.
  JunctionArm *GetNextExitArm(const JunctionRoundabout *roundabout) const;
  JunctionArm *GetPrecedingEntryArm(const JunctionRoundabout *roundabout) const;
};

// ---- Junctions ---------------------------------------------------------------------------------------

// The common part of both kinds (HostData is the MelbrinCadEntity head's).
struct Junction : MelbrinCadEntity {
  int32_t Type;               // JunctionType
  uint32_t CalculationState;  // transient: bit 0 geometry valid, bit 2 fastest lines, bit 5 later stage
  uint32_t Flags;
  uint32_t Flags2;
  int32_t BaseArmIndex;       // ArmIndex of the first arm added
  LinkedList JunctionArms;    // JunctionArm records in the order they were added
  JunctionArmSlot ArmTable[kJunctionArmSlots + 1];  // ordered round the junction; used slots packed first
  JunctionFastestLine FastestLine[kJunctionFastestLines];  // used ones packed at the front
  JunctionFastestLine TraceLine[kJunctionTraceLines];      // construction lines of the calculation
  uint32_t TraceLineCount;
  uint32_t TraceFlags;        // the calculation's further flag word (trace and test options)
  double InnerRadius;         // circles about the centre bounding where blend points may lie
  double OuterRadius;
  JunctionFastestLineFixedData FastestLineFixedData;
  double CurbOffset;          // kerb offset round the circulatory carriageway
  JunctionHUDData HUDData;
  sPoint Location;            // the centre
  JunctionStandard *Standard;  // reference into the drawing's standards pool
  int32_t StandardID;
  JunctionMarker Markers[kJunctionMarkers];
  MelbrinDimension Dimensions[kJunctionDimensions];  // drag dimensions
  LinkedList WarningSymbols;
  JunctionCrownLines CrownLines;
  JunctionSurfaceConstruction SurfaceConstruction;
  sPLine CalculationLines[kJunctionCalculationLines];
  uint32_t CalculationLineCount;
  LinkedList VehicleConflictPathList;     // polyline records (834), each owning its polyline
  LinkedList VehicleConflictTangentList;
  JunctionSignage Signage;
  JunctionLinage Linage;
  double VehiclePathClearance;
  double SeparatorLineOffset;
  double EntryTurnRadius;
  double Turn180Radius;
  double ExitTurnRadius;
  double Turn270Radius;
  double Turn90Radius;
  uint16_t VehiclePathFlags;
  JunctionVehiclePathSettings VehiclePathSettings;
  JunctionDesignVehicleList DesignVehicles;
  // Members of the stored record and the post-load fix-ups.
  uint8_t Reading;                 // 1 while the record is being read
  uint32_t VisibilityOptionState;  // 8 after reading the visibility block
  uint32_t PostLoadFlags;          // 2 standard re-linked, 8 visibility options resolved, 16 done
  // The movement the recalculation's test vehicle path drives (TraceFlags bit 9); set by a debugger or a
  // test, never stored or copied by a stream.
  JunctionPathTestSettings PathTest;
  // The fastest-path fits of the junction's last recalculation, for the drag pass that may follow (see
  // jtn/JTN_FastestPath.cpp); owned, never stored, given back with the junction's parts.
  struct JunctionFitMemo *FitMemo;
};

// Struct id 1500.
struct JunctionRoundabout : Junction {
  int32_t ArcadyType;
  uint32_t ArcadyFlags;     // the link with the capacity program; 0xF00 on a new roundabout
  uint32_t ArcadyLinkState;
  LinkedList RoundaboutWarningSymbols;
  double RadiusWarningPercentage[kJunctionWarningPercentages];
  double SpeedWarningPercentage[kJunctionWarningPercentages];
  double CentreIslandDiameter;
  double ApronWidth;
  double InsideLaneOffset;
  int32_t CirculatoryLanes;  // 1..16
  double CirculatoryLaneWidths[kJunctionCirculatoryLanes];  // innermost first

  // Half the centre island, the apron, the inside offset and the first n lane widths, n being
  // CirculatoryLanes clamped to 1..4: the outer edge of the circulatory carriageway.
  double InscribedCircleRadius() const;
  // The summed widths of the same first n lanes: the width of the circulatory carriageway.
  double CirculatoryWidth() const;
  // The inscribed radius with half the lane sum only: the middle of the circulatory carriageway
  // (jtn/JTN_DRAW.cpp).
  double CirculatoryCentreRadius() const;
};

// Struct id 1506: nothing of an intersection's own part is read or written yet.
struct JunctionIntersection : Junction {};

// ---- Record accessors --------------------------------------------------------------------------------

// True for a record of struct id 1500 or 1506; false for null.
bool IsJunctionObject(const void *entity);
// 1 when the entity is a junction and, when asked, its host entity is not erased; else 0.
int32_t IsValidJunction(const void *entity, bool testErased);
// True while either drag-state byte of the head is set; false for null.
bool IsJunctionBeingDragged(const Junction *junction);
// Number of records in JunctionArms; 0 for null.
uint32_t CountJunctionArmList(const Junction *junction);
// Number of occupied slots among the 16 of the ordered arm table.
uint32_t GetArmCount(const Junction *junction);
// The first live arm numbered armIndex, through the table (up to its first empty slot) or the list.
JunctionArm *FindJunctionArmByIndex(const Junction *junction, int32_t armIndex, bool useTable);
// The highest ArmIndex (0 for none or null), adding the number of arms to *count when given.
int32_t GetHighestArmIndex(const Junction *junction, bool useTable, int32_t *count);
// The smallest number 1..16 that no arm of the list uses, into *out; *out unchanged when all are used.
void GetFreeArmIndex(const Junction *junction, int32_t *out);
// 1 and *out (when given) = the first table arm whose Flags share a bit with mask; -1 when none, for a
// null junction or mask 0.
int32_t FindJunctionArmWithFlags(const Junction *junction, uint32_t mask, JunctionArm **out);
// The arm of the slot after the arm's; the first slot's when arm is in the last used slot or none.
JunctionArm *GetNextOrderedArm(const Junction *junction, const JunctionArm *arm);
// The first (next, cyclically) arm in table order whose Flags share no bit with mask; the arm itself
// when no other qualifies; null without arms (or without an arm).
JunctionArm *GetFirstArm(const Junction *junction, uint32_t mask);
JunctionArm *GetNextArm(const Junction *junction, const JunctionArm *arm, uint32_t mask);
// The previous arm walking cyclically backwards; the arm itself after a full turn; null when the arm
// is not in the table and none qualifies.
JunctionArm *GetPreviousArm(const Junction *junction, const JunctionArm *arm, uint32_t mask);
// Points the first n slots (n arms in the list) and their surface-construction records at the arms.
void RelinkJunctionArmTable(Junction *junction);

// ---- Arm geometry ------------------------------------------------------------------------------------

// Direction of the arm's IntersectPoint from Location, in [0, 2 pi); 0 for null arguments.
double CalcArmIntersectAngle(const Junction *junction, const JunctionArm *arm);
// Direction from the centre to the midpoint of the two arms' intersect points; for arms within 2 degrees
// of opposite, the first arm's direction plus 90 degrees (in [-pi, pi]). 0 for null or equal arms.
double CalcArmBisectorAngle(const sPoint *centre, const JunctionArm *arm1, const JunctionArm *arm2);
// The smaller of length and the length of the arm's AdjustedAlignment.
double LimitToArmAdjustedAlignmentLength(const JunctionArm *arm, double length);
// The apex and centre of the entry-exit arc on the side (+1 / -1); 1, or -1 when it cannot be formed.
int32_t GetArmEntryExitArcPoints(const JunctionArm *arm, int32_t side, sPoint *apex, sPoint *centre);
// Twice the distance from Location to the nearest blend point of the table's arms, at most 2 x 500 m.
double GetNearestBlendPointDiameter(const Junction *junction);
// The angle from the first arm to the second, turning with the circulating traffic (anticlockwise for
// right-hand traffic), in [0, 2 pi); false for nulls.
bool CalcAngleBetweenArms(const Junction *junction, const JunctionArm *firstArm, const JunctionArm *secondArm,
                          double *angle);
// The unit bisector of the arm and its neighbour; false when an argument or the neighbour is missing.
bool CalcArmBisectorDirection(const JunctionRoundabout *roundabout, const JunctionArm *arm, bool towardNextExit,
                              sPoint *direction);
// Splits every straight alignment segment of at least 2 feet at its midpoint, once.
void DensifyArmAlignments(Junction *junction);
// 1 when the point lies on the driving side of the polyline (or on it), else 0; 1 for null arguments.
int32_t PointOnDrivingSide(const Junction *junction, bool drivingSide, sPLine *polyline, const sPoint *point,
                           double window, double tolerance);
bool PointOnArmDrivingSide(const Junction *junction, const JunctionArm *arm, const sPoint *point);
bool PointNearArmCarriageway(const JunctionRoundabout *roundabout, const JunctionArm *arm, bool entrySide,
                             const sPoint *point);

// ---- Points on polylines and grips -------------------------------------------------------------------

// The point halfway along the straight distances between vertices (two vertices: their midpoint).
void GetPolylineMidPoint(const sPLine *polyline, sPoint *out);
// *point becomes the crossing of the record's polyline with the circle nearest to it. 1, or -1.
int32_t NearestCircleCrossing(const sPoint *centre, double radius, const DwgEntityPLine *polylineRecord,
                              sPoint *point);
int32_t AttachJunctionGripToPolyline(JunctionGrip *grip, const DwgEntityPLine *polylineRecord);
int32_t AimJunctionGrip(JunctionGrip *grip, const sPoint *target, double distance);

// ---- Markers and drag dimensions ---------------------------------------------------------------------

// A marker of kind in the first free slot of the 8, at point, else at the midpoint of the polyline given
// (of the two midpoints when both are). 1; -1 for kind 0, no position (or a polyline without a
// midpoint) or all 8 slots taken, nothing changed.
int32_t AddJunctionMarker(Junction *junction, int32_t kind, const sPoint *point, const sPLine *polyline1,
                          const sPLine *polyline2);
// Frees the slots of that kind, every slot for a negative kind. 1.
int32_t RemoveJunctionMarkers(Junction *junction, int32_t kind);
// Clears the 16 drag dimensions. 1.
int32_t ClearJunctionDimensions(Junction *junction, int32_t unused);
// True while the junction is dragged and its style attribute 20017 has bit value 4.
bool ShowJunctionDragDimensions(Junction *junction);
// Display bits of a linear dimension: style 1 clears 48, 2 adds 49, 3 adds 50, 4 adds 51, 5 adds 2,
// any other adds 48.
uint32_t JunctionDimensionDisplayBits(int32_t style, uint32_t flags);
// The setters fill the first free drag dimension: linear (kind 1; a second value adds 0x1000), along a
// polyline (kind 4), angular through p1, p2 about p3 (kind 3; bits 66 for style 3, else 64, with the
// flags). 1; -1 without junction, style (0), p1 or p2 (or the polyline), or when all 16 are used;
// -11 without the object enabler's dimension services.
int32_t SetJunctionDimension(Junction *junction, int32_t style, const sPoint *p1, const sPoint *p2, double value,
                             const char16_t *format, uint32_t flags, const double *secondValue = nullptr);
int32_t SetJunctionPolylineDimension(Junction *junction, int32_t style, const sPoint *p1, const sPoint *p2,
                                     const sPLine *polyline, double value, const char16_t *format, uint32_t flags);
int32_t SetJunctionAngularDimension(Junction *junction, int32_t style, const sPoint *p1, const sPoint *p2,
                                    const sPoint *p3, double value, const char16_t *format, uint32_t flags);
// One linear dimension (bits 51) across each circulatory lane along the direction angle from Location.
// 1; -1 without a roundabout; the first failing setter's result.
int32_t SetCirculatoryLaneDimensions(JunctionRoundabout *roundabout, double angle);

// ---- Polyline utilities (jtn/JTN_PolylineBuild.cpp, JTN_PolylineWalk.cpp, JTN_PolylineTests.cpp,
// ---- JTN_PolylineCut.cpp) ------------------------------------------------------------------------------
// The toolbox junction outlines are built with. Everything works in plan: computed points have z = 0,
// copied points keep theirs. Lengths in the polyline's units, angles radians anticlockwise from +x.
// Forward walks from the first vertex towards the last; to append adds at the end, to prepend at the start.

// Building.

// Tessellates the arc about centre from start to end. Sweep factor f: 1 turns clockwise, -1
// anticlockwise (by the whole angle between the ends), |f| < 0.1 the short way; with fullCircle and ends
// in the same direction (within 0.001 rad) one whole turn in the sense of f. n = max(2, trunc(|sweep| x
// (r0 + r1) / 2 / t)) steps; the points of steps firstStep..n-1 (radius interpolated from r0 to r1, plus
// radiusOffset) are appended (prepend: put at the front) unless the polyline's end vertex lies within
// t / 1000 of them, then the end point always. Returns n + 1; 0 (nothing added) for a null argument or t <= 0.
int32_t AddArcVerticesToPolyline(const sPoint *start, const sPoint *end, const sPoint *centre, double tolerance,
                                 sPLine *polyline, double sweepFactor, bool prepend, int32_t firstStep,
                                 bool fullCircle, double radiusOffset);
// The arc from start to end about centre (of radius; negative: the long way round) as one bulged
// segment: appended as start (bulge b) and end (bulge 0), or prepended so that the polyline begins with
// end (bulge -b) and start (bulge 0). midOut (may be null) receives the arc's midpoint whenever it was
// found. 1; -1 (nothing added) when the midpoint or the bulge cannot be found or an argument is null.
int32_t AddBulgeArcToPolyline(const sPoint *start, const sPoint *end, const sPoint *centre, double radius,
                              sPLine *polyline, sPoint *midOut, bool prepend);
// n = max(2, trunc(length / step)); the points at i x length / n, i = 0..n-1, are appended (insert: each
// put at the front, appended while the polyline is empty), then the end point is appended. Returns n + 1;
// 0 (nothing added) for a null argument or step <= 0.
int32_t AddLineVerticesToPolyline(const sPoint *start, const sPoint *end, double step, sPLine *polyline,
                                  bool insert);
// A new unlinked polyline record (DwgEntityPLine, released with DropDwgEntity) holding the source with
// its segments cut to pieces of at most about step: a straight segment of length L with n = trunc(L /
// step) >= 2 gets L/n .. L, a shorter one its end; an arc with n = trunc(|sweep| x r / step) > 1 its n - 1
// inner points and its end (keepBulge: each piece carries tan(atan(b) / n), the exact bulge of its
// sub-arc; else chords). A closed source keeps its flag and densifies its closing segment without
// repeating the first vertex. Null for a null or empty source, step <= 0 or a failed allocation.
DwgEntityPLine *DensifyPolylineToRecord(const sPLine *source, double step, bool keepBulge);
// A new empty polyline record in no list and no drawing (released with DropDwgEntity); null without memory.
DwgEntityPLine *NewUnlinkedPolylineRecord();

// Adding single points. Each returns the new vertex, null for a null argument or a failed allocation.

sPLineVertex *AppendPointToPolylineXYZ(sPLine *polyline, double x, double y, double z);
// With marker also AddSquareMarker(polyline, 0.5).
sPLineVertex *AppendPointToPolyline(sPLine *polyline, const sPoint *point, bool marker);
// With P the last point and |h| > 1e-11: appends (P.x+h, P.y+h), (P.x-h, P.y+h), (P.x-h, P.y-h),
// (P.x+h, P.y-h), (P.x+h, P.y+h) and P (all at P's z). The number of vertices added (0 or 6).
int32_t AddSquareMarker(sPLine *polyline, double halfSize);
// Copies of the vertex's point and bulge, at the end or the front (appended when the polyline is empty).
sPLineVertex *AppendPolylineVertexCopy(sPLine *polyline, const sPLineVertex *vertex);
sPLineVertex *PrependPolylineVertexCopy(sPLine *polyline, const sPLineVertex *vertex);
sPLineVertex *PrependPointToPolyline(sPLine *polyline, const sPoint *point);
// Appends copies of all source vertices, forward or backward (backward, each arc keeps its shape:
// AppendsPLine reversed). 1; -1 on a failed allocation (target unchanged).
int32_t AppendPolylineVertices(sPLine *target, const sPLine *source, bool forward);

// Walking and measuring.

// The direction of q about centre minus that of p (atan2), brought by 2 pi into (-pi, pi) when at or
// beyond +-pi: anticlockwise positive. 0 for a null argument.
double SignedAngleAroundCentre(const sPoint *p, const sPoint *q, const sPoint *centre);
// Plan length from first along its polyline up to vertex (the whole polyline when vertex is not met).
// 0 for a null first vertex.
double PolylineLengthToVertex(const sPLineVertex *first, const sPLineVertex *vertex);
// The vertex of the polyline nearest to the point: an end of the segment that holds its nearest point,
// the nearer of the two; null for a null or empty polyline.
sPLineVertex *NearestPolylineVertex(const sPLine *line, const sPoint *point);
// Shortest plan distance from the point to the polyline; 0 for null or empty.
double DistancePointToPolyline(const sPLine *polyline, const sPoint *point);
// Walking from vertex (forward or backward) and summing segment lengths: the vertex at which the sum
// first reaches d, the end vertex when the polyline ends first, vertex itself for d <= 0.
sPLineVertex *PolylineVertexAtLength(sPLineVertex *vertex, double d, bool forward);
// First vertex (forward) inside or on the circle; null when none.
sPLineVertex *FirstPolylineVertexInCircle(const sPLine *polyline, const sPoint *centre, double radius);
// Direction from the second vertex to the first (first) or from the last but one to the last; 0 with
// fewer than two vertices.
double PolylineEndOutwardAngle(const sPLine *polyline, bool first);
// Of the vertices (walked forward or backward) the one nearest in angle about centre to the radial
// through point; out = its point, or with exact and a following vertex the crossing of the lines
// centre-point and vertex-following vertex. False (out untouched) for a null argument or empty polyline.
bool PolylinePointOnRadial(const sPLine *polyline, const sPoint *point, const sPoint *centre, sPoint *out,
                           bool exact, bool backward);
// The start vertex (in walking order) of the first segment, as a chord, that meets the line: within
// both lengths with withinLength, else as infinite lines. out (may be null) gets the point. Null if none.
sPLineVertex *FindPolylineSegmentCrossingLine(const sPLine *polyline, const sPoint *lineStart, const sPoint *lineEnd,
                                              sPoint *out, bool forward, bool withinLength);
// Moves *vertex along the polyline while each next vertex is nearer (squared plan distance) to the
// point, passing over vertices within 0.01 squared units of the current one. True when it moved.
bool StepToNearestPolylineVertex(sPLineVertex **vertex, const sPoint *point, bool forward);
// Meets the polyline with the line through origin in direction (radians, +-100000 units along it);
// the first crossing, else the polyline's end vertex nearer to origin; out = the polyline's nearest point
// to that. Returns the plan distance from reference to out; 0 (out untouched) for null or empty.
double ProjectAlongBearingOntoPolyline(const sPLine *polyline, const sPoint *reference, double direction,
                                       const sPoint *origin, sPoint *out);
// With a the direction from centre to P and d their distance, the tangent points centre + r (cos, sin)(a
// -/+ acos(r / d)) into out1 and out2 (z 0). Returns d sin a; 0 with nothing written for a null
// argument, r <= 0 or P inside the circle. P on the circle gives P twice.
double CircleTangentPoints(const sPoint *centre, double radius, const sPoint *p, sPoint *out1, sPoint *out2);
// With both neighbours: the bisector (MidAngle) of incoming and outgoing directions, halfTurn (may be
// null) = modAngle(incoming - bisector); with one neighbour its direction and 0. Returns the left
// normal modAngle(direction + pi / 2); 0 for a null vertex.
double VertexPerpendicularDirection(const sPLineVertex *previous, const sPLineVertex *vertex,
                                    const sPLineVertex *next, double *halfTurn);

// Tests.

// p1 outside (PointInCircle > 0) and p2 inside or on: out = p2 + (p1 - p2) |d2| / (|d1| + |d2|), z 0;
// else p1 on the circle (within LengthTolerance of the radius at the points' magnitude): out = p1; else p2
// on it: out = p2; else false.
bool SegmentCircleCrossing(const sPoint *centre, double radius, const sPoint *p1, const sPoint *p2, sPoint *out);
// True when the point lies strictly inside the triangle (false on an edge and for a degenerate one).
bool PointInTriangle(const sPoint *point, const sPoint *a, const sPoint *b, const sPoint *c);
// True when the point lies in the sector swept anticlockwise about centre from the radial through first
// to that through second (the radials included), no farther from centre than first.
bool PointInCircularSector(const sPoint *point, const sPoint *first, const sPoint *second, const sPoint *centre);
// Walking A's segments (as chords; closed polylines wrap to their first vertex) and for each B's
// segments, the first B segment whose ends lie on different sides of the A segment's line and that meets
// it within both lengths. Returns A's segment start vertex (walking order), out the point, outB B's
// segment start vertex (both may be null); null when none.
sPLineVertex *FirstPolylinesIntersection(const sPLine *A, const sPLine *B, sPoint *out, bool forwardA,
                                         bool forwardB, sPLineVertex **outB);

// Cutting, grips and tables.

// Drops the vertex and every vertex after it (forward) or before it (backward); from the first
// (forward) or last (backward) vertex the whole list is released.
void DropPolylineFromVertex(sPLineVertex *vertex, bool forward);
// Cuts the polyline at its first crossing (walking forward or backward, FirstPolylinesIntersection) with
// cutter, else with alternative: forward keeps the part before the crossing, backward the part after it;
// with add the crossing point becomes the cut end. False (unchanged) when there is no crossing.
bool TrimPolylineAtPolyline(sPLine *polyline, const sPLine *cutter, const sPLine *alternative, bool forward,
                            bool add);
// TrimPolylineAtPoint at the polyline's first crossing with the segment lineStart-lineEnd; false if none.
bool TrimPolylineAtLine(sPLine *polyline, const sPoint *lineStart, const sPoint *lineEnd, bool forward, bool add);
// Cuts the polyline at its nearest point to point: forward keeps the part before it, backward the part
// after it; with add the given point becomes the cut end. False for a null argument or empty polyline.
bool TrimPolylineAtPoint(sPLine *polyline, const sPoint *point, bool forward, bool add);
// point = the vertex's point; direction = the tangent arriving at it (with a previous vertex), else the
// direction from the junction's Location (without a next vertex), else the tangent leaving it; 0x8000
// set in *flags when flags is given. False (nothing written) for a null junction or vertex.
bool SetGripFromPolylineVertex(const Junction *junction, const sPLineVertex *vertex, sPoint *point,
                               double *direction, uint32_t *flags);

constexpr int32_t kJunctionVertexRecords = 50;
// A row of the vertex-record table.
struct JunctionVertexRecord {
  sPLineVertex *Vertex;  // reference
  double Key;            // the sort key: the vertex's position along its polyline
  double Offset;
  double FilletRadius;
};
// Sorts the first *count rows (at most 50) by key, then removes every row whose key equals the next
// row's, shifting the rest down and zeroing the freed rows. True when any was removed; nothing for
// fewer than two rows or a null argument.
bool SortUniqueVertexRecords(JunctionVertexRecord *table, int32_t *count);
// Offsets the stretch of a polyline between vertices[0] and vertices[count - 1] (forward) into target,
// the distance interpolated by length from offsets[j] to offsets[j + 1] between consecutive given
// vertices, POSITIVE to the LEFT. Without a source: every walked vertex is put along its left normal
// (VertexPerpendicularDirection; with flags bit 0 a vertex with a bulge takes its incoming side only) at
// offset / cos(half-turn), the plain offset where |cos| < 1e-9; the points go also to secondTarget when
// given, which then ends with the last walked vertex itself. With a source: the given vertices of the
// source make the table for CreateVariableOffsetsPline. `tolerance` has no effect. 1; 0 for a null
// argument, count < 2, a given vertex that is not met walking forward, or a failed offset.
int32_t VariableOffsetPolyline(sPLine *target, const sPLine *source, sPLineVertex *const *vertices,
                               const double *offsets, int32_t count, double tolerance, sPLine *secondTarget,
                               uint32_t flags);

// ---- Junction design standards (jtn/JTN_Standards.cpp, jtn/JTN_StandardValues.cpp) -------------------
// Standards files (.osj) hold a tree of groups and standards; each drawing keeps its own file of the
// standards its junctions use (its pool, DrawingSettings::JunctionStandardPool, made on first need).
// Stored lengths are micrometres (1 m = 1,000,000) times the junction's drawing-unit factor (0 counts as
// 1), angles thousandths of a degree, percentages thousandths of a percent, speeds micrometres per second.

// LibraryStandard::Flags bit values.
enum LibraryStandardFlag : uint32_t {
  STDFLAG_MakerOwned = 0x1,      // the file's users table names the maker as owner
  STDFLAG_PoolFromMaker = 0x2,   // a pool copy of a record that had bit 1 or 2
  STDFLAG_Restricted = 0x4,      // the highest level of the users without a password is not 3
  STDFLAG_Protected = 0x8,
  STDFLAG_PoolProtected = 0x10,  // a pool copy of a record that had bit 1 or 8
  STDFLAG_CheckMark = 0x100,     // cleared on every record of a protected file; the checks test it
  STDFLAG_Renumbered = 0x1000,   // validation gave records of the file new IDs (file only)
};

// DesignStandardsValue::ValueBits bit values.
enum DesignValueBit : uint32_t {
  DSV_Default = 2,
  DSV_Min = 4,
  DSV_Max = 8,
};

// One ranged design value (struct id 345 in the stored form; embedded, no header). Which of the three
// count is told by ValueBits alone.
struct DesignStandardsValue {
  uint32_t ValueBits;
  int32_t MinValue;
  int32_t MaxValue;
  int32_t DefaultValue;
};

struct LibraryStandardFile;

// The head every file, group and standard begins with. Owner (Header.Owner) and File are the file (a
// file owns itself); Parent, NextSibling and FirstChild are the tree, rebuilt from ParentID / ID.
struct LibraryStandard {
  StructHeader Header;
  LibraryStandardFile *File;
  LibraryStandard *Parent;  // the group or the file the record hangs under
  LibraryStandard *NextSibling;
  LibraryStandard *FirstChild;
  int32_t ParentID;         // 0 for a file
  int32_t ID;               // unique within its file, from the file's counter
  int32_t SourceID;         // a pool copy: the ID of the standard it was copied from
  int32_t UseCount;         // junctions linked to the standard (run time)
  uint32_t Flags;           // LibraryStandardFlag bits
  VersionDataBlock VersionData;
  uint32_t DateStamp;       // set to now on a pool copy
  uint32_t TimeStamp;
  sChar *Name;
  sChar *Notes;
  sChar *Source;
  sChar *Description;
  sChar *WebSite;
  sChar *PictureFilename;
  sChar *GUID;
};

// Struct id 1510: a junction standards file, or a drawing's pool.
struct LibraryStandardFile {
  LibraryStandard Head;
  sChar *FilePath;                   // where it was read from; not part of the file body
  LinkedList Records;                // groups and standards in file order (one list)
  JunctionStandard *CurrentStandard; // the first standard made into the empty file
  DrawingSettings *Settings;         // the owning drawing, set only for a pool
  uint8_t Modified;
  uint8_t IsPool;
  uint8_t ReadFailed;
  int32_t OpenMode;                  // 3 for a pool; above 1: a lock file exists
  int32_t IDCounter;                 // the last ID handed out
  int32_t IDCounterAtWrite;
  LinkedList Users;                  // User rows (struct id 114)
  uint32_t DataUnits;                // unit system of a JSON body (1, 2 or 3)
  int32_t FileRecordRead;            // 1 once the body's file record was read
  int32_t HighestID;                 // the highest ID issued in the file, as the body keeps it
  int32_t HighestIDSaved;
};

// Struct id 1511.
struct LibraryStandardGroup {
  LibraryStandard Head;
  uint8_t IsNotes;
};

// Struct id 1550: a vehicle the standard designs for (lengths in micrometres).
struct DesignStandard_DesignVehicle {
  StructHeader Header;
  int32_t TypeID;
  sChar *Name;
  int32_t OverallWidth;
  int32_t FrontOverhang;
  int32_t RearOverhang;
  int32_t TractorWheelbase;
  int32_t TrailerWheelbase;
  int32_t KingpinOffset;
  int32_t DrawbarLength;
};

struct DesignStandard_DesignVehicleList {
  int32_t VehicleCount;  // the leading value of the stored list
  LinkedList Vehicles;   // DesignStandard_DesignVehicle records
};

// Struct id 1711 (recorded in the header when read): the sign-location standards.
struct DesignStandard_JunctionSignage {
  StructHeader Header;
  uint32_t Flags;
  LinkedList Locations;
};

// Struct id 1811: the road-marking standards.
struct DesignStandard_JunctionLinage {
  StructHeader Header;
  uint32_t Flags;
  LinkedList Markings;
};

// ---- The roundabout design block, section by section in the stored order ----

constexpr int32_t kStandardCirculatoryLanes = 16;
constexpr int32_t kStandardIslandCurbs = 3;
constexpr int32_t kStandardCrossings = 5;
constexpr int32_t kStandardStripes = 5;
constexpr int32_t kStandardSlipLanes = 2;
constexpr int32_t kStandardSlipLaneParts = 3;

struct RoundaboutIslandDesign {  // 1520
  DesignStandardsValue InscribedDiameter;
  DesignStandardsValue CentreIslandDiameter;
  DesignStandardsValue ApronDiameter;
  DesignStandardsValue ApronWidth;
  DesignStandardsValue CurbOffset;
  DesignStandardsValue InsideLaneOffset;
  DesignStandardsValue CirculatoryWidth;
  DesignStandardsValue CirculatoryLanes;  // a count
  DesignStandardsValue CirculatoryLaneWidth[kStandardCirculatoryLanes];
};

struct RoundaboutArmDesign {  // 1521
  DesignStandardsValue EntryLanes;  // a count
  DesignStandardsValue EntryLaneWidth;
  DesignStandardsValue EntryMultiLaneWidth;
  DesignStandardsValue EntryWidth;
  DesignStandardsValue ExitLanes;  // a count
  DesignStandardsValue ExitLaneWidth;
  DesignStandardsValue ExitMultiLaneWidth;
  DesignStandardsValue ExitWidth;
  DesignStandardsValue RoadApproachLanes;  // a count
  DesignStandardsValue RoadExitLanes;      // a count
  DesignStandardsValue RoadApproachLaneWidth;
  DesignStandardsValue RoadApproachSpeedLimit;  // a speed
  DesignStandardsValue RoadExitLaneWidth;
  DesignStandardsValue RoadCentreGapWidth;
  DesignStandardsValue Deflection;
  DesignStandardsValue DeviationPointOffset;
  DesignStandardsValue EntryIslandRadius;
  DesignStandardsValue EntryLineRadius;
  DesignStandardsValue ExitIslandRadius;
  DesignStandardsValue ExitLineRadius;
  DesignStandardsValue EntryExitRadius;
  DesignStandardsValue EntryAdditionalLaneLength;
  DesignStandardsValue ExitAdditionalLaneLength;
  DesignStandardsValue EntryTaperLaneLength;
  DesignStandardsValue ExitTaperLaneLength;
  DesignStandardsValue EntryFlareLaneWidth;
  DesignStandardsValue ExitFlareLaneWidth;
  DesignStandardsValue EntryCurbOffset;
  DesignStandardsValue EntryCurbTaperOffset;
  DesignStandardsValue EntryCurbTaperLengthRatio;  // thousandths
  DesignStandardsValue EntryCurbTaperOuterRadius;
  DesignStandardsValue EntryCurbTaperInnerRadius;
  DesignStandardsValue ExitCurbOffset;
  DesignStandardsValue ExitCurbTaperOffset;
  DesignStandardsValue ExitCurbTaperLengthRatio;  // thousandths
  DesignStandardsValue ExitCurbTaperOuterRadius;
  DesignStandardsValue ExitCurbTaperInnerRadius;
  DesignStandardsValue EntrySpeedLimit;  // a speed
  DesignStandardsValue ExitSpeedLimit;   // a speed
  DesignStandardsValue EntryOffsideShift;
  DesignStandardsValue EntryOffsideRateOfShift;
  DesignStandardsValue EntryNearsideShift;
  DesignStandardsValue EntryNearsideRateOfShift;
  DesignStandardsValue StraightSectionLength;
  DesignStandardsValue TransitionArcRadius;
};

struct RoundaboutArmLaneDesign {  // 1522
  DesignStandardsValue ArrowDistanceAlongCentre;
  DesignStandardsValue AdditionalLaneLength;
  DesignStandardsValue TaperLaneLength;
};

struct RoundaboutSplitterIslandDesign {  // 1532
  DesignStandardsValue Length;
  DesignStandardsValue Width;
};

struct RoundaboutIslandCurbDesign {  // 1523, three
  DesignStandardsValue Radius;
  DesignStandardsValue StartOffset;
  DesignStandardsValue EndOffset;
  DesignStandardsValue FilletRadius;
};

struct RoundaboutCrossingDesign {  // 1524, five
  DesignStandardsValue Offset;
  DesignStandardsValue Width;
  DesignStandardsValue Angle;  // an angle
};

struct RoundaboutIslandCrossingDesign {  // 1525, five
  DesignStandardsValue RefugeWidth;
  DesignStandardsValue CurbFilletRadius;
  DesignStandardsValue CurbOffset;
  DesignStandardsValue EntryCornerRadius;
  DesignStandardsValue InternalCornerRadius;
  DesignStandardsValue ExternalCornerRadius;
};

struct RoundaboutStripesDesign {  // 1526 rumble strips and 1527 speed striping, five each
  DesignStandardsValue OuterOffset;
  DesignStandardsValue OuterSpacing;
  DesignStandardsValue InnerOffset;
  DesignStandardsValue InnerSpacing;
  DesignStandardsValue Length;
  DesignStandardsValue Angle;  // an angle
};

// Arrow kinds per lane, lane 0 first: 0 through, 1 left, 2 right, 3 through and left, 4 through and
// right, 5 left and right, 6 all three.
struct RoundaboutLaneTurnArrowsDesign {  // 1535
  uint8_t LaneTurnArrowStyle;
  DesignStandardsValue OffsetFromIntersect;
  DesignStandardsValue DistanceBeforeCrossWalk;
  DesignStandardsValue DistanceAfterCrossWalk;
  DesignStandardsValue Length;
  DesignStandardsValue Width;
  uint8_t TwoLaneArrowType[2];
  uint8_t ThreeLaneArrowType[3];
  uint8_t FourLaneArrowType[4];
  uint8_t FiveLaneArrowType[5];
};

// The entry part (1537) and the exit part (1538) of a slip lane; RegionLength is the deceleration
// length of an entry part and the acceleration length of an exit part.
struct RoundaboutSlipLanePartDesign {
  DesignStandardsValue RegionLength;
  DesignStandardsValue OuterFlareLengthRatio;  // thousandths
  DesignStandardsValue GapLength;
  DesignStandardsValue DistanceToBlendPoint;
  DesignStandardsValue DistanceFromRoundel;
  DesignStandardsValue InnerFlareRadius;
  DesignStandardsValue OuterFlareRadius;
  DesignStandardsValue InnerTaperLengthRatio;  // thousandths
  uint8_t AdjustCurbOffsetWithFlare;
};

struct RoundaboutSlipLaneCurveDesign {  // 1539
  DesignStandardsValue InnerCurbOffset;
  DesignStandardsValue OuterCurbOffset;
  DesignStandardsValue EntryRadius;
  DesignStandardsValue MiddleRadius;
  DesignStandardsValue ExitRadius;
  DesignStandardsValue EntryIslandRadius;
  DesignStandardsValue ExitIslandRadius;
  DesignStandardsValue EntryIslandWidth;
  DesignStandardsValue ExitIslandWidth;
  DesignStandardsValue MaxIslandWidth;
  uint8_t hasSlipLaneIsland;
};

struct RoundaboutSlipLaneDesign {  // 1536, two
  DesignStandardsValue RoadWidth;
  DesignStandardsValue InnerLaneWidth;
  DesignStandardsValue OuterLaneWidth;
  int32_t EntryNewLaneNumber;
  int32_t ExitNewLaneNumber;
  RoundaboutSlipLanePartDesign Entry[kStandardSlipLaneParts];
  RoundaboutSlipLaneCurveDesign Curve;
  RoundaboutSlipLanePartDesign Exit[kStandardSlipLaneParts];
};

struct RoundaboutSlipLaneElevationsDesign {  // 1541
  DesignStandardsValue MiddleElevationAdjustment;
  DesignStandardsValue EntryElevationAdjustment;
  DesignStandardsValue EntryElevationAdjustmentOffset;
  DesignStandardsValue ExitElevationAdjustment;
  DesignStandardsValue ExitElevationAdjustmentOffset;
  DesignStandardsValue EntryTranstionDistance;
  DesignStandardsValue EntryRegionCrossfall;  // a percentage
  DesignStandardsValue EntryCurveTranstionDistance;
  DesignStandardsValue EntryCurveCrossfall;   // a percentage
  DesignStandardsValue MiddleCurveCrossfall;  // a percentage
  DesignStandardsValue ExitTranstionDistance;
  DesignStandardsValue ExitRegionCrossfall;   // a percentage
  DesignStandardsValue ExitCurveTranstionDistance;
  DesignStandardsValue ExitCurveCrossfall;    // a percentage
};

struct RoundaboutVehiclePathsDesign {  // 1529
  DesignStandardsValue VehiclePathClearance;
  DesignStandardsValue SeparatorLineOffset;
  DesignStandardsValue EntryTurnRadius;
  DesignStandardsValue ExitTurnRadius;
  DesignStandardsValue Turn270Radius;
  uint16_t Flags;
  DesignStandardsValue Turn180Radius;
  DesignStandardsValue Turn90Radius;
  DesignStandardsValue FastestLineRadius;
  DesignStandardsValue EntryTurnSpeed;  // speeds from here on
  DesignStandardsValue Turn180Speed;
  DesignStandardsValue ExitTurnSpeed;
  DesignStandardsValue Turn270Speed;
  DesignStandardsValue Turn90Speed;
  DesignStandardsValue FastestLineSpeed;
};

struct RoundaboutFastestLineDesign {  // 1530
  DesignStandardsValue StartDistanceFromIntersect;
  DesignStandardsValue StartOffsetFromCentreline;
  DesignStandardsValue EntryOffset;
  DesignStandardsValue IslandOffset;
  DesignStandardsValue ExitOffset;
  DesignStandardsValue EndOffsetFromCentreline;
  DesignStandardsValue EndDistanceFromIntersect;
  DesignStandardsValue RadiusCalculationLength;
  DesignStandardsValue NinthValue;  // only its DefaultValue is stored ("DefaultValue"); kept unchanged
};

struct RoundaboutSurfaceLevelsDesign {  // 1534
  uint32_t Flags;
  DesignStandardsValue OverallCrossfall;  // percentages up to VerticalTransitionRadius
  DesignStandardsValue ApronCrossfall;
  DesignStandardsValue ApronToCrownCrossfall;
  DesignStandardsValue InterCrownCrossfall;
  DesignStandardsValue CrownToICDCrossfall;
  DesignStandardsValue Grade;
  DesignStandardsValue CrownToEntrySideCrossfall;
  DesignStandardsValue CrownToExitSideCrossfall;
  DesignStandardsValue VerticalTransitionRadius;
};

struct RoundaboutCrownLinesDesign {  // 1533
  uint32_t Flags;
  DesignStandardsValue PrimaryOffset;
  DesignStandardsValue SecondaryOffset;
  DesignStandardsValue ApproachingOffset;
  DesignStandardsValue DepartingOffset;
  DesignStandardsValue EntryOffset;
  DesignStandardsValue ExitOffset;
};

// The values of a roundabout standard (1503). The crossing types (1540), the design vehicles (1551),
// the signage (1711) and the road markings (1811) of the same stored block are members of every
// JunctionStandard.
struct RoundaboutDesignStandard {
  RoundaboutIslandDesign Island;
  RoundaboutArmDesign Arm;
  RoundaboutArmLaneDesign ArmLane;
  RoundaboutSplitterIslandDesign SplitterIsland;
  RoundaboutIslandCurbDesign IslandCurb[kStandardIslandCurbs];
  RoundaboutCrossingDesign Crossing[kStandardCrossings];
  RoundaboutIslandCrossingDesign IslandCrossing[kStandardCrossings];
  RoundaboutStripesDesign RumbleStrip[kStandardStripes];
  RoundaboutStripesDesign SpeedStriping[kStandardStripes];
  RoundaboutLaneTurnArrowsDesign LaneTurnArrows;
  RoundaboutSlipLaneDesign SlipLane[kStandardSlipLanes];
  RoundaboutSlipLaneElevationsDesign SlipLaneElevations;
  RoundaboutVehiclePathsDesign VehiclePaths;
  RoundaboutFastestLineDesign FastestLine;
  RoundaboutSurfaceLevelsDesign SurfaceLevels;
  RoundaboutCrownLinesDesign CrownLines;
};

// Struct id 1503 (roundabout, Type 20) or 1507 (intersection, Type 21). An intersection standard is
// allocated without the roundabout block (Roundabout must not be touched for it).
struct JunctionStandard {
  LibraryStandard Head;
  ScalingUnitDetails *EditingUnits;  // not owned
  int32_t Type;                      // JunctionType
  int32_t SubType;
  uint32_t Options;
  sChar *RegionCode;
  LinkedList TableDataList;     // TableData records (owned)
  LinkedList EquationDataList;  // EquationData records (owned)
  LinkedList VisibilityList;    // visibility standards (struct id 1651)
  DesignStandard_JunctionSignage Signage;
  DesignStandard_JunctionLinage Linage;
  DesignStandard_DesignVehicleList DesignVehicles;
  int32_t EntryCrossingType;
  int32_t ExitCrossingType;
  int32_t IslandCrossingType;
  // The highest ID among its road-marking rows, sign-location, sign and visibility standards, raised by
  // every one read.
  uint32_t HighestSubRecordID;
  RoundaboutDesignStandard Roundabout;  // 1503 only
};
// Bytes of an intersection standard: everything before the roundabout block.
constexpr int32_t kIntersectionStandardBytes = int32_t(offsetof(JunctionStandard, Roundabout));

// ---- The design block as data: one row per stored value, in the stored order ----

// How a row is held and stored.
enum DesignFieldKind : uint8_t {
  DFK_Length,   // DesignStandardsValue of lengths
  DFK_Angle,    // DesignStandardsValue of angles
  DFK_Percent,  // DesignStandardsValue of percentages
  DFK_Speed,    // DesignStandardsValue of speeds
  DFK_Long,     // DesignStandardsValue of plain integers
  DFK_Int32,    // a 32-bit integer ("long")
  DFK_Byte,     // an 8-bit value ("char")
  DFK_Bool8,    // an 8-bit boolean stored as a "long"
  DFK_Short,    // a 16-bit value ("short")
  DFK_DefaultOnly,  // the DefaultValue of a DesignStandardsValue, stored as a "long"
};

struct RoundaboutDesignField {
  int16_t Section;        // the stored section's code
  int16_t Index;          // element of a repeated section (-1 for a single one); slip-lane parts: part
  int16_t SlipLane;       // -1, or the slip lane (0, 1) a row of 1536 to 1539 belongs to
  const char16_t *Key;    // stored key (array keys: "TwoLaneArrowType0" and so on)
  DesignFieldKind Kind;
  int32_t MinVersion;     // the stored form carries it from this data version on
  uint32_t Offset;        // byte offset of the member in JunctionStandard
};

// The rows, in the stored order (sections 1540 .. 1533; the vehicle list, signage and road markings are
// lists, not rows).
const RoundaboutDesignField *RoundaboutDesignFields(int32_t *count);

// ---- Standards: creation and freeing (results 1 success, -1 failure unless said otherwise) ----

// A new file with ID 1, a new GUID and the two default users. Without settings: named name (else text
// 10425 "(Unnamed)") and added to the open files. With settings: not in the open files, open mode 3,
// bit 4 clear; named name, else text 10430 "Pool" with the pool mark. Becomes the current junction
// standards file when none is open or none is current. Null when memory runs out.
LibraryStandardFile *NewJunctionStandardFile(DrawingSettings *settings, const char16_t *name);
// Reads a junction standards file into a new open file (*file) through the database's reader
// ReadInJunctionStandard (path, mode 1, out superseded, out file); -11 while that reader is absent.
int32_t ReadInJunctionStandardFile(const char16_t *path, LibraryStandardFile **file);
// The current junction standards file (of the running block), null when none.
LibraryStandardFile *CurrentJunctionStandardFile();
// The drawing's pool, made on first need. Null without settings or when memory runs out.
LibraryStandardFile *JunctionStandardPoolOf(DrawingSettings *settings);
// A new group named name (else text 10420) under parent (a group or the file; null: the file), at the
// end of the parent's children and of the file's records. Null for a null file or no memory.
LibraryStandardGroup *NewJunctionStandardGroup(LibraryStandardFile *file, LibraryStandard *parent,
                                               const char16_t *name);
// A new standard of structID (the template's when one is given; only 1503 and 1507) under parent
// (null: the file). Without a template: "Default Standard" with the lane-turn-arrow defaults (1503).
// With one: a copy of its values, texts, vehicles, tables and equations, named "Copy of" its name when
// it is of the same file (keeping its GUID, dropping RegionCode). Null for a null file, another struct
// id, a template whose visibility, sign or marking lists hold items (not copied yet), or no memory.
JunctionStandard *NewJunctionStandard(LibraryStandardFile *file, int32_t structID, LibraryStandard *parent,
                                      DrawingSettings *settings, const JunctionStandard *templ);
// Free the record (with its children's links cleared) and null the caller's pointer. 1, also for null.
int32_t DropJunctionStandardFile(LibraryStandardFile **file);
int32_t DropJunctionStandardGroup(LibraryStandardGroup **group);
int32_t DropJunctionStandard(JunctionStandard **standard);
// Free what the record owns; the record stays. 1, also for null.
int32_t ReleaseJunctionStandardFileData(LibraryStandardFile *file);
int32_t ReleaseJunctionStandardData(JunctionStandard *standard);

// ---- Validation and application ----

// After reading: flags from the users table, repeated or zero IDs renumbered (bit 0x1000 and the
// modified mark), the tree rebuilt from ParentID / ID (a record in a cycle or under a missing parent
// stays outside the tree). 1; -1 for null.
int32_t ValidateJunctionStandardFile(LibraryStandardFile *file);
// After reading a standard: units of its tables and equations resolved; in a pool, every junction of the
// drawing naming it is counted and linked. 1; -1 outside a drawing for a standard without equations.
int32_t ValidateJunctionStandard(JunctionStandard *standard);
// The pointer and ID stored in the junction, signs and markings re-linked, new-standard defaults. 1; -1
// for a null argument.
int32_t SetJunctionStandard(Junction *junction, JunctionStandard *standard);
// The pool standard of that ID, else (roundabouts) the pool's copy of the default standard, applied. 1;
// -1 without a junction.
int32_t SetJunctionStandardByID(Junction *junction, int32_t id);
// The standard (copied into the drawing's pool when it is not there) applied; with reset the junction's
// derived data is dropped and it is recalculated. 1; -1 without junction, settings or standard.
int32_t ReplaceJunctionStandard(Junction *junction, JunctionStandard *standard, int32_t reset);
// After reading a junction: its pool standard applied, BaseArmIndex and the arms' transient vertex
// references restored. 1; -1 for null and for an intersection.
int32_t PostFilereadValidateJunction(Junction *junction);

// ---- Lookup ----

// The drawing's roundabout standard of that GUID (case-sensitive): from the pool, else a copy made into
// the pool from the first open file holding it (with autoload, junction autoload libraries are opened
// once when none does). Null for null settings or none found.
JunctionStandard *FindJunctionStandardFromGUID(DrawingSettings *settings, const char16_t *guid, int32_t autoload);
// The first roundabout standard of that GUID in the open files, null if none.
JunctionStandard *FindJunctionStandardInOpenFiles(const char16_t *guid);
// The first record of the file with that ID, null if none.
LibraryStandard *FindJunctionStandardByID(int32_t id, LibraryStandardFile *file);
// The first roundabout standard in the tree of file (null: each open file) whose Name equals name and
// whose full source ("|") equals fullSource, exactly; an empty text matches any.
JunctionStandard *FindRoundaboutStandard(LibraryStandardFile *file, const char16_t *fullSource, const char16_t *name);
// The standard named by the [Junction] INI keys, its file opened when needed and made current; of
// structID (<= 0: a roundabout). A file that is open or read and lacks it, or that cannot be read,
// clears both keys (also in the user INI file). Null when none.
JunctionStandard *GetDefaultJunctionStandard(int32_t structID);
// The standard to use in the drawing: the given one when in the pool, an equal pool record, else a copy
// (time stamps now, SourceID, flags 2/16 from the source). Prints what was done on the host text channel.
JunctionStandard *CopyJunctionStandardToPool(DrawingSettings *settings, LibraryStandardFile *pool,
                                             JunctionStandard *standard);
// The identity checksum (wrapping sum of CRC-32s over texts, vehicles and, for Type 20, the design
// block's rows); never over record memory.
uint32_t JunctionStandardChecksum(const JunctionStandard *standard);

// ---- Texts ----

// *out := the file's and the groups' names from the top down joined by separator, or "US Federal
// Highways Administration" when the GUID equals the file's Name (ignoring case). 1; -1 (empty text)
// without standard; -1 without out.
int32_t GetRoundaboutStandardFullSource(const JunctionStandard *standard, sChar **out, const char16_t *separator);
// *out := as above, the parent group's name, or the file's Name.
int32_t GetRoundaboutStandardSourceDocument(const JunctionStandard *standard, sChar **out);

// ---- Ranged values (jtn/JTN_StandardValues.cpp) ----

// The value of which (2 default, 4 min, 8 max), times *scale when given. 1; -1 (out untouched) for a null
// argument, another which or its bit absent.
int32_t GetDesignStandardsValue(const void *context, const DesignStandardsValue *value, uint32_t which, double *out,
                                const double *scale);
// The same as an integer: *out = 0 first; scaled products truncated toward zero.
int32_t GetDesignStandardsValueLong(const void *context, const DesignStandardsValue *value, uint32_t which,
                                    int32_t *out, const double *scale);
// The default, else the minimum, else the maximum (*out = 0 first). 1; -1 when none is present.
int32_t GetFirstDesignStandardsValue(const void *context, const DesignStandardsValue *value, double *out,
                                     const double *scale);
int32_t GetFirstDesignStandardsValueLong(const void *context, const DesignStandardsValue *value, int32_t *out);

// A row of GetDesignStandardsValues; the table ends at a row with a null Value.
struct DesignStandardsValueRow {
  const DesignStandardsValue *Value;
  int32_t Kind;    // 1 integer (int32_t output, unscaled), 2 double
  uint32_t Which;  // 2, 4 or 8
  void *Output;    // int32_t * or double *; null: passed over
  double Scale;
  int32_t Skip;    // non-zero: passed over
};
int32_t GetDesignStandardsValues(const DesignStandardsValueRow *rows);
// 60 m in the junction's database units, 10 percent more for an arm with a pedestrian crossing.
double GetDefaultArmLength(const Junction *junction, const JunctionArm *arm);

// ---- Junction memory (jtn/JTN_Memory.cpp) -------------------------------------------------------------
// Results 1 success, -1 bad argument unless said otherwise.

// A new junction of type 20 (roundabout) or 21 (intersection) in *out: bound to the drawing of the key
// (one reference taken, given back by DropJunction), numbered (noNumber: none), named by text 10928
// "Roundabout %1" with its number, the new-roundabout defaults, road markings on; a roundabout with a
// standard takes the standard, its values and its design vehicles. ALWAYS 1: nothing is done for a null
// out, an out already holding a junction, another type, or when memory runs out (*out stays null).
int32_t CreateJunction(uint8_t noNumber, void *drawingKey, Junction **out, int32_t type, JunctionStandard *standard);
// A roundabout's values from the defaults of its standard's values (JunctionStandardDefaultRows), crown
// lines, surface flags (the drawing's option word, bit value 4 from the standard) and the turn-arrow
// design bit 0x20000000 of Flags2. Only for a roundabout with settings; 1.
int32_t SetJunctionStandardDefaults(Junction *junction, JunctionStandard *standard, DrawingSettings *settings);
// With replace: the design vehicles freed (all, else only those with Flags bit value 2); then one per
// vehicle of the junction's standard (dimensions x the drawing-unit factor, Flags 1 | 2); Flags gains
// 0x20000. 1; -1 for null.
int32_t AddJunctionDesignVehicles(Junction *junction, int32_t replace, int32_t all);
// target (of source's Type) becomes a deep copy of source; target keeps its own drawing reference and
// wrapping entity; renumber gives it the lowest free number. 1; -1 for nulls or different Types
// (target untouched).
int32_t CloneJunction(Junction *target, Junction *source, void *unused1, void *unused2, int32_t renumber);
// Frees everything the junction owns; the record stays (a roundabout's number becomes -99 and its
// calculated state is zeroed). 1; -1 for null or a Type other than 20 and 21 (the common part freed).
int32_t DropJunctionData(Junction *junction);
// Clears *junction, unlinks the wrapping entity when it still names the junction, takes the junction
// out of its list, frees its data, gives back its drawing reference and frees it. 1; -1 for null.
int32_t DropJunction(Junction **junction);
// Marks the arm deleted, frees its polylines, display table and texts, unlinks and frees it, clears
// *arm. 1 (also for a null *arm); -1 for a null arm pointer.
int32_t DeleteJunctionArm(JunctionArm **arm);
// Frees the polylines of the 16 arm records and zeroes their line counts; the rest stays.
void ReleaseJunctionSurfaceConstruction(JunctionSurfaceConstruction *construction);
// Road markings on for a new junction (marking block Flags bit value 4). 1; -1 for null.
int32_t SetJunctionLinageDefaults(Junction *junction);

// Standard defaults as data: each row names a DesignStandardsValue of the standard, a kind (1 integer,
// unscaled, 0 when absent; 2 double, untouched when absent), a member of the target record and how the
// stored value scales.
enum JunctionDefaultScaleKind : uint8_t {
  JDSCALE_None,     // counts as they stand
  JDSCALE_Length,   // x the drawing-unit factor (0 counts as 1)
  JDSCALE_Ratio,    // thousandths: x 0.001
  JDSCALE_Angle,    // thousandths of a degree: x pi / 180 x 0.001
  JDSCALE_Percent,  // thousandths of a percent to a fraction: x 0.00001 (crossfalls, grades, warnings)
  JDSCALE_Speed,    // micrometres per second: x 0.000001
};
struct StandardDefaultRow {
  const DesignStandardsValue *(*Value)(const JunctionStandard *standard);
  int32_t Kind;
  void *(*Target)(void *record);  // an int32_t (kind 1) or a double (kind 2) of the record
  JunctionDefaultScaleKind Scale;
  int32_t Skip = 0;  // non-zero: passed over
};
// The scale of a kind for the junction; with lengthsOnlyWithJunction and no junction every kind but
// lengths gives 1 (the arm defaults' rule).
double JunctionDefaultScale(const Junction *junction, JunctionDefaultScaleKind scale, bool lengthsOnlyWithJunction);
// Applies count rows from standard into target through GetDesignStandardsValues. 1; -1 for nulls.
int32_t ApplyStandardDefaultRows(const Junction *junction, const JunctionStandard *standard, void *target,
                                 const StandardDefaultRow *rows, int32_t count, bool lengthsOnlyWithJunction);
// The roundabout's rows (targets in JunctionRoundabout); the count.
int32_t JunctionStandardDefaultRows(const StandardDefaultRow **rows);
// The arm's rows (targets in JunctionArm) for a standard: the entry (exit) lane width from the multi-lane
// width when the standard's default entry (exit) lanes exceed 1. The count.
int32_t JunctionArmStandardDefaultRows(const JunctionStandard *standard, std::vector<StandardDefaultRow> *rows);
// True when a roundabout standard holds any of the five lane-turn-arrow sizes.
bool HasLaneTurnArrowDesign(const JunctionStandard *standard);

// ---- Arm creation and editing (jtn/JTN_Arms.cpp) --------------------------------------------------------

// A new free-standing arm in *out: a GUID, the first name "Arm n" (text 10940, with " - " suffix when a
// suffix is given) that no arm of the junction bears (ignoring case), the alignment identifier, the
// defaults of the junction's standard (else the default standard), ConflictMethod 1, ArmNameIndex -1.
// 1; -1 for a null out or no memory.
int32_t CreateJunctionArm(Junction *junction, JunctionArm **out, const CADObjectIdentifier *alignment,
                          const char16_t *suffix);
// The built-in arm values, then those of the standard (none given: built-in only), then the slip lane's.
void SetJunctionArmStandardDefaults(Junction *junction, JunctionArm *arm, JunctionStandard *standard);
// The slip-lane values of the standard's design for the arm's SlipLaneType; nothing unless all three.
void SetJunctionArmSlipLaneStandardDefaults(Junction *junction, JunctionArm *arm, JunctionStandard *standard);
// Sizes 50,000 / 25,000 / 5000 / 3500 / 1000 x scale and the built-in kinds for entryLanes lanes.
void SetDefaultJunctionArmLaneTurnArrows(JunctionArmLaneTurnArrows *arrows, int32_t entryLanes, double scale);
// The kinds of the standard's design for the arm's entry lanes; nothing without a design.
void SetDefaultLaneTurnArrows(JunctionArm *arm, const RoundaboutLaneTurnArrowsDesign *design);
// Every arm without slip-lane widths takes the standard's slip-lane values. 1.
int32_t ValidateJunctionNewStandardDefaults(Junction *junction, JunctionStandard *standard);
// Flags bit value of AddJunctionArm: the arm was read from a stream; its alignment was extended when the
// arm was first added and is not extended again.
constexpr int32_t kAddJunctionArmFromStream = 0x1;
// Gives the arm its alignment (copied), checks it and links it in (see InsertJunctionArm); refusals
// show 10223, 10887 or 10890 on the command line, empty the arm's alignment and return -1 (the arm
// stays the caller's).
int32_t AddJunctionArm(Junction *junction, JunctionArm *arm, uint8_t recalculate, const sPoint *pick,
                       const sPLine *alignment, int32_t flags);
// Removes and frees the arm; 10834 and -1 when the junction has no arms. 1; -1 for nulls.
int32_t RemoveJunctionArm(Junction *junction, JunctionArm *arm, uint8_t recalculate, uint32_t recalculationFlags);
// The arm's alignment replaced by a copy of the polyline. 1; -1 for nulls.
int32_t SetJunctionArmAlignment(JunctionArm *arm, const DwgEntityPLine *polyline);
// The live arm numbered armNumber: compare only (1 differ, -1 identical, exactly: a NaN never equals), or
// replace its alignment and keep its blend point. 1 / -1; -1 when no arm or no polyline.
int32_t UpdateJunctionArmAlignment(Junction *junction, int32_t armNumber, const sPLine *polyline, uint8_t recalculate,
                                   uint8_t compareOnly, uint32_t recalculationFlags);
// The blend point: the alignment's nearest point to point, the alignment turned to run towards centre,
// BlendPointAngle its direction there in [0, 2 pi), Flags 0x100.
void SetArmBlendPoint(Junction *junction, JunctionArm *arm, const sPoint *centre, const sPoint *point);
// Cuts the picked polyline into at most two arm alignments (each from outside the InnerRadius circle
// towards the junction) into first and second; *count = 0, 1 or 2. ALWAYS -1: the results are the
// records and the count.
int32_t JunctionProcessArmAlignment(Junction *junction, const sPLine *picked, DwgEntityPLine *first,
                                    DwgEntityPLine *second, int32_t *count);
// The largest entry deflection allowed, in database units; half the ICR when the construction cannot be
// built; 0 for nulls.
double GetMaxArmDeflection(Junction *junction, JunctionArm *arm);
// The layer of a junction part: the style's layer name with its first "#" replaced by the number, an
// attribute layer appended ("+") or replacing it, the drawing's prefix and "|" before it. *out "0" and
// -1 when the style names no layer (or the entity is no junction); 1 otherwise. *flag = 0.
int32_t BuildJunctionLayerName(void *entity, const StyleAttrib *attribute, sChar **out, int32_t *flag);
// BuildJunctionLayerName for the junction the context draws (CurrentObject) and the style attribute of its
// current primitive (Attributes->AttribTypeID; none without attributes). -1 without a context.
int32_t GetJunctionLayerName(DoFuncData *context, sChar **out, int32_t *flag);
// The blend point dragged to point: a point beyond the OuterRadius circle about Location is pulled onto
// it, then SetArmBlendPoint; CalculationFlags keeps only bit value 64, CalculationState loses bit values 1
// and 4; while drag dimensions show, one from Location to the blend point. 1; -1 for a null argument.
int32_t AdjustJunctionArmBlendPoint(Junction *junction, JunctionArm *arm, const sPoint *point);

// ---- The junction kind of the drawing model and transforms (jtn/JTN_Transform.cpp) ---------------------

// Registers the handler record of entity type 904 (data struct id 1500, text 10780), once however often
// it is called. 1; -1 when it cannot be registered.
int32_t RegisterJunctionEntityFunctions();
// Every point, polyline and direction that moves with the junction, by a rigid matrix (lengths are not
// rescaled). 1 for a roundabout or intersection; -1 otherwise or without a matrix.
int32_t TransformJunction(Junction *junction, sMatrix *matrix);
// TransformJunction by the translation to - from (x, y and z). -1 for a null argument.
int32_t MoveJunction(Junction *junction, const sPoint *from, const sPoint *to);
// TransformJunction by the plan rotation about centre (radians, anticlockwise). -1 for a null argument.
int32_t RotateJunction(Junction *junction, const sPoint *centre, double angle);
// The 25 construction polylines of one arm record of the road-surface construction.
std::vector<sPLine *> SurfaceArmPolylines(JunctionArmSurfaceConstruction *construction);

// ---- Placeholders behind the interfaces of the junction geometry, drawing and checks ----

// The one entry of the calculation after every change (jtn/JTN_CALC.h): -1 for null, else the result
// of the dispatcher; the junction's UpdateCounter counts the dispatches.
int32_t RecalculateJunction(Junction *junction, int32_t flags);
// Copy (a target holding no records of its own: its list is set empty first; copies re-linked to it) and
// free the signs and road markings of a junction (1; -1 for nulls; a sign copy needs valid junctions and
// drops the target's signs when it fails).
int32_t CloneJunctionSignage(Junction *target, const Junction *source, const char *file = nullptr,
                             int32_t line = -1);
int32_t DropJunctionSignage(Junction *junction);
int32_t CloneJunctionLinage(Junction *target, const Junction *source);
int32_t DropJunctionLinage(Junction *junction);
int32_t DropArmSignLocations(Junction *junction, JunctionArm *arm);
int32_t DropArmLinage(Junction *junction, JunctionArm *arm);
int32_t DropArmVisibility(Junction *junction, JunctionArm *arm);
// Every sign location's points, directions and plan extents (and its plates' extents) by the matrix: 1;
// -1 for a null matrix or a record that is not a valid junction.
int32_t TransformSignage(Junction *junction, const sMatrix *matrix);
// Every marking line (reference copies included) by the current matrix of the stack, as the junction's
// other polylines are moved (bulges negated by a mirror): 1; -1 without a stack or for a record that is
// not a junction or whose host entity is erased.
int32_t TransformLinage(Junction *junction, const sMatrix *matrix);
// The junction drawing (slot 11232, jtn/JTN_DrawJunction.cpp): the body of a roundabout (1 drawn, 0
// stopped by the host), else -1; -1 also when nothing is drawn (no context or junction, a junction being
// created or busy, markers shown, only grips drawn during a grip drag).
int32_t DrawJunction(DoFuncData *context, Junction *junction);

// ---- Stored-data conversions of the junction geometry and drawing --------------------------------------

// The position of point across the circulatory carriageway: (|Location point| - r0) / (R_ICD - r0) with
// r0 = CentreIslandDiameter / 2 + ApronWidth and R_ICD the inscribed circle radius, clamped to 0.001..1
// (a carriageway without width gives 1). 0.001 for a null argument or a junction other than a roundabout.
double GetRoundelCrownLinePosition(const Junction *junction, const sPoint *point);
// The Deflection equivalent to the target point (angle and length from C) of junction data older than
// 160002. False, *deflection untouched, when the target curve or the tangent circle cannot be formed.
bool ConvertArmTargetPointToDeflection(Junction *junction, JunctionArm *arm, double angle, double length,
                                       double *deflection);

// ---- Grip drag handlers (jtn/JTN_GripJunction.cpp, JTN_GripArm.cpp, JTN_GripMarkings.cpp,
// ---- JTN_GripIsland.cpp, JTN_GripDisplay.cpp) ----------------------------------------------------------
// Each turns the drag point (x, y of the cursor, z 0) into design values, clamps them and clears the
// calculation bits it makes stale; the caller recalculates. While the junction is dragged with its
// drag-dimension attribute on, the value shows as a drag dimension. 1 when it ran; -1 for a missing
// junction, arm, record or point, or a roundabout-only handler given another junction. d is the plan
// distance of the drag point from Location, ICR the inscribed circle radius.

// Grip 1 sub 0: Location = the drag point; CalculationState 0.
int32_t MoveJunctionCentreGrip(Junction *junction, const sPoint *point);
// Grip 1 sub 1: the island diameter that puts the outer lane edge at d, lanes unchanged (at least 0).
int32_t MoveInscribedCircleGrip(Junction *junction, const sPoint *point);
// Grip 1 sub 2: the island diameter 2 d, at most 500 m.
int32_t MoveCentreIslandGrip(Junction *junction, const sPoint *point);
// Grip 1 sub 3: the apron d - half the island, 0 to 25 m.
int32_t MoveApronWidthGrip(Junction *junction, const sPoint *point);
// Grip 1 sub 4: the inside lane offset d - (half the island + apron), 0 to 10 m.
int32_t MoveInsideLaneOffsetGrip(Junction *junction, const sPoint *point);
// Grip 1 sub 5: the kerb offset beyond the inscribed circle along the grip's radial, 0 to 10 m.
int32_t MoveCurbOffsetGrip(Junction *junction, const sPoint *gripPoint, const sPoint *point);
// Grip 2: the lane's width d - its inner edge, at most 25 m; a width of 0 removes the lane when it is not
// the only one (which keeps at least 250 mm). -1 for a lane outside the roundabout's lanes.
int32_t MoveCirculatoryLaneGrip(Junction *junction, const sPoint *point, int32_t lane);
// Grip 100: the alignment vertex = the drag point.
int32_t MoveArmAlignmentVertex(Junction *junction, JunctionArm *arm, sPLineVertex *vertex, const sPoint *gripPoint,
                               const sPoint *point);
// Grip 110: the entry deflection from the deflection construction's reference line, within
// GetMaxArmDeflection; only the clears when the construction cannot be built.
int32_t MoveArmDeflectionGrip(Junction *junction, JunctionArm *arm, const sPoint *point);
// Grips 112, 114: AdjustJunctionArmBlendPoint (declared with the arm editing).
// Grip 113: the deviation-point offset along the alignment from the blend point (a drag upstream of the
// blend point moves the blend point there); also applied to older stored data.
int32_t MoveJunctionArmDeviationPoint(Junction *junction, JunctionArm *arm, const sPoint *point);
// Grips 115 (entry), 116 (exit): the line radius, 8 x the drag along the grip's radial from LineCentre.
int32_t MoveArmLineRadiusGrip(Junction *junction, JunctionArm *arm, bool entry, const sPoint *gripPoint,
                              const sPoint *point);
// Grip 117: the entry-exit radius, at least a tenth of this entry's and the next exit's line radius.
int32_t MoveArmInterArmRadiusGrip(Junction *junction, JunctionArm *arm, const sPoint *gripPoint, const sPoint *point);
// Grips 118 (entry), 119 (exit): the splitter radius, kept while the island construction fails with it.
int32_t MoveArmSplitterRadiusGrip(Junction *junction, JunctionArm *arm, bool entry, const sPoint *gripPoint,
                                  const sPoint *point);
// Grips 122, 123: the road lane width across the blend point (with Ctrl both sides).
int32_t MoveArmEntryRoadWidthGrip(Junction *junction, JunctionArm *arm, const sPoint *point);
int32_t MoveArmExitRoadWidthGrip(Junction *junction, JunctionArm *arm, const sPoint *point);
// Grip 124: the central gap; without Ctrl the outer road edges stay.
int32_t MoveArmCentralGapWidthGrip(Junction *junction, JunctionArm *arm, const sPoint *gripPoint, const sPoint *point);
// Grip 125: the entry yield-line angle at the centre, at most 135 degrees.
int32_t MoveArmYieldIntersectGrip(Junction *junction, JunctionArm *arm, const sPoint *gripPoint, const sPoint *point);
// Grip 126: nothing; 1.
int32_t MoveArmYieldLineBulgeGrip(Junction *junction, JunctionArm *arm, const sPoint *gripPoint, const sPoint *point);
// Grips 130, 131: the side's additional lane length, from IslandIntersect along the inner definition line.
int32_t MoveArmAdditionalLaneGrip(Junction *junction, JunctionArmIntersect *intersect, double *length,
                                  const sPoint *point);
// Grips 132, 133: the side's taper lane length, along the inner line out from the vertex where the additional
// lane reaches full width (0 on the circle's side of it); -1 without that vertex on the line.
int32_t MoveArmTaperLaneGrip(Junction *junction, JunctionArmIntersect *intersect, double *length,
                             const sPLine *innerLine, const sPoint *point);
// Grip 134: the straight section beyond the adjusted alignment's end.
int32_t MoveArmStraightSectionGrip(Junction *junction, JunctionArm *arm, const sPoint *point);
// Grips 140..142 (entry, sideFactor -s), 150..152 (exit, s): the crossing's offset, width or angle.
int32_t MoveArmCrossingGrip(Junction *junction, int32_t gripID, JunctionArmCrossing *crossing,
                            JunctionArmIntersect *intersect, const sPLine *innerLine, double sideFactor,
                            const sPoint *point);
// Grips 160..164 (rumble strip), 170..174 (speed striping): inner offset, inner spacing, outer spacing,
// outer offset, angle.
int32_t MoveArmStripesGrip(Junction *junction, JunctionArmStripes *stripes, int32_t gripID, const sPLine *innerLine,
                           const sPLine *outerLine, JunctionArmIntersect *intersect, double side, const sPoint *point);
// Grips 200 (entry), 201 (exit), 203 (tail) and from MoveIslandTailGrip (204, 205): the arc group's centre
// held on the island; OffsetA (mode bit value 2) and OffsetB (mode bit value 1) from it.
int32_t MoveIslandCentreGrip(Junction *junction, JunctionArm *arm, int32_t gripID, JunctionIslandArcGroup *group,
                             sPoint *centre, int32_t mode, const sPoint *point);
// Grip 203: the island length to the drag point's place on the adjusted alignment.
int32_t MoveIslandLengthGrip(Junction *junction, JunctionArm *arm, const sPoint *point);
// Grips 204 (side 0), 205 (side 1): the island length, then the tail group's offsets.
int32_t MoveIslandTailGrip(Junction *junction, JunctionArm *arm, int32_t side, const sPoint *point);
// Grips 301 (entry true), 302 (entry false): the island crossing's refuge width.
int32_t MoveIslandRefugeWidthGrip(Junction *junction, JunctionArm *arm, bool entry, const sPoint *point);
// Grips 310, 311: the junction's display table moved, zoomed; 312, 313 an arm's; 314..317 rotated (315
// and 317 stepped; arm null for the junction's). -1 also when the table refuses the grip.
int32_t MoveJunctionHUDLocationGrip(Junction *junction, const sPoint *point);
int32_t ZoomJunctionHUDGrip(Junction *junction, const sPoint *point);
int32_t MoveArmHUDLocationGrip(Junction *junction, JunctionArm *arm, const sPoint *point);
int32_t ZoomArmHUDGrip(Junction *junction, JunctionArm *arm, const sPoint *point);
int32_t RotateHUDGrip(Junction *junction, JunctionArm *arm, const sPoint *point, int32_t gripID);
// Where the arm's display table stands from its stored ratio and offset angle (ratio not above 0: 1.4)
// about the entry's IslandIntersect and PointB. 1; -1 for nulls or coinciding points.
int32_t GetArmHUDDefaultLocation(Junction *junction, JunctionArm *arm, sPoint *out);
// Holds a tail point on the island side of the line through the exit and entry centres, at least the
// tail fillet (the first tail group's with tailFlag, else the second's) from it, and outside ICR + 2
// fillets. True only when it moved the point onto or away from that line.
bool ClampIslandTailPoint(Junction *junction, JunctionArm *arm, const sPoint *exitCentre, const sPoint *entryCentre,
                          sPoint *point, bool tailFlag);
// Keeps only bit value 64 of the arm's CalculationFlags; nothing for null.
void ResetArmCalculationFlags(JunctionArm *arm);

// ---- Road markings (jtn/JTN_Linage.cpp, jtn/JTN_LinageCalc.cpp) ------------------------------------------
// A roundabout's road markings (MelbrinLinage, in Linage.Markings) are made from the road-marking rows of
// its standard (DesignStandard_Linage, in the standard's Linage.Markings), one per row and arm (per-arm
// kinds) or per row (junction-level kinds); every calculation rebuilds their lines. Offsets are database
// units, angles radians, Percent a fraction. Allocation tags (file, line) name the caller's source; a
// null file tags with this module's own. Results 1 success, -1 missing argument or memory, unless said.

struct DesignStandard_Linage;

constexpr int32_t kLinageEntityHandleChars = 256;
constexpr int32_t kLinageTypeTextChars = 100;

// MelbrinLinage::Flags bit values.
enum LinageFlag : uint32_t {
  LINAGE_Enabled = 0x1,
  LINAGE_RowEnabled = 0x2,      // copy of the row's "new markings enabled" bit
  LINAGE_Mandatory = 0x4,
  LINAGE_Derived = 0x10,        // made by splitting another marking's lines; dropped by every calculation
  LINAGE_KeepSpiralCopy = 0x20,
  LINAGE_TidyUp = 0x100000,     // also DesignStandard_Linage::Flags
};
// MelbrinLinage::Options bit value: cut the lines at the arm's pedestrian crossings.
constexpr uint32_t kLinageCutAtCrossings = 0x1;

// LinagePLine::Flags bit values.
enum LinageLineFlag : uint32_t {
  LINAGELINE_Hatched = 0x1,
  LINAGELINE_Hole = 0x2,          // the inner boundary of the hatched line before it
  LINAGELINE_OtherType = 0x10,    // belongs to a sibling marking of Type LineType
  LINAGELINE_OtherSubType = 0x20, // belongs to a sibling marking of SubType LineSubType
  LINAGELINE_Reference = 0x80,    // not drawn, no host entity
  LINAGELINE_SpiralReference = 0x100,
  LINAGELINE_Direction = 0x200,   // handed to the host entity
};

// Struct id 710 (the polyline record's): one drawn line of a marking. Only Flags, the three hatch values
// and pLine are stored.
struct LinagePLine {
  StructHeader Header;
  sPLine pLine;  // owned; closed for a hatched area
  uint32_t Flags;
  uint32_t HatchStyle;  // report-style attribute of the hatching
  double HatchShadeFactor;
  double HatchOffsetAngle;  // added to the hatch attribute's angle
  uint32_t LineType;
  int32_t LineSubType;  // also the line code of the solution provider (negative: crossing pieces)
  char16_t EntityHandle[kLinageEntityHandleChars];  // of the host entity made for the line (not stored)
};
static_assert(sizeof(LinagePLine::EntityHandle) == 512, "EntityHandle is 256 UTF-16 units");

// Struct id 1800: one road marking of a junction.
struct MelbrinLinage {
  StructHeader Header;
  uint32_t Type;
  uint32_t SubType;
  uint32_t SolutionID;
  uint16_t SolutionMode;
  uint16_t SolutionCtrl;
  uint32_t ID;        // the tick count when made from its row; never used to find a marking
  uint32_t ParentID;
  sChar *Name;        // the six texts are owned
  sChar *ExtendedName;
  sChar *Reference;
  sChar *Notes;
  sChar *InfoName;
  sChar *Filter;
  uint32_t Flags;     // LinageFlag bits
  uint32_t Options;
  uint32_t EntityID;  // entity number of the owning junction
  int32_t SubEntityID;  // the arm's ArmIndex; -1 for a junction-level marking
  uint32_t LocationID;
  uint32_t EntityLevel;  // 3 for markings the engine makes
  uint32_t StyleID;      // report-style attribute of the lines; 0 until GetLinageStyle fills it
  uint32_t StandardID;   // ID of the row it was made from
  DesignStandard_Linage *LinkedStandard;  // reference: the row (re-linked after a read or copy)
  Junction *LinkedJunction;               // reference
  JunctionArm *LinkedArm;                 // reference; null for a junction-level marking
  double Percent;
  double LongitudinalOffset;
  double LateralOffset;
  double AngularOffset;
  double TangentialOffset;
  uint32_t LateralOffsetMethod;
  uint32_t LongitudalOffsetMethod;
  LinkedList Lines;  // LinagePLine records, owned
  sPoint SpiralJoinPoint;      // not stored
  uint8_t HasSpiralJoinPoint;  // not stored
};

// Struct id 1810: one row of the road-marking standard.
struct DesignStandard_Linage {
  StructHeader Header;
  uint32_t Type;
  uint32_t SubType;
  uint32_t ID;
  uint32_t SolutionID;
  uint16_t SolutionMode;
  uint16_t SolutionCtrl;
  sChar *Name;  // the three texts are owned
  sChar *InfoName;
  sChar *Filter;
  uint32_t Flags;  // bit value 2 new markings enabled, 4 mandatory, LINAGE_TidyUp
  uint32_t Options;
  DesignStandardsValue Percent;             // thousandths
  DesignStandardsValue LongitudinalOffset;  // micrometres x the drawing-unit factor
  DesignStandardsValue LateralOffset;
  DesignStandardsValue AngularOffset;       // thousandths of a degree
  DesignStandardsValue TangentialOffset;
  uint32_t LateralOffsetMethod;
  uint32_t LongitudalOffsetMethod;
};

// One entry of GetLinageLineLength's result (the layout the user-interface module reads).
struct LinageLength {
  uint32_t Type;
  uint32_t SubType;
  char16_t TypeText[kLinageTypeTextChars];
  double Length;
};
static_assert(sizeof(LinageLength) == 216 && offsetof(LinageLength, Length) == 208, "LinageLength is 216 bytes");

// A row of the kind table.
struct LinageTypeRow {
  int32_t Type;
  int32_t SubType;
  uint8_t PerArm;
  int32_t TextID;   // 0: no text
  int32_t StyleID;  // report-style attribute
};
constexpr int32_t kLinageTypeRows = 41;
// The 41 rows in table order.
const LinageTypeRow *LinageTypeTable();
// The first row of type whose SubType equals subType (subType 0 matches any); null when none.
const LinageTypeRow *FindLinageTypeRow(int32_t type, int32_t subType);
// The same, then for subType >= 1 without a match the first row of type whatever its SubType.
const LinageTypeRow *FindLinageTypeRowWithFallback(int32_t type, int32_t subType);
// The row's per-arm flag (with the fallback); 0 without a row.
int32_t IsLinageTypePerArm(int32_t type, int32_t subType);
// StyleID, completed from the kind's row (plain lookup) when below 1, else 20014; 0 for null.
uint32_t GetLinageStyle(MelbrinLinage *marking);
// Writes the kind's text (lookup with fallback; size in characters). -1, with the first character 0,
// for no row or no text; -1 for a null buffer.
int32_t GetLinageTypeText(int32_t type, int32_t subType, char16_t *text, int32_t size);

// The slot operations (the user-interface module calls them through the junction slots).
int32_t IsLinageSolutionSupported(MelbrinCadEntity *junction);
int32_t NewLinageStandard(DesignStandard_Linage **out, const DesignStandard_Linage *copy, const char *file,
                          int32_t line);
int32_t DropLinageStandardList(LinkedList *rows, const char *file, int32_t line);
// Appends copies of from's rows to to; 1 for an empty from; a failed copy frees to's rows (-1).
int32_t CloneLinageStandardList(LinkedList *to, LinkedList *from, const char *file, int32_t line);
// to's Flags from from's, then CloneLinageStandardList.
int32_t CloneLinageStandard(DesignStandard_JunctionLinage *to, DesignStandard_JunctionLinage *from);
// Frees the rows marked LINAGE_TidyUp and clears the mark on the others.
int32_t TidyUpLinageStandard(DesignStandard_JunctionLinage *block, const char *file, int32_t line);
// A new marking in *out (in no list), a deep copy of copy when given.
int32_t NewLinage(MelbrinLinage **out, const MelbrinLinage *copy, const char *file, int32_t line);
// Fills out with one entry per kind of the enabled markings (of the arm when given) and their summed line
// lengths, stopping at the first new kind once capacity entries are filled. The number filled; 0 without
// a junction, out or capacity, or with the junction's Flags2 bit value 16 clear.
int32_t GetLinageLineLength(Junction *junction, JunctionArm *arm, LinageLength *out, uint16_t capacity);

// The record family.
// A new line with copies of the source's flags, hatch values and polyline (null source: empty); null
// without memory.
LinagePLine *CopyLinagePLine(const LinagePLine *source, const char *file, int32_t line);
// Appends a copy of every line of from to to. 1; -1 when a copy fails (what was copied stays).
int32_t CopyLinagePLineList(LinkedList *to, const LinkedList *from);
// Frees every line of the marking.
void DropLinagePLines(MelbrinLinage *marking);
// Frees one marking polyline, taking it out of its list first.
void DropLinagePLine(LinagePLine *line);
// Unlinks (when listed) and frees the marking with its texts and lines. 1 (also for null).
int32_t DropLinage(MelbrinLinage *marking, const char *file, int32_t line);
int32_t DropLinageList(LinkedList *list, const char *file, int32_t line);
// Frees a row (only a record of struct id 1810) with its texts; unlinks it first. 1.
int32_t DropLinageStandard(DesignStandard_Linage *row, const char *file, int32_t line);
// Appends copies of from's markings to to; a failed copy empties to (-1).
int32_t CloneLinageList(LinkedList *to, const LinkedList *from, const char *file, int32_t line);
// Re-links a marking to the junction (junction, entity number, arm by SubEntityID).
void RelinkLinage(MelbrinLinage *marking, Junction *junction);
// Every marking re-linked to the junction and to its row in the junction's standard (null when none).
int32_t ValidateLinagePointers(Junction *junction);
// The first check code that applies (18, 1, 2, 3, 4, 6, 0 without settings, 8 to 15, else 0).
int32_t CheckLinageRecord(const MelbrinLinage *marking);
// The text of a check code (size in characters); false for an unknown code.
bool GetLinageErrorText(int32_t code, char16_t *text, int32_t size);
// "junction - arm - marking [kind]" (without an arm "junction - marking [kind]"); -1 for nulls.
int32_t GetLinageDisplayName(const MelbrinLinage *marking, char16_t *text, int32_t size);
// Test hook: the next count record allocations of the road-marking family succeed and the following ones
// fail, as when memory runs out; a negative count switches failures off.
void SetLinageAllocationFailureAfter(int32_t count);

// The calculation (jtn/JTN_LinageCalc.cpp): -1 unless a roundabout; else RecalculateJunctionLinage.
int32_t RecalculateJunctionLinage(Junction *junction);
// 300 mm in the junction's database units.
double LinageStepLength(const Junction *junction);
bool InitLinageFromStandard(MelbrinLinage *marking, Junction *junction, JunctionArm *arm,
                            DesignStandard_Linage *row);
MelbrinLinage *FindOrMakeArmLinage(Junction *junction, JunctionArm *arm, DesignStandard_Linage *row, bool make);
MelbrinLinage *FindOrMakeSlipLaneLinage(Junction *junction, JunctionArm *arm, DesignStandard_Linage *row);
bool SplitLinageLines(MelbrinLinage *marking);
bool SimplifyJunctionLinage(Junction *junction);
int32_t TrimLinageLine(sPLine *line, const sPLine *boundary, int32_t mode, bool keepStart, const sPoint *fallback);
bool CutLinageLineAtCrossing(MelbrinLinage *marking, LinagePLine *line, const JunctionArmCrossing *crossing,
                             int32_t direction);
void ExtendPolylineEnd(sPLine *polyline, double distance);
void AddLinageArc(sPLine *line, const sPoint *from, const sPoint *to, const sPoint *centre, int32_t sign,
                  double step);

// Rumble strips and speed stripes (jtn/JTN_Stripes.cpp): 1 + 2 + ... + n.
int32_t SumOfIntegersTo(int32_t n);

// ---- Signs (jtn/JTN_Signage.cpp) -----------------------------------------------------------------------------
// A roundabout's sign posts (MelbrinSignageLocation, in the junction's Signage.Locations), each holding its
// plates (MelbrinSignage), are made from the sign-location standards of its standard (Signage.Locations of
// the JunctionStandard: DesignStandard_SignageLocation rows, each listing DesignStandard_Signage rows).
// Distances of the drawing records are database units, angles radians anticlockwise from +x, except where
// said. Links to junction, arm, location and standard never own: the calculation and every copy re-link
// them. Allocation tags (file, line) name the caller's source; a null file tags with this module's own.

// MelbrinSignageBase::Flags bit values (of a location and of a sign where said).
enum SignageFlag : uint32_t {
  SIGNAGE_Shown = 0x1,          // drawn, inserted and checked (both)
  SIGNAGE_Calculated = 0x2,     // set on every record the calculation made (both)
  SIGNAGE_Mandatory = 0x8,      // sign: from the standard's mandatory bit
  SIGNAGE_PlaceFailed = 0x10,   // location: the last placement failed
  SIGNAGE_StandardBit5 = 0x80,  // location: copy of the standard's Flags bit 5
  SIGNAGE_StandardBit4 = 0x100, // location: copy of the standard's Flags bit 4
  SIGNAGE_PlanLayout = 0x200,   // location: plates laid out in plan and inserted as drawings (standard bit 3)
};
// MelbrinSignageBase::LayoutFlags bit value (locations): the plates have been laid out in plan.
constexpr uint32_t kSignageLaidOut = 0x2;
// DesignStandard_SignageLocation::Flags and DesignStandard_Signage::Flags bit values.
constexpr uint32_t kSignageStandardPlanLayout = 0x8;  // location standard: seeds SIGNAGE_PlanLayout
constexpr uint32_t kSignageStandardBit4 = 0x10;       // location standard: seeds SIGNAGE_StandardBit4
constexpr uint32_t kSignageStandardBit5 = 0x20;       // location standard: seeds SIGNAGE_StandardBit5
constexpr uint32_t kSignageStandardMandatory = 0x8;   // sign standard
constexpr uint32_t kSignageStandardTidyUp = 0x100000; // both standards: marked for removal
// MelbrinSignageBase::EntityLevel values.
constexpr uint32_t kSignageLocationLevel = 2;
constexpr uint32_t kSignageSignLevel = 3;
// MelbrinSignageBase::Type values.
enum SignageType : int32_t {
  SIGNTYPE_Invalid = -1,
  SIGNTYPE_Unknown = 0,
  SIGNTYPE_Fixed = 1,
  SIGNTYPE_Dynamic = 2,
};

struct DesignStandard_SignageLocation;
struct DesignStandard_Signage;

// The placement settings of a location and of its standard (method codes in jtn/JTN_Signage.cpp).
// Copied as a whole between standard and location.
struct SignageConfig {
  int32_t PositionMethod;
  int32_t LateralMethod;
  int32_t LongitudalMethod;
  int32_t HeightMethod;
  double LateralOffset;
  double LongitudalOffset;
  double ViewpointOffset;  // stored and streamed; read by no calculation
  int32_t NumberOfPosts;
  double PostSeparation;
  double Height;           // of the post
  double PostRadius;
};

// The common head of a location and a sign.
struct MelbrinSignageBase {
  StructHeader Header;
  uint32_t UniqueID;     // from the junction's 16-bit counter (Signage.NextID)
  int32_t Type;          // SignageType
  sChar *Name;           // owned; copied from the standard
  sChar *Reference;      // owned; the user's reference
  uint32_t Flags;        // SignageFlag bits
  uint32_t LayoutFlags;  // locations: kSignageLaidOut; not stored
  uint32_t EntityID;     // entity number of the owning junction
  int32_t SubEntityID;   // ArmIndex of the owning arm; 0 or less: no arm
  uint32_t LocationID;   // signs: UniqueID of the owning location
  uint32_t EntityLevel;  // kSignageLocationLevel or kSignageSignLevel
};

// Struct id 1702: one post position (one or more posts side by side).
struct MelbrinSignageLocation : MelbrinSignageBase {
  uint32_t StandardID;                       // ID of its DesignStandard_SignageLocation
  DesignStandard_SignageLocation *Standard;  // reference
  ::SignageConfig SignageConfig;
  sPoint Location;           // centre of the post group
  sPoint AssociateLocation;  // stored; not set by this system
  sPoint DatumPoint;         // ground point standing for the post base
  sPoint BaselinePoint;      // on the reference line, where the post was offset sideways from
  sPoint OriginPoint;        // the datum the longitudinal offset was measured from
  double TrafficDirection;
  double Alignment;          // direction of the reference line at the post
  double Rotation;           // extra turn of the post group and its plates
  LinkedList Signs;          // MelbrinSignage records, owned
  Junction *LinkedJunction;  // reference
  JunctionArm *LinkedArm;    // reference; null for none
  double PlateStandOff;      // millimetres from the post to the first plate in plan; 0 or less: 300
  double FaceAngle;          // degrees between the faces of a post in plan; 0 or less: 90
  sPoint Extents[5];         // Location, then the corners of the plan rectangle around posts and plates
};

// Struct id 1700: one plate.
struct MelbrinSignage : MelbrinSignageBase {
  sChar *ExtendedName;  // the texts are owned; rebuilt by the calculation
  sChar *Notes;
  sChar *BlockName;     // the sign's drawing (block) and information file: a plain file name
  sChar *ExtraText;     // copied from the standard; not interpreted
  sChar *BlockFolder;   // folder of the sign's drawing files
  uint32_t StandardID;  // ID of its DesignStandard_Signage
  DesignStandard_Signage *Standard;  // reference
  int32_t SizeMethod;   // copied from the standard; not interpreted
  int32_t Shape;        // copied from the standard; not interpreted
  double Width;
  double Height;
  double MountHeight;   // of the plate's lower edge above the post base
  double MountOffset;   // sideways from the post
  double Rotation;      // the direction it faces relative to the post group
  double PlanAngle;     // its face angle in the plan layout
  sPoint Extents[5];    // its plan rectangle: centre, then the four corners
  Junction *LinkedJunction;                // reference
  JunctionArm *LinkedArm;                  // reference
  MelbrinSignageLocation *LinkedLocation;  // reference
};

// Struct id 1712: a sign-location standard. Distances are database units at drawing-unit factor 1, angles
// thousandths of a degree; the calculation reads the default values.
struct DesignStandard_SignageLocation {
  StructHeader Header;
  uint32_t ID;
  sChar *Name;  // owned
  uint32_t ParentID;
  uint32_t Flags;  // kSignageStandard* bits
  uint32_t LinkedID;
  ::SignageConfig SignageConfig;
  DesignStandardsValue LateralOffset;
  DesignStandardsValue LongitudalOffset;
  DesignStandardsValue ViewpointOffset;
  DesignStandardsValue Height;
  DesignStandardsValue Rotation;
  DesignStandardsValue NumberOfPosts;
  DesignStandardsValue PostSeparation;
  DesignStandardsValue PostRadius;
  LinkedList Signs;  // DesignStandard_Signage records, owned (stored as SignageStandards)
};

// Struct id 1710: a sign standard. Width and Height are metres.
struct DesignStandard_Signage {
  StructHeader Header;
  uint32_t ID;
  sChar *Name;  // the four texts are owned
  int32_t Type;
  uint32_t ParentID;
  sChar *BlockName;
  sChar *ExtraText;
  sChar *BlockFolder;
  uint32_t Flags;  // kSignageStandardMandatory, kSignageStandardTidyUp
  int32_t MountMethod;
  int32_t SizeMethod;
  int32_t Shape;
  double Width;
  double Height;
  DesignStandardsValue MountHeight;
  DesignStandardsValue MountOffset;
  DesignStandardsValue Rotation;
};

// The record family (slot operations: the host modules and the user-interface module call them).
// New*: a record in *out (in no list), a deep copy of copy when given (texts and owned lists its own,
// standard and StandardID kept). 1, or -1 for a null out or exhausted memory (nothing allocated).
int32_t NewSignageLocation(MelbrinSignageLocation **out, int16_t structID, const MelbrinSignageLocation *copy,
                           const char *file, int32_t line);
int32_t NewSignage(MelbrinSignage **out, int16_t structID, const MelbrinSignage *copy, const char *file,
                   int32_t line);
int32_t NewSignageLocationStandard(DesignStandard_SignageLocation **out, int16_t structID,
                                   const DesignStandard_SignageLocation *copy, const char *file, int32_t line);
int32_t NewSignageStandard(DesignStandard_Signage **out, int16_t structID, const DesignStandard_Signage *copy,
                           const char *file, int32_t line);
// Frees the texts and the record (a location with its signs); the caller unlinks it first. 1.
int32_t DropSignage(MelbrinSignage *sign, const char *file, int32_t line);
int32_t DropSignageLocation(MelbrinSignageLocation *location, const char *file, int32_t line);
// Only records of struct id 1712 (with their sign standards) and 1710; others are left alone.
void DropSignageLocationStandard(DesignStandard_SignageLocation *standard, const char *file, int32_t line);
void DropSignageStandard(DesignStandard_Signage *standard, const char *file, int32_t line);
// Test hook: the next count record allocations of the sign family succeed and the following ones fail, as
// when memory runs out; a negative count switches failures off.
void SetSignageAllocationFailureAfter(int32_t count);
// Empties to's sign list (without freeing it: to's own signs are the caller's) and appends a copy of every
// sign of from. 1, -1 for a null argument or exhausted memory.
int32_t CloneSignageLocation(MelbrinSignageLocation *to, const MelbrinSignageLocation *from, const char *file,
                             int32_t line);
// Does nothing: 1.
int32_t CloneSignage(MelbrinSignage *to, const MelbrinSignage *from, const char *file, int32_t line);
// to's Flags from from's, then a deep copy of every location standard appended (-1, to's list emptied, on
// exhausted memory).
int32_t CloneSignageStandard(DesignStandard_JunctionSignage *to, const DesignStandard_JunctionSignage *from);
// Deep copies of every record of from appended to to; on exhausted memory to is dropped and -1 returned.
int32_t CloneSignageLocationStandardList(LinkedList *to, const LinkedList *from);
int32_t CloneSignageStandardList(LinkedList *to, const LinkedList *from);
// Unlink and free every entry (of its own struct id) and empty the list.
void DropSignageStandardList(LinkedList *list, const char *file, int32_t line);
void DropSignageLocationStandardList(LinkedList *list, const char *file, int32_t line);
// Frees the sign standards marked kSignageStandardTidyUp (all of a marked location standard) and the
// marked location standards; clears the mark on what it keeps. 1, -1 for null.
int32_t TidyUpSignageStandard(DesignStandard_JunctionSignage *block);
// Finds nothing: -1.
int32_t FindSignageStandard(const void *standard, uint32_t id, void **out);
// The text of the sign's Type into text (size in bytes, UTF-16). 1, -1 for a null sign or text or a size
// below 1.
int32_t GetSignageTypeText(const MelbrinSignage *sign, char16_t *text, int32_t size);
// The next folder of the sign-folder list from *index (0..4) into text (size in characters), advancing
// *index; an empty text for a folder that is not there. -1 at the end, for a bad index or a null text.
int32_t EnumateSignageDirectories(int32_t *index, char16_t *text, int32_t size);
// Next identifier of the junction: the 16-bit counter plus 2; after a wrap the next even value no
// location or sign of the junction uses.
uint32_t NextSignageID(Junction *junction);
// The first location with that UniqueID (and, with an arm, of that arm); fills missing junction and arm
// links. Null for none or an identifier below 1.
MelbrinSignageLocation *FindSignageLocation(Junction *junction, JunctionArm *arm, uint32_t uniqueID);
// Every location and sign linked again to its row (by StandardID) in the junction's standard; null when
// none. 1, -1 for null.
int32_t ValidateSignagePointers(Junction *junction);
// Re-links a location and its signs to the junction (reset: the links are cleared first). Only for a
// junction object.
void RelinkSignageLocation(MelbrinSignageLocation *location, Junction *junction, bool reset);
// Whether the outside sign-design (program 1) or line-marking (2) program is installed for the running host:
// 1 with text (at most size characters) the value of option of its registry key, or its executable path
// without one; -1, text untouched, otherwise.
int32_t ValidateSolution(int32_t program, char16_t *text, int32_t size, const char16_t *option);
