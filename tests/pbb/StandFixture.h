// Airport stands on a shared block joined by the database module: stands made in a drawing of their own
// (the host's current drawing answered by the test), a user INI file of the test's own, small builders of
// bridge definitions and the test's own reference arithmetic for angles.
#pragma once
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_PATH.h"
#include "pbb/PBB_KINEMATICS.h"
#include "pbb/PBB_MEMORY.h"
#include "tests/drv/DrvFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <string>

constexpr double kPi = 3.141592653589793;
constexpr int32_t kMetre = 1000000;  // micrometres
constexpr int32_t kDeg = 1000;       // thousandths of a degree

// The test's own reduction of an angle to (-pi, pi].
inline double Wrap(double a) {
  a = std::fmod(a, 2.0 * kPi);
  if (a > kPi) a -= 2.0 * kPi;
  if (a <= -kPi) a += 2.0 * kPi;
  return a;
}
inline double AngleGap(double a, double b) { return std::fabs(Wrap(a - b)); }

class StandTest : public DrvTest {
 protected:
  void SetUp() override {
    DrvTest::SetUp();
    current_ = this;
    GVSlot(block_.get(), SLOT_CurrentDrawingSettingsPtr) = reinterpret_cast<void *>(&CurrentSettings);
    userIni_ = std::filesystem::temp_directory_path() /
               ("pbb-user-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
    const std::u16string path = userIni_.u16string();
    std::memcpy(block_->UserINIFile, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    block_->UserINIFileInForce = block_->UserINIFile;
  }
  void TearDown() override {
    for (AirportStand *&s : stands_) DropAirportStand(&s);
    while (block_->BoardingBridgeLibraryFiles.Head) {
      auto *f = static_cast<BoardingBridgeLibraryFile *>(block_->BoardingBridgeLibraryFiles.Head);
      DropBoardingBridgeLibraryFile(&f);
    }
    ReleaseDrawingSettings(&settings_);
    ReleasePathPointPools();
    current_ = nullptr;
    std::error_code ignored;
    std::filesystem::remove(userIni_, ignored);
    DrvTest::TearDown();
  }

  // A new stand of the test's drawing (dropped by TearDown unless the test drops it and nulls the slot).
  AirportStand *&NewStand() {
    stands_.push_back(nullptr);
    EXPECT_EQ(CreateAirportStand(0, nullptr, &stands_.back()), 1);
    if (!settings_ && stands_.back()) settings_ = AllocateDrawingSettings(nullptr, 0);
    return stands_.back();
  }
  static DrawingSettings *CurrentSettings() { return current_ ? current_->settings_ : nullptr; }

  std::deque<AirportStand *> stands_;  // references stay valid as stands are added
  DrawingSettings *settings_ = nullptr;  // one reference of the test's own on the drawing
  std::filesystem::path userIni_;
  static inline StandTest *current_ = nullptr;
};

// One leg of a definition built by a test: parked pose and limits in metres and degrees.
struct LegSpec {
  double parkedLength = 10, parkedAngle = 0, parkedSlope = 0;
  int32_t flags = 0;
  bool angleLimits = false;
  double minAngle = 0, maxAngle = 0;
  bool lengthLimits = false;
  double minLength = 0, maxLength = 0;
  double bufferLength = 0, bufferAngle = 0;
};

inline BoardingBridgeLeg *AddLeg(BoardingBridgeDefinition *d, const LegSpec &s) {
  BoardingBridgeLeg *leg = NewBoardingBridgeLeg(d);
  leg->ParkedLength = int32_t(std::lround(s.parkedLength * kMetre));
  leg->ParkedHorizontalAngle = int32_t(std::lround(s.parkedAngle * kDeg));
  leg->ParkedVerticalAngle = int32_t(std::lround(s.parkedSlope * kDeg));
  leg->Flags = s.flags;
  if (s.angleLimits)
    SetLegLimit(&leg->HorizontalAngleLimits, 0, int32_t(std::lround(s.minAngle * kDeg)), int32_t(std::lround(s.maxAngle * kDeg)));
  if (s.lengthLimits)
    SetLegLimit(&leg->LengthLimits, 0, int32_t(std::lround(s.minLength * kMetre)), int32_t(std::lround(s.maxLength * kMetre)));
  if (s.flags & LEG_CabBuffer) {
    leg->BufferParkedLength = int32_t(std::lround(s.bufferLength * kMetre));
    leg->BufferParkedHorizontalAngle = int32_t(std::lround(s.bufferAngle * kDeg));
  }
  return leg;
}

// A stand with one bridge at base (database units) leaving in direction cill, on the definition def
// (whose legs the bridge copies; def is emptied).
struct BridgeOnStand {
  AirportStand *stand;
  AirportStandBoardingBridge *bridge;
  double f;
};

inline BridgeOnStand MakeBridge(AirportStand *stand, BoardingBridgeDefinition *def, sPoint base, double cill,
                                double cillHeight = 0) {
  AirportStandBoardingBridge shape{};
  shape.CillAngle = cill;
  shape.CillHeight = cillHeight;
  AirportStandBoardingBridge *bridge = AddBoardingBridgeToStand(stand, &shape, def, &base);
  DropBoardingBridgeDefinitionData(def);
  return {stand, bridge, StandUnitFactor(stand)};
}

inline BoardingBridgeDefinition Definition() {
  BoardingBridgeDefinition def{};
  def.Header.StructID = STRUCTID_BoardingBridgeDefinition;
  return def;
}
