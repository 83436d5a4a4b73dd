/*
** Grip definition and editing of drawing-model entities (see DWG_GRIPEDIT.h).
**
** An external entity's engine record is reached through its kind only; its host data (grips-only,
** edited-in-a-drag-tool and preview bytes, current grip) are touched only when the record is large
** enough to start with the head of an engine object.
*/
#include "dwg/DWG_GRIPEDIT.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_merge.h"

#include <cmath>

namespace {

// The struct id of the path kind's external entity, whose kind moves it by its own grip (0, 0).
constexpr int16_t kPathEntityType = 900;

// A grip of the entity with no text.
DwgEntityGrip *AddGrip(DwgEntityGripList *list, DwgEntity *entity, uint32_t type, uint32_t index, const sPoint &point) {
  return NewDwgEntityGrip(list, entity, type, index, &point, 0, nullptr);
}

sPoint PlanMiddle(const sPoint &a, const sPoint &b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0}; }

// DefineTextGrips and MoveTextGrip both take their character count from here. They must agree, or
// a grip dragged nowhere would change the width factor.
int32_t TextCharacters(const DwgEntityText *text) { return sCharLen(text->Text); }

// ---- Grips by kind -----------------------------------------------------------------------------------

void DefinePLineGrips(DwgEntityGripList *list, DwgEntityPLine *entity, double s) {
  const sPLine *pline = &entity->PLine;
  sPLineVertex *first = pline->GetFirstVertex();
  if (!first) return;
  DwgEntity *owner = &entity->Entity;
  // A single vertex has no segment to measure, so its one grip has index 0 and moves the entire
  // polyline.
  if (!first->NextVertex()) {
    AddGrip(list, owner, DWGGRIP_Point, 0, first->Point);
    return;
  }
  sPoint quarter;
  // The grip for moving the whole polyline sits a quarter of the way along the first segment. On a
  // vertex or at the middle it would share its place with another grip, and MarkShownGrips would
  // hide the later of the two.
  GetPointOnsPLineVertex(pline, first, 0.25 * sPLineVertexLength(pline, first), 0, &quarter, nullptr);
  AddGrip(list, owner, DWGGRIP_Point, 0, quarter);
  // Index 0 is taken by the whole move, so vertices count from 1 and a segment shares the index of
  // its start vertex. MovePLineGrip counts the same way.
  uint32_t index = 1;
  for (sPLineVertex *v = first; v; v = v->NextVertex(), ++index) {
    // The last vertex of an open polyline starts no segment and gets only its point grip.
    if (v->NextVertex() || pline->Closed) {
      sPoint middle, handle;
      double direction = 0.0;
      GetMidPointOnsPLineVertex(pline, v, &middle, &direction);
      SetDwgEntityGripGlyph(AddGrip(list, owner, DWGGRIP_SegmentMiddle, index, middle), -3, 0.0);
      // The bulge handle stands off the segment's middle at a right angle, 6 * s away, so that it
      // does not cover the middle grip. Dragging the middle inserts a vertex, while dragging the
      // handle bends the segment.
      VectorEnd(&middle, 6.0 * s, direction + GEN_HALF_PI, &handle);
      SetDwgEntityGripGlyph(AddGrip(list, owner, DWGGRIP_SegmentBulge, index, handle), 1, direction + GEN_HALF_PI);
    }
    AddGrip(list, owner, DWGGRIP_Point, index, v->Point);
  }
}

void DefineTextGrips(DwgEntityGripList *list, DwgEntityText *text) {
  DwgEntity *owner = &text->Entity;
  sPoint top, topRight, bottomRight;
  VectorEnd(&text->InsertPoint, text->Height, text->Angle + GEN_HALF_PI, &top);
  // The box is an estimate from the character count: 4 characters of height 10 and width factor 1
  // give a width of 36. An empty text has width 0, so its upper grips fall together and only the
  // first of them is shown.
  VectorEnd(&top, TextCharacters(text) * text->Height * text->WidthFactor * 0.9, text->Angle, &topRight);
  VectorEnd(&topRight, text->Height, text->Angle - GEN_HALF_PI, &bottomRight);
  // The indexes are the cases of MoveTextGrip: 1 turns the text, 2 changes the height, 3 height
  // and width, 4 the width. Index 0 moves the text as a whole.
  AddGrip(list, owner, DWGGRIP_Point, 0, text->InsertPoint);
  AddGrip(list, owner, DWGGRIP_Point, 1, top);
  AddGrip(list, owner, DWGGRIP_Point, 2, PlanMiddle(top, topRight));
  AddGrip(list, owner, DWGGRIP_Point, 3, topRight);
  AddGrip(list, owner, DWGGRIP_Point, 4, bottomRight);
}

