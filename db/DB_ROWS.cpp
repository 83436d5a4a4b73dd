/*
** Library rows and taxonomy (see DB_ROWS.h): stamps, the row rules shared by every kind, the four
** built-in taxonomy tables, the users table.
**
** The built-in tables hold text ids, not texts: the texts come from the built-in text table, so a
** library made under another user-interface language gets its taxonomy in that language.
** Writing back an edited row in place keeps the row's use count: the edited object still maps it.
*/
#include "db/DB_ROWS.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_MAIN.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinString.h"

#include <cstring>

namespace {

struct BuiltInTaxonomyRow {
  int32_t id;
  int32_t structID;
  uint32_t textID;
};

const BuiltInTaxonomyRow kBuiltInClassifications[] = {
    {-1, 0, 10113},    // "(Unspecified)"
    {-1, 105, 10340},  // "Guided"
    {-2, 105, 10341},  // "Steered"
};

// Category ids -3, -8, -17, -75 and -78 are not used.
const BuiltInTaxonomyRow kBuiltInCategories[] = {
    {-1, 0, 10112},  // "(Unspecified)"
    {-2, 103, 10275},  // "Passenger Car (Small)"
    {-21, 103, 10297},  // "Passenger Car (Large)"
    {-4, 103, 10277},  // "Limousine"
    {-5, 103, 10276},  // "4x4 Car"
    {-6, 103, 10278},  // "Articulated Vehicle Tractor (Small)"
    {-16, 103, 10292},  // "Articulated Vehicle Tractor (Medium)"
    {-7, 103, 10279},  // "Articulated Vehicle Tractor (Large)"
    {-30, 103, 10306},  // "Articulated Vehicle Tractor (Large Sleeper Cab)"
    {-9, 103, 10284},  // "Articulated Vehicle Semi-Trailer"
    {-27, 103, 10302},  // "Tanker Trailer"
    {-28, 103, 10303},  // "Low Loader Trailer"
    {-10, 103, 10285},  // "Refuse / Garbage Truck (Small)"
    {-11, 103, 10286},  // "Boat Trailer"
    {-22, 103, 10301},  // "Caravan / Camper Trailer (Small)"
    {-12, 103, 10287},  // "Caravan / Camper Trailer (Large)"
    {-13, 103, 10288},  // "Articulated Bus Tractor"
    {-14, 103, 10289},  // "Articulated Bus Trailer"
    {-23, 103, 10298},  // "Bus / Coach (Small)"
    {-15, 103, 10290},  // "Bus / Coach (Medium)"
    {-24, 103, 10299},  // "Bus / Coach (Large)"
    {-25, 103, 10300},  // "Bus (Double Decker)"
    {-18, 103, 10293},  // "Drawbar Trailer"
    {-19, 103, 10294},  // "Motorhome"
    {-20, 103, 10295},  // "Rigid Truck (Small)"
    {-26, 103, 10304},  // "Rigid Truck (Large)"
    {-29, 103, 10305},  // "Removals Van"
    {-32, 103, 10308},  // "Excavator"
    {-34, 103, 10307},  // "Refuse / Garbage Truck (Large)"
    {-31, 103, 10309},  // "Fire Tender"
    {-33, 103, 10310},  // "Mobile Crane (Small)"
    {-38, 103, 10315},  // "Mobile Crane (Medium)"
    {-39, 103, 10316},  // "Mobile Crane (Large)"
    {-35, 103, 10311},  // "Tipper (Large)"
    {-36, 103, 10312},  // "Mixer (Medium)"
    {-37, 103, 10313},  // "Passenger Car (Medium)"
    {-40, 103, 10314},  // "Passenger Car (Estate)"
    {-42, 103, 10317},  // "Skip Truck (Small)"
    {-43, 103, 10319},  // "Inspection Platform"
    {-44, 103, 10320},  // "Aircraft Tug (Type 1)"
    {-45, 103, 10321},  // "Forklift Truck (Small)"
    {-46, 103, 10322},  // "Container Straddle Carrier"
    {-47, 103, 10323},  // "London Taxi (Black Cab)"
    {-48, 103, 10324},  // "Ambulance"
    {-49, 103, 10325},  // "Panel Van (Small)"
    {-50, 103, 10326},  // "Milk Float"
    {-51, 103, 10327},  // "Pickup Truck (Small)"
    {-52, 103, 10328},  // "Micro Van"
    {-53, 103, 10329},  // "Car Derived Van"
    {-54, 103, 10330},  // "Car Transporter (Drawbar Type) Tractor"
    {-55, 103, 10331},  // "Car Transporter (Drawbar Type) Trailer"
    {-56, 103, 10332},  // "Car Transporter Semi-Trailer"
    {-41, 103, 10318},  // "Dumper Truck (Large)"
    {-80, 103, 10764},  // "Dumper Truck (Oversize)"
    {-58, 103, 10336},  // "Flatbed Semi-Trailer"
    {-57, 103, 10335},  // "Wheelchair"
    {-59, 103, 10398},  // "Passenger Aircraft (Medium)"
    {-60, 103, 10399},  // "Passenger Aircraft (Large)"
    {-61, 103, 10400},  // "Light Rail Unit Front (Single Front Bogie)"
    {-62, 103, 10401},  // "Light Rail Unit Front (Front and Rear Bogies)"
    {-63, 103, 10402},  // "Light Rail Unit Back (Single Rear Bogie)"
    {-64, 103, 10403},  // "Light Rail Unit Back (Front and Rear Bogies)"
    {-65, 103, 10406},  // "Light Rail Unit Intermediate (Suspended)"
    {-66, 103, 10404},  // "Light Rail Unit Intermediate (Single Front Bogie)"
    {-67, 103, 10405},  // "Light Rail Unit Intermediate (Single Rear Bogie)"
    {-68, 103, 10409},  // "Light Rail Unit Intermediate (Front and Rear Bogies)"
    {-69, 103, 10413},  // "Rigid Tanker"
    {-70, 103, 10417},  // "Land Rover"
    {-71, 103, 10675},  // "Mobility Scooter"
    {-72, 103, 10681},  // "Farm Tractor"
    {-73, 103, 10682},  // "Ambulance (US Style)"
    {-74, 103, 10684},  // "School Bus"
    {-76, 103, 10683},  // "Tipper (Medium)"
    {-77, 103, 10761},  // "Fire Truck"
    {-79, 103, 10763},  // "People Carrier (MPV)"
    {-81, 103, 10765},  // "Articulated Hauler Tractor"
    {-83, 103, 10189},  // "Wind Farm Tower Trailer"
    {-82, 103, 10766},  // "Articulated Hauler Trailer"
    {-84, 103, 11126},  // "Lowboy Trailer"
    {-85, 103, 11127},  // "Lowboy Dolly"
    {-86, 103, 10239},  // "Flatbed Load Carrier"
    {-87, 103, 10744},  // "Baggage Trailer (Small)"
    {-88, 103, 10745},  // "Baggage Tug (Type 1)"
    {-89, 103, 10746},  // "Aircraft Tug (Type 2)"
    {-90, 103, 10747},  // "Aircraft Fuel Tanker"
    {-91, 103, 10748},  // "Aircraft Ground Power Unit (Small)"
    {-92, 103, 10749},  // "Pallet Dolly"
    {-93, 103, 10750},  // "Aircraft Jet Starter"
    {-94, 103, 10751},  // "Baggage Tug (Type 2)"
    {-95, 103, 10752},  // "Aircraft Tug (Type 3)"
    {-1, 105, 10342},  // "Rail wheels"
    {-2, 105, 10343},  // "Generic tired wheels"
    {-3, 105, 10679},  // "Truck wheels"
    {-4, 105, 10678},  // "Car wheels"
    {-5, 105, 10677},  // "Aircraft wheels"
    {-6, 105, 10680},  // "Go-kart wheels"
};

const BuiltInTaxonomyRow kBuiltInTypes[] = {
    {-1, 101, 10092},  // "(Unspecified)"
    {-4, 102, 10116},  // "Passenger car"
    {-7, 102, 10249},  // "Car and trailer"
    {-8, 102, 10250},  // "Small van"
    {-2, 102, 10114},  // "Articulated vehicle"
    {-3, 102, 10115},  // "Rigid vehicle"
    {-5, 102, 10117},  // "Aircraft"
    {-6, 102, 10118},  // "Road train"
    {-11, 102, 10251},  // "Fork lift truck"
    {-9, 102, 10252},  // "Bus"
    {-10, 102, 10253},  // "Articulated bus"
    {-12, 102, 10266},  // "Large van"
    {-13, 102, 10267},  // "Mobile crane"
    {-14, 102, 10268},  // "Excavator"
    {-16, 102, 10269},  // "Refuse vehicle"
    {-17, 102, 10270},  // "Tipper"
    {-18, 102, 10345},  // "Tram"
    {-19, 102, 10767},  // "Helicopter"
    {-1, 103, 10027},  // "Tractor (with driver controlled steering)"
    {-2, 103, 10028},  // "Trailer (no driver-controlled steering)"
    {-4, 103, 10094},  // "Tractor used as Trailer"
    {-3, 103, 10029},  // "Suspended unit (no wheels)"
    {-6, 103, 10334},  // "Tram / guided unit (no steering)"
    {-5, 103, 10107},  // "Towbar"
    {-21, 105, 10030},  // "Ackerman (axles fixed, wheels turn)"
    {-23, 105, 10033},  // "Fixed"
    {-25, 105, 10034},  // "Drawbar (common axle pivot)"
    {-22, 105, 10031},  // "Bogie (common axle pivot)"
    {-30, 105, 10407},  // "Tandem bogies (multiple pivots)"
    {-32, 105, 10418},  // "Drawbar (axles fixed, wheels turn)"
    {-26, 105, 10035},  // "Nosewheel (common axle pivot)"
    {-29, 105, 10392},  // "Undercarriage (fixed)"
    {-33, 105, 10419},  // "Undercarriage (Ackerman turning)"
    {-31, 105, 10408},  // "Pendel axles (side-by-side bogies)"
    {-1, 106, 10087},  // "Generic"
    {-2, 106, 10088},  // "Kingpin / 5th Wheel"
    {-3, 106, 10089},  // "Towball / Towhook"
    {-4, 106, 10337},  // "Active steerable coupling"
    {-2, 108, 10254},  // "Body outline (plan)"
    {-13, 108, 10396},  // "Body detail (plan)"
    {-5, 108, 10255},  // "Load outline (plan)"
    {-11, 108, 10333},  // "Pantograph"
    {-6, 108, 10256},  // "Jet exhaust temperature contours"
    {-7, 108, 10257},  // "Jet exhaust velocity contours"
    {-9, 108, 10259},  // "Field of vision"
    {-8, 108, 10258},  // "Noise contour"
    {-12, 108, 10339},  // "Legacy Servicing Points"
    {-24, 108, 10676},  // "Legacy servicing vehicles"
    {-4, 108, 10264},  // "Body outline (side elevation)"
    {-21, 108, 10261},  // "User Defined 1"
    {-22, 108, 10262},  // "User Defined 2"
    {-23, 108, 10263},  // "User Defined 3"
    {-41, 107, 10090},  // "Rectangle"
    {-42, 107, 10091},  // "Line"
    {-43, 107, 10260},  // "Circle"
    {-44, 107, 10265},  // "Circular arc"
    {-45, 107, 10296},  // "Arc Segment (e.g. field of vision)"
    {-54, 107, 10344},  // "Text"
    {-51, 107, 10271},  // "Stretch line (front)"
    {-52, 107, 10272},  // "Stretch line (middle)"
    {-53, 107, 10273},  // "Stretch line (rear)"
    {-57, 107, 10410},  // "Stretch line (upper)"
    {-58, 107, 10411},  // "Stretch line (lower)"
    {-46, 107, 10394},  // "Tram or rail car body"
    {-55, 107, 10395},  // "Aircraft body"
    {-59, 107, 10671},  // "Tractor Body"
    {-60, 107, 10672},  // "Jet blast contour"
    {-61, 107, 10673},  // "Wing mirror"
};

// Unit features -1, -2, -4 and -5 are the unit datums; the axle features the wheel placements.
const BuiltInTaxonomyRow kBuiltInFeatures[] = {
    {-1, 103, 10096},  // "Front Primary Axle 1"
    {-2, 103, 10097},  // "Front Coupling"
    {-4, 103, 10099},  // "Rear Primary Axle 1"
    {-5, 103, 10100},  // "Rear Coupling"
    {-41, 104, 10102},  // "At ends of axle"
    {-42, 104, 10103},  // "Evenly spaced"
    {-46, 104, 10393},  // "At specified spacing"
    {-101, 0, 10105},  // "Center of Gravity"
    {-121, 109, 10111},  // "Front Axles"
    {-122, 109, 10108},  // "Rear Axles"
    {-123, 109, 10109},  // "Front Coupling"
    {-124, 109, 10110},  // "Rear Coupling"
};

const ComponentHeader kNoHead{};

// The shared block of the DB module, or null.
GlobalVariables *Block() { return DBGlobals(); }

template <typename Row>
Row *FirstRow(const LinkedList &list) {
  return static_cast<Row *>(list.Head);
}

// The library a row belongs to: its head's library, else its owner when that is a library.
LibraryFileDetails *LibraryOfRow(const void *row) {
  const ComponentHeader *head = RowHead(row);
  if (head->Library) return head->Library;
  void *owner = RecordHeader(row)->Owner;
  if (owner && RecordHeader(owner)->StructID == STRUCTID_LibraryFileDetails)
    return static_cast<LibraryFileDetails *>(owner);
  return nullptr;
}

int32_t NextRowID(LibraryFileDetails *library) { return ++library->CurrentIDCounter; }

void StampHead(LibraryFileDetails *library, ComponentHeader *head) {
  head->DateStamp = GetDateStamp();
  head->TimeStamp = GetTimeStamp();
  if (library) head->UserID = library->CurrentUserID;
}

// The part every write-back of a head shares: library, deleted flag, user and stamps.
void UpdateHeadIdentity(LibraryFileDetails *library, const ComponentHeader *source, ComponentHeader *destination) {
  destination->Library = library;
  destination->Deleted = source->Deleted;
  StampHead(library, destination);
}

// The four taxonomy ids and the status (copying where they differ is copying them all).
void UpdateHeadIDs(const ComponentHeader *source, ComponentHeader *destination) {
  destination->CategoryID = source->CategoryID;
  destination->ClassificationID = source->ClassificationID;
  destination->TypeID = source->TypeID;
  destination->Status = source->Status;
}

// The eight texts of a full head, in field order.
sChar **HeadText(ComponentHeader *head, int i) {
  sChar **texts[] = {&head->Name,  &head->Description, &head->Source, &head->Notes, &head->PictureFilename,
                     &head->PlanPictureFilename, &head->ElevationPictureFilename, &head->WebSite};
  return texts[i];
}
const sChar *HeadText(const ComponentHeader *head, int i) { return *HeadText(const_cast<ComponentHeader *>(head), i); }
constexpr int kHeadTexts = 8;

// A built-in text cut to the 250 units a taxonomy text may hold.
void TaxonomyText(uint32_t textID, char16_t (&text)[kTaxonomyTextUnits]) {
  text[0] = 0;
  GetPNCoreString(textID, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
}

// Texts of the rows whose text is held in the row itself.
bool SameText(const char16_t *a, const char16_t *b) { return WStrICmp(a, b) == 0; }

// The first row of a table with this id that is not deleted.
template <typename Row>
Row *FindByID(LibraryFileDetails *library, LinkedList LibraryFileDetails::*list, int32_t id) {
  if (!library) return nullptr;
  for (Row *row = FirstRow<Row>(library->*list); row; row = NextRecord(row))
    if (!row->General.Deleted && row->General.ID == id) return row;
  return nullptr;
}

// Classifications and categories keep their text in the row, so they share one matching rule.
template <typename Row>
int32_t FindMatchingHeldText(LibraryFileDetails *library, LinkedList LibraryFileDetails::*list, const Row *row) {
  if (!row) return 0;
  if (row->General.ID < 1) return row->General.ID;
  if (!library) return 0;
  for (Row *r = FirstRow<Row>(library->*list); r; r = NextRecord(r))
    if (!r->General.Deleted && r->RelatedStructID == row->RelatedStructID && SameText(r->Text, row->Text))
      return r->General.ID;
  return 0;
}

template <typename Row>
int32_t GetMatchingHeldText(LibraryFileDetails *library, LinkedList LibraryFileDetails::*list, int16_t structID,
                            const Row *row) {
  if (!row) return 0;
  int32_t id = FindMatchingHeldText(library, list, row);
  if (id || !library) return id;
  Row *added = static_cast<Row *>(ALLOCATE_RECORD(structID, int32_t(sizeof(Row))));
  if (!added) return 0;
  added->Header.Owner = library;
  added->General.ID = NextRowID(library);
  added->RelatedStructID = row->RelatedStructID;
  WStrCpy(added->Text, kTaxonomyTextUnits, row->Text);
  AddToLList(added, &(library->*list));
  return added->General.ID;
}

template <typename Row>
bool HeldTextRowsMatch(Row *a, Row *b) {
  return a && b && a->RelatedStructID == b->RelatedStructID && SameText(a->Text, b->Text);
}

// Adds the rows of a built-in table whose rows keep their text in the row.
template <typename Row, size_t N>
int32_t AddHeldTextRows(LibraryFileDetails *library, LinkedList LibraryFileDetails::*list, int16_t structID,
                        const BuiltInTaxonomyRow (&table)[N]) {
  if (!library) return -1;
  for (const BuiltInTaxonomyRow &t : table) {
    Row *row = static_cast<Row *>(ALLOCATE_RECORD(structID, int32_t(sizeof(Row))));
    if (!row) return -1;
    row->Header.Owner = library;
    row->General.Library = library;
    AddToLList(row, &(library->*list));
    row->General.ID = t.id;
    row->RelatedStructID = t.structID;
    TaxonomyText(t.textID, row->Text);
  }
  return 1;
}

// Adds the rows of a built-in table whose rows hold their text as an sChar.
template <typename Row, size_t N>
int32_t AddsCharTextRows(LibraryFileDetails *library, LinkedList LibraryFileDetails::*list, int16_t structID,
                         const BuiltInTaxonomyRow (&table)[N]) {
  if (!library) return -1;
  for (const BuiltInTaxonomyRow &t : table) {
    Row *row = static_cast<Row *>(ALLOCATE_RECORD(structID, int32_t(sizeof(Row))));
    if (!row) return -1;
    row->Header.Owner = library;
    row->General.Library = library;
    AddToLList(row, &(library->*list));
    row->General.ID = t.id;
    row->RelatedStructID = t.structID;
    char16_t text[kTaxonomyTextUnits];
    TaxonomyText(t.textID, text);
    CopyTosChar(SCHAR_TAG, &row->Text, text);
  }
  return 1;
}

void DropUserData(void *record) {
  User *user = static_cast<User *>(record);
  DropComponentHeaderText(&user->General);
  DropsChar(&user->Password);
}

User *NewDefaultUser(void *head, void *tail, void *owner, int32_t id, const char16_t *name, int32_t level) {
  User *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
  if (!user) return nullptr;
  user->Header.Owner = owner;
  user->General.ID = id;
  user->General.UserID = id;
  user->General.DateStamp = GetDateStamp();
  user->General.TimeStamp = GetTimeStamp();
  if (name) CopyTosChar(SCHAR_TAG, &user->General.Name, name);
  user->AccessLevel = level;
  AddToList(user, head, tail);
  return user;
}

CG *LoadBlock(const LibraryRowKind &kind, void *row) {
  return kind.CGOffset > 0 ? reinterpret_cast<CG *>(static_cast<char *>(row) + kind.CGOffset) : nullptr;
}
const CG *LoadBlock(const LibraryRowKind &kind, const void *row) {
  return LoadBlock(kind, const_cast<void *>(row));
}

int32_t AbsoluteSize(int32_t size) { return size < 0 ? -size : size; }

}  // namespace

int32_t GetDateStamp() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return int32_t(now.wYear) * 10000 + int32_t(now.wMonth) * 100 + int32_t(now.wDay);
}

