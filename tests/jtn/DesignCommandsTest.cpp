// The junction design commands and the picked-point commands: the availability of every id in test mode,
// the arm under a point and the distance along an arm's entry (checked against the layout's own bearings
// and lengths at several rotations, scales, far from the origin and mirrored for left-hand traffic), the
// edits of each picked-point command while dragging and on the final pick, the command entry with the
// user-interface and host services replaced by recording doubles, and the scale checks of a new junction.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UIMODULE.h"
#include "inc/JunctionEditingDialog.h"
#include "inc/WaypointAttribute.h"
#include "jtn/JTN_Commands.h"
#include "platform/ui/UI_Control.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kDegree = GEN_PI / 180.0;

sPoint AlongBearing(const sPoint &origin, double distance, double bearing) {
  return sPoint{origin.x + distance * std::cos(bearing), origin.y + distance * std::sin(bearing), 0.0};
}

// ---- The picked-point commands on the junction fixture ----

class SimpleCommandTest : public JunctionTest {
 protected:
  // Four arms a quarter apart from the rotation (mirrored: clockwise, traffic on the left), the entry's
  // island intersect at the near end of its inner definition line.
  JunctionRoundabout *FourArms(double rotation = 0.3, double factor = 1.0, bool mirror = false, bool lines = true) {
    RoundaboutPlan plan;
    plan.factor = factor;
    plan.centre = sPoint{7.0e11 * factor, -3.0e11 * factor, 0.0};
    plan.driveSide = mirror ? kDriveLeftHand : kDriveRightHand;
    for (int k = 0; k < 4; ++k) plan.bearings.push_back(mirror ? -(rotation + k * GEN_HALF_PI) : rotation + k * GEN_HALF_PI);
    plan.calculatedLines = lines;
    plan_ = plan;
    JunctionRoundabout *r = NewRoundabout(plan);
    for (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head); arm; arm = NextRecord(arm))
      if (const sPLineVertex *end = arm->CalculatedEntry.InnerDefinitionLine.GetLastVertex())
        arm->EntryIntersect.IslandIntersect = end->Point;
    return r;
  }
  JunctionArm *Arm(JunctionRoundabout *r, int slot) { return r->ArmTable[slot].Arm; }
  double M(double metres) const { return Units(plan_, metres); }
  double Bearing(int slot) const { return plan_.bearings[size_t(slot)]; }
  // The point s metres out from the arm's island intersect, parallel to the arm.
  sPoint AlongEntry(JunctionArm *arm, int slot, double metres) const {
    return Along(arm->EntryIntersect.IslandIntersect, M(metres), Bearing(slot));
  }
  static void Drag(Junction *j, bool on) { j->HostData.EditedInDrag = j->HostData.Preview = on ? 1 : 0; }
  static int32_t Markers(const Junction *j, int32_t kind, sPoint *at = nullptr) {
    int32_t n = 0;
    for (const JunctionMarker &m : j->Markers)
      if (m.Kind == kind) {
        ++n;
        if (at) *at = m.Point;
      }
    return n;
  }

  RoundaboutPlan plan_;
};

TEST_F(SimpleCommandTest, AvailabilityOfEveryIdInTestMode) {
  const std::vector<int32_t> always{5004, 5010, 5030};
  const std::vector<int32_t> withArms{5012, 5013, 5022, 5025, 5027, 5031, 5032, 5033, 5034, 5035};
  const struct {
    int32_t id;
    uint32_t flag;
  } byFlag[] = {{5015, ARM_PedestrianCrossing}, {5024, ARM_RumbleStrips}, {5026, ARM_SplitterIsland},
                {5029, ARM_SpeedStriping}, {5036, ARM_SlipLanes}};
  auto in = [](const std::vector<int32_t> &ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };

  RoundaboutPlan bare;
  JunctionRoundabout *none = NewRoundabout(bare);
  JunctionRoundabout *four = FourArms();
  for (int32_t id = 5003; id <= 5037; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(JunctionProcessSimpleCommand(none, id, nullptr, 1), in(always, id) ? 1 : -1);
    EXPECT_EQ(JunctionProcessSimpleCommand(four, id, nullptr, 1), in(always, id) || in(withArms, id) ? 1 : -1);
  }
  // A flag command is available once any arm of the table has its element, and only its own.
  for (const auto &c : byFlag) {
    SCOPED_TRACE(c.id);
    Arm(four, 2)->Flags |= c.flag;
    for (const auto &other : byFlag) EXPECT_EQ(JunctionProcessSimpleCommand(four, other.id, nullptr, 1), other.id == c.id ? 1 : -1);
    Arm(four, 2)->Flags &= ~c.flag;
  }
  // Test mode changes nothing: not the state, not a marker.
  four->CalculationState = 0x25;
  const sPoint p = AlongEntry(Arm(four, 0), 0, 10.0);
  EXPECT_EQ(JunctionProcessSimpleCommand(four, 5012, &p, 1), 1);
  EXPECT_EQ(four->CalculationState, 0x25u);
  EXPECT_EQ(CountJunctionArmList(four), 4u);

  // An intersection, or no junction: nothing is available.
  Junction *crossroads = nullptr;
  ASSERT_EQ(CreateJunction(0, nullptr, &crossroads, JUNCTION_Intersection, nullptr), 1);
  for (int32_t id = 5003; id <= 5037; ++id) {
    EXPECT_EQ(JunctionProcessSimpleCommand(crossroads, id, &p, 1), -1) << id;
    EXPECT_EQ(JunctionProcessSimpleCommand(nullptr, id, &p, 1), -1) << id;
  }
  EXPECT_EQ(JunctionProcessSimpleCommand(crossroads, 5013, &p, 0), -1);
  DropJunction(&crossroads);
}

