// The path-engine module's self tests, run over open libraries made from the test vehicles: their lines
// byte for byte, the counters, and that a run leaves the open libraries as it found them.
#include "PathFixture.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_AXLEGRPS.h"
#include "db/DB_DBFILE.h"
#include "db/DB_UNITS.h"
#include "db/DB_VEHICLES.h"
#include "drv/DRV_UnitTests.h"
#include "platform/win/WinString.h"
#include "tests/clay/FoldersFixture.h"

#include <cstdlib>
#include <regex>

namespace {

std::u16string U16(const std::string &s) { return Utf8ToUtf16(s); }

struct RunOutcome {
  int32_t result = 1, number = 0, passed = 0, failed = 0, returned = 0;
  std::string out;
};

class DrvSelfTest : public DrvTest {
 protected:
  void TearDown() override {
    // Libraries opened from files are the block's: the database shutdown closes them.
    ReleasePathPointPools();
    if (units_) ReleaseUnitsList();
    DrvTest::TearDown();
  }

  // A run of the DRV tests with fresh counters, its output captured.
  RunOutcome Run(const std::string &testFolder) {
    RunOutcome r;
    const std::u16string folder = U16(testFolder);
    testing::internal::CaptureStdout();
    r.returned = RunDRVUnitTests(&r.result, &r.number, &r.passed, &r.failed, u"", folder.c_str(), u"");
    r.out = testing::internal::GetCapturedStdout();
    return r;
  }

  // Names t's library and its vehicle; with locked, its anonymous user may only read.
  static void Describe(TestVehicle &t, const char16_t *library, const char16_t *vehicle, const char16_t *guid,
                       bool locked) {
    CopyTosChar(SCHAR_TAG, &t.library->General.Name, library);
    auto *row = static_cast<Vehicle *>(t.Entry(t.vehicle)->Object);
    CopyTosChar(SCHAR_TAG, &row->General.Name, vehicle);
    CopyTosChar(SCHAR_TAG, &row->GUID, guid);
    for (auto *user = static_cast<User *>(t.library->Users.Head); user; user = NextRecord(user))
      if (sCharLen(user->General.Name) == 0) user->AccessLevel = locked ? 1 : 3;
  }
  // Adds the vehicle of other (named and with its GUID) to t's library.
  static void AddVehicle(TestVehicle &t, TestVehicle &other, const char16_t *vehicle, const char16_t *guid) {
    auto *row = static_cast<Vehicle *>(other.Entry(other.vehicle)->Object);
    CopyTosChar(SCHAR_TAG, &row->General.Name, vehicle);
    CopyTosChar(SCHAR_TAG, &row->GUID, guid);
    int32_t id = 0;
    ASSERT_EQ(CopyObjectTreeObject(other.library, other.vehicle, t.library, 0, -1, &id, 0, 0), 1);
  }
  // Writes t's library to path and opens that file as a user would: it joins the open-library list with
  // the rights of its anonymous user.
  static LibraryFileDetails *OpenAsFile(TestVehicle &t, const std::string &path) {
    const std::u16string file = U16(path);
    EXPECT_EQ(CreateLibraryDatabaseFile(nullptr, t.library, file.c_str()), 1);
    LibraryFileDetails *opened = nullptr;
    EXPECT_EQ(OpenLibraryDatabase(nullptr, 1, 0, 3, file.c_str(), &opened), 1);
    return opened;
  }
  static int32_t OpenLibraries() { return CountLListElements(&gGlobals->LibraryFiles); }

  // The built-in units, the drawing's distance unit given by its abbreviation.
  void UseDrawingUnit(const char16_t *abbreviation) {
    ASSERT_EQ(CreateUnitsList(), 1);
    units_ = true;
    block_->TemplateDrawingSettings.DrawingUnits = FindUnitFromAbreviation(UNITTYPE_Length, abbreviation);
    ASSERT_NE(block_->TemplateDrawingSettings.DrawingUnits, nullptr);
  }

