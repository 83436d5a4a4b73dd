/*
** Memory of the clearance results kept on a path (see DRV_3DMemory.h): validity and release.
*/
#include "drv/DRV_3DMemory.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_STUBS.h"
#include "drv/DRV_PATH.h"

#include <cstring>
#include <string>

#include "platform/win/WinString.h"
#include "platform/win/WinTime.h"

namespace {

// Releases, copies and judges the clearance results that hang on a path, and supplies its warning
// tables, a statistics line and a tick counter. Ownership runs downwards from path to data, to
// ground lines and unit bodies, to their lists and vertex chains, and each drop routine frees the
// children before the record that holds them. Cloning first drops what the destination had, then
// rebuilds the same tree from fresh records. An edit only raises the Incomplete flag, which the
// validity test reads; the memory stays until a drop or a clone.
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
  // The release gets the head by value and so cannot reset the list's own fields; the list is
  // emptied next, or it would keep pointing at freed records.
  ReleaseListMemory(list->Head, nullptr, __FILE__, __LINE__);
  InitalizeLList(list);
}

// The engine's own comparison of two identifiers, for when no host answers.
bool SameIdentifier(const CADObjectIdentifier &a, const CADObjectIdentifier &b) {
  // Payloads count only when both identifiers are valid. Two invalid ones are equal whatever bytes
  // they hold, and one valid against one invalid differs.
  if (!a.Valid || !b.Valid) return !a.Valid && !b.Valid;
  return a.ObjectType == b.ObjectType && std::memcmp(a.Payload, b.Payload, sizeof a.Payload) == 0;
}

}  // namespace

// Leaves the list the line stood in alone, so a caller walking that list must fetch the next
// record before the call, as DropPathClearanceData does.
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
  if (path && !data) data = path->ClearanceData;
  if (!path || !data || data->Incomplete) return -1;
  const int32_t same = CompairCADObjectIds(&data->SurfaceCADObjectID, &path->HostData.SurfaceCADObjectID);
  // A host that cannot answer is kept apart from one that answers "different": only the first
  // falls back on the local comparison, while any other result but 1 makes the data invalid.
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
  // Without this the path would keep a pointer to freed memory, and the next drop or clone would
  // release it a second time.
  path->ClearanceData = nullptr;
  return 1;
}

namespace {

constexpr const char *kSource = "drv/DRV_3DMemory";

// The row starting with -1 ends the table and is included in the 2 rows that
// GetPathWarningSymbolTestIDMap reports.
constexpr WarningSymbolTestIDMap kTestIDMap[] = {
    {23, 11743, 0, 0, 11744, nullptr, nullptr, nullptr},
    {-1, 0, 0, 0, 0, nullptr, nullptr, nullptr},
};

template <typename Record>
Record *NewRecord(int16_t structID, const Record *from, LinkedList *list) {
  auto *r = static_cast<Record *>(AllocateMemory(structID, int32_t(sizeof(Record)), kSource, __LINE__));
  if (!r) return nullptr;
  if (from) CopyListStruct(r, from);
  AddToLList(r, list);
  return r;
}

int32_t CopyGroundedList(LinkedList *to, const LinkedList &from) {
  for (auto *s = static_cast<PathCrossSectionGroundedSection *>(from.Head); s; s = NextRecord(s))
    if (!NewRecord(STRUCTID_PathCrossSectionGroundedSection, s, to)) return -1;
  return 1;
}

// The new line is linked into the data before its parts are copied. A part that fails therefore
// only turns the result to -1; what was made stays reachable and is freed with the data.
int32_t CopyGroundLine(PathClearanceData *to, const PathClearanceGroundLine *from) {
  auto *g = NewRecord<PathClearanceGroundLine>(STRUCTID_PathClearanceGroundLine, from, &to->GroundLines);
  if (!g) return -1;
  // All lists are emptied before anything is added, so that the copy shares no list records with
  // the source and dropping one cannot free the other's. VehicleProfiles and Outlines are not
  // refilled.
  for (LinkedList &l : g->ContourSections) InitalizeLList(&l);
  InitalizeLList(&g->GroundedSections);
  InitalizeLList(&g->VehicleProfiles);
  InitalizeLList(&g->Outlines);
  int32_t result = 1;
  const sPLine *sources[] = {&from->SurfaceCrossSection, &from->SurfaceProfile, &from->VehicleBottomProfile,
                             &from->VehicleTopProfile};
  sPLine *targets[] = {&g->SurfaceCrossSection, &g->SurfaceProfile, &g->VehicleBottomProfile, &g->VehicleTopProfile};
  for (int32_t i = 0; i < 4; ++i)
    if (CopyListStructsPline(targets[i], sources[i], kSource, __LINE__, false) != 1) result = -1;
  if (CopyGroundedList(&g->GroundedSections, from->GroundedSections) != 1) result = -1;
  for (int32_t c = 0; c < kClearanceContours; ++c)
    if (CopyGroundedList(&g->ContourSections[c], from->ContourSections[c]) != 1) result = -1;
  return result;
}

}  // namespace

