/*
** Axle groups (see DB_AXLEGRPS.h): the AxleGroup row kind, its defaults, matching, clone and write-back.
*/
#include "db/DB_AXLEGRPS.h"

#include "db/DB_AXLES.h"
#include "db/DB_LINKAGES.h"

#include <cstddef>

namespace {

// The vehicle ids are compared with the vehicleType argument of GetDefaultAxleGroup, where 0 is
// read as kVehicleTypeRigid.
constexpr int32_t kVehicleTypeAircraft = -5;
constexpr int32_t kVehicleTypeRigid = -3;
constexpr int32_t kVehicleTypeTram = -18;
constexpr int32_t kPositionFront = -1;

// Type, category and classification are left out because matching them needs the libraries of the
// rows; both callers add ShortHeadTaxonomyMatch for that. A new field of AxleGroup belongs both
// here and in UpdateAxleGroupFields, or edits to it go unnoticed or are not written back.
bool AxleGroupFieldsEqual(const AxleGroup *a, const AxleGroup *b) {
  return a->General.Status == b->General.Status && a->AngleLimited == b->AngleLimited &&
         a->MaxSteeringAngle == b->MaxSteeringAngle && a->MaxSteeringAxle == b->MaxSteeringAxle &&
         a->MaxSteeringSpeed == b->MaxSteeringSpeed && a->TotalAxles == b->TotalAxles &&
         a->Position == b->Position && a->Identical == b->Identical && a->EvenlySpaced == b->EvenlySpaced &&
         a->Spacing == b->Spacing && a->DrawbarLength == b->DrawbarLength && a->DrawbarArtAng == b->DrawbarArtAng &&
         a->PivotOffset == b->PivotOffset && a->PivotHeight == b->PivotHeight &&
         a->SecondarySteeringFlags == b->SecondarySteeringFlags && SameCG(a->CG, b->CG);
}

// Both records are read as rows of the one library, hence its double use in the taxonomy match.
bool AxleGroupRowEqual(LibraryFileDetails *library, const void *row, const void *record) {
  const AxleGroup *a = static_cast<const AxleGroup *>(row);
  const AxleGroup *b = static_cast<const AxleGroup *>(record);
  return AxleGroupFieldsEqual(a, b) &&
         ShortHeadTaxonomyMatch(library, b->General, library, a->General, STRUCTID_AxleGroup);
}

// General and CG are not copied here; the row kind describes them to the shared row code through
// HEAD_SHORT and the offset of CG.
void UpdateAxleGroupFields(LibraryFileDetails *, void *row, const void *edited, int32_t) {
  AxleGroup *to = static_cast<AxleGroup *>(row);
  const AxleGroup *from = static_cast<const AxleGroup *>(edited);
  to->AngleLimited = from->AngleLimited;
  to->MaxSteeringAngle = from->MaxSteeringAngle;
  to->MaxSteeringAxle = from->MaxSteeringAxle;
  to->MaxSteeringSpeed = from->MaxSteeringSpeed;
  to->TotalAxles = from->TotalAxles;
  to->Position = from->Position;
  to->Identical = from->Identical;
  to->EvenlySpaced = from->EvenlySpaced;
  to->Spacing = from->Spacing;
  to->DrawbarLength = from->DrawbarLength;
  to->DrawbarArtAng = from->DrawbarArtAng;
  to->PivotOffset = from->PivotOffset;
  to->PivotHeight = from->PivotHeight;
  to->SecondarySteeringFlags = from->SecondarySteeringFlags;
}

}  // namespace

// The initialiser is positional, so its entries must keep the order of LibraryRowKind's members.
// The size and struct id given here are what the casts from void pointers below rely on.
const LibraryRowKind kAxleGroupRowKind = {
    STRUCTID_AxleGroup, int32_t(sizeof(AxleGroup)), &LibraryFileDetails::AxleGroups, HEAD_SHORT, STRUCTID_AxleGroup,
    int32_t(offsetof(AxleGroup, CG)), AxleGroupRowEqual, nullptr, UpdateAxleGroupFields,
};

