/*
** Units (see DB_UNITS.h): the Unit row kind, its reference datum, the default driver position, the
** repairs after reading old libraries, and the shape operations that rest on a unit's datum.
**
** Positions of a unit's children are taken from the object map (CalcOffsetFromDatum): every child is
** placed by DistanceX from its FromOMID node, down a chain that ends at the unit's datum child.
** Re-anchoring computes every position first and changes nothing until all are known, because moving
** one child's anchor would change the positions of the children measured from it.
*/
#include "db/DB_UNITS.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_AXLEGRPS.h"
#include "db/DB_AXLES.h"
#include "db/DB_COUPLING.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_LINKAGES.h"
#include "db/DB_OBJATTRIB.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_VEHICLES.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_VERSION.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr uint32_t kUnnamedUnitText = 10460;  // "(Unnamed)"

// Datum ids and the Positions of the children they name.
constexpr int32_t kDatumFrontAxle = -1;
// Datum ids and Positions are separate numberings that overlap: -2 is the datum id of the front
// coupling, the Position of a rear axle group and the Position of a front coupling. A Position
// therefore means something only together with the struct id of the child that holds it.
constexpr int32_t kDatumFrontCoupling = -2;
constexpr int32_t kDatumRearAxle = -4;
constexpr int32_t kDatumRearCoupling = -5;
constexpr int32_t kFrontAxleGroupPosition = -1;
constexpr int32_t kRearAxleGroupPosition = -2;
constexpr int32_t kFrontCouplingPosition = -2;
constexpr int32_t kRearCouplingPosition = -3;

constexpr int32_t kTractorUnit = -1;
constexpr int32_t kTrailerUnit = -2;
constexpr int32_t kDrawbarCommonPivot = -25;
// The status ChangeReferenceDatumID returns when the row, the datum child or the offset of a child
// cannot be found; success there is 1.
constexpr int32_t kPositionNotFound = -41;
// An ObjectStatus of a map entry, not of a row; ValidateDatums sets it back to normal on a
// coupling that serves as its unit's datum.
constexpr uint16_t kLiftedStatus = 65534;

// The pilot position's reference of a repaired unit.
constexpr int32_t kPilotDirection = -2;
constexpr int32_t kPilotFeature = -102;

// Every int32 field of a unit from Flags to DefaultTemplateTransitionValue (BlockName is apart), in
// record order. Flags comes first: the tree comparison reads only its bit 0 and the rest from index 1.
int32_t Unit::*const kUnitFields[] = {
    &Unit::Flags, &Unit::DistanceX, &Unit::DistanceY, &Unit::DistanceZ, &Unit::Direction, &Unit::FromFeatureID,
    &Unit::DatumID, &Unit::MaxVirtualSteeringAngle, &Unit::AutoCalcSteering, &Unit::AutoCalcType,
    &Unit::KerbTurnRadius, &Unit::KerbTurnBasis, &Unit::KerbTurnAxle, &Unit::KerbTurnSpeed, &Unit::WallTurnRadius,
    &Unit::WallTurnBasis, &Unit::WallTurnShape, &Unit::WallTurnSpeed, &Unit::AutoCalcEFA, &Unit::AutoCalcERA,
    &Unit::EFAOffset, &Unit::ERAOffset, &Unit::FrontAxle, &Unit::RearAxle, &Unit::LockToLockTimeFwd,
    &Unit::LockToLockTimeRev, &Unit::SecondarySteeringLtoLTime, &Unit::OverallHeight, &Unit::GroundClearance,
    &Unit::SteeringOverrideFlags, &Unit::MaxFwdManualLinkageSpeed, &Unit::MaxRevManualLinkageSpeed,
    &Unit::MinManualLinkage, &Unit::MaxManualLinkage, &Unit::DefaultTemplateTransitionType,
    &Unit::DefaultTemplateTransitionValue,
};

// Compares kUnitFields from index first on, so 0 includes Flags and 1 leaves it out; BlockName is
// compared either way. A new int32 field of Unit has to be added to kUnitFields, or a difference
// in it goes unseen here and UpdateUnitFields does not carry it over.
bool UnitFieldsEqual(const Unit *a, const Unit *b, size_t first) {
  for (size_t i = first; i < sizeof kUnitFields / sizeof kUnitFields[0]; ++i)
    if (a->*kUnitFields[i] != b->*kUnitFields[i]) return false;
  return CompairsChars(a->BlockName, b->BlockName) == 0;
}

const ObjectAttrib *FirstAttrib(const Unit *unit) { return static_cast<const ObjectAttrib *>(unit->ObjectAttribs.Head); }

// Equality of two rows of one library, which is why the same library is given for both sides of
// the taxonomy test. All bits of Flags count here, whereas UnitsMatch looks at bit 0 only, and the
// children of the unit play no part.
bool UnitRowEqual(LibraryFileDetails *library, const void *row, const void *record) {
  const Unit *a = static_cast<const Unit *>(row);
  const Unit *b = static_cast<const Unit *>(record);
  return CompareComponentHeaderText(&a->General, &b->General) && a->General.Status == b->General.Status &&
         UnitFieldsEqual(a, b, 0) && SameCG(a->CG, b->CG) && ObjectAttribListsMatch(FirstAttrib(a), FirstAttrib(b)) &&
         ShortHeadTaxonomyMatch(library, b->General, library, a->General, STRUCTID_Unit);
}

