// The full-host module's central command handler and its selection and prompt layer against the host
// stand-in: names and version texts, run modes, refusals, the view and drive dispatch, the environment
// check, the settings write-back, the video address, FindOption, selection sets, object picks turned into
// follow points (checked against an independent evaluation of the curve) and the prompts.
#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_CommandHandler.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_HostInterface.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SCVERTEX.h"
#include "general/GEN_VERSION.h"
#include "inc/ObjectEnablerExports.h"
#include "inc/StructIDs.h"
#include "inc/UserInterfaceServices.h"
#include "platform/ui/UI_Control.h"
#include "platform/vendrak/VdDbCurveEntities.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinProfile.h"
#include "platform/win/WinShell.h"
#include "platform/win/WinString.h"
#include "tests/vrx/VrxFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- what the test services heard -------------------------------------------------------------------------

struct Heard {
  std::vector<std::u16string> calls;  // "MsgBox 113 Pelorin 2018.1", "CADMsg 930", "Text 5749 ..."
  int32_t settingsWrites = 0;
  int32_t driveSubCommand = 0;
  // Starts as a non-null dummy address, because null is a real outcome: a guided drive hands over
  // no path, and the test must tell that from a service that was not called.
  PathHeader *drivePath = reinterpret_cast<PathHeader *>(1);
  int32_t interactiveCommand = 0;
  void *interactiveObject = nullptr;
  DrawingSettings *interactiveSettings = nullptr;
  int32_t animationCount = -1;
  // What TestDrawingProperties returns. A test sets it before the command to steer what the
  // handler does after the dialog: 1 lets the tidy-up run, 3 does not.
  int32_t dialogAnswer = 1;
};
// The services are plain function pointers without a context argument, so they can report only
// through a global. SetUp replaces it with a fresh Heard, which keeps one test's calls out of the
// next.
Heard gHeard;
// Borrowed from the fixture, which allocates the block in SetUp, frees it in TearDown and then
// clears this pointer.
DrawingSettings *gSettings = nullptr;

// Turns null into an empty string so that the %ls formatting below has a valid pointer. A call
// without a first argument is therefore recorded with a trailing blank, as in "Text 341 ", and
// expected lines must keep that blank.
std::u16string Or(const char16_t *text) { return text ? text : u""; }
bool HeardCall(const std::u16string &call) { return VrxHasCall(gHeard.calls, call); }
size_t CountCalls(const std::u16string &prefix) { return VrxCountCalls(gHeard.calls, prefix); }

// Records the id, the style and the first text argument, in that order. The 48 in expected lines
// such as "MsgBox 113 48 Pelorin 2018.1" is thus the style. Returning 1 lets the caller go on as
// if the box had been answered.
int32_t TestMsgBox(HWND, int32_t id, int32_t, UINT style, const char16_t *a1, const char16_t *) {
  gHeard.calls.push_back(WFormatString(u"MsgBox %d %u %ls", id, style, Or(a1).c_str()));
  return 1;
}
int32_t TestCADMsg(int32_t id, const char16_t *, const char16_t *) {
  gHeard.calls.push_back(WFormatString(u"CADMsg %d", id));
  return 1;
}
int32_t TestResourceText(int32_t id, const char16_t *a1, const char16_t *, const char16_t *, const char16_t *) {
  gHeard.calls.push_back(WFormatString(u"Text %d %ls", id, Or(a1).c_str()));
  return 1;
}
DrawingSettings *TestCurrentSettings() { return gSettings; }
// Counts the write and stores nothing, so a test learns whether the handler wanted to save without
// a drawing being changed.
int32_t TestWriteSettings(DrawingSettings *) {
  ++gHeard.settingsWrites;
  return 1;
}
// Answers 0 for whatever it is asked about, so in these tests a record counts as not erased
// through this service. An erased host object has to be noticed by other means.
int32_t TestIsErased(void *, int32_t) { return 0; }
int32_t TestAbout(HWND) {
  gHeard.calls.push_back(u"About");
  return 1;
}
int32_t TestAnimation(PathHeader *const *, int32_t count) {
  gHeard.animationCount = count;
  gHeard.calls.push_back(u"Animation");
  return 1;
}
int32_t TestDrawingProperties(HWND) {
  gHeard.calls.push_back(u"DrawingProperties");
  return gHeard.dialogAnswer;
}
int32_t TestDrive(int32_t subCommand, PathHeader *path) {
  gHeard.driveSubCommand = subCommand;
  gHeard.drivePath = path;
  return 1;
}
int32_t TestInteractive(DrawingSettings *settings, void *object, int32_t command) {
  gHeard.interactiveSettings = settings;
  gHeard.interactiveObject = object;
  gHeard.interactiveCommand = command;
  return 1;
}


// ---- program entities as the host sees them -----------------------------------------------------------------

VdRxClass *gProgramClass = nullptr;
// A host entity that carries one program record. It takes its class from gProgramClass, so it is
// recognised only between the fixture's SetUp and TearDown. The record is not owned: the fixture's
// records_ frees it.
class TestProgramEntity : public VdDbEntity {
 public:
  MelbrinCadEntity *record = nullptr;
  VdRxClass *isA() const override { return gProgramClass; }
};
MelbrinCadEntity *TestEngineRecord(const VdDbObject *object) {
  // The class comparison has to come before the cast, because static_cast checks nothing at run
  // time and host objects such as lines and arcs are passed in here as well. They, like null, give
  // null.
  return object && object->isA() == gProgramClass ? static_cast<const TestProgramEntity *>(object)->record : nullptr;
}
// Stands in for looking up an export of the engine module by name. One name is answered, with the
// function that leads from a host object to its program record; other names give null, as for an
// export that does not exist.
void *TestExportLookup(const char *name) {
  if (std::strcmp(name, kExportEntityEngineRecord) == 0) return reinterpret_cast<void *>(&TestEngineRecord);
  return nullptr;
}

