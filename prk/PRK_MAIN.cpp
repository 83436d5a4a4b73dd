/*
** The parking module frame: entries, handshake, slot table and shutdown (see PRK_MAIN.h).
**
** The module's block pointer is kept before the handshake checks, so that a refusal can be shown, and
** stays set after a refusal: the shutdown of a refused module still finds its block.
*/
#include "prk/PRK_MAIN.h"

#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_SETTINGS.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_DWGCODE.h"
#include "prk/PRK_GRIPS.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_ROADCUT.h"
#include "prk/PRK_STANDARDS.h"
#include "prk/PRK_UnitTests.h"

namespace {

// Set by each initialisation and read by GetPRKDetails and ShutDownParking. It is null until the
// first initialisation, and the shutdown does not clear it: a second shutdown goes through the
// same steps again and sets the gone flag once more.
GlobalVariables *gPRKBlock = nullptr;

constexpr const char16_t *kPRKModuleName = u"PRK";
constexpr const char16_t *kPRKBuildTimeText = u"07:52:19";
const ModuleHandshakeTexts kPRKHandshakeTexts{10244, 10245};

// The services of the PRK slot group, in slot order (the empty ones are listed in PRK_MAIN.h).
void StorePRKSlots(GlobalVariables *gv) {
  // Each entry carries its own byte offset, 10080 + 8 x (n - 1), so the 76th and last stands at
  // 10080 + 8 x 75 = 10680. Callers reach a service by its offset, so a function moved to another
  // offset would be called under the wrong name by everyone who still uses the old one. The
  // offsets in PRKSlotOffset and kPRKSlotCount in PRK_MAIN.h have to agree with this table.
  const SlotEntry slots[] = {
      {10080, FunctionAddress(PRKSystemSize)},
      {10088, FunctionAddress(PRKSystemDebug)},
      {10096, FunctionAddress(GetPRKDetails)},
      {10104, FunctionAddress(ShutDownParking)},
      {10112, FunctionAddress(CreateParkingRow)},
      {10120, FunctionAddress(DropParkingRow)},
      {10128, FunctionAddress(CloneParkingRow)},
      {10136, FunctionAddress(DefineParkingRowGrips)},
      {10144, FunctionAddress(MoveParkingRowGrip)},
      {10152, FunctionAddress(DrawParkingRow)},
      {10160, FunctionAddress(ReleaseParkingLayoutStandardData)},
      {10168, FunctionAddress(ValidateParkingStandard)},
      {10176, FunctionAddress(NewParkingLayoutStandardFile)},
      {10184, FunctionAddress(NewParkingLayoutStandardGroup)},
      {10192, FunctionAddress(NewParkingLayoutStandard)},
      {10200, FunctionAddress(DropParkingLayoutStandard)},
      {10208, FunctionAddress(NewParkingLayoutStandardBayType)},
      {10216, FunctionAddress(CopyParkingLayoutStandardBayType)},
      {10224, FunctionAddress(DropParkingLayoutStandardBayType)},
      {10232, FunctionAddress(NewParkingLayoutStandardSafetyZone)},
      {10240, FunctionAddress(CopyParkingLayoutStandardSafetyZone)},
      {10248, FunctionAddress(DropParkingLayoutStandardSafetyZone)},
      {10256, FunctionAddress(NewParkingLayoutStandardBayMarking)},
      {10264, FunctionAddress(DropParkingLayoutStandardBayMarking)},
      {10272, FunctionAddress(NewParkingLayoutStandardServiceType)},
      {10280, FunctionAddress(DropParkingLayoutStandardServiceType)},
      {10288, FunctionAddress(NewParkingLayoutStandardVehicleClass)},
      {10296, FunctionAddress(DropParkingLayoutStandardVehicleClass)},
      {10304, FunctionAddress(NewParkingLayoutStandardValidAngle)},
      {10312, FunctionAddress(DropParkingLayoutStandardValidAngle)},
      {10320, FunctionAddress(NewParkingLayoutZone)},
      {10328, FunctionAddress(DropParkingLayoutZone)},
      {10336, FunctionAddress(NewParkingLayoutStandardBaySize)},
      {10344, FunctionAddress(DropParkingLayoutStandardBaySize)},
      {10352, FunctionAddress(NewParkingLayoutStandardBaySymbol)},
      {10360, FunctionAddress(CopyParkingLayoutStandardBaySymbol)},
      {10368, FunctionAddress(DropParkingLayoutStandardBaySymbol)},
      {10376, FunctionAddress(CopyParkingLayoutStandardBayMarking)},
      {10384, FunctionAddress(StartParkingRowCommand)},
      {10392, FunctionAddress(CreateParkingVertexDetails)},
      {10400, FunctionAddress(RecalcParkingRow)},
      {10408, FunctionAddress(DropParkingLayoutStandardFile)},
      {10416, FunctionAddress(GetParkingRowSideValues)},
      {10424, FunctionAddress(DropParkingVertexDetails)},
      {10432, FunctionAddress(CreateParkingRowInDrawing)},
      {10440, FunctionAddress(ExtendParkingRow)},
      {10448, FunctionAddress(InsertParkingRoadCut)},
      {10456, FunctionAddress(GetBaySidePoints)},
      {10464, FunctionAddress(GetParkingVertexAngle)},
      {10472, FunctionAddress(BaySideFlowDirection)},
      {10480, FunctionAddress(FindSpecialBayRecord)},
      {10488, FunctionAddress(CreateParkingSpecialBayDetails)},
      {10496, FunctionAddress(DropParkingSpecialBayDetails)},
      {10504, FunctionAddress(ValidateParkingStandardFile)},
      {10512, FunctionAddress(DropParkingLayoutStandardGroup)},
      {10520, FunctionAddress(ReleaseParkingLayoutStandardFileData)},
      {10528, FunctionAddress(ValidateParkingRowPointers)},
      {10536, FunctionAddress(UpdateStandardsParkingRows)},
      {10544, FunctionAddress(ReleaseParkingRowData)},
      {10552, FunctionAddress(CreateParkingBayDetails)},
      {10560, FunctionAddress(CreateParkingPolygonDetails)},
      {10568, FunctionAddress(CreateParkingPolygonVertex)},
      {10576, FunctionAddress(GetBaySizeData)},
      {10584, FunctionAddress(GetBaySizeDefaultData)},
      {10592, FunctionAddress(GetBayBoxPoints)},
      {10600, FunctionAddress(ResetParkingStandardPointerIDs)},
      {10608, FunctionAddress(TransformParkingRow)},
      {10616, FunctionAddress(JoinParkingRows)},
      {10624, FunctionAddress(GetParkingRowLayerName)},
      {10632, FunctionAddress(GetRowPathDepth)},
      {10640, FunctionAddress(RunPRKUnitTests)},
      {10648, FunctionAddress(AngleOfFollowPoint)},
      {10656, FunctionAddress(FindParkingStandardFromGUID)},
      {10664, FunctionAddress(GetParkingStandardSourceDocument)},
      {10672, FunctionAddress(GetParkingStandardFullSource)},
      {10680, FunctionAddress(FindParkingStandardFromSource)},
  };
  StoreSlots(gv, slots);
}

}  // namespace

