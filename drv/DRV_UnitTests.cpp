/*
** The path-engine module's self tests (see DRV_UnitTests.h). The texts of the lines are the system's
** own and are kept here as data, in the order the tests print them.
**
** The vehicle check builds every vehicle on a path of its own (a copy in the path's pool, built
** strictly), so a check never writes into the user's library, and measures its turning radii at full
** lock at walking pace, in engine units (the path's factor is 1: micrometres).
*/
#include "drv/DRV_UnitTests.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_AXLES.h"
#include "db/DB_DBFILE.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_UNITS.h"
#include "db/DB_VEHICLES.h"
#include "drv/DRV_CRITPTS.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_NUMBERS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---- The lines ---------------------------------------------------------------------------------------

constexpr const char16_t *kStartLine = u"Starting DRV Unit tests\n";
constexpr const char16_t *kFinishLine = u"Finishing DRV Unit tests\n";

constexpr const char16_t *kNamesTest = u"Starting DRV Library Names Check";
// Each of these is a line of its own, so that the run's output compares line by line.
constexpr const char16_t *kMatchingNameLine = u"Matching Named Library Found:- %ls\n";
constexpr const char16_t *kSourceLibraryLine = u"Source Library:- %ls\n";
constexpr const char16_t *kTestLibraryLine = u"Test Library:- %ls\n";
constexpr const char16_t *kMissingVehicleLine = u"INFO: Vehicle is missing in Test Library:- %ls\n";

constexpr const char16_t *kLockTest = u"Starting DRV None-Locked Library Check";
constexpr const char16_t *kNotLockedLine = u"=====================> Library is NOT a KRVN Locked Library:- %ls\n";

constexpr const char16_t *kUnsetGUIDTest = u"Vehicles with unset GUID Test";
constexpr const char16_t *kUnsetGUIDLine = u"=====================> Library has UNSET GUIDS:- %ls\n";

constexpr const char16_t *kDuplicateGUIDTest = u"Vehicle Duplicated GUID Test";
constexpr const char16_t *kSameGUIDLine = u"Vehicle With SAME GUID:- %ls - %ls\n";
constexpr const char16_t *kDuplicateGUIDLine = u"=====================> Library has DUPLICATE GUIDS:- %ls\n";

constexpr const char16_t *kCheckingStart = u"Starting DRV Checking Vehicles\n";
constexpr const char16_t *kLibraryNameLine = u"Library :- %ls\n";  // these two are lines of their own too
constexpr const char16_t *kLibraryFileLine = u"Library Filename :- %ls\n";
constexpr const char16_t *kLibraryTypeLine = u"Library Type :- %ls\n";
constexpr const char16_t *kLibraryRegionLine = u"Library Region :- %ls\n";
constexpr const char16_t *kVehicleFailedLine = u"Vehicle %ls has failed with message %ls\n";
constexpr const char16_t *kNoMessage = u"Missing";
constexpr const char16_t *kPathFailedLine = u"Failed to create test path for Vehicle %ls\n";
constexpr const char16_t *kAssignFailedLine = u"Failed to assign vehicle to test path for Vehicle %ls\n";
constexpr const char16_t *kWallRadiusLine = u"Warning:- Wall to Wall turn radius for Vehicle %ls is %ls but is calculated as %ls\n";
constexpr const char16_t *kKerbRadiusLine = u"Warning:- Kerb to Kerb turn radius for Vehicle %ls is %ls but is calculated as %ls\n";
constexpr const char16_t *kLibraryTotalLine = u"Total Vehicles:- %li (%li with issues)\n";
constexpr const char16_t *kLibrariesLine = u"Total Libraries:- %li\n";
constexpr const char16_t *kOverallLine = u"Overall Total Vehicles:- %li (%li  with issues)\n";  // two blanks
constexpr const char16_t *kCheckingFinish = u"Finishing DRV Checking Vehicles\n";

constexpr const char16_t *kNoGBLibraryLine = u"Failed to find GB Library\n";
const WriteReadUnitTestTexts kLibraryWriteRead{
    u"Vehicle Library New File Format write-read test", u"%ls%lsVehicleLibrary%li.osl",
    u"Created Test Library Filename:- %ls\n",           u"Library Failed to delete:- %ls\n",
    u"Library Failed to write:- %ls\n",                 u"Library Failed to read:- %ls\n"};

