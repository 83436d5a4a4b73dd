/*
** Transforms of drawing-model entities, block copy and drawing merge (see DWG_merge.h).
**
** A merge links each merged source table record to its target record through Counterpart, numbers the
** source blocks in LoadedID so that inserts of copied blocks can find blocks copied after them, and
** clears both again at the end.
*/
#include "dwg/DWG_merge.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_LINETYPE.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_UNDO.h"
#include "general/GEN_MATRIX.h"
#include "general/GEN_POINTS.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

namespace {

constexpr const char *kSource = "dwg/DWG_merge";
constexpr int32_t kMessageChars = 600;

int16_t KindOf(const void *record) { return RecordHeader(record)->StructID; }

void TransformArc(DwgEntityArc *arc, const sMatrix *matrix) {
  sPoint s, m, e;
  DwgArcPoints(arc, &s, &m, &e);
  MatrixTransformPt(matrix, &s);
  MatrixTransformPt(matrix, &m);
  MatrixTransformPt(matrix, &e);
  if (!SetDwgArcFromThreePoints(arc, &s, &m, &e)) MatrixTransformPt(matrix, &arc->Center);
}

// A mirror takes the point at parameter t to the moved ellipse's point at -t (its minor axis is always a
// quarter turn anticlockwise from the major), so an open ellipse then runs from -end to -start.
void TransformEllipse(DwgEntityEllipse *ellipse, const sMatrix *matrix) {
  MatrixTransformPt(matrix, &ellipse->Center);
  MatrixTransformPt(matrix, &ellipse->MajorAxisEndPt);
  const double sweep = ClockWiseAngleBetween(ellipse->StartAngle, ellipse->EndAngle);
  const bool full = sweep == 0.0 || sweep >= GEN_TWO_PI || ellipse->StartAngle == ellipse->EndAngle;
  if (full || !MatrixMirrorsPlan(matrix)) return;
  const double start = ellipse->StartAngle;
  ellipse->StartAngle = -ellipse->EndAngle;
  ellipse->EndAngle = -start;
}

// The number a block name continues with after its first prefixChars characters: leading digits,
// optionally after blanks and a sign; 0 without any. Saturates instead of overflowing.
int64_t NameSuffix(const char16_t *name, size_t prefixChars) {
  const char16_t *p = name + prefixChars;
  while (*p == u' ' || *p == u'\t') ++p;
  const bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  int64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) value = std::min<int64_t>(value * 10 + (*p - u'0'), INT32_MAX);
  return negative ? -value : value;
}

void Report(const char16_t *format, const sChar *name) {
  char16_t line[kMessageChars];
  WFormat(line, std::size(line), format, sCharPtr(name));
  DisplayCADText(line);
}

// Merges the used records of one table: a clash keeps the target's record and is reported, anything
// else is copied, marked imported and recorded as added; either becomes the source's counterpart.
template <typename T>
void MergeTable(DwgEntityDrawing *target, DwgEntity *worldView, LinkedList &sourceTable, sChar *T::*name,
                T *(*find)(DwgEntityDrawing *, const char16_t *), const char16_t *clashFormat, uint16_t importedValue) {
  for (auto *record = static_cast<T *>(sourceTable.Head); record; record = NextRecord(record)) {
    if (!record->Entity.UsedFlag) continue;
    T *counterpart = find(target, sCharPtr(record->*name));
    if (counterpart) {
      Report(clashFormat, record->*name);
    } else if ((counterpart = reinterpret_cast<T *>(CloneDrawingEntity(target, worldView, &record->Entity, 0)))) {
      counterpart->Table.ImportedData = importedValue;
      SaveEntityForUndo(&counterpart->Entity, DWGUNDO_Added);
    }
    record->Table.Counterpart = counterpart ? &counterpart->Entity : nullptr;
  }
}

template <typename T>
void ClearCounterparts(LinkedList &table) {
  for (auto *record = static_cast<T *>(table.Head); record; record = NextRecord(record)) record->Table.Counterpart = nullptr;
}

void SetImported(DwgEntity *entity, uint16_t value) {
  if (DwgEntityAttribs *a = DwgEntityAttribsOf(entity)) {
    a->ImportedData = value;
  } else if (KindOf(entity) == STRUCTID_DwgEntityProxy || KindOf(entity) == STRUCTID_DwgEntityHatch) {
    reinterpret_cast<DwgEntityContainer *>(entity)->ImportedData = value;
  }
}

