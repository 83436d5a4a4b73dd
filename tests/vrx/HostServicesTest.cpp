// The full-host module's host services and utilities against the host stand-in: text and status,
// undo groups over host transactions, the view service, host and view details, the command relay,
// surface picking, analytics, and the utilities with the line-marking extended data.
#include "HOST/COMMON/HOST_Services.h"
#include "inc/WaypointAttribute.h"
#include "HOST/COMMON/HOST_ExecuteCommand.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_Zoom.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/ObjectEnablerExports.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdDbSurface.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdScript.h"
#include "platform/win/WinString.h"
#include "tests/vendrak/DxfCheck.h"
#include "tests/vrx/VrxFixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

// A surface of the civil edition as the host sees it: a class with the DXF name "QURO_Surface".
class VrxCivilSurface : public VdDbEntity {
  VD_DECLARE_MEMBERS(VrxCivilSurface);
};
// The third argument is the DXF name. The surface-picking test adds one of these to model space
// and expects CADOBJECT_CivilSurface for it, where a VdDbSurface gives CADOBJECT_HostSurface.
VD_DEFINE_MEMBERS(VrxCivilSurface, VdDbEntity, u"QURO_Surface")

namespace {

constexpr double kPi = 3.14159265358979323846;

// The user-interface module's text service as the tests need it: "text N".
int32_t TestGetString(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *,
                      const char16_t *, const char16_t *) {
  // The capacity arrives in bytes while WFormat counts characters of two bytes, hence the halving.
  // Id 406 comes out as "text 406", which is the form the tests look for in the command line and
  // prompt records.
  WFormat(buffer, size_t(bytes) / 2, u"text %d", id);
  return 1;
}

// One entry for each handler call, holding group, sub-command and value, all widened to double so
// that a whole call compares in one go. It outlives a single test, so a test that reads it has to
// clear it first.
std::vector<std::vector<double>> gHandlerCalls;
// The 7 is a mark of its own: it lets the relay test tell a result handed back by the handler from
// the -11 given while the slot is still empty.
int32_t TestCommandHandler(int32_t group, int32_t subCommand, double value) {
  gHandlerCalls.push_back({double(group), double(subCommand), value});
  return 7;
}

// Gives each test a new drawing and a reset host session, with the print and text services placed
// in the shared block. What the services do is then read back from the host's records, such as the
// command line text, status texts, view settings and transaction count.
class HostServicesTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    vdDocNew();
    vdResetHostVariables();
    vdResetHostSession();
    // A failed analytics registration is remembered and not tried again, as the analytics test
    // shows. The memory has to be wiped here, or a failure in one test would decide the answers in
    // the next.
    ResetDesktopAnalyticsRegistration();
    GVSlot(block(), SLOT_GetString) = reinterpret_cast<void *>(&TestGetString);
    // The real print service goes into the slot, so text that a service prints through the block
    // ends up in the command line record with its line breaks added, as "\ntext 406\n" does in the
    // undo test.
    GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&_impDisplayCADText);
  }
  // Undoes the set-up while the block is still there: the session, variables and leftover prompt
  // answers go first, then the drawing, and the base class comes last. Answers left in the queue
  // would otherwise be taken by the next test's prompts.
  void TearDown() override {
    vdResetHostSession();
    vdResetHostVariables();
    vdPromptAnswers().clear();
    vdDocClose();
    VrxBlockTest::TearDown();
  }
  // The entity passes to the drawing and is closed on return, so a test that wants to change it
  // normally reopens it by the returned id. A failed insertion is reported through EXPECT, so the
  // test carries on with whatever id came back.
  VdDbObjectId AddToModelSpace(VdDbEntity *entity) {
    VdDbObjectId id;
    entity->setDatabaseDefaults(vdDocDatabase());
    EXPECT_EQ(InsertEntityIntoModelSpaceAndClose(vdDocDatabase(), entity, &id), 0);
    return id;
  }
  // Reads the variable before writing it back, so only the point changes and the rest of the value
  // stays as the host holds it. The ASSERT leaves just this helper when it fails; the calling test
  // goes on.
  static void SetPoint(const char16_t *name, double x, double y, double z = 0.0) {
    VdHostVariable v;
    vdGetHostVariable(name, &v);
    v.point = {x, y, z};
    ASSERT_EQ(vdSetHostVariable(name, v), Vd_eOk) << Utf16ToUtf8(name);
  }
  static void SetReal(const char16_t *name, double value) {
    VdHostVariable v;
    vdGetHostVariable(name, &v);
    v.real = value;
    ASSERT_EQ(vdSetHostVariable(name, v), Vd_eOk) << Utf16ToUtf8(name);
  }
  static void SetText(const char16_t *name, const char16_t *text) {
    VdHostVariable v;
    vdGetHostVariable(name, &v);
    v.text = text;
    ASSERT_EQ(vdSetHostVariable(name, v), Vd_eOk) << Utf16ToUtf8(name);
  }
  static VdHostVariable Var(const char16_t *name) {
    VdHostVariable v;
    vdGetHostVariable(name, &v);
    return v;
  }
  // The undo depth as the shared block counts it. Tests compare it with Open(), the host's own
  // number of active transactions, because the two have to move together.
  int32_t Depth() { return Int32At(kUndoDepthOffset); }
  static int32_t Open() { return vdTransactionManager()->numActiveTransactions(); }
};

// Line breaks are added only where they are missing: "A" gains one at each end, "A\n" gains just
// the leading one, and "\nA\n" is printed as it is. The "50%" case shows that a percent sign is
// printed and not taken as a format. A null text prints nothing and still answers 1.
TEST_F(HostServicesTest, CommandLineTextGetsItsLineBreaksOnceAndStatusAreasTakeTheirText) {
  struct Case {
    const char16_t *text;
    const char16_t *printed;
  };
  for (const Case &c : {Case{u"A", u"\nA\n"}, Case{u"\nA\n", u"\nA\n"}, Case{u"50%", u"\n50%\n"},
                        Case{u"A\n", u"\nA\n"}, Case{nullptr, u""}}) {
    vdClearCommandLineRecord();
    EXPECT_EQ(_impDisplayCADText(c.text), 1);
    EXPECT_EQ(vdCommandLineRecord(), c.printed) << Utf16ToUtf8(c.printed);
  }
  // With the quiet flag set the service still answers 1 but prints nothing, so the return value
  // does not tell a caller whether text appeared.
  Int32At(kQuietTextOffset) = 1;
  vdClearCommandLineRecord();
  EXPECT_EQ(_impDisplayCADText(u"A"), 1);
  EXPECT_EQ(vdCommandLineRecord(), u"");

  EXPECT_EQ(_impDisplayCADStatus(-1, u"Driving"), 1);
  EXPECT_EQ(vdStatusText(-1), u"Driving");
  vdSetStatusText(-5, u"old");
  // An empty text does not blank area -1, which keeps "Driving". It empties area -5 instead, which
  // is why that area is given an old text first.
  EXPECT_EQ(_impDisplayCADStatus(-1, u""), 1);
  EXPECT_EQ(vdStatusText(-5), u"");
  EXPECT_EQ(vdStatusText(-1), u"Driving");
}

TEST_F(HostServicesTest, GraphicsServicesFlushTheQueueAndTemporaryVectorsGoWithARedraw) {
  vdTransactionManager()->queueForGraphicsFlush();
  // A temporary vector is drawn before the flush to show that flushing the queue leaves it in
  // place. Only the drop removes it, and the drop adds nothing to the display update count, which
  // goes from 1 straight to 2 at the later flush.
  vdedGrDraw({0, 0, 0}, {1, 1, 0}, 1);
  EXPECT_EQ(_impFlushCADGraphics(), 1);
  EXPECT_EQ(vdTransactionManager()->queuedGraphics(), 0u);
  EXPECT_EQ(vdDisplayUpdateCount(), 1);
  EXPECT_EQ(vdTempVectors().size(), 1u);
  EXPECT_EQ(_impDropCADTempGraphics(), 1);
  EXPECT_TRUE(vdTempVectors().empty());
  vdSetTransactionManagerPresent(false);
  EXPECT_EQ(_impFlushCADTempGraphics(), 1);  // no manager: the display is still updated
  EXPECT_EQ(vdDisplayUpdateCount(), 2);
  vdSetTransactionManagerPresent(true);
  EXPECT_EQ(_impFlushCADDisplayTextBuffer(), 1);
  EXPECT_EQ(vdPromptRedisplayCount(), 1);
}