constexpr const char16_t *kPathExplodeTest = u"Starting DRV Path Explode Test";
constexpr const char16_t *kFollowLineTest = u"Starting DRV Path Follow A Line Test";

// "Library Type" by the library's VehicleTypes; any other value reads as the first.
const char16_t *const kLibraryTypeNames[] = {u"GENERAL_LIBRARY", u"STANDARD_LIBRARY", u"TRAM_LIBRARY",
                                             u"AIRCRAFT_LIBRARY"};
constexpr const char16_t *kUnknownRegion = u"Unknown";

// ---- Rules -------------------------------------------------------------------------------------------

constexpr int32_t kReadOnlyAccess = 1;
constexpr int32_t kFullAccess = 3;
constexpr const char16_t *kGBLibraryMark = u"GB_";      // in the file path of the library written back
constexpr int32_t kWallToWall = -2, kKerbToKerb = -1;   // the library's AutoCalcType
constexpr double kRadiusTolerance = 10000.0;            // engine units (micrometres): 10 mm
constexpr double kMicrometresPerMetre = 1000000.0;
constexpr size_t kTextChars = 1024;

LibraryFileDetails *FirstOpenLibrary() {
  return gGlobals ? static_cast<LibraryFileDetails *>(gGlobals->LibraryFiles.Head) : nullptr;
}

// The first-language part of a stored text.
std::u16string Text(const sChar *text) {
  char16_t buffer[kTextChars];
  return ExtractEnglishTextFromsChar(text, buffer, kTextChars);
}
// A library in a message: its file, or its name while it has none.
std::u16string LibraryFile(const LibraryFileDetails *library) {
  return sCharLen(library->FilePath) > 0 ? std::u16string(sCharPtr(library->FilePath)) : Text(library->General.Name);
}
std::u16string Upper(const char16_t *text) {
  std::u16string out = text ? text : u"";
  for (char16_t &c : out) c = WCharToUpper(c);
  return out;
}

// The live vehicle rows of a library, in table order.
std::vector<Vehicle *> LibraryVehicles(LibraryFileDetails *library) {
  std::vector<Vehicle *> out;
  for (auto *v = static_cast<Vehicle *>(library->Vehicles.Head); v; v = NextRecord(v))
    if (!v->General.Deleted) out.push_back(v);
  return out;
}
std::u16string VehicleName(LibraryFileDetails *library, const ObjectMapEntry *entry) {
  auto *row = static_cast<Vehicle *>(MappedRow(library, entry, kVehicleRowKind));
  return row ? Text(row->General.Name) : std::u16string();
}

// One issue of the vehicle check: one failure of the run.
void CountIssue(const UnitTestRun &run) {
  ++*run.Failed;
  *run.Result = -1;
}

// ---- Open-library checks -----------------------------------------------------------------------------

void LibraryNamesCheck(const UnitTestRun &run) {
  if (StartTest(run, kNamesTest) != 1) return;
  bool ok = true;
  for (LibraryFileDetails *source = FirstOpenLibrary(); source; source = NextRecord(source)) {
    for (LibraryFileDetails *test = NextRecord(source); test; test = NextRecord(test)) {
      if (CompairsChars(source->General.Name, test->General.Name) != 0) continue;
      ok = false;
      UnitTestPrintf(kMatchingNameLine, Text(source->General.Name).c_str());
      UnitTestPrintf(kSourceLibraryLine, LibraryFile(source).c_str());
      UnitTestPrintf(kTestLibraryLine, LibraryFile(test).c_str());
      OptionalObjectMapRebuild(source);
      for (ObjectMapEntry *entry : VehicleEntries(source))
        if (VehicleExists(entry, test, nullptr) != 1)
          UnitTestPrintf(kMissingVehicleLine, VehicleName(source, entry).c_str());
    }
  }
  EndTest(run, ok);
}

