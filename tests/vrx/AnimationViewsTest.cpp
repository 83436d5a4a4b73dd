// Animation views and host views of the full-host module: the view list's ids, the default view raised
// by the animation angle, views set on and read from the host stand-in with their visual styles and the
// graphics chain, the base view saved and put back exactly, the viewport's visual style saved and
// restored, and the highlight's temporary vectors.
//
// Expected numbers come from the test's own arithmetic (the closed form of a direction raised by an
// angle, points on circles) and from the host's variables read directly, never from the module's
// helpers.
#include "HOST/VRX/VRX_AnimationViews.h"
#include "VrxFixture.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "dwg/DWG_pline.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdViewports.h"

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

DrawingSettings *gSettings = nullptr;
DrawingSettings *TestCurrentSettings() { return gSettings; }

// The engine's text copy as the views need it: a zeroed record of the header and the text.
int32_t TestCopyTosChar(const char *, int32_t, sChar **target, const char16_t *text) {
  const size_t n = std::char_traits<char16_t>::length(text);
  auto *record = static_cast<sChar *>(std::calloc(1, sizeof(sChar) + (n + 1) * sizeof(char16_t)));
  std::memcpy(reinterpret_cast<char *>(record) + sizeof(sChar), text, n * sizeof(char16_t));
  if (*target) std::free(*target);
  *target = record;
  return 1;
}
int32_t TestRelease(void *record, const char *, int32_t) {
  std::free(record);
  return 1;
}
int32_t TestPen(int32_t colour) { return colour == 0x0000FF ? 1 : 250; }

// The report walk as the highlight sees it: one circle and one closed triangle handed to the callback,
// and the path's temporary byte as it stood during the walk.
int32_t gTemporaryDuringWalk = -1;
int32_t TestProcessReports(DoFuncData *context) {
  gTemporaryDuringWalk = static_cast<PathHeader *>(context->CurrentObject)->HostData.NoNumber;
  context->Kind = DOFUNC_Circle;
  context->CircleCentre = sPoint{100, 200, 5};
  context->CircleRadius = 10;
  context->Callback(context);
  return 1;
}

const char16_t *TextOf(const sChar *s) {
  return s ? reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(s) + sizeof(sChar)) : u"";
}

VdGePoint3d HostPoint(const char16_t *name) {
  VdHostVariable v;
  vdGetHostVariable(name, &v);
  return v.point;
}
double HostReal(const char16_t *name) {
  VdHostVariable v;
  vdGetHostVariable(name, &v);
  return v.real;
}
int32_t HostInteger(const char16_t *name) {
  VdHostVariable v;
  vdGetHostVariable(name, &v);
  return v.integer;
}
void SetHostInteger(const char16_t *name, int32_t value) {
  VdHostVariable v;
  vdGetHostVariable(name, &v);
  v.integer = value;
  ASSERT_EQ(vdSetHostVariable(name, v), Vd_eOk);
}

// A user's view made current through the host: target, direction, height, twist, lens, clipping.
void SetUserView(const VdGePoint3d &target, const VdGeVector3d &direction, double height, double twist,
                 double lens = 50.0) {
  VdDbViewTableRecord view;
  view.target = target;
  view.viewDirection = direction;
  view.height = height;
  view.viewTwist = twist;
  view.lensLength = lens;
  view.frontClipDistance = 3.5;
  view.backClipDistance = -7.25;
  view.backClipEnabled = true;
  ASSERT_EQ(vdedSetCurrentView(view), Vd_eOk);
}

// The kind of the current viewport's visual style (4, the 2D wireframe, when none was set).
int32_t CurrentStyleKind() {
  const VdDbObjectId id = vdCurrentVisualStyle();
  if (id.isNull()) return 4;
  VdDbVisualStyle *style = nullptr;
  EXPECT_EQ(vdbOpenObject(style, id, VdOpenMode::kForRead), Vd_eOk);
  const int32_t kind = style ? style->type() : -1;
  if (style) style->close();
  return kind;
}

class AnimationViewsTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    vdDocNew();
    vdResetHostVariables();
    vdResetHostSession();
    ResetAnimationViewState();
    settings_ = std::make_unique<DrawingSettings>();
    std::memset(static_cast<void *>(settings_.get()), 0, sizeof(DrawingSettings));
    settings_->DwgDatabase = vdDocDatabase();
    settings_->AnimationViewAngle = 30;
    settings_->AnimationImageStyle = 6;
    settings_->AnimationPerspectiveMode = 1;
    settings_->AnimationSetViewOnlyWhenNotDefined = 1;
    gSettings = settings_.get();
    GVSlot(block(), 40) = reinterpret_cast<void *>(&VrxTestAllocate);
    GVSlot(block(), 48) = reinterpret_cast<void *>(&TestRelease);
    GVSlot(block(), 3560) = reinterpret_cast<void *>(&TestCurrentSettings);
    GVSlot(block(), 6312) = reinterpret_cast<void *>(&TestCopyTosChar);
  }
  void TearDown() override {
    while (auto *v = static_cast<AnimationView *>(settings_->AnimationViews.Head)) {
      RemoveFromList(v);
      std::free(v->Name);
      std::free(v);
    }
    gSettings = nullptr;
    vdResetHostSession();
    vdResetHostVariables();
    vdDocClose();
    VrxBlockTest::TearDown();
  }
  std::vector<AnimationView *> Views() {
    std::vector<AnimationView *> out;
    for (auto *v = static_cast<AnimationView *>(settings_->AnimationViews.Head); v; v = NextRecord(v)) out.push_back(v);
    return out;
  }
  std::unique_ptr<DrawingSettings> settings_;
};

TEST_F(AnimationViewsTest, IdsCountFromZeroAndTheBaseAndDefaultViewsNeverRaiseThem) {
  EXPECT_EQ(NextAnimationViewID(settings_.get()), 1);
  AnimationView *first = _impNewAnimationView(1.5, u"Driver");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ID, 1);
  EXPECT_EQ(std::u16string(TextOf(first->Name)), u"Driver");
  AnimationView *second = _impNewAnimationView(1.5, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ID, 2);
  EXPECT_EQ(second->Name, nullptr);
  second->ID = 4;
  EXPECT_EQ(NextAnimationViewID(settings_.get()), 5) << "after views 1 and 4";
  first->ID = -1;
  second->ID = -2;
  EXPECT_EQ(NextAnimationViewID(settings_.get()), 1) << "the base and default views count as nothing";
  EXPECT_EQ(FindAnimationView(-2), second);
  EXPECT_EQ(FindAnimationView(3), nullptr);
  gSettings = nullptr;
  EXPECT_EQ(_impNewAnimationView(1.5, u"x"), nullptr) << "no drawing, no view";
  EXPECT_EQ(FindAnimationView(-2), nullptr);
}

