// The report module's frame: handshake and refusal texts, header reconciliation, slot table, details,
// shutdown of the block's report definitions and the release of a context's working polylines.
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_DEFAULTS.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_MODULES.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "platform/win/WinString.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_GRAPH.h"
#include "rpt/RPT_HATCH.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_REPHNDLR.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "rpt/RPT_UnitTests.h"
#include "rpt/RPT_defelvgen.h"
#include "rpt/RPT_drawAtbs.h"
#include "rpt/RPT_safetybox.h"
#include "tests/clay/BlockFixture.h"

#include <string>

namespace {

// The tests share one global data block, reached through block(), and judge the module by what it
// leaves there. InitialiseRPTModule checks the size, version and check value it is given; on
// acceptance it reconciles the block's version fields and stores its function addresses in
// RPTSlots. ShutDownReports empties the report definitions and clears slots again. So the order is
// to prepare the block, initialise, call, then inspect. GVSlot looks at a slot by its offset,
// while LiveSlot is the lookup that callers of the module go through.
class ReportFrameTest : public BlockTest {};

// Compares every byte, padding included, so a struct passes only if its whole storage was cleared.
// A length of 0 counts as zero.
bool AllZero(const void *p, size_t n) {
  const auto *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST_F(ReportFrameTest, HandshakeAcceptsOrRefusesWithItsText) {
  struct Case {
    int32_t size, version, check, result;
    std::u16string text;
  };
  // Size must be 64 and the check value -70792. Version 1801, one below 1802, is still accepted,
  // but 1803 is refused. A wrong size gives the same text as a version that is too new; only the
  // check value has a text of its own.
  const Case cases[] = {
      {64, 1802, -70792, 1, u""},
      {64, 1801, -70792, 1, u""},
      {64, 1803, -70792, -1, u"Load Aborted:- RPT.DLL is out of date."},
      {63, 1802, -70792, -1, u"Load Aborted:- RPT.DLL is out of date."},
      {64, 1802, -70791, -1, u"Load Aborted:- Global data block size mismatch in RPT"},
  };
  for (const Case &c : cases) {
    RecordedHostText::Lines().clear();
    // An accepted row fills the table, so without this reset its addresses would still be there
    // when a refused row expects all zeros.
    for (void *&slot : block()->RPTSlots) slot = nullptr;
    EXPECT_EQ(InitialiseRPTModule(c.size, c.version, c.check, block()), c.result) << c.version;
    if (c.result == 1) {
      EXPECT_TRUE(RecordedHostText::Lines().empty());
      EXPECT_EQ(GVSlot(block(), SLOT_RPTSystemSize), FunctionAddress(RPTSystemSize));
    } else {
      ASSERT_EQ(RecordedHostText::Lines().size(), 1u);
      // Searches for the text within the line, so anything the host output puts around it does not
      // matter.
      EXPECT_NE(RecordedHostText::Lines()[0].find(c.text), std::u16string::npos);
      EXPECT_TRUE(AllZero(block()->RPTSlots, sizeof(block()->RPTSlots)));
    }
  }
}

TEST_F(ReportFrameTest, SlotsInTableOrderAndTheEmptyOnes) {
  ASSERT_EQ(InitialiseRPTModule(64, 1802, -70792, block()), 1);
  // Offsets step by 8, one pointer each, and together the rows cover every slot from 7024 to 7200.
  // Their order here has no effect, as each is looked up by its own offset.
  const std::pair<uint32_t, void *> filled[] = {
      {7024, FunctionAddress(RPTSystemSize)},     {7032, FunctionAddress(RPTSystemDebug)},
      {7040, FunctionAddress(GetRPTDetails)},     {7056, FunctionAddress(ShutDownReports)},
      {7048, FunctionAddress(ProcessReports)},    {7176, FunctionAddress(ProcessSubReport)},
      {7064, FunctionAddress(CalculateOutlineVertexPoint)}, {7120, FunctionAddress(CalculateShapePolyLine)},
      {7080, FunctionAddress(GetHatchDefaultHatchSpacing)}, {7088, FunctionAddress(GetFormatedValue)},
      {7104, FunctionAddress(ReleaseReportMemory)}, {7112, FunctionAddress(HatchDataLine)},
      {7128, FunctionAddress(GetShapeOutLine)},   {7168, FunctionAddress(HatchDwgPLine)},
      {7184, FunctionAddress(DrawHatchsPLine)},   {7192, FunctionAddress(HatchsPLine)},
      {7072, FunctionAddress(WriteDefaultElevationHeaderFiles)}, {7152, FunctionAddress(DrawObjectAttribData)},
      {7160, FunctionAddress(CalcAirCraftSafetyBox)},
      {7136, FunctionAddress(CalcSubReportCorners)}, {7144, FunctionAddress(CalcGraphZeroPoint)},
      {7096, FunctionAddress(CaluclateSpineVehiclesNuturalBodyHeight)},
      {7200, FunctionAddress(RunRPTUnitTests)},
  };
  for (auto [offset, function] : filled) EXPECT_EQ(GVSlot(block(), offset), function) << offset;
  // A second run stores the same slots again.
  ASSERT_EQ(InitialiseRPTModule(64, 1802, -70792, block()), 1);
  for (auto [offset, function] : filled) EXPECT_EQ(GVSlot(block(), offset), function) << offset;
  // The same 64 that the handshake demands as its size argument.
  EXPECT_EQ(RPTSystemSize(), 64);
  EXPECT_EQ(RPTSystemDebug(), 0);
}

TEST_F(ReportFrameTest, HeaderIsRaisedToThisBuildAndDifferencesFlagged) {
  struct Case {
    int32_t major, minor, build, date, wantMajor, wantMinor, wantBuild, mismatch;
  };
  // Major, minor and build are ranked in that order, not one by one: 17.9.999 becomes 18.2.800
  // although its minor and build are higher. A newer build, 18.2.900, is kept but still flagged,
  // and a different date alone is enough to raise the flag.
  const Case cases[] = {
      {18, 2, 800, 20171204, 18, 2, 800, 0},
      {18, 2, 900, 20171204, 18, 2, 900, 1},
      {17, 9, 999, 20171204, 18, 2, 800, 1},
      {18, 1, 950, 20171204, 18, 2, 800, 1},
      {18, 2, 800, 20170101, 18, 2, 800, 1},
  };
  for (const Case &c : cases) {
    block()->MajorVersion = c.major;
    block()->MinorVersion = c.minor;
    block()->BuildNumber = c.build;
    block()->BuildDate = c.date;
    block()->ReleaseLevel = 0;
    // Cleared for each row, so that a 1 found afterwards was set by this row and not left by the
    // one before.
    block()->VersionMismatch = 0;
    ASSERT_EQ(InitialiseRPTModule(64, 1802, -70792, block()), 1);
    EXPECT_EQ(block()->MajorVersion, c.wantMajor) << c.build;
    EXPECT_EQ(block()->MinorVersion, c.wantMinor) << c.build;
    EXPECT_EQ(block()->BuildNumber, c.wantBuild) << c.build;
    EXPECT_EQ(block()->BuildDate, 20171204) << c.build;
    EXPECT_EQ(block()->VersionMismatch, c.mismatch) << c.build;
  }
}

TEST_F(ReportFrameTest, DetailsNameTheModule) {
  ASSERT_EQ(InitialiseRPTModule(64, 1802, -70792, block()), 1);
  char16_t name[8], revision[64], date[16], time[16], path[512];
  // Starting at -1 shows that the zeros expected for release and debug were really written.
  int32_t major = -1, minor = -1, build = -1, release = -1, size = -1, debug = -1;
  ASSERT_EQ(GetRPTDetails(name, &major, &minor, &build, &release, &size, &debug, revision, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"RPT");
  EXPECT_EQ((std::vector<int32_t>{major, minor, build, release, size, debug}),
            (std::vector<int32_t>{18, 2, 800, 0, 64, 0}));
  // The buffer starts uninitialised, so an empty string here means a terminator was stored.
  EXPECT_EQ(std::u16string(revision), u"");
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:52:25");
  // Every output is optional.
  EXPECT_EQ(GetRPTDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            1);
}

TEST_F(ReportFrameTest, ShutdownFreesTheReportsAndLeavesTheModuleGone) {
  WStrCpy(block()->ProductDataFolder, 512, u"/data/Korvenet/Pelorin 2018");
  block()->HostCapabilityBits = 1;
  ASSERT_EQ(CreateUnitsList(), 1);
  ASSERT_EQ(CreateDefaultLineTypes(), 1);
  ASSERT_EQ(SetDefaultSettings(1), 1);
  ASSERT_EQ(InitialiseRPTModule(64, 1802, -70792, block()), 1);
  DrawingSettings *t = &block()->TemplateDrawingSettings;
  // These two checks make sure there is something to lose; without them the null checks after
  // shutdown could pass on a block that was never filled.
  ASSERT_NE(t->DefaultMainReportSettings.SubReports.Head, nullptr);
  ASSERT_NE(LiveSlot(SLOT_GetFormatedValue, GONE_RPT), nullptr);

  EXPECT_EQ(ShutDownReports(), 1);
  // The whole default report is wiped, not just the head of its sub report list.
  EXPECT_TRUE(AllZero(&t->DefaultMainReportSettings, sizeof(MainReport)));
  EXPECT_EQ(t->MainReports.Head, nullptr);
  EXPECT_EQ(block()->MissingSubReportSource.SubReports.Head, nullptr);
  EXPECT_EQ(block()->PreviewReport.SubReports.Head, nullptr);
  EXPECT_TRUE(AllZero(block()->PreviewSubReports, sizeof(block()->PreviewSubReports)));
  EXPECT_EQ(GVInt32(block(), 3352), 1);
  // Shutdown clears its own slot too, so it cannot be reached a second time through the table.
  EXPECT_EQ(GVSlot(block(), SLOT_ShutDownReports), nullptr);
  // Calls through the slot protocol now find the module absent (-11 for a status).
  EXPECT_EQ(LiveSlot(SLOT_GetFormatedValue, GONE_RPT), nullptr);

  // The line types and units list were created by this test and remain its to release once the
  // reports are gone.
  ReleaseLineTypes(t);
  ReleaseUnitsList();
}

TEST_F(ReportFrameTest, ReleaseReportMemoryEmptiesTheWorkingPolylines) {
  DoFuncData context{};
  EXPECT_EQ(ReleaseReportMemory(&context), 1);  // already empty
  for (sPLine &line : context.OutlineCache) {
    // Two vertices in each polyline, so the release has real storage to give up in every element
    // of the cache.
    ASSERT_NE(line.Add(1.0, 2.0, 0.0, 0.0, 0, nullptr), nullptr);
    ASSERT_NE(line.Add(3.0, 4.0, 0.0, 0.0, 0, nullptr), nullptr);
  }
  EXPECT_EQ(ReleaseReportMemory(&context), 1);
  for (const sPLine &line : context.OutlineCache) {
    EXPECT_EQ(line.GetFirstVertex(), nullptr);
    // Checks the block list as well as the first vertex, since a polyline could report no vertices
    // and still hold its storage.
    EXPECT_EQ(line.Blocks.Head, nullptr);
  }
  // A null context is accepted and counts as success.
  EXPECT_EQ(ReleaseReportMemory(nullptr), 1);
}

}  // namespace
