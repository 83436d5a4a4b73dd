/*
** The drawing-model module: entries, handshake, slot table, display settings, shutdown, and the
** registry of external entity kinds with the operations that reach a record through its kind (see
** DWG_MAIN.h).
**
** The display settings are allocated under the source tag "dwg/DWG_MAIN". The module's block pointer is
** its own, apart from the deliverable's gGlobals: it is kept before the handshake checks so that a
** refusal can be shown, and forgotten again after a refusal.
*/
#include "dwg/DWG_MAIN.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_MEMORY.h"
#include "dwg/DWG_DXFIN.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_GRIPEDIT.h"
#include "dwg/DWG_LINETYPE.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineChains.h"
#include "dwg/DWG_PolylineClearance.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFillets.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineVariableOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_UNDO.h"
#include "dwg/DWG_UnitTests.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_merge.h"
#include "general/GEN_MATRIX.h"
#include "general/GEN_VERSION.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <cstring>

namespace {

// The block this module was started with: null until InitialiseDWGModule runs and again after a
// refused handshake. ShutDownDWG leaves it set, so it does not tell whether the module is still
// running.
GlobalVariables *gDWGBlock = nullptr;

constexpr const char *kSource = "dwg/DWG_MAIN";
constexpr const char16_t *kDWGModuleName = u"DWG";
constexpr const char16_t *kDWGBuildTimeText = u"07:51:34";

// The drawing model has no refusal texts of its own: it reports with the report module's.
const ModuleHandshakeTexts kDWGHandshakeTexts{10011, 10010};

// The defaults of the display settings, in record order (colours 0x00BBGGRR).
constexpr uint32_t kDefaultScreenSettings[kDwgScreenSettingsCount] = {
    0,        0xFFFFFF, 0x00FFFF, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x646464, 0xFFFF00,
    0xC8C8C8, 0x00FF00, 0x0000FF, 0x646464, 1,        1,        10,       7,        30,
    7,        7,        10,       3,        100,      1,        1,        1,
};

// The junction variant record is located through the junction kind, which registers under 1500.
constexpr int32_t kJunctionStructID = 1500;
constexpr int32_t kJunctionVariantStructID = 1506;

// The services of the DWG slot group built so far, in slot order. Slot 5736 is never filled; the grip
// and DXF slots join as they are built.
void StoreDWGSlots(GlobalVariables *gv) {
  // Pairs each slot number with the function that other modules call through the block. The
  // addresses lose their signatures here, so the compiler does not notice a function put beside
  // the wrong slot or one whose parameters have changed; the caller's view of the slot must be
  // kept in step by hand. A new service needs its own row.
  const SlotEntry slots[] = {
      {SLOT_DWGSystemSize, FunctionAddress(DWGSystemSize)},
      {SLOT_DWGSystemDebug, FunctionAddress(DWGSystemDebug)},
      {SLOT_GetDWGDetails, FunctionAddress(GetDWGDetails)},
      {SLOT_DropDwgDrawingData, FunctionAddress(DropDwgDrawingData)},
      {SLOT_DropDwgDrawing, FunctionAddress(DropDwgDrawing)},
      {SLOT_NewDwgDrawing, FunctionAddress(NewDwgDrawing)},
      {SLOT_CloneDwgDrawing, FunctionAddress(CloneDwgDrawing)},
      {SLOT_DropDwgEntity, FunctionAddress(DropDwgEntity)},
      {SLOT_NewDwgBlock, FunctionAddress(NewDwgBlock)},
      {SLOT_NewDwgProxyBlock, FunctionAddress(NewDwgProxyBlock)},
      {SLOT_NewDwgLayer, FunctionAddress(NewDwgLayer)},
      {SLOT_NewDwgLineType, FunctionAddress(NewDwgLineType)},
      {SLOT_NewDwgFont, FunctionAddress(NewDwgFont)},
      {SLOT_NewDwgView, FunctionAddress(NewDwgView)},
      {SLOT_WorldViewPtr, FunctionAddress(WorldViewPtr)},
      {SLOT_FindDwgBlock, FunctionAddress(FindDwgBlock)},
      {SLOT_FindDwgLayer, FunctionAddress(FindDwgLayer)},
      {SLOT_FindDwgLineType, FunctionAddress(FindDwgLineType)},
      {SLOT_FindDwgFont, FunctionAddress(FindDwgFont)},
      {SLOT_FindDwgView, FunctionAddress(FindDwgView)},
      {SLOT_NewDwgBlockInsert, FunctionAddress(NewDwgBlockInsert)},
      {SLOT_NewDwgCircle, FunctionAddress(NewDwgCircle)},
      {SLOT_NewDwgArc, FunctionAddress(NewDwgArc)},
      {SLOT_NewDwgPoint, FunctionAddress(NewDwgPoint)},
      {SLOT_NewDwgLine, FunctionAddress(NewDwgLine)},
      {SLOT_NewDwgPLine, FunctionAddress(NewDwgPLine)},
      {SLOT_NewsPLineVertex, FunctionAddress(NewsPLineVertex)},
      {SLOT_NewDwgText, FunctionAddress(NewDwgText)},
      {SLOT_NewDwgEllipse, FunctionAddress(NewDwgEllipse)},
      {SLOT_NewDwgHatch, FunctionAddress(NewDwgHatch)},
      {SLOT_NewDwgProxy, FunctionAddress(NewDwgProxy)},
      {SLOT_ResetDWGAttribPointers, FunctionAddress(ResetDWGAttribPointers)},
      {SLOT_CalcDwgPLineExtents, FunctionAddress(CalcDwgPLineExtents)},
      {SLOT_CalcViewExtents, FunctionAddress(CalcViewExtents)},
      {SLOT_GetLastUndoCommandID, FunctionAddress(GetLastUndoCommandID)},
      {SLOT_SaveEntityForUndo, FunctionAddress(SaveEntityForUndo)},
      {SLOT_UndoLastCommand, FunctionAddress(UndoLastCommand)},
      {SLOT_RedoLastUndo, FunctionAddress(RedoLastUndo)},
      {SLOT_WriteDXF, FunctionAddress(WriteDXF)},
      {SLOT_ReadDXF, FunctionAddress(ReadDXF)},
      {SLOT_SaveCurrentZoomSettingsForUndo, FunctionAddress(SaveCurrentZoomSettingsForUndo)},
      {SLOT_CloneDrawingEntity, FunctionAddress(CloneDrawingEntity)},
      {SLOT_CopyDwgEntityAttribs, FunctionAddress(CopyDwgEntityAttribs)},
      {SLOT_ExpandDwgPathIntoDwgDrawing, FunctionAddress(ExpandDwgPathIntoDwgDrawing)},
      {SLOT_ListDwgEntity, FunctionAddress(ListDwgEntity)},
      {SLOT_RotateDwgEntity, FunctionAddress(RotateDwgEntity)},
      {SLOT_MoveDwgEntity, FunctionAddress(MoveDwgEntity)},
      {SLOT_ReleaseDwgEntityGripList, FunctionAddress(ReleaseDwgEntityGripList)},
      // Grips.
      {SLOT_SelectDwgEntityGrip, FunctionAddress(SelectDwgEntityGrip)},
      {SLOT_DwgEntityDefineGrips, FunctionAddress(DwgEntityDefineGrips)},
      {SLOT_DwgEntityMoveGrip, FunctionAddress(DwgEntityMoveGrip)},
      {SLOT_NewDwgEntityGrip, FunctionAddress(NewDwgEntityGrip)},
      {SLOT_DwgEntityGripEditStopped, FunctionAddress(DwgEntityGripEditStopped)},
      {SLOT_SetDwgEntityGripGlyph, FunctionAddress(SetDwgEntityGripGlyph)},
      {SLOT_GetDwgEntityGripGlyph, FunctionAddress(GetDwgEntityGripGlyph)},
      {SLOT_DropDwgEntityGripGlyph, FunctionAddress(DropDwgEntityGripGlyph)},
      {SLOT_SetDwgEntityGripAnchor, FunctionAddress(SetDwgEntityGripAnchor)},
      {SLOT_AddDwgEntityGripDimAngle, FunctionAddress(AddDwgEntityGripDimAngle)},
      {SLOT_AddDwgEntityGripDimCircleRadius, FunctionAddress(AddDwgEntityGripDimCircleRadius)},
      {SLOT_AddDwgEntityGripDimOffset, FunctionAddress(AddDwgEntityGripDimOffset)},
      {SLOT_AddDwgEntityGripDimLineOffset, FunctionAddress(AddDwgEntityGripDimLineOffset)},
      {SLOT_CalcCurrentViewGripSize, FunctionAddress(CalcCurrentViewGripSize)},
      {SLOT_DrawMelbrinCadEntityGrips, FunctionAddress(DrawMelbrinCadEntityGrips)},
      {SLOT_DwgEntityGripEditFinished, FunctionAddress(DwgEntityGripEditFinished)},
      {SLOT_MergeDwgDrawingIntoDwgDrawing, FunctionAddress(MergeDwgDrawingIntoDwgDrawing)},
      {SLOT_CloneDwgBlockIntoDwgDrawing, FunctionAddress(CloneDwgBlockIntoDwgDrawing)},
      {SLOT_GetRGBFromVendrakPen, FunctionAddress(GetRGBFromVendrakPen)},
      {SLOT_GetPrinterDrawingScaleList, FunctionAddress(GetPrinterDrawingScaleList)},
      {SLOT_GetDwgDateString, FunctionAddress(GetDwgDateString)},
      {SLOT_SplitDwgDate, FunctionAddress(SplitDwgDate)},
      {SLOT_MergeDwgDate, FunctionAddress(MergeDwgDate)},
      {SLOT_GetTodaysDwgDate, FunctionAddress(GetTodaysDwgDate)},
      {SLOT_CalcBlockExtents, FunctionAddress(CalcBlockExtents)},
      {SLOT_ExplodeDwgEntityIntoDrawing, FunctionAddress(ExplodeDwgEntityIntoDrawing)},
      {SLOT_IdentifyUsedDwgEntities, FunctionAddress(IdentifyUsedDwgEntities)},
      {SLOT_CalcVertexBulge, FunctionAddress(CalcVertexBulge)},
      {SLOT_Calc3PointBulge, FunctionAddress(Calc3PointBulge)},
      {SLOT_Calc2PointCentreBulge, FunctionAddress(Calc2PointCentreBulge)},
      {SLOT_GetBulgeAngleFromVertex, FunctionAddress(GetBulgeAngleFromVertex)},
      {SLOT_CalcArcCentre, FunctionAddress(CalcArcCentre)},
      {SLOT_GetFirstSubDwgEntity, FunctionAddress(GetFirstSubDwgEntity)},
      {SLOT_ClearUsedDwgEntityFlags, FunctionAddress(ClearUsedDwgEntityFlags)},
      {SLOT_IdentifyUsedDwgEntity, FunctionAddress(IdentifyUsedDwgEntity)},
      {SLOT_GetStandardDwgLineType, FunctionAddress(GetStandardDwgLineType)},
      {SLOT_DwgEntityNameFromStructID, FunctionAddress(DwgEntityNameFromStructID)},
      {SLOT_FindExternalFuncFromID, FunctionAddress(FindExternalFuncFromID)},
      {SLOT_NewDwgExternalEntity, FunctionAddress(NewDwgExternalEntity)},
      {SLOT_TransformDwgEntity, FunctionAddress(TransformDwgEntity)},
      {SLOT_SetDefaultDWGSettings, FunctionAddress(SetDefaultDWGSettings)},
      {SLOT_ShutDownDWG, FunctionAddress(ShutDownDWG)},
      {SLOT_GetVendrakPenFromRGB, FunctionAddress(GetVendrakPenFromRGB)},
      {SLOT_DwgEntityUpdateInfoDialogs, FunctionAddress(DwgEntityUpdateInfoDialogs)},
      {SLOT_ReversesPLine, FunctionAddress(ReversesPLine)},
      {SLOT_OffsetsPLine, FunctionAddress(OffsetsPLine)},
      {SLOT_DropsPLineVertexList, FunctionAddress(DropsPLineVertexList)},
      {SLOT_DropsPLineVertex, FunctionAddress(DropsPLineVertex)},
      {SLOT_MinDistanceTosPLine, FunctionAddress(MinDistanceTosPLine)},
      {SLOT_PointIsOnsPLine, FunctionAddress(PointIsOnsPLine)},
      {SLOT_GetPointAlongOnsPLine, FunctionAddress(GetPointAlongOnsPLine)},
      {SLOT_JoinsPLines, FunctionAddress(JoinsPLines)},
      {SLOT_GetSubDwgPLine, FunctionAddress(GetSubDwgPLine)},
      {SLOT_RotateMelbrinCadEntity, FunctionAddress(RotateMelbrinCadEntity)},
      {SLOT_MoveMelbrinCadEntity, FunctionAddress(MoveMelbrinCadEntity)},
      {SLOT_MoveMelbrinCadEntityViaPoints, FunctionAddress(MoveMelbrinCadEntityViaPoints)},
      {SLOT_GetMelbrinCadEntityBasePoint, FunctionAddress(GetMelbrinCadEntityBasePoint)},
      {SLOT_sPLineLength, FunctionAddress(sPLineLength)},
      {SLOT_sPLineVertexLength, FunctionAddress(sPLineVertexLength)},
      {SLOT_NewsPLineVertexFromVector, FunctionAddress(NewsPLineVertexFromVector)},
      {SLOT_NewsPLineInsertedVertex, FunctionAddress(NewsPLineInsertedVertex)},
      {SLOT_DropNamedCadObjectData, FunctionAddress(DropNamedCadObjectData)},
      {SLOT_DropNamedCadObjectLList, FunctionAddress(DropNamedCadObjectLList)},
      {SLOT_GetPointOnsPLineVertex, FunctionAddress(GetPointOnsPLineVertex)},
      {SLOT_SimplifysPLine, FunctionAddress(SimplifysPLine)},
      {SLOT_Intersect2sPLines, FunctionAddress(Intersect2sPLines)},
      {SLOT_IntersectsPLineAndCircle, FunctionAddress(IntersectsPLineAndCircle)},
      {SLOT_IntersectsPLineAnd3PointArc, FunctionAddress(IntersectsPLineAnd3PointArc)},
      {SLOT_IntersectsPLineAndLine, FunctionAddress(IntersectsPLineAndLine)},
      {SLOT_IntegratePolylinesList, FunctionAddress(IntegratePolylinesList)},
      {SLOT_CreateOffsetsPline, FunctionAddress(CreateOffsetsPline)},
      {SLOT_CreateVariableOffsetsPline, FunctionAddress(CreateVariableOffsetsPline)},
      {SLOT_MinDistanceTosPLineBetweenVertex, FunctionAddress(MinDistanceTosPLineBetweenVertex)},
      {SLOT_CopyListStructsPline, FunctionAddress(CopyListStructsPline)},
      {SLOT_CopysPline, FunctionAddress(CopysPline)},
      {SLOT_TransformsPLine, FunctionAddress(TransformsPLine)},
      {SLOT_sPLineFromCircle, FunctionAddress(sPLineFromCircle)},
      {SLOT_sPLineRemoveBulges, FunctionAddress(sPLineRemoveBulges)},
      {SLOT_WritePolylineToFile, FunctionAddress(WritePolylineToFile)},
      {SLOT_PolylineArea, FunctionAddress(PolylineArea)},
      {SLOT_PointWithinClosedPolyline, FunctionAddress(PointWithinClosedPolyline)},
      {SLOT_TwoPointsOnSameSideOfPolyline, FunctionAddress(TwoPointsOnSameSideOfPolyline)},
      {SLOT_PolylineToPolylineNearPoints, FunctionAddress(PolylineToPolylineNearPoints)},
      {SLOT_NearestPointOnLineListToPoint, FunctionAddress(NearestPointOnLineListToPoint)},
      {SLOT_GetMidPointOnsPLineVertex, FunctionAddress(GetMidPointOnsPLineVertex)},
      {SLOT_sPLineCRC, FunctionAddress(sPLineCRC)},
      {SLOT_GetPointsFromsPline, FunctionAddress(GetPointsFromsPline)},
      {SLOT_PointOnPolylineAtStraightLineDistanceFromExistingPoint, FunctionAddress(PointOnPolylineAtStraightLineDistanceFromExistingPoint)},
      {SLOT_ProjectPointOntoPolylineOrNearVertex, FunctionAddress(ProjectPointOntoPolylineOrNearVertex)},
      {SLOT_MaximumDistance2PolylinePoints, FunctionAddress(MaximumDistance2PolylinePoints)},
      {SLOT_SetPolylineMinDistanceToOtherPolyline, FunctionAddress(SetPolylineMinDistanceToOtherPolyline)},
      {SLOT_GetPointOnPolylineStation, FunctionAddress(GetPointOnPolylineStation)},
      {SLOT_NearestVertexOnPolylineSection, FunctionAddress(NearestVertexOnPolylineSection)},
      {SLOT_CentrePolylineOf2Polylines, FunctionAddress(CentrePolylineOf2Polylines)},
      {SLOT_PolylineEndToCircleJoinArc, FunctionAddress(PolylineEndToCircleJoinArc)},
      {SLOT_GetViewFirstEntity, FunctionAddress(GetViewFirstEntity)},
      {SLOT_ApplyTranslations, FunctionAddress(ApplyTranslations)},
      {SLOT_RunDWGUnitTests, FunctionAddress(RunDWGUnitTests)},
      {SLOT_GetColourAndLineType, FunctionAddress(GetColourAndLineType)},
  };
  StoreSlots(gv, slots);
}

// Runs the kind's Transform on the record with the matrix the builder makes.
template <typename Build>
int32_t TransformThroughKind(void *record, Build build) {
  // The matrix is initialised before the builder fills it and finished after the handler has run.
  // The function keeps a single way out so that MatrixFinish also runs when no kind is found; an
  // early return added in between would skip it.
  sMatrix matrix;
  MatrixInit(&matrix);
  build(&matrix);
  DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(record);
  // The kind comes from the structure id in the record's header. An unregistered kind, or one
  // without a Transform handler, gives -1; otherwise the handler's own result goes back unchanged,
  // so a caller cannot tell a handler's -1 from a missing handler. The matrix belongs to this
  // call, so a handler must not keep its address.
  int32_t result = (kind && kind->Transform) ? kind->Transform(record, &matrix) : -1;
  MatrixFinish(&matrix);
  return result;
}

}  // namespace

