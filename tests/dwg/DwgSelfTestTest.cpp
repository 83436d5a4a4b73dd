// The drawing model's self test as the engine's self-test runner runs it: through slot 5912 of a
// started engine, with every line compared byte for byte, the counters and the file it leaves; a
// read-only test folder and a missing database module fail it with the write message.
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "db/DB_FILER.h"
#include "db/DB_MAIN.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_UnitTests.h"
#include "platform/win/WinString.h"
#include "tests/common/SelfTestRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class DwgSelfTest : public StartedEngineSelfTest {
 protected:
  DwgSelfTest() : StartedEngineSelfTest("AppData/UTTest") {}

  std::string DrawingFile() const { return folder_ + "/EmptyDWG180147.mlc"; }
  // The runner's lines with the test numbered number and its message lines (none when it passes).
  std::string Lines(int number, const std::string &messages, bool passed) const {
    return "Starting DWG Unit tests\nstarting test " + std::to_string(number) +
           ": Empty MelbrinCAD Dwg File Format write-read test\nCreated Test Empty Drawing Filename:- " +
           DrawingFile() + "\n" + messages + (passed ? "finished test: PASSED\n" : "finished test: FAILED\n") +
           "Finishing DWG Unit tests\n";
  }
};

TEST_F(DwgSelfTest, EmptyDrawingIsWrittenAndReadBackAndTheFileStays) {
  SelfTestCounters counters;
  counters.testNumber = 6;  // as after the tests before it in a run
  int32_t returned = 0;
  EXPECT_EQ(RunSelfTestSlot(SLOT_RunDWGUnitTests, &counters, Utf8ToUtf16(folder_), &returned), Lines(7, "", true));
  EXPECT_EQ(returned, 1);
  EXPECT_EQ(counters, (SelfTestCounters{1, 7, 1, 0}));

  // The file is a drawing-model file of an empty drawing with the default tables.
  DwgEntityDrawing *back = NewDwgDrawing(0);
  const std::u16string file = Utf8ToUtf16(folder_ + "/EmptyDWG180147.mlc");
  ASSERT_EQ(ReadInDwgEntityDrawing(back, nullptr, file.c_str()), 1);
  DwgEntityDrawing *fresh = NewDwgDrawing(1);
  EXPECT_NE(FindDwgLayer(back, u"0"), nullptr);
  EXPECT_NE(FindDwgFont(back, u"Arial"), nullptr);
  EXPECT_EQ(CountLListElements(&back->LineTypes), CountLListElements(&fresh->LineTypes));
  EXPECT_EQ(GetViewFirstEntity(WorldViewPtr(back)), nullptr) << "no entity";
  DropDwgDrawing(&fresh);
  DropDwgDrawing(&back);

  // A second run deletes the first one's file and passes again.
  EXPECT_EQ(RunSelfTestSlot(SLOT_RunDWGUnitTests, &counters, Utf8ToUtf16(folder_)), Lines(8, "", true));
  EXPECT_EQ(counters, (SelfTestCounters{1, 8, 2, 0}));
}

TEST_F(DwgSelfTest, ReadOnlyTestFolderGivesTheWriteMessageAndFails) {
  MakeTestFolderReadOnly();
  std::string lines;
  EXPECT_TRUE(RunSlotUnprivileged(SLOT_RunDWGUnitTests, SelfTestCounters{-1, 1, 0, 1}, &lines));
  MakeTestFolderWritable();
  EXPECT_EQ(lines, Lines(1, "Empty Drawing Failed to write:- " + DrawingFile() + "\n", false));
  EXPECT_TRUE(fs::is_empty(folder_));
}

// The drawing-model file services belong to the database module: without them (the module gone) the
// test fails with the write message and nothing is written.
TEST_F(DwgSelfTest, WithoutTheDatabaseModuleTheWriteFails) {
  gGlobals->DBGone = 1;
  SelfTestCounters counters;
  const std::string lines = RunSelfTestSlot(SLOT_RunDWGUnitTests, &counters, Utf8ToUtf16(folder_));
  gGlobals->DBGone = 0;
  EXPECT_EQ(lines, Lines(1, "Empty Drawing Failed to write:- " + DrawingFile() + "\n", false));
  EXPECT_EQ(counters, (SelfTestCounters{-1, 1, 0, 1}));
  EXPECT_TRUE(fs::is_empty(folder_));
}

// A file of the test's name that cannot be deleted (a folder in its place) fails the test with the
// delete message before anything is written.
TEST_F(DwgSelfTest, TestFileThatCannotBeDeletedGivesTheDeleteMessage) {
  fs::create_directories(folder_ + "/EmptyDWG180147.mlc/inside");
  SelfTestCounters counters;
  EXPECT_EQ(RunSelfTestSlot(SLOT_RunDWGUnitTests, &counters, Utf8ToUtf16(folder_)),
            Lines(1, "Empty Drawing Failed to delete:- " + DrawingFile() + "\n", false));
  EXPECT_EQ(counters.failed, 1);
  EXPECT_TRUE(fs::is_directory(folder_ + "/EmptyDWG180147.mlc/inside"));
}

}  // namespace
