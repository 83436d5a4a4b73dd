/*
** The junction module's self tests (see JTN_UnitTests.h). The standards files are reached only through
** the database's reader and writer slots, as the rest of the module reaches them.
*/
#include "jtn/JTN_UnitTests.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_MAIN.h"
#include "db/DB_RECORDS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_FILES.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_Quantities.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t kExpectedJunctionStandardFiles = 16;
constexpr int32_t kMayWrite = 3;  // the access level (OpenMode) a file is written at
constexpr const char16_t *kConversionSource = u"US_1400.osj";
constexpr const char16_t *kTemporaryPrefix = u"JTNSTD";
constexpr const char16_t *kDemoStandardGUID = u"325be455-a574-4ce7-a893-945c6d1547c8";
// The quantities the demonstration measures (kind 10: the amount); 401 is the area it prints.
constexpr uint32_t kDemoQuantities[] = {100, 101, 111, 200, 201, 210, 211, 300, 301, 400, 401, 501};
constexpr uint32_t kDemoAreaQuantity = 401;
constexpr int32_t kQuantityAmount = 10;
// Where the demonstration's arms are picked, in drawing units from the centre, and the offset of the
// point the north-south arc runs through.
constexpr double kDemoArmDistance = 200.0;
constexpr double kDemoArcOffset = 5.0;

// ---- The open files -------------------------------------------------------------------------------------

LibraryStandardFile *FirstOpenFile() {
  return gGlobals ? static_cast<LibraryStandardFile *>(gGlobals->JunctionStandardFiles.Head) : nullptr;
}

// The file as the lines name it: its path, else (a file never read from disk) its name.
const char16_t *FileLabel(const LibraryStandardFile *file) {
  return sCharLen(file->FilePath) > 0 ? sCharPtr(file->FilePath) : sCharPtr(file->Head.Name);
}

// The roundabout standards of a file, in file order.
std::vector<const JunctionStandard *> RoundaboutStandards(const LibraryStandardFile *file) {
  std::vector<const JunctionStandard *> standards;
  for (void *r = file->Records.Head; r; r = RecordHeader(r)->Next)
    if (RecordHeader(r)->StructID == STRUCTID_JunctionStandard_Roundabout &&
        static_cast<const JunctionStandard *>(r)->Type == JUNCTION_Roundabout)
      standards.push_back(static_cast<const JunctionStandard *>(r));
  return standards;
}

// ---- The database's reader and writer of standards files ------------------------------------------------

int32_t WriteJunctionStandardFile(LibraryStandardFile *file, const char16_t *path, uint32_t jsonUnits) {
  using Writer = int32_t (*)(LibraryStandardFile *, const char16_t *, uint32_t);
  void *slot = LiveSlot(SLOT_WriteOutJunctionStandard, GONE_DB);
  return slot ? reinterpret_cast<Writer>(slot)(file, path, jsonUnits) : -11;
}

// Reads path and writes what it holds to target (jsonUnits 0: the binary container); what was read is
// freed again, so the open files stay as they were. True when both succeeded.
bool ConvertJunctionStandardFile(const char16_t *path, const char16_t *target, uint32_t jsonUnits) {
  LibraryStandardFile *file = nullptr;
  const bool read = ReadInJunctionStandardFile(path, &file) == 1 && file;
  const bool written = read && WriteJunctionStandardFile(file, target, jsonUnits) == 1;
  DropJunctionStandardFile(&file);
  return written;
}

// Starts a test, runs it and ends it with its outcome.
template <typename F>
bool RunTest(const UnitTestRun &run, const char16_t *name, F &&test) {
  if (StartTest(run, name) != 1) return false;
  const bool ok = test();
  EndTest(run, ok);
  return ok;
}

// ---- The demonstration roundabout -------------------------------------------------------------------------

int64_t Thousandths(double value) { return std::llround(value * 1000.0); }

