// A real four-arm roundabout of the engine module, loaded by the host stand-in in this process, given its civil
// model by the full host's maintaining pass (slot 4416) in a civil drawing with an existing-ground surface:
// the engine's road-surface build issues the construction lines (kind 20) and the finishing step (kind 2),
// and the civil model that comes of them is checked against what the roundabout's arms and options call for,
// not against the maintaining code's own tables. A second pass writes nothing.
#include "HOST/CIVIL/net/CIVIL_Interop.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_HostServices.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "dwg/DWG_pline.h"
#include "inc/CADAlignmentControl.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "inc/VendrakMaintainedEntityData.h"
#include "platform/geodrin/GdModel.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/fixtures/civil/AssemblyFixtures.h"
#include "tests/vrx/RoundaboutFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace roundaboutfixture;

using SubEntityFn = int32_t (*)(void *, int32_t, VendrakMaintainedEntityData *, CADAlignmentControl *);
constexpr uint32_t kSlotSubEntity = 4424, kSlotText = 16;

// The civil options of the road-surface Flags word, by their values.
constexpr uint32_t kDesignProfiles = 1, kObjectsMade = 256, kProfilesAndCorridor = 1024, kCorridorBuilt = 4096,
                   kTopSurface = 65536;
constexpr uint32_t kOtherCivilBits = 512 | 2048 | 8192 | 16384 | 32768 | 4194304 | 1073741824u;

// What the engine's walk handed to the host: every construction line of the making pass.
struct Issued {
  int32_t arm, code;
  std::u16string name;
  std::vector<sPoint> points;
  std::vector<double> bulges;
};
std::vector<Issued> gIssued;
int32_t gFinishing = 0;
SubEntityFn gHostSubEntity = nullptr;
int32_t RecordingSubEntity(void *entity, int32_t control, VendrakMaintainedEntityData *pass, CADAlignmentControl *c) {
  if (c && pass && !pass->Counting) {
    if (c->Kind == CADCONTROL_Alignment && c->Polyline) {
      Issued issued{c->UserData, c->UniqueID, c->Name ? c->Name : u"", {}, {}};
      for (const sPLineVertex *v = c->Polyline->GetFirstVertex(); v; v = v->Next) {
        issued.points.push_back(v->Point);
        issued.bulges.push_back(v->Bulge);
      }
      gIssued.push_back(issued);
    }
    gFinishing += c->Kind == CADCONTROL_End ? 1 : 0;
  }
  return gHostSubEntity(entity, control, pass, c);
}

// The plan length of a polyline of points and bulges, worked here: chord, or the arc of the bulge.
double PlanLength(const Issued &line) {
  double total = 0.0;
  for (size_t i = 0; i + 1 < line.points.size(); ++i) {
    const double chord = std::hypot(line.points[i + 1].x - line.points[i].x, line.points[i + 1].y - line.points[i].y);
    const double b = line.bulges[i];
    if (b == 0.0) {
      total += chord;
      continue;
    }
    const double sweep = 4.0 * std::atan(std::fabs(b));
    total += chord / 2.0 / std::sin(sweep / 2.0) * sweep;
  }
  return total;
}

// The user-interface module's texts the civil model is named with (that module is not loaded here).
int32_t UserInterfaceText(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *,
                          const char16_t *, const char16_t *) {
  const char16_t *text = id == 1147 ? u"Design" : id == 836 ? u"Road" : id == 1097 ? u"Levels" : u"";
  WStrCpy(buffer, size_t(bytes) / 2, text);
  return 1;
}

}  // namespace