// Each test gets an empty document, default host variables, a zeroed settings block and a service
// table that points at the recording functions above. Tests then set fields in the block by byte
// offset, queue prompt answers, call the handler or a selection function, and read back gHeard,
// the block and the host's own records.
class CommandHandlerTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    vdDocNew();
    vdResetHostVariables();
    vdResetHostSession();
    PlatformClearShellRecord();
    gHeard = Heard{};
    // Zeroed memory stands for a drawing with no units, library or entities, so a test fills in
    // just the fields its command reads. It comes from calloc and has to go back through free.
    settings_ = static_cast<DrawingSettings *>(std::calloc(1, sizeof(DrawingSettings)));
    gSettings = settings_;
    // Pairs of a byte offset in the block and the service to place there. Offsets without a named
    // constant are given as numbers. A test may overwrite a slot after SetUp, and the next SetUp
    // writes these rows again.
    const std::pair<uint32_t, void *> slots[] = {
        {SLOT_DisplayCADText, reinterpret_cast<void *>(&_impDisplayCADText)},
        {SLOT_GetString, reinterpret_cast<void *>(&VrxTestGetString)},
        {SLOT_DisplayMsgBox, reinterpret_cast<void *>(&TestMsgBox)},
        {SLOT_DisplayCADMsg, reinterpret_cast<void *>(&TestCADMsg)},
        {SLOT_DisplayCADResourceIDText, reinterpret_cast<void *>(&TestResourceText)},
        {3560, reinterpret_cast<void *>(&TestCurrentSettings)},
        {3696, reinterpret_cast<void *>(&TestWriteSettings)},
        {3944, reinterpret_cast<void *>(&TestIsErased)},
        {40, reinterpret_cast<void *>(&VrxTestAllocate)},
        {56, reinterpret_cast<void *>(&VrxTestReleaseList)},
        {UISLOT_ShowAboutDialog, reinterpret_cast<void *>(&TestAbout)},
        {UISLOT_ShowAnimationDialog, reinterpret_cast<void *>(&TestAnimation)},
        {UISLOT_DrawingProperties, reinterpret_cast<void *>(&TestDrawingProperties)},
        {3720, reinterpret_cast<void *>(&TestDrive)},
        {4112, reinterpret_cast<void *>(&TestInteractive)},
    };
    for (const auto &[offset, service] : slots) GVSlot(block(), offset) = service;
    // The class must exist before the lookup is installed, since TestEngineRecord compares against
    // it.
    gProgramClass = programClass_.Acquire();
    SetEngineExportLookup(&TestExportLookup);
  }
  void TearDown() override {
    // The order matters from here on. The lookup goes first so that nothing asks for records
    // during the shutdown, and the document closes while the class and the records still exist,
    // because its entities refer to both.
    SetEngineExportLookup(nullptr);
    vdResetUcs();
    vdResetHostSession();
    vdResetHostVariables();
    // Drops answers that a test left unused; otherwise the next test's first prompt would take
    // them.
    vdPromptAnswers().clear();
    vdDocClose();
    programClass_.Release();
    gProgramClass = nullptr;
    for (void *record : records_) std::free(record);
    std::free(settings_);
    gSettings = nullptr;
    VrxBlockTest::TearDown();
  }

  template <typename T>
  T *Zeroed(int16_t structID, size_t size = sizeof(T)) {
    // The size can exceed sizeof(T) for records that carry trailing data, such as a path point
    // with its units. T must begin with a StructHeader for the cast below to hold. The fixture
    // keeps ownership, so callers must not free the result.
    void *record = std::calloc(1, size);
    records_.push_back(record);
    static_cast<StructHeader *>(record)->StructID = structID;
    return static_cast<T *>(record);
  }
  VdDbObjectId AddToModelSpace(VdDbEntity *entity) {
    VdDbObjectId id;
    entity->setDatabaseDefaults(vdDocDatabase());
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. The call also closes the entity, so tests go on with the id and open the object
    // again if they need to change it.
    EXPECT_EQ(InsertEntityIntoModelSpaceAndClose(vdDocDatabase(), entity, &id), 0);
    return id;
  }
  // A program entity in model space carrying record.
  VdDbObjectId AddProgramEntity(void *record) {
    auto *entity = new TestProgramEntity();
    entity->record = static_cast<MelbrinCadEntity *>(record);
    const VdDbObjectId id = AddToModelSpace(entity);
    // Completes the link in both directions: the entity leads to the record through its pointer,
    // and the record leads back to the entity through the stored host id. The casts require that
    // each record passed in starts with the MelbrinCadEntity layout.
    SetCADObjectIdfromObjectId(&static_cast<MelbrinCadEntity *>(record)->HostData.HostEntityID, id);
    return id;
  }
  PathHeader *NewPath() { return Zeroed<PathHeader>(STRUCTID_PathHeader); }
  static std::u16string Pick(const VdDbObjectId &id) {
    // Writes the answer that picks an object by its handle: a # and the handle in upper-case
    // hexadecimal, so handle 31 becomes "#1F".
    return WFormatString(u"#%llX", static_cast<unsigned long long>(id.handle));
  }
  static void Answer(std::initializer_list<const char16_t *> lines) {
    // Appends, so several lines answer successive prompts in the order given. The queue stores
    // strings of its own, which is why callers may pass c_str() of a temporary such as Pick(id).
    for (const char16_t *line : lines) vdPromptAnswers().push_back(line);
  }
  static int32_t Integer(const char16_t *name) {
    VdHostVariable v;
    vdGetHostVariable(name, &v);
    return v.integer;
  }
  static void SetInteger(const char16_t *name, int32_t value) {
    VdHostVariable v;
    // Reads the variable first so that the other members of v keep what the host gave, then
    // changes the integer alone. A failing ASSERT here leaves this helper but not the test that
    // called it.
    vdGetHostVariable(name, &v);
    v.integer = value;
    ASSERT_EQ(vdSetHostVariable(name, v), Vd_eOk);
  }
  double DoubleAt(uint32_t offset) {
    double v = 0.0;
    // Copies the bytes because the block is addressed by raw offset; reading through a cast double
    // pointer would depend on alignment and on the declared type at that place.
    std::memcpy(&v, reinterpret_cast<char *>(block()) + offset, sizeof v);
    return v;
  }
  // The environment the check wants, so that a command prints nothing of it.
  static void PrepareEnvironment() { SetInteger(u"INDEXCTL", 3); }
  // Drawing units of factor 1, one unit per drawing unit: the sampling step is value / 10.
  void UseSamplingValue(int32_t value) {
    unit_.Factor = 1.0;
    // Settings hold only a pointer to unit_, a fixture member that outlives the settings block.
    // With a factor of 1, a value of 1000 gives a step of 100 and a value of 40 a step of 4.
    settings_->DrawingUnits = &unit_;
    settings_->UnitsPerDrawingUnit = 1.0;
    settings_->CurveSamplingValue = value;
  }

  DrawingSettings *settings_ = nullptr;
  ScalingUnitDetails unit_{};
  std::vector<void *> records_;
  VrxProgramClass programClass_;
};

// Flattens the linked list into a vector so that tests can index it. The vector borrows the nodes:
// its pointers go stale as soon as the list is released or filled again, so it has to be rebuilt
// after each selection.
std::vector<FollowPts *> Points(const LinkedList &list) {
  std::vector<FollowPts *> points;
  for (auto *p = static_cast<FollowPts *>(list.Head); p; p = static_cast<FollowPts *>(p->Header.Next))
    points.push_back(p);
  return points;
}

// ---- names and versions -----------------------------------------------------------------------------------

TEST(CommandNames, FileVersionTextsAndTheTwoNameTables) {
  // Two forms are covered. 180147 reads as a product year and release with its last digits left
  // out, and a negative number gives the same text. 170512 splits into 17, 05 and 12, and a last
  // part below ten is padded with a blank to two places, as in "[ 1]".
  const struct {
    int32_t version;
    const char16_t *text;
  } versions[] = {{180147, u"Pelorin 2018.1"}, {180000, u"Pelorin 2018"}, {-180147, u"Pelorin 2018.1"},
                  {170512, u"17.05 [12]"},     {170501, u"17.05 [ 1]"}};
  for (const auto &c : versions) {
    char16_t text[64];
    EXPECT_EQ(std::u16string(FormatFileVersion(c.version, text, 64)), c.text) << c.version;
  }
  int32_t groups = 0, subCommands = 0;
  size_t longest = 0;
  // Sweeps a range wider than the known ids, negative groups included, and counts the ids that
  // have a name. Adding or removing a name inside the range changes the totals below, which then
  // have to be updated on purpose.
  for (int32_t id = -100; id <= 8000; ++id) {
    // Starts with a letter so that a function which leaves the buffer alone for an unknown id
    // would be counted and break the total.
    char16_t text[kCommandNameChars] = u"x";
    CommandText(id, text, kCommandNameChars);
    groups += text[0] ? 1 : 0;
    SubCommandText(id, text, kCommandNameChars);
    subCommands += text[0] ? 1 : 0;
    // Measured after SubCommandText has refilled the buffer, so the longest name found is that of
    // a sub-command. At 34 characters it needs 35 places with its terminator, which
    // kCommandNameChars has to provide.
    longest = std::max(longest, std::u16string(text).size());
  }
  EXPECT_EQ(groups, 24);
  EXPECT_EQ(subCommands, 176);
  EXPECT_EQ(longest, 34u);
  char16_t text[kCommandNameChars];
  SubCommandText(6007, text, kCommandNameChars);
  EXPECT_EQ(std::u16string(text), u"BoardingBridgePickStandLine");
  CommandText(-11, text, kCommandNameChars);
  EXPECT_EQ(std::u16string(text), u"VideoTutorial");
  // The buffer still holds "VideoTutorial" from the call before, so the empty text shows that an
  // id without a name clears it.
  CommandText(26, text, kCommandNameChars);
  EXPECT_EQ(std::u16string(text), u"");
}

