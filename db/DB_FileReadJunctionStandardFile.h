/*
** The body of junction standards files (".osj") and the records it is made of: the file record (1510),
** its users (114), groups (1511) and standards (1503 roundabout, 1507 intersection), each roundabout
** standard with its design block of twenty sections (codes 1520 to 1541, 1551, the signage block 1711
** and the road-marking block 1811) and the upgrade rules that complete standards of older data; the
** same file, group and standard records hold a drawing's pool of junction standards in the drawing
** settings record; and the container's junction-standard file kind (DB slots 8752 and 8760). The
** pieces of a standard that other records share (ranged values, design vehicles, tables, equations,
** road-marking, signage and visibility standards) are in DB_FileReadJunctionStandards.h; the records
** belong to the junction module (inc/LIB_JTN.h).
**
** Surprising on purpose:
** - The design block is written and read by walking the rows of RoundaboutDesignFields (one per stored
**   value, in the stored order, each with the data version that first carries it), so that a value added
**   to the block is added in one place. The design vehicles (1551), the signage (1711) and the road
**   markings (1811) are lists, not rows, and have their own steps.
** - In the binary form every section is preceded by "ObjectType"; repeated sections (island kerbs,
**   crossings, island crossings, rumble strips, speed stripings, slip lanes, slip-lane entries and
**   exits) begin with "Index"; a slip lane's nested sections end with "ObjectType" 0; the block itself
**   ends with the standard record's "ObjectType" 0. In JSON a section is an object named by its section
**   name, a repeated one an element of an array of that name, and the reader visits the sections in a
**   fixed order whatever their order in the document.
** - A repeated section whose "Index" is out of range is read into a scratch record and dropped (reading
**   none of its fields would leave a binary stream out of step). The legacy section 1528 is read and
**   dropped; 1531 is read as 1551. A "VehicleCount" below 0 or larger than the data can hold is corrupt
**   data (-1). Unknown nested codes of a slip lane are skipped without error.
** - The upgrade rules are rows of (data versions, section, action) in the order they apply: a section's
**   rules run after that section is read, the block's rules after the whole block read with status 1.
**   Two of them differ from the letter of the older descriptions: an old taper length becomes a ratio
**   in thousandths (length x 1000 / offset; the plain quotient would be a thousandth of the ratio), and
**   the derived distance from the roundel adds the distance to the blend point, which such data hold at
**   that place (DistanceFromRoundel itself is not stored by them).
** - A body of data version 0 is corrupt data (-1, "Data is corrupt") and leaves the file untouched;
**   newer data (text 10242, -16) and pre-release data (text 10243, -1) leave the file emptied.
** - A standard of struct id 1507 whose "Type" is 20 has no room for a design block: corrupt data (-1).
** - Users read after the junction pool's file record in a drawing settings record belong to that pool.
** - The "ID" counter of the file is its highest ID: each new group or standard takes the next one and
**   then the ID stored; after a successful read or any write the saved copy (IDCounterAtWrite) equals
**   it and the modified flag is clear. A stored ID may be the largest there is: the counter stays
**   there and new IDs are the lowest that no record or user of the file holds (never a wrapped one).
**
** Results: the stream status (1; -1 bad or incomplete data, "Data is corrupt" in the event log; -16
** newer data).
*/
#pragma once
#include "db/DB_FileReadCommon.h"
#include "inc/LIB_JTN.h"

#include <cstdint>

struct DrawingSettings;

constexpr int32_t kJunctionStandardFileCheckLongs[4] = {23581, 32134, 55891, 44233};

// ---- Body, file record, groups and standards ---------------------------------------------------------------

// The body under the group name (the container passes "RoundaboutStandards"): "DataVersion", the data
// units (JSON), the file's content as "StandardDetails", then (binary) the end tag and the check words.
int32_t WriteJunctionStandardDetailsToStream(WriteStreamDetails *stream, const char16_t *name, LibraryStandardFile *file);
// The file's content inside the group name: "ObjectType" 1510 and the file record "RoundaboutStandardFile",
// the users (JSON: "Users"), then its groups and standards in list order (JSON: "StandardGroups",
// "Standards"). Then the saved highest ID is brought up to date and the modified flag cleared.
int32_t WriteJunctionStandardFileToStream(WriteStreamDetails *stream, const char16_t *name, LibraryStandardFile *file);
int32_t WriteJunctionStandardGroupToStream(WriteStreamDetails *stream, const char16_t *name,
                                           LibraryStandardGroup *group);
