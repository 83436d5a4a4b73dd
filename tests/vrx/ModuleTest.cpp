// The delivered full-host module loaded by the host stand-in in this process, after the engine as the
// host does: the handshake, the header and slots it leaves, its command group, its unload, and its
// refusals (each 3, reported in a message box). Then whole vendrak runs with scripts.
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_Commands.h"
#include "db/DB_HostInterface.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/common/ScratchFolderRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

OSTR_SCRATCH_FOLDER_ROOT;

typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);

struct HandlerCall {
  int32_t group, subCommand;
  double value;
};
std::vector<HandlerCall> gCalls;
int32_t TestHandler(int32_t group, int32_t subCommand, double value) {
  gCalls.push_back({group, subCommand, value});
  return 77;
}

// What the unload left in the block, seen between the module's unload message and its unloading.
struct AfterUnload {
  int32_t hostGone = -1, civilGone = -1;
  bool slotsEmpty = false, groupGone = false, engineLoaded = false;
};
GlobalVariables *gBlock = nullptr;
AfterUnload gAfterUnload;
void SeeUnload(const VdRxModule &module) {
  if (module.name != u"ostc220_VRX.vrx") return;
  gAfterUnload.hostGone = gBlock->HOSTVRXGone;
  gAfterUnload.civilGone = gBlock->CIVILGone;
  gAfterUnload.slotsEmpty = true;
  for (uint32_t offset : {3440u, 3448u, 3456u, 3904u, 4376u})
    gAfterUnload.slotsEmpty = gAfterUnload.slotsEmpty && GVSlot(gBlock, offset) == nullptr;
  gAfterUnload.groupGone = true;
  for (const VdCommand &c : vdedRegCmds()->commands()) gAfterUnload.groupGone = gAfterUnload.groupGone && c.group != kCommandGroupName;
  gAfterUnload.engineLoaded = vdrxFindModule(u"ostr220_VDX.vdx") != nullptr;
}

class LoadedModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    vdSetCommandLineEcho(false);
    vdClearCommandLineRecord();
    vdClearQueuedExpressionRecord();
    PlatformClearMessageBoxes();
    gCalls.clear();
  }
  void TearDown() override {
    vdrxUnloadModules();
    vdSetHostCommandLine(u"");
    vdSetHostExecutableName(u"vendrak.exe");
    vdSetCommandLineEcho(true);
    PlatformSetModuleSearchFolder("");
  }
  // Loads the engine as the host does; its block.
  GlobalVariables *LoadEngine() {
    VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
    if (!engine) return nullptr;
    auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer"));
    GlobalVariables *block = nullptr;
    return handshake && handshake(64, 1802, -70792, &block) == 1 ? block : nullptr;
  }
};

