/*
** The arena of a document read whole, internal to the library: one block store for all of the
** document's member and element lists (headers and buffers) and its texts too long for a value's
** payload. The document's root value owns it (payload byte 8, kStorageArenaRoot) and releases it
** whole when it is cleared or destroyed.
**
** Releasing whole means without visiting a value, as long as nothing inside can own storage of its
** own: every list and text was made by the reader in the arena and every key fits its string's own
** buffer. A key too long for that, or any change to a list or handing out a changeable value inside
** (which may put an owned value there), marks the arena, and its release then destroys the values
** first (which releases nothing that lies in the arena) before it drops the blocks.
*/
#pragma once
#include "json/JSON_Dom.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace kpn {

class DocArena {
 public:
  DocArena() = default;
  DocArena(const DocArena &) = delete;
  DocArena &operator=(const DocArena &) = delete;
  ~DocArena();

  void *Allocate(size_t bytes, size_t align) {
    uintptr_t at = (reinterpret_cast<uintptr_t>(next_) + (align - 1)) & ~static_cast<uintptr_t>(align - 1);
    if (next_ && at + bytes <= reinterpret_cast<uintptr_t>(end_)) {
      next_ = reinterpret_cast<char *>(at + bytes);
      return reinterpret_cast<void *>(at);
    }
    return AllocateSlow(bytes, align);
  }

  // A zero-terminated copy of length bytes.
  char *CopyText(const char *text, size_t length) {
    char *copy = static_cast<char *>(Allocate(length + 1, 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
  }

  // The values inside may own storage: the release must destroy them first.
  void MarkChanged() { changed_ = true; }
  bool Changed() const { return changed_; }
  // Marks the arena when key keeps its text outside the string object itself.
  void NoteKey(const std::string &key) {
    const char *text = key.data();
    const char *self = reinterpret_cast<const char *>(&key);
    if (std::less<const char *>()(text, self) || !std::less<const char *>()(text, self + sizeof key)) changed_ = true;
  }

 private:
  struct Chunk {
    Chunk *next;
  };
  void *AllocateSlow(size_t bytes, size_t align);

  Chunk *chunks_ = nullptr;
  char *next_ = nullptr;
  char *end_ = nullptr;
  size_t chunkBytes_ = 0;  // the size of the last regular chunk
  bool changed_ = false;
};

}  // namespace kpn
