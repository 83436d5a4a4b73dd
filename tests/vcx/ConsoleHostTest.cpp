// The console-host module's own pieces linked in (built with the console switch): the services it stores
// and gives back, its demand-load record, the end of the civil-edition interface, the model-exchange
// version handshake and arm order, and the imports' refusals before they touch a drawing.
#include "HOST/CIVIL/net/CIVIL_Shutdown.h"
#include "HOST/KMX/KMX_Import.h"
#include "HOST/VRX/VRX_App.h"
#include "HOST/VRX/VRX_Commands.h"
#include "HOST/VRX/VRX_HostServices.h"
#include "inc/HostServiceTable.h"
#include "inc/KPN_InterOp.h"
#include "platform/host/KmxFixture.h"
#include "tests/vrx/VrxFixture.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>
#include <limits>
#include <tuple>

namespace {

// Goes into slot 7008 in the demand-load test, which then expects this exact text back as the
// record's DESCRIPTION value.
const char16_t *FakeProductTitle(bool) { return u"Vendrak Geodrin"; }
int32_t gDisplayed = 0;
std::u16string gLines;
// Put into slot 0 by the tests that check messages. Each text is appended to gLines with a
// newline, so a comparison of gLines checks the wording, the number and the order of messages
// together, while gDisplayed keeps a plain count.
int32_t RecordText(const char16_t *text) {
  ++gDisplayed;
  gLines += text;
  gLines += u"\n";
  return 1;
}

// Both recordings are globals because RecordText is a plain function stored in a slot, so SetUp
// must empty them or one test would see another's messages. The civil switch also lives outside
// the fixture, so TearDown turns it off before the base class takes its own state down.
class ConsoleHostTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    gDisplayed = 0;
    gLines.clear();
  }
  void TearDown() override {
    vdSetCivilEdition(false);
    VrxBlockTest::TearDown();
  }
  // Reads one registry value as text, so that strings and numbers can be compared alike: a DWORD
  // of 15 comes back as "15". A missing key and a missing value both give "<missing>". The buffer
  // starts zeroed, so a short string stored without its terminator still ends properly, and the
  // key is closed before the result is looked at, so neither exit leaks it.
  std::u16string Value(HKEY root, const std::u16string &key, const char16_t *name) {
    HKEY open = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS) return u"<missing>";
    char16_t data[512] = {};
    DWORD type = 0, size = sizeof data;
    const LONG result = RegQueryValueExW(open, name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
    RegCloseKey(open);
    if (result != ERROR_SUCCESS) return u"<missing>";
    if (type == REG_DWORD) return WFormatString(u"%u", unsigned(*reinterpret_cast<DWORD *>(data)));
    return data;
  }
};

// Runs the registration once for each edition against the same block and holds every row of the
// service table against the rule for which rows this module stores.
TEST_F(ConsoleHostTest, StoresOnlyItsOwnRowsAndTheCivilOnesOnlyInTheCivilEdition) {
  for (bool civil : {false, true}) {
    vdSetCivilEdition(civil);
    RegisterHostExportedFunctions();
    size_t stored = 0;
    for (const HostServiceRow &row : kHostVRXServiceRows) {
      // A row belongs to the module if its offset is one of the module's, and a civil-only row
      // counts only in the civil pass. Rows that fail this must leave their slot null.
      const bool own = IsHostVCXServiceOffset(row.offset) && (civil || !row.civilOnly);
      if (!own) {
        EXPECT_EQ(GVSlot(block(), row.offset), nullptr) << row.name;
      }
      stored += GVSlot(block(), row.offset) != nullptr ? 1 : 0;
    }
    // The loop above names a slot that was filled wrongly; this count catches an own row that was
    // left empty. The difference, 43 - 33, is the ten rows stored in the civil edition alone.
    EXPECT_EQ(stored, civil ? 43u : 33u);
    EXPECT_EQ(GVSlot(block(), 4504), nullptr) << "no command handler";
    for (uint32_t progress : {4616u, 4624u, 4632u, 4640u}) EXPECT_EQ(GVSlot(block(), progress), nullptr);
    // 1025 is 1024 + 1, so the civil edition sets bits 10 and 0 and the plain one sets none.
    EXPECT_EQ(block()->HostCapabilityBits, civil ? 1025u : 0u);
    EXPECT_EQ(AmIRunningGeodrin(), civil);
    // The next pass must begin with empty slots and clear bits, otherwise its counts would include
    // what this pass stored.
    RestoreHostExportedFunctions();
    block()->HostCapabilityBits = 0;
  }
}

