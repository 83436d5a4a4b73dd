// Lookup tables: sizes, the lookup and its options, copies, rows, sorting, lists and built-in
// definitions.
#include "UnitsFixture.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_TableData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A stand-in settings record: the operations that need settings only test them.
int gSettingsStandIn;
DrawingSettings *Settings() { return reinterpret_cast<DrawingSettings *>(&gSettingsStandIn); }

// A table of the rows given, each row's cells in column order.
TableData *MakeTable(uint32_t columns, const std::vector<std::vector<double>> &rows, uint32_t type = 12) {
  // The row count comes from rows and the width from columns, so each inner vector needs at least
  // that many entries; they are read without a check. The caller releases the table.
  TableData *t = NewTableData(type, columns, uint32_t(rows.size()));
  // Cells lie row after row: in a table of 3 columns, row 1 column 2 is cell 1 * 3 + 2 = 5.
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < columns; ++c) TableDataCells(t)[r * columns + c] = rows[r][c];
  return t;
}

// Reads the stored number as it is, without the unit factor that TableDataCellValue applies and
// without checking row or column.
double Cell(const TableData *t, uint32_t row, uint32_t column) { return TableDataCells(t)[row * t->TableColumns + column]; }

void Name(TableData *t, uint32_t row, const char16_t *name) { CopyTosChar(SCHAR_TAG, &t->ParamName[row], name); }

std::u16string NameOf(const sChar *s) { return sCharPtr(s); }

using TableDataTest = UnitsBlockTest;

TEST_F(TableDataTest, NewTableIsZeroedAndBounded) {
  TableData *t = NewTableData(12, 10, 3);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Header.StructID, STRUCTID_TableData);
  EXPECT_EQ(t->TableType, 12u);
  EXPECT_EQ(t->TableColumns, 10u);
  EXPECT_EQ(t->TableRows, 3u);
  EXPECT_EQ(t->TableID, 0u);
  EXPECT_GE(t->Header.AllocatedSize, int32_t(sizeof(TableData) + 30 * sizeof(double)));
  for (int i = 0; i < 30; ++i) ASSERT_EQ(TableDataCells(t)[i], 0.0);
  ReleaseTableData(t);
  EXPECT_EQ(NewTableData(12, 11, 2), nullptr);
  // 2 * 0x10000000 cells of 8 bytes are 0x100000000 bytes, which wraps to 0 in 32 bits. The size
  // has to be checked before it is narrowed, or a huge table would get a tiny block.
  EXPECT_EQ(NewTableData(12, 2, 0x10000000u), nullptr) << "cells past the 32-bit allocation size";
  EXPECT_EQ(NewTableData(12, 10, 0xFFFFFFFFu), nullptr);
  // The row count has no limit of its own: with zero columns the product is zero, so even the
  // largest count is accepted.
  TableData *empty = NewTableData(12, 0, 0xFFFFFFFFu);
  ASSERT_NE(empty, nullptr) << "no columns, no cells";
  ReleaseTableData(empty);
}