int32_t GetTimeStamp() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  int32_t counter = 0;
  GlobalVariables *gv = Block();
  if (gv) {
    int32_t &shared = GVInt32(gv, kTimeStampCounterOffset);
    counter = shared;
    ++shared;
    if (shared > 9900) shared = 0;
  }
  return (int32_t(now.wHour) * 100 + int32_t(now.wMinute)) * 10000 + counter;
}

int32_t SetRowUpdateStamps(LibraryFileDetails *library, void *row, int32_t mode) {
  if (!row) return -1;
  ComponentHeader *head = RowHead(row);
  if (head->Library && library && head->Library != library) return -1;
  if (!head->Library && !library) return -1;
  LibraryFileDetails *lib = library ? library : head->Library;
  if (mode == ROW_STAMP_RELEASE) {
    --head->UseCounter;
    if (head->UseCounter > 0) return 1;
  }
  StampHead(lib, head);
  if (mode == ROW_STAMP_RELEASE) {
    head->Deleted = 1;
  } else if (mode == ROW_STAMP_NEW) {
    if (!head->Library) head->Library = lib;
    if (head->ID == 0) head->ID = NextRowID(lib);
  }
  return 1;
}

ObjectClassification *FindClassificationStruct(LibraryFileDetails *library, int32_t id) {
  return FindByID<ObjectClassification>(library, &LibraryFileDetails::Classifications, id);
}

