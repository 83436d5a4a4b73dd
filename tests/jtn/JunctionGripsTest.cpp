// The grips of a roundabout: the name table, the grip list (which grips exist in which situation and where
// they stand, at several placements and for left-hand traffic), the dispatcher and the grip move with its
// way-point, the crossfall grip and the crossfall arrow. Expected places are plane geometry written here
// from the roundabout's values, not the module's helpers.
#include "tests/jtn/DrawRecorder.h"
#include "tests/jtn/JunctionFixture.h"

#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_gengrip.h"
#include "inc/WaypointAttribute.h"
#include "jtn/JTN_Grips.h"
#include "platform/win/WinKeyState.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The way-points the host service was handed.
struct WayPoint {
  // Strings and attributes are copied into the entry, since the arrays handed to the capture
  // function belong to its caller and need not outlive the call.
  std::u16string name, state;
  std::vector<WaypointAttribute> attributes;
};
// One function-local vector outlives the single tests, so SetUp has to empty it; otherwise the
// way-point counts of a test would include those of the tests before it.
std::vector<WayPoint> &WayPoints() {
  static std::vector<WayPoint> points;
  return points;
}
// Has the shape of the host's way-point service, so that it can sit in a slot of the shared block.
// It takes the half-open range from attributes to attributes + count and answers 1 for success.
int32_t CaptureWayPoint(const char16_t *name, const char16_t *state, const WaypointAttribute *attributes,
                        int32_t count) {
  WayPoints().push_back({name, state, std::vector<WaypointAttribute>(attributes, attributes + count)});
  return 1;
}

// The point at distance d and bearing a from o, in database units and radians. It keeps o.z,
// unlike the base fixture's Along, which sets z to 0.
sPoint At(const sPoint &o, double d, double a) { return sPoint{o.x + d * std::cos(a), o.y + d * std::sin(a), o.z}; }

// A flat copy of the fields the tests compare. The copies stay valid after the grip list is
// released by the next call of Grips, while data still points at an object owned elsewhere.
struct G {
  int32_t id;
  uint32_t sub;
  sPoint point;
  int32_t text;
  int32_t glyph;
  double glyphAngle;
  void *data;
};

}  // namespace

// Adds to the base fixture the reporting styles that decide which grips are shown, a grip list and
// a captured way-point service. The base class frees the junctions; this class frees what its
// tests hang on them and on their settings.
class JunctionGripsTest : public JunctionTest {
 protected:
  // The base SetUp must run first: it zeroes the whole shared block and points gGlobals at it, so
  // a slot filled earlier would be lost.
  void SetUp() override {
    JunctionTest::SetUp();
    WayPoints().clear();
    GVSlot(gGlobals, 4584) = reinterpret_cast<void *>(&CaptureWayPoint);
  }
  // Works from the inside out: extras on the junctions first, then attributes, styles and
  // settings, and the base class last, because it frees the junctions and arms that the loop here
  // still walks.
  void TearDown() override {
    // Several tests end with Ctrl or Alt still pressed; releasing the keys here keeps them from
    // changing how the next test's grips behave.
    PlatformReleaseAllKeys();
    ReleaseDwgEntityGripList(&list_);
    for (JunctionRoundabout *r : mine_) {
      ReleaseMelbrinCadEntityGripList(&r->HostData);
      // The settings record belongs to settings_ and is released further down, so the junction
      // must not still point at it when the base class drops its host data.
      r->HostData.Settings = nullptr;
      for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) {
        // The base class's ArmLines covers the alignments, the calculated edge lines and the lane
        // markings, but not the crossing lines or the stripes, so their vertices are dropped here.
        for (JunctionArmCrossing *c : {&a->EntryCrossing, &a->ExitCrossing}) {
          DropsPLineVertexList(&c->InnerLine);
          DropsPLineVertexList(&c->OuterLine);
        }
        for (JunctionArmStripes *s : {&a->EntryRumbleStrip, &a->EntrySpeedStriping})
          for (sPLine &l : s->StripeAlignment) DropsPLineVertexList(&l);
      }
    }
    // An attribute is linked into its style's list and a style into its settings' list. Each must
    // be unlinked while the record holding the list head still exists, hence attributes before
    // styles before settings.
    for (StyleAttrib *a : attributes_) {
      RemoveFromList(a);
      RELEASE_RECORD(a);
    }
    for (ReportingStyle *s : styles_) {
      RemoveFromList(s);
      RELEASE_RECORD(s);
    }
    for (DrawingSettings *s : settings_) RELEASE_RECORD(s);
    JunctionTest::TearDown();
  }

  // Tests here should create junctions through this method rather than NewRoundabout: both get the
  // junction freed, but only mine_ gets its crossing lines, stripes and settings pointer dealt
  // with in TearDown.
  JunctionRoundabout *Make(const RoundaboutPlan &plan) {
    JunctionRoundabout *r = NewRoundabout(plan);
    mine_.push_back(r);
    return r;
  }

  // A reporting style for the roundabout with the attributes given their flags.
  void Style(JunctionRoundabout *r, const std::map<int32_t, uint16_t> &flags) {
    // Every call builds a new settings record. A second call for the same roundabout replaces the
    // pointer, and the earlier records are still released through the member vectors.
    auto *settings = static_cast<DrawingSettings *>(ALLOCATE_RECORD(STRUCTID_DrawingSettings, int32_t(sizeof(DrawingSettings))));
    auto *style = static_cast<ReportingStyle *>(ALLOCATE_RECORD(STRUCTID_ReportingStyle, int32_t(sizeof(ReportingStyle))));
    style->TypeID = STRUCTID_JunctionRoundabout;
    style->ID = 1;
    for (const auto &[id, f] : flags) {
      auto *attribute = static_cast<StyleAttrib *>(ALLOCATE_RECORD(STRUCTID_StyleAttrib, int32_t(sizeof(StyleAttrib))));
      attribute->ID = id;
      attribute->Flags = f;
      AddToLList(attribute, &style->Attributes);
      // The map is walked in ascending id order, so attributes_.back() is the highest id of the
      // latest call. Tests that style a single attribute use it to switch that attribute on and
      // off.
      attributes_.push_back(attribute);
    }
    AddToLList(style, &settings->ReportingStyles);
    r->HostData.Settings = settings;
    settings_.push_back(settings);
    styles_.push_back(style);
  }

  // Builds the list afresh and returns copies in list order. The previous list is released first
  // so that grips of an earlier call are not counted again; list_ keeps the new records for tests
  // that need a field G does not carry.
  std::vector<G> Grips(JunctionRoundabout *r) {
    ReleaseDwgEntityGripList(&list_);
    EXPECT_EQ(DefineJunctionGrips(r, &list_), 1);
    std::vector<G> out;
    for (auto *g = static_cast<DwgEntityGrip *>(list_.Grips.Head); g; g = NextRecord(g))
      out.push_back({int32_t(g->GripType), g->GripIndex, g->Point, g->TooltipTextID, g->GlyphKind, g->GlyphAngle,
                     g->SourceObject});
    return out;
  }
  // The pointer returned leads into the vector passed in, so that vector must be kept in a
  // variable while the result is used. The first match wins; a grip listed twice shows up only
  // through Ids.
  static const G *Find(const std::vector<G> &grips, int32_t id, uint32_t sub) {
    for (const G &g : grips)
      if (g.id == id && g.sub == sub) return &g;
    return nullptr;
  }
  // A multiset, not a set, so that a comparison also fails when a grip is missing from one arm or
  // is listed twice.
  static std::multiset<int32_t> Ids(const std::vector<G> &grips) {
    std::multiset<int32_t> ids;
    for (const G &g : grips) ids.insert(g.id);
    return ids;
  }
  static void ExpectAt(const G *g, const sPoint &p, double tolerance, const char *what) {
    // The assertion leaves just this helper, not the calling test. A caller that reads more fields
    // of the same grip needs its own check for null.
    ASSERT_NE(g, nullptr) << what;
    EXPECT_NEAR(g->point.x, p.x, tolerance) << what;
    EXPECT_NEAR(g->point.y, p.y, tolerance) << what;
  }

  // A small roundabout: island 30, apron 2, no inside offset, one 5 m lane,
  // kerb offset 0.5 (R = 22).
  static RoundaboutPlan CrossSection() {
    // The radii add up as 15 (half the island) + 2 + 0 + 5 = 22 m, and 22.5 m with the kerb
    // offset. The expected places in the centre-grip tests are built on these numbers.
    RoundaboutPlan plan;
    plan.islandDiameter = 30.0;
    plan.apron = 2.0;
    plan.insideOffset = 0.0;
    plan.laneWidths = {5.0};
    plan.curbOffset = 0.5;
    return plan;
  }

  // A four-arm roundabout with its edge lines laid, every grip attribute drawn.
  JunctionRoundabout *FourArms(uint16_t drive = kDriveRightHand, double factor = 1.0, double turn = 0.3,
                               sPoint centre = {}) {
    // Uses the default cross-section of RoundaboutPlan, not CrossSection: 10 + 2 + 0.5 + 5 gives
    // an inscribed radius of 17.5 m, with the blend points 40 m further out at 57.5 m.
    RoundaboutPlan plan;
    // The arms stand a quarter turn apart in the order of the slots, so slot 2 lies opposite slot
    // 0 and slot 3 opposite slot 1.
    plan.bearings = {turn, turn + GEN_HALF_PI, turn + GEN_PI, turn - GEN_HALF_PI};
    plan.calculatedLines = true;
    plan.driveSide = drive;
    plan.factor = factor;
    plan.centre = centre;
    JunctionRoundabout *r = Make(plan);
    std::map<int32_t, uint16_t> on;
    // Flag value 1 makes an attribute count as drawn. Tests later clear 20005 and 20007 to hide
    // the edge lines together with their grips.
    for (int32_t id : {9001, 20002, 20005, 20007, 20009, 20010, 20011, 20015, 20020, 20023, 20024, 20032}) on[id] = 1;
    Style(r, on);
    for (int32_t i = 0; i < 4; ++i) {
      JunctionArm *a = r->ArmTable[i].Arm;
      // The base factory sets no deviation point. The blend angle is the arm's bearing plus half a
      // turn, so it points at the centre, and 5 m along it puts the deviation point 52.5 m from
      // the centre.
      a->DeviationPoint = At(a->BlendPoint, Units(plan, 5.0), a->BlendPointAngle);
      a->DeviationPointAngle = a->BlendPointAngle;
    }
    return r;
  }

  // Holds the grips of the latest call. It is a member so that TearDown can release it even when
  // an assertion ends a test early.
  DwgEntityGripList list_{};
  // Does not own the junctions; the base class keeps its own list and frees them from there.
  std::vector<JunctionRoundabout *> mine_;
  std::vector<DrawingSettings *> settings_;
  std::vector<ReportingStyle *> styles_;
  std::vector<StyleAttrib *> attributes_;
};

