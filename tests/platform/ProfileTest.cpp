// Private-profile files, the user name and the clock of the Windows layer.
#include "platform/win/WinClock.h"
#include "platform/win/WinProfile.h"
#include "platform/win/WinString.h"
#include "tests/common/RunUnprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the profile calls on real files in a fresh temporary folder, comparing whole files byte for
// byte after writes, so that a changed line end, order or encoding shows up. The fixture makes the
// folder for each test and removes it afterwards; its helpers take names relative to that folder.
// The last two tests need no files: they set the user name and the system time, which are
// process-wide, and release them before they end.
class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ostr_profile_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // Entries cannot be removed from a folder left at 0555, so the owner's rights come back first.
    // Errors go into ec, which keeps the clean-up from throwing.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  std::u16string Path(const std::string &name) const { return Utf8ToUtf16(dir_ + "/" + name); }
  void WriteBytes(const std::string &name, const std::string &bytes) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string ReadBytes(const std::string &name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::u16string Get(const char16_t *section, const char16_t *key, const std::string &file,
                     const char16_t *def = u"<default>") const {
    char16_t buffer[256];
    GetPrivateProfileStringW(section, key, def, buffer, 256, Path(file).c_str());
    return buffer;
  }
  std::string dir_;
};

TEST_F(ProfileFileTest, OneKeyIntoANewFileGivesOneSectionAndOneLine) {
  EXPECT_EQ(WritePrivateProfileStringW(u"Section", u"Key", u"Value", Path("new.ini").c_str()), TRUE);
  EXPECT_EQ(ReadBytes("new.ini"), "[Section]\r\nKey=Value\r\n");
}

TEST_F(ProfileFileTest, ReadsMatchWithoutCaseAndStripBlanksAndOneQuotePair) {
  // The second [settings] header differs only in case, and its Name must not replace the one in
  // the first section. Half has an opening quote without a partner, so the quote stays part of the
  // value.
  WriteBytes("a.ini",
             "; first line\n[Settings]\n  Name  =  some value  \nQuoted=\"  kept  \"\nSingle='x'\nHalf=\"x\n"
             "Empty=\n[settings]\nName=second section\n[Other]\r\nName=other\r\nBare line\r\n");
  struct Case {
    const char16_t *section, *key, *expected;
  } cases[] = {
      {u"Settings", u"Name", u"some value"},   {u"SETTINGS", u"name", u"some value"},
      {u"Settings", u"Quoted", u"  kept  "},   {u"Settings", u"Single", u"x"},
      {u"Settings", u"Half", u"\"x"},          {u"Settings", u"Empty", u""},
      {u"Other", u"NAME", u"other"},           {u"Other", u"Bare line", u"<default>"},
      {u"Settings", u"Missing", u"<default>"}, {u"Nowhere", u"Name", u"<default>"},
      {u"Settings", nullptr, u"<default>"},    {nullptr, u"Name", u"<default>"},
  };
  // An empty value counts as found and gives empty text, while a line without an equals sign, a
  // null section or a null key gives the default.
  for (const Case &c : cases)
    EXPECT_EQ(Get(c.section, c.key, "a.ini"), c.expected)
        << Utf16ToUtf8(c.section ? c.section : u"(null)") << "/" << Utf16ToUtf8(c.key ? c.key : u"(null)");
  EXPECT_EQ(Get(u"Settings", u"Name", "missing.ini"), u"<default>");
  EXPECT_EQ(Get(u"Settings", u"Missing", "a.ini", nullptr), u"");

  char16_t small[5];
  // Five units hold four characters and the terminator, so "some value" is cut to "some" and the
  // return counts 4 without the terminator.
  EXPECT_EQ(GetPrivateProfileStringW(u"Settings", u"Name", u"", small, 5, Path("a.ini").c_str()), 4u);
  EXPECT_EQ(std::u16string(small), u"some");
}

