/*
** One attribute of a usage-analytics way-point, as the engine and the host modules build it for the
** host's way-point service (slot 4584): (way-point name, state name, attributes, count). Nothing in the
** system depends on what the service does with it.
*/
#pragma once
#include <cstdint>

enum WaypointValueType : int32_t {
  WaypointText = 1,
  WaypointBool = 2,
  WaypointInteger = 3,
  WaypointDouble = 4,
};

struct WaypointAttribute {
  char16_t Name[32];
  union {
    char16_t Text[250];
    bool Flag;
    int32_t Integer;
    double Number;
  } Value;
  int32_t ValueType;  // WaypointValueType
};
