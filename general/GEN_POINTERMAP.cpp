/*
** Pointer maps (see GEN_POINTERMAP.h). Lookup and insertion visit the buckets in the same order, so
** a key stored in the backward part of the array is found only once the forward part is full.
*/
#include "general/GEN_POINTERMAP.h"

#include <cstdlib>

namespace {

// The home bucket: ((key >> 3) x the 64-bit golden-ratio multiplier, mod 2^64) mod bucket count.
uint32_t HomeBucket(const sPointerMap *map, uint64_t key) {
  return uint32_t(((key >> 3) * 0x9e3779b97f4a7c13ull) % map->BucketCount);
}

// The bucket that holds key, or else the first empty bucket of the probe order, or -1 when the probe
// meets neither.
int64_t ProbePointerMap(const sPointerMap *map, uint64_t key) {
  const uint32_t home = HomeBucket(map, key);
  for (uint32_t i = home; i < map->BucketCount; ++i) {
    const uint64_t k = map->Buckets[i].Key;
    if (k == key || k == 0) return i;
  }
  for (int64_t i = int64_t(home) - 1; i >= 0; --i) {
    const uint64_t k = map->Buckets[i].Key;
    if (k == key || k == 0) return i;
  }
  return -1;
}

}  // namespace

sPointerMap *InitialisePointerMap(sPointerMap *map, int32_t n) {
  if (!map) return map;
  map->BucketCount = 0;
  map->Buckets = nullptr;
  if (n < 1) return map;
  // 5n is computed in 64 bits: a key count whose bucket count would not fit 32 bits gives an empty map
  // rather than a wrapped, too small one.
  const uint64_t count = uint64_t(n) * 5;
  if (count > UINT32_MAX) return map;
  map->Buckets = static_cast<sPointerMapBucket *>(std::calloc(count, sizeof(sPointerMapBucket)));
  if (map->Buckets) map->BucketCount = uint32_t(count);
  return map;
}

bool FindInPointerMap(const sPointerMap *map, const void *key, uint64_t *value) {
  if (value) *value = 0;
  if (!map || !map->Buckets || map->BucketCount == 0 || !key) return false;
  const uint64_t k = uint64_t(reinterpret_cast<uintptr_t>(key));
  const int64_t i = ProbePointerMap(map, k);
  if (i < 0 || map->Buckets[i].Key != k) return false;
  if (value) *value = map->Buckets[i].Value;
  return true;
}

bool AddToPointerMap(sPointerMap *map, const void *key, uint64_t value) {
  if (!map || !map->Buckets || map->BucketCount == 0 || !key) return false;
  const uint64_t k = uint64_t(reinterpret_cast<uintptr_t>(key));
  const int64_t i = ProbePointerMap(map, k);
  if (i < 0 || map->Buckets[i].Key == k) return false;
  map->Buckets[i].Key = k;
  map->Buckets[i].Value = value;
  return true;
}

void ReleasePointerMap(sPointerMap *map) {
  if (!map) return;
  std::free(map->Buckets);
  map->Buckets = nullptr;
  map->BucketCount = 0;
}