// ---- Names ------------------------------------------------------------------------------------------------

TEST_F(JunctionGripsTest, NamesOfTheGripIds) {
  // The table tells two cases apart: id 163 is known but has an empty name, while ids outside the
  // known ones, negative ones included, give None.
  const std::map<int32_t, std::u16string> names = {
      {0, u"JunctionMove"}, {1, u"CentrePoint"}, {2, u"CirculatoryLane"}, {10, u"RoundelCrossfall"},
      {100, u"ArmAlignment"}, {114, u"ArmBlendPointInvalid"}, {125, u"ArmEntryieldIntersect"},
      {126, u"ArmEntryieldLineBulge"}, {127, u"ArmExitYieldIntersect"}, {134, u"StraightSectionLength"},
      {152, u"ArmExitCrossingAngle"}, {162, u"ArmRumbleStripOuterSpacing"}, {163, u""}, {164, u"ArmRumbleStripAngle"},
      {173, u"ArmSpeedStripOuterOffset"}, {203, u"IslandTailCentre"}, {300, u"IslandCrossingRefugeWidth"},
      {317, u"ArmHUDRotateStepped"}, {352, u"SignageCallout"}, {405, u"StockdaleExit"}, {502, u"TurnArrowPosition"},
      {777, u"Debug777"}, {800, u"WarningSymbol"}, {902, u"OuterCurbTaperLength"},
      {955, u"SlipLaneAccelerationLength"}, {961, u"SlipLaneOuterLaneWidth"}, {10000, u"VisibilitySubject"},
      {10001, u"VisibilityObject"},
      // Ids without a name.
      {120, u"None"}, {121, u"None"}, {129, u"None"}, {135, u"None"}, {165, u"None"}, {202, u"None"}, {206, u"None"},
      {299, u"None"}, {-1, u"None"}, {12345, u"None"}};
  for (const auto &[id, name] : names) {
    // One character more than the longest name leaves room for the terminator.
    char16_t out[kJunctionGripNameChars + 1];
    // Filled with a character beforehand so that the empty name of id 163 proves the call wrote a
    // terminator, instead of passing on a buffer that was empty anyway.
    out[0] = u'x';
    EXPECT_EQ(GetJunctionGripName(id, out), out);
    EXPECT_EQ(std::u16string(out), name) << id;
  }
  // Without a buffer the call hands back the null it was given.
  EXPECT_EQ(GetJunctionGripName(0, nullptr), nullptr);
}

// ---- The grip list ----------------------------------------------------------------------------------------

TEST_F(JunctionGripsTest, AnIntersectionOrNothingGetsNoGrips) {
  JunctionRoundabout *r = Make(CrossSection());
  r->Type = JUNCTION_Intersection;
  EXPECT_EQ(DefineJunctionGrips(r, &list_), -1);
  EXPECT_EQ(list_.Grips.Head, nullptr);
  EXPECT_EQ(DefineJunctionGrips(nullptr, &list_), -1);
  // The record was allocated as a roundabout, so its type is put back before the fixture takes it
  // apart.
  r->Type = JUNCTION_Roundabout;
}

