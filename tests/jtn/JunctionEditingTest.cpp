// Junctions and arms: creation with the standard's values, deep copies that survive their source (the
// address sanitizer watches every read after the source is freed), freeing, arm naming and defaults,
// adding arms (refusals, snapped blend points, extended alignments), removing, comparing alignments,
// cutting a drawn line into alignments at several rotations, scales and far from the origin, and layer
// names. Junctions are made in the fixture's drawing, whose drawing-unit factor is metres (1 m = 1).
#include "tests/jtn/StandardsFixture.h"

#include "HOST/VRX/OE_Dimensions.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_DWGENTS.h"

#include <cmath>
#include <tuple>

namespace {

// Receives two of the host's calls, so a test can check what was sent instead of a visible effect.
// The members are static because a slot holds a plain function address with no object behind it.
// The vectors therefore outlive a single test and have to be emptied before each one.
struct ArmChangeRecorder {
  static std::vector<std::tuple<Junction *, JunctionArm *, int32_t>> &Calls() {
    static std::vector<std::tuple<Junction *, JunctionArm *, int32_t>> calls;
    return calls;
  }
  // Stores the two pointers without following them, so a test can compare identities even when the
  // arm may have been released since. The 1 returned is the success value used by the functions
  // under test.
  static int32_t Send(Junction *j, JunctionArm *a, int32_t change) {
    Calls().emplace_back(j, a, change);
    return 1;
  }
  static std::vector<int32_t> &ResourceTexts() {
    static std::vector<int32_t> ids;
    return ids;
  }
  // Keeps the resource number and drops the four insert texts, so a test can tell which message
  // was raised but not how it was filled in.
  static int32_t ShowResource(int32_t id, const char16_t *, const char16_t *, const char16_t *, const char16_t *) {
    ResourceTexts().push_back(id);
    return 1;
  }
};

}  // namespace

class JunctionEditingTest : public StandardsTest {
 protected:
  // The base fixture is set up before anything here touches block(). The recorders are cleared
  // next, because their static vectors still hold what an earlier test in the same process left.
  void SetUp() override {
    StandardsTest::SetUp();
    ArmChangeRecorder::Calls().clear();
    ArmChangeRecorder::ResourceTexts().clear();
    // The cast to void * removes the signature, so the compiler can't check that Send and
    // ShowResource match what the callers of these slots expect. A change to a slot's parameters
    // has to be repeated by hand in the recorder.
    GVSlot(block(), SLOT_SendJunctionArmChange) = reinterpret_cast<void *>(&ArmChangeRecorder::Send);
    GVSlot(block(), SLOT_DisplayCADResourceIDText) = reinterpret_cast<void *>(&ArmChangeRecorder::ShowResource);
    // The dimension slots get working functions rather than recorders, since the cloning test
    // creates a dimension and then looks for it in the copy.
    GVSlot(block(), SLOT_SetDimension) = reinterpret_cast<void *>(&_impSetDimension);
    GVSlot(block(), SLOT_ClearDimension) = reinterpret_cast<void *>(&_impClearDimension);
    GVSlot(block(), SLOT_SetDimensionArray) = reinterpret_cast<void *>(&_impSetDimensionArray);
    GVSlot(block(), SLOT_ClearDimensionArray) = reinterpret_cast<void *>(&_impClearDimensionArray);
    GVSlot(block(), SLOT_CloneDimensionArray) = reinterpret_cast<void *>(&_impCloneDimensionArray);
  }

  // The result 1 doesn't prove that a junction was made: an unsupported type also gives 1 and
  // leaves the pointer null. Callers that need the junction therefore assert on the pointer
  // itself.
  Junction *NewJunction(int32_t type = JUNCTION_Roundabout, JunctionStandard *standard = nullptr) {
    Junction *j = nullptr;
    EXPECT_EQ(CreateJunction(0, Key(1), &j, type, standard), 1);
    return j;
  }
  static JunctionRoundabout *R(Junction *j) { return static_cast<JunctionRoundabout *>(j); }
  // Converts metres to drawing units by way of database units, a million to the metre. With a
  // factor of 1e-6, 5 m gives 5; with 1e-3 it gives 5000. The factor is read on each call, so a
  // test that changes it must do so before computing any length or location.
  static double M(const Junction *j, double metres) { return metres * 1e6 * j->HostData.DBUnitToDwgDistanceFactor; }
  // The bearing is in radians, counterclockwise from the x axis. A negative distance lands on the
  // opposite side of c, which the tests use for points beyond the centre.
  static sPoint Along(const sPoint &c, double d, double bearing) {
    return sPoint{c.x + d * std::cos(bearing), c.y + d * std::sin(bearing), 0.0};
  }
  // A straight alignment on the bearing from far out (from metres) to near the centre (to metres).
  static sPLine Radial(const Junction *j, double bearing, double from, double to) {
    // The far point is added first, so with from greater than to the line runs inwards. The caller
    // owns the vertices and has to call Drop on the returned line.
    sPLine line;
    const sPoint a = Along(j->Location, M(j, from), bearing), b = Along(j->Location, M(j, to), bearing);
    line.Add(&a, 0.0, 0, 0, nullptr);
    line.Add(&b, 0.0, 0, 0, nullptr);
    return line;
  }
  // A new arm added with a radial alignment; the arm, or null when refused.
  JunctionArm *AddRadialArm(Junction *j, double bearing, const sPoint *pick = nullptr, uint8_t recalculate = 0) {
    // Creating an arm doesn't put it in the junction; only AddJunctionArm does. That is why a
    // refused arm still belongs to this helper and is deleted below.
    JunctionArm *arm = nullptr;
    EXPECT_EQ(CreateJunctionArm(j, &arm, nullptr, nullptr), 1);
    sPLine line = Radial(j, bearing, 300.0, 10.0);
    const int32_t result = AddJunctionArm(j, arm, recalculate, pick, &line, 0);
    // The line is dropped whether or not the arm was accepted. Tests read the arm's alignment
    // afterwards, so AddJunctionArm has to copy the vertices rather than keep a reference to them.
    line.Drop();
    if (result == 1) return arm;
    DeleteJunctionArm(&arm);
    return nullptr;
  }
  static bool Shown(const std::u16string &text) {
    // Matches whole lines exactly, against everything recorded since the last clear. A test that
    // expects the same message again must clear the lines first, or an old one would satisfy it.
    for (const std::u16string &line : RecordedHostText::Lines())
      if (line == text) return true;
    return false;
  }
};

// ---- Creation ------------------------------------------------------------------------------------------

