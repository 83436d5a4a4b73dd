// The parking module's self tests run through their slot on the test installation's sixteen standards
// files, written and opened by the engine itself: every line they print, the count with 16 and 15
// files, the lock, unset and duplicate checks on spoiled copies, the write-read test that gives the
// access level back and leaves nothing open, the conversion whose three JSON files must be identical
// (and read by Python's json), and the parking row, every sub test of it passed on the installed
// default standard, whose row figures are worked out here from the standard's sizes.
#include "ParkingFixture.h"

#include "clay/CLAY_UnitTests.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_RECORDS.h"
#include "platform/win/WinString.h"
#include "prk/PRK_MAIN.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_GRIPS.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_UnitTests.h"
#include "prk/PRK_STANDARDS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "general/GEN_MATRIX.h"
#include "rpt/RPT_MAIN.h"
#include "tests/clay/FoldersFixture.h"
#include "tests/selftest/install/SelfTestInstall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A run's output cut into its tests: name, sub tests in order (name, passed) and the finish line.
struct TestOutcome {
  std::string Name;
  std::vector<std::pair<std::string, bool>> SubTests;
  std::vector<std::string> Lines;  // lines between the start and the finish line that are no sub test
  int Finished = 0;                // 1 passed, -1 failed, 0 no finish line
};

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<TestOutcome> Outcomes(const std::string &output) {
  static const std::regex start("starting test [0-9]+: (.*)");
  static const std::regex sub("sub test [0-9]+\\.[0-9]+: (.*) finished test: (PASSED|FAILED)");
  std::vector<TestOutcome> tests;
  for (const std::string &line : Lines(output)) {
    std::smatch m;
    if (std::regex_match(line, m, start)) {
      tests.push_back({m[1], {}, {}, 0});
    } else if (tests.empty() || line == "Finishing PRK Unit tests") {
      continue;
    } else if (std::regex_match(line, m, sub)) {
      tests.back().SubTests.push_back({m[1], m[2] == "PASSED"});
    } else if (line == "finished test: PASSED" || line == "finished test: FAILED") {
      tests.back().Finished = line == "finished test: PASSED" ? 1 : -1;
    } else {
      tests.back().Lines.push_back(line);
    }
  }
  return tests;
}

const TestOutcome *Find(const std::vector<TestOutcome> &tests, const std::string &name) {
  for (const TestOutcome &t : tests)
    if (t.Name == name) return &t;
  return nullptr;
}

class PRKSelfTest : public ParkingTest {
 protected:
  void SetUp() override {
    ParkingTest::SetUp();
    ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block()), 1);
    ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
    ASSERT_FALSE(folder_.path().empty());
    library_ = Utf8ToUtf16(folder_ / "Library");
    tests_ = Utf8ToUtf16(folder_ / "UTTest");
    fs::create_directories(folder_ / "Library");
    fs::create_directories(folder_ / "UTTest");
    ASSERT_TRUE(InstallParkingStandards(library_, files_));
    ASSERT_EQ(files_.size(), 16u);
    EXPECT_EQ(block()->ParkingStandardFiles.Head, nullptr) << "the installer leaves nothing open";
    for (const std::u16string &file : files_) {
      ParkingLayoutStandardFile *read = nullptr;
      ASSERT_EQ(ReadInParkingStandard(file.c_str(), 1, nullptr, &read), 1) << Utf16ToUtf8(file);
      ASSERT_NE(read, nullptr);
    }
  }
  void TearDown() override {
    ReleaseListMemory(block()->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    block()->ExternalEntityFunctions = LinkedList{};
    ParkingTest::TearDown();
    InitialisePRKModule(0, 0, 0, nullptr);
    InitialiseDBModule(0, 0, 0, nullptr);
  }

  // Runs the module's runner from its slot; its output, with the counters in result_ and failed_.
  std::string Run() {
    auto runner = reinterpret_cast<UnitTestRunnerFn>(GVSlot(block(), SLOT_RunPRKUnitTests));
    EXPECT_EQ(runner, &RunPRKUnitTests);
    result_ = 1, number_ = 0, passed_ = 0, failed_ = 0;
    testing::internal::CaptureStdout();
    if (runner) {
      EXPECT_EQ(runner(&result_, &number_, &passed_, &failed_, library_.c_str(), tests_.c_str(), u""), 1);
    }
    return testing::internal::GetCapturedStdout();
  }
  int32_t OpenCount() { return CountLListElements(&block()->ParkingStandardFiles); }
  ParkingLayoutStandardFile *OpenFile(const std::string &name) {
    for (auto *f = static_cast<ParkingLayoutStandardFile *>(block()->ParkingStandardFiles.Head); f; f = NextRecord(f))
      if (Utf16ToUtf8(sCharPtr(f->FilePath)).ends_with("/" + name)) return f;
    return nullptr;
  }
  std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> found;
    for (const auto &e : fs::directory_iterator(folder_ / "UTTest"))
      if (e.path().filename().string().starts_with("PRK")) found.push_back(e.path().string());
    return found;
  }

  TestFolder folder_;
  std::u16string library_, tests_;
  std::vector<std::u16string> files_;
  int32_t result_ = 1, number_ = 0, passed_ = 0, failed_ = 0;
};