TEST_F(SimpleCommandTest, EachArmIsFoundInItsSectorAtAnyPlacement) {
  for (double rotation : {0.0, 1.0, 3.0})
    for (double factor : {1e-6, 1.0})
      for (bool mirror : {false, true}) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation << " factor " << factor << " mirror " << mirror);
        JunctionRoundabout *r = FourArms(rotation, factor, mirror);
        const double icr = r->InscribedCircleRadius();
        for (int slot = 0; slot < 4; ++slot) {
          for (double out : {2.0, 30.0, 90.0}) {
            // The table's sectors end at the calculated outer lines (here 4 m beside the intersect point).
            for (double off : {-6.0, 0.0, 6.0}) {
              const sPoint p = Along(r->Location, icr + M(out), Bearing(slot) + off * kDegree);
              EXPECT_EQ(FindJunctionArmAtPoint(r, &p, false), Arm(r, slot)) << slot << " " << out << " " << off;
            }
            // The list's sectors end at the bisectors with the neighbours.
            for (double off : {-40.0, 0.0, 40.0}) {
              const sPoint p = Along(r->Location, icr + M(out), Bearing(slot) + off * kDegree);
              EXPECT_EQ(FindJunctionArmAtPoint(r, &p, true), Arm(r, slot)) << slot << " " << out << " " << off;
            }
          }
          // Between two calculated sectors lies no arm of the table.
          const sPoint between = Along(r->Location, icr + M(30.0), Bearing(slot) + 45.0 * kDegree);
          EXPECT_EQ(FindJunctionArmAtPoint(r, &between, false), nullptr);
        }
        DropRoundabout(r);
      }
}

TEST_F(SimpleCommandTest, ALoneArmTakesEveryPointOnItsSide) {
  for (bool useList : {false, true}) {
    RoundaboutPlan plan;
    plan.centre = sPoint{-4.0e9, 2.5e9, 0.0};
    plan.bearings = {2.2};
    JunctionRoundabout *r = NewRoundabout(plan);
    JunctionArm *arm = r->ArmTable[0].Arm;
    for (double off : {-85.0, -30.0, 0.0, 60.0, 85.0})
      for (double out : {1.0, 500.0}) {
        const sPoint p = Along(r->Location, Units(plan, out), 2.2 + off * kDegree);
        EXPECT_EQ(FindJunctionArmAtPoint(r, &p, useList), arm) << off << " " << out;
      }
    for (double off : {-95.0, 180.0, 95.0}) {
      const sPoint p = Along(r->Location, Units(plan, 50.0), 2.2 + off * kDegree);
      EXPECT_EQ(FindJunctionArmAtPoint(r, &p, useList), nullptr) << off;
    }
    DropRoundabout(r);
  }
  EXPECT_EQ(FindJunctionArmAtPoint(nullptr, nullptr, false), nullptr);
}

TEST_F(SimpleCommandTest, DistanceAlongTheEntryAtAnyPlacement) {
  for (double rotation : {0.0, 1.0, 3.0})
    for (double factor : {1e-6, 1.0})
      for (bool mirror : {false, true}) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation << " factor " << factor << " mirror " << mirror);
        JunctionRoundabout *r = FourArms(rotation, factor, mirror);
        JunctionArm *arm = Arm(r, 1);
        const sPoint island = arm->EntryIntersect.IslandIntersect;
        const double tolerance = M(1e-6);
        sPoint at{};
        // Along the entry, a little beside it: the distance of its foot on the inner line.
        const sPoint beside = Along(AlongEntry(arm, 1, 15.0), M(0.7), Bearing(1) + GEN_HALF_PI);
        EXPECT_NEAR(DistanceAlongArmEntry(r, arm, &beside, 0.0, &at), M(15.0), tolerance);
        const sPoint foot = AlongEntry(arm, 1, 15.0);
        EXPECT_NEAR(at.x, foot.x, tolerance);
        EXPECT_NEAR(at.y, foot.y, tolerance);
        // Inside the junction: 0 at the island intersect.
        const sPoint inside = Along(arm->IntersectPoint, M(3.0), Bearing(1) + GEN_PI);
        EXPECT_EQ(DistanceAlongArmEntry(r, arm, &inside, 0.0, &at), 0.0);
        EXPECT_EQ(at.x, island.x);
        EXPECT_EQ(at.y, island.y);
        // Beyond the blend point (40 m out): the whole line to its far end (100 m out).
        const sPoint far = AlongEntry(arm, 1, 60.0);
        EXPECT_NEAR(DistanceAlongArmEntry(r, arm, &far, 0.0, &at), M(100.0), tolerance);
        EXPECT_EQ(at.x, arm->CalculatedEntry.InnerDefinitionLine.GetFirstVertex()->Point.x);
        DropRoundabout(r);
      }
  // Without an inner definition line there is no distance.
  JunctionRoundabout *bare = FourArms(0.0, 1.0, false, false);
  const sPoint p = Along(Arm(bare, 0)->IntersectPoint, M(10.0), Bearing(0));
  sPoint untouched{1, 2, 3};
  EXPECT_EQ(DistanceAlongArmEntry(bare, Arm(bare, 0), &p, 0.0, &untouched), -1.0);
  EXPECT_EQ(untouched.x, 1.0);
  EXPECT_EQ(JunctionProcessSimpleCommand(bare, 5013, &p, 0), -1) << "no offset, no crossing";
  EXPECT_FALSE(Arm(bare, 0)->Flags & ARM_PedestrianCrossing);
}

