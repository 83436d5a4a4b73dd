/*
** Axles (see DB_AXLES.h): the Axle row kind, its defaults and matching, the shared short-head taxonomy
** rule and the default sizes of wheels, tyres and axle spacings.
**
** An axle compares only the sub-axle spacings it uses: entries beyond TotalSubaxles - 1 are left over
** from earlier edits and mean nothing.
*/
#include "db/DB_AXLES.h"

#include "db/DB_OBJMAP.h"

#include <cstddef>

namespace {

// Describes axle rows to the shared row code and supplies the axle-specific parts it calls back:
// how two rows compare and which fields an edit overwrites. The create, find, clone and update
// functions are thin wrappers that pass the axle kind to that code. Tree comparison takes another
// path: object-map entries are first resolved to rows, then fields, placements and taxonomy are
// compared, with each side read in its own library. The default sizes at the end are plain
// arithmetic and touch no library.
constexpr int32_t kGroupTypeNosewheel = -26;
constexpr int32_t kGroupTypeFixedUndercarriage = -29;
constexpr int32_t kGroupTypeAckermanUndercarriage = -33;
// Also compared with an axle group's category in DefaultAxleSpacing, so the one value serves both
// arguments.
constexpr int32_t kWheelTypeRail = -1;

// Used by GetDefaultAxle and the size rules alike, so a type added here changes wheel count,
// placement and sizes together. The nosewheel type -26 is not included and has its own branches.
bool IsUndercarriage(int32_t groupType) {
  return groupType == kGroupTypeAckermanUndercarriage || groupType == kGroupTypeFixedUndercarriage;
}

// Every field but the head's ids and stamps; the head's Status is the kind's own.
bool AxleFieldsEqual(const Axle *a, const Axle *b) {
  // TotalSubaxles must be compared before the spacings: once it is equal, the count taken from a
  // below holds for b as well.
  if (a->General.Status != b->General.Status || a->Track != b->Track || a->TotalSubaxles != b->TotalSubaxles)
    return false;
  for (int32_t i = 0, n = UsedSubaxleSpacings(a); i < n; ++i)
    if (a->SubaxleSpacing[i] != b->SubaxleSpacing[i]) return false;
  return a->StubAxleLength == b->StubAxleLength && a->TotalWheels == b->TotalWheels &&
         a->WheelPlacement == b->WheelPlacement && a->TyreDiameter == b->TyreDiameter &&
         a->TyreWidth == b->TyreWidth && a->Flags == b->Flags &&
         a->SelfSteeredFrictionFactor == b->SelfSteeredFrictionFactor && a->WheelSpacing == b->WheelSpacing &&
         a->TotalBogieAxles == b->TotalBogieAxles && a->BogieAxleSpacing == b->BogieAxleSpacing &&
         a->BogiePivotOffset == b->BogiePivotOffset && SameCG(a->CG, b->CG);
}

// Both sets of ids are read in the same library, so record must carry ids that mean something
// there, even if it is not one of its rows.
bool AxleRowEqual(LibraryFileDetails *library, const void *row, const void *record) {
  const Axle *a = static_cast<const Axle *>(row);
  const Axle *b = static_cast<const Axle *>(record);
  return AxleFieldsEqual(a, b) && ShortHeadTaxonomyMatch(library, b->General, library, a->General, STRUCTID_Axle);
}

// Writes the axle's own fields only; the head and CG are not touched here. A field added to Axle
// needs a line here and one in AxleFieldsEqual, or edits to it are lost or go unnoticed in
// matching.
void UpdateAxleFields(LibraryFileDetails *, void *row, const void *edited, int32_t) {
  Axle *to = static_cast<Axle *>(row);
  const Axle *from = static_cast<const Axle *>(edited);
  to->Track = from->Track;
  to->TotalSubaxles = from->TotalSubaxles;
  // Copies the whole array, leftovers included, although comparison stops at the used entries.
  for (int32_t i = 0; i < kMaxSubaxleSpacings; ++i) to->SubaxleSpacing[i] = from->SubaxleSpacing[i];
  to->StubAxleLength = from->StubAxleLength;
  to->TotalWheels = from->TotalWheels;
  to->WheelPlacement = from->WheelPlacement;
  to->TyreDiameter = from->TyreDiameter;
  to->TyreWidth = from->TyreWidth;
  to->Flags = from->Flags;
  to->SelfSteeredFrictionFactor = from->SelfSteeredFrictionFactor;
  to->WheelSpacing = from->WheelSpacing;
  to->TotalBogieAxles = from->TotalBogieAxles;
  to->BogieAxleSpacing = from->BogieAxleSpacing;
  to->BogiePivotOffset = from->BogiePivotOffset;
}

}  // namespace

