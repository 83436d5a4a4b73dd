// The built deliverables, loaded as the host loads them: the engine starts (its start-up lines on the
// command line, which is standard output here), hands out its block, the host modules join it, and the
// engine shuts down at the unload message. Every known folder lies in a scratch folder.
#include "inc/Export.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/common/ScratchFolderRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Two groups of tests drive the built engine through its exported functions. The fixture loads the
// module, sends the initialisation message and keeps what it printed; its tests then ask the
// handshake export for the block and check the block's fields or call services through its slots.
// At the end it sends the unload message and then frees the library, since the entry point lives
// in that library. The two tests outside the fixture cover a start that fails and a run through
// the console host in its own process. The search folder, the known-folder root and the message
// box list are held by the platform layer and shared between tests, so each test that relies on
// them sets or clears them itself.
GlobalVariables *gGlobals = nullptr;  // this test program's own pointer, unused by the modules

namespace {

OSTR_SCRATCH_FOLDER_ROOT;

// The arguments are a message number and a data pointer, which these tests leave null.
typedef int32_t (*EntryPointFn)(int32_t, void *);
// Three numbers the caller claims to be built with, then the address where the block pointer is
// written. The reply is 1 or -1.
typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);

class LoadedEngineTest : public ::testing::Test {
 protected:
  // The order matters: search folder, load, look up exports, start. A failed ASSERT leaves SetUp
  // at once and skips the test body, but TearDown still runs, so the members start as null and
  // TearDown tests them.
  void SetUp() override {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    engine_ = LoadLibraryW(u"OSTR220_vdx.VDX");  // names are matched without case
    ASSERT_NE(engine_, nullptr) << PlatformLastLoadError();
    entry_ = reinterpret_cast<EntryPointFn>(GetProcAddress(engine_, "vdrxEntryPoint"));
    handshake_ = reinterpret_cast<HandshakeFn>(GetProcAddress(engine_, "DLLSettingsPointer"));
    ASSERT_NE(entry_, nullptr);
    ASSERT_NE(handshake_, nullptr);
    ::testing::internal::CaptureStdout();
    // The reply is kept and checked after the capture has ended, so a failed start cannot leave
    // standard output redirected.
    const int32_t reply = entry_(kInitAppMsg, nullptr);
    startUpOutput_ = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(reply, kHostAppOk);
    // Boxes raised during the start are dropped, so a test counts just those its own calls raise.
    PlatformClearMessageBoxes();
  }
  void TearDown() override {
    // The pointer is null when SetUp failed early or when a test has already sent the unload
    // message itself. The message must go out before FreeLibrary, as the code it calls is gone
    // afterwards.
    if (entry_) entry_(kUnloadAppMsg, nullptr);
    if (engine_) FreeLibrary(engine_);
    PlatformSetModuleSearchFolder("");
  }
  // Asks for the block with the matching triple and drops the reply. The pointer starts as null,
  // so a caller can tell that no block was written and must check it before use.
  GlobalVariables *Block() {
    GlobalVariables *block = nullptr;
    handshake_(64, 1802, -70792, &block);
    return block;
  }
  HMODULE engine_ = nullptr;
  EntryPointFn entry_ = nullptr;
  HandshakeFn handshake_ = nullptr;
  std::string startUpOutput_;
};

// Each row after the first changes one number of the matching triple, so a box can be tied to one
// check. The size check differs from the other two: 63 raises a box yet still replies 1, while
// version 1803 or check -70791 raises a box and replies -1.
TEST_F(LoadedEngineTest, HandsOutTheBlockUnderTheTriple) {
  struct Case {
    int32_t size, version, check, expected;
    const char16_t *box;
  } cases[] = {
      {64, 1802, -70792, 1, nullptr},
      {63, 1802, -70792, 1, u"Load fail: VDX System Size does not match hosts"},
      {64, 1803, -70792, -1, u"Load fail: VDX Version does not match hosts"},
      {64, 1802, -70791, -1, u"Load fail: VDX Global Data does not match hosts"},
  };
  for (const Case &c : cases) {
    PlatformClearMessageBoxes();
    // A fresh null for each row, so a pointer left from the row before cannot pass for a new one.
    GlobalVariables *block = nullptr;
    EXPECT_EQ(handshake_(c.size, c.version, c.check, &block), c.expected);
    ASSERT_NE(block, nullptr) << "the block is written first, whatever the checks say";
    if (c.box) {
      ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
      EXPECT_EQ(PlatformMessageBoxes()[0].text, c.box);
      EXPECT_EQ(PlatformMessageBoxes()[0].caption, u"Korvenet Pelorin");
      EXPECT_EQ(PlatformMessageBoxes()[0].owner, nullptr);
    } else {
      EXPECT_TRUE(PlatformMessageBoxes().empty());
    }
  }
}

