/*
** The junction kind of the drawing model and the transforms of a junction (see inc/LIB_JTN.h): the
** handler record of entity type 904 (a DwgExternalEntityFunctions, struct id 999) with each junction
** handler, and TransformJunction with its move and rotation.
**
** Surprising on purpose:
**   - Handlers that take a drawing entity want type 904, those that take an engine record a junction
**     (1500 or 1506); anything else gets -1. The link handlers are the capacity-program link's
**     (jtn/JTN_ArcadyLink.h): the first saved slot (DrawingSaved) hears of a save under the drawing's own
**     name, the second (DrawingSavedAs) of a save under another.
**   - Directions are turned at their own origin before that origin moves, so one matrix serves both. The
**     directions stored in [0, 2 pi) (an arm's intersect and blend-point angles, a table slot's rotation)
**     stay there; the others come back as the matrix gives them, in (-pi, pi].
**   - Only rigid matrices reach here (the host entity refuses scaling): lengths are not rescaled. A mirror
**     does reach here; it reverses the turn of every arc, so polylines get their bulges negated.
**   - The draw walks answer what the junction drawing answers. The drawing model's walks (extents,
**     explode, DXF output, line-type use) take no result from a kind's walk, so the drawing's other
**     entities are walked all the same whatever a junction's walk answers.
**   - Grips carry a glyph direction at their point; it turns with them, so a transformed junction shows
**     its grips as a freshly defined one would.
*/
#include "inc/LIB_JTN.h"
#include "jtn/JTN_ArcadyLink.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_Quantities.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_StandardObject.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_MATRIX.h"
#include "viz/VIZ_MAIN.h"

#include <cmath>
#include <memory>

