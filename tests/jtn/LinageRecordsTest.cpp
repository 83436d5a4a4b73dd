// Road-marking records and standards: the kind table against an independent copy of it, the two look-ups,
// texts, styles and the per-arm flag; the record family (copies own their texts and lines, list copies,
// an allocation failure in the middle of a copy, tidying rows, re-linking after a junction copy and after
// a read); the line lengths per kind; the solution test; the record check in its order with its texts.
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_pline.h"
#include "inc/GlobalVariables.h"
#include "jtn/JTN_MAIN.h"
#include "jtn/JTN_SlipLanes.h"
#include "platform/win/WinClock.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Builds small junctions, standards and rows in memory, runs the record functions on them and
// compares the results with values worked out by hand. The helpers make the records: a marking
// goes straight into its junction's list and leaves with DropJunction, while a standard row starts
// outside lists and must be linked or dropped by the test. Copies are mostly checked after their
// source has been freed, so a shared text or line shows up as a read of freed memory. The
// simulated allocation failure is state that outlives a call, so a test that arms it has to switch
// it off again.
struct KindRow {
  // Type and subType form the key together: Type 204 fills eleven rows that differ just in
  // subType. In perArm, 1 marks a kind that belongs to one arm and 0 a kind of the whole junction.
  int32_t type, subType, perArm;
  const char16_t *text;  // null: none
  // Not unique: 204/102 and 204/103 share 20067, so a row cannot be found back from its style.
  int32_t style;
};
// The kind table as the design describes it, typed in anew.
const KindRow kKinds[] = {
    {2, 0, 1, nullptr, 20005},
    {3, 0, 1, nullptr, 20004},
    {4, 0, 1, nullptr, 20004},
    {100, 0, 1, u"Entry Nearside", 20050},
    {106, 0, 1, u"Entry Offside", 20073},
    {101, 0, 1, u"Exit Nearside", 20051},
    {107, 0, 1, u"Exit Offside", 20074},
    {103, 0, 1, u"Arm Splitter", 20052},
    {104, 0, 1, u"Central Reservation Hatching", 20053},
    {105, 0, 1, u"Splitter Island", 20054},
    {110, 0, 1, u"Road Center", 20055},
    {111, 0, 1, u"Entry Lane", 20056},
    {112, 0, 1, u"Exit Lane", 20057},
    {113, 0, 1, u"Yield Line", 20058},
    {114, 0, 1, u"Yield Lane", 20059},
    {130, 0, 1, u"Rumple Strips", 20060},
    {131, 0, 1, u"Speed Stripes", 20061},
    {201, 0, 0, u"Central Roundel", 20062},
    {202, 0, 0, u"Central Roundel Apron", 20063},
    {203, 0, 0, u"Central Roundel Apron Hatching", 20064},
    {205, 0, 1, u"Circulatory Nearside", 20065},
    {206, 0, 1, u"Circulatory Splitter", 20078},
    {204, 0, 1, u"Circulatory Lane", 20066},
    {230, 0, 1, u"Slip Lane Entry Nearside", 20079},
    {231, 0, 1, u"Slip Lane Exit Nearside", 20080},
    {232, 0, 1, u"Slip Lane Entry Separator", 20081},
    {233, 0, 1, u"Slip Lane Exit Separator", 20082},
    {234, 0, 1, u"Slip Lane Entry Offside", 20083},
    {235, 0, 1, u"Slip Lane Exit Offside", 20084},
    {204, 101, 0, u"Circulatory Lane - Concentric Full", 20066},
    {204, 102, 1, u"Circulatory Lane - Concentric Splitter", 20067},
    {204, 103, 1, u"Circulatory Lane - Concentric Splitter (Tapered)", 20067},
    {204, 104, 1, u"Circulatory Lane - Concentric Between Arms", 20069},
    {204, 106, 1, u"Circulatory Lane - Spiral Entry Tails", 20071},
    {204, 105, 1, u"Circulatory Lane - Spiral Exit Tails", 20070},
    {204, 107, 1, u"Circulatory Lane - Spiral Full", 20072},
    {204, 121, 1, u"Circulatory Lane - Entry Path", 20075},
    {204, 123, 1, u"Circulatory Lane - Entry Path", 20077},
    {104, 100, 1, nullptr, 20053},
    {203, 100, 0, nullptr, 20064},
    {204, 100, 1, nullptr, 20064},
};

std::u16string Text(const sChar *s) { return sCharPtr(s); }

// The row comes back linked to no list, so the caller must add it to one or pass it to
// DropLinageStandard. Its three texts are separate allocations, which gives the copy tests
// something that could wrongly be shared.
DesignStandard_Linage *NewRow(uint32_t type, uint32_t subType, uint32_t id, const char16_t *name) {
  DesignStandard_Linage *row = nullptr;
  if (NewLinageStandard(&row, nullptr, __FILE__, __LINE__) != 1) return nullptr;
  row->Type = type;
  row->SubType = subType;
  row->ID = id;
  row->Flags = 0x2;
  CopyTosChar(SCHAR_TAG, &row->Name, name);
  CopyTosChar(SCHAR_TAG, &row->InfoName, u"info");
  CopyTosChar(SCHAR_TAG, &row->Filter, u"filter");
  return row;
}

// A null source makes CopyLinagePLine return an empty line; the vertices then go in with bulge 0,
// so the segments are straight. An empty point list is allowed and leaves the caller to add
// vertices, as the half circle in the length test does. The marking's list takes the line over, so
// dropping the marking frees it.
LinagePLine *AddLine(MelbrinLinage *m, std::initializer_list<sPoint> points) {
  LinagePLine *line = CopyLinagePLine(nullptr, __FILE__, __LINE__);
  for (const sPoint &p : points) line->pLine.Add(&p, 0.0, 0, 0, nullptr);
  AddToLList(line, &m->Lines);
  return line;
}