// Appends copies of the attributes of source to the list of owner.
void CopyAttribList(Unit *owner, const Unit *source) {
  // What owner already holds stays in its list, so a caller that wants an exact copy empties or
  // initialises the list first.
  for (const ObjectAttrib *a = FirstAttrib(source); a; a = NextRecord(a)) {
    ObjectAttrib *copy = CopyObjectAttrib(a);
    // An attribute that cannot be copied is passed over and the rest still follow, so the new list
    // can be shorter than the source's.
    if (!copy) continue;
    copy->Header.Owner = owner;
    AddToLList(copy, &owner->ObjectAttribs);
  }
}

// Head is read afresh on each turn, so the loop relies on DropObjectAttrib taking the record out
// of its list as it frees it.
void DropAttribList(Unit *unit) {
  while (unit->ObjectAttribs.Head) DropObjectAttrib(static_cast<ObjectAttrib *>(unit->ObjectAttribs.Head));
}

// Finishes a copy whose bytes were taken from source as a whole: the text and the list still point
// at what source owns and are replaced here. The list is initialised rather than dropped, since
// dropping it would free the attributes of source.
void CloneUnitData(void *copy, const void *source) {
  Unit *to = static_cast<Unit *>(copy);
  const Unit *from = static_cast<const Unit *>(source);
  CopyListStructsChars(SCHAR_TAG, &to->BlockName, from->BlockName);
  // The whole-record copy shares the source's list; the copy gets a list of its own.
  InitalizeLList(&to->ObjectAttribs);
  CopyAttribList(to, from);
}

// Brings an existing row up to an edited record. Only the fields of kUnitFields, the block name
// and the attributes are written here; the component header and CG are left to the caller.
void UpdateUnitFields(LibraryFileDetails *, void *row, const void *edited, int32_t) {
  Unit *to = static_cast<Unit *>(row);
  const Unit *from = static_cast<const Unit *>(edited);
  // Without this test a row given as its own edit would lose its attributes: the list is dropped
  // before it is copied.
  if (to == from) return;
  for (int32_t Unit::*field : kUnitFields) to->*field = from->*field;
  CopysChars(SCHAR_TAG, &to->BlockName, from->BlockName);
  // This list belongs to the row itself, so it is freed first; CloneUnitData, whose list is still
  // shared, must not do so.
  DropAttribList(to);
  CopyAttribList(to, from);
}

// The library an entry belongs to: the one named in its component header, else its owner, but only
// when the owner's struct id shows that it is a library. Null when neither applies.
LibraryFileDetails *EntryLibrary(const ObjectMapEntry *entry) {
  if (!entry) return nullptr;
  if (entry->General.Library) return entry->General.Library;
  auto *owner = static_cast<LibraryFileDetails *>(entry->Header.Owner);
  return owner && owner->Header.StructID == STRUCTID_LibraryFileDetails ? owner : nullptr;
}

// UnitOf, AxleGroupOf and CouplingOf give the row behind a map entry, or null when the entry does
// not map a row of that kind. Callers test for null before they use the row, and ChildPosition
// tells the kinds apart by it.
Unit *UnitOf(LibraryFileDetails *library, const ObjectMapEntry *entry) {
  return static_cast<Unit *>(MappedRow(library, entry, kUnitRowKind));
}
AxleGroup *AxleGroupOf(LibraryFileDetails *library, const ObjectMapEntry *entry) {
  return static_cast<AxleGroup *>(MappedRow(library, entry, kAxleGroupRowKind));
}
Coupling *CouplingOf(LibraryFileDetails *library, const ObjectMapEntry *entry) {
  return static_cast<Coupling *>(MappedRow(library, entry, kCouplingRowKind));
}

// The Position of the axle group or coupling that entry maps; 0 for any other entry or a missing row.
int32_t ChildPosition(LibraryFileDetails *library, const ObjectMapEntry *entry) {
  // The Positions looked for in this code are all negative, so the 0 of an entry without a
  // suitable row never matches one of them.
  if (const AxleGroup *g = AxleGroupOf(library, entry)) return g->Position;
  if (const Coupling *c = CouplingOf(library, entry)) return c->Position;
  return 0;
}

// The first child of unit of kind (axle group or coupling) with this Position, in object order.
ObjectMapEntry *FirstChildAt(LibraryFileDetails *library, ObjectMapEntry *unit, int32_t structID, int32_t position) {
  // The first match wins here, while GetReferenceDatumOMID takes the last one. With two front axle
  // groups in a unit the two can therefore name different children.
  for (ObjectMapEntry *child : OrderedChildren(library, unit, structID))
    if (ChildPosition(library, child) == position) return child;
  return nullptr;
}

// |value| of a data version, in 64 bits (the negated form of a pre-release is allowed).
int64_t AbsoluteVersion(int32_t version) { return version < 0 ? -int64_t(version) : int64_t(version); }

// A child's DistanceX moved by delta (repairs).
void MoveDistanceX(ObjectMapEntry *entry, int64_t delta) {
  // A null entry is ignored, so the result of FirstChildAt can be passed in untested. The sum is
  // formed in 64 bits so that the addition itself cannot overflow.
  if (entry) entry->DistanceX = int32_t(int64_t(entry->DistanceX) + delta);
}

// One eye height and the unit categories (General.CategoryID) that share it. The height is in the
// internal length units of a unit's distances and goes into the driver's z unscaled.
struct EyeHeight {
  int32_t height;
  std::vector<int32_t> categories;
};

