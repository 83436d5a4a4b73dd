/*
** The records of a vehicle turning template that cross between the engine and the host's template
** command: TemplatePrinterOptions (the settings of one template run, filled by the host from
** GetDefaultTemplateOptions and the user's choices), TemplateStandard (one 16-byte row of the table of
** template standards) and TemplateStandardBand (one row of the design-standard parameters by vehicle
** length). The tables themselves are data of the path engine (drv/DRV_Template.cpp).
**
** Surprising on purpose:
**   - Every length of the options is a pair: the unit it is given in (a member of the block's units
**     list, not owned; null means "not set" and switches the feature that reads it off) followed by the
**     value in that unit. Its database length is value x the unit's factor.
**   - The band table holds database units (1,000,000 per metre) and ends with a row whose standard is 0.
**   - "Further fields" is a block the template code never reads; it is kept zeroed at a fixed size so
**     that the record's layout does not depend on them.
*/
#pragma once
#include <cstddef>
#include <cstdint>

struct DrawingSettings;
struct ScalingUnitDetails;

// A length of the options: its unit (null: not set) and the value in that unit.
struct TemplateLength {
  ScalingUnitDetails *Unit;
  double Value;
};

constexpr int32_t kTemplateAngles = 12;
constexpr int32_t kTemplateOutputFileChars = 512;
constexpr int32_t kTemplateReservedBytes = 64;

// Drawing flags of a template.
enum TemplateDrawingFlag : uint32_t {
  TEMPLATE_WheelPaths = 0x01,       // wheel paths and wheel radii
  TEMPLATE_BodyEnvelope = 0x02,     // body envelope and body radius
  TEMPLATE_SpacedOutlines = 0x04,   // vehicle outlines at the outline interval
  TEMPLATE_VehicleDrawing = 0x08,   // a scaled drawing of the vehicle beside the template
  TEMPLATE_Unread = 0x10,
  TEMPLATE_Kerb = 0x20,
  TEMPLATE_Approach = 0x40,         // an approach straight before each turn
  TEMPLATE_OuterCircle = 0x80,
  TEMPLATE_InnerCircle = 0x100,
};

// The settings of one template run.
struct TemplatePrinterOptions {
  int32_t FirstWord;                 // not read by the template code
  int32_t Standard;                  // id of a TemplateStandard row (1 custom, 2 to 4 design standards)
  DrawingSettings *Settings;         // the drawing settings the template is made for (not owned)
  int64_t SecondReference;           // not read by the template code
  int32_t Index;                     // not read by the template code
  char16_t OutputFile[kTemplateOutputFileChars];
  TemplateLength DrawingUnits;       // the drawing's units and UnitsPerDrawingUnit
  TemplateLength SecondDrawingUnits;
  int32_t LimitByRadius;             // 1: after the transition the turn keeps LimitingRadius
  TemplateLength LimitingRadius;
  int32_t RadiusBasis;               // -1 inner wheels .. -5 as the design standards set it
  uint32_t AngleMask;                // bit i selects TurningAngles[i]
  int32_t Count;                     // not read by the template code
  double TurningAngles[kTemplateAngles];  // degrees
  int32_t SteeringMode;              // 0 instantaneous lock, 1 design speed, 2 lock-to-lock, 3 tangential
  double Speed;
  ScalingUnitDetails *SpeedUnit;
  double LockToLockDistance;
  ScalingUnitDetails *LockToLockUnit;
  uint8_t Reserved[kTemplateReservedBytes];  // further fields, zeroed
  int32_t VerticalStart;             // 0: the vehicle faces -x at the start; otherwise +y
  int32_t TurnLeft;                  // 1 the turns go to the left, 0 to the right
  uint32_t DrawingFlags;             // TemplateDrawingFlag bits
  TemplateLength OutlineInterval;
  TemplateLength KerbOffset;
  TemplateLength ApproachLength;
  TemplateLength OuterCircleRadius;
  TemplateLength InnerCircleRadius;
  double VehicleScale;               // of the vehicle drawing of TEMPLATE_VehicleDrawing
  TemplateLength SideOverturn;       // used when positive
  TemplateLength ExitOverturn;       // used when positive
  double MaxOverturnAngle;           // degrees
};

// One row of the table of template standards; the table ends with a row of zeros.
struct TemplateStandard {
  int32_t ID;
  int32_t Kind;             // 1 custom, 256 design standard
  int32_t NameTextID;
  int32_t DescriptionTextID;
};
static_assert(sizeof(TemplateStandard) == 16, "a template standard row is 16 bytes");
static_assert(offsetof(TemplateStandard, DescriptionTextID) == 12);

// One row of the design-standard parameters: a standard's values for vehicles whose OverallLength is at
// least LowerBound and below UpperBound (0 = no bound), both x the path factor. Database units.
struct TemplateStandardBand {
  int32_t Standard;         // 0 ends the table
  int32_t LowerBound;
  int32_t UpperBound;
  int32_t ApproachLength;
  int32_t TurningAngle;     // degrees
  int32_t OuterRadius;
  int32_t InnerRadius;
  int32_t KerbOffset;
};
