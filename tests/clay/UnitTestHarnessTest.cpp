// The self-test harness: its lines byte for byte, the four counters and the file checksum.
#include "clay/CLAY_UnitTests.h"

#include "platform/win/WinString.h"
#include "tests/clay/FoldersFixture.h"

#include <gtest/gtest.h>

namespace {

std::u16string U16(const std::string &s) { return Utf8ToUtf16(s); }

TEST(UnitTestHarness, ChecksumIsTheByteSumOrAllBitsSet) {
  TestFolder folder;
  ASSERT_FALSE(folder.path().empty());
  WriteFileBytes(folder / "abc", {'a', 'b', 'c'});
  WriteFileBytes(folder / "empty", {});
  std::vector<unsigned char> big(70000, 0xFF);  // crosses the read buffer and wraps nothing yet
  WriteFileBytes(folder / "big", big);
  EXPECT_EQ(GenerateFileChecksum(U16(folder / "abc").c_str()), 294u);
  EXPECT_EQ(GenerateFileChecksum(U16(folder / "empty").c_str()), 0u);
  EXPECT_EQ(GenerateFileChecksum(U16(folder / "big").c_str()), 70000u * 255u);
  EXPECT_EQ(GenerateFileChecksum(U16(folder / "missing").c_str()), 0xFFFFFFFFu);
}

TEST(UnitTestHarness, LinesAndCounters) {
  int32_t result = 1, number = 0, passed = 0, failed = 0, sub = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(StartUnitTest(&number, u"Säge", u""), 1);
  EXPECT_EQ(SubUnitTest(&result, &number, &failed, &sub, u"x", 1), 1);
  EXPECT_EQ(SubUnitTest(&result, &number, &failed, &sub, u"y", 0), -1);
  EXPECT_EQ(SubUnitTest(&result, &number, &failed, &sub, u"z", 1), -1);  // never set back
  EXPECT_EQ(EndUnitTest(&result, &passed, &failed, 1), -1);
  EXPECT_EQ(StartUnitTest(&number, u"second", u""), 1);
  EXPECT_EQ(EndUnitTest(&result, &passed, &failed, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "starting test 1: S\xC3\xA4ge\n"
            "sub test 1.1: x finished test: PASSED\n"
            "sub test 1.2: y finished test: FAILED\n"
            "sub test 1.3: z finished test: PASSED\n"
            "finished test: PASSED\n"
            "starting test 2: second\n"
            "finished test: FAILED\n");
  EXPECT_EQ(number, 2);
  EXPECT_EQ(passed, 1);
  EXPECT_EQ(failed, 2);
}

TEST(UnitTestHarness, WriteReadPattern) {
  TestFolder folder;
  std::u16string testFolder = U16(folder.path());
  int32_t result = 1, number = 0, passed = 0, failed = 0;
  UnitTestRun run{&result, &number, &passed, &failed, u"", testFolder.c_str(), u""};
  const WriteReadUnitTestTexts texts{u"WR", u"%ls%lsThing%li.bin", u"Created:- %ls\n", u"Del:- %ls\n",
                                     u"Write:- %ls\n", u"Read:- %ls\n"};
  std::u16string seen;
  auto write = [&](const char16_t *file) {
    seen = file;
    WriteFileBytes(Utf16ToUtf8(file), {1});
    return true;
  };
  testing::internal::CaptureStdout();
  EXPECT_TRUE(RunWriteReadUnitTest(run, texts, write, [](const char16_t *) { return true; }));
  EXPECT_FALSE(RunWriteReadUnitTest(run, texts, write, [](const char16_t *) { return false; }));
  std::string out = testing::internal::GetCapturedStdout();
  const std::string name = folder.path() + "/Thing180147.bin";
  EXPECT_EQ(Utf16ToUtf8(seen), name);
  EXPECT_EQ(out, "starting test 1: WR\nCreated:- " + name + "\nfinished test: PASSED\n" +
                     "starting test 2: WR\nCreated:- " + name + "\nRead:- " + name + "\nfinished test: FAILED\n");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(passed, 1);
  EXPECT_EQ(failed, 1);
}

}  // namespace