TEST_F(SimpleCommandTest, StripesAndCrossingsTakeThePickedDistance) {
  for (double factor : {1e-6, 1.0}) {
    SCOPED_TRACE(factor);
    JunctionRoundabout *r = FourArms(1.0, factor);
    // Rumble strips: the strip keeps its 20 m length; it would start 5 m inside, so it starts at 0.
    JunctionArm *a0 = Arm(r, 0);
    a0->EntryRumbleStrip.OuterOffset = M(30.0);
    a0->EntryRumbleStrip.InnerOffset = M(10.0);
    sPoint p = AlongEntry(a0, 0, 15.0);
    EXPECT_EQ(JunctionProcessSimpleCommand(r, 5022, &p, 0), 1);
    EXPECT_NEAR(a0->EntryRumbleStrip.Length, M(20.0), M(1e-9));
    EXPECT_EQ(a0->EntryRumbleStrip.InnerOffset, 0.0);
    EXPECT_NEAR(a0->EntryRumbleStrip.OuterOffset, M(20.0), M(1e-9));
    EXPECT_EQ(a0->EntryRumbleStrip.Type, 1);
    EXPECT_TRUE(a0->Flags & ARM_RumbleStrips);
    // Farther out the strip ends at the pick; without a length of its own it is 20 m long.
    JunctionArm *a3 = Arm(r, 3);
    p = AlongEntry(a3, 3, 35.0);
    EXPECT_EQ(JunctionProcessSimpleCommand(r, 5022, &p, 0), 1);
    EXPECT_NEAR(a3->EntryRumbleStrip.OuterOffset, M(35.0), M(1e-9));
    EXPECT_NEAR(a3->EntryRumbleStrip.InnerOffset, M(15.0), M(1e-9));

    // Crossings: the first pick gives types 1 and 99 and 2.5 m widths; a second keeps them and moves.
    JunctionArm *a1 = Arm(r, 1);
    p = AlongEntry(a1, 1, 12.0);
    EXPECT_EQ(JunctionProcessSimpleCommand(r, 5013, &p, 0), 1);
    EXPECT_EQ(a1->EntryCrossing.Type, 1);
    EXPECT_EQ(a1->ExitCrossing.Type, 99);
    for (const JunctionArmCrossing *c : {&a1->EntryCrossing, &a1->ExitCrossing}) {
      EXPECT_NEAR(c->Width, M(2.5), M(1e-12));
      EXPECT_NEAR(c->Offset, M(12.0), M(1e-9));
    }
    a1->EntryCrossing.Type = 3;
    a1->ExitCrossing.Width = M(4.0);
    p = AlongEntry(a1, 1, 7.0);
    EXPECT_EQ(JunctionProcessSimpleCommand(r, 5013, &p, 0), 1);
    EXPECT_EQ(a1->EntryCrossing.Type, 3);
    EXPECT_EQ(a1->ExitCrossing.Type, 99);
    EXPECT_NEAR(a1->EntryCrossing.Width, M(2.5), M(1e-12));
    EXPECT_EQ(a1->ExitCrossing.Width, M(4.0));
    EXPECT_NEAR(a1->EntryCrossing.Offset, M(7.0), M(1e-9));
    EXPECT_NEAR(a1->ExitCrossing.Offset, M(7.0), M(1e-9));
    // A pick on the centre's side of the arm's intersect line: offset 0.
    p = Along(a1->IntersectPoint, M(2.0), Bearing(1) + GEN_PI);
    EXPECT_EQ(JunctionProcessSimpleCommand(r, 5013, &p, 0), 1);
    EXPECT_EQ(a1->EntryCrossing.Offset, 0.0);
    EXPECT_EQ(a1->ExitCrossing.Offset, 0.0);
    DropRoundabout(r);
  }
}