// Gives this module's own block pointer, not gGlobals. It is null before start-up, so callers have
// to be ready for that.
GlobalVariables *DWGGlobals() { return gDWGBlock; }

int32_t DWGSystemSize() { return kSystemSize; }
int32_t DWGSystemDebug() { return 0; }

int32_t GetDWGDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *reserved, char16_t *revision, char16_t *buildDate,
                      char16_t *buildTime, char16_t *modulePath) {
  // Put together afresh on each call, so that it carries the block pointer of the moment, which is
  // null when the details are asked for before the module has started.
  const EngineModuleIdentity module{kDWGModuleName, 4, DWGSystemSize(), DWGSystemDebug(), kDWGBuildTimeText, gDWGBlock};
  return WriteEngineModuleDetails(module, name, major, minor, build, releaseLevel, systemSize, reserved, revision,
                                  buildDate, buildTime, modulePath);
}

int32_t InitialiseDWGModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck,
                            GlobalVariables *block) {
  gDWGBlock = block;
  // A result other than 1 is a refusal. The pointer is then dropped again, so the rest of the
  // module behaves as if it had never been started, and neither slots nor settings are written.
  if (RunModuleHandshake(systemSize, interfaceVersion, blockCheck, block, kDWGHandshakeTexts) != 1) {
    gDWGBlock = nullptr;
    return -1;
  }
  // The slots are stored on each accepted run, not just the first. A start after ShutDownDWG
  // therefore puts back the shutdown slot which that function clears.
  StoreDWGSlots(block);
  // The core layer runs this a second time at start-up: the settings made by the first run stay.
  if (!block->DwgScreenSettings) {
    // The record belongs to the block, not to this module's statics: it is found again through
    // block->DwgScreenSettings and released by ShutDownDWG.
    auto *settings = static_cast<DwgScreenSettings *>(
        AllocateMemory(STRUCTID_DwgScreenSettings, int32_t(sizeof(DwgScreenSettings)), kSource, __LINE__));
    if (!settings) return -1;
    // Must come before the call that follows: SetDefaultDWGSettings is given null and finds the
    // new record through the block.
    block->DwgScreenSettings = settings;
    SetDefaultDWGSettings(nullptr);
  }
  return 1;
}

