/*
** The junction's warning tables (types and tests) with their getters, and the arm texts of a junction
** warning (jtn/JTN_Warnings.cpp). The rows are the warning-symbol layer's records (db/DB_WarningSymbols.h).
*/
#pragma once
#include "db/DB_WarningSymbols.h"
#include "inc/LIB_JTN.h"

#include <cstdint>

constexpr int32_t kJunctionWarningTestRows = 260;  // 259 tests and the end row
constexpr int32_t kJunctionWarningTypeRows = 15;   // 14 types and the end row
// Room of each arm warning text, in characters with the end.
constexpr int32_t kArmWarningTextChars = 200;

// The tables and their row counts (end rows included); the tables are static data.
const WarningSymbolTestIDMap *GetJunctionWarningSymbolTestIDMap(int32_t *count);
const WarningSymbolTypeMap *GetJunctionWarningSymbolTypeMap(int32_t *count);
// name = the arm's name, side = 11048 "Entry" (side 0) or 10983 "Exit" (side 1), lane = 10984 "Lane %1"
// with the lane number above 0 (else empty). Sizes are bytes of UTF-16; each text is cut to fit. 1; -1
// without an arm (texts still written).
int32_t FormatArmWarningTexts(const Junction *junction, int32_t side, int32_t lane, const JunctionArm *arm,
                              char16_t *name, int32_t nameBytes, char16_t *sideText, int32_t sideBytes,
                              char16_t *laneText, int32_t laneBytes);
