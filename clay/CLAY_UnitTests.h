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
// (its arguments: the test folder, the separator the path join puts after it, the stream data
// version); print created; delete the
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
