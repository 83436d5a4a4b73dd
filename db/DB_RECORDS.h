/*
** Records of the vehicle library: the open library (LibraryFileDetails), the row head that every
** library row starts with (ComponentHeader), the weight block (CG), the taxonomy rows (ObjectType,
** ObjectClassification, ObjectCategory, Feature), the users table rows (User), the rows below a
** vehicle's units (Axle, AxleGroup, Coupling, Linkage, Shape, ShapeGroup, Vertex) and the object
** attributes of units (ObjectAttrib with its ObjectAttribData), the object-map node (ObjectMapEntry),
** the rows at the top of a vehicle's tree (VehicleGroup, Vehicle, Unit) and the unit record of the
** former product's file format (OldOstraneUnit, OldOstraneVertex) that the user-interface module hands
** in for conversion. The operations of each row kind live with their kind.
**
** Every row is StructHeader + ComponentHeader + the kind's own fields, so any row can be handled as a
** GeneralObject. ComponentHeader is one layout for its three forms: the minimal head (taxonomy rows,
** object-map entries) uses fields up to TimeStamp, the short head (axles, axle groups, couplings,
** linkages, shapes, shape groups) also the four taxonomy ids, the full head (vehicle groups, vehicles,
** units, users, the library itself) also the eight texts. Fields a form does not use stay zero.
**
** Row ids are signed: rows added to a library take ids above 1000 from its change counter, built-in
** rows carry fixed negative ids (the anonymous user is id 1). The stream layer stores the ids as
** 32-bit values of the same bits.
*/
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "inc/StructHeader.h"
#include "inc/StructIDs.h"

#include <cstddef>
#include <cstdint>

struct LibraryFileDetails;
struct ObjectMapEntry;

// The row head. From UseCounter on it is the row identity that the stream layer reads and writes.
struct ComponentHeader {
  LibraryFileDetails *Library;  // owning library; null in the default rows of a users table
  int16_t UseCounter;           // how many users the row has (object-map nodes, other rows)
  uint16_t Deleted;             // 1: skipped by every search, kept in its list until the library closes
  int32_t PreviousID;           // row this one was last cloned or matched from; 0 when none
  int32_t ID;                   // row id
  int32_t UserID;               // current user of the library at the last stamp
  int32_t DateStamp;            // UTC date of the last stamp, yyyymmdd
  int32_t TimeStamp;            // UTC hhmm * 10000 + the shared stamp counter (0 to 9900)
  // Short head.
  int32_t CategoryID;           // ObjectCategory row id
  int32_t ClassificationID;     // ObjectClassification row id
  int32_t TypeID;               // ObjectType row id of the record's struct id
  int32_t Status;
  // Full head: texts owned by the row.
  sChar *Name;
  sChar *Description;
  sChar *Source;
  sChar *Notes;
  sChar *PictureFilename;
  sChar *PlanPictureFilename;
  sChar *ElevationPictureFilename;
  sChar *WebSite;
};

// Any library row, seen through its head.
struct GeneralObject {
  StructHeader Header;
  ComponentHeader General;
};

// Weight and centre of gravity of units, axles, axle groups, couplings, shapes and shape groups; the
// stream layer's load record. Library units (weights and micrometres, thousandths of a degree).
struct CG {
  int32_t Weight;
  int32_t DistanceX;
  int32_t DistanceY;
  int32_t DistanceZ;
  int32_t Direction;
  int32_t FromFeatureID;  // the Feature row the position is measured from
};

inline bool SameCG(const CG &a, const CG &b) {
  return a.Weight == b.Weight && a.DistanceX == b.DistanceX && a.DistanceY == b.DistanceY &&
         a.DistanceZ == b.DistanceZ && a.Direction == b.Direction && a.FromFeatureID == b.FromFeatureID;
}

// Struct id 110: a type of the records of RelatedStructID.
struct ObjectType {
  StructHeader Header;
  ComponentHeader General;  // minimal head
  int32_t RelatedStructID;
  sChar *Text;
};

constexpr int32_t kTaxonomyTextUnits = 250;  // UTF-16 units, the terminating zero included

// Struct id 111: a classification (of axle groups: guided or steered).
struct ObjectClassification {
  StructHeader Header;
  ComponentHeader General;  // minimal head
  int32_t RelatedStructID;
  char16_t Text[kTaxonomyTextUnits];
};