int32_t ClonePathClearanceData(PathHeader *destination, PathHeader *source) {
  if (!destination || !source) return -1;
  DropPathClearanceData(destination);
  const PathClearanceData *from = source->ClearanceData;
  if (!from) return 1;
  auto *data = static_cast<PathClearanceData *>(
      AllocateMemory(STRUCTID_PathClearanceData, int32_t(sizeof(PathClearanceData)), kSource, __LINE__));
  if (!data) return -1;
  CopyListStruct(data, from);
  data->Header.Owner = destination;
  InitalizeLList(&data->GroundLines);
  InitalizeLList(&data->UnitBodies);
  // Attached before the bodies and lines are copied: when an allocation fails halfway, the early
  // return leaks nothing, because DropPathClearanceData finds the partial copy on the destination.
  destination->ClearanceData = data;
  for (auto *b = static_cast<PathClearanceUnitBody *>(from->UnitBodies.Head); b; b = NextRecord(b)) {
    auto *body = NewRecord(STRUCTID_PathClearanceUnitBody, b, &data->UnitBodies);
    if (!body) return -1;
    InitalizeLList(&body->Faces);
    for (auto *f = static_cast<PathClearanceUnitBodyFace *>(b->Faces.Head); f; f = NextRecord(f))
      if (!NewRecord(STRUCTID_PathClearanceUnitBodyFace, f, &body->Faces)) return -1;
  }
  for (auto *g = static_cast<PathClearanceGroundLine *>(from->GroundLines.Head); g; g = NextRecord(g))
    if (CopyGroundLine(data, g) != 1) return -1;
  return 1;
}

// Frees nothing, so pointers into the results stay usable; from here on PathClearanceDataIsValid
// answers -1 for them.
void MarkPathClearanceDataOutdated(PathHeader *path) {
  if (path && path->ClearanceData) path->ClearanceData->Incomplete = 1;
}

const WarningSymbolTypeMap *GetPathWarningSymbolTypeMap(int32_t *rows) {
  if (rows) *rows = 15;
  return DefaultWarningSymbolTypeMap();
}

const WarningSymbolTestIDMap *GetPathWarningSymbolTestIDMap(int32_t *rows) {
  if (rows) *rows = 2;
  return kTestIDMap;
}

void DisplayClearanceStatistic(const char16_t *label, const char16_t *unit, int32_t total, int64_t count) {
  const int32_t shown = int32_t(count);
  std::u16string line;
  // A zero total prints no percentage, which also avoids dividing by zero. The division truncates:
  // 2 of 3 shows as 66 percent.
  if (total != 0) {
    // The product is formed in 64 bits: a count above 21 million would
    // overflow 32.
    const auto percent = int32_t(int64_t(shown) * 100 / total);
    line = WFormatString(u"%-30s %li %s (%li percent)", label ? label : u"", shown, unit ? unit : u"", percent);
  } else {
    line = WFormatString(u"%-30s %li %s", label ? label : u"", shown, unit ? unit : u"");
  }
  DisplayCADText(line.c_str());
}

int32_t TimerTicksSinceLastCall(int64_t *stored) {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const int64_t before = stored ? *stored : 0;
  // Unsigned subtraction stays right when the low half of the counter wraps: from 0xFFFFFFF0 to
  // 0x00000010 gives 32 ticks. With stored null, or on a first call with *stored 0, the result is
  // the counter's own low 32 bits and not an interval.
  const auto ticks = int32_t(uint32_t(now.QuadPart) - uint32_t(before));
  if (stored) *stored = now.QuadPart;
  return ticks;
}
