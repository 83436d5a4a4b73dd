/*
** The stored form of a vehicle path (see DB_FileReadPaths.h): the record and its item dispatch, the
** spine vehicle block, models, sections and points, the graphics and report sub-records, the clearance
** items and the legacy audit item.
**
** Version rules are written next to the field they govern, each with its threshold named below, in the
** order the fields are stored; a writer and its reader list the same fields in the same order.
*/
#include "db/DB_FileReadPaths.h"

#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadLibrary.h"
#include "db/DB_OBJMAP.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "inc/GlobalVariables.h"

#include <algorithm>
#include <cstring>
#include <string>

// Writes a vehicle path as a fixed run of fields (header, graphics, controlling object, spine
// vehicle) followed by items that each start with an "ObjectType", and rebuilds the path from such
// data of many versions. The two top-level path functions drive the rest: the reader empties the
// path, takes the fixed fields, then passes each item to a dispatcher until a type 0 arrives.
// Items depend on what came before them, and a cursor remembers the latest point, model, section
// and unit body so that later items attach to them. This lock guards the path-unit values which
// old data hand from the graphics block to the models.
CRITICAL_SECTION PathReadLock = {};

// Must have run before the first path, graphics or model read, because each of them enters the
// lock through PathReadLockHolder and a Windows critical section cannot be entered before it is
// initialised.
void InitialisePathReadLock() { InitializeCriticalSection(&PathReadLock); }
// Call it when no read is running and none will follow; entering a deleted critical section is
// undefined.
void DeletePathReadLock() { DeleteCriticalSection(&PathReadLock); }

