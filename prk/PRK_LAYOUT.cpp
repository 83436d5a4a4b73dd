/*
** Parking row layout (see PRK_LAYOUT.h): the bay count; the recalculation is a stand-in until built.
*/
#include "prk/PRK_LAYOUT.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "platform/win/WinString.h"
#include "prk/PRK_MEMORY.h"

namespace {

int32_t NumberedBays(const ParkingRowDetails *row) {
  int32_t count = 0;
  for (auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    if (b->Number != 0) ++count;
  return count;
}

}  // namespace

int32_t RecalcParkingRow(ParkingRowDetails *) { return kServiceAbsent; }

int32_t ShowParkingBayCount(ParkingRowDetails *row) {
  if (!row) return -1;
  const int32_t inRow = NumberedBays(row);
  int32_t inDrawing = inRow;
  if (DrawingSettings *settings = row->HostData.Settings) {
    for (void *e = settings->EntityList.Head; e; e = RecordHeader(e)->Next) {
      ParkingRowDetails *other = AsParkingRow(e);
      // A superseded row and a row being edited stand for the same bays as their current copy.
      if (!other || other == row || other->Superseded || other->CurrentEditCopy || !IsDrawingResidentParkingRow(other))
        continue;
      inDrawing += NumberedBays(other);
    }
  }
  char16_t rowText[16], drawingText[16], text[256];
  WFormat(rowText, 16, u"%li", inRow);
  WFormat(drawingText, 16, u"%li", inDrawing);
  GetPNCoreString(10246, text, int32_t(sizeof text), rowText, drawingText, nullptr, nullptr);
  DisplayCADStatus(-1, text);
  return 1;
}
