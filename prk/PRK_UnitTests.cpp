/*
** The parking module's self tests (see PRK_UnitTests.h). The standards files are read and written
** through the database module's slots, as every module reaches another.
*/
#include "prk/PRK_UnitTests.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_MAIN.h"
#include "db/DB_RECORDS.h"
#include "general/GEN_FILES.h"
#include "general/GEN_MATRIX.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_GRIPS.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"
#include "rpt/RPT_MAIN.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using recordstream::Ok;

// Runs the parking self tests in a fixed order, all reporting through one UnitTestRun that carries
// the counters and folders. The first tests only look at the standards files already open in
// gGlobals; later ones read, write and convert files through the database slots, and the last lays
// out and draws a row and compares the counts. A file read for a test joins the open files, so
// each test drops what it read; otherwise the open-file checks of a later run would see it.
constexpr int32_t kExpectedStandardsFiles = 16;
constexpr const char16_t *kDefaultStandardGUID = u"8e98d3c9-c7dd-4a9a-b5e2-1d4b363521e2";
constexpr const char16_t *kDefaultStandardsFile = u"US_1400.oss";
constexpr int32_t kMayWrite = 3;
// Angles of the standard are held in thousandths of a degree, so 45 degrees is 45000.
constexpr int32_t kFortyFiveDegrees = 45000;
constexpr int32_t kOneMetre = 1000000;  // stored micrometres
constexpr int32_t kDriveOnTheRight = 1;

// Null without globals, and the loops over the open files then do not run: the file count test
// fails with 0, while the checks that look for bad files find none.
ParkingLayoutStandardFile *FirstOpenFile() {
  return gGlobals ? static_cast<ParkingLayoutStandardFile *>(gGlobals->ParkingStandardFiles.Head) : nullptr;
}

// The cast is unchecked: T must be the record type the list holds. An empty list gives null.
template <typename T>
T *First(const LinkedList &list) {
  return static_cast<T *>(list.Head);
}

// The standards of a file, in file order.
template <typename Visit>
void ForEachStandard(const ParkingLayoutStandardFile *file, Visit visit) {
  if (!file) return;
  // A file's items mix groups and standards, so the StructID is checked before the cast. Next is
  // read after visit has run, so visit must not free or unlink the item.
  for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next)
    if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandard)
      visit(static_cast<ParkingLayoutStandard *>(item));
}

// For messages only: a file without a path is shown by its Name.
const char16_t *FileName(const ParkingLayoutStandardFile *file) {
  return sCharLen(file->FilePath) > 0 ? sCharPtr(file->FilePath) : sCharPtr(file->Name);
}

// ---- Reading and writing through the database module -----------------------------------------------------

// Reads a standards file (container or JSON); the reader puts it among the open files. Null, with
// nothing left open, when it cannot be read.
ParkingLayoutStandardFile *ReadStandardsFile(const char16_t *path) {
  using Reader = int32_t (*)(const char16_t *, int32_t, int32_t *, ParkingLayoutStandardFile **);
  // The slot is an untyped pointer, so the Reader type here must match the function stored in it.
  // An empty slot counts as a failed read.
  void *slot = gGlobals ? GVSlot(gGlobals, SLOT_ReadInParkingStandard) : nullptr;
  if (!slot) return nullptr;
  ParkingLayoutStandardFile *file = nullptr;
  int32_t superseded = 0;
  const int32_t status = reinterpret_cast<Reader>(slot)(path, 1, &superseded, &file);
  // A failed read may still have handed back a file. The drop takes it off the open files and
  // nulls the pointer, so the caller gets null.
  if (!Ok(status)) DropParkingLayoutStandardFile(&file);
  return file;
}

