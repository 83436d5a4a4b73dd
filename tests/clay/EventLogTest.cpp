// The event log: switch, file rotation, header, line fields and the run lines.
#include "BlockFixture.h"

#include "clay/CLAY_EVENTLOG.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the event log against real files in a temporary folder with a stopped clock, then reads the
// files back and compares their text. The fixture points the user data folder at the temporary one
// before the log paths are derived from it, and teardown undoes the clock and removes the folder.
// Tests turn the log on through the shared block, since it is off at first. Starting a run moves
// the current log to the last log and writes a header with the run lines, while single events are
// appended.
class EventLogTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/ostr_eventlog_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Tests place old logs here through plain file streams, which do not create missing folders.
    fs::create_directories(dir_ + "/Settings");
    WStrCpy(block()->UserDataFolder, 512, Utf8ToUtf16(dir_).c_str());
    // The log paths come from UserDataFolder, so this has to follow the line that sets it.
    SetEventLogFiles();
    // The last four values are hour, minute, second and millisecond, which gives the 09:05:03.007
    // expected at the start of each log line.
    SYSTEMTIME fixed{2024, 5, 3, 9, 9, 5, 3, 7};
    PlatformSetSystemTime(&fixed);
  }
  void TearDown() override {
    // The fixed time would otherwise stay in force for later tests.
    PlatformSetSystemTime(nullptr);
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing during teardown.
    fs::remove_all(dir_, ec);
    BlockTest::TearDown();
  }
  std::string Read(const std::string &name) const {
    // Binary mode leaves line ends untouched, so a carriage return would be seen. A file that
    // cannot be opened reads as empty text.
    std::ifstream in(dir_ + "/Settings/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Lines(const std::string &name) const {
    std::vector<std::string> lines;
    std::istringstream in(Read(name));
    // Splits at every line feed, including one inside a quoted field, so a single record may span
    // several entries.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Exists(const std::string &name) const { return fs::exists(dir_ + "/Settings/" + name); }
  std::string dir_;
};

TEST_F(EventLogTest, FilesAreInTheUserSettingsFolder) {
  EXPECT_EQ(Utf16ToUtf8(block()->EventLogFile), dir_ + "/Settings/log.csv");
  EXPECT_EQ(Utf16ToUtf8(block()->PreviousEventLogFile), dir_ + "/Settings/lastlog.csv");
}

TEST_F(EventLogTest, SwitchedOffWritesNothingAndKeepsOldFiles) {
  std::ofstream(dir_ + "/Settings/log.csv") << "old log\n";
  std::ofstream(dir_ + "/Settings/lastlog.csv") << "older log\n";
  // With the switch off, starting a run must not rotate the files either, so both old texts are
  // still in place below.
  EXPECT_EQ(StartEventLog(), -1);
  EXPECT_EQ(EventLog("file.cpp", 1, u"a", nullptr), -1);
  EXPECT_EQ(LogDLLFuncNotDefined("file.cpp", 1, "Fn"), -1);
  EXPECT_EQ(Read("log.csv"), "old log\n");
  EXPECT_EQ(Read("lastlog.csv"), "older log\n");
  fs::remove(dir_ + "/Settings/log.csv");
  EXPECT_EQ(EventLog("file.cpp", 1, u"a", nullptr), -1);
  EXPECT_FALSE(Exists("log.csv"));
}

TEST_F(EventLogTest, StartWritesTheHeaderAndSixRunLines) {
  block()->EventLogEnabled = 1;
  WStrCpy(block()->ProductTitle, 250, u"Korvenet Pelorin Object Enabler For Vendrak");
  WStrCpy(block()->HostTitle, 250, u"Vendrak VDX");
  WStrCpy(block()->HostVersionText, 250, u"R22.0");
  block()->HostKind = 1;
  block()->HostMajorVersion = 22;
  block()->MajorVersion = 18;
  block()->MinorVersion = 2;
  block()->BuildNumber = 800;
  block()->BuildDate = 20171204;
  ASSERT_EQ(StartEventLog(), 1);
  std::vector<std::string> lines = Lines("log.csv");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Time, File,Line,Debug,Data 1,Data 2,Data 3,Data 4");
  const std::string tails[] = {",Host,Korvenet Pelorin Object Enabler For Vendrak,1", ",Host Name,Vendrak VDX",
                               ",Host Version,R22.0", ",Host Version,22,0", ",Build Version,18,2,800",
                               ",Build Date,20171204"};
  // Entry 0 is the header, so run line i is entry i + 1.
  for (int i = 0; i < 6; ++i) {
    const std::string &line = lines[i + 1];
    EXPECT_EQ(line.rfind("09:05:03.007,", 0), 0u) << line;
    EXPECT_NE(line.find("CLAY_EventLog,"), std::string::npos) << line;
    // One character more than the tail is compared. That extra comma closes the line number field,
    // and the tail's own leading comma closes the debug field, so the two together prove the debug
    // field empty.
    EXPECT_EQ(line.substr(line.size() - tails[i].size() - 1), "," + tails[i]) << "empty debug field: " << line;
  }
  EXPECT_EQ(Read("log.csv").find('\r'), std::string::npos) << "lines end with LF only";
}

// Fields are written up to the last one that is given, and missing ones before it stay as empty
// places. With only the third given, four commas follow 42: they enclose an empty debug field and
// two empty data fields before the text. With none given, a single comma is left for the debug
// field.
TEST_F(EventLogTest, TrailingDataFieldsAreLeftOut) {
  block()->EventLogEnabled = 1;
  struct Case {
    const char16_t *d1, *d2, *d3, *d4;
    const char *expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, "09:05:03.007,src\\a.cpp,42,"},
      {u"one", nullptr, nullptr, nullptr, "09:05:03.007,src\\a.cpp,42,,one"},
      {u"one", u"two", nullptr, nullptr, "09:05:03.007,src\\a.cpp,42,,one,two"},
      {nullptr, nullptr, u"three", nullptr, "09:05:03.007,src\\a.cpp,42,,,,three"},
      {u"one", nullptr, nullptr, u"f\u00fcr", "09:05:03.007,src\\a.cpp,42,,one,,,f\xc3\xbcr"},
  };
  for (const Case &c : cases) EXPECT_EQ(EventLog("src\\a.cpp", 42, c.d1, c.d2, c.d3, c.d4), 1);
  EXPECT_EQ(LogDLLFuncNotDefined("src\\a.cpp", 42, "GetThing"), 1);
  std::vector<std::string> lines = Lines("log.csv");
  // No run was started, so the file holds no header: one line for each case and one for the
  // undefined function.
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[i], cases[i].expected);
  EXPECT_EQ(lines.back(), "09:05:03.007,src\\a.cpp,42,,GetThing");
  EXPECT_EQ(DebugEventLog("x", 1, u"a", u"b", nullptr, nullptr), 1);
  EXPECT_EQ(Lines("log.csv").size(), std::size(cases) + 1) << "the debug log writes nothing";
}

