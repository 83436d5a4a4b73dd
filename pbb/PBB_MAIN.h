/*
** The airport-stand module (PBB): its three standard entries, its initialisation with the module
** handshake, its slot table (32 slots at 10688 of GlobalVariables), its shutdown, and the airport-stand
** kind of the drawing model (entity type 902, engine record AirportStand 1420, display text 10781
** "Pelorin Boarding Bridge") with its handlers.
**
** Every walk the drawing model asks for (DXF output, extents, point query, screen, outline, used
** entities, explode) starts a zeroed DoFuncData, carries the caller's arguments into it and hands the
** stand to DrawAirportStand.
**
** Surprising on purpose:
**   - The engine start-up runs every module initialisation twice; the slots are stored again (the same
**     values) but the stand kind is registered with the drawing model only once.
**   - Slots left empty, so that a caller's stub answers -11: 10824 and 10872 for good (the stream reader
**     calls those two directly). The grips, commands and transforms are PBB_COMMANDS.h's.
**   - A drawing-model copy (Clone) with a mode of 0 or 1234 is a plain copy keeping the stand's number;
**     any other mode renumbers it and marks it as a temporary copy (no number, jig copy).
**   - The kind lists nothing (no List handler); its undo notice and grip-edit end answer 1.
**   - The shutdown frees the boarding-bridge library files still open and sets the PBB gone flag (3360).
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "inc/AirportStand.h"
#include "inc/GlobalVariables.h"

#include <cstdint>

struct DwgExternalEntity;

constexpr uint32_t kPBBFirstSlot = 10688;
constexpr int32_t kPBBSlotCount = 32;
// Display name text of the stand kind ("Pelorin Boarding Bridge").
constexpr uint32_t kStandKindNameTextID = 10781;

// Byte offsets of the PBB slot group that the module and its callers name.
enum PBBSlotOffset : uint32_t {
  SLOT_PBBSystemSize = 10688,
  SLOT_GetPBBDetails = 10704,
  SLOT_ShutDownPBB = 10712,
  SLOT_ValidateBoardingBridgeDefinition = 10824,
  SLOT_ReleaseBoardingBridgeDefinition = 10872,
  SLOT_DrawAirportStand = 10928,
  SLOT_RunPBBUnitTests = 10936,
};

int32_t PBBSystemSize();   // 64
int32_t PBBSystemDebug();  // 0
// Each argument is an optional output: "PBB", 18, 2, 800, 0, 64, 0, the revision text, "Dec  4 2017",
// "07:52:06" and the engine module's path (at most 512 characters). Returns 1.
int32_t GetPBBDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate, char16_t *buildTime,
                      char16_t *modulePath);
// The handshake (64, at most 1802, -70792; texts 10885 and 10886), the header reconciled, the slots
// stored and the stand kind registered (once). 1, or -1 with no slot filled.
int32_t InitialisePBBModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
// Without a block 1 at once; else drops the open boarding-bridge library files (stopping at a drop that
// fails) and sets the PBB gone flag (3360). Returns 1.
int32_t ShutDownPBB();

// Registers the kind with the drawing model (once). 1; -1 when the record cannot be made.
int32_t RegisterStandEntityFunctions();

// ---- The handlers (each also reached through the kind's record) -----------------------------------------

// Frees the entity's stand. 1; -1 for anything but a kind-902 entity.
int32_t DropStandEntity(DwgExternalEntity *entity);
// destination gets a new stand in its drawing, a copy of source's (see the file comment), and source's
// attributes. 1; -1 when either is no stand entity or no stand can be made.
int32_t CloneStandEntity(DwgExternalEntity *destination, DwgExternalEntity *source, int32_t mode);
// The DXF writer's walk: its context and container are the walk's first and second caller contexts.
int32_t DrawStandToDxf(void *writer, void *container, DwgExternalEntity *entity, DoFuncCallback callback);
// The stand's Location. 1; -1 for anything but a stand.
int32_t GetStandBasePoint(void *record, sPoint *point);