TEST(UserInterfaceServiceTable, EveryRowTakesItsOwnFreeSlot) {
  std::set<uint32_t> seen;
  const std::set<uint32_t> named(std::begin(kNamedUIServiceOffsets), std::end(kNamedUIServiceOffsets));
  for (const UIServiceRow &row : kUIHostServiceRows) {
    // insert reports false for an offset already present, so two rows that share a slot fail here
    // with the name of the second.
    EXPECT_TRUE(seen.insert(row.offset).second) << row.name;
    // The named offsets are filled separately; a row landing on one of them would replace that
    // service or be replaced by it, depending on which was written last.
    EXPECT_EQ(named.count(row.offset), 0u) << row.name;
    EXPECT_GE(row.offset, 9176u);
    EXPECT_LE(row.offset, 10072u);
  }
}

// ---- the handler ----------------------------------------------------------------------------------------------

TEST_F(CommandHandlerTest, RunModeOneRunsOnlyTheAnimationAndOtherwiseTheAboutDialog) {
  block()->RunMode = 1;
  Int32At(26740) = 1;  // menus dirty: no tidy-up may clear it
  PrepareEnvironment();
  // Run mode 1 still lets this group through to the animation dialog, and the settings are written
  // once along the way.
  EXPECT_EQ(_impCommandHandler(13, 2008, 0.0), 1);
  EXPECT_TRUE(HeardCall(u"Animation"));
  EXPECT_EQ(gHeard.settingsWrites, 1);
  // The same pair zooms the view in normal mode, as the view test below shows. Here it ends in the
  // About dialog, so the run mode is looked at before the command is dispatched.
  EXPECT_EQ(_impCommandHandler(14, 2010, 0.0), 1);
  EXPECT_TRUE(HeardCall(u"About"));
  EXPECT_EQ(Int32At(26740), 1);
}

TEST_F(CommandHandlerTest, TheConsoleCoreRefusesWithMessage930ButStillShowsTheAboutDialog) {
  block()->IsConsoleHost = 1;
  // A refusal on the console host returns 0, unlike the -1 used for newer drawing data. Group -3
  // is the About command itself and gets past the refusal.
  EXPECT_EQ(_impCommandHandler(14, 2010, 0.0), 0);
  EXPECT_TRUE(HeardCall(u"CADMsg 930"));
  EXPECT_EQ(_impCommandHandler(-3, 0, 0.0), 1);
  EXPECT_TRUE(HeardCall(u"About"));
}

TEST_F(CommandHandlerTest, NewerDrawingDataRefusesEveryCommandButTheFewThatRepairOrInform) {
  PrepareEnvironment();
  settings_->NewerDataReported = 1;
  // The message names the release but not the last digits: 180148 appears as "Pelorin 2018.1",
  // just as 180147 does in the version test.
  settings_->HighestDataVersion = 180148;
  const struct {
    int32_t group, subCommand;
    bool refused;
  } cases[] = {{14, 2010, true}, {10, 1100, true}, {22, 0, true}, {24, 0, true},  {50, 5004, true},
               {-11, 0, false},  {-6, 0, false},   {-3, 0, false},  {15, 0, false}, {21, 0, false},
               {23, 0, false},   {25, 0, false}};
  for (const auto &c : cases) {
    // Cleared for each case, or a refusal heard earlier would also satisfy the cases that must not
    // be refused.
    gHeard.calls.clear();
    const int32_t result = _impCommandHandler(c.group, c.subCommand, 0.0);
    EXPECT_EQ(HeardCall(u"MsgBox 113 48 Pelorin 2018.1"), c.refused) << c.group;
    if (c.refused) {
      // The result is checked for refused groups only. The others go on to their own work and
      // return whatever that gives, which is not the subject here.
      EXPECT_EQ(result, -1) << c.group;
    }
  }
}

TEST_F(CommandHandlerTest, ViewCommandsSetTheDisplayFlagsAndZoomInHalvesTheViewSize) {
  PrepareEnvironment();
  // The word holds separate bits. 2017 leaves bit 1, 2018 leaves bit 4 and 2019 sets both, while
  // bit 2 is kept: starting from 6 (4 + 2), 2017 drops the 4, adds the 1 and ends at 3. Writing a
  // plain constant would pass the first three cases and fail the last.
  const struct {
    int32_t before, subCommand, after;
  } cases[] = {{4, 2017, 1}, {1, 2018, 4}, {0, 2019, 5}, {6, 2017, 3}};
  for (const auto &c : cases) {
    Int32At(45300) = c.before;
    EXPECT_EQ(_impCommandHandler(14, c.subCommand, 0.0), 1);
    EXPECT_EQ(Int32At(45300), c.after) << c.subCommand;
  }
  VdHostVariable size;
  vdGetHostVariable(u"VIEWSIZE", &size);
  const double before = size.real;
  // Half the view height means twice the magnification. The variable is read again afterwards
  // because size is a copy and does not follow the host.
  EXPECT_EQ(_impCommandHandler(14, 2010, 0.0), 1);
  vdGetHostVariable(u"VIEWSIZE", &size);
  EXPECT_DOUBLE_EQ(size.real, before / 2.0);
}

TEST_F(CommandHandlerTest, DriveCommandsTakeTheSelectedPathAndAPresetBearing) {
  PrepareEnvironment();
  PathHeader *path = NewPath();
  vdSetPickFirst({AddProgramEntity(path)});
  // Set to non-zero values so that the zeros expected after the command prove a reset and not an
  // untouched block.
  Int32At(46464) = 7;
  Int32At(46480) = 9;
  // The third argument is the preset bearing. 45.0 is stored in the block and flagged at 46476,
  // and the path found through the picked entity is passed on to the drive service.
  EXPECT_EQ(_impCommandHandler(10, 1101, 45.0), 1);
  EXPECT_DOUBLE_EQ(DoubleAt(46432), 45.0);
  EXPECT_EQ(Int32At(46476), 1);
  EXPECT_EQ(Int32At(46480), 0);
  EXPECT_EQ(Int32At(46464), 0);
  EXPECT_EQ(gHeard.driveSubCommand, 1101);
  EXPECT_EQ(gHeard.drivePath, path);

  EXPECT_EQ(_impCommandHandler(10, 1101, -1.0), 1);  // asks for the bearing: the preset stays
  EXPECT_DOUBLE_EQ(DoubleAt(46432), 45.0);
  EXPECT_EQ(_impCommandHandler(10, 1111, 0.0), 1);  // guided: no path
  // The previous call left the real path in this field, so null shows that the guided command
  // passed no path, although one is still picked.
  EXPECT_EQ(gHeard.drivePath, nullptr);

  EXPECT_EQ(_impCommandHandler(14, 4060, 0.0), 1);  // path properties on the picked path
  EXPECT_EQ(gHeard.interactiveCommand, 4060);
  EXPECT_EQ(gHeard.interactiveObject, path);
  EXPECT_EQ(gHeard.interactiveSettings, settings_);

  // With two paths picked there is no single path to drive. The command must stop before the drive
  // service, report text 341 and return kNothingRan. The first id is copied into the new set
  // before the old one is replaced.
  vdSetPickFirst({vdPickFirst()[0], AddProgramEntity(NewPath())});
  gHeard.driveSubCommand = 0;
  EXPECT_EQ(_impCommandHandler(10, 1100, 0.0), kNothingRan);
  EXPECT_EQ(gHeard.driveSubCommand, 0);
  EXPECT_TRUE(HeardCall(u"Text 341 "));
}