  TestFolder folder_;
  bool units_ = false;
};

// The lines of out from the first line equal to first up to and including the first equal to last.
std::string Between(const std::string &out, const std::string &first, const std::string &last) {
  const size_t a = out.find(first + "\n");
  if (a == std::string::npos) return "<no " + first + ">";
  const size_t b = out.find(last + "\n", a);
  if (b == std::string::npos) return "<no " + last + ">";
  return out.substr(a, b + last.size() + 1 - a);
}

// A run's lines up to its four checks, all passed, and its lines from the two path tests, both passed, on.
const std::string kChecksPassed =
    "Starting DRV Unit tests\n"
    "starting test 1: Starting DRV Library Names Check\n"
    "finished test: PASSED\n"
    "starting test 2: Starting DRV None-Locked Library Check\n"
    "finished test: PASSED\n"
    "starting test 3: Vehicles with unset GUID Test\n"
    "finished test: PASSED\n"
    "starting test 4: Vehicle Duplicated GUID Test\n"
    "finished test: PASSED\n";
const std::string kPathTestsPassed =
    "starting test 6: Starting DRV Path Explode Test\n"
    "finished test: PASSED\n"
    "starting test 7: Starting DRV Path Follow A Line Test\n"
    "finished test: PASSED\n"
    "Finishing DRV Unit tests\n";

TEST_F(DrvSelfTest, WithoutOpenLibrariesTheChecksPassAtOnce) {
  RunOutcome r = Run(folder_.path());
  EXPECT_EQ(r.out,
            kChecksPassed +
            "Starting DRV Checking Vehicles\n"
            "Total Libraries:- 0\n"
            "Overall Total Vehicles:- 0 (0  with issues)\n"
            "Finishing DRV Checking Vehicles\n"
            "starting test 5: Vehicle Library New File Format write-read test\n"
            "Failed to find GB Library\n"
            "finished test: FAILED\n"
            + kPathTestsPassed);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.returned, -1);
  EXPECT_EQ(r.number, 7);
  EXPECT_EQ(r.passed, 7) << "four checks, the vehicle check and the two path tests";
  EXPECT_EQ(r.failed, 1);
  int32_t result = 1;
  EXPECT_EQ(RunDRVUnitTests(&result, nullptr, &result, &result, u"", u"", u""), -1) << "a missing counter";
}

TEST_F(DrvSelfTest, APassingRunWithOneLockedGBLibrary) {
  TestVehicle car = MakeCar(), bus = MakeBus(), truck = MakeRigidTruck();
  Describe(car, u"GB Vehicles", u"Car", u"0a8f3c1e-0000-4000-8000-000000000001", true);
  AddVehicle(car, bus, u"Bus", u"0a8f3c1e-0000-4000-8000-000000000002");
  AddVehicle(car, truck, u"Rigid Truck", u"0a8f3c1e-0000-4000-8000-000000000003");
  const std::string file = folder_ / "GB_Vehicles.osl";
  LibraryFileDetails *gb = OpenAsFile(car, file);
  ASSERT_NE(gb, nullptr);
  ASSERT_EQ(gb->AccessLevel, 1) << "the anonymous user may only read";
  gb->Modified = 1;  // unsaved changes of the user's own stay marked

  RunOutcome first = Run(folder_.path());
  const std::string written = folder_.path() + "/VehicleLibrary180147.osl";
  EXPECT_EQ(first.out,
            kChecksPassed +
            "Starting DRV Checking Vehicles\n"
            "Library :- GB Vehicles\n"
            "Library Filename :- " + file + "\n"
            "Library Type :- GENERAL_LIBRARY\n"
            "Library Region :- Unknown\n"
            "Total Vehicles:- 3 (0 with issues)\n"
            "Total Libraries:- 1\n"
            "Overall Total Vehicles:- 3 (0  with issues)\n"
            "Finishing DRV Checking Vehicles\n"
            "starting test 5: Vehicle Library New File Format write-read test\n"
            "Created Test Library Filename:- " + written + "\n"
            "finished test: PASSED\n"
            + kPathTestsPassed);
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.returned, 1);
  EXPECT_EQ(first.passed, 8);
  EXPECT_EQ(first.failed, 0);

  // The library is the user's file as before, with its own rights; the copy read back is gone.
  EXPECT_EQ(gb->AccessLevel, 1);
  EXPECT_EQ(Utf16ToUtf8(sCharPtr(gb->FilePath)), file);
  EXPECT_EQ(gb->LibraryKind, 1);
  EXPECT_EQ(gb->Modified, 1);
  EXPECT_EQ(OpenLibraries(), 1);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "VehicleLibrary180147.osl"));

  // The written file holds the library: opened on its own it has the three vehicles and their GUIDs.
  LibraryFileDetails *copy = nullptr;
  const std::u16string copyPath = U16(folder_ / "VehicleLibrary180147.osl");
  ASSERT_EQ(OpenLibraryDatabase(nullptr, 1, 0, 1, copyPath.c_str(), &copy), 1);
  std::vector<std::string> guids;
  for (auto *v = static_cast<Vehicle *>(copy->Vehicles.Head); v; v = NextRecord(v))
    guids.push_back(Utf16ToUtf8(sCharPtr(v->GUID)));
  EXPECT_EQ(guids, (std::vector<std::string>{"0a8f3c1e-0000-4000-8000-000000000001", "0a8f3c1e-0000-4000-8000-000000000002",
                                             "0a8f3c1e-0000-4000-8000-000000000003"}));
  CloseLibraryDatabase(nullptr, &copy);

  // A second run finds nothing new: no duplicated name or GUID from the first run's copy.
  RunOutcome second = Run(folder_.path());
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.result, 1);
}

