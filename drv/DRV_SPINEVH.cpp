/*
** The spine vehicle (see DRV_SPINEVH.h): the vehicle build over a library vehicle's units, the unit
** build with its rules, the summary attributes written back for the library editor, the layout of
** evenly spaced axles, the effective axle of an axle set, the release and the cached entry lookups.
**
** Units of the library: lengths times the factor f give drawing units, angles / 57295.77951308232
** radians, times and proportions / 1000, friction factors / 100. Axle and linkage tables start at
** slot 1. A failed rule in strict mode ends the build with its code and leaves the vehicle as far as it
** was filled; in edit mode the rule is passed over.
*/
#include "drv/DRV_SPINEVH.h"

#include "clay/CLAY_INIFILE.h"
#include "clay/CLAY_MEMORY.h"
#include "db/DB_AXLEGRPS.h"
#include "db/DB_AXLES.h"
#include "db/DB_COUPLING.h"
#include "db/DB_LINKAGES.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_ROWS.h"
#include "db/DB_UNITS.h"
#include "db/DB_VEHICLES.h"
#include "drv/DRV_CRITPTS.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_DWGCODE.h"
#include "inc/GlobalVariables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Library angles are divided by K on the way in, so a stored 90000 becomes 90000 / 57295.78 =
// 1.5708 radians. SteeringData multiplies by it once to turn calculated wheel angles back into
// library units.
constexpr double K = kThousandthsPerRadian;
// Needed where a slope from atan2 is compared with the trailer slope limit, because the INI file
// gives that limit in degrees and not in the library's thousandths.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Library codes (all of them, though not all are asked for here).
[[maybe_unused]] constexpr int32_t kTractor = -1, kTrailer = -2, kSuspended = -3, kTractorAsTrailer = -4, kTowbar = -5, kTramUnit = -6;
// The codes in this block belong to different row fields and their numbers overlap: -1 is a guided
// classification, a front axle group, a generic coupling type and the front axle datum. Compare a
// constant with its own field alone.
constexpr int32_t kGuided = -1;
// Position is numbered differently for groups and couplings: -2 is a rear axle group but a front
// coupling. Check the row kind before choosing the constant.
constexpr int32_t kFrontGroup = -1, kRearGroup = -2, kFrontCoupling = -2, kRearCoupling = -3;
constexpr int32_t kGenericCoupling = -1, kActiveSteerableCoupling = -4;
constexpr int32_t kFrontAndRear = -11, kRearOnly = -12, kFrontOnly = -13;
constexpr int32_t kDatumFrontAxle = -1, kDatumFrontCoupling = -2, kDatumRearAxle = -4, kDatumRearCoupling = -5;
constexpr int32_t kTramVehicle = -18, kAircraftVehicle = -5;
// An object status, not a flag. GroupAxles lets entries with this status through beside the normal
// ones, and Axles then turns it into the kLifted bit, which the calculations test.
constexpr uint16_t kLiftedStatus = 65534;

// Axle flags (SpineAxle::Flags) and unit override flags (Unit::SteeringOverrideFlags).
constexpr uint32_t kSelfSteering = 1, kLifted = 4, kFrictionForwards = 8, kFrictionReverse = 16;
// kOverrideOn gates the two direction bits, and each speed limit bit counts only together with its
// direction. kManualSecondarySteering is independent of them and is tested by itself.
constexpr int32_t kOverrideOn = 1, kOverrideForwards = 2, kForwardSpeedLimit = 4, kOverrideReverse = 8,
                  kReverseSpeedLimit = 16, kManualSecondarySteering = 32;
constexpr int32_t kLinkedGroup = 1, kSpeedDependent = 4;  // AxleGroup::SecondarySteeringFlags

// Slot 0 of the linkage and axle tables is unused, so the highest valid index is the number of
// slots less one. Loops over these tables run from 1 to the count inclusive.
constexpr int32_t kMaxLinkages = kSpineLinkageSlots - 1;
constexpr int32_t kMaxTableAxles = kSpineAxleSlots - 1;
// One less than the size of the attribute array: a new key gets a slot only while fewer than this
// many are in use, which leaves one slot with key 0.
constexpr int32_t kSummarySlotsUsed = kVehicleSummaryAttributeSlots - 1;
constexpr int32_t kSummaryTextUnits = 249;

// The entry's own library pointer wins; the owner in the record header is the fallback. This lets
// functions that receive just an entry, such as SetVehicleSummaryAttribute, reach its row.
LibraryFileDetails *EntryLibrary(ObjectMapEntry *entry) {
  if (!entry) return nullptr;
  return entry->General.Library ? entry->General.Library : static_cast<LibraryFileDetails *>(entry->Header.Owner);
}

bool IsFixedType(int32_t type) { return type == kAxleFixed || type == kAxleUndercarriageFixed; }
bool IsDrawbarType(int32_t type) { return type == kAxleDrawbarPivot || type == kAxleDrawbarFixed; }

template <typename Row>
Row *RowOf(LibraryFileDetails *library, ObjectMapEntry *entry, const LibraryRowKind &kind) {
  // The cast is unchecked, so the caller must pass the row kind that matches Row. The result can
  // be null, which callers test before use unless an earlier loop has already filtered out the
  // entries without a row.
  return static_cast<Row *>(MappedRow(library, entry, kind));
}

// The active children of parent mapping structID, in object order.
std::vector<ObjectMapEntry *> ActiveChildren(LibraryFileDetails *library, ObjectMapEntry *parent, int32_t structID) {
  // The children are gathered before the caller touches them, so a loop that changes the entries,
  // as the axle layout does, does not disturb the walk that found them.
  std::vector<ObjectMapEntry *> out;
  for (ObjectMapEntry *e = GetNextOrderedChild(library, parent, 1, structID, nullptr); e;
       e = GetNextOrderedChild(library, parent, 1, structID, e))
    out.push_back(e);
  return out;
}
// The axles of a group in object order: those in normal use and the lifted ones.
std::vector<ObjectMapEntry *> GroupAxles(LibraryFileDetails *library, ObjectMapEntry *group) {
  std::vector<ObjectMapEntry *> out;
  // The status argument is 0 here, unlike in ActiveChildren, and the filter follows in the loop.
  // Lifted axles must be kept because they still occupy a table slot and count towards the unit's
  // total.
  for (ObjectMapEntry *e = GetNextOrderedChild(library, group, 0, STRUCTID_Axle, nullptr); e;
       e = GetNextOrderedChild(library, group, 0, STRUCTID_Axle, e))
    if (e->ObjectStatus == kObjectStatusNormal || e->ObjectStatus == kLiftedStatus) out.push_back(e);
  return out;
}

// The unit's axle groups of one Position, active, in object order.
std::vector<ObjectMapEntry *> GroupsAt(LibraryFileDetails *library, ObjectMapEntry *unit, int32_t position) {
  std::vector<ObjectMapEntry *> out;
  for (ObjectMapEntry *g : ActiveChildren(library, unit, STRUCTID_AxleGroup))
    if (auto *row = RowOf<AxleGroup>(library, g, kAxleGroupRowKind); row && row->Position == position) out.push_back(g);
  return out;
}

// The unit's first active front group when it is a drawbar: the unit then has a drawbar spine unit.
bool HasFrontDrawbar(LibraryFileDetails *library, ObjectMapEntry *unit) {
  // Looks at the first front group alone, the same one that StepGroups builds. The number of spine
  // units allocated for a vehicle rests on this answer, so the two choices must stay in step.
  std::vector<ObjectMapEntry *> front = GroupsAt(library, unit, kFrontGroup);
  if (front.empty()) return false;
  auto *row = RowOf<AxleGroup>(library, front.front(), kAxleGroupRowKind);
  return row && IsDrawbarType(row->General.TypeID);
}

