// The library database module: handshake and slot group, details, start-up table and shutdown.
#include "DBFixture.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_STUBS.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

namespace {

// Checks the DB module's contract with its host through return codes, service slots, recorded host
// text and the shared block's own fields. Every test starts with the handshake already accepted
// for the fixture's block, and a handshake with another block or a refused one changes which block
// the module works on. Tests that move the module to another block therefore set gGlobals back and
// repeat the accepted handshake before they end, because the fixture's teardown shuts the database
// down through whatever block is joined then. Shutdown is observed twice over: in the block itself
// and through a caller-side stub that must stop reaching the module.
typedef int32_t (*GetDBDetailsFn)(char16_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *,
                                  char16_t *, char16_t *, char16_t *, char16_t *);

// The slots the module fills itself; the rest of the group waits for the services of later parts.
const uint32_t kFilledSlots[] = {
    SLOT_DBSystemSize, SLOT_DBSystemDebug, SLOT_GetDBDetails, SLOT_ShutDownDatabase,
    SLOT_GetMatchingCategoryID, SLOT_SetRowUpdateStamps, SLOT_FindCategoryStruct, SLOT_FindTypeStruct,
    SLOT_GetMatchingClassificationID, SLOT_FindClassificationStruct, SLOT_CopyLibraryGeneralData,
    SLOT_AddDefaultUserToUsersTable, SLOT_CloneComponentHeaderText, SLOT_CopyComponentHeaderText,
    SLOT_DropComponentHeaderText, SLOT_ReleaseUserList, SLOT_GetTypeText,
    SLOT_WriteOutExportedData, SLOT_ReadInExportedData, SLOT_ReadInDwgEntityDrawing, SLOT_WriteOutDwgEntityDrawing,
    SLOT_ReadDrawingSettingsFromStream, SLOT_WriteDrawingSettingsToStream,
    SLOT_WriteJunctionDetailsToStream, SLOT_ReadJunctionDetailsFromStream,
    SLOT_RunDBUnitTests,
};
// The caller-side stub of a host module: -11 without the block, with the DB gone flag, or an empty slot.
int32_t GetDBDetailsThroughStub(char16_t *name) {
  // The slot is looked up on every call rather than kept, so the same call can succeed before
  // shutdown and report the service absent afterwards.
  void *slot = LiveSlot(SLOT_GetDBDetails, GONE_DB);
  if (!slot) return kServiceAbsent;
  return reinterpret_cast<GetDBDetailsFn>(slot)(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
}

// These must stay null after an accepted handshake as well as a refused one, so both outcomes are
// checked against the same list.
const uint32_t kNeverFilledSlots[] = {SLOT_StartUpDatabase, SLOT_SetAxleGroupWheelTypes, SLOT_ReadWTP};

class DBModuleTest : public DBTest {};

// Each refused row differs from the accepted triple 64, 1802, -70792 in exactly one value, so its
// outcome can be put down to that value alone.
TEST_F(DBModuleTest, HandshakeTripleFillsOrRefusesTheSlotGroup) {
  struct Case {
    int32_t systemSize, interfaceVersion, blockCheck, expected;
    const char16_t *text;
  };
  const Case cases[] = {
      {64, 1802, -70792, 1, nullptr},
      {64, 1803, -70792, -1, u"Load Aborted:- DB.DLL is out of date."},
      {63, 1802, -70792, -1, u"Load Aborted:- DB.DLL is out of date."},
      {64, 1802, -70791, -1, u"Load Aborted:- Global data block size mismatch in DB"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.systemSize << "/" << c.interfaceVersion << "/" << c.blockCheck);
    // Clears the slots filled by the fixture's handshake or the previous row; without this a
    // refused row would find them still set, and text lines would pile up past the one expected.
    ResetBlock(block());
    EXPECT_EQ(InitialiseDBModule(c.systemSize, c.interfaceVersion, c.blockCheck, block()), c.expected);
    // One comparison covers both outcomes: an expected 1 demands that every slot is filled, an
    // expected -1 that every slot is null.
    for (uint32_t offset : kFilledSlots)
      EXPECT_EQ(GVSlot(block(), offset) != nullptr, c.expected == 1) << "slot " << offset;
    for (uint32_t offset : kNeverFilledSlots) EXPECT_EQ(GVSlot(block(), offset), nullptr) << "slot " << offset;
    if (c.text) {
      ASSERT_EQ(DBHostText::Lines().size(), 1u);
      EXPECT_EQ(DBHostText::Lines()[0], c.text);
      // A refusal also drops the block joined earlier, although it is the same block that the
      // handshake before it had accepted.
      EXPECT_EQ(DBGlobals(), nullptr);
    } else {
      EXPECT_TRUE(DBHostText::Lines().empty());
      EXPECT_EQ(DBGlobals(), block());
      // The reset left this field at zero, so 18 can only have been written by the handshake.
      EXPECT_EQ(block()->MajorVersion, 18) << "the header is reconciled";
      auto size = reinterpret_cast<int32_t (*)()>(GVSlot(block(), SLOT_DBSystemSize));
      EXPECT_EQ(size(), 64);
    }
  }
}

TEST_F(DBModuleTest, RefusedBlockIsNeverUsedByShutdown) {
  LibraryFileDetails *lib = NewLibrary(false);
  GlobalVariables other;
  ResetBlock(&other);
  EXPECT_EQ(InitialiseDBModule(64, 1803, -70792, &other), -1);
  // The refused handshake left the module without a block, so shutdown still answers 1 but marks
  // neither block as gone and closes nothing.
  EXPECT_EQ(ShutDownDatabase(), 1);
  EXPECT_EQ(block()->DBGone, 0);
  EXPECT_EQ(other.DBGone, 0);
  EXPECT_EQ(block()->LibraryFiles.Head, lib) << "the earlier block's libraries are left alone";
  // Joins the fixture's block again so that the teardown's shutdown reaches the library still in
  // its list.
  gGlobals = block();
  ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block()), 1);
}