TEST_F(TableDataTest, LookupInterpolatesLinearlyAndSetsOption16) {
  TableData *t = MakeTable(2, {{10, 20}, {30, 60}});
  double v = 0;
  ASSERT_EQ(ExtractTableDataValue(t, 20, &v), 1);
  EXPECT_EQ(v, 40);
  // The lookup writes to the table: with no option chosen it stores the linear one, so it is not a
  // read-only operation.
  EXPECT_EQ(t->TableOptions, uint32_t(TABLEOPT_Linear));
  // A key on a row gives that row's value, a key past the last row holds the last value, and a key
  // before the first row fails. Key 25 gives 20 + 15 / 20 * 40 = 50.
  const struct { double key; int32_t result; double value; } cases[] = {
      {10, 1, 20}, {30, 1, 60}, {45, 1, 60}, {5, -1, 0}, {25, 1, 50},
  };
  for (auto c : cases) {
    v = 0;
    EXPECT_EQ(ExtractTableDataValue(t, c.key, &v), c.result) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  // With both options set, no interpolation wins: the value is that of the last row whose key is
  // not above the one asked for. Key 29.9 still gives 20, and the step to 60 comes exactly at 30.
  t->TableOptions = TABLEOPT_NoInterpolation | TABLEOPT_Linear;
  EXPECT_EQ((ExtractTableDataValue(t, 20, &v), v), 20);
  EXPECT_EQ((ExtractTableDataValue(t, 29.9, &v), v), 20);
  EXPECT_EQ((ExtractTableDataValue(t, 30, &v), v), 60);
  EXPECT_EQ(ExtractTableDataValue(t, 20, nullptr), -1);
  ReleaseTableData(t);
}

TEST_F(TableDataTest, OneRowOneColumnAndNoTable) {
  TableData *one = MakeTable(2, {{10, 7}});
  double v = 0;
  EXPECT_EQ(ExtractTableDataValue(one, 10, &v), 1);
  EXPECT_EQ(v, 7);
  EXPECT_EQ((ExtractTableDataValue(one, 1e9, &v), v), 7);
  EXPECT_EQ(ExtractTableDataValue(one, 9.99, &v), -1);
  // Keys are column 0 and values column 1, so a table with one column has nothing to return. The
  // four keys fall before, on, between and after the rows, and each fails.
  TableData *keysOnly = MakeTable(1, {{10}, {20}});
  for (double key : {5.0, 10.0, 15.0, 25.0}) EXPECT_EQ(ExtractTableDataValue(keysOnly, key, &v), -1);
  TableData *noRows = NewTableData(12, 2, 0);
  EXPECT_EQ(ExtractTableDataValue(noRows, 1, &v), -1);
  EXPECT_EQ(ExtractTableDataValue(nullptr, 1, &v), -1);
  ReleaseTableData(one);
  ReleaseTableData(keysOnly);
  ReleaseTableData(noRows);
}

TEST_F(TableDataTest, GeometricOptionOnlyWhenLinearIsAbsent) {
  TableData *t = MakeTable(2, {{10, 20}, {30, 80}});
  double v = 0;
  // The logarithmic option stands alone here. The lookup must then not add the linear one, as it
  // does for a table without options.
  t->TableOptions = TABLEOPT_Logarithmic;
  ASSERT_EQ(ExtractTableDataValue(t, 20, &v), 1);
  EXPECT_DOUBLE_EQ(v, 40) << "20 * (80 / 20)^0.5";
  EXPECT_DOUBLE_EQ((ExtractTableDataValue(t, 10, &v), v), 20);
  EXPECT_EQ(t->TableOptions, uint32_t(TABLEOPT_Logarithmic));
  t->TableOptions = TABLEOPT_Logarithmic | TABLEOPT_Linear;
  EXPECT_DOUBLE_EQ((ExtractTableDataValue(t, 20, &v), v), 50);
  // A value that is not positive cannot grow geometrically: linear.
  TableDataCells(t)[1] = 0;
  t->TableOptions = TABLEOPT_Logarithmic;
  EXPECT_DOUBLE_EQ((ExtractTableDataValue(t, 20, &v), v), 40);
  ReleaseTableData(t);
}

TEST_F(TableDataTest, ColumnAndRowUnitsGiveInternalUnits) {
  // 36 km/h (10 m/s) gives 20 m, 72 km/h gives 60 m.
  TableData *t = MakeTable(2, {{36, 20}, {72, 60}});
  t->ColumnDetails[0].Unit = Unit(30);
  t->ColumnDetails[1].Unit = Unit(12);
  double v = 0;
  // The key is passed in internal units, so 54 is multiplied by the factor of the key column's
  // unit. 54 lies midway between 36 and 72, which gives 40 m, or 40e6 internal units.
  ASSERT_EQ(ExtractTableDataValue(t, 54 * Unit(30)->Factor, &v), 1);
  EXPECT_NEAR(v, 40e6, 1e-6);
  // The arguments are row, then column: row 1 column 0 holds 72 km/h, which is 20 m/s and 20e6
  // internally. A row or column past the end gives 0 rather than an error.
  EXPECT_NEAR(TableDataCellValue(t, 1, 0), 20e6, 1e-6);
  EXPECT_EQ(TableDataCellValue(t, 2, 0), 0.0);
  EXPECT_EQ(TableDataCellValue(t, 0, 2), 0.0);
  // Row units: entry r holds the unit of row r, whatever the column.
  t->TableOptions = TABLEOPT_RowUnits;
  // The same ColumnDetails entries now serve the rows: entry 0 scales row 0 by 1000, so the 20 in
  // column 1 becomes 20000, and entry 1 scales row 1 by 1e6.
  t->ColumnDetails[0].Unit = Unit(50);
  t->ColumnDetails[1].Unit = Unit(60);
  EXPECT_EQ(TableDataCellValue(t, 0, 1), 20 * 1000.0);
  EXPECT_EQ(TableDataCellValue(t, 1, 0), 72 * 1e6);
  ReleaseTableData(t);
}

TEST_F(TableDataTest, CopyWithNewIdentity) {
  TableData *bends = MakeTable(3, {{1, 2, 3}, {4, 5, 6}}, 13);
  CopyTosChar(SCHAR_TAG, &bends->TableName, u"Bends");
  CopyTosChar(SCHAR_TAG, &bends->ColumnDetails[2].Title, u"Radius");
  bends->ColumnDetails[2].Unit = Unit(12);
  bends->ColumnDetails[2].UnitID = 12;
  bends->ColumnDetails[1].Width = -40;
  Name(bends, 1, u"second");
  bends->TableID = 500;
  bends->TableOptions = TABLEOPT_Original | TABLEOPT_NoInterpolation;
  uint32_t before = uint32_t(std::time(nullptr));

  // The last argument chooses the identity: 0 gives a new TableID, a name prefix and the copied
  // mark, while 1 further down keeps the ID, name and options as they are.
  TableData *copy = CopyTableData(bends, nullptr, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(NameOf(copy->TableName), u"Copy of Bends");
  EXPECT_EQ(copy->TableBasedOnID, 500);
  EXPECT_GE(copy->TableID, before);
  EXPECT_EQ(copy->TableOptions, uint32_t(TABLEOPT_Copied | TABLEOPT_NoInterpolation));
  EXPECT_EQ(copy->TableType, 13u);
  EXPECT_EQ(NameOf(copy->ColumnDetails[2].Title), u"Radius");
  EXPECT_NE(copy->ColumnDetails[2].Title, bends->ColumnDetails[2].Title);
  EXPECT_EQ(copy->ColumnDetails[2].Unit, Unit(12));
  EXPECT_EQ(copy->ColumnDetails[1].Width, -40);
  EXPECT_EQ(NameOf(copy->ParamName[1]), u"second");
  EXPECT_EQ(Cell(copy, 1, 2), 6);

  // A copy of a copy stays based on the original.
  TableData *again = CopyTableData(copy, nullptr, 0);
  // The first copy already has 500 as its base, and that is passed on instead of its own TableID.
  EXPECT_EQ(again->TableBasedOnID, 500);
  EXPECT_NE(again->TableID, copy->TableID);
  EXPECT_EQ(NameOf(again->TableName), u"Copy of Copy of Bends");
  TableData *kept = CopyTableData(copy, nullptr, 1);
  EXPECT_EQ(kept->TableID, copy->TableID);
  EXPECT_EQ(kept->TableBasedOnID, 500);
  EXPECT_EQ(kept->TableOptions, copy->TableOptions);
  EXPECT_EQ(NameOf(kept->TableName), u"Copy of Bends");
  EXPECT_EQ(CopyTableData(nullptr, nullptr, 1), nullptr);
  for (TableData *t : {bends, copy, again, kept}) ReleaseTableData(t);
}

TEST_F(TableDataTest, AddRowMakesANewTable) {
  TableData *t = MakeTable(2, {{10, 20}, {30, 60}});
  Name(t, 0, u"first");
  Name(t, 1, u"second");
  // The 0 is the position of the new blank row. The old rows move down by one in the new table,
  // with their names, and t stays as it was, so both need releasing.
  TableData *added = TableDataAddRow(t, 0, Settings());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->TableRows, 3u);
  EXPECT_EQ(t->TableRows, 2u);
  const double expected[3][2] = {{0, 0}, {10, 20}, {30, 60}};
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 2; ++c) EXPECT_EQ(Cell(added, r, c), expected[r][c]);
  EXPECT_EQ(added->ParamName[0], nullptr);
  EXPECT_EQ(NameOf(added->ParamName[1]), u"first");
  EXPECT_EQ(NameOf(added->ParamName[2]), u"second");
  EXPECT_EQ(NameOf(t->ParamName[0]), u"first");

  // The position may equal the row count, which appends: 2 is valid for a table of 2 rows and 3 is
  // not.
  TableData *appended = TableDataAddRow(t, 2, Settings());
  ASSERT_NE(appended, nullptr);
  EXPECT_EQ(Cell(appended, 1, 1), 60);
  EXPECT_EQ(Cell(appended, 2, 1), 0);
  EXPECT_EQ(TableDataAddRow(t, 3, Settings()), nullptr);
  EXPECT_EQ(TableDataAddRow(t, 0, nullptr), nullptr);
  EXPECT_EQ(TableDataAddRow(nullptr, 0, Settings()), nullptr);
  for (TableData *x : {t, added, appended}) ReleaseTableData(x);
}

