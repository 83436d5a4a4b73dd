// Application and editor services of the host stand-in: prompts answered from the queue, the command
// stack, host variables, the command line, documents, scripts (reading bounds, running, exit codes), and
// the editor reactors with per-command undo and redo.
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdJig.h"
#include "platform/vendrak/VdScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

namespace {

// The host keeps its settings, records, answer queue, command stack and open drawing outside the
// test object, so one test could disturb the next. The fixture therefore brings that state to a
// known start before each test, and afterwards takes down what a test may have registered or
// opened.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vdSetCommandLineEcho(false);
    vdClearCommandLineRecord();
    vdClearPromptRecord();
    // A line left in the queue would answer the first prompt of the next test and shift its
    // answers by one.
    vdPromptAnswers().clear();
    vdResetHostVariables();
  }
  void TearDown() override {
    // Tests register their commands in the group TEST, and several handlers capture locals of the
    // test body by reference. Those locals are gone by now, so the commands must not stay
    // callable.
    vdedRegCmds()->removeGroup(u"TEST");
    // The drag angle test relies on starting without a working drawing, where ANGBASE is not
    // found.
    vdDocClose();
    vdSetCommandLineEcho(true);
  }
};

TEST_F(EditorTest, PromptsTakeTheNextLinesAndCancelWhenNoneIsLeft) {
  // Eight lines for nine prompts: each prompt takes one line from the front, so the order here
  // must match the order of the calls below, and the ninth finds the queue empty.
  vdPromptAnswers() = {u"some text", u"  yes ", u"2.5e1", u"1,2", u"3,4,5", u"abc", u"1,2,3,4", u"maybe"};
  std::u16string text, keyword;
  double real = 0;
  VdGePoint3d point;
  EXPECT_EQ(vdGetString(u"Name: ", &text), kVdRtNorm);
  EXPECT_EQ(text, u"some text");
  EXPECT_EQ(vdGetKeyword(u"Sure? ", u"Yes No", &keyword), kVdRtNorm);
  // The answer "  yes " is matched without its blanks and without regard to case, and the keyword
  // comes back as the list spells it.
  EXPECT_EQ(keyword, u"Yes");
  EXPECT_EQ(vdGetReal(u"Size: ", &real), kVdRtNorm);
  EXPECT_EQ(real, 25.0);
  EXPECT_EQ(vdGetPoint(u"Point: ", &point), kVdRtNorm);
  // Two coordinates are enough for a point; z is then 0.
  EXPECT_EQ(point, VdGePoint3d(1, 2, 0));
  EXPECT_EQ(vdGetPoint(u"Point: ", &point), kVdRtNorm);
  EXPECT_EQ(point, VdGePoint3d(3, 4, 5));
  EXPECT_EQ(vdGetReal(u"Size: ", &real), kVdRtError) << "not a number; the line is used up";
  EXPECT_EQ(vdGetPoint(u"Point: ", &point), kVdRtError) << "four coordinates";
  EXPECT_EQ(vdGetKeyword(u"Sure? ", u"Yes No", &keyword), kVdRtError);
  EXPECT_EQ(vdGetString(u"Name: ", &text), kVdRtCan);
  // Refused and cancelled prompts are recorded as well: six answered or cancelled by their own
  // line's value would not reach nine.
  EXPECT_EQ(vdPromptRecord().size(), 9u);
  EXPECT_EQ(vdPromptRecord()[1], u"Sure? ");
}

TEST_F(EditorTest, CommandStackRefusesDuplicatesAndFindsNamesWithoutCase) {
  VdEdCommandStack *stack = vdedRegCmds();
  int runs = 0;
  auto handler = [&runs] {
    ++runs;
    return Vd_eOk;
  };
  EXPECT_EQ(stack->addCommand(u"TEST", u"DOIT", u"MACHEN", kVdCmdModal, handler), Vd_eOk);
  // Only the case of the global name differs here and the local name is new, so the global name
  // alone makes the duplicate.
  EXPECT_EQ(stack->addCommand(u"TEST", u"doit", u"OTHER", kVdCmdModal, handler), Vd_eDuplicateKey);
  // A blank inside a command name is refused, as is a command with nothing to run.
  EXPECT_EQ(stack->addCommand(u"TEST", u"TWO WORDS", u"", kVdCmdModal, handler), Vd_eInvalidInput);
  EXPECT_EQ(stack->addCommand(u"TEST", u"NOHANDLER", u"", kVdCmdModal, nullptr), Vd_eInvalidInput);
  // Three ways to the same command: its global name in another case, the global name after "_",
  // and the local name. Each must lead to the entry whose global name is DOIT.
  for (const char16_t *name : {u"doit", u"_DoIt", u"machen"}) {
    const VdCommand *c = stack->lookupCmd(name);
    ASSERT_NE(c, nullptr) << std::string(name, name + 6).c_str();
    EXPECT_EQ(c->globalName, u"DOIT");
  }
  EXPECT_EQ(stack->lookupCmd(u"_MACHEN"), nullptr) << "a global name only after \"_\"";
  EXPECT_EQ(stack->removeGroup(u"TEST"), Vd_eOk);
  EXPECT_EQ(stack->lookupCmd(u"DOIT"), nullptr);
}