// Inserts of the copied blocks that name a block copied after theirs.
void ResolveForwardInserts(DwgEntityDrawing *target) {
  for (auto *block = static_cast<DwgEntityBlock *>(target->Blocks.Head); block; block = NextRecord(block)) {
    if (!block->Table.LoadedID) continue;
    block->Table.LoadedID = 0;
    for (auto *e = static_cast<DwgEntity *>(block->Entities.Head); e; e = NextRecord(e)) {
      if (KindOf(e) != STRUCTID_DwgEntityBlockInsert) continue;
      auto *insert = reinterpret_cast<DwgEntityBlockInsert *>(e);
      if (insert->Block || !insert->LoadedBlockID) continue;
      for (auto *b = static_cast<DwgEntityBlock *>(target->Blocks.Head); b; b = NextRecord(b))
        if (b->Table.LoadedID == insert->LoadedBlockID) {
          insert->Block = b;
          break;
        }
      // The numbers are the merge's own: a later reading must not resolve by a stale one (the block
      // name remains for that).
      insert->LoadedBlockID = 0;
    }
  }
}

}  // namespace

int32_t MoveDwgEntity(DwgEntity *entity, sPoint *offset) {
  if (!entity || !offset) return 1;
  sMatrix matrix;
  MatrixInit(&matrix);
  MatrixTranslate(&matrix, offset->x, offset->y, offset->z);
  TransformDwgEntity(entity, &matrix);
  MatrixFinish(&matrix);
  return 1;
}

int32_t RotateDwgEntity(DwgEntity *entity, sPoint *centre, double angle) {
  if (!entity || !centre) return 1;
  sMatrix matrix;
  MatrixInit(&matrix);
  MatrixXYRotateAboutRad(&matrix, angle, centre->x, centre->y, centre->z);
  TransformDwgEntity(entity, &matrix);
  MatrixFinish(&matrix);
  return 1;
}

int32_t TransformDwgEntity(DwgEntity *entity, sMatrix *matrix) {
  if (!entity || !matrix) return 1;
  switch (KindOf(entity)) {
    case STRUCTID_DwgEntityBlockInsert: {
      auto *i = reinterpret_cast<DwgEntityBlockInsert *>(entity);
      MatrixTransformAngle(matrix, &i->InsertPoint, &i->RotationAngleXY);
      MatrixTransformPt(matrix, &i->InsertPoint);
      break;
    }
    case STRUCTID_DwgEntityCircle:
      MatrixTransformPt(matrix, &reinterpret_cast<DwgEntityCircle *>(entity)->Center);
      break;
    case STRUCTID_DwgEntityPoint:
      MatrixTransformPt(matrix, &reinterpret_cast<DwgEntityPoint *>(entity)->Center);
      break;
    case STRUCTID_DwgEntityArc:
      TransformArc(reinterpret_cast<DwgEntityArc *>(entity), matrix);
      break;
    case STRUCTID_DwgEntityLine:
      MatrixTransformPt(matrix, &reinterpret_cast<DwgEntityLine *>(entity)->StartPt);
      MatrixTransformPt(matrix, &reinterpret_cast<DwgEntityLine *>(entity)->EndPt);
      break;
    case STRUCTID_DwgEntityEllipse:
      TransformEllipse(reinterpret_cast<DwgEntityEllipse *>(entity), matrix);
      break;
    case STRUCTID_DwgEntityPLine: {
      auto *p = reinterpret_cast<DwgEntityPLine *>(entity);
      TransformsPLine(matrix, &p->PLine);
      CalcDwgPLineExtents(p);
      break;
    }
    case STRUCTID_DwgEntityText: {
      auto *t = reinterpret_cast<DwgEntityText *>(entity);
      MatrixTransformAngle(matrix, &t->InsertPoint, &t->Angle);
      MatrixTransformPt(matrix, &t->InsertPoint);
      MatrixTransformPt(matrix, &t->JustificationPoint);
      break;
    }
    default:
      if (IsDwgExternalEntity(entity)) {
        DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(entity);
        void *record = reinterpret_cast<DwgExternalEntity *>(entity)->MelbrinCadEntity;
        if (kind && kind->Transform && record) kind->Transform(record, matrix);
      }
      break;
  }
  return 1;
}

