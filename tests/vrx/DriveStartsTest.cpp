// How a drive starts for a new path, on the delivered engine and user-interface modules loaded in this
// process: the drive command's vehicle choice (which can change the drive option), and the guided and
// vertical-clearance starts from a picked drawing object, answered by the host stand-in's script lines.
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/VRX/VRX_DriveLoop.h"
#include "HOST/VRX/VRX_FollowStart.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "inc/GlobalVariables.h"
#include "platform/ui/UI_Control.h"
#include "platform/vendrak/VdDbCurveEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/vrx/HostModulesFixture.h"
#include "tests/vrx/VrxFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class DriveStartsTest : public HostModulesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LoadHostModules());
    GVInt32(gGlobals, 43660) &= ~(2 | 8 | 16 | 32 | 64);  // no option dialogs
    ASSERT_NO_FATAL_FAILURE(OpenDrawingAndLibrary());
    car_ = MakeCar();
  }
  size_t Calls(const std::u16string &prefix) const { return VrxCountCalls(UICalls(), prefix); }
  void QueueVehicle(ObjectMapEntry *vehicle) {
    reinterpret_cast<UIControlQueueVehicleFn>(GetProcAddress(ui_, UI_CONTROL_QUEUE_VEHICLE))(vehicle);
  }
  static VdDbObjectId AddToModelSpace(VdDbEntity *entity) {
    VdDbObjectId id;
    entity->setDatabaseDefaults(vdDocDatabase());
    EXPECT_EQ(InsertEntityIntoModelSpaceAndClose(vdDocDatabase(), entity, &id), 0);
    return id;
  }
  static std::vector<PathHeader *> Paths() {
    std::vector<PathHeader *> paths;
    for (auto *e = static_cast<MelbrinCadEntity *>(CurrentDrawingSettingsPtr()->EntityList.Head); e;
         e = static_cast<MelbrinCadEntity *>(e->Header.Next))
      if (e->Header.StructID == STRUCTID_PathHeader) paths.push_back(reinterpret_cast<PathHeader *>(e));
    return paths;
  }

  ObjectMapEntry *car_ = nullptr;
};

TEST_F(DriveStartsTest, TheDriveOptionPickedWithTheVehicleIsTheOneThatDrives) {
  struct Case {
    const char16_t *line;  // the dialog's script line (null: none)
    bool manual;           // the manual drive ran (its steering dialog opened) after the placement
  };
  // Parked (1112) unless the dialog picks manual driving (1102); an option no vehicle starts from (a
  // script, 1104) leaves the command's own.
  const Case cases[] = {{nullptr, false}, {u"@SelectVehicle option=1102", true}, {u"@SelectVehicle option=1104", false}};
  size_t made = 0;
  for (const Case &c : cases) {
    const std::string name = c.line ? Utf16ToUtf8(c.line) : "no line";
    const size_t manual = Calls(u"ShowDriveControllerDialog");
    QueueVehicle(car_);
    if (c.line) Answer({c.line});
    Answer({WFormatString(u"%d,0", int32_t(made) * 20), u"<0"});
    EXPECT_EQ(_impDriveCommand(kDrivePark, nullptr), 1) << name << Utf16ToUtf8(vdCommandLineRecord());
    EXPECT_TRUE(vdPromptAnswers().empty()) << name;
    EXPECT_EQ(Paths().size(), ++made) << name << ": placed";
    EXPECT_EQ(Calls(u"ShowDriveControllerDialog") - manual, c.manual ? 1u : 0u) << name;
  }
  EXPECT_EQ(Calls(u"SelectVehicle(option 1102)"), 1u);
}

// The guided start: the pick asks with its own texts, an object of one point builds nothing, a cancelled
// settings dialog stops it, and it never positions the vehicle first (whatever the option word says); the
// picked object's points go to the engine's guided builder, which starts the path on the object.
TEST_F(DriveStartsTest, TheGuidedStartPicksAnObjectConfirmsItsSettingsAndNeverPositions) {
  auto *single = new VdDbPolyline();
  single->setVertices({{50, 50}});
  AddToModelSpace(single);
  PathHeader *path = nullptr;
  Answer({u"#last"});
  EXPECT_EQ(GuidedEntity(&path, car_), 1) << "the pick's result";
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(Calls(u"GetGuidedSettings"), 0u);

  auto *line = new VdDbPolyline();
  line->setVertices({{0, -80}, {80, -80}});
  AddToModelSpace(line);
  Answer({u"#last", u"@GetGuidedSettings 0"});
  EXPECT_EQ(GuidedEntity(&path, car_), 0) << "the settings dialog cancelled";
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(Calls(u"GetGuidedSettings"), 1u);

  GVInt32(gGlobals, kFollowPositionsOffset) = 1;
  Answer({u"#last"});
  EXPECT_EQ(GuidedEntity(&path, car_), 1) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_TRUE(vdPromptAnswers().empty()) << "no placement asked for";
  ASSERT_NE(path, nullptr);
  const sPoint start = static_cast<PathPoint *>(path->Points.Head)->FrontPathLocationPoint;
  EXPECT_NEAR(start.x, 0.0, 1e-6);
  EXPECT_NEAR(start.y, -80.0, 1e-6);
  for (const std::u16string &prompt : vdPromptRecord()) EXPECT_EQ(prompt, u"\nText416") << Utf16ToUtf8(prompt);
}

// The vertical-clearance start picks a profile object only: a plain drawing object is refused with its own
// text and asked for again, and without a profile nothing is built; no settings dialog is shown.
TEST_F(DriveStartsTest, TheVerticalClearanceStartTakesOnlyAProfileObject) {
  auto *line = new VdDbPolyline();
  line->setVertices({{0, -80}, {80, -80}});
  AddToModelSpace(line);
  PathHeader *path = nullptr;
  Answer({u"#last"});
  EXPECT_EQ(VerticalClearanceEntity(&path, car_), 0) << "the second pick cancelled";
  EXPECT_EQ(path, nullptr);
  EXPECT_TRUE(Paths().empty());
  EXPECT_NE(vdCommandLineRecord().find(u"Text418"), std::u16string::npos);
  EXPECT_EQ(vdPromptRecord(), (std::vector<std::u16string>{u"\nText417", u"\nText417"}));
  EXPECT_EQ(Calls(u"GetGuidedSettings") + Calls(u"GetFollowSettings"), 0u);
}

}  // namespace
