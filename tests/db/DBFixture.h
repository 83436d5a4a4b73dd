// A shared block joined by the DB module, a recorded host text channel, a fixed UTC clock, and
// libraries made the way a new library is made (counter 1000, the default users and taxonomy).
#pragma once
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "db/DB_DBFILE.h"
#include "db/DB_MAIN.h"
#include "db/DB_ROWS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinClock.h"
#include "tests/common/RecordedHostText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using DBHostText = RecordedHostText;

inline std::u16string Text(const sChar *s) { return sCharPtr(s); }

class DBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = std::make_unique<GlobalVariables>();
    ResetBlock(block_.get());
    gGlobals = block_.get();
    ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block_.get()), 1);
    SetClock(2017, 12, 4, 7, 50);
  }
  void TearDown() override {
    ShutDownDatabase();
    // A refused handshake makes the module forget the block, which dies with the test.
    InitialiseDBModule(0, 0, 0, nullptr);
    PlatformSetSystemTime(nullptr);
    gGlobals = nullptr;
  }

  static void ResetBlock(GlobalVariables *gv) {
    std::memset(static_cast<void *>(gv), 0, sizeof(GlobalVariables));
    GVSlot(gv, SLOT_DisplayCADText) = reinterpret_cast<void *>(&DBHostText::Display);
    DBHostText::Lines().clear();
  }
  static void SetClock(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) {
    SYSTEMTIME t{WORD(year), WORD(month), 0, WORD(day), WORD(hour), WORD(minute), 0, 0};
    PlatformSetSystemTime(&t);
  }

  // A library in the open-library list, as a new library starts: full access, the anonymous user
  // current, the change counter at 1000 and, when asked, the default users and taxonomy rows.
  LibraryFileDetails *NewLibrary(bool defaults = true) {
    auto *lib = static_cast<LibraryFileDetails *>(
        ALLOCATE_RECORD(STRUCTID_LibraryFileDetails, int32_t(sizeof(LibraryFileDetails))));
    lib->AccessLevel = 3;
    lib->LibraryKind = 0;
    lib->CurrentUserID = 1;
    lib->CurrentIDCounter = kLibraryIDCounterStart;
    AddToLList(lib, &block()->LibraryFiles);
    if (defaults) {
      EXPECT_EQ(AddDefaultUserToUsersTable(&lib->Users.Head, &lib->Users.Tail, lib, 0), 1);
      EXPECT_EQ(AddDefaultTypes(lib), 1);
      EXPECT_EQ(AddDefaultCategories(lib), 1);
      EXPECT_EQ(AddDefaultClassifications(lib), 1);
      EXPECT_EQ(AddDefaultFeatures(lib), 1);
    }
    return lib;
  }

  GlobalVariables *block() { return block_.get(); }
  std::unique_ptr<GlobalVariables> block_;
};

// The n-th record of a list (0 first), or null.
template <typename T>
T *RowAt(const LinkedList &list, int n) {
  T *row = static_cast<T *>(list.Head);
  while (row && n-- > 0) row = NextRecord(row);
  return row;
}
