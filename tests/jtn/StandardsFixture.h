// Junction standards on a zeroed block with the built-in units and texts, one drawing (its pool made on
// first need), the object enabler's GUIDs and the host text channel recorded. A fake reader of standards
// files can be put into the database's slot. Open standards files and every drawing are freed after
// each test, so that leaks of the pool or of a file show under the address sanitizer.
#pragma once
#include "tests/clay/DrawingSettingsFixture.h"
#include "tests/common/RecordedHostText.h"

#include "HOST/VRX/OE_Identity.h"
#include "clay/CLAY_MODULES.h"
#include "db/DB_MAIN.h"
#include "db/DB_RECORDS.h"
#include "inc/LIB_JTN.h"

#include <string>
#include <vector>

struct JunctionReaderFake {
  int32_t result = -11;
  LibraryStandardFile *file = nullptr;  // handed over (and listed as open) on success
  std::vector<std::u16string> paths;

  static JunctionReaderFake &Get() {
    static JunctionReaderFake fake;
    return fake;
  }
  static int32_t Read(const char16_t *path, int32_t, int32_t *, LibraryStandardFile **file) {
    Get().paths.push_back(path);
    if (Get().result == 1) {
      *file = Get().file;
      AddToLList(*file, &gGlobals->JunctionStandardFiles);
    }
    return Get().result;
  }
};

class StandardsTest : public DrawingSettingsBlockTest {
 protected:
  void SetUp() override {
    DrawingSettingsBlockTest::SetUp();
    JunctionReaderFake::Get() = JunctionReaderFake();
    RecordedHostText::Lines().clear();
    GVSlot(block(), SLOT_GetsCharGUID) = reinterpret_cast<void *>(&_impGetsCharGUID);
    drawing_ = AllocateDrawingSettings(Key(1), 0);
    ASSERT_NE(drawing_, nullptr);
  }
  void TearDown() override {
    // The open files, as the module's shutdown frees them.
    while (auto *file = static_cast<LibraryStandardFile *>(block()->JunctionStandardFiles.Head))
      DropJunctionStandardFile(&file);
    DrawingSettingsBlockTest::TearDown();
    EXPECT_EQ(CurrentJunctionStandardFile(), nullptr) << "no current file outlives the files";
  }

  static std::u16string Str(const sChar *s) { return sCharPtr(s); }
  static LibraryStandard *H(void *record) { return static_cast<LibraryStandard *>(record); }
  LibraryStandardFile *Pool() { return JunctionStandardPoolOf(drawing_); }
  static JunctionStandard *NewRoundaboutStandard(LibraryStandardFile *file, LibraryStandard *parent = nullptr,
                                                 const char16_t *name = nullptr) {
    JunctionStandard *s = NewJunctionStandard(file, STRUCTID_JunctionStandard_Roundabout, parent, nullptr, nullptr);
    if (s && name) CopyTosChar(SCHAR_TAG, &s->Head.Name, name);
    return s;
  }
  static DesignStandard_DesignVehicle *AddVehicle(JunctionStandard *s, const char16_t *name, int32_t width) {
    auto *v = static_cast<DesignStandard_DesignVehicle *>(
        ALLOCATE_RECORD(STRUCTID_DesignStandard_DesignVehicle, int32_t(sizeof(DesignStandard_DesignVehicle))));
    CopyTosChar(SCHAR_TAG, &v->Name, name);
    v->OverallWidth = width;
    v->DrawbarLength = 4000000;
    AddToLList(v, &s->DesignVehicles.Vehicles);
    ++s->DesignVehicles.VehicleCount;
    return v;
  }

  // A bare roundabout in drawing 1, and an arm of it with the given number, listed and owned by it.
  Junction *NewJunction() {
    Junction *j = nullptr;
    CreateJunction(0, Key(1), &j, JUNCTION_Roundabout, nullptr);
    return j;
  }
  JunctionArm *NewArm(Junction *j, int32_t index) {
    JunctionArm *arm = nullptr;
    CreateJunctionArm(j, &arm, nullptr, nullptr);
    arm->ArmIndex = index;
    arm->Header.Owner = j;
    AddToLList(arm, &j->JunctionArms);
    return arm;
  }

  DrawingSettings *drawing_ = nullptr;
};
