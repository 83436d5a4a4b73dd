/*
** The full-host module's stubs into the services its interactive object commands, drag tools and script
** drive call: the drawing model's grips and transforms, the library database, the junction and
** airport-stand command steps, the path engine's script run, the object enabler's change reactor and
** the user-interface module's dialogs and script services. Generated as the other stub tables are
** (CLAY_STUBS.h): each calls its slot only while the block is bound, its provider is present and the
** slot is filled, else it answers its absent result (-11, or null for a pointer).
**
**   T(slot, gone flag, result, name, (parameters), (arguments), absent result)
**
** Surprising on purpose: the add-arm dialog is the user-interface module's service in the junction
** module's range (11112), where the block's slot list places it.
*/
#pragma once
#include "HOST/COMMON/HostEngineStubs.h"

struct AirportStand;
struct DwgEntityBlock;
struct DwgEntityGrip;
struct DwgEntityGripList;
struct InteractiveCommandData;
struct Junction;
struct JunctionArm;
struct PathPoint;
struct PathSection;
struct SubReport_SteeringGraph;

// clang-format off
#define VRX_INTERACTIVE_STUBS(T) \
  T(5160, GONE_DWG, int32_t, ReleaseDwgEntityGripList, (DwgEntityGripList *list), (list), kServiceAbsent) \
  T(5168, GONE_DWG, DwgEntityGrip *, SelectDwgEntityGrip, (DwgEntityGripList *list, const sPoint *pick, double tolerance), (list, pick, tolerance), nullptr) \
  T(5208, GONE_DWG, int32_t, GetRGBFromVendrakPen, (uint8_t index), (index), kServiceAbsent) \
  T(5256, GONE_DWG, int32_t, CalcBlockExtents, (DwgEntityBlock *block, double *minX, double *minY, double *maxX, double *maxY), (block, minX, minY, maxX, maxY), kServiceAbsent) \
  T(5408, GONE_DWG, int32_t, GetVendrakPenFromRGB, (int32_t colour), (colour), kServiceAbsent) \
  T(5568, GONE_DWG, int32_t, RotateMelbrinCadEntity, (void *record, sPoint *centre, double angle), (record, centre, angle), kServiceAbsent) \
  T(5584, GONE_DWG, int32_t, MoveMelbrinCadEntityViaPoints, (void *record, sPoint *from, sPoint *to), (record, from, to), kServiceAbsent) \
  T(9112, GONE_DB, int32_t, MelbrinCadEntityExistsInDrawing, (DrawingSettings *settings, int32_t structID), (settings, structID), kServiceAbsent) \
  T(7136, GONE_RPT, int32_t, CalcSubReportCorners, (PathHeader *path, SubReport_Header *subReport, sPoint *corners), (path, subReport, corners), kServiceAbsent) \
  T(7144, GONE_RPT, int32_t, CalcGraphZeroPoint, (PathHeader *path, SubReport_SteeringGraph *graph, sPoint *out), (path, graph, out), kServiceAbsent) \
  T(7264, GONE_DRV, PathSection *, CreatePathSection, (PathHeader *path, PathSection *after, PathPoint *splitPoint), (path, after, splitPoint), nullptr) \
  T(7320, GONE_DRV, int32_t, DeleteToEndOfPath, (PathHeader *path, PathPoint *point, uint8_t saveUndo), (path, point, saveUndo), kServiceAbsent) \
  T(7328, GONE_DRV, int32_t, SetPathStartSettingsFromPathPoint, (PathHeader *path, PathPoint *point), (path, point), kServiceAbsent) \
  T(7440, GONE_DRV, int32_t, DeleteFromStartOfPath, (PathHeader *path, PathPoint *point, uint8_t saveUndo), (path, point, saveUndo), kServiceAbsent) \
  T(7464, GONE_DRV, int32_t, StartScriptCommand, (DrawingSettings *settings), (settings), kServiceAbsent) \
  T(7472, GONE_DRV, int32_t, NextScriptCommand, (DrawingSettings *settings, PathHeader **path, ObjectMapEntry *vehicle, int32_t *state, int32_t *code), (settings, path, vehicle, state, code), kServiceAbsent) \
  T(10904, GONE_PBB, int32_t, TidyUpAirportStandCommand, (InteractiveCommandData *data), (data), kServiceAbsent) \
  T(10912, GONE_PBB, int32_t, AirportStandProcessSimpleCommand, (InteractiveCommandData *data, AirportStand *stand, int32_t command, sPoint *point, int32_t prepare), (data, stand, command, point, prepare), kServiceAbsent) \
  T(11040, GONE_JTN, int32_t, AddJunctionArm, (Junction *junction, JunctionArm *arm, uint8_t recalculate, const sPoint *pick, const sPLine *alignment, int32_t flags), (junction, arm, recalculate, pick, alignment, flags), kServiceAbsent) \
  T(11056, GONE_JTN, int32_t, CreateJunctionArm, (Junction *junction, JunctionArm **out, const CADObjectIdentifier *alignment, const char16_t *suffix), (junction, out, alignment, suffix), kServiceAbsent) \
  T(11064, GONE_JTN, int32_t, DeleteJunctionArm, (JunctionArm **arm), (arm), kServiceAbsent) \
  T(11096, GONE_JTN, int32_t, JunctionProcessSimpleCommand, (Junction *junction, int32_t command, sPoint *point, int32_t first), (junction, command, point, first), kServiceAbsent) \
  T(11320, GONE_JTN, int32_t, ProcessVisibilityNavigation, (DrawingSettings *settings, Junction *junction, int32_t command), (settings, junction, command), kServiceAbsent) \
  T(4432, GONE_HOST, int32_t, AddCadObjectChangeReactor, (void *object, const CADObjectIdentifier *watched, int32_t kind, int32_t flags, int32_t value, const char16_t *options, const char16_t *guid), (object, watched, kind, flags, value, options, guid), kServiceAbsent) \
  T(9368, GONE_UI, int32_t, ConfigurePath, (HWND owner, PathHeader *path, int32_t mode, int32_t zero1, int32_t zero2), (owner, path, mode, zero1, zero2), kServiceAbsent) \
  T(11112, GONE_UI, int32_t, ShowAddJunctionArmDialog, (HWND owner, Junction *junction, JunctionArm *arm), (owner, junction, arm), kServiceAbsent) \
  T(9632, GONE_UI, int32_t, LoadScript, (HWND owner, const char16_t *file, DrawingSettings *settings), (owner, file, settings), kServiceAbsent) \
  T(9640, GONE_UI, int32_t, MaintainScript, (HWND owner, DrawingSettings *settings, int32_t *command), (owner, settings, command), kServiceAbsent) \
  T(7240, GONE_DRV, int32_t, PathCommand, (PathHeader *path, int32_t code, int32_t integer, double angle, double x, double y, double z, void *textOrSection), (path, code, integer, angle, x, y, z, textOrSection), kServiceAbsent) \
  T(7760, GONE_DRV, int32_t, CommonInitalPathLocationHandler, (PathHeader *path, sPoint *point, int32_t *linked, int32_t optional), (path, point, linked, optional), kServiceAbsent) \
  T(9568, GONE_UI, int32_t, GetCommandPathPositionOption, (HWND owner, int32_t driveSubCommand, PathHeader *path, PathHeader **newPath, int32_t mode), (owner, driveSubCommand, path, newPath, mode), kServiceAbsent)
// clang-format on

#define VRX_DECLARE_INTERACTIVE_STUB(slot, gone, R, Name, Params, Args, absent) R Name Params;
VRX_INTERACTIVE_STUBS(VRX_DECLARE_INTERACTIVE_STUB)
#undef VRX_DECLARE_INTERACTIVE_STUB