TEST_F(JunctionGripsTest, CentreGripsOfARoundaboutWithoutArms) {
  struct Placement {
    double factor;
    // Given in metres to keep the table readable, and converted with the row's factor before it
    // goes into the plan. At factor 1e-6 one metre is exactly one database unit.
    sPoint centre;  // metres
    uint16_t drive;
  } placements[] = {{1.0, {100.0, 200.0, 0.0}, kDriveRightHand},
                    {1e-6, {-4e5, 3e5, 0.0}, kDriveRightHand},
                    {1.0, {100.0, 200.0, 0.0}, kDriveLeftHand},
                    {0.001, {7e3, -2e3, 0.0}, kDriveLeftHand}};
  for (const Placement &p : placements) {
    RoundaboutPlan plan = CrossSection();
    plan.factor = p.factor;
    plan.driveSide = p.drive;
    plan.centre = sPoint{Units(plan, p.centre.x), Units(plan, p.centre.y), 0.0};
    JunctionRoundabout *r = Make(plan);
    // s mirrors the bearings for left-hand traffic. The tolerance is a billionth of a kilometre,
    // so one micrometre at every scale: 1 database unit at factor 1 and 1e-6 at factor 1e-6.
    const double s = p.drive == kDriveLeftHand ? -1.0 : 1.0, m = Units(plan, 1.0), tol = 1e-9 * Units(plan, 1e3);
    const sPoint C = plan.centre;
    const auto grips = Grips(r);
    SCOPED_TRACE(p.factor);
    SCOPED_TRACE(s);
    // No arms: no gap direction (0); the move grip a fifth of R + kerb offset across it.
    ExpectAt(Find(grips, 0, 0), At(C, 4.5 * m, s * GEN_HALF_PI), tol, "move");
    EXPECT_EQ(Find(grips, 0, 0)->text, 10770);
    // Only this base bearing is mirrored; the steps added to it are not. The apron grip therefore
    // stands at 0.40 for right-hand traffic and at 0.10 for left-hand, while the kerb grip stays
    // at -0.25 for both. Apron and inside offset share the radius of 17 m, because the offset is
    // 0, and differ by bearing alone.
    const double a0 = s * 0.15;
    ExpectAt(Find(grips, 1, 0), C, tol, "centre");
    ExpectAt(Find(grips, 1, 1), At(C, 22.0 * m, a0), tol, "inscribed");
    ExpectAt(Find(grips, 1, 2), At(C, 15.0 * m, a0), tol, "island");
    ExpectAt(Find(grips, 1, 3), At(C, 17.0 * m, a0 + 0.25), tol, "apron");
    ExpectAt(Find(grips, 1, 4), At(C, 17.0 * m, a0 + 0.5), tol, "inside offset");
    ExpectAt(Find(grips, 1, 5), At(C, 22.5 * m, -0.25), tol, "kerb offset");
    // Sub-indices 2 and 3 take their texts in reverse number order (10774, then 10773), so the
    // texts cannot be derived by counting up from 10771.
    const std::map<uint32_t, int32_t> texts = {{0, 10771}, {1, 10772}, {2, 10774}, {3, 10773}, {4, 11547}, {5, 11548}};
    for (const auto &[sub, text] : texts) EXPECT_EQ(Find(grips, 1, sub)->text, text) << sub;
    // The seven are the move grip and the six sub-grips of id 1. A lane grip needs a separator
    // between two lanes.
    EXPECT_EQ(grips.size(), 7u) << "one lane: no lane grip";
  }
}

TEST_F(JunctionGripsTest, LaneGripsAndTheLeastRadiusOfTheRadiusGrips) {
  RoundaboutPlan plan = CrossSection();
  // Three lanes have two separators, at 17 + 5 = 22 m and 22 + 4 = 26 m. The outer edge of the
  // last lane at 29 m is the inscribed circle and gets no lane grip.
  plan.laneWidths = {5.0, 4.0, 3.0};
  JunctionRoundabout *r = Make(plan);
  Style(r, {{20024, 1}});
  auto grips = Grips(r);
  const G *l0 = Find(grips, 2, 0), *l1 = Find(grips, 2, 1);
  ASSERT_TRUE(l0 && l1);
  EXPECT_EQ(Ids(grips).count(2), 2u);
  const double m = Units(plan, 1.0);
  // The lane grips stand on the far side of the centre from the radius grips, half a turn from
  // 0.15, each a further 0.12 round so that neighbouring lanes do not line up.
  ExpectAt(l0, At(r->Location, 22.0 * m, 0.15 + GEN_PI + 0.12), 1e-6, "lane 0 at its outer edge");
  ExpectAt(l1, At(r->Location, 26.0 * m, 0.15 + GEN_PI + 0.24), 1e-6, "lane 1");
  EXPECT_EQ(l0->text, 11219);
  // The lane separator hidden: no lane grips.
  attributes_.back()->Flags = 0;
  EXPECT_EQ(Ids(Grips(r)).count(2), 0u);

  // A tiny island: R + kerb offset = 7.55 m, none of grips 1/2..1/4 nearer the centre than a twentieth.
  RoundaboutPlan tiny = CrossSection();
  // Half of 0.1 m is 0.05 m, and 0.05 + 2 + 5 + 0.5 = 7.55 m. A twentieth of that is 0.3775 m,
  // which replaces the island's own radius for the grip; the apron at 2.05 m is beyond the limit
  // and stays where it is. The centre is the origin, so hypot of the point is its radius.
  tiny.islandDiameter = 0.1;
  JunctionRoundabout *t = Make(tiny);
  grips = Grips(t);
  EXPECT_NEAR(std::hypot(Find(grips, 1, 2)->point.x, Find(grips, 1, 2)->point.y), 0.3775 * m, 1e-6);
  EXPECT_NEAR(std::hypot(Find(grips, 1, 3)->point.x, Find(grips, 1, 3)->point.y), 2.05 * m, 1e-6);
}

TEST_F(JunctionGripsTest, GripSetsOutsideEditingModeAndWithInvalidArmIntersections) {
  JunctionRoundabout *r = FourArms();
  auto *symbol = static_cast<WarningSymbol *>(ALLOCATE_RECORD(STRUCTID_WarningSymbol, int32_t(sizeof(WarningSymbol))));
  symbol->Type = 1;
  // The warning in the list the drawing shows under the warning-symbol attribute gets its grip; a
  // list the drawing does not show gets none.
  AddToLList(symbol, &r->HostData.WarningSymbols);
  auto *unshown = static_cast<WarningSymbol *>(ALLOCATE_RECORD(STRUCTID_WarningSymbol, int32_t(sizeof(WarningSymbol))));
  unshown->Type = 1;
  AddToLList(unshown, &r->RoundaboutWarningSymbols);
  const auto editing = Ids(Grips(r));
  EXPECT_GT(editing.size(), 20u);
  // Exactly one, although two symbols exist: the second sits in the list that is not shown.
  EXPECT_EQ(editing.count(800), 1u);
  struct Mode {
    const char *what;
    int32_t console, runMode;
  } modes[] = {{"console-only core", 1, 0}, {"object enabler alone", 0, 1}};
  for (const Mode &mode : modes) {
    // The last mode stays set after the loop, with IsConsoleHost 0 and RunMode 1, so the first
    // check with invalid intersections still runs outside editing mode.
    gGlobals->IsConsoleHost = mode.console;
    gGlobals->RunMode = mode.runMode;
    EXPECT_EQ(Ids(Grips(r)), (std::multiset<int32_t>{0, 800})) << mode.what;
  }
  // Invalid arm intersections (an entry's points far apart): only the move grip outside editing mode;
  // in editing mode also each arm's deflection, blend and deviation grips and the warning symbols, the
  // walk going on past an empty slot.
  r->ArmTable[0].Arm->EntryIntersect.PointB = At(r->Location, 1e9, 0.0);
  // The warning grip goes as well, although it was offered in both modes while the intersections
  // were valid.
  EXPECT_EQ(Ids(Grips(r)), (std::multiset<int32_t>{0})) << "console, invalid";
  gGlobals->IsConsoleHost = 0;
  gGlobals->RunMode = 0;
  // The slot is saved because the arm stays in the junction's arm list; just its table entry is
  // emptied, and it is put back at the end.
  JunctionArmSlot kept = r->ArmTable[1];
  r->ArmTable[1].Index = 0;
  r->ArmTable[1].Arm = nullptr;
  const auto grips = Grips(r);
  const std::multiset<int32_t> ids = Ids(grips);
  // The list may hold nothing but these ids. The copy into a set checks each id once, however many
  // arms carry it. Id 110 is allowed here but not demanded.
  for (int32_t id : std::set<int32_t>(ids.begin(), ids.end())) EXPECT_TRUE(id == 0 || id == 1 || id == 110 || id == 112 || id == 113 || id == 800) << id;
  // Slots 2 and 3 lie behind the empty slot 1, so finding their grips shows that this walk skips a
  // gap instead of stopping at it.
  for (uint32_t slot : {0u, 2u, 3u}) {
    EXPECT_NE(Find(grips, 112, slot), nullptr) << slot;
    EXPECT_NE(Find(grips, 113, slot), nullptr) << slot;
  }
  EXPECT_EQ(Find(grips, 112, 1), nullptr);
  EXPECT_EQ(Ids(grips).count(800), 1u);
  r->ArmTable[1] = kept;
  // The test allocated both symbols itself, so it unlinks and releases them before the fixture
  // drops the junction whose lists hold them.
  RemoveFromList(symbol);
  RELEASE_RECORD(symbol);
  RemoveFromList(unshown);
  RELEASE_RECORD(unshown);
}