// The first mark takes the depth from 0 to 2 and a second one to 3. A sub-command undo brings 3
// back to 2, and at 2 it is refused with text 406 and changes nothing. Ending the block closes
// everything at once, from 3 to 0, and starting one goes from 0 to 2.
TEST_F(HostServicesTest, UndoGroupsNestTransactionsAndASubCommandUndoPutsTheObjectBack) {
  const VdDbObjectId line = AddToModelSpace(new VdDbLine({0, 0, 0}, {10, 0, 0}));
  EXPECT_EQ(_impMarkSubCommandForUndo(0), 1);
  EXPECT_EQ(Depth(), 2);
  EXPECT_EQ(_impMarkSubCommandForUndo(0), 1);
  EXPECT_EQ(Depth(), 3);
  EXPECT_EQ(Open(), 3);

  VdDbLine *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, line, VdOpenMode::kForWrite), Vd_eOk);
  entity->setColorIndex(3);
  entity->close();
  const VdDbObjectId made = AddToModelSpace(new VdDbLine({0, 5, 0}, {10, 5, 0}));
  // The line is selected so that the test can see the undo empty the selection. The line itself
  // outlives the undo; only its place in the pick-first set is lost.
  vdSetPickFirst({line});

  EXPECT_EQ(_impSubCommandUndo(), 1);
  EXPECT_EQ(Depth(), 2);
  EXPECT_EQ(Open(), 2);
  EXPECT_TRUE(vdPickFirst().empty());
  ASSERT_EQ(vdbOpenObject(entity, line, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(entity->colorIndex(), kVdColorByLayer) << "the change inside the aborted transactions is undone";
  entity->close();
  EXPECT_FALSE(vdDocDatabase()->holdsLiveHandle(made.handle)) << "an object made inside them is erased";

  vdClearCommandLineRecord();
  EXPECT_EQ(_impSubCommandUndo(), -1);
  EXPECT_EQ(vdCommandLineRecord(), u"\ntext 406\n");
  EXPECT_EQ(Depth(), 2);
  EXPECT_EQ(Open(), 2);

  EXPECT_EQ(_impMarkSubCommandForUndo(0), 1);
  EXPECT_EQ(_impEndUndoBlock(), 1);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(_impStartUndoBlock(), 1);
  EXPECT_EQ(Depth(), 2);
  EXPECT_EQ(Open(), 2);
  _impEndUndoBlock();
}

// Ending the inner transaction does not make its change final, but passes it to the outer one. Two
// are started, one is ended and one aborted, so the colour goes back to by-layer. The third
// closing call finds none open and gets Vd_eNotApplicable.
TEST_F(HostServicesTest, AbortingAnOuterTransactionUndoesWhatAnEndedInnerOneChanged) {
  const VdDbObjectId line = AddToModelSpace(new VdDbLine({0, 0, 0}, {10, 0, 0}));
  VdTransactionManager *manager = vdTransactionManager();
  manager->startTransaction();
  manager->startTransaction();
  VdDbLine *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, line, VdOpenMode::kForWrite), Vd_eOk);
  entity->setColorIndex(5);
  entity->close();
  EXPECT_EQ(manager->endTransaction(), Vd_eOk);
  EXPECT_EQ(manager->abortTransaction(), Vd_eOk);
  EXPECT_EQ(manager->abortTransaction(), Vd_eNotApplicable);
  ASSERT_EQ(vdbOpenObject(entity, line, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(entity->colorIndex(), kVdColorByLayer);
  entity->close();
}

// The world point under the view centre, worked out from the record alone: the display frame of a plan
// view is the world frame at the target turned by the twist.
VdGePoint3d WorldUnderCentre(const VdDbViewTableRecord &view) {
  // Turns the centre back by the twist and adds the target. With a twist of a quarter turn c is 0
  // and s is 1, so a centre of (3, 4) lies over target + (4, -3). This holds only for a view
  // straight down, and z is given as 0.
  const double c = std::cos(view.viewTwist), s = std::sin(view.viewTwist);
  const double x = view.centerPoint.x, y = view.centerPoint.y;
  return {view.target.x + x * c + y * s, view.target.y - x * s + y * c, 0.0};
}

// Mode 3 multiplies VIEWSIZE by the factor, so 100 becomes 50 and then 200. The size is set back
// to 100 in each pass because the zoom writes its result into the variable. The last pass leaves
// 200, which the check after mode 4 relies on.
TEST_F(HostServicesTest, ZoomScalesTheHeightAboutTheSameCentre) {
  SetPoint(u"VIEWCTR", 50, 30, 0);
  for (double factor : {0.5, 2.0}) {
    SetReal(u"VIEWSIZE", 100);
    EXPECT_EQ(_impZoom(3, factor, nullptr), 1);
    EXPECT_DOUBLE_EQ(Var(u"VIEWSIZE").real, 100 * factor);
    EXPECT_NEAR(Var(u"VIEWCTR").point.x, 50, 1e-9);
    EXPECT_NEAR(Var(u"VIEWCTR").point.y, 30, 1e-9);
  }
  // The mode 3 calls above have left entries in the record. It is cleared so that an empty record
  // afterwards proves mode 4 set no view.
  vdClearSetViewRecord();
  EXPECT_EQ(_impZoom(4, 2.0, nullptr), 1);
  EXPECT_TRUE(vdSetViewRecord().empty()) << "mode 4 changes nothing";
  EXPECT_DOUBLE_EQ(Var(u"VIEWSIZE").real, 200);
}

TEST_F(HostServicesTest, ZoomTurnsTheViewAboutTheWorldPointUnderItsCentreAtEveryQuadrant) {
  // A user coordinate system turned and moved, so that user, world and display frames all differ.
  vdSetUcs({1000, -2000, 0}, {std::cos(0.4), std::sin(0.4), 0}, {-std::sin(0.4), std::cos(0.4), 0});
  const VdGePoint3d userCentre{50, 30, 0};
  // The user centre turned by 0.4 radians and moved by the origin: 1000 + 46.053 - 11.683 =
  // 1034.370 and -2000 + 19.471 + 27.632 = -1952.897. It is worked out here by hand so that the
  // check does not lean on the host's own transforms.
  const VdGePoint3d worldCentre{1000 + 50 * std::cos(0.4) - 30 * std::sin(0.4),
                                -2000 + 50 * std::sin(0.4) + 30 * std::cos(0.4), 0};
  // One starting twist in each quadrant. The last also passes a full turn, since 5.5 + 0.7854 =
  // 6.2854 is more than 6.2832, and the expected twist is that plain sum: the zoom must not bring
  // it back into one turn.
  for (double twist : {0.3, 2.0, 3.6, 5.5}) {
    SetReal(u"VIEWTWIST", twist);
    SetPoint(u"VIEWCTR", userCentre.x, userCentre.y);
    EXPECT_EQ(_impZoom(1, kPi / 4, nullptr), 1);
    ASSERT_FALSE(vdSetViewRecord().empty());
    const VdDbViewTableRecord &set = vdSetViewRecord().back();
    EXPECT_NEAR(set.viewTwist, twist + kPi / 4, 1e-12);
    EXPECT_DOUBLE_EQ(Var(u"VIEWTWIST").real, twist + kPi / 4);
    const VdGePoint3d under = WorldUnderCentre(set);
    EXPECT_NEAR(under.x, worldCentre.x, 1e-6) << twist;
    EXPECT_NEAR(under.y, worldCentre.y, 1e-6) << twist;
    EXPECT_NEAR(Var(u"VIEWCTR").point.x, userCentre.x, 1e-6);
    EXPECT_NEAR(Var(u"VIEWCTR").point.y, userCentre.y, 1e-6);

    // Mode 5 sets the twist to exactly 0, whatever it was, and keeps the same world point under
    // the centre. The next pass of the loop therefore has to set both the twist and the centre
    // again.
    EXPECT_EQ(_impZoom(5, 0.0, nullptr), 1);
    EXPECT_EQ(Var(u"VIEWTWIST").real, 0.0);
    EXPECT_NEAR(WorldUnderCentre(vdSetViewRecord().back()).x, worldCentre.x, 1e-6);
    EXPECT_NEAR(WorldUnderCentre(vdSetViewRecord().back()).y, worldCentre.y, 1e-6);
  }
}

// A path whose last point has its leading unit at an angle, its front location at front and its rear
// one at rear.
struct TestPath {
  // The header and the point hold addresses into this same object, the point of section and the
  // header of the byte buffer. A copy would still refer to the original, so build each path where
  // it is used and keep it alive for the whole zoom call.
  PathHeader header{};
  PathSection section{};
  // A path point is followed by its units, so its size depends on how many there are. The buffer
  // has room for one unit and starts zeroed, which leaves each member the constructor does not set
  // at 0.
  std::vector<unsigned char> point = std::vector<unsigned char>(size_t(PathPointSize(1)), 0);
  TestPath(double unitAngle, sPoint front, sPoint rear, int32_t direction) {
    PathPoint *p = reinterpret_cast<PathPoint *>(point.data());
    PathPointUnits(p)[0].Angle = unitAngle;
    p->FrontPathLocationPoint = front;
    p->RearPathLocationPoint = rear;
    // A steering angle that is never zero, so that heading style 2, which adds it, gives a
    // different twist from style 1, which leaves it out.
    p->PhysicalSteeringAngle = 0.25;
    p->Section = &section;
    section.Direction = direction;
    // With head and tail on the same point, this point is also the last one, the one whose heading
    // and locations the zoom is expected to use.
    header.Points.Head = header.Points.Tail = p;
  }
};

double InTurn(double a) {
  while (a < 0) a += 2 * kPi;
  while (a >= 2 * kPi) a -= 2 * kPi;
  return a;
}

// The heading is the unit's angle plus half a turn, and a twist of pi/2 minus that heading makes
// it point up the screen. For 0.2 the heading is 3.3416 and the twist -1.7708; for 3.5 it is
// 0.3584 and 1.2124. The heading is reduced to one turn, but the twist may be negative.
TEST_F(HostServicesTest, ZoomWithAPathShowsItsHeadingUpwardsAndLooksAheadAlongIt) {
  Int32At(kZoomHeadingStyleOffset) = 1;
  for (double angle : {0.2, 1.9, 3.5, 5.9, -0.7}) {
    TestPath path(angle, {100, 200, 0}, {90, 190, 0}, 0);
    EXPECT_EQ(_impZoom(1, 0.0, &path.header), 1);
    const double heading = InTurn(angle + kPi);
    EXPECT_NEAR(Var(u"VIEWTWIST").real, kPi / 2 - heading, 1e-12) << angle;
  }
  Int32At(kZoomHeadingStyleOffset) = 2;
  TestPath steered(0.2, {100, 200, 0}, {90, 190, 0}, 0);
  _impZoom(1, 0.0, &steered.header);
  EXPECT_NEAR(Var(u"VIEWTWIST").real, kPi / 2 - InTurn(0.2 + kPi + 0.25), 1e-12);

  // Recentred on the front location moved by look-ahead x VIEWSIZE / 2 / 100,000 along the heading;
  // reversing, on the rear location with the heading turned back.
  Int32At(kZoomHeadingStyleOffset) = 1;
  Int32At(kZoomPanWithRotationOffset) = 1;
  Int32At(kZoomLookAheadOffset) = 40000;
  SetReal(u"VIEWSIZE", 100);
  for (int32_t direction : {0, 1}) {
    TestPath path(1.1, {100, 200, 0}, {90, 190, 0}, direction);
    EXPECT_EQ(_impZoom(1, 0.0, &path.header), 1);
    const double heading = InTurn(1.1 + kPi - (direction ? kPi : 0.0));
    // 40000 x 50 / 100000 = 20 drawing units, where 50 is half of the VIEWSIZE of 100 set above.
    // The same distance returns as the 20 in the mode 2 check, so changing either setting means
    // changing both places.
    const double d = 40000 * 50.0 / 100000.0;
    // Going forwards the base is the front location and the heading is 1.1 + pi. With direction 1
    // it is the rear location (90, 190) and the half turns cancel, which leaves a heading of 1.1.
    // In both cases the view looks ahead in the direction of travel.
    const sPoint base = direction ? sPoint{90, 190, 0} : sPoint{100, 200, 0};
    const VdGePoint3d under = WorldUnderCentre(vdSetViewRecord().back());
    EXPECT_NEAR(under.x, base.x + d * std::cos(heading), 1e-6) << direction;
    EXPECT_NEAR(under.y, base.y + d * std::sin(heading), 1e-6) << direction;
  }
  // Mode 2 pans there without turning unless rotate-with-pan is set.
  SetReal(u"VIEWTWIST", 0.5);
  TestPath path(1.1, {100, 200, 0}, {90, 190, 0}, 0);
  EXPECT_EQ(_impZoom(2, 0.0, &path.header), 1);
  EXPECT_DOUBLE_EQ(Var(u"VIEWTWIST").real, 0.5);
  // The heading is 4.2416, whose cosine is -0.4536, so the centre lands at x = 90.93. No user
  // coordinate system is set in this test, so VIEWCTR can be compared directly with world
  // coordinates.
  EXPECT_NEAR(Var(u"VIEWCTR").point.x, 100 + 20 * std::cos(InTurn(1.1 + kPi)), 1e-6);
  Int32At(kZoomRotateWithPanOffset) = 1;
  EXPECT_EQ(_impZoom(2, 0.0, &path.header), 1);
  EXPECT_NEAR(Var(u"VIEWTWIST").real, kPi / 2 - InTurn(1.1 + kPi), 1e-12);
}

// The release number comes out of the last part of the product key: "Vendrak-1001" gives 1001,
// "Vendrak-E12" gives 50012, and a key without that product name gives 0. The release text is a
// separate thing, read from the "Release" value stored under the key, and it reads "Unknown" when
// there is none.
TEST_F(HostServicesTest, HostDetailsGiveTheReleaseOfTheProductKeyAndTheVersionNumbers) {
  // Points the registry at the test's own folder before any key is written, so that the keys
  // created below go there.
  PlatformSetRegistryFolder(Utf8ToUtf16(folder_.string()));
  SetText(u"VENDRAKVER", u"22.0s (LMS Tech)");
  struct Case {
    const char16_t *key;
    const char16_t *release;  // the "Release" value, or null for none
    int32_t number;
  };
  for (const Case &c : {Case{u"Software\\Vendrak\\R22.0\\Vendrak-1001:409", nullptr, 1001},
                        Case{u"Software\\Vendrak\\R22.0\\Vendrak-E12:409", u"22.0.58.0", 50012},
                        Case{u"Software\\Vendrak\\R22.0\\Other:409", nullptr, 0}}) {
    vdSetProductKey(c.key);
    if (c.release) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, c.key, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      RegSetValueExW(key, u"Release", 0, REG_SZ, reinterpret_cast<const BYTE *>(c.release),
                     DWORD((WStrLen(c.release) + 1) * 2));
      RegCloseKey(key);
    }
    char16_t text[kHostCadDetailsChars];
    // Starts at a value that no case expects, so the 0 of the last case proves that the service
    // wrote the number.
    int32_t release = -5;
    EXPECT_EQ(_impGetHOSTCADDetails(text, &release), 1);
    EXPECT_EQ(release, c.number) << Utf16ToUtf8(c.key);
    EXPECT_EQ(std::u16string(text),
              u"Vendrak Version (VendrakVer): 22.0s (LMS Tech)\nVendrak Release: " +
                  std::u16string(c.release ? c.release : u"Unknown") + u"\nVendrak Reg Key: " + c.key);
  }
  vdSetCivilEdition(false);
  // The numbers are taken from around the full stop, so "22.0s (LMS Tech)" gives 22 and 0 and the
  // letters after the digits do not matter. The version text itself is kept whole.
  EXPECT_EQ(block()->HostMajorVersion, 22);
  EXPECT_EQ(block()->HostMinorVersion, 0);
  EXPECT_EQ(std::u16string(block()->HostVersionText), u"22.0s (LMS Tech)");
  // A version without a full stop leaves the numbers as they were.
  SetText(u"VENDRAKVER", u"R22");
  EXPECT_EQ(_impSetHostVersionAndSerialNumbers(), 1);
  EXPECT_EQ(block()->HostMajorVersion, 22);

  // A product key longer than the details text: cut at the callers' capacity, terminated.
  const std::u16string longKey = u"Software\\Vendrak\\" + std::u16string(3000, u'k');
  vdSetProductKey(longKey.c_str());
  // Eight characters more than the service may use, all filled with '#'. The first one past the
  // limit must still be '#' afterwards, which shows that the long key was cut inside the buffer
  // and not written beyond it.
  std::vector<char16_t> text(kHostCadDetailsChars + 8, u'#');
  EXPECT_EQ(_impGetHOSTCADDetails(text.data(), nullptr), 1);
  EXPECT_EQ(WStrLen(text.data()), size_t(kHostCadDetailsChars - 1));
  EXPECT_EQ(text[kHostCadDetailsChars], u'#');
  vdSetCivilEdition(false);
}

