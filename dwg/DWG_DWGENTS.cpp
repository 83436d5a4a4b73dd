/*
** The drawing model's records: constructors, lookups, deep copy, attribute copy, dropping and the
** re-linking of references (see DWG_DWGENTS.h).
**
** Records are allocated under the source tag "dwg/DWG_DWGENTS". Dropping a block, layer, line type or
** font walks the whole drawing (tables, every entity list, containers and the undo and redo lists) and
** clears each reference to it; dropping a whole drawing skips that walk since everything goes.
*/
#include "dwg/DWG_DWGENTS.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "dwg/DWG_LINETYPE.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_gengrip.h"
#include "platform/win/WinString.h"

#include <climits>
#include <cstring>
#include <functional>

namespace {

// The same tag goes to AllocateMemory, ReleaseMemory and the string and polyline copies, with the
// line number of the call beside it.
constexpr const char *kSource = "dwg/DWG_DWGENTS";
// WorldViewPtr looks the view up by this name and makes one under it when the drawing has none, so
// renaming that view makes the next call add a second.
constexpr const char16_t *kWorldViewName = u"**WORLD**";
constexpr const char16_t *kDefaultLayerName = u"0";
constexpr const char16_t *kDefaultFontName = u"Arial";
constexpr const char16_t *kContinuousName = u"CONTINUOUS";
constexpr uint32_t kWhite = 0xFFFFFF;
// Exclusive upper bound of the layer pens: NewDwgLayer hands out 1 to 15 and then starts again at
// 1, so pen 0 is not given to a new layer.
constexpr int32_t kPenCycle = 16;
constexpr double kNewTextWidthFactor = 0.4;
constexpr double kNewViewSpacing = 10.0;
constexpr int32_t kNewViewTitleFlags = 2043;
constexpr int32_t kPlotDateFileDate = -2;

// Each dispatch in this file goes by this number, and the casts that follow are valid just because
// the StructID matches the struct cast to.
int16_t KindOf(const void *record) { return RecordHeader(record)->StructID; }

// size may exceed sizeof(T) for a record with a data tail in the same allocation, as the proxy
// block has. The constructors set few fields themselves; the others keep what AllocateMemory
// leaves in them.
template <typename T>
T *Allocate(int16_t id, int32_t line, int32_t size = int32_t(sizeof(T))) {
  return static_cast<T *>(AllocateMemory(id, size, kSource, line));
}

// A table record appended to the drawing's table.
template <typename T>
T *NewTableRecord(DwgEntityDrawing *drawing, int16_t id, LinkedList DwgEntityDrawing::*table, int32_t line,
                  int32_t size = int32_t(sizeof(T))) {
  // The member pointer picks the table, so one body serves all table kinds. Nothing is allocated
  // without a drawing, which is why the callers test just the returned record.
  if (!drawing) return nullptr;
  T *record = Allocate<T>(id, line, size);
  if (!record) return nullptr;
  // Owner and Drawing both point at the drawing. The drop code later reads Entity.Drawing to know
  // which drawing to walk for references, so it must be set for as long as the record lives.
  record->Entity.Header.Owner = drawing;
  record->Entity.Drawing = drawing;
  AddToLList(record, &(drawing->*table));
  return record;
}

// An entity appended to the parent's list, with the drawing's current attributes.
template <typename T>
T *NewEntity(DwgEntity *parent, int16_t id, int32_t line) {
  // An entity cannot be made without a parent, since its drawing is taken from there. Clones of
  // entities made with a null parent fail here and come back as null.
  if (!parent) return nullptr;
  T *entity = Allocate<T>(id, line);
  if (!entity) return nullptr;
  entity->Entity.Drawing = parent->Drawing;
  entity->Entity.Parent = parent;
  // A parent kind without a child list still becomes the Parent, but the entity is then in no list
  // and the caller holds the one pointer to it.
  if (LinkedList *list = DwgEntityList(parent)) AddToLList(entity, list);
  DwgEntityDrawing *drawing = parent->Drawing;
  // Null for hatches and proxies, which are containers and carry no attributes of their own; they
  // skip the copy below.
  DwgEntityAttribs *attribs = DwgEntityAttribsOf(&entity->Entity);
  // The same drawing is passed on both sides, so the layer and line type pointers are taken as
  // they are, without a lookup by name.
  if (drawing && attribs) CopyDwgEntityAttribs(drawing, attribs, drawing, &drawing->Current);
  return entity;
}

// First record of the list whose name field equals name, case folded.
template <typename T>
T *FindByName(LinkedList &list, sChar *T::*field, const char16_t *name) {
  // A null name matches nothing. Names are not kept unique by the constructors, so with duplicates
  // the record nearest the head of the list wins; "wall" finds a record called "WALL".
  if (!name) return nullptr;
  for (auto *record = static_cast<T *>(list.Head); record; record = NextRecord(record))
    if (WStrICmp(sCharPtr(record->*field), name) == 0) return record;
  return nullptr;
}

// Visits every record of a list and, for containers, of their children.
void VisitList(LinkedList *list, const std::function<void(DwgEntity *)> &visit) {
  // The record is visited before its children, and its link is read after the visit, so the
  // visitor may change fields but must not free or unlink the record. Views have two child lists
  // and both are walked; a block shown in a view is not entered from the view, but is reached
  // through the Blocks table.
  if (!list) return;
  for (auto *record = static_cast<DwgEntity *>(list->Head); record; record = NextRecord(record)) {
    visit(record);
    int16_t kind = KindOf(record);
    if (kind == STRUCTID_DwgEntityProxy || kind == STRUCTID_DwgEntityHatch)
      VisitList(&reinterpret_cast<DwgEntityContainer *>(record)->Entities, visit);
    else if (kind == STRUCTID_DwgEntityBlock)
      VisitList(&reinterpret_cast<DwgEntityBlock *>(record)->Entities, visit);
    else if (kind == STRUCTID_DwgEntityView) {
      VisitList(&reinterpret_cast<DwgEntityView *>(record)->Entities, visit);
      VisitList(&reinterpret_cast<DwgEntityView *>(record)->SecondEntities, visit);
    }
  }
}

// The target is compared by address with all three fields, whatever its kind: a layer's address
// cannot equal that of a live line type or font, so at most the field of its own kind is cleared.
void ClearCurrentReferences(DwgEntityDrawing *drawing, const DwgEntity *target) {
  if (drawing->Current.Layer == reinterpret_cast<const DwgLayer *>(target)) drawing->Current.Layer = nullptr;
  if (drawing->Current.LineType == reinterpret_cast<const DwgLineType *>(target)) drawing->Current.LineType = nullptr;
  if (drawing->CurrentFont == reinterpret_cast<const DwgEntityFont *>(target)) drawing->CurrentFont = nullptr;
}

// Clears every reference to a table record that is about to be freed, so none is left dangling.
void ClearReferencesTo(DwgEntityDrawing *drawing, DwgEntity *target) {
  // Runs before the target is freed and while it is still linked. The live drawing's current
  // attributes are cleared first, because the drawing itself is not a member of the lists walked
  // below.
  if (!drawing) return;
  ClearCurrentReferences(drawing, target);
  // Called for each record the walk meets, the target and its own children included. Fields that
  // refer to something else are left alone.
  auto clear = [target](DwgEntity *record) {
    if (DwgEntityAttribs *a = DwgEntityAttribsOf(record)) {
      if (a->Layer == reinterpret_cast<DwgLayer *>(target)) a->Layer = nullptr;
      if (a->LineType == reinterpret_cast<DwgLineType *>(target)) a->LineType = nullptr;
    }
    // These kinds hold references outside the common attributes. A new record kind with a pointer
    // to a block, layer, line type or font needs a case here, or the pointer dangles after the
    // drop.
    switch (KindOf(record)) {
      // A drawing record lying in one of the walked lists has its current attributes cleared like
      // the live drawing's; VisitList does not go down into that record's own tables.
      case STRUCTID_DwgEntityDrawing:
        ClearCurrentReferences(reinterpret_cast<DwgEntityDrawing *>(record), target);
        break;
      case STRUCTID_DwgLayer: {
        auto *layer = reinterpret_cast<DwgLayer *>(record);
        if (layer->LineType == reinterpret_cast<DwgLineType *>(target)) layer->LineType = nullptr;
        break;
      }
      case STRUCTID_DwgEntityView: {
        auto *view = reinterpret_cast<DwgEntityView *>(record);
        if (view->ShownBlock == reinterpret_cast<DwgEntityBlock *>(target)) view->ShownBlock = nullptr;
        break;
      }
      case STRUCTID_DwgEntityBlockInsert: {
        auto *insert = reinterpret_cast<DwgEntityBlockInsert *>(record);
        if (insert->Block == reinterpret_cast<DwgEntityBlock *>(target)) {
          insert->Block = nullptr;
          // With the id at 0, ResetDWGAttribPointers takes its name branch for this insert and
          // links it to another block called BlockName if the drawing has one by then.
          insert->LoadedBlockID = 0;
        }
        break;
      }
      case STRUCTID_DwgEntityText: {
        auto *text = reinterpret_cast<DwgEntityText *>(record);
        if (text->Font == reinterpret_cast<DwgEntityFont *>(target)) text->Font = nullptr;
        break;
      }
      default:
        break;
    }
  };
  // ProxyBlocks is left out because the visitor changes nothing in a proxy block and VisitList has
  // no children to enter there. The undo and redo lists are included since records held in them
  // can come back into use with their pointers.
  for (LinkedList *list : {&drawing->UndoList, &drawing->RedoList, &drawing->LineTypes, &drawing->Layers,
                           &drawing->Fonts, &drawing->Views, &drawing->Blocks})
    VisitList(list, clear);
}

// Declared ahead because DropRecord and DropEntityList call each other: a container drops its
// children, and each child may be a container again.
void DropEntityList(LinkedList *list, bool clearReferences);

// Frees one record with what it owns; clearReferences asks for the walk that clears references to a
// freed table record.
void DropRecord(DwgEntity *entity, bool clearReferences) {
  // Each case frees what the record owns, then all kinds share the unlinking and release at the
  // end. A case must therefore not free the record itself, and must not return early.
  switch (KindOf(entity)) {
    case STRUCTID_DwgEntityDrawing:
      // Empties the tables and lists of the drawing; the record itself goes at the end like any
      // other.
      DropDwgDrawingData(reinterpret_cast<DwgEntityDrawing *>(entity));
      break;
    case STRUCTID_DwgEntityBlock: {
      auto *block = reinterpret_cast<DwgEntityBlock *>(entity);
      // The walk comes first, while the block is still whole and linked, since it also visits this
      // block and its entities.
      if (clearReferences) ClearReferencesTo(entity->Drawing, entity);
      DropsChar(&block->BlockName);
      DropsChar(&block->XrefPath);
      DropsChar(&block->Description);
      DropEntityList(&block->Entities, clearReferences);
      // Runs without clearReferences too, where it is the one step that keeps a view from showing
      // a freed block. Drawing can be null, in which case there are no views to look through.
      if (entity->Drawing)
        for (auto *view = static_cast<DwgEntityView *>(entity->Drawing->Views.Head); view; view = NextRecord(view))
          if (view->ShownBlock == block) view->ShownBlock = nullptr;
      break;
    }
    case STRUCTID_DwgLayer:
      if (clearReferences) ClearReferencesTo(entity->Drawing, entity);
      DropsChar(&reinterpret_cast<DwgLayer *>(entity)->LayerName);
      break;
    case STRUCTID_DwgLineType:
      if (clearReferences) ClearReferencesTo(entity->Drawing, entity);
      DropsChar(&reinterpret_cast<DwgLineType *>(entity)->LineTypeName);
      DropsChar(&reinterpret_cast<DwgLineType *>(entity)->Description);
      break;
    case STRUCTID_DwgEntityFont: {
      auto *font = reinterpret_cast<DwgEntityFont *>(entity);
      if (clearReferences) ClearReferencesTo(entity->Drawing, entity);
      DropsChar(&font->FontName);
      DropsChar(&font->VendrakFontFileName);
      DropsChar(&font->VendrakBigFontFileName);
      DropsChar(&font->Font);
      break;
    }
    case STRUCTID_DwgEntityView: {
      auto *view = reinterpret_cast<DwgEntityView *>(entity);
      ReleaseDwgEntityGripList(&view->Grips);
      ReleaseDwgEntityGripList(&view->SecondGrips);
      DropEntityList(&view->SecondEntities, clearReferences);
      DropsChar(&view->ViewName);
      DwgEntityPlotSettings &p = view->PlotSettings;
      // The same nine strings are copied one by one in CopyDwgEntityPlotSettings. A new string
      // field must be added in both places, or it is either leaked here or missing from copies.
      for (sChar **text : {&p.TitleLine1, &p.TitleLine2, &p.TitleLine3, &p.ClientLine1, &p.ClientLine2,
                           &p.DrawingNo, &p.PreparedBy, &p.CheckedBy, &p.Notes})
        DropsChar(text);
      DropsChar(&view->Text);
      DropEntityList(&view->Entities, clearReferences);
      break;
    }
    case STRUCTID_DwgEntityViewInsert:
      DropsChar(&reinterpret_cast<DwgEntityViewInsert *>(entity)->Text1);
      DropsChar(&reinterpret_cast<DwgEntityViewInsert *>(entity)->Text2);
      break;
    case STRUCTID_DwgEntityBlockInsert:
      DropsChar(&reinterpret_cast<DwgEntityBlockInsert *>(entity)->BlockName);
      break;
    case STRUCTID_DwgEntityPLine:
      DropsPLineVertexList(&reinterpret_cast<DwgEntityPLine *>(entity)->PLine);
      break;
    case STRUCTID_DwgEntityText:
      DropsChar(&reinterpret_cast<DwgEntityText *>(entity)->Text);
      break;
    case STRUCTID_DwgEntityProxy:
    case STRUCTID_DwgEntityHatch:
      DropEntityList(&reinterpret_cast<DwgEntityContainer *>(entity)->Entities, clearReferences);
      break;
    // Nothing but the record itself to free for these kinds. The data bytes of a proxy block lie
    // behind it in the same allocation and go with it.
    case STRUCTID_DwgEntityProxyBlock:
    case STRUCTID_DwgObject:
    case STRUCTID_DwgEntityCircle:
    case STRUCTID_DwgEntityArc:
    case STRUCTID_DwgEntityPoint:
    case STRUCTID_DwgEntityLine:
    case STRUCTID_DwgEntityEllipse:
      break;
    default: {
      // The registered Drop function releases what the external entity owns. It must leave the
      // record itself alone, because the unlinking and release below still use it. A kind without
      // a registered function is just unlinked and freed.
      DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(entity);
      if (kind && kind->Drop) kind->Drop(reinterpret_cast<DwgExternalEntity *>(entity));
      break;
    }
  }
  // Must come before the release, and DropEntityList depends on it: that loop takes the head again
  // and again and ends just because each drop removes it.
  RemoveFromList(entity);
  ReleaseMemory(entity, kSource, __LINE__);
}

// Takes the head anew on each pass instead of stepping to the next record, since the record
// dropped last can no longer be asked for its link.
void DropEntityList(LinkedList *list, bool clearReferences) {
  while (auto *first = static_cast<DwgEntity *>(list->Head)) DropRecord(first, clearReferences);
}

// The counterpart of a source table record in the target drawing: its Counterpart when set, else the
// target's record of the same name.
template <typename T>
T *CounterpartOrNamed(const T *source, DwgEntityDrawing *targetDrawing,
                      T *(*find)(DwgEntityDrawing *, const char16_t *), sChar *T::*name) {
  // The Counterpart comes first and is taken as it stands, so it must point into targetDrawing
  // when it is set. The fallback goes through the find function and so ignores case. The result is
  // null when neither gives a record, and each caller decides what that means for its field.
  if (!source) return nullptr;
  if (source->Table.Counterpart) return reinterpret_cast<T *>(source->Table.Counterpart);
  return find(targetDrawing, sCharPtr(source->*name));
}

// The geometry of a circle, arc, point, line or ellipse: every field after the attributes, all plain
// values.
template <typename T>
void CopyGeometry(DwgEntity *target, const DwgEntity *source) {
  // The copy starts behind the attributes, so the target keeps its own list links, drawing, parent
  // and the attributes already given to it. It suits just types whose remaining fields own
  // nothing: a string pointer copied this way would be freed twice, once with each record.
  constexpr size_t from = offsetof(T, Attribs) + sizeof(DwgEntityAttribs);
  std::memcpy(reinterpret_cast<char *>(target) + from, reinterpret_cast<const char *>(source) + from,
              sizeof(T) - from);
}

void CopyText(sChar **target, const sChar *source) { CopysChars(kSource, __LINE__, target, source); }

// Copies the settings of a view but neither its two entity lists nor its grips; the target keeps
// its own.
void CopyViewData(DwgEntityView *t, const DwgEntityView *s) {
  CopyText(&t->ViewName, s->ViewName);
  t->ViewCenter = s->ViewCenter;
  t->ViewHeight = s->ViewHeight;
  t->ViewTwist = s->ViewTwist;
  t->ZoomHistoryCount = s->ZoomHistoryCount;
  // The position is an index, so a position of 3 copies four entries, 0 to 3. Entries behind it
  // stay as they are in the target.
  t->ZoomHistoryPosition = s->ZoomHistoryPosition;
  // The entries up to the current one; a position out of range copies nothing.
  if (s->ZoomHistoryPosition >= 0 && s->ZoomHistoryPosition < kDwgZoomHistoryEntries)
    for (int32_t i = 0; i <= s->ZoomHistoryPosition; ++i) t->ZoomHistory[i] = s->ZoomHistory[i];
  t->ObjectSnapModes = s->ObjectSnapModes;
  t->OrthoEnabled = s->OrthoEnabled;
  t->ShowTabletPoints = s->ShowTabletPoints;
  t->SnapEnabled = s->SnapEnabled;
  t->SnapBase = s->SnapBase;
  t->SnapSpacingX = s->SnapSpacingX;
  t->SnapSpacingY = s->SnapSpacingY;
  t->GridEnabled = s->GridEnabled;
  t->GridBase = s->GridBase;
  t->GridSpacingX = s->GridSpacingX;
  t->GridSpacingY = s->GridSpacingY;
  t->LimitsMinX = s->LimitsMinX;
  t->LimitsMaxX = s->LimitsMaxX;
  t->LimitsMinY = s->LimitsMinY;
  t->LimitsMaxY = s->LimitsMaxY;
  t->ShownBlock = s->ShownBlock;
  CopyDwgEntityPlotSettings(&t->PlotSettings, &s->PlotSettings);
}

// sameDrawing decides how the font is taken over; all other fields are copied the same way in both
// cases.
void CopyTextData(DwgEntityText *t, const DwgEntityText *s, bool sameDrawing) {
  CopyText(&t->Text, s->Text);
  t->InsertPoint = s->InsertPoint;
  t->JustificationPoint = s->JustificationPoint;
  t->Angle = s->Angle;
  t->Height = s->Height;
  t->WidthFactor = s->WidthFactor;
  t->UpsideDown = s->UpsideDown;
  t->Backwards = s->Backwards;
  t->ObliqueAngle = s->ObliqueAngle;
  t->StandardFlags = s->StandardFlags;
  t->HorizontalAlignment = s->HorizontalAlignment;
  t->VerticalAlignment = s->VerticalAlignment;
  // Within one drawing the pointer is taken even when it is null, unlike the case below, where the
  // target's font is replaced just by one that was found.
  if (sameDrawing) {
    t->Font = s->Font;
    return;
  }
  // Without a counterpart or a font of that name the text keeps the font it was made with.
  if (DwgEntityFont *font = CounterpartOrNamed(s->Font, t->Entity.Drawing, FindDwgFont, &DwgEntityFont::FontName))
    t->Font = font;
}

// BlockName is copied whatever becomes of the block pointer, as it is the last means
// ResetDWGAttribPointers has of finding the block again.
void CopyInsertData(DwgEntityBlockInsert *t, const DwgEntityBlockInsert *s, bool sameDrawing) {
  t->InsertPoint = s->InsertPoint;
  t->ScaleX = s->ScaleX;
  t->ScaleY = s->ScaleY;
  t->ScaleZ = s->ScaleZ;
  t->RotationAngleXY = s->RotationAngleXY;
  CopyText(&t->BlockName, s->BlockName);
  DwgEntityBlock *block = sameDrawing ? s->Block
                                      : CounterpartOrNamed(s->Block, t->Entity.Drawing, FindDwgBlock,
                                                           &DwgEntityBlock::BlockName);
  t->Block = block;
  // A linked insert needs no id. Otherwise the id is kept for a later ResetDWGAttribPointers: a
  // source block with LoadedID 7 and no match in the target gives Block null and LoadedBlockID 7,
  // and the repair then links the insert to the block loaded under 7. A source that was itself
  // unlinked passes on the id it was waiting with.
  t->LoadedBlockID = block ? 0 : (s->Block ? s->Block->Table.LoadedID : s->LoadedBlockID);
}

}  // namespace

