// The built deliverables, loaded as the host loads them: the engine starts, hands out its block, and
// the host modules join it.
#include "inc/Export.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"

#include <gtest/gtest.h>

#include <string>

GlobalVariables *gGlobals = nullptr;  // this test program's own pointer, unused by the modules

namespace {

typedef int32_t (*EntryPointFn)(int32_t, void *);
typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);

class LoadedEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    engine_ = LoadLibraryW(u"OSTR220_vdx.VDX");  // names are matched without case
    ASSERT_NE(engine_, nullptr) << PlatformLastLoadError();
    entry_ = reinterpret_cast<EntryPointFn>(GetProcAddress(engine_, "vdrxEntryPoint"));
    handshake_ = reinterpret_cast<HandshakeFn>(GetProcAddress(engine_, "DLLSettingsPointer"));
    ASSERT_NE(entry_, nullptr);
    ASSERT_NE(handshake_, nullptr);
    ASSERT_EQ(entry_(kInitAppMsg, nullptr), kHostAppOk);
    PlatformClearMessageBoxes();
  }
  void TearDown() override {
    if (entry_) entry_(kUnloadAppMsg, nullptr);
    if (engine_) FreeLibrary(engine_);
    PlatformSetModuleSearchFolder("");
  }
  HMODULE engine_ = nullptr;
  EntryPointFn entry_ = nullptr;
  HandshakeFn handshake_ = nullptr;
};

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
  EXPECT_EQ(std::u16string(block->VersionText), u"18.02.800(20171204)");
  EXPECT_EQ(std::u16string(block->ProductTitle), u"Korvenet Pelorin Object Enabler For Vendrak");
  EXPECT_EQ(std::u16string(block->HostTitle), u"Vendrak VDX");
  EXPECT_EQ(std::u16string(block->ModuleFileName), u"ostr220_VDX.vdx");
  EXPECT_EQ(std::u16string(block->ModuleBaseName), u"ostr220");
  EXPECT_EQ(block->RunMode, 1);
  EXPECT_EQ(block->HostKind, 1);
  EXPECT_NE(std::u16string(block->ModulePath).find(u"ostr220_VDX.vdx"), std::u16string::npos);
  EXPECT_EQ(block->CLAYInitialised, 1);
  EXPECT_EQ(block->HostCapabilityBits & 1, 1);
}

TEST_F(LoadedEngineTest, HostModulesJoinTheSameBlockAndLeave) {
  GlobalVariables *block = nullptr;
  ASSERT_EQ(handshake_(64, 1802, -70792, &block), 1);
  for (const char16_t *name : {u"ostc220_VCX.vcx", u"ostc220_VRX.vrx"}) {
    HMODULE host = LoadLibraryW(name);
    ASSERT_NE(host, nullptr) << PlatformLastLoadError();
    auto entry = reinterpret_cast<EntryPointFn>(GetProcAddress(host, "vdrxEntryPoint"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(kInitAppMsg, nullptr), kHostAppOk);
    EXPECT_EQ(entry(kUnloadAppMsg, nullptr), kHostAppOk);
    EXPECT_EQ(block->HOSTVRXGone, 1);
    block->HOSTVRXGone = 0;
    FreeLibrary(host);
  }
}

TEST_F(LoadedEngineTest, ShutDownSetsTheCoreGoneFlag) {
  GlobalVariables *block = nullptr;
  ASSERT_EQ(handshake_(64, 1802, -70792, &block), 1);
  entry_(kUnloadAppMsg, nullptr);
  EXPECT_EQ(block->CLAYGone, 1);
  GlobalVariables *after = reinterpret_cast<GlobalVariables *>(1);
  handshake_(64, 1802, -70792, &after);
  EXPECT_EQ(after, nullptr) << "after shutdown the engine has no block to hand out";
  entry_ = nullptr;
}

}  // namespace
