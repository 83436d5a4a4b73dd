// Paths, file tests, the line reader and the ARCADY exchange file name.
#include "general/GEN_FILES.h"

#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using u16 = std::u16string;

// UTF-16 path and file functions are tried on plain strings where they only handle text, and on
// real files where they read the disk. The disk tests share a fixture that gives each a fresh
// temporary folder, and Wide turns its narrow paths into the strings the functions take. In the
// cFilePath tests the bits 1, 2, 4 and 8 select drive, folder, name and extension.
u16 Wide(const std::string &s) { return Utf8ToUtf16(s); }

TEST(FilePath, SplitTakesBothSeparators) {
  // The four parts put end to end give the path back: the folder keeps its separators and the
  // extension its point. Only the last point of the name splits, so c.tar.gz becomes c.tar and
  // .gz, and the point in dir.v2/name starts no extension.
  struct Case { const char16_t *path, *drive, *folder, *name, *ext; } cases[] = {
      {u"C:\\Jobs\\J1.dwg", u"C:", u"\\Jobs\\", u"J1", u".dwg"},
      {u"d:/a/b\\c.tar.gz", u"d:", u"/a/b\\", u"c.tar", u".gz"},
      {u"/srv/data/x", u"", u"/srv/data/", u"x", u""},
      {u"file.txt", u"", u"", u"file", u".txt"},
      {u"1:\\x.y", u"", u"1:\\", u"x", u".y"},  // a drive is a letter
      {u"dir.v2/name", u"", u"dir.v2/", u"name", u""},
      {u"", u"", u"", u"", u""},
  };
  for (auto &c : cases) {
    cFilePath p(c.path);
    EXPECT_EQ(u16(p.GetString(1)), c.drive);
    EXPECT_EQ(u16(p.GetString(2)), c.folder);
    EXPECT_EQ(u16(p.GetString(4)), c.name);
    EXPECT_EQ(u16(p.GetString(8)), c.ext);
  }
  cFilePath none(nullptr);
  // The OR is 0 only if all four fields begin with their terminator.
  EXPECT_EQ(none.drive[0] | none.folder[0] | none.name[0] | none.extension[0], 0);
  // 3 joins two bits and so names no single part.
  EXPECT_EQ(none.GetString(3), nullptr);
}

TEST(FilePath, APartTooLongForItsFieldEmptiesAllFour) {
  u16 path = u"C:\\dir\\" + u16(256, u'n') + u".txt";
  // Filled beforehand, so the empty fields below show that a failed Split also drops the old
  // parts.
  cFilePath p(u"X:\\old\\name.ext");
  p.Split(path.c_str());
  EXPECT_EQ(u16(p.drive) + p.folder + p.name + p.extension, u"");
  u16 fits = u"C:\\dir\\" + u16(255, u'n') + u".txt";
  p.Split(fits.c_str());
  EXPECT_EQ(u16(p.name).size(), 255u);
}

TEST(FilePath, BuildWritesForwardSlashes) {
  char16_t out[300];
  cFilePath p(u"D:\\Jobs\\Sub\\J1.dwg");
  EXPECT_EQ(u16(p.Build(out, 300)), u"D:/Jobs/Sub/J1.dwg");
  p.SetString(2, u"\\Models");  // no trailing separator: one is added, as the C library's join does
  p.SetString(8, u"ARC8");      // no point: one is added
  EXPECT_EQ(u16(p.Build(out, 300)), u"D:/Models/J1.ARC8");
  // Room for 6 means five characters and the terminator.
  EXPECT_EQ(u16(p.Build(out, 6)), u"D:/Mo");
  EXPECT_EQ(p.Build(nullptr, 300), nullptr);
}

TEST(FilePath, SetStringKeepsFieldsTerminated) {
  cFilePath p(nullptr);
  const char16_t *drive = u"C:\\";
  EXPECT_EQ(p.SetString(1, drive), drive);
  // The drive field keeps two characters, so the backslash is cut off.
  EXPECT_EQ(u16(p.drive), u"C:");
  u16 longName(400, u'a');
  p.SetString(4, longName.c_str());
  // SetString cuts a long part to 255 characters, where Split would empty all the fields.
  EXPECT_EQ(u16(p.name).size(), 255u);
  EXPECT_EQ(p.SetString(4, nullptr), nullptr);
  // 16 is no part; it has a meaning only in Compare.
  EXPECT_EQ(p.SetString(16, u"x"), nullptr);
}

TEST(FilePath, CompareByPartBits) {
  const char16_t *a = u"C:\\A\\x.txt", *b = u"c:\\a\\X.TXT";
  // 31 is the four parts plus 16, which ignores case; 15 compares the same parts with case.
  EXPECT_TRUE(cFilePath::Compare(a, b, 31));
  EXPECT_FALSE(cFilePath::Compare(a, b, 15));
  // With no part chosen there is nothing to differ.
  EXPECT_TRUE(cFilePath::Compare(a, b, 0));
  // Leaves out bit 2, the folder, which is the one part that differs.
  EXPECT_TRUE(cFilePath::Compare(a, u"C:\\B\\x.txt", 1 | 4 | 8));
  EXPECT_FALSE(cFilePath::Compare(a, u"C:\\B\\x.txt", 2));
  EXPECT_TRUE(cFilePath::Compare(u"C:/A/x.txt", a, 15));  // the two separators are equal
  // Ignoring case has to reach beyond ASCII letters.
  EXPECT_TRUE(cFilePath::Compare(u"\u00c4.txt", u"\u00e4.TXT", 4 | 8 | 16));
}

