// The junction module frame: the handshake and its slot table, the details, and the shutdown with the
// user-interface module's dialogs and the open standards files.
#include "StandardsFixture.h"

#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Commands.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_Lanes.h"
#include "jtn/JTN_MAIN.h"
#include "jtn/JTN_TurnArrows.h"
#include "jtn/JTN_UnitTests.h"
#include "jtn/JTN_Signage.h"
#include "jtn/JTN_VehiclePath.h"
#include "jtn/JTN_Warnings.h"

#include <set>
#include <string>
#include <vector>

namespace {

// What the shutdown asks of the user-interface module, in call order.
struct UICalls {
  // The log is a function-local static, so it outlives a single test and is shared by the whole
  // process. Whoever compares it must clear it first, as SetUp and each round of the shutdown test
  // do.
  static std::vector<std::string> &Log() {
    static std::vector<std::string> log;
    return log;
  }
  // Pointers are logged as 1 when null and 0 otherwise, numbers as they stand. A call with a null
  // window, -99, -99, 0 and a null point therefore reads "EditJunction 1 -99 -99 0 1".
  static int32_t EditJunction(HWND window, int32_t type, int32_t number, int32_t zero, const sPoint *point) {
    Log().push_back("EditJunction " + std::to_string(window == nullptr) + " " + std::to_string(type) + " " +
                    std::to_string(number) + " " + std::to_string(zero) + " " + std::to_string(point == nullptr));
    return 1;
  }
  static int32_t DropArcadyLink() {
    Log().push_back("DropArcadyLink");
    return 1;
  }
  static int32_t ReleaseLinageInfoData() {
    Log().push_back("ReleaseLinageInfoData");
    return 1;
  }
  static int32_t ShowRoundaboutReportDialog(DrawingSettings *settings, int32_t close) {
    Log().push_back("ShowRoundaboutReportDialog " + std::to_string(settings == nullptr) + " " + std::to_string(close));
    return 1;
  }
  // Stores the stubs as untyped pointers, so the compiler no longer checks their signatures. Each
  // stub must keep the parameter list the module uses when it calls through that slot.
  static void Install(GlobalVariables *gv) {
    GVSlot(gv, SLOT_EditJunction) = reinterpret_cast<void *>(&EditJunction);
    GVSlot(gv, SLOT_DropArcadyLink) = reinterpret_cast<void *>(&DropArcadyLink);
    GVSlot(gv, SLOT_ReleaseLinageInfoData) = reinterpret_cast<void *>(&ReleaseLinageInfoData);
    GVSlot(gv, SLOT_ShowRoundaboutReportDialog) = reinterpret_cast<void *>(&ShowRoundaboutReportDialog);
  }
};

// The junction slots the module fills, as the slot table of the block lays them out.
struct FilledSlot {
  // The byte position of the slot within the block. Neighbouring slots lie 8 apart, the width of
  // one 64-bit pointer.
  uint32_t offset;
  void *entry;
};
// Deducing the function type lets entries with quite different signatures share one table; only
// the address is kept, for comparison.
template <typename F>
FilledSlot Slot(uint32_t offset, F *f) {
  return {offset, reinterpret_cast<void *>(f)};
}
// The rows are grouped by subject, not sorted by offset, so a new row may go anywhere. An offset
// left out is still checked: 11032 is neither here nor among the user-interface slots, so the
// handshake test expects it to stay null.
const std::vector<FilledSlot> &Filled() {
  static const std::vector<FilledSlot> rows = {
      Slot(10944, JTNSystemSize), Slot(10952, JTNSystemDebug), Slot(10960, GetJTNDetails), Slot(10968, ShutDownJTN),
      Slot(10992, CloneJunction), Slot(11000, DropJunction), Slot(11008, DropJunctionData),
      Slot(11016, RecalculateJunction), Slot(11024, CreateJunction),
      Slot(11040, AddJunctionArm), Slot(11048, RemoveJunctionArm), Slot(11056, CreateJunctionArm),
      Slot(11064, DeleteJunctionArm), Slot(11072, SetJunctionArmAlignment), Slot(11088, JunctionProcessArmAlignment),
      Slot(11168, UpdateJunctionArmAlignment), Slot(11176, DropJunctionStandardFile),
      Slot(11184, ReleaseJunctionStandardFileData), Slot(11192, DropJunctionStandardGroup),
      Slot(11200, DropJunctionStandard), Slot(11208, ReleaseJunctionStandardData), Slot(11216, ValidateJunctionStandard),
      Slot(11224, ValidateJunctionStandardFile), Slot(11232, DrawJunction), Slot(11240, NewJunctionStandardFile),
      Slot(11248, NewJunctionStandardGroup), Slot(11256, NewJunctionStandard), Slot(11264, GetJunctionWarningSymbolTestIDMap),
      Slot(11272, GetJunctionWarningSymbolTypeMap), Slot(11280, GetJunctionLayerName),
      Slot(11288, PostFilereadValidateJunction), Slot(11312, ReplaceJunctionStandard),
      Slot(11568, AddJunctionDesignVehicles),
      // road markings
      Slot(11576, IsLinageSolutionSupported), Slot(11584, NewLinageStandard), Slot(11592, DropLinageStandardList),
      Slot(11600, CloneLinageStandardList), Slot(11608, CloneLinageStandard), Slot(11616, TidyUpLinageStandard),
      Slot(11624, NewLinage), Slot(11632, GetLinageTypeText), Slot(11640, GetLinageLineLength), Slot(11648, BuildSurfaceConstructionLines),
      Slot(11656, RunJTNUnitTests),
      Slot(11664, JunctionLaneCentreLine),
      Slot(11672, AdjustJunctionArmBlendPoint),
      Slot(11680, GetMaxArmDeflection), Slot(11704, FindJunctionStandardFromGUID),
      Slot(11712, GetRoundaboutStandardFullSource), Slot(11720, GetRoundaboutStandardSourceDocument),
      Slot(11728, FindRoundaboutStandard), Slot(11736, ValidateJunctionNewStandardDefaults), Slot(11880, GetNextArm),
      // arm names, the largest gap and the circulatory lane widths
      Slot(11080, GetLargestJunctionGap), Slot(11152, GetJunctionArmName), Slot(11160, CheckArmNameIndex),
      Slot(11688, ValidateRoundelLaneWidths), Slot(11696, GetRoundelLaneWidth),
      // the design commands
      Slot(10976, StartJunctionDesignCommand), Slot(10984, CreateJunctionInDrawing),
      Slot(11096, JunctionProcessSimpleCommand),
      // controlled entities, visibility navigation and the roundel elevation
      Slot(11296, MaintainJunctionContolledEntities), Slot(11320, ProcessVisibilityNavigation),
      Slot(11328, ProcessJunctionVisibilityGrip), Slot(11304, CalculateJunctionVisibility),
      Slot(11336, ValidateJunctionVisibility),
      Slot(11560, CalcElevationOnRoundelPoint),
      // signs
      Slot(11344, EnumateSignageDirectories), Slot(11352, ValidateSolution), Slot(11360, CloneJunctionSignage),
      Slot(11368, DropJunctionSignage), Slot(11376, NewSignageLocation), Slot(11384, CloneSignageLocation),
      Slot(11392, DropSignageLocation), Slot(11400, NewSignage), Slot(11408, CloneSignage), Slot(11416, DropSignage),
      Slot(11424, CloneSignageStandard), Slot(11432, NewSignageStandard), Slot(11440, NewSignageLocationStandard),
      Slot(11448, CloneSignageStandardList), Slot(11456, DropSignageStandard), Slot(11464, DropSignageStandardList),
      Slot(11472, CloneSignageLocationStandardList), Slot(11480, DropSignageLocationStandard),
      Slot(11488, DropSignageLocationStandardList), Slot(11496, TidyUpSignageStandard), Slot(11504, CalculateSignage),
      Slot(11512, FindSignageStandard), Slot(11520, TransformSignage), Slot(11528, DrawSignage),
      Slot(11536, GetSignageTypeText), Slot(11544, UpdateJunctionArmSignLocation),
      // the lane turn arrows
      Slot(11552, UpdateJunctionArmTurnArrowLocation),
      // the vehicle paths and the lane positions
      Slot(11128, FindPositionInJunctionSlot), Slot(11136, JunctionCalculateVehiclePath),
      Slot(11144, FindVehiclePointInJunctionSlot),
      // the exception list
      Slot(11120, CreateJunctionExceptionList)};
  return rows;
}
// The user-interface module's: its two dialogs and the capacity-program data link.
std::set<uint32_t> UserInterfaceSlots() {
  // Two single slots plus the run from 11744 to 11872 in steps of 8, which is 17 more, make 19
  // slots that the junction module must leave alone.
  std::set<uint32_t> slots{11104, 11112};
  for (uint32_t o = 11744; o <= 11872; o += 8) slots.insert(o);
  return slots;
}
// A recognisable non-null value that is compared but must not be called. With null in those slots,
// a module that wrongly cleared them would go unnoticed.
void *const kUIMark = reinterpret_cast<void *>(uintptr_t(0x5151));

// Walks the block's list of entity kinds and adds 1 for each record of the given type, so a kind
// registered twice shows as 2 and not just as present.
int32_t KindRecords(GlobalVariables *gv, uint32_t entityType) {
  int32_t n = 0;
  for (auto *k = static_cast<DwgExternalEntityFunctions *>(gv->ExternalEntityFunctions.Head); k; k = NextRecord(k))
    n += k->EntityType == entityType;
  return n;
}

// Every test gets a block from the base fixture and must leave it with the module shut down,
// because TearDown frees lists that the module has filled.
class JTNModuleTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    UICalls::Log().clear();
  }
  // The engine's shutdown frees the kinds; here the fixture does.
  void TearDown() override {
    // The order matters: the module shuts down while its block is still whole, then the kinds are
    // freed, and the base fixture goes last because block() is needed until then. A test that has
    // already shut the module down is no problem, since a second shutdown does nothing more.
    ShutDownJTN();
    ReleaseListMemory(block()->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    // The head still points at freed records after the release, so the list is reset before the
    // base fixture's teardown can see it.
    block()->ExternalEntityFunctions = LinkedList{};
    StandardsTest::TearDown();
  }
};

