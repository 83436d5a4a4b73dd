/*
** The spine vehicle: the flat kinematic model of a library vehicle on which the path calculations rest
** (SpineVehicle, struct id 201, with one SpineUnit per rigid body, their SpineAxle tables and
** SpineLinkage rules), and the operations that make, drop and look into it.
**
** A SpineVehicle is one heap block: the record below, followed directly by NumberOfSpines SpineUnit
** elements (SpineVehicleUnits). Lengths are drawing units (library units times DBUToDUFactor) and
** angles radians unless a field says otherwise; a unit's x grows towards its rear.
**
** The builder is not in this module yet: BuildSpineVehicle and ValidateSpineUnit make no vehicle and
** answer -11, as a caller of an empty slot would see. DropSpineVehicle and the entry lookups are whole.
*/
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "db/DB_RECORDS.h"
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstdint>

constexpr int32_t kSpineAxleSlots = 21;       // axle tables are indexed from 1 (slot 0 stays empty)
constexpr int32_t kSpineLinkageSlots = 33;    // linkage rules are indexed from 1
constexpr int32_t kSpineGuidedAxles = 4;
constexpr int32_t kSpineTextUnits = 250;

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

// Builds the spine vehicle of the library vehicle (or, in edit mode, the unit) whose node id is omid.
// Not built yet: *vehicle (when given) is set null, *failingUnit is left, and the result is -11.
int32_t BuildSpineVehicle(int32_t editMode, LibraryFileDetails *library, int32_t omid, double factor,
                          int32_t spineVehicleType, SpineVehicle **vehicle, int32_t *failingUnit,
                          int32_t driverSideMode);
// Builds a vehicle of the one library unit whose node id is unitOMID. Not built yet: *vehicle (when
// given) is set null and the result is -11.
int32_t ValidateSpineUnit(LibraryFileDetails *library, int32_t unitOMID, SpineVehicle **vehicle, int32_t editMode,
                          int32_t driverSideMode);
// Frees *vehicle: for every unit the two buffers of all 42 axle slots, the 3D data and the block name,
// then the block. -1 for a null argument or a null vehicle, else 1. The caller's pointer is not cleared:
// callers clear their own.
int32_t DropSpineVehicle(SpineVehicle **vehicle);
// The cached object-map entry of a unit or of the vehicle: looked up by UnitOMID / VehicleOMID on first
// use and kept. Null when the library has no such node.
ObjectMapEntry *GetSpineUnitsOMEntry(LibraryFileDetails *library, SpineUnit *unit);
ObjectMapEntry *GetSpineVehiclesOMEntry(LibraryFileDetails *library, SpineVehicle *vehicle);
