/*
** The lowest free ID. The held IDs are kept as a sorted vector scanned once from the bottom: handing out
** n IDs among m held ones costs m log m + n, whatever the IDs' values.
*/
#include "general/GEN_IDS.h"

#include <algorithm>

void cLowestFreeIDs::Hold(int64_t id) {
  if (id < next_ || id > last_) return;
  held_.push_back(int32_t(id));
  sorted_ = false;
}

int32_t cLowestFreeIDs::Take() {
  if (!sorted_) {
    std::sort(held_.begin(), held_.end());
    held_.erase(std::unique(held_.begin(), held_.end()), held_.end());
    scanned_ = size_t(std::lower_bound(held_.begin(), held_.end(), next_) - held_.begin());
    sorted_ = true;
  }
  while (scanned_ < held_.size() && held_[scanned_] < next_) ++scanned_;
  while (scanned_ < held_.size() && held_[scanned_] == next_) {
    ++next_;
    ++scanned_;
  }
  if (next_ > last_) return 0;
  return int32_t(next_++);
}

int32_t cCounterIDs::Next() {
  if (*counter_ < last_) return ++*counter_;
  if (!free_) {
    free_.emplace(last_);
    hold_(*free_);
  }
  return free_->Take();
}

bool cCounterIDs::Renew(int32_t *id) {
  const bool renew = *id == 0 || seen_.count(*id) != 0;
  if (renew) *id = Next();
  seen_.insert(*id);
  return renew;
}