// Each category stands in one row only, so the order of the rows does not affect the lookup. Keep
// it so when adding one: DriverEyeHeight stops at the first match, and a second entry would never
// be reached.
const EyeHeight kEyeHeights[] = {
    {1100000, {-57}},
    {1300000, {-51}},
    {1400000, {-78, -53, -52}},
    {1500000, {-79, -50, -47, -2}},
    {1550000, {-70}},
    {1600000, {-89}},
    {1650000, {-48}},
    {1700000, {-49, -5, -4}},
    {1800000, {-33}},
    {1830000, {-13}},
    {1900000, {-77, -45, -19}},
    {1920000, {-25}},
    {1980000, {-73, -72}},
    {2000000, {-64, -63, -62, -61, -39, -38}},
    {2100000, {-43, -24, -23, -15}},
    {2200000, {-69, -42, -20, -7, -6}},
    {2250000, {-30, -26}},
    {2300000, {-74, -35, -10}},
    {2350000, {-54}},
    {2500000, {-41, -34, -32, -31, -29}},
    {2600000, {-76, -75, -36, -16}},
    {3000000, {-81}},
    {4000000, {-59}},
    {4500000, {-80}},
    {5600000, {-60}},
    {12500000, {-46}},
};
// Used for a category that has no row above, such as the -1 that GetDefaultUnit gives a new unit.
constexpr int32_t kDefaultEyeHeight = 1200000;

// The pilot unit of a spine vehicle: the cached entry of its steered spine unit, or null.
ObjectMapEntry *PilotUnitEntry(SpineVehicle *vehicle) {
  // The index is checked against both ends before it is used, since a vehicle without a steered
  // spine unit may hold one that is out of range.
  if (!vehicle || vehicle->SteeredSpineUnit < 0 || vehicle->SteeredSpineUnit >= vehicle->NumberOfSpines) return nullptr;
  return GetSpineUnitsOMEntry(vehicle->Library, &SpineVehicleUnits(vehicle)[vehicle->SteeredSpineUnit]);
}

// The result points into the vehicle's first spine unit, so it must not be used after the vehicle
// is dropped. Null when there is no such unit.
const sPoint *FirstUnitAdjustment(SpineVehicle *vehicle) {
  SpineUnit *first = FirstSpineUnit(vehicle);
  return first ? &first->OffsetAdjustment : nullptr;
}

}  // namespace

// Describes units to the shared row code, which creates, finds, matches, updates and clones them;
// the wrappers below mostly add the casts. The three functions supply what is particular to a
// unit: equality, giving a copy its own text and attributes, and taking over edited fields.
const LibraryRowKind kUnitRowKind = {
    STRUCTID_Unit, int32_t(sizeof(Unit)), &LibraryFileDetails::Units, HEAD_FULL,
    STRUCTID_Unit, int32_t(offsetof(Unit, CG)), UnitRowEqual, CloneUnitData, UpdateUnitFields,
};

Unit *CreateUnit(LibraryFileDetails *library) { return static_cast<Unit *>(CreateRow(library, kUnitRowKind)); }

Unit *FindUnitStruct(LibraryFileDetails *library, int32_t id) {
  return static_cast<Unit *>(FindRowStruct(library, kUnitRowKind, id));
}

// Makes a new unit with default settings and enters it in the library's list, which owns it from
// then on. Null without a library or when memory runs out; in both cases the ID counter is
// untouched.
Unit *GetDefaultUnit(LibraryFileDetails *library, int32_t tractor) {
  if (!library) return nullptr;
  auto *unit = static_cast<Unit *>(ALLOCATE_RECORD(STRUCTID_Unit, int32_t(sizeof(Unit))));
  if (!unit) return nullptr;
  unit->Header.Owner = library;
  unit->General.Library = library;
  // The counter is raised first, so it holds the last ID given out: at 41, the new unit becomes 42
  // and the counter stays at 42.
  unit->General.ID = ++library->CurrentIDCounter;
  CoreStringTosChar(SCHAR_TAG, &unit->General.Name, kUnnamedUnitText, nullptr, nullptr, nullptr, nullptr);
  unit->General.CategoryID = -1;
  unit->General.ClassificationID = -1;
  unit->General.TypeID = tractor ? kTractorUnit : kTrailerUnit;
  unit->General.Status = -1;
  unit->Flags = 1;
  // A tractor is measured from its front axle, a trailer from its front coupling. The unit has no
  // children yet, so GetReferenceDatumOMID returns 0 until the child for that datum is added.
  unit->DatumID = tractor ? kDatumFrontAxle : kDatumFrontCoupling;
  unit->AutoCalcSteering = 1;
  unit->AutoCalcType = -1;
  unit->KerbTurnBasis = -2;
  unit->WallTurnBasis = -5;
  unit->AutoCalcEFA = 1;
  unit->AutoCalcERA = 1;
  // Only a tractor starts with a front axle; both kinds start with a rear one.
  unit->FrontAxle = tractor ? 1 : 0;
  unit->RearAxle = 1;
  unit->LockToLockTimeFwd = 4000;
  unit->LockToLockTimeRev = 4000;
  unit->SecondarySteeringLtoLTime = 8000;
  unit->MinManualLinkage = -1;
  unit->MaxManualLinkage = 1;
  unit->DefaultTemplateTransitionType = 3;
  SetRowUpdateStamps(library, unit, ROW_STAMP_NEW);
  // The unit is handed out with one use already counted.
  ++unit->General.UseCounter;
  // The unit joins the list last, when its fields are filled in, so a walk over Units does not
  // meet a half-made row.
  AddToLList(unit, &library->Units);
  return unit;
}

int32_t FindMatchingUnitID(LibraryFileDetails *library, const Unit *unit) {
  return FindMatchingRowID(library, kUnitRowKind, unit);
}

Unit *GetUpdatedUnit(LibraryFileDetails *library, const Unit *edited, int32_t *id) {
  return static_cast<Unit *>(GetUpdatedRow(kUnitRowKind, library, edited, id));
}

