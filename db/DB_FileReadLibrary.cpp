/*
** The vehicle library body and the Library record (see DB_FileReadLibrary.h): the body around the
** record, the header, the rows table by table, the dispatch of rows on reading and the repairs after
** a read.
*/
#include "db/DB_FileReadLibrary.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_MAIN.h"
#include "db/DB_OBJATTRIB.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_ROWS.h"
#include "db/DB_UNITS.h"
#include "drv/DRV_SPINEVH.h"

#include <iterator>
#include <vector>

namespace {

inline bool Ok(int32_t status) { return status == STREAM_OK; }
inline int64_t Version(ReadStreamDetails *stream) { return StreamDataVersion(stream); }

constexpr int32_t kLibraryObjectType = STRUCTID_LibraryFileDetails;  // 100
constexpr int32_t kObjectAttribType = 120;
constexpr int64_t kCheckLongsFrom = 420;        // also VehicleTypes and the users table rule
constexpr int64_t kPilotLocationsBefore = 601;  // older data get their pilot locations repaired
constexpr int64_t kRegionFrom = 701;
constexpr int64_t kLibraryNotesBefore = 80300;
constexpr int64_t kLibraryGUIDFrom = 180133;
constexpr int32_t kWheelTypesBeforeDBFileVersion = 80400;

// Where a row of each stored type goes.
struct RowTable {
  int32_t Type;
  int32_t RecordSize;
  LinkedList LibraryFileDetails::*Table;
  bool HasHead;  // starts with a ComponentHeader (an id to raise the change counter to)
};
const RowTable kRowTables[] = {
    {STRUCTID_VehicleGroup, int32_t(sizeof(VehicleGroup)), &LibraryFileDetails::VehicleGroups, true},
    {STRUCTID_Vehicle, int32_t(sizeof(Vehicle)), &LibraryFileDetails::Vehicles, true},
    {STRUCTID_Unit, int32_t(sizeof(Unit)), &LibraryFileDetails::Units, true},
    {STRUCTID_Axle, int32_t(sizeof(Axle)), &LibraryFileDetails::Axles, true},
    {STRUCTID_AxleGroup, int32_t(sizeof(AxleGroup)), &LibraryFileDetails::AxleGroups, true},
    {STRUCTID_Coupling, int32_t(sizeof(Coupling)), &LibraryFileDetails::Couplings, true},
    {STRUCTID_Shape, int32_t(sizeof(Shape)), &LibraryFileDetails::Shapes, true},
    {STRUCTID_ShapeGroup, int32_t(sizeof(ShapeGroup)), &LibraryFileDetails::ShapeGroups, true},
    {STRUCTID_Linkage, int32_t(sizeof(Linkage)), &LibraryFileDetails::Linkages, true},
    {STRUCTID_ObjectType, int32_t(sizeof(ObjectType)), &LibraryFileDetails::Types, true},
    {STRUCTID_ObjectClassification, int32_t(sizeof(ObjectClassification)), &LibraryFileDetails::Classifications, true},
    {STRUCTID_ObjectCategory, int32_t(sizeof(ObjectCategory)), &LibraryFileDetails::Categories, true},
    {STRUCTID_Feature, int32_t(sizeof(Feature)), &LibraryFileDetails::Features, true},
    {STRUCTID_User, int32_t(sizeof(User)), &LibraryFileDetails::Users, true},
    {STRUCTID_ObjectMapEntry, int32_t(sizeof(ObjectMapEntry)), &LibraryFileDetails::ObjectMap, true},
    {STRUCTID_Vertex, VertexBlockSize(1), &LibraryFileDetails::Vertices, false},
};

const RowTable *FindRowTable(int32_t type) {
  for (const RowTable &table : kRowTables)
    if (table.Type == type) return &table;
  return nullptr;
}

// True when the table holds a row of row's id other than row itself.
template <typename T>
bool HasOtherRowWithID(const LinkedList &table, const T *row) {
  for (const T *other = static_cast<const T *>(table.Head); other; other = NextRecord(other))
    if (other != row && other->General.ID == row->General.ID) return true;
  return false;
}

// A row read again that a library already holds (a built-in type or feature) is dropped.
template <typename T>
void DropIfDuplicate(LinkedList &table, T *row) {
  if (!HasOtherRowWithID(table, row)) return;
  DropsChar(&row->Text);
  RemoveFromList(row);
  RELEASE_RECORD(row);
}

template <typename T, typename W>
void WriteTable(WriteStreamDetails *stream, const char16_t *key, const LinkedList &table, W writer) {
  for (const T *row = static_cast<const T *>(table.Head); row && Ok(stream->Status); row = NextRecord(row))
    writer(stream, key, row);
}

// The top-level nodes in table order (the root's sibling chain runs in reverse table order).
std::vector<ObjectMapEntry *> TopLevelNodes(LibraryFileDetails *library) {
  std::vector<ObjectMapEntry *> nodes;
  for (ObjectMapEntry *node = library->RootFirstChild; node; node = node->NextSibling) nodes.push_back(node);
  return std::vector<ObjectMapEntry *>(nodes.rbegin(), nodes.rend());
}

}  // namespace