TEST_F(PRKSelfTest, ARunOnTheInstallationPassesEveryTestAndSubTest) {
  ParkingLayoutStandardFile *gb = OpenFile("GB_1400.oss");
  ASSERT_NE(gb, nullptr);
  const int32_t gbLevel = gb->AccessLevel;
  const std::string output = Run();
  const std::vector<std::string> lines = Lines(output);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "Starting PRK Unit tests");
  EXPECT_EQ(lines.back(), "Finishing PRK Unit tests");

  const std::vector<TestOutcome> tests = Outcomes(output);
  const std::vector<std::string> expectedTests = {
      "Parking Standard File Count Test",
      "Starting PRK None-Locked Standard Check",
      "parking Standards with unset GUID Test",
      "Parking Standard Duplicated GUID Test",
      "Parking Standard New File Format write-read test",
      "Count US Standards in default file",
      "Check default standard exists",
      "Convert Parking Standards: Binary Format to JSON Format",
      "Reading JSON Parking Standards (Imperial)",
      "Convert JSON Parking Standards: Imperial to Metric: Meter|Km/h",
      "Convert JSON Parking Standards: Imperial to Metric: Meter|Mph",
      "Reading JSON Parking Standards (Metric: Meter|Km/h)",
      "Write JSON Parking Standards (Imperial)",
      "Reading JSON Parking Standards (Metric: Meter|mph)",
      "Write JSON Parking Standards (Imperial)",
      "Compare JSON format Parking Standards",
      "Create parking Row"};
  ASSERT_EQ(tests.size(), expectedTests.size()) << output;
  for (size_t i = 0; i < tests.size(); ++i) {
    EXPECT_EQ(tests[i].Name, expectedTests[i]);
    EXPECT_EQ(tests[i].Finished, 1) << tests[i].Name;
    for (const auto &[name, ok] : tests[i].SubTests) EXPECT_TRUE(ok) << tests[i].Name << ": " << name;
  }
  // Lines of their own only where a test names its file.
  const std::string testFile = folder_ / "UTTest" + "/ParkingStandard180147.oss";
  EXPECT_EQ(Find(tests, "Parking Standard New File Format write-read test")->Lines,
            std::vector<std::string>{"Created Test Standard Filename:- " + testFile});
  for (const TestOutcome &t : tests)
    if (t.Name != "Parking Standard New File Format write-read test") {
      EXPECT_TRUE(t.Lines.empty()) << t.Name;
    }

  // The eight list counts of the default standard, in their order.
  std::vector<std::string> counts;
  for (const auto &[name, ok] : Find(tests, "Check default standard exists")->SubTests) counts.push_back(name);
  EXPECT_EQ(counts, (std::vector<std::string>{"SafetyZone count", "BayMarking count", "BaySymbol count",
                                              "BayType count", "ServiceType count", "VehicleClass count",
                                              "ValidAngle count", "BaySize; count"}));

  // The row: every sub test in its order.
  std::vector<std::string> row = {"Get Standard",        "Calculate Row", "Vertex count", "Calculated bay/bays",
                                  "Polygon count",       "x Move",        "y Move",       "Calculate Row",
                                  "Calculated bay/bays", "Polygon count", "Draw 1 Row",   "Draw 1 roadmarking count",
                                  "Draw 1 construction line count", "Find 45 degree rows"};
  for (int n = 2; n <= 15; ++n) {
    const std::string k = std::to_string(n);
    row.push_back("Calculate " + k + " Row");
    row.push_back("Draw " + k + " Row");
    row.push_back("Draw " + k + " roadmarking count");
    if (n <= 4) row.push_back("Draw " + k + " construction line count");
  }
  for (const char *how : {" (exploding)", " (plotting)", " (exploding & plotting)"}) {
    row.push_back(std::string("Draw 15 Row") + how);
    row.push_back(std::string("Draw 15 roadmarking count") + how);
  }
  std::vector<std::string> seen;
  for (const auto &[name, ok] : Find(tests, "Create parking Row")->SubTests) seen.push_back(name);
  EXPECT_EQ(seen, row);

  // The write-read test gave the access level back and left no copy open; the row's drawing is gone.
  EXPECT_EQ(gb->AccessLevel, gbLevel);
  EXPECT_EQ(OpenCount(), 16);
  EXPECT_TRUE(fs::exists(folder_ / "UTTest/ParkingStandard180147.oss"));
  EXPECT_EQ(ListCount(), 1) << "only the fixture's drawing is left";

  // The conversion's temporary files are all removed: the run leaves nothing behind.
  EXPECT_TRUE(TemporaryFiles().empty());

  // A second run sees the same files and finds nothing new to complain of.
  const std::vector<TestOutcome> again = Outcomes(Run());
  ASSERT_EQ(again.size(), expectedTests.size());
  for (const TestOutcome &t : again) EXPECT_EQ(t.Finished, 1) << t.Name;
}