// Each of the outputs may be left out by passing null, and the second call passes three nulls. A
// view direction of (0, 1, 1) is not straight down, so plan becomes 0, and a screen width of 0
// gives a grip size of 0.
TEST_F(HostServicesTest, ViewDetailsComeFromTheViewVariables) {
  SetReal(u"VIEWSIZE", 100);
  SetPoint(u"SCREENSIZE", 1000, 800);
  SetReal(u"VIEWTWIST", 0.75);
  double size = 0, grip = 0, twist = 0;
  int32_t height = 0, plan = -1;
  EXPECT_EQ(_impGetHostCadViewDetails(&size, &height, &plan, &grip, &twist), 1);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(height, 800);
  EXPECT_EQ(plan, 1);
  EXPECT_DOUBLE_EQ(grip, 0.5);
  EXPECT_EQ(twist, 0.75);
  SetPoint(u"VIEWDIR", 0, 1, 1);
  SetPoint(u"SCREENSIZE", 0, 800);
  EXPECT_EQ(_impGetHostCadViewDetails(nullptr, nullptr, &plan, &grip, nullptr), 1);
  EXPECT_EQ(plan, 0);
  EXPECT_EQ(grip, 0.0);
}

// Command 1105 of group 10 is not run inside the caller. It is sent to the host as text, so
// quroDriveFollow starts only once RELAYFIRST has returned; the space at the end of the text
// stands for Enter. Command 1101 of the same group goes to the handler in the block, with 0.0 as
// its value.
TEST_F(HostServicesTest, DriveCommandsArePostedAsTheNextCommandAndOthersGoToTheHandler) {
  std::vector<std::u16string> ran;
  vdedRegCmds()->addCommand(u"TESTRELAY", u"RELAYFIRST", u"RELAYFIRST", 0, [&ran] {
    ran.push_back(u"first");
    EXPECT_EQ(_impExecuteOstraneCommandInHost(10, 1105), 1);
    return Vd_eOk;
  });
  vdedRegCmds()->addCommand(u"TESTRELAY", u"quroDriveFollow", u"quroDriveFollow", 0, [&ran] {
    ran.push_back(u"follow");
    return Vd_eOk;
  });
  EXPECT_EQ(vdScriptRun({u"RELAYFIRST"}), 0);
  // The registered commands hold a reference to the local vector ran, so they have to be removed
  // before this test returns.
  vdedRegCmds()->removeGroup(u"TESTRELAY");
  EXPECT_EQ(ran, (std::vector<std::u16string>{u"first", u"follow"}));
  ASSERT_EQ(vdSentStringRecord().size(), 1u);
  EXPECT_EQ(vdSentStringRecord()[0].text, u"_quroDriveFollow ");
  EXPECT_TRUE(vdSentStringRecord()[0].activate && vdSentStringRecord()[0].echo);
  EXPECT_FALSE(vdSentStringRecord()[0].wrapUpInactive);

  gHandlerCalls.clear();
  EXPECT_EQ(_impExecuteOstraneCommandInHost(10, 1101), -11) << "no command handler yet";
  GVSlot(block(), 4504) = reinterpret_cast<void *>(&TestCommandHandler);
  EXPECT_EQ(_impExecuteOstraneCommandInHost(10, 1101), 7);
  EXPECT_EQ(gHandlerCalls, (std::vector<std::vector<double>>{{10, 1101, 0.0}}));
}

