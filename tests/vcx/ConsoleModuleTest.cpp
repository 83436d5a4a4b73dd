// The delivered console-host module loaded by the host stand-in in this process, after the engine as the
// console core does: the handshake, the header and the slots it leaves, its exports, its unload, and its
// refusals (each 3, reported in a message box or, for a sibling of another version, on the command line).
#include "inc/GlobalVariables.h"
#include "inc/HostServiceTable.h"
#include "inc/KPN_InterOp.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/common/ScratchFolderRoot.h"
#include "tests/vrx/VrxFixture.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

OSTR_SCRATCH_FOLDER_ROOT;

// The signature of the engine's "DLLSettingsPointer" export. The last argument receives the
// address of the shared block, and an answer of 1 means the caller was accepted.
typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);

// The functions a shared object defines as global symbols in its dynamic symbol table (the standard
// library's weak template copies aside).
std::set<std::string> DefinedDynamicSymbols(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // A file that is missing, too short or not ELF gives an empty set. The export test still fails
  // then, because it looks for four names that must be present.
  if (image.size() < sizeof(Elf64_Ehdr) || image.compare(0, SELFMAG, ELFMAG) != 0) return names;
  const auto *header = reinterpret_cast<const Elf64_Ehdr *>(image.data());
  // The section table has to lie wholly within the bytes read before it is walked.
  if (header->e_shoff + uint64_t(header->e_shnum) * sizeof(Elf64_Shdr) > image.size()) return names;
  const auto *sections = reinterpret_cast<const Elf64_Shdr *>(image.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM || sections[i].sh_link >= header->e_shnum) continue;
    // For a dynamic symbol table, sh_link is the index of the section holding its names; each
    // symbol's st_name is an offset into that section. Undefined symbols are imports and are left
    // out below.
    const Elf64_Shdr &strings = sections[sections[i].sh_link];
    const auto *symbols = reinterpret_cast<const Elf64_Sym *>(image.data() + sections[i].sh_offset);
    for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k)
      if (symbols[k].st_shndx != SHN_UNDEF && symbols[k].st_name < strings.sh_size &&
          ELF64_ST_TYPE(symbols[k].st_info) == STT_FUNC && ELF64_ST_BIND(symbols[k].st_info) == STB_GLOBAL)
        names.insert(image.data() + strings.sh_offset + symbols[k].st_name);
  }
  return names;
}

// What the unload left in the block, seen between the module's unload message and its unloading.
struct AfterUnload {
  // Until SeeUnload first writes here, -1 tells "not seen yet" from a flag that was read as 0.
  int32_t hostGone = -1, civilGone = -1;
  bool slotsGivenBack = false, engineLoaded = false;
};
GlobalVariables *gBlock = nullptr;
std::map<uint32_t, void *> gBefore;
AfterUnload gAfterUnload;
// Passed to vdrxUnloadModule as a callback. It copies the values out while the engine is still
// loaded, because the engine that handed out the block goes too before the unload returns. Other
// modules are ignored by name.
void SeeUnload(const VdRxModule &module) {
  if (module.name != u"ostc220_VCX.vcx") return;
  gAfterUnload.hostGone = gBlock->HOSTVRXGone;
  gAfterUnload.civilGone = gBlock->CIVILGone;
  // Starts as true and is combined with each comparison, so one slot that does not hold its
  // earlier pointer turns it false for good.
  gAfterUnload.slotsGivenBack = true;
  for (uint32_t offset : {0u, 3440u, 3456u, 4488u, 4680u})
    gAfterUnload.slotsGivenBack = gAfterUnload.slotsGivenBack && GVSlot(gBlock, offset) == gBefore[offset];
  gAfterUnload.engineLoaded = vdrxFindModule(u"ostr220_VDX.vdx") != nullptr;
}

// Sets up the process as the console core would look to the module: its executable name, the
// folder modules are loaded from, and empty records of command lines, queued expressions and
// message boxes. These settings outlive a test, so TearDown unloads the modules and then puts the
// settings back.
class ConsoleModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    vdSetHostExecutableName(u"/opt/Vendrak/vdcoreconsole.exe");
    vdSetCommandLineEcho(false);
    vdClearCommandLineRecord();
    vdClearQueuedExpressionRecord();
    PlatformClearMessageBoxes();
  }
  void TearDown() override {
    vdrxUnloadModules();
    vdSetCivilEdition(false);
    vdSetHostExecutableName(u"vendrak.exe");
    vdSetCommandLineEcho(true);
    PlatformSetModuleSearchFolder("");
  }
  // Loads the engine first, as the console core does, and takes the block through its handshake. A
  // failed load, a missing export and a refused handshake all give null, so callers check only the
  // pointer.
  GlobalVariables *LoadEngine() {
    VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
    if (!engine) return nullptr;
    auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer"));
    GlobalVariables *block = nullptr;
    return handshake && handshake(64, 1802, -70792, &block) == 1 ? block : nullptr;
  }
};