TEST_F(EditorTest, HostVariablesIdentityAndCommandLine) {
  VdHostVariable v;
  ASSERT_EQ(vdGetHostVariable(u"viewsize", &v), Vd_eOk);
  EXPECT_EQ(v.real, 100.0);
  ASSERT_EQ(vdGetHostVariable(u"SCREENSIZE", &v), Vd_eOk);
  EXPECT_EQ(v.point, VdGePoint3d(1000, 800, 0));
  ASSERT_EQ(vdGetHostVariable(u"GRIPSIZE", &v), Vd_eOk);
  EXPECT_EQ(v.integer, 5);
  EXPECT_EQ(vdGetHostVariable(u"NOSUCHVAR", &v), Vd_eKeyNotFound);
  // An integer offered to a variable of type real is refused, not converted, although 3 would be a
  // valid height.
  EXPECT_EQ(vdSetHostVariable(u"VIEWSIZE", VdHostVariable{VdHostVariableType::kInteger, 0, 3, {}, {}}), Vd_eInvalidInput);
  // The view's height divides the pick box and the pixels per unit: a height that is not positive is
  // refused and the view keeps its own.
  for (const double height : {0.0, -5.0, -0.0, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()}) {
    // NaN compares false with everything, so a check written only as "height <= 0" would let it
    // through; infinity passes such a check too. Hence both stand beside zero and the negative
    // height.
    EXPECT_EQ(vdSetHostVariable(u"VIEWSIZE", VdHostVariable{VdHostVariableType::kReal, height, 0, {}, {}}),
              Vd_eInvalidInput) << height;
    // Reading the value back catches a refusal that had already overwritten the old height.
    ASSERT_EQ(vdGetHostVariable(u"VIEWSIZE", &v), Vd_eOk);
    EXPECT_EQ(v.real, 100.0) << height;
  }
  // The bound is zero itself, not some smallest useful height: 0.5 is accepted.
  EXPECT_EQ(vdSetHostVariable(u"VIEWSIZE", VdHostVariable{VdHostVariableType::kReal, 0.5, 0, {}, {}}), Vd_eOk);
  ASSERT_EQ(vdGetHostVariable(u"VIEWSIZE", &v), Vd_eOk);
  EXPECT_EQ(v.real, 0.5);
  vdResetHostVariables();

  EXPECT_EQ(vdHostExecutableName(), u"vendrak.exe");
  EXPECT_NE(std::u16string(vdrxObjectVDXRegistryKey()).find(u"R22.0"), std::u16string::npos);
  vdSetObjectVDXRegistryKey(u"Software\\Other\\R21.0");
  EXPECT_EQ(std::u16string(vdrxObjectVDXRegistryKey()), u"Software\\Other\\R21.0");
  // SetUp does not reset this key, so the test sets an R22.0 key again itself.
  vdSetObjectVDXRegistryKey(u"Software\\Vendrak\\ObjectVDX\\R22.0");

  // Data handed to vdutPrintf as an argument stays data.
  vdutPrintf(u"%ls=%d\n", u"%n%ls", 7);
  // This call takes finished text, not a format: "%d" has no argument here and must arrive as
  // written.
  vdCommandLineText(u"plain %d");
  // Both outputs stand in one record, in order and with no break added between them. The "%n%ls"
  // inside it came in through "%ls" and was not expanded a second time.
  EXPECT_EQ(vdCommandLineRecord(), u"%n%ls=7\nplain %d");
}