// The self test deletes its conversion's documents, so the same chain of conversions is run here into
// a folder of the test's own: the default standards file to imperial JSON (A), A to metric in km/h (B)
// and in mph (C), each metric one back to imperial (D, E). A, D and E are the same bytes, and every
// document is JSON that Python's reader takes.
TEST_F(PRKSelfTest, TheConversionsJsonDocumentsRoundTripAndAnIndependentReaderTakesThem) {
  const fs::path out = folder_ / "Conversion";
  fs::create_directories(out);
  auto path = [&](const char *name) { return Utf8ToUtf16((out / name).string()); };
  auto convert = [&](const std::u16string &from, const std::u16string &to, uint32_t units) {
    ParkingLayoutStandardFile *held = nullptr;
    int32_t superseded = 0;
    EXPECT_EQ(ReadInParkingStandard(from.c_str(), 1, &superseded, &held), 1) << Utf16ToUtf8(from);
    if (!held) return;
    EXPECT_EQ(WriteOutParkingStandard(held, to.c_str(), units), 1) << Utf16ToUtf8(to);
    DropParkingLayoutStandardFile(&held);
  };
  convert(library_ + u"/US_1400.oss", path("A.json"), STREAMUNITS_ImperialMph);
  convert(path("A.json"), path("B.json"), STREAMUNITS_MetricKmh);
  convert(path("A.json"), path("C.json"), STREAMUNITS_MetricMph);
  convert(path("B.json"), path("D.json"), STREAMUNITS_ImperialMph);
  convert(path("C.json"), path("E.json"), STREAMUNITS_ImperialMph);
  EXPECT_EQ(OpenCount(), 16) << "the conversions leave nothing open";

  auto bytes = [](const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string a = bytes(out / "A.json");
  ASSERT_GT(a.size(), 100u);
  EXPECT_EQ(bytes(out / "D.json"), a);
  EXPECT_EQ(bytes(out / "E.json"), a);
  EXPECT_NE(bytes(out / "B.json"), a) << "the metric document holds other numbers";
  for (const char *name : {"A.json", "B.json", "C.json", "D.json", "E.json"}) {
    // The documents begin with a byte-order mark.
    const std::string check =
        "/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding=\"utf-8-sig\"))' '" +
        (out / name).string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << name;
  }
}

TEST_F(PRKSelfTest, CountFailsWithFifteenFilesAndTheChecksNameTheSpoiledFiles) {
  ParkingLayoutStandardFile *dropped = OpenFile("SG_1400.oss");
  ASSERT_NE(dropped, nullptr);
  DropParkingLayoutStandardFile(&dropped);
  // One file unlocked, one standard with an unset GUID, and one that repeats a GUID of another file.
  ParkingLayoutStandardFile *de = OpenFile("DE_1400.oss"), *fr = OpenFile("FR_1400.oss"), *ca = OpenFile("CA_1400.oss");
  ASSERT_TRUE(de && fr && ca);
  for (auto *u = static_cast<User *>(de->Users.Head); u; u = NextRecord(u))
    if (sCharLen(u->General.Name) == 0) u->AccessLevel = 3;
  auto *unset = static_cast<ParkingLayoutStandard *>(fr->Items.Head);
  while (unset && unset->Header.StructID != STRUCTID_ParkingLayoutStandard) unset = NextRecord(unset);
  ASSERT_NE(unset, nullptr);
  CopyTosChar(SCHAR_TAG, &unset->GUID, u"UNSET");
  // CA is opened after NL: the copy is the later of the pair.
  ParkingLayoutStandard *copy =
      NewParkingLayoutStandard(ca, nullptr, nullptr, OpenFile("NL_1400.oss")->CurrentStandard);
  ASSERT_NE(copy, nullptr);
  CopyTosChar(SCHAR_TAG, &copy->Name, u"Twin");
  // A standard whose parent was never linked repeats the same GUID and is left out.
  ParkingLayoutStandard *orphan = NewParkingLayoutStandard(ca, nullptr, nullptr, copy);
  ASSERT_NE(orphan, nullptr);
  orphan->ParentID = 999;
  orphan->Parent = nullptr;

  const std::vector<TestOutcome> tests = Outcomes(Run());
  EXPECT_EQ(Find(tests, "Parking Standard File Count Test")->Finished, -1);
  const TestOutcome *locked = Find(tests, "Starting PRK None-Locked Standard Check");
  EXPECT_EQ(locked->Finished, -1);
  EXPECT_EQ(locked->Lines,
            std::vector<std::string>{"=====================> Library is NOT a KRVN Locked parking standard:- " +
                                     Utf16ToUtf8(sCharPtr(de->FilePath))});
  const TestOutcome *unsetTest = Find(tests, "parking Standards with unset GUID Test");
  EXPECT_EQ(unsetTest->Finished, -1);
  EXPECT_EQ(unsetTest->Lines, std::vector<std::string>{"=====================> Parking Standard has UNSET GUIDS:- " +
                                                       Utf16ToUtf8(sCharPtr(fr->FilePath))});
  const TestOutcome *duplicated = Find(tests, "Parking Standard Duplicated GUID Test");
  EXPECT_EQ(duplicated->Finished, -1);
  EXPECT_EQ(duplicated->Lines,
            std::vector<std::string>{"Standard GUID Duplicated:- " + Utf16ToUtf8(sCharPtr(ca->FilePath)) + " - Twin"});
  // The rest still passes.
  EXPECT_EQ(Find(tests, "Parking Standard New File Format write-read test")->Finished, 1);
  EXPECT_EQ(Find(tests, "Compare JSON format Parking Standards")->Finished, 1);
  EXPECT_EQ(result_, -1);
}

TEST_F(PRKSelfTest, WithoutTheGBFileOrTheUSFileTheTestsFailAndSayWhy) {
  ParkingLayoutStandardFile *gb = OpenFile("GB_1400.oss");
  DropParkingLayoutStandardFile(&gb);
  ParkingLayoutStandardFile *us = OpenFile("US_1400.oss");
  DropParkingLayoutStandardFile(&us);
  fs::remove(Utf16ToUtf8(library_) + "/US_1400.oss");
  const std::vector<TestOutcome> tests = Outcomes(Run());
  const TestOutcome *writeRead = Find(tests, "Parking Standard New File Format write-read test");
  EXPECT_EQ(writeRead->Finished, -1);
  EXPECT_EQ(writeRead->Lines, std::vector<std::string>{"Failed to find GB standard"});
  EXPECT_EQ(Find(tests, "Count US Standards in default file")->Finished, -1);
  EXPECT_EQ(Find(tests, "Check default standard exists")->Finished, -1);
  EXPECT_EQ(Find(tests, "Compare JSON format Parking Standards")->Finished, -1);
  const TestOutcome *row = Find(tests, "Create parking Row");
  EXPECT_EQ(row->Finished, -1);
  EXPECT_EQ(row->Lines, std::vector<std::string>{"Row Create Failed"});
  EXPECT_EQ(OpenCount(), 14) << "nothing the tests read stays open";
}

TEST_F(PRKSelfTest, AnInstallationThatCannotBeWrittenSaysSoAndLeavesNothingOpen) {
  std::vector<std::u16string> listed;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(InstallParkingStandards(Utf8ToUtf16(folder_ / "missing/Library"), listed));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write the parking standards file"), std::string::npos);
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(OpenCount(), 16);
}

}  // namespace