ObjectCategory *FindCategoryStruct(LibraryFileDetails *library, int32_t id) {
  return FindByID<ObjectCategory>(library, &LibraryFileDetails::Categories, id);
}

ObjectType *FindTypeStruct(LibraryFileDetails *library, int32_t structID, int32_t id) {
  if (!library) return nullptr;
  for (ObjectType *row = FirstRow<ObjectType>(library->Types); row; row = NextRecord(row))
    if (!row->General.Deleted && row->General.ID == id && row->RelatedStructID == structID) return row;
  return nullptr;
}

Feature *FindFeatureStruct(LibraryFileDetails *library, int32_t id) {
  return FindByID<Feature>(library, &LibraryFileDetails::Features, id);
}

int32_t FindMatchingClassificationID(LibraryFileDetails *library, const ObjectClassification *row) {
  return FindMatchingHeldText(library, &LibraryFileDetails::Classifications, row);
}

int32_t FindMatchingCategoryID(LibraryFileDetails *library, const ObjectCategory *row) {
  return FindMatchingHeldText(library, &LibraryFileDetails::Categories, row);
}

int32_t FindMatchingTypeID(LibraryFileDetails *library, const ObjectType *row) {
  if (!row) return 0;
  if (row->General.ID < 1) return row->General.ID;
  if (!library) return 0;
  for (ObjectType *r = FirstRow<ObjectType>(library->Types); r; r = NextRecord(r))
    if (!r->General.Deleted && r->RelatedStructID == row->RelatedStructID && CompairsChars(r->Text, row->Text) == 0)
      return r->General.ID;
  return 0;
}