// RecalculateJunction and BuildSurfaceConstructionLines with the surface levels on or off; the
// junction's own level setting is put back after.
bool RecalculateDemoRoundabout(Junction *junction, bool levels) {
  uint32_t &flags = junction->SurfaceConstruction.Flags;
  const uint32_t kept = flags & SURFACE_ElevationsUsed;
  flags = levels ? (flags | SURFACE_ElevationsUsed) : (flags & ~uint32_t(SURFACE_ElevationsUsed));
  const bool ok = RecalculateJunction(junction, 0) == 1 && BuildSurfaceConstructionLines(junction, 0) == 1;
  flags = (flags & ~uint32_t(SURFACE_ElevationsUsed)) | kept;
  return ok;
}

int32_t CountJunctionGrips(Junction *junction) {
  DwgEntityGripList grips{};
  int32_t count = 0;
  if (DefineJunctionGrips(junction, &grips) == 1)
    for (void *g = grips.Grips.Head; g; g = RecordHeader(g)->Next) ++count;
  ReleaseDwgEntityGripList(&grips);
  return count;
}

// Measures the quantities of the demonstration; the area.
double DemoRoundaboutArea(Junction *junction) {
  double area = 0.0;
  for (uint32_t id : kDemoQuantities) {
    const double value = GetJunctionQuantity(junction, id, kQuantityAmount);
    if (id == kDemoAreaQuantity) area = value;
  }
  return area;
}

// The bulge of the arc from a to b through m, m lying on the chord's perpendicular bisector: the sagitta
// over half the chord, positive for an anticlockwise arc.
double BulgeThrough(const sPoint &a, const sPoint &m, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y, chord2 = dx * dx + dy * dy;
  if (chord2 == 0.0) return 0.0;
  const double cross = dx * (m.y - (a.y + b.y) / 2.0) - dy * (m.x - (a.x + b.x) / 2.0);
  return -2.0 * cross / chord2;
}

int32_t HighestArmIndex(const Junction *junction) {
  int32_t highest = 0;
  for (auto *a = static_cast<JunctionArm *>(junction->JunctionArms.Head); a; a = NextRecord(a))
    if (a->ArmIndex > highest) highest = a->ArmIndex;
  return highest;
}

// Step 6: one arm on the alignment, picked at pick, named "Arm n" with the next free arm index, then a
// recalculation without levels.
bool AddDemoArm(Junction *junction, int32_t number, const sPoint &pick, const sPLine &alignment) {
  JunctionArm *arm = nullptr;
  if (CreateJunctionArm(junction, &arm, nullptr, nullptr) != 1 || !arm) {
    DisplayCADText(u"Pelorin Engine:  Failed to create junction");
    UnitTestPrintf(u"Failed Add Arm %li\n", number);
    return false;
  }
  const std::u16string name = WFormatString(u"Arm %li", HighestArmIndex(junction) + 1);
  CopyTosChar(SCHAR_TAG, &arm->Name, name.c_str());
  if (AddJunctionArm(junction, arm, 0, &pick, &alignment, 0) != 1) {
    DeleteJunctionArm(&arm);  // refused: the arm is still ours
    UnitTestPrintf(u"Failed Add Arm %li\n", number);
    return false;
  }
  if (!RecalculateDemoRoundabout(junction, false)) {
    UnitTestPrintf(u"Failed Add Arm %li\n", number);
    return false;
  }
  return true;
}

// Steps 6 and 7 on the first roundabout.
bool AddDemoArms(Junction *junction) {
  const sPoint c = junction->Location;
  const sPoint west{c.x - kDemoArmDistance, c.y, c.z}, east{c.x + kDemoArmDistance, c.y, c.z};
  const sPoint south{c.x, c.y - kDemoArmDistance, c.z}, north{c.x, c.y + kDemoArmDistance, c.z};
  const sPoint through{c.x + kDemoArcOffset, c.y, c.z};
  sPLine straight, arc;
  straight.Add(&west, 0.0, 0, 0, nullptr);
  straight.Add(&east, 0.0, 0, 0, nullptr);
  arc.Add(&south, BulgeThrough(south, through, north), 0, 0, nullptr);
  arc.Add(&north, 0.0, 0, 0, nullptr);
  const bool ok = AddDemoArm(junction, 1, west, straight) && AddDemoArm(junction, 2, east, straight) &&
                  AddDemoArm(junction, 3, south, arc) && AddDemoArm(junction, 4, north, arc);
  straight.Drop();
  arc.Drop();
  return ok;
}

