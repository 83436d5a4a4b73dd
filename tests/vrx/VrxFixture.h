// A zeroed shared block for the full-host module's code linked into the test, with the host's records
// (command line, message boxes, registry, command calls) cleared, and helpers for version files and
// civil-edition drawings.
#pragma once
#include "inc/GlobalVariables.h"
#include "inc/StructHeader.h"
#include "platform/vendrak/VdRxClass.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"
#include "platform/win/WinVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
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

// The engine's memory functions as the host modules' lists need them (slots 40, 48 and 56): zeroed
// records with their struct id, a record freed, and a list freed record by record.
inline void *VrxTestAllocate(int16_t id, int32_t size, const char *, int32_t) {
  auto *record = static_cast<StructHeader *>(std::calloc(1, size_t(size)));
  record->StructID = id;
  record->Self = record;
  record->AllocatedSize = size;
  return record;
}
// Slot 48: one record freed.
inline int32_t VrxTestRelease(void *record, const char *, int32_t) {
  std::free(record);
  return 1;
}
inline int32_t VrxTestReleaseList(void *first, void (*)(void *), const char *, int32_t) {
  while (first) {
    void *next = static_cast<StructHeader *>(first)->Next;
    std::free(first);
    first = next;
  }
  return 1;
}

// The program entity class the host modules look for, registered for a test when the host does not know
// it yet (no engine module loaded) and removed again by Release.
class VrxProgramClass {
 public:
  VdRxClass *Acquire() {
    cls_ = vdrxClassByName(u"ostrMelbrinGeneralEntity");
    if (!cls_) {
      cls_ = newVdRxClass(u"ostrMelbrinGeneralEntity", u"VdDbEntity", 0, 0, 0, nullptr, u"TESTPROGRAM", u"test");
      made_ = true;
    }
    return cls_;
  }
  void Release() {
    if (made_) {
      EXPECT_EQ(deleteVdRxClass(cls_), Vd_eOk);
    }
    made_ = false;
    cls_ = nullptr;
  }

 private:
  VdRxClass *cls_ = nullptr;
  bool made_ = false;
};

// Whether calls holds call; how many of calls begin with prefix.
inline bool VrxHasCall(const std::vector<std::u16string> &calls, const std::u16string &call) {
  for (const std::u16string &c : calls)
    if (c == call) return true;
  return false;
}
inline size_t VrxCountCalls(const std::vector<std::u16string> &calls, const std::u16string &prefix) {
  size_t n = 0;
  for (const std::u16string &c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// The user-interface module's text service (slot 16) giving "<text N>" for text N.
inline int32_t VrxTestGetString(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *,
                                const char16_t *, const char16_t *) {
  WStrCpy(buffer, size_t(bytes / 2), WFormatString(u"<text %d>", id).c_str());
  return 1;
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
