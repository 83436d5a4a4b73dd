/*
** Room in the process heap (see WinHeap.h), for the C library's heap on Linux, where large pages for
** ordinary memory are given per range on request ("madvise" mode of transparent huge pages).
**
** How a room is made: the heap is grown by a run of blocks just under the size the heap would map on
** its own, one after the other; all but the last are freed again, so that they merge into one free
** block that the following records are cut from, and the last one (the fence) keeps that free block
** from merging into the heap's top, which the heap would hand back to the system at once. The inside of
** the free block, whose bytes nothing reads (it is held whole for that moment), is dropped and marked
** for large pages where the heap grew for it (memory the process used before, such as the freed rows of
** a library closed earlier, is left as it is: it needs no first touch); those pages then come 2 MB at a
** time as the records touch them. Closing frees the fence: what was not used merges into the top and is
** given back as the heap always does.
*/
#include "platform/win/WinHeap.h"

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define WIN_HEAP_ROOM 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#undef WIN_HEAP_ROOM
#endif
#endif

#ifdef WIN_HEAP_ROOM

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A block of this size is cut from the heap's top (below the least size the heap maps on its own),
// and the next one follows it directly.
constexpr size_t kPieceBytes = 120 * 1024;
constexpr size_t kLargePage = size_t(2) << 20;
constexpr size_t kLeastRoom = 4 * kLargePage;  // below this a room is not worth its set-up
constexpr size_t kHeadBytes = 48;              // what a free block keeps at its start (size, links)
constexpr size_t kMostMisses = 16;             // blocks that do not follow the one before

// The C heap's word before a block: its size with three flag bits (1 the block before in use, 2 mapped
// on its own, 4 not in the main heap).
constexpr size_t kMappedFlag = 2, kOtherArenaFlag = 4, kFlagBits = 7;

// Large pages are given only on request: with "always" the heap has them already, with "never" not.
bool LargePagesOnRequest() {
  static const bool onRequest = [] {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.find("[madvise]") != std::string::npos;
  }();
  return onRequest;
}

// A block of the main heap, not mapped on its own, of exactly kPieceBytes.
bool IsMainHeapPiece(const void *block) {
  // The word before the block belongs to the heap, not to the block (read by address, not by index).
  size_t word = 0;
  std::memcpy(&word, reinterpret_cast<const void *>(uintptr_t(block) - sizeof word), sizeof word);
  return (word & ~kFlagBits) == kPieceBytes && !(word & (kMappedFlag | kOtherArenaFlag));
}

char *RoundUp(char *at, size_t to) { return reinterpret_cast<char *>((uintptr_t(at) + to - 1) & ~uintptr_t(to - 1)); }
char *RoundDown(char *at, size_t to) { return reinterpret_cast<char *>(uintptr_t(at) & ~uintptr_t(to - 1)); }

}  // namespace

HeapRoom OpenHeapRoom(size_t bytes) {
  HeapRoom room;
  if (bytes < kLeastRoom || !LargePagesOnRequest()) return room;
  std::vector<char *> pieces;
  pieces.reserve(bytes / kPieceBytes + 1);
  // Memory below the heap's present end may be in use by the process already (freed records of a
  // library closed before): dropping it would only have it zeroed again. Only what the heap grows by
  // now is fresh.
  char *const freshFrom = static_cast<char *>(sbrk(0));
  // The run of blocks that follow each other directly. Blocks found in holes of the heap start a new
  // run (the earlier ones are freed with the rest); a heap whose blocks never follow each other is not
  // the C library's, and the room is given up.
  size_t runStart = 0, misses = 0;
  for (size_t made = 0; made < bytes && misses < kMostMisses; made += kPieceBytes) {
    auto *piece = static_cast<char *>(std::malloc(kPieceBytes - sizeof(size_t)));
    if (!piece) break;
    const bool follows = !pieces.empty() && piece == pieces.back() + kPieceBytes;
    // Only a block that directly follows another has its head read: that word lies inside the block
    // before, so it is there to read.
    if (follows && !IsMainHeapPiece(piece)) {
      std::free(piece);
      break;
    }
    if (!follows) {
      runStart = pieces.size();
      ++misses;
    }
    pieces.push_back(piece);
  }
  if (pieces.size() - runStart < 3) {
    for (char *piece : pieces) std::free(piece);
    return room;
  }
  room.Fence = pieces.back();
  pieces.pop_back();
  char *first = pieces[runStart];
  const size_t runBytes = (pieces.size() - runStart) * kPieceBytes;
  for (char *piece : pieces) std::free(piece);
  // The run is now one free block from first's head to the fence's head. It is taken back whole while
  // its inside is dropped, so that no other thread of the process can be handed a part of it meanwhile;
  // anything else than that block back means the heap changed under us, and the room stays as it is.
  void *whole = std::malloc(runBytes - sizeof(size_t));
  char *from = RoundUp(std::max(first + kHeadBytes, freshFrom), kLargePage);
  char *to = RoundDown(static_cast<char *>(room.Fence) - 2 * sizeof(size_t), kLargePage);
  if (whole == first && to > from) {
    // Marked first, then the pages the blocks' heads touched are dropped, so that no small page is left
    // in the way of a large one. A refusal of either leaves ordinary pages, which is what there was.
    madvise(from, size_t(to - from), MADV_HUGEPAGE);
    madvise(from, size_t(to - from), MADV_DONTNEED);
  }
  std::free(whole);
  return room;
}

void CloseHeapRoom(HeapRoom *room) {
  if (!room || !room->Fence) return;
  std::free(room->Fence);
  room->Fence = nullptr;
}

#else

HeapRoom OpenHeapRoom(size_t) { return HeapRoom{}; }

void CloseHeapRoom(HeapRoom *room) {
  if (room) room->Fence = nullptr;
}

#endif
