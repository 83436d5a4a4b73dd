/*
** The stored form of a vehicle library: the file body around the Library record, the library header,
** and every row of every table (vehicle groups, vehicles, units with their object attributes, axles,
** axle groups, couplings, linkages, shapes with their line points, shape groups, the taxonomy rows,
** features, users and the object map). The same Library record is the body of a library file, the
** vehicle library inside a path ("VehicleData") and a drawing's vehicle pool ("VehiclePool").
**
** Each row is the long "ObjectType" (its struct id) followed by its fields; every numeric field is a
** long in library units (16-bit members too, read back with ReadLongAsShortFromStream). Readers apply
** the rules of older data by the stream's data version (absolute value).
**
** Sound behaviour beyond the stored format, each a bounded read of outside data:
** - A body of data version 0 fails (-1, "Data is corrupt") instead of opening empty, which a later
**   save would turn into an empty file over the old one.
** - An axle's "TotalSubaxles" outside 0..21 and an unknown row type fail with -1 ("Data is corrupt").
** - A line's points are kept in vertex blocks of at most 32768 points, filled as the points arrive, so
**   a count read from the file never sizes an allocation and no block overflows its 16-bit LastIndex.
** - A second library block of a body replaces the first (which is closed).
** - A body holds one library header, its first item: a header after rows (or a second one) fails with
**   -1 ("Data is corrupt"), so a damaged file can neither lower the id counter below the ids of the
**   rows read nor empty the users read so far.
** - An object tree deeper than kObjectTreeDepthLimit levels is not written (-1), never recursed into.
** Passwords are scrambled only in the stored bytes and never reach a log, message or trace.
*/
#pragma once
#include "db/DB_FileReadCommon.h"
#include "db/DB_RECORDS.h"

#include <cstdint>

// The check longs that end a library body (read from data version 420 on).
constexpr int32_t kLibraryCheckLongs[4] = {98765, 43210, 12345, 67890};

// The file body: "DataVersion" 180147 (the stream's data version becomes it), "ObjectType" 100, the
// Library record under key, "ObjectType" 0 and the four check longs. Returns the status.
int32_t WriteLibraryDetailsToStream(WriteStreamDetails *stream, const char16_t *key, LibraryFileDetails *library);
// Reads a file body into library (made by the container): version checks (text 10242 and -16 for a
// newer body, text 10243 and -1 below 300, -1 for version 0), the header (only as the first item; -1
// elsewhere), the rows, the check longs, then
// ValidateLibraryAfterRead. On failure the event log gets "Data is corrupt". Returns the status.
int32_t ReadLibraryDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, LibraryFileDetails *library);

// The Library record: the header and every row that is not hidden, table by table. A stale object map
// is validated first; a valid one is written as a tree (children under "ChildObjectMapEntry"), a
// stale one as its flat table. Returns the status.
int32_t WriteLibraryToStream(WriteStreamDetails *stream, const char16_t *key, LibraryFileDetails *library);
// The header only. From data version 420 on, a successful read empties the users table (the body's
// user rows replace it). Returns the status.
int32_t ReadLibraryHeaderFromStream(ReadStreamDetails *stream, const char16_t *key, LibraryFileDetails *library);
// One row of objectType into library. *currentUnit (owned by the caller, null at first) follows the
// units read; object attributes (120) attach to it, and one read without a unit is dropped. A type
// outside 101..120, or 117 to 119, gives -1. Raises the library's change counter to the row's id.
int32_t ReadLibraryObjectFromStream(ReadStreamDetails *stream, const char16_t *key, int32_t objectType,
                                    Unit **currentUnit, LibraryFileDetails *library);
// The repairs after a read: object map, datums, pilot locations (data older than 601), linkages, and
// a spine vehicle built and dropped for every top-level vehicle. A change counter (raised to every
// row id read) above kLibraryIDCounterMost fails (-1) first. Returns the stream status.
int32_t ValidateLibraryAfterRead(ReadStreamDetails *stream, LibraryFileDetails *library);

// One object-map node and, while the status is 1, its children that are not hidden (in table order),
// each under "ChildObjectMapEntry". Nothing for a hidden node. The walk is iterative; a subtree deeper
// than kObjectTreeDepthLimit levels fails the stream (-1) with a line on the host text channel and in
// the event log, so a save of it leaves the old file. Returns the status.
int32_t WriteObjectMapEntryToStream(WriteStreamDetails *stream, const char16_t *key, ObjectMapEntry *entry);