TEST_F(AnimationViewsTest, TheDefaultViewIsTheBaseViewRaisedByTheAnimationAngle) {
  // The closed form: a direction of length h whose plan part points to -Y turned by -twist, raised by a.
  struct Case {
    int32_t angle;
    double twist, height;
    int32_t perspective;
  };
  std::mt19937 random(137);
  std::uniform_real_distribution<double> twist(-kPi, kPi), height(0.5, 5e6);
  std::vector<Case> cases = {{90, 0.0, 40.0, 1}, {30, 0.0, 40.0, 0}, {0, 0.0, 7.0, 1}, {30, kPi / 2, 12.0, 1},
                             {45, -kPi, 3e6, 0}};
  for (int i = 0; i < 20; ++i) cases.push_back(Case{int32_t(random() % 91), twist(random), height(random), i % 2});
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " degrees, twist " << c.twist << ", height " << c.height);
    settings_->AnimationViewAngle = c.angle;
    settings_->AnimationPerspectiveMode = c.perspective;
    SetUserView({-4.5e6, 2.25e6, 80.0}, {0.3, -0.2, 1.0}, c.height, c.twist);
    ASSERT_EQ(_impSaveBaseAndCalculateDefaultViewValues(1.5, 123.25), 1);
    const AnimationView *base = FindAnimationView(-1), *standard = FindAnimationView(-2);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(base->ImageStyle, 0);
    const double h = c.height, a = c.angle * kPi / 180.0;
    // (0, -1) turned by -twist.
    const double planX = std::sin(-c.twist), planY = -std::cos(-c.twist);
    EXPECT_NEAR(standard->ViewDir.x, planX * std::cos(a) * h, 1e-12 * h);
    EXPECT_NEAR(standard->ViewDir.y, planY * std::cos(a) * h, 1e-12 * h);
    EXPECT_NEAR(standard->ViewDir.z, std::sin(a) * h, 1e-12 * h);
    EXPECT_NEAR(std::hypot(standard->ViewDir.x, standard->ViewDir.y, standard->ViewDir.z), h, 1e-12 * h);
    EXPECT_EQ(standard->LensLength, 18.0);
    EXPECT_EQ(standard->ImageStyle, 6);
    EXPECT_EQ(standard->Flags, c.perspective ? 1 : 0);
    EXPECT_EQ(standard->Target.z, 123.25);
    EXPECT_EQ(standard->Target.x, base->Target.x);
    EXPECT_EQ(standard->Camera.y, base->Camera.y);
    EXPECT_EQ(standard->ViewHeight, h);
    EXPECT_EQ(standard->ViewWidth, 1.5 * h);
  }
  EXPECT_EQ(Views().size(), 2u) << "the base and default views are made once and filled again";
  // The documented cases exactly: 90 degrees is a plan view, 30 degrees looks from the negative Y side.
  settings_->AnimationViewAngle = 90;
  SetUserView({0, 0, 0}, {0, 0, 1}, 40.0, 0.0);
  _impSaveBaseAndCalculateDefaultViewValues(1.5, 0.0);
  EXPECT_NEAR(FindAnimationView(-2)->ViewDir.x, 0.0, 1e-12 * 40);
  EXPECT_NEAR(FindAnimationView(-2)->ViewDir.y, 0.0, 1e-12 * 40);
  EXPECT_EQ(FindAnimationView(-2)->ViewDir.z, 40.0);
  settings_->AnimationViewAngle = 30;
  _impSaveBaseAndCalculateDefaultViewValues(1.5, 0.0);
  EXPECT_NEAR(FindAnimationView(-2)->ViewDir.y, -std::sqrt(3.0) / 2 * 40, 1e-12 * 40);
  EXPECT_NEAR(FindAnimationView(-2)->ViewDir.z, 0.5 * 40, 1e-12 * 40);
}

TEST_F(AnimationViewsTest, ImageStylesSetTheirKindsAndReadBackByTheHostsTable) {
  // (image style set, kind the viewport then shows, image style read back)
  const struct {
    int32_t style, kind, readBack;
  } cases[] = {{0, 0, 6}, {1, 5, 1}, {2, 6, 2}, {3, 2, 3}, {4, 7, 0}, {5, 9, 0}, {6, 8, 0}};
  AnimationView view{};
  view.ViewDir = sPoint{0, 0, 1};
  view.ViewHeight = 10;
  for (const auto &c : cases) {
    view.ImageStyle = c.style;
    ASSERT_EQ(ChangeCADView(&view), 1);
    EXPECT_EQ(CurrentStyleKind(), c.kind) << c.style;
    AnimationView back{};
    ASSERT_EQ(_impGetCADView(1.0, &back), 1);
    EXPECT_EQ(back.ImageStyle, c.readBack) << c.style;
  }
  // A style outside the table, or a dictionary that does not open, leaves the viewport's style.
  const VdDbObjectId realistic = vdCurrentVisualStyle();
  for (int32_t style : {7, -1, 1000}) {
    view.ImageStyle = style;
    EXPECT_EQ(ChangeCADView(&view), 1);
    EXPECT_EQ(vdCurrentVisualStyle(), realistic) << style;
    EXPECT_EQ(LastSetAnimationImageStyle(), style);
  }
  vdSetViewFailure(VdViewStep::kStyleDictionary);
  view.ImageStyle = 1;
  EXPECT_EQ(ChangeCADView(&view), 1);
  EXPECT_EQ(vdCurrentVisualStyle(), realistic);
  vdSetViewFailure(VdViewStep::kNone);
  // When any step of the graphics chain fails, the style read is the last one set; nothing stays held.
  view.ImageStyle = 3;
  ChangeCADView(&view);
  for (VdViewStep step : {VdViewStep::kVports, VdViewStep::kManager, VdViewStep::kKernel, VdViewStep::kView,
                          VdViewStep::kParameters}) {
    vdSetViewFailure(step);
    AnimationView back{};
    back.ImageStyle = 99;
    ASSERT_EQ(_impGetCADView(1.0, &back), 1);
    EXPECT_EQ(back.ImageStyle, 3) << int(step);
    EXPECT_EQ(vdgsHeldCount(), 0) << int(step);
  }
  vdSetViewFailure(VdViewStep::kNone);
  EXPECT_EQ(ChangeCADView(nullptr), -1);
}

