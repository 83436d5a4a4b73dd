/*
** The spine vehicle: the flat kinematic model of a library vehicle on which the path calculations rest
** (SpineVehicle, struct id 201, with one SpineUnit per rigid body, their SpineAxle tables and
** SpineLinkage rules), the builder that makes it from a library vehicle's object-map tree, and the
** operations that drop and look into it.
**
** A SpineVehicle is one heap block: the record below, followed directly by NumberOfSpines SpineUnit
** elements (SpineVehicleUnits). Lengths are drawing units (library units times DBUToDUFactor) and
** angles radians unless a field says otherwise; a unit's x grows towards its rear.
**
** Surprising on purpose:
** - A front drawbar (axle group type -25 or -32) becomes a spine unit of its own in front of its
**   trailer, carrying the trailer's UnitNo.
** - A build in edit mode writes into the library: the vehicle's summary attributes and the positions
**   of evenly spaced axles (these are rewritten even by a strict build).
** - The cut-in and steering geometry (DRV_CUTIN.h) and the turn radii (DRV_CRITPTS.h) that the unit
**   build uses live in sources of their own.
*/
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "db/DB_RECORDS.h"
#include "general/GEN_POINTS.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/StructHeader.h"

#include <cstdint>

struct PathHeader;
struct PathModel;
struct PathPoint;

constexpr int32_t kSpineAxleSlots = 21;       // axle tables are indexed from 1 (slot 0 stays empty)
constexpr int32_t kSpineLinkageSlots = 33;    // linkage rules are indexed from 1
constexpr int32_t kSpineGuidedAxles = 4;
constexpr int32_t kSpineTextUnits = 250;

// Axle group types (SpineAxle::Type, a unit's AxleTypeFront and AxleTypeRear): the library's codes.
inline constexpr int32_t kAxleAckerman = -21, kAxleBogie = -22, kAxleFixed = -23, kAxleDrawbarPivot = -25,
                         kAxleNosewheel = -26, kAxleDrawbarUnitFront = -27, kAxleUndercarriageFixed = -29,
                         kAxleTandemBogies = -30, kAxlePendel = -31, kAxleDrawbarFixed = -32,
                         kAxleAckermanUndercarriage = -33;

// One linkage rule of a unit's linked steering.
struct SpineLinkage {
  int32_t Basis;            // -1 a speed rule, -2 an angle rule
  int32_t Scope;            // -11 or -12 a rule for driving forwards, any other value for reversing
  double Speed;
  double Angle;             // radians
  double Proportion;
  int32_t ProportionBasis;  // -1 angle ratio, -2 tangent ratio, -3 a length
  int32_t IncrementType;    // -2 interpolate between rules
};

// One axle of a unit's front or rear table.
struct SpineAxle {
  sPoint Offset;            // axle centre from the unit datum
  int32_t Type;             // the axle group's type
  int32_t Category;         // the group's category (the wheel type)
  double Factor;
  double Track;
  int32_t TotalSubaxles;
  double SubaxleSpacing[kSpineAxleSlots];  // indexed from 1 to TotalSubaxles - 1
  int32_t TotalBogieAxles;
  double BogieAxleSpacing;
  double BogiePivotOffset;
  double StubAxleLength;
  int32_t TotalWheels;
  int32_t WheelPlacement;
  double TyreDiameter;
  double TyreWidth;
  uint32_t Flags;           // bit 0 self-steering, bit 2 lifted, bits 3 and 4 self-steering friction
  int32_t PotentialZeroLinkage;
  double WheelSpacing;
  double FrictionFactor;
  void *Buffer1;            // engine records of other parts, freed with the vehicle
  void *Buffer2;
  // Run time of the 3D animation (never stored): the host block of the axle's wheel and whether it came
  // from a block file.
  CADObjectIdentifier Block3D;
  int32_t Block3DFromFile;
};

