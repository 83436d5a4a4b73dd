/*
** The interactive object commands of the full host (slot 4112): copy, delete, explode, grip edit, move,
** rotate and properties of any program object, the roundabout editing commands and the airport-stand
** commands. A command is a chain of steps: pick an object (or take the one given), optionally an
** immediate engine step, a drag of the object with the general jig while the engine recomputes it, and
** then repeat, chain into the next step or end. The one command state is InteractiveCommandData
** (inc/InteractiveCommandData.h), overwritten by every entry.
**
** Results of a step and of the entry: 1 done, 0 cancelled or failed, -1 error, 3 the chain stays open
** (nothing tidied).
**
** Surprising on purpose:
** - Each step hands its successor back to one driver loop instead of calling it, so a long editing run
**   (every repeated pick, grip or road) does not nest deeper; the order of the steps, the command state
**   and every result are those of a chain of calls.
** - RoundaboutEdit (5006) does not write the junction back after its dialog.
** - A drawing-object pick finishing for any command but 5005 and 5010 ends with -1: so does
**   BoardingBridgePickStandLine (6007), whose pick the stand steps do not use.
** - The skip byte of the junction's controlled-object maintenance is set after rumble-strip and
**   speed-striping drags and after each visibility navigation: those edits leave the controlled
**   drawing objects as they are.
*/
#pragma once
#include <cstdint>

struct DrawingSettings;
struct InteractiveCommandData;
struct MelbrinCadEntity;
struct sPoint;

// The module's one command state.
InteractiveCommandData *GetInteractiveCommandDataPtr();

// Slot 4112: runs sub-command command on object (null: picked first) in the drawing of settings.
int32_t _impStartInteractiveCommandInHost(DrawingSettings *settings, void *object, int32_t command);

// The update callback of the general jig for every drag sample (and once on the pick, on the object
// itself): context is the command state. -1 without an object, else 1.
int32_t UpdateObjectBeingEdited(void *context, MelbrinCadEntity *object, int32_t unused, sPoint *cursor,
                                int32_t angleGiven, double angle);

// Ends a command: the object's selected grip, grip-edit byte and grip list cleared, the stand command's
// working records freed, the follow points freed, the picked identifier zeroed, and the state left
// without an object. 1.
int32_t TidyUpInteractiveObject(InteractiveCommandData *data, MelbrinCadEntity *object);
