// A zeroed shared block holding the built-in units list, released after each test.
#pragma once
#include "BlockFixture.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_UNITS.h"

#include <string>

// Builds the units list on top of the block BlockTest sets up, and releases units and line types
// before that block goes, so a test may widen masks or append units without the next test seeing
// it.
class UnitsBlockTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    ASSERT_EQ(CreateUnitsList(), 1);
  }
  void TearDown() override {
    ReleaseUnitsList();
    LinkedList *lineTypes = BlockLineTypeList();
    ReleaseListMemory(lineTypes->Head, nullptr, __FILE__, __LINE__);
    lineTypes->Head = lineTypes->Tail = nullptr;
    BlockTest::TearDown();
  }
  static ScalingUnitDetails *Unit(uint32_t id) {
    ScalingUnitDetails *u = nullptr;
    FindScalingUnitFromID(id, &u);
    return u;
  }
};

inline std::u16string Text(const char16_t *s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }
