// The full-host module's own pieces in process: the command-line switch rule, ConfigureHost's header,
// the identity services, storing and giving back the host services, the sibling ruling and the
// map-module check.
#include "HOST/COMMON/HostModuleVersion.h"
#include "HOST/VRX/VRX_App.h"
#include "HOST/VRX/VRX_Commands.h"
#include "HOST/VRX/VRX_HostServices.h"
#include "inc/HostServiceTable.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/vrx/VrxFixture.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Tests here change settings made through free functions (module path, host name, command line,
// edition), which would outlive the fixture object, so each must be undone in TearDown.
class AppTest : public VrxBlockTest {
 protected:
  // Puts the settings back before the base fixture tears down the block; without it, a test that
  // names a console host or turns the civil edition on would change what later tests in the same
  // process see.
  void TearDown() override {
    PlatformSetModuleFileName(nullptr, u"");
    vdSetHostExecutableName(u"vendrak.exe");
    vdSetHostCommandLine(u"");
    vdSetCivilEdition(false);
    VrxBlockTest::TearDown();
  }
  // Plays this module at path (the test program stands for it).
  void ModuleAt(const std::u16string &path) { PlatformSetModuleFileName(nullptr, path); }
  // Turns a character pointer into a string, so that comparisons are made on the text and not on
  // two addresses.
  std::u16string Text(const char16_t *field) { return field; }
};

TEST_F(AppTest, SwitchCountsOnlyAtTheStartOrAfterABlankOutsideQuotes) {
  struct Case {
    const char16_t *line;
    bool found;
  };
  // The rows pin the rule from both sides: "a/pl" fails because a letter stands before the slash,
  // "-plot" passes because only the start of the word is compared, and in the sixth row the quoted
  // -pl is skipped while the later one outside the quotes counts.
  for (const Case &c : {Case{u"vendrak.exe -pl", true}, Case{u"-pl x", true}, Case{u"\"dir /pl\\b.exe\" x", false},
                        Case{u"a/pl", false}, Case{u"\"c:\\a b\\vendrak.exe\" /pl", true},
                        Case{u"\"x -pl\" \"y\" -pl", true}, Case{u"vendrak.exe -plot", true}, Case{u"", false}}) {
    // One call looks for one spelling, so the dash and slash forms are asked for separately and
    // either may answer; a row expecting false needs both to fail.
    const bool dash = CheckForCommandLineSwitch(c.line, u"-pl"), slash = CheckForCommandLineSwitch(c.line, u"/pl");
    EXPECT_EQ(dash || slash, c.found) << Utf16ToUtf8(c.line);
  }
  EXPECT_FALSE(CheckForCommandLineSwitch(nullptr, u"-pl"));
}

TEST_F(AppTest, ConfigureHostWritesTheHeader) {
  // The path mixes both separators, and the last one is the slash after the backslash, so cutting
  // at the last backslash alone would give too short a folder.
  ModuleAt(u"/opt/Korvenet\\Pelorin/ostc220_VRX.vrx");
  vdSetHostCommandLine(u"VENDRAK.EXE -PL");
  block()->EventLogEnabled = 4;
  // A non-null instance is planted so that the null expected later proves that ConfigureHost wrote
  // the field.
  block()->ModuleInstance = reinterpret_cast<void *>(0x1234);
  ASSERT_EQ(ConfigureHost(nullptr, nullptr, nullptr, 1, 3, u"Vendrak Geodrin",
                          u"Vendrak Geodrin 2018", u"ostc220_VRX.vrx", u"ostc220", 22, 0, 1, 1, 1, 2),
            1);
  // Values are read by byte offset, not field name, so a shifted block layout fails here too.
  // Several echo the call: 12104 and 12108 hold the 1 and 3 passed, 16364 and 16368 the 22 and 0.
  for (auto [offset, value] : {std::pair<uint32_t, int32_t>{80, 18}, {84, 2}, {88, 800}, {96, 0}, {92, 20171204},
                               {12104, 1}, {12108, 3}, {16364, 22}, {16368, 0}, {66784, 1}, {66820, 1}, {66824, 1},
                               {26748, 6}, {53232, 1}, {53236, 0}})
    EXPECT_EQ(Int32At(offset), value) << offset;
  EXPECT_EQ(Text(block()->ProductTitle), u"Vendrak Geodrin");
  EXPECT_EQ(Text(block()->HostTitle), u"Vendrak Geodrin 2018");
  EXPECT_EQ(Text(block()->ModuleBaseName), u"ostc220");
  EXPECT_EQ(Text(block()->ModuleFileName), u"ostc220_VRX.vrx");
  EXPECT_EQ(Text(block()->ModulePath), u"/opt/Korvenet\\Pelorin/ostc220_VRX.vrx");
  EXPECT_EQ(Text(block()->ModuleFolder), u"/opt/Korvenet\\Pelorin/") << "cut at the later separator";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // text after 18.02.800 is left open.
  EXPECT_EQ(Text(block()->VersionText).rfind(u"18.02.800", 0), 0u);
  EXPECT_EQ(block()->ModuleInstance, nullptr) << "the instance given (the test program)";

  // Neither /pl counts here, the first being inside quotes and the second following a letter, so a
  // repeated call has to take the flag back to 0.
  vdSetHostCommandLine(u"\"c:\\x /pl\\vendrak.exe\" a/pl");
  vdSetHostExecutableName(u"C:\\Program Files\\Vendrak\\VdCoreConsole.exe");
  ConfigureHost(nullptr, nullptr, nullptr, 1, 3, u"", u"", u"", u"", 22, 0, 1, 1, 1, 0);
  EXPECT_EQ(block()->HostStartedWithPL, 0);
  EXPECT_EQ(block()->IsConsoleHost, 1);
  gGlobals = nullptr;
  EXPECT_EQ(ConfigureHost(nullptr, nullptr, nullptr, 1, 3, u"", u"", u"", u"", 22, 0, 1, 1, 1, 0), -1);
}

