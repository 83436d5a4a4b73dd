/*
** ScriptCommandValues: one path-script line as decoded by the driving module (DecodeScriptCommand) and
** read by the host, which shows a line's meaning and asks for the values of prompting lines. Fields in
** the order the host reads them; every 32-bit field is int32_t, texts are 1024 UTF-16 units with their
** terminator. Lengths are in database units (micrometres), angles in radians.
*/
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kScriptTextChars = 1024;

// Command codes of a script line.
enum ScriptCommandCode : int32_t {
  SCRIPT_LoadDefaults = 1350,  // L
  SCRIPT_Comment = 1351,       // blank line or ;
  SCRIPT_Drive = 1352,         // F or R
  SCRIPT_NewPath = 1353,       // N: a new path based upon the current one
  SCRIPT_NewVehicle = 1354,    // V
  SCRIPT_Boundary = 1355,      // the undo sub-command boundary of a script run (no line has it)
  SCRIPT_Echo = 1356,          // E
  SCRIPT_Units = 1357,         // U
  SCRIPT_Position = 2040,      // P
  SCRIPT_Articulation = 2041,  // A
  SCRIPT_Steering = 2043,      // S
  SCRIPT_Heading = 2044,       // H
};

struct ScriptCommandValues {
  char16_t Message[kScriptTextChars];       // error text, or "This line is ignored"
  int32_t CommandCode;                      // ScriptCommandCode
  int32_t PromptFlag;                       // 1: a ? stands in place of the value
  char16_t TextArgument[kScriptTextChars];  // echo text, defaults file, vehicle name or unit abbreviation
  double Angle;                             // H, S or A
  double PositionX;                         // P
  double PositionY;
  double PositionZ;                         // always 0
  int32_t ArticulationUnit;                 // A; -1 all units (A ?)
  int32_t Direction;                        // 0 forward, 1 reverse
  int32_t SteeringMode;                     // 1 hands off, 2 left, 3 right, 4 current settings
  int32_t TurnType;                         // 0 none, 1 angle or bearing, 2 outside, 3 inside, 4 centre line radius, 5 steering angle
  int32_t Radius;                           // database units
  int32_t RadiusOnBody;                     // 1 body radius, 0 chassis
  double TurnValue;                         // turn angle, bearing or steering angle
  int32_t TurnBearingFlag;                  // 1: TurnValue is a bearing
  int32_t StopType;                         // 0 none, 1 distance, 2 wheel bearing, 3 lead unit, 4 unit, 5 articulation
  int32_t StopUnit1;
  int32_t StopUnit2;
  double StopAngle;
  int32_t StopBearingFlag;                  // 1 bearing, 0 increase
  int32_t Distance;                         // database units
};
static_assert(offsetof(ScriptCommandValues, CommandCode) == 2048);
static_assert(offsetof(ScriptCommandValues, TextArgument) == 2056);
static_assert(offsetof(ScriptCommandValues, Angle) == 4104);
