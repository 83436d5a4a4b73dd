// Parking layout standards: the built-in default standard, template copies, look-ups, sources, the INI
// default and the re-linking of stored IDs.
#include "ParkingFixture.h"

#include "clay/CLAY_INIFILE.h"
#include "db/DB_FileReadParking.h"
#include "general/GEN_COLOUR.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>
#include <unistd.h>

namespace {

// Exercises parking standards as linked records: a file or a drawing's pool lists groups and
// standards, and a standard lists its own parts. References between records are held twice, as a
// pointer and as a stored ID, so several tests spoil one form, call a validate or reset function
// and check what comes back. The small templates here walk the linked lists for the tests. The
// tests take a drawing and its pool from the fixture, and reach shared settings and recorded host
// calls through block() and the fakes, so the order of statements within a test matters.
template <typename Part>
int32_t CountParts(const LinkedList &list) {
  return CountLListElements(&list);
}
// Counts from zero and gives null when the list is too short. With n = 1 the loop steps once, n
// drops to 0 and the walk stops at the second record; on a one-record list that same step already
// yields null. The cast is unchecked, so Part must be the type the list really holds.
template <typename Part>
Part *Nth(const LinkedList &list, int32_t n) {
  auto *p = static_cast<Part *>(list.Head);
  while (p && n-- > 0) p = NextRecord(p);
  return p;
}

// Appends without clearing, so one vector can gather several lists in turn. Duplicates are kept on
// purpose: the caller detects a repeated ID by comparing the vector's size with that of a set
// built from it.
template <typename Part>
void InsertIDs(const LinkedList &list, std::vector<int32_t> *ids) {
  for (auto *p = static_cast<const Part *>(list.Head); p; p = NextRecord(p)) ids->push_back(p->ID);
}

// Every ID the file holds: its own, its groups', its standards' and their parts'.
std::vector<int32_t> FileIDs(const ParkingLayoutStandardFile *file) {
  std::vector<int32_t> ids{file->ID};
  // Items mixes groups and standards in one list, so the walk goes through the record header, and
  // the record is cast to its real type after StructID has been looked at.
  for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next) {
    if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandardGroup) {
      ids.push_back(static_cast<ParkingLayoutStandardGroup *>(item)->ID);
      continue;
    }
    // Whatever is not a group is taken to be a standard; a further kind of item in this list would
    // need its own branch above.
    const auto *s = static_cast<ParkingLayoutStandard *>(item);
    ids.push_back(s->ID);
    InsertIDs<ParkingLayoutStandardSafetyZone>(s->SafetyZones, &ids);
    InsertIDs<ParkingLayoutStandardBayMarking>(s->BayMarkings, &ids);
    InsertIDs<ParkingLayoutStandardBaySymbol>(s->BaySymbols, &ids);
    InsertIDs<ParkingLayoutStandardBayType>(s->BayTypes, &ids);
    InsertIDs<ParkingLayoutStandardServiceType>(s->ServiceTypes, &ids);
    InsertIDs<ParkingLayoutStandardVehicleClass>(s->VehicleClasses, &ids);
    InsertIDs<ParkingLayoutStandardValidAngle>(s->ValidAngles, &ids);
    InsertIDs<ParkingLayoutStandardBaySize>(s->BaySizes, &ids);
  }
  return ids;
}

}  // namespace

// A stored ID at the largest there is leaves the file's counter there after reading: the groups,
// standards and parts made next take the lowest IDs that the file does not hold, never a wrapped one.
TEST_F(ParkingTest, IDsAfterAStoredLargestIDAreTheLowestFree) {
  ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(drawing_, u"Stored");
  // With no template the standard gets the built-in parts, which gives the file a run of IDs to
  // disturb.
  ParkingLayoutStandard *stored = NewParkingLayoutStandard(file, nullptr, drawing_, nullptr);
  ASSERT_NE(stored, nullptr);
  stored->ID = INT32_MAX;
  static_cast<ParkingLayoutStandardBayType *>(stored->BayTypes.Head)->ID = 1000;  // leaves a hole below
  // Reading ends here: the counter is taken from the stored IDs, so it has to run after they are
  // changed and before anything new is made.
  ASSERT_EQ(FinishParkingStandardFileRead(file), 1);
  ASSERT_EQ(file->IDCounter, INT32_MAX);
  const std::vector<int32_t> before = FileIDs(file);
  // The snapshot is taken before anything is added. The vector gives the number of records, the
  // set gives quick membership tests for the comparison below.
  const std::set<int32_t> held(before.begin(), before.end());

  // The group is made first, so it must receive the very lowest free ID; the check on group->ID
  // further down depends on this order.
  ParkingLayoutStandardGroup *group = NewParkingLayoutStandardGroup(file, nullptr, u"Group");
  ASSERT_NE(group, nullptr);
  // Using the stored standard as template also covers copied parts: they need new IDs of their own
  // instead of keeping those of the template, among them INT32_MAX and 1000.
  ASSERT_NE(NewParkingLayoutStandard(file, group, drawing_, stored), nullptr);
  ASSERT_NE(NewParkingLayoutStandard(file, nullptr, drawing_, nullptr), nullptr);

  std::vector<int32_t> after = FileIDs(file);
  const std::set<int32_t> all(after.begin(), after.end());
  EXPECT_EQ(all.size(), after.size()) << "an ID is held twice";
  const size_t made = after.size() - before.size();
  std::set<int32_t> lowestFree;
  // Works out the expected IDs independently of the code under test. If 1, 2 and 4 were held and
  // three records were made, the loop would skip those and collect 3, 5 and 6.
  for (int32_t id = 1; lowestFree.size() < made; ++id)
    if (!held.count(id)) lowestFree.insert(id);
  // The IDs held now but not before. As a set, it compares which IDs were handed out without
  // caring which record got which.
  std::set<int32_t> madeIDs;
  for (int32_t id : all)
    if (!held.count(id)) madeIDs.insert(id);
  EXPECT_EQ(madeIDs, lowestFree);
  EXPECT_EQ(group->ID, *lowestFree.begin());
  // The counter must stay where it is: one more step from INT32_MAX does not fit in an int32_t.
  EXPECT_EQ(file->IDCounter, INT32_MAX);
  DropParkingLayoutStandardFile(&file);
}