class CivilRoundaboutTest : public EngineRoundaboutTest {
 protected:
  void SetUp() override {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    vdSetCommandLineEcho(false);
    PlatformClearMessageBoxes();
    gdRegisterClasses();
    gdClearFailures();
    gIssued.clear();
    gFinishing = 0;
    folder_ = fs::temp_directory_path() / ("civil_roundabout_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The stored-form assembly blocks are unscrambled into the temporary folder.
    PlatformSetKnownFolder(KnownFolder::Temp, folder_.string());
    ASSERT_EQ(assemblyfixtures::WriteAssemblyBlockFiles(folder_ / "lib"), 12);
    ASSERT_NO_FATAL_FAILURE(LoadEngine(true));
    gHostSubEntity = reinterpret_cast<SubEntityFn>(GVSlot(block_, kSlotSubEntity));
    ASSERT_NE(gHostSubEntity, nullptr);
    GVSlot(block_, kSlotSubEntity) = reinterpret_cast<void *>(&RecordingSubEntity);
    GVSlot(block_, kSlotText) = reinterpret_cast<void *>(&UserInterfaceText);
    WStrCpy(block_->ProductLibraryFolder, std::size(block_->ProductLibraryFolder),
            Utf8ToUtf16((folder_ / "lib").string()).c_str());
    // The civil drawing: its label sets and a ground surface 2 km square at level 5 m (millimetre units).
    document_ = GdDocument::ensure(vdDocDatabase());
    {
      CivilOpen<GdDocument> document(document_, VdOpenMode::kForWrite);
      ASSERT_TRUE(document.ok());
      document->addStyle(kGdAlignmentLabelSet, u"No Labels");
      document->addStyle(kGdProfileLabelSet, u"No Labels");
      ground_ = document->addSurface(u"Existing Ground");
    }
    CivilOpen<GdSurface>(ground_, VdOpenMode::kForWrite)
        ->setMeshFromText("v -1e6 -1e6 5000\nv 1e6 -1e6 5000\nv 1e6 1e6 5000\nv -1e6 1e6 5000\nf 1 2 3\nf 1 3 4\n");
  }
  void TearDown() override {
    DropJunction();
    if (block_) GVSlot(block_, kSlotSubEntity) = reinterpret_cast<void *>(gHostSubEntity);
    UnloadEngine();
    vdSetCivilEdition(false);
    gdClearFailures();
    PlatformSetKnownFolder(KnownFolder::Temp, "");
    PlatformSetModuleSearchFolder("");
    vdSetCommandLineEcho(true);
    fs::remove_all(folder_);
  }

  // The roundabout "R1": 30 m island, 4 m apron, two 5 m circulatory lanes, four arms, recalculated by the
  // engine, with the civil options given.
  void MakeRoundabout(uint32_t civilFlags) {
    ASSERT_NO_FATAL_FAILURE(MakeRoundaboutJunction(4.0));
    auto *r = static_cast<JunctionRoundabout *>(junction_);
    CopyTosChar(__FILE__, __LINE__, &r->HostData.Title, u"R1");
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(AddArm(i * std::numbers::pi / 2.0));
    ASSERT_EQ(Slot<RecalculateFn>(kSlotRecalculate)(junction_, 0), 1);
    r->SurfaceConstruction.Flags = (r->SurfaceConstruction.Flags & ~kOtherCivilBits) | civilFlags;
    SetCADObjectIdfromObjectId(&r->HostData.EGSurfaceCADObjectID, ground_);
  }

  std::vector<VdDbObjectId> Ids(std::vector<VdDbObjectId> (GdDocument::*list)() const) {
    CivilOpen<GdDocument> document(document_);
    return (document.get()->*list)();
  }
  // Alignments, profiles, assemblies and surfaces by name.
  template <typename T>
  std::map<std::u16string, VdDbObjectId> ByName(const std::vector<VdDbObjectId> &ids) {
    std::map<std::u16string, VdDbObjectId> out;
    for (const VdDbObjectId &id : ids) {
      CivilOpen<T> o(id);
      if (o.ok()) out[o->name()] = id;
    }
    return out;
  }
  std::map<std::u16string, VdDbObjectId> Profiles() {
    std::vector<VdDbObjectId> all;
    for (const VdDbObjectId &a : Ids(&GdDocument::alignments)) {
      const std::vector<VdDbObjectId> p = CivilOpen<GdAlignment>(a)->profiles();
      all.insert(all.end(), p.begin(), p.end());
    }
    return ByName<GdProfile>(all);
  }
  size_t Calls(const std::u16string &operation) {
    size_t n = 0;
    for (const GdCall &c : gdCallRecord()) n += c.operation == operation ? 1 : 0;
    return n;
  }

  VdDbObjectId document_, ground_;
};

TEST_F(CivilRoundaboutTest, TheCivilModelOfARealRoundaboutIsMadeOnceAndThenLeftAlone) {
  ASSERT_NO_FATAL_FAILURE(MakeRoundabout(kDesignProfiles | kObjectsMade | kProfilesAndCorridor | kCorridorBuilt |
                                         kTopSurface));
  auto *r = static_cast<JunctionRoundabout *>(junction_);
  gdClearCallRecord();
  ASSERT_EQ(Slot<MaintainFn>(kSlotMaintain)(junction_, 1), 1);
  EXPECT_EQ(gFinishing, 1) << "the finishing step closes the walk";

  // The construction lines a four-arm roundabout without slip lanes or crown lines has between each arm and
  // the next: the arm's centre and inter-arm alignments, the roundel line, the apron edge (4 m apron), the
  // island edge (15 m island radius) and the outer kerb's entry, inter-arm and exit pieces.
  const std::vector<int32_t> perArm = {2001, 2002, 2004, 2007, 2008, 2015, 2016, 2017};
  std::set<int32_t> arms;
  for (auto *a = static_cast<JunctionArm *>(junction_->JunctionArms.Head); a; a = NextRecord(a))
    arms.insert(a->ArmIndex + 1);
  ASSERT_EQ(arms.size(), 4u);
  std::set<std::pair<int32_t, int32_t>> expected, issued;
  for (int32_t arm : arms)
    for (int32_t code : perArm) expected.insert({arm, code});
  for (const Issued &i : gIssued) issued.insert({i.arm, i.code});
  ASSERT_EQ(issued, expected);
  ASSERT_EQ(gIssued.size(), expected.size()) << "each line once";

  // One alignment per construction line, named by it, in the roundabout's folder, as long as its line.
  const std::map<std::u16string, VdDbObjectId> alignments = ByName<GdAlignment>(Ids(&GdDocument::alignments));
  ASSERT_EQ(alignments.size(), expected.size());
  std::map<std::pair<int32_t, int32_t>, std::u16string> nameOf;
  for (const Issued &i : gIssued) {
    SCOPED_TRACE(Utf16ToUtf8(i.name));
    nameOf[{i.arm, i.code}] = i.name;
    ASSERT_EQ(alignments.count(i.name), 1u);
    CivilOpen<GdAlignment> a(alignments.at(i.name));
    EXPECT_EQ(a->folder(), u"R1");
    EXPECT_NEAR(a->length(), PlanLength(i), Metres(0.2) + 0.002 * PlanLength(i));
  }

  // Profiles: the existing-ground one ("<alignment> <surface>", from the surface) and the design one
  // ("<alignment> <text 1147>", by layout) on every alignment: every code of a roundabout has both.
  const std::u16string design = u"Design";
  const std::map<std::u16string, VdDbObjectId> profiles = Profiles();
  EXPECT_EQ(profiles.size(), 2 * alignments.size());
  for (const auto &[name, id] : alignments) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    const std::vector<VdDbObjectId> on = CivilOpen<GdAlignment>(id)->profiles();
    ASSERT_EQ(on.size(), 2u);
    CivilOpen<GdProfile> ground(on[0]), layout(on[1]);
    EXPECT_EQ(ground->name(), name + u" Existing Ground");
    EXPECT_EQ(ground->profileType(), 0);
    EXPECT_EQ(layout->name(), name + u" " + design);
    EXPECT_EQ(layout->profileType(), 1);
    EXPECT_GE(layout->tangents().size(), 1u);
  }