// With a record given, that one is filled; with null, the settings of the module's block. When
// neither exists nothing happens and the result is still 1, so the return value does not show
// whether defaults were written.
int32_t SetDefaultDWGSettings(DwgScreenSettings *settings) {
  if (!settings && gDWGBlock) settings = static_cast<DwgScreenSettings *>(gDWGBlock->DwgScreenSettings);
  if (!settings) return 1;
  // Overwrites the whole record, including settings changed since start-up. The table is in record
  // order, so a setting added to the record needs its default at the same position.
  for (int32_t i = 0; i < kDwgScreenSettingsCount; ++i) settings->Settings[i] = kDefaultScreenSettings[i];
  return 1;
}

// Frees what InitialiseDWGModule allocated and takes the shutdown service out of the block. The
// other slots stay filled and the registered external kinds are not released here. Before a
// successful start there is no block and it simply returns 1.
int32_t ShutDownDWG() {
  GlobalVariables *gv = gDWGBlock;
  if (!gv) return 1;
  ReleaseMemory(gv->DwgScreenSettings, kSource, __LINE__);
  // Cleared so that CurrentDwgScreenSettings does not hand out released memory and a later start
  // sees that it has to allocate new settings.
  gv->DwgScreenSettings = nullptr;
  // With the slot empty, code that tests it before calling does not run the shutdown again through
  // the block.
  GVSlot(gv, SLOT_ShutDownDWG) = nullptr;
  return 1;
}