// ---- Kinds -------------------------------------------------------------------------------------------

LinkedList *DwgEntityList(DwgEntity *record) {
  // For a view this is its first list; SecondEntities must be asked for by name. A drawing gives
  // null, since its tables are separate lists and not children.
  if (!record) return nullptr;
  switch (KindOf(record)) {
    case STRUCTID_DwgEntityBlock: return &reinterpret_cast<DwgEntityBlock *>(record)->Entities;
    case STRUCTID_DwgEntityView: return &reinterpret_cast<DwgEntityView *>(record)->Entities;
    case STRUCTID_DwgEntityProxy:
    case STRUCTID_DwgEntityHatch: return &reinterpret_cast<DwgEntityContainer *>(record)->Entities;
    default: return nullptr;
  }
}

bool IsDwgExternalEntity(const DwgEntity *record) {
  // Decided by exclusion: an id not named here counts as external. A new built-in kind must be
  // added to the list, or DwgEntityAttribsOf will read its memory as a DwgExternalEntity and the
  // drop and copy code will look for registered functions.
  if (!record) return false;
  switch (KindOf(record)) {
    case STRUCTID_DwgScreenSettings:
    case STRUCTID_DwgEntityDrawing:
    case STRUCTID_DwgEntityProxyBlock:
    case STRUCTID_DwgEntity:
    case STRUCTID_DwgEntityAttribs:
    case STRUCTID_DwgEntityGrip:
    case STRUCTID_DwgObject:
    case STRUCTID_DwgEntityBlock:
    case STRUCTID_DwgLayer:
    case STRUCTID_DwgLineType:
    case STRUCTID_DwgEntityFont:
    case STRUCTID_DwgEntityView:
    case STRUCTID_DwgEntityViewInsert:
    case STRUCTID_DwgEntityBlockInsert:
    case STRUCTID_DwgEntityCircle:
    case STRUCTID_DwgEntityArc:
    case STRUCTID_DwgEntityPoint:
    case STRUCTID_DwgEntityLine:
    case STRUCTID_DwgEntityPLine:
    case STRUCTID_DwgEntityText:
    case STRUCTID_DwgEntityEllipse:
    case STRUCTID_DwgEntityProxy:
    case STRUCTID_DwgEntityHatch:
      return false;
    default:
      return true;
  }
}

