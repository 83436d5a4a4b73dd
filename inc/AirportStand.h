/*
** Airport stands and boarding-bridge libraries: the records of both trees, shared by the stand module
** (pbb/), the core layer (numbering, drawing settings) and the stream layer.
**
** Records owned here: AirportStand (1420) with its named items AirportStandCentreLine (1421),
** AirportStandStopPoint (1422), AirportStandService (1423) and AirportStandBoardingBridge (1424), each
** beginning with AirportStandHeader; AirportStandAircraft (1430) with its AirportStandAircraftOutline
** (1431) and AirportStandObjectAttrib (1432); the 16-entry BridgeLegPosition chains; and the library
** records BoardingBridgeLibraryFile (1400), BoardingBridgeLibraryGroup (1401), BoardingBridgeDefinition
** (1402) and BoardingBridgeLeg (1403) with their BridgeLegLimits.
**
** Units, on purpose mixed: every 32-bit length is micrometres and every 32-bit angle thousandths of a
** degree (library values, converted when used: x the stand's drawing-unit factor, x pi / 180000);
** every double length is already drawing database units and every double angle radians. The
** drawing-unit factor is the stand's HostData.DBUnitToDwgDistanceFactor, 0 counting as 1.
** Named items of a stand carry a 16-bit UniqueID (0 means "none"); references between items go by it.
** Limits are signed 32-bit values: an angle limit of a leg can be negative.
*/
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "db/DB_HostInterface.h"
#include "db/DB_RECORDS.h"
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstdint>

struct BoardingBridgeDefinition;
struct BoardingBridgeLibraryFile;
struct BoardingBridgeLeg;
struct DrawingSettings;
struct ScalingUnitDetails;

// ---- Boarding-bridge library -------------------------------------------------------------------------

// Limits of one leg value at three levels: 0 physical, 1 recommended, 2 preferred.
struct BridgeLegLimits {
  int32_t LimitDefined;  // bits: 1 physical, 2 recommended, 4 preferred
  int32_t MinPhysical;
  int32_t MinRecomended;
  int32_t MinPreferred;
  int32_t MaxPhysical;
  int32_t MaxRecomended;
  int32_t MaxPreferred;
};

// The library head that groups, definitions and the file itself share: identity, stored version block,
// in-memory tree links (rebuilt by ValidateBoardingBridgeLibraryFile, never stored) and owned texts.
struct BoardingBridgeLibraryHead {
  int32_t ParentID;  // ID of the parent record; 0 for the file and for records at its top
  int32_t ID;        // from the file's counter
  VersionDataBlock VersionData;
  int32_t UseCounter;
  BoardingBridgeLibraryFile *File;  // tree links
  void *Parent;
  void *NextSibling;
  void *FirstChild;
  sChar *Name;
  sChar *Notes;
  sChar *Source;
  sChar *Description;
  sChar *WebSite;
  sChar *PictureFilename;
  sChar *GUID;
};

// Struct id 1400: a boarding-bridge library file (".osb", stored block "PBBFile"), or a drawing's pool.
struct BoardingBridgeLibraryFile {
  StructHeader Header;
  BoardingBridgeLibraryHead Head;  // ParentID 0; ID 1
  sChar *Version;
  sChar *FilePath;                  // empty for a file never saved
  LinkedList Records;               // groups and definitions, in creation order
  BoardingBridgeDefinition *CurrentDefinition;
  DrawingSettings *OwnerSettings;   // the drawing owning this pool; null for a file opened by the user
  int32_t LibraryType;
  int32_t IsPool;                   // 1: a drawing's pool
  int32_t Kind;                     // 3 when owned by a drawing
  int32_t IDCounter;                // the last ID handed out
  LinkedList Users;                 // User records (struct id 114)
  BoardingBridgeLibraryFile *FileLink;  // set to the file itself once its header was read
  int32_t HeaderRead;
  int32_t HighestUserIDMet;
  int32_t HighestUserIDSaved;
  int32_t Modified;
};

// Struct id 1401: a folder of definitions.
struct BoardingBridgeLibraryGroup {
  StructHeader Header;
  BoardingBridgeLibraryHead Head;
  int32_t IsNotes;
};

constexpr int32_t kBridgeLegSections = 4;

// One tunnel box section of a leg (micrometres).
struct BridgeLegSection {
  int32_t SectionLength;
  int32_t SectionWidth;
  int32_t SectionHeight;
};

// BoardingBridgeLeg Flags bits.
enum BridgeLegFlag : int32_t {
  LEG_ServicePlatform = 0x8,  // the leg has a service platform and stairs
  LEG_CabBuffer = 0x40,       // the leg ends in a cab buffer
  LEG_Fork = 0x200,           // a second head starts at the leg's end (double-headed bridge)
};