// Struct id 112: a category (of units; of axle groups: the wheel type).
struct ObjectCategory {
  StructHeader Header;
  ComponentHeader General;  // minimal head
  int32_t RelatedStructID;
  char16_t Text[kTaxonomyTextUnits];
};

// Struct id 113: a feature that positions are measured from; RelatedStructID 0 for any record.
struct Feature {
  StructHeader Header;
  ComponentHeader General;  // minimal head
  int32_t RelatedStructID;
  sChar *Text;
};

// Struct id 114: a user of a library or standards file. Name (in the full head) is the user name.
// The password is never written anywhere but through the stream layer's scrambled form.
struct User {
  StructHeader Header;
  ComponentHeader General;  // full head
  sChar *Password;
  int32_t AccessLevel;      // 3 full access, 1 read only, 0 none
};

// Struct id 115: one node of a library's object tree. It maps one row (ObjectID of ObjectStructID) to
// its place under ParentOMID, and places it relative to the node FromOMID. The fields up to
// ObjectStatus are the stored node; the pointers after them are derived by the object map
// (DB_OBJMAP.h) and are only valid while the library's map stamp equals its change counter.
struct ObjectMapEntry {
  StructHeader Header;       // owner: the library
  ComponentHeader General;   // minimal head; ID is the node id ("OMID")
  int32_t DistanceX;         // offset from the node FromOMID, library units
  int32_t DistanceY;
  int32_t DistanceZ;
  int32_t Direction;
  int32_t MyFeatureID;       // the Feature rows the offset joins
  int32_t FromFeatureID;
  int32_t FromOMID;          // node the offset is measured from; the node's own ID for a datum
  int32_t LinkedToOMID;
  int16_t AngleLimited;
  int32_t Vertical;          // orientation angles, thousandths of a degree
  int32_t Horizontal;
  int32_t Twist;
  int32_t ParentOMID;        // 0 for a child of the root (the library itself)
  int32_t ObjectID;          // row id of the mapped row
  int16_t ObjectStructID;    // struct id of the mapped row, 101 to 109
  uint16_t DrivenCounter;
  // Place among the siblings, from 1. Stored as a long; held in 32 bits so that a parent with more than
  // 32,767 children (an old class list of that many classes) never wraps to a negative place.
  int32_t ObjectOrder;
  uint16_t ObjectStatus;     // 65535 in normal use (kObjectStatusNormal); 65534 marks a lifted axle
  // Derived, never stored.
  void *Object;                  // the mapped row
  ObjectMapEntry *Parent;        // null for a child of the root
  ObjectMapEntry *NextSibling;   // sibling chains run in reverse table order
  ObjectMapEntry *FirstChild;
  ObjectMapEntry *NextVehicle;   // chain of vehicle nodes (struct id 102), reverse table order
  int16_t ShiftMark;             // order shift of a subtree copy into a place that is taken
};

constexpr uint16_t kObjectStatusNormal = 65535;

// Struct id 104: one axle of an axle group: track, sub-axles, wheels, tyres and bogie axles. A size of 0
// leaves the value to the default sizes of DB_AXLES.h.
constexpr int32_t kMaxSubaxleSpacings = 20;  // an axle has at most 21 sub-axles
// The ranges of the stored counts of axles and axle groups, outside which a library file is refused:
// an axle has at least one wheel and at most the 64 that the 3D vehicle model draws on one axle; a
// tandem bogie has at least one axle and an axle group at most 20, the most a unit's axle tables hold
// (the old-format conversion gives a front group of 0 axles).
constexpr int32_t kMostAxleWheels = 64;
constexpr int32_t kMostGroupAxles = 20;

struct Axle {
  StructHeader Header;
  ComponentHeader General;  // short head; axles have no built-in types
  ::CG CG;
  int32_t Track;                              // micrometres
  int32_t TotalSubaxles;
  int32_t SubaxleSpacing[kMaxSubaxleSpacings];  // entry i: sub-axle i to i + 1; the first TotalSubaxles - 1 used
  int32_t StubAxleLength;                     // micrometres
  int32_t TotalWheels;
  int32_t WheelPlacement;                     // an axle feature: -41 ends, -42 evenly spaced, -46 specified spacing
  int32_t TyreDiameter;                       // micrometres
  int32_t TyreWidth;                          // micrometres
  int32_t Flags;                              // bit 1: the path engine uses SelfSteeredFrictionFactor
  int32_t SelfSteeredFrictionFactor;
  int32_t WheelSpacing;                       // micrometres
  int32_t TotalBogieAxles;
  int32_t BogieAxleSpacing;                   // micrometres
  int32_t BogiePivotOffset;                   // micrometres
};