// ---- Rows -----------------------------------------------------------------------------------------------
// Each writer writes "ObjectType" and the row's fields (a hidden row writes nothing); each reader reads
// the fields after "ObjectType" into a row already in its table. Header blocks are named "General",
// load records "CG"; key is the record key under which legacy fields of older data were stored.

int32_t WriteVehicleGroupToStream(WriteStreamDetails *stream, const char16_t *key, const VehicleGroup *group);
int32_t ReadVehicleGroupFromStream(ReadStreamDetails *stream, const char16_t *key, VehicleGroup *group);
int32_t WriteVehicleToStream(WriteStreamDetails *stream, const char16_t *key, const Vehicle *vehicle);
int32_t ReadVehicleFromStream(ReadStreamDetails *stream, const char16_t *key, Vehicle *vehicle);
// A unit is followed by its object attributes, each "ObjectType" 120 and "Data".
int32_t WriteLibraryUnitToStream(WriteStreamDetails *stream, const char16_t *key, const Unit *unit);
int32_t ReadLibraryUnitFromStream(ReadStreamDetails *stream, const char16_t *key, Unit *unit);
int32_t WriteAxleToStream(WriteStreamDetails *stream, const char16_t *key, const Axle *axle);
int32_t ReadAxleFromStream(ReadStreamDetails *stream, const char16_t *key, Axle *axle);
int32_t WriteAxleGroupToStream(WriteStreamDetails *stream, const char16_t *key, const AxleGroup *group);
int32_t ReadAxleGroupFromStream(ReadStreamDetails *stream, const char16_t *key, AxleGroup *group);
int32_t WriteCouplingToStream(WriteStreamDetails *stream, const char16_t *key, const Coupling *coupling);
int32_t ReadCouplingFromStream(ReadStreamDetails *stream, const char16_t *key, Coupling *coupling);
int32_t WriteLinkageToStream(WriteStreamDetails *stream, const char16_t *key, const Linkage *linkage);
int32_t ReadLinkageFromStream(ReadStreamDetails *stream, const char16_t *key, Linkage *linkage);

// A shape of library; a line writes the points of its vertex chain and reads its points into new
// vertex blocks of library (tagged with the shape's id).
int32_t WriteShapeToStream(WriteStreamDetails *stream, const char16_t *key, const Shape *shape);
int32_t ReadShapeFromStream(ReadStreamDetails *stream, const char16_t *key, Shape *shape, LibraryFileDetails *library);
int32_t WriteShapeGroupToStream(WriteStreamDetails *stream, const char16_t *key, const ShapeGroup *group);
int32_t ReadShapeGroupFromStream(ReadStreamDetails *stream, const char16_t *key, ShapeGroup *group);
// The vertex row of older data (never written): one point into a one-point block.
int32_t ReadVertexRowFromStream(ReadStreamDetails *stream, const char16_t *key, Vertex *block);
int32_t WriteObjectTypeToStream(WriteStreamDetails *stream, const char16_t *key, const ObjectType *row);
int32_t ReadObjectTypeFromStream(ReadStreamDetails *stream, const char16_t *key, ObjectType *row);
int32_t WriteFeatureToStream(WriteStreamDetails *stream, const char16_t *key, const Feature *row);
int32_t ReadFeatureFromStream(ReadStreamDetails *stream, const char16_t *key, Feature *row);
int32_t WriteClassificationToStream(WriteStreamDetails *stream, const char16_t *key, const ObjectClassification *row);
int32_t ReadClassificationFromStream(ReadStreamDetails *stream, const char16_t *key, ObjectClassification *row);
int32_t WriteCategoryToStream(WriteStreamDetails *stream, const char16_t *key, const ObjectCategory *row);
int32_t ReadCategoryFromStream(ReadStreamDetails *stream, const char16_t *key, ObjectCategory *row);
// The user row is written by WriteUserToStream of the stream layer; this reads it back and unscrambles
// the password.
int32_t ReadUserFromStream(ReadStreamDetails *stream, const char16_t *key, User *user);
// The object-map node's own fields (no children); the writer writes nothing for a hidden node.
int32_t WriteFlatObjectMapEntryToStream(WriteStreamDetails *stream, const ObjectMapEntry *entry);
int32_t ReadObjectMapEntryFromStream(ReadStreamDetails *stream, const char16_t *key, ObjectMapEntry *entry);