// Goes through gGlobals rather than this module's block pointer. The result is null before the
// globals are set, before the settings are made and after shutdown, so each user needs a fallback:
// GetColourAndLineType takes a fixed colour and SetDwgKindViewWalk leaves the draw level alone.
DwgScreenSettings *CurrentDwgScreenSettings() {
  return gGlobals ? static_cast<DwgScreenSettings *>(gGlobals->DwgScreenSettings) : nullptr;
}

// ---- External kinds ----------------------------------------------------------------------------------

int32_t RegisterDwgExternalEntityFunctions(const DwgExternalEntityFunctions *kind, const char *sourceFile,
                                           int32_t sourceLine) {
  // The kinds hang on the shared globals, so gGlobals has to be set before a kind registers; until
  // then the call returns -1 and nothing is kept.
  GlobalVariables *gv = gGlobals;
  if (!kind || !gv) return -1;
  // Allocated under the caller's source file and line, so the memory is accounted to the module
  // that registers the kind and not to this one.
  auto *record = static_cast<DwgExternalEntityFunctions *>(AllocateMemory(
      STRUCTID_DwgExternalEntityFunctions, int32_t(sizeof(DwgExternalEntityFunctions)), sourceFile, sourceLine));
  if (!record) return -1;
  // The body only: the new record keeps its own header.
  constexpr size_t head = sizeof(StructHeader);
  // A shallow copy: the caller's structure may go away afterwards, but the handlers its pointers
  // lead to must stay loaded as long as the kind is registered. Handlers left null stay null,
  // which is why the callers here test a handler before using it.
  std::memcpy(reinterpret_cast<char *>(record) + head, reinterpret_cast<const char *>(kind) + head,
              sizeof(DwgExternalEntityFunctions) - head);
  // Duplicates are not looked for. When two registered kinds share an id, FindExternalFuncFromID
  // returns the one that comes first in the list.
  AddToLList(record, &gv->ExternalEntityFunctions);
  return 1;
}

