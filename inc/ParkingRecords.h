/*
** The parking records: a parking row (ParkingRowDetails, struct id 1100) with its two side blocks and
** its part records (vertices 1101, bays 1102, polygons 1103 with their vertices 1104, special-bay
** ranges 1263), and the parking layout standards it is laid out to: standards files
** (ParkingLayoutStandardFile 1250, also a drawing's own pool), groups (1261), standards (1251) and
** their eight kinds of parts (1252 to 1259). ParkingLayoutZone (1262) lives with the drawing settings.
**
** Units: stored distances are int32 micrometres, stored angles int32 thousandths of a degree (90000 is
** a right angle); doubles are drawing units and radians.
**
** Surprising on purpose:
**   - Every reference between standard records, and from a row into its standard, is a pointer with
**     the int32 ID of its target beside it. The pointer is what the code uses; the ID is what is stored
**     and what re-links the pointer after reading (ValidateParkingStandard, ValidateParkingRowPointers).
**   - A file, its groups and its standards form a tree through Parent / NextSibling / FirstChild links
**     that are rebuilt from ParentID / ID (ValidateParkingStandardFile); the file's item list holds the
**     groups and standards in file order independently of the tree.
**   - The drawing attributes of standards and rows are the engine's EntityAttribDetails: its
**     AttribTypeID is the attribute kind ("Type") and its Colour the 0x00BBGGRR colour ("RGB").
*/
#pragma once
#include "clay/CLAY_REPORTS.h"
#include "db/DB_HostInterface.h"
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstdint>

struct DrawingSettings;
struct ParkingLayoutStandard;
struct ParkingLayoutStandardBayType;
struct ParkingLayoutStandardServiceType;
struct ParkingLayoutStandardVehicleClass;
struct ParkingLayoutStandardValidAngle;
struct ParkingLayoutStandardSafetyZone;
struct ParkingLayoutStandardBayMarking;
struct ParkingLayoutStandardBaySymbol;
struct ParkingLayoutZone;
struct ScalingUnitDetails;
struct sChar;

// ---- Parking layout standards -------------------------------------------------------------------------

// Struct id 1250: a parking standards file, or a drawing's pool of the standards its rows use.
struct ParkingLayoutStandardFile {
  StructHeader Header;
  void *Parent;      // always null: the file is the root of its tree
  void *FirstChild;  // first group or standard whose ParentID is the file's ID
  int32_t ParentID;  // always 0
  int32_t ID;        // 1: the file numbers itself first
  VersionDataBlock VersionData;
  sChar *Name;
  sChar *Notes;
  sChar *Source;
  sChar *Description;
  sChar *WebSite;
  sChar *PictureFilename;
  sChar *GUID;
  sChar *FilePath;                         // full name on disk; empty for a file not read from disk
  LinkedList Items;                        // groups and standards in file order (one list)
  ParkingLayoutStandard *CurrentStandard;  // the first standard added; reset when it is dropped
  DrawingSettings *Settings;               // owner drawing, set only for a drawing's pool
  uint8_t Modified;                        // cleared when the file is written
  uint8_t IsPool;                          // a drawing's ParkingStandardPool
  int32_t AccessLevel;                     // 3 for a pool (may write)
  int32_t IDCounter;                       // every group, standard and part takes the next value
  int32_t IDCounterAtSave;                 // the counter at the last save
  LinkedList Users;                        // User records (struct id 114), two default rows when made
  uint32_t UnitSystem;                     // the stored form's "FileType"
  int32_t HeaderRead;                      // 1 once the file record was read
  int32_t HighestUserID;                   // highest user ID met
  int32_t HighestUserIDSaved;              // highest user ID at the last save
};

// Struct id 1261: a group of standards (or of groups) in a file.
struct ParkingLayoutStandardGroup {
  StructHeader Header;  // Owner: the file
  void *Parent;         // the parent group or the file
  void *NextSibling;
  void *FirstChild;
  int32_t ParentID;
  int32_t ID;
  sChar *Name;
  sChar *Notes;
  sChar *Source;
  sChar *Description;
  sChar *WebSite;
  sChar *PictureFilename;
  sChar *GUID;
  int32_t IsNotes;
};

