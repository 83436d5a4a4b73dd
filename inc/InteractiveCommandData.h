/*
** InteractiveCommandData: the state of the interactive object command that runs in the full host (the
** one module-level instance is the full-host module's; GetInteractiveCommandDataPtr hands it out). The
** airport-stand commands read its base point and drawing settings and make, use and free its six stand
** working pointers, so the layout is a contract between two modules: every offset is checked here.
**
** Surprising on purpose: the record is plain data; the follow points are engine FollowPts records in an
** intrusive list, made by the drawing-object pick and freed by the command's tidy-up.
*/
#pragma once
#include "general/GEN_POINTS.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct AirportStandAircraft;
struct AirportStandBoardingBridge;
struct AirportStandCentreLine;
struct AirportStandService;
struct AirportStandStopPoint;
struct DrawingSettings;
struct MelbrinCadEntity;
struct ObjectMapEntry;

// The picked name's capacity in UTF-16 units, the terminator included.
constexpr int32_t kInteractivePickedNameChars = 512;

struct InteractiveCommandData {
  MelbrinCadEntity *Entity;            // the object being edited; null while one is still to be picked
  int32_t SelectCustomObject;          // 1 the pick asks for a program object, 0 for a drawing object
  CADObjectIdentifier PickedObjectId;  // the drawing object of a drawing-object pick
  char16_t PickedName[kInteractivePickedNameChars];  // its alignment or block name (empty when none)
  int32_t Command;                     // the current sub-command
  sPoint BasePoint;                    // base of the current drag (the point picked before); zero when none
  sPoint PickedPoint;                  // where the object was picked
  int32_t PromptId;                    // user-interface text of the current prompt
  int32_t SecondPromptId;              // the wrong-object text of a pick step
  int32_t CurvesMessageId;             // 0: curved drawing objects accepted
  DrawingSettings *Settings;           // the drawing the command runs in
  LinkedList FollowPoints;             // FollowPts of the picked drawing object
  int32_t PickedIsAlignment;           // the drawing-object pick found a civil alignment
  MelbrinCadEntity *PickedEntity;      // the object of a program-object pick
  // The airport-stand commands' working records, in this order; the stand module owns what they hold.
  ObjectMapEntry *StandVehicle;
  AirportStandBoardingBridge *StandBridge;
  AirportStandAircraft *StandAircraft;
  AirportStandService *StandService;
  AirportStandCentreLine *StandCentreLine;
  AirportStandStopPoint *StandStopPoint;
};

static_assert(offsetof(InteractiveCommandData, Entity) == 0);
static_assert(offsetof(InteractiveCommandData, SelectCustomObject) == 8);
static_assert(offsetof(InteractiveCommandData, PickedObjectId) == 12);
static_assert(offsetof(InteractiveCommandData, PickedName) == 88);
static_assert(offsetof(InteractiveCommandData, Command) == 1112);
static_assert(offsetof(InteractiveCommandData, BasePoint) == 1120);
static_assert(offsetof(InteractiveCommandData, PickedPoint) == 1144);
static_assert(offsetof(InteractiveCommandData, PromptId) == 1168);
static_assert(offsetof(InteractiveCommandData, SecondPromptId) == 1172);
static_assert(offsetof(InteractiveCommandData, CurvesMessageId) == 1176);
static_assert(offsetof(InteractiveCommandData, Settings) == 1184);
static_assert(offsetof(InteractiveCommandData, FollowPoints) == 1192);
static_assert(offsetof(InteractiveCommandData, PickedIsAlignment) == 1208);
static_assert(offsetof(InteractiveCommandData, PickedEntity) == 1216);
static_assert(offsetof(InteractiveCommandData, StandVehicle) == 1224);
static_assert(offsetof(InteractiveCommandData, StandStopPoint) == 1264);
static_assert(sizeof(InteractiveCommandData) == 1272);