// Stores the arm as an index, with -1 for a marking of the whole junction. LinkedArm is not set
// here: a test that depends on the pointer sets it itself or lets ValidateLinagePointers find it
// from the index.
MelbrinLinage *AddMarking(Junction *j, uint32_t type, uint32_t subType, int32_t arm, bool enabled) {
  MelbrinLinage *m = nullptr;
  NewLinage(&m, nullptr, __FILE__, __LINE__);
  m->Type = type;
  m->SubType = subType;
  m->SubEntityID = arm;
  m->Flags = enabled ? uint32_t(LINAGE_Enabled) : 0u;
  m->LinkedJunction = j;
  AddToLList(m, &j->Linage.Markings);
  return m;
}

}  // namespace

class LinageRecordsTest : public StandardsTest {
 protected:
  void TearDown() override {
    // A failed ASSERT leaves its test at once, possibly with the failure still armed. Switching it
    // off here, before the base class cleans up, keeps it from reaching the next test.
    SetLinageAllocationFailureAfter(-1);
    StandardsTest::TearDown();
  }
};

// ---- The kind table ------------------------------------------------------------------------------------------

TEST_F(LinageRecordsTest, TheKindTableHoldsTheFortyOneRowsWithTheirTextsAndStyles) {
  // This must stop the test on a mismatch, because the loop below indexes kKinds up to
  // kLinageTypeRows and would run past the end of a shorter copy.
  ASSERT_EQ(std::size(kKinds), size_t(kLinageTypeRows));
  const LinageTypeRow *table = LinageTypeTable();
  for (int32_t i = 0; i < kLinageTypeRows; ++i) {
    const KindRow &k = kKinds[i];
    EXPECT_EQ(table[i].Type, k.type) << i;
    EXPECT_EQ(table[i].SubType, k.subType) << i;
    EXPECT_EQ(table[i].PerArm, k.perArm) << i;
    EXPECT_EQ(table[i].StyleID, k.style) << i;
    // Filled beforehand, so that a call which writes nothing cannot pass for one that returned the
    // right text.
    char16_t text[kLinageTypeTextChars] = u"junk";
    if (k.text) {
      // The row's own text, not one found by another row of the Type.
      ASSERT_GT(table[i].TextID, 0) << i;
      // The size goes in as bytes here, unlike GetLinageTypeText, which takes a count of
      // characters.
      ASSERT_EQ(GetPNCoreString(uint32_t(table[i].TextID), text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr), 1);
      EXPECT_EQ(std::u16string(text), k.text) << i;
    } else {
      // Six rows carry no text: Types 2, 3 and 4 and the three rows with subType 100 at the end. A
      // TextID below 1 is the sign for it.
      EXPECT_LT(table[i].TextID, 1) << i;
    }
  }
}

TEST_F(LinageRecordsTest, LookupsTextsStylesAndThePerArmFlag) {
  const LinageTypeRow *table = LinageTypeTable();
  // Positions count from zero in the order of kKinds: 204/0 is row 22 and 204/105 is row 34, after
  // 204/106 in row 33. The table is not sorted by subType, so a search that relies on sorted keys
  // would miss rows.
  EXPECT_EQ(FindLinageTypeRow(204, 0), &table[22]);
  EXPECT_EQ(FindLinageTypeRow(204, 105), &table[34]);
  EXPECT_EQ(FindLinageTypeRow(204, 999), nullptr);
  // The fallback retries with subType 0: 204/999 has no row and ends at 204/0. For 999/1 neither
  // key exists, so the answer stays null.
  EXPECT_EQ(FindLinageTypeRowWithFallback(204, 999), &table[22]);
  EXPECT_EQ(FindLinageTypeRow(104, 100), &table[38]);
  EXPECT_EQ(FindLinageTypeRowWithFallback(999, 1), nullptr);

  // The fallback to subType 0 applies when the row is missing, not when its text is. 204/999 has
  // no row and takes the text of 204/0, but 104/100 has a row without text and gives -1 with an
  // empty buffer instead of "Central Reservation Hatching".
  struct TextCase {
    int32_t type, subType, result;
    const char16_t *text;
  } texts[] = {{204, 999, 1, u"Circulatory Lane"}, {2, 0, -1, u""},        {999, 0, -1, u""},
               {204, 105, 1, u"Circulatory Lane - Spiral Exit Tails"},     {104, 100, -1, u""},
               {130, 0, 1, u"Rumple Strips"}};
  for (const TextCase &c : texts) {
    char16_t buffer[kLinageTypeTextChars] = u"junk";
    EXPECT_EQ(GetLinageTypeText(c.type, c.subType, buffer, kLinageTypeTextChars), c.result) << c.type;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.type;
  }
  EXPECT_EQ(GetLinageTypeText(204, 0, nullptr, 10), -1);
  // A small buffer gets the text cut, never overrun.
  char16_t small[6] = {1, 1, 1, 1, 1, 1};
  // With a size of 5 the text is cut to four characters plus the terminator. The sixth element
  // lies outside the size given and must keep its 1.
  GetLinageTypeText(204, 0, small, 5);
  EXPECT_EQ(std::u16string(small), u"Circ");
  EXPECT_EQ(small[5], 1);

  // 204/101 is a full circle and has its own 0, whereas 204/999 falls back to 204/0 and answers 1.
  // An unknown Type counts as not per arm.
  struct PerArm {
    int32_t type, subType, expected;
  } perArm[] = {{204, 101, 0}, {204, 102, 1}, {999, 0, 0}, {201, 0, 0}, {204, 999, 1}, {100, 0, 1}};
  for (const PerArm &c : perArm) EXPECT_EQ(IsLinageTypePerArm(c.type, c.subType), c.expected) << c.type << "/" << c.subType;

  // A stored style other than 0 wins, as 20099 does over the table's 20050. The table is asked
  // with the exact key here, without the fallback to subType 0: 204/999 gives the general 20014,
  // not the 20066 of 204/0.
  struct Style {
    uint32_t type, subType, stored, expected;
  } styles[] = {{204, 106, 0, 20071}, {204, 999, 0, 20014}, {999, 0, 0, 20014}, {100, 0, 0, 20050},
                {100, 0, 20099, 20099}, {204, 0, 0, 20066}};
  for (const Style &c : styles) {
    MelbrinLinage m{};
    m.Type = c.type;
    m.SubType = c.subType;
    m.StyleID = c.stored;
    EXPECT_EQ(GetLinageStyle(&m), c.expected) << c.type << "/" << c.subType;
    // The call changes its argument: a style of 0 is replaced by the one found, so a second call
    // meets a stored value.
    EXPECT_EQ(m.StyleID, c.expected) << "the style is kept in the marking";
  }
}