TEST_F(AppTest, IdentityServicesAnswerTheModulesVersion) {
  WStrCpy(block()->HostTitle, 250, u"Vendrak Geodrin 2018");
  WStrCpy(block()->ModulePath, 512, u"/m/ostc220_VRX.vrx");
  EXPECT_EQ(_impHOSTVRXSystemSize(), 64);
  EXPECT_EQ(_impHOSTVRXSystemDebug(), 0);
  char16_t title[250], revision[64] = u"x", date[12], time[9], path[512];
  // The level starts at -1 and the revision text at "x", so the 0 and the empty string expected
  // below show that both were written.
  int32_t major = 0, minor = 0, build = 0, level = -1, size = 0, debug = 0;
  ASSERT_EQ(_impGetHOSTVRXDetails(title, &major, &minor, &build, &level, &size, &debug, revision, date, time, path), 1);
  EXPECT_EQ(Text(title), u"Vendrak Geodrin 2018");
  EXPECT_EQ(std::vector<int32_t>({major, minor, build, level}), std::vector<int32_t>({18, 2, 800, 0}));
  EXPECT_EQ(size, -11) << "the object enabler's size comes through its slot, empty here";
  EXPECT_EQ(Text(revision), u"");
  EXPECT_EQ(Text(date), u"Dec  4 2017");
  EXPECT_EQ(Text(time), u"07:54:24");
  EXPECT_EQ(Text(path), u"/m/ostc220_VRX.vrx");
  // Each output is optional: with no pointer given at all the call still answers 1.
  EXPECT_EQ(_impGetHOSTVRXDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
            1);
}

// The rows whose services are not built yet (each later piece of the module shrinks the list); the ten
// civil-edition rows are filled in the civil edition only.
constexpr std::array<uint32_t, 0> kRowsStillEmpty{};

TEST_F(AppTest, ServicesAreStoredAgainstTheirRowsAndGivenBack) {
  // A made-up address stands in slot 3904 as a service stored earlier; restoring has to bring back
  // this value, while slots that were empty go back to null.
  void *before = reinterpret_cast<void *>(0x5150);
  GVSlot(block(), 3904) = before;
  for (bool civil : {false, true}) {
    vdSetCivilEdition(civil);
    RegisterHostExportedFunctions();
    for (const HostServiceRow &row : kHostVRXServiceRows) {
      const bool unbuilt = std::find(std::begin(kRowsStillEmpty), std::end(kRowsStillEmpty), row.offset) !=
                           std::end(kRowsStillEmpty);
      // A civil-only row is filled in the civil round and stays null in the other; the lookup by
      // offset on the next line finds the service in both editions.
      EXPECT_EQ(GVSlot(block(), row.offset) != nullptr, !unbuilt && (civil || !row.civilOnly)) << row.name;
      EXPECT_EQ(HostVRXServiceAt(row.offset) != nullptr, !unbuilt) << row.name;
    }
    EXPECT_EQ(block()->HostCapabilityBits, civil ? 1025u : 0u);
    auto size = reinterpret_cast<int32_t (*)()>(GVSlot(block(), 3440));
    EXPECT_EQ(size(), 64);
    RestoreHostExportedFunctions();
    EXPECT_EQ(GVSlot(block(), 3904), before);
    for (uint32_t offset : {0u, 3440u, 3448u, 3456u, 3544u, 4376u, 4608u})
      EXPECT_EQ(GVSlot(block(), offset), nullptr) << offset;
    // The capability bits are zeroed by hand, so the 1025 (1024 + 1) of a civil round cannot carry
    // over into another round.
    block()->HostCapabilityBits = 0;
  }
  vdSetCivilEdition(false);
  gGlobals = nullptr;
  RegisterHostExportedFunctions();  // nothing without a block
}