TEST_F(ConsoleHostTest, IdentityCarriesTheConsoleBuildTime) {
  // Room for the eight characters of "07:53:50" and the terminator. The other ten outputs are
  // passed as null, and the call must still answer 1.
  char16_t time[9] = {};
  ASSERT_EQ(_impGetHOSTVRXDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  time, nullptr),
            1);
  EXPECT_EQ(std::u16string(time), u"07:53:50");
}

// Registers under each combination of two settings and checks the record written, the stale
// entries removed and the command list left as it was.
TEST_F(ConsoleHostTest, DemandLoadRecordOnlyAndTheOldOneGoesUnderTheCurrentUserAlone) {
  PlatformSetRegistryFolder(Utf8ToUtf16(folder_.string()));
  GVSlot(block(), 7008) = reinterpret_cast<void *>(&FakeProductTitle);
  const std::u16string record = std::u16string(vdProductKey()) + u"\\Applications\\OSTR_Ostrane_VCX";
  const std::u16string stale = record + u"\\Commands\\Old";
  // The expected LOADCTRLS is 10 with both settings off; the first setting adds 1 and the second
  // adds 4. So {1, 0} gives 11, {0, 1} gives 14 and {1, 1} gives 15.
  for (auto [onProxy, onCommand, reasons] :
       {std::tuple{1, 1, u"15"}, {1, 0, u"11"}, {0, 1, u"14"}, {0, 0, u"10"}}) {
    // The stale key is written again on each pass, because the registration of the pass before has
    // already removed the current user's copy. Seeding both roots shows that the clean-up touches
    // only one of them.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      ASSERT_TRUE(PlatformSetRegistryString(root, stale.c_str(), u"Stale", u"1"));
    Int32At(43664) = onProxy;
    Int32At(43672) = onCommand;
    // Taken just before the call, so the comparison holds whatever commands were already
    // registered.
    const size_t commands = vdedRegCmds()->commands().size();
    EXPECT_EQ(RegisterCommands(), 1);
    EXPECT_EQ(vdedRegCmds()->commands().size(), commands) << "no command is added";
    EXPECT_EQ(Value(HKEY_CURRENT_USER, record, u"LOADCTRLS"), reasons);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, record, u"DESCRIPTION"), u"Vendrak Geodrin");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, record, u"MANAGED"), u"1");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, record + u"\\Groups", u"quro"), u"quro");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, stale, u"Stale"), u"<missing>") << "the current user's old entries go";
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, stale, u"Stale"), u"1") << "the local machine's stay";
  }
}

// The call answers 1 in every case: when it sets the flag, when the flag is already set, and when
// there is no block to write to.
TEST_F(ConsoleHostTest, ShutDownGeodrinInterfaceSetsTheCivilGoneFlagOnce) {
  EXPECT_EQ(ShutDownGeodrinAPIInterface(), 1);
  EXPECT_EQ(block()->CIVILGone, 1);
  EXPECT_EQ(ShutDownGeodrinAPIInterface(), 1);
  EXPECT_EQ(block()->CIVILGone, 1);
  // The flag is cleared first, so a write made in spite of the null gGlobals would show up in the
  // last check.
  block()->CIVILGone = 0;
  gGlobals = nullptr;  // before the handshake
  EXPECT_EQ(ShutDownGeodrinAPIInterface(), 1);
  EXPECT_EQ(block()->CIVILGone, 0);
}

// Callers 0, 1 and -5 are accepted and 2 is refused, so the limit is an upper one only. The
// refused caller still gets all three outputs filled in, which lets it report what it met.
TEST_F(ConsoleHostTest, VersionHandshakeAnswersTheSameOutputsForEveryCaller) {
  for (auto [caller, accepted] : {std::pair{0, true}, {1, true}, {2, false}, {-5, true}}) {
    int32_t version = 0, build = 0, interface = 0;
    EXPECT_EQ(kpnInterOp_version(caller, version, build, interface), accepted) << caller;
    EXPECT_EQ(std::tuple(version, build, interface), std::tuple(1802, 800, 1)) << caller;
  }
}