// copy starts out null, so *out is written whatever the status and is null when no copy was handed
// back. out itself may be null when only the status matters.
int32_t CloneUnit(const Unit *source, LibraryFileDetails *destination, Unit **out, int32_t match, int32_t rename) {
  void *copy = nullptr;
  int32_t status = CloneRow(kUnitRowKind, source, destination, &copy, match, rename);
  if (out) *out = static_cast<Unit *>(copy);
  return status;
}

// Compares two units as trees, possibly from different libraries: first the rows, then the
// children. The tests on the rows come first because they can settle the matter without a walk
// through the children. A missing entry or row on either side counts as no match.
bool UnitsMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f) {
  if (!e || !f) return false;
  const Unit *u = UnitOf(a, e);
  const Unit *v = UnitOf(b, f);
  if (!u || !v) return false;
  if (!CompareComponentHeaderText(&u->General, &v->General) || u->General.Status != v->General.Status) return false;
  // Only bit 0 of Flags takes part, so Flags 1 and 3 match here but not in UnitRowEqual. Index 1
  // then keeps the field comparison from testing the whole of Flags again.
  if ((u->Flags & 1) != (v->Flags & 1) || !UnitFieldsEqual(u, v, 1) || !SameCG(u->CG, v->CG)) return false;
  if (!ObjectAttribListsMatch(FirstAttrib(u), FirstAttrib(v))) return false;
  if (!ShortHeadTaxonomyMatch(a, u->General, b, v->General, STRUCTID_Unit)) return false;
  // Axle groups, couplings and shape groups decide the match; a child of another kind makes no
  // difference.
  return ChildrenMatch(a, e, b, f, STRUCTID_AxleGroup, AxleGroupsMatch) &&
         ChildrenMatch(a, e, b, f, STRUCTID_Coupling, CouplingsMatch) &&
         ChildrenMatch(a, e, b, f, STRUCTID_ShapeGroup, ShapeGroupsMatch);
}

// Turns a datum id into the map ID of the child it names. 0 means there is none: no unit, an
// unknown datum id or no child at that Position.
int32_t GetReferenceDatumOMID(LibraryFileDetails *library, ObjectMapEntry *unit, int32_t datum) {
  if (!unit) return 0;
  int32_t structID = 0, position = 0;
  switch (datum) {
    case kDatumFrontAxle: structID = STRUCTID_AxleGroup, position = kFrontAxleGroupPosition; break;
    case kDatumRearAxle: structID = STRUCTID_AxleGroup, position = kRearAxleGroupPosition; break;
    case kDatumFrontCoupling: structID = STRUCTID_Coupling, position = kFrontCouplingPosition; break;
    case kDatumRearCoupling: structID = STRUCTID_Coupling, position = kRearCouplingPosition; break;
    default: return 0;
  }
  int32_t id = 0;
  // The loop runs on after a match, so the last child at the Position wins: with front axle groups
  // 12 and 15 in object order the result is 15. ChangeReferenceDatumID also keeps the last child
  // of each end, and the two choices have to agree.
  for (ObjectMapEntry *child : OrderedChildren(library, unit, structID))
    if (ChildPosition(library, child) == position) id = child->General.ID;
  return id;
}

// Returns 1 in all cases. A missing row shows only as the offset 0, 0, 0, so a caller that must
// tell this from a real zero offset has to check the unit itself.
int32_t ReferenceDatumOffsetFromSpineDatum(LibraryFileDetails *library, ObjectMapEntry *unit, sPoint *offset,
                                           double scale, const sPoint *spinePoint) {
  if (!offset) return 1;
  *offset = sPoint{0.0, 0.0, 0.0};
  Unit *row = UnitOf(library, unit);
  if (!row) return 1;
  ObjectMapEntry *datum = FindObjectMapStruct(library, GetReferenceDatumOMID(library, unit, row->DatumID));
  CalcOffsetFromSpineDatum(library, unit->General.ID, datum, offset, scale, spinePoint);
  return 1;
}

