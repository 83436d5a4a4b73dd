// Scaling units: the built-in list, default and matching units, lookups by abbreviation and old name
// id, texts, enumeration and formatting.
#include "UnitsFixture.h"
#include "clay/CLAY_EquationData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_TableData.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Checks the list of scaling units through the functions that build, search, extend and format it,
// then checks the block's table of function slots. The list hangs off the shared block and
// FindMatchingUnit may change it, so within a test the order of the statements matters. IdOf turns
// a null result into 0, which no built-in unit has as its id, so a table of cases can state a miss
// as an ordinary expected number.
uint32_t IdOf(const ScalingUnitDetails *u) { return u ? u->UnitID : 0; }

TEST_F(UnitsBlockTest, ListHoldsTheTableInOrderWithExactFactors) {
  EXPECT_EQ(CountLListElements(&block()->Units), 20);
  const uint32_t order[] = {10, 11, 12, 13, 20, 21, 22, 23, 24, 30, 31, 32, 33, 40, 41, 42, 50, 60, 61, 70};
  // The walk checks for null before it reads a record, so a list that is too short ends the test
  // instead of crashing it. The count of 20 above catches a list that is too long.
  auto *u = static_cast<ScalingUnitDetails *>(block()->Units.Head);
  for (uint32_t id : order) {
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->UnitID, id);
    EXPECT_EQ(u->Header.StructID, STRUCTID_ScalingUnitDetails);
    u = NextRecord(u);
  }
  // Factors turn one unit into micrometres or micrometres per second: 1 km/h is 1000000000
  // micrometres in 3600 s. The comparison is exact, so a factor rounded to a few decimals fails
  // here.
  EXPECT_EQ(Unit(30)->Factor, 1000000000.0 / 3600.0);
  EXPECT_EQ(Unit(41)->Factor, 180000.0 / std::numbers::pi);
  EXPECT_EQ(Unit(24)->Factor, 1609344000.0);
  // 100 km/h in micrometres per second; a right angle in radians.
  EXPECT_NEAR(100 * Unit(30)->Factor, 27777777.78, 0.01);
  // Angles come out in thousandths of a degree: pi / 2 times 180000 / pi is 90000. The tolerance
  // covers the rounding of pi.
  EXPECT_NEAR(std::numbers::pi / 2 * Unit(41)->Factor, 90000.0, 1e-9);
}

TEST_F(UnitsBlockTest, DefaultUnitOfEachTypeAndSystem) {
  // One unit can be the default of both systems, as 40 is for type 3. Type 6 and system bit 4 have
  // no unit, so the search gives null and IdOf turns it into 0.
  const struct { uint32_t type, bit, expected; } cases[] = {
      {1, 1, 12}, {1, 2, 21}, {2, 1, 30}, {2, 2, 32}, {3, 1, 40}, {3, 2, 40},
      {4, 2, 50}, {5, 1, 60}, {5, 2, 61}, {7, 2, 70}, {6, 1, 0},  {1, 4, 0},
  };
  for (auto c : cases) EXPECT_EQ(IdOf(FindDefaultUnit(c.type, c.bit)), c.expected) << c.type << "/" << c.bit;
}

TEST_F(UnitsBlockTest, MatchingUnitAddsMaskOrAppendsOnce) {
  ScalingUnitDetails *meters = Unit(12);
  ScalingUnitDetails probe{};
  probe.UnitID = 12;
  probe.UnitType = 1;
  // The probe agrees with the meters in id, type and factor and differs in the system. The
  // existing record is returned with the bits joined, 1 | 2 = 3, and nothing is appended.
  probe.SystemMask = 2;
  probe.Factor = 1000000.0;
  EXPECT_EQ(FindMatchingUnit(&probe), meters);
  EXPECT_EQ(meters->SystemMask, 3u);
  // The same search gives 21 on an untouched list. Widening a mask can therefore change a default,
  // because 12 stands before 21.
  EXPECT_EQ(FindDefaultUnit(1, 2), meters) << "meters now leads the imperial lengths in list order";

  // Half a micrometre of difference in the factor makes it another unit, although the id is still
  // 12. The new record goes to the tail, and the repeated call below finds it again, so the list
  // stops at 21 entries.
  probe.Factor = 1000000.5;
  ScalingUnitDetails *added = FindMatchingUnit(&probe);
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added, meters);
  EXPECT_EQ(block()->Units.Tail, added);
  EXPECT_EQ(added->SystemMask, 2u);
  EXPECT_EQ(FindMatchingUnit(&probe), added);
  EXPECT_EQ(CountLListElements(&block()->Units), 21);
  EXPECT_EQ(FindMatchingUnit(nullptr), nullptr);
}

