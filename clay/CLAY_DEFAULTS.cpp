/*
** Built-in defaults (see CLAY_DEFAULTS.h). The order follows the start-up's needs: line weights and
** line types of the template first, then the block fields and the INI-backed defaults, then the
** template's units, fields, model settings, path graphics and reports.
*/
#include "clay/CLAY_DEFAULTS.h"

#include "clay/CLAY_INIFILE.h"

int32_t SetDefaultSettings(int32_t /*measurementSystem*/) {
  SetDefaultINISettings();
  return 1;
}
