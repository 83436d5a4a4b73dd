// The stand-in host programs run scripts: a whole session through vdcoreconsole (its SVG parsed as XML,
// its DXF audited by an independent reader), unknown commands and bad scripts, a module that refuses to
// load, and the order of closing drawings and unloading modules. Also the loader on its own.
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"
#include "tests/vendrak/DxfCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun Execute(const std::string &command) {
  ProgramRun run;
  FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HostProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vdhost_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs program with a script (lines joined) from the built modules' folder (or another).
  ProgramRun RunScript(const std::string &program, const std::string &script, const std::string &modules = OSTR_BIN_DIR) {
    const fs::path file = folder_ / "script.scr";
    std::ofstream(file) << script;
    return Execute("cd '" + folder_.string() + "' && OSTR_FOLDER_ROOT='" + folder_.string() + "' '" +
                   std::string(OSTR_BIN_DIR) + "/" + program + "' --modules '" + modules + "' --script '" +
                   file.string() + "'");
  }

  // A drawing with a few host kinds, a text that looks like markup, and a coloured layer.
  fs::path MakeDrawing() {
    VdDbDatabase db;
    VdDbBlockTableRecord *space = nullptr;
    EXPECT_EQ(vdbOpenObject(space, db.modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *text = new VdDbText();
    text->setPosition({1, 2, 0});
    text->setTextString(u"a<b & \"c\">");
    auto *poly = new VdDbPolyline();
    poly->setVertices({{0, 0, 0, 0, 0}, {10, 0, 0.5, 0, 0}, {10, 10, 0, 0, 0}});
    auto *hatch = new VdDbHatch();
    hatch->appendLoop(VdHatchLoop{{{0, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {3, 3, 0, 0, 0}}});
    for (VdDbEntity *e : std::initializer_list<VdDbEntity *>{new VdDbLine({0, 0, 0}, {20, 5, 0}),
                                                             new VdDbCircle({5, 5, 0}, 2.5),
                                                             new VdDbArc({0, 0, 0}, 4, 0.5, 2.5), poly, text, hatch}) {
      e->setDatabaseDefaults(&db);
      e->setColorIndex(30);
      VdDbObjectId id;
      EXPECT_EQ(space->appendVdDbEntity(id, e), Vd_eOk);
      e->close();
    }
    space->close();
    const fs::path path = folder_ / "input.vdwg";
    EXPECT_EQ(db.saveAs(path.u16string().c_str()), Vd_eOk);
    return path;
  }
  fs::path folder_;
};

// Every case starts the host programs, which take seconds each under the sanitizers and many more on a busy
// machine: the cases run as four suites, each a test entry of its own (whole sessions, drawings saved and
// listed, the scripts that fail, the module folder).
class HostDrawingTest : public HostProgramTest {};
class HostScriptTest : public HostProgramTest {};
class HostModuleFolderTest : public HostProgramTest {};

TEST_F(HostProgramTest, ConsoleRunsAWholeSession) {
  const fs::path input = MakeDrawing();
  const fs::path f = folder_;
  const std::string script = "; the whole session\nOPEN\n" + input.string() + "\nSVGOUT\n" + (f / "a.svg").string() +
                             "\nSVGOUT\n" + (f / "b.svg").string() + "\nLIST\nNEW\nSAVEAS\n" + (f / "new.vdwg").string() +
                             "\nOPEN\n" + input.string() + "\nSAVEAS\n" + (f / "saved.vdwg").string() + "\nDXFOUT\n" +
                             (f / "out.dxf").string() + "\nOPEN\n" + (f / "saved.vdwg").string() +
                             "\nLIST\nQUIT\nNOSUCHCOMMAND\n";
  const ProgramRun run = RunScript("vdcoreconsole", script);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string &out = run.output;
  EXPECT_NE(out.find("Wrote SVG"), std::string::npos) << out;
  EXPECT_EQ(out.find("Unknown command"), std::string::npos) << "QUIT ends the run";
  // LIST twice: the drawing read back lists the same as the original.
  const size_t firstList = out.find("Class: VdDbLine"), secondList = out.rfind("Class: VdDbLine");
  ASSERT_NE(firstList, std::string::npos) << out;
  EXPECT_NE(firstList, secondList);
  EXPECT_NE(out.find("6 objects in model space."), std::string::npos);
  // The drawing closes before the modules get their unload messages.
  const size_t closed = out.find("Drawing closed."), shutDown = out.find("engine shut down: CLAY gone flag 1");
  ASSERT_NE(closed, std::string::npos) << out;
  ASSERT_NE(shutDown, std::string::npos) << out;
  EXPECT_LT(closed, shutDown);

  const std::string svg = ReadFile(f / "a.svg");
  EXPECT_EQ(svg, ReadFile(f / "b.svg")) << "the same drawing gives the same bytes";
  EXPECT_NE(svg.find("a&lt;b &amp; &quot;c&quot;&gt;"), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke=\"#ff7f00\""), std::string::npos) << "colour index 30 through the palette";
  const ProgramRun xml = Execute("/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                          "print(len(list(r)))\" '" + (f / "a.svg").string() + "'");
  ASSERT_EQ(xml.status, 0) << xml.output;
  EXPECT_EQ(xml.output, "7\n") << "line, circle, arc, the polyline as a straight run and a bulged arc, text, hatch";

  const std::string python = PythonWithEzdxf();
  if (python.empty()) GTEST_SKIP() << "python3 with ezdxf is not installed";
  std::ofstream(f / "expected.txt") << "audit\ncount LINE 1\ncount TEXT 1\ncount HATCH 1\ncount LWPOLYLINE 1\n";
  const ProgramRun audit = Execute(python + " '" + DxfChecker().string() + "' '" + (f / "out.dxf").string() + "' '" +
                            (f / "expected.txt").string() + "'");
  EXPECT_EQ(audit.status, 0) << audit.output;
}

// LINE and CIRCLE draw into the open drawing from the script's answers; a bad answer adds nothing and
// ends the script as any failing command does.
TEST_F(HostProgramTest, ScriptDrawsLinesAndCircles) {
  const fs::path f = folder_;
  const std::string script = "NEW\nLINE\n0,0\n20,5\nCIRCLE\n-1e6,2e6,0\n2.5\nSAVEAS\n" + (f / "a.vdwg").string() +
                             "\nOPEN\n" + (f / "a.vdwg").string() + "\nLIST\nCIRCLE\n5,5\n-1\nLIST\nQUIT\n";
  const ProgramRun run = RunScript("vdcoreconsole", script);
  const std::string &out = run.output;
  EXPECT_NE(run.status, 0) << out;
  EXPECT_NE(out.find("Line added."), std::string::npos) << out;
  EXPECT_NE(out.find("Circle added."), std::string::npos) << out;
  EXPECT_NE(out.find("Class: VdDbLine"), std::string::npos) << out;
  EXPECT_NE(out.find("Class: VdDbCircle"), std::string::npos) << out;
  EXPECT_NE(out.find("2 objects in model space."), std::string::npos) << out;
  EXPECT_NE(out.find("\n\"-1\" is not a positive number (CIRCLE: \"Radius\").\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("3 objects in model space."), std::string::npos) << out;
}

// LIST counts what the drawing holds: a path played by the animation command without keeping its
// bodies, which the command erases at the end (their ids stay in the model space for undo), leaves the
// path alone in the drawing, and LIST says one object.
TEST_F(HostDrawingTest, ListCountsNoErasedObject) {
  const ProgramRun library = Execute("cd '" + folder_.string() + "' && '" + std::string(OSTR_BIN_DIR) +
                                     "/drive_library' DriveLibrary.osl");
  ASSERT_EQ(library.status, 0) << library.output;
  const std::string script =
      "NEW\nquroDriveAuto\n@SelectVehicle DriveLibrary.osl Tractor with semitrailer\n0,0\n<0\n~12,0\n25,0\n"
      "~35,2\n45,8\n\nSELECT\n#last\nquroAnimate\n"
      "@ShowAnimationDialog frames=4 keep=0 camera=tracking along=30 lateral=10 height=15 lens=35\nLIST\nQUIT\n";
  const ProgramRun run = RunScript("vendrak", script);
  const std::string &out = run.output;
  ASSERT_EQ(run.status, 0) << out;
  EXPECT_NE(out.find("Class: ostrPathData"), std::string::npos) << out;
  EXPECT_NE(out.find("\n1 objects in model space."), std::string::npos) << out;
}

// A new drawing asked for its settings keeps them through save and open in both forms: the drawing
// read back saves to the same bytes, and an independent reader finds the settings object in the DXF.
TEST_F(HostDrawingTest, DrawingSettingsSurviveSaveAndOpenInBothForms) {
  const fs::path f = folder_;
  const std::string script = "NEW\nTESTSETTINGS\nSAVEAS\n" + (f / "a.vdwg").string() + "\nOPEN\n" +
                             (f / "a.vdwg").string() + "\nSAVEAS\n" + (f / "b.vdwg").string() + "\nDXFOUT\n" +
                             (f / "a.dxf").string() + "\nOPEN\n" + (f / "a.dxf").string() + "\nTESTSETTINGS\nSAVEAS\n" +
                             (f / "c.vdwg").string() + "\nDXFOUT\n" + (f / "b.dxf").string() + "\n";
  const ProgramRun run = RunScript("vdcoreconsole", script);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string first = ReadFile(f / "a.vdwg");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, ReadFile(f / "b.vdwg")) << "opened and saved again: identical bytes";
  EXPECT_EQ(first, ReadFile(f / "c.vdwg")) << "through DXF and back";
  EXPECT_EQ(ReadFile(f / "a.dxf"), ReadFile(f / "b.dxf"));

  const std::string python = PythonWithEzdxf();
  if (python.empty()) GTEST_SKIP() << "python3 with ezdxf is not installed";
  const ProgramRun check = Execute(
      python + " -c \"import sys, ezdxf; d = ezdxf.readfile(sys.argv[1]); s = d.rootdict['MLB_PELORIN_DATA']; "
               "print(s.dxftype(), [(k, v.dxftype()) for k, v in s.items()], len(d.audit().errors))\" '" +
      (f / "a.dxf").string() + "'");
  ASSERT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "DICTIONARY [('DrawingSettings', 'PelorinSettings')] 0\n");
}

TEST_F(HostScriptTest, UnknownOrFailingCommandsAndBadScriptsEndWithCodeTwo) {
  struct Case {
    std::string script, message;
  } cases[] = {
      {"NEW\nFROBNICATE\nQUIT\n", "Unknown command \"FROBNICATE\"."},
      {"NEW\nOPEN\n" + (folder_ / "missing.vdwg").string() + "\n", "Cannot open"},
      {"SAVEAS\nx.vdwg\n", "No drawing is open."},
      {"NEW\nSAVEAS\n", "*Cancel*"},
      {"NEW\n%n%s%ls\n", "Unknown command \"%n%s%ls\"."},
      {std::string("NEW\n\xff\n"), "does not read"},
  };
  for (const Case &c : cases) {
    const ProgramRun run = RunScript("vdcoreconsole", c.script);
    EXPECT_EQ(run.status, 2) << c.script << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  const ProgramRun full = RunScript("vendrak", "NEW\nBOGUS\n");
  EXPECT_EQ(full.status, 2) << full.output;
  EXPECT_NE(full.output.find("ostc220_VRX.vrx: initialisation reply 0"), std::string::npos) << full.output;
  EXPECT_NE(full.output.find("ostc220_VRX.vrx: unload message sent"), std::string::npos);
}

// Inputs a user gets wrong are said as what they are: a script saved with a byte-order mark runs, an
// empty one says so, a missing one is named, an unknown vehicle library or vehicle is said by the vehicle
// choice, an unreadable pick by the host before the command's own line, and an animation with nothing
// selected says what is missing. A command that could not do its work (the drive without its start or its
// vehicle, the animation without a path) fails the run there: the line after it is not run. A module folder
// without the host's modules names each module and fails the run. "<script>" in a case stands for the
// script's path; a case without a script runs the program on a script file that is not there.
struct SaidInput {
  const char *name, *program;
  bool hasScript;
  std::string script;
  int status;
  std::string said;
  const char *modules = OSTR_BIN_DIR;  // the module folder
};

const std::string kDrive = "NEW\nquroDriveAuto\n@SelectVehicle ";
// The tractor with semitrailer placed at the origin heading east; then driven along a bend and ended.
const std::string kPlaced = kDrive + "DriveLibrary.osl Tractor with semitrailer\n0,0\n<0\n";
const std::string kDriven = kPlaced + "25,0\n45,8\n\n";
// A parking row of the built-in standard begun: its kerb's points follow.
const std::string kRow = "NEW\nquroNewParkingRow\n@ParkingLayoutExplorer 1\n";
const SaidInput kSaidInputs[] = {
    {"MarkedConsole", "vdcoreconsole", true, "\xEF\xBB\xBFNEW\r\nQUIT\r\n", 0, "\nNew drawing.\nDrawing closed.\n"},
    {"MarkedFullHost", "vendrak", true, "\xEF\xBB\xBFNEW\nQUIT\n", 0, "\nNew drawing.\nDrawing closed.\n"},
    {"Empty", "vdcoreconsole", true, "", 0, "\nThe script \"<script>\" holds no commands.\n"},
    {"CommentsAlone", "vendrak", true, "; nothing\n", 0, "\nThe script \"<script>\" holds no commands.\n"},
    {"MissingConsole", "vdcoreconsole", false, "", 2, "\nCannot read the script \"<script>\": No such file or directory.\n"},
    {"MissingFullHost", "vendrak", false, "", 2, "\nCannot read the script \"<script>\": No such file or directory.\n"},
    {"UnknownLibrary", "vendrak", true, kDrive + "Nope.osl Tractor with semitrailer\n0,0\nQUIT\n", 2,
     "\n[Select Vehicle] The vehicle library \"Nope.osl\" cannot be opened.\nDrawing closed.\n"},
    {"UnknownVehicle", "vendrak", true, kDrive + "DriveLibrary.osl Lorry\n0,0\nQUIT\n", 2,
     "\n[Select Vehicle] The vehicle library \"DriveLibrary.osl\" has no vehicle \"Lorry\".\nDrawing closed.\n"},
    {"UnreadablePick", "vendrak", true, kDrive + "DriveLibrary.osl Tractor with semitrailer\n0;0\nQUIT\n", 2,
     "\n\"0;0\" is not a point, an angle or an option of this prompt (quroDriveAuto: \"Position the vehicle on the path\").\nDrawing closed.\n"},
    // A pick or an answer the command cannot take fails it, and the script stops there: the drive's and
    // the trim's lines after it are not read as commands.
    {"TrimMissesThePath", "vendrak", true, kDriven + "quroPathTrimToEnd\n500,500\nLIST\nQUIT\n", 2,
     "\nNothing of the path is found at 500,500.\nDrawing closed.\n"},
    {"TrimTakesNoWord", "vendrak", true, kDriven + "quroPathTrimToEnd\nfoo\nLIST\nQUIT\n", 2,
     "\n\"foo\" is not a point, an angle or an option of this prompt (quroPathTrimToEnd: \"New end of the path\").\nDrawing closed.\n"},
    // A direction alone is no position on the path: the trim refuses it and leaves the path whole.
    {"PlaceTakesNoAngle", "vendrak", true, kDrive + "DriveLibrary.osl Tractor with semitrailer\n<45\n<90\n0,30\n\nLIST\n", 2,
     "\n\"<45\" is not a point (quroDriveAuto: \"Position the vehicle on the path\").\nDrawing closed.\n"},
    {"TrimTakesNoAngle", "vendrak", true, kDriven + "quroPathTrimToEnd\n<0\nLIST\nQUIT\n", 2,
     "\n\"<0\" is not a point (quroPathTrimToEnd: \"New end of the path\").\nDrawing closed.\n"},
    // An option a prompt offers does what it says, or says why the command cannot go on: Exit before the
    // vehicle is placed ends the drive without a path (the script goes on); Accept with no position
    // picked has nothing to trim to. The grip edit offers no options: "Exit" is refused once, and the
    // lines after it are not taken as answers.
    {"ExitBeforePlacing", "vendrak", true, kDrive + "DriveLibrary.osl Tractor with semitrailer\nExit\nLINE\n0,5\n9,5\nLIST\n", 0,
     "\nPelorin has set the host variables INDEXCTL=3.\nLine added.\n"},
    {"TrimAcceptsNothing", "vendrak", true, kDriven + "quroPathTrimToEnd\nAccept\nLIST\nQUIT\n", 2,
     "\nNothing to accept: no position on the path has been picked yet.\nDrawing closed.\n"},
    {"GripEditTakesNoExit", "vendrak", true, kDriven + "quroPathEditTarget\n25,0\nExit\nLIST\nQUIT\n", 2,
     "\n\"Exit\" is not a point, an angle or an option of this prompt (quroPathEditTarget: \"Select a grip\").\n"
     "Drawing closed.\n"},
    {"BadPickMidDrive", "vendrak", true, kPlaced + "~12,0\n25,0\nhello\n~42,6\n45,8\n\nLIST\nQUIT\n", 2,
     "\n\"hello\" is not a point, an angle or an option of this prompt (quroDriveAuto: \"Next point of the drive\").\nDrawing closed.\n"},
    // The parking row goes on without an answer its drag could not take (it keeps what it has), but the
    // script stops: the kerb's next point is not run as a command, nor LIST after the side pick.
    {"BadKerbPick", "vendrak", true, kRow + "0,-6\nabc\n36,-6\n\n18,-12\nLIST\n", 2,
     "\n\"abc\" is not a point, an angle or an option of this prompt (quroNewParkingRow: \"Next point of the kerb\").\nDrawing closed.\n"},
    {"BadBaySidePick", "vendrak", true, kRow + "0,-6\n36,-6\n\nxyz\nLIST\n", 2,
     "\n\"xyz\" is not a point, an angle or an option of this prompt (quroNewParkingRow: \"Side of the bays\").\nDrawing closed.\n"},
    // A pick that finds nothing, or that names no object, is said by the host and fails the command.
    {"SelectUnknownHandle", "vdcoreconsole", true, "NEW\nLINE\n0,0\n10,0\nSELECT\n#ffff\nLIST\n", 2,
     "\nLine added.\nNo object has the handle ffff.\nDrawing closed.\n"},
    {"SelectUnreadablePick", "vdcoreconsole", true, "NEW\nLINE\n0,0\n10,0\nSELECT\n5,0 zz #last\nLIST\n", 2,
     "\nLine added.\n\"zz\" is not a point or an object handle (SELECT: \"Select objects\").\nDrawing closed.\n"},
    {"SelectLastOfNothing", "vdcoreconsole", true, "NEW\nSELECT\n#last\nLIST\n", 2,
     "\nNew drawing.\nThe drawing holds no object for #last.\nDrawing closed.\n"},
    // "#" with no hex digits after it is no handle at all: said as a pick that does not read.
    {"SelectNoHandle", "vdcoreconsole", true, "NEW\nLINE\n0,0\n10,0\nSELECT\n#ZZZ\nLIST\n", 2,
     "\nLine added.\n\"#ZZZ\" is not a point or an object handle (SELECT: \"Select objects\").\nDrawing closed.\n"},
    {"SelectLastWithMore", "vdcoreconsole", true, "NEW\nLINE\n0,0\n10,0\nSELECT\n#last,abc\nLIST\n", 2,
     "\nLine added.\n\"#last,abc\" is not a point or an object handle (SELECT: \"Select objects\").\nDrawing closed.\n"},
    {"SetVarUnknown", "vdcoreconsole", true, "NEW\nSETVAR\nNOSUCHVAR\n1\nLIST\n", 2,
     "\nNew drawing.\n\"NOSUCHVAR\" is not a variable (SETVAR: \"Variable name\").\nDrawing closed.\n"},
    {"SetVarNoName", "vdcoreconsole", true, "NEW\nSETVAR\n\n1\nLIST\n", 2,
     "\nNew drawing.\n\"\" is not a variable (SETVAR: \"Variable name\").\nDrawing closed.\n"},
    // A script cut short names the prompt still asking (the console's own commands say "*Cancel*" first).
    // A command cut short fails, whatever it made of the missing answer (the drive would keep its path so
    // far, the row its first point): the prompt is named in the interface's words, a dialog by its name.
    {"CutShortDrive", "vendrak", true, kDrive + "DriveLibrary.osl Tractor with semitrailer\n0,0\n", 2,
     "\nThe script ended while quroDriveAuto was still asking \"Position the vehicle on the path\".\nDrawing closed.\n"},
    {"CutShortDrag", "vendrak", true, kPlaced + "~12,0\n25,0\n", 2,
     "\nThe script ended while quroDriveAuto was still asking \"Next point of the drive\".\nDrawing closed.\n"},
    {"CutShortPathMove", "vendrak", true, kDriven + "quroPathEdit\nMove\n", 2,
     "\nThe script ended while quroPathEdit was still asking \"Base point of the move\".\nDrawing closed.\n"},
    {"BadPathEditLocation", "vendrak", true, kDriven + "quroPathEdit\nLocation\nabc\nLIST\n", 2,
     "\n\"abc\" is not a point, an angle or an option of this prompt (quroPathEdit: \"New location of the vehicle\").\nDrawing closed.\n"},
    {"CutShortBeforeVehicle", "vendrak", true, "NEW\nquroDriveAuto\n", 2,
     "\nThe script ended while quroDriveAuto was still asking \"@SelectVehicle\".\nDrawing closed.\n"},
    {"CutShortRow", "vendrak", true, kRow + "0,-6\n", 2,
     "\nThe script ended while quroNewParkingRow was still asking \"Next point of the kerb\".\n"
     "Drawing closed.\n"},
    {"CutShortTrim", "vendrak", true, kDriven + "SELECT\n\nquroPathTrimToEnd\n", 2,
     "\nThe script ended while quroPathTrimToEnd was still asking \"Select a path\".\nDrawing closed.\n"},
    // A choice (the vehicle, the parking standard) has no default a script could mean: without its
    // answer the command is left undone and the line standing in the answer's place is named.
    {"VehicleNotAnswered", "vendrak", true, "NEW\nquroDriveAuto\n0,0\n<0\n", 2,
     "\nquroDriveAuto opened the dialog \"SelectVehicle\": the script gives no answer for it (a line "
     "\"@SelectVehicle ...\" is expected before \"0,0\").\nDrawing closed.\n"},
    {"StandardNotAnswered", "vendrak", true, "NEW\nquroNewParkingRow\n0,-6\n36,-6\n\n18,-12\nLIST\n", 2,
     "\nquroNewParkingRow opened the dialog \"ParkingLayoutExplorer\": the script gives no answer for it (a line "
     "\"@ParkingLayoutExplorer ...\" is expected before \"0,-6\").\nDrawing closed.\n"},
    {"CutShortBeforeStandard", "vendrak", true, "NEW\nquroNewParkingRow\n", 2,
     "\nThe script ended while quroNewParkingRow was still asking \"@ParkingLayoutExplorer\".\nDrawing closed.\n"},
    {"CutShortLine", "vdcoreconsole", true, "NEW\nLINE\n0,0\n", 2,
     "\n*Cancel*\nThe script ended while LINE was still asking \"To point\".\nDrawing closed.\n"},
    // Esc at a host prompt is a cancel, whatever the prompt asks for: no number, point or file name.
    {"CancelledRadius", "vdcoreconsole", true, "NEW\nCIRCLE\n0,0\n*CANCEL*\nLIST\n", 2,
     "\nNew drawing.\n*Cancel*\nCIRCLE cancelled.\nDrawing closed.\n"},
    {"CancelledOpen", "vdcoreconsole", true, "NEW\nOPEN\n*CANCEL*\nLIST\n", 2,
     "\nNew drawing.\n*Cancel*\nOPEN cancelled.\nDrawing closed.\n"},
    {"CancelledSaveAs", "vdcoreconsole", true, "NEW\nSAVEAS\n *CANCEL* \nLIST\n", 2,
     "\nNew drawing.\n*Cancel*\nSAVEAS cancelled.\nDrawing closed.\n"},
    // Esc is said: before the vehicle is headed the drive is left undone and the script stops; in the
    // drag the drive keeps its path so far and the script goes on.
    {"CancelledHeading", "vendrak", true, kDrive + "DriveLibrary.osl Tractor with semitrailer\n0,0\n*CANCEL*\nLIST\nQUIT\n",
     2, "\nquroDriveAuto cancelled.\nDrawing closed.\n"},
    // Esc before anything is made leaves the command undone: the drive before its vehicle is placed, a
    // row before its kerb has two points. The script stops. Esc once the row has two points keeps it.
    {"CancelledPlacement", "vendrak", true, kDrive + "DriveLibrary.osl Tractor with semitrailer\n*CANCEL*\nLIST\nQUIT\n",
     2, "\nquroDriveAuto cancelled.\nDrawing closed.\n"},
    {"CancelledFirstKerbPick", "vendrak", true, kRow + "*CANCEL*\nLIST\n", 2,
     "\nquroNewParkingRow cancelled.\nDrawing closed.\n"},
    {"CancelledSecondKerbPick", "vendrak", true, kRow + "0,-6\n*CANCEL*\nLIST\n", 2,
     "\nquroNewParkingRow cancelled.\nDrawing closed.\n"},
    {"CancelledRowOfTwoPoints", "vendrak", true, kRow + "0,-6\n36,-6\n*CANCEL*\nLIST\n", 0,
     "\nquroNewParkingRow cancelled.\n"},
    // A host prompt's answer that does not read names the command and the prompt; Esc at SETVAR's value
    // is a cancel, not a value that did not read.
    {"BadLinePoint", "vdcoreconsole", true, "NEW\nLINE\nabc\n10,0\nLIST\n", 2,
     "\nNew drawing.\n\"abc\" is not a point (LINE: \"From point\").\nDrawing closed.\n"},
    {"BadCircleCentre", "vdcoreconsole", true, "NEW\nCIRCLE\n1;2\n5\nLIST\n", 2,
     "\nNew drawing.\n\"1;2\" is not a point (CIRCLE: \"Centre point\").\nDrawing closed.\n"},
    {"CancelledSetVar", "vdcoreconsole", true, "NEW\nSETVAR\nVIEWSIZE\n*CANCEL*\nLIST\n", 2,
     "\nNew drawing.\n*Cancel*\nSETVAR cancelled.\nDrawing closed.\n"},
    // Esc at the trim's position leaves the path as it was: the trim is undone and the script stops.
    // Enter there ends the command without a trim, and the script goes on.
    {"CancelledTrim", "vendrak", true, kDriven + "quroPathTrimToEnd\n*CANCEL*\nLIST\nQUIT\n", 2,
     "\nquroPathTrimToEnd cancelled.\nDrawing closed.\n"},
    {"TrimEndedByEnter", "vendrak", true, kDriven + "quroPathTrimToEnd\n\nLINE\n0,5\n9,5\nQUIT\n", 0,
     "\nLine added.\nDrawing closed.\n"},
    {"CancelledDrag", "vendrak", true, kPlaced + "25,0\n*CANCEL*\nLINE\n0,5\n9,5\nQUIT\n", 0,
     "\nquroDriveAuto cancelled.\nLine added.\nDrawing closed.\n"},
    // The drive's options are chosen by the keywords their texts give: a zoom, the last click taken back,
    // and the drive ended, the script going on with the next command.
    {"DriveOptionsByKeyword", "vendrak", true, kPlaced + "25,0\nZoomIn\n45,8\nClickUndo\n45,8\nExit\nLINE\n0,5\n9,5\nQUIT\n",
     0, "\nPelorin has set the host variables INDEXCTL=3.\nLine added.\nDrawing closed.\n"},
    // A cursor sample that does not read is said and moves nothing; the drive goes on.
    {"UnreadableSample", "vendrak", true, kPlaced + "~zz\n25,0\n\nLINE\n0,5\n9,5\nQUIT\n", 0,
     "\n\"~zz\" is not a cursor sample (~x,y or ~<angle); the drag goes on.\nLine added.\nDrawing closed.\n"},
    // A message box a command shows is shown on the console under the product's title.
    {"MessageBoxShown", "vendrak", true, "NEW\nquroPurgePelorin\nLINE\n0,5\n9,5\nQUIT\n", 0,
     "\nPelorin objects and settings have been removed from this drawing.\n\nPelorin commands are refused until "
     "the host program is restarted.\n[Korvenet Pelorin] Pelorin data has been purged from this drawing. Restart the host program to use "
     "Pelorin again.\nLine added.\nDrawing closed.\n"},
    // The guided drive lays bogies on a track: a vehicle without them is refused before the track is
    // picked, and the picks meant for the drive are not read as commands.
    {"GuidedDriveOfUnguidedVehicle", "vendrak", true,
     "NEW\nLINE\n0,0\n50,0\n\nquroDriveGuided\n@SelectVehicle DriveLibrary.osl Tractor with semitrailer\n10,0\n0,0\n"
     "LIST\n", 2,
     "\nLine added.\n\nPelorin drawing settings have been added to this drawing.\n\nPelorin has set the host "
     "variables INDEXCTL=3.\n[Korvenet Pelorin] This vehicle has no guided bogies: the guided drive takes "
     "track-bound vehicles only.\nDrawing closed.\n"},
    {"NothingToAnimate", "vendrak", true, "NEW\nquroAnimate\nNOTRUN\nQUIT\n", 2,
     "\nNo path is selected: select the paths to animate first.\nDrawing closed.\n"},
    // A module folder without the modules (the scratch folder the host runs in): each is said not found.
    {"NoModulesConsole", "vdcoreconsole", true, "NEW\nQUIT\n", 1,
     "ostr220_VDX.vdx: not found\nostc220_VCX.vcx: not found\nNew drawing.\nDrawing closed.\n", "."},
    {"NoModulesFullHost", "vendrak", true, "NEW\nQUIT\n", 1,
     "ostr220_VDX.vdx: not found\nostc220_VRX.vrx: not found\nNew drawing.\nDrawing closed.\n", "."},
    {"NoModulesFailingScript", "vendrak", true, "NEW\nquroDriveAuto\nQUIT\n", 2,
     "ostc220_VRX.vrx: not found\nNew drawing.\nUnknown command \"quroDriveAuto\".\n", "."},
    // A module folder that is not there is said before anything is loaded or run.
    {"MissingModuleFolder", "vendrak", true, "NEW\nQUIT\n", 2,
     "/nowhere: cannot be read: No such file or directory\n", "/nowhere"},
};

class HostInputTest : public HostProgramTest, public ::testing::WithParamInterface<SaidInput> {};

TEST_P(HostInputTest, IsSaidPlainly) {
  const SaidInput &c = GetParam();
  if (c.script.find("DriveLibrary.osl") != std::string::npos) {
    const ProgramRun library = Execute("cd '" + folder_.string() + "' && '" + std::string(OSTR_BIN_DIR) +
                                       "/drive_library' DriveLibrary.osl");
    ASSERT_EQ(library.status, 0) << library.output;
  }
  const fs::path missing = folder_ / "missing.scr";
  const ProgramRun run = c.hasScript ? RunScript(c.program, c.script, c.modules)
                                     : Execute("cd '" + folder_.string() + "' && OSTR_FOLDER_ROOT='" + folder_.string() +
                                               "' '" + std::string(OSTR_BIN_DIR) + "/" + c.program + "' --script '" +
                                               missing.string() + "'");
  std::string said = c.said;
  const size_t at = said.find("<script>");
  if (at != std::string::npos) said.replace(at, 8, (c.hasScript ? folder_ / "script.scr" : missing).string());
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("<UI text"), std::string::npos) << "a text the interface stand-in does not word\n"
                                                             << run.output;
  if (said.find("Unknown command") == std::string::npos)
    EXPECT_EQ(run.output.find("Unknown command"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostInputTest, ::testing::ValuesIn(kSaidInputs),
                         [](const ::testing::TestParamInfo<SaidInput> &info) { return std::string(info.param.name); });

TEST_F(HostScriptTest, ScriptThatIsAFolderIsSaidSo) {
  for (const char *program : {"vdcoreconsole", "vendrak"}) {
    const ProgramRun run = Execute("cd '" + folder_.string() + "' && OSTR_FOLDER_ROOT='" + folder_.string() + "' '" +
                                   std::string(OSTR_BIN_DIR) + "/" + program + "' --script '" + folder_.string() + "'");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("\nCannot read the script \"" + folder_.string() + "\": it is a folder.\n"), std::string::npos)
        << run.output;
  }
}

TEST_F(HostScriptTest, SelectTakesPointsAndHandlesAndSaysWhatItMissed) {
  const ProgramRun run =
      RunScript("vdcoreconsole", "NEW\nLINE\n0,0\n10,0\nSELECT\n5,0 #last 99,99\nSELECT\n\nQUIT\n");
  EXPECT_EQ(run.status, 0) << run.output;
  const size_t missed = run.output.find("Nothing found at 99,99.");
  EXPECT_NE(missed, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Nothing found", missed + 1), std::string::npos) << run.output;
}

TEST_F(HostModuleFolderTest, RefusedModuleIsReportedAndTheRunGoesOnButFails) {
  // The probe plays the engine module, a refusing module the console host module.
  const ProgramRun run = RunScript("vdcoreconsole", "NEW\nQUIT\n", std::string(OSTR_BIN_DIR) + "/host_modules");
  EXPECT_EQ(run.status, 1) << run.output;
  const std::string &out = run.output;
  EXPECT_NE(out.find("refusing module: initialisation message\nostc220_VCX.vcx: refused to load"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("refusing module: unload message"), std::string::npos) << "a refused module gets no unload";
  const size_t closed = out.find("Drawing closed."), unload = out.find("probe module: unload message, drawing open: no");
  ASSERT_NE(closed, std::string::npos) << out;
  ASSERT_NE(unload, std::string::npos) << out;
  EXPECT_LT(closed, unload);
}

TEST_F(HostModuleFolderTest, AppLoadTakesModulesOfTheModuleFolderOnly) {
  // Names that reach outside the module folder (and no name) are refused before anything is loaded.
  for (const std::string &name : {std::string("../ostr220_VDX.vdx"), std::string("/tmp/ostr220_VDX.vdx"),
                                  std::string("sub\\ostr220_VDX.vdx"), std::string("C:ostr220_VDX.vdx"),
                                  std::string(".."), std::string("")}) {
    const ProgramRun run = RunScript("vdcoreconsole", "APPLOAD\n" + name + "\nQUIT\n",
                                     std::string(OSTR_BIN_DIR) + "/host_modules");
    EXPECT_EQ(run.status, 2) << name << run.output;
    EXPECT_NE(run.output.find("APPLOAD loads modules of the module folder only, by file name: \"" + name + "\"."),
              std::string::npos)
        << run.output;
  }
  // A module that refuses is reported by the loader and fails the command; one already loaded is said.
  const ProgramRun refused = RunScript("vdcoreconsole", "APPLOAD\nOSTC220_VCX.vcx\nQUIT\n",
                                       std::string(OSTR_BIN_DIR) + "/host_modules");
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_NE(refused.output.find("OSTC220_VCX.vcx: refused to load"), std::string::npos) << refused.output;
  const ProgramRun twice = RunScript("vdcoreconsole", "APPLOAD\nostr220_VDX.vdx\nQUIT\n",
                                     std::string(OSTR_BIN_DIR) + "/host_modules");
  EXPECT_EQ(twice.status, 1) << "the refusing console module failed the run at its start\n" << twice.output;
  EXPECT_NE(twice.output.find("ostr220_VDX.vdx is already loaded."), std::string::npos) << twice.output;
  // The self-test plug-in binds to the engine and brings its command, listed as its own.
  const ProgramRun plugin = RunScript("vdcoreconsole", "APPLOAD\nSelfTest.vrx\nMODULES\nQUIT\n");
  EXPECT_EQ(plugin.status, 0) << plugin.output;
  EXPECT_NE(plugin.output.find("SelfTest.vrx loaded.\n"), std::string::npos) << plugin.output;
  EXPECT_NE(plugin.output.find("SelfTest.vrx\n  group OSTR_SELFTEST: 1 commands\n"), std::string::npos) << plugin.output;
  // SELFTEST hands its answers to the engine's entry: a sub-folder reaching out of the test folder
  // refuses the run before any test starts.
  const ProgramRun refusedRun =
      RunScript("vdcoreconsole", "APPLOAD\nSelfTest.vrx\nSELFTEST\n../Elsewhere\nOUTPUT\nQUIT\n");
  EXPECT_EQ(refusedRun.status, 0) << refusedRun.output;
  EXPECT_NE(refusedRun.output.find("Self tests: sub-folder \"../Elsewhere\", option \"OUTPUT\".\nSelf tests result: -1\n"),
            std::string::npos)
      << refusedRun.output;
}

TEST(HostModuleLoaderTest, NeedsBothExportsAndUnloadsInReverseOrder) {
  vdSetCommandLineEcho(false);
  PlatformSetModuleSearchFolder(std::string(OSTR_BIN_DIR) + "/host_modules");
  EXPECT_EQ(vdrxLoadModule(u"OSTC220_vcx.VCX"), nullptr) << "found without case, then refused";
  EXPECT_EQ(vdrxLoaderRecord().back(), u"OSTC220_vcx.VCX: refused to load (initialisation reply 3), unloaded");
  VdRxModule *probe = vdrxLoadModule(u"ostr220_vdx.vdx");
  ASSERT_NE(probe, nullptr);
  PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
  EXPECT_EQ(vdrxLoadModule(u"UI.dll"), nullptr);
  EXPECT_EQ(vdrxLoaderRecord().back(),
            u"UI.dll: not a host module (vdrxEntryPoint and vdrxGetApiVersion are both needed)");
  EXPECT_EQ(vdrxLoadModule(u"nothing.vdx"), nullptr);
  VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");  // the real engine, from the modules' folder
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(vdrxLoadedModules(), (std::vector<VdRxModule *>{probe, engine}));
  const size_t before = vdrxLoaderRecord().size();
  vdrxUnloadModules();
  const std::vector<std::u16string> tail(vdrxLoaderRecord().begin() + ptrdiff_t(before), vdrxLoaderRecord().end());
  EXPECT_EQ(tail, (std::vector<std::u16string>{u"ostr220_VDX.vdx: unload message", u"ostr220_VDX.vdx: unloaded",
                                               u"ostr220_vdx.vdx: unload message", u"ostr220_vdx.vdx: unloaded"}));
  EXPECT_TRUE(vdrxLoadedModules().empty());
  PlatformSetModuleSearchFolder("");
  vdSetCommandLineEcho(true);
}

}  // namespace