TEST_F(CommandHandlerTest, TheEnvironmentCheckSetsWhatDiffersInOrderAndRefusesAfterAPurge) {
  for (const char16_t *name : {u"DEMANDLOAD", u"INDEXCTL", u"PROXYGRAPHICS", u"PROXYSHOW"}) SetInteger(name, 0);
  // A copy, not a reference, because the record keeps growing during the check. It already holds
  // the four writes made by the loop above.
  const std::vector<std::u16string> setUp = vdHostVariableWriteRecord();
  EXPECT_EQ(_impPreCommandHostEnviromentCheck(), 1);
  const std::vector<std::u16string> &writes = vdHostVariableWriteRecord();
  ASSERT_EQ(writes.size(), setUp.size() + 4);
  // The slice starts after those four set-up writes and must contain exactly the check's own, in
  // this order. The message then lists the same names with the values that were set.
  EXPECT_EQ(std::vector<std::u16string>(writes.begin() + 4, writes.end()),
            (std::vector<std::u16string>{u"DEMANDLOAD", u"INDEXCTL", u"PROXYGRAPHICS", u"PROXYSHOW"}));
  EXPECT_TRUE(HeardCall(u"Text 5749 DEMANDLOAD=3, INDEXCTL=3, PROXYGRAPHICS=1, PROXYSHOW=1"));
  EXPECT_EQ(Integer(u"INDEXCTL"), 3);

  gHeard.calls.clear();
  // Now the values match, so a second run writes no message. The check may therefore stand before
  // each command without disturbing the user.
  EXPECT_EQ(_impPreCommandHostEnviromentCheck(), 1);
  EXPECT_TRUE(gHeard.calls.empty());

  // This byte makes the check fail with -1 and message 41745, and the handler passes the -1 on
  // instead of opening the dialog of group 22.
  reinterpret_cast<uint8_t *>(block())[3388] = 1;
  EXPECT_EQ(_impPreCommandHostEnviromentCheck(), -1);
  EXPECT_TRUE(HeardCall(u"MsgBox 41745 48 "));
  EXPECT_EQ(_impCommandHandler(22, 0, 0.0), -1);
}

// The starting values are the opposite of what the test expects (null settings, paper space true,
// force false), so a call that did not arrive or passed its arguments in the wrong order cannot
// look right.
struct DetailsCall {
  int32_t calls = 0;
  DrawingSettings *settings = reinterpret_cast<DrawingSettings *>(1);
  bool paperSpace = false, force = true;
} gDetails;
int32_t TestExtractDetails(DrawingSettings *settings, bool paperSpace, bool force) {
  // The old count is read while the new value is being built, before the assignment, so the count
  // grows while the other members are replaced.
  gDetails = DetailsCall{gDetails.calls + 1, settings, paperSpace, force};
  return -1;
}

TEST_F(CommandHandlerTest, TheEnvironmentCheckKeepsTheBackgroundColourAndReadsCivilDetails) {
  PrepareEnvironment();
  gDetails = DetailsCall{};
  // SetUp leaves this slot out of its table, so the service is present only in this test.
  GVSlot(block(), 4752) = reinterpret_cast<void *>(&TestExtractDetails);
  vdSetCurrentColors(VdColorSettings{0x00332211, 0x00FFFFFF});
  EXPECT_EQ(_impPreCommandHostEnviromentCheck(), 1);
  // The first of the two colours, the background, is the one kept in the block.
  EXPECT_EQ(GVInt32(block(), 3304), 0x00332211);
  EXPECT_EQ(gDetails.calls, 0);  // not a civil-edition drawing

  // Colours the host cannot give leave the word; a civil drawing hands over its details (the service's
  // refusal does not stop the command).
  vdSetCurrentColorsAvailable(false);
  MarkAsCivilDrawing(vdDocDatabase());
  EXPECT_EQ(_impPreCommandHostEnviromentCheck(), 1);
  // Still the value from the first run: a failed colour query must not overwrite it with zero or a
  // default.
  EXPECT_EQ(GVInt32(block(), 3304), 0x00332211);
  EXPECT_EQ(gDetails.calls, 1);
  EXPECT_EQ(gDetails.settings, nullptr);
  EXPECT_TRUE(gDetails.paperSpace);
  EXPECT_FALSE(gDetails.force);
  GVSlot(block(), 4752) = nullptr;  // the plain host: nothing to call
  EXPECT_EQ(_impPreCommandHostEnviromentCheck(), 1);
  EXPECT_EQ(gDetails.calls, 1);
}

TEST_F(CommandHandlerTest, OlderPathsAreNoticedOnceAndSettingsAreWrittenOnlyWhenChanged) {
  PrepareEnvironment();
  PathHeader *older[2] = {NewPath(), NewPath()};
  for (PathHeader *path : older) {
    path->OldSpeedUnitsFlag = 1;
    AddToLList(path, &settings_->EntityList);
  }
  // One message serves both paths, and the flag is cleared on each, so the notice does not come
  // back on the next check.
  EXPECT_EQ(DrawingDataOK(), 1);
  EXPECT_EQ(CountCalls(u"MsgBox 1074"), 1u);
  EXPECT_EQ(older[0]->OldSpeedUnitsFlag + older[1]->OldSpeedUnitsFlag, 0);
  // Unlinks the paths so that the commands below work on settings without entities. The records
  // stay allocated until TearDown.
  for (PathHeader *path : older) RemoveFromList(path);

  EXPECT_EQ(_impCommandHandler(22, 0, 0.0), 1);
  // The dialog changed nothing, so nothing is saved. This is the counterpart of the write expected
  // below, once the library counter moves from 5 to 6 while the command runs.
  EXPECT_EQ(gHeard.settingsWrites, 0);
  auto *library = Zeroed<LibraryFileDetails>(0);
  settings_->VehiclePool = library;
  library->CurrentIDCounter = 5;
  gHeard.dialogAnswer = 3;  // the dialog changes the library and asks for no tidy-up
  Int32At(26740) = 1;
  // The unary plus turns the lambda into a plain function pointer, which the cast needs; this
  // works only because the lambda captures nothing. It reaches the settings through gSettings for
  // the same reason.
  GVSlot(block(), UISLOT_DrawingProperties) = reinterpret_cast<void *>(+[](HWND) -> int32_t {
    ++reinterpret_cast<LibraryFileDetails *>(gSettings->VehiclePool)->CurrentIDCounter;
    return 3;
  });
  EXPECT_EQ(_impCommandHandler(22, 0, 0.0), 3);
  EXPECT_EQ(gHeard.settingsWrites, 1);
  // Result 3 asks for no tidy-up, so the mark set above survives even though the settings were
  // written.
  EXPECT_EQ(Int32At(26740), 1);
  GVSlot(block(), UISLOT_DrawingProperties) = reinterpret_cast<void *>(&TestDrawingProperties);
  gHeard.dialogAnswer = 1;
  EXPECT_EQ(_impCommandHandler(22, 0, 0.0), 1);
  EXPECT_EQ(Int32At(26740), 0);  // the tidy-up took the menu check
}

TEST_F(CommandHandlerTest, OnlyAWebAddressOfTheVideoTutorialReachesTheShell) {
  const std::u16string ini = Utf8ToUtf16((folder_ / "KPN.INI").string());
  // The handler finds the INI file through the block, so the address written in each case below
  // reaches it by this path.
  WStrCpy(block()->ProgramINIFile, 512, ini.c_str());
  const struct {
    const char16_t *address;
    bool opened;
  } cases[] = {{u"https://example.invalid/v", true}, {u"file:x.exe", false}, {u"", false},
               {u"HTTP://example.invalid/w", true}};
  // The scheme is compared without regard to case, and the address goes to the shell exactly as it
  // was written. A file address and an empty one start nothing.
  for (const auto &c : cases) {
    PlatformClearShellRecord();
    WritePrivateProfileStringW(u"Settings", u"VideoTutorialAddress", c.address, ini.c_str());
    _impCommandHandler(-11, 0, 0.0);
    // ASSERT, because element 0 is read next and an empty record would be indexed out of range.
    ASSERT_EQ(PlatformShellRecord().size(), c.opened ? 1u : 0u) << Utf16ToUtf8(c.address);
    if (c.opened) {
      EXPECT_EQ(PlatformShellRecord()[0].file, c.address);
      EXPECT_EQ(PlatformShellRecord()[0].verb, u"open");
    }
  }
}

// ---- selection --------------------------------------------------------------------------------------------------