int32_t GetMatchingClassificationID(LibraryFileDetails *library, const ObjectClassification *row) {
  return GetMatchingHeldText(library, &LibraryFileDetails::Classifications, STRUCTID_ObjectClassification, row);
}

int32_t GetMatchingCategoryID(LibraryFileDetails *library, const ObjectCategory *row) {
  return GetMatchingHeldText(library, &LibraryFileDetails::Categories, STRUCTID_ObjectCategory, row);
}

int32_t GetMatchingTypeID(LibraryFileDetails *library, const ObjectType *row) {
  if (!row) return 0;
  int32_t id = FindMatchingTypeID(library, row);
  if (id || !library) return id;
  ObjectType *added = static_cast<ObjectType *>(ALLOCATE_RECORD(STRUCTID_ObjectType, int32_t(sizeof(ObjectType))));
  if (!added) return 0;
  added->Header.Owner = library;
  added->General.ID = NextRowID(library);
  added->RelatedStructID = row->RelatedStructID;
  CopysChars(SCHAR_TAG, &added->Text, row->Text);
  AddToLList(added, &library->Types);
  return added->General.ID;
}

bool ClassificationsMatch(LibraryFileDetails *libraryA, int32_t idA, LibraryFileDetails *libraryB, int32_t idB) {
  if (idA == idB && idA < 1) return true;
  return HeldTextRowsMatch(FindClassificationStruct(libraryA, idA), FindClassificationStruct(libraryB, idB));
}