TEST_F(TableDataTest, NamesStopAtRowNine) {
  std::vector<std::vector<double>> rows;
  for (int r = 0; r < 10; ++r) rows.push_back({double(r), double(r)});
  TableData *t = MakeTable(2, rows);
  const char16_t *names[10] = {u"n0", u"n1", u"n2", u"n3", u"n4", u"n5", u"n6", u"n7", u"n8", u"n9"};
  for (uint32_t r = 0; r < 10; ++r) Name(t, r, names[r]);
  // Inserting pushes the name of row 9 out (freed; the leak checker would see it otherwise).
  TableData *added = TableDataAddRow(t, 0, Settings());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->TableRows, 11u);
  EXPECT_EQ(added->ParamName[0], nullptr);
  EXPECT_EQ(NameOf(added->ParamName[9]), u"n8");
  EXPECT_EQ(Cell(added, 10, 0), 9);
  // Deleting a named row leaves row 9 without a name; deleting a row past 9 moves no name.
  ASSERT_EQ(TableDataDeleteRow(added, 10, Settings()), 1);
  EXPECT_EQ(NameOf(added->ParamName[9]), u"n8");
  // Row 0 is the blank row added above, so the names move back up by one. n9 does not return,
  // since the insertion dropped it from this table; t still has its own.
  ASSERT_EQ(TableDataDeleteRow(added, 0, Settings()), 1);
  EXPECT_EQ(NameOf(added->ParamName[0]), u"n0");
  EXPECT_EQ(NameOf(added->ParamName[8]), u"n8");
  EXPECT_EQ(added->ParamName[9], nullptr);
  EXPECT_EQ(added->TableRows, 9u);
  ReleaseTableData(t);
  ReleaseTableData(added);
}

