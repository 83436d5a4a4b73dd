/*
** Intrusive lists (see CLAY_LIST.h). The two warnings go to the debug trace only: a list given by
** separated head and tail fields, and an insertion next to a record of another list.
*/
#include "clay/CLAY_LIST.h"

#include "general/GEN_VERSION.h"

namespace {

// Returning a reference lets the callers both read and overwrite the caller's own field through
// its untyped address.
void *&Head(void *headField) { return *static_cast<void **>(headField); }
void *&Tail(void *tailField) { return *static_cast<void **>(tailField); }

// Must run before the record's links are overwritten, because RemoveFromList needs the old Next
// and Prev to close the gap. The head field's address becomes the owner and is later used as a
// LinkedList, which is why the tail field has to follow it directly.
void TakeIntoList(StructHeader *h, void *headField, void *tailField) {
  if (h->OwnerList) RemoveFromList(h);
  h->OwnerList = static_cast<LinkedList *>(headField);
  if (static_cast<char *>(tailField) != static_cast<char *>(headField) + sizeof(void *))
    debugPrintf(u"Warning Head and Tail of list seperated");
}

}  // namespace

// Only the two ends are cleared; records still linked keep their OwnerList, so the list should be
// empty or its records already freed.
void InitalizeLList(LinkedList *list) {
  if (!list) return;
  list->Head = list->Tail = nullptr;
}

void AddToLList(void *record, LinkedList *list) {
  if (!record || !list) return;
  AddToList(record, &list->Head, &list->Tail);
}

void AddToList(void *record, void *headField, void *tailField) {
  if (!record || !headField || !tailField) return;
  StructHeader *h = RecordHeader(record);
  TakeIntoList(h, headField, tailField);
  h->Next = h->Prev = nullptr;
  // The tail is read after the unlinking, so adding a record to the list it is already in moves it
  // to the end.
  if (void *tail = Tail(tailField)) {
    h->Prev = tail;
    RecordHeader(tail)->Next = record;
  } else {
    Head(headField) = record;
  }
  Tail(tailField) = record;
}

void AddToListStart(void *record, void *headField, void *tailField) {
  if (!record || !headField || !tailField) return;
  StructHeader *h = RecordHeader(record);
  TakeIntoList(h, headField, tailField);
  h->Next = h->Prev = nullptr;
  if (void *head = Head(headField)) {
    h->Next = head;
    RecordHeader(head)->Prev = record;
  } else {
    Tail(tailField) = record;
  }
  Head(headField) = record;
}

void InsertIntoListAfterNode(void *record, void *reference, void *headField, void *tailField) {
  // A record placed next to itself would be unlinked and then linked to itself, hence the early
  // return.
  if (!record || record == reference || !headField || !tailField) return;
  StructHeader *h = RecordHeader(record);
  TakeIntoList(h, headField, tailField);
  if (reference) {
    StructHeader *r = RecordHeader(reference);
    if (r->OwnerList != h->OwnerList) debugPrintf(u"Warning linked lists dont match");
    // Read after the unlinking, so neighbours are already joined. Moving C after A in A, B, C
    // first leaves A, B; then C takes B as Next, giving A, C, B with B as tail.
    h->Next = r->Next;
    h->Prev = reference;
    r->Next = record;
  } else {
    h->Next = Head(headField);
    h->Prev = nullptr;
    Head(headField) = record;
  }
  // Closes both branches: a successor gets its back link, otherwise the record is the new tail,
  // which also covers an empty list.
  if (h->Next) RecordHeader(h->Next)->Prev = record;
  else Tail(tailField) = record;
}

void InsertIntoListBeforeNode(void *record, void *reference, void *headField, void *tailField) {
  if (!record || record == reference || !headField || !tailField) return;
  StructHeader *h = RecordHeader(record);
  TakeIntoList(h, headField, tailField);
  if (reference) {
    StructHeader *r = RecordHeader(reference);
    // A mismatch is only traced; the insertion goes ahead.
    if (r->OwnerList != h->OwnerList) debugPrintf(u"Warning linked lists dont match");
    h->Prev = r->Prev;
    h->Next = reference;
    r->Prev = record;
  } else {
    h->Prev = Tail(tailField);
    h->Next = nullptr;
    Tail(tailField) = record;
  }
  // Without a predecessor the record is the new head, also when a null reference meets an empty
  // list.
  if (h->Prev) RecordHeader(h->Prev)->Next = record;
  else Head(headField) = record;
}

void InsertIntoLListBeforeNode(void *record, void *reference, LinkedList *list) {
  if (!record || !list) return;
  InsertIntoListBeforeNode(record, reference, &list->Head, &list->Tail);
}

void RemoveFromList(void *record) {
  if (!record) return;
  StructHeader *h = RecordHeader(record);
  LinkedList *list = h->OwnerList;
  if (!list) return;
  if (h->Prev) RecordHeader(h->Prev)->Next = h->Next;
  else if (list->Head == record) list->Head = h->Next;
  if (h->Next) RecordHeader(h->Next)->Prev = h->Prev;
  else if (list->Tail == record) list->Tail = h->Prev;
  // Next and Prev keep their old values; the null owner alone marks the record as unlinked and
  // makes a second removal do nothing.
  h->OwnerList = nullptr;
}

int32_t CountLListElements(const LinkedList *list) { return list ? CountListElements(list->Head) : 0; }

int32_t CountListElements(const void *record) {
  int32_t n = 0;
  for (const void *r = record; r; r = RecordHeader(r)->Next) ++n;
  return n;
}

void MergeLLists(LinkedList *destination, LinkedList *source) {
  // Merging a list into itself would never end, since each head would return at the tail. The loop
  // advances only because AddToLList unlinks the head from source, so the records' OwnerList must
  // be source.
  if (!destination || !source || destination == source) return;
  while (source->Head) AddToLList(source->Head, destination);
}

void ReverseList(void *headField, void *tailField) {
  if (!headField || !tailField) return;
  void *r = Head(headField);
  while (r) {
    StructHeader *h = RecordHeader(r);
    // Saved before the swap, after which h->Next points backwards. A, B, C becomes C, B, A once
    // the ends are exchanged too; the owner stays the same.
    void *next = h->Next;
    h->Next = h->Prev;
    h->Prev = next;
    r = next;
  }
  void *head = Head(headField);
  Head(headField) = Tail(tailField);
  Tail(tailField) = head;
}

void ReverseLList(LinkedList *list) {
  if (!list) return;
  ReverseList(&list->Head, &list->Tail);
}