// Every part of a standard begins with these after its StructHeader (Owner: the standard).
//   ID            from the file's counter
//   CopiedFromID  the ID of the part it was copied from, 0 for a new one
//   UseCount      run-time count of the references to it (ResetParkingStandardPointerIDs)

// Struct id 1252.
struct ParkingLayoutStandardBayType {
  StructHeader Header;
  int32_t ID;
  int32_t CopiedFromID;
  int32_t UseCount;
  sChar *Name;
  ParkingLayoutStandardSafetyZone *SafetyZone;
  int32_t SafetyZoneID;
  ParkingLayoutStandardBayMarking *BayMarking;
  int32_t BayMarkingID;
  ParkingLayoutStandardBaySymbol *BaySymbol;
  int32_t SymbolID;
  uint32_t Flags;    // 1 own BayWidth, 2 reported with the bay dimensions, 4 and 8 searched, 16 not numbered
  int32_t BayWidth;  // used when Flags bit 0 is set and the value is at least 1
};

// Struct id 1253.
struct ParkingLayoutStandardServiceType {
  StructHeader Header;
  int32_t ID;
  int32_t CopiedFromID;
  int32_t UseCount;
  sChar *Name;
  int32_t DefaultAisleWidthOneWay;
  int32_t DefaultAisleWidthTwoWay;
  int32_t DefaultAccessRoadWidthOneWay;
  int32_t DefaultAccessRoadWidthTwoWay;
  int32_t DefaultFootpathWidth;
};

// Struct id 1254.
struct ParkingLayoutStandardVehicleClass {
  StructHeader Header;
  int32_t ID;
  int32_t CopiedFromID;
  int32_t UseCount;
  sChar *Name;
  int32_t DefaultBayLength;
  int32_t DefaultBayWidth;
};

// Struct id 1255 (no name).
struct ParkingLayoutStandardValidAngle {
  StructHeader Header;
  int32_t ID;
  int32_t CopiedFromID;
  int32_t UseCount;
  int32_t Angle;
};

// Struct id 1256: explicit bay sizes for one service type, vehicle class and angle (0 = the default).
struct ParkingLayoutStandardBaySize {
  StructHeader Header;
  int32_t ID;
  int32_t CopiedFromID;
  int32_t UseCount;
  ParkingLayoutStandardServiceType *ServiceType;
  ParkingLayoutStandardVehicleClass *VehicleClass;
  ParkingLayoutStandardValidAngle *Angle;
  int32_t ServiceTypeID;
  int32_t VehicleClassID;
  int32_t AngleID;
  int32_t BayWidth;
  int32_t BayDepth;
  int32_t BayLength;
  int32_t AisleWidthOneWay;
  int32_t AisleWidthTwoWay;
};

// Struct id 1257.
struct ParkingLayoutStandardSafetyZone {
  StructHeader Header;
  int32_t ID;
  int32_t CopiedFromID;
  int32_t UseCount;
  sChar *Name;
  uint32_t Flags;
  int32_t SafetyZoneRadius;
  int32_t SafetyZoneBayOffset;
  int32_t DriverSafetyZoneWidth;
  int32_t PassangerSafetyZoneWidth;
  int32_t EntranceSafetyZoneDepth;
  int32_t SafetyZoneHatchGap;
  int32_t SafetyZoneHatchAngle;
  int32_t SafetyZoneCrossHatchAngle;
  EntityAttribDetails SafetyZoneAttribs;
};

// Struct id 1258.
struct ParkingLayoutStandardBayMarking {
  StructHeader Header;
  int32_t ID;
  int32_t CopiedFromID;
  int32_t UseCount;
  sChar *Name;
  uint32_t Flags;
  EntityAttribDetails GlobalAttribs;
  EntityAttribDetails SidelineAttribs;
  EntityAttribDetails BaselineAttribs;
  EntityAttribDetails EntranceLineAttribs;
  EntityAttribDetails TBarAttribs;
  int32_t SidelineOffset;
  int32_t SidelineHairpinSeparation;
  int32_t TBarWidth;
  int32_t TBarLength;
  int32_t BayMarkingHatchGap;
  int32_t BayMarkingHatchAngle;
  int32_t BayMarkingCrossHatchAngle;
};