// ---- The row's figures worked out from the installed standard ----------------------------------------

namespace {

constexpr double kMetre = 1e6;  // stored units
// Safety posts nearer than this (metres: 9 mm) are one post.
constexpr double kOnePost = 0.009;

// Every drawn primitive of a row, by element and by whether it is construction geometry; only polylines
// of two or more vertices count (arcs, circles and texts do not).
struct DrawnByElement {
  std::map<int32_t, int32_t> Markings, Construction;
  int32_t Markings_(int32_t element) const { return Markings.count(element) ? Markings.at(element) : 0; }
  int32_t TotalMarkings() const {
    int32_t n = 0;
    for (const auto &[element, count] : Markings) n += count;
    return n;
  }
  int32_t TotalConstruction() const {
    int32_t n = 0;
    for (const auto &[element, count] : Construction) n += count;
    return n;
  }
};

int32_t CountByElement(DoFuncData *c) {
  auto *drawn = static_cast<DrawnByElement *>(c->CallbackData);
  if (c->Kind == DOFUNC_Polyline && c->Polyline && c->Polyline->Vertexes() >= 2)
    ++(c->ConstructionGeometry ? drawn->Construction : drawn->Markings)[c->ElementCode];
  c->Kind = DOFUNC_None;
  return 1;
}

DrawnByElement DrawByElement(ParkingRowDetails *row) {
  DrawnByElement drawn;
  auto context = std::make_unique<DoFuncData>();
  context->Callback = CountByElement;
  context->CallbackData = &drawn;
  EXPECT_EQ(DrawParkingRow(row, context.get()), 1);
  ReleaseReportMemory(context.get());
  return drawn;
}

// The bays of a side on the segment that starts at the vertex.
int32_t BaysOf(const ParkingRowDetails *row, const ParkingVertexDetails *v, int32_t side) {
  int32_t n = 0;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    if (b->Vertex == v && b->SideDetailsID == side) ++n;
  return n;
}

// Bays of width w that a free length holds.
int32_t Holding(double free, double w) { return int32_t(std::floor(free / w + 1e-9)); }

// The kerb length an island keeps free before the first bay of a side at a vertex: at a row end (its
// end line square to the kerb) the larger of its widths at the kerb and inside, and its gap; at a bend
// that turns through `turn` each segment has half the island, the side on the inside of the turn
// losing depth * tan(turn / 2) more at the kerb (its bays' far corners would meet) and the outside
// side gaining as much.
double EndIsland(const InstalledParkingStandardSizes &s) {
  return (std::max(s.EndIslandKerbWidth, s.EndIslandInternalWidth) + s.EndIslandGap) / kMetre;
}
double BendIsland(const InstalledParkingStandardSizes &s, double depth, double turn, bool inside) {
  const double lean = depth * std::tan(std::fabs(turn) / 2) * (inside ? 1 : -1);
  return std::max({0.0, s.BendIslandInternalWidth / 2 / kMetre, s.BendIslandKerbWidth / 2 / kMetre + lean}) +
         s.BendIslandGap / kMetre;
}

// The road markings of a row of bays side by side (no interlock), all of the default type and its
// marking, worked out from the bays on each segment and side: for a run of n bays a T at both ends of
// each side line (4n), hairpin side lines shared by neighbours with the first and last giving way to the
// islands (n - 1), a baseline on a straight kerb (on an arc it is an arc; where the two sides' bays
// share the row line, only what was not drawn before), wheel stops (outer and
// inner box) shared by pairs of square neighbours (2 a pair and for an odd last bay) or one a bay when
// oblique, a privacy post box and, over a footpath, a parking meter box each (n + n). Then a safety post
// box at the middle of each bay's kerb edge (moved back the standard's offset into a footpath), drawn
// once where two come closer than kOnePost (bays of the two sides back to back), and each polygon's
// outline; the polygons' hatch lines are those drawn.
int32_t SideBySideMarkings(const ParkingRowDetails *row, const DrawnByElement &drawn) {
  int32_t total = 0;
  const bool footpath = row->FootPathWidth > 0;
  for (auto *v = static_cast<ParkingVertexDetails *>(row->Vertices.Head); v && NextRecord(v); v = NextRecord(v))
    for (int32_t side = 0; side < 2; ++side) {
      const int32_t n = BaysOf(row, v, side);
      if (n == 0) continue;
      const bool square = row->Sides[side].Angle->Angle == 90000;
      total += 4 * n + (n - 1) + (square ? 2 * ((n + 1) / 2) : 2 * n) + n + (footpath ? n : 0);
    }
  // Base lines on a straight kerb: without a footpath both sides' lie on the row line, and each bay's
  // goes out only where none went out before (the two sides' bays stand staggered): its pieces are
  // counted along the segment in the order the bays are drawn.
  for (auto *v = static_cast<ParkingVertexDetails *>(row->Vertices.Head); v && NextRecord(v); v = NextRecord(v)) {
    if (v->Bulge != 0) continue;
    const ParkingVertexDetails *n = NextRecord(v);
    const double dx = n->Point.x - v->Point.x, dy = n->Point.y - v->Point.y, l = std::hypot(dx, dy);
    std::vector<std::pair<double, double>> held[2];  // by side over a footpath, else all in [0]
    for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
      if (b->Vertex != v) continue;
      auto along = [&](const sPoint &q) { return ((q.x - v->Point.x) * dx + (q.y - v->Point.y) * dy) / l; };
      double t0 = along(b->Ends[0].Point), t1 = along(b->Ends[1].Point);
      if (t0 > t1) std::swap(t0, t1);
      auto &line = held[footpath ? b->SideDetailsID : 0];
      std::sort(line.begin(), line.end());
      double at = t0;
      for (const auto &h : line) {
        if (h.second <= at || h.first >= t1) continue;
        if (h.first > at + 1e-6) ++total;
        at = std::max(at, h.second);
      }
      if (at < t1 - 1e-6) ++total;
      line.push_back({t0, t1});
    }
  }
  const double back = footpath ? -row->Standard->SafetyPostOffset / kMetre : 0;
  // A post: its point and the corners of its box, 0.2 m across the row edge and 0.6 m along it (its
  // circle lies inside). On the row line itself (no footpath) a post whose box would share more than a
  // millimetre with one counted is that one; moved off the line, only one at the same point.
  struct CountedPost {
    sPoint At;
    std::vector<sPoint> Box;
  };
  auto meet = [](const std::vector<sPoint> &a, const std::vector<sPoint> &c) {
    for (const std::vector<sPoint> *poly : {&a, &c})
      for (size_t i = 0; i < 4; ++i) {
        const sPoint &p = (*poly)[i], &q = (*poly)[(i + 1) % 4];
        const double nx = -(q.y - p.y), ny = q.x - p.x, n = std::hypot(nx, ny);
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (int k = 0; k < 2; ++k)
          for (const sPoint &r : k == 0 ? a : c) {
            const double t = (nx * (r.x - p.x) + ny * (r.y - p.y)) / n;
            lo[k] = std::min(lo[k], t), hi[k] = std::max(hi[k], t);
          }
        if (std::min(hi[0], hi[1]) - std::max(lo[0], lo[1]) <= 1e-3) return false;
      }
    return true;
  };
  std::vector<CountedPost> posts;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
    const double s = b->Ends[0].Angle;
    const sPoint m{(b->Ends[0].Point.x + b->Ends[1].Point.x) / 2 + back * std::cos(s),
                   (b->Ends[0].Point.y + b->Ends[1].Point.y) / 2 + back * std::sin(s), 0};
    const double ex = b->Ends[1].Point.x - b->Ends[0].Point.x, ey = b->Ends[1].Point.y - b->Ends[0].Point.y;
    const double e = std::hypot(ex, ey), ux = ex / e, uy = ey / e;  // along the row edge
    std::vector<sPoint> box;
    for (const auto [a, c] : {std::pair{-0.3, -0.1}, {0.3, -0.1}, {0.3, 0.1}, {-0.3, 0.1}})
      box.push_back({m.x + a * ux - c * uy, m.y + a * uy + c * ux, 0});
    bool shared = false;
    for (const CountedPost &p : posts)
      shared = shared || std::hypot(p.At.x - m.x, p.At.y - m.y) < kOnePost || (!footpath && meet(p.Box, box));
    if (!shared) posts.push_back({m, box});
  }
  return total + int32_t(posts.size()) + CountLListElements(&row->Polygons) + drawn.Markings_(PRKEL_PolygonHatch);
}