namespace {

using recordstream::Fail;
using recordstream::Ok;
using recordstream::Version;

// Version thresholds: data of this version and later carry the field (or follow the rule).
constexpr int64_t kCalculatedSteeringFrom = 303;   // steering angle and radius limits, calculated wheel angle
// Compared for equality in ReadSpineUnit, not as a threshold: versions below 304 also store
// "TotalBodies", but no body data follow it there.
constexpr int64_t kLegacyBodiesVersion = 304;      // the only version whose legacy bodies are stored
// The widest break between old and current data: below 305 the path units are taken from the
// graphics block, the model has no calculated part, and ReadPathDetailsFromStream computes unit
// extents and model values and recalculates the path.
constexpr int64_t kPathUnitsInModelFrom = 305;     // path-unit offsets in the model, "Flag", unit categories
// Version 392 itself sits on both sides of a rule: it already has the dynamics fields and it still
// has the "Dummy" that precedes "LimitArticMode", which is tested with <= in
// ReadModelDetailsFromStream.
constexpr int64_t kModelDynamicsFrom = 392;        // dynamics; one "MaximumLockFactor" before
constexpr int64_t kPointAnglesFrom = 410;          // positions rebuilt from angles; primary steering
// Below 420 the path record also ends without check longs, and the overall vehicle size is derived
// after the read instead of being taken from the data.
constexpr int64_t kTrailerFrom = 420;              // check longs, classifications, hatch values, overall size
constexpr int64_t kOverallExtentsFrom = 501;       // guide ranges, sub-axles, overall extents
constexpr int64_t kDetailedOutlinesFrom = 500;
constexpr int64_t kRearCouplingLengthFrom = 503;
constexpr int64_t kProfileRotationFrom = 504;
constexpr int64_t kVerticalClearanceFrom = 601;    // "VerticalClearance", current point form
constexpr int64_t kAxleHeightsFrom = 675;
constexpr int64_t kModesWithoutDummyFrom = 703;    // steering modes, drive flags, overturn angle
constexpr int64_t kOverturnFlagFrom = 751;         // also the block name and plain axle flags
constexpr int64_t kReverseOffsetsFrom = 755;       // pilot offsets, axle categories, friction
constexpr int64_t kOverrideFlagsFrom = 802;        // also the stub axle length
// Versions are compared as plain integers, so the step from three-digit to five-digit numbers
// needs no special handling: 802 is less than 80300, and data of version 802 lack all that this
// threshold brings.
constexpr int64_t kParkedUnitsFrom = 80300;        // graphics sets, linkage overrides, parked units
constexpr int64_t kBogieAxlesFrom = 80400;
// Used in two ways: header and text readers test for exactly this version, while the discrete
// offsets of a sub-report are capped for versions below it.
constexpr int64_t kLegacyHeaderVersion = 88000;    // the last legacy header, with surface flags
// From here the common host-interface record replaces the header and text fields which
// ReadLegacyHeader and ReadLegacyTexts take apart by hand. The two texts readers stand at
// different places of the record, so both tests against this value must agree.
constexpr int64_t kHeaderFrom = 88001;
constexpr int64_t kSecondarySteeringFrom = 87500;
constexpr int64_t kAuditJustifiedFrom = 89501;
constexpr int64_t kControllingPLineFrom = 90001;
constexpr int64_t kThreeAxleHeightsFrom = 92100;
constexpr int64_t kLockRatePercentFrom = 92200;
constexpr int64_t kBodyHeightsFrom = 103000;
// An exclusive upper limit, unlike the "From" values: 160010 still carries "DemoFactor", 160011
// does not.
constexpr int64_t kDemoFactorBefore = 160011;
constexpr int64_t kGuidedAxlesFrom = 160029;       // also "SavedSectionFlags"
constexpr int64_t kVehicleGroundedTestFrom = 180138;

// Limits of the in-memory records.
constexpr int32_t kMaxSpines = 1023;
// Linkages are kept at index 1 and up, slot 0 staying unused, so one slot fewer than the array has
// can be filled. A count above this would index past the end.
constexpr int32_t kMaxLinkages = kSpineLinkageSlots - 1;
// Front and rear axle groups are numbered from 1 like the linkages, hence the slot that is taken
// off.
constexpr int32_t kMaxAxleGroups = kSpineAxleSlots - 1;
// The full slot count is allowed here, because n subaxles have only n - 1 spacings, kept at 1 to n
// - 1; the highest index used is still inside the array.
constexpr int32_t kMaxSubaxles = kSpineAxleSlots;
constexpr int32_t kOutlineListValues = kMaxOutlineIDs + 1;    // 501 values, the 0 among them
constexpr int32_t kOldDiscreteOffsets = 100;                  // data older than 88000 take at most these

// The library is stored as an item of its own: after this type comes its header, and the rows
// follow as items with their own types, which reach the library row reader through the default
// case of ReadPathItemFromStream.
constexpr int32_t kLibraryItem = 100;
constexpr int32_t kMainReportItem = STRUCTID_MainReport;      // 504
// An earlier report form that is only read: ReadOldReport turns it into a main report, and writing
// uses the main report item.
constexpr int32_t kOldReportItem = STRUCTID_ReportDetails;    // 501
// Carries one vertex for the controlling line of the section read last. WriteSection stores that
// line inside the section instead, so this item type is read but not written here.
constexpr int32_t kGuidedVertexItem = 604;
// Given to the warning symbols of a path with vertical clearance when its data are older than
// 180138, whatever test ID they were stored with.
constexpr int32_t kVehicleGroundedTestID = 23;
// Equals 8 percent: 8000 / 1000. It stands in for the lock rate in data older than 92200.
constexpr int32_t kDefaultLockRatePercent = 8000;  // thousandths of a percent
constexpr uint32_t kBetaPathText = 10003;

// The order in which the JSON reader walks the sub-report kinds, and so the order the writer uses.
constexpr int32_t kJsonSubReportOrder[] = {510, 508, 509, 511, 513, 514, 515, 516, 506, 507};

// Holds PathReadLock for a scope.
class PathReadLockHolder {
 public:
  // Entering is nested in normal use: ReadPathDetailsFromStream holds the lock while it calls the
  // graphics and model readers, which take it again. A critical section allows that for the same
  // thread as long as each entry is matched by one leave.
  PathReadLockHolder() { EnterCriticalSection(&PathReadLock); }
  // Leaving in the destructor covers the many early returns of the readers; a missed leave would
  // block the next thread that reads a path.
  ~PathReadLockHolder() { LeaveCriticalSection(&PathReadLock); }
  // A copied holder would leave the lock once more than it was entered.
  PathReadLockHolder(const PathReadLockHolder &) = delete;
  PathReadLockHolder &operator=(const PathReadLockHolder &) = delete;
};

// The path-unit values of one direction that data older than 305 keep in the graphics block, held from
// there until the models of the same record take them (under PathReadLock).
struct LegacyPathUnit {
  int32_t PathUnitNumber;
  int32_t PathUnitOffsetType;
  int32_t PathUnitOffsetX;
  int32_t PathUnitOffsetY;
  int32_t PathUnitOffsetZ;
};
// The index is the direction d used for SteeringAndPathUnitOffset in the models. The array is
// zeroed at the start of each path read, so one path does not inherit the values of the path read
// before it. The lock has to stay held from the graphics block to the last model, otherwise
// another thread could overwrite the values in between.
LegacyPathUnit gLegacyPathUnits[2] = {};

// ---- Small field helpers ------------------------------------------------------------------------------

int32_t ReadU32(ReadStreamDetails *stream, const char16_t *name, uint32_t *target) {
  // Starting from the present value means that a read which succeeds without delivering a value
  // leaves the target alone. The cast only changes the type; all 32 bits come back, so a flag in
  // the top bit survives the trip through a signed long.
  int32_t value = int32_t(*target);
  if (Ok(ReadLongFromStream(stream, name, &value))) *target = uint32_t(value);
  return stream->Status;
}
// The stream's short is unsigned and the record's is signed, so the value passes through a local
// of the stream's type. The bits are preserved: a stored 65535 becomes -1. A failed read leaves
// the target unchanged.
int32_t ReadShortInto(ReadStreamDetails *stream, const char16_t *name, int16_t *target) {
  uint16_t value = uint16_t(*target);
  if (Ok(ReadShortFromStream(stream, name, &value))) *target = int16_t(value);
  return stream->Status;
}
// A legacy value under the record key, read and dropped.
void SkipLongs(ReadStreamDetails *stream, const char16_t *key, int32_t count) {
  // The null target makes the stream step over the value. Skipping the right number matters in the
  // sequential form, since one value too few or too many shifts each field that follows.
  for (int32_t i = 0; i < count; ++i) ReadLongFromStream(stream, key, nullptr);
}
// Same as SkipLongs for doubles. The callers' counts are part of the old layouts, for instance 3
// for a point that is no longer wanted.
void SkipDoubles(ReadStreamDetails *stream, const char16_t *key, int32_t count) {
  for (int32_t i = 0; i < count; ++i) ReadDoubleFromStream(stream, key, nullptr);
}
// The legacy chains of older spine blocks: a long N; while N is not 0, a long, three doubles and the
// next N, all under the record key.
void SkipLegacyChain(ReadStreamDetails *stream, const char16_t *key) {
  // N is a continuation mark and not a count. With the values 7, a long, three doubles, 0 the
  // chain ends after one link, although its first N was 7.
  int32_t n = 0;
  ReadLongFromStream(stream, key, &n);
  // The status test is needed as well as n != 0: a failed read leaves n at its last non-zero
  // value, and the loop would not end without it.
  while (Ok(stream->Status) && n != 0) {
    SkipLongs(stream, key, 1);
    SkipDoubles(stream, key, 3);
    ReadLongFromStream(stream, key, &n);
  }
}

// A list of longs of at most max values, ended by 0 when shorter: a full list carries no 0.
int32_t WriteBoundedLongList(WriteStreamDetails *stream, const char16_t *name, const int32_t *list, int32_t max) {
  // The list is framed as an array of plain values, which is what the false stands beside; the
  // reader addresses the same values by element index.
  BeginWriteStreamArray(stream, name, false);
  int32_t written = 0;
  for (; written < max && list[written] != 0; ++written) WriteLongToStream(stream, name, list[written]);
  // With max 501, three IDs are written as four values, the last one 0, while 501 non-zero IDs are
  // written as 501 values without a 0. The reader stops after max values for the same reason, so
  // both functions must be given the same max.
  if (written < max) WriteLongToStream(stream, name, 0);
  EndWriteStreamArray(stream, name, false);
  return stream->Status;
}
// Reads such a list into list (room for max values): it stops at its first 0 or after max values.
int32_t ReadBoundedLongList(ReadStreamDetails *stream, const char16_t *name, int32_t *list, int32_t max) {
  // The whole list is cleared first, so that the part behind the last value read is 0 and a
  // shorter list leaves nothing of an earlier one behind.
  std::fill(list, list + max, 0);
  for (int32_t i = 0; i < max; ++i) {
    int32_t value = 0;
    BeginReadStreamElement(stream, name, i);
    ReadLongFromStream(stream, name, &value);
    EndReadStreamElement(stream, name, i);
    // The test comes after the element has been ended, so that begin and end stay paired on the
    // last element too. The 0 itself is not stored; the slot is already 0.
    if (!Ok(stream->Status) || value == 0) break;
    list[i] = value;
  }
  return stream->Status;
}

// A copy of source's attribute over destination, keeping destination's owner, index and type id.
void CopyStyleAttrib(EntityAttribDetails *destination, const EntityAttribDetails *source) {
  // A shallow copy that serves only to carry over the three identity fields. Its LayerName must
  // not be used, because the next line frees that text.
  EntityAttribDetails kept = *destination;
  // Freed before the structure is overwritten; afterwards the pointer to the destination's own
  // layer name would be lost.
  DropsChar(&destination->LayerName);
  *destination = *source;
  destination->Owner = kept.Owner;
  destination->Direction = kept.Direction;
  destination->AttribTypeID = kept.AttribTypeID;
  // After the structure copy this pointer is the source's. It is cleared so that CopysChars makes
  // a new text, instead of both attributes holding the same one and freeing it twice.
  destination->LayerName = nullptr;
  CopysChars(SCHAR_TAG, &destination->LayerName, source->LayerName);
}

// Callers may pass settings as null, and the attribute readers then get a null list in place of an
// address computed from a null pointer.
LinkedList *LineTypesOf(DrawingSettings *settings) { return settings ? &settings->LineTypes : nullptr; }
PathPoint *FirstPoint(PathHeader *path) { return static_cast<PathPoint *>(path->Points.Head); }

// ---- Spine vehicle block --------------------------------------------------------------------------------

void WriteAxleGroup(WriteStreamDetails *stream, const SpineAxle &a) {
  // ReadAxleGroup lists the same fields in the same order and adds the version rules. A field
  // added here needs a threshold there, or existing data would be read out of step.
  WritePointToStream(stream, u"Offset", &a.Offset);
  WriteLongToStream(stream, u"Type", a.Type);
  WriteLongToStream(stream, u"Category", a.Category);
  WriteDoubleToStream(stream, u"Factor", a.Factor);
  WriteDistanceToStream(stream, u"Track", a.Track);
  WriteLongToStream(stream, u"TotalSubaxles", a.TotalSubaxles);
  // Index 0 is skipped because a spacing belongs to a pair of subaxles: three subaxles store two
  // values, SubaxleSpacing[1] and SubaxleSpacing[2].
  for (int32_t i = 1; i < a.TotalSubaxles && i < kMaxSubaxles; ++i)
    WriteDistanceToStream(stream, u"SubaxleSpacing", a.SubaxleSpacing[i]);
  WriteLongToStream(stream, u"TotalWheels", a.TotalWheels);
  WriteLongToStream(stream, u"WheelPlacement", a.WheelPlacement);
  WriteDistanceToStream(stream, u"TyreDiameter", a.TyreDiameter);
  WriteDistanceToStream(stream, u"TyreWidth", a.TyreWidth);
  WriteLongToStream(stream, u"Flags", int32_t(a.Flags));
  WriteDoubleToStream(stream, u"FrictionFactor", a.FrictionFactor);
  WriteLongToStream(stream, u"PotentialZeroLinkage", a.PotentialZeroLinkage);
  WriteDistanceToStream(stream, u"WheelSpacing", a.WheelSpacing);
  WriteDistanceToStream(stream, u"StubAxleLength", a.StubAxleLength);
  WriteLongToStream(stream, u"TotalBogieAxles", a.TotalBogieAxles);
  WriteDistanceToStream(stream, u"BogieAxleSpacing", a.BogieAxleSpacing);
  WriteDistanceToStream(stream, u"BogiePivotOffset", a.BogiePivotOffset);
}

// Reads one axle group of a unit. The key names a legacy long, unitCategory is the unit's own
// category for data whose axles have none, and front selects the friction default. A bad subaxle
// count ends the group early with a failed status, which the caller's loop tests.
void ReadAxleGroup(ReadStreamDetails *stream, const char16_t *key, SpineAxle &a, int32_t unitCategory, bool front) {
  const int64_t v = Version(stream);
  ReadPointFromStream(stream, u"Offset", &a.Offset);
  ReadLongFromStream(stream, u"Type", &a.Type);
  // Below 755 each axle inherits from its unit. In data of version 600 that is the stored unit
  // category; below 420 the unit itself was given -2, so the axles get -2 too.
  if (v >= kReverseOffsetsFrom) ReadLongFromStream(stream, u"Category", &a.Category);
  else a.Category = unitCategory;
  ReadDoubleFromStream(stream, u"Factor", &a.Factor);
  ReadDistanceFromStream(stream, u"Track", &a.Track);
  if (v >= kOverallExtentsFrom) {
    int32_t subaxles = 0;
    ReadLongFromStream(stream, u"TotalSubaxles", &subaxles);
    // Checked before the loop, since the count decides how many elements of SubaxleSpacing are
    // filled. A count equal to kMaxSubaxles is accepted, as its last index is one less.
    if (Ok(stream->Status) && (subaxles < 0 || subaxles > kMaxSubaxles)) Fail(stream);
    if (!Ok(stream->Status)) return;
    a.TotalSubaxles = subaxles;
    for (int32_t i = 1; i < subaxles; ++i) ReadDistanceFromStream(stream, u"SubaxleSpacing", &a.SubaxleSpacing[i]);
  } else {
    // Data older than 501 count as having two subaxles at spacing 0, that is, at one and the same
    // place.
    a.TotalSubaxles = 2;
    std::fill(std::begin(a.SubaxleSpacing), std::end(a.SubaxleSpacing), 0.0);
  }
  ReadLongFromStream(stream, u"TotalWheels", &a.TotalWheels);
  ReadLongFromStream(stream, u"WheelPlacement", &a.WheelPlacement);
  // The two obsolete longs stand directly before the diameter and the width they belonged to, so
  // each must be skipped at exactly this place.
  if (v < kTrailerFrom) ReadLongFromStream(stream, u"ObsoleteCalcTyreDia", nullptr);
  ReadDistanceFromStream(stream, u"TyreDiameter", &a.TyreDiameter);
  if (v < kTrailerFrom) ReadLongFromStream(stream, u"ObsoleteCalcTyreWidth", nullptr);
  ReadDistanceFromStream(stream, u"TyreWidth", &a.TyreWidth);
  ReadU32(stream, u"Flags", &a.Flags);
  if (v < kOverturnFlagFrom) {
    // Before 751 the value was a plain yes or no, so any non-zero value is reduced to bit 0x1;
    // otherwise its other bits would be taken for today's flags. A stored 6 with a non-zero long
    // after it becomes 0x1 | 0x4 = 0x5.
    if (a.Flags != 0) a.Flags = 1;
    int32_t lifted = 0;
    ReadLongFromStream(stream, key, &lifted);
    if (lifted != 0) a.Flags |= 0x4;
  }
  // Comes after the reduction above, which would wipe these bits. The 0x5 of that example ends as
  // 0x1D. Data from 751 to 754 keep their stored flags and only gain the two bits.
  if (v < kReverseOffsetsFrom) a.Flags |= 0x8 | 0x10;
  // The axle data before 755 have no friction, so the default depends on the side: 0 for a front
  // group, 1 for a rear group.
  if (v >= kReverseOffsetsFrom) ReadDoubleFromStream(stream, u"FrictionFactor", &a.FrictionFactor);
  else a.FrictionFactor = front ? 0.0 : 1.0;
  ReadLongFromStream(stream, u"PotentialZeroLinkage", &a.PotentialZeroLinkage);
  if (v >= kTrailerFrom) ReadDistanceFromStream(stream, u"WheelSpacing", &a.WheelSpacing);
  else a.WheelSpacing = 0.0;
  if (v >= kOverrideFlagsFrom) ReadDistanceFromStream(stream, u"StubAxleLength", &a.StubAxleLength);
  else a.StubAxleLength = 0.0;
  if (v >= kBogieAxlesFrom) {
    ReadLongFromStream(stream, u"TotalBogieAxles", &a.TotalBogieAxles);
    ReadDistanceFromStream(stream, u"BogieAxleSpacing", &a.BogieAxleSpacing);
    ReadDistanceFromStream(stream, u"BogiePivotOffset", &a.BogiePivotOffset);
  } else {
    // Without bogie data a group is treated as one axle with no spacing and no pivot offset.
    a.TotalBogieAxles = 1;
    a.BogieAxleSpacing = a.BogiePivotOffset = 0.0;
  }
}

// Stores one unit in the current form, without any version test. ReadSpineUnit must visit the
// fields in the same order, as the sequential form relies on position; the groups with a count
// write the count first.
void WriteSpineUnit(WriteStreamDetails *stream, const SpineUnit &u) {
  WriteLongToStream(stream, u"UnitOMID", u.UnitOMID);
  WriteLongToStream(stream, u"UnitType", u.UnitType);
  WriteLongToStream(stream, u"UnitCategoryID", u.UnitCategoryID);
  WritePointToStream(stream, u"OffsetAdjustment", &u.OffsetAdjustment);
  WriteLongToStream(stream, u"PrimarySteering", u.PrimarySteering);
  WriteLongToStream(stream, u"PhysicalFrontCoupling", u.PhysicalFrontCoupling);
  WriteLongToStream(stream, u"PhysicalRearCoupling", u.PhysicalRearCoupling);
  WriteDistanceToStream(stream, u"FrontCouplingHeight", u.FrontCouplingHeight);
  WriteDistanceToStream(stream, u"RearCouplingHeight", u.RearCouplingHeight);
  WriteDistanceToStream(stream, u"RearCouplingOffset", u.RearCouplingOffset);
  WriteDistanceToStream(stream, u"RearCouplingLength", u.RearCouplingLength);
  WriteLongToStream(stream, u"VirtualFrontCoupling", u.VirtualFrontCoupling);
  WriteLongToStream(stream, u"VirtualRearCoupling", u.VirtualRearCoupling);
  WriteLongToStream(stream, u"SteerableFrontCoupling", u.SteerableFrontCoupling);
  WriteLongToStream(stream, u"SteerableRearCoupling", u.SteerableRearCoupling);
  WriteDoubleToStream(stream, u"MaxArticulationAngle", u.MaxArticulationAngle);
  WriteDoubleToStream(stream, u"MaxVerticalArticulationAngle", u.MaxVerticalArticulationAngle);
  WriteDistanceToStream(stream, u"FrontGuidOffset", u.FrontGuidOffset);
  WriteDistanceToStream(stream, u"FrontGuidWidth", u.FrontGuidWidth);
  WriteDistanceToStream(stream, u"FrontGuidRange", u.FrontGuidRange);
  WriteDistanceToStream(stream, u"RearGuidOffset", u.RearGuidOffset);
  WriteDistanceToStream(stream, u"RearGuidWidth", u.RearGuidWidth);
  WriteDistanceToStream(stream, u"RearGuidRange", u.RearGuidRange);
  WriteDistanceToStream(stream, u"MinFrontAxleOffset", u.MinFrontAxleOffset);
  WriteDistanceToStream(stream, u"MaxFrontAxleOffset", u.MaxFrontAxleOffset);
  WriteDistanceToStream(stream, u"MinRearAxleOffset", u.MinRearAxleOffset);
  WriteDistanceToStream(stream, u"MaxRearAxleOffset", u.MaxRearAxleOffset);
  WriteDistanceToStream(stream, u"RearAxlePivotOffset", u.RearAxlePivotOffset);
  WriteDistanceToStream(stream, u"FrontAxlePivotOffset", u.FrontAxlePivotOffset);
  WriteDistanceToStream(stream, u"RearAxlePivotHeight", u.RearAxlePivotHeight);
  WriteDistanceToStream(stream, u"FrontAxlePivotHeight", u.FrontAxlePivotHeight);
  WriteDistanceToStream(stream, u"EFSteeredAxleOffset", u.EFSteeredAxleOffset);
  WriteDistanceToStream(stream, u"EFAxleOffset", u.EFAxleOffset);
  WriteDistanceToStream(stream, u"EFSteeredAxleOffsetReverse", u.EFSteeredAxleOffsetReverse);
  WriteDistanceToStream(stream, u"EFAxleOffsetReverse", u.EFAxleOffsetReverse);
  WriteLongToStream(stream, u"RearSteered", u.RearSteered);
  WriteDoubleToStream(stream, u"MaxVirtualSteeringAngle", u.MaxVirtualSteeringAngle);
  WriteLongToStream(stream, u"AutoCalcSteering", u.AutoCalcSteering);
  WriteLongToStream(stream, u"AutoCalcType", u.AutoCalcType);
  WriteDoubleToStream(stream, u"CalculatedMaxWheelAngle", u.CalculatedMaxWheelAngle);
  WriteDistanceToStream(stream, u"CalculatedEFAO", u.CalculatedEFAO);
  WriteDistanceToStream(stream, u"CalculatedERAO", u.CalculatedERAO);
  WriteLongToStream(stream, u"TurnBasis", u.TurnBasis);
  WriteDoubleToStream(stream, u"TurnSpeed", u.TurnSpeed);
  WriteDoubleToStream(stream, u"CalculatedMaxVirtualWheelAngle", u.CalculatedMaxVirtualWheelAngle);
  WriteDistanceToStream(stream, u"TurnRadius", u.TurnRadius);
  WriteDoubleToStream(stream, u"UserMaxLockAngle", u.UserMaxLockAngle);
  // The bracketed text is part of the stored field name. Index 0 is forwards and index 1 is
  // reverse.
  WriteDoubleToStream(stream, u"LtoLTime[FORWARDS]", u.LtoLTime[0]);
  WriteDoubleToStream(stream, u"LtoLTime[REVERSE]", u.LtoLTime[1]);
  WriteLongToStream(stream, u"VariableLinkedSteering", u.VariableLinkedSteering);
  WriteDoubleToStream(stream, u"ForwardsLinkageOverrideMaxSpeed", u.ForwardsLinkageOverrideMaxSpeed);
  WriteDoubleToStream(stream, u"ReverseLinkageOverrideMaxSpeed", u.ReverseLinkageOverrideMaxSpeed);
  WriteDistanceToStream(stream, u"LinkageOverrideMinECO", u.LinkageOverrideMinECO);
  WriteDistanceToStream(stream, u"LinkageOverrideMaxECO", u.LinkageOverrideMaxECO);
  WriteDoubleToStream(stream, u"MaxVirtualSecondarySteeringAngle", u.MaxVirtualSecondarySteeringAngle);
  WriteDoubleToStream(stream, u"SecondarySteeringLtoLTime", u.SecondarySteeringLtoLTime);
  WriteLongToStream(stream, u"UnitNo", u.UnitNo);
  WriteLongToStream(stream, u"SteeringLimitedByOtherFactors", u.SteeringLimitedByOtherFactors);
  WriteLongToStream(stream, u"LinkedWheelAngleLimited", u.LinkedWheelAngleLimited);
  WriteDoubleToStream(stream, u"MaxLinkedWheelAngle", u.MaxLinkedWheelAngle);
  WriteDistanceToStream(stream, u"MaxFrontTrack", u.MaxFrontTrack);
  WriteDistanceToStream(stream, u"MaxRearTrack", u.MaxRearTrack);
  WriteDistanceToStream(stream, u"CalculatedWallToWallRadius", u.CalculatedWallToWallRadius);
  WriteDistanceToStream(stream, u"CalculatedKerbToKerbRadius", u.CalculatedKerbToKerbRadius);
  WriteLongToStream(stream, u"SpeedDependentLinkage", u.SpeedDependentLinkage);
  // The clamped number is both written and used for the loop, so the count in the data matches the
  // groups that follow it, and the reader's range check accepts it. A negative count is stored as
  // 0.
  const int32_t guided = std::clamp(u.NumberOfGuidedAxles, 0, kSpineGuidedAxles);
  WriteLongToStream(stream, u"NumberOfGuidedAxles", guided);
  for (int32_t i = 0; i < guided; ++i) {
    WriteDistanceToStream(stream, u"GuidedAxlePivotOffset", u.GuidedAxlePivotOffset[i]);
    WriteDistanceToStream(stream, u"GuidedAxleGuidRange", u.GuidedAxleGuidRange[i]);
    WriteLongToStream(stream, u"GuidedAxleUnitNumber", u.GuidedAxleUnitNumber[i]);
    WriteLongToStream(stream, u"GuidedAxleRearFlag", u.GuidedAxleRearFlag[i]);
  }
  // Linkages run from 1 to the count inclusive, unlike the guided axles above, which start at 0.
  // With two linkages, Linkages[1] and Linkages[2] are written.
  const int32_t linkages = std::clamp(u.TotalLinkages, 0, kMaxLinkages);
  WriteLongToStream(stream, u"TotalLinkages", linkages);
  for (int32_t j = 1; j <= linkages; ++j) {
    const SpineLinkage &l = u.Linkages[j];
    WriteLongToStream(stream, u"Basis", l.Basis);
    WriteLongToStream(stream, u"Scope", l.Scope);
    WriteDoubleToStream(stream, u"Speed", l.Speed);
    WriteDoubleToStream(stream, u"Angle", l.Angle);
    WriteDoubleToStream(stream, u"Proportion", l.Proportion);
    WriteLongToStream(stream, u"ProportionBasis", l.ProportionBasis);
    WriteLongToStream(stream, u"IncrementType", l.IncrementType);
  }
  WriteDistanceToStream(stream, u"EFNoseLength", u.EFNoseLength);
  // Both axle counts precede both groups, because the reader needs them before the first axle.
  // They are limited to the slots behind index 0.
  const int32_t front = std::clamp(u.TotalAxlesFront, 0, kMaxAxleGroups);
  const int32_t rear = std::clamp(u.TotalAxlesRear, 0, kMaxAxleGroups);
  WriteLongToStream(stream, u"TotalAxlesFront", front);
  WriteLongToStream(stream, u"TotalAxlesRear", rear);
  WriteLongToStream(stream, u"ActiveAxlesFront", u.ActiveAxlesFront);
  WriteLongToStream(stream, u"ActiveAxlesRear", u.ActiveAxlesRear);
  WriteLongToStream(stream, u"AxleTypeFront", u.AxleTypeFront);
  WriteLongToStream(stream, u"AxleTypeRear", u.AxleTypeRear);
  WriteLongToStream(stream, u"AxleClassificationFront", u.AxleClassificationFront);
  WriteLongToStream(stream, u"AxleClassificationRear", u.AxleClassificationRear);
  WriteLongToStream(stream, u"AxleCategoryFront", u.AxleCategoryFront);
  WriteLongToStream(stream, u"AxleCategoryRear", u.AxleCategoryRear);
  // The front groups are written completely before the rear ones. No mark separates them, so the
  // reader tells them apart by the two counts alone.
  for (int32_t i = 1; i <= front; ++i) WriteAxleGroup(stream, u.FrontAxles[i]);
  for (int32_t i = 1; i <= rear; ++i) WriteAxleGroup(stream, u.RearAxles[i]);
  WriteDistanceToStream(stream, u"BodyMaxX", u.BodyMaxX);
  WriteDistanceToStream(stream, u"BodyMinX", u.BodyMinX);
  WriteDistanceToStream(stream, u"BodyMaxY", u.BodyMaxY);
  WriteDistanceToStream(stream, u"BodyMinY", u.BodyMinY);
  WriteDistanceToStream(stream, u"BodyLength", u.BodyLength);
  WriteDistanceToStream(stream, u"BodyWidth", u.BodyWidth);
  WriteDistanceToStream(stream, u"OverallMaxX", u.OverallMaxX);
  WriteDistanceToStream(stream, u"OverallMinX", u.OverallMinX);
  WriteDistanceToStream(stream, u"OverallMaxY", u.OverallMaxY);
  WriteDistanceToStream(stream, u"OverallMinY", u.OverallMinY);
  WriteDistanceToStream(stream, u"OverallLength", u.OverallLength);
  WriteDistanceToStream(stream, u"OverallWidth", u.OverallWidth);
  WriteDistanceToStream(stream, u"AxleCenterLine", u.AxleCenterLine);
  WriteDistanceToStream(stream, u"FrontOverhang", u.FrontOverhang);
  WriteDistanceToStream(stream, u"WheelBase", u.WheelBase);
  WriteDistanceToStream(stream, u"RearOverhang", u.RearOverhang);
  // The four body-height fields are written whatever the path's vertical clearance is. The
  // reader's second condition, the clearance flag, matters only for data older than 103000.
  WriteLongToStream(stream, u"DefaultBodyAmountAboveCoupling", u.DefaultBodyAmountAboveCoupling);
  WriteDistanceToStream(stream, u"BodyAmountAboveCoupling", u.BodyAmountAboveCoupling);
  WriteLongToStream(stream, u"DefaultBodyAmountBelowCoupling", u.DefaultBodyAmountBelowCoupling);
  WriteDistanceToStream(stream, u"BodyAmountBelowCoupling", u.BodyAmountBelowCoupling);
  WritesCharToStream(stream, u"Animation3dBlockName", u.Animation3dBlockName);
}

// Reads a count that must lie in 0..max: outside it the stream fails (nothing is read past the record).
int32_t ReadBoundedCount(ReadStreamDetails *stream, const char16_t *name, int32_t max, int32_t *target) {
  // The value stays in a local until it has passed the check, so a refused count does not reach
  // the record. Callers loop over the record's count and must test the status too, because after a
  // failure it still holds its previous value.
  int32_t value = 0;
  ReadLongFromStream(stream, name, &value);
  if (Ok(stream->Status) && (value < 0 || value > max)) Fail(stream);
  if (Ok(stream->Status)) *target = value;
  return stream->Status;
}

// Reads one unit, with the version rules beside the fields. Fields absent from old data either get
// a substitute here or keep what the vehicle block held when the unit was begun. The flag
// verticalClearance comes from the path, so the path's own field has to be read before the
// vehicle.
void ReadSpineUnit(ReadStreamDetails *stream, const char16_t *key, SpineUnit &u, int32_t verticalClearance) {
  const int64_t v = Version(stream);
  ReadLongFromStream(stream, u"UnitOMID", &u.UnitOMID);
  ReadLongFromStream(stream, u"UnitType", &u.UnitType);
  if (v >= kPathUnitsInModelFrom) {
    ReadLongFromStream(stream, u"UnitCategoryID", &u.UnitCategoryID);
    // Two categories are merged into -9 on reading, so no unit read from data of version 305 or
    // later keeps -8 or -17.
    if (u.UnitCategoryID == -8 || u.UnitCategoryID == -17) u.UnitCategoryID = -9;
  }
  // Consumed and dropped; the point stands between the category and the offset adjustment in data
  // before 160011.
  if (v < kDemoFactorBefore) ReadPointFromStream(stream, u"DemoFactor", nullptr);
  ReadPointFromStream(stream, u"OffsetAdjustment", &u.OffsetAdjustment);
  if (v >= kPointAnglesFrom) {
    ReadLongFromStream(stream, u"PrimarySteering", &u.PrimarySteering);
  } else {
    int32_t primaryAxleFront = 0;
    ReadLongFromStream(stream, u"PrimaryAxleFront", &primaryAxleFront);
    // Older data only say whether the front axle steers: a non-zero value becomes the steering
    // code -1, zero becomes -4.
    u.PrimarySteering = primaryAxleFront != 0 ? -1 : -4;
  }
  ReadLongFromStream(stream, u"PhysicalFrontCoupling", &u.PhysicalFrontCoupling);
  ReadLongFromStream(stream, u"PhysicalRearCoupling", &u.PhysicalRearCoupling);
  ReadDistanceFromStream(stream, u"FrontCouplingHeight", &u.FrontCouplingHeight);
  ReadDistanceFromStream(stream, u"RearCouplingHeight", &u.RearCouplingHeight);
  ReadDistanceFromStream(stream, u"RearCouplingOffset", &u.RearCouplingOffset);
  if (v >= kRearCouplingLengthFrom) ReadDistanceFromStream(stream, u"RearCouplingLength", &u.RearCouplingLength);
  else u.RearCouplingLength = 0.0;
  ReadLongFromStream(stream, u"VirtualFrontCoupling", &u.VirtualFrontCoupling);
  ReadLongFromStream(stream, u"VirtualRearCoupling", &u.VirtualRearCoupling);
  if (v >= kPointAnglesFrom) {
    ReadLongFromStream(stream, u"SteerableFrontCoupling", &u.SteerableFrontCoupling);
    ReadLongFromStream(stream, u"SteerableRearCoupling", &u.SteerableRearCoupling);
  }
  ReadDoubleFromStream(stream, u"MaxArticulationAngle", &u.MaxArticulationAngle);
  if (v >= kVerticalClearanceFrom)
    ReadDoubleFromStream(stream, u"MaxVerticalArticulationAngle", &u.MaxVerticalArticulationAngle);
  ReadDistanceFromStream(stream, u"FrontGuidOffset", &u.FrontGuidOffset);
  ReadDistanceFromStream(stream, u"FrontGuidWidth", &u.FrontGuidWidth);
  if (v >= kOverallExtentsFrom) ReadDistanceFromStream(stream, u"FrontGuidRange", &u.FrontGuidRange);
  ReadDistanceFromStream(stream, u"RearGuidOffset", &u.RearGuidOffset);
  ReadDistanceFromStream(stream, u"RearGuidWidth", &u.RearGuidWidth);
  if (v >= kOverallExtentsFrom) ReadDistanceFromStream(stream, u"RearGuidRange", &u.RearGuidRange);
  // Four distances without a place in the current record; they stand before the axle offset limits
  // in data older than 703.
  if (v < kModesWithoutDummyFrom) SkipDoubles(stream, key, 4);
  ReadDistanceFromStream(stream, u"MinFrontAxleOffset", &u.MinFrontAxleOffset);
  ReadDistanceFromStream(stream, u"MaxFrontAxleOffset", &u.MaxFrontAxleOffset);
  ReadDistanceFromStream(stream, u"MinRearAxleOffset", &u.MinRearAxleOffset);
  ReadDistanceFromStream(stream, u"MaxRearAxleOffset", &u.MaxRearAxleOffset);
  ReadDistanceFromStream(stream, u"RearAxlePivotOffset", &u.RearAxlePivotOffset);
  ReadDistanceFromStream(stream, u"FrontAxlePivotOffset", &u.FrontAxlePivotOffset);
  if (v >= kVerticalClearanceFrom) {
    ReadDistanceFromStream(stream, u"RearAxlePivotHeight", &u.RearAxlePivotHeight);
    ReadDistanceFromStream(stream, u"FrontAxlePivotHeight", &u.FrontAxlePivotHeight);
  }
  // Two more dropped values, present up to version 801.
  if (v < kOverrideFlagsFrom) SkipDoubles(stream, key, 2);
  ReadDistanceFromStream(stream, u"EFSteeredAxleOffset", &u.EFSteeredAxleOffset);
  ReadDistanceFromStream(stream, u"EFAxleOffset", &u.EFAxleOffset);
  if (v >= kReverseOffsetsFrom) {
    ReadDistanceFromStream(stream, u"EFSteeredAxleOffsetReverse", &u.EFSteeredAxleOffsetReverse);
    ReadDistanceFromStream(stream, u"EFAxleOffsetReverse", &u.EFAxleOffsetReverse);
  } else {
    // Before 755 there was one pair of offsets for both directions. The forward values have just
    // been read above, so the copy must not be moved ahead of them.
    u.EFSteeredAxleOffsetReverse = u.EFSteeredAxleOffset;
    u.EFAxleOffsetReverse = u.EFAxleOffset;
  }
  ReadLongFromStream(stream, u"RearSteered", &u.RearSteered);
  if (v >= kPointAnglesFrom) ReadDoubleFromStream(stream, u"MaxVirtualSteeringAngle", &u.MaxVirtualSteeringAngle);
  ReadLongFromStream(stream, u"AutoCalcSteering", &u.AutoCalcSteering);
  ReadLongFromStream(stream, u"AutoCalcType", &u.AutoCalcType);
  // In data below 410 a unit without automatic steering is switched to it with type -3. The test
  // has to follow the reading of AutoCalcType, which would otherwise overwrite the -3.
  if (v < kPointAnglesFrom && u.AutoCalcSteering == 0) {
    u.AutoCalcSteering = 1;
    u.AutoCalcType = -3;
  }
  if (v >= kCalculatedSteeringFrom) {
    ReadDoubleFromStream(stream, u"CalculatedMaxWheelAngle", &u.CalculatedMaxWheelAngle);
    ReadDistanceFromStream(stream, u"CalculatedEFAO", &u.CalculatedEFAO);
    ReadDistanceFromStream(stream, u"CalculatedERAO", &u.CalculatedERAO);
    ReadLongFromStream(stream, u"TurnBasis", &u.TurnBasis);
    ReadDoubleFromStream(stream, u"TurnSpeed", &u.TurnSpeed);
  }
  if (v >= kPointAnglesFrom)
    ReadDoubleFromStream(stream, u"CalculatedMaxVirtualWheelAngle", &u.CalculatedMaxVirtualWheelAngle);
  ReadDistanceFromStream(stream, u"TurnRadius", &u.TurnRadius);
  ReadDoubleFromStream(stream, u"UserMaxLockAngle", &u.UserMaxLockAngle);
  ReadDoubleFromStream(stream, u"LtoLTime[FORWARDS]", &u.LtoLTime[0]);
  ReadDoubleFromStream(stream, u"LtoLTime[REVERSE]", &u.LtoLTime[1]);
  ReadLongFromStream(stream, u"VariableLinkedSteering", &u.VariableLinkedSteering);
  if (v >= kParkedUnitsFrom) {
    ReadDoubleFromStream(stream, u"ForwardsLinkageOverrideMaxSpeed", &u.ForwardsLinkageOverrideMaxSpeed);
    ReadDoubleFromStream(stream, u"ReverseLinkageOverrideMaxSpeed", &u.ReverseLinkageOverrideMaxSpeed);
    ReadDistanceFromStream(stream, u"LinkageOverrideMinECO", &u.LinkageOverrideMinECO);
    ReadDistanceFromStream(stream, u"LinkageOverrideMaxECO", &u.LinkageOverrideMaxECO);
  }
  // The order of these blocks follows the stored order and not the age of the fields; the
  // guided-axle block below is newer still, and data of version 87500 have this pair but not that
  // block.
  if (v >= kSecondarySteeringFrom) {
    ReadDoubleFromStream(stream, u"MaxVirtualSecondarySteeringAngle", &u.MaxVirtualSecondarySteeringAngle);
    ReadDoubleFromStream(stream, u"SecondarySteeringLtoLTime", &u.SecondarySteeringLtoLTime);
  }
  if (v >= kGuidedAxlesFrom) {
    ReadLongFromStream(stream, u"UnitNo", &u.UnitNo);
    ReadLongFromStream(stream, u"SteeringLimitedByOtherFactors", &u.SteeringLimitedByOtherFactors);
    ReadLongFromStream(stream, u"LinkedWheelAngleLimited", &u.LinkedWheelAngleLimited);
    ReadDoubleFromStream(stream, u"MaxLinkedWheelAngle", &u.MaxLinkedWheelAngle);
    ReadDistanceFromStream(stream, u"MaxFrontTrack", &u.MaxFrontTrack);
    ReadDistanceFromStream(stream, u"MaxRearTrack", &u.MaxRearTrack);
    ReadDistanceFromStream(stream, u"CalculatedWallToWallRadius", &u.CalculatedWallToWallRadius);
    ReadDistanceFromStream(stream, u"CalculatedKerbToKerbRadius", &u.CalculatedKerbToKerbRadius);
    ReadLongFromStream(stream, u"SpeedDependentLinkage", &u.SpeedDependentLinkage);
    // Limited to the array size before the loop, which starts at 0, so the highest index is
    // kSpineGuidedAxles - 1.
    ReadBoundedCount(stream, u"NumberOfGuidedAxles", kSpineGuidedAxles, &u.NumberOfGuidedAxles);
    for (int32_t i = 0; i < u.NumberOfGuidedAxles && Ok(stream->Status); ++i) {
      ReadDistanceFromStream(stream, u"GuidedAxlePivotOffset", &u.GuidedAxlePivotOffset[i]);
      ReadDistanceFromStream(stream, u"GuidedAxleGuidRange", &u.GuidedAxleGuidRange[i]);
      ReadLongFromStream(stream, u"GuidedAxleUnitNumber", &u.GuidedAxleUnitNumber[i]);
      ReadLongFromStream(stream, u"GuidedAxleRearFlag", &u.GuidedAxleRearFlag[i]);
    }
  }
  // Up to kMaxLinkages is accepted, and the loop runs to the count inclusive because slot 0 is not
  // used.
  ReadBoundedCount(stream, u"TotalLinkages", kMaxLinkages, &u.TotalLinkages);
  for (int32_t j = 1; j <= u.TotalLinkages && Ok(stream->Status); ++j) {
    SpineLinkage &l = u.Linkages[j];
    ReadLongFromStream(stream, u"Basis", &l.Basis);
    ReadLongFromStream(stream, u"Scope", &l.Scope);
    ReadDoubleFromStream(stream, u"Speed", &l.Speed);
    ReadDoubleFromStream(stream, u"Angle", &l.Angle);
    ReadDoubleFromStream(stream, u"Proportion", &l.Proportion);
    ReadLongFromStream(stream, u"ProportionBasis", &l.ProportionBasis);
    ReadLongFromStream(stream, u"IncrementType", &l.IncrementType);
  }
  // Read here but needed only after the axles, where the legacy bodies of version 304 stand. For
  // data from 305 on it stays 0.
  int32_t legacyBodies = 0;
  if (v < kPathUnitsInModelFrom) ReadLongFromStream(stream, u"TotalBodies", &legacyBodies);
  ReadDistanceFromStream(stream, u"EFNoseLength", &u.EFNoseLength);
  // Both counts are range-checked before any axle is read. When one is refused the status has
  // failed, and the loops below do not start.
  ReadBoundedCount(stream, u"TotalAxlesFront", kMaxAxleGroups, &u.TotalAxlesFront);
  ReadBoundedCount(stream, u"TotalAxlesRear", kMaxAxleGroups, &u.TotalAxlesRear);
  ReadLongFromStream(stream, u"ActiveAxlesFront", &u.ActiveAxlesFront);
  ReadLongFromStream(stream, u"ActiveAxlesRear", &u.ActiveAxlesRear);
  ReadLongFromStream(stream, u"AxleTypeFront", &u.AxleTypeFront);
  ReadLongFromStream(stream, u"AxleTypeRear", &u.AxleTypeRear);
  if (v >= kTrailerFrom) {
    ReadLongFromStream(stream, u"AxleClassificationFront", &u.AxleClassificationFront);
    ReadLongFromStream(stream, u"AxleClassificationRear", &u.AxleClassificationRear);
    ReadLongFromStream(stream, u"AxleCategoryFront", &u.AxleCategoryFront);
    ReadLongFromStream(stream, u"AxleCategoryRear", &u.AxleCategoryRear);
  } else {
    // Besides filling the unit, the category set here is what ReadAxleGroup hands to each axle of
    // such data, so it must be set before the axle loops.
    u.AxleClassificationFront = u.AxleClassificationRear = u.AxleCategoryFront = u.AxleCategoryRear = -2;
  }
  for (int32_t i = 1; i <= u.TotalAxlesFront && Ok(stream->Status); ++i)
    ReadAxleGroup(stream, key, u.FrontAxles[i], u.AxleCategoryFront, true);
  for (int32_t i = 1; i <= u.TotalAxlesRear && Ok(stream->Status); ++i)
    ReadAxleGroup(stream, key, u.RearAxles[i], u.AxleCategoryRear, false);
  if (v < kPathUnitsInModelFrom) {
    // Legacy bodies: only version 304 stores them; the unit then goes straight to the body heights.
    if (v == kLegacyBodiesVersion)
      for (int32_t b = 0; b < legacyBodies && Ok(stream->Status); ++b) SkipLegacyChain(stream, key);
  } else {
    // The body and overall tables pair up by index, in stored order. All six body values are read
    // before the first overall one, which is why two loops are used instead of one.
    double *body[6] = {&u.BodyMaxX, &u.BodyMinX, &u.BodyMaxY, &u.BodyMinY, &u.BodyLength, &u.BodyWidth};
    double *overall[6] = {&u.OverallMaxX, &u.OverallMinX, &u.OverallMaxY, &u.OverallMinY, &u.OverallLength, &u.OverallWidth};
    const char16_t *bodyNames[6] = {u"BodyMaxX", u"BodyMinX", u"BodyMaxY", u"BodyMinY", u"BodyLength", u"BodyWidth"};
    const char16_t *overallNames[6] = {u"OverallMaxX", u"OverallMinX", u"OverallMaxY",
                                       u"OverallMinY", u"OverallLength", u"OverallWidth"};
    for (int32_t i = 0; i < 6; ++i) ReadDistanceFromStream(stream, bodyNames[i], body[i]);
    for (int32_t i = 0; i < 6; ++i) {
      if (v >= kOverallExtentsFrom) ReadDistanceFromStream(stream, overallNames[i], overall[i]);
      else *overall[i] = *body[i];
    }
    ReadDistanceFromStream(stream, u"AxleCenterLine", &u.AxleCenterLine);
    ReadDistanceFromStream(stream, u"FrontOverhang", &u.FrontOverhang);
    ReadDistanceFromStream(stream, u"WheelBase", &u.WheelBase);
    ReadDistanceFromStream(stream, u"RearOverhang", &u.RearOverhang);
    // Versions 305 to 419 still have one chain per unit, whose content is not kept; it must be
    // stepped over to reach the next unit.
    if (v < kTrailerFrom) SkipLegacyChain(stream, key);
  }
  // A path with vertical clearance has these fields in data older than 103000 as well. For version
  // 90000 they are read when the flag is set; without it nothing is consumed and both default
  // switches become 1.
  if (v >= kBodyHeightsFrom || verticalClearance) {
    ReadLongFromStream(stream, u"DefaultBodyAmountAboveCoupling", &u.DefaultBodyAmountAboveCoupling);
    ReadDistanceFromStream(stream, u"BodyAmountAboveCoupling", &u.BodyAmountAboveCoupling);
    ReadLongFromStream(stream, u"DefaultBodyAmountBelowCoupling", &u.DefaultBodyAmountBelowCoupling);
    ReadDistanceFromStream(stream, u"BodyAmountBelowCoupling", &u.BodyAmountBelowCoupling);
  } else {
    u.DefaultBodyAmountAboveCoupling = u.DefaultBodyAmountBelowCoupling = 1;
  }
  if (v >= kOverturnFlagFrom) ReadsCharFromStream(stream, u"Animation3dBlockName", &u.Animation3dBlockName);
}

// The spine vehicle that a block of units units is read into: the path's own when its block has room
// (emptied), else a new one (the old one dropped). Null when memory runs out.
SpineVehicle *SpineVehicleForRead(PathHeader *path, int32_t units) {
  SpineVehicle *vehicle = path->SpineVehicle;
  const int32_t size = SpineVehicleSize(units);
  // The sign of AllocatedSize is ignored, only its magnitude gives the room. Reusing a larger
  // block is fine, because the unit count is stored separately in the vehicle.
  if (vehicle && std::abs(vehicle->Header.AllocatedSize) >= size) {
    // Must come before the clearing, which would otherwise erase the pointers to the data the
    // units own.
    ReleaseSpineVehicleUnitData(vehicle);
    // Clears the whole allocation behind the header and not just the part needed now, so no unit
    // of a longer earlier vehicle remains. The header is spared, as it records the size of the
    // allocation.
    std::memset(reinterpret_cast<char *>(vehicle) + sizeof(StructHeader), 0,
                size_t(std::abs(vehicle->Header.AllocatedSize)) - sizeof(StructHeader));
    return vehicle;
  }
  // The old block is released before the new one is requested. If the allocation fails, the path
  // is left without a vehicle, and the caller fails the stream.
  DropSpineVehicle(&path->SpineVehicle);
  path->SpineVehicle = static_cast<SpineVehicle *>(ALLOCATE_RECORD(STRUCTID_SpineVehicle, size));
  return path->SpineVehicle;
}

// ---- Models -----------------------------------------------------------------------------------------------

// ---- Sub-reports ----------------------------------------------------------------------------------------

bool CarriesOutlineIDs(int32_t kind) {
  // These kinds have the two outline lists in their record. Reader and writer both ask here before
  // they call for the lists, so the answer decides the stored layout as well.
  return kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_OutlineWithoutLoci ||
         kind == STRUCTID_SubReport_Profile;
}
bool IsStoredKind(int32_t kind) {
  // Two ranges of IDs: a kind between them or outside them is left out when writing and refused as
  // corrupt when reading.
  return (kind >= STRUCTID_SubReport_OutlineWithLoci && kind <= STRUCTID_SubReport_Profile) ||
         (kind >= STRUCTID_SubReport_SteeringGraph && kind <= STRUCTID_SubReport_SightLines);
}
bool HasShapeGroupType(int32_t kind) {
  // The kinds listed here store a shape-group type ahead of their other fields, because
  // CreateSubReport needs it to make the record.
  return kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_OutlineWithoutLoci;
}

// One envelope line's hatch values of data from 420 on; older data give 45 degrees and 500.
void ReadHatch(ReadStreamDetails *stream, const char16_t *angleName, const char16_t *factorName,
               const char16_t *spacingName, int32_t *angle, int32_t *factor, int32_t *spacing) {
  // For older data nothing is consumed. The angle is in thousandths of a degree, so 45000 is the
  // 45 degrees, and spacing keeps the value the new sub-report already has.
  if (Version(stream) >= kTrailerFrom) {
    ReadAngleFromStream(stream, angleName, angle);
    ReadFactorFromStream(stream, factorName, factor);
    ReadLengthFromStream(stream, spacingName, spacing);
  } else {
    *angle = 45000;
    *factor = 500;
  }
}

// Pairs a stored name with the member it belongs to, so that writer and reader walk the same
// tables and cannot drift apart in name or order.
struct GraphAttribField {
  const char16_t *Name;
  EntityAttribDetails SubReport_SteeringGraph::*Member;
};
// Stored first. GridAttribs and AxisAttribs must be in this group, since they are the source for
// the secondary attributes of older data.
const GraphAttribField kGraphAttribsBefore[] = {
    {u"GridAttribs", &SubReport_SteeringGraph::GridAttribs},
    {u"AxisAttribs", &SubReport_SteeringGraph::AxisAttribs},
    {u"OuterBoxAttribs", &SubReport_SteeringGraph::OuterBoxAttribs},
    {u"BalloonLineAttribs", &SubReport_SteeringGraph::BalloonLineAttribs},
    {u"SteeringAttribs", &SubReport_SteeringGraph::SteeringAttribs},
};
// Kept as a table of its own because these two exist in the data only from 87500 on, in the middle
// of the run of attributes.
const GraphAttribField kGraphSecondaryAttribs[] = {
    {u"SecondarySteeringAttribs", &SubReport_SteeringGraph::SecondarySteeringAttribs},
    {u"LinkedSteeringAttribs", &SubReport_SteeringGraph::LinkedSteeringAttribs},
};
// Follows the secondary pair in the data. Moving an entry between the tables changes the stored
// order and breaks data already written.
const GraphAttribField kGraphAttribsAfter[] = {
    {u"SectionLineAttribs", &SubReport_SteeringGraph::SectionLineAttribs},
    {u"ArticulationAttribs", &SubReport_SteeringGraph::ArticulationAttribs},
    {u"SpeedAttribs", &SubReport_SteeringGraph::SpeedAttribs},
    {u"TitleAttribs", &SubReport_SteeringGraph::TitleAttribs},
    {u"BodyLocationAttribs", &SubReport_SteeringGraph::BodyLocationAttribs},
};

// The old report's attribute sets own layer names and cached outlines: freed before the record.
void FreeReportAttrib(ReportAttribDetails &a) {
  // The two attributes of a set each have a layer name of their own; the set itself holds the
  // outline cache.
  DropsChar(&a.Attribute[0].LayerName);
  DropsChar(&a.Attribute[1].LayerName);
  ReleaseShapeOutline(&a.Outlines);
}

// ---- Clearance items -------------------------------------------------------------------------------------

int32_t UsedContours(const PathClearanceData *data) {
  // Returns the index of the last valid contour plus one, not how many are valid. With contours 0
  // and 2 valid the result is 3, so contour 1 is stored along with them and all three are marked
  // valid when read back.
  int32_t used = 0;
  for (int32_t i = 0; i < kClearanceContours; ++i)
    if (data->Contours[i].Valid) used = i + 1;
  return used;
}

// Writes no count. The caller writes it just before, under a name that differs between the
// grounded sections and the contour sections.
void WriteStretches(WriteStreamDetails *stream, const LinkedList &list) {
  for (auto *s = static_cast<const PathCrossSectionGroundedSection *>(list.Head); s; s = NextRecord(s)) {
    WriteDoubleToStream(stream, u"StartStation", s->StartStation);
    WriteDoubleToStream(stream, u"EndStation", s->EndStation);
  }
}

// count stretches, each allocated and appended before its stations are read.
void ReadStretches(ReadStreamDetails *stream, int32_t count, LinkedList *list) {
  // A negative count is corrupt data; zero is normal and leaves the list empty. The count has no
  // upper limit, but the loop ends at the first failed read, so a huge number stops at the end of
  // the data.
  if (count < 0) Fail(stream);
  for (int32_t i = 0; i < count && Ok(stream->Status); ++i) {
    auto *s = static_cast<PathCrossSectionGroundedSection *>(
        ALLOCATE_RECORD(STRUCTID_PathCrossSectionGroundedSection, int32_t(sizeof(PathCrossSectionGroundedSection))));
    if (!s) {
      Fail(stream);
      break;
    }
    // Linked before its stations are read, so that after a failed read the record belongs to the
    // list and is freed with it.
    AddToLList(s, list);
    ReadDoubleFromStream(stream, u"StartStation", &s->StartStation);
    ReadDoubleFromStream(stream, u"EndStation", &s->EndStation);
  }
}

// The order gives the data their structure: the clearance record comes first, then each unit body
// directly followed by its own faces, then the ground lines. No item names its parent; the reader
// attaches faces to the body read last.
void WriteClearanceItems(WriteStreamDetails *stream, const PathClearanceData *data) {
  WriteLongToStream(stream, u"ObjectType", STRUCTID_PathClearanceData);
  WriteCADObjectIdentifierToStream(stream, u"SurfaceCADObjectID", &data->SurfaceCADObjectID);
  WritePointToStream(stream, u"FirstProfileOriginPoint", &data->FirstProfileOriginPoint);
  const int32_t contours = UsedContours(data);
  WriteLongToStream(stream, u"ValidContours", contours);
  // Stored from the highest contour down to 0, so three contours go out as 2, 1, 0. The reader
  // counts down in the same way, and the contour sections of the ground lines follow the same
  // rule.
  for (int32_t i = contours - 1; i >= 0; --i) {
    WriteLongToStream(stream, u"Depth", data->Contours[i].Depth);
    WriteLongToStream(stream, u"RGB", int32_t(data->Contours[i].RGB));
  }
  for (auto *body = static_cast<const PathClearanceUnitBody *>(data->UnitBodies.Head); body; body = NextRecord(body)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_PathClearanceUnitBody);
    WriteShortToStream(stream, u"UnitNo", uint16_t(body->UnitNo));
    WriteDoubleToStream(stream, u"InRangeDistSQRD", body->InRangeDistSQRD);
    WriteDoubleToStream(stream, u"InRangeDist", body->InRangeDist);
    WriteDoubleToStream(stream, u"MidPointOffset", body->MidPointOffset);
    // The faces are top-level items of the path with a type of their own, although they are
    // written inside the loop over the bodies. Only the position after their body links them to
    // it.
    for (auto *f = static_cast<const PathClearanceUnitBodyFace *>(body->Faces.Head); f; f = NextRecord(f)) {
      WriteLongToStream(stream, u"ObjectType", STRUCTID_PathClearanceUnitBodyFace);
      WriteShortToStream(stream, u"FaceNo", uint16_t(f->FaceNo));
      WriteShortToStream(stream, u"Side", uint16_t(f->Side));
      WritePointToStream(stream, u"FaceDefinition[0]", &f->FaceDefinition[0]);
      WritePointToStream(stream, u"FaceDefinition[1]", &f->FaceDefinition[1]);
      WritePointToStream(stream, u"FaceDefinition[2]", &f->FaceDefinition[2]);
      WritePointToStream(stream, u"FaceDefinition[3]", &f->FaceDefinition[3]);
    }
  }
  for (auto *g = static_cast<const PathClearanceGroundLine *>(data->GroundLines.Head); g; g = NextRecord(g)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_PathClearanceGroundLine);
    WriteLongToStream(stream, u"Flags", int32_t(g->Flags));
    WriteDoubleToStream(stream, u"ProfileZScale", g->ProfileZScale);
    WritePointToStream(stream, u"StartPt", &g->StartPt);
    WriteDoubleToStream(stream, u"Angle", g->Angle);
    WriteDoubleToStream(stream, u"Length", g->Length);
    WritePointToStream(stream, u"EndPt", &g->EndPt);
    WriteDoubleToStream(stream, u"PathLineStation", g->PathLineStation);
    WritesPLineToStream(stream, u"SurfaceCrossSection", &g->SurfaceCrossSection, false);
    WritesPLineToStream(stream, u"SurfaceProfile", &g->SurfaceProfile, false);
    WritesPLineToStream(stream, u"VehicleBottomProfile", &g->VehicleBottomProfile, false);
    WritesPLineToStream(stream, u"VehicleTopProfile", &g->VehicleTopProfile, false);
    WriteDoubleToStream(stream, u"StartVehicleFaceStation", g->StartVehicleFaceStation);
    WriteDoubleToStream(stream, u"EndVehicleFaceStation", g->EndVehicleFaceStation);
    WriteDoubleToStream(stream, u"MinDistMaxDepth", g->MinDistMaxDepth);
    WritePointToStream(stream, u"MinSurfacePoint", &g->MinSurfacePoint);
    WritePointToStream(stream, u"MinVehiclePoint", &g->MinVehiclePoint);
    // The count is taken from the list at this moment and must match the stretches written next,
    // because the stretches carry no end mark.
    WriteLongToStream(stream, u"Count", CountLListElements(&g->GroundedSections));
    WriteStretches(stream, g->GroundedSections);
    // The number of contours is repeated in each ground line, so ReadGroundLine can tell how many
    // section lists follow without consulting the clearance record.
    WriteLongToStream(stream, u"ValidContours", contours);
    for (int32_t i = contours - 1; i >= 0; --i) {
      WriteLongToStream(stream, u"SectionsCount", CountLListElements(&g->ContourSections[i]));
      WriteStretches(stream, g->ContourSections[i]);
    }
  }
}

