// A zeroed shared block for one test, with the host text channel recorded.
#pragma once
#include "inc/GlobalVariables.h"
#include "tests/common/RecordedHostText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>


// Gives each test its own zero-filled GlobalVariables, published through gGlobals once its text
// slot is set; subclasses that override SetUp or TearDown call the versions here.
class BlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = std::make_unique<GlobalVariables>();
    std::memset(static_cast<void *>(block_.get()), 0, sizeof(GlobalVariables));
    GVSlot(block_.get(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
    RecordedHostText::Lines().clear();
    gGlobals = block_.get();
  }
  // Clears the global pointer while the block still exists, so it is not left dangling.
  void TearDown() override { gGlobals = nullptr; }
  GlobalVariables *block() { return block_.get(); }
  std::unique_ptr<GlobalVariables> block_;
};