TEST_F(JunctionEditingTest, NewRoundaboutIsNamedAndGetsItsDefaults) {
  // Seven are made so that the ID and the number in the title are clearly counted up, and not a
  // constant that happens to be 1.
  Junction *seventh = nullptr;
  for (int i = 0; i < 7; ++i) seventh = NewJunction();
  ASSERT_NE(seventh, nullptr);
  EXPECT_EQ(seventh->HostData.ID, 7);
  EXPECT_EQ(Str(seventh->HostData.Title), u"Roundabout 7");
  EXPECT_EQ(seventh->Flags, 0x16800u);
  EXPECT_EQ(seventh->Flags2, 80u);
  EXPECT_EQ(R(seventh)->ArcadyFlags, 0xF00u);
  EXPECT_EQ(seventh->HUDData.Flags, 0xF3FFE05u);
  EXPECT_EQ(seventh->HUDData.Flags2, 67u);
  EXPECT_EQ(seventh->HUDData.Flags3, 80u);
  EXPECT_EQ(seventh->HUDData.Display.HudFlags, 0x2u);
  EXPECT_EQ(seventh->HUDData.Display.DisplayFlags, 0x20u);
  // CellArray points into the same record. A bytewise copy of the display would leave it pointing
  // at the cells of the source, which the cloning test checks for.
  EXPECT_EQ(seventh->HUDData.Display.CellArray, seventh->HUDData.Display.Cells);
  EXPECT_EQ(seventh->Linage.Flags, 4u);
  EXPECT_EQ(seventh->Header.Owner, drawing_);

  Junction *crossing = NewJunction(JUNCTION_Intersection);
  ASSERT_NE(crossing, nullptr);
  EXPECT_EQ(Str(crossing->HostData.Title), u"Roundabout 1") << "intersections are numbered apart, named alike";
  EXPECT_EQ(crossing->Flags, 0u);
  EXPECT_EQ(crossing->HUDData.Flags, 0u);
  EXPECT_EQ(crossing->Linage.Flags, 4u);

  // A type that can't be created is not reported as an error: the call returns 1 and the pointer
  // stays null.
  Junction *none = nullptr;
  EXPECT_EQ(CreateJunction(0, Key(1), &none, 22, nullptr), 1);
  EXPECT_EQ(none, nullptr);
  // A pointer that already holds a junction is left as it is, so nothing is leaked or replaced.
  // Passing no pointer at all also returns 1, whereas CreateJunctionArm answers -1 to that.
  Junction *held = seventh;
  EXPECT_EQ(CreateJunction(0, Key(1), &held, JUNCTION_Roundabout, nullptr), 1);
  EXPECT_EQ(held, seventh);
  EXPECT_EQ(CreateJunction(0, Key(1), nullptr, JUNCTION_Roundabout, nullptr), 1);
}

TEST_F(JunctionEditingTest, StandardValuesScaleByKind) {
  JunctionStandard *s = NewRoundaboutStandard(Pool());
  ASSERT_NE(s, nullptr);
  RoundaboutDesignStandard &d = s->Roundabout;
  // The last number is the default and the one before it the maximum, as the lane count below
  // shows with a maximum of 4 and a default of 2. Lengths are stored in millionths of a metre, so
  // 30000000 becomes 30.0 at a factor of 1e-6.
  d.Island.CentreIslandDiameter = {DSV_Default, 0, 0, 30000000};
  d.Island.CirculatoryLanes = {DSV_Default | DSV_Max, 0, 4, 2};
  // The ratios are stored as thousandths of a percent: 10000 is 10 % and arrives as 0.1, 2500 as
  // 0.025 and 50000 as 0.5. The drawing-unit factor plays no part in them. The value 3 for
  // NinthValue is a plain choice and arrives unscaled.
  d.VehiclePaths.EntryTurnRadius = {DSV_Default, 0, 0, 10000};
  d.SurfaceLevels.OverallCrossfall = {DSV_Default, 0, 0, 2500};
  d.FastestLine.NinthValue = {DSV_Default, 0, 0, 3};
  d.CrownLines.PrimaryOffset = {DSV_Default, 0, 0, 50000};
  AddVehicle(s, u"Bus", 2550000)->TypeID = 12;

  Junction *j = NewJunction();
  j->HostData.DBUnitToDwgDistanceFactor = 1e-6;
  JunctionRoundabout *r = R(j);
  // Every entry starts at a value no default would produce, so the entries still at 7.0 afterwards
  // are known to have been skipped. The secondary fraction is preset to 0.25 for the same reason.
  for (int i = 0; i < kJunctionWarningPercentages; ++i) r->RadiusWarningPercentage[i] = 7.0;
  r->CrownLines.Secondary.Fraction = 0.25;
  // A vehicle of the user's own (without bit value 2) and one from an earlier standard.
  JunctionDesignVehicle *own = static_cast<JunctionDesignVehicle *>(
      ALLOCATE_RECORD(STRUCTID_JunctionDesignVehicle, int32_t(sizeof(JunctionDesignVehicle))));
  own->Flags = 0x1;
  AddToLList(own, &j->DesignVehicles.Vehicles);
  auto *old = static_cast<JunctionDesignVehicle *>(
      ALLOCATE_RECORD(STRUCTID_JunctionDesignVehicle, int32_t(sizeof(JunctionDesignVehicle))));
  old->Flags = 0x3;
  AddToLList(old, &j->DesignVehicles.Vehicles);

  // The standard is attached first. AddJunctionDesignVehicles further down takes no standard
  // argument, so it depends on the one the junction already has.
  ASSERT_EQ(SetJunctionStandard(j, s), 1);
  EXPECT_EQ(SetJunctionStandardDefaults(j, s, drawing_), 1);
  EXPECT_DOUBLE_EQ(r->CentreIslandDiameter, 30.0);
  EXPECT_EQ(r->CirculatoryLanes, 2) << "counts are not scaled";
  EXPECT_DOUBLE_EQ(r->RadiusWarningPercentage[1], 0.1);
  for (int i : {0, 6, 7, 8}) EXPECT_EQ(r->RadiusWarningPercentage[i], 7.0) << i;
  EXPECT_DOUBLE_EQ(r->SurfaceConstruction.Crossfall, 0.025);
  EXPECT_EQ(r->VehiclePathSettings.CalculationType, 3);
  EXPECT_DOUBLE_EQ(r->CrownLines.Primary.Fraction, 0.5);
  EXPECT_EQ(r->CrownLines.Secondary.Fraction, 0.25) << "a fraction without a default stays";
  EXPECT_TRUE(r->Flags2 & 0x20000000u) << "a new standard has the lane-turn-arrow design";
  // With all five turn-arrow values stripped of their default bit, applying the standard again has
  // to clear the flag, not merely leave it unset. The test doesn't establish what happens when
  // only some of them are missing.
  d.LaneTurnArrows.OffsetFromIntersect.ValueBits = 0;
  d.LaneTurnArrows.DistanceBeforeCrossWalk.ValueBits = 0;
  d.LaneTurnArrows.DistanceAfterCrossWalk.ValueBits = 0;
  d.LaneTurnArrows.Length.ValueBits = 0;
  d.LaneTurnArrows.Width.ValueBits = 0;
  SetJunctionStandardDefaults(j, s, drawing_);
  EXPECT_FALSE(r->Flags2 & 0x20000000u);

  // The list held own (flags 1) and old (flags 3). The vehicle with bit value 2 is removed and the
  // standard's bus is appended, which leaves two again. The bus width of 2550000 becomes 2.55.
  EXPECT_EQ(AddJunctionDesignVehicles(j, 1, 0), 1);
  ASSERT_EQ(CountLListElements(&j->DesignVehicles.Vehicles), 2);
  EXPECT_EQ(j->DesignVehicles.Vehicles.Head, own) << "the user's vehicle stays";
  auto *bus = static_cast<JunctionDesignVehicle *>(j->DesignVehicles.Vehicles.Tail);
  EXPECT_EQ(Str(bus->Name), u"Bus");
  EXPECT_DOUBLE_EQ(bus->OverallWidth, 2.55);
  EXPECT_EQ(bus->TypeID, 12);
  EXPECT_EQ(bus->Flags, 3u);
  EXPECT_TRUE(j->Flags & 0x20000u);
  EXPECT_EQ(AddJunctionDesignVehicles(nullptr, 1, 1), -1);
}