DwgEntityBlock *CloneDwgBlockIntoDwgDrawing(DwgEntityDrawing *target, DwgEntityBlock *block) {
  if (!target || !block) return nullptr;
  const char16_t *name = sCharPtr(block->BlockName);
  bool numbered = false;
  int64_t largest = 0;
  if (FindDwgBlock(target, name)) {
    numbered = true;
    const size_t length = WStrLen(name);
    for (auto *b = static_cast<DwgEntityBlock *>(target->Blocks.Head); b; b = NextRecord(b)) {
      const char16_t *other = sCharPtr(b->BlockName);
      if (WStrLen(other) >= length && WStrNICmp(other, name, length) == 0) {
        const int64_t n = NameSuffix(other, length);
        if (n > largest) largest = n;
      }
    }
  }
  auto *copy = reinterpret_cast<DwgEntityBlock *>(CloneDrawingEntity(target, &WorldViewPtr(target)->Entity, &block->Entity, 0));
  if (!copy) return nullptr;
  if (numbered) {
    char16_t suffix[24];
    WFormat(suffix, std::size(suffix), u"%lld", static_cast<long long>(largest + 1));
    AddTosChar(kSource, __LINE__, &copy->BlockName, suffix);
  }
  SaveEntityForUndo(&copy->Entity, DWGUNDO_Added);
  for (auto *e = static_cast<DwgEntity *>(block->Entities.Head); e; e = NextRecord(e))
    if (DwgEntity *made = CloneDrawingEntity(target, &copy->Entity, e, 0)) SaveEntityForUndo(made, DWGUNDO_Added);
  return copy;
}

int32_t MergeDwgDrawingIntoDwgDrawing(DwgEntityDrawing *target, DwgEntityDrawing *source, int32_t mergeAll,
                                      uint16_t importedValue) {
  // Merging a drawing into itself would copy its entities into the list being walked, without end.
  if (!target || !source || target == source) return -1;
  if (mergeAll) ClearUsedDwgEntityFlags(source, 1);
  DwgEntityView *world = WorldViewPtr(target);
  if (!world) return -1;

  // Line types first, so that copied layers find theirs through the counterparts.
  MergeTable<DwgLineType>(target, &world->Entity, source->LineTypes, &DwgLineType::LineTypeName, FindDwgLineType,
                          u"Duplicate Line Type %s Ignored", importedValue);
  MergeTable<DwgEntityFont>(target, &world->Entity, source->Fonts, &DwgEntityFont::FontName, FindDwgFont,
                            u"Duplicate Font %s Ignored", importedValue);
  MergeTable<DwgLayer>(target, &world->Entity, source->Layers, &DwgLayer::LayerName, FindDwgLayer,
                       u"Duplicate Layer %s Ignored", importedValue);

  uint16_t number = 0;
  for (auto *b = static_cast<DwgEntityBlock *>(source->Blocks.Head); b; b = NextRecord(b)) {
    b->Table.LoadedID = ++number;
    b->Table.Counterpart = nullptr;
  }
  for (auto *b = static_cast<DwgEntityBlock *>(target->Blocks.Head); b; b = NextRecord(b)) b->Table.LoadedID = 0;

  for (auto *b = static_cast<DwgEntityBlock *>(source->Blocks.Head); b; b = NextRecord(b)) {
    if (!b->Entity.UsedFlag) continue;
    DwgEntityBlock *counterpart = FindDwgBlock(target, sCharPtr(b->BlockName));
    if (counterpart) {
      Report(u"Duplicate Block %s Ignored", b->BlockName);
    } else if ((counterpart = CloneDwgBlockIntoDwgDrawing(target, b))) {
      counterpart->Table.ImportedData = importedValue;
      counterpart->Table.LoadedID = b->Table.LoadedID;
    }
    b->Table.Counterpart = counterpart ? &counterpart->Entity : nullptr;
  }
  ResolveForwardInserts(target);

  if (DwgEntityView *sourceWorld = FindDwgView(source, u"**WORLD**"))
    for (auto *e = static_cast<DwgEntity *>(sourceWorld->Entities.Head); e; e = NextRecord(e)) {
      if (!e->UsedFlag) continue;
      DwgEntity *copy = CloneDrawingEntity(target, &world->Entity, e, 0);
      if (!copy) continue;
      SetImported(copy, importedValue);
      SaveEntityForUndo(copy, DWGUNDO_Added);
    }

  ClearCounterparts<DwgLineType>(source->LineTypes);
  ClearCounterparts<DwgEntityFont>(source->Fonts);
  ClearCounterparts<DwgLayer>(source->Layers);
  ClearCounterparts<DwgEntityBlock>(source->Blocks);
  return 1;
}
