// Paths on factory vehicles: a shared block with the DB module joined, paths made by CreatePath in
// metres, and a reading of the pools.
#pragma once
#include "DrvFixture.h"

#include "clay/CLAY_LIST.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TURNRAD.h"

class PathTest : public DrvTest {
 protected:
  void TearDown() override {
    for (PathHeader *&p : paths_) DropPath(&p);
    ReleasePathPointPools();
    DrvTest::TearDown();
  }
  // A path around t's vehicle; temporary paths borrow t's library. The path is dropped by TearDown
  // unless the test drops it first (and nulls its entry through the returned slot). At most eight at once.
  PathHeader *&MakePath(const TestVehicle &t, uint8_t temporary = 1, int32_t *status = nullptr) {
    PathHeader *path = nullptr;
    EXPECT_EQ(CreatePath(temporary, 0, 1.0, 0, nullptr, &path), 1);
    path->HostData.DBUnitToDwgDistanceFactor = kMetresPerLibraryUnit;
    const int32_t s = SetPathVehicle(path, t.library, t.vehicle);
    if (status) *status = s;
    else EXPECT_EQ(s, 1);
    // A slot freed by a test that dropped its path is used again.
    int32_t slot = 0;
    while (slot < count_ && paths_[slot]) ++slot;
    if (slot == count_) ++count_;
    EXPECT_LT(slot, 8);
    paths_[slot] = path;
    return paths_[slot];
  }
  static PathPointBufferHolder *Holder(int32_t units) {
    for (auto *h = static_cast<PathPointBufferHolder *>(gGlobals->PathPointPools.Head); h; h = NextRecord(h))
      if (h->UnitCount == units) return h;
    return nullptr;
  }
  static int32_t Holders() { return CountLListElements(&gGlobals->PathPointPools); }
  static int32_t Count(const LinkedList &l) { return CountLListElements(&l); }
  static PathPoint *Last(PathHeader *p) { return static_cast<PathPoint *>(p->Points.Tail); }
  static PathPoint *First(PathHeader *p) { return static_cast<PathPoint *>(p->Points.Head); }
  // A step of section: a new point copying the last one's locations.
  static PathPoint *Step(PathHeader *p, PathSection *s, double length) {
    PathPoint *prev = Last(p);
    PathPoint *n = GetFreePathPoint(p, s);
    std::memcpy(PathPointUnits(n), PathPointUnits(prev), sizeof(UnitLocation) * (PathUnitCount(p) + 1));
    n->StepLengthInDU = length;
    s->TotalLengthInDU += length;
    ++s->TotalSteps;
    return n;
  }

  PathHeader *paths_[8] = {};
  int32_t count_ = 0;
};
