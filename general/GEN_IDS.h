/*
** The lowest free ID: the IDs a new record takes once its counter has reached the last ID there is.
** Counters are raised to the IDs stored in files and drawings, which are outside data and may already
** hold that last ID; one more would wrap to 0 ("none") or to negative IDs. The new records then take the
** lowest IDs from 1 up that no record holds, in rising order.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class cLowestFreeIDs {
 public:
  // IDs are handed out from 1 up to last.
  explicit cLowestFreeIDs(int32_t last = std::numeric_limits<int32_t>::max()) : last_(last) {}
  // Marks an ID as held; IDs below 1 or above the last are never handed out anyway.
  void Hold(int64_t id);
  // The lowest ID that is neither held nor handed out before, from then on handed out; 0 when every ID
  // up to the last is taken.
  int32_t Take();

 private:
  std::vector<int32_t> held_;
  bool sorted_ = true;
  size_t scanned_ = 0;
  int64_t next_ = 1;
  int32_t last_;
};
