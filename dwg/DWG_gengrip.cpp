/*
** Grips of drawing entities: releasing a grip list (see DWG_gengrip.h).
*/
#include "dwg/DWG_gengrip.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"

int32_t ReleaseDwgEntityGripList(DwgEntityGripList *list) {
  if (!list) return 1;
  for (auto *grip = static_cast<DwgEntityGrip *>(list->Grips.Head); grip; grip = NextRecord(grip))
    DropsChar(&grip->Tooltip);
  ReleaseListMemory(list->Grips.Head, nullptr, __FILE__, __LINE__);
  InitalizeLList(&list->Grips);
  list->Changed = 1;
  return 1;
}