int32_t WriteJunctionStandardToStream(WriteStreamDetails *stream, const char16_t *name, JunctionStandard *standard);

// Reads a body into file (made by the caller, emptied first); name is the content's group
// ("StandardDetails"). Returns the status.
int32_t ReadJunctionStandardDetailsFromStream(ReadStreamDetails *stream, const char16_t *name,
                                              LibraryStandardFile *file);
// The file record's fields (the caller has entered its group; the name is not used).
int32_t ReadJunctionStandardFileFromStream(ReadStreamDetails *stream, const char16_t *name, LibraryStandardFile *file);
int32_t ReadJunctionStandardGroupFromStream(ReadStreamDetails *stream, const char16_t *name,
                                            LibraryStandardGroup *group);
// A null standard gives -1. A standard read with status 1 is validated (ValidateJunctionStandard).
int32_t ReadJunctionStandardFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *standard);

// One content item of struct id tag (its "ObjectType" read, or its JSON element entered) into file: 114 a
// user, 1503 or 1507 a standard, 1510 the file record, 1511 a group; any other id -1. settings: the
// drawing the standards are made for (null for a standards file).
int32_t ReadJunctionStandardItemFromStream(ReadStreamDetails *stream, int32_t tag, LibraryStandardFile *file,
                                           DrawingSettings *settings);
// JSON: every element of the sections 1510, 1511, 1503 and 114 of the current node, in that order.
int32_t ReadJunctionStandardJsonItemsFromStream(ReadStreamDetails *stream, LibraryStandardFile *file,
                                                DrawingSettings *settings);
// After a successful read: the modified flag cleared, the file validated (ValidateJunctionStandardFile)
// and the saved highest ID brought up to date. Returns 1 (nothing for null).
int32_t FinishJunctionStandardFileRead(LibraryStandardFile *file);

// ---- Roundabout design block ------------------------------------------------------------------------------

// The twenty sections under the group name ("RoundaboutStandard"); the arrays in full whatever the lane
// and arm counts say. The end tag is the standard writer's.
int32_t WriteRoundaboutDesignStandardToStream(WriteStreamDetails *stream, const char16_t *name,
                                              JunctionStandard *standard);
// Reads the sections up to the end tag (binary) or the last section (JSON), then applies the block's
// upgrade rules when the status is 1.
int32_t ReadRoundaboutDesignStandardFromStream(ReadStreamDetails *stream, const char16_t *name,
                                               JunctionStandard *standard);
// One 1536 section with its nested sections (its tag read, or its JSON element entered).
int32_t ReadSlipLaneDesignStandardFromStream(ReadStreamDetails *stream, JunctionStandard *standard);

// ---- Upgrade rules of older design blocks ----------------------------------------------------------------

// When a rule applies: after the section of that code is read (each element of a repeated section), or
// after the whole block (kUpgradeAfterBlock).
constexpr int32_t kUpgradeAfterBlock = 0;

struct RoundaboutUpgradeRule {
  const char *Name;     // "1.1" and so on, for tests and traces
  int64_t FromVersion;  // applies at |data version| >= FromVersion
  int64_t BeforeVersion;  // and below BeforeVersion
  int32_t Section;        // the section code it follows, or kUpgradeAfterBlock
  void (*Apply)(JunctionStandard *standard, int32_t element);
};

// The rules in the order they apply.
const RoundaboutUpgradeRule *RoundaboutUpgradeRules(int32_t *count);
// Applies every rule of section (element: the element of a repeated section, else -1) that holds for the
// data version. Returns the number applied.
int32_t ApplyRoundaboutUpgradeRules(JunctionStandard *standard, int64_t dataVersion, int32_t section,
                                    int32_t element);

// ---- Files (DB slots 8752 and 8760) ----------------------------------------------------------------------

// Reads a junction standards file (container or JSON) into a new file record (*file; null when none was
// made). On success: text 11125 with the file's name and the path stored. On a failure after the record
// was made: the path stored and ReadFailed set. readMode is not used. Returns the status.
int32_t ReadInJunctionStandard(const char16_t *path, int32_t readMode, int32_t *supersededCompression,
                               LibraryStandardFile **file);
// Writes the file as a container (jsonUnits 0) or a JSON document in that unit system. Returns the
// status; the old file stays untouched on failure.
int32_t WriteOutJunctionStandard(LibraryStandardFile *file, const char16_t *path, uint32_t jsonUnits);