TEST_F(JunctionGripsTest, ArmGripsOfTheFourArmFixture) {
  struct Placement {
    uint16_t drive;
    double factor, turn;
    // The last row's centre tests precision: near 4e9 neighbouring doubles are about 4.8e-7 apart,
    // so the tolerance of 1e-6 used below leaves roughly two steps of rounding.
    sPoint centre;  // database units
  } placements[] = {{kDriveRightHand, 1.0, 0.3, {}},
                    {kDriveLeftHand, 1.0, 0.3, {}},
                    {kDriveRightHand, 1e-6, -2.2, {-3e5, 8e5, 0.0}},
                    {kDriveLeftHand, 0.001, GEN_PI, {4e9, -1e9, 0.0}}};
  for (const Placement &placement : placements) {
    const uint16_t drive = placement.drive;
    SCOPED_TRACE(placement.turn);
    JunctionRoundabout *r = FourArms(drive, placement.factor, placement.turn, placement.centre);
    const double s = drive == kDriveLeftHand ? -1.0 : 1.0;
    const auto grips = Grips(r);
    for (uint32_t i = 0; i < 4; ++i) {
      JunctionArm *a = r->ArmTable[i].Arm;
      // A quarter of the 3.5 m lane, 0.875 m. The blend grip is moved by it to one side of the
      // alignment and the deviation grip to the other, and left-hand traffic swaps the sides.
      const double q = a->RoadExitLaneWidth / 4.0;
      const G *blend = Find(grips, 112, i), *deviation = Find(grips, 113, i);
      ExpectAt(blend, At(a->BlendPoint, q, a->BlendPointAngle + s * GEN_HALF_PI), 1e-6, "blend");
      ExpectAt(deviation, At(a->DeviationPoint, q, a->DeviationPointAngle - s * GEN_HALF_PI), 1e-6, "deviation");
      EXPECT_EQ(blend->glyph, 3);
      EXPECT_NEAR(blend->glyphAngle, a->BlendPointAngle, 1e-12);
      EXPECT_EQ(deviation->glyph, 3);
      EXPECT_EQ(blend->text, 10948);
      EXPECT_EQ(deviation->text, 10898);
      // The road-width grips take the far end of the outer edge line unchanged, which is why a
      // tolerance of 1e-9 holds even far from the origin.
      ExpectAt(Find(grips, 122, i), a->CalculatedEntry.OuterDefinitionLine.GetFirstVertex()->Point, 1e-9, "entry width");
      ExpectAt(Find(grips, 123, i), a->CalculatedExit.OuterDefinitionLine.GetFirstVertex()->Point, 1e-9, "exit width");
      // The gap grip is reached in two steps: one lane width (3.5 m) from the blend point towards
      // the centre, then half the central gap (0.5 m) sideways.
      const sPoint across = At(a->BlendPoint, a->RoadExitLaneWidth, a->BlendPointAngle);
      ExpectAt(Find(grips, 124, i), At(across, a->RoadCentreGapWidth / 2.0, a->BlendPointAngle - s * GEN_HALF_PI),
               1e-6, "central gap");
      EXPECT_EQ(Find(grips, 124, i)->text, 10976);
    }
    // The edge lines hidden: no road-width or gap grips, the blend and deviation grips stay.
    for (StyleAttrib *a : attributes_)
      if (a->ID == 20005 || a->ID == 20007) a->Flags = 0;
    const auto hidden = Ids(Grips(r));
    EXPECT_EQ(hidden.count(122) + hidden.count(123) + hidden.count(124), 0u);
    EXPECT_EQ(hidden.count(112), 4u);
    // An empty slot ends the per-arm grips; the crown-line grips go on past it.
    for (StyleAttrib *a : attributes_)
      if (a->ID == 20005 || a->ID == 20007) a->Flags = 1;
    // The crown-line grips are offered when the crown lines are on and the grip itself is active,
    // so both are set before the slot is emptied.
    r->CrownLines.Flags = 1;
    for (int32_t i = 0; i < 4; ++i) {
      JunctionGrip &g = r->ArmTable[i].Arm->FractionGrips[0].Grip;
      g.Active = 1;
      g.Point = r->ArmTable[i].Arm->BlendPoint;
    }
    JunctionArmSlot kept = r->ArmTable[1];
    r->ArmTable[1].Index = 0;
    r->ArmTable[1].Arm = nullptr;
    const auto gap = Grips(r);
    EXPECT_NE(Find(gap, 112, 0), nullptr);
    // Slots 2 and 3 still hold arms but lose these grips too: with valid intersections the per-arm
    // walk ends at the first empty slot. This differs from the walk for invalid intersections,
    // which goes on.
    for (uint32_t i : {1u, 2u, 3u}) EXPECT_EQ(Find(gap, 112, i), nullptr) << i;
    for (uint32_t i : {0u, 2u, 3u}) EXPECT_NE(Find(gap, 404, i), nullptr) << i;
    EXPECT_EQ(Find(gap, 404, 1), nullptr);
    EXPECT_EQ(Find(gap, 404, 0)->glyph, 5);
    r->ArmTable[1] = kept;
  }
}