TEST_F(AnimationViewsTest, TheHostViewIsReadFromItsVariables) {
  // VIEWMODE bits 1, 2, 4, 16 give flags 1, 4, 2 and (clear) 8.
  const struct {
    int32_t mode, flags;
  } modes[] = {{0, 8}, {1, 9}, {2, 12}, {4, 10}, {16, 0}, {23, 7}, {31, 7}};
  for (const auto &m : modes) {
    SetHostInteger(u"VIEWMODE", m.mode);
    AnimationView view{};
    ASSERT_EQ(_impGetCADView(2.0, &view), 1);
    EXPECT_EQ(view.Flags, m.flags) << m.mode;
  }
  SetUserView({1e6, -2e6, 30}, {-1, 2, 0.5}, 250.0, 0.4, 35.0);
  AnimationView view{};
  view.UpVector = sPoint{1, 2, 3};
  ASSERT_EQ(_impGetCADView(1.25, &view), 1);
  EXPECT_EQ(view.Target.x, HostPoint(u"VIEWCTR").x);
  EXPECT_EQ(view.Target.y, HostPoint(u"VIEWCTR").y);
  EXPECT_EQ(view.Camera.z, HostPoint(u"CAMERA").z);
  EXPECT_EQ(view.ViewDir.y, HostPoint(u"VIEWDIR").y);
  EXPECT_EQ(view.ViewHeight, 250.0);
  EXPECT_EQ(view.ViewWidth, 250.0 * 1.25);
  EXPECT_EQ(view.ViewTwist, 0.4);
  EXPECT_EQ(view.LensLength, 35.0);
  EXPECT_EQ(view.FrontClipDistance, 3.5);
  EXPECT_EQ(view.BackClipDistance, -7.25);
  EXPECT_EQ(view.UpVector.z, 3.0) << "left as it was";
  EXPECT_EQ(_impGetCADView(0.75, nullptr), -1);
  EXPECT_EQ(LastAnimationAspectRatio(), 0.75);
}

TEST_F(AnimationViewsTest, TheBaseViewIsPutBackExactlyAndLeftAloneWhenItIsShown) {
  // The user's view, far from the origin, turned and raised; then an animation view; then the base again.
  SetUserView({-3.75e6, 5.5e6, 120.0}, {0.25, -0.5, 0.75}, 333.0, -2.2, 42.0);
  SetHostInteger(u"VIEWMODE", 17);
  const char16_t *points[] = {u"VIEWCTR", u"VIEWDIR"};
  const char16_t *reals[] = {u"VIEWSIZE", u"VIEWTWIST", u"LENSLENGTH", u"FRONTZ", u"BACKZ"};
  std::vector<VdGePoint3d> pointsBefore;
  std::vector<double> realsBefore;
  for (const char16_t *p : points) pointsBefore.push_back(HostPoint(p));
  for (const char16_t *r : reals) realsBefore.push_back(HostReal(r));
  settings_->AnimationSetViewOnlyWhenNotDefined = 0;
  ASSERT_EQ(_impSaveBaseAndCalculateDefaultViewValues(1.5, 0.0), 1);
  ASSERT_EQ(_impSetAnimationView(1.5, nullptr), 1);
  EXPECT_EQ(HostReal(u"LENSLENGTH"), 18.0) << "the default view is shown";
  ASSERT_EQ(_impRestoreBaseView(1.5), 1);
  for (size_t i = 0; i < std::size(points); ++i) {
    EXPECT_EQ(HostPoint(points[i]).x, pointsBefore[i].x) << Utf16ToUtf8(points[i]);
    EXPECT_EQ(HostPoint(points[i]).y, pointsBefore[i].y) << Utf16ToUtf8(points[i]);
    EXPECT_EQ(HostPoint(points[i]).z, pointsBefore[i].z) << Utf16ToUtf8(points[i]);
  }
  for (size_t i = 0; i < std::size(reals); ++i) EXPECT_EQ(HostReal(reals[i]), realsBefore[i]) << Utf16ToUtf8(reals[i]);
  EXPECT_EQ(HostInteger(u"VIEWMODE"), 17);
  // Shown already: nothing is set.
  AnimationView *base = FindAnimationView(-1);
  base->ImageStyle = 6;  // the flat style the base view set reads back as 6
  vdClearSetViewRecord();
  ASSERT_EQ(_impRestoreBaseView(1.5), 1);
  EXPECT_TRUE(vdSetViewRecord().empty());
}