TEST_F(DBModuleTest, DetailsNameTheModuleAndItsFile) {
  // Outputs start with values that differ from the expected ones, such as -1 for release and debug
  // where 0 is expected, so an output that was never written fails the test.
  char16_t name[8] = u"?", revision[4] = u"x", date[16], time[16], path[512] = u"?";
  int32_t major = 0, minor = 0, build = 0, release = -1, size = 0, debug = -1;
  EXPECT_EQ(GetDBDetails(name, &major, &minor, &build, &release, &size, &debug, revision, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"DB");
  EXPECT_EQ(std::vector<int32_t>({major, minor, build, release, size, debug}),
            std::vector<int32_t>({18, 2, 800, 0, 64, 0}));
  EXPECT_EQ(std::u16string(revision), u"");
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:50:54");
  EXPECT_EQ(std::u16string(path), u"") << "no module handle in the header";

  // The module path comes from the handle at 3320: here the Windows layer's own library.
  HMODULE module = GetModuleHandleFromAddress(reinterpret_cast<const void *>(&WStrLen));
  ASSERT_NE(module, nullptr);
  block()->ModuleInstance = module;
  char16_t expected[512];
  GetModuleFileNameW(module, expected, 512);
  // Every output is optional: with all the others null, the path alone is still filled in.
  GetDBDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, path);
  EXPECT_EQ(std::u16string(path), std::u16string(expected));
  EXPECT_NE(Utf16ToUtf8(path).find("vwin"), std::string::npos);

  EXPECT_EQ(GetDBDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
            1);
}

TEST_F(DBModuleTest, ShutdownClosesEveryLibraryAndRetiresTheGroup) {
  NewLibrary();
  NewLibrary(false);
  NewLibrary();
  ASSERT_EQ(CountLListElements(&block()->LibraryFiles), 3);
  char16_t name[4] = u"?";
  EXPECT_EQ(GetDBDetailsThroughStub(name),
            1);
  EXPECT_EQ(std::u16string(name), u"DB");

  EXPECT_EQ(ShutDownDatabase(), 1);
  EXPECT_EQ(block()->LibraryFiles.Head, nullptr);
  EXPECT_EQ(block()->LibraryFiles.Tail, nullptr);
  EXPECT_EQ(GVInt32(block(), GONE_DB), 1);
  EXPECT_EQ(GVSlot(block(), SLOT_ShutDownDatabase), nullptr);
  // The details slot keeps its pointer after shutdown, so a caller that tests only for null would
  // still call it; the gone flag is what makes the stub answer kServiceAbsent.
  EXPECT_NE(GVSlot(block(), SLOT_GetDBDetails), nullptr);
  EXPECT_EQ(GetDBDetailsThroughStub(name),
            kServiceAbsent);
}

TEST_F(DBModuleTest, ShutdownStopsAtALibraryThatCannotBeClosedAndRetiresAllTheSame) {
  LibraryFileDetails *first = NewLibrary(false);
  // A record that is not a library cannot be closed: the loop ends there.
  void *stranger = ALLOCATE_RECORD(STRUCTID_Vehicle, 128);
  AddToLList(stranger, &block()->LibraryFiles);
  NewLibrary(false);
  // Closing takes the library off the block's list and nulls the caller's pointer, which leaves
  // the stranger at the head with one library behind it.
  EXPECT_EQ(CloseLibraryDatabase(nullptr, &first), 1);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(ShutDownDatabase(), 1);
  EXPECT_EQ(block()->LibraryFiles.Head, stranger);
  // The stranger and the library after it both remain, since the loop does not skip past a record
  // it cannot close.
  EXPECT_EQ(CountLListElements(&block()->LibraryFiles), 2);
  EXPECT_EQ(block()->DBGone, 1);
  EXPECT_EQ(GVSlot(block(), SLOT_ShutDownDatabase), nullptr);
  // Shutdown left this record to the test; it is unlinked before it is released so that the list
  // never points at freed memory.
  RemoveFromList(stranger);
  RELEASE_RECORD(stranger);
  LibraryFileDetails *last = static_cast<LibraryFileDetails *>(block()->LibraryFiles.Head);
  EXPECT_EQ(CloseLibraryDatabase(nullptr, &last), 1);
  LibraryFileDetails *none = nullptr;
  // A pointer to a null library and a null pointer are both refused with -1.
  EXPECT_EQ(CloseLibraryDatabase(nullptr, &none), -1);
  EXPECT_EQ(CloseLibraryDatabase(nullptr, nullptr), -1);
}

TEST_F(DBModuleTest, EngineStartUpRunsTheDatabaseInitialisation) {
  ASSERT_EQ(StartUp(1, u"Test Host", nullptr, nullptr), 1);
  GlobalVariables *engine = EngineGlobalVariables();
  EXPECT_EQ(DBGlobals(), engine);
  EXPECT_NE(GVSlot(engine, SLOT_GetDBDetails), nullptr);
  EXPECT_EQ(GVSlot(engine, SLOT_StartUpDatabase), nullptr);
  // The database is shut down before the engine, while the engine's block can still be read for
  // the gone flag.
  EXPECT_EQ(ShutDownDatabase(), 1);
  EXPECT_EQ(engine->DBGone, 1);
  ShutDown();
  // The module had moved to the engine's block, so the fixture's block is joined again for the
  // teardown.
  gGlobals = block();
  ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block()), 1);
}

}  // namespace