  // One corridor, named by the title, with the plan's baselines for each arm: the roundel (2004, roundel
  // assembly), the apron edge and the three kerb pieces (lane assemblies), each on its design profile,
  // named by its alignment without the title, with one region whose assembly is named by the alignment.
  const std::vector<VdDbObjectId> corridors = Ids(&GdDocument::corridors);
  ASSERT_EQ(corridors.size(), 1u);
  const std::map<std::u16string, VdDbObjectId> assemblies = ByName<GdAssembly>(Ids(&GdDocument::assemblies));
  const std::map<std::u16string, VdDbObjectId> surfaces = ByName<GdSurface>(Ids(&GdDocument::surfaces));
  {
  CivilOpen<GdCorridor> corridor(corridors[0]);
  EXPECT_EQ(corridor->name(), u"R1");
  EXPECT_TRUE(corridor->isAutomaticRebuild());
  EXPECT_FALSE(corridor->isOutOfDate());
  EXPECT_EQ(Calls(u"Corridor.Rebuild"), 1u) << "built once, at the end";
  std::set<std::u16string> baselineAlignments;
  for (const GdBaseline &b : corridor->baselines()) {
    const std::u16string alignment = CivilOpen<GdAlignment>(b.alignment)->name();
    SCOPED_TRACE(Utf16ToUtf8(alignment));
    baselineAlignments.insert(alignment);
    EXPECT_EQ(u"R1 " + b.name, alignment);
    EXPECT_EQ(CivilOpen<GdProfile>(b.profile)->name(), alignment + u" " + design);
    ASSERT_EQ(b.regions.size(), 1u);
    CivilOpen<GdAssembly> assembly(b.regions[0].assembly);
    ASSERT_TRUE(assembly.ok());
    EXPECT_EQ(assembly->name(), alignment);
    VdGePoint3d lo, hi;
    assembly->extents(&lo, &hi);
    EXPECT_GE(lo.x, r->Location.x + Metres(1000.0) - 10.0) << "at least 1 km east of the centre";
  }
  std::set<std::u16string> wanted;
  for (int32_t arm : arms)
    for (int32_t code : {2004, 2007, 2015, 2016, 2017}) wanted.insert(nameOf[{arm, code}]);
  EXPECT_EQ(baselineAlignments, wanted);
  EXPECT_EQ(corridor->baselines().size(), wanted.size());
  // One assembly in model space per baseline (the block definitions they came from hold one each too).
  std::set<std::u16string> placed;
  for (const auto &[name, id] : assemblies)
    if (CivilOpen<GdAssembly>(id)->ownerId() == vdDocDatabase()->modelSpaceId()) placed.insert(name);
  EXPECT_EQ(placed, wanted);

  // Targets of each arm's roundel baseline (traffic on the left, convention 1): its offside lane to the
  // apron edge, its nearside lane to the inter-arm alignment; the entry kerb's offside lane to the centre.
  auto target = [&](int32_t arm, int32_t code, const char16_t *subassembly, int32_t type) {
    const VdDbObjectId on = alignments.at(nameOf[{arm, code}]);
    for (const GdBaseline &b : corridor->baselines())
      if (b.alignment == on)
        for (const GdTarget &t : b.regions[0].targets)
          if (t.subassemblyName == subassembly && t.type == type) return t.objects;
    return std::vector<VdDbObjectId>{};
  };
  for (int32_t arm : arms) {
    SCOPED_TRACE(arm);
    EXPECT_EQ(target(arm, 2004, u"Offside Lane Left", kGdTargetOffset),
              std::vector{alignments.at(nameOf[{arm, 2007}])});
    EXPECT_EQ(target(arm, 2004, u"Nearside Lane Right", kGdTargetOffset),
              std::vector{alignments.at(nameOf[{arm, 2002}])});
    EXPECT_EQ(target(arm, 2004, u"Offside Lane Left", kGdTargetElevation),
              std::vector{profiles.at(nameOf[{arm, 2007}] + u" " + design)});
    EXPECT_EQ(target(arm, 2015, u"Offside Lane Left", kGdTargetOffset),
              std::vector{alignments.at(nameOf[{arm, 2001}])});
  }

  // The top surface, once: "R1 Top" with its link code and boundary, the roundabout's finished surface.
  ASSERT_EQ(corridor->corridorSurfaces().size(), 1u);
  const GdCorridorSurface &top = corridor->corridorSurfaces()[0];
  EXPECT_EQ(top.name, u"R1 Top");
  EXPECT_EQ(top.linkCodes, std::vector<std::u16string>{u"Top"});
  EXPECT_EQ(top.boundaryName, u"R1 Edge");
  EXPECT_EQ(surfaces.size(), 2u);
  ASSERT_EQ(surfaces.count(u"R1 Top"), 1u);
  EXPECT_EQ(top.surface, surfaces.at(u"R1 Top"));
  VdDbObjectId finished;
  ASSERT_EQ(GetCADObjectId(&junction_->HostData.SurfaceCADObjectID, &finished), 1);
  EXPECT_EQ(finished, top.surface);
  EXPECT_EQ(junction_->HostData.SurfaceFlags & 1, 1);
  }

