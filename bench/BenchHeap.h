/*
** Holds malloc's heap steady for a whole benchmark run, for the engine and its peers alike.
**
** With glibc's default settings the time of a run depends on what the process did before it: freed
** memory at the top of the heap is trimmed back to the system and large blocks are mapped and unmapped
** one by one, so the next run pays for page faults on fresh pages, or not, by chance of where the heap
** ends. A long-running host keeps its freed memory; so do the benchmarks.
*/
#pragma once
#include <malloc.h>

// Call first thing in main, before any case allocates.
inline void PinBenchHeap() {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);   // freed memory stays with the process
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // blocks below 32 MB come from the heap, not their own mapping
}
