/*
** Vehicles (struct id 102) and vehicle groups (struct id 101): the rows at the top of a library's tree,
** their defaults, matching and clone; the test whether an identical vehicle already exists in another
** library; and the copy of an object subtree from one library into another (the road by which every
** path gets its vehicle into the drawing's pool library).
**
** A vehicle's equality for VehicleExists is its identity texts, status, taxonomy and its units' trees;
** its GUID, IDCode, LibraryIDCode and Flags do not take part (FindMatchingVehicleID compares them).
** The debug trace line of a tree copy is "Object Map copy %10li ticks" (performance-counter ticks).
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"

#include <cstdint>
#include <vector>

extern const LibraryRowKind kVehicleRowKind;
extern const LibraryRowKind kVehicleGroupRowKind;

Vehicle *FindVehicleStruct(LibraryFileDetails *library, int32_t id);
VehicleGroup *FindVehicleGroupStruct(LibraryFileDetails *library, int32_t id);
// A new vehicle: Name "(Unnamed)", Source, Description and Notes empty texts, a new GUID text (none
// when the host's GUID service is absent), category, classification and Status -1, TypeID -3 (rigid).
// Stamped as new with one use, appended. Null without a library.
Vehicle *GetDefaultVehicle(LibraryFileDetails *library);
// A group as GetDefaultVehicle makes a vehicle (TypeID -1). When library already holds an equal group,
// that row gets one use more and is returned instead of a new one.
VehicleGroup *GetDefaultVehicleGroup(LibraryFileDetails *library);
// Id of the first live row equal to the record, or 0. Vehicles: Flags, the eight head texts, IDCode,
// GUID (an empty GUID never equals another) and LibraryIDCode, Status and the taxonomy (types of struct
// id 102). Groups: the eight texts,
// Status and taxonomy (not IsNotes or GUID).
int32_t FindMatchingVehicleID(LibraryFileDetails *library, const Vehicle *vehicle);
int32_t FindMatchingVehicleGroupID(LibraryFileDetails *library, const VehicleGroup *group);
// Copies a row into destination as every Clone of DB_ROWS.h (match only without rename; "Copy of
// <name>" with rename). The copy has its own texts (also of the summary attributes; the GUID is the
// source's text) and no owned block. 1, or -1 when no row could be made.
int32_t CloneVehicle(const Vehicle *source, LibraryFileDetails *destination, Vehicle **out, int32_t match,
                     int32_t rename);
int32_t CloneVehicleGroup(const VehicleGroup *source, LibraryFileDetails *destination, VehicleGroup **out,
                          int32_t match, int32_t rename);

// True when the vehicles of entries e (of a) and f (of b) are the same: texts, Status, taxonomy, and
// their units pairwise by UnitsMatch in object order, both walks ending together.
bool VehiclesMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f);
// 1 when library holds a vehicle identical (VehiclesMatch) to the vehicle of entry (of its own library),
// its entry id then stored in *id (optional); else 0. Stale object maps of both are rebuilt first.
int32_t VehicleExists(ObjectMapEntry *entry, LibraryFileDetails *library, int32_t *id);

// Copies the object source id (0: every top-level object, in the order of the top-level list) of
// source with its subtree into destination below the node parent (0: the top level), at insert order
// order (-1: after the last child). Rows are cloned with match and rename (rename is passed to the
// children only below units and lower kinds); siblings at and after an order that is taken move down
// by the number of top-level copies made; references (FromOMID, LinkedToOMID) that leave the copied
// tree become 0. *id (optional) receives the last copied top entry's id. -1, with destination
// unchanged, when destination is read only or has no rights (AccessLevel below 2), source id or parent
// is missing, or the copy would go into its own subtree; else the status of the last object copied.
int32_t CopyObjectTreeObject(LibraryFileDetails *source, int32_t sourceID, LibraryFileDetails *destination,
                             int32_t parentID, int32_t order, int32_t *id, int32_t match, int32_t rename);
// Copies entry (of source) with its subtree below parent (a node of destination, or null for the top
// level) at order; children follow in ObjectOrder and get the orders 1, 2, ... A subtree deeper than
// kObjectTreeDepthLimit levels is cut there (-1 for the entry that is not copied). *id (optional)
// receives the new entry's id. 1; -1 for an entry without a row or of a struct id outside 101..109;
// the clone's status when it fails; else the status of the last child copied.
int32_t CopyObjectTreeBranch(LibraryFileDetails *source, ObjectMapEntry *entry, LibraryFileDetails *destination,
                             ObjectMapEntry *parent, int32_t order, int32_t *id, int32_t match, int32_t rename);

// The vehicle entries of library that are not deleted: its chain of vehicle nodes when the object map
// is current, else every node mapping struct id 102 in table order.
std::vector<ObjectMapEntry *> VehicleEntries(LibraryFileDetails *library);
// The children of parent (a node, or the library record for the top level) mapping structID (any when
// 0) in object order (GetNextOrderedChild: one child per order value). None for a null parent.
std::vector<ObjectMapEntry *> OrderedChildren(LibraryFileDetails *library, void *parent, int32_t structID);

// Free what a row owns beyond its record (RecordDropFunctions of the library's release).
void DropVehicleData(void *vehicle);
void DropVehicleGroupData(void *group);