// The same constant answers the slot and fills the size in GetPRKDetails, so both ways of asking
// give one value.
int32_t PRKSystemSize() { return kSystemSize; }
int32_t PRKSystemDebug() { return 0; }

// Gathers what is particular to this module and leaves the writing of the outputs to the helper
// the engine modules share. It can be called before InitialisePRKModule; the block handed on is
// then null.
int32_t GetPRKDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *debug, char16_t *source, char16_t *buildDate, char16_t *buildTime,
                      char16_t *modulePath) {
  // The values are given by position and must follow the field order of EngineModuleIdentity. Size
  // and debug come from the module's own entries instead of repeated numbers, so the details
  // cannot disagree with the slots.
  const EngineModuleIdentity module{kPRKModuleName, 4, PRKSystemSize(), PRKSystemDebug(), kPRKBuildTimeText, gPRKBlock};
  return WriteEngineModuleDetails(module, name, major, minor, build, releaseLevel, systemSize, debug, source,
                                  buildDate, buildTime, modulePath);
}

// Runs in a fixed order: keep the block, check the handshake, store the slots, register the row
// kind. A refusal returns before the last two, so it leaves the slot table as it was.
int32_t InitialisePRKModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block) {
  gPRKBlock = block;
  // Any answer other than 1 counts as a refusal, whatever its value.
  if (RunModuleHandshake(systemSize, interfaceVersion, blockCheck, block, kPRKHandshakeTexts) != 1) return -1;
  // Must stay behind the handshake: the offsets are meaningful only in a block whose layout the
  // checks have accepted.
  StorePRKSlots(block);
  // Called on every accepted initialisation. The guard that registers the kind only once is not in
  // this function, so it has to be kept inside the call.
  RegisterParkingRowEntityFunctions();
  return 1;
}

// Frees the standards files from the head of the list, then marks the module as gone. The result
// is 1 even when a file could not be dropped.
int32_t ShutDownParking() {
  GlobalVariables *gv = gPRKBlock;
  if (!gv) return 1;
  // The head is read afresh on each pass, because a successful drop is expected to take the file
  // out of the list.
  while (gv->ParkingStandardFiles.Head) {
    auto *file = static_cast<ParkingLayoutStandardFile *>(gv->ParkingStandardFiles.Head);
    // A file whose drop failed may still be the head, and without the break the loop would try it
    // for ever. The drop gets the address of a local pointer, so whatever it writes there does not
    // touch the list head.
    if (DropParkingLayoutStandardFile(&file) == -1) break;
  }
  // Set after the files are dropped, and also after an early break, because callers' stubs stop
  // reaching the module's services once it is set.
  gv->PRKGone = 1;
  return 1;
}
