/*
** The airport-stand module frame and the stand kind of the drawing model (see PBB_MAIN.h).
**
** The module's block pointer is kept before the handshake checks, so that a refusal can be shown, and
** stays set after a refusal: the shutdown of a refused module still finds its block.
*/
#include "pbb/PBB_MAIN.h"

#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_KindWalk.h"
#include "dwg/DWG_MAIN.h"
#include "inc/StructIDs.h"
#include "pbb/PBB_COMMANDS.h"
#include "pbb/PBB_DRAW.h"
#include "pbb/PBB_MEMORY.h"
#include "pbb/PBB_UnitTests.h"

#include <algorithm>
#include <string>

namespace {

// Carries a stand between the drawing model and the module: initialisation fills the service slots
// and registers one kind record, whose callbacks first check struct IDs and then hand the stand to
// a drawing walk or an editing function. This pointer is the state shared between those calls.
// InitialisePBBModule sets it and GetPBBDetails and ShutDownPBB read it, so the block has to
// outlive the shutdown; before initialisation it is null and ShutDownPBB returns at once.
GlobalVariables *gPBBBlock = nullptr;

constexpr const char *kSource = "pbb/PBB_MAIN";
// The answer of the kind's callbacks when the entity or record handed to them is not a stand.
constexpr int32_t kRefused = -1;
// A second mode, beside 0, that CloneStandEntity treats as a plain copy. The two still differ:
// 1234 is not zero, so ImportedData is carried over as well.
constexpr int32_t kCloneModePlain = 1234;
constexpr const char16_t *kPBBModuleName = u"PBB";
constexpr const char16_t *kPBBBuildTimeText = u"07:52:06";
const ModuleHandshakeTexts kPBBHandshakeTexts{10885, 10886};

// The services of the PBB slot group, in slot order (the empty ones are listed in PBB_MAIN.h).
void StorePBBSlots(GlobalVariables *gv) {
  // Each row ties a slot number to its service, so a row can move within the table but its number
  // must stay with its function. The numbers rise by 8 from 10688 to 10936; 10824 and 10872 have
  // no row, which leaves 30 services.
  const SlotEntry slots[] = {
      {10688, FunctionAddress(PBBSystemSize)},
      {10696, FunctionAddress(PBBSystemDebug)},
      {10704, FunctionAddress(GetPBBDetails)},
      {10712, FunctionAddress(ShutDownPBB)},
      {10720, FunctionAddress(DefineAirportStandGrips)},
      {10728, FunctionAddress(MoveAirportStandGrip)},
      {10736, FunctionAddress(DropBoardingBridgeLeg)},
      {10744, FunctionAddress(DropBoardingBridgeDefinition)},
      {10752, FunctionAddress(DropBoardingBridgeLibraryGroup)},
      {10760, FunctionAddress(DropAirportStandData)},
      {10768, FunctionAddress(DropAirportStand)},
      {10776, FunctionAddress(DropBoardingBridgeLibraryFile)},
      {10784, FunctionAddress(NewBoardingBridgeLibraryGroup)},
      {10792, FunctionAddress(CloneAirportStand)},
      {10800, FunctionAddress(CloneBoardingBridgeDefinition)},
      {10808, FunctionAddress(CreateAirportStandInDrawing)},
      {10816, FunctionAddress(ValidateBoardingBridgeLibraryFile)},
      {10832, FunctionAddress(NewBoardingBridgeLibraryFile)},
      {10840, FunctionAddress(NewBoardingBridgeDefinition)},
      {10848, FunctionAddress(NewBoardingBridgeLeg)},
      {10856, FunctionAddress(ReleaseBoardingBridgeLibraryFileData)},
      {10864, FunctionAddress(ResetBoardingBridgePointerIDs)},
      {10880, FunctionAddress(StartBoardingBridgeCommand)},
      {10888, FunctionAddress(GetUniqueName)},
      {10896, FunctionAddress(CreateAirportStand)},
      {10904, FunctionAddress(TidyUpAirportStandCommand)},
      {10912, FunctionAddress(AirportStandProcessSimpleCommand)},
      {10920, FunctionAddress(AddBoardingBridgeStopLine)},
      {10928, FunctionAddress(DrawAirportStand)},
      {10936, FunctionAddress(RunPBBUnitTests)},
  };
  StoreSlots(gv, slots);
}

// A void pointer carries no type, so the struct ID in the header decides whether the cast holds. A
// null or a record of another kind gives null; anything else passed in must at least begin with a
// readable header.
AirportStand *AsStand(void *record) {
  auto *stand = static_cast<AirportStand *>(record);
  return stand && stand->Header.StructID == STRUCTID_AirportStand ? stand : nullptr;
}

// Checks twice, the entity's own ID and then that of the record it wraps, so a stand entity whose
// record is null also gives null.
AirportStand *StandOfEntity(DwgExternalEntity *entity) {
  if (!entity || entity->Entity.Header.StructID != STRUCTID_DwgEntityOstraneAirportStand) return nullptr;
  return AsStand(entity->MelbrinCadEntity);
}

// The one drawing function behind all the walks below: extents, point, view, outline, used
// entities, explode and DXF. It casts without a check because each walk is started only with a
// stand that StandOfEntity has accepted. A change to what DrawAirportStand draws therefore reaches
// all of them.
int32_t DrawStandRecord(DoFuncData *context, void *record) {
  return DrawAirportStand(context, static_cast<AirportStand *>(record));
}

int32_t DrawStandExtents(DwgExternalEntity *entity, double *minX, double *minY, double *maxX, double *maxY,
                         DoFuncCallback callback) {
  AirportStand *stand = StandOfEntity(entity);
  return stand ? RunDwgKindExtentsWalk(DrawStandRecord, stand, entity->Entity.Drawing, minX, minY, maxX, maxY, callback)
               : kRefused;
}

// The draws at a point and in a view are handed no callback: their walk fills the context and draws
// to nobody.
int32_t DrawStandAtPoint(DwgExternalEntity *entity, sPoint *point, double value1, double value2, void *value3,
                         void *value4, void *value5, uint32_t mode1, uint32_t mode2, void *value6, void *value7,
                         void *value8, void *value9, void *value10, void *callerContext) {
  AirportStand *stand = StandOfEntity(entity);
  return stand ? RunDwgKindPointWalk(DrawStandRecord, stand, point, value1, value2, value3, value4, value5, mode1, mode2,
                                     value6, value7, value8, value9, value10, callerContext)
               : kRefused;
}

int32_t DrawStandInView(DwgExternalEntity *entity, DwgEntityView *view, sPoint *point, double scale, uint32_t mode1,
                        uint32_t mode2, uint32_t mode3, void *value1, void *value2, void *callerContext) {
  AirportStand *stand = StandOfEntity(entity);
  // A missing view is refused here just like a missing stand, before the walk starts.
  return stand && view ? RunDwgKindViewWalk(DrawStandRecord, stand, view, point, scale, mode1, mode2, mode3, value1,
                                            value2, callerContext)
                       : kRefused;
}

int32_t DrawStandOutline(DwgExternalEntity *entity, void *callerContext, DoFuncCallback callback) {
  AirportStand *stand = StandOfEntity(entity);
  return stand ? RunDwgKindOutlineWalk(DrawStandRecord, stand, callerContext, callback) : kRefused;
}

// Finds the used entities by running the ordinary drawing function under a walk that is given the
// entity's parent, so there is no separate list of them to keep in step with the drawing.
int32_t MarkStandUsedEntities(DwgExternalEntity *entity, DoFuncCallback callback) {
  AirportStand *stand = StandOfEntity(entity);
  return stand ? RunDwgKindUsedWalk(DrawStandRecord, stand, entity->Entity.Parent, callback) : kRefused;
}

int32_t ExplodeStandEntity(DwgExternalEntity *entity, uint32_t value, DwgEntity *parent, DoFuncCallback callback) {
  AirportStand *stand = StandOfEntity(entity);
  return stand ? RunDwgKindExplodeWalk(DrawStandRecord, stand, value, parent, callback) : kRefused;
}

// Changes nothing in the stand; the answer only tells whether the record is one.
int32_t NotifyStandChange(void *record, int32_t) { return AsStand(record) ? 1 : kRefused; }

int32_t TransformStandRecord(void *record, sMatrix *matrix) {
  AirportStand *stand = AsStand(record);
  return stand ? TransformAirportStand(stand, matrix) : kRefused;
}
// From here the callbacks receive the stand record itself rather than its entity, so AsStand alone
// is the check. The unnamed double is not used.
int32_t DefineStandRecordGrips(void *record, double, DwgEntityGripList *grips) {
  AirportStand *stand = AsStand(record);
  return stand ? DefineAirportStandGrips(stand, grips) : kRefused;
}
int32_t MoveStandRecordGrip(void *record, DwgEntityGrip *grip, sPoint *point, uint16_t *) {
  AirportStand *stand = AsStand(record);
  return stand ? MoveAirportStandGrip(stand, grip, point) : kRefused;
}

// Answers 1 whatever value is passed and touches no stand.
int32_t StandGripEditStopped(int32_t) { return 1; }

// The layer of the stand's part of a style attribute (the prefix layer without one): 1 when the stand's
// style names layers, -1 when not.
int32_t StandRecordLayerName(void *record, void *attribute, char16_t *name, int32_t) {
  AirportStand *stand = AsStand(record);
  if (!stand) return kRefused;
  const std::u16string layer = BuildStandLayerName(stand, 0, static_cast<const StyleAttrib *>(attribute));
  // A null name is allowed: the caller then learns only from the result whether there is a layer
  // name.
  if (name) {
    // The buffer must hold kDoFuncLayerNameChars characters. A longer layer name is cut to one
    // less, which keeps the last place for the terminating zero; a name of 5 characters fills
    // places 0 to 4 and gets its zero at 5.
    const size_t n = std::min(layer.size(), size_t(kDoFuncLayerNameChars - 1));
    std::copy_n(layer.begin(), n, name);
    name[n] = 0;
  }
  // Judged by the full name, not by the copy. An empty layer name and a refused record both return
  // -1, but only the former writes to name, leaving it an empty string.
  return layer.empty() ? -1 : 1;
}

}  // namespace