TEST_F(ProfileFileTest, IntegerReadTakesBlanksSignAndDigits) {
  // An empty value (D) gives the default 99 like a missing key, but text without digits (C) gives
  // 0. Reading stops at the first character that is no digit, so 12abc is 12. G is 2^32 + 1 and
  // wraps to 1 in 32 bits.
  WriteBytes("i.ini", "[N]\nA=  -12\nB=+7\nC=abc\nD=\nE=12abc\nF='5'\nG=4294967297\n");
  struct Case {
    const char16_t *key;
    int32_t expected;
  } cases[] = {{u"A", -12}, {u"B", 7}, {u"C", 0}, {u"D", 99}, {u"E", 12}, {u"F", 5}, {u"G", 1}, {u"Missing", 99}};
  for (const Case &c : cases)
    EXPECT_EQ(static_cast<int32_t>(GetPrivateProfileIntW(u"N", c.key, 99, Path("i.ini").c_str())), c.expected)
        << Utf16ToUtf8(c.key);
}

TEST_F(ProfileFileTest, RewritingKeepsEveryOtherLineInItsPlace) {
  // The last line has no line end on purpose: w=3 must gain one before the new section [C] can
  // follow it.
  WriteBytes("r.ini", "; comment\r\n[A]\r\nx=1\r\n; note in A\r\n\r\n[B]\r\ny=2\r\nw=3");
  const std::u16string file = Path("r.ini");
  // Section and key match without case. The header keeps its spelling [A], while the key line is
  // written anew with the caller's spelling, so x=1 becomes X=5.
  EXPECT_TRUE(WritePrivateProfileStringW(u"a", u"X", u"5", file.c_str()));
  // A new key goes after the section's last line that is not blank, so new=7 lands below the note
  // and the empty line still separates it from [B].
  EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"new", u"7", file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(u"B", u"y", nullptr, file.c_str()));
  // A null value deletes the key, and deleting one that is not there also succeeds and changes
  // nothing.
  EXPECT_TRUE(WritePrivateProfileStringW(u"B", u"gone", nullptr, file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(u"C", u"z", u"3", file.c_str()));
  EXPECT_EQ(ReadBytes("r.ini"), "; comment\r\n[A]\r\nX=5\r\n; note in A\r\nnew=7\r\n\r\n[B]\r\nw=3\r\n[C]\r\nz=3\r\n");
  // Deleting from a file that does not exist creates nothing.
  EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"x", nullptr, Path("none.ini").c_str()));
  EXPECT_FALSE(fs::exists(dir_ + "/none.ini"));
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", nullptr, u"1", file.c_str()));
}

TEST_F(ProfileFileTest, FileIsFoundWithoutCaseAndWithBackslashes) {
  WriteBytes("kpn.ini", "[Settings]\r\nK=1\r\n");
  std::u16string upper = Utf8ToUtf16(dir_) + u"\\KPN.INI";
  EXPECT_EQ(GetPrivateProfileIntW(u"Settings", u"K", 0, upper.c_str()), 1u);
  EXPECT_TRUE(WritePrivateProfileStringW(u"Settings", u"K", u"2", upper.c_str()));
  EXPECT_EQ(ReadBytes("kpn.ini"), "[Settings]\r\nK=2\r\n");
  // A write that took the upper-case name literally would leave a second file beside kpn.ini.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1) << "no second file";
}

TEST_F(ProfileFileTest, LatinOneBytesAndUtf16FilesKeepTheirEncoding) {
  WriteBytes("l.ini", "[S]\r\nA=caf\xe9\r\n");
  EXPECT_EQ(Get(u"S", u"A", "l.ini"), u"caf\u00e9");
  // The first character fits in one Latin-1 byte, FC; the second, U+0141, has none and is written
  // as a question mark.
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"B", u"\u00fc\u0141", Path("l.ini").c_str()));
  EXPECT_EQ(ReadBytes("l.ini"), "[S]\r\nA=caf\xe9\r\nB=\xfc?\r\n");

  // Builds the file by hand: the mark FF FE, then each unit with its low byte first. The added
  // line must come out in the same form, with no second mark.
  std::string utf16("\xFF\xFE", 2);
  for (char16_t c : std::u16string(u"[S]\r\nA=\u0141x\r\n")) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  WriteBytes("w.ini", utf16);
  EXPECT_EQ(Get(u"S", u"A", "w.ini"), u"\u0141x");
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"B", u"\u20ac", Path("w.ini").c_str()));
  std::string expected = utf16;
  for (char16_t c : std::u16string(u"B=\u20ac\r\n")) {
    expected.push_back(static_cast<char>(c & 0xFF));
    expected.push_back(static_cast<char>(c >> 8));
  }
  EXPECT_EQ(ReadBytes("w.ini"), expected);
}