// Writes the file in the container (units 0) or as JSON in the given unit form. True when written.
bool WriteStandardsFile(ParkingLayoutStandardFile *file, const char16_t *path, uint32_t units) {
  using Writer = int32_t (*)(ParkingLayoutStandardFile *, const char16_t *, uint32_t);
  // As with reading, Writer must match the stored function. A null file or an empty slot gives
  // false before anything is called.
  void *slot = gGlobals ? GVSlot(gGlobals, SLOT_WriteOutParkingStandard) : nullptr;
  return file && slot && Ok(reinterpret_cast<Writer>(slot)(file, path, units));
}

// The default US standards file: the open one of that path (without case), else the file read for the
// test (*readHere set; the caller drops it).
ParkingLayoutStandardFile *DefaultStandardsFile(const char16_t *libraryFolder, ParkingLayoutStandardFile **readHere) {
  *readHere = nullptr;
  char16_t path[1024];
  WStrCpy(path, 1024, libraryFolder ? libraryFolder : u"");
  AppendPathLevel(path, 1024, kDefaultStandardsFile);
  // An open file is reused because reading it again would put a second copy with the same GUIDs
  // among the open files. The caller must not drop a file found this way, which is why *readHere
  // stays null for it.
  for (ParkingLayoutStandardFile *f = FirstOpenFile(); f; f = NextRecord(f))
    if (sCharLen(f->FilePath) > 0 && WStrICmp(sCharPtr(f->FilePath), path) == 0) return f;
  *readHere = ReadStandardsFile(path);
  return *readHere;
}

// ForEachStandard cannot be stopped early, so the test on found keeps the first match while the
// rest are still visited. The comparison is case-sensitive, unlike the duplicate check below.
ParkingLayoutStandard *StandardOfGUID(const ParkingLayoutStandardFile *file, const char16_t *guid) {
  ParkingLayoutStandard *found = nullptr;
  ForEachStandard(file, [&](ParkingLayoutStandard *s) {
    if (!found && sCharLen(s->GUID) > 0 && WStrCmp(sCharPtr(s->GUID), guid) == 0) found = s;
  });
  return found;
}

// ---- Open-file checks ----------------------------------------------------------------------------------

void FileCountTest(const UnitTestRun &run) {
  if (StartTest(run, u"Parking Standard File Count Test") != 1) return;
  int32_t count = 0;
  for (ParkingLayoutStandardFile *f = FirstOpenFile(); f; f = NextRecord(f)) ++count;
  // The number must match exactly: one file too many, such as a copy an earlier run left open,
  // fails as well as one too few.
  EndTest(run, count == kExpectedStandardsFiles);
}

void NoneLockedTest(const UnitTestRun &run) {
  if (StartTest(run, u"Starting PRK None-Locked Standard Check") != 1) return;
  bool ok = true;
  for (ParkingLayoutStandardFile *f = FirstOpenFile(); f; f = NextRecord(f)) {
    // Locked is the wanted state here. Each unlocked file is reported, not just the first.
    if (UsersListIsLocked(f->Users)) continue;
    UnitTestPrintf(u"=====================> Library is NOT a KRVN Locked parking standard:- %ls\n", FileName(f));
    ok = false;
  }
  EndTest(run, ok);
}

void UnsetGUIDTest(const UnitTestRun &run) {
  if (StartTest(run, u"parking Standards with unset GUID Test") != 1) return;
  bool ok = true;
  for (ParkingLayoutStandardFile *f = FirstOpenFile(); f; f = NextRecord(f)) {
    // Gathered over the whole file, so a file with several unset GUIDs gives one message.
    bool unset = false;
    ForEachStandard(f, [&](ParkingLayoutStandard *s) {
      if (IsUnsetGUID(s->GUID)) unset = true;
    });
    if (!unset) continue;
    UnitTestPrintf(u"=====================> Parking Standard has UNSET GUIDS:- %ls\n", FileName(f));
    ok = false;
  }
  EndTest(run, ok);
}

