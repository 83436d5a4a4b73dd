/*
** The self-test run: the entry RunKPNEngineUnitTests (slot 6944) with its test folder, the core layer's
** autoload tests, the module runners and the acceptance-file run.
**
** Surprising on purpose:
**   - The core layer sits below every module it tests: the runners, the drawing model and the file
**     readers are reached only through their slots (an empty slot, or a module gone, is skipped or
**     counted as a failed read), never by name.
**   - A run changes the block's library folder, the autoload switches and the open libraries, and
**     leaves them so; test files live in the test folder only.
**   - Results files of the acceptance run are compared between versions: UTF-8, "\n" line breaks,
**     numbers written the same whatever the process locale, and the file named without its folder.
*/
#include "clay/CLAY_UnitTests.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_autoload.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_MAIN.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_FILES.h"
#include "inc/GlobalVariables.h"
#include "pbb/PBB_MAIN.h"
#include "prk/PRK_MAIN.h"
#include "rpt/RPT_MAIN.h"
#include "viz/VIZ_MAIN.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <string>

namespace {

constexpr size_t kFolderChars = 1024;

// The module runners in the order of the run, each with the gone flag of its module.
struct RunnerSlot {
  uint32_t Slot;
  uint32_t GoneFlag;
};
constexpr uint32_t kRunJTNUnitTestsSlot = 11656;
constexpr RunnerSlot kModuleRunners[] = {
    {SLOT_RunDBUnitTests, GONE_DB},   {SLOT_RunDRVUnitTests, GONE_DRV}, {SLOT_RunDWGUnitTests, GONE_DWG},
    {kRunJTNUnitTestsSlot, GONE_JTN}, {SLOT_RunPBBUnitTests, GONE_PBB}, {SLOT_RunPRKUnitTests, GONE_PRK},
    {SLOT_RunRPTUnitTests, GONE_RPT}, {SLOT_RunVIZUnitTests, GONE_VIZ},
};

// The three autoload tests: name, the open list examined, the autoload kind.
struct AutoloadTest {
  const char16_t *Name;
  LinkedList GlobalVariables::*OpenFiles;
  int32_t Kind;
};
const AutoloadTest kAutoloadTests[] = {
    {u"AutoLoad Junction Standards Test", &GlobalVariables::JunctionStandardFiles, 4},
    {u"AutoLoad parking Standards Test", &GlobalVariables::ParkingStandardFiles, 2},
    {u"AutoLoad Vehicle Library Test", &GlobalVariables::LibraryFiles, 1},
};
constexpr int32_t kAutoloadLibraryTypes = 10;
constexpr int32_t kAutoloadEveryLocation = 63;

}  // namespace

bool DeriveUnitTestFolder(const char16_t *libraryFolder, const char16_t *subFolder, char16_t *folder,
                          size_t folderChars) {
  folder[0] = u'\0';
  const std::u16string sub = subFolder ? subFolder : u"";
  if (sub.find_first_of(u"\\/") != std::u16string::npos || sub.find(u"..") != std::u16string::npos) return false;
  const std::u16string library = libraryFolder ? libraryFolder : u"";
  const size_t appData = library.find(u"AppData");
  if (appData != std::u16string::npos) {
    WStrCpy(folder, folderChars, (library.substr(0, appData) + u"AppData").c_str());
  } else {
    WStrCpy(folder, folderChars, library.c_str());
    AppendPathLevel(folder, folderChars, u"AppData");
  }
  AppendPathLevel(folder, folderChars, u"UTTest");
  return true;
}

int32_t RunKPNEngineUnitTests(const char16_t *subFolder, const char16_t *option) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return -1;
  int32_t result = 1, testNumber = 0, passed = 0, failed = 0;
  char16_t testFolder[kFolderChars];
  if (!DeriveUnitTestFolder(gv->ProductLibraryFolder, subFolder, testFolder, kFolderChars)) return -1;
  SHCreateDirectoryExW(nullptr, testFolder, nullptr);
  if (subFolder && subFolder[0]) {
    AppendPathLevel(testFolder, kFolderChars, subFolder);
    SHCreateDirectoryExW(nullptr, testFolder, nullptr);
  }
  // The runners take the library folder by pointer; a copy keeps it steady while tests change the block.
  char16_t libraryFolder[kFolderChars];
  WStrCpy(libraryFolder, kFolderChars, gv->ProductLibraryFolder);
  const UnitTestRun run{&result, &testNumber, &passed, &failed, libraryFolder, testFolder, option ? option : u""};
  RunCLAYUnitTests(run);
  for (const RunnerSlot &runner : kModuleRunners)
    if (auto fn = reinterpret_cast<UnitTestRunnerFn>(LiveSlot(runner.Slot, runner.GoneFlag)))
      fn(run.Result, run.TestNumber, run.Passed, run.Failed, run.LibraryFolder, run.TestFolder, run.Option);
  RunAcceptanceFileUnitTests(run);
  return result;
}

