/*
** Library rows and taxonomy: the stamps and ids every row carries, the rules all row kinds share
** (find, create, match, clone into a library, write an edited copy back), the taxonomy rows with their
** built-in tables, and the users table.
**
** Statuses are 1 for success and -1 for failure unless a function says otherwise. Built-in taxonomy
** rows (ids below 1) mean the same in every library, so matching never looks them up; rows added to one
** library (ids above 1000) are equal when their struct id and text are equal, ignoring case.
** Nothing here takes a lock: it all runs on the host's main thread. The stamp counter in the shared
** block is shared by every library of the process.
*/
#pragma once
#include "db/DB_RECORDS.h"

#include <cstdint>

// Byte offset of the shared stamp counter in GlobalVariables.
constexpr uint32_t kTimeStampCounterOffset = 66988;

// The UTC date as yyyymmdd; 0 when the clock cannot be read.
int32_t GetDateStamp();
// The UTC time as (hour * 100 + minute) * 10000 + c, c the shared stamp counter, which then grows by
// one and restarts at 0 after 9900. 0 (and the counter unchanged) when the clock cannot be read.
// Without a DB block c is 0.
int32_t GetTimeStamp();

enum RowStampMode : int32_t {
  ROW_STAMP_UPDATE = 0,   // restamp
  ROW_STAMP_NEW = 1,      // restamp; set the library when missing and an id from the change counter when 0
  ROW_STAMP_RELEASE = 2,  // one user less; at none left, restamp and mark deleted
};
// Stamps row (any library row) with the current date, time and user of library (or of the row's own
// library when library is null). -1 when the row belongs to another library or neither is known.
int32_t SetRowUpdateStamps(LibraryFileDetails *library, void *row, int32_t mode);

// Taxonomy lookups: the first row with this id that is not deleted, or null.
ObjectClassification *FindClassificationStruct(LibraryFileDetails *library, int32_t id);
ObjectCategory *FindCategoryStruct(LibraryFileDetails *library, int32_t id);
// Types are per struct id: the row must also have RelatedStructID == structID.
ObjectType *FindTypeStruct(LibraryFileDetails *library, int32_t structID, int32_t id);
Feature *FindFeatureStruct(LibraryFileDetails *library, int32_t id);

// The id of the first equal row of the library (same RelatedStructID and text, ignoring case); the
// row's own id when it is below 1 (built-in); 0 when there is none.
int32_t FindMatchingClassificationID(LibraryFileDetails *library, const ObjectClassification *row);
int32_t FindMatchingCategoryID(LibraryFileDetails *library, const ObjectCategory *row);
int32_t FindMatchingTypeID(LibraryFileDetails *library, const ObjectType *row);
// As FindMatching..., but a missing row is added to the library (id from the change counter, no
// stamps, no library pointer, use counter 0) and its id returned. 0 for a null row.
int32_t GetMatchingClassificationID(LibraryFileDetails *library, const ObjectClassification *row);
int32_t GetMatchingCategoryID(LibraryFileDetails *library, const ObjectCategory *row);
int32_t GetMatchingTypeID(LibraryFileDetails *library, const ObjectType *row);
// True when id a of library a and id b of library b name the same row: equal built-in ids at once,
// else both rows exist and have equal RelatedStructID and text (ignoring case).
bool ClassificationsMatch(LibraryFileDetails *libraryA, int32_t idA, LibraryFileDetails *libraryB, int32_t idB);
bool CategoriesMatch(LibraryFileDetails *libraryA, int32_t idA, LibraryFileDetails *libraryB, int32_t idB);
bool TypesMatch(LibraryFileDetails *libraryA, int32_t idA, LibraryFileDetails *libraryB, int32_t idB,
                int32_t structID);
// Replaces the positive taxonomy ids of a head that moves from source to destination by the ids of the
// equal rows of destination (added there when missing); ids of 0 and below stay. typeStructID is the
// struct id whose types TypeID names.
void TranslateTaxonomyIDs(LibraryFileDetails *source, LibraryFileDetails *destination, ComponentHeader *head,
                          int32_t typeStructID);

// The built-in text of a built-in type (the first row of the built-in type table with this id and
// struct id; any struct id when 0). buffer (optional) receives at most bufferBytes / 2 UTF-16 units,
// the zero included; textID (optional) the text id. 1, or -1 with nothing written when no row fits.
int32_t GetTypeText(int32_t typeID, int32_t structID, char16_t *buffer, int32_t bufferBytes, int32_t *textID);

// Adds to destination every category, then every classification of source that it lacks. Types and
// features are not copied. Returns 1.
int32_t CopyLibraryGeneralData(LibraryFileDetails *destination, LibraryFileDetails *source);

// The eight texts of a full head.
// After a whole-record copy: gives destination its own copies of source's texts (its pointers are
// dropped unfreed first, as they still share source's records). Returns 1.
int32_t CloneComponentHeaderText(ComponentHeader *destination, const ComponentHeader *source);
// Copies the texts into the records destination already has (making them where missing). Returns 1.
int32_t CopyComponentHeaderText(ComponentHeader *destination, const ComponentHeader *source);
// Frees the texts and clears the pointers. Returns 1.
int32_t DropComponentHeaderText(ComponentHeader *head);
// True when all eight texts are equal (CompairsChars: null and an empty record differ).
bool CompareComponentHeaderText(const ComponentHeader *a, const ComponentHeader *b);

