// Intrusive lists: order and link invariants after every kind of move.
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises the intrusive lists by moving one-letter records about and comparing the resulting
// order as a string. Make allocates the records and the fixture's nodes_ keeps them, so a record
// is released once in TearDown whichever list it ended in, or none. Order is the common check:
// besides reading the names, it verifies Prev, OwnerList and Tail, so a move that leaves one stale
// link fails even when the names look right.
struct Node {
  StructHeader Header;
  char Name;
};

class ListTest : public ::testing::Test {
 protected:
  Node *Make(char name) {
    auto *n = static_cast<Node *>(ALLOCATE_RECORD(STRUCTID_Vertex, sizeof(Node)));
    n->Name = name;
    nodes_.push_back(n);
    return n;
  }
  void TearDown() override {
    for (Node *n : nodes_) RELEASE_RECORD(n);
  }
  // The names from head to tail, checked against the links back from the tail.
  static std::string Order(const LinkedList &list) {
    // EXPECT is used throughout because the fatal ASSERT macros need a function returning void.
    std::string forward, backward;
    const void *prev = nullptr;
    for (const void *r = list.Head; r; r = RecordHeader(r)->Next) {
      EXPECT_EQ(RecordHeader(r)->Prev, prev);
      EXPECT_EQ(RecordHeader(r)->OwnerList, &list);
      forward += static_cast<const Node *>(r)->Name;
      prev = r;
    }
    EXPECT_EQ(list.Tail, prev);
    // Each name goes in at the front, so walking C, B, A builds "C", "BC", "ABC" and can be
    // compared with the forward string directly.
    for (const void *r = list.Tail; r; r = RecordHeader(r)->Prev) backward.insert(backward.begin(), static_cast<const Node *>(r)->Name);
    EXPECT_EQ(forward, backward);
    return forward;
  }
  // Records know their list by address, so a filled list is never copied.
  void Fill(LinkedList &list, const char *names) {
    for (const char *p = names; *p; ++p) AddToLList(Make(*p), &list);
  }
  std::vector<Node *> nodes_;
};

TEST_F(ListTest, AddingMovesARecordToTheEnd) {
  LinkedList list{};
  Node *a = Make('A'), *b = Make('B'), *c = Make('C');
  AddToLList(a, &list);
  AddToLList(b, &list);
  AddToLList(c, &list);
  EXPECT_EQ(Order(list), "ABC");
  AddToLList(c, &list);
  EXPECT_EQ(Order(list), "ABC") << "re-adding the tail keeps the order";
  AddToLList(b, &list);
  EXPECT_EQ(Order(list), "ACB") << "a middle record moves to the end";
  // B is the tail at this point, so the move must also set Tail back to C.
  AddToListStart(b, &list.Head, &list.Tail);
  EXPECT_EQ(Order(list), "BAC");
}

TEST_F(ListTest, AddingToAnotherListLeavesTheFirst) {
  LinkedList a{};
  Fill(a, "XYZ");
  LinkedList b{};
  // The middle record is fetched first, since moving it rewrites its Next link.
  Node *y = static_cast<Node *>(RecordHeader(a.Head)->Next);
  AddToLList(y, &b);
  EXPECT_EQ(Order(a), "XZ");
  EXPECT_EQ(Order(b), "Y");
  // Both calls read a.Head afresh: the first moves X, which makes Z the head for the second.
  AddToLList(static_cast<Node *>(a.Head), &b);
  AddToLList(static_cast<Node *>(a.Head), &b);
  EXPECT_EQ(a.Head, nullptr);
  EXPECT_EQ(a.Tail, nullptr);
  EXPECT_EQ(Order(b), "YXZ");
}

TEST_F(ListTest, RemovingTheOnlyRecordEmptiesTheListAndTwiceIsHarmless) {
  LinkedList list{};
  Fill(list, "A");
  void *a = list.Head;
  RemoveFromList(a);
  EXPECT_EQ(list.Head, nullptr);
  EXPECT_EQ(list.Tail, nullptr);
  EXPECT_EQ(RecordHeader(a)->OwnerList, nullptr);
  // The first removal cleared OwnerList, so a second one has no list to change.
  RemoveFromList(a);
  RemoveFromList(nullptr);
  EXPECT_EQ(list.Head, nullptr);
}

TEST_F(ListTest, InsertionNextToAReferenceOrAtTheEnds) {
  LinkedList list{};
  Node *a = Make('A');
  // A null reference means the start for "after" and the end for "before". In an empty list the
  // record becomes both head and tail.
  InsertIntoListAfterNode(a, nullptr, &list.Head, &list.Tail);
  EXPECT_EQ(Order(list), "A");
  EXPECT_EQ(list.Tail, a);
  Node *c = Make('C');
  InsertIntoListAfterNode(c, a, &list.Head, &list.Tail);
  Node *b = Make('B');
  InsertIntoListBeforeNode(b, c, &list.Head, &list.Tail);
  EXPECT_EQ(Order(list), "ABC");
  InsertIntoListBeforeNode(Make('D'), nullptr, &list.Head, &list.Tail);
  EXPECT_EQ(Order(list), "ABCD");
  InsertIntoListAfterNode(Make('Z'), nullptr, &list.Head, &list.Tail);
  EXPECT_EQ(Order(list), "ZABCD");
  InsertIntoLListBeforeNode(Make('Q'), a, &list);
  EXPECT_EQ(Order(list), "ZQABCD");
  // C is unlinked from ZQABCD first and then placed behind A, which gives ZQACBD.
  InsertIntoListAfterNode(c, a, &list.Head, &list.Tail);
  EXPECT_EQ(Order(list), "ZQACBD") << "a record already in the list moves";
}

TEST_F(ListTest, CountsFromARecordAndOverAList) {
  LinkedList list{};
  Fill(list, "ABC");
  EXPECT_EQ(CountLListElements(&list), 3);
  // Counting runs from the given record to the end, so the tail counts 1.
  EXPECT_EQ(CountListElements(list.Tail), 1);
  EXPECT_EQ(CountListElements(list.Head), 3);
  LinkedList empty{};
  EXPECT_EQ(CountLListElements(&empty), 0);
  EXPECT_EQ(CountLListElements(nullptr), 0);
  EXPECT_EQ(CountListElements(nullptr), 0);
}

TEST_F(ListTest, ReverseAndMerge) {
  LinkedList one{};
  Fill(one, "A");
  ReverseLList(&one);
  EXPECT_EQ(Order(one), "A");
  LinkedList three{};
  Fill(three, "ABC");
  ReverseLList(&three);
  EXPECT_EQ(Order(three), "CBA");
  LinkedList empty{};
  ReverseLList(&empty);
  EXPECT_EQ(empty.Head, nullptr);

  LinkedList dest{};
  // The merge empties the source and hands its records over. Order would fail if their OwnerList
  // still named the old list.
  MergeLLists(&dest, &three);
  EXPECT_EQ(Order(dest), "CBA");
  EXPECT_EQ(three.Head, nullptr);
  EXPECT_EQ(three.Tail, nullptr);
  MergeLLists(&dest, &one);
  EXPECT_EQ(Order(dest), "CBAA");
}

}  // namespace