  // A second pass writes nothing: no civil object changes, none is made, nothing is rebuilt.
  std::vector<VdDbObjectId> watched = {corridors[0]};
  for (const auto *list : {&alignments, &profiles, &assemblies, &surfaces})
    for (const auto &[name, id] : *list) watched.push_back(id);
  Writes writes;
  for (const VdDbObjectId &id : watched) {
    VdDbObject *o = nullptr;
    ASSERT_EQ(vdbOpenObject(o, id, VdOpenMode::kForWrite), Vd_eOk);
    o->addReactor(&writes);
    o->close();
  }
  writes.count = 0;
  gdClearCallRecord();
  ASSERT_EQ(Slot<MaintainFn>(kSlotMaintain)(junction_, 1), 1);
  EXPECT_EQ(writes.count, 0);
  for (const char16_t *operation : {u"Corridor.Rebuild", u"Corridor.AddBaseline", u"Corridor.SetTargets",
                                    u"Document.AddAlignment", u"Alignment.ClearEntities", u"Profile.ClearEntities",
                                    u"Corridor.AddCorridorSurface", u"Corridor.SetAutomaticRebuild"})
    EXPECT_EQ(Calls(operation), 0u) << Utf16ToUtf8(operation);
  EXPECT_EQ(ByName<GdAlignment>(Ids(&GdDocument::alignments)), alignments);
  EXPECT_EQ(Profiles(), profiles);
  EXPECT_EQ(Ids(&GdDocument::corridors), corridors);
  EXPECT_EQ(ByName<GdAssembly>(Ids(&GdDocument::assemblies)), assemblies);