// Pins the built-in defaults as literal values, so a change to any default listed here shows up as
// a failure. The position of the parts in their lists is pinned too, since other tests pick the
// accessible bay type as the second in its list.
TEST_F(ParkingTest, TheDefaultStandardHoldsTheBuiltInValuesAndParts) {
  ParkingLayoutStandard *s = PoolStandard();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Str(s->Name), u"Default Standard");
  EXPECT_EQ(Str(s->Source), u"Unknown");
  EXPECT_EQ(Str(s->Notes), u"This standard contains the default values used for standards created by clicking New.");
  EXPECT_FALSE(Str(s->GUID).empty());
  EXPECT_EQ(s->ConstructionFlags, 15u);
  EXPECT_EQ(s->File, Pool());
  // Parent and ParentID describe the same link, as pointer and as stored ID. A standard that is in
  // no group has the file itself, here the pool, as its parent.
  EXPECT_EQ(s->Parent, Pool());
  EXPECT_EQ(s->ParentID, 1);
  EXPECT_EQ(Pool()->CurrentStandard, s);

  ASSERT_EQ(CountLListElements(&s->ServiceTypes), 1);
  const auto *service = static_cast<ParkingLayoutStandardServiceType *>(s->ServiceTypes.Head);
  // The Default... members point into the standard's own lists rather than at separate records, so
  // a default has to be one of the listed parts.
  EXPECT_EQ(s->DefaultServiceType, service);
  EXPECT_EQ(Str(service->Name), u"(Unnamed)");
  EXPECT_EQ(service->DefaultAisleWidthOneWay, 5000000);
  EXPECT_EQ(service->DefaultAisleWidthTwoWay, 6000000);
  EXPECT_EQ(service->DefaultAccessRoadWidthOneWay, 3000000);
  EXPECT_EQ(service->DefaultAccessRoadWidthTwoWay, 5500000);
  EXPECT_EQ(service->DefaultFootpathWidth, 2000000);
  ASSERT_EQ(CountLListElements(&s->VehicleClasses), 1);
  EXPECT_EQ(Str(s->DefaultVehicleClass->Name), u"(Unnamed)");
  EXPECT_EQ(s->DefaultVehicleClass->DefaultBayLength, 4800000);
  EXPECT_EQ(s->DefaultVehicleClass->DefaultBayWidth, 2400000);
  ASSERT_EQ(CountLListElements(&s->ValidAngles), 1);
  EXPECT_EQ(s->DefaultAngle->Angle, 90000);
  EXPECT_EQ(CountLListElements(&s->BaySizes), 0);

  ASSERT_EQ(CountLListElements(&s->SafetyZones), 1);
  const ParkingLayoutStandardSafetyZone *zone = s->DefaultSafetyZone;
  EXPECT_EQ(Str(zone->Name), u"None");
  EXPECT_EQ(zone->Flags, 8u);
  EXPECT_EQ(zone->SafetyZoneHatchGap, 500000);
  EXPECT_EQ(zone->SafetyZoneHatchAngle, 45000);
  EXPECT_EQ(zone->SafetyZoneCrossHatchAngle, -45000);
  EXPECT_EQ(zone->SafetyZoneRadius, 0);
  ASSERT_EQ(CountLListElements(&s->BayMarkings), 1);
  EXPECT_EQ(Str(s->DefaultBayMarking->Name), u"Default");
  EXPECT_EQ(s->DefaultBayMarking->Flags, 220u);

  ASSERT_EQ(CountLListElements(&s->BayTypes), 2);
  ASSERT_EQ(CountLListElements(&s->BaySymbols), 2);
  auto *standardBay = Nth<ParkingLayoutStandardBayType>(s->BayTypes, 0);
  auto *accessibleBay = Nth<ParkingLayoutStandardBayType>(s->BayTypes, 1);
  auto *symbol = Nth<ParkingLayoutStandardBaySymbol>(s->BaySymbols, 0);
  auto *accessibleSymbol = Nth<ParkingLayoutStandardBaySymbol>(s->BaySymbols, 1);
  EXPECT_EQ(s->DefaultBayType, standardBay);
  EXPECT_EQ(Str(standardBay->Name), u"Standard");
  // The two built-in bay types differ in a single flag bit: 0x1EC for the standard one and 0x1E8
  // for the accessible one, a difference of 0x4.
  EXPECT_EQ(standardBay->Flags, 0x1ECu);
  EXPECT_EQ(standardBay->BaySymbol, symbol);
  EXPECT_EQ(Str(symbol->Name), u"Default");
  EXPECT_EQ(symbol->SymbolID, 0);
  EXPECT_EQ(Str(accessibleBay->Name), u"Accessible");
  EXPECT_EQ(accessibleBay->Flags, 0x1E8u);
  EXPECT_EQ(accessibleBay->BaySymbol, accessibleSymbol);
  EXPECT_EQ(Str(accessibleSymbol->Name), u"Accessible");
  EXPECT_EQ(accessibleSymbol->SymbolID, -1);
  // Both bay types share one safety zone and one marking, while their symbols are separate. The
  // use counts checked in the row test build on this sharing.
  for (auto *bay : {standardBay, accessibleBay}) {
    EXPECT_EQ(bay->SafetyZone, zone);
    EXPECT_EQ(bay->BayMarking, s->DefaultBayMarking);
  }

  EXPECT_EQ(s->BayNumberFlags, 24u);
  EXPECT_EQ(s->BayNumberHeight, 600000);
  EXPECT_EQ(s->CurbBayNumberFlags, 250u);
  EXPECT_EQ(s->WheelStopFlags, 2u);
  EXPECT_EQ(s->WheelStopOffset, 760000);
  EXPECT_EQ(s->SafetyPostFlags, 12u);
  EXPECT_EQ(s->ParkingMeterMeterSeperator, 75000);
  EXPECT_EQ(s->EndIslandDataFlags, 19u);
  const int32_t endIsland[] = {s->EndIslandDataCurbMinWidth, s->EndIslandDataInternalMinWidth, s->EndIslandDataRadius,
                               s->EndIslandDataInnerRadius,  s->EndIslandDataCurbGap,          s->EndIslandDataHatchGap};
  // Must stay in the same order as the member list above, since the two arrays are compared by
  // index; the index is printed on failure to tell which member is off.
  const int32_t expectedEnd[] = {2000000, 500000, 600000, 25000, 100000, 500000};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(endIsland[i], expectedEnd[i]) << i;
  EXPECT_EQ(s->EndIslandDataHatchAngle, 45000);
  EXPECT_EQ(s->EndIslandDataCrossHatchAngle, -45000);
  EXPECT_EQ(s->BendIslandDataFlags, 17u);
  EXPECT_EQ(s->BendIslandDataCurbMinWidth, 500000);

  // Every attribute block: its kind, colour code, line-type number, scale and weight.
  struct AttribCase {
    const char *name;
    const EntityAttribDetails *attribs;
    // The kinds run from 1 to 20 without a gap, one per attribute block, so a block that was set
    // up with its neighbour's kind fails here.
    int32_t kind, colourCode, lineType;
  } cases[] = {
      {"safety zone", &zone->SafetyZoneAttribs, 1, 2, 1},
      {"marking global", &s->DefaultBayMarking->GlobalAttribs, 2, 2, 1},
      {"sideline", &s->DefaultBayMarking->SidelineAttribs, 3, 2, 1},
      {"baseline", &s->DefaultBayMarking->BaselineAttribs, 4, 2, 1},
      {"entrance line", &s->DefaultBayMarking->EntranceLineAttribs, 5, 2, 1},
      {"T-bar", &s->DefaultBayMarking->TBarAttribs, 6, 2, 1},
      {"symbol", &symbol->SymbolAttribs, 7, 1, 1},
      {"symbol text", &symbol->TextAttribs, 8, 1, 1},
      {"flow direction", &s->FlowDirectionAttribs, 9, 2, 1},
      {"aisle width", &s->AsleWidthAttribs, 10, 5, 2},
      {"row definition", &s->RowDefinitionLineAttribs, 11, 3, 2},
      {"lot boundary", &s->LotBoundaryLineAttribs, 12, 18, 2},
      {"bay number", &s->BayNumberAttribs, 13, 1, 1},
      {"kerb bay number", &s->CurbBayNumberAttribs, 14, 2, 1},
      {"wheel stop", &s->WheelStopAttribs, 15, 5, 1},
      {"privacy post", &s->PrivacyPostAttribs, 16, 3, 1},
      {"safety post", &s->SafetyPostAttribs, 17, 3, 1},
      {"parking meter", &s->ParkingMeterAttribs, 18, 3, 1},
      {"end island", &s->EndIslandDataAttribs, 19, 5, 1},
      {"bend island", &s->BendIslandDataAttribs, 20, 5, 1},
  };
  for (const AttribCase &c : cases) {
    EXPECT_EQ(c.attribs->AttribTypeID, c.kind) << c.name;
    EXPECT_EQ(c.attribs->Colour, GetRGBColour(c.colourCode)) << c.name;
    // Line types are compared by address: the block must point at this drawing's own entry, not at
    // an equal one belonging to another drawing.
    EXPECT_EQ(c.attribs->LineType, FindStandardLineType(drawing_, c.lineType)) << c.name;
    EXPECT_EQ(c.attribs->LineTypeScale, 1000) << c.name;
    EXPECT_EQ(c.attribs->LineWeight, 1000) << c.name;
  }
  // The table compares colours with what GetRGBColour returns; this line fixes one of them, colour
  // code 18, to a literal value as well.
  EXPECT_EQ(s->LotBoundaryLineAttribs.Colour, 0x007F00);

  // Every record of the file takes its own ID from the file's counter.
  std::set<int32_t> ids{Pool()->ID, s->ID};
  // Starts at 2 for the pool and the standard, which are already in the set. The lists then add 1
  // + 1 + 2 + 2 + 1 + 1 + 1 = 9 parts, so 11 different IDs are expected. BaySizes is left out
  // because it was found empty above.
  int32_t parts = 2;
  for (const LinkedList *list : {&s->SafetyZones, &s->BayMarkings, &s->BaySymbols, &s->BayTypes, &s->ServiceTypes,
                                 &s->VehicleClasses, &s->ValidAngles})
    for (void *p = list->Head; p; p = RecordHeader(p)->Next, ++parts)
      ids.insert(reinterpret_cast<const ParkingLayoutStandardValidAngle *>(p)->ID);
  // The set drops repeats while the counter does not, so the two agree only if no ID was given
  // twice.
  EXPECT_EQ(int32_t(ids.size()), parts);
  // The counter holds the last ID handed out, not the next one, so it equals the largest in the
  // ordered set.
  EXPECT_EQ(Pool()->IDCounter, *ids.rbegin());
}

