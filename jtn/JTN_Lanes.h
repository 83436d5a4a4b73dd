/*
** The centre line of one lane of an arm's entry or exit (jtn/JTN_Lanes.cpp), run on to the give-way line
** (entry) or to the exit's island line and then turned to run outwards (exit). The lane turn arrows stand
** on these lines; junction-module slot 11664 publishes the function for the user-interface module.
**
** Surprising on purpose:
**   - Lanes count from 0 at the nearside (the outer definition line); the arm's Lane records of an entry
**     with an additional lane are numbered the other way.
**   - An entry with an additional lane builds lane 1 beside the additional lane from where lane 0 starts
**     (or from a parallel of its offside edge in the taper), so the arrow offset decides the edges.
**   - An exit request on an arm with an additional entry lane takes the exit lines: the additional lane
**     belongs to the entry.
**   - An entry lane whose edges begin at different places (a lane a flare adds) begins where the later
**     edge begins: the earlier one is cut level with it.
*/
#pragma once
#include "inc/LIB_JTN.h"

// Clears out, then builds the centre line of the lane (0 nearside .. n - 1 offside). False for null
// arguments, a negative lane or one of n or more, or when the edges give no centre line.
bool JunctionLaneCentreLine(Junction *junction, JunctionArm *arm, int32_t lane, bool exit, sPLine *out);
