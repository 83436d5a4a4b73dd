// Equations: identities, copies and the naming of the source's parameter table, lists, the
// equation-type enumeration and the built-in parameter tables.
#include "UnitsFixture.h"
#include "clay/CLAY_EquationData.h"
#include "clay/CLAY_LIST.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how equations, their parameter tables and lists of both are made, copied and released.
// Parameter tables are built from a numeric equation type and can be attached to an equation,
// whose TableID then repeats the table's own id. Copying walks from the source equation to its
// table and either keeps or renews the identities, depending on the last argument. The tests own
// what they create, so each one ends by releasing its equations and tables.
std::u16string NameOf(const sChar *s) { return sCharPtr(s); }

using EquationDataTest = UnitsBlockTest;

// The index is a cursor that the call moves forward. Starting from 0 gives eight entries, with
// type 11 at position 4 and type 10 at position 5. So a start of 5 yields 10, 15, 14, while -1
// skips the first four entries and begins at type 11.
TEST_F(EquationDataTest, EnumerationFromMinusOneGivesTheAvailableTypes) {
  const struct { int32_t start; std::vector<uint32_t> ids; } cases[] = {
      {-1, {11, 10, 15, 14}},
      {0, {0, 1, 2, 3, 11, 10, 15, 14}},
      {5, {10, 15, 14}},
  };
  for (const auto &c : cases) {
    int32_t index = c.start;
    // 99 is not an expected id, so a call that reported success without storing one would show up
    // in the list.
    uint32_t id = 99;
    std::vector<uint32_t> ids;
    while (EnumerateEquationDataID(&index, &id, nullptr) == 1) ids.push_back(id);
    EXPECT_EQ(ids, c.ids) << c.start;
    // Whatever the start, the cursor ends one past the last position, 7.
    EXPECT_EQ(index, 8);
  }
  int32_t index = -1;
  uint32_t id = 0;
  sChar *name = nullptr;
  ASSERT_EQ(EnumerateEquationDataID(&index, &id, &name), 1);
  EXPECT_EQ(NameOf(name), u"Sight Stopping Distance (IMPERIAL)");
  // Position 0 is not among the available types, yet it still succeeds and gets a placeholder
  // name. The name variable still holds the first text here, and the one drop at the end is for
  // the last text.
  index = 0;
  EnumerateEquationDataID(&index, &id, &name);
  EXPECT_EQ(NameOf(name), u"No Such Equation");
  DropsChar(&name);
}

TEST_F(EquationDataTest, MetricSightStoppingParameters) {
  TableData *t = nullptr;
  ASSERT_EQ(CreateEquationTableData(10, &t), 1);
  EXPECT_EQ(t->TableType, uint32_t(TABLETYPE_EquationParameters));
  EXPECT_EQ(t->TableColumns, 3u);
  EXPECT_EQ(t->TableRows, 2u);
  EXPECT_NE(t->TableID, 0u);
  EXPECT_EQ(NameOf(t->TableName), u"Sight Stopping Distance (METRIC)");
  EXPECT_EQ(NameOf(t->ColumnDetails[0].Title), u"Parameter");
  EXPECT_EQ(NameOf(t->ColumnDetails[2].Title), u"Units");
  EXPECT_EQ(NameOf(t->ParamName[0]), u"Reaction Time (t)");
  EXPECT_EQ(NameOf(t->ParamName[1]), u"Deceleration (a)");
  // Cells lie row by row, so a cell's index is row * columns + column. With three columns the
  // value of row 1 is cell 1 * 3 + 1 = 4.
  EXPECT_EQ(TableDataCells(t)[0 * 3 + 1], 2.5);
  EXPECT_EQ(TableDataCells(t)[1 * 3 + 1], 3.4);
  // With the row units option, the entries of ColumnDetails carry units by row: entry 0 belongs to
  // the reaction time and entry 1 to the deceleration, although their titles still describe
  // columns.
  EXPECT_EQ(t->ColumnDetails[0].UnitID, 50u);
  EXPECT_EQ(t->ColumnDetails[0].Unit, Unit(50));
  EXPECT_EQ(t->ColumnDetails[1].UnitID, 60u);
  EXPECT_EQ(t->ColumnDetails[1].Unit, Unit(60));
  EXPECT_EQ(t->TableOptions, uint32_t(TABLEOPT_RowUnits));
  // Read in internal units: 2.5 s is 2500 ms.
  EXPECT_EQ(TableDataCellValue(t, 0, 1), 2500.0);
  // Sorting by the value column is refused, so the rows keep the positions by which the parameters
  // are read.
  EXPECT_EQ(SortTableData(t, 1), -1);
  ReleaseTableData(t);
}

