/*
** Entry points of the engine modules not built yet (see CLAY_MODULES.h); every module has its own
** frame at present.
*/
#include "clay/CLAY_MODULES.h"