bool CategoriesMatch(LibraryFileDetails *libraryA, int32_t idA, LibraryFileDetails *libraryB, int32_t idB) {
  if (idA == idB && idA < 1) return true;
  return HeldTextRowsMatch(FindCategoryStruct(libraryA, idA), FindCategoryStruct(libraryB, idB));
}

bool TypesMatch(LibraryFileDetails *libraryA, int32_t idA, LibraryFileDetails *libraryB, int32_t idB,
                int32_t structID) {
  if (idA == idB && idA < 1) return true;
  ObjectType *a = FindTypeStruct(libraryA, structID, idA);
  ObjectType *b = FindTypeStruct(libraryB, structID, idB);
  return a && b && a->RelatedStructID == b->RelatedStructID && CompairsChars(a->Text, b->Text) == 0;
}

void TranslateTaxonomyIDs(LibraryFileDetails *source, LibraryFileDetails *destination, ComponentHeader *head,
                          int32_t typeStructID) {
  if (!head) return;
  if (head->CategoryID > 0)
    head->CategoryID = GetMatchingCategoryID(destination, FindCategoryStruct(source, head->CategoryID));
  if (head->ClassificationID > 0)
    head->ClassificationID =
        GetMatchingClassificationID(destination, FindClassificationStruct(source, head->ClassificationID));
  if (head->TypeID > 0)
    head->TypeID = GetMatchingTypeID(destination, FindTypeStruct(source, typeStructID, head->TypeID));
}