TEST_F(SimpleCommandTest, DraggingShowsWhatWouldChangeAndTheFinalPickTidiesUp) {
  JunctionRoundabout *r = FourArms(2.0);
  // Drag flags follow the drag; the state is cleared only once the drag is over.
  const struct {
    int32_t id;
    uint32_t dragFlag;
    int slot;
  } dragged[] = {{5013, 8, 2}, {5022, 64, 2}, {5027, 128, 3}};
  for (const auto &c : dragged) {
    SCOPED_TRACE(c.id);
    JunctionArm *arm = Arm(r, c.slot);
    const sPoint p = AlongEntry(arm, c.slot, 10.0);
    r->CalculationState = 0x25;
    Drag(r, true);
    EXPECT_EQ(JunctionProcessSimpleCommand(r, c.id, &p, 0), 1);
    EXPECT_EQ(arm->DragFlags & c.dragFlag, c.dragFlag);
    EXPECT_EQ(r->CalculationState, 0x24u) << "only the geometry is stale while dragging";
    Drag(r, false);
    EXPECT_EQ(JunctionProcessSimpleCommand(r, c.id, &p, 0), 1);
    EXPECT_EQ(arm->DragFlags, 0u);
    EXPECT_EQ(r->CalculationState, 0u);
  }

  // Speed striping on an arm with rumble strips: the strip is marked as the obstacle, nothing is added.
  JunctionArm *striped = Arm(r, 0);
  striped->Flags |= ARM_RumbleStrips;
  sPLine *stripes = striped->EntryRumbleStrip.StripeAlignment;
  const sPoint s0 = AlongEntry(striped, 0, 20.0), s1 = Along(s0, M(3.0), Bearing(0) + GEN_HALF_PI);
  const sPoint t0 = AlongEntry(striped, 0, 22.0), t1 = Along(t0, M(3.0), Bearing(0) + GEN_HALF_PI);
  stripes[0].Add(&s0, 0.0, 0, 0, nullptr);
  stripes[0].Add(&s1, 0.0, 0, 0, nullptr);
  stripes[1].Add(&t0, 0.0, 0, 0, nullptr);
  stripes[1].Add(&t1, 0.0, 0, 0, nullptr);
  const sPoint p = AlongEntry(striped, 0, 30.0);
  Drag(r, true);
  EXPECT_EQ(JunctionProcessSimpleCommand(r, 5027, &p, 0), -1);
  sPoint marked{};
  ASSERT_EQ(Markers(r, MARKER_Blocking, &marked), 1);
  EXPECT_NEAR(marked.x, (s0.x + s1.x + t0.x + t1.x) / 4.0, M(1e-9));
  EXPECT_NEAR(marked.y, (s0.y + s1.y + t0.y + t1.y) / 4.0, M(1e-9));
  EXPECT_EQ(JunctionProcessSimpleCommand(r, 5027, &p, 0), -1);
  EXPECT_EQ(Markers(r, MARKER_Blocking), 1) << "one marker for the cursor's place, not one per move";
  Drag(r, false);
  EXPECT_EQ(JunctionProcessSimpleCommand(r, 5027, &p, 0), -1);
  EXPECT_EQ(Markers(r, MARKER_Blocking), 0);
  EXPECT_FALSE(striped->Flags & ARM_SpeedStriping);
  EXPECT_EQ(striped->EntrySpeedStriping.Type, 0);
  stripes[0].Drop();
  stripes[1].Drop();

  // Removing an arm: while dragging, a marker at the intersect point of the arm under the cursor.
  Drag(r, true);
  for (int slot : {0, 3}) {
    const sPoint q = AlongEntry(Arm(r, slot), slot, 10.0);
    EXPECT_EQ(JunctionProcessSimpleCommand(r, 5012, &q, 0), 1);
    ASSERT_EQ(Markers(r, MARKER_Remove, &marked), 1);
    EXPECT_EQ(marked.x, Arm(r, slot)->IntersectPoint.x);
    EXPECT_EQ(marked.y, Arm(r, slot)->IntersectPoint.y);
  }
  EXPECT_EQ(CountJunctionArmList(r), 4u);
  Drag(r, false);

  // A splitter island is added once; a second pick on the same arm changes nothing.
  JunctionArm *island = Arm(r, 1);
  const sPoint q = AlongEntry(island, 1, 10.0);
  island->SplitterIsland.Flags2 = 77;
  EXPECT_EQ(JunctionProcessSimpleCommand(r, 5025, &q, 0), 1);
  EXPECT_TRUE(island->Flags & ARM_SplitterIsland);
  EXPECT_EQ(island->SplitterIsland.Flags2, 0u);
  island->SplitterIsland.Flags2 = 77;
  island->CalculationFlags = 0xFFFF;
  const uint32_t flags = island->Flags;
  EXPECT_EQ(JunctionProcessSimpleCommand(r, 5025, &q, 0), -1);
  EXPECT_EQ(island->Flags, flags);
  EXPECT_EQ(island->SplitterIsland.Flags2, 77u);
  EXPECT_EQ(island->CalculationFlags, 0xFFFFu);
  // A pick far from every arm changes nothing and answers 1.
  const sPoint nowhere = Along(r->Location, M(50.0), Bearing(1) + 45.0 * kDegree);
  EXPECT_EQ(JunctionProcessSimpleCommand(r, 5026, &nowhere, 0), 1);
  EXPECT_TRUE(island->Flags & ARM_SplitterIsland);
  EXPECT_EQ(JunctionProcessSimpleCommand(r, 5026, &q, 0), 1);
  EXPECT_FALSE(island->Flags & ARM_SplitterIsland);
  // Null arguments and ids without an action.
  EXPECT_EQ(JunctionProcessSimpleCommand(nullptr, 5013, &q, 0), -1);
  EXPECT_EQ(JunctionProcessSimpleCommand(r, 5013, nullptr, 0), -1);
  r->CalculationState = 0x25;
  EXPECT_EQ(JunctionProcessSimpleCommand(r, 5003, &q, 0), -1);
  EXPECT_EQ(JunctionProcessSimpleCommand(r, 5031, &q, 0), -1);
  EXPECT_EQ(r->CalculationState, 0u) << "any final call leaves the state to be recalculated";
}

// ---- The command entry and the making of junctions, with recording doubles ----

struct Heard {
  std::vector<std::string> calls;
  int32_t explorerAnswer = 1;
  JunctionStandard *explorerChoice = nullptr;
  int32_t addDialogAnswer = 1;
  int32_t hostAnswer = 1;
  int32_t scaleAnswer = 1;
  int32_t confirmAnswer = 1;
  double viewHeight = 0.0;
  void *selected = nullptr;
  void *handed = nullptr;
  std::vector<std::u16string> wayPoint;  // event, state, then name = value of each attribute

  static Heard &Get() {
    static Heard heard;
    return heard;
  }
  static void Say(const std::string &call) { Get().calls.push_back(call); }
  static int32_t Explorer(DrawingSettings *, int32_t mode, JunctionStandard **standard) {
    Say("JunctionExplorer " + std::to_string(mode));
    if (Get().explorerChoice && standard) *standard = Get().explorerChoice;
    return Get().explorerAnswer;
  }
  static int32_t Report(DrawingSettings *settings, int32_t close) {
    Say("ShowRoundaboutReportDialog " + std::to_string(settings != nullptr) + " " + std::to_string(close));
    return 1;
  }
  static int32_t Edit(HWND window, int32_t type, int32_t number, int32_t zero, const sPoint *point) {
    Say("EditJunction " + std::to_string(window == nullptr) + " " + std::to_string(type) + " " + std::to_string(number) +
        " " + std::to_string(zero) + " " + std::to_string(point == nullptr));
    return 1;
  }
  static int32_t AddDialog(void *) {
    Say("ShowAddJunctionDialog");
    return Get().addDialogAnswer;
  }
  static int32_t Layers(void *) {
    Say("ValidateLayers");
    return 1;
  }
  static int32_t StartHost(DrawingSettings *, void *object, int32_t command) {
    Get().handed = object;
    Say("StartInteractiveCommandInHost " + std::to_string(command));
    return Get().hostAnswer;
  }
  static void *Selection(int32_t structID, int32_t *count) {
    auto *j = static_cast<Junction *>(Get().selected);
    const bool match = j && RecordHeader(j)->StructID == structID;
    if (count) *count = match ? 1 : 0;
    return match ? j : nullptr;
  }
  static int32_t WayPoint(const char16_t *event, const char16_t *state, const WaypointAttribute *attributes,
                          int32_t count) {
    Say("WayPoint");
    Get().wayPoint = {event, state};
    for (int32_t i = 0; i < count; ++i)
      Get().wayPoint.push_back(std::u16string(attributes[i].Name) + u"=" + attributes[i].Value.Text);
    return 1;
  }
  static int32_t CheckScale(void *, DrawingSettings *, int32_t structID) {
    Say("CheckDrawingScale " + std::to_string(structID));
    return Get().scaleAnswer;
  }
  static int32_t Confirm(void *, int32_t textID) {
    Say("ConfirmScale " + std::to_string(textID));
    return Get().confirmAnswer;
  }
  static int32_t View(double *height, int32_t *pixels, int32_t *, double *, double *) {
    if (height) *height = Get().viewHeight;
    if (pixels) *pixels = 1000;
    return 1;
  }
};