// The initialisers are positional, so their order must follow LibraryRowKind. The offset of CG
// tells the shared code where it lies inside the untyped row.
const LibraryRowKind kAxleRowKind = {
    STRUCTID_Axle, int32_t(sizeof(Axle)), &LibraryFileDetails::Axles, HEAD_SHORT, STRUCTID_Axle,
    int32_t(offsetof(Axle, CG)), AxleRowEqual, nullptr, UpdateAxleFields,
};

bool ShortHeadTaxonomyMatch(LibraryFileDetails *libraryA, const ComponentHeader &a, LibraryFileDetails *libraryB,
                            const ComponentHeader &b, int32_t structID) {
  return CategoriesMatch(libraryA, a.CategoryID, libraryB, b.CategoryID) &&
         ClassificationsMatch(libraryA, a.ClassificationID, libraryB, b.ClassificationID) &&
         TypesMatch(libraryA, a.TypeID, libraryB, b.TypeID, structID);
}

void *MappedRow(LibraryFileDetails *library, const ObjectMapEntry *entry, const LibraryRowKind &kind) {
  if (!entry || entry->ObjectStructID != kind.StructID) return nullptr;
  // The mapped pointer is used only when the record's own head confirms the kind; otherwise the
  // row is looked up by id.
  if (entry->Object && RecordHeader(entry->Object)->StructID == kind.StructID) return entry->Object;
  return FindRowStruct(library, kind, entry->ObjectID);
}

bool EntryPlacesMatch(const ObjectMapEntry *e, const ObjectMapEntry *f) {
  return e->DistanceX == f->DistanceX && e->Direction == f->Direction && e->MyFeatureID == f->MyFeatureID &&
         e->FromFeatureID == f->FromFeatureID;
}

// Walks both sides in step, passing the last child back in to get the next. With three children
// against two, the first two pairs may match, but x is then the third child and y null, so the
// result is false. Two entries without such children match.
bool ChildrenMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f,
                   int32_t structID,
                   bool (*match)(LibraryFileDetails *, ObjectMapEntry *, LibraryFileDetails *, ObjectMapEntry *)) {
  ObjectMapEntry *x = GetNextOrderedChild(a, e, 0, structID, nullptr);
  ObjectMapEntry *y = GetNextOrderedChild(b, f, 0, structID, nullptr);
  while (x && y) {
    if (!match(a, x, b, y)) return false;
    x = GetNextOrderedChild(a, e, 0, structID, x);
    y = GetNextOrderedChild(b, f, 0, structID, y);
  }
  return !x && !y;
}

// TotalSubaxles 2 gives 1 and 0 gives 0 rather than -1. The upper clamp keeps loops over
// SubaxleSpacing inside the array when a row holds too large a count.
int32_t UsedSubaxleSpacings(const Axle *axle) {
  int32_t used = axle->TotalSubaxles - 1;
  if (used < 0) return 0;
  return used > kMaxSubaxleSpacings ? kMaxSubaxleSpacings : used;
}

Axle *CreateAxle(LibraryFileDetails *library) { return static_cast<Axle *>(CreateRow(library, kAxleRowKind)); }

Axle *FindAxleStruct(LibraryFileDetails *library, int32_t id) {
  return static_cast<Axle *>(FindRowStruct(library, kAxleRowKind, id));
}

// groupType only decides wheel count and placement; it is not stored in the axle, so a later
// change of the group's type does not alter them.
Axle *GetDefaultAxle(LibraryFileDetails *library, int32_t groupType) {
  Axle *axle = CreateAxle(library);
  if (!axle) return nullptr;
  axle->General.TypeID = -23;
  axle->General.CategoryID = -1;
  axle->General.ClassificationID = -1;
  axle->General.Status = -1;
  axle->TotalSubaxles = 2;
  axle->TotalBogieAxles = 1;
  if (IsUndercarriage(groupType)) {
    axle->TotalWheels = 4;
    axle->WheelPlacement = -46;
  } else {
    axle->TotalWheels = 2;
    axle->WheelPlacement = -41;
  }
  SetRowUpdateStamps(library, axle, ROW_STAMP_NEW);
  ++axle->General.UseCounter;
  return axle;
}