// Struct id 105: axles of one unit that steer or pivot together. CategoryID is the wheel type (-1 rail,
// -2 generic tyred, -3 truck, -4 car, -5 aircraft, -6 go-kart), ClassificationID -1 guided or -2 steered.
struct AxleGroup {
  StructHeader Header;
  ComponentHeader General;  // short head
  ::CG CG;
  int16_t AngleLimited;
  int32_t MaxSteeringAngle;        // thousandths of a degree
  int32_t MaxSteeringAxle;
  int32_t MaxSteeringSpeed;
  int32_t TotalAxles;
  int32_t Position;                // -1 front group, -2 rear group of the unit
  int32_t Identical;
  int32_t EvenlySpaced;
  int32_t Spacing;                 // micrometres
  int32_t DrawbarLength;           // micrometres
  int32_t DrawbarArtAng;           // thousandths of a degree
  int32_t PivotOffset;             // micrometres
  int32_t PivotHeight;             // micrometres
  int32_t SecondarySteeringFlags;  // bits 1, 2 and 4: secondary (linked) steering
};

// Struct id 106: the joint of a unit to the unit before (Position -2) or behind it (-3).
struct Coupling {
  StructHeader Header;
  ComponentHeader General;  // short head; TypeID -1 generic, -2 kingpin, -3 towball, -4 active steerable
  ::CG CG;
  int16_t AngleLimited;
  int32_t Vertical;               // thousandths of a degree
  int32_t Horizontal;             // thousandths of a degree
  int32_t Twist;                  // thousandths of a degree
  int32_t Position;               // -2 front coupling, -3 rear coupling of the unit
  int32_t Capability;
  int32_t HeightAsPrecedingUnit;  // 1: the coupling height comes from the preceding unit
  int32_t MaxLoadWeight;
};

// Struct id 109: ties the steering of an axle group to another part of the vehicle. No CG block.
struct Linkage {
  StructHeader Header;
  ComponentHeader General;  // short head; no built-in types: TypeID is a plain number
  int32_t Basis;
  int32_t Scope;
  int32_t Speed;
  int32_t Angle;
  int32_t Proportion;       // thousandths (1000 one to one); an offset when ProportionBasis is -3
  int32_t ProportionBasis;
  int32_t IncrementType;
};

struct Vertex;

// Struct id 107: one outline of a unit: parametric (up to sixteen dimensions, micrometres or
// thousandths of a degree by type) or a line (TypeID -42) whose points lie in Vertex blocks.
// For the parametric bodies Dim1 is the length and Dim2 the width.
struct Shape {
  StructHeader Header;
  ComponentHeader General;  // short head; TypeID the shape type
  ::CG CG;
  sChar *Text;              // text shapes and jet blast contours; owned
  int32_t TextHeight;       // micrometres
  int32_t TextWidth;        // micrometres
  int32_t Dim1, Dim2, Dim3, Dim4, Dim5, Dim6, Dim7, Dim8;
  int32_t Dim9, Dim10, Dim11, Dim12, Dim13, Dim14, Dim15, Dim16;
  int32_t AttributesID;
  int32_t Flags;
  // Cache of a line's points, filled by the object-map rebuild and by cloning: the first block of the
  // shape's chain (blocks in ascending Number, owned by the library's vertex list) and the point total.
  Vertex *FirstVertex;
  int32_t VertexCount;
};

// Struct id 108: shapes of one kind below a unit (body outline, load, field of vision, ...).
struct ShapeGroup {
  StructHeader Header;
  ComponentHeader General;  // short head; TypeID the shape-group type
  ::CG CG;
  sChar *Name;              // owned
  sChar *Group;             // owned
  int32_t ZOrder;
};

// One point of a vertex block, micrometres.
struct VertexPoint {
  int32_t X;
  int32_t Y;
  int32_t Z;
};