TEST_F(DrvSelfTest, EveryKindOfFactoryVehiclePassesTheCheck) {
  // Rigid, rear-steered, articulated, drawbar, guided, towed aircraft and secondary-steered vehicles in
  // one library: each is built on its test path; the radii derived from the library give no warning.
  TestVehicle library = MakeCar();
  Describe(library, u"GB Every Kind", u"Car", u"guid-0", true);
  std::vector<TestVehicle> others;
  for (TestVehicle (*make)() : {MakeRearSteeredCar, MakeRearSteeredTractorSemitrailer, MakeBus, MakeTractorSemitrailer,
                                MakeTram, MakeAircraftTug, MakeRoadTrain, MakeLinkedSteeringSemitrailer,
                                MakeManualSecondarySteeringSemitrailer})
    others.push_back(make());
  others.push_back(MakeRigidTruck(true));
  others.push_back(MakeDrawbarCombination(-25));
  others.push_back(MakeDrawbarCombination(-32));
  for (size_t i = 0; i < others.size(); ++i) {
    const std::u16string n = U16(std::to_string(i + 1));
    AddVehicle(library, others[i], (u"Vehicle " + n).c_str(), (u"guid-" + n).c_str());
  }
  ASSERT_NE(OpenAsFile(library, folder_ / "GB_Every.osl"), nullptr);
  RunOutcome r = Run(folder_.path());
  EXPECT_NE(r.out.find("Total Vehicles:- 13 (0 with issues)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Warning:-"), std::string::npos) << r.out;
  EXPECT_EQ(r.result, 1) << r.out;
}

TEST_F(DrvSelfTest, AnInvalidVehicleIsAnIssueAndTheOthersAreChecked) {
  TestVehicle car = MakeCar(), bus = MakeBus();
  Describe(car, u"Fleet", u"Car", u"guid-car", true);
  AddVehicle(car, bus, u"Bus", u"guid-bus");
  // The car's steered front group becomes fixed: with both axle sets fixed it cannot turn.
  static_cast<AxleGroup *>(car.Entry(car.groups[0])->Object)->General.TypeID = -23;
  int32_t failing = 0;
  ASSERT_LT(ValidateSpineVehicle(car.library, car.vehicle, &failing, 0), 0);
  LibraryFileDetails *fleet = OpenAsFile(car, folder_ / "GB_Fleet.osl");
  ASSERT_NE(fleet, nullptr);
  fleet->Region = 1;  // a code of the block's region table
  static const RegionTableRow kRegions[] = {{2, u"United States"}, {1, u"United Kingdom"}, {0, u""}};
  gGlobals->RegionTable = kRegions;

  RunOutcome r = Run(folder_.path());
  EXPECT_EQ(Between(r.out, "Starting DRV Checking Vehicles", "Finishing DRV Checking Vehicles"),
            "Starting DRV Checking Vehicles\n"
            "Library :- Fleet\n"
            "Library Filename :- " + (folder_ / "GB_Fleet.osl") + "\n"
            "Library Type :- GENERAL_LIBRARY\n"
            "Library Region :- United Kingdom\n"
            "Vehicle Car has failed with message both axle sets of a unit are fixed: the unit cannot turn\n"
            "Total Vehicles:- 2 (1 with issues)\n"
            "Total Libraries:- 1\n"
            "Overall Total Vehicles:- 2 (1  with issues)\n"
            "Finishing DRV Checking Vehicles\n");
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.failed, 1) << "one issue, one failure; every test passed";
  EXPECT_EQ(r.passed, 8);
  EXPECT_NE(r.out.find("Created Test Library Filename:- "), std::string::npos) << "the run goes on";
}

TEST_F(DrvSelfTest, LibrariesSharingAVehicleGUIDFailTheDuplicateCheck) {
  // GUIDs compare without case; vehicles without a GUID are never duplicates of each other.
  TestVehicle a = MakeCar(), b = MakeBus(), noneA = MakeRigidTruck(), noneB = MakeRigidTruck();
  Describe(a, u"Cars", u"Car", u"5f1d2c3b-aaaa-4bbb-8ccc-0123456789ab", true);
  AddVehicle(a, noneA, u"Truck A", u"");
  Describe(b, u"Buses", u"Bus", u"5F1D2C3B-AAAA-4BBB-8CCC-0123456789AB", true);
  AddVehicle(b, noneB, u"Truck B", u"");
  ASSERT_NE(OpenAsFile(a, folder_ / "Cars.osl"), nullptr);
  ASSERT_NE(OpenAsFile(b, folder_ / "Buses.osl"), nullptr);

  RunOutcome r = Run(folder_.path());
  EXPECT_EQ(Between(r.out, "starting test 4: Vehicle Duplicated GUID Test", "finished test: FAILED"),
            "starting test 4: Vehicle Duplicated GUID Test\n"
            "Vehicle With SAME GUID:- Cars - Car\n"
            "=====================> Library has DUPLICATE GUIDS:- " + (folder_ / "Cars.osl") + "\n"
            "Vehicle With SAME GUID:- Buses - Bus\n"
            "=====================> Library has DUPLICATE GUIDS:- " + (folder_ / "Buses.osl") + "\n"
            "finished test: FAILED\n");
  EXPECT_EQ(Between(r.out, "starting test 3: Vehicles with unset GUID Test", "finished test: FAILED"),
            "starting test 3: Vehicles with unset GUID Test\n"
            "=====================> Library has UNSET GUIDS:- " + (folder_ / "Cars.osl") + "\n"
            "=====================> Library has UNSET GUIDS:- " + (folder_ / "Buses.osl") + "\n"
            "finished test: FAILED\n");
  EXPECT_EQ(r.result, -1);
}

TEST_F(DrvSelfTest, UnsetGUIDsAreEmptyOrMarkedUnset) {
  struct Case {
    const char16_t *guid;
    bool unset;
  } cases[] = {{u"", true}, {u"UNSET", true}, {u"guid-unset-1", true}, {u"9b2e4d6f-1a3c-4e5f-8a7b-0c1d2e3f4a5b", false}};
  for (const Case &c : cases) {
    TestVehicle car = MakeCar();
    Describe(car, u"Cars", u"Car", c.guid, true);
    LibraryFileDetails *opened = OpenAsFile(car, folder_ / "GB_Cars.osl");
    ASSERT_NE(opened, nullptr);
    RunOutcome r = Run(folder_.path());
    const std::string line = "=====================> Library has UNSET GUIDS:- " + (folder_ / "GB_Cars.osl") + "\n";
    EXPECT_EQ(r.out.find(line) != std::string::npos, c.unset) << Utf16ToUtf8(c.guid);
    EXPECT_EQ(r.result, c.unset ? -1 : 1) << Utf16ToUtf8(c.guid);
    CloseLibraryDatabase(nullptr, &opened);
  }
}

