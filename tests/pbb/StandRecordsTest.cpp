// Stand and bridge-library records: creation and naming, unique ids and names, leg limits, deep copies
// of stands and definitions, the library tree, door assignments and the default definition of the INI.
#include "StandFixture.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_INIFILE.h"
#include "db/DB_MAIN.h"
#include "platform/win/WinString.h"

#include <vector>

namespace {

// Returns an own copy of the characters, so the tests compare names by content. Where a test
// compares the raw sChar pointers instead, it checks that two records do not share one string.
std::u16string Text(const sChar *s) { return sCharPtr(s); }

// Allocates a record of type Item, gives it the caller's unique id and optional name, and appends
// it to the list. The struct id must belong to Item, since nothing here checks the pair. The id is
// stored as given, so tests can set up gaps and extremes. Item needs a Head with UniqueID and
// Name, which is why the aircraft, outline and door records below are allocated by hand.
template <typename Item>
Item *NewItem(int16_t id, LinkedList *list, uint16_t uniqueID, const char16_t *name = nullptr) {
  auto *item = static_cast<Item *>(ALLOCATE_RECORD(id, int32_t(sizeof(Item))));
  item->Head.UniqueID = uniqueID;
  if (name) CopyTosChar(SCHAR_TAG, &item->Head.Name, name);
  AddToLList(item, list);
  return item;
}

TEST_F(StandTest, NewStandsAreNamedByTheirNumberAndCarryAOneMetreMarker) {
  // a and b are references to slots of the fixture's deque. The second NewStand does not
  // invalidate the first reference, and a drop through one of them also nulls the slot that
  // TearDown visits.
  AirportStand *&a = NewStand();
  AirportStand *&b = NewStand();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->HostData.ID, 1);
  EXPECT_EQ(Text(a->HostData.Title), u"Stand 1");
  EXPECT_EQ(Text(b->HostData.Title), u"Stand 2");
  EXPECT_EQ(a->StopPointMarkerLength, 1000000);
  EXPECT_EQ(a->HostData.Settings, settings_);
  EXPECT_EQ(settings_->EntityList.Head, a);
  // A stand pointer already holding a stand is left alone.
  AirportStand *held = a;
  // held already points to a stand, so the call reports success without replacing it. The same
  // result comes back when there is no place to store a pointer at all, so a return of 1 does not
  // by itself mean that a stand was made.
  EXPECT_EQ(CreateAirportStand(0, nullptr, &held), 1);
  EXPECT_EQ(held, a);
  EXPECT_EQ(CreateAirportStand(0, nullptr, nullptr), 1);
  // Each stand holds one reference on its drawing, given back when it goes.
  const int32_t users = settings_->UsedCounter;
  DropAirportStand(&b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(settings_->UsedCounter, users - 1);
  // Two stands were listed and b has gone, so one is left. The calls with held and with null
  // therefore added nothing to the drawing's list.
  EXPECT_EQ(CountLListElements(&settings_->EntityList), 1);
}

TEST_F(StandTest, UniqueIdsFollowTheLargestAndNeverWrapToNone) {
  LinkedList list{};
  // The largest id, 5, sits in the middle on purpose: the next id has to be 5 + 1 = 6. Taking the
  // last record's id plus one would give 3.
  for (uint16_t id : {1, 5, 2}) NewItem<AirportStandService>(STRUCTID_AirportStandService, &list, id);
  auto *fresh = static_cast<AirportStandService *>(ALLOCATE_RECORD(STRUCTID_AirportStandService, int32_t(sizeof(AirportStandService))));
  EXPECT_EQ(SetNextStandItemUniqueID(fresh, &list), 6);
  EXPECT_EQ(fresh->Head.UniqueID, 6);
  // Records are appended, so id 5 is the second record, the one after the head.
  EXPECT_EQ(FindStandItemByUniqueID(&list, 5), static_cast<AirportStandService *>(list.Head)->Head.Header.Next);
  // Id 0 means no item, so looking it up finds nothing, and neither does a search without a list.
  EXPECT_EQ(FindStandItemByUniqueID(&list, 0), nullptr);
  EXPECT_EQ(FindStandItemByUniqueID(nullptr, 1), nullptr);
  LinkedList empty{};
  // The id depends on the list alone: fresh still holds 6 from the call above, yet an empty list
  // gives it 1.
  EXPECT_EQ(SetNextStandItemUniqueID(fresh, &empty), 1);
  // At the top of the range the smallest free id is taken (3 here), never 0.
  NewItem<AirportStandService>(STRUCTID_AirportStandService, &list, 65535);
  // The ids in use are 1, 5, 2 and 65535. One more than the largest would wrap to 0 in 16 bits, so
  // the search goes to the first gap instead.
  EXPECT_EQ(SetNextStandItemUniqueID(fresh, &list), 3);
  // fresh was given ids but never linked into the list, so the loop that empties the list would
  // not reach it and it is released here.
  RELEASE_RECORD(fresh);
  while (list.Head) DropStandService(static_cast<AirportStandService *>(list.Head));
}

TEST_F(StandTest, StandItemsAreNumberedInsideTheirStandsForNextID) {
  AirportStand *&stand = NewStand();
  auto *line = NewItem<AirportStandCentreLine>(STRUCTID_AirportStandCentreLine, &stand->CentreLines, 4);
  NewItem<AirportStandCentreLine>(STRUCTID_AirportStandCentreLine, &stand->CentreLines, 2);
  NewItem<AirportStandStopPoint>(STRUCTID_AirportStandStopPoint, &line->StopPoints, 7);
  EXPECT_EQ(NextID(STRUCTID_AirportStandCentreLine), 5);
  EXPECT_EQ(NextID(STRUCTID_AirportStandStopPoint), 8);
  EXPECT_EQ(NextID(STRUCTID_AirportStand), 2);
}

TEST_F(StandTest, UniqueNamesCompareWithoutCase) {
  LinkedList list{};
  NewItem<AirportStandCentreLine>(STRUCTID_AirportStandCentreLine, &list, 1, u"Stand 1");
  NewItem<AirportStandCentreLine>(STRUCTID_AirportStandCentreLine, &list, 2, u"STAND 2");
  char16_t buffer[32];
  // "STAND 2" has to count as taken. A comparison that respected case would find "Stand 2" free
  // and return 2. The return value is the number used in the name.
  EXPECT_EQ(GetUniqueName(static_cast<AirportStandHeader *>(list.Head), 10892, buffer, 32), 3);
  EXPECT_EQ(std::u16string(buffer), u"Stand 3");
  // The buffer size counts UTF-16 units: six hold "Stand" and the terminator, never more.
  char16_t small[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'#'};
  // With no list to compare against, the number is 1. "Stand 1" needs eight units with its
  // terminator, so a size of six cuts the text after "Stand", while the return value still reports
  // the number that was cut off.
  EXPECT_EQ(GetUniqueName(nullptr, 10892, small, 6), 1);
  EXPECT_EQ(std::u16string(small), u"Stand");
  // The last unit lies beyond the size passed in and shows that nothing was written there.
  EXPECT_EQ(small[7], u'#');
  EXPECT_EQ(GetUniqueName(nullptr, 10892, nullptr, 6), -1);
  while (list.Head) DropStandCentreLine(static_cast<AirportStandCentreLine *>(list.Head));
}

TEST(LegLimitTest, OuterLimitsLevelsAndSetting) {
  // Levels 1 and 2 are defined here and level 0, the physical one, is not. The outer limit is then
  // the widest on each side: the minimum -30 comes from level 1 and the maximum 40 from level 2.
  BridgeLegLimits both{};
  SetLegLimit(&both, 1, -30 * kDeg, 30 * kDeg);
  SetLegLimit(&both, 2, -20 * kDeg, 40 * kDeg);
  EXPECT_EQ(GetLegLimitOuter(&both, 0), -30 * kDeg);
  EXPECT_EQ(GetLegLimitOuter(&both, 1), 40 * kDeg);
  BridgeLegLimits physical = both;
  // Once the physical level is defined it decides alone. Its -5 is returned although the other two
  // levels still reach out to -30 and -20.
  SetLegLimit(&physical, 0, -5 * kDeg, 5 * kDeg);
  EXPECT_EQ(GetLegLimitOuter(&physical, 0), -5 * kDeg);
  BridgeLegLimits preferred{};
  // The value is stored without setting the bit of level 0. Asking for the minimum at level 1,
  // which is undefined, still returns this -70, so the fallback to the physical value does not
  // depend on that value being marked as defined. Level 2 is defined and answers with its own -20.
  preferred.MinPhysical = -70;
  SetLegLimit(&preferred, 2, -20, 40);
  EXPECT_EQ(GetLegLimitOuter(&preferred, 1), 40);
  EXPECT_EQ(GetLegLimitAtLevel(&preferred, 0, 1), -70);
  EXPECT_EQ(GetLegLimitAtLevel(&preferred, 0, 2), -20);
  EXPECT_EQ(GetLegLimitAtLevel(&preferred, 1, 0), 0);
  BridgeLegLimits none{};
  EXPECT_EQ(GetLegLimitOuter(&none, 1), 0);
  EXPECT_EQ(AnyLegLimitDefined(&none), 0);

  BridgeLegLimits set{};
  // The pair arrives in the wrong order and is sorted before it is stored, so minimum <= maximum
  // holds whichever way the caller passes them.
  EXPECT_EQ(SetLegLimit(&set, 1, 50, -10), 1);
  EXPECT_EQ(set.MinRecomended, -10);
  EXPECT_EQ(set.MaxRecomended, 50);
  EXPECT_EQ(set.LimitDefined, 2);
  // Levels run from 0 to 2. A level outside that range is refused with 0, and the mask checked
  // below shows no trace of it.
  EXPECT_EQ(SetLegLimit(&set, 3, 1, 2), 0);
  // Marks a level as defined without giving it values. The mask goes from 2 (level 1) to 2 + 4 =
  // 6.
  EXPECT_EQ(SetLegLimitDefined(&set, 2), 1);
  EXPECT_EQ(set.LimitDefined, 6);
  const int32_t bits[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 0}, {-1, 0}};
  for (const auto &b : bits) EXPECT_EQ(LegLimitLevelBit(b[0]), b[1]) << b[0];
  // The answer is the masked bit and not 0 or 1: 6 & 2 = 2. Callers can test it for non-zero but
  // must not compare it with 1.
  EXPECT_EQ(IsLegLimitDefined(&set, 1), 2);
  EXPECT_EQ(IsLegLimitDefined(&set, 0), 0);
  BoardingBridgeLeg leg{};
  leg.Flags = LEG_ServicePlatform | LEG_CabBuffer;
  // This is a flag bit too, so a set flag gives 16 rather than 1. The cabin buffer flag set beside
  // it is masked out.
  EXPECT_EQ(LegServicePlatformFlag(&leg), 16);
  leg.Flags = LEG_CabBuffer;
  EXPECT_EQ(LegServicePlatformFlag(&leg), 0);
}