// Any clearance data the path already has are dropped first, together with their bodies and lines.
// Bodies and ground lines that follow in the stream go into the record made here.
void ReadClearanceData(ReadStreamDetails *stream, PathHeader *path) {
  DropPathClearanceData(path);
  auto *data = static_cast<PathClearanceData *>(ALLOCATE_RECORD(STRUCTID_PathClearanceData, int32_t(sizeof(PathClearanceData))));
  if (!data) {
    Fail(stream);
    return;
  }
  data->Header.Owner = path;
  // Attached before the fields are read, so a read that fails halfway leaves the record in the
  // path's hands and not lost.
  path->ClearanceData = data;
  ReadCADObjectIdentifierWithDefaultTypeFromStream(stream, u"SurfaceCADObjectID", &data->SurfaceCADObjectID);
  ReadPointFromStream(stream, u"FirstProfileOriginPoint", &data->FirstProfileOriginPoint);
  int32_t contours = 0;
  // The count indexes a fixed array, hence the limit. A refused count leaves the local at 0 and
  // the loop does not run.
  ReadBoundedCount(stream, u"ValidContours", kClearanceContours, &contours);
  for (int32_t i = contours - 1; i >= 0 && Ok(stream->Status); --i) {
    ReadLongFromStream(stream, u"Depth", &data->Contours[i].Depth);
    ReadU32(stream, u"RGB", &data->Contours[i].RGB);
    // The valid mark is not stored as such; being within the stored count is what makes a contour
    // valid.
    data->Contours[i].Valid = 1;
  }
}

// A unit body kept by the path's clearance data, or (without data) freed at once.
void ReadUnitBody(ReadStreamDetails *stream, PathHeader *path, PathReadCursor *cursor) {
  // The fields are read in any case, even when there is no clearance record to hold the body,
  // because the stream has to move past them.
  auto *body = static_cast<PathClearanceUnitBody *>(ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBody, int32_t(sizeof(PathClearanceUnitBody))));
  if (!body) {
    Fail(stream);
    return;
  }
  ReadShortInto(stream, u"UnitNo", &body->UnitNo);
  ReadDoubleFromStream(stream, u"InRangeDistSQRD", &body->InRangeDistSQRD);
  ReadDoubleFromStream(stream, u"InRangeDist", &body->InRangeDist);
  ReadDoubleFromStream(stream, u"MidPointOffset", &body->MidPointOffset);
  if (path->ClearanceData) {
    body->Header.Owner = path->ClearanceData;
    AddToLList(body, &path->ClearanceData->UnitBodies);
    // The faces that come next are added to this body, until another body is read.
    cursor->UnitBody = body;
  } else {
    DropPathClearanceUnitBody(body);
    // Forgetting the body makes ReadUnitBodyFace drop the faces that belonged to it, instead of
    // using a freed record.
    cursor->UnitBody = nullptr;
  }
}

// Reads all fields of a face first and decides afterwards whether a body exists to take it. A face
// without a body is not an error: it is consumed and released, and the status stays as the reads
// left it.
void ReadUnitBodyFace(ReadStreamDetails *stream, PathReadCursor *cursor) {
  auto *face = static_cast<PathClearanceUnitBodyFace *>(
      ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBodyFace, int32_t(sizeof(PathClearanceUnitBodyFace))));
  if (!face) {
    Fail(stream);
    return;
  }
  ReadShortInto(stream, u"FaceNo", &face->FaceNo);
  ReadShortInto(stream, u"Side", &face->Side);
  ReadPointFromStream(stream, u"FaceDefinition[0]", &face->FaceDefinition[0]);
  ReadPointFromStream(stream, u"FaceDefinition[1]", &face->FaceDefinition[1]);
  ReadPointFromStream(stream, u"FaceDefinition[2]", &face->FaceDefinition[2]);
  ReadPointFromStream(stream, u"FaceDefinition[3]", &face->FaceDefinition[3]);
  // PlacedCorners is not part of the stored form. It starts as a copy of the definition, so that
  // it holds usable corners before anything has placed the face.
  std::copy(std::begin(face->FaceDefinition), std::end(face->FaceDefinition), face->PlacedCorners);
  if (cursor->UnitBody) {
    face->Header.Owner = cursor->UnitBody;
    AddToLList(face, &cursor->UnitBody->Faces);
  } else {
    RELEASE_RECORD(face);
  }
}