TEST_F(DrvSelfTest, LockedMeansEveryUserButTheMakerMayOnlyRead) {
  // The anonymous user's level, and a further named user (none: no such user).
  struct Case {
    int32_t anonymous, named;
    bool locked;
  } cases[] = {{1, -1, true}, {3, -1, false}, {0, -1, false}, {1, 1, true}, {1, 3, false}};
  for (const Case &c : cases) {
    TestVehicle car = MakeCar();
    Describe(car, u"Cars", u"Car", u"guid-1", true);
    auto *users = static_cast<User *>(car.library->Users.Head);
    if (c.named >= 0) {
      int32_t added = AddDefaultUserToUsersTable(&car.library->Users.Head, &car.library->Users.Tail, car.library, 0);
      ASSERT_EQ(added, 1);
      auto *last = static_cast<User *>(car.library->Users.Tail);
      CopyTosChar(SCHAR_TAG, &last->General.Name, u"Designer");
      last->AccessLevel = c.named;
    }
    for (User *u = users; u; u = NextRecord(u))
      if (sCharLen(u->General.Name) == 0) u->AccessLevel = c.anonymous;
    // The library stands in the list as it is in memory: a path, the users as given.
    CopyTosChar(SCHAR_TAG, &car.library->FilePath, u"/libraries/Cars.osl");
    AddToLList(car.library, &gGlobals->LibraryFiles);
    RunOutcome r = Run(folder_.path());
    EXPECT_EQ(Between(r.out, "starting test 2: Starting DRV None-Locked Library Check",
                      c.locked ? "finished test: PASSED" : "finished test: FAILED"),
              "starting test 2: Starting DRV None-Locked Library Check\n" +
                  std::string(c.locked ? "" : "=====================> Library is NOT a KRVN Locked Library:- /libraries/Cars.osl\n") +
                  (c.locked ? "finished test: PASSED\n" : "finished test: FAILED\n"))
        << c.anonymous << " " << c.named;
  }
}

TEST_F(DrvSelfTest, LibrariesOfTheSameNameListTheVehiclesTheSecondLacks) {
  TestVehicle first = MakeCar(), bus = MakeBus(), second = MakeCar();
  Describe(first, u"Fleet", u"Car", u"guid-car-1", true);
  AddVehicle(first, bus, u"Bus", u"guid-bus-1");
  Describe(second, u"FLEET", u"Car", u"guid-car-2", true);  // the same car under another GUID
  ASSERT_NE(OpenAsFile(first, folder_ / "Fleet.osl"), nullptr);
  ASSERT_NE(OpenAsFile(second, folder_ / "Fleet2.osl"), nullptr);
  RunOutcome r = Run(folder_.path());
  EXPECT_EQ(Between(r.out, "starting test 1: Starting DRV Library Names Check", "finished test: FAILED"),
            "starting test 1: Starting DRV Library Names Check\n"
            "Matching Named Library Found:- Fleet\n"
            "Source Library:- " + (folder_ / "Fleet.osl") + "\n"
            "Test Library:- " + (folder_ / "Fleet2.osl") + "\n"
            "INFO: Vehicle is missing in Test Library:- Bus\n"
            "finished test: FAILED\n");
}

// The calculated radius of a warning line, in the unit's number.
double CalculatedRadius(const std::string &out, const std::string &unit) {
  std::smatch m;
  const std::regex line("but is calculated as ([0-9.]+)" + unit + "\n");
  return std::regex_search(out, m, line) ? std::strtod(m[1].str().c_str(), nullptr) : -1.0;
}