// The end marks a row's bays ask for against those drawn. Each bay marks each of its four corners with
// a stem of the standard's T-bar length along its side line, away from the corner, and a bar of half
// the T-bar width square to it, into the bay (towards its other side line). Bays sharing a corner share
// legs: what the bays ask for is the length of the legs' union (legs on one line merged). Drawn: the
// legs of the polylines drawn with the T-bar attributes (the markings drawn for this with attributes of
// each part, not the one set for all, so that a bar is told from the base line it lies on), their
// length, and how much of it lies over a piece drawn before.
struct MarkLengths {
  double Wanted = 0, Drawn = 0, Twice = 0;
};
struct DrawnMarks {
  std::set<const EntityAttribDetails *> Attributes;
  std::vector<std::vector<sPoint>> Polylines;
};
int32_t KeepMarks(DoFuncData *c) {
  auto *kept = static_cast<DrawnMarks *>(c->CallbackData);
  if (c->Kind == DOFUNC_Polyline && c->Polyline && !c->ConstructionGeometry && kept->Attributes.count(c->Attributes)) {
    std::vector<sPoint> points;
    for (const sPLineVertex *v = c->Polyline->GetFirstVertex(); v; v = v->NextVertex()) points.push_back(v->Point);
    if (c->Closed && !points.empty()) points.push_back(points.front());
    kept->Polylines.push_back(points);
  }
  c->Kind = DOFUNC_None;
  return 1;
}
using Leg = std::pair<sPoint, sPoint>;
// The length of the union of the legs, and the length of each leg over the legs before it.
void UnionOfLegs(const std::vector<Leg> &legs, double *total, double *over) {
  *total = 0, *over = 0;
  constexpr double eps = 1e-6;
  for (size_t i = 0; i < legs.size(); ++i) {
    const auto &[a, b] = legs[i];
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    if (!(l > eps)) continue;
    const double dx = (b.x - a.x) / l, dy = (b.y - a.y) / l;
    // The parts of [0, l] the legs before it on its line cover, merged.
    std::vector<std::pair<double, double>> cover;
    for (size_t j = 0; j < i; ++j) {
      const auto &[u, v] = legs[j];
      if (std::fabs(dx * (u.y - a.y) - dy * (u.x - a.x)) > eps || std::fabs(dx * (v.y - a.y) - dy * (v.x - a.x)) > eps) continue;
      double t0 = dx * (u.x - a.x) + dy * (u.y - a.y), t1 = dx * (v.x - a.x) + dy * (v.y - a.y);
      if (t0 > t1) std::swap(t0, t1);
      t0 = std::max(t0, 0.0), t1 = std::min(t1, l);
      if (t1 > t0) cover.push_back({t0, t1});
    }
    std::sort(cover.begin(), cover.end());
    double covered = 0, at = 0;
    for (const auto &[t0, t1] : cover) {
      if (t1 <= at) continue;
      covered += t1 - std::max(t0, at);
      at = t1;
    }
    *total += l - covered;
    *over += covered;
  }
}
MarkLengths EndMarkLengths(ParkingRowDetails *row) {
  MarkLengths m;
  std::vector<Leg> wanted, drawn;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
    const ParkingLayoutStandardBayMarking *marking = b->BayType ? b->BayType->BayMarking : nullptr;
    if (!marking || !(marking->Flags & 0x40u)) continue;
    const double stem = marking->TBarLength / kMetre, bar = marking->TBarWidth / kMetre / 2;
    for (int32_t e = 0; e < 2; ++e) {
      const ParkingBayEnd &end = b->Ends[e], &other = b->Ends[1 - e];
      const double c = std::cos(end.Angle), s = std::sin(end.Angle);
      // Into the bay: square to the side line, towards the middle of the other one.
      const double mx = other.Point.x + other.Length / 2 * std::cos(other.Angle) - end.Point.x;
      const double my = other.Point.y + other.Length / 2 * std::sin(other.Angle) - end.Point.y;
      const double side = -s * mx + c * my >= 0 ? 1 : -1;
      const double ix = -s * side, iy = c * side;
      const sPoint kerb = end.Point, aisle{kerb.x + end.Length * c, kerb.y + end.Length * s, kerb.z};
      wanted.push_back({{kerb.x + stem * c, kerb.y + stem * s, 0}, kerb});
      wanted.push_back({kerb, {kerb.x + bar * ix, kerb.y + bar * iy, 0}});
      wanted.push_back({{aisle.x - stem * c, aisle.y - stem * s, 0}, aisle});
      wanted.push_back({aisle, {aisle.x + bar * ix, aisle.y + bar * iy, 0}});
    }
  }
  DrawnMarks kept;
  std::map<ParkingLayoutStandardBayMarking *, uint32_t> flags;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    if (ParkingLayoutStandardBayMarking *marking = b->BayType ? b->BayType->BayMarking : nullptr) {
      flags.emplace(marking, marking->Flags);
      kept.Attributes.insert(&marking->TBarAttribs);
    }
  for (auto &[marking, f] : flags) marking->Flags = f & ~0x80u;
  auto context = std::make_unique<DoFuncData>();
  context->Callback = KeepMarks;
  context->CallbackData = &kept;
  EXPECT_EQ(DrawParkingRow(row, context.get()), 1);
  ReleaseReportMemory(context.get());
  for (auto &[marking, f] : flags) marking->Flags = f;
  for (const std::vector<sPoint> &p : kept.Polylines)
    for (size_t i = 0; i + 1 < p.size(); ++i) drawn.push_back({p[i], p[i + 1]});
  double unused = 0;
  UnionOfLegs(wanted, &m.Wanted, &unused);
  UnionOfLegs(drawn, &m.Drawn, &m.Twice);
  return m;
}

}  // namespace