int32_t GetTypeText(int32_t typeID, int32_t structID, char16_t *buffer, int32_t bufferBytes, int32_t *textID) {
  for (const BuiltInTaxonomyRow &t : kBuiltInTypes) {
    if (t.id != typeID || (structID != 0 && t.structID != structID)) continue;
    if (textID) *textID = int32_t(t.textID);
    if (buffer) GetPNCoreString(t.textID, buffer, bufferBytes, nullptr, nullptr, nullptr, nullptr);
    return 1;
  }
  return -1;
}

int32_t CopyLibraryGeneralData(LibraryFileDetails *destination, LibraryFileDetails *source) {
  if (!destination || !source) return 1;
  for (ObjectCategory *row = FirstRow<ObjectCategory>(source->Categories); row; row = NextRecord(row))
    if (!row->General.Deleted) GetMatchingCategoryID(destination, row);
  for (ObjectClassification *row = FirstRow<ObjectClassification>(source->Classifications); row;
       row = NextRecord(row))
    if (!row->General.Deleted) GetMatchingClassificationID(destination, row);
  return 1;
}

int32_t CloneComponentHeaderText(ComponentHeader *destination, const ComponentHeader *source) {
  if (!destination) return 1;
  if (!source) source = &kNoHead;
  for (int i = 0; i < kHeadTexts; ++i) CopyListStructsChars(SCHAR_TAG, HeadText(destination, i), HeadText(source, i));
  return 1;
}