TEST_F(DrvSelfTest, TurnRadiusWarningsAreLinesNotIssues) {
  UseDrawingUnit(u"mm");
  // Steering derived from the library's kerb-to-kerb radius: the full-lock turn on the path gives it back.
  {
    TestVehicle car = MakeCar(), truck = MakeRigidTruck(), bus = MakeBus();
    Describe(car, u"GB Vehicles", u"Car", u"guid-1", true);
    AddVehicle(car, truck, u"Truck", u"guid-2");
    AddVehicle(car, bus, u"Bus", u"guid-3");
    LibraryFileDetails *lib = OpenAsFile(car, folder_ / "GB_A.osl");
    RunOutcome r = Run(folder_.path());
    EXPECT_EQ(r.out.find("Warning:-"), std::string::npos) << r.out;
    EXPECT_EQ(r.result, 1);
    CloseLibraryDatabase(nullptr, &lib);
  }
  // Steering by its virtual angle (35 degrees), the library radius far off: a warning in the drawing's
  // unit, no issue. The textbook kerb-to-kerb radius of a rigid car at zero speed: the rear axle points
  // at the centre, D = L / tan(35) from it, and the outer front tyre's outer edge runs on
  // sqrt(L^2 + (D + (T - t) / 2)^2) + t / 2 (mm).
  const double L = 2700.0, T = 1550.0, t = 205.0, D = L / std::tan(35.0 * 3.141592653589793 / 180.0);
  const double textbook = std::sqrt(L * L + (D + (T - t) / 2.0) * (D + (T - t) / 2.0)) + t / 2.0;
  TestVehicle car = MakeCar();
  Describe(car, u"GB Vehicles", u"Car", u"guid-1", true);
  Unit *unit = car.RowOf<Unit>(car.units[0]);
  unit->AutoCalcSteering = 0;
  unit->MaxVirtualSteeringAngle = 35000;
  unit->KerbTurnRadius = 9000000;
  LibraryFileDetails *lib = OpenAsFile(car, folder_ / "GB_B.osl");
  RunOutcome far = Run(folder_.path());
  const double calculated = CalculatedRadius(far.out, "mm");
  EXPECT_NE(far.out.find("Warning:- Kerb to Kerb turn radius for Vehicle Car is 9000.000000mm but is calculated as "),
            std::string::npos)
      << far.out;
  EXPECT_NEAR(calculated, textbook, 1e-3);
  EXPECT_NE(far.out.find("Total Vehicles:- 1 (0 with issues)\n"), std::string::npos);
  EXPECT_EQ(far.result, 1);
  EXPECT_EQ(far.failed, 0);
  CloseLibraryDatabase(nullptr, &lib);

  // The tolerance: 10 mm either side gives no line, 11 mm a line.
  for (auto [offset, warned] : {std::pair<int32_t, bool>{9000, false}, {-9000, false}, {11000, true}, {-11000, true}}) {
    unit->KerbTurnRadius = int32_t(std::lround(calculated * 1000.0)) + offset;
    lib = OpenAsFile(car, folder_ / "GB_B.osl");
    RunOutcome r = Run(folder_.path());
    EXPECT_EQ(r.out.find("Warning:- Kerb to Kerb") != std::string::npos, warned) << offset;
    CloseLibraryDatabase(nullptr, &lib);
  }

  // A wall-to-wall radius is compared with the body's turn.
  unit->AutoCalcType = -2;
  unit->WallTurnRadius = 20000000;
  lib = OpenAsFile(car, folder_ / "GB_B.osl");
  RunOutcome wall = Run(folder_.path());
  EXPECT_NE(wall.out.find("Warning:- Wall to Wall turn radius for Vehicle Car is 20000.000000mm but is calculated as "),
            std::string::npos)
      << wall.out;
  EXPECT_GT(CalculatedRadius(wall.out, "mm"), calculated) << "the body reaches beyond the wheels";
  CloseLibraryDatabase(nullptr, &lib);
}

TEST_F(DrvSelfTest, AFailedWriteLeavesTheLibraryAsItWas) {
  TestVehicle car = MakeCar();
  Describe(car, u"GB Vehicles", u"Car", u"guid-1", true);
  const std::string file = folder_ / "GB_Vehicles.osl";
  LibraryFileDetails *gb = OpenAsFile(car, file);
  ASSERT_NE(gb, nullptr);
  const std::string missing = folder_ / "missing";  // a test folder that does not exist
  RunOutcome r = Run(missing);
  const std::string target = missing + "/VehicleLibrary180147.osl";
  EXPECT_EQ(Between(r.out, "starting test 5: Vehicle Library New File Format write-read test", "finished test: FAILED"),
            "starting test 5: Vehicle Library New File Format write-read test\n"
            "Created Test Library Filename:- " + target + "\n"
            "Library Failed to write:- " + target + "\n"
            "finished test: FAILED\n");
  EXPECT_EQ(gb->AccessLevel, 1);
  EXPECT_EQ(Utf16ToUtf8(sCharPtr(gb->FilePath)), file);
  EXPECT_EQ(gb->Modified, 0);
  EXPECT_EQ(OpenLibraries(), 1);
  EXPECT_EQ(r.failed, 1);
}

}  // namespace