// Whether two lengths of a unit agree to 1e-9 of the larger (drawing units of any scale: in kilometres
// every length of a vehicle is under one unit, and a floor of one would hide a micrometre).
bool SameLength(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

// [System Settings] MaxTrailerSlope of the program INI file, degrees; absent, empty or "0": 0.
double MaxTrailerSlope() {
  // Without globals or an INI path the limit is 0. Couplings does not read that as unlimited: with
  // 0 the two coupling heights at a joint have to be equal.
  if (!gGlobals || !gGlobals->ProgramINIFile[0]) return 0.0;
  return PNGetPrivateProfileDouble(u"System Settings", u"MaxTrailerSlope", 0.0, gGlobals->ProgramINIFile);
}

// ---- The unit build ----

class UnitBuilder {
 public:
  UnitBuilder(LibraryFileDetails *library, SpineVehicle *vehicle, int32_t drawbarNo, int32_t unitNo, int32_t extraNo,
              ObjectMapEntry *entry, int32_t editMode, int32_t driverSideMode)
      : lib_(library), v_(vehicle), entry_(entry), edit_(editMode), driverSide_(driverSideMode) {
    // Spine numbers are 1-based and the array is 0-based. For the drawbar and the extra spine, 0
    // or a number out of range gives a null pointer, and later steps test it; unitNo is not
    // checked here because BuildSpineUnit has done so.
    SpineUnit *units = SpineVehicleUnits(vehicle);
    index_ = unitNo - 1;
    u_ = &units[index_];
    drawbar_ = drawbarNo > 0 && drawbarNo <= vehicle->NumberOfSpines ? &units[drawbarNo - 1] : nullptr;
    extra_ = extraNo > 0 && extraNo <= vehicle->NumberOfSpines ? &units[extraNo - 1] : nullptr;
    f_ = vehicle->DBUToDUFactor;
  }

  // Runs the steps in a fixed order, since later ones read what earlier ones left in the spine
  // unit. Gives 1, or the code of the rule that stopped a strict build.
  int32_t Build();

 private:
  // True when the build stops here (strict mode); edit mode passes every rule.
  bool Fail(int32_t code) {
    // Edit mode records nothing and answers false, so the code after a failed rule still runs and
    // has to cope with the bad value. Rules are written as condition && Fail(code), which is true
    // just when the caller must return.
    if (edit_) return false;
    status_ = code;
    return true;
  }
  // The answer changes during the build: it is false until Group or Couplings has claimed the
  // steering for this unit. A step that asks must therefore be placed with that in mind.
  bool Steered() const { return v_->SteeredSpineUnit == index_; }
  // Position of a part of this unit against its spine datum, drawing units, shifted by adjustment.
  bool Position(ObjectMapEntry *e, const SpineUnit *frame, sPoint *p) {
    *p = sPoint{};
    // The unit's own datum is used even for parts of the drawbar; frame contributes no more than
    // its adjustment. Passing the drawbar spine therefore measures a part without the shift that a
    // front drawbar gives to the trailer.
    return CalcOffsetFromSpineDatum(lib_, u_->UnitOMID, e, p, f_, &frame->OffsetAdjustment) == 1;
  }
  // Has no effect in strict mode, where SetVehicleSummaryAttribute returns at once, so the steps
  // can call it without testing the mode.
  void Summary(uint16_t code, uint16_t kind, double value, uint8_t flag, const char16_t *text = nullptr) {
    SetVehicleSummaryAttribute(edit_, GetSpineVehiclesOMEntry(lib_, v_), code, kind, value, flag, text);
  }
  // Called as each axle group or coupling is placed. If none of them is the part named by DatumID,
  // reference_ stays 0 and user offsets count from the spine datum itself.
  void NoteDatum(int32_t datum, double x) {
    if (row_->DatumID == datum) reference_ = x;
  }

  bool StepGroups();
  bool Group(ObjectMapEntry *ge, bool front);
  bool Axles(ObjectMapEntry *ge, AxleGroup *g, bool front);
  bool GuidedShape(bool front, AxleGroup *g, const SpineAxle *table, int32_t count, double pivot);
  bool SecondaryAndTimes();
  void DefaultHeights();
  bool Couplings();
  bool LinkedAndLoads();
  double Computed(bool front, bool reverse) const;
  bool EffectiveAxles();
  void GuidedEnds(const std::vector<int32_t> &outermostTypes);
  void LinkageOverride();
  bool Wheelbase();
  bool SteeringData();
  bool Driver();
  bool GroupOrderAndWheels();

  LibraryFileDetails *lib_;
  SpineVehicle *v_;
  SpineUnit *u_ = nullptr, *drawbar_ = nullptr, *extra_ = nullptr;
  ObjectMapEntry *entry_;
  Unit *row_ = nullptr;
  int32_t index_ = 0, edit_, driverSide_;
  double f_ = 1.0;
  int32_t status_ = 1;
  AxleGroup *front_ = nullptr, *rear_ = nullptr;
  ObjectMapEntry *frontEntry_ = nullptr, *rearEntry_ = nullptr;
  bool frontNoted_ = false, rearNoted_ = false;  // primary steering of a Tractor used as Trailer
  bool frontDrawbar_ = false, rearDrawbar_ = false;
  double reference_ = 0.0;  // x of the reference datum
};

int32_t UnitBuilder::Build() {
  row_ = RowOf<Unit>(lib_, entry_, kUnitRowKind);
  // Returned directly and not through Fail, because without a row there is nothing to fill in
  // either mode. BuildSpineUnit still turns it into 1 for edit mode.
  if (!row_) return -41;
  // Step 1.
  SpineUnit &u = *u_;
  CopysChars(SCHAR_TAG, &u.Animation3dBlockName, row_->BlockName);
  u.UnitCategoryID = row_->General.CategoryID;
  u.UnitOMID = entry_->General.ID;
  u.UnitEntry = entry_;
  u.UnitType = row_->General.TypeID;
  // A first value only: a front drawbar replaces it with its own angle in Group, and a front
  // coupling can lower it in Couplings.
  u.MaxArticulationAngle = entry_->Horizontal / K;
  // Negative means not calculated. SteeringData writes "n/a" for a radius that is still below 0,
  // so these must be set before it runs.
  u.CalculatedWallToWallRadius = u.CalculatedKerbToKerbRadius = -1.0;
  // The groups come first because they fill the axle tables, move the datum for a drawbar and set
  // the linked wheel angle, which the secondary steering rule then tests.
  if (StepGroups() || SecondaryAndTimes()) return status_;
  // Runs before Couplings so that each height has a value from the wheels; a coupling with a
  // height of its own then overwrites it, and the slope rule compares the results.
  DefaultHeights();
  // Couplings must precede EffectiveAxles, which uses the rear coupling's offset and the steerable
  // coupling flags to choose the point a unit turns about.
  if (Couplings() || LinkedAndLoads() || EffectiveAxles()) return status_;
  LinkageOverride();
  if (Wheelbase()) return status_;
  // Step 16.
  CalculateUnitExtents(lib_, u_, f_);
  if (drawbar_) CalculateUnitExtents(lib_, drawbar_, f_);
  if (extra_) {
    // The extra spine shares the unit's datum, so it needs the same shift before its extents are
    // measured.
    extra_->OffsetAdjustment = u.OffsetAdjustment;
    CalculateUnitExtents(lib_, extra_, f_);
  }
  if (SteeringData()) return status_;
  // Step 18: a common-pivot drawbar's axles belong to its drawbar spine unit.
  if (frontDrawbar_ && front_->General.TypeID == kAxleDrawbarPivot) u.TotalAxlesFront = 0;
  if (Driver() || GroupOrderAndWheels()) return status_;
  return status_;
}

// Steps 2 to 5: the front and rear axle groups with their axles.
bool UnitBuilder::StepGroups() {
  std::vector<ObjectMapEntry *> fronts = GroupsAt(lib_, entry_, kFrontGroup);
  std::vector<ObjectMapEntry *> rears = GroupsAt(lib_, entry_, kRearGroup);
  if (!fronts.empty()) {
    // In edit mode a second group is passed over and the first alone is built.
    if (fronts.size() > 1 && Fail(-46)) return true;
    // The front group has to be built before the rear one: a front drawbar sets OffsetAdjustment,
    // and the rear positions are measured with that shift.
    if (Group(fronts.front(), true)) return true;
  }
  if (!rears.empty()) {
    if (rears.size() > 1 && Fail(-46)) return true;
    if (Group(rears.front(), false)) return true;
  }
  return false;
}

bool UnitBuilder::Group(ObjectMapEntry *ge, bool front) {
  SpineUnit &u = *u_;
  auto *g = RowOf<AxleGroup>(lib_, ge, kAxleGroupRowKind);
  // In edit mode this gives false, so a group without a row is left out and the build goes on with
  // the next.
  if (!g) return Fail(-41);
  (front ? front_ : rear_) = g;
  (front ? frontEntry_ : rearEntry_) = ge;
  const int32_t type = g->General.TypeID;
  (front ? u.AxleTypeFront : u.AxleTypeRear) = type;
  (front ? u.AxleClassificationFront : u.AxleClassificationRear) = g->General.ClassificationID;
  (front ? u.AxleCategoryFront : u.AxleCategoryRear) = g->General.CategoryID;
  sPoint at{};
  if (!Position(ge, u_, &at) && Fail(-41)) return true;
  const double p = at.x;
  // Noted before a drawbar moves the datum, so the reference here is the group's place in the
  // unit's unshifted frame.
  NoteDatum(front ? kDatumFrontAxle : kDatumRearAxle, p);
  const int32_t flags = g->SecondarySteeringFlags;
  if (front && IsDrawbarType(type)) {
    frontDrawbar_ = true;
    u.VirtualFrontCoupling = 1;
    // The drawbar's own angle limits the trailer against it. The angle from the unit's entry is
    // not lost: Couplings applies it to the drawbar spine's joint with the unit ahead.
    u.MaxArticulationAngle = g->DrawbarArtAng / K;
    if (drawbar_) {
      SpineUnit &d = *drawbar_;
      d.VirtualRearCoupling = 1;
      d.AxleTypeFront = kAxleDrawbarUnitFront;
      d.AxleTypeRear = kAxleFixed;
      d.AxleClassificationRear = g->General.ClassificationID;
      d.AxleCategoryRear = g->General.CategoryID;
      // The hitch lies one drawbar length behind the group. With f = 0.001, a group at p = 1500
      // and a DrawbarLength of 3000000, the offset is 3000 + 1500 = 4500 drawing units.
      d.RearCouplingOffset = g->DrawbarLength * f_ + p;
      d.RearAxlePivotOffset = g->PivotOffset * f_ + p;
      d.RearAxlePivotHeight = g->PivotHeight * f_;
      if (type == kAxleDrawbarFixed) {
        // The drawbar turns about its hitch at the trailer, forwards and in reverse.
        d.EFAxleOffset = d.EFAxleOffsetReverse = d.RearCouplingOffset;
        d.EFSteeredAxleOffset = d.EFSteeredAxleOffsetReverse = 0.0;
      }
    }
    // Moves the trailer's datum to the hitch in library units, hence the division by f. For p =
    // 1500, f = 0.001 and a length of 3000000 this is -1500000 - 3000000 = -4500000, the same 4500
    // as the drawbar's RearCouplingOffset.
    u.OffsetAdjustment.x = -(p / f_) - g->DrawbarLength;
    if (extra_) extra_->OffsetAdjustment.x = u.OffsetAdjustment.x;
    // The unit's parts are measured from its shifted datum from here on; the group's own place too.
    if (!Position(ge, u_, &at) && Fail(-41)) return true;
  } else if (!front && IsDrawbarType(type)) {
    rearDrawbar_ = true;
    // A rear drawbar serves as the unit's rear coupling, so the unit passes the rule that a
    // following unit needs one. Its length is kept apart in RearCouplingLength and added when the
    // units are lined up for the overall length.
    u.PhysicalRearCoupling = u.VirtualRearCoupling = 1;
    u.RearCouplingOffset = p;
    u.RearCouplingLength = g->DrawbarLength * f_;
  } else if (IsFixedType(type) || g->General.ClassificationID == kGuided) {
    // No steering role.
  } else if (!(flags & kLinkedGroup)) {
    // An axle group that can steer and is not linked to another asks to be the primary steering of
    // the whole vehicle. The branches below decide whether it may have it.
    u.RearSteered = front ? 0 : 1;
    // A Tractor used as Trailer does not claim the steering. Noting the end exempts it from the
    // tyre contact and self-steering rules in LinkedAndLoads.
    if (u.UnitType == kTractorAsTrailer) {
      (front ? frontNoted_ : rearNoted_) = true;
    } else if (v_->SteeredSpineUnit >= 0 && (!front || row_->AutoCalcEFA == 0)) {
      // When edit mode passes this rule the earlier claim stands, because nothing is assigned in
      // this branch.
      if (Fail(-42)) return true;
    } else if (u.UnitType != kTractor) {
      if (Fail(-70)) return true;
    } else {
      v_->SteeredSpineUnit = index_;
      // Written with the same numbers as the datum codes: -1 front axle and -4 rear axle here, -2
      // and -5 for a steerable front or rear coupling in Couplings.
      u.PrimarySteering = front ? -1 : -4;
      // Without a limit on the group UserMaxLockAngle is left untouched, so no user lock is
      // recorded from here.
      if (g->AngleLimited) u.UserMaxLockAngle = g->MaxSteeringAngle / K;
    }
  } else {
    if (ge->LinkedToOMID != 0) {
      // A unit can hold one linked group. In edit mode a second one is ignored and the values of
      // the first remain.
      if (u.VariableLinkedSteering != 0) {
        if (Fail(-53)) return true;
      } else {
        // The linked group follows, so the steered end is the opposite one: a linked front group
        // means that the rear steers.
        u.RearSteered = front ? 1 : 0;
        // 2 means linked, but with linkages that do not enter the effective axle. It becomes 1
        // below when the first linkage is taken over, and Wheelbase later rejects a 2 that does
        // have linkages.
        u.VariableLinkedSteering = 2;
        ObjectMapEntry *linked = FindObjectMapStruct(lib_, ge->LinkedToOMID);
        // The link must lead to an axle group or coupling whose parent is this same unit; a
        // missing target and one of the wrong kind or parent have separate codes.
        if (!linked) {
          if (Fail(-44)) return true;
        } else if ((linked->ObjectStructID != STRUCTID_AxleGroup && linked->ObjectStructID != STRUCTID_Coupling) ||
                   linked->ParentOMID != entry_->General.ID) {
          if (Fail(-43)) return true;
        }
        // The linkage values are used only when the effective axle at this end is calculated and
        // not typed in by the user.
        const bool take = front ? row_->AutoCalcEFA != 0 : row_->AutoCalcERA != 0;
        for (ObjectMapEntry *le : ActiveChildren(lib_, ge, STRUCTID_Linkage)) {
          // In edit mode the linkages beyond the table are dropped, which keeps the index below
          // within its bounds.
          if (u.TotalLinkages >= kMaxLinkages) {
            if (Fail(-45)) return true;
            break;
          }
          auto *l = RowOf<Linkage>(lib_, le, kLinkageRowKind);
          if (!l) continue;
          // The increment comes first so that slot 0 stays unused. A linkage is counted even when
          // its values are not taken, so that Wheelbase can see that the unit has some.
          SpineLinkage &s = u.Linkages[++u.TotalLinkages];
          if (!take) continue;
          u.VariableLinkedSteering = 1;
          u.PrimarySteering = front ? -4 : -1;
          s.Basis = l->Basis;
          s.Scope = l->Scope;
          // The basis decides which field is meaningful: -1 fills the speed, other values the
          // angle, and the one not chosen is left as it was.
          if (l->Basis == -1)
            s.Speed = l->Speed;
          else
            s.Angle = l->Angle / K;
          // A proportion with basis -3 is a length and is scaled to drawing units; the others are
          // ratios in thousandths, so a stored 500 becomes 0.5.
          s.Proportion = l->ProportionBasis == -3 ? l->Proportion * f_ : l->Proportion / 1000.0;
          s.ProportionBasis = l->ProportionBasis;
          s.IncrementType = l->IncrementType;
        }
        u.LinkedWheelAngleLimited = g->AngleLimited ? 1 : 0;
        if (g->AngleLimited) u.MaxLinkedWheelAngle = g->MaxSteeringAngle / K;
        u.SpeedDependentLinkage = (flags & kSpeedDependent) ? 1 : 0;
      }
    }
    // Placed after the linkages so that manual secondary steering sets the angle whether or not
    // the group is marked as limited. SecondaryAndTimes copies it and rejects 0.
    if (row_->SteeringOverrideFlags & kManualSecondarySteering) u.MaxLinkedWheelAngle = g->MaxSteeringAngle / K;
  }
  if (front) {
    // Uses at and not p, because for a drawbar the group's place was measured again from the
    // shifted datum.
    u.FrontAxlePivotOffset = g->PivotOffset * f_ + at.x;
    u.FrontAxlePivotHeight = g->PivotHeight * f_;
  } else {
    u.RearAxlePivotOffset = g->PivotOffset * f_ + at.x;
    u.RearAxlePivotHeight = g->PivotHeight * f_;
  }
  return Axles(ge, g, front);
}

// Steps 3 and 4 (5 at the rear): the axles of one group into their table.
bool UnitBuilder::Axles(ObjectMapEntry *ge, AxleGroup *g, bool front) {
  const int32_t type = g->General.TypeID, category = g->General.CategoryID;
  // A common-pivot drawbar's axles are the drawbar spine unit's rear axles, in reverse order.
  const bool toDrawbar = front && type == kAxleDrawbarPivot && drawbar_;
  // Chooses the spine unit and the table together. For a common-pivot drawbar the results go to
  // the drawbar's rear fields, although the group is the unit's front one.
  SpineUnit &target = toDrawbar ? *drawbar_ : *u_;
  const bool rearTable = toDrawbar || !front;
  SpineAxle *table = rearTable ? target.RearAxles : target.FrontAxles;
  std::vector<ObjectMapEntry *> axles = GroupAxles(lib_, ge);
  int32_t n = int32_t(axles.size());
  if (n > kMaxTableAxles) {
    if (Fail(-46)) return true;
    // Edit mode keeps the first axles that fit, so the slot numbers computed below stay inside the
    // table.
    n = kMaxTableAxles;
  }
  int32_t filled = 0, active = 0;
  // References to the chosen end's fields: the loop updates the spine unit directly, with no
  // copying back afterwards.
  double &maxTrack = rearTable ? target.MaxRearTrack : target.MaxFrontTrack;
  double &minOffset = rearTable ? target.MinRearAxleOffset : target.MinFrontAxleOffset;
  double &maxOffset = rearTable ? target.MaxRearAxleOffset : target.MaxFrontAxleOffset;
  bool first = true;
  for (int32_t i = 0; i < n; ++i) {
    ObjectMapEntry *ae = axles[size_t(i)];
    auto *a = RowOf<Axle>(lib_, ae, kAxleRowKind);
    if (!a) continue;
    sPoint at{};
    if (!Position(ae, &target, &at) && Fail(-41)) return true;
    // For a drawbar with n = 3 the axles i = 0, 1, 2 go to slots 3, 2, 1. The layout of evenly
    // spaced axles steps front groups the opposite way from rear ones, and the reversal brings
    // them into the order of a rear table.
    SpineAxle &s = table[toDrawbar ? n - i : i + 1];
    s.Offset = at;
    s.Type = type;
    s.Category = category;
    s.Factor = f_;
    s.Track = a->Track * f_;
    // One more sub-axle than there are spacings is the most the record can describe; the clamp
    // keeps the index arithmetic below within the array.
    s.TotalSubaxles = std::clamp(a->TotalSubaxles, 0, kMaxSubaxleSpacings + 1);
    const int32_t spacings = UsedSubaxleSpacings(a);
    for (int32_t k = 1; k <= spacings; ++k) {
      double sp = a->SubaxleSpacing[k - 1] * f_;
      // A spacing of 0 is filled in: the first from the defaults, others in the first half from
      // the one before, those in the second half from their mirror image. With 5 sub-axles and 4
      // spacings, 1000, 1200, 0, 0 becomes 1000, 1200, 1200, 1000.
      if (sp == 0.0) {
        if (k == 1)
          sp = DefaultSubaxleSpacing(type, category, s.Track);
        else
          sp = k > (spacings + 1) / 2 ? s.SubaxleSpacing[s.TotalSubaxles - k] : s.SubaxleSpacing[k - 1];
      }
      s.SubaxleSpacing[k] = sp;
    }
    // Compared after the zeros have been filled in, so a Pendel axle given by its first half
    // passes. The tolerance is relative and so works at whatever drawing scale is in use.
    if (type == kAxlePendel)
      for (int32_t k = 1; k <= spacings; ++k)
        if (!SameLength(s.SubaxleSpacing[k], s.SubaxleSpacing[spacings + 1 - k]) && Fail(-81)) return true;
    s.TotalBogieAxles = a->TotalBogieAxles;
    // A library value of 0 asks for the default. The default is derived from a track already in
    // drawing units, so it must not be multiplied by the factor again; the same holds for wheel
    // spacing, tyre diameter and tyre width.
    s.BogieAxleSpacing = a->BogieAxleSpacing ? a->BogieAxleSpacing * f_ : DefaultAxleSpacing(type, category, s.Track);
    s.BogiePivotOffset = a->BogiePivotOffset * f_;
    s.StubAxleLength = a->StubAxleLength * f_;
    s.TotalWheels = a->TotalWheels;
    s.WheelPlacement = a->WheelPlacement;
    s.WheelSpacing = a->WheelSpacing ? a->WheelSpacing * f_ : DefaultWheelSpacing(type, category, s.Track);
    s.TyreDiameter = a->TyreDiameter ? a->TyreDiameter * f_ : DefaultWheelDiameter(type, category, s.Track, s.TotalWheels);
    s.TyreWidth = a->TyreWidth ? a->TyreWidth * f_ : DefaultWheelWidth(type, category, s.Track, s.TotalWheels);
    s.Flags = uint32_t(a->Flags);
    // Given in hundredths: 80 becomes 0.8. An axle that does not steer itself keeps full weight,
    // 1.0, in the effective axle calculation.
    s.FrictionFactor = (s.Flags & kSelfSteering) ? a->SelfSteeredFrictionFactor / 100.0 : 1.0;
    if (ae->ObjectStatus == kLiftedStatus) s.Flags |= kLifted;
    // Recorded on the unit itself even when the axle goes into the drawbar's table, because the
    // angle limit is read from there.
    if ((s.Flags & kSelfSteering) && g->AngleLimited) {
      u_->LinkedWheelAngleLimited = 1;
      u_->MaxLinkedWheelAngle = g->MaxSteeringAngle / K;
    }
    maxTrack = std::max(maxTrack, s.Track);
    if (!(s.Flags & kLifted)) {
      // The first axle that is not lifted starts the range. Without this, axles at 4000 and 5300
      // would give 0 to 5300, since the fields start at 0, and the wheelbase and spans would be
      // wrong.
      if (first) minOffset = maxOffset = s.Offset.x;
      minOffset = std::min(minOffset, s.Offset.x);
      maxOffset = std::max(maxOffset, s.Offset.x);
      first = false;
      // Lifted axles are left out of the active count and of the range but remain in the table and
      // in the total, so loops over the table must test kLifted themselves.
      ++active;
    }
    ++filled;
  }
  (rearTable ? target.TotalAxlesRear : target.TotalAxlesFront) = n;
  (rearTable ? target.ActiveAxlesRear : target.ActiveAxlesFront) = active;
  (void)filled;
  // The pivot has to come from the same spine unit as the table, or the symmetry test would mix
  // offsets from two datums.
  const double pivot = toDrawbar ? target.RearAxlePivotOffset : front ? u_->FrontAxlePivotOffset : u_->RearAxlePivotOffset;
  return GuidedShape(front, g, table, n, pivot);
}

// Step 4: a guided group of several axles must be of a type that can be guided, and a guided bogie
// symmetric about its pivot.
bool UnitBuilder::GuidedShape(bool front, AxleGroup *g, const SpineAxle *table, int32_t count, double pivot) {
  // One axle can neither be asymmetric nor resist turning against a second one, so the rules start
  // at two.
  if (g->General.ClassificationID != kGuided || count < 2) return false;
  const int32_t type = g->General.TypeID;
  if ((type == kAxleUndercarriageFixed || type == kAxleFixed || type == kAxleAckerman) && Fail(front ? -76 : -77))
    return true;
  // Symmetric to a tenth of a millimetre, held in library units (whole micrometres) so that a vehicle
  // builds alike in every drawing unit: positions typed symmetric in another unit are each rounded to
  // the micrometre, and their arms may differ by a few.
  const double symmetry = 100.0 * f_;
  // Mirrored arms must cancel. With the pivot at 5000, axles at 4350 and 5650 give -650 + 650 = 0
  // and pass; 5651 gives 1, which at f = 0.001 exceeds the allowed 0.1.
  if (type == kAxleBogie || (!front && type == kAxleDrawbarPivot))
    for (int32_t i = 1; i <= count; ++i)
      if (std::fabs((table[i].Offset.x - pivot) + (table[count + 1 - i].Offset.x - pivot)) > symmetry &&
          Fail(-82))
        return true;
  return false;
}

// Step 6: manual secondary steering, the axle order and the lock-to-lock times.
bool UnitBuilder::SecondaryAndTimes() {
  SpineUnit &u = *u_;
  // Reads the linked wheel angle that Group stored, and so depends on StepGroups. A limit of 0
  // would leave the secondary steering without any travel, hence the rule.
  if (row_->SteeringOverrideFlags & kManualSecondarySteering) {
    u.MaxVirtualSecondarySteeringAngle = u.MaxLinkedWheelAngle;
    u.SecondarySteeringLtoLTime = row_->SecondarySteeringLtoLTime / 1000.0;
    if (u.MaxLinkedWheelAngle == 0.0 && Fail(-75)) return true;
  }
  // Offsets grow towards the rear, so a larger front value means that the front axle lies behind.
  // Slot 1 of each table is compared, not the whole range.
  if (u.TotalAxlesFront > 0 && u.TotalAxlesRear > 0 && u.FrontAxles[1].Offset.x > u.RearAxles[1].Offset.x && Fail(-97))
    return true;
  // Thousandths to seconds, forwards in element 0 and reverse in element 1: 6000 gives 6.0. A zero
  // is let through here and rejected for the steered unit in SteeringData.
  u.LtoLTime[0] = row_->LockToLockTimeFwd / 1000.0;
  u.LtoLTime[1] = row_->LockToLockTimeRev / 1000.0;
  if (Steered()) {
    // The last argument marks the value as a default when the library holds 0.
    Summary(9, 4, row_->LockToLockTimeFwd, row_->LockToLockTimeFwd == 0);
    Summary(10, 4, row_->LockToLockTimeRev, row_->LockToLockTimeRev == 0);
  }
  return false;
}

// Step 7: default coupling heights from the wheels.
void UnitBuilder::DefaultHeights() {
  auto height = [](const SpineAxle &a, int32_t raise) {
    return DefaultCouplingHeight(a.Category, a.Type, raise, a.TyreDiameter, a.TotalWheels);
  };
  SpineUnit &u = *u_;
  // An end without axles borrows the first axle of the other end, so a unit with a single group
  // still gets both heights. Without axles at either end the height stays 0.
  const SpineAxle *frontAxle = u.TotalAxlesFront > 0 ? &u.FrontAxles[1] : u.TotalAxlesRear > 0 ? &u.RearAxles[1] : nullptr;
  if (u.FrontCouplingHeight == 0.0 && frontAxle) u.FrontCouplingHeight = height(*frontAxle, 0);
  const SpineAxle *rearAxle = u.TotalAxlesRear > 0 ? &u.RearAxles[1] : u.TotalAxlesFront > 0 ? &u.FrontAxles[1] : nullptr;
  if (u.RearCouplingHeight == 0.0 && rearAxle) {
    // The coupling counts as over the axles up to a quarter of a tyre diameter behind the last
    // one. With the last axle at 6000 and a diameter of 1000 the limit is 6250: 6200 asks for the
    // raised height, 6300 does not.
    const bool raise = u.TotalAxlesRear > 0 ? u.RearCouplingOffset <= u.MaxRearAxleOffset + u.RearAxles[1].TyreDiameter / 4.0
                                            : u.RearCouplingOffset <= u.MaxFrontAxleOffset;
    u.RearCouplingHeight = height(*rearAxle, raise ? 1 : 0);
  }
  // A drawbar with axles sets the height of the whole chain: its own two couplings and the
  // trailer's front coupling get one value, so the drawbar lies level.
  if (drawbar_ && drawbar_->TotalAxlesRear > 0) {
    SpineUnit &d = *drawbar_;
    if (d.FrontCouplingHeight == 0.0) d.FrontCouplingHeight = height(d.RearAxles[1], 0);
    d.RearCouplingHeight = u.FrontCouplingHeight = d.FrontCouplingHeight;
  }
}

// Steps 8 and 9: the couplings.
bool UnitBuilder::Couplings() {
  SpineUnit &u = *u_;
  const double slopeLimit = MaxTrailerSlope();
  int32_t fronts = 0, rears = 0;
  SpineUnit *units = SpineVehicleUnits(v_);
  for (ObjectMapEntry *ce : ActiveChildren(lib_, entry_, STRUCTID_Coupling)) {
    auto *c = RowOf<Coupling>(lib_, ce, kCouplingRowKind);
    if (!c) continue;
    // What is not a front coupling must be a rear one. In edit mode a coupling at neither place is
    // skipped, since there is no field for it.
    const bool front = c->Position == kFrontCoupling;
    if (!front && c->Position != kRearCoupling) {
      if (Fail(-48)) return true;
      continue;
    }
    // Counts front and rear separately. The first coupling at each end is used, and in edit mode
    // later ones change nothing.
    if (++(front ? fronts : rears) > 1) {
      if (Fail(-47)) return true;
      continue;
    }
    // On a unit with a front drawbar the physical front coupling sits at the drawbar's nose, so it
    // is measured from and stored in the drawbar spine.
    const bool onDrawbar = front && frontDrawbar_ && drawbar_;
    SpineUnit &target = onDrawbar ? *drawbar_ : u;
    sPoint at{};
    if (!Position(ce, &target, &at) && Fail(-41)) return true;
    NoteDatum(front ? kDatumFrontCoupling : kDatumRearCoupling, at.x);
    if (front) {
      target.PhysicalFrontCoupling = 1;
      // The pointer difference recovers the array index, and the spine before it is the one being
      // coupled to. Its rear height must be final by now, so units have to be built from front to
      // back.
      const int32_t targetIndex = int32_t(&target - units);
      SpineUnit *before = targetIndex > 0 ? &units[targetIndex - 1] : nullptr;
      // Copying the preceding height wins over a height of its own; with neither, the default from
      // DefaultHeights remains.
      if (c->HeightAsPrecedingUnit && before)
        target.FrontCouplingHeight = before->RearCouplingHeight;
      else if (ce->DistanceZ != 0)
        target.FrontCouplingHeight = ce->DistanceZ * f_;
      if (!c->HeightAsPrecedingUnit && before) {
        const double rise = target.FrontCouplingHeight - before->RearCouplingHeight;
        int32_t code = 0;
        // A limit of 0 demands equal heights, within the relative tolerance of SameLength, and the
        // sign of the rise picks the code.
        if (slopeLimit == 0.0) {
          if (!SameLength(target.FrontCouplingHeight, before->RearCouplingHeight)) code = rise > 0.0 ? -95 : -96;
        } else {
          // The slope is taken over the distance from the coupling to the first support behind it.
          // A rise of 50 over a run of 5000 is 0.573 degrees: it passes with a limit of 1 and
          // gives -95 with a limit of 0.5.
          const double run = onDrawbar ? drawbar_->RearAxlePivotOffset : u.MinRearAxleOffset;
          const double slope = std::atan2(rise, run) * kDegreesPerRadian;
          if (slope > slopeLimit) code = -95;
          if (slope < -slopeLimit) code = -96;
        }
        if (code && Fail(code)) return true;
      }
      // A vertical angle of 0 in the library is replaced by 10000 thousandths, which is 10 degrees
      // or 0.1745 radians.
      target.MaxVerticalArticulationAngle = (c->Vertical ? c->Vertical : 10000) / K;
      // On a drawbar the limit is read from the unit's entry again, because Group has overwritten
      // the unit's own field with the angle between drawbar and trailer.
      const double own = onDrawbar ? entry_->Horizontal / K : target.MaxArticulationAngle;
      // The tighter of the unit's and the coupling's angles holds for the joint.
      target.MaxArticulationAngle = std::min(own, c->Horizontal / K);
      if (onDrawbar) {
        // The drawbar is kept level, so a new front height has to be passed on to its rear and to
        // the trailer's front coupling.
        drawbar_->RearCouplingHeight = drawbar_->FrontCouplingHeight;
        u.FrontCouplingHeight = drawbar_->FrontCouplingHeight;
      }
    } else {
      u.PhysicalRearCoupling = 1;
      if (ce->DistanceZ != 0) u.RearCouplingHeight = ce->DistanceZ * f_;
      // With a rear drawbar the joint is at the drawbar's pivot, and the coupling's own position
      // is not used for it.
      u.RearCouplingOffset = rearDrawbar_ ? u.RearAxlePivotOffset : at.x;
    }
    // Such a coupling takes the role of a steered axle group: it needs a Tractor and a vehicle in
    // which nothing else has claimed the steering.
    if (c->General.TypeID == kActiveSteerableCoupling) {
      if (u.UnitType != kTractor) {
        if (Fail(-72)) return true;
      } else if (v_->SteeredSpineUnit >= 0) {
        // -63 tells that this unit already has a steerable coupling, -64 that the claim came from
        // somewhere else.
        if (Fail(u.SteerableFrontCoupling || u.SteerableRearCoupling ? -63 : -64)) return true;
      } else {
        (front ? u.SteerableFrontCoupling : u.SteerableRearCoupling) = 1;
        u.PrimarySteering = front ? -2 : -5;
        u.RearSteered = front ? 0 : 1;
        v_->SteeredSpineUnit = index_;
        u.UserMaxLockAngle = c->Horizontal / K;
      }
    }
    // Tested after the coupling has been stored, so edit mode shows it in place even when its
    // capability does not suit the end.
    if (front && c->Capability != kFrontOnly && c->Capability != kFrontAndRear && Fail(-91)) return true;
    if (!front && c->Capability != kRearOnly && c->Capability != kFrontAndRear && Fail(-90)) return true;
  }
  // Step 10: body heights against the front coupling.
  u.DefaultBodyAmountAboveCoupling = row_->OverallHeight == 0;
  // Needs the final front coupling height and so follows the loop. A height of 4000 and a
  // clearance of 300 with the coupling at 1200 give 2800 above and 900 below; the two default
  // flags tell that the library had 0.
  u.BodyAmountAboveCoupling = row_->OverallHeight * f_ - u.FrontCouplingHeight;
  u.DefaultBodyAmountBelowCoupling = row_->GroundClearance == 0;
  u.BodyAmountBelowCoupling = u.FrontCouplingHeight - row_->GroundClearance * f_;
  u.MaxVirtualSteeringAngle = row_->MaxVirtualSteeringAngle / K;
  return false;
}

// Steps 11 and 12: linked steering against fixed groups, and tyre contact.
bool UnitBuilder::LinkedAndLoads() {
  SpineUnit &u = *u_;
  if (u.VariableLinkedSteering == 1 || u.VariableLinkedSteering == 2) {
    // The follower must be able to turn: with the front axle as primary the rear type is tested,
    // otherwise the front type.
    if (u.PrimarySteering == -1) {
      if (rear_ && IsFixedType(u.AxleTypeRear) && Fail(-61)) return true;
    } else if (front_ && IsFixedType(u.AxleTypeFront) && Fail(-62)) {
      return true;
    }
  }
  struct End {
    std::vector<const SpineAxle *> axles;
  } front, rear;
  for (int32_t i = 1; i <= u.TotalAxlesFront; ++i) front.axles.push_back(&u.FrontAxles[i]);
  // The axles of a common-pivot drawbar are stored in the drawbar spine, so they are added here to
  // count as the front support of the unit.
  if (drawbar_)
    for (int32_t i = 1; i <= drawbar_->TotalAxlesRear; ++i) front.axles.push_back(&drawbar_->RearAxles[i]);
  for (int32_t i = 1; i <= u.TotalAxlesRear; ++i) rear.axles.push_back(&u.RearAxles[i]);
  if (extra_)
    for (int32_t i = 1; i <= extra_->TotalAxlesFront; ++i) rear.axles.push_back(&extra_->FrontAxles[i]);
  // Gives true when a strict build must stop. An end with no axles, or one noted for a Tractor
  // used as Trailer, has nothing to check.
  auto check = [&](const End &end, bool noted, int32_t autoCalc, int32_t contactCode, int32_t selfCode) {
    if (noted || end.axles.empty()) return false;
    double contact = 0.0;
    bool allSelf = true;
    for (const SpineAxle *a : end.axles) {
      // Diameter times width stands for the contact patch. The sum is 0 when the axles are lifted
      // or their tyres have no size, and then nothing at this end touches the ground.
      if (!(a->Flags & kLifted)) contact += a->TyreDiameter * a->TyreWidth;
      allSelf = allSelf && (a->Flags & kSelfSteering);
    }
    if (contact == 0.0 && Fail(contactCode)) return true;
    // Matters only for a calculated effective axle: an end whose axles all steer themselves gives
    // no fixed point to calculate.
    return allSelf && autoCalc && Fail(selfCode);
  };
  return check(front, frontNoted_, row_->AutoCalcEFA, -55, -87) || check(rear, rearNoted_, row_->AutoCalcERA, -54, -88);
}

// The computed effective axle of one end (step 13), or the user's value.
double UnitBuilder::Computed(bool front, bool reverse) const {
  // Gives an offset from the spine datum for one end. User values count from the reference datum,
  // so reference_ is added: 250000 with f = 0.001 and a reference of 1200 gives 1450.
  const SpineUnit &u = *u_;
  if (front ? row_->AutoCalcEFA == 0 : row_->AutoCalcERA == 0)
    return (front ? row_->EFAOffset : row_->ERAOffset) * f_ + reference_;
  const int32_t type = front ? u.AxleTypeFront : u.AxleTypeRear;
  const int32_t count = front ? u.TotalAxlesFront : u.TotalAxlesRear;
  if (type == 0) return 0.0;
  // Fixed axles scrub against each other, so their common turning point is the weighted mean,
  // which may differ between forwards and reverse.
  if (IsFixedType(type)) return CalcEffectiveAxleOffset(&u, front, reverse, 1);
  // For these types the outermost axle is taken: the foremost at the front, the rearmost at the
  // rear.
  if (type == kAxleAckerman || type == kAxlePendel) return front ? u.MinFrontAxleOffset : u.MaxRearAxleOffset;
  // The last axle in the table is used; without axles the pivot below serves instead.
  if (type == kAxleTandemBogies && count > 0)
    return TandemBogieCentre(front ? u.FrontAxles[count] : u.RearAxles[count], front);
  return front ? u.FrontAxlePivotOffset : u.RearAxlePivotOffset;
}

// Guided units: the guidance points and effective axles of both ends. An end whose type is in
// outermostTypes is guided at its outermost axle, any other at its pivot over the span of its axles.
void UnitBuilder::GuidedEnds(const std::vector<int32_t> &outermostTypes) {
  SpineUnit &u = *u_;
  // Fills the guidance offset and range of one end and returns the offset, which the caller also
  // stores as the effective axle. A rear set at 8000 and 9300 with its pivot at 8650 gives 8650
  // and a range of 1300, or 9300 and 0 when guided at the outermost axle.
  auto guide = [&](int32_t type, double outermost, double pivot, double span, double *offset, double *range) {
    const bool atOutermost = std::find(outermostTypes.begin(), outermostTypes.end(), type) != outermostTypes.end();
    *offset = atOutermost ? outermost : pivot;
    *range = atOutermost ? 0.0 : span;
    return *offset;
  };
  u.CalculatedEFAO = u.EFSteeredAxleOffset = u.EFSteeredAxleOffsetReverse =
      guide(u.AxleTypeFront, u.MinFrontAxleOffset, u.FrontAxlePivotOffset, u.MaxFrontAxleOffset - u.MinFrontAxleOffset,
            &u.FrontGuidOffset, &u.FrontGuidRange);
  u.CalculatedERAO = u.EFAxleOffset = u.EFAxleOffsetReverse =
      guide(u.AxleTypeRear, u.MaxRearAxleOffset, u.RearAxlePivotOffset, u.MaxRearAxleOffset - u.MinRearAxleOffset,
            &u.RearGuidOffset, &u.RearGuidRange);
}

// Step 13: the effective axles.
bool UnitBuilder::EffectiveAxles() {
  SpineUnit &u = *u_;
  const bool hasFront = u.TotalAxlesFront > 0, hasRear = u.TotalAxlesRear > 0;
  const bool frontFixed = hasFront && IsFixedType(u.AxleTypeFront);
  const bool rearFixed = hasRear && IsFixedType(u.AxleTypeRear);
  // Both ends must have axles and be guided. A unit guided at one end alone goes through the
  // ordinary rules.
  const bool guided = hasFront && hasRear && u.AxleClassificationFront == kGuided && u.AxleClassificationRear == kGuided;
  const bool coupling = u.SteerableFrontCoupling || u.SteerableRearCoupling;
  // The steered end's value as the steered axle, the other end's as the fixed one.
  auto steeredEnds = [&]() {
    // RearSteered decides which end is stored as the steered axle. The two Calculated fields stay
    // tied to front and rear, whichever end steers.
    const bool steeredFront = !u.RearSteered;
    u.EFSteeredAxleOffset = Computed(steeredFront, false);
    u.EFSteeredAxleOffsetReverse = Computed(steeredFront, true);
    u.EFAxleOffset = Computed(!steeredFront, false);
    u.EFAxleOffsetReverse = Computed(!steeredFront, true);
    u.CalculatedEFAO = Computed(true, false);
    u.CalculatedERAO = Computed(false, false);
  };
  // The drawbar is a small trailer of its own: it turns about the mean of its axles and is led at
  // its front coupling, offset 0.
  if (drawbar_ && frontDrawbar_ && front_->General.TypeID == kAxleDrawbarPivot) {
    SpineUnit &d = *drawbar_;
    d.CalculatedEFAO = 0.0;
    d.CalculatedERAO = d.EFAxleOffset = CalcEffectiveAxleOffset(&d, 0, 0, 1);
    d.EFAxleOffsetReverse = CalcEffectiveAxleOffset(&d, 0, 1, 1);
    d.EFSteeredAxleOffset = d.EFSteeredAxleOffsetReverse = 0.0;
  }
  if (Steered()) {
    if (coupling) {
      // The steerable coupling is the steered axle; the other end gives the fixed one.
      const bool atRear = u.SteerableRearCoupling;
      // A front coupling lies at the spine datum, so its offset is 0; a rear one has the offset
      // that Couplings stored.
      u.EFSteeredAxleOffset = u.EFSteeredAxleOffsetReverse = atRear ? u.RearCouplingOffset : 0.0;
      // The front end is computed when the rear coupling steers, and the rear end when the front
      // one does.
      u.EFAxleOffset = Computed(atRear, false);
      u.EFAxleOffsetReverse = Computed(atRear, true);
      u.CalculatedEFAO = Computed(true, false);
      u.CalculatedERAO = Computed(false, false);
    } else {
      steeredEnds();
    }
    // Two fixed sets hold the unit straight. Tram units are exempt, as their bogies are not held
    // to this rule.
    if (frontFixed && rearFixed && u.UnitType != kTramUnit) {
      if (Fail(coupling ? -65 : -49)) return true;
    } else if (!frontFixed && !rearFixed && u.VariableLinkedSteering == 0) {
      // Neither end is fixed and no linkage ties them together, so the turning point is
      // undetermined unless both ends are guided.
      int32_t code = 0;
      if (!hasFront) code = u.SteerableFrontCoupling ? -66 : -73;
      else if (!hasRear) code = u.SteerableRearCoupling ? -66 : -73;
      else if (!guided) code = -66;
      if (code && Fail(code)) return true;
    }
    // Comes last so that the guidance points replace the values computed above for a steered unit.
    if (guided) GuidedEnds({kAxleAckerman, kAxlePendel, kAxleTandemBogies});
    return false;
  }
  if (guided) {
    // A fixed type is guided at its outermost axle here, whereas in a steered unit it is guided at
    // its pivot.
    GuidedEnds({kAxleAckerman, kAxleFixed, kAxleTandemBogies, kAxlePendel});
    return false;
  }
  if (!hasFront && !hasRear) {
    // A Towbar without axles is led at its front and turns about its rear coupling.
    if (u.UnitType == kTowbar) {
      u.EFAxleOffset = u.EFAxleOffsetReverse = u.RearCouplingOffset;
      u.EFSteeredAxleOffset = u.EFSteeredAxleOffsetReverse = 0.0;
    } else if (u.UnitType != kSuspended && u.UnitType != kTramUnit && Fail(-78)) {
      return true;
    }
    return false;
  }
  if (u.VariableLinkedSteering != 0 || (row_->SteeringOverrideFlags & kManualSecondarySteering)) {
    // Linked and manually steered units have two turning ends as well, so they share the
    // assignment of the steered unit.
    steeredEnds();
    // Without rear axles the rear coupling stands in for the missing set.
    if (!hasRear) u.CalculatedERAO = u.EFSteeredAxleOffset = u.EFSteeredAxleOffsetReverse = u.RearCouplingOffset;
    return false;
  }
  if (frontFixed && rearFixed && u.UnitType != kTramUnit) return Fail(-49);
  // The unit turns about its fixed front axles, so the far end is treated as the steered one: the
  // rear coupling if there is one, otherwise the rear pivot.
  if (frontFixed && u.UnitType != kTramUnit) {
    u.EFAxleOffset = Computed(true, false);
    u.EFAxleOffsetReverse = Computed(true, true);
    u.CalculatedEFAO = u.EFAxleOffset;
    u.CalculatedERAO = u.EFSteeredAxleOffset = u.EFSteeredAxleOffsetReverse =
        u.PhysicalRearCoupling ? u.RearCouplingOffset : u.RearAxlePivotOffset;
    return false;
  }
  // The ordinary trailer: led at the front coupling, offset 0, and turning about its fixed rear
  // axles.
  if (rearFixed) {
    u.EFAxleOffset = Computed(false, false);
    u.EFAxleOffsetReverse = Computed(false, true);
    u.CalculatedERAO = u.EFAxleOffset;
    u.EFSteeredAxleOffset = u.EFSteeredAxleOffsetReverse = u.CalculatedEFAO = 0.0;
    return false;
  }
  // A set that is neither fixed, linked nor guided, where no end of the unit holds it on its course.
  const bool loose = (hasFront && u.AxleClassificationFront != kGuided) || (hasRear && u.AxleClassificationRear != kGuided);
  return loose && Fail(-66);
}

// Step 14: the manual linkage override.
void UnitBuilder::LinkageOverride() {
  SpineUnit &u = *u_;
  const int32_t flags = row_->SteeringOverrideFlags;
  // 0 means no override in that direction and -1 an override without a speed limit; a positive
  // value is the limit. The fields are reset first so that a unit with the override off shows
  // nothing.
  u.ForwardsLinkageOverrideMaxSpeed = u.ReverseLinkageOverrideMaxSpeed = 0.0;
  u.LinkageOverrideMinECO = u.LinkageOverrideMaxECO = 0.0;
  if (!(flags & kOverrideOn)) return;
  if (flags & kOverrideForwards)
    u.ForwardsLinkageOverrideMaxSpeed = (flags & kForwardSpeedLimit) ? double(row_->MaxFwdManualLinkageSpeed) : -1.0;
  if (flags & kOverrideReverse)
    u.ReverseLinkageOverrideMaxSpeed = (flags & kReverseSpeedLimit) ? double(row_->MaxRevManualLinkageSpeed) : -1.0;
  if (flags & (kOverrideForwards | kOverrideReverse)) {
    u.LinkageOverrideMinECO = row_->MinManualLinkage / 1000.0;
    u.LinkageOverrideMaxECO = row_->MaxManualLinkage / 1000.0;
    // The two limits may be entered in either order; users of these fields can rely on the minimum
    // being the smaller.
    if (u.LinkageOverrideMinECO > u.LinkageOverrideMaxECO) std::swap(u.LinkageOverrideMinECO, u.LinkageOverrideMaxECO);
  }
}

// Step 15: the effective wheelbase, the datum of the calculated axles and the linkage rules.
bool UnitBuilder::Wheelbase() {
  SpineUnit &u = *u_;
  // Leaves out Suspended units, Towbars and Tram units. The codes are negative, so the first
  // comparison admits -1 and -2 and the last one brings back -4.
  const bool checked = u.UnitType > kSuspended || u.UnitType < kTramUnit || u.UnitType == kTractorAsTrailer;
  // Ten library units, 0.01 drawing units at f = 0.001. A wheelbase near 0 has no usable direction
  // between its two axles.
  if (checked && std::fabs(u.EFAxleOffset - u.EFSteeredAxleOffset) < 10.0 * f_ && Fail(-98)) return true;
  // Turns the calculated axles back into offsets from the reference datum. A user value that
  // Computed made 1450 from 250 and a reference of 1200 is 250 again. The test above must use the
  // untouched effective offsets.
  u.CalculatedEFAO -= reference_;
  u.CalculatedERAO -= reference_;
  // Linkages exist but were not taken over in Group, because the follower's effective axle is a
  // user value; the code tells which end that is.
  if (u.VariableLinkedSteering == 2 && u.TotalLinkages > 0) {
    if (u.RearSteered && !row_->AutoCalcEFA && Fail(-93)) return true;
    if (!u.RearSteered && !row_->AutoCalcERA && Fail(-94)) return true;
  }
  // Asked after the groups and couplings have had their chance to claim the steering.
  return u.UnitType == kTractor && v_->SteeredSpineUnit < 0 && Fail(-71);
}

// Step 17: the steering data of the steered unit, the cut-in of the others.
bool UnitBuilder::SteeringData() {
  SpineUnit &u = *u_;
  const bool unguidedGroup = (front_ && u.AxleClassificationFront != kGuided) ||
                             (rear_ && u.AxleClassificationRear != kGuided);
  if (!Steered() || !unguidedGroup) {
    double cutin = 0.0;
    // The cut-in value itself is discarded. The call shows whether the unit can follow at its
    // largest articulation angle.
    return CutinOffset(&u, 0.0, nullptr, 0.0, &cutin, u.MaxArticulationAngle, 1) != 1 && Fail(-50);
  }
  const bool byCoupling = u.SteerableFrontCoupling || u.SteerableRearCoupling;
  auto *vehicleRow = RowOf<Vehicle>(lib_, GetSpineVehiclesOMEntry(lib_, v_), kVehicleRowKind);
  if (byCoupling || (vehicleRow && vehicleRow->General.TypeID == kAircraftVehicle)) {
    // With a steered coupling or an aircraft the nose is set from the wheelbase: 4000 gives -0.375
    // x 4000 = -1500. Other units use the widest track at the steered end.
    u.EFNoseLength = -0.75 * 0.5 * std::fabs(u.EFSteeredAxleOffset - u.EFAxleOffset);
  } else {
    const SpineAxle *table = u.RearSteered ? u.RearAxles : u.FrontAxles;
    const int32_t count = u.RearSteered ? u.TotalAxlesRear : u.TotalAxlesFront;
    double widest = 0.0;
    for (int32_t i = 1; i <= count; ++i)
      if (!(table[i].Flags & kLifted)) widest = std::max(widest, table[i].Track);
    u.EFNoseLength = -widest;
  }
  u.AutoCalcSteering = row_->AutoCalcSteering;
  u.AutoCalcType = row_->AutoCalcType;
  bool libraryRadius = false;
  if (u.AutoCalcSteering) {
    // -1 selects the kerb radius with its basis and speed, -2 the wall radius. Another type leaves
    // the turn fields as they are.
    const bool kerb = u.AutoCalcType == -1;
    if (kerb || u.AutoCalcType == -2) {
      const int32_t radius = kerb ? row_->KerbTurnRadius : row_->WallTurnRadius;
      u.TurnRadius = radius * f_;
      u.TurnBasis = kerb ? row_->KerbTurnBasis : row_->WallTurnBasis;
      u.TurnSpeed = kerb ? row_->KerbTurnSpeed : row_->WallTurnSpeed;
      Summary(kerb ? 12 : 11, 3, radius, radius == 0);
      // Keeps the calculated radii below from overwriting the library radius just written to the
      // summary.
      libraryRadius = true;
    }
  }
  double radius = 0.0;
  // Must follow the turn radius, basis and speed set above, because it works on the same spine
  // unit.
  const int32_t geometry = CalcUnitSteeringGeometry(lib_, &u, f_, u.TurnSpeed, nullptr, &radius, nullptr);
  // From radians back into thousandths of a degree, the unit in which the summary stores angles. A
  // second pass through these lines would scale them twice.
  u.CalculatedMaxWheelAngle *= K;
  u.CalculatedMaxVirtualWheelAngle *= K;
  if (geometry == 1)
    Summary(13, 6, u.CalculatedMaxWheelAngle, 0);
  else
    Summary(13, 6, 0.0, 0, u"n/a");
  // The radii depend on the radius that the geometry returned, so they are left at -1 when it
  // failed.
  if (geometry == 1) GetVehicleTurnRadii(nullptr, nullptr, lib_, &u, f_, radius, &u.CalculatedKerbToKerbRadius, nullptr,
                                         &u.CalculatedWallToWallRadius, nullptr);
  if (!libraryRadius) {
    for (auto [code, value] : {std::pair<uint16_t, double>{11, u.CalculatedWallToWallRadius},
                               std::pair<uint16_t, double>{12, u.CalculatedKerbToKerbRadius}}) {
      if (value < 0.0)
        Summary(code, 3, 0.0, 0, u"n/a");
      else
        Summary(code, 3, value / f_, 0);
    }
  }
  // Checked after the summary has been written, so an editor sees "n/a" instead of old figures.
  // The calculation's own code is passed on as the result.
  if (geometry != 1 && Fail(geometry)) return true;
  return (row_->LockToLockTimeFwd == 0 || row_->LockToLockTimeRev == 0) && Fail(-52);
}

// Step 19: the driver's position on the steered unit.
bool UnitBuilder::Driver() {
  if (!Steered()) return false;
  ObjectMapEntry *datum = FindObjectMapStruct(lib_, GetReferenceDatumOMID(lib_, entry_, row_->DatumID));
  const SpineUnit &u = *u_;
  bool present = datum != nullptr;
  // The entry of the datum can exist while its axle table is empty, as for the front group of a
  // common-pivot drawbar, whose axles were moved to the drawbar spine.
  if (present && (row_->DatumID == kDatumFrontAxle || row_->DatumID == kDatumRearAxle))
    present = row_->DatumID == kDatumFrontAxle ? u.TotalAxlesFront > 0 : u.TotalAxlesRear > 0;
  sPoint at{};
  if ((!present || !Position(datum, u_, &at)) && Fail(-41)) return true;
  sPoint fallback{};
  CalculateDefaultDriverPosition(entry_, v_, &fallback);
  // Each coordinate falls back to its default separately when the library holds 0. The defaults
  // are in library units, so the factor applies to either source.
  v_->PilotOffsetX = (row_->DistanceX ? row_->DistanceX : fallback.x) * f_ + at.x;
  v_->PilotOffsetY = (row_->DistanceY ? row_->DistanceY : fallback.y) * f_ + at.y;
  v_->PilotOffsetZ = (row_->DistanceZ ? row_->DistanceZ : fallback.z) * f_ + at.z;
  // Mirrors the driver to the other side when the unit's first flag is set, unless the caller
  // passes mode 2.
  if ((row_->Flags & 1) && driverSide_ != 2) v_->PilotOffsetY = -v_->PilotOffsetY;
  Summary(22, 3, v_->PilotOffsetX / f_, row_->DistanceX == 0);
  Summary(23, 3, v_->PilotOffsetY / f_, row_->DistanceY == 0);
  return false;
}

// Steps 20 and 21: guided groups after non-guided ones, and the wheels against the track.
bool UnitBuilder::GroupOrderAndWheels() {
  for (int32_t position : {kFrontGroup, kRearGroup}) {
    // Starts afresh for each end of the unit. BuildSpineVehicle applies the same order across the
    // units of a vehicle.
    bool unguided = false;
    for (ObjectMapEntry *ge : GroupsAt(lib_, entry_, position)) {
      auto *g = RowOf<AxleGroup>(lib_, ge, kAxleGroupRowKind);
      const bool isGuided = g->General.ClassificationID == kGuided;
      if (isGuided && unguided && Fail(-69)) return true;
      unguided = unguided || !isGuided;
    }
  }
  std::vector<const SpineAxle *> axles;
  const SpineUnit &u = *u_;
  for (int32_t i = 1; i <= u.TotalAxlesFront; ++i) axles.push_back(&u.FrontAxles[i]);
  for (int32_t i = 1; i <= u.TotalAxlesRear; ++i) axles.push_back(&u.RearAxles[i]);
  if (drawbar_)
    for (int32_t i = 1; i <= drawbar_->TotalAxlesRear; ++i) axles.push_back(&drawbar_->RearAxles[i]);
  for (const SpineAxle *a : axles) {
    // A single wheel spans its whole track, so the two lengths have to agree.
    if (a->TotalWheels == 1 && !SameLength(a->TyreWidth, a->Track) && Fail(-79)) return true;
    const double wheels = a->TotalWheels * a->TyreWidth;
    // Eight wheels of 300 need 2400 and fail on a track of 2000; four need 1200 and pass. The
    // tolerance lets wheels that fill the track exactly through.
    if (wheels > a->Track && !SameLength(wheels, a->Track) && Fail(-80)) return true;
  }
  return false;
}

// ---- The vehicle build ----

void DropSpineAxleBuffers(SpineAxle &axle) {
  RELEASE_RECORD(axle.Buffer1);
  RELEASE_RECORD(axle.Buffer2);
  // Cleared so that a later release of the same axle does not meet the old pointers.
  axle.Buffer1 = axle.Buffer2 = nullptr;
}

SpineVehicle *NewSpineVehicle(int32_t spines) {
  auto *v = static_cast<SpineVehicle *>(ALLOCATE_RECORD(STRUCTID_SpineVehicle, SpineVehicleSize(spines)));
  if (!v) return nullptr;
  v->NumberOfSpines = spines;
  // 0 is the first unit, so -1 has to stand for no steered unit. Other fields, such as heights and
  // counts, are tested against 0 by the build before being set, so it depends on the record
  // starting out zeroed.
  v->SteeredSpineUnit = -1;
  return v;
}

// Copies a text into a fixed UTF-16 field, kept to the field's size less its terminator.
void CopyBounded(char16_t *field, const sChar *text) { CopyFromsChar(field, kSpineTextUnits, text); }

// The type of the unit's first active coupling at position, 0 without one.
int32_t CouplingType(LibraryFileDetails *library, ObjectMapEntry *unit, int32_t position) {
  for (ObjectMapEntry *ce : ActiveChildren(library, unit, STRUCTID_Coupling))
    if (auto *c = RowOf<Coupling>(library, ce, kCouplingRowKind); c && c->Position == position) return c->General.TypeID;
  // 0 is taken at a joint as nothing to compare, so a missing coupling does not clash with its
  // neighbour's type.
  return 0;
}

// A summary name text of a taxonomy row (null when absent).
const char16_t *TaxonomyName(const char16_t *text) { return text && text[0] ? text : nullptr; }

// The groups of a vehicle's units, front groups of each unit first, for the guided order and capability.
struct Capability {
  bool guided = false, unguided = false;
  // 12 when the groups are all guided, 4 for a mixture and 1 when none is guided, which includes a
  // vehicle without groups.
  int32_t Value() const { return guided ? (unguided ? 4 : 12) : 1; }
};

// Builds a unit as a vehicle of one or two spines for checking it alone. The vehicle is handed out
// even when the build fails, so the caller has to drop it in either case.
int32_t BuildOneUnitVehicle(LibraryFileDetails *library, ObjectMapEntry *unit, SpineVehicle **out, int32_t editMode,
                            int32_t driverSideMode) {
  for (ObjectMapEntry *g : ActiveChildren(library, unit, STRUCTID_AxleGroup)) LayOutEvenlySpacedAxles(library, g, nullptr);
  const bool drawbar = HasFrontDrawbar(library, unit);
  SpineVehicle *v = NewSpineVehicle(drawbar ? 2 : 1);
  *out = v;
  if (!v) return -1;
  v->Library = library;
  v->VehicleOMID = -1;
  v->SpineVehicleCapability = 1;
  v->DBUToDUFactor = 1.0;
  SpineUnit *units = SpineVehicleUnits(v);
  // A drawbar and its trailer are one library unit, so both spines carry the same number.
  for (int32_t i = 0; i < v->NumberOfSpines; ++i) units[i].UnitNo = 1;
  return BuildSpineUnit(library, v, drawbar ? 1 : 0, drawbar ? 2 : 1, 0, unit, editMode, driverSideMode);
}

}  // namespace