int32_t PBBSystemSize() { return 64; }
int32_t PBBSystemDebug() { return 0; }

int32_t GetPBBDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate, char16_t *buildTime,
                      char16_t *modulePath) {
  // The block may still be null here, when the details are asked for before initialisation.
  const EngineModuleIdentity module{kPBBModuleName, 4, PBBSystemSize(), PBBSystemDebug(), kPBBBuildTimeText, gPBBBlock};
  return WriteEngineModuleDetails(module, name, major, minor, build, releaseLevel, systemSize, debug, revision,
                                  buildDate, buildTime, modulePath);
}

int32_t InitialisePBBModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block) {
  gPBBBlock = block;
  // Slots and kind follow only a passed handshake, so a refused module leaves both unset.
  if (RunModuleHandshake(systemSize, interfaceVersion, blockCheck, block, kPBBHandshakeTexts) != 1) return -1;
  StorePBBSlots(block);
  RegisterStandEntityFunctions();
  return 1;
}

int32_t ShutDownPBB() {
  GlobalVariables *gv = gPBBBlock;
  if (!gv) return 1;
  // Takes the head afresh on each turn, so the loop relies on each drop moving Head on to the next
  // file.
  while (gv->BoardingBridgeLibraryFiles.Head) {
    auto *file = static_cast<BoardingBridgeLibraryFile *>(gv->BoardingBridgeLibraryFiles.Head);
    // After a failed drop the same file could remain at the head and be tried for ever, hence the
    // break. The module is still marked as gone below.
    if (DropBoardingBridgeLibraryFile(&file) == -1) break;
  }
  GVInt32(gv, GONE_PBB) = 1;
  return 1;
}