TEST_F(TableDataTest, DeleteRowInPlace) {
  TableData *t = MakeTable(2, {{10, 20}, {30, 60}, {50, 70}});
  Name(t, 0, u"first");
  Name(t, 1, u"second");
  ASSERT_EQ(TableDataDeleteRow(t, 2, nullptr), 1);
  EXPECT_EQ(t->TableRows, 2u);
  EXPECT_EQ(Cell(t, 1, 1), 60);
  // The rows left are 10 and 30. Without row 0 the 30 row moves up with its name, and its old name
  // slot must end up null, or two slots would share one record.
  ASSERT_EQ(TableDataDeleteRow(t, 0, nullptr), 1);
  EXPECT_EQ(t->TableRows, 1u);
  EXPECT_EQ(Cell(t, 0, 0), 30);
  EXPECT_EQ(Cell(t, 0, 1), 60);
  EXPECT_EQ(NameOf(t->ParamName[0]), u"second");
  EXPECT_EQ(t->ParamName[1], nullptr);
  EXPECT_EQ(TableDataDeleteRow(t, 1, nullptr), -1);
  EXPECT_EQ(TableDataDeleteRow(nullptr, 0, nullptr), -1);
  TableData *noColumns = NewTableData(12, 0, 2);
  EXPECT_EQ(TableDataDeleteRow(noColumns, 0, nullptr), -1);
  ReleaseTableData(t);
  ReleaseTableData(noColumns);
}

