/*
** The junction module frame (module code JTN): its initialisation, the three standard entry points, its
** shutdown, and its table of 118 function slots in the shared block (slot i at 10944 + 8 i, to 11880).
**
** The slot table is data, one row per slot in block order: a row names the entry point the module stores
** there, or marks the slot as one whose entry point comes later (left empty, so a caller's stub answers
** -11) or as one the user-interface module fills (never written here).
**
** Surprising on purpose:
**   - The module keeps nothing of its own but its block pointer and ready word; the open junction
**     standards files are the block's list (29912), the gone flag the block's (3364).
**   - The engine start-up runs every initialisation twice; the junction kind of the drawing model is
**     registered once all the same.
*/
#pragma once
#include "inc/GlobalVariables.h"

#include <cstdint>

struct DrawingSettings;
struct sPoint;

constexpr uint32_t kJTNFirstSlot = 10944;
constexpr int32_t kJTNSlotCount = 118;
constexpr uint32_t kJTNLastSlot = kJTNFirstSlot + 8u * uint32_t(kJTNSlotCount - 1);  // 11880

// Byte offsets of the junction slots that callers outside the table name.
enum JTNSlotOffset : uint32_t {
  SLOT_JTNSystemSize = 10944,
  SLOT_JTNSystemDebug = 10952,
  SLOT_GetJTNDetails = 10960,
  SLOT_ShutDownJTN = 10968,
  SLOT_RecalculateJunction = 11016,
  SLOT_CreateJunction = 11024,
  SLOT_JunctionProcessSimpleCommand = 11096,
  SLOT_DrawJunction = 11232,
};

// Who writes a junction slot.
enum JTNSlotOwner : uint8_t {
  JTNSLOT_Module,         // this module, at its initialisation
  JTNSLOT_Later,          // this module once the entry point is built; empty until then
  JTNSLOT_UserInterface,  // the user-interface module; never written here
};

// One row of the slot table; the row's place gives its offset (10944 + 8 x place).
struct JTNSlotRow {
  const char *Name;
  JTNSlotOwner Owner;
  void *(*Entry)();  // the entry point's address (JTNSLOT_Module rows only)
};
// The 118 rows in block order.
const JTNSlotRow *JTNSlotTable();

int32_t JTNSystemSize();   // 64
int32_t JTNSystemDebug();  // 0
// Each argument is optional. "JTN", 18, 2, 800, 0, 64, 0, an empty source text, "Dec  4 2017",
// "07:51:56" and the engine module's path (at most 512 characters). Text outputs: name >= 4, source >= 1,
// date >= 12, time >= 9 characters. Returns 1.
int32_t GetJTNDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *reserved, char16_t *source, char16_t *buildDate,
                      char16_t *buildTime, char16_t *modulePath);
// The handshake (64, at most 1802, -70792; texts 10778 and 10779 on refusal, -1 with nothing stored),
// then the module's slots, the ready word and the junction kind of the drawing model. 1 or -1.
int32_t InitialiseJTNModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
// Closes the junction dialogs of the user-interface module (each call answers -11 without it and the
// shutdown goes on), frees every open junction standards file and sets the gone flag. 1; before the
// initialisation (or after a shutdown) nothing is done.
int32_t ShutDownJTN();