// Step 8: the clone, measured, compared and dropped.
bool CloneDemoRoundabout(DrawingSettings *settings, JunctionStandard *standard, Junction *original, double area) {
  Junction *clone = nullptr;
  CreateJunction(0, settings->DwgDatabase, &clone, JUNCTION_Roundabout, standard);
  if (!clone) {
    UnitTestPrintf(u"Failed to create cloned roundabout using standard:- %ls\n", kDemoStandardGUID);
    return false;
  }
  bool ok = false;
  if (CloneJunction(clone, original, nullptr, nullptr, 1) != 1) {
    UnitTestPrintf(u"Failed to clone roundabout using standard:- %ls\n", kDemoStandardGUID);
  } else if (!RecalculateDemoRoundabout(clone, true)) {
    UnitTestPrintf(u"Failed to Calculate cloned roundabout (with levels)\n");
  } else {
    const double cloned = DemoRoundaboutArea(clone);
    UnitTestPrintf(u"cloned 4 arm area %f\n", cloned);
    ok = Thousandths(cloned) == Thousandths(area);
    if (!ok) UnitTestPrintf(u"Cloned Junction is different area to the origional\n");
  }
  // The clone goes whatever happened to it; only the first roundabout stays in the drawing.
  if (DropJunction(&clone) != 1) {
    UnitTestPrintf(u"Failed to Dorp Cloned Junction\n");
    ok = false;
  }
  return ok;
}

bool RunDemoRoundabout() {
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  if (!settings) {
    UnitTestPrintf(u"Failed to get a drawing\n");
    return false;
  }
  // Step 1: a metre drawing at scale 1, so that the figures below are metres.
  if (ScalingUnitDetails *metres = FindUnitFromAbreviation(UNITTYPE_Length, u"m")) settings->DrawingUnits = metres;
  settings->UnitsPerDrawingUnit = 1.0;
  settings->DrawingUnitsPerMasterUnit = 1.0;

  // Step 2.
  JunctionStandard *standard = FindJunctionStandardFromGUID(settings, kDemoStandardGUID, 1);
  if (!standard) {
    UnitTestPrintf(u"Failed to find standard:- %ls\n", kDemoStandardGUID);
    return false;
  }
  Junction *junction = nullptr;
  CreateJunction(0, settings->DwgDatabase, &junction, JUNCTION_Roundabout, standard);
  if (!junction) {
    UnitTestPrintf(u"Failed to create roundabout using standard:- %ls\n", kDemoStandardGUID);
    return false;
  }
  auto *roundabout = static_cast<JunctionRoundabout *>(junction);

  // Step 3.
  if (!RecalculateDemoRoundabout(junction, false)) {
    UnitTestPrintf(u"Failed to Calculate the zero arm roundabout (no levels)\n");
    return false;
  }
  if (!RecalculateDemoRoundabout(junction, true)) {
    UnitTestPrintf(u"Failed to Calculate the zero arm roundabout (with levels)\n");
    return false;
  }

  // Step 4: the inscribed diameter with one circulatory lane, the island and the apron.
  double lane = 0.0;
  GetRoundelLaneWidth(junction, 0, &lane);
  const double diameter = 2.0 * (roundabout->CentreIslandDiameter / 2.0 + roundabout->ApronWidth +
                                 roundabout->InsideLaneOffset + lane + junction->CurbOffset);
  if (Thousandths(diameter) != 40000 || Thousandths(roundabout->CentreIslandDiameter) != 18000 ||
      Thousandths(roundabout->ApronWidth) != 4000) {
    UnitTestPrintf(u"Failed Test no Arm Roundabout has wrong dimentions %f %f %f\n", diameter,
                   roundabout->CentreIslandDiameter, roundabout->ApronWidth);
    return false;
  }

  // Step 5.
  UnitTestPrintf(u"Grips Found %li\n", CountJunctionGrips(junction));
  UnitTestPrintf(u"No Arm Area %f\n", DemoRoundaboutArea(junction));

  // Steps 6 and 7.
  if (!AddDemoArms(junction)) return false;
  if (GetArmCount(junction) != 4) {
    UnitTestPrintf(u"Invalid number of arms\n");
    return false;
  }
  if (!RecalculateDemoRoundabout(junction, true)) {
    UnitTestPrintf(u"Failed to Calculate the 4 arm roundabout (with levels)\n");
    return false;
  }
  UnitTestPrintf(u"Grips Found %li\n", CountJunctionGrips(junction));
  const double area = DemoRoundaboutArea(junction);
  UnitTestPrintf(u"4 arm area %f\n", area);
  ListJunction(junction);

  // Step 8.
  return CloneDemoRoundabout(settings, standard, junction, area);
}

}  // namespace