int32_t CopyComponentHeaderText(ComponentHeader *destination, const ComponentHeader *source) {
  if (!destination) return 1;
  if (!source) source = &kNoHead;
  for (int i = 0; i < kHeadTexts; ++i) CopysChars(SCHAR_TAG, HeadText(destination, i), HeadText(source, i));
  return 1;
}

int32_t DropComponentHeaderText(ComponentHeader *head) {
  if (!head) return 1;
  for (int i = 0; i < kHeadTexts; ++i) DropsChar(HeadText(head, i));
  return 1;
}

bool CompareComponentHeaderText(const ComponentHeader *a, const ComponentHeader *b) {
  if (!a) a = &kNoHead;
  if (!b) b = &kNoHead;
  for (int i = 0; i < kHeadTexts; ++i)
    if (CompairsChars(HeadText(a, i), HeadText(b, i)) != 0) return false;
  return true;
}

int32_t UpdateComponentHeader(LibraryFileDetails *library, const ComponentHeader *source,
                              ComponentHeader *destination, int32_t newRow) {
  if (!source || !destination) return 1;
  UpdateHeadIdentity(library, source, destination);
  sChar **texts[] = {&destination->Name, &destination->Description, &destination->Notes, &destination->Source};
  const sChar *sources[] = {source->Name, source->Description, source->Notes, source->Source};
  // Texts that differ only in letter case differ here: an edit that only changes case is written back.
  for (int i = 0; i < 4; ++i)
    if (newRow || WStrCmp(sCharPtr(*texts[i]), sCharPtr(sources[i])) != 0) CopysChars(SCHAR_TAG, texts[i], sources[i]);
  UpdateHeadIDs(source, destination);
  return 1;
}

int32_t UpdateComponentHeaderIDs(LibraryFileDetails *library, const ComponentHeader *source,
                                 ComponentHeader *destination, int32_t) {
  if (!source || !destination) return 1;
  UpdateHeadIdentity(library, source, destination);
  UpdateHeadIDs(source, destination);
  return 1;
}

int32_t UpdateComponentHeaderStamps(LibraryFileDetails *library, const ComponentHeader *source,
                                    ComponentHeader *destination, int32_t) {
  if (!source || !destination) return 1;
  ++destination->UseCounter;
  UpdateHeadIdentity(library, source, destination);
  return 1;
}

int32_t UpdateComponentCG(const CG *source, CG *destination, int32_t) {
  if (source && destination) *destination = *source;
  return 1;
}

int32_t AddDefaultClassifications(LibraryFileDetails *library) {
  return AddHeldTextRows<ObjectClassification>(library, &LibraryFileDetails::Classifications,
                                               STRUCTID_ObjectClassification, kBuiltInClassifications);
}

int32_t AddDefaultCategories(LibraryFileDetails *library) {
  return AddHeldTextRows<ObjectCategory>(library, &LibraryFileDetails::Categories, STRUCTID_ObjectCategory,
                                         kBuiltInCategories);
}

int32_t AddDefaultTypes(LibraryFileDetails *library) {
  return AddsCharTextRows<ObjectType>(library, &LibraryFileDetails::Types, STRUCTID_ObjectType, kBuiltInTypes);
}

int32_t AddDefaultFeatures(LibraryFileDetails *library) {
  return AddsCharTextRows<Feature>(library, &LibraryFileDetails::Features, STRUCTID_Feature, kBuiltInFeatures);
}

int32_t AddDefaultUserToUsersTable(void *head, void *tail, void *owner, int32_t reducedAccess) {
  if (!head || !tail) return -1;
  if (!NewDefaultUser(head, tail, owner, -1, u"KRVN", kLibraryFullAccess)) return -1;
  NewDefaultUser(head, tail, owner, 1, nullptr, reducedAccess ? 1 : kLibraryFullAccess);
  return 1;
}

int32_t ReleaseUserList(User *first) {
  ReleaseListMemory(first, DropUserData, __FILE__, __LINE__);
  return 1;
}

void *FindRowStruct(LibraryFileDetails *library, const LibraryRowKind &kind, int32_t id) {
  if (!library) return nullptr;
  for (void *row = (library->*kind.List).Head; row; row = RecordHeader(row)->Next)
    if (!RowHead(row)->Deleted && RowHead(row)->ID == id) return row;
  return nullptr;
}

void *CreateRow(LibraryFileDetails *library, const LibraryRowKind &kind) {
  if (!library) return nullptr;
  void *row = ALLOCATE_RECORD(kind.StructID, kind.RecordSize);
  if (!row) return nullptr;
  RowHead(row)->ID = NextRowID(library);
  RecordHeader(row)->Owner = library;
  AddToLList(row, &(library->*kind.List));
  return row;
}

