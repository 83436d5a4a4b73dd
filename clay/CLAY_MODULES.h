/*
** The entry points of the engine modules that start and stop with the core layer but are not part of
** the build yet (junctions JTN, airport stands PBB, parking PRK, reports RPT,
** visibility VIZ), and the few calls of theirs that the start-up and shutdown make.
**
** Each initialisation runs the module handshake with its module's texts and stores nothing yet (the
** report module stores its built label formatter and outline maker, GetFormatedValue and
** GetShapeOutLine); each shutdown sets its module's
** gone flag. The report module's shutdown is
** complete: it frees the report definitions the block holds. When a module is built, its own entry
** points replace the ones here.
*/
#pragma once
#include "inc/GlobalVariables.h"

#include <cstdint>

struct BoardingBridgeLibraryFile;
struct DrawingSettings;
struct LibraryStandardFile;
struct ParkingLayoutStandardFile;

// Module initialisations: the handshake of every module (64, at most 1802, -70792); 1 or -1.
int32_t InitialiseJTNModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
int32_t InitialisePBBModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
int32_t InitialisePRKModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
int32_t InitialiseRPTModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
int32_t InitialiseVIZModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);

// Module shutdowns; none has a result the engine shutdown uses.
void ShutDownJTN();         // JTN gone flag (3364)
void ShutDownPBB();         // PBB gone flag (3360)
void ShutDownParking();     // PRK gone flag (3356)
void ShutDownVisability();  // VIZ gone flag (3372)
// Frees the block's report definitions (the template's main reports, default main report and default
// path graphics, the missing-sub-report source and the preview report with its 19 pointers) and sets
// the RPT gone flag (3352).
void ShutDownReports();

// The standards files a read of exported data may leave in the template settings: freed and cleared.
// No standards file record exists before its module is built, so these only clear the pointer.
int32_t DropParkingLayoutStandardFile(ParkingLayoutStandardFile **file);
int32_t DropJunctionStandardFile(LibraryStandardFile **file);
int32_t DropBoardingBridgeLibraryFile(BoardingBridgeLibraryFile **file);
