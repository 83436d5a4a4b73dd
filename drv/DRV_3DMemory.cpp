/*
** Memory of the clearance results kept on a path (see DRV_3DMemory.h): validity and release.
*/
#include "drv/DRV_3DMemory.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_STUBS.h"
#include "drv/DRV_PATH.h"

#include <cstring>

namespace {

void DropProfileList(LinkedList *list) {
  for (auto *p = static_cast<PathClearanceVehicleProfile *>(list->Head); p;) {
    auto *next = NextRecord(p);
    DropsPLineVertexList(&p->PLine);
    RELEASE_RECORD(p);
    p = next;
  }
  InitalizeLList(list);
}

void DropStretches(LinkedList *list) {
  ReleaseListMemory(list->Head, nullptr, __FILE__, __LINE__);
  InitalizeLList(list);
}

// The engine's own comparison of two identifiers, for when no host answers.
bool SameIdentifier(const CADObjectIdentifier &a, const CADObjectIdentifier &b) {
  if (!a.Valid || !b.Valid) return !a.Valid && !b.Valid;
  return a.ObjectType == b.ObjectType && std::memcmp(a.Payload, b.Payload, sizeof a.Payload) == 0;
}

}  // namespace

void DropPathClearanceGroundLine(PathClearanceGroundLine *line) {
  if (!line) return;
  DropsPLineVertexList(&line->SurfaceCrossSection);
  DropsPLineVertexList(&line->SurfaceProfile);
  DropsPLineVertexList(&line->VehicleBottomProfile);
  DropsPLineVertexList(&line->VehicleTopProfile);
  for (LinkedList &contour : line->ContourSections) DropStretches(&contour);
  DropStretches(&line->GroundedSections);
  DropProfileList(&line->VehicleProfiles);
  DropProfileList(&line->Outlines);
  RELEASE_RECORD(line);
}

void DropPathClearanceUnitBody(PathClearanceUnitBody *body) {
  if (!body) return;
  DropStretches(&body->Faces);
  RELEASE_RECORD(body);
}

int32_t PathClearanceDataIsValid(PathHeader *path, PathClearanceData *data) {
  if (!path || !data || data->Incomplete) return -1;
  const int32_t same = CompairCADObjectIds(&data->SurfaceCADObjectID, &path->HostData.SurfaceCADObjectID);
  if (same == kServiceAbsent) return SameIdentifier(data->SurfaceCADObjectID, path->HostData.SurfaceCADObjectID) ? 1 : -1;
  return same == 1 ? 1 : -1;
}

int32_t DropPathClearanceData(PathHeader *path) {
  if (!path || !path->ClearanceData) return 1;
  PathClearanceData *data = path->ClearanceData;
  for (auto *line = static_cast<PathClearanceGroundLine *>(data->GroundLines.Head); line;) {
    auto *next = NextRecord(line);
    DropPathClearanceGroundLine(line);
    line = next;
  }
  for (auto *body = static_cast<PathClearanceUnitBody *>(data->UnitBodies.Head); body;) {
    auto *next = NextRecord(body);
    DropPathClearanceUnitBody(body);
    body = next;
  }
  RELEASE_RECORD(data);
  path->ClearanceData = nullptr;
  return 1;
}