TEST_F(JTNModuleTest, RefusalsStoreNothingAndTheHandshakeFillsTheModulesSlots) {
  const std::set<uint32_t> ui = UserInterfaceSlots();
  for (uint32_t o : ui) GVSlot(block(), o) = kUIMark;
  // Lines recorded earlier would upset the count below, which must be exactly one line for each of
  // the two refusals.
  RecordedHostText::Lines().clear();
  // Each refused call differs from the accepted one in a single argument: 1803 in place of 1802
  // here, then -70791 in place of -70792. That ties each message to its own check.
  EXPECT_EQ(InitialiseJTNModule(64, 1803, -70792, block()), -1);
  EXPECT_EQ(InitialiseJTNModule(64, 1802, -70791, block()), -1);
  ASSERT_EQ(RecordedHostText::Lines().size(), 2u);
  EXPECT_EQ(RecordedHostText::Lines()[0], u"Load Aborted:- JTN.DLL is out of date.");
  EXPECT_EQ(RecordedHostText::Lines()[1], u"Load Aborted:- Global data block size mismatch in JTN");
  // Covers the whole slot range after both refusals. The 19 user-interface slots must still hold
  // the mark and the others must still be null, so a handshake that fills slots before it has
  // checked its arguments fails here.
  for (uint32_t o = 10944; o <= 11880; o += 8) EXPECT_EQ(GVSlot(block(), o), ui.count(o) ? kUIMark : nullptr) << o;
  EXPECT_EQ(KindRecords(block(), STRUCTID_DwgEntityOstraneJunction), 0);

  // An assertion and not an expectation, because the lines below call through the slots and would
  // jump to null after a failed handshake.
  ASSERT_EQ(InitialiseJTNModule(64, 1802, -70792, block()), 1);
  std::set<uint32_t> seen;
  for (const FilledSlot &s : Filled()) {
    EXPECT_EQ(GVSlot(block(), s.offset), s.entry) << s.offset;
    seen.insert(s.offset);
  }
  // Takes the offsets that the table did not name. Together with the loop above, each slot from
  // 10944 to 11880 is checked once.
  for (uint32_t o = 10944; o <= 11880; o += 8) {
    if (seen.count(o)) continue;
    EXPECT_EQ(GVSlot(block(), o), ui.count(o) ? kUIMark : nullptr) << o;  // later ones empty, others untouched
  }
  // 11888 is 11880 plus 8, the first slot past the range, so a write that runs one entry too far
  // is caught.
  EXPECT_EQ(GVSlot(block(), 11888), nullptr) << "the next module's group is not written";
  EXPECT_EQ(KindRecords(block(), STRUCTID_DwgEntityOstraneJunction), 1);
  // The start-up runs every initialisation twice.
  ASSERT_EQ(InitialiseJTNModule(64, 1802, -70792, block()), 1);
  // The repeated initialisation may store the same addresses again, but it must not append a
  // second kind record to the list.
  EXPECT_EQ(KindRecords(block(), STRUCTID_DwgEntityOstraneJunction), 1);
  using Size = int32_t (*)();
  // A slot holds a bare pointer, so it has to be cast back to the exact signature before the call.
  // The 64 returned equals the first argument of the accepted handshake.
  EXPECT_EQ(reinterpret_cast<Size>(GVSlot(block(), SLOT_JTNSystemSize))(), 64);
  // Through the block: the recalculation refuses no junction, the warning tables give their rows.
  using Recalculate = int32_t (*)(Junction *, int32_t);
  EXPECT_EQ(reinterpret_cast<Recalculate>(GVSlot(block(), 11016))(nullptr, 0), -1);
  int32_t tests = 0, types = 0;
  using TestMap = const WarningSymbolTestIDMap *(*)(int32_t *);
  using TypeMap = const WarningSymbolTypeMap *(*)(int32_t *);
  EXPECT_NE(reinterpret_cast<TestMap>(GVSlot(block(), 11264))(&tests), nullptr);
  EXPECT_NE(reinterpret_cast<TypeMap>(GVSlot(block(), 11272))(&types), nullptr);
  // Both counts are pinned, so adding or removing a warning row means changing the number here as
  // well.
  EXPECT_EQ(tests, 260);
  EXPECT_EQ(types, 15);
  // The road-marking texts through their slot: UTF-16, the size in characters.
  using TypeText = int32_t (*)(int32_t, int32_t, char16_t *, int32_t);
  char16_t text[32] = {};
  // The last argument is the array length, 32 characters, and not its 64 bytes. Passing sizeof
  // would let a long text run past the end.
  EXPECT_EQ(reinterpret_cast<TypeText>(GVSlot(block(), 11632))(204, 999, text, 32), 1);
  EXPECT_EQ(std::u16string(text), u"Circulatory Lane");
  for (uint32_t o : ui) GVSlot(block(), o) = nullptr;  // the marks are no services to call
}

