/*
** The drawing model's self test (see DWG_UnitTests.h). Every line goes through the harness of the core
** layer; the texts here are the system's own and are compared line by line.
*/
#include "dwg/DWG_UnitTests.h"

#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UnitTests.h"
#include "db/DB_MAIN.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/GlobalVariables.h"

namespace {

// The drawing-model file services of the library database module, reached through its slots.
using WriteOutDwgEntityDrawingFn = int32_t (*)(DwgEntityDrawing *drawing, const char16_t *path);
using ReadInDwgEntityDrawingFn = int32_t (*)(DwgEntityDrawing *drawing, int32_t *supersededCompression,
                                             const char16_t *path);

const WriteReadUnitTestTexts kEmptyDrawingWriteReadTexts{
    u"Empty MelbrinCAD Dwg File Format write-read test", u"%ls%lsEmptyDWG%li.mlc",
    u"Created Test Empty Drawing Filename:- %ls\n",      u"Empty Drawing Failed to delete:- %ls\n",
    u"Empty Drawing Failed to write:- %ls\n",            u"Empty Drawing Failed to read:- %ls\n",
};

void EmptyDrawingWriteReadTest(const UnitTestRun &run) {
  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  auto write = [drawing](const char16_t *file) {
    auto service = reinterpret_cast<WriteOutDwgEntityDrawingFn>(LiveSlot(SLOT_WriteOutDwgEntityDrawing, GONE_DB));
    return drawing && service && service(drawing, file) == 1;
  };
  // What was read is dropped whatever the outcome.
  auto read = [](const char16_t *file) {
    auto service = reinterpret_cast<ReadInDwgEntityDrawingFn>(LiveSlot(SLOT_ReadInDwgEntityDrawing, GONE_DB));
    DwgEntityDrawing *back = NewDwgDrawing(0);
    const bool ok = back && service && service(back, nullptr, file) == 1;
    DropDwgDrawing(&back);
    return ok;
  };
  RunWriteReadUnitTest(run, kEmptyDrawingWriteReadTexts, write, read);
  DropDwgDrawing(&drawing);
}

}  // namespace

int32_t RunDWGUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option) {
  const UnitTestRun run{result, testNumber, passed, failed, libraryFolder, testFolder, option};
  UnitTestPrintf(u"Starting DWG Unit tests\n");
  EmptyDrawingWriteReadTest(run);
  UnitTestPrintf(u"Finishing DWG Unit tests\n");
  return 1;
}