TEST_F(ParkingTest, ATemplateCopyIsRenamedOnlyInItsOwnFileAndRelinksItsParts) {
  ParkingLayoutStandard *templ = PoolStandard();
  // A second marking used by the accessible bay type, and a bay size whose angle the copy will not have.
  ParkingLayoutStandardBayMarking *second = NewParkingLayoutStandardBayMarking(templ, nullptr);
  auto *accessible = Nth<ParkingLayoutStandardBayType>(templ->BayTypes, 1);
  accessible->BayMarking = second;
  ParkingLayoutStandardBaySize *size = NewParkingLayoutStandardBaySize(templ, nullptr);
  size->VehicleClass = templ->DefaultVehicleClass;
  // Brings the stored IDs in line with the pointers set just above. The bad AngleID has to be
  // written after this call, so that it is still in place when the copy is made.
  ResetParkingStandardPointerIDs(templ);
  size->AngleID = 99999;  // an angle the template no longer has

  // The copy goes into the file that already holds the template, which is the case in which the
  // name gets its prefix; the copy into another file further down keeps the plain name.
  ParkingLayoutStandard *inFile = NewParkingLayoutStandard(Pool(), nullptr, drawing_, templ);
  ASSERT_NE(inFile, nullptr);
  EXPECT_EQ(Str(inFile->Name), u"Copy of Default Standard");
  EXPECT_EQ(Str(inFile->GUID), Str(templ->GUID));
  // Compares the addresses, not the characters: equal text in separate storage. With shared
  // storage, dropping the template would take the copy's text with it.
  EXPECT_NE(inFile->GUID, templ->GUID) << "texts are the copy's own";
  EXPECT_NE(inFile->ID, templ->ID);

  auto *copiedAccessible = Nth<ParkingLayoutStandardBayType>(inFile->BayTypes, 1);
  auto *copiedSecond = Nth<ParkingLayoutStandardBayMarking>(inFile->BayMarkings, 1);
  ASSERT_NE(copiedSecond, nullptr);
  // CopiedFromID ties a copied part to the template part it came from. The copied bay type must
  // lead to that counterpart and carry its new ID, not the ID of the template's marking.
  EXPECT_EQ(copiedSecond->CopiedFromID, second->ID);
  EXPECT_EQ(copiedAccessible->BayMarking, copiedSecond);
  EXPECT_EQ(copiedAccessible->BayMarkingID, copiedSecond->ID);
  EXPECT_EQ(copiedAccessible->BaySymbol, Nth<ParkingLayoutStandardBaySymbol>(inFile->BaySymbols, 1));
  // The other bay type still uses the default marking, which shows that references are matched one
  // by one and not all sent to the same part.
  EXPECT_EQ(Nth<ParkingLayoutStandardBayType>(inFile->BayTypes, 0)->BayMarking, inFile->DefaultBayMarking);
  EXPECT_EQ(inFile->DefaultBayMarking->CopiedFromID, templ->DefaultBayMarking->ID);
  // Every reference of the copy stays inside the copy.
  for (auto *b = static_cast<ParkingLayoutStandardBayType *>(inFile->BayTypes.Head); b; b = NextRecord(b))
    for (void *ref : {static_cast<void *>(b->BayMarking), static_cast<void *>(b->BaySymbol),
                      static_cast<void *>(b->SafetyZone)})
      EXPECT_EQ(RecordHeader(ref)->Owner, inFile);

  ASSERT_EQ(CountLListElements(&inFile->BaySizes), 1);
  auto *copiedSize = static_cast<ParkingLayoutStandardBaySize *>(inFile->BaySizes.Head);
  // AngleID 99999 has no counterpart in the copy, so the size falls back to the copy's default
  // angle, and the stored ID is corrected along with the pointer.
  EXPECT_EQ(copiedSize->Angle, inFile->DefaultAngle);
  EXPECT_EQ(copiedSize->AngleID, inFile->DefaultAngle->ID);
  EXPECT_EQ(copiedSize->VehicleClass, inFile->DefaultVehicleClass);
  EXPECT_EQ(copiedSize->ServiceType, inFile->DefaultServiceType) << "no service type copied: the default";

  ParkingLayoutStandardFile *other = NewParkingLayoutStandardFile(nullptr, u"Other");
  ParkingLayoutStandard *elsewhere = NewParkingLayoutStandard(other, nullptr, nullptr, templ);
  EXPECT_EQ(Str(elsewhere->Name), u"Default Standard");
  EXPECT_EQ(elsewhere->File, other);

  // The copies survive the template.
  ParkingLayoutStandard *gone = templ;
  // The call drops the standard and sets the pointer it was given to null. That pointer is the
  // local gone, so templ keeps its old value and must not be followed after this line.
  DropParkingLayoutStandard(&gone);
  EXPECT_EQ(gone, nullptr);
  // Read after the template is gone, so this passes only with a name that the copy owns.
  EXPECT_EQ(Str(copiedAccessible->Name), u"Accessible");
  EXPECT_EQ(Pool()->CurrentStandard, inFile) << "the current standard moves to the first one left";
}

