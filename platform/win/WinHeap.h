/*
** Room in the process heap for a burst of small records: a reader about to make a large number of
** records (the rows of a big library) asks for room for them first, so that the heap's fresh memory
** comes in large pages rather than one page fault per 4 KB page touched. In a fresh process those
** first touches are most of the time of reading a large file.
**
** Surprising on purpose: the room is only a hint. Records are still allocated and freed one by one as
** always; what the room was not used for is given back when it is closed. Where the system gives large
** pages to every heap anyway, never gives them, or the heap is not the C library's own (a sanitizer or
** checker replaced it), opening a room does nothing.
*/
#pragma once
#include <cstddef>

struct HeapRoom {
  void *Fence = nullptr;  // the heap block held above the room so that the heap keeps it; null: no room
};

// Prepares about bytes of the heap for the records that follow. Close the result with CloseHeapRoom on
// every path (an empty room closes to nothing). Never fails: without a room the records are made as
// they always are.
HeapRoom OpenHeapRoom(size_t bytes);

// Gives back what the room was not used for. The records made from it stay valid and are freed as
// usual. Safe on an empty or closed room.
void CloseHeapRoom(HeapRoom *room);