// Reads one ground line with its four polylines and its stretch lists. The line is built
// completely before it is attached to the clearance record, and without that record it is dropped
// after its data were consumed.
void ReadGroundLine(ReadStreamDetails *stream, PathHeader *path) {
  auto *g = static_cast<PathClearanceGroundLine *>(ALLOCATE_RECORD(STRUCTID_PathClearanceGroundLine, int32_t(sizeof(PathClearanceGroundLine))));
  if (!g) {
    Fail(stream);
    return;
  }
  ReadU32(stream, u"Flags", &g->Flags);
  ReadDoubleFromStream(stream, u"ProfileZScale", &g->ProfileZScale);
  ReadPointFromStream(stream, u"StartPt", &g->StartPt);
  ReadDoubleFromStream(stream, u"Angle", &g->Angle);
  ReadDoubleFromStream(stream, u"Length", &g->Length);
  ReadPointFromStream(stream, u"EndPt", &g->EndPt);
  ReadDoubleFromStream(stream, u"PathLineStation", &g->PathLineStation);
  ReadsPLineFromStream(stream, u"SurfaceCrossSection", &g->SurfaceCrossSection);
  ReadsPLineFromStream(stream, u"SurfaceProfile", &g->SurfaceProfile);
  ReadsPLineFromStream(stream, u"VehicleBottomProfile", &g->VehicleBottomProfile);
  ReadsPLineFromStream(stream, u"VehicleTopProfile", &g->VehicleTopProfile);
  ReadDoubleFromStream(stream, u"StartVehicleFaceStation", &g->StartVehicleFaceStation);
  ReadDoubleFromStream(stream, u"EndVehicleFaceStation", &g->EndVehicleFaceStation);
  ReadDoubleFromStream(stream, u"MinDistMaxDepth", &g->MinDistMaxDepth);
  ReadPointFromStream(stream, u"MinSurfacePoint", &g->MinSurfacePoint);
  ReadPointFromStream(stream, u"MinVehiclePoint", &g->MinVehiclePoint);
  int32_t count = 0;
  ReadLongFromStream(stream, u"Count", &count);
  // The status is tested so that a count from a failed read is not acted on; ReadStretches then
  // takes exactly this many station pairs.
  if (Ok(stream->Status)) ReadStretches(stream, count, &g->GroundedSections);
  int32_t contours = 0;
  ReadBoundedCount(stream, u"ValidContours", kClearanceContours, &contours);
  // Counts down like the writer. Each contour has its own section count, which may be 0, and its
  // stretches go to the list of the same index.
  for (int32_t i = contours - 1; i >= 0 && Ok(stream->Status); --i) {
    int32_t sections = 0;
    ReadLongFromStream(stream, u"SectionsCount", &sections);
    if (Ok(stream->Status)) ReadStretches(stream, sections, &g->ContourSections[i]);
  }
  if (path->ClearanceData) {
    g->Header.Owner = path->ClearanceData;
    AddToLList(g, &path->ClearanceData->GroundLines);
  } else {
    DropPathClearanceGroundLine(g);
  }
}

}  // namespace

// Reads one audit item into the host data's list, with the owner and the owner's struct ID noted
// for the caller. Without host data the stream fails. The record is linked before its fields are
// read, so a failed read leaves it in the list and it is released with the host data's other
// items.
int32_t ReadAuditExceptionFromStream(ReadStreamDetails *stream, HostInterfaceData *host, void *owner,
                                     uint16_t ownerStructID) {
  if (!Ok(stream->Status)) return stream->Status;
  auto *a = static_cast<AuditException *>(ALLOCATE_RECORD(STRUCTID_AuditException, int32_t(sizeof(AuditException))));
  if (!a || !host) {
    if (a) RELEASE_RECORD(a);
    return Fail(stream);
  }
  a->OwnerStructID = ownerStructID;
  a->Header.Owner = owner;
  AddToLList(a, &host->AuditExceptions);
  // The name "AuditRef" occurs twice in a row. The first value is dropped and the second is the
  // one that is kept, so neither read can be removed.
  ReadLongFromStream(stream, u"AuditRef", nullptr);
  ReadLongFromStream(stream, u"AuditRef", &a->AuditRef);
  ReadLongFromStream(stream, u"AuditTestNo", &a->AuditTestNo);
  ReadLongFromStream(stream, u"Flags", &a->Flags);
  ReadLongFromStream(stream, u"ChangedDate", &a->ChangedDate);
  ReadsCharFromStream(stream, u"ResultValues", &a->ResultValues);
  ReadsCharFromStream(stream, u"Justification", &a->Justification);
  ReadsCharFromStream(stream, u"JustifiedBy", &a->JustifiedBy);
  ReadsCharFromStream(stream, u"JustifiedDate", &a->JustifiedDate);
  ReadsCharFromStream(stream, u"ApprovedBy", &a->ApprovedBy);
  ReadsCharFromStream(stream, u"ApprovedDate", &a->ApprovedDate);
  ReadsCharFromStream(stream, u"Comments", &a->Comments);
  ReadsCharFromStream(stream, u"Computer", &a->Computer);
  // Data before 89501 have no mark for a justified item, so bit 0x1 is derived: text, person and
  // date must all be filled in. If only one of them is empty, the flag stays as stored. The test
  // needs all texts read, hence its place at the end.
  if (Ok(stream->Status) && Version(stream) < kAuditJustifiedFrom && sCharLen(a->Justification) > 0 &&
      sCharLen(a->JustifiedBy) > 0 && sCharLen(a->JustifiedDate) > 0)
    a->Flags |= 0x1;
  return stream->Status;
}

namespace {

// ---- Sections and points ---------------------------------------------------------------------------------

void WriteSection(WriteStreamDetails *stream, const PathSection *s) {
  // The type is written here and consumed by the item loop of the reader, so ReadSection begins
  // with "SectionNumber".
  WriteLongToStream(stream, u"ObjectType", STRUCTID_PathSection);
  WriteLongToStream(stream, u"SectionNumber", s->SectionNumber);
  WriteLongToStream(stream, u"StatusFlags", int32_t(s->StatusFlags));
  WriteLongToStream(stream, u"Command", s->Command);
  WriteLongToStream(stream, u"StopFlags", int32_t(s->StopFlags));
  WriteLongToStream(stream, u"DriveMode", s->DriveMode);
  WriteLongToStream(stream, u"TotalSteps", s->TotalSteps);
  WriteDistanceToStream(stream, u"TotalLengthInDU", s->TotalLengthInDU);
  WriteLongToStream(stream, u"Direction", s->Direction);
  WriteDoubleToStream(stream, u"RequestedSteeringAngle", s->RequestedSteeringAngle);
  WriteDoubleToStream(stream, u"RequestedBearing", s->RequestedBearing);
  WriteDistanceToStream(stream, u"RequestedRadius", s->RequestedRadius);
  WriteLongToStream(stream, u"RequestedDriveFlags", int32_t(s->RequestedDriveFlags));
  // The overturn fields are present only when one of these bits is set. ReadSection tests the same
  // bits of the flags it has just read, so the flags must be stored before this block and the two
  // masks must stay equal.
  if (s->RequestedDriveFlags & (0x4 | 0x8)) {
    WriteDistanceToStream(stream, u"RequestedSideOverturnInDU", s->RequestedSideOverturnInDU);
    WriteDoubleToStream(stream, u"RequestedSideOverturnGripLineAngle", s->RequestedSideOverturnGripLineAngle);
    WritePointToStream(stream, u"RequestedSideOverturnGripPoint", &s->RequestedSideOverturnGripPoint);
    WriteDistanceToStream(stream, u"RequestedForwardOverturnInDU", s->RequestedForwardOverturnInDU);
    WriteDoubleToStream(stream, u"RequestedForwardOverturnGripLineAngle", s->RequestedForwardOverturnGripLineAngle);
    WritePointToStream(stream, u"RequestedForwardOverturnGripPoint", &s->RequestedForwardOverturnGripPoint);
  }
  WriteDoubleToStream(stream, u"RequestedRearSteering", s->RequestedRearSteering);
  WriteDistanceToStream(stream, u"RequestedLengthInDU", s->RequestedLengthInDU);
  WriteLongToStream(stream, u"RequestedUnitA", s->RequestedUnitA);
  WriteLongToStream(stream, u"RequestedUnitB", s->RequestedUnitB);
  WriteDoubleToStream(stream, u"RequestedUnitAngle", s->RequestedUnitAngle);
  WritePointToStream(stream, u"RequestedPoint", &s->RequestedPoint);
  WritesCharToStream(stream, u"Title", s->Title);
  WritesCharToStream(stream, u"Comment", s->Comment);
  WriteControllingObjectDataToStream(stream, u"ControllingObjectData", &s->ControllingObjectData);
  // The long named "Dummy" says whether a controlling line follows: 1 with two offsets and the
  // line, 0 without. A line with no vertices is treated as none, and its offsets are then not
  // stored.
  const bool line = s->ControllingPLine.Vertices.Head != nullptr;
  WriteLongToStream(stream, u"Dummy", line ? 1 : 0);
  if (line) {
    WriteDistanceToStream(stream, u"ControllingPLineStartOffset", s->ControllingPLineStartOffset);
    WriteDistanceToStream(stream, u"ControllingPLineEndOffset", s->ControllingPLineEndOffset);
    WritesPLineToStream(stream, u"ControllingPLine", &s->ControllingPLine, false);
  }
  // A second "Dummy", separate from the switch above, closes the section; the reader takes it and
  // ignores its value.
  WriteLongToStream(stream, u"Dummy", 0);
}

// Creates a section in the path and ties it to its surroundings by position: it starts at the
// latest point, belongs to the latest model and becomes the section for the points and vertices
// that follow. These links are made before any field is read.
void ReadSection(ReadStreamDetails *stream, const char16_t *key, PathHeader *path, PathReadCursor *cursor) {
  const int64_t v = Version(stream);
  PathSection *s = CreatePathSection(path, nullptr, nullptr);
  if (!s) {
    Fail(stream);
    return;
  }
  // The last point of the preceding section, or the path's first point, is where this section
  // starts.
  s->StartPoint = cursor->Point;
  // Cleared so that the point is used once. If another section follows without points in between,
  // its StartPoint is null instead of an older point.
  cursor->Point = nullptr;
  s->Model = cursor->Model;
  // Only the first section after a model sets this link; the writer starts from it to find the
  // sections of that model.
  if (cursor->Model && !cursor->Model->FirstSection) cursor->Model->FirstSection = s;
  cursor->Section = s;
  ReadLongFromStream(stream, u"SectionNumber", &s->SectionNumber);
  ReadU32(stream, u"StatusFlags", &s->StatusFlags);
  ReadLongFromStream(stream, u"Command", &s->Command);
  ReadU32(stream, u"StopFlags", &s->StopFlags);
  ReadLongFromStream(stream, u"DriveMode", &s->DriveMode);
  ReadLongFromStream(stream, u"TotalSteps", &s->TotalSteps);
  ReadDistanceFromStream(stream, u"TotalLengthInDU", &s->TotalLengthInDU);
  ReadLongFromStream(stream, u"Direction", &s->Direction);
  ReadDoubleFromStream(stream, u"RequestedSteeringAngle", &s->RequestedSteeringAngle);
  ReadDoubleFromStream(stream, u"RequestedBearing", &s->RequestedBearing);
  ReadDistanceFromStream(stream, u"RequestedRadius", &s->RequestedRadius);
  if (v >= kModesWithoutDummyFrom) {
    ReadU32(stream, u"RequestedDriveFlags", &s->RequestedDriveFlags);
    if (s->RequestedDriveFlags & (0x4 | 0x8)) {
      ReadDistanceFromStream(stream, u"RequestedSideOverturnInDU", &s->RequestedSideOverturnInDU);
      ReadDoubleFromStream(stream, u"RequestedSideOverturnGripLineAngle", &s->RequestedSideOverturnGripLineAngle);
      ReadPointFromStream(stream, u"RequestedSideOverturnGripPoint", &s->RequestedSideOverturnGripPoint);
      ReadDistanceFromStream(stream, u"RequestedForwardOverturnInDU", &s->RequestedForwardOverturnInDU);
      ReadDoubleFromStream(stream, u"RequestedForwardOverturnGripLineAngle", &s->RequestedForwardOverturnGripLineAngle);
      ReadPointFromStream(stream, u"RequestedForwardOverturnGripPoint", &s->RequestedForwardOverturnGripPoint);
    }
  } else {
    int32_t flags = 0;
    ReadLongFromStream(stream, key, &flags);
    // Before 703 the drive mode is an unnamed long. Only 1 and 2 are taken over as flags, and any
    // other value leaves the new section's flags as they are.
    if (flags == 1 || flags == 2) s->RequestedDriveFlags = uint32_t(flags);
  }
  if (v >= kParkedUnitsFrom) ReadDoubleFromStream(stream, u"RequestedRearSteering", &s->RequestedRearSteering);
  else s->RequestedRearSteering = 0.0;
  ReadDistanceFromStream(stream, u"RequestedLengthInDU", &s->RequestedLengthInDU);
  ReadLongFromStream(stream, u"RequestedUnitA", &s->RequestedUnitA);
  ReadLongFromStream(stream, u"RequestedUnitB", &s->RequestedUnitB);
  ReadDoubleFromStream(stream, u"RequestedUnitAngle", &s->RequestedUnitAngle);
  ReadPointFromStream(stream, u"RequestedPoint", &s->RequestedPoint);
  ReadOptionalsCharFromStream(stream, u"Title", &s->Title);
  ReadOptionalsCharFromStream(stream, u"Comment", &s->Comment);
  ReadControllingObjectDataFromStream(stream, u"ControllingObjectData", &s->ControllingObjectData);
  if (v >= kControllingPLineFrom) {
    int32_t line = 0;
    ReadLongFromStream(stream, u"Dummy", &line);
    // Exactly 1 announces a line. In data older than 90001 there is neither this switch nor a
    // line, and the vertices may arrive as separate items instead.
    if (line == 1) {
      ReadDistanceFromStream(stream, u"ControllingPLineStartOffset", &s->ControllingPLineStartOffset);
      ReadDistanceFromStream(stream, u"ControllingPLineEndOffset", &s->ControllingPLineEndOffset);
      ReadsPLineFromStream(stream, u"ControllingPLine", &s->ControllingPLine);
    }
  }
  ReadLongFromStream(stream, u"Dummy", nullptr);
  // For data before 751 bit 0x20 is derived from two others: an overturn bit (0x4 or 0x8) together
  // with 0x2. Flags of 0x6 become 0x26, while 0x4 alone stays 0x4.
  if (v < kOverturnFlagFrom && (s->RequestedDriveFlags & (0x4 | 0x8)) && (s->RequestedDriveFlags & 0x2))
    s->RequestedDriveFlags |= 0x20;
}

// Whether unit k stores its bogie angles (an axle classification of -1).
bool FrontBogie(PathHeader *path, int32_t k) { return SpineVehicleUnits(path->SpineVehicle)[k].AxleClassificationFront == -1; }
// The vehicle block has to be in place before either function is called. Writer and reader ask it
// for the same unit k, so a changed classification also changes which angles are stored.
bool RearBogie(PathHeader *path, int32_t k) { return SpineVehicleUnits(path->SpineVehicle)[k].AxleClassificationRear == -1; }

// Reads one point of the path. Newer data store one full position and angles for the rest, from
// which the positions of the units are rebuilt; the oldest data store each position. The number of
// units comes from the vehicle block, which must have been read before.
void ReadPoint(ReadStreamDetails *stream, const char16_t *key, PathHeader *path, PathReadCursor *cursor) {
  const int64_t v = Version(stream);
  const int32_t n = PathUnitCount(path);
  // Without at least one unit the length of the point record is unknown, so the read cannot go on.
  if (n < 1) {
    Fail(stream);
    return;
  }
  // Determined before the new point is obtained, as the list would no longer be empty afterwards.
  // The first point alone has its two location points in the data.
  const bool first = path->Points.Head == nullptr;
  PathPoint *p = GetFreePathPoint(path, cursor->Section);
  if (!p) {
    Fail(stream);
    return;
  }
  p->Model = cursor->Model;
  p->Section = cursor->Section;
  // Kept so that a following section can take this point as its start.
  cursor->Point = p;
  UnitLocation *units = PathPointUnits(p);
  ReadU32(stream, u"StatusFlags", &p->StatusFlags);
  ReadDistanceFromStream(stream, u"StepLengthInDU", &p->StepLengthInDU);
  ReadDoubleFromStream(stream, u"PhysicalSteeringAngle", &p->PhysicalSteeringAngle);
  ReadDoubleFromStream(stream, u"VirtualSteeringAngle", &p->VirtualSteeringAngle);
  if (v >= kSecondarySteeringFrom)
    ReadDoubleFromStream(stream, u"VirtualSecondarySteeringAngle", &p->VirtualSecondarySteeringAngle);
  if (v >= kPathUnitsInModelFrom) {
    ReadDistanceFromStream(stream, u"DistanceFromStartofPathInDU", &p->DistanceFromStartofPathInDU);
    // Versions 305 to 750 have one more double between the distance and the drive mode.
    if (v < kOverturnFlagFrom) SkipDoubles(stream, key, 1);
    ReadLongFromStream(stream, u"DriveModeUsed", &p->DriveModeUsed);
  }
  if (v >= kGuidedAxlesFrom) ReadU32(stream, u"SavedSectionFlags", &p->SavedSectionFlags);
  if (v < kPointAnglesFrom) {
    // The oldest form stores both location points and every unit's position.
    ReadPointFromStream(stream, u"Location", &p->FrontPathLocationPoint);
    ReadPointFromStream(stream, u"Location", &p->RearPathLocationPoint);
    // Runs to n inclusive: the oldest form has one position more than there are units. For two
    // units, three positions are stored. No rebuilding is needed here, so the function returns
    // right after.
    for (int32_t k = 0; k <= n && Ok(stream->Status); ++k) {
      ReadDoubleFromStream(stream, u"Angle", &units[k].Angle);
      ReadDistanceFromStream(stream, u"EFCutInPtOffset", &units[k].EFCutInPtOffset);
      ReadPointFromStream(stream, u"Point", &units[k].Point);
    }
    return;
  }
  if (first) {
    ReadPointFromStream(stream, u"Location", &p->FrontPathLocationPoint);
    ReadPointFromStream(stream, u"Location", &p->RearPathLocationPoint);
  }
  for (int32_t k = 0; k < n && Ok(stream->Status); ++k) {
    UnitLocation &u = units[k];
    ReadDoubleFromStream(stream, u"Angle", &u.Angle);
    ReadDistanceFromStream(stream, u"EFCutInPtOffset", &u.EFCutInPtOffset);
    // From 601 on an angle is stored only for a unit classified as having a bogie. Versions 420 to
    // 600 store both values for each unit, so they must be read even where they are then
    // discarded.
    if (v >= kVerticalClearanceFrom) {
      if (FrontBogie(path, k)) ReadDoubleFromStream(stream, u"FrontBogieAngle", &u.FrontBogieAngle);
      if (RearBogie(path, k)) ReadDoubleFromStream(stream, u"RearBogieAngle", &u.RearBogieAngle);
      if (path->VerticalClearance) {
        // The number of heights grew with the version: none up to 674, three from 675 to 92099,
        // five from 92100. Heights that are not in the data keep the value of the fresh point.
        // Without vertical clearance none are stored at all.
        const int32_t heights = v < kAxleHeightsFrom ? 0 : v < kThreeAxleHeightsFrom ? 3 : 5;
        for (int32_t h = 0; h < heights; ++h)
          ReadDistanceFromStream(stream, u"AxleHeightAdjustment", &u.AxleHeightAdjustment[h]);
      }
    } else if (v >= kTrailerFrom) {
      double front = 0.0, rear = 0.0;
      ReadDoubleFromStream(stream, key, &front);
      ReadDoubleFromStream(stream, key, &rear);
      if (FrontBogie(path, k)) u.FrontBogieAngle = front;
      if (RearBogie(path, k)) u.RearBogieAngle = rear;
    }
    // Only the leading unit has an absolute position; the positions behind it follow from the
    // angles and the vehicle's dimensions.
    if (k == 0) ReadPointFromStream(stream, u"Point", &u.Point);
  }
  if (!Ok(stream->Status)) return;
  // Needs all angles and cut-in offsets of the point, hence its place after the loop, and the
  // return above keeps it from working on half-read values.
  CalculateSpinePointsFromAngles(path, p, 0);
  // The first point keeps the stored location points; for later ones they are derived from the
  // unit positions just calculated.
  if (!first) CalculatePathLocationPoints(p);
}

void ReadGuidedVertex(ReadStreamDetails *stream, const char16_t *key, PathReadCursor *cursor) {
  // A vertex that comes before any section has nowhere to go. Its three coordinates are still
  // consumed, so that the next item is read from the right place.
  if (!cursor->Section) {
    SkipDoubles(stream, key, 3);
    return;
  }
  sPoint point{};
  ReadPointFromStream(stream, u"Point", &point);
  // The vertex is appended with zeros for the remaining line values, and a refused addition fails
  // the stream.
  if (Ok(stream->Status) && !cursor->Section->ControllingPLine.Add(&point, 0.0, 0, 0, nullptr)) Fail(stream);
}

// Converts a report of the old form. It is read into a temporary record, and only when that
// succeeded is a main report made and linked to the path. The temporary record is released on each
// way out that follows its allocation.
void ReadOldReport(ReadStreamDetails *stream, PathHeader *path) {
  auto *old = static_cast<ReportDetails *>(ALLOCATE_RECORD(STRUCTID_ReportDetails, int32_t(sizeof(ReportDetails))));
  if (!old) {
    Fail(stream);
    return;
  }
  DrawingSettings *settings = path->HostData.Settings;
  ReadReportDetailsFromStream(stream, u"DrawingSettings", old, settings);
  if (Ok(stream->Status)) {
    auto *report = static_cast<MainReport *>(ALLOCATE_RECORD(STRUCTID_MainReport, int32_t(sizeof(MainReport))));
    if (!report) {
      Fail(stream);
    } else {
      report->Header.Owner = path;
      AddToLList(report, &path->MainReports);
      // Uses the path's settings and the path itself, so both must have been read up to here; the
      // item loop starts after the header and the vehicle, which ensures that.
      CopyOldReportToMainReport(settings, path, report, old);
    }
  }
  ReleaseOldReport(old);
}

// ---- Emptying a path before a read ------------------------------------------------------------------------

void EmptyPathForRead(PathHeader *path) {
  ReleasePathGraphics(&path->Graphics);
  // Clears the pointers that still refer to what the line above released, and gives the graphics
  // reader a record of zeros to fill.
  std::memset(static_cast<void *>(&path->Graphics), 0, sizeof path->Graphics);
  DropHostInterfaceData(&path->HostData);
  // Each round looks at the head anew, so the loop relies on ReleaseMainReport taking the report
  // out of the list. The loops over points, sections and models work in the same way.
  while (path->MainReports.Head) {
    auto *report = static_cast<MainReport *>(path->MainReports.Head);
    ReleaseMainReport(&report);
  }
  while (path->Points.Head) ReturnPathPoint(path, FirstPoint(path));
  // The working point is not in the path's point list, so it has to be returned on its own. This
  // is done while the path still has the vehicle its points were made for.
  ReturnPathPoint(path, path->WorkingPoint);
  path->WorkingPoint = nullptr;
  while (path->Sections.Head) ReleasePathSection(static_cast<PathSection *>(path->Sections.Head));
  while (path->Models.Head) ReleasePathModel(static_cast<PathModel *>(path->Models.Head));
  DropPathClearanceData(path);
  DropControllingObjectData(&path->ControllingObjectData);

  // A ring links paths that share one vehicle and library. A path whose ring link points to
  // itself, or is null, is alone.
  if (path->RingNext && path->RingNext != path) {
    // The others keep the shared vehicle and library; this path reads its own.
    path->RingPrevious->RingNext = path->RingNext;
    path->RingNext->RingPrevious = path->RingPrevious;
    path->RingNext = path->RingPrevious = path;
    // The pointers are only cleared and nothing is freed. Had the vehicle pointer remained,
    // SpineVehicleForRead would empty the block that the other paths still use.
    path->SpineVehicle = nullptr;
    path->VehicleData = nullptr;
  } else if (!path->HostData.NoNumber) {
    // Only a path that shares its library with no other closes it, and only when NoNumber is 0;
    // otherwise the pointer is simply forgotten below.
    CloseLibraryDatabase(nullptr, &path->VehicleData);
  }
  path->VehicleData = nullptr;
  path->RingNext = path->RingPrevious = path;
  // Gives the path an empty library for the rows about to be read. ReadPathDetailsFromStream
  // checks the pointer afterwards and fails the stream if it is null.
  CreateLibraryDatabaseInMemory(nullptr, -1, nullptr, &path->VehicleData);
}

// Reads the header fields of data before 88001 one by one. It takes the place of the common
// host-interface reader, and the texts of such data come later in the record, through
// ReadLegacyTexts.
void ReadLegacyHeader(ReadStreamDetails *stream, const char16_t *key, HostInterfaceData *host) {
  const int64_t v = Version(stream);
  int32_t id = 0;
  ReadLongFromStream(stream, u"ID", &id);
  // The sign of the ID is a mark and not part of the number: -57 may bring up a message and is
  // then kept as 57. The message appears when there are no globals or the release level is 0; the
  // sign is removed either way.
  if (Ok(stream->Status) && id < 0) {
    if (!gGlobals || gGlobals->ReleaseLevel == 0)
      DisplayCoreStringMsgBox(nullptr, kBetaPathText, 0, MB_ICONWARNING, nullptr, nullptr);
    id = -id;
  }
  host->ID = id;
  ReadVersionDataFromStream(stream, u"VersionData", &host->VersionData);
  ReadUnitFromStream(stream, u"DrawingUnits", &host->DrawingUnits);
  ReadDistanceFromStream(stream, u"DBUnitToDwgDistanceFactor", &host->DBUnitToDwgDistanceFactor);
  ReadDoubleFromStream(stream, u"UnitToDUFactor", &host->UnitToDUFactor);
  // The member is a 16-bit value while the stream delivers a long, so a local is used and copied
  // back only after a successful read.
  int32_t layering = host->LayeringConvention;
  if (Ok(ReadLongFromStream(stream, u"LayeringConvention", &layering))) host->LayeringConvention = uint16_t(layering);
  if (v >= kTrailerFrom) ReadLongFromStream(stream, u"LevelNumber", &host->LevelNumber);
  else host->LevelNumber = 0;
  // The last version with this header has two additional longs, of which only the first is kept.
  if (v == kLegacyHeaderVersion) {
    ReadLongFromStream(stream, u"SurfaceFlags", &host->SurfaceFlags);
    ReadLongFromStream(stream, key, nullptr);
  }
}

// Called after the graphics and the controlling object, where older data keep these texts. It must
// run before the vehicle is read, since the vehicle block follows directly.
void ReadLegacyTexts(ReadStreamDetails *stream, HostInterfaceData *host) {
  ReadOptionalsCharFromStream(stream, u"Title", &host->Title);
  ReadOptionalsCharFromStream(stream, u"Comment", &host->Comment);
  if (Version(stream) == kLegacyHeaderVersion) {
    ReadsCharFromStream(stream, u"Draftsman", &host->Draftsman);
    ReadsCharFromStream(stream, u"StatusText", &host->StatusText);
  }
  // Runs after the texts were read; the description is converted as well, though it is not read in
  // this function.
  ConvertLegacyLineBreaks(stream, &host->Comment);
  ConvertLegacyLineBreaks(stream, &host->Description);
}

// The overall size of data older than 420, derived from the units placed one behind the other.
void DeriveOverallSize(SpineVehicle *vehicle) {
  // All four extremes start at 0, so the origin always counts as covered. Example: unit 0 spans -4
  // to 1 with a RearCouplingOffset of -3, and unit 1 spans -8 to 1. Placed at -3 it covers -11 to
  // -2, so the length is 1 - (-11) = 12.
  double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0, offset = 0.0;
  SpineUnit *units = SpineVehicleUnits(vehicle);
  for (int32_t k = 0; k < vehicle->NumberOfSpines; ++k) {
    xMin = std::min(xMin, offset + units[k].OverallMinX);
    xMax = std::max(xMax, offset + units[k].OverallMaxX);
    yMin = std::min(yMin, units[k].OverallMinY);
    yMax = std::max(yMax, units[k].OverallMaxY);
    // Added after the unit was measured, because it gives the place of the next unit; the offset
    // of the last unit therefore has no effect. Widths are compared without any offset, since the
    // units stand in one line.
    offset += units[k].RearCouplingOffset;
  }
  vehicle->OverallLength = xMax - xMin;
  vehicle->OverallWidth = yMax - yMin;
}

// Binds the animation paths of the drawing that name this path. The animation records are read by the
// drawing settings, which are not built yet: until then there is nothing to bind.
void BindAnimationPaths(PathHeader *) {}

}  // namespace