// Prompt answers are used up in order: an empty line, a point close to the line entity, then the
// surface's handle written as "#" and hexadecimal digits. The first two each bring text 41317 and
// another prompt, and the third ends the loop.
TEST_F(HostServicesTest, PickSurfaceAsksAgainUntilASurfaceOrACancel) {
  auto *surface = new VdDbSurface();
  ASSERT_EQ(surface->setMeshFromText("v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n"), Vd_eOk);
  const VdDbObjectId surfaceId = AddToModelSpace(surface);
  const VdDbObjectId lineId = AddToModelSpace(new VdDbLine({100, 100, 0}, {200, 100, 0}));
  char16_t hex[32];
  WFormat(hex, 32, u"#%llX", static_cast<unsigned long long>(surfaceId.handle));

  CADObjectIdentifier id;
  // The identifier is filled with a pattern first, so that the Valid and ObjectType read later can
  // only come from the service. That matters most on a cancel, where both have to be cleared to 0.
  std::memset(&id, 0x5A, sizeof id);
  vdPromptAnswers() = {u"", u"150,100.1", hex};
  vdClearCommandLineRecord();
  EXPECT_EQ(_impPickSurface(nullptr, &id), 1);
  EXPECT_EQ(vdCommandLineRecord(), u"text 41317\ntext 41317\n") << "once for the empty line, once for the line";
  EXPECT_EQ(vdPromptRecord().back(), u"text 41316\n");
  EXPECT_EQ(id.ObjectType, CADOBJECT_HostSurface);
  VdDbObjectId resolved;
  VdDbObjectIdFromCADObjectId(&resolved, &id);
  EXPECT_EQ(resolved, surfaceId);
  (void)lineId;

  // The second entry does not queue an empty line, which would only make the picker ask again. It
  // leaves the queue with no answer at all, and the picker has to treat that as a cancel instead
  // of asking for ever.
  for (const char16_t *cancel : {u"*CANCEL*", u""}) {
    std::memset(&id, 0x5A, sizeof id);
    vdPromptAnswers().clear();
    if (*cancel) vdPromptAnswers().push_back(cancel);
    EXPECT_EQ(_impPickSurface(nullptr, &id), 0);
    EXPECT_EQ(id.Valid, 0);
    EXPECT_EQ(id.ObjectType, 0);
  }
  EXPECT_EQ(_impPickSurface(nullptr, nullptr), -1);

  const VdDbObjectId civilId = AddToModelSpace(new VrxCivilSurface());
  WFormat(hex, 32, u"#%llX", static_cast<unsigned long long>(civilId.handle));
  vdPromptAnswers() = {hex};
  EXPECT_EQ(_impPickSurface(nullptr, &id), 1);
  EXPECT_EQ(id.ObjectType, CADOBJECT_CivilSurface);
  VdDbObjectIdFromCADObjectId(&resolved, &id);
  EXPECT_EQ(resolved, civilId);
}

// The first start-up fails and is remembered, so later calls answer -1 even after the library has
// been initialised. Only the reset allows a new attempt. The command id starts at 9 to show that a
// failed start sets it to 0.
TEST_F(HostServicesTest, AnalyticsAnswerMinusOneUntilTheLibraryIsInitialisedAndOnlyRecord) {
  int32_t id = 9;
  EXPECT_EQ(_impStartupDesktopAnalytics(), -1);
  EXPECT_EQ(_impLogDesktopAnalyticsCommandStart(10, 1100, u"Drive", u"Auto", &id), -1);
  EXPECT_EQ(id, 0);
  vdAnalyticsSetInitialised(true);
  EXPECT_EQ(_impLogDesktopAnalyticsCommandEnd(1), -1) << "a failed registration is not repeated";
  EXPECT_EQ(vdAnalyticsRecord().size(), 0u) << "the first attempt found the library not initialised";

  ResetDesktopAnalyticsRegistration();
  // The configuration path is built from this folder, whose closing backslash is already there:
  // "C:\Pelorin\" followed by "QPI\QPIConfig.xml".
  WStrCpy(block()->ModuleFolder, 512, u"C:\\Pelorin\\");
  EXPECT_EQ(_impStartupDesktopAnalytics(), 1);
  EXPECT_EQ(_impLogDesktopAnalyticsCommandStart(10, 1100, u"Drive", u"Auto", &id), 1);
  EXPECT_EQ(_impLogDesktopAnalyticsCommandEnd(id), 1);
  EXPECT_EQ(_impLogDesktopAnalyticsWayPoint(u"KPN.GRIP", u"KPN.GRIP_STATE", nullptr, 0), 1);
  // The attributes reach the host with their names and values, of every kind.
  WaypointAttribute attributes[4] = {WaypointTextAttribute(u"KPN.GRIPTYPE", u"GripMove"),
                                     WaypointFlagAttribute(u"KPN.CONTROLKEYDOWN", true), {}, {}};
  // Text and flag attributes have helpers; the integer and the number are made from a text
  // attribute with a null text and then given another kind. ValueType has to match the member of
  // Value that is written, because the kind decides which one is read.
  attributes[2] = WaypointTextAttribute(u"KPN.COUNT", nullptr);
  attributes[2].ValueType = WaypointInteger;
  attributes[2].Value.Integer = 12;
  attributes[3] = WaypointTextAttribute(u"KPN.LENGTH", nullptr);
  attributes[3].ValueType = WaypointDouble;
  attributes[3].Value.Number = 2.5;
  EXPECT_EQ(_impLogDesktopAnalyticsWayPoint(u"KPN.GRIP", u"KPN.GRIP_STATE", attributes, 4), 1);
  EXPECT_EQ(_impShutdownDesktopAnalytics(), 1);
  EXPECT_EQ(vdAnalyticsRecord(),
            (std::vector<std::u16string>{u"register C:\\Pelorin\\QPI\\QPIConfig.xml", u"start 1 Drive Auto",
                                         u"end 1", u"waypoint KPN.GRIP KPN.GRIP_STATE 0",
                                         u"waypoint KPN.GRIP KPN.GRIP_STATE 4 KPN.GRIPTYPE=GripMove "
                                         u"KPN.CONTROLKEYDOWN=true KPN.COUNT=12 KPN.LENGTH=2.5",
                                         u"unregister"}));
}

// ---- utilities ----------------------------------------------------------------------------------------