// Makes another child the unit's datum without moving anything on the drawing: offsets are read in
// the old arrangement, made relative to the new datum, and only then written with the new anchor.
// Returns 1, or -41 when something could not be found.
int32_t ChangeReferenceDatumID(LibraryFileDetails *library, ObjectMapEntry *unit, int32_t datum) {
  Unit *row = UnitOf(library, unit);
  if (!row) return kPositionNotFound;
  ObjectMapEntry *reference = FindObjectMapStruct(library, GetReferenceDatumOMID(library, unit, datum));
  // Sound behaviour: without a child for the new datum there is no node to anchor on; anchoring on node
  // 0 would cut every child off its datum, so the unit is left as it is.
  if (!reference) return kPositionNotFound;
  int32_t status = 1;
  sPoint origin{};
  // A failure from here on does not end the change: a child whose position is unknown keeps its
  // old anchor, the others are moved and the datum is set. The status is what tells the caller.
  if (CalcOffsetFromDatum(library, reference, &origin, 1.0) != 1) status = kPositionNotFound;

  struct Move {
    ObjectMapEntry *entry;
    double dx;
  };
  // Holds the results until all offsets are known. Writing one at once would shift the children
  // measured from it before they had been read.
  std::vector<Move> moves;
  // The offset of a child from the new datum; false when its position cannot be found.
  auto offsetOf = [&](ObjectMapEntry *child, double *dx) {
    sPoint at{};
    if (CalcOffsetFromDatum(library, child, &at, 1.0) != 1) {
      status = kPositionNotFound;
      return false;
    }
    *dx = at.x - origin.x;
    return true;
  };
  // The last of each end (front or rear) of a kind, with its offset.
  auto lastAtEachEnd = [&](int32_t structID, int32_t frontPosition) {
    // Each end keeps one candidate, and a Position other than the front one counts as rear.
    Move front{nullptr, 0.0}, rear{nullptr, 0.0};
    bool frontFound = false, rearFound = false;
    for (ObjectMapEntry *child : OrderedChildren(library, unit, structID)) {
      int32_t position = ChildPosition(library, child);
      double dx = 0.0;
      bool found = offsetOf(child, &dx);
      // A later child replaces an earlier one of the same end even when its own offset was not
      // found. That end is then left alone rather than falling back on the earlier child.
      if (position == frontPosition) {
        front = {child, dx};
        frontFound = found;
      } else {
        rear = {child, dx};
        rearFound = found;
      }
    }
    if (front.entry && frontFound) moves.push_back(front);
    if (rear.entry && rearFound) moves.push_back(rear);
  };
  // Shape groups are all re-anchored, unlike axle groups and couplings, of which only the last at
  // each end is.
  for (ObjectMapEntry *group : OrderedChildren(library, unit, STRUCTID_ShapeGroup)) {
    double dx = 0.0;
    if (offsetOf(group, &dx)) moves.push_back({group, dx});
  }
  lastAtEachEnd(STRUCTID_AxleGroup, kFrontAxleGroupPosition);
  lastAtEachEnd(STRUCTID_Coupling, kFrontCouplingPosition);
  for (const Move &m : moves) {
    // With the new datum at x 3000 and a child at 5000, the child gets DistanceX 2000 from the
    // datum. When the datum child is itself in the list it gets its own ID and 0, and so becomes
    // the end of the chain.
    m.entry->FromOMID = reference->General.ID;
    m.entry->DistanceX = int32_t(m.dx);
  }
  row->DatumID = datum;
  return status;
}

int32_t DriverEyeHeight(int32_t categoryID) {
  for (const EyeHeight &h : kEyeHeights)
    for (int32_t c : h.categories)
      if (c == categoryID) return h.height;
  return kDefaultEyeHeight;
}

// Fills in only those coordinates whose distance in the unit is 0, which stands for not set; the
// others keep what the caller put into point, so point must be initialised. Returns -1, with point
// untouched, when the unit's row or point is missing.
int32_t CalculateDefaultDriverPosition(ObjectMapEntry *unit, SpineVehicle *vehicle, sPoint *point) {
  LibraryFileDetails *library = EntryLibrary(unit);
  Unit *row = UnitOf(library, unit);
  if (!row || !point) return -1;
  if (row->DistanceX == 0) {
    // Offsets from the spine vehicle are in drawing units, and dividing by this factor brings them
    // back to internal ones. Without a vehicle the factor is 1 and the overhang 0.
    double factor = vehicle ? vehicle->DBUToDUFactor : 1.0;
    sPoint datum{};
    ObjectMapEntry *reference = FindObjectMapStruct(library, GetReferenceDatumOMID(library, unit, row->DatumID));
    CalcOffsetFromSpineDatum(library, unit->General.ID, reference, &datum, factor, FirstUnitAdjustment(vehicle));
    SpineUnit *first = FirstSpineUnit(vehicle);
    double overhang = first ? first->FrontOverhang : 0.0;
    // With a factor of 0.001, a datum offset of 500 and an overhang of 900 this gives 1500000 -
    // 500000 - 900000 = 100000.
    point->x = 1500000.0 - datum.x / factor - overhang / factor;
  }
  if (row->DistanceY == 0) point->y = 600000.0;
  if (row->DistanceZ == 0) point->z = DriverEyeHeight(row->General.CategoryID);
  return 1;
}

// Places a wing mirror coordinate by coordinate: a distance other than 0 in the mirror's entry
// keeps the position found through the object map, a 0 asks for the default worked out from
// vehicle width and driver position. Returns -1 when an argument is null.
int32_t CalculateWingMirrorDefaultPlace(const Shape *mirror, ObjectMapEntry *entry, SpineVehicle *vehicle,
                                        sPoint *point) {
  if (!mirror || !entry || !vehicle || !point) return -1;
  LibraryFileDetails *library = EntryLibrary(entry);
  const double f = vehicle->DBUToDUFactor;
  *point = sPoint{0.0, 0.0, 0.0};
  SpineUnit *first = FirstSpineUnit(vehicle);
  double width = (first ? first->OverallWidth : 0.0) / f;
  // A mirror with a sideways distance of its own is reckoned against a width smaller by twice
  // Dim2. This affects only reach, since the default y is used when DistanceY is 0.
  if (entry->DistanceY != 0) width -= 2.0 * mirror->Dim2;
  double x0 = vehicle->PilotOffsetX / f;
  double y0 = vehicle->PilotOffsetY / f;

  sPoint q{}, r{};
  CalcOffsetFromDatum(library, entry, &q, f);
  ObjectMapEntry *pilot = PilotUnitEntry(vehicle);
  Unit *pilotUnit = pilot ? UnitOf(EntryLibrary(pilot), pilot) : nullptr;
  if (pilotUnit) {
    ReferenceDatumOffsetFromSpineDatum(EntryLibrary(pilot), pilot, &r, f, FirstUnitAdjustment(vehicle));
    // Where the pilot unit has a distance of its own, the offset of its datum is taken off the
    // vehicle's pilot offset. Each axis is decided separately.
    if (pilotUnit->DistanceX != 0) x0 -= r.x;
    if (pilotUnit->DistanceY != 0) y0 -= r.y;
  }
  // How far out of the driver's line of sight the mirror sits.
  const double reach = std::fabs(width / 2.0 - std::fabs(y0));
  if (entry->DistanceX != 0) {
    point->x = q.x;
  } else if (!pilotUnit || pilotUnit->DistanceX != 0) {
    // Without a pilot unit the vehicle's own pilot offset stands for its driver position.
    point->x = x0 - reach;
  } else {
    sPoint driver{};
    // In this branch the pilot unit's DistanceX is 0, which is the condition under which the call
    // fills in x.
    CalculateDefaultDriverPosition(pilot, vehicle, &driver);
    point->x = driver.x - reach;
  }
  // By default the mirror lies half of Dim2 beyond the vehicle's side: with Dim2 200000 and a
  // width of 2500000, y is 100000 + 1250000 = 1350000.
  point->y = entry->DistanceY != 0 ? q.y : mirror->Dim2 / 2.0 + width / 2.0;
  point->z = entry->DistanceZ != 0 ? q.z : 0.0;
  return 1;
}