// A standard whose parent was named but never linked (a broken tree) is no standard of the file.
bool TakesPartInGUIDCheck(const ParkingLayoutStandard *s) {
  // An empty GUID is left out, as two empty texts would count as duplicates. ParentID 0 is a
  // standard at the top and takes part; ParentID 7 with a null Parent does not.
  return sCharLen(s->GUID) > 0 && !(s->ParentID != 0 && !s->Parent);
}

void DuplicatedGUIDTest(const UnitTestRun &run) {
  if (StartTest(run, u"Parking Standard Duplicated GUID Test") != 1) return;
  struct Seen {
    const ParkingLayoutStandardFile *File;
    const ParkingLayoutStandard *Standard;
  };
  // Kept across all files, so a GUID repeated in another file is found too. Three standards with
  // one GUID give three messages: one at the second, two at the third.
  std::vector<Seen> seen;
  bool ok = true;
  for (ParkingLayoutStandardFile *f = FirstOpenFile(); f; f = NextRecord(f))
    ForEachStandard(f, [&](ParkingLayoutStandard *s) {
      if (!TakesPartInGUIDCheck(s)) return;
      // Each standard is reported once for every earlier one it repeats.
      for (const Seen &earlier : seen)
        if (WStrICmp(sCharPtr(earlier.Standard->GUID), sCharPtr(s->GUID)) == 0) {
          UnitTestPrintf(u"Standard GUID Duplicated:- %ls - %ls\n", FileName(f), sCharPtr(s->Name));
          ok = false;
        }
      seen.push_back({f, s});
    });
  EndTest(run, ok);
}

// ---- Write-read ----------------------------------------------------------------------------------------

void WriteReadTest(const UnitTestRun &run) {
  const WriteReadUnitTestTexts texts{u"Parking Standard New File Format write-read test",
                                     u"%ls%lsParkingStandard%li.oss",
                                     u"Created Test Standard Filename:- %ls\n",
                                     u"Standard Failed to delete:- %ls\n",
                                     u"Standard Failed to write:- %ls\n",
                                     u"Standard Failed to read:- %ls\n"};
  // Takes the first open file whose path contains GB_ in capitals, in a folder name as well as in
  // the file name. Files without a path are passed over.
  ParkingLayoutStandardFile *gb = FirstOpenFile();
  while (gb && !(sCharLen(gb->FilePath) > 0 && std::u16string_view(sCharPtr(gb->FilePath)).find(u"GB_") !=
                                                   std::u16string_view::npos))
    gb = NextRecord(gb);
  // The test is started and ended here as well, so that a missing file counts as a failure and
  // does not vanish from the totals.
  if (!gb) {
    if (StartTest(run, texts.Name) != 1) return;
    UnitTestPrintf(u"Failed to find GB standard\n");
    EndTest(run, false);
    return;
  }
  auto write = [gb](const char16_t *path) {
    // A locked file may be written for the test only; it is locked again at once.
    const int32_t level = gb->AccessLevel;
    gb->AccessLevel = kMayWrite;
    const bool written = WriteStandardsFile(gb, path, STREAMUNITS_None);
    // Reached whether or not the write succeeded, so the file keeps its level after a failed write
    // too.
    gb->AccessLevel = level;
    return written;
  };
  auto read = [](const char16_t *path) {
    ParkingLayoutStandardFile *copy = ReadStandardsFile(path);
    // Taken before the drop, which nulls copy. Success means that the written file could be read;
    // its content is not compared here.
    const bool ok = copy != nullptr;
    // Left open, the copy's GUIDs would be duplicates of the original's in the next run's checks.
    DropParkingLayoutStandardFile(&copy);
    return ok;
  };
  RunWriteReadUnitTest(run, texts, write, read);
}

// ---- Content and conversion ----------------------------------------------------------------------------