// Struct id 1259.
struct ParkingLayoutStandardBaySymbol {
  StructHeader Header;
  int32_t ID;
  int32_t CopiedFromID;
  int32_t UseCount;
  sChar *Name;
  uint32_t Flags;
  EntityAttribDetails SymbolAttribs;
  EntityAttribDetails TextAttribs;
  int32_t SymbolID;  // which symbol is drawn (-1: the accessible-bay symbol)
  int32_t SymbolHeight;
  int32_t SymbolWidth;
  int32_t SymbolOffset;
  sChar *Text;
  int32_t TextHeight;
  int32_t TextWidth;
  int32_t TextRotation;
  int32_t TextOffset;
};

// Struct id 1251: one parking layout standard.
struct ParkingLayoutStandard {
  StructHeader Header;  // Owner: the file
  ParkingLayoutStandardFile *File;
  void *Parent;  // the parent group or the file
  void *NextSibling;
  void *FirstChild;
  int32_t ParentID;
  int32_t ID;
  uint32_t StatusFlags;  // run-time only: 1 and 2 map to 2, 8 to 16 when copied into a drawing
  int32_t RowUseCount;   // rows of the owning drawing that use the standard
  VersionDataBlock VersionData;
  sChar *Name;
  sChar *Notes;
  sChar *Source;
  sChar *Description;
  sChar *WebSite;
  sChar *PictureFilename;
  sChar *GUID;
  ScalingUnitDetails *EditingUnits;

  EntityAttribDetails BayNumberAttribs;
  int32_t BayNumberOffset;
  int32_t BayNumberWidth;
  int32_t BayNumberHeight;
  int32_t BayNumberRotation;
  uint32_t BayNumberFlags;

  EntityAttribDetails CurbBayNumberAttribs;
  int32_t CurbBayNumberOffsetFromSideline;
  int32_t CurbBayNumberOffset;
  int32_t CurbBayNumberWidth;
  int32_t CurbBayNumberHeight;
  int32_t CurbBayNumberRotation;
  uint32_t CurbBayNumberFlags;

  EntityAttribDetails WheelStopAttribs;
  int32_t WheelStopOffset;
  int32_t WheelStopWidth;
  int32_t WheelStopLength;
  int32_t WheelStopEdgeOffset;
  int32_t WheelStopInnerBoxWidthIndent;
  int32_t WheelStopInnerBoxLengthIndent;
  uint32_t WheelStopFlags;

  EntityAttribDetails ParkingMeterAttribs;
  int32_t ParkingMeterOffset;
  int32_t ParkingMeterOffsetFromSideline;
  int32_t ParkingMeterMeterWidth;
  int32_t ParkingMeterMeterLength;
  int32_t ParkingMeterPostRadius;
  int32_t ParkingMeterMeterSeperator;
  uint32_t ParkingMeterFlags;

  EntityAttribDetails SafetyPostAttribs;
  int32_t SafetyPostOffset;
  int32_t SafetyPostWidth;
  int32_t SafetyPostLength;
  int32_t SafetyPostRadius;
  uint32_t SafetyPostFlags;

  EntityAttribDetails PrivacyPostAttribs;
  int32_t PrivacyPostOffset;
  int32_t PrivacyPostWidth;
  int32_t PrivacyPostLength;
  int32_t PrivacyPostRadius;
  uint32_t PrivacyPostFlags;

  EntityAttribDetails EndIslandDataAttribs;
  int32_t EndIslandDataCurbMinWidth;
  int32_t EndIslandDataInternalMinWidth;
  int32_t EndIslandDataRadius;
  int32_t EndIslandDataInnerRadius;
  int32_t EndIslandDataCurbGap;
  int32_t EndIslandDataHatchGap;
  int32_t EndIslandDataHatchAngle;
  int32_t EndIslandDataCrossHatchAngle;
  uint32_t EndIslandDataFlags;

  EntityAttribDetails BendIslandDataAttribs;
  int32_t BendIslandDataCurbMinWidth;
  int32_t BendIslandDataInternalMinWidth;
  int32_t BendIslandDataRadius;
  int32_t BendIslandDataInnerRadius;
  int32_t BendIslandDataCurbGap;
  int32_t BendIslandDataHatchGap;
  int32_t BendIslandDataHatchAngle;
  int32_t BendIslandDataCrossHatchAngle;
  uint32_t BendIslandDataFlags;