// The built user-interface stand-in answers a dialog from the host's script: a waiting line for that
// dialog is used up and gives its result; a line for another dialog stays for whoever asks next.
TEST_F(VrxBlockTest, DialogsOfTheUserInterfaceStandInTakeTheirScriptLine) {
  HMODULE ui = LoadLibraryW((Utf8ToUtf16(OSTR_BIN_DIR) + u"/UI.dll").c_str());
  ASSERT_NE(ui, nullptr) << PlatformLastLoadError();
  typedef int32_t (*InitFn)(int32_t, int32_t, int32_t, GlobalVariables *);
  auto init = reinterpret_cast<InitFn>(GetProcAddress(ui, "InitialisePNModule"));
  ASSERT_NE(init, nullptr);
  // Initialisation fills the dialog slots of the block, so it has to run before any slot is read.
  // The fixture of this test installs no dialog services of its own.
  ASSERT_EQ(init(kSystemSize, kInterfaceVersion, kBlockCheckValue, block()), 1);
  typedef int32_t (*DialogFn)(HWND);
  auto properties = reinterpret_cast<DialogFn>(GVSlot(block(), UISLOT_DrawingProperties));
  ASSERT_NE(properties, nullptr);
  std::deque<std::u16string> &lines = vdPromptAnswers();
  // A line counts when it starts with @ and the whole dialog name, ignoring leading blanks and
  // case; the first number after it is the result. A missing number, trailing letters as in 2x, or
  // a number too large for 32 bits gives the default 1 but still uses up the line. Lines for other
  // dialogs stay, hence the last column.
  const struct {
    const char16_t *line;
    int32_t result;
    size_t left;
  } cases[] = {
      {u"@DrawingProperties 3", 3, 0},      {u"  @drawingproperties -1 7", -1, 0},
      {u"@DrawingProperties", 1, 0},        {u"@DrawingProperties 2x", 1, 0},
      {u"@DrawingProperties 99999999999", 1, 0}, {u"@ShowHelp 0", 1, 1},
      {u"DrawingProperties 0", 1, 1},       {u"@DrawingPropertiesX 0", 1, 1},
  };
  for (const auto &c : cases) {
    // Replaces the whole queue, so a line left over by one case cannot answer the next.
    lines.assign({c.line});
    EXPECT_EQ(properties(nullptr), c.result) << Utf16ToUtf8(c.line);
    EXPECT_EQ(lines.size(), c.left) << Utf16ToUtf8(c.line);
  }
  lines.clear();
  EXPECT_EQ(properties(nullptr), 1);  // no script: the default

  // A dialog of the drive loop records its plain arguments and leaves its outputs alone.
  typedef int32_t (*PositionFn)(HWND, int32_t, void *, void **, int32_t);
  typedef int32_t (*ShowValuesFn)(void *, int32_t);
  typedef int32_t (*ValueFn)(int32_t, double *, int32_t);
  auto position = reinterpret_cast<PositionFn>(GVSlot(block(), UISLOT_GetCommandPathPositionOption));
  auto show = reinterpret_cast<ShowValuesFn>(GVSlot(block(), UISLOT_ShowValuePromptDialog));
  auto value = reinterpret_cast<ValueFn>(GVSlot(block(), UISLOT_GetValuePromptValue));
  int32_t marker = 0;
  void *newPath = &marker;
  EXPECT_EQ(position(nullptr, 1101, nullptr, &newPath, 2), 1);
  EXPECT_EQ(newPath, &marker);
  // The value prompt opens with its mode at key 100 and the script line's values; unknown keys and
  // unreadable pairs are passed over.
  lines.assign({u"@ValuePrompt 202=-370 300=1 999=4 x=1 302=4.5e1"});
  EXPECT_EQ(show(nullptr, 1101), 1);
  double v = 0.0;
  // The last argument chooses the direction: 0 reads the value into v, 1 stores v under the key.
  // Key 100 holds the sub-command that the prompt was opened with.
  EXPECT_EQ(value(100, &v, 0), 1);
  EXPECT_EQ(v, 1101.0);
  EXPECT_EQ(value(202, &v, 0), 1);
  EXPECT_EQ(v, -370.0);
  EXPECT_EQ(value(302, &v, 0), 1);
  EXPECT_EQ(v, 45.0);
  // The script line named 999, but it is not a key of the prompt, so the pair was dropped and
  // reading it fails.
  EXPECT_EQ(value(999, &v, 0), -1);
  v = 12.5;
  EXPECT_EQ(value(301, &v, 1), 1);
  // Cleared so that the 12.5 read next must come from the prompt and not from the variable.
  v = 0.0;
  EXPECT_EQ(value(301, &v, 0), 1);
  EXPECT_EQ(v, 12.5);
  EXPECT_EQ(value(301, nullptr, 0), -1);
  // The last two records are the position dialog and the value prompt. The value calls made after
  // them add no record, which is why the offsets from the end are 2 and 1. Pointer arguments are
  // left out of the recorded text.
  const int32_t count = reinterpret_cast<UIControlCallCountFn>(GetProcAddress(ui, UI_CONTROL_CALL_COUNT))();
  ASSERT_GE(count, 2);
  char16_t call[64];
  auto recorded = reinterpret_cast<UIControlCallFn>(GetProcAddress(ui, UI_CONTROL_CALL));
  ASSERT_EQ(recorded(count - 2, call, 64), 1);
  EXPECT_EQ(std::u16string(call), u"GetCommandPathPositionOption(1101, 2)");
  ASSERT_EQ(recorded(count - 1, call, 64), 1);
  EXPECT_EQ(std::u16string(call), u"ShowValuePromptDialog(1101)");
  // The function pointers taken from the module, and the slots it filled, must not be called after
  // this.
  FreeLibrary(ui);
}

TEST(FindOptionTest, WholeWordsCountedBackToTheListStartOrAnUnderscore) {
  // The index restarts after the underscore, so "Two" and "Dos" both give 2 and a local word and
  // its global twin select the same option. "Do" must not be found inside "Undo", and case does
  // not matter.
  const struct {
    const char16_t *list, *answer;
    int32_t index, result;
  } cases[] = {{u"Uno Dos _ One Two", u"Two", 2, 1}, {u"Click Bearing Manual", u"Manual", 3, 1},
               {u"Undo Do", u"Do", 2, 1},            {u"A B", u"C", 0, -1},
               {u"Undo Do", u"do", 2, 1},            {u"Uno Dos _ One Two", u"Dos", 2, 1}};
  for (const auto &c : cases) {
    // A value that no case expects, so a miss has to write the 0 itself.
    int32_t index = -7;
    EXPECT_EQ(FindOption(c.list, c.answer, &index), c.result) << Utf16ToUtf8(c.answer);
    EXPECT_EQ(index, c.index) << Utf16ToUtf8(c.answer);
  }
}

TEST_F(CommandHandlerTest, SelectionSetsTakeTheGrippedSetFirstAndAtMostFiftyPaths) {
  std::vector<VdDbObjectId> ids;
  std::vector<PathHeader *> paths;
  // More paths than the table can take. The table has exactly kSelectionPathTableSize entries, so
  // the function must stop there; the first ones are expected in the order they were picked.
  for (int i = 0; i < 60; ++i) {
    paths.push_back(NewPath());
    ids.push_back(AddProgramEntity(paths.back()));
  }
  vdSetPickFirst(ids);
  PathHeader *table[kSelectionPathTableSize];
  EXPECT_EQ(_impGetCurrentSelectionSetMultiplePaths(table), 1);
  for (int i = 0; i < kSelectionPathTableSize; ++i) EXPECT_EQ(table[i], paths[size_t(i)]) << i;

  int32_t count = 0;
  // One entity is wanted but sixty are selected, so the result is null with text 409. The count is
  // the true number and is not cut to the table size.
  EXPECT_EQ(_impGetCurrentSelectionSetMelbrinCadEntity(0, &count), nullptr);
  EXPECT_EQ(count, 60);
  EXPECT_TRUE(HeardCall(u"Text 409 "));

  // The sixty picked paths are still in place, so getting path 7 shows that the gripped set is
  // asked first.
  vdSetGripped({ids[7]});
  PathHeader *path = nullptr;
  EXPECT_EQ(_impGetCurrentSelectionSetPath(&path), 1);
  EXPECT_EQ(path, paths[7]);

  EXPECT_EQ(_impMakeCurrentSelectionSetEqualMelbrinCadEntity(paths[3]), -1);  // the engine does not know it
  // Both sets are emptied. Clearing only one would let the other answer the next command.
  EXPECT_EQ(_impDropCurrentSelectionSet(0), 1);
  EXPECT_TRUE(vdPickFirst().empty());
  EXPECT_TRUE(vdGripped().empty());
}

