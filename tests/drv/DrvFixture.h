// A shared block joined by the DB module, with a program INI file of the test's own (for
// MaxTrailerSlope), and small helpers to build the test vehicles.
#pragma once
#include "db/DB_MAIN.h"
#include "db/DB_OBJMAP.h"
#include "drv/DRV_SPINEVH.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinProfile.h"
#include "tests/common/RecordedHostText.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

constexpr double kMetresPerLibraryUnit = 1e-6;

class DrvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = std::make_unique<GlobalVariables>();
    std::memset(static_cast<void *>(block_.get()), 0, sizeof(GlobalVariables));
    GVSlot(block_.get(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
    gGlobals = block_.get();
    ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block_.get()), 1);
    ini_ = std::filesystem::temp_directory_path() /
           ("drv-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
    std::u16string path = ini_.u16string();
    std::memcpy(block_->ProgramINIFile, path.c_str(), (path.size() + 1) * sizeof(char16_t));
  }
  void TearDown() override {
    ShutDownDatabase();
    InitialiseDBModule(0, 0, 0, nullptr);
    gGlobals = nullptr;
    std::error_code ignored;
    std::filesystem::remove(ini_, ignored);
  }
  void SetMaxTrailerSlope(const char16_t *value) {
    WritePrivateProfileStringW(u"System Settings", u"MaxTrailerSlope", value, block_->ProgramINIFile);
  }

  // Builds t's vehicle in metres; the vehicle (or null) goes to *out, the status is returned.
  static int32_t Build(const TestVehicle &t, int32_t editMode, SpineVehicle **out, int32_t *failing = nullptr) {
    return BuildSpineVehicle(editMode, t.library, t.vehicle, kMetresPerLibraryUnit, 0, out, failing, 1);
  }

  std::unique_ptr<GlobalVariables> block_;
  std::filesystem::path ini_;
};

// A built vehicle that drops itself.
struct BuiltVehicle {
  SpineVehicle *v = nullptr;
  ~BuiltVehicle() { DropSpineVehicle(&v); }
  SpineUnit &operator[](int32_t i) const { return SpineVehicleUnits(v)[i]; }
};

// Hangs row below the node parent of t's library, placed dx from the node from (0: its own datum).
inline ObjectMapEntry *HangRow(TestVehicle &t, int32_t parent, void *row, int32_t from, int32_t dx) {
  ObjectMapEntry *node = AddObjectToObjectMap(t.library, t.Entry(parent), OBJECT_MAP_LAST_CHILD, row);
  if (!node) return nullptr;
  node->FromOMID = from ? from : node->General.ID;
  node->DistanceX = dx;
  return node;
}
// Takes a node out of use (its status is no longer 65535), as the editor's switch does.
inline void SwitchOff(TestVehicle &t, int32_t id) { t.Entry(id)->ObjectStatus = 1; }