  uint32_t ConstructionFlags;
  EntityAttribDetails FlowDirectionAttribs;
  EntityAttribDetails AsleWidthAttribs;
  EntityAttribDetails RowDefinitionLineAttribs;
  EntityAttribDetails LotBoundaryLineAttribs;

  ParkingLayoutStandardBayType *DefaultBayType;
  ParkingLayoutStandardServiceType *DefaultServiceType;
  ParkingLayoutStandardVehicleClass *DefaultVehicleClass;
  ParkingLayoutStandardValidAngle *DefaultAngle;
  ParkingLayoutStandardSafetyZone *DefaultSafetyZone;
  ParkingLayoutStandardBayMarking *DefaultBayMarking;
  ParkingLayoutStandardBaySymbol *DefaultBaySymbol;
  int32_t DefaultBayTypeID;
  int32_t DefaultServiceTypeID;
  int32_t DefaultVehicleClassID;
  int32_t DefaultAngleID;
  int32_t DefaultSafetyZoneID;
  int32_t DefaultBayMarkingID;
  int32_t DefaultBaySymbolID;

  LinkedList SafetyZones;
  LinkedList BayMarkings;
  LinkedList BaySymbols;
  LinkedList BayTypes;
  LinkedList ServiceTypes;
  LinkedList VehicleClasses;
  LinkedList ValidAngles;
  LinkedList BaySizes;
};

// ---- Parking rows -----------------------------------------------------------------------------------

// One side of a row (side 0 left of the row direction, side 1 right).
struct ParkingRowSideDetails {
  int32_t SideNumber;  // 0 or 1; what a bay stores as SideDetailsID
  ParkingLayoutStandardBayType *BayType;
  int32_t BayTypeID;
  ParkingLayoutStandardServiceType *ServiceType;
  int32_t ServiceTypeID;
  ParkingLayoutStandardVehicleClass *VehicleClass;
  int32_t VehicleClassID;
  ParkingLayoutStandardValidAngle *Angle;
  int32_t AngleID;
  ParkingLayoutZone *Zone;  // a zone of the drawing settings; null and 0 when none
  int32_t ZoneID;
  int32_t StartCurbAngle;  // 90000 by default
  int32_t EndCurbAngle;
  int32_t BaysAngledAgainstFlow;
  int32_t Enabled;
  int32_t StartBayNumber;     // 0 continues the count; negative numbers the side backwards
  int32_t DirectionOfTravel;  // 0 two-way, 1 along the row, 2 against it
  double SideDepth;           // computed by the layout
  double SinBayAngle;
  double CosBayAngle;
  double BayAngle;  // radians, negated for side 1
  int32_t Interlocked;
};

// Struct id 1101: a vertex of the row path.
struct ParkingVertexDetails {
  StructHeader Header;  // Owner: the row
  int32_t Number;       // 1 upwards in list order, set by the layout
  sPoint Point;
  double Bulge;  // of the segment to the next vertex
  EntityAttribDetails IslandDataAttribs;
  int32_t IslandDataCurbMinWidth;
  int32_t IslandDataInternalMinWidth;
  int32_t IslandDataRadius;
  int32_t IslandDataInnerRadius;
  int32_t IslandDataCurbGap;
  int32_t IslandDataHatchGap;
  int32_t IslandDataHatchAngle;
  int32_t IslandDataCrossHatchAngle;
  uint32_t IslandDataFlags;
  int32_t Tangential;
};

// One side line of a bay (end 0 nearer the segment start).
struct ParkingBayEnd {
  double Length;
  int32_t SafetyZoneShaired;
  double SafetyZoneCurbWidth;
  double Angle;  // radians, pointing away from the kerb
  sPoint Point;  // the kerb-side corner
};

// Struct id 1102: one laid-out bay.
struct ParkingBayDetails {
  StructHeader Header;  // Owner: the row
  ParkingVertexDetails *Vertex;
  int32_t VertexNumber;  // stored form of Vertex
  ParkingRowSideDetails *Side;
  int32_t SideDetailsID;  // stored form of Side
  ParkingLayoutStandardBayType *BayType;
  int32_t BayTypeID;
  int32_t Number;  // 0: not numbered
  int32_t VertexBayNumber;
  double SafetyZoneDepth;
  ParkingBayEnd Ends[2];
};

