/*
** The head-up display table's operations that its owners need when they are made, copied and freed
** (records in AGENCODE/AGEN_HeadUpDisplay.h). Built into the junction module, its only owner so far.
*/
#include "AGENCODE/AGEN_HeadUpDisplay.h"

#include <cstring>

bool cHeadUpDisplay::InitialiseTable() {
  Rows = kHeadUpDisplayRows;
  Columns = kHeadUpDisplayColumns;
  CellArray = Cells;
  RowKindArray = RowLeaderKind;
  return true;
}

bool cHeadUpDisplay::Copy(const cHeadUpDisplay *source) {
  if (!source || source == this) return source != nullptr;
  std::memcpy(static_cast<void *>(this), source, sizeof *this);
  CellArray = Cells;
  RowKindArray = RowLeaderKind;
  // The byte copy shares the source's texts: each cell forgets its pointer before it takes its own copy,
  // so that a failed copy leaves no cell naming a text of the source.
  for (cHeadUpDisplayCell &cell : Cells) cell.Text = nullptr;
  for (int32_t i = 0; i < kHeadUpDisplayCells; ++i) {
    if (source->Cells[i].Text && CopysChars(__FILE__, __LINE__, &Cells[i].Text, source->Cells[i].Text) != 1)
      return false;
  }
  return true;
}

void cHeadUpDisplay::Transform(const sMatrix *) {}