// ---- Spine vehicle block ------------------------------------------------------------------------------------

int32_t WriteSpineVehicleToStream(WriteStreamDetails *stream, const char16_t *, PathHeader *path) {
  if (!Ok(stream->Status)) return stream->Status;
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  // The limits are those of the reader, so a vehicle that could not be read back is not written;
  // the stream is put into the error state instead.
  if (!v || v->NumberOfSpines < 1 || v->NumberOfSpines > kMaxSpines) return stream->Status = STREAM_Error;
  WriteLongToStream(stream, u"NumberOfSpines", v->NumberOfSpines);
  WriteLongToStream(stream, u"VehicleOMID", v->VehicleOMID);
  WriteStringToStream(stream, u"VehicleIDCode", v->VehicleIDCode);
  WriteStringToStream(stream, u"LibraryIDCode", v->LibraryIDCode);
  WriteStringToStream(stream, u"VehicleName", v->VehicleName);
  WriteLongToStream(stream, u"SpineVehicleType", v->SpineVehicleType);
  WriteLongToStream(stream, u"SpineVehicleCapability", v->SpineVehicleCapability);
  WriteDistanceToStream(stream, u"DBUToDUFactor", v->DBUToDUFactor);
  WriteLongToStream(stream, u"OverallUnitType", v->OverallUnitType);
  WriteDistanceToStream(stream, u"OverallLength", v->OverallLength);
  WriteDistanceToStream(stream, u"OverallWidth", v->OverallWidth);
  WriteLongToStream(stream, u"SteeredSpineUnit", v->SteeredSpineUnit);
  WriteLongToStream(stream, u"GuidSpineUnit", v->GuidSpineUnit);
  WriteDistanceToStream(stream, u"PilotOffsetX", v->PilotOffsetX);
  WriteDistanceToStream(stream, u"PilotOffsetY", v->PilotOffsetY);
  WriteDistanceToStream(stream, u"PilotOffsetZ", v->PilotOffsetZ);
  SpineUnit *units = SpineVehicleUnits(v);
  // One record per unit follows the vehicle's own fields, with no end mark; "NumberOfSpines" at
  // the start is what the reader counts by.
  for (int32_t k = 0; k < v->NumberOfSpines && Ok(stream->Status); ++k) WriteSpineUnit(stream, units[k]);
  return stream->Status;
}

// Reads the vehicle block into the path, reusing the present block when it is large enough. It
// needs the path's library and vertical clearance to be set already. Points, models and the checks
// on bogies all depend on the unit count established here.
int32_t ReadSpineVehicleFromStream(ReadStreamDetails *stream, const char16_t *key, PathHeader *path) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!path) return Fail(stream);
  const int64_t version = Version(stream);
  int32_t n = 0;
  ReadLongFromStream(stream, u"NumberOfSpines", &n);
  if (!Ok(stream->Status)) return stream->Status;
  // Checked before the count is used to size the allocation and to step through the units.
  if (n < 1 || n > kMaxSpines) return Fail(stream);
  SpineVehicle *v = SpineVehicleForRead(path, n);
  if (!v) return Fail(stream);
  // The block was just emptied or newly made, so the link to the library has to be set again.
  // VehicleEntry is a pointer within the running program and is not in the data, so it starts as
  // null.
  v->Library = path->VehicleData;
  v->NumberOfSpines = n;
  v->VehicleEntry = nullptr;
  ReadLongFromStream(stream, u"VehicleOMID", &v->VehicleOMID);
  ReadStringFromStream(stream, u"VehicleIDCode", v->VehicleIDCode, kSpineTextUnits);
  ReadStringFromStream(stream, u"LibraryIDCode", v->LibraryIDCode, kSpineTextUnits);
  ReadStringFromStream(stream, u"VehicleName", v->VehicleName, kSpineTextUnits);
  ReadLongFromStream(stream, u"SpineVehicleType", &v->SpineVehicleType);
  if (version >= kTrailerFrom) ReadLongFromStream(stream, u"SpineVehicleCapability", &v->SpineVehicleCapability);
  else v->SpineVehicleCapability = 1;
  ReadDistanceFromStream(stream, u"DBUToDUFactor", &v->DBUToDUFactor);
  ReadLongFromStream(stream, u"OverallUnitType", &v->OverallUnitType);
  if (version >= kTrailerFrom) {
    ReadDistanceFromStream(stream, u"OverallLength", &v->OverallLength);
    ReadDistanceFromStream(stream, u"OverallWidth", &v->OverallWidth);
  } else {
    // Left at 0 for now: DeriveOverallSize fills both when the whole path has been read, because
    // it needs the extents of all units.
    v->OverallLength = v->OverallWidth = 0.0;
  }
  ReadLongFromStream(stream, u"SteeredSpineUnit", &v->SteeredSpineUnit);
  ReadLongFromStream(stream, u"GuidSpineUnit", &v->GuidSpineUnit);
  if (version >= kReverseOffsetsFrom) {
    ReadDistanceFromStream(stream, u"PilotOffsetX", &v->PilotOffsetX);
    ReadDistanceFromStream(stream, u"PilotOffsetY", &v->PilotOffsetY);
    ReadDistanceFromStream(stream, u"PilotOffsetZ", &v->PilotOffsetZ);
  } else {
    // The order of the four skips is the layout of old data: two longs, three doubles, one long,
    // three doubles. Longs and doubles differ in size, so the calls cannot be merged by type.
    SkipLongs(stream, key, 2);
    SkipDoubles(stream, key, 3);
    SkipLongs(stream, key, 1);
    SkipDoubles(stream, key, 3);
  }
  SpineUnit *units = SpineVehicleUnits(v);
  for (int32_t k = 0; k < n && Ok(stream->Status); ++k) {
    units[k].UnitEntry = nullptr;
    // The clearance flag decides whether the unit of older data has body heights, which is why it
    // is passed down from the path.
    ReadSpineUnit(stream, key, units[k], path->VerticalClearance);
  }
  return stream->Status;
}

// ---- Models -----------------------------------------------------------------------------------------------

int32_t WriteModelDetailsToStream(WriteStreamDetails *stream, const char16_t *key, PathHeader *path,
                                  PathModel *model) {
  if (!Ok(stream->Status)) return stream->Status;
  // A missing model puts the stream into the error state, whereas a missing path is allowed: the
  // model is then written without its calculated part.
  if (!model) return stream->Status = STREAM_Error;
  BeginWriteStreamGroup(stream, key);
  WriteLongToStream(stream, u"LimitSteeringMode", int32_t(model->LimitSteeringMode));
  WritePercentToStream(stream, u"LimitSteeringLockRatePercent", model->LimitSteeringLockRatePercent);
  WritePercentToStream(stream, u"LimitSteeringPercent", model->LimitSteeringPercent);
  WriteAngleToStream(stream, u"LimitSteeringAngle", model->LimitSteeringAngle);
  WriteLengthToStream(stream, u"LimitSteeringRadius", model->LimitSteeringRadius);
  WriteLongToStream(stream, u"LimitSteeringRadiusBasis", model->LimitSteeringRadiusBasis);
  WriteLongToStream(stream, u"LimitArticMode", int32_t(model->LimitArticMode));
  WritePercentToStream(stream, u"LimitArticPercent", model->LimitArticPercent);
  WriteAngleToStream(stream, u"LimitArticAngle", model->LimitArticAngle);
  WriteLongToStream(stream, u"StorageInterval", model->StorageInterval);
  WriteLongToStream(stream, u"MaxDriveToError", model->MaxDriveToError);
  WriteLengthToStream(stream, u"MaxPathSectionLength", model->MaxPathSectionLength);
  WriteAngleToStream(stream, u"MaxOverturnAngle", model->MaxOverturnAngle);
  // Two elements, one per direction. The steering details come from a structure of their own and
  // the path-unit values from arrays of the model, but both are stored in the same element.
  for (int32_t d = 0; d < 2; ++d) {
    const SteeringAndPathUnitOffsetDetails &s = model->SteeringAndPathUnitOffset[d];
    BeginWriteStreamArray(stream, u"SteeringAndPathUnitOffset", true);
    WriteLongToStream(stream, u"SelectedMode", s.SelectedMode);
    WriteDoubleToStream(stream, u"SpeedInUnits", s.SpeedInUnits);
    WriteUnitToStream(stream, u"SpeedUnits", s.SpeedUnits);
    WriteDoubleToStream(stream, u"LtoLDistanceInUnits", s.LtoLDistanceInUnits);
    WriteUnitToStream(stream, u"LtoLUnits", s.LtoLUnits);
    WriteLongToStream(stream, u"PathUnitOffsetType", model->PathUnitOffsetType[d]);
    WriteLongToStream(stream, u"PathUnitNumber", model->PathUnitNumber[d]);
    WriteLengthToStream(stream, u"PathUnitOffsetX", model->PathUnitOffsetX[d]);
    WriteLengthToStream(stream, u"PathUnitOffsetY", model->PathUnitOffsetY[d]);
    WriteLengthToStream(stream, u"PathUnitOffsetZ", model->PathUnitOffsetZ[d]);
    WriteLengthToStream(stream, u"PathUnitOffsetLeft", model->PathUnitOffsetLeft[d]);
    WriteLengthToStream(stream, u"PathUnitOffsetRight", model->PathUnitOffsetRight[d]);
    WriteLongToStream(stream, u"PathUnitOffsetDirection", model->PathUnitOffsetDirection[d]);
    WriteLongToStream(stream, u"PathUnitOffsetTypePosition", model->PathUnitOffsetTypePosition[d]);
    EndWriteStreamArray(stream, u"SteeringAndPathUnitOffset", true);
  }
  WriteLongToStream(stream, u"LimitForDynamics", model->LimitForDynamics);
  WriteLongToStream(stream, u"DynamicsReference", model->DynamicsReference);
  WriteLongToStream(stream, u"DynamicsContext", model->DynamicsContext);
  WriteLongToStream(stream, u"DynamicsFlags", int32_t(model->DynamicsFlags));
  WriteFactorToStream(stream, u"DynamicsSideFrictionFactor", model->DynamicsSideFrictionFactor);
  WriteLengthToStream(stream, u"DynamicsSuperElevation", model->DynamicsSuperElevation);
  WriteSpeedToStream(stream, u"DynamicsMinSpeed", model->DynamicsMinSpeed);
  WriteLengthToStream(stream, u"DynamicsMinRadius", model->DynamicsMinRadius);
  WriteLengthToStream(stream, u"DynamicsRadiusOffset", model->DynamicsRadiusOffset);
  WriteLongToStream(stream, u"OneOffOverrideFlags", int32_t(model->OneOffOverrideFlags));
  WriteLongToStream(stream, u"NonDirectionalOverrideFlags", int32_t(model->NonDirectionalOverrideFlags));
  WriteLongToStream(stream, u"DirectionalOverrideFlags", int32_t(model->DirectionalOverrideFlags));
  WriteLongToStream(stream, u"ForwardOverrideFlags", int32_t(model->ForwardOverrideFlags));
  WriteLongToStream(stream, u"ReverseOverrideFlags", int32_t(model->ReverseOverrideFlags));
  WriteLongToStream(stream, u"FirstParckedUnit", model->FirstParckedUnit);
  const int32_t n = PathUnitCount(path);
  // The calculated values are written only when the records of both directions exist, since the
  // reader expects two elements as soon as the flag is 1.
  const bool calculated = path && n > 0 && model->CalculatedSteering[0] && model->CalculatedSteering[1];
  // Decides how the data can be used later: a model with flag 0 is refused by the reader when it
  // is read for a path, and accepted when no path is given.
  WriteLongToStream(stream, u"Flag", calculated ? 1 : 0);
  if (calculated) {
    WriteLongToStream(stream, u"MaxPathSectionSteps", model->MaxPathSectionSteps);
    WriteDistanceToStream(stream, u"StorageIntervalInDU", model->StorageIntervalInDU);
    WriteDistanceToStream(stream, u"MaxDriveToErrorInDU", model->MaxDriveToErrorInDU);
    WriteLongToStream(stream, u"LastActiveSpineUnit", model->LastActiveSpineUnit);
    for (int32_t d = 0; d < 2; ++d) {
      CalculatedModelMode *m = model->CalculatedSteering[d];
      BeginWriteStreamArray(stream, u"CalculatedSteering", true);
      WriteLongToStream(stream, u"SelectedMode", m->SelectedMode);
      WriteDoubleToStream(stream, u"MaxStepAngularRate", m->MaxStepAngularRate);
      WriteLongToStream(stream, u"CalculationMode", m->CalculationMode);
      WriteDoubleToStream(stream, u"MaxLockAngle", m->MaxLockAngle);
      WriteDoubleToStream(stream, u"MaxLtoLAngle", m->MaxLtoLAngle);
      WriteDoubleToStream(stream, u"SteeringLockRate", m->SteeringLockRate);
      const double *cutIns = CalculatedModelModeCutIns(m);
      // Runs to n inclusive, so a vehicle of two units stores three offsets. The count itself is
      // not written; the reader takes it from the vehicle of its path, which must have the same
      // number of units.
      for (int32_t k = 0; k <= n; ++k) WriteDistanceToStream(stream, u"EFCutInPtOffset", cutIns[k]);
      WriteDistanceToStream(stream, u"PathLocationPointLength", m->PathLocationPointLength);
      WriteDoubleToStream(stream, u"PathLocationPointXYAngle", m->PathLocationPointXYAngle);
      WriteDoubleToStream(stream, u"PathLocationPointXZAngle", m->PathLocationPointXZAngle);
      WriteDoubleToStream(stream, u"PathLocationPointYZAngle", m->PathLocationPointYZAngle);
      WriteDoubleToStream(stream, u"DynamicsSideFrictionFactor", m->DynamicsSideFrictionFactor);
      WriteDoubleToStream(stream, u"DynamicsSuperElevation", m->DynamicsSuperElevation);
      WriteDoubleToStream(stream, u"DynamicsMinSpeed", m->DynamicsMinSpeed);
      WriteDistanceToStream(stream, u"DynamicsMinRadius", m->DynamicsMinRadius);
      WriteDistanceToStream(stream, u"DynamicsRadiusOffset", m->DynamicsRadiusOffset);
      WriteDoubleToStream(stream, u"MaximumLockFactor", m->MaximumLockFactor);
      WriteDistanceToStream(stream, u"MinCenterLineRadius", m->MinCenterLineRadius);
      EndWriteStreamArray(stream, u"CalculatedSteering", true);
    }
  }
  EndWriteStreamGroup(stream, key);
  return stream->Status;
}