// A stand with one two-leg bridge (UniqueID 1) and an aircraft whose docked entries name bridges 1 and 7.
AirportStand *FillStand(AirportStand *stand) {
  BoardingBridgeDefinition def{};
  def.Header.StructID = STRUCTID_BoardingBridgeDefinition;
  CopyTosChar(SCHAR_TAG, &def.Head.Name, u"Two legs");
  AddLeg(&def, LegSpec{.parkedLength = 10});
  BoardingBridgeLeg *second = AddLeg(&def, LegSpec{.parkedLength = 5, .flags = LEG_CabBuffer, .bufferLength = 2});
  CopyTosChar(SCHAR_TAG, &second->BufferName, u"Cab");
  // This record is only a template for AddBoardingBridgeToStand. The bridge takes its own copies
  // of the name and of the definition, so the template's name and def are both released right
  // after the call.
  AirportStandBoardingBridge named{};
  CopyTosChar(SCHAR_TAG, &named.Head.Name, u"Bridge A");
  const sPoint at{1e6, -2e6, 0};
  AirportStandBoardingBridge *bridge = AddBoardingBridgeToStand(stand, &named, &def, &at);
  DropsChar(&named.Head.Name);
  DropBoardingBridgeDefinitionData(&def);
  // The docked entries below name bridge 1 by number, so the first bridge of the stand has to
  // receive that id.
  EXPECT_EQ(bridge->Head.UniqueID, 1);
  auto *line = NewItem<AirportStandCentreLine>(STRUCTID_AirportStandCentreLine, &stand->CentreLines, 1, u"Line");
  auto *stop = NewItem<AirportStandStopPoint>(STRUCTID_AirportStandStopPoint, &line->StopPoints, 1, u"Stop");
  auto *aircraft = static_cast<AirportStandAircraft *>(ALLOCATE_RECORD(STRUCTID_AirportStandAircraft, int32_t(sizeof(AirportStandAircraft))));
  CopyTosChar(SCHAR_TAG, &aircraft->Name, u"A320");
  AddToLList(aircraft, &stop->Aircraft);
  // The vertices are stored in the same allocation as the record, so its size depends on their
  // number, and NumberOfVertexes has to agree with the count passed here.
  auto *outline = static_cast<AirportStandAircraftOutline *>(ALLOCATE_RECORD(STRUCTID_AirportStandAircraftOutline, AircraftOutlineSize(3)));
  outline->NumberOfVertexes = 3;
  // Gives the pairs (0, 2), (1, 3) and (2, 4). The clone test reads the second value of the last
  // pair back as Distance 4.
  for (int32_t i = 0; i < 3; ++i) OutlineVertices(outline)[i] = AircraftOutlineVertex{i * 1.0, 2.0 + i};
  AddToLList(outline, &aircraft->Outlines);
  auto *door = static_cast<AirportStandObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_AirportStandObjectAttrib, int32_t(sizeof(AirportStandObjectAttrib))));
  door->UniqueID = 1;
  door->Data.ObjectAttribTypeID = 101;
  CopyTosChar(SCHAR_TAG, &door->Data.Name, u"L1");
  AddToLList(door, &aircraft->Attributes);
  // The entry for the missing bridge comes before the valid one, so a clone that clears it must
  // still go on to keep and relink the next.
  aircraft->DockedBridges[0].BridgeUniqueID = 7;
  aircraft->DockedBridges[0].DockedDoors = 1;
  aircraft->DockedBridges[1].BridgeUniqueID = 1;
  aircraft->DockedBridges[1].DockedDoors = 1;
  // Fills the docked entry with a chain of leg positions that point at the legs of this bridge.
  // After a clone these pointers must be redirected to the legs of the copy.
  BuildBridgeLegPositionTree(stand, bridge, aircraft->DockedBridges[1].DockedLegPossitions);
  CopyTosChar(SCHAR_TAG, &stand->Terminal, u"T2");
  return stand;
}