// Struct id 1403: one leg of a definition, from the terminal outwards. Micrometres and thousandths of
// a degree throughout.
struct BoardingBridgeLeg {
  StructHeader Header;
  int32_t ParkedLength;
  int32_t ParkedHorizontalAngle;
  int32_t ParkedVerticalAngle;
  int32_t TunnelHeight;
  int32_t TunnelWidth;
  int32_t Flags;              // BridgeLegFlag bits
  int32_t TunnelBoxSections;  // 1 for a new leg; at most kBridgeLegSections
  BridgeLegSection Sections[kBridgeLegSections];
  int32_t DropBetweenSections;
  BridgeLegLimits LengthLimits;
  BridgeLegLimits HorizontalAngleLimits;
  BridgeLegLimits VerticalAngleLimits;
  BridgeLegLimits DoubleHeadedGapLimits;  // meaningful with LEG_Fork
  int32_t RotundaDiamater;
  int32_t StartFixedWidth;
  int32_t StartFixedHeight;
  int32_t StartVerticalPivotOffset;
  int32_t EndFixedWidth;
  int32_t EndFixedHeight;
  int32_t EndVerticalPivotOffset;
  int32_t TyreDiameter;
  int32_t TyreWidth;
  int32_t AxleWidth;
  int32_t SupportOffset;
  int32_t SupportWidth;
  int32_t SupportLength;
  int32_t SupportAngle;
  int32_t ServicePlatformOffset;
  int32_t ServicePlatformWidth;
  int32_t ServicePlatformLength;
  int32_t ServicePlatformStep;
  int32_t ServiceStairsOffset;
  int32_t ServiceStairsWidth;
  int32_t ServiceStairsLength;
  int32_t ServiceStairNumberOfSteps;
  sChar *BufferName;  // owned
  int32_t BufferHeight;
  int32_t BufferWidth;
  int32_t BufferParkedLength;
  int32_t BufferParkedHorizontalAngle;
  int32_t BufferParkedVerticalAngle;
  BridgeLegLimits BufferLengthLimits;
  BridgeLegLimits BufferHorizontalAngleLimits;
  BridgeLegLimits BufferVerticalAngleLimits;
};

// Struct id 1402: a bridge definition; also embedded whole (a private copy) in every stand bridge.
struct BoardingBridgeDefinition {
  StructHeader Header;
  BoardingBridgeLibraryHead Head;
  ScalingUnitDetails *EditingUnits;  // the block's units list; not owned
  sChar *VersionTexts[2];            // owned
  LinkedList Legs;                   // BoardingBridgeLeg records
  int32_t DefaultTerminalGateCillHeight;  // micrometres
  int32_t VerticalSpeed;
  int32_t HorizontalSpeed;
  int32_t CabRotationRate;
  int32_t ParkZoneWidth;
  int32_t ParkZoneLength;
};

// ---- Kinematic chain ---------------------------------------------------------------------------------

constexpr int32_t kBridgeLegPositions = 16;

// One joint of a bridge's chain. Doubles are database units and radians; the links point into the same
// 16-entry array and, with Leg, are set from the definition (never stored).
struct BridgeLegPosition {
  double Length;           // leg length
  double HorizontalAngle;  // plan angle relative to the direction of the base
  double VerticalAngle;    // slope
  sPoint RotundaPoint;     // computed end point
  double RotundaHeight;    // computed height of the end point
  double Angle;            // computed absolute plan direction
  double PlanLength;       // computed plan projection
  uint32_t IsCabinBuffer;  // 1 for the extra entry standing for a leg's cab buffer
  BoardingBridgeLeg *Leg;  // null ends the used part of the array
  BridgeLegPosition *Parent;
  BridgeLegPosition *FirstChild;
  BridgeLegPosition *SecondChild;
};

// ---- Stand -------------------------------------------------------------------------------------------

// AirportStandHeader DrawFlags bit: the item is not drawn (nor docked-drawn).
constexpr uint16_t kStandItemNotDrawn = 2;

// The common head of a stand's named items.
struct AirportStandHeader {
  StructHeader Header;
  uint16_t DrawFlags;
  uint16_t UniqueID;  // unique within its list, from 1; 0 none
  sChar *Name;
  sChar *Notes;
  sChar *ApronText;   // drawn label; the Name when empty
  sPoint Offset;      // apron marking offset
  double Angle;       // apron marking angle
  int32_t Flags;      // apron marking flags
  sPoint Location;
};

// Struct id 1421: a lead-in centre line.
struct AirportStandCentreLine {
  AirportStandHeader Head;
  double Angle;            // direction from Head.Location
  double Length;
  LinkedList StopPoints;   // AirportStandStopPoint records
};

