/*
** Library rows of a vehicle's mechanics in the stored form (see DB_FileReadLibrary.h): vehicle groups
** (101), vehicles (102), units (103) with their object attributes (120), axles (104), axle groups
** (105), couplings (106) and linkages (109).
**
** Writers always write the current form. Readers take the older forms by the data version; each
** version named below is the first that carries the field or drops the rule.
*/
#include "db/DB_FileReadLibrary.h"

#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_OBJATTRIB.h"

#include <string>

namespace {

// Most reads below are not tested one by one. The status stays in the stream, is tested where a
// value is about to be acted on, and is what each reader hands back at its end.
inline bool Ok(int32_t status) { return status == STREAM_OK; }
inline int64_t Version(ReadStreamDetails *stream) { return StreamDataVersion(stream); }

// First data versions of fields and rules.
constexpr int64_t kAutoCalcFieldsFrom = 410;       // unit MaxVirtualSteeringAngle; axle group AngleLimited
constexpr int64_t kWheelSpacingFrom = 420;         // and the end of the obsolete tyre and offset fields
constexpr int64_t kSubaxlesFrom = 501;
constexpr int64_t kHeightsFrom = 601;              // unit heights, pivot height, coupling height rule
constexpr int64_t kSecondaryFlagsLegacyFrom = 701;
constexpr int64_t kAxleFlagsAsStoredFrom = 751;
constexpr int64_t kBlockNameFrom = 751;
constexpr int64_t kSelfSteeringFrom = 755;         // and the end of the unit's legacy long
constexpr int64_t kUnitFlagsFrom = 802;            // also the axle's StubAxleLength
constexpr int64_t kFlagsExtendedFrom = 80300;      // vehicle Flags, manual linkage fields, MaxLoadWeight
constexpr int64_t kBogieFrom = 80400;
constexpr int64_t kSecondarySteeringFrom = 87500;
constexpr int64_t kFlagsCleanFrom = 88002;         // older flags with 0x40 also had 0x20 wrongly set
constexpr int64_t kTemplateTransitionFrom = 89503;
constexpr int64_t kVehicleGUIDFrom = 150051;
constexpr int64_t kGroupGUIDFrom = 180133;

constexpr int32_t kObjectAttribType = 120;
// The row stores the gaps between subaxles, and n subaxles have n - 1 gaps, so the largest count
// is one more than the spacing array can hold.
constexpr int32_t kMaxSubaxles = kMaxSubaxleSpacings + 1;

// Data older than 88002: a flag word with 0x40 set has 0x20 cleared.
int32_t CleanLegacyFlags(ReadStreamDetails *stream, int32_t flags) {
  // For example, flags 0x69 in data of version 88001 become 0x49, while 0x29 stays as it is
  // because 0x40 is clear. From 88002 on both bits are taken as stored.
  if (Version(stream) < kFlagsCleanFrom && (flags & 0x40)) flags &= ~0x20;
  return flags;
}

// A 16-bit member stored as a long.
void ReadShortMember(ReadStreamDetails *stream, const char16_t *name, int16_t *target) {
  // The value starts as the member's present content and goes back only after a good read, so a
  // failed read leaves the member unchanged. The round trip through uint16_t keeps negative
  // numbers: 65535 comes back as -1.
  uint16_t value = uint16_t(*target);
  ReadLongAsShortFromStream(stream, name, &value);
  if (Ok(stream->Status)) *target = int16_t(value);
}

// Sound behaviour: a stored count outside what its row can hold or mean refuses the file (-1) with an
// event-log line naming the row, its id, the field and its range, rather than letting the path engine
// compute with it (a wheel count of 2147483647 overflows the track sums). True when value is in range.
bool CountInRange(ReadStreamDetails *stream, const char *row, int32_t id, const char *field, int32_t value,
                  int32_t least, int32_t most) {
  // A stream that has already failed passes this test, so the first failure keeps its own status
  // and is not logged a second time as a range fault. Both limits are themselves allowed values.
  if (!Ok(stream->Status) || (value >= least && value <= most)) return true;
  const std::string line = std::string("Vehicle library: ") + row + " " + std::to_string(id) + ": " + field + " " +
                           std::to_string(value) + " is outside " + std::to_string(least) + " to " +
                           std::to_string(most);
  // Widening one char at a time is enough here because the line consists of the callers' plain
  // ASCII row and field names and of decimal digits.
  const std::u16string text(line.begin(), line.end());
  EventLog(__FILE__, __LINE__, text.c_str(), nullptr, nullptr, nullptr);
  // Setting the status is what refuses the file. Callers return stream->Status as soon as they see
  // false, so fields after the bad count are not read.
  stream->Status = STREAM_Error;
  return false;
}

// A GUID text for a row that carries none: the host's, when it offers one.
void NewGUID(sChar **guid) { GetsCharGUID(guid); }

}  // namespace