TEST_F(AnimationViewsTest, WithoutAViewTheSettingsChooseBetweenTheDefaultAndTheUsersView) {
  const VdGeVector3d plan{0, 0, 1}, raised{1, -1, 1};
  // (switch, base view a plan view, default view made, the default view is shown)
  const struct {
    int32_t onlyWhenNotDefined;
    bool planBase, defaultMade, defaultShown;
  } cases[] = {{0, false, true, true}, {1, true, true, true}, {1, false, true, false}, {0, true, false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.onlyWhenNotDefined << " " << c.planBase << " " << c.defaultMade);
    TearDown();
    SetUp();
    settings_->AnimationSetViewOnlyWhenNotDefined = c.onlyWhenNotDefined;
    SetUserView({10, 20, 0}, c.planBase ? plan : raised, 50.0, 0.0);
    if (c.defaultMade) {
      _impSaveBaseAndCalculateDefaultViewValues(1.5, 0.0);
    } else {
      AnimationView *base = _impNewAnimationView(1.5, nullptr);
      base->ID = -1;
    }
    const VdGePoint3d before = HostPoint(u"VIEWDIR");
    ASSERT_EQ(_impSetAnimationView(1.5, nullptr), 1);
    EXPECT_EQ(HostReal(u"LENSLENGTH") == 18.0, c.defaultShown);
    if (!c.defaultShown) {
      EXPECT_EQ(HostPoint(u"VIEWDIR").x, before.x);
      EXPECT_EQ(HostPoint(u"VIEWDIR").z, before.z);
    }
  }
  // A view given is set as it is.
  AnimationView view{};
  view.ViewDir = sPoint{0, -3, 4};
  view.ViewHeight = 9;
  view.LensLength = 70;
  ASSERT_EQ(_impSetAnimationView(1.0, &view), 1);
  EXPECT_EQ(HostReal(u"LENSLENGTH"), 70.0);
  EXPECT_EQ(HostPoint(u"VIEWDIR").y, -3.0);
}

TEST_F(AnimationViewsTest, AViewThatExistsIsANamedViewEqualToTheHostsView) {
  SetUserView({5, 6, 0}, {0, 0, 1}, 80.0, 0.0);
  _impSaveBaseAndCalculateDefaultViewValues(1.5, 0.0);
  FindAnimationView(-1)->ImageStyle = 1;  // the base view now equals the host's view
  EXPECT_EQ(_impViewExists(1.5), nullptr) << "the base view is not a named view";
  AnimationView *named = _impNewAnimationView(1.5, u"Overview");
  EXPECT_EQ(_impViewExists(1.5), named);
  EXPECT_EQ(_impViewExists(2.0), nullptr) << "another width";
  named->FurtherValue = 1.0;
  EXPECT_EQ(_impViewExists(1.5), nullptr);
  // Every compared value tells two views apart; id and name do not.
  AnimationView a{}, b{};
  EXPECT_EQ(ViewsMatch(&a, &b), 1);
  EXPECT_EQ(ViewsMatch(nullptr, nullptr), 1);
  EXPECT_EQ(ViewsMatch(&a, nullptr), 0);
  b.ID = 7;
  EXPECT_EQ(ViewsMatch(&a, &b), 1);
  double AnimationView::*fields[] = {&AnimationView::FrontClipDistance, &AnimationView::BackClipDistance,
                                     &AnimationView::LensLength,        &AnimationView::ViewHeight,
                                     &AnimationView::ViewWidth,         &AnimationView::ViewTwist,
                                     &AnimationView::FurtherValue};
  for (auto field : fields) {
    AnimationView c = a;
    c.*field = 1e-300;
    EXPECT_EQ(ViewsMatch(&a, &c), 0);
    AnimationView d{};
    CopyAnimationViewValues(&d, &c);
    EXPECT_EQ(ViewsMatch(&d, &c), 1);
  }
  AnimationView c = a;
  c.BottomLeftOffset.z = 5;  // not compared
  EXPECT_EQ(ViewsMatch(&a, &c), 1);
  c.UpVector.z = 1;
  EXPECT_EQ(ViewsMatch(&a, &c), 0);
}