// Struct id 116: a block of points of one line shape, in the library's vertex list. The points follow
// the record in the same heap block (VertexBlockPoints); how many fit follows from the allocated size.
// LastIndex is the number of points minus 1; a LastIndex outside the block's capacity counts as an
// empty block, so nothing ever reads past the allocation.
constexpr int32_t kMaxVertexBlockPoints = 32768;  // LastIndex is 16-bit

struct Vertex {
  StructHeader Header;      // owner: the library
  int32_t ShapeID;          // row id of the shape
  Vertex *NextVertex;       // next block of the same shape (the shape's chain)
  int16_t Number;           // the block's number within its shape
  int16_t LastIndex;        // points in the block minus 1
};

// Allocation size of a block of pointCount points.
constexpr int32_t VertexBlockSize(int32_t pointCount) {
  return int32_t(sizeof(Vertex)) + pointCount * int32_t(sizeof(VertexPoint));
}
inline VertexPoint *VertexBlockPoints(Vertex *block) {
  return reinterpret_cast<VertexPoint *>(reinterpret_cast<char *>(block) + sizeof(Vertex));
}
inline const VertexPoint *VertexBlockPoints(const Vertex *block) {
  return reinterpret_cast<const VertexPoint *>(reinterpret_cast<const char *>(block) + sizeof(Vertex));
}

// One height entry of an object attribute.
struct ObjectAttribHeight {
  sChar *Name;
  int32_t Value;  // micrometres
};

constexpr int32_t kMaxObjectAttribHeights = 8;

// A marked point of interest on a library object (a door, a fuelling point) with its label.
struct ObjectAttribData {
  int32_t Flags;
  int32_t ObjectAttribTypeID;    // an id of the attribute-type table (DB_OBJATTRIB.h)
  int32_t ObjectAttribSymbolID;  // the symbol drawn for the attribute
  sChar *Name;
  sChar *SubName;
  sChar *Value;
  int32_t X, Y, Z;               // micrometres: the attribute's point
  int32_t Angle;
  int32_t NumHeights;            // used height entries, at most 8
  ObjectAttribHeight Heights[kMaxObjectAttribHeights];
  sChar *Text;                   // the label
  int32_t TextX, TextY, TextZ;   // micrometres: the label's point
  int32_t TextAngle;
  int32_t TextHeight;
  int32_t TextWidth;
  int32_t TextFlags;
  int16_t ExtraValue;            // compared by matching, never stored in files
};

// Struct id 120: an attribute in its owner's attribute list (the header's owner is the owning record).
struct ObjectAttrib {
  StructHeader Header;
  ObjectAttribData Data;
  int32_t UnitIndex;  // run-time, never stored: the spine unit of an attribute in a service report's chain
};

// Kinds of LibraryFileDetails.
enum LibraryKindValue : int32_t {
  LIBRARY_KIND_EMPTY = -2,  // an empty record
  LIBRARY_KIND_POOL = -1,   // a drawing's or a path's in-memory library, never in the open-library list
  LIBRARY_KIND_FILE = 1,    // tied to a file; any other value is a named in-memory library
};

constexpr int32_t kLibraryIDCounterStart = 1000;  // a new library's change counter; first row id 1001
// The highest change counter, and row id, that a library read from a file may hold. The counter is
// raised to the ids stored in the file, which are outside data, and it also stamps the object map's
// links and indexes as current, so it must neither wrap nor repeat a value. A library counts from 1000,
// one step per new or changed row, and never comes near a billion: a file past this is damaged and is
// refused, which leaves a billion more ids for the session that edits the library.
constexpr int32_t kLibraryIDCounterMost = INT32_MAX / 2;
constexpr int32_t kLibraryFullAccess = 3;