TEST_F(JunctionEditingTest, DefaultRowsNameValuesOfTheDesignBlock) {
  JunctionStandard *s = NewRoundaboutStandard(Pool());
  ASSERT_NE(s, nullptr);
  int32_t fieldCount = 0;
  const RoundaboutDesignField *fields = RoundaboutDesignFields(&fieldCount);
  // Turns the address a row returns into a byte offset from the start of the standard, then looks
  // for a field at that same offset. The kind test leaves out plain integers and the kinds after
  // DFK_DefaultOnly, which aren't held as a DesignStandardsValue with a default.
  auto stored = [&](const DesignStandardsValue *v) {
    const uint32_t offset = uint32_t(reinterpret_cast<const char *>(v) - reinterpret_cast<const char *>(s));
    for (int32_t i = 0; i < fieldCount; ++i)
      if (fields[i].Offset == offset && fields[i].Kind <= DFK_DefaultOnly && fields[i].Kind != DFK_Int32) return true;
    return false;
  };
  const StandardDefaultRow *rows = nullptr;
  const int32_t n = JunctionStandardDefaultRows(&rows);
  // The check runs one way: a row must name a real value of the design block, but a field without
  // a row goes unnoticed. Rows are matched by address, so a row pointing at the wrong but valid
  // field would pass as well.
  for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(stored(rows[i].Value(s))) << "junction row " << i;
  std::vector<StandardDefaultRow> armRows;
  JunctionArmStandardDefaultRows(s, &armRows);
  for (size_t i = 0; i < armRows.size(); ++i) EXPECT_TRUE(stored(armRows[i].Value(s))) << "arm row " << i;
}

// ---- Cloning and freeing -------------------------------------------------------------------------------

TEST_F(JunctionEditingTest, CloneSurvivesItsSourceAndPointsAtItsOwnArms) {
  Junction *source = NewJunction();
  JunctionArm *a1 = AddRadialArm(source, 0.0);
  JunctionArm *a2 = AddRadialArm(source, GEN_PI);
  ASSERT_TRUE(a1 && a2);
  // A table entry stores the arm's index, and RelinkJunctionArmTable turns the indexes into arm
  // pointers. Both indexes have to be in place before the relink.
  source->ArmTable[0].Index = a1->ArmIndex;
  source->ArmTable[1].Index = a2->ArmIndex;
  RelinkJunctionArmTable(source);
  const sPoint p{1, 2, 3}, q{4, 5, 6};
  // The lines are picked from different nested blocks of the arm and the junction, because each of
  // them owns vertices that need their own deep copy. The first vertex carries z = 3 and bulge
  // 0.5, so losing either in the copy would show.
  for (sPLine *l : {&a1->CalculatedEntry.YieldLine, &a1->SplitterIsland.KerbLine0,
                    &a1->EntryRumbleStrip.StripeAlignment[3], &a1->UserDefinedElevations,
                    &a1->CalculatedExit.Lane[2].LaneMarkingLine, &source->FastestLine[0].Path,
                    &source->CalculationLines[5], &source->SurfaceConstruction.Arms[1].ArmConstructionInnerLine}) {
    l->Add(&p, 0.5, 0, 0, nullptr);
    l->Add(&q, 0.0, 0, 0, nullptr);
  }
  // These two point into the source's own yield line. Copied as they are, they would dangle once
  // the source is gone, so the clone is expected to hold null for both.
  a1->SplitterIsland.ArcGroups[0].LineA = &a1->CalculatedEntry.YieldLine;
  a1->EntryIntersect.IslandVertex = a1->CalculatedEntry.YieldLine.GetFirstVertex();
  CopyTosChar(SCHAR_TAG, &a1->Description, u"north");
  CopyTosChar(SCHAR_TAG, &a1->HUD.Cells[3].Text, u"RFC");
  CopyTosChar(SCHAR_TAG, &source->HUDData.Display.Cells[7].Text, u"ICD");
  DwgEntityPLine *conflict = NewUnlinkedPolylineRecord();
  conflict->PLine.Add(&p, 0.0, 0, 0, nullptr);
  AddToLList(conflict, &source->VehicleConflictPathList);
  ASSERT_EQ(SetJunctionDimension(source, 2, &p, &q, 5.0, u"%.1f", 0), 1);
  auto *vehicle = static_cast<JunctionDesignVehicle *>(
      ALLOCATE_RECORD(STRUCTID_JunctionDesignVehicle, int32_t(sizeof(JunctionDesignVehicle))));
  vehicle->Flags = 3;
  vehicle->TypeID = 9;
  CopyTosChar(SCHAR_TAG, &vehicle->Name, u"Coach");
  AddToLList(vehicle, &source->DesignVehicles.Vehicles);

  Junction *target = NewJunction();
  ASSERT_EQ(CloneJunction(target, source, nullptr, nullptr, 1), 1);
  EXPECT_EQ(target->HostData.Settings, drawing_);
  // DropJunction sets the pointer it is given to null, so a second variable is passed. From here
  // on source, a1 and a2 refer to freed memory and must not be read; the checks below go through
  // target alone.
  Junction *gone = source;
  ASSERT_EQ(DropJunction(&gone), 1);

  ASSERT_EQ(CountJunctionArmList(target), 2u);
  // The clone keeps the order of the arm list, so its head is the copy of a1. The name Arm 1
  // further down confirms it.
  auto *t1 = static_cast<JunctionArm *>(target->JunctionArms.Head);
  EXPECT_EQ(t1->Header.Owner, target);
  // Pointers that stay inside the junction must be redirected to the copies: both arm tables to
  // the new arm, and the arm's path settings to those of the target.
  EXPECT_EQ(target->ArmTable[0].Arm, t1);
  EXPECT_EQ(target->SurfaceConstruction.Arms[0].Arm, t1);
  EXPECT_EQ(t1->VehiclePathSettings, &target->VehiclePathSettings);
  EXPECT_EQ(t1->SplitterIsland.ArcGroups[0].LineA, nullptr);
  EXPECT_EQ(t1->EntryIntersect.IslandVertex, nullptr);
  for (sPLine *l : {&t1->CalculatedEntry.YieldLine, &t1->SplitterIsland.KerbLine0, &t1->EntryRumbleStrip.StripeAlignment[3],
                    &t1->UserDefinedElevations, &t1->CalculatedExit.Lane[2].LaneMarkingLine, &target->FastestLine[0].Path,
                    &target->CalculationLines[5], &target->SurfaceConstruction.Arms[1].ArmConstructionInnerLine}) {
    // The count is asserted before the first vertex is read, since a line that was not copied
    // would have no vertex to look at.
    ASSERT_EQ(l->Vertexes(), 2);
    EXPECT_EQ(l->GetFirstVertex()->Point.z, 3.0);
    EXPECT_EQ(l->GetFirstVertex()->Bulge, 0.5);
  }
  // Two vertices from the radial line plus the two extensions gained when the arm was added.
  // Cloning copies them and must not extend the alignment a second time.
  EXPECT_EQ(t1->Alignment.Vertexes(), 4);
  EXPECT_EQ(Str(t1->Name), u"Arm 1");
  EXPECT_EQ(Str(t1->Description), u"north");
  EXPECT_EQ(Str(t1->HUD.Cells[3].Text), u"RFC");
  EXPECT_EQ(t1->HUD.CellArray, t1->HUD.Cells);
  EXPECT_EQ(Str(target->HUDData.Display.Cells[7].Text), u"ICD");
  ASSERT_EQ(CountLListElements(&target->VehicleConflictPathList), 1);
  EXPECT_EQ(static_cast<DwgEntityPLine *>(target->VehicleConflictPathList.Head)->PLine.GetFirstVertex()->Point.z, 3.0);
  EXPECT_EQ(target->Dimensions[0].Type, DIMENSION_Linear);
  auto *copied = static_cast<JunctionDesignVehicle *>(target->DesignVehicles.Vehicles.Head);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(Str(copied->Name), u"Coach");
  EXPECT_EQ(copied->Flags, 3u) << "the undo copy keeps the from-standard bits";
  EXPECT_EQ(copied->TypeID, 9);
}