TEST_F(ConsoleModuleTest, ExportsOnlyTheEntryPointsAndTheModelExchangeFunctions) {
  const std::set<std::string> names = DefinedDynamicSymbols(std::string(OSTR_BIN_DIR) + "/ostc220_VCX.vcx");
  for (const char *exported : {"vdrxEntryPoint", "vdrxGetApiVersion", "kpnInterOp_version", "kpnInterOp_handleRoundabout"})
    EXPECT_EQ(names.count(exported), 1u) << exported;
  // The loop above finds missing exports and this one finds extra ones. Names starting with _init
  // or _fini are let through, being the start and end routines a shared object carries.
  for (const std::string &name : names)
    EXPECT_TRUE(name.rfind("vdrx", 0) == 0 || name.rfind("kpnInterOp_", 0) == 0 || name.rfind("_init", 0) == 0 ||
                name.rfind("_fini", 0) == 0)
        << name << " is exported";
}

// Follows one full life of the module in each edition: engine, module, checks on the block, a call
// to an export, and unload.
TEST_F(ConsoleModuleTest, StartsInTheConsoleCoreWithItsServicesAndUnloadsCleanly) {
  for (bool civil : {false, true}) {
    vdSetCivilEdition(civil);
    GlobalVariables *block = LoadEngine();
    ASSERT_NE(block, nullptr);
    block->RunMode = 1;
    GVInt32(block, 43676) = 1;  // show the ribbon at start: the console module makes no request
    // Read after the engine is loaded and before the module is, so that the expected value is the
    // engine's own bits, with 1025 merged in for the civil edition only.
    const int32_t capabilityBefore = GVInt32(block, 3392);
    std::map<uint32_t, void *> before;
    // The snapshot serves twice: slots the module does not own must still match it after loading,
    // and SeeUnload compares with it after the unload message.
    for (const HostServiceRow &row : kHostVRXServiceRows) before[row.offset] = GVSlot(block, row.offset);
    // Clears what loading the engine may have written, so the banner check looks at the module's
    // output alone.
    vdClearCommandLineRecord();
    VdRxModule *vcx = vdrxLoadModule(u"ostc220_VCX.vcx");
    ASSERT_NE(vcx, nullptr) << Utf16ToUtf8(vdCommandLineRecord());
    EXPECT_TRUE(PlatformMessageBoxes().empty());
    EXPECT_TRUE(vdQueuedExpressionRecord().empty()) << "no ribbon request";
    EXPECT_EQ(vdCommandLineRecord().find(u"Korvenet"), std::u16string::npos) << "no banner";

    for (auto [offset, value] : {std::pair<uint32_t, int32_t>{12104, 1}, {12108, 3}, {53236, 1}, {66800, 0}, {3332, 0},
                                 {3392, civil ? capabilityBefore | 1025 : capabilityBefore}})
      EXPECT_EQ(GVInt32(block, offset), value) << offset << (civil ? " civil" : "");
    // The block names the .vrx file even though the module loaded is the .vcx one.
    EXPECT_EQ(std::u16string(block->ModuleFileName), u"ostc220_VRX.vrx");
    for (const HostServiceRow &row : kHostVRXServiceRows) {
      const bool own = IsHostVCXServiceOffset(row.offset) && (civil || !row.civilOnly);
      if (!own) {
        EXPECT_EQ(GVSlot(block, row.offset), before[row.offset]) << row.name;
      } else {
        EXPECT_NE(GVSlot(block, row.offset), nullptr) << row.name;
      }
    }
    EXPECT_EQ(GVSlot(block, 4504), nullptr);
    using DetailsFn = int32_t (*)(char16_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *,
                                  char16_t *, char16_t *, char16_t *, char16_t *);
    char16_t time[9] = {};
    // Calls the identity service through its slot, as another module would, and so shows that the
    // slot holds this module's build and not another's.
    reinterpret_cast<DetailsFn>(GVSlot(block, 3456))(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, time, nullptr);
    EXPECT_EQ(std::u16string(time), u"07:53:50");

    auto version = reinterpret_cast<KpnInterOpVersionFn>(GetProcAddress(vcx->handle, "kpnInterOp_version"));
    ASSERT_NE(version, nullptr);
    int32_t kpnVersion = 0, kpnBuild = 0, kpnInterface = 0;
    EXPECT_TRUE(version(1, kpnVersion, kpnBuild, kpnInterface));
    EXPECT_EQ(kpnVersion, 1802);

    // Both globals must be set before the unload, since SeeUnload reads them from inside it.
    gBlock = block;
    gBefore = before;
    vdrxUnloadModule(vcx, SeeUnload);
    EXPECT_EQ(gAfterUnload.hostGone, 1);
    EXPECT_EQ(gAfterUnload.civilGone, 1);
    EXPECT_TRUE(gAfterUnload.slotsGivenBack);
    EXPECT_TRUE(gAfterUnload.engineLoaded) << "the engine's unload waits for the message to return";
    // The engine was still loaded when the callback looked, and is gone once the unload call has
    // returned.
    EXPECT_EQ(vdrxFindModule(u"ostr220_VDX.vdx"), nullptr) << "the engine's unload was asked for";
    // The next pass must load a fresh engine, with a new block and untouched slots.
    vdrxUnloadModules();
  }
}