int32_t BuildSpineUnit(LibraryFileDetails *library, SpineVehicle *vehicle, int32_t drawbarUnitNo, int32_t unitNo,
                       int32_t extraUnitNo, ObjectMapEntry *unitEntry, int32_t editMode, int32_t driverSideMode) {
  if (!library || !vehicle || !unitEntry || unitNo < 1 || unitNo > vehicle->NumberOfSpines) return -1;
  UnitBuilder builder(library, vehicle, drawbarUnitNo, unitNo, extraUnitNo, unitEntry, editMode, driverSideMode);
  int32_t status = builder.Build();
  // Edit mode reports success whatever happened, so that a half-finished vehicle can still be
  // shown.
  return editMode ? 1 : status;
}

int32_t SetVehicleSummaryAttribute(int32_t editMode, ObjectMapEntry *vehicleEntry, uint16_t code, uint16_t kind,
                                   double value, uint8_t defaultFlag, const char16_t *text) {
  // In strict mode, and for an entry that is not a vehicle, nothing is written and the result is
  // still 1. Checking a vehicle therefore does not alter its library row.
  if (!editMode || !vehicleEntry || vehicleEntry->ObjectStructID != STRUCTID_Vehicle) return 1;
  auto *vehicle = RowOf<Vehicle>(EntryLibrary(vehicleEntry), vehicleEntry, kVehicleRowKind);
  if (!vehicle) return 1;
  VehicleSummaryAttribute *slot = nullptr;
  int32_t used = 0;
  for (VehicleSummaryAttribute &a : vehicle->SummaryAttributes) {
    // Key 0 marks a free slot, so it cannot be used as an attribute code. An existing slot with
    // the same code is reused, which keeps each code to one slot.
    if (a.Key == 0) continue;
    ++used;
    if (a.Key == code) slot = &a;
  }
  if (!slot && used < kSummarySlotsUsed)
    for (VehicleSummaryAttribute &a : vehicle->SummaryAttributes)
      if (a.Key == 0) {
        slot = &a;
        break;
      }
  // With the table full a new attribute is dropped without an error.
  if (!slot) return 1;
  slot->Key = code;
  slot->Kind = kind;
  // Truncated towards zero; a value an i32 cannot hold is stored as 0.
  slot->Value = std::fabs(value) > 2147483647.0 || std::isnan(value) ? 0 : int32_t(value);
  slot->Flag = defaultFlag;
  if (text && text[0]) {
    std::u16string bounded(text);
    // Cut to the length the summary text may have, counted in UTF-16 units.
    if (bounded.size() > size_t(kSummaryTextUnits)) bounded.resize(size_t(kSummaryTextUnits));
    CopyTosChar(SCHAR_TAG, &slot->Text, bounded.c_str());
  } else {
    // A slot may be reused from a call that had a text, such as "n/a"; that text has to go when a
    // plain value replaces it.
    DropsChar(&slot->Text);
  }
  return 1;
}

