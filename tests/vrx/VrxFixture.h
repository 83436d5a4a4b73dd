// A zeroed shared block for the full-host module's code linked into the test, with the host's records
// (command line, message boxes, registry, command calls) cleared, and helpers for version files and
// civil-edition drawings.
#pragma once
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinVersion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

class VrxBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = std::make_unique<GlobalVariables>();
    std::memset(static_cast<void *>(block_.get()), 0, sizeof(GlobalVariables));
    gGlobals = block_.get();
    folder_ = std::filesystem::temp_directory_path() /
              ("vrx_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    vdSetCommandLineEcho(false);
    vdClearCommandLineRecord();
    PlatformClearMessageBoxes();
    PlatformClearRegistryRecord();
  }
  void TearDown() override {
    gGlobals = nullptr;
    PlatformSetRegistryFolder(u"");
    vdSetCommandLineEcho(true);
    std::filesystem::remove_all(folder_);
  }
  GlobalVariables *block() { return block_.get(); }
  int32_t &Int32At(uint32_t offset) { return GVInt32(block(), offset); }

  std::unique_ptr<GlobalVariables> block_;
  std::filesystem::path folder_;
};

// Writes a file that carries one fixed version record of major.minor.build.revision.
inline void WriteVersionFile(const std::filesystem::path &path, uint16_t major, uint16_t minor, uint16_t build,
                             uint16_t revision) {
  std::filesystem::create_directories(path.parent_path());
  VS_FIXEDFILEINFO info{};
  info.dwSignature = kVsFixedFileInfoSignature;
  info.dwStrucVersion = kVsFixedFileInfoStrucVersion;
  info.dwFileVersionMS = (DWORD(major) << 16) | minor;
  info.dwFileVersionLS = (DWORD(build) << 16) | revision;
  std::ofstream out(path, std::ios::binary);
  out << "some module bytes";
  out.write(reinterpret_cast<const char *>(&info), sizeof info);
}

// Makes database a civil-edition drawing as the host modules tell one: the named object "Root".
inline void MarkAsCivilDrawing(VdDbDatabase *database) {
  VdDbDictionary *named = nullptr;
  ASSERT_EQ(vdbOpenObject(named, database->namedObjectsDictionaryId(), VdOpenMode::kForWrite), Vd_eOk);
  VdDbObjectId root;
  auto *rootDictionary = new VdDbDictionary();
  named->setAt(u"Root", rootDictionary, root);
  rootDictionary->close();
  named->close();
}