TEST_F(ParkingTest, LookUpByGuidCopiesIntoEachDrawingsPoolOnce) {
  // The file belongs to no drawing. The look-up must find the standard among the open files and
  // make a copy in the pool of the drawing that asks.
  ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, u"Library");
  ParkingLayoutStandard *library = NewParkingLayoutStandard(file, nullptr, nullptr, nullptr);
  const std::u16string guid = Str(library->GUID);

  ParkingLayoutStandard *copy = FindParkingStandardFromGUID(drawing_, guid.c_str(), 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->File, Pool());
  // The copy lands in a different file from its source, so the name has no prefix.
  EXPECT_EQ(Str(copy->Name), u"Default Standard");
  // The copy keeps the GUID of its source, so a second look-up meets it in the pool and returns
  // the same record instead of copying again.
  EXPECT_EQ(FindParkingStandardFromGUID(drawing_, guid.c_str(), 0), copy);
  EXPECT_EQ(CountLListElements(&Pool()->Items), 1) << "no second copy";

  // A second drawing has a pool of its own; the copy already made for the first drawing must not
  // be handed to it.
  DrawingSettings *second = AllocateDrawingSettings(Key(2), 0);
  ParkingLayoutStandard *secondCopy = FindParkingStandardFromGUID(second, guid.c_str(), 0);
  ASSERT_NE(secondCopy, nullptr);
  EXPECT_NE(secondCopy, copy);
  EXPECT_EQ(secondCopy->File, second->ParkingStandardPool);

  std::u16string otherCase = guid;
  otherCase[0] = u'g';
  EXPECT_EQ(FindParkingStandardFromGUID(drawing_, otherCase.c_str(), 0), nullptr) << "GUIDs compare case-sensitively";
  EXPECT_EQ(FindParkingStandardFromGUID(drawing_, u"not loaded", 0), nullptr);
  EXPECT_EQ(FindParkingStandardFromGUID(nullptr, guid.c_str(), 0), nullptr);

  // How status bits change on copying: 1 or 2 becomes 2, 8 becomes 16, an old 16 is lost and 0x40
  // stays. So 9 = 8 + 1 gives 16 + 2 = 18, and 0x41 gives 0x40 + 2 = 0x42.
  const struct {
    uint32_t flags, copied;
  } statusCases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 2}, {8, 16}, {9, 18}, {16, 0}, {0x41, 0x42}};
  for (const auto &c : statusCases) {
    // A new source for each case is essential: a GUID that is already in the pool would return the
    // earlier copy, with the flags of an earlier case.
    ParkingLayoutStandard *source = NewParkingLayoutStandard(file, nullptr, nullptr, nullptr);
    source->StatusFlags = c.flags;
    ParkingLayoutStandard *made = FindParkingStandardFromGUID(drawing_, sCharPtr(source->GUID), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->StatusFlags, c.copied) << c.flags;
    EXPECT_EQ(source->StatusFlags, c.flags) << "the source keeps its flags";
  }
}