// The editing dialog of the user-interface module itself (the built stand-in): the module sets the block's
// word as the dialog opens and clears it as the user closes it, and an arm edit on the final pick refreshes
// the dialog only while it is open.
TEST_F(SimpleCommandTest, TheUserInterfacesEditingDialogIsRefreshedOnlyWhileOpen) {
  GVSlot(gGlobals, SLOT_GetPNCoreString) = reinterpret_cast<void *>(&GetPNCoreString);
  WStrCpy(gGlobals->ModuleFolder, 512, Utf8ToUtf16(std::string(OSTR_BIN_DIR) + "/").c_str());
  ASSERT_EQ(LoadUIModule(), 1);
  auto *ui = static_cast<HMODULE>(gGlobals->UIModule);
  auto calls = [ui] {
    std::vector<std::u16string> out;
    const int32_t n = reinterpret_cast<UIControlCallCountFn>(GetProcAddress(ui, UI_CONTROL_CALL_COUNT))();
    for (int32_t i = 0; i < n; ++i) {
      char16_t call[256] = {};
      reinterpret_cast<UIControlCallFn>(GetProcAddress(ui, UI_CONTROL_CALL))(i, call, 256);
      out.push_back(call);
    }
    reinterpret_cast<UIControlResetFn>(GetProcAddress(ui, UI_CONTROL_RESET))();
    return out;
  };
  auto close = reinterpret_cast<UIControlCloseJunctionEditingDialogFn>(
      GetProcAddress(ui, UI_CONTROL_CLOSE_JUNCTION_EDITING_DIALOG));
  ASSERT_NE(close, nullptr);
  calls();
  gGlobals->HostKind = 1;
  JunctionRoundabout *r = FourArms(2.0);
  r->HostData.ID = 17;
  const std::vector<std::u16string> refreshed = {u"EditJunction(-1, -1)"}, none = {};
  int32_t slot = 2;
  // Rumble strips on, then off again: each a change of one arm on the final pick.
  auto changeAnArm = [&] {
    const sPoint p = AlongEntry(Arm(r, slot), slot, 10.0);
    const int32_t command = (Arm(r, slot)->Flags & ARM_RumbleStrips) ? JCMD_RemoveRumbleStrips : JCMD_AddRumbleStrips;
    EXPECT_EQ(JunctionProcessSimpleCommand(r, command, &p, 0), 1);
  };

  changeAnArm();
  EXPECT_EQ(calls(), none) << "no dialog yet";
  EXPECT_EQ(GVInt32(gGlobals, kJunctionEditingDialogOpenOffset), 0);

  EditJunction(nullptr, r->Type, r->HostData.ID, 0, nullptr);  // as the host's edit command opens it
  EXPECT_EQ(GVInt32(gGlobals, kJunctionEditingDialogOpenOffset), 1);
  EXPECT_EQ(calls(), std::vector<std::u16string>{u"EditJunction(20, 17)"});
  changeAnArm();
  EXPECT_EQ(calls(), refreshed);
  slot = 3;
  changeAnArm();
  EXPECT_EQ(calls(), refreshed) << "every change while it is open";
  EXPECT_EQ(GVInt32(gGlobals, kJunctionEditingDialogOpenOffset), 1) << "a refresh leaves it open";

  close();
  EXPECT_EQ(GVInt32(gGlobals, kJunctionEditingDialogOpenOffset), 0);
  calls();
  changeAnArm();
  EXPECT_EQ(calls(), none) << "closed by the user: no refresh";

  // Opened again and closed by the engine's request (as at shut-down).
  EditJunction(nullptr, r->Type, r->HostData.ID, 0, nullptr);
  EditJunction(nullptr, -99, -99, 0, nullptr);
  EXPECT_EQ(GVInt32(gGlobals, kJunctionEditingDialogOpenOffset), 0);
  calls();
  changeAnArm();
  EXPECT_EQ(calls(), none);
}

class DesignCommandTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    Heard::Get() = Heard();
    StandInHost::Get().currentSettings = drawing_;
    drawing_->PromptScale = 0;
    drawing_->AutoCheckScale = 0;
    const std::pair<uint32_t, void *> slots[] = {
        {SLOT_JunctionExplorer, reinterpret_cast<void *>(&Heard::Explorer)},
        {SLOT_ShowRoundaboutReportDialog, reinterpret_cast<void *>(&Heard::Report)},
        {SLOT_EditJunction, reinterpret_cast<void *>(&Heard::Edit)},
        {SLOT_ShowAddJunctionDialog, reinterpret_cast<void *>(&Heard::AddDialog)},
        {SLOT_ValidateMelbrinCadEntityLayers, reinterpret_cast<void *>(&Heard::Layers)},
        {4112, reinterpret_cast<void *>(&Heard::StartHost)},
        {4168, reinterpret_cast<void *>(&Heard::Selection)},
        {4584, reinterpret_cast<void *>(&Heard::WayPoint)},
        {SLOT_CheckDrawingScale, reinterpret_cast<void *>(&Heard::CheckScale)},
        {SLOT_ConfirmScale, reinterpret_cast<void *>(&Heard::Confirm)},
        {3952, reinterpret_cast<void *>(&Heard::View)},
    };
    for (const auto &[slot, fn] : slots) GVSlot(block(), slot) = fn;
  }
  static std::vector<std::string> &Calls() { return Heard::Get().calls; }
  int32_t Junctions() {
    int32_t n = 0;
    for (auto *e = static_cast<MelbrinCadEntity *>(drawing_->EntityList.Head); e; e = NextRecord(e)) n += IsJunctionObject(e);
    return n;
  }
  // An open standards file that the INI keys name, holding a roundabout standard with island values.
  JunctionStandard *DefaultStandard() {
    LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"Defaults");
    CopyTosChar(SCHAR_TAG, &file->FilePath, u"/std/defaults.osj");
    JunctionStandard *s = NewRoundaboutStandard(file, nullptr, u"Compact urban");
    SetIsland(s);
    EngineSettings &current = block()->CurrentSettings;
    const std::u16string path = u"/std/defaults.osj";
    std::copy(path.begin(), path.end() + 1, current.DefaultJunctionStandardFile);
    current.DefaultJunctionStandardID = s->Head.ID;
    return s;
  }
  static void Set(DesignStandardsValue *v, int32_t value) {
    v->ValueBits = DSV_Default;
    v->DefaultValue = value;
  }
  static void SetIsland(JunctionStandard *s) {
    Set(&s->Roundabout.Island.CentreIslandDiameter, 30000000);
    Set(&s->Roundabout.Island.ApronWidth, 2000000);
    Set(&s->Roundabout.Island.CirculatoryLanes, 2);
    Set(&s->Roundabout.Island.CirculatoryLaneWidth[0], 5000000);
    Set(&s->Roundabout.Island.CirculatoryLaneWidth[1], 4500000);
  }
};

TEST_F(DesignCommandTest, CommandsWithoutARoundaboutToMake) {
  Heard::Get().explorerAnswer = 7;
  EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5001, nullptr), 7);
  EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5007, nullptr), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"JunctionExplorer -1", "ShowRoundaboutReportDialog 1 0"}));

  // Ids without an engine action: text 10084 in a message box with the exclamation icon.
  block()->UIModule = block();
  EnableMessageBoxes();
  for (int32_t id : {5023, 5005, 5028, 5002, 5037, 4000}) {
    PlatformClearMessageBoxes();
    EXPECT_EQ(StartJunctionDesignCommand(drawing_, id, nullptr), 1) << id;
    ASSERT_EQ(PlatformMessageBoxes().size(), 1u) << id;
    EXPECT_EQ(PlatformMessageBoxes()[0].text, u"Function not yet written.");
    EXPECT_EQ(PlatformMessageBoxes()[0].type, 48u);
  }
  block()->UIModule = nullptr;

  // The editing dialog of the selected roundabout; without a selection the host command.
  Calls().clear();
  Junction *j = nullptr;
  ASSERT_EQ(CreateJunction(0, Key(1), &j, JUNCTION_Roundabout, nullptr), 1);
  Heard::Get().selected = j;
  Heard::Get().hostAnswer = 3;
  SetJunctionEditingDialogOpen(0);
  EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5006, nullptr), 1);
  EXPECT_EQ(Calls().back(), "EditJunction 1 20 " + std::to_string(j->HostData.ID) + " 0 1");
  EXPECT_EQ(JunctionEditingDialogOpen(), 0) << "the user interface says whether its dialog opened";
  EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5035, nullptr), 3);
  EXPECT_EQ(Heard::Get().handed, j);
  EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5030, nullptr), 1);
  Heard::Get().selected = nullptr;
  EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5006, nullptr), 3);
  EXPECT_EQ(Heard::Get().handed, nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"EditJunction 1 20 " + std::to_string(j->HostData.ID) + " 0 1",
                                               "StartInteractiveCommandInHost 5035",
                                               "StartInteractiveCommandInHost 5006"}));
  GVSlot(block(), 4112) = nullptr;
  EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5013, nullptr), kServiceAbsent);
}

TEST_F(DesignCommandTest, ARoundaboutFromTheDefaultStandardGoesToTheHostCommand) {
  JunctionStandard *standard = DefaultStandard();
  EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5004, nullptr), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ShowAddJunctionDialog", "ValidateLayers", "StartInteractiveCommandInHost 5004",
                                               "WayPoint"}));
  auto *made = static_cast<JunctionRoundabout *>(Heard::Get().handed);
  ASSERT_TRUE(IsJunctionObject(made));
  EXPECT_EQ(made->Type, JUNCTION_Roundabout);
  ASSERT_NE(made->Standard, nullptr);
  EXPECT_EQ(made->Standard->Head.File, Pool()) << "the junction uses the drawing's own copy";
  EXPECT_NE(made->Standard, standard);
  EXPECT_EQ(made->Standard->Head.UseCount, 1);
  const double f = made->HostData.DBUnitToDwgDistanceFactor == 0.0 ? 1.0 : made->HostData.DBUnitToDwgDistanceFactor;
  EXPECT_EQ(made->CentreIslandDiameter, 30000000 * f);
  EXPECT_EQ(made->CirculatoryLanes, 2);
  EXPECT_EQ(Heard::Get().wayPoint,
            (std::vector<std::u16string>{u"KPN.CREATEENTITY", u"KPN.CREATEENTITY_STATE", u"KPN.STANDARD=Compact urban",
                                         u"KPN.OBJTYPE=Roundabout"}));
  EXPECT_EQ(Junctions(), 1) << "the host command owns the new junction";

  // Declined, or without the host's command: the junction is freed and nothing is reported.
  for (bool declined : {true, false}) {
    SCOPED_TRACE(declined);
    Calls().clear();
    Heard::Get().addDialogAnswer = declined ? 0 : 1;
    GVSlot(block(), 4112) = declined ? reinterpret_cast<void *>(&Heard::StartHost) : nullptr;
    EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5004, nullptr), declined ? 0 : kServiceAbsent);
    EXPECT_EQ(Junctions(), 1);
    EXPECT_EQ(made->Standard->Head.UseCount, 1) << "a freed junction gives its use back";
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "WayPoint"), 0);
  }
}