namespace {

constexpr const char *kSource = "jtn/JTN_Transform";
// The answer to a record or entity of the wrong kind, to a missing argument and to a clone that
// fails. The handlers that do the work themselves answer 1; the others pass on what they called.
constexpr int32_t kRefused = -1;
// A clone mode that counts as non-zero when the imported data is carried over, but not as an edit:
// the copy is not marked as a drag preview.
constexpr int32_t kCloneForUndo = 1234;
constexpr uint32_t kJunctionKindNameTextID = 10780;  // "Pelorin Roundabout"

// The record arrives untyped, so its kind is tested before the cast. A record of another kind
// becomes null, which the callers turn into a refusal or, in ListJunctionRecord, pass on.
Junction *JunctionOfRecord(void *record) { return IsJunctionObject(record) ? static_cast<Junction *>(record) : nullptr; }
// Two tests in a row: the struct id says that MelbrinCadEntity belongs to this kind, then the
// record behind it is tested itself.
Junction *JunctionOfEntity(DwgExternalEntity *entity) {
  if (!entity || entity->Entity.Header.StructID != STRUCTID_DwgEntityOstraneJunction) return nullptr;
  return JunctionOfRecord(entity->MelbrinCadEntity);
}

// ---- Transforms ----

void TurnAngle(const sMatrix *m, const sPoint &origin, double *angle) { MatrixTransformAngle(m, &origin, angle); }
// The same for a direction kept in [0, 2 pi).
void TurnFullAngle(const sMatrix *m, const sPoint &origin, double *angle) {
  MatrixTransformAngle(m, &origin, angle);
  // An angle of -pi/2 keeps its sign through fmod and becomes 3 pi/2 once a full turn is added.
  double a = std::fmod(*angle, GEN_TWO_PI);
  // A tiny negative angle such as -1e-20 is lost in the addition and gives exactly 2 pi, which
  // lies outside the half-open range; the last test therefore writes 0 for it.
  if (a < 0.0) a += GEN_TWO_PI;
  *angle = a >= GEN_TWO_PI ? 0.0 : a;
}
void Move(const sMatrix *m, sPoint *point) { MatrixTransformPt(m, point); }
// Any shape that can hold arcs must come through this overload and not be moved vertex by vertex,
// since the bulges have to follow a mirror as well as the points.
void Move(const sMatrix *m, sPLine *line) { TransformsPLine(m, line); }
void MoveGrip(const sMatrix *m, JunctionGrip *grip) {
  TurnAngle(m, grip->Point, &grip->Angle);
  Move(m, &grip->Point);
  Move(m, &grip->Associate);
}
void MoveLine(const sMatrix *m, JunctionFastestLine *line) {
  Move(m, &line->Path);
  Move(m, &line->MinRadiusPoint);
  Move(m, &line->MinRadiusCentre);
}
void MoveWarnings(const sMatrix *m, LinkedList *list) {
  // An empty list has a null head and is left as it is. The symbols are changed in place, so the
  // links between them stay valid during the walk.
  for (auto *symbol = static_cast<WarningSymbol *>(list->Head); symbol; symbol = NextRecord(symbol))
    for (sPoint *p : {&symbol->Associate, &symbol->Location, &symbol->DisplayLocation, &symbol->GripLocation}) Move(m, p);
}
// The records are drawing entities, but only the polyline inside each one is moved; the rest of
// the entity is left untouched.
void MovePolylineRecords(const sMatrix *m, LinkedList *list) {
  for (auto *record = static_cast<DwgEntityPLine *>(list->Head); record; record = NextRecord(record))
    Move(m, &record->PLine);
}

void MoveLane(const sMatrix *m, JunctionArmLane *lane) {
  Move(m, &lane->CalculatedAlignment);
  Move(m, &lane->LaneMarkingLine);
  // The angle takes the lane's intersect point as its origin, so this call has to stay above the
  // move of that point.
  TurnAngle(m, lane->IntersectPoint, &lane->IntersectAngle);
  Move(m, &lane->IntersectPoint);
}

void MoveSide(const sMatrix *m, JunctionArmCalculatedSide *side) {
  for (sPLine *l : {&side->OuterDefinitionLine, &side->InnerDefinitionLine, &side->ShortInnerLine, &side->YieldLine,
                    &side->ExtendedInnerLine, &side->CentreLine, &side->OuterCurbLine,
                    &side->SlipLaneInnerDefinitionLine, &side->SlipLaneOuterDefinitionLine,
                    &side->SlipLaneIslandCurbLine})
    Move(m, l);
  for (sPoint *p : {&side->SLPointA, &side->SLPointAC, &side->SLPointTS, &side->SLPointTE, &side->SLPointMerge,
                    &side->SLJoinArcCentre, &side->SLMiddleArcCentre, &side->SLPointStart, &side->SLPointFlareEnd,
                    &side->SLIslandNosePoint})
    Move(m, p);
  for (JunctionArmLane &lane : side->Lane) MoveLane(m, &lane);
  for (JunctionArmLane &lane : side->SlipLaneLane) MoveLane(m, &lane);
}

void MoveIntersect(const sMatrix *m, JunctionArmIntersect *x) {
  // PointF1 and LineIntersect, the origins of these two angles, are both in the point list below.
  // An angle added to this struct belongs up here, ahead of the list.
  TurnAngle(m, x->PointF1, &x->AngleFromPointF);
  TurnAngle(m, x->LineIntersect, &x->CentreLineTangent);
  for (sPoint *p : {&x->IslandIntersect, &x->IslandCentre, &x->PointB, &x->PointF1, &x->PointH1, &x->LineCentre,
                    &x->LineIntersect, &x->YieldIntersect, &x->FurtherPoint, &x->AdditionalLanePoint,
                    &x->TaperLanePoint, &x->Flare.Centre, &x->Flare.ArcStart, &x->Flare.ArcMid, &x->Flare.ArcEnd,
                    &x->CrownCrossingPoint})
    Move(m, p);
  for (sPoint &p : x->ReferencePoint) Move(m, &p);
  for (sPoint &p : x->InnerArcPoints) Move(m, &p);
  for (sPoint &p : x->OuterArcPoints) Move(m, &p);
  // The two grips bring their own direction and points, so MoveGrip handles them whole and they
  // are not in the point list above.
  MoveGrip(m, &x->AdditionalLaneGrip);
  MoveGrip(m, &x->TaperLaneGrip);
}

void MoveCrossing(const sMatrix *m, JunctionArmCrossing *c) {
  Move(m, &c->InnerLine);
  Move(m, &c->OuterLine);
  for (sPoint *p : {&c->InnerGripPoint, &c->OuterGripPoint, &c->AngleGripPoint}) Move(m, p);
}

// An arm, in the order of the junction's own transform: every direction before its origin moves.
void TransformJunctionArm(const sMatrix *m, const Junction *junction, JunctionArm *arm) {
  // The origin is the centre of the junction, not a point of the arm. It is still the old centre
  // here, because TransformJunction moves Location only after all the arms.
  TurnFullAngle(m, junction->Location, &arm->IntersectAngle);
  // BlendPoint is moved near the end of this function, so the angle still finds its old origin
  // here.
  TurnFullAngle(m, arm->BlendPoint, &arm->BlendPointAngle);
  Move(m, &arm->Alignment);
  Move(m, &arm->AdjustedAlignment);
  MoveSide(m, &arm->CalculatedEntry);
  MoveSide(m, &arm->CalculatedExit);
  JunctionIsland &island = arm->SplitterIsland;
  // The arcs, construction lines, kerb lines and arc groups move only for an arm whose splitter
  // island flag is set. The island's crossing lines, intersect points and refuge points further
  // down are moved whether it is set or not.
  if (arm->Flags & ARM_SplitterIsland) {
    for (JunctionIslandArc *arc : {&island.EntryArc, &island.ExitArc, &island.ICDArc}) Move(m, &arc->KerbLine);
    for (sPLine &l : island.ConstructionLines) Move(m, &l);
    Move(m, &island.KerbLine0);
    Move(m, &island.KerbLine1);
    for (JunctionIslandArcGroup &g : island.ArcGroups)
      for (sPoint *p : {&g.TangentPointA, &g.TangentPointB, &g.Centre}) Move(m, p);
  }
  MoveCrossing(m, &arm->EntryCrossing);
  MoveCrossing(m, &arm->ExitCrossing);
  Move(m, &island.Crossing.OuterLine);
  Move(m, &island.Crossing.InnerLine);
  for (sPoint &p : island.Crossing.IntersectPoint) Move(m, &p);
  for (sPoint &p : island.Crossing.RefugePoint) Move(m, &p);
  for (JunctionArmStripes *s : {&arm->EntryRumbleStrip, &arm->EntrySpeedStriping})
    for (sPLine &l : s->StripeAlignment) Move(m, &l);
  MoveIntersect(m, &arm->EntryIntersect);
  MoveIntersect(m, &arm->ExitIntersect);
  Move(m, &arm->EntryExitArcCentre);
  Move(m, &arm->IntersectPoint);
  Move(m, &arm->BlendPoint);
  // Unlike the two arm angles at the top, this one goes through TurnAngle and is not brought into
  // [0, 2 pi), so a reader of it must expect negative values.
  TurnAngle(m, arm->DeviationPoint, &arm->DeviationPointAngle);
  Move(m, &arm->DeviationPoint);
  for (JunctionPathRadius &r : arm->HUDValues.PathRadius)
    for (sPoint *p : {&r.Centre, &r.Point, &r.DisplayCentre}) Move(m, p);
  arm->HUD.Transform(m);
}

// ---- Handlers ----

// A zeroed drawing context for one walk of the junction.
struct JunctionWalk {
  // Each walk owns a context of its own, which is freed with the walk, so a setting made for one
  // handler cannot leak into the next draw.
  std::unique_ptr<DoFuncData> context = std::make_unique<DoFuncData>();
  Junction *junction;
  // Fills in what the walks have in common: the junction stands as current object, draw object and
  // engine record at once, beside the drawing entity that wraps it. The callback may be null, as
  // in the point and view walks.
  JunctionWalk(Junction *drawn, DwgExternalEntity *entity, DoFuncCallback callback) : junction(drawn) {
    context->CurrentObject = drawn;
    context->DrawObject = drawn;
    context->EngineRecord = drawn;
    context->CurrentEntity = &entity->Entity;
    context->Callback = callback;
  }
  // Lets a handler set further fields of the context between construction and Run; whatever it
  // leaves out stays zero.
  DoFuncData *operator->() { return context.get(); }
  int32_t Run() { return DrawJunction(context.get(), junction); }
};

// The entity's kind and its junction are tested apart, which JunctionOfEntity would not allow: a
// wrong entity is refused, while one of the right kind without a valid junction is simply emptied
// and answers 1.
int32_t DropJunctionEntity(DwgExternalEntity *entity) {
  if (!entity || entity->Entity.Header.StructID != STRUCTID_DwgEntityOstraneJunction) return kRefused;
  Junction *junction = JunctionOfRecord(entity->MelbrinCadEntity);
  if (junction) DropJunction(&junction);
  // DropJunction was given the address of a local pointer, so the entity's own pointer must be
  // cleared here or it would go on pointing at the dropped junction.
  entity->MelbrinCadEntity = nullptr;
  return 1;
}

// Builds a second junction and hangs it on the target entity. The source must hold a valid
// junction and must be another entity than the target; otherwise the entity's own junction would
// be replaced by its copy.
int32_t CloneJunctionEntity(DwgExternalEntity *target, DwgExternalEntity *source, int32_t mode) {
  if (!target || target->Entity.Header.StructID != STRUCTID_DwgEntityOstraneJunction) return kRefused;
  Junction *from = JunctionOfEntity(source);
  if (!from || target == source) return kRefused;
  // Any non-zero mode carries the imported data over, undo included. With mode 0 the target goes
  // into the attribute copy below with its own value.
  if (mode) target->Attribs.ImportedData = source->Attribs.ImportedData;
  CopyDwgEntityAttribs(target->Entity.Drawing, &target->Attribs, source->Entity.Drawing, &source->Attribs);
  Junction *copy = nullptr;
  // The copy gets the type of the source, so a roundabout is cloned into a roundabout record and
  // an intersection into an intersection. Failure is read from the null pointer, not from the
  // return value.
  CreateJunction(0, target->Entity.Drawing, &copy, from->Type, nullptr);
  if (!copy) return kRefused;
  void *const plain = reinterpret_cast<void *>(1);
  // The pointer value 1 serves as a mark and is no address. Modes 0 and 1234 pass it once and null
  // after it; another mode, say 1, passes it twice and also gets the drag marks below.
  const bool forEditing = mode != 0 && mode != kCloneForUndo;
  // The copy is not linked to the target yet, so a failed clone can be dropped here while the
  // target keeps the junction pointer it had. Its attributes have been copied by then.
  if (CloneJunction(copy, from, plain, forEditing ? plain : nullptr, 0) != 1) {
    DropJunction(&copy);
    return kRefused;
  }
  // A copy for editing is the one being dragged.
  if (forEditing) copy->HostData.EditedInDrag = copy->HostData.Preview = 1;
  // The links are set in both directions and only after the clone has succeeded: the junction
  // knows its wrapping entity and the entity its junction.
  copy->HostData.WrappingEntity = target;
  target->MelbrinCadEntity = copy;
  return 1;
}

int32_t DrawJunctionWithCallback(void *callerContext, void *secondContext, DwgExternalEntity *entity,
                                 DoFuncCallback callback) {
  Junction *junction = JunctionOfEntity(entity);
  if (!junction) return kRefused;
  JunctionWalk walk(junction, entity, callback);
  // Both contexts are only handed on for the callback to use; nothing in this handler looks into
  // them.
  walk->CallbackData = callerContext;
  walk->SecondCallbackData = secondContext;
  return walk.Run();
}

int32_t DrawJunctionExtents(DwgExternalEntity *entity, double *minX, double *minY, double *maxX, double *maxY,
                            DoFuncCallback callback) {
  Junction *junction = JunctionOfEntity(entity);
  if (!junction) return kRefused;
  // The box is built from the caller's four limit pointers and reaches the callback as its data.
  // It lives on this stack frame, so nothing may hold on to it once Run has returned.
  DwgExtentsContext box{entity->Entity.Drawing, minX, minY, maxX, maxY};
  JunctionWalk walk(junction, entity, callback);
  walk->CallbackData = &box;
  return walk.Run();
}

int32_t DrawJunctionAtPoint(DwgExternalEntity *entity, sPoint *point, double value1, double value2, void *value3,
                            void *value4, void *value5, uint32_t mode1, uint32_t mode2, void *value6, void *value7,
                            void *value8, void *value9, void *value10, void *callerContext) {
  Junction *junction = JunctionOfEntity(entity);
  if (!junction) return kRefused;
  // There is no callback for this walk; the query is written into the context by
  // SetDwgKindPointQuery before Run.
  JunctionWalk walk(junction, entity, nullptr);
  walk->CallbackData = callerContext;
  SetDwgKindPointQuery(walk.context.get(), point, value1, value2, value3, value4, value5, mode1, mode2, value6, value7,
                       value8, value9, value10);
  return walk.Run();
}

int32_t DrawJunctionInView(DwgExternalEntity *entity, DwgEntityView *view, sPoint *point, double scale, uint32_t mode1,
                           uint32_t mode2, uint32_t mode3, void *value1, void *value2, void *callerContext) {
  Junction *junction = JunctionOfEntity(entity);
  if (!junction || !view) return kRefused;
  JunctionWalk walk(junction, entity, nullptr);
  walk->CallbackData = callerContext;
  // Of the walks here only this one gives the context the junction's own settings.
  walk->DrawingSettings = junction->HostData.Settings;
  SetDwgKindViewWalk(walk.context.get(), view, point, scale, mode1, mode2, mode3, value1, value2);
  return walk.Run();
}

int32_t DrawJunctionWithContext(DwgExternalEntity *entity, void *callerContext, DoFuncCallback callback) {
  Junction *junction = JunctionOfEntity(entity);
  if (!junction) return kRefused;
  JunctionWalk walk(junction, entity, callback);
  walk->CallbackData = callerContext;
  // This flag, and the lack of a second context, is what sets this walk apart from
  // DrawJunctionWithCallback.
  walk->PlainDraw = 1;
  return walk.Run();
}

int32_t DrawJunctionWithParent(DwgExternalEntity *entity, DoFuncCallback callback) {
  Junction *junction = JunctionOfEntity(entity);
  if (!junction) return kRefused;
  JunctionWalk walk(junction, entity, callback);
  // No context comes in from the caller; the callback gets the entity's parent in its place.
  walk->CallbackData = entity->Entity.Parent;
  return walk.Run();
}

int32_t ExplodeJunctionEntity(DwgExternalEntity *entity, uint32_t value, DwgEntity *parent, DoFuncCallback callback) {
  Junction *junction = JunctionOfEntity(entity);
  if (!junction) return kRefused;
  JunctionWalk walk(junction, entity, callback);
  // The parent goes into the second callback slot, and the first stays null, so an explode
  // callback must look for it there.
  walk->SecondCallbackData = parent;
  walk->ExplodeMode = 1;
  walk->PlotOutput = 1;
  walk->Mode = value;
  return walk.Run();
}

// The name buffer of the drawing model holds kDoFuncLayerNameChars characters with the end.
int32_t JunctionRecordLayerName(void *record, void *attribute, char16_t *name, int32_t) {
  if (!JunctionOfRecord(record)) return kRefused;
  sChar *text = nullptr;
  int32_t flag = 0;
  // The text is allocated for this call and has to be dropped below whatever the result is. The
  // flag is required by the call but not used afterwards.
  const int32_t result = BuildJunctionLayerName(record, static_cast<const StyleAttrib *>(attribute), &text, &flag);
  // A caller may pass no buffer and still get the result. A missing text gives an empty name, and
  // a name of exactly kDoFuncLayerNameChars characters loses its last one to the terminator.
  if (name) {
    const char16_t *from = text ? sCharPtr(text) : u"";
    int32_t i = 0;
    for (; from[i] && i < kDoFuncLayerNameChars - 1; ++i) name[i] = from[i];
    name[i] = 0;
  }
  DropsChar(&text);
  return result;
}

// There is no refusal here: a record that is no junction reaches ListJunction as null, and its
// answer is returned.
int32_t ListJunctionRecord(void *record) { return ListJunction(JunctionOfRecord(record)); }

int32_t GetJunctionBasePoint(void *record, sPoint *point) {
  Junction *junction = JunctionOfRecord(record);
  if (!junction || !point) return kRefused;
  *point = junction->Location;
  return 1;
}

int32_t TransformJunctionRecord(void *record, sMatrix *matrix) {
  Junction *junction = JunctionOfRecord(record);
  return junction ? TransformJunction(junction, matrix) : kRefused;
}

int32_t DefineJunctionRecordGrips(void *record, double, DwgEntityGripList *grips) {
  Junction *junction = JunctionOfRecord(record);
  return junction ? DefineJunctionGrips(junction, grips) : kRefused;
}
int32_t MoveJunctionRecordGrip(void *record, DwgEntityGrip *grip, sPoint *point, uint16_t *) {
  Junction *junction = JunctionOfRecord(record);
  return junction ? MoveJunctionGrip(junction, grip, point) : kRefused;
}

// Runs when a grip edit has finished. An intersection is recalculated each time, a roundabout only
// while its link is enabled; with the link off it answers 1 and changes nothing.
int32_t RecalculateJunctionRecord(void *record, uint8_t) {
  Junction *junction = JunctionOfRecord(record);
  if (!junction) return kRefused;
  if (junction->Type == JUNCTION_Roundabout) {
    auto *roundabout = static_cast<JunctionRoundabout *>(junction);
    if (!(roundabout->ArcadyFlags & kArcadyLinkEnabled)) return 1;
    // A roundabout that is held back is still recalculated below, but it is not marked as changed
    // since it was last sent.
    if (!(roundabout->ArcadyFlags & kArcadyHeldBack)) roundabout->ArcadyFlags |= kArcadyChangedSinceSent;
  }
  junction->CalculationState = 0;
  RecalculateJunction(junction, 0);
  return 1;
}

// Nothing has to be cleaned up when a grip edit stops, so the argument is ignored and the answer
// is 1.
int32_t JunctionGripEditStopped(int32_t) { return 1; }

}  // namespace