TEST_F(LoadedModuleTest, StartsBindsConfiguresRegistersAndUnloadsCleanly) {
  vdSetHostCommandLine(u"vendrak.exe -pl");
  GlobalVariables *block = LoadEngine();
  ASSERT_NE(block, nullptr);
  block->RunMode = 1;
  GVInt32(block, 43676) = 1;
  vdClearCommandLineRecord();
  VdRxModule *vrx = vdrxLoadModule(u"ostc220_VRX.vrx");
  ASSERT_NE(vrx, nullptr) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_TRUE(PlatformMessageBoxes().empty());

  for (auto [offset, value] : {std::pair<uint32_t, int32_t>{80, 18}, {84, 2}, {88, 800}, {96, 0}, {92, 20171204},
                               {12104, 1}, {12108, 3}, {16364, 22}, {16368, 0}, {66784, 1}, {66820, 1}, {66824, 1},
                               {66800, 0}, {53232, 1}, {53236, 0}, {3332, 0}})
    EXPECT_EQ(GVInt32(block, offset), value) << offset;
  EXPECT_EQ(std::u16string(block->ProductTitle), u"Vendrak Geodrin");
  EXPECT_EQ(std::u16string(block->HostTitle), u"Vendrak Geodrin 2018");
  EXPECT_EQ(std::u16string(block->ModuleBaseName), u"ostc220");
  EXPECT_EQ(std::u16string(block->ModuleFileName), u"ostc220_VRX.vrx");
  EXPECT_EQ(fs::path(Utf16ToUtf8(block->ModulePath)).filename(), "ostc220_VRX.vrx");
  EXPECT_EQ(Utf16ToUtf8(block->ModuleFolder), std::string(OSTR_BIN_DIR) + "/");

  // The identity services through their slots; the command handler's slot is left empty.
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(GVSlot(block, 3440))(), 64);
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(GVSlot(block, 3448))(), 0);
  using DetailsFn = int32_t (*)(char16_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, char16_t *,
                                char16_t *, char16_t *, char16_t *);
  char16_t title[250], revision[64], date[12], time[9], path[512];
  int32_t v[6] = {};
  ASSERT_EQ(reinterpret_cast<DetailsFn>(GVSlot(block, 3456))(title, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], revision,
                                                             date, time, path),
            1);
  EXPECT_EQ(std::u16string(title), u"Vendrak Geodrin 2018");
  EXPECT_EQ(std::vector<int32_t>(v, v + 6), std::vector<int32_t>({18, 2, 800, 0, 64, 0}));
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:54:24");
  EXPECT_EQ(std::u16string(path), std::u16string(block->ModulePath));
  EXPECT_NE(GVSlot(block, 4504), nullptr) << "the central command handler";

  // The ribbon request waits for the host to be idle, ends with a blank and runs once.
  EXPECT_EQ(vdQueuedExpressionRecord(), std::vector<std::u16string>({u"(command \"_quroShowPelorinRibbon\") "}));
  GVSlot(block, 4504) = reinterpret_cast<void *>(&TestHandler);
  vdRunIdle();
  vdRunIdle();
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].group, 25);

  // Commands reach the handler with their triple; the result lands at 66912.
  for (auto [name, value] : {std::pair<const char16_t *, double>{u"quroDriveAutoBearing45", 45.0},
                             {u"_quroDriveAutoBearing", -1.0}}) {
    const VdCommand *command = vdedRegCmds()->lookupCmd(name);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->module, u"ostc220_VRX.vrx");
    GVInt32(block, 66912) = 0;
    command->handler();
    EXPECT_EQ(gCalls.back().group, 10);
    EXPECT_EQ(gCalls.back().subCommand, 1101);
    EXPECT_EQ(gCalls.back().value, value);
    EXPECT_EQ(GVInt32(block, 66912), 77);
  }
  GVSlot(block, 4504) = nullptr;
  vdedRegCmds()->lookupCmd(u"quroPelorin")->handler();
  EXPECT_EQ(GVInt32(block, 66912), -11);

  gBlock = block;
  vdrxUnloadModule(vrx, SeeUnload);
  EXPECT_EQ(gAfterUnload.hostGone, 1);
  EXPECT_EQ(gAfterUnload.civilGone, 1);
  EXPECT_TRUE(gAfterUnload.slotsEmpty);
  EXPECT_TRUE(gAfterUnload.groupGone);
  EXPECT_TRUE(gAfterUnload.engineLoaded) << "the engine's unload waits for the message to return";
  EXPECT_EQ(vdrxFindModule(u"ostr220_VDX.vdx"), nullptr) << "then the engine is unloaded";
  EXPECT_TRUE(vdrxLoadedModules().empty());
}

TEST_F(LoadedModuleTest, TheHostModulesFindTheEnginesExportsByNameWhileItIsLoaded) {
  ASSERT_NE(LoadEngine(), nullptr);
  std::unique_ptr<VdRxObject> pathObject(vdrxClassByName(u"ostrPathData")->create());
  std::unique_ptr<VdRxObject> settingsObject(vdrxClassByName(u"ostrSettingsData")->create());
  auto *path = VdDbObject::cast(pathObject.get());
  auto *holder = VdDbObject::cast(settingsObject.get());
  VdDbLine line({0, 0, 0}, {1, 0, 0});
  MelbrinCadEntity *record = reinterpret_cast<MelbrinCadEntity *>(&line);
  EXPECT_EQ(EngineRecordOfEntity(path, &record), 1);
  EXPECT_EQ(record, nullptr) << "a path entity made without its record";
  EXPECT_EQ(SetEntityHardObjectPointers(path), 1);
  EXPECT_EQ(SetEntityHardObjectPointers(&line), -1);
  DrawingSettings *settings = reinterpret_cast<DrawingSettings *>(&line);
  EXPECT_EQ(SettingsOfSettingsObject(holder, &settings), 1);
  EXPECT_EQ(settings, nullptr);
  EXPECT_EQ(SettingsOfSettingsObject(&line, &settings), -1);
  pathObject.reset();
  settingsObject.reset();
  vdrxUnloadModules();
  EXPECT_EQ(EngineRecordOfEntity(&line, &record), -11);
  EXPECT_EQ(SetEntityHardObjectPointers(&line), -11);
}