// ---- Vehicle groups and vehicles -------------------------------------------------------------------------

int32_t WriteVehicleGroupToStream(WriteStreamDetails *stream, const char16_t *, const VehicleGroup *group) {
  // A deleted row leaves nothing in the stream, not even its ObjectType, and the status is
  // returned as it stood. The other row writers for library objects follow the same rule, so a
  // deleted row is gone once the library has been saved and read back.
  if (group->General.Deleted) return stream->Status;
  // The row's type number goes first. The matching reader starts at General, so whoever calls it
  // must already have taken this long to choose the reader.
  WriteLongToStream(stream, u"ObjectType", STRUCTID_VehicleGroup);
  WriteGeneralDetailsToStream(stream, u"General", &group->General);
  WritesCharToStream(stream, u"GUID", group->GUID);
  return WriteLongToStream(stream, u"IsNotes", group->IsNotes);
}

// Rows older than 180133 end after General: they get a fresh GUID, and IsNotes keeps whatever the
// caller put in the row beforehand.
int32_t ReadVehicleGroupFromStream(ReadStreamDetails *stream, const char16_t *, VehicleGroup *group) {
  ReadGeneralDetailsFromStream(stream, u"General", &group->General);
  if (Version(stream) >= kGroupGUIDFrom) {
    ReadsCharFromStream(stream, u"GUID", &group->GUID);
    int32_t isNotes = 0;
    ReadLongFromStream(stream, u"IsNotes", &isNotes);
    // Whatever nonzero number is stored becomes 1, so the member holds just 0 or 1 after a read.
    group->IsNotes = isNotes ? 1 : 0;
  } else if (Ok(stream->Status)) {
    // This happens only while the stream is good, so no identity is made up for a row that could
    // not be read.
    NewGUID(&group->GUID);
  }
  return stream->Status;
}