// One rigid body (spine) of a spine vehicle.
struct SpineUnit {
  int32_t UnitNo;           // 1-based ordinal of the library unit; a drawbar carries its trailer's
  int32_t UnitOMID;         // object-map id of the library unit
  ObjectMapEntry *UnitEntry;  // cached entry (GetSpineUnitsOMEntry)
  int32_t UnitType;
  int32_t UnitCategoryID;
  sPoint OffsetAdjustment;  // shift of the unit's datum, library units
  int32_t PrimarySteering;  // 0 none, -1 front axle group, -4 rear axle group, -2 / -5 steerable coupling
  int32_t PhysicalFrontCoupling;
  int32_t PhysicalRearCoupling;
  double FrontCouplingHeight;
  double RearCouplingHeight;
  double RearCouplingOffset;
  double RearCouplingLength;
  int32_t VirtualFrontCoupling;
  int32_t VirtualRearCoupling;
  int32_t SteerableFrontCoupling;
  int32_t SteerableRearCoupling;
  double MaxArticulationAngle;
  double MaxVerticalArticulationAngle;
  int32_t SteeringLimitedByOtherFactors;
  int32_t LinkedWheelAngleLimited;
  double MaxLinkedWheelAngle;
  double FrontGuidOffset;
  double FrontGuidWidth;
  double FrontGuidRange;
  double RearGuidOffset;
  double RearGuidWidth;
  double RearGuidRange;
  int32_t NumberOfGuidedAxles;
  double GuidedAxlePivotOffset[kSpineGuidedAxles];
  double GuidedAxleGuidRange[kSpineGuidedAxles];
  int32_t GuidedAxleUnitNumber[kSpineGuidedAxles];
  int32_t GuidedAxleRearFlag[kSpineGuidedAxles];
  double MinFrontAxleOffset;
  double MaxFrontAxleOffset;
  double MinRearAxleOffset;
  double MaxRearAxleOffset;
  double MaxFrontTrack;
  double MaxRearTrack;
  double RearAxlePivotOffset;
  double FrontAxlePivotOffset;
  double RearAxlePivotHeight;
  double FrontAxlePivotHeight;
  double EFAxleOffset;
  double EFAxleOffsetReverse;
  double CalculatedMaxWheelAngle;         // thousandths of a degree after the build
  double CalculatedMaxVirtualWheelAngle;  // thousandths of a degree after the build
  double CalculatedEFAO;
  double CalculatedERAO;
  double CalculatedWallToWallRadius;      // negative: not available
  double CalculatedKerbToKerbRadius;
  int32_t RearSteered;
  double EFSteeredAxleOffset;
  double EFSteeredAxleOffsetReverse;
  double MaxVirtualSteeringAngle;
  int32_t AutoCalcSteering;
  int32_t AutoCalcType;
  double TurnRadius;
  int32_t TurnBasis;
  double TurnSpeed;
  double UserMaxLockAngle;
  double LtoLTime[2];                     // seconds, forwards and in reverse
  int32_t VariableLinkedSteering;
  double MaxVirtualSecondarySteeringAngle;
  double SecondarySteeringLtoLTime;
  double ForwardsLinkageOverrideMaxSpeed;
  double ReverseLinkageOverrideMaxSpeed;
  double LinkageOverrideMinECO;
  double LinkageOverrideMaxECO;
  int32_t TotalLinkages;                  // at most 32
  SpineLinkage Linkages[kSpineLinkageSlots];
  int32_t SpeedDependentLinkage;
  double EFNoseLength;
  int32_t TotalAxlesFront;
  int32_t TotalAxlesRear;
  int32_t ActiveAxlesFront;
  int32_t ActiveAxlesRear;
  int32_t AxleTypeFront;
  int32_t AxleTypeRear;
  int32_t AxleClassificationFront;
  int32_t AxleClassificationRear;
  int32_t AxleCategoryFront;
  int32_t AxleCategoryRear;
  SpineAxle FrontAxles[kSpineAxleSlots];
  SpineAxle RearAxles[kSpineAxleSlots];
  double OverallMaxX;
  double OverallMinX;
  double OverallMaxY;
  double OverallMinY;
  double OverallLength;
  double OverallWidth;
  double BodyMaxX;
  double BodyMinX;
  double BodyMaxY;
  double BodyMinY;
  double BodyLength;
  double BodyWidth;
  double AxleCenterLine;
  double FrontOverhang;
  double WheelBase;
  double RearOverhang;
  int32_t DefaultBodyAmountAboveCoupling;
  double BodyAmountAboveCoupling;
  int32_t DefaultBodyAmountBelowCoupling;
  double BodyAmountBelowCoupling;
  sChar *Animation3dBlockName;  // owned
  void *Data3D;                 // engine record of other parts, freed with the vehicle
  int32_t BodyID;               // consecutive units of one id form one body; 0: the next unit's body
  // Run time of the 3D animation (never stored): the host block of the unit's body and whether it came
  // from a block file.
  CADObjectIdentifier Block3D;
  int32_t Block3DFromFile;
};

