/*
** The junction module frame: handshake, slot table, details and shutdown (see JTN_MAIN.h).
**
** The module's block pointer is its own: kept before the handshake checks so that a refusal can be
** shown, and forgotten again after a refusal and at shutdown, so that a second shutdown, or one before
** any initialisation, touches nothing.
*/
#include "jtn/JTN_MAIN.h"

#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_STUBS.h"
#include "inc/LIB_JTN.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Commands.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_Lanes.h"
#include "jtn/JTN_TurnArrows.h"
#include "jtn/JTN_UnitTests.h"
#include "jtn/JTN_Signage.h"
#include "jtn/JTN_VehiclePath.h"
#include "jtn/JTN_Warnings.h"

#include <cstring>
#include <iterator>

namespace {

// Non-null only between an accepted handshake and the shutdown; InitialiseJTNModule and
// ShutDownJTN are its only writers. ShutDownJTN takes null as the sign that there is nothing to
// close, and GetJTNDetails hands on whatever it holds, null included.
GlobalVariables *gJTNBlock = nullptr;
// Set to 1 by a successful initialisation; nothing in the system reads it.
int32_t gJTNReady = 0;

constexpr const char16_t *kJTNModuleName = u"JTN";
constexpr const char16_t *kJTNBuildTimeText = u"07:51:56";
const ModuleHandshakeTexts kJTNHandshakeTexts{10778, 10779};

// The name is the function's own spelling turned into text, so a row's name and address cannot
// drift apart. The address is fetched by a captureless lambda when the slots are stored, which
// lets the table itself stay a compile-time constant that the assertions below can read.
#define JTN_ENTRY(fn) JTNSlotRow{#fn, JTNSLOT_Module, [] { return FunctionAddress(fn); }}
// This and the next macro leave Entry null, so Owner has to be tested before Entry is called.
#define JTN_LATER(name) JTNSlotRow{name, JTNSLOT_Later, nullptr}
#define JTN_UI(name) JTNSlotRow{name, JTNSLOT_UserInterface, nullptr}

// clang-format off
constexpr JTNSlotRow kJTNSlots[] = {
    // module
    JTN_ENTRY(JTNSystemSize), JTN_ENTRY(JTNSystemDebug), JTN_ENTRY(GetJTNDetails), JTN_ENTRY(ShutDownJTN),
    // design commands
    JTN_ENTRY(StartJunctionDesignCommand), JTN_ENTRY(CreateJunctionInDrawing),
    // records
    JTN_ENTRY(CloneJunction), JTN_ENTRY(DropJunction), JTN_ENTRY(DropJunctionData),
    // calculation
    JTN_ENTRY(RecalculateJunction),
    // records, then a slot nobody fills
    JTN_ENTRY(CreateJunction), JTN_LATER(""),
    // arm editing and arms
    JTN_ENTRY(AddJunctionArm), JTN_ENTRY(RemoveJunctionArm), JTN_ENTRY(CreateJunctionArm), JTN_ENTRY(DeleteJunctionArm),
    JTN_ENTRY(SetJunctionArmAlignment),
    JTN_ENTRY(GetLargestJunctionGap),
    JTN_ENTRY(JunctionProcessArmAlignment),
    JTN_ENTRY(JunctionProcessSimpleCommand),
    JTN_UI("ShowAddJunctionDialog"), JTN_UI("ShowAddJunctionArmDialog"),
    JTN_ENTRY(CreateJunctionExceptionList),
    // vehicle paths
    JTNSlotRow{"FindPositionInJunction", JTNSLOT_Module, [] { return FunctionAddress(FindPositionInJunctionSlot); }},
    JTN_ENTRY(JunctionCalculateVehiclePath),
    JTNSlotRow{"FindVehiclePointInJunction", JTNSLOT_Module, [] { return FunctionAddress(FindVehiclePointInJunctionSlot); }},
    JTN_ENTRY(GetJunctionArmName), JTN_ENTRY(CheckArmNameIndex),
    JTN_ENTRY(UpdateJunctionArmAlignment),
    // standards
    JTN_ENTRY(DropJunctionStandardFile), JTN_ENTRY(ReleaseJunctionStandardFileData), JTN_ENTRY(DropJunctionStandardGroup),
    JTN_ENTRY(DropJunctionStandard), JTN_ENTRY(ReleaseJunctionStandardData), JTN_ENTRY(ValidateJunctionStandard),
    JTN_ENTRY(ValidateJunctionStandardFile),
    JTN_ENTRY(DrawJunction),
    JTN_ENTRY(NewJunctionStandardFile), JTN_ENTRY(NewJunctionStandardGroup), JTN_ENTRY(NewJunctionStandard),
    JTN_ENTRY(GetJunctionWarningSymbolTestIDMap), JTN_ENTRY(GetJunctionWarningSymbolTypeMap),
    JTN_ENTRY(GetJunctionLayerName),
    JTN_ENTRY(PostFilereadValidateJunction),
    JTN_ENTRY(MaintainJunctionContolledEntities),
    JTN_ENTRY(CalculateJunctionVisibility),
    JTN_ENTRY(ReplaceJunctionStandard),
    JTN_ENTRY(ProcessVisibilityNavigation), JTN_ENTRY(ProcessJunctionVisibilityGrip),
    JTN_ENTRY(ValidateJunctionVisibility), JTN_ENTRY(EnumateSignageDirectories), JTN_ENTRY(ValidateSolution),
    // signage
    JTN_ENTRY(CloneJunctionSignage), JTN_ENTRY(DropJunctionSignage), JTN_ENTRY(NewSignageLocation),
    JTN_ENTRY(CloneSignageLocation), JTN_ENTRY(DropSignageLocation), JTN_ENTRY(NewSignage), JTN_ENTRY(CloneSignage),
    JTN_ENTRY(DropSignage), JTN_ENTRY(CloneSignageStandard), JTN_ENTRY(NewSignageStandard),
    JTN_ENTRY(NewSignageLocationStandard), JTN_ENTRY(CloneSignageStandardList), JTN_ENTRY(DropSignageStandard),
    JTN_ENTRY(DropSignageStandardList), JTN_ENTRY(CloneSignageLocationStandardList),
    JTN_ENTRY(DropSignageLocationStandard), JTN_ENTRY(DropSignageLocationStandardList),
    JTN_ENTRY(TidyUpSignageStandard), JTN_ENTRY(CalculateSignage), JTN_ENTRY(FindSignageStandard),
    JTN_ENTRY(TransformSignage), JTN_ENTRY(DrawSignage), JTN_ENTRY(GetSignageTypeText),
    JTN_ENTRY(UpdateJunctionArmSignLocation),
    JTN_ENTRY(UpdateJunctionArmTurnArrowLocation),
    JTN_ENTRY(CalcElevationOnRoundelPoint),
    JTN_ENTRY(AddJunctionDesignVehicles),
    // road markings
    JTN_ENTRY(IsLinageSolutionSupported), JTN_ENTRY(NewLinageStandard), JTN_ENTRY(DropLinageStandardList),
    JTN_ENTRY(CloneLinageStandardList), JTN_ENTRY(CloneLinageStandard), JTN_ENTRY(TidyUpLinageStandard),
    JTN_ENTRY(NewLinage), JTN_ENTRY(GetLinageTypeText), JTN_ENTRY(GetLinageLineLength),
    JTN_ENTRY(BuildSurfaceConstructionLines),
    JTN_ENTRY(RunJTNUnitTests),
    JTN_ENTRY(JunctionLaneCentreLine),
    JTN_ENTRY(AdjustJunctionArmBlendPoint), JTN_ENTRY(GetMaxArmDeflection),
    JTN_ENTRY(ValidateRoundelLaneWidths), JTN_ENTRY(GetRoundelLaneWidth),
    // standards
    JTN_ENTRY(FindJunctionStandardFromGUID), JTN_ENTRY(GetRoundaboutStandardFullSource),
    JTN_ENTRY(GetRoundaboutStandardSourceDocument), JTN_ENTRY(FindRoundaboutStandard),
    JTN_ENTRY(ValidateJunctionNewStandardDefaults),
    // the capacity-program data link
    JTN_UI("DataLinkConfigure"), JTN_UI("DataLinkCommand"), JTN_UI(""), JTN_UI("SendJunctionConstruct"),
    JTN_UI("SendJunctionGeometry"), JTN_UI("DropJunctionGeometry"), JTN_UI("SendJunctionArmChange"),
    JTN_UI("FindJunction"), JTN_UI("FindArmInJunction"), JTN_UI("UpdateJunctionFlowValues"), JTN_UI("OpenArcadyFile"),
    JTN_UI("SaveArcadyFile"), JTN_UI("CloseArcadyFile"), JTN_UI("IsArcadyLinkRunning"), JTN_UI("IsArcadyLinkEnabled"),
    JTN_UI("GetActiveArcadyVersionExtension"), JTN_UI("CheckArcadyStatus"),
    // sight lines
    JTN_ENTRY(GetNextArm),
};
// clang-format on

#undef JTN_ENTRY
#undef JTN_LATER
#undef JTN_UI

// Turns a block offset back into a row and compares names at compile time. 11016 gives (11016 -
// 10944) / 8 = 9, the tenth row, RecalculateJunction. An offset inside a slot is rounded down to
// that slot, and one outside the table reads past the array, which a constant expression refuses.
constexpr bool SlotNamed(uint32_t offset, const char *name) {
  const char *row = kJTNSlots[(offset - kJTNFirstSlot) / 8].Name;
  size_t i = 0;
  for (; row[i] && name[i]; ++i)
    if (row[i] != name[i]) return false;
  // The loop stops at the end of the shorter name. Only two names ending together are equal here,
  // so "DropJunction" does not pass for "DropJunctionData".
  return row[i] == name[i];
}

// The array takes its size from its rows, so a row added or lost without a change of kJTNSlotCount
// stops the build.
static_assert(std::size(kJTNSlots) == size_t(kJTNSlotCount), "the junction group has 118 slots");
// A count alone would miss two rows that changed places, and each row behind a misplaced one would
// be stored at a wrong offset. These assertions pin rows along the table; after inserting or
// moving a row, expect them to fail first.
static_assert(SlotNamed(kJTNFirstSlot, "JTNSystemSize") && SlotNamed(kJTNLastSlot, "GetNextArm"));
static_assert(kJTNLastSlot == 11880);
static_assert(SlotNamed(SLOT_RecalculateJunction, "RecalculateJunction"));
static_assert(SlotNamed(SLOT_JunctionProcessSimpleCommand, "JunctionProcessSimpleCommand"));
static_assert(SlotNamed(SLOT_DrawJunction, "DrawJunction"));
// Offsets without a name in JTNSlotOffset are pinned by their number: 11296 is row 44, since 10944
// + 8 x 44 = 11296.
static_assert(SlotNamed(11296, "MaintainJunctionContolledEntities") && SlotNamed(11320, "ProcessVisibilityNavigation") &&
              SlotNamed(11560, "CalcElevationOnRoundelPoint"));
static_assert(SlotNamed(11344, "EnumateSignageDirectories") && SlotNamed(11352, "ValidateSolution") &&
              SlotNamed(11360, "CloneJunctionSignage") && SlotNamed(11504, "CalculateSignage") &&
              SlotNamed(11544, "UpdateJunctionArmSignLocation"));
static_assert(SlotNamed(11576, "IsLinageSolutionSupported") && SlotNamed(11640, "GetLinageLineLength"));
// The offsets in these last three assertions are constants declared outside JTNSlotOffset, so this
// is where they are held to the table's order.
static_assert(SlotNamed(SLOT_ShowAddJunctionDialog, "ShowAddJunctionDialog"));
static_assert(SlotNamed(SLOT_SendJunctionArmChange, "SendJunctionArmChange"));
static_assert(SlotNamed(SLOT_GetActiveArcadyVersionExtension, "GetActiveArcadyVersionExtension"));

// Writes the module's own rows and leaves the other slots as the block has them, so a second run
// stores the same addresses again and wipes nothing another module put there. Row 11, the unnamed
// one at 11032, is passed over in this way.
void StoreJTNSlots(GlobalVariables *gv) {
  for (int32_t i = 0; i < kJTNSlotCount; ++i)
    if (kJTNSlots[i].Owner == JTNSLOT_Module) GVSlot(gv, kJTNFirstSlot + 8u * uint32_t(i)) = kJTNSlots[i].Entry();
}

}  // namespace

