/*
** Linkages (see DB_LINKAGES.h): the Linkage row kind, its defaults, matching, clone and write-back.
*/
#include "db/DB_LINKAGES.h"

#include "db/DB_AXLES.h"

namespace {

// Describes linkage rows to the shared row services through kLinkageRowKind, so that creating,
// finding, matching, cloning and updating are thin typed calls around them. The field comparison
// here serves both the search within one library and the comparison of two mapped linkages, which
// differ in how they treat type, category and classification. A field added to Linkage has to go
// into this comparison and into UpdateLinkageFields together.
bool LinkageFieldsEqual(const Linkage *a, const Linkage *b) {
  return a->General.Status == b->General.Status && a->Basis == b->Basis && a->Scope == b->Scope &&
         a->Speed == b->Speed && a->Angle == b->Angle && a->Proportion == b->Proportion &&
         a->ProportionBasis == b->ProportionBasis && a->IncrementType == b->IncrementType;
}

// Both sides of the taxonomy match use the same library, so the ids of a record from elsewhere are
// read as ids of this one.
bool LinkageRowEqual(LibraryFileDetails *library, const void *row, const void *record) {
  const Linkage *a = static_cast<const Linkage *>(row);
  const Linkage *b = static_cast<const Linkage *>(record);
  return LinkageFieldsEqual(a, b) && ShortHeadTaxonomyMatch(library, b->General, library, a->General, STRUCTID_Linkage);
}

// Copies the seven own fields only; General, with its Status, is left untouched here although
// Status takes part in the comparison.
void UpdateLinkageFields(LibraryFileDetails *, void *row, const void *edited, int32_t) {
  Linkage *to = static_cast<Linkage *>(row);
  const Linkage *from = static_cast<const Linkage *>(edited);
  to->Basis = from->Basis;
  to->Scope = from->Scope;
  to->Speed = from->Speed;
  to->Angle = from->Angle;
  to->Proportion = from->Proportion;
  to->ProportionBasis = from->ProportionBasis;
  to->IncrementType = from->IncrementType;
}

}  // namespace

const LibraryRowKind kLinkageRowKind = {
    STRUCTID_Linkage, int32_t(sizeof(Linkage)), &LibraryFileDetails::Linkages, HEAD_SHORT, STRUCTID_Linkage,
    0, LinkageRowEqual, nullptr, UpdateLinkageFields,
};

Linkage *CreateLinkage(LibraryFileDetails *library) {
  return static_cast<Linkage *>(CreateRow(library, kLinkageRowKind));
}

Linkage *FindLinkageStruct(LibraryFileDetails *library, int32_t id) {
  return static_cast<Linkage *>(FindRowStruct(library, kLinkageRowKind, id));
}

// Speed and Angle are not set here and keep what CreateLinkage left in them.
Linkage *GetDefaultLinkage(LibraryFileDetails *library, int32_t typeID) {
  Linkage *linkage = CreateLinkage(library);
  if (!linkage) return nullptr;
  linkage->General.TypeID = typeID;
  linkage->General.CategoryID = -1;
  linkage->General.ClassificationID = -1;
  linkage->General.Status = -1;
  linkage->Basis = -2;
  linkage->Scope = -11;
  linkage->Proportion = 1000;
  linkage->ProportionBasis = -2;
  linkage->IncrementType = -2;
  SetRowUpdateStamps(library, linkage, ROW_STAMP_NEW);
  ++linkage->General.UseCounter;
  return linkage;
}

int32_t FindMatchingLinkageID(LibraryFileDetails *library, const Linkage *linkage) {
  return FindMatchingRowID(library, kLinkageRowKind, linkage);
}

int32_t CloneLinkage(const Linkage *source, LibraryFileDetails *destination, Linkage **out, int32_t match) {
  void *row = nullptr;
  int32_t status = CloneRow(kLinkageRowKind, source, destination, &row, match, 0);
  // Written whatever the status, so a clone that yields no row leaves null in *out.
  if (out) *out = static_cast<Linkage *>(row);
  return status;
}

Linkage *GetUpdatedLinkage(LibraryFileDetails *library, const Linkage *edited, int32_t *id) {
  return static_cast<Linkage *>(GetUpdatedRow(kLinkageRowKind, library, edited, id));
}

// The null tests come first because the field comparison dereferences both rows. Category and
// classification ids are compared through their own libraries, but TypeID 5 in a matches only
// TypeID 5 in b.
bool LinkagesMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f) {
  const Linkage *x = static_cast<const Linkage *>(MappedRow(a, e, kLinkageRowKind));
  const Linkage *y = static_cast<const Linkage *>(MappedRow(b, f, kLinkageRowKind));
  return x && y && LinkageFieldsEqual(x, y) && EntryPlacesMatch(e, f) &&
         CategoriesMatch(a, x->General.CategoryID, b, y->General.CategoryID) &&
         ClassificationsMatch(a, x->General.ClassificationID, b, y->General.ClassificationID) &&
         x->General.TypeID == y->General.TypeID;
}