// Null tells the caller that the kind has no attributes, as with table records, views, hatches and
// proxies. Callers use that instead of testing kinds themselves.
DwgEntityAttribs *DwgEntityAttribsOf(DwgEntity *record) {
  if (!record) return nullptr;
  switch (KindOf(record)) {
    case STRUCTID_DwgEntityBlockInsert:
    case STRUCTID_DwgEntityCircle:
    case STRUCTID_DwgEntityArc:
    case STRUCTID_DwgEntityPoint:
    case STRUCTID_DwgEntityLine:
    case STRUCTID_DwgEntityPLine:
    case STRUCTID_DwgEntityText:
    case STRUCTID_DwgEntityEllipse:
      // Relies on the attributes following directly after the DwgEntity part in each of the eight
      // kinds above. A field put between them would shift each access made through this pointer.
      return reinterpret_cast<DwgEntityAttribs *>(reinterpret_cast<char *>(record) + sizeof(DwgEntity));
    default:
      return IsDwgExternalEntity(record) ? &reinterpret_cast<DwgExternalEntity *>(record)->Attribs : nullptr;
  }
}

// ---- Constructors ------------------------------------------------------------------------------------

DwgEntityDrawing *NewDwgDrawing(int32_t withDefaults) {
  // Without withDefaults the tables stay empty and the current layer, line type and font unset,
  // which is what the copy functions want: they fill the drawing themselves.
  auto *drawing = Allocate<DwgEntityDrawing>(STRUCTID_DwgEntityDrawing, __LINE__);
  if (!drawing) return nullptr;
  // A drawing is its own Drawing. CopyDrawingEntityData compares these pointers, so two drawings
  // copied onto each other count as different ones.
  drawing->Entity.Drawing = drawing;
  if (withDefaults) {
    WorldViewPtr(drawing);
    drawing->Current.LineType = GetStandardDwgLineType(drawing, kContinuousName);
    drawing->Current.Layer = CheckDwgDefaultLayer(drawing);
    drawing->CurrentFont = CheckDwgDefaultFont(drawing);
    AddStandardDwgLineTypes(drawing);
  }
  // The defaults of every drawing come last: making layer "0" above has advanced the pen cycle.
  drawing->UnitsPerDrawingUnit = 1.0;
  GlobalVariables *gv = gGlobals;
  // The globals may not exist yet; the drawing then has no unit instead of failing.
  drawing->DrawingUnits = gv ? FindDefaultUnit(UNITTYPE_Length, uint32_t(gv->MeasurementSystem)) : nullptr;
  drawing->Current.RGB = kWhite;
  drawing->Current.ColourMode = DWGMODE_ByLayer;
  drawing->Current.LineTypeMode = DWGMODE_ByLayer;
  drawing->Current.LineWeightMode = DWGMODE_ByLayer;
  drawing->Current.LineTypeScale = 1.0f;
  drawing->LineTypeScaleFactor = 1.0f;
  // Puts the cycle back to its start, so the first layer added after this gets pen 1.
  drawing->NewLayerColourPen = 0;
  drawing->FileDate = GetTodaysDwgDate();
  drawing->PointSize = 0.25;
  drawing->PointSymbol = 35;
  drawing->LastTextHeight = 1.0;
  drawing->LastTextAngle = 0.0;
  drawing->AllowEditingOfImportedData = 0;
  drawing->AllowSelectionOfImportedData = 1;
  drawing->DXFOutDecimalPlaces = 16;
  return drawing;
}