TEST_F(StandTest, CloneCopiesDeeplyAndForgetsBridgesThatAreGone) {
  AirportStand *source = FillStand(NewStand());
  AirportStand *&copy = NewStand();
  // The target is a complete stand that already exists. Cloning fills it with the source's
  // contents but leaves it its own number, as the next check shows.
  ASSERT_EQ(CloneAirportStand(copy, source, 1), 1);
  EXPECT_NE(copy->HostData.ID, source->HostData.ID);
  EXPECT_EQ(Text(copy->Terminal), u"T2");
  // Equal text at different addresses: each stand has its own string, so dropping one cannot leave
  // the other with a dangling pointer. The name checks below work the same way.
  EXPECT_NE(copy->Terminal, source->Terminal);
  auto *bridge = static_cast<AirportStandBoardingBridge *>(copy->BoardingBridges.Head);
  auto *original = static_cast<AirportStandBoardingBridge *>(source->BoardingBridges.Head);
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(Text(bridge->Head.Name), u"Bridge A");
  EXPECT_NE(bridge->Head.Name, original->Head.Name);
  EXPECT_EQ(Text(bridge->Definition.Head.Name), u"Two legs");
  EXPECT_NE(bridge->Definition.Head.Name, original->Definition.Head.Name);
  ASSERT_EQ(CountLListElements(&bridge->Definition.Legs), 2);
  auto *leg = static_cast<BoardingBridgeLeg *>(bridge->Definition.Legs.Head);
  EXPECT_NE(leg, original->Definition.Legs.Head);
  EXPECT_EQ(Text(NextRecord(leg)->BufferName), u"Cab");
  // The parked chain points into the copy's own legs.
  EXPECT_EQ(bridge->ParkedLegPossitions[0].Leg, leg);
  // Two legs take positions 0 and 1. The cabin buffer of the second leg follows as an extra
  // position of its own at index 2.
  EXPECT_EQ(bridge->ParkedLegPossitions[2].IsCabinBuffer, 1u);
  auto *line = static_cast<AirportStandCentreLine *>(copy->CentreLines.Head);
  auto *stop = static_cast<AirportStandStopPoint *>(line->StopPoints.Head);
  auto *aircraft = static_cast<AirportStandAircraft *>(stop->Aircraft.Head);
  ASSERT_NE(aircraft, nullptr);
  EXPECT_EQ(Text(aircraft->Name), u"A320");
  EXPECT_EQ(aircraft->DockedBridges[0].BridgeUniqueID, 0);  // bridge 7 is gone
  EXPECT_EQ(aircraft->DockedBridges[1].BridgeUniqueID, 1);
  EXPECT_EQ(aircraft->DockedBridges[1].DockedLegPossitions[0].Leg, leg);
  auto *outline = static_cast<AirportStandAircraftOutline *>(aircraft->Outlines.Head);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->NumberOfVertexes, 3);
  EXPECT_EQ(OutlineVertices(outline)[2].Distance, 4.0);
  auto *door = static_cast<AirportStandObjectAttrib *>(aircraft->Attributes.Head);
  EXPECT_EQ(Text(door->Data.Name), u"L1");
  // The source goes first; the copy must stand on its own (ASan checks the rest).
  DropAirportStand(&stands_[0]);
  // source and original dangle from here on, so the remaining checks go through the copy alone.
  EXPECT_EQ(Text(bridge->Definition.Head.Name), u"Two legs");
  EXPECT_EQ(RecalcAirportStand(copy), 1);
  EXPECT_EQ(RecalcAirportStand(nullptr), -1);
}

