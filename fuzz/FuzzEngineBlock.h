/*
** What the fuzz targets of the engine's record readers share: a shared block with the database module
** joined, the units list, the line types and the built-in defaults, made on the first call and kept
** for the whole process (what the defaults hang off stays reachable from gGlobals), so that no input is
** charged with them.
*/
#pragma once
#include "clay/CLAY_DEFAULTS.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_MAIN.h"
#include "inc/GlobalVariables.h"

#include <cstring>

// True on the call that made the block, false on every later one.
inline bool SetUpEngineBlock() {
  static bool done = false;
  if (done) return false;
  done = true;
  auto *block = new GlobalVariables;
  std::memset(static_cast<void *>(block), 0, sizeof(GlobalVariables));
  gGlobals = block;
  InitialiseDBModule(64, 1802, -70792, block);
  CreateUnitsList();
  CreateDefaultLineTypes();
  SetDefaultSettings(1);
  return true;
}