TEST_F(JunctionGripsTest, CrossingAndStripGrips) {
  JunctionRoundabout *r = FourArms();
  JunctionArm *a = r->ArmTable[0].Arm;
  a->Flags |= ARM_PedestrianCrossing;
  a->EntryCrossing.Type = 1;
  // The type decides whether a side has a crossing at all. 99 gives the exit no grips, while 89
  // further down does, although the arm's crossing flag stays set throughout.
  a->ExitCrossing.Type = 99;
  a->EntryCrossing.InnerGripPoint = At(a->BlendPoint, 1e6, 1.0);
  a->EntryCrossing.OuterGripPoint = At(a->BlendPoint, 2e6, 1.0);
  a->EntryCrossing.AngleGripPoint = a->CalculatedEntry.OuterDefinitionLine.GetFirstVertex()->Point;
  auto grips = Grips(r);
  ExpectAt(Find(grips, 140, 0), a->EntryCrossing.InnerGripPoint, 1e-9, "offset");
  ExpectAt(Find(grips, 141, 0), a->EntryCrossing.OuterGripPoint, 1e-9, "width");
  const G *angle = Find(grips, 142, 0);
  ASSERT_NE(angle, nullptr);
  EXPECT_EQ(angle->glyph, 5);
  const sPoint &f = a->CalculatedEntry.OuterDefinitionLine.GetFirstVertex()->Point;
  const sPoint &l = a->CalculatedEntry.OuterDefinitionLine.GetLastVertex()->Point;
  // The glyph lies along the outer edge line from its first to its last vertex. Taking the
  // remainder by a full turn makes angles such as 3.1 and 3.1 - 2 pi compare as equal.
  EXPECT_NEAR(std::remainder(angle->glyphAngle - std::atan2(l.y - f.y, l.x - f.x), 2.0 * GEN_PI), 0.0, 1e-9);
  EXPECT_EQ(Ids(grips).count(150) + Ids(grips).count(151) + Ids(grips).count(152), 0u) << "exit type 99";
  a->ExitCrossing.Type = 89;
  EXPECT_EQ(Ids(Grips(r)).count(151), 1u);

  // A rumble strip of one stripe: all five grips on the reference point.
  a->Flags |= ARM_RumbleStrips;
  // Both points move together because an entry whose points lie far apart counts as invalid, and
  // the arm would then lose its crossing and strip grips.
  a->EntryIntersect.IslandIntersect = a->EntryIntersect.PointB = At(a->BlendPoint, 3e6, 2.0);
  const sPoint s0 = At(a->BlendPoint, 1e6, 0.0), s1 = At(a->BlendPoint, 1e6, 1.0);
  a->EntryRumbleStrip.StripeAlignment[0].Add(&s0, 0.0, 0, 0, nullptr);
  a->EntryRumbleStrip.StripeAlignment[0].Add(&s1, 0.0, 0, 0, nullptr);
  grips = Grips(r);
  // The stripe itself starts 1 m from the blend point, away from the reference point, so the check
  // shows that a single stripe's own position is not used.
  for (int32_t id = 160; id <= 164; ++id) ExpectAt(Find(grips, id, 0), a->EntryIntersect.IslandIntersect, 1e-9, "one stripe");
  // Two stripes: no stripe for the inner grips, which are left out; the outer ones on the far stripe.
  const sPoint t0 = At(a->EntryIntersect.IslandIntersect, 9e6, 0.0), t1 = At(t0, 1e6, 1.0);
  a->EntryRumbleStrip.StripeAlignment[1].Add(&t0, 0.0, 0, 0, nullptr);
  a->EntryRumbleStrip.StripeAlignment[1].Add(&t1, 0.0, 0, 0, nullptr);
  a->EntryRumbleStrip.Flags = 2;  // no outer spacing grip
  grips = Grips(r);
  EXPECT_EQ(Find(grips, 160, 0), nullptr);
  EXPECT_EQ(Find(grips, 161, 0), nullptr);
  EXPECT_EQ(Find(grips, 162, 0), nullptr);
  // The offset grip takes the middle of the second stripe, whereas the angle grip checked next
  // takes its last vertex.
  ExpectAt(Find(grips, 163, 0), sPoint{(t0.x + t1.x) / 2.0, (t0.y + t1.y) / 2.0, 0.0}, 1e-6, "far stripe");
  ExpectAt(Find(grips, 164, 0), t1, 1e-9, "angle at the far stripe's end");
}

// The refuge-width grips stand at the middle of each pair of refuge points, which only a built staggered
// refuge has; a staggered refuge that failed, or was not worked out, gets neither grip (its points are
// cleared, and the grips would stand at the origin).
TEST_F(JunctionGripsTest, RefugeWidthGripsOnlyOnABuiltStaggeredRefuge) {
  struct Case {
    const char *what;
    // Bit 0x4 stands for a refuge that was built and 0x2 for one that failed. The third row adds
    // the bits of missed crossing points, which must not bring the grips back.
    uint32_t flags;  // the refuge's calculated bits
    bool grips;
  } cases[] = {{"built", 0x4, true},
               {"failed", 0x2, false},
               {"failed, its crossing points missed", 0xF2, false},
               {"not worked out", 0x0, false}};
  for (const Case &c : cases) {
    for (const uint16_t drive : {kDriveRightHand, kDriveLeftHand}) {
      SCOPED_TRACE(testing::Message() << c.what << (drive == kDriveLeftHand ? ", left-hand" : ""));
      JunctionRoundabout *r = FourArms(drive, 0.001, -2.2, {4e9, -1e9, 0.0});
      JunctionArm *a = r->ArmTable[1].Arm;
      a->Flags |= ARM_SplitterIsland | ARM_PedestrianCrossing;
      JunctionArmIslandCrossing &refuge = a->SplitterIsland.Crossing;
      refuge.Type = 3;
      refuge.Flags = c.flags;
      // The points are filled in for the built refuge alone; the other cases keep the zeroes of a
      // cleared refuge. At factor 0.001 a metre is 1e3 units, so the four points lie 1 to 4 m from
      // the blend point, each at another bearing.
      if (c.grips)
        for (int32_t k = 0; k < 4; ++k) refuge.RefugePoint[k] = At(a->BlendPoint, 1e3 * (k + 1), 0.7 * k);
      const auto grips = Grips(r);
      const sPoint *p = refuge.RefugePoint;
      if (c.grips) {
        ExpectAt(Find(grips, 301, 1), sPoint{(p[0].x + p[1].x) / 2.0, (p[0].y + p[1].y) / 2.0, 0.0}, 1e-6, "301");
        ExpectAt(Find(grips, 302, 1), sPoint{(p[2].x + p[3].x) / 2.0, (p[2].y + p[3].y) / 2.0, 0.0}, 1e-6, "302");
        if (const G *g = Find(grips, 301, 1)) EXPECT_EQ(g->text, 11347);
      }
      // Counts over all arms, so it also fails if an arm without a refuge offers one of these
      // grips.
      EXPECT_EQ(Ids(grips).count(301) + Ids(grips).count(302), c.grips ? 2u : 0u);
    }
  }
}

