/*
** The entry points of the engine modules that start and stop with the core layer but are not part of
** the build yet (airport stands PBB), and the few calls of theirs that the start-up and shutdown make.
** The report (RPT), visibility (VIZ), junction (JTN) and parking (PRK) modules have their own frames in
** rpt/RPT_MAIN.h, viz/VIZ_MAIN.h, jtn/JTN_MAIN.h and prk/PRK_MAIN.h, included here for the start-up and
** shutdown.
**
** Each initialisation runs the module handshake with its module's texts and stores nothing yet; each
** shutdown sets its module's gone flag. When a module is built, its own entry points replace the ones
** here.
*/
#pragma once
#include "inc/GlobalVariables.h"
#include "jtn/JTN_MAIN.h"  // the junction module's initialisation and shutdown
#include "rpt/RPT_MAIN.h"  // the report module's initialisation and shutdown
#include "viz/VIZ_MAIN.h"  // the visibility module's initialisation and shutdown
#include "prk/PRK_MAIN.h"  // the parking module's initialisation and shutdown

#include <cstdint>

struct DrawingSettings;
struct ParkingLayoutStandardFile;

// Module initialisations: the handshake of every module (64, at most 1802, -70792); 1 or -1.
int32_t InitialisePBBModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);

// Module shutdowns; none has a result the engine shutdown uses.
void ShutDownPBB();         // PBB gone flag (3360)