TEST_F(ParkingTest, SourcesNameTheFileAndGroupsDownToTheStandard) {
  ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, u"F");
  ParkingLayoutStandardGroup *a = NewParkingLayoutStandardGroup(file, nullptr, u"A");
  ParkingLayoutStandardGroup *b = NewParkingLayoutStandardGroup(file, a, u"B");
  // A null name is replaced by a placeholder text. To get a group whose name is really empty, the
  // name has to be overwritten afterwards.
  ParkingLayoutStandardGroup *unnamed = NewParkingLayoutStandardGroup(file, b, nullptr);
  EXPECT_EQ(Str(unnamed->Name), u"(Unnamed)");
  CopyTosChar(SCHAR_TAG, &unnamed->Name, u"");
  ParkingLayoutStandard *inB = NewParkingLayoutStandard(file, b, nullptr, nullptr);
  ParkingLayoutStandard *deeper = NewParkingLayoutStandard(file, unnamed, nullptr, nullptr);
  // Passing the file itself as parent puts the standard at the top level, so its source is the
  // file name alone.
  ParkingLayoutStandard *top = NewParkingLayoutStandard(file, file, nullptr, nullptr);
  EXPECT_EQ(inB->ParentID, b->ID);
  EXPECT_EQ(b->ParentID, a->ID);

  sChar *out = nullptr;
  // The full source joins the names from the file down to the parent group, and the document is
  // the name of the direct parent. For deeper, the empty group name adds neither text nor
  // separator, so the path ends at B while the document is empty.
  const struct {
    const ParkingLayoutStandard *standard;
    const char16_t *separator;
    std::u16string full, document;
  } cases[] = {
      {inB, u"|", u"F|A|B", u"B"},
      {inB, u" / ", u"F / A / B", u"B"},
      {deeper, u"|", u"F|A|B", u""},
      {top, u"|", u"F", u"F"},
  };
  for (const auto &c : cases) {
    // The same out text is passed to one call after another and its content is replaced each time;
    // it is released once, after the last use.
    EXPECT_EQ(GetParkingStandardFullSource(c.standard, &out, c.separator), 1);
    EXPECT_EQ(Str(out), c.full);
    EXPECT_EQ(GetParkingStandardSourceDocument(c.standard, &out), 1);
    EXPECT_EQ(Str(out), c.document);
  }

  // A standard whose GUID is its file's name (in other letters) is one of the built-in US standards.
  ParkingLayoutStandardFile *us = NewParkingLayoutStandardFile(nullptr, u"US-Parking");
  ParkingLayoutStandard *usStandard = NewParkingLayoutStandard(us, nullptr, nullptr, nullptr);
  CopyTosChar(SCHAR_TAG, &usStandard->GUID, u"us-PARKING");
  EXPECT_EQ(GetParkingStandardFullSource(usStandard, &out, u"|"), 1);
  EXPECT_EQ(Str(out), u"US Parking Standards");
  EXPECT_EQ(GetParkingStandardSourceDocument(usStandard, &out), 1);
  EXPECT_EQ(Str(out), u"US Parking Standards");

  // out still holds the US text from the previous call, so finding it empty shows that a failed
  // call clears it instead of leaving an old answer behind.
  EXPECT_EQ(GetParkingStandardFullSource(nullptr, &out, u"|"), -1);
  EXPECT_EQ(Str(out), u"");
  EXPECT_EQ(GetParkingStandardSourceDocument(nullptr, &out), -1);
  EXPECT_EQ(GetParkingStandardFullSource(inB, nullptr, u"|"), -1);
  DropsChar(&out);

  // Gives inB a name that the other standards do not have, so the searches by name below can match
  // this one alone.
  CopyTosChar(SCHAR_TAG, &inB->Name, u"Bays");
  EXPECT_EQ(FindParkingStandardFromSource(file, u"F|A|B", u"Bays"), inB);
  EXPECT_EQ(FindParkingStandardFromSource(nullptr, u"F|A|B", u"Bays"), inB) << "every open file searched";
  EXPECT_EQ(FindParkingStandardFromSource(file, u"f|a|b", u"Bays"), nullptr) << "case-sensitive source";
  EXPECT_EQ(FindParkingStandardFromSource(file, u"F|A|B", u"bays"), nullptr) << "case-sensitive name";
  // A null name matches any standard, so the source decides; top is the one directly under F.
  EXPECT_EQ(FindParkingStandardFromSource(file, u"F", nullptr), top);
  EXPECT_EQ(FindParkingStandardFromSource(file, nullptr, nullptr), inB) << "the first in item order";
  inB->Parent = nullptr;  // a ParentID without its parent link is passed over
  // With inB passed over, the next in item order is the one made after it.
  EXPECT_EQ(FindParkingStandardFromSource(file, nullptr, nullptr), deeper);
}

TEST_F(ParkingTest, TheFileTreeIsRebuiltFromStoredIdsWhateverTheirOrder) {
  ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, u"F");
  ParkingLayoutStandardGroup *a = NewParkingLayoutStandardGroup(file, nullptr, u"A");
  ParkingLayoutStandardGroup *b = NewParkingLayoutStandardGroup(file, a, u"B");
  ParkingLayoutStandard *s1 = NewParkingLayoutStandard(file, b, nullptr, nullptr);
  ParkingLayoutStandard *s2 = NewParkingLayoutStandard(file, a, nullptr, nullptr);
  // Scrambled links, as a reader leaves them: only the IDs count.
  a->FirstChild = s1;
  // The IDs still describe F > A > B > s1, with s2 directly under A, while the pointers now
  // contradict them. Validation has to discard the pointers and not build on them.
  s1->Parent = file;
  file->FirstChild = nullptr;
  EXPECT_EQ(ValidateParkingStandardFile(file), 1);
  EXPECT_EQ(file->FirstChild, a);
  EXPECT_EQ(a->Parent, file);
  EXPECT_EQ(a->FirstChild, b);
  // Siblings follow item order: B was made before s2, so it comes first under A.
  EXPECT_EQ(b->NextSibling, s2);
  EXPECT_EQ(b->FirstChild, s1);
  EXPECT_EQ(s1->Parent, b);
  EXPECT_EQ(s2->Parent, a);

  // Damaged IDs: a group that names its own child as parent, and one that names itself. Neither is
  // reached from the file, and nothing loops.
  a->ParentID = b->ID;
  // Made as a normal group first, because its own ID is not known until it exists.
  ParkingLayoutStandardGroup *self = NewParkingLayoutStandardGroup(file, nullptr, u"Self");
  self->ParentID = self->ID;
  EXPECT_EQ(ValidateParkingStandardFile(file), 1);
  EXPECT_EQ(a->Parent, nullptr);
  EXPECT_EQ(self->Parent, nullptr);
  // The list of top-level children ends up empty: A now claims B as parent and the other group
  // claims itself, while B, s1 and s2 sit below A.
  EXPECT_EQ(file->FirstChild, nullptr);
  EXPECT_EQ(ValidateParkingStandardFile(nullptr), -1);
}