// The pointer carries no length; a reader has to stop after kJTNSlotCount rows, as there is no end
// row.
const JTNSlotRow *JTNSlotTable() { return kJTNSlots; }

int32_t JTNSystemSize() { return kSystemSize; }
int32_t JTNSystemDebug() { return 0; }

int32_t GetJTNDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *reserved, char16_t *source, char16_t *buildDate,
                      char16_t *buildTime, char16_t *modulePath) {
  // Size and debug value come from the same two functions that fill the first slots, so both ways
  // of asking give one answer. The block pointer is read afresh at each call and is null before
  // initialisation and after shutdown.
  const EngineModuleIdentity module{kJTNModuleName, 4, JTNSystemSize(), JTNSystemDebug(), kJTNBuildTimeText, gJTNBlock};
  return WriteEngineModuleDetails(module, name, major, minor, build, releaseLevel, systemSize, reserved, source,
                                  buildDate, buildTime, modulePath);
}

int32_t InitialiseJTNModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck,
                            GlobalVariables *block) {
  gJTNBlock = block;
  // Anything but 1 counts as a refusal. No slot has been written by then, so a refused block keeps
  // the slots it came with.
  if (RunModuleHandshake(systemSize, interfaceVersion, blockCheck, block, kJTNHandshakeTexts) != 1) {
    // Were the pointer kept, a later ShutDownJTN would walk the standards list of a block that had
    // been refused.
    gJTNBlock = nullptr;
    return -1;
  }
  // The slots are filled only once the block has passed the handshake, because each offset is
  // trusted from here on without another check.
  StoreJTNSlots(block);
  gJTNReady = 1;
  RegisterJunctionEntityFunctions();
  return 1;
}

