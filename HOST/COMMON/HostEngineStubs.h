/*
** The host modules' stubs into services of the engine (core layer, gone flag 3340; library database,
** 3344; drawing model, 3368; the parking, airport-stand and junction command entries under their own
** flags; the object enabler's path-layer recovery, 3328; the path engine, 3348; the junction services the
** reactors use, 3364; the texts, settings lookups and units of the core layer and the polyline queries of the
** drawing model that the civil-edition readers use), generated the same way as the engine's own stubs into host services
** (CLAY_STUBS.h): each calls its slot only while the block is bound, its provider is present and the
** slot is filled, else it answers its absent result.
**
**   T(slot, gone flag, result, name, (parameters), (arguments), absent result)
*/
#pragma once
#include "clay/CLAY_STUBS.h"

// Declares host-side functions from one table, HOST_ENGINE_STUBS, whose rows join a slot number
// and a gone flag to a complete signature and the answer for an absent service. This header
// expands the table for the prototypes, and HostEngineStubs.cpp expands the same table with
// CLAY_DEFINE_TYPED_STUB for the bodies, so a changed row alters both together. Rows returning a
// pointer answer null when absent, sPLineLength answers -1.0, and the remaining rows answer
// kServiceAbsent. Callers therefore have to look at the result before they rely on anything a
// service was meant to fill in.
struct DwgExternalEntityFunctions;
struct FollowPts;
// The alignment and sign-location rows call their arm parameter armNumber, while the turn-arrow
// row calls it armIndex. Both are plain int32_t, so the compiler does not notice when one is
// passed for the other.
struct Junction;
struct PathSection;
struct sMatrix;
// NewDwgDrawing returns a pointer to one, but DropDwgDrawing takes the address of the caller's
// pointer, not the pointer itself. NewDwgDrawing answers null when its service is absent, so test
// its result before handing it to WorldViewPtr or ResetDWGAttribPointers.
struct DwgEntityDrawing;
struct DwgEntityView;
// Reaches callers as the result of NewsPLineVertex and through the vertex parameter of
// MinDistanceTosPLine. When the latter answers kServiceAbsent its slot was not called, so nearest,
// distance, vertex, along and direction still hold whatever the caller put there.
struct sPLineVertex;
struct DwgEntityPLine;
// FindUnitFromAbreviation also answers null when the core layer is absent, so a null alone does
// not prove that the text names no unit.
struct ScalingUnitDetails;
// A forward declaration is enough here because the table only passes pointers. A caller of
// GetStyleLayerProperties supplies the record that out points to, so it needs the full definition
// as well.
struct StyleLayerProperties;
// The four progress-bar rows depend on GONE_HOSTVRX, which no other row uses, so they can be
// absent while the core layer still answers, and the other way round.
struct VendrakProgressBarControlData;