TEST_F(StandTest, DoorsAreAssignedByCaseSensitiveSubstringOfNameOrText) {
  AirportStand *stand = FillStand(NewStand());
  auto *bridge = static_cast<AirportStandBoardingBridge *>(stand->BoardingBridges.Head);
  auto *aircraft = static_cast<AirportStandAircraft *>(
      static_cast<AirportStandStopPoint *>(static_cast<AirportStandCentreLine *>(stand->CentreLines.Head)->StopPoints.Head)->Aircraft.Head);
  auto *pax = static_cast<AirportStandObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_AirportStandObjectAttrib, int32_t(sizeof(AirportStandObjectAttrib))));
  pax->UniqueID = 2;
  pax->Data.ObjectAttribTypeID = 10101;
  CopyTosChar(SCHAR_TAG, &pax->Data.Name, u"PAX");
  CopyTosChar(SCHAR_TAG, &pax->Data.Text, u"Door L2");
  AddToLList(pax, &aircraft->Attributes);
  // The aircraft has door 1 with the name L1, then door 2 with the name PAX and the text "Door
  // L2". "l1" fails on case. "L2" is found only in the text of door 2. "L" occurs in both doors,
  // and the first in the list, door 1, wins.
  struct Case {
    const char16_t *name;
    int32_t result;
    uint16_t door;
  } cases[] = {{u"l1", 0, 0}, {u"", 0, 0}, {u"L2", 1, 2}, {u"L", 1, 1}};
  for (const Case &c : cases) {
    // The table is cleared for each case, so a match lands in slot 0 and a failure leaves the door
    // id there at 0.
    for (AircraftDoorAssignment &d : aircraft->Doors) d = AircraftDoorAssignment{};
    EXPECT_EQ(AssignAircraftDoorToBridge(stand, bridge, aircraft, 3, c.name), c.result);
    EXPECT_EQ(aircraft->Doors[0].DoorAttribUniqueID, c.door);
    if (c.result == 1) {
      EXPECT_EQ(aircraft->Doors[0].BridgeUniqueID, 1);
      // The buffer number passed in the call, 3, is stored with the assignment.
      EXPECT_EQ(aircraft->Doors[0].BridgeCabinBuffer, 3);
    }
  }
  // Every slot is occupied. "L1" would match door 1, so the 0 returned below can only come from
  // the full table.
  for (AircraftDoorAssignment &d : aircraft->Doors) d = AircraftDoorAssignment{1, 9, 0};
  EXPECT_EQ(AssignAircraftDoorToBridge(stand, bridge, aircraft, 0, u"L1"), 0);  // no free slot
}