// ---- Writing -------------------------------------------------------------------------------------------------

int32_t WriteLibraryToStream(WriteStreamDetails *stream, const char16_t *key, LibraryFileDetails *library) {
  if (!library) return stream->Status = STREAM_Error;
  if (library->ObjectMapStamp != library->CurrentIDCounter) ValidateObjectMap(library);

  WriteGeneralDetailsToStream(stream, u"General", &library->General);
  WriteLongToStream(stream, u"DBFileVersion", library->DBFileVersion);
  WritesCharToStream(stream, u"GUID", library->GUID);
  WritesCharToStream(stream, u"IDCode", library->IDCode);
  WriteLongToStream(stream, u"Version", library->Version);
  WriteLongToStream(stream, u"CurrentIDCounter", library->CurrentIDCounter);
  WriteLongToStream(stream, u"VehicleTypes", library->VehicleTypes);
  WriteLongToStream(stream, u"Region", library->Region);

  WriteTable<Axle>(stream, key, library->Axles, WriteAxleToStream);
  WriteTable<AxleGroup>(stream, key, library->AxleGroups, WriteAxleGroupToStream);
  WriteTable<ObjectCategory>(stream, key, library->Categories, WriteCategoryToStream);
  WriteTable<ObjectClassification>(stream, key, library->Classifications, WriteClassificationToStream);
  WriteTable<Coupling>(stream, key, library->Couplings, WriteCouplingToStream);
  WriteTable<Feature>(stream, key, library->Features, WriteFeatureToStream);
  WriteTable<Linkage>(stream, key, library->Linkages, WriteLinkageToStream);
  if (library->ObjectMapStamp == library->CurrentIDCounter) {
    for (ObjectMapEntry *node : TopLevelNodes(library)) {
      if (!Ok(stream->Status)) break;
      WriteObjectMapEntryToStream(stream, key, node);
    }
  } else {
    WriteTable<ObjectMapEntry>(stream, key, library->ObjectMap,
                               [](WriteStreamDetails *s, const char16_t *, const ObjectMapEntry *e) {
                                 return WriteFlatObjectMapEntryToStream(s, e);
                               });
  }
  WriteTable<Shape>(stream, key, library->Shapes, WriteShapeToStream);
  WriteTable<ShapeGroup>(stream, key, library->ShapeGroups, WriteShapeGroupToStream);
  WriteTable<ObjectType>(stream, key, library->Types, WriteObjectTypeToStream);
  WriteTable<Unit>(stream, key, library->Units, WriteLibraryUnitToStream);
  // The user row leaves out its "ObjectType" in JSON, where a file body keeps users in a section of
  // their own; among the tagged rows of a Library record the reader needs the tag to find them.
  WriteTable<User>(stream, key, library->Users, [](WriteStreamDetails *s, const char16_t *k, const User *user) {
    if (s->IsJson && !user->General.Deleted) WriteLongToStream(s, u"ObjectType", STRUCTID_User);
    return WriteUserToStream(s, k, user);
  });
  WriteTable<Vehicle>(stream, key, library->Vehicles, WriteVehicleToStream);
  WriteTable<VehicleGroup>(stream, key, library->VehicleGroups, WriteVehicleGroupToStream);
  return stream->Status;
}

int32_t WriteLibraryDetailsToStream(WriteStreamDetails *stream, const char16_t *key, LibraryFileDetails *library) {
  WriteLongToStream(stream, u"DataVersion", kCurrentDataVersion);
  stream->DataVersion = kCurrentDataVersion;
  WriteLongToStream(stream, u"ObjectType", kLibraryObjectType);
  WriteLibraryToStream(stream, key, library);
  WriteLongToStream(stream, u"ObjectType", 0);
  WriteCheckLongsToStream(stream, kLibraryCheckLongs);
  return stream->Status;
}