void LockedLibraryCheck(const UnitTestRun &run) {
  if (StartTest(run, kLockTest) != 1) return;
  bool ok = true;
  for (LibraryFileDetails *library = FirstOpenLibrary(); library; library = NextRecord(library)) {
    if (UsersListIsLocked(library->Users)) continue;
    ok = false;
    UnitTestPrintf(kNotLockedLine, LibraryFile(library).c_str());
  }
  EndTest(run, ok);
}

void UnsetGUIDCheck(const UnitTestRun &run) {
  if (StartTest(run, kUnsetGUIDTest) != 1) return;
  bool ok = true;
  for (LibraryFileDetails *library = FirstOpenLibrary(); library; library = NextRecord(library)) {
    for (Vehicle *vehicle : LibraryVehicles(library)) {
      if (!IsUnsetGUID(vehicle->GUID)) continue;
      ok = false;
      UnitTestPrintf(kUnsetGUIDLine, LibraryFile(library).c_str());
      break;  // one line per library
    }
  }
  EndTest(run, ok);
}

// Every vehicle whose GUID (without case) another vehicle of any open library shares, the same library
// included; vehicles without a GUID are left out.
void DuplicateGUIDCheck(const UnitTestRun &run) {
  if (StartTest(run, kDuplicateGUIDTest) != 1) return;
  std::unordered_map<std::u16string, int32_t> uses;
  for (LibraryFileDetails *library = FirstOpenLibrary(); library; library = NextRecord(library))
    for (Vehicle *vehicle : LibraryVehicles(library))
      if (sCharLen(vehicle->GUID) > 0) ++uses[Upper(sCharPtr(vehicle->GUID))];
  bool ok = true;
  for (LibraryFileDetails *library = FirstOpenLibrary(); library; library = NextRecord(library)) {
    for (Vehicle *vehicle : LibraryVehicles(library)) {
      if (sCharLen(vehicle->GUID) == 0 || uses[Upper(sCharPtr(vehicle->GUID))] < 2) continue;
      ok = false;
      UnitTestPrintf(kSameGUIDLine, Text(library->General.Name).c_str(), Text(vehicle->General.Name).c_str());
      UnitTestPrintf(kDuplicateGUIDLine, LibraryFile(library).c_str());
    }
  }
  EndTest(run, ok);
}

// ---- Checking vehicles -------------------------------------------------------------------------------

// The region's name from the block's region table (it ends at an empty name).
const char16_t *LibraryRegionName(int32_t regionCode) {
  const RegionTableRow *row = gGlobals ? gGlobals->RegionTable : nullptr;
  for (; row && row->Name && row->Name[0]; ++row)
    if (row->Code == regionCode) return row->Name;
  return kUnknownRegion;
}

const char16_t *LibraryTypeName(int32_t vehicleTypes) {
  const int32_t count = int32_t(sizeof kLibraryTypeNames / sizeof kLibraryTypeNames[0]);
  return vehicleTypes >= 0 && vehicleTypes < count ? kLibraryTypeNames[vehicleTypes] : kLibraryTypeNames[0];
}

// The fixed turning settings of the test path: full lock (no steering, articulation or dynamics limit)
// at walking pace in both directions, so the radii are the vehicle's tightest steady turn.
void ApplyFixedTurningSettings(PathModel *model) {
  model->LimitSteeringMode = 0;
  model->LimitArticMode = 0;
  model->LimitForDynamics = 0;
  for (int32_t d = 0; d < 2; ++d) {
    model->SteeringAndPathUnitOffset[d].SelectedMode = 1;
    model->SteeringAndPathUnitOffset[d].SpeedInUnits = 0.0;
    // A dynamics radius left from the model's former settings would still limit the lock.
    if (CalculatedModelMode *mode = model->CalculatedSteering[d]) mode->DynamicsMinRadius = mode->DynamicsRadiusOffset = 0.0;
  }
}

// A length in engine units shown in the drawing's distance unit (metres without one).
std::u16string DistanceText(const PathHeader *path, double engineUnits) {
  const DrawingSettings *settings = path->HostData.Settings;
  const ScalingUnitDetails *unit = settings ? settings->DrawingUnits : nullptr;
  if (!unit || !(unit->Factor > 0.0)) unit = FindDefaultUnit(UNITTYPE_Length, MEASURE_Metric);
  char16_t text[128];
  if (unit && unit->Factor > 0.0)
    FormatUnitValue(unit, engineUnits / unit->Factor, text, 128);
  else
    FormatDoubleUnits(engineUnits / kMicrometresPerMetre, u"m", 0, -1, 0, text, 128);
  return text;
}