TEST_F(StandTest, LibraryFilesGroupsAndDefinitionsFormATree) {
  // The stand itself is not used. Making it gives the test its drawing settings, and with them the
  // pool that is checked next.
  NewStand();
  BoardingBridgeLibraryFile *pool = settings_->BoardingBridgePool;
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(Text(pool->Head.Name), u"Pool");
  EXPECT_EQ(pool->IsPool, 1);
  EXPECT_EQ(pool->Kind, 3);
  EXPECT_EQ(block_->CurrentBoardingBridgeFile, pool);
  EXPECT_EQ(CountLListElements(&pool->Users), 2);

  BoardingBridgeLibraryFile *file = NewBoardingBridgeLibraryFile(nullptr, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Text(file->Head.Name), u"(Unnamed)");
  EXPECT_EQ(block_->BoardingBridgeLibraryFiles.Head, file);
  EXPECT_EQ(file->Head.ID, 1);
  BoardingBridgeLibraryGroup *group = NewBoardingBridgeLibraryGroup(file, nullptr, nullptr);
  BoardingBridgeDefinition *first = NewBoardingBridgeDefinition(file, group, nullptr, nullptr);
  // Has no group, so it hangs directly under the file as a sibling of the group. It is modelled on
  // first: the notes are equal in text but held in a string of its own.
  BoardingBridgeDefinition *second = NewBoardingBridgeDefinition(file, nullptr, nullptr, first);
  ASSERT_TRUE(group && first && second);
  EXPECT_EQ(Text(group->Head.Name), u"(Unnamed)");
  // Files, groups and definitions draw their ids from one sequence: file 1, group 2, first
  // definition 3. ParentID refers to these numbers, and validation later rebuilds the tree from
  // them.
  EXPECT_EQ(group->Head.ID, 2);
  EXPECT_EQ(group->Head.ParentID, 1);
  EXPECT_EQ(first->Head.ID, 3);
  EXPECT_EQ(first->Head.ParentID, 2);
  EXPECT_EQ(Text(first->Head.Name), u"Default Passanger Bridge");
  EXPECT_EQ(Text(first->Head.Source), u"Unknown");
  // The first definition became the current one, and adding the second did not change that.
  EXPECT_EQ(file->CurrentDefinition, first);
  EXPECT_EQ(Text(second->Head.Notes), Text(first->Head.Notes));
  EXPECT_NE(second->Head.Notes, first->Head.Notes);
  EXPECT_EQ(file->Head.FirstChild, group);
  EXPECT_EQ(group->Head.NextSibling, second);
  EXPECT_EQ(group->Head.FirstChild, first);

  // Validation forgets the links and rebuilds them from the ids, in list order.
  group->Head.FirstChild = nullptr;
  // Together with the line above this damages the tree: the file skips its group, and the group
  // loses its definition. The ids are untouched, so validation can recover the structure.
  file->Head.FirstChild = second;
  ASSERT_EQ(ValidateBoardingBridgeLibraryFile(file), 1);
  // The current definition is among the links that validation resets, and it is not restored. Code
  // that needs it has to choose one again afterwards.
  EXPECT_EQ(file->CurrentDefinition, nullptr);
  EXPECT_EQ(file->Head.FirstChild, group);
  EXPECT_EQ(group->Head.NextSibling, second);
  EXPECT_EQ(group->Head.FirstChild, first);
  EXPECT_EQ(first->Head.Parent, group);

  // A group dropped leaves no link to it behind.
  DropBoardingBridgeLibraryGroup(group);
  EXPECT_EQ(file->Head.FirstChild, second);
  // The definition outlives its group but is not moved up to the file: it has no parent now, while
  // second has become the file's first child.
  EXPECT_EQ(first->Head.Parent, nullptr);
  // Dropping the engine's current file clears that pointer.
  block_->CurrentBoardingBridgeFile = file;
  DropBoardingBridgeLibraryFile(&file);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(block_->CurrentBoardingBridgeFile, nullptr);
}