TEST_F(JunctionEditingTest, CloneRefusesAnotherTypeAndDropKeepsOnlyTheRecord) {
  Junction *roundabout = NewJunction();
  Junction *crossing = NewJunction(JUNCTION_Intersection);
  // The types are compared before anything is released or copied, so the refused target still has
  // its own title and type.
  EXPECT_EQ(CloneJunction(crossing, roundabout, nullptr, nullptr, 0), -1);
  EXPECT_EQ(Str(crossing->HostData.Title), u"Roundabout 1");
  EXPECT_EQ(crossing->Type, JUNCTION_Intersection);
  EXPECT_EQ(CloneJunction(nullptr, roundabout, nullptr, nullptr, 0), -1);

  ASSERT_NE(AddRadialArm(roundabout, 1.0), nullptr);
  // Of 0xC03 only the bits in 0xC00 are expected to survive: 0xC03 without 0x3 is 0xC00. The two
  // kept bits belong to the record rather than to the junction's data.
  roundabout->HUDData.Display.HudFlags = 0xC03;
  roundabout->OuterRadius = 5.0;
  // The contents are freed and reset but the record stays allocated, so it can still be read
  // below. An ID of -99 marks it as emptied, and Rows goes back to 10 instead of zero.
  EXPECT_EQ(DropJunctionData(roundabout), 1);
  EXPECT_EQ(roundabout->HostData.ID, -99);
  EXPECT_EQ(roundabout->HUDData.Display.HudFlags, 0xC00u);
  EXPECT_EQ(roundabout->HUDData.Display.Rows, 10);
  EXPECT_EQ(roundabout->JunctionArms.Head, nullptr);
  EXPECT_EQ(roundabout->OuterRadius, 0.0);
  EXPECT_EQ(DropJunctionData(nullptr), -1);
}

TEST_F(JunctionEditingTest, DropClearsTheWrappingLinkOnlyWhileItNamesTheJunction) {
  // First the wrapper names the junction and its link must be cleared. Then it names something
  // else, and that link must survive the drop.
  for (bool stillNamed : {true, false}) {
    Junction *j = NewJunction();
    auto *wrapper = static_cast<DwgExternalEntity *>(
        ALLOCATE_RECORD(STRUCTID_DwgEntityOstraneJunction, int32_t(sizeof(DwgExternalEntity))));
    // Only the address of this integer matters: it is a non-null pointer that differs from the
    // junction.
    int other = 0;
    wrapper->MelbrinCadEntity = stillNamed ? static_cast<void *>(j) : &other;
    j->HostData.WrappingEntity = wrapper;
    EXPECT_EQ(DropJunction(&j), 1);
    EXPECT_EQ(j, nullptr);
    EXPECT_EQ(wrapper->MelbrinCadEntity, stillNamed ? nullptr : static_cast<void *>(&other)) << stillNamed;
    // Dropping the junction clears the link but doesn't free the wrapper, so the test releases it.
    RELEASE_RECORD(wrapper);
  }
  Junction *none = nullptr;
  EXPECT_EQ(DropJunction(&none), -1);
  EXPECT_EQ(DropJunction(nullptr), -1);
}

// ---- Arms ----------------------------------------------------------------------------------------------

TEST_F(JunctionEditingTest, ArmNamesSkipTakenOnesIgnoringCase) {
  Junction *j = NewJunction();
  // Both arms are created while the list is still empty and linked only afterwards. A new name is
  // compared with the arms in the list, so an arm that was created but not added reserves nothing.
  JunctionArm *one = nullptr, *three = nullptr;
  CreateJunctionArm(j, &one, nullptr, nullptr);
  CreateJunctionArm(j, &three, nullptr, nullptr);
  CopyTosChar(SCHAR_TAG, &three->Name, u"ARM 3");
  AddToLList(one, &j->JunctionArms);
  AddToLList(three, &j->JunctionArms);
  JunctionArm *arm = nullptr;
  ASSERT_EQ(CreateJunctionArm(j, &arm, nullptr, nullptr), 1);
  // Numbers are tried from the lowest up. Arm 1 is taken by the linked arm, so the next one is
  // used.
  EXPECT_EQ(Str(arm->Name), u"Arm 2");
  EXPECT_FALSE(Str(arm->GUID).empty());
  DeleteJunctionArm(&arm);
  // The suffix is part of the name that gets compared. Arm 1 - N differs from Arm 1, so number 1
  // is free again.
  ASSERT_EQ(CreateJunctionArm(j, &arm, nullptr, u"N"), 1);
  EXPECT_EQ(Str(arm->Name), u"Arm 1 - N") << "suffixed candidates are compared";
  DeleteJunctionArm(&arm);
  EXPECT_EQ(CreateJunctionArm(j, nullptr, nullptr, nullptr), -1);
}