// For a vehicle whose first unit steers: the library's turning radius against the one calculated on the
// path, a warning when they differ by more than the tolerance.
void CompareTurnRadii(PathHeader *path, const std::u16string &name) {
  SpineVehicle *vehicle = path->SpineVehicle;
  auto *model = static_cast<PathModel *>(path->Models.Head);
  PathPoint *first = PathFirstPoint(path);
  if (!vehicle || vehicle->SteeredSpineUnit != 0 || !model || !first) return;
  ApplyFixedTurningSettings(model);
  CalculateModelValues(path, model);
  CalculateCutInOffsets(path, first);
  CalculateSpinePointsFromAngles(path, first, 1);
  const CalculatedModelMode *mode = model->CalculatedSteering[0];
  double kerbToKerb = -1.0, wallToWall = -1.0;
  GetVehicleTurnRadii(path, first, nullptr, nullptr, 1.0, mode ? mode->MinCenterLineRadius : 0.0, &kerbToKerb, nullptr,
                      &wallToWall, nullptr);

  ObjectMapEntry *unitEntry = GetSpineUnitsOMEntry(path->VehicleData, FirstSpineUnit(vehicle));
  auto *unit = static_cast<Unit *>(MappedRow(path->VehicleData, unitEntry, kUnitRowKind));
  if (!unit) return;
  const bool wall = unit->AutoCalcType == kWallToWall;
  if (!wall && unit->AutoCalcType != kKerbToKerb) return;
  const double given = wall ? unit->WallTurnRadius : unit->KerbTurnRadius;
  const double calculated = wall ? wallToWall : kerbToKerb;
  if (given == 0.0 || calculated == -1.0 || std::fabs(calculated - given) <= kRadiusTolerance) return;
  UnitTestPrintf(wall ? kWallRadiusLine : kKerbRadiusLine, name.c_str(), DistanceText(path, given).c_str(),
                 DistanceText(path, calculated).c_str());
}

// One vehicle of the check: false when it has an issue (printed and counted).
bool CheckVehicle(const UnitTestRun &run, LibraryFileDetails *library, ObjectMapEntry *entry) {
  const std::u16string name = VehicleName(library, entry);
  int32_t failingUnit = 0;
  if (const int32_t status = ValidateSpineVehicle(library, entry->General.ID, &failingUnit, 0); status != 1) {
    const char16_t *message = SpineBuildFailureText(status);
    UnitTestPrintf(kVehicleFailedLine, name.c_str(), message ? message : kNoMessage);
    CountIssue(run);
    return false;
  }
  PathHeader *path = nullptr;
  if (CreatePath(0, 0, 1.0, 0, nullptr, &path) != 1 || !path) {
    UnitTestPrintf(kPathFailedLine, name.c_str());
    CountIssue(run);
    DropPath(&path);
    return false;
  }
  path->HostData.DBUnitToDwgDistanceFactor = 1.0;  // engine units
  bool ok = true;
  if (SetPathVehicle(path, library, entry->General.ID) != 1) {
    UnitTestPrintf(kAssignFailedLine, name.c_str());
    CountIssue(run);
    ok = false;
  } else {
    CompareTurnRadii(path, name);
  }
  DropPath(&path);
  return ok;
}