// The stand of the demonstration set-up needs the default vehicle: the aircraft of the fixture.
ObjectMapEntry *gDefaultVehicle = nullptr;
// Stands in for the engine function behind SLOT_FindDefaultVehicle. It hands out the vehicle set
// by the test and returns 1, or stores null and returns 0 if none is set.
int32_t AnswerDefaultVehicle(void *, ObjectMapEntry **vehicle) {
  *vehicle = gDefaultVehicle;
  return gDefaultVehicle ? 1 : 0;
}

TEST_F(StandTest, TheTestFlagWordBuildsTheDemonstrationStand) {
  TestVehicle aircraft = MakeStandAircraft();
  gDefaultVehicle = aircraft.Entry(aircraft.vehicle);
  GVSlot(block_.get(), SLOT_FindDefaultVehicle) = reinterpret_cast<void *>(&AnswerDefaultVehicle);
  // The flag is raised only around the single call that reads it. Together with the global vehicle
  // it is reset before the first ASSERT, because a failing ASSERT leaves the function at once and
  // would otherwise leave the global pointing at a destroyed local.
  block_->BoardingBridgeTestFlags = 1;
  AirportStand *stand = NewStand();
  const sPoint at{0, 0, 0};
  // Neither a shape nor a definition is passed, so everything checked below was supplied by the
  // demonstration set-up.
  AirportStandBoardingBridge *bridge = AddBoardingBridgeToStand(stand, nullptr, nullptr, &at);
  block_->BoardingBridgeTestFlags = 0;
  gDefaultVehicle = nullptr;
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(bridge->CillHeight, 2.0);
  ASSERT_EQ(CountLListElements(&bridge->Definition.Legs), 2);
  auto *second = static_cast<BoardingBridgeLeg *>(bridge->Definition.Legs.Tail);
  EXPECT_EQ(second->Flags, 80);
  EXPECT_EQ(second->LengthLimits.MaxPhysical, 25 * kMetre);
  const double f = StandUnitFactor(stand);
  // Definitions hold lengths in micrometres, while leg positions are in database units. The ten
  // metres are therefore 10 * 1000000 micrometres times the stand's unit factor.
  EXPECT_NEAR(bridge->ParkedLegPossitions[0].Length, 10 * kMetre * f, 1e-9);
  ASSERT_EQ(CountLListElements(&stand->CentreLines), 2);
  const char16_t *doors[] = {u"L1", u"PAX"};
  int32_t i = 0;
  // i follows the list and selects the expected door of each centre line. The ASSERT on two lines
  // above keeps it inside the array.
  for (auto *l = static_cast<AirportStandCentreLine *>(stand->CentreLines.Head); l; l = NextRecord(l), ++i) {
    ASSERT_EQ(CountLListElements(&l->StopPoints), 2);
    auto *stop = static_cast<AirportStandStopPoint *>(l->StopPoints.Tail);
    EXPECT_NEAR(stop->Offset, 5 * kMetre * f, 1e-9);
    EXPECT_EQ(static_cast<AirportStandStopPoint *>(l->StopPoints.Head)->Aircraft.Head, nullptr);
    auto *a = static_cast<AirportStandAircraft *>(stop->Aircraft.Head);
    ASSERT_NE(a, nullptr);
    // The assignment stores only an id, so the door is looked up among the attributes of the same
    // aircraft: L1 on the first line and PAX on the second.
    auto *door = static_cast<AirportStandObjectAttrib *>(FindStandItemByUniqueID(&a->Attributes, a->Doors[0].DoorAttribUniqueID));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(Text(door->Data.Name), doors[i]);
    EXPECT_EQ(a->DockedBridges[4].DockedDoors, 1);
    EXPECT_EQ(a->DockedBridges[4].Valid, 1);
    EXPECT_EQ(a->DockedBridges[4].BridgeUniqueID, bridge->Head.UniqueID);
  }
}