int32_t LayOutEvenlySpacedAxles(LibraryFileDetails *library, ObjectMapEntry *groupEntry, const char16_t *) {
  auto *g = RowOf<AxleGroup>(library, groupEntry, kAxleGroupRowKind);
  if (!g) return -1;
  if (!g->EvenlySpaced) return 1;
  // Front groups extend forwards from their first axle and rear groups backwards, hence the sign.
  const int32_t d = g->Position == kFrontGroup ? -1 : 1;
  int32_t k = 0;
  for (ObjectMapEntry *ae : GroupAxles(library, groupEntry)) {
    // The first axle keeps its place and the others are set from it. With a spacing of 1300000 the
    // second and third of a rear group get 1300000 and 2600000, those of a front group the same
    // with a minus.
    if (k++ == 0) continue;
    auto *a = RowOf<Axle>(library, ae, kAxleRowKind);
    const int32_t spacing =
        g->Spacing ? g->Spacing : int32_t(DefaultAxleSpacing(g->General.TypeID, g->General.CategoryID, a ? a->Track : 0));
    // Multiplied in 64 bits and then clamped, so a large spacing ends at the limit of the field
    // instead of wrapping round.
    const int64_t x = int64_t(k - 1) * spacing * d;
    const int32_t distance = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    // An axle already at its distance is left untouched, including its direction and feature
    // references.
    if (ae->DistanceX == distance) continue;
    ae->DistanceX = distance;
    ae->DistanceY = ae->DistanceZ = 0;
    ae->Direction = -2;
    ae->MyFeatureID = ae->FromFeatureID = -102;
    ae->LinkedToOMID = 0;
  }
  return 1;
}