TEST_F(HostServicesTest, ExtractParameterTakesTheValueOutOfTheText) {
  // Taking W out removes the whole "[W=0.2]" from the text, brackets included, and copies "0.2" to
  // value. A name that is not found leaves the text alone, and a capacity of 0 is refused because
  // not even the terminator would fit.
  char16_t text[64] = u"[W=0.2][G=0.1]abc";
  char16_t value[16] = u"old";
  EXPECT_TRUE(ExtractParameter(text, u"W", value, 16));
  EXPECT_EQ(std::u16string(value), u"0.2");
  EXPECT_EQ(std::u16string(text), u"[G=0.1]abc");
  EXPECT_FALSE(ExtractParameter(text, u"X", value, 16));
  EXPECT_EQ(std::u16string(text), u"[G=0.1]abc");
  EXPECT_FALSE(ExtractParameter(text, u"G", value, 0));
  // An unclosed parameter runs to the end; the value is cut to the capacity.
  char16_t open[64] = u"ab[X=DASHDOT";
  // A capacity of 5 holds "DASH" and the terminator. The text still loses the whole parameter to
  // its end, so the "DOT" that did not fit is gone from both.
  EXPECT_TRUE(ExtractParameter(open, u"X", value, 5));
  EXPECT_EQ(std::u16string(value), u"DASH");
  EXPECT_EQ(std::u16string(open), u"ab");
}

TEST_F(HostServicesTest, FindClosestSpaceSearchesAheadFirst) {
  struct Case {
    const char16_t *text;
    int position, expected;
  };
  // At position 2 of "a b c" the spaces at 1 and 3 are equally near, and the one ahead wins. In "a
  // bcdefgh" there is none ahead of 7, so the search goes back to 1. With no space at all the
  // start of the text is returned, which looks the same as a space at 0, so a caller has to check
  // the character.
  for (const Case &c : {Case{u"ab cd", 2, 2}, Case{u"a b c", 2, 3}, Case{u"abcdef", 3, 0}, Case{u" bcdef", 3, 0},
                        Case{u"abcde ", 1, 5}, Case{u"a bcdefgh", 7, 1}, Case{u"", 0, 0}}) {
    EXPECT_EQ(FindClosestSpace(c.text, c.text + c.position) - c.text, c.expected) << Utf16ToUtf8(c.text);
  }
}

TEST_F(HostServicesTest, TextHandOverAlwaysTerminatesWithinTheCapacity) {
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  const char16_t *source = u"abcdef";
  // The return value is the source pointer itself, so it still shows all of "abcdef" while out
  // holds only the "abc" that fits in four characters.
  EXPECT_EQ(VendrakCharToChar(source, out, 4), source);
  EXPECT_EQ(std::u16string(out), u"abc");
  EXPECT_EQ(CharToVendrakChar(u"z", out, 4), std::u16string(u"z"));
  EXPECT_EQ(std::u16string(out), u"z");
  EXPECT_EQ(CharToVendrakChar(u"q", nullptr, 4), std::u16string(u"q"));
}

// The engine's text copy as the drawing-name test sees it: each target with the text it received.
std::vector<std::pair<sChar **, std::u16string>> gCopiedTexts;
// Notes the address of the field and the text, and writes nothing to the field. The test can then
// check which setting receives which text, and there is no copied string to free.
int32_t TestCopyTosChar(const char *, int32_t, sChar **target, const char16_t *text) {
  gCopiedTexts.emplace_back(target, text ? text : u"<null>");
  return 1;
}

TEST_F(HostServicesTest, DrawingNameAndPathComeFromTheDocumentsVariables) {
  gCopiedTexts.clear();
  GVSlot(block(), 6312) = reinterpret_cast<void *>(&TestCopyTosChar);
  SetText(u"DWGNAME", u"Ringway \u00c4.dwg");
  SetText(u"DWGPREFIX", u"/projects/north/");
  auto settings = std::make_unique<DrawingSettings>();
  EXPECT_EQ(SetVendrakDrawingNameFromDocManager(settings.get()), 1);
  using Copied = std::vector<std::pair<sChar **, std::u16string>>;
  // The path is the prefix and the name joined as they are, so the prefix has to end in its own
  // separator. The letter outside ASCII shows that the text stays UTF-16 all the way.
  EXPECT_EQ(gCopiedTexts, (Copied{{&settings->HostDrawingName, u"Ringway \u00c4.dwg"},
                                  {&settings->HostDrawingPath, u"/projects/north/Ringway \u00c4.dwg"}}));
  gCopiedTexts.clear();
  EXPECT_EQ(SetVendrakDrawingNameFromDocManager(nullptr), -1);
  EXPECT_TRUE(gCopiedTexts.empty());
}

TEST_F(HostServicesTest, CivilDrawingTestAndEntityInsertion) {
  EXPECT_FALSE(IsDrawingAGeodrinDrawing(nullptr));
  MarkAsCivilDrawing(vdDocDatabase());
  EXPECT_TRUE(IsDrawingAGeodrinDrawing(nullptr));
  EXPECT_TRUE(IsDrawingAGeodrinDrawing(vdDocDatabase()));
  // A null argument means the working database. Without one the answer is false, even though the
  // open drawing is still marked, and the next line puts the working database back for the
  // insertions that follow.
  vdbSetWorkingDatabase(nullptr);
  EXPECT_FALSE(IsDrawingAGeodrinDrawing(nullptr));
  vdbSetWorkingDatabase(vdDocDatabase());

  // Starts as a non-null id to show that a failed insertion clears it, so a caller cannot go on
  // with an old one.
  VdDbObjectId id{1, 2};
  EXPECT_EQ(InsertEntityIntoModelSpaceAndClose(vdDocDatabase(), nullptr, &id), 1);
  EXPECT_TRUE(id.isNull());
  auto *line = new VdDbLine({0, 0, 0}, {1, 0, 0});
  // This variant leaves the entity open for write after a success, and the caller has to close it.
  // The variant with AndClose in its name does that itself.
  EXPECT_EQ(InsertEntityIntoModelSpace(vdDocDatabase(), line, &id), 0);
  EXPECT_FALSE(id.isNull());
  EXPECT_TRUE(line->isWriteEnabled());
  line->close();
  // An entity that could not be appended (the space is busy) is deleted, never left open outside any
  // drawing (the leak check sees it otherwise).
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(InsertEntityIntoModelSpaceAndClose(vdDocDatabase(), new VdDbLine({0, 0, 0}, {1, 0, 0}), &id), 1);
  EXPECT_TRUE(id.isNull());
  space->close();
}

TEST_F(HostServicesTest, LineMarkingDataForTheOutsideProgram) {
  struct Case {
    int32_t type;
    const char16_t *parameters;
    int32_t flags;
    std::vector<std::u16string> texts;
  };
  // Parameters in brackets are taken out and what remains is the name:
  // "[W=0.15][G=0.3][X=DASH]rest" gives the name "rest", then 0.150, 0.300 and DASH. Without W the
  // width is 0.075, and type 0 is handled like 1003. E=2 replaces the X text with L, while E=5 and
  // E=g leave it; CTRL overrides both with F or T. Type 1001 with flag 1 writes two texts, one for
  // each end of the line.
  const Case cases[] = {
      {1003, u"[W=0.15][G=0.3][X=DASH]rest", 0, {u"$Simple$rest$Tp$0.000010$0.999990$0.150$0.300$DASH"}},
      {0, u"[W=0.15][G=0.3][X=DASH]rest", 0, {u"$Simple$rest$Tp$0.000010$0.999990$0.150$0.300$DASH"}},
      {1001, u"[W=0.1]L1", 1, {u"$L1$Bt$0.000010$0.100", u"$L1$Bt$0.999990$0.100"}},
      {1003, u"plain", 0, {u"$Simple$plain$Tp$0.000010$0.999990$0.075"}},
      {1003, u"[X=AB][E=2]p", 0, {u"$Simple$p$Tp$0.000010$0.999990$0.075$L"}},
      {1003, u"[X=AB][E=5]p", 0, {u"$Simple$p$Tp$0.000010$0.999990$0.075$AB"}},
      {1003, u"[X=AB][E=g]p", 0, {u"$Simple$p$Tp$0.000010$0.999990$0.075$AB"}},
      {1003, u"[X=AB][E=2][CTRL=0]p", 0, {u"$Simple$p$Tp$0.000010$0.999990$0.075$F"}},
      {1003, u"[CTRL=1]p", 0, {u"$Simple$p$Tp$0.000010$0.999990$0.075$T"}},
  };
  for (const Case &c : cases) {
    auto *polyline = new VdDbPolyline();
    polyline->setVertices({{0, 0}, {10, 0}});
    const VdDbObjectId id = AddToModelSpace(polyline);
    VdDbPolyline *entity = nullptr;
    ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForWrite), Vd_eOk);
    // Earlier data of the application is replaced.
    entity->setXData(kLineMarkingAppName, {{1000, u"$old"}, {1000, u"$older"}});
    char16_t xdataText[kLineMarkingXDataChars] = u"";
    EXPECT_EQ(AttachLQMKXDataFromMarking(c.type, c.parameters, c.flags, xdataText, entity), 1);
    std::vector<std::u16string> texts;
    // The data is asked for in lower case while the application is registered as "QMRK", so this
    // also checks that the name is matched without regard to case.
    for (const VdDbObject::XDataItem &item : entity->xData(u"qmrk")) {
      EXPECT_EQ(item.code, 1000);
      texts.push_back(item.text);
    }
    entity->close();
    EXPECT_EQ(texts, c.texts) << Utf16ToUtf8(c.parameters);
    EXPECT_EQ(std::u16string(xdataText), c.texts.front());
  }
  EXPECT_TRUE(vdIsApplicationRegistered(vdDocDatabase(), u"QMRK"));

  const VdDbObjectId lineId = AddToModelSpace(new VdDbLine({0, 0, 0}, {1, 0, 0}));
  VdDbLine *line = nullptr;
  ASSERT_EQ(vdbOpenObject(line, lineId, VdOpenMode::kForWrite), Vd_eOk);
  // Once the parameters are taken out neither text leaves a name, and the entity is a plain line.
  // The answer is -1 both times, and no data of the application is left on the line.
  EXPECT_EQ(AttachLQMKXDataFromMarking(1003, u"[W=1]", 0, nullptr, line), -1);
  EXPECT_TRUE(line->xData(kLineMarkingAppName).empty());
  EXPECT_EQ(AttachLQMKXDataFromMarking(1003, u"", 0, nullptr, line), -1);
  line->close();

  // The out text keeps at most capacity - 1 characters.
  auto *polyline = new VdDbPolyline();
  const VdDbObjectId id = AddToModelSpace(polyline);
  VdDbPolyline *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForWrite), Vd_eOk);
  // Six characters hold "$Simp" and the terminator. Only this copy is cut; the data on the entity
  // stays complete. The two zero sizes passed in are left out of the text instead of being written
  // as 0.000.
  char16_t shortText[6] = u"";
  EXPECT_EQ(AttachLQMKXDataToEntity(entity, 1003, u"p", u"Tp", u"", 0.1, 0.9, 0.0, 0.0, shortText, 6), 1);
  EXPECT_EQ(std::u16string(shortText), u"$Simp");
  EXPECT_EQ(entity->xData(kLineMarkingAppName).front().text, u"$Simple$p$Tp$0.100000$0.900000");
  EXPECT_EQ(AddHyperTextLinkToEntity(entity, u"Path"), 1);
  EXPECT_EQ(entity->hyperlinks(), (std::vector<std::u16string>{u"Path"}));
  entity->close();
}

