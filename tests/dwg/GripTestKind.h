// The fixture of the grip tests: the drawing-model block with the host's view service in its slot, and
// a recording external kind (entity type 900, record struct id 203, named by text 10529) whose records
// start with the head of an engine object and whose grip handlers note what they were given.
#pragma once
#include "DrawingModelFixture.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_GRIPEDIT.h"
#include "dwg/DWG_gengrip.h"
#include "platform/vendrak/VdViewService.h"

#include <cmath>
#include <string>
#include <vector>

struct GripRecord {
  MelbrinCadEntity Head;  // struct id 203
  int32_t Marker;
};

struct GripKind {
  static constexpr uint16_t kEntityType = 900;
  static constexpr int16_t kRecordID = 203;

  struct Call {
    std::string what;
    void *record;
    double size;
    DwgEntityGrip *grip;
    sPoint point;
    uint8_t gripsOnly;  // the record's grips-only byte as the handler saw it
    uint8_t editedInDrag;
    uint8_t preview;
  };
  static std::vector<Call> &Calls() {
    static std::vector<Call> calls;
    return calls;
  }

  // Registers the kind with every grip handler, or a second kind (entity type 901, record 204) that
  // only notes the stop and the finish.
  static void Register(uint16_t entityType = kEntityType, int16_t recordID = kRecordID) {
    DwgExternalEntityFunctions k{};
    k.EntityType = entityType;
    k.DataStructID = uint32_t(recordID);
    k.TypeNameTextID = 10529;
    k.Drop = &Drop;
    if (entityType == kEntityType) {
      k.DefineGrips = &DefineGrips;
      k.MoveGrip = &MoveGrip;
      k.GripEditStopped = &StoppedFirst;
    } else {
      k.GripEditStopped = &StoppedSecond;
    }
    k.GripEditFinished = &Finished;
    ASSERT_EQ(RegisterDwgExternalEntityFunctions(&k, __FILE__, __LINE__), 1);
  }

  static GripRecord *NewRecord(int16_t recordID = kRecordID) {
    return static_cast<GripRecord *>(AllocateMemory(recordID, int32_t(sizeof(GripRecord)), __FILE__, __LINE__));
  }
  static DwgExternalEntity *Make(DwgEntity *parent, uint16_t entityType = kEntityType, int16_t recordID = kRecordID) {
    DwgExternalEntity *e = NewDwgExternalEntity(parent, entityType);
    GripRecord *r = NewRecord(recordID);
    r->Head.HostData.WrappingEntity = e;
    e->MelbrinCadEntity = r;
    return e;
  }
  static GripRecord *RecordOf(DwgExternalEntity *e) { return static_cast<GripRecord *>(e->MelbrinCadEntity); }

  static int32_t Drop(DwgExternalEntity *e) {
    auto *r = static_cast<GripRecord *>(e->MelbrinCadEntity);
    if (r) DropHostInterfaceData(&r->Head.HostData);
    ReleaseMemory(r, __FILE__, __LINE__);
    e->MelbrinCadEntity = nullptr;
    return 1;
  }
  static Call Note(const char *what, void *record, double size, DwgEntityGrip *grip, const sPoint *point) {
    Call c{what, record, size, grip, point ? *point : sPoint{}, 0, 0, 0};
    if (record) {
      const HostInterfaceData &h = static_cast<GripRecord *>(record)->Head.HostData;
      c.gripsOnly = h.GripsOnly;
      c.editedInDrag = h.EditedInDrag;
      c.preview = h.Preview;
    }
    return c;
  }
  // Two grips owned by the record's wrapping entity: (0, 0) at the origin and (7, 1) at (size, 0).
  static int32_t DefineGrips(void *record, double size, DwgEntityGripList *grips) {
    Calls().push_back(Note("define", record, size, nullptr, nullptr));
    DwgEntity *owner = &static_cast<GripRecord *>(record)->Head.HostData.WrappingEntity->Entity;
    const sPoint origin{0, 0, 0}, along{size, 0, 0};
    NewDwgEntityGrip(grips, owner, 0, 0, &origin, 0, nullptr);
    NewDwgEntityGrip(grips, owner, 7, 1, &along, 0, nullptr);
    return 1;
  }
  static int32_t MoveGrip(void *record, DwgEntityGrip *grip, sPoint *point, uint16_t *result) {
    Calls().push_back(Note("move", record, 0.0, grip, point));
    if (result) *result = 5;
    return 1;
  }
  static int32_t Finished(void *record, uint8_t flag) {
    Calls().push_back(Note("finished", record, double(flag), nullptr, nullptr));
    return 1;
  }
  static int32_t StoppedFirst(int32_t) {
    Calls().push_back(Note("stopped 900", nullptr, 0.0, nullptr, nullptr));
    return 1;
  }
  static int32_t StoppedSecond(int32_t) {
    Calls().push_back(Note("stopped 901", nullptr, 0.0, nullptr, nullptr));
    return 1;
  }
};

class GripTest : public DrawingModelTest {
 protected:
  void SetUp() override {
    DrawingModelTest::SetUp();
    GripKind::Calls().clear();
    VdClearViewVariables();
    GVSlot(block(), SLOT_GetHostCadViewDetails) = reinterpret_cast<void *>(&VdGetHostCadViewDetails);
  }
  void TearDown() override {
    ReleaseDwgEntityGripList(&list_);
    VdClearViewVariables();
    DrawingModelTest::TearDown();
  }
  DwgEntityGripList list_{};
};

inline std::vector<sPoint> Points(const sPLine &pline) {
  std::vector<sPoint> points;
  for (const sPLineVertex *v = pline.GetFirstVertex(); v; v = v->NextVertex()) points.push_back(v->Point);
  return points;
}

// Within tolerance scaled by the size of the coordinates, so that points far from the origin compare
// at their own precision.
inline ::testing::AssertionResult Near(const sPoint &actual, const sPoint &expected, double tolerance) {
  const double scale = std::fmax(1.0, std::fmax(std::fabs(expected.x), std::fabs(expected.y)));
  if (std::fabs(actual.x - expected.x) <= tolerance * scale && std::fabs(actual.y - expected.y) <= tolerance * scale &&
      std::fabs(actual.z - expected.z) <= tolerance * scale)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") != ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}
