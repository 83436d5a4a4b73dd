/*
** Object attributes (struct id 120): marked points of interest on library objects (doors, fuelling
** points, servicing vehicle places) with their labels, kept in their owner's attribute list (units),
** and the built-in tree of attribute types. Copy, release and comparison of attributes and their data.
** Points are micrometres.
**
** Only the first NumHeights height entries (at most 8) own their names; the Values of all eight are
** plain numbers.
*/
#pragma once
#include "db/DB_RECORDS.h"

#include <cstdint>

// One row of the built-in attribute-type tree.
struct ObjectAttribType {
  int32_t RecordKind;  // 122 in every row
  int32_t ParentID;    // 0 for the root
  int32_t ID;          // 0 ends the table
  int32_t FurtherID;   // 0, -104 or -101
  uint32_t TextID;     // built-in text of the row's name
  int32_t Group;       // 1 for the rows that have children
};

// The attribute-type table: 33 rows, then an end row whose id is 0.
extern const ObjectAttribType kObjectAttribTypes[34];

// NumHeights within 0..8, whatever the data holds.
int32_t UsedObjectAttribHeights(const ObjectAttribData *data);

// Copies source into destination whole, then gives destination its own Name, SubName, Value and Text
// and its own names of the first NumHeights height entries; the names of the other entries are cleared
// in destination (they would share source's records). destination's old texts are not freed.
// 1, or -1 when either is null.
int32_t CopyObjectAttribData(ObjectAttribData *destination, const ObjectAttribData *source);
// A new attribute, in no list, holding a deep copy of attribute's data; the caller frees it with
// DropObjectAttrib. Null for a null attribute or when memory is exhausted.
ObjectAttrib *CopyObjectAttrib(const ObjectAttrib *attribute);
// Frees Name, SubName, Value, Text and the names of the first NumHeights height entries and clears
// them. A null data is a no-op. Returns 1.
int32_t DropObjectAttribData(ObjectAttribData *data);
// Unlinks attribute from its list, drops its data and frees it. A null attribute is a no-op. Returns 1.
int32_t DropObjectAttrib(ObjectAttrib *attribute);
// True when a and b are equal in everything but Flags and NumHeights: type, symbol, point, angle, the
// label's point, angle, size and flags, the 16-bit value, the four texts (ignoring case) and all eight
// height entries (Values and Names).
bool ObjectAttribsMatch(const ObjectAttrib *a, const ObjectAttrib *b);
// Not symmetric: an empty list a matches only an empty list b; otherwise true when every attribute of
// list b has an equal attribute somewhere in list a (a may hold more). firstA and firstB are the first
// attributes of the lists, or null.
bool ObjectAttribListsMatch(const ObjectAttrib *firstA, const ObjectAttrib *firstB);
// The first row of the attribute-type table with this id, or null (also for id 0).
const ObjectAttribType *FindObjectAttribType(int32_t id);