void CountUSStandardsTest(const UnitTestRun &run) {
  if (StartTest(run, u"Count US Standards in default file") != 1) return;
  ParkingLayoutStandardFile *readHere = nullptr;
  ParkingLayoutStandardFile *file = DefaultStandardsFile(run.LibraryFolder, &readHere);
  int32_t count = 0;
  ForEachStandard(file, [&](ParkingLayoutStandard *) { ++count; });
  // Does nothing when the file was already open. The counting has to be finished by now, because
  // the drop frees the standards of a file read here.
  DropParkingLayoutStandardFile(&readHere);
  EndTest(run, file && count == 2);
}

void DefaultStandardContentTest(const UnitTestRun &run) {
  if (StartTest(run, u"Check default standard exists") != 1) return;
  ParkingLayoutStandardFile *readHere = nullptr;
  ParkingLayoutStandard *standard = nullptr;
  // The current drawing's pool is asked first. A null pool is fine, as ForEachStandard visits
  // nothing for a null file, and the default file is read only when the pool has no match.
  if (DrawingSettings *current = CurrentDrawingSettingsPtr())
    standard = StandardOfGUID(current->ParkingStandardPool, kDefaultStandardGUID);
  if (!standard) standard = StandardOfGUID(DefaultStandardsFile(run.LibraryFolder, &readHere), kDefaultStandardGUID);
  if (standard) {
    struct ListCount {
      const char16_t *Name;
      // A pointer to member lets one loop check eight different lists of the same standard.
      const LinkedList ParkingLayoutStandard::*List;
      int32_t Expected;
    };
    static const ListCount kCounts[] = {
        {u"SafetyZone count", &ParkingLayoutStandard::SafetyZones, 2},
        {u"BayMarking count", &ParkingLayoutStandard::BayMarkings, 1},
        {u"BaySymbol count", &ParkingLayoutStandard::BaySymbols, 2},
        {u"BayType count", &ParkingLayoutStandard::BayTypes, 2},
        {u"ServiceType count", &ParkingLayoutStandard::ServiceTypes, 4},
        {u"VehicleClass count", &ParkingLayoutStandard::VehicleClasses, 2},
        {u"ValidAngle count", &ParkingLayoutStandard::ValidAngles, 4},
        {u"BaySize; count", &ParkingLayoutStandard::BaySizes, 32},
    };
    int32_t sub = 0;
    for (const ListCount &c : kCounts) {
      // The count takes a pointer to a list that is not const, so a copy of the list head is
      // passed; the elements themselves are shared, not copied.
      LinkedList list = standard->*c.List;
      CheckSubTest(run, &sub, c.Name, CountLListElements(&list) == c.Expected);
    }
  }
  // Only after the sub tests, since the standard may belong to this file. From here on its pointer
  // is just compared with null.
  DropParkingLayoutStandardFile(&readHere);
  EndTest(run, standard != nullptr);
}

// One step of the conversion: a test of its own that passes when a standards file is held (and, for
// a write, written).
bool ConversionStep(const UnitTestRun &run, const char16_t *name, bool ok) {
  // The caller has done the work before this call, in the arguments. A test that StartTest does
  // not start therefore only loses its report; the files are still written for the steps after it.
  if (StartTest(run, name) != 1) return ok;
  EndTest(run, ok);
  return ok;
}