// The name is cleaned in place. When nothing is left, as with ":*?", it becomes "0", the layer
// each drawing has. A name that was empty to begin with stays empty, so a caller can still tell
// that no name was given.
TEST_F(HostServicesTest, CopyLayerNamesLoseTheCharactersALayerCannotHold) {
  struct Case {
    const char16_t *name, *cleaned;
  };
  for (const Case &c : {Case{u"Ro:ad*1", u"Road1"}, Case{u":*?", u"0"}, Case{u"a`,;=<>/\\|'\"b", u"ab"},
                        Case{u"", u""}, Case{u"Plain", u"Plain"}}) {
    char16_t name[32];
    WStrCpy(name, 32, c.name);
    CleanCopyLayerName(name);
    EXPECT_EQ(std::u16string(name), c.cleaned) << Utf16ToUtf8(c.name);
  }
}

TEST_F(HostServicesTest, CoordinateTransformsFollowTheUserSystem) {
  // The user x axis points along world y from the origin (10, 20). World (10, 25) is therefore 5
  // along user x, and user (5, 0) leads back to (10, 25).
  vdSetUcs({10, 20, 0}, {0, 1, 0}, {-1, 0, 0});
  VdGePoint3d user, world;
  ASSERT_TRUE(rx_wc2uc({10, 25, 0}, &user, false));
  EXPECT_NEAR(user.x, 5, 1e-12);
  EXPECT_NEAR(user.y, 0, 1e-12);
  ASSERT_TRUE(rx_wc2uc({0, 5, 0}, &user, true));  // a displacement ignores the origin
  EXPECT_NEAR(user.x, 5, 1e-12);
  ASSERT_TRUE(rx_uc2wc({5, 0, 0}, &world, false));
  EXPECT_NEAR(world.x, 10, 1e-12);
  EXPECT_NEAR(world.y, 25, 1e-12);
}

}  // namespace

namespace {

// A program entity as the host sees it: an entity of the class ostrMelbrinGeneralEntity (made here
// for the test when the object enabler is not loaded), which explodes into one line unless told not to.
VdRxClass *gProgramClass = nullptr;

// Records made by clones; the test owns them.
std::vector<std::unique_ptr<MelbrinCadEntity>> gClonedRecords;

// Answers isA() with gProgramClass, so the host takes it for one of the program's own entities. It
// may only exist while that class does, and it does not own the record it points to.
class TestProgramEntity : public VdDbEntity {
 public:
  bool explodes = true;
  MelbrinCadEntity *record = nullptr;
  int32_t hardPointersSet = 0;
  VdRxClass *isA() const override { return gProgramClass; }
  VdStatus subExplode(std::vector<VdDbEntity *> *pieces) const override {
    if (!explodes) return Vd_eNotApplicable;
    pieces->push_back(new VdDbLine({0, 0, 0}, {5, 5, 0}));
    return Vd_eOk;
  }
  // A copy on the same layer carrying a copy of the record, as the kinds' clones do.
  VdRxObject *clone() const override {
    auto *copy = new TestProgramEntity();
    copy->setLayer(layerId());
    if (record) {
      // The record is copied into a list that outlives the entity, so the entity's pointer stays
      // good when the list grows, and deleting a refused clone does not free the record.
      gClonedRecords.push_back(std::make_unique<MelbrinCadEntity>(*record));
      copy->record = gClonedRecords.back().get();
    }
    return copy;
  }
};

// The object enabler's exports as the test kind answers them.
MelbrinCadEntity *TestEngineRecord(const VdDbObject *object) {
  return object && object->isA() == gProgramClass ? static_cast<const TestProgramEntity *>(object)->record : nullptr;
}
int32_t TestSetHardPointers(VdDbObject *object) {
  if (!object || object->isA() != gProgramClass) return -1;
  ++static_cast<TestProgramEntity *>(object)->hardPointersSet;
  return 1;
}
// A drawing-settings object as the host sees it (class ostrSettingsData made for the test), holding
// settings or not.
VdRxClass *gSettingsClass = nullptr;
class TestSettingsObject : public VdDbObject {
 public:
  DrawingSettings *settings = nullptr;
  VdRxClass *isA() const override { return gSettingsClass; }
};
int32_t TestSettingsOf(const VdDbObject *object, DrawingSettings **settings) {
  if (!object || object->isA() != gSettingsClass || !settings) return -1;
  *settings = static_cast<const TestSettingsObject *>(object)->settings;
  return 1;
}

// Stands in for the engine module's exports by name, and gives null for a name it does not know.
// Tests set the lookup itself to null to act out an engine that gives no answers.
void *TestExportLookup(const char *name) {
  if (std::strcmp(name, kExportSettingsObjectSettings) == 0) return reinterpret_cast<void *>(&TestSettingsOf);
  if (std::strcmp(name, kExportEntityEngineRecord) == 0) return reinterpret_cast<void *>(&TestEngineRecord);
  if (std::strcmp(name, kExportEntitySetHardObjectPointers) == 0) return reinterpret_cast<void *>(&TestSetHardPointers);
  return nullptr;
}

// The engine's answers for the test kind: numbers count on from 40, the kind's layer name is
// gKindLayerName.
int32_t TestSetUniqueObjectNumber(void *object) {
  // The clone has already been added to the list when the number is given, so the count includes
  // it: with two clones made so far, the second gets 42. The test works out the same sum and would
  // break if numbering came before cloning.
  static_cast<MelbrinCadEntity *>(object)->HostData.ID = 40 + int32_t(gClonedRecords.size());
  return 1;
}
int32_t TestDwgEntityStructID(const void *) { return 901; }
const char16_t *gKindLayerName = u"";
int32_t TestBuildLayerName(void *, void *, char16_t *name, int32_t) {
  WStrCpy(name, 260, gKindLayerName);
  return 1;
}
DwgExternalEntityFunctions gTestKind{};
// The id 901 links two slots: TestDwgEntityStructID gives it for each record, and here it leads to
// gTestKind, whose BuildLayerName supplies the layer name a test has put in gKindLayerName.
DwgExternalEntityFunctions *TestFindExternalFunc(int32_t id) { return id == 901 ? &gTestKind : nullptr; }

std::vector<const void *> gRecords;
// A record is valid only if its address is in the list. The pointer is compared and not read, so a
// test may pass the address of something else entirely.
MelbrinCadEntity *TestIsValidRecord(const void *record) {
  for (const void *known : gRecords)
    if (known == record) return static_cast<MelbrinCadEntity *>(const_cast<void *>(record));
  return nullptr;
}

// Adds the program entity class, the record checks and the engine's export lookup to the host
// services fixture. The class is used as it is when already registered and made here otherwise,
// and only a class made here is deleted again.
class ProgramEntityTest : public HostServicesTest {
 protected:
  void SetUp() override {
    HostServicesTest::SetUp();
    gProgramClass = vdrxClassByName(u"ostrMelbrinGeneralEntity");
    if (!gProgramClass) {
      gProgramClass = newVdRxClass(u"ostrMelbrinGeneralEntity", u"VdDbEntity", 0, 0, 0, nullptr, u"TESTPROGRAM",
                                   u"test");
      madeClass_ = true;
    }
    GVSlot(block(), 9024) = reinterpret_cast<void *>(&TestIsValidRecord);
    GVSlot(block(), 9056) = reinterpret_cast<void *>(&TestSetUniqueObjectNumber);
    GVSlot(block(), 9160) = reinterpret_cast<void *>(&TestDwgEntityStructID);
    GVSlot(block(), 5360) = reinterpret_cast<void *>(&TestFindExternalFunc);
    gTestKind.BuildLayerName = &TestBuildLayerName;
    SetEngineExportLookup(&TestExportLookup);
  }
  void TearDown() override {
    SetEngineExportLookup(nullptr);
    gRecords.clear();
    HostServicesTest::TearDown();  // the drawing goes, and its entities with it
    gClonedRecords.clear();
    // This has to wait until the drawing is closed, because the entities in it answer isA() with
    // this class up to the moment they are deleted.
    if (madeClass_) {
      EXPECT_EQ(deleteVdRxClass(gProgramClass), Vd_eOk);
    }
    gProgramClass = nullptr;
  }
  // A record whose host entity is entity (added to model space).
  MelbrinCadEntity *RecordOf(VdDbEntity *entity, VdDbObjectId *id) {
    auto record = std::make_unique<MelbrinCadEntity>();
    *id = AddToModelSpace(entity);
    // Ties the record to its entity. Copy, delete and explode start from a record and find the
    // drawing entity through this id; the entity's own pointer to the record is set separately by
    // the tests that need it.
    SetCADObjectIdfromObjectId(&record->HostData.HostEntityID, *id);
    records_.push_back(std::move(record));
    gRecords.push_back(records_.back().get());
    return records_.back().get();
  }
  bool IsErased(const VdDbObjectId &id) { return !vdDocDatabase()->holdsLiveHandle(id.handle); }
  // The space still lists erased entities, so each id is checked against the live handles. It
  // opens the space for reading, so it has to be called when no one holds the space open for
  // writing.
  size_t ModelSpaceCount() {
    VdDbBlockTableRecord *space = nullptr;
    vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForRead);
    size_t live = 0;
    for (const VdDbObjectId &id : space->entities()) live += IsErased(id) ? 0 : 1;
    space->close();
    return live;
  }
  std::vector<std::unique_ptr<MelbrinCadEntity>> records_;
  bool madeClass_ = false;
};

