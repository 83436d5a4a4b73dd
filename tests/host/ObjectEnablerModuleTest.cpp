// The built object enabler as the host sees it: its exports, the file version record the build writes
// into every delivered module, and its classes registered by the initialisation message and removed by
// the unload message.
#include "inc/Export.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxClass.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "platform/win/WinVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the delivered binaries from outside, through the version functions and the exported
// symbols. The first test reads the version record of three modules straight from their files,
// without loading them. The second loads the engine, starts it, looks up its classes by name in
// the host's class registry, and then sends the unload message and expects the names to be gone.
// The registry outlives the module, so classes left in it would point into a freed library.
TEST(ObjectEnablerModule, DeliveredModulesCarryTheProductVersion) {
  for (const char *name : {"ostr220_VDX.vdx", "ostc220_VRX.vrx", "ostc220_VCX.vcx"}) {
    SCOPED_TRACE(name);
    const std::u16string path = Utf8ToUtf16(std::string(OSTR_BIN_DIR) + "/" + name);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO data{};
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), handle, size, &data));
    void *value = nullptr;
    UINT length = 0;
    // The backslash asks for the root block, which is the fixed record itself. The returned
    // pointer is a view of the queried data, so data must stay alive while info is used.
    ASSERT_TRUE(VerQueryValueW(&data, u"\\", &value, &length));
    const auto *info = static_cast<const VS_FIXEDFILEINFO *>(value);
    // Each half packs two 16-bit numbers: 0x0012 and 0x0002 are 18 and 2, and below 0x0320 and
    // 0x0000 are 800 and 0, so the version is 18.2.800.0.
    EXPECT_EQ(info->dwFileVersionMS, 0x00120002u);
    EXPECT_EQ(info->dwFileVersionLS, 0x03200000u);
  }
}

TEST(ObjectEnablerModule, ExportsAndClassesOfTheLoadedModule) {
  PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
  HMODULE engine = LoadLibraryW(u"ostr220_VDX.vdx");
  ASSERT_NE(engine, nullptr) << PlatformLastLoadError();
  // The last three are mangled C++ names, where a number gives the length of the name after it:
  // 12ostrPathData4descEv is ostrPathData::desc(). They match by exact spelling, so a changed name
  // or parameter list makes the lookup fail.
  for (const char *name : {"vdrxEntryPoint", "vdrxGetApiVersion", "DLLSettingsPointer", "_ZN12ostrPathData4descEv",
                           "_ZN16ostrSettingsData6rxInitEv", "_ZN24ostrMelbrinGeneralEntity4castEPK10VdRxObject"})
    EXPECT_NE(GetProcAddress(engine, name), nullptr) << name;
  auto entry = reinterpret_cast<int32_t (*)(int32_t, void *)>(GetProcAddress(engine, "vdrxEntryPoint"));
  ASSERT_NE(entry, nullptr);

  vdSetHostExecutableName(u"vdcoreconsole.exe");  // the delivered siblings beside it carry its version
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(entry(kInitAppMsg, nullptr), kHostAppOk);
  ::testing::internal::GetCapturedStdout();
  VdRxClass *path = vdrxClassByName(u"ostrPathData");
  ASSERT_NE(path, nullptr);
  ASSERT_NE(path->myParent(), nullptr);
  EXPECT_EQ(path->myParent()->name(), u"ostrMelbrinGeneralEntity");
  EXPECT_EQ(entry(kUnloadAppMsg, nullptr), kHostAppOk);
  // Both the class and its parent must be gone; removing the child alone would not do.
  EXPECT_EQ(vdrxClassByName(u"ostrPathData"), nullptr);
  EXPECT_EQ(vdrxClassByName(u"ostrMelbrinGeneralEntity"), nullptr);
  // The host name is kept outside the module, so it is set again for tests that run later in this
  // process.
  vdSetHostExecutableName(u"vendrak.exe");
  FreeLibrary(engine);
  PlatformSetModuleSearchFolder("");
}

}  // namespace
