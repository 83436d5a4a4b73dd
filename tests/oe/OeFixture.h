// A scratch folder with a module file that carries a version record, standing in for the object
// enabler's own file, and the host's recorded command line and aborts.
#pragma once
#include "HOST/VRX/OE_App.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxClass.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "platform/win/WinVersion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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