TEST_F(CommandHandlerTest, PickedObjectsBecomeFollowPoints) {
  LinkedList list{};
  sPoint picked{};
  int32_t index = 0, alignment = 0;
  // A closed lightweight polyline: its four vertices, the last with the closed counter.
  auto *square = new VdDbPolyline();
  square->setVertices({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  square->setClosed(true);
  const VdDbObjectId squareId = AddToModelSpace(square);
  Answer({Pick(squareId).c_str()});
  ASSERT_EQ(UserSelectObject(0, 0, nullptr, 0, 0, 0, nullptr, &index, &list, &picked, nullptr, nullptr, nullptr,
                             &alignment, nullptr),
            1);
  std::vector<FollowPts *> points = Points(list);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[3]->Point.x, 0.0);
  EXPECT_EQ(points[3]->Point.y, 10.0);
  // The closing edge is carried by a counter on the last vertex, so the first vertex is not
  // repeated and the list has four points, not five.
  EXPECT_EQ(points[3]->ClosedCounter, 1);
  EXPECT_EQ(points[0]->ClosedCounter + points[1]->ClosedCounter + points[2]->ClosedCounter, 0);

  // An arc far from the origin: two points, the first with the bulge of the whole arc.
  const double start = 2.0, sweep = 2.5;
  auto *arc = new VdDbArc({1.0e6, -2.0e6, 0.0}, 40.0, start, start + sweep);
  const VdDbObjectId arcId = AddToModelSpace(arc);
  Answer({Pick(arcId).c_str()});
  ASSERT_EQ(UserSelectObject(0, 0, nullptr, 0, 0, 0, nullptr, &index, &list, &picked, nullptr, nullptr, nullptr,
                             &alignment, nullptr),
            1);
  points = Points(list);
  // The list still held the square's four points when the arc was picked, so two points show that
  // a selection starts the list afresh.
  ASSERT_EQ(points.size(), 2u);
  // A bulge is the tangent of a quarter of the arc's angle: a sweep of 2.5 gives tan(0.625), about
  // 0.72. The coordinates have a wider tolerance because at values in the millions a double keeps
  // fewer decimal places.
  EXPECT_NEAR(points[0]->Bulge, std::tan(sweep / 4.0), 1e-12);
  EXPECT_NEAR(points[0]->Point.x, 1.0e6 + 40.0 * std::cos(start), 1e-6);
  EXPECT_NEAR(points[1]->Point.y, -2.0e6 + 40.0 * std::sin(start + sweep), 1e-6);

  // With a curves message the arc is refused with it; the next answer cancels.
  Answer({Pick(arcId).c_str(), u"*CANCEL*"});
  vdClearCommandLineRecord();
  EXPECT_EQ(UserSelectObject(0, 0, nullptr, 0, 0, 777, nullptr, &index, &list, &picked, nullptr, nullptr, nullptr,
                             &alignment, nullptr),
            0);
  EXPECT_NE(vdCommandLineRecord().find(u"<text 777>"), std::u16string::npos);
  EXPECT_EQ(list.Head, nullptr);

  // A path: its first unit's location, then each section's target.
  PathHeader *path = NewPath();
  // Room for the record and one unit behind it; PathPointUnits then reaches that unit.
  auto *first = Zeroed<PathPoint>(STRUCTID_PathPoint, size_t(PathPointSize(1)));
  PathPointUnits(first)[0].Point = sPoint{5, 6, 0};
  path->Points.Head = path->Points.Tail = first;
  auto *s1 = Zeroed<PathSection>(STRUCTID_PathSection);
  auto *s2 = Zeroed<PathSection>(STRUCTID_PathSection);
  s1->RequestedPoint = sPoint{7, 8, 0};
  s2->RequestedPoint = sPoint{9, 10, 0};
  // Links the sections by hand in the forward direction, which is the one a walk from Head
  // follows. With one start point and two section targets, three points are expected.
  s1->Header.Next = s2;
  path->Sections.Head = s1;
  path->Sections.Tail = s2;
  const VdDbObjectId pathId = AddProgramEntity(path);
  PathHeader *pickedPath = nullptr;
  Answer({Pick(pathId).c_str()});
  ASSERT_EQ(UserSelectObject(0, 0, nullptr, 0, 0, 0, nullptr, &index, &list, &picked, &pickedPath, nullptr, nullptr,
                             &alignment, nullptr),
            1);
  EXPECT_EQ(pickedPath, path);
  points = Points(list);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0]->Point.x, 5.0);
  EXPECT_EQ(points[2]->Point.y, 10.0);

  // The path being edited, alone under the pick, asks again with the wrong-object text.
  Answer({Pick(pathId).c_str(), u""});
  vdClearCommandLineRecord();
  EXPECT_EQ(UserSelectObject(0, 0, nullptr, 0, 555, 0, path, &index, &list, &picked, &pickedPath, nullptr, nullptr,
                             &alignment, nullptr),
            0);
  // The path under edit is not accepted as its own source. The pick is refused with text 555, the
  // prompt comes again, and the empty second answer ends it with 0.
  EXPECT_NE(vdCommandLineRecord().find(u"<text 555>"), std::u16string::npos);
  VrxTestReleaseList(list.Head, nullptr, nullptr, 0);
}

TEST_F(CommandHandlerTest, AnArcReadAfterAChangeIsSampledOnTheCircle) {
  // The step is far longer than the arc, whose length is 10 times half pi, about 15.7. Eleven
  // points are still expected, so a short arc is cut into ten equal pieces and not reduced to its
  // two ends.
  UseSamplingValue(1000);  // a step of 100 drawing units
  const double start = -0.5, sweep = kPi / 2.0, radius = 10.0;
  const VdDbObjectId arcId = AddToModelSpace(new VdDbArc({-3.0e5, 7.0e5, 2.0}, radius, start, start + sweep));
  CADObjectIdentifier identifier{};
  SetCADObjectIdfromObjectId(&identifier, arcId);
  LinkedList list{};
  int32_t refused = 0;
  ASSERT_EQ(ExtractSelectedObjectData(&identifier, 0, 0, &refused, &list, nullptr), 1);
  std::vector<FollowPts *> points = Points(list);
  ASSERT_EQ(points.size(), 11u);
  for (size_t i = 0; i < points.size(); ++i) {
    // Each piece covers a tenth of the sweep, 9 degrees. The start at -0.5 makes the samples pass
    // through angle zero, where a wrap to a full turn would show.
    const double angle = start + sweep * double(i) / 10.0;
    EXPECT_NEAR(points[i]->Point.x, -3.0e5 + radius * std::cos(angle), 1e-6) << i;
    EXPECT_NEAR(points[i]->Point.y, 7.0e5 + radius * std::sin(angle), 1e-6) << i;
  }
  VrxTestReleaseList(list.Head, nullptr, nullptr, 0);
  // Releasing the nodes does not clear this variable, so it is reset before the next call could
  // append to freed memory.
  list = LinkedList{};

  // The third argument refuses curves. The result is then -1 with the refused flag set, which lets
  // the caller tell this from an object that can no longer be read.
  EXPECT_EQ(ExtractSelectedObjectData(&identifier, 0, 1, &refused, &list, nullptr), -1);
  EXPECT_EQ(refused, 1);

  settings_->CurveSamplingValue = 0;  // would never advance: at most ten thousand points
  ASSERT_EQ(ExtractSelectedObjectData(&identifier, 0, 0, &refused, &list, nullptr), 1);
  EXPECT_LE(Points(list).size(), size_t(kMostSampledCurvePoints));
  EXPECT_GE(Points(list).size(), 11u);
  VrxTestReleaseList(list.Head, nullptr, nullptr, 0);
  list = LinkedList{};

  VdDbEntity *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, arcId, VdOpenMode::kForWrite), Vd_eOk);
  entity->erase();
  entity->close();
  // TestIsErased keeps answering 0, so the failure comes from the host object itself being erased.
  EXPECT_EQ(ExtractSelectedObjectData(&identifier, 0, 0, &refused, &list, nullptr), -1);
}

