/*
** The stored forms of the parking records: the parking row (ParkingRowDetails, 1100) with its side
** blocks and tagged items (vertices 1101, special-bay ranges 1263, bays 1102, polygons 1103 with their
** vertices 1104, legacy audit items 340), the parking layout standard (1251) with its eight kinds of
** entries (1252 to 1259), and the body of parking standards files (".oss": the file record 1250, users
** 114, standards 1251 and groups 1261), whose content is also a drawing's parking pool inside the
** drawing-settings record. The records themselves belong to the parking module (inc/ParkingRecords.h).
**
** Surprising on purpose:
** - A row's four check words (12345, 67890, 98765, 43210) are written in every back-end, JSON included;
**   a standards body's (98765, 43210, 12345, 67890) in the binary form only, like its "ObjectType"
**   tags. In JSON a row's tagged items repeat their member names and read back through the occurrence
**   arrays of the JSON back-end; a standards body's items are elements of arrays named by struct id
**   and read back grouped by kind (file record, groups, standards, users; entries in the order safety
**   zones, bay markings, bay symbols, service types, vehicle classes, valid angles, bay types, sizes).
** - The kerb-angle and bay-angle lock flags ("EndCurbAnglesLocked", "StartCurbAnglesLocked",
**   "AnglesLocked", "BaysAngledAgainstFlow") are plain longs: in the binary and host-filer forms an angle
**   is a plain long anyway, and the whole-degree JSON form would turn the flag 1 into 0.
** - References are stored as the "ID" of the entry referred to, 0 for none (also a missing default of a
**   standard); a bay's vertex as that vertex's "Number" (0 for none), its side as the side's index.
** - After each fixed-role attribute of a standard is read its type is set from the role, whatever the
**   data hold; the four construction attributes keep the stored type.
** - Sound behaviour beyond the stored form: a bay's "SideDetailsID" other than 0 or 1 is corrupt data
**   (-1); a polygon vertex before any polygon is read into a scratch record and dropped; after a
**   standards body or pool is read, its file's ID counter is raised above every ID read, so that new
**   entries never take an ID already in use.
**
** Results: 1; -1 bad or incomplete data ("Data is corrupt" in the event log); -16 newer data.
*/
#pragma once
#include "db/DB_FileReadCommon.h"
#include "inc/ParkingRecords.h"

#include <cstdint>

struct DrawingSettings;

constexpr int32_t kParkingRowCheckLongs[4] = {12345, 67890, 98765, 43210};
constexpr int32_t kParkingStandardFileCheckLongs[4] = {98765, 43210, 12345, 67890};

// ---- Parking row (DB slots 8832 and 8840) -------------------------------------------------------------

// Writes the row (the name is not stored; callers pass "Row"). Returns the stream status.
int32_t WriteParkingRowDetailsToStream(WriteStreamDetails *stream, const char16_t *name, ParkingRowDetails *row);
// Reads a row record into an existing row, replacing its vertices, special bays, bays, polygons and
// host lists; then re-links it to the drawing's pool. The name keys two legacy longs. Returns the status.
int32_t ReadParkingRowDetailsFromStream(ReadStreamDetails *stream, const char16_t *name, ParkingRowDetails *row);

// ---- Parking layout standard ----------------------------------------------------------------------------

// The standard inside a group named name; each entry an element of its kind's array. Returns the status.
int32_t WriteParkingLayoutStandardToStream(WriteStreamDetails *stream, const char16_t *name,
                                           ParkingLayoutStandard *standard);
// Reads a standard (inside a group named name) into standard, replacing its entries; attributes are
// matched against the line types of settings (null: none). Re-links it when the read succeeded.
int32_t ReadParkingLayoutStandardFromStream(ReadStreamDetails *stream, const char16_t *name,
                                            ParkingLayoutStandard *standard, DrawingSettings *settings);
// An entry name of older data: "Disabled" (any case) below 160002 becomes "Accessible", "Normal" (any
// case) below 160001 becomes "Standard". Returns 1.
int32_t UpdateLegacyParkingItemName(ReadStreamDetails *stream, sChar **name);

// ---- Parking standards file body (DB slots of the container: 8720 and 8728) -------------------------------

// The whole body under the group name (the container passes "ParkingStandard"). Returns the status.
int32_t WriteParkingStandardDetailsToStream(WriteStreamDetails *stream, const char16_t *name,
                                            ParkingLayoutStandardFile *file);
// The content (file record, users, standards and groups) in a group named name; then the file's saved
// user ID is brought up to date and its modified flag cleared. Returns the status.
int32_t WriteParkingLayoutStandardFileToStream(WriteStreamDetails *stream, const char16_t *name,
                                               ParkingLayoutStandardFile *file);
int32_t WriteParkingLayoutStandardGroupToStream(WriteStreamDetails *stream, const char16_t *name,
                                                ParkingLayoutStandardGroup *group);
// Reads a body into file (emptied first); name is the content's group ("StandardDetails"); readMode is
// not used. Newer data show text 10242 (-16), pre-release data 10243 (-1). Returns the status.
int32_t ReadParkingStandardDetailsFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t readMode,
                                             ParkingLayoutStandardFile *file);
// The fields of the file record (the caller has entered its group; the name is not used).
int32_t ReadParkingLayoutStandardFileHeaderFromStream(ReadStreamDetails *stream, const char16_t *name,
                                                      ParkingLayoutStandardFile *file);
// A group record inside a group named name. Returns 1; the stream status tells whether it was read.
int32_t ReadParkingLayoutStandardGroupFromStream(ReadStreamDetails *stream, const char16_t *name,
                                                 ParkingLayoutStandardGroup *group);

// One content item of struct id tag (its "ObjectType" read, or its JSON element entered): 114 a user,
// 1250 the file record, 1251 a standard (its attributes matched in settings), 1261 a group; any other
// id -1. With dropDuplicates, a standard whose ID another standard of the file has is dropped again.
int32_t ReadParkingStandardItemFromStream(ReadStreamDetails *stream, int32_t tag, ParkingLayoutStandardFile *file,
                                          DrawingSettings *settings, bool dropDuplicates);
// JSON: every element of the sections 1250, 1261, 1251 and 114 of the current node, in that order.
int32_t ReadParkingStandardJsonItemsFromStream(ReadStreamDetails *stream, ParkingLayoutStandardFile *file,
                                               DrawingSettings *settings);
// After a successful read: the tree re-linked, the ID counter raised above every ID of the file, the
// saved user ID brought up to date and the modified flag cleared. Returns 1.
int32_t FinishParkingStandardFileRead(ParkingLayoutStandardFile *file);
