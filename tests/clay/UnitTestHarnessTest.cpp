// The self-test harness: its lines byte for byte, the four counters and the file checksum.
#include "clay/CLAY_UnitTests.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_RECORDS.h"
#include "platform/win/WinString.h"
#include "tests/clay/FoldersFixture.h"

#include <gtest/gtest.h>

namespace {

std::u16string U16(const std::string &s) { return Utf8ToUtf16(s); }

// An empty file sums to 0 and a missing one gives all 32 bits set, so a caller can tell the two
// apart. The bytes of "abc" are 97 + 98 + 99 = 294.
TEST(UnitTestHarness, ChecksumIsTheByteSumOrAllBitsSet) {
  TestFolder folder;
  ASSERT_FALSE(folder.path().empty());
  WriteFileBytes(folder / "abc", {'a', 'b', 'c'});
  WriteFileBytes(folder / "empty", {});
  std::vector<unsigned char> big(70000, 0xFF);  // crosses the read buffer and wraps nothing yet
  WriteFileBytes(folder / "big", big);
  EXPECT_EQ(GenerateFileChecksum(U16(folder / "abc").c_str()), 294u);
  EXPECT_EQ(GenerateFileChecksum(U16(folder / "empty").c_str()), 0u);
  // Bytes add up as unsigned values: 70000 * 255 = 17850000, far below 2^32. Signed bytes would
  // count 0xFF as -1.
  EXPECT_EQ(GenerateFileChecksum(U16(folder / "big").c_str()), 70000u * 255u);
  EXPECT_EQ(GenerateFileChecksum(U16(folder / "missing").c_str()), 0xFFFFFFFFu);
}

// The calls share one set of counters, so their order is part of the test. StartUnitTest raises
// number; result starts at 1 and stays at -1 once something fails.
TEST(UnitTestHarness, LinesAndCounters) {
  int32_t result = 1, number = 0, passed = 0, failed = 0, sub = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(StartUnitTest(&number, u"Säge", u""), 1);
  EXPECT_EQ(SubUnitTest(&result, &number, &failed, &sub, u"x", 1), 1);
  EXPECT_EQ(SubUnitTest(&result, &number, &failed, &sub, u"y", 0), -1);
  EXPECT_EQ(SubUnitTest(&result, &number, &failed, &sub, u"z", 1), -1);  // never set back
  // The closing verdict is the caller's own argument: it prints PASSED and raises passed although
  // sub test y failed, while the returned result stays -1.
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
  // One failure comes from sub test y and one from the second EndUnitTest, which is given 0.
  EXPECT_EQ(failed, 2);
}

TEST(UnitTestHarness, WriteReadPattern) {
  TestFolder folder;
  // run holds only a raw pointer, so the string needs a name of its own that outlives both calls.
  std::u16string testFolder = U16(folder.path());
  int32_t result = 1, number = 0, passed = 0, failed = 0;
  UnitTestRun run{&result, &number, &passed, &failed, u"", testFolder.c_str(), u""};
  const WriteReadUnitTestTexts texts{u"WR", u"%ls%lsThing%li.bin", u"Created:- %ls\n", u"Del:- %ls\n",
                                     u"Write:- %ls\n", u"Read:- %ls\n"};
  std::u16string seen;
  // Records the name that the runner built from the pattern and leaves a real one-byte file there.
  auto write = [&](const char16_t *file) {
    seen = file;
    WriteFileBytes(Utf16ToUtf8(file), {1});
    return true;
  };
  testing::internal::CaptureStdout();
  // The read callback alone decides the verdict, since write succeeds both times. The Read text is
  // printed just for the failed read; the Write and Del texts do not appear.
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

// The users list a library or standards file is locked by: the maker's account may do anything, every
// other live user may only read.
TEST(UnitTestHarness, UsersListIsLockedByItsLiveNonMakerUsers) {
  struct Row {
    const char16_t *name;
    // 3 is full access, 1 read only and 0 none, as the case labels use them.
    int32_t access;
    bool deleted;
  };
  const struct {
    const char *label;
    std::vector<Row> rows;
    bool locked;
  } cases[] = {
      {"no users", {}, true},
      {"maker at full access, anonymous read only", {{u"KRVN", 3, false}, {u"Anonymous", 1, false}}, true},
      {"maker named in lower case", {{u"krvn", 3, false}, {u"Anonymous", 1, false}}, true},
      {"anonymous at full access", {{u"KRVN", 3, false}, {u"Anonymous", 3, false}}, false},
      {"anonymous without access", {{u"KRVN", 3, false}, {u"Anonymous", 0, false}}, false},
      {"deleted user at full access", {{u"KRVN", 3, false}, {u"Editor", 3, true}, {u"Anonymous", 1, false}}, true},
      {"nameless user at full access", {{u"", 3, false}}, false},
      {"a name holding the maker's", {{u"KRVN2", 3, false}}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // Sized once before the loop, because the list is given the addresses of the elements and a
    // growing vector would move them.
    std::vector<User> users(c.rows.size());
    LinkedList list{};
    for (size_t i = 0; i < users.size(); ++i) {
      users[i] = User{};
      // An empty name is not set at all, which makes the nameless user; such a user does not count
      // as the maker.
      if (*c.rows[i].name) CopyTosChar(__FILE__, __LINE__, &users[i].General.Name, c.rows[i].name);
      users[i].AccessLevel = c.rows[i].access;
      users[i].General.Deleted = c.rows[i].deleted ? 1 : 0;
      AddToLList(&users[i], &list);
    }
    EXPECT_EQ(UsersListIsLocked(list), c.locked);
    for (User &u : users) DropsChar(&u.General.Name);
  }
}

// A text is unset when it contains the word unset in any case, so guid-UnSeT-1 matches; the
// shorter UNSE and a single blank do not.
TEST(UnitTestHarness, UnsetGUIDIsEmptyOrHoldsUnsetInAnyCase) {
  const struct {
    const char16_t *guid;  // null: no text record at all
    bool unset;
  } cases[] = {{nullptr, true},         {u"", true},
               {u"UNSET", true},        {u"unset", true},
               {u"guid-UnSeT-1", true}, {u"9b2e4d6f-1a3c-4e5f-8a7b-0c1d2e3f4a5b", false},
               {u"UNSE", false},        {u" ", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.guid ? Utf16ToUtf8(c.guid) : std::string("(null)"));
    sChar *guid = nullptr;
    if (c.guid) CopyTosChar(__FILE__, __LINE__, &guid, c.guid);
    EXPECT_EQ(IsUnsetGUID(guid), c.unset);
    DropsChar(&guid);
  }
}

}  // namespace
