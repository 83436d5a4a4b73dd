/*
** The drawing-model module (DWG): its three standard entries, its initialisation with the module
** handshake, its display settings DwgScreenSettings (held at block offset 66768) and its shutdown; the
** byte offsets of the DWG slot group (4784 to 5960 of GlobalVariables, 148 slots); and the registry of
** external entity kinds (the DwgExternalEntityFunctions list at block offset 53216) with the lookups
** and the move, rotate and base-point operations that reach an engine record through its kind.
**
** Surprising on purpose:
**   - The module shares the report module's refusal texts (10011, 10010); it has none of its own.
**   - Slot 5736 is never filled. Slots of services not built yet stay empty: the caller-side stubs
**     report them absent (-11).
**   - The core layer runs every module initialisation twice at start-up: the second run stores the
**     slots again but keeps the display settings made by the first.
**   - Kinds register before this module is initialised (the path engine starts first), so the registry
**     works on the deliverable's block pointer, not on the module's own.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"
#include "inc/GlobalVariables.h"

#include <cstdint>

// Byte offsets of the DWG slot group, in slot order.
enum DWGSlotOffset : uint32_t {
  SLOT_DWGSystemSize = 4784,
  SLOT_DWGSystemDebug = 4792,
  SLOT_GetDWGDetails = 4800,
  SLOT_DropDwgDrawingData = 4808,
  SLOT_DropDwgDrawing = 4816,
  SLOT_NewDwgDrawing = 4824,
  SLOT_CloneDwgDrawing = 4832,
  SLOT_DropDwgEntity = 4840,
  SLOT_NewDwgBlock = 4848,
  SLOT_NewDwgProxyBlock = 4856,
  SLOT_NewDwgLayer = 4864,
  SLOT_NewDwgLineType = 4872,
  SLOT_NewDwgFont = 4880,
  SLOT_NewDwgView = 4888,
  SLOT_WorldViewPtr = 4896,
  SLOT_FindDwgBlock = 4904,
  SLOT_FindDwgLayer = 4912,
  SLOT_FindDwgLineType = 4920,
  SLOT_FindDwgFont = 4928,
  SLOT_FindDwgView = 4936,
  SLOT_NewDwgBlockInsert = 4944,
  SLOT_NewDwgCircle = 4952,
  SLOT_NewDwgArc = 4960,
  SLOT_NewDwgPoint = 4968,
  SLOT_NewDwgLine = 4976,
  SLOT_NewDwgPLine = 4984,
  SLOT_NewsPLineVertex = 4992,
  SLOT_NewDwgText = 5000,
  SLOT_NewDwgEllipse = 5008,
  SLOT_NewDwgHatch = 5016,
  SLOT_NewDwgProxy = 5024,
  SLOT_ResetDWGAttribPointers = 5032,
  SLOT_CalcDwgPLineExtents = 5040,
  SLOT_CalcViewExtents = 5048,
  SLOT_GetLastUndoCommandID = 5056,
  SLOT_SaveEntityForUndo = 5064,
  SLOT_UndoLastCommand = 5072,
  SLOT_RedoLastUndo = 5080,
  SLOT_WriteDXF = 5088,
  SLOT_ReadDXF = 5096,
  SLOT_SaveCurrentZoomSettingsForUndo = 5104,
  SLOT_CloneDrawingEntity = 5112,
  SLOT_CopyDwgEntityAttribs = 5120,
  SLOT_ExpandDwgPathIntoDwgDrawing = 5128,
  SLOT_ListDwgEntity = 5136,
  SLOT_RotateDwgEntity = 5144,
  SLOT_MoveDwgEntity = 5152,
  SLOT_ReleaseDwgEntityGripList = 5160,
  SLOT_SelectDwgEntityGrip = 5168,
  SLOT_DwgEntityDefineGrips = 5176,
  SLOT_DwgEntityMoveGrip = 5184,
  SLOT_MergeDwgDrawingIntoDwgDrawing = 5192,
  SLOT_CloneDwgBlockIntoDwgDrawing = 5200,
  SLOT_GetRGBFromVendrakPen = 5208,
  SLOT_GetPrinterDrawingScaleList = 5216,
  SLOT_GetDwgDateString = 5224,
  SLOT_SplitDwgDate = 5232,
  SLOT_MergeDwgDate = 5240,
  SLOT_GetTodaysDwgDate = 5248,
  SLOT_CalcBlockExtents = 5256,
  SLOT_ExplodeDwgEntityIntoDrawing = 5264,
  SLOT_IdentifyUsedDwgEntities = 5272,
  SLOT_CalcVertexBulge = 5280,
  SLOT_Calc3PointBulge = 5288,
  SLOT_Calc2PointCentreBulge = 5296,
  SLOT_GetBulgeAngleFromVertex = 5304,
  SLOT_CalcArcCentre = 5312,
  SLOT_GetFirstSubDwgEntity = 5320,
  SLOT_ClearUsedDwgEntityFlags = 5328,
  SLOT_IdentifyUsedDwgEntity = 5336,
  SLOT_GetStandardDwgLineType = 5344,
  SLOT_DwgEntityNameFromStructID = 5352,
  SLOT_FindExternalFuncFromID = 5360,
  SLOT_NewDwgExternalEntity = 5368,
  SLOT_NewDwgEntityGrip = 5376,
  SLOT_TransformDwgEntity = 5384,
  SLOT_SetDefaultDWGSettings = 5392,
  SLOT_ShutDownDWG = 5400,
  SLOT_GetVendrakPenFromRGB = 5408,
  SLOT_DwgEntityGripEditStopped = 5416,
  SLOT_DwgEntityUpdateInfoDialogs = 5424,
  SLOT_ReversesPLine = 5432,
  SLOT_OffsetsPLine = 5440,
  SLOT_SetDwgEntityGripGlyph = 5448,
  SLOT_GetDwgEntityGripGlyph = 5456,
  SLOT_DropDwgEntityGripGlyph = 5464,
  SLOT_SetDwgEntityGripAnchor = 5472,
  SLOT_AddDwgEntityGripDimAngle = 5480,
  SLOT_AddDwgEntityGripDimCircleRadius = 5488,
  SLOT_AddDwgEntityGripDimOffset = 5496,
  SLOT_AddDwgEntityGripDimLineOffset = 5504,
  SLOT_DropsPLineVertexList = 5512,
  SLOT_DropsPLineVertex = 5520,
  SLOT_MinDistanceTosPLine = 5528,
  SLOT_PointIsOnsPLine = 5536,
  SLOT_GetPointAlongOnsPLine = 5544,
  SLOT_JoinsPLines = 5552,
  SLOT_GetSubDwgPLine = 5560,
  SLOT_RotateMelbrinCadEntity = 5568,
  SLOT_MoveMelbrinCadEntity = 5576,
  SLOT_MoveMelbrinCadEntityViaPoints = 5584,
  SLOT_GetMelbrinCadEntityBasePoint = 5592,
  SLOT_sPLineLength = 5600,
  SLOT_sPLineVertexLength = 5608,
  SLOT_NewsPLineVertexFromVector = 5616,
  SLOT_NewsPLineInsertedVertex = 5624,
  SLOT_CalcCurrentViewGripSize = 5632,
  SLOT_DrawMelbrinCadEntityGrips = 5640,
  SLOT_DropNamedCadObjectData = 5648,
  SLOT_DropNamedCadObjectLList = 5656,
  SLOT_GetPointOnsPLineVertex = 5664,
  SLOT_SimplifysPLine = 5672,
  SLOT_Intersect2sPLines = 5680,
  SLOT_IntersectsPLineAndCircle = 5688,
  SLOT_IntersectsPLineAnd3PointArc = 5696,
  SLOT_IntersectsPLineAndLine = 5704,
  SLOT_IntegratePolylinesList = 5712,
  SLOT_CreateOffsetsPline = 5720,
  SLOT_CreateVariableOffsetsPline = 5728,
  SLOT_DWGEmpty5736 = 5736,  // never filled
  SLOT_MinDistanceTosPLineBetweenVertex = 5744,
  SLOT_CopyListStructsPline = 5752,
  SLOT_CopysPline = 5760,
  SLOT_TransformsPLine = 5768,
  SLOT_sPLineFromCircle = 5776,
  SLOT_sPLineRemoveBulges = 5784,
  SLOT_DwgEntityGripEditFinished = 5792,
  SLOT_WritePolylineToFile = 5800,
  SLOT_PolylineArea = 5808,
  SLOT_PointWithinClosedPolyline = 5816,
  SLOT_TwoPointsOnSameSideOfPolyline = 5824,
  SLOT_PolylineToPolylineNearPoints = 5832,
  SLOT_NearestPointOnLineListToPoint = 5840,
  SLOT_GetMidPointOnsPLineVertex = 5848,
  SLOT_sPLineCRC = 5856,
  SLOT_GetPointsFromsPline = 5864,
  SLOT_PointOnPolylineAtStraightLineDistanceFromExistingPoint = 5872,
  SLOT_ProjectPointOntoPolylineOrNearVertex = 5880,
  SLOT_MaximumDistance2PolylinePoints = 5888,
  SLOT_SetPolylineMinDistanceToOtherPolyline = 5896,
  SLOT_GetPointOnPolylineStation = 5904,
  SLOT_RunDWGUnitTests = 5912,
  SLOT_NearestVertexOnPolylineSection = 5920,
  SLOT_CentrePolylineOf2Polylines = 5928,
  SLOT_PolylineEndToCircleJoinArc = 5936,
  SLOT_GetViewFirstEntity = 5944,
  SLOT_ApplyTranslations = 5952,
  SLOT_GetColourAndLineType = 5960,
};

// The DWG module's block: null before a successful initialisation and after a refused one.
GlobalVariables *DWGGlobals();

// 64, the system size the module handshake compares.
int32_t DWGSystemSize();
// 0: this build carries no debug code.
int32_t DWGSystemDebug();
// Every argument is an optional output (null skipped). Text outputs: name >= 4, revision >= 1,
// date >= 12, time >= 9 and path >= 512 characters. Writes "DWG", 18, 2, 800, 0, 64, 0, "",
// "Dec  4 2017", "07:51:34" and the file name of the module whose handle the header holds at 3320
// (empty without one). Returns 1.
int32_t GetDWGDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *reserved, char16_t *revision, char16_t *buildDate,
                      char16_t *buildTime, char16_t *modulePath);
// Joins the block: keeps it, checks the triple (64, at most 1802, -70792; texts 10011 and 10010),
// reconciles the header version, stores the module's services and makes the display settings with
// their defaults (only when the block holds none yet). Returns 1, or -1 when refused (a refused block
// is forgotten again) or when the display settings cannot be allocated.
int32_t InitialiseDWGModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
// Writes the defaults into settings, or into the module's record when null (nothing without one).
// Returns 1.
int32_t SetDefaultDWGSettings(DwgScreenSettings *settings);
// Frees the display settings and clears their pointer and the module's ShutDownDWG slot. Returns 1 (at
// once without a block).
int32_t ShutDownDWG();
// The display settings in force (block offset 66768 of the deliverable's block); null when none.
DwgScreenSettings *CurrentDwgScreenSettings();

// ---- External kinds ----------------------------------------------------------------------------------

// Registers a kind: a new record (struct id 999, allocated under the caller's source tag) takes the
// handlers and ids of `kind` and is appended to the registration list. 1; -1 for a null kind, without a
// block, or when memory runs out.
int32_t RegisterDwgExternalEntityFunctions(const DwgExternalEntityFunctions *kind, const char *sourceFile,
                                           int32_t sourceLine);
// The first registered record, in list order, whose EntityType or DataStructID equals id; null when
// none matches or nothing is registered.
DwgExternalEntityFunctions *FindExternalFuncFromID(int32_t id);
// The same with the struct id of a record (null: null).
DwgExternalEntityFunctions *FindExternalFuncFromEntity(const void *record);
// The base point of a path (203), parking row (1100), airport stand (1420) or junction (1500, and the
// junction variant 1506 through the junction kind) from its kind's GetBasePoint. 1 when written; -1 for a
// null argument, another kind, or a kind not registered or without GetBasePoint.
int32_t GetMelbrinCadEntityBasePoint(void *record, sPoint *point);
// Moves a record by the offset through its kind's Transform; its result, or -1 for a null argument or a
// kind that is not registered or has no Transform.
int32_t MoveMelbrinCadEntity(void *record, sPoint *offset);
// Moves by to - from; a null from means the record's base point. -1 when to is null, or from is null and
// the kind has no GetBasePoint; else the move's result.
int32_t MoveMelbrinCadEntityViaPoints(void *record, sPoint *from, sPoint *to);
// Rotates in plan about the centre by angle (radians, anticlockwise); results as MoveMelbrinCadEntity.
int32_t RotateMelbrinCadEntity(void *record, sPoint *centre, double angle);

// What a kind's draw at a point (DrawAtPoint) and draw in a view (DrawInView) carry into the drawing
// context of their walk; the values are the caller's and the walk hands them on untouched. At a point:
// the point (when given) and every further argument in PointQuery. In a view: the modes and values, the
// first display setting as the draw level, the scale (the view's height for 0) and the point, or the
// view's centre when no point is given.
void SetDwgKindPointQuery(DoFuncData *context, const sPoint *point, double value1, double value2, void *value3,
                          void *value4, void *value5, uint32_t mode1, uint32_t mode2, void *value6, void *value7,
                          void *value8, void *value9, void *value10);
void SetDwgKindViewWalk(DoFuncData *context, const DwgEntityView *view, const sPoint *point, double scale,
                        uint32_t mode1, uint32_t mode2, uint32_t mode3, void *value1, void *value2);
