// A shared block joined by the drawing model, with the built-in units list, a recorded host text
// channel and a fixed UTC clock; drawings made by a test are dropped after it, and the registered
// external kinds freed.
#pragma once
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_UNITS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_LINETYPE.h"
#include "dwg/DWG_MAIN.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinClock.h"
#include "tests/common/RecordedHostText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

class DrawingModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = std::make_unique<GlobalVariables>();
    ResetBlock(block());
    gGlobals = block();
    block()->MeasurementSystem = 1;
    ASSERT_EQ(CreateUnitsList(), 1);
    ASSERT_EQ(InitialiseDWGModule(64, 1802, -70792, block()), 1);
    SetClock(2017, 12, 4);
  }
  void TearDown() override {
    for (DwgEntityDrawing *&d : drawings_) DropDwgDrawing(&d);
    ShutDownDWG();
    ReleaseListMemory(block()->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&block()->ExternalEntityFunctions);
    ReleaseUnitsList();
    // A refused handshake makes the module forget the block, which dies with the test.
    InitialiseDWGModule(0, 0, 0, nullptr);
    PlatformSetSystemTime(nullptr);
    gGlobals = nullptr;
  }

  static void ResetBlock(GlobalVariables *gv) {
    std::memset(static_cast<void *>(gv), 0, sizeof(GlobalVariables));
    GVSlot(gv, SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
    RecordedHostText::Lines().clear();
  }
  static void SetClock(int32_t year, int32_t month, int32_t day) {
    SYSTEMTIME t{WORD(year), WORD(month), 0, WORD(day), 12, 0, 0, 0};
    PlatformSetSystemTime(&t);
  }

  // A drawing the test keeps; dropped in TearDown.
  DwgEntityDrawing *Drawing(int32_t withDefaults = 1) {
    DwgEntityDrawing *d = NewDwgDrawing(withDefaults);
    drawings_.push_back(d);
    return d;
  }
  static DwgLayer *Layer(DwgEntityDrawing *d, const char16_t *name) {
    DwgLayer *layer = NewDwgLayer(d);
    CopyTosChar(SCHAR_TAG, &layer->LayerName, name);
    return layer;
  }
  static DwgEntityBlock *Block(DwgEntityDrawing *d, const char16_t *name) {
    DwgEntityBlock *block = NewDwgBlock(d);
    CopyTosChar(SCHAR_TAG, &block->BlockName, name);
    return block;
  }
  static DwgEntityFont *Font(DwgEntityDrawing *d, const char16_t *name) {
    DwgEntityFont *font = NewDwgFont(d);
    CopyTosChar(SCHAR_TAG, &font->FontName, name);
    return font;
  }
  static DwgEntity *Model(DwgEntityDrawing *d) { return &WorldViewPtr(d)->Entity; }

  GlobalVariables *block() { return block_.get(); }
  std::unique_ptr<GlobalVariables> block_;
  std::vector<DwgEntityDrawing *> drawings_;
};

inline std::u16string Name(const sChar *s) { return sCharPtr(s); }

// The names of a table's records in order.
template <typename T>
std::vector<std::u16string> Names(const LinkedList &table, sChar *T::*field) {
  std::vector<std::u16string> names;
  for (auto *r = static_cast<T *>(table.Head); r; r = NextRecord(r)) names.push_back(Name(r->*field));
  return names;
}
