/*
** The model-exchange imports of the console-host module: a roundabout (with its arms on civil alignments)
** and a parking row, each created in the current drawing or updated when an earlier import made it. The
** exchange model's identity of the object is kept in the import key (the fifth text) of the record's
** HostInterfaceData. Each import runs in one host transaction and reads the civil drawing's units and
** driving side into the settings for its length, putting the fields it saved back at the end. Every
** message goes to the command line through DisplayCADText.
**
** Surprising on purpose (kept as the exchange interface has them):
** - An arm whose alignment name finds no alignment deletes the junction of an earlier import.
** - Only the four (parking: five) settings fields saved are put back; the other unit fields that the
**   civil read sets keep the civil drawing's values.
** - The numbering walk meets the new junction itself, so its ID is the highest other ID + 2.
** - The parking import is reached by no export and no command.
** - Outside input: counts below 0 read as 0; a non-finite value in a record is refused (false) before
**   anything is changed; a special-bay width that is not finite or does not fit an int32 once scaled
**   keeps the bay type's width. A roundabout record with a size, width, radius or lane count it cannot
**   have is refused the same way, the field, value and range said: a negative island, apron, kerb offset,
**   centre gap or radius; a lane width of 0 or less; an arm lane count below 1 or a circulatory lane count
**   below 0 or beyond the four a kerb circle holds (without a count, an entry of more lanes, whose count it
**   would take); a record without arms; a cross-fall beyond -1 to 1 (it is a fraction: 0.025 for
**   2.5 %); an island diameter beyond twice, or an apron, kerb offset or lane width beyond once, the
**   distance from the centre to the nearest arm's blend point, or an island, apron and kerb offset that
**   together reach that blend point; a centre more than 50 times the record's own radius (half the island,
**   the apron, the kerb offset and its lanes at its widest lane width) from the nearest blend point.
** - Circulatory lanes 0 take the standard's count (one when it gives none), raised to the entry lanes of
**   the widest arm, so that each entry lane meets a circulatory lane.
** - A new arm is named "Arm <n> - <alignment>" with the lowest n no other arm of the junction uses.
** - The command line is quiet while an arm is added (the engine would say a pick was moved where the
**   import passes the record's blend point and sets it right after); an arm the junction refuses is said
**   in one line of the import's, and the import goes on without it.
** - Every roundabout import that answers false says why in an ERROR line (the missing drawing with the
**   interface's own "NO Drawing No Roundabout !"). A roundabout whose kerbs do not run along the circle
**   its record describes (an entry short of it, a kerb cutting into it, or the inscribed circle measured
**   off it) is saved for the user to see and mend, and the import answers false, saying so and what the kerb
**   circle is made of, by the record's fields, against the room up to the nearest blend point (and, for an
**   arm whose kerbs could not be made, the engine's reason).
*/
#pragma once
#include "inc/KPN_InterOp.h"

#include <cstdint>

struct DrawingSettings;
struct ParkingLayoutStandard;
struct ParkingLayoutStandardBayType;

// true when the roundabout was saved into the drawing.
bool HandleKMXRoundaboutImport(DrawingSettings *settings, const KPN_INTEROP::KMXRoundaboutDetails *details,
                               const KPN_INTEROP::KMXRoundaboutARMDetails *arms, int32_t armCount);

// true when the row was saved, or deleted for having fewer than 2 vertices.
bool HandleKMXparkingRowImport(DrawingSettings *settings, const KMXParkingRowDetails *details,
                               const KMXParkingRowVertexDetails *vertices, int32_t vertexCount,
                               const KMXParkingRowBayOverrides *overrides, int32_t overrideCount);

// *bayType := the standard's bay type with ID bayTypeId (true), or its default bay type (false) when
// none has it; false without a standard or an output.
bool SetBayTypePtr(ParkingLayoutStandard *standard, int32_t bayTypeId, ParkingLayoutStandardBayType **bayType);