void DefineEllipseGrips(DwgEntityGripList *list, DwgEntityEllipse *ellipse) {
  DwgEntity *owner = &ellipse->Entity;
  AddGrip(list, owner, DWGGRIP_Point, 0, ellipse->Center);
  AddGrip(list, owner, DWGGRIP_Point, 1, ellipse->MajorAxisEndPt);
  const double length = Distance2D(&ellipse->Center, &ellipse->MajorAxisEndPt);
  // Without a major axis there is no direction to place the other grips along, so only the first
  // two are made.
  if (length == 0.0) return;
  const double axis = CalcAngle(&ellipse->Center, &ellipse->MajorAxisEndPt);
  const double minor = length * ellipse->MinorToMajorAxisRatio;
  sPoint p;
  // A negative length goes from the centre to the opposite side, which saves turning the angle by
  // half a turn.
  VectorEnd(&ellipse->Center, -length, axis, &p);
  AddGrip(list, owner, DWGGRIP_Point, 2, p);
  VectorEnd(&ellipse->Center, minor, axis + GEN_HALF_PI, &p);
  AddGrip(list, owner, DWGGRIP_Point, 3, p);
  VectorEnd(&ellipse->Center, -minor, axis + GEN_HALF_PI, &p);
  AddGrip(list, owner, DWGGRIP_Point, 4, p);
}

void DefineExternalGrips(DwgEntityGripList *list, DwgExternalEntity *entity, double s) {
  DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(entity);
  void *record = entity->MelbrinCadEntity;
  if (!kind || !kind->DefineGrips || !record) return;
  // This has to be cleared before the kind defines its grips. The object is null for records too
  // small to hold the host data, and such a record still gets its grips.
  if (MelbrinCadEntity *object = MelbrinCadEntityOfRecord(record)) object->HostData.GripsOnly = 0;
  kind->DefineGrips(record, 4.0 * s, list);
}

void DefineGripsByKind(DwgEntityGripList *list, DwgEntity *entity, double s) {
  switch (RecordHeader(entity)->StructID) {
    case STRUCTID_DwgEntityBlockInsert:
      AddGrip(list, entity, DWGGRIP_Point, 0, reinterpret_cast<DwgEntityBlockInsert *>(entity)->InsertPoint);
      break;
    case STRUCTID_DwgEntityCircle: {
      const auto *c = reinterpret_cast<DwgEntityCircle *>(entity);
      const sPoint &o = c->Center;
      AddGrip(list, entity, DWGGRIP_Point, 0, o);
      // The four grips on the circle are equivalent: DwgEntityMoveGrip sets the radius to the
      // distance from the centre whichever of them is dragged.
      AddGrip(list, entity, DWGGRIP_Point, 1, {o.x + c->Radius, o.y, 0.0});
      AddGrip(list, entity, DWGGRIP_Point, 2, {o.x - c->Radius, o.y, 0.0});
      AddGrip(list, entity, DWGGRIP_Point, 3, {o.x, o.y + c->Radius, 0.0});
      AddGrip(list, entity, DWGGRIP_Point, 4, {o.x, o.y - c->Radius, 0.0});
      break;
    }
    case STRUCTID_DwgEntityArc: {
      const auto *arc = reinterpret_cast<DwgEntityArc *>(entity);
      sPoint start, middle, end;
      DwgArcPoints(arc, &start, &middle, &end);
      // Index 0 moves the whole arc, and its place depends on the sweep: the centre from a half
      // turn on, the middle of the chord below that. A quarter arc from (10, 0) to (0, 10) about
      // the origin gets it at (5, 5).
      const bool large = ClockWiseAngleBetween(arc->StartAngle, arc->EndAngle) >= GEN_PI;
      AddGrip(list, entity, DWGGRIP_Point, 0, large ? arc->Center : PlanMiddle(start, end));
      AddGrip(list, entity, DWGGRIP_Point, 1, start);
      AddGrip(list, entity, DWGGRIP_Point, 2, middle);
      AddGrip(list, entity, DWGGRIP_Point, 3, end);
      break;
    }
    case STRUCTID_DwgEntityPoint:
      AddGrip(list, entity, DWGGRIP_Point, 0, reinterpret_cast<DwgEntityPoint *>(entity)->Center);
      break;
    case STRUCTID_DwgEntityLine: {
      const auto *line = reinterpret_cast<DwgEntityLine *>(entity);
      AddGrip(list, entity, DWGGRIP_Point, 0, PlanMiddle(line->StartPt, line->EndPt));
      AddGrip(list, entity, DWGGRIP_Point, 1, line->StartPt);
      AddGrip(list, entity, DWGGRIP_Point, 2, line->EndPt);
      break;
    }
    case STRUCTID_DwgEntityPLine:
      DefinePLineGrips(list, reinterpret_cast<DwgEntityPLine *>(entity), s);
      break;
    case STRUCTID_DwgEntityText:
      DefineTextGrips(list, reinterpret_cast<DwgEntityText *>(entity));
      break;
    case STRUCTID_DwgEntityEllipse:
      DefineEllipseGrips(list, reinterpret_cast<DwgEntityEllipse *>(entity));
      break;
    default:
      if (IsDwgExternalEntity(entity)) DefineExternalGrips(list, reinterpret_cast<DwgExternalEntity *>(entity), s);
      break;
  }
}