void ConversionTests(const UnitTestRun &run) {
  char16_t files[5][MAX_PATH] = {};  // A to E
  // With 0 as its number the service creates an empty file for each name, so all five exist from
  // here on and must be deleted at the end.
  for (auto &f : files) GetTempFileNameW(run.TestFolder, u"PRKSTD", 0, f);
  // References to the rows of files, not copies: the loop at the end deletes the same paths.
  auto &[a, b, c, d, e] = files;
  char16_t source[1024];
  WStrCpy(source, 1024, run.LibraryFolder ? run.LibraryFolder : u"");
  AppendPathLevel(source, 1024, kDefaultStandardsFile);

  // The temporary-name service leaves A, D and E empty, and empty files have equal sums: the compare
  // counts only files this run wrote.
  bool wroteA = false, wroteD = false, wroteE = false;
  // Read even when the same file is already open, so its standards are among the open files twice
  // until the drop below.
  ParkingLayoutStandardFile *held = ReadStandardsFile(source);
  // A is the imperial reference. Two round trips start from it: A to B (km/h) to D, and A to C
  // (mph) to E; D and E must come out like A.
  wroteA = held && WriteStandardsFile(held, a, STREAMUNITS_ImperialMph);
  ConversionStep(run, u"Convert Parking Standards: Binary Format to JSON Format", wroteA);
  DropParkingLayoutStandardFile(&held);

  held = ReadStandardsFile(a);
  ConversionStep(run, u"Reading JSON Parking Standards (Imperial)", held != nullptr);
  ConversionStep(run, u"Convert JSON Parking Standards: Imperial to Metric: Meter|Km/h",
                 held && WriteStandardsFile(held, b, STREAMUNITS_MetricKmh));
  ConversionStep(run, u"Convert JSON Parking Standards: Imperial to Metric: Meter|Mph",
                 held && WriteStandardsFile(held, c, STREAMUNITS_MetricMph));
  DropParkingLayoutStandardFile(&held);

  // A metric file read back (and deleted) and written again in imperial units to target.
  auto backToImperial = [&run](const char16_t *metric, const char16_t *readName, const char16_t *target) {
    ParkingLayoutStandardFile *back = ReadStandardsFile(metric);
    // The standard is in memory by now, so the metric file is no longer needed. The final loop
    // tries these names again, which then has no effect.
    DeleteFileW(metric);
    ConversionStep(run, readName, back != nullptr);
    const bool wrote = back && WriteStandardsFile(back, target, STREAMUNITS_ImperialMph);
    ConversionStep(run, u"Write JSON Parking Standards (Imperial)", wrote);
    DropParkingLayoutStandardFile(&back);
    return wrote;
  };
  wroteD = backToImperial(b, u"Reading JSON Parking Standards (Metric: Meter|Km/h)", d);
  wroteE = backToImperial(c, u"Reading JSON Parking Standards (Metric: Meter|mph)", e);

  // Taken after the last write, as each sum describes the file as it is on disk at this moment.
  const uint32_t sumA = GenerateFileChecksum(a), sumD = GenerateFileChecksum(d), sumE = GenerateFileChecksum(e);
  // Equal sums mean that a trip through metric units restored the imperial text. 0xFFFFFFFF is
  // refused, so three files that all give this value do not pass as equal.
  ConversionStep(run, u"Compare JSON format Parking Standards",
                 wroteA && wroteD && wroteE && sumA != 0xFFFFFFFFu && sumA == sumD && sumA == sumE);
  // The run leaves nothing behind in the test folder: every file the temporary-name service made.
  for (const auto &f : files) DeleteFileW(f);
}

// ---- The parking row -----------------------------------------------------------------------------------

struct DrawCounts {
  int32_t RoadMarkings = 0;
  int32_t ConstructionLines = 0;
};

// Every polyline of two or more vertices: a construction line while the row draws construction
// geometry, else a road marking.
int32_t CountDrawnPrimitive(DoFuncData *context) {
  // CallbackData must point to a DrawCounts, as DrawCounted sets it. The type is not checked.
  auto *counts = static_cast<DrawCounts *>(context->CallbackData);
  if (context->Kind == DOFUNC_Polyline && context->Polyline && context->Polyline->Vertexes() >= 2)
    ++(context->ConstructionGeometry ? counts->ConstructionLines : counts->RoadMarkings);
  // Cleared for each primitive, counted or not.
  context->Kind = DOFUNC_None;
  return 1;
}

// Draws the row with the counting callback; exploding and plotting as asked.
int32_t DrawCounted(ParkingRowDetails *row, bool exploding, bool plotting, DrawCounts *counts) {
  auto context = std::make_unique<DoFuncData>();
  context->Callback = CountDrawnPrimitive;
  context->CallbackData = counts;
  context->ExplodeMode = exploding ? 1 : 0;
  context->PlotOutput = plotting ? 1 : 0;
  const int32_t drawn = DrawParkingRow(row, context.get());
  // Has to come before the context goes out of scope, as the release works on the context itself.
  ReleaseReportMemory(context.get());
  return drawn;
}