// One lookup serves two numbers: the entity type of the drawing entity and the structure id of the
// engine record behind it. A caller that accepts just one of them must check which matched, as
// GetMelbrinCadEntityBasePoint does. The comparison is made in 64 bits, so a negative id cannot
// match a large unsigned one.
DwgExternalEntityFunctions *FindExternalFuncFromID(int32_t id) {
  if (!gGlobals) return nullptr;
  for (auto *kind = static_cast<DwgExternalEntityFunctions *>(gGlobals->ExternalEntityFunctions.Head); kind;
       kind = NextRecord(kind))
    if (int64_t(kind->EntityType) == id || int64_t(kind->DataStructID) == id) return kind;
  return nullptr;
}

DwgExternalEntityFunctions *FindExternalFuncFromEntity(const void *record) {
  // The record must begin with a StructHeader, since its id is read without a further check. A
  // null record gives null, the same answer as for an unregistered kind.
  return record ? FindExternalFuncFromID(RecordHeader(record)->StructID) : nullptr;
}

void SetDwgKindPointQuery(DoFuncData *context, const sPoint *point, double value1, double value2, void *value3,
                          void *value4, void *value5, uint32_t mode1, uint32_t mode2, void *value6, void *value7,
                          void *value8, void *value9, void *value10) {
  // Without a point the old QueryPoint stays, which is zero in a freshly made context.
  if (point) context->QueryPoint = *point;
  // Replaces the whole query, so nothing from an earlier use of the context survives and the third
  // mode becomes 0. The pointers are packed in order, value3 into Values[0] up to value10 into
  // Values[7], although the two modes stand between value5 and value6 in the parameter list.
  context->PointQuery = DoFuncPointQuery{
      value1, value2, {value3, value4, value5, value6, value7, value8, value9, value10}, {mode1, mode2, 0}};
}