// Replaces the unit's shape groups of one type by a single new group that holds one default shape.
// Groups of other types stay. Returns 1, or -1 when a row is missing or a new entry cannot be
// added.
int32_t ReplaceShapes(ObjectMapEntry *vehicle, ObjectMapEntry *unit, ObjectMapEntry **groupOut,
                      ObjectMapEntry **shapeOut, int32_t groupType) {
  // Cleared before anything can fail, so after an early return the caller finds null and not a
  // stale entry.
  if (groupOut) *groupOut = nullptr;
  if (shapeOut) *shapeOut = nullptr;
  LibraryFileDetails *library = EntryLibrary(unit);
  auto *vehicleRow = static_cast<Vehicle *>(MappedRow(EntryLibrary(vehicle), vehicle, kVehicleRowKind));
  Unit *unitRow = UnitOf(library, unit);
  if (!vehicleRow || !unitRow) return -1;
  int32_t anchor = GetReferenceDatumOMID(library, unit, unitRow->DatumID);
  // The loop runs over a list of entries gathered beforehand, so deleting a group does not disturb
  // the walk.
  for (ObjectMapEntry *group : OrderedChildren(library, unit, STRUCTID_ShapeGroup)) {
    auto *row = static_cast<ShapeGroup *>(MappedRow(library, group, kShapeGroupRowKind));
    if (!row || row->General.TypeID != groupType) continue;
    // Read before the group is deleted, so that the new group hangs on the node the old one was
    // measured from. With several groups of the type the last one decides; with none, the unit's
    // datum child stays the anchor.
    anchor = group->FromOMID;
    // Rows are shared between trees: the group and its shapes leave this tree, and their rows are
    // released (deleted only when no other node uses them).
    DeleteObjectTreeObject(library, group->General.ID);
  }
  ShapeGroup *newGroup = GetDefaultShapeGroup(library, groupType);
  ObjectMapEntry *groupEntry = AddObjectToObjectMap(library, unit, OBJECT_MAP_LAST_CHILD, newGroup);
  if (!groupEntry) return -1;
  // All distances are 0, so the new group sits exactly on its anchor, and the shape below sits on
  // the group in the same way.
  groupEntry->DistanceX = groupEntry->DistanceY = groupEntry->DistanceZ = 0;
  groupEntry->Direction = -2;
  groupEntry->MyFeatureID = -102;
  groupEntry->FromFeatureID = -102;
  groupEntry->FromOMID = anchor;
  groupEntry->LinkedToOMID = 0;
  if (groupOut) *groupOut = groupEntry;
  // The default shape depends on three types together: that of the vehicle, of the group and of
  // the unit.
  Shape *shape = GetDefaultShape(library, vehicleRow->General.TypeID, groupType, unitRow->General.TypeID);
  ObjectMapEntry *shapeEntry = AddObjectToObjectMap(library, groupEntry, OBJECT_MAP_LAST_CHILD, shape);
  if (!shapeEntry) return -1;
  shapeEntry->DistanceX = shapeEntry->DistanceY = shapeEntry->DistanceZ = 0;
  shapeEntry->Direction = -2;
  shapeEntry->MyFeatureID = -61;
  shapeEntry->FromFeatureID = -102;
  shapeEntry->FromOMID = groupEntry->General.ID;
  shapeEntry->LinkedToOMID = 0;
  if (shapeOut) *shapeOut = shapeEntry;
  return 1;
}

// Sets the status of a coupling back to normal where that coupling is its unit's datum, since the
// other children are measured from it. Couplings that are not the datum keep their status.
int32_t ValidateDatums(LibraryFileDetails *library) {
  for (ObjectMapEntry *vehicle : VehicleEntries(library))
    for (ObjectMapEntry *unit : OrderedChildren(library, vehicle, STRUCTID_Unit)) {
      Unit *u = UnitOf(library, unit);
      if (!u) continue;
      for (ObjectMapEntry *coupling : OrderedChildren(library, unit, STRUCTID_Coupling)) {
        Coupling *c = CouplingOf(library, coupling);
        if (!c) continue;
        // A Position other than the front one is judged as a rear coupling. With DatumID -2, only
        // couplings at Position -2 are affected.
        bool datum = c->Position == kFrontCouplingPosition ? u->DatumID == kDatumFrontCoupling
                                                            : u->DatumID == kDatumRearCoupling;
        if (datum && coupling->ObjectStatus == kLiftedStatus) coupling->ObjectStatus = kObjectStatusNormal;
      }
    }
  return 1;
}