// clang-format off
#define HOST_ENGINE_STUBS(T) \
  T(6976, GONE_CLAY, int32_t, LoadUIModule, (), (), kServiceAbsent) \
  T(7008, GONE_CLAY, const char16_t *, GetProductTitle, (bool civilTitle), (civilTitle), nullptr) \
  T(5656, GONE_DWG, int32_t, DropNamedCadObjectLList, (LinkedList *list), (list), kServiceAbsent) \
  T(6312, GONE_CLAY, int32_t, CopyTosChar, (const char *file, int32_t line, sChar **target, const char16_t *text), (file, line, target, text), kServiceAbsent) \
  T(9024, GONE_DB, MelbrinCadEntity *, VoidIsValidMelbrinCadEntity, (const void *record), (record), nullptr) \
  T(9056, GONE_DB, int32_t, SetUniqueObjectNumber, (void *object), (object), kServiceAbsent) \
  T(9160, GONE_DB, int32_t, GetDwgEntityStructIDforMelbrinCadEntity, (const void *object), (object), kServiceAbsent) \
  T(5360, GONE_DWG, DwgExternalEntityFunctions *, FindExternalFuncFromID, (int32_t id), (id), nullptr) \
  T(40, GONE_CLAY, void *, AllocateMemory, (int16_t structID, int32_t size, const char *sourceFile, int32_t sourceLine), (structID, size, sourceFile, sourceLine), nullptr) \
  T(56, GONE_CLAY, int32_t, ReleaseListMemory, (void *first, void (*drop)(void *), const char *sourceFile, int32_t sourceLine), (first, drop, sourceFile, sourceLine), kServiceAbsent) \
  T(5512, GONE_DWG, int32_t, DropsPLineVertexList, (sPLine *polyline), (polyline), kServiceAbsent) \
  T(5992, GONE_CLAY, int32_t, GetLanguageCode, (int32_t languageID, char16_t *buffer, size_t bufferChars), (languageID, buffer, bufferChars), kServiceAbsent) \
  T(6584, GONE_CLAY, int32_t, EventLog, (const char *sourceFile, int32_t line, const char16_t *data1, const char16_t *data2, const char16_t *data3, const char16_t *data4), (sourceFile, line, data1, data2, data3, data4), kServiceAbsent) \
  T(3744, GONE_HOST, int32_t, RecoverAllPathsLayersAndLinetypes, (DrawingSettings *settings), (settings), kServiceAbsent) \
  T(10384, GONE_PRK, int32_t, StartParkingRowCommand, (DrawingSettings *settings, void *row, int32_t command, void *standard), (settings, row, command, standard), kServiceAbsent) \
  T(10880, GONE_PBB, int32_t, StartBoardingBridgeCommand, (DrawingSettings *settings, void *stand, int32_t command, int32_t option), (settings, stand, command, option), kServiceAbsent) \
  T(10976, GONE_JTN, int32_t, StartJunctionDesignCommand, (DrawingSettings *settings, int32_t command, void *standard), (settings, command, standard), kServiceAbsent) \
  T(48, GONE_CLAY, int32_t, ReleaseMemory, (void *record, const char *sourceFile, int32_t sourceLine), (record, sourceFile, sourceLine), kServiceAbsent) \
  T(4816, GONE_DWG, int32_t, DropDwgDrawing, (DwgEntityDrawing **drawing), (drawing), kServiceAbsent) \
  T(4824, GONE_DWG, DwgEntityDrawing *, NewDwgDrawing, (int32_t withDefaults), (withDefaults), nullptr) \
  T(4896, GONE_DWG, DwgEntityView *, WorldViewPtr, (DwgEntityDrawing *drawing), (drawing), nullptr) \
  T(4992, GONE_DWG, sPLineVertex *, NewsPLineVertex, (sPLine *polyline, const char *file, int32_t line), (polyline, file, line), nullptr) \
  T(5032, GONE_DWG, int32_t, ResetDWGAttribPointers, (DwgEntityDrawing *drawing), (drawing), kServiceAbsent) \
  T(64, GONE_CLAY, int32_t, HourGlassCursorOn, (), (), kServiceAbsent) \
  T(72, GONE_CLAY, int32_t, HourGlassCursorOff, (), (), kServiceAbsent) \
  T(9088, GONE_DB, int32_t, UpdateControlEntities, (void *object, int32_t kind, sMatrix *matrix), (object, kind, matrix), kServiceAbsent) \
  T(7392, GONE_DRV, int32_t, RecalculatePath, (PathHeader *path, PathSection *section, int32_t convert, int32_t lastSectionOption, int32_t steppingOption, int32_t controllers), (path, section, convert, lastSectionOption, steppingOption, controllers), kServiceAbsent) \
  T(7832, GONE_DRV, int32_t, CreateSectionVertexListUsingFollowPts, (PathHeader *path, int32_t direction, int32_t fromEnd, FollowPts *first, FollowPts *last, double bound), (path, direction, fromEnd, first, last, bound), kServiceAbsent) \
  T(11016, GONE_JTN, int32_t, RecalculateJunction, (Junction *junction, int32_t flags), (junction, flags), kServiceAbsent) \
  T(11168, GONE_JTN, int32_t, UpdateJunctionArmAlignment, (Junction *junction, int32_t armNumber, const sPLine *polyline, uint8_t recalculate, uint8_t compareOnly, uint32_t recalculationFlags), (junction, armNumber, polyline, recalculate, compareOnly, recalculationFlags), kServiceAbsent) \
  T(11544, GONE_JTN, int32_t, UpdateJunctionArmSignLocation, (Junction *junction, int32_t armNumber, int32_t signKind, sPoint *point, double rotation, int32_t zero, int32_t test), (junction, armNumber, signKind, point, rotation, zero, test), kServiceAbsent) \
  T(11552, GONE_JTN, int32_t, UpdateJunctionArmTurnArrowLocation, (Junction *junction, int32_t armIndex, int32_t arrowIndex, sPoint *point, int32_t zero, int32_t test), (junction, armIndex, arrowIndex, point, zero, test), kServiceAbsent) \
  T(6896, GONE_CLAY, int32_t, GetPNCoreString, (uint32_t id, char16_t *buffer, int32_t bufferBytes, const char16_t *a1, const char16_t *a2, const char16_t *a3, const char16_t *a4), (id, buffer, bufferBytes, a1, a2, a3, a4), kServiceAbsent) \
  T(6088, GONE_CLAY, DrawingSettings *, FindDrawingSettings, (void *key), (key), nullptr) \
  T(6192, GONE_CLAY, ScalingUnitDetails *, FindUnitFromAbreviation, (uint32_t unitType, const char16_t *text), (unitType, text), nullptr) \
  T(5528, GONE_DWG, int32_t, MinDistanceTosPLine, (const sPLine *polyline, const sPoint *point, sPoint *nearest, double *distance, sPLineVertex **vertex, double *along, double *direction), (polyline, point, nearest, distance, vertex, along, direction), kServiceAbsent) \
  T(5712, GONE_DWG, int32_t, IntegratePolylinesList, (LinkedList *list, double tolerance, bool allowReversal, DwgEntityPLine *preferred), (list, tolerance, allowReversal, preferred), kServiceAbsent) \
  T(11296, GONE_JTN, int32_t, MaintainJunctionContolledEntities, (void *entity, int32_t mode, void *data), (entity, mode, data), kServiceAbsent) \
  T(6872, GONE_CLAY, int32_t, GetStyleLayerProperties, (MelbrinCadEntity *entity, int32_t attributeID, StyleLayerProperties *out, DrawingSettings *settings), (entity, attributeID, out, settings), kServiceAbsent) \
  T(5600, GONE_DWG, double, sPLineLength, (const sPLine *polyline, const sPLineVertex *from), (polyline, from), -1.0) \
  T(4616, GONE_HOSTVRX, int32_t, InitalizeHostProgressBarFromResourceId, (VendrakProgressBarControlData *progress, int32_t textID), (progress, textID), kServiceAbsent) \
  T(4624, GONE_HOSTVRX, int32_t, InitalizeHostProgressBar, (VendrakProgressBarControlData *progress, const char16_t *text), (progress, text), kServiceAbsent) \
  T(4632, GONE_HOSTVRX, int32_t, UpdateHostProgressBar, (VendrakProgressBarControlData *progress, int32_t steps), (progress, steps), kServiceAbsent) \
  T(4640, GONE_HOSTVRX, int32_t, CloseHostProgressBar, (VendrakProgressBarControlData *progress), (progress), kServiceAbsent)
// clang-format on

#define HOST_DECLARE_ENGINE_STUB(slot, gone, R, Name, Params, Args, absent) R Name Params;
// Each row becomes one prototype: the row for slot 5360 turns into "DwgExternalEntityFunctions *
// FindExternalFuncFromID (int32_t id);". The parentheses around a row's parameters keep their
// commas together as a single macro argument, and the same text then serves as the parameter list.
// The semicolon comes from the helper macro, which is why none stands here. The helper is
// undefined straight afterwards, while HOST_ENGINE_STUBS has to stay defined for the .cpp. A row
// added at the end needs a backslash on the row before it, or the table stops there.
HOST_ENGINE_STUBS(HOST_DECLARE_ENGINE_STUB)
#undef HOST_DECLARE_ENGINE_STUB
