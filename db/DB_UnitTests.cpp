/*
** The library database module's self tests (see DB_UnitTests.h). Every line goes through the harness
** of the core layer; the texts here are the system's own and are compared line by line.
*/
#include "db/DB_UnitTests.h"

#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UnitTests.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadJson.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinFiles.h"

namespace {

const WriteReadUnitTestTexts kSettingsWriteReadTexts{
    u"Settings File Format write-read test", u"%ls%lsSettings%li.osx",
    u"Created Test Settings Filename:- %ls\n",  u"Settings Failed to delete:- %ls\n",
    u"Settings Failed to write:- %ls\n",        u"Settings Failed to read:- %ls\n",
};

constexpr const char16_t *kJsonSettingsPrefix = u"DWGSETTING";
constexpr uint32_t kNoChecksum = 0xFFFFFFFFu;

DrawingSettings *TemplateDrawingSettings() { return gGlobals ? &gGlobals->TemplateDrawingSettings : nullptr; }

// Reads an export-data file's settings, as a settings file is read, into new settings of a key of
// their own; what was read is freed again whatever the outcome. True when it was read.
bool ReadSettingsIntoNewSettings(const char16_t *file) {
  int32_t key = 0;
  DrawingSettings *read = gGlobals ? AllocateDrawingSettings(&key, 0) : nullptr;
  const bool ok = read && ReadInExportedData(read, file, nullptr, 1, 1, 1, 0, 0, 0, 0, 0) == 1;
  if (read) ReleaseDrawingSettings(&read);
  return ok;
}

void SettingsWriteReadTest(const UnitTestRun &run) {
  auto write = [](const char16_t *file) {
    DrawingSettings *t = TemplateDrawingSettings();
    return t && WriteOutExportedData(t, file, 1, 0, STREAMUNITS_None) == 1;
  };
  RunWriteReadUnitTest(run, kSettingsWriteReadTexts, write, ReadSettingsIntoNewSettings);
}

// Settings read from file into the template, as a settings file is read; the pools the read opened
// are closed again. True when it was read.
bool ReadSettingsIntoTemplate(GlobalVariables *gv, const char16_t *file) {
  const bool ok = ReadInExportedData(&gv->TemplateDrawingSettings, file, nullptr, 1, 1, 1, 0, 0, 0, 0, 0) == 1;
  ResetTemplateDrawingSettings(gv);
  return ok;
}

// The second file is written from the template after it took the first file back. Every new drawing
// copies the template, and the JSON form does not hold every value (angles are whole degrees there):
// so the template is first kept in the binary form, which does, and put back from it afterwards.
// Without that copy the JSON form is not read into the template at all.
void DrawingSettingsJsonRoundTrip(const UnitTestRun &run) {
  GlobalVariables *gv = gGlobals;
  DrawingSettings *t = TemplateDrawingSettings();
  ResetTemplateDrawingSettings(gv);
  char16_t first[MAX_PATH] = {}, second[MAX_PATH] = {}, kept[MAX_PATH] = {};
  const bool madeFirst = GetTempFileNameW(run.TestFolder, kJsonSettingsPrefix, 0, first) != 0;
  const bool madeSecond = GetTempFileNameW(run.TestFolder, kJsonSettingsPrefix, 0, second) != 0;
  const bool madeKept = GetTempFileNameW(run.TestFolder, kJsonSettingsPrefix, 0, kept) != 0;

  bool wroteFirst = false, wroteSecond = false;
  if (StartTest(run, u"Write Default Drawing Settings to JSON file Test") == 1) {
    wroteFirst = t && madeFirst && WriteOutExportedData(t, first, 1, 0, STREAMUNITS_MetricKmh) == 1;
    EndTest(run, wroteFirst);
  }
  if (StartTest(run, u"Write JSON Drawing Settings to JSON file Test") == 1) {
    const bool keptTemplate =
        wroteFirst && madeSecond && madeKept && WriteOutExportedData(t, kept, 1, 0, STREAMUNITS_None) == 1;
    wroteSecond = keptTemplate && ReadSettingsIntoTemplate(gv, first) &&
                  WriteOutExportedData(t, second, 1, 0, STREAMUNITS_MetricKmh) == 1;
    if (keptTemplate) ReadSettingsIntoTemplate(gv, kept);
    EndTest(run, wroteSecond);
  }
  if (StartTest(run, u"Compare JSON format Drawing Settings") == 1) {
    // Only files the two writes made are compared: two temporary files left empty by failed writes
    // have equal checksums too.
    const uint32_t a = wroteFirst ? GenerateFileChecksum(first) : kNoChecksum;
    const uint32_t b = wroteSecond ? GenerateFileChecksum(second) : kNoChecksum;
    EndTest(run, a != kNoChecksum && a == b);
  }
  if (madeFirst) DeleteFileW(first);
  if (madeSecond) DeleteFileW(second);
  if (madeKept) DeleteFileW(kept);
}

}  // namespace

int32_t RunDBUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                       const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option) {
  const UnitTestRun run{result, testNumber, passed, failed, libraryFolder, testFolder, option};
  UnitTestPrintf(u"Starting DB Unit tests\n");
  SettingsWriteReadTest(run);
  DrawingSettingsJsonRoundTrip(run);
  UnitTestPrintf(u"Finishing DB Unit tests\n");
  return 1;
}