TEST_F(StandTest, TheDefaultDefinitionComesFromTheIniOrTheKeysAreCleared) {
  EngineSettings &s = block_->CurrentSettings;
  EXPECT_EQ(GetDefaultBoardingBridgeDefinition(), nullptr);  // no default path

  BoardingBridgeLibraryFile *file = NewBoardingBridgeLibraryFile(nullptr, u"Bridges");
  CopyTosChar(SCHAR_TAG, &file->FilePath, u"C:/Libraries/Bridges.osb");
  BoardingBridgeDefinition *def = NewBoardingBridgeDefinition(file, nullptr, nullptr, nullptr);
  // The path differs from the file's own only in case. It still has to match the library that is
  // already open.
  WStrCpy(s.DefaultBoardingBridgeLibraryFile, 512, u"c:/LIBRARIES/bridges.osb");
  s.DefaultBoardingBridgeDefintionID = def->Head.ID;
  EXPECT_EQ(GetDefaultBoardingBridgeDefinition(), def);
  // Looking up the default has a side effect: the library that holds it becomes the current file.
  EXPECT_EQ(block_->CurrentBoardingBridgeFile, file);

  // An id that names nothing, or a group, clears both keys in memory and in the user INI file.
  PNWritePrivateProfileInt(u"BoardingBridge", u"DefaultBoardingBridgeDefintionID", 77, block_->UserINIFileInForce);
  PNWritePrivateProfileString(u"BoardingBridge", u"DefaultBoardingBridgeLibraryFile", u"c:/LIBRARIES/bridges.osb",
                              block_->UserINIFileInForce);
  BoardingBridgeLibraryGroup *group = NewBoardingBridgeLibraryGroup(file, nullptr, u"G");
  // 77 belongs to nothing in the library. The group's id does exist there but is not a definition,
  // so finding a record is not enough; its type counts too.
  for (int32_t id : {77, group->Head.ID}) {
    // The previous round cleared both settings, so they are set again for each id.
    WStrCpy(s.DefaultBoardingBridgeLibraryFile, 512, u"c:/LIBRARIES/bridges.osb");
    s.DefaultBoardingBridgeDefintionID = id;
    EXPECT_EQ(GetDefaultBoardingBridgeDefinition(), nullptr);
    EXPECT_EQ(s.DefaultBoardingBridgeDefintionID, 0);
    EXPECT_EQ(s.DefaultBoardingBridgeLibraryFile[0], 0);
    // The fallback is -1, so a result of 0 proves that the key is present with the value 0 and was
    // not just removed.
    EXPECT_EQ(PNGetPrivateProfileInt(u"BoardingBridge", u"DefaultBoardingBridgeDefintionID", -1, block_->UserINIFileInForce), 0);
    char16_t path[64] = u"x";
    PNGetPrivateProfileString(u"BoardingBridge", u"DefaultBoardingBridgeLibraryFile", u"x", path, 64, block_->UserINIFileInForce);
    EXPECT_EQ(std::u16string(path), u"");
  }

  // A library that is not open and cannot be read (the library reader is absent) keeps the default.
  GVSlot(block_.get(), SLOT_ReadInBoardingBridgeLibrary) = nullptr;
  WStrCpy(s.DefaultBoardingBridgeLibraryFile, 512, u"c:/elsewhere.osb");
  s.DefaultBoardingBridgeDefintionID = 3;
  EXPECT_EQ(GetDefaultBoardingBridgeDefinition(), nullptr);
  // No library was available to look the id up in, so it is not judged wrong. The lookup returns
  // null as in the loop above, but both settings keep their values.
  EXPECT_EQ(s.DefaultBoardingBridgeDefintionID, 3);
  EXPECT_EQ(std::u16string(s.DefaultBoardingBridgeLibraryFile), u"c:/elsewhere.osb");
}

}  // namespace
