// The module handshake: the triple's refusals, header reconciliation and the core layer's details.
#include "BlockFixture.h"
#include "clay/CLAY_MAIN.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <dlfcn.h>

namespace {

// Drives the handshake by which a module accepts or refuses the shared global block, then checks
// the core layer's start, details and shutdown. A module first compares three numbers: system
// size, interface version and block check. On success it reconciles the version header in the
// block, and on refusal it sends a text to the host channel, which the fixture records. Most tests
// use the fixture's block, while the last one starts the engine with its own.
const ModuleHandshakeTexts kDBTexts{10023, 10022};

struct TripleCase {
  int32_t systemSize, interfaceVersion, blockCheck;
  int32_t expected;
  const char16_t *text;  // what reaches the host text channel, or null for nothing
};

class HandshakeTest : public BlockTest {};

// The system size must be exactly 64, as both 63 and 65 are refused. The interface version may be
// older than 1802 but not newer: 1801 passes and 1803 fails. A wrong block check has a text of its
// own.
TEST_F(HandshakeTest, TripleIsCheckedInOrder) {
  const TripleCase cases[] = {
      {64, 1802, -70792, 1, nullptr},
      {64, 1801, -70792, 1, nullptr},
      {64, 1803, -70792, -1, u"Load Aborted:- DB.DLL is out of date."},
      {63, 1802, -70792, -1, u"Load Aborted:- DB.DLL is out of date."},
      {65, 1802, -70792, -1, u"Load Aborted:- DB.DLL is out of date."},
      {64, 1802, -70791, -1, u"Load Aborted:- Global data block size mismatch in DB"},
  };
  for (const TripleCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.systemSize << "/" << c.interfaceVersion << "/" << c.blockCheck);
    // Clearing the block also wipes the host text slot, so the slot must be set again afterwards
    // or a refusal could not be recorded.
    std::memset(static_cast<void *>(block()), 0, sizeof(GlobalVariables));
    GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
    RecordedHostText::Lines().clear();
    EXPECT_EQ(RunModuleHandshake(c.systemSize, c.interfaceVersion, c.blockCheck, block(), kDBTexts), c.expected);
    // The global pointer is set even when the handshake refuses, so a set pointer is no sign of
    // success.
    EXPECT_EQ(gGlobals, block());
    if (c.text) {
      ASSERT_EQ(RecordedHostText::Lines().size(), 1u);
      EXPECT_EQ(RecordedHostText::Lines()[0], c.text);
      EXPECT_EQ(block()->MajorVersion, 0) << "a refusal leaves the header alone";
    } else {
      EXPECT_TRUE(RecordedHostText::Lines().empty());
      EXPECT_EQ(block()->MajorVersion, 18);
    }
  }
}

// The first five values are the header before the handshake, the others what it must hold
// afterwards. The release level is set but not checked.
struct HeaderCase {
  int32_t major, minor, build, release, date;
  int32_t wantMajor, wantMinor, wantBuild, wantDate, wantMismatch;
};

TEST_F(HandshakeTest, HeaderIsRaisedToThisBuildAndMismatchFlagged) {
  const HeaderCase cases[] = {
      {18, 2, 800, 0, 20171204, 18, 2, 800, 20171204, 0},
      {18, 3, 100, 0, 20171204, 18, 3, 100, 20171204, 1},   // newer minor stays
      {18, 2, 800, 0, 20171120, 18, 2, 800, 20171204, 1},   // older date raised
      {18, 2, 800, 0, 20180101, 18, 2, 800, 20180101, 1},   // newer date kept
      {17, 9, 999, 0, 20100101, 18, 2, 800, 20171204, 1},   // older major replaced
      {18, 1, 900, 0, 20171204, 18, 2, 800, 20171204, 1},
      {18, 2, 700, 0, 20171204, 18, 2, 800, 20171204, 1},
      {19, 0, 1, 0, 20190101, 19, 0, 1, 20190101, 1},
  };
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.major << "." << c.minor << "." << c.build << " " << c.date);
    GlobalVariables *gv = block();
    gv->MajorVersion = c.major;
    gv->MinorVersion = c.minor;
    gv->BuildNumber = c.build;
    gv->ReleaseLevel = c.release;
    gv->BuildDate = c.date;
    // The handshake does not reset the flag, so without this line one mismatch would carry over
    // into the following cases.
    gv->VersionMismatch = 0;
    ASSERT_EQ(RunModuleHandshake(64, 1802, -70792, gv, kDBTexts), 1);
    EXPECT_EQ(gv->MajorVersion, c.wantMajor);
    EXPECT_EQ(gv->MinorVersion, c.wantMinor);
    EXPECT_EQ(gv->BuildNumber, c.wantBuild);
    EXPECT_EQ(gv->BuildDate, c.wantDate);
    EXPECT_EQ(gv->VersionMismatch, c.wantMismatch);
  }
}

// The header matches this build exactly, so the flag can only come from before. It has to stay
// set, so that a later matching module does not hide an earlier mismatch.
TEST_F(HandshakeTest, MismatchFlagIsNeverCleared) {
  block()->VersionMismatch = 1;
  block()->MajorVersion = 18;
  block()->MinorVersion = 2;
  block()->BuildNumber = 800;
  block()->BuildDate = 20171204;
  ASSERT_EQ(RunModuleHandshake(64, 1802, -70792, block(), kDBTexts), 1);
  EXPECT_EQ(block()->VersionMismatch, 1);
}