TEST_F(LoadedModuleTest, ACopiedPathIsAPathOfItsOwnWithItsHyperlinkAndRepairKeepsBoth) {
  GlobalVariables *block = LoadEngine();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(vdDocNew(), Vd_eOk);
  gGlobals = block;  // this test's own copy of the host services works on the engine's block
  using CreatePathFn = int32_t (*)(uint8_t, int32_t, double, int32_t, void *, PathHeader **);
  PathHeader *path = nullptr;
  ASSERT_EQ(reinterpret_cast<CreatePathFn>(GVSlot(block, 7256))(0, 0, 1.0, 0, vdDocDatabase(), &path), 1);
  reinterpret_cast<int32_t (*)(PathHeader *)>(GVSlot(block, 4512))(path);
  auto *record = reinterpret_cast<MelbrinCadEntity *>(path);
  VdDbObjectId id;
  ASSERT_EQ(GetCADObjectId(&record->HostData.HostEntityID, &id), 1);

  for (int32_t newLayer : {0, 1}) {
    MelbrinCadEntity *copy = nullptr;
    ASSERT_EQ(_impCopyMelbrinCadEntity(&copy, record, newLayer), 1) << newLayer;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Header.StructID, 203);
    EXPECT_EQ(copy->HostData.EditedInDrag, 0) << "a path of its own, not a drag copy";
    EXPECT_EQ(copy->HostData.ID != record->HostData.ID, newLayer == 1) << newLayer;
    VdDbObjectId copyId;
    ASSERT_EQ(GetCADObjectId(&copy->HostData.HostEntityID, &copyId), 1);
    EXPECT_NE(copyId, id);
    VdDbEntity *placed = nullptr;
    ASSERT_EQ(vdbOpenObject(placed, copyId, VdOpenMode::kForRead), Vd_eOk);
    EXPECT_EQ(placed->isA()->name(), u"ostrPathData");
    EXPECT_EQ(placed->hyperlinks(), std::vector<std::u16string>{u"Path"});
    // The drawing's template names a path's layer after its number: the source's is 1, a new one 2.
    EXPECT_EQ(placed->layer(), newLayer ? u"OST02" : u"OST01");
    MelbrinCadEntity *carried = nullptr;
    EXPECT_EQ(EngineRecordOfEntity(placed, &carried), 1);
    EXPECT_EQ(carried, copy);
    placed->close();
  }
  EXPECT_EQ(OstraneRepair(), 1);
  VdDbEntity *source = nullptr;
  EXPECT_EQ(vdbOpenObject(source, id, VdOpenMode::kForRead), Vd_eOk) << "a path with its record stays";
  if (source) source->close();
  vdDocClose();
  gGlobals = nullptr;
}

TEST_F(LoadedModuleTest, RunModeFourStaysAndTheConsoleCoreSkipsBannerAndRibbon) {
  vdSetHostExecutableName(u"/opt/Vendrak/vdcoreconsole.exe");
  GlobalVariables *block = LoadEngine();
  ASSERT_NE(block, nullptr);
  block->RunMode = 4;
  GVInt32(block, 43676) = 1;
  vdClearCommandLineRecord();
  ASSERT_NE(vdrxLoadModule(u"ostc220_VRX.vrx"), nullptr);
  EXPECT_EQ(block->RunMode, 4);
  EXPECT_EQ(block->IsConsoleHost, 1);
  EXPECT_TRUE(vdQueuedExpressionRecord().empty());
  EXPECT_EQ(vdCommandLineRecord(), u"");
}