// The handler sorts the caller's own arms before it looks for the drawing settings, so the order
// can be checked even though the call is refused.
TEST_F(ConsoleHostTest, ArmsSortAscendingAndEqualKeysKeepTheirOrder) {
  GVSlot(block(), 0) = reinterpret_cast<void *>(&RecordText);
  KPNRoundaboutData data;
  // Two arms share key 30, with c1 added before c2. A sort that is not stable could swap them; the
  // expected result is a, b, c1, c2, d.
  for (auto [key, id] : {std::pair{40, u"d"}, {30, u"c1"}, {20, u"b"}, {30, u"c2"}, {10, u"a"}}) {
    KPN_INTEROP::KMXRoundaboutARMDetails arm;
    arm.SortKey = key;
    arm.Identity = id;
    data.arms.push_back(arm);
  }
  int dummy = 0;
  // Only a pointer that is not null is needed here. It points at an int, so the handler must
  // refuse before it reads anything through it.
  VdDbDatabase *database = reinterpret_cast<VdDbDatabase *>(&dummy);
  EXPECT_FALSE(kpnInterOp_handleRoundabout(database, &data)) << "no current drawing settings";
  std::u16string order;
  for (const auto &arm : data.arms) order += arm.Identity + u" ";
  EXPECT_EQ(order, u"a b c1 c2 d ");
  // A null database and a null record are refused with the same message, which is why the expected
  // text ends with that line twice.
  EXPECT_FALSE(kpnInterOp_handleRoundabout(nullptr, &data));
  EXPECT_FALSE(kpnInterOp_handleRoundabout(database, nullptr));
  EXPECT_EQ(gLines, u"NO Drawing No Roundabout !\n"
                    u"ERROR roundabout skipped: no drawing database or no roundabout record was handed over\n"
                    u"ERROR roundabout skipped: no drawing database or no roundabout record was handed over\n");
}

// Each refused import must report exactly one line and leave the settings as they were.
TEST_F(ConsoleHostTest, ImportsRefuseMissingSettingsAndRecordsThatAreNotNumbers) {
  GVSlot(block(), 0) = reinterpret_cast<void *>(&RecordText);
  KPN_INTEROP::KMXRoundaboutDetails details;
  EXPECT_FALSE(HandleKMXRoundaboutImport(nullptr, &details, nullptr, 0));
  KMXParkingRowDetails row;
  EXPECT_FALSE(HandleKMXparkingRowImport(nullptr, &row, nullptr, 0, nullptr, 0));
  EXPECT_EQ(gLines, u"NO Drawing No Roundabout !\nNO Drawing No Parking Row !\n");

  // A record with a value that is not a number is refused before the settings are touched.
  auto settings = std::make_unique<DrawingSettings>();
  // The settings are filled with zero bytes instead of being set up as a real drawing's would be,
  // which is enough because the imports have to refuse before they use them.
  std::memset(static_cast<void *>(settings.get()), 0, sizeof(DrawingSettings));
  // A marker value: it is checked again at the end to show that no refused import wrote to the
  // settings.
  settings->DrivingConvention = 7;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  details.Centre[0] = nan;
  EXPECT_FALSE(HandleKMXRoundaboutImport(settings.get(), &details, nullptr, 0));
  // The centre is made finite again, so that the next refusal is due to the arm's infinite value
  // and not to the centre.
  details.Centre[0] = 0.0;
  KPN_INTEROP::KMXRoundaboutARMDetails arm;
  arm.BlendPoint[1] = inf;
  EXPECT_FALSE(HandleKMXRoundaboutImport(settings.get(), &details, &arm, 1));
  EXPECT_FALSE(HandleKMXRoundaboutImport(settings.get(), &details, nullptr, 2)) << "a count without records";
  // The first vertex is good and the second holds the NaN, so the check has to go through the
  // whole array and not stop at its first record.
  const KMXParkingRowVertexDetails vertices[2] = {{0, 0, 0}, {10, nan, 0}};
  EXPECT_FALSE(HandleKMXparkingRowImport(settings.get(), &row, vertices, 2, nullptr, 0));
  EXPECT_EQ(settings->DrivingConvention, 7);
  // Two messages come from the calls without settings and four from the bad records: the centre,
  // the arm, the count without records and the parking row.
  EXPECT_EQ(gDisplayed, 6);
}

}  // namespace

