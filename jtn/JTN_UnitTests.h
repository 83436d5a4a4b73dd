/*
** The junction module's self tests (slot 11656): the open junction standards files counted and checked
** for write protection and for unset or shared GUIDs, a standards file written and read back, "US_1400.osj"
** of the library folder converted between the binary container and JSON and compared, and a demonstration
** roundabout built, given four arms, measured, cloned and the clone dropped. Every line goes through the
** harness (clay/CLAY_UnitTests.h).
**
** Surprising on purpose:
**   - The "access level" of a standards file is its OpenMode: raised to 3 for the write-read test and
**     put back after it, so that a locked file does not stay writable for the rest of the session.
**   - Every file the tests read is freed again (pass or fail) and every temporary file deleted: the
**     reader lists what it reads among the open files, which the count and GUID tests would then see.
**   - The first demonstration roundabout stays in the current drawing's memory; the clone is dropped.
**   - Figures are compared in thousandths (x 1000, rounded), so drawing noise below that never fails.
*/
#pragma once
#include "clay/CLAY_UnitTests.h"

#include <cstdint>

struct LibraryStandardFile;

// The runner (the harness's seven arguments): "Starting JTN Unit tests", the tests below in this order,
// "Finishing JTN Unit tests". Returns 1.
int32_t RunJTNUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option);

// The tests, each with the run's counters and folders; each returns its outcome.
// "Junction Standard File Count Test": exactly 16 junction standards files open.
bool JunctionStandardFileCountTest(const UnitTestRun &run);
// "Starting JTN None-Locked Standard Check": every open file locked (see JunctionStandardFileIsLocked).
bool JunctionStandardNoneLockedTest(const UnitTestRun &run);
// "Junction Standards with unset GUID Test": no roundabout standard with an empty or "UNSET" GUID.
bool JunctionStandardUnsetGUIDTest(const UnitTestRun &run);
// "Junction Standard Duplicated GUID Test": no two roundabout standards of the open files share a GUID
// (a standard whose parent is named but not linked is left out).
bool JunctionStandardDuplicatedGUIDTest(const UnitTestRun &run);
// "Junction Standard New File Format write-read test": the first open file whose path holds "GB_".
bool JunctionStandardWriteReadTest(const UnitTestRun &run);
// The four conversion tests of "US_1400.osj" through three "JTNSTD" temporary files in the test folder.
bool JunctionStandardConversionTests(const UnitTestRun &run);
// "Junction Create and manipulate a roudabout Test", on the current drawing.
bool CreateDemoRoundabout(const UnitTestRun &run);

// Locked: the file's users list is a locked one (UsersListIsLocked); false for no file.
bool JunctionStandardFileIsLocked(const LibraryStandardFile *file);