TEST_F(EquationDataTest, OtherParameterTables) {
  TableData *linear = nullptr;
  // Type 3 is enumerated from 0 but not from -1. It still has parameters, only without a table
  // name.
  ASSERT_EQ(CreateEquationTableData(3, &linear), 1);
  EXPECT_EQ(linear->TableName, nullptr) << "type 3 is not available, so the table has no name";
  EXPECT_EQ(linear->TableColumns, 2u);
  EXPECT_EQ(NameOf(linear->ParamName[0]), u"Multiplier (m)");
  EXPECT_EQ(NameOf(linear->ParamName[1]), u"Offset (c)");
  // There is no units column here, so the row width is 2 and the values of rows 0 and 1 are cells
  // 1 and 3.
  EXPECT_EQ(TableDataCells(linear)[1], 1.0);
  EXPECT_EQ(TableDataCells(linear)[3], 0.0);
  EXPECT_EQ(linear->ColumnDetails[0].Unit, nullptr);

  TableData *imperial = nullptr;
  ASSERT_EQ(CreateEquationTableData(11, &imperial), 1);
  // The same parameter is 3.4 in unit 60 in the metric table and 11.2 in unit 61 here.
  EXPECT_EQ(TableDataCells(imperial)[1 * 3 + 1], 11.2);
  EXPECT_EQ(imperial->ColumnDetails[1].Unit, Unit(61));
  TableData *gap = nullptr;
  ASSERT_EQ(CreateEquationTableData(14, &gap), 1);
  EXPECT_EQ(gap->TableRows, 1u);
  EXPECT_EQ(NameOf(gap->ParamName[0]), u"Critical Gap Time (t)");
  EXPECT_EQ(NameOf(gap->TableName), u"Conflict Sight Distance (METRIC)");

  TableData *none = nullptr;
  // A type without parameters reports -1 and leaves the output pointer null, so there is nothing
  // to release.
  EXPECT_EQ(CreateEquationTableData(1, &none), -1);
  EXPECT_EQ(none, nullptr);
  for (TableData *t : {linear, imperial, gap}) ReleaseTableData(t);
}

TEST_F(EquationDataTest, NewEquationsGetDistinctIdentities) {
  EquationData *a = NewEquationData(4);
  EquationData *b = NewEquationData(4);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->Header.StructID, STRUCTID_EquationData);
  EXPECT_EQ(a->EquationType, 4u);
  EXPECT_NE(a->EquationID, b->EquationID);
  EXPECT_EQ(a->ParameterTable, nullptr);
  EXPECT_EQ(a->TableID, 0u);
  // The second argument asks for the attached table to be released too; having no table is
  // accepted.
  ReleaseEquationData(a, 1);
  ReleaseEquationData(b, 1);
}