int32_t RegisterJunctionEntityFunctions() {
  // Start-up runs every module initialisation twice; the kind is one record all the same.
  if (FindExternalFuncFromID(STRUCTID_DwgEntityOstraneJunction)) return 1;
  // The record starts zeroed, so a handler slot that is not assigned below stays null.
  DwgExternalEntityFunctions kind{};
  kind.EntityType = STRUCTID_DwgEntityOstraneJunction;
  // Only the roundabout's id is entered, though intersections use the same kind: the handlers test
  // the record itself and do not compare it with this field.
  kind.DataStructID = STRUCTID_JunctionRoundabout;
  kind.TypeNameTextID = kJunctionKindNameTextID;
  kind.Drop = DropJunctionEntity;
  kind.Clone = CloneJunctionEntity;
  kind.DrawWithCallback = DrawJunctionWithCallback;
  kind.DrawExtents = DrawJunctionExtents;
  kind.DrawAtPoint = DrawJunctionAtPoint;
  kind.DrawInView = DrawJunctionInView;
  kind.DrawWithContext = DrawJunctionWithContext;
  kind.DrawWithParent = DrawJunctionWithParent;
  kind.Explode = ExplodeJunctionEntity;
  kind.BuildLayerName = JunctionRecordLayerName;
  kind.BeginQuit = JunctionLinkBeginQuit;
  kind.List = ListJunctionRecord;
  kind.NotifyChange = JunctionLinkUndoNotification;
  kind.GetBasePoint = GetJunctionBasePoint;
  kind.Transform = TransformJunctionRecord;
  kind.DefineGrips = DefineJunctionRecordGrips;
  kind.MoveGrip = MoveJunctionRecordGrip;
  kind.GripEditFinished = RecalculateJunctionRecord;
  kind.GripEditStopped = JunctionGripEditStopped;
  kind.JunctionExtra = JunctionLinkQuery;
  kind.DrawingOpened = JunctionLinkDrawingLoaded;
  kind.DrawingToBeDestroyed = JunctionLinkDrawingClosing;
  kind.DrawingSaved = JunctionLinkDrawingSavedUnderName;
  kind.DrawingSavedAs = JunctionLinkDrawingSaved;
  return RegisterDwgExternalEntityFunctions(&kind, kSource, __LINE__);
}

