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

// A text attribute (name and text cut to their fields) and a flag attribute.
inline WaypointAttribute WaypointTextAttribute(const char16_t *name, const char16_t *text) {
  WaypointAttribute a{};
  int32_t k = 0;
  for (; name && name[k] && k < 31; ++k) a.Name[k] = name[k];
  for (k = 0; text && text[k] && k < 249; ++k) a.Value.Text[k] = text[k];
  a.ValueType = WaypointText;
  return a;
}
inline WaypointAttribute WaypointFlagAttribute(const char16_t *name, bool flag) {
  WaypointAttribute a = WaypointTextAttribute(name, nullptr);
  a.Value.Flag = flag;
  a.ValueType = WaypointBool;
  return a;
}
