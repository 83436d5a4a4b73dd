// A real roundabout of the engine module, loaded by the host stand-in in this process, brought into the
// drawing by the full host's maintaining pass (slot 4416): its standard has lane turn arrows and a sign
// post beside each entry, so the drawing gets one arrow insert per entry lane, the sign containers with
// their inserts and the posts, and a second pass changes nothing.
#include "HOST/COMMON/HOST_MaintainControlled.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/OE_Settings.h"
#include "HOST/VRX/VRX_HostServices.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "inc/CADAlignmentControl.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "platform/geodrin/GdModel.h"
#include "platform/vendrak/VdDb3dEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"
#include "tests/fixtures/blocks/BlockFixtures.h"
#include "tests/vrx/RoundaboutFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace roundaboutfixture;

// The engine's standard and sign entries, by their slots.
using NewStandardFn = JunctionStandard *(*)(LibraryStandardFile *, int32_t, LibraryStandard *, DrawingSettings *,
                                            const JunctionStandard *);
using NewFileFn = LibraryStandardFile *(*)(DrawingSettings *, const char16_t *);
using DropFileFn = int32_t (*)(LibraryStandardFile **);
using ReplaceStandardFn = int32_t (*)(Junction *, JunctionStandard *, int32_t);
using NewSignFn = int32_t (*)(DesignStandard_Signage **, int16_t, const DesignStandard_Signage *, const char *, int32_t);
using NewLocationFn = int32_t (*)(DesignStandard_SignageLocation **, int16_t, const DesignStandard_SignageLocation *,
                                  const char *, int32_t);
constexpr uint32_t kSlotNewStandard = 11256, kSlotReplaceStandard = 11312, kSlotNewSign = 11432,
                   kSlotNewLocation = 11440, kSlotNewFile = 11240, kSlotDropFile = 11176;

// The engine's arrow block names for the kinds an entry lane can have, each a copy of the fixture arrow.
const char *const kArrowNames[] = {"LaneTurnArrowThrough",      "LaneTurnArrowLeft",
                                   "LaneTurnArrowRight",        "LaneTurnArrowThroughLeft",
                                   "LaneTurnArrowThroughRight", "LaneTurnArrowLeftRight",
                                   "LaneTurnArrowThroughLeftRight"};

}  // namespace