int32_t RegisterStandEntityFunctions() {
  // Start-up runs every module initialisation twice; the kind is one record all the same.
  if (FindExternalFuncFromID(STRUCTID_DwgEntityOstraneAirportStand)) return 1;
  // Starts with every member zero, so a callback that is not assigned below stays null.
  DwgExternalEntityFunctions kind{};
  kind.TypeNameTextID = kStandKindNameTextID;
  kind.Drop = DropStandEntity;
  kind.Clone = CloneStandEntity;
  kind.DrawWithCallback = DrawStandToDxf;
  kind.DrawExtents = DrawStandExtents;
  kind.DrawAtPoint = DrawStandAtPoint;
  kind.DrawInView = DrawStandInView;
  kind.DrawWithContext = DrawStandOutline;
  kind.DrawWithParent = MarkStandUsedEntities;
  kind.Explode = ExplodeStandEntity;
  kind.NotifyChange = NotifyStandChange;
  kind.GetBasePoint = GetStandBasePoint;
  kind.Transform = TransformStandRecord;
  kind.DefineGrips = DefineStandRecordGrips;
  kind.MoveGrip = MoveStandRecordGrip;
  kind.GripEditStopped = StandGripEditStopped;
  kind.BuildLayerName = StandRecordLayerName;
  // EntityType is the ID that StandOfEntity expects on the entity, DataStructID the one AsStand
  // expects on the record behind it. Both have to agree with those checks, or the callbacks would
  // refuse their own stands.
  kind.EntityType = STRUCTID_DwgEntityOstraneAirportStand;
  kind.DataStructID = STRUCTID_AirportStand;
  return RegisterDwgExternalEntityFunctions(&kind, kSource, __LINE__);
}

