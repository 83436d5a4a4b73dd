/*
** Pointer maps: a small fixed-size open-addressing hash table from record addresses to 64-bit values,
** built once for a known number of keys, filled, read and freed. Owns sPointerMap.
**
** The value is a double (an offset distance) or an address (a table element), as each user decides;
** store a double with std::bit_cast. A key of 0 marks an empty bucket, so a null key cannot be stored.
** There is no removal and no growth. The probe order is unusual: forwards from the home bucket to the
** end of the array, then backwards from just before the home bucket down to bucket 0.
*/
#pragma once
#include <cstdint>

struct sPointerMapBucket {
  uint64_t Key;    // address of the record; 0 for an empty bucket
  uint64_t Value;  // a double's bits or an address, per user
};
static_assert(sizeof(sPointerMapBucket) == 16, "a pointer-map bucket is 16 bytes");

struct sPointerMap {
  uint32_t BucketCount = 0;               // 5 x the keys the map was made for; 0 for an empty map
  sPointerMapBucket *Buckets = nullptr;   // one zeroed allocation; null for an empty map
};

// Makes the map for n keys: 5n zeroed buckets in one allocation; an empty map (no buckets) when n < 1
// or when the array cannot be allocated. A bucket array the map held before is not freed. Returns map.
sPointerMap *InitialisePointerMap(sPointerMap *map, int32_t n);
// True when key is in the map, with its value in *value (0 otherwise; value may be null). False for a
// null map, a map without buckets or a null key.
bool FindInPointerMap(const sPointerMap *map, const void *key, uint64_t *value);
// True when the key and value were stored; false when the key is already present (its first value
// stays), the map is full or has no buckets, or the key is null.
bool AddToPointerMap(sPointerMap *map, const void *key, uint64_t value);
// Frees the bucket array and leaves the map empty (the map record itself belongs to the caller).
void ReleasePointerMap(sPointerMap *map);
