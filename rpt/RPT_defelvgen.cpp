/*
** The developer tool that writes a library's side elevations as table source
** (WriteDefaultElevationHeaderFiles, the report module's slot 7072; nothing in the system calls it):
** RPT_defelv.h, one row per elevation shape of the built-in unit types, and RPT_defelvvx.h, the
** vertices of their polylines, in the layout of the built-in tables of RPT_ELEVATION.cpp (ElevationRow
** and ElevationVertexRow), so that the output can replace RPT_defelv and RPT_defelvvx.
**
** Owns no record.
**
** Surprising on purpose:
** - The files go into the folder "generated" of the user data folder, never a fixed or data-given
**   path. Each is written aside and both replace the earlier files only when both are complete: a
**   failure or a cancel leaves the earlier tables as they were.
** - A unit type shared by two units of the library is left out: a table row cannot tell them apart.
** - A row's five dimension values are the shape's Dim1 to Dim5 (what the elevation reads as a
**   rectangle's length and height, a circle's radius, an arc's angles and radius); the column before
**   them is the vertex count. Body shapes (-46, -55, -59) are skipped and reported once; shapes of
**   other types are skipped silently.
*/
#include "rpt/RPT_defelvgen.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_RECORDS.h"
#include "db/DB_VERTICES.h"
#include "inc/GlobalVariables.h"
#include "general/GEN_FILES.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct ShapeKindName {
  int32_t Type;
  const char16_t *Name;
};
// The shape types the tables hold, with the names the table source uses.
constexpr ShapeKindName kShapeKindNames[] = {
    {-43, u"SH_TYPE_Circle"},        {-44, u"SH_TYPE_Arc"},           {-45, u"SH_TYPE_ArcSegment"},
    {-51, u"SH_TYPE_CutlineFront"},  {-52, u"SH_TYPE_CutlineMiddle"}, {-53, u"SH_TYPE_CutlineRear"},
    {-57, u"SH_TYPE_CutlineUpper"},  {-58, u"SH_TYPE_CutlineLower"},  {-41, u"SH_TYPE_Rectangle"},
    {-42, u"SH_TYPE_Polyline"},
};
// Body shapes the tables cannot hold.
constexpr int32_t kBodyShapeTypes[] = {-46, -55, -59};
constexpr int32_t kPolylineType = -42;
constexpr size_t kPathChars = 1024;
constexpr int32_t kElevationGroupType = -4;  // SG_TYPE_Elevation

constexpr const char16_t *kHeaderLine = u"//Auto Generated file Do Not Edit\n";
constexpr const char16_t *kShapeRowFormat =
    u"{ %10li, %-22ls, %10li, %10li, %10li, %10li, %10li, %10li, %10li, %10li, %10li, %10li, },\n";
constexpr const char16_t *kVertexRowFormat = u"{ %10li, %10li, %10li, %10li },\n";
constexpr const char16_t *kSkipMessage =
    u"Some profile outlines contained SH_TYPE_TractorUnitBody, SH_TYPE_TramBody or SH_TYPE_AircraftBody these "
    u"were skipped";

const char16_t *ShapeKindNameOf(int32_t type) {
  for (const ShapeKindName &k : kShapeKindNames)
    if (k.Type == type) return k.Name;
  return nullptr;
}

bool IsBodyShape(int32_t type) {
  return std::find(std::begin(kBodyShapeTypes), std::end(kBodyShapeTypes), type) != std::end(kBodyShapeTypes);
}