// Write-back of an edited head into a row of library. All three set the library, the deleted flag, the
// library's current user and the current stamps. UpdateComponentHeader then copies Name, Description,
// Notes and Source and the four taxonomy ids where they differ (all when newRow is set); it leaves the
// id, use counter, previous id and the other four texts. UpdateComponentHeaderIDs is the same for a
// short head (no texts). UpdateComponentHeaderStamps (object-map nodes) also adds one use. Return 1.
int32_t UpdateComponentHeader(LibraryFileDetails *library, const ComponentHeader *source,
                              ComponentHeader *destination, int32_t newRow);
int32_t UpdateComponentHeaderIDs(LibraryFileDetails *library, const ComponentHeader *source,
                                 ComponentHeader *destination, int32_t newRow);
int32_t UpdateComponentHeaderStamps(LibraryFileDetails *library, const ComponentHeader *source,
                                    ComponentHeader *destination, int32_t newRow);
// Copies the six fields of a weight block. Returns 1.
int32_t UpdateComponentCG(const CG *source, CG *destination, int32_t newRow);

// The built-in rows of a new library, in the order of their tables, texts from the built-in text
// table cut to 250 UTF-16 units: no stamps, use counter 0. 1, or -1 when a row cannot be allocated.
int32_t AddDefaultClassifications(LibraryFileDetails *library);
int32_t AddDefaultCategories(LibraryFileDetails *library);
int32_t AddDefaultTypes(LibraryFileDetails *library);
int32_t AddDefaultFeatures(LibraryFileDetails *library);

// Appends the two default users to the list given by the addresses of its head and tail fields: the
// maker account "KRVN" (id -1, level 3) and the anonymous user (id 1, no name, level 3, or 1 when
// reducedAccess is set). Both stamped now, with a null library and owner as their record owner.
// -1 when the first row cannot be allocated.
int32_t AddDefaultUserToUsersTable(void *head, void *tail, void *owner, int32_t reducedAccess);
// Frees every row from first on with its texts and password. The caller clears the list. Returns 1.
int32_t ReleaseUserList(User *first);

// The rules every kind of row shares. A kind describes itself once; its Find/Create/FindMatching/
// Clone/GetUpdated operations are these helpers called with its description.
enum ComponentHeaderForm : int32_t { HEAD_MINIMAL, HEAD_SHORT, HEAD_FULL };

struct LibraryRowKind {
  int16_t StructID;
  int32_t RecordSize;                      // bytes of the kind's record
  LinkedList LibraryFileDetails::*List;    // the library's table of the kind
  ComponentHeaderForm HeadForm;
  int32_t TypeStructID;                    // struct id of the kind's types (taxonomy translation)
  int32_t CGOffset;                        // byte offset of the kind's CG block; 0 when it has none
  // True when row (of library's table) equals record by the kind's rule. Required.
  bool (*Equal)(LibraryFileDetails *library, const void *row, const void *record);
  // Gives a whole-record copy its own copies of the kind's texts and arrays beyond the head (null: none).
  void (*CloneOwnData)(void *copy, const void *source);
  // Rewrites the kind's own fields of row from an edited record (null: none).
  void (*UpdateOwnFields)(LibraryFileDetails *library, void *row, const void *edited, int32_t newRow);
};

// Find<Record>Struct: the first row of the kind with this id that is not deleted, or null.
void *FindRowStruct(LibraryFileDetails *library, const LibraryRowKind &kind, int32_t id);
// Create<Record>: a zeroed row with the next id of the change counter, owner the library, appended to
// the kind's table; nothing else set. Null when it cannot be allocated.
void *CreateRow(LibraryFileDetails *library, const LibraryRowKind &kind);
// FindMatching<Record>ID: the first row that is not deleted and equal to record, or null / 0.
void *FindMatchingRow(LibraryFileDetails *library, const LibraryRowKind &kind, const void *record);
int32_t FindMatchingRowID(LibraryFileDetails *library, const LibraryRowKind &kind, const void *record);
// Clone<Record>: copies source into destination as a new row (own texts, next id, previous id the
// source's, stamped, taxonomy translated when the libraries differ; renamed "Copy of <name>" when rename
// is set). With match set (and rename not), an equal row of destination is handed out instead, its
// previous id set to the source's id. *out receives the row. 1, or -1 when no row could be made.
int32_t CloneRow(const LibraryRowKind &kind, const void *source, LibraryFileDetails *destination, void **out,
                 int32_t match, int32_t rename);
// GetUpdated<Record>: writes an edited copy back into library and returns the row that now holds it
// (null for a null record or a failed allocation); *id (optional) receives its id or 0.
void *GetUpdatedRow(const LibraryRowKind &kind, LibraryFileDetails *library, const void *edited, int32_t *id);