// A last argument of 0 asks for a new identity and 1 keeps the old one. Either way the source
// changes as well, because its table is renamed to the equation's name followed by its id in
// brackets.
TEST_F(EquationDataTest, CopyNamesTheSourceTableAndTakesANewIdentity) {
  EquationData *source = NewEquationData(2);
  source->EquationID = 77;
  source->ControlID = 10;
  source->ExtraValue = 5;
  ASSERT_EQ(CreateEquationTableData(10, &source->ParameterTable), 1);
  source->TableID = source->ParameterTable->TableID;

  EquationData *copy = CopyEquationData(source, nullptr, 0);
  ASSERT_NE(copy, nullptr);
  // The source has no name yet, so only the bracketed id follows the space.
  EXPECT_EQ(NameOf(source->ParameterTable->TableName), u" [77]");
  EXPECT_NE(copy->EquationID, 77u);
  // The source was based on nothing, so its own id 77 becomes the origin of the copy.
  EXPECT_EQ(copy->BasedOnID, 77);
  EXPECT_EQ(NameOf(copy->EquationName), u"Copy of ");
  EXPECT_EQ(copy->EquationType, 2u);
  EXPECT_EQ(copy->ControlID, 10u);
  EXPECT_EQ(copy->ExtraValue, 5u);
  ASSERT_NE(copy->ParameterTable, nullptr);
  EXPECT_NE(copy->ParameterTable, source->ParameterTable);
  EXPECT_EQ(copy->TableID, copy->ParameterTable->TableID);
  EXPECT_NE(copy->TableID, source->TableID);
  // The copied table carries the built-in name and not " [77]", which shows that the table is
  // copied before the source's table is renamed.
  EXPECT_EQ(NameOf(copy->ParameterTable->TableName), u"Copy of Sight Stopping Distance (METRIC)");

  CopyTosChar(SCHAR_TAG, &source->EquationName, u"Stop");
  source->BasedOnID = 12;
  EquationData *kept = CopyEquationData(source, nullptr, 1);
  EXPECT_EQ(kept->EquationID, 77u);
  EXPECT_EQ(kept->BasedOnID, 12);
  EXPECT_EQ(NameOf(kept->EquationName), u"Stop");
  EXPECT_EQ(kept->TableID, source->TableID);
  // The same order shows here: the copy has the name left by the previous call, while the source's
  // table already has the new one.
  EXPECT_EQ(NameOf(kept->ParameterTable->TableName), u" [77]");
  EXPECT_EQ(NameOf(source->ParameterTable->TableName), u"Stop [77]");
  EquationData *renewed = CopyEquationData(source, nullptr, 0);
  // An origin that is already set passes on unchanged, so a copy of a copy points to 12 and not to
  // 77.
  EXPECT_EQ(renewed->BasedOnID, 12);
  EXPECT_EQ(NameOf(renewed->EquationName), u"Copy of Stop");
  EXPECT_EQ(CopyEquationData(nullptr, nullptr, 1), nullptr);
  for (EquationData *e : {source, copy, kept, renewed}) ReleaseEquationData(e, 1);
}

TEST_F(EquationDataTest, CopyWithoutTableHasNone) {
  EquationData *source = NewEquationData(1);
  EquationData *copy = CopyEquationData(source, nullptr, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ParameterTable, nullptr);
  EXPECT_EQ(copy->TableID, 0u);
  EXPECT_EQ(copy->EquationID, source->EquationID);
  ReleaseEquationData(source, 1);
  ReleaseEquationData(copy, 1);
}

TEST_F(EquationDataTest, ListsCopyAndReleaseWithOrWithoutTables) {
  LinkedList source{}, destination{};
  // The equations have type 0, and ControlID serves only as a mark by which the order can be
  // recognised after copying.
  for (uint32_t id : {10u, 14u}) {
    EquationData *e = NewEquationData(0);
    e->ControlID = id;
    CreateEquationTableData(id, &e->ParameterTable);
    AddToLList(e, &source);
  }
  ASSERT_EQ(CopyEquationDataList(&destination, &source, nullptr), 1);
  ASSERT_EQ(CountLListElements(&destination), 2);
  auto *first = static_cast<EquationData *>(destination.Head);
  EXPECT_EQ(first->ControlID, 10u);
  // Copying a list keeps the identities, unlike a single copy with 0.
  EXPECT_EQ(first->EquationID, static_cast<EquationData *>(source.Head)->EquationID);
  // A missing source is refused, and the destination must survive that, since its records are
  // walked next.
  EXPECT_EQ(CopyEquationDataList(&destination, nullptr, nullptr), -1);

  // Keeping the tables: the caller frees them afterwards.
  std::vector<TableData *> tables;
  // The table pointers have to be collected before the release, because the records that hold them
  // are gone afterwards.
  for (auto *e = first; e; e = NextRecord(e)) tables.push_back(e->ParameterTable);
  EXPECT_EQ(ReleaseEquationDataList(&destination, 0), 1);
  EXPECT_EQ(destination.Head, nullptr);
  EXPECT_EQ(destination.Tail, nullptr);
  for (TableData *t : tables) ReleaseTableData(t);
  EXPECT_EQ(ReleaseEquationDataList(&source, 1), 1);
  // Releasing nothing counts as success, for a list as for a single equation.
  EXPECT_EQ(ReleaseEquationDataList(nullptr, 1), 1);
  EXPECT_EQ(ReleaseEquationData(nullptr, 1), 1);
}

}  // namespace
