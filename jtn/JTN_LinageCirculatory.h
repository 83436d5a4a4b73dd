/*
** The builders of the road markings round the central island and across the circulatory carriageway
** (jtn/JTN_LinageCirculatory.cpp), called by the marking calculation with an enabled marking whose lines
** were just dropped. Each appends its lines to the marking; a builder that lacks its arm, junction or the
** lane count it needs builds nothing.
**
** Surprising on purpose:
**   - A circle is 360 chord points from direction 0 plus a repeat of the first, left open; the full
**     concentric circles move their repeat 1 mm in x so that their ends do not coincide.
**   - Every lane boundary's concentric arc has the same length, so outer arcs span smaller angles.
**   - A spiral marking keeps a full copy of its reference line (never drawn, never handed to the host)
**     beside the reference line that the finishing pass may cut.
*/
#pragma once
#include "inc/LIB_JTN.h"

// The junction-level kinds: central roundel (201), apron (202), apron hatching (203), full concentric
// lane circles (204/101). False for another kind (nothing built).
bool BuildRoundelMarking(MelbrinLinage *marking);
// The per-arm circulatory kinds: concentric arcs at the splitter (204/102), tapered (204/103) and between
// arms (204/104), the spiral exit tails (204/105) and the full spiral lane line (204/107) (reference lines,
// flagged, each with a full copy kept beside it), the carriageway's nearside edge (205) and the circulatory splitter arc (206). False for
// another kind (nothing built).
bool BuildCirculatoryArmMarking(MelbrinLinage *marking);
// Walking the polyline back from its end, the first segment (E, D) across whose line the point lies on
// the other side than the polyline's first vertex: outPoint = E, outAngle = direction from D to E,
// outVertex (may be null) = D. False for null input, fewer than three vertices (the first vertex must
// differ from the last) or when no segment short of the first vertex has the point on the other side.
bool FindPolylineSideChangeVertex(const sPLine *polyline, const sPoint *point, sPoint *outPoint, double *outAngle,
                                  const sPLineVertex **outVertex);
// The finishing pass after both marking passes: full spirals whose Options bit 6 is set get the area
// between them, the entering traffic and the apron hatched (at most 40 such markings); a spiral whose
// Options bit 4 is set hands the piece of its reference line across the preceding arm's entry path to its
// sibling of SubType 121, a full spiral whose Options bit 3 is set the piece inside the lane transition to
// its sibling of SubType 123.
void FinishCirculatoryLinage(Junction *junction);