TEST_F(ProgramEntityTest, CopyPlacesACloneWithItsRecordAndTheHyperlinkOfItsKind) {
  struct Case {
    int16_t structID;
    int32_t newLayer;
    const char16_t *kindLayer;
    const char16_t *layer;      // of the copy
    const char16_t *hyperlink;  // null: none
  };
  // The structure id alone decides the hyperlink, and 999 has none. With newLayer set the copy
  // goes to the kind's layer name after cleaning, so "Ro:ad*1" becomes "Road1"; an empty kind name
  // leaves it on "Kerbs". Without newLayer the name is ignored.
  const Case cases[] = {
      {1100, 0, u"Ro:ad*1", u"Kerbs", u"ParkingRow"}, {1100, 1, u"Ro:ad*1", u"Road1", u"ParkingRow"},
      {1420, 1, u":*?", u"0", u"AircraftStand"},       {1500, 1, u"", u"Kerbs", u"Junction"},
      {1506, 1, u"A`,;=<>/\\|'\"B", u"AB", u"Junction"},  {999, 0, u"", u"Kerbs", nullptr},
  };
  ASSERT_TRUE(CreateVendrakLayer(u"Kerbs"));
  for (const Case &c : cases) {
    gKindLayerName = c.kindLayer;
    auto *entity = new TestProgramEntity();
    VdDbObjectId id;
    MelbrinCadEntity *record = RecordOf(entity, &id);
    VdDbEntity *opened = nullptr;
    ASSERT_EQ(vdbOpenObject(opened, id, VdOpenMode::kForWrite), Vd_eOk);
    ASSERT_EQ(opened->setLayer(u"Kerbs"), Vd_eOk);
    opened->close();
    record->Header.StructID = c.structID;
    record->HostData.ID = 7;
    entity->record = record;

    // Starts at an address that is no record, to show that the service overwrites the pointer and
    // does not depend on what it held.
    MelbrinCadEntity *copy = reinterpret_cast<MelbrinCadEntity *>(&id);
    ASSERT_EQ(_impCopyMelbrinCadEntity(&copy, record, c.newLayer), 1) << c.structID;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, record) << "a record of its own";
    EXPECT_EQ(copy->Header.StructID, c.structID);
    EXPECT_EQ(copy->HostData.ID, c.newLayer ? 40 + int32_t(gClonedRecords.size()) : 7);
    EXPECT_EQ(record->HostData.ID, 7);
    VdDbObjectId copyId;
    ASSERT_EQ(GetCADObjectId(&copy->HostData.HostEntityID, &copyId), 1) << "the record names its new entity";
    EXPECT_NE(copyId, id);
    VdDbEntity *placed = nullptr;
    ASSERT_EQ(vdbOpenObject(placed, copyId, VdOpenMode::kForRead), Vd_eOk);
    EXPECT_EQ(placed->layer(), c.layer) << c.structID;
    // The clone starts with its own counter at 0, so a 1 here means the call was made exactly
    // once, and on the copy.
    EXPECT_EQ(static_cast<TestProgramEntity *>(placed)->hardPointersSet, 1);
    EXPECT_EQ(placed->hyperlinks(), c.hyperlink ? std::vector<std::u16string>{c.hyperlink} : std::vector<std::u16string>{});
    placed->close();
  }

  // Failures leave no copy: a missing record, a foreign class, and a clone the drawing refuses (model
  // space held open for write elsewhere), which is deleted with its record's hold.
  MelbrinCadEntity *copy = nullptr;
  EXPECT_EQ(_impCopyMelbrinCadEntity(&copy, nullptr, 0), -1);
  VdDbObjectId lineId;
  MelbrinCadEntity *foreign = RecordOf(new VdDbLine({0, 0, 0}, {1, 0, 0}), &lineId);
  EXPECT_EQ(_impCopyMelbrinCadEntity(&copy, foreign, 1), -1);
  EXPECT_EQ(copy, nullptr);
  const size_t before = ModelSpaceCount();
  VdDbObjectId id;
  auto *entity = new TestProgramEntity();
  MelbrinCadEntity *record = RecordOf(entity, &id);
  entity->record = record;
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(_impCopyMelbrinCadEntity(&copy, record, 0), -1);
  EXPECT_EQ(copy, nullptr);
  space->close();
  // The one extra entity is the original added after the count was taken; the refused copy adds
  // none. The space has to be closed first so that it can be opened for the count.
  EXPECT_EQ(ModelSpaceCount(), before + 1);
  // Without the engine module's answer there is no record to copy.
  SetEngineExportLookup(nullptr);
  EXPECT_EQ(_impCopyMelbrinCadEntity(&copy, record, 0), -1);
}