// An independent reference: the cubic Bezier curve (a one-span clamped cubic spline) in Bernstein form,
// measured along a fine chord polygon.
struct BezierReference {
  VdGePoint3d p[4];
  std::vector<double> lengths;  // at t = i / kSteps
  // With this many chords, each is a tiny fraction of a drawing unit on the curve used below, so
  // the polygon's length stands in for the curve's within the test's tolerance of 1e-6.
  static constexpr int kSteps = 200000;
  VdGePoint3d At(double t) const {
    // The four Bernstein weights add up to 1 for each t, so the result moves along with the
    // control points, even far from the origin.
    const double u = 1 - t, b[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
    VdGePoint3d r(0, 0, 0);
    for (int i = 0; i < 4; ++i) r = VdGePoint3d(r.x + b[i] * p[i].x, r.y + b[i] * p[i].y, r.z + b[i] * p[i].z);
    return r;
  }
  // Fills kSteps + 1 running lengths, beginning with 0 at t = 0. It must run before AtLength,
  // which searches this table.
  void Measure() {
    lengths.assign(1, 0.0);
    for (int i = 1; i <= kSteps; ++i)
      lengths.push_back(lengths.back() + At(double(i) / kSteps).distanceTo(At(double(i - 1) / kSteps)));
  }
  // Finds the first table entry not below s and interpolates between it and the one before; s at
  // or below zero gives the start. s must not exceed the total length, so the test takes the end
  // point from At(1.0) instead.
  VdGePoint3d AtLength(double s) const {
    const size_t i = size_t(std::lower_bound(lengths.begin(), lengths.end(), s) - lengths.begin());
    if (i == 0) return At(0.0);
    const double f = (s - lengths[i - 1]) / (lengths[i] - lengths[i - 1]);
    return At((double(i - 1) + f) / kSteps);
  }
};

TEST_F(CommandHandlerTest, SplinesAndOldStylePolylinesBecomeFollowPoints) {
  UseSamplingValue(40);  // a step of 4 drawing units
  LinkedList list{};
  sPoint picked{};
  int32_t index = 0, alignment = 0;
  // Passes 555 as the wrong-object text and the caller's id as the curves message, where 0 allows
  // curves. Both numbers are looked for in the command line record later.
  auto select = [&](int32_t curvesID) {
    return UserSelectObject(0, 0, nullptr, 0, 555, curvesID, nullptr, &index, &list, &picked, nullptr, nullptr,
                            nullptr, &alignment, nullptr);
  };

  // A planar open spline far from the origin, turned due west: start, every 4 units along it, end.
  BezierReference reference{{{2.0e6, -1.0e6, 0}, {2.0e6 - 10, -1.0e6 + 15, 0}, {2.0e6 - 25, -1.0e6 - 5, 0},
                             {2.0e6 - 40, -1.0e6 + 3, 0}},
                            {}};
  reference.Measure();
  const VdDbObjectId splineId =
      AddToModelSpace(new VdDbSpline(3, std::vector<VdGePoint3d>(reference.p, reference.p + 4)));
  Answer({Pick(splineId).c_str()});
  ASSERT_EQ(select(0), 1);
  std::vector<FollowPts *> points = Points(list);
  const double length = reference.lengths.back();
  // Counts the multiples of 4 strictly inside the curve. A length of 45 gives 12 - 1 = 11, at 4 to
  // 44, and with both ends 13 points. A length of exactly 44 gives 10, so the end is not listed
  // twice.
  const size_t inner = size_t(std::ceil(length / 4.0)) - 1;
  ASSERT_EQ(points.size(), inner + 2) << length;
  for (size_t i = 0; i < points.size(); ++i) {
    // The last point is the curve's own end and in general no multiple of the step, so the final
    // piece may be shorter than the others.
    const VdGePoint3d want = i + 1 == points.size() ? reference.At(1.0) : reference.AtLength(4.0 * double(i));
    EXPECT_NEAR(points[i]->Point.x, want.x, 1e-6) << i;
    EXPECT_NEAR(points[i]->Point.y, want.y, 1e-6) << i;
    EXPECT_EQ(points[i]->Bulge, 0.0);
  }
  // Read by identifier after a change: the same points.
  CADObjectIdentifier identifier{};
  SetCADObjectIdfromObjectId(&identifier, splineId);
  LinkedList extracted{};
  int32_t refused = 0;
  ASSERT_EQ(ExtractSelectedObjectData(&identifier, 0, 0, &refused, &extracted, nullptr), 1);
  EXPECT_EQ(Points(extracted).size(), points.size());
  VrxTestReleaseList(extracted.Head, nullptr, nullptr, 0);
  extracted = LinkedList{};
  EXPECT_EQ(ExtractSelectedObjectData(&identifier, 0, 1, &refused, &extracted, nullptr), -1);
  EXPECT_EQ(refused, 1);

  // Refused: with a curves message (its text), and closed, periodic or not planar (the wrong-object text).
  auto *closed = new VdDbSpline(3, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}});
  auto *periodic = new VdDbSpline(3, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}});
  periodic->setPeriodic(true);
  // The first three control points lie in the plane z = 0 and the fourth at z = 5, so no single
  // plane holds the curve.
  auto *twisted = new VdDbSpline(3, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 5}});
  // The first row is the spline accepted above, refused now only because of the curves message.
  // The others are refused even though curves are allowed.
  const struct {
    VdDbObjectId id;
    int32_t curvesID;
    const char16_t *message;
  } refusals[] = {{splineId, 777, u"<text 777>"},
                  {AddToModelSpace(closed), 0, u"<text 555>"},
                  {AddToModelSpace(periodic), 0, u"<text 555>"},
                  {AddToModelSpace(twisted), 0, u"<text 555>"}};
  for (const auto &r : refusals) {
    vdClearCommandLineRecord();
    // A refused pick asks again, so a second answer is needed to end the prompt; the cancel gives
    // the 0 expected below.
    Answer({Pick(r.id).c_str(), u"*CANCEL*"});
    EXPECT_EQ(select(r.curvesID), 0) << Utf16ToUtf8(r.message);
    EXPECT_NE(vdCommandLineRecord().find(r.message), std::u16string::npos) << Utf16ToUtf8(r.message);
    EXPECT_EQ(list.Head, nullptr);
  }

  // An old-style 2D polyline: its vertices of types 0, 2 and 3 with their bulges; the spline frame's
  // control point (type 1) is skipped, its bulge too.
  auto *old = new VdDb2dPolyline();
  old->setElevation(1.5);
  old->appendVertex({0, 0, 0.0, Vd2dVertexType::k2dVertex});
  // The bulge here is deliberate. The pick below passes a curves message, so counting this skipped
  // vertex would refuse the polyline instead of giving three points.
  old->appendVertex({5, 5, 0.7, Vd2dVertexType::k2dSplineCtlVertex});
  old->appendVertex({10, 0, 0.0, Vd2dVertexType::k2dSplineFitVertex});
  old->appendVertex({20, 0, 0.0, Vd2dVertexType::k2dCurveFitVertex});
  const VdDbObjectId oldId = AddToModelSpace(old);
  Answer({Pick(oldId).c_str()});
  ASSERT_EQ(select(777), 1);
  points = Points(list);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1]->Point.x, 10.0);
  EXPECT_EQ(points[2]->Point.x, 20.0);
  // The vertices carry no height of their own; the 1.5 comes from the polyline's elevation.
  EXPECT_EQ(points[2]->Point.z, 1.5);
  // A bulge on a used vertex refuses it with the curves message, and sets the flag when read by id.
  auto *bulged = new VdDb2dPolyline();
  bulged->appendVertex({0, 0, 0.4, Vd2dVertexType::k2dCurveFitVertex});
  bulged->appendVertex({10, 0, 0.0, Vd2dVertexType::k2dVertex});
  const VdDbObjectId bulgedId = AddToModelSpace(bulged);
  vdClearCommandLineRecord();
  Answer({Pick(bulgedId).c_str(), u""});
  EXPECT_EQ(select(777), 0);
  EXPECT_NE(vdCommandLineRecord().find(u"<text 777>"), std::u16string::npos);
  Answer({Pick(bulgedId).c_str()});
  ASSERT_EQ(select(0), 1);
  // Without a curves message the same polyline is accepted and its bulge is carried over to the
  // follow point unchanged.
  EXPECT_EQ(Points(list)[0]->Bulge, 0.4);
  SetCADObjectIdfromObjectId(&identifier, bulgedId);
  EXPECT_EQ(ExtractSelectedObjectData(&identifier, 0, 1, &refused, &extracted, nullptr), -1);
  EXPECT_EQ(refused, 1);
  VrxTestReleaseList(list.Head, nullptr, nullptr, 0);
}