class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so that two tests do not share a folder.
    dir_ = fs::temp_directory_path() /
           ("gen_files_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what a run that broke off may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string &name, const std::string &bytes) {
    fs::path p = dir_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the path is returned. Binary mode keeps the line ends as given.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

TEST_F(FileFixture, FileAndFolderTests) {
  fs::path file = Write("f.txt", "hello");
  u16 f = Wide(file.string()), d = Wide(dir_.string());
  EXPECT_EQ(FileExists(f.c_str()), 1);
  EXPECT_EQ(DirExists(f.c_str()), 0);
  // FileExists answers 1 for a folder too; DirExists tells the two apart.
  EXPECT_EQ(FileExists(d.c_str()), 1);
  EXPECT_EQ(DirExists(d.c_str()), 1);
  u16 backslashed = f;
  for (auto &c : backslashed)
    if (c == u'/') c = u'\\';
  EXPECT_EQ(FileExists(backslashed.c_str()), 1);
  u16 missing = d + u"/nope";
  EXPECT_EQ(FileExists(missing.c_str()), 0);
  EXPECT_EQ(DirExists(nullptr), 0);

  EXPECT_EQ(FileSize(f.c_str()), 5);
  EXPECT_EQ(FileSize(missing.c_str()), -1);
  EXPECT_GT(FileModifiedTime(f.c_str()), 0);
  EXPECT_EQ(FileModifiedTime(missing.c_str()), -1);
}

TEST_F(FileFixture, FileSizeAboveFourGigabytesIsExact) {
  fs::path p = dir_ / "sparse.bin";
  { std::ofstream(p, std::ios::binary) << ""; }
  std::error_code ec;
  // The size is 5368709127, which cut to 32 bits would read as 1073741831.
  fs::resize_file(p, (uint64_t(5) << 30) + 7, ec);  // sparse: takes no disk space
  if (ec) GTEST_SKIP() << "cannot make a sparse file here";
  EXPECT_EQ(FileSize(Wide(p.string()).c_str()), (int64_t(5) << 30) + 7);
}

// Reads every line of a file's bytes with GetNextLine.
std::vector<u16> ReadAll(const fs::path &p, int32_t skip, size_t bufferChars = 250) {
  std::vector<u16> lines;
  // Opened in binary, so that the "\r\n" pairs reach GetNextLine unchanged on Windows too.
  FILE *f = std::fopen(p.string().c_str(), "rb");
  std::vector<char16_t> buf(bufferChars);
  while (GetNextLine(f, buf.data(), bufferChars, skip) == 1) lines.push_back(buf.data());
  std::fclose(f);
  return lines;
}

TEST_F(FileFixture, GetNextLineReadsUtf8AndWindowsLineEnds) {
  // The literal is split after \x9f because the "e" would otherwise be read as another hex digit.
  // Only a "\r" before "\n" is dropped; the lone one stays in its line.
  fs::path p = Write("lines.txt", "// head\r\nfirst\r\n//mid\nStra\xc3\x9f" "e \xe2\x82\xac\r\nlone\rcr\nlast");
  EXPECT_EQ(ReadAll(p, 1), (std::vector<u16>{u"first\n", u"Stra\u00dfe \u20ac\n", u"lone\rcr\n", u"last"}));
  // Without skipping, the two comment lines count as well: 4 + 2 = 6.
  EXPECT_EQ(ReadAll(p, 0).size(), 6u);
}

TEST_F(FileFixture, GetNextLineOverOnlyCommentsIsTheEnd) {
  fs::path p = Write("c.txt", "data\n// a\n//b\r\n//");
  FILE *f = std::fopen(p.string().c_str(), "rb");
  char16_t buf[250];
  EXPECT_EQ(GetNextLine(f, buf, 250, 1), 1);
  EXPECT_EQ(u16(buf), u"data\n");
  // Skipped comments that run to the end of the file give -1, not an empty line, and asking again
  // gives the same.
  EXPECT_EQ(GetNextLine(f, buf, 250, 1), -1);
  EXPECT_EQ(GetNextLine(f, buf, 250, 1), -1);
  std::fclose(f);
}

TEST_F(FileFixture, GetNextLineSplitsLongLinesAndBadBytes) {
  std::string longLine(300, 'x');
  // 0xff starts no UTF-8 character and 0xc3 lacks its second byte, so each becomes one U+FFFD; the
  // "(" after them is kept.
  fs::path p = Write("long.txt", longLine + "\n\xff\xc3(\n");
  auto lines = ReadAll(p, 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], u16(249, u'x'));                    // 249 characters at most
  EXPECT_EQ(lines[1], u16(51, u'x') + u"\n");
  EXPECT_EQ(lines[2], u"\ufffd\ufffd(\n");               // invalid bytes become U+FFFD, nothing lost
  auto small = ReadAll(p, 0, 8);
  EXPECT_EQ(small[0], u16(7, u'x'));                     // the caller's buffer bounds the piece
  // A character beyond U+FFFF that does not fit whole starts the next piece.
  fs::path q = Write("pair.txt", "abcdef\xf0\x9f\x9a\x97");
  // Six letters leave one of the seven places free, and the last character needs two UTF-16 units.
  EXPECT_EQ(ReadAll(q, 0, 8), (std::vector<u16>{u"abcdef", u"\U0001F697"}));
}

