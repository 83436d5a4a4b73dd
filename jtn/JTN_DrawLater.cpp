/*
** The parts of the junction drawing that are built later (declared in jtn/JTN_DRAW.h): the
** visibility check and the island-to-island crown-line join. Each is a separate small function so that
** its real body replaces it; until then nothing is drawn and the answer is that of an absent service,
** because a placeholder must not claim a drawing it did not make.
*/
#include "jtn/JTN_DRAW.h"

#include "clay/CLAY_STUBS.h"