bool JunctionStandardFileIsLocked(const LibraryStandardFile *file) {
  return file && UsersListIsLocked(file->Users);
}

bool JunctionStandardFileCountTest(const UnitTestRun &run) {
  return RunTest(run, u"Junction Standard File Count Test", [] {
    int32_t count = 0;
    for (LibraryStandardFile *f = FirstOpenFile(); f; f = NextRecord(f)) ++count;
    return count == kExpectedJunctionStandardFiles;
  });
}

bool JunctionStandardNoneLockedTest(const UnitTestRun &run) {
  return RunTest(run, u"Starting JTN None-Locked Standard Check", [] {
    bool ok = true;
    for (LibraryStandardFile *f = FirstOpenFile(); f; f = NextRecord(f)) {
      if (JunctionStandardFileIsLocked(f)) continue;
      UnitTestPrintf(u"=====================> Library is NOT a KRVN Locked junction standard:- %ls\n", FileLabel(f));
      ok = false;
    }
    return ok;
  });
}

bool JunctionStandardUnsetGUIDTest(const UnitTestRun &run) {
  return RunTest(run, u"Junction Standards with unset GUID Test", [] {
    bool ok = true;
    for (LibraryStandardFile *f = FirstOpenFile(); f; f = NextRecord(f)) {
      for (const JunctionStandard *s : RoundaboutStandards(f)) {
        if (!IsUnsetGUID(s->Head.GUID)) continue;
        UnitTestPrintf(u"=====================> Junction Standard has UNSET GUIDS:- %ls\n", FileLabel(f));
        ok = false;
        break;  // one line per file
      }
    }
    return ok;
  });
}

bool JunctionStandardDuplicatedGUIDTest(const UnitTestRun &run) {
  return RunTest(run, u"Junction Standard Duplicated GUID Test", [] {
    struct Entry {
      const LibraryStandardFile *file;
      const JunctionStandard *standard;
    };
    std::vector<Entry> entries;
    for (LibraryStandardFile *f = FirstOpenFile(); f; f = NextRecord(f))
      for (const JunctionStandard *s : RoundaboutStandards(f)) {
        // A standard hung under a parent that is not linked is no standard a user can pick.
        if (s->Head.ParentID != 0 && !s->Head.Parent) continue;
        if (sCharLen(s->Head.GUID) == 0) continue;  // the unset test reports those
        entries.push_back({f, s});
      }
    bool ok = true;
    for (size_t i = 0; i < entries.size(); ++i) {
      for (size_t j = 0; j < entries.size(); ++j) {
        if (i == j || WStrICmp(sCharPtr(entries[i].standard->Head.GUID), sCharPtr(entries[j].standard->Head.GUID)) != 0)
          continue;
        UnitTestPrintf(u"Standard GUID Duplicated:- %ls - %ls\n", FileLabel(entries[i].file),
                       sCharPtr(entries[i].standard->Head.Name));
        ok = false;
        break;  // each standard that shares its GUID once
      }
    }
    return ok;
  });
}