// Moves the rear parts of units with a common-pivot drawbar (type -25) in data older than version
// 701. The data does not record that this was done, so a second run on the same library would move
// them again.
int32_t ValidateDrawbars(ReadStreamDetails *stream, LibraryFileDetails *library) {
  if (!stream) return 1;
  const int64_t version = AbsoluteVersion(stream->DataVersion);
  if (version >= 701) return 1;
  // Below version 601 the pivot offset is added once, from 601 to 700 twice. A drawbar with
  // PivotOffset 300 in version 650 gives a delta of 600.
  const int64_t times = version < 601 ? 1 : 2;
  for (ObjectMapEntry *vehicle : VehicleEntries(library))
    for (ObjectMapEntry *unit : OrderedChildren(library, vehicle, STRUCTID_Unit)) {
      AxleGroup *drawbar = nullptr;
      for (ObjectMapEntry *child : OrderedChildren(library, unit, STRUCTID_AxleGroup)) {
        AxleGroup *g = AxleGroupOf(library, child);
        if (g && g->Position == kFrontAxleGroupPosition && g->General.TypeID == kDrawbarCommonPivot) {
          drawbar = g;
          break;
        }
      }
      if (!drawbar || drawbar->PivotOffset == 0) continue;
      const int64_t delta = times * int64_t(drawbar->PivotOffset);
      // The rear axle group, the first shape group and the rear coupling all move by the same
      // delta, which keeps their distances from one another. A part the unit does not have is
      // skipped.
      MoveDistanceX(FirstChildAt(library, unit, STRUCTID_AxleGroup, kRearAxleGroupPosition), delta);
      std::vector<ObjectMapEntry *> groups = OrderedChildren(library, unit, STRUCTID_ShapeGroup);
      if (!groups.empty()) MoveDistanceX(groups.front(), delta);
      MoveDistanceX(FirstChildAt(library, unit, STRUCTID_Coupling, kRearCouplingPosition), delta);
    }
  return 1;
}

// Repairs the steering linkages of older data in three steps: a missing linkage is added below
// version 701, then the steering flags are completed and proportions converted below 87500. It
// returns 1 in all cases; a failed conversion is reported through stream->Status.
int32_t ValidateLinkages(LibraryFileDetails *library, ReadStreamDetails *stream) {
  if (!library || !stream) return 1;
  OptionalObjectMapRebuild(library);
  // The validation mark: the walks keep to the links while linkages are added below.
  library->LinksForced = 1;
  const int64_t version = AbsoluteVersion(stream->DataVersion);
  for (ObjectMapEntry *vehicle : VehicleEntries(library))
    for (ObjectMapEntry *unit : OrderedChildren(library, vehicle, STRUCTID_Unit)) {
      if (!UnitOf(library, unit)) continue;
      for (ObjectMapEntry *group : OrderedChildren(library, unit, STRUCTID_AxleGroup)) {
        AxleGroup *g = AxleGroupOf(library, group);
        if (!g) continue;
        // This list is taken before a linkage may be added below, so the conversion further down
        // does not touch the added one.
        std::vector<ObjectMapEntry *> linkages = OrderedChildren(library, group, STRUCTID_Linkage);
        bool angleRule = false, speedRule = false;
        for (ObjectMapEntry *l : linkages) {
          auto *row = static_cast<Linkage *>(MappedRow(library, l, kLinkageRowKind));
          if (!row) continue;
          if (row->Basis == -2) angleRule = true;
          if (row->Basis == -1) speedRule = true;
        }
        // Only an axle group with a speed rule (Basis -1) and no angle rule (Basis -2) gets the
        // additional linkage; a group with neither is left alone.
        if (version < 701 && speedRule && !angleRule)
          AddObjectToObjectMap(library, group, OBJECT_MAP_LAST_CHILD, GetDefaultLinkage(library, -1));
        if (version < 87500 && group->LinkedToOMID != 0) {
          const int32_t flags = g->SecondarySteeringFlags;
          // An angle rule needs bits 0 and 1 (3), a speed rule bits 0 and 2 (5), both together 7.
          // Flags of 1 with an angle rule become 3, and groups that already have their bits are
          // not touched.
          if ((angleRule && (flags & 3) != 3) || (speedRule && (flags & 5) != 5)) {
            // Several map entries can use one axle group row. The flags belong to this entry's
            // linkages alone, so a row in use elsewhere is cloned first; otherwise the change
            // would show in the other units as well.
            bool shared = false;
            for (ObjectMapEntry *n = static_cast<ObjectMapEntry *>(library->ObjectMap.Head); n && !shared;
                 n = NextRecord(n))
              shared = n != group && !n->General.Deleted && n->ObjectStructID == STRUCTID_AxleGroup &&
                       n->ObjectID == g->General.ID;
            if (shared) {
              AxleGroup *own = nullptr;
              if (CloneAxleGroup(g, library, &own, 0) == 1 && own) {
                // The ID and the cached pointer have to change together, and g must follow them so
                // that the flags below are set on the clone.
                group->ObjectID = own->General.ID;
                group->Object = own;
                g = own;
              }
            }
            if (angleRule) g->SecondarySteeringFlags |= 3;
            if (speedRule) g->SecondarySteeringFlags |= 5;
          }
        }
        if (version >= 87500) continue;
        for (ObjectMapEntry *l : linkages) {
          auto *row = static_cast<Linkage *>(MappedRow(library, l, kLinkageRowKind));
          // Only proportions with basis -3 are converted, and the vehicle is built for each of
          // them at scale 1.0, so the axle offset is in the same units as Proportion.
          if (!row || row->ProportionBasis != -3) continue;
          SpineVehicle *spine = nullptr;
          BuildSpineVehicle(1, library, vehicle->General.ID, 1.0, 0, &spine, nullptr, 1);
          SpineUnit *found = nullptr;
          if (spine)
            for (int32_t i = 0; i < spine->NumberOfSpines && !found; ++i)
              if (SpineVehicleUnits(spine)[i].UnitOMID == unit->General.ID) found = &SpineVehicleUnits(spine)[i];
          // Without a spine unit the proportion stays as it was and the stream is marked as
          // failed, but the repair goes on with the next linkage.
          if (!found) {
            stream->Status = -1;
            debugPrintf(u"ValidateLinkages: unit %li has no spine unit", int32_t(unit->General.ID));
          } else {
            // With Proportion 4000 and an axle offset of 1500 the result is 2500; for a
            // rear-steered unit the sign turns first, giving -4000 - 1500 = -5500.
            double proportion = found->RearSteered ? -double(row->Proportion) : double(row->Proportion);
            row->Proportion = int32_t(proportion - found->EFSteeredAxleOffset);
          }
          DropSpineVehicle(&spine);
        }
      }
    }
  // The mark is cleared before the map is rebuilt, so that the rebuild and later walks run in the
  // normal mode. Any return added above must clear it too.
  library->LinksForced = 0;
  OptionalObjectMapRebuild(library);
  return 1;
}