// The order of fields here has to match the newest path through ReadVehicleFromStream. A field
// added to one needs the same place in the other, and a first version there so that older data
// still reads.
int32_t WriteVehicleToStream(WriteStreamDetails *stream, const char16_t *, const Vehicle *vehicle) {
  if (vehicle->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", STRUCTID_Vehicle);
  WriteGeneralDetailsToStream(stream, u"General", &vehicle->General);
  WritesCharToStream(stream, u"IDCode", vehicle->IDCode);
  WritesCharToStream(stream, u"LibraryIDCode", vehicle->LibraryIDCode);
  WritesCharToStream(stream, u"GUID", vehicle->GUID);
  return WriteLongToStream(stream, u"Flags", vehicle->Flags);
}

// Two version steps matter here: Flags exist from 80300 and the GUID from 150051. Data between the
// two has stored flags but gets a new GUID, although the GUID comes before Flags in the row.
int32_t ReadVehicleFromStream(ReadStreamDetails *stream, const char16_t *, Vehicle *vehicle) {
  ReadGeneralDetailsFromStream(stream, u"General", &vehicle->General);
  ReadsCharFromStream(stream, u"IDCode", &vehicle->IDCode);
  ReadsCharFromStream(stream, u"LibraryIDCode", &vehicle->LibraryIDCode);
  if (Version(stream) >= kVehicleGUIDFrom) ReadsCharFromStream(stream, u"GUID", &vehicle->GUID);
  // The test looks at the text and not at the version, so it covers rows too old to carry a GUID
  // as well as newer rows that were stored with an empty one.
  if (Ok(stream->Status) && sCharLen(vehicle->GUID) == 0) NewGUID(&vehicle->GUID);
  if (Version(stream) >= kFlagsExtendedFrom) {
    ReadLongFromStream(stream, u"Flags", &vehicle->Flags);
    vehicle->Flags = CleanLegacyFlags(stream, vehicle->Flags);
  } else {
    // Older vehicles start with just bit 0x8 set, the same bit that ReadLibraryUnitFromStream adds
    // to units of the same age.
    vehicle->Flags = 8;
  }
  return stream->Status;
}

// ---- Units -------------------------------------------------------------------------------------------------

int32_t WriteLibraryUnitToStream(WriteStreamDetails *stream, const char16_t *, const Unit *unit) {
  // Returning here also leaves out the unit's object attributes, which are written at the end of
  // this function and would otherwise follow without a unit before them.
  if (unit->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", STRUCTID_Unit);
  WriteGeneralDetailsToStream(stream, u"General", &unit->General);
  WriteLoadToStream(stream, u"CG", &unit->CG);
  WriteLongToStream(stream, u"Flags", unit->Flags);
  WriteLongToStream(stream, u"DistanceX", unit->DistanceX);
  WriteLongToStream(stream, u"DistanceY", unit->DistanceY);
  WriteLongToStream(stream, u"DistanceZ", unit->DistanceZ);
  WriteLongToStream(stream, u"Direction", unit->Direction);
  WriteLongToStream(stream, u"FromFeatureID", unit->FromFeatureID);
  WriteLongToStream(stream, u"DatumID", unit->DatumID);
  WriteLongToStream(stream, u"MaxVirtualSteeringAngle", unit->MaxVirtualSteeringAngle);
  WriteLongToStream(stream, u"AutoCalcSteering", unit->AutoCalcSteering);
  WriteLongToStream(stream, u"AutoCalcType", unit->AutoCalcType);
  WriteLongToStream(stream, u"KerbTurnRadius", unit->KerbTurnRadius);
  WriteLongToStream(stream, u"KerbTurnBasis", unit->KerbTurnBasis);
  WriteLongToStream(stream, u"KerbTurnAxle", unit->KerbTurnAxle);
  WriteLongToStream(stream, u"KerbTurnSpeed", unit->KerbTurnSpeed);
  WriteLongToStream(stream, u"WallTurnRadius", unit->WallTurnRadius);
  WriteLongToStream(stream, u"WallTurnBasis", unit->WallTurnBasis);
  WriteLongToStream(stream, u"WallTurnShape", unit->WallTurnShape);
  WriteLongToStream(stream, u"WallTurnSpeed", unit->WallTurnSpeed);
  WriteLongToStream(stream, u"AutoCalcEFA", unit->AutoCalcEFA);
  WriteLongToStream(stream, u"AutoCalcERA", unit->AutoCalcERA);
  WriteLongToStream(stream, u"EFAOffset", unit->EFAOffset);
  WriteLongToStream(stream, u"ERAOffset", unit->ERAOffset);
  WriteLongToStream(stream, u"FrontAxle", unit->FrontAxle);
  WriteLongToStream(stream, u"RearAxle", unit->RearAxle);
  WriteLongToStream(stream, u"LockToLockTimeFwd", unit->LockToLockTimeFwd);
  WriteLongToStream(stream, u"LockToLockTimeRev", unit->LockToLockTimeRev);
  WriteLongToStream(stream, u"SecondarySteeringLtoLTime", unit->SecondarySteeringLtoLTime);
  WriteLongToStream(stream, u"OverallHeight", unit->OverallHeight);
  WriteLongToStream(stream, u"GroundClearance", unit->GroundClearance);
  WritesCharToStream(stream, u"BlockName", unit->BlockName);
  WriteLongToStream(stream, u"SteeringOverrideFlags", unit->SteeringOverrideFlags);
  WriteLongToStream(stream, u"MaxFwdManualLinkageSpeed", unit->MaxFwdManualLinkageSpeed);
  WriteLongToStream(stream, u"MaxRevManualLinkageSpeed", unit->MaxRevManualLinkageSpeed);
  WriteLongToStream(stream, u"MinManualLinkage", unit->MinManualLinkage);
  WriteLongToStream(stream, u"MaxManualLinkage", unit->MaxManualLinkage);
  WriteLongToStream(stream, u"DefaultTemplateTransitionType", unit->DefaultTemplateTransitionType);
  WriteLongToStream(stream, u"DefaultTemplateTransitionValue", unit->DefaultTemplateTransitionValue);
  // Attributes follow the unit as rows of their own, each led by type 120, with no count in front.
  // ReadLibraryUnitFromStream stops before them, so its caller meets them as the next rows and has
  // to attach them to the unit just read. The loop ends early once the stream has failed.
  for (const ObjectAttrib *attribute = static_cast<const ObjectAttrib *>(unit->ObjectAttribs.Head);
       attribute && Ok(stream->Status); attribute = NextRecord(attribute)) {
    WriteLongToStream(stream, u"ObjectType", kObjectAttribType);
    WriteObjectAttribToStream(stream, u"Data", &attribute->Data);
  }
  return stream->Status;
}

// Reads a unit's fields in stored order and repairs older forms along the way. The key argument
// serves as the name of a legacy long that has none of its own. Fields that older data lacks
// either get a stated default or keep what the caller set, so the row should arrive with its
// defaults in place.
int32_t ReadLibraryUnitFromStream(ReadStreamDetails *stream, const char16_t *key, Unit *unit) {
  const int64_t version = Version(stream);
  ReadGeneralDetailsFromStream(stream, u"General", &unit->General);
  // Categories that older libraries used for units now mean "(Unspecified)" or the merged category.
  if (unit->General.CategoryID == 0) unit->General.CategoryID = -1;
  // Neither category rule looks at the data version, so a current file holding 0, -8 or -17 is
  // changed in the same way.
  if (unit->General.CategoryID == -8 || unit->General.CategoryID == -17) unit->General.CategoryID = -9;
  ReadLoadFromStream(stream, u"CG", &unit->CG);
  // Three ages of data meet here. Before 802 no flags are stored and the unit ends with 1 | 0x8 =
  // 9. From 802 up to 80299 the stored flags are cleaned and then gain 0x8. From 80300 on they are
  // used as stored, apart from the cleaning that applies below 88002.
  if (version >= kUnitFlagsFrom) {
    ReadLongFromStream(stream, u"Flags", &unit->Flags);
    unit->Flags = CleanLegacyFlags(stream, unit->Flags);
  } else {
    unit->Flags = 1;
  }
  if (version < kFlagsExtendedFrom) unit->Flags |= 0x8;
  // The null target drops the value. It still has to be consumed, or DistanceX would be given this
  // long and the fields after it would shift by one.
  if (version < kSelfSteeringFrom) ReadLongFromStream(stream, key, nullptr);
  ReadLongFromStream(stream, u"DistanceX", &unit->DistanceX);
  ReadLongFromStream(stream, u"DistanceY", &unit->DistanceY);
  ReadLongFromStream(stream, u"DistanceZ", &unit->DistanceZ);
  ReadLongFromStream(stream, u"Direction", &unit->Direction);
  ReadLongFromStream(stream, u"FromFeatureID", &unit->FromFeatureID);
  ReadLongFromStream(stream, u"DatumID", &unit->DatumID);
  if (version >= kAutoCalcFieldsFrom)
    ReadLongFromStream(stream, u"MaxVirtualSteeringAngle", &unit->MaxVirtualSteeringAngle);
  else
    unit->MaxVirtualSteeringAngle = 0;
  ReadLongFromStream(stream, u"AutoCalcSteering", &unit->AutoCalcSteering);
  ReadLongFromStream(stream, u"AutoCalcType", &unit->AutoCalcType);
  // Old data with 0 here becomes 1 with type -3. The rule has to wait until both fields are read,
  // since reading AutoCalcType afterwards would overwrite the -3. An old row with a nonzero
  // AutoCalcSteering keeps both stored values.
  if (version < kAutoCalcFieldsFrom && unit->AutoCalcSteering == 0) {
    unit->AutoCalcSteering = 1;
    unit->AutoCalcType = -3;
  }
  ReadLongFromStream(stream, u"KerbTurnRadius", &unit->KerbTurnRadius);
  ReadLongFromStream(stream, u"KerbTurnBasis", &unit->KerbTurnBasis);
  ReadLongFromStream(stream, u"KerbTurnAxle", &unit->KerbTurnAxle);
  ReadLongFromStream(stream, u"KerbTurnSpeed", &unit->KerbTurnSpeed);
  ReadLongFromStream(stream, u"WallTurnRadius", &unit->WallTurnRadius);
  ReadLongFromStream(stream, u"WallTurnBasis", &unit->WallTurnBasis);
  // After a read the basis is either -3 or -5: a stored 0 or -4, for instance, becomes -5. This
  // holds for data of every version.
  if (unit->WallTurnBasis != -3) unit->WallTurnBasis = -5;
  ReadLongFromStream(stream, u"WallTurnShape", &unit->WallTurnShape);
  ReadLongFromStream(stream, u"WallTurnSpeed", &unit->WallTurnSpeed);
  // These two longs sit between WallTurnSpeed and AutoCalcEFA in data older than 420. They are
  // read just to move past them.
  if (version < kWheelSpacingFrom) {
    ReadLongFromStream(stream, u"InnerFrontAxleOffset", nullptr);
    ReadLongFromStream(stream, u"InnerRearAxleOffset", nullptr);
  }
  ReadLongFromStream(stream, u"AutoCalcEFA", &unit->AutoCalcEFA);
  ReadLongFromStream(stream, u"AutoCalcERA", &unit->AutoCalcERA);
  ReadLongFromStream(stream, u"EFAOffset", &unit->EFAOffset);
  ReadLongFromStream(stream, u"ERAOffset", &unit->ERAOffset);
  ReadLongFromStream(stream, u"FrontAxle", &unit->FrontAxle);
  ReadLongFromStream(stream, u"RearAxle", &unit->RearAxle);
  // Another field that is passed over, but with an earlier end than the two offsets above: data
  // from 410 to 419 still has those offsets and no longer has this one.
  if (version < kAutoCalcFieldsFrom) ReadLongFromStream(stream, u"PrimarySteeredAxle", nullptr);
  ReadLongFromStream(stream, u"LockToLockTimeFwd", &unit->LockToLockTimeFwd);
  ReadLongFromStream(stream, u"LockToLockTimeRev", &unit->LockToLockTimeRev);
  // Data older than 87500 takes twice the forward time, so 6000 gives 12000. LockToLockTimeFwd
  // must therefore be read first. The product is formed in 64 bits before it is narrowed to the
  // member.
  if (version >= kSecondarySteeringFrom)
    ReadLongFromStream(stream, u"SecondarySteeringLtoLTime", &unit->SecondarySteeringLtoLTime);
  else
    unit->SecondarySteeringLtoLTime = int32_t(int64_t(unit->LockToLockTimeFwd) * 2);
  // There is no default branch here, nor for the block name, the manual linkage fields or the
  // template transition below. With older data those members keep the values the unit had on
  // entry.
  if (version >= kHeightsFrom) {
    ReadLongFromStream(stream, u"OverallHeight", &unit->OverallHeight);
    ReadLongFromStream(stream, u"GroundClearance", &unit->GroundClearance);
  }
  if (version >= kBlockNameFrom) ReadsCharFromStream(stream, u"BlockName", &unit->BlockName);
  if (version >= kFlagsExtendedFrom) {
    ReadLongFromStream(stream, u"SteeringOverrideFlags", &unit->SteeringOverrideFlags);
    ReadLongFromStream(stream, u"MaxFwdManualLinkageSpeed", &unit->MaxFwdManualLinkageSpeed);
    ReadLongFromStream(stream, u"MaxRevManualLinkageSpeed", &unit->MaxRevManualLinkageSpeed);
    ReadLongFromStream(stream, u"MinManualLinkage", &unit->MinManualLinkage);
    ReadLongFromStream(stream, u"MaxManualLinkage", &unit->MaxManualLinkage);
  }
  if (version >= kTemplateTransitionFrom) {
    ReadLongFromStream(stream, u"DefaultTemplateTransitionType", &unit->DefaultTemplateTransitionType);
    ReadLongFromStream(stream, u"DefaultTemplateTransitionValue", &unit->DefaultTemplateTransitionValue);
  }
  return stream->Status;
}

// ---- Axles and axle groups -------------------------------------------------------------------------------

int32_t WriteAxleToStream(WriteStreamDetails *stream, const char16_t *, const Axle *axle) {
  // Axles, axle groups, couplings and linkages store the shorter row identity in place of the
  // general details that vehicles and units carry, so their readers must use
  // ReadRowIdentityFromStream to match.
  if (axle->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", STRUCTID_Axle);
  WriteRowIdentityToStream(stream, u"General", &axle->General);
  WriteLoadToStream(stream, u"CG", &axle->CG);
  WriteLongToStream(stream, u"Track", axle->Track);
  WriteLongToStream(stream, u"TotalSubaxles", axle->TotalSubaxles);
  // Three subaxles write two spacings, and a count of 0 or 1 writes none. The second bound keeps
  // the index inside the array whatever the count says.
  for (int32_t i = 0; i + 1 < axle->TotalSubaxles && i < kMaxSubaxleSpacings; ++i)
    WriteLongToStream(stream, u"SubaxleSpacing", axle->SubaxleSpacing[i]);
  WriteLongToStream(stream, u"TotalWheels", axle->TotalWheels);
  WriteLongToStream(stream, u"WheelPlacement", axle->WheelPlacement);
  WriteLongToStream(stream, u"TyreDiameter", axle->TyreDiameter);
  WriteLongToStream(stream, u"TyreWidth", axle->TyreWidth);
  WriteLongToStream(stream, u"Flags", axle->Flags);
  WriteLongToStream(stream, u"SelfSteeredFrictionFactor", axle->SelfSteeredFrictionFactor);
  WriteLongToStream(stream, u"WheelSpacing", axle->WheelSpacing);
  WriteLongToStream(stream, u"StubAxleLength", axle->StubAxleLength);
  WriteLongToStream(stream, u"TotalBogieAxles", axle->TotalBogieAxles);
  WriteLongToStream(stream, u"BogieAxleSpacing", axle->BogieAxleSpacing);
  return WriteLongToStream(stream, u"BogiePivotOffset", axle->BogiePivotOffset);
}

// The three counts of an axle are checked right after they are read, before anything depends on
// them. A count out of range ends the read there, leaving the row partly filled and the stream in
// error, so the caller must look at the status before using the row.
int32_t ReadAxleFromStream(ReadStreamDetails *stream, const char16_t *, Axle *axle) {
  const int64_t version = Version(stream);
  ReadRowIdentityFromStream(stream, u"General", &axle->General, nullptr, nullptr, 0);
  ReadLoadFromStream(stream, u"CG", &axle->CG);
  ReadLongFromStream(stream, u"Track", &axle->Track);
  if (version >= kSubaxlesFrom) {
    ReadLongFromStream(stream, u"TotalSubaxles", &axle->TotalSubaxles);
    // A count the row cannot hold is a corrupt file, never a write past the row.
    if (!CountInRange(stream, "axle", axle->General.ID, "TotalSubaxles", axle->TotalSubaxles, 1, kMaxSubaxles))
      return stream->Status;
    // The count fixes how many longs follow: 3 reads entries 0 and 1, and 1 reads none. Entries
    // beyond the count are not touched.
    for (int32_t i = 0; i + 1 < axle->TotalSubaxles; ++i)
      ReadLongFromStream(stream, u"SubaxleSpacing", &axle->SubaxleSpacing[i]);
  } else {
    // Data older than 501 says nothing about subaxles and is taken as two of them with no distance
    // between. The whole array is cleared, not just the one entry in use.
    axle->TotalSubaxles = 2;
    for (int32_t &spacing : axle->SubaxleSpacing) spacing = 0;
  }
  ReadLongFromStream(stream, u"TotalWheels", &axle->TotalWheels);
  // An axle with no wheels is refused as well as one with too many, since the lower limit is 1.
  if (!CountInRange(stream, "axle", axle->General.ID, "TotalWheels", axle->TotalWheels, 1, kMostAxleWheels))
    return stream->Status;
  ReadLongFromStream(stream, u"WheelPlacement", &axle->WheelPlacement);
  int32_t obsoleteDiameter = 0, obsoleteWidth = 0;
  // The obsolete long stands directly before the diameter it belongs to, and the width below is
  // stored in the same pairing, so the reads have to alternate in just this order.
  if (version < kWheelSpacingFrom) ReadLongFromStream(stream, u"ObsoleteCalcTyreDia", &obsoleteDiameter);
  ReadLongFromStream(stream, u"TyreDiameter", &axle->TyreDiameter);
  // A nonzero obsolete long cancels the stored size: 1 followed by a diameter of 1050 gives 0, and
  // 0 followed by 1050 keeps 1050. From version 420 on the local stays 0 and the stored size
  // stands.
  if (obsoleteDiameter) axle->TyreDiameter = 0;
  if (version < kWheelSpacingFrom) ReadLongFromStream(stream, u"ObsoleteCalcTyreWidth", &obsoleteWidth);
  ReadLongFromStream(stream, u"TyreWidth", &axle->TyreWidth);
  if (obsoleteWidth) axle->TyreWidth = 0;
  ReadLongFromStream(stream, u"Flags", &axle->Flags);
  // This must run before the next line, which would otherwise have its bits wiped. In version 750,
  // stored flags 5 become 1 and then 0x19, and stored 0 becomes 0x18. Versions 751 to 754 keep
  // their stored bits and gain 0x18. From 755 on nothing is changed.
  if (version < kAxleFlagsAsStoredFrom && axle->Flags) axle->Flags = 1;
  if (version < kSelfSteeringFrom) axle->Flags |= 0x8 | 0x10;
  if (version >= kSelfSteeringFrom)
    ReadLongFromStream(stream, u"SelfSteeredFrictionFactor", &axle->SelfSteeredFrictionFactor);
  else
    axle->SelfSteeredFrictionFactor = 0;
  if (version >= kWheelSpacingFrom) ReadLongFromStream(stream, u"WheelSpacing", &axle->WheelSpacing);
  else axle->WheelSpacing = 0;
  if (version >= kUnitFlagsFrom) ReadLongFromStream(stream, u"StubAxleLength", &axle->StubAxleLength);
  else axle->StubAxleLength = 0;
  // Older axles are read as a single axle with no bogie spacing or pivot offset. The count of 1
  // matters, because 0 is outside the range that newer rows are held to.
  if (version >= kBogieFrom) {
    ReadLongFromStream(stream, u"TotalBogieAxles", &axle->TotalBogieAxles);
    if (!CountInRange(stream, "axle", axle->General.ID, "TotalBogieAxles", axle->TotalBogieAxles, 1, kMostGroupAxles))
      return stream->Status;
    ReadLongFromStream(stream, u"BogieAxleSpacing", &axle->BogieAxleSpacing);
    ReadLongFromStream(stream, u"BogiePivotOffset", &axle->BogiePivotOffset);
  } else {
    axle->TotalBogieAxles = 1;
    axle->BogieAxleSpacing = axle->BogiePivotOffset = 0;
  }
  return stream->Status;
}

// Writes the one current form, with AngleLimited ahead of the steering limits and PivotHeight
// always present. Several of the reader's older paths derive these fields from their neighbours
// instead.
int32_t WriteAxleGroupToStream(WriteStreamDetails *stream, const char16_t *, const AxleGroup *group) {
  if (group->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", STRUCTID_AxleGroup);
  WriteRowIdentityToStream(stream, u"General", &group->General);
  WriteLoadToStream(stream, u"CG", &group->CG);
  WriteLongToStream(stream, u"AngleLimited", group->AngleLimited);
  WriteLongToStream(stream, u"MaxSteeringAngle", group->MaxSteeringAngle);
  WriteLongToStream(stream, u"MaxSteeringAxle", group->MaxSteeringAxle);
  WriteLongToStream(stream, u"MaxSteeringSpeed", group->MaxSteeringSpeed);
  WriteLongToStream(stream, u"TotalAxles", group->TotalAxles);
  WriteLongToStream(stream, u"Position", group->Position);
  WriteLongToStream(stream, u"Identical", group->Identical);
  WriteLongToStream(stream, u"EvenlySpaced", group->EvenlySpaced);
  WriteLongToStream(stream, u"Spacing", group->Spacing);
  WriteLongToStream(stream, u"DrawbarLength", group->DrawbarLength);
  WriteLongToStream(stream, u"DrawbarArtAng", group->DrawbarArtAng);
  WriteLongToStream(stream, u"PivotOffset", group->PivotOffset);
  WriteLongToStream(stream, u"PivotHeight", group->PivotHeight);
  return WriteLongToStream(stream, u"SecondarySteeringFlags", group->SecondarySteeringFlags);
}

// Many of the older-data rules here combine two fields, so each stands after the later of the two
// reads. Moving a rule up would make it work with the value the row held on entry. The key
// argument names the secondary flags in data where they had no name of their own.
int32_t ReadAxleGroupFromStream(ReadStreamDetails *stream, const char16_t *key, AxleGroup *group) {
  const int64_t version = Version(stream);
  ReadRowIdentityFromStream(stream, u"General", &group->General, nullptr, nullptr, 0);
  // The override comes after the identity has been read, so whatever category and classification
  // the old row carried is replaced by -2.
  if (version < kWheelSpacingFrom) group->General.CategoryID = group->General.ClassificationID = -2;
  ReadLoadFromStream(stream, u"CG", &group->CG);
  if (version >= kAutoCalcFieldsFrom) ReadShortMember(stream, u"AngleLimited", &group->AngleLimited);
  ReadLongFromStream(stream, u"MaxSteeringAngle", &group->MaxSteeringAngle);
  ReadLongFromStream(stream, u"MaxSteeringAxle", &group->MaxSteeringAxle);
  ReadLongFromStream(stream, u"MaxSteeringSpeed", &group->MaxSteeringSpeed);
  // Data older than 410 has no AngleLimited, so it follows from the angle: a maximum of 35000
  // gives 1 and a maximum of 0 gives 0. That is why this cannot stand beside the versioned read
  // above.
  if (version < kAutoCalcFieldsFrom) group->AngleLimited = group->MaxSteeringAngle != 0 ? 1 : 0;
  ReadLongFromStream(stream, u"TotalAxles", &group->TotalAxles);
  // Unlike the counts of an axle, 0 is accepted here, so code using the group has to cope with a
  // group that has no axles.
  if (!CountInRange(stream, "axle group", group->General.ID, "TotalAxles", group->TotalAxles, 0, kMostGroupAxles))
    return stream->Status;
  ReadLongFromStream(stream, u"Position", &group->Position);
  ReadLongFromStream(stream, u"Identical", &group->Identical);
  ReadLongFromStream(stream, u"EvenlySpaced", &group->EvenlySpaced);
  ReadLongFromStream(stream, u"Spacing", &group->Spacing);
  // In data older than 420 a single spacing counts only for evenly spaced axles. For other groups
  // the stored number is dropped, and it has to be read first to keep its place in the stream.
  if (version < kWheelSpacingFrom && group->EvenlySpaced == 0) group->Spacing = 0;
  ReadLongFromStream(stream, u"DrawbarLength", &group->DrawbarLength);
  ReadLongFromStream(stream, u"DrawbarArtAng", &group->DrawbarArtAng);
  ReadLongFromStream(stream, u"PivotOffset", &group->PivotOffset);
  if (version < kHeightsFrom) {
    // Older drawbars were measured to the pivot, and front pivots were stored with the other sign.
    group->DrawbarLength = int32_t(int64_t(group->DrawbarLength) - group->PivotOffset);
    if (group->Position == -1) group->PivotOffset = -group->PivotOffset;
  } else {
    // Older rows have no pivot height, and the member then stays as the caller set it.
    ReadLongFromStream(stream, u"PivotHeight", &group->PivotHeight);
  }
  // From 87500 on the flags are taken as stored. From 701 up to 87499 they lie under the caller's
  // key, and a nonzero value gains 0x4, so 2 becomes 6 while 0 stays 0. Before 701 nothing is read
  // and the member is left alone.
  if (version >= kSecondarySteeringFrom) {
    ReadLongFromStream(stream, u"SecondarySteeringFlags", &group->SecondarySteeringFlags);
  } else if (version >= kSecondaryFlagsLegacyFrom) {
    ReadLongFromStream(stream, key, &group->SecondarySteeringFlags);
    if (group->SecondarySteeringFlags) group->SecondarySteeringFlags |= 0x4;
  }
  return stream->Status;
}

// ---- Couplings and linkages ---------------------------------------------------------------------------------

int32_t WriteCouplingToStream(WriteStreamDetails *stream, const char16_t *, const Coupling *coupling) {
  // As with the other rows, the test comes before the first write, because a type number without
  // its fields would put the reader out of step with the stream.
  if (coupling->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", STRUCTID_Coupling);
  WriteRowIdentityToStream(stream, u"General", &coupling->General);
  WriteLoadToStream(stream, u"CG", &coupling->CG);
  WriteLongToStream(stream, u"AngleLimited", coupling->AngleLimited);
  WriteLongToStream(stream, u"Vertical", coupling->Vertical);
  WriteLongToStream(stream, u"Horizontal", coupling->Horizontal);
  WriteLongToStream(stream, u"Twist", coupling->Twist);
  WriteLongToStream(stream, u"Position", coupling->Position);
  WriteLongToStream(stream, u"Capability", coupling->Capability);
  WriteLongToStream(stream, u"HeightAsPrecedingUnit", coupling->HeightAsPrecedingUnit);
  return WriteLongToStream(stream, u"MaxLoadWeight", coupling->MaxLoadWeight);
}

// AngleLimited is read whatever the version, unlike in an axle group, where it starts at 410. The
// two readers look alike, but their version rules cannot be shared.
int32_t ReadCouplingFromStream(ReadStreamDetails *stream, const char16_t *, Coupling *coupling) {
  const int64_t version = Version(stream);
  ReadRowIdentityFromStream(stream, u"General", &coupling->General, nullptr, nullptr, 0);
  ReadLoadFromStream(stream, u"CG", &coupling->CG);
  ReadShortMember(stream, u"AngleLimited", &coupling->AngleLimited);
  ReadLongFromStream(stream, u"Vertical", &coupling->Vertical);
  ReadLongFromStream(stream, u"Horizontal", &coupling->Horizontal);
  ReadLongFromStream(stream, u"Twist", &coupling->Twist);
  ReadLongFromStream(stream, u"Position", &coupling->Position);
  ReadLongFromStream(stream, u"Capability", &coupling->Capability);
  // Couplings older than 601 are given 1, where newer ones say for themselves.
  if (version >= kHeightsFrom)
    ReadLongFromStream(stream, u"HeightAsPrecedingUnit", &coupling->HeightAsPrecedingUnit);
  else
    coupling->HeightAsPrecedingUnit = 1;
  // MaxLoadWeight is the last field, so for older data the row simply ends sooner and the member
  // keeps its value.
  if (version >= kFlagsExtendedFrom) ReadLongFromStream(stream, u"MaxLoadWeight", &coupling->MaxLoadWeight);
  return stream->Status;
}

// A linkage has no CG between its identity and its own fields, unlike the axle, axle group and
// coupling rows.
int32_t WriteLinkageToStream(WriteStreamDetails *stream, const char16_t *, const Linkage *linkage) {
  if (linkage->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", STRUCTID_Linkage);
  WriteRowIdentityToStream(stream, u"General", &linkage->General);
  WriteLongToStream(stream, u"Basis", linkage->Basis);
  WriteLongToStream(stream, u"Scope", linkage->Scope);
  WriteLongToStream(stream, u"Speed", linkage->Speed);
  WriteLongToStream(stream, u"Angle", linkage->Angle);
  WriteLongToStream(stream, u"Proportion", linkage->Proportion);
  WriteLongToStream(stream, u"ProportionBasis", linkage->ProportionBasis);
  return WriteLongToStream(stream, u"IncrementType", linkage->IncrementType);
}

// The fields are the same in every data version, so there are no version tests. A field added here
// would be the first to need one, and would have to go where the writer puts it.
int32_t ReadLinkageFromStream(ReadStreamDetails *stream, const char16_t *, Linkage *linkage) {
  ReadRowIdentityFromStream(stream, u"General", &linkage->General, nullptr, nullptr, 0);
  ReadLongFromStream(stream, u"Basis", &linkage->Basis);
  ReadLongFromStream(stream, u"Scope", &linkage->Scope);
  ReadLongFromStream(stream, u"Speed", &linkage->Speed);
  ReadLongFromStream(stream, u"Angle", &linkage->Angle);
  ReadLongFromStream(stream, u"Proportion", &linkage->Proportion);
  ReadLongFromStream(stream, u"ProportionBasis", &linkage->ProportionBasis);
  return ReadLongFromStream(stream, u"IncrementType", &linkage->IncrementType);
}