TEST_F(DesignCommandTest, WithoutAStandardTheExplorerIsAskedForOne) {
  EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5004, nullptr), -1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"JunctionExplorer -2"});
  EXPECT_EQ(Junctions(), 0);

  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"Picked");
  JunctionStandard *picked = NewRoundaboutStandard(file, nullptr, u"Picked one");
  SetIsland(picked);
  Heard::Get().explorerChoice = picked;
  Calls().clear();
  EXPECT_EQ(StartJunctionDesignCommand(drawing_, 5004, nullptr), 1);
  EXPECT_EQ(Calls().front(), "JunctionExplorer -2");
  EXPECT_EQ(Heard::Get().wayPoint.at(2), u"KPN.STANDARD=Picked one");
}

TEST_F(DesignCommandTest, TheScaleIsCheckedBeforeTheFirstObjectAndAgainstTheView) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"Sizes");
  JunctionStandard *standard = NewRoundaboutStandard(file, nullptr, u"Sized");
  SetIsland(standard);
  // The screen size of the roundabout, from the record as made: 5 x (ICR + kerb offset).
  Junction *probe = nullptr;
  ASSERT_EQ(CreateJunctionInDrawing(standard, 0, &probe, JUNCTION_Roundabout), 1);
  auto *r = static_cast<JunctionRoundabout *>(probe);
  const double f = r->HostData.DBUnitToDwgDistanceFactor == 0.0 ? 1.0 : r->HostData.DBUnitToDwgDistanceFactor;
  EXPECT_EQ(r->CentreIslandDiameter, 30e6 * f);
  const double icr = r->CentreIslandDiameter / 2 + r->ApronWidth + r->InsideLaneOffset + r->CirculatoryLaneWidths[0] +
                     r->CirculatoryLaneWidths[1];
  const double size = 5.0 * (icr + r->CurbOffset);
  DropJunction(&probe);

  // The drawing-scale question comes before the drawing's first engine object only.
  drawing_->PromptScale = 1;
  Heard::Get().scaleAnswer = 0;
  int32_t stale = 0;
  Junction *j = reinterpret_cast<Junction *>(&stale);
  EXPECT_EQ(CreateJunctionInDrawing(standard, 0, &j, JUNCTION_Roundabout), 0);
  EXPECT_EQ(j, nullptr);
  EXPECT_EQ(Junctions(), 0);
  Junction *other = nullptr;
  ASSERT_EQ(CreateJunction(0, Key(1), &other, JUNCTION_Intersection, nullptr), 1);
  EXPECT_EQ(CreateJunctionInDrawing(standard, 0, &j, JUNCTION_Roundabout), 1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"CheckDrawingScale 1500"});
  DropJunction(&j);
  DropJunction(&other);
  drawing_->PromptScale = 0;

  // The screen-size check: too small, too large, or between (nothing asked).
  drawing_->AutoCheckScale = 1;
  const struct {
    double view;
    int32_t confirm;
    std::vector<std::string> asked;
    int32_t result;
  } cases[] = {
      {1e5 * size, 0, {"ConfirmScale 10782"}, 0},
      {size, 0, {"ConfirmScale 10783"}, 0},
      {size, 1, {"ConfirmScale 10783"}, 1},
      {10.0 * size, 0, {}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.view / size);
    Calls().clear();
    Heard::Get().viewHeight = c.view;
    Heard::Get().confirmAnswer = c.confirm;
    EXPECT_EQ(CreateJunctionInDrawing(standard, 1, &j, JUNCTION_Roundabout), c.result);
    EXPECT_EQ(Calls(), c.asked);
    EXPECT_EQ(j != nullptr, c.result == 1);
    EXPECT_EQ(Junctions(), c.result == 1 ? 1 : 0) << "a declined junction is not kept, a confirmed one made once";
    DropJunction(&j);
  }
  // Without the scale-check flag, without a view, or in the civil edition nothing is asked.
  Heard::Get().viewHeight = 1e5 * size;
  Calls().clear();
  EXPECT_EQ(CreateJunctionInDrawing(standard, 0, &j, JUNCTION_Roundabout), 1);
  DropJunction(&j);
  block()->IsGeodrin = 1;
  EXPECT_EQ(CreateJunctionInDrawing(standard, 1, &j, JUNCTION_Roundabout), 1);
  DropJunction(&j);
  block()->IsGeodrin = 0;
  GVSlot(block(), 3952) = nullptr;
  EXPECT_EQ(CreateJunctionInDrawing(standard, 1, &j, JUNCTION_Roundabout), 1);
  DropJunction(&j);
  EXPECT_TRUE(Calls().empty());
  // Nobody to hand it to: nothing is left in the drawing.
  EXPECT_EQ(CreateJunctionInDrawing(standard, 1, nullptr, JUNCTION_Roundabout), 1);
  EXPECT_EQ(Junctions(), 0);
}

TEST_F(DesignCommandTest, IslandDefaultsFillOnlyWhatTheRoundaboutLacks) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"Islands");
  JunctionStandard *standard = NewRoundaboutStandard(file, nullptr, u"Island");
  Junction *j = nullptr;
  ASSERT_EQ(CreateJunction(0, Key(1), &j, JUNCTION_Roundabout, nullptr), 1);
  auto *r = static_cast<JunctionRoundabout *>(j);
  r->HostData.DBUnitToDwgDistanceFactor = 2.0;
  // A standard without values: one lane; a negative island diameter becomes 10 m.
  r->CirculatoryLanes = 0;
  r->CentreIslandDiameter = -5.0;
  EXPECT_EQ(SetRoundaboutIslandDefaults(r, standard), 1);
  EXPECT_EQ(r->Standard, standard);
  EXPECT_EQ(r->CirculatoryLanes, 1);
  EXPECT_EQ(r->CentreIslandDiameter, 20e6);
  // The standard's values where the roundabout has none, scaled; the apron always.
  SetIsland(standard);
  r->CentreIslandDiameter = 0.0;
  r->CirculatoryLanes = 0;
  r->ApronWidth = 7.0;
  r->CirculatoryLaneWidths[0] = 0.0;
  r->CirculatoryLaneWidths[1] = 3.0;
  EXPECT_EQ(SetRoundaboutIslandDefaults(r, standard), 1);
  EXPECT_EQ(r->CentreIslandDiameter, 60e6);
  EXPECT_EQ(r->ApronWidth, 4e6);
  EXPECT_EQ(r->CirculatoryLanes, 2);
  EXPECT_EQ(r->CirculatoryLaneWidths[0], 10e6);
  EXPECT_EQ(r->CirculatoryLaneWidths[1], 3.0);
  r->CentreIslandDiameter = 12.0;
  EXPECT_EQ(SetRoundaboutIslandDefaults(r, standard), 1);
  EXPECT_EQ(r->CentreIslandDiameter, 12.0);
  EXPECT_EQ(SetRoundaboutIslandDefaults(nullptr, standard), -1);
  DropJunction(&j);
}

