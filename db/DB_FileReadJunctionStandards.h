/*
** The stored pieces of a junction design standard that the roundabout design block and the standards
** file body are built from: the ranged design value (DesignStandardsValue) in its five kinds, the design
** vehicle, tables and equations with their lists, the road-marking standard block, the signage standard
** block and the list of visibility design standards. The records belong to the junction, core and
** visibility modules (inc/LIB_JTN.h, clay/CLAY_TableData.h, clay/CLAY_EquationData.h, viz/VIZ_Memory.h).
**
** Surprising on purpose:
** - A ranged value writes "StructID" 345 and all three values whatever ValueBits says; its kind is the
**   caller's choice of operation (never stored), and so is the JSON number: length, angle, percent and
**   speed values appear in the display units of the body's unit system, long values as they are.
** - The binary tags of the road-marking rows ("ObjectType" 1810, read back under "structID"), of the
**   sign-location and sign standards (both "ObjectType" 1710) and of the two blocks ("ObjectType" 1811
**   and 1711, written by the block writers before their group) exist in the binary form only. Tables
**   ("structID" 127), equations (128) and visibility standards (1650 or 1651) carry theirs in JSON too.
** - Every road-marking row, sign-location standard, sign standard and visibility standard read raises
**   the junction standard's HighestSubRecordID to its ID; the slip-lane rows made for older road-marking
**   blocks (below 180140) copy their source row's ID, so IDs repeat within such a standard.
** - Tables of a list are sorted by column 0 after reading; an equation's own table keeps its stored row
**   order. A table of more than 10 columns, a type-11 table of more than 10 rows, an "Entries" count other
**   than columns x rows or a negative count is corrupt data (-1, "Data is corrupt") before anything is
**   stored beyond the table; the writer refuses such a table the same way (-1) rather than write data
**   no reader takes back.
** - A reader given no target (a null value, vehicle, list or standard) still reads the fields into a
**   scratch record and drops it: skipping them would leave a binary stream out of step.
** - A visibility standard of a struct id other than 1650 or 1651 ends the list with -1; a sign standard
**   stored with Flags bit 20 (0x100000) is read and freed at once; FixedHeightMax is raised to
**   FixedHeightMin after reading a visibility position.
**
** Results: the stream status (1; -1 bad or incomplete data; -16 newer data); every operation returns at
** once with the status when it is not 1 on entry.
*/
#pragma once
#include "clay/CLAY_EquationData.h"
#include "clay/CLAY_TableData.h"
#include "db/DB_FileReadCommon.h"
#include "inc/LIB_JTN.h"
#include "viz/VIZ_Memory.h"

#include <cstdint>

// The struct id every ranged value writes as its "StructID".
constexpr int32_t kDesignValueStructID = 345;

// ---- Ranged design values and design vehicles ----------------------------------------------------------
// Each value is one group named key: "StructID", "ValueBits", "MinValue", "MaxValue", "DefaultValue".

int32_t WriteLengthDesignValueToStream(WriteStreamDetails *stream, const char16_t *key, const DesignStandardsValue *value);
int32_t ReadLengthDesignValueFromStream(ReadStreamDetails *stream, const char16_t *key, DesignStandardsValue *value);
int32_t WriteAngleDesignValueToStream(WriteStreamDetails *stream, const char16_t *key, const DesignStandardsValue *value);
int32_t ReadAngleDesignValueFromStream(ReadStreamDetails *stream, const char16_t *key, DesignStandardsValue *value);
int32_t WritePercentDesignValueToStream(WriteStreamDetails *stream, const char16_t *key,
                                        const DesignStandardsValue *value);
int32_t ReadPercentDesignValueFromStream(ReadStreamDetails *stream, const char16_t *key, DesignStandardsValue *value);
int32_t WriteSpeedDesignValueToStream(WriteStreamDetails *stream, const char16_t *key, const DesignStandardsValue *value);
int32_t ReadSpeedDesignValueFromStream(ReadStreamDetails *stream, const char16_t *key, DesignStandardsValue *value);
int32_t WriteLongDesignValueToStream(WriteStreamDetails *stream, const char16_t *key, const DesignStandardsValue *value);
int32_t ReadLongDesignValueFromStream(ReadStreamDetails *stream, const char16_t *key, DesignStandardsValue *value);

// The group name ("DesignVehicle"): "Name", "TypeID" (read from 92500 on; older data keep the record's
// TypeID), then the seven lengths.
int32_t WriteDesignVehicleToStream(WriteStreamDetails *stream, const char16_t *name,
                                   const DesignStandard_DesignVehicle *vehicle);
int32_t ReadDesignVehicleFromStream(ReadStreamDetails *stream, const char16_t *name,
                                    DesignStandard_DesignVehicle *vehicle);

// ---- Tables and equations -------------------------------------------------------------------------------

// A table inside the group name ("TableData"). Column units of data older than 150050 are stored as
// "OldUINameResourceID" (FindUnitIDByOldUINameResourceID; 0 when none matches).
int32_t WriteTableDataToStream(WriteStreamDetails *stream, const char16_t *name, const TableData *table);
// *table is a new table (in no list, rows as stored) when the status is 1, else null. A "structID" other
// than 127 gives -1. A null out pointer reads the table and drops it.
int32_t ReadTableDataFromStream(ReadStreamDetails *stream, const char16_t *name, TableData **table);
// Inside the group name ("TableDataList"): "count", then each table of the list as the element
// "TablesData" holding the group "TableData". A record of another kind in the list gives -1.
int32_t WriteTableDataListToStream(WriteStreamDetails *stream, const char16_t *name, const LinkedList *list);
// Appends each table read, sorted by column 0, to list; stops at the first table that fails (keeping
// those before). Null list: read and dropped.
int32_t ReadTableDataListFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *standard,
                                    LinkedList *list);