namespace {

// "LimitSteeringMode" or "LimitArticMode" by the data version: data 303 to 702 carry a "Dummy" before
// it, and a "Dummy" of 0 makes the mode 0.
void ReadLimitMode(ReadStreamDetails *stream, const char16_t *name, uint32_t *mode) {
  // Below 303 nothing is read and the mode keeps its value. As an example of the middle range,
  // version 500 with "Dummy" 0 and a stored mode of 5 gives mode 0, while "Dummy" 1 gives 5.
  const int64_t v = Version(stream);
  if (v >= kModesWithoutDummyFrom) {
    ReadU32(stream, name, mode);
  } else if (v >= kCalculatedSteeringFrom) {
    int32_t dummy = 0;
    ReadLongFromStream(stream, u"Dummy", &dummy);
    ReadU32(stream, name, mode);
    if (Ok(stream->Status) && dummy == 0) *mode = 0;
  }
}

// Reads the values derived for the path's vehicle, so the vehicle block must precede the models.
// The record for each direction is obtained for n units and then filled.
void ReadCalculatedPart(ReadStreamDetails *stream, PathHeader *path, PathModel *model) {
  const int64_t v = Version(stream);
  const int32_t n = PathUnitCount(path);
  ReadLongFromStream(stream, u"MaxPathSectionSteps", &model->MaxPathSectionSteps);
  ReadDistanceFromStream(stream, u"StorageIntervalInDU", &model->StorageIntervalInDU);
  ReadDistanceFromStream(stream, u"MaxDriveToErrorInDU", &model->MaxDriveToErrorInDU);
  if (v >= kParkedUnitsFrom) ReadLongFromStream(stream, u"LastActiveSpineUnit", &model->LastActiveSpineUnit);
  else model->LastActiveSpineUnit = n;
  double lockFactor = 0.0;
  // Before 392 a single factor stands ahead of both directions; it is held in the local and given
  // to each of them below.
  if (v < kModelDynamicsFrom) ReadDoubleFromStream(stream, u"MaximumLockFactor", &lockFactor);
  for (int32_t d = 0; d < 2 && Ok(stream->Status); ++d) {
    CalculatedModelMode *m = CalculatedModelModeRecord(path, model, d, n);
    if (!m) {
      Fail(stream);
      break;
    }
    BeginReadStreamElement(stream, u"CalculatedSteering", d);
    ReadLongFromStream(stream, u"SelectedMode", &m->SelectedMode);
    ReadDoubleFromStream(stream, u"MaxStepAngularRate", &m->MaxStepAngularRate);
    ReadLongFromStream(stream, u"CalculationMode", &m->CalculationMode);
    ReadDoubleFromStream(stream, u"MaxLockAngle", &m->MaxLockAngle);
    ReadDoubleFromStream(stream, u"MaxLtoLAngle", &m->MaxLtoLAngle);
    ReadDoubleFromStream(stream, u"SteeringLockRate", &m->SteeringLockRate);
    double *cutIns = CalculatedModelModeCutIns(m);
    // Has n + 1 values like the writer's loop. The record was requested with the same n, which
    // keeps the index inside it.
    for (int32_t k = 0; k <= n; ++k) ReadDistanceFromStream(stream, u"EFCutInPtOffset", &cutIns[k]);
    ReadDistanceFromStream(stream, u"PathLocationPointLength", &m->PathLocationPointLength);
    ReadDoubleFromStream(stream, u"PathLocationPointXYAngle", &m->PathLocationPointXYAngle);
    ReadDoubleFromStream(stream, u"PathLocationPointXZAngle", &m->PathLocationPointXZAngle);
    ReadDoubleFromStream(stream, u"PathLocationPointYZAngle", &m->PathLocationPointYZAngle);
    if (v >= kModelDynamicsFrom) {
      ReadDoubleFromStream(stream, u"DynamicsSideFrictionFactor", &m->DynamicsSideFrictionFactor);
      ReadDoubleFromStream(stream, u"DynamicsSuperElevation", &m->DynamicsSuperElevation);
      ReadDoubleFromStream(stream, u"DynamicsMinSpeed", &m->DynamicsMinSpeed);
      ReadDistanceFromStream(stream, u"DynamicsMinRadius", &m->DynamicsMinRadius);
      ReadDistanceFromStream(stream, u"DynamicsRadiusOffset", &m->DynamicsRadiusOffset);
      ReadDoubleFromStream(stream, u"MaximumLockFactor", &m->MaximumLockFactor);
      ReadDistanceFromStream(stream, u"MinCenterLineRadius", &m->MinCenterLineRadius);
    } else {
      m->MaximumLockFactor = lockFactor;
    }
    EndReadStreamElement(stream, u"CalculatedSteering", d);
  }
}

}  // namespace

// Reads a model's settings and, for a path, its calculated part. A non-null recalculate is set to
// 1 when the data are too old to have that part, and it is not cleared here, so the caller can
// collect the answer over several models.
int32_t ReadModelDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, PathHeader *path,
                                   PathModel *model, int32_t *recalculate) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!model) return Fail(stream);
  // Needed for gLegacyPathUnits, which are read below for old data. Within a path read the same
  // thread already holds the lock.
  PathReadLockHolder lock;
  const int64_t v = Version(stream);
  BeginReadStreamGroup(stream, key);
  ReadLimitMode(stream, u"LimitSteeringMode", &model->LimitSteeringMode);
  if (v >= kLockRatePercentFrom) {
    ReadPercentFromStream(stream, u"LimitSteeringLockRatePercent", &model->LimitSteeringLockRatePercent);
  } else {
    model->LimitSteeringLockRatePercent = kDefaultLockRatePercent;
    // Bit 0x8 is cleared together with setting the default rate, as these data hold no lock rate
    // that it could refer to: a mode of 0xB becomes 0x3.
    model->LimitSteeringMode &= ~0x8u;
  }
  ReadPercentFromStream(stream, u"LimitSteeringPercent", &model->LimitSteeringPercent);
  if (v >= kCalculatedSteeringFrom) {
    ReadAngleFromStream(stream, u"LimitSteeringAngle", &model->LimitSteeringAngle);
    ReadLengthFromStream(stream, u"LimitSteeringRadius", &model->LimitSteeringRadius);
    ReadLongFromStream(stream, u"LimitSteeringRadiusBasis", &model->LimitSteeringRadiusBasis);
  }
  // Both ends are included: versions 305 and 392 have this long, 304 and 393 do not. It is
  // separate from the "Dummy" that ReadLimitMode takes next.
  if (v >= kPathUnitsInModelFrom && v <= kModelDynamicsFrom) ReadLongFromStream(stream, u"Dummy", nullptr);
  ReadLimitMode(stream, u"LimitArticMode", &model->LimitArticMode);
  ReadPercentFromStream(stream, u"LimitArticPercent", &model->LimitArticPercent);
  if (v >= kCalculatedSteeringFrom) ReadAngleFromStream(stream, u"LimitArticAngle", &model->LimitArticAngle);
  ReadLongFromStream(stream, u"StorageInterval", &model->StorageInterval);
  ReadLongFromStream(stream, u"MaxDriveToError", &model->MaxDriveToError);
  ReadLengthFromStream(stream, u"MaxPathSectionLength", &model->MaxPathSectionLength);
  if (v >= kModesWithoutDummyFrom) ReadAngleFromStream(stream, u"MaxOverturnAngle", &model->MaxOverturnAngle);
  for (int32_t d = 0; d < 2; ++d) {
    SteeringAndPathUnitOffsetDetails &s = model->SteeringAndPathUnitOffset[d];
    BeginReadStreamElement(stream, u"SteeringAndPathUnitOffset", d);
    ReadLongFromStream(stream, u"SelectedMode", &s.SelectedMode);
    ReadDoubleFromStream(stream, u"SpeedInUnits", &s.SpeedInUnits);
    ReadUnitFromStream(stream, u"SpeedUnits", &s.SpeedUnits);
    ReadDoubleFromStream(stream, u"LtoLDistanceInUnits", &s.LtoLDistanceInUnits);
    ReadUnitFromStream(stream, u"LtoLUnits", &s.LtoLUnits);
    if (v >= kPathUnitsInModelFrom) {
      ReadLongFromStream(stream, u"PathUnitOffsetType", &model->PathUnitOffsetType[d]);
      ReadLongFromStream(stream, u"PathUnitNumber", &model->PathUnitNumber[d]);
      ReadLengthFromStream(stream, u"PathUnitOffsetX", &model->PathUnitOffsetX[d]);
      ReadLengthFromStream(stream, u"PathUnitOffsetY", &model->PathUnitOffsetY[d]);
      ReadLengthFromStream(stream, u"PathUnitOffsetZ", &model->PathUnitOffsetZ[d]);
    } else {
      // The values were put aside by ReadGraphicDetailsFromStream earlier in the same path read.
      // Each model of the path receives the same copy, since old data had one set per path.
      const LegacyPathUnit &legacy = gLegacyPathUnits[d];
      model->PathUnitOffsetType[d] = legacy.PathUnitOffsetType;
      model->PathUnitNumber[d] = legacy.PathUnitNumber;
      model->PathUnitOffsetX[d] = legacy.PathUnitOffsetX;
      model->PathUnitOffsetY[d] = legacy.PathUnitOffsetY;
      model->PathUnitOffsetZ[d] = legacy.PathUnitOffsetZ;
    }
    if (v >= kPointAnglesFrom) {
      ReadLengthFromStream(stream, u"PathUnitOffsetLeft", &model->PathUnitOffsetLeft[d]);
      ReadLengthFromStream(stream, u"PathUnitOffsetRight", &model->PathUnitOffsetRight[d]);
      ReadLongFromStream(stream, u"PathUnitOffsetDirection", &model->PathUnitOffsetDirection[d]);
      ReadLongFromStream(stream, u"PathUnitOffsetTypePosition", &model->PathUnitOffsetTypePosition[d]);
    } else {
      model->PathUnitOffsetLeft[d] = model->PathUnitOffsetRight[d] = 0;
      model->PathUnitOffsetDirection[d] = model->PathUnitOffsetTypePosition[d] = 0;
    }
    EndReadStreamElement(stream, u"SteeringAndPathUnitOffset", d);
  }
  if (v >= kModelDynamicsFrom) {
    ReadLongFromStream(stream, u"LimitForDynamics", &model->LimitForDynamics);
    ReadLongFromStream(stream, u"DynamicsReference", &model->DynamicsReference);
    ReadLongFromStream(stream, u"DynamicsContext", &model->DynamicsContext);
    ReadU32(stream, u"DynamicsFlags", &model->DynamicsFlags);
    ReadFactorFromStream(stream, u"DynamicsSideFrictionFactor", &model->DynamicsSideFrictionFactor);
    ReadLengthFromStream(stream, u"DynamicsSuperElevation", &model->DynamicsSuperElevation);
    ReadSpeedFromStream(stream, u"DynamicsMinSpeed", &model->DynamicsMinSpeed);
    ReadLengthFromStream(stream, u"DynamicsMinRadius", &model->DynamicsMinRadius);
    ReadLengthFromStream(stream, u"DynamicsRadiusOffset", &model->DynamicsRadiusOffset);
  }
  // The two arrays pair each flag word with its stored name by index, in the order of the writer.
  uint32_t *overrides[5] = {&model->OneOffOverrideFlags, &model->NonDirectionalOverrideFlags,
                            &model->DirectionalOverrideFlags, &model->ForwardOverrideFlags,
                            &model->ReverseOverrideFlags};
  const char16_t *overrideNames[5] = {u"OneOffOverrideFlags", u"NonDirectionalOverrideFlags",
                                      u"DirectionalOverrideFlags", u"ForwardOverrideFlags", u"ReverseOverrideFlags"};
  for (int32_t i = 0; i < 5; ++i) {
    if (v >= kOverrideFlagsFrom) ReadU32(stream, overrideNames[i], overrides[i]);
    else *overrides[i] = 0;
  }
  if (v >= kParkedUnitsFrom) ReadLongFromStream(stream, u"FirstParckedUnit", &model->FirstParckedUnit);
  else model->FirstParckedUnit = 0;
  // Data before 92200 with a speed in unit 31 or 33 mark the path, provided the mode is 1 and the
  // speed is not 0. One matching direction in one model is enough, and the flag is not reset here.
  if (path && v < kLockRatePercentFrom && Ok(stream->Status)) {
    for (const SteeringAndPathUnitOffsetDetails &s : model->SteeringAndPathUnitOffset) {
      const uint32_t unit = s.SpeedUnits ? s.SpeedUnits->UnitID : 0;
      if (s.SelectedMode == 1 && s.SpeedInUnits != 0.0 && (unit == 31 || unit == 33)) path->OldSpeedUnitsFlag = 1;
    }
  }
  if (v < kPathUnitsInModelFrom) {
    // There is nothing to read in this case; the values are calculated after the read by
    // ReadPathDetailsFromStream.
    if (recalculate) *recalculate = 1;
  } else {
    int32_t flag = 0;
    ReadLongFromStream(stream, u"Flag", &flag);
    // A path cannot work with a model that lacks its calculated values, so flag 0 is corrupt data
    // there. Without a path the flag is only consumed.
    if (Ok(stream->Status) && flag == 0 && path) Fail(stream);
    if (Ok(stream->Status) && flag != 0 && path) ReadCalculatedPart(stream, path, model);
  }
  EndReadStreamGroup(stream, key);
  return stream->Status;
}

int32_t WritePathPointToStream(WriteStreamDetails *stream, const char16_t *, PathHeader *path, PathPoint *point) {
  if (!Ok(stream->Status)) return stream->Status;
  // A missing point is no error: nothing is written and the result is good, so
  // WritePathDetailsToStream can pass the first point of a path that has none.
  if (!path || !point) return STREAM_OK;
  const int32_t n = PathUnitCount(path);
  // The units fix the size of the record. The reader refuses a point under the same condition.
  if (n < 1) return stream->Status = STREAM_Error;
  UnitLocation *units = PathPointUnits(point);
  WriteLongToStream(stream, u"ObjectType", STRUCTID_PathPoint);
  WriteLongToStream(stream, u"StatusFlags", int32_t(point->StatusFlags));
  WriteDistanceToStream(stream, u"StepLengthInDU", point->StepLengthInDU);
  WriteDoubleToStream(stream, u"PhysicalSteeringAngle", point->PhysicalSteeringAngle);
  WriteDoubleToStream(stream, u"VirtualSteeringAngle", point->VirtualSteeringAngle);
  WriteDoubleToStream(stream, u"VirtualSecondarySteeringAngle", point->VirtualSecondarySteeringAngle);
  WriteDistanceToStream(stream, u"DistanceFromStartofPathInDU", point->DistanceFromStartofPathInDU);
  WriteLongToStream(stream, u"DriveModeUsed", point->DriveModeUsed);
  WriteLongToStream(stream, u"SavedSectionFlags", int32_t(point->SavedSectionFlags));
  // Later points do without the two locations, as the reader calculates them. The reader judges by
  // its list being empty, so the first point of the path must also be the first one written.
  if (point == FirstPoint(path)) {
    WritePointToStream(stream, u"Location", &point->FrontPathLocationPoint);
    WritePointToStream(stream, u"Location", &point->RearPathLocationPoint);
  }
  for (int32_t k = 0; k < n; ++k) {
    const UnitLocation &u = units[k];
    WriteDoubleToStream(stream, u"Angle", u.Angle);
    WriteDistanceToStream(stream, u"EFCutInPtOffset", u.EFCutInPtOffset);
    // Conditional in the same way as in ReadPoint: a missing angle is not marked in the data but
    // follows from the classification in the vehicle block.
    if (FrontBogie(path, k)) WriteDoubleToStream(stream, u"FrontBogieAngle", u.FrontBogieAngle);
    if (RearBogie(path, k)) WriteDoubleToStream(stream, u"RearBogieAngle", u.RearBogieAngle);
    if (path->VerticalClearance)
      for (double h : u.AxleHeightAdjustment) WriteDistanceToStream(stream, u"AxleHeightAdjustment", h);
    // One absolute position per point is enough, because the reader rebuilds the others from the
    // angles and cut-in offsets stored for each unit.
    if (k == 0) WritePointToStream(stream, u"Point", &u.Point);
  }
  return stream->Status;
}

// ---- Graphics ---------------------------------------------------------------------------------------------

int32_t WriteGraphicDetailsToStream(WriteStreamDetails *stream, const char16_t *key, PathGraphicDetails *g) {
  if (!Ok(stream->Status)) return stream->Status;
  // Unlike a missing point, missing graphics are an error, because the block has a fixed place in
  // the record and cannot be left out.
  if (!g) return stream->Status = STREAM_Error;
  BeginWriteStreamGroup(stream, key);
  WriteLongToStream(stream, u"ZOrder", g->ZOrder);
  WriteLongToStream(stream, u"Flags", int32_t(g->Flags));
  WritesCharToStream(stream, u"LayerName", g->LayerName);
  WriteReportFlagsToStream(stream, u"PathAttributes", &g->PathAttributes);
  WriteReportFlagsToStream(stream, u"ErroredPathAttributes", &g->ErroredPathAttributes);
  WriteReportFlagsToStream(stream, u"WarningSymbolAttributes", &g->WarningSymbolAttributes);
  WriteLengthToStream(stream, u"WarningSymbolHeight", g->WarningSymbolHeight);
  WriteReportFlagsToStream(stream, u"PathMaximumAttributes", &g->PathMaximumAttributes);
  WriteLengthToStream(stream, u"PathMaximumTextHeight", g->PathMaximumTextHeight);
  WriteLengthToStream(stream, u"PathMaximumArrowHeight", g->PathMaximumArrowHeight);
  WriteLengthToStream(stream, u"PathMaximumMaxRadiusLineLength", g->PathMaximumMaxRadiusLineLength);
  WriteReportFlagsToStream(stream, u"TowLineAttributes", &g->TowLineAttributes);
  WriteReportFlagsToStream(stream, u"SectionMarkerAttributes", &g->SectionMarkerAttributes);
  WriteReportFlagsToStream(stream, u"ModelMarkerAttributes", &g->ModelMarkerAttributes);
  WriteReportFlagsToStream(stream, u"NoseAttributes", &g->NoseAttributes);
  EndWriteStreamGroup(stream, key);
  return stream->Status;
}

// Reads the graphics block and, for data before 305, collects the path units on the way. The
// settings supply the line types against which attributes are matched; with null settings there
// are none.
int32_t ReadGraphicDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, PathGraphicDetails *g,
                                     DrawingSettings *settings) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!g) return Fail(stream);
  // The legacy path units are written below, so the lock is taken here too, for a call from
  // outside a path read.
  PathReadLockHolder lock;
  const int64_t v = Version(stream);
  LinkedList *lineTypes = LineTypesOf(settings);
  BeginReadStreamGroup(stream, key);
  // The type of each attribute is not taken from the data; it is set on the record first, and the
  // attributes are then read into it.
  SetPathGraphicsAttribTypeFlags(g);
  if (v >= kParkedUnitsFrom) ReadLongFromStream(stream, u"ZOrder", &g->ZOrder);
  ReadU32(stream, u"Flags", &g->Flags);
  if (v < kPathUnitsInModelFrom) {
    // Both directions stand here one after the other, each with four location values that are
    // dropped: such paths have their model values calculated anew after the read.
    for (LegacyPathUnit &legacy : gLegacyPathUnits) {
      ReadLongFromStream(stream, u"PathUnitNumber", &legacy.PathUnitNumber);
      ReadLongFromStream(stream, u"PathUnitOffsetType", &legacy.PathUnitOffsetType);
      ReadLengthFromStream(stream, u"PathUnitOffsetX", &legacy.PathUnitOffsetX);
      ReadLengthFromStream(stream, u"PathUnitOffsetY", &legacy.PathUnitOffsetY);
      ReadLengthFromStream(stream, u"PathUnitOffsetZ", &legacy.PathUnitOffsetZ);
      ReadDistanceFromStream(stream, u"PathLocationPointLength", nullptr);
      ReadDoubleFromStream(stream, u"PathLocationPointXYAngle", nullptr);
      ReadDoubleFromStream(stream, u"PathLocationPointXZAngle", nullptr);
      ReadDoubleFromStream(stream, u"PathLocationPointYZAngle", nullptr);
    }
  }
  ReadsCharFromStream(stream, u"LayerName", &g->LayerName);
  ReadReportFlagsFromStream(stream, u"PathAttributes", &g->PathAttributes, lineTypes);
  ReadReportFlagsFromStream(stream, u"ErroredPathAttributes", &g->ErroredPathAttributes, lineTypes);
  if (v >= kParkedUnitsFrom) {
    ReadReportFlagsFromStream(stream, u"WarningSymbolAttributes", &g->WarningSymbolAttributes, lineTypes);
    ReadLengthFromStream(stream, u"WarningSymbolHeight", &g->WarningSymbolHeight);
    ReadReportFlagsFromStream(stream, u"PathMaximumAttributes", &g->PathMaximumAttributes, lineTypes);
    ReadLengthFromStream(stream, u"PathMaximumTextHeight", &g->PathMaximumTextHeight);
    ReadLengthFromStream(stream, u"PathMaximumArrowHeight", &g->PathMaximumArrowHeight);
    ReadLengthFromStream(stream, u"PathMaximumMaxRadiusLineLength", &g->PathMaximumMaxRadiusLineLength);
  }
  ReadReportFlagsFromStream(stream, u"TowLineAttributes", &g->TowLineAttributes, lineTypes);
  ReadReportFlagsFromStream(stream, u"SectionMarkerAttributes", &g->SectionMarkerAttributes, lineTypes);
  ReadReportFlagsFromStream(stream, u"ModelMarkerAttributes", &g->ModelMarkerAttributes, lineTypes);
  ReadReportFlagsFromStream(stream, u"NoseAttributes", &g->NoseAttributes, lineTypes);
  // Symbols and maximum marks did not exist before 80300. They take the line types of the path,
  // for both attributes of the set, so this has to follow the reading of PathAttributes.
  if (v < kParkedUnitsFrom) {
    for (int32_t i = 0; i < 2; ++i) {
      g->WarningSymbolAttributes.Attribute[i].LineType = g->PathAttributes.Attribute[i].LineType;
      g->PathMaximumAttributes.Attribute[i].LineType = g->PathAttributes.Attribute[i].LineType;
    }
  }
  if (v < kModesWithoutDummyFrom) {
    g->TowLineAttributes.ReportFlags |= 0x200;
    g->PathAttributes.ReportFlags |= 0x200;
    g->NoseAttributes.ReportFlags |= 0x100;
    // Bit 0x1 set leads to 0x100 being added; bit 0x1 clear leads to 0x1 being set instead. With
    // the 0x200 from above, stored flags of 0x1 become 0x301 and flags of 0 become 0x201.
    g->TowLineAttributes.ReportFlags |= (g->TowLineAttributes.ReportFlags & 0x1) ? 0x100 : 0x1;
  }
  EndReadStreamGroup(stream, key);
  return stream->Status;
}

// ---- Reports ----------------------------------------------------------------------------------------------

