// One drawing on the DB fixture: the built-in units, a DrawingSettings record in metres at scale 1 (the
// reporting units metres too), standard objects that are bare heads of a struct id in its entity list,
// and a stand-in host that reports chosen objects erased and records every edit and save.
#pragma once
#include "DBFixture.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_StandardObject.h"
#include "dwg/DWG_MAIN.h"
#include "tests/common/EngineObjectHead.h"

#include <algorithm>
#include <vector>

struct StandInEntityHost {
  std::vector<void *> erased;
  std::vector<void *> opened;
  std::vector<void *> saved;

  static StandInEntityHost &Get() {
    static StandInEntityHost host;
    return host;
  }
  static int32_t IsErased(void *object, int32_t) {
    const auto &e = Get().erased;
    return std::find(e.begin(), e.end(), object) != e.end() ? 1 : 0;
  }
  static int32_t Open(void *object) {
    Get().opened.push_back(object);
    return 1;
  }
  static int32_t Save(void *object) {
    Get().saved.push_back(object);
    return 1;
  }
};

class StandardObjectTest : public DBTest {
 protected:
  void SetUp() override {
    DBTest::SetUp();
    ASSERT_EQ(CreateUnitsList(), 1);
    ASSERT_EQ(FindScalingUnitFromID(kMetres, &metres_), 1);
    settings_ = static_cast<DrawingSettings *>(ALLOCATE_RECORD(STRUCTID_DrawingSettings, int32_t(sizeof(DrawingSettings))));
    settings_->DrawingUnits = metres_;
    settings_->ReportingUnits = metres_;
    settings_->UnitsPerDrawingUnit = 1.0;
    StandInEntityHost::Get() = StandInEntityHost();
    GVSlot(block(), SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&StandInEntityHost::IsErased);
    GVSlot(block(), SLOT_OpenMelbrinCadEntityForEdit) = reinterpret_cast<void *>(&StandInEntityHost::Open);
    GVSlot(block(), SLOT_SaveMelbrinCadEntityToDrawing) = reinterpret_cast<void *>(&StandInEntityHost::Save);
  }
  void TearDown() override {
    while (auto *object = static_cast<MelbrinCadEntity *>(settings_->EntityList.Head)) {
      DropHostInterfaceData(&object->HostData);
      RemoveFromList(object);
      RELEASE_RECORD(object);
    }
    RELEASE_RECORD(settings_);
    ReleaseListMemory(block()->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&block()->ExternalEntityFunctions);
    ReleaseUnitsList();
    DBTest::TearDown();
  }

  // A bare head of the struct id in the drawing, numbered as given.
  MelbrinCadEntity *NewObject(int16_t structID, int32_t number) { return NewEngineObjectHead(settings_, structID, number); }
  static void Erase(void *object) { StandInEntityHost::Get().erased.push_back(object); }

  static constexpr uint32_t kMetres = 12;
  ScalingUnitDetails *metres_ = nullptr;
  DrawingSettings *settings_ = nullptr;
};