TEST_F(CommandHandlerTest, AnObjectPickTakesKeywordsOfItsList) {
  LinkedList list{};
  int32_t index = 0, alignment = 0;
  auto select = [&] {
    return UserSelectObject(0, 0, u"Undo eXit", 0, 0, 0, nullptr, &index, &list, nullptr, nullptr, nullptr, nullptr,
                            &alignment, nullptr);
  };
  Answer({u"exit"});
  EXPECT_EQ(select(), 1);
  // Keywords are matched without regard to case and numbered from 1, so "exit" finds "eXit" as the
  // second. A real pick leaves 0 here, which is how a caller tells the two apart, since both
  // return 1.
  EXPECT_EQ(index, 2);
  // A keyword not in the list asks again; a point answer is still a pick.
  const VdDbObjectId lineId = AddToModelSpace(new VdDbLine({0, 0, 0}, {10, 0, 0}));
  Answer({u"Redo", u"5,0"});
  // "Redo" is not in the list and uses up one answer. The point 5,0 lies on the line from 0,0 to
  // 10,0, so it picks that line and yields its two ends.
  EXPECT_EQ(select(), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Points(list).size(), 2u);
  VrxTestReleaseList(list.Head, nullptr, nullptr, 0);
  // Without a list a word is no answer at all (an error), and the keyword list serves one prompt only.
  VdDbObjectId id;
  VdGePoint3d point;
  Answer({u"exit"});
  EXPECT_EQ(vdedEntSel(u"Pick", &id, &point), kVdRtError);
  vdedInitGet(0, u"Undo");
  // The answer #last picks the newest object, the line. This prompt also spends the keyword list
  // set just before, so "undo" at the next one is an error.
  Answer({u"#last"});
  EXPECT_EQ(vdedEntSel(u"Pick", &id, &point), kVdRtNorm);
  EXPECT_EQ(id, lineId);
  Answer({u"undo"});
  EXPECT_EQ(vdedEntSel(u"Pick", &id, &point), kVdRtError);
}

TEST_F(CommandHandlerTest, ANamedPickTakesOnlyObjectsOfThatDxfName) {
  const VdDbObjectId lineId = AddToModelSpace(new VdDbLine({0, 0, 0}, {10, 0, 0}));
  const VdDbObjectId circleId = AddToModelSpace(new VdDbCircle({50, 50, 0}, 2.0));
  CADObjectIdentifier identifier{};
  Answer({Pick(lineId).c_str(), Pick(circleId).c_str()});
  vdClearCommandLineRecord();
  // The line is refused with the given message and the prompt repeats; the circle then ends it.
  // Both answers are needed, in this order.
  ASSERT_EQ(UserSelectNamedDxfEntity(settings_, u"CIRCLE", &identifier, u"Pick a circle", u"Not a circle"), 1);
  VdDbObjectId picked;
  ASSERT_EQ(GetCADObjectId(&identifier, &picked), 1);
  EXPECT_EQ(picked, circleId);
  EXPECT_NE(vdCommandLineRecord().find(u"\nNot a circle"), std::u16string::npos);
  EXPECT_EQ(vdPromptRecord().back(), u"\nPick a circle");

  Answer({u""});
  EXPECT_EQ(UserSelectNamedDxfEntity(settings_, u"CIRCLE", &identifier, u"Pick", u"No"), 0);
  EXPECT_TRUE(vdPromptAnswers().empty());
  // Nothing to fill: no prompt at all.
  const size_t asked = vdPromptRecord().size();
  // Without an identifier to fill, the function reports success at once. The number of prompts is
  // compared because the result alone would not show that nobody was asked.
  EXPECT_EQ(UserSelectNamedDxfEntity(settings_, u"CIRCLE", nullptr, u"Pick", u"No"), 1);
  EXPECT_EQ(vdPromptRecord().size(), asked);

  // A program object of the wanted kind: a host object is named wrong, a parking row passes silently.
  PathHeader *path = NewPath();
  const VdDbObjectId pathId = AddProgramEntity(path);
  const VdDbObjectId rowId = AddProgramEntity(Zeroed<PathHeader>(STRUCTID_ParkingRowDetails));  // another kind
  void *object = nullptr;
  sPoint at{};
  Answer({Pick(lineId).c_str(), Pick(rowId).c_str(), Pick(pathId).c_str()});
  vdClearCommandLineRecord();
  ASSERT_EQ(UserSelectMelbrinCadEntity(STRUCTID_PathHeader, u"Path", u"Not ours", &object, &at), 1);
  EXPECT_EQ(object, path);
  // The whole record is compared, so exactly one message was printed. It belongs to the line; the
  // parking row was turned down without one, and the path was then accepted.
  EXPECT_EQ(vdCommandLineRecord(), u"\nNot ours");
  Answer({u"*CANCEL*"});
  EXPECT_EQ(UserSelectMelbrinCadEntity(0, u"Path", u"Not ours", &object, &at), 0);
  // The variable still held the path from the pick before, so null shows that a cancelled pick
  // clears its output.
  EXPECT_EQ(object, nullptr);
}

TEST_F(CommandHandlerTest, PromptsGiveTheListsKeywordAndWorldPoints) {
  int32_t index = 0;
  Answer({u"manual"});
  EXPECT_EQ(UserSelectCommand(u"Click Bearing Manual", u"Option\r\n", &index), 1);
  EXPECT_EQ(index, 3);
  // Trailing line breaks are taken off the prompt text and a single one is put in front.
  EXPECT_EQ(vdPromptRecord().back(), u"\nOption");
  Answer({u"*CANCEL*"});
  EXPECT_EQ(UserSelectCommand(u"Click Bearing Manual", u"Option", &index), 0);
  Answer({u"Reverse"});
  // A word outside the list gives -1, so a caller can tell it from a cancel, which gives 0.
  EXPECT_EQ(UserSelectCommand(u"Click Bearing Manual", u"Option", &index), -1);
  // The letter behind the & is enough to choose the word, so "b" selects "a&b", the second option.
  Answer({u"b"});
  EXPECT_EQ(UserSelectCommand(u"Click a&b", u"Option", &index), 1);
  EXPECT_EQ(index, 2);

  char16_t text[64];
  Answer({u"two words"});
  EXPECT_EQ(UserSelectText(nullptr, u"Name", &index, text, 64), 1);
  // The blank must survive: a text prompt takes the whole line and does not stop at the first
  // word.
  EXPECT_EQ(std::u16string(text), u"two words");

  // A user system turned a quarter turn about a far origin: the answer comes back in world coordinates.
  vdSetUcs({1000.0, -500.0, 0.0}, {0.0, 1.0, 0.0}, {-1.0, 0.0, 0.0});
  sPoint point{};
  Answer({u"1,0"});
  EXPECT_EQ(UserSelectPoint(nullptr, u"Point", nullptr, &point, nullptr), 1);
  // The user system's x axis points along world y, so 1,0 is one unit up from the origin: -500 + 1
  // = -499, with x still at 1000. Swapped axes or a forgotten origin would show here.
  EXPECT_NEAR(point.x, 1000.0, 1e-9);
  EXPECT_NEAR(point.y, -499.0, 1e-9);
  Answer({u"Undo"});
  EXPECT_EQ(UserSelectPoint(u"Undo Do", u"Point", &index, &point, nullptr), 1);
  // A keyword returns 1 just as a point does, so the index is what tells the caller that no point
  // was given.
  EXPECT_EQ(index, 1);
}

}  // namespace