// A drag tool that samples one point and one angle from a base point, as the host gives them.
class AngleProbeJig : public VdEdJig {
 public:
  // Both calls read the same answer: each case queues a single line, yet expects a point and an
  // angle from it. With "11,11" the point is (11,11) and the angle from the base (10,10) is pi/4.
  DragStatus sampler() override {
    acquirePoint(point, base);
    acquireAngle(angle, base);
    return kNormal;
  }
  bool update() override { return true; }
  VdDbEntity *entity() const override { return nullptr; }
  // The base lies off the origin so that an angle measured from the wrong place shows: "10,11" is
  // due north of (10,10), but not of (0,0).
  VdGePoint3d base{10, 10, 0}, point;
  double angle = 0.0;
};

// The drawing's angle base and direction are host variables of the working drawing, and the drag driver
// measures angles, typed or from a point, from that base in that sense.
TEST_F(EditorTest, DragAnglesAreMeasuredFromTheDrawingsAngleBaseInItsSense) {
  VdHostVariable v;
  EXPECT_EQ(vdGetHostVariable(u"ANGBASE", &v), Vd_eKeyNotFound) << "no working drawing";
  ASSERT_EQ(vdDocNew(), Vd_eOk);
  const double pi = 3.14159265358979323846;
  // Base and acquired angle are in radians, while a typed angle such as "<90" is in degrees. The
  // angle is the one measured in the drawing's sense; the point is in plain drawing coordinates.
  struct Case {
    const char *name;
    double base;
    int32_t clockwise;
    const char16_t *line;
    double angle;           // acquired
    VdGePoint3d point;      // acquired
  };
  // The angle is the point's direction less the base, negated when clockwise. For the last case,
  // south is -pi/2; less the base pi that is -3pi/2, negated 3pi/2, which is reported as -pi/2. A
  // typed angle goes the other way: clockwise "<90" turns to -90 degrees and lands one unit south,
  // at (10,9).
  const Case cases[] = {
      {"plain, a point north-east", 0.0, 0, u"11,11", pi / 4, {11, 11, 0}},
      {"plain, typed", 0.0, 0, u"<90", pi / 2, {10, 11, 0}},
      {"base north, a point due east", pi / 2, 0, u"11,10", -pi / 2, {11, 10, 0}},
      {"base north, typed 0 points north", pi / 2, 0, u"<0", 0.0, {10, 11, 0}},
      {"clockwise, a point due north", 0.0, 1, u"10,11", -pi / 2, {10, 11, 0}},
      {"clockwise, typed 90 points south", 0.0, 1, u"<90", pi / 2, {10, 9, 0}},
      {"base west, clockwise, a point due south", pi, 1, u"10,9", -pi / 2, {10, 9, 0}},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(vdSetHostVariable(u"ANGBASE", VdHostVariable{VdHostVariableType::kReal, c.base, 0, {}, {}}), Vd_eOk);
    ASSERT_EQ(vdSetHostVariable(u"ANGDIR", VdHostVariable{VdHostVariableType::kInteger, 0.0, c.clockwise, {}, {}}),
              Vd_eOk);
    ASSERT_EQ(vdGetHostVariable(u"angbase", &v), Vd_eOk);
    EXPECT_EQ(v.real, c.base) << c.name;
    ASSERT_EQ(vdGetHostVariable(u"ANGDIR", &v), Vd_eOk);
    EXPECT_EQ(v.integer, c.clockwise) << c.name;
    AngleProbeJig jig;
    // One line per case, with a fresh jig, so no value of the case before can pass for a result.
    vdPromptAnswers() = {c.line};
    EXPECT_EQ(jig.drag(), VdEdJig::kNormal) << c.name;
    EXPECT_NEAR(jig.angle, c.angle, 1e-12) << c.name;
    EXPECT_NEAR(jig.point.x, c.point.x, 1e-12) << c.name;
    EXPECT_NEAR(jig.point.y, c.point.y, 1e-12) << c.name;
  }
  // The last case left base west and clockwise behind. Finding both in the database shows that the
  // host variables write to the drawing itself.
  EXPECT_EQ(vdDocDatabase()->angbase(), pi);
  EXPECT_TRUE(vdDocDatabase()->angdir());
  EXPECT_EQ(vdSetHostVariable(u"ANGBASE", VdHostVariable{VdHostVariableType::kInteger, 0.0, 1, {}, {}}),
            Vd_eInvalidInput);
}

