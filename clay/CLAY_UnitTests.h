/*
** The engine's self-test harness. A run keeps four 32-bit counters (result, test number, passed,
** failed) that every test receives by pointer; every line a test prints goes through UnitTestPrintf to
** the standard output in UTF-8. The line functions and the checksum are also published in their
** GlobalVariables slots (6952, 6960, 6968, 7016), and every module's runner has the one runner shape
** below, stored in its module's slot.
*/
#pragma once
#include <cstdint>
#include <functional>

// The seven arguments every runner and test takes.
struct UnitTestRun {
  int32_t *Result;       // 1 at the start; -1 from the first failure on
  int32_t *TestNumber;   // the number of the current test
  int32_t *Passed;
  int32_t *Failed;       // failed tests and sub tests
  const char16_t *LibraryFolder;
  const char16_t *TestFolder;
  const char16_t *Option;
};

using UnitTestRunnerFn = int32_t (*)(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                                     const char16_t *libraryFolder, const char16_t *testFolder,
                                     const char16_t *option);
using StartUnitTestFn = int32_t (*)(int32_t *testNumber, const char16_t *name, const char16_t *option);
using SubUnitTestFn = int32_t (*)(int32_t *result, int32_t *testNumber, int32_t *failed, int32_t *subTest,
                                  const char16_t *name, int32_t ok);
using EndUnitTestFn = int32_t (*)(int32_t *result, int32_t *passed, int32_t *failed, int32_t ok);
using GenerateFileChecksumFn = uint32_t (*)(const char16_t *path);
using RunKPNEngineUnitTestsFn = int32_t (*)(const char16_t *subFolder, const char16_t *option);

// Formats a UTF-16 format (WFormat directives: "%li" a 32-bit value, "%ls" UTF-16) and writes it to the
// standard output as UTF-8. Formats are the harness's own, never data.
void UnitTestPrintf(const char16_t *format, ...);

// "starting test %li: %ls\n" after incrementing the test number; returns 1 (the test goes on only then).
int32_t StartUnitTest(int32_t *testNumber, const char16_t *name, const char16_t *option);
// Increments the sub-test counter and prints the sub test's PASSED or FAILED line; a failure counts in
// failed and sets result to -1. Returns result.
int32_t SubUnitTest(int32_t *result, int32_t *testNumber, int32_t *failed, int32_t *subTest, const char16_t *name,
                    int32_t ok);
// "finished test: PASSED\n" (counted in passed) or "finished test: FAILED\n" (failed, result -1).
int32_t EndUnitTest(int32_t *result, int32_t *passed, int32_t *failed, int32_t ok);
// The byte sum of a file modulo 2^32 (0 when empty); 0xFFFFFFFF when it cannot be opened.
uint32_t GenerateFileChecksum(const char16_t *path);

// The same over a run's counters (the slot functions keep their own names unoverloaded).
inline int32_t StartTest(const UnitTestRun &run, const char16_t *name) {
  return StartUnitTest(run.TestNumber, name, run.Option);
}
inline int32_t CheckSubTest(const UnitTestRun &run, int32_t *subTest, const char16_t *name, bool ok) {
  return SubUnitTest(run.Result, run.TestNumber, run.Failed, subTest, name, ok ? 1 : 0);
}
inline int32_t EndTest(const UnitTestRun &run, bool ok) {
  return EndUnitTest(run.Result, run.Passed, run.Failed, ok ? 1 : 0);
}

// The one write-read pattern of the module self tests: start the test; name the file by nameFormat
// (its arguments: the test folder, the separator, the stream data version); print created; delete the
// file (still there: deleteFailed, fail); write (false: writeFailed, fail); read (false: readFailed,
// fail); else pass. The messages take the file name as their one "%ls". Returns the test's outcome.
struct WriteReadUnitTestTexts {
  const char16_t *Name;
  const char16_t *NameFormat;  // e.g. u"%ls%lsEmptyDWG%li.mlc"
  const char16_t *Created;
  const char16_t *DeleteFailed;
  const char16_t *WriteFailed;
  const char16_t *ReadFailed;
};
bool RunWriteReadUnitTest(const UnitTestRun &run, const WriteReadUnitTestTexts &texts,
                          const std::function<bool(const char16_t *file)> &write,
                          const std::function<bool(const char16_t *file)> &read);

// ---- The run ---------------------------------------------------------------------------------------------

// Slot 6944: the whole self-test run. Counters start at (1, 0, 0, 0); the test folder is made from the
// block's library folder (DeriveUnitTestFolder) and created; then the core layer's tests
// (RunCLAYUnitTests), the module runners through their slots in the order DB 9168, DRV 7928, DWG 5912,
// JTN 11656, PBB 10936, PRK 10640, RPT 7200, VIZ 12064 (an empty slot, or a module gone, is skipped
// without a line) and the acceptance-file run. subFolder and option may be null (empty). Returns the
// result counter: 1, or -1 when any test failed; -1 without a line when the sub-folder is refused or
// there is no block.
int32_t RunKPNEngineUnitTests(const char16_t *subFolder, const char16_t *option);
// The test folder of a library folder: the part before its first "AppData", then "AppData" and
// "UTTest"; without "AppData" in it, the library folder itself followed by those two levels, so test
// files stay inside it. A non-empty sub-folder is one more level. False (folder emptied) for a
// sub-folder holding a separator or "..", since the tests delete files by name in that folder.
// folderChars >= 1.
bool DeriveUnitTestFolder(const char16_t *libraryFolder, const char16_t *subFolder, char16_t *folder,
                          size_t folderChars);
// "Starting CLAY Unit tests\n", RunAutoLoadUnitTests, "Finishing CLAY Unit tests\n". Returns 1.
int32_t RunCLAYUnitTests(const UnitTestRun &run);
// Makes run.LibraryFolder the block's library folder, switches autoloading on for every library type
// and location (mask 63), then the three autoload tests (junction standards kind 4, parking standards
// kind 2, vehicle libraries kind 1): each passes its first finish line when nothing of its kind is open
// yet and its second when AutoloadLibraries opened at least one file. The block's state stays as the
// run leaves it. Returns 1.
int32_t RunAutoLoadUnitTests(const UnitTestRun &run);
// The acceptance-file run over "<library folder>/../../Test/AcceptanceTest" and its sub-folders: every
// ".osx", ".dxf" and ".mlc" file (kinds in that order) is read and its drawing checked, one "Processed
// File" sub test per file; with "OUTPUT" in the option (any case) each file gets "<file>.results.txt".
// It reaches the drawing model and the file readers only through their slots. Returns the result.
int32_t RunAcceptanceFileUnitTests(const UnitTestRun &run);