// Struct id 201. Followed in its block by NumberOfSpines SpineUnit elements.
struct SpineVehicle {
  StructHeader Header;
  LibraryFileDetails *Library;  // the library that holds the vehicle (not owned)
  int32_t SpineVehicleType;
  int32_t SpineVehicleCapability;
  int32_t VehicleOMID;          // -1 for a one-unit vehicle built from a unit
  ObjectMapEntry *VehicleEntry;  // cached entry (GetSpineVehiclesOMEntry)
  double DBUToDUFactor;
  char16_t VehicleIDCode[kSpineTextUnits];
  char16_t LibraryIDCode[kSpineTextUnits];
  char16_t VehicleName[kSpineTextUnits];
  int32_t NumberOfSpines;
  int32_t OverallUnitType;
  double OverallLength;
  double OverallWidth;
  int32_t SteeredSpineUnit;     // zero-based index of the unit with the driver's steering; -1 none
  int32_t GuidSpineUnit;
  double PilotOffsetX;          // driver position on the steered unit, from its datum
  double PilotOffsetY;
  double PilotOffsetZ;
};

// Bytes of the block of a spine vehicle of spines units.
constexpr int32_t SpineVehicleSize(int32_t spines) {
  return int32_t(sizeof(SpineVehicle)) + (spines > 0 ? spines : 0) * int32_t(sizeof(SpineUnit));
}
// The units that follow the record in its block.
inline SpineUnit *SpineVehicleUnits(SpineVehicle *vehicle) {
  return reinterpret_cast<SpineUnit *>(reinterpret_cast<char *>(vehicle) + sizeof(SpineVehicle));
}
// The first unit, or null for a vehicle without units.
inline SpineUnit *FirstSpineUnit(SpineVehicle *vehicle) {
  return vehicle && vehicle->NumberOfSpines > 0 ? SpineVehicleUnits(vehicle) : nullptr;
}

// Library angles are thousandths of a degree: divided by this they are radians.
constexpr double kThousandthsPerRadian = 57295.77951308232;  // 1000 x 180 / pi

// Builds the spine vehicle of the library vehicle whose node id is omid (in edit mode also of a unit:
// the one-unit vehicle of ValidateSpineUnit). factor: drawing units per library unit (0 counts as 1).
// Edit mode 0 is strict: the first failed rule ends the build with its negative code and *failingUnit
// (optional) receives the failing library unit's ordinal; in edit mode failed rules are passed over,
// the result is 1 and the summary attributes are written into the library's Vehicle record.
// driverSideMode 2 keeps the driver's y as the library gives it. *vehicle receives the vehicle, also a
// partly filled one after a failure; the caller drops it with DropSpineVehicle. -1 for an id the
// object map lacks (or a missing library or output).
int32_t BuildSpineVehicle(int32_t editMode, LibraryFileDetails *library, int32_t omid, double factor,
                          int32_t spineVehicleType, SpineVehicle **vehicle, int32_t *failingUnit,
                          int32_t driverSideMode);
// A strict build with factor 1.0, dropped at once: the build's status.
int32_t ValidateSpineVehicle(LibraryFileDetails *library, int32_t omid, int32_t *failingUnit, int32_t driverSideMode);
// The rule a vehicle or unit build's failure code names, in words; null for a code no rule has.
const char16_t *SpineBuildFailureText(int32_t code);
// Builds a vehicle of the one library unit whose node id is unitOMID: its spine unit, behind a spine
// unit for its front drawbar when it has one; VehicleOMID -1, capability 1, factor 1.0, no summary
// attributes. Each axle group is laid out first (LayOutEvenlySpacedAxles). -1 when the object map lacks
// the id, else the unit build's status; *vehicle receives the vehicle even on failure.
int32_t ValidateSpineUnit(LibraryFileDetails *library, int32_t unitOMID, SpineVehicle **vehicle, int32_t editMode,
                          int32_t driverSideMode);