DwgEntityBlock *NewDwgBlock(DwgEntityDrawing *drawing) {
  return NewTableRecord<DwgEntityBlock>(drawing, STRUCTID_DwgEntityBlock, &DwgEntityDrawing::Blocks, __LINE__);
}

DwgEntityProxyBlock *NewDwgProxyBlock(DwgEntityDrawing *drawing, uint32_t dataBytes) {
  // The allocation size is a signed 32-bit number. Without this test a large dataBytes would wrap
  // the sum and yield a record smaller than its ByteCount says.
  if (dataBytes > uint32_t(INT32_MAX) - sizeof(DwgEntityProxyBlock)) return nullptr;
  auto *block = NewTableRecord<DwgEntityProxyBlock>(drawing, STRUCTID_DwgEntityProxyBlock,
                                                    &DwgEntityDrawing::ProxyBlocks, __LINE__,
                                                    int32_t(sizeof(DwgEntityProxyBlock) + dataBytes));
  // Just the size is recorded; filling the bytes behind the record is left to the caller.
  if (block) block->ByteCount = dataBytes;
  return block;
}

DwgLayer *NewDwgLayer(DwgEntityDrawing *drawing) {
  auto *layer = NewTableRecord<DwgLayer>(drawing, STRUCTID_DwgLayer, &DwgEntityDrawing::Layers, __LINE__);
  if (!layer) return nullptr;
  layer->Flags = DWGLAYER_On | DWGLAYER_Plotted;
  // This may be null in a drawing made without defaults; ResetDWGAttribPointers later gives such
  // layers the current line type.
  layer->LineType = drawing->Current.LineType;
  // The next pen of the cycle 1..15; a pen outside the cycle (set from outside) starts it again.
  const int32_t pen = drawing->NewLayerColourPen;
  // From 0 the next pen is 1, from 14 it is 15, and from 15 it is 1 again; -3 or 40 also give 1.
  // The value stored is the pen just handed out, and as it lies in 1 to 15 the narrowing to a byte
  // below loses nothing.
  drawing->NewLayerColourPen = (pen >= 0 && pen < kPenCycle - 1) ? pen + 1 : 1;
  layer->RGB = uint32_t(GetRGBFromVendrakPen(uint8_t(drawing->NewLayerColourPen)));
  return layer;
}

