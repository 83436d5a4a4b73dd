// A zeroed shared block with the built-in units, the template's standard line types and a stand-in host
// that names the current drawing and its settings. Every settings record left in the block's list, and
// everything the template owns, is freed after each test.
#pragma once
#include "UnitsFixture.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_HostInterface.h"
#include "platform/win/WinString.h"
#include "tests/common/EngineObjectHead.h"

#include <vector>

struct StandInHost {
  void *currentDatabase = nullptr;
  DrawingSettings *currentSettings = nullptr;
  std::vector<DrawingSettings *> xrefCalls;
  std::vector<void *> erased;  // objects the host reports erased

  static StandInHost &Get() {
    static StandInHost host;
    return host;
  }
  static void *CurrentDatabase() { return Get().currentDatabase; }
  static DrawingSettings *CurrentSettings() { return Get().currentSettings; }
  static int32_t IsXRef(DrawingSettings *settings) {
    Get().xrefCalls.push_back(settings);
    return 1;
  }
  static int32_t IsErased(void *object, int32_t) {
    for (void *e : Get().erased)
      if (e == object) return 1;
    return 0;
  }
};

class DrawingSettingsBlockTest : public UnitsBlockTest {
 protected:
  void SetUp() override {
    UnitsBlockTest::SetUp();
    StandInHost::Get() = StandInHost();
    GVSlot(block(), SLOT_GetCurrentCADDwgDatabasePtr) = reinterpret_cast<void *>(&StandInHost::CurrentDatabase);
    GVSlot(block(), SLOT_CurrentDrawingSettingsPtr) = reinterpret_cast<void *>(&StandInHost::CurrentSettings);
    GVSlot(block(), SLOT_IsXRefDrawing) = reinterpret_cast<void *>(&StandInHost::IsXRef);
    GVSlot(block(), SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&StandInHost::IsErased);
    ASSERT_EQ(CreateDefaultLineTypes(), 1);
  }
  void TearDown() override {
    LinkedList &list = block()->DrawingSettingsList;
    // Links between records are dropped first, so that no record is freed while another points at it.
    for (auto *s = static_cast<DrawingSettings *>(list.Head); s; s = NextRecord(s)) s->ParentSettings = nullptr;
    while (auto *s = static_cast<DrawingSettings *>(list.Head)) {
      s->Pinned = 0;
      s->UsedCounter = 1;
      ReleaseDrawingSettings(&s);
    }
    DrawingSettings &t = Template();
    DropReportStylesList(&t.ReportingStyles);
    DropParkingLayoutZones(&t);
    ReleaseLineTypes(&t);
    ReleaseLineWeights(&t);
    UnitsBlockTest::TearDown();
  }
  DrawingSettings &Template() { return block()->TemplateDrawingSettings; }
  static void *Key(int n) { return reinterpret_cast<void *>(uintptr_t(0x1000 * n)); }
  int32_t ListCount() { return CountLListElements(&block()->DrawingSettingsList); }

  static LineWeightDetails *AddWeight(LinkedList *list, uint32_t weight) {
    auto *e = static_cast<LineWeightDetails *>(
        ALLOCATE_RECORD(STRUCTID_LineWeightDetails, int32_t(sizeof(LineWeightDetails))));
    e->Weight = weight;
    AddToLList(e, list);
    return e;
  }
  // An engine object of the drawing: its head only, numbered and bound to the settings.
  static MelbrinCadEntity *AddEntity(DrawingSettings *s, int16_t structID, int32_t number) {
    return NewEngineObjectHead(s, structID, number);
  }
  static ParkingLayoutZone *AddZone(DrawingSettings *s, uint32_t id, const char16_t *name) {
    auto *z = static_cast<ParkingLayoutZone *>(
        ALLOCATE_RECORD(STRUCTID_ParkingLayoutZone, int32_t(sizeof(ParkingLayoutZone))));
    z->ID = id;
    CopyTosChar(SCHAR_TAG, &z->Name, name);
    AddToLList(z, &s->ParkingLayoutZones);
    return z;
  }
};