TEST_F(ParkingTest, RowsRelinkByIdWithDefaultsForWhatIsGone) {
  ParkingLayoutStandard *s = PoolStandard();
  auto *accessible = Nth<ParkingLayoutStandardBayType>(s->BayTypes, 1);
  // Two rows on the same standard, so the counts further down show a sum over rows and not just
  // the sides of one.
  ParkingRowDetails *row = NewRow(s);
  ParkingRowDetails *other = NewRow(s);
  ParkingLayoutZone *zone = static_cast<ParkingLayoutZone *>(drawing_->ParkingLayoutZones.Head);
  ASSERT_NE(zone, nullptr) << "every drawing has its default zone";
  EXPECT_EQ(Str(zone->Name), u"(Unnamed)");
  ParkingBayDetails *bay = CreateParkingBayDetails(row);
  ParkingSpecialBayDetails *range = CreateParkingSpecialBayDetails(row);
  EXPECT_EQ(range->BayType, s->DefaultBayType);
  EXPECT_EQ(range->BayCount, 1);

  // Stored IDs as a reader leaves them: the pointers unset.
  bay->BayTypeID = accessible->ID;
  // An ID that no part of the standard has, which forces the fallback path. The same number serves
  // for the other unknown references.
  range->BayTypeID = 424242;
  row->Sides[0].BayTypeID = accessible->ID;
  row->Sides[0].ZoneID = int32_t(zone->ID);
  row->Sides[1].ServiceTypeID = 424242;
  row->Sides[1].ZoneID = 424242;
  // A valid pointer next to an unknown ID: the null expected below then proves that the pointer
  // was cleared, not that it was never set.
  row->Sides[1].Zone = zone;
  for (ParkingRowSideDetails &side : row->Sides) side.BayType = nullptr;
  row->Standard = nullptr;
  // The standard is found again through the ID stored in the row, since the pointer to it was just
  // cleared; the parts are then looked up in that standard.
  ASSERT_EQ(ValidateParkingRowPointers(row, 0), 1);
  EXPECT_EQ(row->Standard, s);
  EXPECT_EQ(bay->BayType, accessible);
  EXPECT_EQ(range->BayType, s->DefaultBayType) << "unknown ID: the default";
  // The fallback also replaces the stored ID, so the next pass finds the default by its ID and
  // does not meet the unknown number again.
  EXPECT_EQ(range->BayTypeID, s->DefaultBayType->ID);
  EXPECT_EQ(row->Sides[0].BayType, accessible);
  EXPECT_EQ(row->Sides[0].Zone, zone);
  EXPECT_EQ(row->Sides[1].ServiceType, s->DefaultServiceType);
  // Zones differ from the parts of a standard: there is no fallback, so the pointer becomes null
  // and the ID 0.
  EXPECT_EQ(row->Sides[1].Zone, nullptr) << "unknown zone: none";
  EXPECT_EQ(row->Sides[1].ZoneID, 0);

  // Recounting twice gives the same counts: each row once, each reference once.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(ResetParkingStandardPointerIDs(s), 1);
    EXPECT_EQ(s->RowUseCount, 2);
    // Default (1) + its two bay types... counted by the sides that use it: row side 1, other's two sides.
    EXPECT_EQ(s->DefaultBayType->UseCount, 1 + 3);
    // Only side 0 of the first row counts here. The single bay uses this type too but adds
    // nothing, just as the special bay range adds nothing to the default type's count.
    EXPECT_EQ(accessible->UseCount, 1);
    // One for being the default plus the two sides of both rows: 1 + 2 * 2 = 5.
    EXPECT_EQ(s->DefaultServiceType->UseCount, 1 + 4);
    EXPECT_EQ(s->DefaultSafetyZone->UseCount, 1 + 2) << "the default and both bay types";
  }
  EXPECT_EQ(ResetParkingStandardPointerIDs(nullptr), -1);

  // A standard that is not in the drawing's pool: -1 and the row as it was.
  row->ParkingStandardID = 424242;
  // Gives the bay an ID that disagrees with its pointer. If the failing call relinked anything
  // before giving up, the bay would change to the default type.
  bay->BayTypeID = s->DefaultBayType->ID;
  EXPECT_EQ(ValidateParkingRowPointers(row, 0), -1);
  EXPECT_EQ(row->Standard, s);
  EXPECT_EQ(bay->BayType, accessible);
  EXPECT_EQ(ValidateParkingRowPointers(nullptr, 0), -1);
  (void)other;
}