TEST_F(EditorTest, NewAndOpenReplaceTheWorkingDatabase) {
  ASSERT_EQ(vdDocNew(), Vd_eOk);
  VdDbDatabase *first = vdDocDatabase();
  EXPECT_EQ(vdbWorkingDatabase(), first);
  // The process id in the folder name keeps test programs running at the same time out of each
  // other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("vdeditor_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::u16string dwg = (dir / "a.vdwg").u16string(), dxf = (dir / "a.dxf").u16string();
  ASSERT_EQ(first->saveAs(dwg.c_str()), Vd_eOk);
  ASSERT_EQ(first->dxfOut(dxf.c_str()), Vd_eOk);
  // The same drawing is opened once from each format, so both readers must set the file name and
  // the working database. The pointer taken from the first drawing is not used from here on, since
  // opening replaces that drawing.
  for (const std::u16string &path : {dwg, dxf}) {
    ASSERT_EQ(vdDocOpen(path.c_str()), Vd_eOk);
    EXPECT_EQ(vdDocFileName(), path);
    EXPECT_EQ(vdbWorkingDatabase(), vdDocDatabase());
  }
  VdDbDatabase *opened = vdDocDatabase();
  EXPECT_EQ(vdDocOpen((dir / "missing.dxf").u16string().c_str()), Vd_eFileAccess);
  EXPECT_EQ(vdDocDatabase(), opened) << "a failed open keeps the current drawing";
  EXPECT_EQ(vdbWorkingDatabase(), opened);
  vdDocClose();
  EXPECT_EQ(vdbWorkingDatabase(), nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(EditorTest, ScriptsAreReadWithBounds) {
  std::vector<std::u16string> lines;
  std::u16string error;
  // CR LF, a lone LF and a lone CR each end one line. Lines starting with ";" vanish, even the
  // last one without a line end, but the empty line stays, and "file name" keeps its blank.
  ASSERT_EQ(vdScriptRead("; comment\r\nNEW\r\n\nOPEN\rfile name\n;x", &lines, &error), Vd_eOk);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"NEW", u"", u"OPEN", u"file name"}));
  // The second text needs its explicit length 3; without it the string would end before the NUL
  // and be valid.
  const std::string bad[] = {
      std::string("A\xff\n"),              // not UTF-8
      std::string("A\0B", 3),              // a NUL
      std::string(kVdScriptMaxLine + 1, 'x'),  // a line too long
  };
  for (const std::string &text : bad) {
    EXPECT_EQ(vdScriptRead(text, &lines, &error), Vd_eInvalidInput);
    // The good read above filled this vector, so finding it empty shows that a refused script
    // leaves no lines of an earlier one behind.
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(error.empty());
  }
  // The limit is inclusive: exactly kVdScriptMaxLine characters pass, one more was refused above.
  EXPECT_EQ(vdScriptRead(std::string(kVdScriptMaxLine, 'x'), &lines, &error), Vd_eOk);
  // These three bytes are valid UTF-8 for U+FFFD. A reader that took that character as its sign of
  // a decoding error would refuse them wrongly.
  EXPECT_EQ(vdScriptRead("\xef\xbf\xbd", &lines, &error), Vd_eOk) << "a replacement character written as such";
}

TEST_F(EditorTest, ScriptRunsCommandsWithTheirAnswersAndEndsWithItsCode) {
  std::vector<std::u16string> seen;
  vdedRegCmds()->addCommand(u"TEST", u"ASK", u"", kVdCmdModal, [&seen] {
    std::u16string a;
    if (vdGetString(u"Answer: ", &a) != kVdRtNorm) return Vd_eInvalidInput;
    seen.push_back(a);
    return Vd_eOk;
  });
  vdedRegCmds()->addCommand(u"TEST", u"STOP", u"", kVdCmdModal, [] {
    vdScriptQuit();
    return Vd_eOk;
  });
  // The first ASK takes "one", the empty line between commands is passed over, and "ask" takes the
  // next line, "ASK", as its answer. STOP then quits with code 0, so the last two lines do not
  // run.
  EXPECT_EQ(vdScriptRun({u"ASK", u"one", u"", u"ask", u"ASK", u"STOP", u"ASK", u"never"}), 0);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"one", u"ASK"})) << "the line after a command answers it";
  // The lines after STOP must not stay in the queue, where a later prompt would take them as
  // answers.
  EXPECT_TRUE(vdPromptAnswers().empty());

  seen.clear();
  EXPECT_EQ(vdScriptRun({u"ASK"}), 2) << "no answer left: the command is cancelled";
  vdClearCommandLineRecord();
  EXPECT_EQ(vdScriptRun({u"ASK", u"x", u"%s%n BOGUS", u"ASK", u"y"}), 2);
  // The unknown name is reported as data: its "%s%n" appears unchanged.
  EXPECT_EQ(vdCommandLineRecord(), u"Unknown command \"%s%n BOGUS\".\n");
  EXPECT_EQ(seen, std::vector<std::u16string>{u"x"}) << "nothing runs after the unknown command";
}