// ---- The record family ---------------------------------------------------------------------------------------

TEST_F(LinageRecordsTest, CopiesOwnTheirTextsAndLines) {
  DesignStandard_Linage *row = NewRow(111, 0, 7, u"Lane lines");
  // The order is value bits, minimum, maximum, default. The maximum stays 0 because its bit is not
  // set.
  row->LateralOffset = DesignStandardsValue{DSV_Default | DSV_Min, -5, 0, 150000};
  DesignStandard_Linage *rowCopy = nullptr;
  ASSERT_EQ(NewLinageStandard(&rowCopy, row, nullptr, 0), 1);
  EXPECT_EQ(rowCopy->Header.StructID, STRUCTID_DesignStandard_Linage);
  // A new copy is in no list, so the caller decides whether to link it or to drop it directly, as
  // this test does.
  EXPECT_EQ(rowCopy->Header.OwnerList, nullptr);
  // Equal pointers would mean one text with two owners, freed twice by the two drops below.
  EXPECT_NE(rowCopy->Name, row->Name);
  DropLinageStandard(row, __FILE__, __LINE__);  // the copy must not read what is freed here (ASan)
  EXPECT_EQ(Text(rowCopy->Name), u"Lane lines");
  EXPECT_EQ(Text(rowCopy->InfoName), u"info");
  EXPECT_EQ(Text(rowCopy->Filter), u"filter");
  EXPECT_EQ(rowCopy->LateralOffset.DefaultValue, 150000);
  EXPECT_EQ(rowCopy->ID, 7u);
  DropLinageStandard(rowCopy, __FILE__, __LINE__);

  MelbrinLinage *m = nullptr;
  ASSERT_EQ(NewLinage(&m, nullptr, __FILE__, __LINE__), 1);
  EXPECT_EQ(m->Header.StructID, STRUCTID_Linage);
  // Runs over the six owned texts through member pointers. A further text field in MelbrinLinage
  // has to be added here and in the matching loop after the copy, or a shallow copy of it goes
  // unnoticed.
  for (sChar *MelbrinLinage::*text : {&MelbrinLinage::Name, &MelbrinLinage::ExtendedName, &MelbrinLinage::Reference,
                                      &MelbrinLinage::Notes, &MelbrinLinage::InfoName, &MelbrinLinage::Filter})
    CopyTosChar(SCHAR_TAG, &(m->*text), u"text");
  m->LateralOffset = 12.5;
  // The first line gets values that differ from those of a plain line in its flags, hatch fields
  // and Closed, so a field forgotten by the copy shows as a difference. The second line proves
  // that the copy goes on past the list's head.
  LinagePLine *l = AddLine(m, {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
  l->Flags = LINAGELINE_Hatched | LINAGELINE_Direction;
  l->HatchStyle = 20053;
  l->HatchShadeFactor = 0.5;
  l->HatchOffsetAngle = 0.25;
  l->pLine.Closed = 1;
  AddLine(m, {{1, 1, 0}, {2, 2, 0}});
  MelbrinLinage *copy = nullptr;
  ASSERT_EQ(NewLinage(&copy, m, __FILE__, __LINE__), 1);
  EXPECT_EQ(copy->Header.OwnerList, nullptr);
  // The source goes first on purpose: from here on the checks can succeed just from memory the
  // copy owns.
  DropLinage(m, __FILE__, __LINE__);
  for (sChar *MelbrinLinage::*text : {&MelbrinLinage::Name, &MelbrinLinage::ExtendedName, &MelbrinLinage::Reference,
                                      &MelbrinLinage::Notes, &MelbrinLinage::InfoName, &MelbrinLinage::Filter})
    EXPECT_EQ(Text(copy->*text), u"text");
  EXPECT_EQ(copy->LateralOffset, 12.5);
  // An ASSERT, since the next lines follow the list's head, which would be null if the lines had
  // not been copied.
  ASSERT_EQ(CountLListElements(&copy->Lines), 2);
  auto *first = static_cast<LinagePLine *>(copy->Lines.Head);
  EXPECT_EQ(first->Flags, uint32_t(LINAGELINE_Hatched | LINAGELINE_Direction));
  EXPECT_EQ(first->HatchStyle, 20053u);
  EXPECT_EQ(first->HatchShadeFactor, 0.5);
  EXPECT_EQ(first->HatchOffsetAngle, 0.25);
  EXPECT_TRUE(first->pLine.Closed);
  EXPECT_EQ(first->pLine.Vertexes(), 3);
  // The last vertex of the source is (10, 5), so 5 here shows that the order of the vertices was
  // kept as well as their number.
  EXPECT_EQ(first->pLine.GetLastVertex()->Point.y, 5.0);
  DropLinage(copy, __FILE__, __LINE__);
  // A null source is a valid request for an empty record, but without a place to store the result
  // the call is refused.
  EXPECT_EQ(NewLinage(nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(NewLinageStandard(nullptr, nullptr, nullptr, 0), -1);
}

TEST_F(LinageRecordsTest, ListCopiesTidyingAndAnAllocationFailureInTheMiddle) {
  DesignStandard_JunctionLinage from{}, to{};
  from.Flags = 0x55;
  for (uint32_t i = 1; i <= 4; ++i) AddToLList(NewRow(100 + i, 0, i, u"row"), &from.Markings);
  // An empty source leaves the target as it is.
  LinkedList empty{};
  DesignStandard_Linage *kept = NewRow(113, 0, 99, u"kept");
  AddToLList(kept, &to.Markings);
  // An empty source is a success with nothing to do, in contrast to the null list further down,
  // which gives -1.
  EXPECT_EQ(CloneLinageStandardList(&to.Markings, &empty, nullptr, 0), 1);
  EXPECT_EQ(to.Markings.Head, kept);
  EXPECT_EQ(CountLListElements(&to.Markings), 1);
  // The copy is appended after the rows already there, with the block's flags.
  ASSERT_EQ(CloneLinageStandard(&to, &from), 1);
  EXPECT_EQ(to.Flags, 0x55u);
  ASSERT_EQ(CountLListElements(&to.Markings), 5);
  std::vector<uint32_t> ids;
  for (auto *r = static_cast<DesignStandard_Linage *>(to.Markings.Head); r; r = NextRecord(r)) ids.push_back(r->ID);
  // 99 was in the target before the call and stays at the head; 1 to 4 follow in the order of the
  // source.
  EXPECT_EQ(ids, (std::vector<uint32_t>{99, 1, 2, 3, 4}));
  EXPECT_EQ(CloneLinageStandardList(nullptr, &from.Markings, nullptr, 0), -1);
  EXPECT_EQ(CloneLinageStandard(&to, nullptr), -1);

  // The third copy fails: the two made are freed again (ASan reports a leak otherwise).
  LinkedList partial{};
  // The number counts the allocations that still succeed: two rows are made and the third fails.
  // The texts of a row do not use up the count, otherwise the failure would come within the first
  // row.
  SetLinageAllocationFailureAfter(2);
  EXPECT_EQ(CloneLinageStandardList(&partial, &from.Markings, nullptr, 0), -1);
  SetLinageAllocationFailureAfter(-1);
  EXPECT_EQ(partial.Head, nullptr);
  // Head and Tail must both be cleared. A Tail left pointing at a freed row would be used by the
  // next append.
  EXPECT_EQ(partial.Tail, nullptr);

  // Tidying: rows marked are freed, the others lose the mark.
  int32_t n = 0;
  // Marks the odd positions. In the list 99, 1, 2, 3, 4 these are the rows 1 and 3, which leaves
  // 99, 2, 4.
  for (auto *r = static_cast<DesignStandard_Linage *>(to.Markings.Head); r; r = NextRecord(r), ++n)
    if (n % 2) r->Flags |= LINAGE_TidyUp;
  EXPECT_EQ(TidyUpLinageStandard(&to, nullptr, 0), 1);
  ids.clear();
  for (auto *r = static_cast<DesignStandard_Linage *>(to.Markings.Head); r; r = NextRecord(r)) {
    ids.push_back(r->ID);
    EXPECT_FALSE(r->Flags & LINAGE_TidyUp);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{99, 2, 4}));
  EXPECT_EQ(TidyUpLinageStandard(nullptr, nullptr, 0), -1);
  // Frees the rows and resets the list, so the block can be filled again. The row held in kept
  // goes with it.
  EXPECT_EQ(DropLinageStandardList(&to.Markings, nullptr, 0), 1);
  EXPECT_EQ(to.Markings.Head, nullptr);
  DropLinageStandardList(&from.Markings, nullptr, 0);

  // Markings: a failed copy empties the target.
  Junction *j = NewJunction();
  // Three markings with one line each take six counted allocations, so a failure after three
  // strikes inside the second marking, when its record exists but its line does not.
  for (int i = 0; i < 3; ++i) AddLine(AddMarking(j, 100, 0, 1, true), {{0, 0, 0}, {1, 0, 0}});
  LinkedList markings{};
  SetLinageAllocationFailureAfter(3);  // the first marking and its line, the second marking
  EXPECT_EQ(CloneLinageList(&markings, &j->Linage.Markings, nullptr, 0), -1);
  SetLinageAllocationFailureAfter(-1);
  // The first marking was complete by then and is taken back too: the caller gets the whole list
  // or an empty one, not a part.
  EXPECT_EQ(markings.Head, nullptr);
  EXPECT_EQ(CloneLinageList(&markings, nullptr, nullptr, 0), -1);
  EXPECT_EQ(CloneLinageList(&markings, &empty, nullptr, 0), 1);
  DropJunction(&j);
}

TEST_F(LinageRecordsTest, AJunctionCopyRelinksItsMarkingsAndAReadFindsTheirRows) {
  JunctionStandard *standard = NewRoundaboutStandard(Pool());
  ASSERT_NE(standard, nullptr);
  // Rows of equal ID told apart by kind.
  DesignStandard_Linage *rowA = NewRow(100, 0, 5, u"A"), *rowB = NewRow(111, 0, 5, u"B"), *rowC = NewRow(111, 0, 6, u"C");
  for (DesignStandard_Linage *r : {rowA, rowB, rowC}) AddToLList(r, &standard->Linage.Markings);

  Junction *source = NewJunction();
  JunctionArm *arm1 = NewArm(source, 1), *arm2 = NewArm(source, 2);
  (void)arm1;
  MelbrinLinage *perArm = AddMarking(source, 111, 0, 2, true);
  // Row C is the match for ID 6. The junction marking below asks for ID 5, which rows A and B
  // share, so there Type has to decide: 111 picks B, although A comes first in the list.
  perArm->StandardID = 6;
  perArm->LinkedArm = arm2;
  AddLine(perArm, {{0, 0, 0}, {3, 4, 0}});
  MelbrinLinage *level = AddMarking(source, 111, 0, -1, true);
  level->StandardID = 5;
  CopyTosChar(SCHAR_TAG, &level->Name, u"junction level");

  Junction *target = NewJunction();
  ASSERT_EQ(CloneJunction(target, source, nullptr, nullptr, 1), 1);
  ASSERT_EQ(CountLListElements(&target->Linage.Markings), 2);
  auto *copy = static_cast<MelbrinLinage *>(target->Linage.Markings.Head);
  auto *copyLevel = NextRecord(copy);
  EXPECT_EQ(copy->LinkedJunction, target);
  // The copy takes the identity of its new junction. The ID of the source would tie the marking to
  // the wrong entity.
  EXPECT_EQ(copy->EntityID, uint32_t(target->HostData.ID));
  ASSERT_NE(copy->LinkedArm, nullptr);
  EXPECT_NE(copy->LinkedArm, arm2) << "linked to the target's own arm";
  // The pointer cannot be copied, as it leads into the source junction. The arm is found again by
  // its index, 2, among the arms of the target.
  EXPECT_EQ(copy->LinkedArm->ArmIndex, 2);
  EXPECT_EQ(copyLevel->LinkedArm, nullptr);
  EXPECT_EQ(Text(copyLevel->Name), u"junction level");
  EXPECT_NE(copyLevel->Name, level->Name);
  EXPECT_EQ(sPLineLength(&static_cast<LinagePLine *>(copy->Lines.Head)->pLine, nullptr), 5.0);

  // The links after a read: the row of equal ID, Type and SubType; none without a standard.
  target->Standard = standard;
  // Clears the links that ValidateLinagePointers has to rebuild. The arm index in SubEntityID and
  // the StandardID stay, and they are what it works from.
  copy->LinkedJunction = nullptr;
  copy->LinkedArm = nullptr;
  EXPECT_EQ(ValidateLinagePointers(target), 1);
  EXPECT_EQ(copy->LinkedStandard, rowC);
  EXPECT_EQ(copyLevel->LinkedStandard, rowB);
  EXPECT_EQ(copy->LinkedJunction, target);
  EXPECT_EQ(copy->LinkedArm->ArmIndex, 2);
  // No row has ID 5 together with Type 113. The link found before must then be cleared, not kept,
  // or the marking would go on using the limits of another kind.
  copyLevel->Type = 113;
  ValidateLinagePointers(target);
  EXPECT_EQ(copyLevel->LinkedStandard, nullptr);
  target->Standard = nullptr;
  ValidateLinagePointers(target);
  EXPECT_EQ(copy->LinkedStandard, nullptr);
  EXPECT_EQ(ValidateLinagePointers(nullptr), -1);
  EXPECT_EQ(CloneJunctionLinage(target, nullptr), -1);

  // Removing an arm frees its markings only.
  JunctionArm *targetArm2 = copy->LinkedArm;
  // The marking in copy is freed by this call, which is why the arm pointer was read from it
  // first. After this line copy must not be used; copyLevel has no arm and remains as the sole
  // entry.
  EXPECT_EQ(DropArmLinage(target, targetArm2), 1);
  EXPECT_EQ(CountLListElements(&target->Linage.Markings), 1);
  EXPECT_EQ(target->Linage.Markings.Head, copyLevel);
  EXPECT_EQ(DropArmLinage(target, nullptr), -1);
  DropJunction(&source);
  DropJunction(&target);
}

TEST_F(LinageRecordsTest, DroppingAStandardUnlinksTheMarkingsOfItsRows) {
  JunctionStandard *standard = NewRoundaboutStandard(Pool());
  DesignStandard_Linage *row = NewRow(100, 0, 3, u"edge");
  AddToLList(row, &standard->Linage.Markings);
  Junction *j = NewJunction();
  ASSERT_EQ(SetJunctionStandard(j, standard), 1);
  MelbrinLinage *m = AddMarking(j, 100, 0, -1, true);
  m->StandardID = 3;
  // The marking was added after the standard had been set, so the link has to be looked up by an
  // explicit call here. Later changes of the standard do it through SetJunctionStandard.
  ValidateLinagePointers(j);
  ASSERT_EQ(m->LinkedStandard, row);
  // A copy of the standard carries copies of its rows.
  JunctionStandard *copy = NewJunctionStandard(Pool(), STRUCTID_JunctionStandard_Roundabout, nullptr, nullptr, standard);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(CountLListElements(&copy->Linage.Markings), 1);
  auto *copiedRow = static_cast<DesignStandard_Linage *>(copy->Linage.Markings.Head);
  EXPECT_NE(copiedRow, row);
  EXPECT_EQ(Text(copiedRow->Name), u"edge");
  ASSERT_EQ(SetJunctionStandard(j, copy), 1);
  EXPECT_EQ(m->LinkedStandard, copiedRow) << "re-linked to the new standard's row";
  // Moves the junction back before the copied standard is dropped. The drop then frees rows to
  // which no marking points, and the link to the original row must survive it.
  ASSERT_EQ(SetJunctionStandard(j, standard), 1);
  DropJunctionStandard(&copy);
  EXPECT_EQ(m->LinkedStandard, row);
  // This time the standard is in use. The drop has to reach the junction and clear both its
  // Standard and the links of its markings, since the rows are freed along with the standard.
  DropJunctionStandard(&standard);
  EXPECT_EQ(j->Standard, nullptr);
  EXPECT_EQ(m->LinkedStandard, nullptr) << "no link to a freed row";
  DropJunction(&j);
}

// A slip lane's lane lines keep clear of the arm's nearside marking: its lateral offset when the arm's
// entry (100) or exit (101) nearside marking is enabled and its row a live per-arm row, else none.
TEST_F(LinageRecordsTest, ASlipLaneReadsTheArmsNearsideMarkingOffset) {
  Junction *j = NewJunction();
  JunctionArm *arm = NewArm(j, 2), *other = NewArm(j, 3);
  DesignStandard_Linage *entryRow = NewRow(100, 0, 1, u"entry edge"), *exitRow = NewRow(101, 0, 2, u"exit edge");
  MelbrinLinage *entry = AddMarking(j, 100, 0, 2, true), *exit = AddMarking(j, 101, 0, 2, false);
  // The links are set by hand and the rows belong to no standard, so the test has to drop them
  // itself at the end, after the junction whose markings point to them.
  entry->LinkedStandard = entryRow;
  exit->LinkedStandard = exitRow;
  // The offset returned is the marking's own. The row merely decides whether it counts; its
  // LateralOffset is left unset in this test.
  entry->LateralOffset = 300000.0;
  exit->LateralOffset = 200000.0;
  EXPECT_EQ(GetSlipLaneNearsideMarkingOffset(j, arm, true), 300000.0);
  EXPECT_EQ(GetSlipLaneNearsideMarkingOffset(j, arm, false), 0.0) << "the exit marking is disabled";
  EXPECT_EQ(GetSlipLaneNearsideMarkingOffset(j, other, true), 0.0) << "another arm's marking";
  exit->Flags |= LINAGE_Enabled;
  EXPECT_EQ(GetSlipLaneNearsideMarkingOffset(j, arm, false), 200000.0);
  entryRow->Flags |= LINAGE_TidyUp;
  EXPECT_EQ(GetSlipLaneNearsideMarkingOffset(j, arm, true), 0.0) << "a row about to be tidied away";
  // The row is still marked for tidying, but now there is no row to ask: a marking without one
  // counts as having no offset.
  entry->LinkedStandard = nullptr;
  EXPECT_EQ(GetSlipLaneNearsideMarkingOffset(j, arm, true), 0.0);
  EXPECT_EQ(GetSlipLaneNearsideMarkingOffset(nullptr, arm, true), 0.0);
  DropJunction(&j);
  DropLinageStandard(entryRow, __FILE__, __LINE__);
  DropLinageStandard(exitRow, __FILE__, __LINE__);
}

// ---- Lengths, solutions and checks -----------------------------------------------------------------------

TEST_F(LinageRecordsTest, LineLengthsPerKindStopAtTheFirstNewKindOnceFull) {
  Junction *j = NewJunction();
  // Bit 0x10 of Flags2 switches the markings on, for the junction here and for a single arm
  // further down. Without it the sums below would be empty.
  ASSERT_TRUE(j->Flags2 & 0x10) << "markings on for a new roundabout";
  JunctionArm *arm = NewArm(j, 1);
  // The list order matters for the results: kind 100 twice (the second disabled), then 111, then
  // 100 again, then 201. Just this first marking gets an arm pointer, although four of the five
  // carry arm index 1.
  MelbrinLinage *a1 = AddMarking(j, 100, 0, 1, true);
  a1->LinkedArm = arm;
  AddLine(a1, {{0, 0, 0}, {3, 4, 0}});           // 5
  AddLine(a1, {{0, 0, 0}, {0, 2, 0}});           // 2
  AddMarking(j, 100, 0, 1, false);               // disabled: not counted
  MelbrinLinage *b = AddMarking(j, 111, 0, 1, true);
  AddLine(b, {{0, 0, 0}, {1, 0, 0}});
  MelbrinLinage *a2 = AddMarking(j, 100, 0, 1, true);
  AddLine(a2, {{0, 0, 0}, {10, 0, 0}});
  MelbrinLinage *level = AddMarking(j, 201, 0, -1, true);
  sPLine &arc = AddLine(level, {})->pLine;
  // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees. The chord from
  // (10, 0) to (0, 0) is the diameter, and the length is 5 times pi, about 15.71.
  arc.Add(10.0, 0.0, 0.0, 1.0, 0, nullptr);       // a half circle of radius 5
  arc.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);

  LinageLength out[4] = {};
  // The last argument is the room in the output. Kind 100 takes the single entry and collects 5 +
  // 2; kind 111 would need a second one, which ends the walk, so the later 10 of kind 100 is lost.
  EXPECT_EQ(GetLinageLineLength(j, nullptr, out, 1), 1);
  EXPECT_EQ(out[0].Type, 100u);
  EXPECT_DOUBLE_EQ(out[0].Length, 7.0) << "the walk stopped at the entry lane marking, before the last edge";
  EXPECT_EQ(std::u16string(out[0].TypeText), u"Entry Nearside");

  LinageLength all[4] = {};
  ASSERT_EQ(GetLinageLineLength(j, nullptr, all, 4), 3);
  // With enough room a kind keeps one entry however its markings are spread over the list: 5 + 2 +
  // 10 = 17. The entries stand in the order in which the kinds first appear.
  EXPECT_DOUBLE_EQ(all[0].Length, 17.0);
  EXPECT_EQ(all[1].Type, 111u);
  EXPECT_DOUBLE_EQ(all[1].Length, 1.0);
  EXPECT_EQ(all[2].Type, 201u);
  EXPECT_NEAR(all[2].Length, 5.0 * std::numbers::pi, 1e-9);
  // One arm, and an arm whose markings are off.
  EXPECT_EQ(GetLinageLineLength(j, arm, all, 4), 2);
  // The arm filter above goes by index, so it finds the kinds 100 and 111, also from markings
  // without a pointer. This switch is reached through LinkedArm and therefore silences just the
  // first marking.
  arm->Flags2 &= ~0x10u;
  ASSERT_EQ(GetLinageLineLength(j, nullptr, all, 4), 3);
  // With the first marking skipped, kind 111 is now the first to appear, and kind 100 enters the
  // output second.
  EXPECT_EQ(all[0].Type, 111u);
  EXPECT_EQ(all[1].Type, 100u);
  EXPECT_DOUBLE_EQ(all[1].Length, 10.0) << "only the marking without an arm link counted";
  j->Flags2 &= ~0x10u;
  EXPECT_EQ(GetLinageLineLength(j, nullptr, all, 4), 0);
  EXPECT_EQ(GetLinageLineLength(nullptr, nullptr, all, 4), 0);
  EXPECT_EQ(GetLinageLineLength(j, nullptr, all, 0), 0);
  DropJunction(&j);
}

TEST_F(LinageRecordsTest, TheSolutionIsSupportedByHostKind) {
  Junction *j = NewJunction();
  // The loop writes through this pointer, so the test must end here if the junction came without
  // settings.
  ASSERT_NE(j->HostData.Settings, nullptr);
  // Solution 0 is accepted for the four host kinds tried. Solution 2 passes for the hosts 1 and 6
  // but not for 0 and 2, and 1 and 3 are refused even there.
  struct Case {
    int32_t host, solution, expected;
  } cases[] = {{1, 0, 1}, {1, 2, 1}, {1, 1, -1}, {6, 2, 1}, {6, 3, -1}, {0, 0, 1}, {0, 2, -1}, {2, 2, -1}, {2, 0, 1}};
  for (const Case &c : cases) {
    block()->HostKind = c.host;
    j->HostData.Settings->LinageSolution = c.solution;
    EXPECT_EQ(IsLinageSolutionSupported(j), c.expected) << c.host << " " << c.solution;
  }
  // The host kind sits in the shared block, not in the junction, so it is put back to 0 once the
  // cases are done.
  block()->HostKind = 0;
  DrawingSettings *settings = j->HostData.Settings;
  j->HostData.Settings = nullptr;
  EXPECT_EQ(IsLinageSolutionSupported(j), -1);
  EXPECT_EQ(IsLinageSolutionSupported(nullptr), -1);
  // The settings return to the junction before the drop, so that it is taken down in the state in
  // which it was made.
  j->HostData.Settings = settings;
  DropJunction(&j);
}

TEST_F(LinageRecordsTest, TheRecordCheckGivesTheFirstCodeInOrder) {
  Junction *j = NewJunction();
  j->HostData.DBUnitToDwgDistanceFactor = 0.001;
  DesignStandard_Linage *row = NewRow(100, 0, 4, u"edge");
  // Bounds as the row stores them: Percent 10..90 (x 0.001), offsets -0.5..2 m (micrometres), angle 0..45
  // degrees (thousandths).
  row->Percent = DesignStandardsValue{DSV_Min | DSV_Max, 10000, 90000, 0};
  // Database units times the factor give drawing units: -500000 x 0.001 = -500 and 2000000 x 0.001
  // = 2000. That is why the cases below probe -500.1 and 2000.1.
  row->LongitudinalOffset = DesignStandardsValue{DSV_Min | DSV_Max, -500000, 2000000, 0};
  row->LateralOffset = DesignStandardsValue{DSV_Min | DSV_Max, -500000, 2000000, 0};
  // The marking holds its angle in radians, so 45000 thousandths of a degree become pi/4, about
  // 0.785. The 0.1 of the valid record is roughly 5.7 degrees.
  row->AngularOffset = DesignStandardsValue{DSV_Min | DSV_Max, 0, 45000, 0};
  MelbrinLinage m{};
  // Rebuilds the record from nothing before a case changes it, so that an error set by one case
  // cannot leak into the next.
  auto valid = [&] {
    m = MelbrinLinage{};
    m.Type = 100;
    m.EntityLevel = 3;
    m.StandardID = 4;
    m.LinkedStandard = row;
    m.LinkedJunction = j;
    m.Percent = 50.0;                  // within 10..90
    m.LongitudinalOffset = 1000.0;     // 1 m at the factor 0.001
    m.LateralOffset = 0.0;
    m.AngularOffset = 0.1;
  };
  // Several cases break two rules at once to pin the order. Type 0 with subType 500 must give 1,
  // not 2, and level 4 without a junction must give 3, not 4. A missing standard beats even a bad
  // Type, although its code, 18, is the highest in the table.
  struct Case {
    const char *what;
    std::function<void()> change;
    int32_t code;
    const char16_t *text;
  } cases[] = {
      {"valid", [] {}, 0, u""},
      {"no standard", [&] { m.LinkedStandard = nullptr; m.Type = 0; }, 18, u"Invalid Road Marking"},
      {"type 0", [&] { m.Type = 0; m.SubType = 500; }, 1, u"Invalid Linage Type"},
      {"type 237", [&] { m.Type = 237; }, 1, u"Invalid Linage Type"},
      {"subtype", [&] { m.SubType = 139; m.EntityLevel = 4; }, 2, u"Invalid Road Marking Subtype"},
      {"level", [&] { m.EntityLevel = 4; m.LinkedJunction = nullptr; }, 3, u"Invalid Road Marking Entity Level"},
      {"junction", [&] { m.LinkedJunction = nullptr; m.StandardID = 0; }, 4, u"Invalid Road Marking Entity"},
      {"standard id", [&] { m.StandardID = 0; m.Percent = 0.0; }, 6, u"Invalid Road Marking Standard ID"},
      {"percent low", [&] { m.Percent = 9.9; m.LateralOffset = -1e9; }, 8, u"Invalid Road Marking Percent Minimum"},
      {"percent high", [&] { m.Percent = 90.1; }, 9, u"Invalid Road Marking Percent Maximum"},
      {"along low", [&] { m.LongitudinalOffset = -500.1; }, 10, u"Invalid Road Marking Longitudinal Offset Minimum"},
      {"along high", [&] { m.LongitudinalOffset = 2000.1; }, 11, u"Invalid Road Marking Longitudinal Offset Maximum"},
      {"across low", [&] { m.LateralOffset = -501.0; }, 12, u"Invalid Road Marking Lateral Offset Minimum"},
      {"across high", [&] { m.LateralOffset = 2001.0; m.AngularOffset = 1.0; }, 13,
       u"Invalid Road Marking Lateral Offset Maximum"},
      {"angle low", [&] { m.AngularOffset = -0.01; }, 14, u"Invalid Road Marking Angle Minimum"},
      {"angle high", [&] { m.AngularOffset = std::numbers::pi / 4.0 + 1e-6; }, 15, u"Invalid Road Marking Angle Maximum"},
      {"bounds met", [&] { m.Percent = 10.0; m.LongitudinalOffset = 2000.0; m.AngularOffset = std::numbers::pi / 4.0; },
       0, u""},
  };
  // Limits are inclusive: "bounds met" sits exactly on 10, 2000 and pi/4 and passes, while an
  // angle of 1e-6 more is refused.
  for (const Case &c : cases) {
    valid();
    c.change();
    EXPECT_EQ(CheckLinageRecord(&m), c.code) << c.what;
    char16_t text[100] = u"junk";
    // Code 0 returns false and still has to write: the "junk" in the buffer must turn into an
    // empty text.
    EXPECT_EQ(GetLinageErrorText(c.code, text, 100), c.code != 0) << c.what;
    EXPECT_EQ(std::u16string(text), c.text) << c.what;
  }
  // A bound the row does not define is not tested; without drawing settings no limit is.
  valid();
  // Takes away the minimum bit while the stored minimum of 10000 remains. The bit alone decides,
  // so -1 percent passes.
  row->Percent.ValueBits = DSV_Max;
  m.Percent = -1.0;
  EXPECT_EQ(CheckLinageRecord(&m), 0);
  m.Percent = 1000.0;
  DrawingSettings *settings = j->HostData.Settings;
  // 1000 percent is far above the 90 allowed and is accepted just because the settings are gone.
  // With them back, the same record gives 9.
  j->HostData.Settings = nullptr;
  EXPECT_EQ(CheckLinageRecord(&m), 0);
  j->HostData.Settings = settings;
  EXPECT_EQ(CheckLinageRecord(&m), 9);
  EXPECT_EQ(CheckLinageRecord(nullptr), 18);
  // The cases above do not produce the codes 5 and 7, so their texts are asked for directly.
  for (auto [code, text] : {std::pair{5, u"Invalid Road Marking ID"}, std::pair{7, u"Invalid Road Marking Standard"}}) {
    char16_t buffer[100] = {};
    EXPECT_TRUE(GetLinageErrorText(code, buffer, 100));
    EXPECT_EQ(std::u16string(buffer), text);
  }
  char16_t buffer[100] = u"junk";
  // Codes outside the table return false and empty the buffer, so a caller that ignores the result
  // shows nothing instead of old text.
  EXPECT_FALSE(GetLinageErrorText(19, buffer, 100));
  EXPECT_FALSE(GetLinageErrorText(-1, buffer, 100));
  EXPECT_EQ(buffer[0], 0);
  DropLinageStandard(row, __FILE__, __LINE__);
  DropJunction(&j);
}

TEST_F(LinageRecordsTest, DisplayNamesAndTheSlotsOfTheUserInterfaceModule) {
  Junction *j = NewJunction();
  CopyTosChar(SCHAR_TAG, &j->HostData.Title, u"Roundabout 1");
  JunctionArm *arm = NewArm(j, 1);
  CopyTosChar(SCHAR_TAG, &arm->Name, u"North");
  // SubType 999 has no row of its own, so the text in brackets comes through the fallback to
  // 204/0.
  MelbrinLinage *m = AddMarking(j, 204, 999, 1, true);
  CopyTosChar(SCHAR_TAG, &m->Name, u"Lines");
  m->LinkedArm = arm;
  char16_t text[200] = {};
  EXPECT_EQ(GetLinageDisplayName(m, text, 200), 1);
  EXPECT_EQ(std::u16string(text), u"Roundabout 1 - North - Lines [Circulatory Lane]");
  m->LinkedArm = nullptr;
  // Without an arm its separator goes too; the name must not keep an empty part between two
  // dashes.
  GetLinageDisplayName(m, text, 200);
  EXPECT_EQ(std::u16string(text), u"Roundabout 1 - Lines [Circulatory Lane]");
  // A size of 8 leaves seven characters and the terminator.
  GetLinageDisplayName(m, text, 8);
  EXPECT_EQ(std::u16string(text), u"Roundab");
  DropJunction(&j);

  // The marking's identifier is the clock's tick count.
  const DWORD ticks = 4242;
  PlatformSetTickCount(&ticks);
  EXPECT_EQ(GetTickCount(), 4242u);
  // Null lifts the fixed count before the local variable goes out of scope, and later tests get
  // the running clock back.
  PlatformSetTickCount(nullptr);
}
