// Finding, numbering and walking arms through the arm list and the ordered arm table, and the arm's
// lane and slip-lane accessors.
#include "tests/jtn/JunctionFixture.h"

namespace {

// Bearings of n arms spread round the circle.
std::vector<double> Spread(int32_t n) {
  // The bearings start at 0 and stop one step short of a full turn: n = 4 gives 0 and one, two and
  // three quarters of GEN_TWO_PI.
  std::vector<double> b;
  for (int32_t i = 0; i < n; ++i) b.push_back(GEN_TWO_PI * i / n);
  return b;
}

// Slots count from 0 while arm numbers start at 1. The pointer is read afresh from the table, so
// once a test has changed a slot this no longer gives the arm first placed there.
JunctionArm *Arm(JunctionRoundabout *r, int32_t slot) { return r->ArmTable[slot].Arm; }

}  // namespace

// The linked list, ArmTable and the surface construction's slots must name the same arms in the
// same order, numbered slot + 1; the extra entry at kJunctionArmSlots stays null.
TEST_F(JunctionTest, FactoryNumbersFillsAndRelinksTheTable) {
  RoundaboutPlan plan;
  plan.bearings = Spread(4);
  JunctionRoundabout *r = NewRoundabout(plan);
  EXPECT_EQ(CountJunctionArmList(r), 4u);
  EXPECT_EQ(GetArmCount(r), 4u);
  int32_t slot = 0;
  for (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head); arm; arm = NextRecord(arm), ++slot) {
    EXPECT_EQ(Arm(r, slot), arm);
    EXPECT_EQ(r->SurfaceConstruction.Arms[slot].Arm, arm);
    EXPECT_EQ(arm->ArmIndex, slot + 1);
  }
  EXPECT_EQ(r->ArmTable[kJunctionArmSlots].Arm, nullptr);
}

TEST_F(JunctionTest, RelinkFindsArmsByNumberAndForgetsStaleReferences) {
  RoundaboutPlan plan;
  plan.bearings = Spread(3);
  JunctionRoundabout *r = NewRoundabout(plan);
  JunctionArm *first = Arm(r, 0), *third = Arm(r, 2);
  // As after a copy: the slots name arms by number, their pointers are someone else's.
  JunctionArm stale{};
  for (int32_t s = 0; s < 3; ++s) r->ArmTable[s].Arm = r->SurfaceConstruction.Arms[s].Arm = &stale;
  std::swap(r->ArmTable[0].Index, r->ArmTable[2].Index);
  r->ArmTable[1].Index = 0;  // a slot without a number matches nothing
  // Each slot is resolved by its number to the arm that carries it. After the swap slot 0 holds 3
  // and slot 2 holds 1, so they trade arms, and slot 1 is cleared instead of keeping the stale
  // pointer.
  RelinkJunctionArmTable(r);
  EXPECT_EQ(Arm(r, 0), third);
  EXPECT_EQ(r->SurfaceConstruction.Arms[0].Arm, third);
  EXPECT_EQ(Arm(r, 1), nullptr);
  EXPECT_EQ(r->SurfaceConstruction.Arms[1].Arm, nullptr);
  EXPECT_EQ(Arm(r, 2), first);
  RelinkJunctionArmTable(nullptr);
}

TEST_F(JunctionTest, FindByIndexSkipsDeletedArmsInTableAndList) {
  RoundaboutPlan plan;
  plan.bearings = Spread(4);
  JunctionRoundabout *r = NewRoundabout(plan);
  // A second flag beside ARM_Deleted makes sure that the bit is tested, not the whole value.
  Arm(r, 1)->Flags |= ARM_Deleted | ARM_SlipLanes;
  for (bool useTable : {true, false}) {
    EXPECT_EQ(FindJunctionArmByIndex(r, 1, useTable), Arm(r, 0)) << useTable;
    EXPECT_EQ(FindJunctionArmByIndex(r, 2, useTable), nullptr) << useTable;  // only a deleted arm has it
    EXPECT_EQ(FindJunctionArmByIndex(r, 4, useTable), Arm(r, 3)) << useTable;
    EXPECT_EQ(FindJunctionArmByIndex(r, 17, useTable), nullptr) << useTable;
  }
  // A live twin of the deleted arm's number is found past it.
  Arm(r, 3)->ArmIndex = 2;
  EXPECT_EQ(FindJunctionArmByIndex(r, 2, false), Arm(r, 3));
  // The table walk stops at its first empty slot.
  r->ArmTable[2].Arm = nullptr;
  // Slot 3 still holds the live arm numbered 2, but it lies behind the empty slot 2, so the table
  // search does not reach what the list search has just found.
  EXPECT_EQ(FindJunctionArmByIndex(r, 2, true), nullptr);
  EXPECT_EQ(FindJunctionArmByIndex(nullptr, 1, true), nullptr);
}