TEST_F(UnitsBlockTest, AbbreviationLookupIgnoresCaseAndHonoursType) {
  // Type 0 searches all types, while any other type limits the search: "ft" is found as type 1 and
  // not as type 2. Descriptions do not count, so "meters" finds nothing where "m" finds 12.
  const struct { uint32_t type; const char16_t *text; uint32_t expected; } cases[] = {
      {0, u"KM/H", 30}, {1, u"ft", 21}, {2, u"ft", 0},   {0, u"in", 20}, {0, u"M/S/S", 60},
      {0, u"%", 70},    {0, u"m", 12},  {5, u"m", 0},    {0, u"", 0},    {0, u"meters", 0},
  };
  for (auto c : cases)
    EXPECT_EQ(IdOf(FindUnitFromAbreviation(c.type, c.text)), c.expected) << c.type << " " << Utf16ToUtf8(c.text);
  EXPECT_EQ(FindUnitFromAbreviation(0, nullptr), nullptr);
}

TEST_F(UnitsBlockTest, OldNameIdAndMetricFlag) {
  EXPECT_EQ(FindUnitIDByOldUINameResourceID(515), 12u);
  EXPECT_EQ(FindUnitIDByOldUINameResourceID(38107), 70u);
  EXPECT_EQ(FindUnitIDByOldUINameResourceID(999), 0u);
  EXPECT_EQ(ScalingUnitIsMetric(Unit(30)), 1);
  // A unit that is not metric gives -1 and not 0, so the result must be compared with 1; used as a
  // plain condition it would be true for feet as well.
  EXPECT_EQ(ScalingUnitIsMetric(Unit(21)), -1);
  EXPECT_EQ(ScalingUnitIsMetric(nullptr), -1);
  ScalingUnitDetails unknown{};
  unknown.UnitID = 99;
  EXPECT_EQ(ScalingUnitIsMetric(&unknown), -1);
}

TEST_F(UnitsBlockTest, EnumerationByTypeAndOverAllUnits) {
  // Both -1 here and 0 further down start at the first unit. The index counts the matches and not
  // the places in the list: it ends at 4 after four speeds, although unit 30 is the tenth record.
  int32_t index = -1;
  ScalingUnitDetails *u = nullptr;
  std::vector<uint32_t> ids;
  while (EnumerateUnitsByType(&index, 2, &u) == 1) ids.push_back(u->UnitID);
  EXPECT_EQ(ids, (std::vector<uint32_t>{30, 31, 32, 33}));
  EXPECT_EQ(index, 4);

  // A negative type counts every unit with a positive id: an added unit with id 0 is skipped.
  ScalingUnitDetails probe{};
  // No length has the factor 5.0, so the probe is appended with its id of 0. The list then holds
  // 21 records, of which 20 are counted.
  probe.UnitType = 1;
  probe.Factor = 5.0;
  ASSERT_NE(FindMatchingUnit(&probe), nullptr);
  int32_t n = 0;
  for (index = 0; EnumerateUnitsByType(&index, -1, &u) == 1;) ++n;
  EXPECT_EQ(n, 20);
  EXPECT_EQ(EnumerateUnitsByType(nullptr, 2, &u), -1);
}

TEST_F(UnitsBlockTest, TextsFollowTheTableAndAreCut) {
  // The two texts of a unit can differ, as "mtr/s" and "m/s" do for 31, so a mix-up of the two
  // functions shows.
  const struct { uint32_t id; const char16_t *description, *abbreviation; } cases[] = {
      {12, u"meters", u"m"}, {20, u"inches", u"In"}, {30, u"km/h", u"km/h"}, {31, u"mtr/s", u"m/s"},
      {32, u"mph", u"mph"},  {33, u"ft/s", u"f/s"},  {70, u"%", u"%"},
  };
  char16_t buffer[40];
  for (auto c : cases) {
    EXPECT_EQ(GetUnitDescription(Unit(c.id), buffer, 40), 1);
    EXPECT_EQ(Text(buffer), Text(c.description));
    EXPECT_EQ(GetUnitAbbreviation(Unit(c.id), buffer, 40), 1);
    EXPECT_EQ(Text(buffer), Text(c.abbreviation));
  }
  // Room for 5 means four characters and the terminator, so the description of unit 60 is cut
  // after "mtr/".
  GetUnitDescription(Unit(60), buffer, 5);
  EXPECT_EQ(Text(buffer), u"mtr/");
  // The x shows that a failed call really empties the buffer. A caller may print it without
  // looking at the result.
  buffer[0] = u'x';
  EXPECT_EQ(GetUnitAbbreviation(nullptr, buffer, 40), -1);
  EXPECT_EQ(Text(buffer), u"");
  ScalingUnitDetails unknown{};
  unknown.UnitID = 99;
  buffer[0] = u'x';
  EXPECT_EQ(GetUnitDescription(&unknown, buffer, 40), -1);
  EXPECT_EQ(Text(buffer), u"");
}

