/*
** Engine records: allocation with a struct id, release of one record or a chain, body copies that
** keep the destination's header, and the names of struct ids for diagnostics.
**
** AllocateMemory, ReleaseMemory and ReleaseListMemory are also stored in slots 40, 48 and 56 of the
** shared block: host modules allocate and free engine records only through those slots, so a record
** made by one module can be freed by another.
*/
#pragma once
#include "inc/StructHeader.h"
#include "inc/StructIDs.h"

#include <cstddef>
#include <cstdint>

typedef void (*RecordDropFunction)(void *record);

// A zeroed record of |size| bytes rounded up to a multiple of 8, its header filled in; null when memory
// is exhausted (after an event-log line and the out-of-memory message). The caller frees it.
void *AllocateMemory(int16_t structID, int32_t size, const char *sourceFile, int32_t sourceLine);
// The same with only the header zeroed and filled in: for pools that set up each slot as they hand it
// out, so that the pages of a large block nobody has used yet stay untouched (and out of the resident
// set). Freed like any record.
void *AllocateUnclearedMemory(int16_t structID, int32_t size, const char *sourceFile, int32_t sourceLine);
// Frees one record (null allowed). Returns 1. Unlinks nothing: the caller unlinks first.
int32_t ReleaseMemory(void *record, const char *sourceFile, int32_t sourceLine);
// Frees the chain from first along Next, calling drop (when given) on each record first. Returns 1.
// Unlinks nothing: callers pass the head of a whole list and clear its head and tail themselves.
int32_t ReleaseListMemory(void *first, RecordDropFunction drop, const char *sourceFile, int32_t sourceLine);
// Copies the source's body over a destination of the same allocated size, keeping the destination's
// header; the body's pointers then share the source's sub-records, which the caller replaces.
void CopyListStruct(void *destination, const void *source);

// Writes "STRUCTID_<name>" (bare "Unknown" for id 0 or ids not in the table, "Null Pointer" for a null
// record) into buffer, cut to bufferChars - 1 characters. Returns buffer (null buffer: nothing written).
char16_t *GetNameOfStruct(const void *record, char16_t *buffer, size_t bufferChars);
// The table name of a struct id, or null when the id has none.
const char *StructIDName(int32_t structID);

// Allocation tagged with the calling source position.
#define ALLOCATE_RECORD(id, size) AllocateMemory((id), (size), __FILE__, __LINE__)
#define RELEASE_RECORD(rec) ReleaseMemory((rec), __FILE__, __LINE__)