// ---- Reading ---------------------------------------------------------------------------------------------------

int32_t ReadLibraryHeaderFromStream(ReadStreamDetails *stream, const char16_t *, LibraryFileDetails *library) {
  const int64_t version = Version(stream);
  ReadGeneralDetailsFromStream(stream, u"General", &library->General);
  ReadLongFromStream(stream, u"DBFileVersion", &library->DBFileVersion);
  if (version < kLibraryNotesBefore) ReadsCharFromStream(stream, u"Notes", &library->General.Notes);
  if (version >= kLibraryGUIDFrom) {
    ReadsCharFromStream(stream, u"GUID", &library->GUID);
  } else if (Ok(stream->Status)) {
    DropsChar(&library->GUID);
    GetsCharGUID(&library->GUID);
  }
  ReadsCharFromStream(stream, u"IDCode", &library->IDCode);
  ReadLongFromStream(stream, u"Version", &library->Version);
  ReadLongFromStream(stream, u"CurrentIDCounter", &library->CurrentIDCounter);
  if (version >= kCheckLongsFrom) ReadLongFromStream(stream, u"VehicleTypes", &library->VehicleTypes);
  else library->VehicleTypes = 0;
  if (version >= kRegionFrom) ReadLongFromStream(stream, u"Region", &library->Region);
  else library->Region = -2;
  if (version >= kCheckLongsFrom && Ok(stream->Status)) {
    // The body's user rows replace the default users of the new record.
    ReleaseUserList(static_cast<User *>(library->Users.Head));
    InitalizeLList(&library->Users);
  }
  return stream->Status;
}

int32_t ReadLibraryObjectFromStream(ReadStreamDetails *stream, const char16_t *key, int32_t objectType,
                                    Unit **currentUnit, LibraryFileDetails *library) {
  if (!Ok(stream->Status)) return stream->Status;
  if (objectType == kObjectAttribType) {
    auto *attribute = static_cast<ObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_ObjectAttrib, int32_t(sizeof(ObjectAttrib))));
    if (!attribute) return stream->Status = STREAM_Error;
    ReadObjectAttribFromStream(stream, u"Data", &attribute->Data);
    Unit *unit = currentUnit ? *currentUnit : nullptr;
    if (unit && Ok(stream->Status)) {
      attribute->Header.Owner = unit;
      AddToLList(attribute, &unit->ObjectAttribs);
    } else {
      DropObjectAttrib(attribute);
    }
    return stream->Status;
  }
  const RowTable *table = FindRowTable(objectType);
  if (!table || !library) return stream->Status = STREAM_Error;
  void *row = ALLOCATE_RECORD(int16_t(objectType), table->RecordSize);
  if (!row) return stream->Status = STREAM_Error;
  RecordHeader(row)->Owner = library;
  if (table->HasHead) RowHead(row)->Library = library;
  AddToLList(row, &(library->*table->Table));

  switch (objectType) {
    case STRUCTID_VehicleGroup: ReadVehicleGroupFromStream(stream, key, static_cast<VehicleGroup *>(row)); break;
    case STRUCTID_Vehicle: ReadVehicleFromStream(stream, key, static_cast<Vehicle *>(row)); break;
    case STRUCTID_Unit:
      ReadLibraryUnitFromStream(stream, key, static_cast<Unit *>(row));
      if (currentUnit) *currentUnit = static_cast<Unit *>(row);
      break;
    case STRUCTID_Axle: ReadAxleFromStream(stream, key, static_cast<Axle *>(row)); break;
    case STRUCTID_AxleGroup: ReadAxleGroupFromStream(stream, key, static_cast<AxleGroup *>(row)); break;
    case STRUCTID_Coupling: ReadCouplingFromStream(stream, key, static_cast<Coupling *>(row)); break;
    case STRUCTID_Shape: ReadShapeFromStream(stream, key, static_cast<Shape *>(row), library); break;
    case STRUCTID_ShapeGroup: ReadShapeGroupFromStream(stream, key, static_cast<ShapeGroup *>(row)); break;
    case STRUCTID_Linkage: ReadLinkageFromStream(stream, key, static_cast<Linkage *>(row)); break;
    case STRUCTID_ObjectType: ReadObjectTypeFromStream(stream, key, static_cast<ObjectType *>(row)); break;
    case STRUCTID_ObjectClassification:
      ReadClassificationFromStream(stream, key, static_cast<ObjectClassification *>(row));
      break;
    case STRUCTID_ObjectCategory: ReadCategoryFromStream(stream, key, static_cast<ObjectCategory *>(row)); break;
    case STRUCTID_Feature: ReadFeatureFromStream(stream, key, static_cast<Feature *>(row)); break;
    case STRUCTID_User: ReadUserFromStream(stream, key, static_cast<User *>(row)); break;
    case STRUCTID_ObjectMapEntry: ReadObjectMapEntryFromStream(stream, key, static_cast<ObjectMapEntry *>(row)); break;
    case STRUCTID_Vertex: ReadVertexRowFromStream(stream, key, static_cast<Vertex *>(row)); return stream->Status;
    default: break;
  }
  const int32_t id = RowHead(row)->ID;
  if (objectType == STRUCTID_ObjectType) DropIfDuplicate(library->Types, static_cast<ObjectType *>(row));
  if (objectType == STRUCTID_Feature) DropIfDuplicate(library->Features, static_cast<Feature *>(row));
  if (id > library->CurrentIDCounter) library->CurrentIDCounter = id;
  return stream->Status;
}

