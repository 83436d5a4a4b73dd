/*
** The follow-mode starts and the drive scale check (see VRX_FollowStart.h).
*/
#include "HOST/VRX/VRX_FollowStart.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/VRX/VRX_DriveStubs.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "clay/CLAY_SETTINGS.h"
#include "dwg/DWG_DWGENTS.h"
#include "drv/DRV_SCVERTEX.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t kTextFollowPrompt = 414, kTextFollowWrong = 415;
constexpr int32_t kTextGuidedPrompt = 416, kTextGuidedWrong = 442;
constexpr int32_t kTextProfilePrompt = 417, kTextProfileWrong = 418;
constexpr int32_t kSurfaceType = 100;
constexpr int32_t kScaleCheckStruct = 203;

// The follow list of one pick, freed whatever way the mode ends.
struct FollowList {
  // The builders get pointers into this list, so the object must outlive the build call; as a
  // local of the mode's function it does.
  LinkedList list{};
  ~FollowList() {
    if (list.Head) ReleaseListMemory(list.Head, nullptr, __FILE__, __LINE__);
  }
  FollowPts *First() const { return static_cast<FollowPts *>(list.Head); }
  FollowPts *Last() const { return static_cast<FollowPts *>(list.Tail); }
  // A list of one node has the same node as head and tail, so comparing the two pointers is enough
  // and no points are compared.
  bool TwoDistinctNodes() const { return First() && Last() && First() != Last(); }
};

typedef int32_t (*SettingsDialog)(HWND, PathHeader *);
typedef int32_t (*PointListBuilder)(PathHeader **, ObjectMapEntry *, FollowPts *, FollowPts *, const sPoint *);

// Runs pick, settings dialog, optional placing and build in that order. A step that does not give
// 1 ends the mode with its own result, so a cancel in the dialog reaches the caller unchanged and
// nothing is built.
int32_t PickAndBuild(PathHeader **path, ObjectMapEntry *vehicle, int32_t prompt, int32_t wrong, SettingsDialog settings,
                     bool mayPosition, PointListBuilder build) {
  FollowList follow;
  sPoint picked{};
  int32_t keyword = 0;
  CADObjectIdentifier identifier{};
  const int32_t pick = _impUserSelectObjectToFollow(0, 0, nullptr, prompt, wrong, &keyword, &follow.list, &picked,
                                                    nullptr, &identifier, nullptr);
  if (pick != 1 || !follow.TwoDistinctNodes()) return pick;
  const int32_t confirmed = settings(nullptr, path ? *path : nullptr);
  if (confirmed != 1) return confirmed;
  // All conditions must hold: the mode allows placing, the caller gave a place for the path, there
  // is no path yet, and the option is set. Without the globals block the vehicle is not placed.
  if (mayPosition && path && !*path && gGlobals && GVInt32(gGlobals, kFollowPositionsOffset) == 1) {
    const int32_t placed = PositionVehicleCommand(path, vehicle, 1105);
    if (placed != 1) return placed;
  }
  return build(path, vehicle, follow.First(), follow.Last(), &picked);
}

// The characters stand directly behind the sChar head, hence the step of one. A null name equals
// an empty one, and the comparison is exact, so case matters.
bool SameName(const sChar *a, const sChar *b) {
  const char16_t *x = a ? reinterpret_cast<const char16_t *>(a + 1) : u"";
  const char16_t *y = b ? reinterpret_cast<const char16_t *>(b + 1) : u"";
  return std::u16string(x) == std::u16string(y);
}
bool NameEmpty(const sChar *s) { return !s || !*reinterpret_cast<const char16_t *>(s + 1); }

}  // namespace

int32_t FollowEntity(PathHeader **path, ObjectMapEntry *vehicle) {
  return PickAndBuild(path, vehicle, kTextFollowPrompt, kTextFollowWrong, GetFollowSettings, true, FollowPointList);
}

// Passes false for the placing, so the option word that a follow reads has no effect here.
int32_t GuidedEntity(PathHeader **path, ObjectMapEntry *vehicle) {
  return PickAndBuild(path, vehicle, kTextGuidedPrompt, kTextGuidedWrong, GetGuidedSettings, false, GuidedPointList);
}

// Does not use PickAndBuild: there is no settings dialog, and the builder also needs the
// identifier of the picked object.
int32_t VerticalClearanceEntity(PathHeader **path, ObjectMapEntry *vehicle) {
  FollowList follow;
  sPoint picked{};
  int32_t keyword = 0;
  CADObjectIdentifier identifier{};
  const int32_t pick = _impUserSelectObjectToFollow(1, 0, nullptr, kTextProfilePrompt, kTextProfileWrong, &keyword,
                                                    &follow.list, &picked, nullptr, &identifier, nullptr);
  if (pick != 1 || !follow.TwoDistinctNodes()) return pick;
  return VerticalClearancePointList(path, vehicle, follow.First(), follow.Last(), &picked, &identifier);
}

int32_t PreDriveScaleCheck() {
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  if (settings) {
    CADObjectIdentifier *references[2] = {&settings->SurfaceCADObjectID, &settings->EGSurfaceCADObjectID};
    sChar *names[2] = {settings->SurfaceName, settings->EGSurfaceName};
    bool wanted = false;
    // Listing the surfaces is worth doing only when at least one reference is not valid while its
    // name is known; otherwise the drawing is not searched.
    for (int32_t i = 0; i < 2; ++i) wanted = wanted || (!references[i]->Valid && !NameEmpty(names[i]));
    if (wanted) {
      LinkedList surfaces{};
      if (ListCadObjectsOfType(settings, kSurfaceType, &surfaces) == 1) {
        // Both references are tried against each surface, so one pass can bind the two. Once a
        // reference is valid, a later surface of the same name does not replace it.
        for (auto *s = static_cast<NamedCadObject *>(surfaces.Head); s; s = static_cast<NamedCadObject *>(s->Header.Next))
          for (int32_t i = 0; i < 2; ++i)
            if (!references[i]->Valid && !NameEmpty(names[i]) && SameName(names[i], s->Name))
              *references[i] = s->ObjectID;
      }
      // Stands outside the success test, so a list partly filled by a failed listing is freed too.
      if (surfaces.Head) DropNamedCadObjectLList(&surfaces);
    }
  }
  const bool civil = gGlobals && GVInt32(gGlobals, 1116) != 0;
  // Asked only while the drawing's entity list is empty, which keeps the question to the time
  // before the first path. Without settings the check is passed over and driving goes on.
  if (!civil && settings && settings->AutoCheckScale && !settings->EntityList.Head)
    return CheckDrawingScale(nullptr, settings, kScaleCheckStruct);
  return 1;
}