// A CSV reader as spreadsheet programs read the log (RFC 4180): a field in quotes may hold commas,
// line breaks and doubled quotes; outside quotes a comma ends a field and a line feed a record.
std::vector<std::vector<std::string>> ParseCsv(const std::string &text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  // The second flag tells whether a record has begun since the last line feed. It lets a final
  // record without a line feed count, while a closing line feed adds no empty record.
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Must be tested before the closing quote. In """" the first quote opens the field, the next
      // two give one quote character and the last closes it.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    any = true;
    // A quote opens a quoted field only at its beginning; later in an unquoted field it is
    // ordinary text.
    if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\n') {
      record.push_back(field);
      records.push_back(record);
      record.clear();
      field.clear();
      any = false;
    } else {
      field += c;
    }
  }
  if (any) {
    record.push_back(field);
    records.push_back(record);
  }
  return records;
}

TEST_F(EventLogTest, FieldsReadBackThroughACsvReader) {
  block()->EventLogEnabled = 1;
  // Three of the values need quoting, each for a different reason: a comma, quotes and a line
  // break. The last needs none.
  const char16_t *data[] = {u"Pelorin, 2018", u"say \"hi\"", u"two\r\nlines", u"plain"};
  ASSERT_EQ(EventLog("dir,name\\a.cpp", 7, data[0], data[1], data[2], data[3]), 1);
  ASSERT_EQ(EventLog("b.cpp", 8, u"\"", u"", u"\n", nullptr), 1);
  WStrCpy(block()->ProductTitle, 250, u"Korvenet \"Pelorin\", Vendrak");
  // Starting a run moves the two events into the last log, which is why they are read from there.
  ASSERT_EQ(StartEventLog(), 1);
  const auto records = ParseCsv(Read("lastlog.csv"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (std::vector<std::string>{"09:05:03.007", "dir,name\\a.cpp", "7", "", "Pelorin, 2018",
                                                  "say \"hi\"", "two\r\nlines", "plain"}));
  EXPECT_EQ(records[1], (std::vector<std::string>{"09:05:03.007", "b.cpp", "8", "", "\"", "", "\n"}));
  const auto run = ParseCsv(Read("log.csv"));
  ASSERT_EQ(run.size(), 7u);
  // Time, file, line, empty debug field, label, title and host kind make seven fields; the comma
  // inside the title must not add an eighth.
  EXPECT_EQ(run[1].size(), 7u);
  EXPECT_EQ(run[1][4], "Host");
  EXPECT_EQ(run[1][5], "Korvenet \"Pelorin\", Vendrak");
  // The first record contains a line break and fills entries 0 and 1, so the second begins at
  // entry 2. It is cut off after an opening quote, because its last field is itself a line feed.
  EXPECT_EQ(Lines("lastlog.csv")[2], "09:05:03.007,b.cpp,8,,\"\"\"\",,\"") << "quotes doubled, only where needed";
}

TEST_F(EventLogTest, SecondStartKeepsTheFirstRunAsTheLastLog) {
  block()->EventLogEnabled = 1;
  ASSERT_EQ(StartEventLog(), 1);
  EXPECT_EQ(EventLog("run.cpp", 1, u"first run", nullptr), 1);
  const std::string first = Read("log.csv");
  ASSERT_EQ(StartEventLog(), 1);
  EXPECT_EQ(EventLog("run.cpp", 2, u"second run", nullptr), 1);
  EXPECT_EQ(Read("lastlog.csv"), first);
  EXPECT_EQ(Read("log.csv").find("first run"), std::string::npos);
  EXPECT_NE(Read("log.csv").find("second run"), std::string::npos);
  // The header, six run lines and one event make eight.
  EXPECT_EQ(Lines("log.csv").size(), 8u);
}

TEST_F(EventLogTest, UnwritableFileGivesMinusOne) {
  block()->EventLogEnabled = 1;
  // The folder in this path does not exist, and writing does not create it.
  WStrCpy(block()->EventLogFile, 512, Utf8ToUtf16(dir_ + "/missing/log.csv").c_str());
  EXPECT_EQ(EventLog("a.cpp", 1, u"x", nullptr), -1);
  EXPECT_EQ(WriteEventLogLine(u"x"), -1);
  // An empty path fails in the same way as one that cannot be opened.
  block()->EventLogFile[0] = 0;
  EXPECT_EQ(EventLog("a.cpp", 1, u"x", nullptr), -1);
}

TEST_F(EventLogTest, FormattedTimeLeadsTheText) {
  EXPECT_EQ(std::u16string(FormatEventLogTime(u"ready")), u"09:05:03.007 - ready");
}

}  // namespace