TEST_F(ParkingTest, AStandardRelinksItsDefaultsPartsAndRowsFromStoredIds) {
  ParkingLayoutStandard *s = PoolStandard();
  auto *accessible = Nth<ParkingLayoutStandardBayType>(s->BayTypes, 1);
  ParkingLayoutStandardBaySize *size = NewParkingLayoutStandardBaySize(s, nullptr);
  ParkingRowDetails *row = NewRow(s);
  // Makes the stored IDs match the pointers before the pointers are cleared; the IDs are all the
  // relinking has to go by.
  ResetParkingStandardPointerIDs(s);
  const int32_t symbolID = accessible->SymbolID;
  // What a reader leaves: IDs only.
  accessible->BaySymbol = nullptr;
  accessible->BayMarkingID = 424242;
  accessible->BayMarking = nullptr;
  size->AngleID = s->DefaultAngle->ID;
  size->ServiceTypeID = 424242;
  // Its stored ID is left alone, so this default can be found again, unlike the safety zone
  // default, whose ID is made unknown on the next line.
  s->DefaultBayType = nullptr;
  s->DefaultSafetyZoneID = 424242;
  row->Standard = nullptr;
  for (ParkingRowSideDetails &side : row->Sides) side.Angle = nullptr;

  ASSERT_EQ(ValidateParkingStandard(s), 1);
  EXPECT_EQ(s->DefaultBayType, static_cast<ParkingLayoutStandardBayType *>(s->BayTypes.Head));
  // Compare with the marking below: a part with an unknown reference falls back to the standard's
  // default, but a default has nothing further to fall back to.
  EXPECT_EQ(s->DefaultSafetyZone, nullptr) << "a default whose ID is gone becomes none";
  EXPECT_EQ(accessible->BaySymbol->ID, symbolID);
  EXPECT_EQ(accessible->BayMarking, s->DefaultBayMarking);
  EXPECT_EQ(size->Angle, s->DefaultAngle);
  EXPECT_EQ(size->ServiceType, s->DefaultServiceType);
  // Validating the standard reaches beyond its own parts: the rows that use it get back their
  // standard and the parts their sides refer to.
  EXPECT_EQ(row->Standard, s);
  EXPECT_EQ(row->Sides[1].Angle, s->DefaultAngle);
}

TEST_F(ParkingTest, UpdatingAStandardsRowsPassesOverRowsThatAreNotInTheDrawing) {
  ParkingLayoutStandard *s = PoolStandard();
  ParkingRowDetails *resident = NewRow(s);
  ParkingRowDetails *erased = NewRow(s);
  ParkingRowDetails *refusing = NewRow(s);
  ParkingRowDetails *other = NewRow(nullptr);
  ParkingRowDetails *temporary = nullptr;
  ASSERT_EQ(CreateParkingRow(1, drawing_->DwgDatabase, &temporary), 1);
  // The temporary row uses the same standard as the others, so it is passed over for not being in
  // the drawing and not for lack of a link.
  SetParkingRowStandardDefaults(temporary, s);
  StandInHost::Get().erased.push_back(erased);
  // This row is in the drawing and uses the standard, but asks to be left out; its flag must be
  // honoured before the row is opened.
  refusing->NoStandardUpdate = 1;
  EXPECT_EQ(UpdateStandardsParkingRows(s), 1);
  // The whole recorded list is compared, so opening a further row, or the same row twice, fails as
  // well. A row that is passed over must not even be opened.
  EXPECT_EQ(ParkingHostFakes::Get().opened, std::vector<void *>{resident});
  EXPECT_EQ(ParkingHostFakes::Get().saved, std::vector<void *>{resident});
  EXPECT_EQ(RecalcParkingRow(resident), 1);
  (void)other;
}

TEST_F(ParkingTest, TheDefaultStandardComesFromTheIniKeys) {
  EngineSettings &current = block()->CurrentSettings;
  // The process ID in the name keeps test runs at the same time from sharing one INI file.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("prk_ini_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::u16string ini = Utf8ToUtf16((dir / "user.ini").string());
  std::copy(ini.begin(), ini.end(), block()->UserINIFile);
  // The file in force is a pointer to the settings buffer, so it must be set before the first read
  // or write of a key.
  block()->UserINIFileInForce = block()->UserINIFile;

  // No file configured: null, and nothing written.
  EXPECT_EQ(GetDefaultParkingLayoutStandard(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir / "user.ini"));

  // A file that cannot be read (the reader's slot is empty): both keys cleared, also in the INI file.
  const char16_t *missing = u"/no/such/standards.oss";
  // The + 1 copies the terminating null too; without it the end of a longer earlier path could
  // stay in the buffer.
  std::copy(missing, missing + std::char_traits<char16_t>::length(missing) + 1, current.DefaultParkingLayoutStandardFile);
  current.DefaultParkingLayoutStandardID = 7;
  // The keys are written to the INI file as well as to the settings in memory, so that the checks
  // below can show both places being cleared.
  PNWritePrivateProfileString(u"Parking", u"DefaultParkingLayoutStandardFile", missing, ini.c_str());
  PNWritePrivateProfileInt(u"Parking", u"DefaultParkingLayoutStandardID", 7, ini.c_str());
  EXPECT_EQ(GetDefaultParkingLayoutStandard(), nullptr);
  EXPECT_EQ(current.DefaultParkingLayoutStandardFile[0], u'\0');
  EXPECT_EQ(current.DefaultParkingLayoutStandardID, 0);
  // Starts as a text that is neither the expected one nor the fallback. An empty result then means
  // that the key exists and is empty; a missing key would give "unset".
  char16_t value[64] = u"x";
  PNGetPrivateProfileString(u"Parking", u"DefaultParkingLayoutStandardFile", u"unset", value, 64, ini.c_str());
  EXPECT_EQ(std::u16string(value), u"");
  // The fallback of -5 tells a stored 0 apart from a key that is not there.
  EXPECT_EQ(PNGetPrivateProfileInt(u"Parking", u"DefaultParkingLayoutStandardID", -5, ini.c_str()), 0);

  // A reader that reports the superseded format: message 10768 with the file name.
  GVSlot(block(), SLOT_ReadInParkingStandard) = reinterpret_cast<void *>(&ParkingHostFakes::Read);
  ParkingHostFakes::Get().readSuperseded = 1;
  // The previous call cleared the path, so it has to be configured again before another read can
  // be tried.
  std::copy(missing, missing + std::char_traits<char16_t>::length(missing) + 1, current.DefaultParkingLayoutStandardFile);
  // Emptied so that the last line looked at below can come only from this call.
  RecordedHostText::Lines().clear();
  EXPECT_EQ(GetDefaultParkingLayoutStandard(), nullptr);
  ASSERT_FALSE(RecordedHostText::Lines().empty());
  EXPECT_NE(RecordedHostText::Lines().back().find(u"The file you are trying to open (/no/such/standards.oss) is in a "
                                                  u"superceded format (Pre Version 9)"),
            std::u16string::npos);

  // A file read in: it becomes current and holds the standard of the configured ID; the second time it
  // is found among the open files (case-insensitively) without reading.
  ParkingLayoutStandardFile *read = NewParkingLayoutStandardFile(nullptr, u"Read");
  CopyTosChar(SCHAR_TAG, &read->FilePath, u"/Standards/Car Parks.oss");
  ParkingLayoutStandard *wanted = NewParkingLayoutStandard(read, nullptr, nullptr, nullptr);
  RemoveFromList(read);  // not open yet: the fake reader lists it when it hands it over
  // Starts from another current file, so that the check after the call shows a real change.
  block()->CurrentParkingStandardFile = Pool();
  ParkingHostFakes::Get().readResult = 1;
  ParkingHostFakes::Get().readFile = read;
  // The number of recorded paths is the number of reads. Clearing it here makes a size of 1 mean
  // one read by the next call, and still 1 later mean no second read.
  ParkingHostFakes::Get().readPaths.clear();
  const char16_t *path = u"/Standards/Car Parks.oss";
  std::copy(path, path + std::char_traits<char16_t>::length(path) + 1, current.DefaultParkingLayoutStandardFile);
  current.DefaultParkingLayoutStandardID = wanted->ID;
  EXPECT_EQ(GetDefaultParkingLayoutStandard(), wanted);
  EXPECT_EQ(block()->CurrentParkingStandardFile, read);
  EXPECT_EQ(ParkingHostFakes::Get().readPaths.size(), 1u);
  // Differs from the stored path in letter case alone.
  const char16_t *otherCase = u"/standards/CAR PARKS.oss";
  std::copy(otherCase, otherCase + std::char_traits<char16_t>::length(otherCase) + 1,
            current.DefaultParkingLayoutStandardFile);
  EXPECT_EQ(GetDefaultParkingLayoutStandard(), wanted);
  EXPECT_EQ(ParkingHostFakes::Get().readPaths.size(), 1u) << "found open, not read again";

  // An ID that names a group, or nothing: both keys cleared.
  current.DefaultParkingLayoutStandardID = NewParkingLayoutStandardGroup(read, nullptr, u"G")->ID;
  EXPECT_EQ(GetDefaultParkingLayoutStandard(), nullptr);
  EXPECT_EQ(current.DefaultParkingLayoutStandardFile[0], u'\0');
  std::filesystem::remove_all(dir);
}