DwgLineType *NewDwgLineType(DwgEntityDrawing *drawing) {
  return NewTableRecord<DwgLineType>(drawing, STRUCTID_DwgLineType, &DwgEntityDrawing::LineTypes, __LINE__);
}

DwgEntityFont *NewDwgFont(DwgEntityDrawing *drawing) {
  return NewTableRecord<DwgEntityFont>(drawing, STRUCTID_DwgEntityFont, &DwgEntityDrawing::Fonts, __LINE__);
}

DwgEntityView *NewDwgView(DwgEntityDrawing *drawing) {
  auto *view = NewTableRecord<DwgEntityView>(drawing, STRUCTID_DwgEntityView, &DwgEntityDrawing::Views, __LINE__);
  if (!view) return nullptr;
  view->SnapSpacingX = view->SnapSpacingY = kNewViewSpacing;
  view->GridSpacingX = view->GridSpacingY = kNewViewSpacing;
  view->PlotSettings.TitleFlags = kNewViewTitleFlags;
  view->PlotSettings.Date = kPlotDateFileDate;
  return view;
}

DwgEntityBlockInsert *NewDwgBlockInsert(DwgEntity *parent) {
  auto *insert = NewEntity<DwgEntityBlockInsert>(parent, STRUCTID_DwgEntityBlockInsert, __LINE__);
  // Unit scales insert the block at its own size; left at zero they would shrink it to a point.
  if (insert) insert->ScaleX = insert->ScaleY = insert->ScaleZ = 1.0;
  return insert;
}
DwgEntityCircle *NewDwgCircle(DwgEntity *parent) {
  return NewEntity<DwgEntityCircle>(parent, STRUCTID_DwgEntityCircle, __LINE__);
}
DwgEntityArc *NewDwgArc(DwgEntity *parent) { return NewEntity<DwgEntityArc>(parent, STRUCTID_DwgEntityArc, __LINE__); }
DwgEntityPoint *NewDwgPoint(DwgEntity *parent) {
  return NewEntity<DwgEntityPoint>(parent, STRUCTID_DwgEntityPoint, __LINE__);
}
DwgEntityLine *NewDwgLine(DwgEntity *parent) {
  return NewEntity<DwgEntityLine>(parent, STRUCTID_DwgEntityLine, __LINE__);
}
DwgEntityPLine *NewDwgPLine(DwgEntity *parent) {
  return NewEntity<DwgEntityPLine>(parent, STRUCTID_DwgEntityPLine, __LINE__);
}
DwgEntityEllipse *NewDwgEllipse(DwgEntity *parent) {
  return NewEntity<DwgEntityEllipse>(parent, STRUCTID_DwgEntityEllipse, __LINE__);
}
// Hatches and proxies become parents in turn: DwgEntityList returns their Entities, so children
// made with them as parent are appended there.
DwgEntityHatch *NewDwgHatch(DwgEntity *parent) {
  return NewEntity<DwgEntityHatch>(parent, STRUCTID_DwgEntityHatch, __LINE__);
}
DwgEntityProxy *NewDwgProxy(DwgEntity *parent) {
  return NewEntity<DwgEntityProxy>(parent, STRUCTID_DwgEntityProxy, __LINE__);
}

DwgEntityText *NewDwgText(DwgEntity *parent) {
  auto *text = NewEntity<DwgEntityText>(parent, STRUCTID_DwgEntityText, __LINE__);
  if (!text) return nullptr;
  // The drawing remembers the last height and angle, so a new text continues with them. A parent
  // without a drawing leaves font, height and angle unset.
  if (DwgEntityDrawing *drawing = text->Entity.Drawing) {
    text->Font = drawing->CurrentFont;
    // Corrected in the drawing and not just in this text, so later texts start from a usable
    // height as well.
    if (drawing->LastTextHeight == 0.0) drawing->LastTextHeight = 1.0;
    text->Height = drawing->LastTextHeight;
    text->Angle = drawing->LastTextAngle;
  }
  text->WidthFactor = kNewTextWidthFactor;
  return text;
}

DwgExternalEntity *NewDwgExternalEntity(DwgEntity *parent, uint16_t entityType) {
  // The unsigned type is stored as a signed StructID and cast back when cloned: 40000 is held as
  // -25536 and becomes 40000 again. Compare such ids in the same signedness as KindOf returns.
  return NewEntity<DwgExternalEntity>(parent, int16_t(entityType), __LINE__);
}

DwgLayer *CheckDwgDefaultLayer(DwgEntityDrawing *drawing) {
  if (!drawing) return nullptr;
  // Finding before making lets this be called at any time without adding a second layer "0".
  if (DwgLayer *layer = FindDwgLayer(drawing, kDefaultLayerName)) return layer;
  DwgLayer *layer = NewDwgLayer(drawing);
  if (!layer) return nullptr;
  CopyTosChar(kSource, __LINE__, &layer->LayerName, kDefaultLayerName);
  // NewDwgLayer has already given the layer the current line type and the next pen colour. Both
  // are replaced, so layer "0" looks the same whatever was current; the pen it used up stays used.
  layer->LineType = GetStandardDwgLineType(drawing, kContinuousName);
  layer->RGB = kWhite;
  return layer;
}

DwgEntityFont *CheckDwgDefaultFont(DwgEntityDrawing *drawing) {
  if (!drawing) return nullptr;
  if (DwgEntityFont *font = FindDwgFont(drawing, kDefaultFontName)) return font;
  DwgEntityFont *font = NewDwgFont(drawing);
  if (!font) return nullptr;
  // The name is what FindDwgFont compares. Without it the next call would not find this font and
  // would add another.
  CopyTosChar(kSource, __LINE__, &font->FontName, kDefaultFontName);
  CopyTosChar(kSource, __LINE__, &font->Font, kDefaultFontName);
  return font;
}

// Goes by the Parent already stored in the entity. The constructors append what they make, so this
// is for an entity that is in no list at the moment; after a constructor it would append the
// entity twice. A parent that cannot hold children is passed over silently.
void AddDwgEntityToParent(DwgEntity *entity) {
  if (!entity) return;
  if (LinkedList *list = DwgEntityList(entity->Parent)) AddToLList(entity, list);
}

// ---- Lookups -----------------------------------------------------------------------------------------