// Refusals: a module folder of its own holds a copy of the module and what the case needs beside it.
class RefusedModuleTest : public LoadedModuleTest {
 protected:
  void SetUp() override {
    LoadedModuleTest::SetUp();
    folder_ = fs::path(ScratchFolderRoot::Root()) /
              ("modules_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(folder_);
    fs::copy_file(fs::path(OSTR_BIN_DIR) / "ostc220_VRX.vrx", folder_ / "ostc220_VRX.vrx");
  }
  void TearDown() override {
    LoadedModuleTest::TearDown();
    fs::remove_all(folder_);
  }
  // Loads the module from the folder: its reply, and the message boxes shown.
  std::vector<std::u16string> Load() {
    PlatformSetModuleSearchFolder(folder_.string());
    EXPECT_EQ(vdrxLoadModule(u"ostc220_VRX.vrx"), nullptr) << "refused";
    std::vector<std::u16string> boxes;
    for (const RecordedMessageBox &box : PlatformMessageBoxes()) boxes.push_back(box.text);
    return boxes;
  }
  fs::path folder_;
};

TEST_F(RefusedModuleTest, WithoutTheEngine) {
  EXPECT_EQ(Load(), std::vector<std::u16string>({u"ostr220_VDX failed to load"}));
}

TEST_F(RefusedModuleTest, FromAFolderTooLongForTheHeader) {
  const fs::path deep = folder_ / std::string(200, 'a') / std::string(200, 'b') / std::string(150, 'c');
  fs::create_directories(deep);
  fs::copy_file(folder_ / "ostc220_VRX.vrx", deep / "ostc220_VRX.vrx");
  fs::copy_file(fs::path(OSTR_BIN_DIR) / "ostr220_VDX.vdx", deep / "ostr220_VDX.vdx");
  PlatformSetModuleSearchFolder(deep.string());
  EXPECT_EQ(vdrxLoadModule(u"ostc220_VRX.vrx"), nullptr);
  EXPECT_NE(vdCommandLineRecord().find(u"is longer than 511 characters"), std::u16string::npos);
  EXPECT_EQ(vdrxFindModule(u"ostr220_VDX.vdx"), nullptr) << "refused before the engine is loaded";
  EXPECT_TRUE(PlatformMessageBoxes().empty());
}

TEST_F(RefusedModuleTest, WithAnEngineWithoutItsHandshake) {
  fs::copy_file(fs::path(OSTR_BIN_DIR) / "host_modules" / "ostr220_VDX.vdx", folder_ / "ostr220_VDX.vdx");
  EXPECT_EQ(Load(), std::vector<std::u16string>({u"Load fail: DLLSettingsPointerFunction not found"}));
}

TEST_F(RefusedModuleTest, WhenTheEngineRefusesToStartOrRefusesTheHandshake) {
  fs::copy_file(fs::path(OSTR_BIN_DIR) / "ostr220_VDX.vdx", folder_ / "ostr220_VDX.vdx");
  vdSetObjectVDXRegistryKey(u"Software\\Vendrak\\ObjectVDX\\R21.0");  // the object enabler refuses to start
  const std::vector<std::u16string> boxes = Load();
  vdSetObjectVDXRegistryKey(u"Software\\Vendrak\\ObjectVDX\\R22.0");
  EXPECT_EQ(boxes, std::vector<std::u16string>({u"ostr220_VDX failed to load"}));

  PlatformClearMessageBoxes();
  fs::copy_file(fs::path(OSTR_BIN_DIR) / "vrx_modules" / "ostr220_VDX.vdx", folder_ / "ostr220_VDX.vdx",
                fs::copy_options::overwrite_existing);
  EXPECT_EQ(Load(), std::vector<std::u16string>({u"ostr220_VDX failed to initalize"}));
}

TEST_F(RefusedModuleTest, WithoutTheUserInterfaceModule) {
  fs::copy_file(fs::path(OSTR_BIN_DIR) / "ostr220_VDX.vdx", folder_ / "ostr220_VDX.vdx");
  PlatformSetModuleSearchFolder(folder_.string());
  GlobalVariables *block = LoadEngine();
  ASSERT_NE(block, nullptr);
  PlatformClearMessageBoxes();
  const std::vector<std::u16string> boxes = Load();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), u"UI failed to initalize");
  EXPECT_EQ(block->HOSTVRXGone, 1) << "a refused module is marked gone";
  for (uint32_t offset : {3440u, 3448u, 3456u, 3904u, 4376u}) EXPECT_EQ(GVSlot(block, offset), nullptr) << offset;
}

struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun RunVendrak(const std::string &arguments, const std::string &script) {
  const fs::path folder = fs::path(ScratchFolderRoot::Root()) / "vendrak_run";
  fs::create_directories(folder);
  std::ofstream(folder / "script.scr") << script;
  const std::string command = "cd '" + folder.string() + "' && '" + std::string(OSTR_BIN_DIR) +
                              "/vendrak' --modules '" + OSTR_BIN_DIR + "' --script script.scr " + arguments + " 2>&1";
  ProgramRun run;
  FILE *pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(VendrakRunTest, ListsTheCommandGroupAndRunsItsCommands) {
  const ProgramRun run = RunVendrak("", "MODULES\nquroPelorin\n_quroViewZoomIn\nGETVAR\nVIEWSIZE\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ostc220_VRX.vrx: initialisation reply 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("  group OSTR_Ostrane: 122 commands\n    flags 6: 101 commands\n    flags 7: 21 commands"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("VIEWSIZE = 50"), std::string::npos) << run.output;  // zoomed in: halved
  EXPECT_NE(run.output.find("ostc220_VRX.vrx: unload message sent"), std::string::npos);
  EXPECT_NE(run.output.find("ostr220_VDX.vdx: unload message sent"), std::string::npos);
}

}  // namespace