TEST_F(TableDataTest, SortOrdersCellsAndLeavesNames) {
  TableData *t = MakeTable(2, {{30, 3}, {10, 1}, {40, 4}, {20, 2}});
  Name(t, 0, u"a");
  // Whole rows move, so column 1 still belongs to its key: the pair 30, 3 ends as row 2. Names do
  // not follow, and "a" stays at row 0, which now holds 10.
  ASSERT_EQ(SortTableData(t, 0), 1);
  for (uint32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(Cell(t, r, 0), 10.0 * (r + 1));
    EXPECT_EQ(Cell(t, r, 1), r + 1.0);
  }
  EXPECT_EQ(NameOf(t->ParamName[0]), u"a");
  // A column past the last compares every row equal.
  TableData *u = MakeTable(2, {{3, 0}, {1, 0}});
  ASSERT_EQ(SortTableData(u, 5), 1);
  EXPECT_EQ(Cell(u, 0, 0), 3);
  TableData *parameters = MakeTable(2, {{2, 0}, {1, 0}}, TABLETYPE_EquationParameters);
  EXPECT_EQ(SortTableData(parameters, 0), -1);
  EXPECT_EQ(Cell(parameters, 0, 0), 2);
  TableData *noRows = NewTableData(12, 2, 0);
  EXPECT_EQ(SortTableData(noRows, 0), -1);
  EXPECT_EQ(SortTableData(nullptr, 0), -1);
  for (TableData *x : {t, u, parameters, noRows}) ReleaseTableData(x);
}

TEST_F(TableDataTest, ConcurrentSortsEachSortTheirOwnTable) {
  constexpr int kThreads = 4, kRows = 300;
  std::vector<TableData *> tables;
  for (int i = 0; i < kThreads; ++i) {
    std::vector<std::vector<double>> rows;
    // 7919 is 26 * 300 + 119, and 119 shares no factor with 300, so the keys 0 to 299 each occur
    // once; i * 13 only shifts the start. That is why row r must hold key r after sorting. Column
    // 1 marks the owning table.
    for (int r = 0; r < kRows; ++r) rows.push_back({double((r * 7919 + i * 13) % kRows), double(i)});
    tables.push_back(MakeTable(2, rows));
  }
  std::vector<std::thread> threads;
  // i is captured by value because the loop goes on changing it while threads run; tables is
  // captured by reference and does not change size meanwhile.
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { EXPECT_EQ(SortTableData(tables[i], 0), 1); });
  for (std::thread &th : threads) th.join();
  for (int i = 0; i < kThreads; ++i) {
    for (uint32_t r = 0; r < kRows; ++r) {
      ASSERT_EQ(Cell(tables[i], r, 0), r) << i;
      ASSERT_EQ(Cell(tables[i], r, 1), i);
    }
    ReleaseTableData(tables[i]);
  }
}