TEST_F(AppTest, SiblingsOfAnotherMajorOrMinorVersionRefuse) {
  const auto own = folder_ / "ostc220_VRX.vrx";
  WriteVersionFile(own, 18, 2, 800, 0);
  struct Case {
    uint16_t major, minor, build, revision;
    bool invalid;
  };
  for (const Case &c : {Case{18, 3, 800, 0, true}, Case{17, 2, 800, 0, true}, Case{18, 2, 801, 5, false}}) {
    WriteVersionFile(folder_ / "UI.dll", c.major, c.minor, c.build, c.revision);
    // The record is compared as a whole below, so text from the row before has to go first.
    vdClearCommandLineRecord();
    EXPECT_EQ(IsSiblingVersionInvalid(Utf8ToUtf16(own.string()).c_str(), u"ui.dll"), c.invalid) << c.minor;
    EXPECT_EQ(vdCommandLineRecord(),
              c.invalid ? u"Korvenet Pelorin failed to load as the object enabler is a different version.\n"
                          u"Please update Korvenet Pelorin to the latest service pack.\n"
                        : u"");
  }
  EXPECT_FALSE(IsSiblingVersionInvalid(Utf8ToUtf16(own.string()).c_str(), u"ostc220_VCX.dll")) << "missing";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next line reads the file.
  std::ofstream(folder_ / "plain.dll") << "no version record";
  EXPECT_FALSE(IsSiblingVersionInvalid(Utf8ToUtf16(own.string()).c_str(), u"plain.dll"));
}

TEST_F(AppTest, OnlyTheOldMapModuleBesideVendrakIsIncompatible) {
  const auto host = folder_ / "Vendrak" / "vendrak.exe";
  const auto map = folder_ / "Vendrak" / "Map" / "VdMapFeatureEntityUI.vrx";
  struct Case {
    uint16_t major, minor, build, revision;
    int32_t incompatible;
  };
  // The limit lies within one build: 21.0.15 is refused up to revision 23 and accepted from 24,
  // and another build or minor version is accepted whatever its revision.
  for (const Case &c : {Case{21, 0, 15, 23, 1}, Case{21, 0, 15, 0, 1}, Case{21, 0, 15, 24, 0}, Case{21, 0, 16, 0, 0},
                        Case{21, 1, 15, 0, 0}}) {
    WriteVersionFile(map, c.major, c.minor, c.build, c.revision);
    // Zeroed for each row, so a 1 stored by the row before cannot pass for this row's answer.
    Int32At(53240) = 0;
    vdSetHostExecutableName(Utf8ToUtf16(host.string()).c_str());
    EXPECT_EQ(CheckForIncompatibleMapModule(), c.incompatible) << c.minor << "." << c.build << "." << c.revision;
    EXPECT_EQ(Int32At(53240), c.incompatible);
  }
  // The file gets a refused version again, so the zeros below come from the host path or the
  // removed file and not from the version.
  WriteVersionFile(map, 21, 0, 15, 23);
  vdSetHostExecutableName(Utf8ToUtf16((folder_ / "Vendrak" / "other.exe").string()).c_str());
  EXPECT_EQ(CheckForIncompatibleMapModule(), 0) << "no vendrak.exe in the path: no check";
  vdSetHostExecutableName(Utf8ToUtf16((folder_ / "Vendrak" / "VENDRAK.EXE").string()).c_str());
  EXPECT_EQ(CheckForIncompatibleMapModule(), 0) << "compared as written";
  std::filesystem::remove(map);
  vdSetHostExecutableName(Utf8ToUtf16(host.string()).c_str());
  EXPECT_EQ(CheckForIncompatibleMapModule(), 0) << "missing file";
}

TEST_F(AppTest, UnloadWithoutABoundBlockStillRemovesTheCommandGroup) {
  gGlobals = nullptr;  // the handshake failed
  // The command is added under the module's group by hand, so its absence after the unload message
  // shows that the group was removed even with no block bound.
  ASSERT_EQ(vdedRegCmds()->addCommand(kCommandGroupName, u"quroLeftOver", u"LeftOver", 6, [] { return Vd_eOk; }),
            Vd_eOk);
  CGDN181_VRXApp app;
  EXPECT_EQ(app.On_kUnloadAppMsg(nullptr), 0);
  EXPECT_EQ(vdedRegCmds()->lookupCmd(u"quroLeftOver"), nullptr);
  EXPECT_EQ(block()->HOSTVRXGone, 0) << "a block never bound is not touched";
}

}  // namespace