void *FindMatchingRow(LibraryFileDetails *library, const LibraryRowKind &kind, const void *record) {
  if (!library || !record) return nullptr;
  for (void *row = (library->*kind.List).Head; row; row = RecordHeader(row)->Next)
    if (!RowHead(row)->Deleted && kind.Equal(library, row, record)) return row;
  return nullptr;
}

int32_t FindMatchingRowID(LibraryFileDetails *library, const LibraryRowKind &kind, const void *record) {
  void *row = FindMatchingRow(library, kind, record);
  return row ? RowHead(row)->ID : 0;
}

int32_t CloneRow(const LibraryRowKind &kind, const void *source, LibraryFileDetails *destination, void **out,
                 int32_t match, int32_t rename) {
  if (out) *out = nullptr;
  if (!source || !destination) return -1;
  const ComponentHeader *from = RowHead(source);
  if (match && !rename) {
    if (void *equal = FindMatchingRow(destination, kind, source)) {
      RowHead(equal)->PreviousID = from->ID;
      if (out) *out = equal;
      return 1;
    }
  }
  void *copy = ALLOCATE_RECORD(kind.StructID, kind.RecordSize);
  if (!copy) return -1;
  // A whole-record copy needs both records of one size; a record of another size is not of this kind.
  if (AbsoluteSize(RecordHeader(copy)->AllocatedSize) != AbsoluteSize(RecordHeader(source)->AllocatedSize)) {
    RELEASE_RECORD(copy);
    return -1;
  }
  CopyListStruct(copy, source);
  ComponentHeader *head = RowHead(copy);
  if (kind.HeadForm == HEAD_FULL) CloneComponentHeaderText(head, from);
  if (kind.CloneOwnData) kind.CloneOwnData(copy, source);
  if (rename && kind.HeadForm == HEAD_FULL) {
    char16_t copyOf[kTaxonomyTextUnits];
    copyOf[0] = 0;
    GetPNCoreString(10416, copyOf, int32_t(sizeof copyOf), nullptr, nullptr, nullptr, nullptr);
    sChar *name = nullptr;
    CopyTosChar(SCHAR_TAG, &name, copyOf);
    AddTosChar(SCHAR_TAG, &name, u" ");
    AddTosChar(SCHAR_TAG, &name, sCharPtr(from->Name));
    DropsChar(&head->Name);
    head->Name = name;
  }
  RecordHeader(copy)->Owner = destination;
  AddToLList(copy, &(destination->*kind.List));
  head->Library = destination;
  head->PreviousID = from->ID;
  StampHead(destination, head);
  head->ID = NextRowID(destination);
  LibraryFileDetails *origin = LibraryOfRow(source);
  if (origin != destination && kind.HeadForm != HEAD_MINIMAL)
    TranslateTaxonomyIDs(origin, destination, head, kind.TypeStructID);
  if (out) *out = copy;
  return 1;
}

void *GetUpdatedRow(const LibraryRowKind &kind, LibraryFileDetails *library, const void *edited, int32_t *id) {
  if (id) *id = 0;
  if (!edited || !library) return nullptr;
  const ComponentHeader *from = RowHead(edited);
  void *chosen = nullptr;
  int32_t newRow = 0;
  if (from->ID) {
    if (void *own = FindRowStruct(library, kind, from->ID)) {
      // Sound behaviour: a row rewritten in place keeps its use count, because the edited object still
      // maps it; taking that use off would let a later release delete a row that is in use.
      if (RowHead(own)->UseCounter <= 1)
        chosen = own;
      else
        --RowHead(own)->UseCounter;
    }
  }
  if (!chosen) {
    if (void *equal = FindMatchingRow(library, kind, edited)) {
      ++RowHead(equal)->UseCounter;
      chosen = equal;
    } else {
      chosen = CreateRow(library, kind);
      if (!chosen) return nullptr;
      RowHead(chosen)->UseCounter = 1;
      newRow = 1;
    }
  }
  ComponentHeader *head = RowHead(chosen);
  switch (kind.HeadForm) {
    case HEAD_FULL: UpdateComponentHeader(library, from, head, newRow); break;
    case HEAD_SHORT: UpdateComponentHeaderIDs(library, from, head, newRow); break;
    case HEAD_MINIMAL: UpdateHeadIdentity(library, from, head); break;
  }
  if (kind.UpdateOwnFields) kind.UpdateOwnFields(library, chosen, edited, newRow);
  if (CG *load = LoadBlock(kind, chosen)) UpdateComponentCG(LoadBlock(kind, edited), load, newRow);
  if (id) *id = head->ID;
  return chosen;
}