// A micrometre value truncated toward zero into the 32-bit range.
int32_t Truncated(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

const Unit *UnitOf(const ObjectMapEntry *e) {
  if (e->General.Deleted || e->ObjectStructID != STRUCTID_Unit) return nullptr;
  return static_cast<const Unit *>(e->Object);
}

// Whether another unit node of the library maps a unit of the same type.
bool UnitTypeShared(LibraryFileDetails *library, const ObjectMapEntry *entry, int32_t type) {
  for (auto *e = static_cast<ObjectMapEntry *>(library->ObjectMap.Head); e;
       e = static_cast<ObjectMapEntry *>(e->Header.Next)) {
    const Unit *u = e != entry ? UnitOf(e) : nullptr;
    if (u && u->General.TypeID == type) return true;
  }
  return false;
}

// The stored points of a line shape: its own chain when the library holds one, else the library's
// vertex blocks of the shape in ascending Number.
std::vector<VertexPoint> ShapeVertices(LibraryFileDetails *library, const Shape *shape) {
  std::vector<const Vertex *> blocks;
  if (shape->FirstVertex) {
    for (const Vertex *b = shape->FirstVertex; b; b = b->NextVertex) blocks.push_back(b);
  } else {
    for (auto *b = static_cast<const Vertex *>(library->Vertices.Head); b; b = static_cast<const Vertex *>(b->Header.Next))
      if (b->ShapeID == shape->General.ID) blocks.push_back(b);
    std::stable_sort(blocks.begin(), blocks.end(), [](const Vertex *a, const Vertex *b) { return a->Number < b->Number; });
  }
  std::vector<VertexPoint> points;
  for (const Vertex *b : blocks) {
    const VertexPoint *p = VertexBlockPoints(b);
    for (int32_t i = 0, n = VertexBlockPointCount(b); i < n; ++i) points.push_back(p[i]);
  }
  return points;
}

struct Tables {
  std::u16string Rows = kHeaderLine;
  std::u16string Vertices = kHeaderLine;
  int32_t Skipped = 0;
};

void AddShapeRows(LibraryFileDetails *library, const ObjectMapEntry *unitEntry, int32_t unitType, ObjectMapEntry *s,
                  Tables *t) {
  const auto *shape = s->ObjectStructID == STRUCTID_Shape ? static_cast<const Shape *>(s->Object) : nullptr;
  if (!shape) return;
  const int32_t type = shape->General.TypeID;
  const char16_t *name = ShapeKindNameOf(type);
  if (!name) {
    if (IsBodyShape(type)) ++t->Skipped;
    return;
  }
  sPoint at{};
  CalcOffsetFromSpineDatum(library, unitEntry->General.ID, s, &at, 1.0, nullptr);
  std::vector<VertexPoint> points;
  if (type == kPolylineType) {
    points = ShapeVertices(library, shape);
    if (points.empty()) return;
  }
  const int32_t id = s->General.ID;
  t->Rows += WFormatString(kShapeRowFormat, unitType, name, id, Truncated(at.x), Truncated(at.y), Truncated(at.z),
                           int32_t(points.size()), shape->Dim1, shape->Dim2, shape->Dim3, shape->Dim4, shape->Dim5);
  if (points.empty()) return;
  for (const VertexPoint &p : points) t->Vertices += WFormatString(kVertexRowFormat, id, p.X, p.Y, p.Z);
  t->Vertices += u"\n";
}

// Walks the object map in order; false when the user cancelled.
bool CollectTables(LibraryFileDetails *library, Tables *t) {
  int32_t progress = 0;
  for (auto *e = static_cast<ObjectMapEntry *>(library->ObjectMap.Head); e;
       e = static_cast<ObjectMapEntry *>(e->Header.Next)) {
    if (IsPleaseWaitDialogCancelling()) return false;
    UpdatePleaseWaitDialog(++progress);
    const Unit *unit = UnitOf(e);
    if (!unit || unit->General.TypeID >= -1 || UnitTypeShared(library, e, unit->General.TypeID)) continue;
    for (ObjectMapEntry *g = GetNextOrderedChild(library, e, 0, STRUCTID_ShapeGroup, nullptr); g;
         g = GetNextOrderedChild(library, e, 0, STRUCTID_ShapeGroup, g)) {
      const auto *group = static_cast<const ShapeGroup *>(g->Object);
      if (!group || group->General.TypeID != kElevationGroupType) continue;
      for (ObjectMapEntry *s = GetNextOrderedChild(library, g, 0, STRUCTID_Shape, nullptr); s;
           s = GetNextOrderedChild(library, g, 0, STRUCTID_Shape, s))
        AddShapeRows(library, e, unit->General.TypeID, s, t);
    }
  }
  return true;
}

bool WriteAll(FILE *file, const std::u16string &text) {
  const std::string bytes = Utf16ToUtf8(text);
  return PlatformWriteFile(file, bytes.data(), bytes.size()) == bytes.size() && PlatformCommitFile(file) == 0;
}

}  // namespace

void WriteDefaultElevationHeaderFiles(LibraryFileDetails *library) {
  if (!library || !gGlobals) return;
  HourGlassCursorOn();
  ShowPleaseWaitDialog(nullptr, u"Creating Files", u"Please Wait", CountLListElements(&library->ObjectMap));
  char16_t folder[kPathChars] = {};
  const char16_t *user = gGlobals->UserDataFolder;
  size_t userChars = 0;
  while (userChars < std::size(gGlobals->UserDataFolder) && user[userChars]) ++userChars;
  std::u16string(user, userChars).copy(folder, kPathChars - 1);
  AppendPathLevel(folder, kPathChars, u"generated");
  char16_t rowsTarget[kPathChars] = {}, verticesTarget[kPathChars] = {};
  std::u16string(folder).copy(rowsTarget, kPathChars - 1);
  std::u16string(folder).copy(verticesTarget, kPathChars - 1);
  AppendPathLevel(rowsTarget, kPathChars, u"RPT_defelv.h");
  AppendPathLevel(verticesTarget, kPathChars, u"RPT_defelvvx.h");

  char16_t rowsAside[MAX_PATH] = {}, verticesAside[MAX_PATH] = {};
  FILE *rows = nullptr, *vertices = nullptr;
  if (gGlobals->UserDataFolder[0] && (DirExists(folder) || SHCreateDirectoryExW(nullptr, folder, nullptr) == 0)) {
    rows = OpenFileAside(rowsTarget, u"$EV", rowsAside);
    vertices = rows ? OpenFileAside(verticesTarget, u"$EV", verticesAside) : nullptr;
  }
  RemoveObjectMapCaches(library);
  ValidateObjectMap(library);
  Tables tables;
  bool complete = false;
  if (rows && vertices && CollectTables(library, &tables))
    complete = WriteAll(rows, tables.Rows) && WriteAll(vertices, tables.Vertices);
  if (rows && std::fclose(rows) != 0) complete = false;
  if (vertices && std::fclose(vertices) != 0) complete = false;
  if (complete) complete = MoveFileExW(rowsAside, rowsTarget, MOVEFILE_REPLACE_EXISTING) != 0;
  if (complete) MoveFileExW(verticesAside, verticesTarget, MOVEFILE_REPLACE_EXISTING);
  if (rowsAside[0] && FileExists(rowsAside)) DeleteFileW(rowsAside);
  if (verticesAside[0] && FileExists(verticesAside)) DeleteFileW(verticesAside);
  KillPleaseWaitDialog();
  HourGlassCursorOff();
  if (tables.Skipped > 0) DisplayMsgBoxText(nullptr, kSkipMessage, nullptr, 0, 1);
}
