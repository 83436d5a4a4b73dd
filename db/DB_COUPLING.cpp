/*
** Couplings (see DB_COUPLING.h): the Coupling row kind, its defaults, matching, clone and write-back.
*/
#include "db/DB_COUPLING.h"

#include "db/DB_AXLES.h"

#include <cstddef>

namespace {

// Supplies the coupling kind to the shared row code, with the comparison and field copy it calls
// back, and wraps that code in typed functions. This comparison of status, own fields and CG is
// shared by two paths: the search for an equal row within one library, and CouplingsMatch, which
// resolves two map entries and also compares their placements. Taxonomy is left to the callers
// because they differ in which library each id is read in.
bool CouplingFieldsEqual(const Coupling *a, const Coupling *b) {
  return a->General.Status == b->General.Status && a->AngleLimited == b->AngleLimited &&
         a->Vertical == b->Vertical && a->Horizontal == b->Horizontal && a->Twist == b->Twist &&
         a->Position == b->Position && a->Capability == b->Capability &&
         a->HeightAsPrecedingUnit == b->HeightAsPrecedingUnit && a->MaxLoadWeight == b->MaxLoadWeight &&
         SameCG(a->CG, b->CG);
}

bool CouplingRowEqual(LibraryFileDetails *library, const void *row, const void *record) {
  const Coupling *a = static_cast<const Coupling *>(row);
  const Coupling *b = static_cast<const Coupling *>(record);
  return CouplingFieldsEqual(a, b) &&
         ShortHeadTaxonomyMatch(library, b->General, library, a->General, STRUCTID_Coupling);
}

// Leaves the head and CG alone. A new Coupling field has to be added both here and in
// CouplingFieldsEqual.
void UpdateCouplingFields(LibraryFileDetails *, void *row, const void *edited, int32_t) {
  Coupling *to = static_cast<Coupling *>(row);
  const Coupling *from = static_cast<const Coupling *>(edited);
  to->AngleLimited = from->AngleLimited;
  to->Vertical = from->Vertical;
  to->Horizontal = from->Horizontal;
  to->Twist = from->Twist;
  to->Position = from->Position;
  to->Capability = from->Capability;
  to->HeightAsPrecedingUnit = from->HeightAsPrecedingUnit;
  to->MaxLoadWeight = from->MaxLoadWeight;
}

}  // namespace

// Positional, so the order must follow LibraryRowKind.
const LibraryRowKind kCouplingRowKind = {
    STRUCTID_Coupling, int32_t(sizeof(Coupling)), &LibraryFileDetails::Couplings, HEAD_SHORT, STRUCTID_Coupling,
    int32_t(offsetof(Coupling, CG)), CouplingRowEqual, nullptr, UpdateCouplingFields,
};

Coupling *CreateCoupling(LibraryFileDetails *library) {
  return static_cast<Coupling *>(CreateRow(library, kCouplingRowKind));
}

Coupling *FindCouplingStruct(LibraryFileDetails *library, int32_t id) {
  return static_cast<Coupling *>(FindRowStruct(library, kCouplingRowKind, id));
}

// Vertical and Twist are not set here and keep what CreateCoupling gave them. position is stored
// unchecked.
Coupling *GetDefaultCoupling(LibraryFileDetails *library, int32_t, int32_t position) {
  Coupling *coupling = CreateCoupling(library);
  if (!coupling) return nullptr;
  coupling->General.CategoryID = -1;
  coupling->General.ClassificationID = -1;
  coupling->General.TypeID = -1;
  coupling->General.Status = -2;
  coupling->AngleLimited = 1;
  // 90 degrees in thousandths; separate from the 10 degrees of DefaultCouplingArticAngle.
  coupling->Horizontal = 90000;
  coupling->Position = position;
  coupling->Capability = -11;
  coupling->HeightAsPrecedingUnit = 1;
  SetRowUpdateStamps(library, coupling, ROW_STAMP_NEW);
  ++coupling->General.UseCounter;
  return coupling;
}

int32_t FindMatchingCouplingID(LibraryFileDetails *library, const Coupling *coupling) {
  return FindMatchingRowID(library, kCouplingRowKind, coupling);
}

// out may be null; otherwise it receives the row, or null if CloneRow set none.
int32_t CloneCoupling(const Coupling *source, LibraryFileDetails *destination, Coupling **out, int32_t match) {
  void *row = nullptr;
  int32_t status = CloneRow(kCouplingRowKind, source, destination, &row, match, 0);
  if (out) *out = static_cast<Coupling *>(row);
  return status;
}

Coupling *GetUpdatedCoupling(LibraryFileDetails *library, const Coupling *edited, int32_t *id) {
  return static_cast<Coupling *>(GetUpdatedRow(kCouplingRowKind, library, edited, id));
}

// False when either entry fails to resolve to a coupling. Each side's taxonomy ids are read in its
// own library, so equal rows may carry different ids.
bool CouplingsMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f) {
  const Coupling *x = static_cast<const Coupling *>(MappedRow(a, e, kCouplingRowKind));
  const Coupling *y = static_cast<const Coupling *>(MappedRow(b, f, kCouplingRowKind));
  return x && y && CouplingFieldsEqual(x, y) && EntryPlacesMatch(e, f) &&
         ShortHeadTaxonomyMatch(a, x->General, b, y->General, STRUCTID_Coupling);
}

int32_t DefaultCouplingArticAngle() { return 10000; }

// Any non-zero heightFlag counts as set. With size 2000 and the flag set, a tyred wheel type (-2)
// gives 2000 and rail 1000; without the flag both give 1000.
double DefaultCouplingHeight(int32_t wheelType, int32_t, int32_t heightFlag, double size, int32_t) {
  return heightFlag && wheelType != -1 ? size : size / 2;
}