int32_t WriteSubReportDetailsToStream(WriteStreamDetails *stream, const char16_t *, SubReport_Header *s) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!s) return stream->Status = STREAM_Error;
  const int32_t kind = SubReportKind(s);
  // A kind without a stored form is passed over quietly and the status stays good, so a report may
  // contain such sub-reports in memory.
  if (!IsStoredKind(kind)) return stream->Status;
  // In JSON the name of the surrounding array already tells the kind, so only the sequential form
  // needs the tag.
  if (!stream->IsJson) WriteLongToStream(stream, u"SubObjectType", kind);
  // Must stay ahead of the common fields: ReadOneSubReport takes it before the record exists, and
  // the remaining fields are read into that record.
  if (HasShapeGroupType(kind)) WriteLongToStream(stream, u"ShapeGroupTypeID", s->ShapeGroupTypeID);
  WriteLongToStream(stream, u"ZOrder", s->ZOrder);
  WriteLongToStream(stream, u"Flags", int32_t(s->Flags));
  WriteLongToStream(stream, u"DiscreteOutlineFlags", int32_t(s->DiscreteOutlineFlags));
  // An offset of 0 in the list is left out, because 0 is the end mark and the reader would stop
  // there and take the rest for other fields.
  for (auto *o = static_cast<SubReportDiscreteOffset *>(s->DiscreteOffsets.Head); o; o = NextRecord(o))
    if (o->DiscreteOffset != 0) WriteLengthToStream(stream, u"DiscreteOffset", o->DiscreteOffset);
  WriteLengthToStream(stream, u"DiscreteOffset", 0);
  WriteReportFlagsToStream(stream, u"DiscreteOutlineAttributes", &s->DiscreteOutlineAttributes);
  WriteLongToStream(stream, u"SpacedOutlineFlags", int32_t(s->SpacedOutlineFlags));
  WriteLengthToStream(stream, u"SpacedOutlineNominalDistance", s->SpacedOutlineNominalDistance);
  WriteReportFlagsToStream(stream, u"SpacedOutlineAttributes", &s->SpacedOutlineAttributes);
  if (CarriesOutlineIDs(kind)) {
    const SubReportOutlineLists *lists = SubReportOutlines(s);
    WriteBoundedLongList(stream, u"OutlineOMID", lists->OutlineOMID, kOutlineListValues);
    WriteBoundedLongList(stream, u"DetailedOutlineOMID", lists->DetailedOutlineOMID, kOutlineListValues);
  }
  // Null for a kind without envelopes, whose data then go straight on to the fields of the kind.
  // The reader asks the same function, so both agree without a mark in the data.
  if (const SubReportEnvelopes *e = SubReportEnvelopeDetails(s)) {
    WriteLongToStream(stream, u"LociFlags", int32_t(e->LociFlags));
    WriteReportFlagsToStream(stream, u"LociAttributes", &e->LociAttributes);
    WriteLongToStream(stream, u"EnvelopeFlags", int32_t(e->EnvelopeFlags));
    WriteAngleToStream(stream, u"EnvelopeHatchAngle", e->EnvelopeHatchAngle);
    WriteFactorToStream(stream, u"EnvelopeHatchColourFactor", e->EnvelopeHatchColourFactor);
    WriteLengthToStream(stream, u"EnvelopeHatchSpacing", e->EnvelopeHatchSpacing);
    WriteReportFlagsToStream(stream, u"EnvelopeAttributes", &e->EnvelopeAttributes);
    WriteLengthToStream(stream, u"EnvelopeOffset1", e->EnvelopeOffset1);
    WriteLongToStream(stream, u"EnvelopeOffset1Flags", int32_t(e->EnvelopeOffset1Flags));
    WriteAngleToStream(stream, u"EnvelopeOffset1HatchAngle", e->EnvelopeOffset1HatchAngle);
    WriteFactorToStream(stream, u"EnvelopeOffset1HatchColourFactor", e->EnvelopeOffset1HatchColourFactor);
    WriteLengthToStream(stream, u"EnvelopeOffset1HatchSpacing", e->EnvelopeOffset1HatchSpacing);
    WriteReportFlagsToStream(stream, u"EnvelopeOffset1Attributes", &e->EnvelopeOffset1Attributes);
    WriteLengthToStream(stream, u"EnvelopeOffset2", e->EnvelopeOffset2);
    WriteLongToStream(stream, u"EnvelopeOffset2Flags", int32_t(e->EnvelopeOffset2Flags));
    WriteAngleToStream(stream, u"EnvelopeOffset2HatchAngle", e->EnvelopeOffset2HatchAngle);
    WriteFactorToStream(stream, u"EnvelopeOffset2HatchColourFactor", e->EnvelopeOffset2HatchColourFactor);
    WriteLengthToStream(stream, u"EnvelopeOffset2HatchSpacing", e->EnvelopeOffset2HatchSpacing);
    WriteReportFlagsToStream(stream, u"EnvelopeOffset2Attributes", &e->EnvelopeOffset2Attributes);
  }
  switch (kind) {
    case STRUCTID_SubReport_ServiceReport: {
      // The kinds share their leading header, so the pointer to the header is the pointer to the
      // whole record. The kind tested by the switch is what makes the cast right.
      auto *r = reinterpret_cast<SubReport_ServiceReport *>(s);
      WriteLongToStream(stream, u"ObjectAttribTypeID", r->ObjectAttribTypeID);
      WriteLongToStream(stream, u"AttribFlags", r->AttribFlags);
      WriteLengthToStream(stream, u"MinCircleRadius", r->MinCircleRadius);
      WriteLengthToStream(stream, u"MaxCircleRadius", r->MaxCircleRadius);
      break;
    }
    case STRUCTID_SubReport_SafetyBox: {
      auto *r = reinterpret_cast<SubReport_SafetyBox *>(s);
      WriteLengthToStream(stream, u"NoseOffest", r->NoseOffest);
      WriteLengthToStream(stream, u"TailOffest", r->TailOffest);
      WriteLengthToStream(stream, u"CabinOffest", r->CabinOffest);
      WriteLengthToStream(stream, u"WingOffest", r->WingOffest);
      WriteLengthToStream(stream, u"WingTipOffest", r->WingTipOffest);
      break;
    }
    case STRUCTID_SubReport_SightLines: {
      auto *r = reinterpret_cast<SubReport_SightLines *>(s);
      WriteLongToStream(stream, u"DisplayFlags", r->DisplayFlags);
      WriteLengthToStream(stream, u"AdditionalOffset", r->AdditionalOffset);
      // A fixed 0 holds the place of a value that the reader skips; leaving it out would shift the
      // two travel distances.
      WriteLongToStream(stream, u"Dummy", 0);
      WriteLengthToStream(stream, u"ForwardsTravelDistance", r->ForwardsTravelDistance);
      WriteLengthToStream(stream, u"ReverseTravelDistance", r->ReverseTravelDistance);
      WriteLongToStream(stream, u"ReactionTime", r->ReactionTime);
      WriteLongToStream(stream, u"StopRate", r->StopRate);
      break;
    }
    case STRUCTID_SubReport_Text: {
      auto *r = reinterpret_cast<SubReport_Text *>(s);
      WritesCharToStream(stream, u"DiscreteOutlineLabel", r->DiscreteOutlineLabel);
      WritesCharToStream(stream, u"SpacedOutlineLabel", r->SpacedOutlineLabel);
      break;
    }
    case STRUCTID_SubReport_Profile: {
      auto *r = reinterpret_cast<SubReport_Profile *>(s);
      WritePointToStream(stream, u"BasePoint", &r->BasePoint);
      WriteDoubleToStream(stream, u"Rotation", r->Rotation);
      WriteDoubleToStream(stream, u"Scale", r->Scale);
      WriteLengthToStream(stream, u"DetailsTextHeight", r->DetailsTextHeight);
      WriteLengthToStream(stream, u"DimentionTextHeight", r->DimentionTextHeight);
      WriteLongToStream(stream, u"DisplayFlags", r->DisplayFlags);
      break;
    }
    case STRUCTID_SubReport_SteeringGraph: {
      auto *r = reinterpret_cast<SubReport_SteeringGraph *>(s);
      WritePointToStream(stream, u"BasePoint", &r->BasePoint);
      WriteDoubleToStream(stream, u"Rotation", r->Rotation);
      WriteDoubleToStream(stream, u"ScaleX", r->ScaleX);
      WriteDoubleToStream(stream, u"ScaleY", r->ScaleY);
      WriteDistanceToStream(stream, u"Height", r->Height);
      WriteDistanceToStream(stream, u"Width", r->Width);
      WriteLengthToStream(stream, u"DetailsTextHeight", r->DetailsTextHeight);
      WriteLengthToStream(stream, u"DimentionTextHeight", r->DimentionTextHeight);
      WriteLongToStream(stream, u"DisplayFlags", int32_t(r->DisplayFlags));
      WriteLongToStream(stream, u"GraphDataFlags", int32_t(r->GraphDataFlags));
      WriteLengthToStream(stream, u"AngleGridSpacing", r->AngleGridSpacing);
      WriteLengthToStream(stream, u"DistanceGridSpacing", r->DistanceGridSpacing);
      WritesCharToStream(stream, u"Title", r->Title);
      WritesCharToStream(stream, u"Footer", r->Footer);
      WritesCharToStream(stream, u"Notes", r->Notes);
      for (const auto &f : kGraphAttribsBefore) WriteStyleAttribToStream(stream, f.Name, &(r->*f.Member));
      // The secondary attributes stand between the two other groups, and the reader walks the
      // three tables in the same sequence.
      for (const auto &f : kGraphSecondaryAttribs) WriteStyleAttribToStream(stream, f.Name, &(r->*f.Member));
      for (const auto &f : kGraphAttribsAfter) WriteStyleAttribToStream(stream, f.Name, &(r->*f.Member));
      break;
    }
    default: break;
  }
  return stream->Status;
}

// Fills a sub-report that CreateSubReport has just made, so the kind is known and its type tag and
// shape group are already consumed. The path is needed only as a yes or no here: without one,
// older steering graphs get additional display flags.
int32_t ReadSubReportDetailsFromStream(ReadStreamDetails *stream, const char16_t *, SubReport_Header *s,
                                       DrawingSettings *settings, PathHeader *path) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!s) return Fail(stream);
  const int64_t v = Version(stream);
  const int32_t kind = SubReportKind(s);
  LinkedList *lineTypes = LineTypesOf(settings);
  if (v >= kParkedUnitsFrom) ReadLongFromStream(stream, u"ZOrder", &s->ZOrder);
  ReadU32(stream, u"Flags", &s->Flags);
  ReadU32(stream, u"DiscreteOutlineFlags", &s->DiscreteOutlineFlags);
  // Offsets up to the 0; data older than 88000 hold at most 100, and the value after the hundredth is
  // read and dropped whatever it is.
  for (int32_t taken = 0; Ok(stream->Status);) {
    int32_t offset = 0;
    ReadLengthFromStream(stream, u"DiscreteOffset", &offset);
    if (!Ok(stream->Status) || offset == 0) break;
    // An offset that is already in the list is dropped, so the list holds each value once. Stored
    // values 500, 1000, 500, 0 give two entries.
    bool known = false;
    for (auto *o = static_cast<SubReportDiscreteOffset *>(s->DiscreteOffsets.Head); o && !known; o = NextRecord(o))
      known = o->DiscreteOffset == offset;
    if (!known) {
      auto *o = static_cast<SubReportDiscreteOffset *>(
          ALLOCATE_RECORD(STRUCTID_SubReportDiscreteOffset, int32_t(sizeof(SubReportDiscreteOffset))));
      if (!o) {
        Fail(stream);
        break;
      }
      o->Header.Owner = s;
      o->DiscreteOffset = offset;
      AddToLList(o, &s->DiscreteOffsets);
    }
    // Repeated offsets count as well. After the hundredth value one more is consumed in these
    // data, so a full list of 100 and its closing value are both taken, and the loop ends without
    // waiting for a 0.
    if (v < kLegacyHeaderVersion && ++taken == kOldDiscreteOffsets) {
      ReadLengthFromStream(stream, u"DiscreteOffset", nullptr);
      break;
    }
  }
  // Sorted here, so the order in the data does not matter to users of the list.
  if (Ok(stream->Status)) SortSubReportDiscreteOffsetList(s);
  if (v < kSecondarySteeringFrom) {
    // The text is read into a temporary, which is freed at once; a text, unlike a number, is taken
    // into memory here and then dropped.
    sChar *dropped = nullptr;
    ReadsCharFromStream(stream, u"Dummy", &dropped);
    DropsChar(&dropped);
  }
  ReadReportFlagsFromStream(stream, u"DiscreteOutlineAttributes", &s->DiscreteOutlineAttributes, lineTypes);
  ReadU32(stream, u"SpacedOutlineFlags", &s->SpacedOutlineFlags);
  ReadLengthFromStream(stream, u"SpacedOutlineNominalDistance", &s->SpacedOutlineNominalDistance);
  ReadReportFlagsFromStream(stream, u"SpacedOutlineAttributes", &s->SpacedOutlineAttributes, lineTypes);
  if (CarriesOutlineIDs(kind)) {
    SubReportOutlineLists *lists = SubReportOutlines(s);
    // A profile has this list only from 420 on, while the two outline kinds have it in older data
    // too. The second list depends on the version alone.
    if (kind != STRUCTID_SubReport_Profile || v >= kTrailerFrom)
      ReadBoundedLongList(stream, u"OutlineOMID", lists->OutlineOMID, kOutlineListValues);
    if (v >= kDetailedOutlinesFrom)
      ReadBoundedLongList(stream, u"DetailedOutlineOMID", lists->DetailedOutlineOMID, kOutlineListValues);
  }
  if (SubReportEnvelopes *e = SubReportEnvelopeDetails(s)) {
    // The flags came with 420, whereas the attributes behind them are older and are read in any
    // case.
    if (v >= kTrailerFrom) ReadU32(stream, u"LociFlags", &e->LociFlags);
    ReadReportFlagsFromStream(stream, u"LociAttributes", &e->LociAttributes, lineTypes);
    ReadU32(stream, u"EnvelopeFlags", &e->EnvelopeFlags);
    ReadHatch(stream, u"EnvelopeHatchAngle", u"EnvelopeHatchColourFactor", u"EnvelopeHatchSpacing",
              &e->EnvelopeHatchAngle, &e->EnvelopeHatchColourFactor, &e->EnvelopeHatchSpacing);
    ReadReportFlagsFromStream(stream, u"EnvelopeAttributes", &e->EnvelopeAttributes, lineTypes);
    ReadLengthFromStream(stream, u"EnvelopeOffset1", &e->EnvelopeOffset1);
    ReadU32(stream, u"EnvelopeOffset1Flags", &e->EnvelopeOffset1Flags);
    ReadHatch(stream, u"EnvelopeOffset1HatchAngle", u"EnvelopeOffset1HatchColourFactor", u"EnvelopeOffset1HatchSpacing",
              &e->EnvelopeOffset1HatchAngle, &e->EnvelopeOffset1HatchColourFactor, &e->EnvelopeOffset1HatchSpacing);
    ReadReportFlagsFromStream(stream, u"EnvelopeOffset1Attributes", &e->EnvelopeOffset1Attributes, lineTypes);
    ReadLengthFromStream(stream, u"EnvelopeOffset2", &e->EnvelopeOffset2);
    ReadU32(stream, u"EnvelopeOffset2Flags", &e->EnvelopeOffset2Flags);
    ReadHatch(stream, u"EnvelopeOffset2HatchAngle", u"EnvelopeOffset2HatchColourFactor", u"EnvelopeOffset2HatchSpacing",
              &e->EnvelopeOffset2HatchAngle, &e->EnvelopeOffset2HatchColourFactor, &e->EnvelopeOffset2HatchSpacing);
    ReadReportFlagsFromStream(stream, u"EnvelopeOffset2Attributes", &e->EnvelopeOffset2Attributes, lineTypes);
  }
  switch (kind) {
    case STRUCTID_SubReport_ServiceReport: {
      auto *r = reinterpret_cast<SubReport_ServiceReport *>(s);
      ReadLongFromStream(stream, u"ObjectAttribTypeID", &r->ObjectAttribTypeID);
      ReadLongFromStream(stream, u"AttribFlags", &r->AttribFlags);
      ReadLengthFromStream(stream, u"MinCircleRadius", &r->MinCircleRadius);
      ReadLengthFromStream(stream, u"MaxCircleRadius", &r->MaxCircleRadius);
      break;
    }
    case STRUCTID_SubReport_SafetyBox: {
      auto *r = reinterpret_cast<SubReport_SafetyBox *>(s);
      ReadLengthFromStream(stream, u"NoseOffest", &r->NoseOffest);
      ReadLengthFromStream(stream, u"TailOffest", &r->TailOffest);
      ReadLengthFromStream(stream, u"CabinOffest", &r->CabinOffest);
      ReadLengthFromStream(stream, u"WingOffest", &r->WingOffest);
      ReadLengthFromStream(stream, u"WingTipOffest", &r->WingTipOffest);
      break;
    }
    case STRUCTID_SubReport_SightLines: {
      auto *r = reinterpret_cast<SubReport_SightLines *>(s);
      ReadLongFromStream(stream, u"DisplayFlags", &r->DisplayFlags);
      ReadLengthFromStream(stream, u"AdditionalOffset", &r->AdditionalOffset);
      ReadLongFromStream(stream, u"Dummy", nullptr);
      ReadLengthFromStream(stream, u"ForwardsTravelDistance", &r->ForwardsTravelDistance);
      ReadLengthFromStream(stream, u"ReverseTravelDistance", &r->ReverseTravelDistance);
      ReadLongFromStream(stream, u"ReactionTime", &r->ReactionTime);
      ReadLongFromStream(stream, u"StopRate", &r->StopRate);
      break;
    }
    case STRUCTID_SubReport_Text: {
      auto *r = reinterpret_cast<SubReport_Text *>(s);
      ReadsCharFromStream(stream, u"DiscreteOutlineLabel", &r->DiscreteOutlineLabel);
      ReadsCharFromStream(stream, u"SpacedOutlineLabel", &r->SpacedOutlineLabel);
      break;
    }
    case STRUCTID_SubReport_Profile: {
      auto *r = reinterpret_cast<SubReport_Profile *>(s);
      ReadPointFromStream(stream, u"BasePoint", &r->BasePoint);
      if (v >= kProfileRotationFrom) {
        ReadDoubleFromStream(stream, u"Rotation", &r->Rotation);
        ReadDoubleFromStream(stream, u"Scale", &r->Scale);
      } else {
        // Older profiles were drawn as they are: no rotation and full size. A scale left at 0
        // would make them vanish.
        r->Rotation = 0.0;
        r->Scale = 1.0;
      }
      ReadLengthFromStream(stream, u"DetailsTextHeight", &r->DetailsTextHeight);
      ReadLengthFromStream(stream, u"DimentionTextHeight", &r->DimentionTextHeight);
      ReadLongFromStream(stream, u"DisplayFlags", &r->DisplayFlags);
      break;
    }
    case STRUCTID_SubReport_SteeringGraph: {
      auto *r = reinterpret_cast<SubReport_SteeringGraph *>(s);
      ReadPointFromStream(stream, u"BasePoint", &r->BasePoint);
      ReadDoubleFromStream(stream, u"Rotation", &r->Rotation);
      ReadDoubleFromStream(stream, u"ScaleX", &r->ScaleX);
      ReadDoubleFromStream(stream, u"ScaleY", &r->ScaleY);
      ReadDistanceFromStream(stream, u"Height", &r->Height);
      ReadDistanceFromStream(stream, u"Width", &r->Width);
      ReadLengthFromStream(stream, u"DetailsTextHeight", &r->DetailsTextHeight);
      ReadLengthFromStream(stream, u"DimentionTextHeight", &r->DimentionTextHeight);
      ReadU32(stream, u"DisplayFlags", &r->DisplayFlags);
      // The three bits together are 0x1C0000. They are added only when the sub-report is read
      // without a path; a graph that belongs to a path keeps the flags it was stored with.
      if (Ok(stream->Status) && v < kSecondarySteeringFrom && !path) r->DisplayFlags |= 0x40000 | 0x80000 | 0x100000;
      ReadU32(stream, u"GraphDataFlags", &r->GraphDataFlags);
      ReadLengthFromStream(stream, u"AngleGridSpacing", &r->AngleGridSpacing);
      ReadLengthFromStream(stream, u"DistanceGridSpacing", &r->DistanceGridSpacing);
      ReadsCharFromStream(stream, u"Title", &r->Title);
      ReadsCharFromStream(stream, u"Footer", &r->Footer);
      ReadsCharFromStream(stream, u"Notes", &r->Notes);
      for (const auto &f : kGraphAttribsBefore) ReadStyleAttribFromStream(stream, f.Name, &(r->*f.Member), lineTypes);
      // For older data the two attributes are copied from the grid and the axis. This works
      // because the first table, which contains both sources, has been read just before, and
      // because CopyStyleAttrib leaves the type of the destination alone.
      if (v >= kSecondarySteeringFrom) {
        for (const auto &f : kGraphSecondaryAttribs)
          ReadStyleAttribFromStream(stream, f.Name, &(r->*f.Member), lineTypes);
      } else if (Ok(stream->Status)) {
        CopyStyleAttrib(&r->SecondarySteeringAttribs, &r->GridAttribs);
        CopyStyleAttrib(&r->LinkedSteeringAttribs, &r->AxisAttribs);
      }
      for (const auto &f : kGraphAttribsAfter) ReadStyleAttribFromStream(stream, f.Name, &(r->*f.Member), lineTypes);
      break;
    }
    default: break;
  }
  return stream->Status;
}

int32_t WriteMainReportDetailsToStream(WriteStreamDetails *stream, const char16_t *key, MainReport *report) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!report) return stream->Status = STREAM_Error;
  BeginWriteStreamGroup(stream, key);
  WriteLongToStream(stream, u"ReportNumber", report->ReportNumber);
  WriteLongToStream(stream, u"ZOrder", report->ZOrder);
  WriteLongToStream(stream, u"Flags", int32_t(report->Flags));
  WritesCharToStream(stream, u"UserLayerName", report->UserLayerName);
  WritesCharToStream(stream, u"Title", report->Title);
  WritesCharToStream(stream, u"Notes", report->Notes);
  // The two forms differ in order: JSON groups the sub-reports by kind in a fixed sequence, while
  // the sequential form keeps the order of the list and tags each one.
  if (stream->IsJson) {
    // The list is walked once per kind. A sub-report whose kind is missing from this table would
    // not appear in JSON, so a new stored kind has to be added there too.
    for (int32_t kind : kJsonSubReportOrder) {
      char16_t name[kStreamSectionNameChars];
      GetStreamSectionName(kind, name, kStreamSectionNameChars);
      for (auto *s = static_cast<SubReport_Header *>(report->SubReports.Head); s; s = NextRecord(s)) {
        if (SubReportKind(s) != kind) continue;
        BeginWriteStreamArray(stream, name, true);
        WriteSubReportDetailsToStream(stream, name, s);
        EndWriteStreamArray(stream, name, true);
      }
    }
  } else {
    for (auto *s = static_cast<SubReport_Header *>(report->SubReports.Head); s; s = NextRecord(s))
      WriteSubReportDetailsToStream(stream, key, s);
    // Ends the list for the reader, which takes a kind of 0 as the end. It is written for a report
    // without sub-reports as well.
    WriteLongToStream(stream, u"SubObjectType", 0);
  }
  EndWriteStreamGroup(stream, key);
  return stream->Status;
}