int32_t CountOf(const LinkedList &list) {
  LinkedList copy = list;
  return CountLListElements(&copy);
}

template <typename T>
T *LastOf(const LinkedList &list) {
  return static_cast<T *>(list.Tail);
}

// Pointer and ID are set together, because references are linked again from their IDs and a stale
// ID would bring the old type back. A null type leaves the side as it was.
void TakeBayType(ParkingRowSideDetails &side, ParkingLayoutStandardBayType *type) {
  if (!type) return;
  side.BayType = type;
  side.BayTypeID = type->ID;
}

// One setting changed before a row of the table; its expected figures (-1: not counted). The figures
// (here and the bay counts below) are those of the default standard the test installation ships, its
// bays 2.4 m by 4.8 m with an island at every vertex: a change to how a row is laid or drawn shows here.
struct RowStep {
  // Used for the test names only; it does not pick the row or the order.
  int32_t Row;
  void (*Change)(ParkingRowDetails *row, ParkingLayoutStandardValidAngle *angle);
  int32_t RoadMarkings;
  int32_t ConstructionLines;
};

// The steps build on each other, so their order is part of the figures. Row 3 switches side 0 off;
// row 4 switches it on again and side 1 off; row 5 brings side 1 back. Row 10 returns to interlock
// mode 0 and so to the 1338 of row 2. Travel directions 0 and 1 both give the 1886 of row 12,
// direction 2 gives 1859.
const RowStep kRowSteps[] = {
    {2,
     [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *a) {
       // Without a 45 degree angle the sides stay as they are; the missing angle has already been
       // reported by its own sub test.
       if (!a) return;
       for (ParkingRowSideDetails &s : r->Sides) {
         s.Angle = a;
         s.AngleID = a->ID;
       }
     },
     1338, 15},
    {3, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->Sides[0].Enabled = 0; }, 710, 9},
    {4,
     [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) {
       r->Sides[0].Enabled = 1;
       r->Sides[1].Enabled = 0;
     },
     684, 9},
    {5,
     [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) {
       r->Sides[1].Enabled = 1;
       r->BayInterlockMode = 1;
     },
     1223, -1},
    {6, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->BayInterlockMode = 2; }, 1337, -1},
    {7, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->BayInterlockMode = 3; }, 377, -1},
    {8, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->BayInterlockMode = 6; }, 759, -1},
    {9, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->BayInterlockMode = 7; }, 759, -1},
    {10, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->BayInterlockMode = 0; }, 1338, -1},
    {11, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->FootPathWidth = kOneMetre; }, 1541, -1},
    {12,
     [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) {
       if (!r->Standard) return;
       // The two sides get the two ends of the list, so they differ as soon as the standard has
       // more than one bay type.
       TakeBayType(r->Sides[1], First<ParkingLayoutStandardBayType>(r->Standard->BayTypes));
       TakeBayType(r->Sides[0], LastOf<ParkingLayoutStandardBayType>(r->Standard->BayTypes));
     },
     1886, -1},
    {13, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->Sides[0].DirectionOfTravel = 2; }, 1859, -1},
    {14, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->Sides[0].DirectionOfTravel = 1; }, 1886, -1},
    {15, [](ParkingRowDetails *r, ParkingLayoutStandardValidAngle *) { r->Sides[0].DirectionOfTravel = 0; }, 1886, -1},
};