int32_t BuildSpineVehicle(int32_t editMode, LibraryFileDetails *library, int32_t omid, double factor,
                          int32_t spineVehicleType, SpineVehicle **vehicle, int32_t *failingUnit,
                          int32_t driverSideMode) {
  // The result pointer is cleared before any test, so an early return leaves the caller with null
  // instead of an old vehicle.
  if (vehicle) *vehicle = nullptr;
  if (!library || !vehicle) return -1;
  // Must come before the lookups, which search the object map.
  OptionalObjectMapRebuild(library);
  // Step 1.
  ObjectMapEntry *entry = FindObjectMapStruct(library, omid);
  if (!entry) return -1;
  // Edit mode also accepts a unit in place of a vehicle. The result is 1 even if nothing could be
  // allocated, so test the returned vehicle for null.
  if (editMode && entry->ObjectStructID == STRUCTID_Unit) {
    BuildOneUnitVehicle(library, entry, vehicle, editMode, driverSideMode);
    return 1;
  }
  auto *row = RowOf<Vehicle>(library, entry, kVehicleRowKind);
  if (!row) return -1;
  // The summary values are divided by the factor further down, so 0 has to be replaced first.
  if (factor == 0.0) factor = 1.0;
  // Step 2: count units and axles; lay out evenly spaced groups.
  std::vector<ObjectMapEntry *> units;
  // Units without a row are left out here, which lets the loops below use the row without testing
  // it again.
  for (ObjectMapEntry *ue : ActiveChildren(library, entry, STRUCTID_Unit))
    if (RowOf<Unit>(library, ue, kUnitRowKind)) units.push_back(ue);
  int32_t spines = 0, tractorFront = 0, tractorRear = 0, mostInGroup = 0, mostInUnit = 0;
  for (ObjectMapEntry *ue : units) {
    const bool tractor = RowOf<Unit>(library, ue, kUnitRowKind)->General.TypeID == kTractor;
    // Sets the size of the allocation and must count exactly as the numbering in the unit loop
    // does, or units would fall outside the block.
    spines += HasFrontDrawbar(library, ue) ? 2 : 1;
    int32_t inUnit = 0;
    for (ObjectMapEntry *g : ActiveChildren(library, ue, STRUCTID_AxleGroup)) {
      // Done before the build because the axle positions are read from these entries. It also
      // changes the library in strict mode.
      LayOutEvenlySpacedAxles(library, g, nullptr);
      auto *group = RowOf<AxleGroup>(library, g, kAxleGroupRowKind);
      const int32_t count = int32_t(GroupAxles(library, g).size());
      inUnit += count;
      // The Tractor's axles are counted by end; for the other units the largest group and the
      // largest unit are kept.
      if (tractor) (group->Position == kFrontGroup ? tractorFront : tractorRear) += count;
      else mostInGroup = std::max(mostInGroup, count);
    }
    if (!tractor) mostInUnit = std::max(mostInUnit, inUnit);
  }
  // Written before the test for an empty vehicle, so an editor shows zero counts instead of old
  // ones.
  SetVehicleSummaryAttribute(editMode, entry, 16, 2, double(units.size()), 0, nullptr);
  SetVehicleSummaryAttribute(editMode, entry, 3, 2, tractorFront, 0, nullptr);
  SetVehicleSummaryAttribute(editMode, entry, 4, 2, tractorRear, 0, nullptr);
  SetVehicleSummaryAttribute(editMode, entry, 5, 2, tractorFront + tractorRear, 0, nullptr);
  SetVehicleSummaryAttribute(editMode, entry, 6, 2, 0, 0, nullptr);
  SetVehicleSummaryAttribute(editMode, entry, 7, 2, mostInGroup, 0, nullptr);
  SetVehicleSummaryAttribute(editMode, entry, 8, 2, mostInUnit, 0, nullptr);
  // Step 3.
  if (units.empty()) return -56;
  // Step 4.
  const uint32_t counter = uint32_t(library->CurrentIDCounter);
  // Reseeds the C library's generator for the whole process, from the library's ID counter and the
  // current second. The product is unsigned, so it wraps without undefined behaviour.
  std::srand(counter * counter * uint32_t(std::time(nullptr)));
  SpineVehicle *v = NewSpineVehicle(spines);
  *vehicle = v;
  if (!v) return -1;
  v->Library = library;
  v->VehicleOMID = omid;
  v->VehicleEntry = entry;
  v->SpineVehicleType = spineVehicleType;
  v->DBUToDUFactor = factor;
  // These fields have a fixed size, and longer library texts are cut to fit.
  CopyBounded(v->VehicleName, row->General.Name);
  CopyBounded(v->VehicleIDCode, row->IDCode);
  CopyBounded(v->LibraryIDCode, row->LibraryIDCode);
  if (ObjectType *t = FindTypeStruct(library, STRUCTID_Vehicle, row->General.TypeID))
    SetVehicleSummaryAttribute(editMode, entry, 17, 1, row->General.TypeID, 0, TaxonomyName(sCharPtr(t->Text)));
  if (ObjectClassification *c = FindClassificationStruct(library, row->General.ClassificationID))
    SetVehicleSummaryAttribute(editMode, entry, 19, 1, row->General.ClassificationID, 0, TaxonomyName(c->Text));
  if (ObjectCategory *c = FindCategoryStruct(library, row->General.CategoryID))
    SetVehicleSummaryAttribute(editMode, entry, 18, 1, row->General.CategoryID, 0, TaxonomyName(c->Text));
  SpineUnit *su = SpineVehicleUnits(v);
  // Steps 5 and 6: the units, and the order of guided groups.
  int32_t status = 1, next = 0, failedUnit = 0;
  double innerSpan = 0.0, outerSpan = 0.0, frontTrack = 0.0, rearTrack = 0.0;
  Capability capability;
  for (size_t n = 0; n < units.size() && status == 1; ++n) {
    ObjectMapEntry *ue = units[n];
    int32_t drawbarNo = 0;
    if (HasFrontDrawbar(library, ue)) {
      // The drawbar takes the number before its trailer. A tractor followed by a drawbar trailer
      // gives spines 1, 2 and 3 with unit numbers 1, 2 and 2.
      drawbarNo = ++next;
      su[drawbarNo - 1].UnitNo = int32_t(n) + 1;
    }
    const int32_t unitNo = ++next;
    su[unitNo - 1].UnitNo = int32_t(n) + 1;
    status = BuildSpineUnit(library, v, drawbarNo, unitNo, 0, ue, editMode, driverSideMode);
    // Covers the drawbar spine as well as the unit's own. A unit that failed is still included,
    // because its result is tested afterwards.
    for (int32_t i = drawbarNo ? drawbarNo : unitNo; i <= unitNo; ++i) {
      const SpineUnit &s = su[i - 1];
      innerSpan = std::max(innerSpan, s.MinRearAxleOffset - s.MaxFrontAxleOffset);
      outerSpan = std::max(outerSpan, s.MaxRearAxleOffset - s.MinFrontAxleOffset);
      frontTrack = std::max(frontTrack, s.MaxFrontTrack);
      rearTrack = std::max(rearTrack, s.MaxRearTrack);
    }
    if (status != 1) {
      failedUnit = int32_t(n) + 1;
      break;
    }
    for (int32_t position : {kFrontGroup, kRearGroup})
      for (ObjectMapEntry *g : GroupsAt(library, ue, position)) {
        const bool guided = RowOf<AxleGroup>(library, g, kAxleGroupRowKind)->General.ClassificationID == kGuided;
        // The record of earlier groups spans the units, so a guided group on a trailer is rejected
        // once an unguided group has been met ahead of it.
        if (guided && capability.unguided && !editMode) {
          status = -69;
          failedUnit = int32_t(n) + 1;
        }
        (guided ? capability.guided : capability.unguided) = true;
      }
    v->SpineVehicleCapability = status == 1 ? capability.Value() : 0;
  }
  if (status != 1) {
    v->SpineVehicleCapability = 0;
    if (failingUnit) *failingUnit = failedUnit;
    // The unfinished vehicle stays in the caller's pointer and has to be dropped there.
    return status;
  }
  // The counterpart of the unit build's Fail for rules between units. It also turns a spine index
  // into the library's unit number, which differ when there are drawbars.
  auto failAt = [&](int32_t code, int32_t spineIndex) {
    if (editMode) return false;
    status = code;
    if (failingUnit) *failingUnit = su[spineIndex].UnitNo;
    return true;
  };
  // Step 7: the bogies of a tram.
  if (row->General.TypeID == kTramVehicle) {
    for (int32_t i = 0; i < v->NumberOfSpines; ++i) {
      const bool frontGroup = su[i].AxleTypeFront != 0, rearGroup = su[i].AxleTypeRear != 0;
      const bool beforeRear = i > 0 && su[i - 1].AxleTypeRear != 0;
      // Each joint of a tram must rest on exactly one bogie: two give -83 and none gives -84. The
      // first unit has nothing ahead of it, so it needs a front bogie, and the last one needs a
      // rear bogie.
      if (frontGroup && beforeRear && failAt(-83, i)) return status;
      if (!frontGroup && !beforeRear && failAt(-84, i)) return status;
      if (i == v->NumberOfSpines - 1 && !rearGroup && failAt(-86, i)) return status;
    }
  }
  // Step 8: the coupling types at each joint of two library units.
  for (size_t n = 1; n < units.size(); ++n) {
    const int32_t a = CouplingType(library, units[n - 1], kRearCoupling), b = CouplingType(library, units[n], kFrontCoupling);
    // Types must agree only when both couplings exist and neither is generic.
    if (a && b && a != b && a != kGenericCoupling && b != kGenericCoupling && !editMode) {
      if (failingUnit) *failingUnit = int32_t(n) + 1;
      return -89;
    }
  }
  // Step 9.
  SetVehicleSummaryAttribute(editMode, entry, 14, 3, innerSpan / factor, 0, nullptr);
  SetVehicleSummaryAttribute(editMode, entry, 15, 3, outerSpan / factor, 0, nullptr);
  SetVehicleSummaryAttribute(editMode, entry, 20, 3, frontTrack / factor, 0, nullptr);
  SetVehicleSummaryAttribute(editMode, entry, 21, 3, rearTrack / factor, 0, nullptr);
  for (int32_t i = 0; i < v->NumberOfSpines; ++i) {
    // The first spine needs no front coupling and the last no rear one. Virtual couplings count,
    // since a drawbar and its trailer are joined by those.
    if (i > 0 && !su[i].PhysicalFrontCoupling && !su[i].VirtualFrontCoupling && failAt(-57, i)) return status;
    if (i + 1 < v->NumberOfSpines && !su[i].PhysicalRearCoupling && !su[i].VirtualRearCoupling && failAt(-58, i))
      return status;
  }
  SpineUnit &last = su[v->NumberOfSpines - 1];
  // The last unit often has no rear coupling, and 0 is read as not set. The pivot or the first
  // rear axle is used, and as a last resort 1000 library units.
  if (last.RearCouplingOffset == 0.0) {
    const int32_t t = last.AxleTypeRear;
    if (t == kAxleDrawbarFixed || t == kAxleDrawbarPivot || t == kAxleBogie)
      last.RearCouplingOffset = last.RearAxlePivotOffset;
    else if (last.TotalAxlesRear > 0)
      last.RearCouplingOffset = last.RearAxles[1].Offset.x;
    if (last.RearCouplingOffset == 0.0) last.RearCouplingOffset = 1000.0 * factor;
  }
  double shift = 0.0, minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  for (int32_t i = 0; i < v->NumberOfSpines; ++i) {
    const SpineUnit &s = su[i];
    // Offsets are relative to each unit, so shift adds the coupling distances ahead of it. A
    // tractor from -1400 to 4500 with its coupling at 3500 and a trailer from -1000 to 12000 give
    // -1400 to 15500, a length of 16900. The first unit starts the range so that 0 is not forced
    // into it.
    minX = i ? std::min(minX, s.OverallMinX + shift) : s.OverallMinX;
    maxX = i ? std::max(maxX, s.OverallMaxX + shift) : s.OverallMaxX;
    minY = i ? std::min(minY, s.OverallMinY) : s.OverallMinY;
    maxY = i ? std::max(maxY, s.OverallMaxY) : s.OverallMaxY;
    shift += s.RearCouplingOffset + s.RearCouplingLength;
  }
  v->OverallLength = maxX - minX;
  v->OverallWidth = maxY - minY;
  // Step 10.
  SetVehicleSummaryAttribute(editMode, entry, 2, 3, v->OverallLength / factor, 0, nullptr);
  SetVehicleSummaryAttribute(editMode, entry, 1, 3, v->OverallWidth / factor, 0, nullptr);
  // The rules on the number of Tractors do not apply in edit mode, where a vehicle may still be
  // incomplete.
  if (editMode) return 1;
  int32_t tractors = 0, manual = 0;
  for (ObjectMapEntry *ue : units) {
    Unit *u = RowOf<Unit>(library, ue, kUnitRowKind);
    tractors += u->General.TypeID == kTractor;
    manual += (u->SteeringOverrideFlags & kManualSecondarySteering) != 0;
  }
  // The remaining rules concern the vehicle as a whole, so they do not set failingUnit. A tram
  // alone may do without a Tractor.
  if (tractors == 1) return manual > 1 ? -99 : 1;
  if (tractors > 1) return -68;
  return row->General.TypeID == kTramVehicle ? 1 : -67;
}