// Struct id 1422: a stop point on its centre line; Head.Location is derived when drawn.
struct AirportStandStopPoint {
  AirportStandHeader Head;
  double Offset;         // along the centre line from its Location
  LinkedList Aircraft;   // AirportStandAircraft records
};

// Struct id 1423: an apron service point. Distances in micrometres, 0 "not set".
struct AirportStandService {
  AirportStandHeader Head;
  int32_t ServiceType;
  int32_t MinDistance;
  int32_t MinWarningDistance;
  int32_t MaxWarningDistance;
  int32_t MaxDistance;
  int32_t Mode;
};

// Struct id 1424: a boarding bridge fixed at the terminal (Head.Location).
struct AirportStandBoardingBridge {
  AirportStandHeader Head;
  double CillAngle;    // direction of the first leg at the fixed point
  double CillHeight;   // height of the first leg's start
  BoardingBridgeDefinition Definition;  // private deep copy with its own legs
  BridgeLegPosition ParkedLegPossitions[kBridgeLegPositions];
};

constexpr int32_t kAircraftDoorSlots = 5;

// Which door of an aircraft is served by which bridge; unused when either id is 0.
struct AircraftDoorAssignment {
  uint16_t DoorAttribUniqueID;
  uint16_t BridgeUniqueID;
  uint16_t BridgeCabinBuffer;
};

// One bridge serving an aircraft, filled by docking.
struct AircraftDockedBridge {
  uint16_t DockedDoors;
  uint16_t Valid;
  uint16_t BridgeUniqueID;
  BridgeLegPosition DockedLegPossitions[kBridgeLegPositions];
};

// Struct id 1430: an aircraft parked at a stop point.
struct AirportStandAircraft {
  StructHeader Header;
  uint16_t DrawFlags;                    // kStandItemNotDrawn
  int32_t NoseWheelOffsetFromStopPoint;
  LinkedList Attributes;                 // AirportStandObjectAttrib records
  LinkedList Outlines;                   // AirportStandAircraftOutline records
  sChar *Name;
  sChar *Notes;
  sChar *Source;
  AircraftDoorAssignment Doors[kAircraftDoorSlots];
  AircraftDockedBridge DockedBridges[kAircraftDoorSlots];
};

// One outline vertex, polar about the stop point, its angle relative to the centre-line angle.
struct AircraftOutlineVertex {
  double Angle;
  double Distance;
};

// Struct id 1431: followed in its block by room for NumberOfVertexes + 1 vertices.
struct AirportStandAircraftOutline {
  StructHeader Header;
  uint16_t Drawn;             // set during a drawing pass
  uint16_t DataType;          // drawing style: 1, 2 and 5 for aircraft built from a library vehicle
  uint16_t Closed;
  uint16_t NumberOfVertexes;
};
inline AircraftOutlineVertex *OutlineVertices(AirportStandAircraftOutline *o) {
  return reinterpret_cast<AircraftOutlineVertex *>(reinterpret_cast<char *>(o) + sizeof(AirportStandAircraftOutline));
}
// Allocation size of an outline of n vertices (room for one more).
constexpr int32_t AircraftOutlineSize(int32_t n) {
  return int32_t(sizeof(AirportStandAircraftOutline)) + (n + 1) * int32_t(sizeof(AircraftOutlineVertex));
}

// Struct id 1432: a door, service point or service vehicle of an aircraft.
struct AirportStandObjectAttrib {
  StructHeader Header;
  uint16_t DrawFlags;
  uint16_t UniqueID;  // 1, 2, 3 ... in the order copied from the vehicle
  ObjectAttribData Data;  // owned texts
};

// Struct id 1420: an airport stand, a standard object (MelbrinCadEntity head) in its drawing's
// entity list.
struct AirportStand {
  StructHeader Header;  // Owner: the DrawingSettings of the drawing
  HostInterfaceData HostData;
  sPoint Location;      // stand origin
  sChar *ApronText;     // drawn instead of the stand name when not empty
  sPoint Offset;        // apron marking offset
  double Angle;         // apron marking angle
  int32_t Flags;        // apron marking flags
  int32_t StopPointMarkerLength;  // micrometres; 1,000,000 for a new stand
  sChar *Terminal;
  sChar *GateNumber;
  sChar *CAADesignation;
  int32_t ApronLevel;
  LinkedList CentreLines;       // AirportStandCentreLine
  LinkedList BoardingBridges;   // AirportStandBoardingBridge
  LinkedList Services;          // AirportStandService
  uint8_t BeingRead;            // set while the stream layer reads the stand
};
