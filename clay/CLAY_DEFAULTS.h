/*
** Built-in defaults: SetDefaultSettings writes the built-in value of every engine setting into
** GlobalVariables before any INI file is read, so that each INI key's default is its field's value:
** block fields, the INI-backed settings, the template drawing settings (units, fields, model settings,
** path graphics, the default main report), the preview report with the 19 sub-report pointers the
** report processor picks, and the source of missing sub-reports.
**
** Reports it writes are replaced, not added to, when it runs again.
*/
#pragma once
#include <cstdint>

// measurementSystem: 1 metric, 2 imperial (the default units of that system). Returns 1 (also without
// a block, when it writes nothing).
int32_t SetDefaultSettings(int32_t measurementSystem);