// Esc ("*CANCEL*", blanks around it or not) is a cancel at every prompt of the host, never a text, a
// number, a point, a keyword or a pick, and no refused answer.
TEST_F(EditorTest, EscIsACancelAtEveryPrompt) {
  vdDocNew();
  // The results are thrown away, as only the status matters. The first keyword case lists *CANCEL*
  // among its own keywords to show that the cancel still wins.
  struct Case {
    const char *prompt;
    std::function<int32_t()> ask;
  } cases[] = {
      {"string", [] { std::u16string t; return vdGetString(u"", &t); }},
      {"keyword", [] { std::u16string t; return vdGetKeyword(u"", u"Yes No *CANCEL*", &t); }},
      {"real", [] { double r = 0; return vdGetReal(u"", &r); }},
      {"point", [] { VdGePoint3d p; return vdGetPoint(u"", &p); }},
      {"text", [] { char16_t t[16]; return vdedGetString(1, u"", t, 16); }},
      {"point or keyword", [] { VdGePoint3d p; return vdedGetPoint(nullptr, u"", &p); }},
      {"keyword of a list", [] { char16_t t[16]; vdedInitGet(0, u"Yes No"); return vdedGetKword(u"", t, 16); }},
      {"entity pick", [] { VdDbObjectId id; return vdedEntSel(u"", &id, nullptr); }},
  };
  for (const Case &c : cases) {
    for (const char16_t *answer : {u"*CANCEL*", u"  *CANCEL* "}) {
      // The outcome of a prompt is kept until it is reset, so without this the cancel of the case
      // before would satisfy the check below.
      vdResetPromptOutcome();
      vdPromptAnswers() = {answer, u"next"};
      EXPECT_EQ(c.ask(), kVdRtCan) << c.prompt;
      EXPECT_TRUE(vdPromptCancelAnswered()) << c.prompt;
      EXPECT_FALSE(vdPromptAnswerRefused(nullptr)) << c.prompt;
      // The cancel uses up exactly one line; "next" is left for whatever asks next.
      EXPECT_EQ(vdPromptAnswers(), std::deque<std::u16string>{u"next"}) << c.prompt;
    }
  }
  EXPECT_EQ(vdCommandLineRecord(), u"");
}