AxleGroup *CreateAxleGroup(LibraryFileDetails *library) {
  return static_cast<AxleGroup *>(CreateRow(library, kAxleGroupRowKind));
}

AxleGroup *FindAxleGroupStruct(LibraryFileDetails *library, int32_t id) {
  return static_cast<AxleGroup *>(FindRowStruct(library, kAxleGroupRowKind, id));
}

// Adds a new row on each call instead of looking for an equal one.
AxleGroup *GetDefaultAxleGroup(LibraryFileDetails *library, int32_t steered, int32_t position, int32_t vehicleType) {
  AxleGroup *group = CreateAxleGroup(library);
  if (!group) return nullptr;
  group->MaxSteeringAxle = 1;
  group->TotalAxles = 1;
  group->Identical = 1;
  group->EvenlySpaced = 1;
  group->Position = position;
  group->General.Status = -1;
  int32_t vehicle = vehicleType ? vehicleType : kVehicleTypeRigid;
  // A tram group gets the same type id whatever its position and steering, though the position is
  // still stored in the row.
  if (vehicle == kVehicleTypeTram) {
    group->General.TypeID = -22;
    group->General.CategoryID = -1;
    group->General.ClassificationID = -1;
  } else {
    group->General.CategoryID = -2;
    group->General.ClassificationID = -2;
    // Steering counts only at the front of a vehicle that is not an aircraft: a rigid's front
    // group gets -21 when steered and -25 when not, and -23 at any other position. Aircraft get
    // -26 at the front and -29 elsewhere.
    if (position == kPositionFront)
      group->General.TypeID = vehicle == kVehicleTypeAircraft ? -26 : (steered ? -21 : -25);
    else
      group->General.TypeID = vehicle == kVehicleTypeAircraft ? -29 : -23;
  }
  SetRowUpdateStamps(library, group, ROW_STAMP_NEW);
  ++group->General.UseCounter;
  return group;
}

int32_t FindMatchingAxleGroupID(LibraryFileDetails *library, const AxleGroup *group) {
  return FindMatchingRowID(library, kAxleGroupRowKind, group);
}

int32_t CloneAxleGroup(const AxleGroup *source, LibraryFileDetails *destination, AxleGroup **out, int32_t match) {
  // Starts as null so that *out is null unless CloneRow supplies a row. The separate variable is
  // needed because an AxleGroup ** does not convert to void **.
  void *row = nullptr;
  int32_t status = CloneRow(kAxleGroupRowKind, source, destination, &row, match, 0);
  if (out) *out = static_cast<AxleGroup *>(row);
  return status;
}

AxleGroup *GetUpdatedAxleGroup(LibraryFileDetails *library, const AxleGroup *edited, int32_t *id) {
  return static_cast<AxleGroup *>(GetUpdatedRow(kAxleGroupRowKind, library, edited, id));
}

// The rows may come from different libraries, so each one's taxonomy is read with its own. The
// null tests must stay first, as the field comparison dereferences both rows; the children are
// compared last, only once the groups themselves agree.
bool AxleGroupsMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f) {
  const AxleGroup *x = static_cast<const AxleGroup *>(MappedRow(a, e, kAxleGroupRowKind));
  const AxleGroup *y = static_cast<const AxleGroup *>(MappedRow(b, f, kAxleGroupRowKind));
  return x && y && AxleGroupFieldsEqual(x, y) && EntryPlacesMatch(e, f) &&
         ShortHeadTaxonomyMatch(a, x->General, b, y->General, STRUCTID_AxleGroup) &&
         ChildrenMatch(a, e, b, f, STRUCTID_Axle, AxlesMatch) && ChildrenMatch(a, e, b, f, STRUCTID_Linkage, LinkagesMatch);
}