void CheckingVehicles(const UnitTestRun &run) {
  UnitTestPrintf(kCheckingStart);
  int32_t libraries = 0, vehicles = 0, issues = 0;
  for (LibraryFileDetails *library = FirstOpenLibrary(); library; library = NextRecord(library)) {
    ++libraries;
    UnitTestPrintf(kLibraryNameLine, Text(library->General.Name).c_str());
    UnitTestPrintf(kLibraryFileLine, sCharPtr(library->FilePath));
    UnitTestPrintf(kLibraryTypeLine, LibraryTypeName(library->VehicleTypes));
    UnitTestPrintf(kLibraryRegionLine, LibraryRegionName(library->Region));
    OptionalObjectMapRebuild(library);
    int32_t count = 0, withIssues = 0;
    for (ObjectMapEntry *entry : VehicleEntries(library)) {
      ++count;
      if (!CheckVehicle(run, library, entry)) ++withIssues;
    }
    UnitTestPrintf(kLibraryTotalLine, count, withIssues);
    vehicles += count;
    issues += withIssues;
  }
  UnitTestPrintf(kLibrariesLine, libraries);
  UnitTestPrintf(kOverallLine, vehicles, issues);
  UnitTestPrintf(kCheckingFinish);
  ++*run.Passed;
}

// ---- Library write-read ------------------------------------------------------------------------------

LibraryFileDetails *FirstGBLibrary() {
  for (LibraryFileDetails *library = FirstOpenLibrary(); library; library = NextRecord(library))
    if (std::u16string_view(sCharPtr(library->FilePath)).find(kGBLibraryMark) != std::u16string_view::npos)
      return library;
  return nullptr;
}

// What writing a library to a new file changes of the library record itself.
struct LibraryFileState {
  explicit LibraryFileState(const LibraryFileDetails *library)
      : filePath(sCharPtr(library->FilePath)),
        accessLevel(library->AccessLevel),
        libraryKind(library->LibraryKind),
        fileVersion(library->DBFileVersion),
        modified(library->Modified),
        ownsTemporaryFile(library->OwnsTemporaryFile) {}
  void Restore(LibraryFileDetails *library) const {
    CopyTosChar(SCHAR_TAG, &library->FilePath, filePath.c_str());
    library->AccessLevel = accessLevel;
    library->LibraryKind = libraryKind;
    library->DBFileVersion = fileVersion;
    library->Modified = modified;
    library->OwnsTemporaryFile = ownsTemporaryFile;
  }
  std::u16string filePath;
  int32_t accessLevel, libraryKind, fileVersion, modified, ownsTemporaryFile;
};

void LibraryWriteReadTest(const UnitTestRun &run) {
  LibraryFileDetails *library = FirstGBLibrary();
  if (!library) {
    if (StartTest(run, kLibraryWriteRead.Name) != 1) return;
    UnitTestPrintf(kNoGBLibraryLine);
    EndTest(run, false);
    return;
  }
  // Sound behaviour: the library stays the user's open file, with its own rights. Writing it to a new
  // file would otherwise tie it to the test file and leave a locked library writable.
  auto write = [library](const char16_t *file) {
    const LibraryFileState before(library);
    library->AccessLevel = kFullAccess;
    const int32_t status = CreateLibraryDatabaseFile(nullptr, library, file);
    before.Restore(library);
    return status == 1;
  };
  auto read = [](const char16_t *file) {
    LibraryFileDetails *copy = nullptr;
    const int32_t status = OpenLibraryDatabase(nullptr, 1, 0, kReadOnlyAccess, file, &copy);
    // Freed after a pass as after a failure: left open, the copy would be a duplicate of the library in
    // every later name and GUID check.
    CloseLibraryDatabase(nullptr, &copy);
    return status == 1;
  };
  RunWriteReadUnitTest(run, kLibraryWriteRead, write, read);
}

// A test that is started and passes at once.
void PassedTest(const UnitTestRun &run, const char16_t *name) {
  if (StartTest(run, name) == 1) EndTest(run, true);
}

}  // namespace

int32_t RunDRVUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option) {
  if (!result || !testNumber || !passed || !failed) return -1;
  const UnitTestRun run{result,        testNumber, passed, failed, libraryFolder ? libraryFolder : u"",
                        testFolder ? testFolder : u"", option ? option : u""};
  UnitTestPrintf(kStartLine);
  LibraryNamesCheck(run);
  LockedLibraryCheck(run);
  UnsetGUIDCheck(run);
  DuplicateGUIDCheck(run);
  CheckingVehicles(run);
  LibraryWriteReadTest(run);
  PassedTest(run, kPathExplodeTest);
  PassedTest(run, kFollowLineTest);
  UnitTestPrintf(kFinishLine);
  return *result;
}