TEST_F(HandshakeTest, CoreLayerRefusalsUseItsOwnTexts) {
  PlatformClearMessageBoxes();
  EXPECT_EQ(InitialiseCLAYModule(64, 1803, -70792, block()), -1);
  // Message boxes are not enabled in tests, so the box text goes to the host text channel first.
  ASSERT_EQ(RecordedHostText::Lines().size(), 2u);
  EXPECT_EQ(RecordedHostText::Lines()[0], u"Load fail: CLAY Version does not match hosts");
  EXPECT_EQ(RecordedHostText::Lines()[1], u"Load Aborted:-CLAY.DLL is out of date.");
  RecordedHostText::Lines().clear();
  EXPECT_EQ(InitialiseCLAYModule(64, 1802, -70791, block()), -1);
  ASSERT_EQ(RecordedHostText::Lines().size(), 1u);
  EXPECT_EQ(RecordedHostText::Lines()[0], u"Load fail: CLAY Global Data does not match hosts");
  // Neither refusal may mark the layer as initialised, since a later valid call would then be
  // skipped.
  EXPECT_EQ(block()->CLAYInitialised, 0);
}

TEST_F(HandshakeTest, CoreLayerInitialisesOnceAndStoresItsSlots) {
  ASSERT_EQ(InitialiseCLAYModule(64, 1802, -70792, block()), 1);
  EXPECT_EQ(block()->CLAYInitialised, 1);
  EXPECT_NE(GVSlot(block(), SLOT_CLAYSystemSize), nullptr);
  EXPECT_NE(GVSlot(block(), SLOT_AllocateMemory), nullptr);
  EXPECT_EQ(GVSlot(block(), SLOT_GetNameOfStructID), nullptr) << "6480 is the host modules' slot";
  // Slots hold untyped pointers, so the function must be cast back to its exact signature before
  // it is called.
  auto systemSize = reinterpret_cast<int32_t (*)()>(GVSlot(block(), SLOT_CLAYSystemSize));
  EXPECT_EQ(systemSize(), 64);

  // The emptied slot is a probe: a second run that stored its slots again would fill it. The
  // snapshot has to be taken after this change for the comparison to hold.
  GVSlot(block(), SLOT_CLAYSystemSize) = nullptr;
  std::vector<char> before(reinterpret_cast<char *>(block()), reinterpret_cast<char *>(block()) + sizeof(GlobalVariables));
  EXPECT_EQ(InitialiseCLAYModule(64, 1802, -70792, block()), 1);
  EXPECT_EQ(std::memcmp(before.data(), block(), sizeof(GlobalVariables)), 0) << "a second run stores nothing";
  ShutDown();  // frees what the initialisation made
}

TEST_F(HandshakeTest, CoreLayerDetails) {
  // The revision starts as "x", and the release and debug values below as -1, so that the expected
  // empty text and zeros prove that they were written.
  char16_t name[8], revision[4] = u"x", date[16], time[16], path[512];
  int32_t major = 0, minor = 0, build = 0, release = -1, size = 0, debug = -1;
  EXPECT_EQ(GetCLAYDetails(name, &major, &minor, &build, &release, &size, &debug, revision, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"CLAY");
  EXPECT_EQ(major, 18);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(build, 800);
  EXPECT_EQ(release, 0);
  EXPECT_EQ(size, 64);
  EXPECT_EQ(debug, 0);
  EXPECT_EQ(std::u16string(revision), u"");
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:50:34");
  // Each output may be null, so a caller can ask for just the details it needs.
  EXPECT_EQ(GetCLAYDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            1);
}

// The module path is that of the module whose instance configured the header (3320): here the
// Windows layer's shared library, whose file the dynamic loader names independently.
TEST_F(HandshakeTest, CoreLayerDetailsNameTheConfiguringModule) {
  // The old text shows that the path is cleared, and not just left alone, when no instance is set.
  char16_t path[512] = u"stale";
  EXPECT_EQ(GetCLAYDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           path),
            1);
  EXPECT_EQ(std::u16string(path), u"") << "no instance, no path";
  // The address of any function in the library identifies it; the loader and the module lookup
  // both start from this one.
  const void *inModule = reinterpret_cast<const void *>(&GetModuleFileNameW);
  Dl_info info{};
  ASSERT_NE(dladdr(inModule, &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  block()->ModuleInstance = GetModuleHandleFromAddress(inModule);
  ASSERT_NE(block()->ModuleInstance, nullptr);
  EXPECT_EQ(GetCLAYDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           path),
            1);
  EXPECT_EQ(Utf16ToUtf8(path), std::string(info.dli_fname));
  EXPECT_NE(Utf16ToUtf8(path).find(".so"), std::string::npos) << "a module of its own, not the program";
}

TEST(StartUpTest, StartsAndShutsDownTheEngineBlock) {
  ASSERT_EQ(StartUp(1, u"Test Host", nullptr, nullptr), 1);
  // Shutdown sets the global pointer to null, so the block is kept here to be examined afterwards.
  GlobalVariables *gv = gGlobals;
  ASSERT_EQ(gv, EngineGlobalVariables());
  EXPECT_EQ(std::u16string(gv->HostTitle), u"Test Host");
  EXPECT_EQ(gv->HostKind, 1);
  // The minor version is padded to two digits, so 18, 2 and 800 become 18.02.800, followed by the
  // build date in brackets.
  EXPECT_EQ(std::u16string(gv->VersionText), u"18.02.800(20171204)");
  EXPECT_EQ(gv->VersionMismatch, 0);
  EXPECT_NE(GVSlot(gv, SLOT_ShutDown), nullptr);
  EXPECT_EQ(ShutDown(), 1);
  EXPECT_EQ(gGlobals, nullptr);
  EXPECT_EQ(gv->CLAYGone, 1);
  // Shutdown empties its own slot too, so a host has to check the slot before calling through it.
  EXPECT_EQ(GVSlot(gv, SLOT_ShutDown), nullptr);
  EXPECT_EQ(ShutDown(), 1) << "a second shutdown does nothing";
}

}  // namespace
