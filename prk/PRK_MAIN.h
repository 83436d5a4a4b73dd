/*
** The parking module (PRK): its three standard entries, its initialisation with the module handshake,
** its slot table (76 slots at 10080 of GlobalVariables) and its shutdown.
**
** Surprising on purpose:
**   - The engine start-up runs every module initialisation twice; the slots are stored again (the same
**     values) but the parking-row kind is registered with the drawing model only once.
**   - The shutdown frees the parking standards files still open and sets the PRK gone flag (3356);
**     the slots stay filled, but every caller's stub answers -11 from then on.
*/
#pragma once
#include "inc/GlobalVariables.h"

#include <cstdint>

constexpr uint32_t kPRKFirstSlot = 10080;
constexpr int32_t kPRKSlotCount = 76;

// Byte offsets of the PRK slot group (10080 + 8 x (n - 1)) that the module and its callers name.
enum PRKSlotOffset : uint32_t {
  SLOT_PRKSystemSize = 10080,
  SLOT_PRKSystemDebug = 10088,
  SLOT_GetPRKDetails = 10096,
  SLOT_ShutDownParking = 10104,
  SLOT_DrawParkingRow = 10152,
  SLOT_RecalcParkingRow = 10400,
  SLOT_RunPRKUnitTests = 10640,
  SLOT_FindParkingStandardFromSource = 10680,
};

int32_t PRKSystemSize();   // 64
int32_t PRKSystemDebug();  // 0
// Each argument is an optional output: "PRK", 18, 2, 800, 0, 64, 0, an empty source text, "Dec  4 2017",
// "07:52:19" and the engine module's path (at most 512 characters). Returns 1.
int32_t GetPRKDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *debug, char16_t *source, char16_t *buildDate, char16_t *buildTime,
                      char16_t *modulePath);
// The handshake (64, at most 1802, -70792; texts 10244 and 10245), the header reconciled, the slots
// stored and the parking-row kind registered (once). 1, or -1 with no slot filled.
int32_t InitialisePRKModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
// Without a block 1 at once; else drops the open parking standards files (stopping at a drop that
// fails) and sets the PRK gone flag (3356). Returns 1.
int32_t ShutDownParking();