int32_t FindMatchingAxleID(LibraryFileDetails *library, const Axle *axle) {
  return FindMatchingRowID(library, kAxleRowKind, axle);
}

// row starts as null, so out receives null if CloneRow sets nothing. out itself may be null when
// only the status is wanted.
int32_t CloneAxle(const Axle *source, LibraryFileDetails *destination, Axle **out, int32_t match) {
  void *row = nullptr;
  int32_t status = CloneRow(kAxleRowKind, source, destination, &row, match, 0);
  if (out) *out = static_cast<Axle *>(row);
  return status;
}

Axle *GetUpdatedAxle(LibraryFileDetails *library, const Axle *edited, int32_t *id) {
  return static_cast<Axle *>(GetUpdatedRow(kAxleRowKind, library, edited, id));
}

// A row that cannot be resolved on either side makes the result false, even when both are missing.
// Unlike AxleRowEqual, this also compares where the entries place the axles.
bool AxlesMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f) {
  const Axle *x = static_cast<const Axle *>(MappedRow(a, e, kAxleRowKind));
  const Axle *y = static_cast<const Axle *>(MappedRow(b, f, kAxleRowKind));
  return x && y && AxleFieldsEqual(x, y) && EntryPlacesMatch(e, f) &&
         ShortHeadTaxonomyMatch(a, x->General, b, y->General, STRUCTID_Axle);
}

// With size 2000, a single nosewheel gets 2 * 2000 * 62 / 100 = 2480 and a pair 1240 each; an
// ordinary wheel gets 700. wheelCount matters only for the nosewheel.
double DefaultWheelDiameter(int32_t groupType, int32_t wheelType, double size, int32_t wheelCount) {
  if (wheelType == kWheelTypeRail) return size * 47 / 100;
  if (groupType == kGroupTypeNosewheel) return (wheelCount == 1 ? 2 * size : size) * 62 / 100;
  if (IsUndercarriage(groupType)) return size * 10 / 100;
  return size * 35 / 100;
}

// The single-wheel test comes before the group types, so one nosewheel is as wide as size, not 30
// percent of it. Twelve ordinary wheels at size 2000 would take 12 * 200 = 2400, so each is cut to
// about 166.7.
double DefaultWheelWidth(int32_t groupType, int32_t wheelType, double size, int32_t wheelCount) {
  double width;
  if (wheelType == kWheelTypeRail)
    width = size * 6.3 / 100;
  else if (wheelCount == 1)
    width = size;
  else if (groupType == kGroupTypeNosewheel)
    width = size * 30 / 100;
  else if (IsUndercarriage(groupType))
    width = size * 4 / 100;
  else
    width = size * 10 / 100;
  // Sound behaviour: the cap divides only by a positive wheel count, so no count gives an infinite width.
  if (wheelCount > 0 && wheelCount * width > size) width = size / wheelCount;
  return width;
}

// Twice the uncapped width that DefaultWheelWidth gives for several wheels: 400 against 200 for an
// ordinary type at size 2000. Change the percentages in both together.
double DefaultWheelSpacing(int32_t groupType, int32_t wheelType, double size) {
  if (wheelType == kWheelTypeRail) return 2 * size * 6.3 / 100;
  if (groupType == kGroupTypeNosewheel) return 2 * size * 30 / 100;
  if (IsUndercarriage(groupType)) return 2 * size * 4 / 100;
  return 2 * size * 10 / 100;
}

// One and a half times the tyre diameter for the same type, taking the nosewheel without its
// single-wheel doubling: 1050 against 700 for an ordinary type at size 2000.
double DefaultAxleSpacing(int32_t groupType, int32_t category, double size) {
  if (category == kWheelTypeRail) return 1.5 * size * 47 / 100;
  if (groupType == kGroupTypeNosewheel) return 1.5 * size * 62 / 100;
  if (IsUndercarriage(groupType)) return 1.5 * size * 10 / 100;
  return 1.5 * size * 35 / 100;
}

double DefaultSubaxleSpacing(int32_t, int32_t, double size) { return 1.1 * size; }
