/*
** The visibility module (VIZ): its three standard entries, its initialisation with the module
** handshake, its slot table (23 slots at 11888 of GlobalVariables) and its shutdown.
**
** Surprising on purpose:
**   - The module shares the report module's refusal texts (10011 out of date, 10010 block-size
**     mismatch).
**   - The shutdown frees nothing: the checks belong to their junctions, the standards to theirs.
*/
#pragma once
#include "inc/GlobalVariables.h"

#include <cstdint>

// Byte offsets of the VIZ slot group, in slot order (11888 + 8 x (n - 1)).
enum VIZSlotOffset : uint32_t {
  SLOT_VIZSystemSize = 11888,
  SLOT_VIZSystemDebug = 11896,
  SLOT_GetVIZDetails = 11904,
  SLOT_ShutDownVisability = 11912,
  SLOT_NewVisibilityStandard = 11920,
  SLOT_CopyVisibilityStandardList = 11928,
  SLOT_DropVisibilityStandard = 11936,
  SLOT_DropVisibilityStandardList = 11944,
  SLOT_TidyUpVisibilityStandardList = 11952,
  SLOT_CalculateVisibility = 11960,
  SLOT_TransformVisibility = 11968,
  SLOT_NewVisibility = 11976,
  SLOT_ReleaseVisibility = 11984,
  SLOT_DropVisibility = 11992,
  SLOT_DropVisibilityList = 12000,
  SLOT_DrawVisibility = 12008,
  SLOT_DrawVisibilityGrips = 12016,
  SLOT_ProcessVisibilityGrip = 12024,
  SLOT_CloneVisibility = 12032,
  SLOT_FindVisibilityStandard = 12040,
  SLOT_GetVisibilityName = 12048,
  SLOT_ValidateVisibilityPointers = 12056,
  SLOT_RunVIZUnitTests = 12064,
};

int32_t VIZSystemSize();   // 64
int32_t VIZSystemDebug();  // 0
// Each argument is an optional output: "VIZ", 18, 2, 800, 0, 64, 0, an empty source text, "Dec  4 2017",
// "07:52:35" and the engine module's path (at most 512 characters). Returns 1.
int32_t GetVIZDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *debug, char16_t *source, char16_t *buildDate, char16_t *buildTime,
                      char16_t *modulePath);
// The handshake (64, at most 1802, -70792; texts 10011 and 10010), the header reconciled, the slots
// stored. 1 or -1.
int32_t InitialiseVIZModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
// With a block: sets the VIZ gone flag (3372) and empties the shutdown slot. Returns 1.
int32_t ShutDownVisability();