// A command that goes on after an answer the host refused, or after the script ran out, has not done what
// the script meant: the run stops there with 2, the refusal or the prompt said. What a command run from
// inside another meets belongs to that call, which its caller judges.
TEST_F(EditorTest, ScriptStopsAtARefusedAnswerAndAtItsEndWhateverTheCommandMadeOfThem) {
  int32_t asked = 0;
  // GOON ignores what the prompt returned and reports success, so the script can only learn of a
  // refused or absent answer from the prompt's own outcome.
  vdedRegCmds()->addCommand(u"TEST", u"GOON", u"", kVdCmdModal, [&asked] {
    ++asked;
    VdGePoint3d point;
    vdedGetPoint(nullptr, u"Where [Left/Right]: ", &point);
    return Vd_eOk;
  });
  // The first inner GOON gets no answer and the second a bad one, yet both calls give kVdRtNorm
  // because GOON reports success. OUTER then succeeds, and the script must go on to the GOON after
  // it.
  vdedRegCmds()->addCommand(u"TEST", u"OUTER", u"", kVdCmdModal, [] {
    return vdedCommandS({u"GOON"}) == kVdRtNorm && vdedCommandS({u"GOON", u"zz"}) == kVdRtNorm ? Vd_eOk
                                                                                                 : Vd_eInvalidInput;
  });
  // Succeeds only when the next line is one for this dialog, such as "@choose 1"; any other line
  // there makes the command fail.
  vdedRegCmds()->addCommand(u"TEST", u"DIALOG", u"", kVdCmdModal, [] {
    char16_t values[16];
    return vdScriptTakeDialogLine(u"Choose", values, 16) == 1 ? Vd_eOk : Vd_eInvalidInput;
  });
  vdedRegCmds()->addCommand(u"TEST", u"REFUSE", u"", kVdCmdModal, [] {
    char16_t values[16];
    vdScriptTakeDialogLine(u"MsgBox", values, 16);  // tells why, and its OK needs no line
    return Vd_eInvalidInput;
  });
  // In the second case "zz" stops the run before the next GOON, so the count is 1. In the fourth,
  // two inner calls and one from the script make 3. The messages name a prompt without its keyword
  // list and colon: "Where", not "Where [Left/Right]: ".
  struct Case {
    std::vector<std::u16string> lines;
    int32_t code, asked;
    std::u16string said;
  } cases[] = {
      {{u"GOON", u"1,2", u"GOON", u"3,4"}, 0, 2, u""},
      {{u"GOON", u"zz", u"GOON", u"3,4"}, 2, 1, u"\"zz\" is not a point.\n"},
      {{u"GOON", u"1,2", u"GOON"}, 2, 2, u"The script ended while GOON was still asking \"Where\".\n"},
      {{u"OUTER", u"GOON", u"1,2"}, 0, 3, u"\"zz\" is not a point.\n"},
      {{u"DIALOG", u"@choose 1", u"DIALOG"}, 2, 0, u"The script ended while DIALOG was still asking \"@Choose\".\n"},
      {{u"DIALOG", u"GOON", u"1,2"}, 2, 0, u""},
      {{u"REFUSE"}, 2, 0, u""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    // The handler was registered once and counts into this variable by reference, so each case has
    // to start it from zero.
    asked = 0;
    vdClearCommandLineRecord();
    EXPECT_EQ(vdScriptRun(c.lines), c.code) << "case " << i;
    EXPECT_EQ(asked, c.asked) << "case " << i;
    EXPECT_EQ(vdCommandLineRecord(), c.said) << "case " << i;
  }
}

// Records every notification; the one named leaving removes the reactor given it while it is told.
class RecordingReactor : public VdEditorReactor {
 public:
  std::vector<std::u16string> heard;
  // Not owned. While set, that reactor is taken off the editor in the middle of a notification, so
  // the editor's list changes while it is being told.
  VdEditorReactor *removeOnEnd = nullptr;
  void commandWillStart(const char16_t *name) override { heard.push_back(u"start " + std::u16string(name)); }
  void commandEnded(const char16_t *name) override {
    heard.push_back(u"ended " + std::u16string(name));
    if (removeOnEnd) vdrxSysRegistryEditor(u"VdEditor")->removeReactor(removeOnEnd);
  }
  void commandCancelled(const char16_t *name) override { heard.push_back(u"cancelled " + std::u16string(name)); }
  void commandFailed(const char16_t *name) override { heard.push_back(u"failed " + std::u16string(name)); }
};

TEST_F(EditorTest, ReactorsHearEveryCommandWithItsOutcomeAndUndoAndRedoFollowTheCommands) {
  vdDocNew();
  VdDbObjectId made;
  vdedRegCmds()->addCommand(u"TEST", u"make", u"", kVdCmdModal, [&made] {
    char16_t a[16];
    // A cancelled prompt and the answer "bad" give the same status, so the editor cannot tell a
    // cancelled command from a failed one by the return value alone.
    if (vdedGetString(1, u"Answer: ", a, 16) != kVdRtNorm) return Vd_eInvalidInput;
    if (std::u16string(a) == u"bad") return Vd_eInvalidInput;
    VdDbBlockTableRecord *space = nullptr;
    if (vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite) != Vd_eOk) return Vd_eNotApplicable;
    auto *line = new VdDbLine(VdGePoint3d(0, 0, 0), VdGePoint3d(1, 0, 0));
    line->setDatabaseDefaults(vdDocDatabase());
    // The id received here outlives the command; undo and redo are later judged by whether it can
    // be opened.
    space->appendVdDbEntity(made, line);
    line->close();
    space->close();
    return Vd_eOk;
  });
  RecordingReactor first, second;
  VdEditor *editor = vdrxSysRegistryEditor(u"VdEditor");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(vdrxSysRegistryEditor(u"VdDocManager"), nullptr);
  // The order of registration matters: first is told before second, so it can remove second before
  // "ended" reaches it.
  ASSERT_EQ(editor->addReactor(&first), Vd_eOk);
  EXPECT_EQ(editor->addReactor(&first), Vd_eDuplicateKey);
  ASSERT_EQ(editor->addReactor(&second), Vd_eOk);
  first.removeOnEnd = &second;

  EXPECT_EQ(vdScriptRun({u"MAKE", u"x"}), 0);
  EXPECT_EQ(first.heard, (std::vector<std::u16string>{u"start MAKE", u"ended MAKE"}));
  EXPECT_EQ(second.heard, std::vector<std::u16string>{u"start MAKE"}) << "removed before its turn came";
  first.removeOnEnd = nullptr;
  first.heard.clear();
  EXPECT_EQ(vdScriptRun({u"make"}), 2);
  EXPECT_EQ(vdScriptRun({u"make", u"*CANCEL*"}), 2);
  EXPECT_EQ(vdScriptRun({u"make", u"bad"}), 2);
  // No answer left and Esc both count as cancelled, and only "bad" as failed. Names arrive in
  // capitals although the command was registered and called as "make".
  EXPECT_EQ(first.heard, (std::vector<std::u16string>{u"start MAKE", u"cancelled MAKE", u"start MAKE",
                                                       u"cancelled MAKE", u"start MAKE", u"failed MAKE"}));

  // Asks whether the line made by MAKE is still in the drawing: after an undo its id no longer
  // opens.
  auto live = [&made] {
    VdDbObject *object = nullptr;
    if (vdbOpenObject(object, made, VdOpenMode::kForRead) != Vd_eOk) return false;
    object->close();
    return true;
  };
  ASSERT_TRUE(live());
  // One undo takes back the line of the first run, although three unsuccessful commands ran since:
  // they left no step of their own.
  EXPECT_EQ(vdDocUndo(), Vd_eOk);
  EXPECT_FALSE(live());
  EXPECT_EQ(vdDocRedo(), Vd_eOk);
  EXPECT_TRUE(live());
  // An empty redo list gives the same status as an empty undo list.
  EXPECT_EQ(vdDocRedo(), Vd_eNothingToUndo);
  EXPECT_EQ(vdDocUndo(), Vd_eOk);
  EXPECT_EQ(vdScriptRun({u"MAKE", u"y"}), 0);
  EXPECT_EQ(vdDocRedo(), Vd_eNothingToUndo) << "a new command ends what could be redone";
  // The reactor is a local of this test and must leave the editor before it is destroyed; second
  // was removed during the first run.
  editor->removeReactor(&first);
}