// Removes the run of the entity's grips that starts at its first grip in the list; the current grip of
// an external entity's engine object is cleared when it goes with them.
void RemoveEntityGrips(DwgEntityGripList *list, DwgEntity *entity) {
  auto *grip = static_cast<DwgEntityGrip *>(list->Grips.Head);
  while (grip && grip->Owner != entity) grip = NextRecord(grip);
  // An entity without grips leaves the list as it is, and Changed is not set for it.
  if (!grip) return;
  list->Changed = 1;
  MelbrinCadEntity *object = nullptr;
  if (IsDwgExternalEntity(entity))
    object = MelbrinCadEntityOfRecord(reinterpret_cast<DwgExternalEntity *>(entity)->MelbrinCadEntity);
  while (grip && grip->Owner == entity) {
    // The successor is read first because the grip can't be used once it has been dropped.
    DwgEntityGrip *next = NextRecord(grip);
    // The object's host data points straight at the grip, so the pointer is cleared before the
    // drop to keep it from dangling.
    if (object && object->HostData.ActiveGrip == grip) object->HostData.ActiveGrip = nullptr;
    DropDwgEntityGrip(grip);
    grip = next;
  }
}

// Every grip shown, then each later one at the place of a shown one hidden.
void MarkShownGrips(DwgEntityGripList *list) {
  auto *first = static_cast<DwgEntityGrip *>(list->Grips.Head);
  const double extent = DwgEntityGripListExtent(list);
  // Marks from an earlier call are wiped first, because the grip that hid another one may have
  // gone since.
  for (DwgEntityGrip *g = first; g; g = NextRecord(g)) g->Shown = 1;
  for (DwgEntityGrip *g = first; g; g = NextRecord(g)) {
    // A hidden grip hides no others. If B is at the place of A, and C is close to B but not to A,
    // then B is hidden and C stays visible.
    if (!g->Shown) continue;
    for (DwgEntityGrip *later = NextRecord(g); later; later = NextRecord(later))
      if (later->Shown && DwgEntityGripsAtOnePlace(g->Point, later->Point, extent)) later->Shown = 0;
  }
}

// ---- Moves by kind -----------------------------------------------------------------------------------

void MoveArcGrip(DwgEntityArc *arc, uint32_t index, const sPoint &p) {
  // The arc is rebuilt through its two untouched points and the dragged one, so dragging the
  // middle keeps both ends in place.
  sPoint start, middle, end;
  DwgArcPoints(arc, &start, &middle, &end);
  (index == 1 ? start : index == 2 ? middle : end) = p;
  // Three points on one line have no circle: the arc stays as it was.
  SetDwgArcFromThreePoints(arc, &start, &middle, &end);
}

