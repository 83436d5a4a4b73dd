/*
** A unit's library shapes drawn in its own frame (see DRV_3DShapes.h).
*/
#include "drv/DRV_3DShapes.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_SPINEVH.h"
#include "inc/StructIDs.h"

#include <cstring>
#include <memory>

namespace {

// Collects the shape groups of a vehicle's units from its library and draws shapes with every unit
// location zeroed, so that they come out in the unit's own frame. UnitShapeGroups gives the list
// that DrawUnitShapes can take; the outlines made from it are run through a point borrowed from
// the path, and the lines go to the caller's callback. All outside work passes through the service
// table: a missing entry gives an empty list in the first and this code in the second.
constexpr int32_t kServiceAbsentCode = -11;

// The groups of type among the ordered children of a library unit, appended to groups.
void AddGroupsOf(const UnitShapeServices &s, LibraryFileDetails *library, SpineUnit *unit, int32_t type,
                 std::vector<ObjectMapEntry *> *groups) {
  ObjectMapEntry *entry = s.GetSpineUnitsOMEntry(library, unit);
  if (!entry) return;
  for (ObjectMapEntry *g = s.GetNextOrderedChild(library, entry, 1, STRUCTID_ShapeGroup, nullptr); g;
       g = s.GetNextOrderedChild(library, entry, 1, STRUCTID_ShapeGroup, g)) {
    auto *group = static_cast<ShapeGroup *>(g->Object);
    if (group && group->General.TypeID == type) groups->push_back(g);
  }
}

}  // namespace

// A negative unitIndex gathers the groups of the whole vehicle, last unit first; an index past the
// last unit gives an empty list.
std::vector<ObjectMapEntry *> UnitShapeGroups(const UnitShapeServices &s, PathHeader *path, int32_t unitIndex,
                                              int32_t type) {
  std::vector<ObjectMapEntry *> groups;
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  LibraryFileDetails *library = path ? path->VehicleData : nullptr;
  if (!v || !library || !s.GetSpineUnitsOMEntry || !s.GetNextOrderedChild || unitIndex >= v->NumberOfSpines)
    return groups;
  SpineUnit *units = SpineVehicleUnits(v);
  if (unitIndex >= 0) {
    SpineUnit *unit = &units[unitIndex];
    // A unit without a library identifier borrows the groups of the unit after it, if there is
    // one.
    if (unit->UnitOMID == 0 && unitIndex + 1 < v->NumberOfSpines) unit = &units[unitIndex + 1];
    AddGroupsOf(s, library, unit, type, &groups);
    return groups;
  }
  for (int32_t u = v->NumberOfSpines - 1; u >= 0; --u) {
    // Neighbours with the same identifier are one library unit and count once: identifiers 5, 7, 7
    // give the groups of 7, then those of 5.
    if (u + 1 < v->NumberOfSpines && units[u + 1].UnitOMID == units[u].UnitOMID) continue;
    AddGroupsOf(s, library, &units[u], type, &groups);
  }
  return groups;
}

int32_t DrawUnitShapes(const UnitShapeServices &s, PathHeader *path, std::vector<ObjectMapEntry *> groups, int32_t kind,
                       int32_t (*callback)(DoFuncData *), void *data, bool evenWithoutGroups) {
  if (!path) return -1;
  if (groups.empty() && !evenWithoutGroups) return 1;
  if (!s.GetShapeOutLine || !s.CalculateShapePolyLine || !s.ReleaseShapeOutline || !s.DropsPLineVertexList ||
      !s.TakePoint || !s.GivePoint)
    return kServiceAbsentCode;
  // The list ends with a null entry as it is passed without a count; groups is taken by value, so
  // the caller's vector stays unchanged.
  groups.push_back(nullptr);
  ShapeOutlines *outlines = nullptr;
  const int32_t made = s.GetShapeOutLine(path, nullptr, nullptr, 0, 0, 0, kind, 0, groups.data(), nullptr, &outlines);
  if (made == kServiceAbsentCode) return kServiceAbsentCode;
  if (made != 1 || !outlines) {
    if (outlines) s.ReleaseShapeOutline(&outlines);
    return 1;  // nothing to draw
  }
  PathPoint *point = s.TakePoint(path);
  if (!point) {
    s.ReleaseShapeOutline(&outlines);
    return -1;
  }
  point->Header.Owner = path;
  point->Model = static_cast<PathModel *>(path->Models.Head);
  point->Section = nullptr;
  UnitLocation *locations = PathPointUnits(point);
  // Runs to the unit count inclusive, because the entry after the last unit is the rear coupling:
  // 3 units clear entries 0 to 3.
  for (int32_t u = 0; u <= PathUnitCount(path); ++u) locations[u] = UnitLocation{};

  auto context = std::make_unique<DoFuncData>();
  std::memset(static_cast<void *>(context.get()), 0, sizeof(DoFuncData));
  context->Callback = callback;
  context->CallbackData = data;
  context->CurrentObject = path;
  context->DrawLevel = 0xFFFFFFFFu;
  const int32_t drawn = s.CalculateShapePolyLine(context.get(), outlines, point, 1, nullptr);
  // The vertex chains left in the context are dropped by hand before it goes; it was zeroed at the
  // start, so unused lines are empty here.
  for (sPLine &l : context->OutlineCache) s.DropsPLineVertexList(&l);
  s.DropsPLineVertexList(&context->FirstLine);
  s.DropsPLineVertexList(&context->SecondLine);
  s.ReleaseShapeOutline(&outlines);
  s.GivePoint(path, point);
  return drawn == kServiceAbsentCode ? kServiceAbsentCode : 1;
}