int32_t ValidateSpineVehicle(LibraryFileDetails *library, int32_t omid, int32_t *failingUnit, int32_t driverSideMode) {
  SpineVehicle *v = nullptr;
  // Strict mode with a factor of 1 works in library units. The vehicle is dropped whatever the
  // result, since a failed build can leave one behind.
  int32_t status = BuildSpineVehicle(0, library, omid, 1.0, 0, &v, failingUnit, driverSideMode);
  DropSpineVehicle(&v);
  return status;
}

namespace {

// The rules of the vehicle build and the unit build by their codes, in code order.
struct SpineBuildFailure {
  int32_t Code;
  const char16_t *Text;
};
// Must be kept in step with the codes passed to Fail and failAt: a rule added there without an
// entry here has no text to show.
constexpr SpineBuildFailure kSpineBuildFailures[] = {
    {-1, u"the vehicle or unit is not in the library"},
    {-41, u"a position cannot be computed, or the reference datum names a part the unit lacks"},
    {-42, u"a second primary steered axle group in the vehicle"},
    {-43, u"a linked axle group points to an entry that is not an axle group or coupling of the same unit"},
    {-44, u"a linked axle group points to an entry that the library lacks"},
    {-45, u"more than 32 linkages"},
    {-46, u"a second front or second rear axle group in a unit"},
    {-47, u"a second front or second rear coupling"},
    {-48, u"a coupling that is neither at the front nor at the rear"},
    {-49, u"both axle sets of a unit are fixed: the unit cannot turn"},
    {-50, u"the cut-in calculation of a non-steered unit failed"},
    {-52, u"the steered unit has a zero lock-to-lock time"},
    {-53, u"a second linked axle group in a unit"},
    {-54, u"the rear axles have no tyre contact"},
    {-55, u"the front axles have no tyre contact"},
    {-56, u"the vehicle has no units"},
    {-57, u"a unit after the first has no front coupling"},
    {-58, u"a unit before the last has no rear coupling"},
    {-61, u"linked steering with a fixed rear axle group"},
    {-62, u"linked steering with a fixed front axle group"},
    {-63, u"an active steerable coupling on a vehicle that already has a steered unit"},
    {-64, u"an active steerable coupling on a vehicle that already has a steered unit"},
    {-65, u"a coupling-steered unit whose axle sets are both fixed"},
    {-66, u"an axle set that is neither fixed, linked nor guided where no steering can serve it"},
    {-67, u"no Tractor unit"},
    {-68, u"more than one Tractor unit"},
    {-69, u"a guided axle group after a non-guided one"},
    {-70, u"a primary steered axle group on a unit that is not a Tractor"},
    {-71, u"a Tractor unit without any steering"},
    {-72, u"an active steerable coupling on a unit that is not a Tractor"},
    {-73, u"a steered guided unit without a front or rear axle set"},
    {-75, u"secondary steering without a linked wheel angle limit"},
    {-76, u"a guided front axle group of several axles of a type that cannot be guided"},
    {-77, u"a guided rear axle group of several axles of a type that cannot be guided"},
    {-78, u"a unit without axles that is not a Towbar, Suspended unit or Tram unit"},
    {-79, u"a single-wheel axle whose tyre width differs from its track"},
    {-80, u"the wheels of an axle are wider than its track"},
    {-81, u"Pendel axles with unequal mirrored sub-axle spacings"},
    {-82, u"a guided bogie whose axles are not symmetric about the pivot"},
    {-83, u"a tram unit with a front bogie directly behind a unit with a rear bogie"},
    {-84, u"a tram unit without a front bogie behind a unit without a rear bogie"},
    {-86, u"the last tram unit has no rear bogie"},
    {-87, u"every front axle is self-steering"},
    {-88, u"every rear axle is self-steering"},
    {-89, u"a front coupling of another type than the preceding rear coupling"},
    {-90, u"the rear coupling's capability does not allow that end"},
    {-91, u"the front coupling's capability does not allow that end"},
    {-93, u"linked steering without the linkages being used for the effective axle"},
    {-94, u"linked steering without the linkages being used for the effective axle"},
    {-95, u"the coupling is higher than the preceding coupling by more than the trailer slope allows"},
    {-96, u"the coupling is lower than the preceding coupling by more than the trailer slope allows"},
    {-97, u"the first front axle lies behind the first rear axle"},
    {-98, u"the effective wheelbase is too short"},
    {-99, u"more than one unit has manual secondary steering"},
};

}  // namespace