// The repair erases a program entity only when the engine answers that it has no record. Without
// the engine it still returns 1 but touches nothing, since no answer is not the same as no record.
// Entities of other classes, such as the line, stay.
TEST_F(ProgramEntityTest, RepairErasesEntitiesWithoutRecordsInBothSpacesOnlyOnTheEnginesWord) {
  auto *kept = new TestProgramEntity();
  VdDbObjectId keptId;
  kept->record = RecordOf(kept, &keptId);
  const VdDbObjectId orphanId = AddToModelSpace(new TestProgramEntity());
  const VdDbObjectId lineId = AddToModelSpace(new VdDbLine({0, 0, 0}, {1, 0, 0}));
  auto *inPaper = new TestProgramEntity();
  inPaper->setDatabaseDefaults(vdDocDatabase());
  VdDbBlockTableRecord *paper = nullptr;
  ASSERT_EQ(vdbOpenObject(paper, vdDocDatabase()->paperSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  VdDbObjectId paperId;
  ASSERT_EQ(paper->appendVdDbEntity(paperId, inPaper), Vd_eOk);
  inPaper->close();
  paper->close();

  // Settings objects in a dictionary of the named-object dictionary: one without its settings.
  gSettingsClass = newVdRxClass(u"ostrSettingsData", u"VdDbObject", 0, 0, 0, nullptr, u"TESTSETTINGS", u"test");
  ASSERT_NE(gSettingsClass, nullptr);
  auto settings = std::make_unique<DrawingSettings>();
  VdDbDictionary *named = nullptr;
  ASSERT_EQ(vdbOpenObject(named, vdDocDatabase()->namedObjectsDictionaryId(), VdOpenMode::kForWrite), Vd_eOk);
  VdDbObjectId dataId, emptyId, fullId;
  auto *data = new VdDbDictionary();
  named->setAt(u"MLB_PELORIN_DATA", data, dataId);
  auto *empty = new TestSettingsObject(), *full = new TestSettingsObject();
  full->settings = settings.get();
  // The object without settings gets the expected key and the good one gets the key "Other", so
  // the test shows that missing settings decide what is erased and not the name of the entry. The
  // dictionary around them stays.
  data->setAt(u"DrawingSettings", empty, emptyId);
  data->setAt(u"Other", full, fullId);
  empty->close();
  full->close();
  data->close();
  named->close();

  SetEngineExportLookup(nullptr);
  EXPECT_EQ(OstraneRepair(), 1);
  EXPECT_FALSE(IsErased(orphanId)) << "no engine answer, nothing erased";
  EXPECT_FALSE(IsErased(emptyId));
  SetEngineExportLookup(&TestExportLookup);
  EXPECT_EQ(OstraneRepair(), 1);
  for (const VdDbObjectId &id : {orphanId, paperId, emptyId}) EXPECT_TRUE(IsErased(id));
  for (const VdDbObjectId &id : {keptId, lineId, fullId, dataId}) EXPECT_FALSE(IsErased(id));
  // Closed here, before the usual tear-down, because the settings objects in the drawing answer
  // isA() with the class that the next line deletes.
  vdDocClose();
  EXPECT_EQ(deleteVdRxClass(gSettingsClass), Vd_eOk);
  gSettingsClass = nullptr;
}

TEST_F(ProgramEntityTest, DeleteErasesTheEntityAndClearsTheCallersPointer) {
  VdDbObjectId id;
  MelbrinCadEntity *record = RecordOf(new TestProgramEntity(), &id);
  EXPECT_EQ(_impDeleteMelbrinCadEntity(&record), 1);
  EXPECT_EQ(record, nullptr);
  EXPECT_TRUE(IsErased(id));
  EXPECT_EQ(vdRedrawCount(), 1);
  EXPECT_EQ(Depth(), 2) << "the delete is a sub-command of its own for undo";

  int notARecord = 0;
  auto *stranger = reinterpret_cast<MelbrinCadEntity *>(&notARecord);
  // A pointer that is not a known record counts as nothing to do: the answer is 1 and the pointer
  // is left alone, and a null argument also gives 1. The -1 is kept for a valid record whose
  // entity is of another class or no longer there, and then the pointer is not cleared either.
  EXPECT_EQ(_impDeleteMelbrinCadEntity(&stranger), 1);
  EXPECT_EQ(stranger, reinterpret_cast<MelbrinCadEntity *>(&notARecord));
  EXPECT_EQ(_impDeleteMelbrinCadEntity(nullptr), 1);

  VdDbObjectId lineId;
  MelbrinCadEntity *foreign = RecordOf(new VdDbLine({0, 0, 0}, {1, 0, 0}), &lineId);
  EXPECT_EQ(_impDeleteMelbrinCadEntity(&foreign), -1);
  EXPECT_NE(foreign, nullptr);
  EXPECT_FALSE(IsErased(lineId));
  EXPECT_EQ(_impExplodeMelbrinCadEntity(&foreign), -1);

  // A record whose entity is gone.
  auto orphan = std::make_unique<MelbrinCadEntity>();
  gRecords.push_back(orphan.get());
  MelbrinCadEntity *orphanPointer = orphan.get();
  EXPECT_EQ(_impDeleteMelbrinCadEntity(&orphanPointer), -1);
}

TEST_F(ProgramEntityTest, ExplodeLeavesTheEntityUnchangedWhenItDoesNotExplode) {
  VdDbObjectId id;
  auto *entity = new TestProgramEntity();
  entity->explodes = false;
  MelbrinCadEntity *record = RecordOf(entity, &id);
  EXPECT_EQ(_impExplodeMelbrinCadEntity(&record), -1);
  EXPECT_NE(record, nullptr);
  EXPECT_FALSE(IsErased(id));
  EXPECT_EQ(ModelSpaceCount(), 1u);

  TestProgramEntity *opened = nullptr;
  // The test class has no class declaration of its own for vdbOpenObject to match, so the object
  // is opened as a VdDbEntity and cast afterwards.
  VdDbEntity *asEntity = nullptr;
  ASSERT_EQ(vdbOpenObject(asEntity, id, VdOpenMode::kForWrite), Vd_eOk);
  opened = static_cast<TestProgramEntity *>(asEntity);
  opened->explodes = true;
  opened->close();
  EXPECT_EQ(_impExplodeMelbrinCadEntity(&record), 1);
  EXPECT_EQ(record, nullptr);
  EXPECT_TRUE(IsErased(id));
  // One entity erased and one line added leave the count at 1, so the count alone would not show a
  // change; the check that the old id is erased is needed as well.
  EXPECT_EQ(ModelSpaceCount(), 1u) << "the line it exploded into";
}

}  // namespace

namespace {

TEST_F(HostServicesTest, LineMarkingDataAndHyperlinksAreFiledInBothDrawingForms) {
  auto *polyline = new VdDbPolyline();
  polyline->setVertices({{0, 0}, {10, 0}});
  const VdDbObjectId id = AddToModelSpace(polyline);
  VdDbPolyline *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForWrite), Vd_eOk);
  ASSERT_EQ(AttachLQMKXDataFromMarking(1001, u"[W=0.1]L1", 1, nullptr, entity), 1);
  ASSERT_EQ(AddHyperTextLinkToEntity(entity, u"Path"), 1);
  // Taken from the live entity before saving, so that both read-back passes compare against the
  // same two texts in the same order.
  const std::vector<VdDbObject::XDataItem> written = entity->xData(kLineMarkingAppName);
  entity->close();

  std::vector<uint8_t> bytes;
  std::string dxf;
  ASSERT_EQ(vdDocDatabase()->writeDwgBytes(&bytes), Vd_eOk);
  ASSERT_EQ(vdDocDatabase()->writeDxfText(&dxf), Vd_eOk);
  const size_t app = dxf.find("QMRK");
  ASSERT_NE(app, std::string::npos);
  // The search for PE_URL starts at the second marking text, so an earlier mention, for instance
  // in the application table, cannot satisfy it.
  EXPECT_NE(dxf.find("PE_URL", dxf.find("$L1$Bt$0.999990$0.100")), std::string::npos) << "the hyperlink after";
  // An independent reader finds both groups on the polyline and the application in its table.
  if (const std::string python = PythonWithEzdxf(); !python.empty()) {
    const DxfCheckResult check =
        CheckDxf(python, folder_, dxf,
                 "audit\nappid QMRK\nappid PE_URL\n"
                 "xdata LWPOLYLINE 0 QMRK 1000=$L1$Bt$0.000010$0.100|1000=$L1$Bt$0.999990$0.100\n"
                 "xdata LWPOLYLINE 0 PE_URL 1000=Path\n");
    EXPECT_EQ(check.status, 0) << check.output;
  }
  for (bool binary : {true, false}) {
    VdDbDatabase readBack(false);
    ASSERT_EQ(binary ? readBack.readDwgBytes(bytes.data(), bytes.size()) : readBack.readDxfText(dxf), Vd_eOk);
    VdDbObjectId again;
    // The handle is the same after reading back, so the id from the first drawing is enough to
    // find the polyline in the new database.
    ASSERT_EQ(readBack.getVdDbObjectId(again, id.handle), Vd_eOk);
    VdDbEntity *read = nullptr;
    ASSERT_EQ(vdbOpenObject(read, again, VdOpenMode::kForRead), Vd_eOk);
    EXPECT_EQ(read->xData(u"QMRK"), written) << binary;
    EXPECT_EQ(read->hyperlinks(), (std::vector<std::u16string>{u"Path"})) << binary;
    read->close();
    EXPECT_TRUE(vdIsApplicationRegistered(&readBack, u"QMRK"));
    std::string rewritten;
    ASSERT_EQ(readBack.writeDxfText(&rewritten), Vd_eOk);
    // Only the database read from the text form is expected to write that text again character for
    // character. After the binary form the contents are compared, but not the text.
    if (!binary) {
      EXPECT_EQ(rewritten, dxf) << "the application table's handles come back";
    }
  }
  // A count the file cannot hold refuses the file.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 6);
  VdDbDatabase refused(false);
  EXPECT_EQ(refused.readDwgBytes(cut.data(), cut.size()), Vd_eBadDrawingFile);
}

}  // namespace
