/*
** Built-in defaults: SetDefaultSettings writes the built-in value of every engine setting into
** GlobalVariables before any INI file is read, so that each INI key's default is its field's value.
**
** So far it writes the INI-backed fields (the key table of CLAY_INIFILE); the template drawing
** settings, model settings, path graphics and default reports join it with their records.
*/
#pragma once
#include <cstdint>

// measurementSystem: 1 metric, 2 imperial. Returns 1.
int32_t SetDefaultSettings(int32_t measurementSystem);