// Struct id 100: an open vehicle library with its row tables and object map. Owns every row, text and
// index hanging off it; closing the library frees them all.
struct LibraryFileDetails {
  StructHeader Header;
  ComponentHeader General;   // the library's own identity as a row; Name is its display name
  sChar *FilePath;           // empty for a library never saved
  sChar *GUID;
  int32_t AccessLevel;       // 3 full (may be written), 1 read only, 0 none
  int32_t LibraryKind;       // LibraryKindValue, or any other value for a named in-memory library
  int32_t DBFileVersion;     // 180147 for every library made or written by this system
  int32_t ImportedLibrary;   // 1: imported from an old class list, never written back
  sChar *IDCode;
  int32_t Version;
  int32_t VehicleTypes;      // vehicle-type family, as read from the file
  int32_t Region;
  int32_t EditAllowed;       // lets a read-only library lose object-map nodes
  int32_t Modified;          // 1 while there are changes not written
  int32_t NameGenerated;     // 1 when the system made the name
  int32_t CurrentUserID;     // row id of the user whose rights apply
  int32_t CurrentIDCounter;  // change counter: every new row takes the next value as its id
  uint16_t FileFlags;        // the container header's flag word, kept from reading to writing
  // Row tables.
  LinkedList Axles;
  LinkedList AxleGroups;
  LinkedList Categories;       // ObjectCategory
  LinkedList Classifications;  // ObjectClassification
  LinkedList Couplings;
  LinkedList Features;
  LinkedList SpareRows;        // a table no code fills; freed with the library
  LinkedList Linkages;
  LinkedList ObjectMap;        // ObjectMapEntry
  // Object-map state: links and indexes current while their stamps equal CurrentIDCounter.
  ObjectMapEntry *RootFirstChild;
  ObjectMapEntry *FirstVehicleNode;
  int32_t ObjectMapStamp;
  uint32_t ValidationStartTime;  // performance counter at the start of the last validation
  int32_t LinksForced;           // searches use the links even when the stamp differs
  int32_t IDIndexStamp;
  int32_t IDIndexCount;
  ObjectMapEntry **IDIndex;            // nodes sorted by ID
  int32_t PreviousIDIndexStamp;
  int32_t PreviousIDIndexCount;
  ObjectMapEntry **PreviousIDIndex;    // nodes sorted by previous id
  LinkedList Shapes;
  LinkedList ShapeGroups;
  LinkedList Types;            // ObjectType
  LinkedList Units;
  LinkedList Users;            // User
  LinkedList Vehicles;
  LinkedList VehicleGroups;
  LinkedList Vertices;
  // Kept after every field above and never stored: 1 when FilePath is the temporary file that the
  // engine made for this record itself, the only file closing a pool may delete.
  int32_t OwnsTemporaryFile;
};

// The head of any library row (rows start with StructHeader + ComponentHeader).
inline ComponentHeader *RowHead(void *row) { return &static_cast<GeneralObject *>(row)->General; }
inline const ComponentHeader *RowHead(const void *row) { return &static_cast<const GeneralObject *>(row)->General; }

// Struct id 101: a folder of the library's tree. TypeID -1 "(Unspecified)" is the only built-in type.
struct VehicleGroup {
  StructHeader Header;
  ComponentHeader General;  // full head
  int32_t IsNotes;
  sChar *GUID;              // owned
};

// One coded summary value of a vehicle, written by the path engine when it builds the vehicle for the
// library editor. Key 0 marks a free slot.
struct VehicleSummaryAttribute {
  uint16_t Key;
  uint16_t Kind;   // 1 text only, 2 count, 3 length, 4 time (ms), 6 angle (thousandths of a degree)
  int32_t Value;
  uint8_t Flag;    // set when the library gave no value
  sChar *Text;     // owned
};

constexpr int32_t kVehicleSummaryAttributeSlots = 32;  // at most 31 are ever filled

// Struct id 102: a library vehicle, the root of its tree of units. The library file stores only the
// head, IDCode, LibraryIDCode, GUID and Flags.
struct Vehicle {
  StructHeader Header;
  ComponentHeader General;  // full head; TypeID a vehicle type (-3 rigid, -5 aircraft, -18 tram, ...)
  int32_t Flags;            // only copied and compared as a whole
  sChar *IDCode;            // owned: the vehicle's code within its library
  sChar *LibraryIDCode;     // owned: the code of the library it came from
  sChar *GUID;              // owned
  void *OwnedBlock;         // an engine record freed with the row, never read here, not cloned
  VehicleSummaryAttribute SummaryAttributes[kVehicleSummaryAttributeSlots];
};