TEST_F(JunctionTest, HighestAndFreeArmNumbers) {
  RoundaboutPlan plan;
  plan.bearings = Spread(3);
  JunctionRoundabout *r = NewRoundabout(plan);
  Arm(r, 2)->ArmIndex = r->ArmTable[2].Index = 4;  // arms 1, 2, 4
  int32_t count = 5;                                // the counter is added to
  EXPECT_EQ(GetHighestArmIndex(r, false, &count), 4);
  // The three arms are added to the 5 already there, so a caller wanting a plain count must start
  // from zero.
  EXPECT_EQ(count, 8);
  r->ArmTable[2].Index = 9;  // the table answers from its own numbers
  EXPECT_EQ(GetHighestArmIndex(r, true, nullptr), 9);
  int32_t free = -7;
  GetFreeArmIndex(r, &free);
  EXPECT_EQ(free, 3);
  // Only the arm's own number changes here, not its slot's, and 1 becomes the lowest free number,
  // so the search goes by the arms.
  Arm(r, 0)->ArmIndex = 40;  // numbers outside 1..16 are ignored
  GetFreeArmIndex(r, &free);
  EXPECT_EQ(free, 1);
  EXPECT_EQ(GetHighestArmIndex(nullptr, false, &count), 0);

  plan.bearings = Spread(16);
  JunctionRoundabout *full = NewRoundabout(plan);
  free = -7;
  GetFreeArmIndex(full, &free);
  // With all sixteen numbers taken the output is left untouched, so a caller has to preset a value
  // it can recognise as none free.
  EXPECT_EQ(free, -7);
  RoundaboutPlan none;
  count = 0;
  EXPECT_EQ(GetHighestArmIndex(NewRoundabout(none), true, &count), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(JunctionTest, ArmWithFlagsWalksTheTable) {
  RoundaboutPlan plan;
  plan.bearings = Spread(4);
  JunctionRoundabout *r = NewRoundabout(plan);
  Arm(r, 2)->Flags = ARM_PedestrianCrossing;
  Arm(r, 3)->Flags = ARM_PedestrianCrossing | ARM_SplitterIsland;
  r->ArmTable[1].Arm = nullptr;  // an empty slot is passed over
  JunctionArm *found = nullptr;
  // One matching flag is enough: this arm has the crossing but no rumble strips. The result is 1
  // or -1 rather than a slot, the output pointer may be null, and a mask of 0 matches no arm.
  EXPECT_EQ(FindJunctionArmWithFlags(r, ARM_PedestrianCrossing | ARM_RumbleStrips, &found), 1);
  EXPECT_EQ(found, Arm(r, 2));
  EXPECT_EQ(FindJunctionArmWithFlags(r, ARM_SplitterIsland, nullptr), 1);
  found = nullptr;
  EXPECT_EQ(FindJunctionArmWithFlags(r, ARM_SlipLanes, &found), -1);
  EXPECT_EQ(FindJunctionArmWithFlags(r, 0, &found), -1);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(FindJunctionArmWithFlags(nullptr, ARM_SlipLanes, &found), -1);
}

TEST_F(JunctionTest, OrderedWalksAreCyclic) {
  RoundaboutPlan plan;
  plan.bearings = Spread(4);
  JunctionRoundabout *r = NewRoundabout(plan);
  JunctionArm *a[4] = {Arm(r, 0), Arm(r, 1), Arm(r, 2), Arm(r, 3)};
  JunctionArm outside{};
  EXPECT_EQ(GetNextOrderedArm(r, a[1]), a[2]);
  EXPECT_EQ(GetNextOrderedArm(r, a[3]), a[0]);  // last used slot
  EXPECT_EQ(GetNextOrderedArm(r, &outside), a[0]);
  EXPECT_EQ(GetNextOrderedArm(r, nullptr), nullptr);

  // An arm carrying a flag of the walk's mask is skipped, the opposite of
  // FindJunctionArmWithFlags, whose mask selects. With slot 2 lacking an exit, the next arm after
  // slot 1 is slot 3. A mask of 0 skips nothing.
  a[2]->Flags = ARM_NoExit;
  EXPECT_EQ(GetNextArm(r, a[1], kArmExitWalkMask), a[3]);
  EXPECT_EQ(GetNextArm(r, a[3], kArmExitWalkMask), a[0]);
  EXPECT_EQ(GetPreviousArm(r, a[3], kArmExitWalkMask), a[1]);
  EXPECT_EQ(GetPreviousArm(r, a[0], 0), a[3]);
  EXPECT_EQ(GetFirstArm(r, 0), a[0]);
  a[0]->Flags = ARM_Deleted;
  EXPECT_EQ(GetFirstArm(r, ARM_Deleted), a[1]);
  // From outside the table the walks start at the ends.
  EXPECT_EQ(GetNextArm(r, &outside, ARM_Deleted), a[1]);
  EXPECT_EQ(GetPreviousArm(r, &outside, ARM_Deleted), a[3]);
  EXPECT_EQ(GetNextArm(r, nullptr, 0), nullptr);
}

TEST_F(JunctionTest, WalksReturnTheStartWhenNothingElseQualifies) {
  RoundaboutPlan plan;
  plan.bearings = Spread(3);
  JunctionRoundabout *r = NewRoundabout(plan);
  for (int32_t s = 0; s < 3; ++s) Arm(r, s)->Flags = ARM_Deleted;
  JunctionArm outside{};
  // With every arm ruled out, a walk returns its start, even though the start carries the masked
  // flag too, so callers must compare the result with the start or check its flags. A start
  // outside the table gives null instead.
  EXPECT_EQ(GetPreviousArm(r, Arm(r, 1), ARM_Deleted), Arm(r, 1));
  EXPECT_EQ(GetNextArm(r, Arm(r, 1), ARM_Deleted), Arm(r, 1));
  EXPECT_EQ(GetPreviousArm(r, &outside, ARM_Deleted), nullptr);
  EXPECT_EQ(GetNextArm(r, &outside, ARM_Deleted), nullptr);
  EXPECT_EQ(GetFirstArm(r, ARM_Deleted), nullptr);
  JunctionRoundabout *empty = NewRoundabout({});
  EXPECT_EQ(GetPreviousArm(empty, &outside, 0), nullptr);
  EXPECT_EQ(GetNextOrderedArm(empty, &outside), nullptr);
}

TEST_F(JunctionTest, ArmCountAndOrderIndexAcrossAGap) {
  RoundaboutPlan plan;
  plan.bearings = Spread(3);
  JunctionRoundabout *r = NewRoundabout(plan);
  JunctionArm *last = Arm(r, 2);
  r->ArmTable[5] = r->ArmTable[2];  // a gap in slots 2..4
  r->ArmTable[2] = JunctionArmSlot{};
  // Counting goes on past the gap, where FindJunctionArmByIndex stops at an empty slot.
  EXPECT_EQ(GetArmCount(r), 3u);
  EXPECT_EQ(last->JunctionArmOrderActualIndex(r), 5);
  EXPECT_EQ(last->ArmSurfaceConstruction(r), &r->SurfaceConstruction.Arms[5]);
  JunctionArm outside{};
  // 16 means that the arm is not in the table and must not be taken for its slot. A null
  // roundabout gives 0, which cannot be told from the first slot.
  EXPECT_EQ(outside.JunctionArmOrderActualIndex(r), 16);
  EXPECT_EQ(outside.ArmSurfaceConstruction(r), nullptr);
  EXPECT_EQ(outside.JunctionArmOrderActualIndex(nullptr), 0);
  EXPECT_EQ(GetArmCount(nullptr), 0u);
}

TEST_F(JunctionTest, SlipLanesDivertLanesButNeverBelowOne) {
  RoundaboutPlan plan;
  plan.bearings = Spread(3);
  JunctionRoundabout *r = NewRoundabout(plan);
  JunctionArm *arm = Arm(r, 1), *previous = Arm(r, 0);
  arm->SetApproachLanesValue(2);
  arm->SetEntryLanesValue(3);
  arm->EntryIntersect.AdditionalLanes = 1;
  const struct {
    bool slip;
    int32_t kind, entryNew, slipLanes, diverted, approach, entry;
  } cases[] = {
      {false, 1, 0, 0, 0, 2, 4},  // no slip lanes: kind ignored
      {true, 0, 0, 1, 1, 1, 3},   {true, 1, 0, 2, 2, 1, 2}, {true, 1, 1, 2, 1, 1, 3},
      {true, 1, 5, 2, 0, 2, 4},   // more new lanes than slip lanes: none diverted
      {true, 2, 0, 0, 0, 2, 4},   // kind 2: slip lanes, nothing diverted
  };
  // Diverted lanes are the slip lanes minus the new entry lanes, not below 0. They come off the 2
  // approach lanes and the 4 entry lanes, but at least 1 approach lane remains. For kind 1 without
  // new lanes, 2 are diverted: approach 2 - 2 is raised to 1, and entry 4 - 2 gives 2.
  for (const auto &c : cases) {
    arm->SetHasSlipLanes(c.slip);
    arm->ArmSlipLane.General.SlipLaneType = c.kind;
    arm->SetSlipLaneEntryNewLaneNumberValue(c.entryNew);
    EXPECT_EQ(arm->HasSlipLanes(), c.slip);
    EXPECT_EQ(arm->NumberOfSlipLanes(), c.slipLanes) << c.kind;
    EXPECT_EQ(arm->NumberOfEntryDivertedSlipLanes(), c.diverted) << c.kind << " " << c.entryNew;
    EXPECT_EQ(arm->EffectiveTotalApproachLanes(), c.approach) << c.kind << " " << c.entryNew;
    EXPECT_EQ(arm->EffectiveTotalEntryLanes(true), c.entry) << c.kind << " " << c.entryNew;
  }
  EXPECT_EQ(arm->TotalEntryLanes(false), 3);
  EXPECT_EQ(arm->TotalEntryLanes(true), 4);

  // The exit side counts the lanes diverted by the preceding arm that has an entry.
  arm->SetDepartLanesValue(2);
  arm->SetExitLanesValue(2);
  previous->SetHasSlipLanes(true);
  previous->ArmSlipLane.General.SlipLaneType = 1;
  previous->SetSlipLaneExitNewLaneNumberValue(1);
  // The preceding arm has 2 slip lanes of kind 1 and 1 new exit lane, so 1 lane is diverted, which
  // leaves 1 of the 2 depart lanes and 1 of the 2 exit lanes.
  EXPECT_EQ(arm->NumberOfExitDivertedSlipLanes(r), 1);
  EXPECT_EQ(arm->EffectiveTotalDepartLanes(r), 1);
  EXPECT_EQ(arm->EffectiveTotalExitLanes(r, false), 1);
  previous->Flags |= ARM_NoEntry;  // then the arm before it counts, which has none
  EXPECT_EQ(arm->NumberOfExitDivertedSlipLanes(r), 0);
  EXPECT_EQ(arm->EffectiveTotalDepartLanes(r), 2);
  EXPECT_EQ(arm->GetPrecedingEntryArm(r), Arm(r, 2));
}

TEST_F(JunctionTest, OptionBitsAndNeighbourArms) {
  RoundaboutPlan plan;
  plan.bearings = Spread(3);
  JunctionRoundabout *r = NewRoundabout(plan);
  JunctionArm *arm = Arm(r, 0);
  EXPECT_TRUE(arm->HasEntry());
  EXPECT_TRUE(arm->HasExit(r));
  arm->Flags = ARM_NoEntry | ARM_NoExit | ARM_SplitterIsland;
  EXPECT_FALSE(arm->HasEntry());
  EXPECT_FALSE(arm->HasExit(nullptr));
  arm->SetHasSlipLanes(true);
  EXPECT_EQ(arm->Flags, ARM_NoEntry | ARM_NoExit | ARM_SplitterIsland | ARM_SlipLanes);
  arm->SetHasSlipLanes(false);
  EXPECT_EQ(arm->Flags, ARM_NoEntry | ARM_NoExit | ARM_SplitterIsland);
  // A bit set beforehand shows that the setter changes 0x400 alone: 0x10 becomes 0x410 and returns
  // to 0x10.
  arm->Flags2 = 0x10;
  arm->SetSlipLaneMiddleCurveIsArcOnly(true);
  EXPECT_TRUE(arm->SlipLaneMiddleCurveIsArcOnly());
  EXPECT_EQ(arm->Flags2, 0x410u);
  arm->SetSlipLaneMiddleCurveIsArcOnly(false);
  EXPECT_EQ(arm->Flags2, 0x10u);

  *Arm(r, 1)->ExitLanesValuePtr() = 7;
  EXPECT_EQ(Arm(r, 1)->ExitLanesValue(), 7);
  Arm(r, 1)->Flags = ARM_NoExit;
  // Slot 1 has no exit now, so the walk from slot 0 passes on to slot 2. Its entry is untouched,
  // so it still counts as the entry arm before slot 2.
  EXPECT_EQ(Arm(r, 0)->GetNextExitArm(r), Arm(r, 2));
  EXPECT_EQ(Arm(r, 2)->GetPrecedingEntryArm(r), Arm(r, 1));
  EXPECT_EQ(Arm(r, 2)->GetNextExitArm(nullptr), nullptr);
}