const char16_t *SpineBuildFailureText(int32_t code) {
  for (const SpineBuildFailure &failure : kSpineBuildFailures)
    if (failure.Code == code) return failure.Text;
  // Null for 1 and for codes outside the table, such as one passed on from the steering geometry,
  // so callers need a text of their own for that case.
  return nullptr;
}

int32_t ValidateSpineUnit(LibraryFileDetails *library, int32_t unitOMID, SpineVehicle **vehicle, int32_t editMode,
                          int32_t driverSideMode) {
  if (vehicle) *vehicle = nullptr;
  if (!library || !vehicle) return -1;
  OptionalObjectMapRebuild(library);
  ObjectMapEntry *unit = FindObjectMapStruct(library, unitOMID);
  if (!unit || !RowOf<Unit>(library, unit, kUnitRowKind)) return -1;
  // Unlike ValidateSpineVehicle this leaves the vehicle with the caller, who drops it with
  // DropSpineVehicle even after a failure.
  return BuildOneUnitVehicle(library, unit, vehicle, editMode, driverSideMode);
}

int32_t GetVehicleCapabilities(ObjectMapEntry *entry, int32_t *rearSteered, int32_t *second) {
  if (!entry) return 0;
  LibraryFileDetails *library = EntryLibrary(entry);
  SpineVehicle *v = nullptr;
  // Runs a full strict build to find the answer, so it costs as much as a validation. The output
  // values are written only when that build succeeds.
  int32_t status = BuildSpineVehicle(0, library, entry->General.ID, 1.0, 0, &v, nullptr, 2);
  if (status == 1) {
    if (rearSteered)
      *rearSteered = v->SteeredSpineUnit >= 0 ? SpineVehicleUnits(v)[v->SteeredSpineUnit].RearSteered : 0;
    if (second) *second = 0;
  }
  DropSpineVehicle(&v);
  return status == 1 ? 1 : 0;
}