TEST_F(JTNModuleTest, DetailsSkipNullArgumentsAndReportTheModule) {
  // Called directly and before the handshake, so this also shows that the details need no
  // initialised block when all eleven outputs are null.
  EXPECT_EQ(GetJTNDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            1);
  ASSERT_EQ(InitialiseJTNModule(64, 1802, -70792, block()), 1);
  // The source and path start as "x" and the numbers as -9, none of which is an expected result.
  // An output that the call skips therefore fails its comparison and cannot pass by chance.
  char16_t name[8], source[8] = u"x", date[16], time[16], path[512] = u"x";
  int32_t v[6] = {-9, -9, -9, -9, -9, -9};
  using Details = int32_t (*)(char16_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, char16_t *,
                              char16_t *, char16_t *, char16_t *);
  auto details = reinterpret_cast<Details>(GVSlot(block(), SLOT_GetJTNDetails));
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details(name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], source, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"JTN");
  // The six numbers are compared in parameter order, so two swapped outputs fail even though both
  // were written.
  EXPECT_EQ((std::vector<int32_t>(v, v + 6)), (std::vector<int32_t>{18, 2, 800, 0, 64, 0}));
  EXPECT_EQ(std::u16string(source), u"");
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:51:56");
  // The block names no engine module instance here: the path is empty, never left as it was.
  EXPECT_EQ(std::u16string(path), u"");
  EXPECT_EQ(JTNSystemDebug(), 0);
}