void SetDwgKindViewWalk(DoFuncData *context, const DwgEntityView *view, const sPoint *point, double scale,
                        uint32_t mode1, uint32_t mode2, uint32_t mode3, void *value1, void *value2) {
  // Shares the query's fields with the point walk but sets them one by one: the two numbers and
  // Values[2] onward keep what they held, which is zero in a fresh context.
  context->PointQuery.Modes[0] = mode1;
  context->PointQuery.Modes[1] = mode2;
  context->PointQuery.Modes[2] = mode3;
  context->PointQuery.Values[0] = value1;
  context->PointQuery.Values[1] = value2;
  // Display setting 0 becomes the draw level; without settings the context keeps the level it had.
  if (const DwgScreenSettings *screen = CurrentDwgScreenSettings()) context->DrawLevel = screen->Settings[0];
  // A scale of 0 means "take it from the view": with a view height of 250, scale 0 gives 250,
  // while scale 2.5 stays 2.5. The view is read without a null check here and for the centre
  // below.
  context->ViewScale = scale != 0.0 ? scale : view->ViewHeight;
  // Either the query point or the view centre is set, not both, so the two fields also show a draw
  // function which case it has.
  if (point)
    context->QueryPoint = *point;
  else
    context->ViewCentre = view->ViewCenter;
}