class MaintainRoundaboutTest : public EngineRoundaboutTest {
 protected:
  void SetUp() override {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    vdSetCommandLineEcho(false);
    vdClearCommandLineRecord();
    gdRegisterClasses();
    folder_ = fs::temp_directory_path() / ("maintain_roundabout_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The stored-form blocks are unscrambled into the temporary folder, which a real machine always has.
    char16_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    fs::create_directories(Utf16ToUtf8(temporary));
    // The block files are written before the engine is loaded, by the stand-in host alone.
    const fs::path blocks = folder_ / "blocks";
    blockfixtures::WriteAll(blocks);
    ASSERT_NO_FATAL_FAILURE(LoadEngine(false));
    // The product library: the arrow blocks under "blocks" by the engine's names, the signs apart.
    for (const char *name : kArrowNames) fs::copy_file(blocks / "TurnArrowAhead.dwg", blocks / (std::string(name) + ".dwg"));
    WStrCpy(block_->ProductLibraryFolder, std::size(block_->ProductLibraryFolder),
            Utf8ToUtf16(folder_.string()).c_str());
    signFolder_ = Utf8ToUtf16((blocks / "signs").string());
  }
  void TearDown() override {
    DropJunction();
    if (file_) Slot<DropFileFn>(kSlotDropFile)(&file_);
    UnloadEngine();
    PlatformSetModuleSearchFolder("");
    vdSetCommandLineEcho(true);
    fs::remove_all(folder_);
  }
  // An arm of the shared shape with the given entry lanes and turn arrows on its entry.
  void AddArm(double bearing, int32_t entryLanes) {
    JunctionArm *arm = nullptr;
    ASSERT_NO_FATAL_FAILURE(EngineRoundaboutTest::AddArm(bearing, &arm));
    arm->EntryLanes = entryLanes;
    arm->Flags2 |= 0x100;  // the turn arrows of each entry lane
  }

  // A standard of the drawing's pool with one sign post beside each entry: 1.5 m out from the kerb line,
  // 5 m back, 2.5 m high, 50 mm radius, with one give-way plate 0.75 m wide at 2 m.
  JunctionStandard *SignStandard() {
    DrawingSettings *settings = junction_->HostData.Settings;
    if (!settings) return nullptr;
    // A new standard of a file of its own, which the junction takes as the pool's copy.
    file_ = Slot<NewFileFn>(kSlotNewFile)(nullptr, u"Test standards");
    JunctionStandard *made = file_ ? Slot<NewStandardFn>(kSlotNewStandard)(
                                         file_, STRUCTID_JunctionStandard_Roundabout, nullptr, settings, nullptr)
                                   : nullptr;
    if (!made || Slot<ReplaceStandardFn>(kSlotReplaceStandard)(junction_, made, 0) != 1) return nullptr;
    JunctionStandard *standard = junction_->Standard;
    DesignStandard_SignageLocation *post = nullptr;
    DesignStandard_Signage *plate = nullptr;
    if (!standard ||
        Slot<NewLocationFn>(kSlotNewLocation)(&post, STRUCTID_DesignStandard_SignageLocation, nullptr, __FILE__,
                                              __LINE__) != 1 ||
        Slot<NewSignFn>(kSlotNewSign)(&plate, STRUCTID_DesignStandard_Signage, nullptr, __FILE__, __LINE__) != 1)
      return nullptr;
    post->ID = 1;
    post->SignageConfig = SignageConfig{1, 10, 20, 30, 0.0, 0.0, 0.0, 1, 0.0, 0.0, 0.0};
    post->LateralOffset = DesignStandardsValue{DSV_Default, 0, 0, 1500000};
    post->LongitudalOffset = DesignStandardsValue{DSV_Default, 0, 0, 5000000};
    post->Height = DesignStandardsValue{DSV_Default, 0, 0, 2500000};
    post->PostRadius = DesignStandardsValue{DSV_Default, 0, 0, 50000};
    CopyTosChar(__FILE__, __LINE__, &post->Name, u"Entry sign");
    plate->ID = 1;
    plate->Type = 1;
    plate->Width = 0.75;
    plate->Height = 0.75;
    plate->MountHeight = DesignStandardsValue{DSV_Default, 0, 0, 2000000};
    CopyTosChar(__FILE__, __LINE__, &plate->Name, u"Give way");
    CopyTosChar(__FILE__, __LINE__, &plate->BlockName, u"GiveWay");
    CopyTosChar(__FILE__, __LINE__, &plate->BlockFolder, signFolder_.c_str());
    AddToLList(plate, &post->Signs);
    AddToLList(post, &standard->Signage.Locations);
    return standard;
  }

  std::vector<VdDbObjectId> Entities(const VdDbObjectId &block) {
    VdDbBlockTableRecord *record = nullptr;
    if (vdbOpenObject(record, block, VdOpenMode::kForRead) != Vd_eOk) return {};
    std::vector<VdDbObjectId> out = record->entities();
    record->close();
    return out;
  }
  // A block reference by its block's name ("*U" for every anonymous one), any other object by its class.
  std::string Name(const VdDbObjectId &id) {
    VdDbEntity *e = nullptr;
    if (vdbOpenObject(e, id, VdOpenMode::kForRead) != Vd_eOk) return "";
    std::string name = Utf16ToUtf8(e->isA()->name());
    if (auto *reference = dynamic_cast<VdDbBlockReference *>(e)) {
      name = Utf16ToUtf8(vdbRecordName(reference->blockTableRecord()));
      if (name.rfind("*U", 0) == 0) name = "*U";
    } else if (name.rfind("VdDb", 0) == 0) {
      name = name.substr(4);
    }
    e->close();
    return name;
  }

  LibraryStandardFile *file_ = nullptr;
  std::u16string signFolder_;
};

TEST_F(MaintainRoundaboutTest, ARoundaboutsArrowsSignsAndPostsAreDrawnAndLeftAloneByTheNextPass) {
  ASSERT_NO_FATAL_FAILURE(MakeRoundaboutJunction(2.0));
  // Four arms, the east one with two entry lanes: five entry lanes, five arrows.
  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(AddArm(i * std::numbers::pi / 2.0, i == 0 ? 2 : 1));
  JunctionStandard *standard = SignStandard();
  ASSERT_NE(standard, nullptr);
  ASSERT_EQ(Slot<ReplaceStandardFn>(kSlotReplaceStandard)(junction_, standard, 0), 1);
  ASSERT_EQ(Slot<RecalculateFn>(kSlotRecalculate)(junction_, 0), 1);
  int32_t locations = 0;
  for (auto *l = static_cast<MelbrinSignageLocation *>(junction_->Signage.Locations.Head); l; l = NextRecord(l))
    locations += (l->Flags & SIGNAGE_PlaceFailed) ? 0 : 1;
  ASSERT_EQ(locations, 4) << "one sign post beside each entry";

  ASSERT_EQ(Slot<MaintainFn>(kSlotMaintain)(junction_, 1), 1);
  // Every record's object, and the model space: five arrows (two on the east entry) and four containers,
  // each container holding its post and its give-way plate.
  std::map<uint64_t, std::string> recorded;
  for (auto *c = static_cast<ControlEntity *>(junction_->HostData.ControlEntities.Head); c; c = NextRecord(c)) {
    VdDbObjectId id;
    ASSERT_EQ(GetCADObjectId(&c->CADObjectID, &id), 1);
    recorded[id.handle] = Name(id);
  }
  std::map<std::string, int32_t> kinds;
  for (const auto &r : recorded) ++kinds[r.second];
  EXPECT_EQ(recorded.size(), 17u);
  EXPECT_EQ(kinds["LaneTurnArrowThroughLeftRight"], 5);
  EXPECT_EQ(kinds["*U"], 4);
  EXPECT_EQ(kinds["GiveWay-3D"], 4);
  EXPECT_EQ(kinds["3dSolid"], 4);
  const std::vector<VdDbObjectId> space = Entities(vdDocDatabase()->modelSpaceId());
  int32_t arrows = 0, containers = 0;
  for (const VdDbObjectId &id : space) {
    if (id == ownerId_) continue;
    const std::string name = Name(id);
    arrows += name == "LaneTurnArrowThroughLeftRight";
    if (name != "*U") continue;
    ++containers;
    VdDbBlockReference *container = nullptr;
    ASSERT_EQ(vdbOpenObject(container, id, VdOpenMode::kForRead), Vd_eOk);
    const VdDbObjectId block = container->blockTableRecord();
    container->close();
    std::map<std::string, int32_t> inside;
    for (const VdDbObjectId &e : Entities(block)) ++inside[Name(e)];
    EXPECT_EQ(inside, (std::map<std::string, int32_t>{{"3dSolid", 1}, {"GiveWay-3D", 1}}));
  }
  EXPECT_EQ(arrows, 5);
  EXPECT_EQ(containers, 4);
  EXPECT_EQ(space.size(), 10u);

  // The drawing, saved and written as DXF with its junction standard in the pool: the independent reader audits
  // it clean and finds the arrows, the sign containers and their posts.
  const std::u16string dwg = Utf8ToUtf16((folder_ / "roundabout.vdwg").string()),
                       dxf = Utf8ToUtf16((folder_ / "roundabout.dxf").string());
  ASSERT_EQ(vdDocDatabase()->saveAs(dwg.c_str()), Vd_eOk);
  ASSERT_EQ(vdDocDatabase()->dxfOut(dxf.c_str()), Vd_eOk);
  const fs::path script = folder_ / "check.py";
  {
    std::ofstream out(script);
    out << "import sys, ezdxf\n"
           "doc = ezdxf.readfile(sys.argv[1])\n"
           "auditor = doc.audit()\n"
           "assert not auditor.has_errors, [str(e.message) for e in auditor.errors]\n"
           "inserts = [i.dxf.name for i in doc.modelspace().query('INSERT')]\n"
           "assert inserts.count('LaneTurnArrowThroughLeftRight') == 5, inserts\n"
           "assert sum(n.startswith('*U') for n in inserts) == 4, inserts\n"
           "solids = [e for b in doc.blocks for e in b if e.dxftype() == '3DSOLID']\n"
           "assert len(solids) == 4, len(solids)\n";
  }
  EXPECT_EQ(std::system(("/usr/bin/python3 " + script.string() + " " + (folder_ / "roundabout.dxf").string()).c_str()), 0);

  // A second pass writes nothing, makes nothing and keeps every record on its object.
  Writes writes;
  std::vector<VdDbObjectId> watched = space;
  for (const auto &r : recorded) watched.push_back(VdDbObjectId{vdDocDatabase()->serial(), r.first});
  for (const VdDbObjectId &id : watched) {
    VdDbObject *o = nullptr;
    ASSERT_EQ(vdbOpenObject(o, id, VdOpenMode::kForWrite), Vd_eOk);
    o->addReactor(&writes);
    o->close();
  }
  writes.count = 0;
  ASSERT_EQ(Slot<MaintainFn>(kSlotMaintain)(junction_, 1), 1);
  EXPECT_EQ(writes.count, 0);
  EXPECT_EQ(Entities(vdDocDatabase()->modelSpaceId()).size(), space.size());
  std::map<uint64_t, std::string> again;
  for (auto *c = static_cast<ControlEntity *>(junction_->HostData.ControlEntities.Head); c; c = NextRecord(c)) {
    VdDbObjectId id;
    ASSERT_EQ(GetCADObjectId(&c->CADObjectID, &id), 1);
    again[id.handle] = Name(id);
  }
  EXPECT_EQ(again, recorded);
  for (const VdDbObjectId &id : watched) {
    VdDbObject *o = nullptr;
    if (vdbOpenObject(o, id, VdOpenMode::kForWrite) != Vd_eOk) continue;
    o->removeReactor(&writes);
    o->close();
  }
}