// The numbered draw of the row with its sub tests; suffix names a draw of row 15 again.
void DrawRowStep(const UnitTestRun &run, int32_t *sub, ParkingRowDetails *row, int32_t number, const char16_t *suffix,
                 bool exploding, bool plotting, int32_t roadMarkings, int32_t constructionLines) {
  DrawCounts counts;
  const int32_t drawn = DrawCounted(row, exploding, plotting, &counts);
  CheckSubTest(run, sub, WFormatString(u"Draw %li Row%ls", number, suffix).c_str(), drawn == 1);
  CheckSubTest(run, sub, WFormatString(u"Draw %li roadmarking count%ls", number, suffix).c_str(),
               counts.RoadMarkings == roadMarkings);
  // A negative figure leaves out the sub test altogether. Only rows 1 to 4 check the construction
  // lines.
  if (constructionLines >= 0)
    CheckSubTest(run, sub, WFormatString(u"Draw %li construction line count", number).c_str(),
                 counts.ConstructionLines == constructionLines);
}

// The new vertex joins the row's own list, so the order of the calls is the order of the vertices.
// The test does not look at the result; its vertex count shows a missing one.
bool AddVertex(ParkingRowDetails *row, double x, double y) {
  ParkingVertexDetails *v = CreateParkingVertexDetails(row);
  if (!v) return false;
  v->Point = {x, y, 0};
  return true;
}

// Rounded because the coordinate has gone through a matrix in floating point. A row without
// vertices gives 0, which fails against the expected 150.
int32_t RoundedVertexCoordinate(const ParkingRowDetails *row, double sPoint::*axis) {
  const auto *first = First<ParkingVertexDetails>(row->Vertices);
  return first ? int32_t(std::lround(first->Point.*axis)) : 0;
}