int32_t DropStandEntity(DwgExternalEntity *entity) {
  if (!entity || entity->Entity.Header.StructID != STRUCTID_DwgEntityOstraneAirportStand) return kRefused;
  AirportStand *stand = AsStand(entity->MelbrinCadEntity);
  if (stand) DropAirportStand(&stand);
  // The drop above works on a local pointer, so the entity's own has to be cleared here. A second
  // call then finds no stand and still returns 1.
  entity->MelbrinCadEntity = nullptr;
  return 1;
}

// Gives destination a stand of its own, created in destination's drawing and then filled from
// source's. Mode 0 copies plainly; 1234 also copies ImportedData; any other value, say 1, copies
// ImportedData, passes 1 to CloneAirportStand and sets the two flags below.
int32_t CloneStandEntity(DwgExternalEntity *destination, DwgExternalEntity *source, int32_t mode) {
  for (DwgExternalEntity *e : {destination, source})
    if (!e || e->Entity.Header.StructID != STRUCTID_DwgEntityOstraneAirportStand) return kRefused;
  if (mode) destination->Attribs.ImportedData = source->Attribs.ImportedData;
  CopyDwgEntityAttribs(destination->Entity.Drawing, &destination->Attribs, source->Entity.Drawing, &source->Attribs);
  AirportStand *stand = nullptr;
  // Comes before the former stand is dropped, so that a failure here leaves destination with the
  // stand it had, though its attributes have already been copied.
  if (CreateAirportStand(0, destination->Entity.Drawing, &stand) != 1 || !stand) return kRefused;
  DropsChar(&stand->HostData.Title);
  // The destination's former stand, if any, is replaced, not leaked.
  if (AirportStand *former = AsStand(destination->MelbrinCadEntity)) DropAirportStand(&former);
  destination->MelbrinCadEntity = stand;
  // A source without a stand is no failure: destination keeps the newly created one and the result
  // is 1.
  if (AirportStand *from = AsStand(source->MelbrinCadEntity)) {
    const bool plain = mode == 0 || mode == kCloneModePlain;
    CloneAirportStand(stand, from, plain ? 0 : 1);
    if (!plain) {
      // Set after the cloning, so that nothing copied from the source can overwrite the flags.
      stand->HostData.NoNumber = 1;
      stand->HostData.EditedInDrag = 1;
    }
  }
  // Also after the cloning, and for every mode: the stand has to point back to destination and
  // never to the source's entity.
  stand->HostData.WrappingEntity = destination;
  return 1;
}

int32_t DrawStandToDxf(void *writer, void *container, DwgExternalEntity *entity, DoFuncCallback callback) {
  AirportStand *stand = StandOfEntity(entity);
  return stand ? RunDwgKindDxfWalk(DrawStandRecord, stand, writer, container, callback) : kRefused;
}

int32_t GetStandBasePoint(void *record, sPoint *point) {
  AirportStand *stand = AsStand(record);
  if (!stand) return kRefused;
  // With a null point the call only tells whether the record is a stand.
  if (point) *point = stand->Location;
  return 1;
}