// The junction has no standard of its own, so the values come from the code. Lengths are compared
// through M, which ties them to the drawing-unit factor.
TEST_F(JunctionEditingTest, NewArmTakesTheBuiltInValues) {
  Junction *j = NewJunction();
  JunctionArm *arm = nullptr;
  ASSERT_EQ(CreateJunctionArm(j, &arm, nullptr, nullptr), 1);
  EXPECT_EQ(arm->EntryLaneWidth, M(j, 3.5));
  EXPECT_EQ(arm->ExitLaneWidth, M(j, 3.5));
  EXPECT_EQ(arm->EntryIslandRadius, M(j, 50));
  EXPECT_EQ(arm->ExitLineRadius, M(j, 60));
  EXPECT_EQ(arm->DeviationPointOffset, M(j, 0.5));
  EXPECT_EQ(arm->RoadApproachLaneWidth, M(j, 3));
  EXPECT_EQ(arm->EntryExitRadius, M(j, 10));
  EXPECT_EQ(arm->CurbWidth, 300.0);
  EXPECT_EQ(arm->SplitterIsland.Flags, 108u);
  EXPECT_EQ(arm->SplitterIsland.ICDArc.InnerOffset, M(j, 0.5));
  EXPECT_EQ(arm->SplitterIsland.ArcGroups[1].FilletRadius, M(j, 0.2));
  EXPECT_EQ(arm->SplitterIsland.ArcGroups[3].FilletRadius, 0.0);
  EXPECT_EQ(arm->EntryCrossing.MarkingWidth, M(j, 0.15));
  EXPECT_EQ(arm->Flags & 0x10100000u, 0x10100000u);
  EXPECT_TRUE(arm->Flags2 & 16u);
  EXPECT_EQ(arm->ConflictMethod, 1);
  EXPECT_EQ(arm->ArmNameIndex, -1);
  EXPECT_EQ(arm->EntryLanes, 1);
  // The arm borrows the junction's settings instead of holding a copy. That is why a cloned arm
  // has to be pointed at the settings of its new junction.
  EXPECT_EQ(arm->VehiclePathSettings, &j->VehiclePathSettings);
  EXPECT_EQ(arm->HUD.HudFlags & 0x2u, 0x2u);
  EXPECT_EQ(arm->HUD.DisplayFlags & 0x20u, 0x20u);
  EXPECT_EQ(arm->LaneTurnArrows.OffsetFromIntersect, M(j, 50));
  EXPECT_EQ(arm->LaneTurnArrows.Width, M(j, 1));
  DeleteJunctionArm(&arm);
}