// Refusals: a module folder of its own holds a copy of the module and what the case needs beside it.
class RefusedConsoleModuleTest : public ConsoleModuleTest {
 protected:
  void SetUp() override {
    ConsoleModuleTest::SetUp();
    // The folder is named after the running test, so the tests do not share files, and it is
    // emptied first in case an earlier run left something behind.
    folder_ = fs::path(ScratchFolderRoot::Root()) /
              ("vcx_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(fs::path(OSTR_BIN_DIR) / "ostc220_VCX.vcx", folder_ / "ostc220_VCX.vcx");
  }
  void TearDown() override {
    // The modules loaded from the folder are unloaded by the base class before their files are
    // deleted.
    ConsoleModuleTest::TearDown();
    fs::remove_all(folder_);
  }
  // Tries to load the module from the test's own folder, expects a refusal, and returns the texts
  // of all message boxes since they were last cleared. Callers that want one case's texts must
  // clear them beforehand.
  std::vector<std::u16string> Load() {
    PlatformSetModuleSearchFolder(folder_.string());
    EXPECT_EQ(vdrxLoadModule(u"ostc220_VCX.vcx"), nullptr) << "refused";
    std::vector<std::u16string> boxes;
    for (const RecordedMessageBox &box : PlatformMessageBoxes()) boxes.push_back(box.text);
    return boxes;
  }
  fs::path folder_;
};

TEST_F(RefusedConsoleModuleTest, EachRefusalShowsItsText) {
  // The folder holds only the module itself at this point, so the engine cannot be found.
  EXPECT_EQ(Load(), std::vector<std::u16string>({u"ostr220_VDX failed to load"}));
  struct Case {
    const char *engine;
    const char16_t *text;
  };
  // Two other files with the engine's name, each copied over the last: one lacks the handshake
  // export, the other has it but fails to start.
  for (const Case &c : {Case{"host_modules", u"Load fail: DLLSettingsPointerFunction not found"},
                        Case{"vrx_modules", u"ostr220_VDX failed to initalize"}}) {
    PlatformClearMessageBoxes();
    fs::copy_file(fs::path(OSTR_BIN_DIR) / c.engine / "ostr220_VDX.vdx", folder_ / "ostr220_VDX.vdx",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(Load(), std::vector<std::u16string>({c.text}));
    // Whatever is still loaded has to go before the next file takes the engine's name.
    vdrxUnloadModules();
  }
  // The engine without the user-interface module beside it.
  PlatformClearMessageBoxes();
  fs::copy_file(fs::path(OSTR_BIN_DIR) / "ostr220_VDX.vdx", folder_ / "ostr220_VDX.vdx",
                fs::copy_options::overwrite_existing);
  PlatformSetModuleSearchFolder(folder_.string());
  // The test loads the engine itself to get hold of the block, so that it can read the flag after
  // the refusal.
  GlobalVariables *block = LoadEngine();
  ASSERT_NE(block, nullptr);
  PlatformClearMessageBoxes();
  const std::vector<std::u16string> boxes = Load();
  ASSERT_FALSE(boxes.empty());
  // Only the last box is compared, as others may come before it.
  EXPECT_EQ(boxes.back(), u"UI failed to initalize");
  // The handshake had succeeded here, so the refused start still marks the host side as gone in
  // the block.
  EXPECT_EQ(block->HOSTVRXGone, 1);
}

TEST_F(RefusedConsoleModuleTest, ASiblingOfAnotherMajorVersionRefusesOnTheCommandLine) {
  // Only the version file is placed beside the module and no engine, so an empty list of boxes
  // also shows that the version check comes before the attempt to load the engine.
  WriteVersionFile(folder_ / "ui.dll", 17, 2, 800, 0);
  EXPECT_TRUE(Load().empty());
  // A search tied to position 0 tests for a prefix: the record must begin with this text, and more
  // may follow.
  EXPECT_EQ(vdCommandLineRecord().rfind(u"Korvenet Pelorin failed to load as the object enabler is a different version.\n"
                                         u"Please update Korvenet Pelorin to the latest service pack.\n",
                                         0),
            0u);
  EXPECT_EQ(vdrxFindModule(u"ostr220_VDX.vdx"), nullptr) << "refused before the engine is loaded";
}

}  // namespace