  // The user edits one kerb alignment: the next pass rewrites that one alone and rebuilds the corridor once.
  const int32_t firstArm = *arms.begin();
  const VdDbObjectId edited = alignments.at(nameOf[{firstArm, 2015}]);
  double before = 0.0;
  {
    CivilOpen<GdAlignment> a(edited, VdOpenMode::kForWrite);
    before = a->length();
    a->clearEntities();
    a->addFixedLine({0, 0, 0}, {Metres(5.0), Metres(5.0), 0});
  }
  writes.count = 0;
  gdClearCallRecord();
  ASSERT_EQ(Slot<MaintainFn>(kSlotMaintain)(junction_, 1), 1);
  EXPECT_EQ(Calls(u"Alignment.ClearEntities"), 1u);
  EXPECT_NEAR(CivilOpen<GdAlignment>(edited)->length(), before, 1e-6);
  EXPECT_EQ(Calls(u"Corridor.Rebuild"), 1u);
  EXPECT_TRUE(CivilOpen<GdCorridor>(corridors[0])->isAutomaticRebuild());
  EXPECT_GT(writes.count, 0);
  for (const VdDbObjectId &id : watched) {
    VdDbObject *o = nullptr;
    if (vdbOpenObject(o, id, VdOpenMode::kForWrite) != Vd_eOk) continue;
    o->removeReactor(&writes);
    o->close();
  }
}

TEST_F(CivilRoundaboutTest, WithoutTheCivilObjectsOptionOrWithoutTheCivilHostNothingIsMade) {
  ASSERT_NO_FATAL_FAILURE(MakeRoundabout(kDesignProfiles | kProfilesAndCorridor | kCorridorBuilt | kTopSurface));
  auto nothingMade = [&] {
    EXPECT_FALSE(gIssued.empty()) << "the construction lines are issued all the same";
    EXPECT_TRUE(Ids(&GdDocument::alignments).empty());
    EXPECT_TRUE(Ids(&GdDocument::corridors).empty());
    EXPECT_TRUE(Ids(&GdDocument::assemblies).empty());
    EXPECT_EQ(Ids(&GdDocument::surfaces), std::vector{ground_});
  };
  ASSERT_EQ(Slot<MaintainFn>(kSlotMaintain)(junction_, 1), 1);
  nothingMade();

  // The option on, but the drawing in the plain host.
  junction_->SurfaceConstruction.Flags |= kObjectsMade;
  GVSlot(block_, kSlotSubEntity) = reinterpret_cast<void *>(gHostSubEntity);
  RestoreHostExportedFunctions();
  block_->HostCapabilityBits = 0;
  vdSetCivilEdition(false);
  RegisterHostExportedFunctions();
  gHostSubEntity = reinterpret_cast<SubEntityFn>(GVSlot(block_, kSlotSubEntity));
  GVSlot(block_, kSlotSubEntity) = reinterpret_cast<void *>(&RecordingSubEntity);
  GVSlot(block_, kSlotText) = reinterpret_cast<void *>(&UserInterfaceText);
  gIssued.clear();
  ASSERT_EQ(Slot<MaintainFn>(kSlotMaintain)(junction_, 1), 1);
  nothingMade();
}
