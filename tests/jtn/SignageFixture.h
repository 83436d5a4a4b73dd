// The sign test fixture: roundabouts built and recalculated through the module with a standard holding
// sign-location standards, at several layouts (turned, far from the origin, mirrored for left-hand
// traffic, other drawing-unit factors). Lengths given to the helpers are metres.
#pragma once
#include "tests/jtn/IslandGeometry.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Signage.h"

#include "platform/win/WinString.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

// The sign folders of the whole test process: the sign-folder list is read from the block once, by the
// first test that looks for a sign's files, so every sign test gives the block the same three folders.
inline std::filesystem::path SignTestRoot() {
  return std::filesystem::temp_directory_path() / ("jtn_signs_" + std::to_string(::getpid()));
}
inline void SetSignTestFolders(GlobalVariables *block) {
  const std::filesystem::path root = SignTestRoot();
  WStrCpy(block->ProductLibraryFolder, 512, Utf8ToUtf16((root / "product" / "Library").string()).c_str());
  WStrCpy(block->SharedLibraryFolder, 512, Utf8ToUtf16((root / "shared" / "Library").string()).c_str());
  WStrCpy(block->UserLibraryFolder, 512, Utf8ToUtf16((root / "user" / "Library").string()).c_str());
}

using SignLayout = ScaledLayout;
inline const auto &kSignLayouts = kScaledLayouts;

inline DesignStandardsValue SignDefault(double value) {
  return DesignStandardsValue{DSV_Default, 0, 0, int32_t(std::lround(value))};
}

// One plate of a sign-location standard: sizes metres, rotation degrees.
struct PlateSpec {
  double width = 0.6, height = 0.6, mountHeight = 2.0, mountOffset = 0.0, rotationDegrees = 0.0;
  int32_t type = 1;
  const char16_t *block = u"GiveWay";
};

// A sign-location standard: offsets metres.
struct LocationSpec {
  int32_t position = 1, lateral = 10, longitudinal = 20, height = 33;
  double lateralOffset = 1.0, longitudinalOffset = 5.0;
  int32_t posts = 1;
  double postSeparation = 0.0, postRadius = 0.05, postHeight = 2.5;
  uint32_t flags = 0;
  std::vector<PlateSpec> plates{PlateSpec{}};
};

inline double Dist3(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The difference of two angles, in -pi..pi.
inline double SignAngleDiff(double a, double b) { return std::remainder(a - b, 2.0 * std::numbers::pi); }
// p moved d along the direction a (radians), z kept.
inline sPoint SignMove(const sPoint &p, double d, double a) {
  return sPoint{p.x + d * std::cos(a), p.y + d * std::sin(a), p.z};
}
// Zebra crossings over the entry and the exit of the arm.
inline void SetSignTestCrossings(JunctionArm *a, double offset, double width) {
  a->Flags |= ARM_PedestrianCrossing;
  for (JunctionArmCrossing *c : {&a->EntryCrossing, &a->ExitCrossing}) {
    c->Type = 1;
    c->Offset = offset;
    c->Width = width;
  }
}

class SignageTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    SetSignTestFolders(block());
    GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
    standard_ = NewRoundaboutStandard(Pool());
    ASSERT_NE(standard_, nullptr);
  }
  void TearDown() override {
    SetSignageAllocationFailureAfter(-1);
    StandardsTest::TearDown();
  }

  DesignStandard_SignageLocation *AddLocationStandard(const LocationSpec &spec, uint32_t id) {
    DesignStandard_SignageLocation *l = nullptr;
    NewSignageLocationStandard(&l, STRUCTID_DesignStandard_SignageLocation, nullptr, __FILE__, __LINE__);
    l->ID = id;
    l->Flags = spec.flags;
    CopyTosChar(SCHAR_TAG, &l->Name, u"post");
    l->SignageConfig.PositionMethod = spec.position;
    l->SignageConfig.LateralMethod = spec.lateral;
    l->SignageConfig.LongitudalMethod = spec.longitudinal;
    l->SignageConfig.HeightMethod = spec.height;
    l->LateralOffset = SignDefault(spec.lateralOffset * 1e6);
    l->LongitudalOffset = SignDefault(spec.longitudinalOffset * 1e6);
    l->NumberOfPosts = SignDefault(spec.posts);
    l->PostSeparation = SignDefault(spec.postSeparation * 1e6);
    l->PostRadius = SignDefault(spec.postRadius * 1e6);
    l->Height = SignDefault(spec.postHeight * 1e6);
    uint32_t signID = id * 100;
    for (const PlateSpec &p : spec.plates) {
      DesignStandard_Signage *s = nullptr;
      NewSignageStandard(&s, STRUCTID_DesignStandard_Signage, nullptr, __FILE__, __LINE__);
      s->ID = ++signID;
      s->Type = p.type;
      s->Width = p.width;
      s->Height = p.height;
      s->MountHeight = SignDefault(p.mountHeight * 1e6);
      s->MountOffset = SignDefault(p.mountOffset * 1e6);
      s->Rotation = SignDefault(p.rotationDegrees * 1000.0);
      CopyTosChar(SCHAR_TAG, &s->Name, u"plate");
      CopyTosChar(SCHAR_TAG, &s->BlockName, p.block);
      AddToLList(s, &l->Signs);
    }
    AddToLList(l, &standard_->Signage.Locations);
    return l;
  }

  // Three arms (one due west before the transform) with kerb radii, built through the module, given the
  // standard and recalculated (signs included). perArm is called for each arm before the recalculation.
  Junction *Build(const SignLayout &layout, const std::function<void(JunctionArm *)> &perArm = nullptr) {
    return BuildThreeArmMarkingRoundabout(Key(1), layout, &plan_, standard_, perArm);
  }
  double U(double metres) const { return metres * 1e6 * (plan_.factor == 0.0 ? 1.0 : plan_.factor); }

  // The junction's locations made from a standard, by arm number.
  static std::vector<MelbrinSignageLocation *> Locations(Junction *j, uint32_t standardID = 0) {
    std::vector<MelbrinSignageLocation *> out;
    for (auto *l = static_cast<MelbrinSignageLocation *>(j->Signage.Locations.Head); l; l = NextRecord(l))
      if (!standardID || l->StandardID == standardID) out.push_back(l);
    return out;
  }
  static MelbrinSignageLocation *LocationOf(Junction *j, int32_t armIndex, uint32_t standardID) {
    for (MelbrinSignageLocation *l : Locations(j, standardID))
      if (l->SubEntityID == armIndex) return l;
    return nullptr;
  }
  static std::vector<MelbrinSignage *> Signs(const MelbrinSignageLocation *l) {
    std::vector<MelbrinSignage *> out;
    for (auto *s = static_cast<MelbrinSignage *>(l->Signs.Head); s; s = NextRecord(s)) out.push_back(s);
    return out;
  }

  JunctionStandard *standard_ = nullptr;
  RoundaboutPlan plan_;
};
