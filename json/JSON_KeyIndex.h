/*
** The key index of one open object, internal to the library: finds the first member with a key in
** constant time, so that an object with thousands of members is read in linear time. Shared by the
** document reader and the scanner, both of which must address the first member of a repeated key.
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

inline bool SameKey(const std::string &memberKey, std::string_view key) {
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

  // For a reader that indexes every member as it comes, in two steps so that the slot is loaded while
  // the member's value is read: Expect, given the members so far and the key of the next one, makes
  // room and starts loading the key's slot, and returns the key's hash; Add then indexes that member
  // (at position, with that hash), or returns false when an earlier member has the same key.
  uint32_t Expect(const Member *members, size_t count, std::string_view key) {
    Cover(members, count);
    Reserve(count + 1);
    const uint32_t hash = Hash(key);
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    return hash;
  }
  bool Add(const Member *members, size_t position, uint32_t hash) {
    const std::string &key = members[position].first;
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (; slots_[i].position != 0; i = (i + 1) & mask)
      if (slots_[i].hash == hash && SameKey(members[slots_[i].position - 1].first, key)) return false;
    slots_[i] = Slot{static_cast<uint32_t>(position + 1), hash};
    covered_ = position + 1;
    return true;
  }

  // Every byte of the key reaches every bit of the hash (keys often differ in one digit only).
  static uint32_t Hash(std::string_view key) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
    const char *p = key.data();
    size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      h = Mix(h ^ word);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    return static_cast<uint32_t>(Mix(h ^ tail));
  }

 private:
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