void MovePLineGrip(DwgEntityPLine *entity, const DwgEntityGrip *grip, const sPoint &p) {
  sPLine *pline = &entity->PLine;
  // Index 0 stands for the whole polyline and names no vertex, so there is nothing here for it to
  // move.
  if (grip->GripIndex == 0) return;
  sPLineVertex *v = pline->GetFirstVertex();
  // Walks to the vertex with the 1-based index: index 1 leaves v at the first vertex. An index
  // beyond the last vertex ends with null and changes nothing.
  for (uint32_t i = 1; v && i < grip->GripIndex; ++i) v = v->NextVertex();
  if (!v) return;
  switch (grip->GripType) {
    case DWGGRIP_SegmentMiddle:
      // The insertion shifts the count of the vertices behind it by one, so grips defined before
      // it no longer match and have to be defined anew.
      if (sPLineVertex *added = NewsPLineInsertedVertex(pline, v, __FILE__, __LINE__)) added->Point = p;
      break;
    case DWGGRIP_SegmentBulge: {
      const sPLineVertex *end = v->NextVertex() ? v->NextVertex() : pline->Closed ? pline->GetFirstVertex() : nullptr;
      // The bulge is recalculated so that the segment passes through p while both its ends stay. A
      // closed polyline with one vertex has no segment and is left alone.
      if (end && end != v) Calc3PointBulge(&v->Point, &p, &end->Point, 1, &v->Bulge);
      break;
    }
    case DWGGRIP_Point:
      v->Point = p;
      break;
    default:
      break;
  }
  CalcDwgPLineExtents(entity);
}

void MoveTextGrip(DwgEntityText *text, uint32_t index, const sPoint &p) {
  const double c = TextCharacters(text);
  const double dx = p.x - text->InsertPoint.x;
  const double dy = p.y - text->InsertPoint.y;
  const double cs = std::cos(text->Angle);
  const double sn = std::sin(text->Angle);
  // The dragged point is taken into the text's own frame: lx runs along the baseline and ly
  // upwards from it. For a text at the origin turned by a quarter turn, p = (-5, 20) gives lx = 20
  // and ly = 5.
  double lx = dx * cs + dy * sn;
  const double ly = -dx * sn + dy * cs;
  switch (index) {
    case 1:
      // Grip 1 lies straight above the insert point, so the baseline is a quarter turn behind the
      // direction to the dragged point. The height does not follow the drag.
      text->Angle = modAngle(CalcAngle(&text->InsertPoint, &p) - GEN_HALF_PI);
      return;
    case 2:
      // The current width must be taken before the next case changes the height. With 4
      // characters, height 10 and factor 1 it is 36; dragged to height 20, the last case then sets
      // the factor to 36 / (4 * 20 * 0.9) = 0.5.
      lx = c * text->Height * text->WidthFactor * 0.9;  // the width stays
      [[fallthrough]];
    case 3:
      if (ly != 0.0) {
        text->Height = std::fabs(ly);
        // Dragged below the baseline, the text keeps a positive height and its insert point goes
        // down by that amount. The shift is at a right angle to the baseline, so lx remains valid
        // for the next case.
        if (ly < 0.0) VectorEnd(&text->InsertPoint, ly, text->Angle + GEN_HALF_PI, &text->InsertPoint);
      }
      [[fallthrough]];
    case 4:
      // These tests keep the divisor away from 0 and the factor from becoming 0. A point left of
      // the insert point gives a positive factor too, and the insert point moves left by the new
      // width.
      if (lx != 0.0 && text->Height != 0.0 && c > 0) {
        text->WidthFactor = std::fabs(lx) / (c * text->Height * 0.9);
        if (lx < 0.0) VectorEnd(&text->InsertPoint, lx, text->Angle, &text->InsertPoint);
      }
      return;
    default:
      return;
  }
}

void MoveEllipseGrip(DwgEntityEllipse *ellipse, uint32_t index, const sPoint &p) {
  // An ellipse is symmetric about its centre, so either end can serve as the stored one. The ratio
  // is kept, which makes the minor axis grow and shrink with the major axis.
  if (index == 1 || index == 2) {
    ellipse->MajorAxisEndPt = p;
    return;
  }
  const double major = Distance2D(&ellipse->Center, &ellipse->MajorAxisEndPt);
  // With a major axis of 10 and the point 4 away from the centre the ratio becomes 0.4. Only the
  // distance counts, not the direction of the drag.
  ellipse->MinorToMajorAxisRatio = major == 0.0 ? 1.0 : Distance2D(&ellipse->Center, &p) / major;
}

void MoveExternalGrip(DwgExternalEntity *entity, DwgEntityGrip *grip, const sPoint &p, uint16_t *result) {
  DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(entity);
  void *record = entity->MelbrinCadEntity;
  if (!kind || !record) return;
  void *source = grip->SourceObject;
  if (source && source != record && RecordHeader(source)->StructID == RecordHeader(record)->StructID) {
    // A grip of another object of the kind (a copy being dragged) drives this one as a preview.
    if (MelbrinCadEntity *object = MelbrinCadEntityOfRecord(record)) {
      object->HostData.EditedInDrag = 1;
      object->HostData.Preview = 1;
    }
  }
  if (!kind->MoveGrip) return;
  // The kind receives a pointer it may write through, so it gets a copy and the caller's point
  // stays unchanged.
  sPoint point = p;
  kind->MoveGrip(record, grip, &point, result);
}

}  // namespace

