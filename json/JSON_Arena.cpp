/*
** The document arena (json/JSON_Arena.h): chunks that double from 512 bytes up to 64 KB, so that a
** small document (or one made of a few large lists) leaves little of its first chunk unused; a block of
** more than a quarter of a regular chunk in a chunk of its own; and the list buffer functions of
** kpn::DomList, which take from an arena or the heap.
*/
#include "json/JSON_Arena.h"

#include <algorithm>
#include <new>

namespace kpn {

namespace {

const size_t kFirstChunk = 512;
const size_t kLargestChunk = 64 << 10;

}  // namespace

DocArena::~DocArena() {
  while (chunks_) {
    Chunk *next = chunks_->next;
    ::operator delete(chunks_);
    chunks_ = next;
  }
}

void *DocArena::AllocateSlow(size_t bytes, size_t align) {
  const size_t header = (sizeof(Chunk) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  const size_t regular = chunkBytes_ == 0 ? kFirstChunk : std::min(2 * chunkBytes_, kLargestChunk);
  if (bytes + align > regular / 4) {
    // On its own, behind the current chunk, which stays the one to fill.
    Chunk *own = static_cast<Chunk *>(::operator new(header + bytes + align));
    if (chunks_) {
      own->next = chunks_->next;
      chunks_->next = own;
    } else {
      own->next = nullptr;
      chunks_ = own;
    }
    uintptr_t at = (reinterpret_cast<uintptr_t>(own) + header + (align - 1)) & ~static_cast<uintptr_t>(align - 1);
    return reinterpret_cast<void *>(at);
  }
  Chunk *chunk = static_cast<Chunk *>(::operator new(regular));
  chunk->next = chunks_;
  chunks_ = chunk;
  chunkBytes_ = regular;
  next_ = reinterpret_cast<char *>(chunk) + header;
  end_ = reinterpret_cast<char *>(chunk) + regular;
  return Allocate(bytes, align);
}

void *AllocateListBuffer(DocArena *arena, size_t bytes) {
  if (!arena) return ::operator new(bytes);
  arena->MarkChanged();  // a list grows: it may take values that own storage
  return arena->Allocate(bytes, alignof(std::max_align_t));
}

void ReleaseListBuffer(DocArena *arena, void *buffer) {
  if (!arena) ::operator delete(buffer);
}

void NoteListChanged(DocArena *arena) { arena->MarkChanged(); }

}  // namespace kpn
