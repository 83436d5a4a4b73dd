/*
** Direct access to a kpn::Dom payload for the library's own reader and writer, internal to the
** library: they walk and build large trees and must not copy texts, switch on kinds once per reading,
** or go through a temporary value for every scalar.
**
** The setters expect a null value (nothing to release) and leave the parent link alone.
*/
#pragma once
#include "json/JSON_Arena.h"
#include "json/JSON_Dom.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace kpn {

// The list headers of containers (the vector objects a container's payload points at) come from a
// per-thread free list of equal-sized slots instead of one heap allocation each: a document holds one
// per container, and reading or dropping a deeply nested document would otherwise spend most of its
// time in the allocator. Slots are never returned to the system; they serve the next document, and a
// thread that ends hands its free slots to the other threads.
void *AllocateListHeader();
void ReleaseListHeader(void *header);
// Slots this thread has handed out and not taken back (may go negative when another thread's lists
// are released here); for measuring the memory of documents.
int64_t ListHeadersInUse();
// Chunks of slots made so far, all threads together; for checking that ended threads' slots are
// used again.
size_t ListHeaderChunks();
const size_t kListHeaderBytes = sizeof(Dom::ArrayList);

template <typename List, typename... Args>
List *NewList(Args &&...args) {
  static_assert(sizeof(List) == sizeof(Dom::ArrayList) && sizeof(Dom::ObjectList) == sizeof(Dom::ArrayList),
                "one slot size serves both lists");
  void *header = AllocateListHeader();
  try {
    return new (header) List(std::forward<Args>(args)...);
  } catch (...) {
    ReleaseListHeader(header);
    throw;
  }
}

template <typename List>
void DeleteList(List *list) {
  if (!list) return;  // a container without members has no list
  list->~List();
  ReleaseListHeader(list);
}

struct DomAccess {
  static Dom::DomType Kind(const Dom &value) { return value.internalType(); }
  static bool Bool(const Dom &value) { return value.payload_[0] != 0; }
  static int64_t Int(const Dom &value) { return value.load<int64_t>(); }
  static double Double(const Dom &value) { return value.load<double>(); }
  static const char *Text(const Dom &value) { return value.textPtr(); }
  // The list of a value known to be an object or an array; null when it has no members.
  static const Dom::ObjectList *Members(const Dom &value) { return value.load<const Dom::ObjectList *>(); }
  static const Dom::ArrayList *Elements(const Dom &value) { return value.load<const Dom::ArrayList *>(); }

  static void SetBool(Dom &value, bool b) {
    value.payload_[0] = b ? 1 : 0;
    value.setKind(Dom::DomBool);
  }
  static void SetInt(Dom &value, int64_t i) {
    value.store<int64_t>(i);
    value.setKind(Dom::DomInt);
  }
  static void SetDouble(Dom &value, double d) {
    value.store<double>(d);
    value.setKind(Dom::DomDouble);
  }
  // Up to 15 bytes in the payload (the kind byte 0 ends a 15-byte text), longer texts as a new[]
  // copy; a null text gives a heap string with a null text.
  static void SetText(Dom &value, const char *text) {
    if (!text) {
      value.store<const char *>(nullptr);
      value.setKind(Dom::DomString);
      return;
    }
    SetText(value, text, std::strlen(text));
  }
  // The same for length bytes that hold no zero byte.
  static void SetText(Dom &value, const char *text, size_t length) {
    if (length < sizeof value.payload_) {
      std::memcpy(value.payload_, text, length);
      std::memset(value.payload_ + length, 0, sizeof value.payload_ - length);  // kind 0 included
    } else {
      char *copy = new char[length + 1];
      std::memcpy(copy, text, length);
      copy[length] = '\0';
      value.store<char *>(copy);
      value.setKind(Dom::DomString);
    }
  }
  // A text of length bytes (no zero byte among them) in the payload when it is short, else copied
  // into the arena.
  static void SetText(Dom &value, const char *text, size_t length, DocArena &arena) {
    if (length < sizeof value.payload_) {
      SetText(value, text, length);
      return;
    }
    value.store<char *>(arena.CopyText(text, length));
    value.payload_[8] = Dom::kStorageInArena;
    value.setKind(Dom::DomString);
  }
  // Make the value a container with the given list (null: without members): a heap list it owns, a
  // list in an arena, or (root) a list in an arena that the value owns with the arena.
  enum ListOwner { kOwnList, kListInArena, kArenaRoot };
  static void SetObject(Dom &value, Dom::ObjectList *list, ListOwner owner = kOwnList) {
    value.store<Dom::ObjectList *>(list);
    value.payload_[8] = StorageByte(list ? owner : kOwnList);
    value.setKind(Dom::DomObject);
  }
  static void SetArray(Dom &value, Dom::ArrayList *list, ListOwner owner = kOwnList) {
    value.store<Dom::ArrayList *>(list);
    value.payload_[8] = StorageByte(list ? owner : kOwnList);
    value.setKind(Dom::DomArray);
  }
  static unsigned char StorageByte(ListOwner owner) {
    return owner == kArenaRoot ? Dom::kStorageArenaRoot : owner == kListInArena ? Dom::kStorageInArena : Dom::kStorageOwn;
  }
  // to (a null value) takes's payload as it stands, wherever it lies; from becomes null.
  static void Take(Dom &to, Dom &from) { to.takeRaw(from); }
  // Appends a null element to a value that is an array.
  static Dom &AppendNull(Dom &array) {
    Dom::ArrayList *list = array.load<Dom::ArrayList *>();
    if (!list) {
      list = NewList<Dom::ArrayList>();
      array.store<Dom::ArrayList *>(list);
    }
    list->emplace_back();  // starts with room for four
    return list->back();
  }
};

}  // namespace kpn