TEST_F(LoadedEngineTest, HeaderIsConfiguredForTheObjectEnabler) {
  GlobalVariables *block = nullptr;
  ASSERT_EQ(handshake_(64, 1802, -70792, &block), 1);
  EXPECT_EQ(block->MajorVersion, 18);
  EXPECT_EQ(block->MinorVersion, 2);
  EXPECT_EQ(block->BuildNumber, 800);
  EXPECT_EQ(block->BuildDate, 20171204);
  // The text is built from the numbers above it, with the minor version padded to two digits: 18,
  // 2, 800 and 20171204 give 18.02.800(20171204).
  EXPECT_EQ(std::u16string(block->VersionText), u"18.02.800(20171204)");
  EXPECT_EQ(std::u16string(block->ProductTitle), u"Korvenet Pelorin Object Enabler For Vendrak");
  EXPECT_EQ(std::u16string(block->HostTitle), u"Vendrak VDX");
  EXPECT_EQ(std::u16string(block->ModuleFileName), u"ostr220_VDX.vdx");
  EXPECT_EQ(std::u16string(block->ModuleBaseName), u"ostr220");
  EXPECT_EQ(block->HostKind, 1);
  EXPECT_EQ(block->HostMajorVersion, 22);
  EXPECT_NE(std::u16string(block->ModulePath).find(u"ostr220_VDX.vdx"), std::u16string::npos);
  const std::u16string folder = block->ModuleFolder;
  // The folder ends in a slash and is the leading part of the full path, so a file name can be
  // appended to it directly. The unload-flag test below relies on the same form.
  EXPECT_EQ(folder.back(), u'/');
  EXPECT_EQ(std::u16string(block->ModulePath).substr(0, folder.size()), folder);
  EXPECT_EQ(block->CLAYInitialised, 1);
  // Just the lowest bit is checked; the other bits may take other values without failing here.
  EXPECT_EQ(block->HostCapabilityBits & 1, 1);
  EXPECT_EQ(block->RunMode, 4) << "the full-host module lies beside the engine in the build folder";
}

// The start happens in SetUp, before the body runs, so the text comes from the captured member.
// Each message has a line break before and after it, which leaves one blank line between the two.
TEST_F(LoadedEngineTest, StartUpWritesItsTwoLinesToTheCommandLine) {
  EXPECT_EQ(startUpOutput_, "\nLoading Pelorin.  Please wait...\n\nPelorin loaded.\n");
}

