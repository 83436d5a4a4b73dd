/*
** The lowest free ID: the IDs a new record takes once its counter has reached the last ID there is.
** Counters are raised to the IDs stored in files and drawings, which are outside data and may already
** hold that last ID; one more would wrap to 0 ("none") or to negative IDs. The new records then take the
** lowest IDs from 1 up that no record holds, in rising order.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <utility>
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

// The new IDs of a store whose counter is the last ID it handed out: one above the counter while there
// is room, else the lowest free ID. The holder marks every ID the store holds; it is asked once, the
// first time the counter has no room (a store whose counter never gets there pays nothing for it), and
// the IDs handed out after that are remembered, so that a walk that gives out many takes none twice.
class cCounterIDs {
 public:
  using Holder = std::function<void(cLowestFreeIDs &)>;
  cCounterIDs(int32_t *counter, Holder hold, int32_t last = std::numeric_limits<int32_t>::max())
      : counter_(counter), hold_(std::move(hold)), last_(last) {}
  // The next new ID; 0 when every ID up to the last is held.
  int32_t Next();
  // For the IDs of records read from outside data, asked in the store's order: an ID of 0 or one that
  // an ID asked before (as found or as renewed) already had takes the next new ID, so that records
  // found by ID are found once. True when the ID changed.
  bool Renew(int32_t *id);

 private:
  int32_t *counter_;
  Holder hold_;
  int32_t last_;
  std::optional<cLowestFreeIDs> free_;
  std::set<int32_t> seen_;
};