TEST_F(JunctionGripsTest, CrownOffsetAndAdditionalLaneGrips) {
  for (uint16_t drive : {kDriveRightHand, kDriveLeftHand}) {
    JunctionRoundabout *r = FourArms(drive);
    const double s = drive == kDriveLeftHand ? -1.0 : 1.0;
    r->CrownLines.Flags = 1;
    JunctionArm *a = r->ArmTable[1].Arm;
    for (JunctionOffsetGrip &g : a->OffsetGrips) {
      g.Grip.Active = 1;
      g.Grip.Point = a->BlendPoint;
      g.Grip.Angle = a->BlendPointAngle;
    }
    a->EntryIntersect.AdditionalLaneGrip.Active = 1;
    a->EntryIntersect.AdditionalLaneGrip.Point = a->IntersectPoint;
    a->EntryIntersect.TaperLaneGrip.Active = 1;
    a->EntryIntersect.TaperLaneGrip.Point = a->BlendPoint;
    auto grips = Grips(r);
    // With a central gap both crown offsets stand on their grips, no anchor.
    ExpectAt(Find(grips, 402, 1), a->BlendPoint, 1e-9, "approach crown");
    ExpectAt(Find(grips, 403, 1), a->BlendPoint, 1e-9, "departing crown");
    // The same grip carries another text depending on the lane's length: 10190 while the
    // additional lane has none, and 10946 once EntryAdditionalLaneLength is set.
    EXPECT_EQ(Find(grips, 130, 1)->text, 10190) << "no additional lane yet: add one";
    EXPECT_EQ(Find(grips, 132, 1)->text, 10947);
    a->EntryAdditionalLaneLength = 1e6;
    // Without a central gap they move half the kerb width apart, anchored on the crown line.
    a->RoadCentreGapWidth = 0.0;
    grips = Grips(r);
    EXPECT_EQ(Find(grips, 130, 1)->text, 10946);
    // Kerb widths are in millimetres: 300 x 1000 = 300000 database units, half of which is 150000,
    // or 0.15 m. The two grips thus end up 0.3 m apart.
    const double half = a->CurbWidth * 1000.0 / 2.0;  // 300 mm in a metre-factor-1 drawing
    ExpectAt(Find(grips, 402, 1), At(a->BlendPoint, half, a->BlendPointAngle - s * GEN_HALF_PI), 1e-6, "approach off");
    ExpectAt(Find(grips, 403, 1), At(a->BlendPoint, half, a->BlendPointAngle + s * GEN_HALF_PI), 1e-6, "departing off");
    // Reads the records themselves, since G has no anchor fields. This works because list_ still
    // holds the result of the latest Grips call.
    for (auto *g = static_cast<DwgEntityGrip *>(list_.Grips.Head); g; g = NextRecord(g))
      if (g->GripType == 402 && g->GripIndex == 1) {
        EXPECT_EQ(g->AnchorKind, 2);
        EXPECT_NEAR(g->AnchorPoint.x, a->BlendPoint.x, 1e-9);
      }
    // The arm without an entry: no lane grips.
    a->Flags |= ARM_NoEntry;
    grips = Grips(r);
    EXPECT_EQ(Find(grips, 130, 1), nullptr);
    EXPECT_EQ(Find(grips, 132, 1), nullptr);
  }
}

// ---- Moving ------------------------------------------------------------------------------------------------

TEST_F(JunctionGripsTest, FinalMoveReportsOneWayPoint) {
  JunctionRoundabout *r = Make(CrossSection());
  DwgEntityGrip grip{};
  grip.GripType = 1;
  grip.GripIndex = 2;
  sPoint p = At(r->Location, Units(CrossSection(), 12.0), 0.3);
  // Both flags together put the junction into a drag, during which the move is carried out but not
  // reported.
  r->HostData.EditedInDrag = 1;
  r->HostData.Preview = 1;
  EXPECT_EQ(MoveJunctionGrip(r, &grip, &p), 1);
  EXPECT_TRUE(WayPoints().empty()) << "no way-point while dragging";
  r->HostData.EditedInDrag = 0;
  r->HostData.Preview = 0;
  // Alt and Ctrl are both held so that the two key attributes can be told apart: the first must
  // come out true and the second false.
  PlatformSetKeyDown(kVK_MENU, true);
  PlatformSetKeyDown(kVK_CONTROL, true);
  EXPECT_EQ(MoveJunctionGrip(r, &grip, &p), 1);
  // An assertion, because the next line takes the first entry.
  ASSERT_EQ(WayPoints().size(), 1u);
  const WayPoint &w = WayPoints()[0];
  EXPECT_EQ(w.name, u"KPN.GRIP");
  EXPECT_EQ(w.state, u"KPN.GRIP_STATE");
  ASSERT_EQ(w.attributes.size(), 5u);
  const char16_t *names[] = {u"KPN.GRIPTYPE", u"KPN.MENUKEYDOWN", u"KPN.CONTROLKEYDOWN", u"KPN.GRIPNAME",
                             u"KPN.OBJECTTYPE"};
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(std::u16string(w.attributes[k].Name), names[k]);
  EXPECT_EQ(std::u16string(w.attributes[0].Value.Text), u"GripMove");
  EXPECT_TRUE(w.attributes[1].Value.Flag);
  EXPECT_EQ(w.attributes[2].ValueType, WaypointBool);
  EXPECT_FALSE(w.attributes[2].Value.Flag) << "Ctrl is reported as not held";
  EXPECT_EQ(std::u16string(w.attributes[3].Value.Text), u"CentrePoint");
  EXPECT_EQ(std::u16string(w.attributes[4].Value.Text), u"Roundabout");
  // A refused grip still reports on the final move; nothing is reported for no grip.
  grip.GripType = 800;
  // The refusal comes from the handler, after the dispatcher has been given a valid junction and
  // grip, so a second way-point follows. The null calls below leave the count at two.
  EXPECT_EQ(MoveJunctionGrip(r, &grip, &p), -1);
  EXPECT_EQ(WayPoints().size(), 2u);
  EXPECT_EQ(std::u16string(WayPoints()[1].attributes[3].Value.Text), u"WarningSymbol");
  EXPECT_EQ(MoveJunctionGrip(r, nullptr, &p), -1);
  EXPECT_EQ(MoveJunctionGrip(nullptr, &grip, &p), -1);
  EXPECT_EQ(WayPoints().size(), 2u);
}

