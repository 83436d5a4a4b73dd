/*
** Intrusive doubly linked lists. The links live in each record's StructHeader; a record is in at most
** one list and knows which, so it can be unlinked without naming the list, and adding it to a list
** first takes it out of the one it is in. A list is given either as a LinkedList or as the addresses
** of a record's two adjacent head and tail fields (the tail field directly after the head field).
** No operation allocates or fails; null arguments are ignored as stated.
*/
#pragma once
#include "inc/StructHeader.h"

#include <cstdint>

void InitalizeLList(LinkedList *list);
void AddToLList(void *record, LinkedList *list);
// headField and tailField are the addresses of the list's head and tail pointers.
void AddToList(void *record, void *headField, void *tailField);
void AddToListStart(void *record, void *headField, void *tailField);
// After reference, or at the front when reference is null.
void InsertIntoListAfterNode(void *record, void *reference, void *headField, void *tailField);
// Before reference, or at the end when reference is null.
void InsertIntoListBeforeNode(void *record, void *reference, void *headField, void *tailField);
void InsertIntoLListBeforeNode(void *record, void *reference, LinkedList *list);
void RemoveFromList(void *record);
int32_t CountLListElements(const LinkedList *list);
// Records from this one (counted) to the end of its chain.
int32_t CountListElements(const void *record);
// Moves every record of source to the end of destination, in order; source ends empty.
void MergeLLists(LinkedList *destination, LinkedList *source);
void ReverseLList(LinkedList *list);
void ReverseList(void *headField, void *tailField);

// Typed forms for records that embed a list as two fields of their own type.
template <typename T>
inline void AddToList(T *record, T **head, T **tail) {
  AddToList(static_cast<void *>(record), static_cast<void *>(head), static_cast<void *>(tail));
}
template <typename T>
inline T *NextRecord(T *record) {
  return static_cast<T *>(RecordHeader(record)->Next);
}
template <typename T>
inline T *PrevRecord(T *record) {
  return static_cast<T *>(RecordHeader(record)->Prev);
}
