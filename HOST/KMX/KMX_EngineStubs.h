/*
** The console-host module's stubs into the junction and parking services of the engine that the
** model-exchange imports use, generated as the other stub tables are (CLAY_STUBS.h): each calls its slot
** only while the block is bound, its provider is present and the slot is filled, else it answers its
** absent result (-11, or null for a pointer).
**
**   T(slot, gone flag, result, name, (parameters), (arguments), absent result)
*/
#pragma once
#include "HOST/COMMON/HostEngineStubs.h"

struct Junction;
struct JunctionArm;
struct JunctionStandard;
struct ParkingLayoutStandard;
struct ParkingRowDetails;
struct ParkingSpecialBayDetails;
struct ParkingVertexDetails;

// clang-format off
#define KMX_ENGINE_STUBS(T) \
  T(11024, GONE_JTN, int32_t, CreateJunction, (uint8_t noNumber, void *drawingKey, Junction **out, int32_t type, JunctionStandard *standard), (noNumber, drawingKey, out, type, standard), kServiceAbsent) \
  T(11048, GONE_JTN, int32_t, RemoveJunctionArm, (Junction *junction, JunctionArm *arm, uint8_t recalculate, uint32_t recalculationFlags), (junction, arm, recalculate, recalculationFlags), kServiceAbsent) \
  T(11672, GONE_JTN, int32_t, AdjustJunctionArmBlendPoint, (Junction *junction, JunctionArm *arm, const sPoint *point), (junction, arm, point), kServiceAbsent) \
  T(11704, GONE_JTN, JunctionStandard *, FindJunctionStandardFromGUID, (DrawingSettings *settings, const char16_t *guid, int32_t autoload), (settings, guid, autoload), nullptr) \
  T(10392, GONE_PRK, ParkingVertexDetails *, CreateParkingVertexDetails, (ParkingRowDetails *row), (row), nullptr) \
  T(10424, GONE_PRK, int32_t, DropParkingVertexDetails, (ParkingVertexDetails **vertex), (vertex), kServiceAbsent) \
  T(10432, GONE_PRK, int32_t, CreateParkingRowInDrawing, (ParkingLayoutStandard *standard, int32_t checkScale, ParkingRowDetails **row), (standard, checkScale, row), kServiceAbsent) \
  T(10488, GONE_PRK, ParkingSpecialBayDetails *, CreateParkingSpecialBayDetails, (ParkingRowDetails *row), (row), nullptr) \
  T(10496, GONE_PRK, int32_t, DropParkingSpecialBayDetails, (ParkingSpecialBayDetails **range), (range), kServiceAbsent) \
  T(10656, GONE_PRK, ParkingLayoutStandard *, FindParkingStandardFromGUID, (DrawingSettings *settings, const char16_t *guid, int32_t autoload), (settings, guid, autoload), nullptr)
// clang-format on

#define KMX_DECLARE_ENGINE_STUB(slot, gone, R, Name, Params, Args, absent) R Name Params;
KMX_ENGINE_STUBS(KMX_DECLARE_ENGINE_STUB)
#undef KMX_DECLARE_ENGINE_STUB