int32_t ShutDownJTN() {
  // The rest of the shutdown works through this local copy. The dialogs and the link are closed
  // first, while the standards files still exist, and the module's pointer is cleared last.
  GlobalVariables *gv = gJTNBlock;
  if (!gv) return 1;
  EditJunction(nullptr, -99, -99, 0, nullptr);
  SetJunctionEditingDialogOpen(0);
  DropArcadyLink();
  ReleaseLinageInfoData();
  ShowRoundaboutReportDialog(nullptr, 1);
  // The head is read anew on each pass, since dropping a file is expected to take it off the list
  // and bring the next one forward.
  while (auto *head = static_cast<LibraryStandardFile *>(gv->JunctionStandardFiles.Head)) {
    // The drop gets the address of a second pointer, so whatever it writes there leaves head
    // intact for the test below. That test compares addresses only and never reads the freed
    // record.
    LibraryStandardFile *file = head;
    DropJunctionStandardFile(&file);
    // A file that would not leave the list must not hold the shutdown forever.
    if (gv->JunctionStandardFiles.Head == head) break;
  }
  // The gone flag is raised after the list has been worked through. The slots themselves are not
  // emptied here.
  gv->JTNGone = 1;
  gJTNReady = 0;
  gJTNBlock = nullptr;
  return 1;
}