DwgEntityBlock *FindDwgBlock(DwgEntityDrawing *drawing, const char16_t *name) {
  // The drawing is tested here and in the lookups below because the table is reached through it
  // before FindByName can test anything.
  return drawing ? FindByName(drawing->Blocks, &DwgEntityBlock::BlockName, name) : nullptr;
}
DwgLayer *FindDwgLayer(DwgEntityDrawing *drawing, const char16_t *name) {
  return drawing ? FindByName(drawing->Layers, &DwgLayer::LayerName, name) : nullptr;
}
DwgLineType *FindDwgLineType(DwgEntityDrawing *drawing, const char16_t *name) {
  return drawing ? FindByName(drawing->LineTypes, &DwgLineType::LineTypeName, name) : nullptr;
}
DwgEntityFont *FindDwgFont(DwgEntityDrawing *drawing, const char16_t *name) {
  return drawing ? FindByName(drawing->Fonts, &DwgEntityFont::FontName, name) : nullptr;
}
DwgEntityView *FindDwgView(DwgEntityDrawing *drawing, const char16_t *name) {
  return drawing ? FindByName(drawing->Views, &DwgEntityView::ViewName, name) : nullptr;
}

// Finds the view or makes it, so null means no drawing or no memory. A view made here is appended
// behind those already present, so it need not be the first in the table.
DwgEntityView *WorldViewPtr(DwgEntityDrawing *drawing) {
  if (!drawing) return nullptr;
  if (DwgEntityView *view = FindDwgView(drawing, kWorldViewName)) return view;
  DwgEntityView *view = NewDwgView(drawing);
  if (view) CopyTosChar(kSource, __LINE__, &view->ViewName, kWorldViewName);
  return view;
}

DwgEntity *GetFirstSubDwgEntity(DwgEntity *record) {
  LinkedList *list = DwgEntityList(record);
  return list ? static_cast<DwgEntity *>(list->Head) : nullptr;
}

DwgEntity *GetViewFirstEntity(DwgEntityView *view) {
  if (!view) return nullptr;
  // A shown block takes the place of the view's own entities altogether: when it is empty the
  // result is null, not the view's first entity.
  if (view->ShownBlock) return static_cast<DwgEntity *>(view->ShownBlock->Entities.Head);
  return static_cast<DwgEntity *>(view->Entities.Head);
}

// ---- Copy --------------------------------------------------------------------------------------------

DwgEntity *CloneDrawingEntity(DwgEntityDrawing *drawing, DwgEntity *parent, DwgEntity *source, int32_t flag) {
  // One of the two may be null. Table records need drawing and entities need parent; if the one
  // needed is missing, the constructor returns null and so does this function.
  if (!source || (!drawing && !parent)) return nullptr;
  DwgEntity *made = nullptr;
  switch (KindOf(source)) {
    case STRUCTID_DwgEntityDrawing: made = reinterpret_cast<DwgEntity *>(NewDwgDrawing(0)); break;
    case STRUCTID_DwgEntityBlock: made = reinterpret_cast<DwgEntity *>(NewDwgBlock(drawing)); break;
    case STRUCTID_DwgLayer: made = reinterpret_cast<DwgEntity *>(NewDwgLayer(drawing)); break;
    case STRUCTID_DwgLineType: made = reinterpret_cast<DwgEntity *>(NewDwgLineType(drawing)); break;
    case STRUCTID_DwgEntityFont: made = reinterpret_cast<DwgEntity *>(NewDwgFont(drawing)); break;
    case STRUCTID_DwgEntityView: made = reinterpret_cast<DwgEntity *>(NewDwgView(drawing)); break;
    case STRUCTID_DwgEntityBlockInsert: made = reinterpret_cast<DwgEntity *>(NewDwgBlockInsert(parent)); break;
    case STRUCTID_DwgEntityCircle: made = reinterpret_cast<DwgEntity *>(NewDwgCircle(parent)); break;
    case STRUCTID_DwgEntityArc: made = reinterpret_cast<DwgEntity *>(NewDwgArc(parent)); break;
    case STRUCTID_DwgEntityPoint: made = reinterpret_cast<DwgEntity *>(NewDwgPoint(parent)); break;
    case STRUCTID_DwgEntityLine: made = reinterpret_cast<DwgEntity *>(NewDwgLine(parent)); break;
    case STRUCTID_DwgEntityPLine: made = reinterpret_cast<DwgEntity *>(NewDwgPLine(parent)); break;
    case STRUCTID_DwgEntityText: made = reinterpret_cast<DwgEntity *>(NewDwgText(parent)); break;
    case STRUCTID_DwgEntityEllipse: made = reinterpret_cast<DwgEntity *>(NewDwgEllipse(parent)); break;
    case STRUCTID_DwgEntityProxy: made = reinterpret_cast<DwgEntity *>(NewDwgProxy(parent)); break;
    case STRUCTID_DwgEntityHatch: made = reinterpret_cast<DwgEntity *>(NewDwgHatch(parent)); break;
    // View inserts, proxy blocks and objects end here too and are not external, so nothing is made
    // and the clone is null.
    default:
      if (IsDwgExternalEntity(source)) {
        DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(source);
        // An external kind without a Clone function is not made at all, as just its attributes
        // could be carried over.
        if (kind && kind->Clone)
          made = reinterpret_cast<DwgEntity *>(NewDwgExternalEntity(parent, uint16_t(KindOf(source))));
      }
      break;
  }
  if (!made) return nullptr;
  // The constructor has put the new record into its table or parent's list already, so defaults
  // such as the current layer or the next pen colour are in place and are overwritten here where
  // the source has something to give.
  CopyDrawingEntityData(made, source, flag);
  return made;
}

DwgEntityDrawing *CloneDwgDrawing(DwgEntityDrawing *source) {
  // No source means a fresh drawing with the default tables, while a copy starts out without any.
  if (!source) return NewDwgDrawing(1);
  DwgEntityDrawing *copy = NewDwgDrawing(0);
  if (!copy) return nullptr;
  CopyDrawingEntityData(&copy->Entity, &source->Entity, 0);
  // The copy has no tables: references into the source would dangle once the source goes.
  copy->Current.Layer = nullptr;
  copy->Current.LineType = nullptr;
  copy->CurrentFont = nullptr;
  return copy;
}