// ---- Picked-point commands that recalculate, on roundabouts built through the module ----

TEST_F(DesignCommandTest, PlacingRemovingArmsAndSlipLanesRecalculate) {
  // Placing: the centre moves to the pick, the state is cleared and the roundabout recalculated once.
  Junction *empty = nullptr;
  ASSERT_EQ(CreateJunction(0, Key(1), &empty, JUNCTION_Roundabout, nullptr), 1);
  empty->CalculationState = 0x25;
  uint16_t before = empty->HostData.UpdateCounter;
  const sPoint centre{2.5e9, -1.25e9, 0.0};
  EXPECT_EQ(JunctionProcessSimpleCommand(empty, 5004, &centre, 0), 1);
  EXPECT_EQ(empty->Location.x, centre.x);
  EXPECT_EQ(empty->Location.y, centre.y);
  EXPECT_EQ(empty->CalculationState, 0u);
  EXPECT_EQ(uint16_t(empty->HostData.UpdateCounter - before), 1);
  // The picked-point form cannot add an arm: it has no alignment to give it (10223), and frees it.
  EXPECT_EQ(JunctionProcessSimpleCommand(empty, 5010, &centre, 0), -1);
  EXPECT_EQ(CountJunctionArmList(empty), 0u);

  RoundaboutPlan plan;
  plan.bearings = {0.4, 0.4 + GEN_HALF_PI, 0.4 + GEN_PI, 0.4 + 3 * GEN_HALF_PI};
  Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan);
  ASSERT_NE(j, nullptr);
  auto *r = static_cast<JunctionRoundabout *>(j);
  PrepareRoundaboutCalculation(j);
  for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
    const sPoint blend = AlongBearing(j->Location, r->InscribedCircleRadius() + 40e6, a->RotationAngle);
    AdjustJunctionArmBlendPoint(j, a, &blend);
  }
  RecalculateJunction(j, 0);
  auto pick = [&](JunctionArm *a) { return AlongBearing(j->Location, r->InscribedCircleRadius() + 12e6, a->RotationAngle); };
  auto *first = static_cast<JunctionArm *>(j->JunctionArms.Head);
  sPoint p = pick(first);
  ASSERT_EQ(FindJunctionArmAtPoint(j, &p, false), first);

  // Slip lanes: the arm and its next exit arm are calculated afresh, the others keep their marks (bit
  // value 64, the one mark the calculation keeps).
  constexpr uint32_t kUntouched = 64u;
  for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) a->CalculationFlags |= kUntouched;
  JunctionArm *next = first->GetNextExitArm(r);
  ASSERT_NE(next, nullptr);
  before = j->HostData.UpdateCounter;
  EXPECT_EQ(JunctionProcessSimpleCommand(j, 5035, &p, 0), 1);
  EXPECT_TRUE(first->Flags & ARM_SlipLanes);
  EXPECT_GE(uint16_t(j->HostData.UpdateCounter - before), 1);
  for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a))
    EXPECT_EQ((a->CalculationFlags & kUntouched) != 0, a != first && a != next) << a->ArmIndex;
  EXPECT_EQ(JunctionProcessSimpleCommand(j, 5035, &p, 0), -1) << "it has slip lanes already";
  EXPECT_EQ(JunctionProcessSimpleCommand(j, 5036, &p, 0), 1);
  EXPECT_FALSE(first->Flags & ARM_SlipLanes);

  // Removing an arm on the final pick.
  EXPECT_EQ(JunctionProcessSimpleCommand(j, 5012, &p, 0), 1);
  EXPECT_EQ(CountJunctionArmList(j), 3u);
  EXPECT_EQ(j->CalculationState, 0u);
}

TEST_F(DesignCommandTest, TheOpenEditingDialogIsRefreshedAfterAFinalChange) {
  Junction *j = nullptr;
  ASSERT_EQ(CreateJunction(0, Key(1), &j, JUNCTION_Roundabout, nullptr), 1);
  const sPoint p{1e6, 2e6, 0.0};
  const struct {
    int32_t hostKind, open;
    bool dragging, refreshed;
  } cases[] = {{1, 1, false, true}, {5, 1, false, true}, {1, 0, false, false},
               {0, 1, false, false}, {6, 1, false, false}, {1, 1, true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.hostKind << " " << c.open << " " << c.dragging);
    Calls().clear();
    block()->HostKind = c.hostKind;
    SetJunctionEditingDialogOpen(c.open);
    j->HostData.EditedInDrag = j->HostData.Preview = c.dragging ? 1 : 0;
    EXPECT_EQ(JunctionProcessSimpleCommand(j, 5004, &p, 0), 1);
    EXPECT_EQ(Calls(), c.refreshed ? std::vector<std::string>{"EditJunction 1 -1 -1 0 1"} : std::vector<std::string>{});
  }
  SetJunctionEditingDialogOpen(0);
  j->HostData.EditedInDrag = j->HostData.Preview = 0;
}

}  // namespace
