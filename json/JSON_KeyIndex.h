/*
** The key index of one open object, internal to the library: finds the first member with a key in
** constant time, so that an object with thousands of members is read in linear time; the document
** reader addresses the first member of a repeated key through it. The scanner, which only needs to
** know whether a key repeats, checks a large object once it is complete (HasRepeatedKey).
**
** Compact: each slot is a member position and 32 bits of its key's hash, so that a probe compares key
** bytes only on a hash match and never touches the members it passes.
*/
#pragma once
#include "json/JSON_Dom.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kpn {

// Members an open object holds before its keys are indexed; below that a linear search is faster.
const size_t kKeyIndexFrom = 24;

inline bool SameKey(std::string_view memberKey, std::string_view key) {
  if (memberKey.size() != key.size()) return false;
  if (key.empty()) return true;
  // Most keys are short and differ in their first byte: no library call for those.
  return memberKey[0] == key[0] && std::memcmp(memberKey.data(), key.data(), key.size()) == 0;
}

// Open-addressing index over members given as an array (the object's list, or its run of a staging
// stack), following them as they are appended.
class KeyIndex {
 public:
  using Member = std::pair<std::string, Dom>;

  // Position of the first member with the key, or -1.
  ptrdiff_t Find(const Member *members, size_t count, std::string_view key) {
    Cover(members, count);
    const uint32_t hash = Hash(key);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i].position != 0; i = (i + 1) & mask) {
      const Slot &slot = slots_[i];
      if (slot.hash == hash && SameKey(members[slot.position - 1].first, key))
        return static_cast<ptrdiff_t>(slot.position - 1);
    }
    return -1;
  }

  // Whether two of count keys are the same, given their hashes (Hash) and keyAt(i), the i-th key as a
  // std::string_view, for a reader that checks a whole object once it is complete: one table of its
  // exact size, each key's slot loaded a few keys ahead of its probe, so that a large object costs no
  // cache miss per key and no key is read but on a hash match. The scratch holds the table between
  // calls.
  template <typename KeyAt>
  static bool HasRepeatedKey(KeyAt keyAt, const uint32_t *hashes, size_t count, std::vector<uint64_t> &scratch) {
    size_t capacity = 64;
    while (capacity < 2 * count) capacity *= 2;
    const size_t mask = capacity - 1;
    scratch.assign(capacity, 0);
    uint64_t *table = scratch.data();  // slots: hash in the high half, position + 1 in the low
    const size_t ahead = 8;
    for (size_t i = 0; i < count && i < ahead; ++i) __builtin_prefetch(&table[hashes[i] & mask]);
    for (size_t k = 0; k < count; ++k) {
      if (k + ahead < count) __builtin_prefetch(&table[hashes[k + ahead] & mask]);
      const uint64_t hash = hashes[k];
      size_t i = hash & mask;
      for (; table[i] != 0; i = (i + 1) & mask)
        if ((table[i] >> 32) == hash && SameKey(keyAt((table[i] & 0xFFFFFFFFu) - 1), keyAt(k))) return true;
      table[i] = (hash << 32) | (k + 1);
    }
    return false;
  }

  // Every byte of the key reaches every bit of the hash (keys often differ in one digit only). The
  // last bytes are read as one word that ends with the key (overlapping the word before it), or, in a
  // key shorter than a word, as two overlapping halves: no byte-by-byte copy that the next load waits
  // for.
  static uint32_t Hash(std::string_view key) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
    const char *p = key.data();
    size_t n = key.size();
    if (n >= 8) {
      for (; n > 8; p += 8, n -= 8) h = Mix(h ^ Load<uint64_t>(p));
      return static_cast<uint32_t>(Mix(h ^ Load<uint64_t>(p + n - 8)));
    }
    uint64_t tail = 0;
    if (n >= 4)
      tail = Load<uint32_t>(p) | static_cast<uint64_t>(Load<uint32_t>(p + n - 4)) << 32;
    else if (n > 0)
      tail = static_cast<unsigned char>(p[0]) | static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
             static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    return static_cast<uint32_t>(Mix(h ^ tail));
  }

 private:
  template <typename T>
  static T Load(const char *p) {
    T word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  static uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }

  struct Slot {
    uint32_t position;  // member position + 1; 0 is free
    uint32_t hash;
  };

  // Room for count members with the table at most half full. The slots move by their kept hashes,
  // without touching a member.
  void Reserve(size_t count) {
    if (slots_.size() >= 2 * count + 2) return;
    size_t capacity = 64;
    while (capacity < 4 * count) capacity *= 2;
    std::vector<Slot> old(capacity, Slot{0, 0});
    old.swap(slots_);
    size_t mask = capacity - 1;
    for (const Slot &slot : old) {
      if (slot.position == 0) continue;
      size_t i = slot.hash & mask;
      while (slots_[i].position != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  // Adds the members appended since the last call.
  void Cover(const Member *members, size_t count) {
    if (covered_ == count) return;
    Reserve(count);
    Insert(members, count);
  }

  void Insert(const Member *members, size_t count) {
    size_t mask = slots_.size() - 1;
    for (; covered_ < count; ++covered_) {
      const std::string &key = members[covered_].first;
      const uint32_t hash = Hash(key);
      size_t i = hash & mask;
      while (slots_[i].position != 0 &&
             !(slots_[i].hash == hash && SameKey(members[slots_[i].position - 1].first, key)))
        i = (i + 1) & mask;
      if (slots_[i].position == 0)  // an earlier member with the key keeps it
        slots_[i] = Slot{static_cast<uint32_t>(covered_ + 1), hash};
    }
  }

  std::vector<Slot> slots_;
  size_t covered_ = 0;
};

}  // namespace kpn
