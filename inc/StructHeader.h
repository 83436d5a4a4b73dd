/*
** The head of every engine record and the intrusive list it lives in.
**
** Every record (library rows, paths, reports, settings, polylines, drawing entities, texts) is one
** heap block that starts with a StructHeader; its StructID names the record's kind and is part of the
** stored formats, so ids are never renumbered. A LinkedList is only a head and a tail pointer: the
** links live in the records, and each record knows the list it is in.
*/
#pragma once
#include <cstdint>

struct LinkedList;

struct StructHeader {
  int16_t StructID;          // kind of the record (STRUCTID_* below)
  LinkedList *OwnerList;     // the list the record is in; null when in none
  void *Next;                // next record of that list, null at the end
  void *Prev;                // previous record of that list, null at the start
  void *Self;                // the record itself, set at allocation
  const char *SourceFile;    // allocating source file (a constant text of the program)
  int32_t SourceLine;        // line in that file
  int32_t AllocatedSize;     // size of the whole block in bytes, a multiple of 8; read its absolute value
  void *Owner;               // owning record where a module uses it (DrawingSettings, LibraryFileDetails)
};
static_assert(sizeof(StructHeader) == 64, "StructHeader is 64 bytes");

// The tail field must lie directly after the head field: records that embed a list as a pair of
// fields are handed to the list functions by the addresses of those two fields.
struct LinkedList {
  void *Head;
  void *Tail;
};
static_assert(sizeof(LinkedList) == 16, "LinkedList is two pointers");

// The header of a record, whatever its type.
inline StructHeader *RecordHeader(void *record) { return static_cast<StructHeader *>(record); }
inline const StructHeader *RecordHeader(const void *record) { return static_cast<const StructHeader *>(record); }