TEST(ArcadyFileName, ComposedBesideTheDrawingOrBare) {
  char16_t out[260];
  // A relative second argument puts the result in the drawing's folder; one with a drive or a
  // leading separator gives the bare name. A null or empty extension becomes .ARC8, and the last
  // argument goes in front of the name.
  EXPECT_EQ(BuildFullArcadyFileName(u"D:\\Jobs\\J1.dwg", u"Models", nullptr, out, 260, nullptr), 1);
  EXPECT_EQ(u16(out), u"D:/Jobs/J1.ARC8");
  EXPECT_EQ(BuildFullArcadyFileName(u"D:\\Jobs\\J1.dwg", u"C:\\Data", nullptr, out, 260, nullptr), 1);
  EXPECT_EQ(u16(out), u"J1.ARC8");
  EXPECT_EQ(BuildFullArcadyFileName(u"D:\\Jobs\\J1.dwg", u"\\Data", u"", out, 260, nullptr), 1);
  EXPECT_EQ(u16(out), u"J1.ARC8");
  EXPECT_EQ(BuildFullArcadyFileName(u"D:\\Jobs\\J1.dwg", u"Models", nullptr, out, 260, u"R_"), 1);
  EXPECT_EQ(u16(out), u"D:/Jobs/R_J1.ARC8");
  EXPECT_EQ(BuildFullArcadyFileName(u"D:\\Jobs\\J1.dwg", u"Models", u".arc9", out, 260, u""), 1);
  EXPECT_EQ(u16(out), u"D:/Jobs/J1.arc9");
}

TEST(ArcadyFileName, BadArgumentsAndNamesThatDoNotFit) {
  char16_t out[260];
  EXPECT_EQ(BuildFullArcadyFileName(nullptr, u"M", nullptr, out, 260, nullptr), -1);
  EXPECT_EQ(BuildFullArcadyFileName(u"", u"M", nullptr, out, 260, nullptr), -1);
  EXPECT_EQ(BuildFullArcadyFileName(u"a.dwg", u"", nullptr, out, 260, nullptr), -1);
  EXPECT_EQ(BuildFullArcadyFileName(u"a.dwg", u"M", nullptr, nullptr, 260, nullptr), -1);
  // "D:" + "\Jobs\" + "J1" = 10, + "Models" 6 + 4 = 20: it needs a size above 20.
  EXPECT_EQ(BuildFullArcadyFileName(u"D:\\Jobs\\J1.dwg", u"Models", nullptr, out, 20, nullptr), -1);
  // The result has only 15 characters, but the size check also counts the second argument, so 21
  // is the smallest size accepted here.
  EXPECT_EQ(BuildFullArcadyFileName(u"D:\\Jobs\\J1.dwg", u"Models", nullptr, out, 21, nullptr), 1);
  EXPECT_EQ(u16(out), u"D:/Jobs/J1.ARC8");
  EXPECT_EQ(BuildFullArcadyFileName(u"D:\\Jobs\\J1.dwg", u"M", nullptr, out, 0, nullptr), -1);
}

}  // namespace

namespace {

TEST(PathLevels, JoinAndFolderOfAPath) {
  // A "/" is added only when the path is not empty and does not already end in a separator.
  const struct { const char16_t *path, *level, *joined; } joins[] = {
      {u"D:/Data", u"Library", u"D:/Data/Library"},
      {u"D:\\Data\\", u"Library", u"D:\\Data\\Library"},
      {u"", u"Library", u"Library"},
  };
  for (auto c : joins) {
    char16_t path[64];
    WStrCpy(path, 64, c.path);
    AppendPathLevel(path, 64, c.level);
    EXPECT_EQ(std::u16string(path), c.joined);
  }
  char16_t small[8] = u"D:/Data";
  // Seven characters and the terminator already fill the buffer, so the path stays as it was.
  AppendPathLevel(small, 8, u"Library");
  EXPECT_EQ(std::u16string(small), u"D:/Data") << "a join that does not fit is cut, never overrun";

  // The folder keeps its last separator, and a bare file name gives an empty one.
  const struct { const char16_t *path, *folder; } folders[] = {
      {u"D:\\Prog\\ostr220_VDX.vdx", u"D:\\Prog\\"}, {u"/opt/p/x.vdx", u"/opt/p/"}, {u"x.vdx", u""}};
  for (auto c : folders) {
    char16_t folder[64];
    FolderOfPath(c.path, folder, 64);
    EXPECT_EQ(std::u16string(folder), c.folder);
  }
}

}  // namespace