bool JunctionStandardWriteReadTest(const UnitTestRun &run) {
  static const WriteReadUnitTestTexts texts{u"Junction Standard New File Format write-read test",
                                            u"%ls%lsJunctionStandard%li.osj",
                                            u"Created Test Standard Filename:- %ls\n",
                                            u"Standard Failed to delete:- %ls\n",
                                            u"Standard Failed to write:- %ls\n",
                                            u"Standard Failed to read:- %ls\n"};
  LibraryStandardFile *source = nullptr;
  for (LibraryStandardFile *f = FirstOpenFile(); f && !source; f = NextRecord(f))
    if (sCharLen(f->FilePath) > 0 && std::u16string(sCharPtr(f->FilePath)).find(u"GB_") != std::u16string::npos)
      source = f;
  if (!source) {
    return RunTest(run, texts.Name, [] {
      UnitTestPrintf(u"Failed to find GB standard\n");
      return false;
    });
  }
  auto write = [source](const char16_t *path) {
    // Written at full access, then given its own level back: a locked file stays locked.
    const int32_t level = source->OpenMode;
    source->OpenMode = kMayWrite;
    const bool ok = WriteJunctionStandardFile(source, path, 0) == 1;
    source->OpenMode = level;
    return ok;
  };
  auto read = [](const char16_t *path) {
    LibraryStandardFile *back = nullptr;
    const bool ok = ReadInJunctionStandardFile(path, &back) == 1 && back;
    // Freed after a pass as after a failure: left open, the copy would be counted and checked as a
    // standards file of the installation by the next run.
    DropJunctionStandardFile(&back);
    return ok;
  };
  return RunWriteReadUnitTest(run, texts, write, read);
}

bool JunctionStandardConversionTests(const UnitTestRun &run) {
  char16_t source[1024] = {};
  WStrCpy(source, 1024, run.LibraryFolder ? run.LibraryFolder : u"");
  AppendPathLevel(source, 1024, kConversionSource);
  // First (JSON), second (JSON again) and third (the binary container between them).
  char16_t first[MAX_PATH] = {}, second[MAX_PATH] = {}, third[MAX_PATH] = {};
  const char16_t *folder = run.TestFolder ? run.TestFolder : u"";
  const bool made = GetTempFileNameW(folder, kTemporaryPrefix, 0, first) != 0 &&
                    GetTempFileNameW(folder, kTemporaryPrefix, 0, second) != 0 &&
                    GetTempFileNameW(folder, kTemporaryPrefix, 0, third) != 0;
  constexpr uint32_t kJsonMetres = 1;
  bool ok = RunTest(run, u"Convert Junction Standards: Binary Format to JSON Format",
                    [&] { return made && ConvertJunctionStandardFile(source, first, kJsonMetres); });
  ok = RunTest(run, u"Convert Junction Standards: JSON Format to Binary Format",
               [&] { return made && ConvertJunctionStandardFile(first, third, 0); }) && ok;
  ok = RunTest(run, u"Convert Junction Standards: Binary Format back to JSON Format",
               [&] { return made && ConvertJunctionStandardFile(third, second, kJsonMetres); }) && ok;
  ok = RunTest(run, u"Compare JSON format Roundabout Standards", [&] {
         const uint32_t a = GenerateFileChecksum(first), b = GenerateFileChecksum(second);
         // An empty file is no conversion: two failed writes leave two empty files of equal sums.
         return made && a != 0xFFFFFFFFu && b != 0xFFFFFFFFu && a == b && FileSize(first) > 0;
       }) && ok;
  // The temporary files go whatever the outcome, so that runs leave nothing behind.
  for (const char16_t *path : {first, second, third})
    if (path[0]) DeleteFileW(path);
  return ok;
}

bool CreateDemoRoundabout(const UnitTestRun &run) {
  return RunTest(run, u"Junction Create and manipulate a roudabout Test", [] { return RunDemoRoundabout(); });
}

int32_t RunJTNUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option) {
  if (!result || !testNumber || !passed || !failed) return -1;
  const UnitTestRun run{result, testNumber, passed, failed, libraryFolder, testFolder, option};
  UnitTestPrintf(u"Starting JTN Unit tests\n");
  JunctionStandardFileCountTest(run);
  JunctionStandardNoneLockedTest(run);
  JunctionStandardUnsetGUIDTest(run);
  JunctionStandardDuplicatedGUIDTest(run);
  JunctionStandardWriteReadTest(run);
  JunctionStandardConversionTests(run);
  CreateDemoRoundabout(run);
  UnitTestPrintf(u"Finishing JTN Unit tests\n");
  return 1;
}