// The parking row of the self test laid on the installed default standard as the self test lays it
// (same drawing units, vertices and changes), its figures compared with counts worked out here from the
// standard's sizes and the row's geometry.
TEST_F(PRKSelfTest, TheRowFiguresFollowFromTheInstalledStandardsSizes) {
  const InstalledParkingStandardSizes &s = kInstalledParkingStandard;
  static const char kKey = 0;
  DrawingSettings *settings = AllocateDrawingSettings(const_cast<char *>(&kKey), 0);
  ASSERT_NE(settings, nullptr);
  settings->DrawingUnits = FindUnitFromAbreviation(UNITTYPE_Length, u"m");
  ASSERT_NE(settings->DrawingUnits, nullptr);
  settings->UnitsPerDrawingUnit = 1.0;
  settings->DrivingConvention = 1;  // on the right
  ParkingLayoutStandard *standard = FindParkingStandardFromGUID(settings, u"8e98d3c9-c7dd-4a9a-b5e2-1d4b363521e2", 0);
  ASSERT_NE(standard, nullptr);
  ParkingRowDetails *row = nullptr;
  ASSERT_EQ(CreateParkingRow(0, settings->DwgDatabase, &row), 1);
  SetParkingRowStandardDefaults(row, standard);
  const sPoint a{100, 100, 0}, b{200, 100, 0}, c{300, 200, 0};
  for (const sPoint &p : {a, b, c}) CreateParkingVertexDetails(row)->Point = p;
  auto *v1 = static_cast<ParkingVertexDetails *>(row->Vertices.Head);
  auto *v2 = NextRecord(v1);
  const double w = s.BayWidth / kMetre, depth = s.BayLength / kMetre;
  const double end = EndIsland(s);

  // Straight: 100 m east, then 141.42 m north-east (a left turn of 45 degrees: side 0 inside).
  ASSERT_EQ(RecalcParkingRow(row), 1);
  const double l1 = 100, l2 = 100 * std::sqrt(2.0), turn = 3.141592653589793 / 4;
  const int32_t straight[2][2] = {
      {Holding(l1 - end - BendIsland(s, depth, turn, true), w), Holding(l1 - end - BendIsland(s, depth, turn, false), w)},
      {Holding(l2 - end - BendIsland(s, depth, turn, true), w), Holding(l2 - end - BendIsland(s, depth, turn, false), w)}};
  for (int32_t side = 0; side < 2; ++side) {
    EXPECT_EQ(BaysOf(row, v1, side), straight[0][side]) << "first segment, side " << side;
    EXPECT_EQ(BaysOf(row, v2, side), straight[1][side]) << "second segment, side " << side;
  }
  const int32_t straightBays = straight[0][0] + straight[0][1] + straight[1][0] + straight[1][1];
  EXPECT_EQ(CountLListElements(&row->Bays), straightBays);
  EXPECT_EQ(CountLListElements(&row->Polygons), 3) << "an island at each vertex";

  // Moved by (50, 50) and the first segment bulged by 0.5: an arc of radius 62.5 m through 106.26
  // degrees, its centre on side 0; at the second vertex it meets the straight at 8.13 degrees (a right
  // turn: side 1 inside).
  sMatrix move;
  MatrixInit(&move);
  MatrixTranslate(&move, 50, 50, 0);
  TransformParkingRow(row, &move);
  MatrixFinish(&move);
  v1->Bulge = 0.5;
  ASSERT_EQ(RecalcParkingRow(row), 1);
  const double sweep = 4 * std::atan(0.5), radius = 100 / (2 * std::sin(sweep / 2));
  const double bend = turn - sweep / 2;  // negative: to the right
  const double arcLength = radius * sweep;
  auto onArc = [&](double narrowRadius, double free) {
    return int32_t(std::floor(free / radius / (2 * std::asin(w / 2 / narrowRadius)) + 1e-9));
  };
  const int32_t bulged[2][2] = {
      {onArc(radius - depth, arcLength - end - BendIsland(s, depth, bend, false)),
       onArc(radius, arcLength - end - BendIsland(s, depth, bend, true))},
      {Holding(l2 - end - BendIsland(s, depth, bend, false), w), Holding(l2 - end - BendIsland(s, depth, bend, true), w)}};
  for (int32_t side = 0; side < 2; ++side) {
    EXPECT_EQ(BaysOf(row, v1, side), bulged[0][side]) << "arc, side " << side;
    EXPECT_EQ(BaysOf(row, v2, side), bulged[1][side]) << "straight, side " << side;
  }
  const int32_t bulgedBays = bulged[0][0] + bulged[0][1] + bulged[1][0] + bulged[1][1];
  EXPECT_EQ(CountLListElements(&row->Bays), bulgedBays);
  EXPECT_EQ(CountLListElements(&row->Polygons), 3);

  // Draw 1. Construction lines: the definition line's straight run (the arc is no polyline), the aisle
  // lines of the straight segment's sides, two strokes for each segment's and side's flow arrow, the
  // boundary at each end and one end line a side (the standard offers oblique angles).
  DrawnByElement drawn = DrawByElement(row);
  EXPECT_EQ(drawn.TotalConstruction(), 1 + 2 + 2 * 2 * 2 + 2 + 2);
  EXPECT_EQ(drawn.TotalMarkings(), SideBySideMarkings(row, drawn));
  // Every end mark the bays ask for goes out, each stretch once.
  auto marksOnce = [](ParkingRowDetails *r) {
    const MarkLengths m = EndMarkLengths(r);
    EXPECT_GT(m.Wanted, 0);
    EXPECT_NEAR(m.Drawn, m.Wanted, 1e-6);
    EXPECT_NEAR(m.Twice, 0, 1e-6);
  };
  marksOnce(row);

  // Rows 2 to 4 (45 degree bays; side 0 off; side 1 off): the construction lines as for draw 1, with
  // the disabled side's aisle line, arrows and end line gone. Their road markings, and those of rows 10
  // (side by side again after the interlocked rows) and 11 (over a 1 m footpath: an island a side at
  // each vertex), as worked out for bays side by side.
  ParkingLayoutStandardValidAngle *angle = nullptr;
  for (auto *va = static_cast<ParkingLayoutStandardValidAngle *>(standard->ValidAngles.Head); va; va = NextRecord(va))
    if (va->Angle == 45000) angle = va;
  ASSERT_NE(angle, nullptr);
  struct Step {
    int32_t Row;
    void (*Change)(ParkingRowDetails *, ParkingLayoutStandardValidAngle *);
    int32_t ConstructionLines;  // -1: not worked out
    int32_t Polygons;
  };
  const Step steps[] = {
      {2, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *a) {
         for (ParkingRowSideDetails &side : r->Sides) side.Angle = a, side.AngleID = a->ID;
       }, 15, 3},
      {3, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->Sides[0].Enabled = 0; }, 1 + 1 + 2 * 2 + 2 + 1, 3},
      {4, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) {
         r->Sides[0].Enabled = 1;
         r->Sides[1].Enabled = 0;
       }, 1 + 1 + 2 * 2 + 2 + 1, 3},
      {5, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) {
         r->Sides[1].Enabled = 1;
         r->BayInterlockMode = 7;
       }, -1, 3},
      {10, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->BayInterlockMode = 0; }, 15, 3},
      {11, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->FootPathWidth = 1000000; }, 15, 2 * 3},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(testing::Message() << "row " << step.Row);
    step.Change(row, angle);
    ASSERT_EQ(RecalcParkingRow(row), 1);
    EXPECT_EQ(CountLListElements(&row->Polygons), step.Polygons);
    marksOnce(row);
    if (step.ConstructionLines < 0) continue;
    const DrawnByElement d = DrawByElement(row);
    EXPECT_EQ(d.TotalConstruction(), step.ConstructionLines);
    EXPECT_EQ(d.TotalMarkings(), SideBySideMarkings(row, d));
  }

  DropParkingRow(&row);
  ReleaseDrawingSettings(&settings);
}
