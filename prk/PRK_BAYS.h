/*
** The per-bay painters of DrawParkingRow (PRK_DRAW): bay outlines with their markings (side lines or
** hairpins, base and entrance lines, T-bars, hatch), bay numbers and kerb bay numbers (decimal or
** upper-case Roman), wheel stops, safety and privacy posts, and parking meters. Each walks the row's
** bays in list order, checks the stop flag before every bay and leaves the context's attributes and
** element code as it found them. Owns no record.
**
** Surprising on purpose:
**   - Two neighbouring bays "share" a side line when the next bay's end-0 row corner lies within a
**     squared plan distance of StdValue(9000) of this bay's end-1 row or aisle corner (the comparison
**     is of a squared distance with a plain one, as the stored rows were drawn).
**   - A wheel stop on a bulged segment runs along the arc's tangent at the bay's centre line; meters
**     use the straight rules at the bay.
**   - A shared wheel stop (flag 0x2) runs across the common side line: as far into this bay as its own
**     stop would reach, and into the next by a stop and its edge offset (the next bay's width less the
**     edge offset with 0x8); the next bay draws none.
**   - A side line (or hairpin) that an earlier bay of the row has drawn as its end-1 line, with the same
**     marking, is not drawn again; nor is a safety post at the point of one drawn already (the kerb-line
**     post of two bays back to back).
**   - Base lines and side lines go out only where nothing went out on the same line before in the same
**     drawing (within 1 mm): the two sides' base lines on one row line, staggered, and a herringbone
**     row's side lines where the two sides' teeth meet across the row line, are each drawn once; a
**     hairpin that meets one drawn before is left open at that end. The pieces of a line go out in
**     order from its own start (ParkingLinesDrawn, shared with the polygon outlines). A base line
**     follows the kerb: where it runs on from its segment onto a tangent one, each part is drawn along
**     the segment it lies on (a line, or an arc concentric with a bulged segment).
**   - The painters that ask for a bay's segment ends search an index of the row's bays (ParkingBayIndex),
**     the drawing's own when handed one, else made once by the painter, so drawing takes time in
**     proportion to the bays.
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "inc/ParkingRecords.h"

#include <cstdint>

class ParkingBayIndex;

// Each returns 1 (index: the drawing's index of the row's bays, when it has one), or 0 once the stop flag is set.
int32_t DrawParkingBays(DoFuncData *context, ParkingRowDetails *row, bool dragged, const ParkingBayIndex *index = nullptr);
int32_t DrawParkingBayNumbers(DoFuncData *context, ParkingRowDetails *row, const ParkingBayIndex *index = nullptr);
int32_t DrawParkingKerbBayNumbers(DoFuncData *context, ParkingRowDetails *row, const ParkingBayIndex *index = nullptr);
int32_t DrawParkingWheelStops(DoFuncData *context, ParkingRowDetails *row);
int32_t DrawParkingSafetyPosts(DoFuncData *context, ParkingRowDetails *row);
int32_t DrawParkingPrivacyPosts(DoFuncData *context, ParkingRowDetails *row);
int32_t DrawParkingMeters(DoFuncData *context, ParkingRowDetails *row);