TEST_F(JunctionEditingTest, BuiltInTurnArrowsByEntryLanes) {
  const struct {
    int32_t lanes;
    uint8_t kinds[5];
  } cases[] = {{0, {6, 0, 0, 0, 0}}, {1, {6, 6, 6, 6, 6}}, {2, {3, 4, 4, 4, 4}},
               {3, {1, 0, 2, 2, 2}}, {4, {1, 0, 0, 2, 2}}, {5, {1, 1, 0, 2, 2}}, {9, {1, 1, 0, 2, 2}}};
  for (const auto &c : cases) {
    // Zeroed before each case, so an arrow the function doesn't set reads as 0 and not as what the
    // previous case left.
    JunctionArmLaneTurnArrows arrows{};
    SetDefaultJunctionArmLaneTurnArrows(&arrows, c.lanes, 2.0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(arrows.ArrowType[i], c.kinds[i]) << c.lanes << " lanes, arrow " << i;
    // The lengths don't depend on the lane count, only on the last argument, which multiplies a
    // value in millimetres. An offset of 50 m is 50000, times 2.0 gives 100000, and a width of 1 m
    // gives 2000.
    EXPECT_EQ(arrows.OffsetFromIntersect, 100000.0);
    EXPECT_EQ(arrows.DistanceBeforeCrossWalk, 50000.0);
    EXPECT_EQ(arrows.DistanceAfterCrossWalk, 10000.0);
    EXPECT_EQ(arrows.Length, 7000.0);
    EXPECT_EQ(arrows.Width, 2000.0);
  }
}

TEST_F(JunctionEditingTest, StandardOptionsAndMultiLaneWidths) {
  JunctionStandard *s = NewRoundaboutStandard(Pool());
  ASSERT_NE(s, nullptr);
  s->Roundabout.Arm.EntryLanes = {DSV_Default, 0, 0, 2};
  s->Roundabout.Arm.EntryLaneWidth = {DSV_Default, 0, 0, 3000000};
  s->Roundabout.Arm.EntryMultiLaneWidth = {DSV_Default, 0, 0, 3250000};
  s->Roundabout.Arm.EntrySpeedLimit = {DSV_Default, 0, 0, 13000000};
  // Angles are stored in thousandths of a degree: 30000 is 30 degrees, which the arm holds as pi /
  // 6 radians.
  s->Roundabout.Crossing[0].Angle = {DSV_Default, 0, 0, 30000};
  Junction *j = NewJunction(JUNCTION_Roundabout, s);
  ASSERT_EQ(j->Standard, s);
  // Each option bit alone lands on its own arm bit.
  const struct {
    int bit;
    uint32_t flags, flags2;
  } table[] = {{0, 0x1000, 0},  {10, 0x2000, 0},    {1, 0x4000, 0},     {2, 0x8000, 0},   {3, 0x10000, 0},
               {11, 0x20000, 0}, {12, 0x40000, 0},  {13, 0x80000, 0},   {4, 0x1000000, 0}, {14, 0x2000000, 0},
               {21, 0x4, 0},     {20, 0x8, 0},      {22, 0x40, 0},      {23, 0x80, 0},    {24, 0, 0x2},
               {28, 0, 0x40},    {29, 0, 0x100},    {30, 0, 0x400},     {27, 0, 0}};
  // A new arm also carries bits that don't come from the options. The masks cut the comparison
  // down to the bits the table covers, so that an option setting a second one of these by mistake
  // is caught.
  const uint32_t allFlags = 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x1000000 |
                            0x2000000 | 0x4 | 0x8 | 0x40 | 0x80;
  const uint32_t allFlags2 = 0x2 | 0x40 | 0x100 | 0x400 | 0x80;
  for (const auto &t : table) {
    // The options are read when an arm is created, so they are changed before each creation.
    // Setting a single bit at a time shows that no two options have been swapped.
    s->Options = 1u << t.bit;
    JunctionArm *arm = nullptr;
    ASSERT_EQ(CreateJunctionArm(j, &arm, nullptr, nullptr), 1);
    EXPECT_EQ(arm->Flags & allFlags, t.flags) << "option bit " << t.bit;
    // Bit 27 clear gives Flags2 128.
    EXPECT_EQ(arm->Flags2 & allFlags2, t.flags2 | (t.bit == 27 ? 0u : 0x80u)) << "option bit " << t.bit;
    DeleteJunctionArm(&arm);
  }
  // The options still hold bit 27 alone from the last row of the table. The values checked below
  // come from the design block, not from the options.
  JunctionArm *arm = nullptr;
  ASSERT_EQ(CreateJunctionArm(j, &arm, nullptr, nullptr), 1);
  EXPECT_EQ(arm->EntryLanes, 2);
  EXPECT_DOUBLE_EQ(arm->EntryLaneWidth, 3.25) << "two default entry lanes take the multi-lane width";
  EXPECT_DOUBLE_EQ(arm->EntrySpeedLimit, 13.0);
  EXPECT_DOUBLE_EQ(arm->EntryCrossing.Angle, GEN_PI / 6.0);
  EXPECT_EQ(arm->LaneTurnArrows.ArrowType[0], 3) << "the standard's two-lane kinds";
  EXPECT_EQ(arm->LaneTurnArrows.ArrowType[4], 4);
  DeleteJunctionArm(&arm);
}

// ---- Adding, removing and comparing -------------------------------------------------------------------

TEST_F(JunctionEditingTest, AddArmRefusals) {
  Junction *j = NewJunction();
  j->OuterRadius = M(j, 100);
  j->InnerRadius = M(j, 20);
  const sPoint pick1 = Along(j->Location, M(j, 130), 0.0);
  JunctionArm *first = AddRadialArm(j, 0.0, &pick1);
  ASSERT_NE(first, nullptr);
  j->ArmTable[0].Index = first->ArmIndex;
  RelinkJunctionArmTable(j);

  // A blend point about 10 m from the first arm's.
  const double bearing = 2.0 * std::asin(10.0 / 190.0);
  JunctionArm *arm = nullptr;
  CreateJunctionArm(j, &arm, nullptr, nullptr);
  sPLine line = Radial(j, bearing, 300, 10);
  const sPoint pick2 = Along(j->Location, M(j, 130), bearing);
  EXPECT_EQ(AddJunctionArm(j, arm, 0, &pick2, &line, 0), -1);
  EXPECT_TRUE(Shown(u"Cannot add new roundabout arm - alignment too close to existing arm blend point"));
  // A refused arm stays empty and out of the list, which lets the same arm be offered again for
  // the next two refusals.
  EXPECT_EQ(arm->Alignment.Vertexes(), 0);
  EXPECT_EQ(CountJunctionArmList(j), 1u);

  sPLine empty;
  EXPECT_EQ(AddJunctionArm(j, arm, 0, nullptr, &empty, 0), -1);
  EXPECT_TRUE(Shown(u"Cannot add roundabout arm: Zero Length or Invalid Alignment"));
  // Fifteen more arms at steps of 22.5 degrees bring the count to the maximum of 16, and the last
  // one still stops short of a full turn.
  for (int i = 1; i < 16; ++i) ASSERT_NE(AddRadialArm(j, GEN_PI / 8.0 * i), nullptr) << i;
  RecordedHostText::Lines().clear();
  EXPECT_EQ(AddJunctionArm(j, arm, 0, nullptr, &line, 0), -1);
  EXPECT_TRUE(Shown(u"Cannot add new roundabout arm - maximum arm count reached"));
  EXPECT_EQ(arm->Alignment.Vertexes(), 0);
  EXPECT_EQ(AddJunctionArm(nullptr, arm, 0, nullptr, &line, 0), -1);
  line.Drop();
  DeleteJunctionArm(&arm);
}

TEST_F(JunctionEditingTest, PickBeyondTheOuterCircleSnapsAtEveryRotationAndScale) {
  for (double unit : {1e-6, 1e-3, 1.0}) {
    for (double bearing : {0.0, 0.7, GEN_HALF_PI, GEN_PI, -2.5}) {
      Junction *j = NewJunction();
      j->HostData.DBUnitToDwgDistanceFactor = unit;
      // 100 km and 300 km from the origin, where a calculation that loses digits in large
      // coordinates would miss the tolerance. The unit is set first because M reads it.
      j->Location = sPoint{M(j, 1e5), M(j, -3e5), 0.0};
      j->OuterRadius = M(j, 100);
      j->InnerRadius = M(j, 20);
      // Picked 30 m beyond the outer circle, a little off the alignment.
      const sPoint pick = Along(Along(j->Location, M(j, 130), bearing), M(j, 0.4), bearing + GEN_HALF_PI);
      RecordedHostText::Lines().clear();
      const uint16_t recalculations = j->HostData.UpdateCounter;
      JunctionArm *arm = AddRadialArm(j, bearing, &pick, 1);
      ASSERT_NE(arm, nullptr);
      // One thousandth of a millimetre, scaled with the unit so that each drawing scale is tested
      // equally strictly.
      const double tolerance = M(j, 1e-6);
      // The pick at 130 m ends up at 95 m, inside the outer circle of 100 m. The 0.4 m sideways
      // offset disappears too, because the point is placed on the alignment itself.
      EXPECT_NEAR(Distance2D(&arm->BlendPoint, &j->Location), M(j, 95), tolerance) << bearing << " " << unit;
      const sPoint expected = Along(j->Location, M(j, 95), bearing);
      EXPECT_NEAR(arm->BlendPoint.x, expected.x, tolerance);
      EXPECT_NEAR(arm->BlendPoint.y, expected.y, tolerance);
      // Cosines are compared because bearing + pi can leave the stored range of 0 up to, but not
      // including, 2 pi. For a bearing of pi the sum is 2 pi while the arm holds about 0.
      EXPECT_NEAR(std::cos(arm->BlendPointAngle), std::cos(bearing + GEN_PI), 1e-9) << "running inwards";
      EXPECT_TRUE(arm->BlendPointAngle >= 0.0 && arm->BlendPointAngle < GEN_TWO_PI);
      EXPECT_TRUE(Shown(u"The picked blend point has been moved as the arm cannot be constructed at the selected "
                        u"location."));
      EXPECT_EQ(arm->ArmIndex, 1);
      // Two vertices added, 1 km + OuterRadius beyond each end, on the alignment's line.
      ASSERT_EQ(arm->Alignment.Vertexes(), 4);
      // The outer end moves from 300 m to 1400 m. The inner end moves from 10 m to -1090 m, past
      // the centre and out on the other side, so the alignment crosses the whole junction.
      const sPoint outer = Along(j->Location, M(j, 300 + 1000 + 100), bearing);
      const sPoint inner = Along(j->Location, M(j, 10 - 1000 - 100), bearing);
      EXPECT_NEAR(Distance2D(&arm->Alignment.GetFirstVertex()->Point, &outer), 0.0, tolerance * 10);
      EXPECT_NEAR(Distance2D(&arm->Alignment.GetLastVertex()->Point, &inner), 0.0, tolerance * 10);
      // The capacity link and the recalculation heard of it once.
      ASSERT_EQ(ArmChangeRecorder::Calls().size(), 1u);
      EXPECT_EQ(ArmChangeRecorder::Calls()[0], std::make_tuple(j, arm, 2));
      // Cleared within the loop because the recorder is shared by all fifteen passes, and each
      // must see exactly one call.
      ArmChangeRecorder::Calls().clear();
      EXPECT_EQ(j->HostData.UpdateCounter, recalculations + 1) << "one dispatch";
      // Under the mask 0x11 the result 0x10 means that the higher bit is set and the lower one is
      // clear.
      EXPECT_EQ(R(j)->ArcadyLinkState & 0x11u, 0x10u);
      EXPECT_TRUE(R(j)->ArcadyFlags & 0x1000000u);
      EXPECT_TRUE(j->HostData.LinkedFlags & 0x2u);
    }
  }
}

TEST_F(JunctionEditingTest, StoredArmsAreNotExtendedAgainAndNumbersFollowTheHighest) {
  Junction *j = NewJunction();
  JunctionArm *arm = nullptr;
  CreateJunctionArm(j, &arm, nullptr, nullptr);
  // An arm read from a stream brings its number and its finished alignment with it. The flag keeps
  // the two vertices as they are; extending them again on each load would make the line grow.
  arm->ArmIndex = 5;
  sPLine line = Radial(j, 1.0, 300, 10);
  ASSERT_EQ(AddJunctionArm(j, arm, 0, nullptr, &line, kAddJunctionArmFromStream), 1);
  EXPECT_EQ(arm->Alignment.Vertexes(), 2);
  CreateJunctionArm(j, &arm, nullptr, nullptr);
  ASSERT_EQ(AddJunctionArm(j, arm, 0, nullptr, &line, 0), 1);
  // One above the highest number in use, not one above the count: with a single arm in the list,
  // counting would have given 2 and could later repeat a number.
  EXPECT_EQ(arm->ArmIndex, 6);
  EXPECT_EQ(arm->Alignment.Vertexes(), 4);
  line.Drop();
}

TEST_F(JunctionEditingTest, RemoveArmTellsTheLinkAndRefusesOnlyAnEmptyList) {
  Junction *j = NewJunction();
  JunctionArm *arm = AddRadialArm(j, 0.3);
  ASSERT_NE(arm, nullptr);
  j->ArmTable[0].Index = arm->ArmIndex;
  RelinkJunctionArmTable(j);
  R(j)->ArcadyLinkState = 1;
  // Removal has to clear both tables that point at the arm, or they would keep an address that is
  // no longer part of the junction. The link hears change 1, where adding sends 2.
  EXPECT_EQ(RemoveJunctionArm(j, arm, 1, 0), 1);
  EXPECT_EQ(CountJunctionArmList(j), 0u);
  EXPECT_EQ(j->ArmTable[0].Arm, nullptr);
  EXPECT_EQ(j->SurfaceConstruction.Arms[0].Arm, nullptr);
  ASSERT_EQ(ArmChangeRecorder::Calls().size(), 1u);
  EXPECT_EQ(std::get<2>(ArmChangeRecorder::Calls()[0]), 1);
  JunctionArm *loose = nullptr;
  CreateJunctionArm(j, &loose, nullptr, nullptr);
  // The list is empty by now, so the call is refused with a message. The loose arm remains the
  // test's to delete.
  EXPECT_EQ(RemoveJunctionArm(j, loose, 0, 0), -1);
  EXPECT_EQ(ArmChangeRecorder::ResourceTexts(), std::vector<int32_t>{10834});
  DeleteJunctionArm(&loose);
}

TEST_F(JunctionEditingTest, CompareAlignmentsExactly) {
  Junction *j = NewJunction();
  JunctionArm *arm = AddRadialArm(j, 0.0);
  ASSERT_NE(arm, nullptr);
  sPLine same;
  AppendPolylineVertices(&same, &arm->Alignment, true);
  // With the compare argument set nothing is replaced: 1 means the alignments differ and -1 that
  // they are equal. An unknown arm number also gives -1, as the call with 99 shows, so the two
  // can't be told apart by the result.
  EXPECT_EQ(UpdateJunctionArmAlignment(j, arm->ArmIndex, &same, 0, 1, 0), -1);
  // A difference in height alone counts, although the line looks the same in plan.
  same.GetLastVertex()->Point.z = 1.0;
  EXPECT_EQ(UpdateJunctionArmAlignment(j, arm->ArmIndex, &same, 0, 1, 0), 1);
  same.GetLastVertex()->Point.z = 0.0;
  // Both lines get the NaN at the same place. A comparison of bytes would call them equal, while
  // one of numbers doesn't.
  arm->Alignment.GetFirstVertex()->Point.x = NAN;
  same.GetFirstVertex()->Point.x = NAN;
  EXPECT_EQ(UpdateJunctionArmAlignment(j, arm->ArmIndex, &same, 0, 1, 0), 1) << "a NaN never equals";
  EXPECT_EQ(UpdateJunctionArmAlignment(j, 99, &same, 0, 1, 0), -1);
  same.Drop();
  // Replacing keeps the blend point where the new alignment passes nearest to it.
  arm->BlendPoint = Along(j->Location, M(j, 50), 0.0);
  sPLine moved = Radial(j, 0.0, 200, 5);
  // The new line runs parallel to the old one at y = 2 m, from 200 m in to 5 m. The point on it
  // nearest to the old blend point at 50 m lies straight across, so only y changes.
  moved.GetFirstVertex()->Point.y = moved.GetLastVertex()->Point.y = M(j, 2);
  EXPECT_EQ(UpdateJunctionArmAlignment(j, arm->ArmIndex, &moved, 0, 0, 0), 1);
  EXPECT_EQ(arm->Alignment.Vertexes(), 2);
  EXPECT_NEAR(arm->BlendPoint.y, M(j, 2), M(j, 1e-9));
  moved.Drop();
}

TEST_F(JunctionEditingTest, DrawnLinesAreCutIntoInwardAlignments) {
  for (double unit : {1e-6, 1e-3, 1.0}) {
    for (double bearing : {0.2, GEN_HALF_PI, GEN_PI, -2.0}) {
      Junction *j = NewJunction();
      j->HostData.DBUnitToDwgDistanceFactor = unit;
      j->Location = sPoint{M(j, -2e5), M(j, 4e5), 0.0};
      j->InnerRadius = M(j, 20);
      // Each part ends at the first sampled point inside the inner circle, which can lie up to one
      // step of 0.3 m within it. The extra 1 % absorbs rounding.
      const double step = M(j, 0.3) * 1.01;
      auto run = [&](double from, double to, int32_t expectedCount) {
        sPLine picked;
        const sPoint a = Along(j->Location, M(j, from), bearing), b = Along(j->Location, M(j, to), bearing);
        picked.Add(&a, 0.0, 0, 0, nullptr);
        picked.Add(&b, 0.0, 0, 0, nullptr);
        DwgEntityPLine *first = NewUnlinkedPolylineRecord(), *second = NewUnlinkedPolylineRecord();
        // Starts at a value that is no valid count, so the function has to write it even when
        // there are no parts. The call returns -1 in all these cases, so the count is what tells
        // them apart.
        int32_t count = -5;
        EXPECT_EQ(JunctionProcessArmAlignment(j, &picked, first, second, &count), -1);
        EXPECT_EQ(count, expectedCount) << from << " to " << to << " at " << bearing << " unit " << unit;
        for (DwgEntityPLine *part : {first, second}) {
          if (part->PLine.Vertexes() == 0) continue;
          const sPoint &start = part->PLine.GetFirstVertex()->Point, &end = part->PLine.GetLastVertex()->Point;
          const double outer = Distance2D(&start, &j->Location), inner = Distance2D(&end, &j->Location);
          // A part starts outside and ends inside whichever way the line was drawn. For the run
          // from 0 to 100 that means the points have to be reversed.
          EXPECT_GT(outer, j->InnerRadius) << "starts outside";
          EXPECT_LE(inner, j->InnerRadius) << "ends inside";
          EXPECT_GT(inner, j->InnerRadius - step) << "at the first point inside";
          EXPECT_EQ(part->PLine.GetLastVertex()->Bulge, 0.0);
        }
        const int32_t parts = (first->PLine.Vertexes() > 0) + (second->PLine.Vertexes() > 0);
        EXPECT_EQ(parts, expectedCount);
        picked.Drop();
        // The two polylines were made unlinked, so no drawing frees them.
        DropDwgEntity(&first->Entity);
        DropDwgEntity(&second->Entity);
      };
      // A line of 200 m through the centre crosses the inner circle of 20 m twice and gives two
      // arms. One that stays within 10 m of the centre never leaves the circle and gives none.
      run(-100, 100, 2);  // through the centre
      run(0, 100, 1);     // from the centre outwards
      run(100, 0, 1);     // towards the centre
      run(-10, 10, 0);    // inside the inner circle
    }
  }
}

TEST_F(JunctionEditingTest, LayerNamesFromTheStyle) {
  auto *style = static_cast<ReportingStyle *>(ALLOCATE_RECORD(STRUCTID_ReportingStyle, int32_t(sizeof(ReportingStyle))));
  style->TypeID = kStyleTypeJunction;
  style->ID = 3;
  style->Flags = STYLEFLAG_Default;
  AddToLList(style, &drawing_->ReportingStyles);
  Junction *j = nullptr;
  // The seventh junction is used, so the # in the layer name has to become 7.
  for (int i = 0; i < 7; ++i) j = NewJunction();
  StyleAttrib attribute{};
  const struct {
    const char16_t *styleLayer, *attributeLayer, *prefix;
    const char16_t *expected;
    int32_t result;
  } cases[] = {{u"JTN#", nullptr, nullptr, u"JTN7", 1},      {u"A#B#", nullptr, nullptr, u"A7B#", 1},
               {u"JTN#", u"+Lines", nullptr, u"JTN7Lines", 1}, {u"JTN#", u"Kerbs", nullptr, u"Kerbs", 1},
               {nullptr, u"+Lines", nullptr, u"0", -1},          {u"JTN#", nullptr, u"P", u"P|JTN7", 1}};
  for (const auto &c : cases) {
    // The previous case's text is released first, and with no new text the prefix stays null,
    // which is the case without a style layer.
    DropsChar(&style->LayerNamePrefix);
    if (c.styleLayer) CopyTosChar(SCHAR_TAG, &style->LayerNamePrefix, c.styleLayer);
    DropsChar(&attribute.LayerName);
    if (c.attributeLayer) CopyTosChar(SCHAR_TAG, &attribute.LayerName, c.attributeLayer);
    drawing_->IsExternalReference = c.prefix ? 1 : 0;
    std::u16string prefix = c.prefix ? c.prefix : u"";
    std::copy(prefix.begin(), prefix.end(), drawing_->ExternalReferenceName);
    // The copy above moves only the characters, so the end has to be written separately. With no
    // prefix this leaves an empty name.
    drawing_->ExternalReferenceName[prefix.size()] = 0;
    sChar *name = nullptr;
    int32_t flag = 9;
    EXPECT_EQ(BuildJunctionLayerName(j, c.attributeLayer ? &attribute : nullptr, &name, &flag), c.result)
        << Utf16ToUtf8(c.expected);
    EXPECT_EQ(Str(name), c.expected);
    EXPECT_EQ(flag, 0);
    DropsChar(&name);
  }
  DropsChar(&attribute.LayerName);
  drawing_->IsExternalReference = 0;
  sChar *name = nullptr;
  EXPECT_EQ(BuildJunctionLayerName(drawing_, nullptr, &name, nullptr), -1) << "not a junction";

  // The same through a drawing context: the junction it draws, no primitive attributes.
  CopyTosChar(SCHAR_TAG, &style->LayerNamePrefix, u"JTN#");
  DoFuncData context{};
  context.CurrentObject = j;
  int32_t flag = 9;
  EXPECT_EQ(GetJunctionLayerName(&context, &name, &flag), 1);
  EXPECT_EQ(Str(name), u"JTN7");
  EXPECT_EQ(flag, 0);
  context.CurrentObject = drawing_;
  EXPECT_EQ(GetJunctionLayerName(&context, &name, &flag), -1);
  EXPECT_EQ(GetJunctionLayerName(nullptr, &name, &flag), -1);
  DropsChar(&name);
}

TEST_F(JunctionEditingTest, MaxDeflectionOfARadialArmFollowsTheConstruction) {
  Junction *j = NewJunction();
  R(j)->CentreIslandDiameter = M(j, 20);
  R(j)->CirculatoryLanes = 1;
  R(j)->CirculatoryLaneWidths[0] = M(j, 5);
  JunctionArm *arm = AddRadialArm(j, 0.0);
  ASSERT_NE(arm, nullptr);
  // The arm was added without a pick, so the blend point and its direction are set by hand: 60 m
  // out and looking back at the centre.
  arm->BlendPoint = sPoint{j->Location.x + M(j, 60), j->Location.y, 0.0};
  arm->BlendPointAngle = GEN_PI;
  arm->DeviationPointOffset = 0.0;  // the deviation point is the blend point
  // Aiming at the centre from distance D, the construction's largest deflection is a R / (a + R) with
  // a = (D^2 - R^2) / (2 R), at most R less 1 mm.
  const double icr = R(j)->InscribedCircleRadius(), D = Distance2D(&arm->BlendPoint, &j->Location);
  // a is the radius of an arc that touches the alignment at the blend point and the inscribed
  // circle from outside, from sqrt(a^2 + D^2) = a + R. The touching point lies a R / (a + R) off
  // the alignment. For R = 15 and D = 60, a is 112.5 and the deflection about 13.24, below the cap
  // of 14.999.
  const double a = (D * D - icr * icr) / (2.0 * icr);
  EXPECT_NEAR(GetMaxArmDeflection(j, arm), std::min(a * icr / (a + icr), icr - M(j, 0.001)), icr * 1e-9);
  EXPECT_EQ(GetMaxArmDeflection(nullptr, arm), 0.0);
}
