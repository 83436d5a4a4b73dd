/*
** Records of the vehicle library: the open library (LibraryFileDetails), the row head that every
** library row starts with (ComponentHeader), the weight block (CG), the taxonomy rows (ObjectType,
** ObjectClassification, ObjectCategory, Feature) and the users table rows (User).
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

// Kinds of LibraryFileDetails.
enum LibraryKindValue : int32_t {
  LIBRARY_KIND_EMPTY = -2,  // an empty record
  LIBRARY_KIND_POOL = -1,   // a drawing's or a path's in-memory library, never in the open-library list
  LIBRARY_KIND_FILE = 1,    // tied to a file; any other value is a named in-memory library
};

constexpr int32_t kLibraryIDCounterStart = 1000;  // a new library's change counter; first row id 1001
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
};

// The head of any library row (rows start with StructHeader + ComponentHeader).
inline ComponentHeader *RowHead(void *row) { return &static_cast<GeneralObject *>(row)->General; }
inline const ComponentHeader *RowHead(const void *row) { return &static_cast<const GeneralObject *>(row)->General; }