int32_t GetMelbrinCadEntityBasePoint(void *record, sPoint *point) {
  if (!record || !point) return -1;
  int32_t id = RecordHeader(record)->StructID;
  // A variant record, 1506, is looked up under the junction's id, 1500. This is why the search
  // goes by id here and not through FindExternalFuncFromEntity, and why the check below compares
  // with the replaced id. The handler still receives the variant record itself and has to cope
  // with both.
  if (id == kJunctionVariantStructID) id = kJunctionStructID;
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(id);
  // Only engine records: an entity type (900-904) is not a record these handlers take.
  if (!kind || int64_t(kind->DataStructID) != id || !kind->GetBasePoint) return -1;
  // Whatever the handler returns other than 1 is turned into -1, so callers have just two outcomes
  // to deal with.
  return kind->GetBasePoint(record, point) == 1 ? 1 : -1;
}

int32_t MoveMelbrinCadEntity(void *record, sPoint *offset) {
  if (!record || !offset) return -1;
  // The offset is captured as a pointer, which is sound because the builder runs before this call
  // returns. The result is that of the kind's Transform, or -1 when there is none.
  return TransformThroughKind(record, [offset](sMatrix *m) { MatrixTranslate(m, offset->x, offset->y, offset->z); });
}

// Moves the record by the way from one point to another. With from null the record's own base
// point is the start, so that point is what should land on to; with from given, the base point is
// not asked for and the kind needs no GetBasePoint.
int32_t MoveMelbrinCadEntityViaPoints(void *record, sPoint *from, sPoint *to) {
  if (!record || !to) return -1;
  sPoint origin{};
  if (from) {
    origin = *from;
  } else {
    DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(record);
    // Leaves before anything has moved: without a base point there is no offset to work out, and
    // the zeros in origin must not be taken for one.
    if (!kind || !kind->GetBasePoint || kind->GetBasePoint(record, &origin) != 1) return -1;
  }
  // From (10, 5, 0) to (12, 9, 0) the offset is (2, 4, 0). Just the difference counts, so from
  // need not lie on the record.
  sPoint offset{to->x - origin.x, to->y - origin.y, to->z - origin.z};
  return MoveMelbrinCadEntity(record, &offset);
}

int32_t RotateMelbrinCadEntity(void *record, sPoint *centre, double angle) {
  if (!record || !centre) return -1;
  // Turns about the given centre in the XY plane, with the angle passed on unconverted to the
  // radian version of the matrix call. As with a move, the kind's Transform does the work and its
  // result is returned.
  return TransformThroughKind(
      record, [centre, angle](sMatrix *m) { MatrixXYRotateAboutRad(m, angle, centre->x, centre->y, centre->z); });
}