void ParkingRowTest(const UnitTestRun &run) {
  if (StartTest(run, u"Create parking Row") != 1) return;
  int32_t sub = 0;
  // Settings of the test's own: metres, drawn at 1:1, driving on the right (as the US standard does): the
  // user's driving side turns two-way oblique bays and would change the figures.
  static const char kDrawingKey = 0;
  // Only the address of the static is handed over as the key; no other living object can have the
  // same one.
  DrawingSettings *settings = AllocateDrawingSettings(const_cast<char *>(&kDrawingKey), 0);
  if (settings) {
    if (ScalingUnitDetails *metres = FindUnitFromAbreviation(UNITTYPE_Length, u"m")) settings->DrawingUnits = metres;
    settings->UnitsPerDrawingUnit = 1.0;
    settings->DrivingConvention = kDriveOnTheRight;
  }
  // With autoload 0 no library is opened for this, so the default standard has to be in a file
  // that is already open. The result is a copy in the pool of these settings and lives as long as
  // they do.
  ParkingLayoutStandard *standard = settings ? FindParkingStandardFromGUID(settings, kDefaultStandardGUID, 0) : nullptr;
  CheckSubTest(run, &sub, u"Get Standard", standard != nullptr);
  ParkingRowDetails *row = nullptr;
  // The order matters: a standard exists only when settings do, so settings is not null when
  // DwgDatabase is read. In the branch below row, and even settings, may still be null.
  if (!standard || CreateParkingRow(0, settings->DwgDatabase, &row) != 1 || !row) {
    UnitTestPrintf(u"Row Create Failed\n");
    DropParkingRow(&row);
    ReleaseDrawingSettings(&settings);
    EndTest(run, false);
    return;
  }
  SetParkingRowStandardDefaults(row, standard);
  // The first segment runs 100 m along x, the second turns by 45 degrees and is about 141 m long.
  AddVertex(row, 100, 100);
  AddVertex(row, 200, 100);
  AddVertex(row, 300, 200);

  CheckSubTest(run, &sub, u"Calculate Row", RecalcParkingRow(row) == 1);
  CheckSubTest(run, &sub, u"Vertex count", CountOf(row->Vertices) == 3);
  CheckSubTest(run, &sub, u"Calculated bay/bays", CountOf(row->Bays) == 193);
  CheckSubTest(run, &sub, u"Polygon count", CountOf(row->Polygons) == 3);

  // The move is checked on the first vertex: 100 plus 50 gives 150 on both axes. MatrixInit and
  // MatrixFinish go together.
  sMatrix move;
  MatrixInit(&move);
  MatrixTranslate(&move, 50, 50, 0);
  TransformParkingRow(row, &move);
  MatrixFinish(&move);
  CheckSubTest(run, &sub, u"x Move", RoundedVertexCoordinate(row, &sPoint::x) == 150);
  CheckSubTest(run, &sub, u"y Move", RoundedVertexCoordinate(row, &sPoint::y) == 150);

  // Makes the first segment a curve, which raises the bays from 193 to 204 after the
  // recalculation. From here on the bay symbols are also placed by the curved-row branch.
  First<ParkingVertexDetails>(row->Vertices)->Bulge = 0.5;
  CheckSubTest(run, &sub, u"Calculate Row", RecalcParkingRow(row) == 1);
  CheckSubTest(run, &sub, u"Calculated bay/bays", CountOf(row->Bays) == 204);
  CheckSubTest(run, &sub, u"Polygon count", CountOf(row->Polygons) == 3);

  DrawRowStep(run, &sub, row, 1, u"", false, false, 1648, 15);

  ParkingLayoutStandardValidAngle *angle = nullptr;
  // Searches the row's own standard, so the angle handed to the steps belongs to the same standard
  // as the row. The loop ends at the first match.
  for (auto *a = First<ParkingLayoutStandardValidAngle>(row->Standard->ValidAngles); a && !angle; a = NextRecord(a))
    if (a->Angle == kFortyFiveDegrees) angle = a;
  CheckSubTest(run, &sub, u"Find 45 degree rows", angle != nullptr);

  // A step only changes settings, so the row has to be calculated again before each draw. The row
  // is not reset between steps.
  for (const RowStep &step : kRowSteps) {
    step.Change(row, angle);
    CheckSubTest(run, &sub, WFormatString(u"Calculate %li Row", step.Row).c_str(), RecalcParkingRow(row) == 1);
    DrawRowStep(run, &sub, row, step.Row, u"", false, false, step.RoadMarkings, step.ConstructionLines);
  }
  // The last step's figure is used again, because exploding and plotting must not change the
  // number of road markings: each of the three draws has to give 1886.
  const int32_t lastRoadMarkings = kRowSteps[std::size(kRowSteps) - 1].RoadMarkings;
  DrawRowStep(run, &sub, row, 15, u" (exploding)", true, false, lastRoadMarkings, -1);
  DrawRowStep(run, &sub, row, 15, u" (plotting)", false, true, lastRoadMarkings, -1);
  DrawRowStep(run, &sub, row, 15, u" (exploding & plotting)", true, true, lastRoadMarkings, -1);

  // The row goes first, since it points to a standard in the pool of the settings freed next.
  DropParkingRow(&row);
  ReleaseDrawingSettings(&settings);
  // True means only that the test ran to its end; a wrong figure has been reported by its own sub
  // test.
  EndTest(run, true);
}

}  // namespace

int32_t RunPRKUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option) {
  // Filled by position, so the order here must follow the fields of UnitTestRun.
  const UnitTestRun run{result, testNumber, passed, failed, libraryFolder, testFolder, option};
  UnitTestPrintf(u"Starting PRK Unit tests\n");
  // The open-file checks come before the tests that read files of their own, so they see the files
  // as the program had opened them.
  FileCountTest(run);
  NoneLockedTest(run);
  UnsetGUIDTest(run);
  DuplicatedGUIDTest(run);
  WriteReadTest(run);
  CountUSStandardsTest(run);
  DefaultStandardContentTest(run);
  ConversionTests(run);
  ParkingRowTest(run);
  UnitTestPrintf(u"Finishing PRK Unit tests\n");
  // Answers 1 whatever the tests found; the outcome goes back through the pointers given in run.
  return 1;
}