TEST_F(JTNModuleTest, ShutDownBeforeInitialisationChangesNothing) {
  // The stubs are installed so that the empty log means something: a shutdown that did reach for
  // the dialogs would leave lines in it.
  UICalls::Install(block());
  // An open file gives the shutdown something it could free. The count of 1 afterwards shows that
  // an uninitialised module leaves the block's files alone.
  NewJunctionStandardFile(nullptr, u"Open");
  EXPECT_EQ(ShutDownJTN(), 1);
  EXPECT_TRUE(UICalls::Log().empty());
  EXPECT_EQ(CountLListElements(&block()->JunctionStandardFiles), 1);
  EXPECT_EQ(block()->JTNGone, 0);
  // The fixture frees the file, as the engine's shutdown would.
}

TEST_F(JTNModuleTest, ShutDownClosesTheDialogsFreesTheOpenFilesAndGoes) {
  // The round with stubs runs first and both rounds share one block, so the second has to null the
  // four slots itself or it would repeat the first.
  for (bool withUI : {true, false}) {
    SCOPED_TRACE(withUI);
    UICalls::Log().clear();
    // The first round leaves this at 1. Without the reset, the check in the second round would
    // pass even if its shutdown set nothing.
    block()->JTNGone = 0;
    if (withUI) {
      UICalls::Install(block());
    } else {
      for (uint32_t o : {SLOT_EditJunction, SLOT_DropArcadyLink, SLOT_ReleaseLinageInfoData, SLOT_ShowRoundaboutReportDialog})
        GVSlot(block(), o) = nullptr;
    }
    ASSERT_EQ(InitialiseJTNModule(64, 1802, -70792, block()), 1);
    // File A gets a standard and B stays empty, so the release is tried on a file with contents
    // and on one without.
    LibraryStandardFile *a = NewJunctionStandardFile(nullptr, u"A");
    NewRoundaboutStandard(a);
    NewJunctionStandardFile(nullptr, u"B");
    ASSERT_EQ(CountLListElements(&block()->JunctionStandardFiles), 2);

    EXPECT_EQ(ShutDownJTN(), 1);
    // The expected lines are in call order, and comparing whole vectors checks that order too. The
    // first line stands for a null window, -99 as type and number, 0, and a null point.
    const std::vector<std::string> asked = {"EditJunction 1 -99 -99 0 1", "DropArcadyLink", "ReleaseLinageInfoData",
                                            "ShowRoundaboutReportDialog 1 1"};
    // With the slots null the log must stay empty, which means the shutdown tests each slot before
    // calling it and still returns 1.
    EXPECT_EQ(UICalls::Log(), withUI ? asked : std::vector<std::string>{});
    EXPECT_EQ(block()->JunctionStandardFiles.Head, nullptr);
    EXPECT_EQ(block()->JTNGone, 1);
    // Every caller's stub of a junction slot finds its provider gone: -11.
    for (const FilledSlot &s : Filled()) EXPECT_EQ(LiveSlot(s.offset, GONE_JTN), nullptr) << s.offset;
    // A second shutdown has nothing left to do.
    UICalls::Log().clear();
    // In the first round the stubs are still installed here, so an empty log shows that the second
    // shutdown made no calls, not that it had nobody to call.
    EXPECT_EQ(ShutDownJTN(), 1);
    EXPECT_TRUE(UICalls::Log().empty());
  }
}

}  // namespace