// An equation inside the group name ("EquationData"), with its own table as the group "TableData" when
// it has one ("TableID" is that table's TableID, 0 for none).
int32_t WriteEquationDataToStream(WriteStreamDetails *stream, const char16_t *name, const EquationData *equation);
// *equation is a new equation (in no list) when the status is 1, else null. A "structID" other than 128
// gives -1. A null out pointer reads the equation and drops it.
int32_t ReadEquationDataFromStream(ReadStreamDetails *stream, const char16_t *name, EquationData **equation);
// Inside the group name ("EquationDataList"): "Count", then each equation as the element "EquationsData"
// holding the group "EquationData". A record of another kind in the list gives -1.
int32_t WriteEquationDataListToStream(WriteStreamDetails *stream, const char16_t *name, const LinkedList *list);
int32_t ReadEquationDataListFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *standard,
                                       LinkedList *list);

// ---- Road-marking standards (section 1811) ------------------------------------------------------------

// The whole section: "ObjectType" 1811 (binary only), then inside the group name
// ("JunctionLinageStandard") "Flags", "Count" and each row as the element "LinageDesignStandards".
// A record of another kind in the list gives -1.
int32_t WriteLinageStandardListToStream(WriteStreamDetails *stream, const char16_t *name,
                                        const DesignStandard_JunctionLinage *block);
// The section's content, its tag already read and (JSON) its element entered by the caller: records the
// code in the standard's road-marking block and appends the rows read; below 180140 then adds the
// slip-lane rows. Null standard: read and dropped.
int32_t ReadLinageStandardListFromStream(ReadStreamDetails *stream, JunctionStandard *standard);
// "ObjectType" 1810 (binary only), then the group name ("LinageDesignStandard").
int32_t WriteLinageStandardToStream(WriteStreamDetails *stream, const char16_t *name, const DesignStandard_Linage *row);
// Reads into row (made by the caller) and raises standard's HighestSubRecordID (when given).
int32_t ReadLinageStandardFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *standard,
                                     DesignStandard_Linage *row);

// ---- Signage standards (section 1711) -------------------------------------------------------------------

// The whole section: "ObjectType" 1711 (binary only), then inside the group name
// ("JunctionSignageStandard") "Flags", "Count" and each location as the element
// "SignageLocationStandards". Records of another kind give -1.
int32_t WriteSignageStandardListToStream(WriteStreamDetails *stream, const char16_t *name,
                                         const DesignStandard_JunctionSignage *block);
// The section's content (tag and element taken by the caller): records the code in the standard's
// signage block and appends the locations read. Null standard: read and dropped.
int32_t ReadSignageStandardListFromStream(ReadStreamDetails *stream, JunctionStandard *standard);
// "ObjectType" 1710 (binary only), then the group name ("SignageLocationStandard") with its signs as the
// elements "SignageStandards".
int32_t WriteSignageLocationStandardToStream(WriteStreamDetails *stream, const char16_t *name,
                                             const DesignStandard_SignageLocation *location);
// Reads into location (made by the caller, its sign list empty); signs stored with Flags bit 20 are
// read and freed.
int32_t ReadSignageLocationStandardFromStream(ReadStreamDetails *stream, const char16_t *name,
                                              JunctionStandard *standard, DesignStandard_SignageLocation *location);
// The group name ("SignageStandard") beginning with "ObjectType" 1710 (binary only). Width and Height
// are distances (scaled by the stream's factor).
int32_t WriteSignageStandardToStream(WriteStreamDetails *stream, const char16_t *name, const DesignStandard_Signage *sign);
int32_t ReadSignageStandardFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *standard,
                                      DesignStandard_Signage *sign);

// ---- Visibility design standards ------------------------------------------------------------------------

// Inside the group name ("VisibilityList"): "Count", then each standard as the element
// "VisibilityDesignStandards" holding the group "VisibilityDesignStandard". Records other than 1650 and
// 1651 give -1.
int32_t WriteVisibilityStandardListToStream(WriteStreamDetails *stream, const char16_t *name, const LinkedList *list);
// Appends each standard read to list (null: read and dropped) and raises standard's HighestSubRecordID
// (when given). A "structID" other than 1650 or 1651 ends the list with -1.
int32_t ReadVisibilityStandardListFromStream(ReadStreamDetails *stream, const char16_t *name,
                                             JunctionStandard *standard, LinkedList *list);
int32_t WriteVisibilityStandardToStream(WriteStreamDetails *stream, const char16_t *name,
                                        const DesignStandard_Visibility *record);
// *record is a new standard of the stored struct id (in no list) when the status is 1, else null.
int32_t ReadVisibilityStandardFromStream(ReadStreamDetails *stream, const char16_t *name,
                                         DesignStandard_Visibility **record);
// The eleven fields of a Subject or Object inside the group name.
int32_t WriteVisibilityPositionToStream(WriteStreamDetails *stream, const char16_t *name,
                                        const DesignStandard_VisibilityLocation *position);
int32_t ReadVisibilityPositionFromStream(ReadStreamDetails *stream, const char16_t *name,
                                         DesignStandard_VisibilityLocation *position);
// "Method" inside the group name.
int32_t WriteFieldOfVisionToStream(WriteStreamDetails *stream, const char16_t *name,
                                   const DesignStandard_VisibilityFieldOfVision *method);
int32_t ReadFieldOfVisionFromStream(ReadStreamDetails *stream, const char16_t *name,
                                    DesignStandard_VisibilityFieldOfVision *method);