// Struct id 1263: a range of special bays.
struct ParkingSpecialBayDetails {
  StructHeader Header;  // Owner: the row
  ParkingLayoutStandardBayType *BayType;
  int32_t BayTypeID;
  int32_t VertexNumber;  // 0 makes the range inactive
  int32_t BayNumber;     // 1-based first bay on the segment; 0 makes the range inactive
  int32_t BayCount;
  int32_t Side;   // 0, 1, or -1 for both
  int32_t Width;  // 0 keeps the bay type's width
};

// Struct id 1104.
struct ParkingPolygonVertex {
  StructHeader Header;  // Owner: the polygon
  sPoint Point;
};

// Struct id 1103: an island or another hatched outline.
struct ParkingPolygonDetails {
  StructHeader Header;  // Owner: the row
  EntityAttribDetails PolygonAttribs;
  double HatchBaseAngle;
  int32_t HatchGap;
  int32_t HatchAngle;
  int32_t CrossHatchAngle;
  uint32_t Flags;       // 0x2 hatch, 0x4 cross-hatch
  LinkedList Vertices;  // ParkingPolygonVertex
};

// Struct id 1100: a parking row. Begins like every standard object (MelbrinCadEntity).
struct ParkingRowDetails {
  StructHeader Header;  // Owner: the DrawingSettings; an item of its EntityList
  HostInterfaceData HostData;
  ParkingRowDetails *CurrentEditCopy;  // the edit copy made from this row, null when none
  ParkingRowDetails *CopySource;       // on an edit copy: the row it was copied from
  int32_t Superseded;                  // another copy stands in for this one
  int32_t UpdatingCountReport;
  int32_t NoStandardUpdate;
  ParkingLayoutStandard *Standard;  // a standard of the drawing's pool
  int32_t ParkingStandardID;
  int32_t FootPathWidth;  // above 0: a footpath; else none (the default width kept negated)
  int32_t EndCurbAnglesLocked;
  int32_t StartCurbAnglesLocked;
  int32_t AnglesLocked;
  int32_t BayInterlockMode;
  int32_t BayPathEdgeMode;
  ParkingRowSideDetails Sides[2];
  LinkedList SpecialBays;  // ParkingSpecialBayDetails
  LinkedList Vertices;     // ParkingVertexDetails
  LinkedList Bays;         // ParkingBayDetails
  LinkedList Polygons;     // ParkingPolygonDetails
  int32_t PickEndMode;
  sPoint PickPoint;
  int32_t PickSideMode;
  int32_t RoadCutMark;
  int32_t InterlockApplied;
  uint8_t BeingRead;  // 1 while the record is read from a stream
  // Run-time, not stored: the numbered bays of the last layout, for the drawing's bay count. Valid while
  // the row's UpdateCounter + 1 equals LaidOutUpdateCounter (0: no layout yet) and its first bay is
  // still LaidOutFirstBay.
  int32_t LaidOutBayCount;
  int32_t LaidOutUpdateCounter;
  const void *LaidOutFirstBay;
};

// ---- Layout results ---------------------------------------------------------------------------------

// The sizes of one bay kind (GetBaySizeData), in drawing units. Sources: 0 from the bay-size record, 1
// a default of the vehicle class or service type, 2 computed. Width runs along the bay's entrance and
// Length along its side lines; at a 0-degree (parallel) angle the vehicle class's two change places.
struct ParkingLayoutBaySizeData {
  const ParkingLayoutStandard *Standard;
  const ParkingLayoutStandardServiceType *ServiceType;
  const ParkingLayoutStandardVehicleClass *VehicleClass;
  const ParkingLayoutStandardValidAngle *Angle;
  ParkingLayoutStandardBaySize *BaySize;  // the matching record, null when none
  double Width;
  int32_t WidthSource;
  double Length;
  int32_t LengthSource;
  double Depth;
  int32_t DepthSource;
  double AisleWidthOneWay;
  int32_t AisleWidthOneWaySource;
  double AisleWidthTwoWay;
  int32_t AisleWidthTwoWaySource;
};