TEST_F(ProfileFileTest, WriteIntoAReadOnlyFolderFailsAndKeepsTheFile) {
  WriteBytes("ro.ini", "[S]\r\nA=1\r\n");
  chmod(dir_.c_str(), 0555);
  // The file itself is writable by everyone, so the refusal has to come from the folder.
  chmod((dir_ + "/ro.ini").c_str(), 0666);
  const std::u16string file = Path("ro.ini");
  // Root passes over permission bits, so the write has to run without privileges to be refused.
  int result = RunUnprivileged([&] { return WritePrivateProfileStringW(u"S", u"A", u"2", file.c_str()) ? 1 : 0; });
  EXPECT_EQ(result, 0);
  chmod(dir_.c_str(), 0700);
  EXPECT_EQ(ReadBytes("ro.ini"), "[S]\r\nA=1\r\n");
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"A", u"2", Path("no/such/folder.ini").c_str()));
}

TEST_F(ProfileFileTest, APassParsesEachFileOnceAndSeesItsOwnWrites) {
  WriteBytes("p.ini", "[S]\r\nA=1\r\n");
  const std::u16string file = Path("p.ini");
  {
    // The inner block bounds the life of the pass; the reads after it must go to the file again.
    ProfilePass pass;
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"A", 0, file.c_str()), 1u);
    WriteBytes("p.ini", "[S]\r\nA=2\r\n");  // behind the pass's back
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"A", 0, file.c_str()), 1u) << "the file is not parsed again";
    // The pass adds B to the copy it parsed first, which still has A=1. Writing that copy out
    // replaces the A=2 put there in between, which is why A reads as 1 after the block.
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"B", u"3", file.c_str()));
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"B", 0, file.c_str()), 3u);
  }
  EXPECT_EQ(GetPrivateProfileIntW(u"S", u"A", 0, file.c_str()), 1u) << "the pass's write was of its own copy";
  WriteBytes("p.ini", "[S]\r\nA=4\r\n");
  EXPECT_EQ(GetPrivateProfileIntW(u"S", u"A", 0, file.c_str()), 4u) << "outside a pass every read parses";
}

TEST(UserNameTest, ReportsTheNameAndItsSize) {
  PlatformSetUserName(u"alice");
  char16_t buffer[16];
  DWORD size = 16;
  EXPECT_TRUE(GetUserNameW(buffer, &size));
  EXPECT_EQ(std::u16string(buffer), u"alice");
  EXPECT_EQ(size, 6u);
  // Room for three units is too little for alice, so the call fails and puts the needed size, 6
  // with the terminator, into size. That is why size is set again before each call.
  size = 3;
  EXPECT_FALSE(GetUserNameW(buffer, &size));
  EXPECT_EQ(size, 6u);
  PlatformSetUserName(u"");
  size = 16;
  EXPECT_FALSE(GetUserNameW(buffer, &size));
  // No value is different from an empty name: the empty name makes the call fail, while nullopt
  // withdraws the set name and the call succeeds again.
  PlatformSetUserName(std::nullopt);
  size = 16;
  EXPECT_TRUE(GetUserNameW(buffer, &size));
}

TEST(SystemClockTest, FixedTimeIsReportedUntilReleased) {
  // The third field is the day of the week, so this is Thursday, 29 February 2024, 23:59:58.007.
  SYSTEMTIME fixed{2024, 2, 4, 29, 23, 59, 58, 7};
  PlatformSetSystemTime(&fixed);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(now.wHour, 23);
  EXPECT_EQ(now.wMilliseconds, 7);
  PlatformSetSystemTime(nullptr);
  GetSystemTime(&now);
  EXPECT_GE(now.wYear, 2024);
  EXPECT_LT(now.wMilliseconds, 1000);
}

}  // namespace