// Re-expresses the pilot position of tractor units relative to the child that steers them. The
// walk covers the whole object map, so units outside a vehicle are included. The status is that of
// the last tractor unit checked, or 1 when there was none.
int32_t ValidatePilotLocations(LibraryFileDetails *library) {
  if (!library) return 1;
  int32_t status = 1;
  for (ObjectMapEntry *entry = static_cast<ObjectMapEntry *>(library->ObjectMap.Head); entry; entry = NextRecord(entry)) {
    if (entry->General.Deleted || entry->ObjectStructID != STRUCTID_Unit) continue;
    Unit *unit = UnitOf(library, entry);
    if (!unit || unit->General.TypeID != kTractorUnit) continue;
    SpineVehicle *spine = nullptr;
    status = ValidateSpineUnit(library, entry->General.ID, &spine, 0, 1);
    unit->Direction = kPilotDirection;
    unit->FromFeatureID = kPilotFeature;
    SpineUnit *first = FirstSpineUnit(spine);
    ObjectMapEntry *child = nullptr;
    int32_t sign = 0;  // -1: x less DistanceX; +1: DistanceX plus x
    if (first) {
      // PrimarySteering uses the numbering of the datum ids, so -2 here is the front coupling and
      // not a rear axle group.
      switch (first->PrimarySteering) {
        case kDatumFrontAxle:
          child = FirstChildAt(library, entry, STRUCTID_AxleGroup, kFrontAxleGroupPosition), sign = -1;
          break;
        case kDatumFrontCoupling:
          child = FirstChildAt(library, entry, STRUCTID_Coupling, kFrontCouplingPosition), sign = -1;
          break;
        case kDatumRearAxle:
          child = FirstChildAt(library, entry, STRUCTID_AxleGroup, kRearAxleGroupPosition), sign = 1;
          break;
        case kDatumRearCoupling:
          child = FirstChildAt(library, entry, STRUCTID_Coupling, kRearCouplingPosition), sign = 1;
          break;
        default: break;
      }
    }
    sPoint at{};
    if (child && CalcOffsetFromDatum(library, child, &at, 1.0) == 1) {
      const int32_t x = int32_t(at.x);
      // With the child at x 1000 and DistanceX 300, a front child gives 700 and a rear one 1300.
      // The result overwrites the input, so the repair must run only once on the same data: a
      // second pass would turn 700 back into 300.
      unit->DistanceX = sign < 0 ? x - unit->DistanceX : unit->DistanceX + x;
    }
    DropSpineVehicle(&spine);
  }
  return status;
}

// Sets the wheel category of the axle groups from the type of their vehicle, whatever it was
// before: -5 keeps -5; -4, -7 and -8 give -4; other types give -2.
int32_t SetAxleGroupWheelTypes(LibraryFileDetails *library) {
  for (ObjectMapEntry *vehicle : VehicleEntries(library)) {
    auto *row = static_cast<Vehicle *>(MappedRow(library, vehicle, kVehicleRowKind));
    if (!row) continue;
    const int32_t type = row->General.TypeID;
    // Cars, cars with trailers and small vans run on car wheels: giving them aircraft wheels (as the
    // aircraft type) would draw them with aircraft wheels in 3D.
    const int32_t wheels = type == -5 ? -5 : (type == -4 || type == -7 || type == -8) ? -4 : -2;
    for (ObjectMapEntry *unit : OrderedChildren(library, vehicle, STRUCTID_Unit))
      for (ObjectMapEntry *group : OrderedChildren(library, unit, STRUCTID_AxleGroup))
        if (AxleGroup *g = AxleGroupOf(library, group)) g->General.CategoryID = wheels;
  }
  return 1;
}

// Frees what a unit owns, the header texts, block name and attributes, but not the record itself.
// Null is accepted.
void DropUnitData(void *unit) {
  if (!unit) return;
  Unit *u = static_cast<Unit *>(unit);
  DropComponentHeaderText(&u->General);
  // A row read as another kind's record may be shorter than a unit: only its head is its own.
  int32_t size = u->Header.AllocatedSize < 0 ? -u->Header.AllocatedSize : u->Header.AllocatedSize;
  // Past the allocated end of a short record there is no BlockName or list, and freeing from there
  // would read foreign memory. The size may be stored negative, so its magnitude is compared.
  if (size_t(size) < sizeof(Unit)) return;
  DropsChar(&u->BlockName);
  DropAttribList(u);
}