TEST_F(LoadedEngineTest, ObjectEnablerHostServicesAreInTheirSlots) {
  GlobalVariables *block = Block();
  ASSERT_NE(block, nullptr);
  // A slot holds a bare address, so the compiler cannot check the signature. The type in the cast
  // must match the service's real parameters and return type.
  auto size = reinterpret_cast<int32_t (*)()>(GVSlot(block, SLOT_HOSTSystemSize));
  auto debug = reinterpret_cast<int32_t (*)()>(GVSlot(block, SLOT_HOSTSystemDebug));
  ASSERT_NE(size, nullptr);
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(size(), 64);
  EXPECT_EQ(debug(), 0);
  typedef int32_t (*DetailsFn)(char16_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *,
                               char16_t *, char16_t *, char16_t *, char16_t *);
  auto details = reinterpret_cast<DetailsFn>(GVSlot(block, SLOT_GetHOSTDetails));
  ASSERT_NE(details, nullptr);
  // The note starts as x, and release and debugFlag start as -1, so the empty text and the zeros
  // expected below prove that the service wrote them.
  char16_t name[250], note[8] = u"x", date[16], time[16], path[512];
  int32_t major = 0, minor = 0, build = 0, release = -1, systemSize = 0, debugFlag = -1;
  EXPECT_EQ(details(name, &major, &minor, &build, &release, &systemSize, &debugFlag, note, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"Vendrak VDX");
  // One sum checks three outputs: 18 * 10000 + 2 * 1000 + 800 = 182800.
  EXPECT_EQ(major * 10000 + minor * 1000 + build, 182800);
  EXPECT_EQ(release, 0);
  EXPECT_EQ(systemSize, 64);
  EXPECT_EQ(debugFlag, 0);
  EXPECT_EQ(std::u16string(note), u"");
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:53:01");
  EXPECT_EQ(std::u16string(path), std::u16string(block->ModulePath));
  // Every output is optional: with eleven null pointers the service writes nothing and still
  // replies 1.
  EXPECT_EQ(details(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr),
            1);
}

// The service puts one line break on either side of the text, whether or not the text brings its
// own: A and A wrapped in CR LF print the same. The text is not used as a format, so the percent
// sign comes out as it stands. Quiet mode and a null text print nothing, and the reply is 1 in all
// five cases.
TEST_F(LoadedEngineTest, TextServiceWritesLinesOfTheirOwn) {
  GlobalVariables *block = Block();
  ASSERT_NE(block, nullptr);
  auto display = reinterpret_cast<int32_t (*)(const char16_t *)>(GVSlot(block, SLOT_DisplayCADText));
  ASSERT_NE(display, nullptr);
  const struct {
    const char16_t *text;
    int32_t quiet;
    const char *printed;
  } cases[] = {
      {u"A", 0, "\nA\n"},
      {u"\r\nA\r\n", 0, "\nA\n"},
      {u"100% done", 0, "\n100% done\n"},
      {u"A", 1, ""},
      {nullptr, 0, ""},
  };
  for (const auto &c : cases) {
    block->Quiet = c.quiet;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(display(c.text), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
  }
  // The block belongs to the running engine, which still has its unload message to handle in
  // TearDown, so the flag is put back.
  block->Quiet = 0;
}

// After a host module leaves, the engine still speaks: its text channel is the object enabler's, so
// the host module's unload flag does not silence it. A failed load of the user-interface module (no
// UI.dll in the module folder) is the message that must still reach the command line. (Both host modules
// ask the host to unload the engine as they go, so the flag is set here as a leaving module sets it.)
TEST_F(LoadedEngineTest, AHostModulesUnloadFlagLeavesTheEngineSpeaking) {
  GlobalVariables *block = nullptr;
  ASSERT_EQ(handshake_(64, 1802, -70792, &block), 1);
  auto loadUIModule = reinterpret_cast<int32_t (*)()>(GVSlot(block, SLOT_LoadUIModule));
  ASSERT_NE(loadUIModule, nullptr);
  // A copy of the text, not a pointer to it, because the field itself is overwritten below.
  const std::u16string moduleFolder = block->ModuleFolder;
  const std::u16string emptyFolder = Utf8ToUtf16(ScratchFolderRoot::Root() + "/NoUserInterface/");
  block->HOSTVRXGone = 1;
  // The test does not create this folder, so the search for UI.dll in it must fail. The 512 is the
  // room given for the field.
  WStrCpy(block->ModuleFolder, 512, emptyFolder.c_str());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(loadUIModule(), -1);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // The folder, the module handle and the flag are put back before the printed text is compared,
  // so the engine shuts down with the state it started with.
  WStrCpy(block->ModuleFolder, 512, moduleFolder.c_str());
  block->UIModule = nullptr;
  block->HOSTVRXGone = 0;
  EXPECT_EQ(printed, "\nLoad fail: UI.dll not found\n");
}

// Sends the unload message from the body and then reads the block through the old pointer. The
// block's storage therefore has to outlast the shutdown, even though the records hanging from it
// are freed and its service slots are emptied.
TEST_F(LoadedEngineTest, ShutDownSetsTheCoreGoneFlag) {
  GlobalVariables *block = Block();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GVSlot(block, SLOT_ShutDown) != nullptr, true);
  EXPECT_EQ(entry_(kUnloadAppMsg, nullptr), kHostAppOk);
  EXPECT_EQ(block->CLAYGone, 1);
  EXPECT_EQ(GVSlot(block, SLOT_ShutDown), nullptr);
  EXPECT_EQ(block->Units.Head, nullptr) << "the engine's records are freed";
  // A value that is neither null nor a real block, so the null found afterwards proves that the
  // handshake wrote it.
  GlobalVariables *after = reinterpret_cast<GlobalVariables *>(1);
  handshake_(64, 1802, -70792, &after);
  EXPECT_EQ(after, nullptr) << "after shutdown the engine has no block to hand out";
  EXPECT_EQ(entry_(kUnloadAppMsg, nullptr), kHostAppOk) << "a second unload finds nothing to shut down";
  // Tells TearDown that the unload message has been dealt with; it then just frees the library.
  entry_ = nullptr;
}

// A start that fails (here: the documents folder the settings ask for cannot be made, since a file
// stands in its place) answers 3, and the half-started block is handed to nobody.
TEST(FailedStartTest, HandsOutNoBlock) {
  const std::string root = ScratchFolderRoot::Root() + "/failed";
  const std::string settings = root + "/AppData/Roaming/Korvenet/Pelorin/Settings";
  std::filesystem::create_directories(settings);
  std::filesystem::create_directories(root + "/Documents");
  // The setting makes the start ask for a data folder under Documents, where the next line puts a
  // plain file of the same name.
  std::ofstream(settings + "/KPN.INI") << "[Settings]\r\nUseMyDocumentsFolder=1\r\n";
  std::ofstream(root + "/Documents/My Pelorin Data") << "not a folder";
  // The root has to be in place before the initialisation message, because the start reads the
  // settings and makes the folder from there.
  PlatformSetKnownFolderRoot(root);
  PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
  HMODULE engine = LoadLibraryW(u"ostr220_VDX.vdx");
  ASSERT_NE(engine, nullptr) << PlatformLastLoadError();
  auto entry = reinterpret_cast<EntryPointFn>(GetProcAddress(engine, "vdrxEntryPoint"));
  auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine, "DLLSettingsPointer"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(handshake, nullptr);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(entry(kInitAppMsg, nullptr), kHostAppRetError);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Users of Pelorin need full access rights to the directory"), std::string::npos) << printed;
  GlobalVariables *block = reinterpret_cast<GlobalVariables *>(1);
  // The triple matches, so the -1 comes from the failed start and not from one of the three
  // checks.
  EXPECT_EQ(handshake(64, 1802, -70792, &block), -1);
  EXPECT_EQ(block, nullptr);
  // The unload message is sent after a failed start too, before the library is freed.
  entry(kUnloadAppMsg, nullptr);
  FreeLibrary(engine);
  PlatformSetModuleSearchFolder("");
  PlatformSetKnownFolderRoot("");
}

TEST(ConsoleHostTest, StartsAndShutsDownTheEngine) {
  // The variable is set in front of the command, so it holds for the child process alone. Errors
  // are merged into the output, so they show up in the failure messages below.
  const std::string command = "OSTR_FOLDER_ROOT='" + ScratchFolderRoot::Root() + "/console' " + OSTR_BIN_DIR +
                              "/vdcoreconsole --modules " + OSTR_BIN_DIR + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  // A reverse search limited to position 0 can match just at the beginning, so this checks that
  // the output starts with the two lines.
  EXPECT_EQ(output.rfind("\nLoading Pelorin.  Please wait...\n\nPelorin loaded.\n", 0), 0u) << output;
  EXPECT_NE(output.find("ostr220_VDX.vdx: initialisation reply 0\n"), std::string::npos);
  EXPECT_NE(output.find("DLLSettingsPointer(64, 1802, -70792): 1\n"), std::string::npos);
  // Engine and host must agree on the size of the block. The third number of the triple is this
  // same size, negated.
  EXPECT_NE(output.find("block: engine 70792 bytes, host 70792 bytes: ok\n"), std::string::npos) << output;
  EXPECT_NE(output.find("engine shut down: CLAY gone flag 1\n"), std::string::npos);
  EXPECT_NE(output.find("ostr220_VDX.vdx: unloaded\n"), std::string::npos);
}

}  // namespace