TEST_F(ParkingTest, DroppingTheCurrentFileClearsItAndUnlistsIt) {
  // The first drawing's pool became current when none was; a file of its own replaces it while no
  // file is open (a pool never is), a second one does not.
  EXPECT_EQ(block()->CurrentParkingStandardFile, Pool());
  EXPECT_EQ(Pool()->IsPool, 1);
  EXPECT_EQ(Pool()->AccessLevel, 3);
  EXPECT_EQ(Str(Pool()->Name), u"Pool");
  EXPECT_EQ(CountLListElements(&Pool()->Users), 2);
  ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, nullptr);
  EXPECT_EQ(Str(file->Name), u"(Unnamed)");
  EXPECT_EQ(file->IsPool, 0);
  EXPECT_EQ(block()->ParkingStandardFiles.Head, file) << "a pool is not an open file";
  EXPECT_EQ(block()->CurrentParkingStandardFile, file);
  ParkingLayoutStandardFile *second = NewParkingLayoutStandardFile(nullptr, u"Second");
  // The first open file keeps its place as the current one when another is added.
  EXPECT_EQ(block()->CurrentParkingStandardFile, file);

  // Dropping nulls the pointer it is given, which here is a local copy; file itself then points at
  // a record that is gone and is not used again.
  ParkingLayoutStandardFile *drop = file;
  DropParkingLayoutStandardFile(&drop);
  EXPECT_EQ(drop, nullptr);
  // The current file becomes none although another is still open. This differs from standards,
  // where the current one moves on to the first left in the file.
  EXPECT_EQ(block()->CurrentParkingStandardFile, nullptr);
  EXPECT_EQ(block()->ParkingStandardFiles.Head, second) << "unlinked from the open files";
  EXPECT_EQ(CountLListElements(&block()->ParkingStandardFiles), 1);

  block()->CurrentParkingStandardFile = Pool();
  // Passes the drawing's own member, so the drawing is left with null and not with the address of
  // the dropped pool.
  DropParkingLayoutStandardFile(&drawing_->ParkingStandardPool);
  EXPECT_EQ(drawing_->ParkingStandardPool, nullptr);
  EXPECT_EQ(block()->CurrentParkingStandardFile, nullptr) << "never left pointing at the dropped pool";
  // A null address counts as nothing to do and succeeds, whereas the validate functions return -1
  // for null.
  EXPECT_EQ(DropParkingLayoutStandardFile(nullptr), 1);
}

TEST_F(ParkingTest, AttributesAreMatchedInTheTargetDrawingAndKeepLayerNumbersOnlyUnderHostKind5) {
  EntityAttribDetails source{};
  source.AttribTypeID = 17;
  source.Colour = 0x123456;
  source.LineTypeScale = 2500;
  source.LineWeight = 35;
  // Taken from the template drawing on purpose: copying the pointer as it is would leave the
  // target tied to another drawing's line type, so the copy must look up the matching entry.
  source.LineType = FindStandardLineType(&Template(), 2);
  source.LayerNumber = 4;
  // Without a real source entry the match by line type would have nothing to work on, so the test
  // stops here.
  ASSERT_NE(source.LineType, nullptr);
  // 6 is included next to 5 so that a test for "5 or above" in place of "exactly 5" would fail.
  for (const int32_t hostKind : {0, 1, 5, 6}) {
    block()->HostKind = hostKind;
    // A new zeroed target for each host kind, so a layer number copied under kind 5 cannot carry
    // over into the pass for kind 6.
    EntityAttribDetails target{};
    EXPECT_EQ(CopyParkingStandardAttribs(drawing_, &target, &source), 1);
    EXPECT_EQ(target.AttribTypeID, 17);
    EXPECT_EQ(target.Colour, 0x123456);
    EXPECT_EQ(target.LineTypeScale, 2500);
    EXPECT_EQ(target.LineWeight, 35);
    EXPECT_EQ(target.LineType, FindStandardLineType(drawing_, 2)) << "the drawing's own entry";
    EXPECT_EQ(target.LayerNumber, hostKind == 5 ? 4 : 0) << hostKind;
  }
  // HostKind sits in the block's settings, not in a local, so it is put back to 0 once the loop is
  // done.
  block()->HostKind = 0;
}