int32_t CopyDrawingEntityData(DwgEntity *target, DwgEntity *source, int32_t flag) {
  // Nothing to do counts as success; a difference in kind is an error, since the casts below would
  // read one struct as another.
  if (!target || !source) return 1;
  const int16_t kind = KindOf(source);
  if (KindOf(target) != kind) return -1;
  // Decides for layers, line types, fonts and blocks whether pointers can be shared or a record of
  // the target drawing must be found instead.
  const bool sameDrawing = target->Drawing == source->Drawing;
  if (DwgEntityAttribs *ta = DwgEntityAttribsOf(target)) {
    const DwgEntityAttribs *sa = DwgEntityAttribsOf(source);
    CopyDwgEntityAttribs(target->Drawing, ta, source->Drawing, sa);
    // The imported mark is passed on just when flag asks for it, here and for blocks, layers, line
    // types and containers. Without it the copy keeps the mark it was made with.
    if (flag) ta->ImportedData = sa->ImportedData;
  }
  switch (kind) {
    case STRUCTID_DwgEntityDrawing: {
      // The settings only: from FileDate up to the undo numbers, never the tables or lists.
      constexpr size_t from = offsetof(DwgEntityDrawing, FileDate);
      // Both ends are field offsets, the second one exclusive, so the order of the fields in
      // DwgEntityDrawing decides what is copied. A field that owns memory must not be put between
      // them, or both drawings would free it.
      constexpr size_t to = offsetof(DwgEntityDrawing, UndoCommandNumber);
      std::memcpy(reinterpret_cast<char *>(target) + from, reinterpret_cast<const char *>(source) + from, to - from);
      break;
    }
    // The entities of the block are not copied, unlike those of a proxy or hatch below; a cloned
    // block starts empty.
    case STRUCTID_DwgEntityBlock: {
      auto *t = reinterpret_cast<DwgEntityBlock *>(target);
      auto *s = reinterpret_cast<DwgEntityBlock *>(source);
      t->OriginPoint = s->OriginPoint;
      CopyText(&t->BlockName, s->BlockName);
      CopyText(&t->XrefPath, s->XrefPath);
      CopyText(&t->Description, s->Description);
      if (flag) t->Table.ImportedData = s->Table.ImportedData;
      break;
    }
    case STRUCTID_DwgLayer: {
      auto *t = reinterpret_cast<DwgLayer *>(target);
      auto *s = reinterpret_cast<DwgLayer *>(source);
      t->Flags = s->Flags;
      t->StandardFlags = s->StandardFlags;
      t->RGB = s->RGB;
      t->LineWeight = s->LineWeight;
      CopyText(&t->LayerName, s->LayerName);
      // Across drawings this may become null and then replaces the line type NewDwgLayer had set;
      // ResetDWGAttribPointers fills it in afterwards.
      t->LineType = sameDrawing ? s->LineType
                                : CounterpartOrNamed(s->LineType, target->Drawing, FindDwgLineType,
                                                     &DwgLineType::LineTypeName);
      if (flag) t->Table.ImportedData = s->Table.ImportedData;
      break;
    }
    case STRUCTID_DwgLineType: {
      auto *t = reinterpret_cast<DwgLineType *>(target);
      auto *s = reinterpret_cast<DwgLineType *>(source);
      CopyText(&t->LineTypeName, s->LineTypeName);
      CopyText(&t->Description, s->Description);
      t->PatternLength = s->PatternLength;
      t->StandardFlags = s->StandardFlags;
      t->AlignmentCode = s->AlignmentCode;
      t->NumElements = s->NumElements;
      // The second condition keeps the copy inside SubLength when the count is larger than the
      // array.
      for (uint32_t i = 0; i < s->NumElements && i < uint32_t(kDwgLineTypeMaxElements); ++i)
        t->SubLength[i] = s->SubLength[i];
      if (flag) t->Table.ImportedData = s->Table.ImportedData;
      break;
    }
    case STRUCTID_DwgEntityFont:
      CopyText(&reinterpret_cast<DwgEntityFont *>(target)->FontName,
               reinterpret_cast<DwgEntityFont *>(source)->FontName);
      break;
    case STRUCTID_DwgEntityView:
      CopyViewData(reinterpret_cast<DwgEntityView *>(target), reinterpret_cast<DwgEntityView *>(source));
      break;
    case STRUCTID_DwgEntityBlockInsert:
      CopyInsertData(reinterpret_cast<DwgEntityBlockInsert *>(target),
                     reinterpret_cast<DwgEntityBlockInsert *>(source), sameDrawing);
      break;
    case STRUCTID_DwgEntityCircle: CopyGeometry<DwgEntityCircle>(target, source); break;
    case STRUCTID_DwgEntityArc: CopyGeometry<DwgEntityArc>(target, source); break;
    case STRUCTID_DwgEntityPoint: CopyGeometry<DwgEntityPoint>(target, source); break;
    case STRUCTID_DwgEntityLine: CopyGeometry<DwgEntityLine>(target, source); break;
    case STRUCTID_DwgEntityEllipse: CopyGeometry<DwgEntityEllipse>(target, source); break;
    case STRUCTID_DwgEntityPLine:
      return CopysPline(&reinterpret_cast<DwgEntityPLine *>(target)->PLine,
                        &reinterpret_cast<DwgEntityPLine *>(source)->PLine, kSource, __LINE__, false, nullptr,
                        nullptr);
    case STRUCTID_DwgEntityText:
      CopyTextData(reinterpret_cast<DwgEntityText *>(target), reinterpret_cast<DwgEntityText *>(source),
                   sameDrawing);
      break;
    case STRUCTID_DwgEntityProxy:
    case STRUCTID_DwgEntityHatch: {
      auto *t = reinterpret_cast<DwgEntityContainer *>(target);
      auto *s = reinterpret_cast<DwgEntityContainer *>(source);
      // Containers keep the imported mark in the record itself, because they have no attributes
      // for the general step above to handle.
      if (flag) t->ImportedData = s->ImportedData;
      // Each clone is appended to the target by its constructor, so children already in the target
      // stay in front. The target must not be the source: the list being walked would grow with
      // each child and the loop would not end.
      for (auto *child = static_cast<DwgEntity *>(s->Entities.Head); child; child = NextRecord(child))
        CloneDrawingEntity(target->Drawing, target, child, flag);
      break;
    }
    default:
      if (IsDwgExternalEntity(source)) {
        // The attributes have been copied by now, so the Clone function has just its own data to
        // carry over, and its result becomes the result here. Without such a function the
        // attributes alone are copied and the answer is 1.
        DwgExternalEntityFunctions *kindRecord = FindExternalFuncFromEntity(source);
        if (kindRecord && kindRecord->Clone)
          return kindRecord->Clone(reinterpret_cast<DwgExternalEntity *>(target),
                                   reinterpret_cast<DwgExternalEntity *>(source), flag);
      }
      break;
  }
  return 1;
}

int32_t CopyDwgEntityPlotSettings(DwgEntityPlotSettings *target, const DwgEntityPlotSettings *source) {
  // No target or no source is not an error here, in contrast to CopyDwgEntityAttribs.
  if (!target || !source) return 1;
  target->PlotMode = source->PlotMode;
  target->PaperMode = source->PaperMode;
  target->PageBorder = source->PageBorder;
  target->PlotScale = source->PlotScale;
  target->PlotLimitsSet = source->PlotLimitsSet;
  target->PlotLimitsMinX = source->PlotLimitsMinX;
  target->PlotLimitsMaxX = source->PlotLimitsMaxX;
  target->PlotLimitsMinY = source->PlotLimitsMinY;
  target->PlotLimitsMaxY = source->PlotLimitsMaxY;
  target->TitleFlags = source->TitleFlags;
  target->Date = source->Date;
  CopyText(&target->TitleLine1, source->TitleLine1);
  CopyText(&target->TitleLine2, source->TitleLine2);
  CopyText(&target->TitleLine3, source->TitleLine3);
  CopyText(&target->ClientLine1, source->ClientLine1);
  CopyText(&target->ClientLine2, source->ClientLine2);
  CopyText(&target->DrawingNo, source->DrawingNo);
  CopyText(&target->PreparedBy, source->PreparedBy);
  CopyText(&target->CheckedBy, source->CheckedBy);
  CopyText(&target->Notes, source->Notes);
  return 1;
}