TEST_F(TableDataTest, ListCopiesKeepIdentityAndReleaseEmpties) {
  LinkedList source{}, destination{};
  TableData *a = MakeTable(2, {{1, 2}});
  a->TableID = 7;
  AddToLList(a, &source);
  // No other pointer to this table is kept, so releasing the source list has to free it.
  AddToLList(MakeTable(2, {{3, 4}}), &source);
  ASSERT_EQ(CopyTableDataList(&destination, &source, nullptr), 1);
  EXPECT_EQ(CountLListElements(&destination), 2);
  EXPECT_EQ(static_cast<TableData *>(destination.Head)->TableID, 7u);
  EXPECT_EQ(CopyTableDataList(nullptr, &source, nullptr), -1);
  LinkedList empty{};
  EXPECT_EQ(CopyTableDataList(&destination, &empty, nullptr), 1);
  // Releasing a listed table takes it out of its list.
  ReleaseTableData(a);
  EXPECT_EQ(CountLListElements(&source), 1);
  EXPECT_EQ(ReleaseTableDataList(&source), 1);
  EXPECT_EQ(ReleaseTableDataList(&destination), 1);
  EXPECT_EQ(destination.Head, nullptr);
  EXPECT_EQ(destination.Tail, nullptr);
  EXPECT_EQ(ReleaseTableDataList(nullptr), 1);
  EXPECT_EQ(ReleaseTableData(nullptr), 1);
}

TEST_F(TableDataTest, BuiltInDefinitions) {
  // index keeps the position between calls: each success moves it on, and the third call fails
  // because the two definitions are used up.
  int32_t index = 0;
  uint32_t id = 0;
  sChar *name = nullptr;
  ASSERT_EQ(EnumerateTableDataID(&index, &id, &name), 1);
  EXPECT_EQ(id, 12u);
  EXPECT_EQ(NameOf(name), u"Speed To Distance");
  ASSERT_EQ(EnumerateTableDataID(&index, &id, &name), 1);
  EXPECT_EQ(id, 13u);
  EXPECT_EQ(NameOf(name), u"Inscribed Diameter To Distance");
  EXPECT_EQ(EnumerateTableDataID(&index, &id, nullptr), -1);
  // A negative position starts again at the first definition and leaves index at 1, the position
  // after it. A null name asks for the number only.
  index = -5;
  EXPECT_EQ(EnumerateTableDataID(&index, &id, nullptr), 1);
  EXPECT_EQ(id, 12u);
  EXPECT_EQ(index, 1);
  DropsChar(&name);

  TableData *speed = nullptr;
  ASSERT_EQ(CreateBaseTableData(12, &speed), 1);
  EXPECT_EQ(NameOf(speed->TableName), u"Speed To Distance");
  EXPECT_EQ(speed->TableColumns, 2u);
  EXPECT_EQ(speed->TableRows, 0u);
  EXPECT_EQ(speed->TableID, 0u);
  EXPECT_EQ(speed->TableOptions, 0u);
  EXPECT_EQ(NameOf(speed->ColumnDetails[0].Title), u"Speed");
  EXPECT_EQ(speed->ColumnDetails[0].Unit, Unit(30));
  EXPECT_EQ(speed->ColumnDetails[0].UnitID, 30u);
  EXPECT_EQ(NameOf(speed->ColumnDetails[1].Title), u"Distance");
  EXPECT_EQ(speed->ColumnDetails[1].Unit, Unit(12));
  TableData *diameter = nullptr;
  ASSERT_EQ(CreateBaseTableData(13, &diameter), 1);
  EXPECT_EQ(NameOf(diameter->ColumnDetails[0].Title), u"Inscribed Circle Diameter");
  TableData *none = nullptr;
  EXPECT_EQ(CreateBaseTableData(11, &none), -1);
  EXPECT_EQ(none, nullptr);
  ReleaseTableData(speed);
  ReleaseTableData(diameter);
  // Without a units list the columns have no unit.
  ReleaseUnitsList();
  ASSERT_EQ(CreateBaseTableData(12, &speed), 1);
  EXPECT_EQ(speed->ColumnDetails[0].Unit, nullptr);
  EXPECT_EQ(speed->ColumnDetails[0].UnitID, 0u);
  ReleaseTableData(speed);
}

TEST(TableDataStampTest, StampsAreUniqueAndNotBeforeNow) {
  uint32_t now = uint32_t(std::time(nullptr));
  uint32_t a = NewTableDataStamp();
  uint32_t b = NewTableDataStamp();
  EXPECT_GE(a, now);
  // Two calls normally fall within one second, so the second stamp has to be pushed past the first
  // rather than read from the clock alone.
  EXPECT_GT(b, a);
}

}  // namespace