TEST_F(AnimationViewsTest, TheViewportsVisualStyleIsSavedAndPutBackOnce) {
  // The user's viewport shows the realistic style.
  AnimationView view{};
  view.ViewDir = sPoint{0, 0, 1};
  view.ViewHeight = 10;
  view.ImageStyle = 6;
  ChangeCADView(&view);
  const VdDbObjectId realistic = vdCurrentVisualStyle();
  ASSERT_FALSE(realistic.isNull());
  const int32_t current = vdDocMakeCurrentCount();
  ASSERT_EQ(_impSaveCADSActualViewSettings(), 1);
  EXPECT_EQ(vdDocLockRecord(), (std::vector<int32_t>{kVdDocWrite, kVdDocNotLocked}));
  EXPECT_EQ(vdDocLockDepth(), 0);
  EXPECT_EQ(vdDocMakeCurrentCount(), current + 2) << "the document current, then the active one again";
  EXPECT_EQ(vdVports2VportTableRecordsCount(), 1);
  // The animation shows another style and view; restoring gives the style back with the host's view.
  view.ImageStyle = 1;
  view.LensLength = 24;
  ChangeCADView(&view);
  EXPECT_NE(vdCurrentVisualStyle(), realistic);
  _impGetCADView(1.6, &view);
  ASSERT_EQ(_impRestoreCADSActualViewSettings(), 1);
  EXPECT_EQ(vdCurrentVisualStyle(), realistic);
  EXPECT_EQ(vdSetViewRecord().back().width, 10 * 1.6) << "VIEWSIZE times the aspect ratio last given";
  EXPECT_EQ(HostReal(u"LENSLENGTH"), 24.0);
  VdDbObjectId tableId, activeId;
  ASSERT_EQ(vdbViewportTable(vdDocDatabase(), &tableId), Vd_eOk);
  VdDbViewportTable *table = nullptr;
  ASSERT_EQ(vdbOpenObject(table, tableId, VdOpenMode::kForRead), Vd_eOk);
  ASSERT_EQ(table->getAt(u"*Active", activeId), Vd_eOk);
  table->close();
  VdDbViewportTableRecord *active = nullptr;
  ASSERT_EQ(vdbOpenObject(active, activeId, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(active->visualStyle(), realistic);
  active->close();
  EXPECT_EQ(vdDocLockDepth(), 0);
  // Restored once: a second restore does nothing.
  view.ImageStyle = 3;
  ChangeCADView(&view);
  const size_t sets = vdSetViewRecord().size();
  ASSERT_EQ(_impRestoreCADSActualViewSettings(), 1);
  EXPECT_EQ(vdSetViewRecord().size(), sets);
  // Without a working database neither does anything.
  vdbSetWorkingDatabase(nullptr);
  const size_t locks = vdDocLockRecord().size();
  EXPECT_EQ(_impSaveCADSActualViewSettings(), 1);
  EXPECT_EQ(_impRestoreCADSActualViewSettings(), 1);
  EXPECT_EQ(vdDocLockRecord().size(), locks);
  EXPECT_EQ(vdVports2VportTableRecordsCount(), 2);
  vdbSetWorkingDatabase(vdDocDatabase());
}

TEST_F(AnimationViewsTest, TheViewportsAndStylesAreDrawingDataInBothDrawingForms) {
  AnimationView view{};
  view.ViewDir = sPoint{0, 0, 1};
  view.ViewHeight = 10;
  view.ImageStyle = 5;
  ChangeCADView(&view);
  ASSERT_EQ(vdedVports2VportTableRecords(), Vd_eOk);
  const std::u16string base = Utf8ToUtf16((folder_ / "views").string());
  ASSERT_EQ(vdDocDatabase()->saveAs((base + u".vdwg").c_str()), Vd_eOk);
  ASSERT_EQ(vdDocDatabase()->dxfOut((base + u".dxf").c_str()), Vd_eOk);
  for (const std::u16string &file : {base + u".vdwg", base + u".dxf"}) {
    VdDbDatabase back(false);
    ASSERT_EQ(vdbReadDrawingFile(&back, file.c_str()), Vd_eOk) << Utf16ToUtf8(file);
    VdDbObjectId dictionaryId, tableId, activeId;
    ASSERT_EQ(vdbVisualStyleDictionary(&back, &dictionaryId), Vd_eOk);
    VdDbDictionary *dictionary = nullptr;
    ASSERT_EQ(vdbOpenObject(dictionary, dictionaryId, VdOpenMode::kForRead), Vd_eOk);
    EXPECT_EQ(dictionary->numEntries(), 10);
    dictionary->close();
    ASSERT_EQ(vdbViewportTable(&back, &tableId), Vd_eOk);
    VdDbViewportTable *table = nullptr;
    ASSERT_EQ(vdbOpenObject(table, tableId, VdOpenMode::kForRead), Vd_eOk);
    ASSERT_EQ(table->getAt(u"*Active", activeId), Vd_eOk);
    table->close();
    VdDbViewportTableRecord *active = nullptr;
    ASSERT_EQ(vdbOpenObject(active, activeId, VdOpenMode::kForRead), Vd_eOk);
    VdDbVisualStyle *style = nullptr;
    ASSERT_EQ(vdbOpenObject(style, active->visualStyle(), VdOpenMode::kForRead), Vd_eOk);
    EXPECT_EQ(style->type(), 9) << "conceptual";
    EXPECT_EQ(style->name(), u"Conceptual");
    style->close();
    active->close();
  }
}

// ---- highlight ---------------------------------------------------------------------------------------------

class HighlightTest : public AnimationViewsTest {
 protected:
  DoFuncData Context() {
    DoFuncData context{};
    context.Callback = HostDoGRDraw;
    context.CallbackData = &transfer_;
    return context;
  }
  GRDrawTransferData transfer_{7, 1};
};

TEST_F(HighlightTest, CirclesGive64VectorsFromAnglePiAndArcsOnePerStepAndOneToTheirEnd) {
  vdSetUcs({1000, -500, 0}, {1, 0, 0}, {0, 1, 0});
  const sPoint centre{3e6 + 1000, 4e6 - 500, 9};
  const double r = 25.0;
  DoFuncData context = Context();
  context.Kind = DOFUNC_Circle;
  context.CircleCentre = centre;
  context.CircleRadius = r;
  ASSERT_EQ(HostDoGRDraw(&context), 1);
  EXPECT_EQ(context.Kind, DOFUNC_None);
  const std::vector<VdTempVector> circle = vdTempVectors();
  ASSERT_EQ(circle.size(), 64u);
  // In user coordinates, at z 0: the first point at angle pi, each next pi/32 on, closed.
  for (size_t i = 0; i < circle.size(); ++i) {
    const double a = kPi + kPi / 32 * double(i);
    EXPECT_NEAR(circle[i].from.x, 3e6 + r * std::cos(a), 1e-6) << i;
    EXPECT_NEAR(circle[i].from.y, 4e6 + r * std::sin(a), 1e-6) << i;
    EXPECT_EQ(circle[i].from.z, 0.0);
    EXPECT_EQ(circle[i].to.x, circle[(i + 1) % 64].from.x);
    EXPECT_EQ(circle[i].color, 7);
    EXPECT_EQ(circle[i].highlight, 1);
  }
  vdRedrawView();
  // Arcs: (start, end, vectors).
  const struct {
    double start, end;
    size_t vectors;
  } arcs[] = {{0, kPi, 33}, {kPi / 2, 0, 49}, {1.0, 1.0, 1}, {-kPi, -kPi / 2, 17}, {3.0, 3.0 + 1e-9, 1}};
  for (const auto &a : arcs) {
    vdRedrawView();
    context.Kind = DOFUNC_Arc;
    context.ArcCentre = centre;
    context.ArcRadius = r;
    context.ArcStartAngle = a.start;
    context.ArcEndAngle = a.end;
    HostDoGRDraw(&context);
    const std::vector<VdTempVector> &v = vdTempVectors();
    ASSERT_EQ(v.size(), a.vectors) << a.start << " " << a.end;
    EXPECT_NEAR(v.front().from.x, 3e6 + r * std::cos(a.start), 1e-6);
    EXPECT_NEAR(v.back().to.x, 3e6 + r * std::cos(a.end), 1e-6);
    EXPECT_NEAR(v.back().to.y, 4e6 + r * std::sin(a.end), 1e-6);
  }
  // The closed arc: the arc, then its end to the second corner, to the first, back to the arc's start.
  vdRedrawView();
  context.Kind = DOFUNC_ArcSegment;
  context.SegmentCentre = centre;
  context.SegmentRadius = r;
  context.SegmentStartAngle = 0;
  context.SegmentEndAngle = kPi;
  context.SegmentCorner1 = sPoint{centre.x + r, centre.y - 5, 0};
  context.SegmentCorner2 = sPoint{centre.x - r, centre.y - 5, 0};
  HostDoGRDraw(&context);
  const std::vector<VdTempVector> &segment = vdTempVectors();
  ASSERT_EQ(segment.size(), 36u);
  EXPECT_NEAR(segment[33].to.x, 3e6 - r, 1e-9);
  EXPECT_NEAR(segment[34].to.x, 3e6 + r, 1e-9);
  EXPECT_NEAR(segment[35].to.x, segment[0].from.x, 1e-9);
  EXPECT_NEAR(segment[35].to.y, segment[0].from.y, 1e-9);
  vdResetUcs();
}

TEST_F(HighlightTest, PolylinesJoinTheirVerticesAtTheirOwnHeightAndCloseWhenClosed) {
  sPLine line{};
  InitalizeLList(&line.Vertices);
  std::vector<std::unique_ptr<sPLineVertex>> vertices;
  for (const sPoint &p : {sPoint{0, 0, 1}, sPoint{10, 0, 2}, sPoint{10, 10, 3}}) {
    vertices.push_back(std::make_unique<sPLineVertex>());
    std::memset(static_cast<void *>(vertices.back().get()), 0, sizeof(sPLineVertex));
    vertices.back()->Point = p;
    AddToLList(vertices.back().get(), &line.Vertices);
  }
  for (int32_t closed : {0, 1}) {
    vdRedrawView();
    DoFuncData context = Context();
    context.Kind = DOFUNC_Polyline;
    context.Polyline = &line;
    context.Closed = closed;
    HostDoGRDraw(&context);
    const std::vector<VdTempVector> &v = vdTempVectors();
    ASSERT_EQ(v.size(), closed ? 3u : 2u);
    EXPECT_EQ(v[1].to.z, 3.0);
    if (closed) {
      EXPECT_EQ(v[2].to.x, 0.0);
      EXPECT_EQ(v[2].to.z, 1.0);
    }
  }
  // Another kind draws nothing.
  vdRedrawView();
  DoFuncData context = Context();
  context.Kind = DOFUNC_Text;
  EXPECT_EQ(HostDoGRDraw(&context), 1);
  EXPECT_TRUE(vdTempVectors().empty());
  EXPECT_EQ(context.Kind, DOFUNC_None);
}

TEST_F(HighlightTest, APathPositionIsDrawnInXorModeOrInTheHighlightColour) {
  GVSlot(block(), 7048) = reinterpret_cast<void *>(&TestProcessReports);
  GVSlot(block(), 5408) = reinterpret_cast<void *>(&TestPen);
  GVInt32(block(), 45452) = 0x0000FF;
  PathHeader path{};
  path.HostData.NoNumber = 0;
  EXPECT_EQ(_impHighlightPathPosition(&path, 0, 0, 1, 0), 1);
  EXPECT_TRUE(vdTempVectors().empty()) << "a path without points draws nothing";
  PathPoint point{};
  AddToLList(&point, &path.Points);
  // (XOR mode, highlight asked, colour drawn, highlight drawn, temporary byte during the walk)
  const struct {
    int32_t xorMode, highlight, colour, drawnHighlight, temporary;
  } cases[] = {{1, 1, -1, 0, 0}, {0, 1, 1, 1, 1}, {0, 0, 1, 0, 1}};
  for (const auto &c : cases) {
    vdRedrawView();
    ASSERT_EQ(_impHighlightPathPosition(&path, 1, c.xorMode, c.highlight, 99), 1);
    ASSERT_EQ(vdTempVectors().size(), 64u);
    EXPECT_EQ(vdTempVectors().front().color, c.colour);
    EXPECT_EQ(vdTempVectors().front().highlight, c.drawnHighlight);
    EXPECT_EQ(gTemporaryDuringWalk, c.temporary);
    EXPECT_EQ(path.HostData.NoNumber, 0) << "put back";
  }
  EXPECT_EQ(_impHighlightPathPosition(nullptr, 0, 0, 0, 0), 1);
}

}  // namespace