int32_t ReleaseSpineVehicleUnitData(SpineVehicle *v) {
  if (!v) return -1;
  SpineUnit *units = SpineVehicleUnits(v);
  // Never past the block, whatever the count says.
  int32_t size = v->Header.AllocatedSize < 0 ? -v->Header.AllocatedSize : v->Header.AllocatedSize;
  // The number of whole spine units that fit behind the vehicle record, from the magnitude of its
  // allocated size.
  int32_t room = size > int32_t(sizeof(SpineVehicle)) ? (size - int32_t(sizeof(SpineVehicle))) / int32_t(sizeof(SpineUnit)) : 0;
  int32_t count = v->NumberOfSpines < room ? v->NumberOfSpines : room;
  for (int32_t i = 0; i < count; ++i) {
    SpineUnit &unit = units[i];
    // Slot 0 is included here although the build leaves it unused, so a buffer attached there is
    // released too.
    for (int32_t a = 0; a < kSpineAxleSlots; ++a) {
      DropSpineAxleBuffers(unit.FrontAxles[a]);
      DropSpineAxleBuffers(unit.RearAxles[a]);
    }
    RELEASE_RECORD(unit.Data3D);
    unit.Data3D = nullptr;
    DropsChar(&unit.Animation3dBlockName);
  }
  return 1;
}

int32_t DropSpineVehicle(SpineVehicle **vehicle) {
  if (!vehicle || !*vehicle) return -1;
  // The unit data goes first, because the pointers to it lie inside the block that is released
  // next.
  ReleaseSpineVehicleUnitData(*vehicle);
  RELEASE_RECORD(*vehicle);
  *vehicle = nullptr;
  return 1;
}

namespace {

// A copy of a whole record, its size and struct id taken from its header; null for null or when memory
// runs out.
void *CopyWholeRecord(const void *record, bool *failed) {
  // A null source is an absent buffer and not an error. Only a failed allocation sets the flag,
  // which callers share over many copies and test once at the end.
  if (!record) return nullptr;
  const auto *header = static_cast<const StructHeader *>(record);
  const int32_t size = header->AllocatedSize < 0 ? -header->AllocatedSize : header->AllocatedSize;
  void *copy = ALLOCATE_RECORD(header->StructID, size);
  if (copy) CopyListStruct(copy, record);
  else *failed = true;
  return copy;
}

}  // namespace

int32_t CloneSpineVehicle(const SpineVehicle *source, SpineVehicle **copy) {
  if (!source || !copy) return -1;
  *copy = nullptr;
  const int32_t size = source->Header.AllocatedSize < 0 ? -source->Header.AllocatedSize : source->Header.AllocatedSize;
  auto *v = static_cast<SpineVehicle *>(ALLOCATE_RECORD(STRUCTID_SpineVehicle, size));
  if (!v) return -1;
  // Copies the block with the source's pointers in it. Until the loop below has cleared them,
  // dropping the copy would release buffers that belong to the source.
  CopyListStruct(v, source);
  // The cached entry is not carried over; GetSpineVehiclesOMEntry looks it up again when it is
  // needed.
  v->VehicleEntry = nullptr;
  // The clearing loop covers the whole block and the copying loop the units in use, both limited
  // by the allocated size.
  const int32_t room = size > int32_t(sizeof(SpineVehicle)) ? (size - int32_t(sizeof(SpineVehicle))) / int32_t(sizeof(SpineUnit)) : 0;
  const int32_t count = v->NumberOfSpines < room ? v->NumberOfSpines : room;
  SpineUnit *units = SpineVehicleUnits(v);
  // The copy shares nothing with source before anything is copied, so that a failure drops only its own.
  for (int32_t i = 0; i < room; ++i) {
    SpineUnit &unit = units[i];
    for (int32_t a = 0; a < kSpineAxleSlots; ++a) {
      unit.FrontAxles[a].Buffer1 = unit.FrontAxles[a].Buffer2 = nullptr;
      unit.RearAxles[a].Buffer1 = unit.RearAxles[a].Buffer2 = nullptr;
    }
    unit.Data3D = nullptr;
    unit.Animation3dBlockName = nullptr;
    unit.UnitEntry = nullptr;
  }
  const SpineUnit *from = SpineVehicleUnits(const_cast<SpineVehicle *>(source));
  bool failed = false;
  for (int32_t i = 0; i < count; ++i) {
    SpineUnit &unit = units[i];
    for (int32_t a = 0; a < kSpineAxleSlots; ++a) {
      unit.FrontAxles[a].Buffer1 = CopyWholeRecord(from[i].FrontAxles[a].Buffer1, &failed);
      unit.FrontAxles[a].Buffer2 = CopyWholeRecord(from[i].FrontAxles[a].Buffer2, &failed);
      unit.RearAxles[a].Buffer1 = CopyWholeRecord(from[i].RearAxles[a].Buffer1, &failed);
      unit.RearAxles[a].Buffer2 = CopyWholeRecord(from[i].RearAxles[a].Buffer2, &failed);
    }
    unit.Data3D = CopyWholeRecord(from[i].Data3D, &failed);
    CopysChars(__FILE__, __LINE__, &unit.Animation3dBlockName, from[i].Animation3dBlockName);
    // The text copy is checked by its outcome: a source text with characters and no text in the
    // copy means that memory ran out.
    if (sCharLen(from[i].Animation3dBlockName) > 0 && !unit.Animation3dBlockName) failed = true;
  }
  if (failed) {
    // Either a complete copy is handed out or none. The source's buffers are unaffected, since the
    // copy holds just its own or null.
    DropSpineVehicle(&v);
    return -1;
  }
  *copy = v;
  return 1;
}

ObjectMapEntry *GetSpineUnitsOMEntry(LibraryFileDetails *library, SpineUnit *unit) {
  if (!unit) return nullptr;
  // The entry is looked up once and kept. A failed search stores null and is repeated on the next
  // call. Code that changes UnitOMID must clear UnitEntry, because a cached entry is not compared
  // with it.
  if (!unit->UnitEntry) unit->UnitEntry = FindObjectMapStruct(library, unit->UnitOMID);
  return unit->UnitEntry;
}

ObjectMapEntry *GetSpineVehiclesOMEntry(LibraryFileDetails *library, SpineVehicle *vehicle) {
  if (!vehicle) return nullptr;
  // Cached like the unit's entry. The summary attributes reach the vehicle's row through this
  // during the unit build.
  if (!vehicle->VehicleEntry) vehicle->VehicleEntry = FindObjectMapStruct(library, vehicle->VehicleOMID);
  return vehicle->VehicleEntry;
}

double CalcEffectiveAxleOffset(const SpineUnit *unit, int32_t front, int32_t reverse, int32_t always) {
  if (!unit) return 0.0;
  const int32_t type = front ? unit->AxleTypeFront : unit->AxleTypeRear;
  // Without always, a set that is not fixed answers with its outermost axle; the weighted mean
  // below is then for fixed types alone.
  if (!always && !IsFixedType(type)) return front ? unit->MinFrontAxleOffset : unit->MaxRearAxleOffset;
  const SpineAxle *table = front ? unit->FrontAxles : unit->RearAxles;
  const int32_t count = std::min(front ? unit->TotalAxlesFront : unit->TotalAxlesRear, kMaxTableAxles);
  const uint32_t direction = reverse ? kFrictionReverse : kFrictionForwards;
  double sum = 0.0, weights = 0.0;
  for (int32_t i = 1; i <= count; ++i) {
    const SpineAxle &a = table[i];
    if (a.Flags & kLifted) continue;
    // The weight is the total tyre width. Axles at 8000 and 9300 with four 300 tyres each give
    // 8650; if the second steers itself with a factor of 0.5, (1200 x 8000 + 600 x 9300) / 1800 =
    // 8433.3.
    double w = a.TotalWheels * a.TyreWidth;
    // The reduction applies only in the direction of travel for which the axle's flag is set,
    // which is why forwards and reverse can give different offsets.
    if ((a.Flags & kSelfSteering) && (a.Flags & direction)) w *= a.FrictionFactor;
    // The wheels of a Pendel axle are multiplied by its sub-axles to get the full width on the
    // ground.
    if (a.Type == kAxlePendel) w *= a.TotalSubaxles;
    sum += w * a.Offset.x;
    weights += w;
  }
  // With no axles, only lifted ones or tyres without width there is nothing to average, and 0, the
  // spine datum, is returned instead of dividing by 0.
  return weights > 0.0 ? sum / weights : 0.0;
}
