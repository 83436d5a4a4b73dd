// A scratch folder with a module file that carries a version record, standing in for the object
// enabler's own file, and the host's recorded command line and aborts; and a drawing on a zeroed block.
#pragma once
#include "HOST/VRX/OE_App.h"
#include "HOST/VRX/OE_HostOps.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxClass.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "platform/win/WinVersion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

// Writes a file with some bytes, then a fixed version record of major.minor.build.revision.
inline void WriteVersionedFile(const std::filesystem::path &path, uint16_t major, uint16_t minor, uint16_t build,
                               uint16_t revision) {
  VS_FIXEDFILEINFO info{};
  info.dwSignature = kVsFixedFileInfoSignature;
  info.dwStrucVersion = kVsFixedFileInfoStrucVersion;
  info.dwFileVersionMS = uint32_t(major) << 16 | minor;
  info.dwFileVersionLS = uint32_t(build) << 16 | revision;
  std::ofstream out(path, std::ios::binary);
  const char lead[] = "\x7f" "ELF some code \xBD\x04\xEF\xFE then no layout word";
  out.write(lead, sizeof lead);
  out.write(reinterpret_cast<const char *>(&info), sizeof info);
}

class ScratchModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("oe_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    WriteVersionedFile(folder_ / "ostr220_VDX.vdx", 18, 2, 800, 0);
    PlatformSetModuleFileName(_hdllInstance, Utf8ToUtf16((folder_ / "ostr220_VDX.vdx").string()));
    VdRxRecordAborts(true);
    VdRxClearRecordedAborts();
    vdSetCommandLineEcho(false);
    vdClearCommandLineRecord();
  }
  void TearDown() override {
    PlatformSetModuleFileName(_hdllInstance, u"");
    vdSetHostExecutableName(u"vendrak.exe");
    vdSetObjectVDXRegistryKey(u"Software\\Vendrak\\ObjectVDX\\R22.0");
    VdRxRecordAborts(false);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path folder_;
};

// A zeroed block and a default drawing as the working database.
class DrawingTest : public ScratchModuleTest {
 protected:
  void SetUp() override {
    ScratchModuleTest::SetUp();
    block_ = std::make_unique<GlobalVariables>();
    std::memset(static_cast<void *>(block_.get()), 0, sizeof(GlobalVariables));
    gGlobals = block_.get();
    database_ = std::make_unique<VdDbDatabase>(true);
    vdbSetWorkingDatabase(database_.get());
  }
  void TearDown() override {
    vdbSetWorkingDatabase(nullptr);
    database_.reset();
    gGlobals = nullptr;
    ScratchModuleTest::TearDown();
  }
  // A new entity in model space, closed.
  VdDbObjectId AddEntity() {
    VdDbObjectId id;
    auto *entity = new VdDbEntity();
    entity->setDatabaseDefaults(database_.get());
    EXPECT_TRUE(InsertObjectIntoDrawing(entity, &id));
    entity->close();
    return id;
  }
  std::unique_ptr<GlobalVariables> block_;
  std::unique_ptr<VdDbDatabase> database_;
};