namespace {

// Makes the sub-report of kind (the shape-group type read first for 506 and 507) and reads it.
void ReadOneSubReport(ReadStreamDetails *stream, const char16_t *key, int32_t kind, MainReport *report,
                      DrawingSettings *settings, PathHeader *path) {
  // Refusing an unknown kind is necessary, since the length of its data is not known and there is
  // no way to step over it.
  if (!IsStoredKind(kind)) {
    Fail(stream);
    return;
  }
  int32_t shapeGroupType = 0;
  if (HasShapeGroupType(kind)) ReadLongFromStream(stream, u"ShapeGroupTypeID", &shapeGroupType);
  if (!Ok(stream->Status)) return;
  // The record is made inside the report before its fields are read, so after a failure it is
  // released together with the report.
  SubReport_Header *s = CreateSubReport(report, kind, shapeGroupType);
  if (!s) {
    Fail(stream);
    return;
  }
  ReadSubReportDetailsFromStream(stream, key, s, settings, path);
}

}  // namespace

// Reads a main report into an existing record and replaces its sub-reports. Afterwards kinds that
// the data lacked are added, so that a report from older data has the full set. Settings and path
// are passed on to each sub-report.
int32_t ReadMainReportDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, MainReport *report,
                                        DrawingSettings *settings, PathHeader *path) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!report) return Fail(stream);
  const int64_t v = Version(stream);
  BeginReadStreamGroup(stream, key);
  ReadLongFromStream(stream, u"ReportNumber", &report->ReportNumber);
  if (v >= kParkedUnitsFrom) ReadLongFromStream(stream, u"ZOrder", &report->ZOrder);
  ReadU32(stream, u"Flags", &report->Flags);
  ReadsCharFromStream(stream, u"UserLayerName", &report->UserLayerName);
  ReadsCharFromStream(stream, u"Title", &report->Title);
  ReadsCharFromStream(stream, u"Notes", &report->Notes);
  // A new report has none, but a record that is read a second time does; without this the old
  // sub-reports would stay beside the new ones.
  while (report->SubReports.Head) {
    auto *s = static_cast<SubReport_Header *>(report->SubReports.Head);
    ReleaseSubReport(&s);
  }
  if (stream->IsJson) {
    // Visits the sections in the given order, which is the writer's, and within a section element
    // by element. It delivers the kind, which takes the place of the tag in the sequential form.
    StreamSectionIterator sections(stream, kJsonSubReportOrder, int32_t(std::size(kJsonSubReportOrder)));
    char16_t name[kStreamSectionNameChars];
    int32_t kind = 0;
    for (int32_t index = sections.Next(stream, name, kStreamSectionNameChars, &kind);
         index >= 0 && Ok(stream->Status); index = sections.Next(stream, name, kStreamSectionNameChars, &kind)) {
      BeginReadStreamElement(stream, name, index);
      ReadOneSubReport(stream, name, kind, report, settings, path);
      EndReadStreamElement(stream, name, index);
    }
  } else {
    int32_t kind = 0;
    ReadLongFromStream(stream, u"SubObjectType", &kind);
    while (Ok(stream->Status) && kind != 0) {
      ReadOneSubReport(stream, key, kind, report, settings, path);
      // Reset before the read, so that a read which delivers nothing ends the loop and does not
      // repeat the last kind.
      kind = 0;
      ReadLongFromStream(stream, u"SubObjectType", &kind);
    }
  }
  EndReadStreamGroup(stream, key);
  // Completing the report is not part of reading it: a refusal (a path without a vehicle to fit the
  // report to) leaves the report as read.
  if (Ok(stream->Status)) AddMissingSubReports(settings, path, report);
  return stream->Status;
}

// Frees what the attribute sets own and then the record itself. A null pointer is allowed.
// ReadOldReport calls it after a failed read too, when some of the sets may still be empty.
void ReleaseOldReport(ReportDetails *old) {
  if (!old) return;
  // The record has no list of its sets, so they are named one by one. A set that is read but not
  // named here would keep its layer names after the record is gone.
  ReportAttribDetails *sets[] = {&old->ChassisAttributes, &old->SpacedChassisAttributes, &old->TracksAttributes,
                                 &old->TrackEnvelopeAttributes, &old->TrackEnvelopeOffset1Attributes,
                                 &old->TrackEnvelopeOffset2Attributes, &old->BodyAttributes,
                                 &old->SpacedBodyAttributes, &old->LociAttributes, &old->EnvelopeAttributes,
                                 &old->EnvelopeOffset1Attributes, &old->EnvelopeOffset2Attributes,
                                 &old->SymbolAttributes, &old->SpacedSymbolAttributes};
  for (ReportAttribDetails *set : sets) FreeReportAttrib(*set);
  RELEASE_RECORD(old);
}

// Reads the old report form in its stored order into a plain record with fixed-size texts and
// lists. There is no writer for it. The record is not attached to a path; its content is carried
// over afterwards by CopyOldReportToMainReport.
int32_t ReadReportDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, ReportDetails *r,
                                    DrawingSettings *settings) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!r) return Fail(stream);
  const int64_t v = Version(stream);
  LinkedList *lineTypes = LineTypesOf(settings);
  constexpr int64_t kOldReportListsFrom = 301;
  constexpr int64_t kOldReportTextsBefore = 303;
  ReadLongFromStream(stream, u"ReportNumber", &r->ReportNumber);
  ReadU32(stream, u"Flags", &r->Flags);
  // Three texts without a place in the record; they are read under the record key and dropped, in
  // data up to version 302.
  if (v < kOldReportTextsBefore) {
    for (int32_t i = 0; i < 3; ++i) {
      sChar *dropped = nullptr;
      ReadsCharFromStream(stream, key, &dropped);
      DropsChar(&dropped);
    }
  }
  ReadStringFromStream(stream, u"UserLayerName", r->UserLayerName, kOldReportTextChars);
  ReadStringFromStream(stream, u"Title", r->Title, kOldReportTextChars);
  ReadStringFromStream(stream, u"Notes", r->Notes, kOldReportTextChars);
  // Stops at a 0 or when the list is full, so the capacity given here is also part of the stored
  // form: a full list has no 0 behind it.
  ReadBoundedLongList(stream, u"ChassisUnitNumber", r->ChassisUnitNumber, kOldReportIDCapacity);
  ReadU32(stream, u"ChassisCommonFlags", &r->ChassisCommonFlags);
  ReadU32(stream, u"ChassisFlags", &r->ChassisFlags);
  // The offset lists (and their texts) of data from 301 on; older data have empty ones.
  auto offsets = [&](const char16_t *listName, int32_t *list, const char16_t *textName, char16_t *text) {
    // In data before 301 neither the list nor the text is there, so nothing is consumed. The 0 in
    // the first place makes both count as empty.
    if (v >= kOldReportListsFrom) {
      ReadBoundedLongList(stream, listName, list, kOldReportOffsetCapacity);
      ReadStringFromStream(stream, textName, text, kOldReportTextChars);
    } else {
      list[0] = 0;
      text[0] = 0;
    }
  };
  // An offset line: the offset, "<name>Flags" and "<name>Attributes".
  auto offsetLine = [&](const std::u16string &name, int32_t *offset, uint32_t *flags, ReportAttribDetails *attributes) {
    // The names of the two other fields are formed from the first: "EnvelopeOffset1" leads to
    // "EnvelopeOffset1Flags" and "EnvelopeOffset1Attributes". The strings are temporaries and live
    // until the call they are passed to has returned.
    ReadLongFromStream(stream, name.c_str(), offset);
    ReadU32(stream, (name + u"Flags").c_str(), flags);
    ReadReportFlagsFromStream(stream, (name + u"Attributes").c_str(), attributes, lineTypes);
  };
  // Between the flags and the attributes, as for the body and the symbols further down; the three
  // groups follow one pattern but differ in the fields around it.
  offsets(u"ChassisOffsets", r->ChassisOffsets, u"ChassisOffsetsText", r->ChassisOffsetsText);
  ReadReportFlagsFromStream(stream, u"ChassisAttributes", &r->ChassisAttributes, lineTypes);
  ReadLongFromStream(stream, u"SpacedChassisNominalDistance", &r->SpacedChassisNominalDistance);
  ReadReportFlagsFromStream(stream, u"SpacedChassisAttributes", &r->SpacedChassisAttributes, lineTypes);
  ReadReportFlagsFromStream(stream, u"TracksAttributes", &r->TracksAttributes, lineTypes);
  ReadU32(stream, u"TrackEnvelopeFlags", &r->TrackEnvelopeFlags);
  ReadReportFlagsFromStream(stream, u"TrackEnvelopeAttributes", &r->TrackEnvelopeAttributes, lineTypes);
  offsetLine(u"TrackEnvelopeOffset1", &r->TrackEnvelopeOffset1, &r->TrackEnvelopeOffset1Flags,
             &r->TrackEnvelopeOffset1Attributes);
  offsetLine(u"TrackEnvelopeOffset2", &r->TrackEnvelopeOffset2, &r->TrackEnvelopeOffset2Flags,
             &r->TrackEnvelopeOffset2Attributes);
  ReadBoundedLongList(stream, u"BodyOutlineOMID", r->BodyOutlineOMID, kOldReportIDCapacity);
  ReadU32(stream, u"BodyCommonFlags", &r->BodyCommonFlags);
  ReadU32(stream, u"BodyFlags", &r->BodyFlags);
  offsets(u"BodyOffsets", r->BodyOffsets, u"BodyOffsetsText", r->BodyOffsetsText);
  ReadReportFlagsFromStream(stream, u"BodyAttributes", &r->BodyAttributes, lineTypes);
  ReadLongFromStream(stream, u"SpacedBodyNominalDistance", &r->SpacedBodyNominalDistance);
  ReadReportFlagsFromStream(stream, u"SpacedBodyAttributes", &r->SpacedBodyAttributes, lineTypes);
  ReadReportFlagsFromStream(stream, u"LociAttributes", &r->LociAttributes, lineTypes);
  ReadU32(stream, u"EnvelopeFlags", &r->EnvelopeFlags);
  ReadReportFlagsFromStream(stream, u"EnvelopeAttributes", &r->EnvelopeAttributes, lineTypes);
  offsetLine(u"EnvelopeOffset1", &r->EnvelopeOffset1, &r->EnvelopeOffset1Flags, &r->EnvelopeOffset1Attributes);
  offsetLine(u"EnvelopeOffset2", &r->EnvelopeOffset2, &r->EnvelopeOffset2Flags, &r->EnvelopeOffset2Attributes);
  ReadBoundedLongList(stream, u"SymbolOutlineOMID", r->SymbolOutlineOMID, kOldReportIDCapacity);
  ReadLongFromStream(stream, u"SymbolSize", &r->SymbolSize);
  ReadU32(stream, u"SymbolFlags", &r->SymbolFlags);
  offsets(u"SymbolOffsets", r->SymbolOffsets, u"SymbolOffsetsText", r->SymbolOffsetsText);
  ReadReportFlagsFromStream(stream, u"SymbolAttributes", &r->SymbolAttributes, lineTypes);
  ReadLongFromStream(stream, u"SpacedSymbolNominalDistance", &r->SpacedSymbolNominalDistance);
  ReadReportFlagsFromStream(stream, u"SpacedSymbolAttributes", &r->SpacedSymbolAttributes, lineTypes);
  return stream->Status;
}

// ---- The record ------------------------------------------------------------------------------------------

int32_t WritePathDetailsToStream(WriteStreamDetails *stream, const char16_t *key, PathHeader *path) {
  // With a status that has already failed nothing is added, so a caller can chain several writes
  // and look at the status once at the end.
  if (!Ok(stream->Status)) return stream->Status;
  // A path without a library or a vehicle is refused before the first field goes out, since the
  // items that follow depend on both.
  if (!path || !path->VehicleData || PathUnitCount(path) < 1) return stream->Status = STREAM_Error;
  WriteHostInterfaceDataToStream(stream, key, &path->HostData);
  // Stands ahead of the vehicle and the points, because it decides which fields they have: the
  // body heights of older data and the axle heights of each point.
  WriteLongToStream(stream, u"VerticalClearance", path->VerticalClearance);
  WriteGraphicDetailsToStream(stream, u"Graphics", &path->Graphics);
  WriteControllingObjectDataToStream(stream, u"ControllingObjectData", &path->ControllingObjectData);
  WriteSpineVehicleToStream(stream, key, path);
  // The library is written before the reports, models and points, as the first item after the
  // fixed fields.
  WriteLongToStream(stream, u"ObjectType", kLibraryItem);
  WriteLibraryToStream(stream, u"VehicleData", path->VehicleData);
  for (auto *r = static_cast<MainReport *>(path->MainReports.Head); r && Ok(stream->Status); r = NextRecord(r)) {
    WriteLongToStream(stream, u"ObjectType", kMainReportItem);
    WriteMainReportDetailsToStream(stream, u"MainReportDetails", r);
  }
  PathPoint *point = FirstPoint(path);
  // The path's first point goes out before any model or section. The reader keeps it as the latest
  // point, so that the first section finds its start there; it has no section of its own at that
  // moment.
  WritePathPointToStream(stream, key, path, point);
  if (point) point = NextRecord(point);
  for (auto *m = static_cast<PathModel *>(path->Models.Head); m && Ok(stream->Status); m = NextRecord(m)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_PathModel);
    WriteModelDetailsToStream(stream, u"Path", path, m);
    // The sections of all models form one list. The walk begins at the model's first section and
    // ends where the next section names a different model, so the sections of a model have to be
    // neighbours.
    for (PathSection *s = m->FirstSection; s && s->Model == m && Ok(stream->Status); s = NextRecord(s)) {
      WriteSection(stream, s);
      // One pointer moves through the points for the whole path and is not set back. The points
      // must therefore lie in the order of the sections; a point that names another section waits
      // until that section is reached.
      for (; point && point->Section == s && Ok(stream->Status); point = NextRecord(point))
        WritePathPointToStream(stream, key, path, point);
    }
  }
  // Clearance data that no longer suit the path are left out, and the path is then read back
  // without any.
  if (path->ClearanceData && PathClearanceDataIsValid(path, path->ClearanceData) == 1)
    WriteClearanceItems(stream, path->ClearanceData);
  // Ends the item loop of the reader. The check longs behind it show that reader and writer were
  // still in step at the end.
  WriteLongToStream(stream, u"ObjectType", 0);
  WriteCheckLongsToStream(stream, kPathCheckLongs);
  return stream->Status;
}

// Reads one item whose type has already been consumed. The cursor must be the same for all items
// of a path, because it holds the model, section, point and body to which the next item is
// attached. An item it cannot place or read fails the stream.
int32_t ReadPathItemFromStream(ReadStreamDetails *stream, const char16_t *key, PathHeader *path, int32_t objectType,
                               PathReadCursor *cursor) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!path || !cursor) return Fail(stream);
  switch (objectType) {
    case kLibraryItem: ReadLibraryHeaderFromStream(stream, u"VehicleData", path->VehicleData); break;
    case kMainReportItem: {
      auto *report = static_cast<MainReport *>(ALLOCATE_RECORD(STRUCTID_MainReport, int32_t(sizeof(MainReport))));
      if (!report) return Fail(stream);
      // Owner and list come before the read, so a report that fails halfway is freed with the
      // path.
      report->Header.Owner = path;
      AddToLList(report, &path->MainReports);
      ReadMainReportDetailsFromStream(stream, u"MainReportDetails", report, path->HostData.Settings, path);
      break;
    }
    case STRUCTID_PathPoint: ReadPoint(stream, key, path, cursor); break;
    case STRUCTID_PathModel: {
      auto *model = static_cast<PathModel *>(ALLOCATE_RECORD(STRUCTID_PathModel, int32_t(sizeof(PathModel))));
      if (!model) return Fail(stream);
      model->Header.Owner = path;
      AddToLList(model, &path->Models);
      ReadModelDetailsFromStream(stream, u"Path", path, model, &cursor->Recalculate);
      // Points and sections that follow belong to this model until the next one arrives.
      cursor->Model = model;
      PathPoint *first = FirstPoint(path);
      // The path's first point is stored ahead of all models, so it was read without one; it gets
      // the first model as soon as that is known. Later models leave it alone.
      if (model == path->Models.Head && first && !first->Model) first->Model = model;
      break;
    }
    case STRUCTID_PathSection: ReadSection(stream, key, path, cursor); break;
    case STRUCTID_PathClearanceData: ReadClearanceData(stream, path); break;
    case STRUCTID_PathClearanceUnitBody: ReadUnitBody(stream, path, cursor); break;
    case STRUCTID_PathClearanceUnitBodyFace: ReadUnitBodyFace(stream, cursor); break;
    case STRUCTID_PathClearanceGroundLine: ReadGroundLine(stream, path); break;
    case STRUCTID_AuditException:
      // The host data keep the list of audit items, while the path is entered as the owner,
      // together with its struct ID.
      ReadAuditExceptionFromStream(stream, &path->HostData, path, STRUCTID_PathHeader);
      break;
    case kOldReportItem: ReadOldReport(stream, path); break;
    case kGuidedVertexItem: ReadGuidedVertex(stream, key, cursor); break;
    default:
      // Library rows; the row reader refuses every other type.
      ReadLibraryObjectFromStream(stream, u"VehicleData", objectType, &cursor->LibraryUnit, path->VehicleData);
      break;
  }
  return stream->Status;
}

// Replaces the content of a path by a stored record. The fixed part is read first, then the items,
// then the check longs; only when all of it succeeded are the library and derived values
// completed. After a failure the path holds what had been read up to then, and the status tells
// the caller.
int32_t ReadPathDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, PathHeader *path) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!path) return Fail(stream);
  // Comes before anything is emptied, so data of a version that is refused do not cost the path
  // its present points and models.
  if (!Ok(CheckDataVersion(stream, &path->HostData))) return stream->Status;
  // Held to the end of the function, so that the legacy path units collected by the graphics block
  // are still this path's when the models are read.
  PathReadLockHolder lock;
  // Set while the path is incomplete. There is no return between here and the end, where it is
  // cleared, and a new early exit would have to clear it too.
  path->ReadingFlag = 1;
  std::memset(gLegacyPathUnits, 0, sizeof gLegacyPathUnits);
  const int64_t v = Version(stream);

  EmptyPathForRead(path);
  // The function does not return here. The readers below check the status on entry and do nothing,
  // so it runs through to the end and clears the reading flag.
  if (!path->VehicleData) Fail(stream);
  if (v < kHeaderFrom) ReadLegacyHeader(stream, key, &path->HostData);
  else ReadHostInterfaceDataFromStream(stream, key, &path->HostData, STRUCTID_PathHeader);
  // Read before the vehicle and the points, whose layout depends on it.
  if (v >= kVerticalClearanceFrom) ReadLongFromStream(stream, u"VerticalClearance", &path->VerticalClearance);
  DrawingSettings *settings = path->HostData.Settings;
  ReadGraphicDetailsFromStream(stream, u"Graphics", &path->Graphics, settings);
  ReadControllingObjectDataFromStream(stream, u"ControllingObjectData", &path->ControllingObjectData);
  // Older data have the texts at this place, between the controlling object and the vehicle, and
  // not in their header.
  if (v < kHeaderFrom) ReadLegacyTexts(stream, &path->HostData);
  ReadSpineVehicleFromStream(stream, key, path);

  if (Ok(stream->Status)) {
    // The library was just replaced and its rows are still to come, so nothing cached for it
    // should remain in use.
    RemoveObjectMapCaches(path->VehicleData);
    // EmptyPathForRead returned the previous working point. The new one is taken only after the
    // vehicle has been read, and the path is entered as its owner by hand because it is not in the
    // list of points.
    path->WorkingPoint = GetFreeFloatingPathPoint(path);
    if (path->WorkingPoint) path->WorkingPoint->Header.Owner = path;
  }
  if (v < kVehicleGroundedTestFrom && path->VerticalClearance)
    for (auto *w = static_cast<WarningSymbol *>(path->HostData.WarningSymbols.Head); w; w = NextRecord(w))
      w->TestID = kVehicleGroundedTestID;

  // One cursor for the whole loop; it begins without a model, section, point or body, so the first
  // point is read as belonging to none.
  PathReadCursor cursor;
  int32_t objectType = 0;
  ReadLongFromStream(stream, u"ObjectType", &objectType);
  while (Ok(stream->Status) && objectType != 0) {
    ReadPathItemFromStream(stream, key, path, objectType, &cursor);
    // Set to 0 before the next type is read, so that a read without a result ends the loop and
    // does not handle the last type again.
    objectType = 0;
    ReadLongFromStream(stream, u"ObjectType", &objectType);
  }
  // Data before 420 end with the 0 of the item loop. From then on four known values must follow,
  // and other values fail the read.
  if (Ok(stream->Status) && v >= kTrailerFrom) ReadCheckLongsFromStream(stream, kPathCheckLongs);
  // A single entry for the whole read, wherever the failure arose, since the smaller readers only
  // set the status.
  if (!Ok(stream->Status)) EventLog(__FILE__, __LINE__, u"Data is corrupt", nullptr, nullptr, nullptr);

  if (Ok(stream->Status)) {
    LibraryFileDetails *library = path->VehicleData;
    auto *firstEntry = static_cast<ObjectMapEntry *>(library->ObjectMap.Head);
    // The entries of the object map may have been read without being tied to their objects; an
    // empty map or an unresolved first entry starts the validation, and it comes before the
    // calculations that use the library.
    if (!firstEntry || !firstEntry->Object) ValidateObjectMap(library);
    if (v < kPathUnitsInModelFrom) {
      // The order is fixed: such data have no unit extents, the model values are calculated from
      // the vehicle, and the recalculation further down uses both.
      CalculateSpineUnitExtents(path);
      for (auto *m = static_cast<PathModel *>(path->Models.Head); m; m = NextRecord(m)) CalculateModelValues(path, m);
      cursor.Recalculate = 1;
    }
    ValidateLibraryAfterRead(stream, library);
    // Below 420 the size was set to 0 on reading. By now each unit has its overall extents, copied
    // from its body or calculated above.
    if (v < kTrailerFrom) DeriveOverallSize(path->SpineVehicle);
    // The status is tested again, because the validation of the library can have changed it. A
    // path is recalculated when its data have no stored model results.
    if (Ok(stream->Status) && cursor.Recalculate) RecalculatePath(path, nullptr, 0, 0, 0, 0);
    BindAnimationPaths(path);
  }
  path->ReadingFlag = 0;
  return stream->Status;
}