TEST_F(UnitsBlockTest, FormatWritesSixDecimalsAndTheAbbreviation) {
  char16_t buffer[20];
  // The value is printed as given, without the unit's factor: 2.5 stays 2.500000 although the
  // factor of meters is 1000000. Without a unit the number stands alone.
  EXPECT_EQ(FormatUnitValue(Unit(12), 2.5, buffer, 20), 1);
  EXPECT_EQ(Text(buffer), u"2.500000m");
  FormatUnitValue(Unit(30), -0.25, buffer, 20);
  EXPECT_EQ(Text(buffer), u"-0.250000km/h");
  FormatUnitValue(nullptr, 1.0, buffer, 20);
  EXPECT_EQ(Text(buffer), u"1.000000");
  FormatUnitValue(Unit(12), 2.5, buffer, 5);
  EXPECT_EQ(Text(buffer), u"2.50");
  buffer[0] = u'x';
  // The call leaves a buffer of 2 as it was, so the test ends the text itself; otherwise Text
  // would read on past the x.
  buffer[1] = 0;
  EXPECT_EQ(FormatUnitValue(Unit(12), 2.5, buffer, 2), 1);
  EXPECT_EQ(Text(buffer), u"x");
}

TEST_F(UnitsBlockTest, ReleaseEmptiesTheListAndCreateNeedsABlock) {
  // TearDown releases the list once more, so releasing an empty list has to work.
  EXPECT_EQ(ReleaseUnitsList(), 1);
  EXPECT_EQ(block()->Units.Head, nullptr);
  EXPECT_EQ(block()->Units.Tail, nullptr);
  EXPECT_EQ(FindDefaultUnit(1, 1), nullptr);
  gGlobals = nullptr;
  EXPECT_EQ(CreateUnitsList(), -1);
  EXPECT_EQ(FindScalingUnitFromID(12, nullptr), -1);
  // The block is put back before the test ends, because TearDown releases the units and line types
  // through it.
  gGlobals = block();
}

using UnitsSlotsTest = BlockTest;

TEST_F(UnitsSlotsTest, CoreLayerStoresEachOperationInItsSlot) {
  // This fixture makes no units list, so whatever the slots hold comes from this call.
  ASSERT_EQ(InitialiseCLAYModule(64, 1802, -70792, block()), 1);
  // The casts to void * let functions of different signatures share one table. Neighbouring slots
  // lie 8 apart, the size of one pointer, so a member added or removed in front of them shifts
  // them and fails here with the slot's number.
  const struct { uint32_t slot; void *function; } cases[] = {
      {6032, reinterpret_cast<void *>(GetUnitDescription)},
      {6040, reinterpret_cast<void *>(GetUnitAbbreviation)},
      {6072, reinterpret_cast<void *>(FormatUnitValue)},
      {6080, reinterpret_cast<void *>(FindMatchingUnit)},
      {6104, reinterpret_cast<void *>(FindMatchingLineType)},
      {6120, reinterpret_cast<void *>(FindNamedLineType)},
      {6128, reinterpret_cast<void *>(FindStandardLineType)},
      {6136, reinterpret_cast<void *>(GetLineTypeDescription)},
      {6192, reinterpret_cast<void *>(FindUnitFromAbreviation)},
      {6368, reinterpret_cast<void *>(FindDefaultUnit)},
      {6616, reinterpret_cast<void *>(NewTableData)},
      {6624, reinterpret_cast<void *>(CopyTableData)},
      {6632, reinterpret_cast<void *>(CopyTableDataList)},
      {6640, reinterpret_cast<void *>(TableDataAddRow)},
      {6648, reinterpret_cast<void *>(TableDataDeleteRow)},
      {6656, reinterpret_cast<void *>(ReleaseTableData)},
      {6664, reinterpret_cast<void *>(ReleaseTableDataList)},
      {6672, reinterpret_cast<void *>(EnumerateTableDataID)},
      {6680, reinterpret_cast<void *>(ExtractTableDataValue)},
      {6688, reinterpret_cast<void *>(CreateBaseTableData)},
      {6696, reinterpret_cast<void *>(NewEquationData)},
      {6704, reinterpret_cast<void *>(CopyEquationData)},
      {6712, reinterpret_cast<void *>(CopyEquationDataList)},
      {6720, reinterpret_cast<void *>(ReleaseEquationData)},
      {6728, reinterpret_cast<void *>(ReleaseEquationDataList)},
      {6736, reinterpret_cast<void *>(EnumerateEquationDataID)},
      {6744, reinterpret_cast<void *>(CreateEquationTableData)},
      {6752, reinterpret_cast<void *>(EnumerateUnitsByType)},
      {6760, reinterpret_cast<void *>(FindScalingUnitFromID)},
      {6768, reinterpret_cast<void *>(SortTableData)},
      {6808, reinterpret_cast<void *>(ScalingUnitIsMetric)},
      {6936, reinterpret_cast<void *>(FindUnitIDByOldUINameResourceID)},
  };
  for (auto c : cases) EXPECT_EQ(GVSlot(block(), c.slot), c.function) << c.slot;
  ShutDown();  // frees what the initialisation made
}

}  // namespace