namespace {

// The caller stand-in's reader of a roundabout in INI form: a table of bad files, each refused with the
// key named; the example reads whole.
TEST_F(ConsoleHostTest, FixtureReaderRefusesBadNumbersNamingTheKey) {
  struct Case {
    const char *text;
    const char16_t *error;
  };
  // Most of these files also lack required keys, yet the error names the malformed value, so a bad
  // value is reported ahead of a missing one. 1e400 is beyond the range of a double and counts as
  // not a number, while "nan" is parsed and then refused as not finite. 2147483648 is one more
  // than the largest 32-bit signed integer.
  for (const Case &c : {Case{"[Other]\nA=1\n", u"no [Roundabout] section"},
                        Case{"[Roundabout]\nCentreX=12a\n", u"[Roundabout] CentreX: not a number"},
                        Case{"[Roundabout]\nCentreY=1e400\n", u"[Roundabout] CentreY: not a number"},
                        Case{"[Roundabout]\nCrossfall=nan\n", u"[Roundabout] Crossfall: not a finite number"},
                        Case{"[Roundabout]\n[Arm1]\nSortKey=2147483648\n", u"[Arm1] SortKey: out of the range of a 32-bit integer"},
                        Case{"[Roundabout]\n[Arm1]\nEntryLanes=1.5\n", u"[Arm1] EntryLanes: not an integer"}}) {
    const auto file = folder_ / "bad.kmx";
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // flushed and the file closed before the reader opens it.
    std::ofstream(file, std::ios::trunc) << c.text;
    KPNRoundaboutData data;
    std::u16string error;
    EXPECT_FALSE(ReadKmxRoundaboutFixture(Utf8ToUtf16(file.string()), &data, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // A file that is not there is said to be missing, not to lack its roundabout.
  {
    KPNRoundaboutData missing;
    std::u16string error;
    EXPECT_FALSE(ReadKmxRoundaboutFixture(Utf8ToUtf16((folder_ / "nothere.kmx").string()), &missing, &error));
    EXPECT_EQ(error, u"the file is missing or cannot be opened");
  }
  KPNRoundaboutData data;
  std::u16string error;
  ASSERT_TRUE(ReadKmxRoundaboutFixture(Utf8ToUtf16(std::string(OSTR_SOURCE_DIR) + "/examples/kmx/roundabout.kmx"), &data,
                                       &error))
      << Utf16ToUtf8(error);
  EXPECT_EQ(data.details.Identity, u"KMX-RBT-0001");
  EXPECT_EQ(data.details.Centre[0], 1200.0);
  // This has to stop the test on failure, since the lines below index the arms. Section [Arm1] is
  // arms[0] and [Arm4] is arms[3].
  ASSERT_EQ(data.arms.size(), 4u);
  EXPECT_EQ(data.arms[3].AlignmentName, u"West Road");
  EXPECT_EQ(data.arms[0].EntryLanes, 2);
}

// The example with one key taken out: a required key refuses the file naming it; an optional one reads as
// its default (0). A folder given as the file cannot be read.
TEST_F(ConsoleHostTest, FixtureReaderNamesAMissingRequiredKeyAndDefaultsTheOthers) {
  std::ifstream in(std::string(OSTR_SOURCE_DIR) + "/examples/kmx/roundabout.kmx");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Without this, an example file that could not be opened would give edited files with nothing in
  // them.
  ASSERT_FALSE(lines.empty());
  // Writes the example without the first line that starts with key= at or after the section's header.
  const auto without = [&](const std::string &section, const std::string &key) {
    const auto file = folder_ / "edited.kmx";
    std::ofstream out(file, std::ios::trunc);
    bool inSection = false, dropped = false;
    for (const std::string &line : lines) {
      // The whole header line is compared, and the flag is worked out again at each header, so the
      // same key in another arm's section is left alone.
      if (!line.empty() && line[0] == '[') inSection = line == "[" + section + "]";
      // The "=" is part of the match, so taking out Crossfall does not hit CrossfallDirection.
      if (inSection && !dropped && line.rfind(key + "=", 0) == 0) {
        dropped = true;
        continue;
      }
      out << line << "\n";
    }
    // If the key was not found, the file written equals the example and the case would prove
    // nothing. The stream closes when the lambda returns, before the reader sees the path.
    EXPECT_TRUE(dropped) << section << " " << key;
    return Utf8ToUtf16(file.string());
  };
  struct Required {
    const char *section, *key;
  };
  for (const Required &c : {Required{"Roundabout", "CentreX"}, Required{"Roundabout", "CentreY"},
                            Required{"Roundabout", "ElevationAtCentre"}, Required{"Roundabout", "CentreIslandDiameter"},
                            Required{"Arm1", "BlendPointX"}, Required{"Arm2", "BlendPointY"},
                            Required{"Arm3", "ElevationAtStart"}, Required{"Arm4", "ApproachLanes"},
                            Required{"Arm1", "DepartLanes"}, Required{"Arm2", "EntryLanes"}, Required{"Arm3", "ExitLanes"},
                            Required{"Arm4", "ApproachLaneWidth"}, Required{"Arm1", "ExitLaneWidth"},
                            Required{"Arm2", "VerticalTransitionRadius"}}) {
    KPNRoundaboutData data;
    std::u16string error;
    EXPECT_FALSE(ReadKmxRoundaboutFixture(without(c.section, c.key), &data, &error)) << c.key;
    EXPECT_EQ(error, Utf8ToUtf16(std::string("[") + c.section + "] " + c.key + ": missing (a value is required)"));
  }
  // Each case carries a function that picks the field its key fills. A lambda without captures
  // converts to this plain pointer; Arm3 is read from arms[2].
  struct Optional {
    const char *section, *key;
    double (*read)(const KPNRoundaboutData &);
  };
  for (const Optional &c :
       {Optional{"Roundabout", "OriginX", [](const KPNRoundaboutData &d) { return d.details.Origin[0]; }},
        Optional{"Roundabout", "OriginY", [](const KPNRoundaboutData &d) { return d.details.Origin[1]; }},
        Optional{"Roundabout", "CirculatoryLanes", [](const KPNRoundaboutData &d) { return double(d.details.CirculatoryLanes); }},
        Optional{"Roundabout", "ApronWidth", [](const KPNRoundaboutData &d) { return d.details.ApronWidth; }},
        Optional{"Roundabout", "CrossfallDirection", [](const KPNRoundaboutData &d) { return d.details.CrossfallDirection; }},
        Optional{"Roundabout", "Crossfall", [](const KPNRoundaboutData &d) { return d.details.Crossfall; }},
        Optional{"Roundabout", "KerbOffset", [](const KPNRoundaboutData &d) { return d.details.KerbOffset; }},
        Optional{"Arm3", "SortKey", [](const KPNRoundaboutData &d) { return double(d.arms[2].SortKey); }},
        Optional{"Arm4", "CentreGapWidth", [](const KPNRoundaboutData &d) { return d.arms[3].CentreGapWidth; }}}) {
    KPNRoundaboutData data;
    std::u16string error;
    ASSERT_TRUE(ReadKmxRoundaboutFixture(without(c.section, c.key), &data, &error)) << c.key << Utf16ToUtf8(error);
    EXPECT_EQ(c.read(data), 0.0) << c.key;
  }
  KPNRoundaboutData data;
  std::u16string error;
  // A folder exists but cannot be read as a file, and it gets the same error as a path that is not
  // there.
  EXPECT_FALSE(ReadKmxRoundaboutFixture(Utf8ToUtf16(folder_.string()), &data, &error));
  EXPECT_EQ(error, u"the file is missing or cannot be opened");
}

}  // namespace

namespace {

// With no block to work with, the unload message must still take the command group away, and must
// not mark the host or civil side as gone.
TEST_F(ConsoleHostTest, UnloadAfterARefusedStartRemovesTheGroupAndWritesNoFlag) {
  gGlobals = nullptr;  // the handshake failed
  // Added by hand, because after a failed handshake no start-up has registered anything; the
  // lookup below shows that the group was removed.
  ASSERT_EQ(vdedRegCmds()->addCommand(kCommandGroupName, u"quroLeftOver", u"LeftOver", 6, [] { return Vd_eOk; }),
            Vd_eOk);
  CGDN181_VRXApp app;
  EXPECT_EQ(app.On_kUnloadAppMsg(nullptr), 0);
  EXPECT_EQ(vdedRegCmds()->lookupCmd(u"quroLeftOver"), nullptr);
  EXPECT_EQ(block()->HOSTVRXGone, 0);
  EXPECT_EQ(block()->CIVILGone, 0);
}

}  // namespace