TEST_F(JunctionGripsTest, DispatcherResultsAndWhatTheyMark) {
  const RoundaboutPlan plan = CrossSection();
  struct Case {
    const char *what;
    uint32_t id, sub;
    uint32_t arcadyBefore;
    int32_t result;
    // This bit tells an applied move from a refused one. An unknown id counts as applied, so it is
    // not a sign that a handler recognised the grip.
    bool applied;  // Flags 0x2000000 after the move
    uint32_t arcadyAfter;
  } cases[] = {
      // An applied move marks the link (held back or changed), which the recalculation then consumes.
      {"centre island", 1, 2, 0, 1, true, 0},
      {"centre island, already changed", 1, 2, 0x10000000, 1, true, 0},
      {"unknown id recalculates", 999, 0, 0, 1, true, 0},
      {"unknown sub of grip 1", 1, 9, 0, 1, true, 0},
      {"warning symbol", 800, 0, 0, -1, false, 0},
      {"table moved: changed, never recalculated", 310, 0, 0, -1, false, 0x10000000},
      {"table zoom refused (its anchors coincide)", 311, 0, 0, -1, false, 0},
      {"arm grip of an empty slot", 112, 5, 0, -1, false, 0},
      {"arm grip beyond the table", 140, 99, 0, -1, false, 0},
      {"visibility subject", 10000, 0, 0, -1, false, 0},
      {"visibility object", 10001, 0, 0, -1, false, 0},
      {"slip lane without its geometry", 950, 0, 0, -1, false, 0},
  };
  // Each case gets a fresh roundabout, so marks left by one move cannot make the next case pass.
  for (const Case &c : cases) {
    JunctionRoundabout *r = Make(plan);
    r->ArcadyFlags = c.arcadyBefore;
    // An arbitrary pattern: finding it unchanged after a refused move shows that no recalculation
    // ran. It is not compared for applied moves, where the recalculation may alter it.
    r->CalculationState = 0x55;
    DwgEntityGrip grip{};
    grip.GripType = c.id;
    grip.GripIndex = c.sub;
    sPoint p = At(r->Location, Units(plan, 12.0), 0.3);
    EXPECT_EQ(MoveJunctionGrip(r, &grip, &p), c.result) << c.what;
    EXPECT_EQ((r->Flags & 0x2000000) != 0, c.applied) << c.what;
    // For applied moves the mark is set and then consumed, so it reads 0 afterwards, even when it
    // was set beforehand. The moved table returns -1, skips the recalculation and therefore keeps
    // it.
    EXPECT_EQ(r->ArcadyFlags, c.arcadyAfter) << c.what;
    if (!c.applied) EXPECT_EQ(r->CalculationState, 0x55u) << c.what << ": no recalculation";
  }
  // Grip 0 moves the whole roundabout by centre-to-point, its arms with it.
  RoundaboutPlan armed = plan;
  armed.bearings = {0.0, 2.0};
  JunctionRoundabout *r = Make(armed);
  const sPoint blend = r->ArmTable[0].Arm->BlendPoint;
  // A zeroed grip is id 0 with sub-index 0, the move grip.
  DwgEntityGrip grip{};
  sPoint to{r->Location.x + 3e6, r->Location.y - 4e6, 7.0};
  EXPECT_EQ(ProcessJunctionGrip(r, &grip, &to), 1);
  EXPECT_DOUBLE_EQ(r->Location.x, to.x);
  EXPECT_DOUBLE_EQ(r->Location.y, to.y);
  // The blend point follows by the same shift as the centre, +3 m and -4 m. Moving the centre
  // alone would tear the arms off the circle.
  EXPECT_NEAR(r->ArmTable[0].Arm->BlendPoint.x, blend.x + 3e6, 1e-6);
  EXPECT_NEAR(r->ArmTable[0].Arm->BlendPoint.y, blend.y - 4e6, 1e-6);
}

TEST_F(JunctionGripsTest, DisplayTableGripMarksChangedOnlyWhenItsHandlerTakesIt) {
  JunctionRoundabout *r = Make(CrossSection());
  cHeadUpDisplay &table = r->HUDData.Display;
  // An active anchor away from the table's own place gives the table a usable size. The table test
  // in the dispatcher cases sets no anchors and its zoom is refused.
  table.Anchors[0].Active = 1;
  table.Anchors[0].Point = r->Location;
  table.Location = At(r->Location, 1e6, 0.0);
  DwgEntityGrip grip{};
  grip.GripType = 310;
  sPoint p = At(r->Location, 5e6, 1.0);
  // The answer is -1 although the handler took the grip. The mark in ArcadyFlags is what shows
  // that something changed, while the applied bit stays clear.
  EXPECT_EQ(MoveJunctionGrip(r, &grip, &p), -1);
  EXPECT_EQ(r->ArcadyFlags, 0x10000000u);
  EXPECT_EQ(r->Flags & 0x2000000, 0u);
}

TEST_F(JunctionGripsTest, CtrlCopiesTheEntryCrossingToTheExit) {
  for (bool ctrl : {false, true}) {
    JunctionRoundabout *r = FourArms();
    JunctionArm *a = r->ArmTable[2].Arm;
    a->EntryCrossing.Type = a->ExitCrossing.Type = 1;
    // The two offsets start out different, 4 and 9 m, so that a copy can be told from an exit
    // crossing that was left alone.
    a->EntryCrossing.Offset = 4e6;
    a->ExitCrossing.Offset = 9e6;
    a->EntryCrossing.Width = a->ExitCrossing.Width = 3e6;
    a->EntryIntersect.IslandIntersect = a->IntersectPoint;
    // Binary 111, which must become 110: the move clears bit 0 and keeps the other two, instead of
    // resetting the whole state.
    r->CalculationState = 7;
    a->CalculationFlags = 0x1000 | 64 | 1;
    r->HostData.Preview = 1;
    PlatformSetKeyDown(kVK_CONTROL, ctrl);
    DwgEntityGrip grip{};
    grip.GripType = 140;
    grip.GripIndex = 2;
    // The blend angle points inwards, so adding half a turn puts the target 6 m outwards from the
    // intersect point, along the arm.
    sPoint p = At(a->IntersectPoint, 6e6, a->BlendPointAngle + GEN_PI);
    EXPECT_EQ(ProcessJunctionGrip(r, &grip, &p), 1);
    if (ctrl)
      EXPECT_EQ(a->ExitCrossing.Offset, a->EntryCrossing.Offset);
    else
      EXPECT_EQ(a->ExitCrossing.Offset, 9e6);
    EXPECT_EQ(a->CalculationFlags & 0x1000, 0u);
    EXPECT_EQ(r->CalculationState, 6u) << "bit 0 cleared";
    // The drag bit comes from Preview, which is set in both rounds; it does not depend on Ctrl.
    EXPECT_EQ(a->DragFlags & 8, 8u) << "dragging";
  }
}

TEST_F(JunctionGripsTest, CrossfallGripAndItsSlope) {
  JunctionRoundabout *r = Make(CrossSection());
  // With this host kind the crossfall handler answers 1; the end of the test repeats the call
  // under kind 0, where it answers -1.
  gGlobals->HostKind = 2;
  const double m = Units(CrossSection(), 1.0);
  struct Case {
    double distance, bearing;  // metres, radians
    // The slope is one percent per metre beyond 1.5 m from the centre, never below zero, with the
    // distance capped at 12 m. So 5.5 m gives 0.04, 1 m gives 0, and 20 m is pulled back to 12 m
    // and gives 0.105. The bearing is kept as it is.
    double grip, crossfall;
  } cases[] = {{20.0, 0.0, 12.0, 0.105}, {1.0, 0.0, 1.0, 0.0}, {5.5, 2.5, 5.5, 0.04}, {12.0, -3.0, 12.0, 0.105}};
  for (const Case &c : cases) {
    r->CalculationState = 0x33;
    // Cleared in each round so that bit 8, checked below, must have been set by this very move.
    r->SurfaceConstruction.Flags = 0;
    DwgEntityGrip grip{};
    grip.GripType = 10;
    sPoint p = At(r->Location, c.distance * m, c.bearing);
    EXPECT_EQ(ProcessJunctionGrip(r, &grip, &p), 1);
    const JunctionSurfaceConstruction &s = r->SurfaceConstruction;
    EXPECT_NEAR(s.Crossfall, c.crossfall, 1e-12) << c.distance;
    EXPECT_NEAR(s.CrossfallDirection, c.bearing, 1e-12);
    EXPECT_TRUE(s.CrossfallGrip.Active);
    EXPECT_NEAR(s.CrossfallGrip.Point.x, At(r->Location, c.grip * m, c.bearing).x, 1e-6);
    EXPECT_NEAR(s.CrossfallGrip.Point.y, At(r->Location, c.grip * m, c.bearing).y, 1e-6);
    EXPECT_EQ(s.Flags & 8, 8u);
    // The whole state is reset here, unlike the crossing move, which clears a single bit.
    EXPECT_EQ(r->CalculationState, 0u);
  }
  // Under host kind 0 the values are stored but the answer is -1.
  gGlobals->HostKind = 0;
  r->CalculationState = 0x33;
  sPoint p = At(r->Location, 3.5 * m, 0.0);
  EXPECT_EQ(ProcessRoundelCrossfallGrip(r, &p), -1);
  // 3.5 - 1.5 = 2 m beyond the start, hence 0.02: the value is stored in spite of the -1. The
  // calculation state, however, is left untouched.
  EXPECT_NEAR(r->SurfaceConstruction.Crossfall, 0.02, 1e-12);
  EXPECT_EQ(r->CalculationState, 0x33u);
  EXPECT_EQ(ProcessRoundelCrossfallGrip(r, nullptr), -1);
  EXPECT_EQ(ProcessRoundelCrossfallGrip(nullptr, &p), -1);
}

