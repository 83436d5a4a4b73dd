// The layers of an animated path on the delivered engine and user-interface modules loaded in this process:
// a car placed and driven by the host stand-in's drag driver from script lines, then the animation command
// played by the user-interface stand-in's player through the full-host module's services. Every layer the
// path's graphics are drawn on (its own, its envelopes' and labels') is off while the frames play and comes
// back as it was afterwards.
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_Animate3D.h"
#include "HOST/VRX/VRX_CommandHandler.h"
#include "HOST/VRX/VRX_DriveStubs.h"
#include "HOST/VRX/VRX_HostServices.h"
#include "HOST/VRX/VRX_PathDragJig.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdDbObject.h"
#include "platform/vendrak/VdGi.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinString.h"
#include "tests/vrx/HostModulesFixture.h"
#include "tests/vrx/VrxFixture.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

typedef int32_t (*DrawOrMoveFn)(AnimationPath *, int32_t, int32_t);

// The off state of the watched layers at every frame the player draws.
std::vector<VdDbObjectId> gWatched;
std::vector<std::map<std::u16string, bool>> gFrames;
DrawOrMoveFn gDrawOrMove = nullptr;

bool LayerIsOff(const VdDbObjectId &id) {
  VdDbLayerTableRecord *layer = nullptr;
  if (vdbOpenObject(layer, id, VdOpenMode::kForRead) != Vd_eOk) return false;
  const bool off = layer->isOff();
  layer->close();
  return off;
}
std::map<std::u16string, bool> States(const std::vector<VdDbObjectId> &layers) {
  std::map<std::u16string, bool> states;
  for (const VdDbObjectId &id : layers) states[vdbRecordName(id)] = LayerIsOff(id);
  return states;
}
int32_t WatchingDrawOrMove(AnimationPath *animated, int32_t recording, int32_t hide) {
  gFrames.push_back(States(gWatched));
  return gDrawOrMove(animated, recording, hide);
}

class AnimationLayersTest : public HostModulesTest {
 protected:
  void SetUp() override {
    gWatched.clear();
    gFrames.clear();
    ASSERT_NO_FATAL_FAILURE(LoadHostModules());
    RegisterHostExportedFunctions();
    gDrawOrMove = reinterpret_cast<DrawOrMoveFn>(GVSlot(gGlobals, 3984));
    ASSERT_NE(gDrawOrMove, nullptr);
    GVSlot(gGlobals, 3984) = reinterpret_cast<void *>(&WatchingDrawOrMove);
    GVInt32(gGlobals, 43660) &= ~(2 | 16);  // no option dialogs
    ASSERT_NO_FATAL_FAILURE(OpenDrawingAndLibrary());
    car_ = MakeCar();
  }
  void TearDown() override {
    RestoreHostExportedFunctions();
    HostModulesTest::TearDown();
  }

  // The layers the path's entity draws on, as the host records its graphics.
  static std::set<VdDbObjectId> DrawnLayers(PathHeader *path) {
    VdDbObjectId id;
    EXPECT_EQ(GetCADObjectId(&path->HostData.HostEntityID, &id), 1);
    VdDbEntity *entity = nullptr;
    std::set<VdDbObjectId> layers;
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) return layers;
    VdGiRecording recording;
    vdgiDrawEntity(entity, &recording, nullptr);
    layers.insert(entity->layerId());
    entity->close();
    for (const VdGiPrimitive &p : recording.primitives) layers.insert(p.traits.layer);
    return layers;
  }

  ObjectMapEntry *car_ = nullptr;
};

TEST_F(AnimationLayersTest, EveryLayerThePathDrawsOnIsOffWhileItPlaysAndComesBackAfter) {
  // A drawing that puts every report of a path on layers of its own (base name, report number, element
  // word, direction word); a car placed heading east and driven to (30, 8); the drive leaves the path
  // selected.
  CurrentDrawingSettingsPtr()->LayeringConvention = 1;
  Answer({u"0,0", u"<0"});
  PathHeader *path = nullptr;
  ASSERT_EQ(PositionVehicleCommand(&path, car_, 1100), 1);
  Answer({u"30,8", u""});
  ASSERT_EQ(DragDriveCommand(&path, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
  const std::set<VdDbObjectId> drawn = DrawnLayers(path);
  ASSERT_GT(drawn.size(), 2u) << "the path, its envelopes and its labels on layers of their own";
  // A layer of the drawing the path does not draw on, and one of its layers already off: both stay as they are.
  VdDbObjectId other, alreadyOff = *drawn.rbegin();
  {
    VdDbLayerTable *table = nullptr;
    ASSERT_EQ(vdbOpenObject(table, vdDocDatabase()->layerTableId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *layer = new VdDbLayerTableRecord();
    layer->setName(u"KERBS");
    ASSERT_EQ(table->add(other, layer), Vd_eOk);
    layer->close();
    table->close();
    VdDbLayerTableRecord *off = nullptr;
    ASSERT_EQ(vdbOpenObject(off, alreadyOff, VdOpenMode::kForWrite), Vd_eOk);
    off->setIsOff(true);
    off->close();
  }
  gWatched.assign(drawn.begin(), drawn.end());
  gWatched.push_back(other);
  const std::map<std::u16string, bool> before = States(gWatched);
  // The engine drawing cached for the path is dropped when the animation ends.
  path->HostData.OwnDrawing = NewDwgDrawing(1);
  ASSERT_NE(path->HostData.OwnDrawing, nullptr);

  Answer({u"@ShowAnimationDialog frames=3"});
  // The animation command plays the selected path.
  EXPECT_EQ(_impCommandHandler(13, 2008, 0.0), 1) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_TRUE(vdPromptAnswers().empty());
  ASSERT_EQ(gFrames.size(), 3u);
  for (const std::map<std::u16string, bool> &frame : gFrames)
    for (const auto &[name, off] : frame)
      EXPECT_EQ(off, name != vdbRecordName(other)) << Utf16ToUtf8(name) << " during the animation";
  EXPECT_EQ(States(gWatched), before) << "every layer as it was";
  EXPECT_EQ(path->HostData.OwnDrawing, nullptr);
}

}  // namespace