// Struct id 103: one rigid body of a vehicle. Lengths micrometres, angles thousandths of a degree, times
// milliseconds. A pilot position component of 0 means the default driver position applies.
struct Unit {
  StructHeader Header;
  ComponentHeader General;  // full head; TypeID -1 tractor, -2 trailer, -3 suspended, -4 tractor used
                            // as trailer, -5 towbar, -6 tram or guided unit; CategoryID a unit category
  ::CG CG;
  int32_t Flags;
  int32_t DistanceX;        // the driver (pilot) position
  int32_t DistanceY;
  int32_t DistanceZ;
  int32_t Direction;        // direction code of the pilot position
  int32_t FromFeatureID;    // feature the pilot position is measured from
  int32_t DatumID;          // reference datum: -1 front axle group, -2 front coupling, -4 rear axle
                            // group, -5 rear coupling
  int32_t MaxVirtualSteeringAngle;
  int32_t AutoCalcSteering;  // the maximum steering angle is derived from a turning radius
  int32_t AutoCalcType;      // -1 kerb-to-kerb, -2 wall-to-wall
  int32_t KerbTurnRadius;
  int32_t KerbTurnBasis;
  int32_t KerbTurnAxle;
  int32_t KerbTurnSpeed;
  int32_t WallTurnRadius;
  int32_t WallTurnBasis;
  int32_t WallTurnShape;
  int32_t WallTurnSpeed;
  int32_t AutoCalcEFA;
  int32_t AutoCalcERA;
  int32_t EFAOffset;        // effective front and rear axle offsets
  int32_t ERAOffset;
  int32_t FrontAxle;        // the unit has a front axle group
  int32_t RearAxle;         // the unit has a rear axle group
  int32_t LockToLockTimeFwd;
  int32_t LockToLockTimeRev;
  int32_t SecondarySteeringLtoLTime;
  int32_t OverallHeight;
  int32_t GroundClearance;
  sChar *BlockName;         // owned: a drawing block for the unit
  int32_t SteeringOverrideFlags;
  int32_t MaxFwdManualLinkageSpeed;
  int32_t MaxRevManualLinkageSpeed;
  int32_t MinManualLinkage;
  int32_t MaxManualLinkage;
  int32_t DefaultTemplateTransitionType;
  int32_t DefaultTemplateTransitionValue;
  LinkedList ObjectAttribs;  // ObjectAttrib records owned by the unit
};

// Struct id 119: one point of an old-format outline; the header's next link leads to the next point.
struct OldOstraneVertex {
  StructHeader Header;
  double X;           // micrometres
  double Y;
  double Z;
  int32_t FigureFlag;  // not 0: a figure boundary
};

constexpr int32_t kOldOstraneTextUnits = 250;
constexpr int32_t kOldOstraneAxles = 20;

// One axle of an old-format unit. Positions grow towards the front of the unit.
struct OldOstraneAxle {
  int32_t Position;      // micrometres
  int32_t Track;
  int32_t NotRead;
  int32_t TyreDiameter;
  int32_t TyreWidth;
};

// A unit of the former product's file format, filled by the user-interface module (no header). Only
// the named fields are read; the layout is the old format's and is checked below.
struct OldOstraneUnit {
  char16_t Name[kOldOstraneTextUnits];       // zero-terminated when shorter
  char16_t OwnerCode[kOldOstraneTextUnits];  // zero-terminated when shorter
  int32_t IsTractor;
  int32_t NotRead1[2];
  int32_t TurnRadius;             // micrometres
  int32_t MaxSteeringAngle;       // thousandths of a degree
  int32_t FrontSteeringShare;     // thousandths: 1000 only the front axles steer, 0 they do not
  int32_t LockToLockTime;         // milliseconds
  int32_t FrontCouplingPosition;  // micrometres (trailers)
  int32_t NotRead2[2];
  int32_t RearCouplingOffset;     // micrometres
  int32_t NotRead3[3];
  int32_t AxleCount;              // 1 to 20
  int32_t NotRead4[5];
  OldOstraneAxle Axles[kOldOstraneAxles];
  int32_t OutlineKind;
  int32_t NotRead5;
  OldOstraneVertex *Outline;      // first point of the body outline
  uint8_t NotRead6[8];
};
static_assert(offsetof(OldOstraneUnit, AxleCount) == 1056, "OldOstraneUnit layout");
static_assert(offsetof(OldOstraneUnit, Axles) == 1080, "OldOstraneUnit layout");
static_assert(offsetof(OldOstraneUnit, OutlineKind) == 1480, "OldOstraneUnit layout");
static_assert(offsetof(OldOstraneUnit, Outline) == 1488, "OldOstraneUnit layout");
static_assert(sizeof(OldOstraneUnit) == 1504, "OldOstraneUnit layout");