// ---- The crossfall arrow -------------------------------------------------------------------------------------

TEST_F(JunctionGripsTest, CrossfallArrowShaftHeadLabelAndGrip) {
  RoundaboutPlan plan = CrossSection();
  JunctionRoundabout *r = Make(plan);
  Style(r, {{20041, 1 | 4}});
  const double m = Units(plan, 1.0);
  JunctionSurfaceConstruction &s = r->SurfaceConstruction;
  s.Flags = 1 | 4;
  // At 2.5 percent the shaft reaches 2.5 m to either side of the centre and the 1.5 m head ends at
  // 4.0 m. This is the inverse of the grip's rule: a grip at 4.0 m gives (4.0 - 1.5) / 100 =
  // 0.025.
  s.Crossfall = 0.025;
  s.CrossfallDirection = 0.0;
  DoFuncData *context = NewContext();
  EXPECT_EQ(DrawJunctionCrossfallLabels(r, context), 1);
  auto lines = OfKind(DOFUNC_Polyline);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].closed);
  const sPoint expected[] = {{2.5, -0.5, 0}, {-2.5, -0.5, 0}, {-2.5, 0.5, 0}, {2.5, 0.5, 0},
                             {2.5, 1.5, 0},  {4.0, 0.0, 0},   {2.5, -1.5, 0}};
  // Asserted before the loop so that indexing the seven points cannot run past the end.
  ASSERT_EQ(lines[0].points.size(), 7u);
  for (int32_t k = 0; k < 7; ++k) {
    EXPECT_NEAR(lines[0].points[k].x, expected[k].x * m, 1e-6) << k;
    EXPECT_NEAR(lines[0].points[k].y, expected[k].y * m, 1e-6) << k;
  }
  EXPECT_TRUE(s.CrossfallGrip.Active);
  EXPECT_NEAR(s.CrossfallGrip.Point.x, 4.0 * m, 1e-6);
  EXPECT_NEAR(s.CrossfallGrip.Point.y, 0.0, 1e-6);
  auto texts = OfKind(DOFUNC_Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, u"2.5%");
  // The label is 4/3 m wide and ends 1 m into the head, at 3.5 m, so it starts at about 2.167 m.
  // Its base line lies half the 0.65 m text height below the axis, which centres it on the arrow.
  EXPECT_NEAR(texts[0].points[0].x, (2.5 + 1.0 - 4.0 / 3.0) * m, 1e-6);
  EXPECT_NEAR(texts[0].points[0].y, -0.325 * m, 1e-6);
  EXPECT_NEAR(texts[0].radius, 0.65 * m, 1e-9);
  EXPECT_NEAR(context->TextWidth, 4.0 / 3.0 * m, 1e-6);
  EXPECT_EQ(texts[0].rotation, 0.0);
  EXPECT_EQ(lines[0].style, 20041);

  // The grip of the arrow's head is offered.
  DwgEntityGripList grips{};
  EXPECT_EQ(DefineJunctionGrips(r, &grips), 1);
  bool found = false;
  for (auto *g = static_cast<DwgEntityGrip *>(grips.Grips.Head); g; g = NextRecord(g))
    if (g->GripType == 10) found = std::fabs(g->Point.x - 4.0 * m) < 1e-6 && g->TooltipTextID == 10222;
  EXPECT_TRUE(found);
  // This list is local to the test, so TearDown does not release it.
  ReleaseDwgEntityGripList(&grips);

  // A slope towards -x reads left to right: turned half round, starting at the far end of its box.
  s.CrossfallDirection = GEN_PI;
  NewContext();
  DrawJunctionCrossfallLabels(r, context = NewContext());
  texts = OfKind(DOFUNC_Text);
  ASSERT_EQ(texts.size(), 1u);
  // Half a turn on top of the slope's own direction brings the rotation back to 0. The label
  // covers the mirrored box from -3.5 to about -2.167 m, so its start is now the end nearer the
  // tip.
  EXPECT_NEAR(texts[0].rotation, 0.0, 1e-12);
  EXPECT_NEAR(texts[0].points[0].x, -3.5 * m, 1e-6);
  EXPECT_NEAR(texts[0].points[0].y, -0.325 * m, 1e-6);

  // While dragged with Ctrl the label is the bearing of the slope.
  s.CrossfallDirection = 0.0;
  r->HostData.Preview = 1;
  PlatformSetKeyDown(kVK_CONTROL, true);
  DrawJunctionCrossfallLabels(r, NewContext());
  texts = OfKind(DOFUNC_Text);
  ASSERT_EQ(texts.size(), 1u);
  // The label counts as a compass bearing: direction 0 runs along +x, which is east and so 90
  // degrees from north.
  EXPECT_EQ(texts[0].text, u"90.0\u00B0");
  // Ctrl stays pressed; ending the preview is enough to leave the dragging state.
  r->HostData.Preview = 0;

  // Slope 0.001: the head alone about the centre, the grip 1.5 m from it.
  s.Crossfall = 0.001;
  DrawJunctionCrossfallLabels(r, NewContext());
  lines = OfKind(DOFUNC_Polyline);
  ASSERT_EQ(lines.size(), 1u);
  // Three points are the head without its shaft, and no label is drawn. The grip is placed at 1.5
  // m, not at the 1.6 m the longer arrow's rule would give.
  EXPECT_EQ(lines[0].points.size(), 3u);
  EXPECT_TRUE(OfKind(DOFUNC_Text).empty());
  EXPECT_NEAR(s.CrossfallGrip.Point.x, 1.5 * m, 1e-6);

  // Hidden: the attribute off, or a surface flag missing.
  attributes_.back()->Flags = 0;
  DrawJunctionCrossfallLabels(r, NewContext());
  EXPECT_TRUE(Recorder::Prims().empty());
  attributes_.back()->Flags = 1;
  // The attribute is back on, so the missing bit 1 alone must hide the arrow; bit 4 is still set.
  s.Flags = 4;
  DrawJunctionCrossfallLabels(r, NewContext());
  EXPECT_TRUE(Recorder::Prims().empty());
  EXPECT_EQ(DrawJunctionCrossfallLabels(nullptr, NewContext()), -1);
  EXPECT_EQ(DrawJunctionCrossfallLabels(r, nullptr), -1);
}