int32_t CopyDwgEntityAttribs(DwgEntityDrawing *targetDrawing, DwgEntityAttribs *target,
                             DwgEntityDrawing *sourceDrawing, const DwgEntityAttribs *source) {
  // A missing side is an error here, though the entity copy treats missing records as nothing to
  // do.
  if (!target || !source) return -1;
  // ImportedData is not among the fields copied; CopyDrawingEntityData carries it over separately,
  // under its flag.
  target->RGB = source->RGB;
  target->ColourMode = source->ColourMode;
  target->LineTypeMode = source->LineTypeMode;
  target->LineWeightMode = source->LineWeightMode;
  target->LineWeight = source->LineWeight;
  target->LineTypeScale = source->LineTypeScale;
  // Two null drawings also count as the same, and the pointers are then shared. Null pointers are
  // copied too, so the target can lose a layer it had.
  if (targetDrawing == sourceDrawing) {
    target->Layer = source->Layer;
    target->LineType = source->LineType;
    return 1;
  }
  // Across drawings: a layer without counterpart or namesake keeps the target's own; a line type
  // without either is left unset (ResetDWGAttribPointers gives it the current one).
  if (source->Layer)
    if (DwgLayer *layer = CounterpartOrNamed(source->Layer, targetDrawing, FindDwgLayer, &DwgLayer::LayerName))
      target->Layer = layer;
  // A source without a line type leaves the target's own in place; just a source line type that
  // cannot be matched clears it.
  if (source->LineType)
    target->LineType =
        CounterpartOrNamed(source->LineType, targetDrawing, FindDwgLineType, &DwgLineType::LineTypeName);
  return 1;
}

// ---- Drop --------------------------------------------------------------------------------------------

int32_t DropDwgEntity(DwgEntity *entity) {
  // The walk is asked for because the rest of the drawing lives on. The pointer is passed by
  // value, so the caller's copy is invalid afterwards and must be discarded.
  if (entity) DropRecord(entity, true);
  return 1;
}

int32_t DropDwgDrawingData(DwgEntityDrawing *drawing) {
  if (!drawing) return 1;
  // Views go before Blocks, so by the time the Blocks table is dropped there is no view left for
  // the block case in DropRecord to look through. Skipping the walk spares a pass over the whole
  // drawing for each layer, line type, font and block.
  for (LinkedList *list : {&drawing->UndoList, &drawing->RedoList, &drawing->Views, &drawing->Blocks,
                           &drawing->LineTypes, &drawing->Layers, &drawing->Fonts, &drawing->ProxyBlocks})
    DropEntityList(list, false);
  // The drawing record outlives this call, and no walk has cleared these fields, so they would
  // still point at the freed records.
  drawing->Current.Layer = nullptr;
  drawing->Current.LineType = nullptr;
  drawing->CurrentFont = nullptr;
  return 1;
}

int32_t DropDwgDrawing(DwgEntityDrawing **drawing) {
  // Takes the address of the caller's pointer so it can be set to null at the end; a second call
  // with the same variable then does nothing.
  if (!drawing || !*drawing) return 1;
  DwgEntityDrawing *d = *drawing;
  DropDwgDrawingData(d);
  // Done here and not in DropDwgDrawingData, so a drawing that is just emptied keeps its settings.
  ReleaseDrawingSettings(&d->Settings);
  RemoveFromList(d);
  ReleaseMemory(d, kSource, __LINE__);
  *drawing = nullptr;
  return 1;
}

// ---- Repair and notification -------------------------------------------------------------------------

int32_t ResetDWGAttribPointers(DwgEntityDrawing *drawing) {
  if (!drawing) return 1;
  // The current attributes come first, since each repair below hands them out. The default layer
  // and font are made when they do not exist, so this step can add records to the tables.
  if (!drawing->Current.LineType) drawing->Current.LineType = GetStandardDwgLineType(drawing, kContinuousName);
  if (!drawing->Current.Layer) drawing->Current.Layer = CheckDwgDefaultLayer(drawing);
  if (!drawing->CurrentFont) drawing->CurrentFont = CheckDwgDefaultFont(drawing);
  // Comes after the current line type is settled, and catches layers copied from another drawing
  // whose line type had no match.
  for (auto *layer = static_cast<DwgLayer *>(drawing->Layers.Head); layer; layer = NextRecord(layer))
    if (!layer->LineType) layer->LineType = drawing->Current.LineType;
  auto repair = [drawing](LinkedList &list) {
    for (auto *entity = static_cast<DwgEntity *>(list.Head); entity; entity = NextRecord(entity)) {
      if (DwgEntityAttribs *a = DwgEntityAttribsOf(entity)) {
        // Fills what CopyDwgEntityAttribs left unset for want of a match, or what
        // ClearReferencesTo cleared when a layer or line type was dropped.
        if (!a->LineType) a->LineType = drawing->Current.LineType;
        if (!a->Layer) a->Layer = drawing->Current.Layer;
      }
      if (KindOf(entity) == STRUCTID_DwgEntityText) {
        auto *text = reinterpret_cast<DwgEntityText *>(entity);
        if (!text->Font) text->Font = drawing->CurrentFont;
      } else if (KindOf(entity) == STRUCTID_DwgEntityBlockInsert) {
        auto *insert = reinterpret_cast<DwgEntityBlockInsert *>(entity);
        // An insert that is linked already is left alone, whatever its name or id says.
        if (insert->Block) continue;
        // The id goes before the name. With LoadedBlockID 12 the first block whose Table.LoadedID
        // is 12 is taken, even if it is called something else than BlockName.
        if (insert->LoadedBlockID) {
          for (auto *block = static_cast<DwgEntityBlock *>(drawing->Blocks.Head); block; block = NextRecord(block))
            if (block->Table.LoadedID == insert->LoadedBlockID) {
              insert->Block = block;
              break;
            }
          // Cleared whether or not a block was found, so the id is used once. An insert that found
          // nothing is looked up by name on the next call.
          insert->LoadedBlockID = 0;
        } else {
          // The result can be null, and the insert then stays unlinked until a later call finds a
          // block of that name.
          insert->Block = FindDwgBlock(drawing, sCharPtr(insert->BlockName));
        }
      }
    }
  };
  for (auto *block = static_cast<DwgEntityBlock *>(drawing->Blocks.Head); block; block = NextRecord(block))
    repair(block->Entities);
  for (auto *view = static_cast<DwgEntityView *>(drawing->Views.Head); view; view = NextRecord(view))
    repair(view->Entities);
  return 1;
}

int32_t DwgEntityUpdateInfoDialogs(DwgEntity *entity) {
  // Built-in kinds and null have nothing to notify and answer 1, the same as an external kind
  // without an UpdateInfoDialogs function.
  if (!IsDwgExternalEntity(entity)) return 1;
  DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(entity);
  if (!kind || !kind->UpdateInfoDialogs) return 1;
  // The function is handed the MelbrinCadEntity held in the record, not the record itself as Drop
  // and Clone are.
  return kind->UpdateInfoDialogs(reinterpret_cast<DwgExternalEntity *>(entity)->MelbrinCadEntity);
}