// Every refusal comes before the first change, so -1 means that the junction has not been touched.
// After that there is no early exit, and each part must be moved exactly once: a part reached
// twice would be shifted twice.
int32_t TransformJunction(Junction *junction, sMatrix *matrix) {
  if (!matrix || !junction || (junction->Type != JUNCTION_Roundabout && junction->Type != JUNCTION_Intersection) ||
      !IsJunctionObject(junction))
    return kRefused;
  const sMatrix *m = matrix;
  TransformHostInterfaceData(&junction->HostData, matrix, 0);
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm))
    TransformJunctionArm(m, junction, arm);
  // The table's rotations are the directions of its arms from the centre.
  for (JunctionArmSlot &slot : junction->ArmTable)
    if (slot.Index != 0) TurnFullAngle(m, junction->Location, &slot.RotationAngle);
  for (JunctionFastestLine &line : junction->FastestLine) MoveLine(m, &line);
  MovePolylineRecords(m, &junction->VehicleConflictPathList);
  MovePolylineRecords(m, &junction->VehicleConflictTangentList);
  // This list exists only in the roundabout record, so the type is tested before the cast. The
  // list that both types share is moved further down.
  if (junction->Type == JUNCTION_Roundabout)
    MoveWarnings(m, &static_cast<JunctionRoundabout *>(junction)->RoundaboutWarningSymbols);
  junction->HUDData.Display.Transform(m);
  for (JunctionFastestLine &line : junction->TraceLine) MoveLine(m, &line);
  for (sPLine &line : junction->CalculationLines) Move(m, &line);
  JunctionSurfaceConstruction &surface = junction->SurfaceConstruction;
  MoveGrip(m, &junction->CrownLines.Primary.Grip);
  MoveGrip(m, &junction->CrownLines.Secondary.Grip);
  // Turned about the centre, so it must stay above the move of Location, like the arm angles and
  // the table rotations.
  TurnAngle(m, junction->Location, &surface.CrossfallDirection);
  MoveGrip(m, &surface.CrossfallGrip);
  for (JunctionArmSurfaceConstruction &a : surface.Arms) {
    for (sPLine *line : SurfaceArmPolylines(&a)) Move(m, line);
    // The surface lines belong to the entry and move even without an arm. The offset and fraction
    // grips belong to the arm itself and are not moved by TransformJunctionArm, so two entries
    // pointing at the same arm would move its grips twice.
    if (!a.Arm) continue;
    for (JunctionOffsetGrip &g : a.Arm->OffsetGrips) MoveGrip(m, &g.Grip);
    for (JunctionFractionGrip &g : a.Arm->FractionGrips) MoveGrip(m, &g.Grip);
  }
  MoveWarnings(m, &junction->WarningSymbols);
  using TransformVisibilityFn = int32_t (*)(Junction *, const sMatrix *);
  // The visibility transform is reached through a slot that may be empty, and is skipped then. The
  // slot is an untyped pointer, so the compiler cannot check that the function behind it matches
  // TransformVisibilityFn.
  if (void *visibility = LiveSlot(SLOT_TransformVisibility, GONE_VIZ))
    reinterpret_cast<TransformVisibilityFn>(visibility)(junction, m);
  TransformSignage(junction, m);
  TransformLinage(junction, m);
  // Comes after everything that takes the centre as its origin, and before the control entities
  // are updated, so that they are handled with the junction already in its new place.
  Move(m, &junction->Location);
  UpdateControlEntities(junction, 1, matrix);
  return 1;
}

// Only the difference of the two points counts; neither has to lie on the junction. From (10, 5,
// 0) to (13, 1, 0) the shift is (3, -4, 0), so a centre at (100, 100, 0) goes to (103, 96, 0).
int32_t MoveJunction(Junction *junction, const sPoint *from, const sPoint *to) {
  if (!junction || !from || !to) return kRefused;
  sMatrix m;
  MatrixInit(&m);
  MatrixTranslate(&m, to->x - from->x, to->y - from->y, to->z - from->z);
  return TransformJunction(junction, &m);
}

// The angle is in radians and the turn is in plan about the given centre. When that is the
// junction's own centre, Location stays put while the arms and their directions turn around it.
int32_t RotateJunction(Junction *junction, const sPoint *centre, double angle) {
  if (!junction || !centre) return kRefused;
  sMatrix m;
  MatrixInit(&m);
  MatrixXYRotateAboutRad(&m, angle, centre->x, centre->y, centre->z);
  return TransformJunction(junction, &m);
}