// A pick at a point finds an arc only along its own sweep, whichever way it was recorded and wherever it
// lies; a full circle is found all round. The pick box is 3 pixels: 0.375 at the default view.
TEST_F(EditorTest, APickFindsAnArcOnlyAlongItsSweep) {
  constexpr double kPi = 3.14159265358979323846;
  struct Case {
    double start, end;  // anticlockwise, radians
    double pickAngle;   // where the pick lies on the circle
    double radialMiss;  // how far off the circle
    bool found;
  };
  // The default view is 100 units high on 800 pixels, so 3 pixels are 0.375 units: a miss of 0.3
  // is found, 0.5 is not. At radius 10, the pick at -0.02 lies 0.2 beyond the arc's start and
  // still counts. An arc from 1.5 pi to pi/2 runs through angle 0, not through pi.
  const Case cases[] = {
      {0.0, kPi / 2, kPi / 4, 0.0, true},           {0.0, kPi / 2, kPi / 4, 0.3, true},
      {0.0, kPi / 2, kPi / 4, 0.5, false},          {0.0, kPi / 2, kPi, 0.0, false},
      {0.0, kPi / 2, -kPi / 2, 0.0, false},         {0.0, kPi / 2, -0.02, 0.0, true},  // past the end, within the box
      {1.5 * kPi, kPi / 2, 0.0, 0.0, true},        {1.5 * kPi, kPi / 2, kPi, 0.0, false},
      {kPi / 2, 1.5 * kPi, kPi, 0.0, true},        {kPi / 2, 1.5 * kPi, 0.0, 0.0, false},
      {0.1, 0.1 + 1.9 * kPi, -0.05 * kPi, 0.0, false}, {0.1, 0.1 + 1.9 * kPi, kPi, 0.0, true},
  };
  const double radius = 10.0;
  // The second centre lies millions of units out, where coordinates have fewer digits left for the
  // small differences that decide the sweep.
  for (const VdGePoint3d centre : {VdGePoint3d(0, 0, 0), VdGePoint3d(-2.0e6, 3.0e6, 0)}) {
    for (const Case &c : cases) {
      // A new drawing for each case leaves one arc to find, so the count alone gives the answer.
      ASSERT_EQ(vdDocNew(), Vd_eOk);
      VdDbBlockTableRecord *space = nullptr;
      ASSERT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
      auto *arc = new VdDbArc(centre, radius, c.start, c.end);
      arc->setDatabaseDefaults(vdDocDatabase());
      VdDbObjectId id;
      ASSERT_EQ(space->appendVdDbEntity(id, arc), Vd_eOk);
      arc->close();
      space->close();
      const double r = radius + c.radialMiss;
      const VdGePoint3d pick(centre.x + r * std::cos(c.pickAngle), centre.y + r * std::sin(c.pickAngle), 0);
      EXPECT_EQ(vdSelectAtPoint(pick).size(), c.found ? 1u : 0u)
          << "arc " << c.start << ".." << c.end << " picked at " << c.pickAngle << " off by " << c.radialMiss
          << " round " << centre.x;
    }
    ASSERT_EQ(vdDocNew(), Vd_eOk);
    VdDbBlockTableRecord *space = nullptr;
    ASSERT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *circle = new VdDbCircle(centre, radius);
    circle->setDatabaseDefaults(vdDocDatabase());
    VdDbObjectId id;
    ASSERT_EQ(space->appendVdDbEntity(id, circle), Vd_eOk);
    circle->close();
    space->close();
    for (double angle : {0.0, 2.0, -2.5}) {
      const VdGePoint3d pick(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), 0);
      EXPECT_EQ(vdSelectAtPoint(pick).size(), 1u) << "circle picked at " << angle;
    }
  }
}