int32_t RunCLAYUnitTests(const UnitTestRun &run) {
  UnitTestPrintf(u"Starting CLAY Unit tests\n");
  RunAutoLoadUnitTests(run);
  UnitTestPrintf(u"Finishing CLAY Unit tests\n");
  return 1;
}

int32_t RunAutoLoadUnitTests(const UnitTestRun &run) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return 1;
  if (run.LibraryFolder != gv->ProductLibraryFolder)
    WStrCpy(gv->ProductLibraryFolder, std::size(gv->ProductLibraryFolder), run.LibraryFolder ? run.LibraryFolder : u"");
  gv->CurrentSettings.EnableAutoloadLibraries = 1;
  for (int32_t type = 0; type < kAutoloadLibraryTypes; ++type)
    gv->CurrentSettings.AutoLoadDataTypeFlags[type] = kAutoloadEveryLocation;
  for (const AutoloadTest &test : kAutoloadTests) {
    if (StartTest(run, test.Name) != 1) continue;
    EndTest(run, CountLListElements(&(gv->*test.OpenFiles)) == 0);
    AutoloadLibraries(test.Kind, 1, 1);
    EndTest(run, CountLListElements(&(gv->*test.OpenFiles)) > 0);
  }
  return 1;
}

// ---- The acceptance-file run ----------------------------------------------------------------------------

namespace {

// The services of the acceptance run, each reached through its slot and its module's gone flag.
using NewDwgDrawingFn = DwgEntityDrawing *(*)(int32_t withDefaults);
using DropDwgDrawingFn = int32_t (*)(DwgEntityDrawing **drawing);
using WorldViewPtrFn = DwgEntityView *(*)(DwgEntityDrawing *drawing);
using GetViewFirstEntityFn = DwgEntity *(*)(DwgEntityView *view);
using CalcViewExtentsFn = int32_t (*)(DwgEntityView *view, double *minX, double *minY, double *maxX, double *maxY);
using DwgEntityDefineGripsFn = int32_t (*)(DwgEntityGripList *list, int32_t release, int32_t toggle, double size,
                                           DwgEntity *entity);
using ReleaseDwgEntityGripListFn = int32_t (*)(DwgEntityGripList *list);
using ReadDXFFn = DwgEntityDrawing *(*)(const char16_t *file);
using ReadInDwgEntityDrawingFn = int32_t (*)(DwgEntityDrawing *drawing, int32_t *supersededCompression,
                                             const char16_t *path);
using ReadInExportedDataFn = int32_t (*)(DrawingSettings *settings, const char16_t *path, int32_t *supersededCompression,
                                         int32_t useUnitFactor, int32_t settingsReadMode, int32_t readSettings,
                                         int32_t keepPool, int32_t readPaths, int32_t readParkingRows,
                                         int32_t readJunctions, int32_t readAirportStands);

template <class Fn>
Fn Service(uint32_t slot, uint32_t goneFlag) {
  return reinterpret_cast<Fn>(LiveSlot(slot, goneFlag));
}

// The file kinds in the order of the run.
constexpr const char16_t *kAcceptanceKinds[] = {u"OSX", u"DXF", u"MLC"};
// Sub-folders deeper than this are not entered: a folder link back to a parent must not walk forever.
constexpr int32_t kAcceptanceFolderDepth = 32;
// The grip size of the drawing model's screen settings (setting 22, in hundredths) when none are held.
constexpr uint32_t kDefaultGripSizeHundredths = 3;

// A results file: lines of a label, ":   " and a value (the label alone without a value), UTF-8. It is
// written aside and put in place when complete, so a run that stops never leaves half a file in place
// of the last one.
class AcceptanceResults {
 public:
  explicit AcceptanceResults(const std::u16string &target) : target_(target) {
    if (!target_.empty()) file_ = OpenFileAside(target_.c_str(), u"RES", temporary_);
  }
  ~AcceptanceResults() {
    if (file_) CloseFileAside(file_, temporary_, target_.c_str(), ok_);
  }
  AcceptanceResults(const AcceptanceResults &) = delete;
  AcceptanceResults &operator=(const AcceptanceResults &) = delete;
  void Write(const char16_t *label, const std::u16string &value) {
    if (!file_) return;
    std::u16string line = label;
    if (!value.empty()) line += u":   " + value;
    line += u"\n";
    const std::string utf8 = Utf16ToUtf8(line);
    if (std::fwrite(utf8.data(), 1, utf8.size(), file_) != utf8.size()) ok_ = false;
  }