// Strict build of the vehicle of entry (in its own library) with factor 1.0 and driver-side mode 2.
// On success *rearSteered (optional) receives RearSteered of the steered unit (0 without one) and
// *second (optional) 0; returns 1. A failed build returns 0 and leaves the outputs.
int32_t GetVehicleCapabilities(ObjectMapEntry *entry, int32_t *rearSteered, int32_t *second);
// Frees *vehicle: for every unit the two buffers of all 42 axle slots, the 3D data and the block name,
// then the block, and clears *vehicle. -1 for a null argument or a null vehicle, else 1.
int32_t DropSpineVehicle(SpineVehicle **vehicle);
// Frees what the units own (the axle slots' buffers, the 3D data, the block name) and leaves the block,
// its units' pointers cleared. Never past the block, whatever the count says. -1 for null, else 1.
int32_t ReleaseSpineVehicleUnitData(SpineVehicle *vehicle);
// *copy becomes a whole copy of source: the block, each unit's axle buffers, 3D data and block name
// its own; the cached object-map entries are cleared (they belong to source's library). 1; -1 for a
// null argument or when memory runs out (*copy then null).
int32_t CloneSpineVehicle(const SpineVehicle *source, SpineVehicle **copy);
// The cached object-map entry of a unit or of the vehicle: looked up by UnitOMID / VehicleOMID on first
// use and kept. Null when the library has no such node.
ObjectMapEntry *GetSpineUnitsOMEntry(LibraryFileDetails *library, SpineUnit *unit);
ObjectMapEntry *GetSpineVehiclesOMEntry(LibraryFileDetails *library, SpineVehicle *vehicle);

// Fills spine unit unitNo (1-based) of vehicle from the library unit of unitEntry. drawbarUnitNo (0
// none) names the spine unit in front that stands for the unit's front drawbar; extraUnitNo (0 none)
// a unit that takes the same datum shift and extents. Edit mode as BuildSpineVehicle; in edit mode the
// steered unit's summary attributes are written. 1 or a negative rule code.
int32_t BuildSpineUnit(LibraryFileDetails *library, SpineVehicle *vehicle, int32_t drawbarUnitNo, int32_t unitNo,
                       int32_t extraUnitNo, ObjectMapEntry *unitEntry, int32_t editMode, int32_t driverSideMode);

// Writes summary value code into the Vehicle record of vehicleEntry, in edit mode only: the slot of the
// same code is replaced, else a free one is taken while fewer than 31 are used. value is truncated to
// an integer, 0 when its magnitude exceeds 2147483647; text (null: none) is kept to 249 UTF-16 units.
// Always 1.
int32_t SetVehicleSummaryAttribute(int32_t editMode, ObjectMapEntry *vehicleEntry, uint16_t code, uint16_t kind,
                                   double value, uint8_t defaultFlag, const char16_t *text);
// When the axle group of groupEntry is EvenlySpaced, moves every axle after the first to DistanceX =
// k x Spacing x d (k = 1, 2, ... in library order; d -1 for a front group, else +1; Spacing 0 takes the
// group's default axle spacing for the axle's track, truncated to whole library units). An axle that
// moves gets DistanceY = DistanceZ = 0, Direction -2, both feature ids -102 and LinkedToOMID 0. Writes
// the library. name is not read. Returns 1; -1 without a group.
int32_t LayOutEvenlySpacedAxles(LibraryFileDetails *library, ObjectMapEntry *groupEntry, const char16_t *name);

// The effective (equivalent single) axle x of the unit's front (front != 0) or rear axle set, drawing
// units from the datum. Without always, a set whose group type is not Fixed (-23) or Undercarriage
// (fixed) (-29) answers its outermost axle (MinFrontAxleOffset / MaxRearAxleOffset). Otherwise the mean
// of the axles' x weighted by TotalWheels x TyreWidth (times TotalSubaxles for Pendel axles, times
// FrictionFactor for a self-steering axle whose direction flag, 8 forwards / 16 in reverse, is set; 0
// for a lifted axle); 0 when the weights add up to 0 or less.
double CalcEffectiveAxleOffset(const SpineUnit *unit, int32_t front, int32_t reverse, int32_t always);