// Random arcs at every start angle, sweep, radius and far-off centre, picked on their circle at a random
// angle: found exactly when the angle lies in the arc's own sweep (from its start and end angles, not from
// the three points the pick reads), away from the ends by more than the pick box.
TEST_F(EditorTest, RandomArcsArePickedOnlyWithinTheirSweep) {
  constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
  constexpr double kBox = 0.375;
  // The fixed seed repeats the same sequence on each run, so a failing arc can be met again.
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int32_t checked = 0;
  for (int32_t k = 0; k < 300; ++k) {
    const double radius = std::pow(10.0, 0.5 + 3.0 * unit(random));  // about 3 m to 3 km
    const VdGePoint3d centre((unit(random) - 0.5) * 2e7, (unit(random) - 0.5) * 2e7, 0);
    // The sweep stays between 0.05 and 2 pi - 0.05, so neither the arc nor its gap shrinks to
    // nothing. The end angle below may pass 2 pi.
    const double start = kTwoPi * unit(random), sweep = 0.05 + (kTwoPi - 0.1) * unit(random);
    const double pick = kTwoPi * unit(random);
    double along = std::fmod(pick - start, kTwoPi);
    // fmod keeps the sign of its first argument. With start 5 and pick 1 it gives -4, which
    // becomes about 2.28, the anticlockwise way from start to pick.
    if (along < 0.0) along += kTwoPi;
    const double fromStart = std::min(along, kTwoPi - along) * radius;
    // Distance along the circle to the arc's end, the shorter way round. With along 0.1 and sweep
    // 6 the difference is 5.9, but the other way is only about 0.38 radians.
    const double fromEnd = std::min(std::fabs(along - sweep), kTwoPi - std::fabs(along - sweep)) * radius;
    // Picks within 1.5 units of an end are skipped, since the box could reach the arc from outside
    // its sweep. For the rest, comparing along with sweep settles the expected result.
    if (std::min(fromStart, fromEnd) < 4.0 * kBox) continue;  // too near an end to call
    ASSERT_EQ(vdDocNew(), Vd_eOk);
    VdDbBlockTableRecord *space = nullptr;
    ASSERT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *arc = new VdDbArc(centre, radius, start, start + sweep);
    arc->setDatabaseDefaults(vdDocDatabase());
    VdDbObjectId id;
    ASSERT_EQ(space->appendVdDbEntity(id, arc), Vd_eOk);
    arc->close();
    space->close();
    const VdGePoint3d at(centre.x + radius * std::cos(pick), centre.y + radius * std::sin(pick), 0);
    EXPECT_EQ(vdSelectAtPoint(at).size(), along <= sweep ? 1u : 0u)
        << "start " << start << " sweep " << sweep << " pick " << pick << " radius " << radius;
    ++checked;
  }
  // Guards against the skip above dropping so many of the 300 tries that the test passes while
  // checking little.
  EXPECT_GT(checked, 200);
}

}  // namespace