int32_t ValidateLibraryAfterRead(ReadStreamDetails *stream, LibraryFileDetails *library) {
  // Sound behaviour: a change counter (raised to every stored row id) past the most a library can
  // reach is a damaged file; the read fails rather than let the next new row wrap the counter.
  if (library->CurrentIDCounter > kLibraryIDCounterMost) {
    EventLog(__FILE__, __LINE__, u"Library id counter out of range", nullptr, nullptr, nullptr);
    return stream->Status = STREAM_Error;
  }
  // Sound behaviour: an object map that validation finds damaged (a node of no known kind, a loop of
  // parents) is a corrupt file; the read fails rather than opening a library that lost part of its tree.
  if (ValidateObjectMap(library) != 1) return stream->Status = STREAM_Error;
  ValidateDatums(library);
  if (Version(stream) < kPilotLocationsBefore) ValidatePilotLocations(library);
  ValidateLinkages(library, stream);
  for (ObjectMapEntry *node : TopLevelNodes(library)) {
    if (node->General.Deleted || node->ObjectStructID != STRUCTID_Vehicle) continue;
    SpineVehicle *vehicle = nullptr;
    int32_t failingUnit = 0;
    BuildSpineVehicle(0, library, node->General.ID, 1.0, 0, &vehicle, &failingUnit, 0);
    if (vehicle) DropSpineVehicle(&vehicle);
  }
  return stream->Status;
}

int32_t ReadLibraryDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, LibraryFileDetails *library) {
  if (!library) return stream->Status = STREAM_Error;
  ReadLongFromStream(stream, u"DataVersion", &stream->DataVersion);
  // Version 0 fails here too (a body that opened empty would be saved over the old file).
  if (Ok(stream->Status)) CheckFileDataVersion(stream);
  if (Ok(stream->Status)) RemoveObjectMapCaches(library);

  Unit *currentUnit = nullptr;
  int32_t objectType = 0;
  bool firstItem = true;
  ReadLongFromStream(stream, u"ObjectType", &objectType);
  while (Ok(stream->Status) && objectType != 0) {
    if (objectType == kLibraryObjectType) {
      // One header, first: a later one would set the id counter below the ids of the rows read and
      // empty the users read so far.
      if (!firstItem) {
        stream->Status = STREAM_Error;
        break;
      }
      ReadLibraryHeaderFromStream(stream, key, library);
      ShowFileReadProgress(library->General.Name);
    } else {
      ReadLibraryObjectFromStream(stream, key, objectType, &currentUnit, library);
    }
    firstItem = false;
    objectType = 0;
    ReadLongFromStream(stream, u"ObjectType", &objectType);
  }
  if (Ok(stream->Status) && Version(stream) >= kCheckLongsFrom) ReadCheckLongsFromStream(stream, kLibraryCheckLongs);
  if (Ok(stream->Status)) {
    ValidateLibraryAfterRead(stream, library);
    if (Ok(stream->Status) && library->DBFileVersion < kWheelTypesBeforeDBFileVersion) SetAxleGroupWheelTypes(library);
  }
  if (!Ok(stream->Status)) EventLog(__FILE__, __LINE__, u"Data is corrupt", nullptr, nullptr, nullptr);
  return stream->Status;
}
