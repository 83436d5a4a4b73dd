// The audit-exception services: a clone empties its target first and copies every record with texts of
// its own; drops free the texts and records. The services reach each other through their slots, as the
// engine stores them (leaks and double frees show under the address sanitizer).
#include "HOST/VRX/OE_Audit.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_HostInterface.h"
#include "inc/StructIDs.h"
#include "tests/oe/OeFixture.h"

#include <string>

namespace {

class AuditTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    const SlotEntry slots[] = {{SLOT_CloneAuditExceptionList, FunctionAddress(_impCloneAuditExceptionList)},
                               {SLOT_DropAuditExceptionList, FunctionAddress(_impDropAuditExceptionList)},
                               {SLOT_DropAuditException, FunctionAddress(_impDropAuditException)}};
    StoreSlots(gGlobals, slots);
  }
  // A record with its plain values and, unless null, the given text in every text field.
  static AuditException *Add(LinkedList *list, int32_t ref, const char16_t *text) {
    auto *e = static_cast<AuditException *>(ALLOCATE_RECORD(STRUCTID_AuditException, int32_t(sizeof(AuditException))));
    e->AuditRef = ref;
    e->AuditTestNo = ref * 10;
    e->CustomID1 = 1;
    e->CustomID2 = 2;
    e->MinMax = 3;
    e->Flags = 1;
    e->ChangedDate = 20260101;
    if (text)
      for (sChar **field : AuditExceptionTexts(e)) CopyTosChar(SCHAR_TAG, field, text);
    AddToLList(e, list);
    return e;
  }
};

TEST_F(AuditTest, CloningEmptiesTheTargetAndCopiesEveryRecordWithItsOwnTexts) {
  LinkedList source{}, target{};
  Add(&source, 1, u"accepted by the engineer");
  Add(&source, 2, nullptr);
  Add(&target, 7, u"old");  // freed by the clone
  Add(&target, 8, nullptr);
  EXPECT_EQ(_impCloneAuditExceptionList(&target, &source), 1);
  ASSERT_EQ(CountLListElements(&target), 2);

  auto *from = static_cast<AuditException *>(source.Head);
  auto *copy = static_cast<AuditException *>(target.Head);
  for (int32_t i = 0; i < 2; ++i, from = NextRecord(from), copy = NextRecord(copy)) {
    SCOPED_TRACE(i);
    EXPECT_EQ(copy->AuditRef, from->AuditRef);
    EXPECT_EQ(copy->AuditTestNo, from->AuditTestNo);
    EXPECT_EQ(copy->CustomID1, 1);
    EXPECT_EQ(copy->CustomID2, 2);
    EXPECT_EQ(copy->MinMax, 3);
    EXPECT_EQ(copy->Flags, 1);
    EXPECT_EQ(copy->ChangedDate, 20260101);
    const auto fromTexts = AuditExceptionTexts(from), copyTexts = AuditExceptionTexts(copy);
    for (size_t t = 0; t < fromTexts.size(); ++t) {
      if (!*fromTexts[t]) {
        EXPECT_EQ(*copyTexts[t], nullptr) << "a null text stays null";
        continue;
      }
      ASSERT_NE(*copyTexts[t], *fromTexts[t]) << "a text of its own";
      EXPECT_EQ(std::u16string(sCharPtr(*copyTexts[t])), sCharPtr(*fromTexts[t]));
    }
  }
  // The copy outlives its source.
  EXPECT_EQ(_impDropAuditExceptionList(&source), 1);
  EXPECT_EQ(source.Head, nullptr);
  EXPECT_EQ(source.Tail, nullptr);
  EXPECT_EQ(std::u16string(sCharPtr(static_cast<AuditException *>(target.Head)->Comments)), u"accepted by the engineer");

  // An empty or missing source leaves the target empty.
  EXPECT_EQ(_impCloneAuditExceptionList(&target, &source), 1);
  EXPECT_EQ(target.Head, nullptr);
  Add(&target, 9, u"x");
  EXPECT_EQ(_impCloneAuditExceptionList(&target, nullptr), 1);
  EXPECT_EQ(target.Head, nullptr);
}

TEST_F(AuditTest, NullArgumentsDoNothing) {
  EXPECT_EQ(_impCloneAuditExceptionList(nullptr, nullptr), 1);
  EXPECT_EQ(_impDropAuditExceptionList(nullptr), 1);
  EXPECT_EQ(_impDropAuditException(nullptr), 1);
  AuditException *none = nullptr;
  EXPECT_EQ(_impDropAuditException(&none), 1);
  LinkedList list{};
  AuditException *one = Add(&list, 1, u"t");
  list.Head = list.Tail = nullptr;  // the record alone, as a caller holding it
  EXPECT_EQ(_impDropAuditException(&one), 1);
  EXPECT_EQ(one, nullptr);
}

}  // namespace