 private:
  std::u16string target_;
  FILE *file_ = nullptr;
  char16_t temporary_[MAX_PATH] = {};
  bool ok_ = true;
};

bool OptionAsksForOutput(const char16_t *option) {
  std::u16string upper = option ? option : u"";
  for (char16_t &c : upper) c = WCharToUpper(c);
  return upper.find(u"OUTPUT") != std::u16string::npos;
}

// The checks of a drawing read from an acceptance file; false when the file fails them.
bool CheckAcceptanceDrawing(DwgEntityDrawing *drawing, AcceptanceResults &results) {
  UnitTestPrintf(u"Starting Tests On DwgEntity Drawing\n");
  auto worldView = Service<WorldViewPtrFn>(SLOT_WorldViewPtr, GONE_DWG);
  DwgEntityView *view = worldView ? worldView(drawing) : nullptr;
  if (!view) {
    UnitTestPrintf(u"Failed due to no world view\n");
    UnitTestPrintf(u"Finishing Tests On DwgEntity Drawing\n");
    return false;
  }
  auto firstEntity = Service<GetViewFirstEntityFn>(SLOT_GetViewFirstEntity, GONE_DWG);
  DwgEntity *first = firstEntity ? firstEntity(view) : nullptr;
  int32_t entities = 0;
  for (DwgEntity *e = first; e; e = static_cast<DwgEntity *>(e->Header.Next)) ++entities;
  results.Write(u"Entities in DWG", WFormatString(u"%li", entities));

  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  if (auto extents = Service<CalcViewExtentsFn>(SLOT_CalcViewExtents, GONE_DWG)) extents(view, &minX, &minY, &maxX, &maxY);
  results.Write(u"Extents in DWG", WFormatString(u"MinX %f, MinY %f, MaxX %f, MaxY %f", minX, minY, maxX, maxY));
  if (entities == 0 || (minX == 0 && minY == 0 && maxX == 0 && maxY == 0))
    UnitTestPrintf(u"Failed due to no Entities in world view\n");

  bool ok = true;
  const auto *screen = static_cast<const DwgScreenSettings *>(gGlobals->DwgScreenSettings);
  const double gripSize = (screen ? screen->Settings[21] : kDefaultGripSizeHundredths) * 0.01;
  auto defineGrips = Service<DwgEntityDefineGripsFn>(SLOT_DwgEntityDefineGrips, GONE_DWG);
  auto releaseGrips = Service<ReleaseDwgEntityGripListFn>(SLOT_ReleaseDwgEntityGripList, GONE_DWG);
  int32_t grips = 0;
  for (DwgEntity *e = first; e; e = static_cast<DwgEntity *>(e->Header.Next)) {
    DwgEntityGripList list{};
    if (defineGrips) defineGrips(&list, 0, 0, gripSize, e);
    const int32_t count = CountLListElements(&list.Grips);
    if (releaseGrips) releaseGrips(&list);
    if (count == 0) {
      UnitTestPrintf(u"Entity has no grips\n");
      ok = false;
    }
    grips += count;
  }
  results.Write(u"Grips in DWG", WFormatString(u"%li", grips));
  UnitTestPrintf(u"Finishing Tests On DwgEntity Drawing\n");
  return ok;
}

// Reads one acceptance file of its kind into a drawing the caller drops; null when it cannot be read
// (the failure line printed).
DwgEntityDrawing *ReadAcceptanceFile(const char16_t *kind, const char16_t *file) {
  auto newDrawing = Service<NewDwgDrawingFn>(SLOT_NewDwgDrawing, GONE_DWG);
  auto dropDrawing = Service<DropDwgDrawingFn>(SLOT_DropDwgDrawing, GONE_DWG);
  DwgEntityDrawing *drawing = nullptr;
  if (WStrICmp(kind, u"MLC") == 0) {
    auto read = Service<ReadInDwgEntityDrawingFn>(SLOT_ReadInDwgEntityDrawing, GONE_DB);
    drawing = newDrawing && dropDrawing ? newDrawing(0) : nullptr;
    if (!drawing || !read || read(drawing, nullptr, file) != 1) {
      if (drawing) dropDrawing(&drawing);
      UnitTestPrintf(u"Drawing Failed to read:- %ls\n", file);
    }
  } else if (WStrICmp(kind, u"OSX") == 0) {
    auto read = Service<ReadInExportedDataFn>(SLOT_ReadInExportedData, GONE_DB);
    drawing = newDrawing && dropDrawing ? newDrawing(1) : nullptr;
    // The drawing holds the one reference to its new settings, given back when it is dropped.
    if (drawing) drawing->Settings = AllocateDrawingSettings(drawing, 0);
    if (!drawing || !drawing->Settings || !read ||
        read(drawing->Settings, file, nullptr, 1, 0, 1, 0, 1, 1, 1, 1) != 1) {
      if (drawing) dropDrawing(&drawing);
      UnitTestPrintf(u"Exported File Failed to read:- %ls\n", file);
    }
  } else if (WStrICmp(kind, u"DXF") == 0) {
    auto read = Service<ReadDXFFn>(SLOT_ReadDXF, GONE_DWG);
    drawing = read && dropDrawing ? read(file) : nullptr;
    if (!drawing) UnitTestPrintf(u"DXF File Failed to read:- %ls\n", file);
  } else {
    UnitTestPrintf(u"Skipped %ls No Handler\n", file);
  }
  return drawing;
}

void ProcessAcceptanceFile(const UnitTestRun &run, int32_t *subTest, const char16_t *kind, const char16_t *file,
                           const char16_t *name) {
  UnitTestPrintf(u"Options [%s] \n", run.Option ? run.Option : u"");
  AcceptanceResults results(OptionAsksForOutput(run.Option) ? std::u16string(file) + u".results.txt" : u"");
  results.Write(u"FileName", name);
  UnitTestPrintf(u"Starting old Format %ls And Entity Recalculation Tests on File %ls\n", kind, file);
  DwgEntityDrawing *drawing = ReadAcceptanceFile(kind, file);
  UnitTestPrintf(u"Finishing old Format %ls And Entity Recalculation Tests on File %ls\n", kind, file);
  bool ok = drawing != nullptr;
  if (drawing) {
    ok = CheckAcceptanceDrawing(drawing, results);
    Service<DropDwgDrawingFn>(SLOT_DropDwgDrawing, GONE_DWG)(&drawing);
  }
  CheckSubTest(run, subTest, u"Processed File", ok);
}

// Every file of the kind in folder and its sub-folders, in name order, sub-folders where they come.
void WalkAcceptanceFolder(const UnitTestRun &run, int32_t *subTest, const char16_t *kind, const char16_t *folder,
                          int32_t depth) {
  char16_t pattern[kFolderChars];
  WStrCpy(pattern, kFolderChars, folder);
  AppendPathLevel(pattern, kFolderChars, u"*");
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    char16_t path[kFolderChars];
    WStrCpy(path, kFolderChars, folder);
    AppendPathLevel(path, kFolderChars, found.cFileName);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (depth < kAcceptanceFolderDepth) WalkAcceptanceFolder(run, subTest, kind, path, depth + 1);
      continue;
    }
    cFilePath parts(found.cFileName);
    const char16_t *extension = parts.extension[0] == u'.' ? parts.extension + 1 : parts.extension;
    if (WStrICmp(extension, kind) == 0) ProcessAcceptanceFile(run, subTest, kind, path, found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

int32_t RunAcceptanceFileUnitTests(const UnitTestRun &run) {
  if (StartTest(run, u"Starting old Format And Entity Recalculation Tests") != 1) return *run.Result;
  char16_t folder[kFolderChars];
  WStrCpy(folder, kFolderChars, run.LibraryFolder ? run.LibraryFolder : u"");
  for (const char16_t *level : {u"..", u"..", u"Test", u"AcceptanceTest"}) AppendPathLevel(folder, kFolderChars, level);
  if (DirExists(folder)) {
    int32_t subTest = 0;
    for (const char16_t *kind : kAcceptanceKinds) {
      UnitTestPrintf(u"Checking old Format %ls And Entity Recalculation Tests on Folder %ls\n", kind, folder);
      WalkAcceptanceFolder(run, &subTest, kind, folder, 0);
    }
  }
  EndTest(run, true);
  return *run.Result;
}
