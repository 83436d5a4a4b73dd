/*
** The engine modules that start and stop with the core layer, for the start-up and shutdown: the
** report (RPT), visibility (VIZ), junction (JTN), parking (PRK) and airport-stand (PBB) modules have
** their own frames in rpt/RPT_MAIN.h, viz/VIZ_MAIN.h, jtn/JTN_MAIN.h, prk/PRK_MAIN.h and pbb/PBB_MAIN.h,
** included here. A module not built yet would have a handshake-only initialisation and a gone-flag-only
** shutdown here.
*/
#pragma once
#include "inc/GlobalVariables.h"
#include "jtn/JTN_MAIN.h"  // the junction module's initialisation and shutdown
#include "rpt/RPT_MAIN.h"  // the report module's initialisation and shutdown
#include "viz/VIZ_MAIN.h"  // the visibility module's initialisation and shutdown
#include "prk/PRK_MAIN.h"  // the parking module's initialisation and shutdown
#include "pbb/PBB_MAIN.h"  // the airport-stand module's initialisation and shutdown

#include <cstdint>

struct DrawingSettings;
struct ParkingLayoutStandardFile;