int32_t DwgEntityDefineGrips(DwgEntityGripList *list, int32_t release, int32_t toggle, double s, DwgEntity *entity) {
  if (!list) return 1;
  if (release) {
    MelbrinCadEntity *object = nullptr;
    if (entity && IsDwgExternalEntity(entity))
      object = MelbrinCadEntityOfRecord(reinterpret_cast<DwgExternalEntity *>(entity)->MelbrinCadEntity);
    // A list that lies inside the object's own host data is released through that host data; any
    // other list is released directly.
    if (object && list == &object->HostData.Grips)
      ReleaseMelbrinCadEntityGripList(&object->HostData);
    else
      ReleaseDwgEntityGripList(list);
  }
  if (entity) {
    // The entity's old grips go first in both cases, so defining them twice leaves no duplicates.
    // With toggle set it ends there, and an entity whose UndoTag is not 0 gets no new grips
    // either.
    RemoveEntityGrips(list, entity);
    if (!toggle && entity->UndoTag == 0) DefineGripsByKind(list, entity, s);
  }
  // This runs even without an entity, because removing grips can free the place of one that was
  // hidden until now.
  MarkShownGrips(list);
  return 1;
}

int32_t DwgEntityMoveGrip(DwgEntity *entity, DwgEntityGrip *grip, const sPoint *point, uint16_t *result) {
  // The result is cleared before the arguments are checked, so the caller reads 0 even when the
  // answer is -1.
  if (result) *result = 0;
  if (!entity || !grip || !point) return -1;
  const sPoint &p = *point;
  const int16_t id = RecordHeader(entity)->StructID;
  if (grip->GripType == DWGGRIP_Point && grip->GripIndex == 0 && id != kPathEntityType) {
    // The point is the grip's new position, not a distance: the offset is measured from the place
    // stored in the grip. A grip at (5, 5) dragged to (8, 5) moves the entity by (3, 0). The
    // stored place is not updated here.
    sPoint offset{p.x - grip->Point.x, p.y - grip->Point.y, p.z - grip->Point.z};
    MoveDwgEntity(entity, &offset);
    return 1;
  }
  switch (id) {
    case STRUCTID_DwgEntityCircle: {
      auto *circle = reinterpret_cast<DwgEntityCircle *>(entity);
      circle->Radius = Distance2D(&circle->Center, &p);
      break;
    }
    case STRUCTID_DwgEntityArc:
      MoveArcGrip(reinterpret_cast<DwgEntityArc *>(entity), grip->GripIndex, p);
      break;
    case STRUCTID_DwgEntityLine: {
      auto *line = reinterpret_cast<DwgEntityLine *>(entity);
      (grip->GripIndex == 1 ? line->StartPt : line->EndPt) = p;
      break;
    }
    case STRUCTID_DwgEntityPLine:
      MovePLineGrip(reinterpret_cast<DwgEntityPLine *>(entity), grip, p);
      break;
    case STRUCTID_DwgEntityText:
      MoveTextGrip(reinterpret_cast<DwgEntityText *>(entity), grip->GripIndex, p);
      break;
    case STRUCTID_DwgEntityEllipse:
      MoveEllipseGrip(reinterpret_cast<DwgEntityEllipse *>(entity), grip->GripIndex, p);
      break;
    default:
      // An entity that is neither one of the cases above nor external stays unchanged, and the
      // answer is still 1.
      if (IsDwgExternalEntity(entity)) MoveExternalGrip(reinterpret_cast<DwgExternalEntity *>(entity), grip, p, result);
      break;
  }
  return 1;
}

int32_t DwgEntityGripEditFinished(DwgEntity *entity, uint8_t flag) {
  if (!entity || !IsDwgExternalEntity(entity)) return 1;
  DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(entity);
  // The callback is optional for a kind. The flag is passed on to it unread, and its absence is no
  // error.
  if (kind && kind->GripEditFinished) kind->GripEditFinished(reinterpret_cast<DwgExternalEntity *>(entity)->MelbrinCadEntity, flag);
  return 1;
}
